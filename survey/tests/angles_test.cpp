// Angles and directions: normalisation ranges, direction means, faces.
#include "survey/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Checks the angle routines on radian values, against multiples of pi or differences worked out by
// hand. Single angles come first, then pairs of directions and sweeps, then units. Several
// routines answer through reference arguments as well as the return value, so a flag or status is
// compared right after the call that set it.
constexpr double kPi = std::numbers::pi;

TEST(AngleTransform, EachModeKeepsItsRange) {
    struct Case {
        int16_t mode;
        double angle;
        double expected;
    };
    // Modes 0 and 5 differ at the full circle: 2 pi becomes 0 in mode 0, while 4 pi stops at 2 pi
    // in mode 5. Mode 1 leaves both pi and -pi as they are.
    const Case cases[] = {
        {0, -kPi / 2, 3 * kPi / 2},
        {0, 2 * kPi, 0.0},
        {1, 3 * kPi / 2, -kPi / 2},
        {1, kPi, kPi},
        {1, -kPi, -kPi},
        {2, 3 * kPi / 2, kPi / 2},
        {3, 3 * kPi / 2, kPi / 2},
        {4, 3 * kPi / 4, kPi / 4},
        {4, -3 * kPi / 4, -kPi / 4},
        {5, 4 * kPi, 2 * kPi},
        {5, 0.0, 0.0},
        {5, -kPi / 2, 3 * kPi / 2},
        {7, -kPi / 2, 3 * kPi / 2},
        {-1, -kPi / 2, 3 * kPi / 2},  // any other mode, negative too, is mode 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(V_WKL_TRANSF(c.mode, c.angle), c.expected, 1e-12) << "mode " << c.mode << " angle " << c.angle;
}

TEST(DirectionPairs, AngleMeanAndFaces) {
    int16_t flags = -1;
    // The zero tolerance demands an exact 0. Equal directions also give 0, so only the flag, 2
    // here and 1 there, tells the two cases apart.
    EXPECT_NEAR(WKL_ZW_2_RI(0.1, 0.1 + kPi, flags), 0.0, 0.0);
    EXPECT_EQ(flags, 2);
    EXPECT_NEAR(WKL_ZW_2_RI(0.1, 6.2, flags), 2 * kPi - 6.1, 1e-12);
    EXPECT_NEAR(WKL_ZW_2_RI(0.1, 6.2, flags), 0.1832, 1e-4);
    EXPECT_EQ(flags, 256);
    EXPECT_EQ(WKL_ZW_2_RI(1.0, 1.0, flags), 0.0);
    EXPECT_EQ(flags, 1);

    // The mean lies on the shorter arc, across north here.
    EXPECT_NEAR(WKL_RICHMITT(6.2, 0.1), 0.0084, 1e-4);
    EXPECT_NEAR(WKL_RICHMITT(0.1, 0.1 + kPi), 0.1 + kPi / 2, 1e-12);

    // The second direction less pi is 1.002, so the mean with 1.0 is 1.001. Directions that are
    // not nearly opposite give 0 and status -1.
    int16_t status = 9;
    EXPECT_NEAR(WKL_LAGEMITT(1.0, 1.0 + kPi + 0.002, status), 1.001, 1e-12);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(WKL_LAGEMITT(1.0, 3.0 + kPi, status), 0.0);
    EXPECT_EQ(status, -1);

    EXPECT_EQ(V_LAGENR(kPi), 1);
    EXPECT_EQ(V_LAGENR(kPi + 0.1), 2);
    EXPECT_NEAR(WINKEL(0.1, 6.2), 2 * kPi - 6.1, 1e-12);
}

TEST(DirectionPairs, SweepIncludesBothEnds) {
    EXPECT_EQ(V_RW_IN_INTV(1.0, 1.0, 2.0), 1);
    EXPECT_EQ(V_RW_IN_INTV(2.0, 1.0, 2.0), 1);
    EXPECT_EQ(V_RW_IN_INTV(2.5, 1.0, 2.0), 0);
    EXPECT_EQ(V_RW_IN_INTV(0.1, 6.0, 0.5), 1);  // the sweep crosses north
    EXPECT_EQ(V_RW_IN_INTV(1.0, 1.0, 1.0), 1);
    EXPECT_EQ(V_RW_IN_INTV(1.1, 1.0, 1.0), 0);
    double w1 = 0, w2 = 0;
    // Both sweeps start at the first or second direction and run forward across zero: 6.0 to 0.5
    // is about 0.783, 0.5 to 0.2 about 5.983.
    V_WKL_BERECH(6.0, 0.5, 0.2, w1, w2);
    EXPECT_NEAR(w1, 0.5 + 2 * kPi - 6.0, 1e-12);
    EXPECT_NEAR(w2, 2 * kPi - 0.3, 1e-12);
}

TEST(AngleUnits, DegreesMinutesSecondsAndBearings) {
    double dec = 12.5, sec = -1;
    int16_t deg = 0, min = 0;
    GRAD_EINH(1, dec, deg, min, sec);
    EXPECT_EQ(deg, 12);
    EXPECT_EQ(min, 30);
    EXPECT_NEAR(sec, 0.0, 1e-9);
    // Clearing the decimal value proves that mode 2 rebuilds it from the parts mode 1 left.
    dec = 0;
    GRAD_EINH(2, dec, deg, min, sec);
    EXPECT_EQ(dec, 12.5);
    dec = -10.5;
    GRAD_EINH(1, dec, deg, min, sec);
    // The sign goes to degrees and minutes alike: -10 - 30/60 = -10.5.
    EXPECT_EQ(deg, -10);
    EXPECT_EQ(min, -30);
    // An angle no 16-bit word holds, and an unknown mode, write nothing.
    for (auto [mode, value] : {std::pair<int16_t, double>{1, 1e9}, {1, NAN}, {3, 5.0}}) {
        deg = 7, min = 7, sec = 7;
        GRAD_EINH(mode, value, deg, min, sec);
        EXPECT_EQ(deg, 7);
        EXPECT_EQ(min, 7);
        EXPECT_EQ(sec, 7);
    }

    EXPECT_NEAR(RIWI(0, -1), kPi, 1e-15);
    EXPECT_EQ(RIWI(0, 0), 0.0);
    EXPECT_NEAR(RIWI(-1, 0), 3 * kPi / 2, 1e-15);
    EXPECT_NEAR(VGOBO(100.0), kPi / 2, 1e-15);
    EXPECT_NEAR(VBOGO(kPi), 200.0, 1e-12);
    EXPECT_NEAR(VGRADBO(180.0), kPi, 1e-15);
    EXPECT_NEAR(VBOGRAD(kPi / 2), 90.0, 1e-12);
}

}  // namespace
