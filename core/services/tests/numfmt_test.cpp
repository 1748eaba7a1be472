// Number formatting into fixed-length fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "velk/exec_info.h"
#include "velk/numfmt.h"

namespace {

// Checks number formatters that write into fixed-length character fields: reals, integers, hex,
// bit groups and chainages. Tables of inputs are run row by row and the field is compared with the
// exact text expected, blanks included; for reals the return value counts too. Most fields are
// read by explicit length, as no terminating zero is relied on. The last table also depends on
// project flags shared through the library, so they are reset before and after it.
struct Formatted {
    int16_t result;
    std::string text;
};

Formatted formr8(int16_t mode, double value, int16_t width, int16_t decimals) {
    char field[100];
    // Dots are neither blanks nor digits, so a position the formatter leaves unwritten shows up in
    // the comparison.
    std::memset(field, '.', sizeof field);
    const int16_t r = FORMR8(mode, value, field, sizeof field, width, decimals);
    // A width outside 1 to 99 falls back to one character, since a negative one cast to size_t
    // would become a huge length.
    return {r, std::string(field, static_cast<size_t>(width > 0 && width < 100 ? width : 1))};
}

TEST(NumFmt, Formr8Layouts) {
    const std::string stars70(70, '*');
    struct Case {
        int16_t mode;
        double value;
        // The tens digit of decimals is the most places shown, the units digit the fewest: 2.0
        // gives "2" with 30 but "2.0" with 31.
        int16_t width, decimals;
        const char* text;
        // The width when right-aligned, but the characters used when mode's units digit is 1:
        // "3.14" in a field of 8 returns 4.
        int16_t result;
    } cases[] = {
        {0, 3.14159, 8, 20, "    3.14", 8},
        {0, 2.5, 8, 30, "     2.5", 8},
        {0, 2.0, 8, 30, "       2", 8},
        {0, 2.0, 8, 31, "     2.0", 8},
        {0, 2.5, 1, 0, "3", 1},
        {0, -2.5, 2, 0, "-3", 2},
        {0, -0.4, 3, 0, "  0", 3},
        {10, 1.5, 6, 10, "  +1.5", 6},
        {10, -1.5, 6, 10, "  -1.5", 6},
        {1, 3.14159, 8, 20, "3.14    ", 4},
        {11, 42.0, 6, 0, "+42   ", 3},
        {0, 1234.5, 5, 20, "*****", 5},  // too wide for its field
        {0, -0.25, 5, 22, "-0.25", 5},
        {0, -0.5, 5, 33, "-.500", 5},  // no room for the leading zero
        {0, 7.0, 6, 3, " 7.000", 6},   // k raises d
        // A whole number of 71 digits is too wide for 70 places: never its first digits alone.
        {0, 1e70, 70, 0, stars70.c_str(), 70},
    };
    for (const Case& c : cases) {
        const Formatted f = formr8(c.mode, c.value, c.width, c.decimals);
        EXPECT_EQ(f.text, c.text) << c.value << " w" << c.width << " d" << c.decimals << " m" << c.mode;
        EXPECT_EQ(f.result, c.result) << c.value << " w" << c.width << " d" << c.decimals;
    }
    // Two decimals in width 3, a zero width and a width beyond the 4-byte buffer must each return
    // 0 and leave the dots untouched.
    struct Refused {
        int16_t width, decimals;
    } refused[] = {{3, 20}, {0, 10}, {100, 10}};
    for (const Refused& c : refused) {
        char field[4] = {'.', '.', '.', '.'};
        EXPECT_EQ(FORMR8(0, 1.0, field, 4, c.width, c.decimals), 0) << c.width;
        EXPECT_EQ(std::string(field, 4), "....");
    }
    char field[8];
    EXPECT_EQ(FORMR4(0, 2.5f, field, 8, 8, 30), 8);
    EXPECT_EQ(std::string(field, 8), "     2.5");
}

TEST(NumFmt, IntegerHexAndBits) {
    char f[20];
    std::memset(f, '.', sizeof f);
    FORM_INT2(f, 10, 0, -42);
    EXPECT_EQ(std::string(f, 10), "       -42");
    FORM_INT2(f, 10, 1, -42);
    EXPECT_EQ(std::string(f, 10), "-42       ");
    // Mode 2 ends the text with a zero byte, which replaces a blank left by the previous call; the
    // explicit length 4 keeps that byte in the comparison.
    FORM_INT2(f, 10, 2, -42);
    EXPECT_EQ(std::string(f, 4), std::string("-42\0", 4));

    FORM_HEXA(f, 10, 255);
    EXPECT_EQ(std::string(f, 10), "        FF");
    FORM_HEXA(f, 10, -1);
    EXPECT_EQ(std::string(f, 10), "  FFFFFFFF");
    FORM_HEX2(f, 5, -1);
    EXPECT_EQ(std::string(f, 5), "FFFF ");
    FORM_HEX2(f, 5, 10);
    EXPECT_EQ(std::string(f, 5), "A    ");

    std::memset(f, '.', sizeof f);
    // 303 is 256 + 47, or 012F in hex. The four groups take 19 characters, so the twentieth keeps
    // its dot.
    FORM_BIT2(f, 20, 303);
    EXPECT_EQ(std::string(f, 20), "0000 0001 0010 1111.");
}

TEST(NumFmt, Chainages) {
    // The sign stands in place of the plus, and 12345+678.900 would need 13 characters, so the
    // field of 12 fills with stars.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1234.567, "   1+234.567"}, {5.5, "   0+005.500"},        {-5.5, "   0-005.500"},
        {123456.0, " 123+456.000"}, {12345678.9, "************"},
    };
    for (const Case& c : cases) {
        char f[12];
        STFORM(c.value, f, 12);
        EXPECT_EQ(std::string(f, 12), c.text) << c.value;
    }

    velk::runinfo::runinfo_reset();  // project flags all off
    // Mode bit 1 (value 2) left-aligns; the other bits leave it right-aligned.
    struct Station {
        int16_t mode;
        bool hecto;
        double value;
        const char* text;
    } stations[] = {
        {2, false, 1234.567, "1+234.567       "}, {0, false, 1234.567, "       1+234.567"},
        {1, false, 1234.567, "       1+234.567"}, {3, false, 1234.567, "1+234.567       "},
        {2, true, 1234.567, "1.2+34.567      "},  {2, true, -5.5, "-0.0-5.500      "},
        {0, true, 1234.567, "      1.2+34.567"},  {1, true, 1234.567, "      1.2+34.567"},
    };
    for (const Station& c : stations) {
        // Project flag bit 2 chooses the hectometre notation through the
        // library's own switch.
        const int16_t flags = 102, on = c.hecto ? 1 : 0;
        // Set for every row, off as well as on, because the flag would otherwise carry over from
        // the row before.
        PRP_SET(flags, on);
        char f[16];
        STBFORM(c.mode, c.value, f, 16);
        EXPECT_EQ(std::string(f, 16), c.text) << c.mode << " " << c.hecto << " " << c.value;
    }
    // The last row leaves the hectometre flag on, which later tests in the same process would
    // inherit.
    velk::runinfo::runinfo_reset();
}

}  // namespace
