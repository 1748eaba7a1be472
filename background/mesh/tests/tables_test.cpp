// The triangle and contour tables on files made here: creating, version
// records, counting, opening, closing, and files that are no tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "block/heap.h"
#include "iofail_walk.h"
#include "mesh/tables.h"
#include "runtime/fmtio.h"
#include "tbx/tbx.h"
#include "test_dir.h"
#include "velk/le.h"

namespace {

constexpr char kTriangles[] = "LSD00905.MD7";
constexpr char kContours[] = "LSD10905.MD7";
constexpr int32_t kNameLen = 12;

class MeshTables : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        rt::open(99, "PROT.TXT", "UNKNOWN");
        mesh::tables_reset();
    }
    void TearDown() override {
        tbx::tbx_reset();
        rt::close(99);
        std::filesystem::current_path(old_);
        block::heap_reset();
    }
    // Appends a data record with a 10-byte entry; its number.
    static int32_t add_record(int16_t table) {
        uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t entry[10] = {};
        int32_t number = 0;
        EXPECT_EQ(TBX_DS_SHR(int16_t{0}, table, number, velk::to_addr(data), int32_t{8}, velk::to_addr(entry)), 0);
        return number;
    }
    // The version record as stored.
    static std::string version_record(int16_t table, int32_t capacity) {
        std::string buf(static_cast<size_t>(capacity), '\x7f');
        int16_t mode = 0;
        int32_t number = -1, length = 0;
        velk::addr32_t address = velk::to_addr(buf.data());
        if (TBX_DS_LES(mode, table, int16_t{0}, number, address, capacity, length, velk::addr32_t{0}) != 0) return "";
        return buf.substr(0, static_cast<size_t>(length));
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_;
};

TEST_F(MeshTables, ANewTriangleTableTakesItsVersionAndCountsOnlyDataRecords) {
    const int16_t h = LDR_DRE_NEU(int16_t{1}, kTriangles, kNameLen, int16_t{1});
    ASSERT_GT(h, 0);
    EXPECT_EQ(LDR_DRE_I2MMO(int16_t{1}, int16_t{0}), 2);  // the tile box follows the flag word
    EXPECT_EQ(LDR_DRE_I2MAO(int16_t{1}, int16_t{0}), 0);
    int16_t status = -99;
    LDR_D_VERS(h, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LDR_D_VER(h), 7500);
    EXPECT_EQ(LDR_D_ANZ(h), 0);  // the version record is not counted
    add_record(h);
    add_record(h);
    EXPECT_EQ(LDR_D_ANZ(h), 2);
    EXPECT_EQ(LDR_DRE_SCK(h), 0);

    // Modes other than 0 and 2 leave the table open.
    EXPECT_EQ(LDR_DRE_ZU(int16_t{1}, h), 0);
    EXPECT_EQ(LDR_D_ANZ(h), 2);
    EXPECT_GE(LDR_DRE_ZU(int16_t{0}, h), 0);
    EXPECT_LT(LDR_D_ANZ(h), 0);

    EXPECT_EQ(LDR_D_HANZ(kTriangles, kNameLen), 2);
    LDR_DRE_I2MMO(int16_t{2}, int16_t{7});
    const int16_t again = LDR_DRE_AUF(int16_t{3}, kTriangles, kNameLen);
    ASSERT_GT(again, 0);
    EXPECT_EQ(LDR_DRE_I2MMO(int16_t{1}, int16_t{0}), 2);  // opening sets the offsets again
    EXPECT_EQ(LDR_D_VER(again), 7500);
    EXPECT_EQ(LDR_D_ANZ(again), 2);
    EXPECT_GE(LDR_DRE_ZU(int16_t{2}, again), 0);
}

TEST_F(MeshTables, ContourVersionRecordKeepsItsText) {
    // Entries of the flag word only: the tile box starts at 0.
    const int16_t h = LDR_HOE_NEU(int16_t{1}, kContours, kNameLen, int16_t{0});
    ASSERT_GT(h, 0);
    EXPECT_EQ(LDR_DRE_I2MMO(int16_t{1}, int16_t{0}), 0);
    int16_t status = -99;
    LDR_H_VERS(h, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(version_record(h, 16), std::string("\x4c\x1d", 2) + '\0' + std::string(13, ' '));
    EXPECT_EQ(LDR_H_VER(h), 7500);

    // An older record keeps its text and gets 7500.
    uint8_t old[16];
    velk::put_le16(old, 7000);
    std::memcpy(old + 2, "HL-PARAMETER  ", 14);
    int32_t number = -1;
    ASSERT_EQ(TBX_DS_SHR(int16_t{0}, h, number, velk::to_addr(old), int32_t{16}, velk::addr32_t{0}), 0);
    EXPECT_EQ(LDR_H_VER(h), 7000);
    LDR_H_VERS(h, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(version_record(h, 16), std::string("\x4c\x1d", 2) + "HL-PARAMETER  ");
    EXPECT_GE(LDR_HOE_ZU(int16_t{0}, h), 0);
    EXPECT_EQ(LDR_H_HANZ(kContours, kNameLen), 0);
}

TEST_F(MeshTables, FilesThatAreNoTablesAreToldApart) {
    std::ofstream(kTriangles, std::ios::binary) << std::string(300, 'x');
    const std::string before = std::string(300, 'x');
    EXPECT_LT(LDR_DRE_AUF(int16_t{1}, kTriangles, kNameLen), -900);
    EXPECT_LT(LDR_HOE_AUF(int16_t{1}, "LSD10907.MD7", kNameLen), -900);  // no file at all
    EXPECT_EQ(LDR_D_HANZ(kTriangles, kNameLen), 0);
    std::ifstream in(kTriangles, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), before);
}

TEST_F(MeshTables, BadModesAndHandles) {
    EXPECT_EQ(LDR_DRE_NEU(int16_t{0}, kTriangles, kNameLen, int16_t{1}), -1);
    EXPECT_FALSE(std::filesystem::exists(kTriangles));
    int16_t status = 0;
    for (int16_t bad : {int16_t{0}, int16_t{-3}}) {
        EXPECT_EQ(LDR_DRE_ZU(int16_t{0}, bad), -1);
        EXPECT_EQ(LDR_HOE_SCK(bad), -1);
        EXPECT_EQ(LDR_H_ANZ(bad), -1);
        LDR_D_VERS(bad, status);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(LDR_D_VER(bad), -1);
    }
    EXPECT_EQ(LDR_DRE_I2MAO(int16_t{3}, int16_t{4}), -1);
}

TEST_F(MeshTables, ContourParameterText) {
    char text[14];
    LDR_HOELIPAR(int16_t{1}, text, 14);
    EXPECT_EQ(std::string(text, 14), std::string(14, ' '));
    LDR_HOELIPAR(int16_t{2}, const_cast<char*>("HOEHEN"), 6);  // a shorter field is blank-filled
    char longer[20];
    LDR_HOELIPAR(int16_t{1}, longer, 20);
    EXPECT_EQ(std::string(longer, 20), "HOEHEN" + std::string(14, ' '));
    LDR_HOELIPAR(int16_t{7}, longer, 20);  // other modes do nothing
    LDR_HOELIPAR(int16_t{1}, text, 14);
    EXPECT_EQ(std::string(text, 14), "HOEHEN        ");
}

}  // namespace

namespace {

// A new triangle table with its version record and two records, each file
// call failing or coming short in turn: the caller hears of every failure
// (a status of the creation, the version, a record or the close), and the
// table it is not told of reads back whole.
TEST_F(MeshTables, WritingATableWithItsCallsFailing) {
    const auto run = [] {
        const int16_t h = LDR_DRE_NEU(int16_t{1}, kTriangles, kNameLen, int16_t{1});
        if (h <= 0) return int64_t{h == 0 ? -1 : h};
        int16_t status = -99;
        LDR_D_VERS(h, status);
        int64_t worst = status;
        uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t entry[10] = {};
        for (int i = 0; i < 2; ++i) {
            int32_t number = 0;
            const int16_t w = TBX_DS_SHR(int16_t{0}, h, number, velk::to_addr(data), int32_t{8}, velk::to_addr(entry));
            worst = std::min<int64_t>(worst, w);
        }
        return std::min<int64_t>(worst, LDR_DRE_ZU(int16_t{0}, h));
    };
    const auto whole = [] {
        const int16_t again = LDR_DRE_AUF(int16_t{3}, kTriangles, kNameLen);
        if (again <= 0) return false;
        const bool ok = LDR_D_VER(again) == 7500 && LDR_D_ANZ(again) == 2;
        LDR_DRE_ZU(int16_t{2}, again);
        return ok;
    };
    const auto fresh = [] {
        tbx::tbx_reset();
        std::filesystem::remove(kTriangles);
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        int64_t result = 0;
        const int64_t calls = plat_test::failure_walk({fresh, [&] { return result = run(); },
                                                       [&](bool fired, int64_t) {
                                                           tbx::tbx_reset();
                                                           if (!fired || result >= 0) {
                                                               EXPECT_TRUE(whole())
                                                                   << "a failed write answered as success";
                                                           }
                                                       }},
                                                      fault, "LSD*");
        EXPECT_GT(calls, 0);
    }
}

}  // namespace
