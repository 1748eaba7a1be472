// What the builder's end-to-end tests share: a file's bytes, and the
// converter program run unattended over a folder of projects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mkproj70/mkproj70.h"
#include "platform/files.h"
#include "platform/process.h"

namespace mkproj70_test {

inline mkproj70::Bytes slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return mkproj70::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// prjconv in `projects` with the documented key script, its temporary files
// in `tmp`; its exit code (-1 when it did not start). The current folder is
// left as it was.
inline int32_t run_prjconv(const std::filesystem::path& projects, const std::filesystem::path& tmp) {
    std::string cwd;
    plat::current_dir(cwd);
    plat::env_set("VELK_INPUT", std::string(VELK_SOURCE_DIR) + "/conv/unattended.keys");
    for (const char* v : {"TMP", "TEMP", "TMPDIR"}) plat::env_set(v, tmp.string());
    plat::set_current_dir(projects.string());
    int32_t code = -1;
    EXPECT_EQ(plat::process_start({PRJCONV_PROGRAM}, true, &code), 0);
    plat::set_current_dir(cwd);
    return code;
}

}  // namespace mkproj70_test
