// Edit descriptors, format control and internal files of the formatted I/O.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/fmtio.h"

namespace {

// Writes into one internal record of `len` characters; returns it with the status.
std::string out1(int32_t len, std::string_view fmt, std::initializer_list<rt::Arg> items, int32_t* status = nullptr) {
    // The '#' fill makes untouched positions visible. write_internal blanks the record before it
    // formats, so a '#' left in the result means the call returned before that point.
    std::string buf(static_cast<size_t>(len), '#');
    const int32_t st = rt::write_internal(buf.data(), len, fmt, items);
    // Without a status pointer the helper itself expects kOk, so a case that should fail has to
    // pass one. The expectation is not fatal, and the buffer comes back either way.
    if (status != nullptr)
        *status = st;
    else
        EXPECT_EQ(st, rt::kOk) << fmt;
    return buf;
}

// The records of a multi-record internal file, trailing blanks removed.
std::vector<std::string> records(const std::string& buf, int32_t rec_len) {
    std::vector<std::string> out;
    // rec_len must be above zero, or the loop never advances. Only blanks are trimmed below, so a
    // record that was written but left blank comes back as "", while one never reached keeps its
    // '#' characters.
    for (size_t i = 0; i < buf.size(); i += static_cast<size_t>(rec_len)) {
        std::string r = buf.substr(i, static_cast<size_t>(rec_len));
        while (!r.empty() && r.back() == ' ') r.pop_back();
        out.push_back(r);
    }
    return out;
}

// The text in expected spans the whole field, leading blanks included, because its length also
// sets the record length.
struct RealCase {
    const char* fmt;
    double value;
    const char* expected;
};

TEST(FmtioEdit, RealOutput) {
    const RealCase cases[] = {
        {"(F10.3)", 3.14159, "     3.142"},
        {"(F5.2)", 123.456, "*****"},  // too wide
        {"(F4.1)", -12.34, "****"},
        {"(F5.1)", -12.34, "-12.3"},
        {"(F6.2)", -0.001, "  0.00"},  // rounds to zero: no minus
        {"(F6.2)", -0.0, "  0.00"},
        {"(F6.2)", -0.006, " -0.01"},
        {"(F5.2)", 0.125, " 0.13"},  // exact half: away from zero (printf: 0.12)
        {"(F5.1)", -0.25, " -0.3"},
        {"(F3.0)", 2.5, " 3."},
        {"(F1.0)", 0.1, "*"},  // no room for a digit: never a bare point
        {"(F1.0)", 0.0, "*"},
        {"(F1.0)", -0.4, "*"},
        {"(F2.0)", 0.1, "0."},
        {"(F4.0)", 9.5, " 10."},
        {"(F5.2)", 1.005, " 1.00"},  // binary value lies below the half
        {"(F4.3)", 0.5, ".500"},     // leading zero left out when short of room
        {"(F3.3)", 0.5, "***"},
        {"(F5.3)", -0.5, "-.500"},
        {"(F12.4)", 1234567.12345, "1234567.1235"},
        {"(F26.2)", 1e20, "  100000000000000000000.00"},
        {"(F30.25)", 0.375, "   0.3750000000000000000000000"},
        {"(F26.22)", 0x1p-23, "  0.0000001192092895507813"},  // exact half far down
        {"(F8.3)", 1e-300, "   0.000"},
        {"(F4.1)", NAN, " NaN"},
        {"(F9.1)", -INFINITY, "-Infinity"},
        {"(E12.4)", 3.14159, "  0.3142E+01"},
        {"(E10.4)", -3.14159, "-.3142E+01"},
        {"(E9.4)", -3.14159, "*********"},
        {"(E10.3)", 0.0, " 0.000E+00"},
        {"(D12.4)", 12345.0, "  0.1235D+05"},   // exact half of the fourth digit
        {"(E12.4)", 0.99996, "  0.1000E+01"},   // rounding carries into the exponent
        {"(E12.4)", 1.5e-120, "  0.1500-119"},  // three exponent digits drop the letter
        {"(E13.4E3)", 1.5e-120, "  0.1500E-119"},
        {"(E11.4E1)", 1e10, "***********"},
        {"(E11.3E1)", 2e8, "   0.200E+9"},
    };
    for (const auto& c : cases) {
        // The record is exactly as long as the expected text. A field wider than that would end in
        // kErrRecordTooLong, and a narrower one would leave trailing blanks that break the
        // comparison.
        const int32_t w = static_cast<int32_t>(std::strlen(c.expected));
        EXPECT_EQ(out1(w, c.fmt, {rt::arg(c.value)}), c.expected) << c.fmt << " " << c.value;
    }
    // Single precision items take the same path.
    EXPECT_EQ(out1(8, "(F8.3)", {rt::arg(2.5f)}), "   2.500");
}

TEST(FmtioEdit, IntegerTextAndHexOutput) {
    EXPECT_EQ(out1(5, "(I5)", {rt::arg(42)}), "   42");
    EXPECT_EQ(out1(5, "(I5)", {rt::arg(-1234)}), "-1234");
    EXPECT_EQ(out1(4, "(I4)", {rt::arg(12345)}), "****");
    EXPECT_EQ(out1(2, "(I2)", {rt::arg(-10)}), "**");
    // The .3 asks for at least three digits, so -7 becomes -007, right-justified in five columns.
    EXPECT_EQ(out1(5, "(I5.3)", {rt::arg(int16_t{-7})}), " -007");
    // With a minimum of no digits, a zero value leaves the field blank.
    EXPECT_EQ(out1(3, "(I3.0)", {rt::arg(0)}), "   ");
    // The magnitude of INT64_MIN does not fit an int64_t, so a conversion that simply negates the
    // value would fail here.
    EXPECT_EQ(out1(20, "(I20)", {rt::arg(INT64_MIN)}), "-9223372036854775808");
    // The hex digits follow the item's own 16 bits. Widened to 32 bits with its sign, -1 would
    // need eight digits and overflow the field.
    EXPECT_EQ(out1(4, "(Z4)", {rt::arg(int16_t{-1})}), "FFFF");
    EXPECT_EQ(out1(6, "(Z6)", {rt::arg(255)}), "    FF");
    EXPECT_EQ(out1(2, "(Z2)", {rt::arg(256)}), "**");
    EXPECT_EQ(out1(4, "(I4)", {rt::arg(int8_t{-128})}), "-128");
    // L: T or F at the right; an integer item is true when not 0.
    EXPECT_EQ(out1(6, "(L3,L1,L2)", {rt::arg(true), rt::arg(false), rt::arg(5)}), "  TF T");
    // A: shorter field takes the leftmost characters, longer right-justifies.
    EXPECT_EQ(out1(3, "(A)", {rt::arg("abc")}), "abc");
    EXPECT_EQ(out1(5, "(A5)", {rt::arg("abc")}), "  abc");
    EXPECT_EQ(out1(5, "(A2)", {rt::arg("abc")}), "ab   ");
    // An empty item under plain A takes no column, while A3 still fills three with blanks, so the
    // bar lands in column four.
    EXPECT_EQ(out1(4, "(A,A3,'|')", {rt::arg(std::string_view{}), rt::arg(std::string_view{})}), "   |");
}

TEST(FmtioEdit, FixedMatchesCorrectlyRoundedPrintf) {
    // Away from exact halves, our rounding is printf's; the halves are in RealOutput.
    std::mt19937_64 rng(7501);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    // The ranges keep every value inside F45: at most a sign, 23 digits before the point, the
    // point and 9 decimals, 34 columns in all.
    std::uniform_int_distribution<int> expo(-8, 22), dec(0, 9), sign(0, 1);
    char ours[64], ref[1200];
    for (int i = 0; i < 4000; ++i) {
        const double v = (sign(rng) ? -1 : 1) * mant(rng) * std::pow(10.0, expo(rng));
        const int d = dec(rng);
        // No double needs more than 1074 decimals, so 1100 of them show the exact binary value.
        // The test for a half below depends on that.
        std::snprintf(ref, sizeof ref, "%.1100f", v);
        const char* point = std::strchr(ref, '.');
        // point[d + 1] is the first digit dropped. It is an exact half only if it is 5 and zeros
        // follow to the end: 0.125 with d = 2 drops "5000..." and is skipped, since printf gives
        // 0.12 there and this library 0.13.
        bool half = point[d + 1] == '5';
        for (const char* p = point + d + 2; half && *p; ++p) half = *p == '0';
        if (half) continue;
        // printf writes no point when it shows no decimals, so the format adds one itself and
        // narrows the number to 44 columns, which keeps the total at 45.
        std::snprintf(ref, sizeof ref, d == 0 ? "%44.*f." : "%45.*f", d, v);  // F w.0 keeps its point
        char fmt[16];
        std::snprintf(fmt, sizeof fmt, "(F45.%d)", d);
        ASSERT_EQ(rt::write_internal(ours, 45, fmt, {rt::arg(v)}), rt::kOk);
        std::string expect(ref);
        // If the text holds nothing but minus, zeros, point and blanks, the value was rounded to
        // zero. The minus is then overwritten with a blank rather than erased, so the width stays
        // 45: "-0.00" becomes " 0.00".
        if (expect.find_first_not_of("-0. ") == std::string::npos) {  // zero: no minus
            const size_t m = expect.find('-');
            if (m != std::string::npos) expect[m] = ' ';
        }
        // The record has no terminating null, so its length is given explicitly.
        ASSERT_EQ(std::string(ours, 45), expect) << v << " d=" << d;
    }
}

TEST(FmtioEdit, ExponentDigitsMatchPrintf) {
    // The fixed seed gives the same generator sequence on each run, so a failure can be repeated.
    std::mt19937_64 rng(7502);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    // Exponents within 300 either way keep the values clear of overflow and of subnormals. Here
    // dec counts significant digits, not decimals.
    std::uniform_int_distribution<int> expo(-300, 300), dec(1, 17);
    char ours[32], ref[1200];
    for (int i = 0; i < 3000; ++i) {
        const double v = mant(rng) * std::pow(10.0, expo(rng));
        const int d = dec(rng);
        std::snprintf(ref, sizeof ref, "%.1100e", v);
        bool half = ref[d + 1] == '5';  // "d.ddd": digit d+1 sits at index d+1
        for (const char* p = ref + d + 2; half && *p != 'e'; ++p) half = *p == '0';
        if (half) continue;
        // One digit stands before the point in %e, so d - 1 decimals give d significant digits.
        std::snprintf(ref, sizeof ref, "%.*e", d - 1, v);
        std::string digits;
        const char* p = ref;
        for (; *p != 'e'; ++p)
            if (*p != '.') digits += *p;
        // The E edit puts the point before the first digit, so its exponent is one higher than
        // printf's: 3.14e+00 becomes 0.314E+001.
        const int exp10 = std::atoi(p + 1) + 1;
        char fmt[16];
        std::snprintf(fmt, sizeof fmt, "(E30.%dE3)", d);
        ASSERT_EQ(rt::write_internal(ours, 30, fmt, {rt::arg(v)}), rt::kOk);
        char sign = exp10 < 0 ? '-' : '+';
        char tail[24];
        std::snprintf(tail, sizeof tail, "E%c%03d", sign, exp10 < 0 ? -exp10 : exp10);
        const std::string expect = "0." + digits + tail;
        ASSERT_EQ(std::string(ours, 30), std::string(30 - expect.size(), ' ') + expect) << v << " d=" << d;
    }
}

TEST(FmtioEdit, PositioningAndTrailingSpace) {
    // I3 fills columns 1 to 3 and T10 puts 22 into columns 10 and 11. TL5 goes back from column 12
    // to 7 for the x, TR1 skips column 8, and the 3 lands in column 9.
    EXPECT_EQ(out1(11, "(I3,T10,I2,TL5,'x',TR1,I1)", {rt::arg(1), rt::arg(22), rt::arg(3)}), "  1   x 322");
    EXPECT_EQ(out1(8, "(2X,A,3X)", {rt::arg("ab")}), "  ab    ");
    // Moving back does not erase: T2 puts X over the b, then TL1 returns to the same column and Y
    // replaces the X.
    EXPECT_EQ(out1(6, "('abcdef',T2,'X',TL1,\"Y\")", {}), "aYcdef");
    // A doubled quote stands for one quote, and each H count takes exactly that many characters,
    // here one blank and then "ok".
    EXPECT_EQ(out1(9, "('it''s',1H ,2Hok)", {}), "it's ok  ");
}

TEST(FmtioEdit, RepeatGroupsColonAndReversion) {
    std::string buf(4 * 16, '#');
    // Each pass of the group fills 2 * (7 + 1) = 16 columns, exactly one record, so five items
    // need three of the four records.
    ASSERT_EQ(rt::write_internal(buf.data(), 16, 4, "(2(F7.2,1X))",
                                 {rt::arg(1.0), rt::arg(2.0), rt::arg(3.0), rt::arg(-4.0), rt::arg(5.0)}),
              rt::kOk);
    // Reversion starts a new record at the last top-level group; untouched records stay.
    EXPECT_EQ(records(buf, 16),
              (std::vector<std::string>{"   1.00    2.00", "   3.00   -4.00", "   5.00", "################"}));

    buf.assign(3 * 6, '#');
    ASSERT_EQ(
        rt::write_internal(buf.data(), 6, 3, "(2I3)", {rt::arg(1), rt::arg(2), rt::arg(3), rt::arg(4), rt::arg(5)}),
        rt::kOk);
    EXPECT_EQ(records(buf, 6), (std::vector<std::string>{"  1  2", "  3  4", "  5"}));

    buf.assign(3 * 4, '#');
    // Only the inner group is repeated: the second integer goes to I2 in a new record, and the A
    // before the group is not used again.
    ASSERT_EQ(rt::write_internal(buf.data(), 4, 3, "(A,(I2))", {rt::arg("x"), rt::arg(1), rt::arg(2)}), rt::kOk);
    EXPECT_EQ(records(buf, 4), (std::vector<std::string>{"x 1", " 2", "####"}));

    // The third I2 finds no item, so output stops there and ' end' is not written. In the next
    // case the literal follows the last item directly and still appears.
    EXPECT_EQ(out1(8, "(3I2,:,' end')", {rt::arg(1), rt::arg(2)}), " 1 2    ");
    EXPECT_EQ(out1(8, "(I2,' end')", {rt::arg(1)}), " 1 end  ");
}

TEST(FmtioEdit, SlashMakesRecords) {
    std::string buf(5 * 3, '#');
    // The double slash passes over one record. It comes out blank, not as '#', because
    // internal_next blanks each record as it moves to it.
    ASSERT_EQ(rt::write_internal(buf.data(), 3, 5, "(I2/I2//I2)", {rt::arg(12), rt::arg(34), rt::arg(56)}), rt::kOk);
    EXPECT_EQ(records(buf, 3), (std::vector<std::string>{"12", "34", "", "56", "###"}));
}

TEST(FmtioEdit, ListDirectedOutput) {
    char buf[80];
    ASSERT_EQ(
        rt::write_internal(buf, 80, "*", {rt::arg("BLKSHI"), rt::arg(12), rt::arg(3.5), rt::arg("x"), rt::arg("y")}),
        rt::kOk);
    // The 12 is right-justified in 12 columns and 3.5 in 24. One blank separates the number from
    // the text after it, while the two text items stand side by side.
    const std::string line = " BLKSHI" + std::string(10, ' ') + "12" + std::string(8, ' ') + "3.50000000000000 xy";
    EXPECT_EQ(std::string(buf, 80), line + std::string(80 - line.size(), ' '));
    // Each number right-justified in the width of its type, after the record's leading blank.
    struct Case {
        rt::Arg a;
        size_t width;
        const char* text;
    };
    const int16_t k = -32768;
    const bool yes = true;
    const int64_t big = INT64_MIN;
    // The three floats show the choice of form: 0.25 and 1234567 fit seven significant digits in
    // fixed form, while 1e10 needs an exponent.
    const float f1 = 1e10f, f2 = 0.25f, f3 = 1234567.0f;
    const double d1 = -1.0 / 3.0, d2 = -0.0, d3 = 1e-5, d4 = 1e300;
    const Case cases[] = {
        {rt::arg(k), 7, "-32768"},
        {rt::arg(yes), 2, "T"},
        {rt::arg(big), 21, "-9223372036854775808"},
        {rt::arg(f1), 15, "1.000000E+10"},
        {rt::arg(f2), 15, "0.2500000"},
        {rt::arg(f3), 15, "1234567."},
        {rt::arg(d1), 24, "-0.333333333333333"},
        {rt::arg(d2), 24, "0.00000000000000"},
        {rt::arg(d3), 24, "1.00000000000000E-05"},
        {rt::arg(d4), 24, "1.00000000000000E+300"},
    };
    for (const auto& c : cases) {
        char out[40];
        ASSERT_EQ(rt::write_internal(out, 40, "*", {c.a}), rt::kOk);
        // The width leaves out the record's leading blank, which is added separately. Only this
        // prefix is compared, not the rest of the 40 characters.
        const std::string expect = " " + std::string(c.width - std::strlen(c.text), ' ') + c.text;
        EXPECT_EQ(std::string(out, expect.size()), expect);
    }
}

TEST(FmtioEdit, Input) {
    int32_t i = 0;
    ASSERT_EQ(rt::read_internal("  1 2", 5, "(I5)", {rt::arg(i)}), rt::kOk);
    EXPECT_EQ(i, 102);  // blanks are zeros
    ASSERT_EQ(rt::read_internal("-12", 3, "(I5)", {rt::arg(i)}), rt::kOk);
    EXPECT_EQ(i, -12);  // the field ends with the record: nothing there to read as zeros
    ASSERT_EQ(rt::read_internal("-12  ", 5, "(I5)", {rt::arg(i)}), rt::kOk);
    // Here the record does hold all five columns, so the two trailing blanks count as zeros and
    // -12 becomes -1200.
    EXPECT_EQ(i, -1200);

    struct Case {
        const char* field;
        const char* fmt;
        double expected;
    };
    // Implied decimals apply before the exponent: "  12E1" under F6.2 is 0.12 times 10, so 1.2. In
    // "1.5E2 " the trailing blank turns the exponent 2 into 20.
    const Case cases[] = {
        {"12345", "(F7.2)", 123.45},  // implied decimals
        {"  12345", "(F7.2)", 123.45},
        {"  1.5  ", "(F7.2)", 1.5},  // the point overrides them
        {"  12E1", "(F6.2)", 1.2},
        {"1.5E2", "(F8.2)", 150.0},
        {"1.5E2 ", "(F6.2)", 1.5e20},  // the blank after the exponent is a zero too
        {" -1.25D-03", "(E10.3)", -0.00125},
        {"2.5-1", "(F5.0)", 0.25},  // a sign starts the exponent
        {"       ", "(F7.2)", 0.0},
        {"0.1000000000000000055511151231257827", "(F36.0)", 0.1},
        {"  25", "(E4.0)", 25.0},
        {" 1.5D2", "(D6.0)", 150.0},  // w.0: no implied decimals
        {"  - 3", "(F5.0)", -3.0},
        {"  -  ", "(E5.1)", 0.0},  // blanks after the sign are zeros
    };
    for (const auto& c : cases) {
        // The start value matches no expected result, so a field that reads as 0.0 proves that the
        // item was really stored.
        double v = -99;
        ASSERT_EQ(rt::read_internal(c.field, static_cast<int32_t>(std::strlen(c.field)), c.fmt, {rt::arg(v)}), rt::kOk)
            << c.field;
        // The comparison is exact, so the conversion must give the nearest double, even for the
        // case with 34 decimals.
        EXPECT_EQ(v, c.expected) << c.field;
    }
    float f = 0;
    ASSERT_EQ(rt::read_internal("  3.25", 6, "(F6.0)", {rt::arg(f)}), rt::kOk);
    EXPECT_EQ(f, 3.25f);

    // A: a wider field gives its rightmost characters, a narrower one is padded.
    char a3[3], a4[4];
    ASSERT_EQ(rt::read_internal("abcdeXY", 7, "(A5,A2)", {rt::arg(a3, 3), rt::arg(a4, 4)}), rt::kOk);
    EXPECT_EQ(std::string(a3, 3), "cde");
    EXPECT_EQ(std::string(a4, 4), "XY  ");

    bool l1 = false, l2 = true, l3 = true;
    int32_t li = 0;
    // The 16 columns split into "  T", ".f", four blanks and "  .true". l2 and l3 start as true,
    // so reading false shows that they were set.
    ASSERT_EQ(rt::read_internal("  T.f      .true", 16, "(L3,L2,L4,L7)",
                                {rt::arg(l1), rt::arg(l2), rt::arg(l3), rt::arg(li)}),
              rt::kOk);
    EXPECT_TRUE(l1);
    EXPECT_FALSE(l2);
    EXPECT_FALSE(l3);  // a blank field is false
    EXPECT_EQ(li, 1);

    // T positioning, hex, and several records with reversion.
    int16_t h = 0;
    int32_t j = 0, k = 0;
    // T4 moves to the 1 in column 4, and TR2 skips columns 6 and 7. FFFF fills all 16 bits of h,
    // which reads as -1.
    ASSERT_EQ(rt::read_internal("ab 12  FFFF", 11, "(T4,I2,TR2,Z4)", {rt::arg(i), rt::arg(h)}), rt::kOk);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(h, -1);
    // Two items use up the first record " 1 2", and the third starts the format again on " 3 4".
    // The 4 is left unread.
    ASSERT_EQ(rt::read_internal(" 1 2 3 4", 4, 2, "(2I2)", {rt::arg(i), rt::arg(j), rt::arg(k)}), rt::kOk);
    EXPECT_EQ(i * 100 + j * 10 + k, 123);
}

TEST(FmtioEdit, InputErrors) {
    // The value 7 marks items that must stay unchanged when their field is refused; v and s are
    // checked for it below.
    int32_t i = 7;
    int16_t s = 7;
    double v = 7;
    EXPECT_EQ(rt::read_internal(" 1x3", 4, "(I4)", {rt::arg(i)}), rt::kErrBadInput);
    EXPECT_EQ(rt::read_internal(" 1.5", 4, "(I4)", {rt::arg(i)}), rt::kErrBadInput);
    EXPECT_EQ(rt::read_internal("1.2.3", 5, "(F5.0)", {rt::arg(v)}), rt::kErrBadInput);
    // A field without a digit before its exponent is damaged, not zero.
    for (const char* field : {"   --3", "  +-1 ", "    -+", "   -E3", "     -", "     .", "    E2", "  -.E1"}) {
        for (const char* fmt : {"(F6.0)", "(F6.2)", "(E6.0)", "(E6.2)", "(D6.0)", "(D6.3)"}) {
            EXPECT_EQ(rt::read_internal(field, 6, fmt, {rt::arg(v)}), rt::kErrBadInput) << fmt << " '" << field << "'";
        }
    }
    // This check has to come before the next read, which succeeds and stores into v.
    EXPECT_EQ(v, 7);
    EXPECT_EQ(rt::read_internal("1.5E+", 5, "(F5.0)", {rt::arg(v)}), rt::kOk);  // empty exponent: blanks, zero
    EXPECT_EQ(rt::read_internal("1E999", 5, "(F5.0)", {rt::arg(v)}), rt::kErrRange);
    EXPECT_EQ(rt::read_internal("100000", 6, "(I6)", {rt::arg(s)}), rt::kErrRange);
    EXPECT_EQ(rt::read_internal("99999999999999999999", 20, "(I20)", {rt::arg(i)}), rt::kErrRange);
    EXPECT_EQ(rt::read_internal("12", 2, "(F2.0)", {rt::arg(i)}), rt::kErrType);
    int8_t tiny = 0;
    bool flag = false;
    EXPECT_EQ(rt::read_internal(" 200", 4, "(I4)", {rt::arg(tiny)}), rt::kErrRange);
    EXPECT_EQ(rt::read_internal(" x", 2, "(L2)", {rt::arg(flag)}), rt::kErrBadInput);
    EXPECT_EQ(rt::read_internal(" T", 2, "(L2)", {rt::arg(v)}), rt::kErrType);
    EXPECT_EQ(rt::read_internal("12", 2, "(I2)", {rt::arg(1.0)}), rt::kErrType);  // not a reference
    // The slash asks for a second record, but there is only one, so internal_read_next answers
    // kEof.
    EXPECT_EQ(rt::read_internal(" 1", 2, "(I2/I2)", {rt::arg(i), rt::arg(i)}), rt::kEof);
    // The list-directed "*" is accepted for output but refused as a format for input.
    EXPECT_EQ(rt::read_internal(" 1", 2, "*", {rt::arg(i)}), rt::kErrFormat);
    EXPECT_EQ(s, 7);
}

TEST(FmtioEdit, FormatAndOutputErrors) {
    const char* bad[] = {
        "I5",       "(I5",  "(F10)",
        "(E10.0)",  // on output: no digit to show
        "(D8.0)",   "(Q5)", "(I0)",     "('abc)", "(T0)", "(3:)",    "(I5.6)",
        "(E9.2E0)", "(2H)", "(F5.2.1)", "(0I5)",  "(A0)", "(I1000)", "((((((((((((((((((I1))))))))))))))))))",
        "(3'x')"};
    char buf[16];
    // The item is an integer throughout, yet even the real formats in the list must answer
    // kErrFormat and not kErrType.
    for (const char* f : bad) EXPECT_EQ(rt::write_internal(buf, 16, f, {rt::arg(1)}), rt::kErrFormat) << f;
    int32_t st;
    out1(4, "('x')", {rt::arg(1)}, &st);  // items left, nothing to take them
    EXPECT_EQ(st, rt::kErrFormat);
    // The second item sends control back to (1X), a group that can never take an item. Without an
    // error here the format would repeat without end.
    out1(4, "(I2,(1X))", {rt::arg(1), rt::arg(2)}, &st);
    EXPECT_EQ(st, rt::kErrFormat);
    out1(8, "(I5)", {rt::arg(1.5)}, &st);
    EXPECT_EQ(st, rt::kErrType);
    out1(8, "(F5.1)", {rt::arg(1)}, &st);
    EXPECT_EQ(st, rt::kErrType);
    out1(8, "(I5)", {rt::arg("abc")}, &st);
    EXPECT_EQ(st, rt::kErrType);
    out1(8, "(L5)", {rt::arg(1.0)}, &st);
    EXPECT_EQ(st, rt::kErrType);
    out1(8, "(I5)", {rt::arg(true)}, &st);
    EXPECT_EQ(st, rt::kErrType);
    out1(3, "(I5)", {rt::arg(1)}, &st);
    EXPECT_EQ(st, rt::kErrRecordTooLong);
    // The buffer is a single record, so the slash makes internal_next answer kErrRecordTooLong.
    out1(3, "(I2/I2)", {rt::arg(1), rt::arg(2)}, &st);
    EXPECT_EQ(st, rt::kErrRecordTooLong);
    // A good format after bad ones still works (the cache keeps no failure).
    EXPECT_EQ(out1(3, "(I3)", {rt::arg(5)}), "  5");
}

TEST(FmtioEdit, GarbledFormatsAndRecordsGiveStatusesOnly) {
    // Damaged format texts and input records: a status, never a crash.
    std::mt19937 rng(7503);
    // The alphabet is limited to characters that occur in formats and numbers, so that some random
    // texts get past the first check and reach deeper code.
    const std::string alphabet = "()'\",./:AIFEDZLXTRH0123456789 *-+";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), len(1, 14);
    for (int i = 0; i < 3000; ++i) {
        std::string fmt = "(";
        for (size_t n = len(rng); n > 0; --n) fmt += alphabet[pick(rng)];
        if (i % 2 == 0) fmt += ")";
        int32_t k = 1;
        double v = 2.5;
        char text[6] = "abcde";
        bool b = false;
        char rec[2 * 24];
        std::memset(rec, '?', sizeof rec);
        const int32_t w = rt::write_internal(rec, 24, 2, fmt, {rt::arg(k), rt::arg(v), rt::arg(text, 5), rt::arg(b)});
        // Any status of zero or below passes, since a random text may also happen to be a valid
        // format.
        EXPECT_LE(w, 0) << fmt;
        std::string in;
        for (int c = 0; c < 24; ++c) in += alphabet[pick(rng)];
        const int32_t r =
            rt::read_internal(in.data(), 12, 2, fmt, {rt::arg(k), rt::arg(v), rt::arg(text, 5), rt::arg(b)});
        EXPECT_LE(r, 0) << fmt << " " << in;
    }
}

TEST(FmtioEdit, FormatBuiltAtRunTimeInReusedBuffer) {
    // The same buffer holding different texts must not reuse the old format.
    char fmt[8];
    std::memcpy(fmt, "(I3)", 4);
    EXPECT_EQ(out1(3, std::string_view(fmt, 4), {rt::arg(7)}), "  7");
    // Address and length stay the same and only the text changes. A cache that compared pointers
    // would find the old I3 and give "  7" instead of " 7 ".
    std::memcpy(fmt, "(I2)", 4);
    EXPECT_EQ(out1(3, std::string_view(fmt, 4), {rt::arg(7)}), " 7 ");
}

}  // namespace
