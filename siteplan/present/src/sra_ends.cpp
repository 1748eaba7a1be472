// Start and end strokes of an embankment: strokes that sweep from the last
// (first) regular stroke along the end connector, then the connector itself
// as the closing stroke.
#include <algorithm>
#include <cmath>

#include "sra_internal.h"

namespace sitelib::sra {

namespace {

// One end: the edge parts the strokes may use, the connector as a segment
// of the bottom edge, and the connector end the distance is measured to.
struct End {
    int top_from, top_to, bottom_from, bottom_to, connector;
    // The sweep ranges serve the first fan measurement in close_in, the ranges above the fitting
    // and the crossings in each pass. Both are equal for the end; for the start the sweep ranges
    // span the whole edges, 1 to n_top and 2 to m.
    int sweep_top_from, sweep_top_to, sweep_bottom_from, sweep_bottom_to;
    Pt to_top_end, to_bottom_end;  // vertices the angles look at
};

void fan_of(double fx[3], double fy[3]) {
    Pt m, q;
    SRA_OFFSET_MID(m, q);
    SRA_SEARCH_LINE(m, q, fx, fy);
}

// False means status 12 came up while a stroke was stored, and the callers then leave out the
// connector stroke. Running out of crossings, stroke length or connector is the normal finish and
// answers true.
bool close_in(const Edges& e, const End& d, int16_t kind, double eps, const Strokes& list, Status& st) {
    Walk& w = walk();
    const double f = SRA_FAN_ANGLE(w.cur1, w.cur2, eps, std::fabs(w.offset));
    Pt m, q;
    SRA_OFFSET_MID(m, q);
    const double a1 = SRA_ANGLE(m, q, q, d.to_top_end), a2 = SRA_ANGLE(m, q, q, d.to_bottom_end);
    // The smaller angle names the corner the strokes shrink into; a tie goes to the bottom. With
    // a1 = 40 and a2 = 25 they run from the connector to the bottom edge, otherwise from the top
    // edge to the connector.
    const bool along_bottom = a2 <= a1;
    const Vertex* b = e.bottom;
    const Vertex* t = e.top;
    const int c0 = d.connector, c1 = d.connector + 1;
    double fx[3], fy[3];
    SRA_SEARCH_LINE(m, q, fx, fy);
    double g1 = f, g2 = f;
    int16_t found1 = 0, found2 = 0;
    if (along_bottom) {
        SRA_FAN_SWEEP(1, b, d.sweep_bottom_from, d.sweep_bottom_to, eps, 15, g1, 3, fx, fy, found1);
        SRA_FAN_SWEEP(1, b, c0, c1, eps, 15, g2, 1, fx, fy, found2);
    } else {
        SRA_FAN_SWEEP(1, t, d.sweep_top_from, d.sweep_top_to, eps, 15, g1, 1, fx, fy, found1);
        SRA_FAN_SWEEP(1, b, c0, c1, eps, 15, g2, 3, fx, fy, found2);
    }
    // A sweep that found nothing makes g 100, so the loop uses the plain search line. With g1 = 3
    // and g2 = -6, g is 3, below 4.5, and each pass fits the fan to the edge that gave the smaller
    // angle.
    const double g = found1 == 0 || found2 == 0 ? 100.0 : std::min(std::fabs(g1), std::fabs(g2));
    for (int n = 0; n < kMaxStrokes; ++n) {
        fan_of(fx, fy);
        if (g < 4.5) {
            double a = f;
            int16_t found = 0;
            const bool edge_first = std::fabs(g1) <= std::fabs(g2);
            if (along_bottom) {
                if (edge_first) {
                    SRA_FAN_SWEEP(1, b, d.bottom_from, d.bottom_to, eps, 9, a, 3, fx, fy, found);
                } else {
                    SRA_FAN_SWEEP(1, b, c0, c1, eps, 9, a, 1, fx, fy, found);
                }
            } else if (edge_first) {
                SRA_FAN_SWEEP(1, t, d.top_from, d.top_to, eps, 9, a, 1, fx, fy, found);
            } else {
                SRA_FAN_SWEEP(1, b, c0, c1, eps, 9, a, 3, fx, fy, found);
            }
        }
        const Pt p1{fx[0], fy[0]}, p3{fx[2], fy[2]};
        Pt s, x;
        double r;
        if (along_bottom) {
            if (SRA_POLY_CROSS(1, b, c0, c1, p1, p3, eps, s) == 0) break;
            if (SRA_POLY_CROSS(1, b, d.bottom_from, d.bottom_to, p1, p3, eps, x) == 0) break;
            // r is the rest of the connector up to the corner: s lies on the connector here, x
            // does in the other branch.
            r = SRA_DIST(s, d.to_bottom_end);
        } else {
            if (SRA_POLY_CROSS(1, t, d.top_from, d.top_to, p1, p3, eps, s) == 0) break;
            if (SRA_POLY_CROSS(1, b, c0, c1, p1, p3, eps, x) == 0) break;
            r = SRA_DIST(x, d.to_top_end);
        }
        if (SRA_DIST(s, x) < w.min_length) break;
        w.cur1 = s;
        w.cur2 = x;
        int16_t index = static_cast<int16_t>(list.count() + 1);
        SRA_STROKE_ADD(s, x, index, list, st);
        list.count() = index;
        if (st.has(12)) return false;
        SRA_ALTERNATE(kind, index, list);
        // Tested after storing, so this stroke stays: with an offset of -2 and r = 1.5 it is the
        // last one. The start step negates the offset, hence the absolute value.
        if (r < std::fabs(w.offset)) break;
    }
    return true;
}

void closing(Pt a, Pt b, const Strokes& list, Status& st) {
    int16_t index = static_cast<int16_t>(list.count() + 1);
    SRA_STROKE_ADD(a, b, index, list, st);
    list.count() = index;
}

}  // namespace

void SRA_END_STROKES(const Edges& e, int16_t kind, double eps, const Strokes& list, Status& st) {
    if (e.bottom[e.m + 1].cls != 2) {
        st.raise(15);
        return;
    }
    Walk& w = walk();
    // SRA_STROKE_SEG takes a stroke by its list index, so the current stroke is put into slot 1
    // first.
    list[1] = {w.cur1.x, w.cur1.y, w.cur2.x, w.cur2.y};
    w.top_index = SRA_STROKE_SEG(e.top, 1, e.n_top, 1, eps, list);
    w.bottom_index = SRA_STROKE_SEG(e.bottom, 2, e.m, 1, eps, list);
    Pt m, q;
    SRA_OFFSET_MID(m, q);
    const Pt top_end = pt(e.top[e.n_top]), bottom_end = pt(e.bottom[e.m]);
    // With both angles above 100 gon, a right angle, no strokes are swept and the connector stroke
    // alone is added.
    if (std::min(SRA_ANGLE(m, q, q, top_end), SRA_ANGLE(m, q, q, bottom_end)) <= 100) {
        // The connector's far end equals the top edge's last vertex.
        const End d{w.top_index,    e.n_top, w.bottom_index, e.m,       e.m, w.top_index, e.n_top,
                    w.bottom_index, e.m,     top_end,        bottom_end};
        if (!close_in(e, d, kind, eps, list, st)) return;
    }
    closing(top_end, bottom_end, list, st);
}

void SRA_START_STROKES(const Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps,
                       const Strokes& list, Status& st) {
    if (e.bottom[1].cls != 2) {
        st.raise(15);
        return;
    }
    Walk& w = walk();
    const int first = w.marker[2];
    w.cur1 = {list[first].x1, list[first].y1};
    w.cur2 = {list[first].x2, list[first].y2};
    w.top_index = 1;
    w.bottom_index = 2;
    if (spacing_kind == 4 || spacing_kind == 5) SRA_VAR_SPACING(e, factor, eps, 2, 7);
    // The end step uses the segment number as the first vertex of its range; here one more makes
    // it the last vertex, so segment 3 gives the range 1 to 4 and the segment itself is included.
    w.top_index = static_cast<int16_t>(SRA_STROKE_SEG(e.top, 1, e.n_top, first, eps, list) + 1);
    w.bottom_index = static_cast<int16_t>(SRA_STROKE_SEG(e.bottom, 2, e.m, first, eps, list) + 1);
    // Turned round to work from the first regular stroke back to the beginning. The variable
    // spacing above still runs with the old signs, and both values stay negated on return.
    w.offset = -w.offset;
    w.search = -w.search;
    w.toggle = true;
    Pt m, q;
    SRA_OFFSET_MID(m, q);
    const Pt top_end = pt(e.top[1]), bottom_end = pt(e.bottom[2]);
    // Exactly 100 gon skips the sweep here, while the end step still sweeps.
    if (std::min(SRA_ANGLE(m, q, q, top_end), SRA_ANGLE(m, q, q, bottom_end)) < 100) {
        // The connector runs from bottom vertex 1 (the top edge's first) to 2.
        const End d{1, w.top_index, 2, w.bottom_index, 1, 1, e.n_top, 2, e.m, top_end, bottom_end};
        if (!close_in(e, d, kind, eps, list, st)) return;
    }
    closing(top_end, bottom_end, list, st);
}

}  // namespace sitelib::sra
