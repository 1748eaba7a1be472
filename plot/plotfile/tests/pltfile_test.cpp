// The plot file through the copy of the plot-file code that this test
// program binds (each library that carries the code runs these): objects
// and their records come back from the file as they were written, a pass
// that is never finished does not replace the previous plot, and a header
// or content table that the file cannot hold is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "plotfile/memarea.h"
#include "plotfile/objtable.h"
#include "plotfile/pltfile.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "test_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A move (0x10) or draw (0x11) record to x, y.
Bytes line(uint8_t type, float x, float y) {
    Bytes r{type, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(r.data() + 3, &x, 4);
    std::memcpy(r.data() + 7, &y, 4);
    return r;
}

class PlotFile : public ::testing::Test {
  protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        fs::current_path(tmp_.path());
        screen::registry_reset();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        rt::reset_io();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, "PROT.TXT"), 0);
        plotfile::set_message_shower([](int16_t) {});
        ASSERT_EQ(PLT_VERW_AUFZU(int16_t{0}), 0);
    }
    void TearDown() override {
        PLT_DATEI_ZU();
        PLT_VERW_AUFZU(int16_t{-1});
        plotfile::set_message_shower(nullptr);
        rt::reset_io();
        block::blocks_reset();
        block::heap_reset();
        screen::registry_reset();
        fs::current_path(old_cwd_);
    }

    static std::string file(const char* name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void put(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
    // The records of a memory table, as its bytes.
    static Bytes records(int16_t table) {
        PltHeapTable d{};
        const int32_t n = MEM_TAB_LAENGE(table);
        if (n < 0 || MEM_TLES(table, d) != 0 || d.address == 0) return {};
        const auto* p = velk::from_addr<uint8_t>(static_cast<velk::addr32_t>(d.address));
        return Bytes(p, p + n);
    }
    // One graphic object "HAUS" with a move and a draw, written to `name`.
    static Bytes write_plot(const char* name) {
        int16_t number = 0;
        if (PLT_OBJ_NEU(int16_t{0}, "HAUS", 4, 0.f, 0.f, 10.f, 5.f, int16_t{1}, number) != 0) return {};
        const int16_t table = PLT_OBJ_REF(number);
        if (table <= 0 || PLT_OBJ_FREIPOS(table) != table) return {};
        for (const Bytes& r : {line(0x10, 1, 2), line(0x11, 10, 5)}) {
            int32_t pos = 0;
            if (MEM_SATZ_SHR(int16_t{3}, pos, r.data()) != 0) return {};
        }
        const Bytes written = records(table);
        const auto n = static_cast<int32_t>(std::strlen(name));
        if (PLT_DATEI_AUF(name, n) != 0) return {};
        const bool ok = PLT_TAB(int16_t{-2}) == 0 && PLT_TAB(int16_t{2}) == 0 && PLT_TAB(int16_t{1}) == 0;
        PLT_TAB(int16_t{-1});
        return PLT_DATEI_ZU() == 0 && ok ? written : Bytes{};
    }
    // Opens a plot file afresh and reads its content table; the result of
    // the first step that fails.
    static int16_t read_plot(const char* name) {
        PLT_VERW_AUFZU(int16_t{-1});
        if (PLT_VERW_AUFZU(int16_t{0}) != 0) return -100;
        const int16_t rc = PLT_LESAUF(name, static_cast<int32_t>(std::strlen(name)));
        if (rc != 0) return rc;
        PLT_TAB(int16_t{-2});
        return PLT_TAB(int16_t{0});
    }

    plat_test::TempDir tmp_;
    fs::path old_cwd_;
};

TEST_F(PlotFile, ObjectsAndTheirRecordsComeBackAsWritten) {
    const Bytes written = write_plot("ROUND");
    ASSERT_EQ(written.size(), 22u);
    const std::string bytes = file("ROUND.PLT");
    ASSERT_GE(bytes.size(), 100u);
    PltHeader h{};
    std::memcpy(&h, bytes.data(), sizeof h);
    EXPECT_EQ(h.version, 7002);
    EXPECT_EQ(h.entry_length, 20);
    EXPECT_EQ(h.objects, 1);
    EXPECT_EQ(h.flags & 1, 1);
    EXPECT_EQ(h.box[2], 10.f);

    ASSERT_EQ(read_plot("ROUND.PLT"), 0);
    EXPECT_EQ(plotfile::header().objects, 1);
    ASSERT_EQ(PLT_OBJD(int16_t{0}), 0);
    const int16_t n = PLT_OBJ_SUCH(int16_t{0}, "HAUS", 4);
    ASSERT_GT(n, 0);
    EXPECT_EQ(PLT_OBJ_TYP(n), 1);
    EXPECT_EQ(PLT_OBJ_BOX3(n), 10.f);
    EXPECT_EQ(records(PLT_OBJ_REF(n)), written);
    PLT_TAB(int16_t{-1});
}

TEST_F(PlotFile, APassNeverFinishedLeavesThePreviousPlot) {
    ASSERT_FALSE(write_plot("KEEP").empty());
    const std::string before = file("KEEP.PLT");
    // A second pass over the same file is dropped when another file is
    // opened before it is closed.
    ASSERT_EQ(PLT_DATEI_AUF("KEEP", 4), 0);
    ASSERT_EQ(PLT_DATEI_AUF("NEXT", 4), 0);
    EXPECT_EQ(PLT_DATEI_ZU(), 0);
    EXPECT_EQ(file("KEEP.PLT"), before);
    EXPECT_EQ(file("NEXT.PLT").size(), 100u);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"KEEP.PLT", "NEXT.PLT", "PROT.TXT"}));
}

TEST_F(PlotFile, HeadersAndContentTablesTheFileCannotHoldAreRefused) {
    ASSERT_FALSE(write_plot("GOOD").empty());
    const std::string good = file("GOOD.PLT");
    const auto with_word = [&](size_t at, int16_t v) {
        std::string s = good;
        std::memcpy(s.data() + at, &v, 2);
        return s;
    };
    const struct {
        const char* what;
        std::string bytes;
        int16_t result;
    } cases[] = {
        {"as written", good, 0},
        {"older version", with_word(0, 6902), -2},
        {"newer version", with_word(0, 7102), -3},
        {"entries beyond the file", with_word(52, 2000), -2},
        {"negative entry count", with_word(52, -1), -2},
        {"header cut short", good.substr(0, 60), -2},
        {"content table cut short", good.substr(0, 110), -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("CASE.PLT", c.bytes);
        EXPECT_EQ(read_plot("CASE.PLT"), c.result);
        PLT_TAB(int16_t{-1});
        PLT_DATEI_ZU();
    }
}

}  // namespace
