// Text windows and their cell stores. A store covers the window's whole
// rectangle, frame included: first height x width characters, then as many
// 16-bit attributes, row by row. Every store operation is cut to that
// rectangle, so no operation reads or writes outside the block.
// The current text window's state lives in one TextState; it travels to and
// from the window's data on activation (message 1) and deactivation (2).
#include "screen/textwin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "block/heap.h"
#include "gfxkit/draw.h"
#include "screen/colors.h"
#include "screen/textout.h"

namespace screen {
namespace {

// Numbers of the texts passed to the protocol calls: a window whose size or place had to be
// changed, a window opened, and a call of NWIND with the wanted level and the active number.
constexpr int kTxtAdjusted = 1571;
constexpr int kTxtOpened = 1572;
constexpr int kTxtNwind = 1573;

// While a window is current, cursor, attribute and store address are up to date here and may be
// older in the window's own data until write_back. A window number of -1 means that no window is
// loaded.
TextState g_state;

// A view of one window's store.
struct Store {
    // A null base stands for "no store"; callers test valid() before they touch a cell, because
    // ch() and attr() check no bounds themselves.
    uint8_t* base = nullptr;
    CellRect rect;

    int32_t width() const { return rect.right - rect.left; }
    int32_t height() const { return rect.bottom - rect.top; }
    bool valid() const { return base != nullptr && width() > 0 && height() > 0; }
    // Takes absolute screen coordinates. With top 5, left 10 and a width of 20, cell (6, 12) has
    // index 1 * 20 + 2 = 22.
    size_t index(int16_t r, int16_t c) const { return static_cast<size_t>((r - rect.top) * width() + (c - rect.left)); }
    uint8_t& ch(int16_t r, int16_t c) const { return base[index(r, c)]; }
    // Attributes are put together from two bytes, low byte first, because they may start at an odd
    // offset: a 3 x 3 window has 9 characters, so its first attribute lies at byte 9.
    uint16_t attr(int16_t r, int16_t c) const {
        const uint8_t* p = base + static_cast<size_t>(width() * height()) + 2 * index(r, c);
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    void set_attr(int16_t r, int16_t c, uint16_t a) const {
        uint8_t* p = base + static_cast<size_t>(width() * height()) + 2 * index(r, c);
        p[0] = static_cast<uint8_t>(a & 0xFF);
        p[1] = static_cast<uint8_t>(a >> 8);
    }
};

// Works from the window's record, so it serves windows that are not current. The window flag is
// tested before the data is read as TextWindowData.
Store store_of(const WindowRecord& w) {
    if ((w.flags & kWinCellStore) == 0 || w.data == 0) return {};
    const auto* d = velk::from_addr<const TextWindowData>(w.data);
    if ((d->text_flags & kTextStore) == 0 || d->store == 0) return {};
    return {velk::from_addr<uint8_t>(d->store), rect_of(w)};
}

// Unlike store_of, takes the address and rectangle from the working copy, which is what the output
// routines keep up to date.
Store current_store() {
    if (!text_current() || !g_state.has_store || g_state.data.store == 0) return {};
    return {velk::from_addr<uint8_t>(g_state.data.store), g_state.outer};
}

// Draws one row's cells [from, to) of a store in runs of equal attribute,
// leaving out the cells covered by windows above `position` when asked.
void draw_row(const Store& s, int16_t r, int16_t from, int16_t to, int16_t position, bool check_cover) {
    int16_t c = from;
    while (c < to) {
        const uint16_t a = s.attr(r, c);
        // The cell at c matches its own attribute, so e ends at least one past c and the outer
        // loop moves on each time.
        int16_t e = c;
        while (e < to && s.attr(r, e) == a) ++e;
        // The whole run is tested first, so the test cell by cell is needed only where a window
        // above touches it.
        if (check_cover && covered_above(position, {r, c, static_cast<int16_t>(r + 1), e})) {
            // Runs of uncovered cells drawn as one text each: a glyph that
            // reaches into its neighbour cell keeps that pixel.
            const auto covered = [&](int16_t k) {
                return covered_above(position, {r, k, static_cast<int16_t>(r + 1), static_cast<int16_t>(k + 1)});
            };
            // For a run 10 to 19 with cells 13 to 15 covered, this draws 10 to 12 as one text and
            // 16 to 19 as another.
            for (int16_t k = c; k < e;) {
                if (covered(k)) {
                    ++k;
                    continue;
                }
                int16_t m = k;
                while (m < e && !covered(m)) ++m;
                c_GFXKIT_TEXT(r, k, a, reinterpret_cast<const char*>(&s.ch(r, k)), m - k);
                k = m;
            }
        } else {
            c_GFXKIT_TEXT(r, c, a, reinterpret_cast<const char*>(&s.ch(r, c)), e - c);
        }
        c = e;
    }
}

void draw_block(const Store& s, const CellRect& block, int16_t position, bool check_cover) {
    // The cut is needed here because draw_row reads its columns unchecked. An empty result draws
    // nothing.
    const CellRect b = intersect(block, s.rect);
    for (int16_t r = b.top; r < b.bottom; ++r) draw_row(s, r, b.left, b.right, position, check_cover);
}

// Turns cells into pixels. The width gets the overhang on top: columns 2 to 4 at a cell width of 8
// and an overhang of 1 start at x = 16 and are 25 pixels wide.
void fill_pixels(const CellRect& r, uint8_t index) {
    const Geometry& g = geometry();
    c_GFXKIT_RECK(r.left * g.cell_width, r.top * g.cell_height, (r.right - r.left) * g.cell_width + g.overhang,
                  (r.bottom - r.top) * g.cell_height, index, 0);
}

// Repaint of a text window from its store (or its background colour).
void repaint_window(const WindowRecord& w, const CellRect& area) {
    const CellRect a = intersect(area, rect_of(w));
    if (a.empty()) return;
    const Store s = store_of(w);
    if (s.valid()) {
        // Covered cells are looked for only if the window is marked as partly covered; otherwise
        // each run goes out in one call.
        draw_block(s, a, position_of(w.number), (w.flags & kWinPartly) != 0);
        return;
    }
    const auto* d = velk::from_addr<const TextWindowData>(w.data);
    // The high byte of the attribute is the background: 0x1F07 fills with colour index 0x1F.
    const auto attr = static_cast<uint16_t>(BFARBE(d->colour));
    fill_pixels(a, static_cast<uint8_t>(attr >> 8));
}

// Copies the window's data into the working state and derives the rectangles from the record, so
// it must run again whenever the window moves or changes size. A framed window on rows 5 to 14
// gets inner rows 6 to 13.
void load_current(const WindowRecord& w) {
    auto* d = velk::from_addr<TextWindowData>(w.data);
    g_state.data = *d;
    g_state.outer = rect_of(w);
    g_state.frame = (d->text_flags & kTextFramed) ? 1 : 0;
    const int16_t f = g_state.frame;
    g_state.inner = {static_cast<int16_t>(w.top + f), static_cast<int16_t>(w.left + f),
                     static_cast<int16_t>(w.bottom - f), static_cast<int16_t>(w.right - f)};
    g_state.has_store = (d->text_flags & kTextStore) != 0 && d->store != 0;
    g_state.partly = (w.flags & kWinPartly) != 0;
    g_state.window = w.number;
}

// Only the first 16 bytes go back. A field placed behind them would lose its changes when the
// window is deactivated.
void write_back(TextWindowData* d) { std::memcpy(d, &g_state.data, 16); }

// Returns 0 also when no store is wanted or the area is empty; otherwise the heap's code, or -1 if
// it reports success without an address. The address is cleared first, so a failure leaves the
// window without a store and not with an old pointer.
int32_t allocate_store(const WindowRecord& w, TextWindowData* d) {
    d->store = 0;
    if ((d->text_flags & kTextStore) == 0) return 0;
    // Three bytes a cell, one for the character and two for the attribute: 25 x 80 cells take 6000
    // bytes.
    const int32_t size = (w.bottom - w.top) * (w.right - w.left) * 3;
    if (size <= 0) return 0;
    velk::addr32_t a = 0;
    const int32_t rc = HEAP_ALLO4(size, a);
    if (rc != 0 || a == 0) return rc != 0 ? rc : -1;
    std::memset(velk::from_addr<void>(a), 0, static_cast<size_t>(size));
    d->store = a;
    return 0;
}

// Clearing the address makes a second call harmless, and free_store is used both on closing and on
// resizing.
void free_store(TextWindowData* d) {
    if (d->store != 0) HEAP_FREE(d->store);
    d->store = 0;
}

// Called by the window stack for each message to a text window. The data pointer is the block made
// in open_window_body; a result other than 0 on opening refuses the window.
int16_t text_handler(const int16_t& message, WindowRecord* w, velk::addr32_t data) {
    auto* d = velk::from_addr<TextWindowData>(data);
    if (d == nullptr) return 0;
    // True only if the working copy belongs to this window; only then may it be written back or
    // refreshed.
    const bool current = g_state.window == w->number && text_current();
    switch (message) {
        case kWmOpened: {
            const int32_t rc = allocate_store(*w, d);
            if (rc != 0) return static_cast<int16_t>(rc);
            d->cursor_row = d->cursor_column = 0;
            d->attribute = static_cast<uint16_t>(BFARBE(d->colour));
            d->number = w->number;
            // Drops whatever was loaded, so the activation that follows finds no current window
            // and loads the new one.
            g_state.window = -1;
            return 0;
        }
        case kWmActivated:
            // Loading again would overwrite the newer cursor and attribute in the working copy
            // with the older ones in the window's data.
            if (!current) load_current(*w);
            return 0;
        case kWmDeactivated:
            if (current) {
                write_back(d);
                g_state.window = -1;
            }
            return 0;
        case kWmClosed:
            // Nothing is written back, as the data is about to go; the state is only detached, so
            // later output finds no current window.
            if (current) g_state.window = -1;
            free_store(d);
            return 0;
        case 11:
        case 13:
        case 12:
        case 14: {
            // output_covered relies on this copy of the flag, so it must follow each change of
            // cover before anything is drawn.
            if (current) g_state.partly = (w->flags & kWinPartly) != 0;
            CellRect area = rect_of(*w);
            // Messages 11 and 13 repaint only the block that BFBLGR reports; 12 and 14 repaint the
            // whole window.
            if (message == 11 || message == 13) {
                int16_t a = 0, b = 0, c = 0, e = 0;
                const int16_t mode = 1;
                BFBLGR(mode, a, b, c, e);
                // The last two values are a height and a width, not end positions: 3, 5, 2, 10
                // becomes rows 3 to 4 and columns 5 to 14.
                area = {a, b, static_cast<int16_t>(a + c), static_cast<int16_t>(b + e)};
            }
            repaint_window(*w, area);
            return 0;
        }
        case kWmMoved:
            if (current) {
                // Writing back first keeps cursor and attribute, since load_current then reads
                // them from the data again together with the new position. The store stays valid
                // because its cells are counted from the window's corner.
                write_back(d);
                load_current(*w);
            }
            repaint_window(*w, rect_of(*w));
            return 0;
        case kWmResized: {
            // Must come before free_store: the write-back also sets the store address in the data,
            // and after the release it would bring the freed address back.
            if (current) write_back(d);
            free_store(d);
            // The row length has changed, so the old cells cannot be kept; the new store starts
            // zeroed and the cursor returns to the first cell. If the heap refuses, the window
            // goes on without a store and the code is returned.
            const int32_t rc = allocate_store(*w, d);
            d->cursor_row = d->cursor_column = 0;
            d->attribute = static_cast<uint16_t>(BFARBE(d->colour));
            if (current) {
                // draw_frame and SCLR work on the current state, so the new rectangles and store
                // address must be loaded before them.
                load_current(*w);
                draw_frame();
                SCLR();
            }
            return static_cast<int16_t>(rc);
        }
        default: return 0;
    }
}

// Row or column from a position code (see SWIND).
int16_t place(int16_t code, bool is_row, int16_t f, int16_t h, int16_t w) {
    // The result is the first row or column of the whole window, frame included, while h and w are
    // the size without frame. That is why f is taken off in each case.
    const Geometry& g = geometry();
    // With no window on the stack, the whole screen takes the place of the active window.
    CellRect act{0, 0, g.rows, g.columns};
    int16_t p = 0;
    if (const WindowRecord* a = window_at(active_position())) {
        act = rect_of(*a);
        p = (a->flags & kWinFramed) ? 1 : 0;
    }
    const int16_t screen = is_row ? g.rows : g.columns;
    const int16_t size = is_row ? h : w;
    const int16_t a_first = is_row ? act.top : act.left;
    const int16_t a_end = is_row ? act.bottom : act.right;
    auto in = [code](int lo, int hi) { return code >= lo && code <= hi; };
    // Also the result for codes between the bands, such as 1500; open_window_body later pulls such
    // positions back onto the screen.
    int v = code - f;
    if (code < 800) {
        v = code - f;
    } else if (in(800, 1200)) {
        // Centred on the screen, shifted by code - 1000. With 25 rows, a height of 10 and a frame,
        // code 1000 gives 7 - 1 = 6, so the text starts at row 7.
        v = (screen - size) / 2 + (code - 1000) - f;
    } else if (in(1800, 2200)) {
        // Counted from the active window's outer edge: code 2003 with that edge at 10 puts the
        // text at 13 and a frame at 12.
        v = a_first + (code - 2000) - f;
    } else if (in(2800, 3200)) {
        // Centred over the active window: for rows 4 to 13, a height of 6 and a frame, (4 + 14 -
        // 6) / 2 - 1 = 5.
        v = (a_first + a_end - size) / 2 + (code - 3000) - f;
    } else if (!is_row) {
        v = code - f;
    } else if (in(3800, 4200)) {
        // Below the active window. If both have frames, the new top frame lies on the old bottom
        // frame: with an end of 10, 10 + 1 - 1 - 1 = 9. If neither has one, a row stays free
        // between them.
        v = a_end + 1 - p + (code - 4000) - f;
    } else if (in(4800, 5200)) {
        v = a_end + 1 - p + (code - 5000) - f;
        // Without room below, the window goes above the active one. With 25 rows, an active window
        // on rows 15 to 19, a height of 5 and both framed, 19 + 7 passes 25, so v becomes 15 - 1 +
        // 1 - 5 - 1 = 9 and the two frames share row 15.
        if (v + size + 2 * f > g.rows) {
            v = act.top - 1 + p - (code - 5000) - size - f;
            if (v < 0) v = g.rows - size - f;
        }
    } else if (in(5800, 6200)) {
        // Lines up the end of the text area with the active window's end: end 20, height 5 and a
        // frame give 14, so the text fills rows 15 to 19.
        v = a_end + (code - 6000) - (size + 2 * f) + f;
    }
    return static_cast<int16_t>(v);
}

// Places and cuts the window, makes its data block and puts it on the stack with text_handler. The
// block's address goes out through data, so that open_window can still release it if memory runs
// out on the way.
int16_t open_window_body(bool join, int16_t row_code, int16_t column_code, int16_t height, int16_t width,
                         int16_t colour, int16_t options, velk::addr32_t& data) {
    const Geometry& g = geometry();
    const int16_t f = (options & kOptFramed) ? 1 : 0;
    int top = place(row_code, true, f, height, width);
    int left = place(column_code, false, f, height, width);
    int oh = height + 2 * f, ow = width + 2 * f;
    bool adjusted = false;
    // The size is cut first, so that the shifts after it cannot give a negative start; the last
    // two tests then catch negative codes. On 25 rows, a framed height of 30 becomes 25 and starts
    // at row 0.
    if (oh > g.rows) oh = g.rows, adjusted = true;
    if (ow > g.columns) ow = g.columns, adjusted = true;
    if (top + oh > g.rows) top = g.rows - oh, adjusted = true;
    if (left + ow > g.columns) left = g.columns - ow, adjusted = true;
    if (top < 0) top = 0, adjusted = true;
    if (left < 0) left = 0, adjusted = true;
    if (adjusted) protocol_text(kTxtAdjusted);

    // A store is the default; the option takes it away, and repaints then show only the background
    // colour.
    const auto text_flags = static_cast<uint16_t>((f ? kTextFramed : 0) | ((options & kOptNoStore) ? 0 : kTextStore));
    auto new_data = [&]() -> velk::addr32_t {
        velk::addr32_t a = 0;
        if (HEAP_ALLO4(static_cast<int32_t>(sizeof(TextWindowData)), a) != 0 || a == 0) return 0;
        auto* d = velk::from_addr<TextWindowData>(a);
        *d = TextWindowData{};
        d->text_flags = text_flags;
        d->colour = colour;
        return a;
    };
    data = new_data();
    if (data == 0) return -1;

    // The text flags are taken over bit for bit, so they must agree with the window flags:
    // store_of and place test kWinCellStore and kWinFramed, which are not set separately here.
    auto flags = static_cast<uint16_t>(text_flags | kWinHandler);
    if ((options & kOptNoSave) == 0) flags |= kWinSaved;
    if (options & kOptBackground) flags |= kWinBackground;
    const auto flags16 = static_cast<int16_t>(flags);
    const WindowHandler handler = text_handler;
    const int16_t mode = join ? 4 : 0;
    int16_t parent = 0;
    if (!join) {
        const int16_t key = 0;
        parent = BF_INFO(key);
    }

    auto attempt = [&](int16_t t, int16_t l, int16_t h, int16_t w) {
        // data is captured by reference, so the second attempt passes the block that is valid by
        // then.
        const int16_t n = BFENAUF(mode, t, l, h, w, parent, flags16, handler, data);
        if (n >= 0) return n;
        // Refused by the handler, the window stays on the stack: take it off
        // again (which frees the data); the fallback gets a fresh block.
        for (int32_t p = 1; p <= window_count(); ++p)
            if (window_at(p)->data == data) {
                // The number is copied before BFENZU takes the window, and with it the record, off
                // the stack.
                const int16_t stuck = window_at(p)->number, zero = 0;
                // taking back a window the handler refused: nothing of it is kept.
                (void)BFENZU(zero, stuck);
                data = 0;
                break;
            }
        return n;
    };
    int16_t number = attempt(static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(oh),
                             static_cast<int16_t>(ow));
    if (number < 0) {
        // If the first attempt failed before the window reached the stack, its block is still
        // owned here and is used again; otherwise a new one is needed.
        if (data == 0) data = new_data();
        if (data == 0) return number;
        // Last resort: a window of 10 x 10 cells, frame included, at row 1, column 1.
        number = attempt(1, 1, 10, 10);
        if (number < 0) {
            // A block still held at this point belongs to no window, so nobody else would release
            // it.
            if (data != 0) HEAP_FREE(data);
            return number;
        }
    }
    protocol_text_number(kTxtOpened, number);
    if (f) draw_frame();
    SCLR();
    return number;
}

// Memory refused anywhere on the way (the saved background, the drawing)
// takes away whatever this opening put on the stack, with its window data,
// and gives the caller's window its output back: the caller gets -1, as
// for a window data block the heap refused.
int16_t open_window(bool join, int16_t row_code, int16_t column_code, int16_t height, int16_t width, int16_t colour,
                    int16_t options) {
    const int16_t key = 0;
    const int16_t caller = BF_INFO(key);
    int16_t before[kMaxWindows] = {};
    const int16_t had = window_count();
    // Windows are remembered by number and not by position, because positions shift as windows are
    // opened and closed.
    for (int16_t p = 1; p <= had && p <= kMaxWindows; ++p) before[p - 1] = window_at(p)->number;
    velk::addr32_t data = 0;
    try {
        return open_window_body(join, row_code, column_code, height, width, colour, options, data);
    } catch (const std::bad_alloc&) {
        bool data_on_stack = false;
        for (int32_t p = window_count(); p >= 1; --p) {
            const int16_t number = window_at(p)->number;
            // Read before the window is closed; the record cannot be relied on afterwards.
            const velk::addr32_t held = window_at(p)->data;
            if (std::find(before, before + had, number) != before + had) {
                data_on_stack = data_on_stack || (data != 0 && held == data);
                continue;
            }
            const int16_t zero = 0;
            (void)BFENZU(zero, number);  // frees its window data; a window of this failed open, nothing kept
            // Closing released the block through the window, so the address is cleared to prevent
            // a second release below.
            if (held == data) data = 0;
            // The loop's own step brings p back to the new top, so no window is passed over.
            p = window_count() + 1;  // the stack changed: look again from the top
        }
        if (data != 0 && !data_on_stack) HEAP_FREE(data);
        // Activates the caller's window again only if another one is active now and the caller's
        // is still on the stack.
        if (caller > 0 && BF_INFO(key) != caller && position_of(caller) != 0) {
            const int16_t only = 2;  // the stack's order stays
            BFENAKT(only, caller);
        }
        return -1;
    }
}

}  // namespace

TextState& text_state() { return g_state; }
// The number alone is not enough: the window may have left the stack while the state still names
// it.
bool text_current() { return g_state.window != -1 && position_of(g_state.window) != 0; }
// Only forgets the state; the stores belong to the windows and are not released here.
void textwin_reset() { g_state = TextState{}; }

// The stack is searched only for a window marked as partly covered, which keeps ordinary output
// cheap.
bool output_covered(const CellRect& r) {
    if (!g_state.partly) return false;
    const int16_t p = position_of(g_state.window);
    return p != 0 && covered_above(p, r);
}

void store_cells(int16_t row, int16_t column, uint16_t attribute, const char* text, int32_t count) {
    const Store s = current_store();
    if (!s.valid() || row < s.rect.top || row >= s.rect.bottom) return;
    for (int32_t i = 0; i < count; ++i) {
        // Counted in 32 bits, so a long text cannot wrap round. Cells left of the window still use
        // up their characters: "ABCDE" at column 8 in a window of columns 10 to 11 stores C and D.
        const int32_t c = column + i;
        if (c < s.rect.left) continue;
        if (c >= s.rect.right) break;
        s.ch(row, static_cast<int16_t>(c)) = static_cast<uint8_t>(text[i]);
        s.set_attr(row, static_cast<int16_t>(c), attribute);
    }
}

void put_cells(int16_t row, int16_t column, uint16_t attribute, const char* text, int32_t count) {
    if (count <= 0 || !text_current()) return;
    const CellRect r{row, column, static_cast<int16_t>(row + 1), static_cast<int16_t>(column + count)};
    if (!output_covered(r)) c_GFXKIT_TEXT(row, column, attribute, text, count);
    // The store is written even when drawing is left out, so a later repaint can show the text.
    store_cells(row, column, attribute, text, count);
}

void store_fill(const CellRect& block, char ch, uint16_t attribute) {
    const Store s = current_store();
    if (!s.valid()) return;
    const CellRect b = intersect(block, s.rect);
    for (int16_t r = b.top; r < b.bottom; ++r)
        for (int16_t c = b.left; c < b.right; ++c) {
            s.ch(r, c) = static_cast<uint8_t>(ch);
            s.set_attr(r, c, attribute);
        }
}

void store_attribute(int16_t row, int16_t column, int32_t count, uint16_t attribute) {
    const Store s = current_store();
    if (!s.valid() || row < s.rect.top || row >= s.rect.bottom) return;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = column + i;
        if (c < s.rect.left) continue;
        if (c >= s.rect.right) break;
        const auto cc = static_cast<int16_t>(c);
        // kInverse is a request and not a value to store: it swaps the two bytes, so 0x1F07
        // becomes 0x071F, and a second call restores it.
        if (attribute == kInverse) {
            const uint16_t a = s.attr(row, cc);
            s.set_attr(row, cc, static_cast<uint16_t>((a >> 8) | ((a & 0xFF) << 8)));
        } else {
            s.set_attr(row, cc, attribute);
        }
    }
}

// A negative value moves the rows up, a positive one down. Rows that receive nothing keep their
// old cells, so the caller must fill them.
void store_shift_rows(const CellRect& block, int16_t by) {
    const Store s = current_store();
    if (!s.valid() || by == 0) return;
    const CellRect b = intersect(block, s.rect);
    if (b.empty()) return;
    auto copy_row = [&](int16_t from, int16_t to) {
        for (int16_t c = b.left; c < b.right; ++c) {
            s.ch(to, c) = s.ch(from, c);
            s.set_attr(to, c, s.attr(from, c));
        }
    };
    // Moving up runs from the top, so each row is read before it is overwritten: rows 5 to 9 by -2
    // put 7, 8, 9 into 5, 6, 7 and leave 8 and 9.
    if (by < 0) {
        for (int16_t r = b.top; r < b.bottom; ++r)
            if (r - by < b.bottom) copy_row(static_cast<int16_t>(r - by), r);
    } else {
        // Moving down runs from the bottom for the same reason: by 2, rows 7, 6, 5 go to 9, 8, 7.
        for (int16_t r = static_cast<int16_t>(b.bottom - 1); r >= b.top; --r)
            if (r - by >= b.top) copy_row(static_cast<int16_t>(r - by), r);
    }
}

// On false, both outputs are left as they were.
bool store_read(int16_t row, int16_t column, uint8_t& ch, uint16_t& attribute) {
    const Store s = current_store();
    if (!s.valid() || row < s.rect.top || row >= s.rect.bottom || column < s.rect.left || column >= s.rect.right)
        return false;
    ch = s.ch(row, column);
    attribute = s.attr(row, column);
    return true;
}

void redraw_from_store(const CellRect& block) {
    const Store s = current_store();
    if (!s.valid()) return;
    draw_block(s, block, position_of(g_state.window), g_state.partly);
}

void draw_frame() {
    if (!text_current() || g_state.frame == 0) return;
    // Height and width are those of the inner area, and positions count from its corner. Row -1
    // and row h are therefore the frame rows: a 10 x 30 window has its lower right corner at (8,
    // 28).
    const int16_t h = g_state.height(), w = g_state.width(), colour = g_state.data.colour;
    const int16_t m1 = -1, one = 1, zero = 0;
    auto block = [&](int16_t r, int16_t c, int16_t rows, int16_t cols, uint8_t ch) {
        const char text = static_cast<char>(ch);
        // A window with no inner rows or columns gets its corners but no sides.
        if (rows > 0 && cols > 0) BFBLOCK(r, c, rows, cols, colour, &text, 1);
    };
    block(m1, m1, one, one, 0xC9);
    block(m1, zero, one, w, 0xCD);
    block(m1, w, one, one, 0xBB);
    block(zero, m1, h, one, 0xBA);
    block(zero, w, h, one, 0xBA);
    block(h, m1, one, one, 0xC8);
    block(h, zero, one, w, 0xCD);
    block(h, w, one, one, 0xBC);
}

bool window_cell(int16_t window, int16_t row, int16_t column, uint8_t& ch, uint16_t& attribute) {
    const int16_t p = position_of(window);
    if (p == 0) return false;
    const WindowRecord& w = *window_at(p);
    Store s = store_of(w);
    if (!s.valid()) return false;
    // The current window's working copy may hold a newer store address.
    if (g_state.window == window && g_state.has_store) s.base = velk::from_addr<uint8_t>(g_state.data.store);
    const auto* d = velk::from_addr<const TextWindowData>(w.data);
    if (d == nullptr) return false;  // a window without text data has no cells of its own
    const int16_t f = (d->text_flags & kTextFramed) ? 1 : 0;
    // Row and column count from the text area, so -1 reaches a frame's first row or column.
    const auto r = static_cast<int16_t>(w.top + f + row), c = static_cast<int16_t>(w.left + f + column);
    // The limit is the outer rectangle, so frame cells can be read too; window_row depends on
    // this.
    if (r < s.rect.top || r >= s.rect.bottom || c < s.rect.left || c >= s.rect.right) return false;
    ch = s.ch(r, c);
    attribute = s.attr(r, c);
    return true;
}

std::string window_row(int16_t window, int16_t row) {
    std::string out;
    uint8_t ch = 0;
    uint16_t a = 0;
    // Reading ends at the first cell outside the window. A framed window 12 columns wide gives 11
    // characters, the last from the frame, which is removed below.
    for (int16_t c = 0; window_cell(window, row, c, ch, a); ++c) out.push_back(static_cast<char>(ch));
    const int16_t p = position_of(window);
    if (p != 0) {
        const auto* d = velk::from_addr<const TextWindowData>(window_at(p)->data);
        if (d != nullptr && d->text_flags & kTextFramed && !out.empty()) out.pop_back();  // the right frame column
    }
    return out;
}

bool screen_cell(int16_t row, int16_t column, uint8_t& ch, uint16_t& attribute) {
    // Goes from the top of the stack down; the first window that contains the cell decides. If it
    // has no store, the answer is false, as the windows beneath are hidden there.
    for (int16_t i = window_count(); i >= 1; --i) {
        const WindowRecord& w = *window_at(i);
        const CellRect r = rect_of(w);
        if (row < r.top || row >= r.bottom || column < r.left || column >= r.right) continue;
        const auto* d = velk::from_addr<const TextWindowData>(w.data);
        if ((w.flags & kWinCellStore) == 0 || d == nullptr) return false;
        const int16_t f = (d->text_flags & kTextFramed) ? 1 : 0;
        // Takes off the origin and frame that window_cell adds again.
        return window_cell(w.number, static_cast<int16_t>(row - w.top - f), static_cast<int16_t>(column - w.left - f),
                           ch, attribute);
    }
    return false;
}

}  // namespace screen

using namespace screen;

int16_t SWIND(const int16_t& row_code, const int16_t& column_code, const int16_t& height, const int16_t& width,
              const int16_t& colour, const int16_t& options) {
    return open_window(false, row_code, column_code, height, width, colour, options);
}

int16_t DWIND(const int16_t& row_code, const int16_t& column_code, const int16_t& height, const int16_t& width,
              const int16_t& colour, const int16_t& options) {
    return open_window(true, row_code, column_code, height, width, colour, options);
}

int16_t NWIND(const int16_t& level) {
    const int16_t key = 0;
    const int16_t active = BF_INFO(key);
    protocol_text_two(kTxtNwind, level, active);
    if (level >= 0) {
        // The high byte of the active number stays and the low byte selects the level: active
        // 0x0203 with level 1 gives 0x0201. A negative level only asks for the present one.
        const auto target = static_cast<int16_t>((active & 0xFF00) | (level & 0xFF));
        if (target != active) {
            const int16_t mode = 2;
            const int16_t rc = BFENAKT(mode, target);
            if (rc < 0) return rc;
        }
    }
    // Asked for again, since the activation above may have changed the active window.
    return static_cast<int16_t>(BF_INFO(key) & 0xFF);
}

void RWIND() { close_active_group(); }

// Converts positions in the direction given by mode. Modes 0 to 2 tell in the result whether the
// position lies in the text area; the other modes return 1. With no current window, origin and
// size are 0, so modes 0 to 2 return 0.
int16_t ABSCUR(const int16_t& mode, int16_t& absolute_row, int16_t& absolute_column, int16_t& relative_row,
               int16_t& relative_column) {
    const TextState& s = g_state;
    const Geometry& g = geometry();
    const bool cur = text_current();
    const int16_t top = cur ? s.inner.top : 0, left = cur ? s.inner.left : 0;
    const int16_t h = cur ? s.height() : 0, w = cur ? s.width() : 0;
    switch (mode) {
        case 0:
            relative_row = cur ? s.data.cursor_row : 0;
            relative_column = cur ? s.data.cursor_column : 0;
            absolute_row = static_cast<int16_t>(top + relative_row);
            absolute_column = static_cast<int16_t>(left + relative_column);
            break;
        case 1:
            // With the text area at row 6, column 11, the absolute position (8, 15) becomes (2,
            // 4).
            relative_row = static_cast<int16_t>(absolute_row - top);
            relative_column = static_cast<int16_t>(absolute_column - left);
            break;
        case 2:
            absolute_row = static_cast<int16_t>(relative_row + top);
            absolute_column = static_cast<int16_t>(relative_column + left);
            break;
        case 3:
            absolute_row = top;
            absolute_column = left;
            relative_row = h;
            relative_column = w;
            return 1;
        case 4:
            absolute_row = g.rows;
            absolute_column = g.columns;
            relative_row = g.cell_height;
            relative_column = g.cell_width;
            return 1;
        case 5:
            absolute_row = static_cast<int16_t>(top * g.cell_height);
            absolute_column = static_cast<int16_t>(left * g.cell_width);
            relative_row = static_cast<int16_t>(h * g.cell_height);
            relative_column = static_cast<int16_t>(w * g.cell_width);
            return 1;
        // Modes 6 and 7 convert between cells and pixels on the whole screen: the absolute pair
        // holds cells, the relative pair pixels.
        case 6:
            relative_row = static_cast<int16_t>(absolute_row * g.cell_height);
            relative_column = static_cast<int16_t>(absolute_column * g.cell_width);
            return 1;
        case 7:
            // With a cell size of 0, the output is left unchanged instead of dividing by it.
            if (g.cell_height > 0) absolute_row = static_cast<int16_t>(relative_row / g.cell_height);
            if (g.cell_width > 0) absolute_column = static_cast<int16_t>(relative_column / g.cell_width);
            return 1;
        default: return 1;
    }
    return relative_row >= 0 && relative_row < h && relative_column >= 0 && relative_column < w ? 1 : 0;
}

int16_t WINPOS(const int16_t& mode, int16_t& row, int16_t& column, const int16_t& height, const int16_t& width) {
    const Geometry& g = geometry();
    const int16_t R = g.rows, C = g.columns;
    // Past this test, R - height and C - width are not negative, which std::clamp needs for its
    // bounds.
    if (height > R || width > C) return 0;
    auto clamp_col = [&](int v) { return static_cast<int16_t>(std::clamp(v, 0, C - width)); };
    auto clamp_row = [&](int v) { return static_cast<int16_t>(std::clamp(v, 0, R - height)); };
    if (mode == 1) {
        int16_t result = 1;
        // Mode 1 keeps the given row if the window fits from there, or else moves above it. With
        // 25 rows, row 18 and height 10 give 18 - 10 - 1 = 7, so rows 7 to 16 are used and row 18
        // stays visible.
        if (R - row > height) {
            // stays
        } else if (row >= height) {
            row = static_cast<int16_t>(row - height - 1);
            if (row < 0) row = 0;
        } else {
            // No room on either side: the row is left alone, but the column is still corrected
            // below.
            result = 0;
        }
        if (column + width > C) column = static_cast<int16_t>(C - width);
        return result;
    }
    if (mode == 2 || mode == 3) {
        // Mode 2 avoids the single given cell, mode 3 the current window's text area; without a
        // current window, mode 3 acts like mode 2. The sides are tried in the order right, below,
        // above, left.
        int ar = row, ac = column, ah = 1, aw = 1;
        if (mode == 3 && text_current()) {
            ar = g_state.inner.top;
            ac = g_state.inner.left;
            ah = g_state.height();
            aw = g_state.width();
        }
        if (ac + aw + width <= C) {
            column = static_cast<int16_t>(ac + aw);
            row = clamp_row(ar);
            return 1;
        }
        // May be negative if the new window is wider than the area, hence the clamp: column 2,
        // area width 10 and width 30 give 2 - 10 = -8, which becomes 0.
        const int centred = ac + (aw - width) / 2;
        if (ar + ah + height <= R) {
            row = static_cast<int16_t>(ar + ah);
            column = clamp_col(centred);
            return 1;
        }
        if (ar - height >= 0) {
            row = static_cast<int16_t>(ar - height);
            column = clamp_col(centred);
            return 1;
        }
        if (ac - width >= 0) {
            column = static_cast<int16_t>(ac - width);
            row = clamp_row(ar);
            return 1;
        }
    }
    // Reached by other modes and when no side has room. The window goes to the corner with more
    // space, judged from the given position: row 20 of 25 gives row 0, and column 10 of 80 with
    // width 30 gives column 50.
    const int below = R - row, above = row;
    row = below < above ? 0 : static_cast<int16_t>(R - height);
    const int right = C - column, leftroom = column;
    column = right >= leftroom ? static_cast<int16_t>(C - width) : 0;
    return 1;
}
