// The module switch. The object record (46 bytes) keeps the start block and
// the handle of a virtual memory block with room for 75 entries of 52
// bytes; the block is fixed only for the length of one message.
//
// Invariants:
//  - the block holds the table (75 entries) and one slot more: the table
//    always holds exactly `count` used entries, followed by zeros up to the
//    end of the block (the slot after the last entry may hold the scratch
//    entry of a fixed item made pending, also behind a full table);
//  - a module name that is requested by name is a plain name of letters,
//    digits and "_": a name from the configuration never becomes a path;
//  - the table record is written as max(count, 20) entries.
#include "velk/modswitch.h"

#include <algorithm>
#include <bitset>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "block/vmb.h"
#include "modswitch_texts.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "symtab_internal.h"
#include "velk/exec.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/progtab.h"
#include "velk/remember.h"
#include "velk/texts.h"

namespace velk::modswitch {
namespace {

constexpr int kLabelLen = 40;
constexpr int kModuleLen = 8;
constexpr int kTableBytes = kMaxEntries * kEntrySize;  // 3900
constexpr int kSlots = kMaxEntries + 1;                // the table and the scratch slot
constexpr int kBlockBytes = kSlots * kEntrySize;
constexpr int16_t kConfigKind = 1;
constexpr int kFixedItemSize = 46;
constexpr int kMaxFixedItems = 10;
constexpr int16_t kTextBase = 800;
constexpr int16_t kPromptOffset = 24;  // "Menüfunktion wählen"
constexpr int16_t kConfigureCode = 1000;
constexpr int16_t kRequested = 9999;
constexpr int16_t kPendingAnswer = 9;
constexpr int16_t kNoPending = -2;
constexpr int16_t kAttrMask = 0x60;
constexpr int16_t kReturnAction = 9;
constexpr int16_t kMsgNotStored = 22062;  // "Die Tabelle konnte nicht gespeichert werden!"

enum Message : int16_t {
    kMsgDefine = 1000,
    kMsgCopy = 1002,
    kMsgConfigure = 1010,
    kMsgMenu = 1020,
    kMsgMark = 1030,
    kMsgNothing = 1040,
    kMsgPendingInfo = 1050,
    kMsgStart = 1060,
    kMsgStartNumber = 1062,
    kMsgAttributes = 1080,
    kMsgList = 1100,
    kMsgEmpty = 1111,
};

#pragma pack(push, 2)
struct SwitchRecord {
    screen::PozHeader header;
    char name[10];
    int16_t start[7];
    int16_t zero;
    int16_t text_base;
    int16_t attributes;
    int16_t pending;  // 1-based table index, 0 = none
    int16_t vmb;
    int16_t count;
};
#pragma pack(pop)
static_assert(sizeof(SwitchRecord) == 46, "module switch object layout");

// Start block words.
enum StartWord {
    kWordOne = 0,
    kWordParam = 1,
    kWordRecord = 2,
    kWordCadRecord = 3,
    kWordFixedText = 5,
    kWordItemBase = 6
};

// The hooks as set; null means the default.
struct Hooks {
    ProgramFileHook program_file = nullptr;
    ProgramInfoHook program_info = nullptr;
    RequestHook request = nullptr;
    RequestByNameHook request_by_name = nullptr;
    StartCodeHook start_code = nullptr;
    CadPathHook cad_path = nullptr;
    WaitKeyHook wait_key = nullptr;
    ChooseHook choose = nullptr;
    ConfigureHook configure = nullptr;
    RedrawMenuHook redraw_menu = nullptr;
};
Hooks g_hooks;

// Library file names of the program table: "NAME.DLL" and its NUL.
constexpr int kFileField = 14;

void protocol(const std::string& line) { velk::symtab::protocol(line); }

// A protocol line. Memory refused for it drops that line alone.
void note_line(const char* line) noexcept {
    try {
        protocol(line);
    } catch (const std::bad_alloc&) {
        return;  // the line only
    }
}

// A protocol note: text n and a tail. Memory refused for the line drops
// the note alone: the table, its store and the caller's answer do not
// depend on it.
void note(int n, const char* tail) noexcept {
    try {
        protocol(std::string(text(n)) + tail);
    } catch (const std::bad_alloc&) {
        return;  // the note only
    }
}

void note_number(int n, int value) noexcept {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%8d", value);
    note(n, buf);
}

int16_t program_file(int16_t number, std::string& file) {
    if (g_hooks.program_file) return g_hooks.program_file(number, file);
    char field[kFileField];
    std::memset(field, ' ', sizeof field);
    int16_t found = 0, flags = 0;
    const int16_t by_number = 0;
    const int16_t rc = EXEC_TAB(by_number, number, found, flags, field, sizeof field);
    if (rc != 0) return rc;
    file.assign(field, strnlen(field, sizeof field));
    return 0;
}
int16_t program_info(int16_t mode, int16_t number) {
    return g_hooks.program_info ? g_hooks.program_info(mode, number) : EXEC_INFO(mode, number);
}
int16_t request(int16_t action, int16_t number) {
    return g_hooks.request ? g_hooks.request(action, number) : EXEC_PROG(action, number);
}
int16_t request_by_name(int16_t option, int16_t action, const std::string& file) {
    if (g_hooks.request_by_name) return g_hooks.request_by_name(option, action, file);
    return EXEC_NPROG(option, action, file.data(), static_cast<int32_t>(file.size()));
}
int16_t start_code() {
    if (g_hooks.start_code) return g_hooks.start_code();
    int16_t param = 0;
    return EXECPI(param);
}
int16_t cad_path(int16_t mode, int16_t value) { return g_hooks.cad_path ? g_hooks.cad_path(mode, value) : int16_t{0}; }

// The project record whose menu path could not be stored at the last switch
// (0: none). It holds an older path: the return to the program does not
// replay it. Kept for the run, as the libraries stay loaded across programs.
int16_t g_stale_path = 0;

// Records the CAD menu path under the record of start word 3.
void record_path(int16_t record) {
    (void)cad_path(0, 2);  // recording on: the answer is the mode word, no status
    if (cad_path(2, record) < 0) {
        g_stale_path = record;
        note_number(kTxtPathNotStored, record);
    } else if (g_stale_path == record) {
        g_stale_path = 0;
    }
}

// The module name of a library file name: the name without extension,
// accepted only as a plain name.
std::string module_of(const std::string& file) {
    std::string m = file.substr(0, file.find_first_of(".\0 ", 0, 3));
    return plain_module_name(m) && m.size() <= static_cast<size_t>(kModuleLen) ? m : std::string();
}

Entry read_entry(const uint8_t* p) {
    Entry e;
    e.menu = get_i16(p);
    e.label = velk::field_string(reinterpret_cast<const char*>(p + 2), kLabelLen);
    e.program = get_i16(p + 42);
    e.module = velk::field_string(reinterpret_cast<const char*>(p + 44), kModuleLen);
    return e;
}

void write_entry(uint8_t* p, const Entry& e) {
    put_le16(p, static_cast<uint16_t>(e.menu));
    velk::set_field(reinterpret_cast<char*>(p + 2), kLabelLen, e.label);
    put_le16(p + 42, static_cast<uint16_t>(e.program));
    velk::set_field(reinterpret_cast<char*>(p + 44), kModuleLen, e.module);
}

bool is_end(const uint8_t* p) { return get_i16(p) == 0 && get_i16(p + 42) == 0; }

// The table's messages read and write its entries in place: a refused
// allocation can then neither cut a table short nor leave an entry half
// copied. A text field in place: cut at a NUL and blank padded, as an
// entry written by `write_entry` holds it.
std::string_view field_view(const uint8_t* p, int32_t len) {
    return {reinterpret_cast<const char*>(p),
            static_cast<size_t>(velk::field_length(reinterpret_cast<const char*>(p), len))};
}
void tidy_field(uint8_t* p, int32_t len) {
    const int32_t n = velk::field_length(reinterpret_cast<const char*>(p), len);
    std::memset(p + n, ' ', static_cast<size_t>(len - n));
}
int16_t entry_menu(const uint8_t* p) { return get_i16(p); }
std::string_view entry_label(const uint8_t* p) { return field_view(p + 2, kLabelLen); }
int16_t entry_program(const uint8_t* p) { return get_i16(p + 42); }
std::string_view entry_module(const uint8_t* p) { return field_view(p + 44, kModuleLen); }
void write_parts(uint8_t* p, int16_t menu, std::string_view label, int16_t program, std::string_view module) {
    put_le16(p, static_cast<uint16_t>(menu));
    velk::set_field(reinterpret_cast<char*>(p + 2), kLabelLen, label);
    put_le16(p + 42, static_cast<uint16_t>(program));
    velk::set_field(reinterpret_cast<char*>(p + 44), kModuleLen, module);
}

// A table block that cannot be fixed ends the program with its stop text:
// going on would drop the switch table and every change to it unseen.
[[noreturn]] void fix_failed(int16_t status) {
    note_number(kTxtFixError, status);
    rt::close(rt::kProtocolUnit);
    std::fputs("**** Fix-Fehler\n", stderr);
    std::exit(1);
}

// The table block, fixed for the length of one message.
class Table {
  public:
    explicit Table(SwitchRecord& r) : r_(r) {
        if (r.vmb <= 0) return;
        velk::addr32_t addr = 0;
        const int16_t st = VMB_FIX(r.vmb, addr);
        if (st != 0 || addr == 0) fix_failed(st);
        bytes_ = velk::from_addr<uint8_t>(addr);
    }
    ~Table() {
        if (bytes_ != nullptr) VMB_FLY_WC(r_.vmb, changed_);
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    bool ok() const { return bytes_ != nullptr; }
    uint8_t* slot(int i) { return bytes_ + static_cast<std::ptrdiff_t>(i - 1) * kEntrySize; }  // 1-based
    void put(int i, const Entry& e) {
        write_entry(slot(i), e);
        changed_ = 1;
    }
    uint8_t* put_raw(int i, const uint8_t* entry) {
        std::memcpy(slot(i), entry, kEntrySize);
        changed_ = 1;
        return slot(i);
    }
    void mark_changed() { changed_ = 1; }
    void clear_from(int first) {
        if (first <= kSlots) {
            std::memset(slot(first), 0, static_cast<size_t>(kSlots - first + 1) * kEntrySize);
            changed_ = 1;
        }
    }

  private:
    SwitchRecord& r_;
    uint8_t* bytes_ = nullptr;
    uint8_t changed_ = 0;
};

// Switch objects whose table record could not be read (by handle; the
// object record keeps its documented layout). Such a table is not "empty":
// nothing is written over it until it was read.
std::bitset<screen::kPozMaxHandle + 1> g_unread;

bool unread(const SwitchRecord& r) {
    const int16_t h = r.header.handle;
    return h > 0 && h <= screen::kPozMaxHandle && g_unread.test(static_cast<size_t>(h));
}
void set_unread(const SwitchRecord& r, bool on) {
    const int16_t h = r.header.handle;
    if (h > 0 && h <= screen::kPozMaxHandle) g_unread.set(static_cast<size_t>(h), on);
}

// The program table's answer for a number it does not know; any other
// failure means the table could not be read, which tells nothing of the
// number.
constexpr int16_t kUnknownProgram = -2;

// Loads the table record and completes the module names from the program
// table. Answer: the read's status; negative when the table or the program
// table could not be read, and the table is then marked unread. An entry
// whose program could not be looked up keeps its stored number and name:
// they are never replaced by "unknown" and stored back.
int16_t load(SwitchRecord& r, Table& t) {
    t.clear_from(1);
    r.count = 0;
    r.pending = 0;
    std::array<uint8_t, kTableBytes> buf{};
    const int16_t got = velk::remember::read_record(kConfigKind, r.start[kWordRecord], buf.data(), kTableBytes);
    set_unread(r, got < 0);
    if (got <= 0) return got;
    int n = 0;
    int16_t looked_up = 0;
    for (int32_t off = 0; off + kEntrySize <= got && n < kMaxEntries; off += kEntrySize) {
        const uint8_t* from = buf.data() + off;
        if (is_end(from)) break;
        uint8_t* e = t.put_raw(++n, from);
        tidy_field(e + 2, kLabelLen);
        tidy_field(e + 44, kModuleLen);
        if (entry_program(e) <= 0) continue;
        std::string file;  // "NAME.DLL": held in place
        const int16_t rc = program_file(entry_program(e), file);
        if (rc != 0 && rc != kUnknownProgram) {
            looked_up = rc < 0 ? rc : int16_t{-1};
            continue;
        }
        const std::string m = rc == 0 ? module_of(file) : std::string();
        if (m.empty())
            put_le16(e + 42, 0);
        else
            velk::set_field(reinterpret_cast<char*>(e + 44), kModuleLen, m);
    }
    r.count = static_cast<int16_t>(n);
    if (looked_up < 0) {
        set_unread(r, true);
        return looked_up;
    }
    return got;
}

int16_t store(SwitchRecord& r, Table& t) {
    std::array<uint8_t, kTableBytes> rec{};
    const int n = std::clamp(static_cast<int>(r.count), 0, kMaxEntries);
    if (n > 0) std::memcpy(rec.data(), t.slot(1), static_cast<size_t>(n) * kEntrySize);
    t.clear_from(r.count + 1);
    const auto bytes = static_cast<int16_t>(std::max(n, kMinStoredEntries) * kEntrySize);
    return velk::remember::write_record(kConfigKind, r.start[kWordRecord], rec.data(), bytes);
}

// The fixed switch items of the calling program (program text of start word 5).
// Held in place (at most 10 of 46 bytes): reading them takes no memory.
struct FixedItems {
    std::array<uint8_t, kFixedItemSize * kMaxFixedItems> bytes{};
    int count = 0;
    const uint8_t* item(int i) const { return bytes.data() + static_cast<std::ptrdiff_t>(i) * kFixedItemSize; }
    static int16_t menu(const uint8_t* f) { return get_i16(f); }
    static int16_t program(const uint8_t* f) { return get_i16(f + 2); }
    static int16_t options(const uint8_t* f) { return get_i16(f + 4); }
    static std::string_view label(const uint8_t* f) { return field_view(f + 6, kLabelLen); }
};

void fixed_items(const SwitchRecord& r, FixedItems& items) {
    items.count = 0;
    const int16_t n = r.start[kWordFixedText];
    if (n <= 0) return;
    const int16_t offset = 0, size = static_cast<int16_t>(items.bytes.size());
    const int16_t got = PTX_LESB(n, offset, items.bytes.data(), size);
    while (got > 0 && (items.count + 1) * kFixedItemSize <= got) ++items.count;
}

const uint8_t* fixed_item_for(const FixedItems& items, int16_t menu, int16_t program) {
    for (int i = 0; i < items.count; ++i) {
        const uint8_t* f = items.item(i);
        if ((FixedItems::menu(f) <= 0 || FixedItems::menu(f) == menu) && FixedItems::program(f) == program) return f;
    }
    return nullptr;
}

// Message 1030: (mode, menu, item). Item codes above start word 6 name
// configured entries (start word 6 + table index); codes 100 to 310 name a
// program, found among the menu's entries or, with mode 1, put in the
// scratch slot behind the last entry.
int16_t mark(SwitchRecord& r, Table& t, int16_t mode, int16_t menu, int16_t item) {
    r.pending = 0;
    const int16_t base = r.start[kWordItemBase];
    if (item > base && item <= base + r.count) {
        r.pending = static_cast<int16_t>(item - base);
        return kPendingAnswer;
    }
    for (int i = 1; i <= r.count; ++i) {
        const uint8_t* e = t.slot(i);
        if (entry_program(e) == item && item > 0 && (entry_menu(e) == menu || menu <= 0)) {
            r.pending = static_cast<int16_t>(i);
            return kPendingAnswer;
        }
    }
    // The scratch slot lies behind the last entry, behind a full table too.
    if (mode == 1 && item > 0 && r.count <= kMaxEntries) {
        Entry e;
        e.menu = menu;
        e.program = item;
        std::string file;
        e.module = program_file(item, file) == 0 ? module_of(file) : std::string();
        t.put(r.count + 1, e);
        r.pending = static_cast<int16_t>(r.count + 1);
        return kPendingAnswer;
    }
    return 0;
}

// Message 1060: requests the pending entry's program.
int16_t start_pending(SwitchRecord& r, Table& t, int16_t m) {
    if (r.pending <= 0) return kNoPending;
    const uint8_t* e = t.slot(r.pending);
    const int16_t p = entry_program(e);
    const int16_t klass = p > 0 ? program_info(1, p) : int16_t{0};
    bool call = false, record = true;
    const bool param = klass == 1 && r.start[kWordParam] == 1;
    if (p > 0 && p <= 310) {
        FixedItems items;
        fixed_items(r, items);
        if (const uint8_t* f = fixed_item_for(items, entry_menu(e), p)) {
            if (FixedItems::options(f) & 1) call = true;
            if (FixedItems::options(f) & 2) record = false;
        }
    }
    if (p >= 300 && p <= 310) return 0;
    if (p > 0) {
        int16_t action = (m == 1 && !call) ? 1 : 2;
        if (param) action = static_cast<int16_t>(action + 256);
        action = static_cast<int16_t>(action | (r.attributes & kAttrMask));
        const int16_t st = request(action, p);
        if (st < 0) return st;
    } else {
        // Only a plain library name is requested: a name from the
        // configuration must not reach the loader as a path.
        const std::string module(entry_module(e));  // at most 8 characters: held in place
        if (!plain_module_name(module)) return kNoPending;
        const int16_t st = request_by_name(param ? int16_t{256} : int16_t{0}, 2, module + ".DLL");
        if (st < 0) return st;
    }
    if (record) record_path(r.start[kWordCadRecord]);
    return 0;
}

int16_t define(SwitchRecord& r, const uint8_t* definition) {
    std::memcpy(r.name, definition, 26);
    r.text_base = kTextBase;
    r.attributes = 0;
    r.pending = 0;
    r.count = 0;
    const int16_t bytes = kBlockBytes;
    const int16_t h = VMB_RES(bytes);
    note_number(kTxtVmbReserved, h);
    if (h < 0) {
        note_number(kTxtResError, h);
        r.vmb = 0;
        return h;
    }
    r.vmb = h;
    Table t(r);
    if (!t.ok()) return -1;
    // A table that could not be read leaves the switch usable without
    // entries; it is read again before it is configured.
    (void)load(r, t);
    if (start_code() == 0) {
        const int16_t record = r.start[kWordCadRecord];
        if (record != 0 && record == g_stale_path) {
            g_stale_path = 0;  // an older path: the menu starts at its top
        } else {
            // A path that could not be read is no path: the CAD layer then
            // replays nothing.
            (void)cad_path(1, record);
            (void)cad_path(0, 1);  // the mode word: no status
        }
    }
    return 0;
}

// Message 1020 (menu, calling menu text, code of the item that opens the
// switch): the entries as a CAD sub-menu opened from that item.
// The sub-menu's items; false when their memory was refused (nothing shown).
bool menu_items(SwitchRecord& r, int16_t menu_number, std::vector<std::pair<int16_t, std::string>>& items) {
    FixedItems fixed;
    fixed_items(r, fixed);
    try {
        for (int i = 0; i < fixed.count; ++i) {
            const uint8_t* f = fixed.item(i);
            const int16_t program = FixedItems::program(f);
            if (FixedItems::menu(f) > 0 && FixedItems::menu(f) != menu_number) continue;
            if (program >= 100 && program <= 299 && program_info(0, program) < 0) continue;
            items.emplace_back(program, std::string(FixedItems::label(f)));
        }
        Table t(r);
        if (!t.ok()) return false;
        for (int i = 1; i <= r.count; ++i) {
            const uint8_t* e = t.slot(i);
            // 0: not usable (gone from the program table)
            if (entry_menu(e) != menu_number || entry_program(e) <= 0) continue;
            items.emplace_back(static_cast<int16_t>(r.start[kWordItemBase] + i), std::string(entry_label(e)));
        }
        items.emplace_back(kConfigureCode, std::string(text(kTxtConfigure)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int16_t menu(SwitchRecord& r, int16_t menu_number, int16_t b) {
    int16_t chosen = 0;
    {
        std::vector<std::pair<int16_t, std::string>> items;
        if (!menu_items(r, menu_number, items)) return -1;
        const auto prompt = static_cast<int16_t>(r.text_base + kPromptOffset);
        if (g_hooks.choose) chosen = g_hooks.choose(items, b, prompt);
    }
    if (chosen == kConfigureCode) {
        int16_t zero = 0;
        // The dialog's failure (a table not stored is told there) is the answer.
        const auto configured = static_cast<int16_t>(POZ_CALL(kMsgConfigure, r.header.handle, &zero, &zero));
        if (g_hooks.redraw_menu) g_hooks.redraw_menu();
        return configured < 0 ? configured : int16_t{0};
    }
    if (chosen <= 0) return 0;
    // A fixed item (its code is the program's number) that no configured
    // entry of the menu names goes into the scratch slot (mode 1).
    const int16_t mode = chosen >= 100 && chosen <= 310 ? int16_t{1} : int16_t{0};
    int16_t words[3] = {mode, menu_number, chosen};
    int16_t zero = 0;
    static const char kName[] = "QSTART";
    if (POZ_NCALL(kMsgMark, kName, sizeof kName, words, &zero) != kPendingAnswer) return 0;
    const int16_t m = 0;
    return POZ_NCALL(kMsgStart, kName, sizeof kName, const_cast<int16_t*>(&m), &zero) == 0 ? kRequested : int16_t{0};
}

void tell_not_stored() {
    const int16_t position = velk::msgbox::kPosDefault, keep_help = -1, no_object = 0, none = 0;
    // The box is the whole telling: its own answer adds nothing.
    (void)MLD_ALLG(velk::msgbox::kKindError, position, kMsgNotStored, "", 0, none, keep_help, no_object);
}

int16_t configure(SwitchRecord& r) {
    if (!g_hooks.configure) return 0;
    Table t(r);
    if (!t.ok()) return -1;
    // Never configured from a table that could not be read: the stored one
    // would be replaced by what the user made of an empty list.
    if (unread(r)) {
        if (const int16_t got = load(r, t); got < 0) return got;
    }
    // A blank label shows as the calling program's own item for the menu
    // and program, else as the module's name.
    FixedItems items;
    fixed_items(r, items);
    std::vector<Entry> entries;
    try {
        for (int i = 1; i <= r.count; ++i) {
            const uint8_t* p = t.slot(i);
            Entry e;
            e.menu = entry_menu(p);
            e.program = entry_program(p);
            e.module = entry_module(p);
            e.label = entry_label(p);
            if (e.label.empty()) {
                const uint8_t* f = fixed_item_for(items, e.menu, e.program);
                e.label = f != nullptr && !FixedItems::label(f).empty() ? std::string(FixedItems::label(f)) : e.module;
            }
            entries.push_back(std::move(e));
        }
    } catch (const std::bad_alloc&) {
        return -1;  // no dialog: the table stays as it is
    }
    if (const int16_t changed = g_hooks.configure(entries); changed <= 0) return changed;
    // The new table is made beside the old one, then put in its place.
    std::array<uint8_t, kTableBytes> made{};
    int n = 0;
    const size_t shown = std::min(entries.size(), static_cast<size_t>(kMaxEntries));
    for (size_t i = 0; i < shown; ++i) {
        const Entry& e = entries[i];
        const auto menu = static_cast<int16_t>(std::abs(e.menu));
        int16_t program = e.program;
        std::string file;  // "NAME.DLL" and its module: held in place
        const int16_t rc = program > 0 ? program_file(program, file) : kUnknownProgram;
        if (rc != 0 && rc != kUnknownProgram) {
            // The program table could not be read: no entry is stored as
            // "not usable" for it, the table stays as it was.
            tell_not_stored();
            return rc < 0 ? rc : int16_t{-1};
        }
        const std::string m = rc == 0 ? module_of(file) : std::string();
        if (m.empty()) program = 0;
        if (menu == 0 && program == 0) continue;  // would end the table
        write_parts(made.data() + static_cast<std::ptrdiff_t>(n) * kEntrySize, menu, e.label, program,
                    m.empty() ? std::string_view(e.module) : std::string_view(m));
        ++n;
    }
    std::memcpy(t.slot(1), made.data(), made.size());
    t.mark_changed();
    r.count = static_cast<int16_t>(n);
    r.pending = 0;
    // A table not stored is told, never taken as done; the entries stay in
    // use and the switch's deletion stores them again.
    const int16_t stored = store(r, t);
    if (stored < 0) tell_not_stored();
    return stored;
}

void list(SwitchRecord& r) {
    note(kTxtListBegin, "");
    Table t(r);
    for (int i = 1; t.ok() && i <= r.count; ++i) {
        const uint8_t* e = t.slot(i);
        const std::string_view label = entry_label(e), module = entry_module(e);
        char buf[128];
        std::snprintf(buf, sizeof buf, "%4d%6d %-40.*s%6d %-8.*s", i, entry_menu(e), static_cast<int>(label.size()),
                      label.data(), entry_program(e), static_cast<int>(module.size()), module.data());
        note_line(buf);
    }
    note(kTxtListEnd, "");
}

void deleted(SwitchRecord& r) {
    if (r.attributes & kAttrMask) {
        const int16_t one = 1;
        int16_t zero = 0;
        POZ_CALL(kMsgStart, r.header.handle, const_cast<int16_t*>(&one), &zero);
    }
    if (r.vmb <= 0) return;
    int16_t stored = 0;
    if (unread(r)) {
        set_unread(r, false);  // the stored table stays as it is
    } else {
        Table t(r);
        if (t.ok()) stored = store(r, t);
    }
    const int16_t freed = VMB_DEL(r.vmb);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%8d%8d", stored, freed);
    note(kTxtVmbFreed, buf);
    r.vmb = 0;
}

int32_t switch_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(SwitchRecord));
    auto& r = *static_cast<SwitchRecord*>(record);
    const auto* words = static_cast<const int16_t*>(a);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(&r) + sizeof(screen::PozHeader), 0,
                        sizeof r - sizeof(screen::PozHeader));
            return 0;
        case screen::kPozMsgDeleted: deleted(r); return 0;
        case kMsgDefine: return a ? define(r, static_cast<const uint8_t*>(a)) : -1;
        case kMsgCopy:
            if (a) std::memcpy(a, r.name, 36);
            return 0;
        case kMsgConfigure: return configure(r);
        case kMsgMenu: return words ? menu(r, words[0], words[2]) : -1;
        case kMsgMark: {
            if (!words) return -1;
            Table t(r);
            return t.ok() ? mark(r, t, words[0], words[1], words[2]) : -1;
        }
        case kMsgPendingInfo: {
            if (!a) return -1;
            auto* out = static_cast<uint8_t*>(a);
            int16_t program = 0;
            std::array<char, kModuleLen> module{};
            std::string_view name(module.data(), 0);  // blank without a pending entry
            int16_t klass = kNoPending;
            if (r.pending > 0) {
                Table t(r);
                if (t.ok()) {
                    const uint8_t* e = t.slot(r.pending);
                    program = entry_program(e);
                    name = entry_module(e);
                    std::copy(name.begin(), name.end(), module.begin());
                    name = std::string_view(module.data(), name.size());  // the block is let go below
                    klass = program > 0 ? program_info(1, program) : int16_t{0};
                }
            }
            put_le16(out, static_cast<uint16_t>(program));
            velk::set_field(reinterpret_cast<char*>(out + 2), kModuleLen, name);
            put_le16(out + 10, static_cast<uint16_t>(klass));
            return 0;
        }
        case kMsgStart: {
            Table t(r);
            return t.ok() ? start_pending(r, t, words ? words[0] : int16_t{0}) : -1;
        }
        case kMsgStartNumber: {
            if (!a || !b) return -1;
            const int16_t mode = *static_cast<const int16_t*>(a);
            const int16_t number = *static_cast<const int16_t*>(b);
            const int16_t known = program_info(0, number);
            if (known < 0) return known;
            const int16_t st = request(mode, number);
            if (st < 0) return st;
            {
                Table t(r);
                if (t.ok()) mark(r, t, 1, 0, number);
            }
            record_path(r.start[kWordCadRecord]);
            return 0;
        }
        case kMsgAttributes:
            if (a) r.attributes = static_cast<int16_t>(*static_cast<const int16_t*>(a) & kAttrMask);
            return 0;
        case kMsgList: list(r); return 0;
        case kMsgEmpty: {
            const uint8_t zero[2] = {0, 0};
            {
                Table t(r);
                if (t.ok()) t.clear_from(1);
            }
            r.count = 0;
            r.pending = 0;
            set_unread(r, false);  // emptied on purpose: known to be empty
            return velk::remember::write_record(kConfigKind, r.start[kWordRecord], zero, 2);
        }
        case kMsgNothing:
        default: return 0;
    }
}

// The switch object behind a handle, or nullptr.
SwitchRecord* switch_record(int16_t handle) {
    velk::addr32_t addr = 0;
    if (handle <= 0 || POZ_ZEIG(handle, addr) != 0 || addr == 0) return nullptr;
    auto* r = velk::from_addr<SwitchRecord>(addr);
    const PozHandler mine = switch_handler;
    return r->header.handler == static_cast<velk::addr32_t>(reinterpret_cast<uintptr_t>(mine)) ? r : nullptr;
}

int16_t send(int16_t message, int16_t handle, const int16_t (&words)[3]) {
    if (switch_record(handle) == nullptr) return screen::kPozUnknown;
    int16_t w[3] = {words[0], words[1], words[2]};
    int16_t zero = 0;
    return static_cast<int16_t>(POZ_CALL(message, handle, w, &zero));
}

}  // namespace

std::vector<Entry> decode_table(const uint8_t* bytes, int32_t length) {
    std::vector<Entry> out;
    for (int32_t off = 0; off + kEntrySize <= length && out.size() < static_cast<size_t>(kMaxEntries);
         off += kEntrySize) {
        if (is_end(bytes + off)) break;
        out.push_back(read_entry(bytes + off));
    }
    return out;
}

std::vector<uint8_t> encode_table(const std::vector<Entry>& entries) {
    const size_t n = std::min(entries.size(), static_cast<size_t>(kMaxEntries));
    std::vector<uint8_t> rec(std::max(n, static_cast<size_t>(kMinStoredEntries)) * kEntrySize, 0);
    for (size_t i = 0; i < n; ++i) write_entry(rec.data() + i * kEntrySize, entries[i]);
    return rec;
}

bool plain_module_name(const std::string& name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void set_program_file_hook(ProgramFileHook fn) { g_hooks.program_file = fn; }
void set_program_info_hook(ProgramInfoHook fn) { g_hooks.program_info = fn; }
void set_request_hook(RequestHook fn) { g_hooks.request = fn; }
void set_request_by_name_hook(RequestByNameHook fn) { g_hooks.request_by_name = fn; }
void set_start_code_hook(StartCodeHook fn) { g_hooks.start_code = fn; }
// Another keeper of the menu path: what the last one could not store is
// no longer known.
void set_cad_path_hook(CadPathHook fn) {
    g_hooks.cad_path = fn;
    g_stale_path = 0;
}
void set_wait_key_hook(WaitKeyHook fn) { g_hooks.wait_key = fn; }
void set_choose_hook(ChooseHook fn) { g_hooks.choose = fn; }
void set_configure_hook(ConfigureHook fn) { g_hooks.configure = fn; }
void set_redraw_menu_hook(RedrawMenuHook fn) { g_hooks.redraw_menu = fn; }
void reset_hooks() {
    g_hooks = Hooks{};
    g_stale_path = 0;
}

}  // namespace velk::modswitch

using namespace velk::modswitch;

void QUER_SINI(const int16_t&, int16_t* start_block) {
    if (start_block == nullptr) return;
    const int16_t defaults[7] = {1, 0, 0, 0, 0, 0, 20000};
    std::memcpy(start_block, defaults, sizeof defaults);
}

int16_t QUER_INI(const int16_t& mode, const int16_t* start_block) {
    if (start_block == nullptr) return -1;
    if (start_block[0] != 1) {
        if (g_hooks.wait_key) g_hooks.wait_key();
        return -1;
    }
    if (mode != 0) return -1;
    const int16_t reserved = 0, flags = screen::kPozNamed, window = 0, size = 0;
    const PozHandler handler = switch_handler;
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h <= 0) return -1;
    // The name is kept zero-filled so that it is found by name ("QSTART").
    uint8_t definition[26] = {'Q', 'S', 'T', 'A', 'R', 'T'};
    std::memcpy(definition + 10, start_block, 14);
    int16_t zero = 0;
    if (POZ_CALL(kMsgDefine, h, definition, &zero) != 0) {
        POZ_LOE(h);
        return -1;
    }
    return h;
}

void QUER_ZU(const int16_t& mode, const int16_t& handle) {
    if (mode == 0 && switch_record(handle) != nullptr) POZ_LOE(handle);
}

int16_t QUER_MEN(const int16_t& menu_number, const int16_t& handle, const int16_t& a, const int16_t& b) {
    if (handle <= 0) return handle;
    return send(kMsgMenu, handle, {menu_number, a, b});
}

int16_t QUER_KENN(const int16_t& mode, const int16_t& handle, const int16_t& a, const int16_t& b) {
    if (handle <= 0) return handle;
    return send(kMsgMark, handle, {mode, a, b});
}

int16_t QUER_INFO(const int16_t&, const int16_t& handle, int16_t& program, int16_t& klass) {
    klass = 0;
    if (switch_record(handle) == nullptr) return -1;
    uint8_t info[12] = {};
    int16_t zero = 0;
    POZ_CALL(kMsgPendingInfo, handle, info, &zero);
    const int16_t p = velk::get_i16(info);
    const int16_t k = velk::get_i16(info + 10);
    if (k == kNoPending && p == 0) return -1;
    program = p;
    klass = k;
    return 0;
}

int16_t QUER_PEND(const int16_t&, const int16_t& handle, const int16_t& key) {
    if (key != kRequested) return -1;
    SwitchRecord* r = switch_record(handle);
    if (r != nullptr && r->pending > 0) return 0;
    const int16_t st = request(kReturnAction, 0);
    return st < 0 ? st : int16_t{1};
}

int16_t QUER_IPRO(const int16_t&, const int16_t& handle, const int16_t& mode, const int16_t& program) {
    if (switch_record(handle) == nullptr) return 0;
    int16_t m = mode, p = program;
    return POZ_CALL(kMsgStartNumber, handle, &m, &p) == 0 ? kRequested : int16_t{0};
}

int16_t QUER_ATTR(const int16_t&, const int16_t& handle, const int16_t& attributes) {
    if (switch_record(handle) == nullptr) return 0;
    int16_t attr = static_cast<int16_t>(attributes & kAttrMask);
    int16_t zero = 0;
    POZ_CALL(kMsgAttributes, handle, &attr, &zero);
    return 0;
}
