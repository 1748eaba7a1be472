// Arcs and ellipses of graphic data files (type 30): the box that encloses
// an arc and its display on the screen or in the current plot, as a
// straight segment, a true curve or a polyline.
//  - A polyline turns from the start parameter by the absolute sweep in
//    the positive sense and has at most kMaxSegments segments, so that a
//    damaged radius or angle cannot keep the drawing busy for ever; values
//    that are not finite draw nothing.
#include <algorithm>
#include <cmath>

#include "cad/cad.h"
#include "drwdata/draw.h"
#include "plot/plot.h"
#include "velk/le.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMaxSegments = 10000;

struct Arc {
    double start[2], centre[2], end[2];
    double phi0, phi1, theta, a, b;
};

Arc arc_of(const uint8_t* r) {
    Arc c{};
    c.start[0] = velk::get_f64(r + 10), c.start[1] = velk::get_f64(r + 18);
    c.centre[0] = velk::get_f64(r + 34), c.centre[1] = velk::get_f64(r + 42);
    c.end[0] = velk::get_f64(r + 58), c.end[1] = velk::get_f64(r + 66);
    c.phi0 = velk::get_f64(r + 82);
    c.phi1 = velk::get_f64(r + 90);
    c.theta = velk::get_f64(r + 98);
    c.a = velk::get_f64(r + 106);
    c.b = velk::get_f64(r + 114);
    return c;
}

bool finite(const Arc& c) {
    for (const double v :
         {c.start[0], c.start[1], c.centre[0], c.centre[1], c.end[0], c.end[1], c.phi0, c.phi1, c.theta, c.a, c.b})
        if (!std::isfinite(v)) return false;
    return true;
}

// The axis ratio a / b; a flat ellipse counts as a circle.
double ratio(const Arc& c) { return c.b != 0.0 ? c.a / c.b : 1.0; }

// The ellipse parameter of direction phi (BOG_PARW).
double parameter(const Arc& c, double phi) {
    if (c.a == c.b || c.b == 0.0) return phi;
    return phi + std::atan2(ratio(c) * std::sin(phi), std::cos(phi)) - std::atan2(std::sin(phi), std::cos(phi));
}

// The placed point of axis point (u, v) (BOG_DREH).
void place(const Arc& c, double u, double v, double& x, double& y) {
    const double ct = std::cos(c.theta), st = std::sin(c.theta);
    x = c.centre[0] + u * ct - v * st;
    y = c.centre[1] + v * ct + u * st;
}

// The ellipse point of direction phi (BOG_PUNKT).
void ellipse_point(const Arc& c, double phi, double& x, double& y) {
    if (std::fabs(c.a) < 1.0E-4 && std::fabs(c.b) < 1.0E-4) {
        x = c.centre[0], y = c.centre[1];
        return;
    }
    const double t = parameter(c, phi);
    place(c, c.a * std::cos(t), c.b * std::sin(t), x, y);
}

// The ellipse point of the start angle meets the stored start point
// (BOG_PRUEF), in single precision.
bool start_agrees(const Arc& c) {
    double x = 0, y = 0;
    ellipse_point(c, c.phi0, x, y);
    const float dx = static_cast<float>(x) - static_cast<float>(c.start[0]);
    const float dy = static_cast<float>(y) - static_cast<float>(c.start[1]);
    return std::fabs(dx) <= 0.001f && std::fabs(dy) <= 0.001f;
}

void plot_point(double x, double y, int16_t pen) { PPLOT(static_cast<float>(x), static_cast<float>(y), pen); }

}  // namespace

void GRF_MBOG(const int16_t&, const uint8_t* arc, double* box) {
    if (arc == nullptr || box == nullptr) return;
    const Arc c = arc_of(arc);
    const double a0 = c.phi0 + c.theta, a1 = c.phi1 + c.theta;
    const double step = std::fmod(a1 - a0, 2.0 * kPi) * 0.25;
    const double r = (c.a + c.b) / 2.0 * (2.0 - std::cos(step / 2.0));
    box[0] = std::min(c.start[0], c.end[0]);
    box[1] = std::min(c.start[1], c.end[1]);
    box[2] = std::max(c.start[0], c.end[0]);
    box[3] = std::max(c.start[1], c.end[1]);
    for (int k = 1; k <= 3; ++k) {
        const double x = c.centre[0] + r * std::cos(a0 + k * step), y = c.centre[1] + r * std::sin(a0 + k * step);
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    }
}

void BOG_DARST(const int16_t& mode, const uint8_t* arc, int16_t& result) {
    result = 0;
    if (arc == nullptr) return;
    const Arc c = arc_of(arc);
    if (!finite(c)) return;
    const bool plot = mode == 0;
    double x = 0, y = 0;
    ellipse_point(c, 0.0, x, y);
    double radius = std::hypot(x - c.centre[0], y - c.centre[1]);
    ellipse_point(c, kPi / 2.0, x, y);
    radius = std::max(radius, std::hypot(x - c.centre[0], y - c.centre[1]));
    const double t0 = parameter(c, c.phi0), t1 = parameter(c, c.phi1);
    const double sweep = std::fabs(t0 - t1);
    const double tolerance = mode == 1 ? static_cast<double>(PIXFAK(int16_t{1})) : 0.001;

    if ((1.0 - std::cos(sweep / 2.0)) * radius < 0.001) {
        if (plot) {
            plot_point(c.start[0], c.start[1], 0);
            plot_point(c.end[0], c.end[1], 1);
        } else {
            LGR_POLYU();
            LGR_LINIE(c.start[0], c.start[1], c.end[0], c.end[1]);
        }
        return;
    }
    const bool curve = static_cast<float>(radius - tolerance) != static_cast<float>(radius);
    if (curve && (!plot || start_agrees(c))) {
        const auto f = [](double v) { return static_cast<float>(v); };
        if (!plot) {
            LGR_POLYU();
            LGR_KREIS(c.centre[0], c.centre[1], f(c.a), f(c.phi0), f(c.phi1));
        } else if (c.a - c.b <= 0.001) {
            PKREIS(f(c.centre[0]), f(c.centre[1]), f(c.a), f(c.phi0 + c.theta), f(c.phi1 + c.theta));
        } else {
            PELIPS(f(c.centre[0]), f(c.centre[1]), f(c.a), f(c.b), f(std::cos(c.theta)), f(std::sin(c.theta)),
                   f(c.phi0), f(c.phi1));
        }
        return;
    }
    const double q = std::clamp((radius - tolerance) / radius, -1.0, 1.0);
    const double angular = 2.0 * std::acos(q);
    double n = angular > 0.0 ? std::nearbyint(sweep / angular) : 1.0;
    n = std::clamp(n, 1.0, static_cast<double>(kMaxSegments));
    const int32_t segments = static_cast<int32_t>(n);
    const double s = sweep / segments, k = ratio(c);
    const double cs = std::cos(s), sn = std::sin(s);
    double u = c.a * std::cos(t0), v = c.b * std::sin(t0);
    place(c, u, v, x, y);
    if (plot) {
        plot_point(x, y, 0);
    } else {
        LGR_POLYU();
        LGR_POLYA(x, y);
    }
    for (int32_t i = 0; i < segments; ++i) {
        const double un = u * cs - k * v * sn, vn = v * cs + u * sn / k;
        u = un, v = vn;
        place(c, u, v, x, y);
        if (plot)
            plot_point(x, y, 1);
        else
            LGR_POLYP(x, y);
    }
}
