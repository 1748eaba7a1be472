// The clipboard: data blocks keyed by their format number (the system's
// standard format numbers: 1 text in the window system's code page, here
// Latin-1, 2 bitmap, 7 text in code page 850...).
//
// With a window open on a window system (x11), the clipboard is that
// system's: a text put on it is offered to every other program, and a text
// another program holds is read as formats 1 and 7. Without one (headless
// runs, key scripts), it lives in this process, and every call is safe from
// any thread; with a window open, it is used from the window's thread.
#pragma once

#include <cstdint>
#include <vector>

#pragma GCC visibility push(default)
namespace plat {

// The text formats, each zero-terminated on the clipboard.
constexpr uint32_t kClipText = 1;     // the window system's code page (Latin-1)
constexpr uint32_t kClipOemText = 7;  // code page 850

// Opens the clipboard for this process. False when it is open already.
[[nodiscard]] bool clipboard_open();
// Closes it; false when it was not open.
[[nodiscard]] bool clipboard_close();
bool clipboard_is_open();
// Removes every format, taking the window system's clipboard over. False
// when the clipboard is not open.
[[nodiscard]] bool clipboard_empty();
// Puts a block under a format (replacing one there). False when not open.
[[nodiscard]] bool clipboard_set(uint32_t format, std::vector<uint8_t> data);
// The block of a format; false when there is none.
bool clipboard_get(uint32_t format, std::vector<uint8_t>& data);
bool clipboard_has(uint32_t format);
// The formats held, in the order they were first put.
std::vector<uint32_t> clipboard_formats();

// For tests: closes and empties the clipboard.
void clipboard_reset();

}  // namespace plat
#pragma GCC visibility pop
