// The module switch's sub-menu is a pull-down sub-menu of the dialogs; its
// configuration dialog is a status-table editor over the switch entries.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "block/lvs.h"
#include "block/stb.h"
#include "dialogs_internal.h"
#include "screen/registry.h"
#include "velk/edit.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/modswitch.h"
#include "velk/modswitch_dialog.h"
#include "velk/progtab.h"
#include "velk/stbedit.h"

namespace velk::modswitch::dialog {
namespace {

constexpr int16_t kLayoutText = 815;

// A row of the dialog's table: menu number, program name, menu name, menu
// label and a further text. The key (menu and program) keeps one row per
// program and menu.
constexpr int16_t kRowLength = 104;
constexpr int kMenu = 0, kProgram = 2, kMenuName = 10, kLabel = 24;
constexpr int16_t kKeyLength = 10, kByteKey = 2;

std::string field(const uint8_t* p, int n) {
    std::string s(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

void put(uint8_t* p, int n, const std::string& s) {
    std::memset(p, ' ', static_cast<size_t>(n));
    std::memcpy(p, s.data(), std::min(s.size(), static_cast<size_t>(n)));
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The program number of a program name (0 when the program table does not
// know it).
int16_t program_number(const std::string& name) {
    if (name.empty()) return 0;
    char file[16];
    std::memset(file, 0, sizeof file);
    std::memcpy(file, name.data(), std::min<size_t>(name.size(), 8));
    int16_t found = 0, flags = 0;
    const int16_t by_name = 1, none = 0;
    return EXEC_TAB(by_name, none, found, flags, file, sizeof file) == 0 ? found : int16_t{0};
}

constexpr int16_t kMsgNoProgram = 805;  // "Mit diesem Programm können Sie nicht starten!"

// The program column: a text field that can only be left with the name of
// a program of the program table.
struct ProgramField {
    screen::PozHeader head;
    int16_t inner;  // the text field
    addr32_t variable;
};

int32_t program_field(const int16_t& message, void* record, void* a, void* b) {
    auto& f = *static_cast<ProgramField*>(record);
    switch (message) {
        case screen::kPozMsgCreated: f.inner = 0; return 0;
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(ProgramField));
        case screen::kPozMsgDeleted:
            if (f.inner > 0) POZ_LOE(f.inner);
            f.inner = 0;
            return 0;
        default: break;
    }
    if (f.inner <= 0) return 0;
    int32_t answer = POZ_CALL(message, f.inner, a, b);
    if (message == 128 && (answer & velk::edit::kFocus) == 0 &&
        program_number(field(from_addr<uint8_t>(f.variable), 8)) == 0) {
        dialogs::message_box(velk::msgbox::kKindError, int16_t{4000}, kMsgNoProgram, int16_t{-1});
        answer |= velk::edit::kFocus;
    }
    return answer;
}

int16_t new_program_field(addr32_t variable) {
    const int16_t zero = 0, display = 8, options = velk::edit::kEnabled;
    const int16_t inner = EDT_TEXT(zero, display, zero, options, variable, display, zero);
    if (inner <= 0) return inner;
    const PozHandler h = program_field;
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(ProgramField);
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle <= 0) {
        POZ_LOE(inner);
        return handle;
    }
    addr32_t at = 0;
    POZ_ZEIG(handle, at);
    from_addr<ProgramField>(at)->inner = inner;
    from_addr<ProgramField>(at)->variable = variable;
    return handle;
}

}  // namespace

bool configure(std::vector<Entry>& entries) {
    const int16_t mode = 0, no_appendix = 0, key_offset = 0;
    const int16_t table = STB_NEU(mode, "", 0, kRowLength, kByteKey, kKeyLength, key_offset, no_appendix);
    if (table <= 0) return false;
    uint8_t row[kRowLength];
    for (const Entry& e : entries) {
        std::memset(row, ' ', sizeof row);
        const auto menu = static_cast<uint16_t>(e.menu);
        row[kMenu] = static_cast<uint8_t>(menu & 0xff);
        row[kMenu + 1] = static_cast<uint8_t>(menu >> 8);
        put(row + kProgram, 8, upper(e.module));
        put(row + kLabel, 40, e.label);
        STB_SHR(table, int16_t{0}, to_addr(row));
    }
    // The layout with a program column of our own, then the editor.
    LvsControl list{};
    int16_t size = 0, end = -1;
    if (STB_TEDVOR(int16_t{0}, table, kLayoutText, list, size) == 0) {
        const int16_t program = new_program_field(STB_TEDSZG(int16_t{kProgram}, list));
        if (program > 0) STB_TEDFLD(int16_t{2}, program, list);
        int16_t current = 1;
        const int16_t options = 0;
        end = STB_TEDLVS(options, table, list, current);
        STB_TEDEND(list);
    }
    std::vector<Entry> edited;
    const int16_t n = std::max<int16_t>(STB_INFO(table, int16_t{7}), 0);
    for (int16_t i = 1; i <= n && end >= 0; ++i) {
        if (STB_LES(table, i, to_addr(row)) < 0) continue;
        Entry e;
        e.menu = static_cast<int16_t>(std::abs(static_cast<int16_t>(row[kMenu] | (row[kMenu + 1] << 8))));
        e.module = upper(field(row + kProgram, 8));
        e.program = program_number(e.module);
        e.label = field(row + kLabel, 40);
        if (e.menu == 0 && e.program == 0) continue;  // would end the table
        edited.push_back(e);
    }
    STB_ZU(int16_t{0}, table);
    if (end < 0) return false;
    const auto same = [](const Entry& a, const Entry& b) {
        return a.menu == b.menu && a.program == b.program && upper(a.module) == b.module && a.label == b.label;
    };
    if (edited.size() == entries.size() && std::equal(entries.begin(), entries.end(), edited.begin(), same))
        return false;
    if (edited.size() > static_cast<size_t>(kMaxEntries)) edited.resize(kMaxEntries);
    entries = edited;
    return true;
}

}  // namespace velk::modswitch::dialog

namespace {

int16_t choose(const std::vector<std::pair<int16_t, std::string>>& items, int16_t a, int16_t b) {
    return velk::menus::choose_items(items, a, b);
}

bool configure(std::vector<velk::modswitch::Entry>& entries) { return velk::modswitch::dialog::configure(entries); }

struct Register {
    Register() {
        velk::modswitch::set_choose_hook(choose);
        velk::modswitch::set_configure_hook(configure);
    }
} g_register;

}  // namespace
