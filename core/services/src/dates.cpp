// Packed dates and times, their texts, seconds of the day and a timed wait.
//
// Packing ORs the shifted values without masking them, as the stored words
// always were. Reading a date text accepts 29 February in every year, as
// the stored dates always did.
#include "velk/dates.h"

#include <chrono>
#include <string>
#include <thread>

#include "dates_clock.h"
#include "velk/exec_info.h"

namespace {

int16_t pack_date(int day, int month, int year_since_1980) {
    return static_cast<int16_t>((year_since_1980 << 9) | (month << 5) | day);
}

int16_t pack_time(int hours, int minutes, int seconds) {
    return static_cast<int16_t>((hours << 11) | (minutes << 5) | (seconds / 2));
}

uint16_t bits(int16_t v) { return static_cast<uint16_t>(v); }

// The hour corrected by the standard time-zone bias: a time kept in
// universal time becomes local time. Hours that fall below 0 (west of
// Greenwich) wrap into the previous day, like those above 23.
int zone_hour(int hour) {
    int h = hour - velk::dates_clock::standard_bias_minutes() / 60;
    if (h > 23) h -= 24;
    if (h < 0) h += 24;
    return h;
}

void two_digits(char* out, int v) {
    v %= 100;
    if (v < 0) v += 100;
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

void write_three(char* text, int32_t text_len, int a, int b, int c, char sep) {
    char buf[8];
    two_digits(buf, a);
    buf[2] = sep;
    two_digits(buf + 3, b);
    buf[5] = sep;
    two_digits(buf + 6, c);
    velk::set_field(text, text_len, std::string_view(buf, sizeof buf));
}

// Days a date text may give the month (29 for February, leap year or not).
int days_in_month(int month) {
    switch (month) {
        case 2: return 29;
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        default: return 31;
    }
}

// A field of 1 or 2 digits; false otherwise.
bool digits_field(std::string_view s, int& v) {
    if (s.empty() || s.size() > 2) return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

// The last field: 1 or 2 digits with blanks around them, or all blanks (0).
bool tail_field(std::string_view s, int& v) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    if (b == e) {
        v = 0;
        return true;
    }
    return digits_field(s.substr(b, e - b), v);
}

// Splits an 8-character text "a<sep>b<sep>c" as the date and time texts
// are written. false when the text does not have that form.
bool split_text(const char* text, int32_t text_len, char sep, int& a, int& b, int& c) {
    char t[8];
    for (int i = 0; i < 8; ++i) t[i] = (text != nullptr && i < text_len) ? text[i] : ' ';
    for (char ch : t)
        if (!(ch == sep || ch == ' ' || (ch >= '0' && ch <= '9'))) return false;
    const std::string_view s(t, 8);
    const size_t p1 = s.find(sep);
    if (p1 != 1 && p1 != 2) return false;
    const size_t p2 = s.find(sep, p1 + 1);
    if (p2 < 3 || p2 > 5) return false;
    return digits_field(s.substr(0, p1), a) && digits_field(s.substr(p1 + 1, p2 - p1 - 1), b) &&
           tail_field(s.substr(p2 + 1), c);
}

int16_t parse_time(const char* text, int32_t text_len) {
    int h = 0, m = 0, s = 0;
    if (!split_text(text, text_len, ':', h, m, s)) return 0;
    if (h > 23 || m > 59 || s > 59) return 0;
    return pack_time(h, m, s);
}

}  // namespace

void DATINT(const int16_t& mode, int16_t& packed, int16_t& day, int16_t& month, int16_t& year) {
    switch (mode) {
        case 0: {
            const auto now = velk::dates_clock::now();
            day = static_cast<int16_t>(now.day);
            month = static_cast<int16_t>(now.month);
            year = static_cast<int16_t>(now.year - 1980);
            packed = pack_date(day, month, year);
            break;
        }
        case 1: {
            int y = year;
            if (y > 1900)
                y -= 1980;
            else if (y > 80)
                y -= 80;
            else if (y == 80)
                y = 0;
            else
                y += 20;
            packed = pack_date(day, month, y);
            break;
        }
        case 2:
            day = static_cast<int16_t>(bits(packed) & 31);
            month = static_cast<int16_t>((bits(packed) >> 5) & 15);
            year = static_cast<int16_t>((bits(packed) >> 9) + 80);
            break;
        default: break;
    }
}

void ZEIINT(const int16_t& mode, int16_t& packed, int16_t& hours, int16_t& minutes, int16_t& seconds) {
    switch (mode) {
        case 0: {
            const auto now = velk::dates_clock::now();
            hours = static_cast<int16_t>(now.hour);
            minutes = static_cast<int16_t>(now.minute);
            seconds = static_cast<int16_t>(now.second);
            packed = pack_time(hours, minutes, seconds);
            break;
        }
        case 1: packed = pack_time(hours, minutes, seconds); break;
        case 2:
        case 4:
            hours = static_cast<int16_t>(bits(packed) >> 11);
            minutes = static_cast<int16_t>((bits(packed) >> 5) & 63);
            seconds = static_cast<int16_t>((bits(packed) & 31) * 2);
            if (mode == 4) hours = static_cast<int16_t>(zone_hour(hours));
            break;
        case 3: {
            const int h = zone_hour(bits(packed) >> 11);
            packed = static_cast<int16_t>((h << 11) | (bits(packed) & 0x07FF));
            break;
        }
        default: break;
    }
}

void ZEIT(char* text, int32_t text_len) {
    const auto now = velk::dates_clock::now();
    write_three(text, text_len, now.hour, now.minute, now.second, ':');
}

void DATUMI(char* text, int32_t text_len, const int16_t& packed) {
    int d = 0, m = 0, y = 0;
    if (packed == 0) {
        const auto now = velk::dates_clock::now();
        d = now.day;
        m = now.month;
        y = now.year;
    } else {
        d = bits(packed) & 31;
        m = (bits(packed) >> 5) & 15;
        y = 1980 + (bits(packed) >> 9);
    }
    if (velk::dates::date_order() == 1)
        write_three(text, text_len, m, d, y, '.');
    else
        write_three(text, text_len, d, m, y, '.');
}

void DATUM(char* text, int32_t text_len) { DATUMI(text, text_len, 0); }

void ZEITI(char* text, int32_t text_len, const int16_t& packed) {
    if (packed == -1) {
        ZEIT(text, text_len);
        return;
    }
    write_three(text, text_len, bits(packed) >> 11, (bits(packed) >> 5) & 63, (bits(packed) & 31) * 2, ':');
}

int16_t IDATUM(const char* text, int32_t text_len) {
    int a = 0, b = 0, y = 0;
    if (!split_text(text, text_len, '.', a, b, y)) return 0;
    if (y < 80) y += 100;
    if (a == 0) a = 1;
    if (b == 0) b = 1;
    const bool month_first = velk::dates::date_order() == 1;
    const int day = month_first ? b : a;
    const int month = month_first ? a : b;
    if (month < 1 || month > 12 || y <= 0) return 0;
    if (day < 1 || day > days_in_month(month)) return 0;
    int16_t packed = 0;
    int16_t d16 = static_cast<int16_t>(day), m16 = static_cast<int16_t>(month), y16 = static_cast<int16_t>(y);
    DATINT(1, packed, d16, m16, y16);
    return packed;
}

int16_t IZEIT(const char* text, int32_t text_len) { return parse_time(text, text_len); }

void SZEIT(const char* text, int32_t text_len, int16_t& packed) { packed = parse_time(text, text_len); }

void ZEITLT(const int16_t& mode, int32_t& seconds, int16_t& hours, int16_t& minutes, int16_t& second) {
    if (mode == 1) {
        seconds = (static_cast<int32_t>(hours) * 60 + minutes) * 60 + second;
        return;
    }
    if (mode == 2) {
        hours = static_cast<int16_t>(seconds / 3600);
        minutes = static_cast<int16_t>(seconds % 3600 / 60);
        second = static_cast<int16_t>(seconds % 60);
        return;
    }
    const auto now = velk::dates_clock::now();
    hours = static_cast<int16_t>(now.hour);
    minutes = static_cast<int16_t>(now.minute);
    second = static_cast<int16_t>(now.second);
    seconds = (static_cast<int32_t>(hours) * 60 + minutes) * 60 + second;
}

float SECNDS(const float& t) {
    const auto now = velk::dates_clock::now();
    const float s =
        static_cast<float>(now.hour * 3600 + now.minute * 60 + now.second) + static_cast<float>(now.hundredth) / 100.0f;
    return s - t;
}

void WAIT(const int16_t& n) {
    // A steady clock instead of polling the wall clock: the wait is the
    // same, and neither midnight nor a clock change can stretch it.
    if (n <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * static_cast<int>(n)));
}

// The order is user value 21 of the run state, which the start-up fills; this
// sets the same word, so both always agree.
void DAT_SETORDER(const int16_t& order) { velk::runinfo::user().date_order = static_cast<uint16_t>(order); }

namespace velk::dates {

int16_t date_order() {
    const int16_t date_order_value = 21;
    return KUSER(date_order_value);
}

}  // namespace velk::dates
