// Print control files: the control words, the opening lines a job writes
// into such a file, and the interpreter that prints a control file, an
// ASCII file or a binary file through the same print routines a program
// uses, so heads, table heads and footers fit the target's real page.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "dindex/dindex.h"
#include "druck/druck.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "job.h"
#include "screen/textwin.h"
#include "velk/exec_info.h"
#include "velk/mask.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace druck {
namespace {

constexpr int kWordWidth = 20;
constexpr int kOwnWords = 12;
constexpr int kAllWords = 22;
constexpr int16_t kOwnWordsText = 280;
constexpr int16_t kSystemWordsText = 17420;
constexpr int16_t kAsciiTitleText = 17405;
constexpr int16_t kMsgSourceRead = 260;
constexpr int16_t kMsgSyntax = 261;
constexpr int16_t kMsgPrinted = 246;
constexpr int16_t kMsgSameFile = 22224;
constexpr int16_t kPrintedPosition = 3000;
constexpr int16_t kLineLength = 1024;
constexpr int16_t kDataFieldsLength = 120;
constexpr size_t kTableLineLength = 200;  // as wide as a job writes them
constexpr int kTypeDecidedAfter = 100;
constexpr int kShortHeadDecidedAfter = 10;
constexpr int16_t kProgressMask = 245;
constexpr int16_t kPrintingText = 247;
constexpr int16_t kSkippingText = 17424;
constexpr int16_t kRunningText = 17426;
constexpr int16_t kProgressWidth = 36;

enum Word : int16_t {
    kNone = 0,
    kNewPage = 1,
    kFooterStart = 2,
    kFooterEnd = 3,
    kTableStart = 4,
    kTableEnd = 5,
    kBlock = 6,
    kColumns = 7,
    kProgramData = 8,
    kNormal = 9,
    kNarrow = 10,
    kShiftLeft = 11,
    kTableAgain = 12,
    kSkipStart = 13,
    kSkipEnd = 14,
};

std::array<std::string, kAllWords + 1> g_words;
bool g_words_loaded = false;

void load_words() {
    if (g_words_loaded) return;
    g_words_loaded = true;
    char buffer[kOwnWords * kWordWidth];
    for (auto [text, first, count] : {std::array<int, 3>{kOwnWordsText, 1, kOwnWords},
                                      std::array<int, 3>{kSystemWordsText, kOwnWords + 1, kAllWords - kOwnWords}}) {
        std::memset(buffer, ' ', sizeof buffer);
        int16_t length = 0;
        const auto n = static_cast<int16_t>(text);
        const int16_t size = sizeof buffer;
        PTLESB(n, buffer, length, size);
        for (int i = 0; i < count; ++i)
            if ((i + 1) * kWordWidth <= length)
                g_words[static_cast<size_t>(first + i)] =
                    trimmed(std::string_view(buffer + i * kWordWidth, kWordWidth));
    }
}

// The next token as the system's token reader cuts it (control files are
// edited by hand): blanks, tabs and commas separate, a bar starts a comment
// to the end of the line, and quotes enclose a token.
std::string token(std::string_view line, size_t& at) {
    const auto separates = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    const auto quote = [](char c) { return c == '"' || c == '\''; };
    while (at < line.size() && separates(line[at])) ++at;
    if (at < line.size() && line[at] == '|') at = line.size();
    if (at < line.size() && quote(line[at])) {
        const char q = line[at++];
        const size_t start = at;
        while (at < line.size() && line[at] != q) ++at;
        const std::string quoted(line.substr(start, at - start));
        if (at < line.size()) ++at;
        return quoted;
    }
    const size_t start = at;
    while (at < line.size() && !separates(line[at]) && line[at] != '|' && !quote(line[at])) ++at;
    return std::string(line.substr(start, at - start));
}

bool read_int(const std::string& text, int16_t& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    int16_t v = 0;
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end) return false;
    value = v;
    return true;
}

// The control word of a line (0 when there is none) and its operand.
int16_t command_of(std::string_view line, int16_t& operand, bool& has_operand) {
    has_operand = false;
    if (line.empty() || line[0] != '.') return kNone;
    load_words();
    size_t at = 0;
    const std::string word = token(line, at);
    int16_t found = kNone;
    for (int16_t i = 1; i <= kAllWords; ++i)
        if (!g_words[static_cast<size_t>(i)].empty() && g_words[static_cast<size_t>(i)] == word) found = i;
    if (found == kBlock || found == kColumns || found == kShiftLeft) has_operand = read_int(token(line, at), operand);
    return found;
}

bool has_control_character(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 1 && u <= 31;
    });
}

// An open source file read line by line (at most 1024 characters).
struct Source {
    int16_t handle = 0;
    char buffer[kLineLength];
    int16_t length = 0;

    explicit Source(const std::string& name) {
        std::string n = name;
        const int16_t mode = 0x40;  // read, others may read and write
        handle = C_OPEN(n.data(), static_cast<int32_t>(n.size()), mode);
    }
    ~Source() {
        if (handle > 0) (void)C_CLOSE(handle);  // opened for reading: nothing to lose
    }
    bool open() const { return handle > 0; }
    // 0 a line, 1 the end of the file, negative an error.
    int16_t next(int16_t size = kLineLength) {
        const int16_t status = C_LREAD(handle, buffer, size, length);
        if (status == 0) length = std::clamp<int16_t>(length, 0, size);
        return status;
    }
    std::string_view line() const { return std::string_view(buffer, static_cast<size_t>(length)); }
};

int16_t syntax_error() {
    message(0, kMsgSyntax);
    return -1;
}

int16_t read_error() {
    message(0, kMsgSourceRead);
    return -1;
}

int16_t program_data(Source& src) {
    Job& j = job();
    // Whole lines are read (a shorter read would hand the rest of a wide
    // line on as the next one); the program data are its first 120.
    const int16_t status = src.next();
    if (status < 0) return read_error();
    if (status != 0 || src.line().empty() || src.line()[0] != ' ') return syntax_error();
    j.short_head = false;
    std::array<std::string, 5> fields;
    std::string_view rest = src.line().substr(0, kDataFieldsLength).substr(1);
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t comma = i + 1 < fields.size() ? rest.find(',') : std::string_view::npos;
        std::string_view f = rest.substr(0, comma);
        if (i + 1 == fields.size()) f = f.substr(0, f.find(' '));
        fields[i] = std::string(f.substr(0, std::min<size_t>(f.size(), 20)));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    j.prgnam = fit(fields[0], 10);
    j.title = fit(fields[1], 20);
    j.date = fit(fields[2], 8);
    j.time = fit(fields[3], 8);
    int16_t page = 0;
    if (read_int(trimmed(fields[4]), page)) j.page = page;
    return 0;
}

int16_t table_head(Source& src) {
    Job& j = job();
    j.table_count = 0;
    j.table.clear();
    for (;;) {
        const int16_t status = src.next();
        if (status < 0) return read_error();
        if (status != 0) return syntax_error();
        const std::string_view line = src.line();
        if (line.empty() || line[0] != ' ') {
            int16_t operand = 0;
            bool has = false;
            return command_of(line, operand, has) == kTableEnd ? int16_t{0} : syntax_error();
        }
        std::string text(line.substr(1, kTableLineLength));
        if (text.empty()) text = " ";
        PTVKOP(0, text.data(), static_cast<int32_t>(text.size()), static_cast<int16_t>(text.size()));
        const auto k = static_cast<int16_t>(j.table_count + 1);
        DTABEIN(k, 0);
    }
}

int16_t footer_lines(Source& src) {
    Job& j = job();
    for (auto& f : j.footer) f = blanks(kFooterWidth);
    j.footer_count = 0;
    for (;;) {
        const int16_t status = src.next();
        if (status < 0) return read_error();
        if (status != 0) return syntax_error();
        const std::string_view line = src.line();
        if (!line.empty() && line[0] == ' ') {
            if (j.footer_count == kFooterLines) return syntax_error();
            j.footer[static_cast<size_t>(j.footer_count++)] = fit(line.substr(1), kFooterWidth);
            continue;
        }
        int16_t operand = 0;
        bool has = false;
        return command_of(line, operand, has) == kFooterEnd ? int16_t{0} : syntax_error();
    }
}

// Shifts the line start left by n columns (n >= 1) or back (n < 1).
int16_t shift_left(int16_t n) {
    Job& j = job();
    if (n >= 1) {
        const int16_t old = std::clamp<int16_t>(j.ifont, 1, 4);
        j.remembered_font = old;
        const int16_t shifted = old == 1 ? int16_t{3} : old == 2 ? int16_t{4} : old;
        const auto o = static_cast<size_t>(old), s = static_cast<size_t>(shifted);
        const int16_t old_margin = j.irand[o];
        j.irand[s] = static_cast<int16_t>(std::max(old_margin - n, 0));
        j.mspalt[s] = static_cast<int16_t>(j.mspalt[o] + old_margin - j.irand[s]);
        j.ifont = shifted;
        return j.irand[s];
    }
    if (j.remembered_font != 0) j.ifont = j.remembered_font;
    if (j.ifont != 1 && j.ifont != 2) j.ifont = 1;
    return j.irand[static_cast<size_t>(j.ifont)];
}

int16_t control_step(int16_t mode, int16_t word, int16_t operand, bool has_operand, bool& skip, Source& src) {
    Job& j = job();
    switch (word) {
        case kSkipStart: skip = true; return 0;
        case kSkipEnd: skip = false; return 0;
        case kNone: return syntax_error();
        case kColumns:
            if (has_operand) {
                j.needed = operand;
                j.needed_flag = true;
            }
            return 0;
        case kNormal: j.ifont = 1; return 0;
        case kNarrow: j.ifont = 2; return 0;
        case kNewPage: {
            // Nothing printed on the page yet: nothing to end.
            const bool empty_page = !j.lkopf;
            return DSWECHS(-1) != 0 && !empty_page ? int16_t{-1} : int16_t{0};
        }
        case kProgramData: return program_data(src);
        case kTableStart: return table_head(src);
        case kTableAgain: return DTABK() < 0 ? int16_t{-1} : int16_t{0};
        case kFooterStart: return footer_lines(src);
        case kBlock: return has_operand && j.lkopf && DSWECHS(operand) != 0 ? int16_t{-1} : int16_t{0};
        case kShiftLeft:
            if (has_operand) shift_left(operand);
            return 0;
        default: (void)mode; return 0;
    }
}

// The progress window of a printing pass: the line being printed or
// skipped, written into mask 245.
class Progress {
  public:
    explicit Progress(bool on) : on_(on) {
        if (!on_) return;
        const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed;
        const int16_t text = kProgressMask, at = 3000;
        const int32_t fifth = 0;
        open_ = MASKEL(flags, text, at, at, fifth) == 0;
        bool found = false;
        printing_ = trimmed(first_line(kPrintingText, found));
        skipping_ = trimmed(first_line(kSkippingText, found));
        if (open_) write(0, trimmed(first_line(kRunningText, found)));
    }
    ~Progress() {
        if (open_) RWIND();
    }
    void line(int32_t number, bool skipped) {
        if (!open_) return;
        std::string shown = skipped ? skipping_ : printing_;
        const size_t at = shown.find('#');
        if (at != std::string::npos) shown.replace(at, 1, std::to_string(number));
        write(1, shown);
    }

  private:
    static void write(int16_t row, std::string shown) {
        shown.resize(kProgressWidth, ' ');
        PTVKOP(0, shown.data(), kProgressWidth, int16_t{kProgressWidth});
        const int16_t column = 2, buffer = -1;
        PTEXTV(row, column, buffer);
    }

    bool on_;
    bool open_ = false;
    std::string printing_, skipping_;
};

// One pass over a source file: mode 0 control file, 1 read ahead, 2 ASCII,
// 3 binary. 0 at the end of the file, else -1 (mode 1: the font found).
int16_t print_pass(int16_t mode, const std::string& name) {
    Job& j = job();
    if (mode == 1) j.ifont = 1;
    Progress progress(mode != 1);
    Source src(name);
    if (!src.open()) return read_error();
    int32_t number = 0;
    bool skip = false;
    for (;;) {
        if (mode == 3) {
            const int16_t size = kLineLength;
            const int16_t got = C_IREAD(src.handle, src.buffer, size);
            if (got < 0) return read_error();
            if (got == 0) return 0;
            progress.line(++number, skip);  // a block counts as a line
            if (!skip) {
                const int16_t unit = 0;
                // A failed write stops the job (LBACK), read just below.
                (void)DR_IWRITE(unit, src.buffer, kLineLength, got);
            }
            if (j.lback) return -1;
            continue;
        }
        const int16_t status = src.next();
        if (status < 0) return read_error();
        if (status != 0) return 0;
        ++number;
        const std::string_view line = src.line();
        const bool text_line = mode != 0 && mode != 1 ? true : (!line.empty() && line[0] == ' ');
        if (text_line) {
            if (mode == 1) continue;
            progress.line(number, skip);
            if (skip) continue;
            const std::string_view out = mode == 0 ? line.substr(1) : line;
            const int16_t fd_mode = 1;
            FDZEIL(fd_mode, out.data(), static_cast<int32_t>(out.size()), static_cast<int16_t>(out.size()));
            if (j.lback) return -1;
            continue;
        }
        int16_t operand = 0;
        bool has_operand = false;
        const int16_t word = command_of(line, operand, has_operand);
        if (mode == 1) {
            if (word == kNormal || word == kNarrow) {
                j.ifont = word == kNormal ? int16_t{1} : int16_t{2};
                return j.ifont;
            }
            if (word == kColumns && has_operand) {
                j.needed = operand;
                j.needed_flag = true;
                return j.ifont;
            }
            continue;
        }
        if (control_step(mode, word, operand, has_operand, skip, src) != 0) return -1;
    }
}

// File type: 0 control file, 1 ASCII file, 2 binary file.
int16_t file_type(const std::string& name, int16_t& type, bool& short_head) {
    Source src(name);
    type = 1;
    short_head = false;
    if (!src.open()) {
        message(0, kMsgSourceRead);
        return src.handle != 0 ? src.handle : int16_t{-1};
    }
    for (int count = 1;; ++count) {
        const int16_t status = src.next();
        if (status < 0) {
            message(0, kMsgSourceRead);
            return status;
        }
        if (status != 0) return 0;
        if (count >= kTypeDecidedAfter) {
            type = 1;
            return 0;
        }
        const std::string_view line = src.line();
        if (line.size() >= static_cast<size_t>(kLineLength) && has_control_character(line)) {
            type = 2;
            return 0;
        }
        if (!line.empty() && line[0] == '.') {
            int16_t operand = 0;
            bool has = false;
            const int16_t word = command_of(line, operand, has);
            if (word == kNone) {
                type = 1;
                continue;
            }
            type = 0;
            if (word == kProgramData) {
                short_head = false;
                return 0;
            }
            short_head = true;
            if (count > kShortHeadDecidedAfter) return 0;
            continue;
        }
        if (!line.empty() && line[0] != ' ' && has_control_character(line)) {
            type = 2;
            return 0;
        }
    }
}

// Whether two file names name the same file: both made absolute against
// the current folder and compared as the file layer finds files, whatever
// the case of the name and the kind of separator.
std::string absolute_name(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    const bool drive = name.size() >= 2 && name[1] == ':';
    if (!drive && (name.empty() || name[0] != '\\')) {
        std::string here;
        if (plat::current_dir(here) == 0) {
            std::replace(here.begin(), here.end(), '/', '\\');
            if (!here.empty() && here.back() != '\\') here += '\\';
            name = here + name;
        }
    }
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    // "." and ".." steps and doubled separators name no folder of their own.
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= name.size()) {
        const size_t end = std::min(name.find('\\', at), name.size());
        const std::string part = name.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "\\" + part;
    return out;
}
bool same_file(const std::string& a, const std::string& b) { return absolute_name(a) == absolute_name(b); }

// Opens the target chosen in the file output mask and registers the
// description of its output file; false (nothing open) brings the mask back.
bool open_file_target(const FileTarget& chosen, const std::string& source) {
    Job& j = job();
    const bool to_file = chosen.target == kControlFile || chosen.target == kAsciiFile;
    const bool into_file = to_file || (chosen.target & kRedirect) != 0;
    if (into_file) {
        // Creating the output anew would destroy the file being printed.
        if (same_file(chosen.file, source)) {
            message(0, kMsgSameFile);
            return false;
        }
        j.datein = chosen.file;
    }
    if (to_file) {
        j.kenndr = chosen.target;
        if (chosen.target == kAsciiFile) {
            j.mspalt[1] = DR_SEITINFO(int16_t{1}, kAsciiFile, int16_t{1});
            j.mspalt[2] = DR_SEITINFO(int16_t{1}, kAsciiFile, int16_t{2});
        }
        if (DINFILE(0, 2) != 0) {
            // the open failed: nothing written to it
            (void)close_target_file();
            return false;
        }
    } else if (start_printer(chosen.target, 1) != 0) {
        return false;
    }
    if (into_file) {
        j.description = fit(chosen.description, 40);
        // Told there; the file is printed all the same, it loses nothing.
        (void)register_description(j.datein, j.description);
    }
    return true;
}

}  // namespace

int16_t read_ahead(const std::string& source) { return print_pass(1, source); }

std::string control_word(int16_t n) {
    load_words();
    if (n < 1 || n > kAllWords) return "";
    return g_words[static_cast<size_t>(n)];
}

}  // namespace druck

using druck::Job;
using druck::job;

VELK_EXPORT int16_t FILEDR(char* name, int32_t name_len) {
    const std::string file = name != nullptr && name_len > 0
                                 ? druck::trimmed(std::string_view(name, static_cast<size_t>(name_len)))
                                 : std::string();
    if (DINI(0) != 0) return -1;
    Job& j = job();
    int16_t type = 1;
    bool short_head = false;
    if (druck::file_type(file, type, short_head) != 0) {
        DENDE();
        return -1;
    }
    j.short_head = short_head;
    int16_t copies = 1;
    for (;;) {
        const druck::FileTarget chosen = druck::file_output_mask(type, file);
        if (chosen.target == -2) {
            DENDE();
            return -1;
        }
        if (druck::open_file_target(chosen, file)) {
            copies = chosen.copies;
            break;
        }
    }
    const auto f = static_cast<size_t>(std::clamp<int16_t>(j.ifont, 1, 4));
    if (j.needed_flag && j.mspalt[f] < j.needed) druck::shift_left(static_cast<int16_t>(j.needed - j.mspalt[f]));
    if (type == 1) {
        char program[8];
        PRGVER(program, 8, 2);
        char title[20];
        std::memset(title, ' ', sizeof title);  // the text leaves the rest as it was
        int16_t length = 0;
        PTZEIL(druck::kAsciiTitleText, title, 20, 20, length);
        DNAMEN(program, 8, title, 20);
    }
    const int16_t pass_mode = type == 0 ? int16_t{0} : type == 1 ? int16_t{2} : int16_t{3};
    for (int16_t copy = 1; copy <= copies; ++copy) {
        // Every copy begins on a page of its own.
        if (copy > 1 && j.lkopf) DSWECHS(-1);
        j.page = 1;
        if (druck::print_pass(pass_mode, file) != 0) {
            DENDE();
            return -1;
        }
    }
    // The last page, the close of the file or the printer's end may fail
    // still: then the file was not printed.
    if (druck::end_job() != 0) return -1;
    druck::message(6, druck::kMsgPrinted, file, druck::kPrintedPosition);
    return 0;
}

namespace druck::test {
int16_t file_type(const std::string& name, int16_t& type, bool& short_head) {
    return druck::file_type(name, type, short_head);
}
int16_t print_pass(int16_t mode, const std::string& name) { return druck::print_pass(mode, name); }
}  // namespace druck::test
