// The scrolling text editor: edits a text longer than its field in place,
// through a window that scrolls sideways with the cursor. TEDIT_SYM is the
// same editor for texts of drawings (second attribute, symbol input).
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma GCC visibility push(default)
namespace velk::textedit {

// The symbol input of the CAD layer: given the key, the text, its length and
// the cursor position, answers 1 when it put a symbol into the text at the
// cursor, and the cursor then stands where the input left it (behind the
// reference). The CAD library registers it; by default no key is a symbol.
using SymbolInput = int16_t (*)(int16_t key, char* text, int16_t length, int16_t& position);
void set_symbol_input(SymbolInput fn);

}  // namespace velk::textedit
#pragma GCC visibility pop

VELK_EXPORT void TEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
                       const int16_t& length, const int16_t& visible, int16_t& exit_code);
VELK_EXPORT void TEDIT_SYM(const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
                           const int16_t& length, const int16_t& visible, int16_t& exit_code);
