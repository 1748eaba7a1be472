// Plot texts: escapes to codes, layout of the block, stroke drawing.
#include "vecdraw/texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "cad/cad.h"
#include "cad/symbols.h"
#include "penfont/penfont.h"
#include "plotfile/scanline.h"
#include "vecdraw/overlay.h"
#include "velk/exec_info.h"
#include "velk/msgbox.h"

namespace {

int16_t font_load(int16_t font) { return FNT_LES(font); }
int16_t font_exists(int16_t font) { return FNT_CHK(font); }
// The result is in hundredths of the text height, since measure_line divides by 100 and the height
// is multiplied in later.
int16_t font_width(int16_t font, int16_t code) {
    // Widths come from the font in the buffer; a switch mid-text swaps it.
    // a font not loaded keeps the one in the buffer, whose widths stand
    (void)FNT_LES(font);
    return CHR_BR(code);
}

// CHR_ZEI takes a plain function for its points, so the output travels in this variable. It is set
// only while font_draw runs, which therefore must not be entered again from within an output
// routine.
PointOutput g_chr_out = nullptr;
void chr_transform(const float& x, const float& y, float& tx, float& ty) { vecdraw::transform(x, y, tx, ty); }
void chr_pen(const float& x, const float& y, const int16_t& pen) {
    if (g_chr_out != nullptr) g_chr_out(x, y, pen);
}
// Filled characters are hatched by the scan-line engine with the stroke
// width as spacing; their points are transformed already.
void font_draw(int16_t code, float x, float y, float cosine, float sine, float height, float advance, int16_t fixed,
               float slant, int16_t position, int16_t decoration, int16_t mode, float stroke, PointOutput output) {
    const uint8_t slanted = slant != 0 ? 1 : 0, pitch = fixed != 0 ? 1 : 0, fill_wanted = mode != 0 ? 1 : 0;
    g_chr_out = output;
    CHR_ZEI(code, x, y, advance, height, cosine, sine, slanted, slant, pitch, position, decoration, chr_transform,
            chr_pen, fill_wanted, stroke, FLAECHE_SCHRAFF);
    g_chr_out = nullptr;
}
const vecdraw::FontService kPenFont{font_load, font_exists, font_width, font_draw};
// Stays valid at all times: set_font_service turns null into the built-in service, so the calls
// below need no check.
const vecdraw::FontService* g_fonts = &kPenFont;

int16_t table_box(int16_t symbol, float& x1, float& y1, float& x2, float& y2) {
    const int16_t s = symbol;
    // An unknown number is turned away before its box is asked for.
    if (GR_SYMEXI(s) == 0) return 0;
    return GR_SYMBMM(s, x1, y1, x2, y2) == 1 ? 1 : 0;
}
vecdraw::SymbolBox g_symbol_box = table_box;
// Together with the two variables below, a memory for one symbol; -1 says that nothing is
// remembered. Measuring and drawing ask for the same symbol several times in a row.
int16_t g_last_symbol = -1;
int16_t g_last_found = 0;
float g_box[4] = {-0.5f, -0.5f, 0.5f, 0.5f};

// The box of a symbol; 0 when unknown (then -0.5 to 0.5).
int16_t symbol_box(int16_t symbol, float* box) {
    if (symbol != g_last_symbol) {
        // A local box, so that values from a failed query do not reach g_box. The failure is
        // remembered as well and is not asked again until another symbol or forget_symbol_box
        // comes.
        float b[4] = {0, 0, 0, 0};
        g_last_found = g_symbol_box(symbol, b[0], b[1], b[2], b[3]) != 0 ? 1 : 0;
        if (g_last_found != 0)
            std::copy(b, b + 4, g_box);
        else
            g_box[0] = g_box[1] = -0.5f, g_box[2] = g_box[3] = 0.5f;
        g_last_symbol = symbol;
    }
    std::copy(g_box, g_box + 4, box);
    return g_last_found;
}

// One place for the leading font code and 120 for the text. A raised digit written as the single
// byte 0xFD takes two places, so the list can be full before the text ends.
constexpr int kMaxCodes = 121;

// Bytes from 32 to 127 stand for themselves. Others not listed are returned unchanged and still
// count as characters, since is_char accepts the codes below 500.
int16_t map_char(uint8_t b) {
    if (b >= 32 && b <= 127) return b;
    switch (b) {
        case 0x8E: return 1;
        case 0x99: return 2;
        case 0x9A: return 3;
        case 0x84: return 4;
        case 0x94: return 5;
        case 0x81: return 6;
        case 0xE1: return 7;
        case 0x15: return 8;
        case 0xF2: return 11;
        case 0xF3: return 12;
        case 0xF8: return 19;
        case 0xED: return 64;
        case 0xF1: return 96;
        case 0xEC: return 124;
        default: return b;
    }
}

// Handles the escapes of a single sign that parse has not taken itself. 500 to 502 end a line,
// without, with one or with two lines beneath it. An unknown sign becomes a blank and so still
// takes up room.
int16_t escape_code(char c) {
    switch (c) {
        case '\\': return 500;
        case '_': return 501;
        case '=': return 502;
        case '$': return 36;
        case '(': return 9;
        case ')': return 10;
        case '+': return 96;
        case '>': return 11;
        case '<': return 12;
        case '/': return 95;
        case '%': return 20;
        case '^': return 21;
        case 'Q': return 13;
        case '@': return 64;
        case ':': return 127;
        default: return 32;
    }
}

// The code list; appends beyond its 121 places are dropped.
// The list lies in a packed record: stored bytewise.
struct Codes {
    // Not owned: refers to the codes field of the layout record, which must have room for
    // kMaxCodes entries of two bytes.
    uint8_t* list;
    int16_t n = 0;
    void add(int32_t code) {
        // A code outside 16 bits is dropped, because cutting it down would turn it into some other
        // valid code.
        if (n >= kMaxCodes || code < -32768 || code > 32767) return;
        const auto v = static_cast<int16_t>(code);
        std::memcpy(list + 2 * n++, &v, 2);
    }
};

// Walks the text bytewise with one state for what is expected next and writes a list of codes:
// characters and symbols to draw, and between them switches for font, position, slant and
// decoration. measure_line and TEXZEI both read this list and must treat its ranges alike.
void parse(TextLayout& r) {
    Codes out{reinterpret_cast<uint8_t*>(r.codes)};
    // The list opens with the font of the text, so font 3 gives 903.
    out.add(900 + r.font);
    // With 160, bytes from 160 on start a two-byte character. A byte cannot reach 256, so
    // otherwise the state kTwo is not entered.
    const int limit = KUSER(int16_t{21}) == 3 ? 160 : 256;
    const int n = std::clamp<int>(r.text_length, 0, 120);
    const auto* t = reinterpret_cast<const uint8_t*>(r.text);
    enum State { kBlank, kTwo, kEscape, kNumF, kNumB, kNumSym, kK, kP, kS } state = kBlank;
    int start = 0, lead = 0;
    int32_t number = 0, base = 10000;
    bool digits = false;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = t[i];
        bool error = false;
        switch (state) {
            case kBlank:
                if (b == '$') {
                    state = kEscape;
                    start = i;
                } else if (b == 0xFD) {
                    // This byte is a raised 2: 801 raises just the next character.
                    out.add(801);
                    out.add('2');
                } else if (b < limit || i == n - 1) {
                    // A leading byte at the very end has no partner and is taken as a character of
                    // its own.
                    out.add(map_char(b));
                } else {
                    lead = b;
                    state = kTwo;
                }
                break;
            case kTwo:
                if (b < limit) {
                    // The second byte is too small for a pair, so both stand as single characters.
                    out.add(map_char(static_cast<uint8_t>(lead)));
                    out.add(map_char(b));
                } else {
                    // A pair becomes a symbol number, and 1000 is added as for other symbols. With
                    // base 10000 the bytes 176 and 161 give 10000 + 1600 + 1 + 1000 = 12601, which
                    // is symbol 11601.
                    out.add(base + (lead - 160) * 100 + (b - 160) + 1000);
                }
                state = kBlank;
                break;
            case kEscape:
                // Set before the cases, so that escapes of one sign are finished with it; only the
                // longer ones choose another state.
                state = kBlank;
                if (b == 'F' || b == 'B' || b == '[') {
                    state = b == 'F' ? kNumF : b == 'B' ? kNumB : kNumSym;
                    number = 0;
                    digits = false;
                } else if (b == 'K') {
                    state = kK;
                } else if (b == 'P') {
                    state = kP;
                } else if (b == 'S') {
                    state = kS;
                } else if (b >= '0' && b <= '9') {
                    out.add(801);
                    out.add(b);
                } else {
                    out.add(escape_code(static_cast<char>(b)));
                }
                break;
            case kNumF:
            case kNumB:
            case kNumSym:
                if (b >= '0' && b <= '9') {
                    // The cap keeps a long row of digits from overflowing. The capped value is too
                    // large for a font or symbol, and as a base it gives codes that add drops.
                    number = std::min<int32_t>(number * 10 + (b - '0'), 100000);
                    digits = true;
                } else if (b == ';' || b == ']') {
                    if (state == kNumF) {
                        // Without digits the escape returns to the font of the text. Numbers above
                        // 99 would leave the range 900 to 999 that marks a font switch, and an
                        // unknown font is ignored.
                        const int32_t f = digits ? number : r.font;
                        if (f <= 99 && g_fonts->exists(static_cast<int16_t>(f)) != 0) out.add(900 + f);
                    } else if (state == kNumSym) {
                        // $[25] gives 1025. A symbol without a box is left out here, so neither
                        // measuring nor drawing meets it; the limit of 30000 keeps the sum within
                        // 16 bits.
                        if (vecdraw::output_kind() != 4 && number <= 30000 && SYMEXI(static_cast<int16_t>(number)) != 0)
                            out.add(1000 + number);
                    } else {
                        // Base for the two-byte characters that follow; without digits it returns
                        // to 10000.
                        base = digits ? number : 10000;
                    }
                    state = kBlank;
                } else {
                    error = true;
                }
                break;
            case kK:
            case kP:
            case kS: {
                int16_t code = 0;
                // 811 turns a fixed slant on and 810 returns to that of the text. For position,
                // 800 is normal, 802 raised and 809 lowered until the next switch. For decoration,
                // 820 is none, 821 and 822 one or two lines below, and 829 one above.
                if (state == kK) code = b == '0' ? 810 : b == '1' ? 811 : 0;
                if (state == kP) code = b == '0' ? 800 : b == 'H' ? 802 : b == 'T' ? 809 : 0;
                if (state == kS) code = b == '0' ? 820 : b == '_' ? 821 : b == '=' ? 822 : b == '-' ? 829 : 0;
                if (code != 0) {
                    out.add(code);
                    state = kBlank;
                } else {
                    error = true;
                }
                break;
            }
        }
        if (error) {
            // A malformed escape is shown as written, from its $ up to the byte that broke it:
            // $F1x gives the four characters $, F, 1 and x. One that is still open when the text
            // ends adds nothing.
            for (int k = start; k <= i; ++k) out.add(map_char(t[k]));
            state = kBlank;
        }
    }
    r.code_count = out.n;
}

// Codes 800 to 999 are switches and take no room; 500 to 502 end a line. A symbol is its number
// plus 1000, so 1000 itself counts as a character.
bool is_symbol(int16_t c) { return c > 1000; }
bool is_char(int16_t c) { return (c >= 0 && c < 800 && (c < 500 || c > 502)) || c == 1000; }

struct Line {
    int end = 0;  // index after the line end (or the list end)
    // Number of lines drawn beneath: 0 for a plain line or the end of the list, 1 or 2 for the
    // codes 501 and 502.
    int kind = 0;
    int characters = 0;
    // Width in multiples of the text height, before any width factor.
    float relative = 0;
};

// Measures the line that starts at code index `from`; font is the font in
// force and is updated by switches.
Line measure_line(const TextLayout& r, int from, int16_t& font) {
    Line line;
    int32_t width = 0;
    int16_t position = 800;
    int i = from;
    // A record laid out elsewhere may carry any count.
    const int count = std::clamp<int>(r.code_count, 0, kMaxCodes);
    for (; i < count; ++i) {
        const int16_t c = r.codes[i];
        if (c >= 500 && c <= 502) {
            line.kind = c - 500;
            ++i;
            break;
        }
        if (c >= 900 && c <= 999) {
            // Written to the caller's variable, so that a switch in one line still holds when the
            // next one is measured.
            font = static_cast<int16_t>(c - 900);
        } else if (c == 800 || c == 801 || c == 802 || c == 809) {
            position = c;
        } else if (is_char(c) || is_symbol(c)) {
            int32_t w = is_symbol(c) ? SYMTXB(static_cast<int16_t>(c - 1000)) : g_fonts->width(font, c);
            // Raised and lowered characters are half as wide, in whole hundredths: 75 becomes 37.
            // Code 801 ends after one character, 802 and 809 hold until 800.
            if (position != 800) w /= 2;
            width += w;
            ++line.characters;
            if (position == 801) position = 800;
        }
    }
    line.end = i;
    line.relative = static_cast<float>(width) / 100.0f;
    return line;
}

// Text coordinates: u runs along the line and v upwards, from the start point that TEXABM
// computed. Lines and boxes are worked out in them and turned only here.
struct Frame {
    float sx, sy, c, s;
    void at(float u, float v, float& x, float& y) const {
        x = sx + u * c - v * s;
        y = sy + u * s + v * c;
    }
};

// For points in the coordinates of the text record, which still need the current transform. Font
// strokes do not come this way, since CHR_ZEI applies chr_transform itself.
void out_point(PointOutput out, float x, float y, int16_t pen) {
    float tx = 0, ty = 0;
    vecdraw::transform(x, y, tx, ty);
    out(tx, ty, pen);
}

// The output of the text being drawn, for the inline symbols' strokes.
PointOutput g_text_out = nullptr;
void text_point(const float& x, const float& y, const int16_t& pen) {
    if (g_text_out != nullptr) out_point(g_text_out, x, y, pen);
}

void line_uv(PointOutput out, const Frame& f, float u1, float v1, float u2, float v2) {
    float x = 0, y = 0;
    f.at(u1, v1, x, y);
    out_point(out, x, y, 0);
    f.at(u2, v2, x, y);
    out_point(out, x, y, 1);
}

// Box corners in text coordinates: back margin, length, margin.
void box_uv(const TextLayout& r, int16_t box_mode, float& u0, float& v0, float& len, float& high) {
    const bool right = (r.flags & 3) == 2;
    const bool top_clear = (r.flags & 0xC) == 8 && (r.flags & 0x10) != 0;
    // The margin is half the height, or 0.6 of it when bit 1 of box_mode is set and the text is
    // right-aligned or hangs below its point with clearance.
    const float m = ((box_mode & 1) != 0 && (right || top_clear) ? 0.6f : 0.5f) * r.height;
    // Slanted strokes reach beyond the measured width, on the right for a positive slant and on
    // the left for a negative one. The box grows on that side only.
    const float e = std::fabs(r.slant * r.height) * 0.5f;
    const float back = m + (r.slant < 0 ? e : 0.0f);
    u0 = -back;
    v0 = -m;
    // Height 10, width 40, one line and no slant: the margin is 5, the box starts at (-5, -5) and
    // measures 50 by 20.
    len = r.width + back + (r.slant > 0 ? e : 0.0f) + m;
    high = r.block_height + 2 * m;
}

// Clears the whole record first, so the leader point is zero until the caller sets it. At most 120
// bytes are copied; a null text gives length 0.
void fill(TextLayout& r, const char* text, int16_t length, int32_t text_len, float x, float y, float c, float s,
          int16_t font, float height, float slant, int16_t mode, float value, int16_t flags) {
    std::memset(&r, 0, sizeof r);
    const int32_t n = std::clamp<int32_t>(std::min<int32_t>(length, text_len), 0, 120);
    if (n > 0 && text != nullptr) std::memcpy(r.text, text, static_cast<size_t>(n));
    r.text_length = static_cast<int16_t>(n > 0 && text != nullptr ? n : 0);
    r.x = x, r.y = y, r.cosine = c, r.sine = s;
    r.font = font, r.height = height, r.slant = slant;
    r.width_mode = mode, r.width_value = value, r.flags = flags;
}

}  // namespace

namespace vecdraw {
// Only the pointer is kept, so the service object must live as long as it is in use.
void set_font_service(const FontService* fonts) { g_fonts = fonts != nullptr ? fonts : &kPenFont; }
void set_symbol_box(SymbolBox fn) {
    g_symbol_box = fn != nullptr ? fn : table_box;
    // The remembered box came from the old source.
    forget_symbol_box();
}
void forget_symbol_box() { g_last_symbol = -1; }
int16_t symbol_box_of(int16_t symbol, float* box) { return symbol_box(symbol, box); }
}  // namespace vecdraw

// Loads a font and reports a failure to the user, where TEXABM fails silently. The result is that
// of the font service, 0 meaning not loaded.
int16_t INFONT(const int16_t& font) {
    const int16_t loaded = g_fonts->load(font);
    if (loaded == 0) {
        const std::string n = std::to_string(font);
        FEHLER(int16_t{1651}, n.data(), static_cast<int32_t>(n.size()), static_cast<int16_t>(n.size()));
    }
    return loaded;
}

int16_t CHKFNT(const int16_t& font) { return g_fonts->exists(font); }

// The box is fetched only for the answer, but it stays remembered for the SYMTXB that usually
// follows.
int16_t SYMEXI(const int16_t& symbol) {
    float box[4];
    return symbol_box(symbol, box);
}

// Width in the unit of the fonts, hundredths of the height, with a fifth added as spacing: a box
// from -0.5 to 0.5 gives 120. An unknown symbol takes no room, and the clamp keeps the result
// within 16 bits.
int16_t SYMTXB(const int16_t& symbol) {
    float box[4];
    if (symbol_box(symbol, box) == 0) return 0;
    return static_cast<int16_t>(std::lround(std::clamp((box[2] - box[0]) * 120.0f, -30000.0f, 30000.0f)));
}

// Lays a text out: turns it into codes, measures the lines, then finds block size, alignment and
// start point, in an order where each step uses the one before. It must run before TEXZEI. If the
// font cannot be loaded it returns 0 and leaves the record untouched.
int16_t TEXABM(TextLayout& r) {
    if (g_fonts->load(r.font) == 0) return 0;
    const int16_t given = r.text_length;
    r.text_length = std::clamp<int16_t>(given, 0, 120);
    parse(r);
    r.lines = 0;
    r.characters = 0;
    r.relative_width = 0;
    int16_t font = r.font;
    // Runs at least once, so that an empty text still has one line and a height. A line end as the
    // last code does not open another, empty line.
    for (int i = 0; i < r.code_count || r.lines == 0;) {
        const Line line = measure_line(r, i, font);
        ++r.lines;
        r.characters = static_cast<int16_t>(std::max<int>(r.characters, line.characters));
        const float widest = r.relative_width;
        r.relative_width = std::max(widest, line.relative);
        // Guards against an endless loop should a line take up no code.
        if (line.end <= i) break;
        i = line.end;
    }
    // Modes 2 and 12 give the block width directly, 11 gives the pitch of a character, and the
    // rest use a factor. With factor 1, height 10 and a relative width of 3.5 the block is 35
    // wide.
    if (r.width_mode % 10 == 2)
        r.width = r.width_value;
    else if (r.width_mode == 11)
        r.width = static_cast<float>(r.characters) * r.width_value;
    else
        r.width = r.width_value * r.height * r.relative_width;
    // Line spacing is 1.6 heights, and the last line adds one height: three lines of height 10
    // make 42. TEXZEI uses the same 1.6 for its pitch.
    r.block_height = ((static_cast<float>(r.lines) - 1) * 1.6f + 1) * r.height;
    // Bit 0x10 keeps the text half a height away from its point; centred directions ignore it.
    const float c = (r.flags & 0x10) != 0 ? 0.5f * r.height : 0.0f;
    switch (r.flags & 3) {
        case 3: r.offset_x = -0.5f * r.width; break;
        case 1: r.offset_x = c; break;
        case 2: r.offset_x = -r.width - c; break;
        // Missing alignment bits are filled in within the record, here as left and below as
        // standing on the point, so that later readers find a definite value.
        default: r.offset_x = c, r.flags = static_cast<int16_t>(r.flags | 1);
    }
    switch (r.flags & 0xC) {
        case 0xC: r.offset_y = -0.5f * r.block_height; break;
        case 4: r.offset_y = c; break;
        case 8: r.offset_y = -r.block_height - c; break;
        default: r.offset_y = c, r.flags = static_cast<int16_t>(r.flags | 4);
    }
    // The offset is turned into the text direction, so alignment follows rotated text. The start
    // is the left end of the lowest baseline.
    r.start_x = r.x + r.offset_x * r.cosine - r.offset_y * r.sine;
    r.start_y = r.y + r.offset_x * r.sine + r.offset_y * r.cosine;
    return 1;
}

// Draws a record that TEXABM has laid out, walking the same codes line by line, then the frame and
// the leader. Bit 1 of mode asks for filled characters. Points reach the output already
// transformed, so it must not transform again.
void TEXZEI(const int16_t& mode, TextLayout& r, PointOutput out) {
    if (out == nullptr) return;
    const bool fixed = r.width_mode >= 10;
    const int wm = r.width_mode % 10;
    const float h = r.height;
    float advance = 1;
    // Turns the width mode into what each character needs: a factor, or in fixed pitch the pitch.
    // Mode 12 with width 40 and 8 characters in the longest line gives 5. The fallbacks avoid a
    // division by zero for a text without width or characters.
    if (r.width_mode == 1)
        advance = r.width_value;
    else if (r.width_mode == 2)
        advance = h > 0 && r.relative_width > 0 ? r.width / h / r.relative_width : 1.0f;
    else
        advance = r.characters > 0 ? r.width / static_cast<float>(r.characters) : r.width_value;
    (void)wm;
    const float stroke = vecdraw::output_kind() == 1   ? 0.8f * PIXFAK(int16_t{1})
                         : vecdraw::output_kind() == 4 ? 0.05f
                                                       : 0.01f;
    const float pitch = 1.6f * h;
    const Frame f{r.start_x, r.start_y, r.cosine, r.sine};
    int16_t font = r.font;
    int16_t draw_font = r.font;
    // The layout may have left another font in the buffer.
    g_fonts->load(draw_font);
    // Set up outside the line loop: slant and decoration switched on in one line hold in the next.
    int16_t position = 800, decoration = 0;
    float slant = r.slant;
    int i = 0;
    // Limits the lines of a record not laid out here; the list cannot hold more lines than codes.
    const int lines = std::clamp<int>(r.lines, 0, kMaxCodes);
    for (int line_no = 0; line_no < lines; ++line_no) {
        // The first line is the highest: three lines of height 10 have their baselines at 32, 16
        // and 0.
        const float base = (static_cast<float>(lines - 1 - line_no)) * pitch;
        // Measuring runs ahead to the end of the line and takes its font switches along. A copy is
        // used because the drawing below must begin with the font in force at the start.
        int16_t measure_font = font;
        const Line line = measure_line(r, i, measure_font);
        float adv = advance;
        float lw = fixed ? static_cast<float>(line.characters) * adv : adv * h * line.relative;
        float u = 0;
        // Both bits stretch each line to the block width by a new factor or pitch. Otherwise 0x20
        // alone sets lines left, 0x40 alone right and neither bit centres them: a line of 30 in a
        // block of 40 starts at 0, 10 or 5.
        if ((r.flags & 0x60) == 0x60) {
            if (fixed)
                adv = line.characters > 0 ? r.width / static_cast<float>(line.characters) : adv;
            else
                adv = line.relative > 0 && h > 0 ? r.width / (h * line.relative) : adv;
            lw = r.width;
        } else if ((r.flags & 0x20) == 0) {
            u = (r.width - lw) * ((r.flags & 0x40) != 0 ? 1.0f : 0.5f);
        }
        for (; i < line.end; ++i) {
            const int16_t c = r.codes[i];
            if (c >= 500 && c <= 502) continue;
            if (c >= 900 && c <= 999) {
                // draw_font follows only a successful load. After a failed one the previous font
                // is loaded again, so that the buffer and draw_font agree.
                if (g_fonts->load(static_cast<int16_t>(c - 900)) != 0)
                    draw_font = static_cast<int16_t>(c - 900);
                else
                    g_fonts->load(draw_font);
                font = draw_font;
            } else if (c == 800 || c == 801 || c == 802 || c == 809) {
                position = c;
            } else if (c == 810) {
                slant = r.slant;
            } else if (c == 811) {
                slant = 0.26795f;
            } else if (c == 820 || c == 821 || c == 822 || c == 829) {
                decoration = c == 820 ? 0 : c == 821 ? 1 : c == 822 ? 2 : -1;
            } else if (is_char(c) || is_symbol(c)) {
                float step = 0;
                if (is_symbol(c)) {
                    const auto symbol = static_cast<int16_t>(c - 1000);
                    // Built on SYMTXB like the measuring, so the symbol takes exactly the room
                    // that was counted for it.
                    step = fixed ? adv : adv * h * static_cast<float>(SYMTXB(symbol)) / 100;
                    // Drawn as a character of the line: the width factor or pitch, the
                    // slant, raising or lowering and the decoration of the text.
                    float x = 0, y = 0;
                    f.at(u, base, x, y);
                    const int16_t place = position == 800 ? 0 : position == 809 ? -1 : 1;
                    // ZEICHEN_STRICHE takes a plain function, so the output is passed through this
                    // variable. It moves only the local x and y; the place in the line is kept in
                    // u.
                    g_text_out = out;
                    vecdraw::ZEICHEN_STRICHE(symbol, x, y, adv, h, r.cosine, r.sine, slant != 0, slant, fixed, place,
                                             decoration, text_point);
                } else {
                    // Asked in fixed pitch too: measuring the line may have left another font in the buffer.
                    const auto width = static_cast<float>(g_fonts->width(draw_font, c));
                    step = fixed ? adv : adv * h * width / 100;
                    float x = 0, y = 0;
                    f.at(u, base, x, y);
                    const int16_t place = position == 800 ? 0 : position == 809 ? -1 : 1;
                    g_fonts->draw(c, x, y, r.cosine, r.sine, h, adv, fixed ? 1 : 0, slant, place, decoration,
                                  static_cast<int16_t>(mode & 1), stroke, out);
                }
                // Mirrors the halving in measure_line. In fixed pitch a raised character keeps its
                // full column, so columns stay aligned.
                if (position != 800 && !fixed) step *= 0.5f;
                u += step;
                if (position == 801) position = 800;
            }
        }
        // The lines beneath run over the whole block width, not just the length of this line of
        // text.
        if (line.kind >= 1) line_uv(out, f, 0, base - 0.3f * h, r.width, base - 0.3f * h);
        if (line.kind == 2) line_uv(out, f, 0, base - 0.5f * h, r.width, base - 0.5f * h);
    }
    const bool empty = r.text_length <= 0;
    float clearance = 0.1f * h;
    if ((r.flags & 0x200) != 0 && !empty) {
        float u0 = 0, v0 = 0, len = 0, high = 0;
        box_uv(r, 0, u0, v0, len, high);
        // The fifth corner repeats the first and closes the frame.
        const float us[5] = {u0, u0 + len, u0 + len, u0, u0};
        const float vs[5] = {v0, v0, v0 + high, v0 + high, v0};
        for (int k = 0; k < 5; ++k) {
            float x = 0, y = 0;
            f.at(us[k], vs[k], x, y);
            out_point(out, x, y, k == 0 ? 0 : 1);
        }
        // Equals the margin of the frame, so a leader ends on the frame and not at the text inside
        // it.
        clearance = 0.5f * h;
    }
    if ((r.flags & 0x800) == 0 || empty) return;
    const float dx = r.leader_x - r.start_x, dy = r.leader_y - r.start_y;
    // Turns the leader point back into text coordinates, the reverse of Frame::at, which holds
    // only for a cosine and sine of unit length.
    const float lu = dx * r.cosine + dy * r.sine, lv = -dx * r.sine + dy * r.cosine;
    if ((r.flags & 0x100) != 0) {
        auto clamp_axis = [&](float p, float size, bool& inside) {
            inside = false;
            // Picks the place where the leader meets the block, for each axis on its own. With
            // size 40 and clearance 1, a point at -5 gives the edge -1, one at 50 the edge 41, and
            // one at 10 the middle 20.
            if (p < -clearance) return -clearance;
            if (p <= size + clearance) {
                inside = true;
                return size * 0.5f;
            }
            return size + clearance;
        };
        bool in_u = false, in_v = false;
        const float bu = clamp_axis(lu, r.width, in_u), bv = clamp_axis(lv, r.block_height, in_v);
        // The leader point lies within the block, so there is nothing to connect.
        if (in_u && in_v) return;
        const float du = lu - bu, dv = lv - bv;
        const float length = std::sqrt(du * du + dv * dv);
        // Very short leaders are left out. The test also keeps the length away from zero for the
        // division that follows.
        if (length <= std::max(0.5f * h, 0.2f)) return;
        // The line stops 0.1 short of the leader point.
        const float k = (length - 0.1f) / length;
        line_uv(out, f, bu, bv, bu + du * k, bv + dv * k);
    } else if ((r.flags & 0x1000) != 0) {
        const float v = -0.4f * h;
        const float d0 = (lu - 0) * (lu - 0) + (lv - v) * (lv - v);
        const float d1 = (lu - r.width) * (lu - r.width) + (lv - v) * (lv - v);
        // The leader goes to the nearer end of the line beneath the text and then along it to the
        // other end, so it does not cross the text.
        const float near_u = d0 <= d1 ? 0 : r.width, far_u = d0 <= d1 ? r.width : 0;
        float x = 0, y = 0;
        out_point(out, r.leader_x, r.leader_y, 0);
        f.at(near_u, v, x, y);
        out_point(out, x, y, 1);
        f.at(far_u, v, x, y);
        out_point(out, x, y, 1);
    }
}

// Draws a text in one call. A missing font is reported by INFONT and nothing is drawn; the result
// is 0 in either case, so it does not tell them apart.
int16_t TEXPZEI(const int16_t& mode, const char* text, int32_t text_len, const int16_t& length, const float& x,
                const float& y, const float& leader_x, const float& leader_y, const float& cosine, const float& sine,
                const int16_t& font, const float& height, const float& slant, const int16_t& width_mode,
                const float& width_value, const int16_t& flags, PointOutput output) {
    if (INFONT(font) == 0) return 0;
    TextLayout r;
    fill(r, text, length, text_len, x, y, cosine, sine, font, height, slant, width_mode, width_value, flags);
    r.leader_x = leader_x;
    r.leader_y = leader_y;
    if (TEXABM(r) != 0) TEXZEI(mode, r, output);
    return 0;
}

// Fills four corners, so cx and cy must each have room for four values. They run round the box
// from the lower left one in text direction, by way of the lower right. Nothing is drawn and the
// current transform is not applied.
void TEXPKAS(const int16_t& box_mode, const char* text, int32_t text_len, const int16_t& length, const float& x,
             const float& y, const float& cosine, const float& sine, const int16_t& font, const float& height,
             const float& slant, const int16_t& width_mode, const float& width_value, const int16_t& flags, float* cx,
             float* cy) {
    TextLayout r;
    fill(r, text, length, text_len, x, y, cosine, sine, font, height, slant, width_mode, width_value, flags);
    if (TEXABM(r) == 0) {
        // Without a font the box is still built, round an empty line at the text position, so the
        // caller gets usable corners.
        r.start_x = x, r.start_y = y, r.width = 0, r.block_height = height;
    }
    float u0 = 0, v0 = 0, len = 0, high = 0;
    box_uv(r, box_mode, u0, v0, len, high);
    const Frame f{r.start_x, r.start_y, r.cosine, r.sine};
    f.at(u0, v0, cx[0], cy[0]);
    f.at(u0 + len, v0, cx[1], cy[1]);
    f.at(u0 + len, v0 + high, cx[2], cy[2]);
    f.at(u0, v0 + high, cx[3], cy[3]);
}

// The same for a position in site coordinates: both points are converted to graphic coordinates
// before the text is laid out.
int16_t LGR_TEXZEI(const int16_t& mode, const char* text, int32_t text_len, const int16_t& length, const double& x,
                   const double& y, const double& leader_x, const double& leader_y, const float& cosine,
                   const float& sine, const int16_t& font, const float& height, const float& slant,
                   const int16_t& width_mode, const float& width_value, const int16_t& flags) {
    float gx = 0, gy = 0, lx = 0, ly = 0;
    LGR_LAG_GRA(x, y, gx, gy);
    LGR_LAG_GRA(leader_x, leader_y, lx, ly);
    // The points are final after the conversion, so a transform left from a plot file must not
    // move them again. The one set here stays in force afterwards.
    KOTPAR(0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    TEXPZEI(mode, text, text_len, length, gx, gy, lx, ly, cosine, sine, font, height, slant, width_mode, width_value,
            flags, vecdraw::line_output());
    return 0;
}

// Works in graphic coordinates like LGR_TEXZEI and converts the finished corners back, so height
// and width keep their graphic size.
void LGR_TEXKAS(const int16_t& box_mode, const char* text, int32_t text_len, const int16_t& length, const double& x,
                const double& y, const float& cosine, const float& sine, const int16_t& font, const float& height,
                const float& slant, const int16_t& width_mode, const float& width_value, const int16_t& flags,
                double* cx, double* cy) {
    float gx = 0, gy = 0;
    LGR_LAG_GRA(x, y, gx, gy);
    float fx[4], fy[4];
    TEXPKAS(box_mode, text, text_len, length, gx, gy, cosine, sine, font, height, slant, width_mode, width_value, flags,
            fx, fy);
    for (int k = 0; k < 4; ++k) LGR_GRA_LAG(fx[k], fy[k], cx[k], cy[k]);
}
