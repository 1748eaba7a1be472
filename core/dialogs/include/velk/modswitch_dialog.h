// The module switch's configuration dialog: the switch entries as rows of
// a status-table editor (menu, program, menu label; layout text 815, input
// mask 816). Registered as the switch's configure hook when _VELK is loaded.
#pragma once

#include <vector>

#include "velk/modswitch.h"

namespace velk::modswitch::dialog {

// Edits the entries; true when they were changed (then rewritten: menu
// numbers by absolute value, program numbers from the program table by
// name, 0 for an unknown program; rows without menu and program dropped).
__attribute__((visibility("default"))) bool configure(std::vector<Entry>& entries);

}  // namespace velk::modswitch::dialog
