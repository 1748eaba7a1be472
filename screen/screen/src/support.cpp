// Texts and protocol lines of _SCREEN.
#include "support.h"

#include "runtime/fmtio.h"
#include "runtime/texttables.h"

namespace screen::detail {

std::string text(int number) {
    std::string_view t;
    return velk::texttable_text("_SCREEN.DLL", number, t) ? std::string(t) : std::string();
}

void protocol_line(std::string_view line) {
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});
    rt::flush(rt::kProtocolUnit);
}

}  // namespace screen::detail
