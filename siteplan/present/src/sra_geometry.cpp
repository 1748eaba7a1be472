// Geometry and stroke-list primitives of the embankment hatching. The lower
// limits on lengths keep degenerate input (coincident points) finite.
#include <algorithm>
#include <cmath>

#include "sitelib/messages.h"
#include "sra_internal.h"

namespace sitelib::sra {

// Provides distances, bearings, crossings and stroke measures, and edits the stroke list. Angles
// are in gon, 400 to the circle, with bearings clockwise from the y axis. Vertices and strokes
// count from 1 and a segment has the number of its first vertex, so 0 can mean no hit.
// SRA_POLY_CROSS tests segments with SRA_SEG_CROSS, and the gap, turn and segment measures build
// on it. The walk state is one static record that keeps its values between calls, so callers must
// set what they rely on.
Walk& walk() {
    static Walk w;
    return w;
}

double SRA_DIST(Pt a, Pt b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)); }

double SRA_BEARING(Pt a, Pt b) {
    const double l = std::max(SRA_DIST(a, b), 1e-7);
    const double c = std::clamp((b.y - a.y) / l, -0.9999999, 0.9999999);
    const double w = std::acos(c) * kGonPerRadian;
    // The arc cosine covers only half the circle; a target to the left is mirrored. From (0, 0) to
    // (-1, 0) it gives 100, hence 400 - 100 = 300. Coincident points give 100.
    return a.x <= b.x ? w : 400 - w;
}

double SRA_ANGLE(Pt p1, Pt p2, Pt q1, Pt q2) {
    const double l = std::max(SRA_DIST(p1, p2) * SRA_DIST(q1, q2), 1e-7);
    const double c =
        std::clamp(((p2.x - p1.x) * (q2.x - q1.x) + (p2.y - p1.y) * (q2.y - q1.y)) / l, -0.9999999, 0.9999999);
    return std::acos(c) * kGonPerRadian;
}

// The turn at p2, positive clockwise, brought into the range -200 to 200. Bearings of 390 and then
// 10 differ by -380, which becomes 20.
double SRA_DEFLECT(Pt p1, Pt p2, Pt p3) {
    double d = SRA_BEARING(p2, p3) - SRA_BEARING(p1, p2);
    if (d > 200) d -= 400;
    if (d < -200) d += 400;
    return d;
}

double SRA_FAN_ANGLE(Pt p1, Pt p2, double limit, double spacing) {
    const double h = SRA_DIST(p1, p2) * 0.5;
    // Half lengths below the limit give a right angle instead of a quotient with a tiny divisor.
    if (h < limit) return 100;
    return std::fabs(std::atan(spacing / h)) * kGonPerRadian;
}

// b is the point at distance d from p1, held between p1 and p2, so a huge d gives p2. q lies o to
// the right of the direction: from (0, 0) to (0, 10) with d = 4 and o = 2, b is (0, 4) and q is
// (2, 4).
void SRA_POINT_AT(Pt p1, Pt p2, double d, double o, Pt& b, Pt& q) {
    const double l = SRA_DIST(p1, p2);
    if (l <= 1e-6) {
        b = q = p1;
        return;
    }
    const double ux = (p2.x - p1.x) / l, uy = (p2.y - p1.y) / l;
    if (d <= 1e-5) {
        b = p1;
    } else if (d <= l) {
        b = {p1.x + (p2.x - p1.x) * d / l, p1.y + (p2.y - p1.y) * d / l};
    } else {
        b = p2;
    }
    q = {b.x + o * uy, b.y - o * ux};
}

void SRA_ROTATE(Pt c, double angle, Pt& a, Pt& b) {
    const double w = angle / kGonPerRadian, cw = std::cos(w), sw = std::sin(w);
    for (Pt* p : {&a, &b}) {
        // Both differences are taken before the point is overwritten, since each new coordinate
        // needs the two old ones.
        const double dx = p->x - c.x, dy = p->y - c.y;
        *p = {c.x + dx * cw + dy * sw, c.y + dy * cw - dx * sw};
    }
}

// Sets the length by moving p2 and holding p1, then shifts both along the bearing if shift is
// positive. Points closer than 1e-7 have no direction and stay unchanged.
void SRA_RESIZE(Pt& p1, Pt& p2, double length, double bearing, double shift) {
    const double l = SRA_DIST(p1, p2);
    if (l < 1e-7) return;
    p2 = {p1.x + (p2.x - p1.x) * length / l, p1.y + (p2.y - p1.y) * length / l};
    if (shift > 1e-6) {
        const double w = bearing / kGonPerRadian, dx = shift * std::sin(w), dy = shift * std::cos(w);
        p1 = {p1.x + dx, p1.y + dy};
        p2 = {p2.x + dx, p2.y + dy};
    }
}

// Returns 0 for no contact, 1 for a single point in x and 2 for an overlap. x may be written even
// when the result is not 1, so it is valid only with 1.
int16_t SRA_SEG_CROSS(Pt p1, Pt p2, Pt q1, Pt q2, double eps, Pt& x) {
    if (std::min(q1.x, q2.x) > std::max(p1.x, p2.x) + eps || std::min(q1.y, q2.y) > std::max(p1.y, p2.y) + eps ||
        std::min(p1.x, p2.x) > std::max(q1.x, q2.x) + eps || std::min(p1.y, p2.y) > std::max(q1.y, q2.y) + eps)
        return 0;
    const double det = (q2.y - q1.y) * (p2.x - p1.x) - (p2.y - p1.y) * (q2.x - q1.x);
    if (std::fabs(det) <= eps * eps) {
        x = {0, 0};
        const double lp = SRA_DIST(p1, p2);
        if (lp < eps * eps) return 0;
        const double off = ((q1.y - p1.y) * (p2.x - p1.x) - (q1.x - p1.x) * (p2.y - p1.y)) / lp;
        if (std::fabs(off) >= eps) return 0;
        const double l = lp + eps, a = SRA_DIST(p1, q1), b = SRA_DIST(p1, q2), c = SRA_DIST(p2, q1),
                     d = SRA_DIST(p2, q2);
        // An end of the second segment inside the first means overlap. With the first from 0 to 10
        // and the second from 4 to 15, the distances 4 + 6 stay below 10 + eps, so the result is
        // 2.
        if (std::min(a, c) >= eps && a + c < l) return 2;
        if (std::min(b, d) >= eps && b + d < l) return 2;
        if (a <= eps) {
            // The segments share an end. If the other end lies nearer the far end p2, they run
            // over each other; if not, they only touch. From 0 to 10 against 0 to -3, the
            // distances are 3 and 13, so it is a touch at p1.
            if (b > d) return 2;
            x = p1;
            return 1;
        }
        if (c <= eps) {
            if (d > b) return 2;
            x = p2;
            return 1;
        }
        if (b <= eps) {
            if (a > c) return 2;
            x = p1;
            return 1;
        }
        if (d <= eps) {
            if (c > a) return 2;
            x = p2;
            return 1;
        }
        return 0;
    }
    const double t = (p2.y - p1.y) * (q1.x - p1.x) - (p2.x - p1.x) * (q1.y - p1.y);
    x = {q1.x + (q2.x - q1.x) * t / det, q1.y + (q2.y - q1.y) * t / det};
    auto within = [eps](double v, double a, double b) {
        return v >= std::min(a, b) - eps && v <= std::max(a, b) + eps;
    };
    return within(x.x, p1.x, p2.x) && within(x.y, p1.y, p2.y) && within(x.x, q1.x, q2.x) && within(x.y, q1.y, q2.y)
               ? int16_t{1}
               : int16_t{0};
}

// Mode 1 returns the first segment hit along the line, other modes the one whose crossing is
// nearest s1. The last segment tested is to - 1, overlaps do not count, and x is left alone
// without a hit.
int16_t SRA_POLY_CROSS(int16_t mode, const Vertex* line, int from, int to, Pt s1, Pt s2, double eps, Pt& x) {
    int16_t index = 0;
    double best = kHuge;
    for (int k = std::max(from, 1); k <= to - 1; ++k) {
        Pt c;
        if (SRA_SEG_CROSS(s1, s2, pt(line[k]), pt(line[k + 1]), eps, c) != 1) continue;
        const double d = SRA_DIST(s1, c);
        if (d < best) {
            best = d;
            x = c;
            index = static_cast<int16_t>(k);
            if (mode == 1) return index;
        }
    }
    return index;
}

double SRA_POLY_LEN(const Vertex* line, int i, int j) {
    double s = 0;
    for (int k = i; k < j; ++k) s += SRA_DIST(pt(line[k]), pt(line[k + 1]));
    return s;
}

double SRA_AREA(const Edges& e) {
    const Vertex* t = e.top;
    const Vertex* b = e.bottom;
    // The extra bottom vertices at either end belong to the outline only if their class is 2. The
    // array must reach index m + 1, as its class is read in any case.
    const int first = b[e.m + 1].cls == 2 ? e.m + 1 : e.m;
    const int last = b[1].cls == 2 ? 1 : 2;
    double s = 0;
    for (int k = 1; k <= e.n_top - 1; ++k) s += (t[k].x - t[k + 1].x) * (t[k].y + t[k + 1].y);
    for (int k = first; k >= last + 1; --k) s += (b[k].x - b[k - 1].x) * (b[k].y + b[k - 1].y);
    // The lower limit keeps the area above zero for any outline.
    return std::max(std::fabs(0.5 * s), 0.0001);
}

void SRA_STROKE_ADD(Pt a, Pt b, int16_t& index, const Strokes& list, Status& st) {
    if (index > kMaxStrokes) {
        st.raise(12);
        index = kMaxStrokes;
        return;
    }
    // An index below 1 is ignored without a status. The count is not touched here; updating it is
    // up to the caller.
    if (index < 1) return;
    list[index] = {a.x, a.y, b.x, b.y};
    if (index % 2 == 0) KRSL();
}

void SRA_STROKE_DEL(int from, int to, const Strokes& list) {
    const int n = to - from + 1;
    const int count = list.count();
    if (n <= 0 || to > count || from < 1) return;
    for (int k = to + 1; k <= count; ++k) list[k - n] = list[k];
    list.count() = static_cast<int16_t>(count - n);
    Walk& w = walk();
    for (int i = 1; i <= 5; ++i) {
        int16_t& mk = w.marker[i];
        // Markers follow the list: after deleting 4 to 6, a marker at 5 becomes 3 and one at 9
        // becomes 6.
        if (mk >= from && mk <= to) {
            mk = static_cast<int16_t>(from - 1);
        } else if (mk > to) {
            mk = static_cast<int16_t>(mk - n);
        }
    }
}

namespace {
Pt start_of(const sitelib::Stroke& s) { return {s.x1, s.y1}; }
Pt end_of(const sitelib::Stroke& s) { return {s.x2, s.y2}; }
}  // namespace

// Returns the first stroke hit, or 0. A touch at the start of a stroke does not count, nor one at
// its end in mode 1, but an overlap counts in each mode.
int16_t SRA_STROKE_HIT(int16_t mode, Pt s1, Pt s2, int from, int to, double eps, const Strokes& list) {
    for (int s = std::max(from, 1); s <= to; ++s) {
        Pt x;
        const int16_t c = SRA_SEG_CROSS(start_of(list[s]), end_of(list[s]), s1, s2, eps, x);
        if (c == 2) return static_cast<int16_t>(s);
        if (c == 1 && SRA_DIST(x, start_of(list[s])) > eps && (mode != 1 || SRA_DIST(x, end_of(list[s])) > eps))
            return static_cast<int16_t>(s);
    }
    return 0;
}

int16_t SRA_STROKE_AT(const Vertex* line, int k, int from, int to, double distance, const Strokes& list) {
    for (int s = std::max(from, 1); s <= to; ++s)
        if (SRA_DIST(start_of(list[s]), pt(line[k])) < distance) return static_cast<int16_t>(s);
    return 0;
}

int16_t SRA_STROKE_SEG(const Vertex* line, int k, int n, int s, double eps, const Strokes& list) {
    Pt x;
    const int16_t kk = SRA_POLY_CROSS(1, line, k, n, start_of(list[s]), end_of(list[s]), eps, x);
    // Without a crossing the start index comes back, so a caller's search position does not move.
    // A crossing on the end vertex gives the following index.
    if (kk == 0) return static_cast<int16_t>(k);
    return SRA_DIST(x, pt(line[kk + 1])) >= eps ? kk : static_cast<int16_t>(kk + 1);
}

// Signed way along the line from s1 to s2, negative if s2 lies behind. With 10 between the segment
// starts, d1 = 1 and d2 = 3, it is 12, and -12 with the strokes exchanged. A stroke that misses
// the line gives 0.
double SRA_STROKE_GAP(const Vertex* line, int from, int to, int s1, int s2, double eps, const Strokes& list) {
    Pt x1, x2;
    const int k1 = SRA_POLY_CROSS(1, line, from, to, start_of(list[s1]), end_of(list[s1]), eps, x1);
    const int k2 = SRA_POLY_CROSS(1, line, from, to, start_of(list[s2]), end_of(list[s2]), eps, x2);
    if (k1 == 0 || k2 == 0) return 0;
    const double d1 = SRA_DIST(pt(line[k1]), x1), d2 = SRA_DIST(pt(line[k2]), x2);
    if (k2 < k1) return -(SRA_POLY_LEN(line, k2, k1) - d2 + d1);
    return SRA_POLY_LEN(line, k1, k2) + d2 - d1;
}

double SRA_STROKE_TURN(const Vertex* line, int n, double eps, int s1, int s2, const Strokes& list) {
    Pt x1, x2;
    const int k1 = SRA_POLY_CROSS(1, line, 1, n, start_of(list[s1]), end_of(list[s1]), eps, x1);
    const int k2 = SRA_POLY_CROSS(1, line, 1, n, start_of(list[s2]), end_of(list[s2]), eps, x2);
    // A crossing on the first vertex would leave no length before it to take a bearing from, so
    // the turn is given as 0.
    if (k1 == 0 || k2 == 0 || SRA_DIST(x1, pt(line[1])) <= eps || SRA_DIST(x2, pt(line[1])) <= eps) return 0;
    auto mid = [&list](int s) { return Pt{(list[s].x1 + list[s].x2) / 2, (list[s].y1 + list[s].y2) / 2}; };
    const double a1 = SRA_DEFLECT(pt(line[k1]), x1, mid(s1)), a2 = SRA_DEFLECT(pt(line[k2]), x2, mid(s2));
    double sum = 0;
    for (int i = std::min(k1, k2) + 1; i <= std::max(k1, k2); ++i)
        if (i > 1 && i < n) sum += SRA_DEFLECT(pt(line[i - 1]), pt(line[i]), pt(line[i + 1]));
    // The turn is the difference of the angles to the line plus the bends between: 90 and 95 with
    // a bend of 10 give 15. Going backwards the bends are subtracted.
    return SRA_STROKE_GAP(line, 1, n, s1, s2, eps, list) >= -eps ? (a2 - a1) + sum : (a2 - a1) - sum;
}

void SRA_ALTERNATE(int16_t kind, int index, const Strokes& list) {
    Walk& w = walk();
    if (w.toggle && index >= 1 && index <= kMaxStrokes) {
        sitelib::Stroke& s = list[index];
        const double mx = (s.x1 + s.x2) / 2, my = (s.y1 + s.y2) / 2;
        if (kind == 1 || kind == 3) {
            s.x2 = mx;
            s.y2 = my;
        } else {
            s.x1 = mx;
            s.y1 = my;
        }
    }
    // The switch flips on every call, so every second stroke is halved; kinds 1 and 3 keep the
    // half at the start, others the half at the end.
    w.toggle = !w.toggle;
}

void SRA_OFFSET_MID(Pt& b, Pt& q) {
    const Walk& w = walk();
    SRA_POINT_AT(w.cur1, w.cur2, SRA_DIST(w.cur1, w.cur2) * 0.5, w.offset, b, q);
}

// Lays a line of length search across the end of p1 to p2, with its first point on the left. From
// (0, 0) to (0, 5) with search 20, the points are (-10, 5), (0, 5) and (10, 5).
void SRA_SEARCH_LINE(Pt p1, Pt p2, double fx[3], double fy[3]) {
    const double h = walk().search * 0.5;
    Pt b, a, c;
    SRA_POINT_AT(p1, p2, kHuge, -h, b, a);
    SRA_POINT_AT(p1, p2, kHuge, h, b, c);
    // With coincident points the line has no direction: all three at p2.
    if (SRA_DIST(p1, p2) <= 1e-6) a = c = p2;
    fx[0] = a.x;
    fy[0] = a.y;
    fx[1] = p2.x;
    fy[1] = p2.y;
    fx[2] = c.x;
    fy[2] = c.y;
}

}  // namespace sitelib::sra
