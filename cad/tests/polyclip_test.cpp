// Intersection of polygons with holes: the rings of typical cases, the
// statuses, and agreement with a plain point-in-polygon test on random
// polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cad/cad.h"

namespace {

// An x value of H marks an entry as the header of a ring, and the y of that entry counts the
// ring's entries with the header included. A square is therefore five entries long: x = {H, x1,
// x2, x2, x1}, with y starting at 5.
constexpr float H = 1.0E10f;

// A ring list built ring by ring.
struct RingList {
    std::vector<float> x, y;
    // Chained calls append to the same list, and the rings keep their order. In these tests the
    // first ring is the outer outline and each later one a hole. The first point is not repeated
    // at the end, so the closing edge is implied.
    RingList& ring(const std::vector<std::pair<float, float>>& pts) {
        x.push_back(H);
        y.push_back(static_cast<float>(pts.size() + 1));
        for (const auto& [px, py] : pts) x.push_back(px), y.push_back(py);
        return *this;
    }
    // Counts the headers as well as the points, and must fit in 16 bits.
    int16_t n() const { return static_cast<int16_t>(x.size()); }
};

struct Result {
    int16_t status = 0;
    RingList out;
    std::vector<std::vector<std::pair<double, double>>> rings;
};

// Runs POLCLP with room for cap entries and splits the flat output into point lists. nout starts
// at -1, so a call that left it unset would make the resize below throw instead of passing as an
// empty result.
Result clip(const RingList& s, const RingList& c, int16_t cap = 400) {
    Result r;
    r.out.x.assign(static_cast<size_t>(cap), 7.f);
    r.out.y.assign(static_cast<size_t>(cap), 7.f);
    int16_t nout = -1;
    r.status =
        POLCLP(s.x.data(), s.y.data(), s.n(), c.x.data(), c.y.data(), c.n(), cap, r.out.x.data(), r.out.y.data(), nout);
    r.out.x.resize(static_cast<size_t>(nout));
    r.out.y.resize(static_cast<size_t>(nout));
    // Walks from header to header: with k = 5 at i = 0 the points are entries 1 to 4 and the next
    // header is entry 5.
    for (size_t i = 0; i < r.out.x.size();) {
        const auto k = static_cast<size_t>(std::lround(r.out.y[i]));
        // A count below 1 would leave i where it is and loop for ever.
        if (k < 1) break;
        std::vector<std::pair<double, double>> ring;
        for (size_t j = i + 1; j < i + k && j < r.out.x.size(); ++j) ring.emplace_back(r.out.x[j], r.out.y[j]);
        r.rings.push_back(ring);
        i += k;
    }
    return r;
}

// Shoelace sum with the last point joined to the first. The square from (0, 0) to (10, 10) adds up
// to 200 and gives 100. The direction of the ring does not matter, and an empty ring gives 0.
double area(const std::vector<std::pair<double, double>>& r) {
    double s = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const auto& a = r[i];
        const auto& b = r[(i + 1) % r.size()];
        s += a.first * b.second - b.first * a.second;
    }
    return std::abs(s) / 2;
}

std::vector<std::pair<float, float>> square(float x1, float y1, float x2, float y2) {
    return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

TEST(PolygonClip, TypicalCases) {
    struct Case {
        const char* what;
        RingList subject, window;
        size_t rings;
        double area;
    };
    // The areas can be worked out by hand. In "two pieces" the window cuts off the two arms of a U
    // above y = 10, each 10 by 10, hence two rings and 200 in total. In "window inside, touched by
    // a corner" the notch at (10, 20) lies exactly on the window's left edge and must not take
    // anything from its 400.
    const Case cases[] = {
        {"square inside the window", RingList().ring(square(10, 10, 20, 20)), RingList().ring(square(0, 0, 50, 50)), 1,
         100},
        {"window inside the square", RingList().ring(square(0, 0, 50, 50)), RingList().ring(square(10, 10, 20, 20)), 1,
         100},
        {"corner overlap", RingList().ring(square(0, 0, 10, 10)), RingList().ring(square(5, 5, 15, 15)), 1, 25},
        {"apart", RingList().ring(square(0, 0, 10, 10)), RingList().ring(square(20, 20, 30, 30)), 0, 0},
        {"identical", RingList().ring(square(0, 0, 10, 10)), RingList().ring(square(0, 0, 10, 10)), 1, 100},
        {"window edge along a polygon edge", RingList().ring(square(0, 0, 10, 10)),
         RingList().ring(square(0, -5, 5, 15)), 1, 50},
        {"hole covering the polygon", RingList().ring(square(0, 0, 10, 10)).ring(square(-5, -5, 15, 15)),
         RingList().ring(square(-50, -50, 50, 50)), 0, 0},
        {"window inside, touched by a corner", RingList().ring({{0, 0}, {40, 0}, {40, 40}, {0, 40}, {10, 20}}),
         RingList().ring(square(10, 10, 30, 30)), 1, 400},
        {"two pieces", RingList().ring({{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}}),
         RingList().ring(square(-5, 10, 35, 30)), 2, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = clip(c.subject, c.window);
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.rings.size(), c.rings);
        double total = 0;
        for (const auto& ring : r.rings) total += area(ring);
        EXPECT_NEAR(total, c.area, 1e-3);
    }
}

TEST(PolygonClip, HoleInsideGivesOneKeyholeRing) {
    const RingList s = RingList().ring(square(0, 0, 30, 30)).ring(square(10, 10, 20, 20));
    const Result r = clip(s, RingList().ring(square(-100, -100, 100, 100)));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.rings.size(), 1u);
    // One header and ten points for eight corners: the two spare points let the ring cross to the
    // hole and come back along the same cut.
    EXPECT_EQ(r.out.x.size(), 4u + 4u + 3u) << "N(A) + N(B) + 3 entries";
    // The cut is walked both ways and cancels out. The hole lowers the sum only if it runs against
    // the outer ring: 900 - 100 = 800, where the same direction would give 1000.
    double signed_sum = 0;
    const auto& k = r.rings[0];
    for (size_t i = 0; i < k.size(); ++i) {
        const auto& a = k[i];
        const auto& b = k[(i + 1) % k.size()];
        signed_sum += a.first * b.second - b.first * a.second;
    }
    EXPECT_NEAR(std::abs(signed_sum) / 2, 800, 1e-3) << "the outer area less the hole";
}

TEST(PolygonClip, StatusesAndLimits) {
    // Duplicate points are merged; the result is still the square.
    RingList dup = RingList().ring({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}});
    Result r = clip(dup, RingList().ring(square(-5, -5, 5, 5)));
    // Unlike the other negative statuses here, -19 comes with a complete result; the random test
    // below relies on that.
    EXPECT_EQ(r.status, -19);
    ASSERT_EQ(r.rings.size(), 1u);
    EXPECT_NEAR(area(r.rings[0]), 25, 1e-3);

    r = clip(RingList().ring(square(0, 0, 0.00001f, 0.00001f)), RingList().ring(square(0, 0, 0.00001f, 0.00001f)));
    EXPECT_EQ(r.status, -13) << "too small to work on";
    EXPECT_TRUE(r.out.x.empty());

    r = clip(RingList().ring({{0, 0}, {10, 0}, {10, 0.0000001f}}), RingList().ring(square(-5, -5, 5, 5)));
    EXPECT_EQ(r.status, -14) << "fewer than 3 points after merging";
    EXPECT_TRUE(r.out.x.empty());

    // A hole that merges to fewer than 3 points takes nothing away.
    r = clip(RingList().ring(square(0, 0, 30, 30)).ring({{10, 10}, {10.0001f, 10}, {10, 10.0001f}}),
             RingList().ring(square(-100, -100, 100, 100)));
    // The same status as for the merged outline above, yet with output: -14 alone does not mean
    // that the result is empty.
    EXPECT_EQ(r.status, -14);
    ASSERT_EQ(r.rings.size(), 1u) << "the polygon stays";
    EXPECT_NEAR(area(r.rings[0]), 900, 1e-3);

    // Each of the two pieces needs at least five entries, so a first ring would fit into 7 but not
    // both. The output must then be empty, not cut short.
    r = clip(RingList().ring({{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}}),
             RingList().ring(square(-5, 10, 35, 30)), 7);
    EXPECT_EQ(r.status, -5) << "the output is full";
    EXPECT_TRUE(r.out.x.empty());
}

// ---- Agreement with a plain point test ----

using Poly = std::vector<std::pair<double, double>>;

// Counts the edges crossed by a ray towards larger x; an odd count is inside. In a keyhole ring
// the cut is crossed twice or not at all, so its hole correctly counts as outside.
bool inside(const Poly& p, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const auto [xi, yi] = p[i];
        const auto [xj, yj] = p[j];
        // Comparing both ends with the same strict > counts a corner on the ray once and skips
        // horizontal edges, which also keeps yj - yi from being zero.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

double edge_distance(const Poly& p, double x, double y) {
    double best = 1e30;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto [ax, ay] = p[i];
        const auto [bx, by] = p[(i + 1) % p.size()];
        const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
        // The foot of the perpendicular is held within the edge: for (0, 0) to (10, 0) and the
        // point (13, 4), 1.3 becomes 1 and the distance is 5. An edge of no length is measured as
        // a point.
        const double s = l2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / l2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(x - ax - s * dx, y - ay - s * dy));
    }
    return best;
}

// A star-shaped polygon: one vertex in each of n equal sectors around the
// centre (so no edge spans half a turn), random radii.
Poly star(std::mt19937& rng, double cx, double cy, double rmin, double rmax, int n) {
    // With jitter below 0.8, neighbouring corners are less than 1.8 sectors apart. For n = 4 that
    // is under 162 degrees, but n = 3 could exceed half a turn, so n must be at least 4.
    std::uniform_real_distribution<double> jitter(0, 0.8), rad(rmin, rmax);
    Poly p;
    for (int k = 0; k < n; ++k) {
        const double a = (k + jitter(rng)) * 6.283185307 / n, r = rad(rng);
        // Rounded to float here, so that the point test and POLCLP work on exactly the same
        // corners.
        p.emplace_back(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a)));
    }
    return p;
}

RingList list_of(const std::vector<Poly>& rings) {
    RingList l;
    for (const Poly& p : rings) {
        std::vector<std::pair<float, float>> f;
        for (const auto& [x, y] : p) f.emplace_back(static_cast<float>(x), static_cast<float>(y));
        l.ring(f);
    }
    return l;
}

std::string describe(const std::vector<Poly>& rings) {
    std::string s;
    for (const Poly& p : rings) {
        s += "\nring:";
        for (const auto& [x, y] : p) s += " " + std::to_string(x) + "," + std::to_string(y);
    }
    return s;
}

TEST(PolygonClip, AgreesWithPointInPolygonOnRandomPolygons) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> centre(35, 65);
    std::uniform_int_distribution<int> count(4, 30), holes(0, 2);
    int checked = 0;
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        // Odd rounds: whole-numbered corners against a box, the view's case,
        // where corners fall on the box's edges.
        const bool box = round % 2 == 1;
        std::vector<Poly> subject = {star(rng, 50, 50, 25, 45, count(rng))};
        if (box)
            for (auto& [px, py] : subject[0]) px = std::round(px), py = std::round(py);
        // The centres lie 12 from the middle, at 2.1 and 4.2 rad, about 20.8 apart, while the
        // radii end at 6. A hole may still cross the outline, whose long edges can pass close to
        // the middle.
        for (int h = holes(rng); h > 0; --h)  // apart from each other
            subject.push_back(star(rng, 50 + 12 * std::cos(2.1 * h), 50 + 12 * std::sin(2.1 * h), 2, 6, count(rng)));
        std::vector<Poly> window;
        if (box) {
            const double bx = std::round(centre(rng)), by = std::round(centre(rng));
            window.push_back({{bx - 20, by - 15}, {bx + 20, by - 15}, {bx + 20, by + 15}, {bx - 20, by + 15}});
        } else {
            const double wx = centre(rng), wy = centre(rng);
            window.push_back(star(rng, wx, wy, 15, 45, count(rng)));
            if (holes(rng) > 1) window.push_back(star(rng, 50, 50, 2, 8, count(rng)));
        }
        const Result r = clip(list_of(subject), list_of(window), 2000);
        ASSERT_TRUE(r.status == 0 || r.status == -19) << r.status << describe(subject) << describe(window);
        // The result's own edges count too, cuts included: within 1e-3 of any edge, rounding could
        // decide the side.
        std::vector<Poly> all = subject;
        all.insert(all.end(), window.begin(), window.end());
        for (const auto& ring : r.rings) all.push_back(ring);
        for (int i = 0; i < 25; ++i)
            for (int j = 0; j < 25; ++j) {
                // The fractions keep the samples off the whole-numbered edges of the box rounds.
                const double x = 1 + 4 * i + 0.37, y = 1 + 4 * j + 0.61;
                bool near = false;
                for (const Poly& p : all) near = near || edge_distance(p, x, y) < 1e-3;
                if (near) continue;
                bool want = inside(subject[0], x, y) && inside(window[0], x, y);
                for (size_t h = 1; h < subject.size(); ++h) want = want && !inside(subject[h], x, y);
                for (size_t h = 1; h < window.size(); ++h) want = want && !inside(window[h], x, y);
                bool got = false;
                for (const auto& ring : r.rings) got = got || inside(ring, x, y);
                EXPECT_EQ(got, want) << x << " " << y << describe(subject) << describe(window) << "\nresult"
                                     << describe(r.rings);
                // One wrong point is enough; the rest of the grid would only repeat the long
                // message.
                if (got != want) return;
                ++checked;
            }
    }
    // 80 rounds of 625 samples make 50000, so fewer than 10000 may be skipped as too near an edge.
    EXPECT_GT(checked, 40000) << "sample points off every boundary";
}

}  // namespace
