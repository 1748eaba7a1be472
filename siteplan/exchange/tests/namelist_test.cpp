// Qualified names of the foreign formats: built, taken apart, compared, and
// texts aligned in their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sitelib/namelist.h"

namespace {

TEST(ForeignNames, PartsAreAppendedAndTakenOut) {
    char name[164] = {};
    const int32_t maximum = 164;
    EXPECT_EQ(TXT_NADD(int16_t{0}, name, sizeof name, maximum, "FELD", 4), 4);
    // The part ends at its zero byte although 5 bytes are given, so the result is 4 + 1 for the
    // separator + 2 = 7.
    EXPECT_EQ(TXT_NADD(int16_t{0}, name, sizeof name, maximum, "NR\0xx", 5), 7);
    EXPECT_STREQ(name, "FELD>NR");
    EXPECT_EQ(TXT_NADD(int16_t{0}, name, sizeof name, maximum, "", 0), -1);

    struct Case {
        int16_t mode;
        int32_t position, maximum;
        int16_t result;
        const char* part;
    };
    // Positions count from 1. Mode 0 takes the part that starts at the position, mode 1 the part
    // that ends there: in FELD>NR, NR runs from 6 to 7. Positions 0 and 8 lie outside the name and
    // give 0. The maximum counts the end byte, so FELD needs 5 and fails with 4.
    const Case cases[] = {
        {0, 6, 41, 2, "NR"}, {1, 4, 41, 4, "FELD"}, {0, 1, 41, 4, "FELD"}, {1, 7, 41, 2, "NR"},
        {0, 8, 41, 0, ""},   {0, 0, 41, 0, ""},     {0, 1, 4, -1, ""},     {0, 1, 5, 4, "FELD"},
    };
    for (const Case& c : cases) {
        char part[41];
        // Filled with x, so the empty results show that the call itself writes the end byte, on
        // failure too.
        std::memset(part, 'x', sizeof part);
        EXPECT_EQ(TXT_NGET(c.mode, name, sizeof name, c.position, part, sizeof part, c.maximum), c.result)
            << c.mode << " " << c.position;
        EXPECT_STREQ(part, c.part) << c.mode << " " << c.position;
    }

    // A full name refuses a part that would not leave room for its end byte.
    std::string long_name(160, 'A');
    std::memcpy(name, long_name.c_str(), 161);
    EXPECT_EQ(TXT_NADD(int16_t{0}, name, sizeof name, maximum, "FELD", 4), -1);
    EXPECT_EQ(std::string(name), long_name);
    long_name.assign(158, 'A');
    std::memcpy(name, long_name.c_str(), 159);
    // 158 + 1 + 4 = 163 characters put the end byte on the last index; starting from 160, the name
    // would need 166 bytes.
    EXPECT_EQ(TXT_NADD(int16_t{0}, name, sizeof name, maximum, "FELD", 4), 163);
    EXPECT_EQ(name[163], '\0');
    // A maximum larger than the field is held to the field.
    char small[8] = "ABC";
    // 3 + 1 + 4 characters and the end byte need 9 bytes, one more than the field has.
    EXPECT_EQ(TXT_NADD(int16_t{0}, small, sizeof small, maximum, "DEFG", 4), -1);
    EXPECT_STREQ(small, "ABC");
}

TEST(ForeignNames, NamesCompareWithoutCase) {
    struct Case {
        const char *a, *b;
        int16_t equal;
    };
    // The bytes 0x94 and 0x99 must match as one letter in two cases, so the folding covers more
    // than ASCII.
    const Case cases[] = {{"Punkt", "PUNKT", 1}, {"Punkt", "Punkte", 0}, {"H\x94he", "H\x99HE", 1}, {"", "", 1}};
    for (const Case& c : cases) {
        char a[41] = {}, b[41] = {};
        std::strcpy(a, c.a);
        std::strcpy(b, c.b);
        EXPECT_EQ(TXT_NGLCH(int16_t{0}, a, sizeof a, b, sizeof b), c.equal) << c.a << " " << c.b;
    }
}

TEST(ForeignNames, TextsAreAlignedInTheirFields) {
    struct Case {
        const char* text;
        int16_t alignment;
        const char* aligned;
        int16_t result;
    };
    // Alignment 1 is left, 2 right, 3 centred. Centring also closes the inner blank: AB leaves
    // five blanks, two before and three after. Alignment 4 gives -1 and leaves the text as it was.
    const Case cases[] = {
        {"A B    ", 3, "  AB   ", 0}, {"  A B  ", 1, "A B    ", 0},  {" A B   ", 2, "    A B", 0},
        {"       ", 3, "       ", 0}, {"A B    ", 4, "A B    ", -1},
    };
    for (const Case& c : cases) {
        char t[8];
        std::memcpy(t, c.text, 8);
        EXPECT_EQ(TXT_AUSR(int16_t{0}, t, 7, int32_t{7}, c.alignment), c.result) << c.text;
        EXPECT_EQ(std::string(t, 7), c.aligned) << c.text;
    }
    char t[8] = "A";
    EXPECT_EQ(TXT_AUSR(int16_t{0}, t, 7, int32_t{40000}, int16_t{1}), -1);
}

TEST(ForeignNames, QualifiedNameOfAFieldFromItsDescription) {
    uint8_t buffer[512] = {};
    LvsControl list{};
    ASSERT_EQ(LVS_INI(list, velk::to_addr(buffer), int16_t{sizeof buffer}), 0);
    LVS_NEU(list);
    int16_t section = 3;
    ASSERT_EQ(LVS_ANEU(list, int16_t{0}, int16_t{0}, section), 0);
    char record[41] = "PUNKT";
    LVS_ALLG(int16_t{2}, list, int16_t{0}, int16_t{1}, velk::to_addr(record), int16_t{41});
    // Two bytes come before the name, hence 43 = 2 + 41. The zeroed array supplies the end byte
    // that copying just 10 characters leaves out.
    uint8_t field[43] = {1, 0};
    std::memcpy(field + 2, "Rechtswert", 10);
    LVS_ALLG(int16_t{2}, list, int16_t{3}, int16_t{1}, velk::to_addr(field), int16_t{43});
    char name[164];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(TXT_NPFAD(int16_t{0}, list, int16_t{3}, name, sizeof name), 0);
    EXPECT_STREQ(name, "PUNKT>Rechtswert");
    // No section 4 was set up, so the call fails, and it must still empty the name left by the
    // call before.
    EXPECT_EQ(TXT_NPFAD(int16_t{0}, list, int16_t{4}, name, sizeof name), -1);
    EXPECT_STREQ(name, "");
}

}  // namespace
