// Undo steps of the editor: the last 10 changes of each of at most two open
// files, the bytes they removed or overwrote kept in a block set of their
// own. Step kinds: 1 line changed, 2 line broken, 3 lines joined, 4 lines
// deleted, 5 lines inserted, 6 column text inserted, 7 column text
// overwritten. All arguments by reference.
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT void CEUINI();
VELK_EXPORT void CEUNEU(const int16_t& mode, const int16_t& handle, int16_t& status);
VELK_EXPORT void CEUZU(const int16_t& mode, const int16_t& handle, int16_t& status);
VELK_EXPORT void CEUIND(const int16_t& mode, const int16_t& handle, int16_t& status);
VELK_EXPORT void CEUSIC_WC(const int16_t& kind, const int32_t& first, const int32_t& last, const int16_t& column,
                           const int16_t& width, const int32_t& first_shown, const int16_t& cursor_row,
                           const int16_t& cursor_column, const int16_t& first_column_shown, const int16_t& handle,
                           const int8_t& changed);
VELK_EXPORT void CEUHOL_WC(const int16_t& handle, const int16_t& flags, int32_t& first_shown, int16_t& cursor_row,
                           int16_t& cursor_column, int16_t& first_column_shown, int16_t& status);
VELK_EXPORT void CEUFKT(const int16_t& handle);

#pragma GCC visibility push(default)
namespace recedit {

// The last line of the newest step of the current set (after a column
// insertion); a beep when there is no step.
void undo_set_last_line(int32_t line);
// The next join step (kind 3) takes this as its first line's length before
// the join: for a join recorded once it was done.
void undo_next_join_at(int32_t join_at);
// The next step waits for the change it records: undo_settle keeps it
// when the change happened and forgets it, with its bytes, when not (the
// oldest step stays until then).
void undo_hold_next();
void undo_settle(bool happened);
// The number of steps of the file's set (-1: no set).
int undo_steps(int16_t handle);
// The editor's menu bar whose "Rückgängig" item the steps grey and enable.
void set_undo_menu(int16_t menu_bar);
// How the item is marked (PME_MARK mode, item code). Default: PME_MARK on
// the menu bar when one is set.
using MenuMarkHook = void (*)(int16_t mode, int16_t code);
void set_menu_mark_hook(MenuMarkHook fn);
// For tests: releases every set and clears the hooks.
void undo_reset();

}  // namespace recedit
#pragma GCC visibility pop
