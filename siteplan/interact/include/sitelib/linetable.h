// The definition of a site-plan line as a table: one row per line point
// with its number and code, element code, connection kind, interruption
// and radius; the line parameters mask.
#pragma once

#include <cstdint>

#include "sitelib/lines.h"
#include "velk/abi.h"

namespace sitelib {
// The work area the table object takes with message 1000: what to show and
// the line definition as the definition reader unpacks it.
#pragma pack(push, 2)
struct LineTableWork {
    int16_t mode;
    int16_t layer;
    int32_t record;
    LineWork definition;
};
#pragma pack(pop)
static_assert(sizeof(LineTableWork) == 10744 && offsetof(LineTableWork, definition) == 8, "line table work area");
}  // namespace sitelib

// Shows the table of the line definition; always -1.
VELK_EXPORT int16_t LP_ZGPOL(const int16_t& mode, const int16_t& layer, const int32_t& record);
// The table object's handler. Message 1000 takes the work area (a, its
// length in the 16-bit b) and makes the column fields; the object keeps
// the table until it is deleted.
VELK_EXPORT int32_t LP_LDEF_TAB(const int16_t& message, void* record, void* a, void* b);
// 0 after the mask ran; -1 when the definition cannot be read or the mask
// cannot be opened or made whole (it is not run then).
VELK_EXPORT int16_t LP_LDEF_PAR(const int16_t& mode, const int16_t& layer, const int32_t& record);
