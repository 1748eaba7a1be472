// Number fields of the exchange lines without going through a format: the
// run time's Iw and Fw.d output character for character, and plain decimal
// input rounded as strtod rounds it. Each converts millions of fields per
// file, so the common cases are done here and the rest handed back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sitelib {

// Iw of the run time: right-justified, asterisks when it does not fit.
__attribute__((visibility("default"))) void edit_int(char* out, int32_t w, int32_t v);

// Fw.d of the run time; false (nothing written) for values it leaves to the
// run time: not finite, more than 4 decimals or 1e15 and above.
__attribute__((visibility("default"))) bool edit_fixed(char* out, int32_t w, int32_t d, double v);

// "[sign]digits[.digits]" (at least one digit, nothing else) to the nearest
// double; false for any other text and for digits too many to convert
// exactly here.
__attribute__((visibility("default"))) bool parse_decimal(const char* s, size_t n, double& v);

// A number field of a line, its blanks ignored wherever they stand: 1 read,
// 0 all blank (v = 0), -1 when it is not a plain number of up to 15
// significant digits (the caller then reads it the general way).
// `had_point`, when given, tells of a number read whether it had a point.
__attribute__((visibility("default"))) int field_decimal(const char* field, int32_t width, double& v,
                                                         bool* had_point = nullptr);
__attribute__((visibility("default"))) int field_integer(const char* field, int32_t width, int32_t& v);

namespace numtext_detail {

inline constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The usual field: digits, a point, digits, then blanks only, 15 digits at
// most. Nine digits at a time in integers; the double below is exact.
// Four digit characters at p as their number; false when one is not a digit.
inline __attribute__((always_inline)) bool four_digits(const char* p, uint32_t& q) {
    uint32_t x;
    std::memcpy(&x, p, 4);
    // Each byte's high half 3, and its low half at most 9.
    if (((x & 0xF0F0F0F0u) | (((x + 0x06060606u) & 0xF0F0F0F0u) >> 4)) != 0x33333333u) return false;
    x -= 0x30303030u;
    x = (x * 10 + (x >> 8)) & 0x00FF00FFu;  // two-digit pairs
    q = (x * 0x00640001u) >> 16;
    return true;
}

inline constexpr uint32_t kPow10u[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// A byte of the result is zero where x holds a digit character, up to the
// first one that is not (a carry goes only past that one).
inline __attribute__((always_inline)) uint32_t non_digits(uint32_t x) {
    return ((x & 0xF0F0F0F0u) | (((x + 0x06060606u) & 0xF0F0F0F0u) >> 4)) ^ 0x33333333u;
}
// Four digit values, the first in the lowest byte, as their number.
inline __attribute__((always_inline)) uint32_t four_values(uint32_t x) {
    x = (x * 10 + (x >> 8)) & 0x00FF00FFu;
    return (x * 0x00640001u) >> 16;
}
// The number of the first k (1 to 3) digit characters of x: the rest is
// shifted out, zeros come in ahead.
inline __attribute__((always_inline)) uint32_t first_values(uint32_t x, int32_t k) {
    return four_values((x - 0x30303030u) << (32 - 8 * k));
}

// Up to nine digits from i as their number in n; the result where they end.
// With nine characters at hand they are found and summed four at a time.
inline __attribute__((always_inline)) int32_t up_to_nine(const char* field, int32_t i, int32_t width, uint32_t& n) {
    uint32_t acc = 0, d = 0;
    if (width - i >= 9) {
        const char* p = field + i;
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        if (const uint32_t bad = non_digits(lo); bad != 0) {
            const auto k = static_cast<int32_t>(__builtin_ctz(bad) >> 3);
            n = k == 0 ? 0 : first_values(lo, k);
            return i + k;
        }
        acc = four_values(lo - 0x30303030u);
        if (const uint32_t bad = non_digits(hi); bad != 0) {
            const auto k = static_cast<int32_t>(__builtin_ctz(bad) >> 3);
            n = k == 0 ? acc : acc * kPow10u[k] + first_values(hi, k);
            return i + 4 + k;
        }
        acc = acc * 10000 + four_values(hi - 0x30303030u);
        d = static_cast<uint32_t>(p[8] - '0');
        if (d > 9) {
            n = acc;
            return i + 8;
        }
        n = acc * 10 + d;
        return i + 9;
    }
    // Fewer than nine left: the usual four decimals in one step.
    if (width - i >= 4 && four_digits(field + i, acc)) i += 4;
    for (; i < width && (d = static_cast<uint32_t>(field[i] - '0')) <= 9; ++i) acc = acc * 10 + d;
    n = acc;
    return i;
}

// The commonest field: up to nine digits on each side of the point, then
// blanks, 15 digits at most. Each side fits 32 bits, so the only 64-bit work
// is one multiply; the double is exact and one division rounds correctly.
inline __attribute__((always_inline)) bool plain_decimal(const char* field, int32_t i, int32_t width, bool neg,
                                                         double& v, bool* had_point) {
    uint32_t whole = 0, part = 0;
    const int32_t first = i;
    i = up_to_nine(field, i, width, whole);
    const int32_t whole_digits = i - first;
    int32_t fraction = 0;
    const bool point = i < width && field[i] == '.';
    if (point) {
        const int32_t from = i + 1;
        i = up_to_nine(field, from, width, part);
        fraction = i - from;
    }
    while (i < width && field[i] == ' ') ++i;
    if (i != width || whole_digits + fraction == 0 || whole_digits + fraction > 15) return false;
    // Both sides below 10^9 and the whole below 10^15: every step is exact.
    double x = static_cast<double>(static_cast<int32_t>(whole)) * kPow10[fraction] +
               static_cast<double>(static_cast<int32_t>(part));
    if (fraction > 0) x /= kPow10[fraction];
    v = neg ? -x : x;
    if (had_point != nullptr) *had_point = point;
    return true;
}

}  // namespace numtext_detail

// The usual fields read in the caller, without a call; everything else (and
// a blank field) by the readers above, whose results they are.
inline __attribute__((always_inline)) int read_decimal(const char* field, int32_t width, double& v, bool* had_point) {
    if (width > 0 && width <= 99) {
        int32_t i = 0;
        while (i < width && field[i] == ' ') ++i;
        if (i < width) {
            const bool neg = field[i] == '-';
            if (neg || field[i] == '+') ++i;
            if (numtext_detail::plain_decimal(field, i, width, neg, v, had_point)) return 1;
        }
    }
    return field_decimal(field, width, v, had_point);
}
inline __attribute__((always_inline)) int read_integer(const char* field, int32_t width, int32_t& v) {
    int32_t j = 0;
    while (j < width && field[j] == ' ') ++j;
    if (j < width) {
        const bool minus = field[j] == '-';
        if (minus || field[j] == '+') ++j;
        const int32_t first = j;
        uint32_t y = 0, d = 0;
        const int32_t last = width - first < 9 ? width : first + 9;
        for (; j < last && (d = static_cast<uint32_t>(field[j] - '0')) <= 9; ++j) y = y * 10 + d;
        const bool any_digit = j > first;
        while (j < width && field[j] == ' ') ++j;
        if (j == width && any_digit) {
            v = minus ? -static_cast<int32_t>(y) : static_cast<int32_t>(y);
            return 1;
        }
    }
    return field_integer(field, width, v);
}

}  // namespace sitelib
