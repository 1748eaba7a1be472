// Turnouts on alignments. Every alignment opened here is closed again
// before the routine returns; iterations are bounded.
#include "weiche/fitting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "geom_internal.h"
#include "velk/le.h"
#include "weiche/geometry.h"
#include "weiche/plane.h"

namespace weiche {
namespace {

// Places turnouts on alignments: it finds the stations of a turnout's points, reads the track's
// radius there and fits lengths and transition curves to it. Routines that change a turnout decode
// the raw record, work on the copy and encode it back, so a routine called in between sees only
// what has already been encoded. SUAEIN fills in the start values through VOHPPA, RADEIN and
// UEBTYP. WLREDU measures the transition with WLREDU_ABSCHN and then lets KOR_WEULAE close the gap
// that remains. Throughout, a radius of 0 means straight.
constexpr double kNone = 1.0e300;
constexpr int16_t kIterations = 50;
constexpr double kNoLimit = 1.0e30;
constexpr int kMainPointSize = 114;
// Compared exactly, without a tolerance. A match is turned into 0, so that the formulas have to
// test for 0 only.
constexpr double kCodedStraight = 0.00011;

// Keeps an alignment open for one scope, so that early returns close it too. A handle of 0 or
// below means that opening failed: callers test for it, and the destructor then closes nothing.
// Copying is deleted because two owners would close the same handle twice.
struct OpenAlignment {
    int16_t handle;
    explicit OpenAlignment(int16_t axis) : handle(AX_AUF(int16_t{0}, axis)) {}
    ~OpenAlignment() {
        if (handle > 0) (void)AX_ZU(int16_t{0}, handle);  // opened for reading: nothing to lose
    }
    OpenAlignment(const OpenAlignment&) = delete;
    OpenAlignment& operator=(const OpenAlignment&) = delete;
};

struct MainPoint {
    double station = 0, length = 0;
};

// The main points of an open alignment; false when one cannot be read.
bool main_points(int16_t handle, std::vector<MainPoint>& out) {
    uint8_t r[kMainPointSize];
    int16_t number = 0;
    int16_t last = 0;
    if (AX_HPRD(int16_t{4}, handle, last, r) != 0 || last < 1) return false;
    // Main points are numbered from 1. The counter is wider than int16_t so that it can still pass
    // a last number of 32767 and end the loop.
    for (int32_t i = 1; i <= last; ++i) {
        number = i;
        if (AX_HPRD(int16_t{0}, handle, number, r) != 0) return false;
        out.push_back(MainPoint{velk::get_f64(r + 8), velk::get_f64(r + 24)});
    }
    return true;
}

// Station of a point by projection, by the perpendicular search otherwise.
bool project(int16_t axis, int16_t handle, double e, double n, double& station, int16_t& status) {
    double fe = 0, fn = 0, r = 0, p = 0, d = 0, off = 0;
    station = 0;
    ANRECH(int16_t{0}, kIterations, kNoLimit, e, n, axis, 0.0, station, fe, fn, r, p, d, off, status);
    // Statuses 1 and 2 still count as found: the point lies before the start or past the end, and
    // VONAST tells the cases apart by this value.
    if (status < 3) return true;
    double start = 0, end = 0;
    AX_STAE(int16_t{0}, handle, start, end);
    // The perpendicular search needs a station to start from and gets the middle of the alignment.
    // From here on the status is that of the search, no longer that of the projection.
    double s = (start + end) * 0.5, pe = e, pn = n, a7 = 0, a8 = 0, a9 = 0, a10 = 0;
    SENKAB(int16_t{2}, axis, pe, pn, axis, s, a7, a8, a9, a10, status);
    if (status > 2) return false;
    station = s;
    return true;
}

// Arc whose two end tangents together measure the given length: each is length / 2, so the arc
// turns by 2 atan(length / 2r). Radius 100 and length 20 give 200 * atan(0.1) = 19.934. The sign
// of the radius does not matter.
double arc_of_tangent(double radius, double length) {
    const double r = std::fabs(radius);
    return r != 0 ? 2 * r * std::atan(length / (2 * r)) : length;
}

// Kinds 0 and 1 carry their length in webla; for the others it is put together from wed and wetla.
double turnout_length(const Pwei& r) {
    return round4(kind_of(r.wetyp) <= 1 ? static_cast<double>(r.webla) : std::fabs(r.wed) + r.wetla);
}

}  // namespace

}  // namespace weiche

using namespace weiche;

// Gives the stations of the reference point (s1), of the turnout end (s2) and of the end
// lengthened by wes (s3). Mode bit 0 demands that the axis belongs to the turnout; bit 1 takes the
// reference from a characteristic point for kinds 2 and up. Status 1 is a foreign axis, 2 a point
// that cannot be computed, 99 a failure on the alignment.
void WE_STAT(const int16_t& mode, const void* record, const int16_t& axis, double& s1, double& s2, double& s3,
             int16_t& status) {
    s1 = s2 = s3 = 0;
    status = 0;
    const Pwei r = decode_pwei(record);
    if ((mode & 1) && axis != r.weanrs && axis != r.weanrz) {
        status = 1;
        return;
    }
    int16_t st = 0;
    AXAUF(int16_t{1}, axis, st);
    if (st != 0) {
        status = 99;
        return;
    }
    // The branch has its own point numbers: 3 and 2 instead of 1 and 0. The absolute value is
    // needed because weanrz can be negative.
    const bool on_branch = axis != r.weanrs && axis == std::abs(r.weanrz);
    Point ref{r.werw, r.wehw, r.wetawi};
    int pst = 0;
    if ((mode & 2) && kind_of(r.wetyp) >= 2) ref = characteristic_point(on_branch ? 3 : 1, r, pst);
    if (pst != 0) {
        // From here on failures set the status and fall through instead of returning, so that the
        // AXZU at the bottom matches the AXAUF above.
        status = 2;
    } else {
        const int16_t handle = AX_GETHND(int16_t{0}, axis);
        int16_t ps = 0;
        if (!project(axis, handle, ref.e, ref.n, s1, ps)) {
            s1 = 0;
            status = 99;
        } else {
            const Point end = characteristic_point(on_branch ? 2 : 0, r, pst);
            if (pst != 0) {
                status = 2;
            } else {
                double t = end.t, off = 0;
                int16_t as = 0;
                ACHSRI(axis, end.e, end.n, t, std::acos(-1.0) / 10, s2, off, as);
                if (as == -2) {
                    s2 = 0;
                    status = 99;
                } else {
                    s3 = s2;
                    // The extra length leads away from the reference point. With wes 5, stations
                    // 100 and 130 give 135, while 130 and 100 give 95.
                    if (r.wes > 0) s3 += s2 >= s1 ? r.wes : -r.wes;
                }
            }
        }
    }
    AXZU(axis);
}

// Mode 1 moves the station back, -1 moves it forward, and other modes only clamp it. Station 10
// less 15 with a minimum of 0 becomes 0 with status 1; landing exactly on a limit keeps status 0.
void STATWA(const int16_t& unused, const int16_t& mode, double& station, const double& length, const double& minimum,
            const double& maximum, int16_t& status) {
    (void)unused;
    if (mode == 1) station -= length;
    if (mode == -1) station += length;
    status = 0;
    if (station < minimum) {
        station = minimum;
        status = 1;
    } else if (station > maximum) {
        station = maximum;
        status = 1;
    }
}

// Finds the station of a point and the stretch from..to around it. Outputs that could not be found
// hold kNone. Status 1 means before the start, with the stretch running up to it; 2 means past the
// end, with the stretch running on from it; 99 is a failure.
void VONAST(const int16_t& flags, const int16_t& axis, const double& e, const double& n, double& station, double& from,
            double& to, int16_t& status) {
    station = from = to = kNone;
    const OpenAlignment open(axis);
    double start = 0, end = 0;
    if (open.handle <= 0 || AX_STAE(int16_t{0}, open.handle, start, end) != 0) {
        status = 99;
        return;
    }
    double s = 0;
    if (!project(axis, open.handle, e, n, s, status)) {
        status = 99;
        return;
    }
    station = s;
    if (status == 1) {
        from = s;
        to = start;
        return;
    }
    if (status == 2) {
        to = s;
        from = end;
        return;
    }
    std::vector<MainPoint> points;
    if (!main_points(open.handle, points)) {
        station = kNone;
        status = 99;
        return;
    }
    const int16_t seven = 7, round = 2;
    // Stations are compared after the same rounding, otherwise a point on a main point could miss
    // the equality test by a trace of floating-point noise.
    const double sr = RUNDENR8(round, s, seven);
    const size_t count = points.size();
    for (size_t i = 0; i < count; ++i) {
        const double si = RUNDENR8(round, points[i].station, seven);
        const double ei = RUNDENR8(round, points[i].station + points[i].length, seven);
        if (si == sr) {
            // On a main point two elements meet. The one starting here is taken unless flag bit 0
            // asks for the one before; the first and last main points have only one choice. With
            // main points at 0, 100 and 250, station 100 gives 100 to 250, or 0 to 100 with the
            // flag.
            if (i == 0 || (i + 1 < count && !(flags & 1))) {
                from = s;
                to = points[i].station + points[i].length;
            } else {
                from = points[i - 1].station;
                to = s;
            }
            break;
        }
        if (ei > sr && i + 1 < count) {
            from = points[i].station;
            to = points[i + 1].station;
            break;
        }
    }
    // Also reached when no element matched; from and to then still hold kNone.
    status = 0;
}

// Reads the alignment just before the station, so that on a main point the values are those of the
// element ending there. The caller's station is moved as well. If the alignment does not open, the
// outputs stay as they were, so callers set them beforehand.
void VOHPPA(const int16_t& axis, double& station, double& e, double& n, double& radius, double& element,
            double& direction, int16_t& status) {
    const OpenAlignment open(axis);
    if (open.handle <= 0) return;
    station -= 1.0e-5;
    ACHSXY(axis, station, e, n, radius, element, direction, status);
}

void WAHPKT(const double& station, const double& a, const double& b, uint8_t& flag) {
    flag = std::fabs(station - a) <= 1.0e-5 || std::fabs(station - b) <= 1.0e-5;
}

// Rounds away from zero to the next multiple of 5: 12 becomes 15 and -12 becomes -15. A value up
// to 0.01 beyond a multiple is returned unchanged, so 10.005 does not jump to 15.
float RUNDE5(const float& value) {
    if (std::fabs(std::fmod(value, 5.0f)) <= 0.01f) return value;
    const float fives = (std::floor(std::fabs(value) / 5.0f) + 1.0f) * 5.0f;
    return value < 0 ? -fives : fives;
}

// Turns a length measured along tangents into one along the curved axis, starting at the station
// in the given direction. When the alignment cannot be read, the length comes back uncorrected.
double DS_KORR(const int16_t& axis, const double& station, const int16_t& direction, const double& length) {
    const double dir = direction < 0 ? -1.0 : 1.0;
    const double L = length;
    const OpenAlignment open(axis);
    double start = 0, end = 0;
    std::vector<MainPoint> points;
    if (open.handle <= 0 || AX_STAE(int16_t{0}, open.handle, start, end) != 0 || !main_points(open.handle, points))
        return L;
    const auto near_main_point = [&](double s) {
        for (const MainPoint& m : points)
            if (std::fabs(m.station - s) < 1.0e-4) return true;
        return false;
    };
    const auto values = [&](double s, double& radius, double& element) {
        double e = 0, n = 0, d = 0;
        int16_t st = 0;
        ACHSXY(axis, s, e, n, radius, element, d, st);
        if (std::fabs(radius) == kCodedStraight) radius = 0;
        return st <= 2;
    };
    double ev = station;
    // On a main point the radius could belong to either neighbour; a small step in the running
    // direction picks the element that the stretch lies on.
    if (near_main_point(ev)) ev += dir * 1.0e-4;
    double r1 = 0, e1 = 0;
    if (!values(ev, r1, e1)) return L;
    const double s = arc_of_tangent(r1, L);
    // The end radius is taken at the end of the stretch, inside it.
    double ev2 = station + dir * s;
    if (near_main_point(ev2)) ev2 -= dir * 1.0e-4;
    ev2 = std::clamp(ev2, start + 1.0e-4, end - 1.0e-4);
    double r2 = 0, e2 = 0;
    if (!values(ev2, r2, e2)) return L;
    // On an element whose radius changes, the mean of both end radii stands for the whole stretch.
    const double rm = (r1 + r2) * 0.5;
    const double lo = std::min(station, ev2), hi = std::max(station, ev2);
    const MainPoint* inside = nullptr;
    for (const MainPoint& m : points) {
        if (m.station > lo + 1.0e-4 && m.station < hi - 1.0e-4) {
            // Keeps the main point met first in the running direction: the lowest station going
            // forward, the highest going back.
            if (inside == nullptr || (dir > 0 ? m.station < inside->station : m.station > inside->station)) inside = &m;
        }
    }
    if (inside == nullptr) return e1 != 0 ? arc_of_tangent(rm, L) : s;
    const double ra = e1 != 0 ? rm : r1, rb = e2 != 0 ? rm : r2;
    const double d = dir > 0 ? inside->station - station : station - inside->station;
    // Tangent length used up by the arc as far as the main point; what is left of the length is
    // then laid out with the radius behind it.
    const double t = ra != 0 ? 2 * ra * std::tan(d / (2 * ra)) : d;
    const double rest = L - t;
    double x = rest;
    if (rb != 0)
        for (int i = 0; i < 99 && 2 * rb * std::tan(x / (2 * rb)) > rest; ++i) x -= 0.001;
    return t + x;
}

// Reads radius and element value of the main track at the far end of the turnout. An alignment
// that does not open gives its negative handle as status, or -1 for handle 0.
void RADWE(const void* record, const double& station, const int16_t& direction, double& radius, double& element,
           int16_t& status) {
    const Pwei r = decode_pwei(record);
    const OpenAlignment open(r.weanrs);
    if (open.handle <= 0) {
        status = open.handle == 0 ? int16_t{-1} : open.handle;
        return;
    }
    const double dir = direction < 0 ? -1.0 : 1.0;
    double s = station + dir * std::fabs(DS_KORR(r.weanrs, station, direction, turnout_length(r)));
    double e = 0, n = 0, d = 0;
    ACHSXY(r.weanrs, s, e, n, radius, element, d, status);
    double at = 0, from = 0, to = 0;
    int16_t vst = 0;
    VONAST(int16_t{0}, r.weanrs, e, n, at, from, to, vst);
    if (vst > 2) {
        status = vst;
        return;
    }
    uint8_t on_main_point = 0;
    WAHPKT(s, from, to, on_main_point);
    if (!on_main_point) return;
    double s1 = 0, s2 = 0, s3 = 0;
    int16_t wst = 0;
    WE_STAT(int16_t{0}, record, r.weanrs, s1, s2, s3, wst);
    // On an element boundary the station moves 1.0e-4 towards the turnout's reference point, so
    // that the second reading comes from the element inside the turnout.
    if (wst >= 0) s += s1 < s ? -1.0e-4 : 1.0e-4;
    ACHSXY(r.weanrs, s, e, n, radius, element, d, status);
}

void RADEIN(void* record, const int16_t& which, const double& radius, const double& offset) {
    Pwei r = decode_pwei(record);
    double value = radius == kCodedStraight ? 0.0 : radius;
    // The offset applies to curves only: 500 with offset 4 is stored as 496, but a straight must
    // stay 0 or it would turn into a tight curve.
    if (value != 0) value -= offset;
    if (which == 0)
        r.weras = value;
    else
        r.werase = value;
    encode_pwei(r, record);
}

// Turns an element value into a transition type: 0 becomes -1, meaning no transition, and others
// their rounded magnitude, so -2.0 gives 2. The cap keeps the cast within int16_t. Types above 1
// give status 1 unless the flag is set.
void UEBTYP(const double& value, const uint8_t& flag, int16_t& type, int16_t& status) {
    status = 0;
    if (value == 0) {
        type = -1;
        return;
    }
    const double whole = std::fabs(std::nearbyint(value));
    type = whole < 32767 ? static_cast<int16_t>(whole) : int16_t{32767};
    if (!flag && type > 1) status = 1;
}

// Swaps main and branch alignment. A negative branch number loses its sign, and with it the mark
// that branch_referenced looks for.
void TAUSSZ(void* record) {
    Pwei r = decode_pwei(record);
    const int16_t main = r.weanrs;
    r.weanrs = static_cast<int16_t>(std::abs(r.weanrz));
    r.weanrz = main;
    r.weabst = 0;
    encode_pwei(r, record);
}

// Stores in wesua how far the next element change lies from the turnout start, if that is within
// the turnout. Situations 1 and 2 measure up to `to`, 3 and 4 back to `from`. With station 100,
// `to` 112 and turnout length 27, situation 1 stores 12.
void SUAEIN(const int16_t& situation, void* record, const int16_t& axis, const double& station, const double& from,
            const double& to, const uint8_t& flag) {
    Pwei r = decode_pwei(record);
    const bool crossing = kind_of(r.wetyp) >= 2;
    const double L = turnout_length(r);
    double d = 0, d2 = 0;
    if (situation == 1 || situation == 2) {
        d = to - station;
        if (crossing) d2 = station - from;
    } else if (situation == 3 || situation == 4) {
        d = station - from;
        if (crossing) d2 = to - station;
    }
    d = round4(d);
    d2 = round4(d2);
    if (std::fabs(d) < 1.0e-5) d = 0;
    if (std::fabs(d2) < 1.0e-5) d2 = 0;
    if (d < L) r.wesua = static_cast<float>(d);
    // A crossing also reaches to the other side of the station, so that distance is used when the
    // first one gave 0.
    if (crossing && r.wesua == 0 && d2 < L) r.wesua = static_cast<float>(d2);
    // RADEIN works on the raw record, so wesua must be encoded before the call, and the record
    // decoded again after it, or the new radius would be overwritten.
    encode_pwei(r, record);
    if (flag && (situation == 3 || situation == 4)) {
        double s = station, e = 0, n = 0, radius = 0, element = 0, dir = 0;
        int16_t st = 0;
        VOHPPA(axis, s, e, n, radius, element, dir, st);
        RADEIN(record, int16_t{0}, radius, static_cast<double>(r.weabst));
        r = decode_pwei(record);
        int16_t type = r.weutyp, ust = 0;
        const uint8_t no = 0;
        UEBTYP(element, no, type, ust);
        r.weutyp = type;
        encode_pwei(r, record);
    }
}

// Carries wesua from the branch arc over to the main arc by way of the tangent length both share.
// Branch radius 200, main radius 500 and wesua 20 give a tangent of 10.008 and a new wesua of
// 20.014. The sign is kept; turnouts with a transition are left alone.
void SUATAU(void* record) {
    Pwei r = decode_pwei(record);
    if (r.wesua == 0 || r.weutyp >= 0) return;
    int st = 0;
    const double r1 = branch_radius(radius_key(1, r), r, st);
    if (r.weras == 0 || r1 == 0) return;
    const double tau = std::fabs(r.wesua / r1);
    const double t = r1 * std::tan(tau / 2);
    const double length = std::fabs(r.weras) * 2 * std::atan(t / std::fabs(r.weras));
    r.wesua = static_cast<float>(with_sign(length, r.wesua));
    encode_pwei(r, record);
}

namespace {

bool branch_referenced(const Pwei& r) { return r.weanrz < 0 || bit(r.wetyp, 14); }

// Alignment point, radius and direction at a station; false past its ends.
bool at_station(int16_t axis, double s, Point& p, double& radius) {
    double element = 0;
    int16_t st = 0;
    ACHSXY(axis, s, p.e, p.n, radius, element, p.t, st);
    if (std::fabs(radius) == kCodedStraight) radius = 0;
    return st <= 2;
}

// Length of the tangent polygon from the station to s equal to |L|.
double main_length(int16_t axis, const Pwei& r, double station, double L) {
    Point p1;
    double radius = 0;
    if (!at_station(axis, station, p1, radius)) return std::fabs(L);
    double a = station, b = station + L;
    const int16_t snap = 11;
    // If both ends sit on main points and the length is exactly wesua, it was measured between
    // them already and is not reduced.
    if (AX_NEXTHP(snap, axis, 1.0e-4, a) == 1 && AX_NEXTHP(snap, axis, 1.0e-4, b) == 1 &&
        std::fabs(L) == std::fabs(r.wesua))
        return std::fabs(L);
    // The search starts at the full length and walks back towards the station. One step of 1.0e-4
    // is finer than the 0.0002 accepted below, so the match is not stepped over.
    const double step = L < 0 ? 1.0e-4 : -1.0e-4;
    double s = station + L;
    // Checked before the cast below, since converting an infinite or NaN value to long is
    // undefined.
    if (!std::isfinite(L)) return std::fabs(L);
    const double span = std::fabs(L) / 1.0e-4;
    const long steps = span < 1.0e7 ? static_cast<long>(span) : 10000000L;
    for (long i = 0; i <= steps; ++i, s += step) {
        Point p2;
        if (!at_station(axis, s, p2, radius)) break;
        const double sn = std::sin(p1.t - p2.t);
        // Nearly parallel tangents have no usable intersection, and the divisor below, which
        // equals this sine, would be close to 0.
        if (std::fabs(sn) < 7.0e-7) return std::fabs(L);
        // Intersection of the tangents at both points.
        const double de = p2.e - p1.e, dn = p2.n - p1.n;
        const double k = (de * std::cos(p2.t) - dn * std::sin(p2.t)) /
                         (std::sin(p1.t) * std::cos(p2.t) - std::cos(p1.t) * std::sin(p2.t));
        const double ie = p1.e + k * std::sin(p1.t), in = p1.n + k * std::cos(p1.t);
        const double c = std::fabs(std::fabs(L) - STRECKE(p1.e, p1.n, ie, in) - STRECKE(p2.e, p2.n, ie, in));
        if (c <= 0.0002) break;
    }
    return std::fabs(station - s);
}

}  // namespace

// Measures one stretch twice: `main` along the main track, `branch` as the mean branch arc over
// samples of the main radius. The record itself is not changed.
void WLREDU_ABSCHN(void* record, const int16_t& direction, const double& station, const double& length, double& main,
                   double& branch, int16_t& status) {
    Pwei r = decode_pwei(record);
    status = 0;
    const double L = direction < 0 ? -std::fabs(length) : length;
    const int16_t axis = r.weanrs;
    main = main_length(axis, r, station, L);
    bool inside = false, outside = false;
    inside_outside(r, inside, outside);
    // Key 2 or 3 computes the branch from the main track, 0 or 1 the reverse for turnouts
    // referenced to the branch.
    const int key = (inside ? 2 : 3) - (branch_referenced(r) ? 2 : 0);
    const double saved = r.weras;
    int worst = 0;
    const auto arc = [&](double x) {
        Point p;
        double radius = 0;
        at_station(axis, x, p, radius);
        // branch_radius takes the main radius from weras for these keys, so the sampled radius is
        // put there for the call.
        r.weras = radius;
        int st = 0;
        const double rb = branch_radius(key, r, st);
        if (st == 2) worst = 2;
        return rb != 0 ? std::fabs(2 * rb * std::atan(std::fabs(L) / 2 / rb)) : 0.0;
    };
    const double end = station + L;
    const double sign = L < 0 ? -1.0 : 1.0;
    const double a0 = arc(station);
    double second = station + sign;
    if ((second - end) * sign > 0) second = end;
    const double a1 = arc(second);
    const double m0 = a1 != 0 ? (a0 + a1) * 0.5 : a0 * 0.5;
    // Half the difference of the first two arcs sets the scale for the step. Arcs of 19.90 and
    // 19.96 give 0.03: while the mean moves less than that the step doubles, when it moves more
    // the step halves.
    const double q = std::fabs(m0 - a0);
    double sum = 0, m = 0, previous = 0, step = 1;
    int samples = 0, ends = 0;
    double x = station;
    // The count bounds the loop because repeated halving can make the step very small. The end is
    // sampled twice, and straight places do not enter the mean.
    for (int i = 0; i < 32767 && ends < 2; ++i) {
        if ((x - end) * sign >= 0) {
            x = end;
            ++ends;
        }
        Point p;
        double radius = 0;
        at_station(axis, x, p, radius);
        if (std::fabs(radius) > kCodedStraight) {
            sum += arc(x);
            ++samples;
            previous = m;
            m = sum / samples;
            if (samples >= 2) {
                const double d = q - std::fabs(m - previous);
                if (d > 0.0001) step *= 2;
                if (d < -0.0001) step *= 0.5;
            }
        }
        x += sign * step;
    }
    r.weras = saved;
    branch = m;
    status = static_cast<int16_t>(worst);
}

// Adjusts the branch's transition length until the transition, set back from its end point, starts
// where the turnout geometry wants it. The length is weulae, or weulaa for a turnout referenced to
// the branch.
void KOR_WEULAE(void* record, int16_t& status) {
    status = 0;
    Pwei r = decode_pwei(record);
    if (r.weutyp < 0) return;
    const bool referenced = branch_referenced(r);
    const double pi = std::acos(-1.0);
    for (int round = 1; round <= 20; ++round) {
        int st = 0;
        const Transition tr = transition_parameters(referenced ? 0 : 2, r, st);
        // A straight counts as an immensely large radius, so that it sorts as the flat end of the
        // transition.
        const auto size = [](double radius) { return radius == 0 ? 1.0e300 : std::fabs(radius); };
        const bool falling = size(tr.r1) > size(tr.r2);
        const double big = falling ? tr.r1 : tr.r2, small = falling ? tr.r2 : tr.r1;
        int first = -1, second = 2;
        if (r.wesua == 0) {
            first = -1;
            second = 2;
        } else if (r.weras == 0 && r.werase != 0) {
            first = 6;
        } else if (r.weras != 0 && r.werase == 0) {
            second = 6;
        } else if (r.wesua > 0) {
            second = 6;
        } else {
            first = 6;
        }
        if (referenced) {
            if (first == 6) first = 5;
            if (second == 6) second = 5;
            if (second == 2) second = 0;
        }
        // The points were chosen for a radius that falls along the turnout; with a rising one the
        // transition is built from the other end.
        if (!falling) std::swap(first, second);
        if (std::fabs(tr.l) > 10000) break;
        // A clothoid turns by A² / 2R², so A 100 and R 50 give 2 rad. Beyond a full turn the
        // correction stops.
        if (r.weutyp == 0 && small != 0 && tr.a * tr.a / (2 * small * small) > 2 * pi) break;
        const auto point = [&](int p) {
            if (p < 0) return Point{r.werw, r.wehw, r.wetawi};
            int pst = 0;
            return characteristic_point(p, r, pst);
        };
        const Point from = point(first), to = point(second);
        // The transition set back from its end: where it would start.
        double t = to.t, u = 0, v = 0, dt = 0;
        int16_t kst = 0;
        WEUKOR(r.weutyp, big, small, tr.l, tr.l1, tr.l2, tr.a, t, to.e, to.n, u, v, dt, kst);
        const double ts = to.t - dt;
        const double se = to.e - (u * std::cos(ts) + v * std::sin(ts));
        const double sn = to.n - (v * std::cos(ts) - u * std::sin(ts));
        // Dividing by the round number damps the correction: round 3 applies a third of the
        // distance, which keeps the length from swinging back and forth.
        const double gap = STRECKE(from.e, from.n, se, sn) / round;
        // Written as a negation so that a NaN gap ends the loop too.
        if (!(gap > 0.0001)) break;
        double way = K_RIWI(from.e, from.n, se, sn), heading = r.wetawi;
        const bool ahead = DIFFWINK(way, heading) < pi / 2;
        const double signed_gap = (ahead == (size(tr.r1) > size(tr.r2))) ? gap : -gap;
        if (referenced)
            r.weulaa = static_cast<float>(r.weulaa + signed_gap);
        else
            r.weulae = static_cast<float>(r.weulae + signed_gap);
    }
    encode_pwei(r, record);
}

// Sets transition lengths and end radius of a turnout whose main track changes curvature, then has
// the branch length corrected. Turnouts without a transition (weutyp below 0) stay unchanged.
void WLREDU(void* record, const double& station, const double& offset, const int16_t& direction, int16_t& status) {
    status = 0;
    Pwei r = decode_pwei(record);
    if (r.weutyp < 0) return;
    const OpenAlignment open(r.weanrs);
    if (open.handle <= 0) {
        status = open.handle == 0 ? int16_t{-1} : open.handle;
        return;
    }
    const double dir = direction < 0 ? -1.0 : 1.0;
    const double sua = std::fabs(r.wesua);
    // Where the transition lies: set back by the change length up to the
    // turnout end, or from the start over the change length only (the
    // main track's end radius then stays).
    const bool straight_start = r.weras == 0, straight_end = r.werase == 0;
    const bool curved_then_straight = !straight_start && straight_end;
    // If just one end is straight, a straight start means set back; otherwise the sign of wesua
    // decides. With webla 33 and wesua 10, set back gives 23 starting 10 further on, not set back
    // gives 10 from the station.
    const bool set_back = straight_start != straight_end ? straight_start : r.wesua < 0;
    double start = station, L = r.webla;
    bool to_end = true;
    if (set_back) {
        L = r.webla - sua;
        start = station + dir * sua;
    } else if (r.wesua != 0 || curved_then_straight) {
        L = sua;
        to_end = false;
    }
    double main = 0, branch = 0;
    WLREDU_ABSCHN(record, direction, start, L, main, branch, status);
    r.weulaa = static_cast<float>(main);
    r.weulae = static_cast<float>(branch);
    if (to_end) {
        Point p;
        double radius = 0, element = 0;
        int16_t st = 0;
        double s = station + dir * (sua + r.weulaa);
        ACHSXY(r.weanrs, s, p.e, p.n, radius, element, p.t, st);
        // Stored first because inside_outside and branch_radius read the main track's end radius
        // from werase; for a branch reference it is then replaced by the branch's.
        r.werase = radius;
        if (branch_referenced(r)) {
            bool inside = false, outside = false;
            inside_outside(r, inside, outside);
            int zst = 0;
            double end_radius = branch_radius(inside ? 6 : 7, r, zst);
            if (inside && zst == 2) end_radius -= kCodedStraight;
            r.werase = with_sign(end_radius, r.weras);
        }
        if (r.werase == kCodedStraight) r.werase = 0;
        if (r.werase != 0) r.werase -= offset;
    }
    // Must come after weulaa has served as the main length above. For a branch reference the two
    // lengths trade places, which is the layout KOR_WEULAE expects in the record.
    if (branch_referenced(r)) std::swap(r.weulaa, r.weulae);
    encode_pwei(r, record);
    int16_t kst = 0;
    KOR_WEULAE(record, kst);
}
