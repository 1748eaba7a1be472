// The message loop on a real window: keys sent through a virtual X server
// that the test starts, as a user's keyboard gives them (Alt goes down and
// up as a key of its own), and the real pointer as another program on the
// desktop sees it. Without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "block/heap.h"
#include "gfxkit/gfxkit.h"
#include "platform/display.h"
#include "platform/memory.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "velk/guard.h"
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
        // Alt with a key the table lacks types nothing.
        {"Alt and Shift with a", {alt_down, key_down("Shift_L"), {"a"}, key_up("Shift_L"), alt_up}, 0, V{}},
        {"Alt with space", {alt_down, {"space"}, alt_up}, 0, V{}},
        {"Alt and Shift with 1", {alt_down, key_down("Shift_L"), {"1"}, key_up("Shift_L"), alt_up}, 0, V{}},
    };
    for (const Case& c : cases) EXPECT_EQ(codes(c.strokes, c.mode), c.want) << c.name;
}

// Memory refused while the display takes a key, at each allocation of a
// wait in turn: INKEY answers the refusal itself and goes on waiting; the
// keys it gives are keys that were struck, never its guard's -1 (key field
// 1 to a caller), and none is lost: the key the refusal met waits for the
// next look. A round ends with its last key; a timer ends a round that
// lost a key, which would otherwise wait for it for ever.
TEST_F(InkeyX11, MemoryRefusedForAKeyIsNoCodeAndTheWaitGoesOn) {
    const std::vector<Stroke> keys(48, Stroke{"a"});
    constexpr int16_t kKeyLost = 4711;
    int64_t k = 1;
    for (; k <= 200; ++k) {
        SCOPED_TRACE(k);
        strike(keys);
        int16_t code = kKeyLost;
        ASSERT_EQ(INP_TIMER(int16_t{1}, int32_t{1000}, int16_t{0}, code), 0);
        const int32_t guarded = velk::guard_reports();
        plat::alloc_fail_arm(k, true);
        std::vector<int16_t> got;
        for (int16_t c = INKEY(int16_t{0}); c != kKeyLost; c = INKEY(int16_t{0})) {
            got.push_back(c);
            if (got.size() == keys.size()) break;
        }
        const bool fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        code = kKeyLost;
        INP_TIMER(int16_t{9}, int32_t{0}, int16_t{0}, code);
        EXPECT_EQ(velk::guard_reports(), guarded) << "the guard answered for INKEY";
        EXPECT_EQ(std::count(got.begin(), got.end(), int16_t{'a'}), static_cast<std::ptrdiff_t>(got.size()));
        EXPECT_EQ(got.size(), keys.size()) << "no key lost";
        if (!fired) break;
    }
    EXPECT_GT(k, 1);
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

// After the pointer left the window no move comes; MZPOS asks where it is:
// clamped to the screen in cells, as it is in pixels.
TEST_F(InkeyX11, MzposReadsThePointerThatLeftTheWindow) {
    plat_test::X11Peer peer(xvfb_.name());
    const unsigned long w = peer.window("VELKOR");
    ASSERT_NE(w, 0u);
    x11_cell_geometry();
    peer.move_pointer(w, 40, 30);
    EXPECT_EQ(codes({}, 0), std::vector<int16_t>{});  // the loop took the move
    peer.move_pointer(w, 300, 250);                   // right of and below the window
    int16_t row = 0, column = 0;
    MZPOS(int16_t{0}, row, column);
    EXPECT_EQ(row, 99 / 16);
    EXPECT_EQ(column, 159 / 8);
    int16_t y = 0, x = 0;
    MZPOS(int16_t{2}, y, x);
    EXPECT_EQ(y, 250);
    EXPECT_EQ(x, 300);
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

// The cross-hair in the real window of the graphics toolkit, which a
// pretended window manager keeps to 600 x 420 of the 640 x 480 screen, so
// the pointer can leave it. Moves, the leave and the focus come from the X
// server as the user makes them.
class CrossHairX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        _HEAP_INI();
        screen::registry_reset();
        screen::inkey_reset();
        plat::display_reset();
        const std::string why = xvfb_.start(260);
        if (!why.empty()) GTEST_SKIP() << why;
        peer_ = std::make_unique<plat_test::X11Peer>(xvfb_.name());
        ASSERT_TRUE(peer_->ok());
        ASSERT_TRUE(peer_->pretend_window_manager(600, 420));
        // The toolkit opens its window as the launcher does: a run that is no test run.
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr) display_ = display;
        had_display_ = display != nullptr;
        unsetenv("VELK_TEST");
        setenv("DISPLAY", xvfb_.name().c_str(), 1);
        const int32_t opened = c_GFXKIT_INITIALIZE(10, 0);
        setenv("VELK_TEST", "1", 1);
        ASSERT_EQ(opened, 0);
        ASSERT_EQ(plat::display_backend(), plat::DisplayBackend::kX11);
        window_ = peer_->window("VELKOR");
        ASSERT_NE(window_, 0u);
        int32_t w = 0, h = 0;
        plat::display_client_size(w, h);
        ASSERT_EQ(w, 600);
        ASSERT_EQ(h, 420);
    }
    void TearDown() override {
        c_GFXKIT_END();
        plat::display_reset();
        screen::registry_reset();
        screen::inkey_reset();
        peer_.reset();
        xvfb_.stop();
        if (had_display_)
            setenv("DISPLAY", display_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    plat_test::XvfbServer xvfb_;
    std::unique_ptr<plat_test::X11Peer> peer_;
    unsigned long window_ = 0;
    std::string display_;
    bool had_display_ = false;
};

// What the watcher of the wait sees each time the loop is about to wait.
struct CrossWatch {
    std::vector<uint8_t> before;  // the picture without the cross
    int rounds = 0;
    int crosses_seen = 0;        // rounds showing the cross-hair
    int not_one_cross = 0;       // rounds showing something else changed
    bool pointer_shown = false;  // the pointer came back: the watch then ends the wait
    bool picture_clean = false;  // ... with the picture as it was
    std::function<void()> act;   // done once, in the first round
};
CrossWatch* g_watch = nullptr;

// One cross: a whole row and a whole column differ from the picture, nothing else.
bool shows_one_cross(const plat::Bitmap& now, const std::vector<uint8_t>& before) {
    int rows = 0, columns = 0;
    size_t changed = 0;
    std::vector<int> per_column(static_cast<size_t>(now.width), 0);
    for (int32_t y = 0; y < now.height; ++y) {
        int in_row = 0;
        for (int32_t x = 0; x < now.width; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(now.width) + static_cast<size_t>(x);
            if (now.pixels[i] == before[i]) continue;
            ++in_row;
            ++changed;
            ++per_column[static_cast<size_t>(x)];
        }
        if (in_row > now.width / 2) ++rows;
    }
    for (int n : per_column) columns += n > now.height / 2 ? 1 : 0;
    return rows == 1 && columns == 1 && changed <= static_cast<size_t>(now.width + now.height);
}

int32_t cross_watcher(const int16_t& message, void*, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgProduce || g_watch == nullptr) return 0;
    // The test's own eyes: a failure walk neither counts nor refuses what
    // they allocate, as they are no part of the library.
    struct Outside {
        int32_t calls = plat::g_library_calls;
        Outside() { plat::g_library_calls = 0; }
        ~Outside() { plat::g_library_calls = calls; }
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;
    } outside;
    CrossWatch& w = *g_watch;
    ++w.rounds;
    const plat::Bitmap& now = plat::display_back_buffer();
    if (plat::display_pointer() != plat::Pointer::kHidden) {
        w.pointer_shown = true;
        w.picture_clean = now.pixels == w.before;
        *static_cast<int16_t*>(b) = 'z';
        return 1;
    }
    if (shows_one_cross(now, w.before))
        ++w.crosses_seen;
    else
        ++w.not_one_cross;
    if (w.rounds == 1 && w.act) w.act();
    return 0;
}

// Moves over the window in cross-hair mode: one cross follows the pointer
// and the picture is as it was when the wait ends.
TEST_F(CrossHairX11, MovesLeaveNoTrail) {
    CrossWatch watch;
    watch.before = plat::display_back_buffer().pixels;
    g_watch = &watch;
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(cross_watcher));
    peer_->focus(window_);
    const int moves[][2] = {{100, 100}, {150, 120}, {200, 90}, {420, 300}, {30, 400}};
    for (const auto& m : moves) peer_->move_pointer(window_, m[0], m[1]);
    strike({{"z"}});
    EXPECT_EQ(INKEY(int16_t{screen::kInkCrossHair | screen::kInkArrow}), 'z');
    g_watch = nullptr;
    EXPECT_GT(watch.crosses_seen, 1);
    EXPECT_EQ(watch.not_one_cross, 0);
    EXPECT_TRUE(plat::display_back_buffer().pixels == watch.before);
}

// The pointer leaving the window, or the window losing the focus, takes the
// cross off the picture and shows the pointer while the wait goes on.
TEST_F(CrossHairX11, LeaveAndFocusOutShowThePointer) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(cross_watcher));
    struct Case {
        const char* name;
        std::function<void(plat_test::X11Peer&, unsigned long)> act;
    } cases[] = {
        {"the pointer leaves the window", [](plat_test::X11Peer& p, unsigned long w) { p.move_pointer(w, 620, 450); }},
        {"the focus goes to no window", [](plat_test::X11Peer& p, unsigned long) { p.focus(0); }},
    };
    for (const Case& c : cases) {
        CrossWatch watch;
        watch.before = plat::display_back_buffer().pixels;
        peer_->focus(window_);
        peer_->move_pointer(window_, 100, 100);
        watch.act = [&] {
            c.act(*peer_, window_);
            strike({{"q"}});  // ends a wait that never shows the pointer
        };
        g_watch = &watch;
        EXPECT_EQ(INKEY(int16_t{screen::kInkCrossHair | screen::kInkArrow}), 'z') << c.name;
        g_watch = nullptr;
        EXPECT_GE(watch.crosses_seen, 1) << c.name;
        EXPECT_TRUE(watch.pointer_shown) << c.name;
        EXPECT_TRUE(watch.picture_clean) << c.name;
        EXPECT_TRUE(plat::display_back_buffer().pixels == watch.before) << c.name;
        FLUSH();
    }
}

}  // namespace
