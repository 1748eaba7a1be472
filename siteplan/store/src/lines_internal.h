// Pieces of the line geometry shared by its sources: safe access to the
// words of an element list, the arc construction and discretisation in
// either precision, the spline core writing into a point sink, and the
// storing of a line polygon.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "block/heap.h"
#include "sitelib/lines.h"

namespace sitelib::lines {

// Word k (1 to 3300) of the list; 0 outside, so a damaged count or index
// never reads past the work area.
inline int16_t word(const LineWork& w, int32_t k) { return k >= 1 && k <= kLineWords ? w.words[k - 1] : int16_t{0}; }
inline int32_t word32(const LineWork& w, int32_t k) {
    return static_cast<int32_t>(static_cast<uint16_t>(word(w, k)) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(word(w, k + 1))) << 16));
}
inline float word_real(const LineWork& w, int32_t k) {
    const int32_t bits = word32(w, k);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

using block::HeapBlock;

struct Element {
    int32_t size;
    int16_t type, kind, own_code, extra, attribute;
};
Element decode(int16_t code);

// Arc through two points (BOG2PR32 and BOG2PR). false when the points
// coincide or the kind is not 0 to 3.
template <typename T>
bool arc_through(int16_t kind, T e1, T n1, T e2, T n2, T& radius, T& ce, T& cn, T& start, T& end) {
    if (kind < 0 || kind > 3) return false;
    const T de = e2 - e1, dn = n2 - n1;
    const T d = std::sqrt(de * de + dn * dn);
    if (!(d >= T(0.0001))) {
        radius = T(0);
        return false;
    }
    const T h2 = radius * radius - d * d / T(4);
    T h = T(0);
    if (h2 > T(0)) {
        h = std::sqrt(h2);
        if (kind == 0 || kind == 3) h = -h;
    } else {
        radius = d / T(2);
    }
    const T ue = de / d, un = dn / d;
    ce = e1 + d / T(2) * ue + h * un;
    cn = n1 + d / T(2) * un - h * ue;
    start = std::atan2(n1 - cn, e1 - ce);
    end = std::atan2(n2 - cn, e2 - ce);
    const T two_pi = T(2) * T(3.14159265358979323846);
    if (kind <= 1) {
        if (end < start) end += two_pi;
    } else if (end > start) {
        end -= two_pi;
    }
    return true;
}

// The number of points an arc takes (at least 1); +infinity when no finite
// count exists (a zero tolerance, a value that is not a number).
template <typename T>
double arc_steps(T tolerance, T radius, T start, T end) {
    const T t = std::fmin(tolerance, radius / T(100));
    T step = T(0.08);
    if (T(3) * t < radius) {
        step = T(2) * std::acos((radius - t) / radius);
        if (step > T(1)) step = T(1);
    }
    const double n = std::round(static_cast<double>(std::fabs(end - start) / step));
    if (std::isnan(n) || std::isinf(n)) return HUGE_VAL;
    return n < 1.0 ? 1.0 : n;
}

// Appends n points of the arc after its start; the polygon has room.
template <typename T>
void arc_append(T radius, T ce, T cn, T start, T end, int32_t n, T* polygon, int32_t count) {
    const T step = (end - start) / static_cast<T>(n);
    const T cs = std::cos(step), sn = std::sin(step);
    T c = std::cos(start), s = std::sin(start);
    for (int32_t k = 1; k <= n; ++k) {
        const T c2 = c * cs - s * sn;
        s = s * cs + c * sn;
        c = c2;
        polygon[2 * (count + k - 1)] = ce + radius * c;
        polygon[2 * (count + k - 1) + 1] = cn + radius * s;
    }
}

// Where spline and arc points go. With `counting` a sink that is full keeps
// counting what would have been written (the point demand of a line).
struct Sink {
    double* polygon;
    int32_t count;
    int32_t capacity;
    bool counting = false;
    bool full = false;
    double demand = 0;

    // Whether n more points can be written; when not, the sink is full.
    bool room(double n) {
        if (!full && count + n <= capacity) return true;
        full = true;
        return false;
    }
    void add(double e, double n) {
        demand += 1;
        if (full) return;
        polygon[2 * count] = e;
        polygon[2 * count + 1] = n;
        ++count;
    }
};

// The spline core of LPO_SPL32 writing into the sink. A sink that is not
// counting ends at the first point that does not fit with status 9.
int16_t spline(double tolerance, const double* e, const double* n, int16_t* index, int32_t knots,
               const double* tangents, Sink& sink);

// Storing a line polygon in its record file: the code of the stored record
// (length and code read only), and the packed record written with its box.
int16_t stored_polygon_code(int16_t file, int16_t record, int16_t& code);
[[nodiscard]] int16_t write_polygon(int16_t mode, int16_t file, int16_t& record, const PolygonHeader& header,
                                    const double* polygon);

}  // namespace sitelib::lines
