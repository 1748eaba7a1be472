// Program texts shown on the character screen: one line or the whole of a
// numbered text (through the text-with-variables buffer) at a position
// given in mask terms, with the colour switches of the buffer applied.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// One line of text n (n > 0) or the buffer as it is, in the attribute.
VELK_EXPORT int16_t CPTEXT(const int16_t& row, const int16_t& column, const int16_t& attribute, const int16_t& n);
// n = -1 the buffer as it is, else one line of text n (0: the next line).
// Row 99 or more: at the cursor as terminal output with a new line.
VELK_EXPORT int16_t PTEXTV(const int16_t& row, const int16_t& column, const int16_t& n);
// The whole of text n (n > 0), or the buffer, one screen row per line.
VELK_EXPORT void PTV_TEXT(const int16_t& row, const int16_t& column, const int16_t& attribute, const int16_t& ignored,
                          const int16_t& n);

#pragma GCC visibility push(default)
namespace velk::ptext_screen {

// Turns a mask position with a negative column (the row is then a field
// number of the active mask) into a row and column of the window; false
// when it cannot. The mask library registers it; without it such texts
// are not shown. Gives the hook it replaces, which a test puts back.
using MaskPosition = bool (*)(int16_t& row, int16_t& column);
MaskPosition set_mask_position(MaskPosition hook);
// A mask position as a window position: a column of 0 or more as it is,
// a field number through the registered hook; false when it cannot.
bool resolve_mask_position(int16_t& row, int16_t& column);

}  // namespace velk::ptext_screen
#pragma GCC visibility pop
