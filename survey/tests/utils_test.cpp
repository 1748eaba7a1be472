// Number, text and time utilities.
#include "survey/utils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "alloc_walk.h"
#include "block/heap.h"
#include "filesys/dll.h"
#include "runtime/fmtio.h"
#include "test_dir.h"
#include "velk/dates.h"
#include "velk/exec_info.h"

namespace {

// Property 102 chooses between two sets of decimals, and V_NK_ANZ goes by its current value: kind
// 5 gives 3 under value 0 and 4 under value 1. The setting lasts until the next PRP_SET, so the
// order of these lines matters.
TEST(Utilities, DecimalsByKind) {
    PRP_SET(int16_t{102}, int16_t{0});
    EXPECT_EQ(V_NK_ANZ(5), 3);
    EXPECT_EQ(V_NK_ANZ(3), 4);
    EXPECT_EQ(V_NK_ANZ(10), 0);
    PRP_SET(int16_t{102}, int16_t{1});
    EXPECT_EQ(V_NK_ANZ(5), 4);
    EXPECT_EQ(V_NK_ANZ(9), 8);
    // Puts 0 back, because a test that runs later in the same process would otherwise find 1.
    PRP_SET(int16_t{102}, int16_t{0});
}

TEST(Utilities, FormatAndTypeTexts) {
    struct Frm {
        int16_t type, width, decimals;
        const char* expected;  // blank padded to 12
    };
    // The decimals take as many digits as the width, so width 8 gives "(F8.3)" while width 10
    // gives "(F10. 3)" with a blank. An empty text stands for a refused combination, such as ten
    // decimals in a width of 8.
    const Frm frm[] = {
        {2, 10, 3, "(F10. 3)"}, {2, 8, 3, "(F8.3)"}, {2, 12, 10, "(F12.10)"}, {1, 5, 0, "(I5)"},
        {8, 255, 0, "(A255)"},  {9, 2, 0, "(L2)"},   {8, 0, 0, ""},           {1, 256, 0, ""},
        {2, 100, 3, ""},        {2, 8, 10, ""},      {3, 5, 0, ""},
    };
    for (const Frm& f : frm) {
        char text[12];
        // With the field full of x, the blank expected in the last byte must come from the
        // routine, also when the format is refused.
        std::memset(text, 'x', sizeof text);
        MAKE_FRM_STR(text, 12, f.type, f.width, f.decimals);
        EXPECT_EQ(velk::field_string(text, 12), f.expected) << f.type << " " << f.width << " " << f.decimals;
        EXPECT_EQ(text[11], ' ');
    }
    struct Typ {
        int16_t type, length;
        const char* expected;
    };
    // These texts end in a zero instead of being padded. Type 8 accepts a length of 10000, while
    // type 1 refuses 9 and type 2 refuses 17.
    const Typ typ[] = {{2, 8, "R*8"}, {8, 10000, "C*10000"}, {1, 4, "I*4"}, {9, 2, "L*2"},
                       {1, 9, ""},    {2, 17, ""},           {8, 0, ""},    {5, 4, ""}};
    for (const Typ& t : typ) {
        char text[10];
        std::memset(text, 'x', sizeof text);
        MAKE_TYP_STR(text, 10, t.type, t.length);
        EXPECT_STREQ(text, t.expected) << t.type << " " << t.length;
    }
    char small[4] = {'x', 'x', 'x', 'x'};
    MAKE_TYP_STR(small, 4, int16_t{8}, int16_t{40});  // "C*40" and its zero do not fit
    // A text that does not fit leaves an empty string, not a shortened "C*4" that would read as a
    // valid type.
    EXPECT_EQ(small[0], '\0');
}

TEST(Utilities, TextComparison) {
    // The working copies come from the private heap.
    block::heap_reset();
    ASSERT_EQ(_HEAP_INI(), 0);
    std::string padded = "Standard";
    padded.resize(40, ' ');
    // The leading 1 ignores case and 0 respects it. In both modes the 32 blanks behind "Standard"
    // do not count.
    EXPECT_EQ(V_STR_VERGL(1, padded.data(), 40, 40, "STANDARD", 8, 8), 1);
    EXPECT_EQ(V_STR_VERGL(0, padded.data(), 40, 40, "STANDARD", 8, 8), 0);
    EXPECT_EQ(V_STR_VERGL(0, padded.data(), 40, 40, "Standard", 8, 8), 1);
    EXPECT_EQ(V_STR_VERGL(1, "\x84nderung", 8, 8, "\x8eNDERUNG", 8, 8), 1);  // code page 850 umlaut
    // A common beginning is not enough: the shorter text would have to be followed by blanks to be
    // compared, not by "ARD".
    EXPECT_EQ(V_STR_VERGL(1, "Stand", 5, 5, "STANDARD", 8, 8), 0);
    // A working copy that cannot be had: unequal, and no exception reaches
    // the guard.
    const int64_t taken = plat_test::allocation_walk(
        [] {}, [&] { return int64_t{V_STR_VERGL(1, padded.data(), 40, 40, "STANDARD", 8, 8)}; },
        [](const plat_test::AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0);
            // A refused allocation gives the same 0 as unequal texts, so a caller cannot tell the
            // two apart by the result.
            EXPECT_EQ(result, step.refused ? 0 : 1);
        });
    EXPECT_GE(taken, 2);  // the two copies at least
    block::heap_reset();
}

// Packs a date into its 16-bit word. Inputs and expected values both go through here, so the tests
// compare words and do not depend on their bit layout.
int16_t date_of(int16_t day, int16_t month, int16_t year) {
    int16_t packed = 0;
    DATINT(int16_t{1}, packed, day, month, year);
    return packed;
}

int16_t time_of(int16_t h, int16_t m, int16_t s) {
    int16_t packed = 0;
    ZEIINT(int16_t{1}, packed, h, m, s);
    return packed;
}

TEST(Utilities, StampsAdvanceAndCompare) {
    struct Case {
        int16_t day, month, year, h, m, s;
        int16_t eday, emonth, eyear, eh, em, es;
    };
    // One step is two seconds: 10:00:58 becomes 10:01:00. Starting at 23:59:58, the same step has
    // to carry through the day, the month and the year.
    const Case cases[] = {
        {13, 12, 2026, 10, 0, 58, 13, 12, 2026, 10, 1, 0}, {13, 12, 2026, 23, 59, 58, 14, 12, 2026, 0, 0, 0},
        {30, 4, 2026, 23, 59, 58, 1, 5, 2026, 0, 0, 0},   // into the next month
        {31, 12, 2026, 23, 59, 58, 1, 1, 2027, 0, 0, 0},  // and the next year
        {28, 2, 2028, 23, 59, 58, 29, 2, 2028, 0, 0, 0},  // leap year
        {28, 2, 2026, 23, 59, 58, 1, 3, 2026, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The status starts at 9, so the 0 expected below must have been written by the call.
        int16_t date = date_of(c.day, c.month, c.year), time = time_of(c.h, c.m, c.s), status = 9;
        V_DZ_INC(0, date, time, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(date, date_of(c.eday, c.emonth, c.eyear)) << c.day << "." << c.month;
        EXPECT_EQ(time, time_of(c.eh, c.em, c.es)) << c.h << ":" << c.m << ":" << c.s;
    }

    int16_t h = 0, m = 0, s = 0, carry = 0, st = 0;
    // Ten seconds past midnight less 20 seconds is 23:59:50 of the day before, hence the carry of
    // -1.
    V_ZEIT_ADD(0, 0, 0, 10, -20, h, m, s, carry, st);
    EXPECT_EQ(h * 10000 + m * 100 + s, 235950);
    EXPECT_EQ(carry, -1);
    V_ZEIT_ADD(0, 5, 0, 0, 86401, h, m, s, carry, st);
    // More than 86400 seconds are not added. An ordinary sum would be 05:00:01 with carry 1,
    // adding up to 7; the 0 also shows that the values of the call before were overwritten.
    EXPECT_EQ(h + m + s + carry, 0);

    const int16_t d = date_of(13, 12, 2026), start = time_of(10, 0, 0), end = time_of(12, 0, 0);
    // Mode 1 counts the start of the interval as inside and mode 2 does not, so the same moment
    // gives 1 here and 0 below.
    EXPECT_EQ(V_ZEIT_IN(1, d, start, d, start, d, end, st), 1);
    EXPECT_EQ(V_ZEIT_IN(2, d, start, d, start, d, end, st), 0);
    EXPECT_EQ(V_ZEIT_IN(2, d, time_of(11, 0, 0), d, start, d, end, st), 1);
    // Read as a signed number, the word for 20:00 is negative and would sort before 10:00, so the
    // comparison has to treat it as unsigned.
    EXPECT_EQ(V_DZ_VERGL(0, d, time_of(20, 0, 0), d, start, st), 1);  // a time word with the top bit
    // The date decides first: noon of the 12th is earlier than 10:00 of the 13th, although its
    // time is later.
    EXPECT_EQ(V_DZ_VERGL(0, date_of(12, 12, 2026), end, d, start, st), -1);
}

// The line writer as other libraries bind it: unit and length by
// reference, the text followed by its own length.
using LineWriter = int16_t (*)(const int32_t&, const char*, int32_t, const int32_t&);

TEST(Utilities, LinesOnAUnit) {
    const auto write_line =
        reinterpret_cast<LineWriter>(static_cast<uintptr_t>(filesys::loaded_routine("_SURVEY.DLL", "U_ZEILE_SHR")));
    ASSERT_NE(write_line, nullptr) << "not exported";
    plat_test::TempDir dir;
    const std::string path = dir / "lines.txt";
    ASSERT_EQ(rt::open(31, path), 0);
    const std::string long_text(600, 'a');
    // The failure status does not mean that nothing was written: the first 512 characters still
    // reach the file, as the first line read back shows.
    EXPECT_EQ(write_line(31, long_text.data(), 600, 600), -1);
    EXPECT_EQ(write_line(31, "abcdef", 6, 3), 0);
    EXPECT_EQ(write_line(31, "xy", 2, 5), 0) << "never past the text's own length";
    EXPECT_EQ(Uprintf(31, "%s=%5.2f", "x", 3.14159), 0);
    EXPECT_EQ(Uprintf(31, "%s", long_text.c_str()), -1);  // 512 written, the rest refused
    ASSERT_EQ(rt::close(31), 0);
    EXPECT_EQ(write_line(31, "x", 1, 1), -1);  // the unit is closed
    // The file is read after the unit is closed. getline removes the line feed and leaves the
    // carriage return, which is why the expected lines end in \r and the 512 characters count 513.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.substr(0, 512), std::string(512, 'a'));
    EXPECT_EQ(line.size(), 513u);  // with the CR
    std::getline(in, line);
    EXPECT_EQ(line, "abc\r");
    std::getline(in, line);
    EXPECT_EQ(line, "xy\r");
    std::getline(in, line);
    EXPECT_EQ(line, "x= 3.14\r");
    std::getline(in, line);
    EXPECT_EQ(line, std::string(512, 'a') + "\r");
}
}  // namespace
