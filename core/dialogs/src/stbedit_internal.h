// What the dialogs' own tables ask of the status-table editor beyond its
// exported routines: a say in what the row dialog does with a key that
// another row already has.
#pragma once

#include <cstdint>

#include "block/lvs.h"

namespace velk::stbedit {

// The row dialog's answer to a typed key that row `row` already has:
// refuse it with message 980, stay in the dialog (the owner has told the
// user), or write the typed record over that row.
enum class Clash : int16_t { kRefuse, kStay, kReplace };

// mode: 1 change, 2 insert, 3 copy; typed: the record as typed.
struct RowRules {
    Clash (*clash)(void* context, int16_t mode, int16_t table, int16_t row, const uint8_t* typed) = nullptr;
    void* context = nullptr;
};

// STB_TEDLVS with the owner's rules.
[[nodiscard]] int16_t edit(int16_t options, int16_t table, LvsControl& layout, int16_t& current, const RowRules& rules);

}  // namespace velk::stbedit
