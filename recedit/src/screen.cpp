// The editor's screen, keys and cursor: window parts, the display of lines,
// the status line and scroll bars, the key dispatcher that edits the
// current line, and the routines partner objects use to read and move the
// cursor and change the current line.
//
// The current line is held in the editor's own copy of the line buffer
// while the cursor is on it; it never grows beyond 1024 characters, and a
// key that would push a character out of a full line is refused instead.
#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "editor.h"
#include "editor_internal.h"
#include "internal.h"
#include "recedit/editor.h"
#include "recedit/lineobj.h"
#include "recedit/undo.h"
#include "runtime/text.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/dates.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace recedit::ed {

using namespace recedit::detail;

// Line `index` (from 0) of a program text.
std::string text_line(int16_t number, int index) {
    char buf[256];
    int16_t length = 0;
    const int16_t size = sizeof buf;
    for (int i = 0; i <= index; ++i) {
        length = 0;
        PTEXTZ(i == 0 ? number : int16_t{0}, buf, sizeof buf, size, length);
        if (length < 0) return {};
    }
    return std::string(buf, static_cast<size_t>(std::clamp<int16_t>(length, 0, size)));
}

namespace {

// Colours; the bars take theirs from the window layout.
constexpr int16_t kColText = 13, kColBlock = 14, kColNumbers = 17, kColFound = 20;
// Four digits and a colon, as draw_row_cells builds them.
constexpr int16_t kNumberWidth = 5;
constexpr int16_t kTxtPosition = 541, kTxtMode = 543, kTxtFile = 566, kTxtLocked = 569, kTxtExtraChar = 521;
constexpr int16_t kTxtPosKey = 23040;
constexpr int16_t kTxtLineNotStored = 23023, kTxtNotDone = 23017, kTxtChangeFailed = 23024;
constexpr int16_t kMsgBarNesting = 54;  // the menu bar's nesting counter: keys pass it while above 0
constexpr int16_t kMsgObjInsertMode = 602, kMsgObjBeforeKey = 620, kMsgObjAfterKey = 621, kMsgObjDisplay = 630;
constexpr int16_t kInkeyOverwrite = 1446, kInkeyInsert = 1454;
// The locked screen's timer: its event (one the dispatcher passes over)
// and its interval in hundredths of a second.
constexpr int16_t kLockTick = 20001;
constexpr int32_t kLockInterval = 250;

// Codes from 32 to 255 are characters and are typed; the control codes lie below them and the
// function and cursor keys above. Key events end at 1000, and higher values in dispatch are
// commands or window events.
enum Key : int16_t {
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyEsc = 27,
    kKeyCtrlY = 25,
    kKeyCtrlD = 4,
    kKeyUp = 256,
    kKeyDown = 257,
    kKeyRight = 258,
    kKeyLeft = 259,
    kKeyPageUp = 260,
    kKeyPageDown = 261,
    kKeyWordRight = 262,
    kKeyWordLeft = 263,
    kKeyInsert = 264,
    kKeyDelete = 265,
    kKeyHome = 266,
    kKeyEnd = 267,
    kKeyF9 = 280,
    kKeyF10 = 281,
    kKeyShiftInsert = 364,
    kKeyCtrlTab = 397,
    kKeyAltY = 601,
    kKeyAltX = 600,
    kKeyAltAlone = 800,
};
constexpr int16_t kCodeUp = 3000, kCodeDown = 3002, kCodeLeft = 3003, kCodeRight = 3005;
// The cell hit is added to the base: 3105 is cell 5 of the vertical track, 3205 cell 5 of the
// horizontal one, 3407 window row 7. Each range has 100 codes before something else begins.
constexpr int16_t kCodeVerticalTrack = 3100, kCodeHorizontalTrack = 3200, kCodeText = 3400;

struct ScreenState {
    // Two messages at most; CEBTXTA drops the older one when a third arrives.
    std::string messages[2];  // the status line's message stack
    int messages_used = 0;
    int16_t last_key = 0;
    // How often last_key came again without another key between: 0 at the first press, 1 at the
    // second. Home and End widen their jump by it.
    int repeats = 0;
    // The search highlight (line, column, length; line 0 none).
    int32_t found_line = 0;
    int16_t found_column = 0, found_length = 0;
    int16_t pending_click = 0;  // a text click that waits for the switch to its half
};
ScreenState g_screen;
uint32_t g_lock_seed = 0;  // 0: from the clock

uint32_t lock_seed() {
    if (g_lock_seed != 0) return g_lock_seed;
    int32_t tick = 0;
    POZ_TICK(tick);
    // Setting the lowest bit keeps the seed from being 0. A seed given through set_lock_seed makes
    // the columns of the locked screen repeatable.
    return static_cast<uint32_t>(tick) | 1u;
}

// At least 1, also for an empty file or without a store, so that clamping a line to 1 to
// line_count() has a valid range.
int32_t line_count() {
    const int16_t h = active_store();
    return h > 0 ? std::max<int32_t>(CDTIZ(int16_t{3}, h), 1) : 1;
}

int16_t number_width() { return line_numbers() ? kNumberWidth : 0; }
int16_t text_columns() { return static_cast<int16_t>(std::max(state().text.columns - number_width(), 1)); }

// A whole run of '#' is one place, whatever its length: "Z ## S #" with "7" and "12" gives "Z 7 S
// 12". The search goes on behind the inserted value, so a '#' inside a file name is not taken for
// the next place. Places without a value stay as they are.
std::string fill(std::string t, std::initializer_list<std::string> values) {
    auto v = values.begin();
    size_t at = 0;
    while (v != values.end() && (at = t.find('#', at)) != std::string::npos) {
        size_t end = at;
        while (end < t.size() && t[end] == '#') ++end;
        t.replace(at, end - at, *v);
        at += v->size();
        ++v;
    }
    return t;
}

// Zero and negative lengths are handed back unchanged; a negative one must not be converted to
// size_t.
int16_t trimmed_length(const char* text, int n) {
    return static_cast<int16_t>(n > 0 ? static_cast<int>(velk::blank_trimmed_length({text, static_cast<size_t>(n)}))
                                      : n);
}

bool in_block(int32_t n) {
    // A first mark without a second makes a block of that single line.
    const View& v = state().view;
    if (v.mark1 < 1) return false;
    const int32_t last = v.mark2 >= 1 ? v.mark2 : v.mark1;
    return n >= v.mark1 && n <= last;
}

// The line record of messages 620, 621 and 630 for the current line.
RecLineRecord current_record() {
    // The record points at the editor's own line buffer, so the object can edit the text in place.
    // The flags are 1 for the current line, 2 for changed and 4 for inside the block.
    Editor& e = state();
    RecLineRecord r{};
    r.line = e.view.line;
    r.flags = static_cast<int16_t>(1 | (e.line.changed ? 2 : 0) | (in_block(e.view.line) ? 4 : 0));
    r.capacity = kLineWidth;
    r.length = e.line.length;
    r.text = velk::to_addr(e.line.text);
    return r;
}

// An object answer to 620/621: bit 1 the object changed the line.
void take_answer(int32_t answer, const RecLineRecord& r) {
    Editor& e = state();
    // The text was changed in the shared buffer already; just the length comes back through the
    // record. It is clamped because partner code sets it and later copies rely on it. Bit value 1
    // asks for a redraw, made after the new length is in force.
    if (answer & 2) {
        e.line.length = std::clamp<int16_t>(r.length, 0, kLineWidth);
        e.line.changed = 1;
    }
    if (answer & 1) redraw();
}

// Row r of the text area shows line first_line + r. The number, the text and the search highlight
// are drawn in this order, the highlight over what is already there.
void draw_row_cells(int16_t r) {
    Editor& e = state();
    const int16_t row = static_cast<int16_t>(e.text.top + r);
    const int32_t n = e.view.first_line + r;
    const int16_t nw = number_width(), cols = text_columns();
    const int16_t left = static_cast<int16_t>(e.text.left + nw);
    const int16_t h = active_store();
    const bool exists = h > 0 && n <= line_count();
    if (nw > 0) {
        std::string num = exists ? std::to_string(n % 10000) : std::string();
        num = std::string(static_cast<size_t>(std::max<int>(4 - static_cast<int>(num.size()), 0)), ' ') + num;
        num += exists ? ":" : " ";
        BTEXTF(row, e.text.left, kColNumbers, num.data(), static_cast<int32_t>(num.size()));
    }
    std::string blank(static_cast<size_t>(cols), ' ');
    if (!exists) {
        BTEXTF(row, left, kColText, blank.data(), cols);
        return;
    }
    char text[kLineWidth];
    int16_t len = 0;
    // Typed text is not in the store until the line is left, so the row of the loaded line is
    // drawn from the line buffer.
    if (e.line_loaded && e.line.line == n) {
        std::memcpy(text, e.line.text, kLineWidth);
        len = e.line.length;
    } else {
        int16_t status = 0;
        const int16_t max = kLineWidth, first = 1;
        CDELES(h, n, first, text, kLineWidth, max, len, status);
        if (status != 0) len = 0;
        // CDELES reports the length it filled. The rest is blanked because the row is drawn to its
        // full width and not to the length of the line.
        if (len < kLineWidth) std::memset(text + len, ' ', static_cast<size_t>(kLineWidth - len));
    }
    const int16_t from = static_cast<int16_t>(e.view.first_column - 1);
    // Near the right end fewer cells than the row has are left in the buffer: with a line width of
    // 1024, first column 1000 and 79 columns, 25 are shown. The remainder of the row is drawn
    // blank.
    const int16_t shown = static_cast<int16_t>(std::min<int>(cols, kLineWidth - from));
    if (e.line_object > 0) {
        int8_t attributes[kLineWidth];
        std::memset(attributes, 0, sizeof attributes);
        struct {
            RecDisplayRecord d;
        } rec{};
        rec.d.line.line = n;
        rec.d.line.flags = static_cast<int16_t>((n == e.view.line ? 1 : 0) |
                                                (n == e.view.line && e.line.changed ? 2 : 0) | (in_block(n) ? 4 : 0));
        rec.d.line.capacity = kLineWidth;
        rec.d.line.length = len;
        rec.d.line.text = velk::to_addr(text);
        rec.d.length = len;
        rec.d.attribute_capacity = kLineWidth;
        rec.d.attributes = velk::to_addr(attributes);
        int16_t b = 0;
        const int32_t answer = line_object_message(kMsgObjDisplay, &rec.d, &b);
        // Bit value 2 says that the object filled the attributes, and the row is then drawn cell
        // by cell in its colours. Inside a block this is passed over so that the block colour
        // stays visible.
        if ((answer & 2) != 0 && !in_block(n)) {
            BTEXTF(row, left, kColText, blank.data(), cols);
            CDBATTR(row, left, attributes + from, text + from, shown, shown);
            goto highlight;
        }
    }
    BTEXTF(row, left, in_block(n) ? kColBlock : kColText, text + from, shown);
    if (shown < cols)
        BTEXTF(static_cast<int16_t>(row), static_cast<int16_t>(left + shown), kColText, blank.data(), cols - shown);
highlight:
    if (g_screen.found_line == n && g_screen.found_length > 0) {
        // The highlight is clipped to the visible columns. A hit at column 70 with length 12, in
        // 74 columns from column 1, runs from 70 to 75 exclusive and colours 5 cells.
        const int16_t c0 = std::max<int16_t>(g_screen.found_column, e.view.first_column);
        const int16_t c1 = std::min<int16_t>(static_cast<int16_t>(g_screen.found_column + g_screen.found_length),
                                             static_cast<int16_t>(e.view.first_column + cols));
        if (c1 > c0)
            BTEXTF(row, static_cast<int16_t>(left + c0 - e.view.first_column), kColFound, text + c0 - 1, c1 - c0);
    }
}

// The bars as the window layout places them, the thumbs over the tracks.
// A row without memory for its cells is left as it stands: the screen only,
// drawn again at the next redraw; the line and the view are not touched.
void draw_row(int16_t r) {
    try {
        draw_row_cells(r);
    } catch (const std::bad_alloc&) {}
}

void draw_bars() {
    try {
        Editor& e = state();
        const char blank = ' ', thumb = static_cast<char>(219);
        // The bar column of the other half stays empty.
        for (int16_t r = 1; r <= e.height - 3; ++r) BTEXTF(r, static_cast<int16_t>(e.width - 1), kColText, &blank, 1);
        for (const LayoutField& f : layout_fields()) {
            // A field without a character of its own has nothing to draw; it may still serve as a
            // click area.
            if (f.ch == 0) continue;
            const std::string cells(static_cast<size_t>(f.right - f.left + 1), static_cast<char>(f.ch));
            for (int16_t r = f.top; r <= f.bottom; ++r)
                BTEXTF(r, f.left, f.colour, cells.data(), static_cast<int32_t>(cells.size()));
            if (f.code == kCodeVerticalTrack) {
                const int32_t len = f.bottom - f.top + 1, count = line_count();
                const int32_t at = count > 1 ? (int64_t{e.view.line} - 1) * (len - 1) / (count - 1) : 0;
                BTEXTF(static_cast<int16_t>(f.top + at), f.left, f.colour, &thumb, 1);
            } else if (f.code == kCodeHorizontalTrack) {
                const int32_t len = f.right - f.left + 1;
                // The horizontal thumb follows the first visible column and not the cursor.
                const int32_t at = (int32_t{e.view.first_column} - 1) * (len - 1) / (kLineWidth - 1);
                BTEXTF(f.top, static_cast<int16_t>(f.left + at), f.colour, &thumb, 1);
            }
        }
    } catch (const std::bad_alloc&) {
        // the bars only, drawn again at the next redraw.
    }
}

// The length of the track with the code (1 when the layout has none).
int32_t track_length(int16_t code) {
    for (const LayoutField& f : layout_fields())
        if (f.code == code) return code == kCodeVerticalTrack ? f.bottom - f.top + 1 : f.right - f.left + 1;
    return 1;
}

void place_cursor() {
    Editor& e = state();
    if (e.window <= 0) return;
    // Row and column are right only while the cursor lies inside the visible part, so
    // follow_cursor has to run after each move and before this.
    const int16_t row = static_cast<int16_t>(e.text.top + (e.view.line - e.view.first_line));
    const int16_t col = static_cast<int16_t>(e.text.left + number_width() + (e.view.column - e.view.first_column));
    CURSOR(row, col);
}

void load_line() {
    // Brings the cursor's line into the line buffer after storing the one held there. When the
    // right line of the right store is loaded already it returns at once, so callers may call it
    // freely before they touch e.line.
    Editor& e = state();
    const int16_t h = active_store();
    if (h <= 0) return;
    if (e.line_loaded && e.line.line == e.view.line && e.line.handle == h) return;
    // A line the store refused keeps the cursor and its typed text.
    if (!flush_line() && e.line.handle == h) {
        e.view.line = std::clamp<int32_t>(e.line.line, 1, line_count());
        return;
    }
    int16_t status = 0;
    CDERED(h, e.view.line, status);
    // CDERED makes the line current in the store, and COEDZINFO with 1 copies it into the editor.
    // If reading fails an empty line is set up by hand, with its handle and number, so the keys
    // still have a valid buffer to work on.
    if (status == 0) {
        COEDZINFO(int16_t{1}, &e.line);
    } else {
        std::memset(e.line.text, ' ', kLineWidth);
        e.line.length = 0;
        e.line.handle = h;
        e.line.line = e.view.line;
        e.line.changed = 0;
    }
    e.line_loaded = true;
}

void changed_line() {
    // Called after each edit of e.line.text. The length is found anew from the last character that
    // is not blank, so the buffer must be blank behind the text: a character typed at column 5 of
    // "ab" gives length 5, and a typed trailing blank does not count.
    Editor& e = state();
    e.line.length = trimmed_length(e.line.text, kLineWidth);
    e.line.changed = 1;
    // "Rückgängig" restores the line from now on.
    if (e.menu > 0) PME_MARK(int16_t{5}, e.menu, int16_t{kCmdUndo});
}

// Scrolls so that the cursor is visible (as little as needed).
void follow_cursor() {
    Editor& e = state();
    View& v = e.view;
    const int32_t rows = std::max<int16_t>(e.text.rows, 1);
    if (v.line < v.first_line) v.first_line = v.line;
    if (v.line >= v.first_line + rows) v.first_line = v.line - rows + 1;
    v.first_line = std::max<int32_t>(v.first_line, 1);
    const int16_t cols = text_columns();
    if (v.column < v.first_column) v.first_column = v.column;
    if (v.column >= v.first_column + cols) v.first_column = static_cast<int16_t>(v.column - cols + 1);
    v.first_column = std::max<int16_t>(v.first_column, 1);
}

// Moves the cursor and redraws what the move needs.
void move_to(int32_t line, int16_t column) {
    // The order matters: the target is clamped, then load_line stores the old line and may put the
    // cursor back on it when the store refuses, and just then is the scrolling worked out. A full
    // redraw happens on scrolling alone; otherwise show_status in dispatch moves the cursor.
    Editor& e = state();
    const int32_t old_first = e.view.first_line;
    const int16_t old_col = e.view.first_column;
    e.view.line = std::clamp<int32_t>(line, 1, line_count());
    e.view.column = std::clamp<int16_t>(column, 1, kLineWidth);
    load_line();
    follow_cursor();
    if (old_first != e.view.first_line || old_col != e.view.first_column) redraw();
}

// Asked before a key changes text; the answer 1 leaves the line untouched.
bool refuses_change() { return insert_check_hook(0) == 1; }

void type_char(char c) {
    Editor& e = state();
    if (refuses_change()) return;
    load_line();
    const int16_t col = e.view.column;
    if (e.insert) {
        if (e.line.length >= kLineWidth || col > kLineWidth) {
            BEEP();
            return;
        }
        // Shifts the rest of the line right by one: 'x' at column 2 of "abc" gives "axbc". The
        // last cell of the buffer drops out, which is a blank because full lines were refused
        // above. Behind the end of the text nothing needs to move.
        if (col <= e.line.length)
            std::memmove(e.line.text + col, e.line.text + col - 1, static_cast<size_t>(kLineWidth - col));
    }
    e.line.text[col - 1] = c;
    changed_line();
    // On the last column the cursor stays where it is.
    if (col < kLineWidth) ++e.view.column;
    follow_cursor();
    redraw_line();
}

// A break or join the store refused: told, the lines stay as they were.
void change_failed(int16_t status) {
    (void)message(int16_t{0}, status == recedit::detail::kErrNoMemory ? kTxtNotDone : kTxtChangeFailed);
    // Clearing the flag first makes load_line read the line from the store again instead of
    // keeping the buffer.
    state().line_loaded = false;
    load_line();
    redraw();
}

// False when the line could not be joined (told).
bool join_with_next(int32_t n) {
    // Works on the stored lines, so the caller must have flushed the typed text. It answers true
    // only after the join is done, recorded for undo and redrawn.
    Editor& e = state();
    const int16_t h = active_store();
    if (n >= line_count()) return false;
    const int32_t a = CDELEN(h, n), b = CDELEN(h, n + 1);
    // Lines of 600 and 500 characters would give 1100, more than a line holds with a width of
    // 1024, and are refused before the store is touched.
    if (a + b > kLineWidth) {
        BEEP();
        return false;
    }
    const int32_t first_shown = e.view.first_line;
    const int16_t row = static_cast<int16_t>(e.view.line - e.view.first_line), column = e.view.column,
                  first_column = e.view.first_column;
    int16_t status = 0;
    CDEDUM(h, n, status);
    if (status != 0) {
        // Above 0 the store had nothing to join.
        if (status < 0) change_failed(status);
        return false;
    }
    // Recorded once done: a join that failed is nothing to take back.
    recedit::undo_next_join_at(a);
    const int8_t changed = 1;
    CEUSIC_WC(int16_t{3}, n, n + 1, int16_t{0}, int16_t{0}, first_shown, row, column, first_column, h, changed);
    // The line number is the same as before but the store now holds the joined text, so the buffer
    // has to be read again.
    e.line_loaded = false;
    load_line();
    redraw();
    return true;
}

void key_delete() {
    Editor& e = state();
    if (refuses_change()) return;
    load_line();
    const int16_t col = e.view.column;
    // With the cursor behind the last character there is nothing to delete in the line, and the
    // next line is pulled up instead.
    if (col > e.line.length) {
        // A line the store refused is not joined: its text stays typed.
        if (!flush_line()) return;
        // Pads nothing: the joined line starts right after the old end.
        // A join that fails was told and left the lines as they were.
        (void)join_with_next(e.view.line);
        return;
    }
    std::memmove(e.line.text + col - 1, e.line.text + col, static_cast<size_t>(kLineWidth - col));
    // The shift to the left leaves the last cell doubled; it is blanked to keep the buffer clean
    // behind the text.
    e.line.text[kLineWidth - 1] = ' ';
    changed_line();
    redraw_line();
}

void key_backspace() {
    Editor& e = state();
    load_line();
    if (e.view.column > 1) {
        if (refuses_change()) return;
        // The cursor steps back first and then the character under it goes. Behind the end of the
        // text there is no character, so only the cursor moves and the line is not marked as
        // changed.
        --e.view.column;
        if (e.view.column <= e.line.length) {
            std::memmove(e.line.text + e.view.column - 1, e.line.text + e.view.column,
                         static_cast<size_t>(kLineWidth - e.view.column));
            e.line.text[kLineWidth - 1] = ' ';
            changed_line();
        }
        follow_cursor();
        redraw_line();
        return;
    }
    if (e.view.line <= 1 || refuses_change()) return;
    // At column 1 the line is joined to the one above. The join works in the store and the buffer
    // is given up below, so the typed text must be stored before.
    if (!flush_line()) return;
    const int32_t above = e.view.line - 1;
    const int16_t len = CDELEN(active_store(), above);
    if (len + e.line.length > kLineWidth) {
        BEEP();
        return;
    }
    const View was = e.view;
    e.view.line = above;
    // The cursor goes to the place where the two lines meet: behind 10 characters in the line
    // above it stands on column 11. It is set before the join so that the redraw and the undo
    // record use the new position.
    e.view.column = static_cast<int16_t>(std::min<int>(len + 1, kLineWidth));
    e.line_loaded = false;
    if (!join_with_next(above)) {
        // When the join was refused the whole view goes back, and the line the cursor came from is
        // loaded again.
        e.view = was;
        e.line_loaded = false;
        load_line();
    }
    follow_cursor();
    redraw();
}

void key_enter() {
    Editor& e = state();
    // In overwrite mode Enter breaks nothing; it goes to the start of the next line and stays on
    // the last one.
    if (!e.insert) {
        move_to(std::min<int32_t>(e.view.line + 1, line_count()), 1);
        return;
    }
    if (refuses_change()) return;
    // CDEIUM breaks the line as the store holds it, so the typed text must be there first.
    if (!flush_line()) return;
    const int16_t h = active_store();
    int16_t status = 0;
    CDEIUM(h, e.view.line, e.view.column, status);
    if (status != 0) {
        change_failed(status);
        return;
    }
    // Recorded once done: a break that failed is nothing to take back.
    const int8_t changed = 1;
    CEUSIC_WC(int16_t{2}, e.view.line, e.view.line + 1, int16_t{0}, int16_t{0}, e.view.first_line,
              static_cast<int16_t>(e.view.line - e.view.first_line), e.view.column, e.view.first_column, h, changed);
    // The buffer still holds the unbroken line. It is dropped before the cursor moves, since
    // storing it would bring back the part that was split off.
    e.line_loaded = false;
    e.view.line = std::min<int32_t>(e.view.line + 1, line_count());
    e.view.column = 1;
    load_line();
    follow_cursor();
    redraw();
}

void key_home_end(bool home) {
    Editor& e = state();
    load_line();
    // The first press goes to the start or end of the line, the second to the first or last
    // visible line, and from the third on to the start or end of the file. Another key in between
    // starts again at the line.
    const int rep = g_screen.repeats;
    if (rep == 0) {
        e.view.column = home ? int16_t{1} : static_cast<int16_t>(std::min<int>(e.line.length + 1, kLineWidth));
        follow_cursor();
        redraw();
        return;
    }
    if (rep == 1) {
        const int32_t row_line =
            home ? e.view.first_line : std::min<int32_t>(e.view.first_line + e.text.rows - 1, line_count());
        move_to(row_line, e.view.column);
        return;
    }
    if (home) {
        move_to(1, 1);
        return;
    }
    const int32_t last = line_count();
    // Two moves, because the length of the last line is known only once it is loaded.
    move_to(last, 1);
    move_to(last, static_cast<int16_t>(std::min<int>(e.line.length + 1, kLineWidth)));
}

void key_word(bool right) {
    Editor& e = state();
    load_line();
    int c = e.view.column - 1;
    // Positions outside the text count as blank. In "ab  cd" a step right from column 1 passes the
    // word and the gap and lands on column 5; a step left from there goes back over the gap and
    // the word to column 1. The cursor does not leave the line.
    const auto blank = [&](int i) { return i < 0 || i >= e.line.length || e.line.text[i] == ' '; };
    if (right) {
        while (c < e.line.length && !blank(c)) ++c;
        while (c < e.line.length && blank(c)) ++c;
    } else {
        if (c > 0) --c;
        while (c > 0 && blank(c)) --c;
        while (c > 0 && !blank(c - 1)) --c;
    }
    e.view.column = static_cast<int16_t>(std::clamp(c + 1, 1, int{kLineWidth}));
    follow_cursor();
    redraw();
}

// Alt+Y and Ctrl+Y: to the next or previous occurrence of a character the
// status line asks for.
void key_find_char(bool forward) {
    Editor& e = state();
    CEBTXTA(int16_t{0}, kTxtExtraChar, "", 0, int16_t{0}, int16_t{0});
    const int16_t k = INKEY(int16_t{0});
    CEBTXTR();
    // A key that is not a character calls off the search. The prompt was taken from the status
    // line before, so both ways out leave the message stack as it was.
    if (k < 32 || k > 255) return;
    load_line();
    const char c = static_cast<char>(k);
    const int16_t h = active_store();
    int32_t n = e.view.line;
    // The search begins beside the cursor, so repeating it finds the next hit and not the one
    // under the cursor. It moves on line by line and beeps at the end or start of the file without
    // wrapping round.
    int start = e.view.column - 1 + (forward ? 1 : -1);
    char text[kLineWidth];
    for (int32_t steps = 0; steps < line_count() + 1; ++steps) {
        int16_t len = 0, status = 0;
        // The current line is searched in the line buffer because the store may not have its typed
        // text yet.
        if (n == e.view.line) {
            std::memcpy(text, e.line.text, kLineWidth);
            len = e.line.length;
        } else {
            CDELES(h, n, int16_t{1}, text, kLineWidth, kLineWidth, len, status);
        }
        if (forward) {
            for (int i = std::max(start, 0); i < len; ++i)
                if (text[i] == c) return move_to(n, static_cast<int16_t>(i + 1));
            if (++n > line_count()) return BEEP();
            start = 0;
        } else {
            for (int i = std::min(start, len - 1); i >= 0; --i)
                if (text[i] == c) return move_to(n, static_cast<int16_t>(i + 1));
            if (--n < 1) return BEEP();
            // Set beyond any line; the inner loop brings it down to the last character of the
            // line.
            start = kLineWidth;
        }
    }
}

// The locked screen: a full-screen window that shows a text at a random
// column, cleared and drawn anew at every tick of a timer, until a key.
void lock_screen() {
    const int16_t rows = BF_INFO(int16_t{101}), columns = BF_INFO(int16_t{102});
    const int16_t window = SWIND(int16_t{0}, int16_t{0}, rows, columns, kColText, int16_t{0});
    if (window <= 0) return;
    const std::string shown = text_line(kTxtLocked, 1);
    const std::string blank(static_cast<size_t>(std::max<int16_t>(columns, 0)), ' ');
    // The number of start columns at which the text fits: 80 columns and 20 characters give 61,
    // that is 0 to 60. At least 1, as it is the divisor below.
    const int32_t room = std::max<int32_t>(columns - static_cast<int32_t>(shown.size()) + 1, 1);
    std::minstd_rand random(lock_seed());
    int16_t tick = kLockTick;
    const int16_t start = 1, stop = 9, no_object = 0;
    for (;;) {
        for (int16_t r = 0; r < rows; ++r) BTEXTF(r, int16_t{0}, kColText, blank.data(), columns);
        const auto column = static_cast<int16_t>(random() % static_cast<uint32_t>(room));
        BTEXTF(static_cast<int16_t>(rows / 2), column, kColText, shown.data(), static_cast<int32_t>(shown.size()));
        INP_TIMER(start, kLockInterval, no_object, tick);
        const int16_t k = INKEY(int16_t{0});
        // Stopped after each wait, also when a key ended it, so that no timer is left running once
        // the window is closed.
        INP_TIMER(stop, int32_t{0}, no_object, tick);
        if (k != kLockTick) break;
    }
    RWIND();
    activate_window();
}

// The menu bar takes no keys while the keyboard is locked: it is an input
// object and would open its pull-downs and toggle its items from the keys
// the lock only beeps at.
class BarAsleep {
  public:
    // Counts the bar's nesting up by one and the destructor down by one, so locks could be nested.
    // Copies are forbidden because a second destructor would count down twice.
    explicit BarAsleep(int16_t bar) : bar_(bar) { nest(1); }
    ~BarAsleep() { nest(-1); }
    BarAsleep(const BarAsleep&) = delete;
    BarAsleep& operator=(const BarAsleep&) = delete;

  private:
    void nest(int16_t by) const {
        if (bar_ <= 0) return;
        // The message takes addresses, so the step and an unused second value need variables of
        // their own.
        int16_t a = by, b = 0;
        (void)POZ_CALL(kMsgBarNesting, bar_, &a, &b);  // answers nothing
    }
    int16_t bar_;
};

void keyboard_lock() {
    // The status line takes the first line; the second is the locked screen's.
    const std::string locked = text_line(kTxtLocked, 0);
    CEBTXTA(int16_t{1}, int16_t{0}, locked.data(), static_cast<int32_t>(locked.size()), int16_t{0}, int16_t{0});
    // Lives to the end of the function: the bar wakes up after the loop has ended and the message
    // is gone. Ctrl+Tab alone ends the loop, 'S' shows the locked screen and other keys beep.
    const BarAsleep asleep(state().menu);
    for (;;) {
        const int16_t k = INKEY(int16_t{0});
        if (k == kKeyCtrlTab) break;
        if (k == 'S' || k == 's')
            lock_screen();
        else
            BEEP();
    }
    CEBTXTR();
}

void toggle_insert() {
    Editor& e = state();
    e.insert = e.insert ? 0 : 1;
    // The menu is told the new mode first; CEBINS then tells the line object and draws the status
    // line.
    if (e.menu > 0) {
        const int8_t mode = e.insert;
        CEFMEN_WC(e.menu, mode);
    }
    CEBINS();
}

// Events 1..1000: keys. True when taken.
bool key_event(int16_t k) {
    Editor& e = state();
    const int32_t rows = std::max<int16_t>(e.text.rows, 1);
    switch (k) {
        case kKeyUp: move_to(e.view.line - 1, e.view.column); return true;
        case kKeyDown: move_to(e.view.line + 1, e.view.column); return true;
        case kKeyLeft: move_to(e.view.line, static_cast<int16_t>(e.view.column - 1)); return true;
        case kKeyRight: move_to(e.view.line, static_cast<int16_t>(e.view.column + 1)); return true;
        case kKeyPageUp:
            e.view.first_line = std::max<int32_t>(e.view.first_line - rows, 1);
            move_to(e.view.line - rows, e.view.column);
            redraw();
            return true;
        case kKeyPageDown:
            // The first line stops where the last page is full: with 100 lines and 20 rows it goes
            // no further than 81. Files shorter than a page stay at 1.
            e.view.first_line =
                std::max<int32_t>(std::min<int32_t>(e.view.first_line + rows, line_count() - rows + 1), 1);
            move_to(e.view.line + rows, e.view.column);
            redraw();
            return true;
        case kKeyWordLeft: key_word(false); return true;
        case kKeyWordRight: key_word(true); return true;
        case kKeyHome: key_home_end(true); return true;
        case kKeyEnd: key_home_end(false); return true;
        case kKeyEnter: key_enter(); return true;
        case kKeyBackspace: key_backspace(); return true;
        case kKeyDelete: key_delete(); return true;
        case kKeyInsert: toggle_insert(); return true;
        case kKeyF9: undo_key(); return true;
        case kKeyCtrlD: block_command(kCmdDelete); return true;
        case kKeyShiftInsert: block_command(kCmdPaste); return true;
        case kKeyF10:
            if (refuses_change()) return true;
            load_line();
            // Count 0 deletes from the cursor to the end of the line, and flag 1 redraws the row.
            CEE_DEL(int16_t{1}, e.view.column, int16_t{0});
            return true;
        case kKeyAltY: key_find_char(true); return true;
        case kKeyCtrlY: key_find_char(false); return true;
        case kKeyCtrlTab: keyboard_lock(); return true;
        default: break;
    }
    if (k >= 32 && k <= 255) {
        type_char(static_cast<char>(k));
        return true;
    }
    // Other key codes count as taken and do nothing. Esc and Alt+X are not taken, so dispatch goes
    // on with them.
    return k >= 1 && k <= 1000 && k != kKeyEsc && k != kKeyAltX;
}

// Window commands (scroll arrows, tracks).
bool window_event(int16_t code) {
    Editor& e = state();
    const int32_t count = line_count();
    switch (code) {
        case kCodeUp: move_to(e.view.line - 1, e.view.column); return true;
        case kCodeDown: move_to(e.view.line + 1, e.view.column); return true;
        case kCodeLeft: move_to(e.view.line, static_cast<int16_t>(e.view.column - 1)); return true;
        case kCodeRight: move_to(e.view.line, static_cast<int16_t>(e.view.column + 1)); return true;
        default: break;
    }
    if (code >= kCodeVerticalTrack && code < kCodeHorizontalTrack) {
        const int32_t len = track_length(kCodeVerticalTrack);
        // The reverse of the thumb calculation in draw_bars: cell 10 of a 21-cell track over 101
        // lines gives 1 + 10 * 100 / 20 = 51. A track of one cell divides by 1.
        move_to(1 + (int64_t{code - kCodeVerticalTrack} * (count - 1)) / std::max<int32_t>(len - 1, 1), e.view.column);
        return true;
    }
    if (code >= kCodeHorizontalTrack && code < 3300) {
        const int32_t len = track_length(kCodeHorizontalTrack);
        move_to(e.view.line, static_cast<int16_t>(1 + int32_t{code - kCodeHorizontalTrack} * (kLineWidth - 1) /
                                                          std::max<int32_t>(len - 1, 1)));
        return true;
    }
    return false;
}

// A click on the text: row `row` of the window. The cursor goes to the
// line and column clicked; false when the row lies in the other half.
bool text_click(int16_t row) {
    Editor& e = state();
    // Outside the active half the click counts as handled when one file is open or it hit the
    // separating row. Otherwise it lies in the other half, and the answer false makes dispatch
    // switch there.
    if (row < e.text.top || row >= e.text.top + e.text.rows) return e.files < 2 || row == split_row();
    const int32_t line = e.view.first_line + (row - e.text.top);
    if (line > line_count()) return true;
    int16_t column = e.view.column, mouse_row = 0, mouse_column = 0;
    const int16_t left = static_cast<int16_t>(e.text.left + number_width());
    // The column is taken from the mouse only if its cell lies on the same row and inside the
    // text. On the line numbers, or when no cell is known, the cursor keeps its column.
    if (mouse_cell(mouse_row, mouse_column) && mouse_row == row && mouse_column >= left &&
        mouse_column < left + text_columns())
        column = static_cast<int16_t>(e.view.first_column + (mouse_column - left));
    move_to(line, column);
    return true;
}

}  // namespace

void undo_key() {
    Editor& e = state();
    const int16_t h = active_store();
    load_line();
    // Undo has two stages. While the line has typed changes these are thrown away and the stored
    // text comes back; a further call takes back the last recorded step.
    if (e.line.changed) {
        // With line_loaded off, flush_line inside load_line has nothing to store, so the rejected
        // text does not reach the file.
        e.line_loaded = false;
        e.line.changed = 0;
        load_line();
        CEUFKT(h);
        redraw();
        return;
    }
    int32_t first = 0;
    int16_t row = 0, column = 0, first_column = 0, status = 0;
    CEUHOL_WC(h, int16_t{0}, first, row, column, first_column, status);
    if (status != 0) return;
    e.line_loaded = false;
    // The step gives back the view it was recorded with: first visible line, row and columns. The
    // values are clamped because the file may now have fewer lines.
    e.view.first_line = std::clamp<int32_t>(first, 1, line_count());
    e.view.first_column = std::max<int16_t>(first_column, 1);
    e.view.line = std::clamp<int32_t>(first + row, 1, line_count());
    e.view.column = std::clamp<int16_t>(column, 1, kLineWidth);
    load_line();
    follow_cursor();
    redraw();
}

void delete_key() { key_delete(); }

void cursor(int32_t& line, int16_t& column) {
    line = state().view.line;
    column = state().view.column;
}

void set_cursor(int32_t line, int16_t column, int16_t placement) {
    Editor& e = state();
    View& v = e.view;
    v.line = std::clamp<int32_t>(line, 1, line_count());
    v.column = std::clamp<int16_t>(column, 1, kLineWidth);
    const int32_t rows = std::max<int16_t>(e.text.rows, 1);
    switch (placement) {
        case 1: v.first_line = v.line; break;
        case 2: v.first_line = v.line - rows + 1; break;
        case 3: v.first_line = v.line - rows / 2; break;
        default: break;
    }
    v.first_line = std::max<int32_t>(v.first_line, 1);
    if (e.running) load_line();
    follow_cursor();
}

bool flush_line() {
    // True means that the buffer holds nothing unsaved. On false the text is still in the buffer,
    // and callers about to change the store or leave the line have to stop.
    Editor& e = state();
    if (!e.line_loaded || !e.line.changed) return true;
    // Taken from the line record and not from active_store(), since the active file may have
    // changed after the line was loaded.
    const int16_t h = e.line.handle;
    COEDZINFO(int16_t{2}, &e.line);
    const int8_t changed = 1;
    // The step keeps the line as the store holds it, so it is taken before
    // the write, and kept only once the write happened.
    recedit::undo_hold_next();
    CEUSIC_WC(int16_t{1}, e.line.line, e.line.line, int16_t{0}, int16_t{0}, e.view.first_line,
              static_cast<int16_t>(e.view.line - e.view.first_line), e.view.column, e.view.first_column, h, changed);
    // Handed over a second time right before CDEUPD, because the undo step ran in between.
    COEDZINFO(int16_t{2}, &e.line);
    int16_t status = 0;
    CDEUPD(status);
    recedit::undo_settle(status == 0);
    if (status != 0) {
        // The text stays in the line buffer, still changed: the next
        // leave of the line stores it again.
        (void)message(int16_t{0}, kTxtLineNotStored, std::to_string(e.line.line));
        CEUFKT(h);
        return false;
    }
    e.line.changed = 0;
    CEUFKT(h);
    return true;
}

void reload_line() {
    // Throws away typed text without storing it; callers that want to keep it must call flush_line
    // first.
    Editor& e = state();
    e.line_loaded = false;
    e.line.changed = 0;
    if (e.running) load_line();
}

void layout() {
    Editor& e = state();
    // Two files share the window: active file 0 gets part 2, the upper half, and file 1 gets part
    // 3. mouse_fields comes last so that it finds the new areas.
    e.part = e.files == 2 ? static_cast<int16_t>(e.active + 2) : int16_t{1};
    CEFEIN(e.part);
    mouse_fields();
}

void redraw() {
    Editor& e = state();
    if (!e.running || e.window <= 0) return;
    activate_window();
    // Before the drawing starts, because a refused line can move the cursor back and so change the
    // view.
    load_line();
    if (e.files == 2) {
        // The other half first, from its saved view.
        const int16_t other = static_cast<int16_t>(1 - e.active);
        // draw_row takes its view, area and file from the editor state, so the other half is drawn
        // by swapping its values in for a while. CEFEIN overwrites the area and the part as well,
        // so both are saved and put back.
        const View keep = e.view;
        const Area keep_text = e.text;
        const int16_t keep_obj = e.line_object, keep_active = e.active, keep_part = e.part;
        const bool keep_loaded = e.line_loaded;
        CEFEIN(static_cast<int16_t>(other + 2));
        e.view = e.slots[other].view;
        e.active = other;
        e.line_object = e.slots[other].line_object;
        // When both halves show the same store, the typed but unstored line appears in the other
        // half too. With different stores the buffer must not be used there, as a mere match of
        // line numbers would show the wrong text.
        const bool same = e.slots[other].store == e.slots[keep_active].store;
        e.line_loaded = same && keep_loaded && e.line.line >= 1;
        for (int16_t r = 0; r < e.text.rows; ++r) draw_row(r);
        e.active = keep_active;
        e.view = keep;
        e.line_object = keep_obj;
        e.line_loaded = keep_loaded;
        e.text = keep_text;
        e.part = keep_part;
        // The row between the halves, matching CEFEIN: a height of 25 gives 1 + 21 / 2 = 11, with
        // the upper half on rows 1 to 10 and the lower one from row 12.
        const int16_t sep = static_cast<int16_t>(1 + (e.height - 4) / 2);
        try {
            std::string line(static_cast<size_t>(e.width - 1), static_cast<char>(196));
            BTEXTF(sep, int16_t{0}, kColText, line.data(), static_cast<int32_t>(line.size()));
        } catch (const std::bad_alloc&) {
            // the separator only, drawn again at the next redraw.
        }
    }
    for (int16_t r = 0; r < e.text.rows; ++r) draw_row(r);
    draw_bars();
    show_status();
}

void redraw_line() {
    Editor& e = state();
    if (!e.running || e.window <= 0) return;
    const int32_t r = e.view.line - e.view.first_line;
    // Scrolling is not done here; a cursor row outside the area is left out and just the status
    // line is drawn.
    if (r >= 0 && r < e.text.rows) draw_row(static_cast<int16_t>(r));
    show_status();
}

namespace {

void draw_status() {
    Editor& e = state();
    std::string s = fill(text(kTxtPosition),
                         {std::to_string(e.view.column), std::to_string(e.view.line), std::to_string(line_count())});
    const int16_t h = active_store();
    std::string name = file_name(e.active);
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // The star shows changes in the store as well as typed text that has not reached it.
    const bool changed = (h > 0 && CDEMOD(int16_t{0}, h) != 0) || (e.line_loaded && e.line.changed);
    const size_t width = static_cast<size_t>(std::max<int16_t>(e.width, 0));
    if (g_screen.messages_used > 0) {
        // A message stands in for the file and mode fields while it is shown.
        s += "  " + g_screen.messages[g_screen.messages_used - 1];
    } else {
        std::string mode = text_line(kTxtMode, e.insert ? 1 : 0);
        if (e.width >= 51) {
            char date[8];
            DATUM(date, sizeof date);
            mode = fill(mode, {std::string(date, sizeof date)});
        } else {
            mode = e.insert ? "Einfg." : "Ersetz";
        }
        mode = "  " + mode;
        // A long file name is cut so that the mode field stays in view.
        std::string file = fill(text(kTxtFile), {name + (changed ? "*" : "")});
        // With a width of 80, 30 cells of position and 20 of mode, the file field is cut to 30. If
        // the other two fill the row already it disappears.
        if (s.size() + file.size() + mode.size() > width)
            file.resize(width > s.size() + mode.size() ? width - s.size() - mode.size() : 0);
        s += file + mode;
    }
    s.resize(width, ' ');
    const int16_t row = static_cast<int16_t>(e.height - 1), col = 0;
    BTEXTF(row, col, kColNumbers, s.data(), static_cast<int32_t>(s.size()));
}

}  // namespace

void show_status() {
    Editor& e = state();
    if (!e.running || e.window <= 0) return;
    try {
        draw_status();
    } catch (const std::bad_alloc&) {
        // the status line only, drawn again with the next key.
    }
    // Runs also when the status line could not be drawn, so the cursor is still put in its place.
    place_cursor();
}

// Drops the message stack, the key repeat count, the highlight and a waiting click. The seed of
// the locked screen is kept apart and survives.
void screen_reset() { g_screen = ScreenState{}; }

}  // namespace recedit::ed

void recedit::set_lock_seed(uint32_t seed) { recedit::ed::g_lock_seed = seed; }

namespace recedit::ed {

// A line or a length of 0 shows no highlight. Nothing is drawn here, and dispatch clears the line
// with the next event other than undo.
void set_found(int32_t line, int16_t column, int16_t length) {
    g_screen.found_line = line;
    g_screen.found_column = column;
    g_screen.found_length = length;
}

// Handles events until one is left for the caller, which gets its code as the result. Keys, cursor
// moves and help stay inside the loop; a block or search command is returned when its handler does
// not take it.
int16_t dispatch() {
    Editor& e = state();
    if (g_screen.pending_click != 0) {
        const int16_t row = static_cast<int16_t>(g_screen.pending_click - kCodeText);
        g_screen.pending_click = 0;
        // The files may have been switched since the click, so the row is tested against the
        // present text area before it is used.
        if (row >= e.text.top && row < e.text.top + e.text.rows) text_click(row);
    }
    for (;;) {
        if (e.files > 0) load_line();
        show_status();
        insert_mask_hook(2);
        RecLineRecord rec = current_record();
        int16_t event = 0;
        int32_t answer = line_object_message(kMsgObjBeforeKey, &rec, &event);
        take_answer(answer, rec);
        place_cursor();
        // Bit value 16 says that the object supplied an event itself; it is used in place of a
        // key, and no key is waited for.
        int16_t k = (answer & 16) ? event : INKEY(e.insert ? kInkeyInsert : kInkeyOverwrite);
        // Built anew, because the answer to the first message may have changed the length or the
        // flags.
        rec = current_record();
        event = k;
        answer = line_object_message(kMsgObjAfterKey, &rec, &event);
        take_answer(answer, rec);
        // The object may have put another event in place of the key; 0 swallows it, and the loop
        // starts over.
        k = event;
        if (k == 0) continue;
        if (k == kKeyAltAlone && e.menu > 0) k = PME_MENU(int16_t{0}, e.menu, k);
        if (k < 0 && k > -10000) k = mouse_code(static_cast<int16_t>(-k));
        if (k == kKeyAltX) k = kCmdBack;
        if (k == 3800 || k == -3800 || k == 0) continue;
        // Cleared before the event is carried out, so that a search can set a new highlight
        // afterwards.
        if (k != kCmdUndo) g_screen.found_line = 0;
        // Counted before the keys are handled, since key_home_end reads it: three presses of Home
        // are seen as 0, 1 and 2.
        g_screen.repeats = (k == g_screen.last_key) ? g_screen.repeats + 1 : 0;
        g_screen.last_key = k;
        if (e.files == 0) {
            // Without an open file the keys have no line to work on and are passed over. End and
            // back are returned at once, and other commands go on to the tests below.
            if (k == kCmdEnd || k == kCmdBack) return k;
            if (k >= 1 && k <= 1000) continue;
        }
        if (k == kCmdHelpCurrent) {  // F1 and "Aktuell": the page of the active file
            flush_line();
            help_command(k);
            continue;
        }
        if (k >= 1 && k <= 1000 && key_event(k)) continue;
        if (k == kCmdEnd) {
            // A line the store refused keeps the editor open on its text.
            if (!flush_line()) continue;
            return k;
        }
        if (k >= 2200 && k <= 2210 && block_command(k)) continue;
        if (k >= 2300 && k <= 2310 && search_command(k)) continue;
        if (k >= 2400 && k <= 2410 && search_command(k)) continue;
        if (k >= 2600 && k <= 2610) {
            flush_line();
            help_command(k);
            continue;
        }
        if ((k >= 3000 && k <= 3005) || (k >= 3100 && k <= 3299)) {
            window_event(k);
            continue;
        }
        if (k >= kCodeText && k <= 3499) {
            if (text_click(static_cast<int16_t>(k - kCodeText))) continue;
            // A click in the other half switches to it and then counts there.
            g_screen.pending_click = k;
            flush_line();
            return kCmdSwitch;
        }
        if ((k >= 4000 && k <= 4999) || (k >= 5600 && k <= 5700)) {
            insert_mask_hook(0);
            continue;
        }
        // Events passed over without an effect; the tick of the locked screen is among them, in
        // case one comes in late.
        if ((k >= 3500 && k <= 3524) || (k >= 3700 && k <= 3724) || (k >= 20000 && k <= 20010)) continue;
        // The rest is for the caller, and the typed line is stored before the caller works on the
        // file.
        flush_line();
        return k;
    }
}

}  // namespace recedit::ed

using namespace recedit::ed;

void CEFEIN(const int16_t& part) {
    Editor& e = state();
    // A height of 25 gives 22 text rows. Split, the upper half has (22 - 1) / 2 = 10 from row 1,
    // one row separates them, and the lower half has 11 from row 12. The last column is kept for
    // the scroll bar.
    const int16_t total = static_cast<int16_t>(e.height - 3);
    const int16_t upper = static_cast<int16_t>((total - 1) / 2);
    Area a;
    a.left = 0;
    a.columns = static_cast<int16_t>(e.width - 1);
    switch (part) {
        case 2:
            a.top = 1;
            a.rows = upper;
            break;
        case 3:
            a.top = static_cast<int16_t>(2 + upper);
            a.rows = static_cast<int16_t>(total - 1 - upper);
            break;
        default:
            a.top = 1;
            a.rows = total;
            break;
    }
    // A very low window still gets one row, so that the scrolling code has something to work with.
    a.rows = std::max<int16_t>(a.rows, 1);
    e.text = a;
    e.part = (part >= 1 && part <= 4) ? part : int16_t{1};
}

int16_t CEE_POS(const int16_t& mode, const int16_t& placement, const int16_t& handle, int32_t& line, int16_t& column) {
    (void)handle;
    Editor& e = state();
    // The low byte chooses between reading (0) and setting (1), and the higher bits say what to
    // draw: 257 sets the cursor and redraws the window, 513 sets it and redraws the row. Other low
    // bytes are traced and answered with 0.
    const int16_t low = static_cast<int16_t>(mode & 0xFF);
    if (low == 0) {
        line = e.view.line;
        column = e.view.column;
        return 0;
    }
    if (low != 1) {
        trace([&] { return text(kTxtPosKey) + " " + std::to_string(mode); });
        return 0;
    }
    if (e.view.line != line) flush_line();
    set_cursor(line, column, placement);
    // Reported back after clamping, or after a refused line has held the cursor, so the caller
    // learns where it really stands.
    line = e.view.line;
    column = e.view.column;
    if (mode & 256)
        redraw();
    else if (mode & 512)
        redraw_line();
    return 0;
}

int16_t CEE_INS(const int16_t& flags, const char* text_in, int32_t text_len, const int16_t& length) {
    Editor& e = state();
    if (e.files == 0 || text_in == nullptr) return 0;
    load_line();
    int32_t n = length;
    // Without a length the text runs up to its first zero byte or to text_len. A length given is
    // still limited to text_len.
    if (n <= 0) {
        n = 0;
        while (n < text_len && text_in[n] != '\0') ++n;
    }
    n = std::min(n, text_len);
    const int col = e.view.column;
    // Flag 32 inserts even when the editor is in overwrite mode.
    const bool insert = e.insert || (flags & 32);
    char* t = e.line.text;
    if (col > kLineWidth) return e.line.length;
    const int room = kLineWidth - (col - 1);
    n = std::min<int32_t>(n, room);
    if (insert) {
        // The line never exceeds 1024 characters: what would be pushed out
        // is not inserted.
        const int tail = std::max(0, e.line.length - (col - 1));
        // The room is counted from the end of the text, or from the cursor when it stands behind
        // it: with 1020 of 1024 characters used, 4 of 10 go in. At 0 the call beeps and changes
        // nothing.
        n = std::min<int32_t>(n, kLineWidth - std::max<int>(e.line.length, col - 1));
        if (n <= 0) {
            BEEP();
            return e.line.length;
        }
        // Opens the gap before the copy: "XY" at column 3 of "abcd" moves "cd" by 2 and gives
        // "abXYcd" with the cursor on column 5. In overwrite mode the result is "abXY".
        if (tail > 0) std::memmove(t + col - 1 + n, t + col - 1, static_cast<size_t>(tail));
    }
    std::memcpy(t + col - 1, text_in, static_cast<size_t>(n));
    changed_line();
    e.line.length = std::max<int16_t>(e.line.length, static_cast<int16_t>(col - 1 + n));
    e.line.length = trimmed_length(t, e.line.length);
    e.view.column = static_cast<int16_t>(std::min<int>(col + n, kLineWidth));
    follow_cursor();
    if (flags & 1) redraw_line();
    return e.line.length;
}

void CEE_DEL(const int16_t& flags, const int16_t& column, const int16_t& count) {
    Editor& e = state();
    if (e.files == 0) return;
    load_line();
    const int col = std::clamp<int>(column, 1, kLineWidth);
    char* t = e.line.text;
    // A count of 0 or less reaches to the end of the buffer, and a larger one is cut there.
    int n = count <= 0 ? kLineWidth - (col - 1) : std::min<int>(count, kLineWidth - (col - 1));
    if (col == 1 && e.line.length <= n) {
        std::memset(t, ' ', kLineWidth);
    } else {
        // Closes the gap and blanks the same number of cells at the end: column 2 and count 2 turn
        // "abcdef" into "adef".
        std::memmove(t + col - 1, t + col - 1 + n, static_cast<size_t>(kLineWidth - (col - 1) - n));
        std::memset(t + kLineWidth - n, ' ', static_cast<size_t>(n));
    }
    changed_line();
    // A cursor behind the gap moves left with its text, but not past the start of the gap: with
    // column 2 and count 2, cursor 6 goes to 4 and cursor 3 to 2. In overwrite mode without flag
    // 32 it keeps its column.
    if ((e.insert || (flags & 32)) && e.view.column > col)
        e.view.column = static_cast<int16_t>(std::max(col, e.view.column - n));
    if (flags & 16) e.view.column = static_cast<int16_t>(col);
    follow_cursor();
    if (flags & 1) redraw_line();
}

// Single values of the view by key; an unknown key answers -100. Printing takes its block marks
// from keys 2 and 3.
int32_t CEEIZ(const int16_t& key) {
    const Editor& e = state();
    switch (key) {
        case 0: return e.view.first_line;
        case 1: return e.view.line;
        case 2: return e.view.mark1;
        case 3: return e.view.mark2;
        case 10: return e.view.first_column;
        case 11: return number_width();
        case 12: return e.view.column;
        case 30: return e.insert ? 1 : 0;
        default: return -100;
    }
}

// The last position of a run from its start and count: 5 and 3 give 7. CEEJ does the same for line
// numbers.
int16_t CEEI(const int16_t& a, const int16_t& b) { return static_cast<int16_t>(a + b - 1); }
int32_t CEEJ(const int32_t& line, const int32_t& count) { return line + count - 1; }

void CEBNUM(int16_t& width) { width = number_width(); }

void CEBTXTA(const int16_t& mode, const int16_t& number, const char* text_in, int32_t text_len, const int16_t& length,
             const int16_t& attribute) {
    (void)attribute;
    std::string s;
    // Mode 0 takes a program text by number, or the prepared text buffer when the number is below
    // 1. In other modes the passed text is used, up to length if that is above 0.
    if (mode == 0) {
        if (number >= 1) {
            s = text(number);
        } else {
            // The text the caller prepared in the buffer (its lines joined
            // by zero bytes), copied out, not loaded over.
            char buf[61];
            const int16_t copy_all = 1;
            const int16_t n = PTVKOP(copy_all, buf, sizeof buf, int16_t{60});
            s.assign(buf, static_cast<size_t>(std::clamp<int16_t>(n, 0, 60)));
        }
    } else if (text_in != nullptr) {
        int32_t n = length > 0 ? std::min<int32_t>(length, text_len) : text_len;
        s.assign(text_in, static_cast<size_t>(std::max(n, 0)));
    }
    // The lines of a text (joined by a zero byte) stand side by side.
    for (char& c : s)
        if (c == '\n' || c == '\0') c = ' ';
    if (s.size() > 60) s.resize(60);
    // With the stack full the older message is lost, so after two calls of CEBTXTR it is the file
    // and mode fields that come back.
    if (g_screen.messages_used == 2) {
        g_screen.messages[0] = g_screen.messages[1];
        g_screen.messages_used = 1;
    }
    g_screen.messages[g_screen.messages_used++] = s;
    show_status();
}

void CEBTXTR() {
    // Shows the message below again, or the file and mode fields when none is left. Without a
    // message it just redraws.
    if (g_screen.messages_used > 0) --g_screen.messages_used;
    show_status();
}

namespace recedit::ed {

void replace_status_message(const std::string& text) {
    std::string s = text.substr(0, std::min<size_t>(text.size(), 60));
    // Changes the top message without adding one, so the count of CEBTXTR calls still owed stays
    // the same. On an empty stack it makes the first entry.
    if (g_screen.messages_used == 0) g_screen.messages_used = 1;
    g_screen.messages[g_screen.messages_used - 1] = s;
    show_status();
}

}  // namespace recedit::ed

namespace {

// A partner's box: its text is the message; an empty text shows the
// message the partner prepared in the text buffer.
int16_t partner_box(int16_t kind, const char* text_in, int32_t text_len, int16_t help, int16_t object) {
    if (text_in != nullptr && text_len > 0 && text_in[0] != '\0') {
        // The text ends at a zero byte or at text_len, whichever comes first, so a field without a
        // zero byte can be passed.
        std::string message(text_in, strnlen(text_in, static_cast<size_t>(text_len)));
        while (!message.empty() && message.back() == ' ') message.pop_back();  // a blank-filled field
        const int16_t load = 0, own_length = 0;
        PTVKOP(load, message.data(), static_cast<int32_t>(message.size()), own_length);
    }
    const int16_t position = 3000, prepared = 0, length = 0;
    // Shows what is in the text buffer, which is why a passed text was loaded there just before.
    // The editor's window is made active again after the box.
    const int16_t answer = MLD_ALLG(kind, position, prepared, "", 0, length, help, object);
    activate_window();
    return answer;
}

}  // namespace

int16_t CEBFEHL(const char* text_in, int32_t text_len, const int16_t& help, const int16_t& object) {
    partner_box(int16_t{0}, text_in, text_len, help, object);
    return 1;
}

int16_t CEBFRAG_WC(const char* text_in, int32_t text_len, int16_t& answer) {
    // The raw answer goes back through the parameter, while the return value is reduced to 1 for
    // yes and 0 for anything else.
    answer = partner_box(int16_t{2}, text_in, text_len, int16_t{-1}, int16_t{0});
    return answer == velk::msgbox::kResultYes ? 1 : 0;
}

void CEBPO() { show_status(); }

void CEBINS() {
    Editor& e = state();
    int16_t a = 0;
    int8_t mode = e.insert;
    // Tells the line object the present mode; a and mode are local copies, so what the object
    // writes there does not change the editor.
    line_object_message(kMsgObjInsertMode, &a, &mode);
    show_status();
}

// Does nothing; callers can call it without effect.
void CEBABL() {}
