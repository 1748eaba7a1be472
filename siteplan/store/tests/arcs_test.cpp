// Arcs through two points, their points within the chord tolerance, and
// directions as arc angles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sitelib/lines.h"
#include "velk/angles.h"

namespace {

constexpr double kDegree = M_PI / 180;

TEST(Arcs, KindSetsTheSideOfTheCentreAndTheTurn) {
    // Radius 10 over a chord of 10 from (0, 0) to (10, 0): 60 degrees.
    const double h = std::sqrt(75.0);
    // The end angle is the start plus a signed sweep and is not reduced to one turn: kind 1 runs
    // from 120 to 420, 300 degrees counterclockwise, and kind 3 from -120 to -420, as far
    // clockwise.
    struct Case {
        int16_t kind;
        double centre_n, start_deg, end_deg;
    } cases[] = {
        {0, h, -120, -60},   // left, less than a half circle
        {1, -h, 120, 420},   // left, more
        {2, -h, 120, 60},    // right, less
        {3, h, -120, -420},  // right, more
    };
    for (const Case& c : cases) {
        double radius = 10, ce = 0, cn = 0, start = 0, end = 0;
        ASSERT_EQ(BOG2PR32(c.kind, 0.0, 0.0, 10.0, 0.0, radius, ce, cn, start, end), 1);
        EXPECT_NEAR(ce, 5, 1e-12) << c.kind;
        EXPECT_NEAR(cn, c.centre_n, 1e-12) << c.kind;
        EXPECT_NEAR(start, c.start_deg * kDegree, 1e-12) << c.kind;
        EXPECT_NEAR(end, c.end_deg * kDegree, 1e-12) << c.kind;
        EXPECT_EQ(radius, 10);

        float r4 = 10, ce4 = 0, cn4 = 0, s4 = 0, e4 = 0;
        ASSERT_EQ(BOG2PR(c.kind, 0.0f, 0.0f, 10.0f, 0.0f, r4, ce4, cn4, s4, e4), 1);
        EXPECT_NEAR(cn4, c.centre_n, 1e-5) << c.kind;
        EXPECT_NEAR(e4, c.end_deg * kDegree, 1e-5) << c.kind;
    }
}

TEST(Arcs, ARadiusTooSmallBecomesAHalfCircleAndCoincidentPointsGiveNone) {
    double radius = 0, ce = 0, cn = 0, start = 0, end = 0;
    // Radius 0 cannot span a chord of 4, so it is raised to 2, half the chord, which puts the
    // centre on the chord's middle.
    ASSERT_EQ(BOG2PR32(int16_t{0}, 0.0, 0.0, 4.0, 0.0, radius, ce, cn, start, end), 1);
    EXPECT_EQ(radius, 2);
    EXPECT_EQ(ce, 2);
    EXPECT_EQ(cn, 0);
    // Seen from the centre the start point lies due west, where pi and -pi are the same direction,
    // so only the sweep is compared.
    EXPECT_NEAR(end - start, M_PI, 1e-12);

    radius = 5;
    EXPECT_EQ(BOG2PR32(int16_t{0}, 1.0, 1.0, 1.00005, 1.0, radius, ce, cn, start, end), 0);
    EXPECT_EQ(radius, 0);
    // The call before set the radius to 0; with a usable one, only the kind can cause the 0
    // returned next.
    radius = 5;
    EXPECT_EQ(BOG2PR32(int16_t{4}, 0.0, 0.0, 4.0, 0.0, radius, ce, cn, start, end), 0);  // no such kind
}

TEST(Arcs, PointsFollowTheChordTolerance) {
    // 60 degrees of radius 10 at 0.001: steps of 2 acos(0.9999).
    double radius = 10, ce, cn, start, end;
    BOG2PR32(int16_t{0}, 0.0, 0.0, 10.0, 0.0, radius, ce, cn, start, end);
    EXPECT_NEAR(2 * std::acos(0.9999), 0.0282845, 1e-7);
    std::vector<double> polygon(2 * 100, NAN);
    int16_t count = 1;
    // The array is passed from its beginning with one point already counted, so new points start
    // at the second pair. The capacity counts points, not values. The sweep of 1.0472 holds 37.02
    // steps, which gives 37 equal ones.
    POLKRE32(0.001, ce, cn, radius, start, end, polygon.data() + 0, count, int16_t{100});
    ASSERT_EQ(count, 1 + 37);
    for (int32_t i = 2; i <= count; ++i) {
        EXPECT_NEAR(std::hypot(polygon[2 * (i - 1)] - ce, polygon[2 * (i - 1) + 1] - cn), 10, 1e-9);
        const double a = std::atan2(polygon[2 * (i - 1) + 1] - cn, polygon[2 * (i - 1)] - ce);
        EXPECT_NEAR(a, start + (i - 1) * (end - start) / 37, 1e-9);
    }
    EXPECT_NEAR(polygon[2 * 37], 10, 1e-9);
    EXPECT_NEAR(polygon[2 * 37 + 1], 0, 1e-9);
    EXPECT_TRUE(std::isnan(polygon[0]));  // the start point is not appended

    // Single precision gives the same count and nearly the same points.
    float r4 = 10, ce4, cn4, s4, e4;
    BOG2PR(int16_t{0}, 0.0f, 0.0f, 10.0f, 0.0f, r4, ce4, cn4, s4, e4);
    std::vector<float> p4(2 * 100, NAN);
    int16_t count4 = 1;
    POLKRE(0.001f, ce4, cn4, r4, s4, e4, p4.data(), count4, int16_t{100});
    EXPECT_EQ(count4, count);
    EXPECT_NEAR(p4[2 * 37], 10, 1e-3);
}

TEST(Arcs, StepLimits) {
    // A tolerance of 5.0 alone would allow steps of 2 acos(0.5), about 2.09 radians; held to 0.1,
    // it gives 11 points on the half circle.
    struct Case {
        const char* what;
        double tolerance, radius, sweep;
        int16_t points;
    } cases[] = {
        {"a hundredth of the radius bounds the tolerance", 5.0, 10, M_PI, 11},  // 2 acos(0.99) = 0.2838
        {"radius 0 steps 0.08 radian", 0.001, 0, 0.8, 10},
        {"a tiny sweep still gives its end point", 0.001, 10, 1e-9, 1},
    };
    for (const Case& c : cases) {
        std::vector<double> polygon(2 * 100, NAN);
        int16_t count = 0;
        POLKRE32(c.tolerance, 0.0, 0.0, c.radius, 0.0, c.sweep, polygon.data(), count, int16_t{100});
        EXPECT_EQ(count, c.points) << c.what;
    }
}

TEST(Arcs, PointsThatDoNotFitLeaveTheCountAboveTheCapacity) {
    std::vector<double> polygon(2 * 50, NAN);
    int16_t count = 10;
    POLKRE32(0.001, 0.0, 0.0, 10.0, 0.0, M_PI, polygon.data(), count, int16_t{50});
    // The 111 points needed do not fit behind the 10 present. This call reports the capacity plus
    // one, the single precision one below the full need; common to both is a count above the
    // capacity.
    EXPECT_EQ(count, 51);
    EXPECT_TRUE(std::isnan(polygon[2 * 10]));

    std::vector<float> p4(2 * 50, NAN);
    int16_t count4 = 10;
    POLKRE(0.001f, 0.0f, 0.0f, 10.0f, 0.0f, static_cast<float>(M_PI), p4.data(), count4, int16_t{50});
    EXPECT_EQ(count4, 10 + 111);  // the points it would have needed
    EXPECT_TRUE(std::isnan(p4[2 * 10]));

    // Values that give no finite count never write.
    for (double tolerance : {0.0, -1.0}) {
        int16_t c = 0;
        // By the step formula, tolerance 0 gives a step of 0, and -1 asks for acos(1.1), which is
        // not a number.
        POLKRE32(tolerance, 0.0, 0.0, 10.0, 0.0, 1.0, polygon.data(), c, int16_t{50});
        EXPECT_GT(c, 50) << tolerance;
    }
}

TEST(Arcs, DirectionsBecomeAnglesFromTheEastingAxis) {
    // The unit setting outlives the test, so it is put back at the end; EXPECT rather than ASSERT
    // lets a failed check still get there.
    const int16_t unit = WNK_GETEINH();
    WNK_SETEINH(int16_t{1});  // gon, clockwise from north
    EXPECT_NEAR(GOBO32(100.0), 0, 1e-12);
    EXPECT_NEAR(GOBO32(0.0), M_PI / 2, 1e-12);
    // 300 gon is 3 pi / 2, and pi / 2 less that is -pi; the result is not folded to +pi.
    EXPECT_NEAR(GOBO(300.0f), static_cast<float>(-M_PI), 1e-6);  // west
    WNK_SETEINH(unit);
}

}  // namespace
