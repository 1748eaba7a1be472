// The contour code list: entries of 112 bytes in a memory status table,
// ordered by lower bound (to 3 decimals) ascending, then interval
// descending, so that a height on several intervals takes the larger one.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace mesh {
constexpr int16_t kCodeEntrySize = 112;
// A new empty code list (its table handle, or a negative status).
__attribute__((visibility("default"))) int16_t code_list_new();
// Inserts one 112-byte entry in order; the table's status.
__attribute__((visibility("default"))) int16_t code_list_add(int16_t list, const uint8_t entry[kCodeEntrySize]);
}  // namespace mesh

// 1 when height h is a line of the range [lower, upper) at that interval
// (0.0005 tolerance), else 0; an interval of 0 or less has no lines.
VELK_EXPORT int16_t LDR_HOEIMRAS(const double& h, const double& lower, const double& upper, const double& interval);
// The first usable entry of the list that takes height h: its colour and
// style block (14 bytes from offset 26) and label parameters (56 bytes
// from offset 40); 0 found, -1 not.
VELK_EXPORT int16_t LDR_HOEATM(const double& h, uint8_t colours[14], uint8_t label[56], const int16_t& list);

// The contour classes file VELK.MPV of the project folder. Mode 0 opens an
// existing file, 1 also creates it; the caller becomes one of its users.
// Result: the file handle, or a negative status (-1 for another mode).
VELK_EXPORT [[nodiscard]] int16_t LDR_MPV_AUF(const int16_t& mode);
// Mode 0: the caller stops being a user; the last one closes the file.
VELK_EXPORT [[nodiscard]] int16_t LDR_MPV_ZU(const int16_t& mode, const int16_t& handle);
// Mode 0 builds the code list from every list of VELK.MPV named by the
// current contour parameter text (header bytes 0-17, then one list record
// per entry) and returns its table handle, or the negative status of the
// step that failed (nothing is kept then); mode 1 gives 0 when such a list
// exists, -2 when not. -1 for other modes.
VELK_EXPORT int16_t LDR_MPV_TELI(const int16_t& mode);
// Mode 0 builds the code list of the layer's contour table (its own text
// made current only meanwhile) and returns it, also in `list`: 0 when there
// is none or it is empty. Mode 1 gives the code of entry `entry`; past the
// last entry the list is closed, `list` becomes 0 and the result is -2.
// -1 for another mode, a bad entry number or handle.
VELK_EXPORT int16_t LDR_HLKODE(const int16_t& mode, const int16_t& layer, const int16_t& entry, int16_t& list);
