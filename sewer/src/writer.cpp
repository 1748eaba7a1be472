// The network file writer of the imports. The file is written under a name
// of its own and takes the network file's place only when the import ends
// well, so a failed import or a full disk never leaves a cut network file.
#include "kanal/writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/frame.h"
#include "kanal/keywords.h"
#include "kanal/reader.h"
#include "kanal/textutil.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "runtime/text.h"
#include "velk/cnf.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/texts.h"

namespace {

// Writes a network as keyword lines and key=value entries, one section or record per call.
// writer_begin stores the network and origin, SC_KOPF creates the work file, the SC_ routines for
// project, network, manholes and pipes add to it, and writer_finish keeps or removes it. They
// share g_writer, whose ok flag is set when the file is created and can only be cleared
// afterwards, so one bad value or failed write rejects the whole file. Entries gather in a line
// buffer of the caller: NPOS writes it out when it is full, and ENDZEILE when the block ends.
constexpr int16_t kTxtHeader = 9617;
constexpr int32_t kLine = 80, kValue = 55, kHeaderWidth = 82;
constexpr int16_t kCnfKind = 2, kCnfImport = 11800, kCnfSize = 80;

// The state of the one file in work. handle above 0 means it is open, while a filled work_name
// means it still waits for writer_finish, whether open or already closed.
struct Writer {
    int16_t handle = 0;
    int16_t network = 0;
    int16_t origin = 0;
    bool ok = false;
    // The first status of a line write or of the close that failed; 0 when
    // none did. A file that could not be created is reported where it fails.
    int32_t fault = 0;
    std::string final_name, work_name;
    // What the reader refuses to meet twice: manholes as written, pipes by
    // start manhole as keyed and end manhole as written.
    std::unordered_set<std::string> manholes, pipes;
};
Writer g_writer;

// Without an open file the line is dropped and only ok is cleared, so callers can go on writing
// and test once at the end.
void write_line(const char* text, int32_t length) {
    length = std::clamp<int32_t>(length, 0, 1024);
    if (g_writer.handle <= 0) {
        g_writer.ok = false;
        return;
    }
    // Only a negative answer is a failure. The first one is kept, since later failures often just
    // follow from it.
    if (const int16_t st = C_LWRITE(g_writer.handle, text, static_cast<int16_t>(length)); st < 0) {
        g_writer.ok = false;
        if (g_writer.fault == 0) g_writer.fault = st;
    }
}

// Work memory refused while a line was made: the file is not kept.
void refused() { g_writer.ok = false; }

void write_line(const std::string& s) { write_line(s.data(), static_cast<int32_t>(s.size())); }

int32_t trimmed_length(const char* s, int32_t n) {
    // A count of zero or less is handed back as it is; turned into size_t, a negative one would
    // become a huge length.
    return n > 0 ? static_cast<int32_t>(velk::padded_length({s, static_cast<size_t>(n)})) : n;
}

std::string field(const char* s, size_t n) {
    return kanal::trimmed(s, static_cast<int32_t>(n), static_cast<int32_t>(n));
}

// Inner blanks go as well, not only those at the ends: "1 2" becomes "12".
std::string without_blanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Line n (1 or 2) of the header text, blank-padded to the header's width.
std::string header_line(int n) {
    char buf[128];
    int16_t length = 0;
    for (int i = 1; i <= n; ++i) {
        std::memset(buf, ' ', sizeof buf);
        // Number 0 asks for the line after the one read before, so the second line can only be
        // reached through the first.
        PTEXTZ(i == 1 ? kTxtHeader : int16_t{0}, buf, sizeof buf, int16_t{sizeof buf}, length);
    }
    std::string s(buf, static_cast<size_t>(std::clamp<int16_t>(length, 0, int16_t{sizeof buf})));
    // Cuts as well as pads, so title and rule lines have the same width.
    s.resize(kHeaderWidth, ' ');
    return s;
}

// The first word of the keyword table that carries the code.
std::string keyword(int table, int16_t code) {
    for (const KAN_ENTRY& e : kanal::keyword_table(table))
        if (e.code == code) return std::string(e.word, sizeof e.word);
    // An unknown code gives a blank word of full width, so callers can cut a key from it without a
    // length check.
    return std::string(sizeof(KAN_ENTRY::word), ' ');
}

// Appends key=value, at the column NPOS gives.
void append(int16_t flags, const std::string& key, const std::string& value, char* line, int32_t line_len) {
    const int16_t length = static_cast<int16_t>(value.size());
    const int16_t p = NPOS(flags, length, line, line_len);
    std::string entry = key + "=" + value + ",";
    // p counts from 1, hence the p - 1. An entry longer than the space left is cut rather than
    // written past the buffer.
    const int32_t room = std::min<int32_t>(line_len, kLine) - (p - 1);
    if (room <= 0) return;
    entry.resize(std::min<size_t>(entry.size(), static_cast<size_t>(room)));
    std::memcpy(line + p - 1, entry.data(), entry.size());
}

// Takes at most 55 characters. The work copy is needed because ZKHOCH may change its input, and
// the 58 characters of out hold the longest value with both quotes.
std::string quoted(const std::string& value) {
    char in[kValue + 1];
    std::memset(in, ' ', sizeof in);
    std::memcpy(in, value.data(), std::min<size_t>(value.size(), kValue));
    if (value.empty()) in[0] = '\0';
    char out[kValue + 3];
    ZKHOCH(0, in, kValue, out, sizeof out);
    return std::string(out, static_cast<size_t>(trimmed_length(out, sizeof out)));
}

// The value ends at its first zero byte or after 55 characters, and then loses its trailing
// blanks.
std::string value_text(const char* value, int32_t value_len) {
    const int32_t n = std::clamp<int32_t>(value_len, 0, kValue);
    int32_t len = 0;
    while (len < n && value[len] != '\0') ++len;
    return std::string(value, static_cast<size_t>(trimmed_length(value, len)));
}

void entry_line(const std::string& key, const std::string& rest) { write_line(key + rest); }

// Gives at most ten characters of the word, or an empty string when the table has no such code.
std::string word_of(int16_t text, int16_t code) {
    char value[kValue];
    int16_t length = 0;
    SC_KONST(0, text, code, int16_t{10}, value, sizeof value, length);
    return length > 0 ? std::string(value, static_cast<size_t>(length)) : std::string();
}

// A real without its padding: 12.5 gives "12.500".
std::string packed(double value) { return without_blanks(kanal::fixed(value, 12, 3)); }

// An asterisk is the mark that fixed and integer leave for a number they could not write, so
// finding one means the value is lost.
bool stars(const std::string& value) { return value.find('*') != std::string::npos; }

// The first value of the manhole entry of a record that would not read
// back as it was written; nullptr when there is none.
const char* manhole_fault(const IS& r) {
    if (!kanal::valid_manhole(field(r.SKNOT, sizeof r.SKNOT))) return "SKNOT";
    const struct {
        const char* name;
        double value;
    } reals[] = {{"OKD", r.OKD}, {"R1", r.R1}, {"H1", r.H1}, {"UFS", r.UFS}};
    for (const auto& v : reals)
        if (!kanal::fits_real(v.value)) return v.name;
    if (!kanal::fits_integer(r.SLANG, 5)) return "SLANG";
    if (!kanal::fits_integer(r.SWD, 4)) return "SWD";
    if (!kanal::quotable(field(r.STYP, sizeof r.STYP))) return "STYP";
    return nullptr;
}

// The same for the pipe entry with its first catchment area.
const char* pipe_fault(const IS& r) {
    if (!kanal::valid_manhole(field(r.AKNOT, sizeof r.AKNOT))) return "AKNOT";
    if (!kanal::valid_manhole(field(r.EKNOT, sizeof r.EKNOT))) return "EKNOT";
    const struct {
        const char* name;
        double value;
    } reals[] = {{"SA", r.SA},       {"SE", r.SE},       {"LENEIN", r.LENEIN}, {"GEFEIN", r.GEFEIN}, {"QTEIL", r.QTEIL},
                 {"VTEIL", r.VTEIL}, {"QVOLL", r.QVOLL}, {"VVOLL", r.VVOLL},   {"WSA", r.WSA},       {"WSE", r.WSE},
                 {"EHA", r.EHA},     {"EHE", r.EHE},     {"KB", r.KB},         {"AF", r.AF},         {"FLGR", r.FLGR}};
    for (const auto& v : reals)
        if (!kanal::fits_real(v.value)) return v.name;
    const struct {
        const char* name;
        int16_t value;
        int width;
    } integers[] = {{"HPROF", r.HPROF, 4}, {"BPROF", r.BPROF, 4}, {"PKZ", r.PKZ, 2},
                    {"HWD", r.HWD, 4},     {"FLBEF", r.FLBEF, 3}, {"FLEW", r.FLEW, 3}};
    for (const auto& v : integers)
        if (!kanal::fits_integer(v.value, v.width)) return v.name;
    const struct {
        const char* name;
        std::string value;
    } texts[] = {{"NRKA", field(r.NRKA, sizeof r.NRKA)},       {"HNR", field(r.HNR, sizeof r.HNR)},
                 {"PROART", field(r.PROART, sizeof r.PROART)}, {"MAT", field(r.MAT, sizeof r.MAT)},
                 {"HSTAT", field(r.HSTAT, sizeof r.HSTAT)},    {"MEDIUM", field(r.MEDIUM, sizeof r.MEDIUM)},
                 {"AEZNR", field(r.AEZNR, sizeof r.AEZNR)},    {"STR", field(r.STR, sizeof r.STR)},
                 {"FLNR", field(r.FLNR, sizeof r.FLNR)}};
    for (const auto& v : texts)
        if (!kanal::quotable(v.value)) return v.name;
    return nullptr;
}

// A manhole name as the reader reads it from a keyword line.
std::string as_written(const std::string& name) {
    const size_t first = name.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : name.substr(first);
}

}  // namespace

namespace kanal {

// Right-aligned through a Fortran format: 12.5 with width 12 and 3 decimals uses (F12.3) and gives
// six blanks and "12.500". Infinity, NaN and a failed conversion give a field of asterisks, which
// the entry routines turn into a cleared ok flag.
std::string fixed(double value, int width, int decimals) {
    std::string field(static_cast<size_t>(std::clamp(width, 1, 64)), ' ');
    const std::string format = "(F" + std::to_string(field.size()) + "." + std::to_string(decimals) + ")";
    if (!std::isfinite(value) ||
        rt::write_internal(field.data(), static_cast<int32_t>(field.size()), format, {rt::arg(value)}) != rt::kOk)
        return std::string(field.size(), '*');
    return field;
}

// Right-aligned like fixed, so 7 with width 3 gives two blanks and "7". Callers that build names
// or keys must deal with those blanks themselves.
std::string integer(int32_t value, int width) {
    std::string field(static_cast<size_t>(std::clamp(width, 1, 32)), ' ');
    const std::string format = "(I" + std::to_string(field.size()) + ")";
    if (rt::write_internal(field.data(), static_cast<int32_t>(field.size()), format, {rt::arg(value)}) != rt::kOk)
        return std::string(field.size(), '*');
    return field;
}

// Must come before SC_KOPF, which makes the file name from the network number. It neither opens
// nor resets a file.
void writer_begin(int16_t network, int16_t origin) {
    g_writer.network = network;
    g_writer.origin = origin;
}
int16_t writer_network() { return g_writer.network; }
int16_t writer_origin() { return g_writer.origin; }
bool writer_open() { return g_writer.handle > 0; }
// Looks at work_name and not at the handle, so the answer stays valid between writer_close and
// writer_finish.
bool writer_ok() { return !g_writer.work_name.empty() && g_writer.ok; }

// Can be called again: with the file already closed it just repeats the first fault. A caller that
// wants this status must ask before writer_finish, which clears it.
int32_t writer_close() {
    if (g_writer.handle > 0) {
        if (const int16_t st = C_CLOSE(g_writer.handle); st != 0) {
            g_writer.ok = false;
            // A positive close status becomes -1, so a fault is either 0 or negative.
            if (g_writer.fault == 0) g_writer.fault = st < 0 ? st : int32_t{-1};
        }
        // Reset even after a failed close, so the same handle is not closed twice.
        g_writer.handle = 0;
    }
    return g_writer.fault;
}

// Answers true only when the work file has replaced the network file. error carries the status of
// that replacement alone: when the file is dropped because ok was false, the answer is false and
// error stays 0.
bool writer_finish(bool keep, int32_t* error) {
    if (error != nullptr) *error = 0;
    if (g_writer.work_name.empty()) return false;
    (void)writer_close();  // a failure clears g_writer.ok, read below
    bool done = false;
    if (keep && g_writer.ok) {
        const int32_t st = plat::file_replace(g_writer.work_name, g_writer.final_name);
        done = st == 0;
        if (error != nullptr) *error = st;
    }
    // Best effort: the work file never takes the network file's place.
    if (!done) (void)C_UNLINK(g_writer.work_name.data(), static_cast<int32_t>(g_writer.work_name.size()));
    g_writer.ok = false;
    g_writer.fault = 0;
    // An empty name marks that nothing is pending, so a second call returns false at once and
    // touches no file.
    g_writer.work_name.clear();
    return done;
}

// Reads the import parameters anew for each record. The bits used in this file are 64 and 128 in
// SC_SCHACHT and 256 in SC_HALTUNG.
int16_t import_flags(const char* where) {
    uint8_t record[kCnfSize];
    std::memset(record, 0, sizeof record);
    // A project that never had its import parameters set has no record: flags 0.
    const int16_t got = CNF_LES(kCnfKind, kCnfImport, velk::to_addr(record), kCnfSize);
    if (got < 0) {
        DOS_ERROR(where, static_cast<int32_t>(std::strlen(where)), "CNF_LES", 7, got);
        return 0;
    }
    int16_t flags = 0;
    // The flags are bytes 2 and 3 of the record. The buffer was zeroed, so a missing record leaves
    // them 0.
    std::memcpy(&flags, record + 2, sizeof flags);
    return flags;
}

// Names the first value that could not be written, or gives nullptr, without changing the record
// or the writer. A caller can so test a record before SC_SCHACHT and SC_HALTUNG would reject the
// file for it.
const char* unwritable(const IS& record) {
    if (const char* fault = manhole_fault(record)) return fault;
    // This end mark means the record has no pipe, so the pipe's fields are not tested.
    if (std::memcmp(record.EKNOT, "$$END", 5) == 0) return nullptr;
    if (const char* fault = pipe_fault(record)) return fault;
    // The end manhole takes these into an entry of its own when it starts
    // no pipe.
    if (!fits_real(record.R2)) return "R2";
    if (!fits_real(record.H2)) return "H2";
    if (!fits_real(record.reserved1)) return "cover at the end";
    return nullptr;
}

}  // namespace kanal

// A field left blank comes out of SC_PROJEKT as one blank between quotes.
int16_t K_PROJI(const int16_t& /*mode*/, K_PROJ& project) {
    std::memset(&project, ' ', sizeof project);
    return 0;
}

// Looks a code up in a table text of KAN_ENTRY records and gives its word, blank-padded in value.
// An unknown code leaves value blank and length 0.
void SC_KONST(const int16_t& /*mode*/, const int16_t& text, const int16_t& code, const int16_t& max, char* value,
              int32_t value_len, int16_t& length) {
    length = 0;
    if (value != nullptr && value_len > 0) std::memset(value, ' ', static_cast<size_t>(value_len));
    KAN_ENTRY e{};
    for (int16_t offset = 0;; offset = static_cast<int16_t>(offset + sizeof e)) {
        // A short read is the end of the table, so the search stops there without an error.
        if (PTX_LESB(text, offset, &e, int16_t{sizeof e}) != static_cast<int16_t>(sizeof e)) return;
        if (e.code != code) continue;
        // The word is cut to the smallest of its own length, the caller's maximum and the buffer.
        const int32_t n = std::min<int32_t>({trimmed_length(e.word, sizeof e.word), max, value_len});
        if (n <= 0 || value == nullptr) return;
        std::memcpy(value, e.word, static_cast<size_t>(n));
        length = static_cast<int16_t>(n);
        return;
    }
}

// Gives the column, counted from 1, where the next entry goes. Flag 2 forces a new line even when
// there is room.
int16_t NPOS(const int16_t& flags, const int16_t& length, char* line, int32_t line_len) {
    const int32_t width = std::min<int32_t>(line_len, kLine);
    int32_t p = trimmed_length(line, width) + 1;
    // A four-character key, "=", the value and a comma take length + 6 columns. At p = 65 a value
    // of 9 ends in column 79 and stays; at p = 66 the sum is 81 and a new line starts. The spare
    // column is what a five-character key needs.
    if (p + 4 + length + 2 > kLine || (flags & 2) != 0) {
        // The trailing comma stays behind; a blank line writes nothing.
        if (p > 1) write_line(line, p - 2);
        std::memset(line, ' ', static_cast<size_t>(width));
        p = 1;
    }
    return static_cast<int16_t>(p);
}

// Flag 1 writes the value bare, otherwise it is quoted; flag 2 starts a new line and flag 4 takes
// five key characters instead of four.
void KPOS(const int16_t& flags, const int16_t& code, const int16_t& table, const char* value, int32_t value_len,
          char* line, int32_t line_len) {
    const std::string v = value_text(value, value_len);
    const std::string key = keyword(table, code).substr(0, (flags & 4) != 0 ? 5 : 4);
    // A value that would not read back makes the file unusable.
    if ((flags & 1) != 0 ? stars(v) : !kanal::quotable(v)) g_writer.ok = false;
    append(flags, key, (flags & 1) != 0 ? v : quoted(v), line, line_len);
}

// For numbers: the padding of fixed and integer is removed, and flag 1 is forced so that the value
// stays without quotes.
void APOS(const int16_t& flags, const int16_t& code, const int16_t& table, const char* value, int32_t value_len,
          char* line, int32_t line_len) {
    const std::string v = without_blanks(value_text(value, value_len));
    const std::string key = keyword(table, code).substr(0, (flags & 4) != 0 ? 5 : 4);
    if (stars(v)) g_writer.ok = false;
    append(static_cast<int16_t>(flags | 1), key, v, line, line_len);
}

namespace {

// The area's index replaces the first character of the table word: index 12 and a word "XABC" give
// "12ABC" with flag 4, and "12AB" without it.
std::string area_key(int16_t flags, int16_t code, int16_t index) {
    const std::string word = keyword(4, code);
    const std::string key = without_blanks(kanal::integer(index, 3)) + word.substr(1);
    return key.substr(0, (flags & 4) != 0 ? 5 : 4);
}

}  // namespace

// Works as KPOS does, but takes its key from area_key so that each catchment area has keys of its
// own.
void XPOS(const int16_t& flags, const int16_t& code, const char* value, int32_t value_len, const int16_t& index,
          char* line, int32_t line_len) {
    const std::string v = value_text(value, value_len);
    if ((flags & 1) != 0 ? stars(v) : !kanal::quotable(v)) g_writer.ok = false;
    append(flags, area_key(flags, code, index), (flags & 1) != 0 ? v : quoted(v), line, line_len);
}

// The bare form for an area's numbers, as APOS is for the other entries.
void XAPOS(const int16_t& flags, const int16_t& code, const char* value, int32_t value_len, const int16_t& index,
           char* line, int32_t line_len) {
    const std::string v = without_blanks(value_text(value, value_len));
    if (stars(v)) g_writer.ok = false;
    append(static_cast<int16_t>(flags | 1), area_key(flags, code, index), v, line, line_len);
}

// Ends a block: writes what is left in the buffer without its last comma, then a separator, which
// is "*" with flag 1 and the header's rule line otherwise. The separator comes even when the
// buffer is blank.
void ENDZEILE(const int16_t& flags, char* line, int32_t line_len) {
    const int32_t width = std::min<int32_t>(line_len, kLine);
    int32_t n = trimmed_length(line, width);
    if (n > 0) {
        if (line[n - 1] == ',') --n;
        write_line(line, n);
    }
    // The buffer is handed back blank, because NPOS finds the next free column from its trimmed
    // length.
    std::memset(line, ' ', static_cast<size_t>(width));
    if ((flags & 1) != 0)
        write_line("*", 1);
    else
        write_line(header_line(2));
}

void SC_KOPF(const int16_t& /*mode*/) {
    try {
        // An unfinished file of an earlier run goes; nothing is replaced.
        if (!g_writer.work_name.empty()) (void)kanal::writer_finish(false);
        // Names from an earlier file must go, or the same manholes and pipes would count as
        // duplicates in this one.
        g_writer.manholes.clear();
        g_writer.pipes.clear();
        g_writer.final_name = kanal::kan_name(g_writer.network);
        // Only the last character changes, so NET.DAT would give NET.DA$ in the same directory as
        // the final file.
        g_writer.work_name = g_writer.final_name.substr(0, g_writer.final_name.size() - 1) + "$";
        std::string work = g_writer.work_name;
        // C_CREAT below empties a file that stays, and its answer is checked.
        (void)C_UNLINK(work.data(), static_cast<int32_t>(work.size()));
        g_writer.handle = C_CREAT(work.data(), static_cast<int32_t>(work.size()), int16_t{0});
        // The one place where ok can become true.
        g_writer.ok = g_writer.handle > 0;
        g_writer.fault = 0;
        // There is no return after a failed create: the header lines below are dropped by
        // write_line, and ok stays false.
        if (g_writer.handle <= 0) DOS_ERROR("SC_KOPF", 7, "CREAT", 5, g_writer.handle);
        std::string title = header_line(1);
        const std::string stars = header_line(2);
        char version[9] = {}, date[9] = {}, time[9] = {};
        // Blanked first, so that a call that fills fewer than eight characters leaves blanks and
        // not zero bytes in the title.
        std::memset(version, ' ', 8);
        std::memset(date, ' ', 8);
        std::memset(time, ' ', 8);
        PRGVER(version, 8, int16_t{1});
        DATUM(date, 8);
        ZEIT(time, 8);
        const std::string values[4] = {std::string(version, 8), std::string(date, 8), std::string(time, 8),
                                       g_writer.final_name};
        size_t at = 0;
        for (const std::string& v : values) {
            // Each run of '#' in the title is a slot, filled in the order version, date, time and
            // file name. With fewer slots than values the rest is left out.
            at = title.find('#', at);
            if (at == std::string::npos) break;
            const size_t end = std::min(title.find_first_not_of('#', at), title.size());
            std::string put = v;
            // The value is cut or padded to its slot, so "12" in a slot of four becomes "12" and
            // two blanks, and the columns behind it do not move.
            put.resize(end - at, ' ');
            title.replace(at, end - at, put);
            // Goes on behind the inserted value, so a '#' inside it is not taken for the next
            // slot.
            at = end;
        }
        write_line(stars);
        write_line(title);
        write_line(stars);
    } catch (const std::bad_alloc&) {
        refused();
    }
}

void SC_PROJEKT(const int16_t& /*mode*/, const K_PROJ& project) {
    try {
        write_line("PROJ", 4);
        char line[kLine];
        std::memset(line, ' ', sizeof line);
        const auto put = [&](int16_t code, const char* value, size_t n) {
            std::string v = field(value, n);
            // For a blank value the search gives npos, which min turns into the full size, so
            // everything is erased.
            v.erase(0, std::min(v.find_first_not_of(' '), v.size()));
            KPOS(int16_t{0}, code, int16_t{6}, v.data(), static_cast<int32_t>(v.size()), line, sizeof line);
        };
        put(72, project.number, sizeof project.number);
        put(73, project.text, sizeof project.text);
        put(71, project.client, sizeof project.client);
        ENDZEILE(int16_t{0}, line, sizeof line);
    } catch (const std::bad_alloc&) {
        refused();
    }
}

void SC_NETZ(const int16_t& /*network*/, const VS& header, const char* text, int32_t text_len) {
    try {
        write_line("NETZ", 4);
        char line[kLine];
        std::memset(line, ' ', sizeof line);
        // Only the low byte of FLAG is used for the entries below.
        const int16_t flag = static_cast<int16_t>(header.FLAG & 0xFF);
        const auto put = [&](int16_t code, const std::string& v) {
            KPOS(int16_t{0}, code, int16_t{7}, v.data(), static_cast<int32_t>(v.size()), line, sizeof line);
        };
        // Bit 4 is tested first: a flag of 20 (16 + 4) gives 93, 16 gives 91 and 0 gives 92.
        put(82, word_of(9838, (flag & 4) != 0 ? 93 : (flag & 16) != 0 ? 91 : 92));
        const int16_t origin = g_writer.origin;
        // An origin other than 1, 2 or 3 is written with code 114.
        put(83, word_of(9840, origin == 1 ? 111 : origin == 2 ? 112 : origin == 3 ? 113 : 114));
        put(81, kanal::trimmed(text, std::min<int32_t>(text_len, kValue), kValue));
        put(84, word_of(9839, (flag & 32) != 0 ? 101 : 102));
        // Unlike the other entries this one is left out altogether when its bit is not set.
        if ((flag & 8) != 0) put(85, word_of(9841, 202));
        ENDZEILE(int16_t{0}, line, sizeof line);
    } catch (const std::bad_alloc&) {
        refused();
    }
}

// Writes the manhole's name and OKD on the keyword line and the rest as entries. It changes the
// caller's record: SLANG always, SWD when flag 128 is set.
void SC_SCHACHT(const int16_t& /*mode*/, IS& record) {
    try {
        const int16_t flags = kanal::import_flags("SC_SCHACHT");
        const std::string name = field(record.SKNOT, sizeof record.SKNOT);
        const bool structure = g_writer.origin == kanal::kZeit && name.find('#') != std::string::npos;
        // Set before the test below, so manhole_fault judges the values that are really written.
        record.SLANG = (flags & 64) != 0 ? int16_t{-1} : int16_t{1000};
        if ((flags & 128) != 0) record.SWD = 120;
        // A manhole the reader could not take back, or meets a second time,
        // makes the file unusable.
        if (manhole_fault(record) != nullptr || !g_writer.manholes.insert(as_written(name)).second) g_writer.ok = false;
        entry_line(structure ? std::string("BAUW") : keyword(3, 2).substr(0, 4), " " + name + "," + packed(record.OKD));
        char line[kLine];
        std::memset(line, ' ', sizeof line);
        const auto bare = [&](int16_t code, const std::string& v) {
            APOS(int16_t{1}, code, int16_t{5}, v.data(), static_cast<int32_t>(v.size()), line, sizeof line);
        };
        bare(61, kanal::fixed(record.R1, 12, 3));
        bare(62, kanal::fixed(record.H1, 12, 3));
        // Only records of origin kZeit or others than kFlut lose their own STYP here; they get "0"
        // instead.
        const std::string type = g_writer.origin == kanal::kFlut ? field(record.STYP, sizeof record.STYP) : "0";
        KPOS(int16_t{0}, int16_t{63}, int16_t{5}, type.data(), static_cast<int32_t>(type.size()), line, sizeof line);
        bare(58, kanal::integer(record.SLANG, 5));
        bare(60, kanal::integer(record.SWD, 4));
        bare(54, kanal::fixed(record.UFS, 12, 3));
        // A record without a pipe closes its block with the rule line. Otherwise a "*" line ends
        // the manhole's part.
        const bool end = std::memcmp(record.EKNOT, "$$END", 5) == 0;
        ENDZEILE(end ? int16_t{0} : int16_t{1}, line, sizeof line);
    } catch (const std::bad_alloc&) {
        refused();
    }
}

// Writes the pipe's two manholes, SA and SE on the keyword line, then its entries, then its
// catchment areas. A FLAG from 1 to 99 selects the outlet's keyword.
void SC_HALTUNG(const int16_t& /*mode*/, IS& record) {
    try {
        const int16_t flags = kanal::import_flags("SC_HALTUNG");
        const bool outlet = record.FLAG >= 1 && record.FLAG <= 99;
        // Whole-number division: HPROF 255 gives 25. It stands before pipe_fault so that the new
        // value is tested.
        if ((flags & 256) != 0) record.HWD = static_cast<int16_t>(record.HPROF / 10);
        {
            // A pipe the reader could not take back, from a manhole to itself or
            // a second time between two manholes, makes the file unusable.
            const std::string start = kanal::manhole_name(field(record.AKNOT, sizeof record.AKNOT));
            const std::string end = field(record.EKNOT, sizeof record.EKNOT);
            // Direction counts in the key: "A,B" and "B,A" are two pipes. For the test against
            // itself both names go through manhole_name, so two spellings it makes equal are
            // caught.
            if (pipe_fault(record) != nullptr || start == kanal::manhole_name(end) ||
                !g_writer.pipes.insert(start + "," + as_written(end)).second)
                g_writer.ok = false;
        }
        entry_line(keyword(3, outlet ? 5 : 1).substr(0, 4), " " + field(record.AKNOT, sizeof record.AKNOT) + "," +
                                                                field(record.EKNOT, sizeof record.EKNOT) + "," +
                                                                packed(record.SA) + "," + packed(record.SE));
        char line[kLine];
        std::memset(line, ' ', sizeof line);
        // The three helpers share the line buffer, so the order of the calls below is the order in
        // the file: q writes quoted text, b a bare number and f a real with three decimals.
        const auto q = [&](int16_t code, const std::string& v) {
            KPOS(int16_t{0}, code, int16_t{4}, v.data(), static_cast<int32_t>(v.size()), line, sizeof line);
        };
        const auto b = [&](int16_t code, const std::string& v) {
            APOS(int16_t{1}, code, int16_t{4}, v.data(), static_cast<int32_t>(v.size()), line, sizeof line);
        };
        const auto f = [&](int16_t code, double v) { b(code, kanal::fixed(v, 12, 3)); };
        q(12, without_blanks(field(record.NRKA, sizeof record.NRKA)));
        q(11, without_blanks(field(record.HNR, sizeof record.HNR)));
        f(14, record.LENEIN);
        f(13, record.GEFEIN);
        b(18, kanal::integer(record.HPROF, 4));
        b(16, kanal::integer(record.BPROF, 4));
        q(19, field(record.PROART, sizeof record.PROART));
        b(33, kanal::integer(record.PKZ, 2));
        q(17, field(record.MAT, sizeof record.MAT));
        q(39, field(record.HSTAT, sizeof record.HSTAT));
        // The pipe type parameter carries the status, as the imports always wrote it.
        q(15, field(record.HSTAT, sizeof record.HSTAT));
        q(23, field(record.MEDIUM, sizeof record.MEDIUM));
        q(21, field(record.AEZNR, sizeof record.AEZNR));
        q(20, field(record.STR, sizeof record.STR));
        f(29, record.QTEIL);
        f(30, record.VTEIL);
        f(27, record.QVOLL);
        f(28, record.VVOLL);
        f(25, record.WSA);
        f(26, record.WSE);
        f(31, record.EHA);
        f(32, record.EHE);
        f(40, record.KB);
        f(42, record.AF);
        b(43, kanal::integer(record.HWD, 4));
        // Gets the same buffer, still holding the last entries; its first entry forces them out.
        SC_EFLAECHE(record, line, sizeof line);
        ENDZEILE(int16_t{0}, line, sizeof line);
    } catch (const std::bad_alloc&) {
        refused();
    }
}

// Writes the record's own first area and then up to FLANZ more from the network's area file. When
// that file does not exist, only the first one is written.
void SC_EFLAECHE(IS& record, char* line, int32_t line_len) {
    char name[] = "FLU00000.FLA";
    const std::string digits = kanal::integer(g_writer.network, 3);
    // The blanks of the number become zeros: network 7 gives "007" and the name FLU00700.FLA.
    for (size_t i = 0; i < 3; ++i) name[3 + i] = digits[i] == ' ' ? '0' : digits[i];
    int16_t set = 0;
    if (record.FLANZ >= 1 && FILEXI(name, sizeof name - 1) == 1) {
        set = BLKDAUF(int16_t{2}, name, sizeof name - 1);
        if (set <= 0) {
            DOS_ERROR(name, sizeof name - 1, "SC_K100", 7, set);
            // The caller's record is changed too, so it no longer announces areas that cannot be
            // read.
            record.FLANZ = 0;
            set = 0;
        }
    }
    // Stays 0 unless the area file is open, so the loop then runs once, for the area held in the
    // record.
    const int32_t count = set > 0 ? std::max<int32_t>(int32_t{record.FLANZ}, 0) : 0;
    for (int32_t i = 1; i <= count + 1; ++i) {
        char number[5];
        float area = 0;
        int16_t paved = 0, people = 0;
        if (i == 1) {
            std::memcpy(number, record.FLNR, sizeof number);
            area = record.FLGR;
            paved = record.FLBEF;
            people = record.FLEW;
        } else {
            uint8_t r[16];
            // Area 2 lies at FLPOS itself and each further one 16 bytes on: with FLPOS 320, area 3
            // is at 336. The sum is made in 64 bits and tested before it is narrowed for the read.
            const int64_t at = int64_t{record.FLPOS} + int64_t{i - 2} * 16;
            if (record.FLPOS < 0 || at + 16 > INT32_MAX ||
                BLK_DLES(set, static_cast<int32_t>(at), velk::to_addr(r), int16_t{16}) != 16) {
                DOS_ERROR(name, sizeof name - 1, "SC_K120", 7, int16_t{-1});
                // Leaves the loop and not the routine, so the area file is still closed below.
                break;
            }
            // The fields lie packed at bytes 0, 5, 9 and 11, so they are copied out; reading them
            // through typed pointers would be misaligned.
            std::memcpy(number, r, 5);
            std::memcpy(&area, r + 5, 4);
            std::memcpy(&paved, r + 9, 2);
            std::memcpy(&people, r + 11, 2);
        }
        const int16_t index = static_cast<int16_t>(i);
        const std::string n = field(number, sizeof number);
        const std::string a = kanal::fixed(area, 12, 3), p = kanal::integer(paved, 3), e = kanal::integer(people, 3);
        // Flags 6 are 2 + 4: each area begins on a new line with five-character keys. The three
        // numbers after it pass only 4 and follow on that line while there is room.
        XPOS(int16_t{6}, int16_t{35}, n.data(), static_cast<int32_t>(n.size()), index, line, line_len);
        XAPOS(int16_t{4}, int16_t{36}, a.data(), static_cast<int32_t>(a.size()), index, line, line_len);
        XAPOS(int16_t{4}, int16_t{37}, p.data(), static_cast<int32_t>(p.size()), index, line, line_len);
        XAPOS(int16_t{4}, int16_t{38}, e.data(), static_cast<int32_t>(e.size()), index, line, line_len);
    }
    if (set > 0 && BLKDZU(int16_t{2}, set) != 0) DOS_ERROR(name, sizeof name - 1, "SC_K125", 7, int16_t{-1});
}
