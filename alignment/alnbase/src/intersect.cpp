// Iterative searches along alignments through ACHSXY: the perpendicular
// foot of a point, the perpendicular of one alignment meeting another, two
// alignments (or parallels) meeting, an alignment meeting a straight line or
// a circle; and the intersection of two straight lines. Every search stops
// at its step limit with status 11 and at the first evaluation error.
#include <cmath>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "geom_internal.h"
#include "velk/angles.h"

using namespace alnbase;

namespace {

// The float literal is widened, so the comparison uses the float's own value, which differs from
// the double 5e-5 in its late digits.
constexpr double kTolerance = static_cast<double>(5e-5f);
constexpr double kParallel = static_cast<double>(1e-10f);
// Steps before the sixth are taken undamped, so a good start value converges at full speed.
constexpr int kSenkabSteps = 100, kLineSteps = 50, kCircleSteps = 200, kDampFrom = 6;

// Closed flags of the alignments last seen by SENKAB.
struct Closed {
    // The number as the caller gave it, sign included, so 5 and -5 count as different entries
    // although both read the same main points.
    int16_t number = 0;
    bool closed = false;
    // Tells a fresh entry from one that really holds number 0.
    bool known = false;
};
// Two slots, because a search in mode 3 asks about both alignments and a single slot would be
// overwritten on every call.
Closed g_second, g_first;

// Closed means that the first and last main points coincide within the tolerance. The answer is
// kept until another number is asked for or reset_intersections clears it, so a repeated search
// does not read the main points again.
bool is_closed(int16_t nr, Closed& c) {
    if (c.known && c.number == nr) return c.closed;
    c.number = nr;
    c.known = true;
    const int16_t n = static_cast<int16_t>(nr < 0 ? -nr : nr);
    double s1 = 0, e1 = 0, n1 = 0, r1 = 0, p1 = 0, b1 = 0, s2 = 0, e2 = 0, n2 = 0, r2 = 0, p2 = 0, b2 = 0;
    int16_t st1 = 0, st2 = 0;
    AXHPRD(int16_t{1}, n, s1, e1, n1, r1, p1, b1, st1);
    AXHPRD(int16_t{4}, n, s2, e2, n2, r2, p2, b2, st2);
    // An alignment whose end points cannot both be read counts as open, and that answer is kept as
    // well.
    c.closed = st1 == 0 && st2 == 0 && std::hypot(e2 - e1, n2 - n1) <= kTolerance;
    return c.closed;
}

// One evaluated point: east, north, radius, parameter, bearing and status. The searches go on with
// statuses 1 and 2 and give up on anything above 2.
struct Eval {
    double e = 0, n = 0, r = 0, p = 0, a = 0;
    int16_t status = 0;
};

// ACHSXY at the station; on a closed alignment a station before the start
// is taken at the last main point and one beyond the end at the first.
Eval evaluate(int16_t nr, double& station, bool closed) {
    Eval v;
    ACHSXY(nr, station, v.e, v.n, v.r, v.p, v.a, v.status);
    if (v.status > 2 || !closed || (v.status != 1 && v.status != 2)) return v;
    const int16_t n = static_cast<int16_t>(nr < 0 ? -nr : nr);
    int16_t st = 0;
    double s = 0;
    AXHPRD(v.status == 1 ? int16_t{4} : int16_t{1}, n, s, v.e, v.n, v.r, v.p, v.a, st);
    // The caller's station moves along with the point, so the next step is added to the place
    // really evaluated. The status stays 1 or 2 even though the point was replaced.
    if (st == 0) station = s;
    return v;
}

// The bearing runs clockwise from north, so a positive offset lies to the right of the direction
// of travel: with bearing 0 and offset 5 the point moves 5 to the east.
void offset_point(const Eval& v, double off, double& e, double& n) {
    e = v.e + std::cos(v.a) * off;
    n = v.n - std::sin(v.a) * off;
}

// Stores the step it returns, the damped one, for comparison with the next. The callers start
// `previous` at 1e30, which leaves a first step practically unchanged whatever its sign.
double damp(int step, double d, double& previous) {
    if (step >= kDampFrom) d = KORVBR(d, previous);
    previous = d;
    return d;
}

// On an arc the step stops just past the main point ahead (or behind), so
// the search does not jump over the element boundary.
bool limit_at_main_point(int16_t nr, int16_t direction, double sta2, double& delta, bool& forced) {
    const int16_t n = static_cast<int16_t>(nr < 0 ? -nr : nr);
    double s = 0, e = 0, no = 0, r = 0, p = 0, b = 0;
    int16_t st = 0;
    AXHPRD(direction, n, s, e, no, r, p, b, st);
    double q = 0;
    // No main point follows in this direction. Twice the step can never be the shorter one, so the
    // test below leaves the step alone.
    if (st == 1 || st == 2)
        q = 2 * delta;
    else if (st != 0)
        return false;
    else
        q = s - sta2;
    // With the station at 100, a step of 50 and the next main point at 120, q is 20 and the step
    // becomes 20.001. The extra 0.001 puts the next evaluation on the following element. `forced`
    // keeps the caller from taking a shortened step for convergence.
    if (std::fabs(q) < std::fabs(delta) && q != 0) {
        delta = delta != 0 ? q + with_sign(0.001, delta) : q;
        forced = true;
    }
    return true;
}

}  // namespace

namespace alnbase {
void reset_intersections() {
    g_second = Closed{};
    g_first = Closed{};
}
}  // namespace alnbase

// Shortens a step that reverses the one before it, so a search swinging around its solution
// settles. A step of -4 after one of 4 gives -16 / 8 = -2; steps of equal sign pass unchanged.
double KORVBR(const double& d, const double& dp) {
    if (sign_of(d) == sign_of(dp)) return d;
    const double q = dp - d;
    return q == 0 ? d : d * dp / q;
}

// Each line is a point plus t times (c, s), c belonging to x and s to y; t1 and t2 are distances
// only if the directions have unit length. From (0, 0) along (1, 0) and from (3, -4) along (0, 1),
// dt is -1, t1 is 3 and t2 is 4. For nearly parallel lines flag is 0 and t1 and t2 keep their old
// values.
void SNIGG(const double& x1, const double& y1, const double& c1, const double& s1, const double& x2, const double& y2,
           const double& c2, const double& s2, double& t1, double& t2, uint8_t& flag) {
    const double dt = c2 * s1 - c1 * s2;
    if (dt >= kParallel || dt <= -kParallel) {
        t1 = ((y2 - y1) * c2 - (x2 - x1) * s2) / dt;
        t2 = ((y2 - y1) * c1 - (x2 - x1) * s1) / dt;
        flag = 1;
    } else {
        flag = 0;
    }
}

// Here c and s are cosine and sine of a bearing, so a line runs along (s, c), unlike in SNIGG, and
// o shifts it to the right. A line north through (0, 0) with offset 2 and a line east through (0,
// 5) meet at (2, 5). Nearly parallel lines give 0, 0 and status 10.
void GGSNIT(const double& x1, const double& y1, const double& c1, const double& s1, const double& o1, const double& x2,
            const double& y2, const double& c2, const double& s2, const double& o2, double& xs, double& ys,
            int16_t& status) {
    const double px = x1 + c1 * o1, py = y1 - s1 * o1, qx = x2 + c2 * o2, qy = y2 - s2 * o2;
    const double dt = s2 * c1 - c2 * s1;
    if (std::fabs(dt) >= 1.570796326e-10) {
        const double t = ((qy - py) * s2 - (qx - px) * c2) / dt;
        xs = px + s1 * t;
        ys = py + c1 * t;
        status = 0;
    } else {
        xs = ys = 0;
        status = 10;
    }
}

namespace {

// Modes 2 and 4: the foot of a point (2) or of a point beside the first
// alignment (4) on the second alignment.
void foot_on_second(const int16_t& mode, const int16_t& nr1, double& a3, double& a4, const int16_t& nr2, double& sta2,
                    double& a7, double& a8, double& a9, double& a10, int16_t& status, bool closed2) {
    double qe = a3, qn = a4;
    if (mode == 4) {
        // The station is copied because evaluate may change it, and a3 is only an input in this
        // mode.
        double s = a3;
        const Eval g = evaluate(nr1, s, false);
        if (g.status > 2) {
            status = g.status;
            return;
        }
        offset_point(g, a4, qe, qn);
    }
    double delta = 0, previous = 1e30;
    for (int step = 1;; ++step) {
        sta2 += delta;
        if (step > kSenkabSteps) {
            status = 11;
            return;
        }
        const Eval v = evaluate(nr2, sta2, closed2);
        if (v.status > 2) {
            status = v.status;
            return;
        }
        const double de = qe - v.e, dn = qn - v.n;
        // The vector from the evaluated point to the target, projected on the tangent; it vanishes
        // where the target lies square to the alignment.
        delta = dn * std::cos(v.a) + de * std::sin(v.a);
        bool forced = false;
        if (v.r != 0 && v.p == 0) {
            const double o = de * std::cos(v.a) - dn * std::sin(v.a);
            if (std::fabs(o) <= std::fabs(v.r)) {
                if (!limit_at_main_point(nr2, delta < 0 ? int16_t{3} : int16_t{2}, sta2, delta, forced)) {
                    status = 11;
                    return;
                }
            } else {
                // Beyond one radius from the arc the tangent step overshoots, so it is reduced:
                // with radius 100, lateral distance 400 and a step of 40, the step becomes 10.
                delta *= std::fabs(v.r / o);
            }
        }
        delta = damp(step, delta, previous);
        // The results belong to sta2 as just evaluated; the last tiny step is not added. On every
        // failure a7 to a10 stay as they came in.
        if (!forced && std::fabs(delta) <= kTolerance) {
            a7 = de * std::cos(v.a) - dn * std::sin(v.a);
            a8 = v.e;
            a9 = v.n;
            a10 = v.a;
            status = v.status;
            return;
        }
    }
}

// Mode 1: where the normal of the first alignment at a3 meets the parallel
// a7 of the second.
void normal_meets_parallel(const int16_t& nr1, double& a3, double& a4, const int16_t& nr2, double& sta2, double& a7,
                           double& a8, double& a9, double& a10, int16_t& status, bool closed2) {
    double s = a3;
    const Eval g = evaluate(nr1, s, false);
    a4 = 0;
    if (g.status > 2) {
        status = g.status;
        return;
    }
    // The direction of the right-hand normal in SNIGG's order, which makes t, later a4, positive
    // to the right of the first alignment.
    const double c1 = std::cos(g.a), s1 = -std::sin(g.a);
    double delta = 0, previous = 1e30, t = 0;
    for (int step = 1;; ++step) {
        sta2 += delta;
        if (step > kSenkabSteps) {
            a4 = 0;
            status = 11;
            return;
        }
        const Eval v = evaluate(nr2, sta2, closed2);
        if (v.status > 2) {
            a4 = 0;
            status = v.status;
            return;
        }
        double pe = 0, pn = 0;
        offset_point(v, a7, pe, pn);
        uint8_t flag = 0;
        double t2 = 0;
        SNIGG(g.e, g.n, c1, s1, pe, pn, std::sin(v.a), std::cos(v.a), t, t2, flag);
        // Where normal and tangent are parallel there is no meeting point to aim at, so the search
        // moves on by 10 and tries again.
        delta = flag != 0 ? t2 : 10.0;
        bool forced = false;
        if (v.r != 0 && v.p == 0) {
            // Main points are read towards the step until one lies beyond the station.
            const int16_t n = static_cast<int16_t>(nr2 < 0 ? -nr2 : nr2);
            const int16_t direction = delta < 0 ? int16_t{3} : int16_t{2};
            double ms = 0, me = 0, mn = 0, mr = 0, mp = 0, mb = 0, q = 0;
            int16_t st = 0;
            bool have = false;
            // The first main point read may still lie behind the station. Going forward from 100,
            // a point at 80 is passed over and one at 120 ends the loop. One exactly at the
            // station also ends it and gives q = 0, which does not limit the step.
            for (int guard = 0; guard < 32767; ++guard) {
                AXHPRD(direction, n, ms, me, mn, mr, mp, mb, st);
                if (st != 0) break;
                have = true;
                if (direction == 3 ? !(sta2 < ms) : !(ms < sta2)) break;
            }
            if (st == 1 || st == 2)
                q = 2 * delta;
            else if (st != 0 || !have) {
                a4 = 0;
                status = 11;
                return;
            } else {
                q = ms - sta2;
            }
            if (std::fabs(q) < std::fabs(delta) && q != 0) {
                delta = delta != 0 ? q + with_sign(0.001, delta) : q;
                forced = true;
            }
        }
        delta = damp(step, delta, previous);
        if (!forced && std::fabs(delta) <= kTolerance) {
            a4 = t;
            a8 = pe;
            a9 = pn;
            a10 = v.a;
            status = v.status;
            return;
        }
    }
}

// Mode 3: two parallels meeting.
void parallels_meet(const int16_t& nr1, double& a3, double& a4, const int16_t& nr2, double& sta2, double& a7,
                    double& a8, double& a9, double& a10, int16_t& status, bool closed2) {
    // Both stations are unknown here, so a3 and sta2 are start values as well as results, and the
    // first alignment may also wrap if it is closed.
    const bool closed1 = is_closed(nr1, g_first);
    double d1 = 0, d2 = 0, prev1 = 1e30, prev2 = 1e30;
    for (int step = 1;; ++step) {
        if (step > kSenkabSteps) {
            status = 11;
            return;
        }
        a3 += d1;
        const Eval v1 = evaluate(nr1, a3, closed1);
        if (v1.status > 2) {
            status = v1.status;
            return;
        }
        double e1 = 0, n1 = 0;
        offset_point(v1, a4, e1, n1);
        sta2 += d2;
        const Eval v2 = evaluate(nr2, sta2, closed2);
        if (v2.status > 2) {
            status = v2.status;
            return;
        }
        double e2 = 0, n2 = 0;
        offset_point(v2, a7, e2, n2);
        uint8_t flag = 0;
        SNIGG(e1, n1, std::sin(v1.a), std::cos(v1.a), e2, n2, std::sin(v2.a), std::cos(v2.a), d1, d2, flag);
        if (flag == 0) {
            // Parallel tangents: both stations move on by 10, and the steps remembered for damping
            // are left as they were.
            d1 = d2 = 10;
        } else {
            const Eval* v[2] = {&v1, &v2};
            const double offs[2] = {a4, a7};
            double* d[2] = {&d1, &d2};
            for (int i = 0; i < 2; ++i) {
                const double r = v[i]->r;
                if (offs[i] == 0 || (v[i]->p == 0 && r == 0)) continue;
                // On the outer side of an arc the parallel is longer than the alignment, so its
                // step is scaled back to stationing: with radius 100 and offset -100, a step of 10
                // on the parallel becomes 5.
                if (std::fabs(r) > 0.001 && std::fabs(r - offs[i]) > std::fabs(r))
                    *d[i] *= std::fabs(r) / std::fabs(r - offs[i]);
            }
            d1 = damp(step, d1, prev1);
            d2 = damp(step, d2, prev2);
        }
        if (std::fabs(d1) <= kTolerance && std::fabs(d2) <= kTolerance && std::fabs(d1) + std::fabs(d2) <= kTolerance) {
            a8 = e1;
            a9 = n1;
            a10 = v2.a - v1.a;
            // The angle from the first bearing to the second, made positive by a full turn: 1.0 -
            // 6.0 = -5.0 becomes about 1.283.
            if (a10 < 0) a10 += 2 * WNK_PI();
            status = v1.status != 0 ? v1.status : v2.status;
            return;
        }
    }
}

}  // namespace

// The mode decides which arguments are read. a3 and a4 are a point in mode 2, and a station and
// offset in modes 3 and 4; in mode 1 a3 is the station and a4 a result. a7 is the given offset in
// modes 1 and 3 and the distance found in modes 2 and 4. sta2 is the start value and is moved in
// every mode. Another mode gives status 0 and changes nothing else.
void SENKAB(const int16_t& mode, const int16_t& nr1, double& a3, double& a4, const int16_t& nr2, double& sta2,
            double& a7, double& a8, double& a9, double& a10, int16_t& status) {
    if (mode < 1 || mode > 4) {
        status = 0;
        return;
    }
    const bool closed2 = is_closed(nr2, g_second);
    if (mode == 2 || mode == 4)
        foot_on_second(mode, nr1, a3, a4, nr2, sta2, a7, a8, a9, a10, status, closed2);
    else if (mode == 1)
        normal_meets_parallel(nr1, a3, a4, nr2, sta2, a7, a8, a9, a10, status, closed2);
    else
        parallels_meet(nr1, a3, a4, nr2, sta2, a7, a8, a9, a10, status, closed2);
}

// Newton-like steps along the tangent of the parallel at `off` until it meets the line. The
// meeting point is (x0 + dx * t, y0 + dy * t), and `sta` ends at its station. Stations are not
// wrapped on closed alignments, and t is 0 after a failure.
void SNAXGR(const int16_t&, const int16_t& nr, double& sta, const double& off, const double& x0, const double& y0,
            const double& dx, const double& dy, double& t, int16_t& status) {
    double delta = 0, previous = 1e30;
    for (int step = 1;; ++step) {
        if (step > kLineSteps) {
            t = 0;
            status = 11;
            return;
        }
        sta += delta;
        Eval v;
        ACHSXY(nr, sta, v.e, v.n, v.r, v.p, v.a, v.status);
        if (v.status > 2) {
            t = 0;
            status = v.status;
            return;
        }
        double pe = 0, pn = 0;
        offset_point(v, off, pe, pn);
        uint8_t flag = 0;
        double t2 = 0;
        SNIGG(x0, y0, dx, dy, pe, pn, std::sin(v.a), std::cos(v.a), t, t2, flag);
        delta = flag != 0 ? t2 : 10.0;
        delta = damp(step, delta, previous);
        if (std::fabs(delta) <= kTolerance) {
            status = v.status;
            return;
        }
    }
}

// The search starts at the foot of the circle's centre on the alignment and runs from there
// towards higher stations, or towards lower ones when `side` is negative. That picks one of the
// two possible intersections. e and n are set only on success.
void SNAXKR(const int16_t& side, const int16_t& nr, double& sta, const double& off, const double& xc, const double& yc,
            const double& rad, double& e, double& n, int16_t& status) {
    const double rho = std::fabs(rad);
    double ce = xc, cn = yc, a7 = 0, fe = 0, fn = 0, az = 0;
    int16_t st = 0;
    if (!std::isfinite(sta)) sta = 0;
    // Mode 2 does not use the first alignment, hence the 0. The centre goes in as copies because
    // SENKAB takes those arguments by non-const reference.
    SENKAB(int16_t{2}, int16_t{0}, ce, cn, nr, sta, a7, fe, fn, az, st);
    if (st >= 3) {
        status = st;
        return;
    }
    const double sigma = side < 0 ? -1 : 1;
    // A closed alignment of one element wraps stations around.
    bool wrap = false;
    double start = 0, end = 0, first_length = 0;
    const int16_t number = static_cast<int16_t>(nr < 0 ? -nr : nr);
    const int16_t h = AX_GETHND(int16_t{0}, number);
    int16_t flags = 0;
    if (h > 0 && AX_HDRI2(int16_t{2}, h, flags) == 0 && (flags & 1) != 0 && AX_INFO(int16_t{1}, h) == 2) {
        double e0 = 0, n0 = 0, r0 = 0, p0 = 0, b0 = 0;
        int16_t s1 = 0, s2 = 0;
        AXHPRD(int16_t{1}, number, start, e0, n0, r0, p0, b0, s1);
        AXHPRD(int16_t{4}, number, end, e0, n0, r0, p0, b0, s2);
        wrap = s1 == 0 && s2 == 0;
        first_length = end - start;
    }
    double delta = 0;
    for (int step = 1;; ++step) {
        if (step > kCircleSteps) {
            status = 11;
            return;
        }
        sta += delta;
        // The first step evaluates the foot itself. Later a station is brought back by one length
        // at most: with stations 0 to 300, 310 becomes 10.
        if (wrap && step >= 2) {
            if (sta > end) sta -= first_length;
            if (sta < start) sta += first_length;
        }
        Eval v;
        ACHSXY(nr, sta, v.e, v.n, v.r, v.p, v.a, v.status);
        if (v.status > 2) {
            status = v.status;
            return;
        }
        double pe = 0, pn = 0;
        offset_point(v, off, pe, pn);
        const double d = std::hypot(pe - xc, pn - yc);
        if (step == 1) {
            // Inside the circle hh is the squared half chord: radius 5 and distance 3 give q = 2,
            // hh = 16 and a first step of 4. It turns negative only when the distance exceeds
            // three radii, as with 16, where hh is -11; nearer points are left to the iteration.
            const double q = std::fabs(rho - d), hh = 2 * rho * q - q * q;
            if (hh < 0) {
                status = 99;
                return;
            }
            delta = sigma * std::sqrt(hh);
        } else if (v.r == 0) {
            delta = sigma * (rho - d);
        } else {
            // With the offset beyond the arc's centre, say radius 50 and offset 60, the parallel
            // runs backwards as the station grows, so the step changes sign.
            delta = (sign_of(off) != sign_of(v.r) || std::fabs(off) <= std::fabs(v.r)) ? sigma * (rho - d)
                                                                                       : sigma * (d - rho);
        }
        if (std::fabs(delta) <= kTolerance) {
            e = pe;
            n = pn;
            status = v.status;
            return;
        }
    }
}
