// The column command: a text inserted before, or written over, a column of
// every line (an empty line is padded up to the column).
#include "editor_fixture.h"

using editor_test::EditorTest;

namespace {

TEST_F(EditorTest, ColumnTextIsInsertedOrWrittenOverEveryLine) {
    struct Case {
        const char* name;
        const char* keys;  // before Ctrl+S
        std::string after;
    } cases[] = {
        {"inserted before column 2", "", "a--bc\r\n --\r\nd--ef\r\n"},
        {"written over column 2", "<Insert>\n", "a--\r\n --\r\nd--\r\n"},
    };
    for (const Case& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
        write_file("C.TXT", "abc\r\n\r\ndef\r\n");
        // A key waiting at each line brings the stop question: no.
        script(std::string(c.keys) + "<Ctrl+S>\nq\nq\nq\n<Alt+X>");
        editor_test::box_keys() = {"'-", "'-",      "<Tab>",   "<Home>", "<Delete>", "<Delete>", "<Delete>", "<Delete>",
                                   "'2", "<Enter>", "<Enter>", "n",      "n",        "n",        "j"};
        edit(9, "C.TXT");
        EXPECT_EQ(read_file("C.TXT"), c.after) << c.name;
        recedit::editor_reset();
    }
}

// The mask tells the two modes apart: its title names what the command
// does, above the text and column fields (the screen as the user sees it
// while the mask waits).
TEST_F(EditorTest, TheColumnMaskNamesInsertOrOverwrite) {
    struct Case {
        const char* keys;
        const char* title;
    } cases[] = {{"", "Einf\x81gen einer Spalte"}, {"<Insert>\n", "Ersetzen einer Spalte"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        write_file("C.TXT", "abc\r\n");
        std::vector<std::string> screen;
        // Each wait: the whole screen as displayed, row by row.
        editor_test::steps().assign(20, [&] {
            std::string all;
            for (int16_t r = 0; r < 25; ++r) {
                for (int16_t col = 0; col < 80; ++col) {
                    uint8_t ch = ' ';
                    uint16_t attribute = 0;
                    all.push_back(screen::screen_cell(r, col, ch, attribute) ? static_cast<char>(ch) : ' ');
                }
                all.push_back('|');
            }
            screen.push_back(all);
        });
        script(std::string(c.keys) + "<Ctrl+S>\n<Alt+X>");
        editor_test::box_keys() = {"<Esc>"};
        edit(9, "C.TXT");
        bool shown = false;
        for (const std::string& all : screen) {
            const size_t title = all.find(c.title);
            const size_t text = all.find(" Text:");
            shown = shown || (title != std::string::npos && text != std::string::npos && title < text &&
                              all.find("Spalte:", text) != std::string::npos);
        }
        EXPECT_TRUE(shown);
        EXPECT_EQ(read_file("C.TXT"), "abc\r\n");
        recedit::editor_reset();
    }
}

// A column appended at the line ends (column -1 in insert mode) and taken
// back with F9: the lines are as they were, their starts untouched.
TEST_F(EditorTest, AColumnAppendedAtTheLineEndsIsTakenBackFromThere) {
    const std::string before = "abc\r\ndefg\r\nh\r\n";
    CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
    write_file("E.TXT", before);
    editor_test::box_keys() = {"';",       "'X",       "<Delete>", "<Delete>", "<Tab>", "<Home>",
                               "<Delete>", "<Delete>", "<Delete>", "<Delete>", "'-",    "'1",
                               "<Enter>",  "<Enter>",  "n",        "n",        "n"};
    script("<Ctrl+S>\nq\nq\nq\n<F9>\n<Alt+W>\n<Alt+X>");
    edit(9, "E.TXT");
    bool appended = false;
    for (const editor_test::Rows& rows : editor_test::seen())
        for (const std::string& r : rows) appended = appended || r.find("defg;X") != std::string::npos;
    EXPECT_TRUE(appended) << "the column stood at the line ends";
    EXPECT_EQ(read_file("E.TXT"), before);
}

// A quoted column text with trailing blanks, appended at the line ends:
// the blanks go with the line's, and F9 takes back only what stayed.
TEST_F(EditorTest, AnAppendedColumnWithTrailingBlanksIsTakenBackExactly) {
    const std::string before = "abc\r\ndefg\r\nh\r\n";
    for (const char* text : {"\"X  \"", "\"   \""}) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
        write_file("E.TXT", before);
        editor_test::box_keys().clear();
        for (const char* c = text; *c != '\0'; ++c) editor_test::box_keys().push_back(std::string("'") + *c);
        for (const char* k : {"<Delete>", "<Delete>", "<Delete>", "<Delete>", "<Delete>", "<Tab>", "<Home>", "<Delete>",
                              "<Delete>", "<Delete>", "<Delete>", "'-", "'1", "<Enter>", "<Enter>", "n", "n", "n"})
            editor_test::box_keys().push_back(k);
        script("<Ctrl+S>\nq\nq\nq\n<F9>\n<Alt+W>\n<Alt+X>");
        edit(9, "E.TXT");
        bool appended = false;
        for (const editor_test::Rows& rows : editor_test::seen())
            for (const std::string& r : rows) appended = appended || r.find("defgX ") != std::string::npos;
        EXPECT_EQ(appended, text[1] == 'X') << text;
        EXPECT_EQ(read_file("E.TXT"), before) << text;
        recedit::editor_reset();
    }
    // The mask keeps its last text for the next command: a short one again.
    editor_test::box_keys() = {"';",    "'X",      "<Delete>", "<Delete>", "<Delete>", "<Delete>", "<Delete>",
                               "<Tab>", "<Home>",  "<Delete>", "<Delete>", "<Delete>", "<Delete>", "'-",
                               "'1",    "<Enter>", "<Enter>",  "n",        "n",        "n",        "n"};
    script("<Ctrl+S>\nq\nq\nq\n<Alt+X>");
    edit(9, "E.TXT");
    EXPECT_EQ(read_file("E.TXT"), before);
}

// A line longer than the editor's line buffer keeps its tail when a column
// is written over it, and F9 gives the line back whole.
TEST_F(EditorTest, AColumnWrittenOverALongLineKeepsItsTail) {
    std::string longest;
    for (int i = 0; longest.size() < 1100; ++i) longest += std::to_string(i % 10);
    const std::string before = longest + "\r\nab\r\n";
    struct Case {
        const char* name;
        const char* keys;  // after the command
        std::string after;
    } cases[] = {
        {"written over", "", longest.substr(0, 1) + "-" + longest.substr(2) + "\r\na-\r\n"},
        {"taken back", "<F9>\n", before},
    };
    for (const Case& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
        write_file("L.TXT", before);
        editor_test::box_keys() = {"'-",       "<Delete>", "<Delete>", "<Tab>",    "<Home>",
                                   "<Delete>", "<Delete>", "<Delete>", "<Delete>", "'2",
                                   "<Enter>",  "<Enter>",  "n",        "n",        "j"};
        script(std::string("<Insert>\n<Ctrl+S>\nq\nq\n") + c.keys + "<Alt+X>");
        edit(9, "L.TXT");
        EXPECT_EQ(read_file("L.TXT"), c.after) << c.name;
        recedit::editor_reset();
    }
}

// The status line names the line the column command is at while it runs,
// also while its stop question waits.
TEST_F(EditorTest, TheColumnCommandsLineStandsInTheStatusLine) {
    CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
    write_file("S.TXT", "a\r\nb\r\nc\r\n");
    editor_test::box_keys() = {"'-",       "<Delete>", "<Delete>", "<Tab>", "<Home>",  "<Delete>",
                               "<Delete>", "<Delete>", "<Delete>", "'2",    "<Enter>", "<Enter>",
                               "n",        "n",        "n",        "j"};
    // The editor's own rows (its cell store: the question box covers the
    // status line on the screen).
    std::vector<std::string> screens;
    editor_test::steps().assign(100, [&] {
        std::string all;
        for (int16_t i = 1; i <= screen::window_count(); ++i) {
            const WindowRecord& w = *screen::window_at(i);
            if (w.right - w.left < 70) continue;
            for (int16_t r = 0; r < w.bottom - w.top - 1; ++r) all += screen::window_row(w.number, r) + "|";
        }
        screens.push_back(all);
    });
    script("<Ctrl+S>\nq\nq\nq\n<Alt+X>");
    edit(9, "S.TXT");
    int shown = 0;
    for (const std::string& s : screens) shown += s.find("Spalte einf") != std::string::npos ? 1 : 0;
    EXPECT_EQ(shown, 3);  // at each line's stop question, and gone afterwards
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back().find("Spalte einf"), std::string::npos);
    EXPECT_EQ(read_file("S.TXT"), "a-\r\nb-\r\nc-\r\n");
}

TEST_F(EditorTest, TheStopKeyEndsTheColumnCommandAtTheLineAsked) {
    const std::string before = "a\r\nb\r\nc\r\nd\r\ne\r\n";
    struct Case {
        const char* name;
        int stop_at;       // the line whose stop question is answered yes (0: none)
        const char* keys;  // after the command
        std::string after;
    } cases[] = {
        {"never stopped", 0, "", "a-\r\nb-\r\nc-\r\nd-\r\ne-\r\n"},
        {"stopped at line 1", 1, "", before},
        {"stopped at line 3", 3, "", "a-\r\nb-\r\nc\r\nd\r\ne\r\n"},
        {"stopped at line 3, then taken back", 3, "<F9>\n", before},
    };
    for (const Case& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
        write_file("S.TXT", before);
        // Text "-" (what the field kept is deleted) before column 2; a key
        // waits at each line up to the one stopped at, and its stop
        // question is answered.
        editor_test::box_keys() = {"'-",       "<Delete>", "<Delete>", "<Tab>", "<Home>",  "<Delete>",
                                   "<Delete>", "<Delete>", "<Delete>", "'2",    "<Enter>", "<Enter>"};
        std::string keys = "<Ctrl+S>\n";
        for (int n = 1; n <= (c.stop_at == 0 ? 5 : c.stop_at); ++n) {
            keys += "q\n";
            editor_test::box_keys().push_back(n == c.stop_at ? "j" : "n");
        }
        editor_test::box_keys().push_back("j");  // saved
        script(keys + c.keys + "<Alt+X>");
        edit(9, "S.TXT");
        EXPECT_EQ(read_file("S.TXT"), c.after) << c.name;
        recedit::editor_reset();
    }
}

}  // namespace
