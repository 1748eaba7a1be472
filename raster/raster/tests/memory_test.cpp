// The memory cap: its lower limit, eviction of the oldest quadrants 32 per
// round (scan order within one second), requests above the cap, the
// counts of R_MemInfo, and quadrants written back before they are dropped.
#include "raster_fixture.h"

namespace {

using namespace ras_test;

constexpr uint32_t kQuad = 700 * 700;  // an 8-bit quadrant of 700 x 700

class MemoryCap : public RasterTest {
  protected:
    // An 8-bit raster of `n` quadrants of 700 x 700 in one row.
    CRaster* row_of_quads(const std::string& name, int n) {
        CRaster* r = create(name, 'I', 8);
        EXPECT_EQ(CRaster_CreateFrame(r, 700 * n, 700, 700, 700, nullptr), 1);
        return r;
    }
    // Gives quadrant i a block of rows i, i + 1, ... (packs small, not uniform).
    static void fill(CRaster* r, int i) {
        const CQuadrant* q = CFrame_GetQuadrant(CRaster_GetFrame(r, 0), 0, i);
        const Bytes b = block_of(q, [&](uint32_t y, uint32_t) { return i + y; });
        ASSERT_EQ(CRaster_SetBits(r, 0, i, b.data()), 1) << i;
    }
    static CQuadrant* quad(CRaster* r, int i) { return CFrame_GetQuadrant(CRaster_GetFrame(r, 0), 0, i); }
};

TEST_F(MemoryCap, TheCapHasALowerLimit) {
    const struct {
        int32_t bytes;
        int32_t result;
        uint32_t cap;
    } cases[] = {
        {5242880, 0, 10485760},  {5242881, 1, 5242881}, {-1, 0, 5242881},
        {INT32_MIN, 0, 5242881}, {0, 0, 5242881},       {INT32_MAX, 1, 0x7FFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(R_SetMemMax(c.bytes), c.result) << c.bytes;
        EXPECT_EQ(R_GetMemMax(), c.cap) << c.bytes;
    }
}

// 40 resident quadrants and a cap lowered to room for 12: one round of 32
// goes, oldest first; within one second, in scan order.
TEST_F(MemoryCap, LoweringTheCapEvictsTheOldest32) {
    const struct {
        const char* what;
        raster::Clock clock;
        bool newest_first;  // filled from the last quadrant back
        int first_kept;
    } cases[] = {
        {"all in one second", fixed_clock, false, 32},
        {"filled last to first", counting_clock, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        raster::set_clock(c.clock);
        ASSERT_EQ(R_SetMemMax(64 << 20), 1);
        CRaster* r = row_of_quads(std::string(c.what).substr(0, 3) + ".RAL", 40);
        for (int k = 0; k < 40; ++k) fill(r, c.newest_first ? 39 - k : k);
        uint32_t resident = 0;
        R_MemInfo(nullptr, nullptr, &resident, nullptr);
        ASSERT_EQ(resident, 40 * kQuad);
        ASSERT_EQ(R_SetMemMax(6 << 20), 1);
        R_MemInfo(nullptr, nullptr, &resident, nullptr);
        EXPECT_EQ(resident, 8 * kQuad);
        for (int i = 0; i < 40; ++i) {
            const bool kept = i >= c.first_kept && i < c.first_kept + 8;
            EXPECT_EQ(quad(r, i)->bits != nullptr, kept) << i;
            // Evicted ones were written to the file first.
            if (!kept) {
                EXPECT_GT(quad(r, i)->size, 0u) << i;
            }
        }
        destroy(r);
    }
}

TEST_F(MemoryCap, ARequestAboveTheCapGetsNoBlock) {
    ASSERT_EQ(R_SetMemMax(5242881), 1);
    EXPECT_EQ(R_ProvideMemory(5242882), 0);
    EXPECT_EQ(R_ProvideMemory(5242881), 1);
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 2400, 2400, 2400, 2400, nullptr), 1);
    EXPECT_EQ(CRaster_SetPixel(r, 1, 1, 5), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoBlock);
    EXPECT_EQ(quad(r, 0)->bits, nullptr);
    EXPECT_EQ(pixel(r, 0, 1, 1), 0u);  // untouched: its colour, nothing loaded
}

TEST_F(MemoryCap, MemInfoCountsShownQuadrantsOfFrameZero) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 2048, 2048, 1024, 1024, nullptr), 1);
    ASSERT_EQ(CRaster_SetVisible(r, 0, 1, 0), 1);
    EXPECT_EQ(CRaster_isVisible(r, 0, 1), 0);
    EXPECT_EQ(CRaster_isVisible(r, 1, 1), 1);
    uint32_t total = 0, shown = 0, resident = 1, cap = 0;
    ASSERT_EQ(R_MemInfo(&total, &shown, &resident, &cap), 1);
    EXPECT_EQ(total, 4u << 20);
    EXPECT_EQ(shown, 3u << 20);
    EXPECT_EQ(resident, 0u);
    EXPECT_EQ(cap, 10485760u);
    ASSERT_EQ(CRaster_SetPixel(r, 0, 0, 1), 1);
    ASSERT_EQ(R_MemInfo(&total, &shown, &resident, &cap), 1);
    EXPECT_EQ(resident, 1u << 20);
}

TEST_F(MemoryCap, AnEvictedChangedQuadrantIsWrittenAndReloads) {
    raster::set_clock(counting_clock);
    ASSERT_EQ(R_SetMemMax(5242881), 1);  // room for 10 quadrants
    CRaster* r = row_of_quads("A.RAL", 11);
    fill(r, 0);
    ASSERT_EQ(CRaster_SetPixel(r, 5, 5, 77), 1);
    for (int i = 1; i < 11; ++i) fill(r, i);
    CQuadrant* q = quad(r, 0);
    EXPECT_EQ(q->bits, nullptr);
    EXPECT_EQ(q->changed, 0);
    EXPECT_NE(q->offset, 0u);
    EXPECT_GT(q->size, 0u);
    EXPECT_EQ(pixel(r, 0, 5, 5), 77u);
    EXPECT_EQ(pixel(r, 0, 6, 5), (699u - 6) & 0xFF);
    ASSERT_EQ(CRaster_Close(r), 1);
    destroy(r);
    r = open("A.RAL");
    EXPECT_EQ(pixel(r, 0, 5, 5), 77u);
    EXPECT_EQ(pixel(r, 0, 0, 10 * 700), (10u + 699) & 0xFF);
}

// Mend: a quadrant that cannot be written back keeps its block and its
// changes, and eviction still ends.
TEST_F(MemoryCap, AQuadrantThatCannotBeWrittenStays) {
    raster::set_clock(counting_clock);
    ASSERT_EQ(R_SetMemMax(5242881), 1);
    CRaster* r = row_of_quads("A.RAL", 11);
    for (int i = 0; i < 10; ++i) fill(r, i);
    plat::io_fail_arm(1, plat::IoFault::kFail, "A.RAL");
    fill(r, 10);
    EXPECT_TRUE(plat::io_fail_fired());
    CQuadrant* q = quad(r, 0);
    EXPECT_NE(q->bits, nullptr);
    EXPECT_EQ(q->changed, 1);
    EXPECT_EQ(q->size, 0u);
    EXPECT_EQ(quad(r, 1)->bits, nullptr);
    EXPECT_EQ(pixel(r, 0, 0, 3), 699u & 0xFF);
    ASSERT_EQ(CRaster_Close(r), 1);
    destroy(r);
    r = open("A.RAL");
    EXPECT_EQ(pixel(r, 0, 0, 3), 699u & 0xFF);
}

}  // namespace
