// The numerical core of the curves whose curvature changes along their
// length: the clothoid by its closed series (terms added by fixed
// thresholds on the deflection, not by testing their size), power series
// for direction polynomials of degree 4 and 3, and a Romberg integration
// for the sine and cosine transitions. Points are in the frame of the
// piece's start: x along the start tangent, y across it.
#include <array>
#include <cmath>

#include "alnbase/geom.h"
#include "geom_internal.h"
#include "velk/angles.h"

namespace {

// Integrates the cosine and sine of a direction angle along a transition to get its coordinates.
// KLOTXY evaluates the clothoid, AFORM adds the centre of the end circle, and KLTANF calls AFORM
// to walk back from a known end to the start. ueb_romberg samples the angle that ueb_sico_wi
// supplies. ueb_poly4 and ABEREC share the table g_poly, which has to be filled one power after
// the other, so two evaluations must not overlap.
constexpr double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// Coefficients of the clothoid series: y 1/((4n+3)(2n+1)!), x 1/((4n+1)(2n)!).
constexpr std::array<double, 11> kY = [] {
    std::array<double, 11> c{};
    for (int n = 0; n <= 10; ++n) c[static_cast<size_t>(n)] = 1.0 / ((4 * n + 3) * factorial(2 * n + 1));
    return c;
}();
constexpr std::array<double, 11> kX = [] {
    std::array<double, 11> c{};
    for (int n = 0; n <= 10; ++n) c[static_cast<size_t>(n)] = 1.0 / ((4 * n + 1) * factorial(2 * n));
    return c;
}();
// A term n is added only while |tau| exceeds its threshold; the terms below
// the first entry are always added.
constexpr std::array<double, 9> kYThreshold = {0.0748, 0.265, 0.691, 1.23, 1.86, 2.53, 3.22, 3.93, 4.65};
constexpr std::array<double, 8> kXThreshold = {0.121, 0.459, 0.953, 1.54, 2.18, 2.86, 3.56, 4.28};

constexpr int kMaxPower = 8, kMaxIndex = 4 * kMaxPower;
constexpr double kSeriesStop = 1e-5;

// Coefficient tables of the degree-4 series, valid during one evaluation.
struct Poly4 {
    std::array<double, 5> a{};
    std::array<double, kMaxIndex + 1> current{}, previous{};
};
Poly4 g_poly;

// The first "always" terms are unconditional; after them the first missed threshold ends the sum.
// At tau = 0.08, y passes 0.0748 but not 0.265 and takes three terms, while x misses 0.121 and
// also stops at three.
double clothoid_sum(const std::array<double, 11>& c, int always, const double* thresholds, int count, double tau) {
    const double q = tau * tau, at = std::fabs(tau);
    double sum = 0, power = 1, sign = 1;
    for (int n = 0; n <= 10; ++n) {
        if (n >= always) {
            const int t = n - always;
            if (t >= count || !(at > thresholds[t])) break;
        }
        sum += sign * power * c[static_cast<size_t>(n)];
        power *= q;
        sign = -sign;
    }
    return sum;
}

}  // namespace

// The length takes the sign of a, the deflection that of a times r. With r = 500 and a = 200, l is
// 80, tau 0.08, x about 79.949 and y about 2.132. Note that y precedes x in the arguments.
void KLOTXY(const double& r, const double& a, double& l, double& tau, double& y, double& x) {
    if (r == 0 || a == 0) {
        l = tau = y = x = 0;
        return;
    }
    const double len = a * std::fabs(a / r);
    const double t = len / (2 * r);
    l = len;
    tau = t;
    y = len * t * clothoid_sum(kY, 2, kYThreshold.data(), static_cast<int>(kYThreshold.size()), t);
    x = len * clothoid_sum(kX, 3, kXThreshold.data(), static_cast<int>(kXThreshold.size()), t);
}

void AFORM(const double& r, const double& a, double& tau, double& l, double& x, double& y, double& xm, double& ym) {
    if (std::fabs(a) < 0.002 || std::fabs(r) < 0.001) {
        tau = l = x = y = xm = 0;
        ym = r;
        return;
    }
    double len = 0, t = 0, py = 0, px = 0;
    KLOTXY(r, a, len, t, py, px);
    tau = t, l = len, x = px, y = py;
    xm = px - std::sin(t) * r;
    ym = py + std::cos(t) * r;
}

// dir enters as the direction at the end point and leaves as that at the start, counted from the
// p2 axis towards p1. The first step goes back over the full clothoid to its point of zero
// curvature.
void KLTANF(const double& p1, const double& p2, const double& r, const double& a, const double& lp, double& dir,
            double& q1, double& q2) {
    double tau = 0, l = 0, x = 0, y = 0, xm = 0, ym = 0;
    AFORM(r, a, tau, l, x, y, xm, ym);
    dir = dir - tau;
    const double c = std::cos(dir), s = std::sin(dir);
    double e = p1 - s * x - c * y;
    double n = p2 - c * x + s * y;
    if (l != lp) {
        // If lp is shorter than l, the start lies l - lp past that origin, where the radius is
        // a*a/d. With a = 200, r = 500 and lp = 50, d is 30 and r2 about 1333.3.
        const double d = l - lp;
        const double r2 = alnbase::with_sign(a * a / std::fabs(d), r);
        double tau2 = 0, l2 = 0, x2 = 0, y2 = 0;
        AFORM(r2, a, tau2, l2, x2, y2, xm, ym);
        e += s * x2 + c * y2;
        n += c * x2 - s * y2;
        dir += tau2;
    }
    q1 = e;
    q2 = n;
}

// Coefficient of s^j in the k-th power of the direction polynomial: power k - 1 multiplied by the
// polynomial once more. The bounds keep j - i between k - 1 and 4(k - 1), where that power has
// entries; k = 2, j = 3 gives a1*a2 + a2*a1.
double ABEREC(const int16_t& k, const int16_t& j) {
    if (k < 1 || k > kMaxPower || j < 1 || j > kMaxIndex) return 0;
    double v = 0;
    if (k == 1) {
        v = j <= 4 ? g_poly.a[static_cast<size_t>(j)] : 0;
    } else {
        const int lo = std::max(1, j - 4 * (k - 1)), hi = std::min(4, j - k + 1);
        for (int i = lo; i <= hi; ++i)
            v += g_poly.previous[static_cast<size_t>(j - i)] * g_poly.a[static_cast<size_t>(i)];
    }
    g_poly.current[static_cast<size_t>(j)] = v;
    return v;
}

namespace alnbase {

// Integrates the series of cosine and sine of tau term by term, even powers into x and odd ones
// into y. Input signs are dropped, so the result does not show the side of the curve.
void ueb_poly4(double s_in, double a1, double a2, double a3, double a4, double& tau, double& x, double& y) {
    g_poly.a = {0, std::fabs(a1), std::fabs(a2), std::fabs(a3), -std::fabs(a4)};
    g_poly.current.fill(0);
    g_poly.previous.fill(0);
    const double s = std::fabs(s_in);
    tau = g_poly.a[1] * s + g_poly.a[2] * s * s + g_poly.a[3] * s * s * s + g_poly.a[4] * s * s * s * s;
    x = s;
    y = 0;
    double previous_term = kSeriesStop;
    for (int k = 1; k <= kMaxPower && !(std::fabs(previous_term) < kSeriesStop); ++k) {
        double sum = 0;
        for (int j = k; j <= 4 * k; ++j) {
            const double c = ABEREC(static_cast<int16_t>(k), static_cast<int16_t>(j));
            sum += c * std::pow(s, j + 1) / (j + 1);
        }
        // Must wait for the whole j loop, because each coefficient of power k reads power k - 1.
        // Entries below j = k are left from lower powers, but ABEREC's bounds do not reach them.
        g_poly.previous = g_poly.current;
        const double sign = ((k % 2 == 0 ? k / 2 : (k - 1) / 2) % 2 == 0) ? 1.0 : -1.0;
        const double term = sign * sum / factorial(k);
        if (k % 2 == 0)
            x += term;
        else
            y += term;
        previous_term = term;
    }
}

// The curvature a + c*s*s runs from |k1| at 0 to |k2| at lq. Pass n integrates power n - 1 of the
// resulting angle, expanded by the binomial theorem; odd n go to x, even n to y.
void ueb_poly3(double s_in, double lq, double k1, double k2, double& tau, double& x, double& y) {
    const double s = std::fabs(s_in), a = std::fabs(k1);
    const double c = lq != 0 ? (std::fabs(k2) - std::fabs(k1)) / (lq * lq) : 0;
    tau = a * s + c * s * s * s / 3;
    x = y = 0;
    double previous_term = kSeriesStop, sign = 1;
    for (int n = 1; n <= 10 && !(std::fabs(previous_term) < kSeriesStop); ++n) {
        const int m = n - 1;
        double sum = 1;
        if (n > 1) {
            sum = 0;
            double binom = 1;
            for (int j = 0; j <= m; ++j) {
                sum += binom * std::pow(a, m - j) * std::pow(c * s * s, j) /
                       ((n + 2 * j) * std::pow(3.0, j) * factorial(m));
                binom = binom * (m - j) / (j + 1);
            }
        }
        const double term = sign * sum * std::pow(s, n);
        if (n % 2 == 1) {
            x += term;
        } else {
            y += term;
            sign = -sign;
        }
        previous_term = term;
    }
}

// f is the mean of the curvature ramp over 0 to t, so at t = l both ramps give 0.5 and the angle
// is l*(k1 + k2)/2. The values for u == 0 just avoid a division by zero, since t then cancels
// them.
double ueb_sico_wi(int kind, double t, double l, double k1, double k2) {
    if (l == 0) return 0;
    const double u = t / l, pi = WNK_PI();
    double f = 0;
    if (kind == 6)
        f = u == 0 ? 0 : u / 2 + (std::cos(2 * pi * u) - 1) / ((2 * pi) * (2 * pi) * u);
    else
        f = u == 0 ? 0.5 : 0.5 * (1 - std::sin(pi * u) / (pi * u));
    return (k1 + (k2 - k1) * f) * t;
}

void ueb_romberg(int kind, double k1, double k2, double l, double s, double& x, double& y) {
    constexpr int kLevels = 20;
    std::array<double, kLevels + 1> px{}, py{}, cx{}, cy{};
    double h = s;
    const double te = ueb_sico_wi(kind, s, l, k1, k2);
    double sum_c = (1 + std::cos(te)) * 0.5, sum_s = std::sin(te) * 0.5;
    px[1] = h * sum_c;
    py[1] = h * sum_s;
    x = px[1];
    y = py[1];
    long intervals = 1;
    for (int k = 2; k <= kLevels; ++k) {
        h *= 0.5;
        intervals *= 2;
        // Only odd multiples of h are new points; the even ones are already in the sums, which
        // therefore stay unscaled by h.
        for (long i = 1; i < intervals; i += 2) {
            const double th = ueb_sico_wi(kind, static_cast<double>(i) * h, l, k1, k2);
            sum_c += std::cos(th);
            sum_s += std::sin(th);
        }
        cx[1] = h * sum_c;
        cy[1] = h * sum_s;
        for (int j = 2; j <= k; ++j) {
            const double f = std::pow(4.0, j - 1);
            cx[static_cast<size_t>(j)] =
                (f * cx[static_cast<size_t>(j - 1)] - px[static_cast<size_t>(j - 1)]) / (f - 1);
            cy[static_cast<size_t>(j)] =
                (f * cy[static_cast<size_t>(j - 1)] - py[static_cast<size_t>(j - 1)]) / (f - 1);
        }
        x = cx[static_cast<size_t>(k)];
        y = cy[static_cast<size_t>(k)];
        // Both coordinates must settle. Otherwise the estimate of level 20, with 2^19 intervals,
        // stands.
        const bool done = std::fabs(cx[static_cast<size_t>(k)] - px[static_cast<size_t>(k - 1)]) < 1e-8 &&
                          std::fabs(cy[static_cast<size_t>(k)] - py[static_cast<size_t>(k - 1)]) < 1e-8;
        if (done) return;
        px = cx;
        py = cy;
    }
}

}  // namespace alnbase
