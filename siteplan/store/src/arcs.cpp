// Arcs of site-plan lines: the arc of a given radius through two points,
// its points within a chord tolerance, directions turned into arc angles,
// and the line tolerance. The single-precision twins compute in float.
#include <algorithm>
#include <cmath>

#include "lines_internal.h"
#include "sitelib/lines.h"
#include "store_internal.h"
#include "velk/angles.h"

namespace {

template <typename T>
int32_t arc(int16_t kind, T e1, T n1, T e2, T n2, T& radius, T& ce, T& cn, T& start, T& end) {
    return sitelib::lines::arc_through(kind, e1, n1, e2, n2, radius, ce, cn, start, end) ? 1 : 0;
}

// The arc's points after its start; when they do not fit nothing is written
// and the count gets past the capacity (by `overflow`, saturating).
template <typename T, typename Overflow>
void arc_points(T tolerance, T ce, T cn, T radius, T start, T end, T* polygon, int16_t& count, int16_t capacity,
                Overflow overflow) {
    if (count < 0) return;
    const double n = sitelib::lines::arc_steps(tolerance, radius, start, end);
    if (count + n > capacity) {
        count = static_cast<int16_t>(std::min<double>(overflow(n), INT16_MAX));
        return;
    }
    const auto points = static_cast<int32_t>(n);
    sitelib::lines::arc_append(radius, ce, cn, start, end, points, polygon, count);
    count = static_cast<int16_t>(count + points);
}

}  // namespace

int32_t BOG2PR32(const int16_t& kind, const double& e1, const double& n1, const double& e2, const double& n2,
                 double& radius, double& centre_e, double& centre_n, double& start, double& end) {
    return arc(kind, e1, n1, e2, n2, radius, centre_e, centre_n, start, end);
}

int32_t BOG2PR(const int16_t& kind, const float& e1, const float& n1, const float& e2, const float& n2, float& radius,
               float& centre_e, float& centre_n, float& start, float& end) {
    return arc(kind, e1, n1, e2, n2, radius, centre_e, centre_n, start, end);
}

void POLKRE32(const double& tolerance, const double& centre_e, const double& centre_n, const double& radius,
              const double& start, const double& end, double* polygon, int16_t& count, const int16_t& capacity) {
    arc_points(tolerance, centre_e, centre_n, radius, start, end, polygon, count, capacity,
               [&](double) { return capacity + 1.0; });
}

void POLKRE(const float& tolerance, const float& centre_e, const float& centre_n, const float& radius,
            const float& start, const float& end, float* polygon, int16_t& count, const int16_t& capacity) {
    const int16_t before = count;
    arc_points(tolerance, centre_e, centre_n, radius, start, end, polygon, count, capacity,
               [&](double n) { return before + n; });
}

float GOBO(const float& direction) {
    const double d = direction;
    return static_cast<float>(M_PI / 2 + WNK_EINR(d));
}

double GOBO32(const double& direction) { return M_PI / 2 + WNK_EINR(direction); }

void POLTOL(const float& tolerance) { sitelib::store::settings().line_tolerance = tolerance; }
