// Text windows: placement codes, the cell store with its frame, group
// closing, cursor conversions and window placement near a cell.
#include "screen/textwin.h"

#include <gtest/gtest.h>

#include "window_fixture.h"

namespace {

using screen::kOptFramed;
using screen::kOptNoSave;
using screen_test::ScreenTest;

class TextWindows : public ScreenTest {
  protected:
    struct Rect {
        int16_t top, left, height, width;
    };
    static Rect rect_of(int16_t window) {
        Rect r{};
        const int16_t ask = -1;
        EXPECT_EQ(BFGROS(ask, window, r.top, r.left, r.height, r.width), 0);
        return r;
    }
};

TEST_F(TextWindows, PositionCodes) {
    const int16_t w = swind(1000, 1000, 10, 40, kOptFramed);
    ASSERT_GT(w, 0);
    const Rect r = rect_of(w);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.left, 19);
    EXPECT_EQ(r.height, 12);
    EXPECT_EQ(r.width, 42);
    int16_t ar = 0, ac = 0, rr = 0, rc = 0;
    EXPECT_EQ(ABSCUR(int16_t{3}, ar, ac, rr, rc), 1);
    EXPECT_EQ(ar, 7);   // inner rows 7 to 16
    EXPECT_EQ(ac, 20);  // inner columns 20 to 59
    EXPECT_EQ(rr, 10);
    EXPECT_EQ(rc, 40);
    EXPECT_NE(protocol().find("SWIND/DWIND:Fenster-Nr"), std::string::npos);

    // Below the active window: its bottom is 10 (last row 9).
    RWIND();
    swind(0, 0, 10, 20, 0);
    EXPECT_EQ(rect_of(swind(4002, 5, 3, 10, 0)).top, 13);
    RWIND();
    RWIND();
    swind(1, 1, 8, 20, kOptFramed);  // outer rows 0 to 9
    EXPECT_EQ(rect_of(swind(4002, 5, 3, 10, 0)).top, 12);
}

TEST_F(TextWindows, TooLargeWindowIsCutAndNoted) {
    const int16_t w = swind(0, 0, 30, 10, 0);
    ASSERT_GT(w, 0);
    EXPECT_EQ(rect_of(w).height, 25);
    EXPECT_NE(protocol().find("*** SWIND/DWIND: Fensterposition/-gr\x94\xE1"
                              "e angepa\xE1t!"),
              std::string::npos);
}

TEST_F(TextWindows, DwindWithoutWindowFails) {
    EXPECT_EQ(DWIND(int16_t{0}, int16_t{0}, int16_t{5}, int16_t{5}, int16_t{1}, int16_t{0}), screen::kWinNoGroup);
    EXPECT_EQ(info(100), 0);
    EXPECT_EQ(block::heap_allocation_count(), 0);
    // Without memory for the window data nothing is opened.
    block::heap_reset();
    EXPECT_LT(swind(0, 0, 5, 5, 0), 0);
    EXPECT_EQ(info(100), 0);
}

TEST_F(TextWindows, FrameAndClearAreInTheStore) {
    const int16_t w = swind(2, 2, 3, 4, kOptFramed, 2);
    ASSERT_GT(w, 0);
    const std::string top{'\xC9', '\xCD', '\xCD', '\xCD', '\xCD', '\xBB'};
    const std::string middle{'\xBA', ' ', ' ', ' ', ' ', '\xBA'};
    for (int16_t c = -1; c <= 4; ++c) {
        EXPECT_EQ(char_at(w, -1, c), top[static_cast<size_t>(c + 1)]) << c;
        EXPECT_EQ(char_at(w, 1, c), middle[static_cast<size_t>(c + 1)]) << c;
    }
    EXPECT_EQ(char_at(w, 3, -1), '\xC8');
    EXPECT_EQ(char_at(w, 3, 4), '\xBC');
    EXPECT_EQ(attr_at(w, 0, 0), 0x0701);  // colour 2
    EXPECT_EQ(attr_at(w, -1, -1), 0x0701);
}

TEST_F(TextWindows, RwindReturnsToParentWithItsCursorAndColour) {
    const int16_t parent = swind(0, 0, 10, 30, 0, 3);
    const int16_t set = 5;
    SATTRI(set);
    CURSOR(int16_t{4}, int16_t{7});
    const int32_t allocations = block::heap_allocation_count();
    const int16_t child = swind(2, 2, 5, 10, kOptFramed);
    DWIND(int16_t{3}, int16_t{3}, int16_t{2}, int16_t{5}, int16_t{1}, int16_t{0});
    EXPECT_EQ(info(0), child + 1);
    RWIND();
    EXPECT_EQ(info(0), parent);
    EXPECT_EQ(info(100), 1);
    EXPECT_EQ(block::heap_allocation_count(), allocations);  // data and stores freed
    int16_t ar = 0, ac = 0, rr = 0, rc = 0;
    EXPECT_EQ(ABSCUR(int16_t{0}, ar, ac, rr, rc), 1);
    EXPECT_EQ(rr, 4);
    EXPECT_EQ(rc, 7);
    BTEXT(int16_t{0}, int16_t{0}, "x", 1);
    EXPECT_EQ(attr_at(parent, 0, 0), 0x0701);  // the attribute set before
    EXPECT_NE(protocol().find("RWIND-Fenster zu"), std::string::npos);
}

TEST_F(TextWindows, MovedKeepsItsCellsResizedStartsAfresh) {
    const int16_t w = swind(2, 2, 3, 10, kOptFramed);
    BTEXT(int16_t{0}, int16_t{0}, "bleibt", 6);
    int16_t top = 10, left = 20, height = 0, width = 0;
    const int16_t move = 2, resize = 1, zero = 0;
    ASSERT_EQ(BFGROS(move, zero, top, left, height, width), 0);
    uint8_t ch = 0;
    uint16_t a = 0;
    ASSERT_TRUE(screen::screen_cell(11, 21, ch, a));
    EXPECT_EQ(ch, 'b');
    BTEXT(int16_t{1}, int16_t{0}, "neu", 3);  // output follows the window
    ASSERT_TRUE(screen::screen_cell(12, 21, ch, a));
    EXPECT_EQ(ch, 'n');

    const int32_t allocations = block::heap_allocation_count();
    height = 6;
    width = 14;
    ASSERT_EQ(BFGROS(resize, w, top, left, height, width), 0);
    EXPECT_EQ(block::heap_allocation_count(), allocations);  // the old store was freed
    EXPECT_EQ(row_text(w, 0), std::string(12, ' '));
    EXPECT_EQ(char_at(w, 4, 12), '\xBC');  // the frame of the new size
    int16_t ar = 0, ac = 0, rr = 0, rc = 0;
    ABSCUR(int16_t{3}, ar, ac, rr, rc);
    EXPECT_EQ(rr, 4);
    EXPECT_EQ(rc, 12);
}

TEST_F(TextWindows, NwindSwitchesWithinTheGroup) {
    const int16_t base = swind(0, 0, 10, 30, 0);
    const int16_t joined = DWIND(int16_t{12}, int16_t{0}, int16_t{5}, int16_t{5}, int16_t{1}, int16_t{0});
    EXPECT_EQ(joined, base + 1);
    EXPECT_EQ(NWIND(int16_t{0}), 0);
    EXPECT_EQ(info(0), base);
    BTEXT(int16_t{0}, int16_t{0}, "abc", 3);  // goes to the lower window
    EXPECT_EQ(row_text(base, 0).substr(0, 3), "abc");
    EXPECT_EQ(NWIND(int16_t{-1}), 0);
    EXPECT_EQ(NWIND(int16_t{5}), screen::kWinUnknown);
}

TEST_F(TextWindows, AbscurChecksTheInnerArea) {
    swind(5, 10, 4, 6, 0);
    BTEXT(int16_t{0}, int16_t{0}, "abcdef", 6);  // the cursor goes to column 6 = width
    int16_t ar = 0, ac = 0, rr = 0, rc = 0;
    EXPECT_EQ(ABSCUR(int16_t{0}, ar, ac, rr, rc), 0);
    EXPECT_EQ(ar, 5);
    EXPECT_EQ(ac, 16);
    ar = 8;
    ac = 10;
    EXPECT_EQ(ABSCUR(int16_t{1}, ar, ac, rr, rc), 1);
    EXPECT_EQ(rr, 3);
    EXPECT_EQ(rc, 0);
    ar = 9;
    EXPECT_EQ(ABSCUR(int16_t{1}, ar, ac, rr, rc), 0);
}

TEST_F(TextWindows, Winpos) {
    struct Case {
        int16_t mode, row, column, height, width;
        int16_t result, new_row, new_column;
    } cases[] = {
        {1, 24, 10, 5, 20, 1, 18, 10},                              // last row: above the cell
        {1, 3, 70, 5, 20, 1, 3, 60},                                // room below; pulled left
        {1, 10, 0, 15, 20, 0, 10, 0},                               // neither below nor above
        {2, 10, 10, 5, 20, 1, 10, 11},                              // right of the cell
        {2, 10, 70, 5, 20, 1, 11, 60},                              // below, centred and kept on screen
        {0, 20, 70, 5, 20, 1, 0, 0},                                // farthest corner
        {0, 2, 5, 5, 20, 1, 20, 60},   {0, 2, 5, 26, 20, 0, 2, 5},  // larger than the screen
    };
    for (const Case& c : cases) {
        int16_t row = c.row, column = c.column;
        EXPECT_EQ(WINPOS(c.mode, row, column, c.height, c.width), c.result) << c.mode << " " << c.row;
        EXPECT_EQ(row, c.new_row) << c.mode << " " << c.row;
        EXPECT_EQ(column, c.new_column) << c.mode << " " << c.row;
    }
}

TEST_F(TextWindows, CoveredOutputIsKeptAndVisibleCellsFollowTheStack) {
    const int16_t below = swind(0, 0, 10, 40, kOptNoSave);
    const int16_t above = swind(2, 2, 3, 10, kOptFramed | kOptNoSave);
    const int16_t two = 2;
    BFENAKT(two, below);
    BTEXT(int16_t{3}, int16_t{0}, "hidden text", 11);
    uint8_t ch = 0;
    uint16_t a = 0;
    ASSERT_TRUE(screen::screen_cell(3, 4, ch, a));
    EXPECT_EQ(ch, ' ');  // the upper window shows there
    EXPECT_EQ(row_text(below, 3).substr(0, 11), "hidden text");
    const int16_t reserved = 0;
    BFENZU(reserved, above);
    ASSERT_TRUE(screen::screen_cell(3, 4, ch, a));
    EXPECT_EQ(ch, 'e');
}

}  // namespace

// On the real (headless) toolkit: what a closed window covered comes back
// pixel for pixel, from its saved map or from the windows below it.
#include "gfxkit/gfxkit.h"
#include "platform/display.h"
#include "platform/process.h"
#include "velk/cnf.h"

namespace {

class TextWindowsOnScreen : public screen_test::BackBufferTest {};

TEST_F(TextWindowsOnScreen, ClosingRestoresExactlyTheCoveredPixels) {
    ASSERT_GE(info(101), 20);
    ASSERT_GE(info(102), 60);
    ASSERT_EQ(info(100), 1);
    for (int16_t r = 0; r < 20; ++r)
        BTEXTF(r, int16_t{0}, static_cast<int16_t>(2 + r % 3), "Hintergrund mit Text 0123456789", 0);
    const std::vector<uint8_t> before = pixels();
    for (const int16_t options : {int16_t{kOptFramed}, int16_t{kOptFramed | kOptNoSave}}) {
        const int16_t w = swind(3, 5, 6, 30, options, 8);
        ASSERT_GT(w, 0);
        BTEXT(int16_t{1}, int16_t{1}, "Fenster oben", 0);
        const int16_t nested = DWIND(int16_t{4}, int16_t{8}, int16_t{2}, int16_t{10}, int16_t{9}, int16_t{0});
        ASSERT_GT(nested, 0);
        EXPECT_NE(pixels(), before);
        RWIND();
        EXPECT_TRUE(pixels() == before) << "options " << options;
    }
    // A single window closed with BFENZU, covered output shown on uncover.
    const int16_t w = swind(2, 2, 4, 20, kOptNoSave, 8);
    const int16_t two = 2, bottom = screen::window_at(1)->number;
    BFENAKT(two, bottom);
    BTEXTF(int16_t{3}, int16_t{0}, int16_t{2}, "verdeckt", 0);
    BTEXTF(int16_t{3}, int16_t{0}, int16_t{2}, "Hintergrund mit Text 0123456789", 0);
    const int16_t reserved = 0;
    BFENZU(reserved, w);
    EXPECT_TRUE(pixels() == before);
}

// A window closed below the top: the windows above keep their faces, and
// their saved maps no longer hold its pixels, so closing them afterwards
// brings back the screen as it was before any of them opened.
TEST_F(TextWindowsOnScreen, ClosingBelowTheTopLeavesNoTraceInTheMapsAbove) {
    for (int16_t r = 0; r < 20; ++r)
        BTEXTF(r, int16_t{0}, static_cast<int16_t>(2 + r % 3), "Hintergrund mit Text 0123456789", 0);
    const std::vector<uint8_t> before = pixels();
    const int32_t stride = plat::display_back_buffer().width;
    const int16_t ch = info(105), cw = info(106);
    // The pixels of a cell rectangle, row by row.
    const auto area = [&](int16_t top, int16_t left, int16_t height, int16_t width) {
        std::vector<uint8_t> out;
        const std::vector<uint8_t> all = pixels();
        for (int32_t y = top * ch; y < (top + height) * ch; ++y)
            for (int32_t x = left * cw; x < (left + width) * cw; ++x)
                out.push_back(all[static_cast<size_t>(y * stride + x)]);
        return out;
    };
    const int16_t saved = kOptFramed, unsaved = kOptFramed | kOptNoSave;
    struct Case {
        int16_t a, b, c;  // options of the three windows, 0: no third window
        int order[3];     // positions (0 = first opened) in closing order
    };
    const Case cases[] = {
        {saved, saved, 0, {0, 1, -1}},      {unsaved, saved, 0, {0, 1, -1}},  {saved, unsaved, 0, {0, 1, -1}},
        {unsaved, unsaved, 0, {0, 1, -1}},  {saved, saved, saved, {1, 0, 2}},  // the middle one first
        {saved, unsaved, saved, {0, 1, 2}},                                    // an unsaved one between
        {saved, saved, saved, {0, 2, 1}},
    };
    const int16_t reserved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " order " << c.order[0] << c.order[1]);
        int16_t windows[3] = {};
        windows[0] = swind(3, 5, 8, 30, c.a, 8);
        BTEXT(int16_t{1}, int16_t{1}, "Fenster A", 0);
        windows[1] = swind(6, 20, 8, 30, c.b, 9);
        BTEXT(int16_t{2}, int16_t{2}, "Fenster B", 0);
        if (c.c != 0) {
            windows[2] = swind(9, 12, 6, 20, c.c, 10);
            BTEXT(int16_t{1}, int16_t{1}, "Fenster C", 0);
        }
        ASSERT_GT(windows[0], 0);
        ASSERT_GT(windows[1], 0);
        // The top window looks the same after a window below it closed.
        const int top = c.c != 0 ? 2 : 1;
        const auto top_area = [&] { return top == 2 ? area(9, 12, 6, 20) : area(6, 20, 8, 30); };
        const std::vector<uint8_t> top_face = top_area();
        for (const int i : c.order) {
            if (i < 0) break;
            BFENZU(reserved, windows[i]);
            if (i != top && screen::position_of(windows[top]) != 0) {
                EXPECT_TRUE(top_area() == top_face) << "after closing " << i;
            }
        }
        EXPECT_EQ(info(100), 1);
        EXPECT_TRUE(pixels() == before);
    }
    // A window raised above another shows itself whole; closing either of
    // them afterwards, in either order, leaves no trace of it.
    for (const int16_t a_options : {saved, unsaved}) {
        for (const int16_t b_options : {saved, unsaved}) {
            for (const bool raised_first : {true, false}) {
                SCOPED_TRACE(testing::Message() << a_options << " " << b_options << " " << raised_first);
                const int16_t a = swind(3, 5, 8, 30, a_options, 8);
                BTEXT(int16_t{1}, int16_t{1}, "Fenster A", 0);
                const std::vector<uint8_t> a_face = area(3, 5, 8, 30);
                const int16_t b = swind(6, 20, 8, 30, b_options, 9);
                BTEXT(int16_t{2}, int16_t{2}, "Fenster B", 0);
                const std::vector<uint8_t> b_face = area(6, 20, 8, 30);
                BFENAKT(int16_t{1}, a);
                EXPECT_TRUE(area(3, 5, 8, 30) == a_face);
                BFENZU(reserved, raised_first ? a : b);
                if (raised_first) {
                    EXPECT_TRUE(area(6, 20, 8, 30) == b_face);
                } else {
                    EXPECT_TRUE(area(3, 5, 8, 30) == a_face);
                }
                BFENZU(reserved, raised_first ? b : a);
                EXPECT_EQ(info(100), 1);
                EXPECT_TRUE(pixels() == before);
            }
        }
    }
    // The same with RWIND: the active group lies below a window of another.
    for (const int16_t options : {saved, unsaved}) {
        const int16_t a = swind(3, 5, 8, 30, options, 8);
        BTEXT(int16_t{1}, int16_t{1}, "Gruppe A", 0);
        const int16_t b = swind(6, 20, 8, 30, saved, 9);
        BTEXT(int16_t{2}, int16_t{2}, "Gruppe B", 0);
        const std::vector<uint8_t> b_face = area(6, 20, 8, 30);
        BFENAKT(int16_t{2}, a);  // active, not raised
        RWIND();
        EXPECT_EQ(screen::position_of(a), 0);
        EXPECT_TRUE(area(6, 20, 8, 30) == b_face) << "options " << options;
        BFENAKT(int16_t{2}, b);
        RWIND();
        EXPECT_EQ(info(100), 1);
        EXPECT_TRUE(pixels() == before) << "options " << options;
    }
}

}  // namespace

namespace {

// Scrolling moves pixels and store alike: a full redraw from the store
// afterwards changes nothing on the screen.
TEST_F(TextWindowsOnScreen, ScrolledPixelsMatchTheStore) {
    swind(3, 4, 3, 6, kOptFramed, 2);
    for (const char* line : {"eins\r\n", "zwei\r\n", "drei\r\n", "vier", "56"}) TNOUA(line, 0);
    OUTCHR('\n');  // after the last column of the last row: two rows at once
    OUTCHR('x');
    const std::vector<uint8_t> shown = pixels();
    const int16_t redraw = 8, active = 0;
    BFENAKT(redraw, active);
    EXPECT_TRUE(pixels() == shown);
    EXPECT_EQ(row_text(info(0), 2), "x     ");
}

}  // namespace
