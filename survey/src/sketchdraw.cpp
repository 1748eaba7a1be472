// Drawing of sketch elements into the site-plan view: the two end pieces of
// every line, sized in screen pixels. The drawn bits of a line are the only
// memory of what is on the screen, so erasing draws exactly what they mark
// in colour 0, with the end points in one fixed order so the same pixels
// are hit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "screen/textout.h"
#include "survey/sketches.h"
#include "velk/le.h"

namespace {

using survey::sketch::kLine;

// These two are the drawn bits in the line's first word. Which pieces are wanted stands in the
// word at byte 2, with the values 1 and 2.
constexpr uint16_t kFirstDrawn = 0x10, kSecondDrawn = 0x20;
constexpr int16_t kShownBit = 8;
constexpr int16_t kPollEsc = 0x200;

double r8(const uint8_t* p) {
    double v = 0;
    std::memcpy(&v, p, 8);
    return v;
}

// Compares the line's bounding box with the view, so a slanting line that passes just outside a
// corner still counts as visible. Touching the edge counts too.
bool visible(const uint8_t* l) {
    const double e1 = r8(l + 4), n1 = r8(l + 12), e2 = r8(l + 20), n2 = r8(l + 28);
    double view[4] = {0, 0, 0, 0};
    LGR_MIMA(view);
    return !(std::max(e1, e2) < view[0] || std::max(n1, n2) < view[1] || std::min(e1, e2) > view[2] ||
             std::min(n1, n2) > view[3]);
}

void piece(double x1, double y1, double x2, double y2, int16_t style, int16_t colour) {
    // The west end comes first, and on a north-south line the north end: a piece given as
    // (8,2)-(3,1) is drawn from (3,1).
    if (x2 < x1 || (x2 == x1 && y2 > y1)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    GRATTR(int16_t{1}, style, colour);
    LGR_LINIE(x1, y1, x2, y2);
    if (style != 0) GRATTR(int16_t{1}, int16_t{0}, colour);
}

// Draws or erases the two pieces; updates the drawn bits. 1 drawn, 0 not
// visible or too short.
int16_t pieces(int16_t mode, uint8_t* l) {
    const uint16_t old = velk::get_le16(l);
    // The bits are cleared before the tests below, so a line that is out of view or too short is
    // left marked as not drawn. old keeps what an erase has to undo.
    velk::put_le16(l, static_cast<uint16_t>(old & ~(kFirstDrawn | kSecondDrawn)));
    if (!visible(l)) return 0;
    const double e1 = r8(l + 4), n1 = r8(l + 12), e2 = r8(l + 20), n2 = r8(l + 28);
    const double de = e2 - e1, dn = n2 - n1, length = std::hypot(de, dn);
    if (length < 1e-10) return 0;
    // The share of the line that one pixel covers. Pixel sizes follow the scale in force now, so
    // an erase hits the drawn pixels only while the view has not changed since.
    const double f = PIXFAK(int16_t{1}) / length;
    const uint16_t kind = velk::get_le16(l + 2);
    const int16_t override_colour = velk::get_i16(l + 54);
    const int16_t gap1 = velk::get_i16(l + 40), gap2 = velk::get_i16(l + 42);
    const int16_t len1 = velk::get_i16(l + 44), len2 = velk::get_i16(l + 46);
    uint16_t drawn = velk::get_le16(l);
    for (int k = 0; k < 2; ++k) {
        const int16_t gap = k == 0 ? gap1 : gap2, len = k == 0 ? len1 : len2;
        // Both are shares measured from the piece's own end. With 0.1 units per pixel and a length
        // of 20, f is 0.005; gap 10 and length 40 give 0.05 and 0.2, a piece from 1 to 4 units.
        // The cap of 0.5 keeps the two pieces from passing the middle, and a length not above the
        // gap means up to the middle.
        const double near = std::min(gap * f, 0.5), far = len > gap ? std::min(len * f, 0.5) : 0.5;
        // The first piece from the start point, the second from the end point.
        const double x1 = k == 0 ? e1 + near * de : e2 - far * de, y1 = k == 0 ? n1 + near * dn : n2 - far * dn;
        const double x2 = k == 0 ? e1 + far * de : e2 - near * de, y2 = k == 0 ? n1 + far * dn : n2 - near * dn;
        const int16_t style = velk::get_i16(l + (k == 0 ? 36 : 38));
        const int16_t colour = override_colour > 0 ? override_colour : velk::get_i16(l + (k == 0 ? 48 : 50));
        const uint16_t bit = k == 0 ? kFirstDrawn : kSecondDrawn;
        // Drawing goes by the wanted bits, erasing by the bits found set on entry, so a piece that
        // was not on the screen is not painted over in colour 0.
        if ((kind & (1u << k)) != 0 && (mode & 1) != 0) {
            piece(x1, y1, x2, y2, style, colour);
            drawn = static_cast<uint16_t>(drawn | bit);
        } else if (mode == 0 && (old & bit) != 0) {
            piece(x1, y1, x2, y2, style, int16_t{0});
        }
    }
    velk::put_le16(l, drawn);
    return 1;
}

constexpr double kPi = 3.14159265358979323846;
// These are bits of the slot's first word, the state. The kind word at byte 2 has its own meaning
// for 0x100 (text along the line), so the two words must not be mixed.
constexpr uint16_t kShown = 0x40, kLastShown = 0x80, kFigureOn = 0x100, kTextOn = 0x200;

int16_t i16(const uint8_t* p) { return velk::get_i16(p); }
double gon(double a) { return a * kPi / 200.0; }

// Reach of a symbol from its line end in pixels.
double reach(const uint8_t* slot) {
    // Codes 10 to 13 extend their whole triangle from the offset: offset 10, size 8 and 50 gon
    // give 10 + 1 * 8 = 18. Capping at 90 gon keeps the tangent finite. Code 2 is a stroke across
    // the line and adds nothing; centred figures add half their size.
    const int16_t code = i16(slot + 12), size = i16(slot + 16);
    double r = i16(slot + 14);
    if (code >= 10 && code <= 13)
        r += std::tan(gon(std::min<int16_t>(i16(slot + 20), 90))) * size;
    else if (code >= 3 || code < 0)
        r += size / 2.0;
    return r;
}

// ax, ay is the anchor after the offset, ue, un the direction and ne, nn its right normal. de, dn
// is the line vector as turned for the symbol's end; it is not of unit length and stays as it is
// when a figure is set upright.
struct Frame {
    double ax, ay, ue, un, ne, nn;
    double de, dn;
};

// Anchor, unit direction u and right normal n of a symbol; false when the
// line has no length and the symbol is not drawn on such a line.
bool anchor(const uint8_t* l, const uint8_t* slot, bool figure, double s, Frame& f) {
    const double e1 = r8(l + 4), n1 = r8(l + 12), e2 = r8(l + 20), n2 = r8(l + 28);
    const uint16_t kind = velk::get_le16(slot + 2);
    double de = e2 - e1, dn = n2 - n1, length = std::hypot(de, dn);
    if (length < 1e-99) {
        if ((kind & 0x0004) == 0) return false;
        de = 1.0, dn = 0.0, length = 1.0;
    }
    f.ax = e1, f.ay = n1;
    // From the second end the direction is reversed, so a positive offset runs into the line from
    // either end.
    if ((kind & 0x0010) != 0) f.ax = e2, f.ay = n2, de = -de, dn = -dn;
    // At the middle, offsets run back towards the symbol's own end: for the second end the two
    // reversals cancel, and the direction leads from the middle to e2, n2.
    if ((kind & 0x4000) != 0) f.ax = (e1 + e2) / 2.0, f.ay = (n1 + n2) / 2.0, de = -de, dn = -dn;
    const double offset = i16(slot + 14) * s;
    f.ue = de / length, f.un = dn / length;
    f.ax += offset * f.ue, f.ay += offset * f.un;
    f.de = de, f.dn = dn;
    // Done after the offset is applied, so an upright figure still sits on the line and just its
    // own axes turn. Library symbols take east as their axis, other figures north.
    if (figure && (kind & 0x2000) != 0) {
        if (i16(slot + 12) < 0)
            f.ue = 1.0, f.un = 0.0;
        else
            f.ue = 0.0, f.un = 1.0;
    }
    f.ne = f.un, f.nn = -f.ue;
    return true;
}

void outline(const double* x, const double* y, int n, bool closed) {
    for (int i = 0; i + 1 < n; ++i) LGR_LINIE(x[i], y[i], x[i + 1], y[i + 1]);
    if (closed && n > 2) LGR_LINIE(x[n - 1], y[n - 1], x[0], y[0]);
}

void circle(double cx, double cy, double r, double s) {
    if (!(r > 0.0)) return;
    // The angle of a chord of about 5 pixels, at most an eighth of a turn. A radius of 20 pixels
    // gives 0.25, so a fully visible circle takes 26 chords; a small one gets about eight.
    const double step = std::min(5.0 * s / r, 2.0 * kPi / 8.0);
    double px = cx, py = cy + r;
    double phi = 0.0;
    while (true) {
        // An arc outside the view is passed in one step as long as the
        // distance to the view.
        double d = 0.0, next = step;
        if (LGR_KATEST(px, py, d) != 0 && d / r > next) next = d / r;
        phi += next;
        if (phi >= 2.0 * kPi) break;
        const double x = cx + r * std::sin(phi), y = cy + r * std::cos(phi);
        LGR_LINIE(px, py, x, y);
        px = x, py = y;
    }
    LGR_LINIE(px, py, cx, cy + r);
}

// The points of a figure, its centre and for a circle its radius.
struct Shape {
    // For the strokes of codes 2, 3, 6 and 7 the points are read in pairs, for the others in the
    // order of the outline; a circle has no points and uses radius.
    int16_t code = 0;
    int n = 0;
    double x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0};
    double cx = 0, cy = 0, radius = 0;
};

// Drawing and search both take their points from here, so what can be picked has the form of what
// is drawn. When anchor finds no direction, there is no shape either.
bool shape(const uint8_t* l, const uint8_t* slot, double s, Shape& g) {
    Frame f{};
    if (!anchor(l, slot, true, s, f)) return false;
    const int16_t code = i16(slot + 12);
    const double z = i16(slot + 16) * s, h = z / 2.0;
    const double angle = gon(i16(slot + 20));
    g.code = code;
    g.cx = f.ax, g.cy = f.ay;
    auto at = [&](double a, double b) {  // A + a*u + b*n
        g.x[g.n] = f.ax + a * f.ue + b * f.ne;
        g.y[g.n] = f.ay + a * f.un + b * f.nn;
        ++g.n;
    };
    switch (code) {
        case 2:
        case 3:
        case 6:
            if (code != 3) at(0, -h), at(0, h);
            if (code != 2) at(-h, 0), at(h, 0);
            return true;
        case 7: {
            // 0.354 is about a quarter of the root of 2, which makes the diagonal strokes z long
            // like those of code 6.
            const double k = 0.354 * z;
            at(-k, -k), at(k, k), at(-k, k), at(k, -k);
            return true;
        }
        case 10:
        case 11:
        case 12:
        case 13: {
            // A right-angled triangle whose base crosses the line at the anchor and whose third
            // point lies 2 * t further along: z = 8 and 50 gon give t = 4 and a point 8 ahead.
            // side picks the side of the line, and the cap matches the one in reach.
            const double t = std::tan(std::min(angle, gon(90.0))) * h, side = code <= 11 ? 1.0 : -1.0;
            at(0, -side * h), at(0, side * h), at(2 * t, side * h);
            g.cx += t / 2.0 * f.ue, g.cy += t / 2.0 * f.un;
            return true;
        }
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: {
            // An arrow head centred on the anchor: up to code 18 the tip lies half a size back
            // against u, from 19 on half a size forward along u. angle is half the opening, so at
            // 50 gon each wing is z away from the axis.
            const double t = std::tan(angle) * z, c = code <= 18 ? h : -h, tip = code <= 18 ? -z : z;
            const double sign = code <= 18 ? -1.0 : 1.0;
            at(c, sign * t), at(c + tip, 0), at(c, -sign * t);
            return true;
        }
        case 30: g.radius = h; return true;
        default:
            // Squares, and the box of a library symbol for the search.
            at(-h, -h), at(h, -h), at(h, h), at(-h, h);
            return true;
    }
}

bool figure(const uint8_t* l, const uint8_t* slot, double s, int16_t colour) {
    Shape g;
    if (!shape(l, slot, s, g)) return false;
    switch (g.code) {
        case 2:
        case 3:
        case 6:
        case 7:
            for (int i = 0; i + 1 < g.n; i += 2) outline(g.x + i, g.y + i, 2, false);
            return true;
        case 11:
        case 13:
        case 18:
        case 21: LGR_SFILL(g.x, g.y, int16_t{3}, colour, int16_t{0}); return true;
        case 25: LGR_SFILL(g.x, g.y, int16_t{4}, colour, int16_t{0}); return true;
        case 10:
        case 12:
        case 16:
        case 17:
        case 19:
        case 20: outline(g.x, g.y, 3, g.code != 16 && g.code != 19); return true;
        case 24: outline(g.x, g.y, 4, true); return true;
        case 30: circle(g.cx, g.cy, g.radius, s); return true;
        default: {
            Frame f{};
            anchor(l, slot, true, s, f);
            const double z = i16(slot + 16) * s;
            const bool upright = (velk::get_le16(slot + 2) & 0x2000) != 0;
            const float cs = upright ? 1.0f : static_cast<float>(-f.ne),
                        sn = upright ? 0.0f : static_cast<float>(-f.nn);
            const int16_t number = static_cast<int16_t>(g.code < 0 ? -g.code : g.code);
            LGR_SYMBOL(number, f.ax, f.ay, static_cast<float>(z), static_cast<float>(z), cs, sn);
            return true;
        }
    }
}

// t points into the slot's own bytes and is valid only as long as that buffer; n counts the
// characters, at most 20, and the text need not end with a zero byte. x, y is the start of the
// text, cs, sn its reading direction, W the width of one character.
struct Label {
    const char* t = nullptr;
    int16_t n = 0;
    double x = 0, y = 0, cs = 1.0, sn = 0.0, W = 0, H = 0;
};

bool place(const uint8_t* l, const uint8_t* slot, double s, Label& b) {
    Frame f{};
    if (!anchor(l, slot, false, s, f)) return false;
    b.t = reinterpret_cast<const char*>(slot + 22);
    int16_t n = 0;
    while (n < 20 && b.t[n] != '\0') ++n;
    b.n = n;
    const uint16_t kind = velk::get_le16(slot + 2);
    // e is half the width of the text: 5 characters of 12 pixels height are 8.04 wide each, so e
    // is 20.1 pixels.
    const double H = i16(slot + 44) * s, W = 0.67 * H, e = n * W / 2.0;
    // c clears half the figure plus 2 pixels, and q is the step from one text row to the next, 4
    // pixels more than the height.
    const double c = (i16(slot + 16) + 4) * 0.5 * s, q = 4.0 * s + H;
    const int16_t k = i16(slot + 42);
    double x = 0, y = 0, cs = 1.0, sn = 0.0;
    if ((kind & 0x0100) == 0 || std::hypot(f.de, f.dn) <= 1e-10) {
        // A level text goes to the side away from the line: when the line runs east from the
        // anchor, the text ends c west of it, otherwise it starts c east of it.
        x = f.de > 1e-10 ? f.ax - (2.0 * e + c) : f.ax + c;
        y = f.ay + k * q;
    } else {
        cs = f.ue, sn = f.un;
        // Along the line the text always reads from west to east, or from
        // south to north on a north-south line.
        if ((std::fabs(cs) > 1e-10 && cs <= 1e-10) || (std::fabs(cs) <= 1e-10 && sn <= 1e-10)) cs = -cs, sn = -sn;
        x = f.ax - e * cs, y = f.ay - e * sn;
        // The half-length shifts go with the line's own direction, not the
        // reading direction, which is turned round on east-west lines.
        const double shift_x = std::copysign(std::fabs(e * cs), f.de), shift_y = std::copysign(std::fabs(e * sn), f.dn);
        if ((kind & 0x0800) != 0) x -= shift_x, y -= shift_y;
        if ((kind & 0x0400) != 0) x += shift_x, y += shift_y;
        // The row k counts from the line outwards. With size 8 and height 12, c is 6 and q is 16:
        // row 0 has its base 6 pixels above the line, row -1 its base at 4 - 6 - 16 = -18 and so
        // its top 6 below it.
        const double o = k >= 0 ? c + k * q : 4.0 * s - c + k * q;
        x -= o * sn, y += o * cs;
    }
    b.x = x, b.y = y, b.cs = cs, b.sn = sn, b.W = W, b.H = H;
    return true;
}

bool text(const uint8_t* l, const uint8_t* slot, double s) {
    Label b;
    if (!place(l, slot, s, b)) return false;
    LGR_TEXT(b.x, b.y, 0.0f, b.t, 20, b.n, static_cast<float>(b.W), static_cast<float>(b.H), static_cast<float>(b.cs),
             static_cast<float>(b.sn));
    return true;
}

// Decides which symbols of the element are shown: the overflow marks, or -1.
int16_t arrange(int16_t set, int32_t element, int16_t only, const uint8_t* l, double s) {
    const int16_t highest = VZS_SY4_INFO(int16_t{2}, set, element);
    if (highest < 0) return -1;
    if (VZS_SY4_INFO(int16_t{1}, set, element) <= 0) return 0;
    int16_t entry[3] = {0, 0, 0};
    if (VZS_TAB(int16_t{1}, set, entry) != 0) return -1;
    // The number of symbols an end may show; 0 sets no number and leaves just the room to decide.
    const int16_t v = entry[1];
    const double length = std::hypot(r8(l + 20) - r8(l + 4), r8(l + 28) - r8(l + 12));
    const double lpx = length / s, half = lpx / 2.0 - i16(l + 52);
    // The room at an end in pixels: with 200 pixels of line and a margin of 10, half is 90; a
    // piece length of 40 cuts it to 40, a length of 0 leaves 90.
    const double room[2] = {i16(l + 44) > 0 ? std::min<double>(i16(l + 44), half) : half,
                            i16(l + 46) > 0 ? std::min<double>(i16(l + 46), half) : half};
    const double middle[2] = {lpx / 2.0 - i16(l + 40), lpx / 2.0 - i16(l + 42)};
    // The work arrays, from the private heap: the slots as read (with a
    // mark for those that could be read) and the offset and slot pairs of
    // one side.
    constexpr int kSlot = survey::sketch::kSlot;
    const int64_t count = int64_t{highest} + 1;
    // Slots are numbered from 1, so place 0 stays unused. Its pair makes up for the extra byte
    // that an odd count puts in front of pairs.
    const block::HeapBlock work(count * (kSlot + 1) + count * int64_t{2 * sizeof(int16_t)});
    if (!work) return -1;
    uint8_t* const slot_bytes = work.get<uint8_t>();
    uint8_t* const read = slot_bytes + count * kSlot;
    auto* const pairs = reinterpret_cast<int16_t*>(read + count + (count & 1));
    auto slot = [&](int32_t k) { return slot_bytes + static_cast<size_t>(k) * kSlot; };
    for (int32_t k = 1; k <= highest; ++k) {
        std::memset(slot(k), 0, kSlot);
        read[k] = VZS_SY4_GET(set, element, k, slot(k)) == 0 ? 1 : 0;
    }
    int16_t last[2] = {0, 0};
    double cut[2] = {-1.0, -1.0};
    bool overflow[2] = {false, false};
    if (v > 0) {
        for (int side = 0; side < 2; ++side) {
            int32_t n = 0;
            int fits = 0;
            for (int32_t k = 1; k <= highest; ++k) {
                if (read[k] == 0) continue;
                const uint16_t kind = velk::get_le16(slot(k) + 2);
                // Symbols with 0x0004 or 0x0008 are shown in any case and those at the middle have
                // their own room, so they take no part in the count for an end.
                if ((kind & (0x0004 | 0x0008 | 0x4000)) != 0 || ((kind & 0x0010) != 0) != (side == 1)) continue;
                // Inserted after every pair of a lower or equal offset: the
                // order is stable.
                const int16_t offset = i16(slot(k) + 14);
                int32_t at = n;
                while (at > 0 && pairs[2 * (at - 1)] > offset) {
                    pairs[2 * at] = pairs[2 * (at - 1)];
                    pairs[2 * at + 1] = pairs[2 * (at - 1) + 1];
                    --at;
                }
                pairs[2 * at] = offset;
                pairs[2 * at + 1] = static_cast<int16_t>(k);
                ++n;
                if (reach(slot(k)) <= room[side])
                    ++fits;
                else
                    overflow[side] = true;
            }
            if (fits > v) overflow[side] = true;
            // Slot last is the j-th by offset, and cut comes from its offset. With v = 3 and
            // fitting offsets 10, 20, 30 and 40, the end overflows, the slot at 30 becomes last,
            // and at s = 0.1 cut is 29.95. If none fits, cut stays at -1.
            const int j = std::min<int>(v, fits);
            if (j > 0 && j <= n) {
                last[side] = pairs[2 * (j - 1) + 1];
                cut[side] = pairs[2 * (j - 1)] - s / 2.0;
            }
        }
    }
    const bool any_overflow = overflow[0] || overflow[1];
    for (int32_t k = 1; k <= highest; ++k) {
        if (read[k] == 0 || (only > 0 && k != only)) continue;
        uint8_t* p = slot(k);
        const uint16_t kind = velk::get_le16(p + 2);
        const int side = (kind & 0x0010) != 0 ? 1 : 0;
        // The figure and text bits stay, because an erase needs them to know what is on the
        // screen.
        uint16_t state = static_cast<uint16_t>(velk::get_le16(p) & ~(kShown | kLastShown));
        const double r = reach(p);
        bool shown = false;
        if ((kind & (0x0004 | 0x0008)) != 0)
            shown = true;
        else if ((kind & 0x4000) != 0)
            shown = r < middle[side];
        else if (v == 0)
            shown = r <= room[side];
        else if (!any_overflow)
            shown = true;
        else if (k == last[side]) {
            // An overflow at one end puts both ends under the cut, but the mark for hidden symbols
            // goes to the last one of the end that overflowed.
            shown = true;
            if (overflow[side]) state = static_cast<uint16_t>(state | kLastShown);
        } else {
            shown = r < cut[side];
        }
        if (shown) state = static_cast<uint16_t>(state | kShown);
        velk::put_le16(p, state);
        if (VZS_SY4_PUT(set, element, k, p) != 0) return -1;
    }
    return static_cast<int16_t>((overflow[0] ? 1 : 0) | (overflow[1] ? 2 : 0));
}

// Draws or erases one symbol (mode without bit 8).
void symbol(int16_t mode, const uint8_t* l, uint8_t* slot, double s) {
    uint16_t state = velk::get_le16(slot);
    // A hidden symbol is neither drawn nor painted over; it just loses its marks for being on the
    // screen.
    if ((state & kShown) == 0) {
        velk::put_le16(slot, static_cast<uint16_t>(state & ~(kFigureOn | kTextOn)));
        return;
    }
    const uint16_t kind = velk::get_le16(slot + 2);
    const int16_t override_colour = i16(l + 54);
    const int16_t colour = mode == 0 ? int16_t{0} : override_colour > 0 ? override_colour : i16(slot + 18);
    GRATTR(int16_t{1}, int16_t{0}, colour);
    // The bit changes only when figure returns true. Drawing needs the figure asked for in the
    // mode (2) and in the kind (1); erasing needs it marked as drawn. The text below works alike
    // with 4 and 2.
    if ((((mode & 2) != 0 && (kind & 1) != 0) || (mode == 0 && (state & kFigureOn) != 0)) && figure(l, slot, s, colour))
        state = mode == 0 ? static_cast<uint16_t>(state & ~kFigureOn) : static_cast<uint16_t>(state | kFigureOn);
    if ((((mode & 4) != 0 && (kind & 2) != 0) || (mode == 0 && (state & kTextOn) != 0)) && text(l, slot, s))
        state = mode == 0 ? static_cast<uint16_t>(state & ~kTextOn) : static_cast<uint16_t>(state | kTextOn);
    velk::put_le16(slot, state);
}

int16_t symbols(int16_t mode, int16_t set, int32_t element, int16_t only) {
    if (set <= 0 || element <= 0 || only < 0) return -1;
    uint8_t l[kLine];
    if (VZS_LI4_GET(set, element, l) != 0) return -1;
    if (!visible(l)) return 0;
    const double s = PIXFAK(int16_t{1});
    // With 0x100 the symbols are first sorted out by room and then read again below with their new
    // state. Without it the loop marks them as shown whatever the room.
    if ((mode & 0x100) != 0 && arrange(set, element, only, l, s) < 0) return -1;
    const int16_t m = static_cast<int16_t>(mode & ~0x100);
    if (m != 0) VZS_FLAG(int16_t{1}, set, kShownBit);
    const int16_t highest = VZS_SY4_INFO(int16_t{2}, set, element);
    if (highest < 0) return -1;
    for (int32_t k = only > 0 ? only : int16_t{1}; k <= (only > 0 ? only : highest); ++k) {
        uint8_t slot[survey::sketch::kSlot];
        if (VZS_SY4_GET(set, element, k, slot) != 0) {
            if (only > 0) return -1;
            continue;
        }
        if ((mode & 0x100) == 0) velk::put_le16(slot, static_cast<uint16_t>(velk::get_le16(slot) | kShown));
        symbol(m, l, slot, s);
        if (VZS_SY4_PUT(set, element, k, slot) != 0) return -1;
    }
    return 1;
}

int16_t draw(int16_t mode, int16_t set, int32_t element, const int16_t* colour) {
    if (set <= 0 || element <= 0) return -1;
    uint8_t l[kLine];
    if (VZS_LI4_GET(set, element, l) != 0) return -1;
    GR_POLMOD(int16_t{1});
    // The colour is stored with the line, so it stays in force for later drawing; a colour of 0 or
    // less gives the line and its symbols their own colours back.
    if (colour != nullptr) velk::put_le16(l + 54, static_cast<uint16_t>(*colour));
    const int16_t shown = pieces(mode, l);
    // The line must be stored first, because symbols reads it again and takes the override colour
    // from there.
    if (VZS_LI4_PUT(set, element, l) != 0 || symbols(static_cast<int16_t>(mode | 0x100), set, element, 0) < 0) {
        GR_POLMOD(int16_t{-1});
        return -1;
    }
    GR_POLMOD(int16_t{-1});
    if (shown == 1 && mode != 0) VZS_FLAG(int16_t{1}, set, kShownBit);
    return shown;
}

// Every element of the set in number order, drawn in `mode`; with `poll`
// Esc stops the loop. 1 when one was visible.
int16_t each_element(int16_t mode, bool poll, int16_t set, const int16_t* colour) {
    if (set <= 0 || set > VZS_ANZ(int16_t{3})) return -1;
    // The flag goes off first, and draw sets it again when a visible element is drawn; after an
    // erase it stays off.
    VZS_FLAG(int16_t{0}, set, kShownBit);
    int16_t any = 0;
    for (int32_t e = VZS_LI4_NXT(set, int32_t{0}); e > 0; e = VZS_LI4_NXT(set, e)) {
        if (draw(mode, set, e, colour) == 1) any = 1;
        if (poll && CAT_STOP(int16_t{0}) != 0) break;
    }
    return any;
}

}  // namespace

int16_t VZS_LI4_ZCH(const int16_t& mode, const int16_t& set, const int32_t& element) {
    return draw(mode, set, element, nullptr);
}
int16_t VZS_LIN_ZCH(const int16_t& mode, const int16_t& set, const int16_t& element) {
    return draw(mode, set, int32_t{element}, nullptr);
}
int16_t VZS_FRB_LI4(const int16_t& mode, const int16_t& colour, const int16_t& set, const int32_t& element) {
    return draw(mode, set, element, &colour);
}
int16_t VZS_FRB_LIN(const int16_t& mode, const int16_t& colour, const int16_t& set, const int16_t& element) {
    return draw(mode, set, int32_t{element}, &colour);
}

int16_t VZS_SY4_ZCH(const int16_t& mode, const int16_t& set, const int32_t& element, const int16_t& slot) {
    return symbols(mode, set, element, slot);
}
int16_t VZS_SYM_ZCH(const int16_t& mode, const int16_t& set, const int16_t& element, const int16_t& slot) {
    return symbols(mode, set, int32_t{element}, slot);
}

// Only the drawing bits reach the elements: with the polling bit among
// them an erase (512) would count as a drawing and leave everything shown.
int16_t VZS_ZCH(const int16_t& mode, const int16_t& set) {
    return each_element(static_cast<int16_t>(mode & 7), (mode & kPollEsc) != 0, set, nullptr);
}

int16_t VZS_FRBS(const int16_t& mode, const int16_t& colour, const int16_t& set) {
    return each_element(mode, (mode & kPollEsc) != 0, set, &colour);
}

// With the polling bit Esc ends a walk over the sets too: no set after the
// one Esc stopped is drawn.
namespace {
// Asks for Esc itself because the result of each_element does not tell that Esc ended the set.
bool stopped_after_set(int16_t mode) { return (mode & kPollEsc) != 0 && CAT_STOP(int16_t{0}) != 0; }
}  // namespace

int16_t VZS_ALL(const int16_t& mode) {
    const int16_t highest = VZS_ANZ(int16_t{3});
    if (highest < 0) return -1;
    // The 32-bit counter can step past a highest of 32767 and end the loop. The result of a single
    // set is not passed on, so 0 means just that the sets could be counted.
    for (int32_t s = 1; s <= highest; ++s) {
        if (VZS_DATEI(s) <= 0) continue;
        VZS_ZCH(mode, s);
        if (stopped_after_set(mode)) break;
    }
    return 0;
}

int16_t VZS_FRBA(const int16_t& mode, const int16_t& colour) {
    const int16_t highest = VZS_ANZ(int16_t{3});
    if (highest < 0) return -1;
    for (int32_t s = 1; s <= highest; ++s) {
        if (VZS_DATEI(s) <= 0) continue;
        VZS_FRBS(mode, colour, s);
        if (stopped_after_set(mode)) break;
    }
    return 0;
}

int16_t VZS_FRBX(const int16_t& mode, const int16_t& colour, const int16_t& count, const int16_t* sets) {
    if (VZS_ANZ(int16_t{3}) < 0) return -1;
    for (int16_t i = 0; sets != nullptr && i < count; ++i) {
        if (sets[i] <= 0) continue;
        VZS_FRBS(mode, colour, sets[i]);
        if (stopped_after_set(mode)) break;
    }
    return 0;
}

// Search for the sketch object nearest to a picked point.
namespace {

// The number (1-based) of the segment or vertex of the polyline within the
// limit, which shrinks to the distance found; 0 none.
int poly_distance(const double* x, const double* y, int n, double pe, double pn, double& limit) {
    int hit = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const double dx = x[i + 1] - x[i], dy = y[i + 1] - y[i], q = dx * dx + dy * dy;
        if (q <= 1e-10) continue;
        // t is where the foot of the perpendicular falls, 0 at the start and 1 at the end. On
        // (0,0)-(10,0) the point (4,3) gives 0.4 and a distance of 3; (12,0) gives 1.2, its foot
        // is outside, and the vertex (10,0) answers below with 2.
        const double t = ((pe - x[i]) * dx + (pn - y[i]) * dy) / q;
        const double fx = x[i] + t * dx, fy = y[i] + t * dy;
        if (fx < std::min(x[i], x[i + 1]) || fx > std::max(x[i], x[i + 1]) || fy < std::min(y[i], y[i + 1]) ||
            fy > std::max(y[i], y[i + 1]))
            continue;
        const double d = std::hypot(pe - fx, pn - fy);
        if (d < limit) limit = d, hit = i + 1;
    }
    if (hit != 0) return hit;
    for (int i = 0; i < n; ++i) {
        const double d = std::hypot(pe - x[i], pn - y[i]);
        // A vertex reports the segment that ends in it, the first vertex segment 1.
        if (d < limit) limit = d, hit = std::max(i, 1);
    }
    return hit;
}

// Inside a convex polygon: on the same side of every edge, a point on an
// edge counting as on the negative side.
bool inside(const double* x, const double* y, int n, double pe, double pn) {
    int plus = 0;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        // The sign of the cross product tells the side; counting the positive ones makes the test
        // work for either turning sense.
        if ((x[j] - x[i]) * (pn - y[i]) - (y[j] - y[i]) * (pe - x[i]) > 0.0) ++plus;
    }
    return plus == 0 || plus == n;
}

// Distance to a closed outline within the limit, which shrinks; false none.
bool near_outline(const double* x, const double* y, int n, double pe, double pn, double& limit) {
    double cx[5], cy[5];
    for (int i = 0; i < n; ++i) cx[i] = x[i], cy[i] = y[i];
    cx[n] = x[0], cy[n] = y[0];
    return poly_distance(cx, cy, n + 1, pe, pn, limit) != 0;
}

// Tests one symbol against the point: its distance, false no hit.
bool hit_text(const uint8_t* l, const uint8_t* slot, double s, double pe, double pn, double& d) {
    Label b;
    if (!place(l, slot, s, b)) return false;
    const double ux = b.n * b.W * b.cs, uy = b.n * b.W * b.sn, hx = -b.H * b.sn, hy = b.H * b.cs;
    const double x[4] = {b.x, b.x + hx, b.x + hx + ux, b.x + ux};
    const double y[4] = {b.y, b.y + hy, b.y + hy + uy, b.y + uy};
    const double cx = (x[0] + x[1] + x[2] + x[3]) / 4.0, cy = (y[0] + y[1] + y[2] + y[3]) / 4.0;
    if (inside(x, y, 4, pe, pn)) {
        // The factor makes a hit inside the box win over near misses: 2 units from the centre
        // count as 0.002.
        d = std::hypot(pe - cx, pn - cy) * 0.001;
        return true;
    }
    double limit = 3.0 * s;
    if (!near_outline(x, y, 4, pe, pn, limit)) return false;
    d = limit;
    return true;
}

bool hit_figure(const uint8_t* l, const uint8_t* slot, double s, double pe, double pn, double reach, double& d) {
    Shape g;
    if (!shape(l, slot, s, g)) return false;
    double limit = reach;
    switch (g.code) {
        case 2:
        case 3:
        case 6:
        case 7:
            if (poly_distance(g.x, g.y, 2, pe, pn, limit) == 0 &&
                (g.n < 4 || poly_distance(g.x + 2, g.y + 2, 2, pe, pn, limit) == 0))
                return false;
            d = limit;
            return true;
        case 30: {
            const double e = std::hypot(pe - g.cx, pn - g.cy);
            if (e <= g.radius) {
                d = e * 0.001;
                return true;
            }
            if (!(e < g.radius + reach)) return false;
            d = e;
            return true;
        }
        default:
            if (inside(g.x, g.y, g.n, pe, pn)) {
                d = std::hypot(pe - g.cx, pn - g.cy) * 0.001;
                return true;
            }
            if (!near_outline(g.x, g.y, g.n, pe, pn, limit)) return false;
            d = limit;
            return true;
    }
}

// Texts (figures false) or figures of one element: 5 or 7 (3 or 4), 0 none.
int16_t find_symbols(bool texts, int16_t set, int32_t element, const uint8_t* l, double pe, double pn, double& distance,
                     int16_t& found) {
    if (!visible(l)) return 0;
    const double s = PIXFAK(int16_t{1});
    const int16_t highest = VZS_SY4_INFO(int16_t{2}, set, element);
    int16_t result = 0;
    double best = 0.0;
    for (int32_t k = 1; k <= highest; ++k) {
        uint8_t slot[survey::sketch::kSlot];
        if (VZS_SY4_GET(set, element, k, slot) != 0) continue;
        const uint16_t state = velk::get_le16(slot);
        // Only what is marked as on the screen can be picked, and 0x8000 in the kind takes a
        // symbol out of the search.
        if ((state & (texts ? kTextOn : kFigureOn)) == 0 || (velk::get_le16(slot + 2) & 0x8000) != 0) continue;
        double d = 0.0;
        if (!(texts ? hit_text(l, slot, s, pe, pn, d) : hit_figure(l, slot, s, pe, pn, distance, d))) continue;
        const int16_t base = texts ? int16_t{5} : int16_t{3};
        result = (state & kLastShown) != 0 ? static_cast<int16_t>(base + (texts ? 2 : 1)) : base;
        // The first hit is taken whatever its distance; later ones must be nearer, so on a tie the
        // lower slot number stays. found must be 0 on entry.
        if (found == 0 || d < best) found = k, best = d;
    }
    if (found != 0) distance = best;
    return found != 0 ? result : int16_t{0};
}

// The line pieces of one element: 1 first piece, 2 second, 0 none.
int16_t find_pieces(const uint8_t* l, double pe, double pn, double& distance) {
    const uint16_t drawn = velk::get_le16(l);
    if ((velk::get_le16(l + 2) & 0x8000) != 0 || !visible(l) || (drawn & (kFirstDrawn | kSecondDrawn)) == 0) return 0;
    const double e1 = r8(l + 4), n1 = r8(l + 12), e2 = r8(l + 20), n2 = r8(l + 28);
    const double de = e2 - e1, dn = n2 - n1, length = std::hypot(de, dn);
    const double s = PIXFAK(int16_t{1});
    const int16_t gap1 = i16(l + 40), gap2 = i16(l + 42), len1 = i16(l + 44), len2 = i16(l + 46);
    if (!(s > 0.0) || length / s < static_cast<double>(gap1) + gap2 + 1.0) return 0;
    const double f = s / length;
    int16_t result = 0;
    for (int k = 0; k < 2; ++k) {
        if ((drawn & (k == 0 ? kFirstDrawn : kSecondDrawn)) == 0) continue;
        const int16_t gap = k == 0 ? gap1 : gap2, len = k == 0 ? len1 : len2;
        // The same shares as in pieces, so the search tests the stretches that were drawn; a
        // change there has to be made here too.
        const double near = std::min(gap * f, 0.5), far = len > gap ? std::min(len * f, 0.5) : 0.5;
        const double x[2] = {k == 0 ? e1 + near * de : e2 - far * de, k == 0 ? e1 + far * de : e2 - near * de};
        const double y[2] = {k == 0 ? n1 + near * dn : n2 - far * dn, k == 0 ? n1 + far * dn : n2 - near * dn};
        if (poly_distance(x, y, 2, pe, pn, distance) != 0) result = static_cast<int16_t>(k + 1);
    }
    return result;
}

int16_t find_in_set(int16_t mode, int16_t set, double pe, double pn, double& distance, int32_t& element,
                    int16_t& slot) {
    element = 0, slot = 0;
    if (set <= 0 || distance < 1e-10) return -1;
    // A set is searched only while it is marked as shown and its flag 15 is clear; otherwise it
    // gives 0, not an error.
    if (VZS_FLAG(int16_t{2}, set, kShownBit) != 1 || VZS_FLAG(int16_t{2}, set, int16_t{15}) != 0) return 0;
    int16_t result = 0;
    uint8_t l[kLine];
    // Texts win over figures, figures over line pieces.
    for (int pass = 0; pass < 2 && result == 0; ++pass) {
        const bool texts = pass == 0;
        if ((mode & (texts ? 4 : 2)) == 0) continue;
        // Figures are given 1.3 times the reach; for texts hit_text has its own margin of 3
        // pixels, so reach does not limit them.
        double reach = texts ? distance : distance * static_cast<double>(1.3f);
        for (int32_t e = VZS_LI4_NXT(set, int32_t{0}); e > 0; e = VZS_LI4_NXT(set, e)) {
            if (VZS_LI4_GET(set, e, l) != 0) continue;
            double d = reach;
            int16_t k = 0;
            const int16_t r = find_symbols(texts, set, e, l, pe, pn, d, k);
            if (r == 0) continue;
            element = e, slot = k, result = r;
            if (!texts) reach = d;
            distance = d;
        }
    }
    if (result == 0 && (mode & 1) != 0) {
        double d = distance;
        for (int32_t e = VZS_LI4_NXT(set, int32_t{0}); e > 0; e = VZS_LI4_NXT(set, e)) {
            if (VZS_LI4_GET(set, e, l) != 0) continue;
            // find_pieces shrinks d with each hit, so the last element that answers is the
            // nearest. slot stays 0, as a piece has no symbol.
            const int16_t r = find_pieces(l, pe, pn, d);
            if (r != 0) element = e, result = r;
        }
        if (result != 0) distance = d;
    }
    return result;
}

int16_t find_over(int16_t mode, bool all, const int16_t* sets, int16_t count, double pe, double pn, double& distance,
                  int16_t& set, int32_t& element, int16_t& slot) {
    set = 0, element = 0, slot = 0;
    const int16_t highest = VZS_ANZ(int16_t{3});
    if (highest < 0) return -1;
    int16_t best = 0;
    double best_distance = 1.0e6;
    const int16_t n = all ? highest : sets == nullptr ? int16_t{0} : count;
    for (int16_t i = 0; i < n; ++i) {
        const int16_t s = all ? static_cast<int16_t>(i + 1) : sets[i];
        if (s <= 0 || VZS_DATEI(s) <= 0) continue;
        // Each set starts from the caller's reach, not from what an earlier set found, because the
        // kind of hit counts before the distance: a text (5) at 0.2 beats a line piece (1) at
        // 0.01.
        double d = distance;
        int32_t e = 0;
        int16_t k = 0;
        const int16_t r = find_in_set(mode, s, pe, pn, d, e, k);
        if (r > best || (r > 0 && r == best && d < best_distance))
            best = r, best_distance = d, set = s, element = e, slot = k;
    }
    if (best > 0) distance = best_distance;
    return best;
}

// The 16-bit forms refuse an element above the plain limit.
int16_t narrow(int16_t result, int32_t element, int16_t* set, int16_t& element16, int16_t& slot) {
    // An element number above the limit is not handed out in 16 bits, so set, element and slot are
    // cleared; distance keeps the value of the hit.
    if (element > survey::sketch::kPlainLimit) {
        if (set != nullptr) *set = 0;
        element16 = 0, slot = 0;
        return -1;
    }
    element16 = static_cast<int16_t>(element);
    return result;
}

}  // namespace

int16_t VZS_FD4(const int16_t& mode, const int16_t& set, const double& easting, const double& northing,
                double& distance, int32_t& element, int16_t& slot) {
    return find_in_set(mode, set, easting, northing, distance, element, slot);
}

int16_t VZS_FD4A(const int16_t& mode, const double& easting, const double& northing, double& distance, int16_t& set,
                 int32_t& element, int16_t& slot) {
    return find_over(mode, true, nullptr, 0, easting, northing, distance, set, element, slot);
}

int16_t VZS_FD4X(const int16_t& mode, const double& easting, const double& northing, double& distance,
                 const int16_t& count, const int16_t* sets, int16_t& set, int32_t& element, int16_t& slot) {
    return find_over(mode, false, sets, count, easting, northing, distance, set, element, slot);
}

int16_t VZS_FND(const int16_t& mode, const int16_t& set, const double& easting, const double& northing,
                double& distance, int16_t& element, int16_t& slot) {
    int32_t e = 0;
    const int16_t r = find_in_set(mode, set, easting, northing, distance, e, slot);
    return narrow(r, e, nullptr, element, slot);
}

int16_t VZS_FNDA(const int16_t& mode, const double& easting, const double& northing, double& distance, int16_t& set,
                 int16_t& element, int16_t& slot) {
    int32_t e = 0;
    const int16_t r = find_over(mode, true, nullptr, 0, easting, northing, distance, set, e, slot);
    return narrow(r, e, &set, element, slot);
}

int16_t VZS_FNDX(const int16_t& mode, const double& easting, const double& northing, double& distance,
                 const int16_t& count, const int16_t* sets, int16_t& set, int16_t& element, int16_t& slot) {
    int32_t e = 0;
    const int16_t r = VZS_FD4X(mode, easting, northing, distance, count, sets, set, e, slot);
    return narrow(r, e, &set, element, slot);
}

int16_t VZU_ZOOM(const int16_t& mode, const uint16_t& categories, const int16_t& count, const int16_t* sets,
                 const double& easting, const double& northing) {
    if (mode < 0 || mode > 3 || count < 1 || sets == nullptr) return -99;
    // The reach is 15 pixels in ground units; the search below asks for texts, figures and line
    // pieces together (7).
    double distance = PIXFAK(int16_t{15});
    int16_t set = 0, slot = 0;
    int32_t element = 0;
    if (VZS_FD4X(int16_t{7}, easting, northing, distance, count, sets, set, element, slot) <= 0) {
        if ((mode & 1) != 0) BEEP();
        return 0;
    }
    uint8_t l[kLine];
    if (VZS_LI4_GET(set, element, l) != 0) return -99;
    // The line that was hit must share at least one bit with categories; the zoom then goes to the
    // whole set, not to the line.
    if ((velk::get_le16(l + 56) & categories) == 0) {
        if ((mode & 1) != 0) BEEP();
        return 0;
    }
    // The value 1 in the mode beeps for a miss, the value 2 for a zoom that failed.
    if (VZU_ZOOMS(int16_t{0}, set) != 0) {
        if ((mode & 2) != 0) BEEP();
        return -3;
    }
    return 1;
}
