// Texts and protocol lines of _SCREEN.
#include "support.h"

#include "runtime/fmtio.h"
#include "runtime/texttables.h"

namespace screen::detail {

std::string_view text_view(int number) {
    std::string_view t;
    // The lookup's own answer decides, so a failed one gives an empty view whatever it left in t.
    return velk::texttable_text("_SCREEN.DLL", number, t) ? t : std::string_view();
}

std::string text(int number) { return std::string(text_view(number)); }

void protocol_line(std::string_view line) {
    // The format writes the line as one text, so characters in it are never read as format
    // instructions.
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});
    rt::flush(rt::kProtocolUnit);
}

}  // namespace screen::detail
