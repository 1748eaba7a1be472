// Protocol lines of the indexed record tables on unit 99.
#include <string>
#include <vector>

#include "runtime/fmtio.h"
#include "tbx_state.h"

namespace tbx {

void protocol_line(const std::string& text) { rt::write(99, "(A)", {rt::arg(text)}); }

void protocol_list(const char* label, const std::vector<int64_t>& values) {
    std::vector<rt::Arg> items;
    items.reserve(values.size() + 1);
    items.push_back(rt::arg(label));
    for (const int64_t& v : values) items.push_back(rt::arg(v));
    rt::write(99, "*", std::span<const rt::Arg>(items));
}

void protocol_list_text(const char* label, const std::string& value) {
    rt::write(99, "*", {rt::arg(label), rt::arg(value)});
}

}  // namespace tbx
