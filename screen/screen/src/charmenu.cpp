// Character menus. The items live in the menu window's cell store (item i
// at inner row i - 1, from column 1), so the choice reads its hot letters
// from there and needs no copy of the caller's array.
#include "screen/charmenu.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "runtime/text.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/keylevel.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/texts.h"

namespace screen {
namespace {

constexpr int16_t kMenuKeyMode = 164;  // mouse codes, key fields, arrow pointer
constexpr int16_t kFieldPageBack = 2001;
constexpr int16_t kFieldPageForward = 2002;
constexpr int16_t kFieldFirstRow = 3001;  // rows of the shown page, column by column
constexpr int16_t kFieldHeader = 9000;
constexpr int16_t kMarkingList = 2;
// The search line in BMENUT is padded to this width, and letters typed once it is full are
// dropped.
constexpr size_t kMaxSearch = 20;
constexpr char kColumnLine = '\xB3';
constexpr char kMarked = '*';
constexpr uint16_t kPerRowField = 0x0004;
constexpr int16_t kFieldBody = 1000;
constexpr int16_t kFieldFirstItem = 1001;
constexpr int16_t kFieldLastItem = 2000;
// The menu loops pass over this code without moving or beeping.
constexpr int16_t kIgnored = 32000;
constexpr int16_t kFirstMouse = 901;
constexpr int16_t kLastMouse = 907;
constexpr int32_t kMaxListText = 600;
constexpr int16_t kFieldOutside = 2;
// Key-field options: relative position, flags highlight and markable.
constexpr int16_t kItemFieldOptions = 0x0301;
constexpr int16_t kWholeScreen = 0x0001;
constexpr int16_t kWithFrame = 0x0002;
constexpr int16_t kMarkField = 5;
constexpr int16_t kMarkedCode = 15;

// One remembered character menu per window group: BMENUW fills the entry and BMENUK uses it for
// the group of the active window. The entry outlives its window, so menu_of_active checks that the
// window is still on the stack. last is the item whose row was left inverted by the previous
// choice, 0 when there was none.
struct Menu {
    int16_t items = 0, length = 0, last = 0;
    int16_t window = 0;
};
std::array<Menu, kMenuGroups> g_menus{};

// The group is the high byte of the window number: 769 is 3 x 256 + 1, so group 3. A negative
// status stays negative after the shift and gives nullptr, as do a group without a menu and a menu
// whose window has gone.
Menu* menu_of_active() {
    const int16_t key = 0;
    const int16_t group = static_cast<int16_t>(BF_INFO(key) >> 8);
    if (group < 0 || group >= kMenuGroups) return nullptr;
    Menu& m = g_menus[static_cast<size_t>(group)];
    if (m.items <= 0 || position_of(m.window) == 0) return nullptr;
    return &m;
}

// Inverts (or inverts back) the row of item i.
void invert(const Menu& m, int16_t item) {
    // Item 0 is accepted and does nothing, so BMENUK can pass m.last before anything was chosen.
    if (item < 1 || item > m.items) return;
    const auto row = static_cast<int16_t>(item - 1);
    // The bar covers the item text and the blank column on each side of it, matching the window
    // width of length + 2.
    const int16_t column = 0, count = static_cast<int16_t>(m.length + 2);
    // kInverse swaps the colours of each cell, so a second call on the same row restores it.
    // Callers must therefore keep their calls paired, or the bar stays behind.
    const auto inverse = static_cast<int16_t>(kInverse);
    BFATTZ(m.window, row, column, count, inverse);
}

uint8_t upper(uint8_t c) { return static_cast<uint8_t>(velk::upper_ascii(static_cast<char>(c))); }

// The item whose first non-blank character is the key, 0 when none.
int16_t hot_item(const Menu& m, int16_t key) {
    // Codes above 255 belong to key fields and special keys. Without this test the cast to one
    // byte below would turn them into letters; 1089, for example, would become 65, an 'A'.
    if (key < 1 || key > 255) return 0;
    for (int32_t i = 1; i <= m.items; ++i) {
        uint8_t ch = 0;
        uint16_t attribute = 0;
        for (int32_t c = 1; c <= m.length && window_cell(m.window, static_cast<int16_t>(i - 1), c, ch, attribute);
             ++c) {
            // Blanks and empty cells are skipped. The first other character decides for the item,
            // whether it matches or not, and with equal hot letters the lowest item wins.
            if (ch == ' ' || ch == 0) continue;
            if (upper(ch) == upper(static_cast<uint8_t>(key))) return i;
            break;
        }
    }
    return 0;
}

}  // namespace

// Forgets the menus only; their windows stay open, and BMENUK does nothing for them afterwards.
void charmenu_reset() { g_menus = {}; }

}  // namespace screen

using namespace screen;

// Opens a framed window of n rows, writes the items into it and records the menu for BMENUK under
// the window's group. items holds fixed-width texts of length characters without separators, so
// item i starts at (i - 1) x length.
void BMENUW(const int16_t& row_code, const int16_t& column_code, const int16_t& colour, const char* items,
            int32_t items_len, const int16_t& n, const int16_t& length) {
    if (n <= 0 || length < 0 || items == nullptr) return;
    const int16_t height = n, width = static_cast<int16_t>(length + 2), framed = kOptFramed;
    const int16_t number = SWIND(row_code, column_code, height, width, colour, framed);
    // A negative number is a status, not a window; an earlier menu of the group stays recorded.
    if (number < 0) return;
    for (int16_t i = 0; i < n; ++i) {
        const int32_t from = static_cast<int32_t>(i) * length;
        // A given items_len stops the loop before an item that is not fully there: with length 10
        // and 25 bytes, two items are written and later rows stay blank. An items_len of 0 turns
        // the check off, and the caller must then supply n full items.
        if (items_len > 0 && from + length > items_len) break;
        const int16_t column = 1;
        // A length of 0 would tell BTEXT to read up to a zero byte, so such items are left blank
        // instead.
        if (length > 0) BTEXT(i, column, items + from, length);
    }
    const int16_t group = static_cast<int16_t>(number >> 8);
    // Replaces the group's earlier menu and sets last to 0, because no row of the new window is
    // inverted yet.
    if (group >= 0 && group < kMenuGroups) g_menus[static_cast<size_t>(group)] = {n, length, 0, number};
}

namespace {
int16_t menu_of_text(int16_t row_code, int16_t column_code, int16_t text);
}  // namespace

int16_t BMENUL(const int16_t& row_code, const int16_t& column_code, const int16_t& text) {
    // Without memory for the list no window is opened; -1 says so (0 is a list without lines).
    try {
        return menu_of_text(row_code, column_code, text);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

namespace {

// Builds a menu from a text whose lines are separated by zero bytes, and returns the number of
// lines. The lines are padded to the longest one because BMENUW expects fixed-width items: "Open"
// and "Quit all" become two items of 8 characters, the first with 4 blanks added.
int16_t menu_of_text(int16_t row_code, int16_t column_code, int16_t text) {
    std::string buf(kMaxListText, '\0');
    int16_t first = 0, second = 0;
    const int16_t size = static_cast<int16_t>(kMaxListText);
    PTEXTF(text, buf.data(), kMaxListText, size, first, second);
    std::vector<std::string> lines;
    // The buffer starts out filled with zeros, so trailing zeros are unused space and not empty
    // lines. If nothing else is found there is no list, and no window is opened.
    size_t end = buf.find_last_not_of('\0');
    if (end == std::string::npos) return 0;
    buf.resize(end + 1);
    size_t start = 0;
    for (;;) {
        const size_t z = buf.find('\0', start);
        // After the trim the last line has no zero behind it, which ends the loop. Two zeros in a
        // row inside the text give an empty line, which becomes a blank item.
        lines.push_back(buf.substr(start, z == std::string::npos ? std::string::npos : z - start));
        if (z == std::string::npos) break;
        start = z + 1;
    }
    size_t width = 0;
    for (const auto& l : lines) width = std::max(width, l.size());
    std::string items;
    for (auto& l : lines) items += l + std::string(width - l.size(), ' ');
    const auto n = static_cast<int16_t>(lines.size());
    const int16_t colour = 1, length = static_cast<int16_t>(width);
    BMENUW(row_code, column_code, colour, items.data(), static_cast<int32_t>(items.size()), n, length);
    return n;
}

}  // namespace

// Item rows become key fields 1001 and up; the window (with its frame) is
// field 1000 and the rest of the screen field 2.
void define_fields(const Menu& m, const KeyLevel& level) {
    // Without a level of its own the menu must define nothing, since the fields would land in a
    // table that belongs to someone else.
    if (!level.opened()) return;
    for (int32_t i = 1; i <= m.items; ++i) {
        const int16_t row = static_cast<int16_t>(i - 1), column = 0, height = 1;
        const int16_t width = static_cast<int16_t>(m.length + 2), code = static_cast<int16_t>(kFieldBody + i);
        TASTDEF(kItemFieldOptions, row, column, height, width, code);
    }
    TASTDWI(kWithFrame, kFieldBody);
    TASTDWI(kWholeScreen, kFieldOutside);
}

// The code of the marked field; without a key-field level of the menu's
// own, that of the current item (another's table knows nothing of it).
int16_t marked_field(int16_t current, const KeyLevel& level) {
    if (level.opened()) {
        const int16_t none = 0;
        const int16_t code = TASTMARK(kMarkedCode, none);
        // A negative answer is not a field code, so the current item decides as if no level were
        // open. A current item of 0 yields 0, which callers read as no item marked.
        if (code >= 0) return code;
    }
    return current >= 1 ? static_cast<int16_t>(kFieldBody + current) : 0;
}

// Lets the user choose from the menu of the active window, and returns only with an item number
// from 1 to m.items. Without such a menu, choice is left unchanged. During the loop the key-field
// mark shows the current item; the inverted row shows the finished choice and stays until the next
// call.
void BMENUK(int16_t& choice) {
    Menu* menu = menu_of_active();
    if (menu == nullptr) return;
    Menu& m = *menu;
    // Takes away the bar that the previous call left on its chosen row.
    invert(m, m.last);
    // A valid choice from the caller wins, then the previous result, then item 1.
    int16_t current = choice >= 1 && choice <= m.items ? choice : (m.last > 0 ? m.last : 1);
    int16_t result = 0;
    // The menu's own level: one that did not open closes nothing (the keys
    // work without it).
    KeyLevel level(int16_t{0}, int16_t{0}, static_cast<int16_t>(m.items + 2));
    define_fields(m, level);
    while (result == 0) {
        // Set again on each pass, so a change of current by arrow key or hot letter shows before
        // the next key is awaited. A current of 0 means no item is marked.
        const auto mark = static_cast<int16_t>(current >= 1 ? kFieldBody + current : 0);
        if (level.opened()) TASTMARK(kMarkField, mark);
        int16_t key = INKEY(kMenuKeyMode);
        if (key < 0) key = static_cast<int16_t>(-key);
        if (key == kKeyUp) {
            // Up from item 1, or from no item, wraps to the last; Down wraps the other way.
            current = current > 1 ? static_cast<int16_t>(current - 1) : m.items;
        } else if (key == kKeyDown) {
            current = current >= 1 && current < m.items ? static_cast<int16_t>(current + 1) : 1;
        } else if (key == kKeyEscape || key == kKeyEnd) {
            // Leaving the menu counts as choosing its last item; the caller gets no separate
            // cancel value.
            result = m.items;
        } else if (key >= kFieldFirstItem && key <= kFieldLastItem) {
            // Code 1003 chooses item 3 at once. A code beyond the last item leaves result at 0 and
            // the loop waits on.
            if (key - kFieldBody <= m.items) result = static_cast<int16_t>(key - kFieldBody);
        } else if (key == kFieldBody) {
            // A hit on the window outside the item rows leaves the menu with the last item when no
            // item is marked; otherwise it only drops the current item.
            if (marked_field(current, level) < kFieldFirstItem)
                result = m.items;
            else
                current = 0;
        } else if (key == kIgnored) {
            continue;
        } else if (key == kKeyEnter || (key >= kFirstMouse && key <= kLastMouse)) {
            // The marked field decides here, not current, which serves only as the fallback inside
            // marked_field. If no item is marked, the loop goes on.
            const int16_t marked = marked_field(current, level);
            if (marked >= kFieldFirstItem && marked - kFieldBody <= m.items)
                result = static_cast<int16_t>(marked - kFieldBody);
        } else if (const int16_t hot = hot_item(m, key); hot != 0) {
            // A hot letter only moves to the item; Enter or a field hit is still needed to choose
            // it.
            current = hot;
        } else {
            BEEP();
        }
    }
    // Must agree with the row inverted below, because the next call uses it to remove that bar.
    m.last = result;
    level.close();
    invert(m, result);
    choice = result;
}

// Shows a menu of k items per row directly in the current text window and waits for a choice.
// Items run row by row, and choice receives a number from 1 to the count of usable items. Unlike
// BMENUK it keeps nothing between calls and reads hot letters from the caller's array.
void BMENUZ(const int16_t& row, const int16_t& column, const char* items, int32_t items_len, const int16_t& n,
            const int16_t& k, const int16_t& length, int16_t& choice) {
    if (items == nullptr || n <= 0 || k <= 0 || length <= 0 || !text_current()) return;
    // Only items wholly inside items_len count: 20 bytes at length 8 give 2 items. With an
    // items_len of 0 the caller's n is taken as it is.
    const int16_t count = items_len > 0 ? static_cast<int16_t>(std::min<int32_t>(n, items_len / length)) : n;
    if (count <= 0) return;
    auto row_of = [&](int16_t i) { return static_cast<int16_t>(row + (i - 1) / k); };
    auto column_of = [&](int16_t i) { return static_cast<int16_t>(column + ((i - 1) % k) * length); };
    // The field code is grid row x 100 plus grid column, both from 1. With k = 3, item 5 stands in
    // the second row and second column, so its code is 202.
    auto code_of = [&](int16_t i) { return static_cast<int16_t>(((i - 1) / k + 1) * 100 + (i - 1) % k + 1); };
    auto text_of = [&](int16_t i) { return items + static_cast<int32_t>(i - 1) * length; };
    auto invert_item = [&](int16_t i) {
        if (i < 1 || i > count) return;
        const auto inverse = static_cast<int16_t>(kInverse);
        BATTZ(row_of(i), column_of(i), length, inverse);
    };

    KeyLevel level(int16_t{0}, int16_t{0}, count);
    const bool fields = level.opened();
    for (int32_t i = 1; i <= count; ++i) {
        BTEXT(row_of(i), column_of(i), text_of(i), length);
        const int16_t height = 1;
        // Without a level of its own the menu still shows its texts and works by keyboard.
        if (fields) TASTDEF(kItemFieldOptions, row_of(i), column_of(i), height, length, code_of(i));
    }
    int16_t current = choice >= 1 && choice <= count ? choice : 1;
    int16_t result = 0;
    invert_item(current);
    // The old bar must be removed before current changes, since inverting is a toggle. Moving to
    // the same item toggles twice and leaves the bar as it was.
    auto move_to = [&](int16_t i) {
        invert_item(current);
        current = i;
        invert_item(current);
    };
    while (result == 0) {
        int16_t key = INKEY(kMenuKeyMode);
        if (key < 0) key = static_cast<int16_t>(-key);
        int16_t field_item = 0;
        for (int32_t i = 1; i <= count && field_item == 0; ++i)
            if (code_of(i) == key) field_item = i;
        if (key == kKeyUp) {
            // Up and Down stop at the edge of the grid, while Left and Right run through the items
            // and wrap. With 7 items and k = 3, Down on item 5 does nothing because item 8 does
            // not exist; Right on item 7 goes to item 1.
            if (current - k >= 1) move_to(static_cast<int16_t>(current - k));
        } else if (key == kKeyDown) {
            if (current + k <= count) move_to(static_cast<int16_t>(current + k));
        } else if (key == kKeyRight) {
            move_to(current < count ? static_cast<int16_t>(current + 1) : int16_t{1});
        } else if (key == kKeyLeft) {
            move_to(current > 1 ? static_cast<int16_t>(current - 1) : count);
        } else if (key == kKeyHome) {
            move_to(1);
        } else if (key == kKeyEnd || key == kKeyEscape) {
            result = count;
        } else if (key == kKeyEnter) {
            result = current;
        } else if (field_item != 0) {
            result = field_item;
        } else if (key >= 1 && key <= 255) {
            int16_t hot = 0;
            for (int32_t i = 1; i <= count && hot == 0; ++i) {
                const char* t = text_of(i);
                int16_t c = 0;
                while (c < length && t[c] == ' ') ++c;
                // An item of blanks only has no hot letter. The search stops at the first match,
                // so of equal letters the lowest item is taken.
                if (c < length && upper(static_cast<uint8_t>(t[c])) == upper(static_cast<uint8_t>(key))) hot = i;
            }
            if (hot != 0)
                move_to(hot);
            else
                BEEP();
        } else if (key != kIgnored) {
            BEEP();
        }
    }
    level.close();
    // A field hit or Escape can choose an item other than the current one; the bar then follows,
    // so the screen shows what is returned.
    if (result != current) move_to(result);
    choice = result;
}

namespace {

// The table menu's layout inside the current text window.
struct Table {
    // The grid holds rows x columns items per page, filled column by column. header_row is -1
    // without headers, and the search line lies directly below the last item row.
    int16_t rows = 0, columns = 0, length = 0, n = 0;
    int16_t header_row = -1, first_row = 0, search_row = 0;
    int32_t page() const { return static_cast<int32_t>(rows) * columns; }
    // Each column takes one cell more than its text, for the dividing line: length 10 puts the
    // columns at 0, 11 and 22.
    int16_t column_left(int16_t c) const { return static_cast<int16_t>(c * (length + 1)); }
};

// Draws one page, with first as the item in its upper left cell. It clears the whole window, so
// headers and the bar must be drawn after it.
void draw_table(const Table& t, const char* items, int32_t first, const std::string& search) {
    SCLR();
    for (int16_t c = 0; c < t.columns; ++c) {
        for (int16_t r = 0; r < t.rows; ++r) {
            // With 10 rows and first = 1, the third row of the second column shows item 1 + 10 + 2
            // = 13.
            const int32_t item = first + static_cast<int32_t>(c) * t.rows + r;
            const auto row = static_cast<int16_t>(t.first_row + r);
            // Cells past the last item stay blank, but the dividing line still runs the full
            // height.
            if (item <= t.n) BTEXT(row, t.column_left(c), items + (item - 1) * t.length, t.length);
            if (c + 1 < t.columns) BTEXT(row, static_cast<int16_t>(t.column_left(c) + t.length), &kColumnLine, 1);
        }
    }
    // The '<' in column 0 and the '>' in column 2 lie under the two paging fields that BMENUT
    // defines, and the search text starts in column 4. Moving one means moving the others.
    const std::string line = "< > " + search;
    BTEXT(t.search_row, int16_t{0}, line.data(), static_cast<int32_t>(line.size()));
}

void invert_table_item(const Table& t, int32_t first, int32_t item) {
    const int32_t offset = item - first;
    // An item that is not on the shown page is skipped, so callers need not test for it.
    if (offset < 0 || offset >= t.page()) return;
    const auto row = static_cast<int16_t>(t.first_row + offset % t.rows);
    const auto column = t.column_left(static_cast<int16_t>(offset / t.rows));
    const auto inverse = static_cast<int16_t>(kInverse);
    BATTZ(row, column, t.length, inverse);
}

}  // namespace

// Shows a paged table of items in the current text window, with optional headers and a search by
// leading letters. selection returns the chosen item as a positive number, minus the starting item
// after Escape, or minus the header number after a hit on a header. If nothing can be shown, it is
// left unchanged.
void BMENUT(const int16_t& options, const int16_t& rows, const int16_t& columns, const int16_t& length, char* items,
            int32_t items_len, const int16_t& n, const char* headers, int32_t headers_len, const int16_t& header_count,
            int16_t& selection) {
    if (!text_current() || items == nullptr || n <= 0 || length <= 0 || columns <= 0) return;
    const TextState& s = text_state();
    Table t;
    t.length = length;
    t.n = items_len > 0 ? static_cast<int16_t>(std::min<int32_t>(n, items_len / length)) : n;
    // The last column needs no dividing line, hence the + 1 on the width: 32 cells at length 10
    // hold 33 / 11 = 3 columns. At least one column is kept even in a narrower window.
    t.columns = static_cast<int16_t>(std::min<int32_t>(columns, std::max(1, (s.width() + 1) / (length + 1))));
    const bool with_headers = headers != nullptr && header_count > 0;
    t.header_row = with_headers ? 0 : -1;
    t.first_row = with_headers ? 1 : 0;
    // One row is set aside for the search line and, with headers, one more above the items. A rows
    // value of 0 or less, or one that is too large, takes all the room left.
    const int16_t room = static_cast<int16_t>(s.height() - t.first_row - 1);
    t.rows = rows > 0 && rows <= room ? rows : room;
    t.search_row = static_cast<int16_t>(t.first_row + t.rows);
    // Past this point a page holds at least one item, which page_of relies on when it divides.
    if (t.rows <= 0 || t.n <= 0) return;

    const int16_t start = selection >= 1 && selection <= t.n ? selection : 1;
    int32_t current = start;
    std::string search;
    // First item of the page that holds the given item: with 30 items per page, item 35 gives 34 /
    // 30 x 30 + 1 = 31.
    const auto page_of = [&](int32_t item) { return ((item - 1) / t.page()) * t.page() + 1; };
    int32_t first = page_of(current);

    // One field per column, two for paging and one per header.
    const auto capacity = static_cast<int16_t>(t.columns + 2 + (with_headers ? header_count : 0));
    KeyLevel level(int16_t{0}, int16_t{0}, capacity);
    const bool fields = level.opened();
    auto redraw = [&] {
        draw_table(t, items, first, search);
        if (with_headers) {
            // Headers may be stored wider or narrower than the columns; each is cut to the column
            // width when drawn.
            const int32_t each = headers_len > 0 ? headers_len / header_count : t.length;
            for (int32_t k = 1; k <= header_count && k <= t.columns; ++k)
                BTEXT(t.header_row, t.column_left(static_cast<int16_t>(k - 1)), headers + (k - 1) * each,
                      std::min<int32_t>(each, t.length));
        }
        invert_table_item(t, first, current);
    };
    if (fields) {
        const int16_t one = 1;
        for (int16_t c = 0; c < t.columns; ++c) {
            // A column is one field whose code stands for its first row: with 10 rows, the second
            // column starts at 3011. The codes are relative to the page, so the fields are defined
            // once and stay valid when the page changes.
            const auto code = static_cast<int16_t>(kFieldFirstRow + c * t.rows);
            TASTDEF(static_cast<int16_t>(kItemFieldOptions | (kPerRowField << 8)), t.first_row, t.column_left(c),
                    t.rows, t.length, code);
        }
        if (with_headers)
            for (int32_t k = 1; k <= header_count && k <= t.columns; ++k)
                TASTDEF(kItemFieldOptions, t.header_row, t.column_left(static_cast<int16_t>(k - 1)), one, t.length,
                        static_cast<int16_t>(kFieldHeader + k));
        TASTDEF(kItemFieldOptions, t.search_row, int16_t{0}, one, one, kFieldPageBack);
        TASTDEF(kItemFieldOptions, t.search_row, int16_t{2}, one, one, kFieldPageForward);
    }
    redraw();

    auto go = [&](int32_t item) {
        // Moves past either end stop at the first or last item, so the key handlers can add or
        // subtract without checks.
        item = std::clamp<int32_t>(item, 1, t.n);
        // The old bar is removed while first still describes the shown page; once first changes,
        // its position could no longer be worked out.
        invert_table_item(t, first, current);
        current = item;
        const int32_t page = page_of(current);
        if (page != first) {
            first = page;
            redraw();
        } else {
            invert_table_item(t, first, current);
        }
    };
    // Goes to the first item that begins with the search text, counting from item 1 and not from
    // the current one. Both sides are in upper case. An empty search would match item 1, so the
    // Backspace branch does not call it then.
    auto find = [&] {
        for (int32_t i = 1; i <= t.n; ++i) {
            const std::string item =
                velk::upper_umlauts(std::string(items + (i - 1) * t.length, static_cast<size_t>(t.length)));
            if (item.compare(0, search.size(), search) == 0) return go(i);
        }
        BEEP();
    };
    auto show_search = [&] {
        // The blanks overwrite letters left from a longer search, such as the one Backspace has
        // just removed.
        const std::string line = search + std::string(kMaxSearch - search.size(), ' ');
        BTEXT(t.search_row, int16_t{4}, line.data(), static_cast<int32_t>(line.size()));
    };

    int32_t result = 0;
    bool done = false;
    int16_t last_key = 0;
    while (!done) {
        int16_t key = INKEY(kMenuKeyMode);
        if (key < 0) key = static_cast<int16_t>(-key);
        const bool marking = (options & kMarkingList) != 0;
        if (key == kKeyUp) {
            go(current - 1);
        } else if (key == kKeyDown) {
            go(current + 1);
        } else if (key == kKeyLeft) {
            // One column holds t.rows items, so Left and Right keep the row and cross to the
            // neighbouring page at the edge, except where go stops at the first or last item.
            go(current - t.rows);
        } else if (key == kKeyRight) {
            go(current + t.rows);
        } else if (key == kKeyPageUp || key == kFieldPageBack) {
            go(current - t.page());
        } else if (key == kKeyPageDown || key == kFieldPageForward) {
            go(current + t.page());
        } else if (key == kKeyHome) {
            go(1);
        } else if (key == kKeyEnd) {
            // In a marking list, End pressed twice in a row on the last item finishes the choice;
            // the first End only goes there. last_key is what tells the two apart.
            if (marking && current == t.n && last_key == kKeyEnd) {
                result = current;
                done = true;
            }
            go(t.n);
        } else if (key == kKeyEnter) {
            result = current;
            done = true;
        } else if (key == kKeyEscape) {
            // Minus the item the call started with, not the one the bar has reached since.
            result = -start;
            done = true;
        } else if (key == kKeyF10) {
            redraw();
        } else if (marking && (key == kKeyInsert || key == kKeyDelete)) {
            // The mark is written over the first character of the item in the caller's own array;
            // that is how the caller learns which items are marked. The page is then repainted
            // from the array.
            items[(current - 1) * t.length] = key == kKeyInsert ? kMarked : ' ';
            redraw();
        } else if (key > kFieldHeader && key <= kFieldHeader + header_count) {
            result = -(key - kFieldHeader);
            done = true;
        } else if (key >= kFieldFirstRow && key < kFieldFirstRow + t.page()) {
            const int32_t item = first + (key - kFieldFirstRow);
            // A hit on a blank cell after the last item is ignored.
            if (item <= t.n) {
                result = item;
                done = true;
            }
        } else if (key == kKeyBackspace) {
            if (!search.empty()) search.pop_back();
            show_search();
            if (!search.empty()) find();
        } else if (key >= 32 && key <= 255 && key != kIgnored) {
            // A letter that leads to no match stays in the search text after the beep until
            // Backspace removes it.
            if (search.size() < kMaxSearch) search += velk::upper_umlauts(std::string(1, static_cast<char>(key)));
            show_search();
            find();
        }
        last_key = key;
    }
    level.close();
    selection = static_cast<int16_t>(result);
}
