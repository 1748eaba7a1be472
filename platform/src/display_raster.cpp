// The rasteriser: lines, polylines, polygons, rectangles, clip regions and
// copies on 8-bit bitmaps of palette indices.
//
// Invariant: every primitive touches each pixel at most once (wide figures
// are collected in a coverage mask first, then applied), so XOR drawing is
// undone by drawing the same figure again. Coordinates are pixel centres;
// polygons fill the pixels whose centres lie inside (right and bottom edges
// excluded), as the system's graphics expect.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/display.h"

namespace plat {

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.empty()) return {};
    return r;
}

namespace {

// Bytes of a w x h mask or bitmap, refused (bad_alloc) when the product
// does not fit the address space.
size_t area_bytes(int32_t w, int32_t h) {
    const uint64_t n = static_cast<uint64_t>(std::max(w, 0)) * static_cast<uint64_t>(std::max(h, 0));
    if (n > static_cast<uint64_t>(PTRDIFF_MAX)) throw std::bad_alloc();
    return static_cast<size_t>(n);
}

}  // namespace

Bitmap::Bitmap(int32_t w, int32_t h, uint8_t fill)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(area_bytes(w, h), fill) {}

namespace {

// Coordinates farther out than this are cut to the square of that size
// before a polygon is scanned, so that every crossing fits 64-bit integers.
// The cut moves edges by less than a pixel where they reach the surface.
constexpr int64_t kFar = 1 << 28;

bool far_out(const std::vector<Point>& pts) {
    return std::any_of(pts.begin(), pts.end(),
                       [](const Point& p) { return p.x < -kFar || p.x > kFar || p.y < -kFar || p.y > kFar; });
}

// Sutherland-Hodgman against the square |x|, |y| <= kFar.
std::vector<Point> cut_to_far_square(const std::vector<Point>& pts) {
    std::vector<Point> in = pts, out;
    for (int side = 0; side < 4; ++side) {
        out.clear();
        const bool vertical = side < 2;  // x = -kFar, x = kFar, y = -kFar, y = kFar
        const int64_t edge = side % 2 == 0 ? -kFar : kFar;
        const auto inside = [&](const Point& p) {
            const int64_t v = vertical ? p.x : p.y;
            return side % 2 == 0 ? v >= edge : v <= edge;
        };
        const auto cross = [&](const Point& a, const Point& b) {
            const double av = vertical ? a.x : a.y, bv = vertical ? b.x : b.y;
            const double ao = vertical ? a.y : a.x, bo = vertical ? b.y : b.x;
            const double other = ao + (static_cast<double>(edge) - av) / (bv - av) * (bo - ao);
            const auto o = static_cast<int32_t>(std::llround(std::clamp(other, -2.0 * kFar, 2.0 * kFar)));
            return vertical ? Point{static_cast<int32_t>(edge), o} : Point{o, static_cast<int32_t>(edge)};
        };
        for (size_t i = 0; i < in.size(); ++i) {
            const Point& a = in[i];
            const Point& b = in[(i + 1) % in.size()];
            if (inside(a)) {
                out.push_back(a);
                if (!inside(b)) out.push_back(cross(a, b));
            } else if (inside(b)) {
                out.push_back(cross(a, b));
            }
        }
        in.swap(out);
        if (in.empty()) break;
    }
    return in;
}

// Calls span(y, x_from, x_to_exclusive) for every row of the polygon's
// inside, with pixel centres sampled at (x + 0.5, y + 0.5).
template <typename Span>
void scan_polygon(const std::vector<Point>& given, FillRule rule, const Rect& limit, Span span) {
    std::vector<Point> cut;
    if (far_out(given)) cut = cut_to_far_square(given);
    const std::vector<Point>& pts = cut.empty() ? given : cut;
    const size_t n = pts.size();
    if (n < 3) return;
    int32_t top = pts[0].y, bottom = pts[0].y;
    for (const Point& p : pts) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    top = std::max(top, limit.top);
    bottom = std::min(bottom, limit.bottom);
    // Edges sorted by their top row; per row only the active ones are looked
    // at. An edge's crossing is the first pixel whose centre lies right of
    // it, ceil(x - 0.5): with x = lo.x + (y + 0.5 - lo.y) (hi.x - lo.x) / (hi.y - lo.y),
    // ceil(x - 0.5) = lo.x + ceil(num / den), num = (2 (y - lo.y) + 1) (hi.x - lo.x) - (hi.y - lo.y),
    // den = 2 (hi.y - lo.y). num grows by 2 (hi.x - lo.x) a row, so the
    // quotient and remainder are stepped exactly, without a division per row.
    // With every coordinate within kFar, den is at most 2^30, so the stepped
    // state fits 32 bits (r + step_r < 2^31); only the start needs 64.
    struct Edge {
        Point lo, hi;
        int dir;
        int32_t den = 0, q = 0, r = 0, step_q = 0, step_r = 0;  // num = q * den + r, 0 <= r < den
        void start(int32_t y) {
            const int64_t dy = static_cast<int64_t>(hi.y) - lo.y, dx = static_cast<int64_t>(hi.x) - lo.x;
            const int64_t d = 2 * dy;
            const int64_t num = (2 * (static_cast<int64_t>(y) - lo.y) + 1) * dx - dy;
            int64_t nq = num / d, nr = num % d;
            if (nr < 0) {
                nr += d;
                --nq;
            }
            int64_t sq = (2 * dx) / d, sr = (2 * dx) % d;
            if (sr < 0) {
                sr += d;
                --sq;
            }
            den = static_cast<int32_t>(d);
            q = static_cast<int32_t>(nq);
            r = static_cast<int32_t>(nr);
            step_q = static_cast<int32_t>(sq);
            step_r = static_cast<int32_t>(sr);
        }
        int32_t crossing() const { return lo.x + q + (r > 0 ? 1 : 0); }
        void advance() {
            q += step_q;
            r += step_r;
            if (r >= den) {
                r -= den;
                ++q;
            }
        }
    };
    std::vector<Edge> edges;
    edges.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % n];
        if (a.y == b.y) continue;
        if (a.y < b.y)
            edges.push_back({a, b, 1});
        else
            edges.push_back({b, a, -1});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.lo.y < r.lo.y; });
    struct Crossing {
        int32_t px;
        int dir;
    };
    std::vector<Crossing> xs;
    std::vector<Edge*> active;
    xs.reserve(n);
    size_t next = 0;
    while (next < edges.size() && edges[next].hi.y <= top) ++next;
    int32_t first_end = INT32_MAX;  // the lowest row at which an active edge ends
    for (int32_t y = top; y < bottom; ++y) {
        // The sample row y + 0.5 lies in [lo.y, hi.y) of an active edge.
        while (next < edges.size() && edges[next].lo.y <= y) {
            Edge& e = edges[next++];
            if (e.hi.y <= y) continue;
            e.start(y);
            active.push_back(&e);
            first_end = std::min(first_end, e.hi.y);
        }
        if (y >= first_end) {
            active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->hi.y <= y; }),
                         active.end());
            first_end = INT32_MAX;
            for (const Edge* e : active) first_end = std::min(first_end, e->hi.y);
        }
        if (active.empty() && next >= edges.size()) break;
        xs.resize(active.size());
        for (size_t i = 0; i < active.size(); ++i) {
            Edge* e = active[i];
            xs[i] = {e->crossing(), e->dir};
            e->advance();
        }
        if (xs.size() < 2) continue;
        // Crossings keep their order from row to row but where edges cross:
        // an insertion sort is near linear here.
        for (size_t i = 1; i < xs.size(); ++i) {
            const Crossing c = xs[i];
            size_t j = i;
            for (; j > 0 && xs[j - 1].px > c.px; --j) xs[j] = xs[j - 1];
            xs[j] = c;
        }
        if (rule == FillRule::kAlternate) {
            for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                const int32_t from = std::max(xs[i].px, limit.left);
                const int32_t to = std::min(xs[i + 1].px, limit.right);
                if (from < to) span(y, from, to);
            }
            continue;
        }
        int winding = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            winding += xs[i].dir;
            const bool inside = rule == FillRule::kAlternate ? (i % 2 == 0) : winding != 0;
            if (!inside) continue;
            const int32_t from = std::max(xs[i].px, limit.left);
            const int32_t to = std::min(xs[i + 1].px, limit.right);
            if (from < to) span(y, from, to);
        }
    }
}

// Pixels marked by a wide figure, applied once.
class Coverage {
  public:
    explicit Coverage(const Rect& box) : box_(box), mask_(area_bytes(box.width(), box.height())) {}
    void mark(int32_t x, int32_t y) {
        if (x < box_.left || y < box_.top || x >= box_.right || y >= box_.bottom) return;
        mask_[index(x, y)] = 1;
    }
    void mark_span(int32_t y, int32_t from, int32_t to) {
        if (y < box_.top || y >= box_.bottom) return;
        from = std::max(from, box_.left);
        to = std::min(to, box_.right);
        if (from < to) std::memset(&mask_[index(from, y)], 1, static_cast<size_t>(to - from));
    }
    // Pixels within half the width of the segment (a round-capped stroke).
    void mark_stroke(Point a, Point b, int32_t width) {
        const double r = width / 2.0;
        const double shift = (width % 2 == 0) ? 0.5 : 0.0;  // even widths cover width pixels, not width + 1
        const double ax = a.x - shift, ay = a.y - shift, bx = b.x - shift, by = b.y - shift;
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        const auto reach = static_cast<int64_t>(std::ceil(r)) + 1;
        const auto x0 = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(a.x, b.x) - reach, box_.left));
        const auto x1 = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(a.x, b.x) + reach, box_.right - 1));
        const auto y0 = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(a.y, b.y) - reach, box_.top));
        const auto y1 = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(a.y, b.y) + reach, box_.bottom - 1));
        const double r2 = r * r + 1e-9;
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0;
                t = std::clamp(t, 0.0, 1.0);
                const double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
                if (ex * ex + ey * ey <= r2) mask_[index(x, y)] = 1;
            }
        }
    }
    // Applies the raster operation to every marked pixel of the bitmap
    // (the box lies inside it) that the clip lets through.
    void apply(Bitmap& target, Rop2 rop, uint8_t colour, const Region* clip) const {
        const int32_t w = box_.width();
        for (int32_t y = box_.top; y < box_.bottom; ++y) {
            const uint8_t* m = mask_.data() + static_cast<size_t>(y - box_.top) * static_cast<size_t>(w);
            uint8_t* d = target.row(y) + box_.left;
            if (clip == nullptr && rop == Rop2::kCopyPen) {
                for (int32_t i = 0; i < w; ++i) d[i] = m[i] != 0 ? colour : d[i];
            } else if (clip == nullptr && rop == Rop2::kXorPen) {
                for (int32_t i = 0; i < w; ++i) d[i] = static_cast<uint8_t>(d[i] ^ (m[i] != 0 ? colour : 0));
            } else {
                for (int32_t i = 0; i < w; ++i) {
                    if (m[i] == 0 || (clip != nullptr && !clip->contains(box_.left + i, y))) continue;
                    d[i] = apply_rop(rop, d[i], colour);
                }
            }
        }
    }

  private:
    size_t index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y - box_.top) * static_cast<size_t>(box_.width()) +
               static_cast<size_t>(x - box_.left);
    }
    Rect box_;
    std::vector<uint8_t> mask_;
};

// On/off runs of the styled pens, in pixels, starting with "on".
struct Pattern {
    const uint8_t* runs;
    size_t count;
};
constexpr uint8_t kDotRuns[] = {3, 3};
constexpr uint8_t kDashRuns[] = {18, 6};
constexpr uint8_t kDashDotRuns[] = {9, 6, 3, 6};
constexpr uint8_t kAlternateRuns[] = {1, 1};

Pattern pattern_of(PenStyle s) {
    switch (s) {
        case PenStyle::kDot: return {kDotRuns, 2};
        case PenStyle::kDash: return {kDashRuns, 2};
        case PenStyle::kDashDot: return {kDashDotRuns, 4};
        case PenStyle::kAlternate: return {kAlternateRuns, 2};
        case PenStyle::kSolid: break;
    }
    return {nullptr, 0};
}

// Whether step `i` of a styled line is drawn.
bool pattern_on(const Pattern& p, uint32_t i) {
    if (p.runs == nullptr) return true;
    uint32_t period = 0;
    for (size_t k = 0; k < p.count; ++k) period += p.runs[k];
    uint32_t pos = i % period;
    for (size_t k = 0; k < p.count; ++k) {
        if (pos < p.runs[k]) return k % 2 == 0;
        pos -= p.runs[k];
    }
    return true;
}

// The pixels of the line from a to b, exactly as Bresenham's stepping
// visits them: one pixel per step along the major axis, the minor offset of
// step i being floor((2 i dminor + dmajor) / (2 dmajor)) (halves away from
// a). Only the steps inside `bounds` are visited, so a line far longer than
// the surface costs no more than its visible part; `step` (the pattern
// position) still advances over the whole line.
template <typename Plot>
void step_clipped(Point a, Point b, bool last, uint32_t& step, const Rect& bounds, Plot plot) {
    const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
    const uint64_t adx = static_cast<uint64_t>(dx < 0 ? -dx : dx), ady = static_cast<uint64_t>(dy < 0 ? -dy : dy);
    const bool x_major = adx >= ady;
    const uint64_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
    const int64_t major_from = x_major ? a.x : a.y, minor_from = x_major ? a.y : a.x;
    const int64_t major_sign = (x_major ? dx : dy) < 0 ? -1 : 1, minor_sign = (x_major ? dy : dx) < 0 ? -1 : 1;
    const uint64_t steps = last ? major + 1 : major;
    const uint32_t first = step;
    step += static_cast<uint32_t>(steps);
    if (steps == 0 || bounds.empty()) return;
    // Minor offset of step i.
    const auto offset = [&](uint64_t i) -> uint64_t {
        if (major == 0) return 0;
        const uint64_t p = minor * i;
        return p / major + (2 * (p % major) >= major ? 1 : 0);
    };
    // Steps whose coordinate (from + sign * t) lies in [lo, hi]: t in [tlo, thi].
    const auto range = [](int64_t from, int64_t sign, int64_t lo, int64_t hi, int64_t& tlo, int64_t& thi) {
        if (sign > 0) {
            tlo = lo - from;
            thi = hi - from;
        } else {
            tlo = from - hi;
            thi = from - lo;
        }
    };
    const Rect& r = bounds;
    int64_t i0 = 0, i1 = 0, o0 = 0, o1 = 0;
    range(major_from, major_sign, x_major ? r.left : r.top, (x_major ? r.right : r.bottom) - 1LL, i0, i1);
    range(minor_from, minor_sign, x_major ? r.top : r.left, (x_major ? r.bottom : r.right) - 1LL, o0, o1);
    i0 = std::max<int64_t>(i0, 0);
    i1 = std::min<int64_t>(i1, static_cast<int64_t>(steps) - 1);
    o0 = std::max<int64_t>(o0, 0);
    o1 = std::min<int64_t>(o1, static_cast<int64_t>(minor));
    if (i0 > i1 || o0 > o1) return;
    // The offset grows with i: the first step at or past o0, the last at or before o1.
    uint64_t lo = static_cast<uint64_t>(i0), hi = static_cast<uint64_t>(i1) + 1;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (offset(mid) < static_cast<uint64_t>(o0))
            lo = mid + 1;
        else
            hi = mid;
    }
    const uint64_t from_step = lo;
    lo = from_step;
    hi = static_cast<uint64_t>(i1) + 1;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (offset(mid) <= static_cast<uint64_t>(o1))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == from_step) return;
    const uint64_t to_step = lo - 1;
    // Walk the visible steps with the remainder of minor * i kept by hand.
    uint64_t q = major == 0 ? 0 : minor * from_step / major, rem = major == 0 ? 0 : minor * from_step % major;
    for (uint64_t i = from_step;; ++i) {
        const uint64_t off = q + (2 * rem >= major && major != 0 ? 1 : 0);
        const int64_t maj = major_from + major_sign * static_cast<int64_t>(i);
        const int64_t min = minor_from + minor_sign * static_cast<int64_t>(off);
        plot(static_cast<int32_t>(x_major ? maj : min), static_cast<int32_t>(x_major ? min : maj),
             first + static_cast<uint32_t>(i));
        if (i == to_step) break;
        rem += minor;
        if (rem >= major) {
            rem -= major;
            ++q;
        }
    }
}

// A line with both ends inside `bounds` has every step inside: stepped in
// 32 bits with no clipping, else handed to the clipped walk.
template <typename Plot>
void step_line(Point a, Point b, bool last, uint32_t& step, const Rect& bounds, Plot plot) {
    const auto inside = [&bounds](Point p) {
        return p.x >= bounds.left && p.x < bounds.right && p.y >= bounds.top && p.y < bounds.bottom;
    };
    // On a surface under 2^30 pixels a side, the ends' differences fit in 32 bits.
    constexpr uint32_t kNear = uint32_t{1} << 30;
    if (!inside(a) || !inside(b) || static_cast<uint32_t>(bounds.right) - static_cast<uint32_t>(bounds.left) >= kNear ||
        static_cast<uint32_t>(bounds.bottom) - static_cast<uint32_t>(bounds.top) >= kNear) {
        const int64_t dx64 = static_cast<int64_t>(b.x) - a.x, dy64 = static_cast<int64_t>(b.y) - a.y;
        if ((a.x < bounds.left && b.x < bounds.left) || (a.x >= bounds.right && b.x >= bounds.right) ||
            (a.y < bounds.top && b.y < bounds.top) || (a.y >= bounds.bottom && b.y >= bounds.bottom)) {
            // Wholly beyond one edge: only the pattern position moves on.
            const uint64_t adx = static_cast<uint64_t>(dx64 < 0 ? -dx64 : dx64),
                           ady = static_cast<uint64_t>(dy64 < 0 ? -dy64 : dy64);
            step += static_cast<uint32_t>(std::max(adx, ady) + (last ? 1 : 0));
            return;
        }
        step_clipped(a, b, last, step, bounds, plot);
        return;
    }
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool x_major = adx >= ady;
    const auto major = static_cast<uint32_t>(x_major ? adx : ady), minor = static_cast<uint32_t>(x_major ? ady : adx);
    const int32_t major_sign = (x_major ? dx : dy) < 0 ? -1 : 1, minor_sign = (x_major ? dy : dx) < 0 ? -1 : 1;
    const uint32_t steps = last ? major + 1 : major, first = step;
    step += steps;
    if (major == 0) {
        if (steps != 0) plot(a.x, a.y, first);
        return;
    }
    // Minor offset of step i: q + (2 rem >= major), q and rem those of minor * i / major.
    int32_t maj = x_major ? a.x : a.y;
    const int32_t min0 = x_major ? a.y : a.x;
    uint32_t q = 0, rem = 0;
    for (uint32_t i = 0; i < steps; ++i, maj += major_sign) {
        const int32_t min = min0 + minor_sign * static_cast<int32_t>(q + (2 * rem >= major ? 1U : 0U));
        plot(x_major ? maj : min, x_major ? min : maj, first + i);
        rem += minor;
        if (rem >= major) {
            rem -= major;
            ++q;
        }
    }
}

// Gathers the pixels of a line into runs along a row, so that a flat line
// is written a run at a time. Every pixel plotted is in exactly one run.
template <typename Emit>
class RowRuns {
  public:
    explicit RowRuns(Emit emit) : emit_(emit) {}
    ~RowRuns() { flush(); }
    void plot(int32_t x, int32_t y) {
        if (open_ && y == y_) {
            if (x == to_) {
                ++to_;
                return;
            }
            if (x == from_ - 1) {
                --from_;
                return;
            }
        }
        flush();
        open_ = true;
        y_ = y;
        from_ = x;
        to_ = x + 1;
    }
    void flush() {
        if (open_) emit_(y_, from_, to_);
        open_ = false;
    }

  private:
    Emit emit_;
    bool open_ = false;
    int32_t y_ = 0, from_ = 0, to_ = 0;
};

// Bounding box of the points grown on every side (computed in 64 bits and
// kept within the 32-bit range; callers cut it to their surface).
Rect box_of(const std::vector<Point>& pts, int32_t grow) {
    int64_t l = pts[0].x, t = pts[0].y, r = pts[0].x, b = pts[0].y;
    for (const Point& p : pts) {
        l = std::min<int64_t>(l, p.x);
        t = std::min<int64_t>(t, p.y);
        r = std::max<int64_t>(r, p.x);
        b = std::max<int64_t>(b, p.y);
    }
    const auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {fit(l - grow), fit(t - grow), fit(r + grow + 1), fit(b + grow + 1)};
}

}  // namespace

Region Region::from_rect(const Rect& r) {
    Region reg;
    reg.box_ = r.empty() ? Rect{} : r;
    return reg;
}

Region Region::from_polygon(const std::vector<Point>& points, FillRule rule, const Rect& limit) {
    Region reg;
    if (points.size() < 3) return reg;
    reg.box_ = intersect(box_of(points, 0), limit);
    if (reg.box_.empty()) {
        // Nothing of it on the surface: a region that contains no pixel.
        reg.box_ = {};
        return reg;
    }
    reg.mask_.assign(area_bytes(reg.box_.width(), reg.box_.height()), 0);
    scan_polygon(points, rule, reg.box_, [&](int32_t y, int32_t from, int32_t to) {
        uint8_t* row = reg.mask_.data() + static_cast<size_t>(y - reg.box_.top) * static_cast<size_t>(reg.box_.width());
        std::memset(row + (from - reg.box_.left), 1, static_cast<size_t>(to - from));
    });
    return reg;
}

bool Region::contains(int32_t x, int32_t y) const {
    if (x < box_.left || y < box_.top || x >= box_.right || y >= box_.bottom) return false;
    if (mask_.empty()) return true;
    return mask_[static_cast<size_t>(y - box_.top) * static_cast<size_t>(box_.width()) +
                 static_cast<size_t>(x - box_.left)] != 0;
}

uint8_t apply_rop(Rop2 rop, uint8_t dst, uint8_t pen) {
    switch (rop) {
        case Rop2::kCopyPen: return pen;
        case Rop2::kXorPen: return static_cast<uint8_t>(dst ^ pen);
        case Rop2::kNotXorPen: return static_cast<uint8_t>(~(dst ^ pen));
        case Rop2::kMaskPen: return static_cast<uint8_t>(dst & pen);
        case Rop2::kMergePen: return static_cast<uint8_t>(dst | pen);
        case Rop2::kNot: return static_cast<uint8_t>(~dst);
        case Rop2::kNop: return dst;
    }
    return dst;
}

bool Canvas::visible(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= target_.width || y >= target_.height) return false;
    return clip == nullptr || clip->contains(x, y);
}

void Canvas::set_pixel(int32_t x, int32_t y, uint8_t colour) {
    if (!visible(x, y)) return;
    uint8_t& d = target_.row(y)[x];
    d = apply_rop(rop, d, colour);
}

void Canvas::line(Point a, Point b, const Pen& pen) { polyline({a, b}, pen); }

void Canvas::polyline(const std::vector<Point>& points, const Pen& pen) { stroke(points, pen, false); }

// The segments of an open path (its last point drawn) or of a closed ring
// (back to the first point, which is drawn once). A styled open path draws
// both of its end points whatever the pattern says there.
void Canvas::stroke(const std::vector<Point>& points, const Pen& pen, bool closed) {
    if (points.empty()) return;
    const size_t segments = closed ? points.size() : points.size() - 1;
    const auto end_of = [&](size_t i) -> const Point& { return i + 1 < points.size() ? points[i + 1] : points[0]; };
    if (pen.width > 1 && pen.style == PenStyle::kSolid) {
        Coverage cov(intersect(box_of(points, pen.width), target_.bounds()));
        if (points.size() == 1) cov.mark_stroke(points[0], points[0], pen.width);
        for (size_t i = 0; i < segments; ++i) cov.mark_stroke(points[i], end_of(i), pen.width);
        cov.apply(target_, rop, pen.colour, clip);
        return;
    }
    if (points.size() == 1) {
        set_pixel(points[0].x, points[0].y, pen.colour);
        return;
    }
    const Pattern pat = pattern_of(pen.style);
    const Rect bounds = target_.bounds();
    uint32_t step = 0;
    if (pat.runs == nullptr) {
        // Solid: the pixels of a row go out as runs.
        RowRuns runs([&](int32_t y, int32_t from, int32_t to) {
            if (clip == nullptr && rop == Rop2::kCopyPen) {
                uint8_t* d = target_.row(y) + from;
                const uint8_t c = pen.colour;
                // Most runs of a drawing are a few pixels: a call costs more.
                switch (to - from) {
                    case 4: d[3] = c; [[fallthrough]];
                    case 3: d[2] = c; [[fallthrough]];
                    case 2: d[1] = c; [[fallthrough]];
                    case 1: d[0] = c; break;
                    default: std::memset(d, c, static_cast<size_t>(to - from));
                }
                return;
            }
            for (int32_t x = from; x < to; ++x) set_pixel(x, y, pen.colour);
        });
        for (size_t i = 0; i < segments; ++i) {
            const bool last = !closed && i + 1 == segments;
            step_line(points[i], end_of(i), last, step, bounds,
                      [&](int32_t x, int32_t y, uint32_t) { runs.plot(x, y); });
        }
        return;
    }
    for (size_t i = 0; i < segments; ++i) {
        const bool last = !closed && i + 1 == segments;
        step_line(points[i], end_of(i), last, step, bounds, [&](int32_t x, int32_t y, uint32_t s) {
            if (pattern_on(pat, s)) set_pixel(x, y, pen.colour);
        });
    }
    // The first step is always "on"; the last one may not be.
    if (!closed && !pattern_on(pat, step - 1)) set_pixel(points.back().x, points.back().y, pen.colour);
}

void Canvas::polygon(const std::vector<Point>& points, FillRule rule, bool filled, uint8_t fill, const Pen* outline) {
    if (points.empty()) return;
    const int32_t grow = outline != nullptr ? std::max(outline->width, 1) : 0;
    const Rect box = intersect(box_of(points, grow), target_.bounds());
    if (box.empty()) return;
    if (rop == Rop2::kCopyPen && clip == nullptr) {
        // Drawing a pixel twice changes nothing here: spans straight into the bitmap.
        if (filled)
            scan_polygon(points, rule, box, [&](int32_t y, int32_t f, int32_t t) {
                std::memset(target_.row(y) + f, fill, static_cast<size_t>(t - f));
            });
        if (outline != nullptr) stroke(points, *outline, true);
        return;
    }
    const bool same_colour = outline == nullptr || !filled || outline->colour == fill;
    if (same_colour && (outline == nullptr || outline->style == PenStyle::kSolid)) {
        // One coverage: the outline and the inside touch each pixel once.
        Coverage cov(box);
        if (filled) scan_polygon(points, rule, box, [&](int32_t y, int32_t f, int32_t t) { cov.mark_span(y, f, t); });
        if (outline != nullptr) {
            const size_t n = points.size();
            for (size_t i = 0; i < n; ++i) {
                const Point& a = points[i];
                const Point& b = points[(i + 1) % n];
                if (outline->width > 1) {
                    cov.mark_stroke(a, b, outline->width);
                } else {
                    uint32_t step = 0;
                    RowRuns runs([&](int32_t y, int32_t from, int32_t to) { cov.mark_span(y, from, to); });
                    step_line(a, b, n == 1, step, box, [&](int32_t x, int32_t y, uint32_t) { runs.plot(x, y); });
                }
            }
        }
        const uint8_t colour = outline != nullptr && !filled ? outline->colour : fill;
        cov.apply(target_, rop, colour, clip);
        return;
    }
    // Different colours: the inside first, then the outline over it.
    if (filled) {
        Coverage cov(box);
        scan_polygon(points, rule, box, [&](int32_t y, int32_t f, int32_t t) { cov.mark_span(y, f, t); });
        cov.apply(target_, rop, fill, clip);
    }
    stroke(points, *outline, true);
}

void Canvas::fill_rect(const Rect& r, uint8_t colour) {
    const Rect box = intersect(r, target_.bounds());
    if (box.empty()) return;
    if (clip == nullptr && rop == Rop2::kCopyPen) {
        for (int32_t y = box.top; y < box.bottom; ++y)
            std::memset(target_.row(y) + box.left, colour, static_cast<size_t>(box.width()));
        return;
    }
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x) set_pixel(x, y, colour);
}

void Canvas::frame_rect(const Rect& r, const Pen& pen) {
    if (r.empty()) return;
    const std::vector<Point> ring{
        {r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    polygon(ring, FillRule::kAlternate, false, pen.colour, &pen);
}

void blit(Bitmap& dst, int32_t dx, int32_t dy, const Bitmap& src, int32_t sx, int32_t sy, int32_t w, int32_t h,
          const Region* clip, int32_t transparent) {
    // Clip the source, then the target, moving both origins together.
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    w = std::min({w, src.width - sx, dst.width - dx});
    h = std::min({h, src.height - sy, dst.height - dy});
    if (w <= 0 || h <= 0) return;
    const Bitmap* from = &src;
    Bitmap copy;
    if (&src == &dst) {
        copy = Bitmap(w, h);
        for (int32_t y = 0; y < h; ++y) std::memcpy(copy.row(y), src.row(sy + y) + sx, static_cast<size_t>(w));
        from = &copy;
        sx = sy = 0;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = from->row(sy + y) + sx;
        uint8_t* d = dst.row(dy + y) + dx;
        if (clip == nullptr && transparent < 0) {
            std::memcpy(d, s, static_cast<size_t>(w));
            continue;
        }
        for (int32_t x = 0; x < w; ++x) {
            if (transparent >= 0 && s[x] == transparent) continue;
            if (clip != nullptr && !clip->contains(dx + x, dy + y)) continue;
            d[x] = s[x];
        }
    }
}

void stretch(Bitmap& dst, const Rect& to, const Bitmap& src, const Rect& from, const Region* clip,
             int32_t transparent) {
    if (to.empty() || from.empty()) return;
    const Rect box = intersect(to, dst.bounds());
    const int64_t tw = to.width(), th = to.height(), fw = from.width(), fh = from.height();
    for (int32_t y = box.top; y < box.bottom; ++y) {
        const int32_t syy = from.top + static_cast<int32_t>((y - to.top) * fh / th);
        if (syy < 0 || syy >= src.height) continue;
        uint8_t* d = dst.row(y);
        const uint8_t* s = src.row(syy);
        for (int32_t x = box.left; x < box.right; ++x) {
            const int32_t sxx = from.left + static_cast<int32_t>((x - to.left) * fw / tw);
            if (sxx < 0 || sxx >= src.width) continue;
            if (transparent >= 0 && s[sxx] == transparent) continue;
            if (clip != nullptr && !clip->contains(x, y)) continue;
            d[x] = s[sxx];
        }
    }
}

uint8_t nearest_index(const Palette& palette, Rgb c) {
    int best = 0;
    int32_t best_d = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const int32_t dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = i;
            if (d == 0) break;
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace plat
