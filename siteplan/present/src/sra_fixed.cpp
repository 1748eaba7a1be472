// Strokes placed where the edges bend, before the gaps are filled: fixed
// strokes from inner and outer corners that stay in the result, and guide
// strokes at corners and inner arc runs that only steer the filling.
#include <algorithm>
#include <cmath>

#include "sra_internal.h"

namespace sitelib::sra {

namespace {

Pt start_of(const sitelib::Stroke& s) { return {s.x1, s.y1}; }
Pt end_of(const sitelib::Stroke& s) { return {s.x2, s.y2}; }

// Stores a stroke one past the marker, which counts it.
void push(int marker, Pt a, Pt b, const Strokes& list, Status& st) {
    Walk& w = walk();
    // The slot comes from the marker, not from count(), so each group of strokes lies directly
    // behind the one before. With marker[3] at 12 the stroke goes to 13, and marker and count both
    // become 13.
    int16_t index = static_cast<int16_t>(w.marker[marker] + 1);
    SRA_STROKE_ADD(a, b, index, list, st);
    w.marker[marker] = index;
    list.count() = index;
}

// A point at the bearing and distance from p.
Pt along(Pt p, double bearing, double d) {
    // Bearings are in gon, clockwise from the y axis: 0 points along +y and 100 along +x.
    const double w = bearing / kGonPerRadian;
    return {p.x + d * std::sin(w), p.y + d * std::cos(w)};
}

// Runs of corner vertices: a single corner, or interior vertices closed by
// a last vertex. Calls f(s, c, e) for each complete run.
template <typename F>
void corner_runs(const Vertex* a, int first, int n, int16_t single, int16_t interior, int16_t last, F f) {
    // The middle is rounded up: a run from 4 to 7 gives c = 6, and a closing vertex without
    // interior ones gives s = c = e. Interior vertices not followed by a closing one are dropped.
    // f may change the class of a[c], since c is not beyond i and the loop has read that class
    // already.
    int s = 0;
    for (int i = first; i <= n; ++i) {
        const int16_t cl = a[i].cls;
        if (cl == single) {
            s = 0;
            f(i, i, i);
        } else if (cl == interior) {
            if (s == 0) s = i;
        } else if (cl == last) {
            const int from = s == 0 ? i : s;
            s = 0;
            f(from, (from + i + 1) / 2, i);
        } else {
            s = 0;
        }
    }
}

// The answer is the number k of the crossed segment, from vertex k to k + 1, or 0 for no crossing.
int16_t nearest_cross(const Vertex* line, int from, int to, Pt a, Pt b, double eps, Pt& x) {
    return SRA_POLY_CROSS(0, line, from, to, a, b, eps, x);
}

}  // namespace

// Classes 4 to 11 become 54 to 61, where even numbers are the inner form and odd ones the outer. A
// positive side swaps each pair, so 6 becomes 57 instead of 56. The edges are called with opposite
// sides because a bend that is inner for one is outer for the other. Converted classes fall
// outside 4 to 11 and are not converted twice.
void SRA_SIDE_CLASSES(Vertex* edge, int first, int last, int16_t side) {
    static const int16_t plus[] = {55, 54, 57, 56, 59, 58, 61, 60};
    for (int i = first; i <= last; ++i) {
        const int16_t cl = edge[i].cls;
        if (cl < 4 || cl > 11) continue;
        edge[i].cls = side > 0 ? plus[cl - 4] : static_cast<int16_t>(cl + 50);
    }
}

// The mean of the two edge bearings may point to the wrong side of the corner; adding 200 gon
// turns it round. With b1 = 300 and b2 = 200 the mean is 250, which is 50 from b1: an outer corner
// keeps 250, an inner one takes 450, the same direction as 50. The vertices s - 1 and e + 1 must
// exist.
void SRA_BISECTOR(const Vertex* edge, int s, int c, int e, double r, double o, Pt ends[3]) {
    const double b1 = SRA_BEARING(pt(edge[s]), pt(edge[s - 1])), b2 = SRA_BEARING(pt(edge[e]), pt(edge[e + 1]));
    double t = b1 - (b1 - b2) * 0.5;
    const int16_t cl = edge[c].cls;
    const bool outer = cl == 57 || cl == 59 || cl == 61 || cl == 72;
    if (outer ? std::fabs(b1 - t) > 100 : std::fabs(b1 - t) < 100) t += 200;
    const Pt p = pt(edge[c]);
    // The signs of r and o are dropped: the class alone decides the side, ends[1] lies at the
    // smaller bearing and ends[2] at the larger.
    const double d = std::fabs(r), oo = std::fabs(o);
    ends[0] = along(p, t, d);
    ends[1] = along(p, t - oo, d);
    ends[2] = along(p, t + oo, d);
}

void SRA_CORNER_VIEW(const Vertex* a, const Vertex* b, int s, int c, int e, int b_first, int nb, double eps,
                     double search, int rays, int16_t& from, int16_t& to) {
    from = to = 0;
    const double turn = SRA_ANGLE(pt(a[s - 1]), pt(a[s]), pt(a[e]), pt(a[e + 1]));
    // The opening grows more slowly than the turn: 100 gon gives about 94.4 on each side of the
    // bisector, in 10 steps of 9.44 for 10 rays.
    const double step = 7.5 * std::pow(turn, 0.55) / rays;
    int16_t k1 = 0, k2 = 0;
    // The rays go from the widest inwards and each side keeps its first hit. If one side hits
    // nothing at any step, from and to stay 0 and the caller skips the corner.
    for (int j = rays; j >= 1; --j) {
        Pt ends[3], x;
        SRA_BISECTOR(a, s, c, e, search, j * step, ends);
        if (k1 == 0) k1 = nearest_cross(b, b_first, nb, pt(a[c]), ends[1], eps, x);
        if (k2 == 0) k2 = nearest_cross(b, b_first, nb, pt(a[c]), ends[2], eps, x);
        if (k1 != 0 && k2 != 0) {
            // Hits on segments 3 and 6 give the vertices 4 to 6 between them. Two hits on segment
            // 5 give 6 to 5, an empty range with from not 0, so the caller finds no pair but still
            // tries the bisector.
            from = static_cast<int16_t>(std::min(k1, k2) + 1);
            to = std::max(k1, k2);
            return;
        }
    }
}

// Joins the corner to each outer corner of b in view, so one corner can get several strokes. The
// classes record it: 72 for the partner, 70 for the corner. A count of 0 sends the caller on to
// the bisector.
int16_t SRA_CORNER_PAIR(Vertex* a, Vertex* b, int c, int from, int to, const Strokes& list, Status& st) {
    int16_t count = 0;
    int s = 0;
    auto pair = [&](int s0, int e0) {
        const int mid = (s0 + e0 + 1) / 2;
        push(3, pt(a[c]), pt(b[mid]), list, st);
        ++count;
        b[mid].cls = 72;
        a[c].cls = 70;
    };
    for (int i = from; i <= to; ++i) {
        const int16_t cl = b[i].cls;
        if (cl == 57) {
            s = 0;
            pair(i, i);
        } else if (cl == 59) {
            if (s == 0) s = i;
        } else if (cl == 72) {
            // A partner of an earlier corner can be paired again. Inside an open run it is passed
            // over, so that the closing 61 still pairs the run as a whole.
            if (s == 0) pair(i, i);
        } else if (cl == 61) {
            const int s0 = s == 0 ? i : s;
            s = 0;
            pair(s0, i);
        } else {
            s = 0;
        }
    }
    return count;
}

void SRA_INNER_CORNERS(Vertex* a, Vertex* b, int a_first, int b_first, int na, int nb, double eps, double search,
                       const Strokes& list, Status& st) {
    corner_runs(a, a_first, na, 56, 58, 60, [&](int s, int c, int e) {
        int16_t from = 0, to = 0;
        SRA_CORNER_VIEW(a, b, s, c, e, b_first, nb, eps, search, 10, from, to);
        if (from == 0) return;
        if (SRA_CORNER_PAIR(a, b, c, from, to, list, st) > 0) return;
        Pt ends[3], p;
        SRA_BISECTOR(a, s, c, e, search, 0, ends);
        const int16_t k = nearest_cross(b, b_first, nb, pt(a[c]), ends[0], eps, p);
        // Without a partner corner the bisector stroke is kept if it meets b within an outer arc,
        // that is, if both ends of the crossed segment have class 55.
        if (k != 0 && b[k].cls == 55 && b[k + 1].cls == 55) {
            push(3, pt(a[c]), p, list, st);
            a[c].cls = 70;
        }
    });
}

void SRA_OUTER_CORNERS(Vertex* a, const Vertex* b, int a_first, int b_first, int na, int nb, double eps, double search,
                       const Strokes& list, Status& st) {
    corner_runs(a, a_first, na, 57, 59, 61, [&](int s, int c, int e) {
        Pt ends[3];
        SRA_BISECTOR(a, s, c, e, search, 0, ends);
        const Pt cv = pt(a[c]);
        // The fan starts closed, with both outer points on the bisector's tip and the corner as
        // its apex; the sweep then changes the points and the angle.
        double fx[3] = {ends[0].x, cv.x, ends[0].x}, fy[3] = {ends[0].y, cv.y, ends[0].y};
        double angle = 30;
        int16_t found = 0;
        SRA_FAN_SWEEP(0, b, b_first, nb, eps, 9, angle, 1, fx, fy, found);
        Pt p1{fx[0], fy[0]}, p3{fx[2], fy[2]};
        // Turned back by half the swept angle, e.g. by -15 for 30. The crossing test uses p1 alone
        // and accepts a segment with class 54 at both ends.
        SRA_ROTATE(cv, -angle / 2, p1, p3);
        Pt p;
        const int16_t k = nearest_cross(b, b_first, nb, cv, p1, eps, p);
        if (k != 0 && b[k].cls == 54 && b[k + 1].cls == 54) {
            push(3, cv, p, list, st);
            a[c].cls = 71;
        }
    });
}

// Strokes up to the marker are settled and win over the newer ones behind it; then the newer ones
// are compared with each other, and last those hitting a connector go. After each deletion the
// search is repeated, as one stroke may hit several and count() shrinks meanwhile.
void SRA_CONFLICTS(int16_t mode, const Vertex* bottom, int m, int marker, double eps, double ratio,
                   const Strokes& list) {
    const Walk& w = walk();
    for (int k = w.marker[2]; k <= marker; ++k) {
        for (;;) {
            const int16_t j =
                SRA_STROKE_HIT(mode, start_of(list[k]), end_of(list[k]), marker + 1, list.count(), eps, list);
            if (j == 0) break;
            SRA_STROKE_DEL(j, j, list);
        }
    }
    for (int k = marker + 1; k <= list.count() - 1; ++k) {
        for (;;) {
            if (k > list.count() - 1) break;
            const int16_t j = SRA_STROKE_HIT(mode, start_of(list[k]), end_of(list[k]), k + 1, list.count(), eps, list);
            if (j == 0) break;
            const double lk = SRA_DIST(start_of(list[k]), end_of(list[k]));
            const double lj = SRA_DIST(start_of(list[j]), end_of(list[j]));
            // Of two crossing strokes the shorter stays, unless their lengths are within the
            // ratio: then the earlier one does. With lk = 10 and lj = 8, q is 1.25: a ratio of
            // 1.33 deletes j, a ratio of 1.0 deletes k. A zero length counts as q = 1.
            const double q = lk > 0 && lj > 0 ? std::max(lk / lj, lj / lk) : 1.0;
            if (q <= ratio || lk <= lj) {
                SRA_STROKE_DEL(j, j, list);
            } else {
                SRA_STROKE_DEL(k, k, list);
            }
        }
    }
    auto clear_of = [&](Pt a, Pt b) {
        for (;;) {
            const int16_t j = SRA_STROKE_HIT(1, a, b, marker + 1, list.count(), eps, list);
            if (j == 0) break;
            SRA_STROKE_DEL(j, j, list);
        }
    };
    if (bottom[1].cls == 2) clear_of(pt(bottom[1]), pt(bottom[2]));
    if (bottom[m + 1].cls == 2) clear_of(pt(bottom[m]), pt(bottom[m + 1]));
}

// ---- guide strokes ----

void SRA_INNER_GUIDES(Vertex* a, const Vertex* b, int a_first, int b_first, int na, int nb, int s, int c, int e,
                      double eps, double search, const Strokes& list, Status& st) {
    const Walk& w = walk();
    int smax = 0, smin = 0;
    // The start values lie beyond a half turn of 200 gon, so the first stroke found sets both
    // extremes. With a single stroke smax and smin are the same.
    double dmax = -201, dmin = 201;
    for (int from = w.marker[2] + 1;;) {
        const int16_t k = SRA_STROKE_AT(a, c, from, w.marker[3], eps, list);
        if (k == 0) break;
        const double d = SRA_DEFLECT(pt(a[s - 1]), pt(a[c]), end_of(list[k]));
        if (d > dmax) {
            dmax = d;
            smax = k;
        }
        if (d < dmin) {
            dmin = d;
            smin = k;
        }
        from = k + 1;
    }
    if (smax == 0) {
        // No fixed stroke is left at this corner, so it gets its inner class back and
        // SRA_ARC_GUIDES treats it as a corner again. In a run from 4 to 5 the middle is 5 and
        // becomes 60; from 4 to 7 it is 6 and becomes 58.
        a[c].cls = c == s && c == e ? int16_t{56} : c == e ? int16_t{60} : int16_t{58};
        return;
    }
    const Pt cv = pt(a[c]);
    const double turn = SRA_ANGLE(pt(a[s - 1]), pt(a[s]), pt(a[e]), pt(a[e + 1]));
    Pt ends[3];
    SRA_BISECTOR(a, s, c, e, search, 0.5 * turn, ends);
    const double d3 = SRA_DEFLECT(pt(a[s - 1]), cv, ends[2]), d2 = SRA_DEFLECT(pt(a[s - 1]), cv, ends[1]);
    // One guide against a fan edge: from the corner when the fixed strokes
    // stay inside it, else from the edge to the outermost stroke's far end.
    auto guide = [&](double d, double dedge, int stroke, Pt edge_end, double sign) {
        Pt from, to;
        // With sign 1 and an edge at 50, a stroke at 40 leaves the guide on the edge, one at 49.5
        // is too close and the edge is turned by 1.5 first, and one at 60 lies outside and takes
        // the other branch.
        if (sign * (d - dedge) <= 0.75) {
            Pt end = edge_end, other = edge_end;
            if (sign * (d - dedge) >= -0.75) SRA_ROTATE(cv, sign * 1.5, end, other);
            if (nearest_cross(b, b_first, nb, cv, end, eps, to) == 0) return;
            from = cv;
        } else {
            const Pt se = start_of(list[stroke]), ee = end_of(list[stroke]);
            // f lies as far behind the stroke's start as its end lies ahead, so the line from the
            // far end reaches past edge a and can cross it after the turn.
            Pt f{se.x - (ee.x - se.x), se.y - (ee.y - se.y)}, other = f;
            SRA_ROTATE(ee, -(d - dedge), f, other);
            double fx[3] = {ee.x, ee.x, f.x}, fy[3] = {ee.y, ee.y, f.y};
            double angle = (d - dedge) - 0.75;
            int16_t found = 0;
            SRA_FAN_SWEEP(0, a, a_first, na, eps, 11, angle, 3, fx, fy, found);
            if (nearest_cross(a, a_first, na, ee, {fx[2], fy[2]}, eps, from) == 0) return;
            to = ee;
        }
        push(4, from, to, list, st);
    };
    guide(dmax, d3, smax, ends[2], 1);
    guide(dmin, d2, smin, ends[1], -1);
}

void SRA_OUTER_GUIDES(const Vertex* a, int a_first, int na, int i, double eps, const Strokes& list, Status& st) {
    const Walk& w = walk();
    const int16_t j = SRA_STROKE_AT(a, i, w.marker[2] + 1, w.marker[3], eps, list);
    if (j == 0) return;
    const Pt e = end_of(list[j]), s = start_of(list[j]);
    // Both guides end at the fixed stroke's far end and come from edge a, one on each side of the
    // stroke; a side without a crossing gets none.
    for (double turn : {-45.0, 45.0}) {
        Pt f{s.x - (e.x - s.x), s.y - (e.y - s.y)}, other = f;
        SRA_ROTATE(e, turn, f, other);
        double fx[3] = {e.x, e.x, f.x}, fy[3] = {e.y, e.y, f.y};
        double angle = 43;
        int16_t found = 0;
        SRA_FAN_SWEEP(0, a, a_first, na, eps, 11, angle, 3, fx, fy, found);
        Pt p;
        if (nearest_cross(a, a_first, na, e, {fx[2], fy[2]}, eps, p) != 0) push(4, p, e, list, st);
    }
}

void SRA_CORNER_GUIDES(Vertex* a, const Vertex* b, int a_first, int b_first, int na, int nb, double eps, double search,
                       const Strokes& list, Status& st) {
    int s = 0, c = 0;
    for (int i = a_first; i <= na; ++i) {
        const int16_t cl = a[i].cls;
        int e = 0;
        if (cl == 58) {
            if (s == 0) s = i;
        } else if (cl == 70) {
            c = i;
            if (s == 0) {
                s = e = i;
            } else if (i + 1 > na || (a[i + 1].cls != 58 && a[i + 1].cls != 60)) {
                e = i;
            }
        } else if (cl == 60) {
            if (s == 0) s = i;
            e = i;
        } else {
            if (cl == 71) SRA_OUTER_GUIDES(a, a_first, na, i, eps, list, st);
            s = c = 0;
            continue;
        }
        if (e != 0) {
            if (c != 0) SRA_INNER_GUIDES(a, b, a_first, b_first, na, nb, s, c, e, eps, search, list, st);
            s = c = 0;
        }
    }
}

void SRA_ARC_RUN_GUIDES(Vertex* a, const Vertex* b, int f, int l, int b_first, int nb, double eps, double search,
                        const Strokes& list, Status& st) {
    // Looks for the first vertex from the front whose ray meets b, then for one from the back, so
    // a run gets at most two guides. In a run from 5 to 9 with no hit at 5 but one at 6, the
    // second search goes from 9 down to 7. A run of one vertex gets no guide.
    for (int j = f; j <= l - 1; ++j) {
        Pt foot, ray, x;
        SRA_POINT_AT(pt(a[j - 1]), pt(a[j]), 1000000, search, foot, ray);
        if (nearest_cross(b, b_first, nb, foot, ray, eps, x) == 0) continue;
        a[j].cls = 74;
        push(5, foot, x, list, st);
        for (int k = l; k >= j + 1; --k) {
            SRA_POINT_AT(pt(a[k]), pt(a[k + 1]), 0, search, foot, ray);
            if (nearest_cross(b, b_first, nb, foot, ray, eps, x) == 0) continue;
            a[k].cls = 74;
            push(5, foot, x, list, st);
            return;
        }
    }
}

void SRA_ARC_GUIDES(Vertex* a, const Vertex* b, int a_first, int b_first, int na, int nb, double eps, double search,
                    const Strokes& list, Status& st) {
    int f = 0, s = 0;
    auto corner = [&](int s0, int c, int e) {
        const double turn = SRA_ANGLE(pt(a[s0 - 1]), pt(a[s0]), pt(a[e]), pt(a[e + 1]));
        Pt ends[3], x;
        SRA_BISECTOR(a, s0, c, e, search, 0.5 * turn, ends);
        // Rays at half the turn on either side of the bisector; one hit is enough to mark the
        // corner 73.
        for (int k : {1, 2}) {
            if (nearest_cross(b, b_first, nb, pt(a[c]), ends[k], eps, x) == 0) continue;
            push(5, pt(a[c]), x, list, st);
            a[c].cls = 73;
        }
    };
    for (int i = a_first; i <= na; ++i) {
        const int16_t cl = a[i].cls;
        if (cl == 54) {
            if (f == 0) f = i;
            if (i + 1 > na || a[i + 1].cls != 54) {
                SRA_ARC_RUN_GUIDES(a, b, f, i, b_first, nb, eps, search, list, st);
                f = 0;
            }
        } else {
            f = 0;
        }
        if (cl == 56) {
            s = 0;
            corner(i, i, i);
        } else if (cl == 58) {
            if (s == 0) s = i;
        } else if (cl == 60) {
            const int from = s == 0 ? i : s;
            s = 0;
            corner(from, (from + i + 1) / 2, i);
        } else {
            s = 0;
        }
    }
}

void SRA_FIXED_STROKES(Edges& e, int16_t options, double eps, int16_t side, double search, const Strokes& list,
                       Status& st) {
    Walk& w = walk();
    // The end vertices are left out, so corners converted here have the neighbours on both sides
    // that the bisector needs.
    SRA_SIDE_CLASSES(e.top, 2, e.n_top - 1, side);
    SRA_SIDE_CLASSES(e.bottom, 3, e.m - 1, static_cast<int16_t>(-side));
    w.marker[3] = list.count();
    const bool corners = (options & 4) != 0;
    if (corners) {
        SRA_INNER_CORNERS(e.top, e.bottom, 1, 2, e.n_top, e.m, eps, search, list, st);
        SRA_INNER_CORNERS(e.bottom, e.top, 2, 1, e.m, e.n_top, eps, search, list, st);
        // The outer corners follow both inner passes: a single corner paired there has class 72 by
        // now and is passed over.
        SRA_OUTER_CORNERS(e.top, e.bottom, 1, 2, e.n_top, e.m, eps, search, list, st);
        SRA_OUTER_CORNERS(e.bottom, e.top, 2, 1, e.m, e.n_top, eps, search, list, st);
    }
    list.count() = w.marker[3];
    // Each group opens by setting its marker to the count and is cleared against older strokes
    // before the next one opens. SRA_CORNER_GUIDES therefore sees the fixed strokes that survived.
    SRA_CONFLICTS(0, e.bottom, e.m, w.marker[2], eps, 1.0, list);
    w.marker[4] = list.count();
    if (corners) {
        SRA_CORNER_GUIDES(e.top, e.bottom, 1, 2, e.n_top, e.m, eps, search, list, st);
        SRA_CORNER_GUIDES(e.bottom, e.top, 2, 1, e.m, e.n_top, eps, search, list, st);
    }
    list.count() = w.marker[4];
    SRA_CONFLICTS(1, e.bottom, e.m, w.marker[3], eps, 1.0, list);
    w.marker[5] = list.count();
    SRA_ARC_GUIDES(e.top, e.bottom, 1, 2, e.n_top, e.m, eps, search, list, st);
    // The sign of search is passed on to SRA_POINT_AT in the arc runs; the corner rays use its
    // absolute value.
    SRA_ARC_GUIDES(e.bottom, e.top, 2, 1, e.m, e.n_top, eps, -search, list, st);
    list.count() = w.marker[5];
    SRA_CONFLICTS(1, e.bottom, e.m, w.marker[4], eps, 1.33, list);
}

}  // namespace sitelib::sra
