// Test fixture of _BLOCK: a fresh temporary current folder (the marker file
// lives in the current folder), a heap and a started block system, unit 99
// and the message boxes captured, everything reset afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/vmb.h"
#include "platform/cp850.h"
#include "test_dir.h"
#include "platform/msgbox.h"

namespace block_test {

inline std::vector<std::string>& protocol_lines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void capture_line(const char* line, int32_t len) {
    protocol_lines().push_back(plat::cp850_to_utf8(std::string_view(line, static_cast<size_t>(len))));
}

inline bool protocol_has(const std::string& text) {
    for (const auto& l : protocol_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

inline std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const auto& b : plat::recorded_boxes()) out.push_back(plat::cp850_to_utf8(b.caption + ": " + b.text));
    return out;
}

class BlockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        protocol_lines().clear();
        block::set_protocol_writer(capture_line);
        plat::clear_recorded_boxes();
        ASSERT_EQ(_HEAP_INI(), 0);
        const int16_t zero = 0;
        ASSERT_EQ(_BLKINI(zero), 0);
    }
    void TearDown() override {
        block::vmb_reset();
        block::blocks_reset();
        block::heap_reset();
        block::set_protocol_writer(nullptr);
        std::filesystem::current_path(old_cwd_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static void write_file(const std::string& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string read_file(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Opens a set on a file name (blank = no file).
    static int16_t open(int16_t mode, const std::string& name) {
        return BLKDAUF(mode, name.data(), static_cast<int32_t>(name.size()));
    }

    plat_test::TempDir tmp_;  // removed with everything in it
    std::filesystem::path dir_;
    std::filesystem::path old_cwd_;
};

// Bytes 0..n-1 with a pattern that differs per position.
inline std::string pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed * 13 + i / 4096) & 0xFF);
    return s;
}

}  // namespace block_test
