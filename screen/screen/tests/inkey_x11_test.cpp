// The message loop on a real window: keys sent through a virtual X server
// that the test starts, as a user's keyboard gives them (Alt goes down and
// up as a key of its own), and the real pointer as another program on the
// desktop sees it. Without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/heap.h"
#include "platform/display.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen_fixture.h"
#include "x11_peer.h"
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
        // Keys the table has no rule for yield their characters.
        {"Ctrl with Enter", {key_down("Control_L"), {"Return"}, key_up("Control_L")}, 0, V{10}},
        {"Shift with Esc", {key_down("Shift_L"), {"Escape"}, key_up("Shift_L")}, 0, V{27}},
        {"Ctrl and Shift with c",
         {key_down("Control_L"), key_down("Shift_L"), {"c"}, key_up("Shift_L"), key_up("Control_L")},
         0,
         V{screen::ctrl_key('C')}},
    };
    for (const Case& c : cases) EXPECT_EQ(codes(c.strokes, c.mode), c.want) << c.name;
}

// Cells of 8 x 16 pixels on the window of 160 x 100.
void x11_cell_geometry() {
    int16_t h = 16, w = 8, sh = 100, sw = 160;
    MZPOS(int16_t{102}, h, w);
    MZPOS(int16_t{101}, sh, sw);
}

// MZPOS moves the real pointer; the loop then hears no move of the user's,
// neither the warp's nor one made before it, so the position stays.
TEST_F(InkeyX11, MzposMovesTheRealPointer) {
    plat_test::X11Peer peer(xvfb_.name());
    const unsigned long w = peer.window("VELKOR");
    ASSERT_NE(w, 0u);
    x11_cell_geometry();
    struct Case {
        const char* name;
        int16_t mode, a, b;
        int x, y;  // where the pointer is then
    } cases[] = {
        {"cell row 3, column 5", 1, 3, 5, 5 * 8 + 4, 3 * 16 + 8},
        {"pixel x 100, y 20", 3, 20, 100, 100, 20},
        {"up 4 and left 10 from there", 11, 4, -10, 90, 16},
    };
    for (const Case& c : cases) {
        if (c.mode != 11) peer.move_pointer(w, 150, 90);  // the user's move, not yet taken
        int16_t a = c.a, b = c.b;
        MZPOS(c.mode, a, b);
        int x = 0, y = 0;
        ASSERT_TRUE(peer.pointer(w, x, y));
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
        EXPECT_EQ(codes({}, 0), std::vector<int16_t>{}) << c.name;
        int16_t px = 0, py = 0;
        MZPOS(int16_t{2}, py, px);
        EXPECT_EQ(px, c.x) << c.name;
        EXPECT_EQ(py, c.y) << c.name;
    }
}

// The pointer over the window while INKEY waits and after it, as another
// program on the desktop sees it.
plat_test::X11Peer* g_peer = nullptr;
plat_test::X11Peer::PointerImage g_waiting;

int32_t pointer_watcher(const int16_t& message, void*, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgProduce) return 0;
    EXPECT_TRUE(g_peer->pointer_image(g_waiting));
    *static_cast<int16_t*>(b) = 'z';
    return 1;
}

TEST_F(InkeyX11, PointerShowsTheWait) {
    plat_test::X11Peer peer(xvfb_.name());
    g_peer = &peer;
    plat_test::X11Peer::PointerImage arrow, hourglass, shown;
    ASSERT_TRUE(peer.font_pointer_image(68, arrow));       // XC_left_ptr
    ASSERT_TRUE(peer.font_pointer_image(150, hourglass));  // XC_watch
    ASSERT_NE(arrow, hourglass);
    x11_cell_geometry();
    int16_t row = 3, column = 5;
    MZPOS(int16_t{1}, row, column);  // the pointer over the window
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(pointer_watcher));
    enum Expect { kArrow, kHourglass, kHidden, kNo };
    struct Case {
        const char* name;
        int16_t mode;
        Expect waiting, after;
    } cases[] = {
        {"mouse not taken", 0, kNo, kHourglass},
        {"mouse taken", screen::kInkArrow, kArrow, kHourglass},
        {"cross-hair", screen::kInkCrossHair | screen::kInkArrow, kHidden, kHourglass},
        {"pointer kept after", screen::kInkArrow | screen::kInkKeepPointer, kArrow, kArrow},
    };
    auto check = [&](const plat_test::X11Peer::PointerImage& seen, Expect e, const std::string& what) {
        switch (e) {
            case kArrow: EXPECT_EQ(seen, arrow) << what; break;
            case kHourglass: EXPECT_EQ(seen, hourglass) << what; break;
            case kHidden: EXPECT_TRUE(seen.empty()) << what; break;
            case kNo:
                EXPECT_FALSE(seen.empty()) << what;
                EXPECT_NE(seen, arrow) << what;
                EXPECT_NE(seen, hourglass) << what;
                break;
        }
    };
    for (const Case& c : cases) {
        g_waiting = {};
        EXPECT_EQ(INKEY(c.mode), 'z') << c.name;
        check(g_waiting, c.waiting, std::string(c.name) + ", waiting");
        ASSERT_TRUE(peer.pointer_image(shown));
        check(shown, c.after, std::string(c.name) + ", after");
    }
    g_peer = nullptr;
}

}  // namespace
