// Scroll bars: the list position under keys and clicks, disabling, and
// the arrows and track as key fields.
#include "screen/scroll.h"

#include <gtest/gtest.h>

#include "block/heap.h"
#include "platform/display.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"

namespace {

int16_t active_window() { return 0x0101; }

constexpr int16_t kCellW = 8, kCellH = 16, kCode = 700;

void click_cell(int16_t row, int16_t column) {
    plat::InputEvent ev;
    ev.kind = plat::InputEvent::Kind::kButtonDown;
    ev.button = 1;
    ev.x = column * kCellW + kCellW / 2;
    ev.y = row * kCellH + kCellH / 2;
    plat::display_post_event(ev);
}

class ScrollBars : public ::testing::Test {
  protected:
    void SetUp() override {
        _HEAP_INI();
        screen::registry_reset();
        screen::inkey_reset();
        plat::display_reset();
        saved_hook_ = screen::set_active_window_hook(active_window);
        int16_t a = kCellH, b = kCellW;
        MZPOS(int16_t{102}, a, b);
        ASSERT_EQ(TASTEB(int16_t{0}, int16_t{0}, int16_t{10}), 0);
        // A vertical bar at row 2, column 30, 12 cells: a track of 10.
        bar_ = SCB_NEU(options_, int16_t{2}, int16_t{30}, int16_t{12}, kCode);
        ASSERT_GT(bar_, 0);
        ASSERT_EQ(SCB_AKT(int16_t{1}, bar_, int32_t{50}), 0);
        ASSERT_EQ(SCB_AKT(int16_t{2}, bar_, int32_t{10}), 0);
    }
    // The window stack's own hook comes back for the tests after this one.
    void TearDown() override { screen::set_active_window_hook(saved_hook_); }
    screen::ActiveWindowHook saved_hook_ = nullptr;

    // Sets first and current, applies a key; expects the result and position.
    void step(int16_t key, int32_t f0, int32_t c0, int16_t result, int32_t f1, int32_t c1) {
        if (f0 > 0) SCB_AKT(int16_t{3}, bar_, f0), SCB_AKT(int16_t{4}, bar_, c0);
        int32_t f = 0, c = 0;
        int16_t k = key;
        EXPECT_EQ(SCB_POS(k, bar_, f, c), result) << key;
        EXPECT_EQ(f, f1) << key;
        EXPECT_EQ(c, c1) << key;
        EXPECT_EQ(k, 0) << key;
    }

    int16_t options_ = 0;
    int16_t bar_ = 0;
};

TEST_F(ScrollBars, KeysMoveTheListPosition) {
    step(261, 1, 3, 2, 11, 13);           // Page Down
    step(267, 0, 0, 1, 11, 20);           // End: last of the page
    step(267, 0, 0, 2, 41, 50);           // End again: last item
    step(266, 11, 15, 1, 11, 11);         // Home: first of the page
    step(266, 0, 0, 2, 1, 1);             // Home again: first item
    step(257, 1, 10, 2, 2, 11);           // Down past the page
    step(256, 0, 0, 1, 2, 10);            // Up inside the page
    step(260, 0, 0, 2, 1, 1);             // Page Up, cut to the first item
    step(-(kCode + 2), 1, 1, 2, 11, 11);  // the forward arrow as Page Down
    int16_t other = 'a';
    int32_t f = 0, c = 0;
    EXPECT_EQ(SCB_POS(other, bar_, f, c), 0);
    EXPECT_EQ(other, 'a');  // not the bar's: left alone
    EXPECT_EQ(SCB_POS(other, int16_t{999}, f, c), screen::kPozUnknown);
    EXPECT_EQ(SCB_AKT(int16_t{5}, bar_, int32_t{0}), -1);
}

TEST_F(ScrollBars, ClicksOnTheTrackAndArrowsArriveThroughInkey) {
    struct Case {
        int16_t row;
        int32_t current;
    };
    // Track cells are rows 3 to 12: offset x 50 / 9 rounded, + 1.
    for (const Case& c : {Case{3, 1}, Case{7, 23}, Case{12, 50}}) {
        click_cell(c.row, 30);
        int16_t key = INKEY(int16_t{0x20});
        EXPECT_EQ(key, -kCode);
        int32_t f = 0, cur = 0;
        SCB_POS(key, bar_, f, cur);
        EXPECT_EQ(cur, c.current) << c.row;
    }
    click_cell(13, 30);  // the down arrow
    EXPECT_EQ(INKEY(int16_t{0x20}), -(kCode + 2));
}

TEST_F(ScrollBars, FieldsAreDisabledWhileAllItemsFit) {
    screen::registry_reset();
    screen::inkey_reset();
    ASSERT_EQ(TASTEB(int16_t{0}, int16_t{0}, int16_t{10}), 0);
    const int16_t opts = screen::kScbDisableWhenFits;
    bar_ = SCB_NEU(opts, int16_t{2}, int16_t{30}, int16_t{12}, kCode);
    SCB_AKT(int16_t{2}, bar_, int32_t{10});
    SCB_AKT(int16_t{1}, bar_, int32_t{5});
    plat::InputEvent x;
    x.ch = 'x';
    click_cell(2, 30);
    plat::display_post_event(x);
    EXPECT_EQ(INKEY(int16_t{0x20}), 'x');  // swallowed by the disabled arrow
    SCB_AKT(int16_t{1}, bar_, int32_t{50});
    click_cell(2, 30);
    EXPECT_EQ(INKEY(int16_t{0x20}), -(kCode + 1));
}

}  // namespace

#include "window_fixture.h"

namespace {

class BlockShift : public screen_test::ScreenTest {
  protected:
    // Absolute cell of (row, column) of the current window's inner area.
    static void absolute(int16_t row, int16_t column, int16_t& ar, int16_t& ac) {
        int16_t rr = row, rc = column;
        ABSCUR(int16_t{2}, ar, ac, rr, rc);
    }
};

TEST_F(BlockShift, RowsAndColumnsMoveInTheCellStore) {
    const int16_t w = swind(2, 2, 4, 10, 0);
    ASSERT_GT(w, 0);
    const char* lines[] = {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD"};
    for (int16_t r = 0; r < 4; ++r) BTEXT(r, int16_t{0}, lines[r], 10);
    int16_t ar = 0, ac = 0;
    absolute(1, 2, ar, ac);
    // Rows 1 to 3, columns 2 to 7 one row up: the freed bottom row is blank.
    EXPECT_EQ(BF_MAP_VSCR(ar, ac, int16_t{3}, int16_t{6}, int16_t{-1}), -1);
    EXPECT_EQ(row_text(w, 0), "AAAAAAAAAA");
    EXPECT_EQ(row_text(w, 1), "BBCCCCCCBB");
    EXPECT_EQ(row_text(w, 2), "CCDDDDDDCC");
    EXPECT_EQ(row_text(w, 3), "DD      DD");
    // Row 0, columns 0 to 9 two to the right; then one to the left.
    absolute(0, 0, ar, ac);
    BTEXT(int16_t{0}, int16_t{0}, "0123456789", 10);
    SCR_HORZ(ar, ac, int16_t{1}, int16_t{10}, int16_t{2});
    EXPECT_EQ(row_text(w, 0), "  01234567");
    EXPECT_EQ(BF_MAP_HSCR(ar, ac, int16_t{1}, int16_t{10}, int16_t{-1}), -1);
    EXPECT_EQ(row_text(w, 0), " 01234567 ");
}

}  // namespace

namespace {

class WindowShifting : public screen_test::ScreenTest {
  protected:
    static void move_to_cell(int16_t row, int16_t column) {
        plat::InputEvent ev;
        ev.kind = plat::InputEvent::Kind::kMouseMove;
        ev.x = column * 8 + 4;
        ev.y = row * 16 + 8;
        plat::display_post_event(ev);
    }
    static void press(plat::Key k, uint8_t ch = 0) {
        plat::InputEvent ev;
        ev.key = k;
        ev.ch = ch;
        plat::display_post_event(ev);
    }
    static void corner(int16_t w, int16_t& top, int16_t& left) {
        int16_t h = 0, wd = 0;
        ASSERT_EQ(BFGROS(int16_t{-1}, w, top, left, h, wd), 0);
    }
};

TEST_F(WindowShifting, TriggerDragsTheWindowEscLeavesIt) {
    int16_t a = 16, b = 8;
    MZPOS(int16_t{102}, a, b);
    const int16_t w = swind(2, 2, 4, 10, 0);
    ASSERT_GT(w, 0);
    int16_t top = 0, left = 0;
    corner(w, top, left);
    ASSERT_GT(BF_SCHIEB(int16_t{0}, int16_t{276}), 0);  // F5

    move_to_cell(3, 3);
    press(plat::Key::kF5);
    move_to_cell(5, 8);
    press(plat::Key::kEscape, 27);
    press(plat::Key::kNone, 'x');
    EXPECT_EQ(INKEY(int16_t{0}), 'x');  // the trigger was swallowed
    int16_t t2 = 0, l2 = 0;
    corner(w, t2, l2);
    EXPECT_EQ(t2, top);
    EXPECT_EQ(l2, left);

    move_to_cell(3, 3);
    press(plat::Key::kF5);
    move_to_cell(5, 8);
    press(plat::Key::kEnter, 13);
    press(plat::Key::kNone, 'y');
    EXPECT_EQ(INKEY(int16_t{0}), 'y');
    corner(w, t2, l2);
    EXPECT_EQ(t2, top + 2);
    EXPECT_EQ(l2, left + 5);
}

}  // namespace

#include "gfxkit/gfxkit.h"
#include "platform/process.h"
#include "velk/cnf.h"

namespace {

// The peek key (trigger + 1) on a real back buffer.
class WindowPeek : public screen_test::BackBufferTest {};

constexpr int16_t kProbeCode = 77;
std::vector<uint8_t> g_during_peek;

// Called by a timer while the peek waits: keeps what the screen shows, then
// ends the peek ('z') and the outer wait ('x').
int32_t probe(const int16_t& message, void*, void*, void*) {
    if (message != kProbeCode) return 0;
    g_during_peek = plat::display_back_buffer().pixels;
    for (const uint8_t ch : {uint8_t{'z'}, uint8_t{'x'}}) {
        plat::InputEvent ev;
        ev.ch = ch;
        plat::display_post_event(ev);
    }
    return 0;
}

TEST_F(WindowPeek, TriggerPlusOneShowsTheScreenUnderTheWindowUntilAKey) {
    for (int16_t r = 0; r < 12; ++r) BTEXTF(r, int16_t{0}, static_cast<int16_t>(2 + r % 3), "Darunter 0123456789", 0);
    const std::vector<uint8_t> below = pixels();
    for (const int16_t options : {int16_t{screen::kOptFramed}, int16_t{screen::kOptFramed | screen::kOptNoSave}}) {
        const int16_t w = swind(3, 5, 6, 30, options, 8);
        ASSERT_GT(w, 0);
        BTEXT(int16_t{1}, int16_t{1}, "Fenster oben", 0);
        ASSERT_GT(BF_SCHIEB(int16_t{0}, int16_t{276}), 0);  // F5 drags, F6 peeks
        const std::vector<uint8_t> with_window = pixels();
        ASSERT_NE(with_window, below);

        const PozHandler handler = probe;
        const int16_t object = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{10});
        ASSERT_GT(object, 0);
        // F6 is queued before the timer runs, so however late the timer
        // fires, it fires during the peek. INKEY takes an expired timer
        // before queued keys: the timer is long enough not to expire before
        // INKEY has taken F6 on a loaded machine (1 s).
        g_during_peek.clear();
        plat::InputEvent f6;
        f6.key = plat::Key::kF6;
        plat::display_post_event(f6);
        int16_t code = kProbeCode;
        ASSERT_EQ(INP_TIMER(int16_t{1}, int32_t{100}, object, code), 0);
        EXPECT_EQ(INKEY(int16_t{0}), 'x');  // F6 and the key that ended the peek are swallowed
        EXPECT_TRUE(g_during_peek == below) << "options " << options;
        EXPECT_TRUE(pixels() == with_window) << "options " << options;
        POZ_LOE(object);
        RWIND();
    }
}

}  // namespace
