// Protocol lines of the indexed record tables on unit 99.
#include <string>
#include <vector>

#include "runtime/fmtio.h"
#include "runtime/texttables.h"
#include "tbx_state.h"

namespace tbx {

// Looks up message texts in the library's text table and writes protocol lines to unit 99, either
// as one finished string or as a label with values in list format.
std::string text(int number, int line) {
    std::string_view t;
    if (!velk::texttable_text("_TBX.DLL", number, t)) return {};
    for (int i = 0; i < line; ++i) {
        const size_t end = t.find('\0');
        if (end == std::string_view::npos) return {};
        t.remove_prefix(end + 1);
    }
    // The last line may lack a closing NUL; find then gives npos and substr takes the rest.
    return std::string(t.substr(0, t.find('\0')));
}

void protocol_line(const std::string& text) { rt::write(99, "(A)", {rt::arg(text)}); }

// The label goes first, so an empty value list still writes a line with the label alone.
void protocol_list(const std::string& label, const std::vector<int64_t>& values) {
    std::vector<rt::Arg> items;
    items.reserve(values.size() + 1);
    items.push_back(rt::arg(label));
    for (const int64_t& v : values) items.push_back(rt::arg(v));
    rt::write(99, "*", std::span<const rt::Arg>(items));
}

void protocol_list_text(const std::string& label, const std::string& value) {
    rt::write(99, "*", {rt::arg(label), rt::arg(value)});
}

}  // namespace tbx
