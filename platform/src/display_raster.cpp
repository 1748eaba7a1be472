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
#include <cstring>

#include "platform/display.h"

namespace plat {

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.empty()) return {};
    return r;
}

Bitmap::Bitmap(int32_t w, int32_t h, uint8_t fill)
    : width(std::max(w, 0)),
      height(std::max(h, 0)),
      pixels(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)), fill) {}

namespace {

// Calls span(y, x_from, x_to_exclusive) for every row of the polygon's
// inside, with pixel centres sampled at (x + 0.5, y + 0.5).
template <typename Span>
void scan_polygon(const std::vector<Point>& pts, FillRule rule, const Rect& limit, Span span) {
    const size_t n = pts.size();
    if (n < 3) return;
    int32_t top = pts[0].y, bottom = pts[0].y;
    for (const Point& p : pts) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    top = std::max(top, limit.top);
    bottom = std::min(bottom, limit.bottom);
    // Edges sorted by their top row; per row only the active ones are looked at.
    struct Edge {
        Point lo, hi;
        int dir;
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
    // A crossing is kept as the first pixel whose centre lies right of the
    // edge: ceil(x - 0.5), computed exactly in integers.
    struct Crossing {
        int32_t px;
        int dir;
    };
    std::vector<Crossing> xs;
    std::vector<const Edge*> active;
    xs.reserve(n);
    size_t next = 0;
    while (next < edges.size() && edges[next].hi.y <= top) ++next;
    for (int32_t y = top; y < bottom; ++y) {
        // The sample row y + 0.5 lies in [lo.y, hi.y) of an active edge.
        while (next < edges.size() && edges[next].lo.y <= y) active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->hi.y <= y; }),
                     active.end());
        if (active.empty() && next >= edges.size()) break;
        xs.clear();
        for (const Edge* e : active) {
            const Point& lo = e->lo;
            const Point& hi = e->hi;
            // x = lo.x + (y + 0.5 - lo.y) (hi.x - lo.x) / (hi.y - lo.y);
            // ceil(x - 0.5) = lo.x + ceil(((2y + 1 - 2 lo.y)(hi.x - lo.x) - (hi.y - lo.y)) / (2 (hi.y - lo.y))).
            const int64_t den = 2 * (static_cast<int64_t>(hi.y) - lo.y);
            const int64_t num = (2 * (static_cast<int64_t>(y) - lo.y) + 1) * (static_cast<int64_t>(hi.x) - lo.x) -
                                (static_cast<int64_t>(hi.y) - lo.y);
            const int64_t q = num >= 0 ? (num + den - 1) / den : -((-num) / den);
            xs.push_back({static_cast<int32_t>(lo.x + q), e->dir});
        }
        if (xs.size() < 2) continue;
        std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& r) { return l.px < r.px; });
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
    explicit Coverage(const Rect& box)
        : box_(box),
          mask_(static_cast<size_t>(std::max(box.width(), 0)) * static_cast<size_t>(std::max(box.height(), 0))) {}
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
        const auto reach = static_cast<int32_t>(std::ceil(r)) + 1;
        const int32_t x0 = std::max(std::min(a.x, b.x) - reach, box_.left);
        const int32_t x1 = std::min(std::max(a.x, b.x) + reach, box_.right - 1);
        const int32_t y0 = std::max(std::min(a.y, b.y) - reach, box_.top);
        const int32_t y1 = std::min(std::max(a.y, b.y) + reach, box_.bottom - 1);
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

// Bresenham from a to b; `last` decides whether b itself is visited.
// `step` counts on across segments so that a pattern runs on at joints.
template <typename Plot>
void bresenham(Point a, Point b, bool last, uint32_t& step, Plot plot) {
    int32_t x = a.x, y = a.y;
    const int32_t dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int32_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int64_t err = static_cast<int64_t>(dx) + dy;
    for (;;) {
        const bool at_end = x == b.x && y == b.y;
        if (at_end && !last) return;
        plot(x, y, step++);
        if (at_end) return;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

Rect box_of(const std::vector<Point>& pts, int32_t grow) {
    Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const Point& p : pts) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return {r.left - grow, r.top - grow, r.right + grow + 1, r.bottom + grow + 1};
}

}  // namespace

Region Region::from_rect(const Rect& r) {
    Region reg;
    reg.box_ = r.empty() ? Rect{} : r;
    return reg;
}

Region Region::from_polygon(const std::vector<Point>& points, FillRule rule) {
    Region reg;
    if (points.size() < 3) return reg;
    reg.box_ = box_of(points, 0);
    reg.mask_.assign(static_cast<size_t>(reg.box_.width()) * static_cast<size_t>(reg.box_.height()), 0);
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

void Canvas::polyline(const std::vector<Point>& points, const Pen& pen) {
    if (points.empty()) return;
    if (pen.width > 1 && pen.style == PenStyle::kSolid) {
        Coverage cov(intersect(box_of(points, pen.width), target_.bounds()));
        if (points.size() == 1) cov.mark_stroke(points[0], points[0], pen.width);
        for (size_t i = 0; i + 1 < points.size(); ++i) cov.mark_stroke(points[i], points[i + 1], pen.width);
        cov.apply(target_, rop, pen.colour, clip);
        return;
    }
    if (points.size() == 1) {
        set_pixel(points[0].x, points[0].y, pen.colour);
        return;
    }
    const Pattern pat = pattern_of(pen.style);
    uint32_t step = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const bool last = i + 2 == points.size();
        bresenham(points[i], points[i + 1], last, step, [&](int32_t x, int32_t y, uint32_t s) {
            if (pattern_on(pat, s)) set_pixel(x, y, pen.colour);
        });
    }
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
        if (outline != nullptr) {
            std::vector<Point> ring = points;
            ring.push_back(points[0]);
            polyline(ring, *outline);
        }
        return;
    }
    const bool same_colour = outline == nullptr || !filled || outline->colour == fill;
    if (same_colour && (outline == nullptr || outline->style == PenStyle::kSolid)) {
        // One coverage: the outline and the inside touch each pixel once.
        Coverage cov(box);
        if (filled) scan_polygon(points, rule, box, [&](int32_t y, int32_t f, int32_t t) { cov.mark_span(y, f, t); });
        if (outline != nullptr) {
            std::vector<Point> ring = points;
            ring.push_back(points[0]);
            if (outline->width > 1) {
                for (size_t i = 0; i + 1 < ring.size(); ++i) cov.mark_stroke(ring[i], ring[i + 1], outline->width);
            } else {
                uint32_t step = 0;
                for (size_t i = 0; i + 1 < ring.size(); ++i)
                    bresenham(ring[i], ring[i + 1], false, step,
                              [&](int32_t x, int32_t y, uint32_t) { cov.mark(x, y); });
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
    std::vector<Point> ring = points;
    ring.push_back(points[0]);
    polyline(ring, *outline);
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
