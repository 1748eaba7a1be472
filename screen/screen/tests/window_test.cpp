// Window stack: limits, activation order, background windows, moving, and
// the purge of window-bound objects with their group.
#include "screen/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/registry.h"
#include "screen/textwin.h"
#include "window_fixture.h"

namespace {

using screen_test::ScreenTest;

// Handler calls end up here as (window, message) pairs in arrival order. logging_handler appends
// them, messages_of filters them by window, and tests clear the log in between to look at one step
// alone.
struct Logged {
    int16_t window;
    int16_t message;
};
std::vector<Logged> g_log;

// Returns 0 for every message and leaves the record unchanged. The third argument, the data
// address given at opening, is not used.
int16_t logging_handler(const int16_t& message, WindowRecord* record, velk::addr32_t) {
    g_log.push_back({record->number, message});
    return 0;
}

// Objects bound to windows: they note their messages and the b argument.
struct ObjectRecord {
    // Counted in the size the handler reports, so sizeof(ObjectRecord) covers head and test fields
    // together. Its handle identifies the object in g_deleted.
    screen::PozHeader head;
    // Latest message code of 50 or more; lower codes leave it alone.
    int16_t last_message;
    // Row shift, then column shift, copied from the b argument of messages 57 and 58.
    int16_t offsets[2];
};
// Handles in the order of their delete messages. They are noted here because the test cannot rely
// on the record once the object is gone.
std::vector<int16_t> g_deleted;

int32_t object_handler(const int16_t& message, void* record, void*, void* b) {
    auto* r = static_cast<ObjectRecord*>(record);
    // Answered before the record is touched; the remaining branches write to it or read from it.
    if (message == screen::kPozMsgSize) return sizeof(ObjectRecord);
    if (message == screen::kPozMsgCreated) r->last_message = 0;
    if (message == screen::kPozMsgDeleted) g_deleted.push_back(r->head.handle);
    // Only these two codes have b read as a pair of int16_t; for other messages b is not looked
    // at.
    if (message == 57 || message == 58) {
        const auto* o = static_cast<const int16_t*>(b);
        r->offsets[0] = o[0];
        r->offsets[1] = o[1];
    }
    if (message >= 50) r->last_message = message;
    return 0;
}

class WindowStack : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Both lists are globals and outlive a test, so entries of the previous test must go.
        g_log.clear();
        g_deleted.clear();
        // The handlers note messages while the library's call runs: room
        // made here, so a refusal the walk arms there is not the test's own.
        g_log.reserve(4096);
        g_deleted.reserve(1024);
    }
    // Mode 0 starts a new group, mode 4 joins one: the active window's with parent 0, else the
    // group named by parent. A positive result is the window number, a refusal one of the kWin
    // codes.
    static int16_t open(int16_t top, int16_t left, int16_t height, int16_t width, int16_t mode = 0,
                        int16_t flags = screen::kWinHandler, int16_t parent = 0) {
        const WindowHandler h = logging_handler;
        const velk::addr32_t data = 0;
        return BFENAUF(mode, top, left, height, width, parent, flags, h, data);
    }
    // The size passed here must match what object_handler answers to kPozMsgSize, hence sizeof in
    // both places.
    static int16_t bind(int16_t window) {
        const PozHandler h = object_handler;
        const int16_t reserved = 0, flags = screen::kPozWindowBound, size = sizeof(ObjectRecord);
        return POZ_NEU(reserved, h, flags, window, size);
    }
    // Points into the live record, so fetch it again after calls that may delete the object.
    static ObjectRecord* object(int16_t handle) {
        velk::addr32_t a = 0;
        POZ_ZEIG(handle, a);
        return velk::from_addr<ObjectRecord>(a);
    }
    // Keeps the order within one window; how messages of different windows interleave is not
    // visible in the result.
    static std::vector<int16_t> messages_of(int16_t window) {
        std::vector<int16_t> m;
        for (const Logged& l : g_log)
            if (l.window == window) m.push_back(l.message);
        return m;
    }
};

TEST_F(WindowStack, RejectsThirtyFirstWindowAndRectanglesOffScreen) {
    for (int i = 0; i < screen::kMaxWindows; ++i) ASSERT_GT(open(0, 0, 2, 2), 0) << i;
    const int16_t top_before = info(0);
    // The refused opening must leave both the window count and the active window as they were.
    EXPECT_EQ(open(0, 0, 2, 2), screen::kWinOutside);
    EXPECT_EQ(info(100), screen::kMaxWindows);
    EXPECT_EQ(info(0), top_before);

    BFEND();
    EXPECT_EQ(info(100), 0);
    EXPECT_EQ(open(21, 0, 5, 10), screen::kWinOutside);  // 21 + 5 > 25
    EXPECT_EQ(open(0, 75, 5, 6), screen::kWinOutside);
    EXPECT_EQ(open(-1, 0, 5, 6), screen::kWinOutside);
    // 20 + 5 = 25 just fits: the bottom edge may equal the number of screen rows.
    EXPECT_GT(open(20, 0, 5, 10), 0);
}

TEST_F(WindowStack, NumbersGroupsAndMessageOrder) {
    const int16_t a = open(0, 0, 10, 10);
    const int16_t b = open(5, 5, 10, 10);
    // The high byte of a number is the group, the low byte the level inside it: 0x0201 is group 2,
    // level 1.
    const int16_t c = open(6, 6, 2, 2, 4);  // joins b's group
    EXPECT_EQ(a, 0x0100);
    EXPECT_EQ(b, 0x0200);
    EXPECT_EQ(c, 0x0201);
    EXPECT_EQ(open(0, 0, 1, 1, 4, screen::kWinHandler, 0x0700), screen::kWinNoGroup);
    // The final 2 reaches a when b's opening takes the activation away; b gets its own when c
    // opens.
    EXPECT_EQ(messages_of(a), (std::vector<int16_t>{0, 1, 2}));
    EXPECT_EQ(messages_of(b), (std::vector<int16_t>{0, 1, 2}));

    g_log.clear();
    const int16_t reserved = 0, active = -1;
    EXPECT_EQ(BFENZU(reserved, active), b);
    EXPECT_EQ(messages_of(c), (std::vector<int16_t>{2, 9}));
    // Nothing was saved (no graphics): b repaints the area, then is active again.
    EXPECT_EQ(messages_of(b), (std::vector<int16_t>{screen::kWmRepaintArea, 1}));
    EXPECT_EQ(BFENZU(reserved, int16_t{0x0900}), screen::kWinUnknown);
    EXPECT_NE(protocol().find("*** BFENID: Fenster nicht gefunden"), std::string::npos);
    // A lower window, not the active one, gets 2 and 9 as well.
    g_log.clear();
    // Closing a window that is not active answers the one that stays active, here b.
    EXPECT_EQ(BFENZU(reserved, a), b);
    EXPECT_EQ(messages_of(a), (std::vector<int16_t>{2, 9}));
}

TEST_F(WindowStack, ActivationWithoutRaisingAndQueries) {
    const int16_t a = open(0, 0, 10, 10);
    const int16_t b = open(2, 2, 10, 10);
    const int16_t two = 2, query_before = 0x101, zero = 0;
    // Mode 2 makes a active while b stays on top, so active window and top of stack can differ.
    EXPECT_EQ(BFENAKT(two, a), a);
    EXPECT_EQ(info(0), a);
    EXPECT_EQ(screen::window_at(screen::window_count())->number, b);
    EXPECT_EQ(BFENAKT(query_before, b), a);  // answers the window active before
    EXPECT_EQ(screen::window_at(screen::window_count())->number, b);
    EXPECT_EQ(BFENAKT(zero, zero), b);
    // Cell (1,1) lies in a alone, (3,3) in both, where the upper window b wins, and (20,30) in
    // none.
    EXPECT_EQ(BFSUCH(int16_t{1}, int16_t{1}), a);
    EXPECT_EQ(BFSUCH(int16_t{3}, int16_t{3}), b);
    EXPECT_EQ(BFSUCH(int16_t{20}, int16_t{30}), 0);
}

TEST_F(WindowStack, BackgroundWindowControl) {
    const int16_t a = open(0, 0, 10, 10);
    const int16_t b = open(2, 2, 10, 10);
    const int16_t five = 5, two = 2, one = 1;
    // Sends the active window b to the bottom and sets its background flag; a becomes active.
    BFENVST(five);
    // Under the failure walk a window may not have opened: no record is
    // read that is not there.
    ASSERT_NE(screen::window_at(1), nullptr);
    ASSERT_NE(screen::window_at(2), nullptr);
    ASSERT_EQ(screen::window_at(1)->number, b);
    EXPECT_TRUE(screen::window_at(1)->flags & screen::kWinBackground);
    EXPECT_EQ(info(0), a);
    EXPECT_EQ(BFENVST(two), b);
    EXPECT_EQ(screen::window_at(2)->number, a);  // stack order unchanged
    EXPECT_EQ(BFENVST(one), a);
    // A background window opened later still goes to the bottom.
    const int16_t c = open(0, 0, 3, 3, 0, screen::kWinHandler | screen::kWinBackground);
    EXPECT_EQ(screen::window_at(1)->number, c);
}

TEST_F(WindowStack, MovingTellsHandlerAndObjects) {
    const int16_t a = open(2, 3, 4, 5);
    ASSERT_GT(a, 0);
    const int16_t obj = bind(a);
    ASSERT_GT(obj, 0);
    g_log.clear();
    // Height and width 0 do not resize in mode 2: the query below still reads 4 and 5.
    int16_t top = 3, left = 3, height = 0, width = 0;
    const int16_t move = 2, zero = 0, ask = -1;
    ASSERT_EQ(BFGROS(move, zero, top, left, height, width), 0);
    ASSERT_FALSE(messages_of(a).empty());
    EXPECT_EQ(messages_of(a).back(), screen::kWmMoved);
    // Objects get the shift, not the new position: row 2 to 3 gives 1, column 3 to 3 gives 0.
    EXPECT_EQ(object(obj)->offsets[0], 1);
    EXPECT_EQ(object(obj)->offsets[1], 0);
    ASSERT_EQ(BFGROS(ask, a, top, left, height, width), 0);
    EXPECT_EQ(top, 3);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(width, 5);
    top = 22;
    // 22 + 4 = 26 exceeds the 25 rows, so the move is refused.
    EXPECT_EQ(BFGROS(move, a, top, left, height, width), screen::kWinOutside);
}

TEST_F(WindowStack, ClosingDeletesTheWholeGroupsObjects) {
    const int16_t a = open(0, 0, 10, 10);
    const int16_t keep = bind(a);
    const int16_t b = open(5, 5, 10, 10);
    const int16_t b1 = open(6, 6, 2, 2, 4);
    const int16_t o1 = bind(b);
    const int16_t o2 = bind(b1);
    for (const int16_t handle : {a, keep, b, b1, o1, o2}) ASSERT_GT(handle, 0);
    EXPECT_EQ(object(keep)->last_message, 53);  // every activation is announced
    const int16_t reserved = 0;
    // Closing b1 also deletes o1, though its window b stays open, because objects go by group. The
    // object of a's group survives.
    BFENZU(reserved, b1);
    EXPECT_EQ(g_deleted, (std::vector<int16_t>{o1, o2}));
    EXPECT_EQ(POZ_FNR(keep), a);
    EXPECT_EQ(info(0), b);

    // RWIND closes the group of the active window.
    const int16_t o3 = bind(a);
    ASSERT_GT(o3, 0);
    // Cleared before both RWIND calls, so the list compared below also shows that closing b
    // deleted no further object.
    g_deleted.clear();
    RWIND();
    EXPECT_EQ(info(0), a);
    RWIND();
    EXPECT_EQ(g_deleted, (std::vector<int16_t>{keep, o3}));
    EXPECT_EQ(info(100), 0);
}

TEST_F(WindowStack, InfoAndRectangleTests) {
    open(3, 4, 5, 6);
    // Top, left, bottom, right of the window just opened: 3 + 5 = 8 and 4 + 6 = 10, both ends
    // exclusive.
    const int16_t rect[4] = {3, 4, 8, 10};
    EXPECT_EQ(INFENST(int16_t{7}, int16_t{4}, rect), 1);
    EXPECT_EQ(INFENST(int16_t{8}, int16_t{4}, rect), 0);  // bottom is exclusive
    EXPECT_EQ(INFENST(int16_t{3}, int16_t{10}, rect), 0);
    // Keys 11 and 12 give the origin in pixels with cells 16 high and 8 wide: 3 * 16 = 48, 4 * 8 =
    // 32. The unknown key 999 gives 0.
    const struct {
        int16_t key, value;
    } cases[] = {{1, 3}, {2, 4}, {3, 5}, {4, 6}, {11, 48}, {12, 32}, {101, 25}, {102, 80}, {105, 16}, {999, 0}};
    for (const auto& c : cases) EXPECT_EQ(info(c.key), c.value) << c.key;
    int8_t group = 0, level = 0;
    WINDNR(group, level);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(level, 0);
    // Row, column, height and width in cells, converted in place by the two calls: 2 * 16 = 32 and
    // 3 * 8 = 24, then the last pixels 32 + 4 * 16 - 1 = 95 and 24 + 5 * 8 - 1 = 63. These ends
    // are inclusive, unlike those of rect.
    int16_t a = 2, b = 3, c = 4, d = 5;
    BFBLGR(int16_t{0}, a, b, c, d);
    BFBLGR(int16_t{3}, a, b, c, d);
    EXPECT_EQ(a, 32);
    EXPECT_EQ(b, 24);
    EXPECT_EQ(c, 32 + 64 - 1);
    EXPECT_EQ(d, 24 + 40 - 1);
    BFPROT();
    // 256 is window number 0x0100, followed by the rectangle with its exclusive ends.
    EXPECT_NE(protocol().find("  1    256    3    4    8   10"), std::string::npos);
}

}  // namespace

// A window opened through BFENAUF with only a handler has no text store, so reads must answer
// empty or false even for row 0 inside its rectangle.
TEST_F(WindowStack, AWindowWithoutTextDataHasNoRowToRead) {
    const int16_t w = open(2, 2, 5, 20);
    ASSERT_GT(w, 0);
    EXPECT_EQ(screen::window_row(w, 0), "");
    uint8_t ch = 0;
    uint16_t attribute = 0;
    EXPECT_FALSE(screen::window_cell(w, 0, 0, ch, attribute));
}
