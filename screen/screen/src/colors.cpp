// The colour table of the character screen. Entry 0 is 1 while the table
// is in use; entries 1 to 48 are attribute words, 65 to 76 palette indices
// of the graphics colours 0 to 11, and entry 65 always follows entry 49.
#include "screen/colors.h"

#include <array>

#include "screen/textwin.h"

namespace screen {
namespace {

// BFARBE strips this bit before the lookup, so 0x1005 and 0x0005 both read entry 5.
constexpr uint16_t kColourFlag = 0x1000;
// With this bit set GFARBE skips the table: 0x0107 gives palette index 7.
constexpr uint16_t kDirectPalette = 0x0100;
constexpr int kFirstGraphics = 65;
constexpr int kGraphicsColours = 12;

using Table = std::array<uint16_t, kColourEntries>;

Table defaults() {
    // Zero-filled first, so entries not assigned below, such as 50 to 52, read as 0.
    Table t{};
    const uint16_t first[] = {0x0001, 0x0107, 0x0701, 0x080F, 0x0300, 0x0701, 0x0300, 0x0701, 0x050F, 0x040F,
                              0x0704, 0x090F, 0x020F, 0x0F00, 0x090F, 0x030F, 0x0309, 0x0807, 0x080B, 0x0804,
                              0x080F, 0x070B, 0x0708, 0x070F, 0x0701, 0x0F00, 0x0100, 0x070F};
    for (size_t i = 0; i < sizeof first / sizeof first[0]; ++i) t[i] = first[i];
    for (int i = 28; i <= 33; ++i) t[i] = 0x0701;
    t[34] = 0x070F;
    t[35] = 0x0701;
    t[36] = 0x0F01;
    t[37] = 0x0E01;
    t[38] = 0x070A;
    t[39] = 0x0701;
    t[40] = 0x070A;
    t[41] = 0x0705;
    t[42] = 0x0400;
    for (int i = 43; i <= 46; ++i) t[i] = 0x0701;
    t[47] = 0x0705;
    t[48] = 0x0701;
    t[49] = 0x0019;
    t[53] = 0x0005;
    t[61] = 0x0008;
    t[64] = 0x000F;
    t[65] = t[49];
    t[66] = 0x0001;
    t[67] = 0x0027;
    t[68] = 0x0005;
    t[69] = 0x0030;
    t[70] = 0x000B;
    t[71] = 0x000E;
    t[72] = 0x000F;
    for (int i = 73; i <= 76; ++i) t[i] = 0x0007;
    return t;
}

Table g_table = defaults();

}  // namespace

void colors_reset() { g_table = defaults(); }

}  // namespace screen

using namespace screen;

// Looks up only while entry 0 is exactly 1. Otherwise, and for a number that is negative or past
// the table, the number itself comes back without its flag bit. With the defaults, colour 2 gives
// 0x0701.
int16_t BFARBE(const int16_t& colour) {
    const auto c = static_cast<int16_t>(static_cast<uint16_t>(colour) & ~kColourFlag);
    if (c >= 0 && c < kColourEntries && g_table[0] == 1) return static_cast<int16_t>(g_table[static_cast<size_t>(c)]);
    return c;
}

int16_t GFARBE(const int16_t& colour) {
    const auto c = static_cast<uint16_t>(colour);
    if (c & kDirectPalette) return static_cast<int16_t>(c & ~kDirectPalette);
    // Entry 0 is not consulted here, unlike in BFARBE. Colour 3 reads entry 68, by default 5.
    if (c < kGraphicsColours) return static_cast<int16_t>(g_table[static_cast<size_t>(kFirstGraphics + c)]);
    // Other colours (the cross-hair pair 49/64, for one) read their own entry.
    if (c < kColourEntries) return static_cast<int16_t>(g_table[c]);
    return colour;
}

// Takes n bytes, not entries, low byte first. With n = 3 entry 0 is replaced whole and entry 1
// gets a new low byte but keeps its high one. Loading entry 0 can switch BFARBE's lookup on or
// off.
void BFLADE(const uint8_t* table, const int16_t& n) {
    if (table == nullptr || n < 1 || n > 2 * kColourEntries - 1) return;
    for (int i = 0; i < n; ++i) {
        uint16_t& e = g_table[static_cast<size_t>(i / 2)];
        e = (i % 2 == 0) ? static_cast<uint16_t>((e & 0xFF00) | table[i])
                         : static_cast<uint16_t>((e & 0x00FF) | (table[i] << 8));
    }
    // Done after the copy, so it overrides whatever the caller's bytes put in entry 65.
    g_table[kFirstGraphics] = g_table[49];
}

void BFARBT(const int16_t* table, const int16_t& first, const int16_t& last) {
    // The caller's table is indexed by entry number, not from first, so it must reach up to
    // element last. Both ends are included, and first equal to last copies nothing.
    if (table != nullptr && first >= 0 && last < kColourEntries && first < last)
        for (int i = first; i <= last; ++i) g_table[static_cast<size_t>(i)] = static_cast<uint16_t>(table[i]);
    g_table[kFirstGraphics] = g_table[49];
}

// Positive colours become the current window's attribute; 0 and negatives other than -1 are
// returned unchanged and set nothing.
int16_t SATTRI(const int16_t& colour) {
    TextState& s = text_state();
    if (colour > 0) {
        const int16_t a = BFARBE(colour);
        if (text_current()) s.data.attribute = static_cast<uint16_t>(a);
        return a;
    }
    // Goes back to the window's stored colour, which the branch above leaves untouched; without a
    // current window entry 1 stands in.
    if (colour == -1) {
        const int16_t a = text_current() ? BFARBE(s.data.colour) : BFARBE(1);
        if (text_current()) s.data.attribute = static_cast<uint16_t>(a);
        return a;
    }
    return colour;
}
