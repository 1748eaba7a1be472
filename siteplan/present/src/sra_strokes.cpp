// The stroke phase of the embankment hatching: spacing and limits, the first
// stroke, one step to the next stroke (fan sweeps, smoothing, the end test)
// and the perpendicular method that steps from the first stroke to the end.
#include <algorithm>
#include <cmath>

#include "sra_internal.h"

namespace sitelib::sra {

namespace {

// Steps hatching strokes along an embankment between its top and bottom edges. SRA_STROKE_PHASE
// resets the walk shared through walk(), settles the spacing and calls SRA_FIRST_STROKE, which
// must succeed before the gap walk or the perpendicular walk begins. In the perpendicular walk,
// each round has SRA_NEXT_STROKE put a raw stroke in slot 3, SRA_SMOOTH append an evened copy of
// slot 2, and SRA_END_TEST decide whether to stop. Slots 1 to 3 of the list are working space, and
// kept strokes start at 4. Failures travel in the status, which is tested between steps.
constexpr int64_t kMaxStations = 65536;

Pt start_of(const sitelib::Stroke& s) { return {s.x1, s.y1}; }
Pt end_of(const sitelib::Stroke& s) { return {s.x2, s.y2}; }

// Leaves the count alone, so a working slot can be overwritten again and again; strokes to be kept
// go through append.
void store_current(int16_t& index, const Strokes& list, Status& st) {
    const Walk& w = walk();
    SRA_STROKE_ADD(w.cur1, w.cur2, index, list, st);
}

// Appends a stroke after the last one; the count follows where it went.
int16_t append(Pt a, Pt b, const Strokes& list, Status& st) {
    int16_t index = static_cast<int16_t>(list.count() + 1);
    SRA_STROKE_ADD(a, b, index, list, st);
    list.count() = index;
    return index;
}

// Turns the two outer points about the middle one, which stays put. Turns add up, so a caller that
// wants to go back must keep their sum.
void rotate_fan(double angle, double fx[3], double fy[3]) {
    Pt a{fx[0], fy[0]}, b{fx[2], fy[2]};
    SRA_ROTATE({fx[1], fy[1]}, angle, a, b);
    fx[0] = a.x;
    fy[0] = a.y;
    fx[2] = b.x;
    fy[2] = b.y;
}

// Works from the top edge down: the sweep turns the line to the nearest top crossing, and the foot
// is then sought from there along the other arm. Each return of 0 comes before cur1 and cur2 are
// written, so via_bottom can still start from the same walk.
int16_t via_top(const Edges& e, int top_limit, int bottom_limit, double eps, double fan, int slot, const Strokes& list,
                Status& st) {
    Walk& w = walk();
    const double t = 1.5 * eps;
    Pt m, q;
    SRA_OFFSET_MID(m, q);
    double fx[3], fy[3];
    SRA_SEARCH_LINE(m, q, fx, fy);
    double angle = fan;
    int16_t found = 0;
    // The result in found is not tested: a sweep without a hit turns the line back, and the
    // crossings below are tried with the unturned line.
    SRA_FAN_SWEEP(1, e.top, w.top_index, top_limit, eps, 13, angle, 1, fx, fy, found);
    Pt tp, up;
    if (SRA_POLY_CROSS(0, e.top, w.top_index, top_limit, q, {fx[0], fy[0]}, t, tp) == 0) return 0;
    if (SRA_POLY_CROSS(0, e.bottom, w.bottom_index, bottom_limit, tp, {fx[2], fy[2]}, t, up) == 0) return 0;
    if (SRA_DIST(tp, up) <= eps) return 0;
    w.cur1 = tp;
    w.cur2 = up;
    int16_t index = static_cast<int16_t>(slot);
    store_current(index, list, st);
    return 1;
}

// The mirror of via_top: the sweep tests the arm at index 2 against the bottom edge. The top point
// still goes to cur1 and the bottom point to cur2.
int16_t via_bottom(const Edges& e, int top_limit, int bottom_limit, double eps, double fan, int slot,
                   const Strokes& list, Status& st) {
    Walk& w = walk();
    const double t = 1.5 * eps;
    Pt m, q;
    SRA_OFFSET_MID(m, q);
    double fx[3], fy[3];
    SRA_SEARCH_LINE(m, q, fx, fy);
    double angle = fan;
    int16_t found = 0;
    SRA_FAN_SWEEP(1, e.bottom, w.bottom_index, bottom_limit, eps, 13, angle, 3, fx, fy, found);
    Pt tp, up;
    if (SRA_POLY_CROSS(0, e.bottom, w.bottom_index, bottom_limit, q, {fx[2], fy[2]}, t, up) == 0) return 0;
    if (SRA_POLY_CROSS(0, e.top, w.top_index, top_limit, up, {fx[0], fy[0]}, t, tp) == 0) return 0;
    if (SRA_DIST(tp, up) <= eps) return 0;
    w.cur1 = tp;
    w.cur2 = up;
    int16_t index = static_cast<int16_t>(slot);
    store_current(index, list, st);
    return 1;
}

}  // namespace

// Turns the line to the ray with the shortest distance from its middle point to the edge, in a
// coarse pass and a fine one. On entry angle is half the width of the fan; on return it is the
// turn applied, or 0 with the line back in place and found 0.
void SRA_FAN_SWEEP(int16_t mode, const Vertex* edge, int from, int to, double eps, int rays, double& angle, int point,
                   double fx[3], double fy[3], int16_t& found) {
    found = 0;
    // The margin of 0.1 keeps the outermost rays in despite rounding, while fine rays beyond the
    // fan are dropped.
    const double hi = std::fabs(angle) + 0.1, lo = -std::fabs(angle) - 0.1;
    double c = -angle, s = 2 * angle, a = 0;
    angle = 0;
    if (rays < 3) return;
    const int k = point == 3 ? 2 : 0;
    for (int pass = 0; pass < 2; ++pass) {
        s = s / (rays - 1);
        // Starts one step before the first ray, since the loop turns before it tests. With an
        // angle of 60 and 13 rays the step is 10, the start -70 and the rays run from -60 to 60.
        c = c - s;
        rotate_fan(c, fx, fy);
        a += c;
        found = 0;
        double best = kHuge;
        for (int n = 0; n < rays; ++n) {
            rotate_fan(s, fx, fy);
            a += s;
            // Skipped only after the turn, so that a still matches the line's real position.
            if (a < lo || a > hi) continue;
            Pt x;
            const int16_t seg = SRA_POLY_CROSS(mode, edge, from, to, {fx[1], fy[1]}, {fx[k], fy[k]}, eps, x);
            if (seg == 0) continue;
            const double d = SRA_DIST({fx[1], fy[1]}, x);
            if (d < best) {
                found = seg;
                best = d;
                c = a;
            }
        }
        // A hit closer than eps to the pivot counts as none; turning by -a undoes all turns so
        // far.
        if (found == 0 || best < eps) {
            rotate_fan(-a, fx, fy);
            found = 0;
            angle = 0;
            return;
        }
        // Leads from the last ray to half a step before the best one. With the best at 20, the
        // last at 60 and a step of 10 this is -45, so the fine pass covers 15 to 25.
        c = (c - a) - s / 2;
    }
    // Takes back the half step, which leaves the turn from the last ray to the best one.
    c = c + s / 2;
    rotate_fan(c, fx, fy);
    a += c;
    angle = a;
}

// Returns 1 with the new stroke in the slot and in the walk, 0 if neither edge gave one, and 2 if
// the step would cross the next fixed stroke.
int16_t SRA_NEXT_STROKE(int16_t way, const Edges& e, int top_limit, int bottom_limit, double eps, int slot,
                        const Strokes& list, Status& st) {
    Walk& w = walk();
    Pt m, q, x;
    SRA_OFFSET_MID(m, q);
    // The range is checked first, so the list is not read at a next_fixed of 0, which also
    // switches this test off.
    if (w.next_fixed > w.marker[2] && w.next_fixed <= list.count() &&
        SRA_SEG_CROSS(m, q, start_of(list[w.next_fixed]), end_of(list[w.next_fixed]), eps, x) == 1)
        return 2;
    const double fan = SRA_FAN_ANGLE(w.cur1, w.cur2, eps, std::fabs(w.offset));
    bool top_first;
    if (way == 1) {
        // Picks only which edge is tried first; the other one follows if that fails. For way 1 a
        // step that crosses the top edge begins at the bottom.
        top_first = SRA_POLY_CROSS(1, e.top, w.top_index, top_limit, m, q, eps, x) == 0;
    } else {
        top_first = SRA_POLY_CROSS(1, e.bottom, w.bottom_index, bottom_limit, m, q, eps, x) != 0;
    }
    int16_t found = 0;
    if (top_first) {
        found = via_top(e, top_limit, bottom_limit, eps, fan, slot, list, st);
        if (found == 0) found = via_bottom(e, top_limit, bottom_limit, eps, fan, slot, list, st);
    } else {
        found = via_bottom(e, top_limit, bottom_limit, eps, fan, slot, list, st);
        if (found == 0) found = via_top(e, top_limit, bottom_limit, eps, fan, slot, list, st);
    }
    if (found == 1) {
        // Searched from the start of each edge, not from the old index, so the index may also move
        // back.
        w.top_index = SRA_STROKE_SEG(e.top, 1, top_limit, slot, eps, list);
        w.bottom_index = SRA_STROKE_SEG(e.bottom, 2, bottom_limit, slot, eps, list);
    }
    return found;
}

// Sets the offset to factor times half the mean of the current stroke's length and the shortest
// line across the fan. Lengths 8 and 4 with factor 1 give (8 + 4) / 4 = 3. The sign, which holds
// the side, is kept.
void SRA_VAR_SPACING(const Edges& e, double factor, double eps, int passes, int rays) {
    Walk& w = walk();
    const double l0 = SRA_DIST(w.cur1, w.cur2);
    // Doubled for this call only and halved at the end; a return in between would leave it
    // doubled.
    w.search *= 2;
    for (int p = 0; p < passes; ++p) {
        // Taken anew in each pass, because the pass before has changed the offset.
        const double fan = SRA_FAN_ANGLE(w.cur1, w.cur2, eps, std::fabs(w.offset));
        Pt m, q;
        SRA_OFFSET_MID(m, q);
        double fx[3], fy[3];
        SRA_SEARCH_LINE(m, q, fx, fy);
        rotate_fan(-fan, fx, fy);
        const double s = rays > 1 ? 2 * fan / (rays - 1) : 0;
        double shortest = kHuge;
        for (int r = 0; r < rays; ++r) {
            const Pt a{fx[0], fy[0]}, b{fx[2], fy[2]};
            Pt xt, xb;
            int16_t kt = SRA_POLY_CROSS(1, e.top, w.top_index, e.n_top, a, b, eps, xt);
            if (kt == 0) kt = SRA_POLY_CROSS(1, e.top, 1, e.n_top, a, b, eps, xt);
            int16_t kb = SRA_POLY_CROSS(1, e.bottom, w.bottom_index, e.m, a, b, eps, xb);
            if (kb == 0) kb = SRA_POLY_CROSS(1, e.bottom, 2, e.m, a, b, eps, xb);
            rotate_fan(s, fx, fy);
            if (kt != 0 && kb != 0) shortest = std::min(shortest, SRA_DIST(xt, xb));
        }
        // No ray reaching both edges leaves the shortest at the largest
        // float: a huge spacing, which the maximum limits below.
        w.offset = std::copysign(factor * ((l0 + shortest) / 4), w.offset);
    }
    // The minimum is applied last and so wins if the two limits conflict.
    const double mag = std::max(std::min(std::fabs(w.offset), w.max_spacing), w.min_spacing);
    w.offset = std::copysign(mag, w.offset);
    w.search *= 0.5;
}

// Turns the stroke in slot 2 about its middle towards the mean bearing of slots 1 to 3, cuts it at
// the edges again and appends it. Without both crossings it raises 13 and appends nothing.
void SRA_SMOOTH(const Edges& e, int16_t kind, double eps, const Strokes& list, Status& st) {
    Walk& w = walk();
    double a[3];
    for (int i = 0; i < 3; ++i) a[i] = SRA_BEARING(start_of(list[i + 1]), end_of(list[i + 1]));
    // Bearings run to 400, so a set across zero is brought together: 398, 2 and 4 become -2, 2 and
    // 4, with a mean near 1.3 instead of 134.7.
    if (*std::max_element(a, a + 3) - *std::min_element(a, a + 3) > 200)
        for (double& v : a)
            if (v > 200) v -= 400;
    double r = (a[0] + a[1] + a[2]) / 3 - a[1];
    const Pt st2 = start_of(list[2]), en2 = end_of(list[2]);
    const Pt m{(st2.x + en2.x) / 2, (st2.y + en2.y) / 2};
    Pt s{st2.x - (en2.x - st2.x), st2.y - (en2.y - st2.y)}, en{en2.x + (en2.x - st2.x), en2.y + (en2.y - st2.y)};
    const double d1 = SRA_DEFLECT(en, m, start_of(list[1])), d2 = SRA_DEFLECT(s, m, end_of(list[3]));
    // Here lo is at least 0 and hi at most 0, so the range for r always contains 0. Deflections 6,
    // 4, -5 and -8 give an upper limit of 2 and a lower one of -2.5.
    const double lo = std::max(std::min(d1, d2), 0.0), hi = std::min(std::max(d1, d2), 0.0);
    const double d3 = SRA_DEFLECT(en, m, start_of(list[3])), d4 = SRA_DEFLECT(s, m, end_of(list[1]));
    const double upper = 0.5 * std::max(std::min(d3, d4), lo), lower = 0.5 * std::min(std::max(d3, d4), hi);
    r = std::min(r, upper);
    r = std::max(r, lower);
    SRA_ROTATE(m, r, s, en);
    Pt x1, x2;
    int16_t k1 = SRA_POLY_CROSS(0, e.top, w.top_smooth, e.n_top, m, s, eps, x1);
    if (k1 == 0) k1 = SRA_POLY_CROSS(0, e.top, 1, e.n_top, m, s, eps, x1);
    int16_t k2 = SRA_POLY_CROSS(0, e.bottom, w.bottom_smooth, e.m, m, en, eps, x2);
    if (k2 == 0) k2 = SRA_POLY_CROSS(0, e.bottom, 2, e.m, m, en, eps, x2);
    if (k1 == 0 || k2 == 0) {
        st.raise(13);
        return;
    }
    const int16_t index = append(x1, x2, list, st);
    if (!st.has(12)) SRA_ALTERNATE(kind, index, list);
    // The raw strokes move down a slot. Slot 3 holds the smoothed one just long enough to find its
    // segments; the next step overwrites it.
    list[1] = list[2];
    list[2] = list[3];
    list[3] = list[index];
    w.top_smooth = SRA_STROKE_SEG(e.top, w.top_smooth, e.n_top, 3, eps, list);
    w.bottom_smooth = SRA_STROKE_SEG(e.bottom, w.bottom_smooth, e.m, 3, eps, list);
    w.top_index = std::max(w.top_index, w.top_smooth);
    w.bottom_index = std::max(w.bottom_index, w.bottom_smooth);
}

// Ends the walk when the shorter rest of the two edges is less than one offset, or the stroke is
// below the minimum length. A missing crossing returns 0, so the walk goes on.
int16_t SRA_END_TEST(const Edges& e, double eps) {
    const Walk& w = walk();
    Pt x1, x2;
    const int k1 = SRA_POLY_CROSS(1, e.top, 1, e.n_top, w.cur1, w.cur2, eps, x1);
    if (k1 == 0) return 0;
    // The rest of the crossed segment plus the segments after it.
    const double rest1 = SRA_DIST(x1, pt(e.top[k1 + 1])) + SRA_POLY_LEN(e.top, k1 + 1, e.n_top);
    const int k2 = SRA_POLY_CROSS(1, e.bottom, 2, e.m, w.cur1, w.cur2, eps, x2);
    if (k2 == 0) return 0;
    const double rest2 = SRA_DIST(x2, pt(e.bottom[k2 + 1])) + SRA_POLY_LEN(e.bottom, k2 + 1, e.m);
    return std::min(rest1, rest2) < std::fabs(w.offset) || SRA_DIST(w.cur1, w.cur2) < w.min_length ? 1 : 0;
}

// Expects the first stroke in cur1 and cur2. Smoothing needs a neighbour on both sides, so slots 1
// and 2 are filled before the loop.
void SRA_PERP_WALK(const Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                   Status& st) {
    Walk& w = walk();
    w.next_fixed = 0;
    int16_t slot = 1;
    store_current(slot, list, st);
    if (SRA_NEXT_STROKE(1, e, e.n_top, e.m, eps, 2, list, st) != 1) {
        st.raise(13);
        return;
    }
    for (int n = 0; n < kMaxStrokes; ++n) {
        if (spacing_kind == 4 || spacing_kind == 5) SRA_VAR_SPACING(e, factor, eps, 2, 7);
        if (SRA_NEXT_STROKE(1, e, e.n_top, e.m, eps, 3, list, st) != 1) {
            // Without a successor the last raw stroke cannot be smoothed and is kept as it is.
            const int16_t index = append(start_of(list[2]), end_of(list[2]), list, st);
            SRA_ALTERNATE(kind, index, list);
            st.raise(13);
            return;
        }
        SRA_SMOOTH(e, kind, eps, list, st);
        if (st.has(12) || st.has(13)) return;
        if (SRA_END_TEST(e, eps) == 1) {
            const int16_t index = append(w.cur1, w.cur2, list, st);
            SRA_ALTERNATE(kind, index, list);
            return;
        }
    }
}

// Tries stations at multiples of the step along the top edge until a ray from one meets the bottom
// edge beyond the minimum length.
void SRA_FIRST_STROKE(const Edges& e, int16_t spacing_kind, double eps, double base, double spacing,
                      const Strokes& list, Status& st) {
    Walk& w = walk();
    w.marker[2] = static_cast<int16_t>(list.count() + 1);
    double step;
    if (e.bottom[1].cls == 2) {
        w.bottom_index = 1;
        step = base / 20;
    } else {
        w.bottom_index = 2;
        step = (spacing_kind == 4 || spacing_kind == 5) ? 0.5 * w.min_spacing : 0.5 * spacing;
    }
    w.toggle = true;
    if (!(step > 0)) {
        st.raise(13);
        return;
    }
    int64_t k = 1, tried = 0;
    double c = 0;
    for (int g = 1; g <= e.n_top - 1 && tried < kMaxStations; ++g) {
        const Pt a = pt(e.top[g]), b = pt(e.top[g + 1]);
        const double l = SRA_DIST(a, b);
        c += l;
        if (!std::isfinite(c)) break;
        if (static_cast<double>(k) * step >= c) continue;
        // A degenerate embankment (a step far below its length) gives up
        // after this many stations instead of trying them without end.
        const double all = std::floor(c / step);
        // Bounded as a double before the cast, which a huge quotient would overflow.
        const int64_t last =
            all > static_cast<double>(k + kMaxStations - tried) ? k + kMaxStations - tried : static_cast<int64_t>(all);
        // Distance of station k from the segment's start. With step 2 and segments of 3 and 4,
        // station 2 lies at 4 - 3 = 1 on the second.
        const double t = static_cast<double>(k) * step - (c - l);
        for (int64_t j = k; j <= last; ++j, ++tried) {
            Pt s, ray, x;
            SRA_POINT_AT(a, b, t + static_cast<double>(j - k) * step, w.search, s, ray);
            const int16_t seg = SRA_POLY_CROSS(1, e.bottom, w.bottom_index, e.m, s, ray, eps, x);
            // The search may start at segment 1, but a hit there is not accepted.
            if (seg >= 2 && SRA_DIST(s, x) > w.min_length) {
                w.bottom_index = 2;
                w.cur1 = s;
                w.cur2 = x;
                list.count() = 4;
                int16_t index = 4;
                store_current(index, list, st);
                return;
            }
        }
        k = last + 1;
    }
    st.raise(13);
}

// Resets the walk completely, so nothing carries over from an earlier embankment. The factor may
// be changed for the caller.
void SRA_STROKE_PHASE(Edges& e, const Params& p, double& factor, double eps, double base, int16_t side,
                      const Strokes& list, Status& st) {
    Walk& w = walk();
    for (int i = 1; i <= 5; ++i) w.marker[i] = 3;
    list.count() = 3;
    w.min_spacing = 0.1 * base;
    w.max_spacing = 10 * base;
    w.min_length = 10 * eps;
    w.top_index = 1;
    w.bottom_index = 2;
    w.top_smooth = 1;
    w.bottom_smooth = 2;
    w.next_fixed = 0;
    w.current_fixed = 0;
    // The two limits may come in either order; they can only narrow the range from a tenth to ten
    // times the base.
    const double a = std::min(p.min_spacing, p.max_spacing), b = std::max(p.min_spacing, p.max_spacing);
    w.min_spacing = std::max(w.min_spacing, a);
    w.max_spacing = std::min(w.max_spacing, b);
    double spacing;
    if (p.spacing_kind == 2 || p.spacing_kind == 5) {
        if (factor < 0.1 || factor > 10.0) {
            // Status 19 does not stop the phase: it goes on with the limited value. A base of 4
            // and a factor of 20 give a spacing of 40.
            st.raise(19);
            factor = std::max(std::min(factor, 10.0), 0.1);
        }
        spacing = base * factor;
    } else if (p.spacing_kind == 3) {
        spacing = factor;
        if (spacing > w.max_spacing || spacing < w.min_spacing) {
            st.raise(19);
            spacing = std::max(std::min(spacing, w.max_spacing), w.min_spacing);
        }
    } else {
        spacing = base;
        factor = 1.0;
    }
    w.offset = -side * spacing;
    w.search = base * side * 10;
    SRA_FIRST_STROKE(e, p.spacing_kind, eps, base, spacing, list, st);
    if (st.has(13)) return;
    if (p.spacing_kind == 4 || p.spacing_kind == 5) SRA_VAR_SPACING(e, factor, eps, 2, 7);
    if (p.kind == 1 || p.kind == 2) {
        SRA_FIXED_STROKES(e, p.options, eps, side, w.search, list, st);
        if (st.has(12)) return;
        SRA_GAP_WALK(e, p.spacing_kind, factor, p.kind, eps, list, st);
    } else {
        SRA_PERP_WALK(e, p.spacing_kind, factor, p.kind, eps, list, st);
    }
    // End and start strokes are added only to a walk that finished.
    if (st.has(12) || st.has(13)) return;
    if ((p.options & 2) != 0) SRA_END_STROKES(e, p.kind, eps, list, st);
    if (st.has(12)) return;
    if ((p.options & 1) != 0) SRA_START_STROKES(e, p.spacing_kind, factor, p.kind, eps, list, st);
}

}  // namespace sitelib::sra
