// The menu object: one object of the registry per menu level. Creating a
// level saves the status text, the prompt and the menu of the level below
// on the level stack; deleting it takes them back in the reverse order.
// While an input waits, the object follows the pointer over the menu
// column with an inverted bar and turns keys and clicks into input codes.
// The prompt line and the status line are kept here too.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "gfxkit/draw.h"
#include "gfxkit/gfxkit.h"
#include "internal.h"
#include "menu_internal.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace cad::menu {
namespace {

// Runs one registry object per menu level and routes the menu's traffic through it. CAM_EBENE has
// the registry create the object; the creation message reaches handler, which sends the push
// messages to the level below while ms().handle still names that level. Deletion puts the parent's
// handle back first and then sends it the pops in reverse order, so pushes and pops must stay
// paired. The routines at the end turn application calls into messages through send, which does
// nothing while no level exists. Tracking and key handling work only after kMnuTrack on an enabled
// level.
constexpr uint16_t kTracking = 1, kEnabled = 2;
constexpr int16_t kNoKey = 32767;  // an event that is no key
// An entry is the row map, then page and count as two 16-bit words, then the items, so a menu of
// 10 items takes 154 + 160 = 314 bytes.
constexpr int kMenuStateFixed = kRowMapSize + 4;
constexpr int kPromptEntry = kPromptSize + 2;

#pragma pack(push, 2)
// The record behind one level. Its depth and saved_size describe what this level has on the stack,
// while the prompt, the status text and the menu themselves exist once, in MenuState, for all
// levels.
struct MenuObject {
    screen::PozHeader header;
    uint16_t flags;
    int16_t highlighted;  // screen row, 0 none
    int16_t default_row;  // screen row, 0 none
    int16_t colour;
    int16_t parent;
    int16_t level;
    int16_t depth;  // prompts set at this level
    // Becomes 1 once a status text was set with a = 1; on deletion the parent then takes the kept
    // status back, otherwise it drops it.
    int16_t restore;
    int16_t options_shown;
    // Size of the entry push_menu made for this level. Entries vary in length, so pop_menu needs
    // it to find where the entry begins.
    int16_t saved_size;
    int16_t skipped;  // prompts not kept for want of memory, still to be popped
};
#pragma pack(pop)
static_assert(sizeof(MenuObject) == 32, "menu object record is 32 bytes");

// ---- the level stack ----

// Room for n more bytes at the top; false (the stack as it was) when the
// memory is refused.
uint8_t* grow(size_t n) {
    std::vector<uint8_t>& s = ms().stack;
    const size_t at = s.size();
    try {
        // A refused resize leaves the vector unchanged, which lets the callers simply give up.
        s.resize(at + n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Valid only until the stack is next resized, so callers fill it at once.
    return s.data() + at;
}

bool push(const void* data, size_t n) {
    uint8_t* top = grow(n);
    if (top == nullptr) return false;
    std::memcpy(top, data, n);
    return true;
}

// Takes the last n bytes (out may be null: dropped); false when the stack
// holds fewer.
bool pop(void* out, size_t n) {
    std::vector<uint8_t>& s = ms().stack;
    if (s.size() < n) return false;
    if (out != nullptr) std::memcpy(out, s.data() + s.size() - n, n);
    s.resize(s.size() - n);
    return true;
}

// Keeps this level's menu before a level above overwrites the shared state. The count is clamped,
// so an entry has at most 154 + 1920 = 2074 bytes and its size fits the 16-bit field, which is set
// only once the room exists.
bool push_menu(MenuObject& o) {
    MenuState& m = ms();
    const int count = std::clamp<int>(m.count, 0, kMaxItems);
    const auto size = static_cast<int16_t>(kMenuStateFixed + kItemSize * count);
    uint8_t* entry = grow(static_cast<size_t>(size));
    if (entry == nullptr) return false;
    o.saved_size = size;
    std::memcpy(entry, m.rows, kRowMapSize);
    velk::put_le16(entry + kRowMapSize, static_cast<uint16_t>(m.page));
    velk::put_le16(entry + kRowMapSize + 2, static_cast<uint16_t>(count));
    std::memcpy(entry + kMenuStateFixed, m.items, static_cast<size_t>(kItemSize * count));
    return true;
}

// Straight from the stack: taking a level back needs no memory.
void pop_menu(const MenuObject& o) {
    MenuState& m = ms();
    std::vector<uint8_t>& s = m.stack;
    const auto size = static_cast<size_t>(o.saved_size);
    // A level that never pushed a menu still has saved_size 0 and ends here.
    if (o.saved_size < kMenuStateFixed || s.size() < size) return;
    const uint8_t* entry = s.data() + s.size() - size;
    const int count = std::clamp<int>(velk::get_i16(entry + kRowMapSize + 2), 0, kMaxItems);
    // The count stored in the entry must agree with its size before the items are copied; an entry
    // that fails this is dropped without being restored.
    if (kMenuStateFixed + kItemSize * count <= o.saved_size) {
        std::memcpy(m.rows, entry, kRowMapSize);
        m.page = velk::get_i16(entry + kRowMapSize);
        m.count = static_cast<int16_t>(count);
        std::memcpy(m.items, entry + kMenuStateFixed, static_cast<size_t>(kItemSize * count));
    }
    s.resize(s.size() - size);
}

// The colour travels with the text, 50 + 2 = 52 bytes, so that a prompt comes back as it was
// shown.
bool push_prompt() {
    uint8_t entry[kPromptEntry];
    std::memcpy(entry, ms().prompt, kPromptSize);
    velk::put_le16(entry + kPromptSize, static_cast<uint16_t>(ms().prompt_colour));
    return push(entry, sizeof entry);
}

void pop_prompt() {
    uint8_t entry[kPromptEntry];
    if (!pop(entry, sizeof entry)) return;
    std::memcpy(ms().prompt, entry, kPromptSize);
    ms().prompt_colour = velk::get_i16(entry + kPromptSize);
}

// ---- the menu column ----

bool in_menu(int16_t row, int16_t column) {
    // menu_rect is top, left, bottom, right in screen cells, with bottom and right exclusive.
    const int16_t* r = st().lay.menu_rect;
    return row >= r[0] && row < r[2] && column >= r[1] && column < r[3];
}

// Screen row to 1-based menu row: with the top at 2, screen row 5 is menu row 4.
int16_t menu_row_of(int16_t screen_row) { return static_cast<int16_t>(screen_row - st().lay.menu_rect[0] + 1); }

// Items with code 0, such as headings, and greyed items, whose code is negative, can be neither
// highlighted nor chosen.
bool selectable(int r) {
    const int k = row_slot(r);
    return k != 0 && slot_code(k) > 0;
}

// The callers rely on a second call for the same row undoing the first, so a drawn bar must be
// taken away exactly once. Row 0 stands for no bar. Cells become pixels here: with cells 16 high,
// row 5 starts at y = 80.
void invert(const MenuObject& o, int16_t screen_row) {
    if (screen_row <= 0) return;
    const State& s = cad::st();
    const int16_t* r = s.lay.menu_rect;
    c_GFXKIT_RECK(s.cell_w * r[1], s.cell_h * screen_row, s.cell_w * (r[3] - r[1]), s.cell_h, o.colour & 0xFF, 1);
}

// Setting the row to 0 makes a repeated call do nothing instead of drawing the bar again.
void unhighlight(MenuObject& o) {
    invert(o, o.highlighted);
    o.highlighted = 0;
}

// Moves the bar to the row under the pointer. Outside the column the default row gets it; inside,
// a row that cannot be chosen leaves the menu without a bar.
void track(MenuObject& o) {
    MenuState& m = ms();
    int16_t row = 0, column = 0;
    MZPOS(int16_t{0}, row, column);
    // An unmoved pointer needs no work. Message 10 sets the last position to -1, so that the next
    // call looks again.
    if (row == m.last_row && column == m.last_column) return;
    int16_t candidate = o.default_row;
    if (in_menu(row, column)) candidate = selectable(menu_row_of(row)) ? row : int16_t{0};
    if (candidate != o.highlighted) {
        invert(o, o.highlighted);
        invert(o, candidate);
        o.highlighted = candidate;
    }
    m.last_row = row;
    m.last_column = column;
}

// Tab and Shift+Tab: the pointer steps to the next selectable row.
void step_row(bool down) {
    const int16_t* rect = st().lay.menu_rect;
    int16_t row = 0, column = 0;
    MZPOS(int16_t{0}, row, column);
    if (!in_menu(row, column)) {
        column = static_cast<int16_t>(rect[1] + 4);
        row = std::clamp<int16_t>(row, rect[0], static_cast<int16_t>(rect[2] - 1));
    }
    const int height = rect[2] - rect[0];
    // One full round at most, wrapping at both ends, so a menu without a selectable row ends the
    // loop with the pointer where it was.
    for (int i = 0; i < height; ++i) {
        row = static_cast<int16_t>(row + (down ? 1 : -1));
        if (row >= rect[2]) row = rect[0];
        if (row < rect[0]) row = static_cast<int16_t>(rect[2] - 1);
        if (selectable(menu_row_of(row))) {
            MZPOS(int16_t{1}, row, column);
            return;
        }
    }
}

// Turns the key in b into an input code. The answer is 0 when there is no code to deliver, 1 when
// b holds one and 9 when Tab was used up here; typed keys return what typed_key answers. Item
// codes go out negated: choosing an item with code 12 puts -12 into b.
int16_t key(int16_t& b) {
    MenuState& m = ms();
    const int16_t k = b;
    switch (k) {
        case screen::kKeySpace:
        case screen::kCodeRightButton:
            // A filled options row has first claim on Space; only without one does Space count as
            // typed input.
            if (const int s = row_slot(m.options_row); s != 0) {
                b = static_cast<int16_t>(-slot_code(s));
                return 1;
            }
            return k == screen::kKeySpace ? typed_key(b) : int16_t{0};
        case screen::kKeyEscape:
            // Escape picks the item on the last item row, so a menu decides what Escape means by
            // what it places there.
            if (selectable(m.item_rows)) {
                b = static_cast<int16_t>(-slot_code(row_slot(m.item_rows)));
                return 1;
            }
            return 0;
        case screen::kKeyPageUp:
        case screen::kKeyPageDown:
        // The offset lifts key codes into a high range before they are negated like item codes: a
        // key code of 100 would become -30100.
        case screen::kKeyHelp: b = static_cast<int16_t>(-(k + 30000)); return 1;
        case screen::kKeyUp:
        case screen::kKeyDown:
        case screen::kKeyRight:
        case screen::kKeyLeft: {
            int16_t up = k == screen::kKeyUp     ? 1
                         : k == screen::kKeyDown ? -1
                                                 : 0,
                    right = k == screen::kKeyRight  ? 1
                            : k == screen::kKeyLeft ? -1
                                                    : 0;
            // The arrows move the pointer itself by 1 or -1 in each direction; the bar follows at
            // the next track.
            MZPOS(int16_t{11}, up, right);
            return 0;
        }
        case 9:
        case screen::kKeyShiftTab:
            step_row(k == screen::kKeyTab);
            b = 0;
            return 9;
        case 13:
        case screen::kCodeLeftButton: {
            if (k == screen::kKeyEnter) {
                // The typed line sees Enter first. Only when it answers 0 does Enter act like a
                // click at the pointer.
                const int16_t used = typed_key(b);
                if (used != 0) return used;
            }
            int16_t row = 0, column = 0;
            MZPOS(int16_t{0}, row, column);
            if (in_menu(row, column)) {
                const int r = menu_row_of(row);
                if (!selectable(r)) return 0;
                b = static_cast<int16_t>(-slot_code(row_slot(r)));
                return 1;
            }
            // Outside the column the window under the pointer decides: its answer 1 gives
            // kOtherPoint, 2 gives kPoint, and any other answer is no input.
            const int16_t window = BFSUCH(row, column);
            if (window <= 0) return 0;
            const int16_t answer = BFFUNC(window, int16_t{1010});
            if (answer != 1 && answer != 2) return 0;
            b = answer == 1 ? -kOtherPoint : -kPoint;
            return 1;
        }
        // Keeps an event that is no key from reaching the typed line through the default case.
        case kNoKey: return 0;
        default: return typed_key(b);
    }
}

// With no prompt set at this level the line is cleared, although MenuState still holds the prompt
// of the level below.
void show_prompt(const MenuObject& o) {
    const MenuState& m = ms();
    const Layout& L = cad::st().lay;
    if (suppressed() || L.prompt <= 0) return;
    if (o.depth > 0)
        BFTEXT(L.prompt, int16_t{0}, L.prompt_column, m.prompt_colour, m.prompt, kPromptSize);
    else
        BFLOEF(L.prompt);
}

// One 80-byte status text feeds two windows: bytes 0 to 49 go to the status line and 50 to 79 to
// the display window. The second part is left out above level 1.
void show_status(const MenuObject& o) {
    const MenuState& m = ms();
    const Layout& L = cad::st().lay;
    if (suppressed()) return;
    if (L.status > 0) BFTEXT(L.status, int16_t{0}, L.prompt_column, kColStatus, m.status, 50);
    if (o.level <= 1 && L.display > 0) BFTEXT(L.display, int16_t{0}, int16_t{0}, kColStatus, m.status + 50, 30);
}

void set_options(int16_t n) {
    MenuState& m = ms();
    uint8_t* p = slot(kOptionsSlot);
    std::memset(p, ' ', kItemSize);
    int16_t got = 0;
    text_or_buffer(n, reinterpret_cast<char*>(p), kItemSize, &got);
    // A full 16-byte text brings its own code in the last two bytes. A shorter one, say 7 bytes,
    // gets bytes 7 to 13 blanked and the code kOptions.
    if (got < kItemSize) {
        std::memset(p + std::max<int>(got, 0), ' ', static_cast<size_t>(kLabelSize - std::min<int>(got, kLabelSize)));
        set_slot_code(kOptionsSlot, kOptions);
    }
    set_row(m.options_row, kOptionsSlot);
}

// Paints only if the row was shown, but takes the slot off the row map either way, after which
// Space and the right button no longer find an options item.
void blank_options(MenuObject& o) {
    MenuState& m = ms();
    const int16_t menu = cad::st().lay.menu;
    if (!suppressed() && o.options_shown != 0 && row_slot(m.options_row) != 0 && menu > 0) {
        char blanks[kLabelSize];
        std::memset(blanks, ' ', sizeof blanks);
        BFTEXT(menu, static_cast<int16_t>(m.options_row - 1), int16_t{0}, kColItem, blanks, kLabelSize);
    }
    o.options_shown = 0;
    if (m.options_row >= 1 && m.options_row <= kRowMapSize) m.rows[m.options_row - 1] = 0;
}

int32_t handler(const int16_t& message, void* record, void* pa, void* pb) {
    // The size question comes before there is a record.
    if (message == 5) return sizeof(MenuObject);
    auto* o = static_cast<MenuObject*>(record);
    MenuState& m = ms();
    int16_t none = 0;
    // The registry's own messages carry other arguments: A and B are read
    // only by the messages that take them.
    const auto a = [pa] { return pa != nullptr ? *static_cast<int16_t*>(pa) : int16_t{0}; };
    // Messages up to 9 get a dummy for b, so that a registry argument of another type is neither
    // read nor written as a 16-bit value.
    int16_t& b = pb != nullptr && message > 9 ? *static_cast<int16_t*>(pb) : none;
    const bool tracking = (o->flags & kTracking) != 0;
    switch (message) {
        case 0: {
            // The level below is kept whole or not at all: a level whose
            // state cannot be pushed is not made.
            const size_t before = m.stack.size();
            int16_t zero = 0;
            // These go to the level below, because m.handle has not changed yet. For the first
            // level there is no handle, send answers 0 and nothing is kept. A prompt push with 0
            // keeps the current prompt without adding to that level's depth.
            if (send(kMnuStatusPush) < 0 || send(kMnuPromptPush, 0, zero) < 0 || send(kMnuPushMenu) < 0) {
                // Shrinking takes back whatever was pushed before the refusal and needs no memory.
                m.stack.resize(before);
                return -1;
            }
            // Only the header is carried over when the record is reset; the handle still current
            // becomes the parent.
            const int16_t level = static_cast<int16_t>(m.level + 1);
            *o = MenuObject{o->header, 0, 0, 0, 0, m.handle, level, 0, 0, 0, 0, 0};
            m.level = level;
            cad::st().menu_depth = static_cast<int16_t>(level + 1);
            m.count = 0;
            return 0;
        }
        case 9: {
            // A level with n prompts has n - 1 of them on the stack, the last being in MenuState.
            // At depth 3, two entries of 52 bytes must go first, since they lie on top of the
            // parent's menu entry.
            for (int i = 1; i < o->depth; ++i) pop(nullptr, kPromptEntry);
            m.level = static_cast<int16_t>(o->level - 1);
            cad::st().menu_depth = static_cast<int16_t>(m.level + 1);
            // From here on send reaches the parent, whose record holds the saved_size and depth
            // that the pops need.
            m.handle = o->parent;
            // Read from the level being deleted, it decides whether the parent's status pop copies
            // the text back.
            int16_t zero = 0, restore = o->restore;
            send(kMnuPopMenu);
            send(kMnuPromptPop, 0, zero);
            send(kMnuStatusPop, 0, restore);
            return 0;
        }
        case 10: m.last_row = m.last_column = -1; return 0;
        case 11:
            if (tracking) track(*o);
            return 0;
        case 12:
            if (tracking && b != 0) unhighlight(*o);
            return 0;
        case 15: return tracking ? key(b) : 0;
        case 19:
            if (tracking) unhighlight(*o);
            return 0;
        case 21:
            // The page is above 0 only while CAM_AUFT pages the menu. A paged list sets it to 0,
            // so its page codes are answered with 0 here and left to the function that fills the
            // list.
            if ((b == kPageUp || b == kPageDown) && m.page > 0) {
                CAM_AUFT(b);
                CAM_ANZEIG(int16_t{0});
                return 9;
            }
            return 0;
        case kMnuTrack: {
            o->colour = CALCINVCOL(BFARBE(kColItem));
            o->default_row = 0;
            // The first item row whose code equals b becomes the default, stored as a screen row.
            // With b at 0 or below the loop does not run and there is no default.
            for (int r = 1; b > 0 && r <= m.item_rows; ++r) {
                const int k = row_slot(r);
                if (k != 0 && slot_code(k) == b) {
                    o->default_row = static_cast<int16_t>(cad::st().lay.menu_rect[0] + r - 1);
                    break;
                }
            }
            o->highlighted = 0;
            // A disabled level gets its colour and default row but does not follow the pointer.
            if ((o->flags & kEnabled) != 0) o->flags |= kTracking;
            return 0;
        }
        case kMnuLastCode: {
            const int k = row_slot(m.item_rows);
            b = k != 0 ? slot_code(k) : int16_t{0};
            return 0;
        }
        case kMnuStopTracking: o->flags &= static_cast<uint16_t>(~kTracking); return 0;
        case kMnuEnable:
            if (b == 1) o->flags |= kEnabled;
            if (b == -1) o->flags &= static_cast<uint16_t>(~kEnabled);
            // A b other than 1 and -1 changes nothing, so 0 serves as the question.
            return (o->flags & kEnabled) != 0 ? 1 : 0;
        case kMnuPushMenu: return push_menu(*o) ? 0 : -1;
        case kMnuPopMenu: pop_menu(*o); return 0;
        case kMnuShow: CAM_ANZEIG(int16_t{1}); return 0;
        case kMnuPromptText:
            text_or_buffer(b, m.prompt, kPromptSize);
            m.prompt_colour = a();
            return 0;
        // A prompt whose predecessor cannot be kept does not replace it; it
        // and the prompts set over it are left out until their pops, so
        // that every pop still takes back what its push kept.
        case kMnuPromptPush:
            // After a refused push further ones are only counted. From depth 2, a refused push
            // gives skipped 1 and the next one 2; two pops count back to 0, and a third lowers the
            // depth to 1 and restores the older prompt.
            if (b > 0 && o->skipped > 0) {
                o->skipped = static_cast<int16_t>(o->skipped + b);
                return -1;
            }
            if (o->depth > 0 && !push_prompt()) {
                if (b > 0) o->skipped = b;
                return -1;
            }
            o->depth = static_cast<int16_t>(o->depth + b);
            return 0;
        case kMnuPromptPop:
            if (b > 0 && o->skipped > 0) {
                o->skipped = static_cast<int16_t>(std::max(o->skipped - b, 0));
                return 0;
            }
            o->depth = static_cast<int16_t>(o->depth - b);
            // The first prompt of a level was set without keeping anything, so at depth 0 there is
            // nothing to take back.
            if (o->depth > 0) pop_prompt();
            return 0;
        case kMnuPromptShow: show_prompt(*o); return 0;
        case kMnuStatusText:
            if (a() == 1) o->restore = 1;
            text_or_buffer(b, m.status, kStatusSize);
            return 0;
        case kMnuStatusPush: return push(m.status, kStatusSize) ? 0 : -1;
        // The entry is removed in either case, which keeps the stack in step; b only decides
        // whether the text is copied out.
        case kMnuStatusPop: pop(b > 0 ? m.status : nullptr, kStatusSize); return 0;
        case kMnuStatusShow: show_status(*o); return 0;
        case kMnuOptionsSet: set_options(b); return 0;
        case kMnuOptionsShow:
            if (!suppressed() && row_slot(m.options_row) != 0 && cad::st().lay.menu > 0)
                BFTEXT(cad::st().lay.menu, static_cast<int16_t>(m.options_row - 1), int16_t{0}, kColOptions,
                       reinterpret_cast<const char*>(slot(row_slot(m.options_row))), kLabelSize);
            o->options_shown = 1;
            return 0;
        case kMnuOptionsBlank: blank_options(*o); return 0;
        default: return 0;
    }
}

}  // namespace

// Without a level the answer is 0 and b stays as it was, so callers give b a value beforehand.
int16_t send(int16_t message, int16_t a, int16_t& b) {
    const int16_t h = ms().handle;
    if (h <= 0) return 0;
    return static_cast<int16_t>(POZ_CALL(message, h, &a, &b));
}

int16_t send(int16_t message, int16_t a) {
    int16_t b = 0;
    return send(message, a, b);
}

// An n of 0 or less selects the buffer. The field gets no terminator; blanks fill what the text
// leaves free.
void text_or_buffer(int16_t n, char* field, int size, int16_t* got) {
    std::memset(field, ' ', static_cast<size_t>(size));
    int16_t length = 0;
    if (n > 0) {
        PTZEIL(n, field, size, static_cast<int16_t>(size), length);
    } else {
        // On the stack: the handler's messages take no memory.
        char buffer[5121];
        const int16_t total = PTVKOP(int16_t{1}, buffer, static_cast<int32_t>(sizeof buffer), int16_t{5121});
        const auto got_bytes = static_cast<size_t>(std::clamp<int>(total, 0, sizeof buffer));
        // The first zero byte ends the line; without one, all the bytes received count as the
        // line.
        const auto* end = static_cast<const char*>(std::memchr(buffer, '\0', got_bytes));
        const size_t line = end != nullptr ? static_cast<size_t>(end - buffer) : got_bytes;
        length = static_cast<int16_t>(std::min<size_t>(line, static_cast<size_t>(size)));
        std::memcpy(field, buffer, static_cast<size_t>(length));
    }
    if (got != nullptr) *got = length;
}

void start(bool with_object) {
    MenuState& m = ms();
    std::memset(m.prompt, ' ', sizeof m.prompt);
    std::memset(m.status, ' ', sizeof m.status);
    m.stack.clear();
    cad::st().replay = 0;
    // Cleared before CAM_EBENE is called below, whose pushes would otherwise be sent to a level of
    // an earlier session.
    m.handle = 0;
    m.level = -1;
    std::memset(m.rows, 0, sizeof m.rows);
    const int16_t* rect = cad::st().lay.menu_rect;
    // A menu 25 rows high gets its options on row 25 and items on rows 1 to 23, leaving row 24
    // empty between them.
    m.options_row = static_cast<int16_t>(std::min(rect[2] - rect[0], kRowMapSize));
    m.item_rows = static_cast<int16_t>(m.options_row - 2);
    // The page slots lie beyond the 120 item slots, so reading a menu does not overwrite them and
    // filling them once is enough.
    for (int k : {kPageUpSlot, kPageDownSlot}) {
        uint8_t* p = slot(k);
        std::memset(p, ' ', kLabelSize);
        std::memcpy(p, " .....", 6);
        set_slot_code(k, k == kPageUpSlot ? kPageUp : kPageDown);
    }
    if (with_object) {
        const int16_t h = CAM_EBENE();
        if (h > 0) m.handle = h;
    }
}

void end_levels() {
    MenuState& m = ms();
    // Deleting a level makes handler put the parent's handle into m.handle, so the loop walks down
    // to 0. A handle that did not change means the deletion had no effect, and it is cleared to
    // end the loop.
    for (int guard = 0; m.handle > 0 && guard < 1000; ++guard) {
        const int16_t before = m.handle;
        POZ_LOE(before);
        if (m.handle == before) m.handle = 0;
    }
}

}  // namespace cad::menu

using namespace cad;
using namespace cad::menu;

// Creation needs the old handle for the pushes, so the new one is stored only after POZ_NEU
// returns. On a refusal the current level stays in force and the answer is 0 or negative.
int16_t CAM_EBENE() {
    const PozHandler h = handler;
    const int16_t reserved = 0, flags = 0, window = 0, size = 0;
    const int16_t object = POZ_NEU(reserved, h, flags, window, size);
    if (object <= 0) return object;
    ms().handle = object;
    ms().count = 0;
    return object;
}

void CAM_INI() { start(true); }

// The push must come first, since setting the text overwrites the only copy of the shown prompt. A
// text of 0 or less takes the buffer, and colour 0 the usual prompt colour. Each call, kept or
// not, is to be matched by one CATEXR.
void CATEXT(const int16_t& text, const int16_t& colour) {
    int16_t one = 1, n = text;
    // The shown prompt could not be kept: it stays (CATEXR knows).
    if (send(kMnuPromptPush, 0, one) < 0) return;
    send(kMnuPromptText, colour == 0 ? kColPrompt : colour, n);
    send(kMnuPromptShow);
}

// When the last prompt of the level is popped the depth is 0, and the show clears the line.
void CATEXR() {
    int16_t one = 1;
    send(kMnuPromptPop, 0, one);
    send(kMnuPromptShow);
}

void CATEXF() { send(kMnuPromptShow); }

// Mode 1 marks the level so that its end brings the previous status back; mode 0 leaves the new
// text standing unless the level is already marked.
void CAM_STATUS(const int16_t& mode, const int16_t& text) {
    if (mode != 0 && mode != 1) return;
    int16_t n = text;
    send(kMnuStatusText, mode, n);
    send(kMnuStatusShow);
}

void CSTATZ(const int16_t& text) { CAM_STATUS(int16_t{1}, text); }

// The value -9 blanks the row; other values of 0 or less take the text from the buffer.
void CMENUO(const int16_t& text) {
    if (text == -9) {
        send(kMnuOptionsBlank);
        return;
    }
    int16_t n = text;
    send(kMnuOptionsSet, 0, n);
    send(kMnuOptionsShow);
}

void CMENCL() {
    const Layout& L = st().lay;
    for (int16_t w : {L.status, L.prompt})
        if (w > 0) BFLOEF(w);
    CEDCLR();
    if (L.display > 0) BFLOEF(L.display);
    ms().display_written = false;
}

// Clears the mask window only when BFENAKT answers with it; another window there is left alone.
void CEDCLR() {
    const Layout& L = st().lay;
    if (L.mask > 0 && BFENAKT(int16_t{0}, int16_t{0}) == L.mask) BFLOEF(L.mask);
}

int16_t CEDFEN(const int16_t&) {
    const Layout& L = st().lay;
    // In the mask window's place and as it is opened: unframed, so that the
    // prompt line and the typed input below it stay in sight.
    const int16_t width = 66, colour = 3, flags = 16;
    return SWIND(L.mask_row, L.mask_column, L.mask_height, width, colour, flags);
}
