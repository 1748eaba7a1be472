// The little geometry the alignment file needs while main points are
// written: angles into [0, 2pi) and the extent of an element.
#include <cmath>

#include "internal.h"
#include "velk/angles.h"
#include "velk/le.h"

namespace alnbase {

double normalise(double angle) {
    const double full = 2 * WNK_PI();
    if (!std::isfinite(angle)) return angle;
    double a = std::fmod(angle, full);
    if (a < 0) a += full;
    if (a >= full) a -= full;
    return a;
}

namespace {
void widen(double ext[4], double e, double n) {
    ext[0] = std::fmin(ext[0], e);
    ext[1] = std::fmin(ext[1], n);
    ext[2] = std::fmax(ext[2], e);
    ext[3] = std::fmax(ext[3], n);
}
}  // namespace

// Widens the extent by the element starting at `rec` and ending at `next`:
// both main points, and for an arc every point where it turns through an
// axis direction. Transition curves are widened by their main points only.
int16_t widen_by_element(const uint8_t* rec, const uint8_t* next, double ext[4]) {
    const double e0 = velk::get_f64(rec + 32), n0 = velk::get_f64(rec + 40);
    widen(ext, e0, n0);
    widen(ext, velk::get_f64(next + 32), velk::get_f64(next + 40));
    const int type = velk::get_i16(rec);
    if (type != 1 && type != -1) return 0;
    const double q = WNK_PI() / 2;
    const double radius = velk::get_f64(rec + 48), length = velk::get_f64(rec + 24);
    const double d1 = velk::get_f64(rec + 76), d2 = velk::get_f64(rec + 84);
    if (radius == 0 || !std::isfinite(d1) || !std::isfinite(d2)) return 0;
    int q1 = static_cast<int>(std::trunc(d1 / q)), q2 = static_cast<int>(std::trunc(d2 / q));
    const int sense = radius >= 0 ? 1 : -1;
    if (q1 == q2) {
        if (length < std::fabs(q * radius)) return 0;
        if (sense == 1)
            q1 += 4;
        else
            q2 += 4;
    }
    int j = sense == 1 ? q1 : q1 + 1;
    if (j == 4) j = 0;
    if (j == -1) j = 3;
    if (sense == 1 && q1 < q2) q1 += 4;
    if (sense == -1 && q2 < q1) q2 += 4;
    const int steps = std::abs(q2 - q1);
    double theta = j * q;
    for (int i = 0; i < steps && i < 8; ++i) {
        const double h = (d1 - theta) * 0.5;
        const double c = 2 * radius * std::sin(h);
        widen(ext, e0 + c * std::cos(theta + h), n0 + c * std::sin(theta + h));
        theta = normalise(theta + q * (q2 > q1 ? 1 : -1));
    }
    return 0;
}

}  // namespace alnbase
