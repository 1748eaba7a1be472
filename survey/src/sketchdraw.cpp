// Drawing of sketch elements into the site-plan view: the two end pieces of
// every line, sized in screen pixels. The drawn bits of a line are the only
// memory of what is on the screen, so erasing draws exactly what they mark
// in colour 0, with the end points in one fixed order so the same pixels
// are hit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cad/cad.h"
#include "cad/menus.h"
#include "survey/sketches.h"
#include "velk/le.h"

namespace {

using survey::sketch::kLine;

constexpr uint16_t kFirstDrawn = 0x10, kSecondDrawn = 0x20;
constexpr int16_t kShownBit = 8;
constexpr int16_t kPollEsc = 0x200;

double r8(const uint8_t* p) {
    double v = 0;
    std::memcpy(&v, p, 8);
    return v;
}

bool visible(const uint8_t* l) {
    const double e1 = r8(l + 4), n1 = r8(l + 12), e2 = r8(l + 20), n2 = r8(l + 28);
    double view[4] = {0, 0, 0, 0};
    LGR_MIMA(view);
    return !(std::max(e1, e2) < view[0] || std::max(n1, n2) < view[1] || std::min(e1, e2) > view[2] ||
             std::min(n1, n2) > view[3]);
}

void piece(double x1, double y1, double x2, double y2, int16_t style, int16_t colour) {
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
    velk::put_le16(l, static_cast<uint16_t>(old & ~(kFirstDrawn | kSecondDrawn)));
    if (!visible(l)) return 0;
    const double e1 = r8(l + 4), n1 = r8(l + 12), e2 = r8(l + 20), n2 = r8(l + 28);
    const double de = e2 - e1, dn = n2 - n1, length = std::hypot(de, dn);
    if (length < 1e-10) return 0;
    const double f = PIXFAK(int16_t{1}) / length;
    const uint16_t kind = velk::get_le16(l + 2);
    const int16_t override_colour = velk::get_i16(l + 54);
    const int16_t gap1 = velk::get_i16(l + 40), gap2 = velk::get_i16(l + 42);
    const int16_t len1 = velk::get_i16(l + 44), len2 = velk::get_i16(l + 46);
    uint16_t drawn = velk::get_le16(l);
    for (int k = 0; k < 2; ++k) {
        const int16_t gap = k == 0 ? gap1 : gap2, len = k == 0 ? len1 : len2;
        const double near = std::min(gap * f, 0.5), far = len > gap ? std::min(len * f, 0.5) : 0.5;
        // The first piece from the start point, the second from the end point.
        const double x1 = k == 0 ? e1 + near * de : e2 - far * de, y1 = k == 0 ? n1 + near * dn : n2 - far * dn;
        const double x2 = k == 0 ? e1 + far * de : e2 - near * de, y2 = k == 0 ? n1 + far * dn : n2 - near * dn;
        const int16_t style = velk::get_i16(l + (k == 0 ? 36 : 38));
        const int16_t colour = override_colour > 0 ? override_colour : velk::get_i16(l + (k == 0 ? 48 : 50));
        const uint16_t bit = k == 0 ? kFirstDrawn : kSecondDrawn;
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

int16_t draw(int16_t mode, int16_t set, int32_t element, const int16_t* colour) {
    if (set <= 0 || element <= 0) return -1;
    uint8_t l[kLine];
    if (VZS_LI4_GET(set, element, l) != 0) return -1;
    GR_POLMOD(int16_t{1});
    if (colour != nullptr) velk::put_le16(l + 54, static_cast<uint16_t>(*colour));
    const int16_t shown = pieces(mode, l);
    const int32_t stored = VZS_LI4_PUT(set, element, l);
    GR_POLMOD(int16_t{-1});
    if (stored != 0) return -1;
    if (shown == 1 && mode != 0) VZS_FLAG(int16_t{1}, set, kShownBit);
    return shown;
}

bool stopped(int16_t mode) { return (mode & kPollEsc) != 0 && CAT_STOP(int16_t{0}) != 0; }

// Every element of the set in number order; 1 when one was visible.
int16_t each_element(int16_t mode, int16_t set, const int16_t* colour) {
    if (set <= 0 || set > VZS_ANZ(int16_t{3})) return -1;
    VZS_FLAG(int16_t{0}, set, kShownBit);
    int16_t any = 0;
    for (int32_t e = VZS_LI4_NXT(set, int32_t{0}); e > 0; e = VZS_LI4_NXT(set, e)) {
        if (draw(mode, set, e, colour) == 1) any = 1;
        if (stopped(mode)) break;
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

int16_t VZS_ZCH(const int16_t& mode, const int16_t& set) {
    return each_element(static_cast<int16_t>(mode & (7 | kPollEsc)), set, nullptr);
}

int16_t VZS_FRBS(const int16_t& mode, const int16_t& colour, const int16_t& set) {
    return each_element(mode, set, &colour);
}

int16_t VZS_ALL(const int16_t& mode) {
    const int16_t highest = VZS_ANZ(int16_t{3});
    if (highest < 0) return -1;
    for (int16_t s = 1; s <= highest; ++s)
        if (VZS_DATEI(s) > 0) VZS_ZCH(mode, s);
    return 0;
}

int16_t VZS_FRBA(const int16_t& mode, const int16_t& colour) {
    const int16_t highest = VZS_ANZ(int16_t{3});
    if (highest < 0) return -1;
    for (int16_t s = 1; s <= highest; ++s)
        if (VZS_DATEI(s) > 0) VZS_FRBS(mode, colour, s);
    return 0;
}

int16_t VZS_FRBX(const int16_t& mode, const int16_t& colour, const int16_t& count, const int16_t* sets) {
    if (VZS_ANZ(int16_t{3}) < 0) return -1;
    for (int16_t i = 0; sets != nullptr && i < count; ++i)
        if (sets[i] > 0) VZS_FRBS(mode, colour, sets[i]);
    return 0;
}
