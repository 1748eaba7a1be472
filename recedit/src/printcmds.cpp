// Printing from the editor and the print preview. Print control files are
// printed as plain text after the user is told. The print preview writes
// into its work file VORSCHAU.TMP, made anew, and deletes it again.
#include "recedit/filecmds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnbase/maskfields.h"
#include "dindex/dindex.h"
#include "druck/druck.h"
#include "editor.h"
#include "filecmds_internal.h"
#include "filesys/dirs.h"
#include "filesys/fileio.h"
#include "filesys/fnames.h"
#include "filesys/project.h"
#include "internal.h"
#include "recedit/editor.h"
#include "recedit/lineobj.h"
#include "recedit/undo.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/dates.h"
#include "velk/strutil.h"
#include "velk/texts.h"
#include "vlklst/vlklst.h"

namespace recedit::ed {
namespace {

constexpr int16_t kTxtPrintFailed = 555, kTxtPrintTitle = 563, kTxtPrinting = 564, kTxtStopPrinting = 567,
                  kTxtControls = 568;
constexpr int16_t kMsgPreviewLine = 630, kMsgPreviewStep = 633, kMsgPrintLine = 634;
constexpr int kControlLines = 100;
constexpr char kPrintControls[][6] = {"S1", "S2", "LR", "PD", "NS", "FA", "FE", "TA", "TE", "BLOCK"};

// A line with its number in the form of the second line of text 563.
std::string numbered(const std::string& form, int32_t number, const std::string& text) {
    // The form is copied as it stands; the first run of '#' takes the number, right-aligned to the
    // width of the run, and each later run takes the text. With the form "####: #", number 12 and
    // text "abc" the result is "  12: abc".
    std::string out;
    size_t i = 0;
    bool number_done = false;
    while (i < form.size()) {
        if (form[i] != '#') {
            out += form[i++];
            continue;
        }
        size_t run = 0;
        while (i + run < form.size() && form[i + run] == '#') ++run;
        if (!number_done) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%*d", static_cast<int>(run), static_cast<int>(number % 10000));
            out += digits;
            number_done = true;
        } else {
            out += text;
        }
        i += run;
    }
    return out;
}

// Lines count from 1 here. The result is trimmed, and it is empty when the text or the wanted line
// does not exist.
std::string text_line(int16_t number, int line) {
    char buf[256];
    int16_t length = 0;
    const int16_t size = sizeof buf;
    PTEXTZ(number, buf, sizeof buf, size, length);
    // The first call names the text; calls with number 0 then step to its following lines. A
    // negative length ends the walk, so the calls for one text must follow each other directly.
    for (int i = 1; i < line && length >= 0; ++i) PTEXTZ(int16_t{0}, buf, sizeof buf, size, length);
    if (length <= 0) return {};
    return trimmed(std::string(buf, static_cast<size_t>(std::min<int16_t>(length, size))));
}

// The small window that shows the page being printed.
class PrintWindow {
  public:
    // The two fixed rows are drawn once and the third through page(), so the window shows page 1
    // before the first line is printed. pages is 0 when the page length is unknown.
    PrintWindow(int32_t pages) : pages_(pages) {
        lines_[0] = text_line(kTxtPrinting, 1);
        lines_[1] = text_line(kTxtPrinting, 2);
        lines_[2] = text_line(kTxtPrinting, 3);
        // Three rows inside the frame, centred over the editor's window.
        const int16_t over_editor = 3000, rows = 3, columns = 43, colour = 1, framed = 1;
        window_ = SWIND(over_editor, over_editor, rows, columns, colour, framed);
        // Without a window printing goes on: page() and the destructor test window_ and leave it
        // alone.
        if (window_ <= 0) return;
        const int16_t c = 0;
        for (int16_t r = 0; r < 2; ++r) BTEXTF(r, c, colour, lines_[r].data(), static_cast<int32_t>(lines_[r].size()));
        page(1);
    }
    ~PrintWindow() {
        // closing a window of this call: nothing stored.
        if (window_ > 0) (void)BFENZU(int16_t{0}, window_);
        if (state().window > 0) BFENAKT(int16_t{2}, state().window);
    }
    // Each pass replaces the first '#' still in the line. The digits put in contain none, so the
    // second pass finds the second place: "p # / #" with page 2 of 5 becomes "p 2 / 5". The
    // padding to 43 cells wipes what a longer earlier row left behind.
    void page(int32_t n) {
        if (window_ <= 0) return;
        std::string l = lines_[2];
        for (int32_t v : {n, pages_}) {
            const size_t at = l.find('#');
            if (at != std::string::npos) l.replace(at, 1, std::to_string(v));
        }
        l.resize(43, ' ');
        const int16_t row = 2, column = 0, colour = 1;
        BTEXTF(row, column, colour, l.data(), static_cast<int32_t>(l.size()));
    }

  private:
    int32_t pages_;
    std::string lines_[3];
    int16_t window_ = 0;
};

// Print control files hold their own commands; printed from here they are
// plain text, so the user is told and may stop.
bool controls_accepted(int16_t handle) {
    std::vector<std::string> lines;
    // Reading stops at the limit, so the check costs the same for a long file; commands further
    // down are not noticed.
    const int32_t n = std::min<int32_t>(line_count(handle), kControlLines);
    for (int32_t i = 1; i <= n; ++i) lines.push_back(read_line(handle, i));
    if (!recedit::files::has_print_controls(lines)) return true;
    message(int16_t{0}, kTxtControls);
    // The question asks whether to stop, so Yes gives false and print_file returns before the
    // printer is opened. Any other answer prints the file as plain text.
    return message(int16_t{2}, kTxtStopPrinting) != velk::msgbox::kResultYes;
}

}  // namespace

// From a successful DINI on, each way out passes through DENDE. Refusals before that point return
// directly, because there is nothing to end yet.
void print_file() {
    Editor& e = state();
    // Lines are read through the store handle below, so text still held in the line buffer has to
    // be stored first.
    flush_line();
    const int16_t h = active_store();
    if (h <= 0) return;
    const std::string name = file_name(e.active);
    if (extension_of(name) == "DRU" && !controls_accepted(h)) return;
    if (DINI(int16_t{0}) != 0) {
        message(int16_t{0}, kTxtPrintFailed);
        return;
    }
    std::string program, title = text_line(kTxtPrintTitle, 1);
    const size_t place = title.find('#');
    if (place != std::string::npos) title.replace(place, 1, name);
    // DNAMEN gets two blank-filled fields of 8 and 60 characters; a title made longer by its file
    // name is cut at 60.
    program.resize(8, ' ');
    title.resize(60, ' ');
    DNAMEN(program.data(), static_cast<int32_t>(program.size()), title.data(), static_cast<int32_t>(title.size()));

    int32_t first = 1, last = line_count(h);
    // Keys 2 and 3 of CEEIZ are the block marks. With a block just its lines are printed, and one
    // mark alone gives a single line. Marks 20 and 5 are swapped to 5 to 20, which makes 16 lines.
    const int32_t m1 = CEEIZ(int16_t{2}), m2 = CEEIZ(int16_t{3});
    if (m1 > 0) {
        first = m1;
        last = m2 > 0 ? m2 : m1;
        if (last < first) std::swap(first, last);
    }
    const bool numbers = line_numbers();
    const std::string form = text_line(kTxtPrintTitle, 2);
    // The width is that of the longest line in the range, at least 1, plus 6 cells when line
    // numbers are printed. The cap of 32000 keeps the value inside int16_t.
    int32_t widest = std::max<int32_t>(longest_line(h, first, last), 1) + (numbers ? 6 : 0);
    DR_MINSP(int16_t{0}, static_cast<int16_t>(std::min<int32_t>(widest, 32000)));
    if (DWOHIN(int16_t{7}, int16_t{10}) < 0) {
        DENDE();
        return;
    }
    const int16_t per_page = DZANZ();
    const int32_t lines = last - first + 1;
    // Rounded up: 130 lines at 60 per page give (130 + 59) / 60 = 3 pages. A page length of 0 or
    // less gives 0 instead of dividing by it.
    const int32_t pages = per_page > 0 ? (lines + per_page - 1) / per_page : 0;
    bool complete = true;
    {
        // The block bounds the life of the window: it is closed when the loop ends, whatever ended
        // it, and before the job is finished and the editor redrawn.
        PrintWindow window(pages);
        int32_t page = 1;
        DTABEIN(int16_t{0}, int16_t{0});
        DFUSSIN(int16_t{0});
        int32_t printed = 0;
        for (int32_t n = first; n <= last; ++n) {
            // A key pressed while printing beeps before the stop question.
            if (IFKEY() != 0) {
                BEEP();
                if (KSTOP(kTxtStopPrinting) == 1) {
                    complete = false;
                    break;
                }
            }
            int16_t rest = 0;
            DRESTZ(rest);
            // With no line left on the page a change of page is requested; the answer -1 ends the
            // run as incomplete.
            if (rest < 1 && DSWECHS(int16_t{1}) == -1) {
                complete = false;
                break;
            }
            if (printed > 0 && per_page > 0 && printed % per_page == 0) window.page(++page);
            std::string text = read_line(h, n);
            if (e.line_object > 0) {
                char buf[kLineLen];
                // The line object may change the text in this buffer. It is blank-filled, so a
                // longer length set by the object takes in blanks and not stray bytes. The copy
                // relies on lines of at most kLineLen characters.
                std::memset(buf, ' ', sizeof buf);
                std::memcpy(buf, text.data(), text.size());
                RecLineRecord rec{};
                rec.line = n;
                rec.capacity = kLineLen;
                rec.length = static_cast<int16_t>(text.size());
                rec.text = velk::to_addr(buf);
                int16_t b = 0;
                const int32_t answer = POZ_CALL(int16_t{kMsgPrintLine}, e.line_object, &rec, &b);
                // Bit 4 leaves the line out and is tested first, so it wins over bit 2, which
                // takes the object's text with its length held to 0 to kLineLen.
                if (answer & 4) continue;
                if (answer & 2) text.assign(buf, static_cast<size_t>(std::clamp<int16_t>(rec.length, 0, kLineLen)));
            }
            // The number goes on after the object has had the line, so the object sees the bare
            // text. It is the line's number in the file and not a count of printed lines.
            if (numbers) text = numbered(form, n, text);
            const int16_t zero = 0, length = static_cast<int16_t>(text.size());
            if (DR_ZBUFF(zero, text.data(), static_cast<int32_t>(text.size()), length) < 0) {
                complete = false;
                break;
            }
            ++printed;
        }
    }
    // DSVORM is for a run that got to its end; a stopped or failed one goes straight to the
    // closing calls.
    if (complete) DSVORM(int16_t{0});
    DLRAND(int16_t{0});
    DSWECHS(int16_t{-2});
    DENDE();
    redraw();
}

}  // namespace recedit::ed

namespace recedit::files {
namespace {
// Null until set_lister_hook is called; the preview then opens its list window through VELK_LIST.
ListerHook g_lister = nullptr;
}  // namespace
ListerHook g_lister_hook() { return g_lister; }

bool has_print_controls(const std::vector<std::string>& lines) {
    const size_t n = std::min<size_t>(lines.size(), 100);
    for (size_t i = 0; i < n; ++i) {
        const std::string& l = lines[i];
        // A command needs its dot in the first column and capital letters. The words are compared
        // as prefixes: ".PD10" and ".TABX" count as controls, while " .PD" and ".pd" do not.
        if (l.empty() || l[0] != '.') continue;
        for (const char* word : ed::kPrintControls)
            if (l.compare(1, std::strlen(word), word) == 0) return true;
    }
    return false;
}

void set_lister_hook(ListerHook fn) { g_lister = fn; }

}  // namespace recedit::files

using namespace recedit;
using namespace recedit::ed;

// Answers -2 for a mode other than 0, the negative code of C_CREAT when the file cannot be made,
// -1 when writing or closing failed, and otherwise the list window's result. The four position
// values change only when the list window was shown.
int16_t CEE_VSCHAU(const int16_t& mode, const int16_t& list_mode, int16_t& row, int16_t& column, int16_t& height,
                   int16_t& width, const int16_t& help) {
    if (mode != 0) return -2;
    Editor& e = state();
    flush_line();
    const int16_t h = active_store();
    // The preview's own work file, made anew in the current folder.
    const std::string file = "VORSCHAU.TMP";
    char open_name[300];
    put_field(open_name, sizeof open_name, file);
    const int16_t attributes = 0;
    const int16_t out = C_CREAT(open_name, sizeof open_name, attributes);
    if (out < 0) return out;
    bool ok = true;
    // Without an open store the count is 0, and the preview shows an empty file.
    const int32_t count = h > 0 ? line_count(h) : 0;
    for (int32_t n = 1; n <= count && ok; ++n) {
        RecLineRecord rec{};
        rec.line = n;
        rec.capacity = kLineLen;
        int16_t b = 0;
        // The object is asked about the line before its text is read; bit 4 in the answer leaves
        // the line out.
        if (e.line_object > 0 && (POZ_CALL(kMsgPreviewStep, e.line_object, &rec, &b) & 4)) continue;
        const std::string text = read_line(h, n);
        char buf[kLineLen];
        std::memset(buf, ' ', sizeof buf);
        std::memcpy(buf, text.data(), text.size());
        int16_t length = static_cast<int16_t>(text.size());
        if (e.line_object > 0) {
            RecDisplayRecord d{};
            d.line.line = n;
            d.line.capacity = kLineLen;
            d.line.length = length;
            d.line.text = velk::to_addr(buf);
            d.length = length;
            const int32_t answer = POZ_CALL(kMsgPreviewLine, e.line_object, &d, &b);
            // A negative answer drops the line too. Otherwise the object may have rewritten buf in
            // place, and the length it left in the record decides how much is written.
            if (answer < 0) continue;
            length = std::clamp<int16_t>(d.line.length, 0, kLineLen);
        }
        std::string line(buf, static_cast<size_t>(length));
        line += "\r\n";
        // A short count means the write failed. It ends the loop through ok, and then no list is
        // opened.
        ok = C_IWRITE(out, line.data(), static_cast<int16_t>(line.size())) == static_cast<int16_t>(line.size());
    }
    // A close that fails may have lost the last lines: no cut preview.
    if (C_CLOSE(out) != 0) ok = false;  // a refused close answers 6
    int16_t result = 0;
    if (ok) {
        if (recedit::files::g_lister_hook() != nullptr) {
            // The hook gets the file name in place of the list window and must be done with the
            // file when it returns, because the file is deleted below. The result stays 0.
            recedit::files::g_lister_hook()(file);
        } else {
            int16_t m = list_mode, r = row, c = column, hh = height, w = width;
            VELK_LIST(m, r, c, hh, w, file.data(), static_cast<int32_t>(file.size()), help, result);
            row = r;
            column = c;
            height = hh;
            width = w;
        }
    } else {
        result = -1;
    }
    // best effort: removing a temporary or partial file of this call.
    (void)C_UNLINK(open_name, sizeof open_name);
    redraw();
    return result;
}
