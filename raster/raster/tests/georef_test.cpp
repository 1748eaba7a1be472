// Pixels of frame 0 and world positions, both ways.
#include "handle_fixture.h"

namespace {

using ras_test::HandleTest;

// Checks the conversion between pixels of frame 0 and world positions through the handle
// functions. The fixture opens a raster with a frame 200 pixels wide and 100 high but no geometry,
// so a test has to set one before conversions can succeed.
class RasterGeoref : public HandleTest {
  protected:
    void SetUp() override {
        HandleTest::SetUp();
        h_ = create("geo.ral", 'I', 8);
        ASSERT_EQ(R_CreateFrame(h_, 200, 100, 64, 64), 1);
    }
    int32_t h_ = -1;
};

// The image spans 100 x 50 units from its upper-left corner (1000, 2000), so a pixel is 0.5 wide
// and high. A pixel's position is its centre: column 199 gives 1000 + 199.5 * 0.5 = 1099.75, and y
// falls as rows go down.
TEST_F(RasterGeoref, PixelsAndPositionsBothWays) {
    ASSERT_EQ(R_SetGeometry(h_, 1000, 2000, 100, 50), 1);
    double x = 0, y = 0;
    ASSERT_EQ(R_Pix2geo(h_, 0, 0, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 1000.25);
    EXPECT_DOUBLE_EQ(y, 1999.75);
    ASSERT_EQ(R_Pix2geo(h_, 99, 199, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 1099.75);
    EXPECT_DOUBLE_EQ(y, 1950.25);

    struct Case {
        double x, y;
        int32_t result, row, column;
    };
    // Pixels are found by rounding down: 1049.9 is 49.9 / 0.5 = 99.8, column 99. On the far edges
    // the result can equal the width or height, so a caller must check it before using it as an
    // index.
    const Case cases[] = {
        {1000.25, 1999.75, 1, 0, 0}, {1000, 2000, 1, 0, 0},  // the upper-left corner belongs to the image
        {1100, 1950, 1, 100, 200},                           // the lower-right one too: one past the last pixel
        {1049.9, 1975.1, 1, 49, 99}, {999.9, 1990, 0, -1, -1},  {1100.1, 1990, 0, -1, -1},
        {1050, 2000.1, 0, -1, -1},   {1050, 1949.9, 0, -1, -1},
    };
    for (const Case& c : cases) {
        R_SetLastRasError(77);
        int32_t row = -1, column = -1;
        EXPECT_EQ(R_Geo2pix(h_, c.x, c.y, &row, &column), c.result) << c.x << " " << c.y;
        EXPECT_EQ(row, c.row) << c.x << " " << c.y;
        EXPECT_EQ(column, c.column) << c.x << " " << c.y;
        EXPECT_EQ(R_GetLastRasError(), 77) << "no code either way";
    }
    EXPECT_DOUBLE_EQ(CFrame_XMetersPerPixel(R_GetFrame(h_, 0)), 0.5);
    EXPECT_DOUBLE_EQ(CFrame_YMetersPerPixel(R_GetFrame(h_, 0)), 0.5);
}

TEST_F(RasterGeoref, WithoutGeometryOrFrame) {
    double x = 0, y = 0;
    int32_t row = 0, column = 0;
    EXPECT_EQ(R_Pix2geo(h_, 0, 0, &x, &y), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoGeometry);
    R_SetLastRasError(77);
    EXPECT_EQ(R_Geo2pix(h_, 1, 0, &row, &column), 0);
    EXPECT_EQ(R_GetLastRasError(), 77) << "outside the empty image: no code";
    // With no geometry the image is empty at (0, 0). That point passes the inclusive edge test and
    // only then meets the missing geometry.
    EXPECT_EQ(R_Geo2pix(h_, 0, 0, &row, &column), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoGeometry) << "at the origin";
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrNoGeometry);

    const int32_t bare = create("bare.ral", 'I', 8);
    ASSERT_EQ(R_SetGeometry(bare, 0, 10, 10, 10), 1);
    EXPECT_EQ(R_Pix2geo(bare, 0, 0, &x, &y), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoFrame);
    EXPECT_EQ(R_Geo2pix(bare, 5, 5, &row, &column), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoFrame);
}

}  // namespace
