// The list of attached text tables. It lives in _RUNTIME.DLL because that
// library is loaded first and unloaded last: libraries loaded before _VELK.DLL
// leave their tables here until the registry adopts them. The list is freed
// when this library ends, after every other library has detached (they all
// link it, so their destructors run first).
#include "runtime/texttables.h"

#include <string>
#include <vector>

#include "velk/abi.h"
#include "velk/le.h"

namespace velk {
namespace {

struct Attached {
    std::string library;  // upper case, without ".DLL"
    const uint8_t* table;
    uint32_t size;
    uint32_t module;
};

struct State {
    std::vector<Attached> tables;
    TextTableListener listener = nullptr;
};

State* g_state = nullptr;

State& state() {
    if (g_state == nullptr) g_state = new State;
    return *g_state;
}

// Last of this library's destructors: its own texts detach before.
[[gnu::destructor(101)]] void free_state() {
    delete g_state;
    g_state = nullptr;
}

std::string canonical(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ') break;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const size_t slash = out.find_last_of("\\/");
    if (slash != std::string::npos) out.erase(0, slash + 1);
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".DLL") == 0) out.resize(out.size() - 4);
    return out;
}

}  // namespace

uint32_t texttable_attach(const char* library, const uint8_t* table, uint32_t size) {
    if (table == nullptr) return 0;
    State& s = state();
    const uint32_t module = to_addr(table);
    s.tables.push_back(Attached{canonical(library != nullptr ? library : ""), table, size, module});
    if (s.listener != nullptr) s.listener(1, module);
    return module;
}

void texttable_detach(uint32_t module) {
    if (g_state == nullptr) return;
    State& s = *g_state;
    for (auto it = s.tables.begin(); it != s.tables.end(); ++it) {
        if (it->module != module) continue;
        if (s.listener != nullptr) s.listener(2, module);
        s.tables.erase(it);
        return;
    }
}

bool texttable_find(uint32_t module, const uint8_t*& table, uint32_t& size) {
    for (const Attached& a : state().tables) {
        if (a.module != module) continue;
        table = a.table;
        size = a.size;
        return true;
    }
    return false;
}

uint32_t texttable_module(std::string_view library) {
    const std::string want = canonical(library);
    for (const Attached& a : state().tables)
        if (a.library == want) return a.module;
    return 0;
}

bool texttable_text(std::string_view library, int32_t number, std::string_view& text) {
    const uint8_t* table = nullptr;
    uint32_t size = 0;
    if (!texttable_find(texttable_module(library), table, size) || size < 18) return false;
    // The table format: entries of a 16-bit key (number + 32836) and a
    // 32-bit offset from byte 18 on, the last one closing the table.
    const uint32_t count = get_le32(table + 8);
    if (count < 2 || count > (size - 18) / 6) return false;
    const auto key = static_cast<uint16_t>(number + 32836);
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const uint8_t* entry = table + 18 + 6 * i;
        if (get_le16(entry) != key) continue;
        const uint32_t from = get_le32(entry + 2), to = get_le32(entry + 8);
        if (from > to || to > size) return false;
        text = std::string_view(reinterpret_cast<const char*>(table) + from, to - from);
        return true;
    }
    return false;
}

void texttable_set_listener(TextTableListener listener) {
    State& s = state();
    s.listener = listener;
    if (listener == nullptr) return;
    // Copy first: a listener may look tables up while we walk.
    const std::vector<Attached> current = s.tables;
    for (const Attached& a : current) listener(1, a.module);
}

}  // namespace velk
