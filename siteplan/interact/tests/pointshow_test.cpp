// The point show with its data line (PUNKTZ): it picks points until the
// user takes a menu item, also while no points are drawn, where each click
// in the graphics only beeps.
#include <gtest/gtest.h>

#include "interact_fixture.h"
#include "screen/textout.h"
#include "sitelib/pointshow.h"

namespace {

using interact_test::SitePlanScreen;

class PointShow : public SitePlanScreen {};

TEST_F(PointShow, WithoutPointsDrawnClicksBeepAndTheMenuEndsTheShow) {
    int16_t none = 0;
    LAG_GFLAG(int16_t{2}, none);
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    cad_test::steps().push_back(click(40, 40));
    cad_test::steps().push_back(click(80, 60));
    cad_test::steps().push_back(choose(9999));
    const int32_t beeps = screen::beep_count();
    int16_t menu = 0;
    PUNKTZ(menu);
    EXPECT_EQ(menu, 9999);
    EXPECT_EQ(screen::beep_count(), beeps + 2) << "one beep a click";
    EXPECT_TRUE(cad_test::steps().empty()) << "the show waited for the menu";
    EXPECT_FALSE(cad_test::ran_out());
}

}  // namespace
