// The function polygon: a closed polygon that selects objects inside it.
// Record: i16 count (the closing vertex included), 102 vertices (R8 east,
// north), the extent box (least east, north, greatest east, north).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// 1 when the position lies inside the polygon, else 0.
VELK_EXPORT int32_t XYFIND32_R8(const double& x, const double& y, const void* polygon);
// The polygon's extent box becomes the search window of the point database.
VELK_EXPORT void MRK_PKFAUS(const void* polygon);
