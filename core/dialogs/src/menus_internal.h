// Shared parts of the menu objects: the sub-menu ("PMEUOBJ"), the menu bar
// ("PMEHOBJ") and the CAD sub-menu ("CAE_UMEN"). Entry blocks are fixed
// only for the length of one use, never across a message to another object
// (which may fix or move the same block).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "block/vmb.h"
#include "velk/abi.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen/colors.h"
#include "screen/textout.h"
#include "velk/menus.h"
#include "velk/messages.h"

namespace velk::menus {

constexpr int16_t kTxtSubError = 22051;   // "Menüfehler (Untermenü): Eintrag #"
constexpr int16_t kTxtBarError = 22052;   // "Menüfehler (Hauptmenü): Eintrag #"
constexpr int16_t kTxtTooLong = 22053;    // "*** Zu lange Untermenues"
constexpr int16_t kTxtBadCode = 22054;    // "*** Menüfehler Flag oder Funktionswert:"
constexpr int16_t kTxtBadNumber = 22055;  // "*** Menüfehler Flag oder Menünummer:"
constexpr int kTextEntry = 62, kBarTextEntry = 64;
// Logical colours of the colour table (dialog colours): menu text, hot
// letter, dimmed or blocked entry, inert heading.
constexpr int16_t kAttrNormal = 5, kAttrHot = 21, kAttrBlocked = 22, kAttrHeading = 23;
// Menu text in a logical colour, the cursor left where it is.
inline void menu_text(int16_t row, int16_t column, int16_t colour, const char* text, int32_t length) {
    BTEXTFD(row, column, BFARBE(colour), text, length);
}
// `count` times `c` from (row, column), put together on the stack.
inline void menu_fill(int16_t row, int16_t column, int16_t colour, char c, int count) {
    char chunk[128];
    std::memset(chunk, c, sizeof chunk);
    for (int done = 0; done < count; done += 128)
        menu_text(row, static_cast<int16_t>(column + done), colour, chunk, std::min(count - done, 128));
}
constexpr int16_t kFieldBase = 10000;

constexpr int16_t kTxtSwitchNew = 22056;      // "PMENU-Status neu anlegen"
constexpr int16_t kTxtSwitchRead = 22057;     // "PMENU-Status gelesen"
constexpr int16_t kTxtSwitchChanged = 22058;  // "PMENU-Status verändern"
constexpr int16_t kTxtListing = 22059;        // heading of a sub-menu listing
constexpr int16_t kTxtCadMenu = 22060;        // "Untermenü:"
constexpr int16_t kSwitchRecord = 12111, kProjectFile = 2;

// The key-name switch: whether the boxes show the names of hot keys.
void read_switch();
bool key_names_shown();

uint16_t le16(const uint8_t* p);
// A label's text, at most 52 characters, held in place: a menu is drawn
// and its keys are answered without taking memory.
struct Label {
    char s[52];
    int16_t n = 0;
    size_t size() const { return static_cast<size_t>(n); }
    const char* data() const { return s; }
    const char* begin() const { return s; }
    const char* end() const { return s + n; }
    char operator[](size_t i) const { return s[i]; }
    size_t find(char c) const {
        for (int16_t i = 0; i < n; ++i)
            if (s[i] == c) return static_cast<size_t>(i);
        return std::string::npos;
    }
    std::string str() const { return std::string(s, size()); }
};
// A label without its trailing blanks.
Label label_text(const char* label);
// The label without its "&" characters.
Label display_of(const char* label);
// The key code of the letter after the first "&" (upper case), 0 without one.
int16_t hot_letter_of(const char* label);
int16_t upper_key(int16_t k);
int16_t lower_key(int16_t k);

void protocol_with(int16_t n, const std::string& tail);
void error_box(int16_t n, const std::string& label);
bool text_exists(int16_t n);
std::vector<uint8_t> text_bytes(int16_t n);

SubMenu* sub_of(int16_t handle);

// The entries of a block, fixed for the duration of one use.
template <typename T>
struct Fixed {
    int16_t block;
    T* at = nullptr;
    explicit Fixed(int16_t b) : block(b) {
        addr32_t a = 0;
        if (block > 0 && VMB_FIX(block, a) == 0) at = from_addr<T>(a);
    }
    ~Fixed() {
        if (at != nullptr) {
            const uint8_t changed = 1;
            VMB_FLY_WC(block, changed);
        }
    }
    Fixed(const Fixed&) = delete;
    Fixed& operator=(const Fixed&) = delete;
};
using Entries = Fixed<SubEntry>;
using BarEntries = Fixed<BarEntry>;

// Whether an entry holds the handle of a sub-menu object.
bool holds_sub(const SubEntry& x);
bool holds_sub(const BarEntry& x);

// Sub-menu handles held in place: a block holds at most 4096 bytes of
// entries of 62 bytes or more, so a menu's messages take no memory.
struct Handles {
    static constexpr int kMax = 4096 / 62;
    int16_t at[kMax];
    int n = 0;
    const int16_t* begin() const { return at; }
    const int16_t* end() const { return at + n; }
};

// The sub-menu handles of a block's entries, in entry order. The block is
// released again before the caller sends them messages (which may fix it).
template <typename T>
Handles sub_handles(int16_t block, int16_t count) {
    Handles out;
    Fixed<T> e(block);
    for (int16_t i = 0; e.at != nullptr && i < count && out.n < Handles::kMax; ++i)
        if (holds_sub(e.at[i])) out.at[out.n++] = e.at[i].code;
    return out;
}

// Sends a message to each handle in turn until one answers as `wanted`
// says: that handle's answer, or 0 when none does.
template <typename Wanted>
int16_t first_answer(const Handles& handles, int16_t message, void* a, void* b, Wanted wanted) {
    for (int16_t h : handles) {
        const int16_t r = static_cast<int16_t>(POZ_CALL(message, h, a, b));
        if (wanted(r)) return r;
    }
    return 0;
}

// Deletes a sub-menu object with its nested ones.
void delete_sub(int16_t handle);
// Creates a sub-menu object of commands (code, label), at most 64 (flags of
// POZ_NEU, window): the handle, or a negative status (none for no items).
[[nodiscard]] int16_t items_submenu(const std::vector<std::pair<int16_t, std::string>>& items, int16_t flags,
                                    int16_t window);
// Gives a block room for `more` further entries: a new block of the grown
// size takes the old entries. 0, or the status of a failed reservation
// (the old block and capacity stay).
[[nodiscard]] int16_t enlarge(int16_t& block, int16_t& capacity, int16_t more, int16_t entry_size);

// The objects' message handlers.
int32_t sub_handler(const int16_t& message, void* record, void* a, void* b);
int32_t bar_handler(const int16_t& message, void* record, void* a, void* b);

#pragma pack(push, 2)
struct CadMenu {
    screen::PozHeader head;
    char name[10];  // "CAE_UMEN"
    int16_t trigger;
    int16_t sub;
    int16_t prompt;
    int16_t unused[4];
};
#pragma pack(pop)
static_assert(sizeof(CadMenu) == 34, "CAD sub-menu record layout");

// Creates a CAD sub-menu object over sub-menu text n: the handle, or a
// negative status.
[[nodiscard]] int16_t new_cad_menu(int16_t trigger, int16_t text, int16_t prompt);

}  // namespace velk::menus
