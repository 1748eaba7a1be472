// Fill polygons of a plot: points, then the hatch or pattern that fills
// them. Arguments are passed by reference.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Negative mode ends the polygon; 1000 answers the point count of the
// polygon (0 when it lies wholly beyond one side of the clip window);
// other modes append n points (1 and 2 start a new polygon).
VELK_EXPORT int16_t PSPOLY(const int16_t& mode, const float* x, const float* y, int16_t& n);
VELK_EXPORT int16_t PSRAFF(const int16_t& unused, const float& spacing, const float& cosine, const float& sine,
                           const int16_t& kind);
VELK_EXPORT int16_t PMUST(const int16_t& unused, const int16_t& number2, const float& length3, const float& length1,
                          const float& length2, const float& cosine, const float& sine, const int16_t& number1);
