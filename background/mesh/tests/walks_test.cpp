// The triangle and contour tables and the routines beside them with each
// of their allocations refused: a failure status, never an exception out
// of the library nor a status argument left as it was, and a table the
// caller was not told of reads back whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "block/heap.h"
#include "mesh/filters.h"
#include "mesh/tables.h"
#include "mesh/var2text.h"
#include "runtime/fmtio.h"
#include "tbx/tbx.h"
#include "test_dir.h"

// Own names: the test files are built together.
namespace mesh_walks {

constexpr char kTriangles[] = "LSD00905.MD7";
constexpr char kContours[] = "LSD10905.MD7";
constexpr int32_t kNameLen = 12;
constexpr int16_t kUnset = 0x5A5A;
int16_t g_open_triangles = 0, g_open_contours = 0;

// A table of the kind made with its version record and two records,
// closed: the lowest status on the way (0 or more when all went well).
int64_t make(bool contours) {
    const char* name = contours ? kContours : kTriangles;
    const int16_t h = contours ? LDR_HOE_NEU(int16_t{1}, name, kNameLen, int16_t{0})
                               : LDR_DRE_NEU(int16_t{1}, name, kNameLen, int16_t{1});
    if (h <= 0) return h == 0 ? -1 : h;
    int16_t status = kUnset;
    if (contours)
        LDR_H_VERS(h, status);
    else
        LDR_D_VERS(h, status);
    if (status == kUnset) return kUnset;
    int64_t worst = status;
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t entry[10] = {};
    for (int i = 0; i < 2; ++i) {
        int32_t number = 0;
        const int16_t w = TBX_DS_SHR(int16_t{0}, h, number, velk::to_addr(data), int32_t{8}, velk::to_addr(entry));
        worst = std::min<int64_t>(worst, w);
    }
    return std::min<int64_t>(worst, contours ? LDR_HOE_ZU(int16_t{0}, h) : LDR_DRE_ZU(int16_t{0}, h));
}
// The table as a fresh run reads it: its version and count.
std::string read_back(bool contours) {
    tbx::tbx_reset();
    const char* name = contours ? kContours : kTriangles;
    const int16_t h = contours ? LDR_HOE_AUF(int16_t{3}, name, kNameLen) : LDR_DRE_AUF(int16_t{3}, name, kNameLen);
    if (h <= 0) return "not opened " + std::to_string(h);
    const std::string seen = std::to_string(contours ? LDR_H_VER(h) : LDR_D_VER(h)) + "/" +
                             std::to_string(contours ? LDR_H_ANZ(h) : LDR_D_ANZ(h));
    if (contours)
        LDR_HOE_ZU(int16_t{2}, h);
    else
        LDR_DRE_ZU(int16_t{2}, h);
    return seen;
}

// The version and count routines on a table opened before the walk (the
// version record is only read: writing it reaches a refusal the record
// file's own layer does not survive yet).
int64_t on_open(bool contours) {
    const int16_t h = contours ? g_open_contours : g_open_triangles;
    const int32_t version = contours ? LDR_H_VER(h) : LDR_D_VER(h);
    const int32_t count = contours ? LDR_H_ANZ(h) : LDR_D_ANZ(h);
    if (version < 0 || count < 0) return -1;
    return version == 7500 && count == 2 ? 0 : -2;
}

class MeshWalks : public ::testing::Test {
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

    plat_test::TempDir tmp_;
    std::filesystem::path old_;
};

struct Entry {
    const char* name;
    bool contours;
    bool reads;                    // works on a table made before
    std::function<int64_t()> run;  // below 0 on failure
};

const std::vector<Entry>& entries() {
    static const std::vector<Entry> table = {
        {"LDR_DRE_NEU, LDR_D_VERS, LDR_DRE_ZU", false, false, [] { return make(false); }},
        {"LDR_HOE_NEU, LDR_H_VERS, LDR_HOE_ZU", true, false, [] { return make(true); }},
        {"LDR_DRE_AUF, LDR_D_ANZ, LDR_D_HANZ", false, true,
         [] {
             const int16_t h = LDR_DRE_AUF(int16_t{1}, kTriangles, kNameLen);
             if (h <= 0) return int64_t{h == 0 ? -1 : h};
             const int32_t n = LDR_D_ANZ(h);
             const int16_t closed = LDR_DRE_ZU(int16_t{2}, h);
             const int32_t by_name = LDR_D_HANZ(kTriangles, kNameLen);
             if (n < 0 || closed < 0 || by_name < 0) return int64_t{-1};
             return n == 2 && by_name == 2 ? int64_t{0} : int64_t{-2};
         }},
        {"LDR_HOE_AUF, LDR_H_ANZ, LDR_H_HANZ", true, true,
         [] {
             const int16_t h = LDR_HOE_AUF(int16_t{1}, kContours, kNameLen);
             if (h <= 0) return int64_t{h == 0 ? -1 : h};
             const int32_t n = LDR_H_ANZ(h);
             const int16_t closed = LDR_HOE_ZU(int16_t{2}, h);
             const int32_t by_name = LDR_H_HANZ(kContours, kNameLen);
             if (n < 0 || closed < 0 || by_name < 0) return int64_t{-1};
             return n == 2 && by_name == 2 ? int64_t{0} : int64_t{-2};
         }},
        {"LDR_D_VER, LDR_D_ANZ on an open table", false, true, [] { return on_open(false); }},
        {"LDR_H_VER, LDR_H_ANZ on an open table", true, true, [] { return on_open(true); }},
        {"LDR_DRE_I2MM, LDR_DRE_I2MA", false, false,
         [] {
             const double box[4] = {0, 0, 1000, 1000};
             int16_t a = kUnset, b = kUnset;
             LDR_DRE_I2MM(int16_t{0}, box, a);
             LDR_DRE_I2MA(int16_t{0}, int16_t{1}, int16_t{1}, b);
             if (a == kUnset || b == kUnset) return int64_t{kUnset};
             int16_t off = kUnset;
             LDR_DRE_I2MM(int16_t{1}, box, off);
             LDR_DRE_I2MA(int16_t{1}, int16_t{1}, int16_t{1}, off);
             return int64_t{std::min(a, b)};
         }},
        {"VAR2TEXT", false, false,
         [] {
             const double value = 1234.5678;
             char text[20];
             int16_t status = kUnset;
             VAR2TEXT(&value, int16_t{5}, "####.##", 7, text, int32_t{sizeof text}, int16_t{10}, status);
             if (status == kUnset) return int64_t{kUnset};
             if (status != 0) return int64_t{text[0] == '\0' ? -1 : -2};
             return int64_t{std::string(text) == "1234.57" ? 0 : -2};
         }},
    };
    return table;
}

// Walks the entries whose name holds `routine`.
void walk(const std::string& routine) {
    for (const Entry& e : entries()) {
        if (std::string(e.name).find(routine) == std::string::npos) continue;
        SCOPED_TRACE(e.name);
        const int64_t allocations = plat_test::allocation_walk(
            [&] {
                tbx::tbx_reset();
                mesh::tables_reset();
                std::filesystem::remove(kTriangles);
                std::filesystem::remove(kContours);
                if (e.reads) {
                    ASSERT_GE(make(e.contours), 0);
                    tbx::tbx_reset();
                }
                if (std::string(e.name).find("open table") != std::string::npos) {
                    const int16_t h = e.contours ? LDR_HOE_AUF(int16_t{1}, kContours, kNameLen)
                                                 : LDR_DRE_AUF(int16_t{1}, kTriangles, kNameLen);
                    ASSERT_GT(h, 0);
                    (e.contours ? g_open_contours : g_open_triangles) = h;
                }
            },
            [&] { return e.run(); },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_NE(result, kUnset) << "a status argument left as it was";
                EXPECT_NE(result, -2) << "a wrong result answered as success";
                if (!step.refused) {
                    EXPECT_GE(result, 0);
                }
                if (std::string(e.name).find("NEU") == std::string::npos) return;
                // A table made: whole when the caller heard of no failure.
                const std::string back = read_back(e.contours);
                if (result >= 0) {
                    EXPECT_EQ(back, "7500/2");
                }
            });
        // The version and count of an open table take no memory: their walk
        // is the clean run alone.
        if (std::string(e.name).find("open table") == std::string::npos) {
            EXPECT_GT(allocations, 0);
        }
    }
}

TEST_F(MeshWalks, MakingATriangleTable) { walk("LDR_DRE_NEU"); }
TEST_F(MeshWalks, MakingAContourTable) { walk("LDR_HOE_NEU"); }
TEST_F(MeshWalks, OpeningAndCountingTables) {
    walk("LDR_DRE_AUF");
    walk("LDR_HOE_AUF");
}
TEST_F(MeshWalks, VersionAndCountOfAnOpenTable) {
    walk("LDR_D_VER");
    walk("LDR_H_VER");
}
TEST_F(MeshWalks, FiltersAndNumberTexts) {
    walk("LDR_DRE_I2MM");
    walk("VAR2TEXT");
}

}  // namespace mesh_walks
