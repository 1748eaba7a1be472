// The view of the active graphics window: output area in pixels, the box of
// graphic coordinates shown in it, the forward and inverse transformation,
// the clip box with its clip codes and segment clipping, the drawing
// attributes and the polygon collection. Pixel values are 16-bit and wrap;
// callers clip in graphic coordinates first.
#include <cmath>
#include <cstdlib>

#include "gfxkit/draw.h"
#include "internal.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/window.h"

using cad::st;

namespace {

cad::View& view() { return st().view; }

// Slot 0 holds the colour after colour_index, 1 the style, 2 the width and 3 the mode from GOMODE,
// while v.logical keeps the colour number in the form callers pass to GRFARB.
void default_attributes() {
    cad::View& v = view();
    v.attr[0] = 7;
    v.attr[1] = 0;
    v.attr[2] = 0;
    v.attr[3] = 0;
    v.fill = 0;
    v.logical = 1;
}

}  // namespace

// Mode 0 stores the area, a negative mode reads it back, and a positive mode does nothing. Storing
// leaves scales, centre and clip box alone, so GRFAUS has to run afterwards for them to match the
// new area.
void GRFPOS(const int16_t& mode, int16_t& x, int16_t& y, int16_t& width, int16_t& height, int16_t& device) {
    cad::View& v = view();
    if (mode == 0) {
        v.x = x;
        v.y = y;
        v.width = width;
        v.height = height;
        v.device = device;
    } else if (mode < 0) {
        x = v.x;
        y = v.y;
        width = v.width;
        height = v.height;
        device = v.device;
    }
}

// Widens the box about its centre until its sides have the ratio of the output area; it only
// grows. With an area of 200 by 100 and a box from 0,0 to 10,10, r is 2 and d is 5, so x runs from
// -5 to 15 and y stays. A box that is a single point, or an empty area, leaves the corners
// unchanged.
void GRFSVK(float& x1, float& y1, float& x2, float& y2) {
    const cad::View& v = view();
    if (x2 == x1 && y2 == y1) return;
    if (v.width <= 0 || v.height <= 0) return;
    const float r = (static_cast<float>(v.width) / static_cast<float>(v.height)) / v.aspect;
    const float dx = x2 - x1, dy = y2 - y1;
    // A box of no height takes the else branch, which does not divide by dy.
    if (dy != 0 && dx / dy < r) {
        const float d = (dy * r - dx) * 0.5f;
        x1 -= d;
        x2 += d;
    } else {
        const float d = (dx / r - dy) * 0.5f;
        y1 -= d;
        y2 += d;
    }
}

// Sets the scales and pixel centre that PLOTRA, PLOTRI and the length conversions depend on. It
// also resets the drawing attributes, so colour, width and style have to be set after it. With an
// empty output area it returns before touching scales or clip box.
void GRFAUS(const int16_t& mode, const float& x1, const float& y1, const float& x2, const float& y2) {
    cad::View& v = view();
    v.aspect = 1.0f;
    if (v.width <= 0 || v.height <= 0) return;
    float dx = std::fabs(x2 - x1), dy = std::fabs(y2 - y1);
    // A side of almost no length counts as 1, which keeps the divisions below finite.
    if (dx < 0.0001f) dx = 1.0f;
    if (dy < 0.0001f) dy = 1.0f;
    v.px0 = static_cast<int16_t>(v.width / 2 + v.x);
    v.py0 = static_cast<int16_t>(v.height / 2 + v.y);
    v.gx0 = (x1 + x2) * 0.5f;
    v.gy0 = (y1 + y2) * 0.5f;
    v.sx = static_cast<float>(v.width) / dx;
    float sy = 0;
    // Mode 2 stretches each axis to fill the area. The other modes take the smaller scale for
    // both, so that the whole box fits: an area of 200 by 100 and a box of 10 by 10 give 20 and
    // 10, and 10 is used.
    if (mode == 2) {
        sy = static_cast<float>(v.height) / dy;
    } else {
        const float t = (static_cast<float>(v.height) / dy) * v.aspect;
        if (t < v.sx) v.sx = t;
        sy = v.sx / v.aspect;
    }
    // Graphic y grows upwards and pixel rows grow downwards, hence the negative y scale.
    v.sy = -sy;
    float c[4] = {x1, y1, x2, y2};
    // In mode 1 the clip box grows to the strips of the area that uniform scaling leaves beside
    // the box; otherwise it stays at the corners given.
    if (mode == 1) GRFSVK(c[0], c[1], c[2], c[3]);
    for (int i = 0; i < 4; ++i) v.clip[i] = c[i];
    v.ready = true;
    v.cur_x = v.clip[0];
    v.cur_y = v.clip[1];
    v.cur_code = -1;
    v.cur_pixel = false;
    default_attributes();
}

// Enlarges the box so that its old contents keep the given pixel margins once the result goes to
// GRFAUS. It changes only the corners and v.aspect, not the scales in the view.
void GRFENK(const int16_t& mode, float& x1, float& y1, float& x2, float& y2, const int16_t& left, const int16_t& top,
            const int16_t& right, const int16_t& bottom) {
    cad::View& v = view();
    v.aspect = 1.0f;
    if (v.width <= 0 || v.height <= 0) return;
    const float w = static_cast<float>(v.width - left - right), h = static_cast<float>(v.height - top - bottom);
    float dx = std::fabs(x2 - x1), dy = std::fabs(y2 - y1);
    if (dx < 0.0001f) dx = 1.0f;
    if (dy < 0.0001f) dy = 1.0f;
    float sx = w / dx, sy = 0;
    if (mode == 2) {
        sy = h / dy;
    } else {
        const float t = (h / dy) * v.aspect;
        sx = std::min(sx, t);
        sy = sx / v.aspect;
    }
    // Margins become graphic lengths at the scale of the reduced area. In an area of 200 by 100
    // with margins of 10, a box of 10 by 10 gets min(18, 8) = 8, so each side moves out by 1.25;
    // the new height of 12.5 again gives 100 / 12.5 = 8 in GRFAUS.
    x1 -= static_cast<float>(left) / sx;
    x2 += static_cast<float>(right) / sx;
    y1 -= static_cast<float>(bottom) / sy;
    y2 += static_cast<float>(top) / sy;
    if (mode == 1) GRFSVK(x1, y1, x2, y2);
}

void PLOTRA(const float& x, const float& y, int16_t& px, int16_t& py) {
    const cad::View& v = view();
    px = cad::to_pixel(x, v.gx0, v.sx, v.px0);
    py = cad::to_pixel(y, v.gy0, v.sy, v.py0);
}

void PLOTRI(const int16_t& px, const int16_t& py, float& x, float& y) {
    const cad::View& v = view();
    // The differences are cut to 16 bits, so they wrap in the same way as the pixel values. The
    // divisions below need the nonzero scales that GRFAUS sets.
    const auto dx = static_cast<int16_t>(px - v.px0), dy = static_cast<int16_t>(py - v.py0);
    x = static_cast<float>(dx) / v.sx + v.gx0;
    y = static_cast<float>(dy) / v.sy + v.gy0;
}

float PLOFAK(const float& length) { return length * view().sx; }
// The result has the sign of the y scale, so after GRFAUS a positive length gives a negative pixel
// count; PIXFAY takes the magnitude instead.
float PLOFAY(const float& length) { return length * view().sy; }
float PIXFAK(const int16_t& n) { return static_cast<float>(n) / view().sx; }
float PIXFAY(const int16_t& n) { return static_cast<float>(n) / std::fabs(view().sy); }

void GRMIMA(float& xmin, float& ymin, float& xmax, float& ymax) {
    const cad::View& v = view();
    xmin = v.clip[0];
    ymin = v.clip[1];
    xmax = v.clip[2];
    ymax = v.clip[3];
}

// Replaces the clip box only; scales and centre stay, and the next successful GRFAUS overwrites
// it. The corners are not sorted, so the minimum has to come first.
void AUSINI(const int16_t&, const float& xmin, const float& ymin, const float& xmax, const float& ymax) {
    cad::View& v = view();
    v.clip[0] = xmin;
    v.clip[1] = ymin;
    v.clip[2] = xmax;
    v.clip[3] = ymax;
}

int32_t KSEKT(const float& x, const float& y) { return cad::clip_code(view(), x, y); }

// The code adds 1 for left, 2 for right, 4 for below and 8 for above; a point on the edge counts
// as inside. For a clip box from 0 to 10 on both axes, the point 13,14 has code 10 and distance 5,
// measured to the corner.
int32_t KASEKT(const float& x, const float& y, float& distance) {
    const cad::View& v = view();
    int32_t code = 0;
    float ex = 0, ey = 0;
    if (x < v.clip[0]) {
        ex = v.clip[0] - x;
        code |= 1;
    } else if (x > v.clip[2]) {
        ex = x - v.clip[2];
        code |= 2;
    }
    if (y < v.clip[1]) {
        ey = v.clip[1] - y;
        code |= 4;
    } else if (y > v.clip[3]) {
        ey = y - v.clip[3];
        code |= 8;
    }
    if (ex == 0)
        distance = ey;
    else if (ey == 0)
        distance = ex;
    else
        distance = std::sqrt(ex * ex + ey * ey);
    return code;
}

namespace {

// One end of a segment moved onto the first edge of its code whose
// intersection lies within the clip range of the other axis.
bool clip_end(int16_t code, float x1, float y1, float dx, float dy, float& cx, float& cy) {
    const cad::View& v = view();
    const float* c = v.clip;
    // An end beyond a corner has two bits, and the second edge is tried when the first misses.
    // With a clip box from 0 to 10, the segment from -2,-5 to 8,5 has code 5 at its start: the
    // left edge is met at y = -3, outside the range, then the lower edge at x = 3, which gives
    // 3,0.
    if ((code & 1) && dx != 0) {
        const float y = y1 + (dy / dx) * (c[0] - x1);
        if (y >= c[1] && y <= c[3]) return cx = c[0], cy = y, true;
    }
    if ((code & 2) && dx != 0) {
        const float y = y1 + (dy / dx) * (c[2] - x1);
        if (y >= c[1] && y <= c[3]) return cx = c[2], cy = y, true;
    }
    if ((code & 4) && dy != 0) {
        const float x = x1 + (dx / dy) * (c[1] - y1);
        if (x >= c[0] && x <= c[2]) return cx = x, cy = c[1], true;
    }
    if ((code & 8) && dy != 0) {
        const float x = x1 + (dx / dy) * (c[3] - y1);
        if (x >= c[0] && x <= c[2]) return cx = x, cy = c[3], true;
    }
    // The line passes the box without meeting an edge named in the code; cx and cy are untouched.
    return false;
}

}  // namespace

void AUSNIT(const int16_t& code1, const float& x1, const float& y1, const int16_t& code2, const float& x2,
            const float& y2, float& cx1, float& cy1, float& cx2, float& cy2, int16_t& status) {
    // Copies are taken first because the outputs may be the caller's own input variables, and
    // writing cx1 would otherwise spoil the later steps.
    const float ax = x1, ay = y1, bx = x2, by = y2;
    cx1 = ax;
    cy1 = ay;
    cx2 = bx;
    cy2 = by;
    status = 0;
    if (code1 == 0 && code2 == 0) return;
    // A shared bit means that both ends lie beyond the same edge, so no part can be visible.
    if ((code1 & code2) != 0) {
        status = 1;
        return;
    }
    const float dx = bx - ax, dy = by - ay;
    if (code1 != 0 && !clip_end(code1, ax, ay, dx, dy, cx1, cy1)) status = 1;
    // Both ends are cut along the same original line, not along the already shortened one. Status
    // ends at 0 when the segment can be drawn and counts the ends without an intersection
    // otherwise.
    if (code2 != 0 && !clip_end(code2, ax, ay, dx, dy, cx2, cy2)) ++status;
}

// x and y are set from the active view even when the result is 0, so the caller has to test the
// result before using them as a point in a window.
int32_t GR_MZKOOR(float& x, float& y) {
    int16_t a = 0, b = 0;
    MZPOS(int16_t{2}, a, b);
    // Mode 2 gives the pixel position as y, x like the cell position.
    PLOTRI(b, a, x, y);
    int16_t row = 0, column = 0;
    MZPOS(int16_t{0}, row, column);
    const int16_t window = BFSUCH(row, column);
    if (window <= 0) return 0;
    return BFFUNC(window, int16_t{1010}) > 0 ? window : 0;
}

void GRFARB(const int16_t& colour) {
    cad::View& v = view();
    v.attr[0] = static_cast<uint8_t>(cad::colour_index(colour));
    v.logical = colour;
}

// A negative argument leaves its attribute as it is. Width and style keep their low four bits, so
// 16 is stored as 0.
void GRATTR(const int16_t& width, const int16_t& style, const int16_t& colour) {
    cad::View& v = view();
    if (colour >= 0) GRFARB(colour);
    if (width >= 0) v.attr[2] = static_cast<uint8_t>(width & 0x0F);
    if (style >= 0) v.attr[1] = static_cast<uint8_t>(style & 0x0F);
}

// Unlike GRATTR this sets all three values: colour in the lowest four bits, then width, then
// style. 0x123 gives colour 3, width 2 and style 1.
void PLOCOL(const int16_t& packed) {
    const auto colour = static_cast<int16_t>(packed & 0x0F);
    GRFARB(colour);
    view().attr[2] = static_cast<uint8_t>((packed >> 4) & 0x0F);
    view().attr[1] = static_cast<uint8_t>((packed >> 8) & 0x0F);
}

int16_t GOMODE(const int16_t& mode) {
    view().attr[3] = static_cast<uint8_t>(mode & 0x0F);
    return view().attr[3];
}

// There is one save area for the four attribute bytes, so a second save with key 0 replaces the
// first. Positive keys only read.
int16_t GRATTS(const int16_t& key) {
    cad::View& v = view();
    switch (key) {
        case 0:
            for (int i = 0; i < 4; ++i) v.saved[i] = v.attr[i];
            return 0;
        case -1:
            for (int i = 0; i < 4; ++i) v.attr[i] = v.saved[i];
            return 0;
        case 1: return v.logical;
        case 2: return v.fill;
        case 5: return v.attr[2];
        case 6: return v.attr[1];
        case 7: return v.attr[3];
        default: return 0;
    }
}

// Mode 1 starts an empty collection, with the colour in the low byte of the word and the second
// attribute in the high byte. Modes 0 and 2 end it and draw; mode 3 draws and leaves it on with
// its entries kept.
void GRZBUF(const int16_t& mode, const int16_t& colour_word) {
    cad::Collection& c = st().coll;
    if (mode == 1) {
        c.on = 1;
        c.n = 0;
        c.h = 0;
        c.last_x = c.last_y = -1;
        const auto low = static_cast<int16_t>(colour_word & 0xFF);
        c.attr[0] = static_cast<uint8_t>(cad::colour_index(low));
        c.attr[1] = static_cast<uint8_t>((static_cast<uint16_t>(colour_word) >> 8) & 0xFF);
        c.attr[2] = 0;
        c.attr[3] = 1;
        return;
    }
    if (mode != 0 && mode != 2 && mode != 3) return;
    if (c.on == 0) return;
    if (mode != 3) c.on = 0;
    if (c.n < 2) return;
    // Entries are 0-based here: entry i is entries[2i], entries[2i+1].
    int16_t i = 0;
    GfxLineAttr attr{c.attr[0], c.attr[1], c.attr[2], c.attr[3]};
    while (i < c.n) {
        const int32_t k = c.entries[static_cast<size_t>(2 * i)];
        // Each polygon is a header entry holding its point count k, followed by k point entries.
        // With n = 5 and k = 4 the points are entries 1 to 4 and i moves to 5. A count below 1 or
        // one reaching past the last entry ends the drawing, which keeps the reads within the
        // collected entries.
        if (k < 1 || i + k > c.n - 1) break;
        const auto count = static_cast<int16_t>(k);
        const int16_t flag = 0;
        GFXKIT_POLY4(flag, &c.entries[static_cast<size_t>(2 * (i + 1))], count, attr, view().device);
        i = static_cast<int16_t>(i + 1 + k);
    }
}

void GR_RFILL(const float& xmin, const float& ymin, const float& xmax, const float& ymax, const int16_t& colour) {
    const cad::View& v = view();
    if (!v.ready) return;
    const float x1 = std::max(xmin, v.clip[0]), y1 = std::max(ymin, v.clip[1]);
    const float x2 = std::min(xmax, v.clip[2]), y2 = std::min(ymax, v.clip[3]);
    // Written as a negated test so that a NaN corner is rejected along with an empty intersection.
    if (!(x1 < x2 && y1 < y2)) return;
    int16_t pxa = 0, pya = 0, pxb = 0, pyb = 0;
    PLOTRA(x1, y1, pxa, pya);
    PLOTRA(x2, y2, pxb, pyb);
    // The y scale is negative, so the upper graphic edge y2 gives the smaller pixel row: pyb is
    // the top and pya - pyb the height.
    c_GFXKIT_RECK(pxa, pyb, pxb - pxa, pya - pyb, cad::colour_index(colour), 0);
}
