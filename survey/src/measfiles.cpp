// Measurement data files. The remembered line belongs to the handle it was
// read from, so reading another file never answers with a line of the
// first one; a rewrite in place leaves it as it was read. A rewrite in place
// of another length, or of more than one line, is refused: it would write
// over the next line or leave part of the old one behind.
#include "survey/measfiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "filesys/fileio.h"
#include "runtime/fmtio.h"
#include "runtime/text.h"
#include "survey/utils.h"
#include "velk/dates.h"

namespace {

constexpr int16_t kLine = 250;
constexpr int32_t kProtocol = 99;
// The read status of a line the reader had no memory for.
constexpr int32_t kReadRefused = -9;

struct Remembered {
    int16_t handle = 0;
    int32_t number = 0;  // 0: nothing remembered
    int16_t length = 0;
    char line[kLine];
};
Remembered g_line;
int32_t g_reads = 0;

void forget() { g_line.number = 0; }

// One line: true when read. A line longer than 250 characters gives its
// first 250; the rest is passed over, never taken for a line of its own (a
// measurement nobody made, and every later line numbered one too high).
bool read_line(int16_t handle, char* line, int16_t& length) {
    ++g_reads;
    length = 0;
    if (C_LREAD(handle, line, kLine, length) != 0) return false;
    while (length == kLine) {
        // A full piece that ended at its line end has that end behind it.
        const int32_t at = C_LSEEK(handle, int32_t{0}, int16_t{1});
        char last = 0;
        if (at < 1 || C_LSEEK(handle, at - 1, int16_t{0}) != at - 1 || C_IREAD(handle, &last, int16_t{1}) != 1)
            return false;
        if (last == '\n' || last == '\r') return true;
        char rest[kLine];
        int16_t n = 0;
        const int16_t rc = C_LREAD(handle, rest, kLine, n);
        if (rc == 1 && n == 0) return true;  // the file ends with this line
        if (rc != 0) return false;
        if (n < kLine) return true;
    }
    return true;
}

void remember(int16_t handle, int32_t number, const char* line, int16_t length) {
    g_line.handle = handle;
    g_line.number = number;
    g_line.length = length;
    std::memcpy(g_line.line, line, kLine);
}

void put_blank(char* p, size_t n) { std::memset(p, ' ', n); }

// Whether the `step` bytes at `at` are one whole line with its CR LF that a
// line of `n` characters may replace in place: one of the same length, or
// the last line of the file. Any other step would write over the line
// before or after it, or leave part of the old line behind as a line of its
// own (the rest of a line cut at 250 characters, a new length).
bool replaceable(int16_t handle, int32_t at, int16_t step, int16_t n, bool& last) {
    char old[kLine + 2];
    if (step < 2 || C_LSEEK(handle, at, int16_t{0}) != at || C_IREAD(handle, old, step) != step) return false;
    const auto body = static_cast<size_t>(step - 2);
    if (old[body] != '\r' || old[body + 1] != '\n' || std::memchr(old, '\n', body) != nullptr ||
        std::memchr(old, '\r', body) != nullptr)
        return false;
    char before = '\n';
    if (at > 0 && (C_LSEEK(handle, at - 1, int16_t{0}) != at - 1 || C_IREAD(handle, &before, int16_t{1}) != 1))
        return false;
    if (before != '\n') return false;
    last = C_LSEEK(handle, int32_t{0}, int16_t{2}) == at + step;
    return n + 2 == step || last;
}

}  // namespace

namespace survey {
int32_t measfile_reads() {
    const int32_t n = g_reads;
    g_reads = 0;
    return n;
}
void measfiles_reset() {
    g_line = Remembered{};
    g_reads = 0;
}
}  // namespace survey

int16_t RMWDAT_AUF(const int16_t& options, char* name, int32_t name_len, int32_t& lines) {
    lines = 0;
    if (GETFS(name, name_len) <= 0) return -3;
    const int16_t mode = (options & 1) != 0 ? int16_t{2} : int16_t{0};
    const int16_t h = C_OPEN(name, name_len, mode);
    if (h <= 0) return -4;
    forget();
    C_LSEEK(h, int32_t{0}, int16_t{0});
    char line[kLine];
    int16_t length = 0;
    while (read_line(h, line, length)) ++lines;
    return h;
}

void RMWDAT_ZU(int16_t& handle) {
    forget();
    if (handle != 0 && C_CLOSE(handle) == 0) handle = 0;
}

int16_t RMWDAT_LES(const int16_t& handle, const int32_t& number, char* line, int32_t line_len, int16_t& length) {
    const size_t n = static_cast<size_t>(std::clamp<int32_t>(line_len, 0, kLine));
    if (line != nullptr) put_blank(line, static_cast<size_t>(std::max<int32_t>(line_len, 0)));
    length = 0;
    const bool mine = g_line.number > 0 && g_line.handle == handle;
    auto give = [&]() {
        if (line != nullptr) std::memcpy(line, g_line.line, n);
        length = static_cast<int16_t>(std::min<int32_t>(g_line.length, static_cast<int32_t>(n)));
        return int16_t{0};
    };
    if (mine && number == g_line.number) return give();
    if (handle < 1) return -2;
    char buf[kLine];
    int16_t got = 0;
    if (mine && number == g_line.number + 1) {
        if (!read_line(handle, buf, got)) return -1;
        remember(handle, number, buf, got);
        return give();
    }
    forget();
    if (number < 1 || C_LSEEK(handle, int32_t{0}, int16_t{0}) < 0) return -1;
    for (int32_t i = 1; i <= number; ++i)
        if (!read_line(handle, buf, got)) return -1;
    remember(handle, number, buf, got);
    return give();
}

int16_t RMWDAT_SHR(const int16_t& /*unused1*/, const int16_t& handle, const int16_t& /*unused2*/, const char* line,
                   int32_t line_len, const int16_t& length, const int16_t& step_back) {
    if (handle < 1) return -1;
    // The caller's step: the length of the line just read + 2 rewrites it
    // in place, 0 writes at the current position. The remembered line is
    // left as it was read.
    const int16_t n = static_cast<int16_t>(std::clamp<int32_t>(std::min<int32_t>(length, line_len), 0, kLine));
    if (step_back < 0 || step_back > kLine + 2) return -1;
    const int32_t at = C_LSEEK(handle, -int32_t{step_back}, int16_t{1});
    if (at < 0) return -1;
    // What the line and its end are written over, put back when the write
    // fails: the file never keeps part of a line. Bytes the line adds
    // beyond the end are cut off again.
    char old[kLine + 2];
    const int16_t replaced = C_IREAD(handle, old, static_cast<int16_t>(n + 2));
    if (replaced < 0 || C_LSEEK(handle, at, int16_t{0}) != at) return -1;
    bool last = false;
    if (step_back > 0 && !replaceable(handle, at, step_back, n, last)) {
        C_LSEEK(handle, at + int32_t{step_back}, int16_t{0});
        return -1;
    }
    if (C_LSEEK(handle, at, int16_t{0}) != at) return -1;
    const int16_t rc = C_LWRITE(handle, line, n);
    // A shorter last line: the rest of the old one is cut off.
    if (rc >= 0 && last && n + 2 < step_back && C_WRITE(handle, velk::to_addr(old), int16_t{0}) < 0) return -1;
    if (rc >= 0) return rc;
    if (C_LSEEK(handle, at, int16_t{0}) == at && C_IWRITE(handle, old, replaced) == replaced && replaced < n + 2)
        (void)C_WRITE(handle, velk::to_addr(old), int16_t{0});  // best effort: the failure is answered
    C_LSEEK(handle, at + int32_t{step_back}, int16_t{0});
    return rc;
}

int16_t RMWDAT_VERS(const int16_t& length, const char* line, int32_t line_len) {
    const int32_t n = std::min<int32_t>(length, line_len);
    if (n <= 0 || line == nullptr || n < 3 || std::memcmp(line, "###", 3) != 0) return 1;
    std::string version(15, ' ');
    std::memcpy(version.data(), line, static_cast<size_t>(std::min<int32_t>(n, 15)));
    return velk::upper_umlauts(version.substr(4, 11)) == "VERSION 7.5" ? 3 : 2;
}

int16_t RMWDAT_PKOD(const char* code, int32_t code_len) {
    char field[5];
    put_blank(field, sizeof field);
    if (code != nullptr) std::memcpy(field, code, static_cast<size_t>(std::clamp<int32_t>(code_len, 0, 5)));
    int32_t value = 0;
    try {
        if (rt::read_internal(field, 5, "(I5)", {rt::arg(value)}) != 0) return 0;
    } catch (const std::bad_alloc&) {
        return 0;  // not read: no code, as for a code that is not a number
    }
    return value >= INT16_MIN && value <= INT16_MAX ? static_cast<int16_t>(value) : int16_t{0};
}

int16_t SP_IN_WSH_ZL(const char* line, int32_t line_len) {
    return line != nullptr && line_len > 0 && line[0] == '1' ? 1 : 0;
}

namespace {

int16_t split_line(int16_t layout, const char* line, int32_t line_len, RMW_SATZ& record, int32_t& read_status);

}  // namespace

// A line the reader had no memory for is a line not read: result 0 with a
// read status of its own, and no values.
int16_t RMWDAT_ZERL(const int16_t& layout, const char* line, int32_t line_len, RMW_SATZ& record, int32_t& read_status) {
    try {
        return split_line(layout, line, line_len, record, read_status);
    } catch (const std::bad_alloc&) {
        read_status = kReadRefused;
        record.kind = 0;
        std::memset(record.values, 0, sizeof record.values);
        return 0;
    }
}

namespace {

int16_t split_line(int16_t layout, const char* line, int32_t line_len, RMW_SATZ& record, int32_t& read_status) {
    read_status = -999999;
    std::memset(&record, 0, sizeof record);
    put_blank(record.point, sizeof record.point);
    put_blank(record.text_a, sizeof record.text_a);
    put_blank(record.date_text, sizeof record.date_text);
    put_blank(record.time_text, sizeof record.time_text);
    put_blank(record.text_b, sizeof record.text_b);
    put_blank(record.station, sizeof record.station);
    if (layout != 2 && layout != 3) return -1;
    char buf[kLine];
    put_blank(buf, sizeof buf);
    if (line != nullptr) std::memcpy(buf, line, static_cast<size_t>(std::clamp<int32_t>(line_len, 0, kLine)));
    if (buf[0] == '#' || buf[0] == ';') return 9;
    if (buf[0] < '0' || buf[0] > '9') return -2;
    const bool station = buf[0] == '1';
    int16_t c1 = 0, c2 = 0, c3 = 0;
    double v[9] = {};
    char code[5], date[11], time[9], text_b[3];
    put_blank(code, sizeof code);
    put_blank(date, sizeof date);
    put_blank(time, sizeof time);
    put_blank(text_b, sizeof text_b);
    int32_t st = 0;
    if (layout == 3 && station) {
        st = rt::read_internal(buf, kLine, "(3I1,A16,1X,A20,21X,F8.4,16X,A5,A12,A11,A9,A3)",
                               {rt::arg(c1), rt::arg(c2), rt::arg(c3), rt::arg(record.point, 16),
                                rt::arg(record.station, 20), rt::arg(v[4]), rt::arg(code, 5),
                                rt::arg(record.text_a, 12), rt::arg(date, 11), rt::arg(time, 9), rt::arg(text_b, 3)});
    } else if (layout == 3) {
        st = rt::read_internal(
            buf, kLine, "(3I1,A16,2F11.6,F11.4,F9.4,3F8.4,A5,A12,A11,A9,A3)",
            {rt::arg(c1), rt::arg(c2), rt::arg(c3), rt::arg(record.point, 16), rt::arg(v[0]), rt::arg(v[1]),
             rt::arg(v[2]), rt::arg(v[3]), rt::arg(v[4]), rt::arg(v[5]), rt::arg(v[6]), rt::arg(code, 5),
             rt::arg(record.text_a, 12), rt::arg(date, 11), rt::arg(time, 9), rt::arg(text_b, 3)});
    } else {
        st = rt::read_internal(buf, kLine, "(3I1,A12,2F11.6,F11.4,F9.4,3F8.4,A5,A12)",
                               {rt::arg(c1), rt::arg(c2), rt::arg(c3), rt::arg(record.point, 12), rt::arg(v[0]),
                                rt::arg(v[1]), rt::arg(v[2]), rt::arg(v[3]), rt::arg(v[4]), rt::arg(v[5]),
                                rt::arg(v[6]), rt::arg(code, 5), rt::arg(record.text_a, 12)});
        // A station line of this layout keeps values 1 to 5 only.
        if (station) v[5] = v[6] = 0.0;
        put_blank(record.point + 12, 4);
    }
    read_status = st;
    if (st != 0) {
        std::memset(record.values, 0, sizeof record.values);
        return 0;
    }
    record.code[0] = c1;
    record.code[1] = c2;
    record.code[2] = c3;
    std::memcpy(record.values, v, sizeof record.values);
    record.point_code = RMWDAT_PKOD(code, 5);
    if (layout == 3) {
        std::memcpy(record.date_text, date + 1, 10);
        std::memcpy(record.time_text, time + 1, 8);
        std::memcpy(record.text_b, text_b + 1, 2);
        int16_t day = 0, month = 0, year = 0;
        if (rt::read_internal(record.date_text, 10, "(I2,1X,I2,1X,I4)",
                              {rt::arg(day), rt::arg(month), rt::arg(year)}) == 0 &&
            (day != 0 || month != 0 || year != 0)) {
            int16_t packed = 0;
            DATINT(int16_t{1}, packed, day, month, year);
            record.date = packed;
        }
        int16_t packed = 0;
        SZEIT(record.time_text, 8, packed);
        record.time = packed;
    }
    record.kind = station ? 1 : 2;
    return record.kind;
}

}  // namespace

int16_t RMWDAT_ZEIT(const int16_t& mode, const RMW_SATZ& record, int16_t& running_date, int16_t& running_time,
                    int16_t& date, int16_t& time) {
    const int16_t d = record.date, t = record.time;
    int16_t status = 0;
    if (d != 0 && t != 0) {
        date = d;
        time = t;
        return 3;
    }
    if (d == 0 && t != 0) {
        int16_t day = 0, month = 0, year = 0;
        DATINT(int16_t{0}, date, day, month, year);
        time = t;
        return 2;
    }
    if (d == 0) {
        if (running_date == 0) {
            int16_t day = 0, month = 0, year = 0, h = 0, m = 0, s = 0;
            DATINT(int16_t{0}, running_date, day, month, year);
            ZEIINT(int16_t{0}, running_time, h, m, s);
        }
        date = running_date;
        time = running_time;
        V_DZ_INC(int16_t{0}, running_date, running_time, status);
        return 0;
    }
    if (running_date == 0 || mode == 1) {
        running_date = d;
        int16_t h = 0, m = 0, s = 0;
        ZEIINT(int16_t{1}, running_time, h, m, s);
    }
    date = running_date;
    time = running_time;
    V_DZ_INC(int16_t{0}, running_date, running_time, status);
    return 1;
}

void RMWDAT_ERMSG(const int16_t& kind, const int32_t& number, const char* name, int32_t name_len) {
    char file[14];
    put_blank(file, sizeof file);
    if (name != nullptr) std::memcpy(file, name, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, 14)));
    // The line is put together in place: a protocol line needs no memory
    // that could be refused.
    char line[] = "  *** Zeile *****           in               ";
    if (number >= -9999 && number <= 99999) {
        char count[8];
        std::snprintf(count, sizeof count, "%5d", static_cast<int>(number));
        std::memcpy(line + 12, count, 5);
    }
    const char* word = kind == 1 ? " falsch" : kind == 2 ? " leer" : "";
    std::memcpy(line + 17, word, std::strlen(word));
    std::memcpy(line + 31, file, sizeof file);
    try {
        rt::write(kProtocol, "(A)", {rt::arg(std::string_view(line, sizeof line - 1))});
    } catch (const std::bad_alloc&) {
        // A protocol line only: the output unit had no memory for it.
    }
}
