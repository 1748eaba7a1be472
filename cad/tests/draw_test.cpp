// Site-plan polylines drawn into the back buffer of the headless window.
#include "cad_fixture.h"
#include "gfxkit/gfxkit.h"

namespace cad_test {
namespace {

// Draws site-plan lines with the LGR_ calls and reads single pixels back from the display's back
// buffer. SetUp fixes the reference point at zero and a view of one pixel per unit, so a point (x,
// 50) is looked up at pixel (x + 10, 60).
class DrawTest : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 10, y = 10, w = 200, h = 100, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        GRFAUS(int16_t{0}, 0.f, 0.f, 200.f, 100.f);  // one pixel per unit, x + 10, row 60 - y + 50
    }
    void TearDown() override {
        gfxkit::reset();
        CadTest::TearDown();
    }
    static int pixel(int x, int y) {
        const plat::Bitmap& b = plat::display_back_buffer();
        return b.pixels[static_cast<size_t>(y) * static_cast<size_t>(b.width) + static_cast<size_t>(x)];
    }
};

TEST_F(DrawTest, InterruptedPolylineLeavesAGap) {
    // Taken before drawing because the background's value is not assumed. Pixel 90 is x = 80,
    // inside the gap from 50 to 90.
    const int before = pixel(90, 60);
    LGR_POLYA(10.0, 50.0);
    LGR_POLYP(50.0, 50.0);
    LGR_POLYU();
    LGR_POLYP(90.0, 50.0);
    LGR_POLYP(130.0, 50.0);
    EXPECT_EQ(pixel(40, 60), 7);
    EXPECT_EQ(pixel(90, 60), before) << "no segment across the interruption";
    EXPECT_EQ(pixel(120, 60), 7);
}

TEST_F(DrawTest, SegmentsAreClippedToTheView) {
    AUSINI(int16_t{0}, 0.f, 0.f, 100.f, 100.f);
    // Pixel 150 is x = 140: past AUSINI's limit of 100, yet within the line's span of 50 to 180.
    const int outside = pixel(150, 60);
    LGR_LINIE(50.0, 50.0, 180.0, 50.0);
    EXPECT_EQ(pixel(80, 60), 7);
    EXPECT_EQ(pixel(150, 60), outside);
}

}  // namespace
}  // namespace cad_test
