// Number formatting into fixed-length fields. A number too wide for its
// field is written as asterisks, the field-too-narrow convention of the
// formatted output, never cut to a misleading shorter number.
#include "velk/numfmt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace velk::numfmt {
namespace {

StationSwitch g_station_switch = nullptr;

// Copies `text` into the field (never beyond its length).
void put(char* field, int32_t field_len, std::string_view text) {
    if (field == nullptr) return;
    const size_t n = field_len > 0 ? std::min(text.size(), static_cast<size_t>(field_len)) : text.size();
    std::memcpy(field, text.data(), n);
}

// A text under formatting, held in place: formatting takes no memory, so
// there is no refusal to answer. 400 holds any double in %f with the nine
// decimals a width of 99 allows.
struct Text {
    static constexpr size_t kRoom = 400;
    char c[kRoom];
    size_t n = 0;

    Text() = default;
    explicit Text(std::string_view t) { assign(t); }
    void assign(std::string_view t) {
        n = std::min(t.size(), kRoom);
        if (n > 0) std::memmove(c, t.data(), n);
    }
    std::string_view view() const { return {c, n}; }
    bool has(char ch) const { return view().find(ch) != std::string_view::npos; }
    size_t first_not_blank() const { return view().find_first_not_of(' '); }
    void stars(size_t width) {
        n = std::min(width, kRoom);
        std::memset(c, '*', n);
    }
    void erase_at(size_t i) {
        std::memmove(c + i, c + i + 1, n - i - 1);
        --n;
    }
    // Blanks before (right) or after (left) to exactly `width`; stars when too wide.
    void right(size_t width) {
        if (n > width) return stars(width);
        std::memmove(c + (width - n), c, n);
        std::memset(c, ' ', width - n);
        n = width;
    }
    void left(size_t width) {
        if (n > width) return stars(width);
        std::memset(c + n, ' ', width - n);
        n = width;
    }
    void drop_leading_blanks() {
        const size_t first = first_not_blank();
        assign(first == std::string_view::npos ? std::string_view() : view().substr(first));
    }
};

// A fixed-point number in exactly `width` characters with d decimals, the
// digit before the point always present when there is room.
void fixed(double value, int width, int d, Text& s) {
    const int n = std::snprintf(s.c, sizeof s.c, "%*.*f", width, d, value);
    s.n = std::min(static_cast<size_t>(std::max(n, 0)), sizeof s.c - 1);
    if (static_cast<int>(s.n) == width + 1) {
        // No room for the leading zero: ".500" / "-.500".
        if (s.view().substr(0, 2) == "0.")
            s.erase_at(0);
        else if (s.view().substr(0, 3) == "-0.")
            s.erase_at(1);
    }
    if (static_cast<int>(s.n) > width) s.stars(static_cast<size_t>(width));
}

int16_t format_real(int16_t mode, double value, char* field, int32_t field_len, int16_t width, int16_t decimals) {
    if (width < 1 || width > 99 || !std::isfinite(value)) return 0;
    const bool left_align = mode % 10 == 1;
    const bool plus = (mode / 10) % 10 == 1;
    int d = (decimals / 10) % 10;
    const int k = decimals % 10;
    if (d < k) d = k;
    Text s;
    if (d == 0) {
        // Halves away from zero; a value rounding to zero has no sign.
        const int n = std::snprintf(s.c, sizeof s.c, "%.0f", std::round(value) + 0.0);
        s.n = std::min(static_cast<size_t>(std::max(n, 0)), sizeof s.c - 1);
        s.right(static_cast<size_t>(width));
    } else {
        if (width < d + 2) return 0;
        fixed(value, width, d, s);
    }
    if (!s.has('*')) {
        const size_t first = s.first_not_blank();
        if (plus && value > 0 && first != std::string_view::npos && first > 0) s.c[first - 1] = '+';
        if (d > 0 && k < d) {
            // Drop up to d - k trailing zeros, and the point when no decimal is left.
            int dropped = 0;
            while (dropped < d - k && s.c[s.n - 1] == '0') {
                --s.n;
                ++dropped;
            }
            if (dropped == d && s.c[s.n - 1] == '.') --s.n;
            s.right(static_cast<size_t>(width));
        }
    }
    int16_t result = width;
    if (left_align) {
        s.drop_leading_blanks();
        result = static_cast<int16_t>(s.n);
        s.left(static_cast<size_t>(width));
    }
    put(field, field_len, s.view());
    return result;
}

// Kilometres "+" metres: the fixed-point text with the part before the
// thousands moved one place left and the sign in the freed place.
void chainage(double value, int width, Text& s) {
    fixed(value, width, 3, s);
    if (s.has('*')) return;
    if (s.c[0] != ' ') return s.stars(static_cast<size_t>(width));  // no room for the sign
    const int point = width - 4;                                    // index of the decimal point
    const int metres = point - 3;                                   // first of the three metre digits
    for (int i = 0; i + 1 <= metres - 1; ++i) s.c[i] = s.c[i + 1];
    s.c[metres - 1] = value < 0 ? '-' : '+';
    for (int i = metres; i < point; ++i)
        if (s.c[i] == ' ' || s.c[i] == '-') s.c[i] = '0';
    const int units = metres - 2;
    if (s.c[units] == ' ' || s.c[units] == '-') s.c[units] = '0';
}

// Hectometre notation: kilometres, point, hectometre digit, sign, metres.
void hectometres(double value, Text& s) {
    const double a = std::fabs(value);
    const double km = std::floor((a + 0.0005) / 1000.0);
    const double hm = std::floor((a + 0.0005) / 100.0) - 10.0 * km;
    double rest = a - 1000.0 * km - 100.0 * hm;
    if (rest > 99.99999) rest = 0.0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%.0f.%.0f%c%.3f", value < 0 ? "-" : "", km, hm, value < 0 ? '-' : '+',
                  std::fabs(rest));
    s.assign(buf);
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
    char digits[8];
    const int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    Text s(std::string_view(digits, static_cast<size_t>(std::max(n, 0))));
    if (mode == 1 || mode == 2) {
        if (mode == 2) s.c[s.n++] = '\0';
        s.left(10);
    } else {
        s.right(10);
    }
    put(field, field_len, s.view());
}

VELK_EXPORT void FORM_HEXA(char* field, int32_t field_len, const int32_t& value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(static_cast<uint32_t>(value)));
    Text s(buf);
    s.right(10);
    put(field, field_len, s.view());
}

VELK_EXPORT void FORM_HEX2(char* field, int32_t field_len, const int16_t& value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<uint16_t>(value)));
    Text s(buf);
    s.left(5);
    put(field, field_len, s.view());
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
    Text s;
    chainage(value, 12, s);
    put(field, field_len, s.view());
}

VELK_EXPORT void STBFORM(const int16_t& mode, const double& value, char* field, int32_t field_len) {
    const bool hecto = g_station_switch != nullptr && g_station_switch();
    Text s;
    if (hecto)
        hectometres(value, s);
    else
        chainage(value, 16, s);
    s.drop_leading_blanks();
    // Bit 1 (value 2) left-aligns, counted from 0 like every other mode bit.
    if (mode & 2)
        s.left(16);
    else
        s.right(16);
    put(field, field_len, s.view());
}
