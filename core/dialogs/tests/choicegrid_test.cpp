// The choice grid: moving through 7 texts in 3 columns and leaving it.
#include <gtest/gtest.h>

#include <string>

#include "mask_fixture.h"
#include "velk/choicegrid.h"
#include "velk/lineedit.h"

namespace {

using mask_test::MaskTest;

class ChoiceGridTest : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        velk::lineedit::reset();
        int16_t mode = 1, a = 0, b = 0;
        EDSET(mode, a, b);
    }
    void TearDown() override {
        velk::lineedit::reset();
        MaskTest::TearDown();
    }
};

int16_t g_special = 0;
int16_t special(int16_t& key, char*, const int16_t&) {
    g_special = key;
    return key == 'x' ? int16_t{1} : int16_t{0};
}

TEST_F(ChoiceGridTest, CursorKeysAndExitCodes) {
    texts({{kMask, mask_test::mask_text(4, 40, {{1, 2, 30}}, {"Wahl", " ", " ", " "})}});
    const int16_t mask = mask_new(0, kMask, 0, 0);
    ASSERT_GT(mask, 0);
    const std::string texts = "Eins Zwei Drei Vier FuenfSechsSiebn";
    struct Case {
        int16_t start;
        const char* keys;
        int16_t choice, exit_code;
    } cases[] = {
        {6, "<Down>", 6, 2},                                     // no row below: the field is left forward
        {7, "<Right>\n<Enter>", 1, 2},                           // from the last to the first
        {1, "<Left>\n<Tab>", 7, 2},    {5, "<Up>\n<Up>", 2, 1},  // above the first row: left backward
        {9, "<Down>\n<Esc>", 4, 4},                              // a choice outside 1..n starts at 1
        {2, "x\n<Shift+Tab>", 2, 1},                             // other keys are refused
        {3, "<Alt+Enter>", 3, 3},                                // the accept key (10)
    };
    for (const Case& c : cases) {
        script(c.keys);
        int16_t choice = c.start, exit_code = -1;
        const int16_t field = 1, n = 7, columns = 3, width = 5;
        EDMENU(mask, field, texts.data(), static_cast<int32_t>(texts.size()), n, columns, width, choice, exit_code);
        EXPECT_EQ(choice, c.choice) << c.keys;
        EXPECT_EQ(exit_code, c.exit_code) << c.keys;
    }
    EXPECT_EQ(row(1).substr(2, 15), "Eins Zwei Drei ");
    EXPECT_EQ(row(3).substr(2, 5), "Siebn");
    MSK_LOE(mask);
}

TEST_F(ChoiceGridTest, ShownOnlyWithoutEditingAndTheLineEditorsFlagsAndKeys) {
    texts({{kMask, mask_test::mask_text(4, 40, {{1, 2, 30}}, {"Wahl", " ", " ", " "})}});
    const int16_t mask = mask_new(0, kMask, 0, 0);
    ASSERT_GT(mask, 0);
    const std::string texts = "Eins Zwei Drei ";
    const int16_t field = 1, n = 3, columns = 3, width = 5;
    int16_t choice = 2, exit_code = -1;
    // A changed choice sets the changed flags; an unchanged one clears the last.
    script("<Right>\n<Enter>");
    EDMENU(mask, field, texts.data(), static_cast<int32_t>(texts.size()), n, columns, width, choice, exit_code);
    EXPECT_EQ(choice, 3);
    EXPECT_EQ(velk::lineedit::settings().last_changed, 1);
    EXPECT_EQ(EDMODI_WC(uint8_t{0}), 1);
    script("<Enter>");
    EDMENU(mask, field, texts.data(), static_cast<int32_t>(texts.size()), n, columns, width, choice, exit_code);
    EXPECT_EQ(velk::lineedit::settings().last_changed, 0);
    EXPECT_EQ(EDMODI_WC(uint8_t{0}), 0);
    // Other keys reach the program's special-key handler.
    velk::lineedit::SpecialKeyHandler h = special;
    SET_ESF(int16_t{1}, h);
    script("x\n<Esc>");
    EDMENU(mask, field, texts.data(), static_cast<int32_t>(texts.size()), n, columns, width, choice, exit_code);
    EXPECT_EQ(g_special, 'x');
    EXPECT_EQ(exit_code, 4);
    SET_ESF(int16_t{0}, h);
    // Without editing the grid is shown and left at once.
    int16_t off = 0, a = 0, b = 0;
    EDSET(off, a, b);
    choice = 1;
    exit_code = -1;
    EDMENU(mask, field, texts.data(), static_cast<int32_t>(texts.size()), n, columns, width, choice, exit_code);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(row(1).substr(2, 15), "Eins Zwei Drei ");
    MSK_LOE(mask);
}

}  // namespace
