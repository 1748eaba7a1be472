// The scan-line engine against checksums of its results on fixed-seed areas:
// every point handed to the output, its pen and its order, and every
// crossing a line keeps. The expected values were taken from the plain
// engine that intersects every line with every edge, so a faster engine
// must hand out exactly the same hatch lines, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "plotfile/scanline.h"
#include "runtime/fmtio.h"
#include "test_dir.h"

namespace {

struct Checksum {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    int64_t items = 0;
    void add(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            hash ^= b[i];
            hash *= 1099511628211ull;
        }
    }
};

Checksum& output_sum() {
    static Checksum sum;
    return sum;
}
void fold(const float& x, const float& y, const int16_t& pen) {
    Checksum& sum = output_sum();
    sum.add(&x, sizeof x);
    sum.add(&y, sizeof y);
    sum.add(&pen, sizeof pen);
    ++sum.items;
}

// Draws from the raw generator only, so the areas do not depend on how a
// standard library maps it to a distribution.
class Draw {
  public:
    explicit Draw(uint32_t seed) : gen_(seed) {}
    double in(double lo, double hi) { return lo + (hi - lo) * (gen_() / 4294967296.0); }
    int below(int n) { return static_cast<int>(gen_() % static_cast<uint32_t>(n)); }

  private:
    std::mt19937 gen_;
};

using Points = std::vector<std::pair<double, double>>;

// A ring list: each ring a header element holding its count, then points.
struct Area {
    std::vector<float> x, y;
    Area& ring(const Points& points) {
        x.push_back(0);
        y.push_back(static_cast<float>(points.size() + 1));
        for (const auto& p : points) {
            x.push_back(static_cast<float>(p.first));
            y.push_back(static_cast<float>(p.second));
        }
        return *this;
    }
    int16_t n() const { return static_cast<int16_t>(x.size()); }
};

// A point on the unit circle for u in [0, 4): a quarter turn per unit,
// in plain arithmetic, so that no maths library's rounding enters.
std::pair<double, double> on_circle(double u) {
    const int quarter = static_cast<int>(u);
    const double t = u - quarter, c = (1 - t * t) / (1 + t * t), s = 2 * t / (1 + t * t);
    switch (quarter) {
        case 0: return {c, s};
        case 1: return {-s, c};
        case 2: return {-c, -s};
        default: return {s, -c};
    }
}

// Corners in order around a centre; `dent` pulls them inwards at random.
Points polygon(Draw& d, double cx, double cy, double radius, int corners, double dent) {
    std::vector<double> turns;
    for (int i = 0; i < corners; ++i) turns.push_back(d.in(0, 4));
    std::sort(turns.begin(), turns.end());
    Points p;
    for (double u : turns) {
        const double r = radius * (1.0 - dent * d.in(0, 1));
        const auto [c, s] = on_circle(u);
        p.push_back({cx + r * c, cy + r * s});
    }
    return p;
}

Points scatter(Draw& d, double x0, double y0, double size, int corners) {
    Points p;
    for (int i = 0; i < corners; ++i) p.push_back({x0 + d.in(0, size), y0 + d.in(0, size)});
    return p;
}

// A skyline on whole units: horizontal and vertical edges only, with
// vertices that lie exactly on the lines of whole-unit hatching.
Points skyline(Draw& d, int x0, int y0) {
    Points p{{x0, y0}};
    int x = x0;
    const int steps = 2 + d.below(12);
    for (int i = 0; i < steps; ++i) {
        const int h = y0 + 1 + d.below(15);
        p.push_back({x, h});
        x += 1 + d.below(4);
        p.push_back({x, h});
    }
    p.push_back({x, y0});
    return p;
}

// A diamond and a zigzag on whole units: slanted edges through vertices
// that sit on the hatch lines.
Points zigzag(Draw& d, int x0, int y0) {
    Points p;
    const int teeth = 2 + d.below(8);
    int x = x0;
    for (int i = 0; i < teeth; ++i) {
        p.push_back({x, y0 + d.below(3)});
        x += 1 + d.below(3);
        p.push_back({x, y0 + 4 + d.below(6)});
        x += 1 + d.below(3);
    }
    p.push_back({x, y0 - 3 - d.below(4)});
    p.push_back({x0 - d.below(3), y0 - 3 - d.below(4)});
    return p;
}

std::vector<Area> convex(Draw& d) {
    std::vector<Area> all(40);
    for (Area& a : all) a.ring(polygon(d, d.in(0, 100), d.in(0, 100), d.in(3, 40), 3 + d.below(40), 0.0));
    return all;
}

std::vector<Area> concave(Draw& d) {
    std::vector<Area> all(40);
    for (Area& a : all) a.ring(polygon(d, d.in(0, 100), d.in(0, 100), d.in(3, 40), 5 + d.below(60), 0.7));
    return all;
}

std::vector<Area> crossing_itself(Draw& d) {
    std::vector<Area> all(30);
    for (Area& a : all) a.ring(scatter(d, d.in(-50, 50), d.in(-50, 50), d.in(5, 60), 4 + d.below(50)));
    return all;
}

// Many corners at random: hundreds of crossings on a line, whose order
// changes from one line to the next; some with a hole of the same kind.
std::vector<Area> crowded(Draw& d) {
    std::vector<Area> all(6);
    for (size_t i = 0; i < all.size(); ++i) {
        const double x0 = d.in(-50, 50), y0 = d.in(-50, 50), size = d.in(30, 60);
        all[i].ring(scatter(d, x0, y0, size, 200 + d.below(400)));
        if (i % 2 == 1) all[i].ring(scatter(d, x0, y0, size, 50 + d.below(100)));
    }
    return all;
}

// Combs of hundreds of teeth standing on a base line: many edges begin to
// reach the lines at one height (on a hatch line or between two), the
// teeth of a few heights only, so that many edges also end together.
std::vector<Area> combs(Draw& d) {
    std::vector<Area> all(6);
    for (size_t i = 0; i < all.size(); ++i) {
        const double x0 = d.below(20), y0 = d.below(20) + (i % 2 == 0 ? 0.0 : 0.5);
        const int teeth = 100 + d.below(200);
        Points p;
        for (int k = 0; k < teeth; ++k) {
            const double top = y0 + 2 + 2 * d.below(3);
            p.push_back({x0 + k, y0});
            p.push_back({x0 + k + 0.5, top});
        }
        p.push_back({x0 + teeth, y0});
        p.push_back({x0 + teeth, y0 - 1 - d.below(3)});
        p.push_back({x0, y0 - 1});
        all[i].ring(p);
    }
    return all;
}

// Rings that touch themselves: a bow tie, two triangles sharing a vertex,
// a spike out and back along one line, repeated points.
std::vector<Area> touching_itself(Draw& d) {
    std::vector<Area> all;
    for (int i = 0; i < 12; ++i) {
        const double x = d.below(40), y = d.below(40), s = 1 + d.below(10);
        all.emplace_back().ring({{x, y}, {x + s, y + s}, {x + s, y}, {x, y + s}});
        all.emplace_back().ring(
            {{x, y}, {x + 2 * s, y}, {x + s, y + s}, {x + 2 * s, y + 2 * s}, {x, y + 2 * s}, {x + s, y + s}});
        all.emplace_back().ring({{x, y},
                                 {x + 3 * s, y},
                                 {x + 3 * s, y + s},
                                 {x + 5 * s, y + 2 * s},
                                 {x + 3 * s, y + s},
                                 {x + 3 * s, y + 3 * s},
                                 {x, y + 3 * s}});
        all.emplace_back().ring({{x, y}, {x, y}, {x + s, y}, {x + s, y + s}, {x + s, y + s}, {x, y + s}});
    }
    return all;
}

// An outline with holes: inside it, across its edge, overlapping each
// other, nested, and a ring of a single point.
std::vector<Area> holes(Draw& d) {
    std::vector<Area> all(25);
    for (Area& a : all) {
        const double cx = d.in(0, 100), cy = d.in(0, 100), r = d.in(10, 40);
        a.ring(polygon(d, cx, cy, r, 4 + d.below(30), d.below(2) * 0.5));
        const int count = 1 + d.below(4);
        for (int h = 0; h < count; ++h)
            a.ring(polygon(d, cx + d.in(-r, r), cy + d.in(-r, r), d.in(1, r / 2), 3 + d.below(12), 0.3));
        if (d.below(3) == 0) a.ring({{cx, cy}});
    }
    return all;
}

std::vector<Area> on_the_lines(Draw& d) {
    std::vector<Area> all;
    for (int i = 0; i < 15; ++i) {
        all.emplace_back().ring(skyline(d, d.below(30), d.below(30)));
        all.emplace_back().ring(zigzag(d, d.below(30), d.below(30)));
        const int x = d.below(30), y = d.below(30), s = 1 + d.below(8);
        all.emplace_back()
            .ring({{x, y}, {x + 4 * s, y}, {x + 4 * s, y + 4 * s}, {x, y + 4 * s}})
            .ring({{x + s, y + 2 * s}, {x + 2 * s, y + s}, {x + 3 * s, y + 2 * s}, {x + 2 * s, y + 3 * s}});
    }
    return all;
}

// A line through a vertex moves it by a ten-thousandth: a long edge that
// ends just below a line moves its end above it, and the short edge that
// follows, which did not reach the line, now crosses it; the same for the
// first vertex and the closing edge.
std::vector<Area> moved_off_the_lines(Draw& d) {
    std::vector<Area> all;
    for (int i = 0; i < 8; ++i) {
        const double x = d.below(20), y = 10 + d.below(5), below = y - 5e-5;
        all.emplace_back().ring(
            {{x, y - 10}, {x + 10, y - 10}, {x + 10, y + 10}, {x + 5, y + 10}, {x + 5, below}, {x + 4, y - 0.01}});
        all.emplace_back().ring(
            {{x + 5, below}, {x + 5, y + 10}, {x + 15, y + 10}, {x + 15, y - 10}, {x + 4, y - 10}, {x + 4, y - 0.01}});
    }
    return all;
}

// Points a damaged area may hold: not a number, or infinite, in a hole or
// (not a number only) in the outline, where no hatch line can use them.
std::vector<Area> damaged(Draw& d) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[] = {inf, -inf, nan};
    std::vector<Area> all(24);
    for (size_t i = 0; i < all.size(); ++i) {
        const double cx = d.in(20, 80), cy = d.in(20, 80);
        Points outline = polygon(d, cx, cy, d.in(10, 30), 4 + d.below(20), 0.5);
        if (i % 4 == 3) outline[static_cast<size_t>(d.below(static_cast<int>(outline.size())))].first = nan;
        all[i].ring(outline);
        Points hole = polygon(d, cx, cy, d.in(2, 8), 3 + d.below(6), 0.2);
        auto& corner = hole[static_cast<size_t>(d.below(static_cast<int>(hole.size())))];
        (d.below(2) == 0 ? corner.first : corner.second) = bad[i % 3];
        all[i].ring(hole);
    }
    return all;
}

// Survey coordinates: large values, where a float keeps few decimals.
std::vector<Area> far_away(Draw& d) {
    std::vector<Area> all(20);
    for (Area& a : all) {
        const double cx = 3500000 + d.in(0, 1000), cy = 5800000 + d.in(0, 1000);
        a.ring(polygon(d, cx, cy, d.in(20, 80), 4 + d.below(40), 0.6));
        if (d.below(2) == 0) a.ring(polygon(d, cx, cy, d.in(2, 15), 3 + d.below(8), 0.2));
    }
    return all;
}

struct Hatch {
    int16_t kind;
    float spacing, cosine, sine;
};

// Kinds: centred, along the lowest point, through the first point, and
// crossed; directions along the axes, slanted and not of unit length.
const Hatch kHatches[] = {
    {0, 1.5f, 1, 0},
    {3, 2.0f, 0.8f, 0.6f},
    {12, 1.0f, 1, 0},
    {13, 1.0f, 0, 1},
    {20, 0.5f, 1, 0},
    {23, 1.25f, -0.6f, 0.8f},
    {5, 0.75f, 0.7071068f, 0.7071068f},
    {14, 2.5f, 0.9553365f, 0.2955202f},
    {0, 1.0f, 1.5f, 0},
    {22, 3.0f, 0, -1},
};

Checksum hatch_all(const std::vector<Area>& areas, Draw& d, bool every_hatch) {
    output_sum() = {};
    for (const Area& a : areas) {
        if (every_hatch) {
            for (const Hatch& h : kHatches)
                FLAECHE_SCHRAFF(h.kind, int16_t{1}, h.spacing, h.cosine, h.sine, a.x.data(), a.y.data(), a.n(), fold);
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const Hatch& h = kHatches[d.below(static_cast<int>(std::size(kHatches)))];
            FLAECHE_SCHRAFF(h.kind, int16_t{1}, h.spacing, h.cosine, h.sine, a.x.data(), a.y.data(), a.n(), fold);
        }
    }
    return output_sum();
}

struct Case {
    const char* name;
    std::vector<Area> (*areas)(Draw&);
    bool every_hatch;
    uint64_t hash;
    int64_t items;
};

TEST(ScanLineChecksum, HatchLinesOfManyAreasAreUnchanged) {
    const Case cases[] = {
        {"convex", convex, false, 0x989e8b994889d4afull, 11788},
        {"concave", concave, false, 0xbc3d96eccd86744dull, 17496},
        {"crossing itself", crossing_itself, false, 0x6dec69fb4bfb7140ull, 32032},
        {"touching itself", touching_itself, true, 0x63f9f8e7f8fa56f1ull, 11601},
        {"holes", holes, false, 0xa5593f2fe49b1117ull, 9034},
        {"vertices and edges on the lines", on_the_lines, true, 0x8eaf8b5b046ce3e1ull, 27398},
        {"survey coordinates", far_away, false, 0x62d6c7b2a8e92a1bull, 13951},
        {"vertices moved off the lines", moved_off_the_lines, true, 0x0427c4cb8b6e6666ull, 6624},
        {"damaged points", damaged, true, 0xac8897d518a18d74ull, 13474},
        {"many crossings on a line", crowded, false, 0xd03040e740aa0eaaull, 64836},
        {"combs: many edges starting together", combs, true, 0xcf486c92df078586ull, 111884},
    };
    uint32_t seed = 9107;
    for (const Case& c : cases) {
        Draw d(seed++);
        const std::vector<Area> areas = c.areas(d);
        const Checksum sum = hatch_all(areas, d, c.every_hatch);
        EXPECT_EQ(sum.hash, c.hash) << c.name << std::hex << " 0x" << sum.hash;
        EXPECT_EQ(sum.items, c.items) << c.name;
    }
}

// One line through many rings given one at a time: the crossings the
// record keeps (values, ring marks, depths) and the parts handed out.
TEST(ScanLineChecksum, CrossingsOfSingleLinesAreUnchanged) {
    Draw d(4410);
    std::vector<Area> areas = concave(d);
    for (Area& a : holes(d)) areas.push_back(std::move(a));
    for (Area& a : on_the_lines(d)) areas.push_back(std::move(a));
    output_sum() = {};
    Checksum kept;
    auto r = std::make_unique<VektorRecord>();
    for (const Area& a : areas) {
        for (int line = 0; line < 10; ++line) {
            const auto [dx, dy] = line < 3 ? std::pair{1.0, 0.0} : on_circle(d.in(0, 4));
            const float ox = static_cast<float>(line < 3 ? -10 : d.in(-10, 110));
            const float oy = static_cast<float>(line < 3 ? d.below(50) : d.in(-10, 110));
            VEKTOR_INI(ox, oy, static_cast<float>(dx), static_cast<float>(dy), *r);
            for (int at = 0, ring = 0; at < a.n(); ++ring) {
                const int16_t mode = ring == 0 || d.below(4) == 0 ? int16_t{0} : int16_t{-1};
                const int16_t any = VEKTOR_PUNKTE(a.x.data() + at, a.y.data() + at, mode, *r);
                kept.add(&any, sizeof any);
                at += static_cast<int>(std::lround(a.y[at]));
            }
            VEKTOR_AUSGABE(*r, int16_t{0}, fold);
            kept.add(&r->count, sizeof r->count);
            kept.add(&r->outer, sizeof r->outer);
            kept.add(&r->holes, sizeof r->holes);
            kept.add(r->t, sizeof(float) * r->count);
            kept.add(r->ring, sizeof(int16_t) * r->count);
            kept.add(r->depth, sizeof(int16_t) * r->count);
        }
    }
    EXPECT_EQ(kept.hash, 0xcb238c81a7bf836eull) << std::hex << " 0x" << kept.hash;
    EXPECT_EQ(output_sum().hash, 0xd04b89996034092dull) << std::hex << " 0x" << output_sum().hash;
    EXPECT_EQ(output_sum().items, 836);
}

// More crossings on a line than the record holds: the first ones entered
// are kept and drawn, and each one dropped gets its protocol line.
TEST(ScanLineChecksum, OverflowingLinesKeepTheSameCrossings) {
    Points comb;
    for (int i = 0; i <= 1005; ++i) {
        comb.push_back({2.0 * i, 0.0});
        comb.push_back({2.0 * i, 3.0 + (i % 3)});
        comb.push_back({2.0 * i + 1, 3.0 + (i % 5)});
        comb.push_back({2.0 * i + 1, 0.5});
    }
    Area a;
    a.ring(comb);
    plat_test::TempDir dir;
    ASSERT_EQ(rt::open(rt::kProtocolUnit, dir / "PROT.TXT"), 0);
    output_sum() = {};
    FLAECHE_SCHRAFF(int16_t{12}, int16_t{1}, 1.0f, 1.0f, 0.0f, a.x.data(), a.y.data(), a.n(), fold);
    rt::close(rt::kProtocolUnit);
    std::ifstream in(dir / "PROT.TXT", std::ios::binary);
    const std::string protocol{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int64_t lines = 0;
    for (size_t at = protocol.find("Polygon"); at != std::string::npos; at = protocol.find("Polygon", at + 1)) ++lines;
    EXPECT_EQ(lines, 36);
    EXPECT_EQ(output_sum().hash, 0xd49ddb39ff2e0cc6ull) << std::hex << " 0x" << output_sum().hash;
    EXPECT_EQ(output_sum().items, 9845);
}

}  // namespace
