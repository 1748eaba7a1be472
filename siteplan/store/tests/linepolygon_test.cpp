// Line polygons computed from line definitions over the point database:
// straights, arcs and spline runs, the element tables, tolerances and their
// coarsening, unreadable points, storing, and heights along the polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "alloc_walk.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "lines_fixture.h"
#include "sitelib/lines.h"
#include "sitelib/settings.h"
#include "rounds.h"

using namespace lines_test;

namespace {

// The mode also picks the tolerance: 0 works with the arc setting, 1 with the line setting. Flags
// are added to it: 256 stops at an overflow in place of coarsening, 512 reports unreadable points
// through the status.
constexpr int16_t kStoreMode = 0, kLineMode = 1;

class LinePolygon : public LineTest {
  protected:
    // The tolerance is a setting that outlasts a call, and tests here change it. It is put back
    // after the fixture's own setup, so point counts do not depend on the order of the tests.
    void SetUp() override {
        LineTest::SetUp();
        POLTOL(0.001f);
    }
};

TEST_F(LinePolygon, OneStraightGivesOnePointAndNothingIsStored) {
    const int32_t a = point(3, 4);
    Line line;
    line.add(kStraight, a).end();
    // A marker in the word that a successful store changes; see the storing test, where it becomes
    // 1.
    line.set(5, 77);
    const int16_t file = open(int16_t{1}, int16_t{101}, int16_t{1});
    ASSERT_GT(file, 0);
    const Generated g = generate(kStoreMode, line, 0, file);
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.count(), 1);
    EXPECT_EQ(g.e(1), 3);
    EXPECT_EQ(g.n(1), 4);
    // The file still holds no record, although a file was given and the mode is the storing one: a
    // single point is not worth a polygon record.
    EXPECT_EQ(MDB_INFO(int16_t{1}, file), 0);
    EXPECT_EQ(line.word(5), 77);
    EXPECT_EQ(line.work().element_count, 1);
    // element_end holds point numbers counted from 1, so the first element ends at point 1.
    EXPECT_EQ(line.work().element_end[0], 1);
}

TEST_F(LinePolygon, ArcElements) {
    struct Case {
        const char* what;
        double e2;  // second point at (e2, 0) after a first point at (0, 0)
        float radius;
        // The count for radius 10: a chord of 10 spans 60 degrees, and a step that stays within
        // 0.001 of the circle is 2 * acos(0.9999) = 0.0283, so 1.0472 / 0.0283 gives 37 pieces
        // after the first point. A 0 here leaves the count unchecked.
        int16_t points;  // polygon points
        // A 0 skips the check of the distance from the centre, as the plain points lie on no arc.
        double radius_seen;
    } cases[] = {
        {"radius 10 over a chord of 10", 10, 10, 1 + 37, 10},
        {"radius 0 over a chord of 4: a half circle", 4, 0, 0, 2},
        {"a chord of 0.0015: a plain point", 0.0015, 0, 2, 0},
        {"points 0.00005 apart: a plain point", 0.00005, 10, 2, 0},
        {"a radius that is no number: a plain point", 10, NAN, 2, 0},
    };
    for (const Case& c : cases) {
        Line line;
        line.add(kStraight, point(0, 0)).add(kLeftSmall, point(c.e2, 0), c.radius).end();
        const Generated g = generate(kStoreMode, line);
        EXPECT_EQ(g.status, 0) << c.what;
        if (c.points > 0) {
            EXPECT_EQ(g.count(), c.points) << c.what;
        }
        // Whatever became of the arc, the polygon has to end exactly on the second point, or the
        // next element would start with a gap.
        EXPECT_NEAR(g.e(g.count()), c.e2, 1e-9) << c.what;
        EXPECT_NEAR(g.n(g.count()), 0, 1e-9) << c.what;
        EXPECT_EQ(line.work().element_end[1], g.count()) << c.what;
        if (c.radius_seen > 0) {
            // The centre lies above the middle of the chord, left of the direction drawn. For
            // radius 10 over a chord of 10 that is (5, sqrt(100 - 25)) = (5, 8.66); for the half
            // circle it is the middle of the chord itself, (2, 0).
            for (int32_t i = 2; i <= g.count(); ++i)
                EXPECT_NEAR(std::hypot(g.e(i) - c.e2 / 2, g.n(i) - (c.radius_seen == 2 ? 0 : std::sqrt(75.0))),
                            c.radius_seen, 1e-9)
                    << c.what << " " << i;
        }
    }
}

TEST_F(LinePolygon, AFirstArcIsAPlainPoint) {
    Line line;
    // An arc needs the point before it to start from, and the first element has none, so its
    // radius is ignored.
    line.add(kLeftSmall, point(0, 0), 5).add(kStraight, point(10, 0)).end();
    const Generated g = generate(kStoreMode, line);
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.count(), 2);
}

// The knots of a run and what the spline routine makes of them on its own.
Generated spline_alone(const std::vector<double>& e, const std::vector<double>& n, std::vector<double> tangents,
                       std::vector<int16_t>& index) {
    Generated g;
    // Point 1 stands for the start of a straight before the run and point 2 is the first knot, so
    // the routine begins with two points present. It appends behind them and raises the count, up
    // to 4091 points.
    g.polygon[0] = 0;
    g.polygon[1] = 0;
    g.polygon[2] = e[0];
    g.polygon[3] = n[0];
    int16_t count = 2;
    // Receives for each knot the number of the polygon point it became, which the element tables
    // are checked against.
    index.assign(e.size(), 0);
    g.status = LPO_SPL32(0.001, e.data(), n.data(), index.data(), static_cast<int16_t>(e.size()), tangents.data(),
                         g.polygon.data(), count, int16_t{4091});
    g.header.point_count = count;
    return g;
}

// The first n points (all of both when n is 0) are the same.
bool same_points(const Generated& a, const Generated& b, int32_t n = 0) {
    // With n given, the caller must know that both polygons have that many points. The comparison
    // is exact, as both sides are meant to come from the same calculation.
    if (n == 0) {
        if (a.count() != b.count()) return false;
        n = a.count();
    }
    for (int32_t i = 1; i <= n; ++i)
        if (a.e(i) != b.e(i) || a.n(i) != b.n(i)) return false;
    return true;
}

TEST_F(LinePolygon, SplineRunAfterAStraight) {
    const int32_t a = point(0, 0), b = point(10, 0), c = point(20, 5), d = point(30, 0), e = point(40, 5);
    for (int16_t first : {kSpline, kSplineTangent}) {
        Line line;
        // The run's first knot is b, where the straight ended, although the spline elements begin
        // with c. That makes four knots out of three spline elements.
        line.add(kStraight, a).add(kStraight, b).add(first, c).add(kSpline, d).add(kSplineLast, e).end();
        const Generated g = generate(kStoreMode, line);
        ASSERT_EQ(g.status, 0);
        // A natural start, or along the straight with type 6.
        const std::vector<double> tangents =
            first == kSpline ? std::vector<double>{0, 0, 0, 0} : std::vector<double>{1, 0, 0, 0};
        std::vector<int16_t> index;
        const Generated alone = spline_alone({10, 20, 30, 40}, {0, 5, 0, 5}, tangents, index);
        ASSERT_EQ(alone.status, 0);
        EXPECT_EQ(g.count(), alone.count()) << first;
        EXPECT_TRUE(same_points(g, alone)) << first;
        const sitelib::LineWork& w = line.work();
        ASSERT_EQ(w.element_count, 5);
        // element_start holds the word position of each element in the definition, while
        // element_end holds its last polygon point. Together they lead from a point back to the
        // words that produced it.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(w.element_start[i], line.start(static_cast<size_t>(i)));
        EXPECT_EQ(w.element_end[1], 2);
        // The third element runs from b to c, and c is the second knot, so its end is index[1].
        EXPECT_EQ(w.element_end[2], index[1]);
        EXPECT_EQ(w.element_end[3], index[2]);
        EXPECT_EQ(w.element_end[4], g.count());
    }
}

TEST_F(LinePolygon, ASplineEndTakesTheDirectionOfTheElementAfterIt) {
    const int32_t a = point(0, 0), b = point(10, 0), c = point(20, 5), d = point(30, 0), e = point(40, 0);
    Line line;
    line.add(kStraight, a).add(kStraight, b).add(kSpline, c).add(kSplineEnd7, d).add(kStraight, e).end();
    const Generated g = generate(kStoreMode, line);
    ASSERT_EQ(g.status, 0);
    std::vector<int16_t> index;
    // The second value belongs to the end of the run: the straight from (30, 0) to (40, 0) has the
    // direction (1, 0). The start stays free because the run opens with the plain spline type.
    const Generated alone = spline_alone({10, 20, 30}, {0, 5, 0}, {0, 1, 0, 0}, index);
    // The closing straight adds one point, (40, 0), behind the spline's own.
    EXPECT_EQ(g.count(), alone.count() + 1);
    EXPECT_TRUE(same_points(g, alone, alone.count()));
    EXPECT_EQ(g.e(g.count()), 40);
}

TEST_F(LinePolygon, AMissingTerminatorIsWrittenAndThePendingRunStillCounts) {
    const int32_t a = point(0, 0), b = point(10, 0), c = point(20, 5), d = point(30, 0);
    Line line;
    line.add(kStraight, a).add(kStraight, b).add(kSpline, c).add(kSpline, d);
    // The position behind the last element meant to count. The straight added next starts there
    // and must never be drawn.
    const int32_t count = line.next_word();
    line.add(kStraight, point(99, 99));  // words past the count, no terminator
    line.work().word_count = static_cast<int16_t>(count);
    const Generated g = generate(kStoreMode, line);
    ASSERT_EQ(g.status, 0);
    // The terminator goes over the first word of the extra straight, and the word count stays as
    // given. A caller has to expect its word list to be changed here.
    EXPECT_EQ(line.word(count), 0);
    EXPECT_EQ(line.work().word_count, count);
    // More points than elements means the run was drawn as a curve, although no element marked its
    // end.
    EXPECT_GT(g.count(), 4);
    EXPECT_EQ(g.e(g.count()), 30);
    EXPECT_EQ(line.work().element_count, 4);
}

TEST_F(LinePolygon, TheToleranceComesFromTheModesSetting) {
    struct Case {
        const char* what;
        int16_t mode;
        float arc, line;  // the two settings
        // `used` is what the calculation worked with, the other two what the settings hold
        // afterwards. A limit applied for one call is not written back: 0.0002 is used as 0.001
        // but stays 0.0002. A setting of 0 is the exception and is replaced by 0.001.
        float used, arc_after, line_after;
    } cases[] = {
        {"stored: 0.01 is above 0.005, so 0.001", kStoreMode, 0.01f, 0.5f, 0.001f, 0.01f, 0.5f},
        {"stored: 0.004 stays", kStoreMode, 0.004f, 0.5f, 0.004f, 0.004f, 0.5f},
        {"not stored without a limit keeps 0.01", kLineMode, 0.5f, 0.01f, 0.01f, 0.5f, 0.01f},
        {"not stored with the limit", 2, 0.5f, 0.01f, 0.001f, 0.5f, 0.01f},
        {"a setting of 0 becomes 0.001", kLineMode, 0.5f, 0.0f, 0.001f, 0.5f, 0.001f},
        {"below 0.001 is raised", kLineMode, 0.5f, 0.0002f, 0.001f, 0.5f, 0.0002f},
    };
    const int32_t a = point(0, 0), b = point(10, 0);
    for (const Case& c : cases) {
        // Copies, because the same routines read the settings back into these variables below: the
        // first argument 2 sets a value and 1 fetches it.
        float arc = c.arc, line_tolerance = c.line;
        LAG_PTOLR(int16_t{2}, arc);
        POLTOL(line_tolerance);
        Line line;
        line.add(kStraight, a).add(kLeftSmall, b, 10).end();
        const Generated g = generate(c.mode, line);
        EXPECT_EQ(g.status, 0) << c.what;
        EXPECT_FLOAT_EQ(current_tolerance(), c.used) << c.what;
        LAG_PTOLR(int16_t{1}, arc);
        LAG_PTOLR2(int16_t{1}, line_tolerance);
        EXPECT_FLOAT_EQ(arc, c.arc_after) << c.what;
        EXPECT_FLOAT_EQ(line_tolerance, c.line_after) << c.what;
        // The arc's points follow the tolerance used.
        const double step = 2 * std::acos((10 - std::min(static_cast<double>(c.used), 0.1)) / 10);
        EXPECT_EQ(g.count(), 1 + std::lround((M_PI / 3) / step)) << c.what;
    }
}

// A line of `arcs` arcs of radius 10 between two points 0.01 apart, each
// nearly a full circle: 222 points at 0.001, never fewer than 22.
Line loops(LineTest& t, int32_t a, int32_t b, int arcs) {
    (void)t;
    Line line;
    line.add(kStraight, a);
    // The ends alternate, so each arc starts where the one before it stopped. At 0.001 a piece
    // spans 0.0283 and a full turn of 6.283 takes 222; at the cap of 0.1 a piece spans 0.283,
    // which gives 22.
    for (int i = 0; i < arcs; ++i) line.add(kLeftLarge, i % 2 == 0 ? b : a, 10);
    line.end();
    return line;
}

TEST_F(LinePolygon, APolygonThatOverflowsIsCoarsened) {
    const int32_t a = point(0, 0), b = point(0.01, 0);
    // At 0.001 this would need 1 + 20 * 222 = 4441 points, more than the 4091 that fit.
    Line line = loops(*this, a, b, 20);
    const Generated g = generate(kLineMode, line);
    EXPECT_EQ(g.status, 0);
    EXPECT_FLOAT_EQ(current_tolerance(), 0.002f);
    // One doubling is enough: at 0.002 a piece spans 0.04, a turn takes 157 of them, and 3141
    // points fit. The tables must describe this second pass and not the one given up.
    EXPECT_EQ(g.count(), 1 + 20 * 157);
    EXPECT_EQ(line.work().element_end[20], g.count());
}

TEST_F(LinePolygon, OverflowWithStopGivesTheStoredPoints) {
    const int32_t a = point(0, 0), b = point(0.01, 0);
    Line line = loops(*this, a, b, 20);
    const Generated g = generate(kLineMode | 256, line);
    EXPECT_EQ(g.status, 2);
    // 18 arcs give 3997 points and a 19th would need 4219. An arc that does not fit leaves none of
    // its points behind, so the polygon ends on a whole element.
    EXPECT_EQ(g.count(), 1 + 18 * 222);  // the 19th arc does not fit
    EXPECT_FLOAT_EQ(current_tolerance(), 0.001f);
}

TEST_F(LinePolygon, CoarseningEndsWhenItNoLongerHelps) {
    const int32_t a = point(0, 0), b = point(0.01, 0);
    // Even with 22 points an arc this needs 4401, so no tolerance can help and the doubling has to
    // come to an end by itself.
    Line line = loops(*this, a, b, 200);  // 200 x 22 points at the coarsest
    const Generated g = generate(kLineMode, line);
    EXPECT_EQ(g.status, 2);
    EXPECT_LE(g.count(), 4091);
    // The polygon is filled with whole arcs as far as they go: 185 of them make 1 + 185 * 22 =
    // 4071 points, and one more would pass 4091.
    EXPECT_GT(g.count(), 4091 - 23);
    // Doubled until the tolerance passed a hundredth of the radius, once more.
    EXPECT_FLOAT_EQ(current_tolerance(), 0.256f);
}

TEST_F(LinePolygon, MoreElementsThanTheTablesHoldEndWithStatus2) {
    // Straights without a point stay on the current point: 1001 elements.
    Line line;
    line.add(kStraight, point(1, 1));
    // These elements add a point each but no length, so the table of 1000 elements is full long
    // before the 4091 points are.
    for (int i = 0; i < 1000; ++i) line.add(kStraight, 0, 0, 0);
    line.end();
    const Generated g = generate(kLineMode, line);
    EXPECT_EQ(g.status, 2);
    EXPECT_EQ(g.count(), 1000);
    EXPECT_EQ(line.work().element_count, 1000);
}

TEST_F(LinePolygon, AnUnreadablePointSkipsItsElement) {
    const int32_t a = point(0, 0), b = point(10, 0);
    for (int16_t mode : {kLineMode, static_cast<int16_t>(kLineMode | 512)}) {
        Line line;
        // No point 4711 exists in the database. The gap is closed by drawing straight from a to b.
        line.add(kStraight, a).add(kStraight, 4711).add(kStraight, b).end();
        const Generated g = generate(mode, line);
        EXPECT_EQ(g.status, mode & 512 ? 1 : 0);
        EXPECT_EQ(g.count(), 2);
        EXPECT_EQ(g.e(2), 10);
        const sitelib::LineWork& w = line.work();
        ASSERT_EQ(w.element_count, 2);
        // The tables list the elements that were drawn, without holes. The third element of the
        // definition therefore sits in the second slot, and a table index is not an element number
        // of the definition.
        EXPECT_EQ(w.element_start[1], line.start(2));
    }
}

// A type 6 run right after an unreadable point has no straight before it to
// follow: it starts naturally at the last point drawn, whether the skipped
// element was a straight or an arc.
TEST_F(LinePolygon, ARunAfterAnUnreadablePointStartsWithoutATangent) {
    const int32_t a = point(0, 0), b = point(10, 0), c = point(20, 5), d = point(30, 0), e = point(40, 5);
    std::vector<int16_t> index;
    // The tangents are all 0 here, although a straight from a to b was drawn earlier: its
    // direction must not be carried over the skipped element.
    const Generated alone = spline_alone({10, 20, 30, 40}, {0, 5, 0, 5}, {0, 0, 0, 0}, index);
    ASSERT_EQ(alone.status, 0);
    for (int16_t skipped : {kStraight, kLeftSmall}) {
        Line line;
        line.add(kStraight, a).add(kStraight, b);
        if (skipped == kStraight)
            line.add(kStraight, 4711);
        else
            line.add(kLeftSmall, 4711, 10);
        // The run opens with the tangent type, which would follow the straight if the skipped
        // element were not in between, as the earlier spline test shows.
        line.add(kSplineTangent, c).add(kSpline, d).add(kSplineLast, e).end();
        const Generated g = generate(kStoreMode, line);
        ASSERT_EQ(g.status, 0);
        EXPECT_EQ(g.count(), alone.count()) << skipped;
        EXPECT_TRUE(same_points(g, alone)) << skipped;
    }
}

TEST_F(LinePolygon, NothingHappensToAnEmptyWordList) {
    Line line;
    line.work().word_count = 0;
    Generated g = generate(kStoreMode, line);
    // An empty definition is no failure: status 0, with no points and no elements.
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.count(), 0);
    EXPECT_EQ(line.work().element_count, 0);
}

TEST_F(LinePolygon, StoringWritesThePolygonRecordAndKeepsItsCode) {
    // Coordinates of this size show why a base point is stored: a float near 4500000 moves in
    // steps of 0.5, while the offsets, about 10 here, keep far more than the millimetre needed.
    const int32_t a = point(4500000.123, 5600000.456), b = point(4500010.123, 5600000.456);
    const int16_t file = open(int16_t{1}, int16_t{101}, int16_t{1});
    ASSERT_GT(file, 0);
    Line line;
    line.add(kStraight, a).add(kLeftSmall, b, 10).end();
    // The number of the line's own record; it has to turn up in the polygon header and at byte 2
    // of the stored record.
    line.work().record = 12;
    Generated g = generate(kStoreMode, line, 0, file);
    ASSERT_EQ(g.status, 0);
    ASSERT_EQ(g.header.record, 1);
    EXPECT_EQ(g.header.definition, 12);
    EXPECT_EQ(g.header.code, 1);
    // A successful store updates word 5. The tests in which nothing gets stored find their old
    // value there.
    EXPECT_EQ(line.word(5), 1);

    // Room for the largest polygon: 20 bytes of header and 4091 points of 8 bytes make 32748.
    std::vector<uint8_t> data(32748);
    int16_t read = 0, length = 0, code = 0;
    int32_t record = 1;
    ASSERT_EQ(MDB_LES(read, file, record, velk::to_addr(data.data()), int16_t{32748}, length, code), 0);
    // The header takes 20 bytes: count, definition number and the base point as two doubles. Each
    // point then has two floats, its offsets from the first point. With 38 points the record would
    // be 324 bytes long.
    EXPECT_EQ(length, 20 + 8 * g.count());
    EXPECT_EQ(velk::get_i16(data.data()), g.count());
    EXPECT_EQ(velk::get_i16(data.data() + 2), 12);
    EXPECT_EQ(velk::get_f64(data.data() + 4), 4500000.123);
    EXPECT_EQ(velk::get_f64(data.data() + 12), 5600000.456);
    for (int32_t i = 1; i <= g.count(); ++i) {
        const double e = 4500000.123 + velk::get_f32(data.data() + 20 + 8 * (i - 1));
        const double n = 5600000.456 + velk::get_f32(data.data() + 24 + 8 * (i - 1));
        EXPECT_NEAR(e, g.e(i), 0.0005);
        EXPECT_NEAR(n, g.n(i), 0.0005);
    }
    // Written again over its record, the polygon keeps the record's code.
    int16_t marked = 5;
    // Changes the record's code behind the polygon routine's back, so that keeping the code can be
    // told from writing the usual 1 again.
    ASSERT_GE(MDMARK(int16_t{2}, file, int32_t{1}, marked), 0);
    int16_t mode = 64;
    record = 1;
    // A buffer length of 0 is passed, as just the code is of interest. The expected code is read
    // back and not assumed to equal the mark set above.
    MDB_LES(mode, file, record, velk::to_addr(data.data()), int16_t{0}, length, code);
    const int16_t stored_code = code;
    // Passing record 1 overwrites that record. The file must still count one record afterwards.
    g = generate(kStoreMode, line, 1, file);
    ASSERT_EQ(g.status, 0);
    EXPECT_EQ(g.header.code, stored_code);
    EXPECT_EQ(MDB_INFO(int16_t{1}, file), 1);
}

TEST_F(LinePolygon, AFailedWriteIsReported) {
    Line line;
    line.add(kStraight, point(0, 0)).add(kStraight, point(5, 5)).end();
    line.set(5, 3);
    // The key press that closes the message box has to be queued before the call that opens it.
    script("<Enter>");
    const Generated g = generate(kStoreMode, line, 3, 321);  // no such file
    // A failed write does not cost the caller the polygon: its points are complete in memory, and
    // word 5 keeps the old reference since no new record exists.
    EXPECT_EQ(g.status, 9);
    EXPECT_EQ(g.count(), 2);
    EXPECT_EQ(g.e(2), 5);
    ASSERT_EQ(boxes(), 1);
    EXPECT_TRUE(box_says(0, "Schreibfehler Datenart   101, Schicht"));
    EXPECT_EQ(line.word(5), 3);
}

TEST_F(LinePolygon, HeightsAlongAnArcFollowItsLength) {
    const int32_t a = point(0, 0, 100), b = point(10, 0, 110);
    Line line;
    line.add(kStraight, a).add(kLeftSmall, b, 10).end();
    POLTOL(0.001f);
    // Filled with -1, a height that no point here has, so entries the routine leaves alone can be
    // recognised.
    std::vector<float> heights(4093, -1);
    std::vector<int32_t> references(4093, -1);
    Generated g;
    g.header.record = -1;
    POLYHI_WC(int16_t{3}, heights.data(), references.data(), line.work(), g.header, g.polygon.data(), g.status);
    ASSERT_EQ(g.status, 0);
    ASSERT_EQ(g.count(), 38);
    for (int32_t i = 1; i <= 38; ++i) {
        // The arc's 37 pieces are equally long, so the climb of 10 is shared evenly: point 2 lies
        // at 100.27 and point 38 at 110.
        EXPECT_NEAR(heights[i - 1], 100 + 10.0 * (i - 1) / 37, 1e-4) << i;
        // A reference appears just where a polygon point is a point of the database, at both ends
        // of the arc. The points calculated in between have 0.
        EXPECT_EQ(references[i - 1], i == 1 ? a : i == 38 ? b : 0) << i;
    }
    // The entry right behind the last point is untouched, so the count has to be taken from the
    // header and not from the arrays.
    EXPECT_EQ(heights[38], -1);
    float tolerance = 0;
    LAG_PTOLR2(int16_t{1}, tolerance);
    EXPECT_FLOAT_EQ(tolerance, 0.001f);
}

// With each allocation refused in turn, the heights along an arc are either
// all there with status 0 or not asked for with a failure status; the line
// tolerance is 0.001 afterwards in every case, and nothing reaches a guard.
TEST_F(LinePolygon, HeightsUnderRefusedMemoryAreWholeOrAFailure) {
    const int32_t a = point(0, 0, 100), b = point(10, 0, 110);
    Line line;
    line.add(kStraight, a).add(kLeftSmall, b, 10).end();
    // The calculation may change the work area, so each pass starts from this untouched copy.
    const auto work = std::make_unique<sitelib::LineWork>(line.work());
    std::vector<float> heights;
    Generated g;
    int whole = 0;
    plat_test::allocation_walk(
        [&] {
            line.work() = *work;
            // Deliberately not 0.001: the check below can then tell that the call itself left the
            // setting at 0.001, even when it failed early.
            POLTOL(0.05f);
            heights.assign(4093, -1);
            g = Generated{};
            g.header.record = -1;
        },
        [&] {
            POLYHI_WC(int16_t{1}, heights.data(), nullptr, line.work(), g.header, g.polygon.data(), g.status);
            return int64_t{g.status};
        },
        [&](const plat_test::AllocStep& step, int64_t status) {
            EXPECT_EQ(step.guarded, 0);
            float tolerance = 0;
            LAG_PTOLR2(int16_t{1}, tolerance);
            EXPECT_FLOAT_EQ(tolerance, 0.001f);
            if (status != 0) {
                // A failure is acceptable just in a pass that had an allocation refused. Any other
                // non-zero status is an error of the routine.
                EXPECT_TRUE(step.refused);
                return;
            }
            ++whole;
            ASSERT_GT(g.count(), 2);
            // The count is taken as it comes and the heights are checked against it, the same even
            // sharing as in the test before.
            for (int32_t i = 1; i <= g.count(); ++i)
                EXPECT_NEAR(heights[i - 1], 100 + 10.0 * (i - 1) / (g.count() - 1), 1e-3) << i;
        });
    // Without one complete pass the walk would have checked nothing but failures.
    EXPECT_GT(whole, 0);
}

TEST_F(LinePolygon, HeightsOverARunTooShortToShareTakeTheEarlierHeight) {
    // A half circle over 0.005: 0.0079 along the polygon.
    const int32_t a = point(0, 0, 100), b = point(0.005, 0, 110);
    Line line;
    line.add(kStraight, a).add(kLeftSmall, b, 0).end();
    std::vector<float> heights(4093, -1);
    Generated g;
    POLYHI_WC(int16_t{1}, heights.data(), nullptr, line.work(), g.header, g.polygon.data(), g.status);
    ASSERT_EQ(g.status, 0);
    ASSERT_GT(g.count(), 3);
    EXPECT_EQ(heights[0], 100);
    for (int32_t i = 2; i < g.count(); ++i) EXPECT_EQ(heights[i - 1], 100) << i;
    EXPECT_EQ(heights[g.count() - 1], 110);
}

TEST_F(LinePolygon, HeightsAskedForNothingOrAfterAFailure) {
    Line line;
    line.add(kStraight, point(0, 0, 1)).add(kStraight, 4711).end();
    std::vector<float> heights(4093, -1);
    Generated g;
    POLYHI_WC(int16_t{1}, heights.data(), nullptr, line.work(), g.header, g.polygon.data(), g.status);
    // The status is 1 although the caller did not add the 512 that generate needs for it, so a gap
    // in the line is not hidden when heights are wanted. No height is written in that case.
    EXPECT_EQ(g.status, 1);  // an unreadable point, passed on
    EXPECT_EQ(heights[0], -1);

    Line plain;
    plain.add(kStraight, point(0, 0, 1)).add(kStraight, point(1, 0, 2)).end();
    // Mode 0 asks for neither heights nor references. The line itself is in order, so the status
    // -999 comes from the mode alone.
    POLYHI_WC(int16_t{0}, heights.data(), nullptr, plain.work(), g.header, g.polygon.data(), g.status);
    EXPECT_EQ(g.status, -999);
    EXPECT_EQ(heights[0], -1);
}

// Damaged definitions of every kind: the walk stays inside the work area
// and the polygon inside its 4091 points.
TEST_F(LinePolygon, DamagedDefinitionsNeverReachOutside) {
    std::vector<int32_t> refs;
    for (int i = 0; i < 6; ++i) refs.push_back(point(i * 3.0, (i % 3) * 2.0, i));
    // A fixed seed gives the same definitions in each run, so a round number in a failure message
    // is enough to find the case again.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a few steps, so they are dropped. The 24
        // bits that remain are cut into independent fields below.
        return seed >> 8;
    };
    const int rounds = velk_test::rounds(60, 3000);
    for (int r = 0; r < rounds; ++r) {
        Line line;
        sitelib::LineWork& w = line.work();
        const int words = 1 + static_cast<int>(next() % 60);
        for (int k = 1; k <= words; ++k) {
            const uint32_t v = next();
            int16_t value;
            // One word in five looks like a code word, one carries the low half of a real
            // reference, one is 0, and the remaining two fifths are arbitrary. The mix lets the
            // walk get past the first element often enough to reach the deeper branches.
            switch (v % 5) {
                case 0:
                    value = code_word(static_cast<int16_t>(1 + (v >> 4) % 10), static_cast<int16_t>((v >> 9) % 4),
                                      static_cast<int16_t>((v >> 11) & 1), static_cast<int16_t>((v >> 12) & 1));
                    break;
                case 1: value = static_cast<int16_t>(refs[(v >> 4) % refs.size()]); break;
                case 2: value = 0; break;
                default: value = static_cast<int16_t>(v >> 3); break;
            }
            line.set(k, value);
        }
        // Comes after the loop, since the loop may have put something else in word 2.
        line.set(2, static_cast<int16_t>(next() % 12));
        // The count is the true one, far too large in two cases, or an arbitrary one below 70 that
        // may cut an element in half or run past the words written.
        const int32_t counts[] = {words, 3300, 32767, static_cast<int32_t>(next() % 70)};
        w.word_count = static_cast<int16_t>(counts[next() % 4]);
        POLTOL(static_cast<float>((next() % 100) / 1000.0));
        // The storing mode, then the line mode plain, with 256, with 512 and with both.
        const int16_t modes[] = {0, 1, 257, 513, 769};
        const Generated g = generate(modes[next() % 5], line);
        ASSERT_LE(g.count(), 4091) << r;
        ASSERT_LE(w.word_count, 32767);
        ASSERT_LE(w.element_count, 1000);
        // An element may name point 1 even when the polygon ended up empty, hence the lower bound
        // of 1.
        for (int i = 0; i < w.element_count; ++i) ASSERT_LE(w.element_end[i], std::max<int16_t>(g.count(), 1)) << r;
        int16_t count = w.word_count, elements = 0;
        // The check routine walks the same damaged words. Its answer is not compared, because
        // coming back at all is the test; it gets copies of the counts that it may change.
        KPPRF(int16_t{0}, w.words, count, elements);
    }
}

// A suite of its own without the fixture, because the fixture's setup needs a heap and googletest
// does not allow TEST and TEST_F in one suite.
TEST(LinePolygonMemory, NoMemoryForTheSplineBuffers) {
    block::heap_reset();  // no heap: nothing can be allocated
    Line line;
    line.add(kStraight, 1).end();
    const Generated g = generate(kStoreMode, line);
    EXPECT_EQ(g.status, -2);
    EXPECT_EQ(g.count(), 0);
    // The definition comes back with its word count as it was, so the call can be repeated once
    // there is memory.
    EXPECT_EQ(line.work().word_count, line.next_word());
}

}  // namespace
