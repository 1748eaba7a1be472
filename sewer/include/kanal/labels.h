// Label lines of the network drawing: items joined by a separator, a new
// text line ("$\") after every so many items. All arguments by reference.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Item count 0, line number 1, the 120-character line blank. Result 0.
VELK_EXPORT int16_t KB_INI(const int16_t& mode, char* line, int32_t line_len);
// Appends the item (40) to the line (120) and then the separator (5), or
// "$\" when the line holds its items for this text line. -1, the line
// unchanged, when it would pass 120 characters.
VELK_EXPORT int16_t KB_ADD(const int16_t& mode, const int16_t& per_line, const char* separator, int32_t separator_len,
                           const char* item, int32_t item_len, char* line, int32_t line_len);
// Removes the trailing "$\" or the trailing separator character; length the
// line's new trimmed length. Result 0.
VELK_EXPORT int16_t KB_END(const int16_t& mode, char* line, int32_t line_len, int16_t& length);

#pragma GCC visibility push(default)
namespace kanal {
// The item builders count each item they build (and take it back when
// they cannot build it).
void count_label_item(int delta);
int16_t label_item_count();
}  // namespace kanal
#pragma GCC visibility pop
