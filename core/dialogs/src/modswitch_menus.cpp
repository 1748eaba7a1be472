// The module switch's sub-menu is a pull-down sub-menu of the dialogs; its
// configuration dialog is a status-table editor over the switch entries.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "block/lvs.h"
#include "block/stb.h"
#include "block/heap.h"
#include "dialogs_internal.h"
#include "runtime/text.h"
#include "stbedit_internal.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "screen/registry.h"
#include "velk/edit.h"
#include "velk/menus.h"
#include "velk/messages.h"
#include "velk/msgbox.h"
#include "velk/modswitch.h"
#include "velk/modswitch_dialog.h"
#include "velk/progtab.h"
#include "velk/ptv.h"
#include "velk/stbedit.h"
#include "velk/choice.h"
#include "velk/texts.h"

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

// The program number of a program name: 0 when the program table does not
// know it, negative when the program table could not be read (which says
// nothing of the program).
int16_t program_number(const std::string& name) {
    if (name.empty()) return 0;
    char file[16];
    std::memset(file, 0, sizeof file);
    std::memcpy(file, name.data(), std::min<size_t>(name.size(), 8));
    int16_t found = 0, flags = 0;
    const int16_t by_name = 1, none = 0;
    const int16_t rc = EXEC_TAB(by_name, none, found, flags, file, sizeof file);
    if (rc == velk::progtab::kUnreadable) return rc;
    return rc == 0 ? found : int16_t{0};
}

constexpr int16_t kMsgNoMenu = 803;       // "In diesem Menü können Sie kein anderes Programm starten!"
constexpr int16_t kMsgNoProgram = 805;    // "Mit diesem Programm können Sie nicht starten!"
constexpr int16_t kMsgNoLabel = 807;      // "Sie müssen einen Menüeintrag eingeben!"
constexpr int16_t kMsgReplace = 809;      // "# Menüeintrag für Programm #!" "Wollen Sie den Eintrag ändern?"
constexpr int16_t kHelpRow = 826;         // the help page of the row dialog
constexpr int16_t kMsgNotStored = 22062;  // "Die Tabelle konnte nicht gespeichert werden!"

// Lines of a menu file longer than this are cut; a larger file is read
// only this far.
constexpr int kMenuLineMax = 256;
constexpr int32_t kMenuFileMax = 256 * 1024;
constexpr int32_t kMenuTextMax = 1200;
constexpr int kMenuNameLength = 14;
constexpr int16_t kMenuEntryLength = 2 + kMenuNameLength;

int16_t g_menu_text = 0;

void add_menu(std::vector<Menu>& menus, int16_t number, const std::string& name) {
    if (number <= 0) return;
    for (const Menu& m : menus)
        if (m.number == number) return;  // the first name of a menu counts
    menus.push_back({number, name.substr(0, kMenuNameLength)});
}

// A menu line: the menu number, then its name; other lines are skipped.
void menu_line(std::vector<Menu>& menus, const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[i]))) return;
    int32_t number = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
        number = number * 10 + (line[i++] - '0');
        if (number > 32767) return;
    }
    if (i < line.size() && line[i] != ' ' && line[i] != '\t') return;
    std::string name = line.substr(std::min(line.size(), i));
    const size_t first = name.find_first_not_of(" \t");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r')) name.pop_back();
    if (name.empty()) return;
    add_menu(menus, static_cast<int16_t>(number), name);
}

void read_menu_file(std::vector<Menu>& menus) {
    char found[kMenuNameLength];
    std::memset(found, ' ', sizeof found);
    const int16_t how = MENUFIND(found, sizeof found);
    if (how < 1) return;
    std::string name = field(reinterpret_cast<const uint8_t*>(found), sizeof found);
    if (how >= 3) name = "<VELK>" + name;  // the system folder
    const int16_t read_only = 0;
    const int16_t file = C_OPEN(name.data(), static_cast<int32_t>(name.size()), read_only);
    if (file <= 0) return;
    const int32_t end = C_LSEEK(file, int32_t{0}, int16_t{2});
    const int32_t length = std::min(end, kMenuFileMax);
    std::vector<char> bytes(static_cast<size_t>(std::max<int32_t>(length, 0)));
    int32_t got = 0;
    if (length > 0 && C_LSEEK(file, int32_t{0}, int16_t{0}) == 0) {
        const uint32_t at = to_addr(bytes.data());
        got = std::max<int32_t>(C_READ4(file, at, length), 0);
    }
    (void)C_CLOSE(file);  // opened for reading: nothing to lose
    std::string line;
    for (int32_t k = 0; k < got; ++k) {
        const char c = bytes[static_cast<size_t>(k)];
        if (c == '\n') {
            menu_line(menus, line);
            line.clear();
        } else if (line.size() < static_cast<size_t>(kMenuLineMax)) {
            line += c;
        }
    }
    menu_line(menus, line);
}

// The program's table of menu names: entries of a menu number and 14
// characters.
void read_menu_text(std::vector<Menu>& menus) {
    if (g_menu_text <= 0) return;
    addr32_t at = 0;
    int16_t length = 0;
    PTIND(g_menu_text, at, length);
    if (at == 0 || length <= 0) return;
    const int32_t n = std::min<int32_t>(length, kMenuTextMax) / kMenuEntryLength;
    const auto* p = from_addr<uint8_t>(at);
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* e = p + k * kMenuEntryLength;
        add_menu(menus, static_cast<int16_t>(e[0] | (e[1] << 8)), field(e + 2, kMenuNameLength));
    }
}

// A field of the row dialog wrapped with the check made when it is left.
enum class Check : int16_t { kMenu, kProgram, kLabel };

struct CheckedField {
    screen::PozHeader head;
    int16_t inner;  // the field object
    Check check;
    addr32_t variable;
    int16_t length;
};

int32_t checked_field(const int16_t& message, void* record, void* a, void* b) {
    auto& f = *static_cast<CheckedField*>(record);
    switch (message) {
        case screen::kPozMsgCreated: f.inner = 0; return 0;
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(CheckedField));
        case screen::kPozMsgDeleted:
            if (f.inner > 0) POZ_LOE(f.inner);
            f.inner = 0;
            return 0;
        default: break;
    }
    if (f.inner <= 0) return 0;
    int32_t answer = POZ_CALL(message, f.inner, a, b);
    if (message != velk::msg::kFldLeave) return answer;
    const bool kept = (answer & velk::edit::kFocus) != 0;
    int16_t refused = 0;
    switch (f.check) {
        case Check::kMenu:
            // The choice list kept the focus: no menu of the program.
            if (kept) refused = kMsgNoMenu;
            break;
        case Check::kProgram: {
            if (kept) break;
            // Names are kept upper case, so that the table's key finds a
            // program typed in lower case as the same program.
            auto* v = from_addr<uint8_t>(f.variable);
            const std::string name = velk::upper(field(v, f.length));
            if (program_number(name) <= 0) {
                refused = kMsgNoProgram;
            } else if (name != field(v, f.length)) {
                put(v, f.length, name);
                int16_t zero = 0;
                POZ_CALL(int16_t{110}, f.inner, &zero, &zero);
            }
            break;
        }
        case Check::kLabel:
            if (!kept && field(from_addr<uint8_t>(f.variable), f.length).empty()) refused = kMsgNoLabel;
            break;
    }
    if (refused != 0) {
        dialogs::message_box(velk::msgbox::kKindError, int16_t{4000}, refused, kHelpRow);
        answer |= velk::edit::kFocus;
    }
    return answer;
}

int16_t wrap(int16_t inner, Check check, addr32_t variable, int16_t length) {
    if (inner <= 0) return inner;
    const PozHandler h = checked_field;
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(CheckedField);
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle <= 0) {
        POZ_LOE(inner);
        return handle;
    }
    addr32_t at = 0;
    POZ_ZEIG(handle, at);
    auto* f = from_addr<CheckedField>(at);
    f->inner = inner;
    f->check = check;
    f->variable = variable;
    f->length = length;
    return handle;
}

int16_t new_text_field(addr32_t variable, int16_t length, Check check) {
    const int16_t zero = 0, options = velk::edit::kEnabled;
    return wrap(EDT_TEXT(zero, length, zero, options, variable, length, zero), check, variable, length);
}

// The menu column: a choice list of the menus over the row's menu number.
int16_t new_menu_field(addr32_t variable, const std::vector<Menu>& menus) {
    const auto count = static_cast<int16_t>(menus.size());
    const int32_t bytes = int32_t{count} * kMenuEntryLength;
    addr32_t table = 0;
    if (count < 1 || HEAP_ALLO4(bytes, table) != 0) return -1;
    auto* p = from_addr<uint8_t>(table);
    for (const Menu& m : menus) {
        const auto n = static_cast<uint16_t>(m.number);
        p[0] = static_cast<uint8_t>(n & 0xff);
        p[1] = static_cast<uint8_t>(n >> 8);
        put(p + 2, kMenuNameLength, m.name);
        p += kMenuEntryLength;
    }
    const int16_t flags = velk::choice::kOwnedTable | velk::choice::kBlankUnknown;
    const int16_t display = kMenuNameLength, zero = 0;
    const int16_t inner = EDK_TAB(flags, display, variable, table, count, kMenuEntryLength, zero);
    if (inner < 0) {
        HEAP_FREE(table);
        return inner;
    }
    return wrap(inner, Check::kMenu, variable, 2);
}

std::string menu_name(const std::vector<Menu>& menus, int16_t number) {
    for (const Menu& m : menus)
        if (m.number == number) return m.name;
    return std::string();
}

// A row typed with the menu and program of another row: asked 809 with
// the menu's name and the program; yes writes the row over the other.
velk::stbedit::Clash ask_replace(void* context, int16_t, int16_t, int16_t, const uint8_t* typed) {
    const auto& menus = *static_cast<const std::vector<Menu>*>(context);
    const auto number = static_cast<int16_t>(typed[kMenu] | (typed[kMenu + 1] << 8));
    std::string menu = menu_name(menus, static_cast<int16_t>(std::abs(number)));
    if (menu.empty()) menu = std::to_string(std::abs(number));
    const std::string program = field(typed + kProgram, 8);
    PTV_EIN(kMsgReplace);
    PTVTXT(menu.data(), static_cast<int32_t>(menu.size()), static_cast<int16_t>(menu.size()));
    PTVTXT(program.data(), static_cast<int32_t>(program.size()), static_cast<int16_t>(program.size()));
    const int16_t prepared = -1, none = 0, object = 0;
    const int16_t answer =
        MLD_ALLG(velk::msgbox::kKindQuestion, int16_t{4000}, prepared, "", 0, none, kHelpRow, object);
    return answer == velk::msgbox::kResultYes ? velk::stbedit::Clash::kReplace : velk::stbedit::Clash::kStay;
}

}  // namespace

void set_menu_text(int16_t text) { g_menu_text = text; }

std::vector<Menu> menus() {
    std::vector<Menu> list;
    read_menu_file(list);
    read_menu_text(list);
    return list;
}

int16_t configure(std::vector<Entry>& entries) {
    // The menus to choose from; a menu of an entry that the program no
    // longer names is kept under its number. Without any menu names the
    // menu is typed as its number.
    std::vector<Menu> choice = menus();
    if (!choice.empty())
        for (const Entry& e : entries)
            add_menu(choice, static_cast<int16_t>(std::abs(e.menu)), std::to_string(std::abs(e.menu)));
    const int16_t mode = 0, no_appendix = 0, key_offset = 0;
    const int16_t table = STB_NEU(mode, "", 0, kRowLength, kByteKey, kKeyLength, key_offset, no_appendix);
    if (table <= 0) return table < 0 ? table : int16_t{-1};
    uint8_t row[kRowLength];
    for (const Entry& e : entries) {
        std::memset(row, ' ', sizeof row);
        const auto menu = static_cast<uint16_t>(e.menu);
        row[kMenu] = static_cast<uint8_t>(menu & 0xff);
        row[kMenu + 1] = static_cast<uint8_t>(menu >> 8);
        put(row + kProgram, 8, velk::upper(e.module));
        put(row + kMenuName, kMenuNameLength, menu_name(choice, static_cast<int16_t>(std::abs(e.menu))));
        put(row + kLabel, 40, e.label);
        // An entry missing from the table would be dropped when the edited
        // table is taken over: no dialog then.
        if (const int16_t rc = STB_SHR(table, int16_t{0}, to_addr(row)); rc < 0) {
            (void)STB_ZU(int16_t{0}, table);  // a scratch table: nothing of it is stored
            return rc;
        }
    }
    // The layout with field objects of our own, then the editor (which
    // keeps a copy of the layout: a run ended inside it leaves this frame).
    LvsControl list{};
    int16_t size = 0, end = -1;
    if (STB_TEDVOR(int16_t{0}, table, kLayoutText, list, size) == 0) {
        if (!choice.empty()) {
            const int16_t menu = new_menu_field(STB_TEDSZG(int16_t{kMenu}, list), choice);
            if (menu > 0) STB_TEDFLD(int16_t{1}, menu, list);
        }
        const int16_t program = new_text_field(STB_TEDSZG(int16_t{kProgram}, list), 8, Check::kProgram);
        if (program > 0) STB_TEDFLD(int16_t{2}, program, list);
        const int16_t label = new_text_field(STB_TEDSZG(int16_t{kLabel}, list), 40, Check::kLabel);
        if (label > 0) STB_TEDFLD(int16_t{3}, label, list);
        int16_t current = 1;
        const int16_t options = 0;
        velk::stbedit::RowRules rules;
        rules.clash = ask_replace;
        rules.context = &choice;
        end = velk::stbedit::edit(options, table, list, current, rules);
        STB_TEDEND(list);
    }
    std::vector<Entry> edited;
    int16_t unreadable = 0;
    const int16_t n = std::max<int16_t>(STB_INFO(table, int16_t{7}), 0);
    for (int32_t i = 1; i <= n && end >= 0 && unreadable == 0; ++i) {
        if (STB_LES(table, i, to_addr(row)) < 0) continue;
        Entry e;
        e.menu = static_cast<int16_t>(std::abs(static_cast<int16_t>(row[kMenu] | (row[kMenu + 1] << 8))));
        e.module = velk::upper(field(row + kProgram, 8));
        e.program = program_number(e.module);
        if (e.program < 0) {
            // Not "unknown": a row as it was keeps its number, any other
            // cannot be made, and no entry becomes unusable.
            const auto kept = std::find_if(entries.begin(), entries.end(), [&](const Entry& was) {
                return std::abs(was.menu) == e.menu && velk::upper(was.module) == e.module;
            });
            if (kept == entries.end())
                unreadable = e.program;
            else
                e.program = kept->program;
        }
        e.label = field(row + kLabel, 40);
        if (e.menu == 0 && e.program == 0) continue;  // would end the table
        edited.push_back(e);
    }
    (void)STB_ZU(int16_t{0}, table);  // a scratch table: its rows were read above
    if (end < 0) return end;          // the layout or the editor failed: nothing changed
    if (unreadable < 0) {
        // The program table could not be read: the entries stay as they
        // were, and the user is told the table was not stored.
        dialogs::message_box(velk::msgbox::kKindError, int16_t{4000}, kMsgNotStored, kHelpRow);
        return unreadable;
    }
    const auto same = [](const Entry& a, const Entry& b) {
        return a.menu == b.menu && a.program == b.program && velk::upper(a.module) == b.module && a.label == b.label;
    };
    if (edited.size() == entries.size() && std::equal(entries.begin(), entries.end(), edited.begin(), same)) return 0;
    if (edited.size() > static_cast<size_t>(kMaxEntries)) edited.resize(kMaxEntries);
    entries = edited;
    return 1;
}

}  // namespace velk::modswitch::dialog

namespace {

int16_t choose(const std::vector<std::pair<int16_t, std::string>>& items, int16_t trigger, int16_t prompt) {
    return velk::menus::choose_cad_items(items, trigger, prompt);
}

int16_t configure(std::vector<velk::modswitch::Entry>& entries) { return velk::modswitch::dialog::configure(entries); }

struct Register {
    Register() {
        velk::modswitch::set_choose_hook(choose);
        velk::modswitch::set_configure_hook(configure);
    }
} g_register;

}  // namespace
