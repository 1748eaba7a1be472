// Pixel commands on the active raster and the sheet test.
#include <cmath>

#include "imgsite_fixture.h"

namespace {

using namespace imgsite_test;

class ImgSitePixels : public ImgSiteTest {
  protected:
    // The active raster in a raster program: 20 x 10 pixels of one metre
    // from (0, 10), every pixel `fill`, pixel (2, 3) `odd`.
    int32_t active(char type, int bits, uint32_t fill, uint32_t odd) {
        make("P.RAL", type, bits, 20, 10, 0, 10, fill);
        const int32_t h = R_OpenRaster("P.RAL");
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return nothing.
        EXPECT_EQ(R_SetPixel(h, 2, 3, odd), 1);
        EXPECT_EQ(R_CloseRaster(h), 1);
        program("PELTAR  ");
        activate("P.RAL");
        return GET_HAND("P.RAL");
    }
    // Packs the bytes with the first one lowest: 3, 2, 1 gives 0x010203. In an 8-bit raster only
    // the first byte is filled, so the result is the palette index.
    static uint32_t pixel(int32_t h, int32_t row, int32_t column) {
        uint8_t p[3] = {};
        EXPECT_EQ(R_GetPixel(h, row, column, p), 1);
        return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    }
};

// Graphic point of the centre of pixel (row, column) of the active raster.
float gx(int32_t column) { return static_cast<float>(column) + 0.5f; }
// Rows count downwards from the top edge at 10 while y grows upwards: row 2 has its centre at 7.5.
float gy(int32_t row) { return 10.0f - static_cast<float>(row) - 0.5f; }

// Mode 0 reads a pixel, mode 1 sets that one pixel, and mode 2 changes its colour everywhere. In
// an indexed raster mode 2 touches no pixel: pixel (0, 0) has index 5, so entry 5 takes over the
// colour of entry 40.
TEST_F(ImgSitePixels, ColourChangeOfIndexedRasterIsOnePaletteEntry) {
    const int32_t h = active('I', 8, 5, 9);
    ASSERT_GE(h, 0);
    int16_t r = 0, g = 0, b = 0, index = 0;
    EXPECT_EQ(RAL_PIXC(int16_t{0}, gx(3), gy(2), r, g, b, index), 0);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(RAL_PIXC(int16_t{0}, gx(30), gy(2), r, g, b, index), -1);  // outside
    for (int16_t bad : {int16_t{256}, int16_t{-1}}) {
        index = bad;
        EXPECT_EQ(RAL_PIXC(int16_t{2}, gx(0), gy(0), r, g, b, index), -1);
    }
    index = 40;
    EXPECT_EQ(RAL_PIXC(int16_t{2}, gx(0), gy(0), r, g, b, index), 0);
    uint8_t p[768];
    ASSERT_EQ(RAL_PAL(p), 0);
    // Entry 5 starts at byte 3 * 5 = 15 and now holds entry 40, which is (40, 255 - 40, 40 / 2).
    EXPECT_EQ(std::vector<int>({p[15], p[16], p[17]}), std::vector<int>({40, 215, 20}));
    // The index itself stays 5; only the colour behind it has changed.
    EXPECT_EQ(pixel(h, 0, 0), 5u);
    EXPECT_EQ(pixel(h, 2, 3), 9u);
    // Mode 1 writes the index into the pixel at row 1, column 4.
    index = 7;
    EXPECT_EQ(RAL_PIXC(int16_t{1}, gx(4), gy(1), r, g, b, index), 0);
    EXPECT_EQ(pixel(h, 1, 4), 7u);
}

TEST_F(ImgSitePixels, ColourChangeOfTrueColourRasterIsEveryPixelOfIt) {
    // Red is the lowest byte of a pixel value, so 0x010203 reads back as red 3, green 2, blue 1.
    const uint32_t grey = 0x405060, odd = 0x010203;
    const int32_t h = active('R', 24, grey, odd);
    ASSERT_GE(h, 0);
    int16_t r = 0, g = 0, b = 0, index = 0;
    EXPECT_EQ(RAL_PIXC(int16_t{0}, gx(3), gy(2), r, g, b, index), 0);
    EXPECT_EQ(std::vector<int16_t>({r, g, b}), std::vector<int16_t>({3, 2, 1}));
    // The new colour, which as a pixel value is 0xCCBBAA.
    r = 0xAA;
    g = 0xBB;
    b = 0xCC;
    EXPECT_EQ(RAL_PIXC(int16_t{2}, gx(7), gy(7), r, g, b, index), 0);
    // There is no palette to change here, so each of the 199 grey pixels must have been rewritten,
    // while the odd one keeps its value.
    for (int32_t row = 0; row < 10; ++row)
        for (int32_t c = 0; c < 20; ++c)
            ASSERT_EQ(pixel(h, row, c), row == 2 && c == 3 ? odd : 0xCCBBAAu) << row << " " << c;
}

TEST_F(ImgSitePixels, PixelTestsAndMessages) {
    EXPECT_EQ(RAL_PIAK(int16_t{3}, gx(0), gy(0)), -1);  // no raster
    EXPECT_EQ(RAL_IS_RO(int16_t{1}), 1);
    active('I', 8, 0, 9);
    // The answer is 2 for a pixel that is not background, 1 for one of the background index 0 and
    // 0 for a point outside the raster.
    EXPECT_EQ(RAL_PIAK(int16_t{0}, gx(3), gy(2)), 2);
    EXPECT_EQ(RAL_PIAK(int16_t{0}, gx(0), gy(0)), 1);
    EXPECT_EQ(RAL_PIAK(int16_t{0}, gx(40), gy(0)), 0);
    EXPECT_TRUE(messages_.empty());
    // Mode 3 gives the same answers but also tells the user: 9240 for a background pixel, 9244 for
    // a point outside.
    EXPECT_EQ(RAL_PIAK(int16_t{3}, gx(0), gy(0)), 1);
    EXPECT_EQ(RAL_PIAK(int16_t{3}, gx(40), gy(0)), 0);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0].first, 9240);
    EXPECT_EQ(messages_[1].first, 9244);
    EXPECT_EQ(RAL_IS_RO(int16_t{1}), 0);
    // The background taken from a pixel.
    EXPECT_EQ(RAL_TRAF(gx(3), gy(2)), 0);
    // Index 9 is now the background, so the answers for the two pixels have changed places.
    EXPECT_EQ(RAL_PIAK(int16_t{0}, gx(3), gy(2)), 1);
    EXPECT_EQ(RAL_PIAK(int16_t{0}, gx(0), gy(0)), 2);
}

TEST_F(ImgSitePixels, SheetMeetsRaster) {
    make("S.RAL", 'I', 8, 100, 50, 1000, 2050);  // 1000..1100 x 2000..2050
    const double pi = std::acos(-1.0);
    // A sheet starts at its corner (x, y) and turns about it counterclockwise. After a quarter
    // turn its height runs towards smaller x: from 1110 a height of 5 reaches 1105, beside the
    // raster's edge at 1100, while from 1105 a height of 10 reaches 1095 and meets it.
    const struct {
        double x, y, w, h, angle;
        int16_t meets;
    } cases[] = {
        {1040, 2010, 10, 10, 0.3, 1},                                     // wholly inside the raster
        {900, 1900, 400, 300, 0, 1},                                      // the raster wholly inside the sheet
        {1090, 2040, 50, 50, 0, 1},                                       // over a corner
        {1200, 2000, 10, 10, 0, 0},                                       // beside it
        {1110, 2000, 30, 5, pi / 2, 0}, {1105, 2000, 30, 10, pi / 2, 1},  // turned a quarter: reaches back to x = 1095
    };
    for (const auto& c : cases)
        EXPECT_EQ(RAL_DRIN2("S.RAL", c.x, c.y, c.w, c.h, c.angle), c.meets) << c.x << " " << c.y;
    EXPECT_EQ(RAL_DRIN(1040, 2010, 10, 10, 0), 0);  // no active raster
    // A file that does not exist counts as not meeting the sheet, not as an error.
    EXPECT_EQ(RAL_DRIN2("NONE.RAL", 1040, 2010, 10, 10, 0), 0);
    // RAL_DRIN2 works on a named file and must close what it opened for the test.
    EXPECT_EQ(open_rasters(), 0);
    program("PELTAR  ");
    activate("S.RAL");
    ASSERT_GE(GET_HAND("S.RAL"), 0);
    EXPECT_EQ(RAL_DRIN(1040, 2010, 10, 10, 0), 1);
}

}  // namespace

namespace {

using namespace imgsite_test;

class ImgSiteDisplays : public ImgSiteTest {};

TEST_F(ImgSiteDisplays, TwoColourFieldColours) {
    // Palette entry i = (i, 255 - i, i / 2); background index 0.
    make("TWO.RAL", 'B', 1, 16, 16, 0, 16);
    make("GREY.RAL", 'I', 8, 16, 16, 0, 16);
    int16_t r = -1, g = -1, b = -1;
    // Field 0 gives the colour of the background entry, field 1 that of the other entry, here (1,
    // 254, 0) because 1 / 2 is cut to 0.
    EXPECT_EQ(RAL_FARN(int16_t{0}, "TWO.RAL", r, g, b), 0);
    EXPECT_EQ(std::vector<int16_t>({r, g, b}), std::vector<int16_t>({0, 255, 0}));
    EXPECT_EQ(RAL_FARN(int16_t{1}, "TWO.RAL", r, g, b), 0);
    EXPECT_EQ(std::vector<int16_t>({r, g, b}), std::vector<int16_t>({1, 254, 0}));
    // An 8-bit raster has no pair of colours to ask for and is refused like a missing file.
    EXPECT_EQ(RAL_FARN(int16_t{1}, "GREY.RAL", r, g, b), -1);
    EXPECT_EQ(RAL_FARN(int16_t{1}, "NONE.RAL", r, g, b), -1);
    EXPECT_EQ(open_rasters(), 0);
}

// The status line names the active raster in the raster programs and only
// the program otherwise, or once the raster is no longer active.
TEST_F(ImgSiteDisplays, StatusLineNamesTheProgramAndTheActiveRaster) {
    make("S.RAL", 'I', 8, 16, 16, 0, 16);
    const int16_t w = cad::layout().status;
    ASSERT_GT(w, 0);
    // Draws the status line anew on each call and joins its three rows, so a text may stand in
    // whichever row it likes.
    const auto shown = [w] {
        RAB_STAZ();
        std::string all;
        for (int r = 0; r < 3; ++r) all += row_text(w, r);
        return all;
    };
    program("KORBIN  ");
    activate("S.RAL");
    std::string all = shown();
    EXPECT_NE(all.find("KORBIN"), std::string::npos) << all;
    EXPECT_NE(all.find("aktives Bild: S.RAL"), std::string::npos) << all;
    char none[kImgNameSize] = {};
    // Mode 2 takes the active raster away; the program's name must stay in the line.
    ASSERT_EQ(RAL_AKTI(int16_t{2}, none), 0);
    all = shown();
    EXPECT_NE(all.find("KORBIN"), std::string::npos) << all;
    EXPECT_EQ(all.find("aktives Bild"), std::string::npos) << all;
    // Here a raster is active, yet the line shows the program only.
    program("MORVANT ");
    activate("S.RAL");
    all = shown();
    EXPECT_NE(all.find("MORVANT"), std::string::npos) << all;
    EXPECT_EQ(all.find("aktives Bild"), std::string::npos) << all;
}

}  // namespace
