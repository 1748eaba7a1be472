// The store's routines with each of their allocations refused in turn: the
// answer is the routine's own failure (0, or -1 for a handle) with the cause
// in the cells, never the guard's -1 that reads as success; no handle, no
// file and no change of folder is left behind.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "alloc_walk.h"
#include "handle_fixture.h"
#include "platform/memory.h"
#include "raster/services.h"
#include "velk/guard.h"

namespace {

using namespace ras_test;

int32_t plenty() { return INT32_MAX; }

class RasterAllocations : public HandleTest {
  protected:
    void SetUp() override {
        HandleTest::SetUp();
        raster::set_free_space(plenty);
    }
    void TearDown() override {
        raster::set_free_space(nullptr);
        HandleTest::TearDown();
    }
    static int open_handles() {
        int n = 0;
        for (int32_t h = 0; h < kRasterSlots; ++h) n += R_IsOK(h);
        return n;
    }
    // Files of the folder but the ones named.
    std::vector<std::string> others(const std::vector<std::string>& kept) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path("")))
            if (std::find(kept.begin(), kept.end(), e.path().filename().string()) == kept.end())
                out.push_back(e.path().filename().string());
        return out;
    }
};

struct Entry {
    const char* name;
    // The work, with the handle of A.RAL (open, 8 x 8 pixels of value 3).
    std::function<int32_t(RasterAllocations&, int32_t)> run;
    int32_t failure;                  // the routine's failure answer
    std::vector<std::string> leaves;  // files the work makes when it completes
};

TEST_F(RasterAllocations, EveryRefusalIsTheRoutinesOwnFailure) {
    const double xs[4] = {1, 6, 6, 1}, ys[4] = {-1, -1, -6, -6};
    const Entry entries[] = {
        {"create",
         [](RasterAllocations& t, int32_t) {
             const int32_t h = R_CreateRaster(t.path("N.RAL").c_str(), 'I', 8);
             if (h < 0) return h;
             const bool ok = R_CreateFrame(h, 40, 40, 16, 16) == 1 && R_SetPixel(h, 30, 30, 7) == 1;
             return R_CloseRaster(h) == 1 && ok ? 0 : -1;
         },
         -1,
         {"A.RAL", "N.RAL"}},
        {"open",
         [](RasterAllocations& t, int32_t) {
             const int32_t h = R_OpenRaster(t.path("B.RAL").c_str());
             return h < 0 ? h : R_CloseRaster(h) == 1 ? 0 : -1;
         },
         -1,
         {"A.RAL", "B.RAL"}},
        {"pixel", [](RasterAllocations&, int32_t h) { return R_SetPixel(h, 7, 7, 9); }, 0, {"A.RAL"}},
        {"save",
         [](RasterAllocations&, int32_t h) { return R_SetPixel(h, 1, 1, 5) == 1 ? R_SaveRaster(h) : 0; },
         0,
         {"A.RAL"}},
        {"close",
         [](RasterAllocations&, int32_t h) { return R_SetPixel(h, 2, 2, 5) == 1 ? R_CloseRaster(h) : 0; },
         0,
         {"A.RAL"}},
        {"copy",
         [](RasterAllocations& t, int32_t h) { return R_CopyRaster(h, t.path("C.RAL").c_str()); },
         0,
         {"A.RAL", "C.RAL"}},
        {"secondary", [](RasterAllocations&, int32_t h) { return R_BuildNewFrame(h, 2, 4, 4); }, 0, {"A.RAL"}},
        {"fill", [&](RasterAllocations&, int32_t h) { return FillPolygon(h, xs, ys, 4, 1); }, 0, {"A.RAL"}},
        {"temporary name",
         [](RasterAllocations&, int32_t) {
             char name[kRasterNameSize] = {};
             int32_t need = 1;
             return GetTmpName("KIP", name, &need);
         },
         0,
         {"A.RAL"}},
    };
    const std::filesystem::path home = std::filesystem::current_path();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        int32_t h = -1;
        const int64_t allocations = plat_test::allocation_walk(
            [&] {
                for (int32_t i = 0; i < kRasterSlots; ++i)
                    if (R_IsOK(i)) R_CloseRaster(i);
                for (const auto& f : std::filesystem::directory_iterator(path(""))) std::filesystem::remove(f.path());
                make_indexed("A.RAL", 8, 8, 4, 4, [](int, int) { return 3; });
                make_indexed("B.RAL", 8, 8, 4, 4, [](int, int) { return 4; });
                if (std::string(e.name) != "open") std::filesystem::remove(path("B.RAL"));
                R_SetGeometry(h = open("A.RAL"), 0, 0, 8, 8);
                std::filesystem::current_path(home);
            },
            [&] { return int64_t{e.run(*this, h)}; },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_EQ(step.guarded, 0) << "the guard answered for the routine";
                EXPECT_EQ(std::filesystem::current_path(), home);
                if (result == e.failure) {
                    EXPECT_EQ(getEXCEPTION_CODE() != 0 || R_GetLastRasError() != 0, true);
                    EXPECT_LE(open_handles(), 1);
                    std::vector<std::string> kept = {"A.RAL"};
                    if (std::string(e.name) == "open") kept.push_back("B.RAL");
                    EXPECT_EQ(others(kept), std::vector<std::string>{}) << "nothing left behind";
                } else {
                    EXPECT_FALSE(step.refused && result == -1) << "-1 read as success";
                    EXPECT_EQ(others(e.leaves), std::vector<std::string>{});
                }
            });
        EXPECT_GT(allocations, 0);
    }
}

}  // namespace
