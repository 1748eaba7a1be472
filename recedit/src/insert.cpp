// Insert menus and typed values: a value goes into the current line as one
// parameter of a keyword line, with the separator before it and the comma
// behind it that the neighbouring text needs. The insertion is built in a
// work buffer of 400 characters and the line help's text in the object's
// 100-character buffer; both are cut to their size, never written past it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "dindex/dindex.h"
#include "editor.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "internal.h"
#include "recedit/editor.h"
#include "recedit/insert.h"
#include "runtime/fmtio.h"
#include "runtime/text.h"
#include "velk/exec.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/params.h"
#include "velk/stbedit.h"
#include "velk/texts.h"
#include "velk/tokens.h"

namespace recedit::insert {
namespace {

constexpr int kLineLen = 1024;    // the editor's current line
constexpr int kWorkBuffer = 400;  // the insertion with quotes and separators
constexpr int kTextBuffer = 100;  // the object's prepared text
constexpr int16_t kVersionWord = 7000;

constexpr int16_t kMsgCreate = 0, kMsgSize = 5, kMsgVersion = 603, kMsgMenus = 610, kMsgMenusOff = 611,
                  kMsgPrepare = 622, kMsgInsert = 623, kMsgAlignment = 624, kMsgItem = 1000, kMsgLineHelp = 1001;
constexpr int16_t kAnswerDone = 9;
// Not a command of an item: put_prepared takes this number as the sign that the text comes from
// line_help, looks up no record and treats the text as a whole line.
constexpr int16_t kFromLineHelp = 1000;

constexpr int16_t kTxtBar = 600, kTxtItems = 602, kTxtRecords = 603, kTxtTableItems = 612;
constexpr int16_t kTxtLineHelp = 525, kTxtAsciiLayout = 660, kTxtStyleFile = 662, kTxtStyleLayout = 664;
constexpr int16_t kTxtWrongVersion = 23049;
constexpr int16_t kBarView = 510, kBarInsert = 601, kPlaceholder = 9999, kItemKeys = 2601;
// Sizes in bytes of one entry in the text files: bar entry, menu item, item record and selection
// record. The selection buffer holds 50 records of 6 bytes, 300 bytes in all; records beyond that
// are not read.
constexpr int kBarEntry = 64, kSubEntry = 62, kItemRecord = 68, kSelection = 6, kSelectionMax = 50;

// kItemFile text becomes a whole line of the store, while the text of the other two goes into the
// current line as a parameter.
constexpr int16_t kItemFile = 1, kItemPattern = 2, kItemDataFile = 3;
// Bits of an item's flags that pick the form data_file_text writes. prepare sets the first one
// itself when the object already holds an alignment.
constexpr int16_t kFlagHeldAlignment = 0x0100, kFlagAlignmentOnly = 0x2000;

// The blank is not in this list, so code that also ends a word at a blank has to test for it
// separately.
constexpr char kSeparators[] = ",:+-*/()=^@&[]{}";

// strchr also finds the terminating zero of the list, so a zero byte has to be ruled out first or
// it would count as a separator.
bool is_separator(char c) { return c != '\0' && std::strchr(kSeparators, c) != nullptr; }
bool is_quote(char c) { return c == '\'' || c == '"'; }

// While a hook is null, prepare uses default_overview or default_data_menu in its place.
OverviewHook g_overview = nullptr;
DataMenuHook g_data_menu = nullptr;

// A text field as a string: up to its zero byte, at most len characters.
std::string field_text(const char* p, int32_t len) {
    // A null pointer or a length below 1 gives an empty string. strnlen keeps the scan inside the
    // field when it holds no zero byte.
    if (p == nullptr || len <= 0) return {};
    return std::string(p, strnlen(p, static_cast<size_t>(len)));
}

// Bytes of a program text (empty when it is missing).
std::vector<char> text_bytes(int16_t number) {
    velk::addr32_t at = 0;
    int16_t length = 0;
    PTIND(number, at, length);
    if (at == 0 || length <= 0) return {};
    // The bytes are copied out, so the caller owns them; add_menu relies on this when it patches
    // entries in place.
    const char* p = velk::from_addr<const char>(at);
    return std::vector<char>(p, p + length);
}

// The words lie at arbitrary byte offsets inside the entries, so they are copied with memcpy and
// not read through an int16_t pointer.
int16_t le16(const char* p) {
    uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return static_cast<int16_t>(v);
}
void put16(char* p, int16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

// ---- Parameters ----

ParameterEdit plan_parameter(int16_t flags, std::string_view line, int16_t cursor, bool overwrite,
                             std::string_view text) {
    // Only plans the edit and changes nothing itself; insert_parameter carries it out. Flag bits:
    // 1 and 2 strip leading and trailing blanks of the text, 4 limits overwriting to one
    // character, 16 and 32 ask for the separator before and behind, 64 marks a keyword line, 128
    // asks for quotes. Columns count from 1.
    ParameterEdit out;
    // The line is cut to the editor's buffer and loses its trailing blanks, so len() is the last
    // column with text. Columns outside that range read as blanks through at().
    std::string l(line.substr(0, std::min<size_t>(line.size(), kLineLen)));
    while (!l.empty() && l.back() == ' ') l.pop_back();
    auto len = [&l] { return static_cast<int>(l.size()); };
    auto at = [&l](int col) { return col >= 1 && col <= static_cast<int>(l.size()) ? l[col - 1] : ' '; };
    const bool keyword = (flags & 64) != 0;

    // Without a separator or blank the keyword reaches the line end and k is one past it. For "KEY
    // A" k is 4. k keeps its value from the unchanged line even after the removal below.
    int k = len() + 1;  // the keyword's end: its separator or blank
    if (keyword)
        for (int c = 1; c <= len(); ++c)
            if (is_separator(at(c)) || at(c) == ' ') {
                k = c;
                break;
            }

    size_t first = 0, last = text.size();
    if (flags & 1)
        while (first < last && text[first] == ' ') ++first;
    if (flags & 2)
        while (last > first && text[last - 1] == ' ') --last;
    std::string t(text.substr(first, last - first));
    // Text that is empty after stripping ends the plan here with result 0 and nothing to remove,
    // so an empty value never deletes the parameter under the cursor.
    out.result = static_cast<int16_t>(t.size());
    if (t.empty()) return out;

    int c = std::clamp<int>(cursor, 1, kLineLen);
    bool alone = keyword;  // nothing but blanks between keyword and cursor
    // The scan starts behind the keyword's end. In "KEY A" with the cursor at 6 it meets the A in
    // column 5, so alone turns false and a comma will be needed.
    if (keyword)
        for (int col = k + 1; col <= std::min(c - 1, len()); ++col)
            if (at(col) != ' ') alone = false;

    int quote = 0;
    // Text whose first and last characters are the same quote goes in as it is. Other text gets
    // single quotes, or double quotes when it contains a single one: ABC becomes 'ABC', and it's
    // becomes "it's".
    if (flags & 128) {
        quote = 1;
        if (t.size() >= 1 && is_quote(t.front()) && t.front() == t.back())
            quote = 0;
        else if (t.find('\'') != std::string::npos)
            quote = 2;
    }

    // Works out the span s to e that the new text replaces. This applies just in overwrite mode
    // with the cursor on the text; behind the line end there is nothing to replace.
    bool removed = false;
    int removed_end = 0;
    if (overwrite && c <= len()) {
        char open = 0;
        int s = 1, e = len();
        // Finds out whether the cursor stands inside a quoted string, and where that string opens.
        // Column 1 is looked at even when the cursor is there, so a string opening the line is
        // recognised from its own first quote.
        for (int col = 1; col <= std::max(c - 1, 1); ++col) {
            const char ch = at(col);
            if (open == 0 && is_quote(ch)) {
                open = ch;
                s = col;
            } else if (open != 0 && ch == open) {
                open = 0;
            }
        }
        // Outside quotes the span lies between the nearest separators. In "KEY A,BB,C" with the
        // cursor at 8 the comma before is in column 6 and the next in column 9, so s is 7 and e is
        // 8.
        if (open == 0) {
            int before = 0;
            for (int col = c - 1; col >= 1 && before == 0; --col)
                if (is_separator(at(col))) before = col;
            s = before <= 1 ? 1 : before + 1;
            e = len();
            for (int col = c; col <= len(); ++col)
                if (is_separator(at(col))) {
                    e = col - 1;
                    break;
                }
        } else {
            // No closing quote: the string runs to the line end.
            e = len();
            // The search starts at the cursor, so a cursor on the closing quote still finds it.
            // Starting no earlier than column 2 keeps an opening quote in column 1 from being
            // taken for the closing one.
            for (int col = std::max(c, 2); col <= len(); ++col)
                if (at(col) == open) {
                    e = col;
                    break;
                }
        }
        // Keeps keyword and parameters apart, as a blank does not end the span above. In "KEY A"
        // with the cursor at 5 no separator precedes it and s would be 1; it is moved to 5 so that
        // the keyword stays. A cursor inside the keyword in turn leaves the parameters alone.
        if (keyword) {
            if (c > k && s <= k) s = k + 1;
            if (c < k && e >= k) e = k - 1;
        }
        if (flags & 4) s = e = c;
        // The span can be empty: with the cursor on the second comma of "A,,B", s is 3 and e is 2.
        // Then nothing is removed and the text goes in at the cursor.
        if (e >= s) {
            out.remove_from = static_cast<int16_t>(s);
            out.remove_count = static_cast<int16_t>(e - s + 1);
            // The removal is also made in the local copy, because the separator checks below must
            // see the neighbours the text will really have.
            l.erase(static_cast<size_t>(s - 1), static_cast<size_t>(e - s + 1));
            while (!l.empty() && l.back() == ' ') l.pop_back();
            removed = true;
            removed_end = e;
            // The text goes in where the removed span began.
            c = s;
        }
    }

    std::string before;
    // Looks left past blanks for the nearest text. A separator there, or no text at all, needs
    // nothing more. "KEY A" with the cursor at 6 gets a comma, as the value follows another
    // parameter directly. "KEY" with the cursor at 4 gets a blank. "KEY" with the cursor at 5 gets
    // nothing, because column 4 already parts the two.
    if (flags & 16) {
        int col = c - 1;
        while (col >= 1 && at(col) == ' ') {
            // A blank left of the cursor already divides the new value from the text before it, so
            // no comma is put in even if parameters precede it.
            alone = true;
            --col;
        }
        if (col >= 1 && !is_separator(at(col))) {
            if (!alone)
                before = ",";
            else if (c <= k)
                before = " ";
        }
    }
    std::string behind;
    // Looks right past blanks. In insert mode, "KEY A,BB" with the cursor at 7 has a B there, so
    // the value takes a comma behind it. A separator or the line end needs none.
    if (flags & 32) {
        int col = c;
        while (col <= len() && at(col) == ' ') ++col;
        // True when the keyword itself was replaced up to its end. The blank that followed it is
        // still there and divides it from the parameters: "KEY A" with the cursor at 2 and the
        // text NEW becomes "NEW A", not "NEW, A".
        const bool kept_keyword = keyword && removed && removed_end == k - 1;
        if (col <= len() && !is_separator(at(col)) && !kept_keyword) behind = ",";
    }
    const char q = quote == 1 ? '\'' : quote == 2 ? '"' : 0;
    // Only the value is shortened, so its quotes and separators are not lost. With one character
    // before, one behind and two quotes, 396 characters are left for it.
    const size_t room = kWorkBuffer - before.size() - behind.size() - (q != 0 ? 2 : 0);
    if (t.size() > room) t.resize(room);
    out.text = before;
    if (q != 0) out.text += q;
    out.text += t;
    if (q != 0) out.text += q;
    out.text += behind;
    out.column = static_cast<int16_t>(c);
    // The result is the length of the whole insertion with quotes and separators, no longer that
    // of the bare text set above.
    out.result = static_cast<int16_t>(out.text.size());
    return out;
}

// Alignment 12 and file 3 give "01203"; with the held flag "3", with the alignment-only flag "12".
// The held flag is tested first and wins when both are set. Two 16-bit numbers take at most 12
// characters, so the buffer is large enough.
std::string data_file_text(int16_t flags, int16_t alignment, int16_t file) {
    char buf[16];
    if (flags & kFlagHeldAlignment)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(file));
    else if (flags & kFlagAlignmentOnly)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(alignment));
    else
        std::snprintf(buf, sizeof buf, "%03d%02d", static_cast<int>(alignment), static_cast<int>(file));
    return buf;
}

// Joins the two with one blank and cuts at 99 characters, which leaves room for the zero byte in
// the object's text buffer. line_help copies the result without a check of its own and depends on
// this limit.
std::string line_help_text(std::string_view key, std::string_view parameter) {
    std::string s(key);
    s += ' ';
    s += parameter;
    if (s.size() > kTextBuffer - 1) s.resize(kTextBuffer - 1);
    return s;
}

// Reads one line of a style file; false means the line is no style and the caller skips it. The
// entry is reset before the first check, so after a false it may be partly filled and must not be
// used.
bool parse_style(std::string_view line, Style& style) {
    std::string l(line.substr(0, std::min<size_t>(line.size(), 200)));
    while (!l.empty() && l.back() == ' ') l.pop_back();
    std::memset(&style, 0, sizeof style);
    std::memset(style.name, ' ', sizeof style.name);
    std::memset(style.description, ' ', sizeof style.description);
    if (l.empty()) return false;
    const int16_t len = static_cast<int16_t>(l.size());
    // ZEILAD makes this line the one the parameter routines read from. The order of the calls
    // below is therefore the order of the values in the line: name, description, font, stroke,
    // width, height, slant.
    ZEILAD(l.data(), len, len);
    int16_t status = 0, got = 0;
    const int16_t name_flags = velk::params::kSkipBlanks | velk::params::kUpperCase;
    PAR_TEXT(name_flags, style.name, sizeof style.name, int16_t{sizeof style.name}, got, status);
    // A name beginning with an asterisk marks a line that is not a style; a missing name is
    // treated the same way.
    if (status >= 2 || got <= 0 || style.name[0] == ' ' || style.name[0] == '*') return false;
    char description[40];
    std::memset(description, ' ', sizeof description);
    PAR_TEXT(int16_t{0}, description, sizeof description, int16_t{sizeof description}, got, status);
    if (status >= 2) return false;
    std::string d(description, static_cast<size_t>(std::clamp<int16_t>(got, 0, 40)));
    const size_t lead = d.find_first_not_of(' ');
    d = lead == std::string::npos ? std::string() : velk::trimmed(d.substr(lead));
    std::memcpy(style.description, d.data(), std::min(d.size(), sizeof style.description));
    // The entry is packed: its fields are read into locals, never bound to
    // the routines' references.
    int16_t font = 0, stroke = 0;
    IPAR(font, status);
    if (status >= 2) return false;
    style.font = font;
    IPAR(stroke, status);
    // From the stroke on, a status of 2 to 9 is accepted, where name, description and font demand
    // less than 2. The variables start at 0, which is what a value that was not set remains.
    if (status >= 10) return false;
    style.stroke = stroke;
    float sizes[3] = {};
    for (float& r : sizes) {
        RPAR(r, status);
        if (status >= 10) return false;
    }
    style.width = sizes[0];
    style.height = sizes[1];
    style.slant = sizes[2];
    return true;
}

void set_overview_hook(OverviewHook fn) { g_overview = fn; }
void set_data_menu_hook(DataMenuHook fn) { g_data_menu = fn; }
void reset_hooks() {
    g_overview = nullptr;
    g_data_menu = nullptr;
}

namespace {

// The cursor line as the editor holds it: its pending edit, else the store's.
std::string current_line(int32_t line) {
    // The pending edit counts only if both line number and store match; otherwise the text would
    // belong to another line or file. No active store, or a failed read, gives an empty line.
    const ed::Editor& st = ed::state();
    const int16_t h = ed::active_store();
    if (st.line_loaded && st.line.line == line && st.line.handle == h)
        return std::string(st.line.text, static_cast<size_t>(std::clamp<int>(st.line.length, 0, kLineLen)));
    if (h <= 0) return {};
    char buf[kLineLen];
    int16_t length = 0, status = 0;
    const int16_t column = 1, max = kLineLen;
    CDELES(h, line, column, buf, kLineLen, max, length, status);
    return status == 0 ? std::string(buf, static_cast<size_t>(std::clamp<int>(length, 0, kLineLen))) : std::string();
}

// Puts a planned parameter into the editor's current line.
int16_t insert_parameter(int16_t flags, std::string_view text) {
    ed::Editor& st = ed::state();
    int32_t line = 0;
    int16_t column = 0;
    ed::cursor(line, column);
    const std::string current = current_line(line);
    // The plan is made on the line as it stands before any change, with overwriting taken from the
    // editor's insert switch.
    const ParameterEdit plan = plan_parameter(flags, current, column, st.insert == 0, text);
    if (plan.text.empty()) return plan.result;
    // The deletion has to come first: the plan's columns refer to the unchanged line, and
    // inserting beforehand would shift them.
    if (plan.remove_count > 0) {
        const int16_t del_flags = 48;
        CEE_DEL(del_flags, plan.remove_from, plan.remove_count);
    }
    const int16_t ins_flags = 33, length = static_cast<int16_t>(plan.text.size());
    CEE_INS(ins_flags, plan.text.data(), length, length);
    return plan.result;
}

// Runs a run-time format into a field; its status (0 or negative).
int32_t format_into(char* field, int32_t len, const std::string& format, std::initializer_list<rt::Arg> items) {
    return rt::write_internal(field, len, format, items);
}

// Makes the status negative whatever its sign was, as callers use values from 0 up for lengths.
int16_t negated(int32_t status) { return static_cast<int16_t>(-std::abs(status)); }

}  // namespace
}  // namespace recedit::insert

using namespace recedit;
using namespace recedit::insert;

// A length below 1 means the text ends at its zero byte or at text_len. A positive length takes
// that many bytes, never more than text_len, and does not stop at a zero byte. The other CEE_INS
// entry points for numbers end up here.
int16_t CEE_INST(const int16_t& flags, const char* text, int32_t text_len, const int16_t& length) {
    std::string t;
    if (length < 1)
        t = field_text(text, text_len);
    else if (text != nullptr && text_len > 0)
        t.assign(text, static_cast<size_t>(std::min<int32_t>(length, text_len)));
    return insert_parameter(flags, t);
}

int16_t CEE_INSI4(const int16_t& flags, const int32_t& value, const int16_t& width) {
    char format[5];
    // Builds the format first: width 5 gives "(I05)", exactly the 5 characters of the buffer.
    // There is no zero byte, which is why the string below is made with an explicit size.
    int32_t rc = format_into(format, sizeof format, "('(I',I2.2,')')", {rt::arg(width)});
    if (rc != 0) return negated(rc);
    // The field has the width of the format and is held between 1 and 99, so that a width of 0 or
    // less still gives a valid buffer.
    std::string out(static_cast<size_t>(std::clamp<int16_t>(width, 1, 99)), ' ');
    rc =
        format_into(out.data(), static_cast<int32_t>(out.size()), std::string(format, sizeof format), {rt::arg(value)});
    if (rc != 0) return negated(rc);
    return CEE_INST(flags, out.data(), static_cast<int32_t>(out.size()), width);
}

int16_t CEE_INSI2(const int16_t& flags, const int16_t& value, const int16_t& width) {
    // The value needs a 32-bit variable of its own because CEE_INSI4 takes a reference to one.
    const int32_t wide = value;
    return CEE_INSI4(flags, wide, width);
}

int16_t CEE_INSR8(const int16_t& flags, const double& value, const int16_t& width, const int16_t& decimals) {
    char format[8];
    // Width 8 with 3 decimals gives "(F08.03)", which fills the 8 characters without a zero byte.
    int32_t rc = format_into(format, sizeof format, "('(F',I2.2,'.',I2.2,')')", {rt::arg(width), rt::arg(decimals)});
    if (rc != 0) return negated(rc);
    std::string out(static_cast<size_t>(std::clamp<int16_t>(width, 1, 99)), ' ');
    rc =
        format_into(out.data(), static_cast<int32_t>(out.size()), std::string(format, sizeof format), {rt::arg(value)});
    if (rc != 0) return negated(rc);
    const size_t point = out.find('.');
    // Puts a zero before a bare decimal point: "  .50" becomes " 0.50". Other characters before
    // the point, such as a digit or a minus sign, stay, and a point in the first column has no
    // place for a zero.
    if (point != std::string::npos && point > 0 && out[point - 1] == ' ') out[point - 1] = '0';
    return CEE_INST(flags, out.data(), static_cast<int32_t>(out.size()), width);
}

int16_t CEE_INSR4(const int16_t& flags, const float& value, const int16_t& width, const int16_t& decimals) {
    // Widening is exact, so the digits printed are those of the float: with enough decimals 0.1
    // shows the float's rounding, not the double's.
    const double wide = value;
    return CEE_INSR8(flags, wide, width, decimals);
}

int16_t CEMASKE(const int16_t&) { return 0; }
int16_t CEMPRF(const int16_t&) { return 0; }

// ---- The insert-menu object ----

namespace recedit::insert {
namespace {

int16_t default_overview(int16_t flags, const std::string& pattern, std::string& name) {
    // DATUEB works on blank-filled fields of fixed size, so the pattern is padded, and cut at 14
    // characters. The status starts at 1, which prepare takes as nothing chosen.
    char p[14], n[60];
    std::memset(p, ' ', sizeof p);
    std::memset(n, ' ', sizeof n);
    std::memcpy(p, pattern.data(), std::min(pattern.size(), sizeof p));
    int16_t status = 1;
    DATUEB(flags, p, sizeof p, n, sizeof n, status);
    name = velk::trimmed(field_text(n, sizeof n));
    return status;
}

int16_t default_data_menu(int16_t flags, const RecInsertItem& item, int16_t& alignment, int16_t& file) {
    // Here 1 is the status of a choice, unlike the overview's 0; prepare translates it. Alignment
    // and file are handed through by reference, so a chosen alignment stays in the menu object.
    int16_t status = 0;
    VLKMEN(flags, item.letters, 3, item.pattern, sizeof item.pattern, item.label, sizeof item.label, alignment, file,
           status);
    return status;
}

// The item record of a command (text 602 lists the items, text 603 their
// records in the same order); false when the command has none.
bool item_record(int16_t command, RecInsertItem& item) {
    // Cleared before the search, so a caller that ignores the result sees kind 0 for an unknown
    // command.
    std::memset(&item, 0, sizeof item);
    const std::vector<char> items = text_bytes(kTxtItems);
    for (size_t i = 0; i + kSubEntry <= items.size(); i += kSubEntry) {
        if (le16(&items[i + kSubEntry - 2]) != command) continue;
        // The position in the first text gives the place in the second: the entry at byte 124 is
        // the third one (124 / 62 = 2), so its record starts at 2 * 68 = 136.
        const int16_t offset = static_cast<int16_t>(i / kSubEntry * kItemRecord), size = kItemRecord;
        return PTX_LESB(kTxtRecords, offset, &item, size) == kItemRecord;
    }
    return false;
}

// Inserts the items of one menu that the owner's selection offers; the
// bar entry goes in before the first of them.
void add_menu(const RecInsertMenu& o, int16_t bar, int16_t items_text, int bar_index, int16_t behind_bar) {
    // An item is offered when its command is in the selection text. Without a selection text, or
    // when it cannot be read, records is 0 and neither an item nor the bar entry goes in.
    std::vector<char> selection(kSelection * kSelectionMax);
    const int16_t got =
        o.selection > 0 ? PTX_LESB(o.selection, int16_t{0}, selection.data(), static_cast<int16_t>(selection.size()))
                        : int16_t{0};
    const int records = std::max<int>(got, 0) / kSelection;
    std::vector<char> items = text_bytes(items_text);
    int16_t previous = kPlaceholder;
    int offered = 0;
    for (size_t i = 0; i + kSubEntry <= items.size(); i += kSubEntry) {
        char* entry = &items[i];
        const int16_t command = le16(entry + kSubEntry - 2);
        int chosen = -1;
        for (int r = 0; r < records && chosen < 0; ++r)
            if (le16(&selection[static_cast<size_t>(r * kSelection)]) == command) chosen = r;
        if (chosen < 0) continue;
        const char* sel = &selection[static_cast<size_t>(chosen * kSelection)];
        // The selection can replace the entry's words at 56 and 58, the same two that CEM_CONT
        // fills with help and group. Both change together, and only if the first is not zero. The
        // change is made in the copied bytes, not in the program text.
        if (le16(sel + 2) != 0) {
            put16(entry + 56, le16(sel + 2));
            put16(entry + 58, le16(sel + 4));
        }
        // The bar entry waits for the first offered item, so a menu with nothing to offer does not
        // appear. If it cannot be read, the menu is left out altogether.
        if (offered == 0) {
            char bar_entry[kBarEntry];
            const int16_t offset = static_cast<int16_t>(bar_index * kBarEntry), size = kBarEntry;
            if (PTX_LESB(kTxtBar, offset, bar_entry, size) != kBarEntry) return;
            const int16_t after = 0;
            // When the entry cannot go behind its wanted neighbour, it is tried behind kBarView.
            // The table menu needs this if the menu before it was not put on the bar.
            if (PME_INS(after, bar, behind_bar, velk::to_addr(bar_entry)) <= 0 && behind_bar != kBarView)
                PME_INS(after, bar, kBarView, velk::to_addr(bar_entry));
        }
        const int16_t after = 0;
        // The next item goes behind the last one that was accepted. A refused item does not become
        // the anchor, so the ones after it keep their order.
        if (PME_INS(after, bar, previous, velk::to_addr(entry)) > 0) previous = command;
        ++offered;
    }
    // taking an item out of a menu of this call: nothing stored.
    if (offered > 0) (void)PME_DEL(int16_t{0}, bar, kPlaceholder);
}

// Takes the two menus off the bar: a pull-down goes with its last item.
void remove_menus(int16_t bar) {
    // Tries the items of both texts without asking the selection; deleting one that was not
    // offered has no effect that is looked at. The bar entries are not deleted by name, they go
    // when their pull-downs are empty.
    for (int16_t text : {kTxtItems, kTxtTableItems}) {
        const std::vector<char> items = text_bytes(text);
        for (size_t i = 0; i + kSubEntry <= items.size(); i += kSubEntry)
            // taking an item out of a menu of this call: nothing stored.
            (void)PME_DEL(int16_t{0}, bar, le16(&items[i + kSubEntry - 2]));
    }
    // taking an item out of a menu of this call: nothing stored.
    (void)PME_DEL(int16_t{0}, bar, kPlaceholder);
    // taking an item out of a menu of this call: nothing stored.
    (void)PME_DEL(int16_t{0}, bar, kPlaceholder);
}

// First half of an insertion: lets the user choose and leaves the text in the object for
// put_prepared. The answer is 0 for a command without a record, kAnswerDone when the request
// points to a text, and the record size otherwise.
int32_t prepare(RecInsertMenu& o, RecInsertRequest* request, int16_t command) {
    o.mode = 0;
    RecInsertRequest r{};
    // The request is copied in and, at the end, out again with memcpy, so its alignment does not
    // matter. It may be null; then the text stands in the object only.
    if (request != nullptr) std::memcpy(&r, request, sizeof r);
    RecInsertItem item{};
    if (!item_record(command, item)) return 0;
    // Clearing the whole buffer and copying at most one byte less than its size keeps the text
    // ended by a zero byte.
    std::memset(o.text, 0, sizeof o.text);
    int16_t status = 1;
    if (item.kind == kItemFile || item.kind == kItemPattern) {
        std::string name;
        const std::string pattern = velk::trimmed(field_text(item.pattern, sizeof item.pattern));
        status = (g_overview != nullptr ? g_overview : default_overview)(item.flags, pattern, name);
        std::memcpy(o.text, name.data(), std::min<size_t>(name.size(), sizeof o.text - 1));
    } else if (item.kind == kItemDataFile) {
        int16_t flags = item.flags;
        // With an alignment already held, the flag makes data_file_text write the file number
        // alone.
        if (o.alignment > 0) flags = static_cast<int16_t>(flags | kFlagHeldAlignment);
        int16_t file = 0;
        status = (g_data_menu != nullptr ? g_data_menu : default_data_menu)(flags, item, o.alignment, file);
        // Brings the data menu to the overview's convention, in which 0 is success. A menu that
        // itself answers 0 leaves the text empty; the request then has length 0 and put_prepared
        // inserts nothing.
        if (status == 1) {
            const std::string t = data_file_text(flags, o.alignment, file);
            std::memcpy(o.text, t.data(), std::min<size_t>(t.size(), sizeof o.text - 1));
            status = 0;
        }
    }
    int32_t answer = kItemRecord;
    if (item.kind > 0 && status == 0) {
        // The request gets the address of the object's own buffer, not a copy. The text is gone
        // once prepare runs again or put_prepared has finished.
        r.text = velk::to_addr(o.text);
        r.length = static_cast<int16_t>(strnlen(o.text, sizeof o.text));
        answer = kAnswerDone;
    } else {
        r.text = 0;
    }
    if (request != nullptr) std::memcpy(request, &r, sizeof r);
    return answer;
}

// Second half of an insertion. Text of a file item becomes a line of its own or goes in unchanged,
// according to mode; any other text goes in as a parameter. Mode and buffer are cleared at the end
// in every case, so a prepared text is used once.
int32_t put_prepared(RecInsertMenu& o, const RecInsertRequest* request, int16_t command) {
    RecInsertRequest r{};
    if (request != nullptr) std::memcpy(&r, request, sizeof r);
    int16_t kind = 1;
    if (command != kFromLineHelp) {
        RecInsertItem item{};
        item_record(command, item);
        kind = item.kind;
    }
    std::string text;
    if (r.text != 0) {
        const char* p = velk::from_addr<const char>(r.text);
        // The copy is needed because the address usually points into o.text, which is cleared
        // below. The text runs to its zero byte; the length in the request is not used.
        text.assign(p, strnlen(p, kLineLen));
    }
    if (!text.empty() && kind == kItemFile && ed::active_store() > 0) {
        ed::Editor& st = ed::state();
        int32_t line = 0;
        int16_t column = 0;
        ed::cursor(line, column);
        const int16_t length = static_cast<int16_t>(std::min<size_t>(text.size(), kLineLen));
        // Mode 2 puts the text into the store as a new line behind the cursor line. The pending
        // edit is flushed before the store changes and the line reloaded afterwards, as the line
        // numbers below have moved. If the store refuses, the cursor stays on its old line.
        if (o.mode == 2) {
            ed::flush_line();
            int16_t status = 0;
            CDENEU(ed::active_store(), line + 1, text.data(), length, length, status);
            if (status == 0) {
                ++line;
                // The cursor goes behind the inserted text: 12 characters put it in column 13.
                column = static_cast<int16_t>(std::min<int>(length + 1, kLineLen));
                ed::reload_line();
            }
        } else {
            // Mode 1 replaces the cursor line: it is emptied from column 1 and the cursor set
            // there before the text goes in. Mode 0 skips this and inserts at the cursor.
            if (o.mode == 1) {
                const int16_t clear = 49, first = 1, all = 0;
                CEE_DEL(clear, first, all);
                column = 1;
                ed::set_cursor(line, column, 0);
            }
            const int16_t put = 1;
            CEE_INS(put, text.data(), length, length);
            // Read from the editor after the insertion, since the column fetched at the start is
            // out of date by then.
            column = static_cast<int16_t>(std::min<int>(st.view.column, kLineLen));
        }
        const int16_t pos_mode = 769, placement = 0;
        CEE_POS(pos_mode, placement, ed::active_store(), line, column);
    } else if (!text.empty()) {
        // 115 is 64 + 32 + 16 + 2 + 1: a keyword line, separators on both sides as needed, blanks
        // stripped at both ends. Bit 128 is absent, so plan_parameter adds no quotes.
        const int16_t flags = 115, length = static_cast<int16_t>(std::min<size_t>(text.size(), 32767));
        CEE_INST(flags, text.data(), static_cast<int32_t>(text.size()), length);
    }
    o.mode = 0;
    std::memset(o.text, 0, sizeof o.text);
    return kAnswerDone;
}

std::string request_text(velk::addr32_t at, int16_t length) {
    if (at == 0) return {};
    const char* p = velk::from_addr<const char>(at);
    // A positive length is taken as given; with 0 or less the text ends at its zero byte, after
    // 1024 characters at the latest.
    return length > 0 ? std::string(p, static_cast<size_t>(length)) : std::string(p, strnlen(p, kLineLen));
}

// Puts the key and parameter chosen in the line help into the text. It decides whether they
// replace the cursor line or become a new one, then goes through put_prepared without prepare.
int32_t line_help(RecInsertMenu& o, const RecLineHelp* request) {
    if (request == nullptr) return 0;
    RecLineHelp h{};
    std::memcpy(&h, request, sizeof h);
    const std::string line = request_text(h.line, h.line_length);
    const std::string key = request_text(h.key, h.key_length);
    const std::string parameter = request_text(h.parameter, h.parameter_length);

    char keyword[40];
    std::memset(keyword, ' ', sizeof keyword);
    // The delimiter starts at a value other than 0, so for an empty line, where KENNW is not
    // called, the keyword counts as missing.
    int16_t n = 0, delimiter = 9;
    if (!line.empty()) {
        const int16_t len = static_cast<int16_t>(std::min<size_t>(line.size(), kLineLen));
        ZEILAD(line.data(), len, len);
        KENNW(keyword, sizeof keyword, n, delimiter);
    }
    if (delimiter != 0) n = 0;
    n = std::clamp<int16_t>(n, 0, static_cast<int16_t>(sizeof keyword));
    // A full stop at the end of the keyword is not compared. If KENNW gives "TEX.", three
    // characters are left, and they match the start of a key "TEXT".
    if (n > 0 && keyword[n - 1] == '.') --n;
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    // A new line is the default. The cursor line is replaced only if its keyword is the key or the
    // beginning of it, or if the line is blank. A line with text but no keyword is kept.
    o.mode = 2;
    if ((n > 0 && static_cast<size_t>(n) <= key.size() && key.compare(0, static_cast<size_t>(n), keyword, n) == 0) ||
        (n == 0 && blank))
        o.mode = 1;
    const std::string help = line_help_text(key, parameter);
    std::memset(o.text, 0, sizeof o.text);
    std::memcpy(o.text, help.data(), help.size());
    // The help's text is what goes in (the request's line only says where).
    RecInsertRequest r{};
    r.length = static_cast<int16_t>(help.size());
    r.text = velk::to_addr(o.text);
    return put_prepared(o, &r, kFromLineHelp);
}

// Does not return: the message is logged and shown, then the program is left through _JUMPOUT. The
// handler depends on this, as it has no error answer for a wrong version.
[[noreturn]] void wrong_version() {
    const std::string t = velk::trimmed(recedit::detail::text(kTxtWrongVersion));
    velk::texts::protocol_line(t);
    FEHLER(kTxtWrongVersion, "", 0, int16_t{0});
    _JUMPOUT(int16_t{-1});
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    // Answered before the record is looked at, because the size is asked for when no record exists
    // yet.
    if (message == kMsgSize) return static_cast<int32_t>(sizeof(RecInsertMenu));
    if (record == nullptr) return 0;
    RecInsertMenu& o = *static_cast<RecInsertMenu*>(record);
    // Read only by the messages whose B is a word (602 passes one byte).
    auto bv = [b] { return b != nullptr ? *static_cast<const int16_t*>(b) : int16_t{0}; };
    switch (message) {
        case kMsgCreate:
            // A negative selection is stored as 0, which add_menu reads as no selection text.
            o.selection = bv() > 0 ? bv() : int16_t{0};
            o.alignment = 0;
            o.mode = 0;
            std::memset(o.text, 0, sizeof o.text);
            return 0;
        // Brings version, store and menu bar in three words. It has to come before the menu
        // messages if those are sent without a bar of their own, since they then use o.menu.
        case kMsgVersion: {
            if (a == nullptr) return 0;
            int16_t words[3];
            std::memcpy(words, a, sizeof words);
            o.version = words[0];
            o.store = words[1];
            o.menu = words[2];
            if (o.version != kVersionWord) wrong_version();
            return 0;
        }
        case kMsgMenus: {
            const int16_t bar = a != nullptr ? *static_cast<const int16_t*>(a) : o.menu;
            try {
                // The order matters: the table menu is placed behind kBarInsert, so the item menu
                // has to be on the bar first.
                add_menu(o, bar, kTxtItems, 0, kBarView);
                add_menu(o, bar, kTxtTableItems, 1, kBarInsert);
            } catch (const std::bad_alloc&) {
                // A menu is read whole before its first item goes in: one
                // without memory is not offered, nothing half inserted.
                return -1;
            }
            return 0;
        }
        case kMsgMenusOff: try { remove_menus(b != nullptr ? bv() : o.menu);
            } catch (const std::bad_alloc&) {
                return -1;  // items left on the bar go with the editor's menu bar
            }
            return 0;
        case kMsgPrepare: try { return prepare(o, static_cast<RecInsertRequest*>(a), bv());
            } catch (const std::bad_alloc&) {
                return -1;  // nothing prepared: the item is not inserted
            }
        case kMsgInsert: return put_prepared(o, static_cast<const RecInsertRequest*>(a), bv());
        case kMsgAlignment: o.alignment = bv(); return 0;
        case kMsgItem: {
            RecInsertItem item{};
            bool found = false;
            try {
                found = item_record(bv(), item);
            } catch (const std::bad_alloc&) {
                return -1;  // the items could not be read: no record given
            }
            // The record is copied even when the command has none; the caller then gets zeros
            // along with the answer 0.
            if (a != nullptr) std::memcpy(a, &item, sizeof item);
            return found ? kItemRecord : 0;
        }
        case kMsgLineHelp: return line_help(o, static_cast<const RecLineHelp*>(a));
        default: return 0;
    }
}

}  // namespace
}  // namespace recedit::insert

int16_t CEM_EINF(const int16_t& status, const int16_t& selection, const int16_t& reserved) {
    // Refuses a status other than 0 with -2 and a reserved word other than 0 with -3; a failure of
    // POZ_NEU is passed on as it came.
    if (status != 0) return -2;
    if (reserved != 0) return -3;
    const int16_t zero = 0, size = 0;
    const PozHandler h = handler;
    const int16_t handle = POZ_NEU(zero, h, zero, zero, size);
    if (handle <= 0) return handle;
    velk::addr32_t at = 0;
    // The object is created without a selection, as POZ_NEU gets zeros here, so the number is
    // written into the record afterwards. Unlike in kMsgCreate a negative one is not changed, but
    // add_menu treats it like 0.
    if (POZ_ZEIG(handle, at) >= 0 && at != 0) velk::from_addr<RecInsertMenu>(at)->selection = selection;
    return handle;
}

int16_t CEM_CONT(const int16_t& status, const int16_t& menu_bar, const int16_t& command, const int16_t& help,
                 const int16_t& group) {
    if (status != 0) return static_cast<int16_t>(-std::abs(status));
    // Only the command range that insert_command consumes is accepted. Others come back negated,
    // 5000 as -5000, so the caller can tell them from an entry that was put in.
    if (command < 4000 || command > 4999) return static_cast<int16_t>(-command);
    char entry[kSubEntry];
    // The text supplies a ready menu entry in which just the command and, if given, help and group
    // are replaced. A text that is too short answers 0, a failed read -1, and neither changes the
    // menu.
    const int16_t got = PTX_LESB(kTxtLineHelp, int16_t{0}, entry, int16_t{kSubEntry});
    if (got != kSubEntry) return got < 0 ? int16_t{-1} : int16_t{0};
    put16(entry + 60, command);
    if (help > 0) {
        put16(entry + 56, help);
        put16(entry + 58, group);
    }
    return PME_INS(int16_t{1}, menu_bar, kItemKeys, velk::to_addr(entry));
}

namespace recedit::ed {

// Insert items and line help reach the partner's line object with the key
// (messages 620 and 621) before they come here; what is left is consumed.
int16_t insert_command(int16_t code) {
    // 0 tells the caller that the code is dealt with; other codes are handed back unchanged for
    // the next one to try.
    if ((code >= 4000 && code <= 4999) || (code >= 5600 && code <= 5700)) return 0;
    return code;
}

int16_t insert_mask_hook(int16_t mode) { return CEMASKE(mode); }
int16_t insert_check_hook(int16_t mode) { return CEMPRF(mode); }

}  // namespace recedit::ed

// ---- Choice tables ----

namespace recedit::insert {
namespace {

#pragma pack(push, 1)
// Goes into the table as raw bytes, with entry as the 2-byte key at offset 0. Packing fixes the
// layout at 2 + 4 + 40 bytes; a change here has to fit the table made in CEE_ASCII.
struct SpecialCharacter {
    int16_t entry;
    char shown[4];  // three blanks and the character
    char description[40];
};
#pragma pack(pop)
static_assert(sizeof(SpecialCharacter) == 46, "special character entry is 46 bytes");

// A status table in memory: closed again in every case.
class ChoiceTable {
  public:
    // The handle can be 0 or negative when the table could not be made, so callers test it before
    // use. The object owns the table and should not be copied, as each copy would close the same
    // handle.
    ChoiceTable(int16_t record_length, int16_t key_type, int16_t key_length) {
        const int16_t mode = 0, key_offset = 0, appendix = 0;
        handle_ = STB_NEU(mode, " ", 1, record_length, key_type, key_length, key_offset, appendix);
    }
    ~ChoiceTable() {
        // closing a table made or read for this call: nothing to write back.
        if (handle_ > 0) (void)STB_ZU(int16_t{0}, handle_);
    }
    int16_t handle() const { return handle_; }

  private:
    int16_t handle_ = 0;
};

// Reads the style file lines into the table; a name met before keeps its entry.
void read_styles(const std::string& file, int16_t table) {
    char name[300];
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, file.data(), std::min(file.size(), sizeof name));
    const int16_t read_only = 0x20;
    const int16_t h = C_OPEN(name, sizeof name, read_only);
    if (h <= 0) return;
    char line[200];
    for (;;) {
        int16_t length = 0;
        const int16_t rc = C_LREAD(h, line, int16_t{sizeof line}, length);
        if (rc != 0) break;
        Style s{};
        if (!parse_style(std::string_view(line, static_cast<size_t>(std::clamp<int16_t>(length, 0, 200))), s)) continue;
        const int16_t insert = 0;
        // A choice list of this call: a style it could not take is only not offered.
        (void)STB_SHR(table, insert, velk::to_addr(&s));
    }
    // closing a file opened for reading (or given up): nothing to lose.
    (void)C_CLOSE(h);
}

}  // namespace
}  // namespace recedit::insert

// Answers 0 when a character was chosen, 1 when none was and 2 when there is no table. The
// caller's character is written only with 0.
int16_t CEE_ASCII(const int16_t& text, char* character, int32_t character_len) {
    ChoiceTable table(int16_t{sizeof(SpecialCharacter)}, int16_t{1}, int16_t{2});
    if (table.handle() <= 0) return 2;
    char rec[41];
    for (int16_t i = 0;; ++i) {
        const int16_t offset = static_cast<int16_t>(i * 41), size = 41;
        // Ends at the first incomplete record. The limit of 700 also keeps the offset within 16
        // bits: 700 * 41 is 28700.
        if (i > 700 || PTX_LESB(text, offset, rec, size) < 41) break;
        SpecialCharacter c{};
        // The running number from 1 is the key, so the entries keep the order of the text and the
        // choice can start at 1.
        c.entry = static_cast<int16_t>(i + 1);
        std::memcpy(c.shown, "   ", 3);
        c.shown[3] = rec[0];
        std::memcpy(c.description, rec + 1, sizeof c.description);
        const int16_t insert = 0;
        // A choice list of this call: an entry it could not take is only not offered.
        (void)STB_SHR(table.handle(), insert, velk::to_addr(&c));
    }
    int16_t current = 1;
    const int16_t choose = 1;
    // Any answer but 13 counts as leaving without a choice. Otherwise current names the chosen
    // entry, which is read back from the table.
    if (STB_TED(choose, table.handle(), kTxtAsciiLayout, current) != 13) return 1;
    SpecialCharacter c{};
    if (STB_LES(table.handle(), current, velk::to_addr(&c)) < 0) return 1;
    if (character != nullptr && character_len > 0) character[0] = c.shown[3];
    return 0;
}

int16_t CEE_STL(char* name, int32_t name_len) {
    // Emptied first, so that the caller has an empty name after every return without a choice.
    if (name != nullptr && name_len > 0) name[0] = '\0';
    ChoiceTable table(int16_t{sizeof(Style)}, int16_t{2}, int16_t{12});
    if (table.handle() <= 0) return 2;
    const std::string file = velk::trimmed(recedit::detail::text(kTxtStyleFile));
    char probe[300];
    std::memset(probe, ' ', sizeof probe);
    std::memcpy(probe, file.data(), std::min(file.size(), sizeof probe));
    // This file is read before the one of the system project. As a name already in the table keeps
    // its entry, its styles take precedence over those of the same name there.
    if (FILEXI(probe, sizeof probe) == 1) read_styles(file, table.handle());
    char system[300];
    std::memset(system, ' ', sizeof system);
    const int16_t must_exist = 1;
    if (CPROJEKT(must_exist, probe, sizeof probe, system, sizeof system) >= 0)
        read_styles(velk::trimmed(std::string(system, sizeof system)), table.handle());
    int16_t current = 1;
    const int16_t choose = 5;
    if (STB_TED(choose, table.handle(), kTxtStyleLayout, current) != 13) return 1;
    Style s{};
    if (STB_LES(table.handle(), current, velk::to_addr(&s)) < 0) return 1;
    if (name != nullptr && name_len > 0) {
        const std::string chosen = velk::trimmed(std::string(s.name, sizeof s.name));
        // The key has 12 characters, so at most 12 and a zero byte are written, fewer if the
        // caller's field is smaller. A field of 1 receives just the zero byte.
        const size_t n = std::min<size_t>(chosen.size(), static_cast<size_t>(std::min<int32_t>(name_len, 13) - 1));
        std::memcpy(name, chosen.data(), n);
        name[n] = '\0';
    }
    return 0;
}
