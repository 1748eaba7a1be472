// File names, alignment numbers and index keys.
#include <cstring>
#include <string>

#include "dindex_fixture.h"

namespace {

using dindex_test::key;

// A key is twelve characters without a dot: the name padded to eight, one blank, the extension
// padded to three. So "ab.c" becomes AB, seven blanks, C and two blanks.
TEST(DindexKeys, FileNamesBecomeKeys) {
    struct Case {
        const char* name;
        const char* key;  // nullptr: invalid
    } cases[] = {
        {"abcdefgh.txt", "ABCDEFGH TXT"},
        {"abcdefghi.txt", nullptr},  // name part of nine characters
        {"ab.cdef", nullptr},        // extension of four
        {".txt", "         TXT"},
        {"", nullptr},
        {"AB", "AB          "},
        {"ab.c", "AB       C  "},
        {"gr\x81n.dat", "GR\x9AN     DAT"},  // umlauts upper-cased in code page 850
        {"a\x01.txt", nullptr},
    };
    for (const Case& c : cases) {
        char k[12];
        // The filler makes a position that was not padded with a blank show up in the comparison.
        // The key fills the whole buffer with no terminator, so it is read back by length.
        std::memset(k, '?', sizeof k);
        const int16_t rc = DIS_NAMEIN(c.name, static_cast<int32_t>(std::strlen(c.name)), k, 12);
        if (c.key == nullptr) {
            // For a refused name only the result is checked; the buffer contents are left open
            // here.
            EXPECT_EQ(rc, -1) << c.name;
        } else {
            EXPECT_EQ(rc, 0) << c.name;
            EXPECT_EQ(std::string(k, 12), c.key) << c.name;
        }
    }
}

TEST(DindexKeys, KeysBecomeDisplayNames) {
    struct Case {
        std::string key;
        const char* display;
    } cases[] = {
        {key("AB"), "AB"},    {key("ab.c"), "AB.C"}, {"+   7       ", "AXE00700.MD7"}, {"+1500       ", "LPL50000.VLK"},
        {"+ABC        ", ""},
    };
    for (const Case& c : cases) {
        // Room for the longest display name: eight characters, dot, three characters and the
        // terminator.
        char out[13];
        const int16_t n = DIS_NAMAUS(c.key.data(), 12, out, sizeof out);
        EXPECT_STREQ(out, c.display) << c.key;
        // The result counts the terminator: "AB" gives 3, and the "+ABC" key, which has no display
        // name, gives 1 with an empty text.
        EXPECT_EQ(n, static_cast<int16_t>(std::strlen(c.display) + 1));
    }
}

// The number stands right-aligned in four columns after the plus sign, followed by seven blanks;
// 1999 fills all four, 7 leaves three blank.
TEST(DindexKeys, AlignmentNumbersOneToNineteenNinetyNine) {
    char k[12];
    std::memset(k, 'x', sizeof k);
    for (int16_t bad : {int16_t{0}, int16_t{2000}, int16_t{-1}}) {
        EXPECT_EQ(DIS_AXEEIN(bad, k, 12), -1) << bad;
        EXPECT_EQ(std::string(k, 12), std::string(12, 'x'));  // untouched
    }
    ASSERT_EQ(DIS_AXEEIN(int16_t{1999}, k, 12), 0);
    EXPECT_EQ(std::string(k, 12), "+1999       ");
    EXPECT_EQ(DIS_AXEAUS(k, 12), 1999);
    ASSERT_EQ(DIS_AXEEIN(int16_t{7}, k, 12), 0);
    EXPECT_EQ(std::string(k, 12), "+   7       ");
    EXPECT_EQ(DIS_KEYTEST(k, 12), 0);
    EXPECT_EQ(DIS_AXEAUS("ABC", 3), -1);
}

TEST(DindexKeys, KeyForm) {
    struct Case {
        const char* key;
        int16_t result;
    } cases[] = {
        {"ABCDEFGH TXT", 0},  {"+  12       ", 0},  {" ABC     TXT", -1},  // blank first
        {"ABCDEFGHXTXT", -1},                                              // no blank in position 9
        {"+  1A       ", -1}, {"+  12 X     ", -1}, {"AB\x01      TXT", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(DIS_KEYTEST(c.key, 12), c.result) << c.key;
    // The same name with another extension is an ordinary file, so the whole key decides.
    EXPECT_EQ(DIS_SONDFL("DATINFO7 DIS", 12), 1);
    EXPECT_EQ(DIS_SONDFL("DATINFO7 DAT", 12), 0);
}

// Stricter than the key conversion: ".TXT" yields a key there but is refused here.
TEST(DindexKeys, NamesTypedByTheUser) {
    struct Case {
        const char* name;
        int16_t result;
    } cases[] = {
        {"A=B.TXT", 0}, {"ABCDEFGH.TXT", 0}, {"A B.TXT", -1},      {"A.B.C", -1},      {".TXT", -1},
        {"", -1},       {"A*.TXT", -1},      {"ABCDEFGHI.TX", -1}, {"ABCDEFGHIJ", -1}, {"AB.TEXT", -1},
    };
    const int16_t reserved = 0;
    for (const Case& c : cases)
        EXPECT_EQ(DIS_NAMTEST(reserved, c.name, static_cast<int32_t>(std::strlen(c.name)) + 1), c.result) << c.name;
}

TEST(DindexKeys, KeyAsTwelveCharacterText) {
    char t[12];
    const std::string k = key("ab.c");
    EXPECT_EQ(DIS_NAMZEI(int16_t{0}, k.data(), 12, t, 12), 0);
    EXPECT_EQ(std::string(t, 12), k);
    // Mode 3 gives the lower-case name with its dot, padded to twelve; mode 0 above copies the key
    // as it is.
    EXPECT_EQ(DIS_NAMZEI(int16_t{3}, k.data(), 12, t, 12), 0);
    EXPECT_EQ(std::string(t, 12), "ab.c        ");
    // An alignment key has no such file name form: it comes back unchanged, and the result 1 tells
    // it apart.
    EXPECT_EQ(DIS_NAMZEI(int16_t{3}, "+  12       ", 12, t, 12), 1);
    EXPECT_EQ(std::string(t, 12), "+  12       ");
}

}  // namespace
