// Fills and hatching: which polygons are filled and how they are cut to the
// view, and where the hatch lines lie, seen as the toolkit calls they make.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "alloc_walk.h"
#include "block/heap.h"
#include "draw_fixture.h"
#include "velk/guard.h"

namespace cad_test {
namespace {

using FillsTest = DrawFixture;

// Marks a ring header in an x array. The y value at the same index is then no coordinate but the
// number of entries the ring takes, the header itself included.
constexpr float H = 1.0E10f;

// Ring list of an outer square and a hole.
struct SquareWithHole {
    // Both headers say 5, one header and four corners, so the second ring starts at index 5. The
    // outer ring spans 10 to 40, the hole 20 to 30, and the two run in opposite directions.
    float x[10] = {H, 10, 40, 40, 10, H, 20, 20, 30, 30};
    float y[10] = {5, 10, 10, 40, 40, 5, 20, 30, 30, 20};
};

TEST_F(FillsTest, HatchLinesLieCentredInTheSquare) {
    const float x[4] = {10, 20, 20, 10}, y[4] = {10, 10, 20, 20};
    SSHRAF(int16_t{1}, x, y, int16_t{4}, 3.f, 1.f, 0.f, int16_t{1});
    ASSERT_EQ(calls().size(), 4u);
    // The square is 10 high and the spacing 3, so three gaps fit and take up 9. The remaining 1 is
    // split between both sides, which puts the first line at 10 + 0.5 and the fourth at 19.5.
    const float at[4] = {10.5f, 13.5f, 16.5f, 19.5f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(calls()[i].points, pixels({{10, at[i]}, {20, at[i]}})) << at[i];

    calls().clear();
    SSHRAF(int16_t{3}, x, y, int16_t{4}, 3.f, 1.f, 0.f, int16_t{1});
    ASSERT_EQ(calls().size(), 8u) << "cross hatch: a second family at right angles";
    // The first four calls are the horizontal family again. The second family is that one turned
    // by 90 degrees, so it starts from the right side: its first line stands at x = 19.5, not at
    // 10.5.
    EXPECT_EQ(calls()[4].points, pixels({{19.5f, 10}, {19.5f, 20}}));

    calls().clear();
    SSHRAF(int16_t{2}, x, y, int16_t{4}, 3.f, 1.f, 0.f, int16_t{2});
    ASSERT_EQ(calls().size(), 4u);
    // The mask leaves the top bit out of the comparison; the low seven bits have to go 0, 1, 0, 1
    // from line to line when the last argument is 2.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(calls()[i].attr[1] & 0x7F, i % 2 == 0 ? 0 : 1) << "pens alternate";
}

TEST_F(FillsTest, HatchLinesAreInterruptedByHoles) {
    SquareWithHole r;
    // Adding 256 to the hatch mode makes the arrays a ring list, and the count of 10 includes the
    // two headers. Seven gaps of 4 fit into the height of 30, the rest of 2 is halved, and so the
    // first line is at 11. Of the eight lines two are split by the hole, which makes ten calls.
    SSHRAF(int16_t{256 + 1}, r.x, r.y, int16_t{10}, 4.f, 1.f, 0.f, int16_t{1});
    // Lines at 11, 15, ..., 39; those at 23 and 27 cross the hole.
    ASSERT_EQ(calls().size(), 10u);
    // The lines at 11, 15 and 19 are calls 0 to 2, so calls 3 and 4 are the two pieces of the line
    // at 23, left and right of the hole.
    EXPECT_EQ(calls()[3].points, pixels({{10, 23}, {20, 23}}));
    EXPECT_EQ(calls()[4].points, pixels({{30, 23}, {40, 23}}));
}

TEST_F(FillsTest, HatchLineThroughVerticesCountsEachOnce) {
    // A diamond 20 high with spacing 5 leaves no remainder, so a hatch line falls exactly on y =
    // 20, through the left and right corners. Two edges meet at each of these corners; counting a
    // corner once for either edge would upset the pairing of entry and exit points.
    const float x[4] = {30, 40, 30, 20}, y[4] = {10, 20, 30, 20};
    SSHRAF(int16_t{1}, x, y, int16_t{4}, 5.f, 1.f, 0.f, int16_t{1});
    const int32_t row = px(0, 20).second;
    std::vector<Call> through;
    for (const Call& c : calls())
        if (c.points[1] == row) through.push_back(c);
    ASSERT_EQ(through.size(), 1u) << "one line from vertex to vertex";
    // Corners at x = 20 and x = 40 are pixels 200 and 400; one pixel of rounding is allowed.
    EXPECT_NEAR(through[0].points[0], 200, 1);
    EXPECT_NEAR(through[0].points[2], 400, 1);
}

// Random star-shaped rings with a hole, hatched at random angles: every
// piece drawn lies inside the outer ring and outside the hole, and the
// pieces of a line cover as much of it as lies inside.
TEST_F(FillsTest, HatchPiecesLieInsideOnRandomRings) {
    using Poly = std::vector<std::pair<double, double>>;
    // Counts the edges crossed by a ray to the right of the point; an odd number means inside.
    // Comparing both ends with the same strict test counts a shared corner for one edge and leaves
    // out horizontal edges, so the division by yj - yi never meets zero.
    const auto inside = [](const Poly& p, double x, double y) {
        bool in = false;
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            const auto [xi, yi] = p[i];
            const auto [xj, yj] = p[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    // Measures the distance to the closest point of each edge. Clamping s to 0..1 keeps that point
    // on the edge instead of on its extension. The limit of 0.15 units is one and a half pixels in
    // this view.
    const auto near = [](const Poly& p, double x, double y) {
        for (size_t i = 0; i < p.size(); ++i) {
            const auto [ax, ay] = p[i];
            const auto [bx, by] = p[(i + 1) % p.size()];
            const double dx = bx - ax, dy = by - ay;
            const double s = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            if (std::hypot(x - ax - s * dx, y - ay - s * dy) < 0.15) return true;
        }
        return false;
    };
    // The fixed seed gives the same rings and angles on each run of a build, so a failing round
    // reported by SCOPED_TRACE can be repeated.
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> jitter(0, 0.8), unit(0, 1);
    // The jitter stays below one step, so the angles keep rising and the ring cannot cross itself.
    // The corners are rounded to float here so that the checks use the same polygon that SSHRAF
    // receives.
    const auto star = [&](double cx, double cy, double r0, double r1, int n) {
        Poly p;
        for (int k = 0; k < n; ++k) {
            const double a = (k + jitter(rng)) * 6.283185307 / n, r = r0 + (r1 - r0) * unit(rng);
            p.emplace_back(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a)));
        }
        return p;
    };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const Poly outer = star(30, 30, 12, 25, 5 + round % 20), hole = star(30, 30, 3, 8, 4 + round % 7);
        std::vector<float> x, y;
        for (const Poly* p : {&outer, &hole}) {
            x.push_back(H);
            // The header counts as an entry of its ring, hence the size plus one.
            y.push_back(static_cast<float>(p->size() + 1));
            for (const auto& [px, py] : *p) x.push_back(static_cast<float>(px)), y.push_back(static_cast<float>(py));
        }
        // Half a turn is enough, as a hatch line has the same slope in both directions.
        const double angle = 3.14159265 * unit(rng);
        calls().clear();
        SSHRAF(int16_t{256 + 1}, x.data(), y.data(), static_cast<int16_t>(x.size()), 1.3f,
               static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), int16_t{1});
        ASSERT_GT(calls().size(), 10u);
        double drawn = 0;  // in graphic units
        for (const Call& c : calls()) drawn += std::hypot(c.points[2] - c.points[0], c.points[3] - c.points[1]) / 10;
        // Sums the cross products of neighbouring corners, which gives twice the signed area; the
        // absolute value makes the result independent of the ring's direction.
        const auto area = [](const Poly& p) {
            double a = 0;
            for (size_t i = 0; i < p.size(); ++i)
                a += p[i].first * p[(i + 1) % p.size()].second - p[(i + 1) % p.size()].first * p[i].second;
            return std::abs(a) / 2;
        };
        const double covered = area(outer) - area(hole);
        // Each line stands for a strip as wide as the spacing of 1.3, so total length times
        // spacing approximates the ring's area less the hole's. The 12 percent allow for strips
        // cut slantwise at the outline.
        EXPECT_NEAR(drawn * 1.3, covered, 0.12 * covered) << "lines times spacing cover the area";
        for (const Call& c : calls()) {
            float gx = 0, gy = 0;
            // Points within the piece are sampled, not its ends, because the ends lie on the
            // outline itself, where inside and outside cannot be told apart.
            for (double f : {0.25, 0.5, 0.75}) {
                const auto px = static_cast<int16_t>(std::lround(c.points[0] + f * (c.points[2] - c.points[0])));
                const auto py = static_cast<int16_t>(std::lround(c.points[1] + f * (c.points[3] - c.points[1])));
                PLOTRI(px, py, gx, gy);
                // Pieces shorter than a few pixels may end anywhere near the outline.
                if (std::hypot(c.points[2] - c.points[0], c.points[3] - c.points[1]) < 6) continue;
                // Pixels put a point up to a pixel off the line it was on.
                if (near(outer, gx, gy) || near(hole, gx, gy)) continue;
                EXPECT_TRUE(inside(outer, gx, gy) && !inside(hole, gx, gy)) << gx << " " << gy;
            }
        }
    }
}

TEST_F(FillsTest, HatchingFinerThanAPixel) {
    const float x[4] = {10, 20, 20, 10}, y[4] = {10, 10, 20, 20};
    // At ten pixels per unit a spacing of 0.05 is half a pixel, so separate lines could not be
    // told apart and a single fill takes their place.
    SSHRAF(int16_t{1}, x, y, int16_t{4}, 0.05f, 1.f, 0.f, int16_t{1});
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].kind, 'F') << "a simple polygon is filled";

    calls().clear();
    SquareWithHole r;
    // With a hole the area is drawn as horizontal lines instead of one fill, although the
    // direction given is vertical and the mode asks for crossed lines. The square is 300 pixels
    // high, so more than 300 calls means about a line per pixel row, with two pieces beside the
    // hole.
    SSHRAF(int16_t{256 + 3}, r.x, r.y, int16_t{10}, 0.05f, 0.f, 1.f, int16_t{1});
    ASSERT_GT(calls().size(), 300u);
    for (const Call& c : calls()) {
        EXPECT_EQ(c.points[1], c.points[3]) << "horizontal only";
        const int32_t row = c.points[1];
        // The hole from y = 20 to 30 covers pixel rows 400 up to 300, and x = 20 to 30 covers
        // columns 200 to 300. Five rows at either edge are left out and one column of overlap is
        // accepted, because of rounding at the outline.
        if (row > 305 && row < 395) {
            const bool beside = std::max(c.points[0], c.points[2]) <= 201 || std::min(c.points[0], c.points[2]) >= 299;
            EXPECT_TRUE(beside) << "no line across the hole at row " << row;
        }
    }
}

TEST_F(FillsTest, FillsAreCutToTheView) {
    const float lx[3] = {-20, -10, -15}, ly[3] = {10, 10, 20};
    SFILL(lx, ly, int16_t{3}, int16_t{3}, int16_t{0});
    EXPECT_TRUE(calls().empty()) << "wholly left of the view";

    const float tx[3] = {10, 20, 15}, ty[3] = {10, 10, 20};
    SFILL(tx, ty, int16_t{3}, int16_t{3}, int16_t{0});
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].points, pixels({{10, 10}, {20, 10}, {15, 20}, {10, 10}})) << "closed, not cut";
    EXPECT_EQ(calls()[0].attr[0], GFARBE(int16_t{3}) & 0xFF);
    GR_PFILLC(tx, ty, int16_t{3});
    EXPECT_EQ(calls()[1].attr[0], 7) << "the current colour";

    calls().clear();
    // The rectangle reaches from x = 50 to 70 but the view ends at 60, so a piece of 10 by 10
    // units, or 100 by 100 pixels, should remain.
    const float cx[4] = {50, 70, 70, 50}, cy[4] = {10, 10, 20, 20};
    SFILL(cx, cy, int16_t{4}, int16_t{-1}, int16_t{0});
    ASSERT_EQ(calls().size(), 1u);
    const Call& c = calls()[0];
    double area = 0;
    // No step from the last point back to the first is needed, since a fill is handed over closed,
    // with its first point repeated at the end. The sum is twice the area, so it is halved below.
    // The tolerance of 300 equals shifting three sides of 100 pixels by one pixel.
    for (int i = 0; i + 1 < c.count(); ++i)
        area +=
            double{1} * c.points[2 * i] * c.points[2 * i + 3] - double{1} * c.points[2 * i + 2] * c.points[2 * i + 1];
    EXPECT_NEAR(std::abs(area) / 2, 100.0 * 100.0, 300.0) << "the part inside the view";
    for (int i = 0; i < c.count(); ++i) EXPECT_LE(c.points[2 * i], 600);
}

TEST_F(FillsTest, LargePolygonsAndManyExcursionsAreFilled) {
    // 1200 corners inside the view: pixels beyond the polyline buffer's
    // storage come from the heap and go back to it.
    std::vector<float> x, y;
    for (int i = 0; i < 1200; ++i) {
        const double a = 6.283185307 * i / 1200;
        x.push_back(static_cast<float>(30 + 20 * std::cos(a)));
        y.push_back(static_cast<float>(30 + 20 * std::sin(a)));
    }
    const int32_t before = block::heap_allocation_count();
    SFILL(x.data(), y.data(), int16_t{1200}, int16_t{3}, int16_t{0});
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].count(), 1201);
    EXPECT_EQ(block::heap_allocation_count(), before);

    // A saw whose 40 teeth reach past the top of the view: each tooth cut
    // off adds a corner, more than ten in all.
    calls().clear();
    x.clear(), y.clear();
    for (int i = 0; i <= 40; ++i) {
        // The height alternates between 50 and 70 while the view ends at 60. Cutting off a tip
        // replaces one corner by two on the view's edge, so the 20 tips add 20 corners to the 43
        // given, and closing the ring adds one more point.
        x.push_back(10.f + i), y.push_back(i % 2 == 0 ? 50.f : 70.f);
    }
    x.push_back(50.f), y.push_back(10.f);
    x.push_back(10.f), y.push_back(10.f);
    SFILL(x.data(), y.data(), static_cast<int16_t>(x.size()), int16_t{3}, int16_t{0});
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].kind, 'F');
    EXPECT_GT(calls()[0].count(), static_cast<int>(x.size()) + 10);
    EXPECT_TRUE(lines().empty()) << "no protocol line";
}

TEST_F(FillsTest, SitePlanHatchingsTakePairsAndRingLists) {
    double rx = 0, ry = 0;
    // With the reference point at zero, site-plan coordinates equal graphic ones, so the calls can
    // be compared directly with those of SSHRAF.
    LGR_XYNULL(int16_t{0}, rx, ry);
    SquareWithHole r;
    SSHRAF(int16_t{256 + 1}, r.x, r.y, int16_t{10}, 4.f, 1.f, 0.f, int16_t{1});
    // A copy, because the list is cleared before the second drawing.
    const std::vector<Call> want = calls();
    ASSERT_EQ(want.size(), 10u);

    calls().clear();
    std::vector<double> x(r.x, r.x + 10), y(r.y, r.y + 10);
    LGR_SCHRAF(int16_t{256 + 1}, x.data(), y.data(), int16_t{10}, 4.f, 1.f, 0.f, int16_t{1});
    ASSERT_EQ(calls().size(), want.size()) << "ring headers are kept";
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(calls()[i].points, want[i].points);

    calls().clear();
    // Here x and y alternate in one array, and the count of 4 is the number of points, not of
    // values. Without a hole the eight lines stay whole; the fourth lies at 11 + 3 * 4 = 23.
    const double pairs[8] = {10, 10, 40, 10, 40, 40, 10, 40};
    LGR_PSCHRA(int16_t{1}, pairs, int16_t{4}, 4.f, 1.f, 0.f, int16_t{1});
    ASSERT_EQ(calls().size(), 8u);
    EXPECT_EQ(calls()[3].points, pixels({{10, 23}, {40, 23}}));
}

TEST_F(FillsTest, SitePlanFillsConvertThroughTheReferencePoint) {
    double rx = 0, ry = 0;
    LGR_XYNULL(int16_t{0}, rx, ry);
    // Static so that the recorder below can write to it without capturing anything. The fixture's
    // TearDown takes that recorder out again.
    static int32_t blocks_seen = -1;
    blocks_seen = -1;
    // The blocks are gone once LGR_SFILL returns, so they have to be counted while the fill is
    // being handed over.
    cad::set_draw_recorder(
        [](char, const int32_t*, int, const uint8_t*) { blocks_seen = block::heap_allocation_count(); });
    const int32_t before = block::heap_allocation_count();
    // The two counts lie on either side of a limit: ten corners are converted without heap blocks,
    // while eleven hold two blocks during the drawing.
    for (int16_t n : {int16_t{10}, int16_t{11}}) {
        std::vector<double> x, y;
        for (int i = 0; i < n; ++i) {
            const double a = 6.2831853 * i / n;
            x.push_back(30 + 10 * std::cos(a));
            y.push_back(30 + 10 * std::sin(a));
        }
        LGR_SFILL(x.data(), y.data(), n, int16_t{2}, int16_t{0});
        EXPECT_EQ(blocks_seen - before, n > 10 ? 2 : 0) << n;
        EXPECT_EQ(block::heap_allocation_count(), before) << "every block freed";
    }
}

// What was drawn, kept without memory of its own: the walk below refuses
// every allocation on the thread, the test's too.
struct Drawn {
    int32_t calls = 0;
    uint64_t sum = 0;
    bool operator==(const Drawn& o) const { return calls == o.calls && sum == o.sum; }
};
Drawn& drawn() {
    static Drawn d;
    return d;
}

// POLCLP's status, entries and output arrays in one number.
uint64_t digest(int16_t status, int16_t nout, const float* xo, const float* yo) {
    // The cast to 16 bits keeps a negative status, such as -5, from spreading over the whole
    // number; it ends up above the entry count, which takes the low 16 bits.
    uint64_t d = static_cast<uint16_t>(status) * 65536u + static_cast<uint16_t>(nout);
    for (int i = 0; i < 60; ++i) d = d * 31 + static_cast<uint32_t>(static_cast<int32_t>(xo[i] * 8 + yo[i]));
    return d;
}

// The fills, the hatching, the stroke font and the clipping with their k-th
// allocation refused: each answers the refusal itself (no guard catches),
// and draws the whole picture or nothing of it; POLCLP answers a full
// output with nothing in it.
TEST_F(FillsTest, RefusedMemoryDrawsAllOrNothingAndIsAnsweredByTheRoutine) {
    cad::set_draw_recorder([](char kind, const int32_t* points, int count, const uint8_t*) {
        Drawn& d = drawn();
        ++d.calls;
        d.sum += static_cast<uint64_t>(kind);
        // Multiplying before each addition makes the sum depend on the order of the points, so the
        // same points drawn in another sequence count as a different picture.
        for (int i = 0; i < 2 * count; ++i) d.sum = d.sum * 31 + static_cast<uint32_t>(points[i]);
    });
    // A circle of 1200 points over the edge of the view: one clipped ring
    // longer than the polyline buffer.
    std::vector<float> cx, cy;
    // Radius 40 around (30, 30) reaches from -10 to 70 and so passes all four sides of the view,
    // while the view's corners, about 42 away, stay outside the circle.
    for (int i = 0; i < 1200; ++i) {
        cx.push_back(30 + 40 * static_cast<float>(std::cos(6.2831853 * i / 1200)));
        cy.push_back(30 + 40 * static_cast<float>(std::sin(6.2831853 * i / 1200)));
    }
    // Two squares over the view's left edge, joined by a thin neck: the clip
    // gives two rings.
    const float ux[8] = {-10, 20, 20, -5, -5, 20, 20, -10}, uy[8] = {10, 10, 20, 20, 30, 30, 40, 40};
    const SquareWithHole hole;
    // The second polygon, from -20 to 80, encloses the square and its hole completely, so clipping
    // against it cuts nothing away.
    const float big_x[5] = {H, -20, 80, 80, -20}, big_y[5] = {5, -20, -20, 80, 80};
    struct Case {
        const char* name;
        std::function<int64_t()> run;
    };
    const Case cases[] = {
        {"SFILL of a long ring",
         [&] {
             SFILL(cx.data(), cy.data(), int16_t{1200}, int16_t{3}, int16_t{0});
             return int64_t{0};
         }},
        {"SFILL of two rings",
         [&] {
             SFILL(ux, uy, int16_t{8}, int16_t{-1}, int16_t{0});
             return int64_t{0};
         }},
        {"SSHRAF crossed with a hole",
         [&] {
             SSHRAF(int16_t{256 + 3}, hole.x, hole.y, int16_t{10}, 4.f, 1.f, 0.f, int16_t{1});
             return int64_t{0};
         }},
        {"SSHRAF below a pixel",
         [&] {
             // A spacing of 0.01 is a tenth of a pixel, so this simple ring takes the path that
             // fills instead of drawing lines.
             SSHRAF(int16_t{1}, cx.data(), cy.data(), int16_t{1200}, 0.01f, 1.f, 0.f, int16_t{1});
             return int64_t{0};
         }},
        {"SCHAR",
         [] {
             const float zero = 0, one = 1;
             SCHAR(5.f, 5.f, zero, "Velkor \x8e", 8, int16_t{8}, 2.f, 3.f, one, zero);
             return int64_t{0};
         }},
        {"POLCLP of a square with a hole",
         [&] {
             float xo[60], yo[60];
             int16_t nout = -1;
             const int16_t status =
                 POLCLP(hole.x, hole.y, int16_t{10}, big_x, big_y, int16_t{5}, int16_t{60}, xo, yo, nout);
             return static_cast<int64_t>(digest(status, nout, xo, yo));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawn() = Drawn{};
        // One run with no allocation refused supplies the result and the picture that the walk's
        // steps are compared with. The record is emptied first, as the recorder adds to whatever
        // is there.
        const int64_t clean = c.run();
        const Drawn whole = drawn();
        const int64_t steps = plat_test::allocation_walk(
            [] { drawn() = Drawn{}; }, c.run,
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_EQ(step.guarded, 0) << "the guard answered for " << velk::guard_last_routine();
                if (!step.refused) {
                    EXPECT_EQ(result, clean);
                    EXPECT_TRUE(drawn() == whole);
                } else {
                    // A routine may still draw everything after a refusal, if it can do without
                    // the memory, or draw nothing; a picture that differs from the whole one must
                    // have no calls at all.
                    EXPECT_TRUE(drawn() == whole || drawn().calls == 0) << "drawn in part: " << drawn().calls;
                    // POLCLP: the clean answer or a full output holding nothing.
                    if (result != clean) {
                        const float none[60] = {};
                        // The expected answer is status -5, no entries and output arrays holding
                        // zeros. The other cases return 0 in any event, so just POLCLP can get
                        // here.
                        EXPECT_EQ(result, static_cast<int64_t>(digest(-5, 0, none, none)));
                    }
                }
            });
        EXPECT_GE(steps, 0);
    }
    cad::set_draw_recorder(nullptr);
}

}  // namespace
}  // namespace cad_test
