// A fresh folder per test as the current directory, the heap started and
// unit 99 on a file of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "block/heap.h"
#include "runtime/fmtio.h"
#include "test_dir.h"
#include "tbx/tbx.h"

namespace tbx_test {

class FolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        _HEAP_INI();
        dir_ = tmp_.path();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        rt::open(99, "PROT.TXT", "UNKNOWN");
    }
    void TearDown() override {
        tbx::tbx_reset();
        rt::close(99);
        std::filesystem::current_path(old_);
    }

    plat_test::TempDir tmp_;  // removed with everything in it
    std::filesystem::path dir_, old_;
};

}  // namespace tbx_test
