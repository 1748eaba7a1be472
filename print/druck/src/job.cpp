// The job itself: its start (with the company head from the configuration),
// its names, its end, and the small queries and settings. Messages and
// trace lines go through one place each, so that a later dialog layer and
// the tests see every message the job shows.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "dindex/dindex.h"
#include "druck/druck.h"
#include "filesys/fileio.h"
#include "gdiprn/device.h"
#include "job.h"
#include "runtime/fmtio.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

// Holds the one job record of the process and exports the routines that start it, answer questions
// about it and end it. A start checks the text table, opens and reads the configuration, resets
// the record and then derives page length and margins, from which the line queries later subtract
// head, table and footer lines. The end closes the configuration, finishes the last page and only
// then closes the output. The converter has its own start and end, which work on the same record
// with fixed page values. Both starts turn refused memory into -1 and mark the job inactive.
VELK_EXPORT void VERS_DRUCK(char* text, int32_t text_len, const int16_t& mode);

namespace druck {
namespace {

constexpr int16_t kDateText = 200;
constexpr int16_t kTooOldText = 22200;
constexpr int16_t kTraceStart = 22201;
constexpr int16_t kTraceVersion = 22202;
constexpr int16_t kTraceEnd = 22203;
constexpr int16_t kTraceUmformVersion = 22204;
constexpr int16_t kTracePrdRead = 22206;
constexpr int16_t kTraceCnfRead = 22207;
constexpr int16_t kTraceCnfKey = 22210;
constexpr int16_t kTracePrdKey = 22211;
constexpr int16_t kTraceSettings = 22212;
constexpr int16_t kMsgPrdRead = 255;
constexpr int16_t kMsgNoCompanyHead = 256;
constexpr int16_t kMsgNoAsciiPage = 263;
constexpr int16_t kHelpNoAsciiPage = 288;
constexpr int16_t kMsgDrInfo = 287;

constexpr int16_t kProjectRecord = 20010;
constexpr int16_t kHeadSettingsRecord = 20030;
// Five setting bytes followed by a complete company head: 5 + 6 * 86 = 521.
constexpr int16_t kHeadSettingsLength = 521;
constexpr int16_t kAsciiPageRecord = 1215;

// A start overwrites fields one by one instead of building a new record, so a field it does not
// set keeps its value from the job before.
Job g_job;
bool g_dates_checked = false;
// Numbers in the order shown, -1 for the buffer; only the test reset empties it.
std::vector<int16_t> g_messages;

// The field comes back without relying on a closing zero, hence the explicit length of 8. Mode 0
// asks for the version, mode 1 in texts_current for the date.
std::string version_text() {
    char v[8];
    const int16_t mode = 0;
    VERS_DRUCK(v, 8, mode);
    return std::string(v, 8);
}

// Text check once per process: the table must not be older than the library.
bool texts_current(bool& checked) {
    if (checked) return true;
    char date[8];
    const int16_t mode = 1;
    VERS_DRUCK(date, 8, mode);
    const int16_t n = kDateText;
    // Zero means too old. PTVEIN has to come before DFEHL, because the number -1 shows what is in
    // the text buffer and not a text of the table.
    if (PTBVER(n, date, 8) == 0) {
        PTVEIN(kTooOldText);
        DFEHL(-1, 0);
        return false;
    }
    // Set only after a passed check, so a start that was refused checks again the next time.
    checked = true;
    return true;
}

int16_t read_record(int16_t kind, int16_t number, void* buffer, int16_t length) {
    return CNFLES(kind, number, buffer, length);
}

// Goes from the last line upwards: blank lines at the end lower the count, blank lines above a
// filled one stay part of the head. With lengths 20, 0, 35, 0, 0, 0 the count is 3 and the width
// 35; an entirely blank head gives 0 and 0.
void count_company_head(Job& j) {
    j.company_count = kHeadLines;
    j.company_width = 0;
    bool trailing = true;
    for (int i = kHeadLines - 1; i >= 0; --i) {
        const bool blank = trimmed(j.company[i]).empty();
        if (trailing && blank) {
            --j.company_count;
            continue;
        }
        trailing = false;
        // A blank line inside the head counts as one column wide, so the width is at least 1
        // whenever the count is not 0.
        const auto len = static_cast<int16_t>(std::max<size_t>(1, trimmed(j.company[i]).size()));
        j.company_width = std::max(j.company_width, len);
    }
}

// The source must hold all 6 * 86 = 516 characters, without separators or a closing zero.
void set_company_head(Job& j, const char* lines) {
    for (int i = 0; i < kHeadLines; ++i) j.company[i] = std::string(lines + i * kHeadWidth, kHeadWidth);
}

// Company head and project line settings from the project and the general
// configuration (DKOPFPRJ).
void read_company_head(Job& j) {
    j.dir_in_project = false;
    // These defaults stay in force when the settings record cannot be read.
    j.lstd = j.ldat = j.lseit = true;
    char project[kProjectWidth];
    char settings[kHeadSettingsLength];
    std::memset(project, ' ', sizeof project);
    std::memset(settings, 0, sizeof settings);
    const int16_t got_project = read_record(2, kProjectRecord, project, kProjectWidth);
    const int16_t got_settings = read_record(2, kHeadSettingsRecord, settings, kHeadSettingsLength);
    // Takes only the characters that were read and fills up to 76; after a failed read the project
    // text stays as it was.
    if (got_project > 0) j.project = fit(std::string_view(project, static_cast<size_t>(got_project)), kProjectWidth);
    // One message covers both records, and the start goes on: settings that were read are still
    // used when only the project is missing.
    if (got_project <= 0 || got_settings <= 0) {
        message(0, kMsgPrdRead);
        trace(kTracePrdRead);
    }
    if (got_settings > 0) {
        j.dir_in_project = settings[1] != 0;
        j.ldat = settings[2] != 0;
        j.lstd = settings[3] != 0;
        j.lseit = settings[4] != 0;
        trace(kTraceSettings, std::to_string(j.ldat) + "," + std::to_string(j.lstd) + "," + std::to_string(j.lseit));
        const int n = static_cast<uint8_t>(settings[0]);
        // Values 1 to 4 select one of the general heads, records 1410 to 1440; 2 gives 1400 + 20 =
        // 1420. Value 5 means the head stands in the settings record itself.
        if (n >= 1 && n <= 4) {
            const auto record = static_cast<int16_t>(1400 + 10 * n);
            char head[kHeadLines * kHeadWidth];
            std::memset(head, ' ', sizeof head);
            if (read_record(1, record, head, static_cast<int16_t>(sizeof head)) <= 0) {
                // Blanked again so that nothing a failed read may have left in the buffer gets
                // into the head; the count then comes out as 0.
                std::memset(head, ' ', sizeof head);
                message(0, kMsgNoCompanyHead);
                trace(kTraceCnfRead, std::to_string(record));
            }
            set_company_head(j, head);
        } else if (n == 5) {
            // Behind the five setting bytes exactly 516 characters remain, the six lines that
            // set_company_head takes.
            set_company_head(j, settings + 5);
        }
    }
    count_company_head(j);
}

// The digits of the mode are separate switches: a units digit of 0 clears the names, table head
// and footer of the previous list, a tens digit of 1 asks for the short head. Mode 10 does both,
// mode 1 neither. The description is blanked in either case.
void start_common(Job& j, int16_t mode) {
    if (mode % 10 == 0) clear_list();
    j.control_started = false;
    j.ifont = 1;
    j.remembered_font = 0;
    // Set before the page values are complete, which is why both starts take it back when memory
    // is refused later.
    j.active = true;
    j.ldwahl = false;
    j.lback = false;
    j.lkopf = false;
    j.short_head = (mode / 10) % 10 == 1;
    j.needed_flag = false;
    j.needed = 0;
    j.description = blanks(40);
    j.skip_page_change = false;
}

// Gives lines for `what` 0 and columns otherwise. A record that is not exactly 8 bytes long and a
// stored 0 are handled alike: the user is told and gets 66 lines, or 92 or 120 columns depending
// on the font.
int16_t ascii_page_value(int16_t what, int16_t font) {
    uint8_t rec[8] = {};
    const int16_t got = read_record(1, kAsciiPageRecord, rec, 8);
    int16_t value = 0;
    if (got == 8) {
        // The record holds four 16-bit values: columns and lines of font 1, then columns and lines
        // of font 2. Lines of font 2 are index 2 + 1 = 3, at byte 6.
        const int index = (font == 1 ? 0 : 2) + (what == 0 ? 1 : 0);
        value = static_cast<int16_t>(velk::get_le16(rec + 2 * index));
    }
    if (value == 0) {
        message(1, kMsgNoAsciiPage, {}, 0, kHelpNoAsciiPage);
        if (what == 0) return 66;
        return font == 1 ? int16_t{92} : int16_t{120};
    }
    return value;
}

int16_t profile_value(int16_t what, int16_t target, int16_t font) {
    uint8_t rec[gdiprn::kProfileSize] = {};
    // Drops the redirect bit, so that 0x8003 asks for profile 3.
    const auto number = static_cast<int16_t>(target & 0x7fff);
    if (DRU_GETTYP(number, rec) < 0) return -1;
    const velk::addr32_t settings = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
    // The profile record brings a heap block of settings with it. Only the page numbers are wanted
    // here, so the block is given back at once; otherwise each query would leave one behind.
    if (settings != 0) HEAP_FREE(settings);
    int offset = 0;
    if (what == 0)
        offset = font == 1 ? gdiprn::kProfileNormalLines : gdiprn::kProfileNarrowLines;
    else
        offset = font == 1 ? gdiprn::kProfileNormalColumns : gdiprn::kProfileNarrowColumns;
    return static_cast<int16_t>(velk::get_le16(rec + offset));
}

// Reads the whole profile just to learn whether it can be read, so the settings block must be
// freed here as well. The number is used as given, without removing a redirect bit.
bool profile_readable(int16_t profile) {
    uint8_t rec[gdiprn::kProfileSize] = {};
    if (DRU_GETTYP(profile, rec) < 0) return false;
    const velk::addr32_t settings = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
    if (settings != 0) HEAP_FREE(settings);
    return true;
}

void close_configuration() {
    for (int16_t kind : {int16_t{1}, int16_t{2}}) {
        // Kind + 4, that is 5 and 6, is the form of the call that asks; CNFZU follows only for a
        // positive answer.
        const auto query = static_cast<int16_t>(kind + 4);
        if (CNFAUF(query) > 0) (void)CNFZU(kind);  // read only by the job: nothing to lose
    }
}

}  // namespace

Job& job() { return g_job; }
// Compares the whole value and not its sign: a redirected printer has bit 15 set and is negative
// too, yet it counts as a printer.
bool is_file_target() { return (g_job.kenndr == kControlFile || g_job.kenndr == kAsciiFile); }
bool is_control_file() { return g_job.kenndr == kControlFile; }
bool is_printer() { return !is_file_target(); }
// Useful for printer targets only; the ASCII file's -1 would come out as 32767.
int16_t profile_of_target() { return static_cast<int16_t>(g_job.kenndr & 0x7fff); }

std::string blanks(size_t n) { return std::string(n, ' '); }

std::string fit(std::string_view s, size_t width) {
    std::string r(s.substr(0, std::min(s.size(), width)));
    r.resize(width, ' ');
    return r;
}

std::string first_line(int16_t n, bool& found) {
    char field[512];
    int16_t length = 0;
    const int16_t size = sizeof field;
    PTZEIL(n, field, sizeof field, size, length);
    // A length of 0 or below counts as not found and gives an empty string.
    found = length > 0;
    return std::string(field, static_cast<size_t>(std::max<int16_t>(length, 0)));
}

std::string buffer_first_line(int16_t width) {
    std::string line(static_cast<size_t>(width), ' ');
    const int16_t got = PTVKOP(1, line.data(), width, width);
    // The reported length can only shorten the line, never extend it past the width; after that
    // the line also ends at the first zero byte.
    line.resize(std::min(line.size(), static_cast<size_t>(std::max<int16_t>(got, 0))));
    const size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    return line;
}

// Takes no memory of its own: a routine that answers a refusal still tells
// the user.
int16_t message(int16_t kind, int16_t number, std::string_view insert, int16_t position, int16_t help) {
    try {
        g_messages.push_back(number);
    } catch (const std::bad_alloc&) {
        // The record of the messages shown is for the tests only.
    }
    const int16_t object = 0;
    // The length is passed on in 16 bits, so a longer insert is cut at 32767.
    const auto length = static_cast<int16_t>(std::min<size_t>(insert.size(), 32767));
    // A default string_view has a null data pointer, hence the literal for an empty insert.
    return MLD_ALLG(kind, position, number, insert.empty() ? "" : insert.data(), length, length, help, object);
}

bool register_description(const std::string& file, const std::string& description) {
    // Without a file index (none in this folder) there is nothing to store
    // a description in, and nothing to tell.
    const int16_t mode = 1;
    const int16_t opened = INFOAUF(mode);
    if (opened < 0) return true;
    // An answer of 0 means stored. The description is cut to 40 characters, the file name goes in
    // whole.
    const bool stored = INFOTWR(int16_t{0}, file.data(), static_cast<int32_t>(file.size()), description.data(),
                                static_cast<int32_t>(std::min<size_t>(description.size(), 40))) == 0;
    // closing the file index opened for this call: its record was written when stored.
    if (opened == 1) (void)INFOZU(mode);
    if (!stored) message(0, kMsgDescriptionNotStored, trimmed(file));
    return stored;
}

// A trace line that cannot be made for want of memory is left out: the job
// does not stop for its protocol.
void trace(int16_t n, std::string_view values) try {
    bool found = false;
    // `found` is not looked at: for an unknown text the line still goes out with its values alone.
    std::string line = trimmed(first_line(n, found));
    if (!values.empty()) line += " " + std::string(values);
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});
} catch (const std::bad_alloc&) {}

// Resets what belongs to one list; company head, project, page size and target stay. The footer
// lines are filled with zero bytes, unlike the blank-filled names.
void clear_list() {
    Job& j = g_job;
    j.prgnam = blanks(10);
    j.title = blanks(20);
    j.date = blanks(8);
    j.time = blanks(8);
    j.description = blanks(40);
    j.table.clear();
    j.table_count = 0;
    j.footer_text = 0;
    for (auto& f : j.footer) f.assign(kFooterWidth, '\0');
    j.footer_count = 0;
    j.busy = false;
}

}  // namespace druck

using druck::g_job;
using druck::Job;

namespace druck {
namespace {

int16_t start_job(int16_t mode) {
    Job& j = druck::job();
    druck::trace(druck::kTraceStart);
    druck::trace(druck::kTraceVersion, druck::version_text());
    // Refuses before the configuration is opened and before the job record is changed.
    if (!druck::texts_current(druck::g_dates_checked)) return -1;
    const int16_t cnf = CNFAUF(1);
    // The results of opening are only traced; the start continues whatever they are.
    druck::trace(druck::kTraceCnfKey, std::to_string(cnf));
    const int16_t prd = CNFAUF(2);
    druck::trace(druck::kTracePrdKey, std::to_string(prd));
    druck::read_company_head(j);
    druck::start_common(j, mode);
    // Columns by font, with index 0 unused because fonts count from 1.
    j.mspalt = {0, 86, 108, 86, 108};
    j.irand = {0, 0, 0, 0, 0};
    // Target -1 is the ASCII page, so the first page length comes from that record and not from a
    // printer profile.
    const int16_t lines = DR_SEITINFO(0, -1, 1);
    j.mzeil = lines < 0 ? int16_t{66} : lines;
    const int16_t normal = DR_SEITINFO(1, -1, 1);
    const int16_t narrow = DR_SEITINFO(1, -1, 2);
    // The margin is what the page has beyond the print columns: 92 - 86 = 6 for font 1 and 120 -
    // 108 = 12 for font 2 with the default widths.
    j.irand[1] = static_cast<int16_t>((normal < 0 ? 92 : normal) - 86);
    j.irand[2] = static_cast<int16_t>((narrow < 0 ? 120 : narrow) - 108);
    j.kenndr = 1;
    j.page = 1;
    j.lines = 0;
    return 0;
}

}  // namespace
}  // namespace druck

VELK_EXPORT int16_t DINI(const int16_t& mode) {
    try {
        return druck::start_job(mode);
    } catch (const std::bad_alloc&) {
        // A start refused for want of memory leaves no job half set and
        // the configuration files as they were before it.
        druck::job().active = false;
        druck::close_configuration();
        return -1;
    }
}

VELK_EXPORT void DNAMEN(char* program, int32_t program_len, char* title, int32_t title_len) try {
    Job& j = druck::job();
    std::string name = program != nullptr ? std::string(program, static_cast<size_t>(std::max(program_len, 0))) : "";
    const size_t nul = name.find('\0');
    // Everything from the first zero byte on becomes blanks, so leftovers behind the end of a C
    // string do not get into the name.
    if (nul != std::string::npos) name.replace(nul, std::string::npos, name.size() - nul, ' ');
    // A name that is missing, blank or starts with a blank is replaced by the 8 characters PRGVER
    // gives for the running program.
    if (name.empty() || name[0] == ' ' || druck::trimmed(name).empty()) {
        char running[8];
        PRGVER(running, 8, 2);
        name = std::string(running, 8);
    }
    j.prgnam = druck::fit(name, 10);
    std::string t = title != nullptr ? std::string(title, static_cast<size_t>(std::max(title_len, 0))) : "";
    const size_t tnul = t.find('\0');
    if (tnul != std::string::npos) t.resize(tnul);
    j.title = druck::fit(t, 20);
} catch (const std::bad_alloc&) {
    // Names that cannot be taken for want of memory: the job keeps those it had.
}

namespace druck {

int16_t end_job() {
    Job& j = job();
    // Remembered before the last page is written, since that step can stop the job itself. Only a
    // stop that happens here turns the result into -1; one from earlier does not.
    const bool stopped = j.lback;
    close_configuration();
    int16_t result = 0;
    if (j.lkopf && DSWECHS(-1) < 0) result = -1;
    // Runs even when the last page failed, so the output is closed in either case.
    if (close_output(j.kenndr, j.open_file) != 0) result = -1;
    // A write of the last page that failed has stopped the job.
    if (j.lback && !stopped) result = -1;
    DRU_SETCOPIES(-1, 0);
    trace(kTraceEnd);
    return result;
}

}  // namespace druck

// No answer to give: each failure of the end is told where it happens (264, 22215).
VELK_EXPORT void DENDE() { (void)druck::end_job(); }

// The second parameter is ignored. The number -1 shows the text buffer, which the caller must have
// filled before.
VELK_EXPORT void DFEHL(const int16_t& n, const int16_t&) { druck::message(0, n); }

VELK_EXPORT void DFONT(const int16_t& font) {
    Job& j = druck::job();
    // Every value other than 2 selects font 1. The needed width changes with the font, but
    // `needed_flag` is left alone, unlike in DR_MINSP.
    j.ifont = font == 2 ? int16_t{2} : int16_t{1};
    j.needed = font == 2 ? int16_t{120} : int16_t{86};
}

// Has to follow the start, which resets both the width and its flag. The first parameter is
// ignored and the width is stored unchecked.
VELK_EXPORT void DR_MINSP(const int16_t&, const int16_t& columns) {
    Job& j = druck::job();
    j.needed = columns;
    j.needed_flag = true;
}

// In mode 0 a null, empty or blank text leaves the description as it was. Any other mode takes the
// first line of the text buffer and overwrites the description even when that line is empty.
VELK_EXPORT void DR_INFTXT(const int16_t& mode, const char* text, int32_t text_len) {
    Job& j = druck::job();
    if (mode == 0) {
        if (text == nullptr || text_len <= 0 || text[0] == '\0') return;
        const std::string given = druck::trimmed(std::string_view(text, static_cast<size_t>(text_len)));
        if (given.empty()) return;
        j.description = druck::fit(given, 40);
        return;
    }
    j.description = druck::fit(druck::buffer_first_line(40), 40);
}

VELK_EXPORT void DR_VERSIO(char* field, int32_t field_len) {
    velk::set_field(field, std::min<int32_t>(field_len, 8), druck::version_text());
}

VELK_EXPORT int16_t DR_DRUINFO(const int16_t& key, const int16_t& profile) {
    const Job& j = druck::job();
    switch (key) {
        case 2: return j.kenndr;
        case 3: return j.ifont;
        // Numbers of 0 and below are refused before any profile is read.
        case 5: return profile > 0 && druck::profile_readable(profile) ? int16_t{1} : int16_t{-1};
        case 10: {
            // Lines left for the text itself. With 66 lines, 2 table lines, 1 footer line and 3
            // company lines this is 66 - 2 - 1 - (3 + 3) = 57; with the short head the last part
            // is not taken off, giving 63.
            int lines = j.mzeil - j.table_count - j.footer_count;
            if (!j.short_head) lines -= j.company_count + 3;
            return static_cast<int16_t>(lines);
        }
        default: return -1;
    }
}

VELK_EXPORT int16_t DR_INFO(const int16_t& key, const int16_t& n) {
    const Job& j = druck::job();
    // Shown on each call, whatever the key, before the answer is worked out.
    druck::message(1, druck::kMsgDrInfo);
    switch (key) {
        case 2:
        case 3:
        case 5:
        case 10: return DR_DRUINFO(key, n);
        case 0:
        case 1: {
            // An `n` of 0 asks for the running job; the font is held to 1 to 4 so that the unused
            // index 0 is never read.
            if (n == 0) return key == 0 ? j.mzeil : j.mspalt[static_cast<size_t>(std::clamp<int16_t>(j.ifont, 1, 4))];
            const auto profile = static_cast<int16_t>(n % 10);
            // The units digit of `n` is the profile and the tens digit the font: 12 is profile 2
            // in font 1, 22 or plain 2 is profile 2 in font 2. Lines are always taken for font 1,
            // and a units digit of 0, as in 10, is refused.
            const int16_t font = key == 0 || (n / 10) % 10 == 1 ? int16_t{1} : int16_t{2};
            if (profile < 1) return -1;
            return druck::profile_value(key, profile, font);
        }
        default: return -1;
    }
}

// `what` 0 asks for lines, 1 for columns; each font other than 1 is treated as 2. The ASCII file
// must be singled out first, because masking its -1 would make it profile 32767.
VELK_EXPORT int16_t DR_SEITINFO(const int16_t& what, const int16_t& target, const int16_t& font) {
    if (what != 0 && what != 1) return -1;
    const int16_t f = font == 1 ? int16_t{1} : int16_t{2};
    if (target == druck::kAsciiFile) return druck::ascii_page_value(what, f);
    return druck::profile_value(what, target, f);
}

// Unlike key 10 of DR_DRUINFO, this ignores table lines and always takes off the full head: 66 - 3
// - 3 - 1 = 59 for 3 company lines and 1 footer line.
VELK_EXPORT int16_t DZANZ() {
    const Job& j = druck::job();
    return static_cast<int16_t>(j.mzeil - j.company_count - 3 - j.footer_count);
}

VELK_EXPORT int16_t DRESTZ(int16_t& lines) {
    const Job& j = druck::job();
    // Lines still free above the footer, given both in the parameter and as the result: 66 - 1 -
    // 40 = 25 after 40 lines. It is not held at 0, so an overfull page gives a negative number.
    lines = static_cast<int16_t>(j.mzeil - j.footer_count - j.lines);
    return lines;
}

// ---- The converter's variants of start and end ----

namespace druck {
namespace {
// Separate from the flag of DINI, so each kind of start makes its own first check.
bool g_umform_checked = false;
}
}  // namespace druck

VELK_EXPORT int16_t DINI_UMFORM(const int16_t& mode) try {
    Job& j = druck::job();
    druck::trace(druck::kTraceUmformVersion, druck::version_text());
    if (!druck::texts_current(druck::g_umform_checked)) return -1;
    // Reads no configuration, so the lines of an earlier job must be blanked here; with a count of
    // 0 no head line is left to print.
    for (auto& line : j.company) line = druck::blanks(druck::kHeadWidth);
    j.company_count = 0;
    j.company_width = druck::kHeadWidth;
    j.lstd = j.ldat = j.lseit = true;
    j.dir_in_project = false;
    druck::start_common(j, mode);
    j.mspalt = {0, 86, 108, 86, 108};
    // Fixed margins by font, where DINI works them out from the ASCII page.
    j.irand = {0, 10, 12, 10, 12};
    j.mzeil = 66;
    j.page = 1;
    j.lines = 0;
    j.kenndr = 1;
    return 0;
} catch (const std::bad_alloc&) {
    // As DINI: no job half set is left started.
    druck::job().active = false;
    return -1;
}

VELK_EXPORT void DENDE_UMFORM() {
    Job& j = druck::job();
    druck::close_configuration();
    // The last page has to be written before the file below is closed.
    if (j.lkopf) DSWECHS(-1);
    // A protocol that did not reach its file whole is told (264).
    if (j.ldwahl && j.iu > 0) {
        if (const int16_t closed = druck::close_target_file(); closed != 0) (void)druck::write_failed(closed);
    }
    // Cleared after the close, so that a second call does not close the same file again.
    j.ldwahl = false;
    DRU_SETCOPIES(-1, 0);
}

namespace druck::test {
void reset() {
    g_job = Job{};
    // A fresh Job has empty strings; this brings the names and footer lines to their full widths.
    clear_list();
    g_dates_checked = false;
    g_umform_checked = false;
    g_messages.clear();
}
const std::vector<int16_t>& messages() { return g_messages; }
}  // namespace druck::test
