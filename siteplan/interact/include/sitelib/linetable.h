// The definition of a site-plan line as a table: one row per line point
// with its number and code, element code, connection kind, interruption
// and radius; the line parameters mask.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Shows the table of the line definition; always -1.
VELK_EXPORT int16_t LP_ZGPOL(const int16_t& mode, const int16_t& layer, const int32_t& record);
VELK_EXPORT int32_t LP_LDEF_TAB(const int16_t& message, void* record, void* a, void* b);
// 0 after the mask ran; -1 when the definition cannot be read or the mask
// cannot be opened.
VELK_EXPORT int16_t LP_LDEF_PAR(const int16_t& mode, const int16_t& layer, const int32_t& record);
