// Attribute lists of plot definition lines: letters or keywords with their
// values, and their conversion into representation parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../../core/dialogs/tests/dialog_fixture.h"
#include "block/blocks.h"
#include "sitelib/attributes.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "velk/tokens.h"

namespace {

using sitelib::AttributeRecord;
using sitelib::RepresentationParameters;

// Checks how attribute lists are read into a record, how that record becomes representation
// parameters, and how named objects enter the object list. A line is loaded with ZEILAD and then
// parsed by ATTPAR32, which leaves an error, a form and the filled fields; ATT_WANDL needs that
// form for the conversion. Both fixtures load the same keyword table and reset the token state
// before and after each test. The second one adds a block of block memory, in which IOBJ32 keeps
// its entries.
class Attributes : public ::testing::Test {
  protected:
    void SetUp() override {
        TOK_RESET();
        const int16_t n = 2421, offset = 0, size = sizeof keywords_;
        const int16_t got = PTX_LESB(n, offset, keywords_, size);
        // The buffer has room for 44 rows of 17 bytes, one more than expected, so a longer table
        // shows up as a wrong size here instead of being cut to fit.
        ASSERT_EQ(got, 43 * 17);
        count_ = static_cast<int16_t>(got / 17);
    }
    void TearDown() override { TOK_RESET(); }
    // Reads the list from the line; the record starts at the defaults of id.
    AttributeRecord read(const std::string& line, int16_t id = 0, int16_t mode = 1) {
        // ATTPAR32 takes no line argument and depends on what ZEILAD loaded, so the characters are
        // held in a member that outlives this call.
        line_ = line;
        ZEILAD(line_.data(), static_cast<int32_t>(line_.size()), static_cast<int16_t>(line_.size()));
        AttributeRecord r{};
        int16_t status = 0;
        // The defaults must go in before the parsing, because fields the line does not name keep
        // them.
        ATT_VORB(int16_t{0}, id, status, r);
        ATTPAR32(mode, count_, keywords_, error_, form_, r);
        return r;
    }
    uint8_t keywords_[43 * 17 + 17] = {};
    // The start values are ones no test expects, so a result that was not written is noticed. For
    // form_ this has to be -2, since -1 is the answer for an empty list.
    int16_t count_ = 0, error_ = -1, form_ = -2;
    std::string line_;
};

TEST_F(Attributes, LettersAndKeywordsFillTheirFields) {
    AttributeRecord r = read("S:3, L:2, A:0.5, B:1.5, H:2.5, W:50, F:4, N:7, R:1.25");
    EXPECT_EQ(error_, 0);
    EXPECT_EQ(form_, 0);
    EXPECT_EQ(r.pen, 3);
    EXPECT_EQ(r.line_kind, 2);
    EXPECT_FLOAT_EQ(r.spacing, 0.5f);
    EXPECT_FLOAT_EQ(r.width, 1.5f);
    EXPECT_FLOAT_EQ(r.height, 2.5f);
    EXPECT_FLOAT_EQ(r.angle, 50.0f);
    EXPECT_EQ(r.value_f, 4);
    EXPECT_EQ(r.number_n, 7);
    EXPECT_FLOAT_EQ(r.value_r, 1.25f);

    // An error ends the list but does not undo it: the three values before G stay in the record.
    r = read("STIFT:2, HO:3, ABST:0.25, G:+1");
    EXPECT_EQ(error_, 36);  // G after keywords
    EXPECT_EQ(form_, 1);
    EXPECT_EQ(r.pen, 2);
    EXPECT_FLOAT_EQ(r.height, 3.0f);  // "HO" is HOCH, the first that begins so
    EXPECT_FLOAT_EQ(r.spacing, 0.25f);

    r = read("G:+1, P:-2");
    EXPECT_EQ(error_, 0);
    EXPECT_EQ(r.sign_flags, 3);
    EXPECT_EQ(r.value_f, 1);

    r = read("FAKTOR:4", 0, 0x101);  // the factor mode sends it to the spacing
    EXPECT_FLOAT_EQ(r.spacing, 4.0f);
    // 1.0 is the default height of id 0, so this shows that the factor went to the spacing alone.
    EXPECT_FLOAT_EQ(r.height, 1.0f);
}

TEST_F(Attributes, ErrorsEndTheList) {
    // In the lines below, the escape \x99 ends before H only because H is no hex digit; a letter
    // from A to F there would be taken into the escape. The two HGRUPPE lines mark the limit: 12
    // characters pass, 13 give error 38.
    struct Case {
        const char* line;
        int16_t error;
    } cases[] = {
        {"B:1, H\x99HE:2", 36},  // letter, then keyword
        {"H\x99HE:2, B:1", 36},
        {"X:1", 35},
        {"ZZZ:1", 35},
        {"S=1", 34},
        {",S:1", 33},
        {"HGRUPPE:ABCDEFGHIJKLM", 38},
        {"HGRUPPE:ABCDEFGHIJKL", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        read(c.line);
        EXPECT_EQ(error_, c.error) << c.line;
    }
}

TEST_F(Attributes, PatternSymbolNumberAndYesWord) {
    // The commas inside the parentheses separate pattern values, not attributes, so STIFT is still
    // read after them. The fourth pattern value, not given, stays 0.
    AttributeRecord r = read("HRASTER(1.5, 2, 3), STIFT:4");
    EXPECT_EQ(error_, 0);
    EXPECT_FLOAT_EQ(r.pattern[0], 1.5f);
    EXPECT_FLOAT_EQ(r.pattern[1], 2.0f);
    EXPECT_FLOAT_EQ(r.pattern[2], 3.0f);
    EXPECT_FLOAT_EQ(r.pattern[3], 0.0f);
    EXPECT_EQ(r.pen, 4);

    r = read("SYMNR:12");
    EXPECT_EQ(r.number_n, -12);  // number N was 0
    r = read("SYMNR:BAUM");
    EXPECT_EQ(std::string(r.text, 5), "BAUM ");
    // The yes-word is carried by the sign of the number: JA turns 5 into -5, NEIN leaves it.
    r = read("SCHRIFTART:5, NEUTRAL:JA");
    EXPECT_EQ(r.number_n, -5);
    r = read("SCHRIFTART:5, NEUTRAL:NEIN");
    EXPECT_EQ(r.number_n, 5);
}

TEST_F(Attributes, DefaultsOfTheLineKinds) {
    struct Case {
        int16_t id;
        float width, height, spacing;
    } cases[] = {{7, 9999.0f, 9999.0f, 1.0f}, {21, 0.2f, 0.2f, 1.0f}, {25, 0.0f, 1.0f, 0.1f}, {0, 0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        AttributeRecord r{};
        // Pen and status start at wrong values to prove that ATT_VORB itself sets them to 1 and 0.
        r.pen = 9;
        int16_t status = -1;
        ATT_VORB(int16_t{0}, c.id, status, r);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(r.pen, 1);
        EXPECT_FLOAT_EQ(r.width, c.width) << c.id;
        EXPECT_FLOAT_EQ(r.height, c.height) << c.id;
        EXPECT_FLOAT_EQ(r.spacing, c.spacing) << c.id;
    }
}

TEST_F(Attributes, ConversionOfMacroLinesAndSymbols) {
    // For id 7 the 9999 defaults do not reach the parameters: without a value, width becomes 0 and
    // height 1. For id 21 one value serves both, so B:0.5 also replaces the default height of 0.2.
    struct Case {
        const char* line;
        int16_t id;
        float width, height;  // of the parameters
    } cases[] = {
        {"H:2", 7, 0.0f, 2.0f},       // macro-line width 2.0 (height field), D 0.0
        {"BREITE:2", 7, 0.0f, 2.0f},  // the same with the keyword
        {"", 7, 0.0f, 1.0f},          // nothing read: converted as letters
        {"B:0.5", 21, 0.5f, 0.5f},   {"H\x99HE:0.7", 21, 0.7f, 0.7f},
    };
    for (const Case& c : cases) {
        AttributeRecord r = read(c.line, c.id);
        if (c.line[0] == '\0') {
            EXPECT_EQ(form_, -1);
        }
        RepresentationParameters p{};
        int16_t status = -1;
        ATT_WANDL(form_, c.id, p, status, r);
        EXPECT_EQ(status, 0);
        EXPECT_FLOAT_EQ(p.width, c.width) << c.line;
        EXPECT_FLOAT_EQ(p.height, c.height) << c.line;
        EXPECT_FLOAT_EQ(p.width2, c.width) << c.line;
        EXPECT_EQ(p.pen, 1);
    }
}

// The object list: 54-byte entries in a block of block memory.
class ObjectList : public dialog_test::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        TOK_RESET();
        const int16_t n = 2421, offset = 0, size = sizeof keywords_;
        count_ = static_cast<int16_t>(PTX_LESB(n, offset, keywords_, size) / 17);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        set_ = BLKDAUF(int16_t{0}, "", 0);
        ASSERT_GT(set_, 0);
        ASSERT_GT(BLKNEU(set_, int16_t{1}, int16_t{0}), 0);
        // BLKADR gives the block's address and its size. The list therefore ends at list_ + 4096,
        // which the overrun test relies on; 75 entries of 54 bytes fit (4050 bytes).
        ASSERT_EQ(BLKADR(set_, int16_t{1}, int16_t{0}, list_), 4096);
        record_.object_list = list_;
    }
    void TearDown() override {
        block::blocks_reset();
        TOK_RESET();
        DialogTest::TearDown();
    }
    // Returns the object's number, 0 while it has none. The status is cleared for each call, but
    // record_ carries the count and the flags on from one call to the next. The text is padded
    // with blanks, or cut, to 40 characters.
    int16_t number(int16_t mode, const std::string& name, const std::string& text = "") {
        status_ = 0;
        std::string t = text;
        t.resize(40, ' ');
        return IOBJ32(mode, name.data(), static_cast<int32_t>(name.size()), t.data(), 40, status_, record_);
    }
    // Entries count from 1, so entry(2) starts 54 bytes into the list. Within an entry the tests
    // read the name at 0, the flags at 8, the text at 10 and the number at 52.
    const uint8_t* entry(int n) const { return velk::from_addr<uint8_t>(list_) + (n - 1) * 54; }
    uint8_t keywords_[43 * 17 + 17] = {};
    int16_t count_ = 0, error_ = -1, form_ = -2;
    std::string line_;
    int16_t set_ = 0;
    velk::addr32_t list_ = 0;
    AttributeRecord record_{};
    int16_t status_ = 0;
};

TEST_F(ObjectList, NamesAreAppendedAndNumberedWhileNumberingIsOn) {
    EXPECT_EQ(number(1, "HAUS"), 0);  // a look-up appends, unnumbered
    EXPECT_EQ(record_.object_count, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry(1)), 8), "HAUS    ");
    EXPECT_EQ(velk::get_i16(entry(1) + 8), 1);

    record_.last_object_flags = 0x200;            // numbering on
    EXPECT_EQ(number(3, "BAUM", "Laubbaum"), 1);  // the counter starts again
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry(2) + 10), 8), "Laubbaum");
    EXPECT_EQ(velk::get_i16(entry(2) + 8), 0x201);
    // Numbers follow the order of numbering, not the place in the list: HAUS is entry 1 but gets
    // 2, because BAUM took 1 before it.
    EXPECT_EQ(number(0, "HAUS", "Wohnhaus"), 2);  // the unnumbered entry gets the next number
    EXPECT_EQ(velk::get_i16(entry(1) + 52), 2);
    EXPECT_EQ(record_.object_count, 2);
    EXPECT_EQ(number(1, "BAUM"), 1);  // found, unchanged
    EXPECT_EQ(number(1, "BAUM"), 1);  // the last name answers at once
    EXPECT_EQ(status_, 0);
}

// Three of the calls below fail, and each needs its own key press queued beforehand to close its
// message.
TEST_F(ObjectList, AListThatWouldLeaveItsBlockIsAnErrorNotAnOverrun) {
    // Each error shows its message; the user confirms it.
    for (int i = 0; i < 3; ++i)
        dialog_test::steps().push_back([](const dialog_test::Seen&) { post_key(plat::Key::kEnter); });
    // A second entry would start exactly at list_ + 4096, the first byte after the block.
    record_.object_list = list_ + 4096 - 54;  // room for one entry only
    EXPECT_EQ(number(0, "EINS"), 0);
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(number(0, "ZWEI"), 0);
    EXPECT_EQ(status_, -999);
    EXPECT_EQ(record_.object_count, 1);  // nothing appended
    record_.object_count = 3;            // a count beyond the block
    EXPECT_EQ(number(0, "DREI"), 0);
    EXPECT_EQ(status_, -999);
    record_.object_list = 0;  // no list
    record_.object_count = 0;
    number(0, "VIER");
    EXPECT_EQ(status_, -999);
}

TEST_F(ObjectList, AnObjectNameIsUpperCased) {
    AttributeRecord r{};
    r.object_list = list_;
    for (std::string line : {"O:mast", "OBJEKT:Mast", "O:MAST"}) {
        // The line is loaded directly instead of through read(), which would start a new record
        // each time; the three spellings must meet in one record to show that they share one
        // entry.
        ZEILAD(line.data(), static_cast<int32_t>(line.size()), static_cast<int16_t>(line.size()));
        ATTPAR32(int16_t{0}, count_, keywords_, error_, form_, r);
        EXPECT_EQ(error_, 0) << line;
    }
    EXPECT_EQ(r.object_count, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry(1)), 8), "MAST    ");
}

// Mode 0 and mode 0x100 both enter the object, mode 1 does not. MAST stays entered although the
// list then fails at OBJ, so the count goes 1, 1, 2.
TEST_F(ObjectList, AnObjectLetterIsNumberedUnlessTheModeOnlyReads) {
    AttributeRecord r{};
    r.object_list = list_;
    line_ = "O:MAST, OBJ:BAUM";
    ZEILAD(line_.data(), static_cast<int32_t>(line_.size()), static_cast<int16_t>(line_.size()));
    ATTPAR32(int16_t{0}, count_, keywords_, error_, form_, r);
    EXPECT_EQ(error_, 36);  // letter then keyword; the letter's object is in
    EXPECT_EQ(r.object_count, 1);
    line_ = "OBJEKT:BAUM";
    ZEILAD(line_.data(), static_cast<int32_t>(line_.size()), static_cast<int16_t>(line_.size()));
    ATTPAR32(int16_t{1}, count_, keywords_, error_, form_, r);
    EXPECT_EQ(r.object_count, 1);  // mode 1 touches no object
    // The line is loaded again so that this parse starts at its beginning, not where the one
    // before stopped.
    ZEILAD(line_.data(), static_cast<int32_t>(line_.size()), static_cast<int16_t>(line_.size()));
    ATTPAR32(int16_t{0x100}, count_, keywords_, error_, form_, r);
    EXPECT_EQ(error_, 0);
    EXPECT_EQ(r.object_count, 2);
}

}  // namespace
