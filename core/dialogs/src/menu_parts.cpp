// The parts the menu objects share: the key-name switch, labels and their
// hot letters, the entry texts, growing an entry block, and where a box
// opens.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs_internal.h"
#include "menus_internal.h"
#include "runtime/text.h"
#include "screen/keyfield.h"
#include "velk/keynames.h"
#include "velk/cnf.h"
#include "velk/msgbox.h"
#include "velk/texts.h"

namespace velk::menus {
namespace {

int g_key_names = -1;  // the key-name switch; -1 until it is read

}  // namespace

// Reads the key-name switch from the project file; a missing (or short)
// record is created with 1. A record that could not be read is not
// missing: the run shows the key names and nothing is written over it.
void read_switch() {
    int16_t value = 0;
    const int16_t got = CNFLES(kProjectFile, kSwitchRecord, &value, int16_t{2});
    if (got == 2) {
        dialogs::protocol(kTxtSwitchRead);
        g_key_names = value != 0 ? 1 : 0;
        return;
    }
    g_key_names = 1;
    if (got < 0) return;
    dialogs::protocol(kTxtSwitchNew);
    value = 1;
    // a display preference: not stored, the next start shows the key names again.
    (void)CNFSHR(kProjectFile, kSwitchRecord, &value, int16_t{2});
}

bool key_names_shown() {
    if (g_key_names < 0) read_switch();
    return g_key_names > 0;
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

Label label_text(const char* label) {
    Label l;
    l.n = static_cast<int16_t>(strnlen(label, 52));
    std::memcpy(l.s, label, l.size());
    while (l.n > 0 && l.s[l.n - 1] == ' ') --l.n;
    return l;
}

// The label without its "&" characters.
Label display_of(const char* label) {
    Label out;
    for (char c : label_text(label))
        if (c != '&') out.s[out.n++] = c;
    return out;
}

// The key code of the letter after the first "&" (upper case), 0 without one.
// Read in place: a menu finding its hot letters takes no memory.
int16_t hot_letter_of(const char* label) {
    const Label s = label_text(label);
    const size_t amp = s.find('&');
    if (amp == std::string::npos || amp + 1 >= s.size()) return 0;
    const char c = s[amp + 1];
    const int16_t mode = 0, one = 1;
    return TAST_KODE(mode, &c, 1, one);
}

int16_t upper_key(int16_t k) {
    return k >= 0 && k <= 255 ? static_cast<uint8_t>(velk::upper_umlaut(static_cast<char>(k))) : k;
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

SubMenu* sub_of(int16_t handle) {
    addr32_t at = 0;
    if (handle <= 0 || POZ_ZEIG(handle, at) < 0 || at == 0) return nullptr;
    auto* m = from_addr<SubMenu>(at);
    return std::strncmp(m->name, "PME", 3) == 0 ? m : nullptr;
}

bool holds_sub(const SubEntry& x) { return (x.flags & kNested) != 0 && x.code > 0; }
bool holds_sub(const BarEntry& x) { return (x.has_sub & 1) != 0 && x.code > 0; }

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
    // The old block's entries live on in the new one: one not freed costs memory only.
    (void)VMB_DEL(block);
    block = fresh;
    capacity = new_capacity;
    std::snprintf(line, sizeof line, "2. VMB_Resize IU,MMEN,N,IL:%6d%6d%6d%6d", block, capacity, more, entry_size);
    velk::texts::protocol_line(line);
    return 0;
}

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

int16_t key_names(int16_t mode) {
    switch (mode) {
        case 1: g_key_names = 1; break;
        case -1: g_key_names = 0; break;
        case -2: g_key_names = key_names_shown() ? 0 : 1; break;
        case -10: read_switch(); break;
        case -11: {
            int16_t value = key_names_shown() ? 1 : 0;
            dialogs::protocol(kTxtSwitchChanged);
            // a display preference: not stored, the next start shows the key names as before.
            (void)CNFSHR(kProjectFile, kSwitchRecord, &value, int16_t{2});
            break;
        }
        default: break;
    }
    return key_names_shown() ? 1 : 0;
}

void reset() { g_key_names = -1; }

}  // namespace velk::menus
