// The scrolling text editor: scrolling, marks, keys and the settings it obeys.
#include <gtest/gtest.h>

#include <string>

#include "mask_fixture.h"
#include "velk/lineedit.h"
#include "velk/textedit.h"

namespace mask_test {
namespace {

// Runs the scrolling text editor on row 2 with scripted keys and checks the text, the exit code
// and the screen. Each test hands edit() a string; edit() queues the keys, lets TEDIT or TEDIT_SYM
// change the characters in place and returns the exit code. last_view() gives the window as it
// stood during the edit, while row() reads the screen afterwards. The line editor's settings
// outlive a call, so SetUp resets them and then switches editing on.
class TextEditor : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        velk::lineedit::reset();
        int16_t mode = 1, a = 0, b = 0;
        // Needed after reset(): without it the editor only displays the text and returns 0, which
        // DisplayOnlyWhenEditingIsOff relies on.
        EDSET(mode, a, b);
    }
    void TearDown() override {
        velk::lineedit::reset();
        // The symbol hook is global and would otherwise stay installed for later tests.
        velk::textedit::set_symbol_input(nullptr);
        MaskTest::TearDown();
    }
    // Edits at row 2, column 5 with visible length 20.
    int16_t edit(const std::string& keys, int16_t mode, std::string& text, bool symbols = false) {
        script(keys);
        int16_t e = 0;
        // The string's own storage is edited and keeps its size, so shortened results are padded
        // with blanks: "abc" replaced by x is "x  ".
        const auto n = static_cast<int16_t>(text.size());
        if (symbols)
            TEDIT_SYM(int16_t{2}, int16_t{5}, mode, text.data(), n, n, int16_t{20}, e);
        else
            TEDIT(int16_t{2}, int16_t{5}, mode, text.data(), n, n, int16_t{20}, e);
        return e;
    }
    // The window row and its two marks, as seen while the editor waited last.
    std::string last_view() const {
        std::string r;
        // Later views overwrite earlier ones, so the last one remains. The 22 characters are the
        // left mark in column 4, the window in columns 5 to 24 and the right mark in column 25.
        for (const Seen& s : seen())
            if (!s.rows.empty() && s.rows.size() > 2) r = s.rows[2].substr(4, 22);
        return r;
    }
};

// 55 letters and 5 blanks, so the last non-blank is position 55 and the text is three windows of
// 20 long.
std::string sixty() {
    std::string t;
    for (int i = 0; i < 55; ++i) t += static_cast<char>('a' + i % 26);
    return t + "     ";
}

TEST_F(TextEditor, EndScrollsTheCursorToTheWindowsLastCell) {
    std::string text = sixty();
    EXPECT_EQ(edit("<End>\n<Enter>", 100, text), 2);
    // Behind the last non-blank (position 56): the window shows 37 to 56.
    ASSERT_FALSE(seen().empty());
    const std::string view = last_view();
    EXPECT_EQ(view[0], '\xAE');  // more text on the left
    // Positions count from 1, string indexes from 0: with position 56 in the last of 20 cells the
    // window starts at 56 - 19 = 37, which is index 36.
    EXPECT_EQ(view.substr(1, 20), text.substr(36, 20));
    EXPECT_EQ(view[21], '\xAF');
    EXPECT_EQ(int{velk::lineedit::settings().start_column}, 56);
    // After the edit both marks are blank and the text stands from position 1.
    EXPECT_NE(row(2)[4], '\xAE');
    EXPECT_NE(row(2)[25], '\xAF');
    EXPECT_EQ(row(2).substr(5, 20), text.substr(0, 20));
}

// A text that fits its field has no marks: the cells beside the field
// show blanks, not the input field's "_", while it is edited and after.
TEST_F(TextEditor, MarksWithNothingBesideTheWindowAreBlank) {
    // 7 + 13 = 20 characters, exactly the visible length, so no text lies outside the window.
    std::string text = "abc.EXT" + std::string(13, ' ');
    EXPECT_EQ(edit("<End>\n<Enter>", 100, text), 2);
    const std::string view = last_view();
    ASSERT_EQ(view.size(), 22u);
    EXPECT_EQ(view[0], ' ') << view;
    EXPECT_EQ(view[21], ' ') << view;
    for (int16_t column : {4, 25}) {
        uint8_t ch = 0;
        uint16_t a = 0;
        ASSERT_TRUE(screen::screen_cell(int16_t{2}, column, ch, a));
        EXPECT_EQ(ch, ' ') << "column " << column;
    }
}

TEST_F(TextEditor, PageKeysMoveByTheWindowAndStopAtTheEnd) {
    std::string text = sixty();
    // The pages go from 1 to 21 and 41; the third would reach 61 but stops at 60, and the fourth
    // stays there.
    edit("<PgDn>\n<PgDn>\n<PgDn>\n<PgDn>\n<Enter>", 100, text);
    EXPECT_EQ(int{velk::lineedit::settings().start_column}, 60);
    // A new edit starts at position 1, not at the 60 left in the settings, so one page gives 21.
    edit("<PgDn>\n<Enter>", 100, text);
    EXPECT_EQ(int{velk::lineedit::settings().start_column}, 21);
}

TEST_F(TextEditor, KeysActOnTheCallersTextAtOnce) {
    // In the Insert case x gives "xabc ", Right moves from position 2 to 3 and y goes in there;
    // the two trailing blanks make the room.
    struct Case {
        const char* what;
        int16_t mode;
        bool alternate;
        const char* before;
        const char* keys;
        const char* after;
        int16_t exit;
    } cases[] = {
        {"Esc keeps what was typed", 100, false, "abc", "x\n<Esc>", "xbc", 4},
        {"F9 reloads", 100, false, "abc", "xy\n<F9>\n<Enter>", "abc", 2},
        {"overwrite without the alternate mode", 0, false, "abc", "x\n<Enter>", "xbc", 2},
        {"the first key replaces with it", 0, true, "abc", "x\n<Enter>", "x  ", 2},
        {"Insert switches on for good", 0, false, "abc  ", "<Insert>\nx\n<Right>\ny\n<Enter>", "xaybc", 2},
        {"full text in insert mode loses its end", 100, true, "abcde", "x\n<Enter>", "xabcd", 2},
        {"Delete", 200, false, "abc", "<Delete>\n<Enter>", "bc ", 2},
        {"F10 blanks to the end", 201, false, "abcd", "<Right>\n<F10>\n<Enter>", "a   ", -2},
        {"Backspace in overwrite", 200, false, "abc", "<Right>\n<Backspace>\n<Up>", " bc", 1},
    };
    for (const Case& c : cases) {
        // The Insert key changes a lasting setting, so every case has to start from fresh ones.
        velk::lineedit::reset();
        int16_t mode = 1, a = 0, b = 0;
        EDSET(mode, a, b);
        if (c.alternate) EDMODE(int16_t{2}, int16_t{0});
        std::string text = c.before;
        EXPECT_EQ(edit(c.keys, c.mode, text), c.exit) << c.what;
        EXPECT_EQ(text, c.after) << c.what;
    }
}

TEST_F(TextEditor, ReloadCopyHoldsAtMostTwoHundredCharacters) {
    std::string text(250, 'q');
    // The text has no trailing blanks, so End stops on position 250 itself and z overwrites the
    // last q. A full reload by F9 would bring that q back.
    EXPECT_EQ(edit("<End>\nz\n<F9>\n<Enter>", 200, text), 2);
    EXPECT_EQ(text, std::string(249, 'q') + "z");  // position 250 lies beyond the copy
}

int16_t star(int16_t key, char* text, int16_t, int16_t& position) {
    // <F2> arrives as 273. Returning 0 declines a key, 1 reports it as handled; position counts
    // from 1.
    if (key != 273) return 0;
    text[position - 1] = '*';
    return 1;
}

TEST_F(TextEditor, SymbolKeysOnlyInTheDrawingTextEditor) {
    velk::textedit::set_symbol_input(star);
    std::string text = "abc";
    EXPECT_EQ(edit("<F2>\n<Enter>", 201, text, true), -2);
    EXPECT_EQ(text, "*bc");
    text = "abc";
    // The hook is still installed, so only the choice of TEDIT makes the difference. The exit code
    // is 2 and not -2 because the text did not change.
    EXPECT_EQ(edit("<F2>\n<Enter>", 201, text), 2);  // TEDIT beeps
    EXPECT_EQ(text, "abc");
}

TEST_F(TextEditor, DisplayOnlyWhenEditingIsOff) {
    // Undoes the EDSET of SetUp; an empty script is enough, as the call returns without needing a
    // key.
    velk::lineedit::reset();
    std::string text = sixty();
    EXPECT_EQ(edit("", 0, text), 0);
    EXPECT_EQ(row(2).substr(5, 20), text.substr(0, 20));
}

}  // namespace
}  // namespace mask_test
