// Preparation of the two embankment edges: tolerance, clean-up, cuts, the
// side and direction of the bottom edge, the end connectors and the base
// spacing; then the classification of the vertices into arcs and corners.
#include <algorithm>
#include <cmath>
#include <vector>

#include "sitelib/messages.h"
#include "sra_internal.h"

namespace sitelib::sra {

// Shifts a block of count vertices so that it starts at to. Only the coordinates travel; a class
// stays with its index. Copies whose source or target falls outside 1..n are skipped one by one,
// so an oversized count does no harm at the end of the line.
void SRA_MOVE(Vertex* line, int n, int from, int to, int count) {
    if (from == to || from < 1 || from > n || to < 1 || to > n) return;
    auto copy = [&](int k) {
        const int s = from + k, d = to + k;
        if (s >= 1 && s <= n && d >= 1 && d <= n) {
            line[d].x = line[s].x;
            line[d].y = line[s].y;
        }
    };
    // The two blocks may overlap, so a shift to higher indices copies from the back and a shift to
    // lower ones from the front; the other order would overwrite sources before they are read.
    if (from < to) {
        for (int k = count - 1; k >= 0; --k) copy(k);
    } else {
        for (int k = 0; k < count; ++k) copy(k);
    }
}

// Reverses entries 2..n and leaves entry 1 alone, which suits the bottom edge, whose real vertices
// start at 2. With n = 6 the pairs 2/6 and 3/5 change places and 4 stays. Classes are not swapped.
void SRA_REVERSE(Vertex* line, int n) {
    for (int i = 2; i <= (n - 1) / 2 + 1; ++i) {
        const int j = n - i + 2;
        if (j <= i) break;
        std::swap(line[i].x, line[j].x);
        std::swap(line[i].y, line[j].y);
    }
}

namespace {

// Removes vertices closer than the limit to their kept neighbour.
void drop_close(Vertex* line, int first, int16_t& n, double limit, int16_t code, Status& st) {
    // Each round either drops a vertex or advances i, so n - first rounds cover the line. After a
    // drop i stays put, and the kept vertex is compared with its new neighbour. The later vertex
    // of a close pair goes, even when it is the last of the line.
    const int comparisons = n - first;
    int i = first;
    for (int c = 0; c < comparisons && i + 1 <= n; ++c) {
        if (SRA_DIST(pt(line[i]), pt(line[i + 1])) < limit) {
            for (int k = i + 1; k < n; ++k) {
                line[k].x = line[k + 1].x;
                line[k].y = line[k + 1].y;
            }
            --n;
            st.raise(code);
        } else {
            ++i;
        }
    }
}

}  // namespace

// Sets the tolerance that the later preparation steps use, from the common bounding box of both
// edges: a diagonal of 1000 gives eps = 0.000005 and drops vertices closer than 0.000025. The
// bottom edge must already occupy 2..m.
void SRA_CLEAN(Edges& e, double& eps, Status& st) {
    double xmax = -kHuge, ymax = -kHuge, xmin = kHuge, ymin = kHuge;
    auto take = [&](const Vertex& v) {
        xmax = std::max(xmax, v.x);
        ymax = std::max(ymax, v.y);
        xmin = std::min(xmin, v.x);
        ymin = std::min(ymin, v.y);
    };
    for (int i = 1; i <= e.n_top; ++i) take(e.top[i]);
    for (int i = 2; i <= e.m; ++i) take(e.bottom[i]);
    eps = 5e-9 * SRA_DIST({xmax, ymax}, {xmin, ymin});
    drop_close(e.top, 1, e.n_top, 5 * eps, 22, st);
    drop_close(e.bottom, 2, e.m, 5 * eps, 23, st);
}

namespace {

// Boxes of the segments k..k+1, widened by eps, so that the pairwise search
// skips segments far apart without the full intersection test.
struct Boxes {
    std::vector<double> x0, x1, y0, y1;
    // Entry k holds the box of segment k..k+1, so entries 1..n-1 are filled. The boxes describe
    // the line as it was at construction; both cutting functions return right after they change an
    // edge, so they never consult stale boxes.
    Boxes(const Vertex* line, int n, double eps) : x0(n + 1), x1(n + 1), y0(n + 1), y1(n + 1) {
        for (int k = 1; k + 1 <= n; ++k) {
            x0[k] = std::min(line[k].x, line[k + 1].x) - eps;
            x1[k] = std::max(line[k].x, line[k + 1].x) + eps;
            y0[k] = std::min(line[k].y, line[k + 1].y) - eps;
            y1[k] = std::max(line[k].y, line[k + 1].y) + eps;
        }
    }
    // Strict comparisons let boxes that just touch go on to the full test.
    bool apart(int i, const Boxes& o, int j) const {
        return x0[i] > o.x1[j] || o.x0[j] > x1[i] || y0[i] > o.y1[j] || o.y0[j] > y1[i];
    }
};

}  // namespace

// Shortens the line at the first place, in order of i and then j, where it meets itself; the part
// after that place is dropped. Code 17 is raised for any such meeting, even if n ends up
// unchanged.
void SRA_SELF_CUT(Vertex* line, int f, int16_t& n, double eps, Status& st) {
    const Boxes box(line, n, eps);
    for (int i = f; i <= n - 1; ++i) {
        // Starting at i + 2 leaves out the following segment, which shares vertex i + 1 and would
        // otherwise be reported as a crossing.
        for (int j = i + 2; j <= n - 1; ++j) {
            if (box.apart(i, box, j)) continue;
            Pt x;
            const int16_t c = SRA_SEG_CROSS(pt(line[i]), pt(line[i + 1]), pt(line[j]), pt(line[j + 1]), eps, x);
            if (c == 1) {
                // A crossing away from the first vertex ends the line at vertex j, the last one
                // before the crossing. A crossing at the first vertex means the line closes on
                // itself, so the closing vertex j + 1 is kept.
                n = static_cast<int16_t>(SRA_DIST(x, pt(line[f])) > eps ? j : j + 1);
                st.raise(17);
                return;
            }
            if (c == 2) {
                n = static_cast<int16_t>(j);
                st.raise(17);
                return;
            }
        }
    }
}

// Ends both edges at their first crossing along the top edge and drops what follows on each. Since
// the leading parts are kept, both edges must already run in the same direction.
void SRA_CROSS_CUT(Edges& e, double eps, Status& st) {
    Vertex* t = e.top;
    Vertex* b = e.bottom;
    const Boxes tb(t, e.n_top, eps), bb(b, e.m, eps);
    for (int i = 1; i <= e.n_top - 1; ++i) {
        for (int j = 2; j <= e.m - 1; ++j) {
            if (tb.apart(i, bb, j)) continue;
            Pt x;
            const int16_t c = SRA_SEG_CROSS(pt(t[i]), pt(t[i + 1]), pt(b[j]), pt(b[j + 1]), eps, x);
            if (c == 1) {
                // Edges may meet at their ends, so a crossing at an end vertex of either edge is
                // no reason to cut.
                if (SRA_DIST(x, pt(t[1])) < eps || SRA_DIST(x, pt(t[e.n_top])) < eps || SRA_DIST(x, pt(b[2])) < eps ||
                    SRA_DIST(x, pt(b[e.m])) < eps)
                    continue;
                // The crossing replaces the vertex behind it on both edges, so they now share
                // their last point. Class 3 survives SRA_CLOSE_ENDS, which gives an end vertex
                // class 1 only if its class is still 0.
                e.n_top = static_cast<int16_t>(i + 1);
                e.m = static_cast<int16_t>(j + 1);
                t[e.n_top] = {x.x, x.y, 3};
                b[e.m] = {x.x, x.y, 3};
                st.raise(16);
                return;
            }
            if (c == 2) {
                // Here no crossing point is stored; the edges end at vertices i and j. With i = 1
                // a single top vertex remains, which is why SRA_PREPARE checks the counts again
                // after this call.
                e.n_top = static_cast<int16_t>(i);
                e.m = static_cast<int16_t>(j);
                st.raise(16);
                return;
            }
        }
    }
}

// Finds the point at length s along the line and the ends of two rays from it, offset r and -r to
// either side. seg is the segment that holds the point, or n when s lies beyond the summed length.
void SRA_STATION_RAYS(const Vertex* line, int f, int n, double eps, double s, double r, Pt& p, Pt& qp, Pt& qm,
                      int16_t& seg) {
    double sum = 0;
    for (int k = f; k <= n - 1; ++k) {
        const double l = SRA_DIST(pt(line[k]), pt(line[k + 1]));
        sum += l;
        if (sum >= s) {
            // Distance into segment k: with segments of 3 and 4 and s = 5, sum is 7 and d = 4 - (7
            // - 5) = 2. The clamps keep the point 2 eps away from both vertices; on a segment
            // shorter than 4 eps the lower bound wins.
            double d = l - (sum - s);
            d = std::min(d, l - 2 * eps);
            d = std::max(d, 2 * eps);
            SRA_POINT_AT(pt(line[k]), pt(line[k + 1]), d, r, p, qp);
            SRA_POINT_AT(pt(line[k]), pt(line[k + 1]), d, -r, p, qm);
            seg = static_cast<int16_t>(k);
            return;
        }
    }
    const int a = std::max(n - 1, 1);
    SRA_POINT_AT(pt(line[a]), pt(line[n]), kHuge, r, p, qp);
    SRA_POINT_AT(pt(line[a]), pt(line[n]), kHuge, -r, p, qm);
    seg = static_cast<int16_t>(n);
}

namespace {

// One connection from a station p on the top edge to its hit x on the bottom edge. mark is 1 or -1
// for the ray's side, 0 while there is no hit.
struct Hit {
    double dist = kHuge;
    Pt p, x;
    int16_t mark = 0;
};

// Length from the line's first vertex to the connection's first crossing.
double station(const Vertex* line, int first, int n, Pt a, Pt b, double eps) {
    Pt x;
    const int k = SRA_POLY_CROSS(1, line, first, n, a, b, eps, x);
    // No crossing yields 0, the same value as a crossing at the first vertex.
    if (k == 0) return 0;
    return SRA_POLY_LEN(line, first, k) + SRA_DIST(pt(line[k]), x);
}

// Decides from two connections whether the bottom edge runs against the top edge. Stations 10 and
// 40 on top with 35 and 5 on the bottom give dt = 30 and db = -30; if the connections do not
// cross, the bottom edge is reversed. When the connections do cross, the same order on both edges
// is the sign of opposite directions. A zero product changes nothing.
void orient(Edges& e, double eps, const Hit& c1, const Hit& c2, Status& st) {
    const double dt = station(e.top, 1, e.n_top, c2.p, c2.x, eps) - station(e.top, 1, e.n_top, c1.p, c1.x, eps);
    const double db = station(e.bottom, 2, e.m, c2.p, c2.x, eps) - station(e.bottom, 2, e.m, c1.p, c1.x, eps);
    Pt x;
    const int16_t c = SRA_SEG_CROSS(c1.p, c1.x, c2.p, c2.x, eps, x);
    if ((dt * db < 0 && c != 1) || (dt * db > 0 && c == 1)) {
        SRA_REVERSE(e.bottom, e.m);
        st.raise(24);
    }
}

}  // namespace

// Shoots a ray to both sides from evenly spaced stations on the top edge, 24 of them for stations
// = 25, and keeps two short connections to the bottom edge. They settle both the direction of the
// bottom edge, which may be reversed here, and its side. side stays 0 with fewer than two hits or
// with opposite marks.
void SRA_SIDE_FIND(Edges& e, double eps, int stations, int16_t& side, Status& st) {
    const double lt = SRA_POLY_LEN(e.top, 1, e.n_top), lb = SRA_POLY_LEN(e.bottom, 2, e.m);
    const double step = lt / stations, r = 1.5 * std::max(lt, lb);
    side = 0;
    Hit nearest, second;
    for (int i = 1; i <= stations - 1; ++i) {
        Pt p, qp, qm;
        int16_t g = 0;
        SRA_STATION_RAYS(e.top, 1, e.n_top, eps, i * step, r, p, qp, qm, g);
        for (int ray = 0; ray < 2; ++ray) {
            const Pt q = ray == 0 ? qp : qm;
            const int16_t mark = ray == 0 ? int16_t{1} : int16_t{-1};
            double dt = kHuge;
            Pt x;
            // These two searches cover the top edge without the station's own segment g. A bottom
            // hit counts only if the ray reaches it before it meets the top edge again.
            if (SRA_POLY_CROSS(0, e.top, 1, g, p, q, eps, x) != 0) dt = std::min(dt, SRA_DIST(p, x));
            if (SRA_POLY_CROSS(0, e.top, g + 1, e.n_top, p, q, eps, x) != 0) dt = std::min(dt, SRA_DIST(p, x));
            double db = kHuge;
            if (SRA_POLY_CROSS(0, e.bottom, 2, e.m, p, q, eps, x) != 0) db = SRA_DIST(p, x);
            if (db < dt && db > eps && db < second.dist) {
                second = {db, p, x, mark};
                // A new shortest hit pushes the old one down to second. On the very first hit
                // there is nothing to push down, so second gets mark 0 and a single hit decides
                // nothing.
                if (db < nearest.dist) {
                    const bool had = nearest.dist < kHuge;
                    second = nearest;
                    second.mark = had ? mark : int16_t{0};
                    nearest = {db, p, x, mark};
                }
            }
        }
    }
    if (nearest.mark != 0 && second.mark != 0) {
        orient(e, eps, second, nearest, st);
        side = static_cast<int16_t>(std::clamp(nearest.mark + second.mark, -1, 1));
        if (nearest.mark != second.mark) side = 0;
    }
}

// Joins the ends of the two edges by straight connectors, stored as bottom entries 1 and m + 1
// with class 2. Where a connector would cross an edge, that edge is first shortened to the
// crossing. Ends closer than eps get no connector.
void SRA_CLOSE_ENDS(Edges& e, double eps) {
    Vertex* t = e.top;
    Vertex* b = e.bottom;
    if (SRA_DIST(pt(t[1]), pt(b[2])) > eps) {
        const Pt c1 = pt(t[1]), c2 = pt(b[2]);
        Pt x;
        // The search starts at vertex 2 because the connector touches segment 1..2 at its own
        // start. With n_top = 10 and k = 4, vertex 4 becomes the crossing, 4..10 move to 1..7 and
        // n_top becomes 7.
        int k = SRA_POLY_CROSS(1, t, 2, e.n_top, c1, c2, eps, x);
        if (k != 0 && SRA_DIST(x, pt(t[e.n_top])) > eps) {
            t[k].x = x.x;
            t[k].y = x.y;
            const int count = e.n_top - k + 1;
            SRA_MOVE(t, e.n_top, k, 1, count);
            e.n_top = static_cast<int16_t>(count);
        }
        k = SRA_POLY_CROSS(1, b, 3, e.m, c1, c2, eps, x);
        if (k != 0 && SRA_DIST(x, pt(b[e.m])) > eps) {
            b[k].x = x.x;
            b[k].y = x.y;
            const int count = e.m - k + 1;
            SRA_MOVE(b, e.m, k, 2, count);
            // The bottom edge starts at 2, so its last index is one more than its vertex count.
            e.m = static_cast<int16_t>(count + 1);
        }
        b[1] = {t[1].x, t[1].y, 2};
    }
    // The end vertices need a nonzero class: classification runs over them although no deflection
    // is computed there, and the last one also closes an arc that is still open.
    t[1].cls = 1;
    b[2].cls = 1;
    if (SRA_DIST(pt(t[e.n_top]), pt(b[e.m])) > eps) {
        const Pt c1 = pt(t[e.n_top]), c2 = pt(b[e.m]);
        Pt x;
        int k = SRA_POLY_CROSS(1, t, 1, e.n_top - 1, c1, c2, eps, x);
        if (k != 0 && SRA_DIST(x, pt(t[1])) > eps) {
            e.n_top = static_cast<int16_t>(k + 1);
            t[e.n_top].x = x.x;
            t[e.n_top].y = x.y;
        }
        k = SRA_POLY_CROSS(1, b, 2, e.m - 1, c1, c2, eps, x);
        if (k != 0 && SRA_DIST(x, pt(b[2])) > eps) {
            e.m = static_cast<int16_t>(k + 1);
            b[e.m].x = x.x;
            b[e.m].y = x.y;
        }
        // Writes one entry past the last real vertex, so the bottom array needs room for it.
        b[e.m + 1] = {t[e.n_top].x, t[e.n_top].y, 2};
    }
    if (t[e.n_top].cls == 0) t[e.n_top].cls = 1;
    if (b[e.m].cls == 0) b[e.m].cls = 1;
}

// Yields factor times the sum of area / top length and area / bottom length. The connectors count
// towards the shorter edge. For a 20 by 10 rectangle with both connectors, the lengths become 40
// and 20, and with factor 0.23 the result is (5 + 10) * 0.23 = 3.45.
double SRA_MEAN_SPACING(const Edges& e, double factor) {
    const double a = SRA_AREA(e);
    double lt = SRA_POLY_LEN(e.top, 1, e.n_top), lb = SRA_POLY_LEN(e.bottom, 2, e.m);
    double c = 0;
    if (e.bottom[1].cls == 2) c += SRA_DIST(pt(e.bottom[1]), pt(e.bottom[2]));
    if (e.bottom[e.m + 1].cls == 2) c += SRA_DIST(pt(e.bottom[e.m]), pt(e.bottom[e.m + 1]));
    if (lt <= lb) {
        lt += c;
    } else {
        lb += c;
    }
    // Avoids dividing by a zero length; the negated test also catches NaN.
    if (!(lt > 0) || !(lb > 0)) return a * factor;
    return a * (lt + lb) * factor / (lt * lb);
}

// Runs the preparation in a fixed order, since each step relies on the one before. On codes 4 and
// 9 it returns before base is set, so the caller must look at the status first.
void SRA_PREPARE(Edges& e, int16_t kind, double& eps, double& base, int16_t& side, const Strokes& list, Status& st) {
    // Frees entry 1 for the start connector. m must already include that extra entry, so two real
    // bottom vertices mean m = 3, the least accepted below.
    SRA_MOVE(e.bottom, e.m, 1, 2, e.m - 1);
    SRA_CLEAN(e, eps, st);
    KRSL();
    if (e.n_top < 2 || e.m < 3) {
        st.raise(4);
        return;
    }
    SRA_SELF_CUT(e.top, 1, e.n_top, eps, st);
    SRA_SELF_CUT(e.bottom, 2, e.m, eps, st);
    KRSL();
    int16_t first_side = 0;
    // This first search matters for its possible reversal of the bottom edge, which SRA_CROSS_CUT
    // needs; its side is discarded. The side is determined again after the cut, on the edges as
    // they remain.
    SRA_SIDE_FIND(e, eps, 25, first_side, st);
    KRSL();
    SRA_CROSS_CUT(e, eps, st);
    if (e.n_top < 2 || e.m < 3) {
        st.raise(4);
        return;
    }
    KRSL();
    SRA_SIDE_FIND(e, eps, 25, side, st);
    if (side == 0) {
        st.raise(9);
        return;
    }
    KRSL();
    SRA_CLOSE_ENDS(e, eps);
    base = SRA_MEAN_SPACING(e, 0.23);
    KRSL();
    SRA_CLASSIFY(e, kind, eps, side, base, list, st);
}

// ---- classification ----

namespace {

// The per-vertex values live in the stroke entries: deflection, length of
// the following segment, local width.
double& deflection(const Strokes& l, int i) { return l[i].x1; }
double& seg_length(const Strokes& l, int i) { return l[i].y1; }
double& width(const Strokes& l, int i) { return l[i].x2; }
// An index outside the table reads as 0 through the three getters below; arc_back, for example,
// asks for the segment before vertex 1.
bool in_table(int i) { return i >= 1 && i <= kMaxStrokes; }
double defl(const Strokes& l, int i) { return in_table(i) ? deflection(l, i) : 0.0; }
double seglen(const Strokes& l, int i) { return in_table(i) ? seg_length(l, i) : 0.0; }
double wid(const Strokes& l, int i) { return in_table(i) ? width(l, i) : 0.0; }

// A deflection of at least 0.8 gon counts towards an arc: positive for class 4, negative for class
// 5.
bool counts(double a, int16_t cls) { return cls == 4 ? a >= 0.8 : a <= -0.8; }

// Extends an arc backwards from v over unclassified vertices and returns its first index, or v + 1
// if none joined. A vertex that does not count adds 2 to gap and one that counts takes 1 off, so
// two counting vertices must lie between two tolerated exceptions.
int arc_back(Vertex* line, int from, int v, int16_t cls, const Strokes& l) {
    int start = v + 1, gap = 0;
    for (int j = v; j >= from; --j) {
        if (line[j].cls != 0) break;
        if (counts(defl(l, j), cls)) {
            if (gap >= 1) --gap;
        } else {
            gap += 2;
            if (gap > 2) break;
        }
        line[j].cls = cls;
        start = j;
        // Tested after j is marked: a segment longer than 2.2 local widths ends the arc, but the
        // vertex at its near end still belongs to it.
        if (seglen(l, j - 1) > 2.2 * wid(l, j)) break;
    }
    return start;
}

// Takes tolerated exceptions off both ends of the arc and resets them to 0, so later passes can
// classify them again. start and end move with it and may pass each other if nothing counts.
void arc_trim(Vertex* line, int& start, int& end, int16_t cls, const Strokes& l) {
    while (start <= end && !counts(defl(l, start), cls)) line[start++].cls = 0;
    while (end >= start && !counts(defl(l, end), cls)) line[end--].cls = 0;
}

// Turns a very short arc with a large total turn into corners, 4 to 6 and 5 to 7. With end widths
// 10 and 14 the arc must be shorter than 0.1 * 12 = 1.2. SRA_CORNER_RUNS later groups these
// neighbours.
void arc_short(Vertex* line, int start, int end, double corner, const Strokes& l) {
    if (start > end) return;
    double sum = 0;
    for (int i = start; i <= end; ++i) sum += defl(l, i);
    if (SRA_POLY_LEN(line, start, end) < 0.1 * 0.5 * (wid(l, start) + wid(l, end)) && std::fabs(sum) > corner)
        for (int i = start; i <= end; ++i) line[i].cls = static_cast<int16_t>(line[i].cls + 2);
}

}  // namespace

// Thresholds fall by a factor of 1.45 per pass, so the sharpest bends are classified first. Here k
// becomes 5, giving six passes: corners at 30, 20.7, 14.3, 9.8, 6.8 and 4.8, arcs from 54 down to
// about 8.4. The cap on k keeps the result within the callers' 11 entries.
int sra_passes(double corner[], double arc[]) {
    int k = 1;
    while (k < 10 && std::pow(1.45, k) < 30 / 4.8) ++k;
    double c = 30 * 1.45;
    for (int p = 0; p < k + 1; ++p) {
        arc[p] = 1.8 * c / 1.45;
        c = std::max(c / 1.45, 4.8);
        corner[p] = c;
    }
    return k + 1;
}

// Measures the distance from vertex i to the other edge as the shortest of several rays fanned out
// on one side. Without a hit, dist stays kHuge and seg 0.
void SRA_LOCAL_WIDTH(const Vertex* p, const Vertex* q, int i, int q_first, int q_last, int start, double eps, double r,
                     double a, int rays, double& dist, int16_t& seg) {
    dist = kHuge;
    seg = 0;
    const Pt c = pt(p[i]);
    Pt e = pt(p[i + 1]), from = c;
    SRA_RESIZE(from, e, std::fabs(r), 0, 0);
    // Divides the angle between the two adjoining segments evenly, leaving out the segments
    // themselves. For a = 40 and 5 rays the step is 160 / 6 = 26.7 gon on one side and -240 / 6 =
    // -40 on the other.
    const double step = r >= 0 ? (200 - a) / (rays + 1) : -(a + 200) / (rays + 1);
    for (int n = 0; n < rays; ++n) {
        Pt dummy = c;
        SRA_ROTATE(c, step, e, dummy);
        Pt x;
        // The search first goes on from start, the segment of the previous vertex's hit, and falls
        // back to the whole edge only if that finds nothing.
        int16_t k = SRA_POLY_CROSS(1, q, start, q_last, c, e, eps, x);
        if (k == 0) k = SRA_POLY_CROSS(1, q, q_first, q_last, c, e, eps, x);
        if (k != 0 && SRA_DIST(c, x) < dist) {
            dist = SRA_DIST(c, x);
            seg = k;
        }
    }
}

// Fills the per-vertex values for i0..i1, which must have a neighbour on both sides. Deflections
// come first and for every kind, because a line that doubles back on itself (199.9 gon or more)
// stops the computation with code 5.
void SRA_VERTEX_DATA(const Vertex* p, const Vertex* q, int i0, int i1, int q_first, int q_last, double eps,
                     int16_t kind, double r, const Strokes& list, Status& st) {
    for (int i = i0; i <= i1; ++i) {
        const double a = SRA_DEFLECT(pt(p[i - 1]), pt(p[i]), pt(p[i + 1]));
        deflection(list, i) = a;
        if (std::fabs(a) >= 199.9) {
            st.raise(5);
            return;
        }
    }
    if (kind == 1 || kind == 2) {
        int j = q_first;
        for (int i = i0; i <= i1; ++i) {
            seg_length(list, i) = SRA_DIST(pt(p[i]), pt(p[i + 1]));
            double d = 0;
            int16_t k = 0;
            SRA_LOCAL_WIDTH(p, q, i, q_first, q_last, j, eps, r, deflection(list, i), 5, d, k);
            // A second try with a denser fan, for vertices whose five rays all miss.
            if (k == 0) SRA_LOCAL_WIDTH(p, q, i, q_first, q_last, j, eps, r, deflection(list, i), 17, d, k);
            if (k != 0) {
                width(list, i) = std::max(d, eps);
                j = k;
            } else {
                // With three segment lengths as width, the test for a segment longer than 2.2
                // widths cannot succeed, so a missing width never breaks an arc.
                width(list, i) = 3 * seg_length(list, i);
            }
        }
    }
    // arc_back also reads the segment leading to the first vertex, which the loop above does not
    // cover.
    if (in_table(i0 - 1)) seg_length(list, i0 - 1) = SRA_DIST(pt(p[i0 - 1]), pt(p[i0]));
}

void SRA_MARK_CORNERS(Vertex* line, int from, int to, double threshold, const Strokes& list) {
    for (int i = from; i <= to; ++i) {
        if (line[i].cls != 0) continue;
        if (defl(list, i) > threshold) line[i].cls = 6;
        if (defl(list, i) < -threshold) line[i].cls = 7;
    }
}

// Marks stretches whose counting deflections add up to more than arc. With arc = 54 and
// deflections of 20, the sum reaches 60 at the third vertex; only then is that vertex marked, and
// arc_back fetches the two before it.
void SRA_MARK_ARCS(Vertex* line, int from, int to, double corner, double arc, int16_t cls, const Strokes& list) {
    int gap = 0, run = 0, start = 0;
    double turn = 0;
    bool start_flag = true, open = false;
    auto close = [&](int e) {
        int s = start;
        arc_trim(line, s, e, cls, list);
        arc_short(line, s, e, corner, list);
        start_flag = true;
        open = false;
    };
    for (int i = from; i <= to; ++i) {
        // A vertex that already has a class ends the arc. There is no closing step after the loop,
        // so an arc reaching the end of the line relies on the end vertex's class.
        if (line[i].cls != 0) {
            run = 0;
            turn = 0;
            if (open) close(i - 1);
            continue;
        }
        const double a = defl(list, i), l = seglen(list, i), w = wid(list, i);
        if (counts(a, cls)) {
            if (++run == 1) gap = 0;
            if (gap >= 1) --gap;
            turn += a;
        } else {
            gap += 2;
            if (gap > 2) {
                run = 0;
                turn = 0;
            }
        }
        if (std::fabs(turn) <= arc) {
            if (open) close(i - 1);
        } else {
            line[i].cls = cls;
            if (start_flag) {
                start = arc_back(line, from, i - 1, cls, list);
                start_flag = false;
            }
            open = true;
        }
        // The next vertex starts a new sum, so an arc does not continue across a long segment.
        if (l > 2.2 * w) {
            run = 0;
            turn = 0;
        }
    }
}

// Merges corners of one class that lie within a tenth of the local width. The first keeps its
// class, those between get 2 more and the last 4 more: 6 6 6 becomes 6 8 10.
void SRA_CORNER_RUNS(Vertex* line, int from, int to, const Strokes& list) {
    for (int i = from; i <= to; ++i) {
        const int16_t cl = line[i].cls;
        if (cl != 6 && cl != 7) continue;
        if (i + 1 <= to && line[i + 1].cls == cl) {
            int j = i + 1;
            while (j <= to && line[j].cls == cl) ++j;
            // Going back from the end of the run finds the longest stretch that is short enough;
            // the remaining vertices are examined when i reaches them.
            for (int k = j - 1; k >= i + 1; --k) {
                if (SRA_POLY_LEN(line, i, k) <= 0.1 * 0.5 * (wid(list, k) + wid(list, i))) {
                    for (int v = i + 1; v <= k - 1; ++v) line[v].cls = static_cast<int16_t>(cl + 2);
                    line[k].cls = static_cast<int16_t>(cl + 4);
                    break;
                }
            }
        } else {
            // The run never reaches past the range's last vertex.
            for (int j = i + 1; j <= to && SRA_POLY_LEN(line, i, j) <= 0.1 * wid(list, i); ++j) {
                // Corners separated by other vertices are merged too, and whatever class lies
                // between them is overwritten. A further match moves the end along, turning the
                // previous 10 into 8.
                if (line[j].cls == cl) {
                    for (int v = i + 1; v <= j - 1; ++v) line[v].cls = static_cast<int16_t>(cl + 2);
                    line[j].cls = static_cast<int16_t>(cl + 4);
                }
            }
        }
    }
}

void SRA_CLASSIFY(Edges& e, int16_t kind, double eps, int16_t side, double base, const Strokes& list, Status& st) {
    double corner[11], arc[11];
    const int passes = sra_passes(corner, arc);
    // The sign of r selects the side on which the fan looks for the other edge.
    const double r = 10 * side * base;
    const bool classify = kind == 1 || kind == 2;
    auto run_passes = [&](Vertex* line, int from, int to) {
        for (int p = 0; p < passes; ++p) {
            // Corners go before arcs within a pass, since both leave classified vertices alone.
            // Grouping waits until all passes are done.
            SRA_MARK_CORNERS(line, from, to, corner[p], list);
            SRA_MARK_ARCS(line, from, to, corner[p], arc[p], 4, list);
            SRA_MARK_ARCS(line, from, to, corner[p], arc[p], 5, list);
        }
        SRA_CORNER_RUNS(line, from, to, list);
    };
    SRA_VERTEX_DATA(e.top, e.bottom, 2, e.n_top - 1, 2, e.m, eps, kind, r, list, st);
    if (st.has(5)) return;
    if (classify) run_passes(e.top, 1, e.n_top);
    KRSL();
    // This overwrites the top edge's values in the same stroke entries, so the top edge must be
    // fully classified by now. The opposite sign of r applies because the edges run the same way
    // and the top lies on the other side of the bottom.
    SRA_VERTEX_DATA(e.bottom, e.top, 3, e.m - 1, 1, e.n_top, eps, kind, -r, list, st);
    if (st.has(5)) return;
    if (classify) run_passes(e.bottom, 2, e.m);
}

}  // namespace sitelib::sra
