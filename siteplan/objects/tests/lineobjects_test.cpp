// Line and embankment objects on the record files of a layer: storing and
// reading lines with their point counters, element editing, checks,
// reversal, the polygon, searches, and embankment definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../cad/tests/draw_fixture.h"
#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "screen/textwin.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/objects.h"
#include "sitelib/objrecords.h"
#include "sitelib/refs.h"
#include "sitelib/search.h"
#include "sitelib/settings.h"
#include "velk/le.h"
#include "layer_fixture.h"

namespace {

// Drives line and embankment objects through their handle calls against real record files of layer
// 3 and checks what ends up stored. A typical test takes a handle from object(), fills its element
// table with append(), stores it with LP_DAOSHR, and reads the record back through a second
// object, so the check sees the file and not the first object's memory. The objects of a test
// share its record files and the point counters, so record numbers and counter values depend on
// the order of the writes before them. Handles are given back with LP_DAOZU; tests that look for
// leftovers compare live_objects() before and after a call.
const int16_t k0 = 0;

// With a point number the element refers to the point database and kind becomes 1; without one it
// stands on its own x and y with kind 0. Callers that pass a point may leave x and y at 0, since
// the coordinates then come from the point.
sitelib::LineElement element(int16_t type, double x, double y, double radius = 0.0, int32_t point = 0) {
    sitelib::LineElement e{};
    e.reference = point;
    e.kind = point > 0 ? int16_t{1} : int16_t{0};
    e.code = -32768;
    e.type = type;
    e.radius = radius;
    e.x = x;
    e.y = y;
    return e;
}

// Reads the element types in order, numbering the elements from 1 to the count that query 1000
// gives.
std::vector<int16_t> types(int16_t line) {
    std::vector<int16_t> out;
    for (int32_t k = 1; k <= LP_DAOINFO(int16_t{1000}, line); ++k) {
        sitelib::LineElement e{};
        // EXPECT and not ASSERT: a fatal gtest assertion needs a function returning void, and this
        // one returns the vector.
        EXPECT_EQ(LP_LINELES(k0, line, k, e), 0);
        out.push_back(int16_t{e.type});
    }
    return out;
}

// Binds the fixture to a layer named WEGE; its number is 3, set in LayerTest::SetUp, and the tests
// use that number wherever they address the record files directly.
class SiteLineObjects : public objects_test::LayerTest {
  protected:
    SiteLineObjects() : LayerTest("WEGE") {}
    // Element number 0 makes LP_LINESHR append, so the elements keep the order of the list. The
    // mode is passed through; 256 changes how the points are counted. A failed ASSERT here ends
    // the helper, not the test that called it.
    static void append(int16_t line, const std::vector<sitelib::LineElement>& es, int16_t mode = 0) {
        for (const auto& e : es) ASSERT_EQ(LP_LINESHR(mode, line, 0, e), 0);
    }
};

TEST_F(SiteLineObjects, NewLinesCountTheirPointsOnceOrTwice) {
    // The first point has the height 5, the second is made without one; the height check at the
    // end of the test depends on this difference.
    const int32_t p1 = point(0.0, 0.0, 5.0), p2 = point(10.0, 0.0);
    struct Case {
        // The rise of a point's counter over the append and the first store together: 2 with mode
        // 0, 1 with mode 256.
        int16_t append_mode;
        int16_t raised;
    } const cases[] = {{0, 2}, {256, 1}};
    for (const Case& c : cases) {
        const int16_t line = object(LP_LINNEU);
        // Read again in each pass and before the append, because the records of earlier passes
        // stay in the file and keep their share of the counters.
        const int16_t c1 = counter(p1), c2 = counter(p2);
        append(line, {element(1, 0, 0, 0, p1), element(1, 0, 0, 0, p2)}, c.append_mode);
        ASSERT_EQ(LP_DAOSHR(k0, line), 0);
        EXPECT_EQ(counter(p1), c1 + c.raised) << c.append_mode;
        EXPECT_EQ(counter(p2), c2 + c.raised) << c.append_mode;
        ASSERT_EQ(LP_DAOSHR(k0, line), 0);  // a rewrite counts nothing
        EXPECT_EQ(counter(p1), c1 + c.raised);
        LP_DAOZU(k0, line);
    }
    // The stored line reads back with its points and the heights of the
    // point database (0 for a point without one).
    const int16_t line = object(LP_LINNEU);
    // Releasing a handle leaves its record in the file: record 1 comes from the mode 0 pass,
    // record 2 from the mode 256 pass.
    ASSERT_EQ(LP_DAOLES(k0, line, 2), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1000}, line), 2);
    sitelib::LineElement e{};
    // Element 2 was appended with x = 0; the 10 read here is the x of point p2, so the read fills
    // in the coordinates from the point database.
    ASSERT_EQ(LP_LINELES(int16_t{1}, line, 2, e), 0);
    EXPECT_EQ(int32_t{e.reference}, p2);
    EXPECT_DOUBLE_EQ(double{e.x}, 10.0);
    double used = 0.0;
    ASSERT_EQ(LP_LINRECH(k0, line, 0.001, used), 0);
    // Three doubles per point: index 2 is the height of the first point, 3 the x and 5 the height
    // of the second.
    double xyz[6] = {};
    int32_t n = 0;
    ASSERT_EQ(LP_LINKLPLES(k0, line, xyz, n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(xyz[2], 5.0);
    EXPECT_DOUBLE_EQ(xyz[3], 10.0);
    EXPECT_DOUBLE_EQ(xyz[5], 0.0);
    LP_DAOZU(k0, line);
}

TEST_F(SiteLineObjects, MissingPolygonIsComputedAgain) {
    const int16_t line = object(LP_LINNEU);
    append(line,
           {element(1, 0, 0, 0, point(1, 1)), element(1, 0, 0, 0, point(4, 5)), element(1, 0, 0, 0, point(4, 9))});
    // Six bytes attached to the line. They must survive the loss of the polygon record, as they
    // are read back below from the same stored line.
    uint8_t appendix[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(LP_LINAHSHR(k0, line, velk::to_addr(appendix), 6), 0);
    ASSERT_EQ(LP_DAOSHR(k0, line), 0);
    int16_t layer = 3;
    const uint8_t none = 0;
    // Type 101 is the layer's polygon file, kept apart from the line definitions of type 1. Mode
    // 10 gives the handle of a file that is already open and does not open one itself.
    const int16_t polygons = MDVERW(int16_t{10}, int16_t{101}, layer, none);
    ASSERT_GT(polygons, 0);
    // Removes the polygon under the stored line without telling the line object. The definition
    // record 1 stays, which is the state the rest of the test needs.
    ASSERT_EQ(MDB_LOE(k0, polygons, int32_t{1}), 0);

    const int16_t other = object(LP_LINNEU);
    ASSERT_EQ(LP_DAOLES(k0, other, 1), 0);
    // Reading the record succeeds without its polygon and leaves 0 polygon points; the next call
    // for coordinates computes them from the elements.
    EXPECT_EQ(LP_DAOINFO(int16_t{1001}, other), 0);
    // Two doubles per point here, so index 2 is the x of the second point (4, 5) and index 5 the y
    // of the third point (4, 9).
    double xy[6] = {};
    int32_t n = 0;
    ASSERT_EQ(LP_LINKLPL2D(k0, other, xy, n), 0);
    ASSERT_EQ(n, 3);
    EXPECT_DOUBLE_EQ(xy[2], 4.0);
    EXPECT_DOUBLE_EQ(xy[5], 9.0);
    uint8_t back[8] = {};
    int32_t length = 0;
    // The buffer offers 8 bytes and 6 were stored: the length handed back is the stored one, not
    // the size of the buffer.
    EXPECT_EQ(LP_LINAHLES(k0, other, velk::to_addr(back), 8, length), 0);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(std::memcmp(back, appendix, 6), 0);
    EXPECT_EQ(LP_DAOOBJV(k0, line, other), 1);
    LP_DAOZU(k0, line);
    LP_DAOZU(k0, other);
}

// Lines and embankments share their copy and walk steps: each stays within
// its own class and walks its own file.
TEST_F(SiteLineObjects, CopiesStayWithinTheirClassAndWalksSeeTheirRecords) {
    const int16_t line = object(LP_LINNEU), boe = object(LP_BOENEU);
    // Comparing across classes answers 0, a plain "not equal", while copying across classes is
    // refused with -1. Copying an object onto itself is refused as well.
    EXPECT_EQ(LP_DAOOBJV(k0, line, boe), 0);
    EXPECT_EQ(LP_DAOOBJK(k0, line, boe), -1);
    EXPECT_EQ(LP_DAOOBJK(k0, boe, line), -1);
    EXPECT_EQ(LP_DAOOBJK(k0, line, line), -1);
    for (const int16_t h : {line, boe}) {
        const int32_t copy = LP_DAOOBJNK(k0, h);
        ASSERT_GT(copy, 0);
        EXPECT_EQ(LP_DAOOBJV(k0, h, static_cast<int16_t>(copy)), 1) << h;
        // Mode 2 of LP_DAOZCHK sets the value and mode 1 reads it. The variable goes back to 0 in
        // between so that a read which stores nothing cannot pass with the old 5.
        int16_t mode = 5;
        EXPECT_EQ(LP_DAOZCHK(int16_t{2}, h, mode), 0);
        mode = 0;
        EXPECT_EQ(LP_DAOZCHK(int16_t{1}, h, mode), 0);
        EXPECT_EQ(mode, 5) << h;
        EXPECT_LT(LP_DAOIDX(k0, h, 0), 0) << h;  // no record yet
        LP_DAOZU(k0, static_cast<int16_t>(copy));
    }
    // Two passes give records 1 and 2 from one handle. Without the clear the second LP_DAOSHR
    // would rewrite the record still held.
    for (int i = 0; i < 2; ++i) {
        append(line, {element(1, 0, 0, 0, point(i, 1)), element(1, 0, 0, 0, point(i, 5))}, 256);
        ASSERT_EQ(LP_DAOSHR(k0, line), 0);
        // Cleared but bound: the next write makes a new record.
        ASSERT_EQ(LP_DAOCLR(int16_t{1}, line), 0);
    }
    // The walk takes a record number and answers the next one: 0 gives the first record, 1 gives
    // 2, and after the last the answer is negative.
    EXPECT_EQ(LP_DAOIDX(k0, line, 0), 1);
    EXPECT_EQ(LP_DAOIDX(k0, line, 1), 2);
    EXPECT_LT(LP_DAOIDX(k0, line, 2), 0);
    EXPECT_LT(LP_DAOIDX(k0, boe, 0), 0);  // lines are not embankments
    LP_DAOZU(k0, line);
    LP_DAOZU(k0, boe);
}

TEST_F(SiteLineObjects, ShortLinesAreRefusedAndNewLinesChecked) {
    const int16_t line = object(LP_LINNEU);
    // A single element makes no line. The point number 99998 does not exist in the database
    // either, but the count of one is already enough for the refusal.
    append(line, {element(1, 0, 0, 0, 99998)}, 256);
    EXPECT_EQ(LP_DAOSHR(k0, line), -1);
    EXPECT_EQ(LP_DAOINFO(int16_t{20}, line), 0);
    // Two points the point database does not have give no polygon: nothing
    // is written.
    append(line, {element(1, 0, 0, 0, 99999)}, 256);
    EXPECT_EQ(LP_DAOSHR(k0, line), -1);
    EXPECT_EQ(LP_DAOINFO(int16_t{20}, line), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1002}, line), 0);
    // Empties the element table so that the same handle can be used again; the refused elements
    // would otherwise stay in front of the new ones.
    ASSERT_EQ(LP_LINELLO(k0, line, 1, 2), 0);
    // A first element of type 3 is stored as a straight.
    append(line, {element(3, 0, 0, 4.0), element(1, 5, 0)});
    ASSERT_EQ(LP_DAOSHR(k0, line), 0);
    // A second object reads the record, so the types compared are those written to the file.
    const int16_t other = object(LP_LINNEU);
    ASSERT_EQ(LP_DAOLES(k0, other, 1), 0);
    EXPECT_EQ(types(other), (std::vector<int16_t>{1, 1}));
    LP_DAOZU(k0, line);
    LP_DAOZU(k0, other);
}

TEST_F(SiteLineObjects, ElementTableLimitsAndSteps) {
    const int16_t line = object(LP_LINNEU);
    EXPECT_EQ(LP_LINEIDX(k0, line, 0), -1);  // no elements
    // Fills the table to its limit of 1000 elements; the next append is answered with -3 and adds
    // nothing.
    for (int32_t k = 0; k < 1000; ++k) ASSERT_EQ(LP_LINESHR(k0, line, 0, element(1, k, 0)), 0) << k;
    EXPECT_EQ(LP_LINESHR(k0, line, 0, element(1, 0, 1)), -3);
    EXPECT_EQ(LP_LINESHR(int16_t{1}, line, 0, element(1, 0, 1)), -1);  // an append with an operation
    EXPECT_EQ(LP_LINELLO(k0, line, 1000, 4), 0);                       // swapped, 997 deleted
    EXPECT_EQ(LP_DAOINFO(int16_t{1000}, line), 3);
    struct Step {
        int16_t mode;
        // Mode 0 steps forward and mode 1 backward, with -250 at either end of the table. With 3
        // elements left, going back from 9 answers 3: a start beyond the end lands on the last
        // element.
        int32_t from, answer;
    } const steps[] = {{0, 1, 2}, {0, 3, -250}, {1, 1, -250}, {1, 3, 2}, {1, 9, 3}};
    for (const Step& s : steps) EXPECT_EQ(LP_LINEIDX(s.mode, line, s.from), s.answer) << s.mode << " " << s.from;
    sitelib::LineElement e{};
    // With 3 elements left, element 4 does not exist, and each call has its own answer for that:
    // -1 for the read, -2 for the write, -99 for the delete.
    EXPECT_EQ(LP_LINELES(k0, line, 4, e), -1);
    EXPECT_EQ(LP_LINESHR(k0, line, 4, e), -2);
    EXPECT_EQ(LP_LINELOE(k0, line, 4), -99);
    LP_DAOZU(k0, line);
}

// A stored line whose elements are all deleted, one by one or as a range,
// hands out no coordinates, in three dimensions or two.
TEST_F(SiteLineObjects, AnEmptiedLineHandsOutNoCoordinates) {
    const int16_t line = object(LP_LINNEU);
    append(line, {element(1, 0, 0), element(1, 5, 0), element(1, 5, 5)});
    ASSERT_EQ(LP_DAOSHR(k0, line), 0);
    const int32_t record = LP_DAOINFO(int16_t{1}, line);
    for (const bool range : {false, true}) {
        SCOPED_TRACE(range ? "range" : "one by one");
        // Reads the record again in each pass. The deletes below change the held object and not
        // the file, so the second pass starts with all three elements.
        ASSERT_EQ(LP_DAOLES(k0, line, record), 0);
        double xyz[9] = {};
        int32_t n = 0;
        // Has the polygon filled with 3 points before the deletes; otherwise the test could not
        // tell a polygon dropped with its elements from one that was never there.
        ASSERT_EQ(LP_LINKLPLES(k0, line, xyz, n), 0);
        ASSERT_EQ(n, 3);
        if (range) {
            ASSERT_EQ(LP_LINELLO(k0, line, 1, 3), 0);
        } else {
            // Deletes element 1 three times because the remaining elements move up after each
            // delete.
            for (int k = 0; k < 3; ++k) ASSERT_EQ(LP_LINELOE(k0, line, 1), 0);
        }
        // Starts at -1 so that a call which leaves n alone fails the check for 0.
        n = -1;
        EXPECT_EQ(LP_LINKLPLES(k0, line, xyz, n), 0);
        EXPECT_EQ(n, 0);
        n = -1;
        EXPECT_EQ(LP_LINKLPL2D(k0, line, xyz, n), 0);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(LP_DAOINFO(int16_t{1001}, line), 0);
    }
    LP_DAOZU(k0, line);
}

TEST_F(SiteLineObjects, DeleteKeepsTheCountersWhenTheDefinitionStays) {
    const int32_t p1 = point(0.0, 0.0), p2 = point(5.0, 5.0);
    const int16_t line = object(LP_LINNEU);
    append(line, {element(1, 0, 0, 0, p1), element(1, 0, 0, 0, p2)}, 256);
    ASSERT_EQ(LP_DAOSHR(k0, line), 0);
    // Taken after the store, so it already contains the count of this first line.
    const int16_t c1 = counter(p1);
    // Another object deletes the line without counting; this one's delete
    // then fails and leaves the points counted.
    const int16_t other = object(LP_LINNEU);
    // Mode 1 deletes the record without lowering the point counters. The other object holds
    // nothing at this moment; it names record 1 directly.
    ASSERT_EQ(LP_DAOLOE(int16_t{1}, other, 1), 0);
    // Record 0 means the held one. Its record is gone, the delete fails, and the counters must
    // stay, since they may fall only together with a record really deleted. The failure also drops
    // the hold, hence the -1 of the next call.
    EXPECT_LT(LP_DAOLOE(k0, line, 0), 0);
    EXPECT_EQ(counter(p1), c1);
    EXPECT_EQ(LP_DAOLOE(k0, line, 0), -1);  // nothing held any more

    // The new line counts its points on top of the count the lost record left behind: c1 + 1 after
    // the store, and c1 again once this record is deleted with counting.
    append(line, {element(1, 0, 0, 0, p1), element(1, 0, 0, 0, p2)}, 256);
    ASSERT_EQ(LP_DAOSHR(k0, line), 0);
    EXPECT_EQ(counter(p1), c1 + 1);
    // Deletes through an object that does not hold the record, with mode 0. The points of the
    // named record are counted down all the same, so they do not depend on what the deleting
    // object held.
    ASSERT_EQ(LP_DAOLOE(k0, other, LP_DAOINFO(int16_t{1}, line)), 0);
    EXPECT_EQ(counter(p1), c1);
    EXPECT_EQ(LP_DAOINFO(int16_t{20}, line), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1002}, line), 0);
    LP_DAOZU(k0, line);
    LP_DAOZU(k0, other);
}

// Checks the element types after a reversal or a check. A type belongs to the stretch that leads
// to its element, so reversing shifts it to the other end of the stretch.
TEST_F(SiteLineObjects, ReversalAndCheck) {
    enum Op { kReverse, kCheck };
    struct Case {
        // Traced for {1, 2, 1}: the stretches are 2 then 1, backwards 1 then 2, and the arc turns
        // from 2 into 4, so behind the first element's 1 stand 1 and 4. In {1, 6, 8, 7} the order
        // 7, 8, 6 becomes 6, 8, 7 because 6 and 7 change places, as 3 and 5 do. The check turns a
        // first element into type 1, an 8 with no 8 or 7 after it into 1, and the last of two 8s
        // into 9.
        std::vector<int16_t> in;
        Op op;
        std::vector<int16_t> out;
    } const cases[] = {
        {{1, 2, 1}, kReverse, {1, 1, 4}},
        {{1, 6, 8, 7}, kReverse, {1, 6, 8, 7}},
        {{1, 6, 8, 7}, kCheck, {1, 6, 8, 7}},
        {{1, 3, 1, 5}, kReverse, {1, 3, 1, 5}},
        {{1, 8, 1}, kCheck, {1, 1, 1}},
        {{1, 8, 8}, kCheck, {1, 8, 9}},
        {{4, 1}, kCheck, {1, 1}},
    };
    for (const Case& c : cases) {
        const int16_t line = object(LP_LINNEU);
        // The x of an element is its index, so after the reversal the first element must carry the
        // x of the last: 2 for three elements, 3 for four.
        for (size_t i = 0; i < c.in.size(); ++i)
            ASSERT_EQ(LP_LINESHR(k0, line, 0, element(c.in[i], static_cast<double>(i), 0, 3.0)), 0);
        ASSERT_EQ(c.op == kReverse ? LP_LINEDREH(k0, line) : LP_LINPRF(k0, line), 0);
        EXPECT_EQ(types(line), c.out) << (c.op == kReverse ? "reverse " : "check ") << c.in.size();
        if (c.op == kReverse) {
            sitelib::LineElement first{};
            ASSERT_EQ(LP_LINELES(k0, line, 1, first), 0);
            EXPECT_DOUBLE_EQ(double{first.x}, static_cast<double>(c.in.size() - 1));
            EXPECT_EQ(int16_t{first.code}, -32768);
        }
        LP_DAOZU(k0, line);
    }
}

TEST_F(SiteLineObjects, RectangleEdgesInsideAndOutside) {
    const int16_t line = object(LP_LINNEU);
    // The last corner is not joined back to the first by an element; the test of a point closes
    // the outline itself, along x = 0 from (0, 10) to (0, 0).
    append(line, {element(1, 0, 0), element(1, 10, 0), element(1, 10, 10), element(1, 0, 10)});
    struct Case {
        double x, y;
        // Points on the left and lower edges count as inside, those on the right and upper edges
        // as outside. Of two rectangles sharing an edge, a point along that edge thus falls in
        // one.
        int32_t inside;
    } const cases[] = {{0, 5, 1}, {5, 0, 1}, {10, 5, 0}, {5, 10, 0}, {5, 5, 1}, {15, 5, 0}, {-1, 5, 0}};
    for (const Case& c : cases) EXPECT_EQ(LP_LINPKIPOL(k0, line, c.x, c.y), c.inside) << c.x << " " << c.y;
    LP_DAOZU(k0, line);
}

TEST_F(SiteLineObjects, ArcsAndToleranceRetries) {
    // An arc of radius 0.0005 joins its points straight.
    const int16_t line = object(LP_LINNEU);
    // Points 10 apart need a radius of at least 5 for an arc to reach both. With 0.0005 no such
    // arc exists and the polygon is just the two end points.
    append(line, {element(1, 0, 0), element(2, 10, 0, 0.0005)});
    double used = 0.0;
    ASSERT_EQ(LP_LINRECH(k0, line, 0.001, used), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1001}, line), 2);
    // A circle of radius 5000 needs more than 4091 points at 0.001.
    ASSERT_EQ(LP_LINELLO(k0, line, 1, 2), 0);
    // For a chord at most 0.001 away from a circle of radius 5000 the step is 2 * acos(1 - 0.001 /
    // 5000), about 0.001265 rad, which makes roughly 4967 points for the full circle. At 0.002 it
    // is roughly 3512, which fits the limit.
    const double r = 5000.0;
    append(line,
           {element(1, r, 0), element(2, 0, r, r), element(2, -r, 0, r), element(2, 0, -r, r), element(2, r, 0, r)});
    ASSERT_EQ(LP_LINRECH(k0, line, 0.001, used), 0);
    EXPECT_GE(used, 0.002);
    // A whole base 2 logarithm of used / 0.001 means the tolerance was raised by doubling: 0.002,
    // 0.004 and so on, with no values between.
    EXPECT_DOUBLE_EQ(std::log2(used / 0.001), std::round(std::log2(used / 0.001)));
    const int32_t n = LP_DAOINFO(int16_t{1001}, line);
    EXPECT_GT(n, 1000);
    EXPECT_LE(n, sitelib::kLineMaxPoints);
    // The arc points lie on the circle; the end points are the elements'.
    std::vector<double> xy(static_cast<size_t>(2 * n));
    int32_t got = 0;
    ASSERT_EQ(LP_LINKLPL2D(k0, line, xy.data(), got), 0);
    // The deviation allowed is the tolerance really used, not the 0.001 asked for, since the
    // polygon was computed with the larger one.
    for (int32_t i = 0; i < got; ++i) EXPECT_NEAR(std::hypot(xy[2 * i], xy[2 * i + 1]), r, used) << i;
    EXPECT_DOUBLE_EQ(xy[2 * (got - 1)], r);
    // The nearest element of a point by the middle of an arc: the arc, and
    // the nearer of its two points.
    int32_t e1 = 0, e2 = 0;
    // The first quarter runs from angle 0 to about 1.571, from element 1 to element 2. At 0.3 the
    // start is nearer, so e2 is 1; at 1.3 the end is nearer, so e2 is 2. The answer e1 is 2 both
    // times, the element that carries the arc. The added 1.0 puts the point slightly off the
    // circle.
    const double a = 0.3;  // nearer the start of the first quarter
    ASSERT_EQ(LP_LINESUKO(k0, line, r * std::cos(a) + 1.0, r * std::sin(a), e1, e2), 0);
    EXPECT_EQ(e1, 2);
    EXPECT_EQ(e2, 1);
    ASSERT_EQ(LP_LINESUKO(k0, line, r * std::cos(1.3), r * std::sin(1.3), e1, e2), 0);
    EXPECT_EQ(e1, 2);
    EXPECT_EQ(e2, 2);
    EXPECT_EQ(LP_LINESUKO(int16_t{1}, line, 0.0, 0.0, e1, e2), -1);
    LP_DAOZU(k0, line);
}

TEST_F(SiteLineObjects, SearchFindsTheNearestStoredOrEditedLine) {
    // Makes the fixture's layer 3 the active one, where a search with mode 0 looks.
    int16_t active = 3;
    LAG_ISCHI(int16_t{2}, active);
    const int16_t line = object(LP_LINNEU);
    for (double y : {10.0, 12.0}) {
        append(line, {element(1, 0, y), element(1, 20, y)});
        ASSERT_EQ(LP_DAOSHR(k0, line), 0);
        // Clears the elements and the hold on the record, so the second pass appends to an empty
        // table and stores record 2.
        ASSERT_EQ(LP_DAOCLR(int16_t{1}, line), 0);
    }
    // A hit loads the found line into the searching object, which is why its held record number
    // tells which line was found: y = 11.9 is nearest to record 2 at 12, y = 10.1 to record 1 at
    // 10.
    EXPECT_EQ(LP_DAOSUKO(k0, line, 5.0, 11.9), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1}, line), 2);
    EXPECT_EQ(LP_DAOSUKO(k0, line, 5.0, 10.1), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1}, line), 1);
    // An edited line moved away is found where it is now, not where it is
    // stored.
    const int16_t edited = object(LP_LINNEU);
    ASSERT_EQ(LP_DAOLES(k0, edited, 2), 0);
    // Operation 2 overwrites the coordinates of an existing element; 256 is added to it as in the
    // appends. The changes stay in the object and are not stored.
    ASSERT_EQ(LP_LINESHR(int16_t{256 + 2}, edited, 1, element(1, 0, 30)), 0);
    ASSERT_EQ(LP_LINESHR(int16_t{256 + 2}, edited, 2, element(1, 20, 30)), 0);
    // Registers the object as being edited. From here on a search takes record 2 from this object
    // instead of from the file.
    ASSERT_EQ(LP_DAOAKTNEU(k0, edited), 0);
    // The stored state of record 2 would be 0.1 away, yet record 1 at a distance of 1.9 is found:
    // an edited record is not looked at in its stored place as well.
    EXPECT_EQ(LP_DAOSUKO(k0, line, 5.0, 11.9), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1}, line), 1);
    EXPECT_EQ(LP_DAOSUKO(k0, line, 5.0, 29.9), 0);
    sitelib::LineElement e{};
    ASSERT_EQ(LP_LINELES(k0, line, 1, e), 0);
    EXPECT_DOUBLE_EQ(double{e.y}, 30.0);
    LP_DAOZU(k0, edited);
    LP_DAOZU(k0, line);
}

// Counts the handles from 1 to 399 that have an address. A difference between two counts shows
// objects left behind or removed, as long as the handles stay under 400.
int32_t live_objects() {
    int32_t n = 0;
    for (int16_t h = 1; h < 400; ++h) {
        velk::addr32_t at = 0;
        if (POZ_ZEIG(h, at) >= 0 && at != 0) ++n;
    }
    return n;
}

// The show dialog lists the elements under their whole headings: each
// column as wide as its field and a blank, or as its heading.
TEST_F(SiteLineObjects, ShowListsTheElementsWithTheirPoints) {
    const int16_t line = object(LP_LINNEU);
    EXPECT_EQ(LP_DAOZEIG(k0, line), -1);  // no elements
    // The arc has radius 7.5 over a chord of 10, so it can be drawn, and 7.500 is a text that no
    // other column shows here.
    append(line, {element(1, 0, 0, 0, point(0, 0)), element(2, 0, 0, 7.5, point(10, 0))}, 256);
    // The screen as displayed, not the window's own cells: at the start,
    // then with the columns moved right to their end.
    const auto screen_text = [] {
        std::string out;
        for (int16_t r = 0; r < 25; ++r) {
            for (int16_t c = 0; c < 80; ++c) {
                // A cell the screen does not give becomes a blank, so each row keeps its 80
                // characters and columns stay in line.
                uint8_t ch = ' ';
                uint16_t attribute = 0;
                out += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
            }
            out += "\n";
        }
        return out;
    };
    constexpr int kRight = 16;
    std::string shown, moved;
    // The script sends 16 Right keys and Esc, 17 in all, and there are as many steps: the first
    // sees the untouched table, 15 pass by, and the last sees it after all 16 moves, before Esc
    // closes it.
    dialog_test::steps().push_back([&](const dialog_test::Seen&) { shown = screen_text(); });
    for (int i = 1; i < kRight; ++i) dialog_test::steps().push_back([](const dialog_test::Seen&) {});
    dialog_test::steps().push_back([&](const dialog_test::Seen&) { moved = screen_text(); });
    std::string keys;
    for (int i = 0; i < kRight; ++i) keys += "<Right>\n";
    script(keys + "<Esc>");
    // Counted with the line already made, so an equal count afterwards means the dialog removed
    // what it created.
    const int32_t before = live_objects();
    EXPECT_EQ(LP_DAOZEIG(k0, line), 0);
    EXPECT_NE(shown.find("Liniendefinition"), std::string::npos) << shown;
    for (const char* heading : {"Punktnummer", "Punktkode", "Elementkode", "Verbindungsart", "unterbrochen"})
        EXPECT_NE(shown.find(heading), std::string::npos) << heading << "\n" << shown;
    EXPECT_NE(shown.find("L1 "), std::string::npos) << shown;
    EXPECT_NE(shown.find("L2 "), std::string::npos) << shown;
    EXPECT_NE(moved.find("Radius"), std::string::npos) << moved;
    EXPECT_NE(moved.find("7.500"), std::string::npos) << moved;
    EXPECT_EQ(live_objects(), before);  // the table and its fields are gone
    LP_DAOZU(k0, line);
}

// The table's button row: "Daten" opens the line mask, "Kodetabelle" its
// two code tables, "Abbruch" ends the show; nothing is written.
TEST_F(SiteLineObjects, ShowButtonsAnswerTheirKeys) {
    const int16_t line = object(LP_LINNEU);
    append(line, {element(1, 0, 0, 0, point(0, 0)), element(1, 0, 0, 0, point(10, 0))}, 256);
    const auto all = [](const dialog_test::Seen& s) {
        std::string rows;
        for (const std::string& r : s.rows) rows += r + "\n";
        return rows;
    };
    // Looks for the label in the rows and clicks it there. The search begins at -1 and includes
    // s.height, one row above and one below the rows 0 to height - 1. A label not found is
    // reported as a failure, and the step goes on without a click.
    const auto click = [](const dialog_test::Seen& s, const std::string& label) {
        for (int r = -1; r <= s.height; ++r)
            if (s.row(r).find(label) != std::string::npos) return dialog_test::DialogTest::click_label(s, r, label);
        ADD_FAILURE() << label << " not seen";
    };
    std::string table, mask, pulldown;
    // The steps run in the order they are queued: the table, the mask opened by Daten, the table
    // again, the code table choice, and the table a last time for Abbruch. Each Escape returns to
    // the table, which the next step expects. They write into the strings above by reference, so
    // those must outlive the dialog.
    auto& steps = dialog_test::steps();
    steps.push_back([&](const dialog_test::Seen& s) {
        table = all(s);
        click(s, "Daten");
    });
    steps.push_back([&](const dialog_test::Seen& s) {
        mask = all(s);
        dialog_test::DialogTest::post_key(plat::Key::kEscape);
    });
    steps.push_back([&](const dialog_test::Seen& s) { click(s, "Kodetabelle"); });
    steps.push_back([&](const dialog_test::Seen& s) {
        pulldown = all(s);
        dialog_test::DialogTest::post_key(plat::Key::kEscape);
    });
    steps.push_back([&](const dialog_test::Seen& s) { click(s, "Abbruch"); });
    const int32_t records = LP_DAOINFO(int16_t{20}, line);
    EXPECT_EQ(LP_DAOZEIG(k0, line), 0);
    // An empty queue proves that each expected window came up; a step left over would mean the
    // show ended early.
    EXPECT_TRUE(steps.empty());
    for (const char* label : {"Abbruch", "Daten", "Kodetabelle", "Drucken"})
        EXPECT_NE(table.find(label), std::string::npos) << label << "\n" << table;
    EXPECT_NE(mask.find("Linienparameter"), std::string::npos) << mask;
    EXPECT_NE(mask.find("Linienpunkte"), std::string::npos) << mask;
    EXPECT_NE(pulldown.find("Punktkodes"), std::string::npos) << pulldown;
    EXPECT_NE(pulldown.find("Linienkodes"), std::string::npos) << pulldown;
    EXPECT_EQ(LP_DAOINFO(int16_t{20}, line), records);
    LP_DAOZU(k0, line);
}

// The layer is named by its number, which is not its place in the layer
// table: layer 3 is the table's first record.
TEST_F(SiteLineObjects, HandOverTakesTheLayerByItsNumber) {
    const int16_t line = object(LP_LINNEU);
    append(line, {element(1, 0, 0), element(1, 10, 0), element(1, 10, 10)});
    ASSERT_EQ(LP_DAOSHR(k0, line), 0);
    const int32_t record = LP_DAOINFO(int16_t{1}, line);
    ASSERT_GT(record, 0);
    // Released before the count, so that the two additional objects found below can only come from
    // the hand-over.
    LP_DAOZU(k0, line);
    const int32_t before = live_objects();
    const int32_t number = KON_LP_LINSA(k0, int16_t{3}, record, 0);
    ASSERT_GT(number, 0);
    // The hand-over keeps a line object and a layer object of its own as long as its result
    // exists; KON_LOSCH must release both with it.
    EXPECT_EQ(live_objects(), before + 2);  // its line and layer objects
    KON_LOSCH(int16_t{1}, static_cast<int16_t>(number));
    EXPECT_EQ(live_objects(), before);
}

TEST_F(SiteLineObjects, HandOverOfAClosedLayerLeavesNothingBehind) {
    const int32_t before = live_objects();
    // Layer 1 has no open files in this test. The call fails after it may already have made
    // objects, so the count must be back where it was.
    EXPECT_LT(KON_LP_LINSA(k0, int16_t{1}, 1, 0), 0);
    EXPECT_EQ(live_objects(), before);
    // A layer number of 0 and a last argument of -1 are refused with -1.
    EXPECT_EQ(KON_LP_LINSA(k0, int16_t{0}, 1, 0), -1);
    EXPECT_EQ(KON_LP_LINSA(k0, int16_t{1}, 1, -1), -1);
    EXPECT_EQ(live_objects(), before);
}

// A layer whose record files the table knows but holds closed: the
// searches, the hand-over and the group highlight find nothing there and
// leave every file closed; only the member groups of a group open theirs.
TEST_F(SiteLineObjects, SearchesHandOverAndHighlightsOpenNoClosedFile) {
    int16_t active = 3, shown = (1 << 1) | (1 << 2), flags = 16 | 1, type = 1;
    LAG_ISCHI(int16_t{2}, active);
    LAG_DFLAG(int16_t{2}, shown);
    LAG_GFLAG(int16_t{2}, flags);
    LAG_IDART(int16_t{2}, type);
    // The line is stored while its files are open. The record exists on disk afterwards, so a
    // search that opened the file would find it.
    const int16_t line = object(LP_LINNEU);
    append(line, {element(1, 0, 10), element(1, 20, 10)});
    ASSERT_EQ(LP_DAOSHR(k0, line), 0);
    const int32_t record = LP_DAOINFO(int16_t{1}, line);
    ASSERT_GT(record, 0);
    int16_t layer = 3;
    // Mode 1 opens the group file, type 2, creating it when missing; the group stored in it is
    // used for the highlight at the end.
    const int16_t groups = MDVERW(int16_t{1}, int16_t{2}, layer, uint8_t{0});
    ASSERT_GT(groups, 0);
    sitelib::GroupRecord g{};
    g.x = 10.0;
    g.y = 10.0;
    int16_t group = 0;
    ASSERT_EQ(OBJ_SHR32(k0, groups, group, int16_t{0}, g), 0);
    int16_t result = 0;
    // Closes the record files of layer 3. The check on open_files() below confirms it before the
    // calls under test run.
    SCH_MD_ALLE(k0, int16_t{3}, result);
    // Gives one character for each of the types 1, 101 and 2, "o" for open and "-" for closed. It
    // asks with mode 10, which opens nothing, as the test would otherwise change what it measures.
    const auto open_files = [] {
        std::string s;
        for (const int16_t t : {int16_t{1}, int16_t{101}, int16_t{2}}) {
            int16_t l = 3;
            s += MDVERW(int16_t{10}, t, l, uint8_t{0}) > 0 ? 'o' : '-';
        }
        return s;
    };
    ASSERT_EQ(open_files(), "---");

    // The answer 1 means nothing found and is not an error, although the stored line lies only 0.1
    // from the search point.
    EXPECT_EQ(LP_DAOSUKO(k0, line, 5.0, 10.1), 1) << "a closed file holds nothing to find";
    EXPECT_EQ(open_files(), "---") << "LP_DAOSUKO";
    EXPECT_LT(KON_LP_LINSA(k0, int16_t{3}, record, 0), 0);
    EXPECT_EQ(open_files(), "---") << "KON_LP_LINSA";
    sitelib::ObjectRef found{};
    auto work = std::make_unique<sitelib::LineSearchWork>();
    std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
    // The status starts at -9, a value the search is not expected to give, so a call that leaves
    // it untouched fails.
    int16_t header[5] = {}, status = -9;
    for (const int16_t mode : {int16_t{0}, int16_t{2}}) {
        POLSUKO_WC(mode, 5.0, 10.1, found, *work, header, xy.data(), status);
        EXPECT_EQ(status, 1) << mode;
        EXPECT_EQ(open_files(), "---") << "POLSUKO_WC " << mode;
    }
    sitelib::ObjectRef ref{};
    int16_t group_type = 2, group_layer = 3;
    int32_t group_record = group;
    // Packs type 2, layer 3 and the record number of the group into the reference that the
    // highlight takes.
    LP_STZG(k0, ref, group_type, group_layer, group_record);
    EXPECT_EQ(OBJSDI(int16_t{1}, &ref, int16_t{1}), 9);
    EXPECT_EQ(open_files(), "---") << "OBJSDI";
    LP_DAOZU(k0, line);
}

TEST_F(SiteLineObjects, DrawingAllLinesDrawsTheEditedStateOfEditedLines) {
    gfxkit::reset();
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
    GRFPOS(int16_t{0}, x, y, w, h, device);
    // 600 pixels show 60 units, so one unit is 10 pixels. Further down the recorded pixels are
    // turned back with this factor, and y is taken from 600 because pixel rows run downwards.
    GRFAUS(int16_t{0}, 0.f, 0.f, 60.f, 60.f);
    const int16_t line = object(LP_LINNEU);
    for (double at : {10.0, 20.0}) {
        append(line, {element(1, 5, at), element(1, 25, at), element(1, 25, at + 5)});
        ASSERT_EQ(LP_DAOSHR(k0, line), 0);
        ASSERT_EQ(LP_DAOCLR(int16_t{1}, line), 0);
    }
    // Line 2 is being edited: moved to y = 40.
    ASSERT_EQ(LP_DAOLES(k0, line, 2), 0);
    // Moves only the first point, from (5, 20) to (5, 40); the rest of the line stays. The test
    // looks at the first point of each drawn line, so this is enough to tell the edited state from
    // the stored one.
    ASSERT_EQ(LP_LINESHR(int16_t{2 + 256}, line, 1, element(1, 5, 40)), 0);
    ASSERT_EQ(LP_DAOAKTNEU(k0, line), 0);
    const int16_t all = object(LP_LINNEU);
    // The list of recorded calls is shared between tests and is emptied before the recorder is
    // set.
    cad_test::calls().clear();
    cad::set_draw_recorder(cad_test::record);
    EXPECT_EQ(LP_DAOZALL(int16_t{1}, all), 0);
    // Comes before the recorder is removed, so that whatever this call still draws is recorded
    // too.
    GR_POLMOD(int16_t{0});
    cad::set_draw_recorder(nullptr);
    std::vector<std::pair<double, double>> starts;
    for (const cad_test::Call& c : cad_test::calls())
        if (c.count() >= 2) starts.emplace_back(c.points[0] / 10.0, (600 - c.points[1]) / 10.0);
    // Exactly two lines: record 2 appears once, in its edited state, and not a second time as
    // stored. The tolerance of 0.1 units below is one pixel.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(starts[0].second, 10.0, 0.1);
    EXPECT_NEAR(starts[1].second, 40.0, 0.1);
    // The drawing object holds the last stored line it drew, polygon only.
    EXPECT_EQ(LP_DAOINFO(int16_t{1}, all), 1);
    EXPECT_EQ(LP_DAOINFO(int16_t{1000}, all), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1001}, all), 3);
    gfxkit::reset();
    LP_DAOZU(k0, all);
    LP_DAOZU(k0, line);
}

TEST_F(SiteLineObjects, DrawingAllLinesOfAnEmptyLayerRedrawsTheEditedOnes) {
    const int16_t line = object(LP_LINNEU);
    // The line is registered as edited without ever being stored, so the file holds no record and
    // the drawing has just this object to work on.
    append(line, {element(1, 0, 0), element(1, 5, 5)});
    ASSERT_EQ(LP_DAOAKTNEU(k0, line), 0);
    const int16_t all = object(LP_LINNEU);
    EXPECT_EQ(LP_DAOZALL(int16_t{1}, all), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1000}, all), 0);
    LP_DAOZU(k0, all);
    LP_DAOZU(k0, line);
}

// ---- embankments ----

int& hatchings() {
    static int n = 0;
    return n;
}

// Takes the place of the hatching computation and answers a single stroke from (0, 0) to (4, 0).
// Tests can thus tell whether a computation ran and know its result. LayerTest::TearDown removes
// it again.
void one_stroke(const int16_t&, const int16_t&, LvsControl&, sitelib::HatchingHeader& header, sitelib::Stroke* strokes,
                int16_t& result) {
    ++hatchings();
    header.strokes = 1;
    strokes[0] = sitelib::Stroke{0.0, 0.0, 4.0, 0.0};
    result = 0;
}

// A line whose polygon file, or an embankment whose definition file, is
// not open is not deleted half: both records stay and the delete answers -1.
TEST_F(SiteLineObjects, DeletingWithTheOtherFileClosedDeletesNothing) {
    sitelib::set_embankment_hatching(one_stroke);
    struct Case {
        const char* what;
        int32_t (*creator)(const int16_t&, const int16_t&);
        // The two record files of each object. The line keeps its definition in type 1 and its
        // polygon in 101; the embankment keeps its hatching in 111 and its definition in 11.
        int16_t kept_type, closed_type;
    } const cases[] = {{"line", LP_LINNEU, 1, 101}, {"embankment", LP_BOENEU, 111, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int16_t made = object(c.creator);
        if (c.kept_type == 1) {
            append(made, {element(1, 0, 0), element(1, 5, 0)});
        } else {
            // An embankment gets a definition record only when its definition is marked, which the
            // hatching parameters of part 10 do. Without them there would be no record in file 11
            // to check.
            uint8_t parameters[20] = {};
            velk::put_le16(parameters, 3);
            velk::put_le16(parameters + 2, 2);
            ASSERT_GE(LP_BOEDEFSHR(k0, made, int16_t{10}, velk::to_addr(parameters)), 0);
        }
        ASSERT_EQ(LP_DAOSHR(k0, made), 0);
        const int32_t record = LP_DAOINFO(int16_t{1}, made);
        ASSERT_GT(record, 0);
        LP_DAOZU(k0, made);
        // Gives the number of records in a file of layer 3, or -1 when no handle is had. It is
        // called again after the file was closed, so mode 2 has to give a handle then too.
        const auto records = [](int16_t type) {
            int16_t layer = 3;
            const int16_t h = MDVERW(int16_t{2}, type, layer, uint8_t{0});
            return h > 0 ? MDB_INFO(int16_t{1}, h) : int32_t{-1};
        };
        const int32_t kept = records(c.kept_type), closed = records(c.closed_type);
        ASSERT_GT(kept, 0);
        ASSERT_GT(closed, 0);
        int16_t layer = 3;
        // Mode 9 closes just this one file; the other one stays open, which is the case under
        // test.
        ASSERT_EQ(MDVERW(int16_t{9}, c.closed_type, layer, uint8_t{0}), 0);

        // Made by hand and not with object(), because that helper calls LP_DAODAUF with mode 1 and
        // would open the closed file again.
        const int32_t h = c.creator(k0, layer_);
        ASSERT_GT(h, 0);
        const auto other = static_cast<int16_t>(h);
        ASSERT_EQ(LP_SHIDAO(k0, layer_, other), 0);
        EXPECT_EQ(LP_DAOLOE(k0, other, record), -1);
        LP_DAOZU(k0, other);
        // Both counts must be unchanged: the delete has to find out that the second file is closed
        // before it removes anything from the first.
        EXPECT_EQ(records(c.kept_type), kept);
        EXPECT_EQ(records(c.closed_type), closed);
    }
}

TEST_F(SiteLineObjects, EmbankmentDefinitionsAndHatching) {
    // The counter may still hold calls from earlier tests.
    hatchings() = 0;
    sitelib::set_embankment_hatching(one_stroke);
    const int16_t boe = object(LP_BOENEU);
    uint8_t bad[4] = {};
    EXPECT_EQ(LP_BOEDEFSHR(k0, boe, int16_t{2}, velk::to_addr(bad)), -1);
    // The code alone marks nothing: the embankment is stored without a
    // definition and without a computation.
    const int16_t code[1] = {7};
    ASSERT_GE(LP_BOEDEFSHR(k0, boe, int16_t{100}, velk::to_addr(code)), 0);
    uint8_t header[14] = {};
    // The number of strokes stands at byte 12 of the header. The one stroke set below has 1.0 at
    // byte 16, its third double, so it runs from (0, 0) to (1, 0).
    velk::put_le16(header + 12, 1);
    ASSERT_EQ(LP_BOEPOHSHR(k0, boe, header), 0);
    std::vector<uint8_t> strokes(sitelib::kStrokeBytes, 0);
    velk::put_f64(strokes.data() + 16, 1.0);
    ASSERT_EQ(LP_BOEPODSHR(k0, boe, strokes.data()), 0);
    ASSERT_EQ(LP_DAOSHR(k0, boe), 0);
    EXPECT_EQ(hatchings(), 0);
    ASSERT_EQ(LP_BOEPOHLES(k0, boe, header), 0);
    // The first word of the header tells whether a definition belongs to the hatching: 0 here, 1
    // after the write that computes one.
    EXPECT_EQ(velk::get_i16(header), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1000}, boe), 0);

    // Hatching parameters mark the definition; the next write computes.
    uint8_t parameters[20] = {};
    velk::put_le16(parameters, 3);
    velk::put_le16(parameters + 2, 2);
    // Part 10 holds the hatching parameters. Unlike the code of part 100 it marks the definition,
    // so the next LP_DAOSHR calls the hatching and replaces the stroke set by hand.
    ASSERT_GE(LP_BOEDEFSHR(k0, boe, int16_t{10}, velk::to_addr(parameters)), 0);
    ASSERT_EQ(LP_DAOSHR(k0, boe), 0);
    EXPECT_EQ(hatchings(), 1);
    EXPECT_EQ(LP_DAOINFO(int16_t{1000}, boe), 1);

    const int16_t other = object(LP_BOENEU);
    // Still record 1: the second write rewrote the record it held, now with a definition next to
    // it. The code 7 from the first write is kept.
    ASSERT_EQ(LP_DAOLES(k0, other, 1), 0);
    uint8_t back[20] = {};
    ASSERT_GE(LP_BOEDEFLES(k0, other, int16_t{10}, velk::to_addr(back)), 0);
    EXPECT_EQ(std::memcmp(back, parameters, sizeof back), 0);
    int16_t c = 0;
    ASSERT_EQ(LP_DAOKODLES(k0, other, c), 0);
    EXPECT_EQ(c, 7);
    ASSERT_EQ(LP_BOEPOHLES(k0, other, header), 0);
    EXPECT_EQ(velk::get_i16(header), 1);
    EXPECT_EQ(velk::get_i16(header + 12), 1);
    EXPECT_EQ(LP_DAOOBJV(k0, boe, other), 1);
    // Its definition names no edge lines that can be read: not shown, and
    // the objects it made for them are gone again.
    const int32_t objects = live_objects();
    EXPECT_EQ(LP_DAOZEIG(k0, other), -1);
    EXPECT_EQ(live_objects(), objects);

    // Embankments are found only in state 0.
    double best = 100.0;
    int32_t found = 5;
    EXPECT_EQ(LP_DAOSUKOS(k0, other, int16_t{1}, 2.0, 0.1, best, found), -1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(LP_DAOSUKOS(k0, other, int16_t{0}, 2.0, 0.1, best, found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(best, 0.1, 1e-6);

    // Deleting the held one removes both records.
    ASSERT_EQ(LP_DAOLOE(k0, other, 0), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{20}, other), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1000}, other), 0);
    LP_DAOZU(k0, boe);
    LP_DAOZU(k0, other);
}

// The show of an embankment with a definition: the parameter mask with the
// edge lines, the labels of its hatching distance and limits, its choices;
// "Info" opens the hatching mask. Without a definition the hatching mask
// is all that is shown.
TEST_F(SiteLineObjects, EmbankmentShowsItsParametersAndItsHatching) {
    hatchings() = 0;
    sitelib::set_embankment_hatching(one_stroke);
    const int16_t line = object(LP_LINNEU);
    // The point numbers of the two edge lines, first index the edge, second its start and end. The
    // edges run from x = 0 to 20 at y = 0 and y = 10 and become records 1 and 2.
    int32_t ends[2][2] = {};
    for (int e = 0; e < 2; ++e) {
        ends[e][0] = point(0, 10.0 * e);
        ends[e][1] = point(20, 10.0 * e);
        append(line, {element(1, 0, 0, 0, ends[e][0]), element(1, 0, 0, 0, ends[e][1])});
        ASSERT_EQ(LP_DAOSHR(k0, line), 0);
        ASSERT_EQ(LP_DAOCLR(int16_t{1}, line), 0);
    }
    const int16_t boe = object(LP_BOENEU);
    const int16_t code[1] = {7};
    ASSERT_GE(LP_BOEDEFSHR(k0, boe, int16_t{100}, velk::to_addr(code)), 0);
    // Two edge references of 32 bytes, then from byte 64 the start and end point of each edge. For
    // the second edge the type is at 32, the layer at 34, the record at 36 and the points at 72
    // and 76, which ends at the 80 bytes of the buffer.
    uint8_t edges[80] = {};
    for (int e = 0; e < 2; ++e) {
        velk::put_le16(edges + 32 * e, 1);
        velk::put_le16(edges + 32 * e + 2, 3);  // the fixture's layer
        velk::put_le32(edges + 32 * e + 4, static_cast<uint32_t>(e + 1));
        velk::put_le32(edges + 64 + 8 * e, static_cast<uint32_t>(ends[e][0]));
        velk::put_le32(edges + 68 + 8 * e, static_cast<uint32_t>(ends[e][1]));
    }
    ASSERT_GE(LP_BOEDEFSHR(k0, boe, int16_t{1}, velk::to_addr(edges)), 0);
    // The mask is checked against these values further down: the factor as 1.25, and the limits
    // 0.5 and 20 as 1.0 and 40.0, since they are stored as halves.
    uint8_t parameters[20] = {};
    velk::put_le16(parameters + 2, 3);     // end strokes at both ends
    velk::put_le16(parameters + 4, 5);     // variable with factor
    velk::put_f32(parameters + 6, 1.25f);  // the factor
    velk::put_f32(parameters + 10, 0.5f);  // limits, stored halved
    velk::put_f32(parameters + 14, 20.0f);
    velk::put_le16(parameters + 18, 3);  // strokes perpendicular
    ASSERT_GE(LP_BOEDEFSHR(k0, boe, int16_t{10}, velk::to_addr(parameters)), 0);
    ASSERT_EQ(LP_DAOSHR(k0, boe), 0);

    // The rows as read, the blanks of fields ("_") as blanks.
    const auto all = [](const dialog_test::Seen& s) {
        std::string rows;
        for (const std::string& r : s.rows) rows += r + "\n";
        // The blanks a field shows as underscores would break up the texts searched for, so they
        // are made equal to real blanks.
        for (char& c : rows)
            if (c == '_') c = ' ';
        return rows;
    };
    std::string mask, hatching;
    auto& steps = dialog_test::steps();
    // The first step sees the parameter mask and clicks Info; the second sees the hatching mask
    // and closes it; the third closes the parameter mask, which is showing again.
    steps.push_back([&](const dialog_test::Seen& s) {
        mask = all(s);
        for (int r = -1; r <= s.height; ++r)
            if (s.row(r).find("Info") != std::string::npos) return dialog_test::DialogTest::click_label(s, r, "Info");
    });
    steps.push_back([&](const dialog_test::Seen& s) {
        hatching = all(s);
        dialog_test::DialogTest::post_key(plat::Key::kEscape);
    });
    steps.push_back([&](const dialog_test::Seen&) { dialog_test::DialogTest::post_key(plat::Key::kEscape); });
    EXPECT_EQ(LP_DAOZEIG(k0, boe), 0);
    EXPECT_TRUE(steps.empty());
    // Some of these words begin in the middle, after the umlaut, so the comparison does not depend
    // on how that character is encoded.
    for (const char* shown : {"schungsparameter", "schungsoberkante", "schungsunterkante", "Schraffenabstand",
                              "variabel mit Faktor", "Faktor", "1.25", "min. Abstand", "1.0", "max. Abstand", "40.0",
                              "Kehlen", "Anfang+Ende", "Berechnungsart", "senkrecht", "Info"})
        EXPECT_NE(mask.find(shown), std::string::npos) << shown << "\n" << mask;
    EXPECT_NE(hatching.find("schungschraffenparameter"), std::string::npos) << hatching;
    EXPECT_NE(hatching.find("Schraffen"), std::string::npos) << hatching;

    // Without a definition only the hatching mask is shown.
    const int16_t bare = object(LP_BOENEU);
    // The code alone marks no definition, and the stroke is set by hand, so this embankment is
    // stored with its hatching and nothing else.
    ASSERT_GE(LP_BOEDEFSHR(k0, bare, int16_t{100}, velk::to_addr(code)), 0);
    uint8_t header[14] = {};
    velk::put_le16(header + 12, 1);
    ASSERT_EQ(LP_BOEPOHSHR(k0, bare, header), 0);
    std::vector<uint8_t> strokes(sitelib::kStrokeBytes, 0);
    velk::put_f64(strokes.data() + 16, 1.0);
    ASSERT_EQ(LP_BOEPODSHR(k0, bare, strokes.data()), 0);
    ASSERT_EQ(LP_DAOSHR(k0, bare), 0);
    // Emptied so that the text of the first show cannot satisfy the checks when the second show
    // brings up no window.
    hatching.clear();
    steps.push_back([&](const dialog_test::Seen& s) {
        hatching = all(s);
        dialog_test::DialogTest::post_key(plat::Key::kEscape);
    });
    EXPECT_EQ(LP_DAOZEIG(k0, bare), 0);
    EXPECT_NE(hatching.find("schungschraffenparameter"), std::string::npos) << hatching;
    // The label of the hatching distance belongs to the parameter mask; its absence shows that the
    // hatching mask came up directly.
    EXPECT_EQ(hatching.find("Schraffenabstand"), std::string::npos) << hatching;
    for (int16_t h : {line, boe, bare}) LP_DAOZU(k0, h);
}

}  // namespace
