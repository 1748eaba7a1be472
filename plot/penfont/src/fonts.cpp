// Stroke fonts: the font check table, the one font in memory (converted
// from the old record layout when only that exists), the font list table
// and the drawing of one character.
// Invariants: every stroke range a character hands out lies within the
// record's own stroke count and the buffer; a character whose range is
// damaged has no strokes. The fill lists never take more than their room.
#include <algorithm>
#include <cstring>
#include <string>

#include "block/stb.h"
#include "penfont/penfont.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace penfont {
namespace {

// Turns text bytes into stroke characters and draws them through callbacks the caller supplies.
// FNT_LES brings a font record into the shared state g, and CHR_BR, CHR_KOR and CHR_ZEI then read
// that same buffer, so loading another font changes what they answer. CHR_ZK maps bytes to
// character codes, and CHR_ZEI looks a code up, transforms its strokes and moves the text position
// on. FNT_CHK remembers its verdicts in g until FNT_INI clears them, while FNT_STB reads the
// records afresh when it builds its counted list.
constexpr int16_t kCnfGeneral = 1;
constexpr int16_t kFontBase = 9000;
constexpr int kFonts = 100;
constexpr int kHeaderSize = 30;
constexpr int kNameLength = 20;
constexpr int kMaxStrokes = 6000;
// Entries of four bytes for codes 0 to 256 start at byte 26, so the last ends at 26 + 4 * 256 + 3
// = 1053.
constexpr int kStrokeBase = 1054;
// Old stroke s takes bytes 526 + 2s and 527 + 2s; at this limit the second is the buffer's last
// byte.
constexpr int kOldStrokeLimit = (kOldFontRecordSize - 528) / 2;  // last old stroke inside the buffer
constexpr int16_t kTxtFontName = 24060;
constexpr float kSeparator = 1.0e10f;

struct State {
    // Holds -1 while unchecked, the effective font number once found usable, or kUnusable.
    int16_t check[kFonts];
    int16_t loaded = -1;
    bool variant = false;
    uint8_t font[kFontRecordSize] = {};
    uint8_t old_font[kOldFontRecordSize] = {};
    int16_t list_handle = 0;
    int16_t list_uses = 0;
    State() { std::fill(std::begin(check), std::end(check), int16_t{-1}); }
};
State g;

// An unusable font is remembered apart from font 0, whose number is 0 too.
constexpr int16_t kUnusable = -2;

// An odd tens digit selects the filled variant, which shares the record ten lower: 37 is a variant
// and uses record 27.
bool is_variant(int n) { return ((n / 10) % 2) == 1; }
int effective(int n) { return is_variant(n) ? n - 10 : n; }

uint16_t font_flags(const uint8_t* f) { return velk::get_le16(f + 20); }

// A damaged count is forced into range here because strokes_of trusts it as its upper bound.
int stroke_count() { return std::clamp<int>(velk::get_i16(g.font + 22), 0, kMaxStrokes); }

// Entry c holds the width, then the number of its first stroke. The end of the range is the next
// entry's first stroke, so a reader of c also needs entry c + 1.
int16_t width_of(int c) { return velk::get_i16(g.font + 26 + 4 * c); }
int16_t first_of(int c) { return velk::get_i16(g.font + 28 + 4 * c); }

// Strokes [first, last) of character c, empty when the record is damaged there.
void strokes_of(int c, int& first, int& last) {
    first = first_of(c);
    last = first_of(c + 1);
    // Strokes count from 1, so an entry left at zero fails the first test and draws nothing. Equal
    // first and last is a valid empty range.
    if (first < 1 || last < first || last - 1 > stroke_count()) first = last = 0;
}

std::string font_name_for(int n) {
    char text[64];
    int16_t len = 0;
    PTEXTZ(kTxtFontName, text, sizeof text, int16_t{sizeof text}, len);
    std::string s(text, static_cast<size_t>(std::clamp<int>(len, 0, sizeof text)));
    const size_t at = s.find('#');
    if (at != std::string::npos) s.replace(at, 1, std::to_string(n));
    return s;
}

// Only the last digit picks the old record, so 37 converts old font 7, though its name is built
// with 37. When the record is too short the function leaves early and g.loaded stays -1.
void convert_old(int n) {
    const int m = n % 10;
    const int16_t rec = static_cast<int16_t>(kFontBase + m);
    if (CNF_LES(kCnfGeneral, rec, velk::to_addr(g.old_font), int16_t{kOldFontRecordSize}) < kOldFontRecordSize) return;
    uint8_t* f = g.font;
    // Stroke bytes of an earlier font may remain behind the table; the count stored at the end
    // keeps strokes_of from reaching them.
    std::memset(f, 0, kStrokeBase);
    velk::set_field(reinterpret_cast<char*>(f), kNameLength, font_name_for(n));
    uint16_t flags = 0;
    int k = 1;
    for (int c = 1; c <= 126; ++c) {
        velk::put_le16(f + 26 + 4 * c, velk::get_le16(g.old_font + 14 + 2 * c));
        // Written before the range check on purpose: a skipped character leaves k unchanged, so
        // the next one starts at the same stroke and this range is empty.
        velk::put_le16(f + 28 + 4 * c, static_cast<uint16_t>(k));
        const int s0 = velk::get_i16(g.old_font + 270 + 2 * c);
        const int s1 = velk::get_i16(g.old_font + 270 + 2 * (c + 1));
        // A damaged old range gives the character no strokes.
        if (s0 < 0 || s1 < s0 || s1 - 1 > kOldStrokeLimit || k + (s1 - s0) - 1 > kMaxStrokes) continue;
        for (int s = s0; s < s1; ++s, ++k) {
            int xb = g.old_font[526 + 2 * s];
            int yb = g.old_font[527 + 2 * s];
            uint8_t flag = 0;
            // The high bit of the x byte marks a move that begins a new figure; the low seven bits
            // are the coordinate, offset by 60.
            if (xb & 0x80) {
                xb &= 0x7F;
                flag = 1;
            }
            // The high bit of the y byte marks a move to a further contour of the same figure. It
            // overrides the x mark, and one such stroke is enough to make the font fillable.
            if (yb & 0x80) {
                yb &= 0x7F;
                flag = 2;
                flags |= 1;
            }
            uint8_t* p = f + kStrokeBase + 5 * (k - 1);
            velk::put_le16(p, static_cast<uint16_t>(std::min(xb - 60, 128) * 250));
            // Old y units count double: byte 85 gives 2 * 25 * 250 = 12500, which CHR_KOR returns
            // as 0.5. The cap at 128 gives 32000; without it byte 127 would give 33500 and
            // overflow 16 bits.
            velk::put_le16(p + 2, static_cast<uint16_t>(std::min(2 * (yb - 60), 128) * 250));
            p[4] = flag;
        }
    }
    // Entry 127 closes the range of character 126 and has no strokes itself, since the entry after
    // it is zero.
    velk::put_le16(f + 26 + 4 * 127, 0);
    velk::put_le16(f + 28 + 4 * 127, static_cast<uint16_t>(k));
    velk::put_le16(f + 20, flags);
    velk::put_le16(f + 22, static_cast<uint16_t>(k - 1));
    g.loaded = static_cast<int16_t>(m);
}

// Fill collection of one figure.
struct Fill {
    // Each contour is one separator entry followed by its points. The separator has kSeparator in
    // xs and the entry count in ys.
    float xs[kFillRoom];
    float ys[kFillRoom];
    int n = 0;
    int separator = -1;  // entry of the open contour's separator
    bool overflow = false;

    void close_contour() {
        // The count includes the separator: one at entry 0 with four points leaves n at 5, so
        // ys[0] becomes 5.
        if (separator >= 0) ys[separator] = static_cast<float>(n - separator);
    }
    void flush(ChrFill fill, const float& parameter, ChrPen pen) {
        close_contour();
        // A figure too large for the lists keeps its outline but is not filled.
        if (n > 0 && !overflow) {
            const int16_t kind = 0, mode = 1, count = static_cast<int16_t>(n);
            const float dx = 0.0f, dy = 1.0f;
            fill(kind, mode, parameter, dx, dy, xs, ys, count, pen);
        }
        // Reset even when nothing was filled, so that one oversized figure does not stop the next
        // from being filled.
        n = 0;
        separator = -1;
        overflow = false;
    }
    void contour() {
        close_contour();
        // Asks for room for the separator and at least one point, so no contour is opened that
        // could hold none.
        if (n + 2 > kFillRoom) {
            overflow = true;
            separator = -1;
            return;
        }
        separator = n;
        xs[n] = kSeparator;
        ys[n++] = 0.0f;
    }
    void point(float x, float y) {
        // A character whose first stroke is not a move still gets a separator before its points.
        if (separator < 0 && !overflow) contour();
        if (overflow) return;
        if (n >= kFillRoom) {
            overflow = true;
            return;
        }
        xs[n] = x;
        ys[n++] = y;
    }
};

// A memory table is emptied before it is closed, so closing stores nothing.
void drop_table(int16_t h) {
    // the font table, read only: nothing to lose
    (void)STB_ZU(int16_t{9}, h);
    (void)STB_ZU(int16_t{0}, h);
}

void line(ChrTransform transform, ChrPen pen, float x0, float y0, float x1, float y1) {
    float ox = 0, oy = 0;
    transform(x0, y0, ox, oy);
    pen(ox, oy, int16_t{0});
    transform(x1, y1, ox, oy);
    pen(ox, oy, int16_t{1});
}

}  // namespace
}  // namespace penfont

using namespace penfont;

// Forgets the verdicts and the loaded number, so the next FNT_CHK and FNT_LES go back to the
// stored records. The buffer and the list table are left alone.
void FNT_INI() {
    std::fill(std::begin(g.check), std::end(g.check), int16_t{-1});
    g.loaded = -1;
}

int16_t FNT_CHK(const int16_t& font) {
    const int n = font;
    if (n < 0 || n >= kFonts) return 0;
    const int e = effective(n);
    if (g.check[n] != -1) return g.check[n] == e ? 1 : 0;
    bool usable = false;
    // The header goes into a scratch buffer: the loaded font stays intact.
    uint8_t header[kHeaderSize];
    const int16_t rec = static_cast<int16_t>(kFontBase + e);
    // The call with length 0 must answer the full record size; only then are the 30 header bytes
    // read. A variant also needs the fillable flag from that header.
    if (CNF_LES(kCnfGeneral, rec, velk::to_addr(header), int16_t{0}) == kFontRecordSize &&
        CNF_LES(kCnfGeneral, rec, velk::to_addr(header), int16_t{kHeaderSize}) == kHeaderSize)
        usable = !is_variant(n) || (font_flags(header) & 1) != 0;
    g.check[n] = usable ? static_cast<int16_t>(e) : kUnusable;
    return usable ? 1 : 0;
}

int16_t FNT_LES(const int16_t& font) {
    const int n = font;
    // Set even when no read follows: fonts 7 and 17 share one record and differ only in this flag.
    g.variant = n >= 0 && n < kFonts && is_variant(n);
    int e = (n >= 0 && n < kFonts) ? effective(n) : n;
    const int16_t e16 = static_cast<int16_t>(e);
    // An unusable number falls back to font 0, and the result then tells whether font 0 is loaded.
    if (FNT_CHK(e16) == 0) e = 0;
    if (e != g.loaded) {
        const int16_t rec = static_cast<int16_t>(kFontBase + e);
        if (CNF_LES(kCnfGeneral, rec, velk::to_addr(g.font), int16_t{kFontRecordSize}) == kFontRecordSize) {
            g.loaded = static_cast<int16_t>(e);
        } else {
            // After a failed read the old number may no longer describe the buffer; convert_old
            // sets a new one if it succeeds.
            g.loaded = -1;
            if (n >= 0) convert_old(n);
        }
    }
    return e == g.loaded ? 1 : 0;
}

// Answers -1 when no font is loaded; the name is then just what the buffer happens to hold.
int16_t FNT_GELADEN(uint8_t& variant, char* name, int32_t name_len) {
    variant = g.variant ? 1 : 0;
    velk::set_field(name, name_len, std::string(reinterpret_cast<const char*>(g.font), kNameLength));
    return g.loaded;
}

// Mode 1 builds the list on first use and counts each user, mode -1 gives one use back, and the
// last one drops the table. Surplus releases leave the count at zero.
int16_t FNT_STB(const int16_t& mode) {
    if (mode == -1) {
        if (--g.list_uses <= 0) {
            if (g.list_handle > 0) drop_table(g.list_handle);
            g.list_handle = 0;
            g.list_uses = 0;
        }
        return 0;
    }
    if (mode != 1) return -1;
    if (g.list_handle <= 0) {
        static const char kName[] = "$FONT.TMP";
        const int16_t h = STB_NEU(int16_t{0}, kName, sizeof kName - 1, int16_t{kFontListRecordSize}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        if (h <= 0) return -1;
        uint8_t header[kHeaderSize];
        // A fillable record is listed twice, for example as 7 and as 17, because both numbers lead
        // to it.
        for (int n = 0; n < kFonts; ++n) {
            const int16_t rec = static_cast<int16_t>(kFontBase + effective(n));
            if (CNF_LES(kCnfGeneral, rec, velk::to_addr(header), int16_t{0}) != kFontRecordSize) continue;
            if (CNF_LES(kCnfGeneral, rec, velk::to_addr(header), int16_t{kHeaderSize}) != kHeaderSize) continue;
            if (is_variant(n) && (font_flags(header) & 1) == 0) continue;
            uint8_t row[kFontListRecordSize];
            velk::put_le16(row, static_cast<uint16_t>(n));
            std::memcpy(row + 2, header, kNameLength);
            if (STB_SHR(h, int16_t{0}, velk::to_addr(row)) < 0) {
                drop_table(h);
                return -1;
            }
        }
        // Stored only once all rows are in, so a failed build leaves no handle and the next call
        // starts over.
        g.list_handle = h;
        g.list_uses = 0;
    }
    ++g.list_uses;
    return g.list_handle;
}

// Widths are hundredths of the character height, as CHR_ZEI uses them.
int16_t CHR_BR(const int16_t& code) {
    if (code < 0 || code > 256) return 0;
    return width_of(code);
}

// A '$' answers 1000, which the caller must pass back as previous with the next byte. So "$$"
// yields 1000 and then 36, the dollar sign itself.
int16_t CHR_ZK(const uint8_t& byte, const int16_t& previous) {
    const int b = byte;
    if (previous == 1000) {
        switch (b) {
            case '\\': return 500;
            case '_': return 501;
            case '=': return 502;
            case '[': return 10000;
            case 'F': return 11000;
            case 'P': return 11001;
            case 'K': return 11002;
            case 'S': return 11003;
            default: break;
        }
        // Letters and codes are matched by position, so '(' gives 9; both lists must grow
        // together.
        static const char kLetters[] = "$()+></%^Q@:";
        static const int16_t kCodes[] = {36, 9, 10, 96, 11, 12, 95, 20, 21, 13, 64, 127};
        for (int i = 0; kLetters[i] != '\0'; ++i)
            if (b == static_cast<uint8_t>(kLetters[i])) return kCodes[i];
        // The digit's byte value is added, not its number: '5' is 53 and gives 1053.
        if (b >= '0' && b <= '9') return static_cast<int16_t>(1000 + b);
        return 32;
    }
    if (b >= 32 && b <= 127) return b == '$' ? 1000 : static_cast<int16_t>(b);
    static const uint8_t kBytes[] = {0x8E, 0x99, 0x9A, 0x84, 0x94, 0x81, 0xE1,
                                     0x15, 0xF2, 0xF3, 0xF8, 0xED, 0xF1, 0xEC};
    static const int16_t kCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 19, 64, 96, 124};
    for (size_t i = 0; i < sizeof kBytes; ++i)
        if (b == kBytes[i]) return kCodes[i];
    return 32;
}

void CHR_KOR(const int16_t& stroke, float& x, float& y, int16_t& pen, uint8_t& contour) {
    const int k = stroke;
    // Checks only the fixed stroke limit, not the loaded font's own count; CHR_ZEI gets its
    // numbers from strokes_of.
    if (k < 1 || k > kMaxStrokes) {
        x = y = 0.0f;
        pen = 0;
        contour = 0;
        return;
    }
    const uint8_t* p = g.font + kStrokeBase + 5 * (k - 1);
    x = static_cast<float>(velk::get_i16(p)) / 25000.0f;
    y = static_cast<float>(velk::get_i16(p + 2)) / 25000.0f;
    if (p[4] & 1) {
        pen = 0;
        contour = 0;
    } else if (p[4] & 2) {
        pen = 0;
        contour = 1;
    } else {
        // The contour argument keeps its old value here; it has meaning only with pen 0.
        pen = 1;
    }
}

// Takes the character's start in x and y and returns the start of the next one there, so a text is
// drawn by repeated calls.
void CHR_ZEI(const int16_t& code, float& x, float& y, const float& advance, const float& height, const float& cosine,
             const float& sine, const uint8_t& slant, const float& slant_tangent, const uint8_t& fixed_pitch,
             const int16_t& position, const int16_t& decoration, ChrTransform transform, ChrPen pen,
             const uint8_t& fill_wanted, const float& fill_parameter, ChrFill fill) {
    const int c = (code >= 0 && code <= 255) ? code : 32;
    const float h = height;
    const bool filling = fill_wanted != 0 && g.variant && (font_flags(g.font) & 1) != 0 && fill != nullptr;
    float x_scale = 0, step = 0;
    // With fixed pitch, advance is the cell width itself. Otherwise it is a factor: width 60,
    // height 10 and advance 1 give a step of 6, or 3 when raised or lowered.
    if (fixed_pitch != 0) {
        x_scale = advance;
        step = advance;
    } else {
        x_scale = advance * h;
        step = static_cast<float>(width_of(c)) * h / 100.0f * advance;
        if (position != 0) step = step * 0.5f;
    }
    const float raise = 0.75f * h;
    const float lower = 0.15f * h;
    const float x0 = x, y0 = y;
    // Stroke x values are relative to the middle of the cell, so half the step is taken before
    // drawing and the other half after.
    float cx = x0 + step * 0.5f * cosine;
    float cy = y0 + step * 0.5f * sine;

    // Static keeps the large lists off the stack; they outlive the call, hence the reset.
    static Fill collect;
    collect.n = 0;
    collect.separator = -1;
    collect.overflow = false;
    int first = 0, last = 0;
    strokes_of(c, first, last);
    uint8_t contour = 0;
    for (int k = first; k < last; ++k) {
        float gx = 0, gy = 0;
        int16_t p = 0;
        CHR_KOR(static_cast<int16_t>(k), gx, gy, p, contour);
        gx *= x_scale;
        gy *= h;
        // Slanting comes before the shift of a raised or lowered character, which would otherwise
        // also push it sideways.
        if (slant != 0) gx += gy * slant_tangent;
        if (position > 0) {
            gx *= 0.5f;
            // At height 10 a point at y 10 ends at 12.5 when raised and at 3.5 when lowered.
            gy = gy * 0.5f + raise;
        } else if (position < 0) {
            gx *= 0.5f;
            gy = gy * 0.5f - lower;
        }
        const float px = cx + gx * cosine - gy * sine;
        const float py = cy + gx * sine + gy * cosine;
        float ox = 0, oy = 0;
        transform(px, py, ox, oy);
        if (filling) {
            if (p == 0) {
                // Only a move that begins a new figure fills the previous one; a further contour
                // joins the same fill call. Filling before the pen call below lets that move set
                // the position again afterwards.
                if (contour == 0 && collect.n > 0) collect.flush(fill, fill_parameter, pen);
                collect.contour();
            }
            collect.point(ox, oy);
        }
        pen(ox, oy, p);
    }
    // The last figure has no following move to trigger its fill.
    if (filling && collect.n > 0) collect.flush(fill, fill_parameter, pen);
    cx += step * 0.5f * cosine;
    cy += step * 0.5f * sine;
    x = cx;
    y = cy;

    auto decorate = [&](float d) {
        // Shifts at right angles to the text direction, so the line follows rotated text.
        const float nx = -sine * d, ny = cosine * d;
        line(transform, pen, x0 + nx, y0 + ny, x0 + step * cosine + nx, y0 + step * sine + ny);
    };
    if (decoration == 1 || decoration == 2) {
        // At height 10 the lines lie at -1.2 and, for decoration 2, also at -3.2; decoration -1
        // lies at 5.
        const float d = -(0.2f * 0.6f) * h;
        decorate(d);
        if (decoration == 2) decorate(d - 0.2f * h);
    } else if (decoration == -1) {
        decorate(0.5f * h);
    }
}
