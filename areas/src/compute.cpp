// Area computation: segments and lengths of circular arcs, closure test and
// the computation of a partial area from the elements of its line.
#include "compute.h"

#include <cmath>
#include <cstring>

#include "alnbase/geom.h"
#include "block/heap.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "internal.h"
#include "survey/settings.h"
#include "velk/le.h"

namespace flaeche {
namespace {

// Turns a line's elements and its coordinate polygon into area, perimeters and a table of points.
// compute_line rounds the point coordinates in place, adds up the lengths element by element, and
// only then calls polygon_area, so lengths and area rest on the same rounded values. polygon_area
// sums trapezoids over the chords and adds the signed circular segments. Both take their arc
// geometry from FLB_SEGMENT and FLB_BOGENLAENGE, which share central_angle. FLB_POL_GESCHL stands
// apart and tests whether a polygon ends where it starts.
constexpr double kMinRadius = 1e-5;

// The reduced area by the surveying library's reductions (the area itself
// when none applies). They are applied to the magnitude: an area that came
// out negative by the running sense of its line is reduced like its mirror
// image instead of being left out as "below the minimum area".
double reduce_area(double area) {
    int16_t flags = 0;
    const double reduced = FLAE_RED_URB(int16_t{0}, std::fabs(area), flags);
    return area < 0.0 ? -reduced : reduced;
}

// Central angle of the arc over the chord: the shorter (kind 0) or longer.
bool central_angle(int16_t kind, double x1, double y1, double x2, double y2, double radius, double& theta,
                   int16_t& status) {
    if (kind != 0 && kind != 1) {
        status = -1;
        return false;
    }
    const double r = std::fabs(radius);
    // A tiny radius gives -2, not the -1 of a bad kind: polygon_area stops on -1 but lets -2 count
    // as an empty segment.
    if (r < kMinRadius) {
        status = -2;
        return false;
    }
    const double half = std::hypot(x2 - x1, y2 - y1) / (2.0 * r);
    // Rounded coordinates can make the chord slightly longer than the diameter; the cap then gives
    // a half circle where asin would give NaN. With chord 1 and radius 1, half is 0.5 and theta is
    // pi/3, or 5 pi/3 for the longer arc.
    theta = 2.0 * std::asin(half > 1.0 ? 1.0 : half);
    if (kind == 1) theta = 2.0 * M_PI - theta;
    status = 0;
    return true;
}

bool is_arc(int16_t kind) { return kind >= 2 && kind <= 5; }
bool longer_arc(int16_t kind) { return kind == 3 || kind == 5; }
// The radius counts negative for kinds 2 and 3.
double signed_radius(const Element& e) {
    // The stored sign is dropped first: a kind 2 arc stored with 10 or -10 gives -10, a kind 4 arc
    // gives 10.
    return (e.kind == 2 || e.kind == 3) ? -std::fabs(e.radius) : std::fabs(e.radius);
}

// Layout: key at 0, point at 2, kind at 6, three doubles from 8. The size must match the record
// length of 32 that compute_line gives STB_NEU.
struct PointRecord {
    uint8_t b[32] = {};
};

int16_t insert(int16_t table, int16_t key, int32_t point, int16_t kind, double v1, double v2, double v3) {
    PointRecord r;
    velk::put_le16(r.b, static_cast<uint16_t>(key));
    velk::put_le32(r.b + 2, static_cast<uint32_t>(point));
    velk::put_le16(r.b + 6, static_cast<uint16_t>(kind));
    velk::put_f64(r.b + 8, v1);
    velk::put_f64(r.b + 16, v2);
    velk::put_f64(r.b + 24, v3);
    const int16_t st = STB_SHR(table, int16_t{0}, velk::to_addr(r.b));
    // Positive results become 0, so compute_line can return this value as its own status.
    return st < 0 ? st : int16_t{0};
}

}  // namespace

int16_t polygon_area(const std::vector<Element>& elements, const double* xy, int64_t count, double& area) {
    const int64_t n = count;
    area = 0.0;
    if (n < 3) return -2;
    // An arc element stands for its exact segment over the chord from the
    // previous point element: the small points between them are left out.
    const block::HeapBlock kept(n);
    if (!kept) return -3;
    char* keep = kept.get<char>();
    std::memset(keep, 1, static_cast<size_t>(n));
    double segments = 0.0;
    int64_t prev = -1;
    for (const Element& e : elements) {
        // prev stays as it is here, so a following arc's chord still starts at the last element
        // that had a point.
        if (!e.has_point) continue;
        const int64_t b = e.vertex;
        if (b < 0 || b >= n) return -3;
        if (prev >= 0 && is_arc(e.kind) && b > prev) {
            // Both chord ends stay: with prev 2 and b 6, points 3, 4 and 5 drop out.
            for (int64_t k = prev + 1; k < b; ++k) keep[static_cast<size_t>(k)] = 0;
            int16_t st = 0;
            const size_t a = static_cast<size_t>(prev), c = static_cast<size_t>(b);
            const double seg = FLB_SEGMENT(static_cast<int16_t>(longer_arc(e.kind) ? 1 : 0), xy[2 * a], xy[2 * a + 1],
                                           xy[2 * c], xy[2 * c + 1], signed_radius(e), st);
            if (st == -1) return -3;
            segments += seg;  // a degenerate radius adds nothing
        }
        prev = b;
    }
    double sum = 0.0;
    int64_t first = -1, last = -1;
    for (int64_t i = 0; i < n; ++i) {
        if (!keep[static_cast<size_t>(i)]) continue;
        if (last >= 0) {
            const size_t a = static_cast<size_t>(last), b = static_cast<size_t>(i);
            // Twice the trapezoid between the edge and the x axis. The square (0,0), (0,1), (1,1),
            // (1,0) runs clockwise and sums to 2, so its area is 1.
            sum += (xy[2 * b] - xy[2 * a]) * (xy[2 * b + 1] + xy[2 * a + 1]);
        } else {
            first = i;
        }
        last = i;
    }
    // Both indices are set by now: clearing starts at prev + 1, so point 0 is always kept. If the
    // last point repeats the first, the closing edge adds 0.
    const size_t a = static_cast<size_t>(last), b = static_cast<size_t>(first);
    sum += (xy[2 * b] - xy[2 * a]) * (xy[2 * b + 1] + xy[2 * a + 1]);
    area = sum / 2.0 + segments;
    return 0;
}

// Once the table is made, its handle stays in points on error returns too, so the caller must
// release it even after a failure. The results may then be partly filled.
int16_t compute_line(const int16_t* rounding, const std::vector<Element>& elements, double* xy, int64_t count,
                     bool absolute, HeightReader heights, int16_t& points, Results& out) {
    out = Results{};
    points = STB_NEU(int16_t{0}, "", 0, int16_t{32}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    if (points <= 0) {
        const int16_t st = points;
        points = 0;
        return st < 0 ? st : int16_t{-2};
    }
    if (count < 3) return -2;
    // 9 decimals means no rounding, and so does a null rounding array.
    const int16_t decimals = rounding != nullptr ? rounding[0] : int16_t{9};
    const bool round_on = decimals != 9;
    const int16_t method = rounding != nullptr && rounding[3] == 0 ? int16_t{2} : int16_t{0};
    auto rnd = [&](double v) { return round_on ? RUNDENR8(method, v, decimals) : v; };

    bool first_seen = false;
    int32_t first_point = 0, prev_vertex = 0;
    double first_x = 0, first_y = 0, first_z = 0, px = 0, py = 0, pz = 0;
    int16_t number = 0;
    for (const Element& e : elements) {
        if (!e.has_point) continue;
        if (e.vertex < 0 || int64_t{e.vertex} >= count) return -4;
        double z = 0.0;
        // Without a reader all heights are 0, and slope lengths equal plane lengths.
        if (heights != nullptr && heights(e.point, z) != 0) return -4;
        double& x = xy[2 * static_cast<size_t>(e.vertex)];
        double& y = xy[2 * static_cast<size_t>(e.vertex) + 1];
        // x and y refer into the polygon, so rounding must come before the lengths and
        // polygon_area. Points between the elements keep their values.
        x = rnd(x);
        y = rnd(y);
        z = rnd(z);
        if (!first_seen) {
            first_seen = true;
            first_point = e.point;
            first_x = x, first_y = y, first_z = z;
        } else {
            ++number;
            const double dz = z - pz;
            int16_t kind = 1;
            double v1 = 0.0, v3 = 0.0;
            if (is_arc(e.kind)) {
                int16_t st = 0;
                // A radius too small for an arc gives length 0, in step with its empty segment in
                // polygon_area.
                v1 = FLB_BOGENLAENGE(static_cast<int16_t>(longer_arc(e.kind) ? 1 : 0), px, py, x, y, signed_radius(e),
                                     st);
                kind = longer_arc(e.kind) ? 3 : 2;
                v3 = std::fabs(e.radius);
            } else if (e.vertex == prev_vertex + 1) {
                v1 = std::hypot(x - px, y - py);
            } else {
                // Further polygon points lie between the two elements, so the edges are summed:
                // from vertex 4 to 7 these are 4-5, 5-6 and 6-7.
                kind = 4;
                for (int32_t k = prev_vertex; k < e.vertex; ++k) {
                    const size_t a = static_cast<size_t>(k), b = a + 1;
                    v1 += std::hypot(xy[2 * b] - xy[2 * a], xy[2 * b + 1] - xy[2 * a + 1]);
                }
            }
            // The height difference is spread over the whole element: plane length 3 with dz 4
            // gives 5.
            const double v2 = std::sqrt(v1 * v1 + dz * dz);
            out.perimeter += v1;
            out.slope_perimeter += v2;
            const int16_t st = insert(points, number, e.point, kind, v1, v2, v3);
            if (st < 0) return st;
        }
        px = x, py = y, pz = z;
        prev_vertex = e.vertex;
    }
    // The straight closing connection; not listed.
    const double close = std::hypot(first_x - px, first_y - py);
    out.perimeter += close;
    out.slope_perimeter += std::sqrt(close * close + (first_z - pz) * (first_z - pz));
    double area = 0.0;
    const int16_t st = polygon_area(elements, xy, count, area);
    if (st < 0) return st;
    // The sign is recorded before the absolute value can hide it.
    if (area < 0.0) {
        out.sign = 1;
        if (absolute) area = std::fabs(area);
    }
    out.area = area;
    out.reduced = reduce_area(area);
    // The record with key 0 carries the first point, with area and reduced area in the fields that
    // hold lengths elsewhere. It is written last because both values are known only now.
    return insert(points, int16_t{0}, first_point, int16_t{0}, out.area, out.reduced, 0.0);
}

}  // namespace flaeche

double FLB_SEGMENT(const int16_t& kind, const double& x1, const double& y1, const double& x2, const double& y2,
                   const double& radius, int16_t& status) {
    double theta = 0.0;
    if (!flaeche::central_angle(kind, x1, y1, x2, y2, radius, theta, status)) return 0.0;
    // Sector minus triangle. Beyond pi the sine is negative, so the same formula adds the triangle
    // for the longer arc. With chord 1 and radius 1 the two segments, about 0.091 and 3.051, add
    // up to the full circle.
    const double seg = radius * radius / 2.0 * (theta - std::sin(theta));
    return radius < 0.0 ? -seg : seg;
}

double FLB_BOGENLAENGE(const int16_t& kind, const double& x1, const double& y1, const double& x2, const double& y2,
                       const double& radius, int16_t& status) {
    double theta = 0.0;
    if (!flaeche::central_angle(kind, x1, y1, x2, y2, radius, theta, status)) return 0.0;
    // The radius sign only tells the side of the chord, so it must not reach the length.
    return std::fabs(radius) * theta;
}

void FLB_POL_GESCHL(const int16_t& mode, const int16_t& test, const int32_t& count, const double* xy, int16_t& status) {
    if (mode != 0 || (test != 0 && test != 1) || count < 0 || (count > 0 && xy == nullptr)) {
        status = -1;
        return;
    }
    // With test 0 the polygon passes unexamined, once the arguments are valid.
    if (test == 0) {
        status = 0;
        return;
    }
    const size_t last = static_cast<size_t>(count) - 1;
    // The count check must come first: for count 0, last has wrapped round and must not be used as
    // an index. x and y are compared separately, so a gap of 0.000005 in each still counts as
    // closed.
    status = count > 2 && std::fabs(xy[0] - xy[2 * last]) < 1e-5 && std::fabs(xy[1] - xy[2 * last + 1]) < 1e-5 ? 0 : 1;
}
