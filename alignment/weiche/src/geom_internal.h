// The turnout geometry on decoded records, shared by the library's parts.
#pragma once

#include <cmath>
#include <cstdint>

#include "record.h"

namespace weiche {

struct Point {
    double e = 0, n = 0, t = 0;
};

// P + a u(t).
inline Point along(Point p, double a, double t) { return Point{p.e + a * std::sin(t), p.n + a * std::cos(t), p.t}; }

// atan(1/x), a right angle for 0.
inline double acot(double x) { return x == 0 ? std::acos(0.0) * (std::signbit(x) ? -1 : 1) : std::atan(1.0 / x); }

// |a| with the sign of b (0 and -0 count as positive).
inline double with_sign(double a, double b) { return b < 0 ? -std::fabs(a) : std::fabs(a); }

inline double round_to(double v, double unit) { return std::nearbyint(v / unit) * unit; }
inline double round4(double v) { return round_to(v, 1.0e-4); }
inline double round5(double v) { return round_to(v, 1.0e-5); }

int kind_of(int16_t wetyp);
void inside_outside(const Pwei& r, bool& inside, bool& outside);
// Gives the angle the sign of the branch side; false when the radius is 0.
bool side(int which, double& angle, const Pwei& r);
int radius_key(int which, const Pwei& r);
bool straight_branch_end(const Pwei& r);
double branch_radius(int key, const Pwei& r, int& status);

struct Parts {
    float b1 = 0, b2 = 0, c = 0, d4 = 0, d5 = 0, d6 = 0;
};
Parts part_lengths(const Pwei& r);

// Characteristic point; status 0 or 1.
Point characteristic_point(int point, const Pwei& r, int& status);

struct Transition {
    double r1 = 0, r2 = 0, l = 0, l1 = 0, l2 = 0, a = 0;
};
Transition transition_parameters(int mode, const Pwei& r, int& status);

}  // namespace weiche
