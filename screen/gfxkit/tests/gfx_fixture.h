// A fresh configuration folder, a reset toolkit and the headless display
// for every test of the graphics toolkit.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gfxkit/gfxkit.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "test_dir.h"
#include "velk/cnf.h"

namespace gfx_test {

class GfxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        plat::env_set("VELK", dir_);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(1), 0);
        gfxkit::reset();
        gfxkit::reset_hooks();
        plat::display_set_headless_screen(screen_);
        plat::clear_recorded_boxes();
    }
    void TearDown() override {
        gfxkit::reset();
        CNF_RESET();
    }
    void open_window() { ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0); }
    static plat::Bitmap& back() { return plat::display_back_buffer(); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Whether what the window shows equals the back buffer through the palette.
    static bool window_matches_back() {
        std::vector<plat::Rgb> win;
        int32_t w = 0, h = 0;
        if (!plat::display_read_window(win, w, h)) return false;
        const plat::Bitmap& b = back();
        if (w != b.width || h != b.height) return false;
        const plat::Palette& pal = plat::display_palette();
        for (size_t i = 0; i < win.size(); ++i)
            if (!(win[i] == pal[b.pixels[i]])) return false;
        return true;
    }

    plat_test::TempDir tmp_;  // removed with everything in it
    std::string dir_;
    plat::ScreenMetrics screen_;
};

}  // namespace gfx_test
