// The walk over the gaps between fixed and guide strokes (computation kinds
// 1 and 2): each gap is classified by the strokes that bound it and filled
// by the filler of its case; guides are dropped once passed.
#include <algorithm>
#include <cmath>

#include "sra_internal.h"

namespace sitelib::sra {

namespace {

// Fills the gaps between bounding strokes along the two edges with hatch strokes. SRA_GAP_WALK
// runs the loop: SRA_GAP_KIND picks the next bounding stroke and a case number, one filler per
// case appends strokes through store, and the walk moves on until no stroke lies ahead. All of
// them share the record from walk(): cur1 and cur2 hold the last stroke, offset the step to the
// next, top_index and bottom_index where edge searches begin, and along_top the side. The markers,
// offset and current stroke must therefore be set before the walk starts. List slots 1 to 3 are
// scratch space, and status 12 or 13 ends the walk.
Pt start_of(const sitelib::Stroke& s) { return {s.x1, s.y1}; }
Pt end_of(const sitelib::Stroke& s) { return {s.x2, s.y2}; }
double length_of(const sitelib::Stroke& s) { return SRA_DIST(start_of(s), end_of(s)); }
bool arc_class(int16_t c) { return c == 54 || c == 74; }

// The stroke as the walk steps: exchanged when the walk follows the bottom edge.
void oriented(int index, const Strokes& list, Pt& a, Pt& b) {
    a = start_of(list[index]);
    b = end_of(list[index]);
    // A stroke that starts on the bottom edge has its top point second. The swap puts the top
    // point first, matching the fillers, which keep cur1 on the top side and cur2 on the bottom
    // side.
    if (!walk().along_top) std::swap(a, b);
}

// Helpers such as SRA_STROKE_GAP and SRA_STROKE_TURN take strokes by list index, so a position
// that is not a stored stroke has to be parked in a slot before it can be measured.
void set_slot(int slot, Pt a, Pt b, const Strokes& list) { list[slot] = {a.x, a.y, b.x, b.y}; }

// Appends the current stroke; false when the list is full.
bool store(int16_t kind, const Strokes& list, Status& st) {
    Walk& w = walk();
    int16_t index = static_cast<int16_t>(list.count() + 1);
    SRA_STROKE_ADD(w.cur1, w.cur2, index, list, st);
    // SRA_STROKE_ADD takes the index by reference and sets it back to kMaxStrokes when the list is
    // full, so the count cannot pass the limit.
    list.count() = index;
    if (st.has(12)) return false;
    // Halving works on the stored copy only. cur1 and cur2 keep the full stroke, so the next step
    // still starts from the middle of the full length.
    SRA_ALTERNATE(kind, index, list);
    return true;
}

// The slot becomes the current stroke first, because store appends cur1 and cur2 and the walk then
// goes on from there.
bool store_slot(int slot, int16_t kind, const Strokes& list, Status& st) {
    Walk& w = walk();
    w.cur1 = start_of(list[slot]);
    w.cur2 = end_of(list[slot]);
    return store(kind, list, st);
}

void var_spacing(const Edges& e, int16_t spacing_kind, double factor, double eps) {
    if (spacing_kind == 4 || spacing_kind == 5) SRA_VAR_SPACING(e, factor, eps, 2, 7);
}

void fan_line(Pt m, Pt q, double fx[3], double fy[3]) { SRA_SEARCH_LINE(m, q, fx, fy); }

// Only the two outer points turn; the centre fx[1], fy[1] is the pivot and stays. The angle is in
// gon, positive clockwise.
void rotate_fan(double angle, double fx[3], double fy[3]) {
    Pt a{fx[0], fy[0]}, b{fx[2], fy[2]};
    SRA_ROTATE({fx[1], fy[1]}, angle, a, b);
    fx[0] = a.x;
    fy[0] = a.y;
    fx[2] = b.x;
    fy[2] = b.y;
}

// The crossing of the fan line with a stroke.
bool cross_stroke(const double fx[3], const double fy[3], int s, double eps, const Strokes& list, Pt& c) {
    // Only a crossing in a single point counts. An overlap along the stroke gives 2 and is treated
    // as a miss.
    return SRA_SEG_CROSS({fx[0], fy[0]}, {fx[2], fy[2]}, start_of(list[s]), end_of(list[s]), eps, c) == 1;
}

}  // namespace

// Classifies a stroke by the edge vertex or segment at its start. Kind 1 with side 0 is the result
// when neither edge is met; side 1 means top and -1 bottom.
void SRA_STROKE_KIND(const Edges& e, double eps, int index, int16_t& kind, int16_t& side, const Strokes& list) {
    const Walk& w = walk();
    kind = 1;
    side = 0;
    const Pt s = start_of(list[index]);
    // Probing only from the start to the middle keeps the edge at the far end of the stroke from
    // deciding its kind.
    const Pt m{(list[index].x1 + list[index].x2) / 2, (list[index].y1 + list[index].y2) / 2};
    auto look = [&](const Vertex* line, int first, int n, int16_t mark) {
        Pt x;
        const int j = SRA_POLY_CROSS(1, line, first, n, s, m, eps, x);
        if (j == 0) return false;
        side = mark;
        const int16_t a = line[j].cls, b = line[j + 1].cls;
        // The search returns the first segment hit, so a start on a shared vertex is found as the
        // end of the earlier segment. That is why only line[j + 1] is tested; away from it, the
        // start lies within the segment and both end classes must be arcs for kind 3.
        if (SRA_DIST(s, pt(line[j + 1])) >= eps) {
            if (arc_class(a) && arc_class(b)) kind = 3;
        } else if (arc_class(b)) {
            kind = 3;
        } else if (b == 70) {
            kind = 4;
        } else if (b == 71) {
            kind = 5;
        } else if (b == 73) {
            kind = 2;
        }
        // Kind 4 is kept only for strokes from marker[2] + 1 to marker[3]; for any other index it
        // falls back to 2.
        if (kind == 4 && !(index > w.marker[2] && index <= w.marker[3])) kind = 2;
        return true;
    };
    if (!look(e.top, 1, e.n_top, 1)) look(e.bottom, 2, e.m, -1);
}

// Returns the candidate with the shortest way ahead along the top edge, or 0 when none lies ahead.
// The bottom edge decides between candidates that are level on the top.
int16_t SRA_NEXT_FIXED(const Edges& e, double eps, int current, int first, int last, const Strokes& list) {
    double best1 = kHuge, best2 = kHuge;
    const double h = 0.5 * eps;
    int16_t result = 0;
    for (int k = first; k <= last; ++k) {
        if (k == current) continue;
        const double t1 = SRA_STROKE_GAP(e.top, 1, e.n_top, current, k, eps, list);
        const double t2 = SRA_STROKE_GAP(e.bottom, 2, e.m, current, k, eps, list);
        // A candidate must be more than eps away on at least one edge and not behind on either.
        // With eps 0.01, gaps of 0 and 3 pass, as for strokes with a common top point, while gaps
        // of -2 and 1 are dropped.
        if (!(std::max(std::fabs(t1), std::fabs(t2)) > eps && std::min(t1, t2) > -h)) continue;
        // Top gaps within half of eps count as equal. With eps 0.01, a best of 5.000 and a new gap
        // of 5.003 are level, so the bottom gaps are compared.
        const bool apart = std::fabs(t1 - best1) > h;
        if ((apart && t1 < best1) || (!apart && t2 < best2)) {
            best1 = t1;
            best2 = t2;
            result = static_cast<int16_t>(k);
        }
    }
    return result;
}

// Follows the edge from the start of a stroke over the arc vertices behind it and returns the
// first guide, in list order, that starts on that stretch. The result is 0 if the stroke does not
// start on this edge or no guide is found.
int16_t SRA_RUN_PARTNER(const Vertex* edge, int first_seg, int n, double eps, int index, const Strokes& list) {
    const Walk& w = walk();
    Pt x;
    const int j = SRA_POLY_CROSS(1, edge, first_seg, n, start_of(list[index]), end_of(list[index]), eps, x);
    if (j == 0 || SRA_DIST(x, start_of(list[index])) > eps) return 0;
    // r ends at the last vertex of the run. With j = 3, vertices 5 and 6 arcs and 7 not, r becomes
    // 6 and segments 4 and 5 are searched. If vertex j + 2 is no arc, r stays at j + 1, the range
    // holds no segment and the result is 0.
    int r = j + 1;
    while (r + 1 <= n && arc_class(edge[r + 1].cls)) ++r;
    for (int g = w.marker[3] + 1; g <= w.marker[5]; ++g) {
        if (g == index) continue;
        if (SRA_POLY_CROSS(1, edge, j + 1, r, start_of(list[g]), end_of(list[g]), eps, x) != 0 &&
            SRA_DIST(x, start_of(list[g])) < eps)
            return static_cast<int16_t>(g);
    }
    return 0;
}

// Steps from the next stroke towards the partner and remembers in q the last one before it. Each
// early return leaves next_fixed, side and gap_case as they were; this happens when a stroke on
// the way, or the partner itself, has kind 4 or 5.
void SRA_RUN_GAP(Edges& e, double eps, int partner, int16_t& side, int16_t& gap_case, const Strokes& list) {
    Walk& w = walk();
    int c = w.next_fixed;
    if (c == partner) return;
    int16_t kc = 0, sc = 0;
    SRA_STROKE_KIND(e, eps, c, kc, sc, list);
    if (kc == 4 || kc == 5) return;
    // At most as many steps as there are candidates; past that, no change.
    int q = 0;
    int16_t kq = 0, sq = 0;
    const int candidates = w.marker[5] - w.marker[2];
    int steps = 0;
    while (c != partner) {
        if (++steps > candidates) return;
        q = c;
        kq = kc;
        sq = sc;
        c = SRA_NEXT_FIXED(e, eps, c, w.marker[2] + 1, w.marker[5], list);
        if (c == 0) return;
        SRA_STROKE_KIND(e, eps, c, kc, sc, list);
        if (kc == 4 || kc == 5) return;
    }
    if (q == 0) return;
    const int16_t t = sq == 1    ? SRA_RUN_PARTNER(e.top, 1, e.n_top, eps, q, list)
                      : sq == -1 ? SRA_RUN_PARTNER(e.bottom, 2, e.m, eps, q, list)
                                 : int16_t{0};
    // If q also has a partner on its own edge, q and the given partner are both laid anew from the
    // opposite edge. Otherwise the walk jumps straight to the partner.
    if (kq == 3 && t > 0) {
        for (int s : {q, partner}) {
            int16_t ks = 0, ss = 0;
            SRA_STROKE_KIND(e, eps, s, ks, ss, list);
            const Pt a = start_of(list[s]), b = end_of(list[s]);
            // f continues the stroke to twice its length: from (0, 0) through (2, 1) it is (4, 2).
            // The first two fan points coincide at the start, so the fan begins as a single ray.
            const Pt f{b.x + (b.x - a.x), b.y + (b.y - a.y)};
            double fx[3] = {a.x, a.x, f.x}, fy[3] = {a.y, a.y, f.y};
            const Vertex* other = ss == 1 ? e.bottom : e.top;
            const int from = ss == 1 ? w.bottom_index : w.top_index, to = ss == 1 ? e.m : e.n_top;
            double angle = 40;
            int16_t found = 0;
            SRA_FAN_SWEEP(0, other, from, to, eps, 9, angle, 3, fx, fy, found);
            Pt x;
            // Mode 0 takes the crossing nearest to a. The new stroke starts there and ends at the
            // old start, so its direction is reversed; if the ray misses, the stroke keeps its
            // ends.
            if (SRA_POLY_CROSS(0, other, from, to, a, {fx[2], fy[2]}, eps, x) != 0) list[s] = {x.x, x.y, a.x, a.y};
        }
        w.next_fixed = static_cast<int16_t>(q);
        // q now starts on the opposite edge, so the side is the negative of the one found before
        // the change.
        side = static_cast<int16_t>(-sq);
    } else {
        int16_t kp = 0, sp = 0;
        SRA_STROKE_KIND(e, eps, partner, kp, sp, list);
        w.next_fixed = static_cast<int16_t>(partner);
        side = sp;
    }
    gap_case = 3;
}

void SRA_GAP_KIND(Edges& e, double eps, int16_t& gap_case, const Strokes& list, Status& st) {
    Walk& w = walk();
    w.next_fixed = SRA_NEXT_FIXED(e, eps, w.current_fixed, w.marker[2] + 1, w.marker[5], list);
    // gap_case deliberately keeps its value from the round before, since SRA_FILL_WALK asks
    // whether the last gap follows a case 3.
    if (w.next_fixed == 0) return;
    gap_case = 1;
    int16_t k0 = 0, s0 = 0, k2 = 0, s2 = 0;
    SRA_STROKE_KIND(e, eps, w.current_fixed, k0, s0, list);
    SRA_STROKE_KIND(e, eps, w.next_fixed, k2, s2, list);
    if (s2 == 0) return;
    const double d = SRA_DIST(start_of(list[w.current_fixed]), start_of(list[w.next_fixed]));
    // Two strokes without a corner kind that share their start enclose a wedge, which is filled as
    // a fan.
    if (k0 <= 3 && k2 <= 3 && d < eps) {
        gap_case = 2;
    } else if (k0 <= 3 && k2 >= 4) {
        gap_case = 4;
    } else if (k0 == 3) {
        // along_top still describes the current stroke here. It is changed only at the end of this
        // method, so the partner is sought on the edge the walk has followed so far.
        const int16_t p = w.along_top ? SRA_RUN_PARTNER(e.top, 1, e.n_top, eps, w.current_fixed, list)
                                      : SRA_RUN_PARTNER(e.bottom, 2, e.m, eps, w.current_fixed, list);
        if (p == w.next_fixed) {
            gap_case = 3;
        } else if (p > 0) {
            // This call may replace next_fixed, and s2 with it, so the side set below belongs to
            // the stroke finally chosen.
            SRA_RUN_GAP(e, eps, p, s2, gap_case, list);
        }
    } else if (k0 == 4) {
        if (k2 == 4 && d < eps) {
            gap_case = 6;
        } else if (k2 == 4 || k2 == 5) {
            st.raise(13);
        } else {
            gap_case = 5;
        }
    } else if (k0 == 5) {
        if (k2 == 4 || k2 == 5) {
            st.raise(13);
        } else {
            gap_case = 5;
        }
    }
    // The side is switched before the filler runs, so the fillers see the side of the next stroke.
    // Side 0 has returned earlier and leaves along_top unchanged.
    if (s2 == 1) w.along_top = true;
    if (s2 == -1) w.along_top = false;
}

void SRA_GAP_WALK(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                  Status& st) {
    Walk& w = walk();
    w.current_fixed = w.marker[2];
    w.next_fixed = 0;
    w.along_top = true;
    int16_t gap_case = 1;
    // One round for each candidate plus a closing one for the rest of the edges: markers 4 and 9
    // give six rounds. The number is taken before the loop because deleting guides lowers
    // marker[5].
    const int rounds = w.marker[5] - w.marker[2] + 1;
    for (int r = 0; r < rounds; ++r) {
        SRA_GAP_KIND(e, eps, gap_case, list, st);
        if (st.has(13)) return;
        if (w.next_fixed == 0) {
            SRA_FILL_WALK(e, spacing_kind, factor, kind, eps, gap_case, list, st);
        } else {
            switch (gap_case) {
                case 2: SRA_FILL_FAN(e, spacing_kind, factor, kind, eps, list, st); break;
                case 3: SRA_FILL_WALK(e, spacing_kind, factor, kind, eps, gap_case, list, st); break;
                case 4: SRA_FILL_TO_CORNER(e, spacing_kind, factor, kind, eps, list, st); break;
                case 5: SRA_FILL_FROM_CORNER(e, spacing_kind, factor, kind, eps, list, st); break;
                case 6: SRA_FILL_BETWEEN(e, spacing_kind, factor, kind, eps, list, st); break;
                default: SRA_FILL_TURN(e, spacing_kind, factor, kind, eps, list, st); break;
            }
        }
        if (st.has(12) || st.has(13)) return;
        if (w.next_fixed == 0) return;
        const int removed = w.current_fixed;
        // Strokes up to marker[3] are part of the drawing and stay; later ones are guides and go
        // as soon as the gap behind them is filled.
        if (removed > w.marker[3]) {
            SRA_STROKE_DEL(removed, removed, list);
            // Deleting closes up the list, so a higher index drops by one. Removing 7 turns next
            // stroke 9 into 8, whereas removing 9 leaves next stroke 7 in place.
            w.current_fixed = static_cast<int16_t>(w.next_fixed - (removed < w.next_fixed ? 1 : 0));
        } else {
            w.current_fixed = w.next_fixed;
        }
    }
}

// ---- fillers ----

int16_t SRA_CLIPPED_CROSS(Vertex* edge, int k, int n, int a, int b, double eps, Pt f1, Pt f3, Pt& x,
                          const Strokes& list) {
    Pt p, q;
    const int ia = SRA_POLY_CROSS(1, edge, k, n, start_of(list[a]), end_of(list[a]), eps, p);
    const int ib = SRA_POLY_CROSS(1, edge, k, n, start_of(list[b]), end_of(list[b]), eps, q);
    if (ia == 0 || ib == 0 || SRA_DIST(p, q) < eps) return 0;
    const Vertex keep_a = edge[ia], keep_b = edge[ib + 1];
    int start = ia;
    // If stroke a meets the edge at the end of its segment, the search starts one segment later;
    // moving the vertex there would leave a segment without length.
    if (SRA_DIST(p, pt(edge[ia + 1])) < eps) {
        start = ia + 1;
    } else {
        edge[ia].x = p.x;
        edge[ia].y = p.y;
    }
    if (SRA_DIST(q, pt(edge[ib + 1])) >= eps) {
        edge[ib + 1].x = q.x;
        edge[ib + 1].y = q.y;
    }
    // With a on segment 3 and b on segment 5, vertices 3 and 6 now lie on the two strokes, so a
    // hit outside that stretch is not possible.
    const int16_t found = SRA_POLY_CROSS(1, edge, start, ib + 1, f1, f3, eps, x);
    // Both vertices must be put back before returning, because the caller and later searches use
    // the same edge.
    edge[ib + 1] = keep_b;
    edge[ia] = keep_a;
    return found;
}

// Steps from f0 to f2 and spreads the difference in direction over the strokes between them. The
// remaining turn is worked out anew at each step, so earlier deviations are evened out.
void SRA_FILL_TURN(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                   Status& st) {
    Walk& w = walk();
    const int f0 = w.current_fixed, f2 = w.next_fixed;
    // Searches begin one segment early, so that a stroke close to a vertex is still found; 1 and 2
    // are the first segments of the two edges.
    const int lim1 = std::max(w.top_index - 1, 1), lim2 = std::max(w.bottom_index - 1, 2);
    for (int i = 1; i <= kMaxStrokes; ++i) {
        Pt m, q, c;
        SRA_OFFSET_MID(m, q);
        // When the step from the middle of the last stroke reaches f2, another stroke would lie
        // beyond it and the gap is full.
        if (SRA_SEG_CROSS(m, q, start_of(list[f2]), end_of(list[f2]), eps, c) == 1) return;
        double fx[3], fy[3];
        fan_line(m, q, fx, fy);
        set_slot(1, w.cur1, w.cur2, list);
        double turn;
        const double step = std::fabs(w.offset);
        if (i == 1) {
            const double t1 = SRA_STROKE_GAP(e.top, 1, e.n_top, f0, f2, eps, list);
            const double t2 = SRA_STROKE_GAP(e.bottom, 2, e.m, f0, f2, eps, list);
            // The mean gap divided by the step is the number of steps left. Gaps of 6 and 10 with
            // a step of 2 give 4, so a turn of 20 gon becomes 5 per stroke. The lower limit of 2
            // keeps the first stroke from taking more than half the turn.
            const double n = std::max(0.5 * (t1 + t2) / step, 2.0);
            turn = SRA_STROKE_TURN(e.top, e.n_top, eps, f0, f2, list) / n;
            // The fan line starts parallel to the last stroke, which need not be parallel to f0,
            // so it is first turned into the direction of f0.
            rotate_fan(SRA_STROKE_TURN(e.top, e.n_top, eps, 1, f0, list), fx, fy);
        } else {
            const double t1 = SRA_STROKE_GAP(e.top, lim1, e.n_top, 1, f2, eps, list);
            const double t2 = SRA_STROKE_GAP(e.bottom, lim2, e.m, 1, f2, eps, list);
            const double n = std::max(0.5 * (t1 + t2) / step, 1e-6);
            turn = SRA_STROKE_TURN(e.top, e.n_top, eps, 1, f2, list) / n;
            w.top_index = SRA_STROKE_SEG(e.top, lim1, e.n_top, 1, eps, list);
            w.bottom_index = SRA_STROKE_SEG(e.bottom, lim2, e.m, 1, eps, list);
        }
        rotate_fan(turn, fx, fy);
        // Swing clear of the two bounding strokes, alternately to either side.
        // The sign starts anew each step and goes on from F0 to F2.
        const double s = turn / 200;
        double sign = 1;
        for (int bound : {f0, f2}) {
            double amount = 0;
            for (int tries = 0;
                 tries < 500 && SRA_STROKE_HIT(1, {fx[0], fy[0]}, {fx[2], fy[2]}, bound, bound, eps, list) != 0;
                 ++tries) {
                // Turns of -s, +2s, -3s and +4s add up to -s, +s, -2s and +2s from the first
                // position, so the smallest deviation that clears the stroke is found first. The
                // limit of 500 ends the search when no turn helps.
                sign = -sign;
                amount += s;
                rotate_fan(sign * amount, fx, fy);
            }
        }
        const Pt centre{fx[1], fy[1]}, p1{fx[0], fy[0]}, p3{fx[2], fy[2]};
        Pt x1, x2;
        // The first fan point looks towards the top edge and the third towards the bottom edge;
        // each half is searched outwards from the centre.
        bool h1 = SRA_POLY_CROSS(1, e.top, w.top_index, e.n_top, centre, p1, eps, x1) != 0;
        bool h2 = SRA_POLY_CROSS(1, e.bottom, w.bottom_index, e.m, centre, p3, eps, x2) != 0;
        if (!h1 && !h2) {
            st.raise(13);
            return;
        }
        // A half can miss because the centre already lies beyond that edge. Searching from the
        // crossing on the other edge covers the whole width, and starting one segment earlier
        // catches a hit just behind the index.
        if (!h1) h1 = SRA_POLY_CROSS(1, e.top, std::max(w.top_index - 1, 1), e.n_top, x2, p1, eps, x1) != 0;
        if (!h2) h2 = SRA_POLY_CROSS(1, e.bottom, std::max(w.bottom_index - 1, 2), e.m, x1, p3, eps, x2) != 0;
        if (!h1 || !h2) {
            st.raise(13);
            return;
        }
        w.cur1 = x1;
        w.cur2 = x2;
        if (!store(kind, list, st)) return;
        var_spacing(e, spacing_kind, factor, eps);
    }
}

// The strokes radiate from the start of f2, each through the point one offset from the middle of
// the stroke before it.
void SRA_FILL_FAN(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                  Status& st) {
    Walk& w = walk();
    const int f2 = w.next_fixed;
    for (int i = 1; i <= kMaxStrokes; ++i) {
        Pt m, q, x;
        SRA_OFFSET_MID(m, q);
        if (SRA_SEG_CROSS(m, q, start_of(list[f2]), end_of(list[f2]), eps, x) == 1) {
            // The indices move up to f2 only when the gap is complete, so the next gap starts its
            // searches there.
            w.top_index = SRA_STROKE_SEG(e.top, 1, e.n_top, f2, eps, list);
            w.bottom_index = SRA_STROKE_SEG(e.bottom, 2, e.m, f2, eps, list);
            return;
        }
        Pt c = start_of(list[f2]), r = q;
        // The ray is stretched to the search length with its origin held, as one offset point
        // alone would rarely reach the edge.
        SRA_RESIZE(c, r, std::fabs(w.search), 0, 0);
        Pt a, b;
        if (SRA_POLY_CROSS(1, e.top, w.top_index, e.n_top, c, r, eps, a) == 0 ||
            SRA_POLY_CROSS(1, e.bottom, w.bottom_index, e.m, c, r, eps, b) == 0) {
            st.raise(13);
            return;
        }
        w.cur1 = a;
        w.cur2 = b;
        if (!store(kind, list, st)) return;
        var_spacing(e, spacing_kind, factor, eps);
    }
}

// Fills a gap with strokes that are found one ahead: slot 1 holds the bound, slot 2 the first new
// stroke and slot 3 the one after. Without a next stroke it runs to the end of the edges and
// removes the guides.
void SRA_FILL_WALK(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, int16_t gap_case,
                   const Strokes& list, Status& st) {
    Walk& w = walk();
    const int f2 = w.next_fixed;
    const bool last = f2 == 0;
    int top_limit = e.n_top, bottom_limit = e.m;
    auto drop_guides = [&] { SRA_STROKE_DEL(w.marker[3] + 1, w.marker[5], list); };
    if (last) {
        if (SRA_END_TEST(e, eps) == 1) {
            drop_guides();
            return;
        }
    } else {
        // The limits are vertices, so the segment where f2 meets the edge needs its end vertex
        // included, but never one past the last.
        top_limit = std::min(SRA_STROKE_SEG(e.top, 1, e.n_top, f2, eps, list) + 1, static_cast<int>(e.n_top));
        bottom_limit = std::min(SRA_STROKE_SEG(e.bottom, 2, e.m, f2, eps, list) + 1, static_cast<int>(e.m));
    }
    Pt a, b;
    // After a case 3 gap the last part continues from the current stroke; in the other cases it
    // starts from the bounding stroke.
    if (last && gap_case == 3) {
        a = w.cur1;
        b = w.cur2;
    } else {
        oriented(w.current_fixed, list, a, b);
    }
    set_slot(1, a, b, list);
    const int16_t way = w.along_top ? 1 : 2;
    int16_t found = SRA_NEXT_STROKE(way, e, top_limit, bottom_limit, eps, 2, list, st);
    if (found == 0) {
        st.raise(13);
        return;
    }
    if (found == 2) return;
    if (last) {
        // The guides may go only now: the bounding stroke has been copied to slot 1 and the search
        // for slot 2 is done.
        drop_guides();
        if (SRA_END_TEST(e, eps) == 1) {
            store_slot(2, kind, list, st);
            return;
        }
    }
    for (int i = 0; i < kMaxStrokes; ++i) {
        var_spacing(e, spacing_kind, factor, eps);
        found = SRA_NEXT_STROKE(way, e, top_limit, bottom_limit, eps, 3, list, st);
        if (found == 0) {
            // Slot 2 is still waiting to be stored at this point, so it is saved before the
            // failure is reported.
            store_slot(2, kind, list, st);
            st.raise(13);
            return;
        }
        if (found == 2) {
            // The search has reached f2, so f2 itself takes slot 3 and the last stroke before it
            // is smoothed against the real bound.
            oriented(f2, list, a, b);
            set_slot(3, a, b, list);
        }
        SRA_SMOOTH(e, kind, eps, list, st);
        if (st.has(12) || st.has(13) || found == 2) return;
        if (last && SRA_END_TEST(e, eps) == 1) {
            store(kind, list, st);
            return;
        }
    }
}

void SRA_FILL_TO_CORNER(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                        Status& st) {
    Walk& w = walk();
    const int f0 = w.current_fixed, f2 = w.next_fixed;
    // The spacing is worked out with the offset pointing the other way; the second change of sign
    // restores the walking direction.
    w.offset = -w.offset;
    var_spacing(e, spacing_kind, factor, eps);
    w.offset = -w.offset;
    set_slot(1, w.cur1, w.cur2, list);
    const double a = SRA_STROKE_TURN(e.top, e.n_top, eps, 1, f0, list);
    // The start segments are kept in locals because top_index and bottom_index are moved to f2
    // straight away. Thus every return below leaves them ready for the next gap.
    const int k1 = SRA_STROKE_SEG(e.top, 1, e.n_top, 1, eps, list), k2 = SRA_STROKE_SEG(e.bottom, 2, e.m, 1, eps, list);
    w.top_index = SRA_STROKE_SEG(e.top, 1, e.n_top, f2, eps, list);
    w.bottom_index = SRA_STROKE_SEG(e.bottom, 2, e.m, f2, eps, list);
    const double d = SRA_DIST(start_of(list[f0]), start_of(list[f2]));
    for (int i = 1; i <= kMaxStrokes; ++i) {
        Pt m, q;
        SRA_OFFSET_MID(m, q);
        double fx[3], fy[3];
        fan_line(m, q, fx, fy);
        if (i == 1) rotate_fan(a, fx, fy);
        const Pt f1{fx[0], fy[0]}, f3{fx[2], fy[2]};
        Pt c;
        const bool has_c = cross_stroke(fx, fy, f2, eps, list, c);
        // Only the first line may miss f2; it then takes both ends from the edges. A later miss
        // means the strokes have passed f2.
        if (!has_c && i > 1) return;
        Pt s, x;
        // This tells which edge closes the wedge between f0 and f2. With a common start on top, or
        // separate starts when walking the bottom, it is the bottom edge and f2 gives the upper
        // end; otherwise the roles are exchanged.
        if ((w.along_top && d < eps) || (!w.along_top && d > eps)) {
            if (SRA_CLIPPED_CROSS(e.bottom, k2, e.m, 1, f2, eps, f1, f3, x, list) == 0) return;
            if (has_c) {
                s = c;
            } else if (SRA_CLIPPED_CROSS(e.top, k1, e.n_top, 1, f2, eps, f1, f3, s, list) == 0) {
                return;
            }
        } else {
            if (SRA_CLIPPED_CROSS(e.top, k1, e.n_top, 1, f2, eps, f1, f3, s, list) == 0) return;
            if (has_c) {
                x = c;
            } else if (SRA_CLIPPED_CROSS(e.bottom, k2, e.m, 1, f2, eps, f1, f3, x, list) == 0) {
                return;
            }
        }
        if (SRA_DIST(s, x) < w.min_length) return;
        w.cur1 = s;
        w.cur2 = x;
        if (!store(kind, list, st)) return;
    }
}

// Works backwards from f2 to f0, so the strokes are built up from the ordinary stroke into the
// corner. The offset is negated meanwhile and turned back at the end.
void SRA_FILL_FROM_CORNER(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                          Status& st) {
    Walk& w = walk();
    const int f0 = w.current_fixed, f2 = w.next_fixed;
    oriented(f2, list, w.cur1, w.cur2);
    var_spacing(e, spacing_kind, factor, eps);
    w.offset = -w.offset;
    // With toggle off, the first stroke next to f2 is stored in full and the halving begins with
    // the second.
    w.toggle = false;
    const double step = std::fabs(w.offset);
    // The first step is a fraction of the offset, between 0.1 and 0.5. A length of 40 with a step
    // of 10 gives 4 / 20 = 0.2; a length of 100 with a step of 5 would give 1 and is cut to 0.5.
    const double q = step > 0 ? std::clamp(length_of(list[f0]) / step / 20, 0.1, 0.5) : 0.5;
    const double d = SRA_DIST(start_of(list[f0]), start_of(list[f2]));
    const int k1 = w.top_index, k2 = w.bottom_index;
    w.top_index = SRA_STROKE_SEG(e.top, 1, e.n_top, f2, eps, list);
    w.bottom_index = SRA_STROKE_SEG(e.bottom, 2, e.m, f2, eps, list);
    bool made = false;
    Pt first1, first2;
    for (int i = 1; i <= kMaxStrokes; ++i) {
        Pt m, p;
        const double offset = w.offset;
        if (i == 1) w.offset *= q;
        SRA_OFFSET_MID(m, p);
        w.offset = offset;
        double fx[3], fy[3];
        fan_line(m, p, fx, fy);
        const Pt f1{fx[0], fy[0]}, f3{fx[2], fy[2]};
        Pt c;
        if (SRA_DIST(w.cur1, w.cur2) < w.min_length || !cross_stroke(fx, fy, f0, eps, list, c)) break;
        Pt s, x;
        if ((w.along_top && d < eps) || (!w.along_top && d > eps)) {
            if (SRA_CLIPPED_CROSS(e.bottom, k2, e.m, f0, f2, eps, f1, f3, x, list) == 0) break;
            s = c;
        } else {
            if (SRA_CLIPPED_CROSS(e.top, k1, e.n_top, f0, f2, eps, f1, f3, s, list) == 0) break;
            x = c;
        }
        w.cur1 = s;
        w.cur2 = x;
        if (i == 1) {
            made = true;
            first1 = s;
            first2 = x;
        }
        if (!store(kind, list, st)) return;
    }
    if (made) {
        // The last stroke made lies near f0, behind the walk. The next gap has to go on from the
        // one nearest f2, so that one becomes current again.
        w.cur1 = first1;
        w.cur2 = first2;
    } else {
        oriented(f0, list, w.cur1, w.cur2);
    }
    w.offset = -w.offset;
    w.toggle = true;
}

void SRA_FILL_BETWEEN(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                      Status& st) {
    Walk& w = walk();
    const int f0 = w.current_fixed, f2 = w.next_fixed;
    const int k1 = w.top_index, k2 = w.bottom_index;
    w.top_index = SRA_STROKE_SEG(e.top, 1, e.n_top, f2, eps, list);
    w.bottom_index = SRA_STROKE_SEG(e.bottom, 2, e.m, f2, eps, list);
    double step = std::fabs(w.offset);
    if (spacing_kind >= 4) {
        // The step follows the mean length of both strokes: 12 and 9 with factor 1 give 21 / 4.2 =
        // 5, then kept within the spacing limits.
        step = (length_of(list[f0]) + length_of(list[f2])) * factor / 4.2;
        step = std::max(std::min(step, w.max_spacing), w.min_spacing);
    }
    const Pt e0 = end_of(list[f0]), e2 = end_of(list[f2]);
    const double span = SRA_DIST(e0, e2);
    // Strokes sit at half a step, then one step apart. A span of 9 with a step of 4 gives
    // positions 2 and 6; the next, 10, is past the end.
    for (int i = 1; i <= kMaxStrokes && span >= 0.5 * step + (i - 1) * step; ++i) {
        Pt p, dummy;
        SRA_POINT_AT(e0, e2, 0.5 * step + (i - 1) * step, 0, p, dummy);
        double fx[3], fy[3];
        fan_line(e0, p, fx, fy);
        const Pt f1{fx[0], fy[0]}, f3{fx[2], fy[2]};
        Pt c;
        // The line stands at right angles to the link between the two stroke ends. It takes one
        // end from f0 or, failing that, f2, and the other from the edge between them.
        if (!cross_stroke(fx, fy, f0, eps, list, c) && !cross_stroke(fx, fy, f2, eps, list, c)) return;
        Pt s, x;
        if (!w.along_top) {
            if (SRA_CLIPPED_CROSS(e.top, k1, e.n_top, f0, f2, eps, f1, f3, s, list) == 0) return;
            x = c;
        } else {
            if (SRA_CLIPPED_CROSS(e.bottom, k2, e.m, f0, f2, eps, f1, f3, x, list) == 0) return;
            s = c;
        }
        w.cur1 = s;
        w.cur2 = x;
        if (!store(kind, list, st)) return;
    }
}

}  // namespace sitelib::sra
