// The accelerator table "AINKEY": the 159 rules that turn keys into the
// system's event codes (control, cursor, editing and function keys). It is
// the one table of the system: the message loop translates through it and
// the launcher takes it from here instead of keeping a copy.
#pragma once

#include <cstdint>
#include <span>

#include "platform/display.h"
#include "screen/keycodes.h"

namespace screen {

// One rule: a special key (key != kNone) or a character key (ch: an
// upper-case letter, a digit or a blank) with exactly these modifiers.
struct AccelEntry {
    plat::Key key;
    uint8_t ch;
    uint8_t modifiers;  // plat::Modifier bits
    int16_t code;
};

constexpr size_t kAccelEntries = 159;

__attribute__((visibility("default"))) std::span<const AccelEntry> accelerator_table();

// The event code of a key press, or 0 when the table has no rule for it
// (the key then yields its character, if it has one).
__attribute__((visibility("default"))) int16_t accelerator_code(const plat::InputEvent& ev);

// The event code of a key press the table has no rule for: the character
// the key yields, as the keyboard translation of the window system the
// program was written for gave it: Ctrl+Enter is 10 (Line Feed), Esc with
// Shift or Ctrl is 27, a letter with Ctrl (Shift held or not) its control
// code; any other key its character, or 0.
__attribute__((visibility("default"))) int16_t character_code(const plat::InputEvent& ev);

}  // namespace screen
