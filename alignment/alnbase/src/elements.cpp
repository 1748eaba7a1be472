// Alignment elements as a whole: radii corrected for straights and reverse
// curves, the coded parameter (kind * 10000 + length), end point and end
// circle of a transition, a point along an element, the start of an element
// computed back from its end, and the extent an element covers.
#include <algorithm>
#include <cmath>

#include "alnbase/geom.h"
#include "geom_internal.h"
#include "velk/angles.h"
#include "velk/le.h"

namespace {

using alnbase::sign_of;
using alnbase::with_sign;

// Works on alignment elements given by two end radii and a coded parameter. split decodes the
// parameter, EBRKOR turns zero or opposing radii into very large ones, and EBOMIP finds the end
// point and end circle; EBFORM chains the three. start_offsets builds on EBFORM for the two
// functions that step back from an element's end. SETDIM reads an element record and widens a box
// through AXMIMA, sampling the curve where it runs parallel to an axis.
constexpr double kNearZeroRadius = 0.00011;
constexpr double kInfinite = 1e15;

struct Coded {
    int kind;
    double length;
};

// Truncation towards zero leaves the sign on the length: 20080 gives kind 2 and length 80, -30050
// gives kind 3 and length -50.
Coded split(double p) {
    const double t = std::trunc(p / 10000);
    return {static_cast<int>(std::fabs(t)), p - t * 10000};
}

double rec(const void* r, int off) { return velk::get_f64(static_cast<const uint8_t*>(r) + off); }

}  // namespace

// w picks the radius kept when the signs oppose: 1 keeps r1, 2 keeps r2, other values leave both.
// With 300, -500 and w = 2 the first becomes -1e15. A zero takes the other radius's sign first, so
// a straight next to a curve is not treated as a reversal.
void EBRKOR(const int16_t& w, const double& r1, const double& r2, double& r1c, double& r2c) {
    double a = r1, b = r2;
    if (std::fabs(a) <= kNearZeroRadius) a = kInfinite * sign_of(b);
    if (std::fabs(b) <= kNearZeroRadius) b = kInfinite * sign_of(a);
    if (a * b < 0) {
        if (w == 1)
            b = kInfinite * sign_of(a);
        else if (w == 2)
            a = kInfinite * sign_of(b);
    }
    r1c = a;
    r2c = b;
}

void EBOMIP(const int16_t& k, const double& r1, const double& r2, const double& l, double& tau, double& xe, double& ye,
            double& xm, double& ym) {
    const double a1 = std::fabs(r1), a2 = std::fabs(r2);
    double last = 0, rs = 0;
    if (k >= 2 && k <= 10) {
        UEB_XY(k, r1, r2, l, l, tau, rs, xe, ye);
        ym = ye + r2 * std::cos(tau);
        xm = xe - r2 * std::sin(tau);
        last = tau;
    } else {
        const double h = l * 0.5;
        double yh = 0, xh = 0;
        UEB_XY(k, a1, a2, l, h, tau, rs, xh, yh);
        const double d = 2 * yh;
        double t = std::fabs(h / a1);
        // Puts the end circle's centre on the start circle's radius at mid-length, with the
        // centres |a1 - a2| - |d| apart. Evaluated left to right, an a1 of 1e15 cancels before a2
        // is added, so a2 keeps its digits.
        double m = a1 / std::cos(t) - a1 + a2;
        m += a1 < a2 ? -std::fabs(d) : std::fabs(d);
        ym = m * std::cos(t);
        xm = a1 * std::tan(t) - m * std::sin(t);
        t += std::fabs(h / a2);
        ye = ym - a2 * std::cos(t);
        xe = xm + a2 * std::sin(t);
        last = t;
    }
    const double rsign = r2 != 0 ? r2 : r1;
    if (k == 1) {
        ym = with_sign(ym, rsign);
        ye = with_sign(ye, rsign);
        if (a1 > a2 && l < 0) {
            xe = -xe;
            xm = -xm;
        }
    }
    if (a1 < a2 && k != 8 && k != 10) {
        if ((k >= 2 && k <= 6) || k == 9) xe = -xe;
        // When the end radius is the larger, the offset is negated and turned by the total
        // deflection into the frame of the r2 end, where that circle's centre is simply (0, r2).
        // Both results need the old pair, hence the temporaries.
        const double c = std::cos(last), s = with_sign(std::sin(last), rsign);
        const double y2 = -ye * c + xe * s, x2 = -ye * s - xe * c;
        ye = y2;
        xe = x2;
        ym = r2;
        xm = 0;
    }
}

void EBFORM(const double& r1, const double& r2, const double& p, double& tau, double& l, double& xe, double& ye,
            double& xm, double& ym) {
    const Coded c = split(p);
    int16_t w = c.length > 0 ? 2 : 1;
    // Kinds 8 and 10 match neither case in EBRKOR and so keep radii of opposite sign.
    if (c.kind == 8 || c.kind == 10) w = static_cast<int16_t>(c.kind);
    double r1c = 0, r2c = 0;
    EBRKOR(w, r1, r2, r1c, r2c);
    l = c.length;
    EBOMIP(static_cast<int16_t>(c.kind), r1c, r2c, c.length, tau, xe, ye, xm, ym);
    // EBOMIP asks for tau at half the length for this kind, so the total is formed here: 80 long,
    // from a straight to radius 500, gives 40/500 = 0.08.
    if (c.kind == 1) tau = 0.5 * c.length / r1c + 0.5 * c.length / r2c;
}

void EBXYK(const int16_t& k, const double& r1, const double& r2, const double& l, const double& s, double& tau,
           double& rs, double& x, double& y, const double&, const double&, const double&) {
    if (k >= 2 && k <= 10) {
        UEB_XY(k, r1, r2, l, s, tau, rs, x, y);
        if (k != 6 && k != 8 && k != 9 && k != 10) {
            int16_t mode = -1;
            UEB_KREIS(mode, r1, s, rs, x, y, tau);
        }
    } else {
        const double h = l * 0.5;
        if (std::fabs(s) <= std::fabs(h)) {
            UEB_XY(k, r1, r2, l, s, tau, rs, x, y);
            int16_t mode = 1;
            UEB_KREIS(mode, r1, s, rs, x, y, tau);
        } else {
            // Past the middle the point is computed from the far end, for l = 80 and s = 60 at s2
            // = 20, then turned by phi into the start's frame. y is overwritten first, so yb keeps
            // its old value for x.
            const double s2 = l - s;
            UEB_XY(k, r1, r2, l, s2, tau, rs, x, y);
            int16_t mode = 2;
            UEB_KREIS(mode, r2, s2, rs, x, y, tau);
            double t = 0, xe = 0, ye = 0, xm = 0, ym = 0;
            EBOMIP(k, r1, r2, l, t, xe, ye, xm, ym);
            double phi = (l - h) / r2;
            if (r1 * r2 > 0) phi += h / r1;
            const double c = std::cos(phi), sn = std::sin(phi), yb = y;
            y = y * c + ye - x * sn;
            x = xe - x * c - yb * sn;
            tau = phi - tau;
        }
    }
    // Turns the very large radius of a straight back into 0.
    if (std::fabs(rs) >= 1e14) rs = 0;
}

namespace {
// Start of an element from its other end; the end point in the element's
// own frame and the total deflection.
void start_offsets(double ra, double p, double rb, double& tau, double& xe, double& ye) {
    const Coded c = split(p);
    const int16_t w = c.kind == 8 || c.kind == 10 ? static_cast<int16_t>(c.kind) : int16_t{2};
    double r1c = 0, r2c = 0, l = 0, xm = 0, ym = 0;
    EBRKOR(w, rb, ra, r1c, r2c);
    EBFORM(r1c, r2c, p, tau, l, xe, ye, xm, ym);
}
}  // namespace

void EBOANF(const double& p1, const double& p2, const double& ra, const double& p, const double& rb, double& dir,
            double& q1, double& q2) {
    double tau = 0, xe = 0, ye = 0;
    start_offsets(ra, p, rb, tau, xe, ye);
    // dir arrives as the end direction and must be turned back before the offsets are rotated. It
    // counts from the p2 axis towards p1: at 0, xe comes off p2 and ye off p1.
    dir -= tau;
    q1 = p1 - std::sin(dir) * xe - std::cos(dir) * ye;
    q2 = p2 - std::cos(dir) * xe + std::sin(dir) * ye;
}

void LIB_EBOA(const double& p1, const double& p2, const double& ra, const double& p, const double& rb, double& dir,
              double& q1, double& q2) {
    double tau = 0, xe = 0, ye = 0;
    start_offsets(ra, p, rb, tau, xe, ye);
    // Here dir counts from the p1 axis towards p2, so tau is added: at 0, xe comes off p1 and ye
    // is added to p2.
    dir += tau;
    q1 = p1 - std::cos(dir) * xe - std::sin(dir) * ye;
    q2 = p2 - std::sin(dir) * xe + std::cos(dir) * ye;
}

void AXMIMA(const double& e, const double& n, double& min_e, double& min_n, double& max_e, double& max_n) {
    min_e = std::min(min_e, e);
    min_n = std::min(min_n, n);
    max_e = std::max(max_e, e);
    max_n = std::max(max_n, n);
}

void SETDIM(const void* r, const void* next, double& min_e, double& min_n, double& max_e, double& max_n) {
    const double e0 = rec(r, 32), n0 = rec(r, 40);
    AXMIMA(e0, n0, min_e, min_n, max_e, max_n);
    AXMIMA(rec(next, 32), rec(next, 40), min_e, min_n, max_e, max_n);
    const int16_t type = velk::get_i16(static_cast<const uint8_t*>(r));
    const int t = std::abs(type);
    if (t == 0) return;
    const double q = WNK_PI() / 2, pi2 = 2 * WNK_PI();
    const double d1 = rec(r, 76), d2 = rec(r, 84), r1 = rec(r, 48), r2 = rec(r, 56), len = rec(r, 24), par = rec(r, 64);
    // Converting a non-finite or huge quotient to int is undefined, so such a record contributes
    // just its two end points.
    if (!std::isfinite(d1) || !std::isfinite(d2) || std::fabs(d1) > 64 * pi2 || std::fabs(d2) > 64 * pi2) return;
    int q1 = static_cast<int>(std::trunc(d1 / q)), q2 = static_cast<int>(std::trunc(d2 / q));
    const int sense = t == 1 ? (r1 >= 0 ? 1 : -1) : (type >= 0 ? 1 : -1);
    if (q1 == q2) {
        // Equal quadrants mean that no axis direction is crossed, unless an arc of at least a
        // quarter circle has come almost all the way round; it then crosses four.
        if (t != 1 || len < std::fabs(q * r1)) return;
        if (sense == 1)
            q1 += 4;
        else
            q2 += 4;
    }
    // j is the first axis direction met. Sense 1 turns towards smaller angles: from quadrant 0 to
    // 3, q1 becomes 4, which leaves one step at theta = 0.
    int j = sense == 1 ? q1 : q1 + 1;
    if (j == 4) j = 0;
    if (j == -1) j = 3;
    if (sense == 1 && q1 < q2) q1 += 4;
    if (sense == -1 && q2 < q1) q2 += 4;

    // Origin and direction of the curve's frame (transitions).
    double oe = e0, on = n0, d0 = d1;
    if (t >= 2 && (par < 0 || r1 != 0)) {
        double l0 = 0, tau = 0, x = 0, y = 0, rs = 0;
        if (t == 2) {
            KLOTXY(r1, par, l0, tau, y, x);
        } else {
            double a = 0, b = 0;
            EBRKOR(int16_t{2}, r2, r1, a, b);
            EBXYK(static_cast<int16_t>(t - 2), a, b, par, par, tau, rs, x, y, 0.0, 0.0, 0.0);
        }
        d0 = d1 + tau;
        oe = e0 - x * std::cos(d0) - y * std::sin(d0);
        on = n0 - x * std::sin(d0) + y * std::cos(d0);
    }
    const int steps = std::min(std::abs(q2 - q1), 8);
    double theta = j * q;
    for (int i = 0; i < steps; ++i) {
        double pe = oe, pn = on;
        if (t == 1) {
            // Chord from the start point, directed midway between d1 and theta. r1 = 100 from pi/2
            // to 0 gives 141.42 at 45 degrees, an offset of (100, 100). A full turn in theta flips
            // both sine and direction, so the point stays the same.
            const double h = (d1 - theta) * 0.5, c = 2 * r1 * std::sin(h);
            pe = e0 + c * std::cos(theta + h);
            pn = n0 + c * std::sin(theta + h);
        } else {
            double th = theta;
            if (th < d0) th += pi2;
            const double delta = std::fabs(th - d0);
            // At zero deflection the point is the frame's origin, and the root below would divide
            // by zero.
            if (delta != 0) {
                // Solves the clothoid's deflection a*a/(2*r*r) for r: par = 200 and delta = 0.08
                // give 500.
                const double rr = with_sign(std::sqrt(par * par / (2 * delta)), type);
                double l2 = 0, tau = 0, x = 0, y = 0, rs = 0;
                KLOTXY(rr, par, l2, tau, y, x);
                if (t > 2) {
                    double a = 0, b = 0;
                    if (par < 0)
                        EBRKOR(int16_t{2}, r2, r1, a, b);
                    else
                        EBRKOR(int16_t{2}, r1, r2, a, b);
                    const double s = with_sign(std::min(std::fabs(l2), std::fabs(par)), par);
                    EBXYK(static_cast<int16_t>(t - 2), a, b, par, s, tau, rs, x, y, 0.0, 0.0, 0.0);
                }
                pe = oe + x * std::cos(d0) + y * std::sin(d0);
                pn = on + x * std::sin(d0) - y * std::cos(d0);
            }
        }
        AXMIMA(pe, pn, min_e, min_n, max_e, max_n);
        theta += q * (q2 > q1 ? 1 : -1);
        NORMWI(theta, 0.0);
    }
}
