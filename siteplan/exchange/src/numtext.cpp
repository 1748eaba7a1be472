#include "numtext.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sitelib {
namespace {

using numtext_detail::four_digits;
using numtext_detail::kPow10;
using numtext_detail::plain_decimal;

constexpr uint64_t kPow5[5] = {1, 5, 25, 125, 625};

// Decimal digits of v, most significant first; result their count.
int32_t digits_of(uint64_t v, char* out) {
    char tmp[24];
    int32_t n = 0;
    uint32_t low = 0;
    while (v > 0xffffffffu) {
        low = static_cast<uint32_t>(v % 1000000000u);
        v /= 1000000000u;
        for (int i = 0; i < 9; ++i, low /= 10) tmp[n++] = static_cast<char>('0' + low % 10);
    }
    auto s = static_cast<uint32_t>(v);
    do {
        tmp[n++] = static_cast<char>('0' + s % 10);
        s /= 10;
    } while (s != 0);
    for (int32_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

void place(char* out, int32_t w, bool neg, const char* text, int32_t len) {
    const int32_t total = len + (neg ? 1 : 0);
    std::memset(out, ' ', static_cast<size_t>(w - total));
    char* p = out + (w - total);
    if (neg) *p++ = '-';
    std::memcpy(p, text, static_cast<size_t>(len));
}

bool dense_decimal(const char* field, int32_t i, int32_t width, bool neg, double& v, bool* had_point) {
    // Past 15 digits the result is refused, so the integer may wrap.
    uint64_t acc = 0;
    int32_t count = 0, fraction = 0;
    bool point = false;
    const auto digits = [&] {
        uint32_t q = 0, d = 0;
        while (i + 4 <= width && four_digits(field + i, q)) {
            acc = acc * 10000 + q;
            i += 4;
            count += 4;
        }
        // At most three digits are left: gathered in 32 bits, added in one step.
        uint32_t part = 0, scale = 1;
        for (; i < width && (d = static_cast<uint32_t>(field[i] - '0')) <= 9; ++i, ++count) {
            part = part * 10 + d;
            scale *= 10;
        }
        if (scale > 1) acc = acc * scale + part;
    };
    digits();
    if (i < width && field[i] == '.') {
        point = true;
        const int32_t first = ++i;
        digits();
        fraction = i - first;
    }
    while (i < width && field[i] == ' ') ++i;
    if (i != width || count == 0 || count > 15) return false;
    double m = static_cast<double>(static_cast<int64_t>(acc));  // exact: below 10^15
    // Both operands exact, so one division rounds correctly.
    if (fraction > 0) m /= kPow10[fraction];
    v = neg ? -m : m;
    if (had_point != nullptr) *had_point = point;
    return true;
}

}  // namespace

void edit_int(char* out, int32_t w, int32_t v) {
    const bool neg = v < 0;
    const uint32_t a = neg ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    char dig[24];
    const int32_t n = digits_of(a, dig);
    if (n + (neg ? 1 : 0) > w) {
        std::memset(out, '*', static_cast<size_t>(w));
        return;
    }
    place(out, w, neg, dig, n);
}

bool edit_fixed(char* out, int32_t w, int32_t d, double v) {
    if (!std::isfinite(v) || d < 0 || d > 4) return false;
    const double av = std::fabs(v);
    if (av >= 1e15) return false;
    if (d + 1 > w) {
        std::memset(out, '*', static_cast<size_t>(w));
        return true;
    }
    // |v| * 10^d rounded halves away from zero, exactly: the mantissa
    // times 5^d still fits 64 bits, the power of two is a shift.
    uint64_t bits;
    std::memcpy(&bits, &av, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);
    uint64_t m = bits & ((uint64_t{1} << 52) - 1);
    int e = -1074;
    if (biased != 0) {
        m |= uint64_t{1} << 52;
        e = biased - 1075;
    }
    const uint64_t x = m * kPow5[d];
    const int k = e + d;
    uint64_t q;
    if (k >= 0) {
        q = x << k;  // below 1e19: av < 1e15 and d <= 4
    } else if (k <= -64) {
        q = 0;  // x < 2^63: below one half
    } else {
        const int s = -k;
        q = x >> s;
        if ((x >> (s - 1)) & 1) ++q;
    }
    char dig[24];
    const int32_t n = digits_of(q, dig);
    // At least d + 1 digits: one before the point.
    const int32_t lead = n < d + 1 ? d + 1 - n : 0;
    const int32_t int_digits = n + lead - d;
    char buf[48];
    int32_t len = 0;
    for (int32_t j = 0; j < n + lead; ++j) {
        if (j == int_digits) buf[len++] = '.';
        buf[len++] = j < lead ? '0' : dig[j - lead];
    }
    if (d == 0) buf[len++] = '.';
    const bool neg = std::signbit(v) && q != 0;
    const char* text = buf;
    if (len + (neg ? 1 : 0) > w && d > 0 && buf[0] == '0' && buf[1] == '.') {
        ++text;  // the leading zero is optional, but never the only digit
        --len;
    }
    if (len + (neg ? 1 : 0) > w) {
        std::memset(out, '*', static_cast<size_t>(w));
        return true;
    }
    place(out, w, neg, text, len);
    return true;
}

bool parse_decimal(const char* s, size_t n, double& v) {
    size_t i = 0;
    const bool neg = n > 0 && s[0] == '-';
    if (n > 0 && (s[0] == '+' || s[0] == '-')) i = 1;
    // Up to 15 significant digits every step is an exact integer.
    double m = 0;
    int32_t seen = 0, digits = 0, fraction = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            ++seen;
            if (digits != 0 || c != '0') ++digits;  // leading zeros cost nothing
            m = m * 10 + (c - '0');
            if (point) ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Both operands exact, so one division rounds correctly.
    if (seen == 0 || digits > 15 || fraction > 22) return false;
    if (fraction > 0) m /= kPow10[fraction];
    v = neg ? -m : m;
    return true;
}

int field_decimal(const char* field, int32_t width, double& v, bool* had_point) {
    if (width > 99) return -1;
    int32_t i = 0;
    while (i < width && field[i] == ' ') ++i;
    if (i == width) {
        v = 0;
        return 0;
    }
    const bool neg = field[i] == '-';
    if (neg || field[i] == '+') ++i;
    if (plain_decimal(field, i, width, neg, v, had_point)) return 1;
    if (dense_decimal(field, i, width, neg, v, had_point)) return 1;
    // Nine significant digits at a time in integers; up to 15 in all the
    // double below is exact.
    uint32_t high = 0, low = 0;
    int32_t digits = 0, low_digits = 0, fraction = 0, point_at = -1;
    bool any = false;
    for (; i < width; ++i) {
        const char c = field[i];
        const auto d = static_cast<uint32_t>(c - '0');
        if (d <= 9) {
            any = true;
            if (point_at >= 0) ++fraction;
            if (digits < 9) {
                high = high * 10 + d;
                if (high != 0) ++digits;  // leading zeros cost nothing
            } else {
                low = low * 10 + d;
                ++digits;
                if (++low_digits > 6) return -1;
            }
        } else if (c == '.' && point_at < 0) {
            point_at = i;
        } else if (c != ' ') {
            return -1;
        }
    }
    if (!any || fraction > 22) return -1;
    double m = static_cast<double>(high);
    if (low_digits > 0) m = m * kPow10[low_digits] + static_cast<double>(low);
    // Both operands exact, so one division rounds correctly.
    if (fraction > 0) m /= kPow10[fraction];
    v = neg ? -m : m;
    if (had_point != nullptr) *had_point = point_at >= 0;
    return 1;
}

int field_integer(const char* field, int32_t width, int32_t& v) {
    // The usual field: blanks, a sign, up to nine digits, blanks; in 32 bits.
    int32_t j = 0;
    while (j < width && field[j] == ' ') ++j;
    if (j < width) {
        const bool minus = field[j] == '-';
        if (minus || field[j] == '+') ++j;
        const int32_t first = j;
        uint32_t y = 0, d = 0;
        for (; j < width && j - first < 9 && (d = static_cast<uint32_t>(field[j] - '0')) <= 9; ++j) y = y * 10 + d;
        const bool any_digit = j > first;
        while (j < width && field[j] == ' ') ++j;
        if (j == width && any_digit) {
            v = minus ? -static_cast<int32_t>(y) : static_cast<int32_t>(y);
            return 1;
        }
    }
    int64_t x = 0;
    int32_t chars = 0;
    bool neg = false, any = false;
    for (int32_t i = 0; i < width; ++i) {
        const char c = field[i];
        if (c == ' ') continue;
        if (++chars > 11) return -1;
        const auto d = static_cast<uint32_t>(c - '0');
        if (d <= 9) {
            any = true;
            x = x * 10 + d;
        } else if ((c == '-' || c == '+') && chars == 1) {
            neg = c == '-';
        } else {
            return -1;
        }
    }
    if (chars == 0) {
        v = 0;
        return 0;
    }
    if (!any) return -1;
    if (neg) x = -x;
    if (x < INT32_MIN || x > INT32_MAX) return -1;
    v = static_cast<int32_t>(x);
    return 1;
}

}  // namespace sitelib
