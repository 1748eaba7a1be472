// Test fixture of _PTBASE: a fresh temporary current folder, protocol lines
// captured, the store forgotten before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp850.h"
#include "test_dir.h"
#include "ptbase/store.h"

namespace ptbase_test {

// Runs each test in its own temporary current folder and collects the protocol lines written
// meanwhile, converted to UTF-8. SetUp notes the old folder before switching, and TearDown removes
// the writer and goes back. The file helpers open names as given, so plain names land in that
// folder.
inline std::vector<std::string>& protocol_lines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void capture_line(const char* line, int32_t len) {
    // The length bounds the text, so the line needs no terminating zero.
    protocol_lines().push_back(plat::cp850_to_utf8(std::string_view(line, static_cast<size_t>(len))));
}

inline bool protocol_has(const std::string& text) {
    for (const auto& l : protocol_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// A 16-character field from a C string, blank-padded.
inline std::string field16(const char* s) {
    std::string f(s);
    // Also cuts: anything past 16 characters is dropped.
    f.resize(16, ' ');
    return f;
}

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened yields an empty string, not an error.
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the caller continues.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

class PtbaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        protocol_lines().clear();
        ptbase::set_protocol_writer(capture_line);
        ptbase::store_reset();
    }
    void TearDown() override {
        ptbase::store_reset();
        ptbase::set_protocol_writer(nullptr);
        // Must precede the destruction of tmp_, as some platforms refuse to remove the current
        // folder.
        std::filesystem::current_path(old_cwd_);
    }

    plat_test::TempDir tmp_;  // removed with everything in it
    std::filesystem::path dir_;
    std::filesystem::path old_cwd_;
};

}  // namespace ptbase_test
