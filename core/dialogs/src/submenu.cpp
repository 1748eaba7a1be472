// The sub-menu object ("PMEUOBJ"): a framed box of the entries of a
// sub-menu text, with nested sub-menus as objects of their own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dialogs_internal.h"
#include "help_internal.h"
#include "menus_internal.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/keylevel.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/help.h"
#include "velk/keynames.h"
#include "velk/texts.h"

namespace velk::menus {
namespace {

// Builds, edits and runs pop-up menus that live as objects in a handle registry. A menu text
// becomes an array of entries in a block, reached through a scoped Entries; setting up then
// replaces the text number in a nested entry by the handle of a further menu object. sub_handler
// takes the messages and hands them to the functions above it, and a search that finds nothing
// here goes on into the nested menus by the same message. A new object must be set up or filled
// before it is shown, and showing runs its own key loop that leaves its outcome in position[3].
// Where a block is enlarged or deleted, the Entries on it has gone out of scope first.
bool selectable(const SubEntry& e) { return (e.flags & (kSeparator | kHeading | kBlocked)) == 0; }

// A hot key equal to the hot letter counts as none, because the label already shows that letter. A
// key that TAST_NAME cannot name also gives 0, so the width calculation simply goes on without it.
int16_t key_name_length(const SubEntry& e) {
    if (e.hot_key == 0 || e.hot_key == e.hot_letter) return 0;
    char name[16];
    int16_t length = 0;
    const int16_t mode = 100;
    return TAST_NAME(mode, e.hot_key, name, sizeof name, length) == 0 ? length : int16_t{0};
}

// The name of the entry's hot key in `name`: its length, 0 without one.
int key_name(const SubEntry& e, char (&name)[16]) {
    if (e.hot_key == 0 || e.hot_key == e.hot_letter) return 0;
    int16_t length = 0;
    const int16_t mode = 100;
    if (TAST_NAME(mode, e.hot_key, name, sizeof name, length) != 0) return 0;
    // draw_entry copies this many bytes out of the 16-byte buffer, so the reported length is held
    // to that size.
    return std::clamp<int16_t>(length, 0, 16);
}

// Rows are the entries plus two frame lines. The width comes from the one entry whose label and
// key name are longest together; its two lengths are kept apart because the key name needs an
// extra blank. Without a measurable entry the width stays at 6.
void box_size(SubMenu& m, int16_t& rows, int16_t& columns) {
    const bool shown = key_names_shown();
    Entries e(m.block);
    rows = static_cast<int16_t>(m.count + 2);
    int best = -1, label = 0, keys = 0;
    for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
        // A separator is drawn across whatever width results, so its label must not widen the box.
        if ((e.at[i].flags & kSeparator) != 0) continue;
        const int l = static_cast<int>(display_of(e.at[i].label).size()), k = shown ? key_name_length(e.at[i]) : 0;
        if (l + k >= best) best = l + k, label = l, keys = k;
    }
    // The 6 are two frame columns, two columns before the label and two after it. A label of 10
    // with a key name of 3 gives 10 + 6 + 4 = 20 columns, the 4 being the name and one blank
    // before it.
    columns = static_cast<int16_t>(label + 6 + (keys > 0 ? keys + 1 : 0));
}

// Reads one entry as it stands in a text: 52 label bytes, then five 16-bit numbers at offsets 52
// to 60, so p must have 62 readable bytes. The hot letter is not stored there but worked out from
// the label.
SubEntry sub_entry_of(const uint8_t* p) {
    SubEntry x{};
    std::memcpy(x.label, p, 52);
    x.flags = le16(p + 52);
    x.hot_key = static_cast<int16_t>(le16(p + 54));
    x.help = static_cast<int16_t>(le16(p + 56));
    x.anchor = static_cast<int16_t>(le16(p + 58));
    x.code = static_cast<int16_t>(le16(p + 60));
    x.hot_letter = hot_letter_of(x.label);
    velk::help::check_request(x.help, x.anchor);
    return x;
}

// The object (bit 0) and its entries (bit 1) on the protocol unit.
void list_sub(SubMenu& m, int16_t bits) {
    char line[160];
    velk::texts::protocol_line(dialogs::text_line(kTxtListing));
    if ((bits & 1) != 0) {
        std::snprintf(line, sizeof line, "%5d%5d%4d   %-9.9s%5d", m.capacity, m.window, m.block, m.name, m.head.handle);
        velk::texts::protocol_line(line);
    }
    if ((bits & 2) == 0) return;
    {
        Entries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
            const SubEntry& x = e.at[i];
            std::snprintf(line, sizeof line, "%4d%6d%6d%6d%6d%6d%6d  ", i + 1, x.flags, x.hot_letter, x.hot_key, x.help,
                          x.anchor, x.code);
            velk::texts::protocol_line(line + label_text(x.label).str());
        }
    }
    // Each nested menu gets the same bits and prints its own nested menus in turn, so the listing
    // runs depth first. Without bit 1 the function has returned above and nested menus are not
    // listed.
    for (int16_t h : sub_handles<SubEntry>(m.block, m.count)) {
        int16_t none = 0;
        POZ_CALL(msg::kSubList, h, &bits, &none);
    }
}

// The entries of text `text` into a new block, nested menus still as
// their text numbers. Memory refused throws; the block is then m's.
int16_t fill_sub(SubMenu& m, int16_t text) {
    const std::vector<uint8_t> t = text_bytes(text);
    const int entries = static_cast<int>(t.size()) / kTextEntry;
    const int bytes = entries * 64;
    // 4096 bytes hold 64 entries of 64 bytes. A longer text is reported on the protocol, and the
    // menu is then made from its first 64 entries.
    if (bytes > 4096) {
        char number[16];
        std::snprintf(number, sizeof number, "%6d", static_cast<int>(text));
        protocol_with(kTxtTooLong, number);
    }
    // The block grows in steps of 256 bytes, four entries each. Five entries need 320 bytes, get
    // 512 and so a capacity of 8; an empty text still gets 256 bytes and a capacity of 4.
    const int size = std::max((std::min(bytes, 4096) + 255) / 256 * 256, 256);
    m.capacity = static_cast<int16_t>(size / 64);
    m.count = static_cast<int16_t>(std::min(entries, static_cast<int>(m.capacity)));
    m.block = VMB_RES(static_cast<int16_t>(size));
    if (m.block < 0) return m.block;
    std::vector<std::string> errors;
    {
        Entries e(m.block);
        if (e.at == nullptr) return -1;
        // Clears the spare slots behind the entries as well, since size covers the whole capacity.
        std::memset(e.at, 0, static_cast<size_t>(size));
        for (int16_t i = 0; i < m.count; ++i) {
            SubEntry& x = e.at[i];
            x = sub_entry_of(t.data() + static_cast<size_t>(i) * kTextEntry);
            // A command without a code could report nothing when chosen. As a heading it stays
            // visible but selectable() turns it down.
            if ((x.flags & kCommand) != 0 && x.code == 0) {
                x.flags = static_cast<uint16_t>((x.flags & ~kCommand) | kHeading);
                protocol_with(kTxtBadCode, label_text(x.label).str());
                errors.push_back(label_text(x.label).str());
            } else if ((x.flags & kNested) != 0 && !text_exists(x.code)) {
                // With no text behind the number there is no menu to make. The entry becomes a
                // command, so its code is no longer taken for a text number or a handle.
                x.flags = static_cast<uint16_t>((x.flags & ~kNested) | kCommand);
                protocol_with(kTxtBadNumber, label_text(x.label).str());
                errors.push_back(label_text(x.label).str());
            }
        }
    }
    // The boxes come after the Entries scope has ended, so the block is not held while the user
    // reads them. That is why the labels were copied into strings.
    for (const std::string& label : errors) error_box(kTxtSubError, label);
    return 0;
}

// Gives back the block and the nested menus of entries before `made` (the
// later ones still hold text numbers) of a menu whose setting up failed.
void drop_setup(SubMenu& m, int16_t made) {
    // The nested handles stand in the block, so they have to be read and deleted before the block
    // goes. A negative block, left by a refused reservation, is passed over here.
    if (m.block > 0) {
        for (int16_t h : sub_handles<SubEntry>(m.block, made)) delete_sub(h);
        (void)VMB_DEL(m.block);  // the menu is not made: memory only
    }
    // With both fields at zero, a later look at the object finds an empty menu instead of a block
    // that is gone.
    m.block = 0;
    m.count = 0;
}

// A menu whose text, entries or a nested menu cannot be made for refused
// memory or a full registry is not made: what was made goes, the answer
// is negative and the caller deletes the object.
int16_t setup_sub(SubMenu& m, int16_t text) {
    // The name carries the text number, padded to five places: text 123 gives "PME  123".
    // entry_operation compares it to recognise the menu's own number, and kSubEndCode reads the
    // number back from behind the three letters.
    std::snprintf(m.name, sizeof m.name, "PME%5d", static_cast<int>(text));
    int16_t r = 0;
    try {
        r = fill_sub(m, text);
    } catch (const std::bad_alloc&) {
        r = -1;
    }
    if (r < 0) {
        // No entry holds a handle yet, so 0 keeps text numbers from being deleted as if they were
        // menus.
        drop_setup(m, 0);
        return r;
    }
    for (int16_t i = 0; i < m.count; ++i) {
        int16_t nested_text = 0;
        {
            // The text number is copied out and the Entries ends before the nested menu is made,
            // because making it reserves further blocks.
            Entries e(m.block);
            if (e.at == nullptr) {
                drop_setup(m, i);
                return -1;
            }
            if (!holds_sub(e.at[i])) continue;
            nested_text = e.at[i].code;
        }
        // This recurses: new_submenu sends the set-up message, so the menus nested in that text
        // are complete, or given back, by the time it returns.
        const int16_t h = new_submenu(1, m.head.window, nested_text);
        bool kept = false;
        if (h > 0) {
            // The block is reached afresh to store the handle. If that fails, nothing would refer
            // to the new menu, so kept stays false and it is deleted below.
            Entries e(m.block);
            if (e.at != nullptr) {
                e.at[i].code = h;
                kept = true;
            }
        }
        if (!kept) {
            // The block is let go only when no entry of it is held.
            if (h > 0) delete_sub(h);
            drop_setup(m, i);
            // A handle of 0, or a block that could not be reached, brings no error number of its
            // own; -1 stands for both.
            return h < 0 ? h : int16_t{-1};
        }
    }
    return m.head.handle;
}

// Deletes entry i and tidies separators and headings around it.
void remove_entry(SubMenu& m, SubEntry* e, int16_t i) {
    // Closes the gap by moving the later entries up one. An index outside the menu does nothing,
    // so the callers below may pass a neighbour that does not exist.
    auto erase = [&](int16_t k) {
        if (k < 0 || k >= m.count) return;
        std::memmove(&e[k], &e[k + 1], static_cast<size_t>(m.count - k - 1) * sizeof(SubEntry));
        --m.count;
    };
    auto sep = [&](int16_t k) { return k >= 0 && k < m.count && (e[k].flags & kSeparator) != 0; };
    auto head = [&](int16_t k) { return k >= 0 && k < m.count && (e[k].flags & kHeading) != 0; };
    erase(i);
    // i is now the entry that followed the deleted one. Take heading, A, separator, B and delete
    // A: the separator moves to 1 behind the heading, the heading goes, the separator is then
    // first and goes too, and B remains.
    if (i < m.count && sep(i)) {
        if (head(i - 1)) {
            erase(i - 1);
            --i;
        }
        // Deleting X from A, separator, X, separator, B leaves two separators side by side at 1
        // and 2; the second is dropped.
        if (sep(i) && sep(i - 1)) erase(i);
        if (sep(0)) erase(0);
    }
    // The three steps peel the end in this order so that a separator, a heading and one more
    // separator can all go. If deleting leaves A, separator, heading, the heading goes first and
    // the last step takes the separator it uncovered.
    if (m.count > 0 && sep(m.count - 1)) erase(static_cast<int16_t>(m.count - 1));
    if (m.count > 0 && head(m.count - 1)) erase(static_cast<int16_t>(m.count - 1));
    if (m.count > 0 && sep(m.count - 1)) erase(static_cast<int16_t>(m.count - 1));
}

// Entry operation: rec[0] flag word out, rec[1] code.
int16_t entry_operation(SubMenu& m, int16_t* rec, int16_t mode) {
    // The sign of a code is ignored, here and in the comparison with each entry.
    const int16_t code = static_cast<int16_t>(std::abs(rec[1]));
    rec[0] = 0;
    char own[10];
    std::snprintf(own, sizeof own, "PME%5d", static_cast<int>(code));
    // The code is this menu's own text number. Answer 3 tells the calling menu to act on the entry
    // that holds this one; otherwise the answers are 0 not found, 1 an entry here, 2 a nested menu
    // or something inside it.
    if (std::strncmp(own, m.name, sizeof own) == 0) return 3;
    int16_t target = -1, result = 0;
    int16_t nested_handle = 0;
    {
        Entries e(m.block);
        if (e.at == nullptr) return 0;
        for (int16_t i = 0; i < m.count && target < 0; ++i) {
            SubEntry& x = e.at[i];
            if ((x.flags & kNested) != 0) {
                nested_handle = x.code;
                // The nested menu gets a record of its own, so rec[0] changes only when that menu
                // answers that it found the code.
                int16_t inner[2] = {0, rec[1]};
                int16_t md = mode;
                const int16_t r = static_cast<int16_t>(POZ_CALL(msg::kSubEntry, x.code, inner, &md));
                if (r == 1 || r == 2) {
                    rec[0] = inner[0];
                    return 2;
                }
                // The nested menu recognised its own number, so the operation applies to the entry
                // here that opens it.
                if (r == 3) target = i, result = 2;
                continue;
            }
            if (std::abs(x.code) == code) target = i, result = 1;
        }
        if (target < 0) return 0;
        SubEntry& x = e.at[target];
        const bool checkable = (x.flags & kCheckable) != 0;
        switch (mode) {
            case msg::kSubAsk: rec[0] = checkable && (x.flags & kChecked) != 0 ? 1 : 0; break;
            // rec[0] tells the state after the operation. An entry that is not checkable is left
            // as it is and reports 0.
            case msg::kSubFlip:
                if (checkable) x.flags ^= kChecked;
                rec[0] = checkable && (x.flags & kChecked) != 0 ? 1 : 0;
                break;
            case msg::kSubCheck:
                if (checkable) x.flags |= kChecked;
                rec[0] = checkable && (x.flags & kChecked) != 0 ? 1 : 0;
                break;
            case msg::kSubUncheck: x.flags &= static_cast<uint16_t>(~kChecked); break;
            case msg::kSubBlock: x.flags |= kBlocked; break;
            case msg::kSubUnblock: x.flags &= static_cast<uint16_t>(~kBlocked); break;
            case msg::kSubDelete:
                // The search leaves the handle of the last nested menu it passed in nested_handle.
                // For a plain entry it must be cleared, or the deletion below would take away a
                // menu that is still in use.
                if ((x.flags & kNested) == 0)
                    nested_handle = 0;
                else
                    nested_handle = x.code;
                remove_entry(m, e.at, target);
                break;
            case msg::kSubCheckable: rec[0] = checkable ? 1 : 0; break;
            default: break;
        }
    }
    // The nested menu goes once its entry is out of the array and the block is no longer held.
    if (mode == msg::kSubDelete && nested_handle > 0) delete_sub(nested_handle);
    return result;
}

// Row i and the columns count from inside the frame, so column -1 is the left frame and column
// inner the right one. Within a row, column 0 stays blank, 1 takes the check mark, the label
// starts at 2 and the last column marks a nested menu.
void draw_entry(SubMenu& m, const SubEntry& x, int16_t i, int16_t columns, bool keys) {
    const int16_t inner = static_cast<int16_t>(columns - 2);
    if ((x.flags & kSeparator) != 0) {  // across the frame, joined to its sides
        const char left = static_cast<char>(195), right = static_cast<char>(180);
        menu_text(i, int16_t{-1}, kAttrNormal, &left, 1);
        menu_fill(i, 0, kAttrNormal, static_cast<char>(196), inner);
        menu_text(i, inner, kAttrNormal, &right, 1);
        return;
    }
    const int16_t attr = (x.flags & kHeading) != 0   ? kAttrHeading
                         : (x.flags & kBlocked) != 0 ? kAttrBlocked
                                                     : kAttrNormal;
    // The row is put together on the stack: a box is drawn without memory.
    char row[256];
    // Keeps the later writes within the 256 bytes of row; the width tests that follow do the same
    // for a very narrow box.
    const int width = std::clamp<int>(inner, 0, static_cast<int>(sizeof row));
    std::memset(row, ' ', sizeof row);
    if ((x.flags & kChecked) != 0 && width > 1) row[1] = '*';
    const Label label = display_of(x.label);
    if (width > 2) std::memcpy(row + 2, label.data(), std::min<size_t>(label.size(), static_cast<size_t>(width - 2)));
    if (keys) {
        char k[16];
        const int n = key_name(x, k);
        const int end = std::min(columns - 4, width);  // the key name ends in box column columns - 3
        // With 20 columns, a label of 10 and a key name of 3, end is 16: the label fills 2 to 11,
        // 12 stays blank and the name fills 13 to 15. A name that would start before column 2 is
        // left out.
        if (n > 0 && end - n >= 2) std::memcpy(row + end - n, k, static_cast<size_t>(n));
    }
    if ((x.flags & kNested) != 0 && width > 0) row[width - 1] = static_cast<char>(16);
    menu_text(i, int16_t{0}, attr, row, width);
    if (selectable(x)) {
        // The letter behind the & is drawn where the & stood in the text. In "Sa&ve" the & is at
        // 2, so the v goes to column 2 + 2 = 4. Headings and blocked entries get no such letter,
        // as it could not choose them.
        const Label s = label_text(x.label);
        const size_t amp = s.find('&');
        if (amp != std::string::npos && amp + 1 < s.size()) {
            const int16_t at = static_cast<int16_t>(2 + amp);
            const char c = s[amp + 1];
            menu_text(i, at, kAttrHot, &c, 1);
        }
    }
    (void)m;
}

// The box's frame in single lines over the window's own frame.
void draw_frame(int16_t rows, int16_t columns) {
    // rows and columns count the frame, while positions start inside it. A box of 5 rows has its
    // top at -1, entries at 0 to 2 and its bottom at 5 - 2 = 3.
    const int16_t inner = static_cast<int16_t>(columns - 2), bottom = static_cast<int16_t>(rows - 2);
    const char corners[4] = {static_cast<char>(218), static_cast<char>(191), static_cast<char>(192),
                             static_cast<char>(217)};
    menu_text(int16_t{-1}, int16_t{-1}, kAttrNormal, &corners[0], 1);
    menu_fill(int16_t{-1}, 0, kAttrNormal, static_cast<char>(196), inner);
    menu_text(int16_t{-1}, inner, kAttrNormal, &corners[1], 1);
    menu_text(bottom, int16_t{-1}, kAttrNormal, &corners[2], 1);
    menu_fill(bottom, 0, kAttrNormal, static_cast<char>(196), inner);
    menu_text(bottom, inner, kAttrNormal, &corners[3], 1);
    const char side = static_cast<char>(179);
    for (int16_t r = 0; r < rows - 2; ++r) {
        menu_text(r, int16_t{-1}, kAttrNormal, &side, 1);
        menu_text(r, static_cast<int16_t>(columns - 2), kAttrNormal, &side, 1);
    }
}

// Looks at each of the n entries once, going round at either end. With n = 4, from = -1 and step
// -1 the first index is (-1 % 4 + 4) % 4 = 3, the last entry. If the current entry is the only
// selectable one it comes back itself, and -1 means there is none.
int16_t first_selectable(const SubEntry* e, int16_t n, int16_t from, int step) {
    for (int16_t k = 0; k < n; ++k) {
        const int16_t i = static_cast<int16_t>(((from + step * k) % n + n) % n);
        if (selectable(e[i])) return i;
    }
    return -1;
}

// Shows the box at the position record and runs the choice loop.
// The key fields of the box: one per selectable entry with its hot key,
// and the window keys for a click inside and outside.
void register_keys(SubMenu& m, int16_t columns, const screen::KeyLevel& level) {
    // Without its level the box's fields would go into another's table:
    // the box takes keys alone.
    if (!level.opened()) return;
    {
        Entries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
            if (!selectable(e.at[i])) continue;
            // The entry's index is hidden in its field code: entry 0 has kFieldBase + 1. show_sub
            // takes the same sum apart again, so both must change together.
            const int16_t code = static_cast<int16_t>(kFieldBase + i + 1), relative = 1, one = 1, left = 0;
            // As wide as the widest label + 2 (and its key name): the last two
            // inner columns (the nested marker's) belong to the box's field.
            TASTDEF(relative, i, left, one, static_cast<int16_t>(columns - 4), code);
            if (e.at[i].hot_letter != 0) TASTHOT(code, upper_key(e.at[i].hot_letter), lower_key(e.at[i].hot_letter));
        }
    }
    // show_sub ignores -kFieldBase and closes the box on the other code.
    TASTDWI(int16_t{0}, int16_t{-kFieldBase});
    TASTDWI(int16_t{1}, int16_t{-(kFieldBase - 1)});
}

// The entry a start key opens: the nested sub-menu with that hot key, or
// the first whose own entries know it (which then gets the key to start).
void find_opening(SubMenu& m, int16_t start, int16_t& opening, int16_t& opening_key) {
    // The keys that steer an open box are no start keys, and neither is kFieldBase, which a box
    // leaves in position[3] after a click outside it.
    if (start != 0 && start != screen::kCodeAltAlone && start != screen::kKeyLeft && start != screen::kKeyRight &&
        start != screen::kKeyEscape && start != screen::kKeyEnter && start != kFieldBase) {
        // The handles are copied out so that the block is not held while the nested menus are
        // asked.
        std::vector<std::pair<int16_t, int16_t>> nested;  // entry, handle
        {
            Entries e(m.block);
            for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
                if (!holds_sub(e.at[i])) continue;
                // The first match wins. opening_key stays 0 in this case, so the nested box opens
                // without a start key.
                if (opening < 0 && e.at[i].hot_key == start) opening = i;
                nested.emplace_back(i, e.at[i].code);
            }
        }
        for (size_t n = 0; opening < 0 && n < nested.size(); ++n) {
            int16_t rec[3] = {start, 0, 0};
            // Answer 2 means the key belongs to a sub-menu entry somewhere below. Answer 1, a
            // plain entry with that key, does not open anything.
            if (POZ_CALL(msg::kSubHotKey, nested[n].second, rec, nullptr) == 2) {
                opening = nested[n].first;
                opening_key = start;
            }
        }
    }
}

// The selectable entry at the screen cell (row, column) inside the box's
// frame, else -1.
int16_t entry_under(SubMenu& m, int16_t row, int16_t column) {
    const int16_t at = screen::position_of(m.window);
    const WindowRecord* w = at > 0 ? screen::window_at(at) : nullptr;
    // The frame columns themselves do not count as inside.
    if (w == nullptr || column <= w->left || column >= w->right) return -1;
    // The first entry stands one row below the top frame: with top at 4, screen row 5 is entry 0.
    // The frame rows give -1 or m.count and fall to the next test.
    const int32_t i = int32_t{row} - (w->top + 1);
    if (i < 0 || i >= m.count) return -1;
    Entries e(m.block);
    return e.at != nullptr && selectable(e.at[i]) ? static_cast<int16_t>(i) : int16_t{-1};
}

// position[0] to [2] place the box, and position[3] brings the start key in and takes the outcome
// out. 0 means an entry was chosen and its code is in position[3]; 1 means the box closed without
// a choice and the key that closed it is there. An empty menu or a refused window also answers 1,
// with position[3] left as it was.
int16_t show_sub(SubMenu& m, int16_t* position, int16_t wait_mode) {
    if (m.count <= 0) return 1;
    int16_t rows = 0, columns = 0;
    box_size(m, rows, columns);
    const BoxPlace p =
        place_box(position[0], position[1], position[2], rows, columns, BF_INFO(int16_t{101}), BF_INFO(int16_t{102}));
    const int16_t framed = 1;
    // The window is given without its frame, hence one cell further in and two cells smaller each
    // way than the box.
    const int16_t window =
        SWIND(static_cast<int16_t>(p.row + 1), static_cast<int16_t>(p.column + 1), static_cast<int16_t>(rows - 2),
              static_cast<int16_t>(columns - 2), kAttrNormal, framed);
    if (window < 0) return 1;
    m.window = window;
    draw_frame(rows, columns);
    const bool keys = key_names_shown();
    {
        Entries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) draw_entry(m, e.at[i], i, columns, keys);
    }
    screen::KeyLevel level(int16_t{0}, int16_t{3}, static_cast<int16_t>(m.count + 4));
    register_keys(m, columns, level);
    int16_t current = 0;
    {
        Entries e(m.block);
        current = e.at == nullptr ? -1 : first_selectable(e.at, m.count, 0, 1);
    }
    // The same call puts the bar on and takes it off again. Each move therefore calls it for the
    // old entry and then for the new one; a missing or doubled call leaves a wrong bar on the
    // screen. -1 draws nothing.
    auto highlight = [&](int16_t i) {
        if (i >= 0) BATTZ(i, int16_t{0}, static_cast<int16_t>(columns - 4), int16_t{-2});
    };
    highlight(current);
    // A start key opens a nested sub-menu: the one with that hot key, or the
    // first whose own entries know it (it gets the key as its start key).
    int16_t opening = -1, opening_key = 0;
    find_opening(m, position[3], opening, opening_key);
    int16_t result = 1;
    for (;;) {
        int16_t chosen = -1, nested_start = 0;
        if (opening >= 0) {
            chosen = opening;
            nested_start = opening_key;
            opening = -1;
        } else {
            int16_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
            // The mouse is read before and after the wait, so it changes the current entry just
            // when it has moved. A mouse at rest over the box does not pull the bar back from
            // where the arrow keys put it.
            MZPOS(int16_t{0}, r0, c0);
            int16_t k = INKEY(wait_mode);
            MZPOS(int16_t{0}, r1, c1);
            if (r0 != r1 || c0 != c1) {
                // Moved inside the box: the entry under the mouse becomes current.
                const int16_t under = entry_under(m, r1, c1);
                if (under >= 0 && under != current) {
                    highlight(current);
                    current = under;
                    highlight(current);
                }
            }
            if (k == screen::kCodeRightButton) k = screen::kKeyEscape;
            if (k == screen::kKeyRight || k == screen::kKeyLeft || k == screen::kKeyEscape ||
                k == screen::kCodeAltAlone) {
                position[3] = k;
                result = 1;
                break;
            }
            // kFieldBase in position[3] tells the calling box that the click fell outside this
            // one.
            if (k == -(kFieldBase - 1)) {
                position[3] = kFieldBase;
                result = 1;
                break;
            }
            if (k == -kFieldBase) continue;
            // Reached anew for each key, so the block is not held while INKEY waits.
            Entries e(m.block);
            if (e.at == nullptr) break;
            int16_t next = current;
            if (k == screen::kKeyHome) next = first_selectable(e.at, m.count, 0, 1);
            if (k == screen::kKeyEnd) next = first_selectable(e.at, m.count, static_cast<int16_t>(m.count - 1), -1);
            // Starting one entry away and going round takes Up on the first entry to the last
            // selectable one. Without a current entry the arrows do nothing.
            if (k == screen::kKeyUp && current >= 0)
                next = first_selectable(e.at, m.count, static_cast<int16_t>(current - 1), -1);
            if (k == screen::kKeyDown && current >= 0)
                next = first_selectable(e.at, m.count, static_cast<int16_t>(current + 1), 1);
            if (k == screen::kKeyHelp) {
                if (current >= 0 && e.at[current].help != 0)
                    HLF_ZEIG(e.at[current].help, e.at[current].anchor);
                else
                    BEEP();
                continue;
            }
            if (next != current) {
                highlight(current);
                current = next;
                highlight(current);
                continue;
            }
            // Enter is turned into the field code of the current entry, so it takes the same path
            // as its key field: entry 2 gives -(kFieldBase + 3), and the lines below get 2 back.
            if (k == screen::kKeyEnter && current >= 0) k = static_cast<int16_t>(-(kFieldBase + current + 1));
            const int16_t ak = static_cast<int16_t>(std::abs(k));
            if (ak > kFieldBase && ak <= kFieldBase + m.count && selectable(e.at[ak - kFieldBase - 1])) {
                chosen = static_cast<int16_t>(ak - kFieldBase - 1);
            } else {
                // Letters are compared in upper case. A key that is some entry's hot key is first
                // swapped for that entry's hot letter, so both kinds end in one search, where the
                // first entry with the letter wins.
                int16_t wanted = upper_key(k);
                for (int16_t i = 0; i < m.count; ++i)
                    if (selectable(e.at[i]) && e.at[i].hot_key != 0 && e.at[i].hot_key == k)
                        wanted = e.at[i].hot_letter;
                for (int16_t i = 0; i < m.count && chosen < 0; ++i)
                    if (selectable(e.at[i]) && e.at[i].hot_letter != 0 && e.at[i].hot_letter == wanted) chosen = i;
            }
            if (chosen < 0) continue;
        }
        Entries e(m.block);
        if (e.at == nullptr) break;
        SubEntry& x = e.at[chosen];
        if ((x.flags & kNested) == 0) {
            // An entry with both flags switches its check mark and the box stays open. Redrawing
            // the row wipes the bar, so it is put back if the entry is the current one.
            if ((x.flags & (kStaysOpen | kCheckable)) == (kStaysOpen | kCheckable)) {
                x.flags ^= kChecked;
                draw_entry(m, x, chosen, columns, keys);
                if (chosen == current) highlight(current);
                continue;
            }
            position[3] = x.code;
            result = 0;
            break;
        }
        if (chosen != current) {  // the entry stays inverse while its box is open
            highlight(current);
            current = chosen;
            highlight(current);
        }
        // The nested box's frame on the row above the entry: its first entry
        // stands level with the chosen one.
        int16_t nested[4] = {static_cast<int16_t>(p.row + chosen), static_cast<int16_t>(p.column + columns - 2),
                             static_cast<int16_t>(p.column + 2), nested_start};
        const int16_t nested_handle = x.code;
        const int16_t r = static_cast<int16_t>(POZ_CALL(msg::kSubShow, nested_handle, nested, &wait_mode));
        // A choice made further down closes this box as well, and its code travels up through
        // position[3] of each box.
        if (r != 1) {
            position[3] = nested[3];
            result = r;
            break;
        }
        // Alt alone closes just the nested box, and this one goes on. Left, Right and Escape from
        // a nested box fall through to the end and close this box too.
        if (nested[3] == screen::kCodeAltAlone) continue;
        if (nested[3] == kFieldBase) {
            // A click outside the nested box: on this box the loop goes on,
            // elsewhere the caller looks at the mouse.
            int16_t r = 0, c = 0;
            MZPOS(int16_t{0}, r, c);
            if (r >= p.row && r < p.row + rows && c >= p.column && c < p.column + columns) continue;
        }
        position[3] = nested[3];
        result = 1;
        break;
    }
    // The key fields belong to the window, so their level is closed while the window is still
    // there. m.window then goes back to 0, as the number no longer stands for an open box.
    level.close();
    RWIND();
    m.window = 0;
    return result;
}

// rec[3..4] for mode 0) beside the entry with the code, here or in a nested
// sub-menu. 1 inserted, 0 the code was not found, -mode for a bad mode.
int16_t insert_sub(SubMenu& m, int16_t* rec, int16_t mode) {
    if (mode != 0 && mode != 1) return static_cast<int16_t>(-mode);
    std::vector<SubEntry> fresh;
    if (mode == 0) {
        addr32_t at = 0;
        // The address is spread over two 16-bit elements of rec, so it is copied bytewise and not
        // read through a wider pointer.
        std::memcpy(&at, rec + 3, 4);
        if (at == 0) return 0;
        fresh.push_back(sub_entry_of(from_addr<uint8_t>(at)));
    } else {
        const std::vector<uint8_t> t = text_bytes(rec[2]);
        // An incomplete entry at the end of the text is left out.
        for (size_t i = 0; i + kTextEntry <= t.size(); i += kTextEntry) fresh.push_back(sub_entry_of(&t[i]));
    }
    const int16_t code = static_cast<int16_t>(std::abs(rec[1]));
    int16_t position = -1;
    {
        Entries e(m.block);
        // Nested entries are passed over because their code is a handle, which could by chance
        // equal the code looked for.
        for (int16_t i = 0; e.at != nullptr && i < m.count && position < 0; ++i)
            if ((e.at[i].flags & kNested) == 0 && std::abs(e.at[i].code) == code) position = i;
    }
    if (position < 0) {
        // The nested menus get the record unchanged and read the new entries from it themselves.
        // The first one that answers 1 ends the search.
        int16_t md = mode;
        return first_answer(sub_handles<SubEntry>(m.block, m.count), msg::kSubInsert, rec, &md,
                            [](int16_t r) { return r == 1; });
    }
    const int16_t n = static_cast<int16_t>(fresh.size());
    // Asks for just the missing entries, and does so before the block is reached below, since
    // enlarging may not happen under a held entry. A refusal leaves the menu unchanged.
    if (m.count + n > m.capacity &&
        enlarge(m.block, m.capacity, static_cast<int16_t>(m.count + n - m.capacity), 64) < 0)
        return -1;
    Entries e(m.block);
    if (e.at == nullptr) return -1;
    // Limits the copy to the room there is, whatever enlarging brought.
    const int16_t take = static_cast<int16_t>(std::min<int>(n, m.capacity - m.count));
    // Bit 0x02 puts the new entries before the one found, otherwise they go behind it. With
    // position 2, five entries and two new ones, at is 3: entries 3 and 4 move to 5 and 6, and the
    // count becomes 7.
    const int16_t at = static_cast<int16_t>((rec[0] & 0x02) != 0 ? position : position + 1);
    std::memmove(&e.at[at + take], &e.at[at], static_cast<size_t>(m.count - at) * sizeof(SubEntry));
    for (int16_t i = 0; i < take; ++i) e.at[at + i] = fresh[static_cast<size_t>(i)];
    m.count = static_cast<int16_t>(m.count + take);
    return 1;
}

// Replaces the entry with the code (here or in a nested sub-menu) by the
// 62-byte entry whose address rec[3..4] holds. 1 changed, 0 not found.
int16_t change_sub(SubMenu& m, int16_t* rec) {
    addr32_t at = 0;
    std::memcpy(&at, rec + 3, 4);
    if (at == 0) return 0;
    const int16_t code = static_cast<int16_t>(std::abs(rec[1]));
    {
        Entries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
            SubEntry& x = e.at[i];
            if ((x.flags & kNested) != 0 || std::abs(x.code) != code) continue;
            x = sub_entry_of(from_addr<uint8_t>(at));
            // No menu is made for the new entry, so its code is not a handle. Left as nested, it
            // would be called and deleted as one.
            if ((x.flags & kNested) != 0) x.flags = static_cast<uint16_t>((x.flags & ~kNested) | kCommand);
            return 1;
        }
    }
    int16_t none = 0;
    return first_answer(sub_handles<SubEntry>(m.block, m.count), msg::kSubChange, rec, &none,
                        [](int16_t r) { return r == 1; });
}

}  // namespace

// record is the menu object in the registry; what a and b point to depends on the message. The
// answer is likewise the message's own: a size, a count, a code or a result.
int32_t sub_handler(const int16_t& message, void* record, void* a, void* b) {
    SubMenu& m = *static_cast<SubMenu*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(m.name, 0, sizeof m.name);
            std::memcpy(m.name, "PMEUOBJ", 7);
            // With these at zero, a purge before setting up has no nested menus and no block to
            // give back.
            m.block = m.window = m.capacity = m.count = 0;
            return 0;
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(SubMenu));
        case msg::kSubSetUp: return setup_sub(m, *static_cast<int16_t*>(a));
        case msg::kSubHotKey: {
            auto* rec = static_cast<int16_t*>(a);
            const int16_t k = rec[0];
            {
                Entries e(m.block);
                for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
                    const SubEntry& x = e.at[i];
                    // A letter key matches in either case, whichever way the hot key is stored.
                    const bool match =
                        x.hot_key != 0 && (x.hot_key == k || x.hot_key == upper_key(k) || x.hot_key == lower_key(k));
                    if (match && (x.flags & kNested) != 0) return 2;
                    // rec[1] and rec[2] take the flags and the code. A blocked entry answers too,
                    // and the caller can see from the flags that it is blocked.
                    if (match && (x.flags & (kSeparator | kHeading)) == 0) {
                        rec[1] = static_cast<int16_t>(x.flags);
                        rec[2] = x.code;
                        return 1;
                    }
                }
            }
            // The nested menus are asked just when no entry here matched, and they write into the
            // same record.
            return first_answer(sub_handles<SubEntry>(m.block, m.count), msg::kSubHotKey, a, b,
                                [](int16_t r) { return r != 0; });
        }
        case msg::kSubEntry: return entry_operation(m, static_cast<int16_t*>(a), *static_cast<int16_t*>(b));
        case msg::kSubCount: return m.count;
        // Both read what they put in before the menu changes: memory refused
        // there answers -1, as a full menu does, with the menu as it was.
        case msg::kSubInsert: try { return insert_sub(m, static_cast<int16_t*>(a), *static_cast<int16_t*>(b));
            } catch (const std::bad_alloc&) {
                return -1;
            }
        case msg::kSubChange: try { return change_sub(m, static_cast<int16_t*>(a));
            } catch (const std::bad_alloc&) {
                return -1;
            }
        case msg::kSubSize: {
            int16_t rows = 0, columns = 0;
            box_size(m, rows, columns);
            auto* out = static_cast<int16_t*>(a);
            out[0] = rows;
            out[1] = columns;
            return 0;
        }
        case msg::kSubEndCode: {
            Entries e(m.block);
            const bool last = *static_cast<int16_t*>(a) == 1;
            for (int16_t k = 0; e.at != nullptr && k < m.count; ++k) {
                // Walks from the end when the last code is asked for, otherwise from the start,
                // and answers with the first entry that has something to give.
                const SubEntry& x = e.at[last ? m.count - 1 - k : k];
                if ((x.flags & kNested) != 0) {
                    const SubMenu* n = sub_of(x.code);
                    // A nested menu answers with its text number, taken from its name: "PME  123"
                    // gives 123, as atoi skips the blanks.
                    if (n != nullptr) return std::atoi(n->name + 3);
                }
                if ((x.flags & kCommand) != 0 && x.code != 0) return x.code;
            }
            return 0;
        }
        case msg::kSubList: list_sub(m, *static_cast<int16_t*>(a)); return 0;
        case msg::kSubShow:
        case msg::kSubShowCad:
            return show_sub(m, static_cast<int16_t*>(a), message == msg::kSubShowCad ? int16_t{308} : int16_t{292});
        case screen::kPozMsgPurge: {
            // The order matters: the block still has to supply the nested handles, and m itself
            // lies in the object that POZ_LOE gives back, so nothing may touch m after that.
            for (int16_t h : sub_handles<SubEntry>(m.block, m.count)) delete_sub(h);
            if (m.block > 0) (void)VMB_DEL(m.block);  // the menu goes either way: memory only
            m.block = 0;
            m.count = 0;
            POZ_LOE(m.head.handle);
            return 0;
        }
        default: (void)b; return 0;
    }
}

// Answers a handle, or a negative number with no object left behind. After a failed set-up POZ_LOE
// is enough, because setup_sub has already given back the nested menus and the block.
int16_t new_submenu(int16_t flags, int16_t window, int16_t text) {
    const PozHandler h = sub_handler;
    const int16_t reserved = 0, size = sizeof(SubMenu);
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return handle;
    int16_t t = text, zero = 0;
    const int16_t r = static_cast<int16_t>(POZ_CALL(msg::kSubSetUp, handle, &t, &zero));
    if (r < 0) {
        POZ_LOE(handle);
        return r;
    }
    return handle;
}

// Makes a menu from codes and labels in memory instead of a text. No set-up message is sent, so
// the name gets no text number, and every entry is a plain command. An empty list answers -1;
// items after the 64th are left out.
int16_t items_submenu(const std::vector<std::pair<int16_t, std::string>>& items, int16_t flags, int16_t window) {
    if (items.empty()) return -1;
    const PozHandler h = sub_handler;
    const int16_t reserved = 0, size = sizeof(SubMenu);
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return handle;
    addr32_t at = 0;
    POZ_ZEIG(handle, at);
    SubMenu& m = *from_addr<SubMenu>(at);
    const int n = std::min<int>(static_cast<int>(items.size()), 64);
    // Rounded as in fill_sub: three items need 192 bytes, get 256 and leave one free slot.
    const int bytes = std::max((n * 64 + 255) / 256 * 256, 256);
    m.block = VMB_RES(static_cast<int16_t>(bytes));
    if (m.block <= 0) {
        delete_sub(handle);
        return -1;
    }
    m.capacity = static_cast<int16_t>(bytes / 64);
    {
        Entries e(m.block);
        if (e.at != nullptr) {
            std::memset(e.at, 0, static_cast<size_t>(bytes));
            for (int i = 0; i < n; ++i) {
                SubEntry& x = e.at[i];
                // The label field is filled with blanks and has no end mark; a longer label is cut
                // to the field.
                std::memset(x.label, ' ', sizeof x.label);
                const std::string& l = items[static_cast<size_t>(i)].second;
                std::memcpy(x.label, l.data(), std::min(l.size(), sizeof x.label));
                x.flags = kCommand;
                x.code = items[static_cast<size_t>(i)].first;
                x.hot_letter = hot_letter_of(x.label);
            }
            // The count is set once the entries are in place. If the block could not be reached it
            // stays 0, and the test below deletes the object after the Entries has gone.
            m.count = static_cast<int16_t>(n);
        }
    }
    if (m.count == 0) {
        delete_sub(handle);
        return -1;
    }
    return handle;
}

}  // namespace velk::menus
