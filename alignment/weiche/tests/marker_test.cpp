// The clearance marker: the track points where main and branch track are the
// marker distance apart, widened in curves, and the walk onto the branch
// alignments of turnouts in between.
#include "draw_fixture.h"
#include "weiche/marker.h"

namespace {

using namespace weiche_draw;
using weiche_test::f32;
using weiche_test::i16;
using weiche_test::main_point;
using weiche_test::simple_turnout;

class ClearanceMarker : public TurnoutView {
  protected:
    void SetUp() override {
        TurnoutView::SetUp();
        straight(1, 100, 0, kPi / 2, 200);
        // The branch: an arc of radius 190 to the right from the turnout start.
        const double len = 100, turn = -len / 190;
        const double chord = 2 * 190 * std::sin(std::fabs(turn) / 2);
        const double e = 100 + chord * std::cos(kPi / 2 + turn / 2), n = 50 + chord * std::sin(kPi / 2 + turn / 2);
        alignment(2, {main_point(1, 0, 100, 50, 190, kPi / 2), main_point(13, len, e, n, 0, kPi / 2 + turn)});
    }
    static Record turnout() {
        Record r = simple_turnout("1", 1, 2, 100, 50, 0);
        f32(r, 138, 3.5f);  // WEGZA
        return r;
    }
    struct Result {
        float dist;
        double xs[4], ys[4], rmin;
        int16_t first, last, status;
        double apart(int i) const { return std::hypot(xs[i + 1] - xs[i], ys[i + 1] - ys[i]); }
    };
    // A slip at (100, 50): main track north-south over `main_length` from
    // (100, -50), the branch crossing it at 1:9 through the same point.
    static Record crossing(double main_length) {
        const double al = std::atan(1.0 / 9);
        straight(3, 100, -50, kPi / 2, main_length);
        straight(4, 100 - 100 * std::sin(al), 50 - 100 * std::cos(al), kPi / 2 - al, 200);
        Record r = simple_turnout("K", 3, 4, 100, 50, 0);
        i16(r, weiche_test::kWETYP, 3);
        f32(r, weiche_test::kWED, 2.0f);
        return r;
    }
    static Result marker(int16_t side, Record& r) {
        Result m{3.5f, {}, {}, 0, 0, 0, 0};
        EWGZEI(side, m.dist, r.data(), m.xs, m.ys, m.first, m.last, m.rmin, m.status);
        return m;
    }
};

TEST_F(ClearanceMarker, TightBranchRadiusWidensTheDistance) {
    struct Case {
        int16_t side;
        bool table;
        double widening;
    } cases[] = {{0, false, 0.0}, {1, false, 36000.0 / 190 / 1000}, {0, true, 0.150}};
    for (const Case& c : cases) {
        if (c.table) GZERW_INI();
        Record r = turnout();
        const Result m = marker(c.side, r);
        ASSERT_EQ(m.status, 0) << c.side;
        EXPECT_EQ(m.first, 1);
        EXPECT_EQ(m.last, 2);
        EXPECT_NEAR(m.dist, 3.5 + c.widening, 1e-4) << c.side << c.table;
        EXPECT_NEAR(m.apart(0), m.dist, 0.02);
        EXPECT_NEAR(m.xs[0], 100.0, 1e-6);  // on the straight main track
        EXPECT_NEAR(m.rmin, 190.0, 1e-6);
        if (c.table) GZERW_END();
    }
}

TEST_F(ClearanceMarker, FoundAlignmentsAreStoredInTheRecord) {
    std::vector<int32_t> n = project({turnout()});
    Record r(168);
    int16_t mode = 0;
    ASSERT_EQ(EW_LESP(int16_t{1}, mode, n[0], r.data()), 0);
    ASSERT_EQ(marker(0, r).status, 0);
    EXPECT_EQ(i16(r, 162), 1);
    EXPECT_EQ(i16(r, 164), 2);
    Record back(168);
    ASSERT_EQ(EW_LESP(int16_t{1}, mode, n[0], back.data()), 0);
    EXPECT_EQ(i16(back, 162), 1);

    Record none = turnout();
    i16(none, 162, 1);
    i16(none, 164, 2);
    Result m{0.0f, {}, {}, 0, 0, 0, 0};
    EWGZEI(int16_t{0}, m.dist, none.data(), m.xs, m.ys, m.first, m.last, m.rmin, m.status);
    EXPECT_EQ(i16(none, 162), 0);  // distance 0: at the start, cleared
    EXPECT_EQ(m.xs[0], 100.0);
    EXPECT_EQ(m.ys[1], 50.0);
}

TEST_F(ClearanceMarker, MainTrackContinuesOnATurnoutBranchingOffBeforeTheMarker) {
    straight(3, 100, 0, kPi / 2, 200);  // the branch of the second turnout
    std::vector<int32_t> n = project({turnout(), simple_turnout("2", 1, 3, 100, 80, 0)});
    Record r(168);
    int16_t mode = 0;
    ASSERT_EQ(EW_LESP(int16_t{1}, mode, n[0], r.data()), 0);
    const Result m = marker(0, r);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(i16(r, 162), 3);
    EXPECT_EQ(i16(r, 164), 2);
}

TEST_F(ClearanceMarker, ARingOfTurnoutsBranchingOffEachOtherEnds) {
    straight(3, 100, 0, kPi / 2, 200);
    // Turnouts at one place, each branching onto the other's alignment.
    std::vector<int32_t> n =
        project({turnout(), simple_turnout("2", 1, 3, 100, 80, 0), simple_turnout("3", 3, 1, 100, 80, 0)});
    Record r(168);
    int16_t mode = 0;
    ASSERT_EQ(EW_LESP(int16_t{1}, mode, n[0], r.data()), 0);
    const Result m = marker(0, r);
    EXPECT_EQ(m.status, 11);  // given up after 32 changes of alignment
    EXPECT_EQ(m.first, 3);
    EXPECT_EQ(m.last, 0);
    EXPECT_EQ(i16(r, 162), 0);  // nothing stored
}

TEST_F(ClearanceMarker, ACrossingHasAMarkerAtBothEnds) {
    Record r = crossing(200);
    const Result m = marker(0, r);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.first, 1);
    EXPECT_EQ(m.last, 4);
    EXPECT_NEAR(m.apart(0), 3.5, 0.02);
    EXPECT_NEAR(m.apart(2), 3.5, 0.02);
    EXPECT_GT(m.ys[0], 60.0);  // one pair north of the crossing, one south
    EXPECT_LT(m.ys[2], 40.0);
}

TEST_F(ClearanceMarker, TheSecondEndOfACrossingStandsWhenTheFirstIsNotFound) {
    // The crossing of the test above, its main track ending just north of
    // the crossing: no marker there, one to the south.
    Record r = crossing(102);
    f32(r, 138, 3.5f);
    const Result m = marker(0, r);
    EXPECT_EQ(m.status, 0);  // the second end's status
    EXPECT_EQ(m.first, 3);
    EXPECT_EQ(m.last, 4);
    EXPECT_NEAR(m.apart(2), 3.5, 0.02);
    EXPECT_LT(m.ys[2], 40.0);
    // And it is drawn: the circle and its two lines.
    WZFLAG(int16_t{1}, int16_t{0});
    SETAKT(int16_t{3});
    lines_seen().clear();
    EW_ZCH(int16_t{1}, r.data());
    LGR_POLYU();
    const int with = points_drawn();
    f32(r, 138, 0.0f);
    lines_seen().clear();
    EW_ZCH(int16_t{1}, r.data());
    LGR_POLYU();
    EXPECT_GT(with, points_drawn() + 8);
}

TEST_F(ClearanceMarker, DrawnOnlyForADistance) {
    WZFLAG(int16_t{1}, int16_t{0});
    SETAKT(int16_t{1});
    Record r = turnout();
    lines_seen().clear();
    EW_ZCH(int16_t{1}, r.data());
    LGR_POLYU();
    const int with = points_drawn();
    f32(r, 138, 0.0f);
    lines_seen().clear();
    EW_ZCH(int16_t{1}, r.data());
    LGR_POLYU();
    EXPECT_GT(with, points_drawn() + 8);  // the circle and its two lines
}

}  // namespace
