// Label lines of the network drawing.
#include "kanal/labels.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kLine = 120, kItem = 40, kSeparator = 5;

int16_t g_items = 0;
int16_t g_line_number = 1;

int32_t trimmed_length(const char* s, int32_t n) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return n;
}

}  // namespace

namespace kanal {
void count_label_item(int delta) { g_items = static_cast<int16_t>(std::max(0, g_items + delta)); }
int16_t label_item_count() { return g_items; }
}  // namespace kanal

int16_t KB_INI(const int16_t& /*mode*/, char* line, int32_t line_len) {
    g_items = 0;
    g_line_number = 1;
    if (line != nullptr && line_len > 0) std::memset(line, ' ', static_cast<size_t>(std::min(line_len, kLine)));
    return 0;
}

int16_t KB_ADD(const int16_t& /*mode*/, const int16_t& per_line, const char* separator, int32_t separator_len,
               const char* item, int32_t item_len, char* line, int32_t line_len) {
    const int32_t width = std::min(line_len, kLine);
    if (line == nullptr || width <= 0) return -1;
    const int32_t used = trimmed_length(line, width);
    const int32_t n = item != nullptr ? trimmed_length(item, std::min(item_len, kItem)) : 0;
    if (used + n + 4 > kLine || used + n + 4 > width) return -1;
    std::string s(line, static_cast<size_t>(used));
    s.append(item != nullptr ? item : "", static_cast<size_t>(n));
    if (int32_t{g_line_number} * per_line <= g_items) {
        s += n == 0 ? " $\\" : "$\\";
        ++g_line_number;
    } else if (!s.empty() && separator != nullptr) {
        s.append(separator, static_cast<size_t>(std::clamp(separator_len, 0, kSeparator)));
    }
    s.resize(static_cast<size_t>(width), ' ');
    std::memcpy(line, s.data(), static_cast<size_t>(width));
    return 0;
}

int16_t KB_END(const int16_t& /*mode*/, char* line, int32_t line_len, int16_t& length) {
    const int32_t width = std::min(line_len, kLine);
    int32_t n = line != nullptr ? trimmed_length(line, width) : 0;
    if (n >= 2 && line[n - 2] == '$' && line[n - 1] == '\\') {
        line[n - 2] = ' ';
        line[n - 1] = ' ';
    } else if (n > 0) {
        line[n - 1] = ' ';
    }
    length = static_cast<int16_t>(line != nullptr ? trimmed_length(line, width) : 0);
    return 0;
}
