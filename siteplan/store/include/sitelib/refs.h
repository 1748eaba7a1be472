// Sorted arrays of 32-bit values with a separate 16-bit count, kept in
// ascending order by their users (object references, the record-file table).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Inserts the value before any equal values, raises the count and returns
// the 1-based position; the caller makes sure there is room.
VELK_EXPORT int16_t I4EINS(int32_t* array, int16_t& count, const int32_t& value);
// Removes the entry at the 1-based position (outside 1..count: nothing).
VELK_EXPORT void I4LOES(int32_t* array, int16_t& count, const int16_t& position);
// The position of the first entry equal to the value, or 0.
VELK_EXPORT int16_t I4INDS(const int32_t* array, const int16_t& count, const int32_t& value);

// Object references and the point references of the site-plan records.
namespace sitelib {
struct ObjectRef;
}
// Mode 0 packs the low 16 bits of the record number and the low bytes of
// layer and data type into the reference; other modes unpack (record number
// and both bytes sign-extended).
VELK_EXPORT void LP_STZG(const int16_t& mode, sitelib::ObjectRef& object, int16_t& type, int16_t& layer,
                         int32_t& record);

// Walks over the trees, groups, lines, symbols or texts of a layer. Mode
// (bit value 256 removed): 9 the record count into status; 1 adds 1 to the
// counter of the given point where a record refers to it; 4 brings stored
// coordinates up to date with their points (lines: every polygon is
// computed and written again unless the polygon file's stamp shows no
// coordinate changed); others add 1 for every point referred to. The
// progress bar advances by one per record when its handle is above 0.
// Status 0; -1 (or the manager's status) without a file; -2 no memory.
VELK_EXPORT void BAM_VZR32(const int16_t& mode, const int32_t& reference, const int16_t& layer, const int16_t& progress,
                           int16_t& status);
VELK_EXPORT void OBJ_VZR32(const int16_t& mode, const int32_t& reference, const int16_t& layer, const int16_t& progress,
                           int16_t& status);
VELK_EXPORT void POL_VZR32(const int16_t& mode, const int32_t& reference, const int16_t& layer, const int16_t& progress,
                           int16_t& status);
VELK_EXPORT void SYM_VZR32(const int16_t& mode, const int32_t& reference, const int16_t& layer, const int16_t& progress,
                           int16_t& status);
VELK_EXPORT void TXT_VZR32(const int16_t& mode, const int32_t& reference, const int16_t& layer, const int16_t& progress,
                           int16_t& status);
// Adds the amount (+1 or -1; others do nothing) to the counter of every
// point the records of the layer refer to.
VELK_EXPORT void BAMPVZ(const int16_t& amount, const int16_t& layer, int16_t& status);
VELK_EXPORT void OBJPVZ(const int16_t& amount, const int16_t& layer, int16_t& status);
VELK_EXPORT void POLPVZ(const int16_t& amount, const int16_t& layer, int16_t& status);
VELK_EXPORT void SYMPVZ(const int16_t& amount, const int16_t& layer, int16_t& status);
VELK_EXPORT void TXTPVZ(const int16_t& amount, const int16_t& layer, int16_t& status);
// Steps through the texts of a layer: mode 1 the first (becomes 2), 2 the
// next; the end flag is 1 when there is none.
VELK_EXPORT void TXTOBG32(int16_t& mode, const int16_t& layer, sitelib::ObjectRef& object, double& x, double& y,
                          int32_t& end);
// Runs the walk of each data type over every file of the table; mode 9
// gives the total record count, other modes 0.
VELK_EXPORT int32_t LP_VZ_REOR32(const int16_t& mode, int16_t& position, const int16_t& progress);
// Rebuilds the reference counters from every record file of the project
// (mode 1 resets them first).
VELK_EXPORT void PVWNEU(const int16_t& mode, int16_t& status);
// Adds the amount for every record file of one layer.
VELK_EXPORT void PVWSCI(const int16_t& amount, const int16_t& layer, int16_t& status);
