// The area computation on a line already read: its elements in order, each
// with the polygon index of its point, and the coordinate polygon.
#pragma once

#include <cstdint>
#include <vector>

namespace flaeche {

struct Element {
    int16_t kind = 1;        // 2 to 5 circular arcs, others through the polygon points
    bool has_point = false;  // a point element
    int32_t point = 0;       // point-database index of its point
    int32_t vertex = 0;      // index of its point in the coordinate polygon (from 0)
    double radius = 0.0;     // arcs: as stored (the sign follows the kind)
};

struct Results {
    double area = 0.0, reduced = 0.0, perimeter = 0.0, slope_perimeter = 0.0;
    int16_t sign = 0;
};

// Height of a point of the point database: 0 or a negative status.
using HeightReader = int16_t (*)(int32_t point, double& height);

// Rounds the point elements' coordinates and heights, fills the point list
// table (created here, handed to the caller in `points`) and the results.
// Status 0, -2 fewer than 3 polygon points, -4 a height cannot be read,
// or the negative status of the status tables.
// The polygon is `count` pairs at `xy`, rounded in place.
__attribute__((visibility("default"))) int16_t compute_line(const int16_t* rounding,
                                                            const std::vector<Element>& elements, double* xy,
                                                            int64_t count, bool absolute, HeightReader heights,
                                                            int16_t& points, Results& out);
inline int16_t compute_line(const int16_t* rounding, const std::vector<Element>& elements, std::vector<double>& xy,
                            bool absolute, HeightReader heights, int16_t& points, Results& out) {
    return compute_line(rounding, elements, xy.data(), static_cast<int64_t>(xy.size() / 2), absolute, heights, points,
                        out);
}

// Signed area of the polygon with its arc elements as exact segments:
// positive for a clockwise run (easting right, northing up).
// -3 also when its work buffer cannot be had.
__attribute__((visibility("default"))) int16_t polygon_area(const std::vector<Element>& elements, const double* xy,
                                                            int64_t count, double& area);
inline int16_t polygon_area(const std::vector<Element>& elements, const std::vector<double>& xy, double& area) {
    return polygon_area(elements, xy.data(), static_cast<int64_t>(xy.size() / 2), area);
}

}  // namespace flaeche
namespace sitelib {
struct LineWork;
}
namespace flaeche {
// The elements of a line definition read into the work area, with the
// polygon vertex of each point element: 0, or -4 when the list is damaged.
__attribute__((visibility("default"))) int16_t elements_of(const sitelib::LineWork& w, int32_t polygon_points,
                                                           std::vector<Element>& out);
}  // namespace flaeche
