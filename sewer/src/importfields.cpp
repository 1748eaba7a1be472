// Fields of the import files, and what the network file writer and reader
// take of them: numbers that fit their written fields, texts that can stand
// between quotes, manhole names that read back as they were written, and
// each pipe once.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/completion.h"
#include "kanal/writer.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "velk/strutil.h"

namespace kanal {

void report_field(int16_t message, int32_t line, int16_t first, int16_t last) {
    int16_t packed = 0;
    SC_SPALTEN(first, last, packed);
    int32_t a = line;  // line numbers travel as 32-bit values
    int16_t b = packed;
    POZ_NCALL(message, "SC_MELD", 7, &a, &b);
}

void report_line(int32_t line) {
    constexpr int16_t kMsgLine = 1008;
    int32_t a = line;
    int16_t b = 0;
    POZ_NCALL(kMsgLine, "SC_MELD", 7, &a, &b);
}

int16_t read_cut_line(int16_t handle, std::string& line, int32_t& length) {
    constexpr int16_t max = kImportLine;
    char buf[max];
    int16_t got = 0;
    const int16_t st = C_LREAD(handle, buf, max, got);
    if (st != 0) return st;
    const int16_t kept = std::clamp<int16_t>(got, 0, max);
    line.assign(buf, static_cast<size_t>(kept));
    length = kept;
    // A piece of the full length may have taken its line end already: the
    // byte before the position tells (a line end, which no piece holds, or
    // the piece's last character).
    for (int16_t piece = kept; piece == max;) {
        char last = 0;
        const int32_t back = C_LSEEK(handle, int32_t{-1}, int16_t{1});
        if (back < 0) return static_cast<int16_t>(back);
        if (const int16_t r = C_IREAD(handle, &last, int16_t{1}); r != 1) return r < 0 ? r : int16_t{-1};
        if (last == '\r' || last == '\n') break;
        const int16_t r = C_LREAD(handle, buf, max, piece);
        if (r == 1) break;
        if (r != 0) return r;
        length += std::clamp<int16_t>(piece, 0, max);
    }
    return 0;
}

std::string field_of(const std::string& line, size_t first, size_t last) {
    std::string s = line;
    if (s.size() < last) s.resize(last, ' ');
    return s.substr(first - 1, last - first + 1);
}

bool read_number(const std::string& text, int decimals, double& value) {
    std::string t;
    for (char c : text)
        if (c != ' ') t += c;
    if (t.empty()) {
        value = 0;
        return true;
    }
    // The blanks are ignored here; the edit descriptor does the rest.
    const std::string format = "(F" + std::to_string(t.size()) + "." + std::to_string(std::clamp(decimals, 0, 9)) + ")";
    double v = 0;
    if (rt::read_internal(t.data(), static_cast<int32_t>(t.size()), format, {rt::arg(v)}) != rt::kOk ||
        !std::isfinite(v))
        return false;
    value = v;
    return true;
}

std::string manhole_name(const std::string& s) {
    std::string n = s;
    int16_t length = 0;
    NORMTX(n.data(), static_cast<int32_t>(n.size()), static_cast<int16_t>(std::min<size_t>(n.size(), INT16_MAX)),
           length);
    n.resize(static_cast<size_t>(std::clamp<int16_t>(length, 0, static_cast<int16_t>(n.size()))));
    return n;
}

void put_text(char* target, size_t size, const std::string& value) {
    std::memset(target, ' ', size);
    std::memcpy(target, value.data(), std::min(size, value.size()));
}

bool fits_real(double value) { return fixed(value, 12, 3).find('*') == std::string::npos; }

bool fits_integer(double value, int width) {
    if (!(value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max())) return false;
    return integer(static_cast<int32_t>(value), width).find('*') == std::string::npos;
}

bool quotable(const std::string& text) {
    // Up to its first zero byte, as the writer takes a field.
    const std::string t = text.substr(0, text.find('\0'));
    return t.find_first_of("\"\r\n") == std::string::npos;
}

bool valid_manhole(const std::string& name) {
    if (name.empty() || name.size() > 18) return false;
    // The reader's marks of an outfall and of a value that is no plain word.
    if (name.compare(0, 5, "$$END") == 0) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || std::strchr("\"'!,;:=()|", c) != nullptr) return false;
    }
    return true;
}

PipeCheck::Fault PipeCheck::add(const IS& r) {
    const std::string a(r.AKNOT, sizeof r.AKNOT), e(r.EKNOT, sizeof r.EKNOT);
    if (a == e) return kSameManhole;
    return pipes_.insert(a + e).second ? kNone : kTwice;
}

}  // namespace kanal
