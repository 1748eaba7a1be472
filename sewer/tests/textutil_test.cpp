// The version test of a file's last line and the extension change of names.
#include "kanal/textutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "test_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the text routines on fixed-width fields and compares whole results, blanks and zero bytes
// included. The tests built on this fixture work in a temporary directory, because put() and
// U_TEST must meet on the same bare file names. TearDown() returns to the old directory before
// tmp_ is destroyed, so the process is not left standing in a directory that is going away.
class TextUtil : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::current_dir(old_cwd_);
        plat::set_current_dir(tmp_.path());
    }
    void TearDown() override { plat::set_current_dir(old_cwd_); }
    void put(const char* name, const std::string& text) const {
        // Binary mode keeps the \r\n pairs as given. The unnamed stream closes at the end of the
        // statement, so the text is on disk before U_TEST opens the file.
        std::ofstream(fs::path(tmp_.path()) / name, std::ios::binary) << text;
    }
    plat_test::TempDir tmp_;
    std::string old_cwd_;
};

TEST_F(TextUtil, VersionInTheLastLineOnly) {
    struct Case {
        const char* text;
        const char* search;
        int16_t status;
        int32_t found;
    };
    // The search field is 8 wide and its trailing blanks count. "ABC" with five blanks misses "ABC
    // X" because X stands where the third blank is wanted, while the end of the line stands in for
    // missing blanks.
    const Case cases[] = {
        {"A\r\nB\r\n* Umgeformt nach VELKOR-Version  7.515   am\r\n", " 7.515  ", 0, 1},
        {"* Umgeformt  7.515   am\r\nSCHACHT\r\n", " 7.515  ", 0, 0},  // only an earlier line
        {"ZEILE ABC\r\n", "ABC     ", 0, 1},                           // at the end: blanks follow
        {"ZEILE ABC  X\r\n", "ABC     ", 0, 0},                        // another character within 5
        {"ZEILE ABC\r\n\r\n", "ABC     ", 0, 0},                       // an empty last line is the last line
    };
    for (const Case& c : cases) {
        put("KAN01200.VLK", c.text);
        // 7 is neither of the two expected results, so a call that leaves found alone fails the
        // test.
        int32_t found = 7;
        EXPECT_EQ(U_TEST("KAN01200.VLK", 12, c.search, 8, found), c.status) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
    }
    int32_t found = 7;
    // No test writes this file: the status is -1 and found is still set to 0. The name length of
    // 13 takes in the zero byte.
    EXPECT_EQ(U_TEST("KAN99900.VLK\0", 13, " 7.515  ", 8, found), -1);
    EXPECT_EQ(found, 0);
}

TEST_F(TextUtil, ExtensionChange) {
    struct Case {
        const char* name;
        int32_t name_len;
        const char* extension;
        int32_t extension_len;
        std::string want;
    };
    // The explicit length 13 keeps the zero byte inside the wanted string. The layout is name,
    // zero byte, blanks to the end of the field: "A.XYZ" takes 5 + 1 bytes and 7 blanks follow.
    // Without a point the extension alone is the result, and of a 15-character extension field
    // only "BLK" is used.
    const Case cases[] = {
        {"KAN01200.VLK", 12, "FLA", 3, std::string("KAN01200.FLA\0", 13)},
        {"KAN01200.VLK\0XYZ", 16, "NEU", 3, std::string("KAN01200.NEU\0", 13)},  // ends at its zero byte
        {"A.B.C", 5, "XYZ", 3, std::string("A.XYZ\0       ", 13)},               // up to the first point
        {"NOPOINT", 7, "FLI", 3, std::string("FLI\0         ", 13)},
        {"KAN01200.VLK", 12, "BLK KANHEAD.BLK", 15, std::string("KAN01200.BLK\0", 13)},
    };
    for (const Case& c : cases) {
        char out[13];
        // No wanted result contains '#', so a byte the routine leaves unwritten shows up in the
        // comparison.
        std::memset(out, '#', sizeof out);
        ZKERW(c.name, c.name_len, out, sizeof out, c.extension, c.extension_len);
        EXPECT_EQ(std::string(out, sizeof out), c.want) << c.name;
    }
}

// s must not be longer than n: the unsigned difference would wrap and the string constructor would
// throw.
std::string padded(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

TEST(KanalTextFields, QuotingForParameterValues) {
    struct Case {
        std::string text;
        std::string want;  // result field of 12
        std::string text_after;
    };
    const Case cases[] = {
        {"ABC   ", padded("\"ABC\"", 12), "ABC   "},
        {" A B  ", padded("\" A B\"", 12), " A B  "},  // inner and leading blanks kept
        {"      ", padded("\" \"", 12), "      "},
        {std::string("\0     ", 6), padded("\" \"", 12), "      "},  // empty: the caller's field gets a blank
        {"ABCDEFGHIJKLMNOP", "\"ABCDEFGHIJ\"", "ABCDEFGHIJKLMNOP"},  // cut, the closing quote kept
    };
    for (const Case& c : cases) {
        // ZKHOCH gets a copy because it can change the caller's field, which text_after checks. In
        // the cut case, 10 of the 16 characters fit between the two quotes of the 12-byte result.
        std::string text = c.text;
        char out[12];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(ZKHOCH(0, text.data(), static_cast<int32_t>(text.size()), out, sizeof out), 0);
        EXPECT_EQ(std::string(out, sizeof out), c.want) << c.text;
        EXPECT_EQ(text, c.text_after);
    }
}

TEST(KanalTextFields, TrimToTheLeft) {
    struct Case {
        std::string text, want;
        int16_t length;
    };
    const Case cases[] = {
        {"   AB C  ", "AB C     ", 4},
        {"ABC", "ABC", 3},
        {"         ", "         ", 0},
    };
    for (const Case& c : cases) {
        std::string t = c.text;
        int16_t length = -1;
        // The text is shifted within its own field and refilled with blanks. The length runs to
        // the last character that is not blank, inner blanks included: "AB C" gives 4, an
        // all-blank field 0.
        ZKLENG(t.data(), static_cast<int32_t>(t.size()), length);
        EXPECT_EQ(t, c.want);
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(KanalTextFields, LastPositionOfACharacterOrText) {
    // Positions count from 1, so 0 is free to mean not found. The points of "A.B.C" stand at 2 and
    // 4, and the first three characters hold only the one at 2.
    EXPECT_EQ(CINDEX(0, "A.B.C", 5, 5, ".", 1), 4);
    EXPECT_EQ(CINDEX(0, "A.B.C", 5, 3, ".", 1), 2);  // only the first n count
    EXPECT_EQ(CINDEX(0, "ABC", 3, 3, ".", 1), 0);
    EXPECT_EQ(CINDEX(0, "A.B", 3, 99, ".", 1), 2);  // n past the field stops at its end

    EXPECT_EQ(BINDEX("AB.AB.AB", 8, 8, "AB", 2, 2), 7);
    EXPECT_EQ(BINDEX("AB.AB.AB", 8, 6, "AB", 2, 2), 4);
    // With m = 2 the search text is "AA", which starts at 1, 2 and 3 in "AAAA"; the last start is
    // returned. An m of 0 finds nothing.
    EXPECT_EQ(BINDEX("AAAA", 4, 4, "AAX", 3, 2), 3);  // first m characters, overlapping hits
    EXPECT_EQ(BINDEX("ABC", 3, 3, "X", 1, 1), 0);
    EXPECT_EQ(BINDEX("ABC", 3, 3, "A", 1, 0), 0);
}

TEST(KanalTextFields, PackBlankRuns) {
    struct Case {
        std::string text, want;
        int16_t length;
    };
    // A run of blanks shrinks to one, a leading run too. The length counts the one blank left of
    // the trailing run: "A B C" has 5 characters and gives 6. A full field has no such blank and
    // gives 40.
    const Case cases[] = {
        {padded("A  B   C", 40), padded("A B C", 40), 6},
        {padded("  X", 40), padded(" X", 40), 3},
        {std::string(40, 'Z'), std::string(40, 'Z'), 40},
    };
    for (const Case& c : cases) {
        std::string t = c.text;
        int16_t length = -1;
        BEZPACK(0, t.data(), 40, length);
        EXPECT_EQ(t, c.want);
        EXPECT_EQ(length, c.length) << c.text;
    }
}

}  // namespace
