// Plot primitives of the current plot: moves and draws, circles and
// ellipses. Until the plot files are written here, the primitives hand
// what they are given to an observer (none by default) and write nothing.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Moves (pen 0 or less) or draws (pen above 0) to the point; the point's
// clip code (0: no clip window).
VELK_EXPORT int16_t PPLOT(const float& x, const float& y, const int16_t& pen);
// A circle or arc (angles in radians; equal angles: the full circle).
VELK_EXPORT int16_t PKREIS(const float& x, const float& y, const float& radius, const float& angle1,
                           const float& angle2);
// An ellipse or elliptic arc: centre, semi-axes, the axis direction and the
// two angles.
VELK_EXPORT int16_t PELIPS(const float& x, const float& y, const float& a, const float& b, const float& cosine,
                           const float& sine, const float& angle1, const float& angle2);

#pragma GCC visibility push(default)
namespace plot {

// One primitive as it was given: 'P' PPLOT (x, y, pen), 'K' PKREIS (x, y,
// radius, angle 1, angle 2), 'E' PELIPS (x, y, a, b, cosine, sine, angle 1,
// angle 2).
struct Primitive {
    char kind;
    float v[8];
    int16_t pen;
};
using PrimitiveObserver = void (*)(const Primitive& p);
// nullptr: nobody observes.
void set_primitive_observer(PrimitiveObserver fn);

}  // namespace plot
#pragma GCC visibility pop
