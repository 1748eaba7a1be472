// Geodetic computations against a rigorous transverse Mercator inverse.
// Reference values were computed with PROJ 9.1.1 (Debian proj-bin); the
// command that produced each stands beside it.
#include "survey/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The functions under test work in radians, while the reference values are in degrees and the
// tolerances in arc seconds.
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kArcSec = kDeg / 3600.0;

// The two constants the inverse projection needs: the polar radius of curvature c = a²/b and the
// second eccentricity squared.
struct Ellipsoid {
    double c, ep2;
};

Ellipsoid ellipsoid(double a, double b) {
    double c = 0, f = 0, e2 = 0, ep2 = 0, n = 0;
    survey::V_ELL_KONST(a, b, c, f, e2, ep2, n);
    return {c, ep2};
}

TEST(EllipsoidConstants, DerivedFromTheSemiAxes) {
    double c = 0, f = 0, e2 = 0, ep2 = 0, n = 0;
    survey::V_ELL_KONST(6377397.155, 6356078.963, c, f, e2, ep2, n);
    EXPECT_NEAR(1.0 / f, 299.1528, 1e-3);
    EXPECT_NEAR(e2, 0.006674372, 1e-9);
    // Both eccentricities must describe the same ellipsoid, so ep2 is checked against e2 / (1 -
    // e2) and not against a separate literal.
    EXPECT_NEAR(ep2, e2 / (1 - e2), 1e-15);
    EXPECT_NEAR(c, 6377397.155 * 6377397.155 / 6356078.963, 1e-6);
    survey::V_ELL_KONST(0.0, 0.0, c, f, e2, ep2, n);  // no division by a zero axis
    EXPECT_EQ(c + f + e2 + ep2 + n, 0.0);
}

// With a zone factor, the zone is the leading part of the easting: 4500345.678 gives zone 4, the
// meridian 4 * 3 = 12 degrees and y = 4500345.678 - 4000000 - 500000 = 345.678. With factor 0 the
// caller supplies the zone, and zone 32 gives 32 * 6 - 183 = 9 degrees.
TEST(GridToMeridian, ZoneFromTheEastingOrGiven) {
    const double gk_width = 3 * kDeg;
    struct Case {
        double e;
        int32_t zone_in, zone_out;
        double zone_width, offset, zone_factor, lambda0, y;
    };
    const Case cases[] = {
        {4500345.678, -1, 4, gk_width, 0, 1e6, 12 * kDeg, 345.678},
        {300000.0, -1, 0, gk_width, 0, 1e6, 0.0, -200000.0},  // below the false easting: zone 0
        {612345.0, 32, 32, 6 * kDeg, -183 * kDeg, 0, 9 * kDeg, 112345.0},
        {612345.0, -1, -1, 6 * kDeg, -183 * kDeg, 0, 0.0, 112345.0},  // UTM needs the zone
    };
    for (const Case& c : cases) {
        int32_t zone = c.zone_in;
        // The meridian starts at 1 so that an expected 0 must have been written by the call.
        double y = 0, x = 0, l0 = 1;
        V_KOR_SPEZYX(c.e, 5500000.0, zone, 500000.0, 0.0, c.zone_width, c.offset, c.zone_factor, y, x, l0);
        EXPECT_EQ(zone, c.zone_out) << c.e;
        EXPECT_NEAR(l0, c.lambda0, 1e-15) << c.e;
        EXPECT_NEAR(y, c.y, 1e-8) << c.e;
        EXPECT_EQ(x, 5500000.0);
    }
}

TEST(GridToGeographic, OnTheCentralMeridianTheFootpointLatitude) {
    const Ellipsoid b = ellipsoid(6377397.155, 6356078.963);
    double lambda = 0, phi = 0, gamma = 1, k = 0;
    V_KOR_GAUGEO(0.0, 5500000.0, 12 * kDeg, b.c, b.ep2, 1.0, lambda, phi, gamma, k);
    EXPECT_EQ(lambda, 12 * kDeg);
    EXPECT_EQ(gamma, 0.0);
    EXPECT_EQ(k, 1.0);
    // With y = 0 no series term contributes, so the latitude must equal the footpoint latitude
    // exactly, without a tolerance.
    EXPECT_EQ(phi, survey::V_FUSSBREITE(5500000.0, b.ep2, b.c));
    EXPECT_NEAR(phi / kDeg, 49.6, 0.1);
    // A zero scale or radius gives the neutral values.
    V_KOR_GAUGEO(100.0, 5500000.0, 1.0, b.c, b.ep2, 0.0, lambda, phi, gamma, k);
    EXPECT_EQ(lambda + phi + gamma, 0.0);
    EXPECT_EQ(k, 1.0);
}

TEST(GridToGeographic, AgreesWithTheRigorousInverse) {
    const Ellipsoid bessel = ellipsoid(6377397.155, 6356078.963);
    const Ellipsoid hayford = ellipsoid(6378388.0, 6356911.946);
    struct Case {
        const char* what;
        Ellipsoid ell;
        double e, n;
        int32_t zone;
        double false_northing, zone_width, offset, zone_factor, m0;
        double lon, lat, conv;  // degrees
    };
    // Each point lies 100 km from its central meridian. In the southern cases the false northing
    // of 1e7 turns 5500000 into x = -4500000 and thus a negative latitude. The convergence is
    // positive north-east and south-west of the origin and negative in the other two quadrants.
    const Case cases[] = {
        // echo "4600000 5500000" | invproj -f %.12f +proj=tmerc +lat_0=0 +lon_0=12 +k=1 +x_0=4500000 +y_0=0
        //   +a=6377397.155 +b=6356078.963 +algo=poder_engsager
        // echo "13.384365902931E 49.629538995059N" | proj -V (same parameters)  -> Convergence
        {"GK 100 km east", bessel, 4600000.0, 5500000.0, -1, 0.0, 3 * kDeg, 0.0, 1e6, 1.0, 13.384365902931,
         49.629538995059, 1.05479694},
        // echo "600000 5500000" | invproj -f %.12f +proj=utm +zone=32 +a=6378388.0 +b=6356911.946, then proj -V
        {"UTM 32 north, east", hayford, 600000.0, 5500000.0, 32, 0.0, 6 * kDeg, -183 * kDeg, 0.0, 0.9996,
         10.385074589496, 49.643266258320, 1.05555189},
        // echo "400000 6000000" | invproj ... +proj=utm +zone=32 ...
        {"UTM 32 north, west", hayford, 400000.0, 6000000.0, 32, 0.0, 6 * kDeg, -183 * kDeg, 0.0, 0.9996,
         7.469415936036, 54.137216348715, -1.24052151},
        // echo "600000 5500000" | invproj ... +proj=utm +zone=32 +south ...
        {"UTM 32 south, east", hayford, 600000.0, 5500000.0, 32, 1e7, 6 * kDeg, -183 * kDeg, 0.0, 0.9996,
         10.182633575039, -40.644097844651, -0.77038204},
        // echo "400000 6000000" | invproj ... +proj=utm +zone=32 +south ...
        {"UTM 32 south, west", hayford, 400000.0, 6000000.0, 32, 1e7, 6 * kDeg, -183 * kDeg, 0.0, 0.9996,
         7.888579359381, -36.138980990328, 0.65551014},
    };
    for (const Case& c : cases) {
        int32_t zone = c.zone;
        double y = 0, x = 0, l0 = 0, lambda = 0, phi = 0, gamma = 0, k = 0;
        V_KOR_SPEZYX(c.e, c.n, zone, 500000.0, c.false_northing, c.zone_width, c.offset, c.zone_factor, y, x, l0);
        V_KOR_GAUGEO(y, x, l0, c.ell.c, c.ell.ep2, c.m0, lambda, phi, gamma, k);
        // An error of 0.0001 arc seconds is about 3 mm on the ground.
        EXPECT_NEAR(lambda, c.lon * kDeg, 0.0001 * kArcSec) << c.what;
        EXPECT_NEAR(phi, c.lat * kDeg, 0.0001 * kArcSec) << c.what;
        // proj -V shows 8 decimals of a degree (0.000018" rounding).
        EXPECT_NEAR(gamma, c.conv * kDeg, 0.00012 * kArcSec) << c.what;
        // Scale grows with the distance from the central meridian. At 100 km the factor is about 1
        // + (100/6380)² / 2 = 1.00012 times m0, so it must exceed m0.
        EXPECT_GT(k, c.m0);
    }
}

TEST(MainTasks, BearingDistanceAndPolarPoint) {
    double t = -1, s = -1, z = -1;
    int16_t st = -1;
    // The first argument is the easting difference and the second the northing difference.
    // Bearings run clockwise from north, so due east is a quarter turn, and due west comes out as
    // 3/4 of a turn rather than as a negative angle.
    V_HA_GEO_1B(1, 0, t, s, st);
    EXPECT_NEAR(t, kPi / 2, 1e-15);
    EXPECT_EQ(st, 0);
    V_HA_GEO_1B(-1, 0, t, s, st);
    EXPECT_NEAR(t, 3 * kPi / 2, 1e-15);
    EXPECT_EQ(s, 1.0);
    // Both differences lie below the tolerance, so the points count as identical: status 1, with
    // bearing and distance set to 0.
    V_HA_GEO_1B(1e-11, 1e-11, t, s, st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(t + s, 0.0);

    // A vertical line has no bearing but is still valid, because the slope distance is 5. The
    // zenith angle is 0 straight up.
    survey::V_HA_GEO_13B(0, 0, 5, t, s, z, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(s, 5.0);
    EXPECT_EQ(z, 0.0);
    const double p1[3] = {10, 10, 0}, p2[3] = {13, 14, -5};
    V_HA_GEO_13(p1, p2, t, s, z, st);
    // The differences are 3, 4 and -5, so s² = 9 + 16 + 25 = 50. The horizontal distance of 5
    // equals the drop of 5, which puts the zenith angle at 135 degrees.
    EXPECT_NEAR(s, std::sqrt(50.0), 1e-12);
    EXPECT_NEAR(z, 3 * kPi / 4, 1e-12);  // below the horizon

    double de = 7, dn = 7;
    // A distance below the tolerance is accepted as zero and both differences are cleared. The
    // negative distance further down is refused with status 1 and leaves the caller's values of 7
    // alone.
    survey::V_HA_GEO_2B(1.0, 1e-11, de, dn, st);
    EXPECT_EQ(de + dn, 0.0);
    EXPECT_EQ(st, 0);
    de = 7, dn = 7;
    survey::V_HA_GEO_2B(1.0, -1.0, de, dn, st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(de, 7.0);

    const double p[2] = {100, 200};
    double q[2] = {-1, -1};
    V_HA_GEO_2(p, kPi / 2, 10.0, q, st);
    EXPECT_NEAR(q[0], 110, 1e-12);
    EXPECT_NEAR(q[1], 200, 1e-12);
    V_HA_GEO_2(p, 0.0, -3.0, q, st);  // refused: Q stays on P
    EXPECT_EQ(st, 1);
    EXPECT_EQ(q[0], 100);
    EXPECT_EQ(q[1], 200);
    // This relies on the refused call above: Q still coincides with P, so there is no bearing
    // between them.
    V_HA_GEO_1(p, q, t, s, st);
    EXPECT_EQ(st, 1);
}

}  // namespace
