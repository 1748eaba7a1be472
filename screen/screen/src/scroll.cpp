// Scroll bars and block shifting. A scroll bar is a registry object bound
// to its window; its arrows and track are key fields of that window's
// table, so a click on them reaches SCB_POS as minus their codes.
#include "screen/scroll.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfxkit/maps.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"

namespace screen {
namespace {

constexpr char kTrack = '\xb1';  // the shaded block
constexpr char kThumb = '\xdb';  // the full block
// These are the arrow glyphs' codes in the screen font. BFTEXT and TASTEXT take them as text, so
// they never pass through the control codes of out_char.
constexpr char kArrowUp = 24, kArrowDown = 25, kArrowRight = 26, kArrowLeft = 27;
constexpr int16_t kBarColour = 15;
constexpr int16_t kRelative = 0x0001;
// Two settings share one argument: the low byte says that positions are window-relative, the high
// byte carries the highlight flag of the key field.
constexpr int16_t kArrowOptions = kRelative | (kFieldHighlight << 8);

// SCB_POS compares its key with these positive codes, while the bar's own fields arrive negated,
// so with a positive field code the two groups cannot meet. The filter branch of shift_handler
// uses 256 to 259 as plain numbers.
enum Key : int16_t {
    kUp = 256,
    kDown = 257,
    kRight = 258,
    kLeft = 259,
    kPageUp = 260,
    kPageDown = 261,
    kHome = 266,
    kEnd = 267
};

// The bar only tells the registry its record size and answers 0 to everything else. The function's
// address does a second job: bar_of uses it to recognise a record as a scroll bar.
int32_t bar_handler(const int16_t& message, void*, void*, void*) {
    return message == kPozMsgSize ? static_cast<int32_t>(sizeof(ScrollBar)) : 0;
}

// A handle counts as a scroll bar only if its record carries bar_handler. The handle of another
// object, such as a window shift, therefore gives null instead of having its record read with the
// wrong layout.
ScrollBar* bar_of(int16_t handle) {
    velk::addr32_t rec = 0;
    if (POZ_ZEIG(handle, rec) != 0 || rec == 0) return nullptr;
    auto* bar = velk::from_addr<ScrollBar>(rec);
    const PozHandler mine = bar_handler;
    if (bar->head.handler != velk::to_addr(reinterpret_cast<const void*>(mine))) return nullptr;
    return bar;
}

bool horizontal(const ScrollBar& b) { return (b.options & kScbHorizontal) != 0; }

// The window-relative cell of track cell i.
void track_cell(const ScrollBar& b, int i, int16_t& row, int16_t& column) {
    // The extra 1 skips the first arrow. A vertical bar at row 5 with length 10 has its arrows in
    // rows 5 and 14 and its track cells 0 to 7 in rows 6 to 13.
    row = static_cast<int16_t>(horizontal(b) ? b.row : b.row + 1 + i);
    column = static_cast<int16_t>(horizontal(b) ? b.column + 1 + i : b.column);
}

// The bar's own window is passed on, so the cell lands there even while another window is active.
void draw_cell(const ScrollBar& b, int i, char ch) {
    int16_t row = 0, column = 0;
    track_cell(b, i, row, column);
    const int16_t colour = kBarColour;
    BFTEXT(b.window, row, column, colour, &ch, 1);
}

// Scales the current item to a track cell and redraws only when that cell changes. With 10 track
// cells and 100 items, one step is 100 / 9 = 11.1 items, so item 50 gives 4.5 and the thumb stands
// in cell 4.
void draw_thumb(ScrollBar& b) {
    const int span = b.track_length - 1;
    int16_t cell = -1;
    // A track of one cell or none leaves nothing to divide by, and a bar without items has no
    // position. The cell then stays -1, which means no thumb.
    if (span > 0 && b.items > 0) {
        const double per_cell = static_cast<double>(b.items) / span;
        if (per_cell > 0) cell = static_cast<int16_t>(std::min<double>(std::trunc(b.current / per_cell), span));
    }
    if (cell == b.thumb) return;
    // The old thumb is turned back into track first. A stored -1 means that none has been drawn,
    // so there is nothing to take away.
    if (b.thumb >= 0) draw_cell(b, b.thumb, kTrack);
    if (cell >= 0) draw_cell(b, cell, kThumb);
    b.thumb = cell;
}

// The mouse cell's offset into the track.
int mouse_offset(const ScrollBar& b) {
    int16_t row = 0, column = 0, rel_row = 0, rel_column = 0;
    MZPOS(int16_t{0}, row, column);
    // The bar's row and column are window-relative, so the mouse position has to be converted
    // before they are subtracted from it.
    ABSCUR(int16_t{1}, row, column, rel_row, rel_column);
    return horizontal(b) ? rel_column - (b.column + 1) : rel_row - (b.row + 1);
}

void set_fields_enabled(const ScrollBar& b, bool enabled) {
    const int16_t mode = enabled ? 21 : 20;
    // A bar owns three consecutive codes: the track, the arrow back and the arrow forward. They
    // are switched together.
    for (int i = 0; i < 3; ++i) TASTMARK(mode, static_cast<int16_t>(b.code + i));
}

}  // namespace
}  // namespace screen

using namespace screen;

// Creates the registry object, fills its record, then draws the arrows and track and defines their
// key fields. Besides `code` the bar takes code + 1 and code + 2, so the caller must keep those
// free. The thumb is not drawn here; it appears with the first SCB_POS. A negative result is
// POZ_NEU's refusal.
int16_t SCB_NEU(const int16_t& options, const int16_t& row, const int16_t& column, const int16_t& length,
                const int16_t& code) {
    const PozHandler handler = bar_handler;
    const int16_t reserved = 0, flags = kPozWindowBound, window = 0, size = sizeof(ScrollBar);
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h < 0) return h;
    ScrollBar* b = bar_of(h);
    b->options = static_cast<uint16_t>(options);
    // The object was requested with window 0, so the window it was really bound to is read back
    // from the header.
    b->window = b->head.window;
    b->code = code;
    b->row = row;
    b->column = column;
    // Both arrows are taken off the length: 12 gives a track of 10, and a length of 2 or less
    // gives none.
    b->track_length = static_cast<int16_t>(std::max(length - 2, 0));
    // With -1 the first draw_thumb sees a change and draws without erasing a cell first.
    b->thumb = -1;
    b->page = 1;
    b->items = 100;
    // Items and the first visible line count from 1, as the clamping in SCB_POS expects.
    b->current = 1;
    b->first = 1;

    const bool across = horizontal(*b);
    const char back = across ? kArrowLeft : kArrowUp, forward = across ? kArrowRight : kArrowDown;
    const int16_t end_row = static_cast<int16_t>(across ? row : row + length - 1);
    const int16_t end_column = static_cast<int16_t>(across ? column + length - 1 : column);
    const int16_t colour = kBarColour, one = 1, options_arrow = kArrowOptions;
    // The back arrow gets code + 1 and the forward arrow code + 2; SCB_POS tests for exactly this
    // order.
    TASTEXT(options_arrow, row, column, colour, &back, 1, one, static_cast<int16_t>(code + 1));
    TASTEXT(options_arrow, end_row, end_column, colour, &forward, 1, one, static_cast<int16_t>(code + 2));
    for (int i = 0; i < b->track_length; ++i) draw_cell(*b, i, kTrack);
    // SCB_POS divides by track_length - 1 to place a click, so a track of a single cell gets no
    // field.
    if (b->track_length > 1) {
        const int16_t height = across ? int16_t{1} : b->track_length;
        const int16_t width = across ? b->track_length : int16_t{1};
        const int16_t top = static_cast<int16_t>(across ? row : row + 1);
        const int16_t left = static_cast<int16_t>(across ? column + 1 : column);
        const int16_t relative = kRelative;
        TASTDEF(relative, top, left, height, width, code);
    }
    return h;
}

// Stores one value of the bar: 1 items, 2 page, 3 first visible item, 4 current item. Nothing is
// clamped or drawn here; the next SCB_POS does both. An unknown mode gives -1.
int16_t SCB_AKT(const int16_t& mode, const int16_t& handle, const int32_t& value) {
    ScrollBar* b = bar_of(handle);
    if (b == nullptr) return kPozUnknown;
    switch (mode) {
        case 1:
            b->items = value;
            // Whether everything fits is decided only here, against the page stored at this
            // moment, so the page has to be set before the items. With page 20 and 15 items the
            // three fields are switched off.
            if ((b->options & kScbDisableWhenFits) != 0) {
                const bool fits = b->page >= b->items;
                set_fields_enabled(*b, !fits);
                b->options = fits ? static_cast<uint16_t>(b->options | kScbDisabledNow)
                                  : static_cast<uint16_t>(b->options & ~kScbDisabledNow);
            }
            return 0;
        // The page is kept in 16 bits, so the value must not exceed 32767.
        case 2: b->page = static_cast<int16_t>(value); return 0;
        case 3: b->first = value; return 0;
        case 4: b->current = value; return 0;
        default: return -1;
    }
}

// Applies a key or click to the bar, brings the position into range and redraws the thumb. `first`
// and `current` are results only; the starting position comes from the record. The answer is 2
// when the first visible item changed, 1 when only the current item did, and 0 otherwise. A key
// that means nothing to the bar still refreshes the thumb, so a call with such a key shows new
// values from SCB_AKT.
int16_t SCB_POS(int16_t& key, const int16_t& handle, int32_t& first, int32_t& current) {
    ScrollBar* b = bar_of(handle);
    if (b == nullptr) return kPozUnknown;
    const int32_t p = b->page, n = b->items;
    int32_t c = b->current, f = b->first;
    const bool across = horizontal(*b);
    bool used = true;
    if (key == -(b->code + 1) || key == kPageUp) {
        // View and current item move together, so the item keeps its line on the page. An
        // overshoot is put right below: page 10, first 5 and current 8 become -5 and -2, then both
        // 1.
        if (f > 1) f -= p, c -= p;
    } else if (key == -(b->code + 2) || key == kPageDown) {
        // The same step forwards. With 100 items and page 20, first 81 and current 85 become 101
        // and 105, and the limits below make both 100.
        if (f < n) f += p, c += p;
    } else if (key == kHome) {
        // In a vertical bar, Home goes to the top visible item first and from there to item 1. A
        // horizontal bar goes to item 1 at once.
        c = !across && c > f ? f : 1;
    } else if (key == kEnd) {
        // The last visible item, which is the last item of all when the page reaches past the end.
        // In a vertical bar End stops here first; pressed again, it goes to n.
        const int32_t last = std::min(f + p - 1, n);
        c = !across && c < last ? last : n;
    } else if (key == (across ? kLeft : kUp)) {
        if (c > 1) --c;
    } else if (key == (across ? kRight : kDown)) {
        if (c < n) ++c;
    } else if (key == -b->code && b->track_length > 1) {
        const int offset = mouse_offset(*b);
        // Spreads the items over the track, rounding to the nearest. With 10 cells and 100 items,
        // offset 0 gives item 1 and offset 4 gives 44.4, so item 45. Offset 9 gives 101, which the
        // clamp below makes 100. The product is formed in double, so a large item count cannot
        // overflow it.
        c = static_cast<int32_t>(std::trunc(static_cast<double>(offset) * n / (b->track_length - 1) + 0.5)) + 1;
    } else {
        used = false;
    }
    // A key the bar has used is cleared, even if nothing moved, so the caller does not handle it
    // again. Other keys are left as they came.
    if (used) key = 0;
    // std::clamp needs an upper limit that is not below the lower one, hence at least 1 for a bar
    // without items.
    c = std::clamp(c, int32_t{1}, std::max(n, int32_t{1}));
    // The view follows the current item by the smallest shift that shows it: with page 20 and
    // first 1, item 25 gives first 6.
    if (c < f) f = c;
    if (c >= f + p) f = c - p + 1;
    f = std::max(f, int32_t{1});
    // Compared before the record is overwritten below, since it still holds the old position.
    const int16_t result = f != b->first ? 2 : c != b->current ? 1 : 0;
    b->first = first = f;
    b->current = current = c;
    // Has to come after the assignments, as the thumb is placed from the stored current item.
    draw_thumb(*b);
    return result;
}

namespace {

// ---- the window-shift object ----

constexpr int16_t kShiftWaitMode = 0x84;
constexpr int16_t kMsgTrigger = 100;  // a: the key that starts a shift

// The shift keys work only while the object's own window is the active one; the final-message
// branch asks this first.
bool window_active(const WindowShift& w) {
    const int16_t query = 0, none = 0;
    return BFENAKT(query, none) == w.head.window;
}

// Marks the top and bottom rows of the new position by inverting them, and removes the marks by
// inverting them again. new_top and new_left must therefore stay unchanged while the outline
// stands, or the second pass would hit other cells.
void outline(WindowShift& w, bool on) {
    if ((w.outline != 0) == on) return;
    const int16_t colour = kBarColour;
    const int16_t bottom = static_cast<int16_t>(w.new_top + w.height - 1);
    BFINVA(w.new_top, w.new_left, w.width, colour);
    // In a window one row high both lines are the same row, and a second inversion would cancel
    // the first.
    if (bottom != w.new_top) BFINVA(bottom, w.new_left, w.width, colour);
    w.outline = on ? 1 : 0;
}

// Each call also stores the position, so the answer means moved since the last call, whoever made
// it.
bool mouse_moved(WindowShift& w) {
    int16_t row = 0, column = 0;
    MZPOS(int16_t{0}, row, column);
    const bool moved = row != w.mouse_row || column != w.mouse_column;
    w.mouse_row = row;
    w.mouse_column = column;
    return moved;
}

// The drag: a nested wait in which this object follows the mouse.
void drag(WindowShift& w) {
    // Set before the wait because the start, idle, after and filter messages act only on this
    // flag. It also makes the final message ignore the trigger, so a drag cannot start inside a
    // drag.
    w.shifting = 1;
    const int16_t key = INKEY(kShiftWaitMode);
    // The outline goes before the window moves, while the inverted cells are still the ones it was
    // drawn on.
    outline(w, false);
    w.shifting = 0;
    // Enter or a code from 900 to 999 accepts the new place; any other key leaves the window where
    // it was.
    const bool take = key == kKeyEnter || (key >= 900 && key <= 999);
    if (!take || (w.new_top == w.top && w.new_left == w.left)) return;
    int16_t top = w.new_top, left = w.new_left, height = w.height, width = w.width;
    const int16_t move = 2;
    BFGROS(move, w.head.window, top, left, height, width);
}

// The trigger + 1: the screen under the window until a key is pressed,
// with no input object listening, then the window as it was.
void peek_below(const WindowShift& w) {
    const int16_t p = position_of(w.head.window);
    const WindowRecord* rec = window_at(p);
    if (rec == nullptr) return;
    const Geometry& g = geometry();
    const CellRect r = rect_of(*rec);
    const int32_t x = r.left * g.cell_width, y = r.top * g.cell_height;
    // The width includes the overhang, so the strip beyond the last cell is saved and put back
    // with the window.
    const int32_t width = (r.right - r.left) * g.cell_width + g.overhang, height = (r.bottom - r.top) * g.cell_height;
    velk::addr32_t shown = 0;
    if (c_GFXKIT_MAPLES(0, x, y, width, height, &shown) != 0) return;  // nothing to show it again with
    show_below(p);
    std::vector<int16_t> listed;
    const int16_t count = INP_OBJ(int16_t{10}, int16_t{0});
    // The handles are collected completely before any is taken off the list, so the numbering
    // holds while it is read.
    for (int32_t i = 1; i <= count; ++i) listed.push_back(INP_OBJ(int16_t{11}, i));
    for (int16_t h : listed) INP_OBJ(int16_t{9}, h);
    // The key only ends the peek; its code is dropped and triggers nothing else.
    INKEY(kShiftWaitMode);
    for (int16_t h : listed) INP_OBJ(int16_t{2}, h);
    (void)c_GFXKIT_MAPSHR(0, x, y, width, height, &shown);  // drawing only: the next repaint mends it
    FreeBitmap(shown);
}

int32_t shift_handler(const int16_t& message, void* record, void* a, void* b) {
    // Answered before the record is touched, because this question is about how large a record to
    // make.
    if (message == kPozMsgSize) return static_cast<int32_t>(sizeof(WindowShift));
    auto& w = *static_cast<WindowShift*>(record);
    const int16_t bv = b == nullptr ? int16_t{0} : *static_cast<int16_t*>(b);
    switch (message) {
        case kPozMsgCreated: {
            // Clears everything behind the header. The header itself must survive, since its
            // handle is needed in the next step and its window later on. A trigger of 0 means that
            // no key starts a shift yet.
            std::memset(reinterpret_cast<char*>(&w) + sizeof(PozHeader), 0, sizeof(WindowShift) - sizeof(PozHeader));
            INP_OBJ(int16_t{1}, w.head.handle);
            return 0;
        }
        case kPozMsgDeleted:
            // A standing outline is removed while the record still knows its cells. Then the
            // object leaves the input list, so that no wait sends messages to a deleted object.
            outline(w, false);
            INP_OBJ(int16_t{9}, w.head.handle);
            return 0;
        case kMsgTrigger: w.trigger = a == nullptr ? bv : *static_cast<int16_t*>(a); return 0;
        case kInpMsgStart: {
            if (w.shifting == 0) return 0;
            // Called for what it stores, not for its answer: the offsets below need the current
            // mouse cell.
            mouse_moved(w);
            const int16_t ask = -1;
            // Mode -1 asks for the window's present place and size, which land directly in the
            // record.
            BFGROS(ask, w.head.window, w.top, w.left, w.height, w.width);
            w.new_top = w.top;
            w.new_left = w.left;
            // The distance from the mouse to the window's corner stays fixed during the drag. With
            // top 5 and the mouse in row 8 the offset is -3, so moving the mouse to row 10 puts
            // the top at 7.
            w.offset_row = static_cast<int16_t>(w.top - w.mouse_row);
            w.offset_column = static_cast<int16_t>(w.left - w.mouse_column);
            // The limits are kept in single bytes, so larger values are held at 255 instead of
            // wrapping round.
            w.rows = static_cast<uint8_t>(std::clamp<int>(BF_INFO(int16_t{101}), 0, 255));
            w.columns = static_cast<uint8_t>(std::clamp<int>(BF_INFO(int16_t{102}), 0, 255));
            return 0;
        }
        case kInpMsgIdle: {
            // Only one outline stands at a time. The after message removes it once the mouse has
            // moved, and the next idle message draws it at the new place.
            if (w.shifting == 0 || w.outline != 0) return 0;
            mouse_moved(w);
            const int top = w.mouse_row + w.offset_row, left = w.mouse_column + w.offset_column;
            // A place that would stick out over an edge gets no outline, and new_top and new_left
            // keep the last place that fitted. Accepting the drag then uses that one.
            if (top < 0 || left < 0 || top + w.height > w.rows || left + w.width > w.columns) return 0;
            w.new_top = static_cast<int16_t>(top);
            w.new_left = static_cast<int16_t>(left);
            outline(w, true);
            return 0;
        }
        case kInpMsgAfter:
            // The outline is left alone while neither mouse nor key did anything, which avoids
            // redrawing it on every round.
            if (w.shifting != 0 && w.outline != 0 && (mouse_moved(w) || bv != 0)) outline(w, false);
            return 0;
        case kInpMsgFilter: {
            // During a drag the arrow keys push the mouse pointer by one step, so keyboard and
            // mouse take the same path through the idle message. The answer 9 marks a key as
            // handled, 0 passes it on.
            if (w.shifting == 0 || b == nullptr) return 0;
            int16_t up = 0, right = 0;
            if (bv == 256)
                up = 1;
            else if (bv == 257)
                up = -1;
            else if (bv == 258)
                right = 1;
            else if (bv == 259)
                right = -1;
            else
                return 0;
            MZPOS(int16_t{11}, up, right);
            return 9;
        }
        case kInpMsgFinal:
            if (w.shifting != 0 || w.trigger == 0 || !window_active(w)) return 0;
            // A key field with the trigger code gives it negated.
            if (bv == w.trigger || bv == -w.trigger) {
                drag(w);
                return 9;
            }
            // The code after the trigger, plain or negated, belongs to the peek, so it is not free
            // for other uses in this window.
            if (bv == w.trigger + 1 || bv == -(w.trigger + 1)) {
                peek_below(w);
                return 9;
            }
            return 0;
        default: return 0;
    }
}

// Shifts the cells of an absolute block of the current window's store
// sideways and blanks the freed columns. Cell by cell in place, the side the
// cells move to first, as a move of overlapping memory: no work memory, so
// nothing can be refused halfway through a row.
void shift_store_columns(const CellRect& block, int16_t shift) {
    if (shift == 0 || block.empty()) return;
    const uint16_t blank_attr = text_state().data.attribute;
    const int width = block.right - block.left;
    for (int16_t r = block.top; r < block.bottom; ++r) {
        for (int n = 0; n < width; ++n) {
            // Runs from the side the cells move to. With width 5 and shift 2 the targets are 4, 3,
            // 2, 1, 0, so cell 2 is copied to 4 before it is overwritten itself.
            const int i = shift > 0 ? width - 1 - n : n;
            const int from = i - shift;
            uint8_t c = ' ';
            uint16_t a = blank_attr;
            // A source outside the block is a freed column and becomes a blank in the window's
            // attribute; a cell the store cannot deliver is treated the same way.
            if (from < 0 || from >= width || !store_read(r, static_cast<int16_t>(block.left + from), c, a)) {
                c = ' ';
                a = blank_attr;
            }
            const char ch = static_cast<char>(c);
            store_cells(r, static_cast<int16_t>(block.left + i), a, &ch, 1);
        }
    }
}

// The right and bottom edges are exclusive. Negative counts become 0 and give an empty block,
// which the shift routines leave alone.
CellRect block_of(int16_t row, int16_t column, int16_t rows, int16_t columns) {
    return CellRect{row, column, static_cast<int16_t>(row + std::max<int16_t>(rows, 0)),
                    static_cast<int16_t>(column + std::max<int16_t>(columns, 0))};
}

}  // namespace

// Binds a shift object to a window and hands it the key that starts the drag. Creation clears the
// record, so the trigger can only be sent afterwards. Returns the object's handle, or POZ_NEU's
// negative answer.
int16_t BF_SCHIEB(const int16_t&, const int16_t& code) {
    const PozHandler handler = shift_handler;
    const int16_t reserved = 0, flags = kPozNamed | kPozWindowBound, window = 0, size = sizeof(WindowShift);
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h < 0) return h;
    int16_t trigger = code, zero = 0;
    // Message 100 is kMsgTrigger; the handler takes the code from the first pointer.
    POZ_CALL(int16_t{100}, h, &trigger, &zero);
    return h;
}

// Moves the cells in the store only. The screen keeps its old picture until something redraws the
// block, unlike BF_MAP_HSCR, which moves the pixels too.
void SCR_HORZ(const int16_t& row, const int16_t& column, const int16_t& rows, const int16_t& columns,
              const int16_t& shift) {
    shift_store_columns(block_of(row, column, rows, columns), shift);
}

// Shifts the store first, then copies the pixels that stay in the block and redraws only the freed
// columns. A positive shift goes right, a negative one left.
int16_t BF_MAP_HSCR(const int16_t& row, const int16_t& column, const int16_t& rows, const int16_t& columns,
                    const int16_t& shift) {
    const CellRect block = block_of(row, column, rows, columns);
    const int k = std::abs(static_cast<int>(shift));
    // With a shift as wide as the block no pixel stays, so the whole block is drawn from the
    // store. A shift of 0 amounts to a redraw.
    if (block.empty() || k == 0 || k >= columns) {
        shift_store_columns(block, shift);
        redraw_from_store(block);
        return shift;
    }
    shift_store_columns(block, shift);
    const Geometry& g = geometry();
    // With column 10, 20 columns and shift -3, 17 columns of pixels move from 13 to 10, and
    // columns 27 to 29 are freed.
    const int32_t from = shift > 0 ? column : column + k, to = shift > 0 ? column + k : column;
    c_GFXKIT_MAPMOV(0, from * g.cell_width, row * g.cell_height, (columns - k) * g.cell_width, rows * g.cell_height,
                    to * g.cell_width, row * g.cell_height);
    const CellRect freed = shift > 0
                               ? CellRect{block.top, block.left, block.bottom, static_cast<int16_t>(block.left + k)}
                               : CellRect{block.top, static_cast<int16_t>(block.right - k), block.bottom, block.right};
    redraw_from_store(freed);
    return shift;
}

// The vertical counterpart: a positive shift moves the rows down, a negative one up. Here a shift
// of 0 returns without redrawing.
int16_t BF_MAP_VSCR(const int16_t& row, const int16_t& column, const int16_t& rows, const int16_t& columns,
                    const int16_t& shift) {
    const CellRect block = block_of(row, column, rows, columns);
    const int k = std::abs(static_cast<int>(shift));
    if (block.empty() || k == 0) return shift;
    const uint16_t blank_attr = text_state().data.attribute;
    // The freed strip is limited to the block's height, so a larger shift does not blank rows
    // outside it.
    const CellRect freed = shift > 0 ? CellRect{block.top, block.left,
                                                static_cast<int16_t>(block.top + std::min<int>(k, rows)), block.right}
                                     : CellRect{static_cast<int16_t>(block.bottom - std::min<int>(k, rows)), block.left,
                                                block.bottom, block.right};
    // The rows move before the strip is blanked; the other way round, cells that still have to
    // move would be lost.
    store_shift_rows(block, shift);
    store_fill(freed, ' ', blank_attr);
    if (k < rows) {
        const Geometry& g = geometry();
        // With row 5, 10 rows and shift 2, the pixels of rows 5 to 12 move to rows 7 to 14, and
        // rows 5 and 6 are redrawn.
        const int32_t from = shift > 0 ? row : row + k, to = shift > 0 ? row + k : row;
        c_GFXKIT_MAPMOV(0, column * g.cell_width, from * g.cell_height, columns * g.cell_width,
                        (rows - k) * g.cell_height, column * g.cell_width, to * g.cell_height);
        redraw_from_store(freed);
    } else {
        redraw_from_store(block);
    }
    return shift;
}
