// Curve and element geometry, angle, rounding and comparison routines,
// checked against closed forms, symmetric cases and independent numerical
// integration.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "velk/angles.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace {

const double kPi = std::acos(-1.0);

// Composite Simpson rule with n (even) intervals.
double simpson(const std::function<double(double)>& f, double a, double b, int n) {
    // The end points count once, odd points four times and inner even points twice. With n = 2
    // this is (f(a) + 4 f(middle) + f(b)) * h / 3. An odd n would give the wrong weights without
    // any warning.
    const double h = (b - a) / n;
    double sum = f(a) + f(b);
    for (int i = 1; i < n; ++i) sum += f(a + i * h) * (i % 2 == 1 ? 4 : 2);
    return sum * h / 3;
}

// The library keeps values between calls, such as the series coefficient that ABEREC hands back,
// so it is reset on both sides of each test.
class GeomTest : public ::testing::Test {
  protected:
    void SetUp() override { alnbase::reset(); }
    void TearDown() override { alnbase::reset(); }
};

// The length is A * A / R and the angle L / (2 R), here 100 and 0.5. The length takes its sign
// from A and the angle follows from the signed length and radius, so a negative radius mirrors y
// and a negative A runs backwards along x.
TEST_F(GeomTest, ClothoidPointBySeries) {
    struct Case {
        double r, a, l, tau, x, y;
    } cases[] = {
        {100, 100, 100, 0.5, 97.529, 16.371},
        {-100, 100, 100, -0.5, 97.529, -16.371},
        {100, -100, -100, -0.5, -97.529, 16.371},
    };
    for (const Case& c : cases) {
        double l = 0, tau = 0, y = 0, x = 0;
        // KLOTXY hands back y before x, whereas AFORM further down has x first.
        KLOTXY(c.r, c.a, l, tau, y, x);
        EXPECT_DOUBLE_EQ(l, c.l) << c.r << " " << c.a;
        EXPECT_DOUBLE_EQ(tau, c.tau);
        EXPECT_NEAR(x, c.x, 5e-4);
        EXPECT_NEAR(y, c.y, 5e-4);
    }
    // The outputs start at 1 to show that a missing radius or parameter sets them to 0 and does
    // not simply leave them alone.
    for (const auto& [r, a] : {std::pair{0.0, 100.0}, std::pair{100.0, 0.0}}) {
        double l = 1, tau = 1, y = 1, x = 1;
        KLOTXY(r, a, l, tau, y, x);
        EXPECT_EQ(l, 0);
        EXPECT_EQ(tau, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(x, 0);
    }
    double tau = 0, l = 0, x = 0, y = 0, xm = 0, ym = 0;
    AFORM(100.0, 100.0, tau, l, x, y, xm, ym);
    // The centre follows from the end point: xm = x - R sin(tau) = 97.529 - 47.943, and ym = y + R
    // cos(tau) = 16.371 + 87.758.
    EXPECT_NEAR(xm, 49.586, 5e-4);
    EXPECT_NEAR(ym, 104.130, 5e-4);
    // A radius of 0.0005 is treated as none: the length is 0 and the centre stands straight above
    // the origin at a distance of R.
    AFORM(0.0005, 100.0, tau, l, x, y, xm, ym);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(xm, 0);
    EXPECT_EQ(ym, 0.0005);
}

// The series against the Fresnel integrals x = int cos(s^2/2A^2), y = int
// sin(...), integrated with Simpson's rule (error below 1e-12 here). The
// series adds its terms by fixed thresholds on tau, so its error is the
// first term left out: below 1e-9 relative for small deflections (tau up
// to 0.01 here), and at most about 1e-7 relative just below a threshold.
TEST_F(GeomTest, ClothoidAgreesWithFresnelIntegration) {
    const double a = 150;
    // These are the angles at which the series takes on one more term, kept apart for y and x.
    // They must match the library's own, because the permitted error below is worked out from
    // them.
    const double y_thresholds[] = {0.0748, 0.265, 0.691, 1.23, 1.86, 2.53, 3.22, 3.93, 4.65};
    const double x_thresholds[] = {0.121, 0.459, 0.953, 1.54, 2.18, 2.86, 3.56, 4.28};
    auto fact = [](int n) {
        double f = 1;
        for (int i = 2; i <= n; ++i) f *= i;
        return f;
    };
    // Several values sit just below a threshold, such as 0.0747 and 0.264, where the term left out
    // is at its largest.
    for (double tau : {0.001, 0.01, 0.05, 0.0747, 0.1, 0.2, 0.264, 0.3, 0.5, 0.69, 0.8, 1.0, 1.22, 1.5, 2.0}) {
        // Solved from tau = L * L / (2 A * A). For tau = 0.5 this gives L = 150 and R = 150.
        const double l = a * std::sqrt(2 * tau), r = a * a / l;
        double ls = 0, ts = 0, y = 0, x = 0;
        KLOTXY(r, a, ls, ts, y, x);
        ASSERT_NEAR(ls, l, 1e-12 * l);
        const double xi = simpson([&](double s) { return std::cos(s * s / (2 * a * a)); }, 0, l, 20000);
        const double yi = simpson([&](double s) { return std::sin(s * s / (2 * a * a)); }, 0, l, 20000);
        // ny and nx are the indexes of the first terms left out, and the limits 9 and 8 are the
        // lengths of the tables. For tau = 0.3 the y series has passed two thresholds and the x
        // series one, so both end at 4.
        int ny = 2, nx = 3;
        while (ny - 2 < 9 && tau > y_thresholds[ny - 2]) ++ny;
        while (nx - 3 < 8 && tau > x_thresholds[nx - 3]) ++nx;
        const double q = tau * tau;
        // This is the term with index ny of y = L * sum of (-1)^n tau^(2n+1) / ((4n+3) (2n+1)!),
        // and the next line is its counterpart for x. The signs alternate, so the error is no
        // larger than the first term left out. For tau = 0.01 that is about 7.6e-14 of the length.
        const double left_y = l * tau * std::pow(q, ny) / ((4 * ny + 3) * fact(2 * ny + 1));
        const double left_x = l * std::pow(q, nx) / ((4 * nx + 1) * fact(2 * nx));
        // The one per cent on top and the 1e-12 leave room for rounding and for the integration
        // itself.
        EXPECT_NEAR(x, xi, 1.01 * left_x + 1e-12 * xi) << tau;
        EXPECT_NEAR(y, yi, 1.01 * left_y + 1e-12 * yi) << tau;
        EXPECT_LT(std::fabs(x - xi), 1e-7 * xi) << tau;
        EXPECT_LT(std::fabs(y - yi), 1e-7 * yi) << tau;
        if (tau <= 0.01) {
            EXPECT_NEAR(x, xi, 1e-9 * xi) << tau;
            EXPECT_NEAR(y, yi, 1e-9 * yi) << tau;
        }
    }
}

TEST_F(GeomTest, BackAlongAClothoidToItsOrigin) {
    // Origin at (1000, 2000), bearing 0.3; the point where R = 80 (A = 60).
    const double a = 60, r = 80, az0 = 0.3;
    // Gives L = 3600 / 80 = 45 and tau = 45 / 160 = 0.28125 in the curve's own axes.
    double l = 0, tau = 0, y = 0, x = 0;
    KLOTXY(r, a, l, tau, y, x);
    // The local point is turned into the plane by the bearing: x runs along (sin, cos) of it and y
    // to the right along (cos, -sin).
    const double pe = 1000 + std::sin(az0) * x + std::cos(az0) * y;
    const double pn = 2000 + std::cos(az0) * x - std::sin(az0) * y;
    double dir = az0 + tau, q1 = 0, q2 = 0;
    // The direction goes in as that of the end point and comes back as that of the origin, so it
    // has to undo tau as well as the two offsets.
    KLTANF(pe, pn, r, a, l, dir, q1, q2);
    EXPECT_NEAR(q1, 1000, 1e-9);
    EXPECT_NEAR(q2, 2000, 1e-9);
    EXPECT_NEAR(dir, az0, 1e-12);
    // The direction was overwritten by the last call. With a length of 0 there is no way back to
    // go, and both the point and the direction must come out as they went in.
    dir = az0 + tau;
    KLTANF(pe, pn, r, a, 0.0, dir, q1, q2);
    EXPECT_NEAR(q1, pe, 1e-9);
    EXPECT_NEAR(q2, pn, 1e-9);
    EXPECT_NEAR(dir, az0 + tau, 1e-12);
}

TEST_F(GeomTest, SeriesEnginesInDegenerateCases) {
    double tau = 1, x = 1, y = 1;
    // With all coefficients 0 the curve is a straight, and the negative length comes back as a
    // positive x.
    alnbase::ueb_poly4(-12.5, 0, 0, 0, 0, tau, x, y);
    EXPECT_EQ(tau, 0);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, 0);
    alnbase::ueb_poly3(12.5, 10, 0, 0, tau, x, y);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, 0);
    alnbase::ueb_romberg(6, 0, 0, 50, 20, x, y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 0);
    // Over the full length both laws turn by the mean curvature times the length, (0.01 + 0.03) /
    // 2 * 40 = 0.8.
    for (int kind : {6, 9}) EXPECT_NEAR(alnbase::ueb_sico_wi(kind, 40, 40, 0.01, 0.03), 0.02 * 40, 1e-15) << kind;
    // A polynomial direction: the series against Simpson (deflection
    // 0.002 t + 1e-4 t^2 + 2e-6 t^3 - 1e-8 t^4 up to 30 m).
    alnbase::ueb_poly4(30, 0.002, 1e-4, 2e-6, 1e-8, tau, x, y);
    auto th = [](double t) { return 0.002 * t + 1e-4 * t * t + 2e-6 * t * t * t - 1e-8 * t * t * t * t; };
    // At 30 m the terms are 0.06 + 0.09 + 0.054 - 0.0081 = 0.1959. The last coefficient is passed
    // as +1e-8 but counts as negative.
    EXPECT_NEAR(tau, th(30), 1e-15);
    EXPECT_NEAR(x, simpson([&](double t) { return std::cos(th(t)); }, 0, 30, 2000), 1e-6);
    EXPECT_NEAR(y, simpson([&](double t) { return std::sin(th(t)); }, 0, 30, 2000), 1e-6);
    // The coefficient of the square term can be read back afterwards, so the series call leaves it
    // in the library's state.
    EXPECT_NEAR(ABEREC(int16_t{1}, int16_t{2}), 1e-4, 1e-20);
}

TEST_F(GeomTest, TransitionEvaluator) {
    double tau = 0, rs = 0, x = 0, y = 0;
    // Kind 1 is the cubic parabola y = s^3 / (6 L R). At s = L = 50 and R = 100 its slope is 2500
    // / (2 * 50 * 100) = 0.25, and the angle is the arc tangent of that, not 0.25 itself.
    UEB_XY(int16_t{1}, 0.0, 100.0, 50.0, 50.0, tau, rs, x, y);
    EXPECT_DOUBLE_EQ(x, 50);
    EXPECT_NEAR(y, 50.0 * 50 * 50 / (6 * 50) * 0.01, 1e-12);
    EXPECT_NEAR(tau, std::atan(0.25), 1e-15);
    EXPECT_NEAR(tau, 0.24498, 5e-6);
    EXPECT_NEAR(rs, 100, 1e-9);
    for (int16_t k = 1; k <= 10; ++k) {
        for (const auto& [r2, l] : {std::pair{0.0, 50.0}, std::pair{100.0, 0.0}}) {
            // The outputs start at 1, so the sum of 0 shows that a missing end radius or length
            // clears them for all ten kinds.
            tau = rs = x = y = 1;
            UEB_XY(k, 200.0, r2, l, 10.0, tau, rs, x, y);
            EXPECT_EQ(tau + rs + x + y, 0) << k;
        }
    }
    // Bloss: half the arc angle, the end radius.
    UEB_XY(int16_t{3}, 0.0, 200.0, 60.0, 60.0, tau, rs, x, y);
    EXPECT_NEAR(rs, 200, 1e-9);
    // An arc with R = 200 over 60 turns by 0.3; the transition turns by half of that.
    EXPECT_NEAR(tau, 0.15, 1e-12);
    // S-ramp: both branches meet at the half length at twice the end radius.
    const double s_half = 30;
    double t1 = 0, r1 = 0, x1 = 0, y1 = 0, t2 = 0, r2 = 0, x2 = 0, y2 = 0;
    UEB_XY(int16_t{5}, 0.0, 200.0, 60.0, s_half, t1, r1, x1, y1);
    // The step of 1e-9 crosses into the second branch. At half the length the curvature is half
    // the final one, 1 / 400, and the looser limits allow for the small step.
    UEB_XY(int16_t{5}, 0.0, 200.0, 60.0, s_half + 1e-9, t2, r2, x2, y2);
    EXPECT_NEAR(r1, 400, 1e-9);
    EXPECT_NEAR(r2, 400, 1e-5);
    EXPECT_NEAR(x1, x2, 1e-8);
    EXPECT_NEAR(y1, y2, 1e-8);
    EXPECT_NEAR(t1, t2, 1e-9);
    // Radioid without a host object: nothing.
    UEB_XY(int16_t{7}, 0.0, 200.0, 60.0, 60.0, tau, rs, x, y);
    EXPECT_EQ(tau + rs + x + y, 0);
    // A piece of a sine transition that is the whole transition is one.
    double t8 = 0, r8 = 0, x8 = 0, y8 = 0, t6 = 0, r6 = 0, x6 = 0, y6 = 0;
    UEB_XY(int16_t{8}, 300.0, 200.0, 60.0, 25.0, t8, r8, x8, y8);
    UEB_XY(int16_t{6}, 300.0, 200.0, 60.0, 25.0, t6, r6, x6, y6);
    // Both radii have the same sign, so the curvature does not pass through zero and the full
    // length is the piece's own. The results can therefore be compared exactly.
    EXPECT_EQ(t8, t6);
    EXPECT_EQ(r8, r6);
    EXPECT_EQ(x8, x6);
    EXPECT_EQ(y8, y6);
}

TEST_F(GeomTest, FullLengthOfSineAndCosineTransitions) {
    int16_t k = 8;
    // With radii of the same sign the full length is just the amount of the given one. With equal
    // and opposite radii the zero lies in the middle, so 60 becomes 120.
    EXPECT_EQ(LG_SICO_GS(k, 300.0, 200.0, -60.0), 60);
    EXPECT_EQ(LG_SICO_GS(k, 300.0, -300.0, 60.0), 120);
    // A radius of 2e10 counts as a straight, just as 0 does: the piece already starts at zero
    // curvature and needs no lengthening.
    EXPECT_EQ(LG_SICO_GS(k, 2e10, -300.0, 60.0), 60);
    EXPECT_EQ(LG_SICO_GS(k, 0.0, -300.0, 60.0), 60);
    // Through zero curvature after 60 m: the full length puts the zero there.
    for (int16_t kind : {int16_t{8}, int16_t{10}}) {
        int16_t kk = kind;
        const double ra = 300, rb = -200, l = 60;
        const double g = LG_SICO_GS(kk, ra, rb, l);
        EXPECT_EQ(kk, kind);
        const double u = l / g, ka = 1 / ra, kb = 1 / rb;
        // The laws differ only in how the curvature change is spread over u. From 1/300 to -1/200
        // the curvature is zero once 0.4 of the change is done, and that must happen at u = l / g.
        const double c = kind == 8 ? ka + (kb - ka) * (u - std::sin(2 * kPi * u) / (2 * kPi))
                                   : ka + (kb - ka) * 0.5 * (1 - std::cos(kPi * u));
        EXPECT_NEAR(c, 0, 1e-12) << kind;
        EXPECT_GT(g, l);
    }
    k = 6;
    // A whole transition between opposite radii cannot be kept as kind 6, so the kind variable is
    // changed to 8, the piece.
    LG_SICO_GS(k, 300.0, -200.0, 60.0);
    EXPECT_EQ(k, 8);
}

// A piece of a sine or cosine transition that starts at its point of zero
// curvature inside a longer transition from the opposite side: against the
// curvature law of the whole transition integrated with Simpson's rule.
TEST_F(GeomTest, PieceOfALongerTransition) {
    for (int16_t kind : {int16_t{8}, int16_t{10}}) {
        const double r1 = -300, r2 = 200, l = 60;
        int16_t kk = kind;
        // The radii go in the other way round because the piece is measured from its zero to the
        // end with r2. The zero then lies at d = lg - l from the start of the whole transition.
        const double lg = LG_SICO_GS(kk, r2, r1, l);
        const double k1 = 1 / r1, k2 = 1 / r2, d = lg - l;
        auto kappa = [&](double t) {
            const double u = t / lg;
            return kind == 8 ? k1 + (k2 - k1) * (u - std::sin(2 * kPi * u) / (2 * kPi))
                             : k1 + (k2 - k1) * 0.5 * (1 - std::cos(kPi * u));
        };
        EXPECT_NEAR(kappa(d), 0, 1e-12) << kind;
        for (double s : {15.0, 30.0, 60.0}) {
            double tau = 0, rs = 0, x = 0, y = 0;
            UEB_XY(kind, r1, r2, l, s, tau, rs, x, y);
            // The direction inside the piece is the integral of the curvature from the zero point
            // on, not from the start of the whole transition. The position then takes a second
            // integration over its cosine and sine.
            auto phi = [&](double t) { return simpson(kappa, d, d + t, 200); };
            const double xi = simpson([&](double t) { return std::cos(phi(t)); }, 0, s, 200);
            const double yi = simpson([&](double t) { return std::sin(phi(t)); }, 0, s, 200);
            // Angle and y are compared by amount only, while the curvature is compared with its
            // sign.
            EXPECT_NEAR(std::fabs(tau), std::fabs(phi(s)), 1e-9) << kind << " " << s;
            EXPECT_NEAR(1 / rs, kappa(d + s), 1e-9) << kind << " " << s;
            EXPECT_NEAR(x, xi, 1e-6) << kind << " " << s;
            EXPECT_NEAR(std::fabs(y), std::fabs(yi), 1e-6) << kind << " " << s;
        }
    }
}

// Mode -1 only adds curvatures and then sets the mode to 1: 1/100 + 1/50 = 0.03, a radius of 33.3,
// with point and angle untouched. Mode 1 also bends the point and the angle along the arc.
TEST_F(GeomTest, ArcSuperposition) {
    int16_t mode = -1;
    double rs = 50, x = 3, y = 4, tau = 0.2;
    UEB_KREIS(mode, 100.0, 10.0, rs, x, y, tau);
    EXPECT_EQ(mode, 1);
    EXPECT_NEAR(rs, 1 / (1 / 100.0 + 1 / 50.0), 1e-12);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(tau, 0.2);
    // The call above changed the mode, so it has to be set again. A radius of 0 stands for a
    // straight and adds no curvature, which leaves the 100 of the arc.
    mode = -1;
    rs = 0;
    UEB_KREIS(mode, 100.0, 10.0, rs, x, y, tau);
    EXPECT_DOUBLE_EQ(rs, 100);
    // A straight (nothing) set on an arc is the arc.
    mode = 1;
    rs = 0, x = 0, y = 0, tau = 0;
    UEB_KREIS(mode, 100.0, 10.0, rs, x, y, tau);
    // Ten metres on R = 100 are an angle of 0.1, which puts the point at about x = 9.983 and y =
    // 0.4996.
    EXPECT_NEAR(x, 100 * std::sin(0.1), 1e-12);
    EXPECT_NEAR(y, 100 - 100 * std::cos(0.1), 1e-12);
    EXPECT_NEAR(tau, 0.1, 1e-15);
}

// A straight is written as 1e15 with the sign of the other radius, and 0.0001 counts as a straight
// too. With radii of opposite sign, 1 replaces the second by a straight and 2 the first, while 8
// leaves both alone.
TEST_F(GeomTest, RadiusCorrection) {
    struct Case {
        int16_t w;
        double r1, r2, r1c, r2c;
    } cases[] = {
        {1, 0, 300, 1e15, 300},    {1, 0.0001, -300, -1e15, -300}, {1, 0, 0, 1e15, 1e15},
        {1, 200, -300, 200, 1e15}, {2, 200, -300, -1e15, -300},    {8, 200, -300, 200, -300},
    };
    for (const Case& c : cases) {
        double a = 0, b = 0;
        EBRKOR(c.w, c.r1, c.r2, a, b);
        EXPECT_EQ(a, c.r1c) << c.w << " " << c.r1 << " " << c.r2;
        EXPECT_EQ(b, c.r2c) << c.w << " " << c.r1 << " " << c.r2;
    }
}

TEST_F(GeomTest, CodedParameterAndElementEnds) {
    double tau = 0, l = 0, xe = 0, ye = 0, xm = 0, ym = 0;
    // The third argument holds kind and length in one number: 30120.5 is kind 3 with length 120.5.
    // The results must therefore equal a direct call of UEB_XY with those two, where 1e15 takes
    // the place of the radius 0.
    EBFORM(0.0, 200.0, 3 * 10000 + 120.5, tau, l, xe, ye, xm, ym);
    EXPECT_DOUBLE_EQ(l, 120.5);
    double tau3 = 0, rs = 0, x3 = 0, y3 = 0;
    UEB_XY(int16_t{3}, 1e15, 200.0, 120.5, 120.5, tau3, rs, x3, y3);
    EXPECT_EQ(tau, tau3);
    EXPECT_EQ(xe, x3);
    EXPECT_EQ(ye, y3);
    EXPECT_NEAR(ym, ye + 200 * std::cos(tau), 1e-12);
    // The sign of the coded number belongs to the length, so the same element runs backwards.
    EBFORM(0.0, 200.0, -(3 * 10000 + 120.5), tau, l, xe, ye, xm, ym);
    EXPECT_DOUBLE_EQ(l, -120.5);
    EBFORM(300.0, 200.0, 10050.0, tau, l, xe, ye, xm, ym);
    EXPECT_DOUBLE_EQ(l, 50);
    // Between two radii the turn is the mean curvature times the length: 50 / 600 + 50 / 400,
    // about 0.2083.
    EXPECT_DOUBLE_EQ(tau, 0.5 * 50 / 300.0 + 0.5 * 50 / 200.0);

    // Cubic parabola from a straight to R = 100: the end radius, the start.
    double r = 0, x = 0, y = 0;
    EBXYK(int16_t{1}, 1e15, 100.0, 50.0, 50.0, tau, r, x, y, 0.0, 0.0, 0.0);
    EXPECT_NEAR(r, 100, 1e-6);
    // At the start there is no offset and no turn, and the radius is reported as 0 instead of
    // 1e15.
    EBXYK(int16_t{1}, 1e15, 100.0, 50.0, 0.0, tau, r, x, y, 0.0, 0.0, 0.0);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
    EXPECT_NEAR(tau, 0, 1e-12);
    EXPECT_EQ(r, 0);  // 1e15 is a straight
    EBXYK(int16_t{3}, 1e15, 200.0, 60.0, 60.0, tau, r, x, y, 0.0, 0.0, 0.0);
    EXPECT_NEAR(tau, 0.15, 1e-12);
    EXPECT_NEAR(r, 200, 1e-6);
}

// EBOANF works with bearings clockwise from north, LIB_EBOA with directions anticlockwise from
// east. The same element must lead both to one start point, with angles that still add up to pi /
// 2. The cases mix coded transitions with a plain clothoid, 120.
TEST_F(GeomTest, StartOfAnElementInBothDirectionConventions) {
    struct Case {
        double ra, p, rb;
    } cases[] = {{200, 3 * 10000 + 80, 0}, {-150, 4 * 10000 + 60, 0}, {250, 120, 0}, {300, 9 * 10000 + 70, 0}};
    for (const Case& c : cases) {
        const double dir = 0.7;
        // Both calls replace the angle they are given, so each gets its own variable.
        double az = kPi / 2 - dir, q1 = 0, q2 = 0, d = dir, r1 = 0, r2 = 0;
        EBOANF(500.0, 600.0, c.ra, c.p, c.rb, az, q1, q2);
        LIB_EBOA(500.0, 600.0, c.ra, c.p, c.rb, d, r1, r2);
        EXPECT_NEAR(q1, r1, 1e-9) << c.p;
        EXPECT_NEAR(q2, r2, 1e-9) << c.p;
        EXPECT_NEAR(az, kPi / 2 - d, 1e-12) << c.p;
    }
}

TEST_F(GeomTest, ExtentOfAnElement) {
    auto rec = [](int16_t type, double e, double n, double r, double len, double d1, double d2) {
        std::array<uint8_t, 114> b{};
        velk::put_le16(b.data(), static_cast<uint16_t>(type));
        velk::put_f64(&b[24], len);
        velk::put_f64(&b[32], e);
        velk::put_f64(&b[40], n);
        velk::put_f64(&b[48], r);
        velk::put_f64(&b[56], r);
        velk::put_f64(&b[76], d1);
        velk::put_f64(&b[84], d2);
        return b;
    };
    // Right arc R = 100 from direction 0.1 through 0 to 2pi - 0.1: its
    // northernmost point (direction 0) widens the extent.
    const double r = 100;
    // The directions fall by 0.2 through 0, which is why the length is 0.2 * R although the plain
    // difference of the two numbers is nearly a full turn.
    const auto a = rec(1, 0, 0, r, 0.2 * r, 0.1, 2 * kPi - 0.1);
    const double ce = std::sin(0.1) * r, cn = -std::cos(0.1) * r;  // centre to the right
    // On a right arc the end point is the centre plus R times (-sin, cos) of the end direction,
    // here -0.1.
    const double ee = ce - r * std::sin(-0.1), en = cn + r * std::cos(-0.1);
    const auto b = rec(0, ee, en, 0, 0, 0, 0);
    // The bounds start the wrong way round, so the first point replaces all four.
    double e0 = 1e30, n0 = 1e30, e1 = -1e30, n1 = -1e30;
    SETDIM(a.data(), b.data(), e0, n0, e1, n1);
    // The top of the arc lies at 100 - 99.5004 = 0.4996, while both end points are at north 0;
    // taking the ends alone would miss it.
    EXPECT_NEAR(n1, cn + r, 1e-9);
    EXPECT_NEAR(e0, 0, 1e-12);
    EXPECT_NEAR(e1, ee, 1e-9);
    // A straight: its two end points only.
    e0 = 1e30, n0 = 1e30, e1 = -1e30, n1 = -1e30;
    SETDIM(rec(0, 1, 2, 0, 5, 1.0, 1.0).data(), rec(0, 4, 6, 0, 0, 1.0, 1.0).data(), e0, n0, e1, n1);
    EXPECT_EQ(e0, 1);
    EXPECT_EQ(n0, 2);
    EXPECT_EQ(e1, 4);
    EXPECT_EQ(n1, 6);
}

// Mode 0 rounds halves to the even digit, so 2.5 becomes 2 and 3.5 becomes 4. Mode 1 cuts off
// towards zero, and mode 2 rounds halves away from zero. With 16 added, n counts significant
// digits: 1234.567 with 5 gives 1234.6, and 0 or 15 digits leave the value alone. Mode 3 answers
// 0.
TEST_F(GeomTest, Rounding) {
    struct Case {
        int16_t mode;
        double value;
        int16_t n;
        double result;
    } cases[] = {
        {0, 2.5, 0, 2.0},    {0, 3.5, 0, 4.0},          {0, -2.5, 0, -2.0},          {2, 2.5, 0, 3.0},
        {2, -2.5, 0, -3.0},  {1, 2.79, 1, 2.7},         {1, -2.79, 1, -2.7},         {0, 1.25, 1, 1.2},
        {0, 1.35, 1, 1.4},   {16, 1234.567, 5, 1234.6}, {16, 1234.567, 0, 1234.567}, {16, 1234.567, 15, 1234.567},
        {3, 1234.567, 2, 0}, {0, 1.0e13, 3, 1.0e13},    {17, 0.0123456, 3, 0.0123},  {0, 2.346, 2, 2.35},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RUNDENR8(c.mode, c.value, c.n), c.result) << c.mode << " " << c.value << " " << c.n;
    EXPECT_EQ(RUNDENR4(int16_t{0}, 2.5f, int16_t{0}), 2.0f);
    EXPECT_EQ(RUNDENR4(int16_t{0}, 123456.7f, int16_t{2}), 123456.7f);  // 7 - 6 < 2: unchanged
}

// The result is -1, 0 or 1 for less, equal and greater. Mode 1 rounds to n decimals first, so
// 1.004 equals 1.0 but 1.006 does not. Mode 3 cuts off, so 1.009 still equals 1.0. In mode 5 with
// n = 3, a gap of 0.4 at 1000 is equal and one of 1.1 is not. Mode 4 answers 0 and mode 7 compares
// plainly.
TEST_F(GeomTest, Comparison) {
    struct Case {
        int16_t mode;
        double a, b;
        int16_t n, result;
    } cases[] = {
        {1, 1.004, 1.0, 2, 0},     {1, 1.006, 1.0, 2, 1}, {1, 1.0, 1.006, 2, -1},  {4, 1, 2, 0, 0},
        {2, 1.005, 1.0149, 2, -1}, {3, 1.009, 1.0, 2, 0}, {5, 1000, 1000.4, 3, 0}, {5, 1000, 1001.1, 3, -1},
        {0, 1.0, 1.0, 0, 0},       {7, 1.0, 2.0, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(VERGLR8(c.mode, c.a, c.b, c.n), c.result) << c.mode << " " << c.a;
    // b is one step above 1.0 and differs in the lowest bit; c2 is two steps above and differs in
    // the next one, which mode 0 no longer overlooks.
    const double a = 1.0, b = std::nextafter(1.0, 2.0), c2 = std::nextafter(b, 2.0);
    EXPECT_EQ(VERGLR8(int16_t{0}, a, b, int16_t{0}), 0);  // only the lowest bit differs
    EXPECT_EQ(VERGLR8(int16_t{0}, a, c2, int16_t{0}), -1);
    EXPECT_EQ(VERGLR4(int16_t{0}, 1.0f, std::nextafter(1.0f, 2.0f), int16_t{0}), 0);
    EXPECT_EQ(VERGLR4(int16_t{1}, 1.004f, 1.0f, int16_t{2}), 0);
}

TEST_F(GeomTest, AnglesAndArcs) {
    double v = -0.5;
    // NORMWI both changes its argument and returns it. The second argument is the lower end of the
    // turn: with -1.0, the value -7 becomes about -0.717.
    EXPECT_DOUBLE_EQ(NORMWI(v, 0.0), 2 * kPi - 0.5);
    EXPECT_DOUBLE_EQ(v, 2 * kPi - 0.5);
    v = 7.0;
    EXPECT_DOUBLE_EQ(NORMWI(v, 0.0), 7 - 2 * kPi);
    v = -7.0;
    EXPECT_DOUBLE_EQ(NORMWI(v, -1.0), -7 + 2 * kPi);
    EXPECT_DOUBLE_EQ(WINK8(0.0, 0.0, 0.0, -1.0, 0.0), 3 * kPi / 2);
    // The same direction as in the line above, given as a negative angle because of the last
    // argument.
    EXPECT_DOUBLE_EQ(WINK8(0.0, 0.0, 0.0, -1.0, -1.0), -kPi / 2);
    EXPECT_EQ(WINK8(1.0, 1.0, 1.0, 1.0, 0.0), 0);

    // On a right arc the direction falls, so an end of 2.0 after a start of 1.0 is brought down by
    // a full turn and the answer is 1. With a negative radius it has to rise, so 0.5 goes up by a
    // turn. An end that already fits gives 0, and equal directions give 10 and stay as they are.
    double t2 = 2.0;
    EXPECT_EQ(BOGTR8(1.0, t2, 100.0), 1);
    EXPECT_DOUBLE_EQ(t2, 2 - 2 * kPi);
    t2 = 0.5;
    EXPECT_EQ(BOGTR8(1.0, t2, 100.0), 0);
    t2 = 0.5;
    EXPECT_EQ(BOGTR8(1.0, t2, -100.0), 1);
    EXPECT_DOUBLE_EQ(t2, 0.5 + 2 * kPi);
    t2 = 1.0;
    EXPECT_EQ(BOGTR8(1.0, t2, 50.0), 10);

    // Points 10 apart on a circle of radius 5: the tangents stand at right
    // angles to the chord; with radius 4 there is no arc.
    const double chord = std::atan2(6.0, 8.0);  // from (0,0) to (6,8), from north
    double t = 0;
    // The points are 10 apart, so with R = 5 half the chord over R is 1 and each tangent stands a
    // quarter turn off the chord. One comes back as the result, the other through t.
    double t1 = WPPR(0.0, 0.0, 6.0, 8.0, 5.0, t);
    EXPECT_NEAR(t1, chord + kPi / 2, 1e-12);
    EXPECT_NEAR(t, chord - kPi / 2, 1e-12);
    t1 = WPPR(0.0, 0.0, 6.0, 8.0, 4.0, t);
    EXPECT_DOUBLE_EQ(t1, chord);
    EXPECT_DOUBLE_EQ(t, chord);
    // Points 0.00001 apart count as one point, which has no chord direction, so both angles are 0.
    EXPECT_EQ(WPPR(1.0, 1.0, 1.0, 1.00001, 5.0, t), 0);
    EXPECT_EQ(t, 0);
    EXPECT_DOUBLE_EQ(UWR(-3.0, 0.0), -3.0);
    EXPECT_DOUBLE_EQ(UWR(5.0, -1.0), 5.0 - 2 * kPi);
}

// GONTEXT fills the whole field with blanks and adds no closing zero, so the string is built from
// the size. An unknown unit gives blanks only.
TEST_F(GeomTest, UnitNameFollowsTheProjectUnit) {
    char text[8];
    WNK_SETEINH(int16_t{1});
    GONTEXT(text, sizeof text);
    EXPECT_EQ(std::string(text, sizeof text), "Gon     ");
    WNK_SETEINH(int16_t{2});
    GONTEXT(text, sizeof text);
    EXPECT_EQ(std::string(text, sizeof text), "Grad    ");
    WNK_SETEINH(int16_t{0});
    GONTEXT(text, sizeof text);
    EXPECT_EQ(std::string(text, sizeof text), "        ");
    // The unit outlives this test, so it is put back to gon.
    WNK_SETEINH(int16_t{1});
}

}  // namespace
