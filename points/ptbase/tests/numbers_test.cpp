/*
 * Checks how point numbers turn into 16-character index keys and back, and the functions around
 * them that compare numbers, check their syntax, count them up, add prefixes and search for a free
 * one. Many tests run a table of inputs, answer codes and expected texts. Output buffers are often
 * filled with '#' beforehand, so that a call which writes nothing can be told from one that writes
 * blanks. The star number tests keep their counter in a header record, and the free number tests
 * store points and depend on ranges remembered between calls, so there the order of steps counts.
 */
#include "ptbase/numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "alloc_walk.h"
#include "ptbase/numindex.h"
#include "ptbase/records.h"
#include "ptbase/store.h"
#include "pdb_fixture.h"
#include "ptbase_fixture.h"

using ptbase_test::field16;

namespace {

// Pads the number to 16 characters, hands the kind back through the reference and returns the key,
// which stays all '#' if PNR_EIN writes nothing.
std::string key_of(int16_t mode, const std::string& number, int16_t& kind) {
    const std::string n = field16(number.c_str());
    std::string key(16, '#');
    kind = PNR_EIN(mode, n.data(), 16, key.data(), 16);
    return key;
}

TEST(PointNumbers, KeysPlaceThePrefixLeftAndThePostfixRightOfColumn11) {
    // With columns counted from 1, the integer digits end in column 11, the point stands in 12 and
    // up to four decimals fill 13 to 16. So A1.25 becomes A, nine blanks and 1.25. Kind 1 is a
    // number with a point, 2 digits alone, 3 a prefix with a point, 4 a prefix with digits and 5 a
    // star number. Kind 0 does not fit this layout and is taken over left-aligned.
    struct Case {
        int16_t mode;
        const char* number;
        int16_t kind;
        const char* key;  // nullptr: not written
    } cases[] = {
        {0, " a 12", 4, "A        12     "},  // blanks and case do not count
        {0, "12.5", 1, "         12.5   "},   // point in column 12
        {0, "12.", 1, "         12.    "},    // real postfix without decimals
        {0, "12", 2, "         12     "},
        {0, "A1.25", 3, "A         1.25  "},
        {0, "A007", 4, "A       007     "},            // leading zeros stay
        {0, "A12345.12345", 0, "A12345.12345    "},    // five decimals
        {0, "ABCDEFGHIJK1.5", 0, "ABCDEFGHIJK1.5  "},  // prefix and integer part past column 11
        {0, "ABCDEFGHIJ12", 0, "ABCDEFGHIJ12    "},    // prefix and digits past column 11
        {0, "AB-C", 0, "AB-C            "},            // no numeric postfix
        {0, "*12", 5, "~00000012       "},
        {2, "*0", 5, "~00000000       "},
        {0, "*0", -7, nullptr},
        {0, "ERR_00000001", -7, nullptr},
        {1, "ERR_00000001", 0, "ERR_00000001    "},
        {0, "", -7, nullptr},
        {4, "A1", -99, nullptr},
    };
    for (const Case& c : cases) {
        int16_t kind = 0;
        const std::string key = key_of(c.mode, c.number, kind);
        EXPECT_EQ(kind, c.kind) << c.number;
        EXPECT_EQ(key, c.key ? std::string(c.key) : std::string(16, '#')) << c.number;
    }
}

TEST(PointNumbers, KeysSortInNumberOrder) {
    // Right alignment puts A2 before A10, because a blank in column 10 sorts before the digit 1.
    // Star numbers come last: their keys begin with '~', which follows the letters in ASCII.
    const char* ordered[] = {"1", "1.0", "1.5", "2",   "10", "12", "12.0", "12.5",
                             "A", "A1",  "A2",  "A10", "AA", "AC", "*1",   "*2"};
    const int n = sizeof ordered / sizeof ordered[0];
    // Compares each number with itself and with its right neighbour in both directions, so the
    // list must stay in ascending order without duplicates.
    for (int i = 0; i < n; ++i) {
        const std::string a = field16(ordered[i]);
        EXPECT_EQ(PNR_VGL(a.data(), 16, a.data(), 16), 0) << ordered[i];
        if (i + 1 == n) break;
        const std::string b = field16(ordered[i + 1]);
        EXPECT_EQ(PNR_VGL(a.data(), 16, b.data(), 16), -1) << ordered[i] << " " << ordered[i + 1];
        EXPECT_EQ(PNR_VGL(b.data(), 16, a.data(), 16), 1) << ordered[i] << " " << ordered[i + 1];
    }
    // The literal is split because a hex escape swallows the hex digits after it: "\x8E1" would be
    // read as one escape.
    const std::string bad = field16(
                          "\x8E"
                          "1"),
                      good = field16("1"), empty = field16("");
    // The error answers add up: 16 for an unusable first number, 32 for the second, 48 for both.
    EXPECT_EQ(PNR_VGL(bad.data(), 16, good.data(), 16), 16);
    EXPECT_EQ(PNR_VGL(good.data(), 16, empty.data(), 16), 32);
    EXPECT_EQ(PNR_VGL(bad.data(), 16, empty.data(), 16), 48);
}

TEST(PointNumbers, SyntaxCheckNamesTheFirstBadCharacter) {
    // A positive result is the position, counted from 1, of the first bad character: '[' in "AB["
    // gives 3. Negative results judge the number as a whole: -1 for a malformed star number or a
    // value out of range, -3 for an empty one, -4 for the ERR form outside mode 1. Star values
    // reach up to 15999999, and 0 needs mode 2.
    struct Case {
        int16_t mode;
        const char* number;
        int16_t result;
        const char* out;  // nullptr: left alone
    } cases[] = {
        {0, " a 12 ", 0, "A12"},
        {0,
         "\x8E"
         "1",
         1,
         "\x8E"
         "1"},  // Ä (code page 850) is no number character
        {0,
         "\x84"
         "1",
         1,
         "\x8E"
         "1"},  // ä is upper-cased first, then refused
        {0, "A*1", 2, "A*1"},
        {0, "*1A", -1, "*1A"},
        {0, "**1", 2, "**1"},
        {0, "A;B", 2, "A;B"},
        {0, "AB[", 3, "AB["},
        {0, "", -3, nullptr},
        {0, "ERR1", -4, "ERR1"},
        {1, "ERR1", 0, "ERR1"},
        {0, "*", -1, "*"},
        {0, "*0", -1, "*0"},
        {2, "*0", 0, "*0"},
        {0, "*15999999", 0, "*15999999"},
        {0, "*16000000", -1, "*16000000"},
        {0, "*123456789", -1, "*123456789"},
        {0, "!#$%&()+-./:^_", 0, "!#$%&()+-./:^_"},
        {4, "A", -99, nullptr},
    };
    for (const Case& c : cases) {
        const std::string n = field16(c.number);
        std::string out(16, '#');
        EXPECT_EQ(PNR_SYNTX(c.mode, n.data(), 16, out.data(), 16), c.result) << c.number;
        // A refused number is still written out, upper-cased; just the rows with a null out expect
        // the '#' filling to survive.
        EXPECT_EQ(out, c.out ? field16(c.out) : std::string(16, '#')) << c.number;
    }
}

TEST(PointNumbers, SuccessorCountsUpTheLastDigits) {
    // The carry runs across the decimal point, so 1.9 becomes 2.0, and a star number comes back
    // with eight digits. On a negative answer the number stays as given: -1 without digits to
    // count, -2 at the highest star value or when sixteen nines leave no room for another digit,
    // -4 for an invalid character.
    struct Case {
        const char* number;
        int16_t result;
        const char* next;
    } cases[] = {
        {"A9", 0, "A10"},
        {"ABCDEFGHIJ9", 0, "ABCDEFGHIJ10"},
        {"1.9", 0, "2.0"},
        {"12.", 0, "13."},
        {"*9", 0, "*00000010"},
        {"ABCDEFGHIJ99", 0, "ABCDEFGHIJ100"},  // kind 0: a digit is inserted after the prefix
        {"999999999999", 0, "1000000000000"},  // kind 0 all nines: a new leading digit
        {"B", -1, "B"},
        {"*15999999", -2, "*15999999"},
        {"9999999999999999", -2, "9999999999999999"},
        {"\x8E"
         "1",
         -4,
         "\x8E"
         "1"},
    };
    for (const Case& c : cases) {
        // NRADD changes its argument in place, so it works on a padded copy of the row's number.
        std::string n = field16(c.number);
        EXPECT_EQ(NRADD(n.data(), 16), c.result) << c.number;
        EXPECT_EQ(n, field16(c.next)) << c.number;
    }
}

TEST(PointNumbers, DisplayFormOfAKey) {
    std::string key = "A        12     ";
    // Closes the gap of eight blanks between prefix and digits; for star keys the leading '~' also
    // turns back into '*'.
    PNR_AUS(key.data(), 16);
    EXPECT_EQ(key, field16("A12"));
    key = "~00000012       ";
    NRAUS_K(key.data(), 16);
    EXPECT_EQ(key, field16("*00000012"));
    // A number that is not valid passes through NREIN_K unchanged.
    const std::string bad = field16("A*1");
    std::string out(16, '#');
    // The answer 4 tells the caller that the output holds the number itself and not a key.
    EXPECT_EQ(NREIN_K(bad.data(), 16, out.data(), 16), 4);
    EXPECT_EQ(out, bad);
}

// Digit runs take a short way to their key, one-run keys to their display
// form: both give what the general rules give, whatever surrounds them.
TEST(PointNumbers, DigitRunsAndOneRunKeysFollowTheGeneralRules) {
    // The field is a std::string because one row has a zero byte in the middle. That row is built
    // with an explicit length of 5, since a plain literal would end at the zero.
    struct Case {
        std::string field;
        int16_t kind;
        const char* key;
    } cases[] = {
        {"7", 2, "          7     "},
        {"12345678901", 2, "12345678901     "},   // eleven digits fill the postfix
        {"123456789012", 0, "123456789012    "},  // twelve do not fit it
        {"0042", 2, "       0042     "},
        {std::string("12\0"
                     "9A",
                     5),
         2, "         12     "},           // the field ends at a zero byte
        {"12 34", 2, "       1234     "},  // blanks inside do not count
        {"  12", 2, "         12     "},
        {"12A", 0, "12A             "},
        {"1234567890123456", 0, "1234567890123456"},
    };
    for (const Case& c : cases) {
        std::string field = c.field;
        // Pads to full width, except for the field with the zero byte. It keeps its length of 5,
        // so that "9A" really stands behind the zero and would show up in the key if it were read.
        if (field.size() < 16 && field.find('\0') == std::string::npos) field.resize(16, ' ');
        std::string key(16, '#');
        EXPECT_EQ(PNR_EIN(0, field.data(), static_cast<int32_t>(field.size()), key.data(), 16), c.kind) << c.field;
        EXPECT_EQ(key, c.key) << c.field;
    }
    // A field shorter than a key, given with its own length.
    std::string key(16, '#');
    EXPECT_EQ(PNR_EIN(0, "123", 3, key.data(), 16), 2);
    EXPECT_EQ(key, "        123     ");

    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 rng(77);
    // The explicit zero byte is one of the 17 characters drawn; sizeof minus 1 leaves out only the
    // terminator. The three blanks make gaps more frequent.
    const char alphabet[] = "0123456789   A.*\0";
    for (int round = 0; round < 4000; ++round) {
        std::string field(1 + rng() % 16, ' ');
        for (char& c : field) c = alphabet[rng() % (sizeof alphabet - 1)];
        // About half of the fields are padded to 16, the others keep their short length, so both
        // ways of ending a field are covered.
        if (rng() % 2 == 0) field.resize(16, ' ');
        const auto len = static_cast<int32_t>(field.size());
        // NREIN_K keys by the general rules alone.
        std::string fast(16, '#'), general(16, '#');
        const int16_t kind = PNR_EIN(0, field.data(), len, fast.data(), 16);
        const int16_t result = NREIN_K(field.data(), len, general.data(), 16);
        // The two functions report a refusal differently, by a negative kind and by 4. The outputs
        // are compared only after success, because NREIN_K otherwise copies the number.
        ASSERT_EQ(result, kind >= 0 ? 0 : 4) << field;
        if (kind >= 0) {
            ASSERT_EQ(fast, general) << field;
        }

        std::string shown(16, ' ');
        for (char& c : shown) c = "  AB12.~"[rng() % 8];
        // Builds the expected form independently: blanks are dropped, and '~' becomes '*' in the
        // first column only, so "~ A~" gives "*A~".
        std::string want;
        for (size_t i = 0; i < 16; ++i)
            if (shown[i] != ' ') want += i == 0 && shown[i] == '~' ? '*' : shown[i];
        want.resize(16, ' ');
        std::string got = shown;
        NRAUS_K(got.data(), 16);
        ASSERT_EQ(got, want) << shown;
    }
}

class StarNumbers : public ptbase_test::PtbaseTest {};

TEST_F(StarNumbers, CounterHandsOutAndFollowsStarNumbers) {
    // Header record 2 carries the star counter in strn4; the steps below start from 41.
    ptbase::HD hd{};
    hd.strn4 = 41;
    ASSERT_EQ(PKS_HD_SHR(2, hd), 1);
    // The steps share one counter, so their order matters. Mode 2 proposes 42 and leaves 41; mode
    // 1 then hands out the same 42 and stores it. In mode 1 an explicit *50 pulls the counter up
    // to 50, while *12 in mode 0 does not touch it. Mode 6 gives the current value, and refused
    // calls change neither number nor counter.
    struct Step {
        int16_t mode;
        const char* number;
        int16_t result;
        const char* after;
        int32_t counter;
    } steps[] = {
        {0, "*12", 0, "*00000012", 41},                                // written with 8 digits
        {0, "*", -7, "*", 41},          {2, "*", 0, "*00000042", 41},  // a proposal leaves the counter alone
        {1, "*", 0, "*00000042", 42},   {1, "*50", 0, "*00000050", 50},
        {5, "*60", 0, "*60", 60},  // seen: counter follows, number untouched
        {3, "*", 0, "*00000000", 60},   {6, "*", 0, "*00000060", 60},
        {0, "A1", -9, "A1", 60},        {0, "*1A", -7, "*1A", 60},
        {7, "*1", -99, "*1", 60},
    };
    for (const Step& s : steps) {
        std::string n = field16(s.number);
        EXPECT_EQ(PNR_STAR(s.mode, n.data(), 16), s.result) << s.mode << " " << s.number;
        EXPECT_EQ(n, field16(s.after)) << s.mode << " " << s.number;
        // Read again from the store, so that the value compared is the one really written.
        ASSERT_EQ(PKS_HD_LES(2, hd), 1);
        EXPECT_EQ(hd.strn4, s.counter) << s.mode << " " << s.number;
    }
    // A counter at the top starts again at 1.
    hd.strn4 = ptbase::kMaxStarValue;
    PKS_HD_SHR(2, hd);
    // From the top value the next number handed out is *00000002, not *00000001.
    std::string n = field16("*");
    EXPECT_EQ(PNR_STAR(1, n.data(), 16), 0);
    EXPECT_EQ(n, field16("*00000002"));
}

TEST(PointNumbers, ReleaseSevenForm) {
    // The old form has 12 characters and six digits for a star number: 12345 becomes *012345,
    // while 1000000 needs seven digits and gives -3. Thirteen characters are too long and give -5.
    struct Case {
        const char* number;
        int16_t result;
        const char* old;
    } cases[] = {
        {"*00012345", 0, "*012345"},
        {"a 12", 0, "A12"},
        {"ERR_00000001", 0, "ERR_00000001"},
        {"ABCDEFGHIJKLM", -5, ""},
        {"*01000000", -3, ""},
        // Star numbers whose value 7.0 cannot hold or that cannot be read.
        {"*00000000", -3, ""},
        {"*16000000", -3, ""},
        {"*", -3, ""},
        {"*1A", -3, ""},
        {"", -7, ""},
        {"A*1", -9, ""},
    };
    for (const Case& c : cases) {
        const std::string n = field16(c.number);
        std::string old(12, '#');
        EXPECT_EQ(PNR_F70(0, n.data(), 16, old.data(), 12), c.result) << c.number;
        // Failed rows expect twelve blanks, not the '#' filling, so the output is cleared even
        // when the conversion is refused.
        std::string expected(c.old);
        expected.resize(12, ' ');
        EXPECT_EQ(old, expected) << c.number;
    }
}

TEST(PointNumbers, PrefixesAreAddedAndTakenAway) {
    const std::string ab = field16("AB");
    // The same number runs through the steps. Answer 1 means that it was changed; 0 means there
    // was nothing to do, as when AB is taken from 12, which no longer carries it.
    std::string n = field16("12");
    EXPECT_EQ(PNR_PRAE(1, ab.data(), 16, n.data(), 16), 1);
    EXPECT_EQ(n, field16("AB12"));
    EXPECT_EQ(PNR_PRAE(2, ab.data(), 16, n.data(), 16), 1);
    EXPECT_EQ(n, field16("12"));
    EXPECT_EQ(PNR_PRAE(2, ab.data(), 16, n.data(), 16), 0);
    // 15 characters and a prefix of 2 make 17, one more than the field holds. The number then
    // stays whole instead of being cut.
    std::string longer = field16("ABCDEFGHIJKLMNO");
    EXPECT_EQ(PNR_PRAE(1, ab.data(), 16, longer.data(), 16), -1);
    EXPECT_EQ(longer, field16("ABCDEFGHIJKLMNO"));
    const std::string none = field16("");
    EXPECT_EQ(PNR_PRAE(1, none.data(), 16, n.data(), 16), 0);
    EXPECT_EQ(PNR_PRAE(3, ab.data(), 16, n.data(), 16), -99);
}

TEST(PointNumbers, IndexHelpersCompareAndClosePatterns) {
    const std::string a = "A        12     ", b = "A        13     ";
    // The keys first differ in column 11, so ten leading characters agree. With the length limited
    // to 1 the answer cannot exceed 1.
    EXPECT_EQ(PNR_VGL_KEY(0, a.data(), 16, b.data(), 16, 16, 16), 10);
    EXPECT_EQ(PNR_VGL_KEY(0, a.data(), 16, b.data(), 16, 1, 16), 1);
    EXPECT_EQ(PNR_VGL_KEY(1, a.data(), 16, b.data(), 16, 16, 16), -99);
    std::string out(16, '#');
    // The gap of eight blanks shrinks to seven and the digits move one column left. Without a
    // blank in the given length the answer is 0 and the characters are copied as they are.
    EXPECT_EQ(PNR_MUSTER(0, a.data(), 16, 16, out.data(), 16), 2);
    EXPECT_EQ(out, "A       12      ");
    const std::string nogap = "AB12            ";
    EXPECT_EQ(PNR_MUSTER(0, nogap.data(), 16, 4, out.data(), 16), 0);
    EXPECT_EQ(out.substr(0, 4), "AB12");
}

}  // namespace

namespace {

// Remembered ranges would outlive a test, so they are reset before the database is opened and
// again before the fixture is torn down.
class FreeNumbers : public ptbase_test::PdbTest {
  protected:
    void SetUp() override {
        PdbTest::SetUp();
        ptbase::lookup_reset();
        ASSERT_EQ(PDB_AUF(0), 0);
    }
    void TearDown() override {
        ptbase::lookup_reset();
        PdbTest::TearDown();
    }
    // Stores a point with this number as record `index`.
    void put(const char* number, int32_t index) {
        ptbase::PKT_SATZ p{};
        std::memcpy(p.number, field16(number).data(), 16);
        ptbase::PKS_SATZ r{};
        // The conversion comes first because it fills r.key, which the entry in the number index
        // needs. Content 0x0001 stores a number without a position or height.
        ASSERT_EQ(PKS_WANDL(1, 0x0001, p, r), 0);
        ASSERT_EQ(PKS_CACHE(2, index, r), 0);
        ASSERT_EQ(PKNNEU(r.key, 16, index), 0);
    }
    // Checks the answer code itself and returns the text, so that callers compare just the number
    // found.
    std::string next_free(const char* start, int16_t expected = 0) {
        const std::string s = field16(start);
        std::string out(16, '#');
        EXPECT_EQ(PNR_NFREI(0, s.data(), 16, out.data(), 16), expected) << start;
        return out;
    }
    std::string range_free(const char* range, int16_t expected = 0) {
        const std::string s = field16(range);
        std::string out(16, '#');
        EXPECT_EQ(PNR_BFREI(0, s.data(), 16, out.data(), 16), expected) << range;
        return out;
    }
};

TEST_F(FreeNumbers, NextFreeNumberSkipsStoredOnes) {
    put("A2", 1);
    put("A3", 2);
    put("*00000006", 3);
    // The search passes the stored A2 and A3 and stops at A4.
    EXPECT_EQ(next_free("A1"), field16("A4"));
    EXPECT_EQ(next_free("A3"), field16("A4"));  // never the start itself
    EXPECT_EQ(next_free("A0"), field16("A1"));
    // The header is read before strn4 is changed, so that its other fields are written back as
    // they were. With the counter at 5 the first candidate is 6, which is stored, so 7 is the
    // answer.
    ptbase::HD hd{};
    PKS_HD_LES(2, hd);
    hd.strn4 = 5;
    PKS_HD_SHR(2, hd);
    EXPECT_EQ(next_free("*"), field16("*00000007"));  // after the counter, past *6
    EXPECT_EQ(next_free("B", 1), field16(""));        // no digit to count up
    const std::string s = field16("A1");
    std::string out(16, '#');
    // From the same start where mode 0 found A4, mode 1 answers 1 and gives blanks.
    EXPECT_EQ(PNR_NFREI(1, s.data(), 16, out.data(), 16), 1);
    EXPECT_EQ(out, field16(""));
}

TEST_F(FreeNumbers, RangeGivesItsFirstFreeNumberUntilItIsStored) {
    EXPECT_EQ(range_free("A"), field16("A1"));
    EXPECT_EQ(range_free("A"), field16("A1"));  // not stored yet: the same again
    // Storing A1 is what moves the range on; asking for a number reserves nothing.
    put("A1", 1);
    EXPECT_EQ(range_free("A"), field16("A2"));
    EXPECT_EQ(range_free("*"), field16("*00000001"));
    const std::string r = field16("A");
    std::string out(16, '#');
    EXPECT_EQ(PNR_BFREI(1, r.data(), 16, out.data(), 16), -99);
    // Without the database nothing is free.
    PDB_ZU(0);
    EXPECT_EQ(range_free("B", -99), field16(""));
}

// Memory refused in a search of a new range: no number or the right one,
// and the range remembered with its own result only (a range kept with the
// last range's result would be offered that number). Ranges of 15
// characters, so that the texts take memory.
TEST_F(FreeNumbers, RangeSearchWithMemoryRefusedFindsNothingOrTheRightNumber) {
    // Fifteen characters and one digit fill the 16-character field exactly. The first text stays
    // unpadded because "1" is appended to it below.
    const std::string a = "AAAAAAAAAAAAAAA", b = field16("BBBBBBBBBBBBBBB");
    std::string out(16, '#');
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            // Searching the A range first leaves a last result behind, which the new range could
            // wrongly inherit if memory runs out halfway.
            ptbase::lookup_reset();
            EXPECT_EQ(range_free(a.c_str()), field16((a + "1").c_str()));
            out.assign(16, '#');
        },
        [&] { return int64_t{PNR_BFREI(0, b.data(), 16, out.data(), 16)}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0);
            // A refused allocation may cost the answer, but then the output is blank and never
            // holds part of a number or one from the other range.
            EXPECT_EQ(out, result == 0 ? field16("BBBBBBBBBBBBBBB1") : field16(""));
            if (!step.refused) {
                EXPECT_EQ(result, 0);
            } else {
                EXPECT_TRUE(result == 0 || result == -99) << result;
            }
            // Asks for the new range once more: had it been remembered with the wrong result, the
            // number from the A range would come out here.
            EXPECT_EQ(range_free("BBBBBBBBBBBBBBB"), field16("BBBBBBBBBBBBBBB1"));
        });
    // With no allocation seen, no refusal would have been tried and the test would prove nothing.
    EXPECT_GT(calls, 0);
}

}  // namespace
