// Code page 850, the system's code page for texts, file names and files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

// Unicode code point of a code page 850 byte.
uint32_t cp850_to_unicode(uint8_t c);

// Code page 850 byte of a code point, or `fallback` when it has none.
uint8_t unicode_to_cp850(uint32_t cp, uint8_t fallback = '?');

std::string cp850_to_utf8(std::string_view cp850);
// Appends a code point of the basic plane as UTF-8.
void append_utf8(std::string& out, uint32_t cp);

// Converts UTF-8 to code page 850; `ok` (optional) is cleared when a
// character had no code page 850 form or the input was not valid UTF-8.
std::string utf8_to_cp850(std::string_view utf8, bool* ok = nullptr);

// Upper case of a code page 850 letter (ASCII and the accented letters).
uint8_t cp850_upper(uint8_t c);
// The text with every letter so: file names and paths are compared in this
// form (the system's GROSS takes the three umlauts only).
std::string cp850_upper_text(std::string_view s);

}  // namespace plat
#pragma GCC visibility pop
