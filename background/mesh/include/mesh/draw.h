// Drawing the triangles and the contour lines of a layer (draw mode 0
// erases, 1 normal, 2 highlight, 10 mark).
#pragma once

#include <cstdint>

#include "mesh/triangles.h"
#include "velk/abi.h"

VELK_EXPORT void LDR_HOEALL(const int16_t& mode, const int16_t& layer);
