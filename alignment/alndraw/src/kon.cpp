// Alignment stretches and texts as external elements of the construction
// display list: the list keeps a data block and calls back KON_AX or
// KON_TX to draw or erase it. Erasing a highlighted alignment that is
// drawn in the site plan draws it again in its own colours.
#include <algorithm>
#include <array>
#include <cstring>

#include "alndraw/alndraw.h"
#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "internal.h"
#include "velk/le.h"

namespace alndraw {
namespace {

// Packs alignment stretches and texts into little-endian byte blocks, registers them with the
// display list together with a drawing routine, and unpacks them again when that routine is
// called. KON_ACHS finds the station range, KON_ACHSB sets the highlight colours and KON_ACHSF
// builds the block that KON_AX and KON_AXRD read back. KON_TEXT and KON_TX share a second layout
// in the same way. Writer and readers use the same fixed offsets, so a layout change has to be
// made on both sides. The construction colours are shared state, changed just for the time of an
// add. The block length here is number 2, offset 4 and two stations of 8 bytes, 22 in all.
constexpr int16_t kAxisBlock = 22;
// Two coordinates of 8 bytes, length and flags of 2 each, and two direction values of 4 each; the
// characters follow.
constexpr int kTextHead = 28;
constexpr int kTextMax = 34;

int32_t routine_address(void (*fn)(const int32_t&, void*, const int16_t&)) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(fn));
}

// Runs `add` with both construction colours set, restoring them after.
template <typename F>
int16_t with_colours(int16_t colour1, int16_t colour2, F add) {
    // Mode 0 of KON_FARBEN reads the present pair and mode 1 sets it. The old pair is put back
    // whatever status add returns.
    int16_t saved1 = 0, saved2 = 0;
    KON_FARBEN(int16_t{0}, saved1, saved2);
    KON_FARBEN(int16_t{1}, colour1, colour2);
    const int16_t result = add();
    KON_FARBEN(int16_t{1}, saved1, saved2);
    return result;
}

// Shared by all KON_TEXT calls, each of which clears and refills it.
std::array<uint8_t, kTextHead + kTextMax> g_text_block{};

}  // namespace
}  // namespace alndraw

using namespace alndraw;

// Takes the whole alignment from its start to its end station; -9 means that these could not be
// found and nothing was added.
int16_t KON_ACHS(const int16_t& element, const int16_t& number, const float& offset) {
    double from = 0, to = 0;
    int16_t status = 0;
    ACHSAE(number, from, to, status);
    if (status != 0) return -9;
    return KON_ACHSB(element, number, offset, from, to);
}

int16_t KON_ACHSB(const int16_t& element, const int16_t& number, const float& offset, const double& from,
                  const double& to) {
    return with_colours(state().colour_highlight, int16_t{0},
                        [&] { return KON_ACHSF(element, number, offset, from, to); });
}

int16_t KON_ACHSF(const int16_t& element, const int16_t& number, const float& offset, const double& from,
                  const double& to) {
    std::array<uint8_t, kAxisBlock> block{};
    velk::put_le16(&block[0], static_cast<uint16_t>(number));
    velk::put_f32(&block[2], offset);
    velk::put_f64(&block[6], from);
    velk::put_f64(&block[14], to);
    auto add = [&] { return KON_EXTERN(element, routine_address(KON_AX), block.data(), kAxisBlock); };
    int16_t c1 = 0, c2 = 0;
    KON_FARBEN(int16_t{0}, c1, c2);
    // A negative second colour is replaced by 0 while the block is added: a pair 6, -1 becomes 6,
    // 0 and is then restored. Calls through KON_ACHSB arrive with 0 and go straight to add.
    if (c2 < 0) return with_colours(c1, int16_t{0}, add);
    return add();
}

// The four outputs are written only if the status is not negative and the block has its full 22
// bytes; otherwise they keep the caller's values.
int16_t KON_AXRD(const int16_t& element, const int16_t& mode, int16_t& number, float& offset, double& from,
                 double& to) {
    std::array<uint8_t, kAxisBlock> block{};
    // Must be the same value that KON_ACHSF stored with the element.
    int32_t routine = routine_address(KON_AX);
    int16_t length = 0;
    const int16_t st = KON_LESEXT(mode, element, routine, block.data(), kAxisBlock, length);
    if (st >= 0 && length >= kAxisBlock) {
        number = velk::get_i16(&block[0]);
        offset = velk::get_f32(&block[2]);
        from = velk::get_f64(&block[6]);
        to = velk::get_f64(&block[14]);
    }
    return st;
}

void KON_AX(const int32_t& mode, void* block, const int16_t& size) {
    if (block == nullptr || size < kAxisBlock) return;
    const auto* b = static_cast<const uint8_t*>(block);
    const int16_t number = velk::get_i16(b);
    const float offset = velk::get_f32(b + 2);
    const double from = velk::get_f64(b + 6), to = velk::get_f64(b + 14);
    // Only the low word of the mode counts; 1 draws the highlight, and other values take the
    // erasing path below.
    if ((mode & 0xffff) == 1) {
        AXZ_LINS(int16_t{0x4002}, number, offset, from, to);
        return;
    }
    uint8_t shown = 0;
    const State& st = state();
    const bool drawn = AXZEIV(number, offset, shown) == 1 && shown != 0;
    // Number and offset must both match exactly, so a parallel of the active alignment does not
    // count as active.
    const bool active = number == st.active && offset == st.active_offset;
    AXZ_LINS(drawn || active ? int16_t{1} : int16_t{0x4000}, number, offset, from, to);
}

// The mode is ignored: drawing and erasing issue the same text call. Size and position are worked
// out anew at each call from the present zoom, so the text keeps its size in pixels.
void KON_TX(const int32_t&, void* block, const int16_t& size) {
    if (block == nullptr || size < kTextHead) return;
    const auto* b = static_cast<const uint8_t*>(block);
    double e = velk::get_f64(b), n = velk::get_f64(b + 8);
    // Limited by the real block size too, so a wrong stored count cannot read past the block.
    const int len = std::clamp<int>(velk::get_i16(b + 16), 0, size - kTextHead);
    const uint16_t flags = velk::get_le16(b + 18);
    double c = velk::get_f32(b + 20), s = velk::get_f32(b + 24);
    const double h = pixels(text_width());
    // Flag 16 keeps the text half a character away from its point; centred directions ignore it.
    const double g = (flags & 16) != 0 ? h / 2 : 0;
    double along = 0, across = 0;
    // Flags 1 and 2 place the text after or before the point, both together centre it. With 10
    // characters of height 2 the shift is g, -(20 + g) or -10.
    if ((flags & 3) == 3)
        along = -len * h / 2;
    else if ((flags & 1) != 0)
        along = g;
    else if ((flags & 2) != 0)
        along = -(len * h + g);
    // The same scheme across the text with flags 4 and 8; positive values move the baseline to the
    // right of the text direction, that is below the point.
    if ((flags & 12) == 12)
        across = h / 2;
    else if ((flags & 4) != 0)
        across = -g;
    else if ((flags & 8) != 0)
        across = h + g;
    e += along * c + across * s;
    n += along * s - across * c;
    // With this flag a text running leftwards is turned by 180 degrees about its own box: the
    // start moves to the opposite corner, then the direction is reversed. For c = -1, 10
    // characters and height 2 it moves by -20 east and -2 north, and the same area stays covered.
    if ((flags & 0x8000) != 0 && c < 0) {
        e += len * h * c - h * s;
        n += len * h * s + h * c;
        c = -c;
        s = -s;
    }
    const float size_h = static_cast<float>(h);
    LGR_TEXT(e, n, 0.0f, reinterpret_cast<const char*>(b + kTextHead), len, static_cast<int16_t>(len), size_h, size_h,
             static_cast<float>(c), static_cast<float>(s));
}

int16_t KON_GLINIE(const int16_t& element, const double& e1, const double& n1, const double& e2, const double& n2) {
    return with_colours(state().colour_highlight, int16_t{-1}, [&] { return KON_LINIE(element, e1, n1, e2, n2); });
}

int16_t KON_TEXT(const int16_t& element, const double& east, const double& north, const char* text, int32_t text_len,
                 const int16_t& length, const int16_t& flags, const float& c, const float& s) {
    // The smaller of the two lengths counts, cut to 34 characters; a negative one gives an empty
    // text.
    const int len = std::clamp<int>(std::min<int32_t>(length, text_len), 0, kTextMax);
    auto& b = g_text_block;
    b.fill(0);
    velk::put_f64(&b[0], east);
    velk::put_f64(&b[8], north);
    velk::put_le16(&b[16], static_cast<uint16_t>(len));
    velk::put_le16(&b[18], static_cast<uint16_t>(flags));
    velk::put_f32(&b[20], c);
    velk::put_f32(&b[24], s);
    if (len > 0) std::memcpy(&b[kTextHead], text, static_cast<size_t>(len));
    // Two zero bytes follow the text where there is room; 34 characters would give 64, which is
    // capped at the buffer's 62. KON_TX goes by the stored count, so they are never drawn.
    const int16_t size = static_cast<int16_t>(len + 30);
    return with_colours(state().colour_highlight, int16_t{0}, [&] {
        return KON_EXTERN(element, routine_address(KON_TX), b.data(), std::min<int16_t>(size, kTextHead + kTextMax));
    });
}
