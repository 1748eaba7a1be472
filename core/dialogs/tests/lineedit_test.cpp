// The line editor: modes, exit codes, the settings and the form steps.
#include <gtest/gtest.h>

#include <string>

#include "mask_fixture.h"
#include "velk/lineedit.h"

namespace mask_test {
namespace {

// Runs the line editor on scripted keys and checks the exit code together with the text left in
// the buffer. A test usually calls start_up to switch editing on, then edit, which writes the key
// script and lets EDIT work directly on the string. Settings, special-key handler, start column
// and modified flag live in the editor between calls, so the fixture resets it before and after
// each test. The form steps in EDMASK are checked from exit codes alone, without editing.
class LineEditor : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        velk::lineedit::reset();
    }
    void TearDown() override {
        velk::lineedit::reset();
        MaskTest::TearDown();
    }
    static void start_up() {
        // EDSET takes its arguments by reference, hence the variables. Mode 1 switches editing on;
        // the zeros leave the stored attributes as they are.
        int16_t mode = 1, a = 0, b = 0;
        EDSET(mode, a, b);
    }
    // Edits `text` at row 2, column 5 with the keys; answers the exit code.
    int16_t edit(const std::string& keys, int16_t mode, std::string& text, int16_t e = 0) {
        // Calls that only display pass no keys, since they return without waiting for one.
        if (!keys.empty()) script(keys);
        // The string's size is the field length, so the text can't grow: typed characters replace
        // others or push them out at the end.
        EDIT(int16_t{2}, int16_t{5}, mode, text.data(), static_cast<int32_t>(text.size()),
             static_cast<int16_t>(text.size()), e);
        // EDIT reads e as the previous exit code and overwrites it with the new one.
        return e;
    }
};

TEST_F(LineEditor, ModesDecideHowTypingStarts) {
    start_up();
    // The hundreds of the mode choose how typing starts: 0 replaces, 1 inserts, 2 overwrites. With
    // a last digit of 1 a change negates the exit code, so Enter gives -2 instead of 2; with 0 it
    // stays 2.
    struct Case {
        const char* what;
        int16_t mode;
        const char* before;
        const char* keys;
        const char* after;
        int16_t exit;
    } cases[] = {
        {"first key replaces", 0, "123 ", "7\n<Enter>", "7   ", 2},
        {"insert at the start", 101, "123 ", "7\n<Enter>", "7123", -2},
        {"overwrite", 201, "123 ", "7\n<Enter>", "723 ", -2},
        {"Esc keeps the text", 0, "123 ", "7\n<Esc>", "123 ", 4},
        {"unchanged, mode 1", 1, "123 ", "<Enter>", "123 ", 2},
        {"changed, mode 1", 1, "123 ", "9\n<Enter>", "9   ", -2},
        {"last position ends, mode 11", 11, "   ", "abc", "abc", -2},
        {"Up", 101, "ab", "<Up>", "ab", 1},
        {"Alt+Enter", 101, "ab", "<Alt+Enter>", "ab", 3},
        {"Backspace in insert mode", 100, "abc", "<End>\n<Backspace>\n<Enter>", "ac ", 2},
        {"Delete", 201, "abc", "<Delete>\n<Enter>", "bc ", -2},
        {"F10 blanks from the cursor", 101, "abcd", "<Right>\n<F10>\n<Enter>", "a   ", -2},
        {"F9 reloads, the change stays marked", 101, "abc", "x\n<F9>\n<Enter>", "abc", -2},
    };
    for (const Case& c : cases) {
        std::string text = c.before;
        EXPECT_EQ(edit(c.keys, c.mode, text), c.exit) << c.what;
        EXPECT_EQ(text, c.after) << c.what;
    }
}

TEST_F(LineEditor, InsertKeepsThePushedOutCharacterUntilTheEditEnds) {
    start_up();
    std::string text = "abc";
    // "x" pushes "c" out of view; Delete brings it back.
    EXPECT_EQ(edit("x\n<Left>\n<Delete>\n<Enter>", 100, text), 2);
    EXPECT_EQ(text, "abc");
    // Here Enter comes while "c" is still out of view, so it is lost and "xab" remains.
    EXPECT_EQ(edit("x\n<Enter>", 100, text), 2);
    EXPECT_EQ(text, "xab");
}

TEST_F(LineEditor, DisplayOnlyBeforeStartUpAndForNegativeModes) {
    std::string text = "abc";
    EXPECT_EQ(edit("", 0, text), 0);  // the edit mode is 0 at load
    EXPECT_EQ(row(2).substr(5, 3), "abc");
    start_up();
    EXPECT_EQ(edit("", -1, text), 0);
}

TEST_F(LineEditor, NegativeExitCodeOnEntryCountsAsChanged) {
    start_up();
    std::string text = "ab";
    // No key changes the text here; the minus sign of the code passed in is enough to turn 2 into
    // -2.
    EXPECT_EQ(edit("<Enter>", 1, text, -5), -2);
    EXPECT_EQ(edit("<Enter>", 1, text, -100), -2);
    EXPECT_EQ(edit("<Enter>", 1, text, 0), 2);
}

int16_t refuse(int16_t&, char*, const int16_t&) { return 0; }
// Takes only 273, the code of F2. Returning 1 with the key set to 0 uses the key up and the edit
// goes on, so the script still needs its Enter; returning 0 lets the key end the edit.
int16_t fill(int16_t& key, char* buffer, const int16_t& length) {
    if (key != 273) return 0;
    std::memset(buffer, 'z', static_cast<size_t>(length));
    key = 0;
    return 1;
}

TEST_F(LineEditor, SpecialKeysGoToTheHandler) {
    start_up();
    velk::lineedit::SpecialKeyHandler h = refuse;
    EXPECT_EQ(SET_ESF(int16_t{1}, h), 0);
    std::string text = "abc";
    EXPECT_EQ(edit("<F3>", 1001, text), 274);      // nobody takes F3: the edit ends with it
    EXPECT_EQ(edit("x\n<F3>", 1001, text), -274);  // ... negated after a change, the text kept
    EXPECT_EQ(text, "abc");
    h = fill;
    SET_ESF(int16_t{1}, h);
    EXPECT_EQ(edit("<F2>\n<Enter>", 100, text), 2);  // the handler replaced the text
    EXPECT_EQ(text, "zzz");
    velk::lineedit::SpecialKeyHandler got = nullptr;
    // Function 2 reads the installed handler into its argument, 1 installs one and 0 removes it; 5
    // is refused with -1.
    SET_ESF(int16_t{2}, got);
    EXPECT_EQ(got, fill);
    EXPECT_EQ(SET_ESF(int16_t{5}, h), -1);
    SET_ESF(int16_t{0}, h);
    SET_ESF(int16_t{2}, got);
    EXPECT_EQ(got, nullptr);
}

TEST_F(LineEditor, StartColumnAndModifiedFlag) {
    start_up();
    std::string text = "abc";
    EDCPOS(int16_t{5});  // beyond the field: the edit starts at position 1
    EXPECT_EQ(edit("x\n<Enter>", 200, text), 2);
    EXPECT_EQ(text, "xbc");
    // Positions count from 1, so "y" overwrites the second character: "xbc" becomes "xyc".
    EDCPOS(int16_t{2});
    EXPECT_EQ(edit("y\n<Enter>", 200, text), 2);
    EXPECT_EQ(text, "xyc");
    EXPECT_EQ(EDMODI_WC(uint8_t{0}), 1);
    // An edit that ends with Enter and no change clears the flag that the previous one set.
    EXPECT_EQ(edit("<Right>\n<Enter>", 200, text), 2);
    EXPECT_EQ(EDMODI_WC(uint8_t{0}), 0);
    EXPECT_EQ(edit("q\n<Esc>", 200, text), 4);
    EXPECT_EQ(EDMODI_WC(uint8_t{0}), 0);  // Esc leaves the flag alone
    for (int16_t e : {1, 2, 3}) EXPECT_EQ(EDKODE(e), 1);
    for (int16_t e : {0, 4, -2}) EXPECT_EQ(EDKODE(e), 0);
}

TEST_F(LineEditor, FormStepsFollowTheExitCode) {
    // Fields run from 1 to 3. Result 1 goes on with the field in current, as Enter moves 2 to 3;
    // Enter on 3 gives 0 and leaves 4, Up on 1 gives 2 and leaves 0. Exit 0 comes from a field
    // only displayed: after the last one the form returns to field 1, unless flag 0x10 ends it
    // with 2.
    struct Case {
        uint8_t flags;
        int16_t current, exit, result, after;
    } cases[] = {
        {0, 3, 2, 0, 4}, {0, 1, 1, 2, 0}, {0, 2, 2, 1, 3}, {0, 2, 1, 1, 1},    {0, 2, 3, 0, 2},
        {0, 2, 4, 2, 2}, {0, 2, 7, 1, 2}, {0, 3, 0, 1, 1}, {0x10, 3, 0, 2, 4}, {0, 1, 0, 1, 2},
    };
    for (const Case& c : cases) {
        int16_t current = c.current;
        EXPECT_EQ(EDMASK(c.flags, int16_t{1}, int16_t{3}, current, c.exit), c.result) << c.current << " " << c.exit;
        EXPECT_EQ(current, c.after) << c.current << " " << c.exit;
    }
    // start_up isn't called in this test, so the 1 can only come from EDMASK.
    EXPECT_EQ(velk::lineedit::settings().mode, 1);  // a displayed form switches editing on
}

TEST_F(LineEditor, SettingsAndAttributes) {
    int16_t mode = 1, a = 0x0105, b = 0x0106;
    EDSET(mode, a, b);
    // Mode -1 turns the call round: EDSET writes the stored attributes into x and y.
    int16_t ask = -1, x = 0, y = 0;
    EDSET(ask, x, y);
    EXPECT_EQ(x, 0x0105);
    EXPECT_EQ(y, 0x0106);
    int16_t zero = 0;
    int16_t keep = 1;
    EDSET(keep, zero, zero);  // 0 drops the attribute: the stored one stays
    EDSET(ask, x, y);
    EXPECT_EQ(x, 0x0105);
    // One word carries both letters, yes in the low byte and no in the high byte.
    EDMODE(int16_t{3}, int16_t{'J' | ('N' << 8)});
    EXPECT_EQ(velk::lineedit::settings().yes_letter, 'J');
    EXPECT_EQ(velk::lineedit::settings().no_letter, 'N');
    // This replaces both attributes set above: reading them back gives 3 and 4.
    EDMODE(int16_t{2}, int16_t{0});
    EDSET(ask, x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(velk::lineedit::settings().alternate_numbers, 1);
}

}  // namespace
}  // namespace mask_test
