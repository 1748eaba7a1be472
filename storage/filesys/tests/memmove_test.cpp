// Memory moves on address variables and the text field conversions.
#include "filesys/memmove.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/display.h"

namespace {

// Most routines under test take a buffer as a 32-bit address value instead of a pointer, so a
// local array has to pass through here first.
uint32_t addr(const void* p) { return velk::to_addr(p); }

TEST(FilesysMemmove, AscizAndAscibConvertFieldsBothWays) {
    struct Case {
        std::string field;
        int16_t length;
        std::string text;
    };
    const Case cases[] = {
        {"AB  ", 2, std::string("AB\0\0", 4)},
        {"    ", 0, std::string(4, '\0')},
        {std::string("A B\0", 4), 3, std::string("A B\0", 4)},
        {"ABCD", 4, "ABCD"},
    };
    for (const Case& c : cases) {
        std::string f = c.field;
        const auto len = static_cast<int16_t>(f.size());
        // Only blanks at the end become zeros: "A B\0" keeps its inner blank and has length 3.
        // ISASCIZ and LENGC must look at the field before ASCIB puts the blanks back.
        EXPECT_EQ(ASCIZ(f.data(), len), c.length) << c.field;
        EXPECT_EQ(f, c.text);
        // A full field such as "ABCD" has no room for a zero, so it does not count as terminated
        // although its length, 4, is right.
        EXPECT_EQ(ISASCIZ(f.data(), len), c.length < len ? 1 : 0);
        EXPECT_EQ(LENGC(f.data(), len), c.length);
        ASCIB(f.data(), len);
        std::string blank = c.field;
        for (char& ch : blank)
            if (ch == '\0') ch = ' ';
        EXPECT_EQ(f, blank);
    }
}

TEST(FilesysMemmove, MovesShiftsFillsAndSwaps) {
    char buf[16];
    std::memcpy(buf, "ABCDEFGH........", 16);
    const uint32_t a = addr(buf);
    // Source and target overlap. "ABCD" moves up two bytes to give "AB" + "ABCD" + "GH"; a plain
    // forward byte loop would read bytes it had already overwritten and leave "ABABABGH".
    EXPECT_EQ(PMEMSH(a, 4, 2), 0);
    EXPECT_EQ(std::string(buf, 8), "ABABCDGH");
    const uint32_t mid = addr(buf + 2);
    EXPECT_EQ(PMEMSH(mid, 4, -2), 0);
    EXPECT_EQ(std::string(buf, 8), "ABCDCDGH");
    // The source comes first and the target second, again overlapping: "ABCD" lands on bytes 1 to
    // 4.
    EXPECT_EQ(PMEMMOV(a, addr(buf + 1), 4), 0);
    EXPECT_EQ(std::string(buf, 8), "AABCDDGH");
    EXPECT_EQ(PMFILL(addr(buf + 8), 4, int16_t{0x158}), 0);  // low 8 bits: 'X'
    EXPECT_EQ(std::string(buf + 8, 8), "XXXX....");
    EXPECT_EQ(PMEMLO4(addr(buf + 12), 4), 0);
    EXPECT_EQ(std::string(buf + 12, 4), std::string(4, '\0'));
    EXPECT_EQ(PMTAUSCH(a, addr(buf + 8), 4), 0);
    EXPECT_EQ(std::string(buf, 12), "XXXXDDGHAABC");
    EXPECT_EQ(PMEMCO(a, addr(buf + 4), int16_t{-1}), 0);  // nothing moved
    EXPECT_EQ(std::string(buf, 8), "XXXXDDGH");
    EXPECT_EQ(PM_BYTE(a), 'X');
    // Both bytes are 'D', so the expected word is the same in either byte order.
    EXPECT_EQ(PM_WORT(addr(buf + 4)), static_cast<int16_t>('D' | ('D' << 8)));
    char copy[4];
    EXPECT_EQ(FMEMCO(buf + 8, copy, 4), 0);
    EXPECT_EQ(std::string(copy, 4), "AABC");
}

TEST(FilesysMemmove, ComparisonsAndSearches) {
    const char x[] = "ABCD", y[] = "ABCE";
    EXPECT_EQ(PMEMEQ(addr(x), addr(y), 3), 1);
    EXPECT_EQ(PMEMEQ(addr(x), addr(y), 4), 0);
    EXPECT_EQ(PMEMCMP(addr(x), addr(y), 4), -1);
    // Length 0 does not mean an empty comparison: the differing fourth byte still decides, and
    // "ABCE" ranks above "ABCD".
    EXPECT_EQ(PMEMCMP(addr(y), addr(x), 0), 1);
    EXPECT_EQ(PMEMCMP(0u, 0u, -1), -4711);  // reads nothing
    const char text[] = "KANAL.VLK", part[] = ".VLK", none[] = "XY", empty[] = "";
    const int16_t ignored = 0;
    // The result is a zero-based offset: "KANAL" fills 0 to 4, so ".VLK" starts at 5. Not found
    // (-1) and an empty search text (-2) are told apart.
    EXPECT_EQ(SZSUSTR(ignored, addr(text), addr(part)), 5);
    EXPECT_EQ(SZSUSTR(ignored, addr(text), addr(none)), -1);
    EXPECT_EQ(SZSUSTR(ignored, addr(text), addr(empty)), -2);
    char up[] = "ab\x81z.txt";
    // The size includes the closing zero, which must survive, as must the byte 0x81 outside ASCII.
    UPSTR(up, sizeof up);
    EXPECT_STREQ(up, "AB\x81Z.TXT");
}

TEST(FilesysMemmove, BeepRingsTheDisplaysBell) {
    const int32_t bells = plat::display_bell_count();
    // Each call counts as one bell, even with both arguments zero.
    FBEEP(int16_t{440}, int16_t{200});
    FBEEP(int16_t{0}, int16_t{0});
    EXPECT_EQ(plat::display_bell_count(), bells + 2);
}

}  // namespace
