// The movable information window: which key drags it, its rectangle with
// and without a frame, and the input objects around a drag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/keyscript.h"
#include "alnbase/ax.h"
#include "filesys/hooks.h"
#include "interact_fixture.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/movewin.h"
#include "sitelib/pointinfo.h"

namespace {

class MovableWindow : public interact_test::SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        window_ = SWIND(int16_t{5}, int16_t{10}, int16_t{4}, int16_t{20}, int16_t{17}, int16_t{1});
        ASSERT_GT(window_, 0);
    }
    void TearDown() override {
        RWIND();
        SitePlanScreen::TearDown();
    }
    static std::vector<int16_t> inputs() {
        std::vector<int16_t> out;
        const int16_t n = INP_OBJ(int16_t{10}, int16_t{0});
        for (int16_t i = 1; i <= n; ++i) out.push_back(INP_OBJ(int16_t{11}, i));
        return out;
    }
    int16_t window_ = 0;
};

int32_t bystander(const int16_t& message, void*, void*, void*) { return message == 5 ? 10 : 0; }

// Key 0 stands for 1999: either sign drags, another code goes on to its
// receiver; a drag leaves the input objects in their order.
TEST_F(MovableWindow, OnlyItsKeyDragsIt) {
    const int16_t h = FSCH_OBJ(int16_t{1}, int16_t{0});
    ASSERT_GT(h, 0);
    const PozHandler other = bystander;
    const int16_t extra = POZ_NEU(int16_t{0}, other, int16_t{0}, int16_t{0}, int16_t{0});
    ASSERT_GT(extra, 0);
    INP_OBJ(int16_t{2}, extra);
    const std::vector<int16_t> before = inputs();
    // A drag waits for one key of its own, with no input object listening:
    // Esc leaves the window where it is.
    const std::string keys = (std::filesystem::current_path() / "keys.txt").string();
    std::ofstream(keys) << "<Esc>\n<Esc>\n<Esc>\n<Esc>\n";
    setenv("VELK_INPUT", keys.c_str(), 1);
    plat::keyscript_reset();
    ASSERT_GE(before.size(), 3u);
    struct Case {
        int16_t code;
        int32_t answer;
        int16_t after;
    };
    for (const Case& c : {Case{1999, 9, 0}, Case{-1999, 9, 0}, Case{1998, 0, 1998}, Case{27, 0, 27}}) {
        int16_t a = 0, b = c.code;
        EXPECT_EQ(POZ_CALL(int16_t{16}, h, &a, &b), c.answer) << c.code;
        EXPECT_EQ(b, c.after) << c.code;
        EXPECT_EQ(inputs(), before) << c.code;
    }
    POZ_LOE(extra);
    unsetenv("VELK_INPUT");
    plat::keyscript_reset();
}

// With the frame the rectangle is larger by the frame on every side; both
// are one pixel larger than the window, and a point on the edge is inside.
TEST_F(MovableWindow, TheRectangleAndPointsUnderIt) {
    const int16_t framed = FSCH_OBJ(int16_t{1}, int16_t{0});
    const int16_t plain = FSCH_OBJ(int16_t{2}, int16_t{500});
    ASSERT_GT(framed, 0);
    ASSERT_GT(plain, 0);
    float f[4], p[4];
    EXPECT_EQ(FSCH_GRFEN(int16_t{0}, framed, f[0], f[1], f[2], f[3]), 0);
    EXPECT_EQ(FSCH_GRFEN(int16_t{0}, plain, p[0], p[1], p[2], p[3]), 0);
    int16_t top = 0, left = 0, height = 0, width = 0;
    ABSCUR(int16_t{5}, top, left, height, width);
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    PLOTRA(p[0], p[1], x1, y1);
    PLOTRA(p[2], p[3], x2, y2);
    EXPECT_EQ(x1, left - 1);
    EXPECT_EQ(x2, left + width + 1);
    EXPECT_EQ(y2, top - 1);
    EXPECT_EQ(y1, top + height + 1);
    PLOTRA(f[0], f[1], x1, y1);
    PLOTRA(f[2], f[3], x2, y2);
    EXPECT_EQ(x1, left - 1 - GRATYP(int16_t{6}));
    EXPECT_EQ(y2, top - 1 - GRATYP(int16_t{5}));
    EXPECT_EQ(FSCH_GRKOR(int16_t{0}, framed, f[0], f[1]), 1);
    EXPECT_EQ(FSCH_GRKOR(int16_t{0}, framed, f[2], f[3]), 1);
    float ox = 0, oy = 0;  // a pixel beyond the left edge
    PLOTRI(static_cast<int16_t>(left - 2 - GRATYP(int16_t{6})), static_cast<int16_t>(top + height / 2), ox, oy);
    EXPECT_EQ(FSCH_GRKOR(int16_t{0}, framed, ox, oy), 0);
    EXPECT_EQ(FSCH_GRKOR(int16_t{1}, framed, ox, oy), 1);  // not asked
    double x = 0, y = 0, xx = 0, yy = 0;
    EXPECT_EQ(FSCH_LPFEN(int16_t{0}, framed, x, y, xx, yy), 0);
    EXPECT_EQ(FSCH_LPKOR(int16_t{0}, framed, (x + xx) / 2, (y + yy) / 2), 1);
    float keep[4] = {7, 7, 7, 7};
    EXPECT_EQ(FSCH_GRFEN(int16_t{2}, framed, keep[0], keep[1], keep[2], keep[3]), -2);
    EXPECT_EQ(keep[0] + keep[1] + keep[2] + keep[3], 28.0f);
}

// The alignment libraries bind the window routines of this library by
// index: they reach these very routines.
TEST_F(MovableWindow, OtherLibrariesBindItByName) {
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/"; });
    EXPECT_EQ(NEEDSYMB(int16_t{0}, int16_t{2}, int16_t{12}),
              static_cast<int32_t>(reinterpret_cast<uintptr_t>(&FSCH_LPFEN)));
    EXPECT_EQ(NEEDSYMB(int16_t{0}, int16_t{2}, int16_t{13}),
              static_cast<int32_t>(reinterpret_cast<uintptr_t>(&FSCH_OBJ)));
    EXPECT_EQ(NEEDSYMB(int16_t{0}, int16_t{2}, int16_t{9}),
              static_cast<int32_t>(reinterpret_cast<uintptr_t>(&LP_PKTINF32)));
    NEEDSYMB(int16_t{1}, int16_t{2}, int16_t{0});
    filesys::set_start_dir_provider(nullptr);
}

}  // namespace
