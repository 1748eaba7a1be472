// Data objects drawing their held records in a 600 x 600 view of
// (0, 0)-(60, 60).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../../cad/tests/draw_fixture.h"
#include "../../present/tests/present_fixture.h"
#include "cad/cad.h"
#include "sitelib/objects.h"
#include "sitelib/objrecords.h"
#include "velk/le.h"

namespace {

const int16_t k0 = 0;

class SiteObjectDrawing : public present_test::PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        sitelib::objects_reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        GRFAUS(int16_t{0}, 0.f, 0.f, 60.f, 60.f);
        cad_test::calls().clear();
        cad::set_draw_recorder(cad_test::record);
    }
    void TearDown() override {
        cad::set_draw_recorder(nullptr);
        gfxkit::reset();
        sitelib::objects_reset();
        PresentTest::TearDown();
    }
    static std::vector<std::pair<double, double>> points() {
        GR_POLMOD(int16_t{0});
        std::vector<std::pair<double, double>> out;
        for (const cad_test::Call& c : cad_test::calls())
            for (int i = 0; i < c.count(); ++i)
                out.emplace_back(c.points[static_cast<size_t>(2 * i)] / 10.0,
                                 (600 - c.points[static_cast<size_t>(2 * i + 1)]) / 10.0);
        return out;
    }
};

TEST_F(SiteObjectDrawing, TreeDrawsACircleOfHalfItsCrown) {
    const int32_t h = LP_BAMNEU(k0, k0);
    ASSERT_GT(h, 0);
    const auto tree = static_cast<int16_t>(h);
    uint8_t t[sitelib::kTreeData];
    ASSERT_EQ(LP_BAMDINI(k0, tree, t), 0);
    velk::put_f32(t + 4, 4.0f);
    velk::put_f64(t + 34, 30.0);
    velk::put_f64(t + 42, 20.0);
    ASSERT_EQ(LP_BAMDSHR(k0, tree, t), 0);
    ASSERT_EQ(LP_DAOZCH(int16_t{-1}, tree), 0);
    const auto pts = points();
    ASSERT_GT(pts.size(), 8u);
    for (const auto& [x, y] : pts) EXPECT_NEAR(std::hypot(x - 30.0, y - 20.0), 2.0, 0.15);
    LP_DAOZU(k0, tree);
}

TEST_F(SiteObjectDrawing, GroupDrawsADiamondFromItsTop) {
    const int32_t h = LP_OBJNEU(k0, k0);
    ASSERT_GT(h, 0);
    const auto group = static_cast<int16_t>(h);
    uint8_t g[sitelib::kGroupData];
    ASSERT_EQ(LP_OBJDINI(k0, group, g), 0);
    velk::put_f64(g + 4, 30.0);
    velk::put_f64(g + 12, 30.0);
    ASSERT_EQ(LP_OBJDSHR(k0, group, g), 0);
    ASSERT_EQ(LP_DAOZCH(int16_t{-1}, group), 0);
    const auto pts = points();
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_NEAR(pts.front().first, 30.0, 0.1);
    EXPECT_GT(pts.front().second, 30.0);
    EXPECT_EQ(pts.front(), pts.back());
    LP_DAOZU(k0, group);
}

}  // namespace
