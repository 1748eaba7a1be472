// The scan-line fill engine and area hatching.
#include "plotfile/scanline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "plotfile_internal.h"

namespace {

constexpr double kParallel = 1e-4;
constexpr double kNear = 1e-5;
constexpr double kNudge = 1e-4;
// The greatest float not above kNear: a float compared with it as a float
// gives what it gives compared with kNear as a double.
constexpr float kNearFloat = static_cast<float>(kNear) <= kNear
                                 ? static_cast<float>(kNear)
                                 : std::bit_cast<float>(std::bit_cast<uint32_t>(static_cast<float>(kNear)) - 1);
static_assert(static_cast<double>(kNearFloat) <= kNear &&
              static_cast<double>(std::bit_cast<float>(std::bit_cast<uint32_t>(kNearFloat) + 1)) > kNear);
constexpr int16_t kMove = 0, kDraw = 1;  // pen flags of the output

// The number of elements a ring header claims; 0 when it cannot be a ring
// of the elements left.
int ring_count(float header_y, int left) {
    if (!std::isfinite(header_y)) return 0;
    const double c = std::nearbyint(header_y);
    if (c < 2 || c > left) return 0;
    return static_cast<int>(c);
}

struct Point {
    double x, y;
};

struct Line {
    double ox, oy, ux, uy;
    explicit Line(const VektorRecord& r) : ox(r.origin[0]), oy(r.origin[1]), ux(r.direction[0]), uy(r.direction[1]) {}
};

// The edges of one ring met by one line, in order. A line through a vertex
// moves the vertex off it so that the vertex counts as one crossing; a moved
// vertex stays moved for the next edge, the first vertex for the closing
// edge. Edges may be skipped only where no vertex was moved (see carried()).
class RingWalk {
  public:
    RingWalk(const float* x, const float* y, int points, const Line& line)
        : x_(x), y_(y), points_(points), line_(line) {}

    // Edge i, from vertex i to the next; true with the line parameter t when
    // the line crosses it.
    bool edge(int i, float& t) {
        const int j = i + 1 < points_ ? i + 1 : 0;
        const bool closing = j == 0;
        Point p = vertex(i), q = vertex(j);
        bool p_moved = false, q_moved = false;
        const double ox = line_.ox, oy = line_.oy, ux = line_.ux, uy = line_.uy;
        double s = 0, d = 0;
        for (int tries = 0;; ++tries) {
            d = (p.y - q.y) * ux - (p.x - q.x) * uy;
            if (std::fabs(d) < kParallel) break;
            s = ((p.y - oy) * ux - (p.x - ox) * uy) / d;
            const bool at_q = std::fabs(s - 1) < kNear && !closing;
            const bool at_p = i == 0 && std::fabs(s) < kNear;
            if ((!at_q && !at_p) || tries >= 5) break;
            Point& v = at_q ? q : p;
            (at_q ? q_moved : p_moved) = true;
            if (tries == 0) {
                v.x -= kNudge;
                v.y += kNudge;
            } else {
                v.x += kNudge;
            }
        }
        carry_ = -1;
        if (q_moved) {
            carry_ = j;
            carry_point_ = q;
        }
        if (p_moved) {  // only the first vertex moves as the start of an edge
            first_moved_ = true;
            first_point_ = p;
        }
        if (std::fabs(d) < kParallel || !(s > 0 && s <= 1)) return false;
        t = static_cast<float>(((p.x - ox) * (p.y - q.y) - (p.y - oy) * (p.x - q.x)) / d);
        return true;
    }

    // The edge that starts at a vertex the last edge moved (-1: none): it
    // must be intersected even where the unmoved ring lies far from the line.
    int carried() const { return carry_; }
    // The closing edge must be intersected when the first vertex moved.
    bool first_moved() const { return first_moved_; }

  private:
    Point vertex(int v) const {
        if (v == carry_) return carry_point_;
        if (v == 0 && first_moved_) return first_point_;
        return {x_[v], y_[v]};
    }

    const float* x_;
    const float* y_;
    int points_;
    const Line& line_;
    int carry_ = -1;
    Point carry_point_{};
    bool first_moved_ = false;
    Point first_point_{};
};

// Crossings of the line with one ring of n elements (header included).
bool intersect(const float* x, const float* y, int n, VektorRecord& r) {
    const Line line(r);
    RingWalk walk(x + 1, y + 1, n - 1, line);
    bool any = false;
    for (int i = 0; i < n - 1; ++i) {
        float t = 0;
        if (!walk.edge(i, t)) continue;
        VEKTOR_PUNKT(t, r);
        any = true;
    }
    return any;
}

// The rings of an area as the hatching walks them: the first is the outline,
// the list ends at a header that cannot start a ring.
struct Ring {
    int at;     // header element
    int count;  // elements, header included
};

std::vector<Ring> rings_of(const float* y, int n) {
    std::vector<Ring> rings;
    for (int at = 0; at < n;) {
        const int count = ring_count(y[at], n - at);
        if (count < 2) break;
        rings.push_back({at, count});
        at += count;
    }
    return rings;
}

// Where an edge meets a line; key: the edge number times kKeyStep, plus
// one when the edge reaches the line but does not cross it. The step is the
// size of an edge's shape, so that the key masked is where the shape lies.
struct Cross {
    float t;
    int key;
};
constexpr int kKeyStep = 64;
constexpr int key_of(int edge) { return edge * kKeyStep; }
constexpr int edge_of(int key) { return key / kKeyStep; }
constexpr bool is_missed(int key) { return (key & 1) != 0; }

// Draws the parts of a line as VEKTOR_AUSGABE does where every crossing
// belongs to the one outline: the first with the second, the third with the
// fourth, and so on.
void draw_pairs(const Cross* c, int count, VektorRecord& r, VektorOutput output) {
    const float ox = r.origin[0], oy = r.origin[1], ux = r.direction[0], uy = r.direction[1];
    float last_x = r.last[0], last_y = r.last[1];
    for (int k = 0; k + 1 < count; k += 2) {
        const float t0 = c[k].t, t1 = c[k + 1].t;
        if (t1 - t0 <= kNearFloat) continue;
        const float sx = ox + t0 * ux, sy = oy + t0 * uy;
        const float ex = ox + t1 * ux, ey = oy + t1 * uy;
        if (!((sx == last_x) & (sy == last_y))) output(sx, sy, kMove);
        output(ex, ey, kDraw);
        last_x = ex;
        last_y = ey;
    }
    r.last[0] = last_x;
    r.last[1] = last_y;
}

// The hatch lines of one direction, from lowest to highest offset, each
// drawn exactly as the plain engine draws it (every edge of every ring
// entered with VEKTOR_PUNKTE, then VEKTOR_AUSGABE), at a fraction of the
// work:
// - A line can only cross an edge, or run through one of its vertices,
//   where the edge's projection onto the normal of the lines reaches the
//   line. The edges come in sorted by where their projections start, and
//   each line looks only at those that reach it (the active edges).
// - Where the line runs through no vertex, no vertex moves and each edge
//   gives what its unmoved shape gives; else the line is walked ring by
//   ring in the plain engine's order, moved vertices and all.
// - A line well inside an edge's reach surely crosses it away from both
//   ends: only where it meets the line is worked out; near the ends, all
//   that RingWalk::edge would find.
// - The active edges stay sorted by where they meet the line, in
//   VEKTOR_PUNKT's order; from one line to the next that order changes
//   only where edges cross each other, so keeping it is an insertion sort
//   that moves each edge past the edges it crossed since the last line.
class Sweep {
  public:
    Sweep(const float* x, const float* y, std::vector<Ring> rings, float ux, float uy, double origin_bound)
        : x_(x), y_(y), rings_(std::move(rings)), ux_(ux), uy_(uy), origin_bound_(origin_bound) {
        double scale = 0;
        for (const Ring& g : rings_)
            for (int v = g.at + 1; v < g.at + g.count; ++v) {
                const float xv = x_[v], yv = y_[v];
                if (std::isfinite(xv) && std::isfinite(yv))
                    scale = std::max(scale, static_cast<double>(std::fabs(xv) + std::fabs(yv)));
            }
        // Rounding of the engine's arithmetic, far above its real size.
        const double slack = 1e-12 * (1 + scale + origin_bound) * (1 + std::fabs(ux_) + std::fabs(uy_));
        size_t edges = 0;
        for (const Ring& g : rings_) edges += g.count > 2 ? static_cast<size_t>(g.count - 1) : 0;
        // Every shape is written below: no need to clear them first.
        shapes_ = std::make_unique_for_overwrite<Shape[]>(edges);
        edges_ = static_cast<int>(edges);
        ends_.resize(edges);
        marks_.resize(edges);
        starts_.resize(edges);
        // Locals, which the stores into the edges cannot alias.
        const float* const xs = x_;
        const float* const ys = y_;
        const double dir_x = ux_, dir_y = uy_;
        Shape* shape = shapes_.get();
        Start* start = starts_.data();
        double lo_min = kInf, lo_max = -kInf;
        int number = 0;
        for (size_t k = 0; k < rings_.size(); ++k) {
            const Ring& g = rings_[k];
            first_edge_.push_back(number);
            const int points = g.count - 1;
            if (points < 2) continue;  // a ring of one point has no edges
            const auto mark = k == 0 ? int16_t{1} : static_cast<int16_t>(-static_cast<int>(k));
            std::fill_n(marks_.begin() + number, points, mark);
            ends_[static_cast<size_t>(number)] |= kFirst;
            ends_[static_cast<size_t>(number + points - 1)] |= kClosing;
            const int first = g.at + 1, last = g.at + points;
            // Each point's height once, as both edges that meet there use it.
            const double first_x = xs[first], first_y = ys[first], first_h = first_y * dir_x - first_x * dir_y;
            double px = first_x, py = first_y, hp = first_h;
            for (int p = first; p <= last; ++p, ++number, ++shape) {
                double qx = first_x, qy = first_y, hq = first_h;
                if (p < last) {
                    qx = xs[p + 1];
                    qy = ys[p + 1];
                    hq = qy * dir_x - qx * dir_y;
                }
                Shape& e = *shape;
                e.px = px;
                e.py = py;
                e.dx = px - qx;
                e.dy = py - qy;
                e.d = e.dy * dir_x - e.dx * dir_y;
                e.hi = kInf;
                e.inner_lo = kInf;
                e.inner_hi = -kInf;
                if (std::fabs(e.d) < kParallel) {
                    // Parallel to the lines: meets none while its vertices
                    // stay where they are; a moved vertex brings it in
                    // through the careful walk.
                } else if (!std::isfinite(hp) || !std::isfinite(hq)) {
                    wild_.push_back(number);
                } else {
                    // An edge crosses, or moves a vertex, only for s within
                    // kNear of 0..1; this reach is ten times that.
                    const double low = std::min(hp, hq), high = std::max(hp, hq), span = high - low;
                    const double margin = 1e-4 * span + slack;
                    const double lo = low - margin;
                    *start++ = {lo, number};
                    lo_min = std::min(lo_min, lo);
                    lo_max = std::max(lo_max, lo);
                    e.hi = high + margin;
                    // Within a thousandth of the span from either end, s
                    // may come near 0 or 1; beyond it, far from both.
                    if (span >= 1e5 * slack) {
                        e.inner_lo = low + 1e-3 * span + 4 * slack;
                        e.inner_hi = high - 1e-3 * span - 4 * slack;
                    }
                }
                px = qx;
                py = qy;
                hp = hq;
            }
        }
        first_edge_.push_back(number);
        outline_end_ = first_edge_[1];
        starts_.resize(static_cast<size_t>(start - starts_.data()));
        sort_starts(lo_min, lo_max);
        active_.resize(edges + 1);
        active_[0] = kBeforeAll;
        sorted_.resize(edges + 1);
        sorted_[0] = kBeforeAll;
        picked_.resize(edges);
        // Room for every line's lists: drawing the lines asks for no memory.
        incoming_.reserve(starts_.size());
        by_number_.reserve(edges + wild_.size());
    }

    // Draws the line VEKTOR_INI started in r.
    void line(VektorRecord& r, VektorOutput output) {
        const double h = static_cast<double>(r.origin[1]) * ux_ - static_cast<double>(r.origin[0]) * uy_;
        const bool bounded = std::fabs(r.origin[0]) + std::fabs(r.origin[1]) <= origin_bound_;
        if (!std::isfinite(h) || !bounded) {  // beyond what the reach allows for: the plain way
            for (size_t k = 0; k < rings_.size(); ++k) {
                const int16_t mode = k == 0 ? int16_t{1} : int16_t{-1};
                if (VEKTOR_PUNKTE(x_ + rings_[k].at, y_ + rings_[k].at, mode, r) == 0 && k == 0) break;
            }
            VEKTOR_AUSGABE(r, int16_t{0}, output);
            return;
        }
        const Line line(r);
        if (!cross_active(line, h)) walk_rings(line);
        if (outline_count_ == 0) return;  // the line misses the outline: nothing to draw
        const auto rings = static_cast<int16_t>(rings_.size());
        r.outer = 1;
        r.holes = static_cast<int16_t>(1 - rings);
        r.mark = rings > 1 ? r.holes : int16_t{1};
        if (picked_count_ > kMaxCrossings) {  // as VEKTOR_PUNKT enters them, one by one
            if (picked_view_ != picked_.data()) std::copy(picked_view_, picked_view_ + picked_count_, picked_.begin());
            std::sort(picked_.begin(), picked_.begin() + picked_count_,
                      [](const Cross& a, const Cross& b) { return a.key < b.key; });
            for (int k = 0; k < picked_count_; ++k) {
                r.mark = marks_[edge_of(picked_[k].key)];
                VEKTOR_PUNKT(picked_[k].t, r);
            }
            r.mark = rings > 1 ? r.holes : int16_t{1};
            VEKTOR_AUSGABE(r, int16_t{0}, output);
            return;
        }
        if (outline_count_ == picked_count_) {
            if (output != nullptr) draw_pairs(picked_view_, picked_count_, r, output);
            return;
        }
        for (int k = 0; k < picked_count_; ++k) {
            r.t[k] = picked_view_[k].t;
            r.ring[k] = marks_[edge_of(picked_view_[k].key)];
            r.depth[k] = 0;
        }
        r.count = static_cast<int16_t>(picked_count_);
        VEKTOR_AUSGABE(r, int16_t{0}, output);
    }

  private:
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    static constexpr uint8_t kFirst = 1, kClosing = 2;

    // An edge while none of its vertices moved: its start and the
    // differences from its end, in the arithmetic of RingWalk::edge.
    struct Shape {
        double px, py;              // start vertex
        double dx, dy;              // start - end
        double d;                   // dy ux - dx uy
        double hi;                  // where it stops reaching the lines
        double inner_lo, inner_hi;  // where lines surely cross it away from its ends
    };
    static_assert(sizeof(Shape) == kKeyStep);
    struct Start {
        double lo;  // where the edge starts reaching the lines
        int edge;
    };
    // VEKTOR_PUNKT's order: by t, of equal ones the one entered later (the
    // higher edge) first.
    static bool before(const Cross& a, const Cross& b) { return a.t < b.t || (!(b.t < a.t) && a.key > b.key); }
    static constexpr Cross kBeforeAll{-std::numeric_limits<float>::infinity(), std::numeric_limits<int>::max()};

    static bool earlier(const Start& a, const Start& b) { return a.lo < b.lo || (a.lo == b.lo && a.edge < b.edge); }

    // Sorts the starts, whose lo lie from low to high, by earlier(): spread
    // into as many buckets as there are starts by a rising function of lo,
    // each bucket then sorted on its own, so that the work grows with the
    // edges rather than faster.
    void sort_starts(double low, double high) {
        const size_t n = starts_.size();
        const auto by_lo = [](const Start& a, const Start& b) { return earlier(a, b); };
        if (n < 64) {
            std::sort(starts_.begin(), starts_.end(), by_lo);
            return;
        }
        const double range = high - low;
        if (!(range > 0 && range < kInf)) {
            std::sort(starts_.begin(), starts_.end(), by_lo);
            return;
        }
        // The bucket of lo rises with lo; at most n (rounding), taken as n - 1.
        const double per = static_cast<double>(n) / range;
        const auto last = static_cast<int32_t>(n - 1);
        std::vector<int32_t> at(n + 1, 0);
        const auto bucket = std::make_unique_for_overwrite<int32_t[]>(n);
        for (size_t k = 0; k < n; ++k) {
            const int32_t b = std::min(static_cast<int32_t>((starts_[k].lo - low) * per), last);
            bucket[k] = b;
            ++at[static_cast<size_t>(b) + 1];
        }
        for (size_t b = 0; b < n; ++b) at[b + 1] += at[b];
        std::vector<Start> spread(n);
        for (size_t k = 0; k < n; ++k) spread[static_cast<size_t>(at[static_cast<size_t>(bucket[k])]++)] = starts_[k];
        // at[b] is now where bucket b ends.
        Start* const all = spread.data();
        for (size_t b = 0, from = 0; b < n; from = static_cast<size_t>(at[b++])) {
            Start* const first = all + from;
            const size_t size = static_cast<size_t>(at[b]) - from;
            if (size > 16) {
                std::sort(first, first + size, by_lo);
                continue;
            }
            for (size_t k = 1; k < size; ++k) {  // mostly one or two
                const Start st = first[k];
                size_t to = k;
                for (; to > 0 && earlier(st, first[to - 1]); --to) first[to] = first[to - 1];
                first[to] = st;
            }
        }
        starts_.swap(spread);
    }

    // t on the line where the edge's line meets it.
    static float along(const Shape& sh, double ox, double oy) {
        const double a = sh.py - oy, b = sh.px - ox;
        return static_cast<float>((b * sh.dy - a * sh.dx) / sh.d);
    }

    // Where edge e meets the line, from its unmoved shape: t on the line
    // (where the edge's line meets it when the edge itself does not); true
    // when the edge is crossed. Sets on_vertex when the line runs through a
    // vertex of it, which would move. An active edge is neither parallel to
    // the lines nor wild, so d and every vertex of it are finite and t is a
    // number.
    bool meet(int e, const Line& l, float& t, bool& on_vertex) const {
        const Shape& sh = shapes_[static_cast<size_t>(e)];
        const double a = sh.py - l.oy, b = sh.px - l.ox;
        const double s = (a * l.ux - b * l.uy) / sh.d;
        t = along(sh, l.ox, l.oy);
        if (s > 2 * kNear && s < 1 - 2 * kNear) return true;  // surely a crossing away from both ends
        const uint8_t ends = ends_[static_cast<size_t>(e)];
        if ((std::fabs(s - 1) < kNear && (ends & kClosing) == 0) || ((ends & kFirst) != 0 && std::fabs(s) < kNear))
            on_vertex = true;
        return s > 0 && s <= 1;
    }

    struct Tally {
        int missed;      // edges that reach the line but do not cross it
        bool on_vertex;  // the line runs through a vertex
    };

    // Puts c after the crossings before out, moving back the greater ones;
    // returns the new end.
    static Cross* place(Cross* out, const Cross& c) {
        Cross* at = out;
        for (; before(c, at[-1]); --at) *at = at[-1];
        *at = c;
        return out + 1;
    }

    // Edge e near one of its ends, or past the line: its crossing, the key
    // marked and counted when missed; the key -1 when the lines have passed
    // it.
    [[gnu::noinline]] Cross near_end(int e, const Line& l, double h, Tally& tally) const {
        Cross c{0, -1};
        if (shapes_[static_cast<size_t>(e)].hi < h) return c;
        c.key = key_of(e);
        if (!meet(e, l, c.t, tally.on_vertex)) {
            c.key += 1;
            ++tally.missed;
        }
        return c;
    }

    // The active edges from f to stop, in their last order, each with where
    // it meets the line now, placed after out in order; returns the new end.
    [[gnu::noinline]] Cross* carry(const Cross* f, const Cross* const stop, Cross* out, const Line& l, double h,
                                   Tally& tally) const {
        const Shape* const shapes = shapes_.get();
        const double ox = l.ox, oy = l.oy;
        for (; f != stop; ++f) {
            const int key = f->key & -kKeyStep;
            const Shape& sh = shapes[static_cast<unsigned>(key) / kKeyStep];
            Cross c;
            if (h >= sh.inner_lo && h <= sh.inner_hi) {
                c = {along(sh, ox, oy), key};
            } else {
                c = near_end(edge_of(key), l, h, tally);
                if (c.key < 0) continue;  // the lines have passed it
            }
            if (out[-1].t < c.t) {  // mostly the order stays
                *out = c;
                ++out;
            } else {
                out = place(out, c);
            }
        }
        return out;
    }

    // Brings in the edges that start to reach the line at height h, drops
    // those that no longer do, finds where each meets the line and keeps
    // them in order. Heights rise from line to line; should one fall, the
    // edges are gathered anew. False when the line runs through a vertex.
    bool cross_active(const Line& l, double h) {
        if (h < last_) {
            active_count_ = 0;
            next_ = 0;
        }
        last_ = h;
        picked_count_ = outline_count_ = 0;
        bool on_vertex = false;
        for (int e : wild_) {  // never crossed, but perhaps through a vertex
            float t = 0;
            meet(e, l, t, on_vertex);
        }
        incoming_.clear();
        for (; next_ < starts_.size() && starts_[next_].lo <= h; ++next_) {
            const int e = starts_[next_].edge;
            const Shape& sh = shapes_[static_cast<size_t>(e)];
            if (sh.hi < h) continue;
            Cross c{0, key_of(e)};
            if (h >= sh.inner_lo && h <= sh.inner_hi) {
                c.t = along(sh, l.ox, l.oy);
            } else if (!meet(e, l, c.t, on_vertex)) {
                c.key += 1;
            }
            incoming_.push_back(c);
        }
        if (incoming_.size() > 8) {
            std::sort(incoming_.begin(), incoming_.end(), before);
        } else {  // mostly none or a few
            for (size_t k = 1; k < incoming_.size(); ++k) {
                const Cross c = incoming_[k];
                size_t at = k;
                for (; at > 0 && before(c, incoming_[at - 1]); --at) incoming_[at] = incoming_[at - 1];
                incoming_[at] = c;
            }
        }
        // One pass over the active edges in their last order, the incoming
        // ones merged in where they would have stood then; each put after
        // the greatest placed so far or moved back where it belongs.
        const Cross* f = active_.data() + 1;
        const Cross* const f_end = f + active_count_;
        Cross* const to = sorted_.data() + 1;  // to[-1] stands before everything
        Cross* out = to;
        const Cross* in = incoming_.data();
        const Cross* const in_end = in + incoming_.size();
        Tally tally{0, on_vertex};
        for (;;) {
            const Cross* const stop =
                in == in_end ? f_end : std::partition_point(f, f_end, [in](const Cross& a) { return before(a, *in); });
            out = carry(f, stop, out, l, h, tally);
            f = stop;
            if (in == in_end) break;
            tally.missed += is_missed(in->key) ? 1 : 0;
            out = place(out, *in++);
        }
        const int missed = tally.missed;
        on_vertex = tally.on_vertex;
        const auto n = static_cast<int>(out - to);
        active_.swap(sorted_);
        active_count_ = n;
        if (on_vertex) return false;
        // The crossings are the active edges not missed, in order.
        const Cross* const active = active_.data() + 1;
        if (missed == 0) {
            picked_view_ = active;
        } else {
            Cross* const picked = picked_.data();
            int p = 0;
            for (int k = 0; k < n; ++k)
                if (!is_missed(active[k].key)) picked[p++] = active[k];
            picked_view_ = picked;
        }
        picked_count_ = n - missed;
        if (outline_end_ == edges_) {
            outline_count_ = picked_count_;
        } else {
            for (int k = 0; k < picked_count_; ++k)
                outline_count_ += picked_view_[k].key < key_of(outline_end_) ? 1 : 0;
        }
        return true;
    }

    // Edge e crosses the line at t (walking the rings).
    void enter(int e, float t) {
        picked_[static_cast<size_t>(picked_count_++)] = {t, key_of(e)};
        outline_count_ += e < outline_end_ ? 1 : 0;
    }

    // The crossings ring by ring as the plain engine finds them: the active
    // edges by number, before each the edge whose start vertex the edge
    // before moved, last the closing edge when the first vertex moved; then
    // sorted.
    void walk_rings(const Line& l) {
        picked_count_ = outline_count_ = 0;
        picked_view_ = picked_.data();
        by_number_.clear();
        for (int k = 1; k <= active_count_; ++k) by_number_.push_back(edge_of(active_[static_cast<size_t>(k)].key));
        by_number_.insert(by_number_.end(), wild_.begin(), wild_.end());
        std::sort(by_number_.begin(), by_number_.end());
        const std::vector<int>& active = by_number_;
        size_t a = 0;
        for (size_t k = 0; k < rings_.size(); ++k) {
            const int base = first_edge_[k], points = first_edge_[k + 1] - base;
            if (points == 0) continue;
            RingWalk walk(x_ + rings_[k].at + 1, y_ + rings_[k].at + 1, points, l);
            for (int done = -1;;) {
                const int carried = walk.carried();
                int i = 0;
                if (a < active.size() && active[a] < base + points) {
                    const int next = active[a] - base;
                    i = carried >= 0 && carried < next ? carried : next;
                    a += i == next ? 1 : 0;
                } else if (carried >= 0) {
                    i = carried;
                } else if (walk.first_moved() && done < points - 1) {
                    i = points - 1;
                } else {
                    break;
                }
                done = i;
                float t = 0;
                if (walk.edge(i, t)) enter(base + i, t);
            }
            if (k == 0 && picked_count_ == 0) return;  // no holes without the outline
        }
        std::sort(picked_.begin(), picked_.begin() + picked_count_, before);
    }

    const float* x_;
    const float* y_;
    std::vector<Ring> rings_;
    double ux_, uy_;
    double origin_bound_;
    // Per edge, numbered ring by ring in the order the plain engine meets them.
    std::unique_ptr<Shape[]> shapes_;
    int edges_ = 0;
    std::vector<uint8_t> ends_;  // kFirst, kClosing
    std::vector<int16_t> marks_;
    std::vector<int> first_edge_;  // per ring, and the end
    int outline_end_ = 0;
    std::vector<Start> starts_;  // by where the edges start reaching the lines
    // Edges with a point not a number or at infinity: they cross no line,
    // but one may run through a vertex of them.
    std::vector<int> wild_;
    size_t next_ = 0;
    double last_ = -kInf;
    // The active edges as they met the last line, in order, and room for
    // the next line's order; each from the second element on, after
    // kBeforeAll.
    std::vector<Cross> active_, sorted_;
    int active_count_ = 0;
    std::vector<Cross> incoming_;
    std::vector<int> by_number_;
    // The crossings of the current line, in order: picked_ or the active
    // edges themselves when every one is crossed.
    std::vector<Cross> picked_;
    const Cross* picked_view_ = nullptr;
    int picked_count_ = 0, outline_count_ = 0;
};

// The lines of one direction, made ready to draw.
struct Family {
    Sweep sweep;
    std::unique_ptr<VektorRecord> record;
    double first, count, spacing, c, s;
};

std::optional<Family> hatch_family(int kind, double spacing, double c, double s, const float* x, const float* y,
                                   int n) {
    const int first_ring = ring_count(y[0], n);
    if (first_ring < 3) return std::nullopt;
    double lo = 1e300, hi = -1e300;
    for (int i = 1; i < first_ring; ++i) {
        const double v = c * y[i] - s * x[i];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // A point at infinity would place lines without end.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
    const double c0 = c * y[1] - s * x[1];
    double first = 0;
    double count = 0;
    if (kind >= 10 && kind <= 19) {
        first = std::trunc(lo / spacing) * spacing + spacing - 1.0;
        count = std::trunc((hi - first) / spacing);
    } else if (kind >= 20 && kind <= 29) {
        const double k = std::trunc((c0 - lo) / spacing);
        first = c0 - k * spacing;
        count = std::trunc((hi - c0) / spacing + k);
    } else {
        count = std::trunc((hi - lo) / spacing);
        first = lo + 0.5 * ((hi - lo) - count * spacing);
    }
    if (!(count >= 0)) return std::nullopt;
    const float dx = static_cast<float>(c), dy = static_cast<float>(s);
    // Every origin of the lines lies within this; a line beyond it would
    // take the plain way.
    const double origin_bound = 2 * (std::fabs(first) + (count + 1) * spacing) * (std::fabs(c) + std::fabs(s)) + 1;
    return Family{Sweep(x, y, rings_of(y, n), dx, dy, origin_bound),
                  std::make_unique<VektorRecord>(),
                  first,
                  count,
                  spacing,
                  c,
                  s};
}

void draw(Family& f, VektorOutput output) {
    const float dx = static_cast<float>(f.c), dy = static_cast<float>(f.s);
    for (double i = 0; i <= f.count; ++i) {
        const double off = f.first + i * f.spacing;
        const float ox = static_cast<float>(-f.s * off), oy = static_cast<float>(f.c * off);
        VEKTOR_INI(ox, oy, dx, dy, *f.record);
        f.sweep.line(*f.record, output);
    }
}

// The polyline of VEKTOR_ZUG: its line record and the point it stands on.
struct Polyline {
    VektorRecord line;
    float x = 0, y = 0;
    bool started = false;
    bool fresh = true;  // the next part starts with a move
};
Polyline& polyline() {
    static Polyline p;
    return p;
}

}  // namespace

void VEKTOR_ZUG(const float& x, const float& y, const int16_t& mode) {
    Polyline& p = polyline();
    if (mode == 0 || !p.started) {
        p.x = x, p.y = y;
        p.started = true;
        p.fresh = true;
        return;
    }
    if (mode == 2 && (plotfile::hook_clip_code(p.x, p.y) & plotfile::hook_clip_code(x, y)) != 0) {
        p.x = x, p.y = y;
        return;
    }
    // A segment too short to draw leaves the polyline on its last point.
    if (VEKTOR_LINIE(p.x, p.y, x, y, p.fresh ? int16_t{0} : int16_t{1}, p.line) == 0) return;
    p.fresh = false;
    VEKTOR_AUSGABE(p.line, mode, plotfile::hook_polyline_point);
    p.x = x, p.y = y;
}

void VEKTOR_INI(const float& x, const float& y, const float& dx, const float& dy, VektorRecord& r) {
    r.origin[0] = x;
    r.origin[1] = y;
    r.direction[0] = dx;
    r.direction[1] = dy;
    r.length = 0;
    r.phase = 0;
    r.last[0] = r.last[1] = 1e11f;
    r.count = r.outer = r.holes = r.mark = 0;
    r.pattern = 0;
    r.pattern_position = 0;
}

int16_t VEKTOR_LINIE(const float& x1, const float& y1, const float& x2, const float& y2, const int16_t& mode,
                     VektorRecord& r) {
    const double dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
    if (!(length >= kNear)) return 0;
    const float last[2] = {r.last[0], r.last[1]};
    VEKTOR_INI(x1, y1, static_cast<float>(dx / length), static_cast<float>(dy / length), r);
    r.length = static_cast<float>(length);
    if (mode != 0) {
        r.last[0] = last[0];
        r.last[1] = last[1];
    }
    r.outer = 1;
    r.mark = 1;
    VEKTOR_PUNKT(0.0f, r);
    VEKTOR_PUNKT(r.length, r);
    return 1;
}

int16_t VEKTOR_PUNKTE(const float* x, const float* y, const int16_t& mode, VektorRecord& r) {
    if (mode >= 0) {
        ++r.outer;
        r.mark = r.outer;
    } else {
        --r.holes;
        r.mark = r.holes;
    }
    // The header's count bounds the points read.
    const int n = ring_count(y[0], 32767);
    if (n < 3) return mode >= 0 ? int16_t{0} : int16_t{1};
    const bool any = intersect(x, y, n, r);
    return mode >= 0 && !any ? int16_t{0} : int16_t{1};
}

void VEKTOR_PUNKT(const float& t, VektorRecord& r) {
    if (r.count >= kMaxCrossings) {
        plotfile::protocol("*** VEKTOR (DRWCORE): Polygon\201berlauf!");
        return;
    }
    int at = r.count;
    // A new value goes before equal ones.
    while (at > 0 && r.t[at - 1] >= t) --at;
    for (int k = r.count; k > at; --k) {
        r.t[k] = r.t[k - 1];
        r.ring[k] = r.ring[k - 1];
        r.depth[k] = r.depth[k - 1];
    }
    r.t[at] = t;
    r.ring[at] = r.mark;
    r.depth[at] = 0;
    ++r.count;
}

void VEKTOR_PAAR(VektorRecord& r) {
    // Each crossing without a partner pairs with the next one of its ring
    // mark: of each mark the first with the second, the third with the
    // fourth, and so on; an odd last one stays alone (step 0).
    const int n = std::clamp<int>(r.count, 0, kMaxCrossings);
    int8_t step[kMaxCrossings];
    struct Open {
        int16_t mark;
        int16_t at;  // -1: none
    };
    Open open[kMaxCrossings];
    int marks = 0;
    for (int k = 0; k < n; ++k) {
        int m = 0;
        while (m < marks && open[m].mark != r.ring[k]) ++m;
        if (m == marks) open[marks++] = {r.ring[k], -1};
        if (open[m].at < 0) {
            step[k] = r.ring[k] >= 1 ? 1 : -1;
            open[m].at = static_cast<int16_t>(k);
        } else {
            step[k] = static_cast<int8_t>(-step[open[m].at]);
            open[m].at = -1;
        }
    }
    for (int m = 0; m < marks; ++m)
        if (open[m].at >= 0) step[open[m].at] = 0;
    int sum = 1 - r.outer;
    for (int k = 0; k < n; ++k) {
        sum += step[k];
        r.depth[k] = step[k] == 0 ? int16_t{0} : static_cast<int16_t>(sum);
    }
}

void VEKTOR_AUSGABE(VektorRecord& r, const int16_t& /*mode*/, VektorOutput output) {
    VEKTOR_PAAR(r);
    VEKTOR_MUSTER_AUS(r);
    if (VEKTOR_PRUEF(r) == 0 || output == nullptr) return;
    for (int k = 0; k + 1 < r.count; ++k) {
        if (r.depth[k] != 1 || r.t[k + 1] - r.t[k] <= kNear) continue;
        const float sx = r.origin[0] + r.t[k] * r.direction[0], sy = r.origin[1] + r.t[k] * r.direction[1];
        const float ex = r.origin[0] + r.t[k + 1] * r.direction[0], ey = r.origin[1] + r.t[k + 1] * r.direction[1];
        if (sx != r.last[0] || sy != r.last[1]) output(sx, sy, int16_t{0});
        output(ex, ey, int16_t{1});
        r.last[0] = ex;
        r.last[1] = ey;
    }
}

int16_t VEKTOR_PRUEF(VektorRecord& /*r*/) { return 1; }

void VEKTOR_MUSTER_AUS(VektorRecord& r) { r.pattern = 0; }

void FLAECHE_SCHRAFF(const int16_t& kind, const int16_t& /*line_mode*/, const float& spacing, const float& cosine,
                     const float& sine, const float* x, const float* y, const int16_t& n, VektorOutput output) {
    if (!(spacing >= 1e-4f) || n < 3) return;
    // Every line is made ready before the first is drawn: memory refused
    // leaves the area unhatched rather than hatched in part.
    try {
        std::optional<Family> one = hatch_family(kind, spacing, cosine, sine, x, y, n);
        std::optional<Family> two;
        if (kind % 10 == 3) two = hatch_family(kind, spacing, -sine, cosine, x, y, n);
        if (one) draw(*one, output);
        if (two) draw(*two, output);
    } catch (const std::bad_alloc&) {}
}
