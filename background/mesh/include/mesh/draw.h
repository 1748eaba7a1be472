// Drawing the triangles and the contour lines of a layer.
#pragma once

#include <cstdint>

#include "mesh/triangles.h"
#include "velk/abi.h"

// Contour display code: 20 and 21 switch point marks at the lines' points
// on and off, 22 and 23 point marks at the labels; codes up to 19 draw the
// layer's contour lines: bits 0-1 the selector (0 erase, 1 normal, 2 active
// layer, 3 marked), bit 2 lines, bit 3 labels (both or neither: both).
VELK_EXPORT void LDR_HOEALL(const int16_t& mode, const int16_t& layer);
// Draws the contour lines of the layer in the view. Flags: 1 only the
// given heights (to 3 decimals), 2 lines, 4 labels, 8 and 16 colours of
// the code list (pair A, pair B), 32 point marks at the points, 64 at the
// labels. Without a code list nothing is drawn. Result 0.
VELK_EXPORT int16_t LDR_HOELTAL1(const int16_t& flags, const int16_t& layer, const int16_t& count,
                                 const double* heights);

#pragma GCC visibility push(default)
namespace mesh {
// For tests: the two point-mark options back to off.
void contour_options_reset();
}  // namespace mesh
#pragma GCC visibility pop
