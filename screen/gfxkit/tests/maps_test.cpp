// Saved screen areas: save, restore (opaque and transparent), move, free.
#include "gfx_fixture.h"
#include "gfxkit/draw.h"
#include "gfxkit/maps.h"

namespace {

using gfx_test::GfxTest;

// Checks saved screen areas against a known pattern: c_GFXKIT_MAPLES stores a rectangle and gives
// a handle, c_GFXKIT_MAPSHR puts it back, c_GFXKIT_MAPMOV shifts a rectangle and FreeBitmap ends
// the handle. The pattern x + 3y, at most 252, differs between neighbours, so a copy that is off
// by one pixel shows. It is written straight into the back buffer, and the window has to be
// presented afterwards or the two would not match.
class MapsTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        open_window();
        plat::Bitmap& b = back();
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) b.row(y)[x] = static_cast<uint8_t>(x + y * 3);
        plat::display_present_all();
    }
};

TEST_F(MapsTest, SaveDrawOverRestore) {
    // This has to be a copy, since back() refers to the live buffer that the calls below draw on.
    const plat::Bitmap before = back();
    velk::addr32_t map = 0;
    ASSERT_EQ(c_GFXKIT_MAPLES(0, 5, 5, 10, 10, &map), 0);
    c_GFXKIT_RECK(0, 0, 30, 30, 9, 0);
    ASSERT_EQ(c_GFXKIT_MAPSHR(0, 5, 5, 10, 10, &map), 0);
    for (int32_t y = 5; y < 15; ++y)
        for (int32_t x = 5; x < 15; ++x) ASSERT_EQ(back().at(x, y), before.at(x, y)) << x << "," << y;
    // The point (4, 4) lies in the painted rectangle but just outside the saved one, which starts
    // at 5, so the paint stays.
    EXPECT_EQ(back().at(4, 4), 9);
    EXPECT_TRUE(window_matches_back());
    const velk::addr32_t kept = map;
    EXPECT_EQ(FreeBitmap(map), 0);
    EXPECT_EQ(map, kept) << "the caller clears its variable";
}

// The saved row is 7, 7, 2, 7. With 2 set as the transparent colour, kind 4 leaves the third
// target pixel, 202, at 12.
TEST_F(MapsTest, TransparentRestoreKeepsTheBackBuffer) {
    c_GFXKIT_RECK(100, 100, 4, 1, 7, 0);
    c_GFXKIT_RECK(102, 100, 1, 1, 2, 0);  // the transparent colour in the middle
    velk::addr32_t map = 0;
    ASSERT_EQ(c_GFXKIT_MAPLES(0, 100, 100, 4, 1, &map), 0);
    c_GFXKIT_RECK(200, 100, 4, 1, 12, 0);
    c_GFXKIT_MAPATTR(0, 0, 2);
    ASSERT_EQ(c_GFXKIT_MAPSHR(4, 200, 100, 4, 1, &map), 0);
    EXPECT_EQ(back().at(200, 100), 7);
    EXPECT_EQ(back().at(202, 100), 12) << "a pixel of the transparent colour keeps the back buffer";
    EXPECT_TRUE(window_matches_back());
    plat::clear_recorded_boxes();
    // Kind 3 is refused with a status and exactly one box, which is why the boxes are cleared just
    // before.
    EXPECT_EQ(c_GFXKIT_MAPSHR(3, 0, 0, 4, 1, &map), -4);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_EQ(plat::recorded_boxes()[0].text, "Invalid key!!!");
    FreeBitmap(map);
}

TEST_F(MapsTest, MoveOntoAnOverlappingTarget) {
    const plat::Bitmap before = back();
    // Source and target share columns 15 to 29 and rows 12 to 29, so a plain forward copy would
    // read pixels it had already overwritten.
    ASSERT_EQ(c_GFXKIT_MAPMOV(0, 10, 10, 20, 20, 15, 12), 0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(back().at(15 + x, 12 + y), before.at(10 + x, 10 + y));
    EXPECT_TRUE(window_matches_back());
}

TEST_F(MapsTest, FreeRefusesTheBackBufferAndUnknownHandles) {
    // Key 17 returns the back buffer itself as a handle, which must not be freed like a saved
    // area.
    velk::addr32_t bb = static_cast<velk::addr32_t>(c_GFXKIT_INITIALIZE(17, 0));
    EXPECT_EQ(FreeBitmap(bb), -1);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_EQ(plat::recorded_boxes()[0].caption, "FREEBITMAP");
    EXPECT_EQ(plat::recorded_boxes()[0].text, "Es wurde versucht, das Sicherungs-BMP freizugeben");
    EXPECT_EQ(back().width, 1024) << "the back buffer is still there";
    velk::addr32_t map = 0;
    ASSERT_EQ(c_GFXKIT_MAPLES(0, 0, 0, 3, 3, &map), 0);
    EXPECT_EQ(FreeBitmap(map), 0);
    EXPECT_EQ(FreeBitmap(map), -1) << "freed twice";
    EXPECT_EQ(c_GFXKIT_MAPSHR(0, 0, 0, 3, 3, &map), -2) << "a freed map cannot be selected";
    velk::addr32_t none = 0;
    // A width of zero is refused and no area is saved.
    EXPECT_EQ(c_GFXKIT_MAPLES(0, 0, 0, 0, 5, &none), -1);
}

}  // namespace
