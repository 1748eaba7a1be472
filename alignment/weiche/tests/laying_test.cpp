// Laying library values on an alignment, the situation of a laid turnout,
// the change point, and the points of turnouts on curved main tracks, with
// a change point or with a transition inside the turnout.
#include "alnbase/geom.h"
#include "weiche/fitting.h"
#include "weiche/geometry.h"
#include "weiche/plane.h"
#include "weiche_fixture.h"

using namespace weiche_test;

namespace {

struct Pt {
    double e = 0, n = 0, t = 0;
    int16_t status = 0;
};

Pt point_of(int16_t p, const Record& r) {
    Pt q;
    EWEPKT(p, r.data(), q.e, q.n, q.t, q.status);
    return q;
}

// A simple turnout at the origin heading north on a main track of radius
// `start` changing to `end` after `change` metres.
Record curved(double start, double end, float change) {
    Record r = simple_turnout("1", 1, 2, 0, 0, 0);
    f64(r, kWERAS, start);
    f64(r, kWERASE, end);
    f32(r, kWESUA, change);
    return r;
}

}  // namespace

TEST(LayingTest, SituationsOnAStraightMainTrack) {
    struct Case {
        int16_t situation;
        double heading;
        float ratio;
        double branch_radius;
    };
    const Case cases[] = {
        {1, 0.3, -9, -190},        // along, branch left
        {2, 0.3, 9, 190},          // along, branch right
        {3, 0.3 + kPi, -9, -190},  // against, branch left
        {4, 0.3 + kPi, 9, 190},    // against, sign of the ratio kept
    };
    for (const Case& c : cases) {
        Record r = simple_turnout("1", 1, 2, 0, 0, 0.3);
        EWSITU(c.situation, r.data());
        EXPECT_NEAR(f64(r, kWETAWI), c.heading, 1e-12) << c.situation;
        EXPECT_EQ(f32(r, kWENEIL), c.ratio) << c.situation;
        EXPECT_EQ(f64(r, kWERAZ), c.branch_radius) << c.situation;
    }
    Record r = simple_turnout("1", 1, 2);
    const Record before = r;
    EWSITU(int16_t{0}, r.data());
    EXPECT_EQ(r, before);
    // Referenced to its branch: the side turns over.
    i16(r, kWEANRZ, -2);
    EWSITU(int16_t{2}, r.data());
    EXPECT_EQ(f32(r, kWENEIL), -9);
}

TEST(LayingTest, ABranchAlongTheCurveFollowsTheAlignment) {
    Record r = curved(500, 500, 0);
    f64(r, kWERAZ, 500);
    EWSITU(int16_t{1}, r.data());  // right curve, branch towards the inside
    EXPECT_EQ(f64(r, kWERAS), 0);
    EXPECT_EQ(f64(r, kWERASE), 0);
    EXPECT_EQ(i16(r, kWEANRZ), -2);
    // Bending away from the curve the branch radius takes the curve's sign.
    Record away = curved(-500, -500, 0);
    EWSITU(int16_t{1}, away.data());
    EXPECT_EQ(f64(away, kWERAZ), -190);
}

TEST_F(WeicheTest, SituationOfALaidTurnout) {
    straight_north();
    struct Case {
        double heading;
        float ratio;
        int16_t situation;
    };
    struct At {
        double n;
        const char* where;
    };
    const Case cases[] = {{0, -9, 1}, {0, 9, 2}, {kPi, -9, 3}, {kPi, 9, 4}};
    for (const At at : {At{10, "inside"}, At{0, "at the start"}, At{100, "at the end"}})
        for (const Case& c : cases) {
            SCOPED_TRACE(at.where);
            Record r = simple_turnout("1", 1, 2, 0, at.n, c.heading);
            f32(r, kWENEIL, c.ratio);
            int16_t situation = -1;
            WE_ZGPOS(r.data(), situation);
            EXPECT_EQ(situation, c.situation) << c.heading << " " << c.ratio;
        }
    // Across the alignment inside it: no situation.
    Record across = simple_turnout("1", 1, 2, 0, 50, kPi / 2);
    int16_t situation = -1;
    WE_ZGPOS(across.data(), situation);
    EXPECT_EQ(situation, 0);
}

TEST(LayingTest, AChangePointBehindTheTurnoutIsDropped) {
    Record r = curved(500, 300, 30);
    i16(r, kWEUTYP, 0);
    f32(r, kWEULAA, 12);
    ZTPRUF(r.data());
    EXPECT_EQ(f32(r, kWESUA), 0);
    EXPECT_EQ(f64(r, kWERASE), 500);
    EXPECT_EQ(i16(r, kWEUTYP), -1);
    EXPECT_EQ(f32(r, kWEULAA), 0);
    Record inside = curved(500, 300, 10);
    const Record before = inside;
    ZTPRUF(inside.data());
    EXPECT_EQ(inside, before);
}

TEST(LayingTest, ChangeLengthFromTheElementStations) {
    Record r = simple_turnout("1", 1, 2);
    const uint8_t no = 0;
    SUAEIN(int16_t{1}, r.data(), int16_t{1}, 10.0, 0.0, 30.0, no);
    EXPECT_EQ(f32(r, kWESUA), 20);
    SUAEIN(int16_t{3}, r.data(), int16_t{1}, 10.0, 4.0, 90.0, no);
    EXPECT_EQ(f32(r, kWESUA), 6);
    Record far = simple_turnout("1", 1, 2);
    SUAEIN(int16_t{2}, far.data(), int16_t{1}, 10.0, 0.0, 90.0, no);
    EXPECT_EQ(f32(far, kWESUA), 0);  // the element goes on behind the turnout
}

TEST(PointTest, MainTrackOnAnArc) {
    const Record r = curved(500, 500, 0);
    const Pt end = point_of(0, r);
    ASSERT_EQ(end.status, 0);
    // Centre of a right curve heading north: 500 m to the east.
    EXPECT_NEAR(STRECKE(500.0, 0.0, end.e, end.n), 500, 1e-9);
    EXPECT_NEAR(end.t, 2 * std::atan(27.138 / 2 / 500), 1e-5);
}

TEST(PointTest, ChangePointWithoutTransition) {
    // Curved, then straight: the arc of 10 m ends at the change point.
    Record r = curved(500, 0, 10);
    const Pt p5 = point_of(5, r), end = point_of(0, r);
    ASSERT_EQ(p5.status, 0);
    const double tau = 10.0 / 500, t = 500 * std::tan(tau / 2);
    EXPECT_NEAR(STRECKE(0.0, 0.0, p5.e, p5.n), 2 * 500 * std::sin(tau / 2), 1e-9);
    EXPECT_NEAR(p5.t, tau, 1e-12);
    EXPECT_NEAR(STRECKE(p5.e, p5.n, end.e, end.n), 27.138 - 2 * t, 1e-4);
    EXPECT_NEAR(end.t, tau, 1e-12);
    // Straight, then curved: the change point lies on the start tangent.
    r = curved(0, 500, 10);
    const Pt q5 = point_of(5, r);
    EXPECT_NEAR(q5.e, 0, 1e-12);
    EXPECT_NEAR(q5.n, 10, 1e-6);
    EXPECT_GT(point_of(0, r).t, 0);
}

TEST(PointTest, TransitionAtTheTurnoutStart) {
    // A clothoid of 20 m from the straight to radius 500 (parameter 100).
    Record r = curved(0, 500, 0);
    i16(r, kWEUTYP, 0);
    f32(r, kWEULAA, 20);
    const Pt end = point_of(0, r);
    ASSERT_EQ(end.status, 0);
    double l = 0, tau = 0, across = 0, along = 0;
    KLOTXY(500.0, 100.0, l, tau, across, along);
    EXPECT_NEAR(tau, 0.02, 1e-12);
    EXPECT_NEAR(end.e, across, 1e-9);
    EXPECT_NEAR(end.n, along, 1e-9);
    EXPECT_NEAR(end.t, 0.02, 1e-12);
    // Every point of the construction stays a number, and the correction ends.
    for (int16_t p = 0; p <= 6; ++p) EXPECT_TRUE(std::isfinite(point_of(p, r).e)) << p;
    int16_t st = -1;
    KOR_WEULAE(r.data(), st);
    EXPECT_TRUE(std::isfinite(f32(r, kWEULAE)));
}

TEST_F(WeicheTest, TransitionTakenOverFromTheAlignment) {
    Record r = simple_turnout("1", 1, 2, 0, 10, 0);
    const Record before = r;
    int16_t st = -1;
    WLREDU(r.data(), 10.0, 0.0, int16_t{1}, st);  // no transition type: nothing to do
    EXPECT_EQ(st, 0);
    EXPECT_EQ(r, before);
    i16(r, kWEUTYP, 0);
    WLREDU(r.data(), 10.0, 0.0, int16_t{1}, st);  // no alignment 1
    EXPECT_LT(st, 0);
    straight_north();
    r = curved(0, 0, 0);
    i16(r, kWEUTYP, 0);
    f64(r, kWEHW, 10);
    double main = 0, branch = 0;
    WLREDU_ABSCHN(r.data(), int16_t{1}, 10.0, 20.0, main, branch, st);
    EXPECT_NEAR(main, 20, 1e-9);  // tangents parallel on a straight
    EXPECT_EQ(branch, 0);         // no curve to follow
}

TEST_F(WeicheTest, TransitionLengthAndEndRadiusByTheShapeOfTheMainTrack) {
    straight_north();
    // Alignment 3: a right arc of radius 500 from (0, 0) heading north.
    write_alignment(3, {main_point(1, 0, 0, 0, 500, kPi / 2), main_point(13, 200, 0, 0, 0, 0)});
    struct Case {
        const char* what;
        int16_t axis;
        double start, end;
        float change;
        double length;      // WEULAA taken over
        double end_radius;  // WERASE afterwards
    };
    const double webla = static_cast<double>(27.138f);
    const Case cases[] = {
        // Curved, then straight at the turnout start: no transition part,
        // the end radius stays as it is.
        {"curved, straight, no change length", 3, 500, 0, 0, 0, 0},
        {"curved, straight, change length", 1, 500, 0, 8, 8, 0},
        {"straight, curved", 1, 0, 500, 8, webla - 8, 0},
        // Both alike: a negative change length sets the transition back.
        {"straight, straight, negative", 1, 0, 0, -10, webla - 10, 0},
        {"straight, straight, positive", 1, 0, 0, 10, 10, 0},
        {"straight, straight, no change length", 1, 0, 0, 0, webla, 0},
        {"curved, curved, no change length", 3, 500, 500, 0, -1, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r = curved(c.start, c.end, c.change);
        i16(r, kWEANRS, c.axis);
        i16(r, kWEUTYP, 0);
        f64(r, kWEHW, 10);
        int16_t st = -1;
        WLREDU(r.data(), 10.0, 0.0, int16_t{1}, st);
        EXPECT_EQ(st, 0);
        if (c.length >= 0) {
            EXPECT_NEAR(f32(r, kWEULAA), c.length, 1e-4);
        }
        EXPECT_NEAR(f64(r, kWERASE), c.end_radius, 1e-9);
    }
}
