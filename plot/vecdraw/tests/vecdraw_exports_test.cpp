// The text and polyline routines of _VECDRAW called through their exported
// symbols with the argument forms the system gives them: integers and reals
// by reference, a text as its characters followed by the field length and
// then the characters used.
#include <functional>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "velk/guard.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "platform/loader.h"
#include "screen/registry.h"
#include "vecdraw/overlay.h"
#include "vecdraw/texts.h"

namespace {

using Output = void (*)(const float& x, const float& y, const int16_t& pen);
using I2 = const int16_t&;
using R4 = const float&;
using R8 = const double&;

using Texpabm = void (*)(const char*, int32_t, I2, R4, R4, R4, R4, I2, R4, R4, I2, R4, I2, float&, float&, int16_t&,
                         int16_t&, int16_t&);
using LgrTexabm = void (*)(const char*, int32_t, I2, R8, R8, R4, R4, I2, R4, R4, I2, R4, I2, float&, float&, int16_t&,
                           int16_t&, int16_t&);
using Texpkas = void (*)(I2, const char*, int32_t, I2, R4, R4, R4, R4, I2, R4, R4, I2, R4, I2, float*, float*);
using LgrTexkas = void (*)(I2, const char*, int32_t, I2, R8, R8, R4, R4, I2, R4, R4, I2, R4, I2, double*, double*);
using Texpzei = int16_t (*)(I2, const char*, int32_t, I2, R4, R4, R4, R4, R4, R4, I2, R4, R4, I2, R4, I2, Output);
using LgrTexzei = int16_t (*)(I2, const char*, int32_t, I2, R8, R8, R8, R8, R4, R4, I2, R4, R4, I2, R4, I2);
using VektorZug = void (*)(R4, R4, I2);

template <typename F>
F exported(const char* name) {
    const plat::LibHandle lib = plat::lib_find_loaded(std::string(VELK_BIN_DIR "/_VECDRAW.DLL"));
    if (lib == nullptr) return nullptr;
    return reinterpret_cast<F>(plat::lib_routine(lib, name));
}

struct Point {
    float x, y;
    int16_t pen;
    bool operator==(const Point&) const = default;
};
std::vector<Point>& points() {
    static std::vector<Point> p;
    return p;
}
void keep(const float& x, const float& y, const int16_t& pen) { points().push_back({x, y, pen}); }

// Fonts 1 to 9; every character one height wide, drawn as the code at its start.
std::vector<std::pair<int16_t, float>>& drawn() {
    static std::vector<std::pair<int16_t, float>> d;
    return d;
}
int16_t has_font(int16_t f) { return f >= 1 && f <= 9 ? 1 : 0; }
int16_t width_100(int16_t, int16_t) { return 100; }
void draw_char(int16_t code, float x, float, float, float, float, float, int16_t, float, int16_t, int16_t, int16_t,
               float, PointOutput) {
    drawn().emplace_back(code, x);
}
const vecdraw::FontService kFonts{has_font, has_font, width_100, draw_char};

class VecExports : public ::testing::Test {
  protected:
    void SetUp() override {
        screen::registry_reset();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        vecdraw::set_font_service(&kFonts);
        VECDRAW();
        vecdraw::output_kind() = 3;
        vecdraw::set_line_output(keep);
        points().clear();
        drawn().clear();
        // The stand-ins are called from inside the library: room made here
        // keeps the walk's refusals to what the library itself asks.
        points().reserve(4096);
        drawn().reserve(4096);
    }
    void TearDown() override {
        vecdraw::set_line_output(nullptr);
        vecdraw::set_font_service(nullptr);
        block::heap_reset();
        screen::registry_reset();
    }
    // "AB" used of a field of six characters.
    static constexpr char kField[] = "ABxyz ";
    static constexpr int32_t kFieldLength = 6;
};

TEST_F(VecExports, TextsAreMeasuredAndBoxedThroughTheirSymbols) {
    const auto texpabm = exported<Texpabm>("TEXPABM");
    const auto lgr_texabm = exported<LgrTexabm>("LGR_TEXABM");
    const auto texpkas = exported<Texpkas>("TEXPKAS");
    const auto lgr_texkas = exported<LgrTexkas>("LGR_TEXKAS");
    ASSERT_NE(texpabm, nullptr);
    ASSERT_NE(lgr_texabm, nullptr);
    ASSERT_NE(texpkas, nullptr);
    ASSERT_NE(lgr_texkas, nullptr);
    const int16_t used = 2, font = 1, kind = 1, flags = 5, box = 0;
    float width = 0, high = 0;
    int16_t lines = 0, longest = 0, status = 0;
    texpabm(kField, kFieldLength, used, 10.0f, 20.0f, 1.0f, 0.0f, font, 2.0f, 0.0f, kind, 1.0f, flags, width, high,
            lines, longest, status);
    EXPECT_FLOAT_EQ(width, 4.0f);
    EXPECT_FLOAT_EQ(high, 2.0f);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(longest, 2);
    EXPECT_EQ(status, 1);
    width = high = 0;
    lines = longest = status = 0;
    lgr_texabm(kField, kFieldLength, used, 1000.0, 2000.0, 0.0f, 1.0f, font, 2.0f, 0.0f, kind, 1.0f, flags, width, high,
               lines, longest, status);
    EXPECT_FLOAT_EQ(width, 4.0f);
    EXPECT_EQ(longest, 2);
    EXPECT_EQ(status, 1);

    float cx[4] = {}, cy[4] = {};
    texpkas(box, kField, kFieldLength, used, 10.0f, 20.0f, 1.0f, 0.0f, font, 2.0f, 0.0f, kind, 1.0f, flags, cx, cy);
    const float want_x[4] = {9, 15, 15, 9}, want_y[4] = {19, 19, 23, 23};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(cx[i], want_x[i]) << i;
        EXPECT_FLOAT_EQ(cy[i], want_y[i]) << i;
    }
    // At a site-plan point: the same box, turned back into site-plan coordinates.
    float gx = 0, gy = 0;
    LGR_LAG_GRA(10.0, 20.0, gx, gy);
    texpkas(box, kField, kFieldLength, used, gx, gy, 1.0f, 0.0f, font, 2.0f, 0.0f, kind, 1.0f, flags, cx, cy);
    double sx[4] = {}, sy[4] = {};
    lgr_texkas(box, kField, kFieldLength, used, 10.0, 20.0, 1.0f, 0.0f, font, 2.0f, 0.0f, kind, 1.0f, flags, sx, sy);
    for (int i = 0; i < 4; ++i) {
        double ex = 0, ey = 0;
        LGR_GRA_LAG(cx[i], cy[i], ex, ey);
        EXPECT_DOUBLE_EQ(sx[i], ex) << i;
        EXPECT_DOUBLE_EQ(sy[i], ey) << i;
    }
}

TEST_F(VecExports, TextsAreDrawnThroughTheirSymbols) {
    const auto texpzei = exported<Texpzei>("TEXPZEI");
    const auto lgr_texzei = exported<LgrTexzei>("LGR_TEXZEI");
    ASSERT_NE(texpzei, nullptr);
    ASSERT_NE(lgr_texzei, nullptr);
    const int16_t mode = 0, used = 2, font = 1, kind = 1, flags = 5;
    EXPECT_EQ(texpzei(mode, kField, kFieldLength, used, 10.0f, 20.0f, 0.0f, 0.0f, 1.0f, 0.0f, font, 2.0f, 0.0f, kind,
                      1.0f, flags, keep),
              0);
    const std::vector<std::pair<int16_t, float>> ab = {{'A', 10.0f}, {'B', 12.0f}};
    EXPECT_EQ(drawn(), ab);
    drawn().clear();
    float gx = 0, gy = 0;
    LGR_LAG_GRA(10.0, 20.0, gx, gy);
    EXPECT_EQ(lgr_texzei(mode, kField, kFieldLength, used, 10.0, 20.0, 10.0, 20.0, 1.0f, 0.0f, font, 2.0f, 0.0f, kind,
                         1.0f, flags),
              0);
    ASSERT_EQ(drawn().size(), 2u);
    EXPECT_EQ(drawn()[0].first, 'A');
    EXPECT_FLOAT_EQ(drawn()[0].second, gx);
    EXPECT_FLOAT_EQ(drawn()[1].second, gx + 2.0f);
}

// The polyline of the scan-line engine: mode 0 starts, 1 and 2 draw; a
// segment below 1e-5 is skipped and the next one drawn from the last point.
TEST_F(VecExports, PolylineThroughTheEnginesRecord) {
    const auto zug = exported<VektorZug>("VEKTOR_ZUG");
    ASSERT_NE(zug, nullptr);
    const int16_t start = 0, draw = 1, clipped = 2;
    zug(0.0f, 0.0f, start);
    zug(10.0f, 0.0f, draw);
    zug(10.0f, 5e-6f, draw);
    zug(10.0f, 10.0f, clipped);  // nothing is clipped here
    zug(20.0f, 20.0f, start);
    zug(30.0f, 20.0f, draw);
    const std::vector<Point> want = {
        {0, 0, 0}, {10, 0, 1}, {10, 10, 1}, {20, 20, 0}, {30, 20, 1},
    };
    EXPECT_EQ(points(), want);
    // The overlay transform applies.
    points().clear();
    KOTPAR(100.0f, 0.0f, 2.0f, 1.0f, 0.0f);
    zug(1.0f, 1.0f, start);
    zug(2.0f, 1.0f, draw);
    const std::vector<Point> moved = {{102, 2, 0}, {104, 2, 1}};
    EXPECT_EQ(points(), moved);
}

// The text routines with each allocation refused: no exception leaves
// them and none needs its guard, a status argument is always set, and a
// text drawn whole when the caller heard of no failure.
// A line crossing an ellipse, bound by name as a caller binds it: the two
// crossings come in the line's direction, on a turned and moved ellipse too;
// a tangent touches once, a line beside it or a flat ellipse misses.
TEST_F(VecExports, LineCrossesAnEllipseInItsDirection) {
    using GeradeEllipse = int16_t (*)(R4, R4, R4, R4, R4, R4, R4, R4, R4, R4, float&, float&, float&, float&);
    const auto geo = exported<GeradeEllipse>("GEO_GERADE_ELLIPSE");
    ASSERT_NE(geo, nullptr);
    const float r = 0.70710678f, w = 3.4641016f;
    struct Case {
        float x, y, dx, dy, cx, cy, a, b, ax, ay;
        int16_t result;
        float x1, y1, x2, y2;
    } cases[] = {
        {-9, 0, 1, 0, 0, 0, 4, 2, 1, 0, 0, -4, 0, 4, 0},   // along the long axis
        {0, 7, 0, -1, 0, 0, 4, 2, 1, 0, 0, 0, 2, 0, -2},   // along the short axis, downwards
        {0, 0, 1, 0, 0, 0, 4, 2, 0, 1, 0, -2, 0, 2, 0},    // long axis turned upright
        {10, 1, 2, 0, 0, 0, 4, 2, 1, 0, 0, -w, 1, w, 1},   // a direction that is not a unit
        {10, 1, -1, 0, 0, 0, 4, 2, 1, 0, 0, w, 1, -w, 1},  // the other way round
        {0, 0, 1, 1, 5, 5, 2, 1, 3, 3, 0, 5 - 2 * r, 5 - 2 * r, 5 + 2 * r, 5 + 2 * r},  // turned and moved
        {5, 2, 1, 0, 0, 0, 4, 2, 1, 0, 0, 0, 2, 0, 2},                                  // tangent: touched once
        {0, 3, 1, 0, 0, 0, 4, 2, 1, 0, -1, 0, 0, 0, 0},                                 // beside it
        {0, 0, 1, 0, 0, 0, 4, 0, 1, 0, -1, 0, 0, 0, 0},                                 // flat ellipse
        {0, 0, 0, 0, 0, 0, 4, 2, 1, 0, -1, 0, 0, 0, 0},                                 // no direction
    };
    for (const Case& c : cases) {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        EXPECT_EQ(geo(c.x, c.y, c.dx, c.dy, c.cx, c.cy, c.a, c.b, c.ax, c.ay, x1, y1, x2, y2), c.result)
            << c.x << "," << c.y;
        if (c.result != 0) continue;
        EXPECT_NEAR(x1, c.x1, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(y1, c.y1, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(x2, c.x2, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(y2, c.y2, 1e-4) << c.x << "," << c.y;
    }
}

TEST_F(VecExports, EveryRefusedAllocationIsAFailureOrTheWholeResult) {
    const auto texpabm = exported<Texpabm>("TEXPABM");
    const auto texpkas = exported<Texpkas>("TEXPKAS");
    const auto texpzei = exported<Texpzei>("TEXPZEI");
    const auto lgr_texzei = exported<LgrTexzei>("LGR_TEXZEI");
    ASSERT_NE(texpabm, nullptr);
    ASSERT_NE(texpkas, nullptr);
    ASSERT_NE(texpzei, nullptr);
    ASSERT_NE(lgr_texzei, nullptr);
    const int16_t used = 2, font = 1, kind = 1, flags = 5, mode = 0, box = 0;
    constexpr int16_t kUnset = 0x5A5A;
    struct Entry {
        const char* name;
        std::function<int64_t()> run;  // 0 whole, below 0 a failure
    };
    const Entry entries[] = {
        {"TEXPABM",
         [&] {
             float width = 0, high = 0;
             int16_t lines = 0, longest = 0, status = kUnset;
             texpabm(kField, kFieldLength, used, 10.0f, 20.0f, 1.0f, 0.0f, font, 2.0f, 0.0f, kind, 1.0f, flags, width,
                     high, lines, longest, status);
             if (status == kUnset) return int64_t{kUnset};
             if (status < 0) return int64_t{status};
             return int64_t{width == 4.0f && longest == 2 ? 0 : -2};
         }},
        {"TEXPKAS",
         [&] {
             float cx[4] = {}, cy[4] = {};
             texpkas(box, kField, kFieldLength, used, 10.0f, 20.0f, 1.0f, 0.0f, font, 2.0f, 0.0f, kind, 1.0f, flags, cx,
                     cy);
             return int64_t{cx[1] == 15.0f || cx[1] == 0.0f ? 0 : -2};
         }},
        {"TEXPZEI",
         [&] {
             drawn().clear();
             const int16_t st = texpzei(mode, kField, kFieldLength, used, 10.0f, 20.0f, 0.0f, 0.0f, 1.0f, 0.0f, font,
                                        2.0f, 0.0f, kind, 1.0f, flags, keep);
             if (st != 0) return int64_t{st < 0 ? st : int16_t{-1}};
             return int64_t{drawn().size() == 2 ? 0 : -2};
         }},
        {"LGR_TEXZEI",
         [&] {
             drawn().clear();
             const int16_t st = lgr_texzei(mode, kField, kFieldLength, used, 10.0, 20.0, 10.0, 20.0, 1.0f, 0.0f, font,
                                           2.0f, 0.0f, kind, 1.0f, flags);
             if (st != 0) return int64_t{st < 0 ? st : int16_t{-1}};
             return int64_t{drawn().size() == 2 ? 0 : -2};
         }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        plat_test::allocation_walk(
            [] {
                // The test's own lists take no memory while the walk runs.
                drawn().clear();
                drawn().reserve(64);
                points().clear();
                points().reserve(256);
            },
            [&] { return e.run(); },
            [&](const plat_test::AllocStep& step, int64_t result) {
                // A refusal is answered by the routine itself, never by its guard.
                if (step.guarded > 0) {
                    const std::string routine = velk::guard_last_routine();
                    EXPECT_TRUE(routine.rfind("TEXP", 0) != 0 && routine.rfind("LGR_", 0) != 0) << routine;
                }
                EXPECT_NE(result, kUnset) << "a status argument left as it was";
                EXPECT_NE(result, -2) << "a text cut short answered as whole";
                if (!step.refused) {
                    EXPECT_EQ(result, 0);
                }
            });
    }
}

}  // namespace
