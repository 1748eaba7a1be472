// Number formatting into fixed-length fields. A number too wide for its
// field is written as asterisks, the field-too-narrow convention of the
// formatted output, never cut to a misleading shorter number.
#include "velk/numfmt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace velk::numfmt {
namespace {

StationSwitch g_station_switch = nullptr;

// Copies `text` into the field (never beyond its length).
void put(char* field, int32_t field_len, std::string_view text) {
    if (field == nullptr) return;
    const size_t n = field_len > 0 ? std::min(text.size(), static_cast<size_t>(field_len)) : text.size();
    std::memcpy(field, text.data(), n);
}

std::string right(std::string s, size_t width) {
    if (s.size() > width) return std::string(width, '*');
    return std::string(width - s.size(), ' ') + s;
}

std::string left(std::string s, size_t width) {
    if (s.size() > width) return std::string(width, '*');
    return s + std::string(width - s.size(), ' ');
}

// A fixed-point number in exactly `width` characters with d decimals, the
// digit before the point always present when there is room.
std::string fixed(double value, int width, int d) {
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, "%*.*f", width, d, value);
    std::string s(buf, static_cast<size_t>(std::max(n, 0)));
    if (static_cast<int>(s.size()) == width + 1) {
        // No room for the leading zero: ".500" / "-.500".
        if (s.compare(0, 2, "0.") == 0)
            s.erase(0, 1);
        else if (s.compare(0, 3, "-0.") == 0)
            s.erase(1, 1);
    }
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '*');
    return s;
}

int16_t format_real(int16_t mode, double value, char* field, int32_t field_len, int16_t width, int16_t decimals) {
    if (width < 1 || width > 99 || !std::isfinite(value)) return 0;
    const bool left_align = mode % 10 == 1;
    const bool plus = (mode / 10) % 10 == 1;
    int d = (decimals / 10) % 10;
    const int k = decimals % 10;
    if (d < k) d = k;
    std::string s;
    if (d == 0) {
        char buf[64];
        // Halves away from zero; a value rounding to zero has no sign.
        std::snprintf(buf, sizeof buf, "%.0f", std::round(value) + 0.0);
        s = right(buf, static_cast<size_t>(width));
    } else {
        if (width < d + 2) return 0;
        s = fixed(value, width, d);
    }
    const bool overflow = s.find('*') != std::string::npos;
    if (!overflow) {
        const size_t first = s.find_first_not_of(' ');
        if (plus && value > 0 && first != std::string::npos && first > 0) s[first - 1] = '+';
        if (d > 0 && k < d) {
            // Drop up to d - k trailing zeros, and the point when no decimal is left.
            int dropped = 0;
            while (dropped < d - k && s.back() == '0') {
                s.pop_back();
                ++dropped;
            }
            if (dropped == d && s.back() == '.') s.pop_back();
            s = right(s, static_cast<size_t>(width));
        }
    }
    int16_t result = width;
    if (left_align) {
        const size_t first = s.find_first_not_of(' ');
        const std::string t = first == std::string::npos ? std::string() : s.substr(first);
        result = static_cast<int16_t>(t.size());
        s = left(t, static_cast<size_t>(width));
    }
    put(field, field_len, s);
    return result;
}

// Kilometres "+" metres: the fixed-point text with the part before the
// thousands moved one place left and the sign in the freed place.
std::string chainage(double value, int width) {
    std::string s = fixed(value, width, 3);
    if (s.find('*') != std::string::npos) return s;
    if (s[0] != ' ') return std::string(static_cast<size_t>(width), '*');  // no room for the sign
    const int point = width - 4;                                           // index of the decimal point
    const int metres = point - 3;                                          // first of the three metre digits
    for (int i = 0; i + 1 <= metres - 1; ++i) s[static_cast<size_t>(i)] = s[static_cast<size_t>(i + 1)];
    s[static_cast<size_t>(metres - 1)] = value < 0 ? '-' : '+';
    for (int i = metres; i < point; ++i)
        if (s[static_cast<size_t>(i)] == ' ' || s[static_cast<size_t>(i)] == '-') s[static_cast<size_t>(i)] = '0';
    const auto units = static_cast<size_t>(metres - 2);
    if (s[units] == ' ' || s[units] == '-') s[units] = '0';
    return s;
}

// Hectometre notation: kilometres, point, hectometre digit, sign, metres.
std::string hectometres(double value) {
    const double a = std::fabs(value);
    const double km = std::floor((a + 0.0005) / 1000.0);
    const double hm = std::floor((a + 0.0005) / 100.0) - 10.0 * km;
    double rest = a - 1000.0 * km - 100.0 * hm;
    if (rest > 99.99999) rest = 0.0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%.0f.%.0f%c%.3f", value < 0 ? "-" : "", km, hm, value < 0 ? '-' : '+',
                  std::fabs(rest));
    return buf;
}

}  // namespace

void set_station_switch(StationSwitch query) { g_station_switch = query; }

}  // namespace velk::numfmt

using namespace velk::numfmt;

VELK_EXPORT int16_t FORMR8(const int16_t& mode, const double& value, char* field, int32_t field_len,
                           const int16_t& width, const int16_t& decimals) {
    return format_real(mode, value, field, field_len, width, decimals);
}

VELK_EXPORT int16_t FORMR4(const int16_t& mode, const float& value, char* field, int32_t field_len,
                           const int16_t& width, const int16_t& decimals) {
    return format_real(mode, static_cast<double>(value), field, field_len, width, decimals);
}

VELK_EXPORT void FORM_INT2(char* field, int32_t field_len, const int16_t& mode, const int16_t& value) {
    const std::string digits = std::to_string(value);
    if (mode == 1 || mode == 2) {
        std::string s = digits;
        if (mode == 2) s += '\0';
        put(field, field_len, left(s, 10));
    } else {
        put(field, field_len, right(digits, 10));
    }
}

VELK_EXPORT void FORM_HEXA(char* field, int32_t field_len, const int32_t& value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(static_cast<uint32_t>(value)));
    put(field, field_len, right(buf, 10));
}

VELK_EXPORT void FORM_HEX2(char* field, int32_t field_len, const int16_t& value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<uint16_t>(value)));
    put(field, field_len, left(buf, 5));
}

VELK_EXPORT void FORM_BIT2(char* field, int32_t field_len, const int16_t& word) {
    // 16 digits in four groups: a text of its own, without heap memory.
    char digits[19];
    size_t n = 0;
    const auto w = static_cast<uint16_t>(word);
    for (int bit = 15; bit >= 0; --bit) {
        digits[n++] = (w >> bit) & 1 ? '1' : '0';
        if (bit % 4 == 0 && bit > 0) digits[n++] = ' ';
    }
    put(field, field_len, std::string_view(digits, n));
}

VELK_EXPORT void STFORM(const double& value, char* field, int32_t field_len) {
    put(field, field_len, chainage(value, 12));
}

VELK_EXPORT void STBFORM(const int16_t& mode, const double& value, char* field, int32_t field_len) {
    const bool hecto = g_station_switch != nullptr && g_station_switch();
    std::string s = hecto ? hectometres(value) : chainage(value, 16);
    const size_t first = s.find_first_not_of(' ');
    s = first == std::string::npos ? std::string() : s.substr(first);
    // Bit 1 (value 2) left-aligns, counted from 0 like every other mode bit.
    put(field, field_len, (mode & 2) ? left(s, 16) : right(s, 16));
}
