// Drawing the project turnouts: the drawing switches and their menu items,
// the selection bits, the outline of every turnout kind built from straight,
// arc and element pieces, its hatching, the start mark and the clearance
// marker symbol. Outline points are kept (at most 100) for the hatching.
#include "weiche/drawing.h"

#include <cmath>
#include <cstring>

#include "alndraw/alndraw.h"
#include "alnbase/geom.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "geom_internal.h"
#include "screen/textout.h"
#include "state.h"
#include "velk/le.h"
#include "weiche/files.h"
#include "weiche/geometry.h"
#include "weiche/list.h"
#include "weiche/marker.h"
#include "weiche/plane.h"

namespace weiche {
namespace {

// Draws turnouts on the site plan piece by piece and keeps outline points as it goes. EW_ZALL
// walks the project file, or the turnout list when the file is not available, and hands the
// records it can read to EW_ZCH, which tests visibility and switches, sets the colour and picks
// the outline for the kind. Pieces draw at once and may also add points; many start at o.last(),
// so their order is the order of the ring that hatch() fills. Drawing and menu share g_switches:
// bit 0 turnouts, bit 1 labels, bit 2 hatching.
const double kPi = std::acos(-1.0);
constexpr int16_t kMaxPoints = 100;
constexpr int16_t kTxtMenu = 7811;
constexpr int16_t kCodeHatching = 705, kCodeLabels = 706, kCodeTurnouts = 707, kCodeBehind = 303;
constexpr int kMaxSteps = 100000;

int16_t g_switches = 0;
int16_t g_nesting = 0;

// The outline of one turnout: points in site-plan coordinates, from the
// heap as the drawing of every turnout takes them.
struct Outline {
    double* xs = nullptr;
    double* ys = nullptr;
    float* fx = nullptr;
    float* fy = nullptr;
    int16_t n = 0;
    velk::addr32_t a[4] = {0, 0, 0, 0};
    bool ok = false;

    Outline() {
        // 800 bytes hold 100 doubles and 400 bytes 100 floats, the count in kMaxPoints; they have
        // to change together. If one block is refused, ok ends false, the pointers stay null and
        // add() must not be called; the destructor still returns the blocks that were granted.
        const int16_t sizes[4] = {800, 800, 400, 400};
        ok = true;
        for (int i = 0; i < 4; ++i)
            if (HEAP_ALLO(sizes[i], a[i]) != 0 || a[i] == 0) ok = false;
        if (!ok) return;
        xs = static_cast<double*>(velk::from_addr(a[0]));
        ys = static_cast<double*>(velk::from_addr(a[1]));
        fx = static_cast<float*>(velk::from_addr(a[2]));
        fy = static_cast<float*>(velk::from_addr(a[3]));
    }
    ~Outline() {
        for (velk::addr32_t& p : a)
            if (p != 0) HEAP_FREE(p);
    }
    Outline(const Outline&) = delete;
    Outline& operator=(const Outline&) = delete;

    void add(double x, double y) {
        // Points beyond the hundredth are dropped without notice; last() then keeps returning the
        // hundredth, though the drawing has gone on.
        if (n >= kMaxPoints) return;
        xs[n] = x;
        ys[n] = y;
        ++n;
    }
    void add(const Point& p) { add(p.e, p.n); }
    Point last() const { return n > 0 ? Point{xs[n - 1], ys[n - 1], 0} : Point{}; }
};

void line(const Point& a, const Point& b) { LGR_LINIE(a.e, a.n, b.e, b.n); }

bool outside(double x, double y, double& distance) {
    distance = 0;
    return LGR_KATEST(x, y, distance) != 0;
}

// A straight (radius 0) or an arc; mode 1 adds points to the outline.
void piece(int mode, const Point& from, double dir, float len, double radius, Outline& o) {
    if (radius == 0) {
        const Point end = along(from, len, dir);
        line(from, end);
        if (mode == 1) o.add(end);
        return;
    }
    // Bearings count clockwise from north, so a positive radius has its centre to the right and
    // the start, seen from the centre, at dir - 90 degrees. The swept angle carries the sign of
    // the radius: length 10 and radius -200 give -0.05, a turn to the left.
    const Point centre = along(from, radius, dir + kPi / 2);
    const double start = radius > 0 ? dir - kPi / 2 : dir + kPi / 2;
    const double total = len / radius;
    const double r = std::fabs(radius);
    const double step9 = PIXFAK(int16_t{9}) / radius;
    if (!(std::fabs(step9) > 0) || !std::isfinite(total)) return;
    const int16_t entry = o.n;
    double phi = 0;
    double px = from.e, py = from.n;
    int chord = 0;
    for (int i = 0; i < kMaxSteps; ++i) {
        if (std::fabs(phi) >= std::fabs(total)) break;
        double step = step9;
        double distance = 0;
        // A point that lies outside by some distance cannot come into view before the arc has run
        // that far, so the step may grow to it. Long arcs beyond the view cost few chords this
        // way.
        if (outside(px, py, distance)) {
            const double jump = distance / radius;
            if (std::fabs(jump) > std::fabs(step)) step = jump;
        }
        phi += step;
        if (std::fabs(phi) >= std::fabs(total)) phi = total;
        const double a = start + phi;
        const double x = centre.e + r * std::sin(a), y = centre.n + r * std::cos(a);
        LGR_LINIE(px, py, x, y);
        ++chord;
        // Thins the points: the first chord is kept and those where entry + chord divides by 4.
        // With 3 points already there, chords 1, 5 and 9 are added; with none, chords 1, 4 and 8.
        // The end point follows after the loop, as the next piece may start at o.last().
        if (mode == 1 && len > 0 && (chord == 1 || (entry + chord) % 4 == 0)) o.add(x, y);
        px = x;
        py = y;
    }
    if (mode == 1 && len > 0 && (o.n == 0 || o.xs[o.n - 1] != px || o.ys[o.n - 1] != py)) o.add(px, py);
}

// Reverses the outline points first..last (0-based).
void reverse(int first, int last, Outline& o) {
    for (int i = 0; i < (last - first + 1) / 2; ++i) {
        std::swap(o.xs[first + i], o.xs[last - i]);
        std::swap(o.ys[first + i], o.ys[last - i]);
    }
}

void element(int16_t mode, const Point& from, double bearing, double rend, double param, double rstart, Outline& o) {
    // EB_ZCH takes north before east and an angle counted from east towards north, hence pi/2
    // minus the bearing. It also clears a bit in its mode argument, so mode has to be a copy here.
    const float dir = static_cast<float>(kPi / 2 - bearing);
    EB_ZCH(mode, from.n, from.e, dir, rend, param, rstart, o.xs, o.ys, o.n);
}

// A transition piece of the turnout between two of its points.
void transition(int mode, const Point& p0, const Point& p1, const Pwei& r, Outline& o) {
    int status = 0;
    const Transition t = transition_parameters(mode, r, status);
    // The sign of the length tells which of the two points the element starts from. Its parameter
    // holds the kind in the ten thousands with the length on top: length -30 becomes -10030, kind
    // 1. first marks where the new points begin, so a reversal leaves the earlier outline alone.
    const Point& from = t.l >= 0 ? p1 : p0;
    const int16_t first = o.n;
    element(int16_t{13}, from, from.t, t.r2, std::copysign(10000.0 + std::fabs(t.l), t.l), t.r1, o);
    if ((t.l < 0 && mode == 0) || (t.l > 0 && mode == 2)) reverse(first, o.n - 1, o);
}

double fold(double a) {
    a = std::fabs(a);
    // Differences of bearings can come out near a full turn: 6.2 becomes 0.083. This suits the
    // flat angles of a turnout; a true angle above 45 degrees would be turned into the rest of the
    // full circle.
    if (a > kPi / 4) a = 2 * kPi - a;
    return a;
}

Point point_of(int i, const Pwei& r) {
    int status = 0;
    return characteristic_point(i, r, status);
}

void hatch(const Outline& o, double direction, const Pwei& r) {
    if (o.n < 1 || (g_switches & 4) == 0) return;
    double x0 = 0, y0 = 0;
    LAG_XYNULL(int16_t{1}, x0, y0);
    const int16_t n = o.n < kMaxPoints ? o.n : kMaxPoints;
    for (int i = 0; i < n; ++i) {
        // The origin is taken off in double before narrowing. A float near 4500000 moves in steps
        // of 0.5, too coarse for an outline.
        o.fx[i] = static_cast<float>(o.xs[i] - x0);
        o.fy[i] = static_cast<float>(o.ys[i] - y0);
    }
    const float spacing = bit(r.wetyp, 6) ? 1.0f : 0.1f;
    const float cs = static_cast<float>(std::sin(direction)), sn = static_cast<float>(std::cos(direction));
    SSHRAF(int16_t{0}, o.fx, o.fy, n, spacing, cs, sn, int16_t{0});
}

// branch_values fills this except for P5 and P6, which one_branch adds when wesua is not 0. P4 is
// set in the short form alone, so kind1_outline works out its own. Rz is signed for the way back
// to the start; the way out uses -Rz.
struct Values {
    Point S, P0, P2, P3, P4, P5, P6;
    double L1 = 0, L2 = 0, L3 = 0, L4 = 0;
    double Rm = 0, Rz = 0, Rb = 0;
    double d2t = 0, d3t = 0;
};

void kind1_outline(const Pwei& r, const Values& v, Outline& o) {
    const Point& S = v.S;
    Point P0 = v.P0, P2 = v.P2, P3 = v.P3;
    const Point P4 = point_of(4, r);
    const double aR = acot(r.weneir);
    const double a2 = r.wenei2 == 0 ? 0.0 : -acot(r.wenei2);
    if (r.weulaa == 0 && r.weulae == 0) {
        double len = v.L1;
        // The straight end of length wed is drawn with line() and not added, so the hatched ring
        // closes from P4 to P3 and the main piece is shortened by it.
        if (r.wed != 0) {
            line(P4, P0);
            line(P3, P2);
            line(P0, P2);
            len = r.webla - std::fabs(r.wed);
        }
        piece(1, S, S.t, static_cast<float>(len), v.Rm, o);
        line(P4, P3);
        o.add(P3);
        double xe = 0, yn = 0, dX = 0;
        BOENDP(S.e, S.n, S.t, -v.Rz, aR, xe, yn, dX);
        const double R2 = with_sign(r.weraz2, -r.weneil);
        piece(1, o.last(), v.d2t, static_cast<float>(std::fabs(a2 * r.weraz2)), R2, o);
        piece(1, o.last(), dX + kPi, static_cast<float>(std::fabs(aR * r.weraz)), v.Rz, o);
        return;
    }
    const double t1 = P0.t + kPi;
    double d3 = 0;
    if (r.weulae != 0) {
        const double R2 = with_sign(r.weraz2, -r.weneil);
        // Clothoid parameter from A*A = L*R: length 30 and radius 500 give about 122.5. P3 then
        // moves to the end of the circular arc, and d3 turns by the clothoid's angle; v.P3 keeps
        // the old point for the straight end below.
        const double A = std::sqrt(std::fabs(r.weulae * R2));
        double l = 0, tau = 0, w = 0, vv = 0;
        KLOTXY(R2, A, l, tau, w, vv);
        P3 = along(along(P3, vv, v.d3t), w, v.d3t + kPi / 2);
        d3 = v.d3t + tau - kPi;
    } else {
        d3 = v.d3t + kPi;
    }
    const double R2 = with_sign(r.weraz2, r.weneil);
    double xe = 0, yn = 0, dX = 0;
    // Finds the far end X of the arc with radius R2 and its bearing dX, which the pieces below
    // need. From here on the ring runs out along the branch and back along the main track, the
    // reverse of the form without transitions.
    BOENDP(P3.e, P3.n, d3, R2, a2, xe, yn, dX);
    const Point X{xe, yn, dX};
    const double l2 = std::fabs(a2 * R2);
    if (r.weulaa != 0) {
        const double p = std::copysign(10000.0 + std::fabs(r.weulaa), r.weulaa);
        if (r.wenei2 == 0) {
            const int16_t first = o.n;
            element(int16_t{13}, S, r.wetawi, r.weulae == 0 ? -R2 : R2, -p, with_sign(v.Rz, R2), o);
            reverse(first, o.n - 1, o);
        } else {
            element(int16_t{13}, X, dX, R2, p, v.Rz, o);
        }
    }
    piece(1, o.last(), dX, static_cast<float>(l2), R2, o);
    if (r.weulae != 0) {
        const double p = std::copysign(10000.0 + std::fabs(r.weulae), -r.weulae);
        const int16_t first = o.n;
        if (r.wenei2 == 0) {
            const Point C2 = point_of(2, r);
            element(int16_t{13}, C2, C2.t, R2, -p, with_sign(v.Rz, R2), o);
        } else {
            element(int16_t{13}, P3, d3, R2, p, 0.0, o);
            reverse(first, o.n - 1, o);
        }
    }
    line(o.last(), P4);
    o.add(P4);
    const double len = r.wed != 0 ? r.webla - std::fabs(r.wed) : v.L1;
    piece(1, P4, t1, static_cast<float>(len), v.Rm, o);
    if (r.wed != 0) {
        // The straight end runs to P3 as computed, not to the point moved
        // back by the end transition above.
        line(P4, P0);
        line(P0, P2);
        line(P2, v.P3);
    }
}

// The points, lengths and radii of a turnout with one branch.
Values branch_values(const Pwei& r, const Parts& parts, bool short_form, bool short_a, int k1, double rz0) {
    Values v;
    v.S = Point{r.werw, r.wehw, r.wetawi};
    v.P0 = point_of(0, r);
    v.P2 = point_of(2, r);
    v.P3 = point_of(3, r);
    if (short_form) v.P4 = point_of(4, r);
    const float dS = static_cast<float>(r.wetawi);
    // Bearings are narrowed to float before they are subtracted, so ones that differ by double
    // rounding usually give exactly 0, which the test of a3 below depends on.
    const double a1 = fold(static_cast<float>(v.P0.t) - dS);
    const double a2 = fold(static_cast<float>(v.P3.t) - dS);
    const double a3 = fold(static_cast<float>(v.P2.t) - static_cast<float>(v.P3.t));
    const double a4 = short_form ? fold(static_cast<float>(v.P4.t) - dS) : 0.0;
    v.d2t = RIWINK(v.P2.t, kPi);
    v.d3t = RIWINK(v.P3.t, kPi);
    v.L1 = std::fabs(r.weras * a1);
    v.L2 = std::fabs(rz0 * a2);
    v.L3 = std::fabs(r.weras * a3);
    v.L4 = std::fabs(r.weras * a4);
    // A straight main track has no radius to multiply an angle with, so its lengths come from the
    // record. wetla 17 and webla 33 cap L4 at 33, as twice 17 is more.
    if (r.weras == 0) {
        v.L1 = r.webla;
        v.L3 = std::fabs(r.wed);
        if (short_form) v.L4 = 2 * r.wetla > r.webla ? r.webla : 2 * r.wetla;
        if (short_a && parts.b1 + r.wetla < r.webla) v.L4 = parts.b1 + r.wetla;
    } else if (a3 == 0) {
        v.L3 = std::fabs(r.wed);
    }
    if (rz0 == 0) v.L2 = 2 * (std::fabs(r.wed) + r.wetla);
    v.Rz = with_sign(rz0, -r.weneil);
    v.Rm = r.weras;
    // Rz is signed for travel back to the start and Rm for travel out, so the opposite sign under
    // key 2 means that both tracks curve the same way, and the equal sign under key 3 that they
    // curve apart.
    if (k1 == 2) v.Rm = with_sign(r.weras, -v.Rz);
    if (k1 == 3) v.Rm = with_sign(r.weras, v.Rz);
    v.Rb = r.weras == 0 ? 0.0 : with_sign(r.weras, v.Rz);
    return v;
}

// The outline without a transition: the branch's arcs and straights.
void plain_outline(const Pwei& r, Values& v, bool short_form, int k1, bool z, double rz2, Outline& o) {
    const Point& S = v.S;
    const float dSd = static_cast<float>(S.t);
    const double d6t = v.P6.t + kPi;
    auto f = [](double x) { return static_cast<float>(x); };
    if (r.wesua == 0) {
        if (!short_form) {
            piece(1, S, dSd, f(v.L1), v.Rm, o);
            line(v.P0, v.P2);
            o.add(v.P2);
            piece(1, o.last(), v.d2t, f(v.L3), v.Rb, o);
            piece(1, o.last(), v.d3t, f(v.L2), v.Rz, o);
        } else {
            // In the short form the hatched ring is S, P4, P3 and back. What lies beyond P4 and P3
            // is drawn in mode 0 or with line() and stays out of the points, so the last piece
            // still starts at P3 through o.last().
            piece(1, S, dSd, f(v.L4), v.Rm, o);
            line(v.P4, v.P3);
            o.add(v.P3);
            line(v.P0, v.P2);
            piece(0, v.P2, v.d3t, f(v.L3), v.Rb, o);
            if (r.werase == 0)
                line(v.P4, v.P0);
            else
                piece(0, v.P4, v.P4.t, f(std::fabs((v.P0.t - v.P4.t) * r.weras)), v.Rm, o);
            piece(1, o.last(), v.d3t, f(v.L2), v.Rz, o);
        }
        return;
    }
    if (r.weras == 0 && r.werase == 0) return;
    const int k2 = radius_key(2, r);
    if (r.werase != 0) {
        // wesua splits the length at P5: webla 40 and wesua 15 leave 25 behind the split. The way
        // back mirrors this, first L5 from P2 with R6, then wesua with the bearing of P6 reversed.
        const double L5 = r.webla - r.wesua;
        double R5 = 0, R6 = 0;
        if (r.weras == 0) {
            R5 = r.werase;
            if (k2 == 4) R5 = with_sign(r.werase, -v.Rz);
            if (k2 == 5) R5 = with_sign(r.werase, v.Rz);
            R6 = z ? r.werase : with_sign(rz2, v.Rz);
            line(S, v.P5);
            o.add(v.P5);
        } else {
            int st = 0;
            const double r7 = branch_radius(k1, r, st);
            v.Rz = with_sign(r7, -r.weneil);
            if ((r.weanrz < 0 || bit(r.wetyp, 14)) && r.wed < 0) {
                R5 = -v.Rz;
                R6 = v.Rz;
            } else {
                R5 = with_sign(r.werase, v.Rm);
                R6 = z ? R5 : with_sign(rz2, -r.weneil);
            }
            piece(1, S, dSd, r.wesua, v.Rm, o);
        }
        if (!short_form) {
            piece(1, o.last(), v.P5.t, f(L5), R5, o);
            line(v.P0, v.P2);
            o.add(v.P2);
            piece(1, o.last(), v.d2t, f(L5), R6, o);
            piece(1, o.last(), d6t, r.wesua, v.Rz, o);
        } else {
            line(v.P5, v.P6);
            o.add(v.P6);
            piece(1, o.last(), d6t, r.wesua, v.Rz, o);
            piece(0, v.P5, v.P5.t, f(L5), R5, o);
            line(v.P0, v.P2);
            piece(0, v.P2, v.d2t, f(L5), R6, o);
        }
        return;
    }
    const double L6 = r.webla - r.wesua;
    const double R6 = z ? 0.0 : with_sign(r.weraz, v.Rz);
    piece(1, S, dSd, r.wesua, v.Rm, o);
    if (!short_form) {
        line(v.P5, v.P0);
        o.add(v.P0);
        line(v.P0, v.P2);
        o.add(v.P2);
        piece(1, o.last(), v.d2t, f(L6), R6, o);
        piece(1, o.last(), d6t, r.wesua, v.Rz, o);
    } else {
        line(v.P5, v.P6);
        o.add(v.P6);
        piece(1, o.last(), d6t, r.wesua, v.Rz, o);
        line(v.P5, v.P0);
        line(v.P0, v.P2);
        piece(0, v.P2, v.d2t, f(L6), R6, o);
    }
}

// The outline with a transition inside the turnout.
void transition_outline(const Pwei& r, const Values& v, int kind, int k1, bool z, double rz2, Outline& o) {
    const Point& S = v.S;
    const float dSd = static_cast<float>(S.t);
    const double d6t = v.P6.t + kPi;
    auto f = [](double x) { return static_cast<float>(x); };
    if (r.wesua == 0) {
        transition(0, S, v.P0, r, o);
        line(o.last(), v.P3);
        o.add(v.P0);
        transition(2, S, v.P3, r, o);
        return;
    }
    if (r.weras == 0 && r.werase == 0) return;
    if (r.weras == 0) {
        line(S, v.P5);
        o.add(v.P5);
        transition(0, v.P5, v.P0, r, o);
        line(o.last(), v.P2);
        o.add(v.P2);
        transition(2, v.P6, v.P2, r, o);
        piece(1, v.P6, d6t, r.wesua, v.Rz, o);
        return;
    }
    // The sign of wesua says where the transition lies: positive, between S and P5 with arcs
    // behind it; negative, behind P5 with arcs in front, as in the next block.
    if (r.werase != 0 && r.wesua > 0) {
        const double L5 = r.webla - std::fabs(r.wesua);
        const double R5 = with_sign(r.werase, v.Rm);
        const double R6 = z ? r.werase : with_sign(rz2, v.Rz);
        transition(0, S, v.P5, r, o);
        piece(1, v.P5, v.P5.t, f(L5), R5, o);
        line(o.last(), v.P3);
        o.add(v.P3);
        piece(1, v.P3, v.d3t, f(L5), R6, o);
        transition(2, S, v.P6, r, o);
        return;
    }
    if (r.werase != 0) {
        piece(1, S, dSd, std::fabs(r.wesua), v.Rm, o);
        transition(0, v.P5, v.P0, r, o);
        line(o.last(), v.P2);
        o.add(v.P2);
        transition(2, v.P6, v.P2, r, o);
        piece(1, v.P6, d6t, std::fabs(r.wesua), v.Rz, o);
        return;
    }
    const double L6 = r.webla - r.wesua;
    int st = 0;
    const double rz1 = branch_radius(k1, r, st);
    const double R6 = z ? 0.0 : with_sign(rz1, v.Rz);
    // F closes the ring at P5 and P6: the rest up to P0 and P2 is drawn without adding points, so
    // the hatching covers the transition part alone.
    const bool F = z && kind == 0 && bit(r.wetyp, 0) && !bit(r.wetyp, 2);
    transition(0, S, v.P5, r, o);
    line(v.P5, v.P0);
    if (!F) o.add(v.P0);
    line(v.P0, v.P2);
    if (!F) o.add(v.P2);
    piece(F ? 0 : 1, v.P2, v.d3t, f(L6), R6, o);
    if (F) line(v.P5, v.P6);
    transition(2, S, v.P6, r, o);
}

// Outline of a turnout with one branch (kinds 0 and 1).
void one_branch(const Pwei& r, Outline& o) {
    const bool b0 = bit(r.wetyp, 0), b3 = bit(r.wetyp, 3), has_d = r.wed != 0;
    const bool short_a = has_d && b0 && b3 && r.wengrf > std::fabs(r.weneil);
    const bool short_b = has_d && b0 && !b3;
    const bool short_form = short_a || short_b;
    const Parts parts = part_lengths(r);
    const int kind = kind_of(r.wetyp);
    const bool z = straight_branch_end(r);
    const int k1 = r.weras != 0 ? radius_key(1, r) : 0;
    double rz0 = r.weraz;
    if (r.weras != 0) {
        int st = 0;
        const double b = branch_radius(k1, r, st);
        rz0 = st == 1 ? r.weraz : b;
    }
    Values v = branch_values(r, parts, short_form, short_a, k1, rz0);
    // S has to be the first point: the outline functions add what follows it, and several of their
    // pieces take o.last() as their start.
    o.add(v.S);
    double rz2 = 0;
    if (r.wesua != 0) {
        v.P5 = point_of(5, r);
        v.P6 = point_of(6, r);
        int st = 0;
        rz2 = branch_radius(radius_key(2, r), r, st);
    }
    if (r.weutyp >= 0) {
        transition_outline(r, v, kind, k1, z, rz2, o);
        return;
    }
    if (kind == 1) {
        kind1_outline(r, v, o);
        return;
    }
    plain_outline(r, v, short_form, k1, z, rz2, o);
}

// Outline of crossings and slips (kinds 2 and 3).
void crossing(const Pwei& r, Outline& o) {
    const int kind = kind_of(r.wetyp);
    Point P[12];
    for (int i = 0; i <= 3; ++i) P[i] = point_of(i, r);
    if (kind == 3) {
        P[6] = point_of(6, r);
        P[7] = point_of(7, r);
    }
    if (bit(r.wetyp, 2)) {
        P[8] = point_of(8, r);
        P[9] = point_of(9, r);
    }
    const bool ends = bit(r.wetyp, 2) && bit(r.wetyp, 7);
    if (ends) {
        P[10] = point_of(10, r);
        P[11] = point_of(11, r);
    }
    // Corners in their order round the crossing, closed by the modulo below. Kind 3 with bits 2
    // and 7 gives 1, 0, 10, 2, 3, 11 and six sides, otherwise 1, 0, 2, 3 and four.
    Point ring[6];
    int count = 0;
    ring[count++] = P[1];
    ring[count++] = P[0];
    if (kind == 3 && ends) ring[count++] = P[10];
    ring[count++] = P[2];
    ring[count++] = P[3];
    if (kind == 3 && ends) ring[count++] = P[11];
    for (int i = 0; i < count; ++i) {
        line(ring[i], ring[(i + 1) % count]);
        o.add(ring[i]);
    }
    if (kind == 3) {
        line(P[6], P[7]);
        if (bit(r.wetyp, 2)) line(P[8], P[9]);
    }
    // Hatches square to the line halving the crossing angle: with weneil 9 the angle is 6.34
    // degrees, so the direction is the bearing plus 93.17.
    hatch(o, r.wetawi + 0.5 * acot(r.weneil) + kPi / 2, r);
}

void start_mark(double x, double y, double dir) {
    const Point c{x, y, 0};
    line(along(c, 1.0, dir + kPi / 2), along(c, -1.0, dir + kPi / 2));
}

// The clearance marker symbol: a circle between the two track points and
// a line from each towards it.
void marker_symbol(void* record, const Pwei& r) {
    if (r.wegza == 0) return;
    const int16_t side = r.wegza > 0 ? 1 : 0;
    float dist = r.wegza;
    double xs[4] = {0, 0, 0, 0}, ys[4] = {0, 0, 0, 0};
    // These start values make an empty range, so the loop draws nothing if EWGZEI leaves them as
    // they are. First 1 and last 4 give both pairs, 3 and 4 the second alone.
    int16_t first = 3, last = 0, status = 0;
    double rmin = 0;
    EWGZEI(side, dist, record, xs, ys, first, last, rmin, status);
    // The range names the pairs found, also when one end failed.
    for (int i = first - 1; i + 1 <= last - 1 && i + 1 < 4; i += 2) {
        const Point P{xs[i], ys[i], 0}, Q{xs[i + 1], ys[i + 1], 0};
        double dp = 0, dq = 0;
        const bool p_out = outside(P.e, P.n, dp), q_out = outside(Q.e, Q.n, dq);
        if (p_out && q_out && (dp < dq ? dp : dq) >= std::fabs(r.wegza)) continue;
        const Point M{(P.e + Q.e) / 2, (P.n + Q.n) / 2, 0};
        LGR_KREIS(M.e, M.n, 0.5f, 0.0f, static_cast<float>(2 * kPi));
        // The lines end at the circle of radius 0.5: points 3.5 apart leave 1.25 on either side.
        // At a distance of 1 or less the circle stands without lines.
        const double half = STRECKE(P.e, P.n, Q.e, Q.n) / 2 - 0.5;
        if (half <= 0) continue;
        line(P, along(P, half, K_RIWI(P.e, P.n, M.e, M.n)));
        line(Q, along(Q, half, K_RIWI(Q.e, Q.n, M.e, M.n)));
    }
}

bool aligned_shown(int16_t number) {
    if (number == 0) return false;
    uint8_t shown = 0;
    if (AXZEIV(number, 0.0f, shown) == 1) return true;
    int16_t active = 0;
    GETAKT(active);
    return active == number;
}

}  // namespace

int16_t& drawing_switches() { return g_switches; }

}  // namespace weiche

using namespace weiche;

int16_t WZFLAG(const int16_t& op, const int16_t& bit) {
    // Answers the state after the operation; op 0 asks, 1 sets, 2 clears. Errors are negative and
    // so not zero, which is why the result has to be compared with 1.
    if (bit < 0 || bit > 2) return -1;
    if (op < 0 || op > 2) return -2;
    const int16_t mask = static_cast<int16_t>(1 << bit);
    if (op == 1) g_switches = static_cast<int16_t>(g_switches | mask);
    if (op == 2) g_switches = static_cast<int16_t>(g_switches & ~mask);
    return (g_switches & mask) != 0 ? 1 : 0;
}

void WZEICH(const int16_t& code) {
    if (code == 0) {
        if (KENNSU(kCodeTurnouts) == 0) {
            const int16_t behind = KENNSU(kCodeBehind);
            if (behind > 0) CAM_BLOCK(int16_t{1}, static_cast<int16_t>(behind + 1), kTxtMenu);
        }
    } else {
        const int c = code % 700;
        if (c == 7) {
            // Keeps the menu from showing labels or hatching without turnouts: switching turnouts
            // off clears the three bits, and switching one of the others on sets bit 0 with it.
            // The remainder by 700 accepts 707 and 7 alike.
            if (WZFLAG(int16_t{0}, int16_t{0}) == 1) {
                for (int16_t b = 0; b < 3; ++b) WZFLAG(int16_t{2}, b);
            } else {
                WZFLAG(int16_t{1}, int16_t{0});
            }
        } else if (c == 6 || c == 5) {
            const int16_t b = c == 6 ? int16_t{1} : int16_t{2};
            if (WZFLAG(int16_t{0}, b) == 1) {
                WZFLAG(int16_t{2}, b);
            } else {
                WZFLAG(int16_t{1}, b);
                WZFLAG(int16_t{1}, int16_t{0});
            }
        }
    }
    const int16_t codes[3] = {kCodeHatching, kCodeLabels, kCodeTurnouts};
    const int16_t bits[3] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        const int16_t at = KENNSU(codes[i]);
        if (at > 0) MENMRK(at, static_cast<uint8_t>(WZFLAG(int16_t{0}, bits[i]) == 1 ? 1 : 0));
    }
}

int16_t WZEI_STAT(const int16_t& op, const int16_t& bit, void* record, int16_t& write) {
    if (bit != 0 && bit != 1) return -1;
    if (op < 0 || op > 2) return -2;
    auto* b = static_cast<uint8_t*>(record);
    constexpr int kZflag = 156;
    uint16_t flags = velk::get_le16(b + kZflag);
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    if (op == 0) {
        write = 0;
    } else {
        const uint16_t before = flags;
        flags = op == 1 ? static_cast<uint16_t>(flags | mask) : static_cast<uint16_t>(flags & ~mask);
        velk::put_le16(b + kZflag, flags);
        // The number comes from EW_HDRD and not from the record, so write = 1 presumes that it
        // belongs to the record passed. With a number of 1 or less the flag changes in memory
        // alone.
        if (write == 1) {
            int32_t number = 0;
            EW_HDRD(kProject, int16_t{3}, number);
            // A flag the file did not take is not changed.
            if (number > 1 && EW_SHRP(number, record) != 0) {
                flags = before;
                velk::put_le16(b + kZflag, flags);
            }
        }
    }
    return (flags & mask) != 0 ? 1 : 0;
}

void EB_ZCH(int16_t& mode, const double& north, const double& east, const float& dir, const double& rend,
            const double& param, const double& rstart, double* xs, double* ys, int16_t& n) {
    // Mode mixes bits and decimal digits: 16 draws a cross at the start, 32 skips the early exit
    // for elements out of view, and the rest is read as units for the colour and tens for leaving
    // out the parallels. 45 is 32 + 13, so units 3 and tens 1. The caller's mode comes back
    // without bit 16.
    const bool cross = (mode & 16) != 0;
    const bool always = (mode & 32) != 0;
    mode = static_cast<int16_t>(mode & ~16);
    const int units = (mode & ~32) % 10, tens = ((mode & ~32) / 10) % 10;
    if (units == 0) PLOCOL(int16_t{0});
    if (units == 2) PLOCOL(int16_t{5});
    const int kind = static_cast<int>(std::fabs(param) / 10000.0);
    double r1 = 0, r2 = 0;
    EBRKOR(static_cast<int16_t>(kind == 8 || kind == 10 ? kind : 2), rstart, rend, r1, r2);
    double tau = 0, length = 0, xe = 0, ye = 0, xm = 0, ym = 0;
    EBFORM(rstart, rend, param, tau, length, xe, ye, xm, ym);
    if (!std::isfinite(length) || length == 0) return;
    const double c = std::cos(dir), s = std::sin(dir);
    auto place = [&](double x, double y, double& e, double& nn) {
        // Local y runs to the right of the direction, as positive radii turn.
        e = east + x * c + y * s;
        nn = north + x * s - y * c;
    };
    auto add = [&](double e, double nn) {
        if (n >= 0 && n < kMaxPoints) {
            xs[n] = e;
            ys[n] = nn;
            ++n;
        }
    };
    double pe = east, pn = north;
    add(pe, pn);
    if (cross) {
        const double w = PIXFAK(int16_t{6});
        LGR_LINIE(pe - w * s, pn + w * c, pe + w * s, pn - w * c);
    }
    double distance = 0;
    if (!always && outside(pe, pn, distance) && std::fabs(length) < distance) return;
    const int16_t entry = n;
    const double step = std::copysign(static_cast<double>(PIXFAK(int16_t{15})), length);
    if (!(std::fabs(step) > 0)) return;
    double at = 0;
    int drawn = 0;
    for (int i = 0; i < kMaxSteps && std::fabs(at) < std::fabs(length); ++i) {
        at += step;
        if (std::fabs(at) > std::fabs(length)) at = length;
        double t = 0, rs = 0, x = 0, y = 0;
        EBXYK(static_cast<int16_t>(kind), r1, r2, std::fabs(length), std::fabs(at), t, rs, x, y, 0.0, 0.0, 0.0);
        double e = 0, nn = 0;
        place(x, y, e, nn);
        double d = 0;
        // Far outside, the run skips ahead by the distance without drawing and remembers this
        // point; the next chord then spans the gap. A sample at the very end is exempt and gets
        // its chord.
        if (outside(e, nn, d) && d > std::fabs(step) && std::fabs(at) < std::fabs(length)) {
            at += std::copysign(d, length);
            if (std::fabs(at) > std::fabs(length)) at = length;
            pe = e;
            pn = nn;
            continue;
        }
        LGR_LINIE(pe, pn, e, nn);
        if (units == 1 && drawn == 0) PLOCOL(int16_t{7});
        ++drawn;
        if ((entry + drawn) % 4 == 0) add(e, nn);
        pe = e;
        pn = nn;
        if (i % 5 == 4 && CAT_STOP(int16_t{0}) != 0) return;
    }
    if (n == 0 || xs[n - 1] != pe || ys[n - 1] != pn) add(pe, pn);
    if (tens != 0 || AXZ_FLAG(int16_t{0}, int16_t{1}) != 1) return;
    int16_t active = 0;
    GETAKT(active);
    int16_t number = 0;
    float offset = 0;
    // 11 starts the table and 12 goes on in it until a negative number comes back. A parallel is
    // the element shifted to the right by offset; its mode has tens digit 1, so the inner call
    // does not draw parallels again.
    for (int16_t m = 11, guard = 0; guard < 1000; m = 12, ++guard) {
        ZEITAB(m, number, offset);
        if (number < 0) break;
        if (number != active || offset == 0) continue;
        const double e0 = east + offset * s, n0 = north - offset * c;
        int16_t inner = static_cast<int16_t>(10 + units);
        int16_t scratch = 0;
        double sx[kMaxPoints], sy[kMaxPoints];
        // Parallels are drawn only; their points stay out of the outline.
        EB_ZCH(inner, n0, e0, dir, rend, param, rstart, sx, sy, scratch);
    }
}

void EW_ZCH(const int16_t& mode, void* record) {
    // Mode bit 1 drops the test whether an alignment of the turnout is shown; the view test stays.
    if (WA_KATEST((mode & 2) != 0 ? int16_t{0} : int16_t{1}, record) == 0) return;
    if ((g_switches & 1) == 0) return;
    const Pwei r = decode_pwei(record);
    const int kind = kind_of(r.wetyp);
    if (kind > 3) return;
    int16_t colour = 0;
    if (mode & 1) {
        int16_t w = 0;
        const int16_t s0 = WZEI_STAT(int16_t{0}, int16_t{0}, record, w);
        const int16_t s1 = WZEI_STAT(int16_t{0}, int16_t{1}, record, w);
        // Only bit 0 set has no colour of its own: it is drawn as selected.
        colour = s0 == 1 && s1 == 1 ? 6 : s0 == 0 && s1 == 0 ? 7 : s1 == 1 ? 5 : 6;
    }
    PLOCOL(colour);
    {
        // The inner block ends the outline's life, so its heap blocks are returned before marker
        // and label are drawn.
        Outline o;
        if (!o.ok) {
            BEEP();
            return;
        }
        if (kind >= 2) {
            crossing(r, o);
        } else {
            one_branch(r, o);
            hatch(o, r.weneil < 0 ? r.wetawi - kPi / 4 : r.wetawi + kPi / 4, r);
            start_mark(r.werw, r.wehw, r.wetawi);
        }
    }
    marker_symbol(record, r);
    if ((g_switches & 2) != 0 && PLOFAK(1.5f) > 3.0f) WE_TEXT(int16_t{3}, record);
}

void EW_ZALL(const int16_t& mode) {
    if (WZFLAG(int16_t{0}, int16_t{0}) != 1 || AXZ_FLAG(int16_t{0}, int16_t{0}) != 1) return;
    // A call made while a run is under way beeps and returns without touching the file. A return
    // added after this increment has to take the count back, or later runs would be refused.
    if (++g_nesting > 1) {
        BEEP();
        --g_nesting;
        return;
    }
    const int16_t opened = OP_UNITS(kProject);
    uint8_t record[kPweiSize];
    int32_t drawn = 0;
    if (opened == 1 || opened == 2) {
        double box[4] = {0, 0, 0, 0};
        LGR_MIMA(box);
        MDB_MIMA(box[0], box[1], box[2], box[3]);
        int16_t m = 1;
        int32_t number = 0;
        // The steps are bounded, skipped records (-3) counting too, so the walk ends even if the
        // file keeps delivering. Other nonzero results end it at once.
        for (int32_t left = walk_steps(); left > 0; --left) {
            if (drawn % 3 == 0 && CAT_STOP(int16_t{0}) != 0) break;
            const int16_t st = EW_LESP(int16_t{4}, m, number, record);
            if (st == -3) continue;
            if (st != 0) break;
            EW_ZCH(mode, record);
            ++drawn;
        }
    } else if (list_handle() > 0) {
        const int16_t list = list_handle();
        const int16_t count = STB_INFO(list, int16_t{7});
        uint8_t row[128];
        // i > 0 ends the loop when a count of 32767 makes i wrap to a negative value.
        for (int16_t i = 1; i > 0 && i <= count; ++i) {
            if (drawn % 3 == 0 && CAT_STOP(int16_t{0}) != 0) break;
            if (STB_LES(list, i, velk::to_addr(row)) < 0) continue;
            int16_t m = 0;
            int32_t number = static_cast<int32_t>(velk::get_le32(row + 14));
            if (EW_LESP(int16_t{1}, m, number, record) != 0) continue;
            EW_ZCH(mode, record);
            ++drawn;
        }
    }
    if (opened == 0 || opened == 2) CL_UNITS(kProject);
    --g_nesting;
}

int32_t WA_KATEST(const int16_t& check, const void* record) {
    const Pwei r = decode_pwei(record);
    double distance = 0;
    if (LGR_KATEST(r.werw, r.wehw, distance) != 0) {
        // The distance is measured from the start point, so the turnout may still reach into view
        // by its own length: 20 outside with webla 33 goes on, 50 does not. The negated test also
        // rejects NaN.
        double reach = r.webla;
        if (kind_of(r.wetyp) == 3) {
            const double a = std::fabs(r.wed) + r.wetla, b = std::fabs(r.weulae) + r.weulaa;
            reach = a > b ? a : b;
        }
        if (!(distance < reach)) return 0;
    }
    // One shown alignment of the two is enough. weanrz can be negative, hence the absolute value;
    // number 0 counts as not shown.
    if ((check & 1) != 0 && !aligned_shown(r.weanrs) && !aligned_shown(static_cast<int16_t>(std::abs(r.weanrz))))
        return 0;
    return 1;
}
