// The one print job of the process and the helpers its parts share. Every
// field keeps the width the job record gives it; character fields are
// blank-filled on the right.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/text.h"

namespace druck {

constexpr int kHeadLines = 6;
constexpr int kHeadWidth = 86;
constexpr int kProjectWidth = 76;
constexpr int kFooterLines = 4;
constexpr int kFooterWidth = 120;
constexpr int kMaxControlWidth = 200;
constexpr int16_t kControlFile = 0;
constexpr int16_t kAsciiFile = -1;
constexpr int16_t kRedirect = static_cast<int16_t>(0x8000);
// The list never reached the printer (its job did not end well).
constexpr int16_t kMsgNotPrinted = 22215;
// The description of an output file that the file index did not store.
constexpr int16_t kMsgDescriptionNotStored = 22225;

struct Job {
    int16_t iu = 0;
    int16_t kenndr = 1;
    std::array<int16_t, 5> irand{};   // 1-based by font
    std::array<int16_t, 5> mspalt{};  // 1-based by font
    int16_t mzeil = 66;
    int16_t page = 1;
    int16_t lines = 0;
    int16_t footer_text = 0;
    int16_t footer_count = 0;
    int16_t table_count = 0;
    bool busy = false;
    bool lkopf = false;
    bool short_head = false;
    bool active = false;
    bool ldwahl = false;
    std::array<std::string, kHeadLines> company;   // 86 characters each
    std::string project;                           // 76 characters
    std::array<std::string, kFooterLines> footer;  // 120 characters each
    bool lback = false;
    int16_t ifont = 1;
    int16_t remembered_font = 0;
    bool control_started = false;
    int16_t company_count = 0;
    int16_t company_width = 0;
    bool lstd = true, ldat = true, lseit = true;
    bool needed_flag = false;
    int16_t needed = 0;
    bool dir_in_project = false;
    std::string table;        // table head lines separated by a zero byte
    std::string datein;       // 14 characters
    std::string prgnam;       // 10
    std::string title;        // 20
    std::string date, time;   // 8 + 8
    std::string description;  // 40
    bool skip_page_change = false;
    // The target that is open (`ldwahl`) as it was opened: its value, font
    // and file (the output file, or a printer's redirect file). A change of
    // target ends it with these, as the new target's are set by then.
    int16_t open_target = 1;
    int16_t open_font = 1;
    std::string open_file;
    // A file created anew is written under this name beside it and put in
    // its place when it is closed whole; empty when written in place.
    std::string output_temp;
    std::string output_target;
    bool output_failed = false;  // a write or close of the file target failed
};

Job& job();
bool is_file_target();
bool is_control_file();
bool is_printer();
int16_t profile_of_target();

std::string blanks(size_t n);
std::string fit(std::string_view s, size_t width);  // cut or blank-fill
using velk::trimmed;                                // without trailing blanks
std::string first_line(int16_t n, bool& found);     // of a text of the table
std::string buffer_first_line(int16_t width);       // of the text-with-variables buffer

// Messages: box kind as the dialog toolkit names it, the text number (-1
// the buffer), an insert for its "#" place, the window position code and
// the help page that holds while the box is shown (0: none).
int16_t message(int16_t kind, int16_t number, std::string_view insert = {}, int16_t position = 0, int16_t help = 0);
// A trace line on the protocol unit: text n and the values after it.
void trace(int16_t n, std::string_view values = {});
// Stores the description of an output file in the file index (40
// characters); a description that did not reach it is told with the name.
[[nodiscard]] bool register_description(const std::string& file, const std::string& description);

// A write to the file target failed: the job stops (disk full or not). A
// write that fails while the job is stopped already shows nothing again.
int16_t write_failed(int16_t status);
// Memory refused inside a print routine: the job stops as after a failed
// write (an open output file then never takes the place of an older one,
// and the user is told once). The routine answers its own failure value.
void refused();
// Output primitives.
int16_t lwrite(std::string_view text);
int16_t iwrite(std::string_view text);
int16_t margin();
// Output guard of the print routines: 0 to go on, else refused.
int16_t guard(bool with_head);
void page_head();
int16_t control_line(int16_t word, std::string_view operand = {});
int16_t write_opening_lines();
std::string control_word(int16_t n);
void clear_list();
void set_page_values();
[[nodiscard]] int16_t open_target_file(int16_t open_mode);
// Closes the output file: 0, or the negative status of a close that
// failed (the data may not have reached the disk).
[[nodiscard]] int16_t close_target_file();
// Ends the output of a target: a file is closed and its record brought up
// to date, a printer job is ended (its redirect file registered). -1 when
// the output did not end well; the user has been told.
[[nodiscard]] int16_t close_output(int16_t target, const std::string& file);
// The end of the job (DENDE): the last page, the output closed. -1 when a
// part of it failed; the user has been told.
[[nodiscard]] int16_t end_job();
// Before another target is opened: ends the page of the open one without
// counting it and closes its output.
void end_open_target();
int16_t line_width();
bool block_needs_page_check();
// The output mask (mode 0 or 1: not when the job is cancelled; 2: always);
// its result (0 unchanged, 1 changed, 9 cancelled) is left in `mode`.
int16_t dwahl(int16_t& mode);
// Printer targets: the page set-up and fonts of a profile, and the start of
// the printer job (0, or negative with nothing started).
int16_t profile_page(int16_t profile);
int16_t profile_fonts(int16_t profile, int16_t font, std::string& normal, std::string& narrow);
int16_t start_printer(int16_t target, int16_t copies);
// The line width for the needed columns, the last step of opening a target.
void widen_for_needed_columns();
// The file output mask of FILEDR for a source of the given type (0 control
// file, 1 ASCII file, 2 binary file): the chosen target (a printer profile,
// bit 15 for a redirect, or the ASCII file), or -2 when cancelled or
// impossible (the job is then cancelled).
struct FileTarget {
    int16_t target = -2;
    int16_t copies = 1;
    std::string file;         // output file of a file target or a redirect
    std::string description;  // its description
};
FileTarget file_output_mask(int16_t type, const std::string& source);
// Reads a print control file ahead for its font and needed columns.
int16_t read_ahead(const std::string& source);
// Sets and opens a target without the mask.
int16_t dausgab(int16_t target, const std::string& name, const std::string& description, int16_t first_page);
// Memory refused while a target is set and opened: no file is left open for
// it and the job stops; -3 for a file target, -2 for a printer.
int16_t target_refused(bool file_target);

// The caller's text buffer kept on the override stack while the job fills
// it (true when it was pushed), and given back: an empty buffer is not
// pushed, so it is emptied again instead of another owner's entry being
// taken off the stack. A buffer that cannot be kept for want of memory
// throws std::bad_alloc: the routine answers the refusal, nothing lost.
bool save_buffer();
void restore_buffer(bool saved);

}  // namespace druck
