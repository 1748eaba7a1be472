// Plane intersections. Each routine reports its case through fixed status
// values that callers branch on; degenerate geometry is reported, never
// repaired, and no result is a root or arc cosine of a value out of range.
#include "survey/intersect.h"

#include <cmath>

#include "geo_common.h"
#include "survey/angles.h"
#include "survey/geodesy.h"
#include "survey/relations.h"

using survey::kTol;
using survey::pi;
using survey::transf;

namespace {

// As a 16-bit word only the top bit is set, so high_byte counts it as a failure.
constexpr int16_t kBogCosine = static_cast<int16_t>(0x8000);

// True for the failure codes of V_SNT_BOG (256 and up, and kBogCosine); its successes 1 and 2 lie
// in the low byte.
bool high_byte(int16_t status) { return (static_cast<uint16_t>(status) & 0xFF00u) != 0; }

void set_point(double* p, double e, double n) {
    p[0] = e;
    p[1] = n;
}

double distance(const double* a, const double* b) { return VA_HYPOT(b[0] - a[0], b[1] - a[1]); }

}  // namespace

// Intersects the line through P1 in direction t1 with the line through P2 in direction t2. Status
// 1 means parallel, with s left at (0, 0); status 2 means an intersection. P1 is copied before s
// is cleared, but P2 is read afterwards, so s must not share P2's storage.
void V_SNT_GG(const double* p1, const double* p2, const double& t1, const double& t2, double* s, double& gamma,
              int16_t& status) {
    const double e1 = p1[0], n1 = p1[1];
    set_point(s, 0.0, 0.0);
    gamma = 0.0;
    status = 0;
    // This is sin(t1 - t2), which vanishes for equal and for opposite directions.
    const double d = std::sin(t1) * std::cos(t2) - std::cos(t1) * std::sin(t2);
    if (std::fabs(d) <= kTol) {
        status = 1;
        return;
    }
    status = 2;
    // Signed distance from P1 along t1. For P1 = (0, 0), t1 = 0, P2 = (1, 5), t2 = pi/2: d = -1,
    // lambda = 5, s = (0, 5).
    const double lambda = ((p2[0] - e1) * std::cos(t2) - (p2[1] - n1) * std::sin(t2)) / d;
    set_point(s, e1 + lambda * std::sin(t1), n1 + lambda * std::cos(t1));
    gamma = transf(3, std::fabs(t1 - t2));
}

// Foot of the perpendicular from P onto the line through Q with direction r. The two directions
// differ by a right angle, so for a finite r the parallel case cannot arise and the status is 2.
void LOTFUSSPKT(const double* p, const double* q, const double& r, double* f, int16_t& status) {
    double gamma = 0.0;
    V_SNT_GG(q, p, r, r - pi() / 2.0, f, gamma, status);
}

// Circle through P1 and P2 whose centre is the point of their perpendicular bisector nearest to
// P3; P3 itself need not lie on the circle. For (0, 0), (2, 0) and guide (5, 3) the centre is (1,
// 3) and r = sqrt(10).
void V_RAD_KR_2P(const double* p1, const double* p2, const double* p3, double* c, double& r, int16_t& status) {
    const double a[2] = {p1[0], p1[1]};
    const double b[2] = {p2[0], p2[1]};
    const double guide[2] = {p3[0], p3[1]};
    set_point(c, 0.0, 0.0);
    r = 0.0;
    // Coincident points: the caller's status is left as it was.
    if (V_PKT_GLEICH(a, b)) return;
    const double mid[2] = {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0};
    double t = 0.0, s = 0.0;
    V_HA_GEO_1(a, b, t, s, status);
    const double bisector = t + pi() / 2.0;
    LOTFUSSPKT(guide, mid, bisector, c, status);
    // Only the distance matters here; t is overwritten as scratch, and the status 2 of LOTFUSSPKT
    // is replaced by 0.
    V_HA_GEO_1(c, a, t, r, status);
}

// Intersects a line with a circle by way of the foot f of the perpendicular from the centre: both
// points lie half a chord h from f. Status 256 is an unusable radius, 1 a miss, 2 a tangent, 4 two
// points. On a miss h stays 0, so s1 and s2 both hold f.
void V_SNT_KG(const double* p, const double& t, const double* m, const double& r, double* s1, double* s2, double& gamma,
              int16_t& status) {
    const double ep = p[0], np = p[1], em = m[0], nm = m[1];
    set_point(s1, 0.0, 0.0);
    set_point(s2, 0.0, 0.0);
    gamma = 0.0;
    status = 0;
    const double tt = transf(0, t);
    // Written as a negation so that a NaN radius is refused too.
    if (!(r >= kTol)) {
        status = 256;
        return;
    }
    double f[2];
    // Lines along an axis are handled apart, because the slope or its reciprocal would blow up in
    // the general formula.
    if (tt < kTol || std::fabs(tt - pi()) < kTol) {
        set_point(f, ep, nm);
    } else if (std::fabs(tt - pi() / 2.0) < kTol || std::fabs(tt - 1.5 * pi()) < kTol) {
        set_point(f, em, np);
    } else {
        const double k = std::tan(tt);
        const double slope = -1.0 / k;
        // Equates the line with its perpendicular through M. The divisor is k + 1/k, at least 2 in
        // size. For P = (0, 0), t = pi/4, M = (2, 0) the foot is (1, 1); with r = 2 the points
        // become (0, 0) and (2, 2).
        const double fn = (k * np + em - ep - slope * nm) / (k - slope);
        set_point(f, ep + k * (fn - np), fn);
    }
    const double d = distance(m, f);
    const double q = d / r;
    double h = 0.0;
    if (std::fabs(q) - 1.0 >= kTol) {
        status = 1;
    } else if (std::fabs(std::fabs(q) - 1.0) <= kTol) {
        status = 2;
        // In the band just outside the circle r^2 - d^2 is negative: no chord.
        h = std::sqrt(std::fmax(0.0, r * r - d * d));
    } else {
        status = 4;
        gamma = std::fabs(q) <= kTol ? pi() / 2.0 : std::acos(q);
        h = std::sqrt(std::fmax(0.0, r * r - d * d));
    }
    const double ue = std::sin(tt), un = std::cos(tt);
    // s1 lies behind the foot and s2 ahead of it as seen along t, so reversing the direction swaps
    // them.
    set_point(s1, f[0] - h * ue, f[1] - h * un);
    set_point(s2, f[0] + h * ue, f[1] + h * un);
}

// Intersects two circles with the law of cosines. Status 1 is two points and 2 a single touching
// point; 256 means the same circle, 512 concentric, 2048 too far apart, 1024 one inside the other.
// s1 lies clockwise of the direction M1 to M2. For M1 = (0, 0), M2 = (0, 5), radii 3 and 4:
// cos_alpha = 0.6, s1 = (2.4, 1.8), s2 = (-2.4, 1.8), gamma = pi/2.
void V_SNT_BOG(const double* m1, const double* m2, const double& r1, const double& r2, double* s1, double* s2,
               double& gamma, int16_t& status) {
    const double c1[2] = {m1[0], m1[1]};
    const double c2[2] = {m2[0], m2[1]};
    const double ra = r1, rb = r2;
    set_point(s1, 0.0, 0.0);
    set_point(s2, 0.0, 0.0);
    gamma = 0.0;
    double t = 0.0, s = 0.0;
    int16_t st = 0;
    V_HA_GEO_1(c1, c2, t, s, st);
    if (st == 1) {
        status = std::fabs(ra - rb) < kTol ? 256 : 512;
        return;
    }
    if (s - (ra + rb) > 0.0) {
        status = 2048;
        return;
    }
    if (s - std::fabs(ra - rb) < 0.0) {
        status = 1024;
        return;
    }
    const double cos_alpha = (ra * ra + s * s - rb * rb) / (2.0 * ra * s);
    // The negated test also catches NaN, as when ra is 0 and s equals rb (0 / 0).
    if (!(cos_alpha >= -1.0 && cos_alpha <= 1.0)) {
        status = kBogCosine;
        return;
    }
    const double alpha = std::acos(cos_alpha);
    set_point(s1, c1[0] + ra * std::sin(t + alpha), c1[1] + ra * std::cos(t + alpha));
    set_point(s2, c1[0] + ra * std::sin(t - alpha), c1[1] + ra * std::cos(t - alpha));
    const double cos_gamma = (ra * ra + rb * rb - s * s) / (2.0 * ra * rb);
    if (!(cos_gamma >= -1.0 && cos_gamma <= 1.0)) {
        // s1 and s2 are already filled here, so callers must go by the status, not by the points.
        status = kBogCosine;
        return;
    }
    gamma = std::acos(cos_gamma);
    // Circles touching from outside: radii 2 and 3 at distance 5 give cos_gamma = -1. The two
    // nearly equal points are merged into their mean.
    if (std::fabs(gamma - pi()) < kTol) {
        status = 2;
        const double e = (s1[0] + s2[0]) / 2.0, n = (s1[1] + s2[1]) / 2.0;
        set_point(s1, e, n);
        set_point(s2, e, n);
    } else {
        status = 1;
    }
}

namespace {

// One pair of V_SNT_BOG2, retried with both radii enlarged by eps.
bool circle_pair(const double* ma, const double* mb, double ra, double rb, double eps, double* a1, double* a2,
                 int16_t& st) {
    double gamma = 0.0;
    V_SNT_BOG(ma, mb, ra, rb, a1, a2, gamma, st);
    if (!high_byte(st)) return true;
    // The enlargement is a root of squares, so it is strongest for small radii: with eps = 3, 4
    // becomes 5 and 0 becomes 3.
    const double ra2 = std::sqrt(ra * ra + eps * eps), rb2 = std::sqrt(rb * rb + eps * eps);
    V_SNT_BOG(ma, mb, ra2, rb2, a1, a2, gamma, st);
    return !high_byte(st);
}

}  // namespace

void V_SNT_BOG2(const double* m1, const double* m2, const double* m3, const double& r1, const double& r2,
                const double& r3, const double& eps, double* s, int16_t& status) {
    const double c1[2] = {m1[0], m1[1]}, c2[2] = {m2[0], m2[1]}, c3[2] = {m3[0], m3[1]};
    const double ra = r1, rb = r2, rc = r3, e = eps;
    status = -1;
    set_point(s, 0.0, 0.0);
    double a1[2], a2[2], b1[2], b2[2];
    int16_t sa = 0, sb = 0;
    if (!circle_pair(c1, c2, ra, rb, e, a1, a2, sa)) return;
    if (!circle_pair(c2, c3, rb, rc, e, b1, b2, sb)) return;
    // A common point of all three circles shows up as a point of pair 1-2 lying within eps of a
    // point of pair 2-3. The first match in this order wins, not the closest.
    const double* cand[4][2] = {{a1, b1}, {a1, b2}, {a2, b1}, {a2, b2}};
    int order[4] = {0, 1, 2, 3};
    int count = 4;
    // A touching pair has two identical points, so the candidates that would repeat them are
    // dropped: a2 here, b2 below.
    if (sa & 2) {
        count = 2;
    } else if (sb & 2) {
        order[1] = 2;
        count = 2;
    }
    for (int i = 0; i < count; ++i) {
        const double* u = cand[order[i]][0];
        const double* v = cand[order[i]][1];
        if (distance(u, v) <= e) {
            set_point(s, (u[0] + v[0]) / 2.0, (u[1] + v[1]) / 2.0);
            status = 0;
            return;
        }
    }
}

void V_SNT_BOGR(const double* m1, const double* m2, const double& r1, const double& r2, const double& rho1,
                const double& rho2, const double& eps, double* s, int16_t& status) {
    const double c1[2] = {m1[0], m1[1]}, c2[2] = {m2[0], m2[1]};
    const double ra = r1, rb = r2, e = eps, d_rho = rho2 - rho1;
    status = -1;
    set_point(s, 0.0, 0.0);
    // Stands for "no candidate": when the circles touch, d2 keeps it and p1 is preferred.
    double d1 = 1000000.0, d2 = 1000000.0;
    double p1[2], p2[2], gamma = 0.0;
    int16_t st = 0;
    V_SNT_BOG(c1, c2, ra, rb, p1, p2, gamma, st);
    if (high_byte(st)) return;
    // Distance between M2 and the point the observed angle predicts from S.
    auto discrepancy = [&](const double* point) {
        double u = 0.0, dist = 0.0, q[2];
        int16_t k = 0;
        V_HA_GEO_1(point, c1, u, dist, k);
        // The direction to M1 turned by rho2 - rho1 should point to M2. In the 3-4-5 example at
        // V_SNT_BOG a difference of pi/2 gives 0 for s1 and 8 for s2. eps is therefore compared
        // with a distance, not an angle.
        V_HA_GEO_2(point, transf(0, u + d_rho), rb, q, k);
        return distance(c2, q);
    };
    d1 = discrepancy(p1);
    if (st & 1) d2 = discrepancy(p2);
    if (d1 < d2) {
        if (d1 < e) {
            set_point(s, p1[0], p1[1]);
            status = 0;
        }
    } else if (d2 < e) {
        set_point(s, p2[0], p2[1]);
        status = 0;
    }
}

// Finds the pair of circles that cross closest to a right angle. Returns 1 when a pair within eps
// of it ends the search early, 0 for the best of all pairs, -1 when none qualifies (pair then
// holds the first two ids, gamma 0), and -2 for fewer than two circles, with pair untouched.
int32_t BOG_BEST(const double* centres, const double* radii, const int16_t* ids, const int16_t& count,
                 const double& eps, int16_t* pair, double& gamma) {
    gamma = 0.0;
    const int32_t n = count;
    if (n < 2) return -2;
    pair[0] = ids[0];
    pair[1] = ids[1];
    double best = pi() / 2.0;
    bool taken = false;
    for (int32_t i = 0; i < n - 1; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            double s1[2], s2[2], g = 0.0;
            int16_t st = 0;
            V_SNT_BOG(centres + 2 * i, centres + 2 * j, radii[i], radii[j], s1, s2, g, st);
            if (high_byte(st)) continue;
            const double d = std::fabs(g - pi() / 2.0);
            // best starts at pi/2, so a crossing angle of 0 is not taken.
            if (d < best) {
                best = d;
                pair[0] = ids[i];
                pair[1] = ids[j];
                gamma = g;
                taken = true;
                if (best < eps) return 1;
            }
        }
    }
    return taken ? 0 : -1;
}
