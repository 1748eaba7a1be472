// Every help page a library names can be shown: the text is in a library's
// table with a head the help window takes (at least 11 bytes, rows 2 to 100,
// columns 10 to 100), every page or anchor named with it is there, and so is
// every text and anchor its links lead to. The window shows "Hilfetext nicht
// gefunden!" in place of a text that fails, and page 1 for an anchor it
// cannot find. Every page of every help text fits the window its head
// declares, which cuts what runs past its edges.
//
// The names come from the sources and the compiled tables:
// - constants of a library's sources named as help ids (kHelp..., k...Help)
//   and numbers passed to the help routines as they stand;
// - the help items (kinds 50 and 51: text, anchor) of the table layouts in
//   its table;
// - the help of the entries of its menu bars and pull-down menus;
// - the binary tables that carry help references (listed below).
// Ids that are computed at run time are seen by the help check of the test
// programs (platform/tests/help_check.h): every help request a test makes
// that the window could not show fails that test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "help_check.h"
#include "velk/le.h"
#include "velk_manifest.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Texts of a compiled table by number: an 18-byte header (7500, text area,
// entry count), 6-byte entries (number + 32836, offset), the last one closing.
bool table_texts(const std::string& t, std::map<int, std::string>& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(t.data());
    if (t.size() < 18 || velk::get_le32(p) != 7500) return false;
    const uint64_t count = velk::get_le32(p + 8);
    if (count == 0 || 18 + count * 6 > t.size()) return false;
    for (uint64_t i = 0; i + 1 < count; ++i) {
        const int number = (velk::get_le16(p + 18 + i * 6) + 65536 - 32836) % 65536;
        const uint64_t from = velk::get_le32(p + 18 + i * 6 + 2), to = velk::get_le32(p + 18 + (i + 1) * 6 + 2);
        if (from > to || to > t.size()) return false;
        out[number] = t.substr(from, to - from);
    }
    return true;
}

// The folders of each library, from cmake/deliverables.cmake.
std::map<std::string, std::vector<std::string>> library_dirs(const std::string& cmake) {
    std::map<std::string, std::vector<std::string>> out;
    for (size_t at = cmake.find("velk_library("); at != std::string::npos; at = cmake.find("velk_library(", at + 1)) {
        const size_t close = cmake.find(')', at);
        std::string body = cmake.substr(at + 13, close - at - 13);
        for (char& c : body)
            if (c == '\n' || c == '\t') c = ' ';
        std::vector<std::string> words;
        for (size_t i = 0; i < body.size();) {
            const size_t end = std::min(body.find(' ', i), body.size());
            if (end > i) words.push_back(body.substr(i, end - i));
            i = end + 1;
        }
        if (words.size() < 3 || words[1] != "DIRS") continue;
        auto& dirs = out[words[0]];
        for (size_t i = 2; i < words.size(); ++i) {
            if (words[i] == "LINKS" || words[i] == "VERSION" || words[i] == "DATE" || words[i] == "OTHER") break;
            dirs.push_back(words[i]);
        }
    }
    return out;
}

struct Reference {
    int text = 0;
    int anchor = 0;  // 0: page 1; 1 to 100 a page number; above an anchor
    std::string where;
};

bool ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// A number as it stands at `at`, or as `int16_t{N}`; -1 when none.
int literal(std::string_view s, size_t& at) {
    while (at < s.size() && s[at] == ' ') ++at;
    if (s.compare(at, 8, "int16_t{") == 0) at += 8;
    int value = -1;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9' && value < 100000)
        value = (value < 0 ? 0 : value * 10) + (s[at++] - '0');
    if (at < s.size() && s[at] == '}') ++at;
    return value;
}

// Whether a constant's name says that it holds a help id: "Help" (or
// "Hilfe", "Hlf") among its words. A word of the list before it says whose
// help it is (the help key, button, command, field, item kind, mask bit,
// the offset of a word in a menu entry); the same word last says what the
// constant is (the row, menu, bar or code of the help, its base number, the
// command for the current item). A word between them names the page's
// subject, as in kHelpCodeTable or kHelpLineStyles.
bool help_name(std::string_view name) {
    std::vector<std::string_view> words;
    for (size_t i = 1, from = 1; i <= name.size(); ++i) {
        const bool end = i == name.size();
        if (!end && name[i] != '_' && std::isupper(static_cast<unsigned char>(name[i])) == 0) continue;
        if (i > from) words.push_back(name.substr(from, i - from));
        from = !end && name[i] == '_' ? i + 1 : i;
    }
    const auto help = std::find_if(words.begin(), words.end(),
                                   [](std::string_view w) { return w == "Help" || w == "Hilfe" || w == "Hlf"; });
    if (help == words.end()) return false;
    const auto other = [](std::string_view w) {
        for (std::string_view x : {"Key", "Btn", "Button", "Cmd", "Item", "Type", "Mask", "Fld", "Field", "Src", "Row",
                                   "Msg", "Code", "Base", "Line", "Bar", "Menu", "Entry", "Current"})
            if (w == x) return true;
        return false;
    };
    return std::none_of(words.begin(), help, other) && (help + 1 == words.end() || !other(words.back()));
}

// Constants named like help ids that hold something else: the text of the
// protocol line the edit field writes on F1, the text of the editor's help
// file that lists the ranges of its help records, and the input code of F1
// in the CAD menu.
const std::set<std::string> kNamedButNoHelpId = {
    "cad/src/menu_internal.h: kHelp",
    "core/dialogs/src/dialogs_internal.h: kTxtEditHelp",
    "recedit/src/helpcmds.cpp: kHelpList",
};

void scan_source(const std::string& s, const std::string& file, std::vector<Reference>& out) {
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != 'k' || (i > 0 && ident(s[i - 1])) || !std::isupper(static_cast<unsigned char>(s[i + 1]))) continue;
        size_t e = i + 1;
        while (e < s.size() && ident(s[e])) ++e;
        const std::string_view name(s.data() + i, e - i);
        size_t at = e;
        while (at < s.size() && s[at] == ' ') ++at;
        if (at + 1 >= s.size() || s[at] != '=' || s[at + 1] == '=') continue;
        ++at;
        const int value = literal(s, at);
        const std::string where = file + ": " + std::string(name);
        if (value > 0 && help_name(name) && kNamedButNoHelpId.count(where) == 0) out.push_back({value, 0, where});
    }
    for (const char* routine : {"IHILFE(", "HILFE(", "HILFEW(", "HLF_NEU(", "HLF_ZEIG("}) {
        const size_t n = std::string_view(routine).size();
        for (size_t i = s.find(routine); i != std::string::npos; i = s.find(routine, i + 1)) {
            if (i > 0 && ident(s[i - 1])) continue;
            size_t at = i + n;
            const int value = literal(s, at);
            if (value <= 0) continue;
            int anchor = 0;
            while (at < s.size() && s[at] == ' ') ++at;
            if (at < s.size() && s[at] == ',') {
                ++at;
                anchor = std::max(literal(s, at), 0);
            }
            out.push_back({value, anchor, file + ": " + std::string(routine, n - 1)});
        }
    }
}

// The help items of a table layout: items of a length byte, a kind byte and
// the rest, beginning with the column group 0 and ending with a zero byte
// or with the text (the table editor reads a layout into a cleared store,
// which ends it there).
void scan_layout(const std::string& t, const std::string& where, std::vector<Reference>& out) {
    if (t.size() < 4 || t.compare(0, 3, std::string("\x03\xFF\x00", 3)) != 0) return;
    std::vector<Reference> found;
    for (size_t i = 0; i <= t.size();) {
        const auto length = i == t.size() ? uint8_t{0} : static_cast<uint8_t>(t[i]);
        if (length == 0) {
            if (i + 1 >= t.size()) out.insert(out.end(), found.begin(), found.end());
            return;
        }
        if (length < 2 || i + length > t.size()) return;
        const auto kind = static_cast<uint8_t>(t[i + 1]);
        if ((kind == 50 || kind == 51) && length >= 6) {
            const auto* p = reinterpret_cast<const uint8_t*>(t.data() + i + 2);
            const int text = static_cast<int16_t>(velk::get_le16(p)),
                      anchor = static_cast<int16_t>(velk::get_le16(p + 2));
            if (text > 0) found.push_back({text, anchor, where + " item " + std::to_string(kind)});
        }
        i += length;
    }
}

// The help of the entries of a menu: a menu bar of 64-byte entries (label
// of 52 bytes, kind 1 command or 2 pull-down, hot key, placement, help,
// anchor, code) or a pull-down of 62-byte entries (label, flags, hot key,
// help, anchor, code). A text is taken for one when every entry has a label
// of text (ended by a zero byte, blank or zero after it) and words that are
// no text (a line of 62 characters has none below 32).
bool menu_label(std::string_view label) {
    const size_t zero = std::min(label.find('\0'), label.size());
    for (size_t i = 0; i < label.size(); ++i) {
        const auto c = static_cast<uint8_t>(label[i]);
        if (i < zero ? c < 0x20 : c != 0 && c != ' ') return false;
    }
    return true;
}

void scan_menu(const std::string& t, const std::string& where, std::vector<Reference>& out) {
    for (const auto& [size, help_at] : {std::pair<size_t, size_t>{64, 58}, {62, 56}}) {
        if (t.empty() || t.size() % size != 0) continue;
        bool menu = true;
        for (size_t at = 0; menu && at < t.size(); at += size) {
            const std::string_view e(t.data() + at, size);
            menu = menu_label(e.substr(0, 52)) &&
                   std::any_of(e.begin() + 52, e.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; }) &&
                   (size != 64 || ((e[52] == 1 || e[52] == 2) && e[53] == 0));
        }
        if (!menu) continue;
        for (size_t at = 0; at < t.size(); at += size) {
            const auto* p = reinterpret_cast<const uint8_t*>(t.data() + at + help_at);
            const int text = static_cast<int16_t>(velk::get_le16(p)),
                      anchor = static_cast<int16_t>(velk::get_le16(p + 2));
            if (text > 0) out.push_back({text, anchor, where});
        }
        return;
    }
}

// Binary tables that carry help references: entries of a size, the help
// text at an offset (added to a base), the anchor at another (-1: none).
struct HelpTable {
    const char* library;
    int text, entry, help_at, base, anchor_at;
};
constexpr HelpTable kHelpTables[] = {
    {"_SURVEY", 7725, 150, 2, 7720, 4},  // the parameters of the formula categories
    {"_KANAL", 9606, 88, 2, 0, -1},      // the findings of the network check
    {"_KANAL", 9651, 88, 2, 0, -1},      // the syntax errors of a network file
    {"_KANAL", 9628, 84, 2, 0, -1},      // the point database messages of PKTFEHL
};

// A help text as the window reads it.
struct Page {
    int anchor = 0;
    std::vector<std::pair<int, int>> links;  // text, page or anchor
};
struct HelpText {
    bool usable = false;
    std::string why;
    std::vector<Page> pages;
};

// The link target as the window resolves it; text 0 for a name (resolved
// by an extension object at run time) or a target that cannot be followed.
std::pair<int, int> target_of(const std::string& target, int current) {
    std::string main, page;
    bool in_page = false;
    for (const char c : target) {
        if (c == ':') {
            in_page = true;
        } else if (in_page) {
            if (c >= '0' && c <= '9') page.push_back(c);
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
                   ((c == '+' || c == '-') && main.empty())) {
            main.push_back(c);
        }
    }
    const int p = page.empty() ? 1 : std::stoi(page.substr(0, 6));
    if (main.empty() || std::isalpha(static_cast<unsigned char>(main[0])) || main[0] == '_' || main[0] == '$')
        return {0, p};
    const bool relative = main[0] == '+' || main[0] == '-';
    const std::string digits = relative ? main.substr(1) : main;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return {0, p};
    long value = std::stol(digits.substr(0, 6));
    if (relative) value = current + (main[0] == '-' ? -value : value);
    return {value >= 1 && value <= 32767 ? static_cast<int>(value) : 0, p};
}

HelpText read_help(const std::map<int, std::string>& texts, int number) {
    HelpText h;
    const auto it = texts.find(number);
    if (it == texts.end()) {
        h.why = "no such text";
        return h;
    }
    const std::string& t = it->second;
    if (t.size() < 11) {
        h.why = "shorter than 11 bytes";
        return h;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(t.data());
    const int rows = static_cast<int16_t>(velk::get_le16(p)), columns = static_cast<int16_t>(velk::get_le16(p + 2));
    if (rows < 2 || rows > 100 || columns < 10 || columns > 100) {
        h.why = "head " + std::to_string(rows) + " rows, " + std::to_string(columns) + " columns";
        return h;
    }
    // The 10-byte head ends with the line separator: a text compiled with
    // one more zero byte shows an empty first row above its first line.
    if (t[10] == '\0') {
        h.why = "opens with an empty first row";
        return h;
    }
    h.usable = true;
    h.pages.resize(1);
    bool has_line = false;
    const std::string body = t.substr(10);
    for (size_t pos = 0; pos < body.size();) {
        size_t end = body.find('\0', pos);
        if (end == std::string::npos) end = body.size();
        const std::string_view line(body.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line[0] == '\\') {
            int anchor = 0;
            const size_t close = line.size() > 2 && line[1] == '@' ? line.find('@', 2) : std::string_view::npos;
            if (close != std::string_view::npos && close > 2 &&
                line.substr(2, close - 2).find_first_not_of("0123456789") == std::string_view::npos)
                anchor = std::stoi(std::string(line.substr(2, std::min<size_t>(close - 2, 7))));
            if (!has_line && h.pages.size() == 1) {
                h.pages[0].anchor = anchor;
            } else if (h.pages.size() < 50) {
                h.pages.push_back(Page{anchor, {}});
                has_line = true;
            }
            continue;
        }
        has_line = true;
        // Links: "@label@target@"; "@@" outside a link is one "@".
        int state = 0;  // 0 text, 1 label, 2 target
        std::string target;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '@') {
                if (state == 2) target.push_back(line[i]);
                continue;
            }
            if (state == 0 && i + 1 < line.size() && line[i + 1] == '@') {
                ++i;
            } else if (state == 2) {
                h.pages.back().links.push_back(target_of(target, number));
                target.clear();
                state = 0;
            } else {
                ++state;
            }
        }
    }
    for (size_t i = 0; i < h.pages.size(); ++i)
        if (h.pages[i].anchor == 0) h.pages[i].anchor = static_cast<int>(i + 1);
    return h;
}

// Whether the page or anchor is one of the text's.
bool has_page(const HelpText& h, int value) {
    if (value <= 0) return true;
    // 1 to 100 is a page number; one past the pages shows the first page,
    // which is what a first page anchored with that number is written for.
    if (value <= 100)
        return value <= static_cast<int>(h.pages.size()) || (!h.pages.empty() && h.pages.front().anchor == value);
    for (const Page& p : h.pages)
        if (p.anchor == value) return true;
    return false;
}

// The compiled tables of the libraries: each library's texts, and all of
// them together as the registry finds them.
struct Tables {
    std::map<std::string, std::map<int, std::string>> own;
    std::map<int, std::string> all;
};

Tables compiled_tables() {
    Tables t;
    for (const auto& d : velk_manifest::kDeliverables) {
        std::string stem = d.file;
        stem = stem.substr(0, stem.rfind('.'));
        const fs::path bin = fs::path(VELK_GEN_DIR) / (stem + "_texts.bin");
        if (!fs::exists(bin)) continue;
        EXPECT_TRUE(table_texts(read_file(bin), t.own[stem])) << bin;
        t.all.insert(t.own[stem].begin(), t.own[stem].end());
    }
    return t;
}

// Every help id the libraries name: in their sources, their table layouts,
// their menus and their binary tables.
std::vector<Reference> named_help(const Tables& tables) {
    const auto dirs = library_dirs(read_file(fs::path(VELK_SOURCE_DIR) / "cmake" / "deliverables.cmake"));
    EXPECT_GT(dirs.size(), 40u);
    std::vector<Reference> refs;
    for (const auto& [library, folders] : dirs) {
        for (const std::string& folder : folders)
            for (const char* part : {"src", "include"}) {
                const fs::path root = fs::path(VELK_SOURCE_DIR) / folder / part;
                if (!fs::is_directory(root)) continue;
                for (const auto& f : fs::recursive_directory_iterator(root)) {
                    const std::string ext = f.path().extension().string();
                    if (ext == ".cpp" || ext == ".h")
                        scan_source(read_file(f.path()), fs::relative(f.path(), VELK_SOURCE_DIR).string(), refs);
                }
            }
        const auto own = tables.own.find(library);
        if (own == tables.own.end()) continue;
        for (const auto& [number, text] : own->second) {
            scan_layout(text, library + " layout " + std::to_string(number), refs);
            scan_menu(text, library + " menu " + std::to_string(number), refs);
        }
    }
    for (const HelpTable& t : kHelpTables) {
        const auto own = tables.own.find(t.library);
        const auto it =
            own == tables.own.end() ? std::map<int, std::string>::const_iterator{} : own->second.find(t.text);
        if (own == tables.own.end() || it == own->second.end()) {
            ADD_FAILURE() << t.library << " has no table " << t.text;
            continue;
        }
        const std::string& b = it->second;
        for (size_t at = 0; at + static_cast<size_t>(t.entry) <= b.size(); at += static_cast<size_t>(t.entry)) {
            const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
            const int text = t.base + static_cast<int16_t>(velk::get_le16(p + t.help_at));
            const int anchor = t.anchor_at < 0 ? 0 : static_cast<int16_t>(velk::get_le16(p + t.anchor_at));
            if (text > 0) refs.push_back({text, anchor, std::string(t.library) + " table " + std::to_string(t.text)});
        }
    }
    return refs;
}

// Walks the named pages and every page their links lead to: what the help
// window could not show, one line each. `shown` receives every text the
// window can show on the way.
std::vector<std::string> walk(const std::map<int, std::string>& texts, const std::vector<Reference>& refs,
                              std::set<int>* shown = nullptr) {
    std::map<int, HelpText> seen;
    const auto help = [&](int number) -> const HelpText& {
        auto it = seen.find(number);
        if (it == seen.end()) it = seen.emplace(number, read_help(texts, number)).first;
        return it->second;
    };
    std::vector<std::string> faults;
    std::vector<Reference> todo(refs.begin(), refs.end());
    // Each place that names a page is reported; each text's links are
    // followed once.
    std::set<std::tuple<int, int, std::string>> done;
    std::set<int> followed;
    while (!todo.empty()) {
        const Reference r = todo.back();
        todo.pop_back();
        if (!done.insert({r.text, r.anchor, r.where}).second || velk_test::help_outside_the_libraries(r.text)) continue;
        const HelpText& h = help(r.text);
        const std::string named =
            std::to_string(r.text) + (r.anchor > 0 ? ":" + std::to_string(r.anchor) : "") + " (" + r.where + "): ";
        if (!h.usable) {
            faults.push_back(named + h.why);
            continue;
        }
        if (!has_page(h, r.anchor)) faults.push_back(named + "no such page or anchor");
        if (!followed.insert(r.text).second) continue;
        if (shown != nullptr) shown->insert(r.text);
        for (const Page& p : h.pages)
            for (const auto& [text, page] : p.links)
                if (text > 0) todo.push_back({text, page, "link of " + std::to_string(r.text)});
    }
    std::sort(faults.begin(), faults.end());
    return faults;
}

// The window the help window opens for a head: rows 2 to 25 and columns
// 5 to 80 as the head gives them (else 25 rows, 80 columns), at least 10
// rows and 40 columns; the page takes every inner row and column.
std::pair<int, int> help_window(int rows, int columns) {
    rows = rows >= 2 && rows <= 25 ? rows : 25;
    columns = columns >= 5 && columns <= 80 ? columns : 80;
    return {std::max(rows, 10), std::max(columns, 40)};
}

// A help text laid out page by page as the window writes it: a line that
// starts with "\" begins a page (before any other line of the first page it
// only names that page's anchor) and shows nothing; a link shows its label,
// "@@" one "@". What the window cannot hold is cut: the end of a line wider
// than its columns, and the lines of a page below its last row, which are
// written over that row. Blanks at the end of a line or page lose nothing.
std::vector<std::string> layout_faults(const std::string& named, const std::string& t) {
    std::vector<std::string> faults;
    const auto* p = reinterpret_cast<const uint8_t*>(t.data());
    if (t.size() < 11) return faults;
    const auto [height, width] =
        help_window(static_cast<int16_t>(velk::get_le16(p)), static_cast<int16_t>(velk::get_le16(p + 2)));
    const std::string body = t.substr(10);
    // The pages' bounds, as the window splits the body.
    std::vector<std::pair<size_t, size_t>> pages{{0, 0}};
    bool has_line = false;
    for (size_t pos = 0; pos < body.size();) {
        size_t end = body.find('\0', pos);
        if (end == std::string::npos) end = body.size();
        const size_t next = std::min(end + 1, body.size());
        if (pos == end || body[pos] != '\\') {
            has_line = true;
        } else if (!has_line && pages.size() == 1) {
            pages[0].first = next;
        } else if (pages.size() < 50) {
            pages.back().second = pos;
            pages.emplace_back(next, next);
            has_line = true;
        }
        pos = next == pos ? body.size() : next;
    }
    pages.back().second = body.size();
    for (size_t n = 0; n < pages.size(); ++n) {
        const std::string_view page(body.data() + pages[n].first, pages[n].second - pages[n].first);
        enum { kText, kLabel, kTarget, kSkip } state = kText;
        int row = 0, column = 0, last_row = -1;
        std::map<int, int> wide;  // row, its width, for the rows wider than the window
        bool line_start = true;
        for (size_t i = 0; i < page.size(); ++i) {
            const char c = page[i];
            if (c == '\0') {
                if (state != kSkip) {
                    ++row;
                    column = 0;
                }
                state = kText;
                line_start = true;
                continue;
            }
            if (line_start && c == '\\') state = kSkip;
            line_start = false;
            if (state == kSkip) continue;
            if (c == '@') {
                if (state == kText && i + 1 < page.size() && page[i + 1] == '@') {
                    ++i;
                } else {
                    state = state == kText ? kLabel : state == kLabel ? kTarget : kText;
                    continue;
                }
            } else if (state == kTarget) {
                continue;
            }
            ++column;
            if (c == ' ') continue;
            last_row = row;
            if (column > width) wide[row] = column;
        }
        const std::string where = named + " page " + std::to_string(n + 1) + ": ";
        for (const auto& [r, w] : wide)
            faults.push_back(where + "line " + std::to_string(r + 1) + " is " + std::to_string(w) +
                             " columns wide, the window " + std::to_string(width));
        if (last_row >= height)
            faults.push_back(where + std::to_string(last_row + 1) + " lines, the window " + std::to_string(height) +
                             " rows");
    }
    return faults;
}

std::string lines(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += x + "\n";
    return s;
}

TEST(HelpPages, EveryPageALibraryNamesCanBeShown) {
    const Tables tables = compiled_tables();
    ASSERT_GT(tables.own.size(), 3u);
    const std::vector<Reference> refs = named_help(tables);
    EXPECT_GT(refs.size(), 100u);
    const std::vector<std::string> faults = walk(tables.all, refs);
    EXPECT_TRUE(faults.empty()) << lines(faults);
}

// Whether the window shows the text as a help text: a head it takes
// and lines of text after it. Masks, menus, layouts and the binary
// tables have no such head or carry bytes that are no text; help ids
// handed on through a library's own message routine are not seen by the
// walk, so their pages are found by what they hold.
bool help_text(const std::string& t) {
    if (t.size() < 11 || t[10] == '\0') return false;
    const auto* p = reinterpret_cast<const uint8_t*>(t.data());
    const int rows = static_cast<int16_t>(velk::get_le16(p)), columns = static_cast<int16_t>(velk::get_le16(p + 2));
    if (rows < 2 || rows > 100 || columns < 10 || columns > 100) return false;
    return std::all_of(t.begin() + 10, t.end(), [](char c) { return c == '\0' || static_cast<uint8_t>(c) >= 0x20; });
}

// Every help page of every library fits the window its head declares: no
// line runs past its right edge, no page below its last row.
TEST(HelpPages, EveryPageFitsTheWindowItsHeadDeclares) {
    const Tables tables = compiled_tables();
    std::set<int> shown;
    walk(tables.all, named_help(tables), &shown);
    EXPECT_GT(shown.size(), 100u);
    std::vector<std::string> faults;
    for (const auto& [library, texts] : tables.own)
        for (const auto& [number, text] : texts)
            if (shown.count(number) != 0 || help_text(text)) {
                const std::vector<std::string> f = layout_faults(library + " " + std::to_string(number), text);
                faults.insert(faults.end(), f.begin(), f.end());
            }
    EXPECT_TRUE(faults.empty()) << lines(faults);
}

// The layout as the window writes it: what a link or "@@" shows, what a
// page break hides, blanks at the end, and both edges.
TEST(HelpPages, LayoutCutsWhatTheWindowCannotHold) {
    // A head of 10 rows and 60 columns.
    const std::string head("\x0A\x00\x3C\x00\x05\x00\x03\x00\x0A\x00", 10);
    const auto body = [](std::vector<std::string> rows) {
        std::string b;
        for (const std::string& r : rows) b += r + std::string(1, '\0');
        return b;
    };
    const std::string sixty(60, 'x'), sixty_one(61, 'x');
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<std::string> faults;
    };
    const Case cases[] = {
        {"a line as wide as the window", {"  Titel", sixty}, {}},
        {"a line one wider", {"  Titel", sixty_one}, {"T page 1: line 2 is 61 columns wide, the window 60"}},
        {"a link shows its label only", {sixty.substr(3) + "@ab@7101:2@"}, {}},
        {"a link's label counts",
         {sixty.substr(1) + "@ab@7101@"},
         {"T page 1: line 1 is 61 columns wide, the window 60"}},
        {"\"@@\" shows one \"@\"", {sixty.substr(1) + "@@"}, {}},
        {"blanks at the end lose nothing", {sixty + "    "}, {}},
        {"the second page, after its break line",
         {"  Eins", "\\@150@", sixty_one},
         {"T page 2: line 1 is 61 columns wide, the window 60"}},
        {"ten lines fill the rows", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {}},
        {"an eleventh is written over the last",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
         {"T page 1: 11 lines, the window 10 rows"}},
        {"empty lines at the end lose nothing", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "", " "}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layout_faults("T", head + body(c.rows)), c.faults);
    }
    // A head beyond the window's bounds: 30 rows and 100 columns open 25
    // and 80; 5 columns open 40.
    EXPECT_EQ(help_window(30, 100), std::make_pair(25, 80));
    EXPECT_EQ(help_window(2, 5), std::make_pair(10, 40));
}

// The walk sees the ids of every kind of place that names them: take one
// page out and it names the place that asks for it.
TEST(HelpPages, APageTakenOutIsMissedWhereItIsNamed) {
    const Tables tables = compiled_tables();
    const std::vector<Reference> refs = named_help(tables);
    struct Case {
        int text;
        const char* named;  // where the walk finds it
    };
    const Case cases[] = {
        {9922, "9922 (_KANAL table 9628)"},                    // point messages of the sewer library
        {1355, "1355 (_FLAECHE layout 23806 item 50)"},        // a layout that ends without a zero byte
        {1353, "1353 (areas/src/logic.cpp: kHelpFunctions)"},  // a help constant
        {2906, "2906 (_SITELIB menu 2807)"},                   // the entries of a pull-down menu
        {1716, "1716 (_VLKLST menu 1704)"},                    // the entries of a menu bar
    };
    for (const Case& c : cases) {
        std::map<int, std::string> without = tables.all;
        without.erase(c.text);
        const std::string faults = lines(walk(without, refs));
        EXPECT_NE(faults.find(std::string(c.named) + ": no such text"), std::string::npos) << c.text << "\n" << faults;
    }
    // An anchor taken out of its page: the first page of 7276 then shows for
    // the presets mask (its title line only).
    std::map<int, std::string> without = tables.all;
    std::string& settings = without.at(7276);
    const size_t anchor = settings.find(std::string("\0\\@110@", 7));
    ASSERT_NE(anchor, std::string::npos);
    settings.replace(anchor + 1, 6, "\\");
    EXPECT_NE(lines(walk(without, refs)).find("7276:110"), std::string::npos);
}

}  // namespace
