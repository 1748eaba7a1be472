// Search, replace and go to line: the masks driven by keys.
#include "editor_fixture.h"

using editor_test::EditorTest;

namespace {

// Dialog keys, one event each (typed texts split into characters).
std::deque<std::string> dialog_keys(std::initializer_list<std::string> items) {
    std::deque<std::string> out;
    for (const std::string& item : items) {
        if (!item.empty() && item[0] == '<') {
            out.push_back(item);
            continue;
        }
        // A leading ' types the rest of a script line as it stands.
        for (char c : item) out.push_back(c == ' ' ? std::string("<Space>") : "'" + std::string(1, c));
    }
    return out;
}

struct SearchCase {
    const char* name;
    std::deque<std::string> keys;
    int32_t line;
    int32_t column;
};

TEST_F(EditorTest, SearchFindsQuotedTextWithItsBlanks) {
    const SearchCase cases[] = {
        {"a quoted text keeps its trailing blank", dialog_keys({"\"a \"", "<Alt+V>", "<Esc>"}), 3, 1},
        {"without quotes the trailing blank goes", dialog_keys({"a ", "<Alt+V>", "<Esc>"}), 2, 2},
        {"a quoted leading blank", dialog_keys({"' b'", "<Alt+V>", "<Esc>"}), 3, 2},
        {"case is ignored by default", dialog_keys({"XA", "<Alt+V>", "<Esc>"}), 2, 1},
        {"backwards from the end", dialog_keys({"b", "<Alt+R>", "<Esc>"}), 4, 1},
        // "Ja" in the yes/no field: without marks only the cursor line.
        {"marked range only: not in the cursor line", dialog_keys({"a", "<Tab>", "j", "<Alt+V>", "<Enter>", "<Esc>"}),
         1, 1},
        {"marked range only: in the cursor line", dialog_keys({"in", "<Tab>", "j", "<Alt+V>", "<Esc>"}), 1, 2},
    };
    for (const SearchCase& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});  // no search text kept
        write_file("S.TXT", "eins\r\nxa\r\na b\r\nbz\r\n");
        // The cursor to line 1, or to the end for the backward search.
        script(std::string(c.line == 4 ? "<End>\n<End>\n<End>\n" : "") + "<Alt+F>\n<Alt+X>");
        editor_test::box_keys() = c.keys;
        edit(9, "S.TXT");
        EXPECT_EQ(CEEIZ(int16_t{1}), c.line) << c.name;
        EXPECT_EQ(CEEIZ(int16_t{12}), c.column) << c.name;
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, AltITakesTheWordAtTheCursorIntoTheSearchText) {
    CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
    write_file("W.TXT", "abc foo,bar baz\r\nxx bar\r\n");
    // The cursor into "bar" (column 10); the word found again from there is
    // the one in line 2, where a typed Z goes in front of it.
    script("<Right>\n<Right>\n<Right>\n<Right>\n<Right>\n<Right>\n<Right>\n<Right>\n<Right>\n<Alt+F>\nZ\n<Alt+X>\nJ");
    editor_test::box_keys() = {"<Alt+I>", "<Alt+V>", "<Esc>"};
    edit(9, "W.TXT");
    EXPECT_EQ(read_file("W.TXT"), "abc foo,bar baz\r\nxx Zbar\r\n");
}

TEST_F(EditorTest, ReplaceBeforeASearchBeepsAndChangesNothing) {
    write_file("R.TXT", "alt alt\r\n");
    const int32_t beeps = screen::beep_count();
    script("<Ctrl+F>\n<Alt+X>");
    editor_test::box_keys() = dialog_keys({"alt", "<Tab>", "neu", "<Alt+E>", "<Esc>"});
    edit(9, "R.TXT");
    EXPECT_GT(screen::beep_count(), beeps);
    EXPECT_EQ(read_file("R.TXT"), "alt alt\r\n");
}

TEST_F(EditorTest, ReplaceAfterASearchAndGlobalReplace) {
    struct Case {
        const char* name;
        std::deque<std::string> keys;
        std::string after;
    } cases[] = {
        {"one replacement after a search", dialog_keys({"alt", "<Tab>", "neu", "<Alt+V>", "<Alt+E>", "<Esc>"}),
         "neu alt\r\nAlt\r\n"},
        {"global replacement, case ignored", dialog_keys({"alt", "<Tab>", "neu", "<Alt+G>"}), "neu neu\r\nneu\r\n"},
        {"a quoted empty replacement deletes", dialog_keys({"\"alt \"", "<Tab>", "\"\"", "<Alt+G>"}), "alt\r\nAlt\r\n"},
    };
    for (const Case& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
        write_file("R.TXT", "alt alt\r\nAlt\r\n");
        script("<Ctrl+F>\n<Alt+X>");
        editor_test::box_keys() = c.keys;
        editor_test::box_keys().push_back("j");
        edit(9, "R.TXT");
        EXPECT_EQ(read_file("R.TXT"), c.after) << c.name;
        recedit::editor_reset();
    }
}

// Backwards after a replacement the next search starts before it: a
// replacement holding the search text is not replaced again, and an empty
// one skips no match.
TEST_F(EditorTest, BackwardSearchAfterAReplacementStartsBeforeIt) {
    struct Case {
        const char* name;
        const char* file;
        const char* with;
        int rounds;
        std::string after;
    } cases[] = {
        {"replacement holding the text", "A A A\r\n", "ABB", 3, "ABB ABB ABB\r\n"},
        {"empty replacement", "AA\r\n", "\"\"", 2, "\r\n"},
    };
    for (const Case& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
        write_file("B.TXT", c.file);
        script("<End>\n<Ctrl+F>\n<Alt+X>");
        auto keys = dialog_keys({"A", "<Tab>", c.with});
        for (int i = 0; i < c.rounds; ++i) {
            keys.push_back("<Alt+R>");
            keys.push_back("<Alt+E>");
        }
        keys.push_back("<Esc>");
        keys.push_back("j");
        editor_test::box_keys() = keys;
        edit(9, "B.TXT");
        EXPECT_EQ(read_file("B.TXT"), c.after) << c.name;
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, ReplacementIsCutAtColumn1024) {
    const std::string head(1020, 'x');
    write_file("L.TXT", head + "abc\r\nabc\r\n");
    script("<Ctrl+F>\n<Alt+X>");
    editor_test::box_keys() = dialog_keys({"abc", "<Tab>", "1234567890", "<Alt+G>", "j"});
    edit(9, "L.TXT");
    EXPECT_EQ(read_file("L.TXT"), head + "1234\r\n1234567890\r\n");
}

TEST_F(EditorTest, GoToLineAndNotFound) {
    write_file("G.TXT", editor_test::numbered_lines(200));
    script("<Alt+G>\n<Alt+X>");
    editor_test::box_keys() = dialog_keys({"<Home>", "150", "<Enter>", "<Enter>"});
    edit(9, "G.TXT");
    EXPECT_EQ(CEEIZ(int16_t{1}), 150);
    recedit::editor_reset();
    // A text that is not there: the message, then the mask again.
    script("<Alt+F>\n<Alt+X>");
    editor_test::box_keys() = dialog_keys({"fehlt", "<Alt+V>", "<Enter>", "<Esc>"});
    edit(9, "G.TXT");
    EXPECT_EQ(CEEIZ(int16_t{1}), 1);
    EXPECT_NE(protocol().find("Editor Ende"), std::string::npos);
}

}  // namespace
