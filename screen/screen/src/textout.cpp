// Text output into the current text window. Every routine that changes
// cells draws them unless they are covered by a window above and keeps them
// in the window's cell store, so covered output appears on the next repaint.
// Window texts may use the frame of a framed window (rows -1 and height,
// columns -1 and width); nothing is ever written outside the window.
#include "screen/textout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "gfxkit/draw.h"
#include "gfxkit/gfxkit.h"
#include "gfxkit/maps.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "screen/colors.h"
#include "screen/textwin.h"
#include "screen/window.h"

namespace screen {
namespace {

constexpr int kTxtBtextOutside = 1576;
constexpr int kTxtBtexteOutside = 1577;
constexpr int kTxtChinaCaption = 1579;  // kinds follow: 1580 to 1583
constexpr int kTxtFatalCaption = 22107, kTxtBtexteNoMemory = 22108;

// These two stand in BTEXTE's row argument as commands. They lie far outside the rows of a window,
// so no real position is mistaken for them.
constexpr int16_t kMaskOn = -30101;
constexpr int16_t kMaskOff = -30100;
constexpr int32_t kMaxText = 32767;

// What has to last between calls. There is one set for all windows, so masking switched on in one
// window also holds in the next; textout_reset puts everything back to the start values.
struct Output {
    int32_t beeps = 0;
    bool masked = false;
    char mask = '*';
    // Where BCURMD left a cursor drawn: window number (-1 none) and cell.
    int16_t cursor_window = -1;
    int16_t cursor_row = 0;
    int16_t cursor_column = 0;
};
Output g_out;

// A positive length is taken as given. Otherwise the text counts up to its NUL, at most 32767
// characters, and a null pointer has length 0.
int32_t text_length(const char* text, int32_t len) {
    if (text == nullptr) return 0;
    if (len > 0) return len;
    return static_cast<int32_t>(strnlen(text, kMaxText));
}

// Takes the keep-cursor flag off before the colour is looked up. What remains below 1 means the
// window's current attribute, so the flag alone writes in that attribute without moving the
// cursor.
uint16_t attribute_of(int16_t colour) {
    const auto c = colour > 0 ? static_cast<int16_t>(colour & ~kColourKeepCursor) : colour;
    if (c < 1) return text_state().data.attribute;
    return static_cast<uint16_t>(BFARBE(c));
}

int16_t current_number() { return text_state().window; }

// Writes a text at (row, column) of the inner area. inner_only cuts it at
// the inner right edge instead of the right frame column.
int16_t write_window_text(int16_t row, int16_t column, uint16_t attribute, const char* text, int32_t count,
                          bool move_cursor, bool inner_only, int note) {
    if (!text_current() || text == nullptr) return -1;
    TextState& s = text_state();
    const int16_t f = s.frame, h = s.height(), w = s.width();
    // In a framed window 40 columns wide the last column is 40, the frame itself, or 39 when only
    // the inner area is allowed.
    const int32_t last = inner_only ? w - 1 : w - 1 + f;
    const int32_t n = std::min(count, last - column + 1);
    // A text that is empty or starts right of the limit counts as success. This comes before the
    // row check, so such a call makes no protocol entry.
    if (n <= 0) return 0;
    if (row < -f || row > h - 1 + f || column < -f) {
        protocol_text_number(note, current_number());
        return -1;
    }
    put_cells(static_cast<int16_t>(s.inner.top + row), static_cast<int16_t>(s.inner.left + column), attribute, text, n);
    // The cursor may end up at or beyond the right edge; out_char wraps it to the next line when
    // the next character comes.
    if (move_cursor) {
        s.data.cursor_row = row;
        s.data.cursor_column = static_cast<int16_t>(column + n);
    }
    return 0;
}

CellRect inner_rows(int16_t first, int16_t count) {
    const TextState& s = text_state();
    return {static_cast<int16_t>(s.inner.top + first), s.inner.left, static_cast<int16_t>(s.inner.top + first + count),
            s.inner.right};
}

// Moves the window's content up by k rows, blanks the rows that become free at the bottom and
// leaves the cursor in the last row.
void scroll(int16_t k) {
    TextState& s = text_state();
    const Geometry& g = geometry();
    const int16_t h = s.height();
    // More rows than the window has would reach outside it, so at most the full height is cleared.
    k = std::min<int16_t>(k, h);
    if (s.has_store) {
        store_shift_rows(s.inner, static_cast<int16_t>(-k));
        store_fill(inner_rows(static_cast<int16_t>(h - k), k), ' ', s.data.attribute);
    }
    // Copying pixels in a partly covered window would drag along the picture of the window above
    // it, so the content is repainted from the store instead.
    if (s.partly) {
        if (s.has_store) redraw_from_store(s.inner);
    } else {
        // The pixels move by the rows the store moved, so screen and store agree.
        if (h > k)
            c_GFXKIT_MAPMOV(0, s.inner.left * g.cell_width, (s.inner.top + k) * g.cell_height,
                            s.width() * g.cell_width + g.overhang, (h - k) * g.cell_height, s.inner.left * g.cell_width,
                            s.inner.top * g.cell_height);
        if (s.has_store) redraw_from_store(inner_rows(static_cast<int16_t>(h - k), k));
    }
    s.data.cursor_row = static_cast<int16_t>(h - 1);
}

// Terminal-style output at the cursor: 7 rings, 6 steps back one column, 10 goes down a row, 13
// returns to column 0. Any other code is written as a character.
void out_char(uint8_t ch) {
    if (!text_current()) return;
    TextState& s = text_state();
    // References into the window's record, so the row that scroll() corrects is already the right
    // one when the character is placed below.
    int16_t& r = s.data.cursor_row;
    int16_t& c = s.data.cursor_column;
    switch (ch) {
        case 7: BEEP(); break;
        case 6: c = static_cast<int16_t>(std::max(0, c - 1)); break;
        case 10: ++r; break;
        case 13: c = 0; break;
        default: break;
    }
    // The line wraps when the next character arrives, not when the last column is filled. A text
    // that exactly fills the bottom line therefore does not scroll the window yet.
    if (c >= s.width()) {
        c = 0;
        ++r;
    }
    if (r >= s.height()) scroll(static_cast<int16_t>(r - s.height() + 1));
    if (ch == 7 || ch == 6 || ch == 10 || ch == 13) return;
    const char t = static_cast<char>(ch);
    put_cells(static_cast<int16_t>(s.inner.top + r), static_cast<int16_t>(s.inner.left + c), s.data.attribute, &t, 1);
    ++c;
}

void fill_pixels(const CellRect& r, uint8_t index) {
    const Geometry& g = geometry();
    // The overhang widens the area past the last cell, so no strip of old pixels is left at the
    // right edge.
    c_GFXKIT_RECK(r.left * g.cell_width, r.top * g.cell_height, (r.right - r.left) * g.cell_width + g.overhang,
                  (r.bottom - r.top) * g.cell_height, index, 0);
}

// Runs a routine with another window active (not raised), then the
// previous one again.
template <typename F>
void in_window(int16_t window, F f) {
    // Window 0 or below means the current window, so nothing is switched.
    if (window <= 0) {
        f();
        return;
    }
    const int16_t query = 0x102;
    const int16_t previous = BFENAKT(query, window);
    // If the window cannot be activated, the routine does not run, as its output would land in
    // another window.
    if (previous < 0) return;
    f();
    // A previous window of 0 means there is none to return to, and the new one stays active.
    if (previous != 0) {
        const int16_t mode = 2;
        BFENAKT(mode, previous);
    }
}

}  // namespace

int32_t beep_count() { return g_out.beeps; }
void textout_reset() { g_out = Output{}; }

}  // namespace screen

using namespace screen;

// Writes in a given colour and may reach into the frame. The keep-cursor flag in a positive colour
// leaves the cursor where it was; otherwise it moves behind the text.
int16_t BTEXTF(const int16_t& row, const int16_t& column, const int16_t& colour, const char* text, int32_t text_len) {
    const bool keep = colour > 0 && (colour & kColourKeepCursor) != 0;
    return write_window_text(row, column, attribute_of(colour), text, text_length(text, text_len), !keep, false,
                             kTxtBtextOutside);
}

int16_t GTEXTF(const int16_t& row, const int16_t& column, const int16_t& colour, const velk::addr32_t& text,
               const int32_t& length) {
    return BTEXTF(row, column, colour, velk::from_addr<const char>(text), length);
}

int16_t BTEXT(const int16_t& row, const int16_t& column, const char* text, int32_t text_len) {
    return write_window_text(row, column, text_state().data.attribute, text, text_length(text, text_len), true, false,
                             kTxtBtextOutside);
}

// Takes a finished attribute instead of a colour number and leaves the cursor alone.
int16_t BTEXTFD(const int16_t& row, const int16_t& column, const int16_t& attribute, const char* text,
                int32_t text_len) {
    return write_window_text(row, column, static_cast<uint16_t>(attribute), text, text_length(text, text_len), false,
                             false, kTxtBtextOutside);
}

// Shows the content of an input field: blanks appear as underscores, or each character as the mask
// while masking is on. Output ends at the inner right edge, so a field cannot write over the
// frame.
int16_t BTEXTE(const int16_t& row, const int16_t& column, const int16_t& colour, const char* text, int32_t text_len) {
    const int32_t n = text_length(text, text_len);
    if (row == kMaskOn) {
        g_out.masked = true;
        // Without a text the mask character used last remains in force.
        if (n > 0) g_out.mask = text[0];
        return 0;
    }
    if (row == kMaskOff) {
        g_out.masked = false;
        return 0;
    }
    std::string shown;
    try {
        // A copy is needed because the characters are replaced below and the caller's text must
        // stay as it is.
        shown.assign(text == nullptr ? "" : text, text == nullptr ? 0 : static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        // The field stays as it was drawn; the user is told, the caller gets -1.
        try {
            plat::message_box(window_text(kTxtFatalCaption), window_text(kTxtBtexteNoMemory), plat::Buttons::kOk,
                              plat::Icon::kError);
        } catch (const std::bad_alloc&) {
            // Not even the box had its memory: the answer still tells it.
        }
        return -1;
    }
    for (char& ch : shown) ch = g_out.masked ? g_out.mask : (ch == ' ' ? '_' : ch);
    const bool keep = colour > 0 && (colour & kColourKeepCursor) != 0;
    return write_window_text(row, column, attribute_of(colour), shown.data(), n, !keep, true, kTxtBtexteOutside);
}

int16_t BFTEXT(const int16_t& window, const int16_t& row, const int16_t& column, const int16_t& colour,
               const char* text, int32_t text_len) {
    int16_t rc = 0;
    in_window(window, [&] { rc = BTEXTF(row, column, colour, text, text_len); });
    return rc;
}

void BFLOEF(const int16_t& window) {
    in_window(window, [] { SCLR(); });
}

void BFATTZ(const int16_t& window, const int16_t& row, const int16_t& column, const int16_t& count,
            const int16_t& colour) {
    in_window(window, [&] { BATTZ(row, column, count, colour); });
}

// Takes screen cells, not window cells, and draws directly. No cell store keeps the text, so a
// repaint of the window at that place removes it.
void GRTEXT(const int16_t& row, const int16_t& column, const int16_t& colour, const char* text, int32_t text_len) {
    const Geometry& g = geometry();
    const int32_t n = std::min(text_length(text, text_len), static_cast<int32_t>(g.columns - column));
    if (n <= 0 || row < 0 || row >= g.rows || column < 0) return;
    c_GFXKIT_TEXT(row, column, static_cast<uint16_t>(BFARBE(colour)), text, n);
}

// Changes the store without drawing; the text shows at the next repaint. When no text length is
// given, the text must hold at least `count` characters.
void OUTBYTE(const int16_t& row, const int16_t& column, const char* text, int32_t text_len, const int16_t& attribute,
             const int16_t& count) {
    if (!text_current() || text == nullptr || count <= 0) return;
    const int32_t n = text_len > 0 ? std::min<int32_t>(count, text_len) : count;
    const TextState& s = text_state();
    store_cells(static_cast<int16_t>(s.inner.top + row), static_cast<int16_t>(s.inner.left + column),
                static_cast<uint16_t>(attribute), text, n);
}

void OUTCHR(const char& character) { out_char(static_cast<uint8_t>(character)); }

// A backquote ends the text just as a NUL does and is not written. PRIC is the way to put out
// every character.
void TNOUA(const char* text, int32_t text_len) {
    const int32_t n = text_length(text, text_len);
    for (int32_t i = 0; i < n && text[i] != '`' && text[i] != '\0'; ++i) out_char(static_cast<uint8_t>(text[i]));
}

void TNOU(const char* text, int32_t text_len) {
    TNOUA(text, text_len);
    TONL();
}

void TONL() {
    // The return comes first. After an exactly full line the cursor stands behind the last column,
    // and a line feed sent first would also wrap and go down two rows.
    out_char(13);
    out_char(10);
}

// Takes the length literally: 0 writes nothing, and neither NUL nor backquote ends the text.
void PRIC(const char* text, int32_t text_len) {
    if (text == nullptr) return;
    for (int32_t i = 0; i < text_len; ++i) out_char(static_cast<uint8_t>(text[i]));
}

// Writes a number right-aligned in 2 to 8 columns. One that does not fit becomes stars, so it
// cannot be misread: -1234 in width 4 gives ****.
void ITEXT(const int16_t& value, const int16_t& width) {
    const int w = std::clamp<int>(width, 2, 8);
    char buf[16];
    const int len = std::snprintf(buf, sizeof buf, "%*d", w, static_cast<int>(value));
    std::string s = len > w ? std::string(static_cast<size_t>(w), '*') : std::string(buf);
    TNOUA(s.data(), static_cast<int32_t>(s.size()));
}

void BATTZ(const int16_t& row, const int16_t& column, const int16_t& count, const int16_t& colour) {
    if (!text_current() || count <= 0) return;
    const TextState& s = text_state();
    if (!s.has_store) return;
    const int16_t f = s.frame, h = s.height(), w = s.width();
    // A run that leaves the window and its frame is refused as a whole, not cut as the text
    // routines do.
    if (row < -f || row > h - 1 + f || column < -f || column + count - 1 > w - 1 + f) return;
    // A positive value is a colour number to look up; 0 or a negative one is taken as the
    // attribute's bits.
    const uint16_t attribute = colour > 0 ? static_cast<uint16_t>(BFARBE(colour)) : static_cast<uint16_t>(colour);
    const auto r = static_cast<int16_t>(s.inner.top + row), c = static_cast<int16_t>(s.inner.left + column);
    store_attribute(r, c, count, attribute);
    redraw_from_store({r, c, static_cast<int16_t>(r + 1), static_cast<int16_t>(c + count)});
}

// Fills a block with one character, in the store first and then on the screen. The block may
// include the frame, which lets the frame itself be drawn this way.
void BFBLOCK(const int16_t& row, const int16_t& column, const int16_t& rows, const int16_t& columns,
             const int16_t& colour, const char* character, int32_t character_len) {
    if (!text_current()) return;
    const TextState& s = text_state();
    const int16_t h = s.height(), w = s.width();
    // A count of 0 or less reaches to the last inner row; a given count may go one further, onto
    // the frame. With height 20 and row -1, 22 rows cover the window and both frame rows.
    int32_t nr = rows <= 0 ? h - row : std::min<int32_t>(rows, h - row + 1);
    int32_t nc = columns <= 0 ? w - column : std::min<int32_t>(columns, w - column + 1);
    if (nr <= 0 || nc <= 0) return;
    const char ch = character != nullptr && character_len > 0 ? character[0] : ' ';
    const uint16_t attribute = colour > 0 ? static_cast<uint16_t>(BFARBE(colour)) : s.data.attribute;
    const auto top = static_cast<int16_t>(s.inner.top + row), left = static_cast<int16_t>(s.inner.left + column);
    // Cuts off what the limits above let through, such as the extra row in a window without a
    // frame.
    const CellRect block =
        intersect({top, left, static_cast<int16_t>(top + nr), static_cast<int16_t>(left + nc)}, s.outer);
    if (block.empty()) return;
    store_fill(block, ch, attribute);
    if (output_covered(block)) {
        redraw_from_store(block);
        return;
    }
    if (ch == ' ') {
        // Colours from 255 up carry the fill index in their low byte. Otherwise the background in
        // the attribute's high byte is used.
        fill_pixels(block, static_cast<uint8_t>(colour >= 255 ? colour & 0xFF : attribute >> 8));
        return;
    }
    // The run goes out in pieces from the stack: a frame or block is drawn
    // without memory, so a window's frame never fails half drawn.
    char run[256];
    std::memset(run, ch, sizeof run);
    const int32_t width = block.right - block.left;
    for (int16_t r = block.top; r < block.bottom; ++r)
        for (int32_t done = 0; done < width; done += static_cast<int32_t>(sizeof run)) {
            // A block 300 columns wide goes out as 256 and then 44 characters per row.
            const int32_t n = std::min(width - done, static_cast<int32_t>(sizeof run));
            c_GFXKIT_TEXT(r, static_cast<int16_t>(block.left + done), attribute, run, n);
        }
}

void SCLR() {
    if (!text_current()) return;
    TextState& s = text_state();
    const auto attribute = static_cast<uint16_t>(BFARBE(s.data.colour));
    store_fill(s.inner, ' ', attribute);
    // An uncovered window is cleared in one fill. A partly covered one goes through the store, so
    // the window above it is left standing.
    if (!s.partly)
        fill_pixels(s.inner, static_cast<uint8_t>(attribute >> 8));
    else if (s.has_store)
        redraw_from_store(s.inner);
    s.data.cursor_row = 0;
    s.data.cursor_column = 0;
}

void CURSOR(const int16_t& row, const int16_t& column) {
    if (!text_current()) return;
    TextState& s = text_state();
    // A position outside the inner area is ignored, and the cursor keeps its old place.
    if (row < 0 || row >= s.height() || column < 0 || column >= s.width()) return;
    s.data.cursor_row = row;
    s.data.cursor_column = column;
}

// Shape 11 draws a low bar at the cursor and 12 a full block. Shape 10 only redraws the cell at
// the cursor, and other shapes remove a cursor drawn earlier.
void BCURMD(const int16_t& shape) {
    if (!text_current()) return;
    const TextState& s = text_state();
    if (!s.has_store) return;
    const bool draws = shape == 11 || shape == 12;
    const bool drawn_here = g_out.cursor_window == s.window;
    // Another shape (INKEY's 0) only takes away a cursor that stands in this
    // window, at its cell: drawing the cell anew otherwise would put a cell
    // of the window on the screen while the screen under it is shown (the
    // peek key).
    const bool takes_away = !draws && shape != 10;
    if (takes_away && !drawn_here) return;
    // The remembered position is in screen cells, so it is used without adding the window's
    // corner. It may differ from the window's present cursor.
    const auto r = static_cast<int16_t>(takes_away ? g_out.cursor_row : s.inner.top + s.data.cursor_row);
    const auto c = static_cast<int16_t>(takes_away ? g_out.cursor_column : s.inner.left + s.data.cursor_column);
    uint8_t ch = 0;
    uint16_t attribute = 0;
    if (!store_read(r, c, ch, attribute)) return;
    const CellRect cell{r, c, static_cast<int16_t>(r + 1), static_cast<int16_t>(c + 1)};
    // Redrawing the cell from the store is what erases an old cursor, so it comes before any new
    // one is drawn.
    redraw_from_store(cell);
    if (drawn_here && r == g_out.cursor_row && c == g_out.cursor_column) g_out.cursor_window = -1;
    if (!draws || output_covered(cell)) return;
    const Geometry& g = geometry();
    const auto pair = static_cast<int16_t>(attribute);
    const auto index = static_cast<uint8_t>(CALCINVCOL(pair) & 0xFF);
    // The low bar is 5 pixels high, or the whole cell if that is lower, and stands on the cell's
    // bottom edge: with cells 16 high, in row 2 it starts at pixel 43.
    const int32_t bar = shape == 11 ? std::min<int32_t>(5, g.cell_height) : g.cell_height;
    c_GFXKIT_RECK(c * g.cell_width, (r + 1) * g.cell_height - bar, g.cell_width, bar, index, 0);
    g_out.cursor_window = s.window;
    g_out.cursor_row = r;
    g_out.cursor_column = c;
}

void FBCURS(const int16_t& row, const int16_t& column) {
    const Geometry& g = geometry();
    c_GFXKIT_RECK(column * g.cell_width, row * g.cell_height, g.cell_width, g.cell_height, 255, 1);
}

// Works on screen cells and bypasses the store. A second call with the same arguments takes the
// marking away, and the window outline in scroll.cpp relies on that.
void BFINVA(const int16_t& row, const int16_t& column, const int16_t& count, const int16_t& colour) {
    if (count <= 0) return;
    const Geometry& g = geometry();
    const int16_t pair = BFARBE(colour);
    const auto index = static_cast<uint8_t>(CALCINVCOL(pair) & 0xFF);
    c_GFXKIT_RECK(column * g.cell_width, row * g.cell_height, count * g.cell_width, g.cell_height, index, 1);
}

void BEEP() {
    ++g_out.beeps;
    plat::display_bell();
}

void GRWCLR() {}

void CH_MLD(const int16_t& kind) {
    // Kinds 0 to 2 have the texts 1580 to 1582; any other value shows 1583.
    const int k = kind >= 0 && kind <= 2 ? kind : 3;
    plat::message_box(screen::window_text(kTxtChinaCaption), screen::window_text(kTxtChinaCaption + 1 + k));
}
