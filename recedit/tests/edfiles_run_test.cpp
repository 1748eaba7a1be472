// File commands and typed values inside an editor run: two views of one
// file, closing a view, printing a marked line and the question before
// printing a print control file.
#include <algorithm>
#include <cstring>
#include <regex>

#include "dindex/dindex.h"
#include "editor_fixture.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "recedit/filecmds.h"
#include "recedit/insert.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

using editor_test::EditorTest;

namespace {

int count_rows(const editor_test::Rows& rows, const std::string& part) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                          [&](const std::string& r) { return r.find(part) != std::string::npos; }));
}

// Whether a window showed the text at one of the key waits.
bool shown(const std::string& part) {
    for (const editor_test::Rows& rows : editor_test::seen())
        if (count_rows(rows, part) > 0) return true;
    return false;
}

// The print configuration an ASCII list needs: page sizes and company head
// of the system folder, project text and head settings of the project.
void print_setup() {
    setenv("VELK", std::filesystem::current_path().c_str(), 1);
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    uint8_t page[8];
    velk::put_le16(page, 92);
    velk::put_le16(page + 2, 66);
    velk::put_le16(page + 4, 120);
    velk::put_le16(page + 6, 66);
    ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{1215}, page, int16_t{8}), 0);
    std::string head(6 * 86, ' ');
    ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{1410}, head.data(), static_cast<int16_t>(head.size())), 0);
    std::string project = "Teststrecke";
    project.resize(76, ' ');
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20010}, project.data(), int16_t{76}), 0);
    std::string settings(521, '\0');
    settings[0] = 1;
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20030}, settings.data(), int16_t{521}), 0);
}
// The output mask: the notice about printers closed, an ASCII file named.
constexpr char kToFile[] = "<Esc>\n<Tab>\nOUT.TXT\n<Alt+Enter>";

TEST_F(EditorTest, SwitchWithOneFileShowsTwoViewsAndClosingOneDoesNotAsk) {
    write_file("A.TXT", editor_test::numbered_lines(3));
    editor_test::Rows after_switch, after_close;
    editor_test::steps().resize(4);
    editor_test::steps()[2] = [&] { after_switch = editor_test::top_rows(); };
    editor_test::steps()[3] = [&] { after_close = editor_test::top_rows(); };
    // Changed, switched to a second view, the view closed (no question: the
    // editor is on top again), left unsaved.
    script("X\n<Alt+R>\n<Alt+C>\n<Alt+X>\nN");
    EXPECT_EQ(edit(9, "A.TXT"), 1);
    EXPECT_EQ(count_rows(after_switch, "Zeile 2"), 2);
    EXPECT_EQ(count_rows(after_close, "Zeile 2"), 1);
    EXPECT_EQ(read_file("A.TXT"), editor_test::numbered_lines(3));
}

// Two views of one file, the lower one active. A partner keeps the view
// in slot 1 (CESICH mode 0): the upper half becomes the text area, and the
// character typed next shows there, not in the lower half.
TEST_F(EditorTest, KeepingTheViewInASlotMakesItsHalfActive) {
    write_file("A.TXT", "abc\r\n");
    editor_test::Rows typed;
    editor_test::steps().assign(3, nullptr);
    editor_test::steps()[1] = [] { CESICH(int16_t{0}, int16_t{1}); };
    editor_test::steps()[2] = [&] { typed = editor_test::top_rows(); };
    script("<Alt+R>\nX\n<Alt+X>\nn");
    edit(9, "A.TXT");
    std::vector<std::string> halves;
    for (const std::string& r : typed)
        if (r.find("abc") != std::string::npos) halves.push_back(r);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].rfind("Xabc", 0), 0u) << halves[0];
    EXPECT_EQ(halves[1].rfind("abc", 0), 0u) << halves[1];
    EXPECT_EQ(read_file("A.TXT"), "abc\r\n");
}

TEST_F(EditorTest, PrintControlFileAsksBeforePrintingUnlessABlankFollowsThePoint) {
    struct Case {
        const char* line;
        const char* keys;
        bool asks;
    } cases[] = {
        // The notice, then the question: its first button stops printing.
        {".NS", "<Alt+P>\n<Enter>\nJ\n<Alt+X>", true},
        // No question: the output mask comes and Esc leaves it.
        {". NS", "<Alt+P>\n<Esc>\n<Esc>\n<Alt+X>", false},
    };
    ASSERT_NO_FATAL_FAILURE(print_setup());
    for (const Case& c : cases) {
        write_file("LISTE.DRU", std::string("Kopf\r\n") + c.line + "\r\nText\r\n");
        editor_test::seen().clear();
        script(c.keys);
        EXPECT_EQ(edit(9, "LISTE.DRU"), 0) << c.line;
        EXPECT_EQ(shown("Drucksteuerbefehle werden ignoriert"), c.asks) << c.line;
        EXPECT_EQ(shown("Druckvorgang abbrechen"), c.asks) << c.line;
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, PrintingWithOnlyTheFirstMarkPrintsThatLine) {
    ASSERT_NO_FATAL_FAILURE(print_setup());
    write_file("A.TXT", editor_test::numbered_lines(3));
    // A key typed ahead would ask to stop printing, so the question at the
    // end of the list (no form feed) is answered when it comes, and the
    // editor is left by the watcher: Down, Alt+M, Alt+P, the mask (10), the
    // question, then the editor again.
    script(std::string("<Down>\n<Alt+M>\n<Alt+P>\n") + kToFile);
    editor_test::steps().resize(14);
    int32_t mark = 0;
    editor_test::steps()[2] = [&mark] { mark = CEEIZ(int16_t{2}); };
    editor_test::steps()[13] = [] {
        plat::InputEvent ev{};
        ev.kind = plat::InputEvent::Kind::kKey;
        ev.ch = 'N';
        plat::display_post_event(ev);
    };
    editor_test::script_waits() = 14;
    EXPECT_EQ(edit(9, "A.TXT"), 0);
    EXPECT_EQ(mark, 2);  // only the first mark, on line 2
    const std::string printed = read_file("OUT.TXT");
    EXPECT_NE(printed.find("Zeile 2"), std::string::npos);
    EXPECT_EQ(printed.find("Zeile 1"), std::string::npos);
    EXPECT_EQ(printed.find("Zeile 3"), std::string::npos);
}

// A key pressed while printing beeps and asks to stop; under the question
// the progress window holds text 564's three lines inside its frame,
// centred over the editor's window.
TEST_F(EditorTest, PrintProgressWindowShowsItsThreeLinesAndAKeyBeeps) {
    ASSERT_NO_FATAL_FAILURE(print_setup());
    write_file("A.TXT", editor_test::numbered_lines(3));
    std::vector<std::string> rows;
    WindowRecord progress{}, editor{};
    int32_t bells = -1, bells_before = 0;  // beeps since the wait before the question
    editor_test::steps().assign(100, [&] {
        const int16_t n = screen::window_count();
        for (int16_t i = 1; i <= n; ++i) {
            const WindowRecord& w = *screen::window_at(i);
            if (w.right - w.left > 60 && editor.number == 0) editor = w;
            if (rows.empty() && w.right - w.left < 50 &&
                screen::window_row(w.number, 0).find("Druckvorgang ist") != std::string::npos) {
                progress = w;
                for (int16_t r = 0; r < 3; ++r) rows.push_back(screen::window_row(w.number, r));
                bells = plat::display_bell_count() - bells_before;
            }
        }
        bells_before = plat::display_bell_count();
    });
    // The file name field may hold a name from an earlier print: emptied first.
    std::string name_emptied;
    for (int i = 0; i < 14; ++i) name_emptied += "<Delete>\n";
    script("<Alt+P>\n<Esc>\n<Tab>\n<Home>\n" + name_emptied + "OUT.TXT\n<Alt+Enter>\nq\nJ\n<Alt+X>");
    edit(9, "A.TXT");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0].find("Der Druckvorgang ist in Arbeit."), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("Bitte einen kleinen Moment Geduld."), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("Seite 1 von 1 Seiten wird gedruckt."), std::string::npos) << rows[2];
    EXPECT_EQ(bells, 1);
    EXPECT_NEAR((progress.left + progress.right) / 2.0, (editor.left + editor.right) / 2.0, 1.0);
    EXPECT_NEAR((progress.top + progress.bottom) / 2.0, (editor.top + editor.bottom) / 2.0, 1.0);
}

TEST_F(EditorTest, TypedValuesGoIntoTheCurrentLine) {
    write_file("P.TXT", "KEY\r\nA\r\nZ\r\n");
    int16_t status = -1;
    CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
    ASSERT_EQ(status, 0);
    std::string name = "P.TXT";
    name.resize(60, ' ');
    int16_t handle = 0;
    int32_t count = 0;
    CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
    ASSERT_EQ(status, 0);
    auto at = [&](int32_t line, int16_t column) {
        const int16_t move = 1, keep = 0;
        CEE_POS(move, keep, handle, line, column);
    };
    at(1, 4);
    EXPECT_EQ(CEE_INST(int16_t{115}, "VALUE", 5, int16_t{0}), 6);
    at(2, 2);
    EXPECT_EQ(CEE_INSR8(int16_t{0}, 0.5, int16_t{5}, int16_t{2}), 5);  // ' 0.50'
    at(3, 2);
    EXPECT_EQ(CEE_INSI2(int16_t{3}, int16_t{7}, int16_t{3}), 1);
    at(3, 3);
    EXPECT_EQ(CEE_INSI2(int16_t{0}, int16_t{7}, int16_t{3}), 3);
    at(1, 1);  // the pending line is written back
    auto line = [&](int32_t n) {
        char buf[100];
        int16_t length = 0, st = 0;
        CDELES(handle, n, int16_t{1}, buf, sizeof buf, int16_t{100}, length, st);
        return std::string(buf, static_cast<size_t>(std::max<int16_t>(length, 0)));
    };
    EXPECT_EQ(line(1), "KEY VALUE");
    EXPECT_EQ(line(2), "A 0.50");
    EXPECT_EQ(line(3), "Z7  7");
    CEDEND();
}

TEST_F(EditorTest, StyleChoiceSkipsCommentsAndKeepsTheFirstEntryOfAName) {
    unsetenv("VELK");
    write_file("VELK.STL",
               "* Kommentar\r\nNORM, 'Erste', 1, 2, 0.5, 2.5, 0\r\nNORM, 'Zweite', 3, 4, 1, 1, 1\r\n"
               "ABC, 'Andere', 1, 1, 1, 1, 1\r\n");
    editor_test::Rows rows;
    editor_test::steps().resize(1);
    editor_test::steps()[0] = [&] { rows = editor_test::top_rows(); };
    script("<Down>\n<Enter>");
    char name[13];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(CEE_STL(name, sizeof name), 0);
    EXPECT_STREQ(name, "NORM");
    EXPECT_EQ(count_rows(rows, "Erste"), 1);
    EXPECT_EQ(count_rows(rows, "Zweite"), 0);
    EXPECT_EQ(count_rows(rows, "Kommentar"), 0);
}

TEST_F(EditorTest, SaveAsWritesUnderTheNewNameAndAsksBeforeOverwriting) {
    struct Case {
        const char* existing;  // B.TXT before, nullptr: none
        const char* keys;
        const char* after;  // B.TXT after
    } cases[] = {
        {nullptr, "<Ctrl+W>\nB.TXT\n<Alt+Enter>\n<Alt+X>", "Zeile 1\r\nZeile 2\r\n"},
        // Not overwritten: the mask again, then cancelled.
        {"alt\r\n", "<Ctrl+W>\nB.TXT\n<Alt+Enter>\nN\n<Esc>\n<Alt+X>", "alt\r\n"},
        {"alt\r\n", "<Ctrl+W>\nB.TXT\n<Alt+Enter>\nJ\n<Alt+X>", "Zeile 1\r\nZeile 2\r\n"},
    };
    std::filesystem::create_directory("X");  // a rename may not move the file into it
    ASSERT_GE(INFOAUF(int16_t{1}), 0);       // the new name's description goes there
    for (const Case& c : cases) {
        write_file("A.TXT", editor_test::numbered_lines(2));
        std::filesystem::remove("B.TXT");
        if (c.existing != nullptr) write_file("B.TXT", c.existing);
        script(c.keys);
        edit(9, "A.TXT");
        EXPECT_EQ(read_file("B.TXT"), c.after) << c.keys;
        EXPECT_EQ(read_file("A.TXT"), editor_test::numbered_lines(2));
        recedit::editor_reset();
    }
    INFOZU(int16_t{1});
}

// "Save as" whose mask could not be set up (the registry full at one of
// its objects, each in turn): the user is told, or sees the mask and
// leaves it; the file is never written under the name it proposed.
TEST_F(EditorTest, ASaveAsMaskThatCouldNotRunWritesNothing) {
    ASSERT_GE(INFOAUF(int16_t{1}), 0);
    bool told = false;
    for (int64_t nth = 1; nth <= 8; ++nth) {
        SCOPED_TRACE(nth);
        write_file("A.TXT", editor_test::numbered_lines(2));
        editor_test::steps().assign(3, nullptr);
        editor_test::steps()[1] = [nth] { plat::limit_fail_arm(plat::Limit::kObjects, nth); };
        script("X\n<Ctrl+W>\n<Alt+X>\nn");
        editor_test::box_keys() = {"<Esc>"};
        edit(9, "A.TXT");
        plat::limit_fail_disarm();
        told = told || shown("ffnen der Maske!");  // 554 "Fehler beim öffnen der Maske!"
        EXPECT_EQ(read_file("A.TXT"), editor_test::numbered_lines(2));
        recedit::editor_reset();
    }
    EXPECT_TRUE(told);
    INFOZU(int16_t{1});
}

TEST_F(EditorTest, RenameMovesTheFileAndRefusesAnExistingName) {
    // An editor run on A.TXT with option word 2 (bit 2 keeps "&Umbenennen").
    auto run = [&](int16_t options2, const std::string& keys) {
        int16_t status = -1;
        CEEDIN(int16_t{0}, options2, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
        ASSERT_EQ(status, 0);
        std::string name = "A.TXT";
        name.resize(60, ' ');
        int16_t handle = 0;
        int32_t count = 0;
        CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
        ASSERT_EQ(status, 0);
        script(keys);
        CE_EDIT(status);
        CEDEND();
        recedit::editor_reset();
    };
    struct Case {
        const char* name;
        int16_t options2;
        const char* existing;  // B.TXT before, nullptr: none
        const char* keys;
        const char* a_after;  // nullptr: gone
        const char* b_after;  // nullptr: none
    } cases[] = {
        {"renamed, content kept", 4, nullptr, "<Alt+U>\nB.TXT\n<Alt+Enter>\n<Alt+X>", nullptr,
         "Zeile 1\r\nZeile 2\r\n"},
        {"changes not saved yet go with the new name", 4, nullptr, "X\n<Alt+U>\nB.TXT\n<Alt+Enter>\n<Alt+X>\nJ",
         nullptr, "XZeile 1\r\nZeile 2\r\n"},
        {"an existing name is refused", 4, "alt\r\n", "<Alt+U>\nB.TXT\n<Alt+Enter>\n<Enter>\n<Esc>\n<Alt+X>",
         "Zeile 1\r\nZeile 2\r\n", "alt\r\n"},
        {"a name with a folder is refused", 4, nullptr, "<Alt+U>\nX/B.TXT\n<Alt+Enter>\n<Esc>\n<Alt+X>",
         "Zeile 1\r\nZeile 2\r\n", nullptr},
        {"without option bit 2 there is no rename", 0, nullptr, "<Alt+U>\nB.TXT\n<Alt+Enter>\n<Alt+X>\nN",
         "Zeile 1\r\nZeile 2\r\n", nullptr},
    };
    std::filesystem::create_directory("X");  // a rename may not move the file into it
    ASSERT_GE(INFOAUF(int16_t{1}), 0);       // the description goes with the file
    for (const Case& c : cases) {
        write_file("A.TXT", editor_test::numbered_lines(2));
        std::filesystem::remove("B.TXT");
        if (c.existing != nullptr) write_file("B.TXT", c.existing);
        run(c.options2, c.keys);
        EXPECT_EQ(std::filesystem::exists("A.TXT"), c.a_after != nullptr) << c.name;
        if (c.a_after != nullptr) {
            EXPECT_EQ(read_file("A.TXT"), c.a_after) << c.name;
        }
        EXPECT_EQ(std::filesystem::exists("B.TXT"), c.b_after != nullptr) << c.name;
        if (c.b_after != nullptr) {
            EXPECT_EQ(read_file("B.TXT"), c.b_after) << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists("X/B.TXT")) << c.name;
    }
    // The description goes with the file to its new name.
    write_file("A.TXT", editor_test::numbered_lines(2));
    const char old_description[] = "Alte Liste";
    INFOTWR(int16_t{0}, "A.TXT", 5, old_description, static_cast<int32_t>(std::strlen(old_description)));
    run(4, "<Alt+U>\nC.TXT\n<Tab>\nNeue Liste\n<Alt+Enter>\n<Alt+X>");
    ASSERT_TRUE(std::filesystem::exists("C.TXT"));
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "C.TXT", 5, d, sizeof d), 0);
    EXPECT_EQ(std::string(d, 10), "Neue Liste");
    EXPECT_NE(INFOTRD(int16_t{0}, "A.TXT", 5, d, sizeof d), 0);
    INFOZU(int16_t{1});
}

std::string g_listed_name, g_listed_text;
void record_listing(const std::string& name) {
    g_listed_name = name;  // a system path: backslashes
    std::replace(g_listed_name.begin(), g_listed_name.end(), '\\', '/');
    std::ifstream in(g_listed_name, std::ios::binary);
    g_listed_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(EditorTest, PreviewWritesVorschauTmpAnewAndDeletesIt) {
    write_file("VORSCHAU.TMP", "left over from an earlier preview, longer than the new one");
    write_file("P.TXT", editor_test::numbered_lines(2));
    int16_t status = -1;
    CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
    ASSERT_EQ(status, 0);
    std::string name = "P.TXT";
    name.resize(60, ' ');
    int16_t handle = 0;
    int32_t count = 0;
    CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
    ASSERT_EQ(status, 0);
    recedit::files::set_lister_hook(record_listing);
    int16_t row = 0, column = 0, height = 20, width = 60;
    EXPECT_EQ(CEE_VSCHAU(int16_t{1}, int16_t{0}, row, column, height, width, int16_t{0}), -2);
    EXPECT_EQ(CEE_VSCHAU(int16_t{0}, int16_t{0}, row, column, height, width, int16_t{0}), 0);
    recedit::files::set_lister_hook(nullptr);
    CEDEND();
    EXPECT_EQ(g_listed_text, editor_test::numbered_lines(2)) << g_listed_name;
    EXPECT_EQ(g_listed_name, "VORSCHAU.TMP");
    EXPECT_FALSE(std::filesystem::exists("VORSCHAU.TMP"));
}

// A preview file whose write or close failed (each call on it in turn) may
// miss its last lines: it is not listed, the caller gets the failure, and
// the file is gone all the same.
TEST_F(EditorTest, PreviewWhoseFileFailedIsNotListed) {
    write_file("P.TXT", editor_test::numbered_lines(2));
    int16_t status = -1;
    CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
    ASSERT_EQ(status, 0);
    std::string name = "P.TXT";
    name.resize(60, ' ');
    int16_t handle = 0;
    int32_t count = 0;
    CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
    ASSERT_EQ(status, 0);
    recedit::files::set_lister_hook(record_listing);
    bool fired = true;
    for (int64_t k = 1; fired && k < 20; ++k) {
        g_listed_name.clear();
        int16_t row = 0, column = 0, height = 20, width = 60;
        plat::io_fail_arm(k, plat::IoFault::kFail, "*VORSCHAU.TMP");
        const int16_t result = CEE_VSCHAU(int16_t{0}, int16_t{0}, row, column, height, width, int16_t{0});
        fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        EXPECT_EQ(result < 0, fired) << k;
        EXPECT_EQ(g_listed_name.empty(), fired) << k;
        EXPECT_FALSE(std::filesystem::exists("VORSCHAU.TMP")) << k;
    }
    EXPECT_FALSE(fired);
    recedit::files::set_lister_hook(nullptr);
    CEDEND();
}

TEST_F(EditorTest, LineHelpReplacesItsKeywordLineOrAddsALine) {
    write_file("H.TXT", "FARBE 1\r\nENDE\r\n");
    int16_t status = -1;
    CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
    ASSERT_EQ(status, 0);
    std::string name = "H.TXT";
    name.resize(60, ' ');
    int16_t handle = 0;
    int32_t count = 0;
    CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
    ASSERT_EQ(status, 0);
    const int16_t object = CEM_EINF(int16_t{0}, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    auto help = [&](int32_t at, std::string line, std::string key, std::string parameter) {
        int16_t column = 1;
        CEE_POS(int16_t{1}, int16_t{0}, handle, at, column);
        RecLineHelp r{};
        r.line = velk::to_addr(line.data());
        r.line_length = static_cast<int16_t>(line.size());
        r.key = velk::to_addr(key.data());
        r.key_length = static_cast<int16_t>(key.size());
        r.parameter = velk::to_addr(parameter.data());
        r.parameter_length = static_cast<int16_t>(parameter.size());
        int16_t b = 0;
        EXPECT_EQ(POZ_CALL(int16_t{1001}, object, &r, &b), 9);
    };
    help(1, "FARBE 1", "FARBE", "2,3");           // the line's keyword: the line is replaced
    help(1, "FARBE 2,3", "STIFT", "4");           // another keyword: a line behind it
    help(3, "ENDE", "X", std::string(120, 'P'));  // cut to the 100-character buffer
    int32_t first = 1;
    int16_t column = 1;
    CEE_POS(int16_t{1}, int16_t{0}, handle, first, column);  // writes the pending line back
    auto line = [&](int32_t n) {
        char buf[200];
        int16_t length = 0, st = 0;
        CDELES(handle, n, int16_t{1}, buf, sizeof buf, int16_t{200}, length, st);
        return std::string(buf, static_cast<size_t>(std::max<int16_t>(length, 0)));
    };
    EXPECT_EQ(line(1), "FARBE 2,3");
    EXPECT_EQ(line(2), "STIFT 4");
    EXPECT_EQ(line(3), "ENDE");
    EXPECT_EQ(line(4), "X " + std::string(97, 'P'));
    POZ_LOE(object);
    CEDEND();
}

TEST_F(EditorTest, NewDataFilesGetTheirCommentLines) {
    struct Case {
        const char* name;
        bool comments;
    } cases[] = {{"STA00103.VLK", true}, {"PLOT.PLV", true}, {"LISTE.TXT", false}};
    for (const Case& c : cases) {
        int16_t status = -1;
        CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
        ASSERT_EQ(status, 0);
        std::string name = c.name;
        name.resize(60, ' ');
        int16_t handle = 0;
        int32_t count = 0;
        CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
        ASSERT_EQ(status, 0);
        CEDDINF(c.name, static_cast<int32_t>(std::strlen(c.name)), handle, status);
        EXPECT_EQ(status, 0);
        char buf[200];
        int16_t length = 0, st = 0;
        CDELES(handle, int32_t{1}, int16_t{1}, buf, sizeof buf, int16_t{200}, length, st);
        const std::string first(buf, static_cast<size_t>(std::max<int16_t>(length, 0)));
        if (c.comments) {
            EXPECT_EQ(first.rfind(std::string("* ") + c.name + " vom ", 0), 0u) << first;
            EXPECT_EQ(CDTIZ(int16_t{3}, handle), 2);
        } else {
            EXPECT_EQ(first, "") << c.name;
        }
        CEDEND();
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, LeavingAFileKeepsOrDropsItsChangesAsAnswered) {
    struct Case {
        int16_t mode;
        const char* keys;  // the answer to the question, when asked
        const char* on_disk;
        const char* in_store;
        int16_t status;
    } cases[] = {
        {-2, "", "XZeile 1\r\nZeile 2\r\n", "XZeile 1", 0},  // not asked: written
        {0, "N", "Zeile 1\r\nZeile 2\r\n", "Zeile 1", 0},    // declined: read again
        {4, "N", "Zeile 1\r\nZeile 2\r\n", "Zeile 1", 2},
        {0, "J", "XZeile 1\r\nZeile 2\r\n", "XZeile 1", 0},
    };
    for (const Case& c : cases) {
        write_file("A.TXT", editor_test::numbered_lines(2));
        script(c.keys);
        int16_t status = -1;
        CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
        ASSERT_EQ(status, 0);
        std::string name = "A.TXT";
        name.resize(60, ' ');
        int16_t handle = 0;
        int32_t count = 0;
        CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
        ASSERT_EQ(status, 0);
        int32_t line = 1;
        int16_t column = 1;
        CEE_POS(int16_t{1}, int16_t{0}, handle, line, column);
        CEE_INS(int16_t{0}, "X", 1, int16_t{1});
        CEENDD(c.mode, status);
        EXPECT_EQ(status, c.status) << c.mode << c.keys;
        EXPECT_EQ(read_file("A.TXT"), c.on_disk) << c.mode << c.keys;
        char buf[100];
        int16_t length = 0, st = 0;
        CDELES(handle, int32_t{1}, int16_t{1}, buf, sizeof buf, int16_t{100}, length, st);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<int16_t>(length, 0))), c.in_store) << c.mode;
        EXPECT_EQ(CEEIZ(int16_t{1}), 1);
        CEDEND();
        recedit::editor_reset();
    }
}

// Another program holds the file, so "ja" to the save question meets 536
// and 537 ("nein"): the editor goes back to its loop with the edits, and a
// later save, once the file is free, writes them.
TEST_F(EditorTest, LeavingWithASaveThatFailedKeepsTheEdits) {
    write_file("A.TXT", editor_test::numbered_lines(3));
    script("<Down>\nX\n<Alt+X>\n<Alt+X>");
    editor_test::box_keys() = {"j", "<Enter>", "n", "j"};
    int32_t held = 0;
    editor_test::steps().assign(200, [&] {
        if (held == 0 && editor_test::box_keys().size() == 4) {
            plat::OpenSpec other;
            other.share = plat::Share::kRead;
            held = plat::file_open((tmp_ / "A.TXT"), other);
            ASSERT_GT(held, 0);
        } else if (held > 0 && editor_test::box_keys().size() == 1) {
            EXPECT_EQ(read_file("A.TXT"), editor_test::numbered_lines(3));
            plat::file_close(held);
            held = -1;
        }
    });
    EXPECT_EQ(edit(9, "A.TXT"), 1);
    if (held > 0) plat::file_close(held);
    EXPECT_EQ(held, -1);
    EXPECT_TRUE(editor_test::box_keys().empty());
    EXPECT_EQ(read_file("A.TXT"), "Zeile 1\r\nXZeile 2\r\nZeile 3\r\n");
    // Both boxes show their whole text: what to do before OK, and the
    // question that "ja" and "nein" answer.
    EXPECT_TRUE(shown("die diese Datei bearbeiten."));
    EXPECT_TRUE(shown("Sichern unter neuem Namen?"));
}

// Declining the save while another program holds the file exclusively:
// it cannot be read again, so CEENDD answers 1 and the edits stay, still
// counted as changed.
TEST_F(EditorTest, LeavingUnsavedAFileThatCannotBeReadAgainKeepsItsEdits) {
    write_file("A.TXT", editor_test::numbered_lines(2));
    script("N");
    int16_t status = -1;
    CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
    ASSERT_EQ(status, 0);
    std::string name = "A.TXT";
    name.resize(60, ' ');
    int16_t handle = 0;
    int32_t count = 0;
    CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
    ASSERT_EQ(status, 0);
    int32_t line = 1;
    int16_t column = 1;
    CEE_POS(int16_t{1}, int16_t{0}, handle, line, column);
    CEE_INS(int16_t{0}, "X", 1, int16_t{1});
    plat::OpenSpec other;
    other.share = plat::Share::kNone;
    const int32_t held = plat::file_open((tmp_ / "A.TXT"), other);
    ASSERT_GT(held, 0);
    CEENDD(int16_t{0}, status);
    plat::file_close(held);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file("A.TXT"), editor_test::numbered_lines(2));
    char buf[100];
    int16_t length = 0, st = 0;
    CDELES(handle, int32_t{1}, int16_t{1}, buf, sizeof buf, int16_t{100}, length, st);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<int16_t>(length, 0))), "XZeile 1");
    EXPECT_EQ(CDEMOD(int16_t{0}, handle), 1);
    CEDEND();
    recedit::editor_reset();
}

// CEENDD with a save that failed answers 1 and neither closes nor reloads.
TEST_F(EditorTest, LeavingAFileWhoseSaveFailedKeepsItOpenWithItsEdits) {
    for (const int16_t mode : {int16_t{0}, int16_t{1}}) {
        write_file("A.TXT", editor_test::numbered_lines(2));
        script("");
        editor_test::box_keys() = {"j", "<Enter>", "n"};
        int16_t status = -1;
        CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
        ASSERT_EQ(status, 0);
        std::string name = "A.TXT";
        name.resize(60, ' ');
        int16_t handle = 0;
        int32_t count = 0;
        CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
        ASSERT_EQ(status, 0);
        int32_t line = 1;
        int16_t column = 1;
        CEE_POS(int16_t{1}, int16_t{0}, handle, line, column);
        CEE_INS(int16_t{0}, "X", 1, int16_t{1});
        plat::OpenSpec other;
        other.share = plat::Share::kRead;
        const int32_t held = plat::file_open((tmp_ / "A.TXT"), other);
        ASSERT_GT(held, 0);
        CEENDD(mode, status);
        plat::file_close(held);
        EXPECT_EQ(status, 1) << mode;
        EXPECT_TRUE(editor_test::box_keys().empty()) << mode;
        EXPECT_EQ(read_file("A.TXT"), editor_test::numbered_lines(2)) << mode;
        EXPECT_EQ(CEEIZ(int16_t{1}), 1) << mode;
        char buf[100];
        int16_t length = 0, st = 0;
        CDELES(handle, int32_t{1}, int16_t{1}, buf, sizeof buf, int16_t{100}, length, st);
        EXPECT_EQ(st, 0) << mode;
        EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<int16_t>(length, 0))), "XZeile 1") << mode;
        EXPECT_EQ(CDEMOD(int16_t{0}, handle), 1) << mode;
        CEDEND();
        recedit::editor_reset();
    }
}

// The editor's window stands right of and above the screen's centre: the search mask and
// the save question of CEENDD are centred over it, not over the screen.
TEST_F(EditorTest, SearchMaskAndLeavingQuestionStandOverTheEditorsWindow) {
    write_file("A.TXT", editor_test::numbered_lines(3));
    int16_t status = -1;
    CEEDIN(int16_t{1}, int16_t{0}, int16_t{4}, int16_t{1}, int16_t{14}, int16_t{15}, int16_t{64}, status);
    ASSERT_EQ(status, 0);
    std::string name = "A.TXT";
    name.resize(60, ' ');
    int16_t handle = 0;
    int32_t count = 0;
    CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
    ASSERT_EQ(status, 0);
    std::vector<WindowRecord> tops;
    editor_test::steps().assign(100, [&] { tops.push_back(*screen::window_at(screen::window_count())); });
    script("<Alt+F>\n<Alt+X>");
    editor_test::box_keys() = {"<Esc>"};
    CE_EDIT(status);
    ASSERT_GE(tops.size(), 2u);
    const WindowRecord editor = tops[0], mask = tops[1];
    EXPECT_NE(mask.number, editor.number);
    EXPECT_NEAR((mask.left + mask.right) / 2.0, (editor.left + editor.right) / 2.0, 1.0);
    EXPECT_NEAR((mask.top + mask.bottom) / 2.0, (editor.top + editor.bottom) / 2.0, 1.0);

    // CEENDD from a caller whose own window is current: over that window.
    int32_t line = 1;
    int16_t column = 1;
    CEE_POS(int16_t{1}, int16_t{0}, handle, line, column);
    CEE_INS(int16_t{0}, "X", 1, int16_t{1});
    const int16_t own = SWIND(int16_t{1}, int16_t{14}, int16_t{15}, int16_t{64}, int16_t{1}, screen::kOptNoSave);
    ASSERT_GT(own, 0);
    const WindowRecord caller = *screen::window_at(screen::window_count());
    tops.clear();
    editor_test::waits() = 0;
    editor_test::box_keys() = {"n"};
    CEENDD(int16_t{0}, status);
    ASSERT_FALSE(tops.empty());
    const WindowRecord box = tops[0];
    EXPECT_NE(box.number, caller.number);
    EXPECT_NEAR((box.left + box.right) / 2.0, (caller.left + caller.right) / 2.0, 1.0);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, (caller.top + caller.bottom) / 2.0, 1.0);
    RWIND();
    CEDEND();
}

TEST_F(EditorTest, NewFileOpensInTheSecondHalf) {
    write_file("A.TXT", editor_test::numbered_lines(2));
    editor_test::Rows after;
    // Alt+N, "allgemein", the new-file mask (name, 7 characters, Alt+Enter).
    editor_test::steps().resize(11);
    editor_test::steps()[10] = [&] { after = editor_test::top_rows(); };
    script("<Alt+N>\na\nNEU.TXT\n<Alt+Enter>\n<Alt+X>");
    EXPECT_EQ(edit(9, "A.TXT"), 0);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(count_rows(after, "Zeile 2"), 1);  // the first file in the upper half
    EXPECT_EQ(count_rows(after, "Datei NEU.TXT"), 1);
}

// Declining a file of the central project ends the editor with 15, but
// only after the open file's changes were offered for saving.
TEST_F(EditorTest, DecliningACentralFileOffersTheOpenFilesChangesFirst) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(tmp_.path()) / "VELK");
    fs::create_directories(fs::path(tmp_.path()) / "PROJ");
    fs::current_path(fs::path(tmp_.path()) / "VELK");
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    INFOZU(int16_t{1});
    std::ofstream(fs::path(tmp_.path()) / "VELK" / "ZENTRAL.TXT") << "zentral\r\n";
    fs::current_path(fs::path(tmp_.path()) / "PROJ");
    struct Case {
        const char* answer;  // to the save question
        std::string on_disk;
    } cases[] = {
        {"j", "XZeile 1\r\nZeile 2\r\n"},
        {"n", "Zeile 1\r\nZeile 2\r\n"},
    };
    for (const Case& c : cases) {
        write_file("PROJ/A.TXT", editor_test::numbered_lines(2));
        script(std::string("X\n<Ctrl+O>\na\n<Alt+Enter>\n<Enter>\nn\n") + c.answer);
        EXPECT_EQ(edit(9, "A.TXT"), 15) << c.answer;
        EXPECT_TRUE(shown("Sie sind im Begriff eine Datei des zentralen")) << c.answer;
        EXPECT_TRUE(shown("wurde ver")) << c.answer;
        EXPECT_EQ(read_file("PROJ/A.TXT"), c.on_disk) << c.answer;
        recedit::editor_reset();
    }
    fs::current_path(tmp_.path());
}

// A data file made new in the central project's data-file menu carries the
// description given there (from the central project's index, not the
// local one) in its second comment line. Being a central-project file in
// multi-user state, it is never written: "Save as" under its own name and
// leaving it without the question (the partner's mode -2) both offer the
// local copy (mask 542); cancelled, nothing is saved.
TEST_F(EditorTest, ACentralFileIsDescribedFromItsIndexAndNotWritten) {
    namespace fs = std::filesystem;
    const fs::path root = tmp_.path();
    fs::create_directories(root / "VELK");
    fs::create_directories(root / "PROJ");
    fs::current_path(root / "VELK");
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    INFOZU(int16_t{1});
    std::ofstream(root / "VELK" / "STA00103.VLK") << "zentral 3\r\n";
    fs::current_path(root / "PROJ");
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    char local[40];
    std::memset(local, ' ', sizeof local);
    std::memcpy(local, "Hiesig", 6);
    ASSERT_EQ(INFOTWR(int16_t{0}, "STA00104.VLK", 12, local, sizeof local), 0);
    INFOZU(int16_t{1});
    write_file("PROJ/A.TXT", editor_test::numbered_lines(2));
    // New STA00104 in the central menu, then Ctrl+W with the proposed name:
    // the copy's mask, cancelled; leaving without saving.
    script(
        "<Ctrl+O>\ns\n<Enter>\n<Alt+N>\n4\n<Tab>\nZentral\n<Alt+Enter>\nj\n<Ctrl+W>\n<Alt+Enter>\n<Esc>\n<Alt+X>\nn");
    edit(9, "A.TXT");
    EXPECT_TRUE(shown("* Zentral"));
    EXPECT_FALSE(shown("* Hiesig"));
    EXPECT_TRUE(shown("Sichern im lokalen Projekt"));
    EXPECT_EQ(read_file("VELK/STA00104.VLK").find("Zentral"), std::string::npos);
    recedit::editor_reset();

    // Leaving without the question: the same mask, cancelled; nothing is
    // saved, and the file is read again.
    const std::string central = "zentral 3\r\n";
    script("j\n<Esc>");
    int16_t status = -1;
    CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
    ASSERT_EQ(status, 0);
    std::string name = "<VELK>STA00103.VLK";
    name.resize(60, ' ');
    int16_t handle = 0;
    int32_t count = 0;
    CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
    ASSERT_EQ(status, 0);
    int32_t line = 1;
    int16_t column = 1;
    CEE_POS(int16_t{1}, int16_t{0}, handle, line, column);
    CEE_INS(int16_t{0}, "X", 1, int16_t{1});
    CEENDD(int16_t{-2}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file("VELK/STA00103.VLK"), central);
    char buf[100];
    int16_t length = 0, st = 0;
    CDELES(handle, int32_t{1}, int16_t{1}, buf, sizeof buf, int16_t{100}, length, st);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<int16_t>(length, 0))), "zentral 3");
    EXPECT_EQ(CDEMOD(int16_t{0}, handle), 0);
    CEDEND();
    recedit::editor_reset();
    fs::current_path(root);
}

// "Öffnen Projekt VELK" -> "Stationsliste" chooses among the central
// project's files and opens the central one, not the local file of that name.
TEST_F(EditorTest, CentralDataFilesAreChosenAndOpenedInTheCentralProject) {
    namespace fs = std::filesystem;
    const fs::path root = tmp_.path();
    fs::create_directories(root / "VELK");
    fs::create_directories(root / "PROJ");
    fs::current_path(root / "VELK");
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    INFOZU(int16_t{1});
    std::ofstream(root / "VELK" / "STA00103.VLK") << "zentral 3\r\n";
    std::ofstream(root / "PROJ" / "STA00103.VLK") << "hiesig 3\r\n";
    std::ofstream(root / "PROJ" / "STA00105.VLK") << "hiesig 5\r\n";
    fs::current_path(root / "PROJ");
    write_file("PROJ/A.TXT", editor_test::numbered_lines(2));
    script("<Ctrl+O>\ns\n<Enter>\n<Enter>\nj\n<Alt+X>");
    edit(9, "A.TXT");
    EXPECT_TRUE(shown("Sie sind im Begriff eine Datei des zentralen"));
    EXPECT_TRUE(shown("zentral 3"));
    EXPECT_FALSE(shown("hiesig"));
    EXPECT_EQ(fs::current_path(), root / "PROJ");
    fs::current_path(root);
}

// The file open already, chosen again in "Öffnen", is a second view of its
// one store: an edit and a save in each half keep both edits. So is the
// other half's file chosen with two files open; save as onto the other
// half's file is refused and writes nothing.
TEST_F(EditorTest, AFileOpenAlreadyIsShownAgainNotLoadedAgain) {
    constexpr char kOpenSta[] = "<Alt+O>\ns\n<Enter>\n<Enter>\n";
    constexpr char kEditBoth[] = "L\n<Alt+W>\n<Alt+R>\nU\n<Alt+W>\n<Alt+X>";
    struct Case {
        const char* first;  // the file the editor starts with
        std::string keys;
        const char* sta;  // STA00103.VLK after
    } cases[] = {
        {"STA00103.VLK", std::string(kOpenSta) + kEditBoth, "ULeins\r\nzwei\r\n"},
        // STA00103.VLK in the lower half, B.TXT active: chosen again, it
        // takes B.TXT's place as a second view.
        {"B.TXT", std::string(kOpenSta) + "<Alt+R>\n" + kOpenSta + kEditBoth, "ULeins\r\nzwei\r\n"},
        // Save as from B.TXT onto the other half's file: told, the mask
        // again, cancelled.
        {"B.TXT", std::string(kOpenSta) + "<Alt+R>\nX\n<Ctrl+W>\nSTA00103.VLK\n<Alt+Enter>\n<Enter>\n<Esc>\n<Alt+X>\nn",
         "eins\r\nzwei\r\n"},
    };
    for (const Case& c : cases) {
        write_file("STA00103.VLK", "eins\r\nzwei\r\n");
        write_file("B.TXT", "b\r\n");
        script(c.keys);
        edit(9, c.first);
        EXPECT_EQ(read_file("STA00103.VLK"), c.sta) << c.keys;
        EXPECT_EQ(read_file("B.TXT"), "b\r\n") << c.keys;
        recedit::editor_reset();
    }
    EXPECT_TRUE(shown("STA00103.VLK ist in der anderen"));
}

// The central project's folder by any of its names ("<VELK>", "<>",
// "<PLOT>"): its file information comes from the central index, and in
// multi-user state the file is asked for once and never written there, nor
// is a copy saved under such a name.
TEST_F(EditorTest, EveryNameOfTheCentralFolderCountsAsCentral) {
    namespace fs = std::filesystem;
    const fs::path root = tmp_.path();
    fs::create_directories(root / "VELK");
    fs::create_directories(root / "PROJ");
    fs::current_path(root / "VELK");
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    char d[40];
    std::memset(d, ' ', sizeof d);
    std::memcpy(d, "Zentrale Achse", 14);
    ASSERT_EQ(INFOTWR(int16_t{0}, "STA00103.VLK", 12, d, sizeof d), 0);
    INFOZU(int16_t{1});
    const std::string central = "zentral 3\r\n";
    std::ofstream(root / "VELK" / "STA00103.VLK") << central;
    fs::current_path(root / "PROJ");
    write_file("PROJ/A.TXT", editor_test::numbered_lines(2));
    struct Case {
        const char* file;
        const char* keys;
    } cases[] = {
        // Asked before opening; the information box; an edit saved: the copy's mask, cancelled.
        {"<VELK>STA00103.VLK", "<Alt+H>\nd\n<Enter>\nX\n<Alt+W>\n<Esc>\n<Alt+X>\nn"},
        {"<>STA00103.VLK", "<Alt+H>\nd\n<Enter>\nX\n<Alt+W>\n<Esc>\n<Alt+X>\nn"},
        {"<PLOT>STA00103.VLK", "<Alt+H>\nd\n<Enter>\nX\n<Alt+W>\n<Esc>\n<Alt+X>\nn"},
        // Save as onto a name of the central folder: the copy's mask, where
        // such a name is refused again (a beep), then cancelled.
        {"A.TXT", "X\n<Ctrl+W>\n<>STA00103.VLK\n<Alt+Enter>\n<>B.TXT\n<Alt+Enter>\n<Esc>\n<Alt+X>\nn"},
    };
    for (const Case& c : cases) {
        const int32_t beeps = screen::beep_count();
        const bool to_central = std::string(c.file) != "A.TXT";
        script(c.keys);
        // The question before the first file is opened, asked once.
        if (to_central) editor_test::box_keys() = {"j"};
        edit(9, c.file);
        EXPECT_EQ(shown("Sie sind im Begriff eine Datei des zentralen"), to_central) << c.file;
        if (to_central) {
            EXPECT_TRUE(shown("Zentrale Achse")) << c.file;
        }
        EXPECT_TRUE(shown("Sichern im lokalen Projekt")) << c.file;
        if (!to_central) {
            EXPECT_GE(screen::beep_count() - beeps, 1) << c.file;
        }
        EXPECT_EQ(read_file("VELK/STA00103.VLK"), central) << c.file;
        EXPECT_FALSE(fs::exists(root / "VELK" / "B.TXT")) << c.file;
        recedit::editor_reset();
    }
    fs::current_path(root);
}

// A new data file made in the data-file menu of "Öffnen" is opened and
// gets its comment lines like one made with "Neu".
TEST_F(EditorTest, ADataFileMadeInTheOpenMenuIsOpenedWithItsCommentLines) {
    write_file("STA00103.VLK", "drei\r\n");
    write_file("A.TXT", editor_test::numbered_lines(2));
    script("<Alt+O>\ns\n<Enter>\n<Alt+N>\n4\n<Tab>\nVier\n<Alt+Enter>\n<Alt+X>\nN");
    edit(9, "A.TXT");
    EXPECT_TRUE(shown("* STA00104.VLK vom"));
    EXPECT_TRUE(shown("Datei STA00104.VLK"));
}

TEST_F(EditorTest, NewPlotFileGetsItsCommentLines) {
    write_file("A.TXT", editor_test::numbered_lines(2));
    editor_test::Rows after;
    editor_test::steps().resize(12);
    editor_test::steps()[11] = [&] { after = editor_test::top_rows(); };
    // Leaving asks about the new file's comment lines: not saved.
    script("<Alt+N>\nl\nPLOT.PLV\n<Alt+Enter>\n<Alt+X>\nN");
    edit(9, "A.TXT");
    EXPECT_EQ(count_rows(after, "* PLOT.PLV vom"), 1);
}

TEST_F(EditorTest, NewDataFileIsNamedFromAlignmentAndNumber) {
    ASSERT_GE(INFOAUF(int16_t{1}), 0);  // where the descriptions go
    write_file("A.TXT", editor_test::numbered_lines(2));
    editor_test::Rows after;
    // Alt+N, "Stationsliste", the mask: alignment 1 with its description,
    // file 3 with its description (27 keys), then the editor again.
    editor_test::steps().resize(28);
    editor_test::steps()[27] = [&] { after = editor_test::top_rows(); };
    script("<Alt+N>\ns\n1\n<Tab>\nAchse eins\n<Tab>\n3\n<Tab>\nStationen\n<Alt+Enter>\n<Alt+X>\nN");
    edit(9, "A.TXT");
    EXPECT_EQ(count_rows(after, "* STA00103.VLK vom"), 1);
    EXPECT_EQ(count_rows(after, "Datei STA00103.VLK"), 1);
    INFOZU(int16_t{1});
}

TEST_F(EditorTest, FileInformationShowsNameAndSize) {
    write_file("A.TXT", editor_test::numbered_lines(2));
    script("<Alt+H>\nd\n<Enter>\n<Alt+X>");
    edit(9, "A.TXT");
    EXPECT_TRUE(shown("Datei-Informationen"));
    EXPECT_TRUE(shown("A.TXT"));
    EXPECT_TRUE(shown("18 Bytes"));
}

// A file of a subfolder has no record of the project's index: the box does
// not show the record of the project's file of the same name.
TEST_F(EditorTest, FileInformationOfAFileInASubfolderShowsNoOtherFilesRecord) {
    ASSERT_GE(INFOAUF(int16_t{1}), 0);
    write_file("B.TXT", "hier\r\n");
    const char description[] = "Die andere B";
    INFOTWR(int16_t{0}, "B.TXT", 5, description, static_cast<int32_t>(std::strlen(description)));
    std::filesystem::create_directories(std::filesystem::path(tmp_.path()) / "SUB");
    write_file("SUB/B.TXT", "unten\r\n");
    script("<Alt+H>\nd\n<Enter>\n<Alt+X>");
    edit(9, "SUB\\B.TXT");
    INFOZU(int16_t{1});
    EXPECT_TRUE(shown("Datei-Informationen"));
    EXPECT_TRUE(shown("unten"));
    EXPECT_FALSE(shown("Die andere B"));
}

// The dates of the file index in the system's forms: "dd.mm.yy hh:mm:ss".
TEST_F(EditorTest, FileInformationShowsTheIndexDatesInTheSystemsForm) {
    ASSERT_GE(INFOAUF(int16_t{1}), 0);
    write_file("A.TXT", editor_test::numbered_lines(2));
    const char description[] = "Liste A";
    INFOTWR(int16_t{0}, "A.TXT", 5, description, static_cast<int32_t>(std::strlen(description)));
    script("<Alt+H>\nd\n<Enter>\n<Alt+X>");
    edit(9, "A.TXT");
    INFOZU(int16_t{1});
    const std::regex form("Erstellt am: +[0-3][0-9]\\.[01][0-9]\\.[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] *$");
    bool seen = false;
    for (const editor_test::Rows& rows : editor_test::seen())
        for (const std::string& r : rows) seen = seen || std::regex_search(r, form);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(shown("Liste A"));
}

int16_t g_insert_object = 0;
// A partner that gives the insert-menu object as the line object of the file.
int32_t partner(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    return message == 504 ? g_insert_object : 0;
}

TEST_F(EditorTest, InsertMenusFollowTheOwnersSelection) {
    // The owner offers two items of "Einfügen" and none of "Tabellen".
    constexpr int16_t kSelection = 20650;
    std::string records;
    for (int16_t command : {5613, 5610}) {
        char r[6] = {};
        velk::put_le16(reinterpret_cast<uint8_t*>(r), static_cast<uint16_t>(command));
        records.append(r, 6);
    }
    std::vector<velk::texttab::Text> texts = {{kSelection, records}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error)) << error;
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    ASSERT_GE(velk::texts::register_table(0x5E1EC7, table.data(), static_cast<uint32_t>(table.size())), 0);

    g_insert_object = CEM_EINF(int16_t{0}, kSelection, int16_t{0});
    ASSERT_GT(g_insert_object, 0);
    const int16_t zero = 0, size = sizeof(screen::PozHeader);
    const PozHandler h = partner;
    const int16_t owner = POZ_NEU(zero, h, zero, zero, size);
    ASSERT_GT(owner, 0);
    write_file("A.TXT", editor_test::numbered_lines(2));
    std::string bar;
    editor_test::steps().resize(1);
    editor_test::steps()[0] = [&] { bar = editor_test::top_rows().at(0); };
    script("<Alt+X>");
    std::string name = "A.TXT";
    name.resize(60, ' ');
    int16_t status = -1;
    RECEDIT_OBJ(int16_t{9}, name.data(), 60, owner, status);
    EXPECT_EQ(status, 0);
    const size_t view = bar.find("Anzeigen"), insert = bar.find("Einf"), help = bar.find("Hilfe");
    ASSERT_NE(insert, std::string::npos) << bar;
    EXPECT_LT(view, insert);
    EXPECT_LT(insert, help);
    EXPECT_EQ(bar.find("Tabellen"), std::string::npos) << bar;
    POZ_LOE(owner);
    POZ_LOE(g_insert_object);
    velk::texts::unregister_table(0x5E1EC7);
}

}  // namespace

namespace {

bool shown_anywhere(const std::string& part) {
    for (const editor_test::Rows& rows : editor_test::seen())
        for (const std::string& r : rows)
            if (r.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

// Saving at the end with one allocation refused on the way, for each
// allocation from the answer "Ja" on until a save goes through: a save the
// store gave up for want of memory is told, the editor stays with the
// edits, and the next "Ende" writes them.
TEST_F(EditorTest, ASaveRefusedForMemoryIsToldAndKeepsTheEdits) {
    constexpr char kTold[] = "konnte nicht geschrieben werden: zu wenig Speicher";
    int told = 0;
    for (int64_t k = 1; k < 200; ++k) {
        SCOPED_TRACE(k);
        write_file("S.TXT", "alt\r\n");
        bool armed = false;
        editor_test::steps().assign(40, [&armed, k] {
            const editor_test::Rows rows = editor_test::top_rows();
            if (armed || rows.empty() || rows[0].find("wurde ver") == std::string::npos) return;
            plat::alloc_fail_arm(k, true);
            armed = true;
        });
        script("<End>\n'X\n<Alt+X>\n<Alt+X>");
        editor_test::box_keys() = {"j", "<Enter>", "j"};
        edit(9, "S.TXT");
        const bool fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        recedit::editor_reset();
        if (shown_anywhere(kTold)) {
            ++told;
            EXPECT_EQ(read_file("S.TXT"), "altX\r\n") << "the edits stayed for the next save";
        }
        if (!fired) break;  // the whole end went through before the k-th
        // A first save that went through: every later refusal comes after it.
        int questions = 0;
        for (const editor_test::Rows& rows : editor_test::seen())
            questions += !rows.empty() && rows[0].find("wurde ver") != std::string::npos;
        if (questions == 1 && read_file("S.TXT") == "altX\r\n") break;
    }
    EXPECT_GT(told, 0) << "no refusal reached the store's write";
}
