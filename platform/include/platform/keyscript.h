// The key script: input for a run without a user. VELK_INPUT names a UTF-8
// text file with one item per line:
//
//   # comment            a line starting with '#' (blank lines are skipped too)
//   <Enter>              a key: Esc Enter Tab Backspace Insert Delete Home End
//                        PgUp PgDn Left Right Up Down Space F1..F12, or Alt
//                        alone (pressed and released)
//   <Ctrl+Left>          modifiers Shift+, Ctrl+, Alt+ before a key name or
//   <Alt+X>              one character
//   <Click 5 10>         left button pressed on row 5, column 10 (character
//   <RClick 5 10>        cells from 0); RClick right, MClick middle button
//   <User 2>             the window message WM_USER+2 arrives
//   <Close>              the window is asked to close
//   <Box Yes>            the answer to the next message box (Ok Cancel Abort
//                        Retry Ignore Yes No); boxes take the answers in
//                        script order, whatever keys lie between them
//   Text                 any other line: its characters are typed one by one
//   'Text                a leading ' types the rest as it stands ("'<Enter>")
//
// Names are case-blind. Characters are typed in code page 850. The message
// loop reads the script while the window is headless, once every posted
// event is taken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/msgbox.h"

#pragma GCC visibility push(default)
namespace plat {

// One scripted event. A click's x is the column and y the row (in_cells);
// the reader of the script converts them to pixels with its cell size.
struct ScriptItem {
    InputEvent event;
    bool in_cells = false;
};

// Parses a script. False for a line it does not understand: `bad_line`
// holds its number (from 1) and `items` and `answers` what came before it.
bool keyscript_parse(std::string_view utf8, std::vector<ScriptItem>& items, int32_t& bad_line);
bool keyscript_parse(std::string_view utf8, std::vector<ScriptItem>& items, std::vector<Answer>& answers,
                     int32_t& bad_line);

// Status of keyscript_load.
constexpr int32_t kScriptNone = 0;  // VELK_INPUT not set
constexpr int32_t kScriptUnreadable = -1;
constexpr int32_t kScriptBadLine = -2;

// Loads the script VELK_INPUT names (once; later calls give the first
// result again) and queues its message box answers. Result: the number of items, or a status above; for a bad
// line, `bad_line` holds its number.
int32_t keyscript_load(int32_t& bad_line);
// True when VELK_INPUT named a script, once it was loaded (a script that
// could not be read counts as an exhausted one).
bool keyscript_active();
// The next item; false once the script is exhausted.
bool keyscript_next(ScriptItem& item);

// For tests: forgets the script (the next load reads VELK_INPUT again).
void keyscript_reset();

}  // namespace plat
#pragma GCC visibility pop
