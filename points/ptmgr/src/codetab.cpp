// Point-code conversion files. A data line starts with "K"; its first three
// commas separate the fields, the field after the third runs to the end of
// the line. Integer fields are read free-format (blanks around them); a
// field that must be an integer and is not makes the whole line invalid.
// The reader opens the file for reading only, so a read-only or shared
// table is read as well.
#include "ptmgr/codetab.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "block/stb.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "ptmgr_internal.h"
#include "recedit/editor.h"
#include "runtime/text.h"
#include "velk/texts.h"

namespace ptmgr {
namespace {

constexpr int16_t kHeader = 7294;
constexpr int16_t kLineTemplate = 23602;
constexpr int16_t kNotCreated = 23612, kNotWritten = 23613;
constexpr int16_t kHeaderWidth = 80;
constexpr int16_t kLineLength = 120;
constexpr int16_t kTextLength = 12;
constexpr int16_t kKindConversion = 4656, kKindProtocol = 48;
constexpr int kMaxCodes = 65536;  // the code table can never hold more

// A free-format integer; an integer read in the last field stops at the
// next comma.
std::optional<int16_t> integer(std::string_view field) {
    const std::string s = velk::stripped_blanks(field.substr(0, field.find(',')));
    if (s.empty()) return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    int32_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        if (v > 32768) return std::nullopt;
    }
    v = negative ? -v : v;
    if (v > 32767) return std::nullopt;
    return static_cast<int16_t>(v);
}

void set_text(KtabSatz& r, std::string_view field) {
    const size_t b = field.find_first_not_of(' ');
    put_field(r.text, kTextLength, b == std::string_view::npos ? std::string_view{} : field.substr(b, kTextLength));
}

// A new conversion table with its template; one that could not be made
// whole is told and removed, and nothing is edited.
bool write_template(std::string file) {
    const int16_t attributes = 32;
    const int16_t handle = C_CREAT(file.data(), static_cast<int32_t>(file.size()), attributes);
    if (handle <= 0) {
        message(0, kNotCreated, file);
        return false;
    }
    const int16_t mode = 0;
    const bool written = KTAB_SHR(mode, handle) == 0;
    if (C_CLOSE(handle) == 0 && written) return true;
    std::string field = file;
    // Best effort: the failure is told below either way.
    (void)C_UNLINK(field.data(), static_cast<int32_t>(field.size()));
    message(0, kNotWritten, file);
    return false;
}

int16_t edit_file(int16_t kind, std::string_view pattern, bool with_template) {
    char name[14];
    std::memset(name, ' ', sizeof name);
    int16_t result = 1;
    DATUEB(kind, pattern.data(), static_cast<int32_t>(pattern.size()), name, sizeof name, result);
    if (result != 0 && result != -2) return 0;
    if (result == -2 && with_template && !write_template(trimmed(name, sizeof name))) return 0;
    char field[60];
    put_field(field, sizeof field, {});
    const std::string file = trimmed(name, sizeof name);
    std::memcpy(field, file.data(), std::min(file.size(), sizeof field - 1));
    field[std::min(file.size(), sizeof field - 1)] = '\0';
    int16_t status = 0;
    const int16_t open = 1;
    RECEDIT(open, field, sizeof field, status);
    return 1;
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t KTAB_ZEILE(const int16_t& mode, const char* line, int32_t line_len, KtabSatz& record) {
    record.old_code = record.new_code = 0;
    put_field(record.text, kTextLength, {});
    if (mode != 0 || line == nullptr || line_len < 0) return -99;
    std::string_view l(line, strnlen(line, static_cast<size_t>(line_len)));
    while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
    if (l.size() < 2) return -99;
    const size_t k = l.find_first_not_of(' ');
    if (k == std::string_view::npos || l[k] != 'K') return -99;
    std::string_view rest = l.substr(k + 1);
    // The first three commas separate the fields.
    std::string_view fields[3];
    int separators = 0;
    size_t at = rest.find(',');
    while (at != std::string_view::npos && separators < 3) {
        const size_t next = separators < 2 ? rest.find(',', at + 1) : std::string_view::npos;
        fields[separators++] =
            rest.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
        at = next;
    }
    if (separators < 2) return -99;
    if (separators == 3) {
        const auto old_code = integer(fields[0]), new_code = integer(fields[2]);
        if (!old_code || !new_code) return -99;
        record.old_code = *old_code;
        record.new_code = *new_code;
        set_text(record, fields[1]);
        return 0;
    }
    const auto first = integer(fields[0]), second = integer(fields[1]);
    if (first && second) {
        record.old_code = *first;
        record.new_code = *second;
    } else if (first) {
        record.old_code = record.new_code = *first;
        set_text(record, fields[1]);
    } else {
        if (!second) return -99;
        record.new_code = *second;
        set_text(record, fields[0]);
    }
    return 0;
}

int16_t KTAB_SHR(const int16_t& mode, const int16_t& file) {
    if (mode != 0) return -99;
    char piece[kHeaderWidth];
    for (int32_t offset = 0; offset + kHeaderWidth <= 32767; offset += kHeaderWidth) {
        const int16_t got = PTX_LESB(kHeader, static_cast<int16_t>(offset), piece, kHeaderWidth);
        if (got < kHeaderWidth) break;
        if (const int16_t w = C_LWRITE(file, piece, kHeaderWidth); w < 0) return w;
    }
    std::string templ = text_line(kLineTemplate, 0);
    templ.resize(15, ' ');
    int16_t code = 0;
    char designation[40];
    for (int n = 0; n < kMaxCodes; ++n) {
        if (code_table(n == 0 ? int16_t{1} : int16_t{2}, code, designation) != 0) break;
        std::string line = templ;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%4d", code);
        line.replace(3, 4, std::strlen(digits) <= 4 ? std::string(digits) : std::string(4, '*'));
        line += std::string(designation, 40);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (const int16_t w = C_LWRITE(file, line.data(), static_cast<int16_t>(line.size())); w < 0) return w;
    }
    return 0;
}

int16_t KTAB_LES(const int16_t& mode, const int16_t& table, const char* name, int32_t name_len) {
    if (mode != 0 || name == nullptr || name_len < 0) return -99;
    std::string file = trimmed(name, static_cast<size_t>(name_len));
    const int16_t read_shared = 0x40;  // reading; others may read and write
    const int16_t handle = C_OPEN(file.data(), static_cast<int32_t>(file.size()), read_shared);
    if (handle <= 0) return -99;
    int32_t stored = 0;
    char line[kLineLength];
    int16_t read = 0;
    for (;;) {
        int16_t length = 0;
        read = C_LREAD(handle, line, kLineLength, length);
        if (read != 0) break;
        KtabSatz record{};
        const int16_t zero = 0;
        if (KTAB_ZEILE(zero, line, kLineLength, record) != 0) continue;
        if (STB_SHR(table, zero, velk::to_addr(&record)) > 0) ++stored;
    }
    (void)C_CLOSE(handle);  // a file opened for reading: nothing to lose
    // A read that failed before the end is not the end: a table cut short
    // would change some codes and leave others, so none is taken.
    if (read != 1) return -99;
    return stored > 0 ? int16_t{0} : int16_t{-9};
}

int16_t KTAB_EDI(const int16_t& mode, const int16_t&) {
    if (mode != 0) return -99;
    return edit_file(kKindConversion, "*.TAB", true);
}

int16_t PKT_PRT_EDI(const int16_t& mode, const int16_t&) {
    if (mode != 0) return -99;
    return edit_file(kKindProtocol, "*.PRT", false);
}
