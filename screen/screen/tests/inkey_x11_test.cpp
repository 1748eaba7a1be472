// The message loop on a real window: keys sent through a virtual X server
// that the test starts, as a user's keyboard gives them (Alt goes down and
// up as a key of its own). Without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/heap.h"
#include "platform/display.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "x11_strokes.h"
#include "xvfb_server.h"

namespace {

using plat_test::key_down;
using plat_test::key_up;
using plat_test::strike;
using plat_test::Stroke;

class InkeyX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        _HEAP_INI();
        screen::registry_reset();
        screen::inkey_reset();
        plat::display_reset();
        const std::string why = xvfb_.start(200);
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(xvfb_.open_window(160, 100), 0);
    }
    void TearDown() override {
        plat::display_reset();
        screen::inkey_reset();
        xvfb_.stop();
    }

    // What INKEY(mode) returns for the strokes, up to a closing 'z'.
    static std::vector<int16_t> codes(const std::vector<Stroke>& strokes, int16_t mode) {
        strike(strokes);
        strike({{"z"}});
        std::vector<int16_t> out;
        for (int16_t code = INKEY(mode); code != 'z'; code = INKEY(mode)) out.push_back(code);
        return out;
    }

    plat_test::XvfbServer xvfb_;
};

TEST_F(InkeyX11, AltAloneOnItsReleaseAndAltWithAKey) {
    const Stroke alt_down = key_down("Alt_L"), alt_up = key_up("Alt_L");
    using V = std::vector<int16_t>;
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        int16_t mode;
        V want;
    } cases[] = {
        {"Alt alone, asked for", {alt_down, alt_up}, screen::kInkAltAlone, V{screen::kCodeAltAlone}},
        {"Alt alone, not asked for", {alt_down, alt_up}, 0, V{}},
        {"Alt held with w", {alt_down, {"w"}, alt_up}, screen::kInkAltAlone, V{screen::alt_key('W')}},
        {"Alt held with keypad 1 3 2", {alt_down, {"KP_1"}, {"KP_3"}, {"KP_2"}, alt_up}, screen::kInkAltAlone, V{132}},
        {"the keypad without NumLock",
         {{"KP_Home"}, {"KP_End"}, {"KP_Up"}, {"KP_Prior"}, {"KP_Delete"}, {"KP_Insert"}},
         0,
         V{screen::kKeyHome, screen::kKeyEnd, screen::kKeyUp, screen::kKeyPageUp, screen::kKeyDelete,
           screen::kKeyInsert}},
        {"Ctrl with the keypad's Home",
         {key_down("Control_L"), {"KP_Home"}, key_up("Control_L")},
         0,
         V{screen::kKeyCtrlHome}},
    };
    for (const Case& c : cases) EXPECT_EQ(codes(c.strokes, c.mode), c.want) << c.name;
}

}  // namespace
