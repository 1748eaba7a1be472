// A running CAD session in a temporary project folder with its project
// file, rasters made there, paints recorded by raster name instead of drawn,
// and the library's messages collected.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "block/blocks.h"
#include "imgsite/imgsite.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"

namespace imgsite_test {

// One list per test process, shared by record_paint and the tests. It comes back by reference so
// that a test can clear it between two redraws and see only the paints of the second.
inline std::vector<std::string>& painted() {
    static std::vector<std::string> p;
    return p;
}

// Stands in for the drawing routine and reports success with 1. Only the last part of the path is
// kept, so expected orders need not know the temporary folder.
inline int32_t record_paint(CFrame* f, double, double, double, double) {
    painted().push_back(std::filesystem::path(f->raster->name).filename().string());
    return 1;
}

// Names as fixed fields of 260 characters, one after another.
inline std::vector<char> fields(const std::vector<std::string>& names) {
    // One field more than there are names, all zeros: an empty list still gives a valid buffer,
    // and two names give 780 bytes.
    std::vector<char> b(names.size() * kImgNameSize + kImgNameSize, '\0');
    // The terminating zero is not copied but left over from the fill, so a name must be shorter
    // than its field.
    for (size_t i = 0; i < names.size(); ++i) std::memcpy(&b[i * kImgNameSize], names[i].data(), names[i].size());
    return b;
}

class ImgSiteTest : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_cwd_ = std::filesystem::current_path();
        // Tests and helpers use bare file names, so the folder must change before the first file
        // is made.
        std::filesystem::current_path(tmp_.path());
        // The block system: table windows keep their button rows there.
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        raster::reset_state();
        raster::reset_interface();
        imgsite::reset();
        R_SetFramePaintProc(record_paint);
        painted().clear();
        messages_.clear();
        imgsite::set_message_hook([this](int16_t n, const std::string& s) { messages_.emplace_back(n, s); });
        // The name is eight raw bytes without a terminating zero, saved here so that TearDown can
        // put it back.
        std::memcpy(saved_program_, velk::runinfo::program().name, 8);
        program("VELKLAGE");
    }
    void TearDown() override {
        imgsite::reset();
        raster::reset_interface();
        raster::reset_state();
        std::memcpy(velk::runinfo::program().name, saved_program_, 8);
        CNF_RESET();
        plat::files_reset();
        block::blocks_reset();
        std::filesystem::current_path(old_cwd_);
        MenuTest::TearDown();
    }
    // Copies exactly eight bytes, so shorter names must be padded with blanks, as in "PELTAR  ".
    static void program(const char* name) { std::memcpy(velk::runinfo::program().name, name, 8); }

    // A closed raster of w x h pixels covering (x0, y0) to (x0 + w, y0 - h)
    // metres, every pixel `fill`; palette entry i = (i, 255 - i, i / 2).
    static void make(const std::string& name, char type, int bits, int32_t w, int32_t h, double x0, double y0,
                     uint32_t fill = 0) {
        // A failed ASSERT in this helper ends only the helper, and the calling test runs on.
        const int32_t r = R_CreateRaster(name.c_str(), type, bits);
        ASSERT_GE(r, 0) << name;
        ASSERT_EQ(R_CreateFrame(r, w, h, 16, 16), 1);
        ASSERT_EQ(R_SetGeometry(r, x0, y0, w, h), 1);
        if (bits <= 8) {
            uint8_t p[768];
            for (int i = 0; i < 256; ++i) {
                // Entry 200 becomes (200, 55, 100). The first component is the index itself, so no
                // two entries are equal.
                p[3 * i] = static_cast<uint8_t>(i);
                p[3 * i + 1] = static_cast<uint8_t>(255 - i);
                p[3 * i + 2] = static_cast<uint8_t>(i / 2);
            }
            ASSERT_EQ(R_SetPalette(r, p), 1);
        }
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) ASSERT_EQ(R_SetPixel(r, y, x, fill), 1);
        // Closed again so that tests counting open rasters start from zero.
        ASSERT_EQ(R_CloseRaster(r), 1);
    }
    static void set_list(const std::vector<std::string>& names) {
        std::vector<char> b = fields(names);
        auto n = static_cast<int16_t>(names.size());
        ASSERT_EQ(RAL_LIST(int16_t{1}, n, b.data()), 0);
    }
    static std::vector<std::string> list() {
        std::vector<char> b(kImgListMax * kImgNameSize);
        // If the call leaves n alone, the loop below does nothing and the result is empty.
        int16_t n = -1;
        RAL_LIST(int16_t{0}, n, b.data());
        std::vector<std::string> out;
        // Each entry is read up to its first zero byte, so the rest of the field does not matter.
        for (int i = 0; i < n; ++i) out.emplace_back(&b[size_t(i) * kImgNameSize]);
        return out;
    }
    static void activate(const std::string& name) {
        std::vector<char> b = fields({name});
        ASSERT_EQ(RAL_AKTI(int16_t{1}, b.data()), 0);
    }
    static int open_rasters() {
        int n = 0;
        // Adds up the 1 or 0 that R_IsOK gives for handles 0 to 99.
        for (int32_t h = 0; h < 100; ++h) n += R_IsOK(h);
        return n;
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
    char saved_program_[8] = {};
    std::vector<std::pair<int16_t, std::string>> messages_;
};

}  // namespace imgsite_test
