// Splines through runs of knots appended to a polygon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "block/heap.h"
#include "lines_fixture.h"
#include "sitelib/lines.h"

namespace {

// Checks how LPO_SPL32 appends a spline through a run of knots to a polygon. Knots holds one such
// call: its constructor puts the first knot in as polygon point 1 and leaves the rest NaN,
// spline() makes the call, and the tests then read status, count, index and the points. Polygon
// points count from 1 and lie as easting, northing pairs. A fresh Knots is needed for each call to
// compare, because count goes in as the points already there and comes back grown.
struct Knots {
    std::vector<double> e, n;
    std::vector<int16_t> index;
    std::vector<double> polygon = std::vector<double>(2 * 4093, NAN);
    int16_t count = 1;
    int16_t status = -99;

    Knots(std::vector<double> east, std::vector<double> north) : e(std::move(east)), n(std::move(north)) {
        index.assign(e.size(), -1);
        polygon[0] = e.at(0);
        polygon[1] = n.at(0);
    }
    // The tangents are laid out as start easting, end easting, start northing, end northing; a 0,
    // 0 pair leaves that end free. The default capacity of 4091 is two points less than the
    // polygon has room for.
    Knots& spline(double tolerance = 0.001, std::vector<double> tangents = {0, 0, 0, 0}, int16_t capacity = 4091) {
        const auto knots = static_cast<int16_t>(e.size());
        status = LPO_SPL32(tolerance, e.data(), n.data(), index.data(), knots, tangents.data(), polygon.data(), count,
                           capacity);
        return *this;
    }
    // Point 1 is at offsets 0 and 1, point 3 at 4 and 5. An index still at -1 gives a huge offset
    // after the cast, so at() throws instead of reading outside the polygon.
    double pe(int32_t i) const { return polygon.at(static_cast<size_t>(2 * (i - 1))); }
    double pn(int32_t i) const { return polygon.at(static_cast<size_t>(2 * (i - 1) + 1)); }
    // Compares exactly, without a tolerance; a NaN among the counted points makes the result false
    // even against itself.
    bool same_points(const Knots& o) const {
        if (count != o.count) return false;
        for (int32_t i = 1; i <= count; ++i)
            if (pe(i) != o.pe(i) || pn(i) != o.pn(i)) return false;
        return true;
    }
    // The knot sits at its polygon index exactly.
    bool through_knots() const {
        for (size_t k = 0; k < e.size(); ++k)
            if (pe(index[k]) != e[k] || pn(index[k]) != n[k]) return false;
        return true;
    }
};

class Splines : public lines_test::HeapTest {};

// Degrees run from the easting axis towards north: 90 gives easting 0 and northing equal to the
// radius, up to rounding.
std::vector<double> circle(double radius, const std::vector<double>& degrees, bool east) {
    std::vector<double> v;
    for (double d : degrees) v.push_back(radius * (east ? std::cos(d * M_PI / 180) : std::sin(d * M_PI / 180)));
    return v;
}

TEST_F(Splines, TooFewKnotsAppendNothingOrStraights) {
    Knots one({0}, {0});
    EXPECT_EQ(one.spline().status, -1);
    EXPECT_EQ(one.count, 1);

    Knots two({0, 5}, {0, 5});
    EXPECT_EQ(two.spline().status, 2);
    EXPECT_EQ(two.count, 2);
    EXPECT_EQ(two.index, (std::vector<int16_t>{1, 2}));
    EXPECT_TRUE(two.through_knots());

    // Two distinct points among three knots: straights to every knot.
    Knots near({0, 0.0005, 5}, {0, 0, 0});
    // The second knot is only 0.0005 from the first, yet it still gets a polygon point of its own
    // here, hence 3 points.
    EXPECT_EQ(near.spline().status, 2);
    EXPECT_EQ(near.count, 3);
}

TEST_F(Splines, CollinearKnotsGiveOnlyTheKnots) {
    // All four knots lie on northing = 2 x easting, so the straights between them already are the
    // curve and no points come in between.
    Knots r({0, 1, 3, 6}, {0, 2, 6, 12});
    EXPECT_EQ(r.spline().status, 0);
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.index, (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_TRUE(r.through_knots());
}

TEST_F(Splines, KnotsOnACirclePassExactlyThroughEveryKnot) {
    const std::vector<double> degrees{0, 30, 60, 90, 120};
    Knots r(circle(10, degrees, true), circle(10, degrees, false));
    EXPECT_EQ(r.spline(0.001).status, 0);
    EXPECT_TRUE(r.through_knots());
    // A gap above 1 means at least one curve point was put between neighbouring knots.
    for (size_t k = 1; k < r.index.size(); ++k) EXPECT_GT(r.index[k] - r.index[k - 1], 1) << k;
    // With the circle's own tangents at both ends the curve stays on it.
    Knots clamped(circle(10, degrees, true), circle(10, degrees, false));
    const double end = 120 * M_PI / 180;
    // Start direction (0, 1) at 0 degrees, end direction (-sin 120, cos 120), about (-0.866,
    // -0.5).
    EXPECT_EQ(clamped.spline(0.001, {0, -std::sin(end), 1, std::cos(end)}).status, 0);
    for (int32_t i = 1; i <= clamped.count; ++i) EXPECT_NEAR(std::hypot(clamped.pe(i), clamped.pn(i)), 10.0, 0.01) << i;
    // A finer tolerance needs more points.
    Knots fine(circle(10, degrees, true), circle(10, degrees, false));
    EXPECT_GT(fine.spline(0.0001).count, r.count);
}

TEST_F(Splines, EndsThatMeetCloseTheCurveWhateverTheTangents) {
    // The last knot is 0.0005 from the first, which counts as meeting.
    const std::vector<double> e{0, 10, 10, 0, 0.0004}, n{0, 0, 10, 10, 0.0003};
    Knots natural(e, n), tangent(e, n);
    EXPECT_EQ(natural.spline(0.001, {0, 0, 0, 0}).status, 0);
    EXPECT_EQ(tangent.spline(0.001, {1, 0, 0, 1}).status, 0);
    EXPECT_EQ(natural.count, tangent.count);
    EXPECT_TRUE(natural.same_points(tangent));
    EXPECT_TRUE(natural.through_knots());
    // Periodic: the curve leaves the first knot the way it arrives at the last.
    const int32_t last = natural.count;
    const double out = std::atan2(natural.pn(2) - natural.pn(1), natural.pe(2) - natural.pe(1));
    const double in = std::atan2(natural.pn(last) - natural.pn(last - 1), natural.pe(last) - natural.pe(last - 1));
    // remainder() folds the difference into -pi to pi, so directions a full turn apart agree. The
    // 0.1 is needed because chords are compared, not true tangents.
    EXPECT_NEAR(std::remainder(out - in, 2 * M_PI), 0.0, 0.1);

    // Eight knots round a circle and back: the closed curve keeps to the
    // circle all round, the joint included.
    const std::vector<double> eight{0, 45, 90, 135, 180, 225, 270, 315, 360};
    Knots round(circle(10, eight, true), circle(10, eight, false));
    EXPECT_EQ(round.spline().status, 0);
    EXPECT_TRUE(round.through_knots());
    for (int32_t i = 1; i <= round.count; ++i) EXPECT_NEAR(std::hypot(round.pe(i), round.pn(i)), 10.0, 0.05) << i;
    // Three: halfway between two knots the curve is 8.75 from the centre.
    const std::vector<double> three{0, 120, 240, 360};
    Knots triangle(circle(10, three, true), circle(10, three, false));
    EXPECT_EQ(triangle.spline().status, 0);
    double nearest = 100;
    for (int32_t i = 1; i <= triangle.count; ++i)
        nearest = std::min(nearest, std::hypot(triangle.pe(i), triangle.pn(i)));
    // The chord's middle is 5 from the centre; the knot tangents, each as long as a chord (17.32),
    // add 2 x 15 / 8 = 3.75.
    EXPECT_NEAR(nearest, 8.75, 0.001);

    // Two distinct points closed on themselves.
    Knots loop({0, 10, 0}, {0, 0, 0});
    EXPECT_EQ(loop.spline().status, 0);
    EXPECT_TRUE(loop.through_knots());
    EXPECT_GT(loop.count, 3);
}

TEST_F(Splines, ARepeatedKnotTakesTheIndexOfTheKnotBefore) {
    Knots r({0, 0.0005, 5, 10, 15}, {0, 0.0002, 5, 0, 5});
    EXPECT_EQ(r.spline().status, 0);
    EXPECT_EQ(r.index[1], r.index[0]);
    EXPECT_EQ(r.index[0], 1);
    // The curve runs through the four others exactly as it would without it.
    Knots without({0, 5, 10, 15}, {0, 5, 0, 5});
    without.spline();
    EXPECT_EQ(r.count, without.count);
    EXPECT_TRUE(r.same_points(without));
    // Knots 5, 10 and 15 start at position 2 here and at position 1 without the repeated knot.
    EXPECT_EQ(std::vector<int16_t>(r.index.begin() + 2, r.index.end()),
              std::vector<int16_t>(without.index.begin() + 1, without.index.end()));
}

TEST_F(Splines, TangentsSetTheDirectionAtTheEnds) {
    const std::vector<double> e{0, 10, 20}, n{0, 5, 0};
    Knots natural(e, n), along(e, n);
    // The fine tolerance keeps the first chord short, so its direction comes close to the tangent
    // at the start.
    natural.spline(0.0001);
    along.spline(0.0001, {1, 0, 0, 0});  // start along the easting axis, free end
    const double a = std::atan2(along.pn(2) - along.pn(1), along.pe(2) - along.pe(1));
    const double b = std::atan2(natural.pn(2) - natural.pn(1), natural.pe(2) - natural.pe(1));
    EXPECT_LT(std::fabs(a), std::fabs(b));
    EXPECT_LT(std::fabs(a), 0.05);
}

TEST_F(Splines, AFullPolygonStopsBeforeThePointThatDoesNotFit) {
    const std::vector<double> degrees{0, 40, 80, 120, 160};
    for (int16_t capacity : {1, 2, 8, 30}) {
        Knots r(circle(10, degrees, true), circle(10, degrees, false));
        EXPECT_EQ(r.spline(0.001, {0, 0, 0, 0}, capacity).status, 9) << capacity;
        EXPECT_LE(r.count, capacity);
        int32_t written = 0;
        // Points never written are still NaN, so the scan finds what was really stored, also
        // beyond the capacity.
        for (int32_t i = 1; i <= 4093 && !std::isnan(r.pe(i)); ++i) ++written;
        // The constructor's first point is there whatever the call does, so at least 1 is found
        // even if count came back as 0.
        EXPECT_EQ(written, std::max<int32_t>(r.count, 1)) << capacity;
    }
}

TEST_F(Splines, WithoutWorkSpaceTheKnotsAreJoinedByStraights) {
    // Takes away the block memory the fixture set up, before the spline asks for its work space.
    block::heap_reset();
    Knots r({0, 5, 10, 15}, {0, 5, 0, 5});
    EXPECT_EQ(r.spline().status, 200);
    EXPECT_EQ(r.count, 4);
    EXPECT_TRUE(r.through_knots());
}

TEST_F(Splines, KnotsThatAreNoNumbersDoNotCrash) {
    const double nan = NAN, inf = INFINITY;
    // The bad value stands first, in the middle and last in turn. Only the bound on count is
    // checked, not the status or the points.
    const std::vector<std::vector<double>> eastings{{nan, 5, 10}, {0, nan, 10, 15}, {0, inf, 10, 15}, {0, 5, -inf}};
    for (const auto& e : eastings) {
        Knots r(e, std::vector<double>(e.size(), 1.0));
        r.spline();
        EXPECT_LE(r.count, 4091);
    }
}

}  // namespace
