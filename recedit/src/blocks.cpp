// Blocks of the editor: the two block marks, copy, cut, delete and paste
// through the clipboard (OEM text), upper and lower case, and the column
// command.
//
// Paste breaks the clipboard's lines at the clipboard line length first and
// only then opens the gap, of exactly the bytes it writes: a break adds a
// byte or two, and no byte behind the gap is ever overwritten.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "editor.h"
#include "editor_internal.h"
#include "internal.h"
#include "recedit/editor.h"
#include "recedit/undo.h"
#include "screen/clipboard.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/strutil.h"

namespace recedit::ed {

using namespace recedit::detail;

namespace {

// Carries out the editor's block commands: block_command picks a handler by code, and the handlers
// work on the lines that range() reads from the two marks in the shared editor state. The handlers
// flush the current line before they touch the line store, because the CEA routines read stored
// bytes and not the editor's line buffer. Those routines turn line numbers into byte positions and
// carry whole lines, line ends included, to and from the system clipboard. Undo steps follow the
// data: a deletion is recorded before its bytes go, a paste afterwards, once the number of new
// lines is known.
constexpr int16_t kTxtCopyTrace = 23041, kTxtCutTrace = 23042, kTxtOutside = 680, kTxtMarkedOnly = 559,
                  kTxtColumnStatus = 524, kTxtNotDone = 23017, kTxtSettingsNotStored = 23018, kTxtNotCopied = 23025;
constexpr int16_t kMaskColumnInsert = 522, kMaskColumnOverwrite = 523, kMaskClipOption = 690;
constexpr int16_t kHelpColumn = 584, kHelpClipOption = 589, kAnchorClipOption = 101;
constexpr int16_t kTxtClipChoices = 691, kTxtNoMask = 554;
constexpr int kClipChoices = 3, kClipEntry = 24;
// CEAINF reports a clipboard text of this size or more as -1, the same answer as for an empty
// clipboard.
constexpr int32_t kClipLimit = 32765;
constexpr int16_t kMarkEnable = 5, kMarkGrey = 4;

// What the column command was last given. It outlives the dialog, so the next call offers the same
// text and column again. The text is padded with blanks and carries no zero byte, so it must be
// read by its length.
struct ColumnText {
    char text[80];
    int16_t column = 1;
};
ColumnText g_column = [] {
    ColumnText c;
    std::memset(c.text, ' ', sizeof c.text);
    return c;
}();

int32_t line_count(int16_t h) { return h > 0 ? std::max<int32_t>(CDTIZ(int16_t{3}, h), 1) : 1; }

// Does nothing while the editor has no menu bar, so the exported clipboard routines can call it
// without an editor window.
void mark_item(int16_t mode, int16_t code) {
    const Editor& e = state();
    if (e.menu > 0) PME_MARK(mode, e.menu, code);
}

// The bytes of lines first..last with their line ends.
bool range_bytes(Entry& e, int32_t first, int32_t last, int32_t& from, int32_t& to) {
    if (first < 1 || last < first || first > e.count) return false;
    last = std::min(last, e.count);
    if (locate(e, first, from, false) != 0) return false;
    // For the last line there is no next line to locate. The entry's length is the position of the
    // closing byte 26, which thus stays out of the range and is neither copied nor deleted.
    to = e.length;
    if (last < e.count && locate(e, last + 1, to, false) != 0) return false;
    return to > from;
}

// Hands a text to the clipboard (OEM text): the clipboard's status.
int32_t to_clipboard(const std::string& bytes) {
    velk::addr32_t block = 0;
    // One byte more than the text, for the zero byte that ends it; the size given to the clipboard
    // counts that byte too. No heap block gives -1, like a refused clipboard.
    if (HEAP_ALLO4(static_cast<int32_t>(bytes.size()) + 1, block) != 0 || block == 0) return -1;
    char* p = velk::from_addr<char>(block);
    std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = '\0';
    int32_t status = CLP_INI(int16_t{1});
    if (status >= 0) {
        const int32_t size = static_cast<int32_t>(bytes.size()) + 1;
        status = CLP_SETD(screen::kClpOemText, block, size);
        // closing the clipboard: the data call's own answer was taken.
        (void)CLP_END();
    }
    // The block belongs to this function and is released whether or not the clipboard could be
    // opened.
    HEAP_FREE(block);
    return status;
}

// The clipboard's OEM text (empty when there is none).
std::string from_clipboard() {
    if (CLP_INI(int16_t{0}) < 0) return {};
    const int32_t size = CLP_FMTSIZE(screen::kClpOemText);
    std::string s;
    if (size > 0) {
        // The spare zero byte keeps the buffer terminated even when the clipboard fills all of
        // size. The text ends at its first zero byte, and a failed read gives the same empty
        // string as a clipboard without text.
        std::vector<char> buf(static_cast<size_t>(size) + 1, '\0');
        if (CLP_GETD(screen::kClpOemText, velk::to_addr(buf.data()), size) >= 0)
            s.assign(buf.data(), strnlen(buf.data(), static_cast<size_t>(size)));
    }
    // closing the clipboard after reading: nothing to lose.
    (void)CLP_END();
    return s;
}

// Marks below 1 count as not set. Without marks the range is the cursor line alone; with only the
// first mark set it is that marked line, not the stretch from there to the cursor.
void range(int32_t& first, int32_t& last) {
    const View& v = state().view;
    first = v.mark1 >= 1 ? v.mark1 : v.line;
    last = v.mark2 >= 1 ? v.mark2 : first;
}

void clear_marks() {
    View& v = state().view;
    v.mark1 = v.mark2 = -1;
    mark_item(kMarkGrey, kCmdGoToMark);
}

void mark() {
    View& v = state().view;
    const int32_t count = line_count(active_store());
    if (v.mark1 < 1 || v.mark2 >= 1) {
        v.mark1 = v.line;
        v.mark2 = -1;
    } else {
        v.mark2 = std::min(v.line, count);
        if (v.mark2 < v.mark1) std::swap(v.mark1, v.mark2);
    }
    mark_item(kMarkEnable, kCmdGoToMark);
    redraw();
}

void copy() {
    // Has to come before CEAKOP, which reads the file's bytes from the store and would otherwise
    // miss what was just typed in the current line.
    flush_line();
    int32_t first = 0, last = 0;
    range(first, last);
    int16_t status = 0;
    CEAKOP(active_store(), first, last, status);
    if (status != 0) {
        // Not on the clipboard: said so, and the marks stay for another try.
        message(int16_t{0}, kTxtNotCopied);
        redraw();
        return;
    }
    clear_marks();
    redraw();
}

// Without a mark the two commands differ: delete falls back to the plain delete key, while cut
// takes the whole cursor line.
void cut_or_delete(bool cut) {
    Editor& e = state();
    const int16_t h = active_store();
    if (!cut && e.view.mark1 < 1) {
        delete_key();
        return;
    }
    int32_t first = 0, last = 0;
    range(first, last);
    if (e.view.mark1 >= 1) {
        const int32_t shown_last = e.view.first_line + e.text.rows - 1;
        if (last < e.view.first_line || first > shown_last) {
            if (message(int16_t{2}, kTxtOutside) != velk::msgbox::kResultYes) return;
        }
    }
    // The hook can forbid the change by answering 1. It is asked before the clipboard or the file
    // is touched, so a refusal leaves both as they were.
    if (insert_check_hook(0) == 1) return;
    flush_line();
    if (cut) {
        // Only what reached the clipboard is cut.
        int16_t status = 0;
        CEAKOP(h, first, last, status);
        if (status != 0) {
            BEEP();
            return;
        }
    }
    CDEMOD(int16_t{1}, h);
    const int8_t changed = 1;
    // Recorded before delete_lines, since the step has to save the bytes while they still exist.
    // The row is stored relative to the first line shown, so that undo can bring back the view as
    // well as the text.
    CEUSIC_WC(int16_t{4}, first, last, int16_t{0}, int16_t{0}, e.view.first_line,
              static_cast<int16_t>(e.view.line - e.view.first_line), e.view.column, e.view.first_column, h, changed);
    recedit::delete_lines(h, first, last);
    clear_marks();
    // The line buffer still holds a line that may be gone or renumbered. Dropping it makes the
    // editor fetch the line that has moved up to first.
    e.line_loaded = false;
    set_cursor(first, e.view.column, 0);
    redraw();
}

void paste() {
    Editor& e = state();
    const int16_t h = active_store();
    if (insert_check_hook(0) == 1) return;
    flush_line();
    const int32_t line = e.view.line;
    int32_t lines = 0, bytes = 0;
    int16_t status = 0;
    CEAINS(h, line, lines, bytes, status);
    if (status < 0) message(int16_t{0}, kTxtNotDone);
    // An empty clipboard, or a text too long to take, leaves lines at 0 and ends the command
    // without a message or an undo step.
    if (status != 0 || lines <= 0) return;
    CDEMOD(int16_t{1}, h);
    const int8_t changed = 1;
    CEUSIC_WC(int16_t{5}, line, line + lines - 1, int16_t{0}, int16_t{0}, e.view.first_line,
              static_cast<int16_t>(e.view.line - e.view.first_line), e.view.column, e.view.first_column, h, changed);
    reload_line();
    redraw();
}

void change_case(int16_t mode) {
    Editor& e = state();
    flush_line();
    // CEGRKL_WC works directly on the editor's line buffer, so the buffer must hold the cursor
    // line first. The result stays there, and the changed flag is what marks it for writing back.
    reload_line();
    int8_t changed = 0;
    CEGRKL_WC(mode, e.line.text, kLineWidth, e.view.column, e.line.length, changed);
    if (changed) {
        e.line.changed = 1;
        CEUFKT(active_store());
    }
    redraw_line();
}

// The clipboard line length (mask 690).
void clip_option() {
    Editor& e = state();
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centred = 1000;
    const velk::help::Context help(kHelpClipOption, kAnchorClipOption);
    const int16_t mask = MSK_NEU(flags, kMaskClipOption, centred, centred, int32_t{0});
    if (mask < 0) return;
    // The field edits this local copy through its address, so a cancelled dialog leaves the
    // editor's setting alone. Value, limits and list are all handed over by address and must live
    // until the mask has been worked.
    int16_t value = e.clip_length, lowest = 1, highest = kLineWidth;
    // The field's list: each value in 4 columns (what the field takes),
    // then its label from text 691.
    char list[kClipChoices][kClipEntry];
    // The visible width: the text area without the line-number column (CEEIZ 11).
    const int16_t visible = static_cast<int16_t>(e.text.columns - CEEIZ(int16_t{11}));
    const int16_t values[kClipChoices] = {1, kLineWidth, std::clamp<int16_t>(visible, 1, kLineWidth)};
    for (int i = 0; i < kClipChoices; ++i) {
        std::string entry = std::to_string(values[i]);
        // Right-aligns the number in 4 columns, so 80 becomes two blanks and "80". The std::min
        // keeps the unsigned subtraction from wrapping if a number were longer than 4 digits.
        entry.insert(0, 4 - std::min<size_t>(entry.size(), 4), ' ');
        entry += " " + text_line(kTxtClipChoices, i);
        entry.resize(kClipEntry, ' ');
        std::memcpy(list[i], entry.data(), kClipEntry);
    }
    const int16_t field = 1, display = 4, size = 2, standard = 0, transfer = 4;
    const int16_t object =
        EDT_INT(int16_t{0}, display, int16_t{velk::edit::kEnabled}, velk::to_addr(&value), size, field);
    int16_t wrapper = 0;
    if (object > 0) {
        EDT_MIMA(int16_t{1}, velk::to_addr(&lowest), standard, object);
        EDT_MIMA(int16_t{2}, velk::to_addr(&highest), standard, object);
        const velk::addr32_t table = velk::to_addr(list);
        wrapper = EDL_TAB(int16_t{0}, table, int16_t{kClipChoices}, int16_t{kClipEntry}, transfer, uint16_t{0}, object,
                          field);
        // The list is an extra: when it cannot be created, the plain number field goes into the
        // mask instead. Without the number field itself the mask is not run and the dialog counts
        // as cancelled.
        MSK_FELD(int16_t{1}, wrapper > 0 ? wrapper : object, field, mask);
    }
    int16_t key = 0;
    const int16_t result = object > 0 ? MSK_BEARB(int16_t{0}, mask, key) : kCancelled;
    // The mask goes first, then the list wrapper, then the field it wraps, so nothing is removed
    // while another object still refers to it.
    MSK_LOE(mask);
    if (wrapper > 0) POZ_LOE(wrapper);
    if (object > 0) POZ_LOE(object);
    activate_window();
    if (result == kChanged) {
        e.clip_length = std::clamp<int16_t>(value, 1, kLineWidth);
        // Kept for this run all the same; only the next one would lose it.
        if (!write_config()) message(int16_t{0}, kTxtSettingsNotStored);
    }
    redraw();
}

// Writes `text` over line n from `offset` (0-based), the line padded with
// blanks up to it; trailing blanks go, as the undo of the step leaves them.
// 0 or the status of the failed change.
int16_t overwrite_column(int16_t h, int32_t n, int32_t offset, const std::string& text) {
    int16_t status = 0;
    Entry* e = lookup(h, status);
    if (e == nullptr) return status;
    int32_t pos = 0;
    if (locate(*e, n, pos, false) != 0) return -1;
    const int32_t cr = find_cr(*e, pos, 1, false);
    if (cr <= 0) return -1;
    const int32_t len = cr - pos;
    // A line that ends before the column is first filled up: "abc" with offset 5 gets two blanks
    // and then the text at offset 3, replacing nothing. Otherwise as many characters as the text
    // has are replaced from the offset on.
    const int16_t rc = len < offset
                           ? edit_line(*e, n, len, 0, std::string(static_cast<size_t>(offset - len), ' ') + text)
                           : edit_line(*e, n, offset, static_cast<int32_t>(text.size()), text);
    return rc < 0 ? rc : trim_line(*e, n, false);
}

// A column change that failed at line n: the lines before it are taken
// back through the command's undo step, so the file is as it was.
void take_back_column(int16_t h, bool recorded, bool insert, int16_t column, int16_t width, int32_t first, int32_t n) {
    recedit::undo_set_last_line(n - 1);
    if (recorded) {
        int32_t shown = 0;
        int16_t row = 0, col = 0, first_col = 0, status = 0;
        CEUHOL_WC(h, int16_t{0}, shown, row, col, first_col, status);
        if (status == 0) return;
    }
    // An insertion can also be taken back without a step, by removing width characters from the
    // lines done so far. An overwrite has no such way back, which is why column_command does not
    // start one without a step.
    if (insert && n > first) {
        int16_t status = 0;
        CDEDSPA(column < 1 ? int16_t{1} : int16_t{0}, h, width, column, first, n - 1, status);
    }
}

// The column command: insert (or overwrite) a text at a column of lines.
void column_command() {
    Editor& e = state();
    using namespace velk::mask;
    flush_line();
    const bool insert = e.insert != 0;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centred = 1000;
    const velk::help::Context help(kHelpColumn, int16_t{0});
    std::string text_value;
    for (;;) {
        const int16_t mask =
            MSK_NEU(flags, insert ? kMaskColumnInsert : kMaskColumnOverwrite, centred, centred, int32_t{0});
        if (mask < 0) {
            message(int16_t{0}, kTxtNoMask);
            return;
        }
        char field_text[80];
        std::memcpy(field_text, g_column.text, sizeof field_text);
        int16_t column = g_column.column;
        // Insertion also accepts columns below 1, which mean the end of each line. Overwriting
        // needs a real column.
        int16_t lowest = insert ? int16_t{-1} : int16_t{1}, highest = kLineWidth - 1;
        const int16_t editable = velk::edit::kEnabled | velk::edit::kEmptyAllowed;
        const int16_t t =
            EDT_TEXT(int16_t{0}, int16_t{40}, int16_t{0}, editable, velk::to_addr(field_text), int16_t{79}, int16_t{1});
        const int16_t c = EDT_INT(int16_t{0}, int16_t{5}, int16_t{velk::edit::kEnabled}, velk::to_addr(&column),
                                  int16_t{2}, int16_t{2});
        if (c > 0) {
            EDT_MIMA(int16_t{1}, velk::to_addr(&lowest), int16_t{0}, c);
            EDT_MIMA(int16_t{2}, velk::to_addr(&highest), int16_t{0}, c);
        }
        // A mask short of a field is not shown.
        int16_t result = -1;
        if (t > 0 && c > 0) {
            MSK_FELD(int16_t{1}, t, int16_t{1}, mask);
            MSK_FELD(int16_t{1}, c, int16_t{2}, mask);
            int16_t key = 0;
            result = MSK_BEARB(int16_t{0}, mask, key);
        }
        MSK_LOE(mask);
        if (t > 0) POZ_LOE(t);
        if (c > 0) POZ_LOE(c);
        activate_window();
        if (result < 0) message(int16_t{0}, kTxtNoMask);
        if (!accepted(result)) return redraw();
        // Stored once the dialog is accepted, before the width is checked, so that a text that
        // does not fit comes back for correction when the loop shows the mask again.
        std::memcpy(g_column.text, field_text, 79);
        g_column.column = column;
        text_value = search_text(std::string(field_text, 79), false);
        if (text_value.empty()) return redraw();
        // The text must end within the line width: 10 characters can start at column kLineWidth -
        // 9 at the latest.
        if (column + static_cast<int>(text_value.size()) - 1 > kLineWidth) {
            BEEP();
            continue;
        }
        break;
    }
    const int16_t h = active_store();
    int32_t first = 1, last = line_count(h);
    if (e.view.mark1 >= 1) {
        BEEP();
        // Any answer but yes runs the command over the whole file, although a block is marked.
        if (message(int16_t{2}, kTxtMarkedOnly) == velk::msgbox::kResultYes) range(first, last);
    }
    const int16_t column = g_column.column, width = static_cast<int16_t>(text_value.size());
    int16_t taken_back = width;
    // Appended at the line ends, trailing blanks of the text are trimmed
    // away with the line's: the undo takes back only what stays.
    if (insert && column < 1) taken_back = static_cast<int16_t>(text_value.find_last_not_of(" \t") + 1);
    const int16_t kind = (!insert && column > 0) ? int16_t{7} : int16_t{6};
    const int8_t changed = 1;
    const int steps = recedit::undo_steps(h);
    CEUSIC_WC(kind, first, last, column, taken_back, e.view.first_line,
              static_cast<int16_t>(e.view.line - e.view.first_line), e.view.column, e.view.first_column, h, changed);
    // Overwritten characters that the step could not keep could not be
    // given back after a failure: nothing is changed then.
    const bool recorded = recedit::undo_steps(h) > steps || recedit::undo_steps(h) == 10;
    if (kind == 7 && !recorded) {
        message(int16_t{0}, kTxtNotDone);
        return redraw();
    }
    const std::string shown = text_line(kTxtColumnStatus, insert ? 0 : 1);
    for (int32_t n = first; n <= last; ++n) {
        std::string status = shown;
        const size_t hash = status.find('#');
        if (hash != std::string::npos) status.replace(hash, 1, std::to_string(n));
        // The line stands in the status line for the whole run.
        if (n == first)
            CEBTXTA(int16_t{1}, int16_t{0}, status.data(), static_cast<int32_t>(status.size()), int16_t{0}, int16_t{0});
        else
            replace_status_message(status);
        // Lines before n stay changed. The step is shortened to them, since undoing it over the
        // full range would alter lines that were never touched.
        if (KSTOP(int16_t{0}) == 1) {
            recedit::undo_set_last_line(n - 1);
            break;
        }
        int16_t st = 0;
        if (!insert) {
            // In place: the line's tail behind the column stays, however
            // long the line is.
            st = overwrite_column(h, n, column - 1, text_value);
        } else {
            const int16_t cflags = column < 1 ? int16_t{1} : int16_t{0};
            // Called for one line at a time, so the line number can be shown and a stop noticed
            // between lines.
            CDEISPA(cflags, h, text_value.data(), width, width, std::max<int16_t>(column, 1), n, n, st);
        }
        if (st < 0) {
            CEBTXTR();
            take_back_column(h, recorded, insert, column, taken_back, first, n);
            reload_line();
            message(int16_t{0}, kTxtNotDone);
            return redraw();
        }
    }
    if (last >= first) CEBTXTR();
    reload_line();
    redraw();
}

}  // namespace

void clipboard_start() {
    const Editor& e = state();
    int16_t status = 0;
    (void)e;
    CEAINI(status);
}

void clipboard_end() {
    int16_t status = 0;
    CEAEND(status);
}

bool block_command(int16_t code) {
    // Without an open file the codes 2200 to 2210 are still reported as handled, though nothing
    // happens; other codes are left to the caller.
    if (active_store() <= 0) return code >= 2200 && code <= 2210;
    switch (code) {
        case kCmdMark: mark(); return true;
        case kCmdCopy: copy(); return true;
        case kCmdCut: cut_or_delete(true); return true;
        case kCmdDelete: cut_or_delete(false); return true;
        case kCmdPaste: paste(); return true;
        case kCmdWordCase: change_case(0); return true;
        case kCmdLineCase: change_case(1); return true;
        case kCmdColumn: column_command(); return true;
        case kCmdClipOption: clip_option(); return true;
        case kCmdUndo: undo_key(); return true;
        default: return false;
    }
}

}  // namespace recedit::ed

using namespace recedit::ed;

// Text is kept in the system clipboard, so there is no store to set up here. The paste item is
// enabled without looking at what the clipboard holds.
void CEAINI(int16_t& status) {
    status = 0;
    mark_item(kMarkEnable, kCmdPaste);
}

void CEAEND(int16_t& status) {
    status = 0;
    mark_item(kMarkGrey, kCmdPaste);
}

void CEAKOP(const int16_t& handle, const int32_t& first, const int32_t& last, int16_t& status) {
    try {
        status = 0;
        if (first < 1 || last < 1) return;
        Entry* e = lookup(handle, status);
        if (e == nullptr) return;
        protocol(text(kTxtCopyTrace));
        int32_t from = 0, to = 0;
        if (!range_bytes(*e, first, last, from, to)) return;
        std::string bytes(static_cast<size_t>(to - from), '\0');
        if (!read_bytes(*e, from, to - from, bytes.data())) {
            status = -1;
            return;
        }
        const int32_t rc = to_clipboard(bytes);
        // Each negative clipboard status is reduced to -1 and not simply narrowed, because cutting
        // a 32-bit value to 16 bits can lose its sign: -65536 would become 0.
        status = rc < 0 ? static_cast<int16_t>(-1) : int16_t{0};
        if (status == 0) mark_item(kMarkEnable, kCmdPaste);
    } catch (const std::bad_alloc&) {
        status = recedit::detail::kErrNoMemory;
    }
}

void CEADEL(const int16_t& handle, const int32_t& first, const int32_t& last, int32_t& lines, int32_t& bytes,
            int16_t& status) {
    try {
        lines = bytes = 0;
        status = 0;
        if (first < 1 || last < 1) return;
        Entry* e = lookup(handle, status);
        if (e == nullptr) return;
        protocol(text(kTxtCutTrace));
        int32_t from = 0, to = 0;
        if (!range_bytes(*e, first, last, from, to)) return;
        std::string copy(static_cast<size_t>(to - from), '\0');
        if (!read_bytes(*e, from, to - from, copy.data())) {
            status = -1;
            return;
        }
        // The clipboard must have the bytes before they are removed; a failure up to here leaves
        // the file unchanged.
        if (to_clipboard(copy) < 0) {
            status = -1;
            return;
        }
        const int16_t close = 1;
        CDMPUF(close, handle, from, to - from, status);
        if (status != 0) return;
        bytes = to - from;
        // Counted in the copy, as the bytes are no longer in the file. A stored line has one
        // carriage return, so their number is the number of lines.
        lines = static_cast<int32_t>(std::count(copy.begin(), copy.end(), '\r'));
    } catch (const std::bad_alloc&) {
        lines = bytes = 0;
        status = recedit::detail::kErrNoMemory;
    }
}

void CEAINS(const int16_t& handle, const int32_t& line, int32_t& lines, int32_t& bytes, int16_t& status) {
    try {
        lines = bytes = 0;
        Entry* e = lookup(handle, status);
        if (e == nullptr) return;
        std::string clip = from_clipboard();
        if (clip.empty()) return;
        // The 2 stands for the line end that may be added next. A text over the limit is not
        // inserted, and lines stays 0.
        if (static_cast<int64_t>(clip.size()) + 2 > int64_t{CDMMAX(int16_t{0})}) return;
        // Only whole lines are inserted, so "abc" copied from inside another program's line still
        // arrives as a line of its own.
        if (clip.size() < 2 || clip.compare(clip.size() - 2, 2, "\r\n") != 0) clip += "\r\n";
        // Break the lines at the clipboard line length first; the gap is then
        // exactly as long as what is written.
        const size_t limit = static_cast<size_t>(std::clamp<int16_t>(state().clip_length, 1, kLineWidth));
        std::string text_out;
        text_out.reserve(clip.size() + clip.size() / 16);
        size_t pos = 0;
        while (pos < clip.size()) {
            size_t cr = clip.find('\r', pos);
            if (cr == std::string::npos) cr = clip.size();
            std::string rest = clip.substr(pos, cr - pos);
            // Carriage returns alone separate lines. The line feed behind one is skipped at the
            // end of the loop, and any other line feed is dropped from the text.
            rest.erase(std::remove(rest.begin(), rest.end(), '\n'), rest.end());
            while (rest.size() > limit) {
                // The search starts at index limit, one behind the last allowed character, so a
                // word that fills the line exactly stays whole: with limit 5, "hello world" gives
                // "hello" and "world". The blank at the break is dropped.
                const size_t blank = rest.rfind(' ', limit);
                if (blank != std::string::npos && blank > 0 && blank <= limit) {
                    text_out.append(rest, 0, blank);
                    rest.erase(0, blank + 1);
                } else {
                    // No usable blank, so the line is cut hard: with limit 3, "abcdefg" becomes
                    // "abc", "def" and "g". A blank at index 0 does not count, as breaking there
                    // would only produce an empty line.
                    text_out.append(rest, 0, limit);
                    rest.erase(0, limit);
                }
                text_out += "\r\n";
                ++lines;
            }
            text_out += rest;
            text_out += "\r\n";
            ++lines;
            pos = cr + 1;
            if (pos < clip.size() && clip[pos] == '\n') ++pos;
        }
        const int32_t n = static_cast<int32_t>(text_out.size());
        // Worked out in 64 bits, since the sum or the limit could exceed 32 bits. It is checked
        // before anything is written.
        if (int64_t{e->length} + n > int64_t{32000} * kBlockSize) {
            status = -226;
            lines = 0;
            return;
        }
        int32_t at = 0;
        const bool append = line > e->count;
        if (append) {
            at = e->length;
        } else if (locate(*e, std::max<int32_t>(line, 1), at, false) != 0) {
            status = -1;
            lines = 0;
            return;
        }
        status = replace_bytes(*e, at, n, text_out.data(), n);
        if (status < 0) {
            lines = 0;
            return;
        }
        if (append) {
            const size_t last_start = text_out.rfind("\r\n", text_out.size() - 3);
            e->last_pos = at + (last_start == std::string::npos ? 0 : static_cast<int32_t>(last_start) + 2);
        } else {
            // The old last line is still the last one and has merely moved back by the inserted
            // bytes.
            e->last_pos += n;
        }
        e->count += lines;
        e->changed = 1;
        e->cursor_line = 1;
        e->cursor_pos = 1;
        bytes = n;
        recedit::dump_entry(handle);
    } catch (const std::bad_alloc&) {
        lines = bytes = 0;
        status = recedit::detail::kErrNoMemory;
    }
}

int32_t CEAINF(const int16_t& mode) {
    // Modes 1 to 3 are answered without opening the clipboard; any other mode asks for the size of
    // its text.
    if (mode >= 1 && mode <= 3) return 1;
    if (CLP_INI(int16_t{0}) < 0) return -1;
    const int32_t size = CLP_FMTSIZE(screen::kClpOemText);
    // closing the clipboard after reading: nothing to lose.
    (void)CLP_END();
    return (size <= 0 || size >= kClipLimit) ? -1 : size;
}

void CEAROT() {}
int16_t CEALAE() { return -1; }

void CEGRKL_WC(const int16_t& mode, char* text_in, int32_t text_len, const int16_t& column, const int16_t& length,
               int8_t& changed) {
    changed = 0;
    if (text_in == nullptr || column < 1 || column > text_len) return;
    // Reaches at least to the column, so the character there lies in the range even when length is
    // shorter, and never beyond the field.
    const int len = std::clamp<int>(std::max<int>(length, column), 1, text_len);
    char* at = text_in + column - 1;
    // Unless there is a letter at the column nothing happens and changed stays 0, in line mode as
    // well.
    if (LBUCH(at, 1) == 0) return;
    // Starts as the one character at the column and grows both ways while letters follow. In "ab
    // cd" with column 4 it goes from [3,4) to [3,5), which is "cd".
    int from = column - 1, to = column;  // [from, to)
    if (mode == 0) {
        while (from > 0 && LBUCH(text_in + from - 1, 1) != 0) --from;
        while (to < len && LBUCH(text_in + to, 1) != 0) ++to;
    } else {
        from = 0;
        to = len;
    }
    const int16_t n = static_cast<int16_t>(to - from);
    // The letter at the column decides for the whole range, so mixed case comes out uniform, and a
    // second call at the same column turns it the other way.
    if (LBUCHK(at, 1) != 0)
        GROSS(text_in + from, n, n);
    else
        KLEIN(text_in + from, n, n);
    changed = 1;
}
