// The store's routines with each of their allocations refused in turn: the
// answer is the routine's own failure (0, or -1 for a handle) with the cause
// in the cells, never the guard's -1 that reads as success; no handle, no
// file (but a whole copy) and no change of folder is left behind.
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "alloc_walk.h"
#include "handle_fixture.h"
#include "platform/memory.h"
#include "raster/services.h"
#include "velk/guard.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer allocator's own count (its header is not installed here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace ras_test;

// Bytes the process's C heap holds (the private heap's blocks among them).
size_t c_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

int32_t room_enough() { return INT32_MAX; }

class RasterAllocations : public HandleTest {
  public:
    std::string at(const std::string& name) const { return path(name); }

  protected:
    void SetUp() override {
        HandleTest::SetUp();
        raster::set_free_space(room_enough);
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
    // The routine, given the handles of A.RAL (open, 8 x 8 pixels of value
    // 3, georeferenced) and C.RAL (made, without a frame).
    std::function<int32_t(int32_t, int32_t)> run;
    int32_t failure;  // the routine's own failure answer
};

TEST_F(RasterAllocations, EveryRefusalIsTheRoutinesOwnFailure) {
    const double xs[4] = {1, 6, 6, 1}, ys[4] = {-1, -1, -6, -6};
    const std::string made = path("N.RAL"), other = path("B.RAL"), copy = path("K.RAL");
    const Entry entries[] = {
        {"create", [&](int32_t, int32_t) { return R_CreateRaster(made.c_str(), 'I', 8); }, -1},
        {"open", [&](int32_t, int32_t) { return R_OpenRaster(other.c_str()); }, -1},
        {"frame", [](int32_t, int32_t c) { return R_CreateFrame(c, 40, 40, 16, 16); }, 0},
        {"pixel", [](int32_t h, int32_t) { return R_SetPixel(h, 7, 7, 9); }, 0},
        {"save", [](int32_t h, int32_t) { return R_SaveRaster(h); }, 0},
        {"close", [](int32_t h, int32_t) { return R_CloseRaster(h); }, 0},
        {"copy", [&](int32_t h, int32_t) { return R_CopyRaster(h, copy.c_str()); }, 0},
        {"secondary", [](int32_t h, int32_t) { return R_BuildNewFrame(h, 2, 4, 4); }, 0},
        {"fill", [&](int32_t h, int32_t) { return FillPolygon(h, xs, ys, 4, 1); }, 0},
        {"temporary name",
         [](int32_t, int32_t) {
             static char name[kRasterNameSize];
             static int32_t need = 1;
             return GetTmpName("KIP", name, &need);
         },
         0},
    };
    const std::filesystem::path home = std::filesystem::current_path();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        int32_t h = -1, c = -1;
        std::vector<std::string> files;
        const int64_t allocations = plat_test::allocation_walk(
            [&] {
                for (int32_t i = 0; i < kRasterSlots; ++i)
                    if (R_IsOK(i)) R_CloseRaster(i);
                for (const auto& f : std::filesystem::directory_iterator(path(""))) std::filesystem::remove(f.path());
                make_indexed("A.RAL", 8, 8, 4, 4, [](int, int) { return 3; });
                make_indexed("B.RAL", 8, 8, 4, 4, [](int, int) { return 4; });
                h = open("A.RAL");
                R_SetGeometry(h, 0, 0, 8, 8);
                R_SetPixel(h, 1, 1, 5);  // a change for the save and the close
                c = create("C.RAL", 'I', 8);
                files = others({});
                std::filesystem::current_path(home);
            },
            [&] { return int64_t{e.run(h, c)}; },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_EQ(std::filesystem::current_path(), home);
                if (step.refused && result != e.failure) {
                    EXPECT_NE(result, -1) << "-1 read as success";
                    return;  // the refusal met nothing that mattered
                }
                if (result != e.failure) return;
                EXPECT_TRUE(getEXCEPTION_CODE() != 0 || R_GetLastRasError() != 0);
                EXPECT_EQ(open_handles(), 2) << "no handle left behind";
                std::vector<std::string> now = others({});
                // A copy that was put in place whole before the refusal.
                if (const auto k = std::find(now.begin(), now.end(), "K.RAL");
                    k != now.end() && file("K.RAL") == file("A.RAL"))
                    now.erase(k);
                EXPECT_EQ(now, files) << "no file left behind";
            });
        EXPECT_GT(allocations, 0);
    }
}

// A raster whose close met a refused allocation stays open with its
// changes. Given up with the private heap (a fixture, or the library's end,
// does that without closing it) it leaves nothing behind: its area lists,
// frames, quadrant grids and on/off table live on that heap with its record.
TEST_F(RasterAllocations, ARasterKeptOpenByARefusalGoesWholeWithItsHeap) {
    // The library's state as at its start (its scratch buffers freed).
    const auto restart = [] {
        raster::reset_state();
        raster::set_free_space(room_enough);
    };
    const auto drop_with_heap = [&](int32_t h) {
        CRaster* r = raster::slot_raster(h);
        ASSERT_NE(r, nullptr);
        // The file goes as at the process's end; the record with the heap.
        EXPECT_EQ(plat::file_close(r->file), 0);
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        restart();
    };
    const struct {
        const char* name;
        std::function<int32_t()> make;  // a handle with a change to save
    } cases[] = {{"opened", [&] { return open("A.RAL"); }}, {"created", [&] {
                                                                 const int32_t h = create("N.RAL", 'I', 8);
                                                                 EXPECT_EQ(R_CreateFrame(h, 40, 30, 16, 16), 1);
                                                                 return h;
                                                             }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Once through to its end first: what the library and the file layer
        // keep for the process is made before the count.
        for (int round = 0; round < 2; ++round) {
            std::filesystem::remove(path("N.RAL"));
            make_indexed("A.RAL", 40, 30, 16, 16, [](int y, int x) { return (x + y) % 7; });
            restart();
            const size_t before = c_heap_bytes();
            const int32_t h = c.make();
            ASSERT_GE(h, 0);
            ASSERT_EQ(R_SetPixel(h, 2, 3, 6), 1);
            plat::alloc_fail_arm(1);
            const int32_t closed = R_CloseRaster(h);
            const bool refused = plat::alloc_fail_fired();
            plat::alloc_fail_disarm();
            ASSERT_TRUE(refused);
            ASSERT_EQ(closed, 0);
            ASSERT_EQ(R_IsOK(h), 1) << "kept open with its change";
            ASSERT_NO_FATAL_FAILURE(drop_with_heap(h));
            if (round == 1) {
                EXPECT_EQ(c_heap_bytes(), before);
            }
        }
    }
}

}  // namespace
