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
