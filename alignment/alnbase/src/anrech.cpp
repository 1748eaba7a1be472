// Point to station and offset: every element of the alignment is examined
// for the foot of the perpendicular from the point (straights and arcs in
// closed form, clothoids and transitions by iteration along the osculating
// circle), and the foot with the smallest offset wins. Outputs are written
// only when a foot was found.
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "geom_internal.h"
#include "internal.h"
#include "velk/angles.h"

using namespace alnbase;

namespace {

// Projects a point onto an alignment held open only for the call. ANRECH opens it and hands over
// to scan, which loads the main points and then tries the elements in order with straight_foot,
// arc_foot or ANKLT. They share one running value, best, the signed offset of the closest foot so
// far; it starts at the search width, and a candidate must be strictly smaller in size to replace
// it. Offsets are positive to the right of the direction of travel, and off moves the line
// examined sideways in the same sense.
constexpr double kTangentSlack = 5e-6;
constexpr double kAlongTolerance = 5e-5;
constexpr double kOnElement = 0.0005;
constexpr double kSkipMargin = 0.01;

struct MainPoint {
    double station = 0, east = 0, north = 0, radius = 0, parameter = 0, bearing = 0;
};

struct Foot {
    double station = 0, east = 0, north = 0, radius = 0, parameter = 0, dir = 0;
};

// The foot on the tangent at a main point, when it is closer than `best`.
bool tangent_foot(const MainPoint& m, double p1, double p2, double off, bool before, double& best, Foot& foot) {
    // With bearing 0 at station 100, a point 20 south and 3 east of the main point has along = -20
    // and o = 3, so its foot is at station 80. Before the start along must not be positive, after
    // the end not negative, each within the slack.
    const double ca = std::cos(m.bearing), sa = std::sin(m.bearing);
    const double along = (p2 - m.north) * ca + (p1 - m.east) * sa;
    if (before ? !(along < kTangentSlack) : !(along > -kTangentSlack)) return false;
    const double o = (p1 - m.east) * ca - (p2 - m.north) * sa - off;
    if (!(std::fabs(o) < std::fabs(best))) return false;
    foot = {m.station + along, m.east + ca * off + sa * along, m.north + ca * along - sa * off, 0, 0, m.bearing};
    best = o;
    return true;
}

bool straight_foot(const MainPoint& m, double length, double p1, double p2, double off, double& best, Foot& foot) {
    const double ca = std::cos(m.bearing), sa = std::sin(m.bearing);
    const double along = (p2 - m.north) * ca + (p1 - m.east) * sa;
    // The slack at both ends keeps a foot on a joint from falling between two elements through
    // rounding. If both accept it with equal offsets, the earlier one stays.
    if (!(along > -kTangentSlack && along < length + kTangentSlack)) return false;
    const double o = (p1 - m.east) * ca - (p2 - m.north) * sa - off;
    if (!(std::fabs(o) < std::fabs(best))) return false;
    foot = {m.station + along, m.east + ca * off + sa * along, m.north + ca * along - sa * off, m.radius, m.parameter,
            m.bearing};
    best = o;
    return true;
}

// Takes rounding noise out of angles compared at the end of an arc. RUNDENR8 returns sizes above
// 10 unrounded, as 13 decimals then exceed its digit limit.
double round13(double v) { return RUNDENR8(int16_t{0}, v, int16_t{13}); }

bool arc_foot(const MainPoint& m, double length, double p1, double p2, double off, double& best, Foot& foot) {
    const double pi = WNK_PI(), r = m.radius;
    const double ca = std::cos(m.bearing), sa = std::sin(m.bearing);
    // The centre lies to the right of the start for r > 0 and to the left for r < 0. Angles around
    // it count from the east axis, so a right curve runs through falling angles.
    const double ce = m.east + ca * r, cn = m.north - sa * r;
    const double t1 = WINK8(ce, cn, m.east, m.north, r);
    double t2 = t1 - length / r;
    double tp = WINK8(ce, cn, p1, p2, r);
    BOGTR8(t1, t2, r);
    BOGTR8(t1, tp, r);
    double tq = tp;
    bool ok = false;
    // The arc runs from t1 to t2: downwards for a right curve, upwards for a
    // left one. A point behind the centre is taken on the opposite side.
    if (r > 0) {
        auto inside = [&](double t) { return t <= t1 && round13(t) >= round13(t2); };
        if (inside(tq))
            ok = true;
        else if (tq > t1)
            ok = inside(tq -= pi);
        else if (round13(tq) < round13(t2))
            ok = inside(tq += pi);
    } else {
        auto inside = [&](double t) { return t >= t1 && round13(t) <= round13(t2); };
        if (inside(tq))
            ok = true;
        else if (tq < t1)
            ok = inside(tq += pi);
        else if (round13(tq) > round13(t2))
            ok = inside(tq -= pi);
    }
    if (!ok) return false;
    // The parallel to the right of a right curve is nearer the centre: r = 100 and off = 5 give
    // 95, r = -100 gives 105.
    const double rho = std::fabs(r) - std::fabs(off) * sign_of(off * r);
    const double fe = ce + rho * std::cos(tq), fn = cn + rho * std::sin(tq);
    const double d = tq - with_sign(pi / 2, r);
    const double o = (p1 - fe) * std::sin(d) - (p2 - fn) * std::cos(d);
    if (!(std::fabs(o) < std::fabs(best))) return false;
    best = o;
    const bool beyond = (r > 0 && off > r) || (r < 0 && off < r);
    double w = std::fabs(tq - t1);
    if (beyond) w = std::fabs(w - pi);
    const double station = m.station + std::fabs(r) * w;
    double dir = m.bearing + (station - m.station) / r;
    if (beyond) {
        dir -= pi;
        NORMWI(dir, 0.0);
    }
    foot = {station, fe, fn, r, m.parameter, dir};
    return true;
}

}  // namespace

// Finds the foot on one clothoid or transition. For a clothoid par is its parameter and l the
// signed element length; otherwise par holds kind * 10000 plus length, and l brings in a radius.
// Status 0 means a closer foot was written, 10 none, 5 no convergence within nmax steps. The
// outputs and best change only together.
void ANKLT(const int16_t& mode, const int16_t& nmax, double& best, const double& p1, const double& p2,
           const double& sta, const double& pe, const double& pn, const double& par, const double& r, double& l,
           const double& dir, const double& off, double& station, double& e, double& n, double& rs, double& az,
           int16_t& status) {
    const double entry_best = best, entry_l = l;
    const int k = static_cast<int>(std::trunc(std::fabs(par) / 10000));
    double qe = 0, qn = 0, d0 = dir, l0 = 0, r1c = 0, r2c = 0;
    const double a = par;
    if (k == 0 && r == 0) {
        status = 10;
        return;
    }
    if (k == 0) {
        // Signed distance from the clothoid's origin to the reference point: a = 100 and r = 200
        // give 50.
        l0 = a * std::fabs(a / r);
        KLTANF(pe, pn, r, a, l0, d0, qe, qn);
    } else {
        const double rb = l;
        l0 = par - std::trunc(par / 10000) * 10000;
        // From here l is the element length, as for a clothoid, so the limits and stations below
        // serve both; the caller's radius is put back before the normal return.
        l = l0;
        EBOANF(pe, pn, r, par, rb, d0, qe, qn);
        const int16_t w = k == 8 || k == 10 ? static_cast<int16_t>(k) : int16_t{2};
        EBRKOR(w, rb, r, r1c, r2c);
    }
    double s = mode == 1 ? station - sta : l;
    // The element's stretch, measured from the curve's origin: l0 = 50 and l = 30 give 20..50.
    const double lo = std::min(l0 - l, l0), hi = std::max(l0 - l, l0);
    int clamped = 0;
    bool done = false;
    for (int step = 0; step < nmax && !done; ++step) {
        // The clothoid radius below is a * a / s, so s must not be 0.
        if (s == 0) s = 1e-30;
        double tau = 0, x = 0, y = 0, radius = 0;
        if (k == 0) {
            radius = with_sign(a * a / s, r);
            double len = 0, xm = 0, ym = 0;
            AFORM(radius, a, tau, len, x, y, xm, ym);
        } else {
            EBXYK(static_cast<int16_t>(k), r1c, r2c, l0, s, tau, radius, x, y, 0.0, 0.0, 0.0);
            // Radius 0 stands for a straight spot. With 1e30 the step formula below yields
            // practically the along distance itself.
            if (radius == 0) radius = 1e30;
        }
        double fe = qe + x * std::sin(d0) + y * std::cos(d0);
        double fn = qn + x * std::cos(d0) - y * std::sin(d0);
        const double d = d0 + tau;
        const double along = (p2 - fn) * std::cos(d) + (p1 - fe) * std::sin(d);
        if (std::fabs(along) < kAlongTolerance) {
            if (std::fabs(s) <= std::fabs(l0) + kOnElement && std::fabs(l0 - l) - kOnElement <= std::fabs(s)) {
                if (off != 0) {
                    fe += off * std::cos(d);
                    fn -= off * std::sin(d);
                }
                const double o = (p1 - fe) * std::cos(d) - (p2 - fn) * std::sin(d);
                if (std::fabs(o) < std::fabs(best)) {
                    best = o;
                    // Both forms turn s back into a station counted from sta, the element's start:
                    // for par <= 0 the start is at s = l0, otherwise at s = l0 - l.
                    station = par <= 0 ? sta - l0 + s : sta + l - l0 + s;
                    e = fe;
                    n = fn;
                    rs = radius;
                    az = d;
                }
            }
            done = true;
            break;
        }
        const double o2 = (p1 - fe) * std::cos(d) - (p2 - fn) * std::sin(d);
        // Moves by the arc on the osculating circle between the trial foot and the point, seen
        // from the centre: radius 100, along 10 and o2 = 0 give about 9.97.
        s += std::fabs(radius) * std::atan2(along, std::fabs(radius - o2));
        if (s < lo || s > hi) {
            const int side = s < lo ? -1 : 1;
            // The first overshoot is set back to the end and tried again; a second one past the
            // same end in a row means the perpendicular foot is not on this element.
            if (clamped == side) {
                done = true;
                break;
            }
            s = side < 0 ? lo : hi;
            clamped = side;
        } else {
            clamped = 0;
        }
    }
    if (k != 0) l = entry_l;
    if (!done)
        status = 5;
    else
        status = std::fabs(best) == std::fabs(entry_best) ? int16_t{10} : int16_t{0};
}

namespace {

// The scan of an open alignment: the status, the outputs written only on a
// foot found.
int16_t scan(const int16_t mode, const int16_t nmax, const double width, const double p1, const double p2,
             const int16_t nr, const int16_t h, const double off, double& station, double& e, double& n, double& r,
             double& p, double& dir, double& offset) {
    double start = 0, end = 0;
    if (AX_STAE(int16_t{1}, nr, start, end) != 0) return 10;
    double min_e = 0, min_n = 0, max_e = 0, max_n = 0;
    if (AX_HDMIMA(int16_t{0}, h, min_e, min_n, max_e, max_n) == 0) {
        // Off widens the box as well, because the line examined may lie that far outside the
        // stored extents.
        const double margin = width + std::fabs(off);
        if (p1 < min_e - margin || p1 > max_e + margin || p2 < min_n - margin || p2 > max_n + margin) return 10;
    }
    int16_t flags = 0;
    // The low flag bit is set when the alignment is closed after re-creation and its ends
    // coincide; such a ring has no tangents to extend.
    const bool closed = AX_HDRI2(int16_t{2}, h, flags) == 0 && (flags & 1) != 0;

    // Only the end of the list ends the walk: a main point that cannot be
    // read would leave a shorter alignment, so it is "cannot be read" (10).
    std::vector<MainPoint> points;
    for (int16_t direction = 1;; direction = 2) {
        std::array<uint8_t, kRecLen> rec{};
        int16_t k = 0;
        const int16_t st = AX_HPRD(static_cast<int16_t>(10 + direction), nr, k, rec.data());
        if (st == kEndOfList) break;
        if (st != 0) return 10;
        MainPoint m;
        legacy_values(rec, m.station, m.east, m.north, m.radius, m.parameter, m.bearing);
        points.push_back(m);
    }
    if (points.empty()) return 10;

    double best = width;
    bool found = false;
    Foot foot;
    int16_t last_anklt = 0;
    if (mode == 1 && !closed) found |= tangent_foot(points.front(), p1, p2, off, true, best, foot);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const MainPoint& m = points[i];
        const MainPoint& next = points[i + 1];
        const double length = next.station - m.station;
        // Every point of an element lies within the ellipse of its length
        // around its end points, so an element farther off than the best
        // offset so far cannot give a closer foot and is not examined.
        const double reach = std::hypot(p1 - m.east, p2 - m.north) + std::hypot(p1 - next.east, p2 - next.north);
        // With 60 to each end of an element 100 long, no point of it is nearer than (120 - 100) /
        // 2 = 10. Subtracting off allows for the parallel lying closer.
        if ((reach - std::fabs(length)) * 0.5 - std::fabs(off) > std::fabs(best) + kSkipMargin) continue;
        if (m.radius == 0 && m.parameter == 0) {
            found |= straight_foot(m, length, p1, p2, off, best, foot);
        } else if (m.parameter == 0) {
            found |= arc_foot(m, length, p1, p2, off, best, foot);
        } else {
            const int k = static_cast<int>(std::trunc(std::fabs(m.parameter) / 10000));
            const bool clothoid = std::fabs(m.parameter) <= 10000;
            const MainPoint* ref = &m;
            double l = 0;
            // A positive parameter refers the curve to the next main point, a negative one to this
            // one, which also turns the sign of a clothoid's length. Other kinds need the radius
            // at the far end; 8 and 10 take it one main point further out when there is one.
            if (m.parameter > 0) {
                ref = &next;
                if (clothoid)
                    l = length;
                else if ((k == 8 || k == 10) && i > 0)
                    l = points[i - 1].radius;
                else
                    l = m.radius;
            } else {
                if (clothoid)
                    l = -length;
                else if ((k == 8 || k == 10) && i + 2 < points.size())
                    l = points[i + 2].radius;
                else
                    l = next.radius;
            }
            // ANKLT fills a copy, so the foot held so far stays whole unless the status is 0.
            Foot f = foot;
            ANKLT(int16_t{0}, nmax, best, p1, p2, m.station, ref->east, ref->north, m.parameter, ref->radius, l,
                  ref->bearing, off, f.station, f.east, f.north, f.radius, f.dir, last_anklt);
            if (last_anklt == 0) {
                f.parameter = m.parameter;
                foot = f;
                found = true;
            }
        }
    }
    if (mode == 1 && !closed) found |= tangent_foot(points.back(), p1, p2, off, false, best, foot);

    // A non-converging last element says nothing about a foot found elsewhere.
    if (!found) return last_anklt == 5 ? int16_t{5} : int16_t{10};
    const double end_limit = end + 1e-12;
    // The slack at the ends can put a foot a few millionths outside the stations. Mode 0 then
    // refuses it, while mode 1 returns it with 1 for before the start or 2 for past the end.
    if (mode == 0 && (foot.station < start || foot.station > end_limit)) return 10;
    station = foot.station;
    e = foot.east;
    n = foot.north;
    r = foot.radius;
    p = foot.parameter;
    dir = foot.dir;
    offset = best;
    return foot.station < start ? int16_t{1} : foot.station > end_limit ? int16_t{2} : int16_t{0};
}

}  // namespace

void ANRECH(const int16_t& mode, const int16_t& nmax, const double& width, const double& p1, const double& p2,
            const int16_t& nr, const double& off, double& station, double& e, double& n, double& r, double& p,
            double& dir, double& offset, int16_t& status) {
    int16_t h = 0;
    try {
        // Must come first: scan also addresses the alignment by number, and that look-up finds
        // only an open list.
        h = AX_AUF(int16_t{0}, nr);
        if (h <= 0) {
            status = 10;
            return;
        }
        const int16_t st = scan(mode, nmax, width, p1, p2, nr, h, off, station, e, n, r, p, dir, offset);
        status = st;
    } catch (const std::bad_alloc&) {
        // Refused memory: the alignment cannot be read; no output is written
        // (the outputs are set last, from values already made).
        status = 10;
    }
    // Opened for reading: its close has nothing to lose.
    if (h > 0) (void)AX_ZU(int16_t{0}, h);
}
