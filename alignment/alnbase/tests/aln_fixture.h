// A fresh project folder per test as the current folder; the file layer and
// the library's tables are reset around each test and protocol lines caught.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alnbase/ax.h"
#include "alnbase/mds.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "test_dir.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace aln_test {

namespace stdfs = std::filesystem;

// A static inside an inline function is one object for the whole test program, so the writer set
// in SetUp and the tests see the same lines.
inline std::vector<std::string>& protocol_lines() {
    static std::vector<std::string> lines;
    return lines;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> read_file(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const stdfs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A blank-padded 13-character name field.
struct Field {
    char buf[13];
    // Text longer than 13 characters is cut, and no terminating zero is added, so buf must not be
    // used as a C string.
    explicit Field(const std::string& s) {
        std::memset(buf, ' ', sizeof buf);
        std::memcpy(buf, s.data(), s.size() < sizeof buf ? s.size() : sizeof buf);
    }
};

class AlnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = tmp_.path();
        stdfs::create_directories(root_ / "PROJ");
        // Kept before the switch, as TearDown has to return there.
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(root_ / "PROJ");
        filesys::reset_state();
        alnbase::reset();
        protocol_lines().clear();
        velk::texts::set_protocol_writer([](std::string_view line) { protocol_lines().emplace_back(line); });
    }
    void TearDown() override {
        alnbase::reset();
        velk::texts::set_protocol_writer(nullptr);
        filesys::reset_state();
        plat::files_reset();
        // The test folder is left before tmp_ is destroyed with the fixture, because Windows
        // refuses to remove a process's current folder. The resets come first, while relative
        // paths still lead into the project.
        stdfs::current_path(old_cwd_);
    }
    stdfs::path proj() const { return root_ / "PROJ"; }

    plat_test::TempDir tmp_;
    stdfs::path root_;
    stdfs::path old_cwd_;
};

}  // namespace aln_test
