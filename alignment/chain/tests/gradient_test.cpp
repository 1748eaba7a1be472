// Gradient files: opening and checking, reading point lines with their
// exact values, evaluation along the file, writing lines and the legacy
// single-file interface.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "alloc_walk.h"
#include "chain_fixture.h"
#include "iofail_walk.h"

namespace {

using chain::GraPoint;
using chain_test::ChainTest;

// Gives the 16 uppercase hex digits of a double's bit pattern, most significant digit first, as
// the exact field after #H holds them; 1.0 becomes 3FF0000000000000. The bits are taken with
// memcpy because reading a double through an integer pointer is undefined behaviour. The buffer
// has 17 places for the 16 digits and the terminator.
std::string hex(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIX64, bits);
    return buf;
}

// Fixture for opening and reading: read_one sends a single line through GRA_TSLES, while the other
// tests write whole GRA files and open them by their two numbers.
class GradientFiles : public ChainTest {
  protected:
    // Reads the first point line of a file of the given lines.
    GraPoint read_one(const std::vector<std::string>& lines, int16_t* status = nullptr) {
        write("ONE.TXT", lines);
        EXPECT_EQ(rt::open(50, "ONE.TXT", "OLD"), 0);
        GraPoint p{};
        const int16_t st = GRA_TSLES(int16_t{50}, &p);
        if (status != nullptr) *status = st;
        // The unit is closed before returning so that the next call can write ONE.TXT again and
        // reopen unit 50; several tests call this in a loop or repeatedly.
        rt::close(50);
        return p;
    }
};

TEST_F(GradientFiles, AFileWithoutPointLineIsRefusedAndLeavesTheSlotFree) {
    write("GRA00102.VLK", {"* heading only", "XX 1 2"});
    EXPECT_EQ(GRA_AUF(int16_t{0}, int16_t{1}, int16_t{2}), -4);
    // The refused open must not leave a registered object behind, so the lookup answers -99 just
    // as it does for a file that was never opened.
    EXPECT_EQ(GRA_HAND(int16_t{0}, int16_t{1}, int16_t{2}), -99);
    int16_t status = 0;
    GRAAUF(int16_t{0}, int16_t{1}, int16_t{2}, status);
    // The legacy entry point reports the same refusal with its sign turned: -4 from GRA_AUF
    // becomes 4 here.
    EXPECT_EQ(status, 4);
    // Mode 2 is used because this call has to produce the message text; the file name in it shows
    // how the numbers 1 and 2 form GRA00102.VLK.
    GRA_AUF(int16_t{2}, int16_t{1}, int16_t{2});
    ASSERT_FALSE(chain_test::said().empty());
    EXPECT_EQ(chain_test::said_last().text, "Gradientendatei GRA00102.VLK enthält keine Station!");
    EXPECT_EQ(GRA_AUF(int16_t{0}, int16_t{1}, int16_t{9}), -99);  // no such file
    EXPECT_EQ(GRA_AUF(int16_t{3}, int16_t{1}, int16_t{2}), -97);
}

TEST_F(GradientFiles, StationsMustGrowByAtLeastAMillimetre) {
    // The limit is tested from both sides: a step of 0.0009 is refused with -2, a step of exactly
    // 0.001 is accepted.
    write("GRA00101.VLK", {"KP 0 100", "KP 0.0009 100"});
    EXPECT_EQ(GRA_AUF(int16_t{0}, int16_t{1}, int16_t{1}), -2);
    write("GRA00101.VLK", {"KP 0 100", "KP 0.001 100"});
    EXPECT_GT(GRA_AUF(int16_t{0}, int16_t{1}, int16_t{1}), 0);
}

TEST_F(GradientFiles, GradeChangeLinesOfTheWriterReadAsKinkNothingOrParabola) {
    struct Case {
        // Expected kind and first parameter for each line. For TS the value decides: 0.001 stays a
        // kink (100), 0.005 becomes kind 0 with the parameter cleared, 0.02 is kept as kind 1. KN
        // without a value reads as a kink with 0.001, and a negative KR radius falls back to kind
        // 0.
        const char* line;
        int16_t kind;
        double p;
    } cases[] = {{"TS 10 100 0.001", 100, 0.001}, {"TS 10 100 0.005", 0, 0}, {"TS 10 100 0.02", 1, 0.02},
                 {"KN 10 100", 100, 0.001},       {"PA 10 100 0.005", 0, 0}, {"KR 10 100 -500", 0, 0}};
    for (const Case& c : cases) {
        const GraPoint p = read_one({c.line});
        EXPECT_EQ(p.kind, c.kind) << c.line;
        EXPECT_DOUBLE_EQ(double{p.par[0]}, c.p) << c.line;
    }
}

TEST_F(GradientFiles, ExactValuesReplaceNearDecimalsOnly) {
    GraPoint p{};
    // The exact station 100.002 lies 0.002 from the decimal 100.00000, which is too far: the
    // decimal value stays and two protocol lines report the deviation and the permitted amount.
    auto lines = protocol_of([&] { p = read_one({"KP 100.00000 50.00000 #H" + hex(100.002) + hex(50.0)}); });
    EXPECT_EQ(double{p.station}, 100.0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Abweichung Station"), std::string::npos);
    EXPECT_NE(lines[1].find("zulässig="), std::string::npos);
    // Here the station differs by only 0.0005 and the height by 0.0000001, so both exact values
    // replace the decimals and nothing is written to the protocol.
    lines = protocol_of([&] { p = read_one({"KP 100.00000 50.00000 #H" + hex(100.0005) + hex(50.0000001)}); });
    EXPECT_EQ(double{p.station}, 100.0005);
    EXPECT_EQ(double{p.height}, 50.0000001);
    EXPECT_TRUE(lines.empty());
    // A damaged exact field leaves the decimals and says so.
    lines = protocol_of([&] { p = read_one({"KP 100.00000 50.00000 #H12"}); });
    EXPECT_EQ(double{p.station}, 100.0);
    EXPECT_FALSE(lines.empty());
}

TEST_F(GradientFiles, AShortTransitionLineTakesItsExitFromItsEntryAndKeepsDecimals) {
    // The line has one transition length, 30, which must be used for entry and exit alike. The
    // exact station 10.0004 would be near enough to replace 10, so finding 10.0 afterwards shows
    // that the exact values were not applied.
    const GraPoint p = read_one({"KL 10 100 2000 30 #H" + hex(10.0004) + hex(100.0) + hex(2000.0) + hex(30.0)});
    EXPECT_EQ(p.kind, 3);
    EXPECT_EQ(double{p.par[1]}, 30);
    EXPECT_EQ(double{p.par[2]}, 30);
    EXPECT_EQ(double{p.station}, 10.0);  // the exact field went as L2
    int16_t st = 0;
    // A point line with a station but no height answers 9, not a point with height zero.
    read_one({"KP 10"}, &st);
    EXPECT_EQ(st, 9);
}

TEST_F(GradientFiles, ElevenFilesOpenAtOnceAndTheSameFileSharesItsSlot) {
    for (int16_t n = 1; n <= 12; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "GRA003%02d.VLK", n);
        write(name, {"KP 0 10", "KP 100 11"});
    }
    // Slots are handed out in order from 1, so the slot number equals the file number here; the
    // twelfth file finds no room and gets -98.
    for (int16_t n = 1; n <= 11; ++n) EXPECT_EQ(GRA_AUF(int16_t{1}, int16_t{3}, n), n);
    EXPECT_EQ(GRA_AUF(int16_t{1}, int16_t{3}, int16_t{12}), -98);
    double h = 0, s = 0, c = 0;
    EXPECT_EQ(GRA_KLPKT(int16_t{0}, int16_t{4}, 100.0, h, s, c), 0);
    EXPECT_EQ(GRA_AUF(int16_t{1}, int16_t{3}, int16_t{4}), 4);  // same slot, rewound
    // The file has been evaluated at its last station before the second open, so a smaller station
    // afterwards must still be found: 10 + 50/100 * 1 = 10.5.
    EXPECT_EQ(GRA_KLPKT(int16_t{0}, int16_t{4}, 50.0, h, s, c), 0);
    EXPECT_DOUBLE_EQ(h, 10.5);
    EXPECT_EQ(GRA_ZU(int16_t{0}, int16_t{4}), 0);
    // Opens of the same file are not counted. Slot 4 was opened twice, yet the first close frees
    // it and the second finds nothing there.
    EXPECT_EQ(GRA_ZU(int16_t{0}, int16_t{4}), -99);
    // The twelfth file, refused before, now takes the freed slot 4 rather than a number beyond the
    // eleven.
    EXPECT_EQ(GRA_AUF(int16_t{1}, int16_t{3}, int16_t{12}), 4);
}

TEST_F(GradientFiles, ClosingReleasesTheFileRegistration) {
    // More opens than the run can keep registered at once.
    write("GRA00401.VLK", {"KP 0 10", "KP 100 11"});
    for (int i = 0; i < 200; ++i) {
        const int16_t slot = GRA_AUF(int16_t{0}, int16_t{4}, int16_t{1});
        // Slot 1 has to come back in each round, which shows that the close frees the slot as well
        // as the file. The assertions stop the loop at the first round that fails.
        ASSERT_EQ(slot, 1) << i;
        ASSERT_EQ(GRA_ZU(int16_t{0}, slot), 0) << i;
    }
}

// Fixture for evaluation: open writes and opens one file, at evaluates it at a station. Each call
// of open rewrites the same GRA00201.VLK, so a test that calls it repeatedly closes the slot in
// between.
class GradientEvaluation : public ChainTest {
  protected:
    int16_t open(const std::vector<std::string>& lines) {
        write("GRA00201.VLK", lines);
        const int16_t slot = GRA_AUF(int16_t{0}, int16_t{2}, int16_t{1});
        EXPECT_GT(slot, 0);
        return slot;
    }
    int16_t at(int16_t slot, double x) {
        // Cleared before each call so that a result left over from the previous station cannot
        // satisfy an expectation.
        h = s = c = 0;
        return GRA_KLPKT(int16_t{0}, slot, x, h, s, c);
    }
    // Results of the latest call of at. The next call overwrites them, so a test comparing two
    // stations has to copy them first.
    double h = 0, s = 0, c = 0;
};

TEST_F(GradientEvaluation, OnePointGivesItsHeightEverywhere) {
    write("GRA00201.VLK", {"KP 50 12.5"});
    const int16_t slot = GRA_AUF(int16_t{1}, int16_t{2}, int16_t{1});
    struct {
        double x;
        // Expected answers: 1 before the point, 0 on it, 2 beyond it. The last case goes back from
        // 90 to 20, so the answer must not depend on the stations being asked in rising order.
        int16_t r;
    } cases[] = {{10, 1}, {50, 0}, {90, 2}, {20, 1}};
    for (const auto& k : cases) {
        EXPECT_EQ(at(slot, k.x), k.r) << k.x;
        EXPECT_EQ(h, 12.5) << k.x;
    }
}

TEST_F(GradientEvaluation, AKinkGivesThePointHeightAndTheForwardGrade) {
    const int16_t slot = open({"KP 0 100", "KP 100 102", "KP 200 101"});
    EXPECT_EQ(at(slot, 100), 0);
    EXPECT_DOUBLE_EQ(h, 102);
    // On the kink itself the grade of the following section counts: (101 - 102) / 100 = -0.01, not
    // the +0.02 that leads up to it.
    EXPECT_DOUBLE_EQ(s, -0.01);
    EXPECT_EQ(at(slot, 150), 0);
    EXPECT_DOUBLE_EQ(h, 101.5);
    // Outside the file the height is not extrapolated: the end point's height is returned, with 1
    // before the first station and 2 after the last.
    EXPECT_EQ(at(slot, -5), 1);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(at(slot, 250), 2);
    EXPECT_EQ(h, 101);
}

TEST_F(GradientEvaluation, AParabolaBetweenTwoGrades) {
    // -2 % then +3 %, radius 1000: tangent length 25.
    const int16_t slot = open({"KP 0 102", "PA 100 100 1000", "KP 200 103"});
    EXPECT_EQ(at(slot, 100), 0);
    // The curve starts at 75 with height 100 + 0.02 * 25 = 100.5. At 100 that gives 100.5 - 0.02 *
    // 25 + 25 * 25 / (2 * 1000) = 100.3125, and the slope is -0.02 + 25 / 1000 = 0.005.
    EXPECT_NEAR(h, 100.3125, 1e-9);
    EXPECT_NEAR(s, 0.005, 1e-12);
    // The sign convention is easily missed: a sag, whose slope rises with the station, has a
    // negative curvature.
    EXPECT_NEAR(c, -1.0 / 1000, 1e-15);
    EXPECT_EQ(at(slot, 75), 0);
    EXPECT_NEAR(h, 100.5, 1e-9);
    EXPECT_NEAR(s, -0.02, 1e-12);
    EXPECT_EQ(at(slot, 125), 0);
    EXPECT_NEAR(h, 100.75, 1e-9);
    EXPECT_NEAR(s, 0.03, 1e-12);
    // A smaller station after a larger one: the same values as afresh.
    at(slot, 190);
    EXPECT_EQ(at(slot, 100), 0);
    EXPECT_NEAR(h, 100.3125, 1e-9);
}

TEST_F(GradientEvaluation, APolylineFollowsTheCurveAndContinues) {
    const int16_t slot = open({"KP 0 102", "PA 100 100 1000", "KP 200 103"});
    chain::GraWalk w{};
    double st = 100;
    ASSERT_EQ(GRA_TSTRI(int16_t{0}, slot, st, &w), 0);
    GraPoint p = w.point;
    double x[20], y[20];
    // The range 0 to 200 is limited to the curve, and the results are relative to the grade change
    // at station 100 and height 100. The curve reaches 25 to each side, so a step of 5 gives 50 /
    // 5 + 1 = 11 points from -25 to 25.
    const int16_t n = GRA_APOL(int16_t{0}, &p, 0.0, 200.0, 5.0, x, y, int16_t{20});
    ASSERT_EQ(n, 11);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(x[i], -25 + 5 * i, 1e-9);
        at(slot, 100 + x[i]);
        EXPECT_NEAR(y[i], h - 100, 1e-9) << x[i];
    }
    // Four at a time: each call repeats the last point of the one before.
    EXPECT_EQ(GRA_APOL(int16_t{0}, &p, 0.0, 200.0, 5.0, x, y, int16_t{4}), 4);
    // Mode 1 continues the polyline begun by the mode 0 call just before, so the order of the two
    // calls matters. The first delivers -25, -20, -15, -10, and the second starts again at -10 so
    // that the pieces join without a gap.
    EXPECT_EQ(GRA_APOL(int16_t{1}, &p, 0.0, 200.0, 5.0, x, y, int16_t{4}), 4);
    EXPECT_NEAR(x[0], -10, 1e-9);
    EXPECT_EQ(GRA_APOL(int16_t{0}, &p, 130.0, 200.0, 5.0, x, y, int16_t{4}), 0);  // the curve ends before
    EXPECT_EQ(GRA_APOL(int16_t{0}, &p, 90.0, 96.0, 5.0, x, y, int16_t{20}), 3);   // from -10 to -0
}

// MODE bit 1 finds transition points to a thirtieth of the step: a steep
// curve's polyline then leaves the exact heights by at most that much of the
// grade, where without it every point lies on the curve.
TEST_F(GradientEvaluation, TheCoarseToleranceOfAPolylineIsTakenOnlyWhenAsked) {
    const int16_t slot = open({"KP 0 150", "KL 100 100 100 40 40", "KP 200 150"});
    chain::GraWalk w{};
    double st = 100;
    ASSERT_EQ(GRA_TSTRI(int16_t{0}, slot, st, &w), 0);
    const GraPoint p = w.point;
    const double step = 3.0, tolerance = step / 30;
    struct Case {
        int16_t mode;
        // The lower bound matters as much as the upper one: with mode 2 an error of at least 1e-4
        // must appear, or the coarse tolerance was not used at all. The upper bound is the
        // tolerance times the steepest grade, 50 / 100 = 0.5, hence 0.1 * 0.5 = 0.05.
        double least, most;  // of the largest height error
    } cases[] = {{0, 0.0, 1e-9}, {2, 1e-4, tolerance * 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        double x[100], y[100];
        // Each mode, and below each height, works on a fresh copy of the point, so nothing a
        // routine may change in it carries over to the next call.
        GraPoint q = p;
        const int16_t n = GRA_APOL(c.mode, &q, 0.0, 200.0, step, x, y, int16_t{100});
        ASSERT_GT(n, 20);
        double worst = 0;
        for (int i = 0; i < n; ++i) {
            double hh = 0, ss = 0, cc = 0;
            GraPoint r = p;
            ASSERT_EQ(GRA_HOEH(&r, 100 + x[i], hh, ss, cc), 0) << x[i];
            // GRA_HOEH gives absolute heights while the polyline is relative to the grade change,
            // so p.height is subtracted before comparing.
            worst = std::max(worst, std::fabs(hh - p.height - y[i]));
        }
        EXPECT_GE(worst, c.least);
        EXPECT_LE(worst, c.most);
    }
}

TEST_F(GradientEvaluation, ASagCircleIsLevelAtItsLowestPoint) {
    // -4 % then +4 %, radius 2000: symmetric, lowest point at the grade change.
    const int16_t slot = open({"KP 0 104", "KR 100 100 2000", "KP 200 104"});
    chain::GraWalk w{};
    double st = 100;
    ASSERT_EQ(GRA_TSTRI(int16_t{0}, slot, st, &w), 0);
    GraPoint p = w.point;
    double hx = 0, hy = 0;
    // The level point is found by GRA_HOCH and then checked independently by evaluating the file
    // there: the slope must vanish and the height must agree.
    ASSERT_EQ(GRA_HOCH(&p, hx, hy), 0);
    EXPECT_NEAR(hx, 100, 1e-9);
    EXPECT_EQ(at(slot, hx), 0);
    EXPECT_NEAR(s, 0, 1e-12);
    // Where the slope is zero the curvature of a circle equals 1/R exactly; elsewhere on the arc
    // the second derivative of the height would differ from it.
    EXPECT_NEAR(c, -1.0 / 2000, 1e-15);
    EXPECT_NEAR(h, hy, 1e-9);
    EXPECT_GT(h, 100);  // the curve passes above the grade change of a sag
    // Near the tangent points the arc meets the grade lines.
    EXPECT_EQ(at(slot, 100 - p.tb), 0);
    // At the start of the curve the height still lies on the entry grade, which falls by 0.04
    // towards the grade change, so it is 0.04 * tb above 100.
    EXPECT_NEAR(h, 100 + 0.04 * p.tb, 1e-6);
}

TEST_F(GradientEvaluation, ACircleWithTransitionsIsSmoothFromGradeToGrade) {
    // -3 % then +2 %, radius 3000, entry transition 40 and exit 60.
    const int16_t slot = open({"KP 0 103", "KL 150 98.5 3000 40 60", "KP 300 101.5"});
    chain::GraWalk w{};
    double st = 150;
    ASSERT_EQ(GRA_TSTRI(int16_t{0}, slot, st, &w), 0);
    const GraPoint p = w.point;
    EXPECT_GT(double{p.entry_ext}, 39);
    EXPECT_LT(double{p.entry_ext}, 41);
    EXPECT_GT(double{p.exit_ext}, 59);
    // The curvature grows evenly from 0 to 1/3000 over 40 m, so the grade turns by 40 / 2 / 3000 =
    // 0.00667, from -0.03 to about -0.0233 where the arc begins.
    EXPECT_NEAR(double{w.slope_start}, -0.03 + 40.0 / 2 / 3000, 1e-4);  // the grade turned by L1/2R
    // Lengths along the curve: the entry transition, the arc, the exit transition.
    GraPoint q = p;
    double len = 0;
    EXPECT_EQ(GRA_BLEN(&q, 150 - p.tb + p.entry_ext, len), 0);
    EXPECT_NEAR(len, 40, 1e-4);
    // The tiny step back keeps the station inside the curve despite rounding, so the answer is 0
    // and not the -2 for stations beyond the end.
    EXPECT_EQ(GRA_BLEN(&q, 150 + p.ta - 1e-9, len), 0);
    EXPECT_NEAR(len, 40 + p.arc + 60, 1e-4);
    EXPECT_EQ(GRA_BLEN(&q, 150 + p.ta + 10, len), -2);
    // Beyond the curve the length goes on along the exit grade: 10 m of station at 2 % add 10 *
    // sqrt(1 + 0.02 * 0.02).
    EXPECT_NEAR(len, 40 + p.arc + 60 + 10 * std::sqrt(1 + 0.02 * 0.02), 1e-6);
    EXPECT_EQ(GRA_BLEN(&q, 10.0, len), -1);
    // Before the curve the length is negative and counts from the grade change at 150, not from
    // the start of the curve: 10 - 150 = -140 m of station, stretched by the 3 % grade.
    EXPECT_NEAR(len, -140 * std::sqrt(1 + 0.03 * 0.03), 1e-9);
    const double start = 150 - p.tb, end = 150 + p.ta;
    EXPECT_EQ(at(slot, start - 1), 0);
    EXPECT_NEAR(s, -0.03, 1e-12);
    EXPECT_EQ(at(slot, end + 1), 0);
    EXPECT_NEAR(s, 0.02, 1e-12);
    // The walk starts 2 m before the curve, where the entry grade still holds, so -0.03 is the
    // right predecessor for the first slope comparison. There is no such value for the height,
    // which is why the first height step is skipped.
    double last_h = 0, last_s = -0.03;
    bool first = true;
    for (double x = start - 2; x <= end + 2; x += 0.5) {
        ASSERT_EQ(at(slot, x), 0) << x;
        // Copied because the two calls of at below, 0.01 m to each side, overwrite the members.
        const double hx = h, sx = s, cx = c;
        double h1 = 0, h2 = 0;
        at(slot, x + 0.01);
        h2 = h;
        at(slot, x - 0.01);
        h1 = h;
        EXPECT_NEAR((h2 - h1) / 0.02, sx, 2e-5) << x;     // the slope is the height's derivative
        // Within a step of 0.5 m the slope can turn by at most 0.5 / 3000, reached on the arc
        // where the curvature is greatest.
        EXPECT_NEAR(sx, last_s, 0.5 / 3000 + 1e-6) << x;  // no jump in the slope
        EXPECT_LE(std::fabs(cx), 1.0 / 3000 + 1e-12) << x;
        if (!first) {
            // The rise over a step is its length times the mean slope, 0.5 * (sx + last_s) / 2,
            // hence the factor 0.25.
            EXPECT_NEAR(hx - last_h, 0.25 * (sx + last_s), 1e-6) << x;  // no jump in height
        }
        last_h = hx;
        last_s = sx;
        first = false;
    }
}

// A transition-curve code with only its radius is a plain circle, as KL
// is: the file opens and evaluates as the KR line does.
TEST_F(GradientEvaluation, ATransitionCodeWithOnlyItsRadiusIsACircle) {
    double circle = 0;
    for (const char* code : {"KR", "KL", "SI", "CO"}) {
        const int16_t slot = open({"KP 0 104", std::string(code) + " 100 100 2000", "KP 200 104"});
        ASSERT_GT(slot, 0) << code;
        chain::GraWalk w{};
        double st = 100;
        ASSERT_EQ(GRA_TSTRI(int16_t{0}, slot, st, &w), 0) << code;
        EXPECT_EQ(w.point.kind, 2) << code;
        ASSERT_EQ(at(slot, 90), 0) << code;
        // The KR line comes first and sets the reference height, zero meaning not yet set. The
        // other codes must give exactly the same value, without a tolerance, because they are to
        // take the same path as a circle.
        if (circle == 0) circle = h;
        EXPECT_EQ(h, circle) << code;
        // Closed so that the next code can rewrite the file and open it afresh.
        GRA_ZU(int16_t{0}, slot);
    }
}

// -0.5 % then +4 %: the entry transition of 60 m turns the grade by 1 %,
// so the level point lies in the transition, not on the circle.
TEST_F(GradientEvaluation, TheLowPointInATransitionIsWhereItsTangentIsLevel) {
    const int16_t slot = open({"KP 0 100.75", "KL 150 100 3000 60 60", "KP 300 106"});
    chain::GraWalk w{};
    double st = 150;
    ASSERT_EQ(GRA_TSTRI(int16_t{0}, slot, st, &w), 0);
    GraPoint p = w.point;
    double hx = 0, hy = 0;
    p.flags = static_cast<int16_t>(p.flags & ~16);  // found again, not the stored point
    ASSERT_EQ(GRA_HOCH(&p, hx, hy), 0);
    EXPECT_GT(hx, 150 - p.tb);
    // The entry grade of -0.5 % is used up before the transition has turned its full 60 / (2 *
    // 3000) = 1 %, so the level point comes before the arc.
    EXPECT_LT(hx, 150 - p.tb + p.entry_ext) << "inside the entry transition";
    ASSERT_EQ(at(slot, hx), 0);
    EXPECT_NEAR(s, 0, 1e-6);
    EXPECT_NEAR(h, hy, 1e-6);
    // A level tangent alone could also belong to a high point; higher ground 1 m to either side
    // settles that it is the lowest.
    for (const double d : {-1.0, 1.0}) {
        ASSERT_EQ(at(slot, hx + d), 0);
        EXPECT_GT(h, hy) << "the lowest point";
    }
}

TEST_F(GradientEvaluation, OverlappingCurvesAreRefused) {
    // The grades 0.1 and -0.5 meet at station 50, so a radius of 2000 needs a tangent of 2000 *
    // 0.6 / 2 = 600 m, while the next grade change is only 10 m away.
    write("GRA00201.VLK", {"KP 0 100", "PA 50 105 2000", "PA 60 100 2000", "KP 200 100"});
    EXPECT_EQ(GRA_AUF(int16_t{0}, int16_t{2}, int16_t{1}), -3);
}

// The next curve's tangent reaches 1 m back past a circular point whose own
// curve is only 0.25 m long: there the circular point's backward grade holds
// and the curves meet within the tolerance, so the file is taken.
TEST_F(GradientEvaluation, ACurveReachingBackPastACircularPointIsMeasuredOnItsBackwardGrade) {
    // At 110 the grade goes from 0.01 to 0.02, so the tangent is 2200 * 0.01 / 2 = 11 m and
    // reaches back to 99, past the point at 100. That point's own tangent is 50 * 0.01 / 2 = 0.25
    // m.
    write("GRA00201.VLK", {"KP 0 100", "KR 100 100 50", "KR 110 100.1 2200", "KP 300 103.9"});
    const int16_t slot = GRA_AUF(int16_t{0}, int16_t{2}, int16_t{1});
    EXPECT_GT(slot, 0);
    if (slot > 0) GRA_ZU(int16_t{0}, slot);
}

TEST_F(GradientEvaluation, TheLegacyInterfaceAnswersPositiveStatuses) {
    write("GRA00201.VLK", {"KP 0 100", "KP 100 110"});
    double h = 0;
    int16_t st = -1;
    GRAD(int16_t{0}, 50.0, h, st);
    EXPECT_EQ(st, 9);  // nothing open
    GRAAUF(int16_t{0}, int16_t{2}, int16_t{1}, st);
    ASSERT_EQ(st, 0);
    GRAD(int16_t{0}, 50.0, h, st);
    EXPECT_EQ(st, 0);
    EXPECT_DOUBLE_EQ(h, 105);
    GRAD(int16_t{0}, 150.0, h, st);
    // Beyond the last station the legacy call passes on the 2; after GRAZU it answers 9 again, as
    // before the first open.
    EXPECT_EQ(st, 2);
    EXPECT_EQ(GRAZU(), 0);
    GRAD(int16_t{0}, 50.0, h, st);
    EXPECT_EQ(st, 9);
}

// A point line read with each allocation refused: the point or 8 (not to
// be read), set by the routine itself; never 2, the end of the file.
TEST_F(GradientFiles, ARefusedReadIsNotTheEnd) {
    write("ONE.TXT", {"* heading", "KP 10 100 #H" + hex(10.0) + hex(100.0)});
    int16_t st = 0;
    GraPoint p{};
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            // Closes the unit left open by the round before, so that each round reads the line
            // from the start of the file.
            rt::close(50);
            ASSERT_EQ(rt::open(50, "ONE.TXT", "OLD"), 0);
            p = GraPoint{};
        },
        [&] { return int64_t{st = GRA_TSLES(int16_t{50}, &p)}; },
        [&](const plat_test::AllocStep& step, int64_t) {
            EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
            if (step.refused) {
                // A refused allocation need not spoil the read, so 0 is accepted too; the check
                // below then demands the complete point, never a partly filled one.
                EXPECT_TRUE(st == 0 || st == 8) << st;
            } else {
                EXPECT_EQ(st, 0);
            }
            if (st == 0) {
                EXPECT_EQ(p.station, 10.0);
                EXPECT_EQ(p.height, 100.0);
            }
        });
    rt::close(50);
    // Without at least one allocation the walk would have tested nothing and still passed.
    EXPECT_GT(allocations, 0);
}

// A gradient file whose k-th read fails: the check, the evaluation and the
// walk of the points answer a failure, never a file that ends early.
TEST_F(GradientFiles, AReadErrorIsAFailureNeverTheEnd) {
    write("GRA00101.VLK", {"KP 0 100", "KP 50 105", "KP 100 110"});
    int16_t slot = 0;
    // Serves as preparation and as cleanup. Setting the slot to 0 makes a second call harmless and
    // keeps a failed open, whose slot is negative, from being closed.
    const auto close = [&slot] {
        if (slot > 0) GRA_ZU(int16_t{0}, slot);
        slot = 0;
    };
    int64_t calls =
        plat_test::failure_walk({close, [&] { return int64_t{slot = GRA_AUF(int16_t{0}, int16_t{1}, int16_t{1})}; },
                                 [&](bool fired, int64_t) {
                                     if (fired) {
                                         // Opening checks the whole file, so a failed read must
                                         // give -9 and not a slot for a file that merely looked
                                         // shorter.
                                         EXPECT_EQ(slot, -9) << "a file that could not be read checked as whole";
                                     } else {
                                         EXPECT_GT(slot, 0);
                                     }
                                     close();
                                 }},
                                plat::IoFault::kRead, "*GRA*");
    EXPECT_GT(calls, 0);

    double h = 0, slope = 0, curv = 0;
    int16_t r = 0;
    calls = plat_test::failure_walk({[&] {
                                         close();
                                         slot = GRA_AUF(int16_t{0}, int16_t{1}, int16_t{1});
                                         // The file is opened in the preparation, so the step
                                         // under test consists of the evaluation alone.
                                         ASSERT_GT(slot, 0);
                                     },
                                     [&] { return int64_t{r = GRA_KLPKT(int16_t{0}, slot, 75.0, h, slope, curv)}; },
                                     [&](bool fired, int64_t) {
                                         if (fired) {
                                             EXPECT_EQ(r, -9) << "height " << h;
                                         } else {
                                             EXPECT_EQ(r, 0);
                                             // Between 50 and 100 the height rises from 105 to
                                             // 110, which gives 107.5 at station 75.
                                             EXPECT_NEAR(h, 107.5, 1e-9);
                                         }
                                         // The next evaluation reads the file anew.
                                         EXPECT_EQ(GRA_KLPKT(int16_t{0}, slot, 25.0, h, slope, curv), 0);
                                         // One failed read must not spoil the slot for good: the
                                         // same slot answers 100 + 25 * 0.1 = 102.5 without being
                                         // reopened.
                                         EXPECT_NEAR(h, 102.5, 1e-9);
                                     }},
                                    plat::IoFault::kRead, "*GRA*");
    EXPECT_GT(calls, 0);

    std::vector<double> walked;
    calls = plat_test::failure_walk({[&] {
                                         close();
                                         slot = GRA_AUF(int16_t{0}, int16_t{1}, int16_t{1});
                                         ASSERT_GT(slot, 0);
                                         walked.clear();
                                     },
                                     [&] {
                                         chain::GraWalk w{};
                                         double station = 0;
                                         // Mode 1 fetches the first point and mode 2 each
                                         // following one. The loop ends on a positive answer: 2 is
                                         // the end of the file, 9 a failed read, and the two must
                                         // not be confused.
                                         for (int16_t mode = 1;; mode = 2) {
                                             r = GRA_TSTRI(mode, slot, station, &w);
                                             if (r > 0) return int64_t{r};
                                             walked.push_back(station);
                                         }
                                     },
                                     [&](bool fired, int64_t result) {
                                         if (fired) {
                                             EXPECT_EQ(result, 9);
                                         } else {
                                             EXPECT_EQ(result, 2);
                                             // The list of stations proves that an undisturbed
                                             // walk delivers each point once and in order, not
                                             // just that it ends properly.
                                             EXPECT_EQ(walked, (std::vector<double>{0, 50, 100}));
                                         }
                                     }},
                                    plat::IoFault::kRead, "*GRA*");
    close();
    EXPECT_GT(calls, 0);
}

// Fixture for writing: written turns a point into its line, read_back sends a line through the
// reader, and together they test that both sides agree on the format.
class GradientWriting : public ChainTest {
  protected:
    std::string written(const GraPoint& p, int16_t* status = nullptr) {
        rt::open(51, "W.TXT", "UNKNOWN");
        const int16_t st = GRA_TSSHR(int16_t{51}, &p);
        if (status != nullptr) *status = st;
        rt::close(51);
        std::string s = read_all("W.TXT");
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    // Station 120.5 and height 99.25 are exact in binary and in the written decimals alike, so a
    // difference after reading back can only come from the parameters under test.
    static GraPoint point(int16_t kind, double p, double l1 = 0, double l2 = 0) {
        GraPoint r{};
        r.station = 120.5;
        r.height = 99.25;
        r.kind = kind;
        r.par[0] = p;
        r.par[1] = l1;
        r.par[2] = l2;
        return r;
    }
    GraPoint read_back(const std::string& line) {
        write("R.TXT", {line});
        rt::open(52, "R.TXT", "OLD");
        GraPoint p{};
        GRA_TSLES(int16_t{52}, &p);
        rt::close(52);
        return p;
    }
};

TEST_F(GradientWriting, ACircleIsWrittenWithItsRadiusAndExactPatterns) {
    const std::string line = written(point(2, 2500));
    const std::string want_head = "KR,     120.50000,    99.25000,    2500.000000  ,#H";
    ASSERT_EQ(line.substr(0, want_head.size()), want_head);
    // The exact part holds station, height and radius in the order of the decimal fields, 16
    // digits each with no separator.
    EXPECT_EQ(line.substr(want_head.size()), hex(120.5) + hex(99.25) + hex(2500.0));
}

TEST_F(GradientWriting, EqualTransitionsWriteOneLengthAndReadBackBoth) {
    const std::string line = written(point(3, 3000, 60, 60));
    // The searched text has 16 characters before the closing part, so this holds only if the 60 is
    // the last decimal field. If it is not found, find returns npos and the comparison fails.
    EXPECT_EQ(line.find(",      60.000000  ,#H"), line.find("  ,#H") - 16);
    const GraPoint p = read_back(line);
    EXPECT_EQ(p.kind, 3);
    EXPECT_EQ(double{p.par[1]}, 60);
    EXPECT_EQ(double{p.par[2]}, 60);
    // An entry length of 0 beside an exit length of 5 does not make a transition curve, so kind 5
    // comes back as the plain circle.
    EXPECT_EQ(read_back(written(point(5, 3000, 0, 5))).kind, 2);  // no usable pair: a circle
}

TEST_F(GradientWriting, TheDecimalRadiusIsCutWhileTheExactOneIsKept) {
    const std::string line = written(point(1, 1234.5678905));
    // The seventh decimal is lost in the printed radius, but the bit pattern keeps it, and reading
    // back must return the full 1234.5678905.
    EXPECT_NE(line.find("1234.567890  ,#H"), std::string::npos);
    EXPECT_EQ(double{read_back(line).par[0]}, 1234.5678905);
    int16_t st = 0;
    written(point(7, 100), &st);
    // Kind 7 is not one the writer knows; it answers 10.
    EXPECT_EQ(st, 10);
}

TEST_F(GradientWriting, GradeChangeLinesKeepOnlyKinksAndRadii) {
    auto ts = [&](double p) {
        rt::open(51, "T.TXT", "UNKNOWN");
        EXPECT_EQ(GRA_TSWR(int16_t{51}, 10.0, 20.0, p), 0);
        rt::close(51);
        return read_all("T.TXT");
    };
    // The value 0.005 is neither the kink mark nor a usable radius, so it is written as zero, in
    // the decimals and in the exact pattern, while 0.001 is kept and reads back as a kink.
    EXPECT_NE(ts(0.005).find(",       0.000000  ,#H"), std::string::npos);
    EXPECT_NE(ts(0.005).find(hex(0.0)), std::string::npos);
    EXPECT_NE(ts(0.001).find(",       0.001000  ,#H"), std::string::npos);
    EXPECT_EQ(read_back(ts(0.001)).kind, 100);
}

TEST_F(GradientWriting, TheGradientAlignmentSettingRefusesNumbersAbove999) {
    int16_t n = 1000;
    EXPECT_EQ(GRA_PRDAX(int16_t{2}, n), -1);
    n = 5;
    // The number 5 is within range here, so the refusal comes from mode 3 itself.
    EXPECT_EQ(GRA_PRDAX(int16_t{3}, n), -1);
}

}  // namespace
