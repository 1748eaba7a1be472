// The editor's keys, cursor and screen: edits of the current line through
// key scripts, the 1024-column limit, line numbers and cursor placement.
#include "editor_fixture.h"

#include "velk/dates.h"
#include "velk/le.h"

using editor_test::EditorTest;

namespace {

// In keys a line break ends each script entry: an entry in angle brackets is one key, other text
// such as XY is typed character by character.
struct KeyCase {
    const char* name;
    const char* keys;
    const char* after;  // the saved file
};

TEST_F(EditorTest, KeysEditTheCurrentLine) {
    const KeyCase cases[] = {
        {"Enter breaks the line at the cursor", "<Right>\n<Enter>", "a\r\nbc\r\ndef\r\n"},
        {"Backspace at column 1 joins with the line above", "<Down>\n<Backspace>", "abcdef\r\n"},
        {"Delete at the line end joins the next line", "<End>\n<Delete>", "abcdef\r\n"},
        {"Ctrl+D without marks deletes the character", "<Ctrl+D>", "bc\r\ndef\r\n"},
        {"Backspace at line 1, column 1 does nothing", "<Backspace>", "abc\r\ndef\r\n"},
        {"Insert switches to overwrite", "<Insert>\nXY", "XYc\r\ndef\r\n"},
        {"typing inserts in insert mode", "XY", "XYabc\r\ndef\r\n"},
        {"F10 deletes to the line end", "<Right>\n<F10>", "a\r\ndef\r\n"},
        {"F9 restores the changed line", "X\n<F9>", "abc\r\ndef\r\n"},
        {"F9 takes back a line break", "<Right>\n<Enter>\n<F9>\n<F9>", "abc\r\ndef\r\n"},
        {"Home twice, End thrice", "<End>\n<End>\n<End>\nZ\n<Home>\n<Home>\n<Home>\nA", "Aabc\r\ndefZ\r\n"},
    };
    for (const KeyCase& c : cases) {
        // The case with the Insert key leaves overwrite mode behind, which would spoil the typing
        // case right after it.
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});  // insert mode again
        write_file("K.TXT", "abc\r\ndef\r\n");
        script(std::string(c.keys) + "\n<Alt+X>");
        // Queued for every case to answer a question on leaving, also for those whose text ends up
        // unchanged; whether the key was used is not checked.
        editor_test::box_keys() = {"j"};
        edit(9, "K.TXT");
        // EXPECT and not ASSERT, so a failed case still reaches the reset below and the remaining
        // cases run.
        EXPECT_EQ(read_file("K.TXT"), c.after) << c.name;
        recedit::editor_reset();
    }
}

// The second line is there to show that nothing pushed out of the full first line runs over into
// it.
TEST_F(EditorTest, TypingAtColumn1024OfAFullLineChangesNothingBeyondIt) {
    const std::string full(1024, 'a');
    struct Case {
        const char* keys;
        std::string first_line;
    } cases[] = {
        {"<End>\nX", full},                                    // insert mode: refused
        {"<Insert>\n<End>\nX", std::string(1023, 'a') + "X"},  // overwrite: the last column
        {"<End>\n<Right>\n<Right>\nXY", full},
    };
    for (const Case& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
        write_file("F.TXT", full + "\r\nzwei\r\n");
        // The counter runs on through the cases, so each one compares with its own starting value.
        const int32_t beeps = screen::beep_count();
        script(std::string(c.keys) + "\n<Alt+X>");
        editor_test::box_keys() = {"j"};
        edit(9, "F.TXT");
        EXPECT_EQ(read_file("F.TXT"), c.first_line + "\r\nzwei\r\n") << c.keys;
        // Only a refused key has to beep. The overwrite case changes column 1024 from a to X, and
        // nothing is claimed about its beeps.
        if (c.first_line == full) {
            EXPECT_GT(screen::beep_count(), beeps) << c.keys;
        }
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, LineNumbersCountOnFromZeroAbove9999) {
    // The settings record has 166 bytes, and the last value, at offset 164, fills its final two.
    // Fields not set here stay blank.
    uint8_t rec[166];
    std::memset(rec, ' ', sizeof rec);
    velk::put_le16(rec, 7500);
    velk::put_le16(rec + 2, 7);  // line numbers shown
    velk::put_le16(rec + 164, 1024);
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{12110}, rec, int16_t{166}), 0);
    write_file("N.TXT", editor_test::numbered_lines(10005));
    editor_test::steps() = {[] {
        int32_t line = 10001;
        int16_t column = 1;
        CEE_POS(int16_t{1 + 256}, int16_t{1}, int16_t{0}, line, column);
    }};
    script("<Down>\n<Alt+X>");
    edit(11, "N.TXT");
    ASSERT_GE(editor_test::seen().size(), 2u);
    const editor_test::Rows& rows = editor_test::seen()[1];
    // The number takes four columns and a colon, so only the last four digits count: 10001 shows
    // as 1 and 10002 as 2. The text row count starts at 1 here, as row 0 holds no line of the
    // file.
    EXPECT_EQ(rows.at(1).substr(0, 16), "   1:Zeile 10001");
    EXPECT_EQ(rows.at(2).substr(0, 16), "   2:Zeile 10002");
}

TEST_F(EditorTest, CursorPlacementNeverStartsTheViewBeforeLine1) {
    write_file("P.TXT", editor_test::numbered_lines(100));
    struct Case {
        int16_t placement;
        int32_t line;
        int32_t first_shown;
    } cases[] = {
        {3, 5, 1},    // the middle row: the view cannot start before line 1
        {3, 50, 40},  // line 50 on the middle row of 20
        {1, 50, 50},  // the top row
        {2, 50, 31},  // the bottom row
        {0, 5, 1},    // visible: the view stays
    };
    for (const Case& c : cases) {
        int32_t first = 0;
        std::string top, bottom;
        editor_test::steps() = {[&] {
            int32_t line = c.line;
            int16_t column = 1;
            CEE_POS(int16_t{1 + 256}, c.placement, int16_t{0}, line, column);
            // Asked in the same step, directly after the placement, so no later key can have moved
            // the view.
            first = CEEIZ(int16_t{0});
        }};
        script("<Alt+X>");
        edit(11, "P.TXT");  // full screen: 20 text rows
        EXPECT_EQ(first, c.first_shown) << c.placement << " " << c.line;
        ASSERT_GE(editor_test::seen().size(), 1u);
        recedit::editor_reset();
        // With the list emptied here, seen()[1] in the last part of the test is the second wait of
        // that run and not a screen of an earlier case.
        editor_test::seen().clear();
        editor_test::waits() = 0;
    }
    // Shown: line 5 of 100 in the middle of 20 rows gives lines 1 to 20.
    editor_test::steps() = {[] {
        int32_t line = 5;
        int16_t column = 1;
        CEE_POS(int16_t{1 + 256}, int16_t{3}, int16_t{0}, line, column);
    }};
    script("<Right>\n<Alt+X>");
    edit(11, "P.TXT");
    ASSERT_GE(editor_test::seen().size(), 2u);
    const editor_test::Rows& rows = editor_test::seen()[1];
    EXPECT_EQ(rows.at(1).substr(0, 8), "Zeile 1 ");
    EXPECT_EQ(rows.at(20).substr(0, 8), "Zeile 20");
    EXPECT_EQ(CEEIZ(int16_t{1}), 5);
}

// Opens the window, the file and the editor itself instead of calling edit, because the width has
// to differ between the cases.
TEST_F(EditorTest, StatusLineShowsTheModeWithTodaysDateWhenWideEnough) {
    write_file("S.TXT", "x\r\n");
    struct Case {
        int16_t width;
        bool dated;
    } cases[] = {{60, true}, {45, false}};
    for (const Case& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});  // insert mode again
        int16_t status = -1;
        CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, c.width, status);
        ASSERT_EQ(status, 0);
        std::string name = "S.TXT";
        name.resize(60, ' ');
        int16_t handle = 0;
        int32_t count = 0;
        CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
        ASSERT_EQ(status, 0);
        char before[8], after[8];
        DATUM(before, sizeof before);
        script("<Insert>\n<Alt+X>");
        CE_EDIT(status);
        DATUM(after, sizeof after);
        // Closed before the checks, so an ASSERT that leaves the test does not leave the editor
        // open.
        CEDEND();
        ASSERT_GE(editor_test::seen().size(), 2u);
        // The status line is the last row of the screen: the first wait comes before the Insert
        // key, the second after it.
        const std::string insert = editor_test::seen()[0].back(), overwrite = editor_test::seen()[1].back();
        if (c.dated) {
            // The date of the run (taken on both sides of it, for a run over midnight).
            const std::string dates[] = {std::string(before, 8), std::string(after, 8)};
            bool found = false;
            for (const std::string& d : dates) {
                // \x81 is the u umlaut of the DOS code page; the escape ends at the g because that
                // is no hex digit. Both mode words have eight characters, so the date stands in
                // the same column for both.
                found = found || (insert.find("Einf\x81gen           " + d) != std::string::npos &&
                                  overwrite.find("Ersetzen           " + d) != std::string::npos);
            }
            EXPECT_TRUE(found) << insert << "|" << overwrite;
        } else {
            EXPECT_NE(insert.find("  Einfg."), std::string::npos) << insert;
            EXPECT_NE(overwrite.find("  Ersetz"), std::string::npos) << overwrite;
        }
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, InsertModeFollowsTheInsertKey) {
    // -1 is neither mode, so a step that never ran shows up as a failure. The first step runs
    // before the Insert key is read, the second after it; the test relies on the editor starting
    // in insert mode.
    int32_t seen_mode[2] = {-1, -1};
    editor_test::steps() = {[&] { seen_mode[0] = CEEIZ(int16_t{30}); }, [&] { seen_mode[1] = CEEIZ(int16_t{30}); }};
    write_file("I.TXT", "x\r\n");
    script("<Insert>\n<Alt+X>");
    edit(9, "I.TXT");
    EXPECT_EQ(seen_mode[0], 1);
    EXPECT_EQ(seen_mode[1], 0);
}

}  // namespace
