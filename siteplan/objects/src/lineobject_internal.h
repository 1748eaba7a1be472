// The line object's polygon and drawing, shared by its message handler.
#pragma once

#include <cstdint>

#include "sitelib/objects.h"

namespace sitelib::objects::line {

struct Coordinate {
    double x, y, z;
};
static_assert(sizeof(Coordinate) == 24, "coordinate list entry");

constexpr double kTolerance = 0.001;
constexpr double kBreakMark = 1e10;
constexpr int32_t kPolygonBufferBytes = 65488;  // x/y pairs of the polygon record

LineElement* elements(const LineObject& o);
Coordinate* coordinates(const LineObject& o);
int32_t* polygon_index(const LineObject& o);
// The element table, coordinate list and polygon index (allocated once).
bool tables(LineObject& o);
bool polygon_buffer(LineObject& o);
void free_appendix(LineObject& o);
void free_all(LineObject& o);
// A point of the point database with a position; its height or 0.
bool read_point(int32_t reference, double& x, double& y, double& z);

// One computation of the polygon: 0 done, positive when it did not fit
// (a coarser tolerance may), negative when it cannot be done.
int32_t compute_once(LineObject& o, double tolerance);
// With the tolerance doubled up to ten times.
int32_t compute(LineObject& o, double tolerance, double& used);
// Recomputes a stale polygon at the standard tolerance.
bool fresh(LineObject& o);

int32_t draw_line(LineObject& o, int16_t state);
int32_t draw_element(LineObject& o, int32_t element, int16_t state);
int32_t draw_all_lines(LineObject& o, int16_t state);
// The element table in a table window: 0 when it ran, -1 without elements
// or when the window cannot be opened.
int32_t show_line(const LineObject& o);

}  // namespace sitelib::objects::line
