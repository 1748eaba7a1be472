// Drawing the project turnouts: the switches and their menu items, the
// status colours, the outline, hatching and labels.
#include <set>
#include <utility>

#include "cad/menus.h"
#include "draw_fixture.h"
#include "platform/display.h"
#include "screen/textout.h"
#include "weiche/geometry.h"
#include "weiche/list.h"

namespace {

using namespace weiche_draw;
using weiche_test::f32;
using weiche_test::f64;
using weiche_test::i16;
using weiche_test::simple_turnout;

class TurnoutDrawing : public TurnoutView {
  protected:
    void SetUp() override {
        TurnoutView::SetUp();
        straight(1, 100, 0, kPi / 2, 200);
        SETAKT(int16_t{1});
    }
    // A simple turnout at (100, 50) heading north on alignment 1.
    static Record turnout() { return simple_turnout("1", 1, 2, 100, 50, 0); }
    static int drawn_with(const Record& r, int16_t mode = 1) {
        lines_seen().clear();
        Record copy = r;
        EW_ZCH(mode, copy.data());
        LGR_POLYU();
        return points_drawn();
    }
};

TEST_F(TurnoutDrawing, NothingIsDrawnUnlessBothSwitchesAreOnAndTheFileExists) {
    EW_ZALL(int16_t{1});  // turnout switch off, no file
    WZFLAG(int16_t{1}, int16_t{0});
    EW_ZALL(int16_t{1});  // no file: nothing, and none is made
    EXPECT_EQ(points_drawn(), 0);
    EXPECT_FALSE(stdfs::exists("PWEICHEN.MD7"));

    project({turnout()});
    AXZ_FLAG(int16_t{2}, int16_t{0});  // alignments switched off
    EW_ZALL(int16_t{1});
    EXPECT_EQ(points_drawn(), 0);
    AXZ_FLAG(int16_t{1}, int16_t{0});
    EW_ZALL(int16_t{1});
    LGR_POLYU();
    EXPECT_GT(points_drawn(), 0);
}

TEST_F(TurnoutDrawing, MenuItemsKeepTheSwitchesConsistent) {
    WZEICH(int16_t{705});  // hatching while turnouts are off: both on
    EXPECT_EQ(WZFLAG(int16_t{0}, int16_t{2}), 1);
    EXPECT_EQ(WZFLAG(int16_t{0}, int16_t{0}), 1);
    WZEICH(int16_t{1406});  // codes count modulo 700: labels on
    EXPECT_EQ(WZFLAG(int16_t{0}, int16_t{1}), 1);
    WZEICH(int16_t{707});  // turnouts off clears labels and hatching
    for (int16_t b = 0; b < 3; ++b) EXPECT_EQ(WZFLAG(int16_t{0}, b), 0) << b;

    WZFLAG(int16_t{1}, int16_t{1});
    EXPECT_EQ(WZFLAG(int16_t{1}, int16_t{3}), -1);
    EXPECT_EQ(WZFLAG(int16_t{3}, int16_t{1}), -2);
    EXPECT_EQ(WZFLAG(int16_t{0}, int16_t{1}), 1);  // nothing changed
}

TEST_F(TurnoutDrawing, SelectionBitsChooseTheColour) {
    WZFLAG(int16_t{1}, int16_t{0});
    struct Case {
        int16_t bits, mode, colour;
    } cases[] = {{3, 1, 6}, {0, 1, 7}, {2, 1, 5}, {3, 0, 0}, {0, 2, 0}};
    for (const Case& c : cases) {
        Record r = turnout();
        i16(r, 156, c.bits);
        ASSERT_GT(drawn_with(r, c.mode), 0) << c.bits << " " << c.mode;
        const uint8_t want = colour_byte(c.colour);
        for (const Line& l : lines_seen()) EXPECT_EQ(l.attr[0], want) << c.bits << " " << c.mode;
    }
}

TEST_F(TurnoutDrawing, SelectionBitsAreSetAndWrittenBack) {
    Record r = turnout();
    project({r});
    int16_t write = 1;
    EXPECT_EQ(WZEI_STAT(int16_t{1}, int16_t{1}, r.data(), write), 1);
    EXPECT_EQ(WZEI_STAT(int16_t{0}, int16_t{1}, r.data(), write), 1);
    EXPECT_EQ(write, 0);
    EXPECT_EQ(WZEI_STAT(int16_t{1}, int16_t{2}, r.data(), write), -1);
    EXPECT_EQ(WZEI_STAT(int16_t{3}, int16_t{0}, r.data(), write), -2);
    Record back(168);
    int16_t mode = 0;
    int32_t n = 2;
    ASSERT_EQ(EW_LESP(int16_t{1}, mode, n, back.data()), 0);
    EXPECT_EQ(i16(back, 156), 2);
}

TEST_F(TurnoutDrawing, KindFourAndHiddenAlignmentsAreNotDrawn) {
    WZFLAG(int16_t{1}, int16_t{0});
    Record slip = turnout();
    i16(slip, weiche_test::kWETYP, int16_t{11});
    int16_t kind = 0;
    WEITYP(i16(slip, weiche_test::kWETYP), kind);
    ASSERT_EQ(kind, 4);
    EXPECT_EQ(drawn_with(slip), 0);

    SETAKT(int16_t{0});
    EXPECT_EQ(drawn_with(turnout(), 1), 0);  // neither alignment drawn nor active
    EXPECT_GT(drawn_with(turnout(), 3), 0);  // highlight regardless
}

TEST_F(TurnoutDrawing, OutlineAnglesAreFoldedAcrossNorth) {
    WZFLAG(int16_t{1}, int16_t{0});
    // Heading just left of north on a curved main track: the directions of
    // the turnout's end points wrap past 2 pi.
    Record r = simple_turnout("1", 1, 2, 100, 50, 2 * kPi - 0.02);
    f64(r, weiche_test::kWERAS, 500);
    f64(r, weiche_test::kWERASE, 500);
    ASSERT_GT(drawn_with(r), 0);
    for (const Line& l : lines_seen())
        for (int i = 0; i < l.count(); ++i) {
            // Everything within 40 m of the start (100, 50): pixel (200, 300).
            EXPECT_LE(std::abs(l.points[2 * i] - 200), 80);
            EXPECT_LE(std::abs(l.points[2 * i + 1] - 300), 80);
        }
}

TEST_F(TurnoutDrawing, HatchingOfALongArcOutlineStaysWithinItsPoints) {
    WZFLAG(int16_t{1}, int16_t{0});
    Record r = turnout();
    f64(r, weiche_test::kWERAS, 300);
    f64(r, weiche_test::kWERASE, 300);
    // A window of 8000 pixels showing 80 m: chords of 0.09 m, far more
    // chord ends than the outline keeps.
    int16_t x = 0, y = 0, w = 8000, h = 8000, device = 0;
    GRFPOS(int16_t{0}, x, y, w, h, device);
    GRFAUS(int16_t{0}, 60.f, 20.f, 140.f, 100.f);
    const int plain = drawn_with(r);
    WZFLAG(int16_t{1}, int16_t{2});
    const int hatched = drawn_with(r);
    EXPECT_GT(plain, 1000);
    EXPECT_GT(hatched, plain);
}

// A curved turnout (kind 1) with an end transition and a straight part:
// the end transition moves its own start back, but the straight end is
// drawn from P2 to characteristic point 3 where it lies.
TEST_F(TurnoutDrawing, ACurvedTurnoutsStraightEndEndsAtItsPointThree) {
    WZFLAG(int16_t{1}, int16_t{0});
    Record r = turnout();
    i16(r, weiche_test::kWETYP, int16_t{6});
    int16_t kind = 0;
    WEITYP(i16(r, weiche_test::kWETYP), kind);
    ASSERT_EQ(kind, 1);
    f32(r, weiche_test::kWED, 2.0f);
    f32(r, weiche_test::kWEC, 3.0f);
    f32(r, weiche_test::kWEULAE, 10.0f);
    f32(r, weiche_test::kWENEI2, 12.0f);
    f64(r, weiche_test::kWERAZ2, 300.0);
    double e[4] = {}, n[4] = {}, t = 0;
    for (int16_t p : {int16_t{2}, int16_t{3}}) {
        int16_t status = 0;
        EWEPKT(p, r.data(), e[p], n[p], t, status);
        ASSERT_EQ(status, 0) << p;
    }
    auto px = [](double east, double north) { return std::make_pair(2 * east, 400 - 2 * north); };
    const auto p2 = px(e[2], n[2]), p3 = px(e[3], n[3]);
    auto near = [](int32_t x, int32_t y, std::pair<double, double> p) {
        return std::fabs(x - p.first) <= 1.0 && std::fabs(y - p.second) <= 1.0;
    };
    ASSERT_GT(drawn_with(r), 0);
    bool found = false;
    for (const Line& l : lines_seen())
        for (int i = 0; i + 1 < l.count(); ++i) {
            const int32_t x0 = l.points[2 * i], y0 = l.points[2 * i + 1];
            const int32_t x1 = l.points[2 * i + 2], y1 = l.points[2 * i + 3];
            if ((near(x0, y0, p2) && near(x1, y1, p3)) || (near(x0, y0, p3) && near(x1, y1, p2))) found = true;
        }
    EXPECT_TRUE(found) << "no line P2-P3 from (" << p2.first << ", " << p2.second << ") to (" << p3.first << ", "
                       << p3.second << ")";
}

TEST_F(TurnoutDrawing, ElementPiecesTurnToTheSideOfTheirRadius) {
    // A transition 20 m long from a straight into radius 100, heading north
    // from (100, 50): right for a positive radius, left for a negative one.
    for (double radius : {100.0, -100.0}) {
        double xs[100], ys[100];
        int16_t n = 0, mode = 11;
        EB_ZCH(mode, 50.0, 100.0, static_cast<float>(kPi / 2), radius, 10020.0, 0.0, xs, ys, n);
        ASSERT_GE(n, 2);
        EXPECT_NEAR(xs[0], 100.0, 1e-9);
        EXPECT_NEAR(ys[n - 1], 70.0, 0.2) << radius;
        const double side = xs[n - 1] - 100.0;
        EXPECT_NEAR(std::fabs(side), 20.0 * 20.0 / (6 * 100.0), 0.1) << radius;  // l^2 / 6R
        EXPECT_EQ(side > 0, radius > 0) << radius;
    }
}

TEST_F(TurnoutDrawing, LabelsVanishWhenZoomedFarOut) {
    WZFLAG(int16_t{1}, int16_t{0});
    WZFLAG(int16_t{1}, int16_t{1});
    static std::vector<std::string> texts;
    texts.clear();
    view(100.f);  // 4 pixels a metre
    weiche::set_label_seen([](const char* t, int n, double, double, float, float) { texts.emplace_back(t, n); });
    drawn_with(turnout());
    EXPECT_EQ(texts.size(), 2u);  // designation and number
    texts.clear();
    view(400.f);  // 1.5 m are 1.5 pixels
    drawn_with(turnout());
    EXPECT_TRUE(texts.empty());
    weiche::set_label_seen(nullptr);
}

// A key pressed while the turnouts are drawn stops the loop at its next
// poll, every third turnout; a second EW_ZALL from inside the drawing only
// beeps.
TEST_F(TurnoutDrawing, TheStopKeyAndNestedCalls) {
    WZFLAG(int16_t{1}, int16_t{0});
    WZFLAG(int16_t{1}, int16_t{1});
    view(100.f);
    std::vector<Record> six;
    for (int i = 0; i < 6; ++i) six.push_back(simple_turnout(std::to_string(i + 1), 1, 2, 100, 5 + 12 * i, 0));
    project(six);
    static int labels = 0;
    static int32_t nested_beeps = -1;
    static size_t nested_lines = 0;
    labels = 0;
    nested_beeps = -1;
    weiche::set_label_seen([](const char*, int, double, double, float, float) {
        if (++labels == 1) {
            plat::InputEvent key;
            key.ch = 'x';
            plat::display_post_event(key);
        }
    });
    CAT_INI(int16_t{1});
    EW_ZALL(int16_t{1});
    CAT_INI(int16_t{1});
    EXPECT_EQ(labels, 3 * 2) << "designation and number of three turnouts";

    weiche::set_label_seen([](const char*, int, double, double, float, float) {
        if (nested_beeps >= 0) return;
        const int32_t before = screen::beep_count();
        const size_t lines = lines_seen().size();
        const int seen = labels;
        EW_ZALL(int16_t{1});
        nested_beeps = screen::beep_count() - before;
        nested_lines = lines_seen().size() - lines + static_cast<size_t>(labels - seen);
    });
    labels = 0;
    EW_ZALL(int16_t{1});
    EXPECT_EQ(nested_beeps, 1);
    EXPECT_EQ(nested_lines, 0u);
    weiche::set_label_seen(nullptr);
    LGR_POLYU();
    EXPECT_GT(points_drawn(), 0) << "the outer call goes on";
}

}  // namespace
