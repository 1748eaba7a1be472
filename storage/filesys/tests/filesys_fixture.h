// A fresh folder tree per test: <root>/PROJ (the current directory, the
// current project), <root>/VELK (the system folder by default) and
// <root>/OTHER (a sibling project). Hooks and state are reset around it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "block/heap.h"
#include "filesys/hooks.h"
#include "test_dir.h"
#include "platform/files.h"

namespace fs_test {

namespace stdfs = std::filesystem;

// A writable NUL-terminated name field of 260 bytes.
struct Name {
    char buf[260];
    Name(const std::string& s = "") {
        std::memset(buf, 0, sizeof buf);
        std::memcpy(buf, s.data(), s.size() < 259 ? s.size() : 259);
    }
    std::string str() const { return std::string(buf); }
};

inline void write_file(const stdfs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
}

inline std::string read_file(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = tmp_.path();
        stdfs::create_directories(root_ / "PROJ");
        stdfs::create_directories(root_ / "VELK");
        stdfs::create_directories(root_ / "OTHER");
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(root_ / "PROJ");
        // The tests run on the defaults; _VELK's hooks, set when it was
        // loaded, come back for the tests after this one.
        saved_hooks_ = filesys::hooks();
        filesys::reset_state();
        block::heap_reset();
        _HEAP_INI();
    }
    void TearDown() override {
        filesys::reset_state();
        filesys::set_hooks(saved_hooks_);
        plat::files_reset();
        block::heap_reset();
        stdfs::current_path(old_cwd_);
    }
    // The system's full name of a host path: upper case, backslashes.
    static std::string sys_upper(const stdfs::path& p) {
        std::string s = p.string();
        for (char& c : s) {
            if (c == '/') c = '\\';
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return s;
    }
    plat_test::TempDir tmp_;  // removed with everything in it
    stdfs::path root_;
    stdfs::path old_cwd_;
    filesys::HookSet saved_hooks_{};
};

}  // namespace fs_test
