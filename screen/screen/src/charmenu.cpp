// Character menus. The items live in the menu window's cell store (item i
// at inner row i - 1, from column 1), so the choice reads its hot letters
// from there and needs no copy of the caller's array.
#include "screen/charmenu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "screen/inkey.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/texts.h"

namespace screen {
namespace {

constexpr int16_t kMenuKeyMode = 164;  // mouse codes, key fields, arrow pointer
constexpr int16_t kKeyUp = 256;
constexpr int16_t kKeyDown = 257;
constexpr int16_t kKeyEnd = 267;
constexpr int16_t kKeyEsc = 27;
constexpr int16_t kFieldBody = 1000;
constexpr int16_t kFieldFirstItem = 1001;
constexpr int16_t kFieldLastItem = 2000;
constexpr int16_t kIgnored = 32000;
constexpr int16_t kFirstMouse = 901;
constexpr int16_t kLastMouse = 907;
constexpr int32_t kMaxListText = 600;

struct Menu {
    int16_t items = 0, length = 0, last = 0;
    int16_t window = 0;
};
std::array<Menu, kMenuGroups> g_menus{};

Menu* menu_of_active() {
    const int16_t key = 0;
    const int16_t group = static_cast<int16_t>(BF_INFO(key) >> 8);
    if (group < 0 || group >= kMenuGroups) return nullptr;
    Menu& m = g_menus[static_cast<size_t>(group)];
    if (m.items <= 0 || position_of(m.window) == 0) return nullptr;
    return &m;
}

// Inverts (or inverts back) the row of item i.
void invert(const Menu& m, int16_t item) {
    if (item < 1 || item > m.items) return;
    const auto row = static_cast<int16_t>(item - 1);
    const int16_t column = 0, count = static_cast<int16_t>(m.length + 2);
    const auto inverse = static_cast<int16_t>(kInverse);
    BFATTZ(m.window, row, column, count, inverse);
}

uint8_t upper(uint8_t c) { return static_cast<uint8_t>(c < 128 ? std::toupper(c) : c); }

// The item whose first non-blank character is the key, 0 when none.
int16_t hot_item(const Menu& m, int16_t key) {
    if (key < 1 || key > 255) return 0;
    for (int16_t i = 1; i <= m.items; ++i) {
        uint8_t ch = 0;
        uint16_t attribute = 0;
        for (int16_t c = 1; c <= m.length && window_cell(m.window, static_cast<int16_t>(i - 1), c, ch, attribute); ++c) {
            if (ch == ' ' || ch == 0) continue;
            if (upper(ch) == upper(static_cast<uint8_t>(key))) return i;
            break;
        }
    }
    return 0;
}

}  // namespace

void charmenu_reset() { g_menus = {}; }

}  // namespace screen

using namespace screen;

void BMENUW(const int16_t& row_code, const int16_t& column_code, const int16_t& colour, const char* items,
            int32_t items_len, const int16_t& n, const int16_t& length) {
    if (n <= 0 || length < 0 || items == nullptr) return;
    const int16_t height = n, width = static_cast<int16_t>(length + 2), framed = kOptFramed;
    const int16_t number = SWIND(row_code, column_code, height, width, colour, framed);
    if (number < 0) return;
    for (int16_t i = 0; i < n; ++i) {
        const int32_t from = static_cast<int32_t>(i) * length;
        if (items_len > 0 && from + length > items_len) break;
        const int16_t column = 1;
        if (length > 0) BTEXT(i, column, items + from, length);
    }
    const int16_t group = static_cast<int16_t>(number >> 8);
    if (group >= 0 && group < kMenuGroups) g_menus[static_cast<size_t>(group)] = {n, length, 0, number};
}

int16_t BMENUL(const int16_t& row_code, const int16_t& column_code, const int16_t& text) {
    std::string buf(kMaxListText, '\0');
    int16_t first = 0, second = 0;
    const int16_t size = static_cast<int16_t>(kMaxListText);
    PTEXTF(text, buf.data(), kMaxListText, size, first, second);
    std::vector<std::string> lines;
    size_t end = buf.find_last_not_of('\0');
    if (end == std::string::npos) return 0;
    buf.resize(end + 1);
    size_t start = 0;
    for (;;) {
        const size_t z = buf.find('\0', start);
        lines.push_back(buf.substr(start, z == std::string::npos ? std::string::npos : z - start));
        if (z == std::string::npos) break;
        start = z + 1;
    }
    size_t width = 0;
    for (const auto& l : lines) width = std::max(width, l.size());
    std::string items;
    for (auto& l : lines) items += l + std::string(width - l.size(), ' ');
    const auto n = static_cast<int16_t>(lines.size());
    const int16_t colour = 1, length = static_cast<int16_t>(width);
    BMENUW(row_code, column_code, colour, items.data(), static_cast<int32_t>(items.size()), n, length);
    return n;
}

void BMENUK(int16_t& choice) {
    Menu* menu = menu_of_active();
    if (menu == nullptr) return;
    Menu& m = *menu;
    invert(m, m.last);
    int16_t current = choice >= 1 && choice <= m.items ? choice : (m.last > 0 ? m.last : 1);
    int16_t result = 0;
    invert(m, current);
    auto move_to = [&](int16_t item) {
        invert(m, current);
        current = item;
        invert(m, current);
    };
    while (result == 0) {
        int16_t key = INKEY(kMenuKeyMode);
        if (key < 0) key = static_cast<int16_t>(-key);
        if (key == kKeyUp) {
            move_to(current > 1 ? static_cast<int16_t>(current - 1) : m.items);
        } else if (key == kKeyDown) {
            move_to(current >= 1 && current < m.items ? static_cast<int16_t>(current + 1) : 1);
        } else if (key == kKeyEsc || key == kKeyEnd) {
            result = m.items;
        } else if (key >= kFieldFirstItem && key <= kFieldLastItem) {
            if (key - kFieldBody <= m.items) result = static_cast<int16_t>(key - kFieldBody);
        } else if (key == kFieldBody) {
            if (current < 1) result = m.items;
            else move_to(0);
        } else if (key == kIgnored) {
            continue;
        } else if (key == kCodeEnter || (key >= kFirstMouse && key <= kLastMouse)) {
            if (current >= 1) result = current;
        } else if (const int16_t hot = hot_item(m, key); hot != 0) {
            move_to(hot);
        } else {
            BEEP();
        }
    }
    invert(m, current);
    m.last = result;
    invert(m, result);
    choice = result;
}
