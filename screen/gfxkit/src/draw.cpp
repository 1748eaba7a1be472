// Drawing primitives: every routine draws into the back buffer (through the
// stored or a call's own clip region) and copies the touched rectangle to
// the window, so window and back buffer agree.
//
// XOR drawing works on palette indices: the pen is background ^ colour, so
// the colour shows over the background and a second drawing removes it.
// Each primitive touches each pixel once, end points included.
#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "gfxkit/draw.h"
#include "gfxkit/gfxkit.h"
#include "state.h"

using namespace gfxkit::detail;

namespace {

// The platform has no Windows version; it draws like the NT family (class
// 200), so style 2 is the alternate-pixel pen.
constexpr int16_t kVersionClass = 200;

enum class StyleTable { kLine, kRect };

plat::Pen make_pen(const GfxLineAttr& a, StyleTable table, uint8_t colour) {
    plat::Pen pen;
    pen.colour = colour;
    pen.width = std::max<int32_t>(a.width, 1);
    const int style = a.style & 0x7F;
    if (table == StyleTable::kLine) {
        switch (style) {
            case 1:
                pen.style = plat::PenStyle::kDot;
                pen.width = 1;
                break;
            case 2:
                pen.style = kVersionClass > 99 ? plat::PenStyle::kAlternate : plat::PenStyle::kDot;
                pen.width = 1;
                break;
            case 3:
                pen.style = plat::PenStyle::kDashDot;
                pen.width = 1;
                break;
            default: break;
        }
    } else if (pen.width == 1) {
        // Styled pens wider than one pixel draw solid.
        switch (style) {
            case 1: pen.style = plat::PenStyle::kDash; break;
            case 2: pen.style = plat::PenStyle::kDot; break;
            case 3: pen.style = plat::PenStyle::kDashDot; break;
            default: break;
        }
    }
    return pen;
}

// The drawing colour and raster operation of a record.
uint8_t colour_of(const GfxLineAttr& a, int16_t background, plat::Canvas& c) {
    if (a.xor_mode != 0) {
        c.rop = plat::Rop2::kXorPen;
        return xor_pen((static_cast<int32_t>(background & 0xFF) << 8) | a.colour);
    }
    c.rop = plat::Rop2::kCopyPen;
    return a.colour;
}

std::vector<plat::Point> points_of(const int32_t* pts, int32_t count) {
    std::vector<plat::Point> v;
    if (pts == nullptr || count <= 0) return v;
    v.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) v.push_back({pts[2 * i], pts[2 * i + 1]});
    return v;
}

plat::Rect grown_box(const std::vector<plat::Point>& pts, int32_t grow) {
    int32_t l = pts[0].x, t = pts[0].y, r = pts[0].x, b = pts[0].y;
    for (const plat::Point& p : pts) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    const auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {fit(int64_t{l} - grow), fit(int64_t{t} - grow), fit(int64_t{r} + grow), fit(int64_t{b} + grow)};
}

// The clip flag's rectangle of the view, for one call.
class TempViewClip {
  public:
    explicit TempViewClip(int32_t flag) {
        if ((flag & 1) == 0) return;
        int32_t l = 0, t = 0, r = 0, b = 0;
        view_extent(l, t, r, b);
        state().temp_clip = plat::Region::from_rect({l, t, r + 1, b + 1});
        active_ = true;
    }
    ~TempViewClip() {
        if (active_) state().temp_clip.reset();
    }
    TempViewClip(const TempViewClip&) = delete;
    TempViewClip& operator=(const TempViewClip&) = delete;

  private:
    bool active_ = false;
};

bool drawable() { return state().back != nullptr; }

}  // namespace

int32_t c_GFXKIT_LINE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GfxLineAttr* attr,
                      const int16_t* background) {
    try {
        if (attr == nullptr || !drawable()) return -180;
        const plat::Point a{static_cast<int16_t>(x1), static_cast<int16_t>(y1)};
        const plat::Point b{static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
        plat::Canvas c = canvas();
        const uint8_t colour = colour_of(*attr, background != nullptr ? *background : 0, c);
        const plat::Pen pen = make_pen(*attr, StyleTable::kLine, colour);
        c.line(a, b, pen);
        const int32_t grow = std::max<int32_t>(attr->width, 1);
        if (!present(grown_box({a, b}, grow)) && state().window) return -184;
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;  // drawn in part or not at all: nothing to give back
    }
}

int16_t GFXKIT_POLY4(const int16_t& clip, const int32_t* points, const int16_t& count, const GfxLineAttr& attr,
                     const int16_t& background) {
    try {
        if (points == nullptr || count <= 0 || !drawable()) return 0;
        // Drawing runs on one thread and draws nothing back in here: one buffer
        // serves every call, so a polyline costs no allocation. The box to
        // present is gathered while the points are copied.
        static std::vector<plat::Point> pts;
        pts.resize(static_cast<size_t>(count));
        int32_t l = points[0], t = points[1], r = l, b = t;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = points[2 * i], y = points[2 * i + 1];
            pts[static_cast<size_t>(i)] = {x, y};
            l = std::min(l, x);
            r = std::max(r, x);
            t = std::min(t, y);
            b = std::max(b, y);
        }
        TempViewClip temp(clip);
        plat::Canvas c = canvas();
        const uint8_t colour = colour_of(attr, background, c);
        c.polyline(pts, make_pen(attr, StyleTable::kLine, colour));
        const int32_t grow = std::max<int32_t>(attr.width, 1);
        const auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        present({fit(int64_t{l} - grow), fit(int64_t{t} - grow), fit(int64_t{r} + grow), fit(int64_t{b} + grow)});
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;  // drawn in part or not at all: nothing to give back
    }
}

int16_t GFXKIT_POLYFILL(const int16_t& clip, const int32_t&, const int32_t&, const int32_t* points,
                        const int16_t& count, const GfxLineAttr& attr, const int16_t& background) {
    try {
        const std::vector<plat::Point> pts = points_of(points, count);
        if (pts.empty() || !drawable()) return 0;
        TempViewClip temp(clip);
        plat::Canvas c = canvas();
        const uint8_t colour = colour_of(attr, background, c);
        plat::Pen pen;
        pen.colour = colour;
        pen.width = std::max<int32_t>(attr.width, 1);
        c.polygon(pts, plat::FillRule::kAlternate, true, colour, &pen);
        present(grown_box(pts, pen.width));
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;  // drawn in part or not at all: nothing to give back
    }
}

void c_GFXKIT_RECT(int32_t clip, const int32_t* x1, const int32_t* y1, const int32_t* x2, const int32_t* y2,
                   const GfxLineAttr* attr, const int16_t* background) {
    try {
        if (x1 == nullptr || y1 == nullptr || x2 == nullptr || y2 == nullptr || attr == nullptr || !drawable()) return;
        TempViewClip temp(clip);
        plat::Canvas c = canvas();
        const uint8_t colour = colour_of(*attr, background != nullptr ? *background : 0, c);
        const auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        c.frame_rect({*x1, *y1, *x2, fit(int64_t{*y2} + 1)}, make_pen(*attr, StyleTable::kRect, colour));
        present({*x1, *y1, fit(int64_t{*x2} + 1), fit(int64_t{*y2} + 1)});
    } catch (const std::bad_alloc&) {
        return;  // drawn in part or not at all: nothing to give back
    }
}

void c_GFXKIT_RECK(int32_t x, int32_t y, int32_t width, int32_t height, int32_t index, int32_t xor_mode) {
    try {
        if (!drawable()) return;
        const int32_t px = static_cast<int16_t>(x), py = static_cast<int16_t>(y);
        const int32_t w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
        plat::Canvas c = canvas();
        c.rop = static_cast<int16_t>(xor_mode) != 0 ? plat::Rop2::kXorPen : plat::Rop2::kCopyPen;
        c.fill_rect({px, py, px + w, py + h}, static_cast<uint8_t>(index & 0xFF));
        present({px, py, px + w + 2, py + h + 2});
    } catch (const std::bad_alloc&) {
        return;  // drawn in part or not at all: nothing to give back
    }
}

void c_GFXKIT_TEXT(int32_t row, int32_t column, int32_t attribute, const char* text, int32_t length) {
    State& s = state();
    if (length == 0) message(kTxtTextCaption, kTxtTextLength0, plat::Icon::kNone);
    if (length <= 0 || text == nullptr || !drawable()) return;
    const auto attr = static_cast<uint16_t>(attribute);
    const uint8_t fg = attr & 0xFF, bg = attr >> 8;
    const bool transparent = bg == 255;
    const auto x = static_cast<int16_t>(column * s.cell_width);
    const auto y = static_cast<int16_t>(row * s.cell_height);
    try {
        plat::Canvas c = canvas();
        if (s.font != 0)
            plat::text_draw(c, s.font, x, y, std::string_view(text, static_cast<size_t>(length)), fg, bg, !transparent);
        present({x, y, x + length * s.cell_width + s.overhang, y + s.cell_height});
    } catch (const std::bad_alloc&) {
        return;  // drawn in part or not at all: nothing to give back
    }
}

void GFXKIT_ZEIG(const int32_t& x, const int32_t& y) {
    State& s = state();
    if (!drawable()) return;
    int32_t cx = x, cy = y;
    if (x == -1) {
        if (!s.cross_visible) return;
        cx = s.cross_x;
        cy = s.cross_y;
    }
    int16_t w = 0, h = 0;
    client_size(w, h);
    const uint8_t colour = xor_pen((graphics_colour(49) & 0xFF) << 8 | (graphics_colour(64) & 0xFF));
    // The cross is drawn with XOR: what it remembers must be what stands,
    // so it changes only once both lines are drawn; refused memory takes a
    // line already drawn away again.
    int drawn = 0;
    try {
        plat::Canvas c = canvas();
        c.rop = plat::Rop2::kXorPen;
        plat::Pen pen;
        pen.colour = colour;
        c.line({0, cy}, {w - 1, cy}, pen);
        ++drawn;
        c.line({cx, 0}, {cx, h - 1}, pen);
        ++drawn;
        present({0, cy, w, cy + 1});
        present({cx, 0, cx + 1, h});
    } catch (const std::bad_alloc&) {
        try {
            plat::Canvas c = canvas();
            c.rop = plat::Rop2::kXorPen;
            plat::Pen pen;
            pen.colour = colour;
            if (drawn >= 1) c.line({0, cy}, {w - 1, cy}, pen);
            if (drawn >= 2) c.line({cx, 0}, {cx, h - 1}, pen);
        } catch (const std::bad_alloc&) {}
        return;
    }
    if (x == -1) {
        s.cross_visible = false;
    } else {
        s.cross_x = x;
        s.cross_y = y;
        s.cross_visible = true;
    }
}

int16_t GFXKIT_CLIPPOL(const int16_t& mode, const int32_t* points, const int32_t& count) {
    State& s = state();
    s.clip.reset();
    s.clip_selected = false;
    std::vector<plat::Point> p;
    try {
        p = points_of(points, count);
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
    if (p.size() < 3) return -1;
    const bool rect =
        p.size() == 5 && ((p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) ||
                          (p[0].y == p[3].y && p[3].x == p[2].x && p[2].y == p[1].y && p[1].x == p[0].x));
    if (rect) {
        s.clip = plat::Region::from_rect(
            {std::min(p[1].x, p[3].x), std::min(p[1].y, p[3].y), std::max(p[1].x, p[3].x), std::max(p[1].y, p[3].y)});
    } else {
        // The polygon is cut to the surfaces it can clip before its mask is
        // made, so a deeply zoomed view costs no more than the screen.
        const plat::Bitmap& screen = plat::display_back_buffer();
        const plat::Bitmap& target = s.back != nullptr ? *s.back : screen;
        const plat::Rect surface{0, 0, std::max(screen.width, target.width), std::max(screen.height, target.height)};
        try {
            s.clip = plat::Region::from_polygon(p, plat::FillRule::kWinding, surface);
        } catch (const std::bad_alloc&) {
            s.clip.reset();
            return -1;
        }
    }
    if (mode == 1) s.clip_selected = true;
    return 0;
}

int16_t GFXKIT_CLIPSET(const int16_t& mode) {
    State& s = state();
    switch (mode) {
        case 0:
            s.clip.reset();
            s.clip_selected = false;
            return 0;
        case 1: s.clip_selected = s.clip.has_value(); return 0;
        case 2: s.clip_selected = false; return 0;
        default: return -1;
    }
}
