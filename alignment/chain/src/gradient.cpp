// Gradient files: the table of eleven open files, reading and checking point
// lines, the read-ahead window, the vertical-curve construction and its
// evaluation, walking the points, and the legacy single-file interface.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "alnbase/geom.h"
#include "chain/chain.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "runtime/fmtio.h"
#include "velk/strutil.h"
#include "velk/tokens.h"

using chain::GraPoint;
using chain::GraWalk;

namespace {

// Slot numbers run from 1 to 11. Index 0 of the table stays unused, so that 0 can mean "no slot"
// in g_legacy and in the search of GRA_AUF.
constexpr int kSlots = 11;
// Station of an empty A. klpkt refills the window for an x below it, and walk_points reads it as
// "no previous point", so writing this station into A is enough to discard a window.
constexpr double kFar = 1e30;
constexpr double kTiny = 5e-8;
// A hair under 0.001, so that two points nominally 1 mm apart are not refused for a rounding error
// of up to 1e-12 in the difference of their stations.
constexpr double kMinGap = 0.000999999999;
constexpr double kHuge = 1.7976931348623151e308;
// Point kind "KN": a kink, a grade change without a vertical curve.
constexpr int16_t kKindKink = 100;

// One open file with its window of successive points. A and B enclose the station asked for; C is
// read ahead because the curve at B needs the grade leaving B. Evaluation, walk and check all work
// in this one window, so a GRA_KLPKT call between two steps of a walk also moves the walk.
struct Slot {
    int16_t unit = 0;
    int16_t axis = 0;
    int16_t fileno = 0;
    GraPoint a{}, b{}, c{};
    // Set when no point follows B, and after a failed read. C holds no point then, so shift must
    // not be called.
    bool end = false;
    // The point GRA_TSTRI delivered last (its station), for mode 2.
    bool walked = false;
};

Slot g_slot[kSlots + 1];
int16_t g_legacy = 0;

// A zero station in A would look like a filled window, so the far station has to be set after the
// reset.
void clear_slot(Slot& s) {
    s = Slot{};
    s.a.station = kFar;
}

bool open_slot(int16_t slot) { return slot >= 1 && slot <= kSlots && g_slot[slot].unit > 0; }

void protocol(const std::string& text, double v) { rt::write(rt::kProtocolUnit, "*", {rt::arg(text), rt::arg(v)}); }

// ---- Reading one point line ----

bool hex_value(const std::string& tok, size_t at, double& out, int32_t& status) {
    // Needs 16 characters from `at` on, most significant digit first; a blank counts as 0.
    // "3FF0000000000000" gives 1.0. On a bad digit `out` keeps its old value.
    uint64_t bits = 0;
    for (size_t i = 0; i < 16; ++i) {
        const char ch = tok[at + i];
        int d = -1;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (ch == ' ')
            d = 0;
        if (d < 0) {
            status = rt::kErrBadInput;
            return false;
        }
        bits = (bits << 4) | static_cast<uint64_t>(d);
    }
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

// False for NaN, infinity and subnormal numbers, which hex_value can produce because it takes over
// an arbitrary bit pattern.
bool normal_or_zero(double v) {
    const int c = std::fpclassify(v);
    return c == FP_NORMAL || c == FP_ZERO;
}

// Applies the exact values of the "#H" token where they lie near the decimal ones.
void apply_hex(const std::string& tok, GraPoint& p, int n) {
    // Two characters of identifier and two values of 16 digits; parameter i then starts at 34 + 16
    // * i. With three parameters the token needs 82 characters, with five 114, the limit under
    // which read_point_line fetches it.
    const size_t need_sh = 2 + 32;
    auto too_short = [&](size_t need) {
        if (tok.size() >= need) return false;
        protocol("GRA_TSLES: falsche Hex-Länge=", static_cast<double>(tok.size()));
        rt::write(rt::kProtocolUnit, "*",
                  {rt::arg(std::string(24, ' ') + "Soll="), rt::arg(static_cast<int32_t>(need))});
        return true;
    };
    // Up to the range check below, any defect rejects the whole token and the point keeps its
    // decimal values. After that check station, height and each parameter are accepted or refused
    // on their own.
    if (too_short(need_sh)) return;
    double hs = 0, hh = 0;
    int32_t st = 0;
    if (!hex_value(tok, 2, hs, st) || !hex_value(tok, 18, hh, st)) {
        rt::write(rt::kProtocolUnit, "*", {rt::arg("GRA_TSES: Hex-Lesefehler="), rt::arg(st)});
        return;
    }
    double hp[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const size_t at = need_sh + static_cast<size_t>(i) * 16;
        if (too_short(at + 16)) return;
        if (!hex_value(tok, at, hp[i], st)) {
            rt::write(rt::kProtocolUnit, "*", {rt::arg("GRA_TSES: Hex-Lesefehler="), rt::arg(st)});
            return;
        }
    }
    auto bad = [](double v) { return !normal_or_zero(v) || std::fabs(v) > 1e8; };
    // Index -2 stands for the station, -1 for the height, and 0 upwards for the parameters. The
    // first value out of range is logged next to its decimal counterpart and ends the routine.
    for (int i = -2; i < n; ++i) {
        const double v = i == -2 ? hs : i == -1 ? hh : hp[i];
        if (!bad(v)) continue;
        const double dp = i >= 0 ? p.par[i] : 0.0, xp = i >= 0 ? hp[i] : 0.0;
        rt::write(rt::kProtocolUnit, "*", {rt::arg("GRA_TSLES: Hex ungültig "), rt::arg(int32_t{1})});
        rt::write(rt::kProtocolUnit, "*",
                  {rt::arg(std::string(9, ' ') + ": DEZ-S,H,P="), rt::arg(p.station), rt::arg(p.height), rt::arg(dp)});
        rt::write(rt::kProtocolUnit, "*",
                  {rt::arg(std::string(9, ' ') + ": HEX-S,H,P="), rt::arg(hs), rt::arg(hh), rt::arg(xp)});
        return;
    }
    const double ds = hs - p.station;
    if (std::fabs(ds) < 0.001) {
        p.station = hs;
    } else {
        protocol("GRA_TSLES: Abweichung Station HEX-ASCII=", ds);
        protocol(std::string(31, ' ') + "zulässig=", 0.001);
    }
    // The allowance grows with the height: up to 1000 it is 0.001, at 5000 it is 0.005. A negative
    // height leaves it at 0.001.
    const double tol = std::max(0.001, p.height * 1e-6);
    const double dh = hh - p.height;
    if (std::fabs(dh) < tol) {
        p.height = hh;
    } else {
        protocol("GRA_TSLES: Abweichung Höhe HEX-ASCII=", dh);
        protocol(std::string(27, ' ') + "zulässig=", tol);
    }
    for (int i = 0; i < n; ++i)
        if (std::fabs(hp[i] - p.par[i]) < 0.01) p.par[i] = hp[i];
}

// Reads the optional parameter i; false when it is missing or no number.
bool opt(double* q, int i) {
    double v = 0;
    // A missing parameter leaves q[i] as it was. The callers rely on this: read_point_line has
    // zeroed the parameters before, so an absent one reads as 0.
    if (chain::detail::number(v) != 0) return false;
    q[i] = v;
    return true;
}

// Parses the parameters of the kind read; returns how many are kept.
int read_parameters_into(GraPoint& p, int16_t kind, double* q);
// The count returned goes on to apply_hex, which looks for that many hexadecimal parameters.
// Values filled in here by default are not part of it.
int read_parameters(GraPoint& p, int16_t kind) {
    // Worked on in an aligned copy: the record's parameters are packed.
    double q[5];
    for (int i = 0; i < 5; ++i) q[i] = p.par[i];
    const int n = read_parameters_into(p, kind, q);
    for (int i = 0; i < 5; ++i) p.par[i] = q[i];
    return n;
}

// The kind stored may be simpler than the kind read: when parameters are missing or zero, a curve
// falls back to kind 2, 1 or 0, so later code can rely on the parameters its kind needs.
int read_parameters_into(GraPoint& p, int16_t kind, double* q) {
    if (kind == kKindKink) {
        p.kind = kKindKink;
        q[0] = 0.001;
        return 0;
    }
    if (kind == 0) {
        p.kind = 0;
        return 0;
    }
    opt(q, 0);
    // Here the size of the first parameter decides the kind, without regard to its sign. 0.001
    // gives a kink, 0.005 no curve (it is 0.004 away from the kink value and below 0.01), and
    // -5000 gives kind 1.
    if (kind == 9999) {
        const double a = std::fabs(q[0]);
        if (std::fabs(static_cast<float>(a - 0.001)) < 1e-4f) {
            p.kind = kKindKink;
            q[0] = 0.001;
            return 0;
        }
        if (a >= 0.01) {
            p.kind = 1;
            return 1;
        }
        p.kind = 0;
        q[0] = 0;
        return 0;
    }
    // This comparison is signed, unlike the one for 9999 above: a negative first parameter ends
    // here as a point without a curve.
    if (q[0] < 0.01) {
        p.kind = 0;
        q[0] = 0;
        return 0;
    }
    p.kind = kind;
    switch (kind) {
        case 1:
        case 2: return 1;
        case 3:
        case 11:
        case 12: {
            if (!opt(q, 1)) {
                p.kind = 2;
                return 1;
            }
            // The second length is optional and defaults to the first: 5000 and 80 alone give
            // lengths 80 and 80. The copied value is not counted, so n stays 2.
            int n = 2;
            if (opt(q, 2))
                n = 3;
            else
                q[2] = q[1];
            // With both lengths zero there is no transition to build, and the plain circle of kind
            // 2 describes the same curve.
            if (q[1] == 0 && q[2] == 0) {
                p.kind = 2;
                return 1;
            }
            return n;
        }
        case 4:
            if (!opt(q, 1)) {
                p.kind = 1;
                return 1;
            }
            return 2;
        case 5: {
            if (!opt(q, 1)) {
                p.kind = 2;
                return 1;
            }
            // The parameters after the first form two pairs. Half a first pair is dropped and
            // leaves a circle; a missing second pair, or its missing second half, is taken from
            // the first.
            if (!opt(q, 2)) {
                p.kind = 2;
                q[1] = 0;
                return 1;
            }
            int n = 3;
            if (opt(q, 3)) {
                n = 4;
                if (opt(q, 4))
                    n = 5;
                else
                    q[4] = q[2];
            } else {
                q[3] = q[1];
                q[4] = q[2];
            }
            // A pair with a zero in it has no effect. The kind is given up only when this holds
            // for both pairs.
            if (q[1] * q[2] == 0 && q[3] * q[4] == 0) {
                p.kind = 2;
                q[1] = q[2] = q[3] = q[4] = 0;
                return 1;
            }
            return n;
        }
        default: return 1;
    }
}

// ---- Vertical curves ----

double grade(double dh, double dx) { return std::fabs(dx) >= kTiny ? dh / dx : 0.0; }

// Flag 2 marks the backward vector as a unit vector, flag 4 the forward one. The ratio of the
// components survives, so grades can still be taken from them, but afterwards dx is no longer the
// distance between two stations; use the stations for that.
void normalise(GraPoint& p) {
    if ((p.flags & 2) == 0) {
        const double n = std::hypot(p.dx_prev, p.dh_prev);
        if (n > 0) {
            p.dx_prev /= n;
            p.dh_prev /= n;
        }
        p.flags |= 2;
    }
    if ((p.flags & 4) == 0) {
        const double n = std::hypot(p.dx_next, p.dh_next);
        if (n > 0) {
            p.dx_next /= n;
            p.dh_next /= n;
        }
        p.flags |= 4;
    }
}

int16_t curve_data(GraPoint& p) {
    // Flag 1 marks the curve data as computed, so that the many callers do not repeat the
    // construction. Whoever changes the parameters or the vectors of a point must clear it.
    if ((p.flags & 1) != 0) return 0;
    // Zero tangent lengths are what evaluate takes for "no curve", so a point that leaves before
    // the construction still yields its two grade lines. Flag 16 goes as well, because the stored
    // extreme in hx and hy has just been wiped.
    p.dg = p.tb = p.ta = p.entry_ext = p.exit_ext = p.h_start = p.h_end = p.arc = p.cx = p.cy = p.hx = p.hy = 0;
    p.flags = static_cast<int16_t>(p.flags & ~16);
    int16_t code = 0;
    double g1 = 0, g2 = 0, dg = 0;
    // The first and last point have a vertical vector with dx = 0 on their open side. They fail
    // this test, keep dg = 0 and so never get a curve.
    if (std::fabs(p.dx_prev) >= kTiny && std::fabs(p.dx_next) >= kTiny) {
        g1 = p.dh_prev / p.dx_prev;
        g2 = p.dh_next / p.dx_next;
        dg = g2 - g1;
        if (std::fabs(dg) >= kTiny) p.dg = dg;
    }
    const double r = p.par[0];
    if (p.kind % 100 == 0 || r < 0.01 || std::fabs(dg) < kTiny) {
        // No vertical curve.
    } else if (p.kind == 1) {
        // Half the grade change times the radius on each side. With r = 5000 and grades 0.02 and
        // -0.01, dg is -0.03 and tb = ta = 75; the curve starts 1.5 and ends 0.75 below the point.
        p.tb = p.ta = std::fabs(r * dg) * 0.5;
        p.h_start = -g1 * p.tb;
        p.h_end = p.ta * g2;
    } else if (p.kind == 2 || p.kind == 3) {
        // The equations for the centre and the projections below assume unit vectors. Kind 1 does
        // not need them and leaves the vectors at full length.
        normalise(p);
        const double rs = dg > 0 ? r : -r;
        const double ux1 = p.dx_prev, uy1 = p.dh_prev, ux2 = p.dx_next, uy2 = p.dh_next;
        // Each transition from its straight end: end point (x along the grade
        // line, y towards the curve on the right normal), centre abscissa and
        // shifted radius, both signed with the curve.
        const double sr = -rs;
        // Without a transition the abscissa and the end point are 0 and the shifted radius is the
        // radius itself, so kind 2, and kind 3 with a zero length, run through the same formulas.
        double e1x = 0, e1y = 0, m1 = 0, sh1 = sr, e2x = 0, e2y = 0, m2 = 0, sh2 = sr;
        auto form = [&](double a, double& ex, double& ey, double& m, double& sh) {
            double tau = 0, l = 0;
            AFORM(sr, a, tau, l, ex, ey, m, sh);
        };
        if (p.kind == 3) {
            // The transition parameter is the root of radius times length: 5000 and 80 give about
            // 632.5. The exit passes it negative, which makes its end point lie backwards along
            // the forward grade line.
            if (p.par[1] > 0) form(std::sqrt(r * p.par[1]), e1x, e1y, m1, sh1);
            if (p.par[2] > 0) form(-std::sqrt(r * p.par[2]), e2x, e2y, m2, sh2);
        }
        // Centre: both grade lines moved by their shifted radius towards the curve.
        const double det = ux1 * uy2 - uy1 * ux2;
        // The comma expression sets flag 1 before 11 is returned. The lengths are still zero at
        // this point.
        if (std::fabs(det) < 1e-12) return static_cast<int16_t>((p.flags |= 1, 11));
        // -uy1*cx + ux1*cy = -sh1 ; -uy2*cx + ux2*cy = -sh2
        const double cx = (sh2 * ux1 - sh1 * ux2) / det;
        const double cy = (sh2 * uy1 - sh1 * uy2) / det;
        p.cx = cx;
        p.cy = cy;
        // Projects the centre onto the backward grade line and goes back by the abscissa m1 to the
        // straight end of the curve. That end lies before the point, so t1 is negative and tb
        // positive; a negative tb is caught below.
        const double t1 = ux1 * cx + uy1 * cy - m1;
        p.tb = -t1 * ux1;
        // h_start and h_end belong to the ends of the circular arc. With a transition these are
        // not the ends of the whole curve but lie entry_ext and exit_ext further in.
        p.h_start = (t1 + e1x) * uy1 - e1y * ux1;
        if (p.kind == 3 && p.par[1] > 0) p.entry_ext = e1x * ux1 + e1y * uy1;
        const double t2 = ux2 * cx + uy2 * cy - m2;
        p.ta = ux2 * t2;
        p.h_end = (t2 + e2x) * uy2 - e2y * ux2;
        if (p.kind == 3 && p.par[2] > 0) p.exit_ext = -(e2x * ux2 + e2y * uy2);
        const double ex = p.ta - p.exit_ext - cx, ey = p.h_end - cy;
        const double sx = p.entry_ext - p.tb - cx, sy = p.h_start - cy;
        if ((std::fabs(ex) < 1e-10 && std::fabs(ey) < 1e-10) || (std::fabs(sx) < 1e-10 && std::fabs(sy) < 1e-10)) {
            code = 12;
        } else {
            // The angle grows through a sag and falls through a crest, and rs changes sign with
            // it, so a proper arc is positive in both. A negative arc means the transitions use up
            // more than the whole change of direction, and the construction is refused with 12.
            p.arc = rs * (std::atan2(ey, ex) - std::atan2(sy, sx));
            if (p.entry_ext - p.tb > p.ta - p.exit_ext || p.tb < 0 || p.ta < 0 || p.arc < 0) code = 12;
        }
    } else {
        // Kinds 4, 5, 11 and 12 can be read, but there is no construction for them here. Their
        // tangent lengths stay zero.
        code = 10;
    }
    p.flags |= 1;
    return code;
}

constexpr double kStationTolerance = 1e-5;

// A point of the entry (or exit) transition of p at station offset d: the
// transition length is found by iteration on the station, to `tolerance` in
// at most 50 steps.
int16_t transition_point(const GraPoint& p, bool entry, double d, double& h, double& slope, double& curv,
                         double* length = nullptr, double tolerance = kStationTolerance) {
    const double r = p.par[0];
    const double sr = p.dg > 0 ? -r : r;  // the signed radius of the construction
    const double len = entry ? p.par[1] : p.par[2];
    const double ext = entry ? p.entry_ext : p.exit_ext;
    const double ux = entry ? p.dx_prev : p.dx_next, uy = entry ? p.dh_prev : p.dh_next;
    const double a = (entry ? 1.0 : -1.0) * std::sqrt(r * len);
    // Station of the transition's straight end relative to the point.
    double m = 0, sh = 0, tau0 = 0, l0 = 0, x0 = 0, y0 = 0;
    AFORM(sr, a, tau0, l0, x0, y0, m, sh);
    const double t = ux * p.cx + uy * p.cy - m;
    // Counted inwards from the straight end on either side, so that the search below is the same
    // for entry and exit.
    const double want = entry ? d - t * ux : t * ux - d;  // distance from the straight end
    // Starts from the proportion between transition length and its extent along the stations.
    // Grades are small as a rule, so this is already close.
    double l = ext > 0 ? want * len / ext : 0;
    for (int step = 0; step < 50; ++step) {
        // Keeps a correction from leaving the transition; beyond its ends the formulas would
        // describe a different curve.
        if (l < 0) l = 0;
        if (l > len) l = len;
        double x = 0, y = 0, tau = 0, ll = 0;
        // The radius shrinks with the length as a * a / l and is infinite at the straight end.
        // There l is 0, the call is skipped, and x, y and tau keep their correct value of zero.
        const double rl = l > 0 ? (sr < 0 ? -1.0 : 1.0) * a * a / l : 0.0;
        if (l > 0) KLOTXY(rl, a, ll, tau, y, x);
        const double st = x * ux + y * uy;  // station offset from the straight end (negative on the exit)
        const double res = (entry ? st : -st) - want;
        if (std::fabs(res) < tolerance) {
            if (length != nullptr) *length = l;
            // x runs along the grade line from the straight end and y along its right normal, the
            // same axes as for h_start in curve_data. Both places must keep the same sign for y.
            h = p.height + (t + x) * uy - y * ux;
            const double cs = std::cos(tau), sn = std::sin(tau);
            const double ts = cs * ux + sn * uy, th = cs * uy - sn * ux;
            slope = std::fabs(ts) > 1e-300 ? th / ts : 1.7976931348623151e308;
            curv = l > 0 ? 1.0 / rl : 0.0;
            return 0;
        }
        // The mean ratio of length to station serves as step factor in place of a derivative. It
        // is near enough to the true one for the rest to shrink quickly.
        l -= res * (ext > 0 ? len / ext : 1.0);
    }
    return 11;
}

// Height, slope and curvature of point p's vertical alignment at station s;
// a transition point is found to `tolerance` in station.
int16_t evaluate(GraPoint& p, double s, double& h, double& slope, double& curv, double tolerance = kStationTolerance) {
    if (const int16_t c = curve_data(p); c != 0) {
        // Without curve data the grade lines still stand.
        const double d = s - p.station;
        slope = d < 0 ? grade(p.dh_prev, p.dx_prev) : grade(p.dh_next, p.dx_next);
        h = p.height + d * slope;
        curv = 0;
        return c;
    }
    const double d = s - p.station;
    const double g1 = grade(p.dh_prev, p.dx_prev), g2 = grade(p.dh_next, p.dx_next);
    curv = 0;
    bool inside = false;
    if (d < 0) {
        slope = g1;
        inside = d > -p.tb;
    } else if (d == 0) {
        // Exactly at the point the forward side counts. The last point has none, so its backward
        // grade is used and not the zero that grade() gives for dx = 0.
        const bool fwd = std::fabs(p.dx_next) >= kTiny;
        slope = fwd ? g2 : g1;
        inside = fwd && p.ta != 0;
    } else {
        slope = g2;
        inside = d < p.ta;
    }
    if (!inside) {
        h = p.height + d * slope;
        return 0;
    }
    const double r = p.par[0];
    const double rs = p.dg > 0 ? r : -r;
    if (p.kind == 1) {
        // e is the distance from the curve end on the same side, and the height leaves the grade
        // line by e * e / (2 * rs). For r = 5000 and grades 0.02 and -0.01 at d = 0: e = -75, the
        // height is 0.5625 below the point and the slope is 0.005. Curvature is positive on a
        // crest.
        const double e = d < 0 ? d + p.tb : d - p.ta;
        h = p.height + d * slope + 0.5 * e * e / rs;
        slope = slope + e / rs;
        curv = -1.0 / rs;
        return 0;
    }
    if (p.kind == 2 || p.kind == 3) {
        const bool in_entry = p.entry_ext != 0 && d < p.entry_ext - p.tb;
        const bool in_exit = p.exit_ext != 0 && d > p.ta - p.exit_ext;
        if (!in_entry && !in_exit) {
            const double sg = p.dg > 0 ? 1.0 : -1.0;
            const double u = p.cx - d;
            // Rounding can push the radicand just below zero at the side of the circle, hence the
            // limit at 0. The root is taken downwards from the centre in a sag and upwards on a
            // crest.
            const double w2 = r * r - u * u;
            const double w = -sg * std::sqrt(w2 > 0 ? w2 : 0.0);
            h = p.height + p.cy + w;
            if (std::fabs(w) < 1e-5) {
                slope = kHuge;
                h = p.height + p.cy;
            } else {
                slope = u / w;
            }
            curv = -sg / r;
            return 0;
        }
        return transition_point(p, in_entry, d, h, slope, curv, nullptr, tolerance);
    }
    return 10;
}

// ---- The read-ahead window ----

// A point line that could not be read (read error, refused memory) on the
// way of the window: the window is given up, the routine answers a failure.
struct ReadFailed {};

// Lines with a known code but an unreadable station or height (9) are skipped here, whereas
// GRA_CHK reports them. An unreadable file leaves by exception, so calls from outside must pass
// through GRA_KLPKT or GRA_TSTRI, which catch it.
int16_t read_point(int16_t unit, GraPoint& p) {
    for (;;) {
        const int16_t st = GRA_TSLES(unit, &p);
        if (st == chain::detail::kPointUnreadable) throw ReadFailed{};
        if (st != 9) return st;
    }
}

// The window after a failed read: filled anew by the next evaluation, and
// the walk at its end.
void give_up_window(Slot& s) {
    s.a.station = kFar;
    s.end = true;
}

// Gives the first point a vertical backward vector of length 1, already marked as normalised. The
// assignment also drops all other flags, so curve data left in the record count as not computed.
void start_pair(GraPoint& p) {
    p.dx_prev = 0;
    p.dh_prev = 1.0;
    p.flags = 2;
}

// Reads C after B and links the pair; sets the end flag at the end.
void read_next(Slot& s) {
    // GRA_TSLES writes only the front part of the record. Without clearing, the flags and curve
    // data of an earlier point would survive in C.
    std::memset(&s.c, 0, sizeof s.c);
    if (read_point(s.unit, s.c) != 0) {
        s.end = true;
        s.b.dx_next = 0;
        s.b.dh_next = 1.0;
        s.b.flags |= 4;
    } else {
        s.b.dx_next = s.c.station - s.b.station;
        s.b.dh_next = s.c.height - s.b.height;
    }
}

// Moves the window one point on; only valid while the end flag is off. A keeps the curve data
// computed for it as B.
void shift(Slot& s) {
    s.a = s.b;
    s.b = s.c;
    s.b.dx_prev = s.a.dx_next;
    s.b.dh_prev = s.a.dh_next;
    // The new B takes over A's forward vector, which may already be a unit vector, and with it the
    // mark for that. The other flags start at zero because B's curve is still to be computed.
    s.b.flags = (s.a.flags & 4) != 0 ? int16_t{2} : int16_t{0};
    read_next(s);
}

// Fills the window from the start: 0, -4 no point, or 1 with a single point.
int16_t fill_window(Slot& s) {
    s.end = false;
    // The file is read forwards only, so going back by a single point also means reading again
    // from the first one.
    rt::rewind(s.unit);
    std::memset(&s.a, 0, sizeof s.a);
    if (read_point(s.unit, s.a) != 0) {
        s.a.station = kFar;
        return -4;
    }
    start_pair(s.a);
    std::memset(&s.b, 0, sizeof s.b);
    if (read_point(s.unit, s.b) != 0) {
        // A lone point gets vertical vectors on both sides and is copied into B. Flags 2 and 4
        // together with equal stations are how klpkt recognises this case on later calls.
        s.a.dx_next = 0;
        s.a.dh_next = 1.0;
        s.a.flags |= 4;
        s.b = s.a;
        s.end = true;
        return 1;
    }
    s.a.dx_next = s.b.station - s.a.station;
    s.a.dh_next = s.b.height - s.a.height;
    s.b.dx_prev = s.a.dx_next;
    s.b.dh_prev = s.a.dh_next;
    s.b.flags = 0;
    read_next(s);
    return 0;
}

// Puts the first point of the file into B (A empty): 0, or 2 without a point.
int16_t start_walk(Slot& s) {
    s.end = false;
    s.walked = true;
    rt::rewind(s.unit);
    s.a = GraPoint{};
    s.a.station = kFar;
    s.b = GraPoint{};
    if (read_point(s.unit, s.b) != 0) {
        s.b = GraPoint{};
        s.end = true;
        return 2;
    }
    start_pair(s.b);
    read_next(s);
    return 0;
}

// Answers 0 inside the alignment, 1 before the first point, 2 behind the last one, and negative
// codes for failures. Outside, the height of the nearest end point is given with slope 0. Calls
// with rising stations only read on; a station before A costs a restart.
int16_t klpkt(Slot& s, double x, double& h, double& slope, double& curv) {
    h = slope = curv = 0;
    if (x < s.a.station) {
        const int16_t f = fill_window(s);
        if (f == -4) return -4;
        if (f == 1) {
            h = s.a.height;
            return x < s.a.station ? 1 : x > s.a.station ? 2 : 0;
        }
    }
    if (s.end && s.a.station == s.b.station && (s.b.flags & 6) == 6) {
        // A file of one point.
        h = s.b.height;
        return x < s.b.station ? 1 : x > s.b.station ? 2 : 0;
    }
    while (x > s.b.station) {
        if (s.end) {
            h = s.b.height;
            return 2;
        }
        shift(s);
    }
    int16_t st = curve_data(s.b);
    // After the refill above, x can only be smaller than A's station when it lies before the first
    // point. This answer takes precedence over a failure of B's curve.
    if (x < s.a.station) st = 1;
    if (st != 0) {
        const int16_t e = evaluate(s.a, x, h, slope, curv);
        if (st == 1) {
            h = s.a.height;
            slope = 0;
            curv = 0;
            return 1;
        }
        (void)e;
        return static_cast<int16_t>(-st);
    }
    // B answers from the start of its curve on, A before it. With B at 300 and tb = 75 the change
    // is at 225. Between two curves that do not overlap both describe the same straight line, so
    // the choice makes no jump.
    if (x >= s.b.station - s.b.tb) {
        const int16_t e = evaluate(s.b, x, h, slope, curv);
        return static_cast<int16_t>(-e);
    }
    const int16_t ca = curve_data(s.a);
    const int16_t e = ca == 0 ? evaluate(s.a, x, h, slope, curv) : evaluate(s.b, x, h, slope, curv);
    return static_cast<int16_t>(-e);
}

// Kind 3: when the level point lies in a transition (its grade and the
// slope at its circular end differ in sign), the transition point where the
// tangent is level replaces the circle's extreme (offsets from the point).
void level_in_transition(GraPoint& p, double g1, double g2, double& x, double& y) {
    for (const bool entry : {true, false}) {
        const double ext = entry ? p.entry_ext : p.exit_ext;
        if (ext == 0) continue;
        // The transition runs from its straight end `a` to its circular end `b`.
        const double a = entry ? -p.tb : p.ta, b = entry ? ext - p.tb : p.ta - ext;
        double h = 0, slope_b = 0, curv = 0;
        if (evaluate(p, p.station + b, h, slope_b, curv) != 0) continue;
        const double g = entry ? g1 : g2;
        if (g * slope_b >= 0) continue;
        // The slope runs monotonically from g to slope_b: halve the range.
        double lo = a, hi = b, slope = 0;
        // A range of 50 needs 36 halvings to fall below 1e-9; the limit of 60 only guards against
        // a range that stops shrinking. The lower bound keeps the sign of the outer grade
        // throughout.
        for (int i = 0; i < 60 && std::fabs(hi - lo) > 1e-9; ++i) {
            const double mid = 0.5 * (lo + hi);
            // On failure x and y are left alone, so the caller goes on with the extreme of the
            // circle.
            if (transition_point(p, entry, mid, h, slope, curv) != 0) return;
            if ((slope < 0) == (g < 0))
                lo = mid;
            else
                hi = mid;
        }
        const double d = 0.5 * (lo + hi);
        if (transition_point(p, entry, d, h, slope, curv) != 0) return;
        x = d;
        y = h - p.height;
        return;
    }
}

// Finds the level point of the curve, highest on a crest and lowest in a sag. Without a curve it
// is the point itself. If the grades do not change sign, the better end of the curve is given with
// -1. The offsets are kept under flag 16.
int16_t high_point(GraPoint& p, double& station, double& height) {
    if ((p.flags & 16) != 0) {
        station = p.station + p.hx;
        height = p.height + p.hy;
        return 0;
    }
    const int16_t c = curve_data(p);
    int16_t result = 0;
    double x = 0, y = 0;
    if (c != 0) {
        result = c;
    } else if (p.dg != 0 && p.kind % 100 != 0) {
        double g1 = grade(p.dh_prev, p.dx_prev), g2 = grade(p.dh_next, p.dx_next);
        if (std::fabs(g1) < 1e-8) g1 = 0;
        if (std::fabs(g2) < 1e-8) g2 = 0;
        const double rs = p.dg > 0 ? p.par[0] : -p.par[0];
        bool found = false;
        if (g1 * g2 < 0) {
            if (p.kind == 1) {
                // The slope falls to zero after rs * g1 from the curve start. With r = 5000 and
                // grades 0.02 and -0.01 that is 100 behind the start at -75, so x = 25 and y =
                // -0.5.
                x = -p.tb - rs * g1;
                y = (-p.tb - rs * g1 * 0.5) * g1;
            } else {
                x = p.cx;
                // Because rs carries the sign of the curve, this is the bottom of the circle in a
                // sag and its top on a crest.
                y = p.cy - rs;
                if (p.kind == 3) level_in_transition(p, g1, g2, x, y);
            }
            found = x >= -p.tb && x <= p.ta;
        }
        if (!found) {
            result = -1;
            // If the backward grade runs against the change, the curve is still climbing or
            // falling at its exit, and the exit is the extreme: 0.03 to 0.01 ends highest at ta.
            // Otherwise it is the start.
            if (g1 * p.dg < 0) {
                x = p.ta;
                y = p.ta * g2;
            } else {
                x = -p.tb;
                y = -p.tb * g1;
            }
        }
    }
    p.hx = x;
    p.hy = y;
    p.flags |= 16;
    station = p.station + x;
    height = p.height + y;
    return result;
}

}  // namespace

namespace chain::detail {
void reset_gradients() {
    for (int i = 1; i <= kSlots; ++i) {
        if (g_slot[i].unit > 0) ISCLOSE(g_slot[i].unit);
        clear_slot(g_slot[i]);
    }
    g_legacy = 0;
}
}  // namespace chain::detail

// ---- Codes ----

int16_t GRA_ATYP(const char* code, int32_t code_len) {
    if (code == nullptr || code_len < 2) return -1;
    // The position gives the kind: "SI" is found at 33, hence 11. The repeated "KP" only hold
    // places 6 to 10, since the search stops at the first one. A hit across a comma, as for "P,",
    // is no code and gives -1.
    static const char kCodes[] = "KP,PA,KR,KL,PK,KB,KP,KP,KP,KP,KP,SI,CO";
    for (int p = 0; p + 1 < static_cast<int>(sizeof kCodes) - 1; ++p)
        if (kCodes[p] == code[0] && kCodes[p + 1] == code[1]) return p % 3 == 0 ? static_cast<int16_t>(p / 3) : -1;
    if (code[0] == 'K' && code[1] == 'N') return kKindKink;
    if (code[0] == 'T' && code[1] == 'S') return 9999;
    return -1;
}

// Fills the whole field, padded with blanks and without a terminating zero. Kinds without a code,
// 6 to 10 among them, come out blank.
void GRA_CODE(char* code, int32_t code_len, const int16_t& kind) {
    static const char* const kCodes[] = {"KP", "PA", "KR", "KL", "PK", "KB", "  ", "  ", "  ", "  ", "  ", "SI", "CO"};
    const char* c = "  ";
    if (kind >= 0 && kind <= 12)
        c = kCodes[kind];
    else if (kind == kKindKink)
        c = "KN";
    for (int32_t i = 0; code != nullptr && i < code_len; ++i) code[i] = i < 2 ? c[i] : ' ';
}

// The full set of parameters for a kind. A line in the file may carry fewer; read_parameters_into
// then fills them in or chooses a simpler kind.
int16_t GRA_NPAR(const int16_t& kind) {
    switch (kind) {
        case 0:
        case kKindKink: return 0;
        case 1:
        case 2: return 1;
        case 3:
        case 11:
        case 12: return 3;
        case 4: return 2;
        case 5: return 5;
        default: return -10;
    }
}

// ---- Reading a point ----

namespace {

// Returns 0 with a point, 2 at the end of the file, 9 for a point line without valid station and
// height, or kPointUnreadable. In all cases but 0 the caller's record is untouched, since the work
// is done in a copy.
int16_t read_point_line(const int16_t unit, void* record) {
    auto* out = static_cast<GraPoint*>(record);
    int16_t kind = -1;
    for (;;) {
        // Only the end of the file is "no point": a read error or refused
        // memory is a failure, never the end nor a line.
        const int16_t st = chain::detail::read_line(unit);
        if (st == rt::kEof) return 2;
        if (st != 0) return chain::detail::kPointUnreadable;
        std::string tok;
        // Lines that do not begin with a known two-character code are passed over, so other text
        // may stand between the points.
        if (chain::detail::token(tok, 20) != 0 || tok.size() != 2) continue;
        kind = GRA_ATYP(tok.data(), 2);
        if (kind >= 0) break;
    }
    GraPoint p;
    std::memcpy(&p, out, sizeof p);
    double s = 0, h = 0;
    if (chain::detail::number(s) != 0 || chain::detail::number(h) != 0) return 9;
    p.station = s;
    p.height = h;
    for (int i = 0; i < 5; ++i) p.par[i] = 0;
    const int n = read_parameters(p, kind);
    std::string hex;
    if (chain::detail::token(hex, 114) == 0 && hex.size() >= 2) {
        if (hex[0] == '#' && hex[1] == 'H') {
            apply_hex(hex, p, n);
        } else {
            rt::write(rt::kProtocolUnit, "*", {rt::arg("GRA_TSLES: falsche Hex-Kennung="), rt::arg(hex.substr(0, 2))});
        }
    }
    // Signs may only go after apply_hex has compared: -5000 in both notations agrees, while a
    // positive decimal value against a negative exact one would be 10000 apart. The second
    // parameter of kind 4 keeps its sign.
    for (int i = 0; i < 5; ++i)
        if (!(p.kind == 4 && i == 1)) p.par[i] = std::fabs(p.par[i]);
    // Only the first 58 bytes are handed back; what the record holds behind them stays as the
    // caller had it.
    std::memcpy(out, &p, 58);
    return 0;
}

}  // namespace

int16_t GRA_TSLES(const int16_t& unit, void* record) {
    try {
        return read_point_line(unit, record);
    } catch (const std::bad_alloc&) {
        return chain::detail::kPointUnreadable;  // the record as it was
    }
}

// ---- Opening, checking, closing ----

int16_t GRA_HAND(const int16_t&, const int16_t& axis, const int16_t& fileno) {
    for (int16_t i = 1; i <= kSlots; ++i)
        if (g_slot[i].unit > 0 && g_slot[i].axis == axis && g_slot[i].fileno == fileno) return i;
    return -99;
}

// Returns the slot, or -97 for a bad mode, -98 with no slot free, -99 when the file cannot be
// opened. Modes 0 and 2 run GRA_CHK, and only 2 issues messages. A file already open yields its
// existing slot without any counting, so one GRA_ZU closes it for everyone using it.
int16_t GRA_AUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno) {
    if (mode < 0 || mode > 2) return -97;
    int16_t slot = GRA_HAND(int16_t{0}, axis, fileno);
    if (slot > 0) {
        if (rt::rewind(g_slot[slot].unit) != 0) return -99;
    } else {
        slot = 0;
        for (int16_t i = 1; i <= kSlots && slot == 0; ++i)
            if (g_slot[i].unit <= 0) slot = i;
        if (slot == 0) return -98;
        std::string name = chain::detail::vlk_name("GRA", axis, fileno, 1);
        if (FILEXI(name.data(), static_cast<int32_t>(name.size())) == 0) return -99;
        const int16_t options = 6, open_mode = 0;
        const int16_t unit = ISOPEN(options, name.data(), static_cast<int32_t>(name.size()), open_mode);
        if (unit <= 0) return -99;
        clear_slot(g_slot[slot]);
        g_slot[slot].unit = unit;
        g_slot[slot].axis = axis;
        g_slot[slot].fileno = fileno;
    }
    Slot& s = g_slot[slot];
    // A reused slot may still hold the window and walk of its earlier user; both start afresh
    // here.
    s.a.station = kFar;
    s.end = false;
    s.walked = false;
    if (mode == 0 || mode == 2) {
        const int16_t check_mode = mode;
        const int16_t st = GRA_CHK(check_mode, slot);
        if (st != 0) {
            (void)GRA_ZU(int16_t{0}, slot);  // opened for reading: nothing to lose
            return st;
        }
    }
    return slot;
}

// Walks the whole file in the slot's own window and stops at the first defect: -4 no point, -1
// only one, -2 points too close, -3 curves overlapping, -9 unreadable line, -10 to -12 failed
// curve data. The window is discarded at the end.
int16_t GRA_CHK(const int16_t& mode, const int16_t& slot) {
    if (!open_slot(slot)) return -99;
    Slot& s = g_slot[slot];
    // Counts the points reached, including a faulty one, so that a bad third point is reported as
    // 3.
    int n = 0;
    int16_t result = 0;
    s.end = false;
    rt::rewind(s.unit);
    s.a = GraPoint{};
    s.a.station = kFar;
    // Runs once; the loop form lets each defect break out to the common rewind and reset of the
    // window below.
    do {
        int16_t st = GRA_TSLES(s.unit, &s.a);
        if (st == 9 || st == chain::detail::kPointUnreadable) {
            result = -9;
            n = 1;
            break;
        }
        if (st != 0) {
            result = -4;
            break;
        }
        n = 1;
        start_pair(s.a);
        s.b = GraPoint{};
        st = GRA_TSLES(s.unit, &s.b);
        if (st == 9 || st == chain::detail::kPointUnreadable) {
            result = -9;
            n = 2;
            break;
        }
        if (st != 0) {
            result = -1;
            break;
        }
        n = 2;
        s.a.dx_next = s.b.station - s.a.station;
        s.a.dh_next = s.b.height - s.a.height;
        if (s.a.dx_next < kMinGap) {
            result = -2;
            break;
        }
        for (;;) {
            s.b.dx_prev = s.a.dx_next;
            s.b.dh_prev = s.a.dh_next;
            s.b.flags = (s.a.flags & 4) != 0 ? int16_t{2} : int16_t{0};
            s.c = GraPoint{};
            st = GRA_TSLES(s.unit, &s.c);
            if (st == 9 || st == chain::detail::kPointUnreadable) {
                result = -9;
                ++n;
                break;
            }
            if (st != 0) {
                s.end = true;
                s.b.dx_next = 0;
                s.b.dh_next = 1.0;
                s.b.flags |= 4;
            } else {
                ++n;
                s.b.dx_next = s.c.station - s.b.station;
                s.b.dh_next = s.c.height - s.b.height;
                if (s.b.dx_next < kMinGap) {
                    result = -2;
                    break;
                }
            }
            int16_t c = curve_data(s.a);
            if (c == 0) c = curve_data(s.b);
            if (c != 0) {
                result = static_cast<int16_t>(-c);
                break;
            }
            // The distance comes from the stations because dx_next may have become a unit vector
            // in curve_data. With 200 between the points, ta = 120 and tb = 90 overlap by 10. This
            // is still accepted if, where the other curve begins, each curve is within 0.0005 of
            // its grade line.
            if (s.a.ta + s.b.tb > (s.b.station - s.a.station) + 0.0001) {
                double h1 = 0, sl = 0, cv = 0, h2 = 0;
                const double s1 = s.b.station - s.b.tb;
                evaluate(s.a, s1, h1, sl, cv);
                // Only the first point has no backward pair (dx 0); bit 1 just
                // says the pair was normalised.
                const bool back_a = s1 < s.a.station && s.a.dx_prev != 0;
                const double ga = back_a ? grade(s.a.dh_prev, s.a.dx_prev) : grade(s.a.dh_next, s.a.dx_next);
                const double t1 = s.a.height + (s1 - s.a.station) * ga;
                const double s2 = s.a.station + s.a.ta;
                evaluate(s.b, s2, h2, sl, cv);
                const bool fwd_b = s2 > s.b.station && !s.end;
                const double gb = fwd_b ? grade(s.b.dh_next, s.b.dx_next) : grade(s.b.dh_prev, s.b.dx_prev);
                const double t2 = s.b.height + (s2 - s.b.station) * gb;
                if (std::max(std::fabs(h1 - t1), std::fabs(h2 - t2)) > 0.0005) {
                    result = -3;
                    break;
                }
            }
            if (s.end) break;
            s.a = s.b;
            s.b = s.c;
        }
    } while (false);
    rt::rewind(s.unit);
    s.a.station = kFar;
    s.end = false;
    // Failures of the curve data, -10 and below, are returned without a message.
    if (mode == 2 && result < 0 && result > -10) {
        std::string name = chain::detail::vlk_name("GRA", s.axis, s.fileno, 1);
        int16_t k = 0, line = 0;
        switch (result) {
            case -9: k = 28, line = static_cast<int16_t>(n); break;
            case -4: k = 29; break;
            case -3: k = 30, line = static_cast<int16_t>(n); break;
            case -2: k = 31, line = static_cast<int16_t>(n); break;
            default: k = 32; break;
        }
        STAT_MELD(k, line, name.data(), static_cast<int32_t>(name.size()));
    }
    return result;
}

int16_t GRA_ZU(const int16_t&, const int16_t& slot) {
    if (!open_slot(slot)) return -99;
    Slot& s = g_slot[slot];
    // The registration goes with the unit: a plain close would leave it taken.
    const int16_t st = ISCLOSE(s.unit);
    // The slot is freed even when closing failed; the caller learns of it only through the
    // negative result.
    clear_slot(s);
    if (g_legacy == slot) g_legacy = 0;
    return st == 0 ? int16_t{0} : static_cast<int16_t>(-std::abs(st));
}

int16_t GRA_UNIT(const int16_t&, const int16_t& slot) { return open_slot(slot) ? g_slot[slot].unit : int16_t{-99}; }

// ---- Legacy single-file interface ----

void GRAAUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status) try {
    if (mode != 0) {
        status = -97;
        return;
    }
    if (g_legacy > 0) (void)GRA_ZU(int16_t{0}, g_legacy);  // opened for reading: nothing to lose
    g_legacy = 0;
    const int16_t r = GRA_AUF(mode, axis, fileno);
    if (r > 0) {
        g_legacy = r;
        status = 0;
    } else {
        // The old interface reports check results as positive numbers, so -4 becomes 4 and -12
        // becomes 12. Codes from -97 down to -99 keep their sign.
        status = r > -90 ? static_cast<int16_t>(-r) : r;
    }
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}

int16_t GRAZU() {
    // GRA_ZU takes the slot by reference and resets g_legacy itself, so it gets a copy. Without an
    // open file this is 0 and the answer is -99.
    const int16_t slot = g_legacy;
    return GRA_ZU(int16_t{0}, slot);
}

void GRAD(const int16_t&, const double& station, double& height, int16_t& status) try {
    double slope = 0, curv = 0;
    const int16_t mode = 0;
    const int16_t r = GRA_KLPKT(mode, g_legacy, station, height, slope, curv);
    // Status 9 covers no open file, an unreadable line and refused memory alike. Other failures
    // lose their sign, while 1 and 2 still mean before and behind the alignment.
    if (r == -99)
        status = 9;
    else if (r < 0)
        status = static_cast<int16_t>(-r);
    else
        status = r;
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}

// ---- Evaluation ----

int16_t GRA_KLPKT(const int16_t&, const int16_t& slot, const double& station, double& height, double& slope,
                  double& curvature) {
    height = slope = curvature = 0;
    if (!open_slot(slot)) return -99;
    try {
        return klpkt(g_slot[slot], station, height, slope, curvature);
    } catch (const ReadFailed&) {
        give_up_window(g_slot[slot]);
        height = slope = curvature = 0;
        return -9;  // a point line that cannot be read
    }
}

// The caller's record may be unaligned, so it is copied in and out. Copying back also preserves
// the flags and curve data, which spares GRA_HOEH, GRA_HOCH and GRA_BLEN the construction. The
// vectors to both neighbours must be set beforehand.
int16_t GRA_ADAT(void* record) {
    GraPoint p;
    std::memcpy(&p, record, sizeof p);
    const int16_t r = curve_data(p);
    std::memcpy(record, &p, sizeof p);
    return r;
}

int16_t GRA_HOEH(void* record, const double& station, double& height, double& slope, double& curvature) {
    GraPoint p;
    std::memcpy(&p, record, sizeof p);
    height = slope = curvature = 0;
    // Failure codes come back positive here, whereas GRA_KLPKT negates them.
    const int16_t r = evaluate(p, station, height, slope, curvature);
    std::memcpy(record, &p, sizeof p);
    return r;
}

int16_t GRA_HOCH(void* record, double& station, double& height) {
    GraPoint p;
    std::memcpy(&p, record, sizeof p);
    const int16_t r = high_point(p, station, height);
    std::memcpy(record, &p, sizeof p);
    return r;
}

namespace {

// The low byte selects the step: 1 the first point, 2 the next one, 0 the first point at or behind
// `station`. Bit 0x100 leaves out the curve data. `station` is overwritten with that of the point
// delivered; 2 means there is none.
int16_t walk_points(const int16_t mode, Slot& s, double& station, void* out) {
    const int low = mode & 0xff;
    const bool plain = (mode & 0x100) != 0;
    double h = 0, cv = 0;
    if (low == 1 || (low == 2 && !s.walked) || low == 0) {
        if (start_walk(s) != 0) return 2;
        if (low == 0)
            while (s.b.station < station) {
                if (s.end) return 2;
                shift(s);
            }
    } else if (low == 2) {
        if (s.end) return 2;
        shift(s);
    } else {
        return 2;
    }
    GraWalk w{};
    w.point = s.b;
    int16_t result = 0;
    const bool first = s.a.station >= kFar;
    const bool last = s.end;
    // Neighbours that do not exist get stations far outside any alignment, so that comparisons by
    // the caller work without a special case.
    w.prev_station = first ? -1e33 : s.a.station;
    w.prev_height = first ? 1e30 : s.a.height;
    w.next_station = last ? 1e33 : s.c.station;
    w.next_height = last ? 1e30 : s.c.height;
    w.grade_back = first ? 0 : grade(s.b.dh_prev, s.b.dx_prev);
    w.grade_fwd = last ? 0 : grade(s.b.dh_next, s.b.dx_next);
    if (plain) {
        w.slope_start = w.grade_back;
        w.slope_end = w.grade_fwd;
    } else {
        double hs = 0, hh = 0;
        // Computes the curve data of B as a side effect, which is why the point is copied into the
        // result a second time below.
        const int16_t r = high_point(s.b, hs, hh);
        if (r == -1)
            result = -1;
        else if (r > 0)
            result = static_cast<int16_t>(-r);
        w.slope_start = w.grade_back;
        w.slope_end = w.grade_fwd;
        if (r == 0 || r == -1) {
            // With a transition, the slope wanted is the one where it meets the circle, not the
            // grade of the straight line.
            if (s.b.entry_ext != 0) evaluate(s.b, s.b.station - s.b.tb + s.b.entry_ext, h, w.slope_start, cv);
            if (s.b.exit_ext != 0) evaluate(s.b, s.b.station + s.b.ta - s.b.exit_ext, h, w.slope_end, cv);
        }
        w.point = s.b;
    }
    if (first || last) {
        // End points are delivered without a curve, whatever their line says. Only the copy is
        // changed.
        w.point.kind = 0;
        for (int i = 0; i < 5; ++i) w.point.par[i] = 0;
    }
    station = s.b.station;
    std::memcpy(out, &w, sizeof w);
    return result;
}

}  // namespace

int16_t GRA_TSTRI(const int16_t& mode, const int16_t& slot, double& station, void* out) {
    if (!open_slot(slot)) return 2;
    try {
        return walk_points(mode, g_slot[slot], station, out);
    } catch (const ReadFailed&) {
        give_up_window(g_slot[slot]);
        return 9;  // a point line that cannot be read: not the end
    }
}

// Length along the curve from its start to the station. Returns 0 inside the curve, -1 before it,
// -2 behind it, 10 without a curve and -11 if no centre can be found.
int16_t GRA_BLEN(void* record, const double& station, double& length) {
    GraPoint p;
    std::memcpy(&p, record, sizeof p);
    length = 0;
    const int16_t c = curve_data(p);
    std::memcpy(record, &p, sizeof p);
    if (c != 0) return c == 11 ? int16_t{-11} : c;
    if (p.kind % 100 == 0 || p.dg == 0 || (p.tb == 0 && p.ta == 0)) return 10;
    const double d = station - p.station;
    // Kind 1 leaves the vectors at full length, so they are scaled here. Neither length can be
    // zero, since dg differs from 0 only when both dx do.
    const double n1 = std::hypot(p.dx_prev, p.dh_prev), n2 = std::hypot(p.dx_next, p.dh_next);
    const double ux1 = p.dx_prev / n1, uy1 = p.dh_prev / n1, ux2 = p.dx_next / n2, uy2 = p.dh_next / n2;
    const double r = p.par[0], rs = p.dg > 0 ? r : -r;
    // The circle: for a parabola its equivalent circle, touching both grade lines.
    double cx = p.cx, cy = p.cy, sx = p.entry_ext - p.tb - p.cx, sy = p.h_start - p.cy, arc = p.arc;
    if (p.kind == 1) {
        const double det = ux1 * uy2 - uy1 * ux2;
        if (std::fabs(det) < 1e-12) return -11;
        cx = (rs * ux1 - rs * ux2) / -det;
        cy = (rs * uy1 - rs * uy2) / -det;
        const double t1 = ux1 * cx + uy1 * cy, t2 = ux2 * cx + uy2 * cy;
        sx = t1 * ux1 - cx;
        sy = t1 * uy1 - cy;
        arc = rs * (std::atan2(t2 * uy2 - cy, t2 * ux2 - cx) - std::atan2(sy, sx));
    }
    const double l1 = p.kind == 3 ? p.par[1] : 0.0, l2 = p.kind == 3 ? p.par[2] : 0.0;
    const double l1u = p.entry_ext != 0 ? l1 : 0.0, l2u = p.exit_ext != 0 ? l2 : 0.0;
    if (d < -p.tb) {
        length = d / ux1;
        return -1;
    }
    if (d > p.ta) {
        // Behind the curve the whole curve length counts, plus the sloping distance on the forward
        // grade line.
        length = l1u + arc + l2u + (d - p.ta) / ux2;
        return -2;
    }
    double h = 0, sl = 0, cv = 0, l = 0;
    if (p.entry_ext != 0 && d < p.entry_ext - p.tb) {
        const int16_t st = transition_point(p, true, d, h, sl, cv, &l);
        length = l;
        return st;
    }
    if (p.exit_ext != 0 && d > p.ta - p.exit_ext) {
        const int16_t st = transition_point(p, false, d, h, sl, cv, &l);
        // transition_point measures l from the straight end, which on the exit is the far end;
        // hence it is taken off the total.
        length = l1u + arc + l2u - l;
        return st;
    }
    const double u = d - cx, w2 = r * r - u * u;
    const double w = (p.dg > 0 ? -1.0 : 1.0) * std::sqrt(w2 > 0 ? w2 : 0.0);
    length = l1u + r * std::fabs(std::atan2(w, u) - std::atan2(sy, sx));
    return 0;
}

namespace {

// The polyline of the last GRA_APOL call: all points of the curve and the
// index of the next one to hand out.
struct Polyline {
    // One polyline for the whole program: starting another curve discards what is left of the
    // previous one. `to` is an offset from the point, like the coordinates.
    std::vector<double> x, y;
    size_t next = 0;
    double to = 0;
    bool active = false;
} g_apol;

// Points of p's vertical curve by phases, offsets relative to the point;
// transition points are found to `tolerance` in station.
bool curve_points(GraPoint& p, double step, double tolerance, std::vector<double>& xs, std::vector<double>& ys) {
    xs.clear();
    ys.clear();
    auto parts = [&](double len) {
        // Rounds up, but lets a step be exceeded slightly: 75 in steps of 10 gives 8 parts, 70.05
        // gives 7. At least one part is made and at most 100000.
        const int n = static_cast<int>(len / step + 0.99);
        return n < 1 ? 1 : n > 100000 ? 100000 : n;
    };
    auto add_eval = [&](double off) {
        double h = 0, sl = 0, cv = 0;
        if (evaluate(p, p.station + off, h, sl, cv, tolerance) != 0) return false;
        xs.push_back(off);
        ys.push_back(h - p.height);
        return true;
    };
    auto run = [&](double from, double to) {
        // The end of a phase is left out because the next phase begins with it; the very last
        // point is added after all phases. Otherwise points would appear twice.
        const int n = parts(to - from);
        for (int k = 0; k < n; ++k)
            if (!add_eval(from + (to - from) * k / n)) return false;
        return true;
    };
    if (p.kind == 1) {
        // Split at 0 so that the station of the point itself always becomes a vertex.
        if (!run(-p.tb, 0) || !run(0, p.ta)) return false;
    } else {
        const double a0 = -p.tb + p.entry_ext, a1 = p.ta - p.exit_ext;
        if (p.entry_ext != 0 && !run(-p.tb, a0)) return false;
        const double r = p.par[0];
        const double s0 = std::atan2(p.h_start - p.cy, a0 - p.cx), s1 = std::atan2(p.h_end - p.cy, a1 - p.cx);
        // On the circle the step is measured along the arc, in the other phases along the station.
        const int n = parts(p.arc);
        for (int k = 0; k < n; ++k) {
            const double t = s0 + (s1 - s0) * k / n;
            xs.push_back(p.cx + r * std::cos(t));
            ys.push_back(p.cy + r * std::sin(t));
        }
        if (p.exit_ext != 0 && !run(a1, p.ta)) return false;
    }
    xs.push_back(p.ta);
    ys.push_back(p.ta * grade(p.dh_next, p.dx_next));
    return true;
}

}  // namespace

// Hands out the curve in portions of up to nmax points and returns their number, or 0. Mode bit 0
// asks for the next portion; record, range and step are ignored then, as the polyline is kept from
// the first call.
int16_t GRA_APOL(const int16_t& mode, void* record, const double& from, const double& to, const double& step, double* x,
                 double* y, const int16_t& nmax) {
    if (x == nullptr || y == nullptr || nmax < 2) return 0;
    Polyline& pl = g_apol;
    if ((mode & 1) == 0 || !pl.active) {
        pl = Polyline{};
        GraPoint p;
        std::memcpy(&p, record, sizeof p);
        const int16_t c = curve_data(p);
        std::memcpy(record, &p, sizeof p);
        // The negated comparison also rejects a step that is not a number.
        if (c != 0 || p.kind % 100 == 0 || (p.tb == 0 && p.ta == 0) || !(step > 0)) return 0;
        const double f = from - p.station, t = to - p.station;
        if (p.ta <= f || -p.tb >= t) return 0;
        // Mode bit 1: transition points need not be finer than a thirtieth
        // of the step.
        const double tolerance = (mode & 2) != 0 ? std::max(kStationTolerance, step / 30) : kStationTolerance;
        bool made = false;
        try {
            made = curve_points(p, step, tolerance, pl.x, pl.y);
        } catch (const std::bad_alloc&) {
            // Refused memory: no polyline, as when the curve data fail.
            made = false;
        }
        if (!made) {
            pl = Polyline{};
            return 0;
        }
        // From the last point at or before FROM.
        size_t first = 0;
        while (first + 1 < pl.x.size() && pl.x[first + 1] <= f) ++first;
        pl.next = first;
        pl.to = t;
        pl.active = true;
    } else if (pl.next > 0) {
        // Consecutive portions thus join without a gap: 120 points with nmax = 50 come as 0 to 49,
        // 49 to 98 and 98 to 119.
        --pl.next;  // the last point of the previous call comes first again
    }
    int16_t n = 0;
    while (pl.next < pl.x.size() && n < nmax) {
        x[n] = pl.x[pl.next];
        y[n] = pl.y[pl.next];
        ++n;
        ++pl.next;
        // The first point at or beyond the end of the range is still delivered, so the range is
        // covered completely.
        if (x[n - 1] >= pl.to) {
            pl.next = pl.x.size();
            break;
        }
    }
    // Once all is handed out, the next call sets up a new polyline from its own arguments, even
    // with mode bit 0 set. Callers must notice the end themselves.
    if (pl.next >= pl.x.size()) pl.active = false;
    return n >= 2 ? n : int16_t{0};
}
