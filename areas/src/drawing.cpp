// Area drawing: hatch angles and arc polygons.
#include <cmath>

#include "flaeche/areas.h"
#include "internal.h"

namespace flaeche {

void redraw_current_on_close() {}

}  // namespace flaeche

void FLB_SCHRAFWI(const int16_t& entry, double& angle) {
    if (entry <= 0) {
        angle = M_PI / 2.0;
        return;
    }
    const double gon = std::fmod(71.1 * entry, 400.0);
    angle = M_PI * (100.0 - gon) / 200.0;
    if (angle < 0.0) angle += 2.0 * M_PI;
}

void FLB_BOGEN(const double& tolerance, const double& xc, const double& yc, const double& r, const double& a0,
               const double& a1, double* xy, int32_t& count, const int32_t& limit) {
    if (xy == nullptr || count < 0 || !(r > 0.0)) return;
    const double d = std::fmin(tolerance, r / 100.0);
    double step = 0.08;
    if (3.0 * d < r) step = std::fmin(2.0 * std::acos((r - d) / r), 1.0);
    if (!(step > 0.0)) step = 0.08;
    const double sweep = std::fabs(a1 - a0);
    const double steps = std::round(sweep / step);
    // 64-bit check before the point count can overflow.
    const int64_t n = steps < 1.0 ? 1 : (steps > 1e9 ? int64_t{1000000000} : static_cast<int64_t>(steps));
    if (int64_t{count} + n >= int64_t{limit}) {
        count = limit + 1;
        return;
    }
    const double delta = (a1 - a0) / static_cast<double>(n);
    const double c = std::cos(delta), s = std::sin(delta);
    double ux = std::cos(a0), uy = std::sin(a0);
    for (int64_t k = 0; k <= n; ++k) {
        xy[2 * count] = xc + r * ux;
        xy[2 * count + 1] = yc + r * uy;
        ++count;
        const double nx = ux * c - uy * s;
        uy = ux * s + uy * c;
        ux = nx;
    }
}
