// Protocol lines and texts of the status tables, block stacks and list
// store, on top of the library's own text and protocol helpers.
#include <cstdio>
#include <string>
#include <string_view>

#include "internal.h"
#include "runtime/texttables.h"
#include "velk/le.h"

namespace block::stbprot {

namespace {

// A text of this library's own table (texts/*.vtx, compiled into the
// library and handed to the run time when the library is loaded).
std::string table_text(std::string_view library, int number) {
    const uint32_t module = velk::texttable_module(library);
    const uint8_t* table = nullptr;
    uint32_t size = 0;
    if (module == 0 || !velk::texttable_find(module, table, size) || size < 18) return {};
    const uint32_t count = velk::get_le32(table + 8);
    if (count == 0 || count > (size - 18) / 6) return {};
    const uint16_t key = static_cast<uint16_t>(number + 32836);
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const uint8_t* entry = table + 18 + 6 * i;
        if (velk::get_le16(entry) != key) continue;
        const uint32_t from = velk::get_le32(entry + 2), to = velk::get_le32(entry + 8);
        if (from > to || to > size) return {};
        return std::string(reinterpret_cast<const char*>(table + from), to - from);
    }
    return {};
}

}  // namespace

std::string text(int number) { return table_text("_BLOCK.DLL", number); }

void line(std::string_view text) { detail::protocol(text); }

std::string hex(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %08X", static_cast<unsigned>(value));
    return buf;
}

}  // namespace block::stbprot
