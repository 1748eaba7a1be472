// Directions, distances, boxes and arcs in the site-plan plane.
#include "weiche/plane.h"

#include <cmath>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "velk/angles.h"

// One correction by a full turn is enough only while a + b lies between -two_pi and 2 * two_pi. A
// sum of exactly two_pi stays as it is; 6.0 + 1.0 = 7.0 comes back as about 0.717.
double RIWINK(const double& a, const double& b) {
    const double two_pi = 2 * WNK_PI();
    const double s = a + b;
    if (s > two_pi) return s - two_pi;
    if (s < 0) return s + two_pi;
    return s;
}

// Signed distance from the line through (e0, n0) with heading t, positive to the right. Headings
// run clockwise from north, so m turns t into the angle counted from east: with t = 0 a point 3
// east of the base gives 3.
double ABSTPG(const double& e, const double& n, const double& e0, const double& n0, const double& t) {
    const double m = WNK_PI() / 2 - t;
    return (e - e0) * std::sin(m) - (n - n0) * std::cos(m);
}

double STRECKE(const double& e1, const double& n1, const double& e2, const double& n2) {
    return std::sqrt((e2 - e1) * (e2 - e1) + (n2 - n1) * (n2 - n1));
}

double K_RIWI(const double& e1, const double& n1, const double& e2, const double& n2) {
    const double de = e2 - e1, dn = n2 - n1;
    // Coinciding points have no direction; the result 0 cannot be told from due north.
    if (de == 0 && dn == 0) return 0;
    return RIWINK(std::atan2(de, dn), 0.0);
}

// Both arguments are written back reduced, so the caller's variables change. The smaller angle
// between them is returned: 0.1 and 6.2 differ by 6.1, which becomes about 0.183.
double DIFFWINK(double& a, double& b) {
    a = RIWINK(a, 0.0);
    b = RIWINK(b, 0.0);
    double d = a > b ? a - b : b - a;
    if (d > WNK_PI()) d = 2 * WNK_PI() - d;
    return d;
}

namespace {

// How many of the four comparisons of one axis hold: 0 or 4 means apart.
int side_count(double a_low, double a_high, double b_low, double b_high) {
    return (b_low <= a_low) + (b_high <= a_low) + (b_low <= a_high) + (b_high <= a_high);
}

}  // namespace

int32_t KASTTEST(const double& a1, const double& a2, const double& a3, const double& a4, const double& b1,
                 const double& b2, const double& b3, const double& b4) {
    const int e = side_count(a1, a3, b1, b3);
    const int n = side_count(a2, a4, b2, b4);
    return (e != 0 && e != 4 && n != 0 && n != 4) ? 1 : 0;
}

void ACHSRI(const int16_t& axis, const double& e, const double& n, double& t, const double& tolerance, double& station,
            double& offset, int16_t& status) {
    const int16_t handle = AX_AUF(int16_t{0}, axis);
    if (handle < 1) {
        status = -2;
        return;
    }
    double foot_e = 0, foot_n = 0, radius = 0, parameter = 0, d = 0;
    station = 0;
    ANRECH(int16_t{0}, int16_t{50}, 1.0e30, e, n, axis, 0.0, station, foot_e, foot_n, radius, parameter, d, offset,
           status);
    // The first search gave no usable foot, so a second one starts from the middle of the axis's
    // stations. A hit sets status to 0, which lets the direction test below run.
    if (status > 2) {
        double start = 0, end = 0;
        AX_STAE(int16_t{0}, handle, start, end);
        double s = (start + end) * 0.5, pe = e, pn = n;
        double off = 0, fe = 0, fn = 0, dir = 0;
        int16_t st = 0;
        SENKAB(int16_t{2}, axis, pe, pn, axis, s, off, fe, fn, dir, st);
        if (st < 3) {
            station = s;
            offset = off;
            d = dir;
            status = 0;
        }
    }
    if (status == 0) {
        t = RIWINK(t, 0.0);
        d = RIWINK(d, 0.0);
        const double diff = std::fabs(t - d);
        if (diff < tolerance)
            status = 1;
        else if (std::fabs(diff - WNK_PI()) < tolerance)
            status = -1;
    }
    if (status > 2) status = -2;
    (void)AX_ZU(int16_t{0}, handle);  // opened for reading: nothing to lose
}

void BOENDP(const double& e0, const double& n0, const double& t0, const double& r, const double& alpha, double& e1,
            double& n1, double& t1) {
    double t = t0, rr = r, a = alpha;
    // A negative angle runs the arc backwards: the heading is turned by half a turn and the radius
    // negated, which keeps the centre where it was and makes the sweep positive. t_end is turned
    // back at the end.
    if (alpha < 0) {
        t = RIWINK(t0, WNK_PI());
        rr = -r;
        a = -alpha;
    }
    const double ec = e0 + rr * std::cos(t), nc = n0 - rr * std::sin(t);
    double t_end = rr > 0 ? t + a : t - a;
    e1 = ec - rr * std::cos(t_end);
    n1 = nc + rr * std::sin(t_end);
    if (alpha < 0) t_end -= WNK_PI();
    t1 = RIWINK(t_end, 0.0);
}
