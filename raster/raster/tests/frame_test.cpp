// Frames and quadrants: grid shapes, where a pixel lands in the bottom-up
// block, untouched and uniform quadrants, the uniform test, 8-pixel
// groups, read-only rasters and stored data that does not fit its block.
#include "raster_fixture.h"

namespace {

using namespace ras_test;

class Frames : public RasterTest {};

TEST_F(Frames, QuadrantWidthsAreRoundedForTheBitCount) {
    struct Case {
        char type;
        int bits;
        int32_t qw;
        uint32_t want;
    } cases[] = {{'B', 1, 700, 704}, {'I', 4, 701, 702}, {'I', 8, 701, 701}, {'R', 24, 701, 701}, {'B', 1, 8, 8}};
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        CRaster* r = create("R" + std::to_string(i++) + ".RAL", c.type, c.bits);
        ASSERT_EQ(CRaster_CreateFrame(r, 1000, 10, c.qw, 10, nullptr), 1);
        EXPECT_EQ(CRaster_GetFrame(r, 0)->qw, c.want);
    }
}

TEST_F(Frames, TheLastColumnAndRowHoldTheRest) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 1000, 1000, 700, 700, nullptr), 1);
    CFrame* f = CRaster_GetFrame(r, 0);
    ASSERT_EQ(f->columns, 2u);
    ASSERT_EQ(f->rows, 2u);
    const uint32_t want[4][2] = {{700, 700}, {300, 700}, {700, 300}, {300, 300}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f->quads[i].width, want[i][0]) << i;
        EXPECT_EQ(f->quads[i].height, want[i][1]) << i;
    }
    EXPECT_EQ(CFrame_GetQuadrant(f, 2, 0), nullptr);
    EXPECT_EQ(R_GetLastRasError(), kRasErrOutside);
    uint8_t px[3];
    EXPECT_EQ(CFrame_GetPixel(f, 1000, 0, px), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrOutside);
}

TEST_F(Frames, PixelZeroIsTheLastRowOfTheFirstBlock) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 30, 20, 16, 16, nullptr), 1);
    ASSERT_EQ(CRaster_SetPixel(r, 0, 0, 7), 1);
    ASSERT_EQ(CRaster_SetPixel(r, 17, 18, 9), 1);
    uint8_t* b = nullptr;
    ASSERT_EQ(CRaster_GetBits(r, 0, 0, &b), 1);
    const CQuadrant* q = CFrame_GetQuadrant(CRaster_GetFrame(r, 0), 0, 0);
    EXPECT_EQ(b[(q->height - 1) * q->stride], 7);
    EXPECT_EQ(b[0], 0);
    free_velk(b);
    // Row 17 is row 1 of the second quadrant row, 4 rows high: block row 2.
    ASSERT_EQ(CRaster_GetBits(r, 1, 1, &b), 1);
    EXPECT_EQ(b[2 * 16 + 2], 9);
    free_velk(b);
    EXPECT_EQ(r->changed, 1);
}

TEST_F(Frames, UntouchedQuadrantsSaveUniformInTheBackgroundOfSaveTime) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 32, 16, 16, 16, nullptr), 1);
    ASSERT_EQ(CRaster_SetPixel(r, 0, 0, 1), 1);
    raster::set_background(r, 5);
    // Mend: an untouched quadrant reads as the background of now, as it is saved.
    EXPECT_EQ(pixel(r, 0, 3, 20), 5u);
    ASSERT_EQ(CRaster_Save(r), 1);
    CFrame* f = CRaster_GetFrame(r, 0);
    EXPECT_EQ(f->quads[1].state, kQuadUniform);
    const Bytes bytes = file("A.RAL");
    EXPECT_EQ(u32(bytes, f->quad_table + 8), 0u);
    EXPECT_EQ(u32(bytes, f->quad_table + 12), 0u);
    EXPECT_EQ(bytes[f->color_table + 1], 5);
    destroy(r);
    r = open("A.RAL");
    EXPECT_EQ(pixel(r, 0, 3, 20), 5u);
    EXPECT_EQ(pixel(r, 0, 0, 0), 1u);
    EXPECT_EQ(pixel(r, 0, 0, 1), 0u);
}

TEST_F(Frames, TrueColourFromARedBackground) {
    CRaster* r = create("A.RAL", 'R', 24);
    raster::set_background(r, 0x0000FF);
    ASSERT_EQ(CRaster_CreateFrame(r, 10, 10, 10, 10, nullptr), 1);
    EXPECT_EQ(pixel(r, 0, 4, 4), 0x0000FFu);  // not resident: its colour
    ASSERT_EQ(CRaster_SetPixel(r, 1, 1, 0x00FF00), 1);
    uint8_t px[3];
    ASSERT_EQ(CQuadrant_GetPixel(CFrame_GetQuadrant(CRaster_GetFrame(r, 0), 0, 0), 9, 9, px), 1);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(pixel(r, 0, 1, 1), 0x00FF00u);
}

TEST_F(Frames, UniformTestLooksAtEveryPixelOfTheWidth) {
    CRaster* r = create("A.RAL", 'B', 1);
    ASSERT_EQ(CRaster_CreateFrame(r, 12, 2, 16, 2, nullptr), 1);
    CQuadrant* q = CFrame_GetQuadrant(CRaster_GetFrame(r, 0), 0, 0);
    ASSERT_EQ(q->width, 12u);
    ASSERT_EQ(CRaster_SetPixel(r, 1, 9, 1), 1);
    EXPECT_EQ(CQuadrant_IsRealMonoColor(q), 0);
    ASSERT_EQ(CRaster_SetPixel(r, 1, 9, 0), 1);
    EXPECT_EQ(CQuadrant_IsRealMonoColor(q), 1);
    // Padding bits beyond the width do not count.
    q->bits[1] |= 0x0F;
    EXPECT_EQ(CQuadrant_IsRealMonoColor(q), 1);
}

TEST_F(Frames, AQuadrantThatBecomesUniformGivesUpItsArea) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 16, 16, 16, 16, nullptr), 1);
    for (int x = 0; x < 16; ++x) ASSERT_EQ(CRaster_SetPixel(r, 3, x, static_cast<uint32_t>(x * 5)), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    CQuadrant* q = CFrame_GetQuadrant(CRaster_GetFrame(r, 0), 0, 0);
    const uint32_t offset = q->offset, size = q->size;
    ASSERT_NE(offset, 0u);
    for (int x = 0; x < 16; ++x) ASSERT_EQ(CRaster_SetPixel(r, 3, x, 0), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    EXPECT_EQ(q->state, kQuadUniform);
    EXPECT_EQ(q->offset, 0u);
    EXPECT_EQ(q->size, 0u);
    // Its old area is free again once the header was written.
    EXPECT_EQ(CRaster_AllocFileArea(r, size), offset);
    const Bytes bytes = file("A.RAL");
    EXPECT_EQ(bytes[CRaster_GetFrame(r, 0)->color_table], 0);
}

TEST_F(Frames, EightPixelGroups) {
    CRaster* r = create("A.RAL", 'B', 1);
    ASSERT_EQ(CRaster_CreateFrame(r, 20, 4, 16, 4, nullptr), 1);
    ASSERT_EQ(CRaster_Set8Pixels(r, 1, 8, 0xA5), 1);
    uint8_t b = 0;
    ASSERT_EQ(CRaster_Get8Pixels(r, 1, 8, &b), 1);
    EXPECT_EQ(b, 0xA5);
    // Not a multiple of 8: pixel by pixel, first pixel in the top bit;
    // pixels past the quadrant (16 and up) are left alone.
    ASSERT_EQ(CRaster_Set8Pixels(r, 2, 12, 0xF0), 1);
    for (int x = 12; x < 16; ++x) EXPECT_EQ(pixel(r, 0, 2, x), 1u) << x;
    EXPECT_EQ(pixel(r, 0, 2, 16), 0u);
    ASSERT_EQ(CRaster_Get8Pixels(r, 1, 4, &b), 1);
    EXPECT_EQ(b, 0x0A);
    CRaster* r8 = create("B.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r8, 8, 8, 8, 8, nullptr), 1);
    EXPECT_EQ(CRaster_Get8Pixels(r8, 0, 0, &b), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrBits);
}

TEST_F(Frames, ReadOnlyRastersTakeNoPixels) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 8, 8, 8, 8, nullptr), 1);
    ASSERT_EQ(CRaster_SetPixel(r, 1, 1, 3), 1);
    ASSERT_EQ(CRaster_Close(r), 1);
    destroy(r);
    ASSERT_EQ(plat::file_set_attributes(path("A.RAL"), plat::kAttrReadOnly), 0);
    r = open("A.RAL");
    EXPECT_EQ(r->writable, 0);
    CQuadrant* q = CFrame_GetQuadrant(CRaster_GetFrame(r, 0), 0, 0);
    EXPECT_EQ(CQuadrant_SetPixel(q, 0, 0, 4), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrReadOnly);
    EXPECT_EQ(pixel(r, 0, 1, 1), 3u);
}

// Mend: packed bytes longer than the block are a damaged file, never
// copied over the block's end.
TEST_F(Frames, StoredDataLongerThanTheBlockIsAFormatError) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 16, 16, 16, 16, nullptr), 1);
    for (int x = 0; x < 16; ++x) ASSERT_EQ(CRaster_SetPixel(r, 0, x, static_cast<uint32_t>(x)), 1);
    ASSERT_EQ(CRaster_Close(r), 1);
    const uint32_t table = CRaster_GetFrame(r, 0)->quad_table;
    destroy(r);
    // The entry points at 257 bytes appended to the file.
    Bytes bytes = file("A.RAL");
    velk::put_le32(&bytes[table], 16 * 16 + 1);
    velk::put_le32(&bytes[table + 4], static_cast<uint32_t>(bytes.size()));
    bytes.resize(bytes.size() + 16 * 16 + 1, 7);
    put_file("A.RAL", bytes);
    r = open("A.RAL");
    uint8_t px[3];
    EXPECT_EQ(CRaster_GetPixel(r, 0, 0, px), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrFormat);
    // A refused open makes no quadrant: nothing to look into then.
    const CQuadrant* q = CFrame_GetQuadrant(CRaster_GetFrame(r, 0), 0, 0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->bits, nullptr);
}

}  // namespace
