// Tile boxes, the record filters and reading a table through them.
#include <gtest/gtest.h>

#include <filesystem>

#include "block/heap.h"
#include "mesh/filters.h"
#include "mesh/tables.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "tbx/tbx.h"
#include "test_dir.h"
#include "velk/le.h"

namespace {

// Checks the tile arithmetic by itself, then the filters that decide which records a sequential
// read delivers. Each fixture test creates a triangle table in a temporary directory and stores
// records whose entries carry a flag word and, if long enough, a tile box. Filters are set apart
// from the table, and LDR_HLES applies them when its flags ask for the combined filter. The tests
// therefore store records, change filters and compare the record numbers that come back.
constexpr char kTriangles[] = "LSD00905.MD7";
constexpr int32_t kNameLen = 12;

class MeshFilters : public ::testing::Test {
  protected:
    // The heap is reset and initialised before anything else. The directory changes before
    // PROT.TXT is opened, so that relative names, the table's too, land in the temporary
    // directory.
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        rt::open(99, "PROT.TXT", "UNKNOWN");
        mesh::tables_reset();
    }
    void TearDown() override {
        tbx::tbx_reset();
        rt::close(99);
        std::filesystem::current_path(old_);
        screen::registry_reset();
        block::heap_reset();
    }
    // A record with flag word and tile box; its number.
    static int32_t add(int16_t table, int16_t flags, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
        uint8_t data[4] = {1, 2, 3, 4};
        uint8_t entry[10];
        const int16_t v[5] = {flags, x0, y0, x1, y1};
        for (int i = 0; i < 5; ++i) velk::put_le16(entry + 2 * i, static_cast<uint16_t>(v[i]));
        int32_t number = 0;
        EXPECT_EQ(TBX_DS_SHR(int16_t{0}, table, number, velk::to_addr(data), int32_t{4}, velk::to_addr(entry)), 0);
        return number;
    }
    // Numbers of the records read through the combined filter.
    static std::vector<int32_t> read_all(int16_t table) {
        std::vector<int32_t> got;
        uint8_t buf[16];
        int16_t flags = 1 | 16;
        for (int guard = 0; guard < 100; ++guard) {
            int32_t number = 0;
            int16_t length = 0, word = 0;
            const int16_t st = LDR_HLES(flags, table, number, velk::to_addr(buf), int16_t{16}, length, word);
            if (st == mesh::kEndOfRecords) break;
            EXPECT_EQ(st, 0);
            EXPECT_EQ(length, 4);
            got.push_back(number);
            flags = static_cast<int16_t>((flags & ~3) | 2);
        }
        return got;
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_;
};

TEST(MeshTiles, CoordinatesFallIntoTiles) {
    const struct {
        double v;
        // Tiles are 305 units wide. Negative values are cut towards zero and then lowered by one,
        // so -0.5 gives -1 and exactly -305.0 gives -2.
        int16_t tile;
    } cases[] = {{-0.5, -1}, {0.0, 0}, {304.9, 0}, {305.0, 1}, {-305.0, -2}, {10.0, 0}, {-10.0, -1}};
    for (const auto& c : cases) {
        const double box[4] = {c.v, c.v, c.v + 1000.0, c.v + 1000.0};
        int16_t tiles[4] = {};
        FLT_I2MIMA_TR(box, tiles);
        EXPECT_EQ(tiles[0], c.tile) << c.v;
        EXPECT_EQ(tiles[1], c.tile) << c.v;
    }
    // The x range runs backwards, from 1000 to 0, and both x tiles become 0 instead of 3 and 0.
    // The 9s show that they were written.
    const double reversed[4] = {1000.0, 0.0, 0.0, 1000.0};
    int16_t tiles[4] = {9, 9, 9, 9};
    FLT_I2MIMA_TR(reversed, tiles);
    EXPECT_EQ(tiles[0], 0);
    EXPECT_EQ(tiles[2], 0);
}

TEST_F(MeshFilters, TileFilterAloneMakesAOneMemberCombinedFilter) {
    const int16_t t = LDR_DRE_NEU(int16_t{1}, kTriangles, kNameLen, int16_t{1});
    ASSERT_GT(t, 0);
    const double view[4] = {0.0, 0.0, 600.0, 600.0};  // tiles 0..1
    int16_t st = -9;
    LDR_DRE_I2MM(int16_t{1}, view, st);
    EXPECT_EQ(st, mesh::kFilterExists);  // nothing to remove
    LDR_DRE_I2MM(int16_t{0}, view, st);
    EXPECT_EQ(st, 0);
    LDR_DRE_I2MM(int16_t{0}, view, st);
    EXPECT_EQ(st, mesh::kFilterExists);
    EXPECT_GT(LDR_DRE_FLT(int16_t{1}, int16_t{0}), 0);

    const int32_t inside = add(t, 0, 1, 1, 1, 1);
    add(t, 0, 5, 5, 6, 6);                           // right of the view
    const int32_t no_box = add(t, 0, 0, 40, 0, 40);  // x tiles 0: no box
    // Touching the view is enough: tiles -3..0 share tile 0 with it.
    const int32_t overlapping = add(t, 1, -3, -3, 0, 0);
    EXPECT_EQ(read_all(t), (std::vector<int32_t>{inside, no_box, overlapping}));

    // The mask filter comes first; both must pass.
    LDR_DRE_I2MA(int16_t{0}, int16_t{1}, int16_t{1}, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(read_all(t), (std::vector<int32_t>{overlapping}));
    LDR_DRE_I2MA(int16_t{1}, int16_t{0}, int16_t{0}, st);

    const double far[4] = {1525.0, 1525.0, 2000.0, 2000.0};  // tiles 5..6
    LDR_DRE_I2MM(int16_t{2}, far, st);
    EXPECT_EQ(st, 0);
    // The record at tiles 5..6 was stored right after the first, hence inside + 1. The one without
    // a box still passes.
    EXPECT_EQ(read_all(t), (std::vector<int32_t>{inside + 1, no_box}));

    LDR_DRE_I2MM(int16_t{1}, view, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(LDR_DRE_FLT(int16_t{1}, int16_t{0}), 0);  // gone with its only member
    LDR_DRE_I2MM(int16_t{2}, view, st);
    EXPECT_EQ(st, mesh::kFilterExists);
}

TEST_F(MeshFilters, ShortEntriesAreNeverReadPast) {
    // Entries of two bytes hold no tile box: the tile filter passes all.
    const int16_t t = LDR_DRE_NEU(int16_t{1}, kTriangles, kNameLen, int16_t{0});
    ASSERT_GT(t, 0);
    uint8_t data[4] = {};
    uint8_t entry[2] = {1, 0};
    int32_t number = 0;
    ASSERT_EQ(TBX_DS_SHR(int16_t{0}, t, number, velk::to_addr(data), int32_t{4}, velk::to_addr(entry)), 0);
    // This view lies at tiles 16..19, yet the record is delivered because there is no box to
    // compare.
    const double view[4] = {5000.0, 5000.0, 6000.0, 6000.0};
    int16_t st = -9;
    LDR_DRE_I2MM(int16_t{0}, view, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(read_all(t), (std::vector<int32_t>{number}));
    LDR_DRE_I2MM(int16_t{1}, view, st);
}

TEST_F(MeshFilters, ReadingByNumberAndEntryOnly) {
    const int16_t t = LDR_DRE_NEU(int16_t{1}, kTriangles, kNameLen, int16_t{1});
    ASSERT_GT(t, 0);
    const int32_t n = add(t, 0x1234, 1, 1, 1, 1);
    uint8_t buf[16];
    int16_t flags = 0, length = 0, word = 0;
    int32_t number = n;
    EXPECT_EQ(LDR_HLES(flags, t, number, velk::to_addr(buf), int16_t{16}, length, word), 0);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(length, 4);
    // Flag 64 delivers the entry's flag word without a data buffer; word is cleared first so that
    // an old value cannot pass the check.
    flags = 64;
    word = 0;
    EXPECT_EQ(LDR_HLES(flags, t, number, velk::addr32_t{0}, int16_t{0}, length, word), 0);
    EXPECT_EQ(word, 0x1234);
    flags = 8;
    EXPECT_EQ(LDR_HLES(flags, t, number, velk::to_addr(buf), int16_t{16}, length, word), -2);
    flags = 0;
    number = n + 5;
    EXPECT_EQ(LDR_HLES(flags, t, number, velk::to_addr(buf), int16_t{16}, length, word), mesh::kEndOfRecords);
    flags = 0;
    EXPECT_EQ(LDR_HLES(flags, t, number, velk::addr32_t{0}, int16_t{16}, length, word), 0);  // no buffer
}

}  // namespace
