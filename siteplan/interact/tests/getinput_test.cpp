// The input routines of construction functions: clicks, menu codes and the
// box feedback.
#include <gtest/gtest.h>

#include "interact_fixture.h"
#include "sitelib/getinput.h"

namespace {

class ConstructionInput : public interact_test::SitePlanScreen {};

// A click gives the cursor position; a general function runs and the input
// goes on; any other menu code ends it with status 1 and the code.
TEST_F(ConstructionInput, CoordinateClickAndMenuCodes) {
    double ex = 0, ey = 0;
    point_at(300, 200, ex, ey);
    struct Case {
        std::vector<cad_test::Step> steps;
        int32_t status;
        int16_t menu;
    };
    const Case cases[] = {{{click(300, 200)}, 0, 0}, {{choose(10001), click(300, 200)}, 0, 0}, {{choose(3)}, 1, 3}};
    for (const Case& c : cases) {
        CMENU(int16_t{3702}, 0, 0);
        for (const auto& s : c.steps) cad_test::steps().push_back(s);
        double x = 0, y = 0;
        int32_t point = -1;
        int16_t menu = 0;
        EXPECT_EQ(GET_KOOR32(int16_t{0}, int16_t{0}, x, y, point, nullptr, menu), c.status);
        EXPECT_EQ(menu, c.menu);
        EXPECT_FALSE(cad_test::ran_out());
        if (c.status == 0) {
            EXPECT_DOUBLE_EQ(x, ex);
            EXPECT_DOUBLE_EQ(y, ey);
            EXPECT_EQ(point, 0);
        }
        cad_test::steps().clear();
        CMENUR();
    }
}

// The distance is that of the foot on the line, negative behind the base
// point; the constraint line is gone afterwards.
TEST_F(ConstructionInput, DistanceAlongTheLine) {
    double cx = 0, cy = 0;
    point_at(300, 200, cx, cy);
    CMENU(int16_t{3702}, 0, 0);
    cad_test::steps().push_back(click(300, 200));
    double d = 0;
    int16_t menu = 0;
    EXPECT_EQ(GET_ABST32(int16_t{0}, int16_t{-1}, cx + 10, cy + 50, 1.0, 0.0, d, nullptr, menu), 0);
    EXPECT_NEAR(d, -10.0, 1e-9);
    double t = 0;
    EXPECT_EQ(ZWL_ABST(t), -1);
    CMENUR();
}

// Resizing keeps the proportions: 2 by 1 with the cursor at box (4, 1)
// becomes 4 by 2; the block read out and back leaves it so.
TEST_F(ConstructionInput, BoxFeedbackKeepsProportions) {
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    int16_t row = 200, column = 300;
    MZPOS(int16_t{3}, row, column);
    KAS_ZPAR32(int16_t{7}, 0.0, 0.0, x - 4, y - 1, 0.0, 0.0, 1.0, 0.0, 2.0, 1.0, 1.0);
    uint8_t block[118];
    RW_PKTKO32(int16_t{0}, block);
    float a = 0, b = 0;
    KAS_ZIEH32(a, b);
    double l = 0, w = 0;
    sitelib::feedback_box(l, w);
    EXPECT_NEAR(l, 4.0, 1e-9);
    EXPECT_NEAR(w, 2.0, 1e-9);
    RW_PKTKO32(int16_t{1}, block);
    sitelib::feedback_box(l, w);
    EXPECT_DOUBLE_EQ(l, 2.0);
    EXPECT_DOUBLE_EQ(w, 1.0);
    EXPECT_DOUBLE_EQ(ABST2P32(0.0, 0.0, 3.0, 4.0), 5.0);
}

}  // namespace
