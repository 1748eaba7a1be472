// The input routines of construction functions: clicks, menu codes and the
// box feedback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cad/menus.h"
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
        EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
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
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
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

namespace {

class InputOptions : public interact_test::SitePlanScreen {
  protected:
    // Opens the options pop-up from its row under the menu and takes the
    // entry `down` rows below the first.
    static void option(int down) {
        cad_test::Step open = key(0);
        open.check = [] {
            const cad::Layout L = cad::layout();
            cad_test::steps().push_front(at(L.menu_rect[2] - 1, L.menu_rect[1] + 1, int16_t{901}));
        };
        cad_test::steps().push_back(open);
        for (int i = 0; i < down; ++i) cad_test::steps().push_back(key(int16_t{257}));
        cad_test::steps().push_back(key(int16_t{13}));
    }
    // A step that notes the prompt line while the input waits.
    static cad_test::Step note_prompt(std::vector<std::string>& seen) {
        cad_test::Step s = key(0);
        s.check = [&seen] { seen.push_back(row_text(cad::layout().prompt, 0)); };
        return s;
    }
    void TearDown() override {
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
        cad_test::steps().clear();
        SitePlanScreen::TearDown();
    }
};

// "horizontal", "vertikal" and "entgegengesetzt" answer at once, without a
// graphic point.
TEST_F(InputOptions, DirectionOptionsAnswerAtOnce) {
    struct Case {
        int down;
        double dx, dy;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{2, 0, 1}, Case{3, -0.6, -0.8}}) {
        EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
        option(c.down);
        double dx = 0.6, dy = 0.8;
        int16_t menu = 0;
        EXPECT_EQ(GET_WINK32(int16_t{0}, int16_t{0}, 100.0, 100.0, dx, dy, nullptr, menu), 0) << c.down;
        EXPECT_DOUBLE_EQ(dx, c.dx) << c.down;
        EXPECT_DOUBLE_EQ(dy, c.dy) << c.down;
        CMENUR();
    }
}

// Prompt 0: the routine's own prompt at the start and again after
// "Fadenkreuz"; prompt -1: no prompt line at all.
TEST_F(InputOptions, PromptsOfTheCoordinateInput) {
    for (int16_t prompt : {int16_t{0}, int16_t{-1}}) {
        EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
        std::vector<std::string> seen;
        cad_test::steps().push_back(note_prompt(seen));
        option(0);
        cad_test::steps().push_back(note_prompt(seen));
        cad_test::steps().push_back(click(300, 200));
        double x = 0, y = 0;
        int32_t point = -1;
        int16_t menu = 0;
        EXPECT_EQ(GET_KOOR32(int16_t{0}, prompt, x, y, point, nullptr, menu), 0);
        ASSERT_EQ(seen.size(), 2u);
        for (const std::string& line : seen) EXPECT_EQ(has(line, "Koordinate eingeben"), prompt == 0) << line;
        CMENUR();
    }
}

// A line picked for the direction is turned by pi when its segment points
// against the input direction; a difference of exactly pi/2 stays.
TEST_F(InputOptions, LineDirectionBroughtNearTheInput) {
    show(2, 1, 1, {1});
    double ax = 0, ay = 0, bx = 0, by = 0;
    point_at(400, 200, ax, ay);
    point_at(300, 200, bx, by);
    ASSERT_GT(line(1, {ax, ay, bx, by}), 0);  // drawn towards the west
    struct Case {
        double dx, dy, want_x;
    };
    for (const Case& c : {Case{1, 0, 1}, Case{0, 1, -1}, Case{-1, 0, -1}}) {
        EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
        option(4);  // "parallel Linie"
        cad_test::steps().push_back(click(350, 200));
        double dx = c.dx, dy = c.dy;
        int16_t menu = 0;
        EXPECT_EQ(GET_WINK32(int16_t{0}, int16_t{0}, 0.0, 0.0, dx, dy, nullptr, menu), 0);
        EXPECT_NEAR(dx, c.want_x, 1e-9) << c.dx << " " << c.dy;
        EXPECT_NEAR(dy, 0.0, 1e-9) << c.dx << " " << c.dy;
        CMENUR();
    }
}

// "vertikal" and a typed distance of 5 from (100, 200): (100, 205).
TEST_F(InputOptions, PositionByDirectionAndTypedDistance) {
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    option(2);
    type("5");
    double x = 100, y = 200;
    int32_t point = -1;
    int16_t menu = 0;
    EXPECT_EQ(GET_POS32(int16_t{1}, int16_t{0}, x, y, point, nullptr, menu), 0);
    EXPECT_DOUBLE_EQ(x, 100.0);
    EXPECT_DOUBLE_EQ(y, 205.0);
    CMENUR();
}

}  // namespace
