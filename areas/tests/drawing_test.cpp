// Area drawing: the circle of a target area, the triangle of a partial area
// whose line is gone, and which areas the redraw of the site plan shows.
#include <cmath>
#include <vector>

#include "areas_fixture.h"
#include "platform/memory.h"

using namespace areas_test;

namespace {

struct Shape {
    char what;
    int16_t colour;
    std::vector<double> xy;
    double angle;
};
std::vector<Shape> g_shapes;
// The test's own record, though the library calls it: a walk refuses nothing
// of what it keeps.
void record(char what, int16_t colour, const double* xy, int32_t n, float, double angle) {
    const int32_t saved = plat::g_library_calls;
    plat::g_library_calls = 0;
    g_shapes.push_back({what, colour, std::vector<double>(xy, xy + 2 * n), angle});
    plat::g_library_calls = saved;
}

class Drawing : public Folder {
  protected:
    void SetUp() override {
        Folder::SetUp();
        g_shapes.clear();
        flaeche::set_paint_hook(record);
    }
    void TearDown() override {
        flaeche::set_paint_hook(nullptr);
        Folder::TearDown();
    }
    // Outlines drawn, as (colour, first easting).
    static std::vector<std::pair<int16_t, double>> outlines() {
        std::vector<std::pair<int16_t, double>> out;
        for (const Shape& s : g_shapes)
            if (s.what == 'L') out.push_back({s.colour, s.xy[0]});
        return out;
    }
};

TEST_F(Drawing, TargetOnlyDrawnAsCircleOfEqualArea) {
    const FlbDst e{int16_t{4}, k0, 1.0f, 0.3};
    EXPECT_EQ(FLB_TFZEI_KREIS(k0, 100.0, 200.0, 314.159, e), 0);
    ASSERT_EQ(g_shapes.size(), 2u);
    const Shape& c = g_shapes[0];
    EXPECT_EQ(c.what, 'L');
    ASSERT_EQ(c.xy.size(), 46u);  // 23 points, 22 steps
    for (size_t i = 0; i < 23; ++i) EXPECT_NEAR(std::hypot(c.xy[2 * i] - 100.0, c.xy[2 * i + 1] - 200.0), 10.0, 1e-4);
    EXPECT_EQ(g_shapes[1].what, 'H');
    EXPECT_DOUBLE_EQ(g_shapes[1].angle, 0.3);
    g_shapes.clear();
    EXPECT_EQ(FLB_TFZEI_KREIS(int16_t{2}, 0.0, 0.0, 0.0, e), 0);  // no target: nothing
    EXPECT_TRUE(g_shapes.empty());
}

// The point buffer of a partial area's drawing comes from the heap: with
// none to be had, nothing is drawn and the answer is "no memory".
TEST_F(Drawing, WithoutHeapNothingIsDrawn) {
    const FlbDst e{int16_t{4}, k0, 1.0f, 0.3};
    const uint8_t ref[4] = {12, 0, 7, 101};
    block::heap_reset();  // every allocation fails
    const int16_t circle = FLB_TFZEI_KREIS(k0, 100.0, 200.0, 314.159, e);
    const int16_t line = FLB_TFZEI_LIN(int16_t{2}, 10.0, 20.0, -50.0, ref, e);
    ASSERT_EQ(_HEAP_INI(), 0);
    EXPECT_EQ(circle, -2);
    EXPECT_EQ(line, -2);
    EXPECT_TRUE(g_shapes.empty());
}

TEST_F(Drawing, LostLineDrawnAsTriangleOnItsTip) {
    const FlbDst e{int16_t{4}, k0, 1.0f, 0.0};
    const uint8_t ref[4] = {12, 0, 7, 101};  // a layer without a file
    EXPECT_EQ(FLB_TFZEI_LIN(int16_t{2}, 10.0, 20.0, -50.0, ref, e), 0);
    ASSERT_EQ(g_shapes.size(), 2u);
    const std::vector<double> want = {10, 20, 15, 30, 5, 30, 10, 20};
    for (const Shape& s : g_shapes) {
        EXPECT_EQ(s.colour, 6);  // highlighted
        ASSERT_EQ(s.xy.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(s.xy[i], want[i], 1e-12);
    }
}

TEST_F(Drawing, HiddenAreaSkippedButItsPartsShowWhileCurrent) {
    const int16_t t = FLB_TBX_NEU(k0, kName, kNameLen, k0);
    ASSERT_GT(t, 0);
    int16_t keys[2];
    for (int i = 0; i < 2; ++i) {
        const int16_t parts = FLB_TFSTB_LES(k0, t, k0);
        // Added target-only partial areas at easting 1000 (area A) and 2000 (B).
        put(parts, Rec("P1").i16(14, 1).f64(36, 100.0).f64(290, 1000.0 * (i + 1)));
        put(parts, Rec("P2").i16(14, 1).f64(36, 100.0).f64(290, 1000.0 * (i + 1) + 100.0));
        keys[i] = FLB_TFSTB_SHR(k0, t, k0, parts);
        ASSERT_GT(keys[i], 0);
        STB_ZU(k0, parts);
    }
    const int16_t areas = new_names();
    put(areas, Rec("A").i16(286, 1).i16(288, keys[0]));
    put(areas, Rec("B").i16(286, 0).i16(288, keys[1]));
    ASSERT_EQ(FLB_FLSTB_SHR(k0, t, areas), 0);
    STB_ZU(k0, areas);
    ASSERT_EQ(FLB_TBX_ZU(k0, t, kName, kNameLen), 0);

    uint8_t on = 1;
    FLB_MEN_FLG(k2, on);
    FLB_ZEI_ALL(k0);  // outside the area management: opens and closes the file
    const double r = std::sqrt(100.0 / M_PI);
    using P = std::pair<int16_t, double>;
    EXPECT_EQ(outlines(), (std::vector<P>{{4, 1000.0 + r}, {4, 1100.0 + r}}));
    int16_t file = -1;
    FLB_Z_DATEI(k1, file);
    EXPECT_EQ(file, 0);
    double angle1 = 0.0;
    FLB_SCHRAFWI(k1, angle1);
    EXPECT_DOUBLE_EQ(g_shapes[1].angle, angle1);  // the area's angle for all its parts

    // Inside the area management with B current and its second part chosen.
    int16_t st = 0;
    FLB_DAT_AUF(k0, k1, st);
    ASSERT_EQ(st, 0);
    int16_t area = 2, part = 2;
    FLB_Z_DATEI(k1, file);
    int16_t parts = FLB_TFSTB_LES(k0, file, keys[1]);
    ASSERT_GT(parts, 0);
    FLB_Z_AKTFL(k2, area);
    FLB_Z_TFTAB(k2, parts);
    FLB_Z_AKTTF(k2, part);
    for (uint8_t display : {uint8_t{1}, uint8_t{0}}) {
        g_shapes.clear();
        FLB_MEN_FLG(k2, display);
        FLB_ZEI_ALL(k0);
        std::vector<P> want = {{2, 2000.0 + r}, {6, 2100.0 + r}};
        if (display == 1) want.insert(want.begin(), {{4, 1000.0 + r}, {4, 1100.0 + r}});
        EXPECT_EQ(outlines(), want) << int(display);
    }
    FLB_DAT_ZU(k0, k1, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(file_exists());
}

TEST_F(Drawing, DisplaySwitchInvertedByMenuCode) {
    int16_t answer = 9;
    FLB_ZEICH(k0, answer);
    EXPECT_EQ(answer, 0);
    FLB_ZEICH(int16_t{125}, answer);
    EXPECT_EQ(answer, 0);
    FLB_ZEICH(k0, answer);
    EXPECT_EQ(answer, 1);
}

}  // namespace
