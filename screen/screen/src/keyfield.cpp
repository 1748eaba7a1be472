// The key-field table object "TAS_FUNC" and the TAST* routines that reach
// the table of the active window's group through the registry. The table
// is a registry record: its 62-byte head and the field entries behind it;
// everything the routines do goes through the table's messages, as other
// libraries' code may send them directly.
#include "screen/keyfield.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/fmtio.h"
#include "gfxkit/draw.h"
#include "platform/cp850.h"
#include "platform/layoutcheck.h"
#include "platform/memory.h"
#include "runtime/texttables.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "screen/inkey.h"
#include "screen/keylevel.h"
#include "screen/registry_record.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "support.h"
#include "screen/window.h"

namespace screen {
namespace {

using detail::protocol_line;
using detail::text;

// Keeps rectangles of screen cells with key codes and turns clicks, Enter and hot keys into those
// codes. The TAST routines look the table up under this name in the active window's group and send
// it messages, which table_handler carries out. open_key_level makes a table and TASTDEF fills it;
// during an input wait the start message activates it, idle moves the highlight, filter swaps a
// key for the negative field code, and end takes highlight and mark off again. Positions are
// absolute cells with exclusive bottom and right edges; indexes count from 1, with 0 for none.
constexpr char kName[] = "TAS_FUNC";
constexpr int32_t kNameLen = 8;
constexpr int16_t kTableFlags = kPozNamed | kPozWindowBound;
constexpr int16_t kHighlightColour = 15;
// Bounds the walk in step_mark, which would otherwise circle forever in a table without a
// markable, enabled field.
constexpr int kMaxTabSteps = 100;

enum TextId : int { kTxtHeader = 1413, kTxtOptions, kTxtOf, kTxtFields, kTxtWindow, kTxtButtons };

// The values are the table's protocol and must stay as they are: the TAST routines send several of
// them as plain numbers, and TASTMARK (200 + mode) and TASTAEND (125 + mode) compute them from a
// caller's mode.
enum Message : int16_t {
    kMsgSetup = 100,
    kMsgAdd = 121,
    kMsgCut = 122,
    kMsgSetFlags = 123,
    kMsgSetCode = 124,
    kMsgMoveTo = 125,
    kMsgMoveBy = 126,
    kMsgResize = 127,
    kMsgDelete = 129,
    kMsgIndex = 200,
    kMsgHighlight = 201,
    kMsgRemember = 203,
    kMsgMark = 205,
    kMsgHighlightCode = 211,
    kMsgMarkedCode = 215,
    kMsgDisable = 220,
    kMsgEnable = 221,
    kMsgDisableShow = 222,
    kMsgEnableShow = 223,
    kMsgHotKeys = 300,
    kMsgWindowMoved = 57,
    kMsgWindowResized = 58,
};

// The span covers the entries in use, not the capacity, and a negative count gives an empty one.
// It is a snapshot: after a change of count a new span has to be taken, as add_field does.
std::span<KeyField> fields(KeyFieldTable* t) {
    return {reinterpret_cast<KeyField*>(reinterpret_cast<char*>(t) + sizeof(KeyFieldTable)),
            static_cast<size_t>(std::max<int16_t>(t->count, 0))};
}

// There is no range check here: the caller must have made sure that index lies between 1 and
// count, since 0 would wrap round to a huge offset.
KeyField& field(KeyFieldTable* t, int index) { return fields(t)[static_cast<size_t>(index - 1)]; }

bool disabled(const KeyField& f) { return (f.flags & kFieldDisabled) != 0; }

// A per-row field answers to one code for each of its rows. With code 200, top 5 and bottom 8 it
// matches 200, 201 and 202, the same codes that filter_key reports for clicks on rows 5, 6 and 7.
bool matches(const KeyField& f, int16_t code) {
    if (f.code == code) return true;
    return (f.flags & kFieldPerRow) != 0 && code >= f.code && code < f.code + (f.bottom - f.top);
}

// Index (from 1) of the field with that code, 0 = none.
int find_code(KeyFieldTable* t, int16_t code) {
    auto all = fields(t);
    for (size_t i = 0; i < all.size(); ++i)
        if (matches(all[i], code)) return static_cast<int>(i + 1);
    return 0;
}

// Index of the first field containing the cell, 0 = none.
int find_cell(KeyFieldTable* t, int16_t row, int16_t column) {
    auto all = fields(t);
    for (size_t i = 0; i < all.size(); ++i) {
        const KeyField& f = all[i];
        // Bottom and right are exclusive, so a field at column 10 with right 15 covers columns 10
        // to 14. Where fields overlap, the one earlier in the table wins, which makes the order
        // kept by add_field matter.
        if (row >= f.top && row < f.bottom && column >= f.left && column < f.right) return static_cast<int>(i + 1);
    }
    return 0;
}

void mouse_cell(int16_t& row, int16_t& column) {
    const int16_t read = 0;
    MZPOS(read, row, column);
}

// Inverts a highlight on the screen (a second call inverts it back).
void invert(const KeyField& h) {
    // In a highlight record the hot key members have another use: hot_key2 holds the index of the
    // highlighted field (0 = none) and hot_key1 the row within it. A field without kFieldHighlight
    // is still recorded as highlighted, but nothing is drawn for it.
    if (h.hot_key2 == 0 || (h.flags & kFieldHighlight) == 0) return;
    const int16_t count = static_cast<int16_t>(h.right - h.left), colour = kHighlightColour;
    if ((h.flags & kFieldPerRow) != 0) {
        const int16_t row = static_cast<int16_t>(h.top + h.hot_key1);
        BFINVA(row, h.left, count, colour);
        return;
    }
    for (int16_t row = h.top; row < h.bottom; ++row) BFINVA(row, h.left, count, colour);
}

// The stored copy, not the field itself, says which cells to invert back, so they are the ones
// that were inverted even if the field has been changed since.
void clear_highlight(KeyFieldTable* t) {
    invert(t->highlight);
    t->highlight = KeyField{};
}

// Makes field `index` (row `row` of it) the highlighted one.
void set_highlight(KeyFieldTable* t, int index, int16_t row) {
    // The old highlight has to go first: once the record is overwritten, nobody knows any more
    // which cells to invert back.
    clear_highlight(t);
    if (index == 0) return;
    KeyField h = field(t, index);
    // The row is stored relative to the field and kept inside it: with top 5 and bottom 8, row 7
    // gives 2 and row 9 gives 2 as well. The inner max keeps the upper bound from falling below 0
    // for a field without rows, which std::clamp does not allow.
    h.hot_key1 = static_cast<int16_t>(std::clamp<int>(row - h.top, 0, std::max(h.bottom - h.top - 1, 0)));
    h.hot_key2 = static_cast<int16_t>(index);
    t->highlight = h;
    invert(h);
}

// The table's reserved word: bit 0 says the mark is drawn, bits 1 to 15
// hold the table's serial number (see open_key_level).
constexpr uint16_t kMarkDrawn = 0x0001;
bool mark_drawn(const KeyFieldTable* t) { return (static_cast<uint16_t>(t->reserved) & kMarkDrawn) != 0; }
// Changes bit 0 and leaves the serial number alone. Serial 5 is stored as 10 without the mark and
// as 11 with it, and serial_of gives 5 for both.
void set_mark_drawn(KeyFieldTable* t, bool on) {
    const auto serial_bits = static_cast<uint16_t>(static_cast<uint16_t>(t->reserved) & ~kMarkDrawn);
    t->reserved = static_cast<int16_t>(on ? serial_bits | kMarkDrawn : serial_bits);
}
// The cast to unsigned comes before the shift because serials from 0x4000 up set the sign bit of
// the stored word; a signed shift would bring them back wrong.
uint16_t serial_of(const KeyFieldTable* t) { return static_cast<uint16_t>(static_cast<uint16_t>(t->reserved) >> 1); }

// The mark: characters 175 and 174 beside the label of the marked field,
// drawn straight onto the screen; the reserved word records that it is
// drawn, so that it is removed exactly once. A field covers its label
// without the trailing blanks, so the right mark goes into the cell behind
// the field, and the left one into the field's first cell when that is a
// blank (the labels of this system begin with one), else in front of it:
// a mark never hides a letter of the label.
void mark_cells(const KeyField& f, bool on) {
    const int16_t row = f.top;
    uint8_t first = ' ';
    uint16_t first_attribute = 0;
    // This is worked out afresh for drawing and for removing, and both must pick the same left
    // cell. A cell that cannot be read counts as blank, so the mark then goes into the field's
    // first cell.
    const bool blank_first = !screen_cell(row, f.left, first, first_attribute) || first == ' ';
    const int16_t cells[2] = {blank_first ? f.left : static_cast<int16_t>(f.left - 1), f.right};
    const char marks[2] = {'\xaf', '\xae'};
    for (int i = 0; i < 2; ++i) {
        if (on) {
            const int16_t colour = kHighlightColour;
            GRTEXT(row, cells[i], colour, &marks[i], 1);
            continue;
        }
        // Removing draws again what screen_cell reports for the cell, with its own attribute. That
        // brings the label back because the mark was put on the screen only.
        uint8_t ch = ' ';
        uint16_t attribute = 0;
        if (screen_cell(row, cells[i], ch, attribute))
            c_GFXKIT_TEXT(row, cells[i], attribute, reinterpret_cast<const char*>(&ch), 1);
    }
}

// Does nothing when the mark is already drawn or no valid field is marked, so callers may call it
// freely.
void draw_mark(KeyFieldTable* t) {
    if (mark_drawn(t) || t->marked < 1 || t->marked > t->count) return;
    mark_cells(field(t, t->marked), true);
    set_mark_drawn(t, true);
}

// Must run before marked changes or the marked entry is moved or deleted, because the cells to
// restore are taken from the field that marked points to now. The drawn bit is cleared even if
// marked is out of range.
void remove_mark(KeyFieldTable* t) {
    if (!mark_drawn(t)) return;
    if (t->marked >= 1 && t->marked <= t->count) mark_cells(field(t, t->marked), false);
    set_mark_drawn(t, false);
}

int16_t add_field(KeyFieldTable* t, const KeyField& f) {
    if (t->count >= t->capacity) return -1;
    auto all = fields(t);
    // The new field goes in front of the first entry that carries kFieldInFront, or to the end
    // when there is none. With A, B, C in the table and B flagged, it gets index 2 and is found
    // before B where the two overlap.
    const auto pos =
        std::find_if(all.begin(), all.end(), [](const KeyField& e) { return (e.flags & kFieldInFront) != 0; });
    const int index = static_cast<int>(pos - all.begin()) + 1;
    // The count grows first so that the new span includes the free slot. The entries from index on
    // then move up by one, copied from the back because source and target overlap.
    ++t->count;
    auto grown = fields(t);
    std::copy_backward(grown.begin() + index - 1, grown.end() - 1, grown.end());
    grown[static_cast<size_t>(index - 1)] = f;
    // Marked and highlighted indexes at or behind the new entry move along with their fields. An
    // index of 0 stays 0, since the new index is at least 1.
    if (t->marked >= index) ++t->marked;
    if (t->highlight.hot_key2 >= index) ++t->highlight.hot_key2;
    return static_cast<int16_t>(index);
}

void delete_field(KeyFieldTable* t, int index) {
    // The mark is taken off while the entry still holds the cells it was drawn at.
    if (t->marked == index) remove_mark(t);
    auto all = fields(t);
    // Closes the gap by moving the later entries down one place; for the last field there is
    // nothing to copy. Deleting field 2 of 4 turns 3 and 4 into 2 and 3, so a marked index of 4
    // becomes 3 below and a drawn mark still belongs to the same field.
    std::copy(all.begin() + index, all.end(), all.begin() + index - 1);
    --t->count;
    if (t->marked == index)
        t->marked = 0;
    else if (t->marked > index)
        --t->marked;
    if (t->highlight.hot_key2 == index)
        t->highlight = KeyField{};
    else if (t->highlight.hot_key2 > index)
        --t->highlight.hot_key2;
}

// The pair means a new corner for kMsgMoveTo, an offset for kMsgMoveBy and the two window
// messages, and height and width for kMsgResize. Fixed fields ignore all of them.
void move_field(KeyField& f, int16_t message, int16_t a_row, int16_t a_column) {
    if ((f.flags & kFieldFixed) != 0) return;
    // Height and width are taken before the corner changes, so a move can rebuild bottom and right
    // from them: rows 5 to 7 moved by 3 become 8 to 10. A resize sets both edges itself and
    // returns early.
    const int16_t h = static_cast<int16_t>(f.bottom - f.top), w = static_cast<int16_t>(f.right - f.left);
    switch (message) {
        case kMsgMoveTo: f.top = a_row, f.left = a_column; break;
        case kMsgMoveBy:
        case kMsgWindowMoved:
        case kMsgWindowResized:
            f.top = static_cast<int16_t>(f.top + a_row), f.left = static_cast<int16_t>(f.left + a_column);
            break;
        case kMsgResize:
            f.bottom = static_cast<int16_t>(f.top + a_row), f.right = static_cast<int16_t>(f.left + a_column);
            return;
        default: return;
    }
    f.bottom = static_cast<int16_t>(f.top + h), f.right = static_cast<int16_t>(f.left + w);
}

// Tab and Shift+Tab: the next or previous markable, enabled field.
void step_mark(KeyFieldTable* t, int direction) {
    if (t->count < 1) return;
    // Works without a mark too: from 0 a step forward lands on field 1, and a step back gives -1,
    // which wraps to the last field. If the marked field is the only candidate, the walk comes
    // round and marks it again.
    int index = t->marked;
    for (int step = 0; step < kMaxTabSteps; ++step) {
        index += direction;
        if (index > t->count) index = 1;
        if (index < 1) index = t->count;
        const KeyField& f = field(t, index);
        if ((f.flags & kFieldMarkable) != 0 && !disabled(f)) {
            remove_mark(t);
            t->marked = static_cast<int16_t>(index);
            draw_mark(t);
            return;
        }
    }
}

// Message 15: clicks, Enter/Tab on the mark, hot keys.
int32_t filter_key(KeyFieldTable* t, int16_t& key) {
    // The result 0 leaves the key alone, 1 means that key now holds a negative field code, and 9
    // is given for a click on a disabled field and for a Tab that moved the mark. An inactive
    // table lets every key pass.
    if ((t->options & kTasActive) == 0) return 0;
    // Keys 901 to 919 are treated as clicks: the field is looked up by the pointer's present cell.
    // A click outside the fields passes unchanged, and a disabled field in front hides an enabled
    // one behind it.
    if (key >= 901 && key <= 919) {
        int16_t row = 0, column = 0;
        mouse_cell(row, column);
        const int index = find_cell(t, row, column);
        if (index == 0) return 0;
        const KeyField& f = field(t, index);
        if (disabled(f)) return 9;
        // The right button counts only on fields with kFieldRightPlusOne and reports the next
        // code: a field with code 300 gives -301. On other fields the key passes unchanged.
        if (key == kCodeRightButton) {
            if ((f.flags & kFieldRightPlusOne) == 0) return 0;
            key = static_cast<int16_t>(-(f.code + 1));
            return 1;
        }
        // A per-row field adds the clicked row: with code 200 and top 5, a click on row 7 gives
        // -202.
        const int16_t code = (f.flags & kFieldPerRow) != 0 ? static_cast<int16_t>(f.code + row - f.top) : f.code;
        key = static_cast<int16_t>(-code);
        return 1;
    }
    // Letters are compared in upper case. Codes outside 1 to 255 skip toupper, which is defined
    // just for unsigned char values and EOF.
    const int16_t k = key > 0 && key < 256 ? static_cast<int16_t>(toupper(key)) : key;
    // Enter and Tab are looked at before the hot keys, so a hot key on Enter is reached only when
    // this option is off or no field is marked.
    if ((t->options & kTasEnterTab) != 0) {
        if (k == kKeyEnter && t->marked >= 1 && t->marked <= t->count) {
            key = static_cast<int16_t>(-field(t, t->marked).code);
            return 1;
        }
        if ((k == 9 || k == 398) && (t->options & kTasNoTabStep) == 0) {
            step_mark(t, k == 9 ? 1 : -1);
            return 9;
        }
    }
    // The first enabled field in table order with that hot key wins. A hot key of 0 means none,
    // and a per-row field reports its base code here, since a key names no row.
    for (const KeyField& f : fields(t)) {
        if (disabled(f)) continue;
        const auto up = [](int16_t h) { return h > 0 && h < 256 ? static_cast<int16_t>(toupper(h)) : h; };
        if ((f.hot_key1 != 0 && up(f.hot_key1) == k) || (f.hot_key2 != 0 && up(f.hot_key2) == k)) {
            key = static_cast<int16_t>(-f.code);
            return 1;
        }
    }
    return 0;
}

// Lets a message come without an argument: a null pointer reads as 0.
int16_t value(void* p) { return p == nullptr ? int16_t{0} : *static_cast<int16_t*>(p); }

// The serial number of the last table made (1 to 0x7fff): kept in the
// table's reserved word, so that a level's token (handle and serial) names
// that table alone.
uint16_t g_serial = 0;

// A new table: empty, its capacity bounded by the record's size, and an
// input object in front. A table that cannot be an input object would take
// no click: it is not made.
int32_t created(KeyFieldTable* t, void* b) {
    std::memset(t->name, 0, sizeof t->name);
    std::memcpy(t->name, kName, kNameLen);
    t->options = 0;
    // Runs from 1 to 0x7fff and then starts again at 1. Staying below 0x8000 keeps the token of
    // open_key_level positive, so it cannot be taken for a negative error code.
    g_serial = static_cast<uint16_t>(g_serial >= 0x7fff ? 1 : g_serial + 1);
    t->reserved = static_cast<int16_t>(g_serial << 1);  // no mark drawn
    // The record's size bounds the capacity that message 100 may set.
    const int16_t size = value(b);
    // Works back from the record's size to the number of 16-byte entries behind the head: a size
    // of 382 less the 62 bytes of the head leaves 320, which is room for 20 fields. A size too
    // small for any entry gives 0.
    t->capacity = static_cast<int16_t>(std::max<int>(size - static_cast<int>(sizeof(KeyFieldTable)), 0) / 16);
    t->count = t->marked = 0;
    t->highlight = t->remembered = KeyField{};
    const int16_t front = 1, full = -3;
    // Of the results of INP_OBJ, -3 alone is passed on as a failure; any other counts as success.
    return INP_OBJ(front, t->head.handle) == full ? full : 0;
}

// Gives a run of absolute screen cells the colour in the window that shows
// them: the table's own window when they lie in it (its frame too), else
// the topmost window there. The window's cell store keeps the colour.
void recolour_cells(int16_t own, int16_t row, int16_t column, int16_t count, int16_t colour) {
    // A window of 0 stands for none found yet. The own window is tried first, by its rectangle, so
    // cells inside it are coloured there even where another window lies on top.
    int16_t window = 0;
    if (const WindowRecord* w = window_at(position_of(own)); w != nullptr) {
        const CellRect r = rect_of(*w);
        if (row >= r.top && row < r.bottom && column >= r.left && column < r.right) window = own;
    }
    if (window == 0) window = BFSUCH(row, column);
    if (window == 0) return;
    const int16_t query = 0x102, activate = 2;
    // ABSCUR and BATTZ below work on the active window, so the target has to be activated before
    // the cells are converted and coloured. The window active before comes back at the end, unless
    // there was none or it was the same one.
    const int16_t previous = BFENAKT(query, window);
    if (previous < 0) return;
    int16_t abs_row = row, abs_column = column, rel_row = 0, rel_column = 0;
    const int16_t to_relative = 1;
    ABSCUR(to_relative, abs_row, abs_column, rel_row, rel_column);
    BATTZ(rel_row, rel_column, count, colour);
    if (previous != 0 && previous != window) BFENAKT(activate, previous);
}

// A field switched off or on, with its cells coloured when asked.
int32_t switch_field(KeyFieldTable* t, int16_t message, int16_t code) {
    // Any row's code of a per-row field finds the field, and the whole field is switched, not the
    // one row.
    const int index = find_code(t, code);
    if (index == 0) return 0;
    KeyField& f = field(t, index);
    const bool off = message == kMsgDisable || message == kMsgDisableShow;
    f.flags = off ? static_cast<uint16_t>(f.flags | kFieldDisabled) : static_cast<uint16_t>(f.flags & ~kFieldDisabled);
    if (message == kMsgDisableShow || message == kMsgEnableShow) {
        const int16_t colour = off ? 28 : 15;
        // Each row is handed over on its own, because different windows may be showing the rows of
        // one field.
        for (int16_t row = f.top; row < f.bottom; ++row)
            recolour_cells(t->head.window, row, f.left, static_cast<int16_t>(f.right - f.left), colour);
    }
    return index;
}

// An input wait starts: the table takes part when the wait asks for key
// fields and it is the active table.
int32_t start_input(KeyFieldTable* t, int16_t code) {
    const int16_t group_mode = 2, active = 0;
    // Several tables can hear the same start message; the one that the name lookup returns for the
    // active window's group takes part. In the others the active bit is cleared, which makes them
    // ignore the idle, filter and end messages that follow.
    const bool mine = (code & kInkKeyFields) != 0 && POZ_HAND(group_mode, kName, kNameLen, active) == t->head.handle;
    if (!mine) {
        t->options &= static_cast<uint16_t>(~kTasActive);
        return 0;
    }
    t->options |= kTasActive;
    draw_mark(t);
    // A highlight left from before is removed unless message 201 or 203 asked for it to stay.
    if ((t->options & kTasKeepHighlight) == 0) clear_highlight(t);
    return 0;
}

// While the wait idles the highlight follows the pointer.
int32_t follow_pointer(KeyFieldTable* t) {
    if ((t->options & kTasActive) == 0) return 0;
    int16_t row = 0, column = 0;
    mouse_cell(row, column);
    int index = find_cell(t, row, column);
    if (index != 0 && disabled(field(t, index))) index = 0;
    const KeyField& h = t->highlight;
    // Inverting happens only on a change, since drawing the highlight on each idle message would
    // make it flicker. For a per-row field the row counts too: with top 5 and hot_key1 2, pointer
    // row 7 is the same place and row 6 is a new one.
    const bool same = index == h.hot_key2 && (index == 0 || (h.flags & kFieldPerRow) == 0 || row - h.top == h.hot_key1);
    if (!same) set_highlight(t, index, row);
    return 0;
}

// Carries out all messages of the table. As a rule b points to a field code and a to the new
// value, pair or entry; the window messages, the hot keys and the cut read them differently. Most
// messages that look up a field return its index, or 0 when there is none.
int32_t table_handler(const int16_t& message, void* record, void* a, void* b) {
    // Answered before anything else because it needs the entry count in b alone and does not touch
    // the record.
    if (message == kPozMsgSize) return static_cast<int32_t>(sizeof(KeyFieldTable)) + 16 * std::abs(value(b));
    auto* t = static_cast<KeyFieldTable*>(record);
    const int16_t code = value(b);
    switch (message) {
        case kPozMsgCreated: return created(t, b);
        case kPozMsgDeleted: {
            // Highlight and mark leave the screen while the record still says where they are;
            // after that the table is taken out of the input objects.
            clear_highlight(t);
            remove_mark(t);
            const int16_t remove = 9;
            INP_OBJ(remove, t->head.handle);
            return 0;
        }
        case kPozMsgWindowClose: return 1;
        case kMsgSetup:
            // Capacity can only be lowered here, since the value set at creation is all that the
            // record has room for. The options word is replaced whole, including the active and
            // keep-highlight bits.
            t->capacity = std::clamp<int16_t>(value(a), 0, t->capacity);
            t->options = static_cast<uint16_t>(code);
            return 0;
        case kMsgAdd: return a == nullptr ? -1 : add_field(t, *static_cast<const KeyField*>(a));
        case kMsgCut:
            // Here b holds a number of fields to keep, not a code; a negative or too large one
            // changes nothing. Deleting from the end through delete_field keeps the mark and
            // highlight indexes right, and the remaining count goes back through b, where TASTIX
            // picks it up.
            if (code >= 0 && code < t->count) {
                while (t->count > code) delete_field(t, t->count);
            }
            *static_cast<int16_t*>(b) = t->count;
            return t->count;
        case kMsgSetFlags:
        case kMsgSetCode: {
            const int index = find_code(t, code);
            if (index == 0) return 0;
            KeyField& f = field(t, index);
            // Setting flags replaces the low byte, the one TASTDEF fills, and keeps the high byte:
            // 0x8103 with a new value of 5 becomes 0x8105.
            if (message == kMsgSetFlags)
                f.flags = static_cast<uint16_t>((f.flags & 0xff00) | (static_cast<uint16_t>(value(a)) & 0xff));
            else
                f.code = value(a);
            return index;
        }
        case kMsgMoveTo:
        case kMsgMoveBy:
        case kMsgResize: {
            const int index = find_code(t, code);
            if (index == 0 || a == nullptr) return 0;
            const auto* pair = static_cast<const int16_t*>(a);
            move_field(field(t, index), message, pair[0], pair[1]);
            return index;
        }
        case kMsgWindowMoved:
        case kMsgWindowResized: {
            if (b == nullptr) return 0;
            // For these messages b points to a row and column offset, so the value read into code
            // above is not a field code here.
            const auto* off = static_cast<const int16_t*>(b);
            for (KeyField& f : fields(t)) move_field(f, message, off[0], off[1]);
            // The highlight is a copy with its own position. Without this move, the next
            // clear_highlight would invert the cells at the old place.
            if (t->highlight.hot_key2 != 0) move_field(t->highlight, message, off[0], off[1]);
            return 0;
        }
        case kMsgDelete: {
            const int index = find_code(t, code);
            if (index != 0) delete_field(t, index);
            return index;
        }
        case kMsgIndex: return find_code(t, code);
        case kMsgHighlight:
        case kMsgRemember: {
            // Code 0 drops the highlight and lets input waits clear it again. Any other code that
            // is found sets kTasKeepHighlight, which keeps it through the start and end of a wait.
            if (code == 0) {
                clear_highlight(t);
                t->options &= static_cast<uint16_t>(~kTasKeepHighlight);
                return 0;
            }
            const int index = find_code(t, code);
            if (index == 0) return 0;
            const KeyField& f = field(t, index);
            // The code selects the row of a per-row field: with code 200 and top 5, code 202
            // highlights row 7.
            set_highlight(t, index, static_cast<int16_t>(f.top + ((f.flags & kFieldPerRow) != 0 ? code - f.code : 0)));
            t->options |= kTasKeepHighlight;
            if (message == kMsgRemember) t->remembered = t->highlight;
            return index;
        }
        case kMsgMark: {
            // The old mark goes first in any case, so an unknown code or a field that is not
            // markable leaves the table without a marked field.
            remove_mark(t);
            t->marked = 0;
            const int index = find_code(t, code);
            if (index == 0 || (field(t, index).flags & kFieldMarkable) == 0) return 0;
            t->marked = static_cast<int16_t>(index);
            draw_mark(t);
            return index;
        }
        // Gives the field's base code; for a per-row field the highlighted row is not added.
        case kMsgHighlightCode: return t->highlight.hot_key2 == 0 ? 0 : t->highlight.code;
        case kMsgMarkedCode: return t->marked >= 1 && t->marked <= t->count ? field(t, t->marked).code : 0;
        case kMsgDisable:
        case kMsgEnable:
        case kMsgDisableShow:
        case kMsgEnableShow: return switch_field(t, message, code);
        case kMsgHotKeys: {
            if (a == nullptr) return 0;
            // The code comes first in this triple, followed by the two hot keys, and not through b
            // as for the other field messages.
            const auto* v = static_cast<const int16_t*>(a);
            const int index = find_code(t, v[0]);
            if (index == 0) return 0;
            field(t, index).hot_key1 = v[1];
            field(t, index).hot_key2 = v[2];
            return index;
        }
        case kInpMsgStart: return start_input(t, code);
        case kInpMsgIdle: return follow_pointer(t);
        case kInpMsgFilter: return b == nullptr ? 0 : filter_key(t, *static_cast<int16_t*>(b));
        case kInpMsgEnd:
            // Only a table that took part has anything to undo. The index in marked stays, so the
            // next wait draws the mark at the same field again.
            if ((t->options & kTasActive) == 0) return 0;
            if ((t->options & kTasKeepHighlight) == 0) clear_highlight(t);
            t->options &= static_cast<uint16_t>(~kTasActive);
            remove_mark(t);
            return 0;
        default: return 0;
    }
}

// The table of a level's token, nullptr when it is gone.
KeyFieldTable* table_of_level(int32_t level) {
    // A token holds the table's handle in its low 16 bits and its serial in the upper ones; 0 and
    // negative error codes are no tokens.
    if (level <= 0) return nullptr;
    const auto handle = static_cast<int16_t>(level & 0xffff);
    const auto serial = static_cast<uint16_t>(level >> 16);
    const velk::addr32_t at = registry_record(handle);
    if (at == 0) return nullptr;
    auto* t = velk::from_addr<KeyFieldTable>(at);
    const PozHandler mine = table_handler;
    // A handle may by now belong to another object. The handler is compared first, because only a
    // record run by table_handler has a serial number where serial_of reads it; the serial then
    // tells this table from a later one with the same handle.
    if (t->head.handler != velk::to_addr(reinterpret_cast<const void*>(mine)) || serial_of(t) != serial) return nullptr;
    return t;
}

}  // namespace

// Returns a positive token, a negative registry error, or 0 for a mode other than 0 and 1; the two
// modes are treated alike.
int32_t open_key_level(int16_t mode, int16_t options, int16_t n) {
    if (mode != 0 && mode != 1) return 0;
    const PozHandler handler = table_handler;
    const int16_t reserved = 0, flags = kTableFlags, window = 0;
    // Has to agree with the calculation in created: 20 fields need 62 + 20 * 16 = 382 bytes. A
    // negative n counts as 0.
    const int16_t size = static_cast<int16_t>(sizeof(KeyFieldTable) + 16 * std::max<int16_t>(n, 0));
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h < 0) return h;
    int16_t capacity = std::max<int16_t>(n, 0), opts = options;
    // Creation has cleared the options, so they are set by a message of their own, together with
    // the capacity.
    POZ_CALL(int16_t{100}, h, &capacity, &opts);
    const auto* t = velk::from_addr<KeyFieldTable>(registry_record(h));
    // Serial 3 with handle 7 gives 0x00030007. Going through uint16_t keeps the handle from
    // spreading into the serial's bits.
    return static_cast<int32_t>((static_cast<uint32_t>(serial_of(t)) << 16) | static_cast<uint16_t>(h));
}

// The token closes its own table whichever window is active; once that table is gone the answer is
// kPozUnknown.
int16_t close_key_level(int32_t level) {
    const KeyFieldTable* t = table_of_level(level);
    return t == nullptr ? kPozUnknown : POZ_LOE(t->head.handle);
}

namespace {

int16_t table_handle() {
    const int16_t group_mode = 2, active = 0;
    const int16_t h = POZ_HAND(group_mode, kName, kNameLen, active);
    // A lookup result of 0 also becomes kPozUnknown, so the callers need to test for negative
    // values only.
    return h > 0 ? h : kPozUnknown;
}

// Messages take pointers, so the handler gets the addresses of these copies; what it writes back
// through them is lost. TASTIX needs such a value and therefore calls POZ_CALL itself.
int32_t send(int16_t message, int16_t a, int16_t b) {
    const int16_t h = table_handle();
    if (h < 0) return h;
    return POZ_CALL(message, h, &a, &b);
}

// ---- buttons ----

constexpr int kLabelSize = 20;
// An entry is 34 bytes long as read_button reads it, so this holds 20 buttons, and the smaller
// limit for a row of buttons holds 16.
constexpr int16_t kMaxButtonText = 680;
constexpr int16_t kMaxButtonRowText = 544;
constexpr int16_t kNoButtons = -999;

struct Button {
    int16_t code;
    int16_t row, column;
    uint8_t align;
    int8_t hot_first, hot_last;
    int16_t hot_key1, hot_key2;
    std::string_view label;  // without trailing blanks, in the caller's entry
};

// Reads 34 bytes, so a whole entry must be there; byte 7 is not used. The label is a view into
// those bytes and lives no longer than they do.
Button read_button(const uint8_t* p) {
    Button b;
    b.code = velk::get_i16(p);
    b.row = velk::get_i16(p + 2);
    b.column = velk::get_i16(p + 4);
    b.align = p[6];
    b.hot_first = static_cast<int8_t>(p[8]);
    b.hot_last = static_cast<int8_t>(p[9]);
    b.hot_key1 = velk::get_i16(p + 10);
    b.hot_key2 = velk::get_i16(p + 12);
    b.label = std::string_view(reinterpret_cast<const char*>(p + 14), kLabelSize);
    // A label of blanks alone becomes empty; TASTDES then draws nothing but still defines the
    // field.
    const size_t end = b.label.find_last_not_of(' ');
    b.label = b.label.substr(0, end == std::string_view::npos ? 0 : end + 1);
    return b;
}

// The layout check: a button beyond the current text window and its frame
// (where message boxes and the help window put theirs) cannot be seen and
// its key field lies over whatever is beside the window. The check is the
// test programs' own: a failure walk neither counts nor refuses what it
// allocates, and memory refused to it only leaves it out.
void check_button_place(const Button& b, int16_t row, int16_t column) try {
    if (!text_current()) return;
    const TextState& s = text_state();
    const int width = std::max<int>(static_cast<int>(b.label.size()), 1), f = s.frame;
    // For a window of 10 x 40 with a frame of 1, rows -1 to 10 and columns -1 to 40 are allowed. A
    // label of 5 may start at column 36, since 36 + 5 = 41, but not at 37.
    if (row >= -f && row < s.height() + f && column >= -f && column + width <= s.width() + f) return;
    // The destructor puts the call counter back on every way out, also when one of the strings
    // below throws.
    struct Outside {
        int32_t calls = plat::g_library_calls;
        Outside() { plat::g_library_calls = 0; }
        ~Outside() { plat::g_library_calls = calls; }
    } outside;
    const std::string what = "button \"" + plat::cp850_to_utf8(b.label) + "\" (key " + std::to_string(b.code) +
                             ") at row " + std::to_string(row) + ", columns " + std::to_string(column) + " to " +
                             std::to_string(column + width - 1) + ", lies beyond the window of " +
                             std::to_string(s.height()) + " x " + std::to_string(s.width()) + " cells";
    plat::layout_fault(what.c_str());
} catch (const std::bad_alloc&) {
    // Not checked: nothing of the button depends on it.
}

void default_mask_position(int16_t row_or_field, int16_t column, int16_t& row, int16_t& out_column) {
    // A negative column means that the first value is a field rather than a row; with no hook to
    // resolve it, the position is 0, 0.
    row = column >= 0 ? row_or_field : int16_t{0};
    out_column = column >= 0 ? column : int16_t{0};
}

// Is never null, as set_mask_position_hook turns null into the default, so TASTDES calls it
// without a test.
MaskPositionHook g_mask_position = default_mask_position;

// A text of the registry, whole, up to `size` bytes.
// A button text, read into a buffer of its own: laying out a row of
// buttons takes no memory from the heap on the way.
struct ButtonText {
    std::array<uint8_t, kMaxButtonText> bytes{};
    int16_t length = 0;
    // An incomplete entry at the end of the text is dropped by the division.
    int16_t entries() const { return static_cast<int16_t>(length / kButtonEntrySize); }
    uint8_t* entry(int i) { return bytes.data() + static_cast<ptrdiff_t>(i) * kButtonEntrySize; }
};

void button_text(int16_t number, int16_t size, ButtonText& text) {
    size = std::clamp<int16_t>(size, 0, kMaxButtonText);
    // Starting at 0 means that a read which sets no length gives no entries, and the clamp below
    // keeps a reported length within what was asked for.
    int16_t length = 0;
    PTLESB(number, text.bytes.data(), length, size);
    text.length = std::clamp<int16_t>(length, 0, size);
}

}  // namespace
}  // namespace screen

using namespace screen;

// The token is dropped, so such a table is reached by its name through the active window's group
// and closed with TASTER. A mode that is not accepted also returns 0, although no table is made.
int16_t TASTEB(const int16_t& mode, const int16_t& options, const int16_t& n) {
    const int32_t level = open_key_level(mode, options, n);
    return level < 0 ? static_cast<int16_t>(level) : int16_t{0};
}

int16_t TASTEN(const int16_t& x, const int16_t& y) {
    // True when the top bit of x is clear, that is for x from 0 up; a negative x makes no table.
    // In both cases y is handed back unchanged.
    if (((static_cast<uint16_t>(x) >> 8) & 0xff) < 128) {
        const int16_t mode = 0, options = 1, n = 20;
        TASTEB(mode, options, n);
    }
    return y;
}

int16_t TASTER() {
    const int16_t h = table_handle();
    return h < 0 ? h : POZ_LOE(h);
}

// Bit 0 of options makes row and column relative to the window, bit 1 widens the field by one cell
// on each side, and the high byte becomes the field's flags. The result is the new index, or -1
// when the table is full. A negative code is stored without its sign, because filter_key reports
// codes negated.
int16_t TASTDEF(const int16_t& options, const int16_t& row, const int16_t& column, const int16_t& height,
                const int16_t& width, const int16_t& code) {
    const int16_t h = table_handle();
    if (h < 0) return h;
    int16_t r = row, c = column;
    if ((options & 0x0001) != 0) {
        int16_t rel_r = row, rel_c = column;
        const int16_t to_absolute = 2;
        ABSCUR(to_absolute, r, c, rel_r, rel_c);
    }
    KeyField f{r,
               c,
               static_cast<int16_t>(r + height),
               static_cast<int16_t>(c + width),
               static_cast<uint16_t>((static_cast<uint16_t>(options) >> 8) & 0xff),
               static_cast<int16_t>(code < 0 ? -code : code),
               0,
               0};
    // Row 5, column 10 with size 1 x 8 becomes rows 4 to 7 and columns 9 to 19, the ends
    // exclusive.
    if ((options & 0x0002) != 0) --f.top, --f.left, ++f.bottom, ++f.right;
    int16_t zero = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{121}, h, &f, &zero));
}

int16_t TASTDWI(const int16_t& options, const int16_t& code) {
    uint16_t flags = static_cast<uint16_t>((static_cast<uint16_t>(options) & 0x7f00) >> 8);
    CellRect r;
    if ((options & 0x0001) != 0) {
        // The whole screen does not move with a window, so the field is fixed and move_field
        // leaves it alone.
        r = CellRect{0, 0, geometry().rows, geometry().columns};
        flags |= kFieldFixed;
    } else {
        if (!text_current()) return 0;
        const TextState& s = text_state();
        r = (options & 0x000a) != 0 ? s.outer : s.inner;
        // Just the top row becomes the field, and a right click on it gives the code plus one.
        if ((options & 0x0004) != 0) {
            r.bottom = static_cast<int16_t>(r.top + 1);
            flags |= kFieldRightPlusOne;
        }
    }
    // The low byte stays 0, which tells TASTDEF that the rectangle is already absolute and must
    // not be widened.
    const int16_t def = static_cast<int16_t>(flags << 8);
    return TASTDEF(def, r.top, r.left, static_cast<int16_t>(r.bottom - r.top), static_cast<int16_t>(r.right - r.left),
                   code);
}

int16_t TASTEXT(const int16_t& options, const int16_t& row, const int16_t& column, const int16_t& colour,
                const char* text, int32_t text_len, const int16_t& length, const int16_t& code) {
    int32_t n = length;
    // Without a length the text is measured up to its zero byte, within text_len and at most 80
    // characters. A given length is cut to text_len: 40 with a text_len of 30 gives 30.
    if (n <= 0)
        n = static_cast<int32_t>(strnlen(text, static_cast<size_t>(std::min<int32_t>(std::max(text_len, 0), 80))));
    n = std::min(n, std::max(text_len, 0));
    const int16_t shown = colour == 0 ? int16_t{15} : static_cast<int16_t>(std::abs(colour));
    BTEXTF(row, column, shown, text, n);
    // A negative colour means the same colour shown inverted. BFINVA takes absolute cells, so a
    // window-relative position is converted first.
    if (colour < 0 && n > 0) {
        int16_t ar = row, ac = column, rr = row, rc = column;
        if ((options & 0x0001) != 0) ABSCUR(int16_t{2}, ar, ac, rr, rc);
        BFINVA(ar, ac, static_cast<int16_t>(n), shown);
    }
    const int16_t one = 1, width = static_cast<int16_t>(n);
    return TASTDEF(options, row, column, one, width, code);
}

int16_t TASTEX(const int16_t& row, const int16_t& column, const int16_t& colour, const char* text, int32_t text_len,
               const int16_t& length, const int16_t& code) {
    // 769 is 0x0301: window-relative, with field flags 3, the same definition that TASTDES uses
    // for buttons.
    const int16_t options = 769;
    return TASTEXT(options, row, column, colour, text, text_len, length, code);
}

// The mode is added to 200 to give the message: 1 highlights, 3 also remembers, 5 marks, 11 and 15
// ask for the highlighted and marked code, and 20 to 23 disable or enable.
int16_t TASTMARK(const int16_t& mode, const int16_t& code) {
    return static_cast<int16_t>(send(static_cast<int16_t>(200 + mode), 0, code));
}

int16_t TASTHOT(const int16_t& code, const int16_t& hot_key1, const int16_t& hot_key2) {
    const int16_t h = table_handle();
    if (h < 0) return h;
    int16_t v[3] = {code, hot_key1, hot_key2};
    int16_t zero = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{300}, h, v, &zero));
}

int16_t TASTLOE(const int16_t& code, const int16_t&) { return static_cast<int16_t>(send(129, 0, code)); }

int16_t TASTIX(const int16_t& mode, const int16_t& count) {
    const int16_t h = table_handle();
    if (h < 0) return h;
    velk::addr32_t rec = 0;
    POZ_ZEIG(h, rec);
    const int16_t number = velk::from_addr<KeyFieldTable>(rec)->count;
    // Fields are cut only in mode 2 and for a smaller count; otherwise this just tells the number
    // of fields. After a cut, b holds the number the handler wrote back.
    if (mode != 2 || count >= number) return number;
    int16_t zero = 0, b = count;
    POZ_CALL(int16_t{122}, h, &zero, &b);
    return b;
}

int16_t TASTAEND(const int16_t& mode, const int16_t& b, const int16_t& a1, const int16_t& a2) {
    const int16_t h = table_handle();
    if (h < 0) return h;
    int16_t code = b;
    // Modes 0 to 2 map onto messages 125 to 127: move to, move by, resize. Modes 10 and 11 set the
    // field's code and flags from a1, and other modes do nothing and return 0.
    if (mode >= 0 && mode <= 2) {
        int16_t pair[2] = {a1, a2};
        if (mode == 1) {
            int16_t rr = a1, rc = a2;
            ABSCUR(int16_t{2}, pair[0], pair[1], rr, rc);
        }
        return static_cast<int16_t>(POZ_CALL(static_cast<int16_t>(125 + mode), h, pair, &code));
    }
    int16_t value = a1;
    if (mode == 10) return static_cast<int16_t>(POZ_CALL(int16_t{124}, h, &value, &code));
    if (mode == 11) return static_cast<int16_t>(POZ_CALL(int16_t{123}, h, &value, &code));
    return 0;
}

// A dump that memory is refused to stops where it is: it only tells.
void TASTDUMP(const int16_t&) try {
    const int16_t h = table_handle();
    if (h < 0) return;
    velk::addr32_t rec = 0;
    POZ_ZEIG(h, rec);
    auto* t = velk::from_addr<KeyFieldTable>(rec);
    char num[64];
    protocol_line(std::string(60, '-'));
    protocol_line(text(kTxtHeader));
    std::snprintf(num, sizeof num, "%6X", static_cast<unsigned>(t->options));
    protocol_line(text(kTxtOptions) + num);
    std::snprintf(num, sizeof num, "%6d", t->count);
    std::string line = text(kTxtFields) + num;
    std::snprintf(num, sizeof num, "%6d", t->capacity);
    protocol_line(line + text(kTxtOf) + num);
    std::snprintf(num, sizeof num, "%6d", t->head.window);
    protocol_line(text(kTxtWindow) + num);
    protocol_line(text(kTxtButtons));
    int i = 0;
    for (const KeyField& f : fields(t)) {
        std::snprintf(num, sizeof num, "%3d%7d  %3d%4d%4d%4d  %04X  %6d%6d", ++i, f.code, f.top, f.left, f.bottom,
                      f.right, static_cast<unsigned>(f.flags), f.hot_key1, f.hot_key2);
        protocol_line(num);
    }
    rt::flush(rt::kProtocolUnit);
} catch (const std::bad_alloc&) {}

void TASTIN() {}

void screen::set_mask_position_hook(MaskPositionHook hook) {
    g_mask_position = hook != nullptr ? hook : default_mask_position;
}

// Returns the index of the last button's field, a negative error, or -1 when there are no buttons.
int16_t TASTDES(const int16_t& options, const uint8_t* buttons, const int16_t& n) {
    int16_t last = -1;
    for (int i = 0; i < n && buttons != nullptr; ++i) {
        const Button b = read_button(buttons + static_cast<ptrdiff_t>(i) * kButtonEntrySize);
        int16_t row = 0, column = 0;
        g_mask_position(b.row, b.column, row, column);
        const auto length = static_cast<int16_t>(b.label.size());
        // For a label of 7 at column 20, L starts at 13 so that it ends just before the column,
        // and M starts at 17. Any other letter starts at the column itself.
        if (b.align == 'L')
            column = static_cast<int16_t>(column - length);
        else if (b.align == 'M')
            column = static_cast<int16_t>(column - length / 2);
        if (plat::layout_check_on()) check_button_place(b, row, column);
        if (length > 0) {
            const bool inverted = (options & 0x0001) != 0;
            const int16_t colour = inverted ? int16_t{0} : int16_t{15};
            BTEXTF(row, column, colour, b.label.data(), length);
            if (inverted) {
                int16_t ar = 0, ac = 0, rr = row, rc = column;
                ABSCUR(int16_t{2}, ar, ac, rr, rc);
                BFINVA(ar, ac, length, colour);
            }
            // The hot letters are counted from 1 and include the last one; the run is cut to the
            // label. From 2 to 9 in a label of 6 gives offset 1 and 5 characters. They are drawn
            // after the inversion, so that their colour stays on top.
            if (b.hot_first >= 1 && b.hot_last >= b.hot_first && b.hot_first <= length) {
                const int16_t from = static_cast<int16_t>(b.hot_first - 1);
                const int16_t count = static_cast<int16_t>(std::min<int>(b.hot_last, length) - from);
                const int16_t hot_colour = 16, at = static_cast<int16_t>(column + from);
                BTEXTF(row, at, hot_colour, b.label.data() + from, count);
            }
        }
        // An empty label gives a field of width 0, which no click can hit, but its hot keys still
        // work.
        const int16_t def = 0x0301, one = 1;
        const int16_t index = TASTDEF(def, row, column, one, length, b.code);
        if (index < 0) {
            // A row of buttons is made whole or not at all: the ones this
            // call defined go again.
            for (int k = 0; k < i; ++k) {
                const Button made = read_button(buttons + static_cast<ptrdiff_t>(k) * kButtonEntrySize);
                TASTLOE(made.code, int16_t{0});
            }
            return index;
        }
        // The hot keys are attached by code, and the first field that matches gets them, so a code
        // used twice in a table would give them to the earlier field.
        TASTHOT(b.code, b.hot_key1, b.hot_key2);
        last = index;
    }
    return last;
}

int16_t TASTDPT(const int16_t& options, const int16_t& text_number) {
    ButtonText text;
    button_text(text_number, kMaxButtonText, text);
    const int16_t n = text.entries();
    // Keeps an empty text apart from the -1 that TASTDES returns.
    if (n == 0) return kNoButtons;
    return TASTDES(options, text.bytes.data(), n);
}

int16_t TASTVERT(const int16_t& row, const int16_t& left, const int16_t& width, const int16_t& text_number,
                 const int16_t& selection) {
    ButtonText text, chosen;
    button_text(text_number, kMaxButtonRowText, text);
    const int count = text.entries();
    std::array<int, 16> widths{};
    int n_chosen = 0;
    int total_l = 0, total_m = 0, total_r = 0;
    for (int i = 0; i < count; ++i) {
        // Bit i + 1 selects entry i and bit 0 selects nothing: a selection of 0x000A takes entries
        // 0 and 2. A 16-bit selection thus reaches 15 entries, which fit into the array of widths.
        if (i + 1 >= 16 || (static_cast<uint16_t>(selection) & (1u << (i + 1))) == 0) continue;
        const uint8_t* entry = text.entry(i);
        std::copy_n(entry, kButtonEntrySize, chosen.entry(n_chosen));
        const Button b = read_button(entry);
        // The extra cell is the gap to the next button.
        const int w = static_cast<int>(b.label.size()) + 1;
        widths[static_cast<size_t>(n_chosen++)] = w;
        (b.align == 'L' ? total_l : b.align == 'R' ? total_r : total_m) += w;
    }
    if (n_chosen == 0) return 0;
    // Left buttons start one cell in, right ones end at the edge, and the others are centred in
    // what is left over. With left 0, width 40 and totals of 8, 10 and 6, the groups start at 1,
    // 34 and 16.
    int next_l = left + 1, next_r = left + width - total_r;
    int next_m = left + total_l + (width - total_l - total_m - total_r + 1) / 2;
    for (int i = 0; i < n_chosen; ++i) {
        uint8_t* entry = chosen.entry(i);
        int& next = entry[6] == 'L' ? next_l : entry[6] == 'R' ? next_r : next_m;
        velk::put_le16(entry + 2, static_cast<uint16_t>(row));
        velk::put_le16(entry + 4, static_cast<uint16_t>(next));
        // The alignment is blanked once it has chosen the group, because the column is now final;
        // TASTDES would otherwise shift an L button by its length again.
        entry[6] = ' ';
        next += widths[static_cast<size_t>(i)];
    }
    const int16_t no_options = 0, n = static_cast<int16_t>(n_chosen);
    return TASTDES(no_options, chosen.bytes.data(), n);
}
