// Texts and protocol lines of _PTBASE. The texts come from texts/*.vtx,
// compiled into the library's table; protocol lines go to unit 99 of the
// run time unless a test catches them.
#include "support.h"

#include "ptbase/store.h"
#include "runtime/fmtio.h"
#include "runtime/texttables.h"

namespace ptbase {
namespace {

ProtocolWriter g_protocol = nullptr;

}  // namespace

void set_protocol_writer(ProtocolWriter writer) { g_protocol = writer; }

std::string text(int number) {
    std::string_view raw;
    if (!velk::texttable_text("_PTBASE.DLL", number, raw)) return {};
    std::string t(raw);
    while (!t.empty() && t.back() == '\0') t.pop_back();
    for (char& c : t)
        if (c == '\0') c = '\n';
    return t;
}

void protocol(std::string_view line) noexcept {
    try {
        if (g_protocol != nullptr) {
            g_protocol(line.data(), static_cast<int32_t>(line.size()));
            return;
        }
        rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});
    } catch (const std::bad_alloc&) {
        // A trace line only: dropped.
    }
}

void protocol_values(int number, std::initializer_list<int64_t> values) noexcept {
    protocol_of([&] {
        std::string line = text(number);
        for (int64_t v : values) line += " " + std::to_string(v);
        return line;
    });
}

}  // namespace ptbase
