// A partial area computed from a line stored in the site plan: the
// definition and the polygon read back from their record files.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../siteplan/store/tests/lines_fixture.h"
#include "alloc_walk.h"
#include "block/heap.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/runs.h"
#include "sitelib/linerecords.h"
#include "survey/settings.h"
#include "velk/le.h"

namespace {

using namespace lines_test;

// Each test starts with the library state reset, the default rounding stored and two record files
// open, one for line definitions and one for polygons. A test builds a Line, passes it to store()
// and hands the resulting four-byte reference to the area routines.
class AreaStoredLine : public LineTest {
  protected:
    void SetUp() override {
        LineTest::SetUp();
        flaeche::state_reset();
        int16_t none[6] = {9, 9, 9, 1, 1, 1};  // the settings' defaults
        // Mode 2 stores the six words as the current setting. Words 0 to 2 are decimals, where 9
        // means no rounding, and words 3 to 5 are the matching kinds of rounding.
        // RoundingOfPartialAreasAndAreas stores other words, so the defaults are written again
        // before each test.
        FLB_Z_RUND(int16_t{2}, none);
        definitions_ = open(int16_t{1}, int16_t{1}, int16_t{1});
        // The two files differ only in the second argument, 1 for definitions and 101 for
        // polygons. The same numbers appear in the last byte of a reference, so a reference must
        // carry the kind of the file it is meant for.
        polygons_ = open(int16_t{1}, int16_t{101}, int16_t{1});
        ASSERT_GT(definitions_, 0);
        ASSERT_GT(polygons_, 0);
    }
    // Stores the line on layer 1; its definition reference.
    void store(Line& line, uint8_t ref[4]) {
        // The header carries the polygon file's handle, so one call writes the definition and its
        // polygon together.
        sitelib::PolygonHeader header{};
        header.file = polygons_;
        // Two doubles are needed for each point, x and then y.
        std::vector<double> pts(2 * sitelib::kPolygonBufferPoints, 0.0);
        int16_t record = 0;
        ASSERT_EQ(PDEF_SHR_WC(int16_t{0}, definitions_, record, line.work(), header, pts.data(), int16_t{5}), 0);
        // A reference is the record number in two bytes, low byte first, then the layer, then the
        // kind. Record 1 on layer 1 gives 1, 0, 1, 1 for the definition; the polygon has the same
        // first three bytes and 101 at the end.
        velk::put_le16(ref, static_cast<uint16_t>(record));
        ref[2] = 1;
        ref[3] = 1;
    }
    int16_t definitions_ = 0, polygons_ = 0;
};

TEST_F(AreaStoredLine, SquareWithHalfCircleSideFromTheStore) {
    // (0,0) up to (0,10), right to (10,10), down to (10,0) by the half
    // circle of radius 5 bulging east, and closed back to (0,0).
    Line line;
    // Each element is given with the point where it ends, so the arc of kind 4 belongs to (10,0)
    // and starts at (10,10). Its chord is 10 long, which makes radius 5 exactly a half circle. The
    // side back to (0,0) is not added; the computation closes the figure itself.
    line.add(kStraight, point(0, 0))
        .add(kStraight, point(0, 10))
        .add(kStraight, point(10, 10))
        .add(int16_t{4}, point(10, 0), 5.0f)
        .end();
    uint8_t ref[4];
    // A failed ASSERT inside store() only leaves store(). This wrapper makes the test stop as
    // well, so that it does not go on with an unset reference.
    ASSERT_NO_FATAL_FAILURE(store(line, ref));
    const int16_t rounding[6] = {9, 9, 9, 1, 1, 1};
    // The status starts at a value that is not expected from the routine, so a call that leaves it
    // unset fails the check.
    int16_t points = 0, sign = 0, status = -99;
    double area = 0, reduced = 0, perimeter = 0, slope = 0;
    FLB_TF_FLAECHE(int16_t{0}, ref, rounding, points, int16_t{0}, sign, area, reduced, perimeter, slope, status);
    ASSERT_EQ(status, 0);
    const double half = M_PI * 25.0 / 2.0;
    // The square gives 100 and the half circle 25 * pi / 2 = 39.27, together about 139.27. Had the
    // arc bulged inwards the result would be about 60.73.
    EXPECT_NEAR(std::fabs(area), 100.0 + half, 1e-4) << "the bulge adds its half circle";
    EXPECT_GT(area, 0.0) << "clockwise";
    EXPECT_EQ(sign, 0);
    // The last 10 is the closing side from (10,0) to (0,0), so the total is about 45.71. That side
    // counts in the perimeter although it has no record of its own in the point list.
    EXPECT_NEAR(perimeter, 10 + 10 + 5 * M_PI + 10, 1e-4);
    EXPECT_NEAR(slope, perimeter, 1e-9);
    EXPECT_EQ(STB_INFO(points, int16_t{7}), 4) << "start record and three connections";
    // The point list is an open status table that belongs to the caller. It has to be closed
    // before the handle variable is used for the next computation.
    STB_ZU(int16_t{0}, points);

    // The same area from the stored polygon and the definition read apart.
    uint8_t pref[4] = {ref[0], ref[1], 1, 101};
    std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
    int32_t count = 0;
    // The polygon is found under the definition's record number, with kind 101 in place of 1. The
    // count read here is passed on to FLB_TF_BERECHNE below, together with the coordinates.
    ASSERT_EQ(FLB_LIN_LES(int16_t{0}, pref, count, xy.data()), 0);
    EXPECT_GE(FLB_LIN_INFO(int16_t{0}, pref), 0);
    auto work = std::make_unique<sitelib::LineWork>();
    ASSERT_EQ(FLB_LIN_DEF(int16_t{0}, ref, *work), 0);
    double bogen = 0;
    int16_t st = -99;
    FLB_FLAECHE_BOGEN(int16_t{0}, int16_t{0}, int16_t{0}, *work, xy.data(), bogen, st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(bogen, area, 1e-6);
    // This takes the polygon already read, whereas FLB_TF_FLAECHE reads it by reference. Both must
    // agree, and this call too hands out a point list to be closed.
    FLB_TF_BERECHNE(int16_t{0}, ref, rounding, points, int16_t{0}, sign, bogen, reduced, perimeter, slope, count,
                    xy.data(), st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(bogen, area, 1e-6);
    STB_ZU(int16_t{0}, points);
    // The first three elements alone: the triangle (0,0) (0,10) (10,10).
    FLB_FLAECHE_BOGEN(int16_t{1}, int16_t{1}, int16_t{3}, *work, xy.data(), bogen, st);
    EXPECT_EQ(st, 0);
    // Elements 1 to 3 end before the arc, so the piece is closed by the diagonal from (10,10) to
    // (0,0), and 10 * 10 / 2 = 50.
    EXPECT_NEAR(bogen, 50.0, 1e-9);
}

// The polygon buffer and the definition's work area come from the heap: a
// block the heap refuses is -3 and no point list, never the end of the
// process; with the blocks to be had the area is computed.
TEST_F(AreaStoredLine, ABufferTheHeapRefusesIsMinusThree) {
    Line line;
    line.add(kStraight, point(0, 0)).add(kStraight, point(0, 10)).add(kStraight, point(10, 10)).end();
    uint8_t ref[4];
    ASSERT_NO_FATAL_FAILURE(store(line, ref));
    uint8_t pref[4] = {ref[0], ref[1], 1, 101};
    std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
    int32_t count = 0;
    // The polygon is read before any heap limit is set, so that FLB_TF_BERECHNE below needs only
    // the definition's work area from the heap.
    ASSERT_EQ(FLB_LIN_LES(int16_t{0}, pref, count, xy.data()), 0);
    const int16_t rounding[6] = {9, 9, 9, 1, 1, 1};
    // At 65000 the polygon buffer is refused but the work area still fits, so only the whole
    // computation fails. At 10000 the work area is refused too and both fail. A limit of 0 means
    // no limit and is the pass in which both succeed.
    for (const uint32_t largest : {uint32_t{65000}, uint32_t{10000}, uint32_t{0}}) {
        SCOPED_TRACE(largest);
        // Both list handles start at -1, so finding 0 after a refusal proves that the routine
        // itself cleared them.
        int16_t points = -1, sign = 0, status = -99, st = -99, listed = -1;
        double area = -1, reduced = 0, perimeter = 0, slope = 0, computed = -1;
        block::set_heap_limit(largest);
        FLB_TF_FLAECHE(int16_t{0}, ref, rounding, points, int16_t{0}, sign, area, reduced, perimeter, slope, status);
        FLB_TF_BERECHNE(int16_t{0}, ref, rounding, listed, int16_t{0}, sign, computed, reduced, perimeter, slope, count,
                        xy.data(), st);
        // The limit is lifted before the checks, so that neither the test framework nor the
        // closing of the tables runs under it.
        block::set_heap_limit(0);
        EXPECT_EQ(status, largest != 0 ? -3 : 0) << "the whole computation";
        EXPECT_EQ(st, largest == 10000 ? -3 : 0) << "the computation on a polygon";
        if (status == 0) {
            EXPECT_NEAR(area, 50.0, 1e-9);
            STB_ZU(int16_t{0}, points);
        } else {
            EXPECT_EQ(points, 0);
        }
        if (st == 0) {
            EXPECT_NEAR(computed, 50.0, 1e-9);
            STB_ZU(int16_t{0}, listed);
        } else {
            EXPECT_EQ(listed, 0);
        }
    }
}

// The routines that read a stored line, each allocation refused in turn:
// no exception reaches a guard of the library, and a refusal answers a
// failure (no heap block: -2 for the code and the closure test, -3 for the
// computation, which then hands out no point list) unless a routine below
// made do without the memory.
TEST_F(AreaStoredLine, RefusedMemoryAnswersEachRoutinesStatus) {
    Line line;
    line.add(kStraight, point(0, 0)).add(kStraight, point(0, 10)).add(kStraight, point(10, 10)).end();
    uint8_t ref[4];
    ASSERT_NO_FATAL_FAILURE(store(line, ref));
    uint8_t pref[4] = {ref[0], ref[1], 1, 101};
    const int16_t rounding[6] = {9, 9, 9, 1, 1, 1};
    int16_t points = 0;
    struct Case {
        const char* what;
        std::function<int64_t()> run;
        // The result of a run in which nothing is refused.
        int64_t done;
    };
    const Case cases[] = {
        {"code of the line", [&] { return int64_t{FLB_LIN_KODE(int16_t{0}, ref)}; }, 7},
        {"closure test",
         [&] {
             int16_t st = -99;
             FLB_LIN_POLY(int16_t{0}, pref, int16_t{1}, st);
             return int64_t{st};
         },
         1},
        {"computation",
         [&] {
             int16_t sign = 0, st = -99;
             double area = 0, reduced = 0, perimeter = 0, slope = 0;
             // The handle lives outside the lambda and outlasts each run, so it is cleared first;
             // otherwise a stale handle could be closed a second time.
             points = 0;
             FLB_TF_FLAECHE(int16_t{0}, ref, rounding, points, int16_t{0}, sign, area, reduced, perimeter, slope, st);
             // The walk repeats this run many times, so a list that was handed out is closed here
             // at once rather than left open for the next run.
             if (st == 0 && points > 0) STB_ZU(int16_t{0}, points);
             return int64_t{st};
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat_test::allocation_walk([] {}, c.run,
                                   [&](const plat_test::AllocStep& step, int64_t result) {
                                       // A routine of another library that its guard answered (the
                                       // settings read, a table opened) is that library's; none of
                                       // ours may need its guard.
                                       if (step.guarded > 0) {
                                           // rfind with position 0 answers 0 only when the name
                                           // begins with FLB_, so any other result means the guard
                                           // that answered belongs to another library.
                                           EXPECT_NE(std::string(velk::guard_last_routine()).rfind("FLB_", 0), 0u);
                                       }
                                       if (step.refused) {
                                           // The full result is accepted here as well, since a
                                           // refused block may have been one that a lower routine
                                           // could do without.
                                           EXPECT_TRUE(result < 0 || result == c.done) << result;
                                       } else {
                                           EXPECT_EQ(result, c.done);
                                       }
                                   });
    }
}

// Each wrong reference has its own answer: -4 for a record that was not stored, -1 for a kind that
// is no line. The expected status changes from call to call, so a routine that left it untouched
// would be noticed.
TEST_F(AreaStoredLine, MissingLineAndWrongReferences) {
    const int16_t rounding[6] = {9, 9, 9, 1, 1, 1};
    int16_t points = 0, sign = 0, status = 0;
    double area = 0, reduced = 0, perimeter = 0, slope = 0;
    uint8_t missing[4] = {77, 0, 1, 1};
    FLB_TF_FLAECHE(int16_t{0}, missing, rounding, points, int16_t{0}, sign, area, reduced, perimeter, slope, status);
    EXPECT_EQ(status, -4);
    uint8_t not_line[4] = {1, 0, 1, 7};
    FLB_TF_FLAECHE(int16_t{0}, not_line, rounding, points, int16_t{0}, sign, area, reduced, perimeter, slope, status);
    EXPECT_EQ(status, -1);
    uint8_t def[4] = {1, 0, 1, 1};
    EXPECT_EQ(FLB_LIN_INFO(int16_t{0}, def), -1) << "only polygon references";
    uint8_t gone[4] = {77, 0, 1, 101};
    EXPECT_EQ(FLB_LIN_INFO(int16_t{0}, gone), -2);
    std::vector<double> xy(8, 0.0);
    FLB_TF_BERECHNE(int16_t{0}, def, rounding, points, int16_t{0}, sign, area, reduced, perimeter, slope, int32_t{2},
                    xy.data(), status);
    EXPECT_EQ(status, -2);
}

// The reduced area is the surveying library's: with the height reduction
// on (h = 637 m, R = 6 370 000 m, a superior main system) every area grows
// by (1 + h/R)^2; an area that came out negative keeps its sign.
TEST_F(AreaStoredLine, ReducedByTheConfiguredReductions) {
    survey::set_main_system_kind([] { return int16_t{1}; });
    // The hook is global to the process. The destructor removes it on every way out of the test,
    // including the early return of a failed ASSERT, so later tests do not see it.
    struct Restore {
        ~Restore() { survey::set_main_system_kind(nullptr); }
    } restore;
    int16_t st = 0;
    std::vector<uint8_t> switches(132), survey_area(64);
    EINS_MWR_LES(switches.data(), st);
    // The settings are read whole, changed in one place and written back, which keeps all the
    // other settings as they were. This word switches the height reduction on.
    velk::put_le16(&switches[20], 1);
    EINS_MWR_SHR(switches.data(), st);
    ASSERT_EQ(st, 0);
    EINS_GVG_LES(survey_area.data(), st);
    // The height goes to offset 10 and the earth radius to offset 26, both in metres.
    velk::put_f64(&survey_area[10], 637.0);
    velk::put_f64(&survey_area[26], 6370000.0);
    EINS_GVG_SHR(survey_area.data(), st);
    ASSERT_EQ(st, 0);

    Line clockwise, anticlockwise;
    clockwise.add(kStraight, point(0, 0)).add(kStraight, point(0, 10)).add(kStraight, point(10, 10));
    clockwise.add(kStraight, point(10, 0)).add(kStraight, point(0, 0)).end();
    anticlockwise.add(kStraight, point(20, 0)).add(kStraight, point(30, 0)).add(kStraight, point(30, 10));
    anticlockwise.add(kStraight, point(20, 10)).add(kStraight, point(20, 0)).end();
    uint8_t cw[4], acw[4];
    ASSERT_NO_FATAL_FAILURE(store(clockwise, cw));
    ASSERT_NO_FATAL_FAILURE(store(anticlockwise, acw));
    // h/R is 0.0001, so the factor is 1.0001 squared = 1.00020001, and 100 becomes 100.020001.
    const double factor = (1.0 + 637.0 / 6370000.0) * (1.0 + 637.0 / 6370000.0);
    const struct {
        const uint8_t* ref;
        int16_t absolute;
        double area;
    } cases[] = {{cw, 0, 100.0}, {acw, 0, -100.0}, {acw, 1, 100.0}};
    const int16_t rounding[6] = {9, 9, 9, 1, 1, 1};
    for (const auto& c : cases) {
        int16_t points = 0, sign = 0, status = -99;
        double area = 0, reduced = 0, perimeter = 0, slope = 0;
        FLB_TF_FLAECHE(int16_t{0}, c.ref, rounding, points, c.absolute, sign, area, reduced, perimeter, slope, status);
        ASSERT_EQ(status, 0);
        EXPECT_NEAR(area, c.area, 1e-9);
        EXPECT_NEAR(reduced, c.area * factor, 1e-9) << "absolute switch " << c.absolute;
        STB_ZU(int16_t{0}, points);
    }
}

// Partial-area records of one table and the runs over it.
class AreaRuns : public AreaStoredLine {
  protected:
    // One row for table(). A sign of 1 adds the part and 0 deducts it; compute asks for a new
    // computation from the line; use takes the target in place of the computed area.
    struct Part {
        std::string name;
        int16_t sign = 1, compute = 1, use = 0;
        double target = 0, computed = 0, reduced = 0;
        const uint8_t* ref = nullptr;
    };
    // Builds a status table of 400-byte rows in the order given. The handle is kept in parts_ for
    // TearDown, which closes a single table, so call this once in a test.
    int16_t table(const std::vector<Part>& parts) {
        parts_ = STB_NEU(int16_t{0}, "", 0, int16_t{400}, int16_t{3}, int16_t{14}, int16_t{0}, int16_t{0});
        for (const Part& p : parts) {
            uint8_t r[400] = {};
            // The name field is 14 bytes padded with blanks. A longer name would run into the sign
            // word at offset 14.
            std::memset(r, ' ', 14);
            std::memcpy(r, p.name.data(), p.name.size());
            velk::put_le16(r + 14, static_cast<uint16_t>(p.sign));
            velk::put_le16(r + 16, static_cast<uint16_t>(p.compute));
            velk::put_f64(r + 18, p.computed);
            velk::put_f64(r + 26, p.reduced);
            velk::put_le16(r + 34, static_cast<uint16_t>(p.use));
            velk::put_f64(r + 36, p.target);
            velk::put_le16(r + 286, 1);
            if (p.ref != nullptr) std::memcpy(r + 322, p.ref, 4);
            // This is EXPECT because gtest's ASSERT macros need a function that returns void, and
            // this one returns the handle.
            EXPECT_GT(STB_SHR(parts_, int16_t{0}, velk::to_addr(r)), 0);
        }
        return parts_;
    }
    void TearDown() override {
        if (parts_ > 0) STB_ZU(int16_t{0}, parts_);
        AreaStoredLine::TearDown();
    }
    // A square of side 10 on layer 1 (100 m2, clockwise).
    void square(uint8_t ref[4]) {
        Line line;
        line.add(kStraight, point(0, 0)).add(kStraight, point(0, 10)).add(kStraight, point(10, 10));
        // The corner at 10.004 instead of 10 adds a thin triangle of 10 * 0.004 / 2 = 0.02, so the
        // exact area is 100.02. A result rounded to whole units or one decimal would therefore
        // show.
        line.add(kStraight, point(10.004, 0)).end();
        store(line, ref);
    }
    // Copies the rows out of a table. Table rows count from 1 and the vector from 0, so row 1 is
    // element 0. The length must be the table's row length: 400 for the work table, 464 for the
    // computation table.
    static std::vector<std::vector<uint8_t>> rows(int16_t t, int length) {
        std::vector<std::vector<uint8_t>> out;
        for (int16_t i = 1; i <= STB_INFO(t, int16_t{7}); ++i) {
            std::vector<uint8_t> r(static_cast<size_t>(length));
            EXPECT_GT(STB_LES(t, i, velk::to_addr(r.data())), 0);
            out.push_back(r);
        }
        return out;
    }
    int16_t parts_ = 0;
};

TEST_F(AreaRuns, SumsCountTargetsDeductionsAndStoredValues) {
    uint8_t ref[4];
    ASSERT_NO_FATAL_FAILURE(square(ref));
    const int16_t parts = table({
        {"A", 1, 1, 1, 90.0, 0, 0, ref},      // recomputed, but the target is used
        {"B", 0, 1, 0, 0.0, 0, 0, ref},       // a deduction computed from the line
        {"C", 1, 0, 0, 0.0, 7.5, 7.0, ref},   // not recomputed: stored values, state 2
        {"D", 1, 0, 0, 12.0, 0, 0, nullptr},  // target only: state 0
    });
    int16_t work = 0, computation = 0, status = -9;
    double sum = 0, reduced = 0;
    const int16_t file = 1;
    FLB_TF_BERALL(int16_t{1}, int16_t{2}, file, parts, work, computation, sum, reduced, status);
    ASSERT_EQ(status, 0);
    const double square_area = 100.02;  // the fourth corner lies 4 mm east
    // 90 - 100.02 + 7.5 + 12 = 9.48. A gives its target although its line measures 100.02, and D
    // has nothing but its target.
    EXPECT_NEAR(sum, 90.0 - square_area + 7.5 + 12.0, 1e-9);
    // Only C differs, with its stored reduced value of 7.0. No reduction is switched on here, so
    // B's reduced area equals its area.
    EXPECT_NEAR(reduced, 90.0 - square_area + 7.0 + 12.0, 1e-9);
    const auto comp = rows(computation, 464);
    ASSERT_EQ(comp.size(), 4u);
    std::vector<int16_t> states;
    for (const auto& r : comp) states.push_back(velk::get_i16(&r[348]));
    EXPECT_EQ(states, (std::vector<int16_t>{1, 1, 2, 0}));
    EXPECT_GT(velk::get_i16(&comp[0][460]), 0) << "the line's point list";
    // C was not recomputed, so it has no point list.
    EXPECT_EQ(velk::get_i16(&comp[2][460]), 0);
    EXPECT_EQ(velk::get_i16(&comp[3][306]), 1) << "target only: absolute value";
    EXPECT_EQ(velk::get_f64(&comp[3][32]), 0.0);
    const auto w = rows(work, 400);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_NEAR(velk::get_f64(&w[1][18]), square_area, 1e-9) << "unrounded with the defaults";
    EXPECT_EQ(velk::get_i16(&w[0][34]), 1) << "the stored use of the target stays without an error limit";
    // Mode 2 releases the two tables of the run before and sets their handles to 0. It must follow
    // each computing call before the handles are used again.
    FLB_TF_BERALL(int16_t{2}, int16_t{2}, file, parts, work, computation, sum, reduced, status);
    EXPECT_EQ(work, 0);
    EXPECT_EQ(computation, 0);

    // Mode 0 takes only the partial areas to compute.
    FLB_TF_BERALL(int16_t{0}, int16_t{2}, file, parts, work, computation, sum, reduced, status);
    // Only A and B ask to be computed, which leaves 90 - 100.02 = -10.02.
    EXPECT_EQ(STB_INFO(work, int16_t{7}), 2);
    EXPECT_NEAR(sum, 90.0 - square_area, 1e-9);
    FLB_TF_BERALL(int16_t{2}, int16_t{2}, file, parts, work, computation, sum, reduced, status);

    FLB_TF_SUMME(int16_t{0}, int16_t{2}, parts, sum, reduced, status);
    EXPECT_EQ(status, 0);
    // The runs wrote B's new area to the work table and not to the caller's table, so B still
    // counts as 0 here and the sum is 109.5.
    EXPECT_NEAR(sum, 90.0 - 0.0 + 7.5 + 12.0, 1e-9) << "stored values, B stored as 0";
}

TEST_F(AreaRuns, RoundingOfPartialAreasAndAreas) {
    uint8_t part[400] = {};
    velk::put_f64(part + 18, 12.345);
    velk::put_f64(part + 26, 12.355);
    int16_t st = -9;
    FLB_TF_RUNDEN(int16_t{0}, int16_t{2}, part, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(velk::get_f64(part + 18), 12.345) << "setting 9: no rounding";
    int16_t words[6] = {9, 1, 2, 1, 0, 1};  // areas 1 decimal commercial, partial areas 2 geodetic
    FLB_Z_RUND(int16_t{2}, words);
    FLB_TF_RUNDEN(int16_t{0}, int16_t{2}, part, st);
    // Geodetic rounding takes a half to the even digit: 12.345 goes down to 12.34 and 12.355 up to
    // 12.36. Commercial rounding would have made the first 12.35.
    EXPECT_NEAR(velk::get_f64(part + 18), 12.34, 1e-12);
    EXPECT_NEAR(velk::get_f64(part + 26), 12.36, 1e-12);
    uint8_t area[400] = {};
    // A quarter is exact in binary, so at one decimal these are true halves. Rounding to the even
    // digit would give 0.2, and the two decimals of the partial areas would leave 0.25 unchanged.
    velk::put_f64(area + 18, 0.25);
    velk::put_f64(area + 26, -0.25);
    FLB_FL_RUNDEN(int16_t{0}, int16_t{2}, area, st);
    EXPECT_NEAR(velk::get_f64(area + 18), 0.3, 1e-12);
    EXPECT_NEAR(velk::get_f64(area + 26), -0.3, 1e-12) << "halves away from zero";
    FLB_FL_RUNDEN(int16_t{0}, int16_t{3}, area, st);
    EXPECT_EQ(st, -1);
}

// The sums start at 1 to show that a failing run clears them. With file 0 the answer is -1
// although the table is empty too, so the file number is judged first.
TEST_F(AreaRuns, EmptyTableAndBadArguments) {
    const int16_t parts = table({});
    int16_t work = 0, computation = 0, status = 0;
    double sum = 1, reduced = 1;
    FLB_TF_BERALL(int16_t{1}, int16_t{2}, int16_t{1}, parts, work, computation, sum, reduced, status);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(sum, 0.0);
    FLB_TF_BERALL(int16_t{1}, int16_t{2}, int16_t{0}, parts, work, computation, sum, reduced, status);
    EXPECT_EQ(status, -1) << "no file";
    FLB_TF_SUMME(int16_t{0}, int16_t{2}, parts, sum, reduced, status);
    EXPECT_EQ(status, -2);
}

}  // namespace
