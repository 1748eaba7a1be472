// The table window object and its run.
#include "velk/tablewin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dialogs_internal.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/keyfield.h"
#include "screen/scroll.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/help.h"
#include "velk/menus.h"
#include "velk/texts.h"

namespace velk::table {
namespace {

constexpr int16_t kTxtNoWindow = 22050;  // "*** Tabellenfenster kann nicht geöffnet werden"
constexpr int16_t kColourRow = 13;
constexpr int16_t kColourMarked = 14;
// Each scroll bar owns three codes from its base on, 1000 to 1002 and 1100 to 1102. key()
// recognises them by that range.
constexpr int16_t kCodeVertical = 1000;
constexpr int16_t kCodeHorizontal = 1100;
constexpr int16_t kCodeShift = 29999;
constexpr char kSeparator = static_cast<char>(179);

// Carries the arguments of TED_NEU through the single pointer a of kWinCreate; the column count
// travels separately in b.
struct Creation {
    int16_t options, source, row, column, height, width;
};

// Packed 32-bit members are read by value, never bound to a reference.
int32_t val(int32_t x) { return x; }

// The columns lie directly behind the TableWindow in the same record. The handler's answer to
// message 5 counts them in, so t.columns must not grow beyond the count given at creation.
Column* columns_of(TableWindow& t) { return reinterpret_cast<Column*>(&t + 1); }

// A missing argument is replaced by the address of a local zero, so the source is never handed a
// null pointer. Whatever it writes there is lost.
int16_t ask(const TableWindow& t, int16_t message, void* a = nullptr, void* b = nullptr) {
    int16_t zero_a = 0, zero_b = 0;
    return static_cast<int16_t>(POZ_CALL(message, t.source, a != nullptr ? a : &zero_a, b != nullptr ? b : &zero_b));
}

// Row numbers are 32 bits wide, so they need this variant: the default argument of ask() is just a
// 16-bit zero.
int16_t ask32(const TableWindow& t, int16_t message, int32_t value) {
    int16_t b = 0;
    return static_cast<int16_t>(POZ_CALL(message, t.source, &value, &b));
}

int16_t screen_columns() { return BF_INFO(int16_t{102}); }
int16_t screen_rows() { return BF_INFO(int16_t{101}); }

// Both ends belong to the range. While the last mark is missing, the first marked row alone counts
// as the range.
bool in_range(const TableWindow& t, int32_t r) {
    if (t.mark_first < 1) return false;
    const int32_t last = t.mark_last < 1 ? t.mark_first : t.mark_last;
    return r >= t.mark_first && r <= last;
}

// Everything the window draws is put together on the stack: drawing takes
// no memory, so a refusal never leaves a row half drawn nor a key unanswered.
constexpr int kChunk = 128;

void put(int16_t row, int16_t column, int16_t colour, const char* text, int n) {
    if (n <= 0) return;
    BTEXTF(row, column, colour, text, static_cast<int32_t>(n));
}

// Characters offset .. offset + count of `text` (n characters, NULs and
// what lies behind them shown as blanks), from `column` on.
void put_part(int16_t row, int column, int16_t colour, const char* text, int n, int offset, int count) {
    char chunk[kChunk];
    // The text goes out in pieces of at most 128 characters, so a count of 300 is written as 128,
    // 128 and 44.
    for (int done = 0; done < count;) {
        const int m = std::min(count - done, kChunk);
        for (int i = 0; i < m; ++i) {
            const int at = offset + done + i;
            // Positions from n on are not read from the text at all, so a column scrolled past the
            // end of its cell text simply shows blanks.
            const char ch = at < n ? text[at] : ' ';
            chunk[i] = ch == '\0' ? ' ' : ch;
        }
        put(row, static_cast<int16_t>(column + done), colour, chunk, m);
        done += m;
    }
}

void fill(int16_t row, int16_t column, int16_t colour, char ch, int count) {
    char chunk[kChunk];
    std::memset(chunk, ch, sizeof chunk);
    for (int done = 0; done < count; done += kChunk)
        put(row, static_cast<int16_t>(column + done), colour, chunk, std::min(count - done, kChunk));
}

// The cell text of a field object in `buffer`: its length, at most 120.
int cell_of(int16_t field, char (&buffer)[128], int16_t& kind) {
    std::memset(buffer, ' ', sizeof buffer);
    addr32_t at = to_addr(buffer);
    int16_t zero = 0;
    // The clamp keeps the length within the 128-byte buffer and turns a negative answer into an
    // empty cell.
    const int32_t n = std::clamp<int32_t>(static_cast<int16_t>(POZ_CALL(int16_t{158}, field, &at, &zero)), 0, 120);
    kind = static_cast<int16_t>(POZ_CALL(int16_t{159}, field, &zero, &zero));
    return n;
}

// Setting and removing the highlight are the same call: the second swap on a line undoes the
// first. Calls must therefore come in pairs, and t.highlight_row remembers which line is still
// swapped.
void highlight(TableWindow& t, int16_t line) {
    const int16_t swap = -2, column = 0;
    BATTZ(line, column, t.width, swap);
}

void remove_highlight(TableWindow& t) {
    if (t.highlight_row >= 0) highlight(t, t.highlight_row);
    t.highlight_row = -1;
}

void set_highlight(TableWindow& t) {
    remove_highlight(t);
    if (t.current >= t.first && t.current < t.first + t.data_rows && t.current <= t.rows) {
        t.highlight_row = static_cast<int16_t>(t.data_top + t.current - t.first);
        highlight(t, t.highlight_row);
    }
    ask32(t, kSrcCurrentIs, t.current);
}

// Lays the shown columns out: fixed ones first, then the others from the
// first visible column offset. Calls out(column, screen column, first
// character, count) for each visible part.
template <typename Out>
void layout(TableWindow& t, Out out) {
    Column* c = columns_of(t);
    int x = 0;
    for (int pass = 0; pass < 2; ++pass) {
        int virtual_x = 0;
        for (int16_t i = 0; i < t.columns; ++i) {
            if ((c[i].flags & kShown) == 0) continue;
            const bool fixed = (c[i].flags & kFixed) != 0;
            if (fixed != (pass == 0)) continue;
            const int w = std::max<int16_t>(c[i].width, 0);
            if (fixed) {
                // A fixed column that does not fit ends the whole layout, so the scrolling columns
                // are not shown either.
                if (x + w > t.width) return;
                out(c[i], x, 0, w, true);
                x += w + 1;
                continue;
            }
            // With window width 20, no fixed columns, two columns of width 10 and hoffset 4, the
            // first starts at -4 and shows its characters 4 to 9 at cell 0. The second starts at 7
            // and is shown whole.
            const int start = virtual_x - t.hoffset;  // relative to the first free cell
            virtual_x += w + 1;
            const int from = std::max(start, 0), to = std::min(start + w, t.width - x);
            if (to > from) out(c[i], x + from, from - start, to - from, start + w + 1 <= t.width - x);
        }
    }
}

void draw_row(TableWindow& t, int32_t r) {
    const int16_t line = static_cast<int16_t>(t.data_top + r - t.first);
    // Drawing the line replaces its swapped colours. If the highlight were still on record,
    // remove_highlight would swap the fresh line and so highlight it instead of clearing it.
    if (line == t.highlight_row) t.highlight_row = -1;
    if (r > t.rows) {
        fill(line, 0, kColourRow, ' ', t.width);
        return;
    }
    // This must come before the layout below: cell_of asks the field objects without naming a row,
    // so they have to hold this one.
    const int16_t loaded = ask32(t, kSrcLoadRow, r);
    if (loaded < 0) {
        fill(line, 0, kColourRow, ' ', t.width);
        return;
    }
    const int16_t colour = loaded == 1 || in_range(t, r) ? kColourMarked : kColourRow;
    fill(line, 0, colour, ' ', t.width);
    layout(t, [&](const Column& c, int x, int offset, int count, bool separator) {
        int16_t kind = 0;
        char cell[128];
        const int n = std::min<int>(cell_of(c.field, cell, kind), std::max<int16_t>(c.width, 0));
        int16_t cell_colour = colour;
        // A positive kind is the colour itself, and zero keeps the row's colour. A negative kind
        // carries the colour in bits 8 to 14: -29184, or 0x8E00, gives 14.
        if (kind > 0) cell_colour = kind;
        if (kind < 0) cell_colour = static_cast<int16_t>((kind >> 8) & 0x7f);
        put_part(line, x, cell_colour, cell, n, offset, count);
        // layout reports a separator for a fixed column even when it ends at the window's edge, so
        // the cell is checked here as well.
        if (separator && x + count < t.width) fill(line, static_cast<int16_t>(x + count), colour, kSeparator, 1);
    });
}

void draw_rows(TableWindow& t) {
    for (int16_t i = 0; i < t.data_rows; ++i) draw_row(t, t.first + i);
    // All data lines have just been drawn, so no swapped line is left to undo before the highlight
    // is set again.
    t.highlight_row = -1;
    set_highlight(t);
}

void draw_headings(TableWindow& t) {
    if (t.heading_rows <= 0) return;
    const int16_t line = static_cast<int16_t>(t.data_top - 1 - t.heading_rows);
    for (int16_t h = 0; h < t.heading_rows; ++h) fill(static_cast<int16_t>(line + h), 0, kColourRow, ' ', t.width);
    layout(t, [&](Column& c, int x, int offset, int count, bool separator) {
        char heading[128];
        std::memset(heading, ' ', sizeof heading);
        addr32_t at = to_addr(heading);
        ask(t, kSrcHeading, &at, &c);
        put_part(line, x, kColourRow, heading, 120, offset, count);
        if (separator && x + count < t.width) fill(line, static_cast<int16_t>(x + count), kColourRow, kSeparator, 1);
    });
    fill(static_cast<int16_t>(t.data_top - 1), 0, kColourRow, static_cast<char>(196), t.width);
}

// The help context the window pushed goes with it, whichever way it ends.
void pop_help(TableWindow& t) {
    // Both the end of a run and close_window come here. The flag makes sure that one push is
    // undone once.
    if (t.help_pushed == 0) return;
    t.help_pushed = 0;
    HLF_ALT();
}

void close_window(TableWindow& t) {
    pop_help(t);
    // build reaches this with no window on the first run, and deletion may too. The return also
    // keeps TASTER paired with TASTEB, which build calls after it has stored a window.
    if (t.window == 0) return;
    // removing the window's own menu: nothing of it is stored.
    if (t.menu > 0) (void)PME_ZU(int16_t{0}, t.menu);
    t.menu = 0;
    TASTER();
    const int16_t reserved = 0;
    (void)BFENZU(reserved, t.window);  // the window is ours and goes either way
    t.window = 0;
    // The handles must not outlive the window: sync_bar and key() take any value above 0 for a
    // usable bar.
    t.vbar = t.hbar = 0;
    t.highlight_row = -1;
}

// The source's title centred in the top frame line, between frame joints.
void draw_title(TableWindow& t, int16_t width, int16_t colour) {
    char title[124];
    std::memset(title, ' ', sizeof title);
    addr32_t at_title = to_addr(title);
    if (ask(t, kSrcTitle, &at_title) > 0) {
        int n = 0;
        while (n < 120 && title[n] != '\0') ++n;
        while (n > 0 && title[n - 1] == ' ') --n;
        // Holds the 120 characters a title can have plus the two characters added on each side.
        char s[124];
        s[0] = static_cast<char>(180);
        s[1] = ' ';
        std::memcpy(s + 2, title, static_cast<size_t>(n));
        s[n + 2] = ' ';
        s[n + 3] = static_cast<char>(195);
        // A title of 6 characters takes 10 cells and starts at column 15 in a window 40 wide. A
        // title that is too long is cut at the right.
        const int shown = std::min<int>(n + 4, width);
        put(-1, static_cast<int16_t>((width - shown) / 2), colour, s, shown);
    }
}

// The vertical scroll bar beside the data rows, and the horizontal one below
// them when the shown columns are wider than the window.
void add_scroll_bars(TableWindow& t, const Column* c, int16_t height, int16_t width) {
    t.vbar = SCB_NEU(int16_t{0}, t.data_top, width, t.data_rows, kCodeVertical);
    if (t.vbar > 0) {
        SCB_AKT(int16_t{2}, t.vbar, int32_t{t.data_rows});
        // An empty table is given to the bar as one row, matching the current row, which is kept
        // at 1 or above.
        SCB_AKT(int16_t{1}, t.vbar, std::max(val(t.rows), int32_t{1}));
        SCB_AKT(int16_t{3}, t.vbar, val(t.first));
        SCB_AKT(int16_t{4}, t.vbar, val(t.current));
    }
    int total = 0;
    for (int16_t i = 0; i < t.columns; ++i)
        if ((c[i].flags & kShown) != 0) total += std::max<int16_t>(c[i].width, 0) + 1;
    t.hbar = 0;
    if (total > width) {
        t.hbar = SCB_NEU(int16_t{screen::kScbHorizontal}, height, 0, width, kCodeHorizontal);
        if (t.hbar > 0) {
            SCB_AKT(int16_t{2}, t.hbar, int32_t{1});
            // Columns adding up to 63 cells in a window of 40 give 24 positions, offsets 0 to 23.
            // Fixed columns count in the total as well as in the window, so the range holds with
            // them too.
            SCB_AKT(int16_t{1}, t.hbar, int32_t{total - width + 1});
        }
    }
}

// Room in the key-field level for every field the window makes: the menu
// bar's entries (inserted ones too: a bar holds at most a block of 68-byte
// entries and a third of its width), one per data row, the arrows and track
// of both scroll bars, the shift box and the two fields of the choose mode.
int16_t key_fields(const TableWindow& t, bool menu, int16_t width) {
    constexpr int kBarEntriesMax = 4096 / 68;
    constexpr int kScrollBarFields = 3, kShiftBox = 1, kChooseFields = 2;
    // The block holds 4096 / 68 = 60 entries, but a bar 60 wide counts for 20. With 18 data rows
    // the level then needs 20 + 18 + 6 + 1 + 2 = 47 fields.
    const int bar = menu ? std::min(kBarEntriesMax, std::max<int>(width, 0) / 3) : 0;
    return static_cast<int16_t>(bar + t.data_rows + 2 * kScrollBarFields + kShiftBox + kChooseFields);
}

int16_t build(TableWindow& t) {
    // The source prepares: an editor keeps the copy that cancelling restores.
    ask(t, kSrcBuild);
    // A window left over from an earlier run goes first, so the same object can be run again.
    close_window(t);
    int16_t position[2] = {0, 0}, size[2] = {0, 0};
    addr32_t at_position = to_addr(position), at_size = to_addr(size);
    // Place and size given by the source win over those stored in the object.
    const bool has_position = ask(t, kSrcPosition, &at_position) > 0;
    const bool has_size = ask(t, kSrcSize, &at_size) > 0;
    int16_t row = has_position ? position[0] : t.row, column = has_position ? position[1] : t.column;
    int16_t height = has_size ? size[0] : t.height, width = has_size ? size[1] : t.width;

    Column* c = columns_of(t);
    int16_t n = 0;
    // The source is told with 1 that the enumeration begins and gets 0 afterwards; a negative
    // answer ends it. The loop stops at the old count, which is the room the record has, and
    // t.columns then becomes the number really delivered.
    for (int16_t first = 1; n < t.columns; first = 0) {
        Column entry{};
        addr32_t at = to_addr(&entry);
        if (ask(t, kSrcColumn, &at, &first) < 0) break;
        c[n++] = entry;
    }
    t.columns = n;
    int32_t rows = 0;
    addr32_t at_rows = to_addr(&rows);
    ask(t, kSrcRowCount, &at_rows);
    t.rows = std::max(rows, int32_t{0});
    t.heading_rows = std::max<int16_t>(ask(t, kSrcHeadingRows), 0);
    t.rows_below = std::max<int16_t>(ask(t, kSrcRowsBelow), 0);
    const int16_t menu_text = ask(t, kSrcMenu);
    t.menu = 0;
    const int16_t menu_rows = menu_text > 0 ? 1 : 0;

    // The height a choose window would like, used further down when no height is given. Three rows
    // count as 6; with a menu and one heading row that makes 6 + 1 + 2 = 9. From 100 rows on the
    // table counts as 100.
    int32_t wanted = t.rows >= 100 ? 100 : std::max(val(t.rows), int32_t{6});
    wanted += menu_rows;
    if (t.heading_rows > 0) wanted += t.heading_rows + 1;
    if (t.rows_below > 0) wanted += t.rows_below + 1;

    const int16_t sw = screen_columns(), sh = screen_rows();
    if (width > 0) {
        // A column above 500 is a request to centre: on a screen of 80 columns a window 40 wide
        // goes to (80 - 2 - 40) / 2 = 19.
        if (column > 500) column = static_cast<int16_t>(std::max((sw - 2 - width) / 2, 1));
    } else {
        // Without a width the window fits its shown columns, or the menu bar if that is longer,
        // within the screen less the frame. It is centred in this case whatever column was asked
        // for.
        int sum = 0;
        for (int16_t i = 0; i < t.columns; ++i)
            if ((c[i].flags & kShown) != 0) sum += std::max<int16_t>(c[i].width, 0) + 1;
        if (menu_text > 0) sum = std::max<int>(sum, PME_LENG(int16_t{0}, menu_text));
        width = static_cast<int16_t>(std::clamp(sum, 1, std::max(sw - 2, 1)));
        column = static_cast<int16_t>((sw - width - 2) / 2 + 1);
    }
    if (height > 0) {
        if (row > 500) row = static_cast<int16_t>(std::max((sh - 2 - height) / 2, 1));
        height = static_cast<int16_t>(std::min<int>(height, sh - 2 - row));
    } else {
        const bool centred = row > 500;
        if (centred) row = 2;
        // The second limit keeps the window to about 3000 character cells, so a width of 100
        // allows 30 rows. The row is settled before this because the space left on the screen
        // depends on it.
        int h = std::min(sh - 4 - row, 3000 / std::max<int16_t>(width, 1));
        if ((t.options & kChoose) != 0) {
            // On 25 screen rows a centred window starts with h = 19 from row 2. If 9 rows are
            // wanted, h becomes 9 and the row is worked out anew as (25 - 9 - 2) / 2 = 7.
            h = std::min<int32_t>(h, wanted);
            if (centred) row = static_cast<int16_t>((sh - h - 2) / 2);
        }
        height = static_cast<int16_t>(h);
    }
    // Applied after the limits above, so this minimum wins over them.
    height = std::max<int16_t>(height, 7);
    // The frame needs the cell before the first row and column.
    row = std::max<int16_t>(row, 1);
    column = std::max<int16_t>(column, 1);
    // The final place and size are stored because layout and the drawing methods read them from
    // the object. A later build starts from them unless the source answers otherwise.
    t.row = row;
    t.column = column;
    t.height = height;
    t.width = width;

    const int16_t colour = 3, framed = 1;
    const int16_t window = SWIND(row, column, height, width, colour, framed);
    // t.window is still 0 here, so a later close_window finds nothing to remove.
    if (window < 0) {
        dialogs::protocol_value(kTxtNoWindow, window);
        return -1;
    }
    t.window = window;
    t.data_top = static_cast<int16_t>(menu_rows + (t.heading_rows > 0 ? t.heading_rows + 1 : 0));
    t.data_bottom = static_cast<int16_t>(height - 1 - (t.rows_below > 0 ? t.rows_below + 1 : 0));
    t.data_rows = static_cast<int16_t>(std::max(t.data_bottom - t.data_top + 1, 1));
    // Opened before the menu bar, the data lines and the scroll bars, because their key fields go
    // into this level and the count is fixed here.
    TASTEB(int16_t{0}, int16_t{3}, key_fields(t, menu_text > 0, width));

    draw_title(t, width, colour);

    if (menu_text > 0) {
        const int16_t zero = 0, base = 30000;
        const int16_t bar = PME_NEU(zero, menu_text, zero, zero, zero, width, zero, base);
        if (bar > 0 && PME_ZEIG(zero, bar) == 0) {
            t.menu = bar;
            // The source gets the address of a copy, so it cannot change the handle that
            // close_window needs.
            int16_t handle = bar;
            ask(t, kSrcMenuHandle, &handle);
        } else if (bar > 0) {
            // A bar without all its pull-downs would take keys it cannot
            // give (Esc among them): the window goes without one, its
            // source takes those keys, and the bar's row is left empty.
            // removing a bar of this window: nothing of it is stored.
            (void)PME_ZU(zero, bar);
            fill(0, 0, colour, ' ', width);
        }
    }
    if (t.rows_below > 0) {
        const int16_t sep = static_cast<int16_t>(t.data_bottom + 1);
        fill(sep, 0, kColourRow, static_cast<char>(196), width);
        // With fewer than 4 data rows the rule is drawn, but the source is not told of a place for
        // its own rows.
        if (t.data_rows >= 4) {
            int16_t below_row = static_cast<int16_t>(sep + 1), zero = 0, count = t.rows_below;
            ask(t, kSrcBelowPlace, &below_row, &zero);
            ask(t, kSrcBelowSize, &count, &width);
        }
    }
    for (int16_t i = 0; i < t.data_rows; ++i) {
        const int16_t relative = 1, line = static_cast<int16_t>(t.data_top + i), one = 1, left = 0;
        // Each data line reports its own code, which key() turns back into a row: with first at
        // 11, the third line sends kCodeRow + 2 and means row 13.
        TASTDEF(relative, line, left, one, width, static_cast<int16_t>(kCodeRow + i));
    }
    add_scroll_bars(t, c, height, width);
    TASTDWI(int16_t{0x0004}, kCodeShift);
    BF_SCHIEB(int16_t{0}, kCodeShift);
    if ((t.options & kChoose) != 0) {
        TASTDWI(int16_t{4097}, int16_t{27});
        TASTDWI(int16_t{4106}, int16_t{13});
    }
    int16_t help[2] = {0, 0};
    addr32_t at_help = to_addr(help);
    // The flag is set just when the push succeeded, so pop_help never takes away a context that
    // belongs to someone else.
    if (ask(t, kSrcHelp, &at_help) > 0 && HLF_NEU(help[0], help[1]) >= 0) t.help_pushed = 1;

    // The variable starts with the object's own value, so a source that writes nothing leaves the
    // current row as it was.
    int32_t current = t.current;
    addr32_t at_current = to_addr(&current);
    ask(t, kSrcCurrentRow, &at_current);
    t.current = std::clamp(current, int32_t{1}, std::max(val(t.rows), int32_t{1}));
    // A current row outside the view is brought to about the middle: row 50 with 20 data rows
    // gives first = 40.
    if (t.current < t.first || t.current >= t.first + t.data_rows)
        t.first = std::max(val(t.current) - t.data_rows / 2, int32_t{1});
    t.highlight_row = -1;
    draw_headings(t);
    draw_rows(t);
    return 0;
}

void sync_bar(TableWindow& t) {
    if (t.vbar <= 0) return;
    SCB_AKT(int16_t{1}, t.vbar, std::max(val(t.rows), int32_t{1}));
    SCB_AKT(int16_t{3}, t.vbar, val(t.first));
    SCB_AKT(int16_t{4}, t.vbar, val(t.current));
}

void make_visible(TableWindow& t) {
    // Scrolls no further than needed: with first 1 and 20 data rows, current 25 gives first = 6.
    // The clamp comes first, since the row count may have shrunk below the current row.
    t.current = std::clamp(val(t.current), int32_t{1}, std::max(val(t.rows), int32_t{1}));
    if (t.current < t.first) t.first = t.current;
    if (t.current >= t.first + t.data_rows) t.first = t.current - t.data_rows + 1;
    t.first = std::max(val(t.first), int32_t{1});
}

// The cursor keys of the vertical bar, for a window whose bar could not be
// made: the rows still move as the bar would move them. True: key taken.
bool move_without_bar(TableWindow& t, int16_t k) {
    // Page keys move first and current together, so the highlight stays on its line. With 50 rows
    // and 20 lines, first 1 and current 5 become 21 and 25, then 41 and 45; the next step is cut
    // to row 50, which is then also the first row.
    const int32_t p = std::max<int16_t>(t.data_rows, 1), n = std::max(val(t.rows), int32_t{1});
    int32_t c = t.current, f = t.first;
    switch (k) {
        case screen::kKeyPageUp:
            if (f > 1) f -= p, c -= p;
            break;
        case screen::kKeyPageDown:
            if (f < n) f += p, c += p;
            break;
        // Home goes to the top line of the view first, and to row 1 when it is already there. End
        // works the same way towards the bottom.
        case screen::kKeyHome: c = c > f ? f : 1; break;
        case screen::kKeyEnd: {
            const int32_t last = std::min(f + p - 1, n);
            c = c < last ? last : n;
            break;
        }
        case screen::kKeyUp:
            if (c > 1) --c;
            break;
        case screen::kKeyDown:
            if (c < n) ++c;
            break;
        default: return false;
    }
    c = std::clamp(c, int32_t{1}, n);
    if (c < f) f = c;
    if (c >= f + p) f = c - p + 1;
    t.first = std::max(f, int32_t{1});
    t.current = c;
    return true;
}

// A key passes the window's own codes, then the source, then the scroll bars, and each may use it
// up by setting k to 0. Whatever is left may end the run. The answer 0 keeps the loop in TED_BEARB
// going; any other value ends it.
int16_t key(TableWindow& t, int16_t k) {
    if (t.menu > 0) k = PME_MENU(int16_t{0}, t.menu, k);
    k = static_cast<int16_t>(std::abs(k));
    int16_t answer = 0;
    bool first_pass = true;
    // The source may put another key into k and say so with kKeyReplaced. That key then takes the
    // whole way again, including the window's own codes.
    while (first_pass || (k != 0 && (answer & kKeyReplaced) != 0)) {
        first_pass = false;
        answer = 0;
        // Kept to find out at the end of the pass whether the view scrolled or just the highlight
        // moved.
        const int32_t old_first = t.first, old_current = t.current;
        bool redraw_all = false, redraw_current = false, clicked = false;
        if (k >= kCodeRow && k <= kCodeRow + 99) {
            const int32_t r = t.first + (k - kCodeRow);
            if (r >= 1 && r <= t.rows) {
                // A click on another row makes it current and is used up. A click on the row that
                // is already current counts as choosing it, and one below the last row does
                // nothing.
                if (r != t.current) {
                    t.current = r;
                    k = 0;
                    clicked = true;
                } else {
                    k = kCodeChoose;
                }
            } else {
                k = 0;
            }
        } else if (k == kCodePrint) {
            print_table(t);
            k = 0;
        } else if (k == kCodeMark) {
            // The first use sets the start, the second the end, and a third begins a new range.
            if (t.mark_first < 1 || t.mark_last >= 1) {
                t.mark_first = t.current;
                t.mark_last = 0;
            } else {
                // The last mark must be worked out before the first is overwritten. A start at 12
                // and an end at 5 give last 12 and then first 5; the other way round, 12 would be
                // lost.
                t.mark_last = std::max(val(t.mark_first), val(t.current));
                t.mark_first = std::min(val(t.mark_first), val(t.current));
            }
            ask32(t, kSrcMarkFirst, t.mark_first);
            ask32(t, kSrcMarkLast, t.mark_last);
            redraw_all = true;
            k = 0;
        } else if (k == kCodeUnmark) {
            t.mark_first = t.mark_last = 0;
            ask32(t, kSrcMarkFirst, 0);
            ask32(t, kSrcMarkLast, 0);
            redraw_all = true;
            k = 0;
        }
        if (k != 0 || clicked) {
            // A click that made another row current reaches the source as
            // key 0, with the row it made current.
            if (clicked) ask32(t, kSrcCurrentIs, t.current);
            int16_t b = 0;
            answer = static_cast<int16_t>(POZ_CALL(kSrcKey, t.source, &b, &k));
            // The count is fetched before the current row, and make_visible runs after both, so
            // the new row is limited by the new count.
            if ((answer & kCountChanged) != 0) {
                int32_t rows = t.rows;
                addr32_t at = to_addr(&rows);
                ask(t, kSrcRowCount, &at);
                t.rows = std::max(rows, int32_t{0});
            }
            if ((answer & kCurrentChanged) != 0) {
                int32_t current = t.current;
                addr32_t at = to_addr(&current);
                ask(t, kSrcCurrentRow, &at);
                t.current = current;
            }
            if ((answer & (kCountChanged | kCurrentChanged)) != 0) make_visible(t);
            if ((answer & kRedrawAll) != 0) redraw_all = true;
            if ((answer & kRedrawCurrent) != 0) redraw_current = true;
        }
        // SCB_POS works on the bar's own figures, so they must match what the source has just
        // changed before the key reaches the bar.
        sync_bar(t);
        if (k != 0 && t.vbar > 0) {
            // The bar's own codes are passed negated to tell them from ordinary keys with the same
            // number. SCB_POS sets sk to 0 when it has used the key.
            int16_t sk = (k >= kCodeVertical && k <= kCodeVertical + 2) ? static_cast<int16_t>(-k) : k;
            int32_t first = t.first, current = t.current;
            SCB_POS(sk, t.vbar, first, current);
            t.first = first;
            t.current = current;
            if (sk == 0) k = 0;
        }
        if (k != 0 && t.vbar <= 0 && move_without_bar(t, k)) k = 0;
        if (k != 0 && t.hbar > 0) {
            int16_t sk = (k >= kCodeHorizontal && k <= kCodeHorizontal + 2) ? static_cast<int16_t>(-k) : k;
            // The bar counts positions from 1 and hoffset counts from 0, hence the step up here
            // and back down below.
            int32_t first = 1, offset = t.hoffset + 1;
            SCB_POS(sk, t.hbar, first, offset);
            if (sk == 0) {
                k = 0;
                if (offset - 1 != t.hoffset) {
                    t.hoffset = offset - 1;
                    // Headings move sideways with the data, and draw_rows does not draw them.
                    draw_headings(t);
                    redraw_all = true;
                }
            }
        }
        // A scrolled view needs every line drawn again. If just the current row changed, moving
        // the highlight is enough.
        if (t.first != old_first) redraw_all = true;
        if (redraw_all) {
            draw_rows(t);
        } else {
            if (redraw_current) draw_row(t, t.current);
            // draw_row forgets the highlight of the line it draws, so it has to be set again even
            // when the current row is the same.
            if (t.current != old_current || redraw_current) set_highlight(t);
        }
        const bool choose = (t.options & kChoose) != 0;
        switch (k) {
            case screen::kKeyEnter:
            case kCodeChoose:
                if (choose) return 13;
                break;
            case screen::kKeyEscape:
                if (choose) return 27;
                break;
            case kCodeCancel: return 27;
            case kCodeClose:
                if (!choose) return kCodeClose;
                // Closing a choose window that has kMarking counts as accepting, otherwise as
                // cancelling. Outside choose mode the caller gets kCodeClose itself.
                return (t.options & kMarking) != 0 ? 13 : 27;
            case screen::kKeyHelp: {
                int16_t help[2] = {0, 0};
                addr32_t at = to_addr(help);
                if (ask(t, kSrcHelp, &at) > 0) HLF_ZEIG(help[0], help[1]);
                // Without this a help key put in by the source would repeat the loop, because
                // kKeyReplaced is still set in the answer.
                k = 0;
                break;
            }
            default: break;
        }
    }
    return 0;
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    TableWindow& t = *static_cast<TableWindow*>(record);
    switch (message) {
        case 0:
            // These values hold until the first build. The zero window makes the close_window in
            // that build return early.
            t.current = t.first = t.rows = 1;
            t.window = 0;
            t.highlight_row = -1;
            t.help_pushed = 0;
            return 0;
        case 5:
            return static_cast<int32_t>(sizeof(TableWindow) +
                                        sizeof(Column) * static_cast<size_t>(std::max<int16_t>(t.columns, 0)));
        case 9: {
            Column* c = columns_of(t);
            // The column fields belong to this object and go with it. They are deleted while
            // t.columns still tells how many there are.
            for (int16_t i = 0; i < t.columns; ++i)
                if (c[i].field > 0) POZ_LOE(c[i].field);
            t.columns = 0;
            close_window(t);
            return 0;
        }
        case kWinBuild: return build(t);
        case kWinKey: return key(t, *static_cast<int16_t*>(a));
        case kWinEnd: {
            // The end of a run drops the help context and informs the source, but the window stays
            // on the screen until the object is deleted or built again.
            pop_help(t);
            int16_t zero_a = 0, zero_b = 0;
            return POZ_CALL(kSrcEnd, t.source, &zero_a, &zero_b);
        }
        case kWinCreate: {
            const Creation& c = *static_cast<const Creation*>(a);
            t.options = static_cast<uint16_t>(c.options);
            t.source = c.source;
            t.row = c.row;
            t.column = c.column;
            t.height = c.height;
            t.width = c.width;
            // At first this is the number of columns the record has room for; build lowers it to
            // the number the source delivers.
            t.columns = *static_cast<int16_t*>(b);
            t.hoffset = 0;
            t.mark_first = t.mark_last = 0;
            return 0;
        }
        default: (void)b; return 0;
    }
}

}  // namespace
}  // namespace velk::table

int16_t TED_NEU(const int16_t& options, const int16_t& source, const int16_t& row, const int16_t& column,
                const int16_t& height, const int16_t& width) {
    using namespace velk::table;
    int16_t zero_a = 0, zero_b = 0;
    // The source is asked before the object exists because the column count decides the size of
    // its record.
    const int16_t n = static_cast<int16_t>(POZ_CALL(kSrcColumnCount, source, &zero_a, &zero_b));
    // The upper limit equals the size of the widths array in print_table.
    if (n <= 0 || n > 1000) return -1;
    const PozHandler h = handler;
    const int16_t reserved = 0, flags = 0, window = 0;
    const int16_t size = static_cast<int16_t>(sizeof(TableWindow) + sizeof(Column) * static_cast<size_t>(n));
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return handle;
    // The structure and the count live on this stack, which is enough because the handler copies
    // the values during the call.
    Creation c{options, source, row, column, height, width};
    int16_t count = n;
    POZ_CALL(velk::table::kWinCreate, handle, &c, &count);
    return handle;
}

// Builds the window, feeds it keys until one gives an answer other than 0, then tells it that the
// run has ended. If the build fails, its negative answer is returned and neither a key is read nor
// kWinEnd sent.
int16_t TED_BEARB(const int16_t& reserved, const int16_t& handle) {
    (void)reserved;
    int16_t zero_a = 0, zero_b = 0;
    int16_t answer = static_cast<int16_t>(POZ_CALL(velk::table::kWinBuild, handle, &zero_a, &zero_b));
    if (answer < 0) return answer;
    const int16_t mode = 0x21A4;
    do {
        int16_t k = INKEY(mode);
        answer = static_cast<int16_t>(POZ_CALL(velk::table::kWinKey, handle, &k, &zero_b));
    } while (answer == 0);
    // What the source says to the end is ignored; the caller gets the answer that ended the key
    // loop.
    POZ_CALL(velk::table::kWinEnd, handle, &zero_a, &zero_b);
    return answer;
}
