// A project beside a system folder for the presentation's tests: the test's
// folder holds PROJ (the current folder, with its file index open) and VELK
// (the system folder the project notation finds as "..\VELK"), on the
// dialog fixture's headless screen. Tables are made through the status
// table routines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "../../../core/dialogs/tests/dialog_fixture.h"
#include "block/blocks.h"
#include "block/stb.h"
#include "block/vmb.h"
#include "dindex/dindex.h"
#include "sitelib/codes.h"
#include "velk/le.h"

namespace present_test {

namespace fs = std::filesystem;

class PresentTest : public dialog_test::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        old_ = fs::current_path();
        fs::create_directory(dir_ + "/PROJ");
        fs::create_directory(dir_ + "/VELK");
        fs::current_path(dir_ + "/PROJ");
        block::blocks_reset();
        block::vmb_reset();  // the menus keep their entries in virtual blocks
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        sitelib::codes_reset();
    }
    void TearDown() override {
        sitelib::codes_reset();
        block::blocks_reset();
        fs::current_path(old_);
        DialogTest::TearDown();
    }

    std::string project(const std::string& name) const { return dir_ + "/PROJ/" + name; }
    std::string central(const std::string& name) const { return dir_ + "/VELK/" + name; }

    // A code table file with the given codes (designation "<code> <text>").
    static void code_file(const std::string& path, const std::vector<std::pair<int16_t, std::string>>& codes) {
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{42}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        for (const auto& [code, text] : codes) {
            uint8_t r[42];
            velk::put_le16(r, static_cast<uint16_t>(code));
            velk::set_field(reinterpret_cast<char*>(r + 2), 40, text);
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    // A memory table of the given layout.
    static int16_t memory_table(int16_t record_length, int16_t key_type, int16_t key_length) {
        return STB_NEU(int16_t{0}, "", 0, record_length, key_type, key_length, int16_t{0}, int16_t{0});
    }
    static std::string text(const char* field, size_t n) { return std::string(field, n); }

    fs::path old_;
};

}  // namespace present_test
