// Texts and protocol lines of _SCREEN: one lookup of the library's own text
// table and one writer of protocol lines, shared by every part.
#pragma once

#include <string>
#include <string_view>

namespace screen::detail {

// Text `number` of this library's table (registered when it is loaded), in
// code page 850; empty when it is missing. The view stays valid while the
// library is loaded.
std::string_view text_view(int number);
std::string text(int number);

// One line on the protocol unit 99, flushed so that it survives a crash.
void protocol_line(std::string_view line);

}  // namespace screen::detail
