// The pattern formatter: numbers, texts, dates, times and angles.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "mesh/var2text.h"

namespace {

struct Out {
    std::string text;
    int16_t status;
};

// type says how the value pointer is read: 1 byte, 2 and 3 integer, 4 float, 5 double, 6 text, 7
// date, 8 time, 9 angle. It has to match the variable behind the pointer.
Out format(const void* value, int16_t type, const std::string& pattern, int16_t length = 40) {
    char result[128];
    // With the x filling the end of the text has to come from VAR2TEXT itself; -9 below is a
    // status that no test expects.
    std::fill(std::begin(result), std::end(result), 'x');
    int16_t status = -9;
    VAR2TEXT(value, type, pattern.data(), static_cast<int32_t>(pattern.size()), result, int32_t{sizeof result}, length,
             status);
    return {result, status};
}

Out real(double v, const std::string& pattern, int16_t length = 40) { return format(&v, 5, pattern, length); }

// Code page 850 bytes of the pattern.
const std::string kAlways = "\xED";
const std::string kSign = "\xF1";
const std::string kHidden = "\xB2";
const std::string kSep = "~";

struct NumberCase {
    double value;
    std::string pattern;
    std::string text;
    int16_t status;
};

TEST(Var2Text, NumbersFollowTheirPattern) {
    // # pads a missing leading digit with a blank, kAlways with 0, and ? leaves it out: 3.14159
    // gives " 3.14", "03.14" and "3.14". A number that is too long borrows the places of the
    // fraction and gets status 1: 12345.678 in the eight characters of "###.####" becomes
    // "12345.68". When even the whole part has no room, the digit positions turn to stars with
    // status 2.
    const NumberCase cases[] = {
        {3.14159, "##.##", " 3.14", 0},
        {3.14159, kAlways + kAlways + "." + kAlways + kAlways, "03.14", 0},
        {3.14159, "??.??", "3.14", 0},
        {2.5, "??.??", "2.5", 0},
        {2.0, "??.??", "2", 0},
        {0.5, "??.??", "0.5", 0},
        {2.50, "#.#?", "2.5", 0},
        {2.50, "#.?#", "2.50", 0},
        {0.5, "#?.##", " 0.50", 0},
        {-12.5, "###.#", "-12.5", 0},
        {-12.5, kSign + "###.#", "- 12.5", 0},
        {1234567, "#~###~###", "1,234,567", 0},
        {1234, "#~###~###", "    1,234", 0},
        {-1234, "#~###~###", "   -1,234", 0},
        {12345.678, "###.####", "12345.68", 1},
        {123456.0, "###.#", "***.*", 2},
        {99.96, "##.#", "100", 1},
        {0.0, "###", "  0", 0},
        {7.0, "\\#", "#", 2},  // no digit position
        {7.0, "\\a#", "\\a7", 0},
        {125.0, "#" + kHidden + "#", "15", 0},
        {12.0, "\\x#", "\\x*", 2},
        {INFINITY, "###.#", "***.*", 2},
        {-INFINITY, kSign + "#.#\x18##", "**.***", 2},
        {NAN, "##.#", "**.*", 2},
        // No digit position: the number does not fit.
        {12.5, "m NN", "m NN", 2},
        {-3.0, kSign + "m", "*m", 2},
        // Finite, but scaled by the fraction positions past the range.
        {1e307, "#.##", "*.**", 2},
        {-DBL_MAX, "###.#########", "***.*********", 2},
    };
    for (const NumberCase& c : cases) {
        const Out o = real(c.value, c.pattern);
        EXPECT_EQ(o.text, c.text) << c.value << " with " << c.pattern;
        EXPECT_EQ(o.status, c.status) << c.value << " with " << c.pattern;
    }
}

// A sign position shows a plus only for a number above 0 as it prints; the
// split form's remainder keeps its plus for 0, so a station stays readable.
TEST(Var2Text, SignPositionsShowAPlusOnlyAboveZero) {
    // In the split form each part has its own sign: 234.56 leaves 0 in front, so the sign position
    // stays blank, and the remainder prints +234.56.
    const NumberCase cases[] = {
        {2.5, kSign + "##.##", "+ 2.50", 0},
        {-2.5, kSign + "##.##", "- 2.50", 0},
        {0.0, kSign + "##.##", "  0.00", 0},
        {0.004, kSign + "#.##", " 0.00", 0},   // rounds to 0
        {-0.004, kSign + "#.##", " 0.00", 0},  // no minus zero either
        {1.5,
         "#.##\x18"
         "E" +
             kSign + kAlways + kAlways,
         "1.50E 00", 0},
        {1000.0, "#\x1F" + kAlways + kAlways + kAlways + "." + kAlways + kAlways, "1+000.00", 0},
        {234.56, kSign + "#\x1F###.##", " 0+234.56", 0},
        {-1000.0, kSign + "#\x1F###.##", "-1+  0.00", 0},
    };
    for (const NumberCase& c : cases) {
        const Out o = real(c.value, c.pattern);
        EXPECT_EQ(o.text, c.text) << c.value << " with " << c.pattern;
        EXPECT_EQ(o.status, c.status) << c.value << " with " << c.pattern;
    }
}

// Without a sign position the minus uses up a digit place, so -42 fills "###"; with kSign it
// stands apart and the number is padded to "- 42".
TEST(Var2Text, OtherValueTypesAreNumbers) {
    const uint8_t byte = 7;
    const int32_t whole = -42;
    const float single = 1.5f;
    EXPECT_EQ(format(&byte, 1, "##").text, " 7");
    EXPECT_EQ(format(&whole, 2, "###").text, "-42");
    EXPECT_EQ(format(&whole, 3, kSign + "###").text, "- 42");
    EXPECT_EQ(format(&single, 4, "#.#").text, "1.5");
}

TEST(Var2Text, ExponentAndSplitForms) {
    Out o = real(12345.0,
                 "#.##\x18"
                 "E" +
                     kSign + kAlways + kAlways);
    EXPECT_EQ(o.text, "1.23E+04");
    EXPECT_EQ(o.status, 0);
    o = real(0.0,
             "#.##\x18"
             "E" +
                 kSign + kAlways + kAlways);
    // Zero has no power of ten: the E, the sign and both digits turn blank and the status is 1.
    EXPECT_EQ(o.text, "0.00    ");
    EXPECT_EQ(o.status, 1);
    // The smallest subnormal: its power of ten is below the range.
    o = real(4.9406564584124654e-324,
             "#.##\x18"
             "E" +
                 kSign + kAlways + kAlways + kAlways);
    EXPECT_EQ(o.text, "4.94E-324");
    EXPECT_EQ(o.status, 0);
    o = real(1234.56, "#\x1F###.##");
    // Three whole places behind the split mean units of 1000: \x1F rounds down, 1 * 1000 + 234.56,
    // while \x1E rounds up, 2 * 1000 - 765.44.
    EXPECT_EQ(o.text, "1+234.56");
    EXPECT_EQ(o.status, 0);
    o = real(1234.56, "#\x1E###.##");
    EXPECT_EQ(o.text, "2-765.44");
}

TEST(Var2Text, ShortFieldCutsTheResult) {
    const Out o = real(1234.5, "####.#", 4);
    EXPECT_EQ(o.text, "1234");
    EXPECT_EQ(o.status, 3);
}

TEST(Var2Text, TextsAreAlignedInTheField) {
    EXPECT_EQ(format("abc", 6, "Z", 6).text, " abc  ");
    EXPECT_EQ(format("abc", 6, "Z", 6).status, 0);
    EXPECT_EQ(format("abc", 6, "L", 6).text, "abc   ");
    EXPECT_EQ(format("abc", 6, "R", 6).text, "   abc");
    // Even under R a text that is too long keeps its start, not its end.
    const Out cut = format("abcdefgh", 6, "R", 6);
    EXPECT_EQ(cut.text, "abcdef");
    EXPECT_EQ(cut.status, 3);
    EXPECT_EQ(format("abc", 6, "Q", 6).status, 4);
}

TEST(Var2Text, DatesAndTimes) {
    const char date[] = "05.03.1998";
    EXPECT_EQ(format(date, 7, "TT.MM.JJJJ").text, "05.03.1998");
    EXPECT_EQ(format(date, 7, "?T.?M.JJ").text, "5.3.98");
    // A single letter gives the last digit alone, so 1998 under Y is 8.
    EXPECT_EQ(format(date, 7, "D/M/Y").text, "5/3/8");
    EXPECT_EQ(format(date, 7, "\\TT").text, "T5");
    EXPECT_EQ(format(date, 7, "none").text, "none");
    const char time[] = "14:30:15";
    EXPECT_EQ(format(time, 8, "HH:MM:SS").text, "14:30:15");
    EXPECT_EQ(format(time, 8, "HH:MM \x9E").text, "02:30 PM");
    EXPECT_EQ(format(time, 8, "HH.HH").text, "14.50");
    // With no hours in the pattern M counts from midnight: 14 * 60 + 30 + 0.25 = 870.25, rounded
    // to 870.3. With HH before it, M is the minute within the hour.
    EXPECT_EQ(format(time, 8, "MMMM.M").text, " 870.3");
    EXPECT_EQ(format(time, 8, "HHh MM.MM").text, "14h 30.25");
    // Without a fraction the S are taken in pairs, 15, 15 and 5; with one they form a single count
    // from midnight, 14 * 3600 + 30 * 60 + 15 = 52215.
    EXPECT_EQ(format(time, 8, "SSSSS").text, "15155");
    EXPECT_EQ(format(time, 8, "SSSSS.S").text, "52215.0");
    EXPECT_EQ(format(time, 8, "none").status, 4);
}

TEST(Var2Text, Angles) {
    double a = M_PI / 2;
    Out o = format(&a, 9, "###.#G");
    EXPECT_EQ(o.text, "100.0");
    EXPECT_EQ(o.status, 0);
    char before[] = "keep";
    int16_t status = 0;
    // The slope at a right angle cannot be printed: status 3 and an untouched buffer. format()
    // puts its own filling in the buffer, so the call is made directly with a known text.
    VAR2TEXT(&a, 9, "###.##P", 7, before, int32_t{sizeof before}, 10, status);
    EXPECT_EQ(status, 3);
    EXPECT_STREQ(before, "keep");
    a = M_PI / 4;
    // P is the slope in percent: the tangent of 45 degrees is 1, printed as 100.0.
    EXPECT_EQ(format(&a, 9, "###.#P").text, "100.0");
    EXPECT_EQ(format(&a, 9, "#.###B").text, "0.785");
    a = (30.0 + 15.0 / 60 + 7.5 / 3600) * M_PI / 180;
    EXPECT_EQ(format(&a, 9, "AWW MM SS.S").text, "30 15  7.5");
    // 7.5 seconds are 0.125 minutes, so 15.125 rounds to 15.13.
    EXPECT_EQ(format(&a, 9, "AWW MM.MM").text, "30 15.13");
    EXPECT_EQ(format(&a, 9, "AWW.WW").text, "30.25");
    EXPECT_EQ(format(&a, 9, "AWW.WW SS").text, "30.25 SS");  // W without M: degrees in W
    EXPECT_EQ(format(&a, 9, "xyz").status, 4);
}

TEST(Var2Text, TypeOutsideRangeIsRefused) {
    const double v = 1.0;
    const Out o = format(&v, 10, "#");
    EXPECT_EQ(o.status, 5);
    // The result is emptied, not left alone: the x filling would show otherwise.
    EXPECT_EQ(o.text, "");
}

}  // namespace
