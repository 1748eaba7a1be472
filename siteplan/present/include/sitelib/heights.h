// The terrain height at a point or picked position from the triangle mesh
// of the active layer, shown in the information window until the user
// chooses another function.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// code receives the input code that ended the function (0 when the active
// layer has no triangles).
VELK_EXPORT void HOE_ZEI(int16_t& code);

#pragma GCC visibility push(default)
namespace sitelib {
// One pick of a point or a position: code 0 picked (point above 0 for a
// picked point, 0 for a free position), any other code the user's choice.
struct Pick {
    int16_t code = 0;
    int32_t point = 0;
    double easting = 0, northing = 0;
};
// The point picker HOE_ZEI asks with its prompt text: the site plan's point
// choice (`PKTSUXY`) unless a test sets another.
using PointPicker = Pick (*)(int16_t prompt);
void set_point_picker(PointPicker picker);
}  // namespace sitelib
#pragma GCC visibility pop
