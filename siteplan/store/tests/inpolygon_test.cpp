// Point in polygon on 64-bit and on 32-bit polygons, including the points
// on edges and corners that the crossing rules decide.
#include <gtest/gtest.h>

#include <vector>

#include "sitelib/lines.h"

namespace {

// Checks a point-in-polygon test in double and in float against the same tables of points and
// expected results, 1 for inside and 0 for outside. Each table goes through one helper, which runs
// every point on the polygon as given and again with its ring closed. Expected values on edges and
// corners pin down how ties are decided, so a changed comparison shows up here.
struct Case {
    const char* what;
    double e, n;
    int32_t inside;
};

// Coordinates lie as e, n pairs, so the count passed on is half the vector's size: 8 numbers make
// 4 vertices.
int32_t test64(const std::vector<double>& polygon, double e, double n) {
    const auto count = static_cast<int16_t>(polygon.size() / 2);
    return PKIPOL32_R8(polygon.data(), count, e, n);
}
int32_t test32(const std::vector<double>& polygon, double e, double n) {
    // The test coordinates are multiples of 0.5, which float holds exactly, so a point on an edge
    // stays on it after narrowing.
    const std::vector<float> p(polygon.begin(), polygon.end());
    const auto count = static_cast<int16_t>(p.size() / 2);
    return sitelib::PKT_IN_POL(p.data(), count, static_cast<float>(e), static_cast<float>(n));
}

// Needs at least one vertex, since the first pair is read to close the ring. The zero-length edge
// this adds must not change any result.
void check(const std::vector<double>& polygon, const std::vector<Case>& cases) {
    std::vector<double> closed = polygon;  // the first vertex repeated as the last
    closed.push_back(polygon[0]);
    closed.push_back(polygon[1]);
    for (const Case& c : cases) {
        EXPECT_EQ(test64(polygon, c.e, c.n), c.inside) << c.what;
        EXPECT_EQ(test32(polygon, c.e, c.n), c.inside) << c.what << " (32-bit)";
        EXPECT_EQ(test64(closed, c.e, c.n), c.inside) << c.what << " (closed)";
        EXPECT_EQ(test32(closed, c.e, c.n), c.inside) << c.what << " (closed, 32-bit)";
    }
}

TEST(PointInPolygon, UnitSquare) {
    check({0, 0, 1, 0, 1, 1, 0, 1}, {
                                        {"centre", 0.5, 0.5, 1},
                                        {"beyond the right edge", 1.5, 0.5, 0},
                                        {"on the lower edge", 0.5, 0.0, 1},
                                        {"on the left edge", 0.0, 0.5, 1},
                                        {"lower left corner", 0, 0, 1},
                                        {"on the upper edge", 0.5, 1.0, 0},
                                        {"on the right edge", 1.0, 0.5, 0},
                                        {"upper right corner", 1, 1, 0},
                                        {"below", 0.5, -0.5, 0},
                                        {"left of it", -0.5, 0.5, 0},
                                    });
}

// On these slanted edges the right one counts as inside and the left one as outside, the reverse
// of the square's upright edges.
TEST(PointInPolygon, Triangle) {
    check({0, 0, 2, 0, 1, 2}, {
                                  {"inside", 1, 1, 1},
                                  {"on the right edge", 1.5, 1.0, 1},
                                  {"on the left edge", 0.5, 1.0, 0},
                                  {"level with the apex, beside it", 3, 2, 0},
                                  {"ray through the apex from the left", -1, 2, 0},
                              });
}

// At n = 2 the outline is crossed at e = 0, 1, 2 and 3. From the notch at 1.5 two crossings lie on
// either side, an even number, hence outside; from 0.5 they are one and three.
TEST(PointInPolygon, ConcaveShapeCountsEveryCrossing) {
    // A U open at the top: the notch between the arms is outside.
    check({0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3}, {
                                                                {"left arm", 0.5, 2, 1},
                                                                {"notch", 1.5, 2, 0},
                                                                {"right arm", 2.5, 2, 1},
                                                                {"base", 1.5, 0.5, 1},
                                                            });
}

// A count of zero or less must give 0 without reading the null vertex pointer.
TEST(PointInPolygon, NoPointsMeansOutside) {
    const double e = 0, n = 0;
    EXPECT_EQ(PKIPOL32_R8(nullptr, int16_t{0}, e, n), 0);
    EXPECT_EQ(PKIPOL32_R8(nullptr, int16_t{-3}, e, n), 0);
    const float f = 0;
    EXPECT_EQ(sitelib::PKT_IN_POL(nullptr, int16_t{0}, f, f), 0);
}

}  // namespace
