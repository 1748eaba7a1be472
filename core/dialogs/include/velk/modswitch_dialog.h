// The module switch's configuration dialog: the switch entries as rows of
// a status-table editor (menu, program, menu label; layout text 815, input
// mask 816). Registered as the switch's configure hook when _VELK is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/modswitch.h"

namespace velk::modswitch::dialog {

// A menu of the calling program: its number and name (14 characters).
struct Menu {
    int16_t number = 0;
    std::string name;
};

// The program text with the program's table of menu names (entries of a
// menu number and 14 characters; 0: none).
__attribute__((visibility("default"))) void set_menu_text(int16_t text);
// The menus of the calling program: the lines "number name" of its menu
// file, then the program's table of menu names; the first name of a
// number counts.
__attribute__((visibility("default"))) std::vector<Menu> menus();

// Edits the entries: 1 when they were changed (then rewritten: menu
// numbers by absolute value, program numbers from the program table by
// name, 0 for an unknown program; rows without menu and program dropped),
// 0 when not, negative when the dialog could not be made or run (the
// entries as they were).
__attribute__((visibility("default"))) int16_t configure(std::vector<Entry>& entries);

}  // namespace velk::modswitch::dialog
