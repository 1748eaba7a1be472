// Evaluation codes: conversions, digit positions and the three special codes.
#include "survey/evalcodes.h"

#include <gtest/gtest.h>

namespace {

// Converts old evaluation codes into current and special ones, then takes digits out of a current
// code by position. One table drives both conversions: a code without a current counterpart gives
// -1, while its special code is still 1000.
TEST(EvaluationCodes, OldCodesBecomeCurrentAndSpecialCodes) {
    struct Case {
        int16_t old_code, current, special;
    };
    const Case cases[] = {{301, 3055, 1000}, {300, 3011, 1000}, {226, 2210, 1000}, {420, 2211, 1070}, {510, 2111, 1015},
                          {600, 2010, 1016}, {820, 7200, 1000}, {100, -1, 1000},   {999, -1, 1000},   {-300, -1, 1000}};
    for (const Case& c : cases) {
        EXPECT_EQ(AWS_WANDL(c.old_code), c.current) << c.old_code;
        EXPECT_EQ(AWS_SWANDL(c.old_code), c.special) << c.old_code;
    }
    EXPECT_EQ(AWS_THE_PKT(AWS_WANDL(int16_t{301})), 1);
    EXPECT_EQ(AWS_THE_PKT(AWS_WANDL(int16_t{300})), 0);
    EXPECT_EQ(AWS_THE_PKT(int16_t{3255}), 1);
}

TEST(EvaluationCodes, DigitPositions) {
    // Position 3 takes the last two digits together, 2211 % 100 = 11, while 5 and 6 give single
    // digits. Positions 0, 4 and 7 select nothing and give -1.
    const int16_t expected[] = {2, 2, 11, -1, 1, 1, -1};
    for (int16_t position = 1; position <= 7; ++position)
        EXPECT_EQ(AWS_STELL(position, int16_t{2211}), expected[position - 1]) << position;
    EXPECT_EQ(AWS_STELL(int16_t{0}, int16_t{2211}), -1);
    EXPECT_EQ(AWS_STELL(int16_t{3}, int16_t{-2211}), -11);  // the remainder keeps the code's sign
}

}  // namespace
