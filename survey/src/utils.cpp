// Number, text and time utilities. Texts are built into the caller's field
// and never past it; stamps are carried through day, month and year so an
// advanced stamp is always a valid date.
#include "survey/utils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "runtime/fmtio.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/strutil.h"

namespace {

constexpr int32_t kLineMax = 512;

// Positive remainder and quotient helpers of the time arithmetic.
void wrap(int32_t& value, int32_t base, int32_t& carry) {
    carry = 0;
    if (value > base - 1) {
        carry = value / base;
        value %= base;
    } else if (value < 0) {
        carry = value / base - (value % base != 0 ? 1 : 0);
        value = value % base == 0 ? 0 : value % base + base;
    }
}

bool leap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t days_in_month(int32_t month, int32_t year) {
    static const int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

// How many characters of the text V_STR_VERGL copies.
int32_t copied(int32_t text_len, int16_t length) {
    const int32_t n = length < text_len ? length : text_len;
    return n < 0 ? 0 : n;
}

// The working copy V_STR_VERGL compares, in a block of n + 2 bytes: the
// text cut at a zero byte and its trailing blanks, upper-cased in mode 1.
// Its length.
int32_t compare_copy(int16_t mode, const char* text, int32_t n, char* c) {
    if (n > 0) std::memcpy(c, text, static_cast<size_t>(n));
    c[n] = ' ';
    c[n + 1] = '\0';
    if (mode == 1 && n > 0) GROSS(c, n, static_cast<int16_t>(n));
    const char* zero = static_cast<const char*>(std::memchr(c, '\0', static_cast<size_t>(n)));
    int32_t end = zero != nullptr ? static_cast<int32_t>(zero - c) : n;
    while (end > 0 && c[end - 1] == ' ') --end;
    c[end] = '\0';
    return end;
}

}  // namespace

int16_t V_NK_ANZ(const int16_t& kind) {
    static const int16_t more[] = {4, 5, 6, 6, 4, 5, 6, 5, 8};
    static const int16_t usual[] = {3, 3, 4, 4, 3, 3, 4, 3, 7};
    if (kind < 1 || kind > 9) return 0;
    return PRFLAG(int16_t{2}) == 1 ? more[kind - 1] : usual[kind - 1];
}

void MAKE_FRM_STR(char* text, int32_t text_len, const int16_t& type, const int16_t& width, const int16_t& decimals) {
    velk::set_field(text, text_len, "");
    const char* prefix = type == 1 ? "(I" : type == 2 ? "(F" : type == 8 ? "(A" : type == 9 ? "(L" : nullptr;
    if (prefix == nullptr) return;
    std::string out = prefix;
    if (type == 2) {
        // A width below 10 has one position for the decimals: more cannot be written.
        if (width < 1 || width > 99 || decimals < 0 || decimals > 99) return;
        if (width < 10 && decimals > 9) return;
        out += std::to_string(width) + ".";
        std::string d = std::to_string(decimals);
        if (width >= 10 && d.size() < 2) d = " " + d;
        out += d;
    } else {
        if (width < 1 || width > 255) return;
        out += std::to_string(width);
    }
    out += ")";
    velk::set_field(text, text_len, out);
}

void MAKE_TYP_STR(char* text, int32_t text_len, const int16_t& type, const int16_t& length) {
    if (text == nullptr || text_len <= 0) return;
    text[0] = '\0';
    int32_t max = 0;
    const char* prefix = nullptr;
    switch (type) {
        case 1: prefix = "I*", max = 8; break;
        case 2: prefix = "R*", max = 16; break;
        case 8: prefix = "C*", max = 10000; break;
        case 9: prefix = "L*", max = 8; break;
        default: return;
    }
    if (length < 1 || length > max) return;
    const std::string out = prefix + std::to_string(length);
    if (static_cast<int32_t>(out.size()) + 1 > text_len) return;  // no room for the whole text
    std::memcpy(text, out.c_str(), out.size() + 1);
}

int32_t V_STR_VERGL(const int16_t& mode, const char* text1, int32_t text1_len, const int16_t& length1,
                    const char* text2, int32_t text2_len, const int16_t& length2) {
    // The working copies come from the private heap; texts whose copies
    // cannot be had compare unequal.
    const int32_t c1 = copied(text1_len, length1), c2 = copied(text2_len, length2);
    const block::HeapBlock copy1(int64_t{c1} + 2);
    if (!copy1) return 0;
    const block::HeapBlock copy2(int64_t{c2} + 2);
    if (!copy2) return 0;
    const int32_t n1 = compare_copy(mode, text1, c1, copy1.get<char>());
    const int32_t n2 = compare_copy(mode, text2, c2, copy2.get<char>());
    if (n1 != n2) return 0;
    return std::memcmp(copy1.get<char>(), copy2.get<char>(), static_cast<size_t>(n1)) == 0 ? 1 : 0;
}

void V_ZEIT_ADD(const int16_t& /*mode*/, const int16_t& hours, const int16_t& minutes, const int16_t& seconds,
                const int32_t& increment, int16_t& new_hours, int16_t& new_minutes, int16_t& new_seconds,
                int16_t& day_carry, int16_t& status) {
    new_hours = new_minutes = new_seconds = day_carry = status = 0;
    if (increment > 86400 || increment < -86400) return;
    int32_t carry = 0;
    int32_t s = seconds + increment % 60;
    wrap(s, 60, carry);
    int32_t m = minutes + (increment % 3600) / 60 + carry;
    wrap(m, 60, carry);
    int32_t h = hours + (increment % 86400) / 3600 + carry;
    wrap(h, 24, carry);
    new_seconds = static_cast<int16_t>(s);
    new_minutes = static_cast<int16_t>(m);
    new_hours = static_cast<int16_t>(h);
    day_carry = static_cast<int16_t>(carry > 0 ? 1 : carry < 0 ? -1 : 0);
}

void V_DZ_INC(const int16_t& /*mode*/, int16_t& date, int16_t& time, int16_t& status) {
    status = 0;
    int16_t day = 0, month = 0, year = 0, h = 0, m = 0, s = 0;
    DATINT(int16_t{2}, date, day, month, year);
    ZEIINT(int16_t{2}, time, h, m, s);
    int16_t nh = 0, nm = 0, ns = 0, carry = 0, st = 0;
    V_ZEIT_ADD(int16_t{0}, h, m, s, int32_t{2}, nh, nm, ns, carry, st);
    ZEIINT(int16_t{1}, time, nh, nm, ns);
    if (carry > 0) {
        // The day after the last of a month is the first of the next (year).
        if (++day > days_in_month(month, 1900 + year)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    DATINT(int16_t{1}, date, day, month, year);
}

int32_t V_DZ_VERGL(const int16_t& /*mode*/, const int16_t& date1, const int16_t& time1, const int16_t& date2,
                   const int16_t& time2, int16_t& status) {
    status = 0;
    if (date1 != date2) return date1 < date2 ? -1 : 1;
    const uint16_t t1 = static_cast<uint16_t>(time1), t2 = static_cast<uint16_t>(time2);
    return t1 < t2 ? -1 : t1 > t2 ? 1 : 0;
}

int32_t V_ZEIT_IN(const int16_t& mode, const int16_t& date, const int16_t& time, const int16_t& start_date,
                  const int16_t& start_time, const int16_t& end_date, const int16_t& end_time, int16_t& status) {
    const int32_t c1 = V_DZ_VERGL(int16_t{0}, date, time, start_date, start_time, status);
    const int32_t c2 = V_DZ_VERGL(int16_t{0}, date, time, end_date, end_time, status);
    status = 0;
    if (mode == 1) return (c1 >= 0 && c2 <= 0) ? 1 : 0;
    return (c1 == 1 && c2 == -1) ? 1 : 0;
}

int16_t U_ZEILE_SHR(const int32_t& unit, const char* text, int32_t text_len, const int32_t& length) {
    const bool too_long = length > kLineMax;
    int32_t n = too_long ? kLineMax : (length < 0 ? 0 : length);
    const int32_t held = text == nullptr || text_len < 0 ? 0 : text_len;
    if (n > held) n = held;
    int32_t rc = rt::kOk;
    try {
        rc = rt::write(unit, "(A)", {rt::arg(text, n)});
    } catch (const std::bad_alloc&) {
        return -1;  // not written: the output unit had no memory for the line
    }
    return (rc != rt::kOk || too_long) ? -1 : 0;
}

int32_t Uprintf(int32_t unit, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int rc = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (rc < 0) {
        va_end(again);
        return rc;
    }
    // The whole line is formatted; the writer keeps its first 512
    // characters and answers -1 for a longer one. A variable argument list
    // cannot pass through an export guard, so this routine is its own: a
    // line without memory for it is a line not written.
    int32_t result = -1;
    try {
        std::vector<char> line(static_cast<size_t>(rc) + 1);
        std::vsnprintf(line.data(), line.size(), format, again);
        result = U_ZEILE_SHR(unit, line.data(), rc, rc);
    } catch (...) {
        result = -1;
    }
    va_end(again);
    return result;
}
