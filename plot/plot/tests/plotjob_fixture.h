// A plot job in a temporary folder, with the protocol unit read back and
// the plot file parsed from its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "plot/plot.h"
#include "plotfile/memarea.h"
#include "plotfile/objtable.h"
#include "plotfile/pltfile.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "test_dir.h"

namespace plot_test {

using Bytes = std::vector<uint8_t>;

// Runs plot jobs in a clean temporary working directory and turns their output back into data.
// SetUp resets the shared state and opens the protocol; a test then calls start, draws, closes the
// job itself and hands the file name to written, which parses the bytes into a PlotFile. records
// reads the current memory area instead, so drawing can be examined before a job is closed, and
// real_at and word_at pick numbers out of such raw bytes.
inline float real_at(const Bytes& b, size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline int16_t word_at(const Bytes& b, size_t at) {
    int16_t v;
    // The copy allows odd offsets; the caller makes sure that two bytes exist at this position.
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// A plot file as written.
struct PlotFile {
    std::string bytes;
    PltHeader head{};
    std::vector<PltContent> content;
    // Entries are appended without clearing content, so a second call on the same object lists
    // them twice.
    bool parse() {
        if (bytes.size() < sizeof head) return false;
        std::memcpy(&head, bytes.data(), sizeof head);
        for (int i = 0; i < head.entries; ++i) {
            PltContent e{};
            // Entry i ends at byte 100 + 20 * (i + 1): two entries need 140 bytes.
            if (100 + 20 * (i + 1) > static_cast<int>(bytes.size())) return false;
            std::memcpy(&e, bytes.data() + 100 + 20 * i, 20);
            content.push_back(e);
        }
        return true;
    }
    // The blanks of the eight-character field stay, so "TEST" compares as "TEST    ".
    std::string name(const PltContent& e) const { return std::string(e.name, 8); }
    std::string block(const PltContent& e) const { return bytes.substr(e.offset, e.length); }
};

class PlotJobFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        screen::registry_reset();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        rt::reset_io();
        // The relative name lands in the temporary folder because the directory was changed first.
        ASSERT_EQ(rt::open(rt::kProtocolUnit, "PROT.TXT"), 0);
        plotfile::reset_memory_protocol();
    }
    void TearDown() override {
        PLT_VERW_AUFZU(int16_t{-1});
        rt::reset_io();
        block::blocks_reset();
        block::heap_reset();
        screen::registry_reset();
        // Leaves the folder before tmp_ is destroyed, which happens after TearDown.
        std::filesystem::current_path(old_cwd_);
    }
    static std::string file(const std::string& name) {
        // Protocol lines still buffered would otherwise be absent from the file read here.
        rt::flush(rt::kProtocolUnit);
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::string protocol() { return file("PROT.TXT"); }
    static void start(const char* name, int16_t mode = 0) {
        int16_t status = 9;
        PLFAUF(mode, name, static_cast<int32_t>(std::strlen(name)), "PLOTNAME", 8, int16_t{0}, status);
        ASSERT_EQ(status, 0);
    }
    static PlotFile written(const std::string& name) {
        PlotFile f;
        f.bytes = file(name);
        EXPECT_TRUE(f.parse()) << name;
        return f;
    }
    // The records of the current memory area.
    static std::vector<Bytes> records() {
        std::vector<Bytes> out;
        uint8_t buf[140];
        int32_t pos = 1;
        // Mode 1 begins the walk and mode 2 continues it until a result of zero or less;
        // LMSIND(pos) gives the bytes to copy.
        for (int16_t mode = 1; MEM_SATZ_LES(mode, pos, buf) > 0; mode = 2) out.emplace_back(buf, buf + LMSIND(pos));
        return out;
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
};

}  // namespace plot_test
