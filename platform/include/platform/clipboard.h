// The clipboard of the process: data blocks keyed by their format number
// (the system's standard format numbers: 1 text, 2 bitmap, 7 OEM text...).
// It lives in this process only; the window system's clipboard is not
// reached. Every call is safe from any thread.
#pragma once

#include <cstdint>
#include <vector>

#pragma GCC visibility push(default)
namespace plat {

// Opens the clipboard for this process. False when it is open already.
bool clipboard_open();
// Closes it; false when it was not open.
bool clipboard_close();
bool clipboard_is_open();
// Removes every format. False when the clipboard is not open.
bool clipboard_empty();
// Puts a block under a format (replacing one there). False when not open.
bool clipboard_set(uint32_t format, std::vector<uint8_t> data);
// The block of a format; false when there is none.
bool clipboard_get(uint32_t format, std::vector<uint8_t>& data);
bool clipboard_has(uint32_t format);
// The formats held, in the order they were first put.
std::vector<uint32_t> clipboard_formats();

// For tests: closes and empties the clipboard.
void clipboard_reset();

}  // namespace plat
#pragma GCC visibility pop
