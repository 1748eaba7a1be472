// The current CAD menu: 16-byte items (14-character label, 16-bit code)
// read from a menu text, split into a fixed top block, a paged middle block
// and a fixed bottom block, laid out on the rows of the menu window and
// drawn there; the editing routines applications call, and the paged lists
// a function shows as menu items. Every index and count is checked before
// it touches a slot: an editing call out of range does nothing.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "filesys/memmove.h"
#include "internal.h"
#include "menu_internal.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace cad::menu {
namespace {

// Holds the one MenuState that all levels share and turns it into a drawn menu. CAM_EINLES fills
// the items, CAM_AUFT maps them onto rows by the blocks that split finds, and CAM_ANZEIG paints
// the rows. Editing calls such as CAM_ZEILE change only items and count, so CMENUF has to follow
// to show the new arrangement. CMENU puts a level around these steps and CMENUR takes it away. A
// paged list starts with CADTA1; then, for each page, CADTA2 names the free slots and the range,
// the caller fills them, and CADTA3 maps and draws them.
MenuState g_menu;

void blank_label(int k) { std::memset(slot(k), ' ', kLabelSize); }

// Code 0 alone is not enough: an item with code 0 and a blank label is a spacer and keeps the item
// colour.
bool heading(int k) {
    if (slot_code(k) != 0) return false;
    const uint8_t* p = slot(k);
    return std::any_of(p, p + kLabelSize, [](uint8_t c) { return c != ' ' && c != 0; });
}

// Shows the formatted line in a message box; if formatting fails, no box appears.
void fatal(int format_text, std::initializer_list<rt::Arg> items) {
    char line[80];
    std::memset(line, ' ', sizeof line);
    const std::string format = text(format_text);
    if (rt::write_internal(line, static_cast<int32_t>(sizeof line), format, items) < 0) return;
    std::string caption = text(kTxtFatalTitle);
    FILESYS_WINMLD(caption.data(), static_cast<int32_t>(caption.size()), line, velk::field_length(line, sizeof line));
}

// Reads a menu text; the byte count, or -1 when it is missing, empty or
// longer than the slots hold.
int read_text(int16_t n, uint8_t* out) {
    uint8_t buffer[kMaxTextBytes + 1];
    int16_t length = 0;
    // One byte more than the slots take, so that a text that is too long can show up as a length
    // above 1920 and be refused.
    const int16_t size = kMaxTextBytes + 1;
    PTLESB(n, buffer, length, size);
    if (length <= 0 || length > kMaxTextBytes) return -1;
    std::memcpy(out, buffer, static_cast<size_t>(length));
    return length;
}

// Rows are 1-based in the row map and 0-based in the window.
void write_row(int16_t window, int r, int16_t colour, const char* label) {
    const auto row = static_cast<int16_t>(r - 1), column = int16_t{0};
    BFTEXT(window, row, column, colour, label, kLabelSize);
}

// A negative code greys a single item, while the grey argument greys whatever is drawn.
int16_t slot_colour(int k, bool grey) {
    if (grey || slot_code(k) < 0) return kColGrey;
    return heading(k) ? kColHeading : kColItem;
}

}  // namespace

MenuState& ms() { return g_menu; }
void menu_reset() { g_menu = MenuState{}; }

// Numbers out of range are clamped, not refused: 0 gives slot 1 and 130 gives slot 124. A caller
// that must not touch a wrong slot has to check first.
uint8_t* slot(int k) { return g_menu.items + (std::clamp(k, 1, kSlots) - 1) * kItemSize; }
int16_t slot_code(int k) { return velk::get_i16(slot(k) + kLabelSize); }
void set_slot_code(int k, int16_t code) { velk::put_le16(slot(k) + kLabelSize, static_cast<uint16_t>(code)); }
int16_t row_slot(int r) { return r >= 1 && r <= kRowMapSize ? g_menu.rows[r - 1] : 0; }
// Rows below the menu's last one are ignored, so a layout too long for the menu is cut. Slot
// numbers end at 124 and fit the byte.
void set_row(int r, int k) {
    if (r >= 1 && r <= kRowMapSize && r <= std::max<int>(g_menu.options_row, g_menu.item_rows))
        g_menu.rows[r - 1] = static_cast<uint8_t>(k);
}

bool suppressed() { return st().replay == 1; }

// Finds the blocks by separator items, whose label starts with '$' and the number of the block
// that follows. For A, B, $2, C, D, $3, E the blocks start at 1, 4 and 7 with counts 2, 2 and 1.
// Without separators everything is block 1.
Blocks split() {
    MenuState& m = g_menu;
    const int n = std::clamp<int>(m.count, 0, kMaxItems);
    // The marker behind the last item closes the last block in the loop. It overwrites slot n + 1,
    // at most slot 121, which lies behind the item slots.
    uint8_t* end = slot(n + 1);
    end[0] = '$';
    end[1] = '$';
    Blocks b;
    // A block the menu does not name keeps count 0 and starts just after the last item, which is
    // where a paged list then puts its entries.
    b.start[1] = b.start[2] = static_cast<int16_t>(n + 1);
    char block = '1';
    int s = 1;
    for (int k = 1; k <= n + 1; ++k) {
        const uint8_t* p = slot(k);
        if (p[0] != '$') continue;
        // Items after a separator with any other character belong to no block and are not laid
        // out.
        if (block >= '1' && block <= '3') {
            b.start[block - '1'] = static_cast<int16_t>(s);
            b.count[block - '1'] = static_cast<int16_t>(k - s);
        }
        s = k + 1;
        block = static_cast<char>(p[1]);
    }
    return b;
}

// push_menu does not keep these fields, so a caller that lets another list run in between has to
// hold them itself.
ListState list_state() {
    const MenuState& m = g_menu;
    return {m.list_slot, m.list_up_row, m.list_down_row, m.list_n, m.list_prompt, m.list_template, m.list_shown};
}

void set_list_state(const ListState& l) {
    MenuState& m = g_menu;
    m.list_slot = l.slot, m.list_up_row = l.up, m.list_down_row = l.down, m.list_n = l.n;
    m.list_prompt = l.prompt, m.list_template = l.templ, m.list_shown = l.shown;
}

}  // namespace cad::menu

using namespace cad;
using namespace cad::menu;

// The row map is left alone, so CAM_AUFT must follow. The count is rounded down: a text of 40
// bytes gives 2 items, and the incomplete third is not counted.
int16_t CAM_EINLES(const int16_t& text) {
    MenuState& m = ms();
    const int length = read_text(text, m.items);
    m.page = 0;
    if (length < 0) {
        m.count = 0;
        protocol(kTxtFmtMenuMissing, {rt::arg(text)});
        fatal(kTxtFmtMenuMissingBox, {rt::arg(text)});
        return -1;
    }
    m.count = static_cast<int16_t>(length / kItemSize);
    return 0;
}

int16_t CAM_TRENN(int16_t& rows, int16_t& start1, int16_t& count1, int16_t& start2, int16_t& count2, int16_t& start3,
                  int16_t& count3) {
    const Blocks b = split();
    start1 = b.start[0], count1 = b.count[0];
    start2 = b.start[1], count2 = b.count[1];
    start3 = b.start[2], count3 = b.count[2];
    rows = ms().item_rows;
    return rows;
}

// The top block starts on row 1, the bottom block ends on row R, and the middle lies between them
// with one row on each side for the page items. Clearing the map also takes the options item off
// its row.
void CAM_AUFT(const int16_t& key) {
    MenuState& m = ms();
    std::memset(m.rows, 0, sizeof m.rows);
    const Blocks b = split();
    const int R = m.item_rows, L1 = b.count[0], L2 = b.count[1], L3 = b.count[2];
    for (int i = 0; i < L1; ++i) set_row(1 + i, b.start[0] + i);
    // Height left for the middle. With R = 23, L1 = 2 and L3 = 3 it is 16, so of 20 middle items 1
    // to 16 show on rows 4 to 19 and page-down on row 20. Page-down makes the page 17: items 17 to
    // 20 show on rows 4 to 7 and page-up on row 3.
    const int M = R - L1 - L3 - 2;
    if (L2 > M && M >= 1) {
        // The page is the 1-based number of the first middle item shown. A page-down that would
        // start past the last item is ignored, and a page-up stops at 1.
        if (m.page == 0) m.page = 1;
        if (key == kPageUp) m.page = static_cast<int16_t>(std::max(m.page - M, 1));
        if (key == kPageDown && m.page + M <= L2) m.page = static_cast<int16_t>(m.page + M);
        const int last = std::min(m.page + M - 1, L2);
        for (int i = m.page; i <= last; ++i) set_row(L1 + 2 + (i - m.page), b.start[1] + i - 1);
        if (m.page > 1) set_row(L1 + 1, kPageUpSlot);
        if (last < L2) set_row(R - L3, kPageDownSlot);
    } else {
        for (int i = 0; i < L2 && L1 + 2 + i <= R - L3; ++i) set_row(L1 + 2 + i, b.start[1] + i);
        // Page 0 tells message 21 that there is nothing to page.
        m.page = 0;
    }
    for (int i = 0; i < L3; ++i) set_row(R - L3 + 1 + i, b.start[2] + i);
}

// Modes 1 and 3 clear the windows first, while 0 and 10 draw over what is there. Mode 10 greys the
// menu, and 3 greys it if the level was disabled. At the end the level's enabled state is set to
// match what was drawn.
void CAM_ANZEIG(const int16_t& mode) {
    MenuState& m = ms();
    const Layout& L = st().lay;
    if (suppressed()) {
        int16_t on = 1;
        // Nothing is drawn, but the level is still enabled as a display would have done, since
        // kMnuTrack needs that before it follows the pointer.
        if (mode == 0 || mode == 1) send(kMnuEnable, 0, on);
        return;
    }
    const bool clear = mode == 1 || mode == 3;
    if (clear) {
        for (int16_t w : {L.prompt, L.status, L.display})
            if (w > 0) BFLOEF(w);
        m.display_written = false;
        if (L.mask > 0 && BFENAKT(int16_t{0}, int16_t{0}) == L.mask) BFLOEF(L.mask);
        send(kMnuStatusShow);
        send(kMnuPromptShow);
    }
    if (L.menu <= 0) return;
    if (clear) BFLOEF(L.menu);
    int16_t query = 0;
    // Without a level send answers 0, so mode 3 draws grey then.
    const bool grey = mode == 10 || (mode == 3 && send(kMnuEnable, 0, query) == 0);
    char blanks[kLabelSize];
    std::memset(blanks, ' ', sizeof blanks);
    // Empty rows take the colour of the item row above them, within this
    // display only (a greyed display before must not grey them now).
    int16_t last_colour = kColItem;
    for (int r = 1; r <= m.item_rows && r <= kRowMapSize; ++r) {
        const int k = row_slot(r);
        if (k == 0) {
            // In a window that was not cleared, the old label has to be written over.
            if (!clear) write_row(L.menu, r, last_colour, blanks);
            continue;
        }
        last_colour = slot_colour(k, grey);
        write_row(L.menu, r, last_colour, reinterpret_cast<const char*>(slot(k)));
    }
    int16_t on = grey ? -1 : 1;
    if (!grey && row_slot(m.options_row) == kOptionsSlot)
        write_row(L.menu, m.options_row, kColOptions, reinterpret_cast<const char*>(slot(kOptionsSlot)));
    send(kMnuEnable, 0, on);
}

// Redraws the first row that shows slot k, and does nothing when k is not on a row, for example
// because it lies on another page.
void CAM_ZZEIG(const int16_t& k) {
    MenuState& m = ms();
    const int16_t menu = st().lay.menu;
    if (k <= 0 || suppressed() || menu <= 0) return;
    for (int r = 1; r <= m.options_row && r <= kRowMapSize; ++r) {
        if (row_slot(r) != k) continue;
        int16_t query = 0;
        const bool grey = send(kMnuEnable, 0, query) == 0;
        const int16_t colour = r == m.options_row && k == kOptionsSlot && !grey ? kColOptions : slot_colour(k, grey);
        write_row(menu, r, colour, reinterpret_cast<const char*>(slot(k)));
        return;
    }
}

// The order matters: CAM_EBENE keeps the caller's items on the stack before CAM_EINLES overwrites
// them. An answer of 0 from it is turned into -1, so a caller sees every failure as negative.
int16_t CMENU(const int16_t& text, const int16_t&, const int16_t&) {
    // A level that cannot be made changes nothing: the caller's menu keeps
    // its items and its greying, and the caller, told so, does not leave it.
    const int16_t handle = CAM_EBENE();
    if (handle <= 0) return handle < 0 ? handle : int16_t{-1};
    // Once the level stands it is the caller's to leave: a missing text whose
    // report found no memory leaves it empty, as the report would.
    try {
        // A missing text was told by its box and leaves the level empty.
        (void)CAM_EINLES(text);
    } catch (const std::bad_alloc&) {
        ms().count = 0;
    }
    CAM_AUFT(int16_t{0});
    CAM_ANZEIG(int16_t{1});
    return handle;
}

// Deleting the level brings back the menu below, and mode 3 shows it grey if it was disabled when
// the level was made.
void CMENUR() {
    if (ms().handle > 0) POZ_LOE(ms().handle);
    CAM_ANZEIG(int16_t{3});
}

// Unlike CMENUR it does not redraw, so the picture of the deleted level stays until the next
// display.
int16_t CMENUS(const int16_t& mode, const int16_t&) {
    if (mode == 1 && ms().handle > 0) POZ_LOE(ms().handle);
    return 0;
}

void CMENUF() {
    // The value 1 is no page key, so the current page is kept.
    CAM_AUFT(int16_t{1});
    CAM_ANZEIG(int16_t{0});
}

// Matches either sign, so a greyed item is still found by its code: 12 also finds -12. The first
// match wins, and 0 means none.
int16_t KENNSU(const int16_t& code) {
    const MenuState& m = ms();
    for (int k = 1; k <= m.count && k <= kMaxItems; ++k) {
        const int16_t c = slot_code(k);
        if (c == code || -c == code) return static_cast<int16_t>(k);
    }
    return 0;
}

int16_t CAM_INDX(const int16_t& mode, const int16_t& value) {
    MenuState& m = ms();
    switch (mode) {
        case 0: return KENNSU(value);
        case 5:
            if (value == 0) return m.count;
            return value > 0 && value <= m.count ? slot_code(value) : int16_t{0};
        case 10: return kMaxItems;
        case 11: return m.count;
        case 12:
            // Changes the count alone; slots that come into range show whatever they last held.
            if (value >= 0 && value <= kMaxItems) m.count = value;
            return m.count;
        default: return 0;
    }
}

// Mode -1 reads slot n into label and code, 0 overwrites the slot and 1 inserts before it. A label
// is cut or blank-filled to 14 bytes.
void CAM_ZEILE(const int16_t& mode, const int16_t& n, int16_t& code, char* label, int32_t label_len) {
    MenuState& m = ms();
    if (n < 1 || n > kMaxItems) return;
    const auto copy_in = [&](int k) {
        blank_label(k);
        std::memcpy(slot(k), label, static_cast<size_t>(std::clamp<int32_t>(label_len, 0, kLabelSize)));
        set_slot_code(k, code);
    };
    switch (mode) {
        case -1:
            if (label != nullptr && label_len > 0) {
                std::memset(label, ' ', static_cast<size_t>(label_len));
                std::memcpy(label, slot(n), static_cast<size_t>(std::min<int32_t>(label_len, kLabelSize)));
            }
            code = slot_code(n);
            return;
        case 0:
            copy_in(n);
            if (m.count < n) m.count = n;
            return;
        case 1:
            if (m.count >= kMaxItems) return;
            // With 5 items and n = 3, slots 3 to 5 move to 4 to 6. The check above guarantees that
            // the last item moves no further than slot 120.
            if (n <= m.count) std::memmove(slot(n + 1), slot(n), static_cast<size_t>(m.count - n + 1) * kItemSize);
            copy_in(n);
            // An insert beyond the end, such as n = 9 with 5 items, makes the count 9.
            m.count = static_cast<int16_t>(std::max<int>(m.count + 1, n));
            return;
        default: return;
    }
}

void CAM_BLOCK(const int16_t& mode, const int16_t& n, const int16_t& text) {
    MenuState& m = ms();
    if (n < 1) return;
    uint8_t items[kMaxTextBytes];
    // Read into a local copy first, because a missing or overlong text must leave the menu as it
    // is.
    const int length = read_text(text, items);
    const int k = length < 0 ? 0 : length / kItemSize;
    if (k == 0) return;
    if (mode == 0) {
        if (n + k - 1 > kMaxItems) return;
        std::memcpy(slot(n), items, static_cast<size_t>(k) * kItemSize);
        m.count = static_cast<int16_t>(std::max(m.count, static_cast<int16_t>(n + k - 1)));
    } else if (mode == 1) {
        // An n of count + 1 appends and moves nothing. Inserting 3 items at slot 4 of 10 moves
        // slots 4 to 10 to 7 to 13.
        if (m.count + k > kMaxItems || n > m.count + 1) return;
        std::memmove(slot(n + k), slot(n), static_cast<size_t>(m.count - n + 1) * kItemSize);
        std::memcpy(slot(n), items, static_cast<size_t>(k) * kItemSize);
        m.count = static_cast<int16_t>(m.count + k);
    }
}

void CAM_LOEZ(const int16_t& n, const int16_t& k) {
    MenuState& m = ms();
    if (n < 1 || n > m.count || k <= 0) return;
    // Deleting 5 from slot 8 of 10 items takes only 3 and leaves nothing to move. Deleting 2 from
    // slot 3 moves slots 5 to 10 down to 3 to 8.
    const int gone = std::min<int>(k, m.count - n + 1);
    const int rest = m.count - (n + gone) + 1;
    if (rest > 0) std::memmove(slot(n), slot(n + gone), static_cast<size_t>(rest) * kItemSize);
    m.count = static_cast<int16_t>(m.count - gone);
}

// Replaces the label only; the code stays, and with it the greying.
void CAM_TEXT(const int16_t& n, const char* label, int32_t label_len) {
    if (n < 1 || n > ms().count) return;
    blank_label(n);
    std::memcpy(slot(n), label, static_cast<size_t>(std::clamp<int32_t>(label_len, 0, kLabelSize)));
}

void MENMRK(const int16_t& n, const uint8_t& flag) {
    if (n < 1 || n > ms().count) return;
    slot(n)[0] = flag != 0 ? '*' : ' ';
}

// The item is a slot number when bit 256 of the mode is set and a code otherwise, so mode 257
// stars a slot by its number. Only the row concerned is redrawn.
void CAM_MARK(const int16_t& mode, const int16_t& item, const uint8_t& flag) {
    MenuState& m = ms();
    const int n = (mode & 256) != 0 ? item : KENNSU(item);
    if (n < 1 || n > m.count) return;
    uint8_t* p = slot(n);
    switch (mode & 0xFF) {
        case 0: {
            const int16_t c = slot_code(n);
            const auto magnitude = static_cast<int16_t>(c < 0 ? -c : c);
            // Greying is the sign of the code: flag 0 turns 12 into -12, which can no longer be
            // chosen, and a set flag turns it back. Code 0 stays 0.
            set_slot_code(n, flag != 0 ? magnitude : static_cast<int16_t>(-magnitude));
            break;
        }
        case 1: p[0] = flag != 0 ? '*' : ' '; break;
        case 2: p[0] = p[1] = flag != 0 ? '*' : ' '; break;
        case 3: p[0] = flag != 0 ? '+' : ' '; break;
        default: return;
    }
    CAM_ZZEIG(static_cast<int16_t>(n));
}

// A text above 0 opens a level for the template; otherwise the current menu is the template and
// the answer is 0. The template's item count is remembered because each page puts its entries
// behind it.
int16_t CADTA1(const int16_t&, const int16_t& text, const int16_t& prompt, const int16_t& n) {
    MenuState& m = ms();
    int16_t handle = 0;
    if (text > 0) {
        // A level that cannot be made leaves the caller's menu and list as
        // they were, as CMENU does.
        handle = CAM_EBENE();
        if (handle <= 0) return handle < 0 ? handle : int16_t{-1};
        try {
            // A missing text was told by its box and leaves the level empty.
            (void)CAM_EINLES(text);
        } catch (const std::bad_alloc&) {
            m.count = 0;
        }
    }
    m.list_prompt = prompt;
    m.list_template = m.count;
    m.list_n = n;
    m.list_shown = false;
    return handle;
}

// For a list whose length changes while it is shown; the paging uses the new number at the next
// CADTA2.
void CADTAN(const int16_t& n) { ms().list_n = n; }

void CADTA2(const int16_t& key, int16_t& first, int16_t& last, int16_t& slot_out) {
    MenuState& m = ms();
    // Drops the entries of the previous page, so that split sees the template alone.
    m.count = m.list_template;
    const Blocks b = split();
    // The template needs a bottom block and an empty middle for the entries. Another one is
    // reported, but the layout still goes on.
    if (b.count[2] == 0 || b.count[1] != 0) {
        protocol_line(text(kTxtBadListMenu));
        std::string caption = text(kTxtFatalTitle), message = text(kTxtBadListMenu);
        FILESYS_WINMLD(caption.data(), static_cast<int32_t>(caption.size()), message.data(),
                       static_cast<int32_t>(message.size()));
        BEEP();
    }
    std::memset(m.rows, 0, sizeof m.rows);
    const int R = m.item_rows, L1 = b.count[0], L3 = b.count[2];
    // A page holds no more entries than the slots after the template take:
    // on a tall menu the rows beyond would show the end marker, the options
    // and page items, and paging by the rows would skip the entries left out.
    const int M = std::max(std::min(R - L1 - L3 - 2, kMaxItems - b.start[1] + 1), 1);
    for (int i = 0; i < L1; ++i) set_row(1 + i, b.start[0] + i);
    for (int i = 0; i < L3; ++i) set_row(R - L3 + 1 + i, b.start[2] + i);
    m.list_slot = b.start[1];
    slot_out = m.list_slot;
    const int N = m.list_n;
    int f = first;
    // With M = 16 and N = 40, page-down goes from 1 to 17 to 33 and stays there. Key -1 aligns 20
    // to its page start 17, -2 gives 25 so that the last page is full, and other keys keep first.
    switch (key) {
        case 0: f = 1; break;
        case kPageUp: f = std::max(f - M, 1); break;
        case kPageDown:
            if (f + M <= N) f += M;
            break;
        case -1: f = std::max(((f - 1) / M) * M + 1, 1); break;
        case -2: f = std::max(N - M + 1, 1); break;
        default: break;
    }
    first = static_cast<int16_t>(f);
    m.list_up_row = static_cast<int16_t>(L1 + 1);
    m.list_down_row = static_cast<int16_t>(R - L3);
    if (f > 1) set_row(L1 + 1, kPageUpSlot);
    // For an empty list key 0 gives first 1 and last 0, so a loop from first to last does nothing.
    last = static_cast<int16_t>(std::min(f + M - 1, N));
}

// Maps the slots from list_slot up to but not including next_slot onto the rows between the two
// page rows. Page-down appears only while last is below the number of entries.
void CADTA3(const int16_t& next_slot, const int16_t& last) {
    MenuState& m = ms();
    int r = m.list_up_row + 1;
    for (int k = m.list_slot; k < next_slot && k <= kMaxItems && r < m.list_down_row; ++k, ++r) set_row(r, k);
    if (last < m.list_n) set_row(m.list_down_row, kPageDownSlot);
    // With page 0, message 21 leaves the page codes to the caller, who hands them to CADTA2.
    m.page = 0;
    if (!m.list_shown) {
        m.list_shown = true;
        CAM_ANZEIG(int16_t{1});
        // Only on the first display, since each CATEXT adds a prompt level and one per page would
        // pile up.
        if (m.list_prompt != 0) {
            const int16_t colour = 0;
            CATEXT(m.list_prompt, colour);
        }
    } else {
        CAM_ANZEIG(int16_t{0});
    }
}

namespace cad {

// The label takes exactly 14 bytes and gets no terminator.
void menu_slot(int16_t k, char* label, int16_t& code) {
    std::memcpy(label, menu::slot(k), menu::kLabelSize);
    code = menu::slot_code(k);
}
int16_t menu_row(int16_t r) { return menu::row_slot(r); }
int16_t menu_page() { return menu::ms().page; }
int16_t menu_level() { return menu::ms().level; }
int16_t menu_handle() { return menu::ms().handle; }
size_t menu_stack_size() { return menu::ms().stack.size(); }
// Asks the vector to give up its spare capacity, so that the next push has to request memory
// again.
void menu_stack_fit() { menu::ms().stack.shrink_to_fit(); }

}  // namespace cad
