// Typed value editors: what is stored, what is edited again, what is shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mask_fixture.h"
#include "velk/lineedit.h"
#include "velk/valueedit.h"

namespace mask_test {
namespace {

class ValueEditor : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        velk::lineedit::reset();
        int16_t mode = 1, a = 0, b = 0;
        EDSET(mode, a, b);
        EDMODE(int16_t{3}, int16_t{'J' | ('N' << 8)});
    }
    void TearDown() override {
        velk::lineedit::reset();
        MaskTest::TearDown();
    }
    static constexpr int16_t kRow = 2, kColumn = 5;
};

TEST_F(ValueEditor, NumbersAreReadBackOrEditedAgain) {
    struct Case {
        const char* keys;
        int16_t before, after, exit;
    } cases[] = {
        {"40000\n<Enter>\n<Esc>", 7, 7, 4},        // edited again, then left: the old value stays
        {"-40000\n<Enter>\n5\n<Enter>", 7, 5, 2},  // out of range, then a good one
        {"32767\n<Enter>", 7, 32767, 2},
        {"1 2\n<Enter>", 7, 12, 2},           // blanks are ignored
        {"x\n<Enter>\n3\n<Enter>", 7, 3, 2},  // not a number: edited again
        {"<Enter>", 7, 7, 2},
    };
    for (const Case& c : cases) {
        int16_t v = c.before, e = 0;
        script(c.keys);
        IEDIT(kRow, kColumn, int16_t{0}, v, int16_t{6}, e);
        EXPECT_EQ(v, c.after) << c.keys;
        EXPECT_EQ(e, c.exit) << c.keys;
    }
}

TEST_F(ValueEditor, RealsTakeATypedPointWithoutImpliedDecimals) {
    struct Case {
        const char* keys;
        double after;
        int16_t mode, exit;
    } cases[] = {
        {"2.5\n<Enter>", 2.5, 0, 2},
        {"25\n<Enter>", 25.0, 0, 2},
        {"25\n<Enter>", 25.0, 1, -2},  // units digit 1: a changed value answers negative
        {"9\n<Esc>", 1.0, 0, 4},
    };
    for (const Case& c : cases) {
        double v = 1.0;
        int16_t e = 0;
        script(c.keys);
        DEDIT(kRow, kColumn, c.mode, v, int16_t{8}, int16_t{20}, e);
        EXPECT_EQ(v, c.after) << c.keys;
        EXPECT_EQ(e, c.exit) << c.keys;
    }
    double v = 2.5;
    int16_t e = 0;
    DEDIT(kRow, kColumn, int16_t{-1}, v, int16_t{8}, int16_t{22}, e);  // two decimals, both kept
    EXPECT_EQ(row(kRow).substr(kColumn, 8), "____2.50");
}

TEST_F(ValueEditor, HexadecimalAndLetterEditors) {
    int32_t h = 0x1F;
    int16_t e = 0;
    script("A0\n<Enter>");
    HEDIT(kRow, kColumn, int16_t{0}, h, int16_t{4}, e);
    EXPECT_EQ(h, 0xA0);
    EXPECT_EQ(row(kRow).substr(kColumn, 4), "  A0");

    struct Case {
        const char* keys;
        uint8_t before, after;
    } yes_no[] = {{"n\n<Enter>", 1, 0}, {"j\n<Enter>", 0, 1}, {"x\n<Enter>\nj\n<Enter>", 0, 1}, {"n\n<Esc>", 1, 1}};
    for (const Case& c : yes_no) {
        uint8_t flag = c.before;
        script(c.keys);
        LEDIT_WC(kRow, kColumn, int16_t{0}, flag, e);
        EXPECT_EQ(flag, c.after) << c.keys;
    }
    int16_t index = 0;
    KEDIT(kRow, kColumn, int16_t{-1}, "ABC", 3, int16_t{3}, index, e);
    EXPECT_EQ(row(kRow)[kColumn], '_');  // a blank field
    script("x\n<Enter>\nb\n<Enter>");
    KEDIT(kRow, kColumn, int16_t{0}, "ABC", 3, int16_t{3}, index, e);
    EXPECT_EQ(index, 2);

    char z[6] = {'a', 'b', '\0', 'x', 'y', 'z'};
    script("<End>\nc\n<Enter>");
    ZEDIT(kRow, kColumn, int16_t{100}, z, sizeof z, int16_t{5}, e);
    EXPECT_STREQ(z, "abc");
}

TEST_F(ValueEditor, FlagWordKeepsOnlyTheDigitsInTheField) {
    struct Case {
        const char* keys;
        uint16_t before, after;
        int16_t mode, width, exit;
        const char* shown;
    } cases[] = {
        {"F\n<Enter>", 0x1234, 0x00F4, 0, 2, 2, "F4"},
        {"<Enter>", 0x1234, 0x1234, 0, 2, 2, "34"},   // unchanged: nothing stored
        {"f\n<Esc>", 0x1234, 0x1234, 0, 2, 4, "F4"},  // Esc: the value stays
        {"", 0, 0, 0x0100, 4, 2, "____"},             // 0 shown as an empty field
        {"<Right>\n7\n<Enter>", 0x0010, 0x0017, 1, 2, -2, "17"},
    };
    for (const Case& c : cases) {
        uint16_t v = c.before;
        int16_t e = 0;
        script(std::string(c.keys) + (*c.keys == 0 ? "<Enter>" : ""));
        BEDIT(kRow, kColumn, c.mode, int16_t{30230}, v, c.width, e);
        EXPECT_EQ(v, c.after) << c.keys;
        EXPECT_EQ(e, c.exit) << c.keys;
        EXPECT_EQ(row(kRow).substr(kColumn, static_cast<size_t>(c.width)), c.shown) << c.keys;
    }
    uint16_t v = 1;
    int16_t e = 99;
    BEDIT(kRow, kColumn, int16_t{0}, int16_t{30230}, v, int16_t{5}, e);
    EXPECT_EQ(e, 99);  // a width outside 1 to 4 does nothing
}

// A flag list entry: bit number, a spare byte, a 20-character name.
std::string flag_entry(int8_t bit, const std::string& name) {
    std::string e(2, '\0');
    e[0] = static_cast<char>(bit);
    std::string n = name;
    n.resize(20, ' ');
    return e + n;
}

TEST_F(ValueEditor, FlagListSwitchesBitsOfTheWord) {
    texts({{30230, flag_entry(0, "Erstes") + flag_entry(3, "Viertes") + flag_entry(-1, "Fest")}});
    uint16_t v = 0x0001;
    int16_t e = 0;
    // F2, Down to bit 3, Space, Down to the fixed entry, Space (nothing), Enter; Enter stores.
    script("<F2>\n<Down>\n' \n<Down>\n' \n<Enter>\n<Enter>");
    BEDIT(kRow, kColumn, int16_t{0}, int16_t{30230}, v, int16_t{4}, e);
    EXPECT_EQ(v, 0x0009);
    EXPECT_EQ(e, 2);
    // Esc in the list keeps the word.
    script("<F2>\n' \n<Esc>\n<Enter>");
    BEDIT(kRow, kColumn, int16_t{0}, int16_t{30230}, v, int16_t{4}, e);
    EXPECT_EQ(v, 0x0009);
}

}  // namespace
}  // namespace mask_test
