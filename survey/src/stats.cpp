// Quantiles of the test distributions. The methods are fixed
// approximations (rational approximation, Simpson integration, Newton steps,
// Cornish-Fisher series) with fixed constants and step limits: users see
// their values, so they are kept exactly, coarse as they are. Loops that
// the constants do not bound are capped so that a value out of range ends
// them.
#include "survey/stats.h"

#include <algorithm>
#include <cmath>

namespace survey {

namespace {

constexpr double kSqrtPi = 1.772453851;
constexpr double kGammaThreeHalves = 0.886226925452758;
// Enough terms for every series the clamped arguments produce.
constexpr int kSeriesCap = 1000000;

}  // namespace

// Gamma(n/2), built from Gamma(x + 1) = x * Gamma(x). Above 300 a fixed value is returned, and n
// below 1 gives -1.
double Gam_halb(int32_t n) {
    if (n < 1) return -1.0;
    if (n > 300) return 4.66107263e261;
    if (n == 1) return kGammaThreeHalves / 0.5;
    if (n == 2) return 1.0;
    // The last factor is n/2 - 1; the margin of 0.1 above it keeps rounding from adding or losing
    // one. For n = 5 the limit is 1.6, so only 1.5 is multiplied in: 0.8862 * 1.5 = 1.3293.
    const double limit = n / 2.0 - 0.9;
    double g = (n % 2 != 0) ? kGammaThreeHalves : 1.0;
    for (double j = (n % 2 != 0) ? 1.5 : 1.0; j < limit; j += 1.0) g *= j;
    return g;
}

// Density of the chi-square distribution, kept between 1e-305 and 1e305 outside the special cases
// near 0.
double Chi_dichte(double x, int32_t n) {
    if (n < 1) return -1.0;
    if (x < 1e-10) {
        // For n = 1 the density has no bound at 0; this is its value at x = 1e-10, where the
        // branch ends.
        if (n == 1) return 39894.228;
        if (n == 2) return 0.5;
        return 0.0;
    }
    n = std::min(n, 300);
    const double a = n / 2.0;
    const double gam = Gam_halb(n);
    double g = 0.0;
    // ln(1) is 0 and would be the divisor below, so x = 1 is handled apart; every power of 1 is 1.
    if (x == 1.0) {
        g = 1.0 / gam;
    } else {
        // x^(a-1)/G as the square of x^(e/2), so that neither factor overflows first.
        const double e = a - 1.0 - std::log(gam) / std::log(x);
        const double g1 = std::pow(x, e / 2.0);
        g = g1 < 1e-153 ? 1e-306 : std::pow(x, e / 2.0) * g1;
    }
    const double ex = std::exp(-x / 2.0);
    const double w = std::pow(2.0, a);
    // The size of the result is judged by logarithms before the product is formed. A g of 0 has no
    // logarithm and is let through as 0.
    const double lg = g == 0.0 ? 0.0 : std::log10(g) + std::log10(ex) - std::log10(w);
    if (lg > 305.0) return 1e305;
    if (lg < -305.0) return 1e-305;
    return g * ex / w;
}

// Adds Simpson slices from 0 until the area reaches p, then goes back linearly within the last
// slice. Gives -1 when max_steps is used up. Each right edge serves as the next left one.
double Chi_integ(double p, int32_t n, double h, int32_t max_steps) {
    double sum = 0.0, x = 0.0, last = 0.0, inc = 0.0;
    int32_t steps = 0;
    double left = Chi_dichte(0.0, n);
    // Steep or unbounded density at 0: start tiny and grow back over 20 steps.
    if (n < 4) h /= 1048576.0;
    while (sum < p) {
        ++steps;
        if (steps > max_steps) return -1.0;
        if (n < 4 && steps <= 20) h *= 2.0;
        // Far out in the tail the slices add almost nothing, so the step grows by 1.5 percent each
        // time to reach p within the step limit.
        if (sum > 0.5 && last < 0.0001) h *= 1.015;
        x += h;
        const double right = Chi_dichte(x, n);
        const double mid = Chi_dichte(x - h / 2.0, n);
        inc = (left + 4.0 * mid + right) * h / 6.0;
        sum += inc;
        left = right;
        last = inc;
    }
    // Reached with no increment when p is 0 or less and the loop never ran; the division below
    // needs one.
    if (inc == 0.0) return x;
    return x - (sum - p) / inc * h;
}

// Repeats the integration with steps smaller by 1.77 until two results differ by less than 0.004,
// at most 12 times. For n = 10 the first step is 10 * 8 / 40 = 2.
double Chi_quant(double p, int32_t n) {
    if (n < 1) return -1.0;
    n = std::min(n, 300);
    p = std::clamp(p, 0.001, 0.999);
    const double factor = n < 5 ? 16.0 : n < 10 ? 12.0 : n < 20 ? 8.0 : 5.0;
    double h = n * factor / 40.0;
    double x = Chi_integ(p, n, h, 10000);
    double next = x;
    for (int i = 0; i < 12; ++i) {
        h /= 1.77;
        next = Chi_integ(p, n, h, 10000);
        // The finer step ran out of its 10000 slices, so the last completed result stands.
        if (next < 0.0) return x;
        const double d = next - x;
        x = next;
        if (std::fabs(d) < 0.004) return next;
    }
    return next;
}

// The reciprocal of the beta function B(m/2, k/2). Factors of the three gammas are taken in turn
// so that the product stays moderate; a used-up one counts as 1. For m = 3, k = 2 the loop and the
// root corrections give 1.5.
double Beta_kehr(int32_t m, int32_t k) {
    double a = m / 2.0, b = k / 2.0, s = a + b, g = 1.0;
    for (;;) {
        s -= 1.0;
        if (s <= 0.0) break;
        b -= 1.0;
        if (b <= 0.0) b = 1.0;
        a -= 1.0;
        if (a <= 0.0) a = 1.0;
        g = g * s / (b * a);
    }
    if ((m + k) % 2 != 0) g *= kSqrtPi;
    if (k % 2 != 0) g /= kSqrtPi;
    if (m % 2 != 0) g /= kSqrtPi;
    return g;
}

double Fish_start(double p, int32_t m, int32_t k) {
    // One degree of freedom would divide by zero in m - 1 or k - 1 below, so these cases have
    // their own start values, which do not depend on p.
    if (m == 1 && k == 1) return 161.448;
    if (m == 1) return 18.2 * std::exp(-0.35 * k) + 3.8;
    if (k == 1) return 255.0 - 90.3 * std::exp(-0.25 * m);
    const double z = Std_norm(p);
    const double lambda = (z * z - 3.0) / 6.0;
    const double a = 1.0 / (m - 1.0), b = 1.0 / (k - 1.0);
    const double h = 2.0 / (a + b);
    const double w = z * std::sqrt(h + lambda) / h - (a - b) * (lambda + 5.0 / 6.0 - 2.0 / (3.0 * h));
    return std::exp(2.0 * w);
}

// F distribution function at x, as a series for the incomplete beta function; g is the value from
// Beta_kehr for the same m and k.
double Fish_vert(int32_t m, int32_t k, double x, double g) {
    double y = k / (m * x + k);
    double a = 0.0, b = 0.0;
    // The smaller of y and 1 - y is used, so the powers in the terms fall off. For m = k = 2 and x
    // = 3, y is 0.25, the series gives an upper tail of about 0.25, and the answer is about 0.75.
    const bool complement = y < 0.5;
    if (complement) {
        a = k / 2.0;
        b = m / 2.0;
    } else {
        a = m / 2.0;
        b = k / 2.0;
        y = 1.0 - y;
    }
    double term = 1.0, sum = 1.0;
    for (int j = 1; j <= kSeriesCap; ++j) {
        term = term * y * (a + b - 1.0 + j) / (a + j);
        sum += term;
        if (std::fabs(term) <= 0.001) break;
    }
    const double pr = std::pow(y, a) * std::pow(1.0 - y, b) * (g / a) * sum;
    return complement ? 1.0 - pr : pr;
}

// The derivative of Fish_vert by x, formed in logarithms so that large powers do not overflow. x
// must be above 0.
double Fish_dichte(int32_t m, int32_t k, double x, double g) {
    const double d = m * x + k;
    return g * std::exp((m / 2.0) * std::log(m / d) + (k / 2.0) * std::log(k / d) + (m / 2.0 - 1.0) * std::log(x));
}

}  // namespace survey

// Normal quantile: the formula covers one tail, and the sign follows from symmetry. For p = 0.975,
// r is 0.025 and u about 2.716, which gives about 1.960. p at or beyond 0 and 1 gives -1e10 and
// 1e10.
double Std_norm(double p) {
    if (p <= 0.0) return -1e10;
    if (p >= 1.0) return 1e10;
    const double r = p < 0.5 ? p : 1.0 - p;
    const double u = std::sqrt(std::log(1.0 / (r * r)));
    const double x = u - (2.515517 + 0.802853 * u + 0.010328 * u * u) /
                             (1.0 + 1.432788 * u + 0.189269 * u * u + 0.001308 * u * u * u);
    return p < 0.5 ? -x : x;
}

double Chi_qua(double p, int32_t n) {
    p = std::clamp(p, 0.001, 0.999);
    // Above 300 the quantile goes on as a straight line. For p = 0.5 and n = 310 the slope is 1.0,
    // so 10 is added to the value for 300.
    if (n > 300) return survey::Chi_quant(p, 300) + (0.2 * p + 0.9) * (n - 300);
    return survey::Chi_quant(p, n);
}

double Fish(double p, int32_t m, int32_t k) {
    if (m < 1 || k < 1) return -1.0;
    p = std::clamp(p, 0.1, 0.999);
    m = std::min(m, 1000);
    k = std::min(k, 1000);
    double x = survey::Fish_start(p, m, k);
    // With both degrees above 50 the start value is the answer, and no Newton step is made.
    if (m > 50 && k > 50) return x;
    const double g = survey::Beta_kehr(m, k);
    for (int step = 1; step <= 31; ++step) {
        const double pr = survey::Fish_vert(m, k, x, g);
        const double f = survey::Fish_dichte(m, k, x, g);
        const double d = (pr - p) / f;
        // A density of 0 (or a value out of range) gives no Newton step.
        if (!std::isfinite(d)) break;
        // A full step larger than x would make it negative, where Fish_dichte has no logarithm.
        // Cutting to 0.75 x, or taking 0.9 of the step otherwise, keeps x above 0.
        if (d > x)
            x = 0.75 * x;
        else
            x = x - 0.9 * d;
        if (!(std::fabs(d) > 0.01 && x > 0.01)) break;
    }
    return x;
}

double Stud(double p, int32_t n) {
    if (n < 1) return -1.0;
    p = std::clamp(p, 0.00001, 0.99999);
    n = std::min(n, 10000);
    const double q = p < 0.5 ? 1.0 - p : p;
    double t = 0.0;
    // For few degrees and q well above one half, the square of t follows F with 1 and n degrees,
    // and 2q - 1 is its two-sided probability. For n = 1 the bound is about 0.556, so 2q - 1 stays
    // above the 0.1 at which Fish clamps. Elsewhere the series in 1/n corrects the normal
    // quantile.
    if (n < 10 && q > n / 166.0 + 0.55) {
        const double f = Fish(2.0 * q - 1.0, 1, n);
        t = f <= 0.0 ? f : std::sqrt(f);
    } else {
        const double z = Std_norm(q);
        const double z2 = z * z, z3 = z2 * z, z5 = z3 * z2, z7 = z5 * z2, z9 = z7 * z2;
        const double nn = n;
        t = z + (z3 + z) / (4.0 * nn) + (5.0 * z5 + 16.0 * z3 + 3.0 * z) / (96.0 * nn * nn) +
            (3.0 * z7 + 19.0 * z5 + 17.0 * z3 - 15.0 * z) / (384.0 * nn * nn * nn) +
            (79.0 * z9 + 776.0 * z7 + 1482.0 * z5 - 1920.0 * z3 - 945.0 * z) / (92160.0 * nn * nn * nn * nn);
    }
    return p < 0.5 ? -t : t;
}

// Turns a Student quantile with f - 1 degrees into the tau value; the level is spread over n
// values by the n-th root. For p = 0.95, q is 0.975 to the power 1/n. More than 400 degrees give a
// flat 4.0.
double Tau(double p, int32_t f, int32_t n) {
    if (f < 2 || n < f) return -1.0;
    p = std::clamp(p, 0.01, 0.99);
    f = std::min(f, 1000);
    if (f > 400) return 4.0;
    const double alpha = 1.0 - p;
    const double q = std::pow(1.0 - alpha / 2.0, 1.0 / n);
    const double t = Stud(q, f - 1);
    return t * std::sqrt(f / (t * t + f - 1.0));
}

double STD_NORMAL(const double& p) { return Std_norm(p); }
double CHI_QUAD(const double& p, const int16_t& n) { return Chi_qua(p, n); }
double STUDENT(const double& p, const int16_t& n) { return Stud(p, n); }
double FISHER(const double& p, const int16_t& m, const int16_t& k) { return Fish(p, m, k); }
double TAU_V(const double& p, const int16_t& f, const int16_t& n) { return Tau(p, f, n); }
