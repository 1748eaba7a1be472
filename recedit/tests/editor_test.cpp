// The editor run: results, the configuration record, window and menus.
#include "editor_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "velk/help.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

using editor_test::EditorTest;

namespace {

struct ResultCase {
    const char* name;
    int16_t flags;
    const char* keys;
    int16_t result;
};

TEST_F(EditorTest, LeavingWithoutAFileGivesZeroOrEightWithEnde) {
    const ResultCase cases[] = {
        {"Alt+X leaves with 0", 8, "<Alt+X>", 0},
        {"Esc is Ende when the item is there", 8, "<Esc>", 8},
        {"without flag bit 3 Esc does nothing", 0, "<Esc>\n<Alt+X>", 0},
    };
    for (const ResultCase& c : cases) {
        script(c.keys);
        EXPECT_EQ(edit(c.flags), c.result) << c.name;
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, MissingOrOldConfigurationIsRewrittenWithDefaults) {
    uint8_t old[166] = {};
    velk::put_le16(old, 7000);
    for (int variant = 0; variant < 3; ++variant) {
        CNFSHR(int16_t{2}, int16_t{12110}, old, int16_t{0});                      // missing
        if (variant == 1) CNFSHR(int16_t{2}, int16_t{12110}, old, int16_t{166});  // old version
        if (variant == 2) CNFSHR(int16_t{2}, int16_t{12110}, old, int16_t{100});  // short
        int16_t status = -1;
        CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
        ASSERT_EQ(status, 0);
        CEDEND();
        uint8_t rec[200] = {};
        ASSERT_EQ(CNFLES(int16_t{2}, int16_t{12110}, rec, int16_t{200}), 166) << variant;
        EXPECT_EQ(velk::get_i16(rec), 7500);
        EXPECT_EQ(velk::get_i16(rec + 2), 5);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 4), 160), std::string(160, ' '));
        EXPECT_EQ(velk::get_i16(rec + 164), 1024);
    }
}

// A help page: its window (rows, columns) and its pages, each a list of
// lines as shown (links reduced to their labels), with the page anchors.
struct HelpPage {
    int rows = 0, columns = 0;
    std::vector<std::vector<std::string>> pages;
    std::vector<int> anchors;
};

HelpPage read_help(int16_t n) {
    HelpPage h;
    std::vector<char> text(8000);
    int16_t length = 0;
    PTLESB(n, text.data(), length, static_cast<int16_t>(text.size()));
    if (length < 11) return h;
    h.rows = velk::get_i16(reinterpret_cast<const uint8_t*>(text.data()));
    h.columns = velk::get_i16(reinterpret_cast<const uint8_t*>(text.data()) + 2);
    h.pages.emplace_back();
    h.anchors.push_back(0);
    size_t pos = 10;
    while (pos < static_cast<size_t>(length)) {
        size_t end =
            std::find(text.begin() + static_cast<std::ptrdiff_t>(pos), text.begin() + length, '\0') - text.begin();
        std::string line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line[0] == '\\') {
            h.pages.emplace_back();
            h.anchors.push_back(line.size() > 2 && line[1] == '@' ? std::atoi(line.c_str() + 2) : 0);
            continue;
        }
        std::string shown;
        for (size_t i = 0, at = 0; i < line.size(); ++i) {
            if (line[i] == '@') {
                ++at;
                continue;
            }
            if (at % 3 != 2) shown += line[i];  // the target of a link is not shown
        }
        h.pages.back().push_back(shown);
    }
    return h;
}

// The help numbers of the 64-byte bar entries of a menu text.
std::vector<int16_t> bar_help(int16_t text) {
    std::vector<uint8_t> bytes(1000);
    int16_t length = 0;
    PTLESB(text, bytes.data(), length, static_cast<int16_t>(bytes.size()));
    std::vector<int16_t> numbers;
    for (int16_t at = 0; at + 64 <= length; at += 64) numbers.push_back(velk::get_i16(bytes.data() + at + 58));
    return numbers;
}

TEST_F(EditorTest, HelpPagesOfTheEditorFitTheirWindows) {
    // The pages the menus, masks and help items name.
    std::vector<int16_t> numbers = {571, 573, 574, 580, 584, 585, 587, 590};
    for (int16_t n : bar_help(502)) numbers.push_back(n);  // the editor's menus
    for (int16_t n : bar_help(600)) numbers.push_back(n);  // the insert menus
    ASSERT_EQ(numbers.size(), 15u);
    for (int16_t n : numbers) {
        const HelpPage h = read_help(n);
        ASSERT_FALSE(h.pages.empty()) << n;
        EXPECT_GE(h.rows, 2) << n;
        EXPECT_LE(h.rows, 25) << n;
        EXPECT_GE(h.columns, 40) << n;
        EXPECT_LE(h.columns, 80) << n;
        for (const auto& page : h.pages) {
            EXPECT_FALSE(page.empty()) << n;
            EXPECT_LE(static_cast<int>(page.size()), std::max(h.rows, 10) - 2) << n;
            for (const std::string& line : page)
                EXPECT_LE(static_cast<int>(line.size()), h.columns - 2) << n << ": " << line;
        }
    }
    // The clipboard option shows the page with anchor 101 of the tables' help.
    const HelpPage tables = read_help(589);
    EXPECT_NE(std::find(tables.anchors.begin(), tables.anchors.end(), 101), tables.anchors.end());
}

TEST_F(EditorTest, EditedFileIsSavedOnLeaveAndReportsAChange) {
    write_file("A.TXT", editor_test::numbered_lines(3));
    script("<Down>\nX\n<Alt+X>");
    editor_test::box_keys() = {"j"};
    EXPECT_EQ(edit(9, "A.TXT"), 1);
    EXPECT_EQ(read_file("A.TXT"), "Zeile 1\r\nXZeile 2\r\nZeile 3\r\n");
    // The question shows both of its lines.
    bool asked = false;
    for (const editor_test::Rows& rows : editor_test::seen()) {
        std::string all;
        for (const std::string& r : rows) all += r + "|";
        if (all.find("Die Datei") != std::string::npos && all.find("Sollen diese") != std::string::npos) asked = true;
    }
    EXPECT_TRUE(asked);
}

// The result counts the first file changed only when it was: a save of the
// unchanged file writes nothing, and a first file closed unchanged while a
// second one is open is no longer asked by its freed handle.
TEST_F(EditorTest, TheResultCountsTheFirstFileOnlyWhenItWasChanged) {
    struct Case {
        const char* name;
        const char* keys;
        int16_t result;
    } cases[] = {
        {"saved unchanged", "<Alt+W>\n<Alt+X>", 0},
        {"saved changed", "X\n<Alt+W>\n<Alt+X>", 1},
        {"closed unchanged", "<Alt+N>\na\nNEU.TXT\n<Alt+Enter>\n<Alt+R>\n<Alt+C>\n<Alt+X>", 0},
    };
    for (const Case& c : cases) {
        write_file("A.TXT", editor_test::numbered_lines(2));
        script(c.keys);
        EXPECT_EQ(edit(9, "A.TXT"), c.result) << c.name;
        recedit::editor_reset();
    }
}

// The help text file EDITOR.PTB: its list of record texts and the records
// (pattern, page) for file names, with the pages themselves.
std::string word16(int16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::vector<uint8_t> editor_help_file() {
    auto record = [](const std::string& pattern, int16_t page) {
        std::string r = pattern;
        r.resize(14, ' ');
        return r + std::string(8, ' ') + word16(page) + word16(0);
    };
    const std::string head =
        word16(6) + word16(44) + word16(5) + word16(3) + std::string(1, '\x0A') + std::string(1, '\0');
    std::vector<velk::texttab::Text> texts = {
        {10001, word16(10002) + word16(10002)},
        {10002, record("*.DRU", 10010) + record("STA*.VLK", 10020)},
        {10010, head + "  Drucksteuerdateien"},
        {10020, head + "  Stationslisten"},
    };
    std::string error;
    EXPECT_TRUE(velk::texttab::sort_texts(texts, error)) << error;
    return velk::texttab::build_table(texts);
}

// F1 and "Hilfe" -> "Aktuell" show the help page that the help text file
// EDITOR.PTB names for the active file's name.
TEST_F(EditorTest, F1ShowsTheHelpPageOfTheActiveFile) {
    const std::vector<uint8_t> table = editor_help_file();
    write_file("EDITOR.PTB", std::string(table.begin(), table.end()));
    setenv("VELK", std::filesystem::current_path().c_str(), 1);
    write_file("STA00103.VLK", "* Stationsliste\r\n");
    script("<F1>\n<Esc>\n<Alt+H>\na\n<Esc>\n<Alt+X>");
    edit(9, "STA00103.VLK");
    unsetenv("VELK");
    int shown = 0;
    for (const editor_test::Rows& rows : editor_test::seen()) {
        bool page = false;
        for (const std::string& r : rows) page = page || r.find("Stationslisten") != std::string::npos;
        shown += page ? 1 : 0;
    }
    EXPECT_EQ(shown, 2) << "once by F1, once through the menu";
}

// F1 in the editor's own masks, while its help id is a page of EDITOR.PTB
// (not mapped then), shows the page of the menu the mask comes from.
TEST_F(EditorTest, F1InTheEditorsMasksShowsTheirMenusPage) {
    const std::vector<uint8_t> table = editor_help_file();
    write_file("EDITOR.PTB", std::string(table.begin(), table.end()));
    setenv("VELK", std::filesystem::current_path().c_str(), 1);
    write_file("STA00103.VLK", "* Stationsliste\r\n");
    script("<Alt+G>\n<F1>\n<Esc>\n<Esc>\n<Ctrl+W>\n<F1>\n<Esc>\n<Esc>\n<Alt+X>");
    edit(9, "STA00103.VLK");
    unsetenv("VELK");
    auto shown = [](const std::string& part) {
        for (const editor_test::Rows& rows : editor_test::seen())
            for (const std::string& r : rows)
                if (r.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(shown("Text suchen und ersetzen"));
    EXPECT_TRUE(shown("neue Datei anlegen"));
    EXPECT_FALSE(shown("Hilfetext nicht gefunden"));
}

// From its start the editor's help id is the page of its first file (a
// data file by its first letters and extension, others by the extension);
// the caller's comes back at the end.
TEST_F(EditorTest, TheFirstFileGivesTheHelpIdUntilTheEnd) {
    const std::vector<uint8_t> table = editor_help_file();
    write_file("EDITOR.PTB", std::string(table.begin(), table.end()));
    setenv("VELK", std::filesystem::current_path().c_str(), 1);
    const struct {
        const char* file;
        int16_t page;
    } cases[] = {{"STA00103.VLK", 10020}, {"QUE00103.VLK", 10000}, {"PLAN.DRU", 10010}, {"PLAN.TXT", 10000}};
    for (const auto& c : cases) {
        velk::help::reset();
        const int16_t caller = 580;  // the key page: one of ours
        IHILFE(caller);
        write_file(c.file, "* Datei\r\n");
        int16_t during = 0;
        editor_test::steps() = {[&during] { during = HLF_INFO(int16_t{1}); }};
        script("<Alt+X>");
        edit(9, c.file);
        EXPECT_EQ(during, c.page) << c.file;
        EXPECT_EQ(HLF_INFO(int16_t{1}), caller) << c.file;
        recedit::editor_reset();
    }
    unsetenv("VELK");
}

}  // namespace
