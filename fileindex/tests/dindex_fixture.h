// A fresh folder tree per test: <root>/PROJ (the current folder, the
// current project) and <root>/VELK (the system folder). Heap, object
// registry, file layer and the file index are reset around each test;
// protocol lines are caught.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "block/heap.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "velk/le.h"
#include "test_dir.h"
#include "velk/texts.h"

namespace dindex_test {

namespace stdfs = std::filesystem;

inline std::vector<std::string>& protocol_lines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void write_file(const stdfs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::vector<uint8_t> read_bytes(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The 30 header bytes of a database file, decoded.
struct Head {
    int16_t first_free, highest;
    int32_t index_offset, index_length, change, index_counter;
};
inline Head head_of(const std::vector<uint8_t>& b) {
    return Head{velk::get_i16(&b[4]),  velk::get_i16(&b[6]),  velk::get_i32(&b[12]),
                velk::get_i32(&b[16]), velk::get_i32(&b[20]), velk::get_i32(&b[24])};
}

// Record n of a database file (empty when the file is shorter).
inline std::vector<uint8_t> record_of(const std::vector<uint8_t>& b, int n) {
    const size_t at = static_cast<size_t>(n) * 96;
    if (b.size() < at + 96) return {};
    return std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 96));
}

inline std::string key(const std::string& name) {
    char k[12];
    if (DIS_NAMEIN(name.c_str(), static_cast<int32_t>(name.size()), k, 12) != 0) return "<invalid>";
    return std::string(k, 12);
}

// A 96-byte record read by key through the open database, or empty.
inline std::vector<uint8_t> read_record(const std::string& k) {
    std::vector<uint8_t> r(96);
    if (DIS_INFORD(k.data(), 12, r.data()) != 0) return {};
    return r;
}

inline std::string field(const std::vector<uint8_t>& r, int off, int len) {
    if (r.size() < static_cast<size_t>(off + len)) return "<none>";
    return std::string(reinterpret_cast<const char*>(r.data()) + off, static_cast<size_t>(len));
}
inline int16_t flags_of(const std::vector<uint8_t>& r) { return velk::get_i16(&r[12]); }
inline int32_t size_of(const std::vector<uint8_t>& r) { return velk::get_i32(&r[62]); }

class IndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = tmp_.path();
        stdfs::create_directories(root_ / "PROJ");
        stdfs::create_directories(root_ / "VELK");
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(root_ / "PROJ");
        filesys::reset_state();
        block::heap_reset();
        _HEAP_INI();
        screen::registry_reset();
        dindex::reset();
        protocol_lines().clear();
        velk::texts::set_protocol_writer([](std::string_view line) { protocol_lines().emplace_back(line); });
    }
    void TearDown() override {
        dindex::reset();
        rt::reset_io();
        velk::texts::set_protocol_writer(nullptr);
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
        stdfs::current_path(old_cwd_);
    }
    stdfs::path proj() const { return root_ / "PROJ"; }
    stdfs::path db() const { return root_ / "PROJ" / "DATINFO7.DIS"; }
    // Opens the current project's database (created from the folder when missing).
    void open_db() { ASSERT_EQ(INFOAUF(int16_t{1}), 1); }
    void close_db() { INFOZU(int16_t{1}); }

    plat_test::TempDir tmp_;  // removed with everything in it
    stdfs::path root_;
    stdfs::path old_cwd_;
};

}  // namespace dindex_test
