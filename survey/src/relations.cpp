// Point relations and distance reductions: predicates built on the plane
// main task 1, and V_HORIZ, which never hands out a root of a negative
// number (a slope distance shorter than the other side is refused).
#include "survey/relations.h"

#include <cmath>
#include <utility>

#include "geo_common.h"
#include "survey/angles.h"
#include "survey/geodesy.h"

using survey::kTol;
using survey::pi;
using survey::transf;

// Equal means closer than kTol, so the test is not transitive: two points can both match a third
// and still not match each other.
int32_t V_PKT_GLEICH(const double* p1, const double* p2) {
    const double de = p2[0] - p1[0];
    const double dn = p2[1] - p1[1];
    return std::sqrt(de * de + dn * dn) < kTol ? 1 : 0;
}

int32_t V_3PT_AUF_GR(const double* p1, const double* p2, const double* p3) {
    if (V_PKT_GLEICH(p1, p2) || V_PKT_GLEICH(p2, p3) || V_PKT_GLEICH(p1, p3)) return 1;
    const double d21 = p2[0] - p1[0];
    const double d23 = p2[0] - p3[0];
    // Slopes are taken from p2 to both neighbours; for (0,0), (1,1), (2,2) both come out as 1. A
    // line without an easting difference has no slope, so d23 must then be exactly zero as well.
    if (d21 != 0.0) {
        if (d23 == 0.0) return 0;
        const double m1 = (p2[1] - p1[1]) / d21;
        const double m2 = (p2[1] - p3[1]) / d23;
        return std::fabs(m1 - m2) < kTol ? 1 : 0;
    }
    return d23 == 0.0 ? 1 : 0;
}

int32_t V_PT_AUF_GER(const double* p, const double* q, const double& r) {
    double t = 0.0;
    double s = 0.0;
    int16_t status = 0;
    V_HA_GEO_1(p, q, t, s, status);
    if (status == 1) return 1;
    const double d = t - transf(0, r);
    // A difference of pi is accepted too, so the second point may lie on either side of the first
    // along the line.
    return (std::fabs(d) < kTol || std::fabs(std::fabs(d) - pi()) < kTol) ? 1 : 0;
}

int32_t V_PT_ZW_PTN(const int16_t& mode, const double* q, const double* p1, const double* p2) {
    const int32_t ends = mode == 0 ? 1 : 0;
    if (V_PKT_GLEICH(p1, p2)) return (V_PKT_GLEICH(q, p1) && mode == 0) ? 1 : 0;
    if (V_PKT_GLEICH(q, p1) || V_PKT_GLEICH(q, p2)) return ends;
    double t1 = 0.0, s1 = 0.0, t2 = 0.0, s2 = 0.0;
    int16_t st = 0;
    V_HA_GEO_1(p1, q, t1, s1, st);
    V_HA_GEO_1(p1, p2, t2, s2, st);
    // The signed distance from p1 to the foot of the perpendicular, negative behind p1. With p1
    // (0,0), p2 (10,0) and q (4,3) it is 5 * 0.8 = 4, so q need not lie on the line itself.
    const double p = std::cos(std::fabs(t2 - t1)) * s1;
    const double angle = std::atan2(p2[1] - p1[1], p2[0] - p1[0]);
    const double f[2] = {p1[0] + std::cos(angle) * p, p1[1] + std::sin(angle) * p};
    if (V_PKT_GLEICH(f, p1) || V_PKT_GLEICH(f, p2)) return ends;
    double ta = 0.0, sa = 0.0, tb = 0.0, sb = 0.0;
    V_HA_GEO_1(p1, f, ta, sa, st);
    V_HA_GEO_1(f, p2, tb, sb, st);
    // With the foot between the ends both directions agree; with the foot outside, one of them is
    // turned by pi. A right angle separates the two cases with room for rounding.
    return WINKEL(ta, tb) < pi() / 2.0 ? 1 : 0;
}

int32_t V_PT_AUF_BOG(const double* q, const double* m, const double* p1, const double* p2) {
    if (V_3PT_AUF_GR(m, p1, p2)) return V_3PT_AUF_GR(m, p1, q);
    if (V_3PT_AUF_GR(m, p1, q) || V_3PT_AUF_GR(m, p2, q)) return 1;
    double t1 = 0.0, tq = 0.0, t2 = 0.0, s = 0.0;
    int16_t st = 0;
    V_HA_GEO_1(m, p1, t1, s, st);
    V_HA_GEO_1(m, q, tq, s, st);
    V_HA_GEO_1(m, p2, t2, s, st);
    // Both angles count from the direction to p1. The distance of q from m is not compared: this
    // tests the sector, not the radius.
    return transf(0, t2 - t1) >= transf(0, tq - t1) ? 1 : 0;
}

int32_t V_PKT_SEITL(const int16_t& mode, const double* q, const double* p1, const double* p2) {
    double t12 = 0.0, tq = 0.0, s = 0.0;
    int16_t st = 0;
    V_HA_GEO_1(p1, p2, t12, s, st);
    if (st == 1) return 0;
    V_HA_GEO_1(p1, q, tq, s, st);
    if (st == 1) return 0;
    // Modes 1 and 2 take the difference with opposite signs and so ask for opposite sides. A point
    // on the line itself is on neither.
    double a = 0.0;
    if (mode == 1)
        a = transf(0, t12 - tq);
    else if (mode == 2)
        a = transf(0, tq - t12);
    else
        return 0;
    return (a > 0.0 && a < pi()) ? 1 : 0;
}

void V_PKT_TAUSCH(double* p1, double* p2, double* p3, double& r1, double& r2, double& r3, const int32_t& mode) {
    if (mode != 0) {
        const double e = p1[0], n = p1[1], r = r1;
        p1[0] = p2[0], p1[1] = p2[1], r1 = r2;
        p2[0] = p3[0], p2[1] = p3[1], r2 = r3;
        p3[0] = e, p3[1] = n, r3 = r;
    } else {
        std::swap(p2[0], p3[0]);
        std::swap(p2[1], p3[1]);
        std::swap(r2, r3);
    }
}

double VA_HYPOT(const double& a, const double& b) { return std::sqrt(a * a + b * b); }

void V_HORIZ(const int16_t& mode, double& h, double& s, double& dh, double& g, int16_t& status) {
    status = 0;
    if (mode < 1 || mode > 5) {
        status = 1;
        return;
    }
    // Mode 5 needs both lengths, so the two bits can add up to 6. The results are computed only
    // when status is still 0.
    if ((mode == 1 || mode == 2 || mode == 5) && s < kTol) status |= 2;
    if ((mode == 3 || mode == 4 || mode == 5) && h < kTol) status |= 4;
    // The slope distance is the longest side: a shorter one has no root.
    if (status == 0 && ((mode == 2 && s < std::fabs(dh)) || (mode == 5 && s < h))) status = 2;
    if (status != 0) return;
    switch (mode) {
        // g is dh / h, and sin(atan2(1, g)) turns it into h / s: with s = 5 and g = 0.75 the
        // factor is 0.8, h is 4 and dh is 3. fmax keeps a rounding error below zero out of the
        // root.
        case 1:
            h = s * std::sin(std::atan2(1.0, g));
            dh = std::sqrt(std::fmax(0.0, s * s - h * h));
            break;
        case 2:
            h = std::sqrt(s * s - dh * dh);
            g = dh / h;
            break;
        case 3:
            s = std::sqrt(h * h + dh * dh);
            g = dh / h;
            break;
        case 4:
            s = h / std::sin(std::atan2(1.0, g));
            dh = std::sqrt(std::fmax(0.0, s * s - h * h));
            break;
        default:
            dh = std::sqrt(s * s - h * h);
            g = dh / h;
            break;
    }
}
