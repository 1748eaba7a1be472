#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "coord_fixture.h"
#include "ptbase/coordindex.h"
#include "ptbase/records.h"
#include "ptbase/store.h"

namespace ptbase_test {
namespace {

using CoordSearchTest = CoordTest;

constexpr double kStep = 1.0 / 16384;  // the index's unit of position

struct Hit {
    int32_t record;
    int16_t result;
};

// Steps through a search with the given mode bits (start added).
std::vector<Hit> step_all(int16_t bits) {
    std::vector<Hit> out;
    int16_t mode = static_cast<int16_t>(bits | 1), flags = 0, code = 0;
    double x = 0, y = 0;
    int32_t rec = 0;
    for (;;) {
        const int16_t r = PKFLES(mode, x, y, flags, code, rec);
        if (r != 0 && r != 1) break;
        out.push_back({rec, r});
        EXPECT_EQ(mode & 3, 2);
    }
    return out;
}

std::vector<int32_t> records(const std::vector<Hit>& hits) {
    std::vector<int32_t> r;
    for (const Hit& h : hits) r.push_back(h.record);
    std::sort(r.begin(), r.end());
    return r;
}

// A stored point with a position, so routines that look a point up by its
// record find where the store holds it.
void store_point(int32_t index, double x, double y) {
    ptbase::PKS_SATZ rec{};
    std::memset(rec.key, ' ', sizeof rec.key);
    rec.key[0] = 'P';
    rec.easting = x;
    rec.northing = y;
    rec.content = ptbase::kFieldNumber | ptbase::kFieldPosition;
    const int16_t write = 2;
    ASSERT_EQ(PKS_CACHE(write, index, rec), 0);
}

TEST_F(CoordSearchTest, EveryRoutineAnswersWithoutAnIndexOrPoints) {
    int16_t mode = 1, flags = 0, code = 0;
    double x = 1, y = 1;
    int32_t rec = 5, r1 = 5, r2 = 5;
    float r = 1.0f;
    EXPECT_EQ(PKFLES(mode, x, y, flags, code, rec), -1);
    EXPECT_EQ(rec, 0);
    EXPECT_EQ(PKFKSU(0.0, 0.0, r, 0), -1);
    EXPECT_EQ(PKFISU(x, y, 1), -1);
    EXPECT_EQ(PKFSUK(x, y, code, flags, rec), -300);
    EXPECT_EQ(PKFLAG(0, 0), -300);
    EXPECT_EQ(PKFLGA(10, 0), -1);
    EXPECT_EQ(PKMUSTER(0, 1), -99);
    EXPECT_EQ(PKIDKO(0, 0.0, 0.0, 0.01, 0, r1, r2), -1);
    EXPECT_EQ(PKFAUS(0.0, 0.0, 1.0, 1.0), -1);

    ASSERT_EQ(open_index(), 0);
    mode = 1;
    EXPECT_EQ(PKFLES(mode, x, y, flags, code, rec), 9);
    EXPECT_EQ(PKFKSU(0.0, 0.0, r, 0), 0);
    ASSERT_EQ(add(5.0, 5.0, 1), 0);
    set_points(0);
    mode = 1;
    EXPECT_EQ(PKFLES(mode, x, y, flags, code, rec), 9);
    EXPECT_EQ(PKMUSTER(0, 1), 0);
    EXPECT_EQ(PKMUSTER(1, 1), -99);
    EXPECT_EQ(PKF_MIMA(1), -4194300.0);
    EXPECT_EQ(PKF_MIMA(2), 12582800.0);
    EXPECT_EQ(PKF_MIMA(3), 0.0);
}

TEST_F(CoordSearchTest, FlagFiltersAndWindowSelectHits) {
    ASSERT_EQ(open_index(), 0);
    // Record r has flag word r - 1 and lies at (r, r).
    for (int32_t r = 1; r <= 8; ++r) ASSERT_EQ(add(r, r, r, 0, static_cast<int16_t>(r - 1)), 0);
    const struct {
        int16_t kind, param, bits;
        double xmin, ymin, xmax, ymax;
        std::vector<int32_t> want;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {1, 1, 16, -1e10, -1e10, 1e10, 1e10, {2, 4, 6, 8}},  // flag bit 1 set
        {1, 1, 8, -1e10, -1e10, 1e10, 1e10, {2, 4, 6, 8}},
        {1, 0, 8, -1e10, -1e10, 1e10, 1e10, {}},
        {3, 2, 16, -1e10, -1e10, 1e10, 1e10, {3, 7}},  // flags & 3 == 2
        {0, 0, 32, 2.0, 2.0, 5.0, 5.0, {2, 3, 4, 5}},  // edges belong to the window
        {0, 0, 32, 5.0, 2.0, 2.0, 5.0, {}},            // xmin above xmax
        {1, 1, 16 | 32, 2.0, 2.0, 5.0, 5.0, {2, 4}},
    };
    for (const auto& c : cases) {
        PKFMSK(c.kind, c.param);
        ASSERT_EQ(PKFAUS(c.xmin, c.ymin, c.xmax, c.ymax), 0);
        EXPECT_EQ(records(step_all(c.bits)), c.want) << c.kind << " " << c.param << " " << c.bits;
    }
    // Bit 64 without 32: every point, those outside reported with 1.
    ASSERT_EQ(PKFAUS(2.0, 2.0, 5.0, 5.0), 0);
    PKFMSK(0, 0);
    int outside = 0;
    for (const Hit& h : step_all(64)) outside += h.result == 1 ? (h.record < 2 || h.record > 5 ? 1 : 100) : 0;
    EXPECT_EQ(outside, 4);
}

TEST_F(CoordSearchTest, SteppingSearchSurvivesDeletionsAndEndsForGood) {
    ASSERT_EQ(open_index(), 0);
    for (int32_t r = 1; r <= 6; ++r) ASSERT_EQ(add(10.0 + r, 10.0, r), 0);
    int16_t mode = 1, flags = 0, code = 0;
    double x = 0, y = 0;
    int32_t rec = 0;
    std::vector<int32_t> seen;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(PKFLES(mode, x, y, flags, code, rec), 0);
        seen.push_back(rec);
    }
    // The hit just returned and one before it leave the leaf.
    ASSERT_EQ(PKF_DEL(10.0 + seen[1], 10.0, seen[1]), 0);
    ASSERT_EQ(PKF_DEL(10.0 + seen[0], 10.0, seen[0]), 0);
    while (PKFLES(mode, x, y, flags, code, rec) == 0) seen.push_back(rec);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(PKFLES(mode, x, y, flags, code, rec), 9);  // stays ended
}

TEST_F(CoordSearchTest, NearestSearchFindsPointsBeyondAnEmptyQuadrant) {
    ASSERT_EQ(open_index(), 0);
    ASSERT_EQ(add(1000.0, 1000.0, 1), 0);
    ASSERT_EQ(add(1000.0 + 8 * kStep, 1000.0, 2), 0);
    ASSERT_EQ(add(1000.0 - 8 * kStep, 1000.0, 3), 0);
    const struct {
        double x, y;
        float r;
        int32_t want;
    } cases[] = {
        {1000.0, 1000.0, 1.0f, 1},
        {1000.0 + 4 * kStep, 1000.0, 1.0f, 1},  // equal distance to 1 and 2: the first met
        {900000.0, 900000.0, 2.0e6f, 2},        // nothing in the quadrant of the position
        {900000.0, 900000.0, 1000.0f, 0},       // nothing within the radius
        {-4194304.0, -4194304.0, 2.0e7f, 3},    // the tree's corner
    };
    for (const auto& c : cases) {
        float r = c.r;
        EXPECT_EQ(PKFKSU(c.x, c.y, r, 0), c.want) << c.x;
    }
    float r = 1.0f;
    EXPECT_EQ(PKFKSU(1000.0 + 4 * kStep, 1000.0, r, 0), 1);
    EXPECT_FLOAT_EQ(r, static_cast<float>(4 * kStep));
    // Asking whether a point is where the caller says.
    double x = 1000.0 + 4 * kStep, y = 1000.0;
    EXPECT_EQ(PKFISU(x, y, 2), 1);  // preferred at equal distance
    EXPECT_EQ(x, 1000.0 + 8 * kStep);
    x = 1000.0;
    EXPECT_EQ(PKFISU(x, y, 1), 0);
    x = 1000.0;
    EXPECT_EQ(PKFISU(x, y, 7), 2);
    EXPECT_EQ(x, 1000.0);
    x = 1000.5;
    EXPECT_EQ(PKFISU(x, y, 7), 9);  // nothing within 0.001
    EXPECT_EQ(PKFISU(x, y, 1), 1);  // the point asked for is taken where it is met
    EXPECT_EQ(x, 1000.0);
    // A stored position finer than the index's unit is not found exactly.
    ASSERT_EQ(add(2000.00001, 2000.0, 4), 0);
    x = 2000.00001;
    y = 2000.0;
    EXPECT_EQ(PKFISU(x, y, 4), 1);
    EXPECT_LT(x, 2000.00001);
}

TEST_F(CoordSearchTest, MarksChangeFlagWordsOfHitsAndOfAllEntries) {
    ASSERT_EQ(open_index(), 0);
    for (int32_t r = 1; r <= 300; ++r) ASSERT_EQ(add(r * 0.5, 7.0, r, 0, 0), 0);  // more than one leaf
    float radius = 0.1f;
    EXPECT_EQ(PKFKSU(-50.0, -50.0, radius, 0), 0);
    EXPECT_EQ(PKFLAG(10, 3), -300);  // no current hit
    EXPECT_EQ(PKMUSTER(0, 3), 0);
    radius = 0.1f;
    ASSERT_EQ(PKFKSU(5.0, 7.0, radius, 0), 10);
    const struct {
        int16_t op, mask, result;
    } ops[] = {
        {10, 6, 6}, {0, 0, 6}, {1, 2, 2}, {12, 1, 7}, {11, 5, 5}, {13, 4, 1}, {10, -1, 0x7FFF}, {0, 0, 0x7FFF},
    };
    for (const auto& o : ops) EXPECT_EQ(PKFLAG(o.op, o.mask), o.result) << o.op << " " << o.mask;
    double x, y;
    int16_t code, flags;
    int32_t rec;
    ASSERT_EQ(PKFSUK(x, y, code, flags, rec), 0);
    EXPECT_EQ(rec, 10);
    EXPECT_EQ(flags, -1);
    EXPECT_EQ(PKMUSTER(0, 1), 1);
    EXPECT_EQ(PKFLGA(12, 1), 0);
    EXPECT_EQ(PKMUSTER(0, 1), 300);
    EXPECT_EQ(PKFLGA(13, 1), 0);
    EXPECT_EQ(PKMUSTER(0, 1), 0);
    EXPECT_EQ(PKFLGA(9, 1), -1);
    // Point marks survive closing and opening.
    EXPECT_EQ(PKFLGA(10, 8), 0);
    ASSERT_EQ(close_index(), 0);
    ASSERT_EQ(open_index(2), 0);
    EXPECT_EQ(PKMUSTER(0, 8), 300);
}

TEST_F(CoordSearchTest, PointsAreLookedUpWhereTheStoreHoldsThem) {
    ASSERT_EQ(open_index(), 0);
    store_point(1, 50.0, 60.0);
    store_point(2, 70.0, 80.0);
    ASSERT_EQ(add(50.0, 60.0, 1, 0, 4), 0);
    EXPECT_EQ(PKFIND(1), 0);
    EXPECT_EQ(PKFIND(2), 9);  // stored, not indexed
    EXPECT_EQ(PKFIND(3), 9);  // cannot be read
    EXPECT_EQ(PKFLG(12, 1, 1), 5);
    EXPECT_EQ(PKFLG(5, 1, 0), 5);  // ops 2..9 read
    EXPECT_EQ(PKFLG(14, 1, 0), -300);
    EXPECT_EQ(PKFLG(0, 2, 0), -300);
    ptbase::store_reset();
    EXPECT_EQ(PKFIND(1), -1);
}

TEST_F(CoordSearchTest, ToleranceCountSeesEveryNeighbouringLeafOnce) {
    ASSERT_EQ(open_index(), 0);
    // (0, 0) is the corner of four level-9 squares: one point in each, and
    // the left and lower ones nearest.
    const double d = 80 * kStep;  // 0.0049 m
    ASSERT_EQ(add(-d, -d, 1), 0);
    ASSERT_EQ(add(d, -d, 2), 0);
    ASSERT_EQ(add(-d, d, 3), 0);
    ASSERT_EQ(add(d, d, 4), 0);
    ASSERT_EQ(add(0.0, 0.0, 5, 0, 1), 0);
    ASSERT_EQ(add(kStep, 0.0, 6), 0);
    ASSERT_EQ(add(2 * kStep, 0.0, 7), 0);
    ASSERT_EQ(add(170 * kStep, 0.0, 8), 0);  // 0.0104 m: beyond the largest tolerance
    const struct {
        int16_t mode;
        double tol;
        int16_t flags, count;
    } cases[] = {
        {0, 0.0, 0, 2},                                         // 0.0001: itself and the next unit
        {0, -0.00005, 0, 2}, {0, 0.005, 0, 7}, {0, 1.0, 0, 7},  // limited to 0.01
        {1, 1.0, 1, 1},                                         // only flag word 1
        {1, 1.0, 0, 6},
    };
    for (const auto& c : cases) {
        int32_t r1 = -1, r2 = -1;
        EXPECT_EQ(PKIDKO(c.mode, 0.0, 0.0, c.tol, c.flags, r1, r2), c.count) << c.tol;
        if (c.count > 1) {
            EXPECT_NE(r1, 0);
            EXPECT_NE(r2, 0);
            EXPECT_NE(r1, r2);
        } else {
            EXPECT_EQ(r1, 0);
            EXPECT_EQ(r2, 0);
        }
    }
}

// Fixed-seed points (a cluster at one spot among them) searched by windows
// with every filter, by nearness and by tolerance, and marked: every hit, in
// its order, and the index file stay as a known-good build gave them.
// A stepping search tests each step against the window as it is then: a
// nearest search in between (which narrows the window and puts it back)
// changes none of the hits, a new window holds from the next step on.
TEST_F(CoordSearchTest, ASteppingSearchFollowsItsWindowBetweenSteps) {
    ASSERT_EQ(open_index(), 0);
    set_points(1600);
    for (int32_t r = 0; r < 1600; ++r) ASSERT_EQ(add(100.0 + r % 40, 100.0 + r / 40, r + 1), 0);
    struct Step {
        int32_t record;
        double x, y;
    };
    int16_t mode = 0;
    auto step = [&](std::vector<Step>& out) {
        int16_t flags = 0, code = 0;
        double x = 0, y = 0;
        int32_t rec = 0;
        const int16_t r = PKFLES(mode, x, y, flags, code, rec);
        if (r != 0) return false;
        out.push_back({rec, x, y});
        return true;
    };
    ASSERT_EQ(PKFAUS(105.0, 105.0, 130.0, 130.0), 0);
    mode = 1 | 32;
    std::vector<Step> whole;
    while (step(whole)) {}
    ASSERT_EQ(whole.size(), 26u * 26u);

    ASSERT_EQ(PKFAUS(105.0, 105.0, 130.0, 130.0), 0);
    mode = 1 | 32;
    std::vector<Step> interrupted;
    for (int k = 0; k < 300; ++k) {
        ASSERT_TRUE(step(interrupted));
        if (k % 50 == 7) {
            float radius = 3.0f;
            EXPECT_GT(PKFKSU(117.2, 103.9, radius, 0), 0);
        }
    }
    while (step(interrupted)) {}
    ASSERT_EQ(interrupted.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(interrupted[i].record, whole[i].record) << i;

    ASSERT_EQ(PKFAUS(105.0, 105.0, 130.0, 130.0), 0);
    mode = 1 | 32;
    std::vector<Step> switched;
    for (int k = 0; k < 100; ++k) ASSERT_TRUE(step(switched));
    ASSERT_EQ(PKFAUS(110.0, 110.0, 112.0, 140.0), 0);
    const size_t before = switched.size();
    while (step(switched)) {}
    ASSERT_GT(switched.size(), before);
    for (size_t i = before; i < switched.size(); ++i) {
        EXPECT_TRUE(switched[i].x >= 110.0 && switched[i].x <= 112.0 && switched[i].y >= 110.0 &&
                    switched[i].y <= 140.0)
            << switched[i].x << " " << switched[i].y;
    }
    ASSERT_EQ(close_index(), 0);
}

TEST_F(CoordSearchTest, AFixedRunOfSearchesGivesTheSameHitsInTheSameOrder) {
    ASSERT_EQ(open_index(), 0);
    std::mt19937 rng(7123);
    auto coord = [&] { return 2000.0 + static_cast<double>(rng() % 3000000) / 1000.0; };
    constexpr int32_t kPoints = 12000;
    set_points(kPoints);
    for (int32_t r = 1; r <= kPoints; ++r) {
        const bool cluster = r % 50 == 0;
        const double x = cluster ? 3000.0 + (r % 7) * kStep : coord(), y = cluster ? 3500.0 : coord();
        ASSERT_EQ(add(x, y, r, static_cast<int16_t>(rng() % 30), static_cast<int16_t>(rng() % 16)), 0);
    }
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001b3ull;
    };
    auto mix_all = [&](int64_t a, double x, double y, int64_t b) {
        mix(&a, sizeof a);
        mix(&x, sizeof x);
        mix(&y, sizeof y);
        mix(&b, sizeof b);
    };
    const int16_t bits[] = {32, 32 | 8, 32 | 16, 64, 64 | 16, 0};
    for (int q = 0; q < 240; ++q) {
        const double side = q % 3 == 0 ? 20.0 : (q % 3 == 1 ? 150.0 : 900.0);
        const double x0 = coord() - side / 2, y0 = coord() - side / 2;
        PKFMSK(static_cast<int16_t>(rng() % 16), static_cast<int16_t>(rng() % 16));
        ASSERT_EQ(PKFAUS(x0, y0, x0 + side, y0 + side), 0);
        int16_t mode = static_cast<int16_t>(bits[q % 6] | 1), flags = 0, code = 0;
        double x = 0, y = 0;
        int32_t rec = 0;
        // Windows without bit 32 step through every point: only the first ones.
        for (int k = 0; k < (bits[q % 6] & 32 ? 100000 : 300); ++k) {
            const int16_t r = PKFLES(mode, x, y, flags, code, rec);
            mix_all(r, x, y, rec * 65536 + code * 16 + flags);
            if (r != 0 && r != 1) break;
            if (k % 37 == 5) mix_all(PKFLAG(static_cast<int16_t>(10 + k % 4), static_cast<int16_t>(k % 16)), 0, 0, 0);
        }
    }
    for (int q = 0; q < 200; ++q) {
        const double x = q % 10 == 0 ? 3000.0 : coord(), y = q % 10 == 0 ? 3500.0 : coord();
        float r = q % 4 == 0 ? 5.0f : 60.0f;
        const int32_t found = PKFKSU(x, y, r, static_cast<int16_t>(q % 2 == 0 ? 0 : 16));
        mix_all(found, r, 0, 0);
        double fx = 0, fy = 0;
        int16_t code = 0, flags = 0;
        int32_t rec = 0;
        mix_all(PKFSUK(fx, fy, code, flags, rec), fx, fy, rec);
        int32_t r1 = 0, r2 = 0;
        mix_all(PKIDKO(static_cast<int16_t>(q % 2), x, y, 0.01, static_cast<int16_t>(q % 16), r1, r2), 0, 0,
                r1 * 65536 + r2);
    }
    mix_all(PKFLGA(12, 0x100), 0, 0, PKMUSTER(0, 0x101));
    ASSERT_EQ(close_index(), 0);
    std::ifstream in("velkx.pkf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    mix(bytes.data(), bytes.size());
    EXPECT_EQ(h, 9185161217820425741ull);
}

}  // namespace
}  // namespace ptbase_test
