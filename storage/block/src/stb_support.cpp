// Protocol lines and texts of the status tables, block stacks and list
// store, on top of the library's own text and protocol helpers.
#include <cstdio>
#include <string>
#include <string_view>

#include "internal.h"
#include "runtime/texttables.h"
#include "velk/le.h"

namespace block::stbprot {

std::string text(int number) { return detail::text(number); }

void line(std::string_view text) { detail::protocol(text); }

std::string hex(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %08X", static_cast<unsigned>(value));
    return buf;
}

}  // namespace block::stbprot
