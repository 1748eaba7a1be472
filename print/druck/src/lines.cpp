// Lines, blocks, page head, table head, footer and page change. Every print
// routine runs the output guard first (cancelled job, no target, page head
// due); on a print control file the page head is counted, not written, and
// blocks, table heads, footers and forced page changes become control lines.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "druck/druck.h"
#include "filesys/dirs.h"
#include "filesys/fileio.h"
#include "gdiprn/device.h"
#include "job.h"
#include "screen/textout.h"
#include "velk/dates.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace druck {
namespace {

constexpr int16_t kProgramLineText = 203;
constexpr int16_t kProjectLineText = 204;
constexpr int16_t kPageText = 207;
constexpr int16_t kMsgWriteFailed = 264;
constexpr int16_t kTraceMissingText = 22205;
constexpr int16_t kTraceProgramLine = 22208;
constexpr int16_t kTraceProjectLine = 22209;
// The kWord values are arguments of control_line. write_opening_lines also passes 7, 8, 9 and 10
// as plain numbers, so those four are taken although they have no constant here.
constexpr int16_t kWordNewPage = 1;
constexpr int16_t kWordFooterStart = 2;
constexpr int16_t kWordFooterEnd = 3;
constexpr int16_t kWordTableStart = 4;
constexpr int16_t kWordTableEnd = 5;
constexpr int16_t kWordBlock = 6;
constexpr int16_t kWordTableAgain = 12;

// Replaces the "#" runs of a text one after the other by the values given.
std::string fill_places(std::string text, std::initializer_list<std::string> values) {
    // The search resumes behind the value just put in, so a "#" inside a value is never taken for
    // a place: "#/##" with "a#" and "b" gives "a#/b". Surplus values are dropped, and places
    // without a value keep their "#" signs.
    size_t from = 0;
    for (const std::string& v : values) {
        const size_t at = text.find('#', from);
        if (at == std::string::npos) break;
        size_t end = at;
        while (end < text.size() && text[end] == '#') ++end;
        text.replace(at, end - at, v);
        from = at + v.size();
    }
    return text;
}

// A date set in the job wins over the system's, so a reprinted list can carry its own; a blank one
// counts as not set.
std::string head_date() {
    const Job& j = job();
    if (!trimmed(j.date).empty()) return fit(j.date, 8);
    char d[8];
    DATUM(d, 8);
    return std::string(d, 8);
}

std::string head_time() {
    const Job& j = job();
    if (!trimmed(j.time).empty()) return fit(j.time, 5);
    char t[8];
    ZEIT(t, 8);
    return std::string(t, 5);
}

// A negative width is raised to 0 before the cast, which would otherwise turn it into a huge size
// and leave the text uncut.
int16_t write_cut(std::string_view text, int16_t width) {
    return lwrite(text.substr(0, std::min<size_t>(text.size(), static_cast<size_t>(std::max<int16_t>(width, 0)))));
}

// Fills two "#" runs without changing the length of the line: program name and title go
// left-aligned into the first; time, date and page number go right-aligned into the second. A
// missing text gives an empty line, which page_head still writes and counts.
std::string program_line() {
    const Job& j = job();
    bool found = false;
    std::string line = first_line(kProgramLineText, found);
    if (!found) {
        trace(kTraceProgramLine);
        return "";
    }
    const size_t a = line.find('#');
    if (a == std::string::npos) return line;
    size_t a_end = a;
    while (a_end < line.size() && line[a_end] == '#') ++a_end;
    const std::string name = trimmed(j.prgnam), title = trimmed(j.title);
    std::string first = name.empty() ? title : (title.empty() ? name : name + " " + title);
    line.replace(a, a_end - a, fit(first, a_end - a));
    // With neither name nor title the dash in front of the place would stand alone, so it is
    // blanked.
    if (name.empty() && title.empty() && a > 0 && line[a - 1] == '-') line[a - 1] = ' ';
    // Continuing at a_end relies on fit having returned exactly as many characters as the first
    // run had; a different length would shift the second run.
    const size_t b = line.find('#', a_end);
    if (b == std::string::npos) return line;
    size_t b_end = b;
    while (b_end < line.size() && line[b_end] == '#') ++b_end;
    std::string right;
    if (j.lstd) right += head_time() + "  ";
    if (j.ldat) right += head_date() + "  ";
    if (j.lseit) {
        bool page_found = false;
        right += fill_places(trimmed(first_line(kPageText, page_found)), {std::to_string(j.page)});
    }
    right = trimmed(right);
    const size_t width = b_end - b;
    // Too long a right part loses its end, so the page number goes first and the time last. A
    // shorter one is padded on the left: "S. 3" in a run of 10 gets six blanks before it.
    if (right.size() > width) right.resize(width);
    line.replace(b, width, std::string(width - right.size(), ' ') + right);
    return line;
}

std::string current_folder_name() {
    char path[260];
    CURDIR(0, path, sizeof path);
    std::string p = trimmed(std::string_view(path, sizeof path));
    // The name is what follows the last separator, cut to 8 characters: "C:\data\projekt2024"
    // gives "projekt2". A path that ends in a separator gives an empty name.
    const size_t cut = p.find_last_of("\\/");
    if (cut != std::string::npos) p = p.substr(cut + 1);
    return p.substr(0, std::min<size_t>(p.size(), 8));
}

std::string project_line() {
    const Job& j = job();
    bool found = false;
    const std::string text = first_line(kProjectLineText, found);
    if (!found) {
        trace(kTraceProjectLine);
        return "";
    }
    if (j.dir_in_project) return fill_places(text, {current_folder_name(), trimmed(j.project)});
    // The second place gets a blank, since a place without a value would print its "#" signs.
    return fill_places(text, {trimmed(j.project), " "});
}

// Replaces whatever the text buffer holds. A caller that still needs the old content has to
// bracket this with save_buffer and restore_buffer, as page_head and DTABEIN do.
void load_table_head() {
    const Job& j = job();
    const auto n = static_cast<int16_t>(j.table.size());
    PTVKOP(0, const_cast<char*>(j.table.data()), n, n);
}

// Mode 11 fetches the first line of the text buffer and mode 12 the one after the last fetched, as
// write_buffer_lines uses them. A negative result is treated as an empty line.
std::string buffer_line(int16_t mode, int16_t width) {
    std::string field(static_cast<size_t>(width), ' ');
    const int16_t got = PTVKOP(mode, field.data(), width, width);
    return trimmed(field.substr(0, static_cast<size_t>(std::max<int16_t>(got, 0))));
}

int16_t buffer_lines() {
    int16_t lines = 0, width = 0;
    PTV_BLOCK(lines, width);
    return lines;
}

// Writes the lines of the buffer, each with margin and cut to the width.
int16_t write_buffer_lines(int16_t lines, int16_t width) {
    int16_t result = 0;
    for (int16_t i = 0; i < lines; ++i) {
        // The margin has to go out before the text, and nothing in this loop may reload the
        // buffer, because mode 12 goes on from the line fetched before. Lines written before a
        // failure stay counted in the job.
        if (margin() < 0) return -1;
        result = lwrite(buffer_line(i == 0 ? int16_t{11} : int16_t{12}, width));
        if (result < 0) return result;
        ++job().lines;
    }
    return result;
}

int16_t choose_target_or_fail() {
    Job& j = job();
    if (j.lback) return -1;
    if (!j.ldwahl) {
        int16_t mode = 0;
        dwahl(mode);
        // Both flags are tested because dwahl can come back without a target and without
        // cancelling the job, for example when the job is busy.
        if (j.lback || !j.ldwahl) return -1;
    }
    return 0;
}

}  // namespace

// A write to the file target failed: the job stops (disk full or not). A
// write that fails while the job is stopped already shows nothing again.
int16_t write_failed(int16_t status) {
    Job& j = job();
    j.output_failed = true;
    if (!j.lback) message(0, kMsgWriteFailed);
    j.lback = true;
    // A short write arrives here with a status of 0 or more; it is turned into -1 so that callers
    // testing for a negative result see the failure.
    return status < 0 ? status : int16_t{-1};
}

// The common end of the bad_alloc handlers. An open file target is marked as failed output and the
// user is told; otherwise the job is just cancelled.
void refused() {
    Job& j = job();
    if (j.ldwahl && is_file_target()) {
        write_failed(-1);
        return;
    }
    j.lback = true;
}

// A block asks for its lines on a page already begun: on a page with
// nothing printed yet no page change can make room, and a block longer than
// the page is printed over its end. A print control file is paged when it
// is printed.
bool block_needs_page_check() { return !is_control_file() && job().lkopf; }

// Fonts are numbered from 1 to 4, and the clamp keeps any other value of ifont from indexing
// outside the table.
int16_t line_width() { return job().mspalt[static_cast<size_t>(std::clamp<int16_t>(job().ifont, 1, 4))]; }

// Success is 0 on both kinds of target, never a character count, so callers may test for a
// negative value or for non-zero. A file failure cancels the job through write_failed; a printer
// failure is only handed back.
int16_t lwrite(std::string_view text) {
    Job& j = job();
    const auto n = static_cast<int16_t>(std::min<size_t>(text.size(), 32767));
    if (is_file_target()) {
        const int16_t r = C_LWRITE(j.iu, text.data(), n);
        return r < 0 ? write_failed(r) : int16_t{0};
    }
    const int16_t r = DRU_TEXT(1, 0, text.data(), n, 0, 0, n);
    return r < 0 ? r : int16_t{0};
}

// Unlike lwrite this ends no line and returns the number of characters. On a file, fewer
// characters written than asked for count as a failure too.
int16_t iwrite(std::string_view text) {
    Job& j = job();
    const auto n = static_cast<int16_t>(std::min<size_t>(text.size(), 32767));
    if (is_file_target()) {
        const int16_t r = C_IWRITE(j.iu, text.data(), n);
        return r < 0 || r < n ? write_failed(r) : r;
    }
    const int16_t r = DRU_TEXT(0, 0, text.data(), n, 0, 0, n);
    return r < 0 ? r : n;
}

// Runs before the text of a line, as it writes the blanks into the output itself on a control
// file: a margin of 3 makes three one-character writes. An ASCII file gets none, and on a printer
// the device layer sets it. Callers need only test for a negative result.
int16_t margin() {
    Job& j = job();
    if (j.kenndr == kAsciiFile) return 0;
    if (is_control_file()) {
        const int16_t count = j.irand[static_cast<size_t>(std::clamp<int16_t>(j.ifont, 1, 4))];
        for (int16_t i = 0; i < count; ++i)
            if (iwrite(" ") < 0) return -1;
        return count;
    }
    return DRU_RAND();
}

// Routines that print a block pass false: they must know its line count, and perhaps change the
// page, before a head is written. The last test of lback is needed because page_head returns
// nothing and a failed file write shows only in that flag.
int16_t guard(bool with_head) {
    Job& j = job();
    if (j.lback) return -1;
    if (choose_target_or_fail() != 0) return -1;
    if (with_head && !j.lkopf) page_head();
    return j.lback ? int16_t{-1} : int16_t{0};
}

int16_t control_line(int16_t word, std::string_view operand) {
    std::string line = trimmed(control_word(word));
    if (!operand.empty()) line += " " + std::string(operand);
    return lwrite(line);
}

// Puts the settings that hold for the whole control file in front of its first page: needed
// columns or font, head data, table head, footer. It loads the text buffer several times and
// relies on page_head to restore it.
int16_t write_opening_lines() {
    Job& j = job();
    int16_t r = 0;
    if (j.needed_flag)
        r = control_line(7, std::to_string(j.needed));
    else
        r = control_line(j.ifont == 2 || j.ifont == 4 ? int16_t{10} : int16_t{9});
    if (r < 0) return r;
    if (!j.short_head) {
        if ((r = control_line(8)) < 0) return r;
        bool found = false;
        const std::string data =
            fill_places(trimmed(first_line(205, found)),
                        {trimmed(j.prgnam), trimmed(j.title), head_date(), head_time(), std::to_string(j.page)});
        if (margin() < 0) return -1;
        if ((r = lwrite(data)) < 0) return r;
    }
    if (j.table_count > 0) {
        if ((r = control_line(kWordTableStart)) < 0) return r;
        load_table_head();
        // Mode -2 prints the loaded buffer without a block control line, as the table start and
        // end lines already enclose it.
        if ((r = DR_BLCK(-2)) < 0) return r;
        if ((r = control_line(kWordTableEnd)) < 0) return r;
    }
    if (j.footer_text != 0) {
        if ((r = control_line(kWordFooterStart)) < 0) return r;
        const int16_t footer = j.footer_text;
        if ((r = DBLOCK(footer)) < 0) return r;
        if ((r = control_line(kWordFooterEnd)) < 0) return r;
    }
    // Set last, after all opening lines are out. Until then DTABEIN only stores a table head,
    // because these lines will carry it; afterwards it has to write each completed head itself.
    j.control_started = true;
    return 0;
}

// Pushes the text buffer and reports whether there was anything to push. The result must go to
// restore_buffer exactly once, or later pops would bring back the wrong text.
bool save_buffer() {
    if (PTV_LENG(0) <= 0) return false;
    // A buffer with text that cannot be pushed: only memory refuses it.
    if (PTS_PUFFER(1, 0) <= 0) throw std::bad_alloc();
    return true;
}

void restore_buffer(bool saved) {
    if (saved) {
        PTS_PUFFER(2, 0);
    } else {
        // Nothing was pushed because the buffer was empty, so it is emptied again by loading zero
        // characters; a pop here would take a text saved by an outer caller.
        char none[1] = {'\0'};
        PTVKOP(0, none, 1, 0);
    }
}

// The page head (DKOPF): written on printers and ASCII files, counted only
// on a print control file.
void page_head() {
    Job& j = job();
    // Set before anything is printed: the table head and footer go through DR_BLCK and DBLOCK,
    // which call page_head themselves while this flag is false, and that would recurse.
    j.lkopf = true;
    j.lines = 0;
    // The buffer may hold a block the caller is about to print (DR_BLCK with -1), so it is
    // restored on each way out, early returns included.
    struct Pop {
        bool saved = save_buffer();
        ~Pop() { restore_buffer(saved); }
    } pop;
    if (is_control_file()) {
        if (!j.control_started && write_opening_lines() < 0) return;
        // The 3 stands for program line, project line and blank line, matching what the branch
        // below writes: 4 company lines and 2 table lines give 9. It is an assignment, so lines
        // counted while the opening lines were written are discarded.
        j.lines = static_cast<int16_t>(j.table_count + (j.short_head ? 0 : j.company_count + 3));
        return;
    }
    if (!j.short_head) {
        // The head is laid out for mspalt[1], the width of font 1, so a printer job in font 2 or 4
        // switches the font for the head and back after it.
        const bool narrow = is_printer() && (j.ifont == 2 || j.ifont == 4);
        const int16_t profile = profile_of_target();
        if (narrow) {
            DRU_FONT(123, 1, profile);
            DRU_FONT(120, 1, profile);
            DRU_FONT(122, 1, profile);
        }
        for (int16_t i = 0; i < j.company_count; ++i) {
            if (margin() < 0) return;
            if (j.mspalt[1] > 0 && write_cut(trimmed(j.company[static_cast<size_t>(i)]), j.mspalt[1]) < 0) return;
            ++j.lines;
        }
        for (const std::string& line : {program_line(), project_line()}) {
            if (margin() < 0) return;
            if (write_cut(trimmed(line), j.mspalt[1]) < 0) return;
            ++j.lines;
        }
        if (lwrite(" ") < 0) return;
        ++j.lines;
        if (narrow) {
            DRU_FONT(123, 2, profile);
            DRU_FONT(120, 2, profile);
            DRU_FONT(122, 2, profile);
        }
    }
    if (j.table_count > 0) {
        load_table_head();
        DR_BLCK(-2);
    }
}

}  // namespace druck

using druck::Job;
using druck::job;

VELK_EXPORT int16_t DR_IWRITE(const int16_t&, const char* text, int32_t text_len, const int16_t& length) {
    // Length is held between 0 and the real size of the text: 10 asked of a 4-character text
    // writes 4, a negative length writes none.
    const int32_t n = std::clamp<int32_t>(length, 0, std::max(text_len, 0));
    return druck::iwrite(std::string_view(text, static_cast<size_t>(n)));
}

// Each print routine answers memory refused on its way with its own failure
// value and stops the job (druck::refused).

VELK_EXPORT int16_t DZEIL(const int16_t& n) try {
    Job& j = job();
    if (druck::guard(true) != 0) return -1;
    // The text before the margin: a missing text leaves no stray margin
    // in front of the next line.
    if (PTVEIN(n) != 0) {
        druck::trace(druck::kTraceMissingText, std::to_string(n));
        return -1;
    }
    if (druck::margin() < 0) return 0;
    if (druck::lwrite(druck::trimmed(druck::buffer_first_line(druck::line_width()))) < 0) return 0;
    ++j.lines;
    // The page is closed as soon as no further line fits, not when the next one arrives. With 60
    // lines, a footer of 2 and 58 printed, nothing is free and the page changes; the next print
    // routine's guard then writes the new head.
    return DSWECHS(1);
} catch (const std::bad_alloc&) {
    druck::refused();
    return -1;
}

namespace {
int16_t buffer_line_out(bool change_page) try {
    Job& j = job();
    // The text is copied out before guard runs, since guard may open the output mask and print the
    // page head, and both work through the same text buffer.
    std::string text = druck::buffer_first_line(druck::line_width());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (druck::guard(true) != 0) return -1;
    if (druck::margin() < 0) return -1;
    const int16_t r = druck::lwrite(text);
    if (r < 0) return -1;
    ++j.lines;
    return change_page ? DSWECHS(1) : r;
} catch (const std::bad_alloc&) {
    druck::refused();
    return -1;
}
}  // namespace

VELK_EXPORT int16_t DZEILP() { return buffer_line_out(true); }
// Leaves the page open even if this line filled it; the change is made by a later DSWECHS, called
// directly or by another print routine.
VELK_EXPORT int16_t DZEILPB() { return buffer_line_out(false); }

VELK_EXPORT void DLEERZ(int16_t& status) try {
    status = -1;
    if (druck::guard(true) != 0) return;
    status = 0;
    if (druck::lwrite(" ") < 0) return;
    ++job().lines;
    status = DSWECHS(1);
} catch (const std::bad_alloc&) {
    druck::refused();
    status = -1;
}

VELK_EXPORT int16_t DBLOCK(const int16_t& n) try {
    Job& j = job();
    if (druck::guard(false) != 0) return -1;
    if (PTV_EIN(n) <= 0) return -1;
    int16_t lines = druck::buffer_lines();
    // The footer is recognised by its text number and skips page check, head and block line.
    // DSWECHS prints it through this routine at the end of a page, so a page check here would call
    // DSWECHS again without end.
    const bool footer = n == j.footer_text;
    if (!footer) {
        if (druck::block_needs_page_check()) {
            // A block is kept together: 5 lines with only 3 free close the page first, which
            // clears lkopf, and the head of the next page follows below.
            const int16_t r = DSWECHS(lines);
            if (r != 0) return r;
        }
        if (!j.lkopf) druck::page_head();
        // Loaded and counted a second time, because the page change and the head in between have
        // used the text buffer.
        if (PTV_EIN(n) <= 0) return -1;
        lines = druck::buffer_lines();
        if (druck::is_control_file() && druck::control_line(druck::kWordBlock, std::to_string(lines)) < 0) return -1;
    }
    return druck::write_buffer_lines(lines, druck::line_width());
} catch (const std::bad_alloc&) {
    druck::refused();
    return -1;
}

// Makes room for the block and writes the head if due, but prints no line of it. The text stays in
// the buffer for the caller to fill in and print with DR_BLCK(-1), which is why DSWECHS and
// page_head must put the buffer back.
VELK_EXPORT int16_t DBLOCKV(const int16_t& n) try {
    Job& j = job();
    if (druck::guard(false) != 0) return -1;
    if (PTV_EIN(n) <= 0) return -1;
    const int16_t lines = druck::buffer_lines();
    if (druck::block_needs_page_check()) {
        const int16_t r = DSWECHS(lines);
        if (r != 0) return r;
    }
    if (!j.lkopf) druck::page_head();
    return 0;
} catch (const std::bad_alloc&) {
    druck::refused();
    return -1;
}

// A positive n prints that text and then restores the caller's buffer; -1 prints the buffer as it
// stands; -2 does the same without a block control line, for table heads. Other values answer -7,
// a text that cannot be loaded -5.
VELK_EXPORT int16_t DR_BLCK(const int16_t& n) try {
    Job& j = job();
    if (n < 1 && n != -1 && n != -2) return -7;
    if (druck::guard(false) != 0) return -1;
    const bool pushed = n >= 1;
    const bool saved = pushed && druck::save_buffer();
    if (pushed && PTV_EIN(n) <= 0) {
        // Restored by hand, as the guard object that does it on the later ways out does not exist
        // yet.
        druck::restore_buffer(saved);
        return -5;
    }
    struct Pop {
        bool on, saved;
        ~Pop() {
            if (on) druck::restore_buffer(saved);
        }
    } pop{pushed, saved};
    const int16_t lines = druck::buffer_lines();
    if (druck::block_needs_page_check()) {
        const int16_t r = DSWECHS(lines);
        if (r != 0) return r;
    }
    if (!j.lkopf) druck::page_head();
    if (druck::is_control_file() && n != -2 && druck::control_line(druck::kWordBlock, std::to_string(lines)) < 0)
        return -1;
    const int16_t width = druck::is_control_file() ? int16_t{druck::kMaxControlWidth} : druck::line_width();
    const int16_t r = druck::write_buffer_lines(lines, width);
    return r < 0 ? r : int16_t{0};
} catch (const std::bad_alloc&) {
    druck::refused();
    return -1;
}

// The same as FDZEIL in mode 0, so it may open the output mask when no target is chosen yet.
VELK_EXPORT int16_t DR_ZBUFF(const int16_t&, const char* buffer, int32_t buffer_len, const int16_t& count) {
    const int16_t mode = 0;
    return FDZEIL(mode, buffer, buffer_len, count);
}

// Prints a raw character buffer, broken at the line width: 200 characters at width 80 become lines
// of 80, 80 and 40. Only mode 0 may ask for a target; in other modes one must be chosen already.
VELK_EXPORT int16_t FDZEIL(const int16_t& mode, const char* buffer, int32_t buffer_len, const int16_t& count) try {
    Job& j = job();
    if (j.lback) return -1;
    if (mode == 0 && druck::choose_target_or_fail() != 0) return -1;
    if (!j.ldwahl) return -1;
    const int32_t total = std::clamp<int32_t>(count, 0, std::max(buffer_len, 0));
    int32_t done = 0;
    // The body runs at least once, so a count of 0 prints one empty line. Room is checked before
    // each line, and the head is written here when the page has just changed.
    do {
        if (DSWECHS(1) != 0) return -1;
        if (!j.lkopf) druck::page_head();
        // DSWECHS answers 0 for a cancelled job and page_head returns nothing, so lback has to be
        // tested separately.
        if (j.lback || druck::margin() < 0) return -1;
        // A width of 0 or less is raised to 1; otherwise done would not advance and the loop would
        // not end.
        const int32_t piece = std::min<int32_t>(total - done, std::max<int16_t>(druck::line_width(), 1));
        if (druck::lwrite(std::string_view(buffer + done, static_cast<size_t>(piece))) < 0) return -1;
        ++j.lines;
        done += piece;
    } while (done < total);
    return 0;
} catch (const std::bad_alloc&) {
    druck::refused();
    return -1;
}

// Mode 0 takes text n as the whole table head, or clears it when n is 0. Modes from 1 up add the
// text buffer as that line of the head, and n of -1 marks the last: modes 1, 2 and 3, the third
// with -1, build three lines.
VELK_EXPORT int16_t DTABEIN(const int16_t& mode, const int16_t& n) try {
    Job& j = job();
    bool complete = false;
    if (mode == 0) {
        j.table_count = 0;
        j.table.clear();
        if (n != 0) {
            if (PTV_EIN(n) <= 0) return -1;
            j.table.assign(static_cast<size_t>(PTV_LENG(0)), ' ');
            PTVKOP(1, j.table.data(), static_cast<int32_t>(j.table.size()), static_cast<int16_t>(j.table.size()));
            j.table_count = druck::buffer_lines();
        }
        complete = true;
    } else if (mode >= 1) {
        if (mode == 1) {
            j.table.clear();
            j.table_count = 0;
        }
        // A line is taken only in turn; after two lines only mode 3 adds one. Mode 1 has just
        // reset the count and so always fits.
        if (mode == j.table_count + 1) {
            std::string line(static_cast<size_t>(PTV_LENG(0)), ' ');
            if (!line.empty())
                PTVKOP(1, line.data(), static_cast<int32_t>(line.size()), static_cast<int16_t>(line.size()));
            // Built in a copy, so that memory refused halfway leaves the stored head as it was.
            // Lines are separated by a zero character.
            std::string joined = j.table;
            if (mode > 1) joined.push_back('\0');
            joined += line;
            // The lower bound of 0 keeps a small PTV_LENG result from becoming a huge size in the
            // cast.
            const auto limit = static_cast<size_t>(std::max(PTV_LENG(2) - 1, 0));
            if (joined.size() > limit) joined.resize(limit);
            j.table = joined;
            j.table_count = mode;
        }
        complete = n == -1;
    }
    // Before the control file has begun nothing is written, since write_opening_lines will include
    // the head. A cleared head goes out as a start and an end line with nothing between them.
    if (complete && !j.lback && j.ldwahl && druck::is_control_file() && j.control_started) {
        if (druck::control_line(druck::kWordTableStart) < 0) return -1;
        const bool saved = druck::save_buffer();
        druck::load_table_head();
        // Every line the head holds: a line added may itself be a block of
        // lines, as the opening lines and the page head print it.
        const int16_t lines = j.table_count > 0 ? druck::buffer_lines() : int16_t{0};
        const int16_t r = druck::write_buffer_lines(lines, druck::kMaxControlWidth);
        druck::restore_buffer(saved);
        if (r < 0 || druck::control_line(druck::kWordTableEnd) < 0) return -1;
    }
    return 0;
} catch (const std::bad_alloc&) {
    // The head is left without this line; the lines before it stay.
    druck::refused();
    return -1;
}

// Mode 0 copies the caller's block into the text buffer, mode 1 the buffer into the block, which
// must have room for length characters. Success is 0, not the number copied.
VELK_EXPORT int16_t HEAP_PTV(const int16_t& mode, const velk::addr32_t& address, const int16_t& length) {
    char* block = velk::from_addr<char>(address);
    if (block == nullptr || length < 0) return -1;
    if (mode == 0) return PTVKOP(0, block, length, length) >= 0 ? int16_t{0} : int16_t{-1};
    if (mode == 1) return PTVKOP(1, block, length, length) >= 0 ? int16_t{0} : int16_t{-1};
    return -1;
}

VELK_EXPORT int16_t DTABK() try {
    Job& j = job();
    if (druck::guard(false) != 0) return -1;
    if (druck::is_control_file()) return druck::control_line(druck::kWordTableAgain) < 0 ? int16_t{-1} : int16_t{0};
    // With a page head due, page_head prints the table head as part of it; going on would print it
    // twice.
    if (!j.lkopf) {
        druck::page_head();
        return j.lback ? int16_t{-1} : int16_t{0};
    }
    if (j.table_count <= 0) return 0;
    druck::load_table_head();
    DR_BLCK(-2);
    return j.lback ? int16_t{-1} : j.table_count;
} catch (const std::bad_alloc&) {
    druck::refused();
    return -1;
}

VELK_EXPORT void DFUSSIN(const int16_t& n) try {
    Job& j = job();
    if (!j.lback && j.ldwahl && j.footer_text != 0 && druck::is_control_file()) {
        if (druck::control_line(druck::kWordFooterStart) < 0) return;
        if (n != 0 && PTV_EIN(n) > 0 && druck::write_buffer_lines(druck::buffer_lines(), druck::line_width()) < 0)
            return;
        if (druck::control_line(druck::kWordFooterEnd) < 0) return;
    }
    j.footer_text = n;
    // This count is what DSWECHS holds free at the foot of each page. Loading the text to count it
    // replaces the content of the text buffer; no text, or one that cannot be loaded, reserves
    // nothing.
    j.footer_count = n != 0 && PTV_EIN(n) > 0 ? druck::buffer_lines() : int16_t{0};
} catch (const std::bad_alloc&) {
    druck::refused();
}

// From 0 up, n is the number of lines wanted, and the page changes only if they do not fit. -1
// forces a change, -2 toggles the suppression of a forced change, and -3 forces one without
// raising the page number. A cancelled job answers 0, a change with no page begun -2.
VELK_EXPORT int16_t DSWECHS(const int16_t& n) try {
    Job& j = job();
    if (j.lback) return 0;
    if (n == -2) {
        j.skip_page_change = !j.skip_page_change;
        return 0;
    }
    // With 60 lines on the page, 2 for the footer and 55 printed, 3 are free. The result is
    // negative when a block has run over the end.
    const int free_lines = j.mzeil - j.footer_count - j.lines;
    if (n >= 0 && n <= free_lines) return 0;
    // The suppression swallows one forced change and is then used up.
    if (n == -1 && j.skip_page_change) {
        j.skip_page_change = false;
        return 0;
    }
    if (!j.lkopf) return -2;
    if (druck::is_control_file()) {
        // Only a forced change leaves a control line. A page that merely filled up just restarts
        // the count, since the real paging happens when the control file is printed.
        if (n < 0) {
            const int16_t r = druck::control_line(druck::kWordNewPage);
            if (r < 0) {
                j.lback = true;
                return r;
            }
        }
        j.lines = 0;
        j.lkopf = false;
        return 0;
    }
    if (j.footer_text != 0 || j.footer_count > 0) {
        // Empty lines push the footer to the bottom of the page. The bound was computed before the
        // loop, so raising the line count inside does not shorten it.
        for (int i = 0; i < free_lines; ++i) {
            const int16_t r = druck::iwrite("\r\n");
            if (r < 0) return r;
            ++j.lines;
        }
        if (j.footer_text != 0) {
            // The footer goes through the text buffer: a block the caller
            // is filling there (DBLOCKV, DR_BLCK -1) is put back after it.
            const bool saved = druck::save_buffer();
            const int16_t footer = j.footer_text;
            const int16_t r = DBLOCK(footer);
            druck::restore_buffer(saved);
            if (r != 0) return r;
        } else {
            for (int16_t i = 0; i < j.footer_count && i < druck::kFooterLines; ++i) {
                int16_t r = druck::margin();
                if (r >= 0) {
                    const std::string& line = j.footer[static_cast<size_t>(i)];
                    r = druck::lwrite(druck::trimmed(line.substr(0, static_cast<size_t>(druck::line_width()))));
                }
                if (r < 0) {
                    j.lback = true;
                    return r;
                }
                ++j.lines;
            }
        }
    }
    const int16_t r = druck::iwrite("\f");
    if (r < 0) return r;
    // Raised before the next head is written, which prints this number. Clearing lkopf below is
    // what makes the next print routine write that head.
    if (n != -3) ++j.page;
    j.lines = 0;
    j.lkopf = false;
    return 0;
} catch (const std::bad_alloc&) {
    druck::refused();
    return -1;
}

VELK_EXPORT void DSVORM(const int16_t& mode) {
    Job& j = job();
    if (mode != 0) return;
    if (!j.ldwahl) {
        druck::message(0, 241);
        return;
    }
    if (!j.lkopf) {
        druck::message(0, 242);
        return;
    }
    if (j.lback || j.busy) {
        BEEP();
        return;
    }
    // Held while the question is open, so that a second call only beeps and dwahl opens no mask
    // meanwhile.
    j.busy = true;
    if (velk::msgbox::said_yes(druck::message(2, 240)) && DSWECHS(-1) != 0) BEEP();
    j.busy = false;
}

// Prints nothing and answers -1 on both ways out. It traces the value given, the font, and that
// font's margin and columns; the font is traced as stored, while the table index is clamped to 1
// to 4.
VELK_EXPORT int16_t DLRAND(const int16_t& missing) try {
    const Job& j = job();
    const auto f = static_cast<size_t>(std::clamp<int16_t>(j.ifont, 1, 4));
    druck::trace(22214, std::to_string(missing) + " " + std::to_string(j.ifont) + " " + std::to_string(j.irand[f]) +
                            " " + std::to_string(j.mspalt[f]));
    return -1;
} catch (const std::bad_alloc&) {
    return -1;
}
