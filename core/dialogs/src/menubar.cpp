// The menu bar object ("PMEHOBJ"): named entries on one line of a window,
// each a command or a pull-down sub-menu.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dialogs_internal.h"
#include "help_internal.h"
#include "menus_internal.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/keylevel.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/help.h"
#include "velk/texts.h"

namespace velk::menus {
namespace {

int g_bars = 0;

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

// A bar's block holds at most 4096 bytes of 68-byte entries.
constexpr int kMaxBarEntries = 4096 / 68;

void fit_bar(MenuBar& m, BarEntry* e) {
    // Entries that cannot have one character and two blanks each are refused.
    while (m.count > 0 && m.count * 3 > m.width) --m.count;
    m.count = std::min(m.count, static_cast<int16_t>(kMaxBarEntries));
    // On the stack: a bar is fitted again on every change and must not fail for memory.
    std::array<int16_t, kMaxBarEntries> lengths{};
    for (int16_t i = 0; i < m.count; ++i)
        lengths[static_cast<size_t>(i)] = static_cast<int16_t>(display_of(e[i].label).size());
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
    velk::help::check_request(x.help, x.anchor);
    return x;
}

int16_t setup_bar(MenuBar& m, const int16_t* p) {
    // p: flags, text, kept, row, column, width, reserve, base
    m.block = 0;
    m.count = 0;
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
    menu_fill(row, column, attribute, ' ', m.width);
    for (int16_t i = 0; i < m.count; ++i) {
        const int16_t c = static_cast<int16_t>(column + entry_column(m, e.at, i));
        const Label l = display_of(e.at[i].label);
        menu_text(row, c, attribute, l.data(), std::clamp<int32_t>(e.at[i].display, 0, l.n));
        if (!marks) continue;
        bool earlier = false;
        for (int16_t k = 0; k < i; ++k)
            earlier = earlier || (e.at[k].hot_letter != 0 && e.at[k].hot_letter == e.at[i].hot_letter);
        const Label s = label_text(e.at[i].label);
        size_t amp = s.find('&');
        if (earlier || amp == std::string::npos || amp + 1 >= s.size()) continue;
        if (static_cast<int>(amp) >= e.at[i].display) continue;
        menu_text(row, static_cast<int16_t>(c + amp), kAttrHot, s.data() + amp + 1, 1);
    }
}

void draw_bar(MenuBar& m, int16_t attribute, bool marks) {
    InBarWindow in(m);
    if (in.ok) draw_line(m, bar_row(m), bar_column(m), attribute, marks);
}

// Key fields over the entries at (row, column) of the active window. They
// replace the bar's fields from before: stale ones would win clicks and
// fill the key level.
void register_fields(MenuBar& m, int16_t row, int16_t column) {
    for (int32_t i = 1; i <= m.count + 1; ++i) TASTLOE(static_cast<int16_t>(m.base + i), int16_t{0});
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
        if (e.at == nullptr) return -1;
        for (int16_t i = 0; i < m.count; ++i) {
            BarEntry& x = e.at[i];
            x.hot_letter = hot_letter_of(x.label);
            if ((x.kind & 0x02) == 0 || (x.has_sub & 1) != 0) continue;
            if (!text_exists(x.code)) {
                protocol_with(kTxtBadNumber, label_text(x.label).str());
                failed.emplace_back(i, display_of(x.label).str());
            }
        }
    }
    bool refused = false;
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
        } else {
            // A pull-down the registry or memory refused: its commands and
            // keys are missing, so the bar is not whole.
            if (h > 0) POZ_LOE(h);
            refused = true;
        }
    }
    for (const auto& f : failed) error_box(kTxtBarError, f.second);
    draw_bar(m, kAttrNormal, true);
    register_keys(m);
    return refused ? int16_t{-1} : int16_t{0};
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
    const int16_t r = static_cast<int16_t>(POZ_CALL(msg::kSubShow, handle, position, &wait));
    if (r != 1) {
        int16_t rec[2] = {0, position[3]};
        int16_t flip = 1;
        POZ_CALL(msg::kSubEntry, handle, rec, &flip);
        return position[3];
    }
    key = position[3];
    return 0;
}

// The first step of the menu loop: a command or pull-down command chosen at
// once (its code in `chosen`), or the entry that becomes current (-1: the
// key is none of the bar's).
int16_t entry_of_key(MenuBar& m, int16_t k, int16_t& chosen, int16_t& start) {
    Handles pulldowns;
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
        const int16_t r = static_cast<int16_t>(POZ_CALL(msg::kSubHotKey, h, rec, nullptr));
        if (r == 1) {
            if ((rec[1] & kBlocked) != 0) {
                chosen = m.base;
                return -1;
            }
            int16_t op[2] = {0, rec[2]};
            int16_t flip = 1;
            POZ_CALL(msg::kSubEntry, h, op, &flip);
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
    screen::KeyLevel level(int16_t{0}, int16_t{3}, static_cast<int16_t>(m.count + 4));
    draw_line(m, 0, 0, kAttrNormal, true);
    // Without its level the bar's fields would go into another's table.
    if (level.opened()) register_fields(m, 0, 0);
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
            } else if (end_key == screen::kKeyRight || end_key == screen::kKeyLeft) {
                move_to(step(end_key == screen::kKeyRight ? 1 : -1));
                open = true;
            } else if (end_key == screen::kKeyEscape) {
                result = static_cast<int16_t>(m.base + current + 1);
                break;
            } else if (end_key == screen::kCodeAltAlone) {
                bar_mode = true;
            }
            continue;
        }
        int16_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
        MZPOS(int16_t{0}, r0, c0);
        int16_t k = INKEY(kWaitBar);
        MZPOS(int16_t{0}, r1, c1);
        if (k < 0 && k != -kFieldBase && r1 != m.origin_row) k = screen::kKeyEscape;
        if ((r0 != r1 || c0 != c1) && r1 == m.origin_row) move_to(under_mouse(c1));
        const BarEntry x = entry(current);
        if (k == screen::kCodeAltAlone) {
            if (bar_mode || is_command(x)) {
                result = static_cast<int16_t>(m.base + current + 1);
                break;
            }
            bar_mode = true;
        } else if (k == screen::kKeyHelp) {
            HLF_ZEIG(x.help, x.anchor);
        } else if (k == screen::kKeyEscape || k == -kFieldBase) {
            result = static_cast<int16_t>(m.base + current + 1);
            break;
        } else if (k == screen::kKeyEnter) {
            if (is_command(x)) {
                result = x.code;
                break;
            }
            open = true;
        } else if (k == screen::kKeyDown) {
            open = true;
        } else if (k == screen::kKeyRight || k == screen::kKeyLeft) {
            move_to(step(k == screen::kKeyRight ? 1 : -1));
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
    level.close();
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
    if (k == screen::kCodeAltAlone) {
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

// The entries are in: a pull-down that could not be made, or a bar that
// could not be drawn for want of memory, is missing from the bar as shown
// (PME_ZEIG tells it), and the change stands.
void show_changed(MenuBar& m) {
    try {
        (void)show_bar(m);
    } catch (const std::bad_alloc&) {}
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
            const int16_t r = static_cast<int16_t>(POZ_CALL(msg::kSubEntry, h, op, &query));
            if (r == 1 || r == 2) {
                int16_t md = mode;
                return static_cast<int16_t>(POZ_CALL(msg::kSubInsert, h, rec, &md));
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
    show_changed(m);
    return 1;
}

// A prepared entry as the bar keeps it: a pull-down whose sub-menu object
// belongs to another bar is named by its sub-menu text again, so that this
// bar makes an object of its own and no object has two owners.
BarEntry prepared_entry(const void* at) {
    BarEntry x{};
    std::memcpy(&x, at, sizeof x);
    if ((x.has_sub & 1) != 0) {
        const SubMenu* sub = sub_of(x.code);
        x.code = sub != nullptr ? static_cast<int16_t>(std::atoi(sub->name + 3)) : int16_t{0};
        x.has_sub = static_cast<uint8_t>(x.has_sub & ~1);
    }
    return x;
}

// Inserts one prepared entry (message 110): behind the entries placed from
// the left, and among those placed otherwise, last. Answer: the new entry's
// number, -100 when the block (or the bar's width) has no room for it.
int16_t add_entry(MenuBar& m, const void* at) {
    if (m.block <= 0) return 0;
    if (at == nullptr) return -1;
    if (m.count >= m.capacity || (m.count + 1) * 3 > m.width) return -100;
    const BarEntry x = prepared_entry(at);
    int16_t position = 0;
    {
        BarEntries e(m.block);
        if (e.at == nullptr) return -1;
        position = m.count;
        if (x.placement == 0)
            while (position > 0 && e.at[position - 1].placement != 0) --position;
        std::memmove(&e.at[position + 1], &e.at[position], static_cast<size_t>(m.count - position) * sizeof(BarEntry));
        e.at[position] = x;
        ++m.count;
        fit_bar(m, e.at);
    }
    show_changed(m);
    return static_cast<int16_t>(position + 1);
}

// Replaces entry n (from 1) with a prepared entry (message 111); the
// sub-menu object of the entry replaced goes. Answer: 1, 0 for no such
// entry, -1 without a block.
int16_t set_entry(MenuBar& m, int16_t n, const void* at) {
    if (m.block <= 0 || at == nullptr) return -1;
    if (n < 1 || n > m.count) return 0;
    const BarEntry x = prepared_entry(at);
    int16_t old_sub = 0;
    {
        BarEntries e(m.block);
        if (e.at == nullptr) return -1;
        if ((e.at[n - 1].has_sub & 1) != 0) old_sub = e.at[n - 1].code;
        e.at[n - 1] = x;
        fit_bar(m, e.at);
    }
    if (old_sub > 0) delete_sub(old_sub);
    show_changed(m);
    return 1;
}

// Removes bar entry `removed` (and the pull-down `sub` it opened) and
// draws the bar again.
void remove_bar_entry(MenuBar& m, int16_t removed, int16_t sub) {
    {
        BarEntries e(m.block);
        if (e.at == nullptr || removed < 0 || removed >= m.count) return;
        const int16_t zero = 0;
        TASTLOE(static_cast<int16_t>(m.base + m.count), zero);
        std::memmove(&e.at[removed], &e.at[removed + 1], static_cast<size_t>(m.count - removed - 1) * sizeof(BarEntry));
        --m.count;
        fit_bar(m, e.at);
    }
    if (sub > 0) delete_sub(sub);
    draw_bar(m, kAttrNormal, true);
    register_keys(m);
}

// An operation on a pull-down's entry: the first pull-down that finds the
// code answers; left empty (a delete), it goes with its bar entry.
int16_t mark_bar(MenuBar& m, int16_t mode, int16_t code) {
    int16_t rec[2] = {0, code};
    const Handles subs = sub_handles<BarEntry>(m.block, m.count);
    for (int16_t h : subs) {
        int16_t md = mode, none = 0;
        if (POZ_CALL(msg::kSubEntry, h, rec, &md) == 0) continue;
        if (POZ_CALL(msg::kSubCount, h, &none, &none) == 0) {
            int16_t at = -1;
            {
                BarEntries e(m.block);
                for (int16_t i = 0; e.at != nullptr && i < m.count && at < 0; ++i)
                    if ((e.at[i].has_sub & 1) != 0 && e.at[i].code == h) at = i;
            }
            if (at >= 0) remove_bar_entry(m, at, h);
        }
        break;
    }
    return rec[0];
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
                int16_t del = msg::kSubDelete, none = 0;
                const int16_t r = static_cast<int16_t>(POZ_CALL(msg::kSubEntry, x.code, rec, &del));
                if (((r == 1 || r == 2) && POZ_CALL(msg::kSubCount, x.code, &none, &none) == 0) || r == 3) {
                    sub_to_delete = x.code;
                    removed = i;
                } else if (r != 0) {
                    return 1;
                }
            } else if (is_command(x) && std::abs(x.code) == std::abs(code)) {
                removed = i;
            }
        }
    }
    if (removed < 0) return 0;
    remove_bar_entry(m, removed, sub_to_delete);
    return 1;
}

// Changes the bar entry with the code (rec: what-flags, code, unused, the
// 64-byte entry's address) or passes the change to the pull-down holding it.
int16_t change_bar(MenuBar& m, int16_t* rec) {
    addr32_t at = 0;
    std::memcpy(&at, rec + 3, 4);
    if (at == 0) return 0;
    // Read only once the bar holds the code: a pull-down's entry is 62 bytes.
    BarEntry given{};
    const int16_t what = rec[0], code = static_cast<int16_t>(std::abs(rec[1]));
    int16_t old_sub = 0;
    bool found = false;
    {
        BarEntries e(m.block);
        for (int16_t i = 0; e.at != nullptr && i < m.count && !found; ++i) {
            BarEntry& x = e.at[i];
            if (holds_sub(x) || std::abs(x.code) != code || !is_command(x)) continue;
            found = true;
            given = bar_entry_of(from_addr<uint8_t>(at));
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
        return first_answer(sub_handles<BarEntry>(m.block, m.count), msg::kSubChange, rec, &none,
                            [](int16_t r) { return r == 1; });
    }
    if (old_sub > 0) delete_sub(old_sub);
    show_changed(m);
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
        for (int32_t i = 1; i <= m.count; ++i) TASTMARK(int16_t{21}, static_cast<int16_t>(m.base + i));
        m.dimmed = static_cast<int16_t>(std::max(m.dimmed - 1, 0));
    } else {
        draw_line(m, bar_row(m), bar_column(m), kAttrBlocked, false);
        for (int32_t i = 1; i <= m.count; ++i) TASTMARK(int16_t{22}, static_cast<int16_t>(m.base + i));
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
            velk::texts::protocol_line(line + label_text(x.label).str());
        }
    }
    for (int16_t h : sub_handles<BarEntry>(m.block, m.count)) {
        int16_t none = 0;
        POZ_CALL(msg::kSubList, h, &bits, &none);
    }
}

// The argument of a message the window stack sends (a is not given, the
// argument is b) or an object sends (a).
int16_t* argument(void* a, void* b) { return static_cast<int16_t*>(a != nullptr ? a : b); }

}  // namespace

int32_t bar_handler(const int16_t& message, void* record, void* a, void* b) {
    MenuBar& m = *static_cast<MenuBar*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(&m) + sizeof(screen::PozHeader), 0,
                        sizeof m - sizeof(screen::PozHeader));
            std::memcpy(m.name, "PMEHOBJ", 7);
            return 0;
        case screen::kPozMsgSize: ++g_bars; return static_cast<int32_t>(sizeof(MenuBar));
        case screen::kPozMsgDeleted: {
            const Handles subs = sub_handles<BarEntry>(m.block, m.count);
            if (m.block > 0)  // a bar whose set-up failed registered no key fields
                for (int32_t i = 0; i <= m.count; ++i) TASTLOE(static_cast<int16_t>(m.base + i), int16_t{0});
            for (int16_t h : subs) delete_sub(h);
            if (m.block > 0) (void)VMB_DEL(m.block);  // the bar goes either way: memory only
            m.block = 0;
            --g_bars;
            return 0;
        }
        case screen::kInpMsgStart:
            if (b != nullptr) *static_cast<int16_t*>(b) = static_cast<int16_t>(*static_cast<int16_t*>(b) | 0x100);
            return 0;
        case screen::kInpMsgFinal: return b != nullptr ? input_key(m, *static_cast<int16_t*>(b)) : 0;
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
        case msg::kBarSetUp:
            // Memory refused while the bar is set up fails its creation:
            // PME_NEU deletes the object, which gives back what it holds.
            try {
                return setup_bar(m, static_cast<const int16_t*>(a));
            } catch (const std::bad_alloc&) {
                m.count = 0;
                return -1;
            }
        // The new entries are read before the bar changes: memory refused
        // there answers -1, as a full bar does, with the bar as it was.
        case msg::kBarAppend: try { return insert_bar(m, static_cast<int16_t*>(a), int16_t{1}, true);
            } catch (const std::bad_alloc&) {
                return -1;
            }
        case msg::kBarAddEntry: return add_entry(m, a);
        case msg::kBarSetEntry: return a != nullptr ? set_entry(m, *static_cast<int16_t*>(a), b) : -1;
        case msg::kBarPlace: return place_bar(m);
        case msg::kBarDelete: return delete_bar_entry(m, *static_cast<int16_t*>(a));
        case msg::kBarChange: try { return change_bar(m, static_cast<int16_t*>(a));
            } catch (const std::bad_alloc&) {
                return -1;
            }
        case msg::kBarInsert: try { return insert_bar(m, static_cast<int16_t*>(a), *static_cast<int16_t*>(b), false);
            } catch (const std::bad_alloc&) {
                return -1;
            }
        case msg::kBarMark: return mark_bar(m, *static_cast<int16_t*>(a), *static_cast<int16_t*>(b));
        case msg::kBarKeys: register_keys(m); return 0;
        case msg::kBarMenu: return m.dimmed > 0 ? *static_cast<int16_t*>(a) : menu_loop(m, *static_cast<int16_t*>(a));
        case msg::kBarRedraw: draw_bar(m, m.dimmed > 0 ? kAttrBlocked : kAttrNormal, m.dimmed == 0); return 0;
        case msg::kBarUsable:
            draw_bar(m, kAttrNormal, true);
            for (int32_t i = 1; i <= m.count; ++i) TASTMARK(int16_t{21}, static_cast<int16_t>(m.base + i));
            m.dimmed = static_cast<int16_t>(std::max(m.dimmed - 1, 0));
            return 0;
        case msg::kBarDimmed:
            draw_bar(m, kAttrBlocked, false);
            for (int32_t i = 1; i <= m.count; ++i) TASTMARK(int16_t{22}, static_cast<int16_t>(m.base + i));
            ++m.dimmed;
            return 0;
        case msg::kBarGreyDisabled:
            m.flags = *static_cast<int16_t*>(a) == 0 ? static_cast<uint16_t>(m.flags | 0x10)
                                                     : static_cast<uint16_t>(m.flags & ~0x10);
            return 0;
        case msg::kBarList: list_bar(m, a != nullptr ? *static_cast<int16_t*>(a) : int16_t{3}); return 0;
        default: return 0;
    }
}

}  // namespace velk::menus
