// A fresh folder per test as the current directory, the heap started and
// unit 99 on a file of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "block/heap.h"
#include "runtime/fmtio.h"
#include "tbx/tbx.h"

namespace tbx_test {

class FolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        _HEAP_INI();
        dir_ =
            std::filesystem::temp_directory_path() / ("velk-tbx-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        rt::open(99, "PROT.TXT", "UNKNOWN");
    }
    void TearDown() override {
        tbx::tbx_reset();
        rt::close(99);
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_, old_;
};

}  // namespace tbx_test
