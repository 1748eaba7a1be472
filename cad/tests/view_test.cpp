// View transformation, clipping and drawing attributes.
#include <cmath>

#include "cad_fixture.h"

namespace cad_test {
namespace {

// Each test starts from the same output area, 800 by 600 pixels with its corner at (3, 3); the
// pixel values expected below follow from it.
class ViewTest : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        int16_t x = 3, y = 3, w = 800, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
    }
};

TEST_F(ViewTest, ScalesAndClipBoxByMode) {
    struct Row {
        int16_t mode;
        float sx, sy;
        float clip[4];
    };
    // The box is 100 by 50 units, so the area allows 800 / 100 = 8 across and 600 / 50 = 12 down.
    // Modes 0 and 1 take the smaller for both axes, mode 2 keeps each. At scale 8 the area shows
    // 600 / 8 = 75 units of height, which around the centre y = 25 gives mode 1's clip box from
    // -12.5 to 62.5. The y scale is negative because pixel rows count downwards.
    const Row rows[] = {
        {0, 8, -8, {0, 0, 100, 50}},
        {1, 8, -8, {0, -12.5f, 100, 62.5f}},  // clip box widened to the output area
        {2, 8, -12, {0, 0, 100, 50}},         // independent scales
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        GRFAUS(r.mode, 0.f, 0.f, 100.f, 50.f);
        int16_t px0 = 0, py0 = 0;
        float sx = 0, sy = 0;
        cad::transform(px0, py0, sx, sy);
        // The box centre lands on the centre of the output area: 3 + 800 / 2 and 3 + 600 / 2.
        EXPECT_EQ(px0, 403);
        EXPECT_EQ(py0, 303);
        EXPECT_FLOAT_EQ(sx, r.sx);
        EXPECT_FLOAT_EQ(sy, r.sy);
        float c[4];
        GRMIMA(c[0], c[1], c[2], c[3]);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c[i], r.clip[i]) << i;
    }
}

TEST_F(ViewTest, PixelPositionsTruncateTowardZero) {
    GRFAUS(int16_t{0}, 0.f, 0.f, 100.f, 50.f);
    int16_t px = 0, py = 0;
    PLOTRA(0.f, 25.f, px, py);
    EXPECT_EQ(px, 3);
    EXPECT_EQ(py, 303);
    struct Row {
        float exact;  // (x - gx0) * sx + px0
        int16_t pixel;
    };
    // The negative values tell truncation from rounding down, which would give -2 and -1 here.
    const Row rows[] = {{-1.7f, -1}, {-0.3f, 0}, {401.3f, 401}};
    for (const Row& r : rows) {
        // Inverts the formula above with scale 8, centre 50 and pixel origin 403, so that the
        // transformed x comes out at r.exact before it is cut to a whole pixel.
        const float x = (r.exact - 403.f) / 8.f + 50.f;
        PLOTRA(x, 25.f, px, py);
        EXPECT_EQ(px, r.pixel) << r.exact;
    }
    float x = 0, y = 0;
    PLOTRI(int16_t{3}, int16_t{303}, x, y);
    EXPECT_FLOAT_EQ(x, 0.f);
    EXPECT_FLOAT_EQ(y, 25.f);
}

TEST_F(ViewTest, DegenerateBoxAndEmptyOutputArea) {
    GRFAUS(int16_t{0}, 5.f, 5.f, 5.f, 5.f);
    int16_t px0 = 0, py0 = 0;
    float sx = 0, sy = 0;
    cad::transform(px0, py0, sx, sy);
    EXPECT_FLOAT_EQ(sx, 600.f) << "an extent below 0.0001 counts as 1";
    int16_t x = 0, y = 0, w = 0, h = 0, device = 0;
    GRFPOS(int16_t{0}, x, y, w, h, device);
    // On the old area this box would give scale 8, so a scale still at 600 shows that the call
    // changed nothing.
    GRFAUS(int16_t{0}, 0.f, 0.f, 100.f, 50.f);
    cad::transform(px0, py0, sx, sy);
    EXPECT_FLOAT_EQ(sx, 600.f) << "an empty output area keeps the previous view";
}

TEST_F(ViewTest, ClipCodesAndSegmentClipping) {
    GRFAUS(int16_t{0}, 0.f, 0.f, 100.f, 50.f);
    float d = 0;
    // The codes are bits: 1 left, 2 right, 4 below, 8 above. This point is left and below, 1 + 4 =
    // 5, and its distance to the corner (0, 0) is 5.
    EXPECT_EQ(KASEKT(-3.f, -4.f, d), 5);
    EXPECT_FLOAT_EQ(d, 5.f);
    EXPECT_EQ(KASEKT(50.f, 60.f, d), 8);
    EXPECT_FLOAT_EQ(d, 10.f);
    EXPECT_EQ(KASEKT(100.f, 50.f, d), 0) << "the border is inside";
    EXPECT_EQ(d, 0.f);

    float a = 0, b = 0, c = 0, e = 0;
    int16_t status = 9;
    // AUSNIT takes each end's clip code in front of its coordinates, so the codes passed must
    // match the points.
    AUSNIT(int16_t{0}, 1.f, 2.f, int16_t{0}, 3.f, 4.f, a, b, c, e, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(a, 1.f);
    EXPECT_EQ(e, 4.f);
    // Both ends carry the left bit, so the segment cannot touch the box.
    AUSNIT(int16_t{1}, -5.f, 2.f, int16_t{1}, -3.f, 4.f, a, b, c, e, status);
    EXPECT_EQ(status, 1);
    // Crossing the box from left to right.
    AUSNIT(int16_t{1}, -10.f, 10.f, int16_t{2}, 110.f, 10.f, a, b, c, e, status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(a, 0.f);
    EXPECT_FLOAT_EQ(c, 100.f);
    // Passing the corner outside: nothing visible.
    AUSNIT(int16_t{1}, -10.f, 40.f, int16_t{8}, 10.f, 70.f, a, b, c, e, status);
    // The codes 1 and 8 share no bit, so only cutting shows the miss: at x = 0 the line is already
    // at y = 55, above the top edge at 50.
    EXPECT_GT(status, 0);
}

TEST_F(ViewTest, AttributesAndLengths) {
    GRFAUS(int16_t{0}, 0.f, 0.f, 100.f, 50.f);
    EXPECT_EQ(GRATTS(int16_t{1}), 1);
    GRATTR(int16_t{3}, int16_t{1}, int16_t{-1});
    GRATTS(int16_t{0});
    // An argument of -1 leaves that attribute as it is.
    GRATTR(int16_t{-1}, int16_t{2}, int16_t{-1});
    EXPECT_EQ(GRATTS(int16_t{6}), 2);
    EXPECT_EQ(GRATTS(int16_t{5}), 3) << "only the style changed";
    EXPECT_EQ(GRATTS(int16_t{1}), 1);
    // Brings back the attributes kept by GRATTS(0), so the style returns from 2 to 1.
    GRATTS(int16_t{-1});
    EXPECT_EQ(GRATTS(int16_t{6}), 1);
    EXPECT_EQ(GOMODE(int16_t{0x13}), 3);
    // One hex digit for each attribute: 5 is read back by query 1, 2 by query 5 (colour) and 1 by
    // query 6 (style).
    PLOCOL(int16_t{0x0125});
    EXPECT_EQ(GRATTS(int16_t{1}), 5);
    EXPECT_EQ(GRATTS(int16_t{5}), 2);
    EXPECT_EQ(GRATTS(int16_t{6}), 1);
    EXPECT_LT(PLOFAY(10.f), 0.f);
    EXPECT_GT(PIXFAY(int16_t{10}), 0.f);
    EXPECT_FLOAT_EQ(PLOFAK(10.f), 80.f);
    EXPECT_FLOAT_EQ(PIXFAK(int16_t{8}), 1.f);
    GRFAUS(int16_t{0}, 0.f, 0.f, 100.f, 50.f);
    EXPECT_EQ(GRATTS(int16_t{6}), 0) << "a view set-up resets the attributes";
}

TEST_F(ViewTest, AspectWideningAndMargins) {
    float b[4] = {0, 0, 100, 50};
    GRFSVK(b[0], b[1], b[2], b[3]);
    EXPECT_FLOAT_EQ(b[1], -12.5f);
    EXPECT_FLOAT_EQ(b[3], 62.5f);
    // A box without extent has no aspect to widen and stays as it is.
    float p[4] = {7, 7, 7, 7};
    GRFSVK(p[0], p[1], p[2], p[3]);
    EXPECT_EQ(p[0], 7.f);
    float m[4] = {0, 0, 100, 50};
    GRFENK(int16_t{0}, m[0], m[1], m[2], m[3], int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0});
    EXPECT_FLOAT_EQ(m[2], 100.f);
    GRFENK(int16_t{0}, m[0], m[1], m[2], m[3], int16_t{100}, int16_t{0}, int16_t{100}, int16_t{0});
    // Margins of 100 pixels at both sides leave 600 of the 800 for 100 units, so a pixel is 1/6
    // unit and each side grows by 100 / 6.
    EXPECT_FLOAT_EQ(m[0], -100.f / 6.f);
    EXPECT_FLOAT_EQ(m[2], 100.f + 100.f / 6.f);
}

}  // namespace
}  // namespace cad_test
