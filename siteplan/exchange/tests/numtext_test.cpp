// The exchange lines' own number conversions must give exactly what the
// run time's formatted I/O and strtod give, field by field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "../src/numtext.h"
#include "runtime/fmtio.h"

namespace {

// Builds a format such as (F12.4) at run time and lets the formatted I/O fill an internal record
// of w characters. The record has no end byte, so the string is made from its length; w must not
// exceed the 40 bytes of out.
std::string runtime_fixed(int32_t w, int32_t d, double v) {
    char fmt[16], out[40];
    std::snprintf(fmt, sizeof fmt, "(F%d.%d)", w, d);
    rt::write_internal(out, w, fmt, {rt::arg(v)});
    return std::string(out, static_cast<size_t>(w));
}
// Same way as runtime_fixed, with a format such as (I6); here too the width alone bounds the
// result.
std::string runtime_int(int32_t w, int32_t v) {
    char fmt[16], out[40];
    std::snprintf(fmt, sizeof fmt, "(I%d)", w);
    rt::write_internal(out, w, fmt, {rt::arg(v)});
    return std::string(out, static_cast<size_t>(w));
}

TEST(ExchangeNumbers, FixedMatchesTheRunTime) {
    // Exact binary halves, values just beside them, signs, zeros, tiny and
    // wide values, and fields too narrow.
    const double edge[] = {0.0,
                           -0.0,
                           0.5,
                           -0.5,
                           0.03125,
                           -0.03125,
                           1.005,
                           2.675,
                           0.00005,
                           -0.00005,
                           0.000049999,
                           9.99995,
                           99999.99,
                           4500000.1234,
                           5400000.5,
                           123456789012.3456,
                           999999999999999.0,
                           1e-300,
                           5e-324,
                           -7.25,
                           0.125,
                           1234.5,
                           12.3456,
                           -999.9999};
    // The widths start at 1, so many values do not fit. A narrow field is no refusal: edit_fixed
    // must still return true and leave the same characters as the run time. 0.03125 with four
    // decimals is an exact half, while 2.675 with two is stored slightly below one.
    for (double v : edge)
        for (int32_t d = 0; d <= 4; ++d)
            for (int32_t w = 1; w <= 22; ++w) {
                char out[40];
                ASSERT_TRUE(sitelib::edit_fixed(out, w, d, v));
                EXPECT_EQ(std::string(out, static_cast<size_t>(w)), runtime_fixed(w, d, v))
                    << "v=" << v << " F" << w << "." << d;
            }
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(85);
    // The exponent is drawn evenly, not the value, so small magnitudes come up as often as large
    // ones, from 1e-12 up to 1e15.
    std::uniform_real_distribution<double> mag(-12.0, 15.0);
    for (int i = 0; i < 20000; ++i) {
        double v = std::pow(10.0, mag(rng));
        if (rng() & 1) v = -v;
        // Multiples of 1/32 are exact in binary and need at most five decimals, so with four
        // decimals an odd multiple such as 0.03125 is a true tie. Small negative values round to
        // -0.0 and test the sign of zero.
        if (rng() % 4 == 0) v = std::round(v * 32.0) / 32.0;  // many exact halves
        // edit_fixed refuses this range, as checked below, so the ASSERT_TRUE would fail on it.
        if (std::fabs(v) >= 1e15) continue;
        const int32_t d = static_cast<int32_t>(rng() % 5), w = static_cast<int32_t>(rng() % 22 + 1);
        char out[40];
        ASSERT_TRUE(sitelib::edit_fixed(out, w, d, v));
        ASSERT_EQ(std::string(out, static_cast<size_t>(w)), runtime_fixed(w, d, v)) << "v=" << v;
    }
    char out[40];
    // False means the value was not edited: six decimals, a magnitude of 1e15 and NaN are all
    // turned down.
    EXPECT_FALSE(sitelib::edit_fixed(out, 12, 6, 1.0));
    EXPECT_FALSE(sitelib::edit_fixed(out, 12, 4, 1e15));
    EXPECT_FALSE(sitelib::edit_fixed(out, 12, 4, std::nan("")));
}

TEST(ExchangeNumbers, IntegerMatchesTheRunTime) {
    const int32_t values[] = {0, 1, -1, 9, 10, -10, 32767, -32768, 99999, -9999, INT32_MAX, INT32_MIN};
    // INT32_MIN takes 11 characters, so widths up to 12 cover fields too narrow for it, an exact
    // fit and one with a leading blank. There is no result to test, as edit_int has to settle each
    // of these cases itself.
    for (int32_t v : values)
        for (int32_t w = 1; w <= 12; ++w) {
            char out[40];
            sitelib::edit_int(out, w, v);
            EXPECT_EQ(std::string(out, static_cast<size_t>(w)), runtime_int(w, v)) << v << " I" << w;
        }
}

TEST(ExchangeNumbers, DecimalsRoundAsStrtod) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; strtod rounds the tie to
    // 9007199254740992, and an accepted result has to do the same.
    const char* plain[] = {"0",
                           "-0",
                           "+5",
                           "1.",
                           ".5",
                           "-.25",
                           "4500000.1234",
                           "0.1",
                           "123456789012.3456",
                           "9007199254740993",
                           "0.000000000000000000001",
                           "00000000000000000000012.5",
                           "2.675",
                           "1234567890123456789"};
    for (const char* s : plain) {
        double v = 0;
        const size_t n = std::strlen(s);
        if (!sitelib::parse_decimal(s, n, v)) continue;  // left to strtod
        const double expected = std::strtod(s, nullptr);
        // Comparing the bytes demands the same last bit and also tells -0.0 from 0.0, which ==
        // would not.
        EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << s;
    }
    double v = 0;
    EXPECT_TRUE(sitelib::parse_decimal("-0", 2, v));
    EXPECT_TRUE(std::signbit(v));
    // The whole text must be a plain decimal. strtod would read a leading part of 1.2.3 or 1-, and
    // would take 1e5, 0x10 and inf; parse_decimal refuses them all.
    for (const char* bad : {"", "-", ".", "+.", "1.2.3", "1e5", "0x10", "inf", "1-", "1 2"})
        EXPECT_FALSE(sitelib::parse_decimal(bad, std::strlen(bad), v)) << bad;
    std::mt19937 rng(86);
    for (int i = 0; i < 20000; ++i) {
        char s[40];
        const auto whole = static_cast<long long>(rng() % 100000000ull), frac = static_cast<long long>(rng() % 100000);
        // The star pads the fraction with zeros to 1 to 5 places, so 7 at width 3 becomes 007.
        // With at most 8 digits before the point and 5 after, each text is short enough that it
        // must be accepted, not left to strtod.
        std::snprintf(s, sizeof s, "%s%lld.%0*lld", (rng() & 1) ? "-" : "", whole, static_cast<int>(rng() % 5 + 1),
                      frac % 10000);
        ASSERT_TRUE(sitelib::parse_decimal(s, std::strlen(s), v)) << s;
        const double expected = std::strtod(s, nullptr);
        ASSERT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << s;
    }
}

TEST(ExchangeNumbers, FieldsIgnoreTheirBlanks) {
    struct Case {
        const char* field;
        int result;
        double value;
    };
    // Result 1 is a number read, 0 an all-blank field with value 0, -1 a refusal. Blanks are
    // dropped wherever they stand, so 1 2 reads as 12. Sixteen significant digits are refused, but
    // leading zeros do not count towards them: 000000000000000001.5 is read. One digit in the 21st
    // decimal place is read, in the 23rd it is not. The characters / and : are the direct
    // neighbours of 0 and 9 in ASCII and test the edges of the digit check.
    const Case cases[] = {
        {"            ", 0, 0.0},
        {"  4500000.25", 1, 4500000.25},
        {"- 12.5 ", 1, -12.5},
        {"1 2", 1, 12.0},
        {"  +.5", 1, 0.5},
        {"0.000000000000000000001", 1, 1e-21},
        {"1e5", -1, 0.0},
        {"-", -1, 0.0},
        {"5-", -1, 0.0},
        {"1.2.3", -1, 0.0},
        {"1234567890123456", -1, 0.0},
        // Nine digits a side, fifteen in all, and what lies past either.
        {"123456789.123456", 1, 123456789.123456},
        {"-999999999.999999", 1, -999999999.999999},
        {"123456789.1234567", -1, 0.0},
        {"1234567890.12345", 1, 1234567890.12345},
        {"0.123456789012345", 1, 0.123456789012345},
        {"000000000000000001.5", 1, 1.5},
        {"0.00000000000000000000001", -1, 0.0},
        {"12345678901234567", -1, 0.0},
        {"-0.0", 1, -0.0},
        {".", -1, 0.0},
        {"+", -1, 0.0},
        {"  4500000.2500 ", 1, 4500000.25},
        {"4500000.25 7", 1, 4500000.257},
        {"1.23:5", -1, 0.0},
        {"1.2345/", -1, 0.0},
        {"-123456789.1234", 1, -123456789.1234},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a blank field passes only if the reader really stores 0.
        double v = -1;
        EXPECT_EQ(sitelib::field_decimal(c.field, static_cast<int32_t>(std::strlen(c.field)), v), c.result) << c.field;
        if (c.result >= 0) {
            EXPECT_EQ(v, c.value) << c.field;
        }
    }
    std::mt19937 rng(87);
    for (int i = 0; i < 20000; ++i) {
        char s[40], compact[40];
        // At most 9 digits before the point and 6 after, fifteen in all, so each of these texts
        // must be read.
        std::snprintf(s, sizeof s, "%s%u.%u", (rng() & 1) ? "-" : "", static_cast<unsigned>(rng() % 1000000000u),
                      static_cast<unsigned>(rng() % 1000000u));
        size_t n = 0;
        for (const char* p = s; *p; ++p) compact[n++] = *p;
        compact[n] = '\0';
        const double expected = std::strtod(compact, nullptr);
        double dense = 0;
        ASSERT_EQ(sitelib::field_decimal(compact, static_cast<int32_t>(n), dense), 1) << compact;
        ASSERT_EQ(std::memcmp(&dense, &expected, sizeof dense), 0) << compact;
        // The tail moves up by one together with its end byte, then the gap becomes a blank: 12.5
        // with at = 2 turns into 12 .5. The expected value comes from the compact copy, since
        // strtod would stop at that blank.
        const size_t at = rng() % n;  // a blank somewhere inside
        std::memmove(s + at + 1, s + at, n - at + 1);
        s[at] = ' ';
        double v = 0;
        ASSERT_EQ(sitelib::field_decimal(s, static_cast<int32_t>(n + 1), v), 1) << s;
        ASSERT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << s;
    }
    // Up to ten digits a side: all of fifteen or fewer read, and what is read
    // is what the library gives, to the last bit.
    for (int i = 0; i < 20000; ++i) {
        char s[40];
        int n = 0;
        if (rng() & 1) s[n++] = '-';
        const int whole = static_cast<int>(rng() % 11), fraction = static_cast<int>(rng() % 11);
        // The first digit before the point is not 0, so the whole part has exactly as many
        // significant digits as were drawn.
        for (int k = 0; k < whole; ++k) s[n++] = static_cast<char>('0' + (k == 0 ? rng() % 9 + 1 : rng() % 10));
        s[n++] = '.';
        for (int k = 0; k < fraction; ++k) s[n++] = static_cast<char>('0' + rng() % 10);
        s[n] = '\0';
        double v = 0;
        const int r = sitelib::field_decimal(s, n, v);
        if (whole + fraction == 0) {
            EXPECT_EQ(r, -1) << s;
            continue;
        }
        // From 16 to 20 digits the reader may refuse or accept; only an accepted value is then
        // held to the exact bits.
        if (whole + fraction <= 15) {
            ASSERT_EQ(r, 1) << s;
        }
        if (r == 1) {
            const double expected = std::strtod(s, nullptr);
            ASSERT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << s;
        }
    }

    // The limits of int32_t are read and 2147483648, one past the top, is refused. Unlike in the
    // decimal fields, leading zeros do count here: the 13 digits of 0000000001234 are refused
    // although the value is small. A sign needs digits after it.
    const struct {
        const char* field;
        int result;
        int32_t value;
    } integers[] = {{"    ", 0, 0},
                    {"  -12", 1, -12},
                    {"+ 7", 1, 7},
                    {"2147483647", 1, INT32_MAX},
                    {"-2147483648", 1, INT32_MIN},
                    {"2147483648", -1, 0},
                    {"12a", -1, 0},
                    {"-", -1, 0},
                    {"123456789012", -1, 0},
                    {" -999999999 ", 1, -999999999},
                    {"1 2  ", 1, 12},
                    {"+  ", -1, 0},
                    {"12 -", -1, 0},
                    {"0000000001234", -1, 0}};
    for (const auto& c : integers) {
        int32_t v = -1;
        EXPECT_EQ(sitelib::field_integer(c.field, static_cast<int32_t>(std::strlen(c.field)), v), c.result) << c.field;
        if (c.result >= 0) {
            EXPECT_EQ(v, c.value) << c.field;
        }
    }
}

// The readers inlined for the usual fields give what the full ones give,
// and a stray byte, high ones included, never passes for a digit.
TEST(ExchangeNumbers, QuickReadersMatchTheFullOnes) {
    // The literals are split after a hex escape because the escape would otherwise swallow the
    // digits that follow it. The stray byte stands at different places among the digits, and each
    // of them must spoil the whole field.
    const struct {
        const char* field;
        int result;
        double value;
    } cases[] = {{"  12345\xff"
                  "6789.5",
                  -1, 0.0},
                 {"1234567\xfa"
                  "9.25",
                  -1, 0.0},
                 {"\xff"
                  "123456789.5",
                  -1, 0.0},
                 {"123\xf9"
                  "45678.5",
                  -1, 0.0},
                 {"12345:789.5", -1, 0.0},
                 {"1234/6789.5", -1, 0.0},
                 {"123456789.5", 1, 123456789.5},
                 {"12345678.25 ", 1, 12345678.25},
                 {"   -.5000000000", 1, -0.5},
                 {"0000000000000.5", 1, 0.5}};
    for (const auto& c : cases) {
        const auto n = static_cast<int32_t>(std::strlen(c.field));
        // Different starting values, so the two cannot agree merely because neither reader stored
        // anything.
        double full = -1, quick = -2;
        EXPECT_EQ(sitelib::field_decimal(c.field, n, full), c.result) << c.field;
        EXPECT_EQ(sitelib::read_decimal(c.field, n, quick, nullptr), c.result) << c.field;
        if (c.result >= 0) {
            EXPECT_EQ(full, c.value) << c.field;
            EXPECT_EQ(quick, c.value) << c.field;
        }
    }
    // Digits fill 40 of the 54 places, so many fields are readable and the rest fail in varied
    // ways. The e stands in its own literal, as it would otherwise be read as part of the hex
    // escape.
    const char alphabet[] =
        "0123456789012345678901234567890123456789    ..-+:/?\xff\xfa"
        "e";
    std::mt19937 rng(1515);
    for (int i = 0; i < 40000; ++i) {
        char s[32], compact[32];
        const int n = static_cast<int>(rng() % 24) + 1;
        size_t c = 0;
        bool stray = false;
        for (int k = 0; k < n; ++k) {
            // The - 1 keeps the end byte of the alphabet from being drawn. The field itself gets
            // no end byte: the readers go by n alone, and the messages build their string from it.
            s[k] = alphabet[rng() % (sizeof alphabet - 1)];
            if (s[k] != ' ') compact[c++] = s[k];
            stray = stray || ((s[k] < '0' || s[k] > '9') && std::strchr(" .+-", s[k]) == nullptr);
        }
        compact[c] = '\0';
        double full = -1, quick = -2;
        // The flags start opposite to each other, so they can match below only if a reader has set
        // them.
        bool full_point = false, quick_point = true;
        const int r = sitelib::field_decimal(s, n, full, &full_point);
        ASSERT_EQ(sitelib::read_decimal(s, n, quick, &quick_point), r) << std::string(s, n);
        if (stray) {
            ASSERT_EQ(r, -1) << std::string(s, n);
        }
        if (r >= 0) {
            ASSERT_EQ(std::memcmp(&full, &quick, sizeof full), 0) << std::string(s, n);
        }
        if (r == 1) {
            ASSERT_EQ(full_point, quick_point) << std::string(s, n);
            double reference = 0;
            // parse_decimal takes no blanks, hence the compact copy. It may decline a text that
            // field_decimal reads, so it serves as a third opinion only where it accepts.
            if (sitelib::parse_decimal(compact, c, reference)) {
                ASSERT_EQ(std::memcmp(&full, &reference, sizeof full), 0) << std::string(s, n);
            }
        }
        int32_t whole = -1, quick_whole = -2;
        // The same bytes go through the integer readers, which must agree on refusals as well as
        // on values.
        const int ri = sitelib::field_integer(s, n, whole);
        ASSERT_EQ(sitelib::read_integer(s, n, quick_whole), ri) << std::string(s, n);
        if (ri >= 0) {
            ASSERT_EQ(whole, quick_whole) << std::string(s, n);
        }
    }
}

}  // namespace
