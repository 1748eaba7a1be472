// The buffered polyline path of the site-plan drawing, pixel by pixel: dense
// lines with many points on one pixel, lines crossing the view's edge, lines
// wholly outside, repeated points and lines longer than the buffer.
#include <cstdint>
#include <random>
#include <vector>

#include "cad_fixture.h"
#include "gfxkit/gfxkit.h"

namespace cad_test {
namespace {

class PolylinePixelsTest : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        start();
    }
    void TearDown() override {
        gfxkit::reset();
        CadTest::TearDown();
    }
    // A fresh back buffer; view 300 x 200 at (10, 10), 1.5 pixels per unit.
    static void start() {
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 10, y = 10, w = 300, h = 200, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        GRFAUS(int16_t{0}, 0.f, 0.f, 200.f, 133.3333f);
    }
    static std::vector<uint8_t> buffer() { return plat::display_back_buffer().pixels; }
    static uint64_t checksum() {
        uint64_t h = 1469598103934665603ull;
        for (const uint8_t p : plat::display_back_buffer().pixels) h = (h ^ p) * 1099511628211ull;
        return h;
    }

    // Every polyline of the scene; `buffered` joins each into one polyline,
    // otherwise each segment goes to the toolkit on its own.
    static void scene(bool buffered) {
        std::mt19937 rng(4711);
        std::uniform_real_distribution<double> at(-60.0, 260.0), small(-0.4, 0.4), big(-30.0, 30.0);
        const auto line = [buffered](const std::vector<double>& xy) {
            if (buffered) GR_POLMOD(int16_t{1});
            LGR_POLYA(xy[0], xy[1]);
            for (size_t i = 2; i < xy.size(); i += 2) LGR_POLYP(xy[i], xy[i + 1]);
            if (buffered) GR_POLMOD(int16_t{-1});
        };
        for (int n = 0; n < 40; ++n) {
            std::vector<double> xy{at(rng), at(rng)};
            const bool dense = n % 2 == 0;
            const int points = n % 5 == 0 ? 1300 : 60;  // some longer than the buffer
            for (int k = 1; k < points; ++k) {
                const bool repeat = k % 7 == 3;
                xy.push_back(repeat ? xy[xy.size() - 2] : xy[xy.size() - 2] + (dense ? small(rng) : big(rng)));
                xy.push_back(repeat ? xy[xy.size() - 2] : xy[xy.size() - 2] + (dense ? small(rng) : big(rng)));
            }
            line(xy);
        }
        line({-50.0, -50.0, -40.0, -45.0, -45.0, -60.0});            // wholly outside
        line({300.0, 20.0, 300.5, 20.2, 301.0, 20.1});               // outside, dense
        line({20.0, 20.0, 20.0, 20.0, 20.0, 20.0});                  // one point repeated
        line({20.2, 30.0, 20.3, 30.1, 20.1, 30.2});                  // all on one pixel
        line({-10.0, 60.0, 210.0, 60.0, 210.0, 61.0, 100.0, 61.0});  // out, in and out again
        line({199.8, 70.0, 200.2, 70.0, 199.9, 70.1, 200.3, 70.2});  // dense on the edge
        // Straight on along a row, a column and a diagonal, then back.
        line({10.0,  100.0, 12.0,  100.0, 15.0,  100.0, 15.0,  102.0, 15.0,  106.0, 17.0,  108.0, 21.0,
              112.0, 21.0,  112.0, 24.0,  115.0, 14.0,  105.0, 30.0,  105.0, 25.0,  105.0, 26.0,  105.0});
    }
};

// Solid thin lines: the same pixels whether joined into polylines or drawn
// segment by segment.
TEST_F(PolylinePixelsTest, JoinedLinesMatchSegmentBySegment) {
    const std::vector<uint8_t> blank = buffer();
    scene(false);
    const std::vector<uint8_t> single = buffer();
    size_t drawn = 0;
    for (size_t i = 0; i < single.size(); ++i) drawn += single[i] != blank[i] ? 1 : 0;
    EXPECT_GT(drawn, 2000u);
    start();
    scene(true);
    const std::vector<uint8_t> joined = buffer();
    ASSERT_EQ(single.size(), joined.size());
    size_t differ = 0;
    for (size_t i = 0; i < single.size(); ++i) differ += single[i] != joined[i] ? 1 : 0;
    EXPECT_EQ(differ, 0u);
}

// Styled and wide lines, pinned by their back buffer's checksum.
TEST_F(PolylinePixelsTest, StyledAndWideLinesKeepTheirPixels) {
    struct Case {
        int16_t width, style;
        uint64_t sum;
    };
    const Case cases[] = {
        {0, 0, 17133835806328886900ull}, {0, 1, 14114432582240501683ull}, {0, 2, 14691087974276483182ull},
        {0, 3, 380173336612096638ull},   {3, 0, 175942485395899787ull},   {2, 1, 14114432582240501683ull},
    };
    for (const Case& c : cases) {
        start();
        GRATTR(c.width, c.style, int16_t{3});
        scene(true);
        EXPECT_EQ(checksum(), c.sum) << "width " << c.width << " style " << c.style;
    }
}

}  // namespace
}  // namespace cad_test
