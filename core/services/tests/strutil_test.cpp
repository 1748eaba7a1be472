// Text, byte and bit utilities on fixed-length fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "velk/strutil.h"

namespace {

// Checks the velk string, byte and bit routines against fixed expected values, including odd input
// such as counts past the field, positions outside it and blank text. Most calls get a field's
// address, its full length and often a separate count of characters to use; text results are
// written back in place and padded with blanks. The two helpers supply those lengths in the two
// integer widths the routines take. The tests share no state, but within a test later checks often
// build on a buffer changed earlier.
int32_t len(const std::string& s) { return static_cast<int32_t>(s.size()); }
int16_t n16(const std::string& s) { return static_cast<int16_t>(s.size()); }

TEST(StrUtil, CaseOfTheSystemsLetters) {
    // The literal is split after \xE1 and \x81 because a hex escape takes in every hex digit that
    // follows, so the e or b would become part of it.
    std::string s =
        "stra\xE1"
        "e \x81"
        "ber } \x84\x94 a]";  // straße über } äö a]
    GROSS(s.data(), len(s), n16(s));
    EXPECT_EQ(s,
              "STRA\xE1"
              "E \x9A"
              "BER } \x8E\x99 A]");
    KLEIN(s.data(), len(s), n16(s));
    EXPECT_EQ(s,
              "stra\xE1"
              "e \x81"
              "ber } \x84\x94 a]");

    std::string part = "abcdef";
    const int16_t three = 3, too_many = 100;
    GROSS(part.data(), len(part), three);
    EXPECT_EQ(part, "ABCdef");
    GROSS(part.data(), len(part), too_many);  // never beyond the field
    EXPECT_EQ(part, "ABCDEF");
    // The address stays valid only while part is not resized. GROSS_ZG gets no field length, so
    // the caller must keep the count inside the buffer.
    const velk::addr32_t addr = velk::to_addr(part.data());
    const int16_t two = 2;
    KLEIN(part.data(), len(part), too_many);
    GROSS_ZG(addr, two);
    EXPECT_EQ(part, "ABcdef");

    // } and ] are classed as a lower and an upper letter here, although GROSS and KLEIN above left
    // both unchanged. Byte 0xE1 also counts as lower without having an upper form.
    struct Case {
        char c;
        int lower, upper, letter;
    } cases[] = {{'a', 1, 0, 1},    {'Z', 0, 1, 1},    {'}', 1, 0, 1}, {']', 0, 1, 1},
                 {'\xE1', 1, 0, 1}, {'\x8E', 0, 1, 1}, {'1', 0, 0, 0}, {'\x82', 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(LBUCHK(&c.c, 1), c.lower) << int(c.c);
        EXPECT_EQ(LBUCHG(&c.c, 1), c.upper) << int(c.c);
        EXPECT_EQ(LBUCH(&c.c, 1), c.letter) << int(c.c);
    }
}

TEST(StrUtil, BlanksAndLengths) {
    std::string s = " a b c ";
    int16_t new_length = 0;
    // Blanks are dropped, letters raised and the rest refilled: 7 characters become 3 plus 4
    // blanks. TXPACK below packs the same way but keeps the case.
    NORMTX(s.data(), len(s), n16(s), new_length);
    EXPECT_EQ(s, "ABC    ");
    EXPECT_EQ(new_length, 3);
    s = " a b c ";
    EXPECT_EQ(TXPACK(s.data(), len(s), n16(s)), 3);
    EXPECT_EQ(s, "abc    ");

    const std::string blanks(10, ' ');
    // An all-blank field still has length 1 for LENG, while LENGS reports 0.
    EXPECT_EQ(LENG(blanks.data(), 10, 10), 1);
    EXPECT_EQ(LENGS(blanks.data(), 10, 10), 0);
    EXPECT_EQ(LENG("ab  ", 4, 4), 2);
    // LENGA ends at a backtick or a zero byte, otherwise at the given count.
    EXPECT_EQ(LENGA("ab`cd", 5, 5), 2);
    EXPECT_EQ(LENGA(std::string("abc\0d", 5).data(), 5, 5), 3);
    EXPECT_EQ(LENGA("abcde", 5, 3), 3);
}

TEST(StrUtil, SearchJoinShift) {
    const std::string t = "XXABAB";
    // Positions count from 1, and 0 means not found. Start 0 acts like 1, a negative start finds
    // nothing, and a match must fit whole: ABABX would need a seventh character.
    struct Case {
        int16_t start;
        const char* pattern;
        int16_t result;
    } cases[] = {{4, "AB", 5}, {1, "AB", 3},    {0, "AB", 3},    {-1, "AB", 0},
                 {6, "AB", 0}, {1, "ABABX", 0}, {1, "XXABAB", 1}};
    for (const Case& c : cases) {
        const std::string p = c.pattern;
        EXPECT_EQ(INSTR(t.data(), len(t), n16(t), c.start, p.data(), len(p), n16(p)), c.result) << c.start << c.pattern;
    }
    EXPECT_EQ(INSTX("b", 1, "ABC", 3, 3), 2);
    EXPECT_EQ(INSTX("\x81", 1, "AB\x9A", 3, 3), 3);  // ü found as Ü
    EXPECT_EQ(INSTX("d", 1, "ABC", 3, 3), 0);

    char field[12];
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, "abc", 3);
    int16_t n = 3, m = 0;
    char addition[] = "defgh\0";
    // With m = 0 the routine finds the length itself, stopping at the zero byte, and stores 5 in
    // m; 3 + 5 gives 8.
    EXPECT_EQ(ADDSTR(field, sizeof field, n, addition, sizeof addition, m), 8);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(std::string(field, 12), "abcdefgh    ");
    n = 10;
    m = 5;
    // The result is the uncut sum 10 + 5 = 15, although only two characters fit into the 12. A
    // result above the field length therefore shows that text was lost.
    EXPECT_EQ(ADDSTR(field, sizeof field, n, addition, sizeof addition, m), 15);
    EXPECT_EQ(std::string(field, 12), "abcdefgh  de");  // cut at the end of the field

    // 999 moves the text to the right edge and -999 to the left; other counts shift by that many
    // places, and characters pushed out are lost. The result is the last non-blank position, or 1
    // for a blank field.
    struct Shift {
        const char* before;
        int16_t count;
        const char* after;
        int16_t result;
    } shifts[] = {
        {"AB   ", 999, "   AB", 5}, {"   AB", -999, "AB   ", 2}, {"AB   ", 2, "  AB ", 4},
        {"ABC  ", -1, "BC   ", 2},  {"ABCDE", 5, "     ", 1},    {" AB  ", 0, " AB  ", 3},
    };
    for (const Shift& c : shifts) {
        std::string s = c.before;
        EXPECT_EQ(TXSHFT(s.data(), len(s), n16(s), c.count), c.result) << c.before << c.count;
        EXPECT_EQ(s, c.after) << c.before << c.count;
    }
}

TEST(StrUtil, Comparisons) {
    EXPECT_EQ(TXCMP("abc", 3, "abd", 3, 3), -1);
    EXPECT_EQ(TXCMP("ab\x81", 3, "abz", 3, 3), 1);  // without sign: 129 > 'z'
    EXPECT_EQ(TXCMP("abc", 3, "abd", 3, 2), 0);
    EXPECT_LT(TXCMP0("ab", 3, "abc", 4), 0);
    EXPECT_GT(TXCMP0("b", 2, "abc", 4), 0);
    EXPECT_EQ(TXCMP0("abc", 4, "abc", 4), 0);
    // SEQ asks whether the first text begins the second, so a longer first text gives 0.
    EXPECT_EQ(SEQ("ab", 2, 2, "abc", 3, 3), 1);
    EXPECT_EQ(SEQ("abcd", 4, 4, "abc", 3, 3), 0);
    EXPECT_EQ(SEQ("ax", 2, 2, "abc", 3, 3), 0);

    char a[] = "1234", b[] = "abcd";
    TAUSCH(a, b, 3);
    EXPECT_STREQ(a, "abc4");
    EXPECT_STREQ(b, "123d");
}

TEST(StrUtil, BytesBitsAndChecksums) {
    int16_t b = 0;
    EXPECT_EQ(FURI(-7, b), -7);
    EXPECT_EQ(b, -7);
    char t[] = "A\xFF";
    EXPECT_EQ(IBYTE(t, 2, 1), 65);
    EXPECT_EQ(IBYTE(t, 2, 2), 255);
    EXPECT_EQ(IBYTE(t, 2, 3), 0);
    BYTES(t, 2, 1, 66);
    BYTES(t, 2, 9, 67);  // outside the field: nothing
    EXPECT_EQ(t[0], 'B');

    int16_t w = 0;
    // Bit 0 is the lowest. Value 7 sets just that one bit and bit 16 changes nothing, which leaves
    // 0x8000 + 0x0001.
    BITS(w, 15, 1);
    BITS(w, 0, 7);
    BITS(w, 16, 1);
    EXPECT_EQ(static_cast<uint16_t>(w), 0x8001);
    EXPECT_EQ(IBIT(w, 15), 1);
    EXPECT_EQ(IBIT(w, 14), 0);
    BITS(w, 15, 0);
    EXPECT_EQ(w, 1);

    // Blanks are skipped, giving binary 101; counted as zeros they would give 17. In the next
    // check x does count as a zero digit.
    EXPECT_EQ(BINI2("1 0 1", 6), 5);
    EXPECT_EQ(BINI2("1x1", 4), 5);
    // Sixteen ones fill the whole word, which reads as -1 in a signed 16-bit result.
    EXPECT_EQ(BINI2("1111111111111111", 17), -1);

    const uint8_t three[] = {1, 2, 3};
    EXPECT_EQ(CHKSUM(velk::to_addr(three), 3), 771);
    const uint8_t four[] = {1, 2, 3, 4};
    // Bytes pair up low byte first, and the two words are combined by XOR to 0x0602.
    EXPECT_EQ(CHKSUM(velk::to_addr(four), 4), (0x0201 ^ 0x0403));
}

TEST(StrUtil, FloatingPointClasses) {
    // A negative sign adds 2 to the CHK_REAL code, as in 4 and 6 or 8 and 10. CHKREAL gives 0 for
    // normal numbers and zeros, and the same code as CHK_REAL for the rest.
    struct Case {
        double value;
        int16_t chk_real, chkreal;
    } cases[] = {
        {1.5, 4, 0},
        {-1.5, 6, 0},
        {0.0, 8, 0},
        {-0.0, 10, 0},
        {std::numeric_limits<double>::infinity(), 5, 5},
        {-std::numeric_limits<double>::infinity(), 7, 7},
        {std::numeric_limits<double>::denorm_min(), 12, 12},
    };
    const int16_t ignored = 0, eight = 8, four = 4;
    for (const Case& c : cases) {
        const velk::addr32_t a = velk::to_addr(&c.value);
        EXPECT_EQ(CHK_REAL(ignored, eight, a), c.chk_real) << c.value;
        EXPECT_EQ(CHKREAL(ignored, eight, a), c.chkreal) << c.value;
    }
    const double nan = std::nan("");
    const int16_t code = CHKREAL(ignored, eight, velk::to_addr(&nan));
    // The sign of a NaN is not fixed, so both codes are accepted.
    EXPECT_TRUE(code == 1 || code == 3) << code;
    const float f = -2.0f;
    EXPECT_EQ(CHK_REAL(ignored, four, velk::to_addr(&f)), 6);
    // A zero address yields 12, the same code as a denormal number.
    EXPECT_EQ(CHK_REAL(ignored, eight, 0), 12);
}

TEST(StrUtil, BytesAsTextAndBack) {
    const uint8_t bytes[] = {'A', 'B', 13, 10, '\'', 'x'};
    char text[40];
    EXPECT_EQ(TOASCII(bytes, 6, text, sizeof text, 40), 17);
    // The apostrophe is written as 39 because it also delimits quoted text.
    EXPECT_EQ(std::string(text, 17), "'AB',13,10,39,'x'");
    EXPECT_EQ(text[17], ' ');
    // Only complete items when the room runs out.
    EXPECT_EQ(TOASCII(bytes, 6, text, sizeof text, 9), 7);
    // A further ,10 would need 10 places, so output stops at 7 and blanks fill up to 9.
    EXPECT_EQ(std::string(text, 9), "'AB',13  ");
    EXPECT_EQ(TOASCII(bytes, 6, text, sizeof text, 3), 3);
    EXPECT_EQ(std::string(text, 3), "'A'");

    uint8_t out[8];
    int16_t count = 0;
    const std::string s = "'AB',13 10,39,'x'";
    EXPECT_EQ(TODEZI(s.data(), len(s), n16(s), out, count, 8), 6);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(std::memcmp(out, bytes, 6), 0);
    // -1 marks bad text: a number over 255, an unquoted letter or an open quote. -2 means more
    // bytes than max allows. The count receives the same code, so it must be checked before use as
    // a length.
    struct Bad {
        const char* text;
        int16_t max, result;
    } bad[] = {{"256", 8, -1}, {"1000", 8, -1}, {"1,x", 8, -1}, {"'ab", 8, -1}, {"1,2,3", 2, -2}, {"'abc'", 2, -2}};
    for (const Bad& c : bad) {
        const std::string t = c.text;
        EXPECT_EQ(TODEZI(t.data(), len(t), n16(t), out, count, c.max), c.result) << c.text;
        EXPECT_EQ(count, c.result) << c.text;
    }
}

TEST(StrUtil, DataFileNames) {
    // The first number takes three digits and the second two, zero-filled; a negative one becomes
    // question marks of the same width. Mode 0 ends the name with a zero byte, mode 1 with a
    // blank.
    struct Case {
        int16_t mode;
        const char* kind;
        int16_t first, second;
        const char* name;
    } cases[] = {
        {1, "GRA", 12, 3, "GRA01203.VLK "},
        {1, "KAN", -1, 5, "KAN???05.VLK "},
        {1, "KAN", 7, -3, "KAN007??.VLK "},
        {0, "STA", 999, 99, "STA99999.VLK"},
    };
    for (const Case& c : cases) {
        // One byte more than the 13 passed on; its dot must survive, which shows that nothing is
        // written past the field.
        char name[14];
        std::memset(name, '.', sizeof name);
        VLKNAM(c.mode, c.kind, 3, c.first, c.second, name, 13);
        EXPECT_EQ(std::string(name, 12), std::string(c.name, 12)) << c.kind;
        EXPECT_EQ(name[12], c.mode == 0 ? '\0' : ' ');
        EXPECT_EQ(name[13], '.');
    }
}

}  // namespace
