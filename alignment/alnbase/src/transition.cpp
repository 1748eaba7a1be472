// One transition curve piece at an arc length: deflection against the start
// tangent, radius there and the point in the piece's own frame, for the ten
// kinds of curvature change. Results are magnitudes given the side of the
// curve (the end radius's sign) at the end, so the engines below work on
// magnitudes.
#include <array>
#include <cmath>

#include "alnbase/geom.h"
#include "geom_internal.h"
#include "screen/registry.h"
#include "velk/angles.h"

namespace {

using alnbase::with_sign;

constexpr int16_t kMsgTransitionEnd = 4004;
constexpr char kTransitionObject[] = "APLI_UMF";

double curvature(double r) { return r != 0 ? 1 / r : 0; }

// Start offset of the last piece evaluated inside a longer sine or cosine
// transition; the first call always computes.
struct PieceCache {
    int kind = -1000;
    double r1 = 0.0001, r2 = 0.0001, l = 1e99, lg = 1e99;
    double x0 = 0, y0 = 0;
};
// A single entry for the whole program, so calls alternating between two pieces integrate the
// start offset anew each time.
PieceCache g_piece;

// Curvature law of the sine (8) and cosine (10) transitions of full length lg.
double sico_curvature(int k, double k1, double k2, double t, double lg) {
    // Both laws lead from k1 at u 0 to k2 at u 1 and pass the mean of the two at u 0.5.
    const double pi = WNK_PI(), u = std::fabs(t) / std::fabs(lg);
    if (k == 8) return k1 + (k2 - k1) * (u - std::sin(2 * pi * u) / (2 * pi));
    return k1 + (k2 - k1) * 0.5 * (1 - std::cos(pi * u));
}

// The host's computation of the end of a radioid, when a host offers one.
void radioid_end(double r2, double l, double& tau, double& x, double& y) {
    const int16_t h = POZ_HAND(int16_t{0}, kTransitionObject, sizeof kTransitionObject, int16_t{0});
    if (h <= 0) return;
    // The block carries values both ways: r2 and l go in, and tau, x and y are taken from its
    // first three places. Without a handle the caller's values stay as they were.
    std::array<double, 4> block = {r2, l, 0, 0};
    POZ_CALL(kMsgTransitionEnd, h, block.data(), nullptr);
    tau = block[0];
    x = block[1];
    y = block[2];
}

}  // namespace

namespace alnbase {
void reset_geometry() { g_piece = PieceCache{}; }
}  // namespace alnbase

void UEB_SICO(const int16_t& k, const double& r1, const double& r2, const double& l, const double& s, double& rs,
              double& tau, double& x, double& y) {
    if (l == 0) {
        rs = tau = x = y = 0;
        return;
    }
    const double k1 = curvature(r1), k2 = curvature(r2), pi = WNK_PI();
    const double c = k == 6 ? k1 + (k2 - k1) * (s / l - std::sin(2 * pi * s / l) / (2 * pi))
                            : k1 + (k2 - k1) * 0.5 * (1 - std::cos(pi * s / l));
    rs = c != 0 ? 1 / c : 0;
    const double a = std::fabs(s), b = std::fabs(l);
    // A start radius of 0 is a straight as much as one of 1e15.
    const bool start_curved = r1 != 0 && std::fabs(r1) < 1e15;
    // g is the sine law's share integrated over the arc length, and reaches b / 2 at the end. From
    // a straight to radius 500 over 100, that gives 50 / 500 = 0.1; the cosine branch ends at the
    // same value.
    if (k == 6) {
        const double g = a * a / (2 * b) + (b / (4 * pi * pi)) * (std::cos(2 * pi * a / b) - 1);
        tau = start_curved ? a / std::fabs(r1) + std::fabs(k2 - k1) * g : g * k2;
    } else {
        const double h = (b / pi) * std::sin(pi * a / b);
        tau = start_curved ? a / std::fabs(r1) + (a - h) * std::fabs(k2 - k1) * 0.5 : (a - h) / (2 * r2);
    }
    if (s == 0) {
        x = y = 0;
        return;
    }
    alnbase::ueb_romberg(k, k1, k2, b, a, x, y);
}

void SICO_GS(const int16_t& k, const double& r1, const double& r2, const double& l, const double& s, const double& lg,
             double& rs, double& tau, double& x, double& y) {
    const int base = k == 8 ? 6 : 9;
    const double k1 = curvature(r1), k2 = curvature(r2), pi = WNK_PI(), full = std::fabs(lg);
    // The piece is the last l of a transition of length lg, so it starts at d and the point asked
    // for lies at e. With lg 150, l 100 and s 40, d is 50 and e is 90.
    const double d = lg - l, e = d + s;
    auto g = [&](double t) {
        if (k == 8) return t * t / (2 * full) + (full / (4 * pi * pi)) * (std::cos(2 * pi * t / full) - 1);
        return 0.5 * (t - (full / pi) * std::sin(pi * t / full));
    };
    // |t|/R1 written as |t|*K1, so a straight start (R1 = 0) adds nothing.
    auto theta = [&](double t) { return std::fabs(t) * k1 + (k2 - k1) * g(std::fabs(t)); };
    const double tau0 = theta(d);
    // A piece as long as the full transition gets no radius or deflection here; UEB_XY sends that
    // case to UEB_SICO instead.
    if (d == 0) {
        x = y = 0;
        return;
    }
    const bool cached = g_piece.kind == k && g_piece.r1 == r1 && g_piece.r2 == r2 && g_piece.l == l && g_piece.lg == lg;
    if (!cached) {
        alnbase::ueb_romberg(base, k1, k2, full, std::fabs(d), g_piece.x0, g_piece.y0);
        g_piece.kind = k, g_piece.r1 = r1, g_piece.r2 = r2, g_piece.l = l, g_piece.lg = lg;
    }
    tau = with_sign(theta(e) - tau0, -tau0);
    const double c = sico_curvature(k, k1, k2, e, lg);
    rs = c != 0 ? 1 / c : 0;
    double x1 = 0, y1 = 0;
    alnbase::ueb_romberg(base, k1, k2, full, std::fabs(e), x1, y1);
    const double dx = x1 - g_piece.x0, dy = y1 - g_piece.y0;
    // Both points come from the start of the full transition. Their difference is turned by tau0
    // into the frame of the piece's own start tangent.
    x = std::fabs(dx * std::cos(tau0) + dy * std::sin(tau0));
    y = with_sign(dx * std::sin(tau0) - dy * std::cos(tau0), tau);
}

double LG_SICO_GS(int16_t& k, const double& ra, const double& rb, const double& l) {
    if (std::fabs(ra) > 1e10 || std::fabs(rb) > 1e10 || ra == 0 || rb == 0 || ra / rb > 0) return std::fabs(l);
    if (std::fabs(ra) == std::fabs(rb)) return 2 * l;
    const double pi = std::acos(-1.0), len = std::fabs(l), ka = 1 / ra, kb = 1 / rb;
    double sigma = std::fabs(rb) < std::fabs(ra) ? -1 : 1;
    // The length sought puts zero curvature at len from the ra end. The first guess is exact for a
    // linear law: ra 200, rb -400 and len 60 give 90, and two thirds of the change from 0.005 to
    // -0.0025 is 0.
    double g = len * std::fabs(kb) / std::fabs(ka) + len;
    double previous = 0;
    for (int step = 1; step <= 200; ++step) {
        // Another kind is treated as 8 and written back through the reference, which is why UEB_XY
        // passes a copy.
        if (k != 8 && k != 10) k = 8;
        const double u = len / g;
        const double c = k == 8 ? ka + (kb - ka) * (u - std::sin(2 * pi * u) / (2 * pi))
                                : ka + (kb - ka) * 0.5 * (1 - std::cos(pi * u));
        const double v = std::fabs(c);
        // v is the curvature left at the piece's end. When it grows, the last step went the wrong
        // way and the direction reverses. After 200 steps the latest g is returned without a sign
        // of failure.
        if (step >= 2 && v > previous) sigma = -sigma;
        previous = v;
        if (v <= 1e-20) break;
        const double next = g + sigma * len * v / std::fabs(ka);
        const double least = std::fabs((g + sigma * 2.2204460492503136e-16) - g);
        if (std::fabs(next - g) < least) break;
        g = next;
    }
    return g;
}

void UEB_XY(const int16_t& k, const double& r1, const double& r2, const double& l, const double& s, double& tau,
            double& rs, double& x, double& y) {
    tau = rs = x = y = 0;
    if (r2 == 0 || l == 0) return;
    // This is 1/r2 - 1/r1 over a common denominator: r1 500 and r2 250 give 0.002.
    const double dk = r1 != 0 ? (r1 - r2) / (r1 * r2) : 1 / r2;
    const double k1 = curvature(r1), k2 = curvature(r2);
    double factor = 0, t = 0, px = 0, py = 0, prs = 0;
    int kind = k;
    for (bool again = true; again;) {
        again = false;
        switch (kind) {
            case 1:
                t = s * s / (2 * l);
                factor = s / l;
                py = s * s * s / (6 * l);
                break;
            case 2: {
                // The ramp is evaluated from its end, where its curvature flattens out. The point
                // at s is the difference between the full length and the remaining l - s, turned
                // into the start frame; at half length 0.75 of the change is reached.
                double tl = 0, xl = 0, yl = 0, t2 = 0, x2 = 0, y2 = 0;
                alnbase::ueb_poly3(l, l, k2, 0, tl, xl, yl);
                alnbase::ueb_poly3(l - s, l, k2, 0, t2, x2, y2);
                const double c = std::cos(tl), n = std::sin(tl), dx = xl - x2, dy = yl - y2;
                px = dx * c + dy * n;
                py = dx * n - dy * c;
                t = tl - t2;
                factor = 1 - (l - s) * (l - s) / (l * l);
                break;
            }
            case 3: {
                const double a3 = (k2 - k1) / (l * l);
                alnbase::ueb_poly4(s, k1, 0, a3, a3 / std::fabs(l) * 0.5, t, px, py);
                factor = 3 * s * s / (l * l) - 2 * s * s * s / (l * l * l);
                break;
            }
            case 4: {
                // The coefficients come from integrating 1.5u - 0.5u³ over the arc: 0.75 / l for
                // the square and 1 / (8 l³) for the fourth power, each times k2 - k1. The latter
                // is a2 / (6 l²).
                const double a2 = (k2 - k1) * 3 / l * 0.25;
                alnbase::ueb_poly4(s, k1, a2, 0, a2 / (l * l) / 6, t, px, py);
                factor = (3 * s / l) * 0.5 - (s * s * s / (l * l * l)) * 0.5;
                break;
            }
            case 5: {
                // Two quadratic halves meet at the mean curvature km. Beyond the middle the point
                // is measured back from the end, whose position is first put together from both
                // halves. Both factor formulas give 0.5 at the middle, so the radius does not jump
                // there.
                const double km = (k1 + k2) * 0.5, h = l * 0.5;
                if (std::fabs(s) <= std::fabs(h)) {
                    alnbase::ueb_poly3(s, h, k1, km, t, px, py);
                    factor = 2 * s * s / (l * l);
                } else {
                    double t1 = 0, x1 = 0, y1 = 0, t2 = 0, x2 = 0, y2 = 0, tu = 0, xu = 0, yu = 0;
                    alnbase::ueb_poly3(h, h, k1, km, t1, x1, y1);
                    alnbase::ueb_poly3(h, h, k2, km, t2, x2, y2);
                    const double tm = t1 + t2, c = std::cos(tm), n = std::sin(tm);
                    const double xe = x1 + x2 * c + y2 * n, ye = y1 + x2 * n - y2 * c;
                    alnbase::ueb_poly3(l - s, h, k2, km, tu, xu, yu);
                    t = tm - tu;
                    px = xe - xu * c - yu * n;
                    py = ye - xu * n + yu * c;
                    factor = (4 * s * l - l * l - 2 * s * s) / (l * l);
                }
                break;
            }
            case 6:
            case 9: UEB_SICO(static_cast<int16_t>(kind), r1, r2, l, s, prs, t, px, py); break;
            case 8:
            case 10: {
                int16_t kk = static_cast<int16_t>(kind);
                const double lg = with_sign(LG_SICO_GS(kk, r2, r1, l), l);
                // When the full length equals the piece, no start offset remains, so the loop runs
                // again with the plain sine or cosine kind.
                if (std::fabs(l) - std::fabs(lg) == 0) {
                    kind = kind == 8 ? 6 : 9;
                    again = true;
                    break;
                }
                SICO_GS(static_cast<int16_t>(kind), r1, r2, l, s, lg, prs, t, px, py);
                break;
            }
            case 7:
                // A radioid has values at its end alone; at other arc lengths the point and
                // deflection stay 0.
                if (std::fabs(s) == std::fabs(l)) radioid_end(r2, l, t, px, py);
                break;
            default: return;
        }
    }
    if (kind == 1) {
        py *= dk;
        px = s;
        t = std::atan(t * dk);
    }
    const double rsign = r2 != 0 ? r2 : r1;
    // The cases above leave the signs open. x follows s, y the side of the curve, and tau also the
    // direction of l: r2 -300 with l -40 and s -10 gives negative x and y but a positive tau.
    x = with_sign(px, s);
    y = with_sign(py, rsign);
    tau = with_sign(t, rsign * l);
    if (kind == 6 || kind == 8 || kind == 9 || kind == 10) {
        rs = prs;
        return;
    }
    factor *= dk;
    rs = factor != 0 ? 1 / with_sign(factor, rsign) : 0;
}

void UEB_KREIS(int16_t& mode, const double& r, const double& s, double& rs, double& x, double& y, double& tau) {
    if (r == 0) return;
    // A negative mode combines the radii alone and leaves point and deflection as they are. The
    // caller's mode comes back positive.
    if (mode < 0) {
        mode = static_cast<int16_t>(-mode);
    } else {
        const double phi = s / r;
        const double u = r - r * std::cos(phi), v = r * std::sin(phi);
        double t = std::fabs(std::tan(tau));
        if (mode == 1) t = -t;
        if (mode == 2) y = -y;
        const double cp = std::fabs(std::cos(phi)), sp = std::fabs(std::sin(phi));
        // This is the tangent of a difference of angles, so with a positive t the piece's
        // deflection is reduced by phi: 0.3 and 0.1 give 0.2.
        tau = with_sign(std::atan((cp * t - sp) / (sp * t + cp)), phi);
        // x needs the piece's y, so it is computed before y is overwritten.
        x = v - y * std::sin(phi);
        y = y * std::cos(phi) + u;
    }
    if (rs != 0) rs = 1 / rs;
    // Curvatures add in mode 1 and subtract otherwise: r 200 and rs 400 give 133.3 in mode 1 and
    // 400 in the others. A zero rs counts as a straight.
    rs = mode == 1 ? 1 / r + rs : 1 / r - rs;
    if (rs != 0) rs = 1 / rs;
}
