// What the builder's end-to-end tests share: a file's bytes, and the
// converter program run unattended over a folder of projects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mkproj70/mkproj70.h"
#include "platform/files.h"
#include "platform/process.h"

namespace mkproj70_test {

inline mkproj70::Bytes slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return mkproj70::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Variables of this process's environment set for the life of the object
// and then put back as they were: a run's temporary folder is gone after
// its test, and the next test of the process must not look for it there.
class ScopedEnv {
  public:
    explicit ScopedEnv(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [name, value] : values) {
            std::string old;
            saved_.emplace_back(name, plat::env_get(name, old) ? std::optional<std::string>(old) : std::nullopt);
            plat::env_set(name, value);
        }
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                plat::env_set(it->first, *it->second);
            else
                plat::env_unset(it->first);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The variables of an unattended run: the documented key script, and the
// temporary files in `tmp`.
inline std::vector<std::pair<std::string, std::string>> run_env(const std::filesystem::path& tmp) {
    return {{"VELK_INPUT", std::string(VELK_SOURCE_DIR) + "/conv/unattended.keys"},
            {"TMP", tmp.string()},
            {"TEMP", tmp.string()},
            {"TMPDIR", tmp.string()}};
}

// prjconv in `projects` with the documented key script, its temporary files
// in `tmp`; its exit code (-1 when it did not start). The current folder and
// the environment are left as they were.
inline int32_t run_prjconv(const std::filesystem::path& projects, const std::filesystem::path& tmp) {
    std::string cwd;
    plat::current_dir(cwd);
    const ScopedEnv env(run_env(tmp));
    plat::set_current_dir(projects.string());
    int32_t code = -1;
    EXPECT_EQ(plat::process_start({PRJCONV_PROGRAM}, true, &code), 0);
    plat::set_current_dir(cwd);
    return code;
}

}  // namespace mkproj70_test
