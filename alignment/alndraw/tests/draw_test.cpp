// Drawing alignments and parallels: what reaches the toolkit for the view
// of the fixture (2 pixels per metre).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "alndraw_fixture.h"

namespace {

using namespace alndraw_test;

class DrawTest : public AlnDrawTest {
  protected:
    // A straight east from (50, 100), then a right arc of radius 100 and 90 m.
    static void straight_and_arc(int16_t n) {
        const double e1 = 50, n1 = 100, phi = 0.9;
        write(n, {main_point(0, 0, 20, 100, 0, 0), main_point(1, 30, e1, n1, 100, 0),
                  main_point(13, 120, e1 + 100 * std::sin(phi), n1 - 100 * (1 - std::cos(phi)), 0, -phi)});
    }
    // Whether a two-point line runs from (x1, y1) to (x2, y2) in pixels.
    static bool line_drawn(double x1, double y1, double x2, double y2) {
        for (const Call& c : calls()) {
            if (c.count() != 2) continue;
            const auto& p = c.points;
            if (std::abs(p[0] - x1) <= 1 && std::abs(p[1] - y1) <= 1 && std::abs(p[2] - x2) <= 1 &&
                std::abs(p[3] - y2) <= 1)
                return true;
        }
        return false;
    }
    // Whether the drawing runs from pixel x1 to x2 along row y: a polyline
    // starts at one end and one ends at the other.
    static bool runs(int x1, int x2, int y) {
        bool starts = false, ends = false;
        for (const Call& c : calls()) {
            const auto& p = c.points;
            const size_t l = p.size() - 2;
            if (std::abs(p[0] - x1) <= 1 && std::abs(p[1] - y) <= 1) starts = true;
            if (std::abs(p[l] - x2) <= 1 && std::abs(p[l + 1] - y) <= 1) ends = true;
        }
        return starts && ends;
    }
    // Direction symbols: the symbol's outline is a polyline of 7 points
    // within 9 pixels.
    static int arrows() {
        return static_cast<int>(std::count_if(calls().begin(), calls().end(), [](const Call& c) {
            if (c.count() != 7) return false;
            const auto [x0, x1] = std::minmax({c.points[0], c.points[2], c.points[4], c.points[6]});
            return x1 - x0 <= 10;
        }));
    }
};

TEST_F(DrawTest, AlignmentsOutsideTheViewAreNotSteppedUnknownExtentsAre) {
    straight(1, 300, 400, 300);  // wholly outside the view
    AXZ_LIN(int16_t{1}, int16_t{1}, 0.0f);
    EXPECT_EQ(points_drawn(), 0);

    straight(2, 20, 180, 50);
    // Its extent forgotten: it is stepped through and drawn all the same.
    const int16_t h = AX_AUF(int16_t{10}, int16_t{2});
    ASSERT_GT(h, 0);
    double lo_e = 1e30, lo_n = 1e30, hi_e = -1e30, hi_n = -1e30;
    ASSERT_EQ(AX_HDMIMA(int16_t{1}, h, lo_e, lo_n, hi_e, hi_n), 0);
    AX_ZU(int16_t{0}, h);
    AXZ_LIN(int16_t{1}, int16_t{2}, 0.0f);
    EXPECT_TRUE(runs(40, 360, 300));
}

// The chord along a parallel stays 9 pixels: on the outer side of an arc
// the station advances by 9 x R / |R - offset| pixels' length.
TEST_F(DrawTest, ParallelsKeepTheirChordOnBothSidesOfAnArc) {
    straight_and_arc(1);
    const double step = 4.5;  // 9 pixels at 2 pixels per metre
    struct Case {
        float offset;
        double station_step;
    } cases[] = {
        {10.0f, step},               // inner side: |R - offset| = 90
        {-10.0f, step * 100 / 110},  // outer side: |R - offset| = 110
    };
    for (const Case& c : cases) {
        calls().clear();
        AXZ_LIN(int16_t{1}, int16_t{1}, c.offset);
        // The straight gives its start and the point just before the arc,
        // the arc one point per step and its end.
        const int expected = 2 + static_cast<int>(std::ceil(90 / c.station_step - 1e-9));
        EXPECT_NEAR(points_drawn(), expected, 1) << c.offset;
        // Every chord on the arc is at most 9 pixels long.
        for (const Call& call : calls()) {
            for (int i = 1; i < call.count(); ++i) {
                const double dx = call.points[2 * i] - call.points[2 * i - 2];
                const double dy = call.points[2 * i + 1] - call.points[2 * i - 1];
                if (call.points[2 * i - 2] > 100) {
                    EXPECT_LE(std::hypot(dx, dy), 9 * 1.12) << c.offset;
                }
            }
        }
    }
    // The inner parallel takes fewer points than the outer one.
    calls().clear();
    AXZ_LIN(int16_t{1}, int16_t{1}, 10.0f);
    const int inner = points_drawn();
    calls().clear();
    AXZ_LIN(int16_t{1}, int16_t{1}, -10.0f);
    EXPECT_LT(inner, points_drawn());
}

// Ticks at the main points of the active alignment, bisecting a kink
// between two straights; point marks on the others.
TEST_F(DrawTest, TicksOnTheActiveAlignmentBisectAKink) {
    write(1, {main_point(0, 0, 20, 100, 0, 0), main_point(0, 60, 80, 100, 0, kPi / 2),
              main_point(13, 120, 80, 160, 0, kPi / 2)});
    const double k = 2.5 * std::sqrt(0.5);  // 5 pixels across, at 45 degrees
    // The kink at (80, 100) is pixel (160, 200).
    auto tick = [&] { return line_drawn(2 * (80 + k), 400 - 2 * (100 - k), 2 * (80 - k), 400 - 2 * (100 + k)); };
    AXZ_LIN(int16_t{1}, int16_t{1}, 0.0f);
    EXPECT_FALSE(tick());
    calls().clear();
    SETAKT(int16_t{1});
    AXZ_LIN(int16_t{1}, int16_t{1}, 0.0f);
    EXPECT_TRUE(tick());
    // At the start the tick lies across the first straight.
    EXPECT_TRUE(line_drawn(40, 200 + 5, 40, 200 - 5));
}

// A direction symbol in the middle of each element of at least 18 pixels;
// none on a parallel.
TEST_F(DrawTest, DirectionSymbolsOnlyOnElementsLongEnough) {
    write(1, {main_point(0, 0, 20, 50, 0, 0), main_point(0, 9, 29, 50, 0, 0), main_point(0, 19, 39, 50, 0, 0),
              main_point(13, 80, 100, 50, 0, 0)});
    AXZ_LIN(int16_t{1}, int16_t{1}, 0.0f);
    EXPECT_EQ(arrows(), 2);  // 9 m is 18 pixels: none; 10 m and 61 m: one each
    calls().clear();
    AXZ_LIN(int16_t{1}, int16_t{1}, 5.0f);
    EXPECT_EQ(arrows(), 0);
    EXPECT_TRUE(runs(40, 200, 310));
}

// A parallel whose drawing ends before it began (a read of the alignment
// failing at any point) leaves the polyline buffering as it was: the next
// parallel is still drawn as the same buffered polylines.
TEST_F(DrawTest, AParallelThatCannotStartLeavesTheBufferingAsItWas) {
    straight_and_arc(1);
    AXZ_LIN(int16_t{1}, int16_t{1}, 10.0f);
    const size_t whole = calls().size();
    ASSERT_GE(whole, 1u);
    int64_t writes = 0, reads = 0;
    plat::io_count_start();
    AXZ_LINS(int16_t{1}, int16_t{1}, 10.0f, 0.0, 120.0);
    plat::io_count_stop(writes, reads);
    ASSERT_GT(reads, 0);
    for (int64_t k = 1; k <= reads; ++k) {
        plat::io_fail_arm(k, plat::IoFault::kRead);
        AXZ_LINS(int16_t{1}, int16_t{1}, 10.0f, 0.0, 120.0);
        plat::io_fail_disarm();
        calls().clear();
        AXZ_LIN(int16_t{1}, int16_t{1}, 10.0f);
        ASSERT_EQ(calls().size(), whole) << "read " << k << " failed: drawn piece by piece, the buffering lost";
    }
}

std::vector<int>* g_nested = nullptr;

void nested_recorder(char kind, const int32_t* points, int count, const uint8_t* attr) {
    record(kind, points, count, attr);
    if (g_nested == nullptr) return;
    std::vector<int>* out = g_nested;
    g_nested = nullptr;
    const size_t before = calls().size();
    AXZ_ALL(int16_t{1});
    out->push_back(static_cast<int>(calls().size() - before));
}

TEST_F(DrawTest, ARedrawWhileOneRunsOnlyBeeps) {
    straight(1, 20, 180, 50);
    straight(2, 20, 180, 80);
    for (int16_t n : {1, 2}) AX_BFLAG(int16_t{1}, n, int16_t{1});
    AXZ_FLAG(int16_t{1}, int16_t{0});
    std::vector<int> nested;
    g_nested = &nested;
    cad::set_draw_recorder(nested_recorder);
    AXALL();
    cad::set_draw_recorder(record);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0], 0);
    // Both alignments drawn by the outer call.
    EXPECT_TRUE(runs(40, 360, 300));
    EXPECT_TRUE(runs(40, 360, 240));
}

TEST_F(DrawTest, OnlyDrawnAlignmentsAreRedrawn) {
    straight(1, 20, 180, 50);
    straight(2, 20, 180, 80);
    AX_BFLAG(int16_t{1}, int16_t{2}, int16_t{1});
    AXALL();
    EXPECT_TRUE(calls().empty()) << "alignments are not shown";
    AXZ_FLAG(int16_t{1}, int16_t{0});
    AXALL();
    EXPECT_FALSE(runs(40, 360, 300));
    EXPECT_TRUE(runs(40, 360, 240));
}

}  // namespace

namespace {

// The last figure drawn at a pixel: 2 points a tick, 5 a point mark.
int last_at(int x, int y) {
    int kind = 0;
    for (const Call& c : calls()) {
        bool near = false;
        for (int i = 0; i < c.count(); ++i)
            if (std::abs(c.points[2 * i] - x) <= 2 && std::abs(c.points[2 * i + 1] - y) <= 6) near = true;
        if (near) kind = c.count();
    }
    return kind;
}

TEST_F(DrawTest, ANewActiveAlignmentTakesTheTicks) {
    straight(1, 20, 180, 50);
    straight(2, 20, 180, 80);
    AXZ_AKTAX(int16_t{0}, int16_t{1});
    EXPECT_EQ(last_at(40, 300), 2);
    calls().clear();
    AXZ_AKTAX(int16_t{0}, int16_t{2});
    EXPECT_EQ(last_at(40, 300), 5) << "the old one: a point mark";
    EXPECT_EQ(last_at(40, 240), 2) << "the new one: a tick";
    EXPECT_TRUE(drawn(1)) << "the old one stays drawn";
}

}  // namespace

namespace {

TEST_F(DrawTest, MainPointSearchOnTheActiveOrTheDrawnAlignments) {
    straight(1, 20, 180, 50);
    straight(2, 20, 180, 80);
    uint8_t found[52] = {};
    int16_t status = -1;
    AXHPSUCH(int16_t{0}, 22.0, 51.0, found, status);
    EXPECT_EQ(status, 10) << "no active alignment";
    SETAKT(int16_t{2});
    AXHPSUCH(int16_t{0}, 22.0, 51.0, found, status);
    EXPECT_EQ(status, 10) << "only the active one is searched";
    AXHPSUCH(int16_t{0}, 178.0, 82.0, found, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(velk::get_i16(found), 2);
    EXPECT_EQ(velk::get_i16(found + 2), 2);
    EXPECT_EQ(velk::get_f64(found + 4), 160.0);
    EXPECT_EQ(velk::get_f64(found + 20), 180.0);
    // Shown alignments: every drawn one is searched.
    AX_BFLAG(int16_t{1}, int16_t{1}, int16_t{1});
    AXZ_FLAG(int16_t{1}, int16_t{0});
    AXHPSUCH(int16_t{0}, 22.0, 51.0, found, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(velk::get_i16(found), 1);
    AXHPSUCH(int16_t{0}, 100.0, 51.0, found, status);  // beyond 20 pixels of any
    EXPECT_EQ(status, 10);
}

}  // namespace
