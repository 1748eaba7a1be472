// Drawing primitives, XOR drawing, the copy to the window and clipping.
#include <vector>

#include "gfx_fixture.h"
#include "gfxkit/draw.h"

namespace {

using gfx_test::GfxTest;

class DrawTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        open_window();
        plat::display_clear_present_log();
    }
    // A pattern under the drawing, so that XOR has something to change.
    static void fill_pattern() {
        plat::Bitmap& b = back();
        for (int32_t y = 0; y < b.height; ++y)
            for (int32_t x = 0; x < b.width; ++x) b.row(y)[x] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
        plat::display_present_all();
    }
    // Bounding rectangle of the pixels that differ from `before` (empty when none).
    static plat::Rect changed(const plat::Bitmap& before) {
        plat::Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        const plat::Bitmap& b = back();
        for (int32_t y = 0; y < b.height; ++y)
            for (int32_t x = 0; x < b.width; ++x)
                if (b.at(x, y) != before.at(x, y)) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r.left == INT32_MAX ? plat::Rect{} : r;
    }
    static bool inside(const plat::Rect& inner, const plat::Rect& outer) {
        return inner.empty() || (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
                                 inner.bottom <= outer.bottom);
    }
};

TEST_F(DrawTest, WideLineTouchesOnlyItsCopiedRectangle) {
    const plat::Bitmap before = back();
    const GfxLineAttr attr{12, 0, 3, 0};
    const int16_t bg = 0;
    ASSERT_EQ(c_GFXKIT_LINE(10, 20, 30, 20, &attr, &bg), 0);
    ASSERT_EQ(plat::display_present_log().size(), 1u);
    const plat::Rect copied = plat::display_present_log()[0];
    EXPECT_EQ(copied, (plat::Rect{7, 17, 33, 23}));  // (7,17)-(33,23)
    const plat::Rect touched = changed(before);
    EXPECT_TRUE(inside(touched, copied));
    // Three rows thick, both end points drawn.
    EXPECT_EQ(touched.top, 19);
    EXPECT_EQ(touched.bottom, 22);
    EXPECT_EQ(back().at(10, 20), 12);
    EXPECT_EQ(back().at(30, 20), 12);
    EXPECT_EQ(back().at(20, 19), 12);
    EXPECT_EQ(back().at(20, 21), 12);
    EXPECT_TRUE(window_matches_back());
}

TEST_F(DrawTest, PointLineSetsOnePixel) {
    const plat::Bitmap before = back();
    const GfxLineAttr attr{9, 0, 1, 0};
    const int16_t bg = 0;
    ASSERT_EQ(c_GFXKIT_LINE(5, 5, 5, 5, &attr, &bg), 0);
    EXPECT_EQ(changed(before), (plat::Rect{5, 5, 6, 6}));
    EXPECT_EQ(c_GFXKIT_LINE(1, 1, 2, 2, nullptr, &bg), -180);
}

TEST_F(DrawTest, XorFiguresDrawnTwiceLeaveTheBackBuffer) {
    fill_pattern();
    const plat::Bitmap before = back();
    struct Case {
        const char* name;
        GfxLineAttr attr;
    };
    const Case kLines[] = {
        {"solid width 1", {14, 0, 1, 1}}, {"solid width 3", {14, 0, 3, 1}}, {"width 4", {14, 0, 4, 1}},
        {"dotted", {14, 1, 1, 1}},        {"alternate", {14, 2, 1, 1}},     {"dash-dot, bit 7", {14, 0x83, 1, 1}},
    };
    const int16_t bg = 1;
    const int32_t poly[] = {50, 50, 120, 60, 90, 140, 40, 100, 50, 50};
    for (const Case& c : kLines) {
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(c_GFXKIT_LINE(3, 4, 200, 77, &c.attr, &bg), 0);
            ASSERT_EQ(c_GFXKIT_LINE(60, 60, 60, 60, &c.attr, &bg), 0);
            GFXKIT_POLY4(0, poly, 5, c.attr, bg);
            GFXKIT_POLYFILL(0, 0, 0, poly, 4, c.attr, bg);
            const int32_t x1 = 300, y1 = 40, x2 = 380, y2 = 90;
            c_GFXKIT_RECT(0, &x1, &y1, &x2, &y2, &c.attr, &bg);
            c_GFXKIT_RECK(400, 10, 30, 20, 77, 1);
            GFXKIT_ZEIG(pass == 0 ? 500 : -1, 300);
            if (pass == 0) {
                EXPECT_NE(changed(before), plat::Rect{}) << c.name;
            }
        }
        EXPECT_EQ(changed(before), plat::Rect{}) << c.name;
    }
    EXPECT_TRUE(window_matches_back());
}

// Dotted and alternate lines (styles 1 and 2, bit 7 ignored) and polylines
// set their last point whatever the pattern says there, and only once:
// XOR drawn twice still leaves nothing.
TEST_F(DrawTest, StyledLinesSetBothEndPoints) {
    const int16_t bg = 0;
    const plat::Bitmap before = back();
    for (const uint8_t style : {uint8_t{1}, uint8_t{2}, uint8_t{0x81}, uint8_t{0x82}}) {
        for (int32_t end = 20; end < 32; ++end) {
            SCOPED_TRACE(testing::Message() << "style " << int{style} << " end " << end);
            const GfxLineAttr attr{9, style, 1, 1};
            ASSERT_EQ(c_GFXKIT_LINE(10, 30, end, 30, &attr, &bg), 0);
            EXPECT_EQ(back().at(10, 30), 9);
            EXPECT_EQ(back().at(end, 30), 9);
            const int32_t poly[] = {10, 50, 40, 50, 40, 50 + end};
            GFXKIT_POLY4(0, poly, 3, attr, bg);
            EXPECT_EQ(back().at(40, 50 + end), 9);
            ASSERT_EQ(c_GFXKIT_LINE(10, 30, end, 30, &attr, &bg), 0);
            GFXKIT_POLY4(0, poly, 3, attr, bg);
        }
        EXPECT_EQ(changed(before), plat::Rect{}) << "style " << int{style};
    }
}

// Polygon clip regions of a deeply zoomed view: the bounding box of the
// first does not fit 32 bits as a pixel count, the second asks for a mask
// far larger than the screen. Both are cut to the back buffer and clip as
// they should; the process and its heap go on.
TEST_F(DrawTest, LargeClipPolygonsAreCutToTheScreen) {
    const int32_t w = back().width, h = back().height;
    // A triangle whose long edge crosses the screen on the diagonal x = y.
    const int32_t huge[] = {-32768, -32768, 32769, 32768, -32768, 32768, -32768, -32768};
    // A square around the screen with a notch whose tip is at (100, 100).
    const int32_t zoomed[] = {-100000, -100000, 100000, -100000, 100000, 100000, 100, 100, -100000, 100000};
    ASSERT_EQ(GFXKIT_CLIPPOL(1, huge, 4), 0);
    c_GFXKIT_RECK(0, 0, w, h, 5, 0);
    EXPECT_EQ(back().at(10, 200), 5) << "below the diagonal";
    EXPECT_EQ(back().at(200, 10), 0) << "above it";
    ASSERT_EQ(GFXKIT_CLIPPOL(1, zoomed, 5), 0);
    c_GFXKIT_RECK(0, 0, w, h, 7, 0);
    EXPECT_EQ(back().at(50, 20), 7);
    EXPECT_EQ(back().at(100, h - 2), 5) << "inside the notch";
    EXPECT_EQ(GFXKIT_CLIPSET(0), 0);
    c_GFXKIT_RECK(0, 0, 10, 10, 3, 0);
    EXPECT_EQ(back().at(5, 5), 3);
    EXPECT_TRUE(window_matches_back());
}

TEST_F(DrawTest, XorShowsTheForegroundOverItsBackground) {
    c_GFXKIT_RECK(0, 0, 50, 50, 1, 0);
    const GfxLineAttr attr{14, 0, 1, 1};
    const int16_t bg = 1;
    c_GFXKIT_LINE(0, 10, 40, 10, &attr, &bg);
    EXPECT_EQ(back().at(20, 10), 14);
}

TEST_F(DrawTest, FilledAndFramedRectangles) {
    const plat::Bitmap before = back();
    c_GFXKIT_RECK(10, 20, 5, 3, 4, 0);
    EXPECT_EQ(changed(before), (plat::Rect{10, 20, 15, 23})) << "exactly width x height";
    EXPECT_EQ(plat::display_present_log().back(), (plat::Rect{10, 20, 17, 25}));

    const plat::Bitmap before2 = back();
    const GfxLineAttr attr{6, 0, 1, 0};
    const int16_t bg = 0;
    const int32_t x1 = 100, y1 = 100, x2 = 110, y2 = 105;
    c_GFXKIT_RECT(0, &x1, &y1, &x2, &y2, &attr, &bg);
    // The frame runs to x2 - 1 and down to y2: the system's own rectangle.
    EXPECT_EQ(changed(before2), (plat::Rect{100, 100, 110, 106}));
    EXPECT_EQ(back().at(105, 102), 0) << "frame only";
    EXPECT_EQ(back().at(109, 103), 6);
    EXPECT_EQ(plat::display_present_log().back(), (plat::Rect{100, 100, 111, 106}));
    EXPECT_TRUE(window_matches_back());
}

TEST_F(DrawTest, FilledPolygonUsesAlternateFill) {
    // A pentagram: its centre lies inside twice, so the alternate rule leaves it out.
    const int32_t star[] = {100, 10, 160, 190, 10, 80, 190, 80, 40, 190};
    const GfxLineAttr attr{5, 0, 1, 0};
    GFXKIT_POLYFILL(0, 0, 0, star, 5, attr, 0);
    EXPECT_EQ(back().at(100, 110), 0) << "centre of the star";
    EXPECT_EQ(back().at(100, 40), 5) << "a point of the star";
    EXPECT_TRUE(window_matches_back());
}

TEST_F(DrawTest, StoredClipRegionRestrictsDrawing) {
    const GfxLineAttr attr{3, 0, 1, 0};
    const int16_t bg = 0;
    // A closed rectangle of five points gives a rectangle region.
    const int32_t rect[] = {20, 20, 60, 20, 60, 40, 20, 40, 20, 20};
    ASSERT_EQ(GFXKIT_CLIPPOL(1, rect, 5), 0);
    c_GFXKIT_LINE(0, 30, 100, 30, &attr, &bg);
    EXPECT_EQ(back().at(19, 30), 0);
    EXPECT_EQ(back().at(20, 30), 3);
    EXPECT_EQ(back().at(59, 30), 3);
    EXPECT_EQ(back().at(60, 30), 0);
    // Mode 2: no clipping, the region kept; mode 1 selects it again.
    EXPECT_EQ(GFXKIT_CLIPSET(2), 0);
    c_GFXKIT_LINE(0, 32, 100, 32, &attr, &bg);
    EXPECT_EQ(back().at(90, 32), 3);
    EXPECT_EQ(GFXKIT_CLIPSET(1), 0);
    c_GFXKIT_LINE(0, 34, 100, 34, &attr, &bg);
    EXPECT_EQ(back().at(90, 34), 0);
    EXPECT_EQ(GFXKIT_CLIPSET(0), 0);
    EXPECT_EQ(GFXKIT_CLIPSET(1), 0) << "nothing stored: nothing selected";
    c_GFXKIT_LINE(0, 36, 100, 36, &attr, &bg);
    EXPECT_EQ(back().at(90, 36), 3);
    EXPECT_EQ(GFXKIT_CLIPSET(3), -1);

    // Five points of a pentagon give a polygon region.
    const int32_t pentagon[] = {200, 100, 260, 140, 240, 200, 160, 200, 140, 140};
    ASSERT_EQ(GFXKIT_CLIPPOL(1, pentagon, 5), 0);
    c_GFXKIT_RECK(100, 90, 200, 130, 8, 0);
    EXPECT_EQ(back().at(200, 150), 8);
    EXPECT_EQ(back().at(145, 105), 0) << "inside the bounding box, outside the pentagon";
    EXPECT_EQ(GFXKIT_CLIPPOL(1, pentagon, 2), -1);
}

TEST_F(DrawTest, ClipFlagLimitsToTheView) {
    gfxkit::set_view_extent_hook([](int32_t& l, int32_t& t, int32_t& r, int32_t& b) {
        l = 10, t = 10, r = 19, b = 19;
        return true;
    });
    const int32_t pts[] = {0, 15, 50, 15};
    const GfxLineAttr attr{2, 0, 1, 0};
    GFXKIT_POLY4(1, pts, 2, attr, 0);
    EXPECT_EQ(back().at(9, 15), 0);
    EXPECT_EQ(back().at(19, 15), 2);
    EXPECT_EQ(back().at(20, 15), 0);
    GFXKIT_POLY4(0, pts, 2, attr, 0);
    EXPECT_EQ(back().at(40, 15), 2) << "the clip lasts for one call";
}

TEST_F(DrawTest, CellTextOpaqueAndTransparent) {
    ASSERT_EQ(GFXKIT_INIFONT(1), 0);
    const int32_t ch = c_GFXKIT_CONF(5), cw = c_GFXKIT_CONF(6);
    c_GFXKIT_RECK(0, 0, 200, 100, 2, 0);
    // Opaque: every pixel of the cells is text or background colour.
    c_GFXKIT_TEXT(1, 2, 0x040F, "A\xC4", 2);  // "A" and a box-drawing line
    int text = 0, ground = 0;
    for (int32_t y = ch; y < 2 * ch; ++y)
        for (int32_t x = 2 * cw; x < 4 * cw; ++x) {
            text += back().at(x, y) == 15;
            ground += back().at(x, y) == 4;
        }
    EXPECT_GT(text, 0);
    EXPECT_EQ(text + ground, 2 * cw * ch);
    // The box-drawing character runs across its cell.
    int line_row = -1;
    for (int32_t y = ch; y < 2 * ch && line_row < 0; ++y) {
        int on = 0;
        for (int32_t x = 3 * cw; x < 4 * cw; ++x) on += back().at(x, y) == 15;
        if (on >= cw - 1) line_row = y;
    }
    EXPECT_GE(line_row, 0);
    // Background 255: the cells' background stays as it was.
    c_GFXKIT_TEXT(4, 2, 0xFF0F, "W", 1);
    int kept = 0, drawn = 0;
    for (int32_t y = 4 * ch; y < 5 * ch; ++y)
        for (int32_t x = 2 * cw; x < 3 * cw; ++x) (back().at(x, y) == 2 ? kept : drawn) += 1;
    EXPECT_GT(kept, 0);
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(kept + drawn, cw * ch) << "only text and the old background";
    EXPECT_TRUE(window_matches_back());

    plat::clear_recorded_boxes();
    c_GFXKIT_TEXT(0, 0, 0x0101, "", 0);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_EQ(plat::recorded_boxes()[0].caption, "WARNING-GFXKIT_TEXT");
    EXPECT_EQ(plat::recorded_boxes()[0].text, "GFXKIT_TEXT wurde mit der L\x84nge 0 aufgerufen");
}

TEST_F(DrawTest, FillRestPaintsOutsideTheCellGrid) {
    ASSERT_EQ(GFXKIT_INIFONT(1), 0);
    gfxkit::set_screen_attribute_hook([](int16_t logical) -> int16_t { return logical == 33 ? 0x0500 : 0x0600; });
    EXPECT_EQ(GFXKIT_FILLREST(), 0);
    const int32_t cols = c_GFXKIT_CONF(3), rows = c_GFXKIT_CONF(4);
    const int32_t gx = cols * c_GFXKIT_CONF(6), gy = rows * c_GFXKIT_CONF(5);
    EXPECT_EQ(back().at(gx - 1, 0), 0);
    if (gx < 1024) {
        EXPECT_EQ(back().at(gx, 0), 5);
    }
    EXPECT_EQ(back().at(0, gy - 1), 0);
    EXPECT_EQ(back().at(0, gy), 6);
}

}  // namespace
