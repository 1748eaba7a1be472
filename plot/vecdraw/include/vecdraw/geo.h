// Plot geometry: distances, crossings of lines with lines, circles, ellipses
// and four-corner polygons, rotated rectangles and boxes. Arguments are passed
// by reference; points are given as x and y.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Distance; for a squared distance up to 1e-7 the squared value itself.
VELK_EXPORT float GEO_ABST(const float& x1, const float& y1, const float& x2, const float& y2);
// Square root; a value below 1e-7 gives 0 and a protocol line.
VELK_EXPORT float GEO_WURZEL(const float& value);
VELK_EXPORT int16_t GEO_IMKREIS(const float& x1, const float& y1, const float& x2, const float& y2, const float& limit);
// a / b; a divisor too close to 0 gives 1e10 and a protocol line.
VELK_EXPORT float GEO_DIV(const float& a, const float& b);
// The point at distance d from point 1 towards point 2.
VELK_EXPORT void GEO_PKTABST(const float& x1, const float& y1, const float& x2, const float& y2, const float& d,
                             float& x, float& y);
// Index (1-based) of the nearest of n points closer than the distance, else -1.
VELK_EXPORT int16_t GEO_NAECHST(const float& x, const float& y, const float* xs, const float* ys, const int16_t& n,
                                const float& distance);
// Crossing of two lines given by a point and a direction; 1 when parallel.
VELK_EXPORT int16_t GEO_GERADEN(const float& x1, const float& y1, const float& dx1, const float& dy1, const float& x2,
                                const float& y2, const float& dx2, const float& dy2, float& x, float& y);
// The two crossings of a line (unit direction) with a circle; -1 when it misses.
VELK_EXPORT int16_t GEO_GERADE_KREIS(const float& x, const float& y, const float& dx, const float& dy, const float& cx,
                                     const float& cy, const float& radius, float& x1, float& y1, float& x2, float& y2);
// The two crossings of a line (point, direction) with an ellipse (centre,
// semi-axes a and b, direction of the a axis), in the order of the line's
// direction; a tangent gives the touching point twice; -1 when it misses.
VELK_EXPORT int16_t GEO_GERADE_ELLIPSE(const float& x, const float& y, const float& dx, const float& dy,
                                       const float& cx, const float& cy, const float& a, const float& b,
                                       const float& axis_x, const float& axis_y, float& x1, float& y1, float& x2,
                                       float& y2);
// 0 and the crossing when it lies on the segment, 2 when beyond it, 1 when parallel.
VELK_EXPORT int16_t GEO_STRECKE_GERADE(const float& sx1, const float& sy1, const float& sx2, const float& sy2,
                                       const float& x, const float& y, const float& dx, const float& dy, float& cx,
                                       float& cy);
// The first two crossings of a line with a four-corner polygon; -1 when fewer.
VELK_EXPORT int16_t GEO_GERADE_RECHTECK(const float& x, const float& y, const float& dx, const float& dy,
                                        const float* corner_x, const float* corner_y, float& x1, float& y1, float& x2,
                                        float& y2);
// The four corners of a rectangle from a corner, a direction, width and height.
VELK_EXPORT void GEO_RECHTECK(const float& x, const float& y, const float& cosine, const float& sine,
                              const float& width, const float& height, float* corner_x, float* corner_y);
// 1 and the smallest edge distance when the point lies in the rotated rectangle, else 0.
VELK_EXPORT int16_t GEO_IMRECHTECK(const float& px, const float& py, const float& x, const float& y,
                                   const float& cosine, const float& sine, const float& width, const float& height,
                                   float& distance);
// Smallest distance from the point to the four corners of a rectangle.
VELK_EXPORT float GEO_RECHTECKABST(const float& px, const float& py, const float& x, const float& y,
                                   const float& cosine, const float& sine, const float& width, const float& height);
// The overlap of two boxes (minimum x, minimum y, maximum x, maximum y); -1 when empty.
VELK_EXPORT int16_t GEO_BOXSCHNITT(const float* box1, const float* box2, float* box);
VELK_EXPORT float GEO_RUND(const float& value);
VELK_EXPORT int32_t GEO_GANZ(const float& value);
// The byte at a 1-based position.
VELK_EXPORT int16_t GEO_BYTE(const uint8_t* data, const int32_t& position);
