// Menu bars and their pull-down sub-menus.
#include "velk/menus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block/vmb.h"
#include "platform/loader.h"
#include "dialogs_internal.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/help.h"
#include "velk/keynames.h"
#include "velk/msgbox.h"
#include "velk/texts.h"

namespace velk::menus {
namespace {

constexpr int16_t kTxtSubError = 22051;   // "Menüfehler (Untermenü): Eintrag #"
constexpr int16_t kTxtBarError = 22052;   // "Menüfehler (Hauptmenü): Eintrag #"
constexpr int16_t kTxtTooLong = 22053;    // "*** Zu lange Untermenues"
constexpr int16_t kTxtBadCode = 22054;    // "*** Menüfehler Flag oder Funktionswert:"
constexpr int16_t kTxtBadNumber = 22055;  // "*** Menüfehler Flag oder Menünummer:"
constexpr int kTextEntry = 62, kBarTextEntry = 64;
constexpr int16_t kAttrNormal = 5, kAttrHot = 21, kAttrBlocked = 22, kAttrHeading = 23;
constexpr int16_t kFieldBase = 10000;

constexpr int16_t kTxtSwitchNew = 22056;      // "PMENU-Status neu anlegen"
constexpr int16_t kTxtSwitchRead = 22057;     // "PMENU-Status gelesen"
constexpr int16_t kTxtSwitchChanged = 22058;  // "PMENU-Status verändern"
constexpr int16_t kTxtListing = 22059;        // heading of a sub-menu listing
constexpr int16_t kTxtCadMenu = 22060;        // "Untermenü:"
constexpr int16_t kSwitchRecord = 12111, kProjectFile = 2;

int g_bars = 0;
int g_key_names = -1;  // the key-name switch; -1 until it is read

// Reads the key-name switch from the project file; a missing record is
// created with 1.
void read_switch() {
    int16_t value = 0;
    if (CNFLES(kProjectFile, kSwitchRecord, &value, int16_t{2}) == 2) {
        dialogs::protocol(kTxtSwitchRead);
        g_key_names = value != 0 ? 1 : 0;
        return;
    }
    dialogs::protocol(kTxtSwitchNew);
    g_key_names = 1;
    value = 1;
    CNFSHR(kProjectFile, kSwitchRecord, &value, int16_t{2});
}

bool key_names_shown() {
    if (g_key_names < 0) read_switch();
    return g_key_names > 0;
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::string label_text(const char* label) {
    std::string s(label, strnlen(label, 52));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The label without its "&" characters.
std::string display_of(const char* label) {
    std::string out;
    for (char c : label_text(label))
        if (c != '&') out += c;
    return out;
}

// The key code of the letter after the first "&" (upper case), 0 without one.
int16_t hot_letter_of(const char* label) {
    const std::string s = label_text(label);
    const size_t amp = s.find('&');
    if (amp == std::string::npos || amp + 1 >= s.size()) return 0;
    const char c = s[amp + 1];
    const int16_t mode = 0, one = 1;
    return TAST_KODE(mode, &c, 1, one);
}

int16_t upper_key(int16_t k) {
    if (k >= 'a' && k <= 'z') return static_cast<int16_t>(k - 32);
    if (k == 132) return 142;
    if (k == 148) return 153;
    if (k == 129) return 154;
    return k;
}
int16_t lower_key(int16_t k) {
    if (k >= 'A' && k <= 'Z') return static_cast<int16_t>(k + 32);
    if (k == 142) return 132;
    if (k == 153) return 148;
    if (k == 154) return 129;
    return k;
}

void protocol_with(int16_t n, const std::string& tail) { velk::texts::protocol_line(dialogs::text_line(n) + tail); }

void error_box(int16_t n, const std::string& label) {
    const int16_t kind = 0, position = 0, help = -1, object = 0, length = static_cast<int16_t>(label.size());
    MLD_ALLG(kind, position, n, label.empty() ? " " : label.c_str(),
             static_cast<int32_t>(std::max<size_t>(label.size(), 1)), length, help, object);
}

bool text_exists(int16_t n) {
    if (n <= 0) return false;
    addr32_t at = 0;
    int16_t length = 0;
    PTIND(n, at, length);
    return length > 0;
}

std::vector<uint8_t> text_bytes(int16_t n) {
    addr32_t at = 0;
    int16_t length = 0;
    PTIND(n, at, length);
    if (length <= 0) return {};
    std::vector<uint8_t> out(static_cast<size_t>(length));
    const int16_t offset = 0;
    PTX_LESB(n, offset, out.data(), length);
    return out;
}

// ---- Sub-menus ----

SubMenu* sub_of(int16_t handle) {
    addr32_t at = 0;
    if (handle <= 0 || POZ_ZEIG(handle, at) < 0 || at == 0) return nullptr;
    auto* m = from_addr<SubMenu>(at);
    return std::strncmp(m->name, "PME", 3) == 0 ? m : nullptr;
}

// The entries of a block, fixed for the duration of one use.
template <typename T>
struct Fixed {
    int16_t block;
    T* at = nullptr;
    explicit Fixed(int16_t b) : block(b) {
        addr32_t a = 0;
        if (block > 0 && VMB_FIX(block, a) == 0) at = from_addr<T>(a);
    }
    ~Fixed() {
        if (at != nullptr) {
            const uint8_t changed = 1;
            VMB_FLY_WC(block, changed);
        }
    }
    Fixed(const Fixed&) = delete;
    Fixed& operator=(const Fixed&) = delete;
};
using Entries = Fixed<SubEntry>;
using BarEntries = Fixed<BarEntry>;

// Whether an entry holds the handle of a sub-menu object.
bool holds_sub(const SubEntry& x) { return (x.flags & kNested) != 0 && x.code > 0; }
bool holds_sub(const BarEntry& x) { return (x.has_sub & 1) != 0 && x.code > 0; }

// The sub-menu handles of a block's entries, in entry order. The block is
// released again before the caller sends them messages (which may fix it).
template <typename T>
std::vector<int16_t> sub_handles(int16_t block, int16_t count) {
    std::vector<int16_t> out;
    Fixed<T> e(block);
    for (int16_t i = 0; e.at != nullptr && i < count; ++i)
        if (holds_sub(e.at[i])) out.push_back(e.at[i].code);
    return out;
}

// Sends a message to each handle in turn until one answers as `wanted`
// says: that handle's answer, or 0 when none does.
template <typename Wanted>
int16_t first_answer(const std::vector<int16_t>& handles, int16_t message, void* a, void* b, Wanted wanted) {
    for (int16_t h : handles) {
        const int16_t r = static_cast<int16_t>(POZ_CALL(message, h, a, b));
        if (wanted(r)) return r;
    }
    return 0;
}

bool selectable(const SubEntry& e) { return (e.flags & (kSeparator | kHeading | kBlocked)) == 0; }

int16_t key_name_length(const SubEntry& e) {
    if (e.hot_key == 0 || e.hot_key == e.hot_letter) return 0;
    char name[16];
    int16_t length = 0;
    const int16_t mode = 100;
    return TAST_NAME(mode, e.hot_key, name, sizeof name, length) == 0 ? length : int16_t{0};
}

std::string key_name(const SubEntry& e) {
    if (e.hot_key == 0 || e.hot_key == e.hot_letter) return {};
    char name[16];
    int16_t length = 0;
    const int16_t mode = 100;
    if (TAST_NAME(mode, e.hot_key, name, sizeof name, length) != 0) return {};
    return std::string(name, static_cast<size_t>(std::clamp<int16_t>(length, 0, 16)));
}

void box_size(SubMenu& m, int16_t& rows, int16_t& columns) {
    const bool shown = key_names_shown();
    Entries e(m.block);
    rows = static_cast<int16_t>(m.count + 2);
    int best = -1, label = 0, keys = 0;
    for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
        if ((e.at[i].flags & kSeparator) != 0) continue;
        const int l = static_cast<int>(display_of(e.at[i].label).size()), k = shown ? key_name_length(e.at[i]) : 0;
        if (l + k >= best) best = l + k, label = l, keys = k;
    }
    columns = static_cast<int16_t>(label + 6 + (keys > 0 ? keys + 1 : 0));
}

SubEntry sub_entry_of(const uint8_t* p) {
    SubEntry x{};
    std::memcpy(x.label, p, 52);
    x.flags = le16(p + 52);
    x.hot_key = static_cast<int16_t>(le16(p + 54));
    x.help = static_cast<int16_t>(le16(p + 56));
    x.anchor = static_cast<int16_t>(le16(p + 58));
    x.code = static_cast<int16_t>(le16(p + 60));
    x.hot_letter = hot_letter_of(x.label);
    return x;
}

// The object (bit 0) and its entries (bit 1) on the protocol unit.
void list_sub(SubMenu& m, int16_t bits) {
    char line[160];
    velk::texts::protocol_line(dialogs::text_line(kTxtListing));
    if ((bits & 1) != 0) {
        std::snprintf(line, sizeof line, "%5d%5d%4d   %-9.9s%5d", m.capacity, m.window, m.block, m.name, m.head.handle);
        velk::texts::protocol_line(line);
    }
    if ((bits & 2) == 0) return;
    {
        Entries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
            const SubEntry& x = e.at[i];
            std::snprintf(line, sizeof line, "%4d%6d%6d%6d%6d%6d%6d  ", i + 1, x.flags, x.hot_letter, x.hot_key, x.help,
                          x.anchor, x.code);
            velk::texts::protocol_line(line + label_text(x.label));
        }
    }
    for (int16_t h : sub_handles<SubEntry>(m.block, m.count)) {
        int16_t none = 0;
        POZ_CALL(int16_t{9999}, h, &bits, &none);
    }
}

void delete_sub(int16_t handle);

int32_t sub_handler(const int16_t& message, void* record, void* a, void* b);

int16_t setup_sub(SubMenu& m, int16_t text) {
    std::snprintf(m.name, sizeof m.name, "PME%5d", static_cast<int>(text));
    const std::vector<uint8_t> t = text_bytes(text);
    const int entries = static_cast<int>(t.size()) / kTextEntry;
    const int bytes = entries * 64;
    if (bytes > 4096) {
        char number[16];
        std::snprintf(number, sizeof number, "%6d", static_cast<int>(text));
        protocol_with(kTxtTooLong, number);
    }
    const int size = std::max((std::min(bytes, 4096) + 255) / 256 * 256, 256);
    m.capacity = static_cast<int16_t>(size / 64);
    m.count = static_cast<int16_t>(std::min(entries, static_cast<int>(m.capacity)));
    m.block = VMB_RES(static_cast<int16_t>(size));
    if (m.block < 0) return m.block;
    std::vector<std::string> errors;
    {
        Entries e(m.block);
        if (e.at == nullptr) return -1;
        std::memset(e.at, 0, static_cast<size_t>(size));
        for (int16_t i = 0; i < m.count; ++i) {
            SubEntry& x = e.at[i];
            x = sub_entry_of(t.data() + static_cast<size_t>(i) * kTextEntry);
            if ((x.flags & kCommand) != 0 && x.code == 0) {
                x.flags = static_cast<uint16_t>((x.flags & ~kCommand) | kHeading);
                protocol_with(kTxtBadCode, label_text(x.label));
                errors.push_back(label_text(x.label));
            } else if ((x.flags & kNested) != 0 && !text_exists(x.code)) {
                x.flags = static_cast<uint16_t>((x.flags & ~kNested) | kCommand);
                protocol_with(kTxtBadNumber, label_text(x.label));
                errors.push_back(label_text(x.label));
            }
        }
    }
    for (const std::string& label : errors) error_box(kTxtSubError, label);
    for (int16_t i = 0; i < m.count; ++i) {
        int16_t nested_text = 0;
        {
            Entries e(m.block);
            if (e.at == nullptr || !holds_sub(e.at[i])) continue;
            nested_text = e.at[i].code;
        }
        const int16_t h = new_submenu(1, m.head.window, nested_text);
        Entries e(m.block);
        if (e.at != nullptr) e.at[i].code = h > 0 ? h : int16_t{0};
    }
    return m.head.handle;
}

// Deletes entry i and tidies separators and headings around it.
void remove_entry(SubMenu& m, SubEntry* e, int16_t i) {
    auto erase = [&](int16_t k) {
        if (k < 0 || k >= m.count) return;
        std::memmove(&e[k], &e[k + 1], static_cast<size_t>(m.count - k - 1) * sizeof(SubEntry));
        --m.count;
    };
    auto sep = [&](int16_t k) { return k >= 0 && k < m.count && (e[k].flags & kSeparator) != 0; };
    auto head = [&](int16_t k) { return k >= 0 && k < m.count && (e[k].flags & kHeading) != 0; };
    erase(i);
    if (i < m.count && sep(i)) {
        if (head(i - 1)) {
            erase(i - 1);
            --i;
        }
        if (sep(i) && sep(i - 1)) erase(i);
        if (sep(0)) erase(0);
    }
    if (m.count > 0 && sep(m.count - 1)) erase(static_cast<int16_t>(m.count - 1));
    if (m.count > 0 && head(m.count - 1)) erase(static_cast<int16_t>(m.count - 1));
    if (m.count > 0 && sep(m.count - 1)) erase(static_cast<int16_t>(m.count - 1));
}

// Entry operation: rec[0] flag word out, rec[1] code.
int16_t entry_operation(SubMenu& m, int16_t* rec, int16_t mode) {
    const int16_t code = static_cast<int16_t>(std::abs(rec[1]));
    rec[0] = 0;
    char own[10];
    std::snprintf(own, sizeof own, "PME%5d", static_cast<int>(code));
    if (std::strncmp(own, m.name, sizeof own) == 0) return 3;
    int16_t target = -1, result = 0;
    int16_t nested_handle = 0;
    {
        Entries e(m.block);
        if (e.at == nullptr) return 0;
        for (int16_t i = 0; i < m.count && target < 0; ++i) {
            SubEntry& x = e.at[i];
            if ((x.flags & kNested) != 0) {
                nested_handle = x.code;
                int16_t inner[2] = {0, rec[1]};
                int16_t md = mode;
                const int16_t r = static_cast<int16_t>(POZ_CALL(int16_t{121}, x.code, inner, &md));
                if (r == 1 || r == 2) {
                    rec[0] = inner[0];
                    return 2;
                }
                if (r == 3) target = i, result = 2;
                continue;
            }
            if (std::abs(x.code) == code) target = i, result = 1;
        }
        if (target < 0) return 0;
        SubEntry& x = e.at[target];
        const bool checkable = (x.flags & kCheckable) != 0;
        switch (mode) {
            case 0: rec[0] = checkable && (x.flags & kChecked) != 0 ? 1 : 0; break;
            case 1:
                if (checkable) x.flags ^= kChecked;
                rec[0] = checkable && (x.flags & kChecked) != 0 ? 1 : 0;
                break;
            case 2:
                if (checkable) x.flags |= kChecked;
                rec[0] = checkable && (x.flags & kChecked) != 0 ? 1 : 0;
                break;
            case 3: x.flags &= static_cast<uint16_t>(~kChecked); break;
            case 4: x.flags |= kBlocked; break;
            case 5: x.flags &= static_cast<uint16_t>(~kBlocked); break;
            case 6:
                if ((x.flags & kNested) == 0)
                    nested_handle = 0;
                else
                    nested_handle = x.code;
                remove_entry(m, e.at, target);
                break;
            case 7: rec[0] = checkable ? 1 : 0; break;
            default: break;
        }
    }
    if (mode == 6 && nested_handle > 0) delete_sub(nested_handle);
    return result;
}

void draw_entry(SubMenu& m, const SubEntry& x, int16_t i, int16_t columns, bool keys) {
    const int16_t inner = static_cast<int16_t>(columns - 2);
    if ((x.flags & kSeparator) != 0) {
        const std::string line(static_cast<size_t>(inner), static_cast<char>(196));
        BTEXTFD(i, int16_t{0}, kAttrNormal, line.data(), static_cast<int32_t>(line.size()));
        return;
    }
    const int16_t attr = (x.flags & kHeading) != 0   ? kAttrHeading
                         : (x.flags & kBlocked) != 0 ? kAttrBlocked
                                                     : kAttrNormal;
    std::string row(static_cast<size_t>(inner), ' ');
    if ((x.flags & kChecked) != 0) row[1] = '*';
    const std::string label = display_of(x.label);
    row.replace(2, std::min(label.size(), row.size() - 2), label.substr(0, row.size() - 2));
    if (keys) {
        const std::string k = key_name(x);
        const int end = columns - 4;  // the key name ends in box column columns - 3
        if (!k.empty() && end - static_cast<int>(k.size()) >= 2)
            row.replace(static_cast<size_t>(end - static_cast<int>(k.size())), k.size(), k);
    }
    if ((x.flags & kNested) != 0) row.back() = static_cast<char>(16);
    BTEXTFD(i, int16_t{0}, attr, row.data(), static_cast<int32_t>(row.size()));
    if (selectable(x)) {
        const std::string s = label_text(x.label);
        const size_t amp = s.find('&');
        if (amp != std::string::npos && amp + 1 < s.size()) {
            const int16_t at = static_cast<int16_t>(2 + amp);
            const char c = s[amp + 1];
            BTEXTFD(i, at, kAttrHot, &c, 1);
        }
    }
    (void)m;
}

int16_t first_selectable(const SubEntry* e, int16_t n, int16_t from, int step) {
    for (int16_t k = 0; k < n; ++k) {
        const int16_t i = static_cast<int16_t>(((from + step * k) % n + n) % n);
        if (selectable(e[i])) return i;
    }
    return -1;
}

// Shows the box at the position record and runs the choice loop.
int16_t show_sub(SubMenu& m, int16_t* position, int16_t wait_mode) {
    if (m.count <= 0) return 1;
    int16_t rows = 0, columns = 0;
    box_size(m, rows, columns);
    const BoxPlace p =
        place_box(position[0], position[1], position[2], rows, columns, BF_INFO(int16_t{101}), BF_INFO(int16_t{102}));
    const int16_t framed = 1;
    const int16_t window =
        SWIND(static_cast<int16_t>(p.row + 1), static_cast<int16_t>(p.column + 1), static_cast<int16_t>(rows - 2),
              static_cast<int16_t>(columns - 2), kAttrNormal, framed);
    if (window < 0) return 1;
    m.window = window;
    const bool keys = key_names_shown();
    {
        Entries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) draw_entry(m, e.at[i], i, columns, keys);
    }
    TASTEB(int16_t{0}, int16_t{3}, static_cast<int16_t>(m.count + 4));
    {
        Entries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
            if (!selectable(e.at[i])) continue;
            const int16_t code = static_cast<int16_t>(kFieldBase + i + 1), relative = 1, one = 1, left = 0;
            TASTDEF(relative, i, left, one, static_cast<int16_t>(columns - 2), code);
            if (e.at[i].hot_letter != 0) TASTHOT(code, upper_key(e.at[i].hot_letter), lower_key(e.at[i].hot_letter));
        }
    }
    TASTDWI(int16_t{0}, int16_t{-kFieldBase});
    TASTDWI(int16_t{1}, int16_t{-(kFieldBase - 1)});
    int16_t current = 0;
    {
        Entries e(m.block);
        current = e.at == nullptr ? -1 : first_selectable(e.at, m.count, 0, 1);
    }
    auto highlight = [&](int16_t i) {
        if (i >= 0) BATTZ(i, int16_t{0}, static_cast<int16_t>(columns - 2), int16_t{-2});
    };
    highlight(current);
    // A start key opens a nested sub-menu: the one with that hot key, or the
    // first whose own entries know it (it gets the key as its start key).
    int16_t opening = -1, opening_key = 0;
    const int16_t start = position[3];
    if (start != 0 && start != 800 && start != 259 && start != 258 && start != 27 && start != 13 &&
        start != kFieldBase) {
        std::vector<std::pair<int16_t, int16_t>> nested;  // entry, handle
        {
            Entries e(m.block);
            for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
                if (!holds_sub(e.at[i])) continue;
                if (opening < 0 && e.at[i].hot_key == start) opening = i;
                nested.emplace_back(i, e.at[i].code);
            }
        }
        for (size_t n = 0; opening < 0 && n < nested.size(); ++n) {
            int16_t rec[3] = {start, 0, 0};
            if (POZ_CALL(int16_t{120}, nested[n].second, rec, nullptr) == 2) {
                opening = nested[n].first;
                opening_key = start;
            }
        }
    }
    int16_t result = 1;
    for (;;) {
        int16_t chosen = -1, nested_start = 0;
        if (opening >= 0) {
            chosen = opening;
            nested_start = opening_key;
            opening = -1;
        } else {
            int16_t k = INKEY(wait_mode);
            if (k == 902) k = 27;
            if (k == 258 || k == 259 || k == 27 || k == 800) {
                position[3] = k;
                result = 1;
                break;
            }
            if (k == -(kFieldBase - 1)) {
                position[3] = kFieldBase;
                result = 1;
                break;
            }
            if (k == -kFieldBase) continue;
            Entries e(m.block);
            if (e.at == nullptr) break;
            int16_t next = current;
            if (k == 266) next = first_selectable(e.at, m.count, 0, 1);
            if (k == 267) next = first_selectable(e.at, m.count, static_cast<int16_t>(m.count - 1), -1);
            if (k == 256 && current >= 0) next = first_selectable(e.at, m.count, static_cast<int16_t>(current - 1), -1);
            if (k == 257 && current >= 0) next = first_selectable(e.at, m.count, static_cast<int16_t>(current + 1), 1);
            if (k == 272) {
                if (current >= 0 && e.at[current].help != 0)
                    HLF_ZEIG(e.at[current].help, e.at[current].anchor);
                else
                    BEEP();
                continue;
            }
            if (next != current) {
                highlight(current);
                current = next;
                highlight(current);
                continue;
            }
            if (k == 13 && current >= 0) k = static_cast<int16_t>(-(kFieldBase + current + 1));
            const int16_t ak = static_cast<int16_t>(std::abs(k));
            if (ak > kFieldBase && ak <= kFieldBase + m.count && selectable(e.at[ak - kFieldBase - 1])) {
                chosen = static_cast<int16_t>(ak - kFieldBase - 1);
            } else {
                int16_t wanted = upper_key(k);
                for (int16_t i = 0; i < m.count; ++i)
                    if (selectable(e.at[i]) && e.at[i].hot_key != 0 && e.at[i].hot_key == k)
                        wanted = e.at[i].hot_letter;
                for (int16_t i = 0; i < m.count && chosen < 0; ++i)
                    if (selectable(e.at[i]) && e.at[i].hot_letter != 0 && e.at[i].hot_letter == wanted) chosen = i;
            }
            if (chosen < 0) continue;
        }
        Entries e(m.block);
        if (e.at == nullptr) break;
        SubEntry& x = e.at[chosen];
        if ((x.flags & kNested) == 0) {
            if ((x.flags & (kStaysOpen | kCheckable)) == (kStaysOpen | kCheckable)) {
                x.flags ^= kChecked;
                draw_entry(m, x, chosen, columns, keys);
                if (chosen == current) highlight(current);
                continue;
            }
            position[3] = x.code;
            result = 0;
            break;
        }
        if (chosen != current) {  // the entry stays inverse while its box is open
            highlight(current);
            current = chosen;
            highlight(current);
        }
        int16_t nested[4] = {static_cast<int16_t>(p.row + 1 + chosen), static_cast<int16_t>(p.column + columns - 2),
                             static_cast<int16_t>(p.column + 2), nested_start};
        const int16_t nested_handle = x.code;
        const int16_t r = static_cast<int16_t>(POZ_CALL(int16_t{130}, nested_handle, nested, &wait_mode));
        if (r != 1) {
            position[3] = nested[3];
            result = r;
            break;
        }
        if (nested[3] == 800) continue;
        if (nested[3] == kFieldBase) {
            // A click outside the nested box: on this box the loop goes on,
            // elsewhere the caller looks at the mouse.
            int16_t r = 0, c = 0;
            MZPOS(int16_t{0}, r, c);
            if (r >= p.row && r < p.row + rows && c >= p.column && c < p.column + columns) continue;
        }
        position[3] = nested[3];
        result = 1;
        break;
    }
    TASTER();
    RWIND();
    m.window = 0;
    return result;
}

void delete_sub(int16_t handle) {
    int16_t a = 0, b = 0;
    POZ_CALL(screen::kPozMsgPurge, handle, &a, &b);
}

// Gives a block room for `more` further entries: a new block of the grown
// size takes the old entries. 0, or the status of a failed reservation
// (the old block and capacity stay).
int16_t enlarge(int16_t& block, int16_t& capacity, int16_t more, int16_t entry_size) {
    char line[96];
    std::snprintf(line, sizeof line, "1. VMB_Resize IU,MMEN,N,IL:%6d%6d%6d%6d", block, capacity, more, entry_size);
    velk::texts::protocol_line(line);
    const int old_bytes = capacity * entry_size;
    const int size = std::min(entry_size * (capacity + more) / 256 * 256 + 256, 4096);
    const int16_t new_capacity = static_cast<int16_t>(size / entry_size);
    const int16_t fresh = VMB_RES(static_cast<int16_t>(new_capacity * entry_size));
    if (fresh < 0) {
        std::snprintf(line, sizeof line, "*** Fehler beim Vergrößern des VMB:%6d", fresh);
        velk::texts::protocol_line(line);
        return fresh;
    }
    std::snprintf(line, sizeof line, "VMB vergrößern von%6d auf%6d", old_bytes, new_capacity * entry_size);
    velk::texts::protocol_line(line);
    addr32_t from = 0, to = 0;
    if (VMB_FIX(block, from) == 0 && VMB_FIX(fresh, to) == 0) {
        std::memset(from_addr<void>(to), 0, static_cast<size_t>(new_capacity * entry_size));
        std::memcpy(from_addr<void>(to), from_addr<void>(from), static_cast<size_t>(old_bytes));
    }
    const uint8_t changed = 1, unchanged = 0;
    VMB_FLY_WC(block, unchanged);
    VMB_FLY_WC(fresh, changed);
    VMB_DEL(block);
    block = fresh;
    capacity = new_capacity;
    std::snprintf(line, sizeof line, "2. VMB_Resize IU,MMEN,N,IL:%6d%6d%6d%6d", block, capacity, more, entry_size);
    velk::texts::protocol_line(line);
    return 0;
}

// Inserts entries (rec: flags, code, text; the 62-byte entry's address in
// rec[3..4] for mode 0) beside the entry with the code, here or in a nested
// sub-menu. 1 inserted, 0 the code was not found, -mode for a bad mode.
int16_t insert_sub(SubMenu& m, int16_t* rec, int16_t mode) {
    if (mode != 0 && mode != 1) return static_cast<int16_t>(-mode);
    std::vector<SubEntry> fresh;
    if (mode == 0) {
        addr32_t at = 0;
        std::memcpy(&at, rec + 3, 4);
        if (at == 0) return 0;
        fresh.push_back(sub_entry_of(from_addr<uint8_t>(at)));
    } else {
        const std::vector<uint8_t> t = text_bytes(rec[2]);
        for (size_t i = 0; i + kTextEntry <= t.size(); i += kTextEntry) fresh.push_back(sub_entry_of(&t[i]));
    }
    const int16_t code = static_cast<int16_t>(std::abs(rec[1]));
    int16_t position = -1;
    {
        Entries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count && position < 0; ++i)
            if ((e.at[i].flags & kNested) == 0 && std::abs(e.at[i].code) == code) position = i;
    }
    if (position < 0) {
        int16_t md = mode;
        return first_answer(sub_handles<SubEntry>(m.block, m.count), int16_t{123}, rec, &md,
                            [](int16_t r) { return r == 1; });
    }
    const int16_t n = static_cast<int16_t>(fresh.size());
    if (m.count + n > m.capacity &&
        enlarge(m.block, m.capacity, static_cast<int16_t>(m.count + n - m.capacity), 64) < 0)
        return -1;
    Entries e(m.block);
    if (e.at == nullptr) return -1;
    const int16_t take = static_cast<int16_t>(std::min<int>(n, m.capacity - m.count));
    const int16_t at = static_cast<int16_t>((rec[0] & 0x02) != 0 ? position : position + 1);
    std::memmove(&e.at[at + take], &e.at[at], static_cast<size_t>(m.count - at) * sizeof(SubEntry));
    for (int16_t i = 0; i < take; ++i) e.at[at + i] = fresh[static_cast<size_t>(i)];
    m.count = static_cast<int16_t>(m.count + take);
    return 1;
}

// Replaces the entry with the code (here or in a nested sub-menu) by the
// 62-byte entry whose address rec[3..4] holds. 1 changed, 0 not found.
int16_t change_sub(SubMenu& m, int16_t* rec) {
    addr32_t at = 0;
    std::memcpy(&at, rec + 3, 4);
    if (at == 0) return 0;
    const int16_t code = static_cast<int16_t>(std::abs(rec[1]));
    {
        Entries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
            SubEntry& x = e.at[i];
            if ((x.flags & kNested) != 0 || std::abs(x.code) != code) continue;
            x = sub_entry_of(from_addr<uint8_t>(at));
            if ((x.flags & kNested) != 0) x.flags = static_cast<uint16_t>((x.flags & ~kNested) | kCommand);
            return 1;
        }
    }
    int16_t none = 0;
    return first_answer(sub_handles<SubEntry>(m.block, m.count), int16_t{124}, rec, &none,
                        [](int16_t r) { return r == 1; });
}

int32_t sub_handler(const int16_t& message, void* record, void* a, void* b) {
    SubMenu& m = *static_cast<SubMenu*>(record);
    switch (message) {
        case 0:
            std::memset(m.name, 0, sizeof m.name);
            std::memcpy(m.name, "PMEUOBJ", 7);
            m.block = m.window = m.capacity = m.count = 0;
            return 0;
        case 5: return static_cast<int32_t>(sizeof(SubMenu));
        case 100: return setup_sub(m, *static_cast<int16_t*>(a));
        case 120: {
            auto* rec = static_cast<int16_t*>(a);
            const int16_t k = rec[0];
            {
                Entries e(m.block);
                for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
                    const SubEntry& x = e.at[i];
                    const bool match =
                        x.hot_key != 0 && (x.hot_key == k || x.hot_key == upper_key(k) || x.hot_key == lower_key(k));
                    if (match && (x.flags & kNested) != 0) return 2;
                    if (match && (x.flags & (kSeparator | kHeading)) == 0) {
                        rec[1] = static_cast<int16_t>(x.flags);
                        rec[2] = x.code;
                        return 1;
                    }
                }
            }
            return first_answer(sub_handles<SubEntry>(m.block, m.count), int16_t{120}, a, b,
                                [](int16_t r) { return r != 0; });
        }
        case 121: return entry_operation(m, static_cast<int16_t*>(a), *static_cast<int16_t*>(b));
        case 122: return m.count;
        case 123: return insert_sub(m, static_cast<int16_t*>(a), *static_cast<int16_t*>(b));
        case 124: return change_sub(m, static_cast<int16_t*>(a));
        case 125: {
            int16_t rows = 0, columns = 0;
            box_size(m, rows, columns);
            auto* out = static_cast<int16_t*>(a);
            out[0] = rows;
            out[1] = columns;
            return 0;
        }
        case 126: {
            Entries e(m.block);
            const bool last = *static_cast<int16_t*>(a) == 1;
            for (int16_t k = 0; e.at != nullptr && k < m.count; ++k) {
                const SubEntry& x = e.at[last ? m.count - 1 - k : k];
                if ((x.flags & kNested) != 0) {
                    const SubMenu* n = sub_of(x.code);
                    if (n != nullptr) return std::atoi(n->name + 3);
                }
                if ((x.flags & kCommand) != 0 && x.code != 0) return x.code;
            }
            return 0;
        }
        case 9999: list_sub(m, *static_cast<int16_t*>(a)); return 0;
        case 130:
        case 131: return show_sub(m, static_cast<int16_t*>(a), message == 131 ? int16_t{308} : int16_t{292});
        case screen::kPozMsgPurge: {
            for (int16_t h : sub_handles<SubEntry>(m.block, m.count)) delete_sub(h);
            if (m.block > 0) VMB_DEL(m.block);
            m.block = 0;
            m.count = 0;
            POZ_LOE(m.head.handle);
            return 0;
        }
        default: (void)b; return 0;
    }
}

// ---- Menu bars ----

constexpr uint16_t kBarRelative = 0x01;   // row and column are cells of the active window
constexpr uint16_t kBarOwnWindow = 0x02;  // the bar gets a window of its own
constexpr uint16_t kOwnWindowOpen = 0x8000;
constexpr int16_t kWaitBar = 292;

bool is_command(const BarEntry& x) { return (x.kind & 0x01) != 0; }

// Makes the bar's window active for drawing and the previous one active
// again afterwards; the nesting counter keeps the bar from reacting to the
// activations it causes itself.
struct InBarWindow {
    MenuBar& m;
    int16_t before;
    bool ok = true;  // false when the bar's window is gone: nothing is drawn
    explicit InBarWindow(MenuBar& bar) : m(bar), before(BFENAKT(int16_t{0}, int16_t{0})) {
        ++m.nesting;
        if (m.window > 0 && m.window != before) ok = BFENAKT(int16_t{2}, m.window) >= 0;
    }
    ~InBarWindow() {
        if (before > 0 && BFENAKT(int16_t{0}, int16_t{0}) != before) BFENAKT(int16_t{2}, before);
        --m.nesting;
    }
    InBarWindow(const InBarWindow&) = delete;
    InBarWindow& operator=(const InBarWindow&) = delete;
};

// The cell of the bar's first column in the window that holds it.
int16_t bar_row(const MenuBar& m) { return (m.flags & kBarOwnWindow) != 0 ? int16_t{0} : m.row; }
int16_t bar_column(const MenuBar& m) { return (m.flags & kBarOwnWindow) != 0 ? int16_t{0} : m.column; }

void fit_bar(MenuBar& m, BarEntry* e) {
    // Entries that cannot have one character and two blanks each are refused.
    while (m.count > 0 && m.count * 3 > m.width) --m.count;
    std::vector<int16_t> lengths;
    for (int16_t i = 0; i < m.count; ++i) lengths.push_back(static_cast<int16_t>(display_of(e[i].label).size()));
    fit_labels(lengths.data(), m.count, m.width);
    for (int16_t i = 0; i < m.count; ++i) e[i].display = lengths[static_cast<size_t>(i)];
}

// Column of entry i's label in the bar (from 1); its key field and
// highlight start one cell before it and are display + 2 wide.
int16_t entry_column(const MenuBar& m, const BarEntry* e, int16_t i) {
    int left = 1, right = m.width + 1;
    for (int16_t k = 0; k < m.count; ++k) {
        const int w = e[k].display + 2;
        if (e[k].placement == 1) {
            right -= w;
            if (k == i) return static_cast<int16_t>(right);
        } else {
            if (k == i) return static_cast<int16_t>(left);
            left += w;
        }
    }
    return 1;
}

// The entry whose cells hold bar column c (from 0), -1 for none.
int16_t entry_at(const MenuBar& m, const BarEntry* e, int c) {
    for (int16_t i = 0; i < m.count; ++i) {
        const int from = entry_column(m, e, i) - 1;
        if (c >= from && c < from + e[i].display + 2) return i;
    }
    return -1;
}

BarEntry bar_entry_of(const uint8_t* q) {
    BarEntry x{};
    std::memcpy(x.label, q, 52);
    x.kind = q[52] == 2 ? 0x02 : 0x01;
    x.hot_key = static_cast<int16_t>(le16(q + 54));
    x.placement = static_cast<int16_t>(le16(q + 56));
    x.help = static_cast<int16_t>(le16(q + 58));
    x.anchor = static_cast<int16_t>(le16(q + 60));
    x.code = static_cast<int16_t>(le16(q + 62));
    x.hot_letter = hot_letter_of(x.label);
    return x;
}

int16_t setup_bar(MenuBar& m, const int16_t* p) {
    // p: flags, text, kept, row, column, width, reserve, base
    const std::vector<uint8_t> t = text_bytes(p[1]);
    const int entries = static_cast<int>(t.size()) / kBarTextEntry;
    const int size = std::min((std::max(entries, static_cast<int>(p[6])) * 68 + 255) / 256 * 256, 4096);
    m.flags = static_cast<uint16_t>(p[0] | 0x10);
    m.kept = p[2];
    m.row = p[3];
    m.column = p[4];
    m.width = p[5];
    m.base = static_cast<int16_t>(std::abs(p[7]));
    m.dimmed = m.nesting = 0;
    m.window = BF_INFO(int16_t{0});
    m.level = static_cast<int16_t>(m.window & 0xff);
    m.origin_row = m.row;
    m.origin_column = m.column;
    m.capacity = static_cast<int16_t>(std::max(size, 256) / 68);
    m.block = VMB_RES(static_cast<int16_t>(std::max(size, 256)));
    if (m.block < 0) return m.block;
    BarEntries e(m.block);
    if (e.at == nullptr) return -1;
    m.count = static_cast<int16_t>(std::min(entries, static_cast<int>(m.capacity)));
    for (int16_t i = 0; i < m.count; ++i) e.at[i] = bar_entry_of(t.data() + static_cast<size_t>(i) * kBarTextEntry);
    fit_bar(m, e.at);
    return 0;
}

// Draws the bar's line in the active window at (row, column).
void draw_line(MenuBar& m, int16_t row, int16_t column, int16_t attribute, bool marks) {
    BarEntries e(m.block);
    if (e.at == nullptr) return;
    const std::string blank(static_cast<size_t>(std::max<int16_t>(m.width, 0)), ' ');
    BTEXTFD(row, column, attribute, blank.data(), static_cast<int32_t>(blank.size()));
    for (int16_t i = 0; i < m.count; ++i) {
        const int16_t c = static_cast<int16_t>(column + entry_column(m, e.at, i));
        const std::string l = display_of(e.at[i].label).substr(0, static_cast<size_t>(e.at[i].display));
        BTEXTFD(row, c, attribute, l.data(), static_cast<int32_t>(l.size()));
        if (!marks) continue;
        bool earlier = false;
        for (int16_t k = 0; k < i; ++k)
            earlier = earlier || (e.at[k].hot_letter != 0 && e.at[k].hot_letter == e.at[i].hot_letter);
        const std::string s = label_text(e.at[i].label);
        size_t amp = s.find('&');
        if (earlier || amp == std::string::npos || amp + 1 >= s.size()) continue;
        if (static_cast<int>(amp) >= e.at[i].display) continue;
        BTEXTFD(row, static_cast<int16_t>(c + amp), kAttrHot, &s[amp + 1], 1);
    }
}

void draw_bar(MenuBar& m, int16_t attribute, bool marks) {
    InBarWindow in(m);
    if (in.ok) draw_line(m, bar_row(m), bar_column(m), attribute, marks);
}

// Key fields over the entries at (row, column) of the active window.
void register_fields(MenuBar& m, int16_t row, int16_t column) {
    BarEntries e(m.block);
    for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
        const int16_t c = static_cast<int16_t>(column + entry_column(m, e.at, i) - 1);
        const int16_t relative = 1, one = 1;
        TASTDEF(relative, row, c, one, static_cast<int16_t>(e.at[i].display + 2), static_cast<int16_t>(m.base + i + 1));
    }
}

void register_keys(MenuBar& m) {
    InBarWindow in(m);
    if (in.ok) register_fields(m, bar_row(m), bar_column(m));
}

int16_t show_bar(MenuBar& m) {
    std::vector<std::pair<int16_t, std::string>> failed;
    {
        BarEntries e(m.block);
        if (e.at == nullptr) return 0;
        for (int16_t i = 0; i < m.count; ++i) {
            BarEntry& x = e.at[i];
            x.hot_letter = hot_letter_of(x.label);
            if ((x.kind & 0x02) == 0 || (x.has_sub & 1) != 0) continue;
            if (!text_exists(x.code)) {
                protocol_with(kTxtBadNumber, label_text(x.label));
                failed.emplace_back(i, display_of(x.label));
            }
        }
    }
    for (int16_t i = 0; i < m.count; ++i) {
        int16_t text = 0;
        {
            BarEntries e(m.block);
            if (e.at == nullptr || (e.at[i].kind & 0x02) == 0 || (e.at[i].has_sub & 1) != 0) continue;
            text = e.at[i].code;
        }
        if (!text_exists(text)) continue;
        const int16_t h = new_submenu(1, m.window, text);
        BarEntries e(m.block);
        if (h > 0 && e.at != nullptr) {
            e.at[i].code = h;
            e.at[i].has_sub |= 1;
        }
    }
    for (const auto& f : failed) error_box(kTxtBarError, f.second);
    draw_bar(m, kAttrNormal, true);
    register_keys(m);
    return 0;
}

// Places the bar on the screen (message 130): its screen cell, and its own
// window when it has one (opened once; kOwnWindowOpen remembers it).
int16_t place_bar(MenuBar& m) {
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    if ((m.flags & kBarOwnWindow) != 0 && (m.flags & kOwnWindowOpen) == 0) {
        int16_t row = m.row, column = m.column;
        if ((m.flags & kBarRelative) != 0) {
            int16_t r = m.row, c = m.column;
            ABSCUR(int16_t{2}, row, column, r, c);
        }
        const int16_t w = DWIND(row, column, int16_t{1}, m.width, kAttrNormal, int16_t{0});
        if (w < 0) return w;
        m.flags = static_cast<uint16_t>(m.flags | kOwnWindowOpen);
        m.window = w;
        m.level = static_cast<int16_t>(w & 0xff);
        m.origin_row = row;
        m.origin_column = column;
    } else if ((m.flags & kBarOwnWindow) == 0) {
        // The bar's cells in its window: their screen cell for the mouse.
        InBarWindow in(m);
        int16_t r = m.row, c = m.column;
        ABSCUR(int16_t{2}, m.origin_row, m.origin_column, r, c);
    }
    const int16_t shown = show_bar(m);
    if (before > 0 && BFENAKT(int16_t{0}, int16_t{0}) != before) BFENAKT(int16_t{2}, before);
    return shown;
}

int16_t mark_bar(MenuBar& m, int16_t mode, int16_t code) {
    int16_t rec[2] = {0, code};
    int16_t md = mode;
    first_answer(sub_handles<BarEntry>(m.block, m.count), int16_t{121}, rec, &md, [](int16_t r) { return r != 0; });
    return rec[0];
}

// Opens the pull-down of entry i below the bar: the chosen code, or 0 with
// the key that ended the pull-down in `key`.
int16_t open_entry(MenuBar& m, int16_t i, int16_t& key, int16_t start = 0) {
    int16_t handle = 0, column = 0, display = 0;
    {
        BarEntries e(m.block);
        if (e.at == nullptr || (e.at[i].has_sub & 1) == 0) return 0;
        handle = e.at[i].code;
        column = static_cast<int16_t>(m.origin_column + entry_column(m, e.at, i) - 1);
        display = e.at[i].display;
    }
    int16_t position[4] = {static_cast<int16_t>(m.origin_row + 1), column, static_cast<int16_t>(column + display + 2),
                           start};
    int16_t wait = kWaitBar;
    const int16_t r = static_cast<int16_t>(POZ_CALL(int16_t{130}, handle, position, &wait));
    if (r != 1) {
        int16_t rec[2] = {0, position[3]};
        int16_t flip = 1;
        POZ_CALL(int16_t{121}, handle, rec, &flip);
        return position[3];
    }
    key = position[3];
    return 0;
}

// The first step of the menu loop: a command or pull-down command chosen at
// once (its code in `chosen`), or the entry that becomes current (-1: the
// key is none of the bar's).
int16_t entry_of_key(MenuBar& m, int16_t k, int16_t& chosen, int16_t& start) {
    std::vector<int16_t> pulldowns;
    {
        BarEntries e(m.block);
        if (e.at == nullptr) return -1;
        for (int16_t i = 0; i < m.count; ++i) {
            const BarEntry& x = e.at[i];
            const bool match =
                (x.hot_key != 0 && (x.hot_key == upper_key(k) || x.hot_key == lower_key(k) || x.hot_key == k)) ||
                k == m.base + i + 1;
            if (match && is_command(x)) {
                chosen = x.code;
                return -1;
            }
            if (match && (x.has_sub & 1) != 0) return i;
        }
    }
    pulldowns = sub_handles<BarEntry>(m.block, m.count);
    for (int16_t h : pulldowns) {
        int16_t rec[3] = {k, 0, 0};
        const int16_t r = static_cast<int16_t>(POZ_CALL(int16_t{120}, h, rec, nullptr));
        if (r == 1) {
            if ((rec[1] & kBlocked) != 0) {
                chosen = m.base;
                return -1;
            }
            int16_t op[2] = {0, rec[2]};
            int16_t flip = 1;
            POZ_CALL(int16_t{121}, h, op, &flip);
            chosen = rec[2];
            return -1;
        }
        if (r == 2) {
            start = k;  // the pull-down opens the nested sub-menu of the key
            BarEntries e(m.block);
            for (int16_t i = 0; e.at != nullptr && i < m.count; ++i)
                if (holds_sub(e.at[i]) && e.at[i].code == h) return i;
            return -1;
        }
    }
    return -1;
}

// The interactive part of the menu loop, on a window of its own over the
// bar, with entry `current` current.
int16_t bar_loop(MenuBar& m, int16_t current, bool open, bool bar_mode, int16_t start) {
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    const int16_t window = SWIND(m.origin_row, m.origin_column, int16_t{1}, m.width, kAttrNormal, int16_t{0});
    if (window < 0) return 0;
    TASTEB(int16_t{0}, int16_t{3}, static_cast<int16_t>(m.count + 4));
    draw_line(m, 0, 0, kAttrNormal, true);
    register_fields(m, 0, 0);
    auto highlight = [&](int16_t i) {
        BarEntries e(m.block);
        if (e.at == nullptr || i < 0 || i >= m.count) return;
        BATTZ(int16_t{0}, static_cast<int16_t>(entry_column(m, e.at, i) - 1), static_cast<int16_t>(e.at[i].display + 2),
              int16_t{-2});
    };
    auto move_to = [&](int16_t i) {
        if (i == current || i < 0 || i >= m.count) return;
        highlight(current);
        current = i;
        highlight(current);
    };
    auto entry = [&](int16_t i) {
        BarEntries e(m.block);
        return e.at != nullptr ? e.at[i] : BarEntry{};
    };
    auto under_mouse = [&](int16_t column) {
        BarEntries e(m.block);
        return e.at != nullptr ? entry_at(m, e.at, column - m.origin_column) : int16_t{-1};
    };
    const int16_t count = std::max<int16_t>(m.count, 1);
    auto step = [&](int16_t by) { return static_cast<int16_t>((current + by + count) % count); };
    highlight(current);
    int16_t result = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        if (open) {
            open = false;
            if ((entry(current).has_sub & 1) == 0) continue;  // a faulty pull-down stays inert
            int16_t end_key = 0;
            const int16_t chosen = open_entry(m, current, end_key, start);
            start = 0;
            if (chosen != 0) {
                result = chosen;
                break;
            }
            if (end_key == kFieldBase) {
                int16_t r = 0, c = 0;
                MZPOS(int16_t{0}, r, c);
                if (r != m.origin_row) break;
                move_to(under_mouse(c));
                open = true;
            } else if (end_key == 258 || end_key == 259) {
                move_to(step(end_key == 258 ? 1 : -1));
                open = true;
            } else if (end_key == 27) {
                result = static_cast<int16_t>(m.base + current + 1);
                break;
            } else if (end_key == 800) {
                bar_mode = true;
            }
            continue;
        }
        int16_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
        MZPOS(int16_t{0}, r0, c0);
        int16_t k = INKEY(kWaitBar);
        MZPOS(int16_t{0}, r1, c1);
        if (k < 0 && k != -kFieldBase && r1 != m.origin_row) k = 27;
        if ((r0 != r1 || c0 != c1) && r1 == m.origin_row) move_to(under_mouse(c1));
        const BarEntry x = entry(current);
        if (k == 800) {
            if (bar_mode || is_command(x)) {
                result = static_cast<int16_t>(m.base + current + 1);
                break;
            }
            bar_mode = true;
        } else if (k == 272) {
            HLF_ZEIG(x.help, x.anchor);
        } else if (k == 27 || k == -kFieldBase) {
            result = static_cast<int16_t>(m.base + current + 1);
            break;
        } else if (k == 13) {
            if (is_command(x)) {
                result = x.code;
                break;
            }
            open = true;
        } else if (k == 257) {
            open = true;
        } else if (k == 258 || k == 259) {
            move_to(step(k == 258 ? 1 : -1));
        } else {
            int16_t wanted = upper_key(k);
            int16_t found = -1;
            {
                BarEntries e(m.block);
                for (int16_t i = 0; e.at != nullptr && i < m.count; ++i)
                    if (e.at[i].hot_key != 0 && (e.at[i].hot_key == wanted || e.at[i].hot_key == k)) {
                        wanted = e.at[i].hot_letter;
                        break;
                    }
                for (int16_t i = 0; e.at != nullptr && i < m.count && found < 0; ++i)
                    if (std::abs(k) == m.base + i + 1 || (e.at[i].hot_letter != 0 && e.at[i].hot_letter == wanted))
                        found = i;
            }
            if (found < 0) continue;
            move_to(found);
            if (is_command(entry(found))) {
                result = entry(found).code;
                break;
            }
            open = true;
        }
    }
    TASTER();
    RWIND();
    if (before > 0 && BFENAKT(int16_t{0}, int16_t{0}) != before) BFENAKT(int16_t{2}, before);
    return result;
}

// The menu loop (messages 141 and 16): the chosen command code, base +
// the current entry when the user left the bar, or the key itself.
int16_t menu_loop(MenuBar& m, int16_t key) {
    const int16_t k = static_cast<int16_t>(std::abs(key));
    int16_t current = -1, chosen = 0, start = 0;
    bool bar_mode = false, open = false;
    if (k == 800) {
        if (m.count < 1) return key;
        current = 0;
        bar_mode = true;
    } else {
        current = entry_of_key(m, k, chosen, start);
        if (chosen != 0) return chosen;
        if (current < 0) return key;
        open = true;
    }
    ++m.nesting;
    const int16_t result = bar_loop(m, current, open, bar_mode, start);
    --m.nesting;
    return result == 0 ? key : result;
}

// Inserts bar entries (rec: flags, code, text, entry address) at the entry
// with the code, or passes the insert to the pull-down that holds it.
// `behind` appends behind the entry whatever the flags say.
int16_t insert_bar(MenuBar& m, int16_t* rec, int16_t mode, bool behind) {
    if (mode != 0 && mode != 1) return static_cast<int16_t>(-mode);
    const int16_t code = static_cast<int16_t>(std::abs(rec[1]));
    int16_t position = code == 0 ? 0 : -1;
    {
        BarEntries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count && position < 0; ++i) {
            // A pull-down is named by its sub-menu text, also once its object exists.
            const SubMenu* sub = holds_sub(e.at[i]) ? sub_of(e.at[i].code) : nullptr;
            const bool named = sub != nullptr ? std::atoi(sub->name + 3) == code
                                              : !holds_sub(e.at[i]) && std::abs(e.at[i].code) == code;
            if (named) position = static_cast<int16_t>(i + 1);
        }
    }
    if (code != 0) {
        for (int16_t h : sub_handles<BarEntry>(m.block, m.count)) {
            int16_t op[2] = {0, rec[1]};
            int16_t query = 0;
            const int16_t r = static_cast<int16_t>(POZ_CALL(int16_t{121}, h, op, &query));
            if (r == 1 || r == 2) {
                int16_t md = mode;
                return static_cast<int16_t>(POZ_CALL(int16_t{123}, h, rec, &md));
            }
        }
    }
    if (position < 0) return 0;
    std::vector<BarEntry> fresh;
    if (mode == 0) {
        addr32_t at = 0;
        std::memcpy(&at, rec + 3, 4);
        if (at != 0) fresh.push_back(bar_entry_of(from_addr<uint8_t>(at)));
    } else {
        const std::vector<uint8_t> t = text_bytes(rec[2]);
        for (size_t i = 0; i + kBarTextEntry <= t.size(); i += kBarTextEntry) fresh.push_back(bar_entry_of(&t[i]));
    }
    const int16_t n = static_cast<int16_t>(fresh.size());
    if (m.count + n > m.capacity &&
        enlarge(m.block, m.capacity, static_cast<int16_t>(m.count + n - m.capacity), 68) < 0)
        return -1;
    {
        BarEntries e(m.block);
        if (e.at == nullptr) return -1;
        const int16_t take = static_cast<int16_t>(std::min<int>(n, m.capacity - m.count));
        int16_t at = position;  // behind the entry
        if (!behind && (rec[0] & 0x02) != 0 && code != 0) at = static_cast<int16_t>(position - 1);
        std::memmove(&e.at[at + take], &e.at[at], static_cast<size_t>(m.count - at) * sizeof(BarEntry));
        for (int16_t i = 0; i < take; ++i) e.at[at + i] = fresh[static_cast<size_t>(i)];
        m.count = static_cast<int16_t>(m.count + take);
        fit_bar(m, e.at);
    }
    show_bar(m);
    return 1;
}

// Deletes the entry with the code: from a pull-down (whose bar entry goes
// when it becomes empty), or a command entry of the bar.
int16_t delete_bar_entry(MenuBar& m, int16_t code) {
    int16_t removed = -1, sub_to_delete = 0;
    {
        BarEntries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count && removed < 0; ++i) {
            BarEntry& x = e.at[i];
            if ((x.has_sub & 1) != 0) {
                int16_t rec[2] = {0, code};
                int16_t del = 6, none = 0;
                const int16_t r = static_cast<int16_t>(POZ_CALL(int16_t{121}, x.code, rec, &del));
                if (((r == 1 || r == 2) && POZ_CALL(int16_t{122}, x.code, &none, &none) == 0) || r == 3) {
                    sub_to_delete = x.code;
                    removed = i;
                } else if (r != 0) {
                    return 1;
                }
            } else if (is_command(x) && std::abs(x.code) == std::abs(code)) {
                removed = i;
            }
        }
        if (removed < 0) return 0;
        const int16_t zero = 0;
        TASTLOE(static_cast<int16_t>(m.base + m.count), zero);
        std::memmove(&e.at[removed], &e.at[removed + 1], static_cast<size_t>(m.count - removed - 1) * sizeof(BarEntry));
        --m.count;
        fit_bar(m, e.at);
    }
    if (sub_to_delete > 0) delete_sub(sub_to_delete);
    draw_bar(m, kAttrNormal, true);
    register_keys(m);
    return 1;
}

// Changes the bar entry with the code (rec: what-flags, code, unused, the
// 64-byte entry's address) or passes the change to the pull-down holding it.
int16_t change_bar(MenuBar& m, int16_t* rec) {
    addr32_t at = 0;
    std::memcpy(&at, rec + 3, 4);
    if (at == 0) return 0;
    const BarEntry given = bar_entry_of(from_addr<uint8_t>(at));
    const int16_t what = rec[0], code = static_cast<int16_t>(std::abs(rec[1]));
    int16_t old_sub = 0;
    bool found = false;
    {
        BarEntries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count && !found; ++i) {
            BarEntry& x = e.at[i];
            if (holds_sub(x) || std::abs(x.code) != code || !is_command(x)) continue;
            found = true;
            if ((what & 0x01) != 0) {
                std::memcpy(x.label, given.label, sizeof x.label);
                x.hot_letter = hot_letter_of(x.label);
            }
            if ((what & 0x02) != 0) {
                if ((x.has_sub & 1) != 0) old_sub = x.code;
                x.kind = given.kind;
                x.code = given.code;
                x.has_sub = 0;
            }
            if ((what & 0x04) != 0) x.hot_key = given.hot_key;
            if ((what & 0x08) != 0) {
                x.help = given.help;
                x.anchor = given.anchor;
            }
        }
        if (found) fit_bar(m, e.at);
    }
    if (!found) {
        int16_t none = 0;
        return first_answer(sub_handles<BarEntry>(m.block, m.count), int16_t{124}, rec, &none,
                            [](int16_t r) { return r == 1; });
    }
    if (old_sub > 0) delete_sub(old_sub);
    show_bar(m);
    return 1;
}

// Another window became active (message 53): a bar of that window's group
// shows itself usable, a bar of another group dimmed.
int16_t window_activated(MenuBar& m, int16_t window) {
    if (m.nesting != 0 || window == 0) return 0;
    const bool ours = (window & 0xff00) == (m.window & 0xff00);
    if (ours == (m.dimmed == 0)) return 0;
    if (m.window <= 0) return 0;
    ++m.nesting;
    if (BFENAKT(int16_t{2}, m.window) < 0) {  // the bar's window is gone
        --m.nesting;
        return 0;
    }
    if (ours) {
        draw_line(m, bar_row(m), bar_column(m), kAttrNormal, true);
        for (int16_t i = 1; i <= m.count; ++i) TASTMARK(int16_t{21}, static_cast<int16_t>(m.base + i));
        m.dimmed = static_cast<int16_t>(std::max(m.dimmed - 1, 0));
    } else {
        draw_line(m, bar_row(m), bar_column(m), kAttrBlocked, false);
        for (int16_t i = 1; i <= m.count; ++i) TASTMARK(int16_t{22}, static_cast<int16_t>(m.base + i));
        ++m.dimmed;
    }
    BFENAKT(int16_t{2}, window);
    --m.nesting;
    return 0;
}

// A key reaching the bar as an input object (message 16).
int16_t input_key(MenuBar& m, int16_t& code) {
    if (m.dimmed != 0 || m.nesting != 0 || code == 0) return 0;
    if (BFENAKT(int16_t{0}, int16_t{0}) != m.window) return 0;
    const int16_t result = menu_loop(m, code);
    const int16_t magnitude = static_cast<int16_t>(std::abs(result));
    if (magnitude >= m.base && magnitude <= m.base + m.count) return 9;
    if (result == code) return 0;
    code = result;
    return 1;
}

// The bar and its entries on the protocol unit (message 9999).
void list_bar(MenuBar& m, int16_t bits) {
    char line[160];
    if ((bits & 1) != 0) {
        std::snprintf(line, sizeof line, "PMEHOBJ%6d%6d%6d%6d%6d%6d%6d%6d", m.head.handle, m.window, m.row, m.column,
                      m.width, m.base, m.count, m.capacity);
        velk::texts::protocol_line(line);
    }
    if ((bits & 2) != 0) {
        BarEntries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count; ++i) {
            const BarEntry& x = e.at[i];
            std::snprintf(line, sizeof line, "%4d%4d%4d%6d%6d%6d%6d%6d  ", i + 1, x.kind, x.has_sub, x.hot_letter,
                          x.hot_key, x.placement, x.help, x.code);
            velk::texts::protocol_line(line + label_text(x.label));
        }
    }
    for (int16_t h : sub_handles<BarEntry>(m.block, m.count)) {
        int16_t none = 0;
        POZ_CALL(int16_t{9999}, h, &bits, &none);
    }
}

// The argument of a message the window stack sends (a is not given, the
// argument is b) or an object sends (a).
int16_t* argument(void* a, void* b) { return static_cast<int16_t*>(a != nullptr ? a : b); }

int32_t bar_handler(const int16_t& message, void* record, void* a, void* b) {
    MenuBar& m = *static_cast<MenuBar*>(record);
    switch (message) {
        case 0:
            std::memset(reinterpret_cast<uint8_t*>(&m) + sizeof(screen::PozHeader), 0,
                        sizeof m - sizeof(screen::PozHeader));
            std::memcpy(m.name, "PMEHOBJ", 7);
            return 0;
        case 5: ++g_bars; return static_cast<int32_t>(sizeof(MenuBar));
        case 9: {
            const std::vector<int16_t> subs = sub_handles<BarEntry>(m.block, m.count);
            if (m.block > 0)  // a bar whose set-up failed registered no key fields
                for (int16_t i = 0; i <= m.count; ++i) TASTLOE(static_cast<int16_t>(m.base + i), int16_t{0});
            for (int16_t h : subs) delete_sub(h);
            if (m.block > 0) VMB_DEL(m.block);
            m.block = 0;
            --g_bars;
            return 0;
        }
        case 10:
            if (b != nullptr) *static_cast<int16_t*>(b) = static_cast<int16_t>(*static_cast<int16_t*>(b) | 0x100);
            return 0;
        case 16: return b != nullptr ? input_key(m, *static_cast<int16_t*>(b)) : 0;
        case 53: return argument(a, b) != nullptr ? window_activated(m, *argument(a, b)) : 0;
        case 54:
            if (argument(a, b) != nullptr) m.nesting = static_cast<int16_t>(m.nesting + *argument(a, b));
            return 0;
        case 57:
        case 58: {
            const int16_t* offset = argument(a, b);
            if (offset == nullptr) return 0;
            m.origin_row = static_cast<int16_t>(m.origin_row + offset[0]);
            m.origin_column = static_cast<int16_t>(m.origin_column + offset[1]);
            return 0;
        }
        case 100: return setup_bar(m, static_cast<const int16_t*>(a));
        case 101: return insert_bar(m, static_cast<int16_t*>(a), int16_t{1}, true);
        case 130: return place_bar(m);
        case 160: return delete_bar_entry(m, *static_cast<int16_t*>(a));
        case 162: return change_bar(m, static_cast<int16_t*>(a));
        case 161: return insert_bar(m, static_cast<int16_t*>(a), *static_cast<int16_t*>(b), false);
        case 131: return mark_bar(m, *static_cast<int16_t*>(a), *static_cast<int16_t*>(b));
        case 132: register_keys(m); return 0;
        case 141: return m.dimmed > 0 ? *static_cast<int16_t*>(a) : menu_loop(m, *static_cast<int16_t*>(a));
        case 142: draw_bar(m, m.dimmed > 0 ? kAttrBlocked : kAttrNormal, m.dimmed == 0); return 0;
        case 151:
            draw_bar(m, kAttrNormal, true);
            for (int16_t i = 1; i <= m.count; ++i) TASTMARK(int16_t{21}, static_cast<int16_t>(m.base + i));
            m.dimmed = static_cast<int16_t>(std::max(m.dimmed - 1, 0));
            return 0;
        case 152:
            draw_bar(m, kAttrBlocked, false);
            for (int16_t i = 1; i <= m.count; ++i) TASTMARK(int16_t{22}, static_cast<int16_t>(m.base + i));
            ++m.dimmed;
            return 0;
        case 170:
            m.flags = *static_cast<int16_t*>(a) == 0 ? static_cast<uint16_t>(m.flags | 0x10)
                                                     : static_cast<uint16_t>(m.flags & ~0x10);
            return 0;
        case 9999: list_bar(m, a != nullptr ? *static_cast<int16_t*>(a) : int16_t{3}); return 0;
        default: return 0;
    }
}

}  // namespace

BoxPlace place_box(int16_t row, int16_t column, int16_t right_end, int16_t rows, int16_t columns, int16_t screen_rows,
                   int16_t screen_columns) {
    BoxPlace p{row, column};
    if (column + columns > screen_columns) p.column = static_cast<int16_t>(right_end - columns);
    if (row + rows > screen_rows) p.row = static_cast<int16_t>(screen_rows - rows);
    return p;
}

bool fit_labels(int16_t* lengths, int count, int16_t width) {
    int total = 0;
    for (int i = 0; i < count; ++i) total += lengths[i] + 2;
    while (total > width) {
        int longest = -1;
        for (int i = 0; i < count; ++i)
            if (lengths[i] > 1 && (longest < 0 || lengths[i] >= lengths[longest])) longest = i;
        if (longest < 0) return false;  // every label is down to one character
        --lengths[longest];
        --total;
    }
    return true;
}

int16_t new_submenu(int16_t flags, int16_t window, int16_t text) {
    const PozHandler h = sub_handler;
    const int16_t reserved = 0, size = sizeof(SubMenu);
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return handle;
    int16_t t = text, zero = 0;
    const int16_t r = static_cast<int16_t>(POZ_CALL(int16_t{100}, handle, &t, &zero));
    if (r < 0) {
        POZ_LOE(handle);
        return r;
    }
    return handle;
}

int16_t choose_items(const std::vector<std::pair<int16_t, std::string>>& items, int16_t row, int16_t column) {
    if (items.empty()) return 0;
    const PozHandler h = sub_handler;
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(SubMenu);
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return 0;
    addr32_t at = 0;
    POZ_ZEIG(handle, at);
    SubMenu& m = *from_addr<SubMenu>(at);
    const int n = std::min<int>(static_cast<int>(items.size()), 64);
    const int bytes = std::max((n * 64 + 255) / 256 * 256, 256);
    m.block = VMB_RES(static_cast<int16_t>(bytes));
    int16_t chosen = 0;
    if (m.block > 0) {
        m.capacity = static_cast<int16_t>(bytes / 64);
        {
            Entries e(m.block);
            if (e.at != nullptr) {
                std::memset(e.at, 0, static_cast<size_t>(bytes));
                for (int i = 0; i < n; ++i) {
                    SubEntry& x = e.at[i];
                    std::memset(x.label, ' ', sizeof x.label);
                    const std::string& l = items[static_cast<size_t>(i)].second;
                    std::memcpy(x.label, l.data(), std::min(l.size(), sizeof x.label));
                    x.flags = kCommand;
                    x.code = items[static_cast<size_t>(i)].first;
                    x.hot_letter = hot_letter_of(x.label);
                }
                m.count = static_cast<int16_t>(n);
            }
        }
        int16_t position[4] = {row, column, column, 0};
        int16_t wait = 292;
        if (static_cast<int16_t>(POZ_CALL(int16_t{130}, handle, position, &wait)) == 0) chosen = position[3];
    }
    delete_sub(handle);
    return chosen;
}

int16_t key_names(int16_t mode) {
    switch (mode) {
        case 1: g_key_names = 1; break;
        case -1: g_key_names = 0; break;
        case -2: g_key_names = key_names_shown() ? 0 : 1; break;
        case -10: read_switch(); break;
        case -11: {
            int16_t value = key_names_shown() ? 1 : 0;
            dialogs::protocol(kTxtSwitchChanged);
            CNFSHR(kProjectFile, kSwitchRecord, &value, int16_t{2});
            break;
        }
        default: break;
    }
    return key_names_shown() ? 1 : 0;
}

void reset() { g_key_names = -1; }

// ---- CAD sub-menus ----

namespace {

#pragma pack(push, 2)
struct CadMenu {
    screen::PozHeader head;
    char name[10];  // "CAE_UMEN"
    int16_t trigger;
    int16_t sub;
    int16_t prompt;
    int16_t unused[4];
};
#pragma pack(pop)
static_assert(sizeof(CadMenu) == 34, "CAD sub-menu record layout");

// The CAD layer's window and prompt line, bound by name: without the CAD
// library the box opens over the active window and no prompt is shown.
template <typename Fn>
Fn cad_routine(const char* name) {
    plat::LibHandle lib = plat::lib_find_loaded("_CAD.DLL");
    return lib != nullptr ? reinterpret_cast<Fn>(plat::lib_routine(lib, name)) : nullptr;
}
int16_t cad_window() {
    auto fn = cad_routine<int32_t (*)(const int16_t&)>("CADINFO");
    return fn != nullptr ? static_cast<int16_t>(fn(int16_t{2})) : int16_t{0};
}
void show_prompt(int16_t text) {
    auto fn = cad_routine<void (*)(const int16_t&, const int16_t&)>("CATEXT");
    if (fn != nullptr && text > 0) fn(text, int16_t{0});
}
void restore_prompt(int16_t text) {
    auto fn = cad_routine<void (*)()>("CATEXR");
    if (fn != nullptr && text > 0) fn();
}

// Runs the sub-menu at the position record with the prompt shown: the
// chosen command code (its check mark flipped), or 0.
int16_t run_cad_box(CadMenu& c, int16_t* position) {
    show_prompt(c.prompt);
    int16_t wait = 308;
    const int16_t r = static_cast<int16_t>(POZ_CALL(int16_t{131}, c.sub, position, &wait));
    int16_t chosen = 0;
    if (r == 0) {
        chosen = position[3];
        int16_t rec[2] = {0, chosen};
        int16_t flip = 1;
        POZ_CALL(int16_t{121}, c.sub, rec, &flip);
    }
    restore_prompt(c.prompt);
    return chosen;
}

// The trigger key from the CAD menu line (message 141): the box opens at
// the right edge of the screen beside the mouse row.
int16_t cad_menu_key(CadMenu& c, int16_t& key) {
    if (key != c.trigger || c.sub <= 0) return key;
    int16_t mouse_row = 0, mouse_column = 0;
    MZPOS(int16_t{0}, mouse_row, mouse_column);
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    const int16_t cad = cad_window();
    if (cad > 0) BFENAKT(int16_t{0x102}, cad);
    char line[64];
    std::snprintf(line, sizeof line, "%s%6d", dialogs::text_line(kTxtCadMenu).c_str(), before);
    velk::texts::protocol_line(line);
    const int16_t columns = BF_INFO(int16_t{102});
    int16_t absolute_row = mouse_row, absolute_column = static_cast<int16_t>(columns - 14), r = 0, col = 0;
    ABSCUR(int16_t{1}, absolute_row, absolute_column, r, col);
    BATTZ(r, col, int16_t{14}, int16_t{-2});
    int16_t position[4] = {static_cast<int16_t>(mouse_row - 1), columns, static_cast<int16_t>(columns - 12), 0};
    const int16_t chosen = run_cad_box(c, position);
    BATTZ(r, col, int16_t{14}, int16_t{-2});
    if (before > 0) BFENAKT(int16_t{2}, before);
    key = chosen;
    return chosen;
}

// A mouse button with the trigger code (message 21): the box opens centred
// on the mouse cell. 1 with the chosen code in the key, 9 without a choice.
int16_t cad_menu_button(CadMenu& c, int16_t& key) {
    if (key != c.trigger || c.sub <= 0) return 0;
    int16_t mouse_row = 0, mouse_column = 0;
    MZPOS(int16_t{0}, mouse_row, mouse_column);
    int16_t size[2] = {0, 0}, none = 0;
    POZ_CALL(int16_t{125}, c.sub, size, &none);
    const int16_t row = static_cast<int16_t>(std::max(mouse_row - size[0] / 2, 0));
    const int16_t column = static_cast<int16_t>(std::max(mouse_column - size[1] / 2, 0));
    int16_t position[4] = {row, column, column, 0};
    const int16_t chosen = run_cad_box(c, position);
    if (chosen == 0) return 9;
    key = chosen;
    return 1;
}

int32_t cad_handler(const int16_t& message, void* record, void* a, void* b) {
    CadMenu& c = *static_cast<CadMenu*>(record);
    switch (message) {
        case 0:
            std::memset(reinterpret_cast<uint8_t*>(&c) + sizeof(screen::PozHeader), 0,
                        sizeof c - sizeof(screen::PozHeader));
            std::memcpy(c.name, "CAE_UMEN", 8);
            return 0;
        case 5: return static_cast<int32_t>(sizeof(CadMenu));
        case 9:
            if (c.sub > 0) delete_sub(c.sub);
            c.sub = 0;
            return 0;
        case 21: return cad_menu_button(c, *static_cast<int16_t*>(a));
        case 141: return cad_menu_key(c, *static_cast<int16_t*>(a));
        case 131: return POZ_CALL(int16_t{121}, c.sub, a, b);
        case 160: {
            int16_t remove = 6;
            return POZ_CALL(int16_t{121}, c.sub, a, &remove);
        }
        case 161: return POZ_CALL(int16_t{123}, c.sub, a, b);
        case 162: return POZ_CALL(int16_t{124}, c.sub, a, b);
        case 180: return POZ_CALL(int16_t{126}, c.sub, a, b);
        default: return 0;
    }
}

}  // namespace

}  // namespace velk::menus

using velk::menus::MenuBar;

int16_t PME_NEU(const int16_t& flags, const int16_t& text, const int16_t& kept, const int16_t& row,
                const int16_t& column, const int16_t& width, const int16_t& reserve, const int16_t& base) {
    const PozHandler h = velk::menus::bar_handler;
    const int16_t reserved = 0, object_flags = 0x0003, window = 0, size = sizeof(MenuBar);
    const int16_t handle = POZ_NEU(reserved, h, object_flags, window, size);
    if (handle < 0) return handle;
    int16_t p[8] = {flags, text, kept, row, column, width, reserve, base};
    int16_t zero = 0;
    const int16_t r = static_cast<int16_t>(POZ_CALL(int16_t{100}, handle, p, &zero));
    if (r != 0) {
        POZ_LOE(handle);
        return r;
    }
    return handle;
}

int16_t PME_ZEIG(const int16_t& status, const int16_t& handle) {
    if (status != 0) return status;
    int16_t a = 0, b = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{130}, handle, &a, &b));
}

int16_t PME_MENU(const int16_t& status, const int16_t& handle, const int16_t& key) {
    if (status != 0) return static_cast<int16_t>(-std::abs(key));
    int16_t k = key, b = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{141}, handle, &k, &b));
}

int16_t PME_MARK(const int16_t& mode, const int16_t& handle, const int16_t& code) {
    int16_t m = mode, c = code;
    return POZ_CALL(int16_t{131}, handle, &m, &c) == 1 ? 1 : 0;
}

int16_t PME_HOT(const int16_t& mode, const int16_t& handle) {
    int16_t a = 0, b = 0;
    return static_cast<int16_t>(POZ_CALL(static_cast<int16_t>(151 + (mode != 0 ? 1 : 0)), handle, &a, &b));
}

int16_t PME_TAS(const int16_t& status, const int16_t& handle) {
    if (status != 0) return status;
    int16_t a = 0, b = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{132}, handle, &a, &b));
}

int16_t PME_GDIS(const int16_t& mode, const int16_t& handle) {
    int16_t a = mode, b = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{170}, handle, &a, &b));
}

namespace {

// After a change of the entries the hot-letter marks are drawn again.
int16_t with_marks(int16_t handle, int16_t result) {
    int16_t a = 0, b = 0;
    POZ_CALL(int16_t{142}, handle, &a, &b);
    return result;
}

}  // namespace

int16_t PME_DEL(const int16_t& status, const int16_t& handle, const int16_t& code) {
    if (status != 0) return status;
    int16_t c = code, b = 0;
    return with_marks(handle, static_cast<int16_t>(POZ_CALL(int16_t{160}, handle, &c, &b)));
}

int16_t PME_INS(const int16_t& flags, const int16_t& handle, const int16_t& code, const velk::addr32_t& entry) {
    int16_t rec[5] = {flags, code, 0, 0, 0};
    std::memcpy(rec + 3, &entry, 4);
    int16_t mode = 0;
    return with_marks(handle, static_cast<int16_t>(POZ_CALL(int16_t{161}, handle, rec, &mode)));
}

int16_t PME_AND(const int16_t& what, const int16_t& handle, const int16_t& code, const velk::addr32_t& entry) {
    int16_t rec[5] = {what, code, 0, 0, 0};
    std::memcpy(rec + 3, &entry, 4);
    int16_t mode = 0;
    return with_marks(handle, static_cast<int16_t>(POZ_CALL(int16_t{162}, handle, rec, &mode)));
}

int16_t PME_BLOCK(const int16_t& flags, const int16_t& handle, const int16_t& code, const int16_t& text) {
    if (!velk::menus::text_exists(text)) {
        char line[64];
        std::snprintf(line, sizeof line, "*** PME_BLOCK:%6d%6d%6d%6d", flags, handle, code, text);
        velk::texts::protocol_line(line);
        BEEP();
        return -1;
    }
    int16_t rec[5] = {flags, code, text, 0, 0};
    if ((flags & 5) == 4) {
        int16_t one = 1;
        return static_cast<int16_t>(POZ_CALL(int16_t{101}, handle, rec, &one));
    }
    int16_t mode = 1;
    return static_cast<int16_t>(POZ_CALL(int16_t{161}, handle, rec, &mode));
}

int16_t PME_INFO(const int16_t&, const int16_t&) { return 0; }

int16_t PME_LENG(const int16_t& status, const int16_t& text) {
    if (status != 0) return status;
    const std::vector<uint8_t> t = velk::menus::text_bytes(text);
    int total = 0;
    for (size_t i = 0; i + 64 <= t.size(); i += 64)
        total += static_cast<int>(velk::menus::display_of(reinterpret_cast<const char*>(&t[i])).size()) + 2;
    return static_cast<int16_t>(std::min(total, 32767));
}

int16_t PME_ZU(const int16_t& status, const int16_t& handle) {
    if (status != 0) return -1;
    return POZ_LOE(handle);
}

int16_t CAE_UNEU(const int16_t& status, const int16_t& trigger, const int16_t& text, const int16_t& prompt) {
    if (status != 0) return -1;
    const PozHandler h = velk::menus::cad_handler;
    const int16_t reserved = 0, flags = 0x0003, window = 0, size = sizeof(velk::menus::CadMenu);
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return handle;
    velk::addr32_t at = 0;
    POZ_ZEIG(handle, at);
    auto& c = *velk::from_addr<velk::menus::CadMenu>(at);
    c.trigger = trigger;
    c.prompt = prompt;
    c.sub = velk::menus::new_submenu(1, c.head.window, text);
    if (c.sub <= 0) {
        const int16_t failed = c.sub;
        c.sub = 0;
        POZ_LOE(handle);
        return failed < 0 ? failed : int16_t{-1};
    }
    return handle;
}

int16_t CAE_UMEN(const int16_t& status, const int16_t& handle, int16_t& key) {
    if (status != 0) return -1;
    int16_t none = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{141}, handle, &key, &none));
}

int16_t CAE_ULOE(const int16_t& status, const int16_t& handle) { return PME_ZU(status, handle); }
