// Line marking: bit 0 of the record flag byte of both records of a line
// (polygon and definition), and the marking of the points lines refer to.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The line marking menu of the active layer.
VELK_EXPORT void POLMRK();

namespace sitelib::interact {
// The points of lines, for the point marking menu: mark (true) or unmark
// the points of picked lines, of the marked lines of the active layer, or
// of every drawn line. The code word ends as the menu code that ended the
// function (0 for the walks), -1 when no lines are drawn.
void PMRK_LINIE(bool mark, int16_t& code);
void PMRK_LMARK(bool mark, int16_t& code);
void PMRK_LSICHT(bool mark, int16_t& code);
}  // namespace sitelib::interact
