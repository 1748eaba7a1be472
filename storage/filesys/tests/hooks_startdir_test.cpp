// Libraries are bound from the launcher's start folder: with _VELK loaded,
// _FILESYS takes the folder from the program control block (GETSTARTDIR).
// The hooks are deliberately not reset here: the registration of _VELK at
// load time is what is tested.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "filesys/dll.h"
#include "filesys_fixture.h"
#include "test_dir.h"
#include "velk/exec.h"

namespace {

using fs_test::Name;

class StartDirWiring : public ::testing::Test {
  protected:
    void SetUp() override {
        empty_ = tmp_.path();
        std::memset(&b_, 0, sizeof b_);
        velk::exec::exec_reset();
    }
    void TearDown() override { velk::exec::exec_reset(); }
    void start_in(const std::string& folder) {
        std::memset(folder_, 0, sizeof folder_);
        std::memcpy(folder_, folder.data(), std::min(folder.size(), sizeof folder_ - 1));
        b_.folder = velk::to_addr(folder_);
        _EXECPROC(&b_);
    }
    static uint32_t load(const char* name) {
        Name n(name);
        const int16_t mode = 0;
        return DLL_LOAD(mode, n.buf, sizeof n.buf);
    }

    plat_test::TempDir tmp_;  // removed with everything in it
    std::filesystem::path empty_;
    velk::exec::ExecBlock b_;
    char folder_[260];
};

TEST_F(StartDirWiring, LibrariesAreBoundFromTheStartFolder) {
    // A run without a control block binds them from beside the libraries.
    const uint32_t beside = load("_BLOCK.DLL");
    EXPECT_NE(beside, 0u);
    if (beside != 0) {
        EXPECT_EQ(DLL_FREE(beside), 0);
    }

    start_in(empty_.string() + "/");
    EXPECT_EQ(load("_BLOCK.DLL"), 0u);  // not in the start folder

    start_in(std::string(VELK_BIN_DIR) + "/");
    const uint32_t lib = load("_BLOCK.DLL");
    EXPECT_NE(lib, 0u);
    if (lib != 0) {
        EXPECT_EQ(DLL_FREE(lib), 0);
    }

    // Without the separator the folder still names the folder.
    start_in(VELK_BIN_DIR);
    const uint32_t again = load("_BLOCK.DLL");
    EXPECT_NE(again, 0u);
    if (again != 0) {
        EXPECT_EQ(DLL_FREE(again), 0);
    }
}

}  // namespace
