// Fit marks drawn into a raster whose pixels are the search window's cells.
#include <cmath>
#include <functional>

#include "../../../platform/tests/alloc_walk.h"
#include "imgsite_fixture.h"

namespace {

using namespace imgsite_test;

// Window of half side 10 m about (1010.05, 1990.05): cell (i, j) samples the
// centre of pixel (199 - i, j) of a 200 x 200 raster of 0.1 m from (1000, 2000).
constexpr float kX = 1010.05f, kY = 1990.05f, kR = 10.0f;

class ImgSiteFitMarks : public ImgSiteTest {
  protected:
    // The active raster, ink (1) where `ink(row, column)` in cell coordinates.
    void draw(const std::function<bool(int, int)>& ink) {
        imgsite::reset();
        std::filesystem::remove("M.RAL");
        const int32_t h = R_CreateRaster("M.RAL", 'I', 8);
        ASSERT_GE(h, 0);
        ASSERT_EQ(R_CreateFrame(h, 200, 200, 50, 50), 1);
        ASSERT_EQ(R_SetGeometry(h, 1000, 2000, 20, 20), 1);
        for (int i = 0; i < 200; ++i)
            for (int j = 0; j < 200; ++j)
                if (ink(i, j)) {
                    ASSERT_EQ(R_SetPixel(h, 199 - i, j, 1), 1);
                }
        ASSERT_EQ(R_CloseRaster(h), 1);
        program("PELTAR  ");
        activate("M.RAL");
        ASSERT_GE(GET_HAND("M.RAL"), 0);
    }
    static bool ring(int i, int j, double ci, double cj, double radius, double width = 3) {
        const double d = std::hypot(i - ci, j - cj);
        return d >= radius - width / 2 && d <= radius + width / 2;
    }
    // Cell coordinates of a found point.
    static void cell(float fx, float fy, double& i, double& j) {
        j = (fx - (kX - kR)) / 0.1;
        i = (fy - (kY - kR)) / 0.1;
    }
};

TEST_F(ImgSiteFitMarks, CircleCentres) {
    float fx = 0, fy = 0;
    EXPECT_EQ(REL_CIRC(kX, kY, kR, fx, fy), 1);  // no active raster
    const struct {
        const char* what;
        std::function<bool(int, int)> ink;
        int16_t result;
        double i, j;
    } cases[] = {
        {"empty", [](int, int) { return false; }, 1, 0, 0},
        {"ring", [](int i, int j) { return ring(i, j, 90, 110, 40); }, 0, 90, 110},
        {"filled disc", [](int i, int j) { return std::hypot(i - 100.0, j - 100.0) <= 40; }, 1, 0, 0},
        {"small ring", [](int i, int j) { return ring(i, j, 100, 100, 5, 2); }, 1, 0, 0},
        {"two rings", [](int i, int j) { return ring(i, j, 60, 60, 25) || ring(i, j, 130, 120, 45); }, 0, 130, 120},
        {"square outline", [](int i, int j) { return std::max(std::abs(i - 100), std::abs(j - 100)) / 2 == 20; }, 1, 0,
         0},
        // More white areas than labels: a ring below a grid of 280 small cells.
        {"ring and grid",
         [](int i, int j) { return ring(i, j, 65, 100, 35) || (i >= 125 && (i % 7 == 0 || j % 7 == 0)); }, 0, 65, 100},
    };
    for (const auto& c : cases) {
        draw(c.ink);
        fx = fy = 0;
        ASSERT_EQ(REL_CIRC(kX, kY, kR, fx, fy), c.result) << c.what;
        if (c.result != 0) continue;
        double i = 0, j = 0;
        cell(fx, fy, i, j);
        EXPECT_NEAR(i, c.i, 1.0) << c.what;
        EXPECT_NEAR(j, c.j, 1.0) << c.what;
    }
}

TEST_F(ImgSiteFitMarks, CrossCrossings) {
    const auto cross = [](int ci, int cj, int arm) {
        return [=](int i, int j) {
            return (std::abs(i - ci) <= 1 && std::abs(j - cj) <= arm) ||
                   (std::abs(j - cj) <= 1 && std::abs(i - ci) <= arm);
        };
    };
    const struct {
        const char* what;
        std::function<bool(int, int)> ink;
        int16_t result;
        double i, j;
    } cases[] = {
        {"cross", cross(95, 105, 70), 0, 95, 105},
        {"short arms", cross(100, 100, 20), 1, 0, 0},
        {"empty", [](int, int) { return false; }, 1, 0, 0},
        {"diagonal cross",
         [](int i, int j) {
             return (std::abs(i - j) <= 2 || std::abs(i + j - 200) <= 2) && std::hypot(i - 100, j - 100) < 80;
         },
         0, 100, 100},
    };
    for (const auto& c : cases) {
        draw(c.ink);
        float fx = 0, fy = 0;
        ASSERT_EQ(REL_KROS(kX, kY, kR, fx, fy), c.result) << c.what;
        if (c.result != 0) continue;
        double i = 0, j = 0;
        cell(fx, fy, i, j);
        EXPECT_NEAR(i, c.i, 1.0) << c.what;
        EXPECT_NEAR(j, c.j, 1.0) << c.what;
    }
}

// Allocations of a search refused in turn (the first, then every 5th; a
// refused raster read among them): the routine answers "not found" itself (the export guard never sees it) and leaves the picked
// point as it was; the search that meets no refusal finds the mark.
TEST_F(ImgSiteFitMarks, ARefusedAllocationIsNotFound) {
    const auto cross = [](int i, int j) {
        return (std::abs(i - 95) <= 1 && std::abs(j - 105) <= 70) || (std::abs(j - 105) <= 1 && std::abs(i - 95) <= 70);
    };
    const struct {
        const char* name;
        std::function<bool(int, int)> ink;
        int16_t (*routine)(const float&, const float&, const float&, float&, float&);
    } searches[] = {
        {"REL_CIRC", [](int i, int j) { return ring(i, j, 90, 110, 40); }, REL_CIRC},
        {"REL_KROS", cross, REL_KROS},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.name);
        draw(s.ink);
        float fx = 0, fy = 0;
        plat_test::allocation_walk([&] { fx = fy = -1.0f; }, [&] { return int64_t{s.routine(kX, kY, kR, fx, fy)}; },
                                   [&](const plat_test::AllocStep& step, int64_t result) {
                                       if (step.guarded != 0) {
                                           EXPECT_STRNE(velk::guard_last_routine(), s.name)
                                               << "the export guard caught it";
                                       }
                                       if (step.refused) {
                                           EXPECT_EQ(result, 1);
                                           EXPECT_EQ(fx, -1.0f);
                                           EXPECT_EQ(fy, -1.0f);
                                       } else {
                                           EXPECT_EQ(result, 0);
                                       }
                                   },
                                   20000, 5);  // every 5th: a search takes half a second emulated
    }
}

}  // namespace
