// Painting into the toolkit's back buffer: rectangles of the quadrants,
// the frame chosen for a scale, transparency, switched-off quadrants, the
// clip rectangle afterwards and a stop. The rasters carry the screen's own
// palette, so a pixel value is the back buffer's index.
#include <vector>

#include "cad/cad.h"
#include "cad/menus.h"
#include "gfxkit/gfxkit.h"
#include "gfxkit/raster.h"
#include "handle_fixture.h"
#include "platform/display.h"
#include "screen_fixture.h"

namespace {

using ras_test::HandleTest;

constexpr uint8_t kMarker = 250;  // a colour no raster here uses

struct FramePainted {
    CFrame* frame;
    double sx;
};
std::vector<FramePainted> g_painted;
int32_t recording_paint(CFrame* f, double, double, double sx, double) {
    g_painted.push_back({f, sx});
    return 7;
}

class RasterPaint : public HandleTest {
  protected:
    void SetUp() override {
        HandleTest::SetUp();
        screen_test::start_screen(geometry_);
        cad::reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        g_painted.clear();
        clear_screen();
    }
    void TearDown() override {
        gfxkit::reset();
        cad::reset();
        screen_test::stop_screen();
        HandleTest::TearDown();
    }
    static plat::Bitmap& back() { return plat::display_back_buffer(); }
    static void clear_screen() {
        for (uint8_t& p : back().pixels) p = kMarker;
    }
    static int at(int x, int y) { return back().row(y)[x]; }
    // Whether the screen shows the colour of pixel value v there (the
    // screen's palette repeats a few colours).
    static bool shows(int x, int y, int v) {
        const plat::Palette& pal = plat::display_palette();
        return pal[static_cast<size_t>(at(x, y))] == pal[static_cast<size_t>(v)];
    }
    static void screen_palette(int32_t h) {
        uint8_t triples[768];
        const plat::Palette& pal = plat::display_palette();
        for (int i = 0; i < 256; ++i) {
            triples[3 * i] = pal[static_cast<size_t>(i)].r;
            triples[3 * i + 1] = pal[static_cast<size_t>(i)].g;
            triples[3 * i + 2] = pal[static_cast<size_t>(i)].b;
        }
        ASSERT_EQ(R_SetPalette(h, triples), 1);
    }
    // An 8-bit raster of n x n pixels in quadrants of q x q, one metre per
    // pixel, upper-left corner at (0, n); pixel (y, x) = fn(y, x).
    template <typename Fn>
    int32_t make(const std::string& name, int32_t n, int32_t q, Fn&& fn) {
        const int32_t h = create(name, 'I', 8);
        EXPECT_EQ(R_CreateFrame(h, n, n, q, q), 1);
        screen_palette(h);
        EXPECT_EQ(R_SetGeometry(h, 0, n, n, n), 1);
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x) EXPECT_EQ(R_SetPixel(h, y, x, fn(y, x)), 1);
        return h;
    }
    static int value(int y, int x) { return 1 + y * 8 + x; }
    screen::Geometry geometry_;
};

TEST_F(RasterPaint, OneFrameIsStretchedIntoTheClipRectangle) {
    const int32_t h = make("a.ral", 8, 4, value);
    // 16 x 16 screen pixels at (10, 20) show the whole raster, two screen
    // pixels a raster pixel.
    ASSERT_EQ(R_SetClipRegion(h, 10, 20, 26, 36), 1);
    ASSERT_EQ(R_PaintRaster75(h, 4, 4, 0.5, 0.5), 1);
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) wrong += !shows(11 + 2 * x, 21 + 2 * y, value(y, x));
    EXPECT_EQ(wrong, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) wrong += !shows(10 + 2 * x, 20 + 2 * y, value(y, x));
    EXPECT_EQ(wrong, 0) << "a whole quadrant lands on its pixels exactly";
    EXPECT_EQ(at(9, 25), kMarker);
    EXPECT_EQ(at(15, 19), kMarker);
    EXPECT_EQ(at(27, 25), kMarker);
    EXPECT_EQ(at(15, 37), kMarker);
    const CRaster* r = raster::slot_raster(h);
    EXPECT_EQ(r->clip[0] | r->clip[1] | r->clip[2] | r->clip[3], 0) << "the clip rectangle is used up";

    // One quadrant alone.
    clear_screen();
    ASSERT_EQ(R_SetClipRegion(h, 10, 20, 26, 36), 1);
    ASSERT_EQ(R_PaintQuadrant75(h, 4, 4, 0.5, 0.5, 1, 0), 1);
    EXPECT_TRUE(shows(10, 28, value(4, 0)));
    EXPECT_EQ(at(10, 27), kMarker);
    EXPECT_EQ(at(18, 28), kMarker);
    EXPECT_EQ(r->clip[2], 0);
    ASSERT_EQ(R_SetClipRegion(h, 10, 20, 26, 36), 1);
    EXPECT_EQ(R_PaintQuadrant75(h, 4, 4, 0.5, 0.5, 2, 0), 0) << "outside the grid";
    ASSERT_EQ(R_SetClipRegion(h, 10, 20, 12, 22), 1);
    EXPECT_EQ(R_PaintQuadrant75(h, 2, 6, 0.5, 0.5, 1, 1), 0) << "outside the clip rectangle";
    ASSERT_EQ(R_SetClipRegion(h, 10, 20, 12, 22), 1);
    EXPECT_EQ(R_PaintQuadrant75(h, 2, 6, 0.5, 0.5, 0, 0), 1);
}

TEST_F(RasterPaint, TheFrameFollowsTheScale) {
    const int32_t h = make("a.ral", 16, 4, [](int y, int x) { return 1 + (y + x) % 7; });
    ASSERT_EQ(R_BuildNewFrame(h, 2, 4, 4), 1);
    ASSERT_EQ(R_BuildNewFrame(h, 4, 4, 4), 1);
    ASSERT_EQ(R_SetFramePaintProc(recording_paint), 1);
    struct Case {
        double sx, sy;
        int32_t result;
        int frame;  // -1: none painted
    };
    const Case cases[] = {
        {3, 3, 7, 1},      // pixels of 1/3, 2/3, 4/3 screen pixels: the coarsest below one
        {0.5, 0.5, 7, 0},  // zoomed in: frame 0
        {1, 1, 7, 0},      // 1:1
        {5, 3, 7, 1},      // the smaller scale decides
        {20, 20, 7, 2},    // every frame below a screen pixel
        {0, 3, 0, -1},     // scale 0: nothing
        {3, 0, 0, -1},
    };
    for (const Case& c : cases) {
        g_painted.clear();
        EXPECT_EQ(R_PaintRaster75(h, 8, 8, c.sx, c.sy), c.result) << c.sx;
        if (c.frame < 0) {
            EXPECT_TRUE(g_painted.empty()) << c.sx;
        } else {
            ASSERT_EQ(g_painted.size(), 1u) << c.sx;
            EXPECT_EQ(g_painted[0].frame, R_GetFrame(h, c.frame)) << c.sx;
        }
    }
    ASSERT_EQ(R_SetFramePaintProc(nullptr), 1);
    // The store's own paint of the reduced frame: 2 m pixels at 2.5 m a
    // screen pixel, its quadrants of 4 pixels on 4 screen pixels.
    ASSERT_EQ(R_SetClipRegion(h, 0, 0, 8, 8), 1);
    ASSERT_EQ(R_PaintRaster75(h, 8, 8, 2.5, 2.5), 1);
    EXPECT_TRUE(shows(3, 2, 1 + (4 + 6) % 7)) << "frame 1 pixel (2, 3) is frame 0 pixel (4, 6)";
}

TEST_F(RasterPaint, TransparencyLeavesOutOnlyTheBackground) {
    const int32_t h = make("a.ral", 8, 4, [](int y, int x) { return y < 4 && x < 4 ? 9 : 3; });
    ASSERT_EQ(R_SetBackground(h, 9), 1);
    ASSERT_EQ(R_SaveRaster(h), 1);
    uint8_t c[3] = {};
    ASSERT_EQ(R_GetMonoColor(h, 0, 0, c), 1) << "a uniform quadrant";
    EXPECT_EQ(c[0], 9);
    for (const int transparent : {1, 0}) {
        clear_screen();
        ASSERT_EQ(R_SetTransparent(h, transparent), 1);
        ASSERT_EQ(R_SetClipRegion(h, 0, 0, 8, 8), 1);
        ASSERT_EQ(R_PaintRaster75(h, 4, 4, 1, 1), 1);
        EXPECT_EQ(at(1, 1), transparent ? kMarker : 9) << transparent;
        EXPECT_EQ(at(5, 1), 3) << transparent;
    }
    int16_t red = 0, green = 0, blue = 0;
    GFXKIT_TCOL(0, red, green, blue);
    const plat::Rgb bg = plat::display_palette()[9];
    EXPECT_EQ(red, bg.r);
    EXPECT_EQ(green, bg.g);
    EXPECT_EQ(blue, bg.b);
}

TEST_F(RasterPaint, ASwitchedOffQuadrantStaysOutInEveryFrame) {
    const int32_t h = make("a.ral", 16, 4, [](int, int) { return 5; });
    ASSERT_EQ(R_SetPixel(h, 0, 0, 6), 1);  // no quadrant of frame 0 is uniform before a save
    ASSERT_EQ(R_BuildNewFrame(h, 2, 4, 4), 1);
    ASSERT_EQ(R_SetVisible(h, 0, 1, 0), 1);
    // Frame 0 at 1:1: its quadrant (0, 1) is screen x 4 to 7, y 0 to 3.
    ASSERT_EQ(R_SetClipRegion(h, 0, 0, 16, 16), 1);
    ASSERT_EQ(R_PaintRaster75(h, 8, 8, 1, 1), 1);
    EXPECT_EQ(at(5, 1), kMarker);
    EXPECT_EQ(at(1, 1), 5);
    EXPECT_EQ(at(9, 1), 5);
    // Frame 1 at 2 m a screen pixel: its quadrant (0, 1) is screen x 4 to 7 too.
    clear_screen();
    ASSERT_EQ(R_SetClipRegion(h, 0, 0, 8, 8), 1);
    ASSERT_EQ(R_PaintRaster75(h, 8, 8, 2.5, 2.5), 1);
    int painted = 0, left_out = 0;
    for (int x = 0; x < 9; ++x) {
        painted += at(x, 4) == 5;
        left_out += at(x, 1) == kMarker;
    }
    EXPECT_GT(painted, 0);
    EXPECT_GT(left_out, 0) << "the switched-off quadrant of frame 1";
}

TEST_F(RasterPaint, AStopEndsThePaint) {
    const int32_t h = make("a.ral", 8, 4, value);
    plat::InputEvent esc;
    esc.key = plat::Key::kEscape;
    esc.ch = 27;
    plat::display_post_event(esc);
    ASSERT_EQ(R_SetClipRegion(h, 10, 20, 26, 36), 1);
    EXPECT_EQ(R_PaintRaster75(h, 4, 4, 0.5, 0.5), 1);
    int touched = 0;
    for (int y = 20; y <= 36; ++y)
        for (int x = 10; x <= 26; ++x) touched += at(x, y) != kMarker;
    EXPECT_EQ(touched, 0);
}

TEST_F(RasterPaint, TheBitmapDescriptionCarriesTheColours) {
    const int32_t h = make("a.ral", 6, 4, value);
    CQuadrant* q = CFrame_GetQuadrant(R_GetFrame(h, 0), 0, 1);
    ASSERT_NE(q, nullptr);
    uint8_t* info = CQuadrant_BuildBitmapInfo(q);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(velk::get_le32(info), 40u);
    EXPECT_EQ(velk::get_le32(info + 4), 2u);
    EXPECT_EQ(velk::get_le32(info + 8), 4u);
    EXPECT_EQ(velk::get_le16(info + 14), 8);
    EXPECT_EQ(velk::get_le32(info + 20), 16u) << "stride 4 x 4 rows";
    EXPECT_EQ(velk::get_le32(info + 32), 256u);
    const plat::Rgb c = plat::display_palette()[17];
    EXPECT_EQ(info[40 + 4 * 17], c.b);
    EXPECT_EQ(info[40 + 4 * 17 + 2], c.r);
    free_velk(info);
}

}  // namespace
