// Program and project information read from the run state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "velk/exec_info.h"

namespace {

using namespace velk::runinfo;

// Fills the shared run state directly or through the setters, then checks what the numbered
// queries return for it, including numbers they do not know. The state outlives a test, so it is
// reset on both sides of each one. Texts come back blank-padded, and blocks are copied in and out
// by address.
class RunInfo : public ::testing::Test {
  protected:
    void SetUp() override { runinfo_reset(); }
    void TearDown() override { runinfo_reset(); }
};

TEST_F(RunInfo, UserValuesAndFlags) {
    user().user16 = 3;
    user().user15_low = 2;
    user().user15_high = 1;
    user().user18 = -4;
    user().date_order = 1;
    struct Case {
        int16_t selector, value;
    };
    // Selector 15 joins two bytes, 1 x 256 + 2 = 258; the unknown selector 17 gives -1.
    for (const Case& c : {Case{16, 3}, Case{15, 258}, Case{18, -4}, Case{21, 1}, Case{17, -1}})
        EXPECT_EQ(KUSER(c.selector), c.value) << c.selector;
    EXPECT_EQ(KUSER1(), 0);

    // 0x8005 has bits 0, 2 and 15 set; bit numbers outside 0 to 15 answer 0.
    project().flags = 0x8005;
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 1}, Case{15, 1}, Case{16, 0}, Case{-1, 0}})
        EXPECT_EQ(PRFLAG(c.selector), c.value) << c.selector;
}

TEST_F(RunInfo, OptionWordsAndProjectFlagBit2) {
    project().option1 = 1;
    project().option2 = 1;
    struct Case {
        int16_t selector, value, result;
    };
    const Case cases[] = {
        {1, 4, 1},                 // out of range: unchanged
        {1, 3, 3},   {2, 0, 1},    // only 1 and -1 are taken
        {2, -1, -1}, {102, 7, 1},  // sets bit 2
        {102, 0, 0},               // clears it
        {5, 1, 0},
    };
    // The cases run in order on one state, and each answer is the value in force afterwards, so a
    // refused value returns the old one.
    for (const Case& c : cases) EXPECT_EQ(PRP_SET(c.selector, c.value), c.result) << c.selector << "," << c.value;
    EXPECT_EQ(PRP_INFO(1), 3);
    EXPECT_EQ(PRP_INFO(2), -1);
    EXPECT_EQ(PRP_SET(102, 1), 1);
    // Selector 0 gives the whole flag word: bit 2 alone is 4, as the reset left the other bits
    // clear.
    EXPECT_EQ(PRP_INFO(0), 4);
    EXPECT_EQ(PRP_INFO(9), 0);
}

TEST_F(RunInfo, TextsAndBlockCopies) {
    // All eight bytes are filled with no terminator, so PRGVER has to stop at the field width and
    // pad with blanks.
    std::memcpy(program().version, " 7.516  ", 8);
    std::memcpy(program().project, "STRASSE1", 8);
    char field[10];
    PRGVER(field, sizeof field, 1);
    EXPECT_EQ(std::string(field, 10), " 7.516    ");
    PRGVER(field, sizeof field, 4);
    EXPECT_EQ(std::string(field, 10), "STRASSE1  ");
    PRGVER(field, sizeof field, 9);
    EXPECT_EQ(std::string(field, 10), std::string(10, ' '));

    ProjectCoords c{0, 0, 500, 400, 1};
    PRJKORINFO(2, velk::to_addr(&c));
    ProjectCoords back{};
    PRJKORINFO(1, velk::to_addr(&back));
    EXPECT_EQ(back.max_east, 500);
    EXPECT_EQ(back.write_back, 1);
    EXPECT_TRUE(coords_valid(back));
    // Lowering max_east from 500 to 50 alone makes the coordinates invalid.
    back.max_east = 50;
    EXPECT_FALSE(coords_valid(back));

    uint8_t state[kEditorStateSize];
    std::memset(state, 0x5A, sizeof state);
    EDITCOINFO(2, state);
    EXPECT_EQ(editor_state()[99], 0x5A);
    uint8_t untouched[82];
    std::memset(untouched, 1, sizeof untouched);
    CNFPRJINFO(3, velk::to_addr(untouched));  // other modes do nothing
    EXPECT_EQ(untouched[0], 1);
}

TEST_F(RunInfo, TextTableDate) {
    // Text 700 is the date of _VELK's own table.
    EXPECT_EQ(PTBVER(700, "06.01.97", 8), 1);
    // One differing digit in the year is enough for 0. Since an absent text gives 1 as well, 1
    // does not prove that the text exists.
    EXPECT_EQ(PTBVER(700, "06.01.98", 8), 0);
    EXPECT_EQ(PTBVER(31999, "01.01.00", 8), 1);  // absent: counts as matching
}

}  // namespace
