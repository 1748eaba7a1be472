// Plot geometry routines of the overlay library.
#include <gtest/gtest.h>

#include "vecdraw/geo.h"

namespace {

TEST(PlotGeometryTest, DistancesAndDivisions) {
    EXPECT_FLOAT_EQ(GEO_ABST(0, 0, 3, 4), 5.0f);
    EXPECT_FLOAT_EQ(GEO_ABST(0, 0, 1e-4f, 0), 1e-8f);  // tiny: the squared value
    // Very small arguments give exactly 0 instead of the true root of about 3e-5.
    EXPECT_EQ(GEO_WURZEL(1e-9f), 0.0f);
    // A zero divisor yields the large value 1e10 and no infinity.
    EXPECT_EQ(GEO_DIV(1, 0), 1e10f);
    EXPECT_FLOAT_EQ(GEO_DIV(1, 4), 0.25f);
    // A point exactly on the circle counts as inside.
    EXPECT_EQ(GEO_IMKREIS(0, 0, 3, 4, 5), 1);
    EXPECT_EQ(GEO_IMKREIS(0, 0, 3, 4, 4.9f), 0);
    float x = 0, y = 0;
    GEO_PKTABST(0, 0, 10, 0, 2.5f, x, y);
    EXPECT_FLOAT_EQ(x, 2.5f);
    const float xs[] = {5, 1, 2}, ys[] = {5, 1, 2};
    // The result counts from 1: the nearest point is (1,1), about 1.41 away, and a limit of 1
    // excludes it.
    EXPECT_EQ(GEO_NAECHST(0, 0, xs, ys, int16_t{3}, 2.0f), 2);
    EXPECT_EQ(GEO_NAECHST(0, 0, xs, ys, int16_t{3}, 1.0f), -1);
    EXPECT_EQ(GEO_GANZ(-2.7f), -2);
    EXPECT_EQ(GEO_RUND(-2.7f), -3.0f);
    const uint8_t bytes[] = {7, 8, 9};
    EXPECT_EQ(GEO_BYTE(bytes, 2), 8);
}

TEST(PlotGeometryTest, Crossings) {
    float x = 0, y = 0, x2 = 0, y2 = 0;
    // Lines are given as a point and a direction, and parallel ones return 1.
    EXPECT_EQ(GEO_GERADEN(0, 0, 1, 0, 5, -5, 0, 1, x, y), 0);
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_EQ(GEO_GERADEN(0, 0, 1, 0, 0, 1, 2, 0, x, y), 1);
    EXPECT_EQ(GEO_GERADE_KREIS(-10, 0, 1, 0, 0, 0, 2, x, y, x2, y2), 0);
    EXPECT_FLOAT_EQ(x, -2.0f);
    EXPECT_FLOAT_EQ(x2, 2.0f);
    EXPECT_EQ(GEO_GERADE_KREIS(-10, 3, 1, 0, 0, 0, 2, x, y, x2, y2), -1);
    struct Case {
        float x, dx, dy;
        int16_t result;
    };
    // Against the segment (0,0)-(0,2) with lines through (x, 1).
    const Case cases[] = {{-3, 1, 0, 0}, {-3, 1, 1, 2}, {-3, 0, 1, 1}};
    for (const Case& c : cases) EXPECT_EQ(GEO_STRECKE_GERADE(0, 0, 0, 2, c.x, 1, c.dx, c.dy, x, y), c.result);
    float cx[4], cy[4];
    GEO_RECHTECK(0, 0, 1, 0, 4, 2, cx, cy);
    EXPECT_FLOAT_EQ(cx[2], 4.0f);
    EXPECT_FLOAT_EQ(cy[2], 2.0f);
    // Through a corner and the opposite one: two crossings, the corner once.
    EXPECT_EQ(GEO_GERADE_RECHTECK(0, 0, 2, 1, cx, cy, x, y, x2, y2), 0);
    EXPECT_FLOAT_EQ(x2, 4.0f);
    EXPECT_EQ(GEO_GERADE_RECHTECK(0, 5, 1, 0, cx, cy, x, y, x2, y2), -1);
    float d = 0;
    // The last argument receives the distance to the nearest side.
    EXPECT_EQ(GEO_IMRECHTECK(1, 0.5f, 0, 0, 1, 0, 4, 2, d), 1);
    EXPECT_FLOAT_EQ(d, 0.5f);
    EXPECT_EQ(GEO_IMRECHTECK(5, 0.5f, 0, 0, 1, 0, 4, 2, d), 0);
    EXPECT_FLOAT_EQ(GEO_RECHTECKABST(5, 0, 0, 0, 1, 0, 4, 2), 1.0f);
    // Boxes are stored as lower x, lower y, upper x, upper y, so these two share the square from
    // (1,1) to (2,2).
    const float a[] = {0, 0, 2, 2}, b[] = {1, 1, 3, 3}, far[] = {5, 5, 6, 6};
    float box[4];
    EXPECT_EQ(GEO_BOXSCHNITT(a, b, box), 0);
    EXPECT_EQ(box[0], 1.0f);
    EXPECT_EQ(box[2], 2.0f);
    EXPECT_EQ(GEO_BOXSCHNITT(a, far, box), -1);
}

}  // namespace
