// A fresh heap, registry, window stack and colour table on a 25 x 80 screen
// for every test of the character screen, with unit 99 going to a file of
// the test's own folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block/heap.h"
#include "gfxkit/gfxkit.h"
#include "platform/display.h"
#include "platform/process.h"
#include "runtime/fmtio.h"
#include "screen/charmenu.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "screen_fixture.h"
#include "test_dir.h"
#include "velk/cnf.h"

namespace screen_test {

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        start_screen(geometry_);
        screen::charmenu_reset();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
        const int16_t reserved = 0, options = 0;
        BFINI(reserved, options);
    }
    void TearDown() override {
        rt::close(rt::kProtocolUnit);
        screen::window_reset();
        screen::set_test_geometry(nullptr);
        block::heap_reset();
    }
    // What unit 99 received so far.
    std::string protocol() {
        rt::flush(rt::kProtocolUnit);
        std::ifstream in(dir_ + "/protocol.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static int16_t swind(int16_t row, int16_t column, int16_t height, int16_t width, int16_t options,
                         int16_t colour = 1) {
        return SWIND(row, column, height, width, colour, options);
    }
    static std::string row_text(int16_t window, int16_t row) { return screen::window_row(window, row); }
    static uint16_t attr_at(int16_t window, int16_t row, int16_t column) {
        uint8_t ch = 0;
        uint16_t a = 0;
        EXPECT_TRUE(screen::window_cell(window, row, column, ch, a));
        return a;
    }
    static char char_at(int16_t window, int16_t row, int16_t column) {
        uint8_t ch = 0;
        uint16_t a = 0;
        EXPECT_TRUE(screen::window_cell(window, row, column, ch, a));
        return static_cast<char>(ch);
    }
    static int16_t info(int16_t key) { return BF_INFO(key); }

    plat_test::TempDir tmp_;  // removed with everything in it
    std::string dir_;
    screen::Geometry geometry_;
};

// The same on a real back buffer: the graphics toolkit's headless main
// window with its font, the full screen as the base window.
class BackBufferTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        plat::env_set("VELK", dir_);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(1), 0);
        gfxkit::reset();
        plat::display_set_headless_screen(plat::ScreenMetrics{});
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        ASSERT_EQ(GFXKIT_INIFONT(int16_t{1}), 0);
        screen::set_test_geometry(nullptr);
        BILDIN(int16_t{0});
        // The full-screen window of BILDIN keeps no store; the base here does.
        RWIND();
        ASSERT_GT(swind(0, 0, info(101), info(102), screen::kOptNoSave), 0);
    }
    void TearDown() override {
        gfxkit::reset();
        CNF_RESET();
        ScreenTest::TearDown();
    }
    static std::vector<uint8_t> pixels() { return plat::display_back_buffer().pixels; }
};

}  // namespace screen_test
