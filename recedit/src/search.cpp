// Search, replace and go to line of the editor, and the view commands.
//
// A replacement never makes a line longer than 1024 characters: what would
// reach beyond is cut. The global replacement rewrites the range of lines
// in one pass over the text image, so its cost grows with the size of the
// range, not with the number of matches times the size of the file.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "editor.h"
#include "editor_internal.h"
#include "internal.h"
#include "recedit/editor.h"
#include "recedit/undo.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/progress.h"
#include "velk/strutil.h"

namespace recedit::ed {

using namespace recedit::detail;

namespace {

constexpr int16_t kMaskGoTo = 546, kMaskSearch = 547, kMaskReplace = 548, kButtonsSearch = 549, kButtonsReplace = 550,
                  kMaskProgress = 540;
constexpr int16_t kTxtNotFound = 535, kTxtNoMask = 554, kTxtNoText = 556, kTxtBeyond = 23043, kTxtNotDone = 23017;
constexpr int16_t kHelpSearch = 584;
// The help of the menu "Suchen": the editor's help id is a page of its help
// text file, which is mapped only while F1 in the editor looks it up.
constexpr int16_t kHelpSearchMenu = 577;
constexpr int16_t kForward = 10100, kBackward = 10200, kReplaceOne = 10400, kReplaceAll = 10500;
// Alt+I in the search mask: a key of the mask's own that ends the round.
constexpr int16_t kTakeWord = 10600, kKeyAltI = 585, kCommandTakeWord = 2600;
constexpr int16_t kFieldWidth = 79;

struct Match {
    bool found = false;
    int32_t line = 0;
    int16_t column = 0, length = 0;
    int16_t behind = 0;  // after a replacement: the column behind it (0 none)
};
Match g_match;

std::string field_value(const char* field, int len) {
    std::string s(field, static_cast<size_t>(len));
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

std::string without_trailing_blanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

int32_t line_count() {
    const int16_t h = active_store();
    return h > 0 ? std::max<int32_t>(CDTIZ(int16_t{3}, h), 1) : 1;
}

int16_t search_mode(int direction) { return static_cast<int16_t>(direction * (ignore_case() ? 2 : 1)); }

// The range of the search: the marked lines, or the whole file.
void search_range(bool marked_only, int32_t& first, int32_t& last) {
    const View& v = state().view;
    if (!marked_only) {
        first = 1;
        last = line_count();
        return;
    }
    first = v.mark1 >= 1 ? v.mark1 : v.line;
    last = std::max(first, v.mark2);
}

// The word at the cursor: back to the previous blank or comma and forward
// to the next, at most 79 characters.
std::string word_at_cursor() {
    const Editor& e = state();
    const int16_t h = active_store();
    if (h <= 0) return {};
    char buf[kLineWidth];
    int16_t length = 0, status = 0;
    CDELES(h, e.view.line, int16_t{1}, buf, kLineWidth, kLineWidth, length, status);
    if (status != 0) return {};
    const std::string line(buf, static_cast<size_t>(std::clamp<int16_t>(length, 0, kLineWidth)));
    auto stops = [](char c) { return c == ' ' || c == ','; };
    size_t first = static_cast<size_t>(std::max<int16_t>(e.view.column, 1) - 1);
    if (first >= line.size() || stops(line[first])) return {};
    size_t last = first;
    while (first > 0 && !stops(line[first - 1])) --first;
    while (last + 1 < line.size() && !stops(line[last + 1])) ++last;
    return line.substr(first, std::min<size_t>(last - first + 1, kFieldWidth));
}

// Moves to a match and shows it.
void show_match(const Match& m) {
    View& v = state().view;
    const int32_t end = int32_t{m.column} + m.length - 1;
    if (end > kLineWidth) {
        trace([&] { return text(kTxtBeyond) + " " + std::to_string(m.line) + " " + std::to_string(m.column); });
        set_cursor(m.line, v.first_column, 0);
    } else {
        set_cursor(m.line, static_cast<int16_t>(std::min<int32_t>(end + 1, kLineWidth)), 0);
        set_cursor(m.line, m.column, 0);
    }
    set_found(m.line, m.column, m.length);
    redraw();
}

bool find(int direction, const std::string& what, int32_t first, int32_t last, Match& m) {
    const int16_t h = active_store();
    const View& v = state().view;
    int32_t line = v.line;
    int16_t column = v.column;
    if (g_match.found && g_match.line == v.line) {
        // After a replacement forwards goes on behind it, backwards before it.
        const int16_t ahead = g_match.behind > 0 ? g_match.behind : static_cast<int16_t>(g_match.column + 1);
        column = direction > 0 ? ahead : static_cast<int16_t>(g_match.column - 1);
    } else if (direction < 0) {
        column = static_cast<int16_t>(v.column - 1);
    }
    if (line < first) line = first, column = direction > 0 ? int16_t{1} : int16_t{0};
    if (line > last) line = last, column = direction > 0 ? static_cast<int16_t>(kLineWidth + 1) : int16_t{kLineWidth};
    int32_t found_line = 0;
    int16_t found_column = 0, status = 0;
    const int16_t length = static_cast<int16_t>(what.size());
    CDESUCH(search_mode(direction), h, what.data(), length, length, line, column, found_line, found_column, status);
    if (status != 0 || found_line < first || found_line > last) return false;
    m.found = true;
    m.line = found_line;
    m.column = found_column;
    m.length = length;
    return true;
}

// The line with the match replaced; cut at 1024 characters.
std::string replaced(const std::string& line, int16_t column, int16_t length, const std::string& with) {
    std::string s = line;
    const size_t at = static_cast<size_t>(std::max<int16_t>(column, 1) - 1);
    if (at > s.size()) s.resize(at, ' ');
    s.replace(at, std::min<size_t>(static_cast<size_t>(length), s.size() - at), with);
    if (s.size() > static_cast<size_t>(kLineWidth)) s.resize(static_cast<size_t>(kLineWidth));
    return s;
}

// Replaces the last match in the current line.
void replace_match(const std::string& with, int direction) {
    Editor& e = state();
    set_cursor(g_match.line, g_match.column, 0);
    RecLineBuffer& b = e.line;
    const std::string now(b.text, static_cast<size_t>(std::max<int16_t>(b.length, 0)));
    const std::string next = replaced(now, g_match.column, g_match.length, with);
    std::memset(b.text, ' ', kLineWidth);
    std::memcpy(b.text, next.data(), next.size());
    b.length = static_cast<int16_t>(without_trailing_blanks(next).size());
    b.changed = 1;
    flush_line();
    const int16_t after =
        static_cast<int16_t>(std::min<int>(g_match.column + static_cast<int>(with.size()), kLineWidth));
    g_match.behind = after;
    g_match.length = 0;
    set_cursor(g_match.line, direction > 0 ? after : g_match.column, 0);
    set_found(0, 0, 0);
}

// Asks for the search (and replacement) texts; the button's code or 2300.
struct Dialog {
    char search[kFieldWidth + 1];
    char replacement[kFieldWidth + 1];
    uint8_t marked_only = 0;  // bit 0: yes
    int16_t objects[3] = {0, 0, 0};
};

void close_mask(int16_t& mask, Dialog& d) {
    for (int16_t& h : d.objects)
        if (h > 0) POZ_LOE(h), h = 0;
    if (mask <= 0) return;
    MSK_LOE(mask);
    mask = 0;
    activate_window();
}

int16_t run_dialog(bool with_replacement, Dialog& d, int16_t& mask) {
    using namespace velk::mask;
    if (mask <= 0) {
        const uint16_t flags = kOwnWindow | kFramed;
        const int16_t over_editor = 3000;
        mask = MSK_NEU(flags, with_replacement ? kMaskReplace : kMaskSearch, over_editor, over_editor, int32_t{0});
        if (mask < 0) {
            message(int16_t{0}, kTxtNoMask);
            return 2300;
        }
        const int16_t editable = velk::edit::kEnabled | velk::edit::kEmptyAllowed;
        int16_t field = 1;
        const int16_t display = 40, length = kFieldWidth, one = 1;
        bool whole = true;
        d.objects[0] = EDT_TEXT(int16_t{0}, display, int16_t{0}, editable, velk::to_addr(d.search), length, field);
        whole = whole && d.objects[0] > 0 && MSK_FELD(one, d.objects[0], field, mask) >= 0;
        ++field;
        if (with_replacement && whole) {
            d.objects[1] =
                EDT_TEXT(int16_t{0}, display, int16_t{0}, editable, velk::to_addr(d.replacement), length, field);
            whole = d.objects[1] > 0 && MSK_FELD(one, d.objects[1], field, mask) >= 0;
            ++field;
        }
        if (whole) {
            d.objects[2] = MAF_JANE(int16_t{0}, velk::to_addr(&d.marked_only), int16_t{0}, field);
            whole = d.objects[2] > 0 && MSK_FELD(one, d.objects[2], field, mask) >= 0;
            ++field;
        }
        if (!whole || MSK_TAST(int16_t{0}, with_replacement ? kButtonsReplace : kButtonsSearch, field, mask) < 0) {
            // A mask short of a field would take the keys meant for it
            // elsewhere: none at all, told as a mask that cannot open.
            close_mask(mask, d);
            message(int16_t{0}, kTxtNoMask);
            return 2300;
        }
        // A hot key without a mouse area: Alt+I ends the round with its code.
        const int16_t none = 0;
        TASTDEF(none, none, none, none, none, kTakeWord);
        TASTHOT(kTakeWord, kKeyAltI, none);
    }
    int16_t key = 0;
    const int16_t mode = 0;
    const int16_t result = MSK_BEARB(mode, mask, key);
    if (outcome(result) == Outcome::kFailed) message(int16_t{0}, kTxtNoMask);
    if (!accepted(result)) return 2300;
    key = static_cast<int16_t>(std::abs(key));
    switch (key) {
        case kBackward: return 2200;
        case kReplaceOne: return 2400;
        case kReplaceAll: return 2500;
        case kTakeWord: return kCommandTakeWord;
        case 27: return 2300;
        default: return 2100;
    }
}

void search_dialog(bool with_replacement) {
    Editor& e = state();
    flush_line();
    if (e.menu > 0) PME_HOT(int16_t{1}, e.menu);
    const velk::help::Context help(kHelpSearch, int16_t{0});
    Dialog d;
    std::memset(d.search, ' ', sizeof d.search);
    std::memset(d.replacement, ' ', sizeof d.replacement);
    std::memcpy(d.search, e.search, kFieldWidth);
    std::memcpy(d.replacement, e.replacement, kFieldWidth);
    d.search[kFieldWidth] = d.replacement[kFieldWidth] = '\0';
    g_match = Match{};
    const std::string word = word_at_cursor();
    int16_t mask = 0;
    for (;;) {
        // The mask is closed before the editor acts, so that the search
        // draws into the editor's window; it is opened anew for each round.
        const int16_t command = run_dialog(with_replacement, d, mask);
        close_mask(mask, d);
        if (command == 2300) break;
        if (command == kCommandTakeWord) {
            std::memset(d.search, ' ', kFieldWidth);
            std::memcpy(d.search, word.data(), word.size());
            continue;
        }
        std::memcpy(e.search, d.search, kFieldWidth);
        e.search[kFieldWidth] = ' ';
        std::memcpy(e.replacement, d.replacement, kFieldWidth);
        e.replacement[kFieldWidth] = ' ';
        const std::string what = search_text(field_value(d.search, kFieldWidth), false);
        const std::string with = search_text(field_value(d.replacement, kFieldWidth), true);
        if (what.empty()) {
            message(int16_t{0}, kTxtNoText);
            continue;
        }
        int32_t first = 1, last = 1;
        search_range((d.marked_only & 1) != 0, first, last);
        if (command == 2400) {
            if (!g_match.found || g_match.length == 0) {
                BEEP();
                continue;
            }
            replace_match(with, 1);
            continue;
        }
        if (command == 2500) {
            // Not replaced (no room for the grown text): the file is as it
            // was, the user is told and the mask comes again.
            const int32_t replaced = replace_all(active_store(), what, with, ignore_case(), first, last, true);
            reload_line();
            if (replaced < 0) {
                message(int16_t{0}, kTxtNotDone);
                continue;
            }
            break;
        }
        const int direction = command == 2200 ? -1 : 1;
        Match m;
        if (!find(direction, what, first, last, m)) {
            message(int16_t{5}, kTxtNotFound);
            continue;
        }
        g_match = m;
        show_match(m);
    }
    close_mask(mask, d);
    if (e.menu > 0) PME_HOT(int16_t{0}, e.menu);
    redraw();
}

void go_to_line() {
    Editor& e = state();
    using namespace velk::mask;
    flush_line();
    const velk::help::Context help(kHelpSearchMenu, int16_t{0});
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centred = 1000;
    const int16_t mask = MSK_NEU(flags, kMaskGoTo, centred, centred, int32_t{0});
    if (mask < 0) {
        message(int16_t{0}, kTxtNoMask);
        return;
    }
    int32_t line = e.view.line;
    int32_t lowest = 1, highest = line_count();
    const int16_t result = run_number_mask(mask, velk::to_addr(&line), velk::to_addr(&lowest), velk::to_addr(&highest),
                                           int16_t{4}, int16_t{8});
    if (outcome(result) == Outcome::kFailed) message(int16_t{0}, kTxtNoMask);
    if (!accepted(result)) {
        redraw();
        return;
    }
    go_to(line);
}

}  // namespace

std::string search_text(const std::string& typed, bool replacement) {
    if (!typed.empty() && (typed[0] == '"' || typed[0] == '\'')) {
        const size_t close = typed.find(typed[0], 1);
        if (close != std::string::npos) return typed.substr(1, close - 1);
        if (replacement) return {};
    }
    return without_trailing_blanks(typed);
}

void go_to(int32_t line) {
    Editor& e = state();
    const int32_t rows = std::max<int16_t>(e.text.rows, 1);
    line = std::clamp<int32_t>(line, 1, line_count());
    if (line < e.view.first_line || line >= e.view.first_line + rows)
        e.view.first_line = std::max<int32_t>(std::min<int32_t>(line, line_count() - rows + 1), 1);
    set_cursor(line, e.view.column, 0);
    redraw();
}

bool search_command(int16_t code) {
    Editor& e = state();
    switch (code) {
        case kCmdSearch: search_dialog(false); return true;
        case kCmdReplace: search_dialog(true); return true;
        case kCmdIgnoreCase:
            e.config_flags = static_cast<int16_t>(e.config_flags ^ kCfgIgnoreCase);
            show_toggle_marks();
            return true;
        case kCmdGoTo: go_to_line(); return true;
        case kCmdGoToMark:
            if (e.view.mark1 >= 1) go_to(e.view.mark1);
            return true;
        case kCmdLineNumbers:
            flush_line();
            e.config_flags = static_cast<int16_t>(e.config_flags ^ kCfgLineNumbers);
            show_toggle_marks();
            set_cursor(e.view.line, e.view.column, 0);
            redraw();
            return true;
        default: return false;
    }
}

}  // namespace recedit::ed

namespace recedit {

namespace {

// The progress window of the global replacement, closed on every way out.
struct ReplaceProgress {
    int16_t bar = 0, mask = 0;
    ReplaceProgress(bool shown, int32_t lines) {
        if (!shown) return;
        using namespace velk::mask;
        const uint16_t flags = kOwnWindow | kFramed;
        const int16_t centred = 1000;
        mask = MSK_NEU(flags, ed::kMaskProgress, centred, centred, int32_t{0});
        if (mask > 0) bar = PROZ_INI(int16_t{0}, lines, int16_t{1}, int16_t{1}, int16_t{40});
    }
    ReplaceProgress(const ReplaceProgress&) = delete;
    ReplaceProgress& operator=(const ReplaceProgress&) = delete;
    ~ReplaceProgress() { close(); }
    void close() {
        if (bar > 0) PROZ_END(int16_t{0}, bar);
        bar = 0;
        if (mask > 0) {
            MSK_LOE(mask);
            ed::activate_window();
        }
        mask = 0;
    }
};

int32_t replace_range(int16_t handle, const std::string& what, const std::string& with, bool ignore_case, int32_t first,
                      int32_t last, bool progress);

}  // namespace

// Without the memory for the changed text nothing is replaced: -1.
int32_t replace_all(int16_t handle, const std::string& what, const std::string& with, bool ignore_case, int32_t first,
                    int32_t last, bool progress) {
    try {
        return replace_range(handle, what, with, ignore_case, first, last, progress);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

namespace {

int32_t replace_range(int16_t handle, const std::string& what, const std::string& with, bool ignore_case, int32_t first,
                      int32_t last, bool progress) {
    using namespace recedit::detail;
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr || what.empty()) return 0;
    first = std::max<int32_t>(first, 1);
    last = std::min<int32_t>(last, e->count);
    if (last < first) return 0;
    int32_t start = 0;
    if (locate(*e, first, start, false) != 0) return 0;
    int32_t stop = e->length;  // the byte 26 when the range reaches the end
    if (last < e->count && locate(*e, last + 1, stop, false) != 0) return 0;
    std::string old(static_cast<size_t>(stop - start), '\0');
    if (!read_bytes(*e, start, stop - start, old.data())) return 0;
    std::string upper = what, lower = what;
    if (ignore_case) {
        const int16_t n = static_cast<int16_t>(what.size());
        GROSS(upper.data(), n, n);
        KLEIN(lower.data(), n, n);
    }
    const size_t n = what.size();
    const auto matches = [&](const char* p) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != upper[i] && p[i] != lower[i]) return false;
        return true;
    };
    // The first match at or after `from` that ends within the first `limit`
    // bytes of the line at `p`.
    const auto next_match = [&](const char* p, size_t limit, size_t from) -> size_t {
        if (from + n > limit) return std::string::npos;
        if (!ignore_case) return std::string_view(p, limit).find(what, from);
        const char u = upper[0], l = lower[0];
        for (size_t at = from; at + n <= limit; ++at)
            if ((p[at] == u || p[at] == l) && matches(p + at)) return at;
        return std::string::npos;
    };
    ReplaceProgress shown(progress, last - first + 1);
    const int16_t bar = shown.bar;
    // Lines without a match go over in runs; the text before the first
    // change is neither shifted nor written back.
    std::string out;
    out.reserve(old.size() + old.size() / 8);
    int32_t replacements = 0, last_line_start = -1;
    size_t pos = 0, copied_to = 0, first_change = std::string::npos;
    int32_t line = first;
    while (pos < old.size()) {
        const void* found = std::memchr(old.data() + pos, '\r', old.size() - pos);
        const size_t cr =
            found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - old.data()) : old.size();
        const size_t len = cr - pos;
        // Matches start within the first 1024 columns and end at the line end.
        const size_t searched = std::min<size_t>(len, static_cast<size_t>(ed::kLineWidth));
        const char* p = old.data() + pos;
        if (line == last) last_line_start = static_cast<int32_t>(out.size() + (pos - copied_to));
        size_t at = next_match(p, searched, 0);
        if (at != std::string::npos) {
            const size_t first_at = at;
            out.append(old, copied_to, pos - copied_to);
            std::string changed;
            size_t copied = 0;
            for (; at != std::string::npos; at = next_match(p, searched, copied)) {
                changed.append(p + copied, at - copied);
                changed += with;
                copied = at + n;
                ++replacements;
            }
            changed.append(p + copied, len - copied);
            // A line that fitted keeps fitting: the end is cut at 1024.
            if (len <= static_cast<size_t>(ed::kLineWidth) && changed.size() > static_cast<size_t>(ed::kLineWidth))
                changed.resize(static_cast<size_t>(ed::kLineWidth));
            while (!changed.empty() && changed.back() == ' ') changed.pop_back();
            // Blanks cut off the end may lie before the first match.
            if (first_change == std::string::npos) first_change = pos + std::min(first_at, changed.size());
            out += changed;
            copied_to = cr;
        }
        pos = cr + 2;
        if (bar > 0 && (line - first) % 1000 == 999) PROZ_ADD(int16_t{-1}, bar, line - first + 1);
        ++line;
    }
    out.append(old, copied_to, std::string::npos);
    shown.close();
    if (replacements == 0) return 0;
    const int32_t diff = static_cast<int32_t>(out.size()) - static_cast<int32_t>(old.size());
    const auto from = static_cast<int32_t>(first_change);
    if (replace_bytes(*e, start + from, diff, out.data() + from, static_cast<int32_t>(out.size()) - from) < 0)
        return -1;
    if (last < e->count)
        e->last_pos += diff;
    else if (last_line_start >= 0)
        e->last_pos = start + last_line_start;
    if (e->cursor_line > last)
        e->cursor_pos = std::max(e->cursor_pos + diff, 1);
    else if (e->cursor_line >= first)
        e->cursor_line = 1, e->cursor_pos = 1;
    e->changed = 1;
    return replacements;
}

}  // namespace

}  // namespace recedit
