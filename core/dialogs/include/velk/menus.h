// Pull-down menus: a menu bar ("PMEHOBJ") of named entries on one line of
// the character screen, each a command or a pull-down sub-menu ("PMEUOBJ"):
// a framed box of commands, nested sub-menus, separators, headings and
// options with a check mark. Entries come from program texts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "screen/registry.h"
#include "velk/abi.h"

namespace velk::menus {

#pragma pack(push, 2)
// A sub-menu entry in memory (the text's 62 bytes with the hot letter).
struct SubEntry {
    char label[52];
    uint16_t flags;
    int16_t hot_letter;
    int16_t hot_key;
    int16_t help, anchor;
    int16_t code;  // command code, or the nested sub-menu's handle
};
struct SubMenu {
    screen::PozHeader head;
    char name[10];  // "PME" and the text number
    int16_t block;
    int16_t window;
    int16_t capacity;
    int16_t count;
};
// A menu-bar entry in memory.
struct BarEntry {
    char label[52];
    int16_t display;
    uint8_t kind;     // bit 0 command, bit 1 pull-down
    uint8_t has_sub;  // bit 0: the sub-menu object exists
    int16_t hot_letter;
    int16_t hot_key;
    int16_t placement;
    int16_t help, anchor;
    int16_t code;  // command code, or the sub-menu text / handle
};
struct MenuBar {
    screen::PozHeader head;
    char name[10];  // "PMEHOBJ"
    uint16_t flags;
    int16_t window, level;
    int16_t dimmed;
    int16_t row, column, width;
    int16_t origin_row, origin_column;
    int16_t base;
    int16_t block;
    int16_t kept;
    int16_t count;
    int16_t capacity;
    int16_t nesting;
};
#pragma pack(pop)
static_assert(sizeof(SubEntry) == 64, "sub-menu entry layout");
static_assert(sizeof(SubMenu) == 28, "sub-menu record layout");
static_assert(sizeof(BarEntry) == 68, "menu-bar entry layout");
static_assert(sizeof(MenuBar) == 50, "menu-bar record layout");

// Sub-menu entry flags.
constexpr uint16_t kSeparator = 0x01;
constexpr uint16_t kHeading = 0x02;
constexpr uint16_t kCommand = 0x04;
constexpr uint16_t kNested = 0x08;
constexpr uint16_t kCheckable = 0x10;
constexpr uint16_t kChecked = 0x20;
constexpr uint16_t kBlocked = 0x40;
constexpr uint16_t kStaysOpen = 0x80;

// Where a box opens: the box starts at (row, column); one that does not fit
// on the right ends just left of right_end. Screen size in cells.
struct BoxPlace {
    int16_t row, column;
};
__attribute__((visibility("default"))) BoxPlace place_box(int16_t row, int16_t column, int16_t right_end, int16_t rows,
                                                          int16_t columns, int16_t screen_rows, int16_t screen_columns);

// The display lengths of bar labels fitted into a width: the longest label
// (the last of equal ones) loses one character at a time. Labels of one
// character are never shortened; false when the labels cannot fit even so.
__attribute__((visibility("default"))) bool fit_labels(int16_t* lengths, int count, int16_t width);

// Creates a sub-menu object from sub-menu text n (flags of POZ_NEU, window).
// The handle, or a negative status.
__attribute__((visibility("default"))) int16_t new_submenu(int16_t flags, int16_t window, int16_t text);

// A CAD sub-menu of the given items (code, label), opened from the CAD menu
// item whose code is `trigger` as the menu line opens its sub-menus: beside
// the mouse row, ending left of the CAD menu column, with prompt text
// `prompt` (0: none) while it waits. The chosen code, 0 when the user left
// it without a choice.
__attribute__((visibility("default"))) int16_t choose_cad_items(
    const std::vector<std::pair<int16_t, std::string>>& items, int16_t trigger, int16_t prompt);

// The key-name switch of the pull-down boxes (project record 12111, read at
// its first use and created with 1 when missing): mode 1 on, -1 off, -2
// toggle, -10 read again, -11 write, others only ask. The switch (1 or 0).
__attribute__((visibility("default"))) int16_t key_names(int16_t mode);
// For tests: the switch is read again at its next use.
__attribute__((visibility("default"))) void reset();

}  // namespace velk::menus

// Menu bar routines (all arguments by reference).
VELK_EXPORT [[nodiscard]] int16_t PME_NEU(const int16_t& flags, const int16_t& text, const int16_t& kept,
                                          const int16_t& row, const int16_t& column, const int16_t& width,
                                          const int16_t& reserve, const int16_t& base);
VELK_EXPORT int16_t PME_ZEIG(const int16_t& status, const int16_t& handle);
VELK_EXPORT int16_t PME_MENU(const int16_t& status, const int16_t& handle, const int16_t& key);
VELK_EXPORT int16_t PME_MARK(const int16_t& mode, const int16_t& handle, const int16_t& code);
VELK_EXPORT int16_t PME_HOT(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int16_t PME_TAS(const int16_t& status, const int16_t& handle);
VELK_EXPORT int16_t PME_GDIS(const int16_t& mode, const int16_t& handle);
// Deletes the entry with the code (in the bar or a pull-down; a pull-down
// left empty goes with its bar entry). 1 deleted, 0 not found.
VELK_EXPORT [[nodiscard]] int16_t PME_DEL(const int16_t& status, const int16_t& handle, const int16_t& code);
// Inserts one 64-byte menu-bar entry (or, into the pull-down holding the
// code, one 62-byte sub-menu entry) behind the entry with the code
// (flags bit 1: before it).
VELK_EXPORT int16_t PME_INS(const int16_t& flags, const int16_t& handle, const int16_t& code,
                            const velk::addr32_t& entry);
// Changes the bar entry with the code by the given 64-byte entry: what-flags
// bit 0 the label, bit 1 kind and code, bit 2 the hot key, bit 3 help text
// and anchor; a pull-down holding the code takes the whole 62-byte entry.
// 1 changed, 0 not found.
VELK_EXPORT int16_t PME_AND(const int16_t& what, const int16_t& handle, const int16_t& code,
                            const velk::addr32_t& entry);
// Inserts the entries of text n at the entry with the code (flags bit 1:
// before it), in the bar or in the pull-down that holds it; flags with bit 2
// and without bit 0 append them behind it. -1 when the text is missing.
VELK_EXPORT int16_t PME_BLOCK(const int16_t& flags, const int16_t& handle, const int16_t& code, const int16_t& text);
VELK_EXPORT int16_t PME_INFO(const int16_t& argument, const int16_t& handle);
VELK_EXPORT int16_t PME_LENG(const int16_t& status, const int16_t& text);
VELK_EXPORT [[nodiscard]] int16_t PME_ZU(const int16_t& status, const int16_t& handle);

// CAD sub-menus: a sub-menu opened by a trigger key from the CAD menu line
// (or a mouse button) beside the mouse. The handle, or -1 when the status
// is not 0.
VELK_EXPORT [[nodiscard]] int16_t CAE_UNEU(const int16_t& status, const int16_t& trigger, const int16_t& text,
                                           const int16_t& prompt);
// The trigger key opens the sub-menu: the chosen command code (also in the
// key), 0 without a choice; any other key comes back unchanged.
VELK_EXPORT int16_t CAE_UMEN(const int16_t& status, const int16_t& handle, int16_t& key);
VELK_EXPORT int16_t CAE_ULOE(const int16_t& status, const int16_t& handle);
