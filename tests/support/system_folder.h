// A test's own folder: a fresh one below the temporary folder, current and
// named by VELK as the system folder while the test runs. leave() puts the
// old current folder and VELK back and removes the folder with all in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/process.h"

namespace screen_test {

class SystemFolder {
  public:
    // `prefix` starts the folder's name (e.g. "velk-gdiprn").
    void enter(const std::string& prefix) {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        plat::current_dir(old_cwd_);
        plat::set_current_dir(dir_);
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", dir_);
    }
    void leave() {
        if (dir_.empty()) return;
        plat::set_current_dir(old_cwd_);
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
    const std::string& path() const { return dir_; }

  private:
    std::string dir_, old_cwd_, old_velk_;
    bool had_velk_ = false;
};

}  // namespace screen_test
