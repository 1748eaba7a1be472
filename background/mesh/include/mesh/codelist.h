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
