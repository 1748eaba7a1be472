// The handle interface: slots, failures of creating and opening, handle
// checks, the converter's calling order read back, and the routines whose
// effect reaches the file only through a save.
#include <filesystem>
#include <functional>

#include "handle_fixture.h"

namespace {

using ras_test::HandleTest;
using ras_test::pixel_of;

using RasterHandles = HandleTest;

// Both failures come before the slots are filled: if either kept its slot, the loop below would
// not be handed 0, 1, 2 and so on in order, and its ASSERT would stop the test.
TEST_F(RasterHandles, AllSlotsUsedRefusesBothWaysAndFailuresKeepNoSlot) {
    // Type and bits that do not match: no slot stays used.
    EXPECT_EQ(R_CreateRaster(path("bad.ral").c_str(), 'B', 8), -1);
    // A failure leaves two codes: R_GetLastRasError says at the handle level that the call failed,
    // getEXCEPTION_CODE holds the cause beneath it.
    EXPECT_EQ(R_GetLastRasError(), kRasErrFailed);
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrOutside);
    EXPECT_EQ(R_OpenRaster(path("missing.ral").c_str()), -1);
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrOpen);
    for (int i = 0; i < kRasterSlots; ++i) ASSERT_EQ(create("r" + std::to_string(i) + ".ral", 'B', 1), i);
    ASSERT_EQ(R_CloseRaster(7), 1);
    ASSERT_EQ(create("more.ral", 'B', 1), 7) << "the first free slot is taken";
    EXPECT_EQ(R_CreateRaster(path("full.ral").c_str(), 'B', 1), -1);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoSlot);
    EXPECT_FALSE(std::filesystem::exists(path("full.ral"))) << "nothing is created without a slot";
    // The refused create has just left kRasErrNoSlot, so the code is cleared first; otherwise the
    // check after the open would pass on the old value.
    R_SetLastRasError(0);
    // r0.ral is still open in slot 0, yet the expected code is the missing slot and not the double
    // opening: the search for a slot comes before the file is touched.
    EXPECT_EQ(R_OpenRaster(path("r0.ral").c_str()), -1);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoSlot);
}

TEST_F(RasterHandles, TheSameFileIsOpenedOnlyOnce) {
    make_indexed("a.ral", 4, 4, 4, 4, [](int, int) { return 1; });
    const int32_t first = open("a.ral");
    EXPECT_EQ(R_OpenRaster(path("a.ral").c_str()), -1);
    EXPECT_EQ(R_GetLastRasError(), kRasErrFailed);
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrOpen);
    EXPECT_EQ(pixel_of(first, 3, 3), 1u) << "the first handle still reads";
}

TEST_F(RasterHandles, EveryRoutineChecksItsHandle) {
    // Six rasters take handles 0 to 5 and the last is closed again. That gives the loop below a
    // handle that is in range but empty, while 4 stays open for the check at the end.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(create("h" + std::to_string(i) + ".ral", 'I', 8), i);
    ASSERT_EQ(R_CloseRaster(5), 1);
    double d = 0;
    int32_t n = 0;
    uint32_t u = 0;
    uint8_t b[86] = {};
    // Every entry is brought to int64_t, pointers included, so that one comparison with 0 covers
    // both a failed status and a null pointer.
    const std::pair<const char*, std::function<int64_t(int32_t)>> routines[] = {
        {"CloseRaster", [](int32_t h) { return R_CloseRaster(h); }},
        {"SaveRaster", [](int32_t h) { return R_SaveRaster(h); }},
        {"CreateFrame", [](int32_t h) { return R_CreateFrame(h, 8, 8, 8, 8); }},
        {"GetFrame", [](int32_t h) { return reinterpret_cast<intptr_t>(R_GetFrame(h, 0)); }},
        {"GetFileHeader", [&](int32_t h) { return R_GetFileHeader(h, b); }},
        {"GetFileSize", [&](int32_t h) { return R_GetFileSize(h, &u); }},
        {"IsOK", [](int32_t h) { return R_IsOK(h); }},
        {"GetGeometry", [&](int32_t h) { return R_GetGeometry(h, &d, &d, &d, &d); }},
        {"SetDPI", [](int32_t h) { return R_SetDPI(h, 72); }},
        {"SetBackground", [](int32_t h) { return R_SetBackground(h, 3); }},
        {"SetPixel", [](int32_t h) { return R_SetPixel(h, 0, 0, 1); }},
        {"GetBits", [](int32_t h) { return reinterpret_cast<intptr_t>(R_GetBits(h, 0, 0)); }},
        {"Purge", [](int32_t h) { return R_Purge(h, 0, 0, 0); }},
        {"SetClipRegion", [](int32_t h) { return R_SetClipRegion(h, 0, 0, 9, 9); }},
        {"Pix2geo", [&](int32_t h) { return R_Pix2geo(h, 0, 0, &d, &d); }},
        {"Geo2pix", [&](int32_t h) { return R_Geo2pix(h, 0, 0, &n, &n); }},
        {"PaintRaster75", [](int32_t h) { return R_PaintRaster75(h, 0, 0, 1, 1); }},
    };
    for (const auto& [name, call] : routines) {
        for (const auto& [handle, code] : {std::pair{100, kRasErrHandle}, {-1, kRasErrHandle}, {5, kRasErrNotOpen}}) {
            // The code is cleared before each call; a routine that refused the handle without
            // setting a code would otherwise pass on what the previous one left.
            R_SetLastRasError(0);
            EXPECT_EQ(call(handle), 0) << name << " " << handle;
            EXPECT_EQ(R_GetLastRasError(), code) << name << " " << handle;
        }
    }
    // Creating answers -1 and not 0 on failure, because 0 is a valid handle.
    EXPECT_EQ(R_CreateRaster(nullptr, 'I', 8), -1);
    // The open handle must still answer 1 after all the refused calls, which also shows that the
    // zeros of IsOK above depend on the handle.
    EXPECT_EQ(R_IsOK(4), 1);
    EXPECT_EQ(R_GetLogicalPalette(), 0);
    EXPECT_EQ(R_PaintRaster(), 0);
}

TEST_F(RasterHandles, NegativePixelPositionsFailWithoutACode) {
    const int32_t h = create("a.ral", 'I', 8);
    ASSERT_EQ(R_CreateFrame(h, 10, 10, 4, 4), 1);
    // 77 is only a marker. Negative positions return 0 and leave it standing, so a caller can't
    // learn of them from the code; positions past the far edge do set kRasErrOutside.
    R_SetLastRasError(77);
    uint8_t px[3];
    EXPECT_EQ(R_SetPixel(h, -1, 0, 1), 0);
    EXPECT_EQ(R_SetPixel(h, 0, -1, 1), 0);
    EXPECT_EQ(R_GetPixel(h, -1, 0, px), 0);
    EXPECT_EQ(R_Set8Pixels(h, 0, -8, 1), 0);
    EXPECT_EQ(R_GetLastRasError(), 77);
    // The frame is 10 x 10, so 9 is the last valid row or column and 10 the first one outside.
    EXPECT_EQ(R_SetPixel(h, 10, 0, 1), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrOutside);
    EXPECT_EQ(R_GetPixel(h, 0, 10, px), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrOutside);
}

TEST_F(RasterHandles, FramesFailWithSixAndTheCause) {
    const int32_t h = create("a.ral", 'I', 8);
    // The raster exists but has no frame yet, which is a failure of its own and not a position
    // outside.
    EXPECT_EQ(R_SetPixel(h, 0, 0, 1), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoFrame);
    // The shifts give frames of 16, 8, 4 and 2 pixels a side, which uses up all four places; the
    // fifth call is refused whatever its size.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(R_CreateFrame(h, 16 >> i, 16 >> i, 4, 4), 1);
    EXPECT_EQ(R_CreateFrame(h, 2, 2, 4, 4), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrFailed);
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrFourFrames);
    EXPECT_NE(R_GetFrame(h, 3), nullptr);
    EXPECT_EQ(R_GetFrame(h, 4), nullptr);
    uint8_t entry[kFrameEntrySize];
    ASSERT_EQ(R_GetFrameHeader(h, 1, entry), 1);
    // Frame 1 was made with 16 >> 1 = 8 pixels a side, and the little-endian word at offset 8 of
    // its entry must say so.
    EXPECT_EQ(velk::get_le32(entry + 8), 8u);
    EXPECT_EQ(R_GetFrameHeader(h, 4, entry), 0);
}

// The converter's order of calls, for every kind of raster, read back field
// by field and pixel by pixel after reopening.
TEST_F(RasterHandles, TheConvertersCallingOrderComesBack) {
    struct Case {
        char type;
        int bits;
        uint32_t mask;  // of the pixel values
    };
    const Case cases[] = {{'B', 1, 1}, {'I', 4, 0xF}, {'I', 8, 0xFF}, {'R', 24, 0xFFFFFF}};
    // The size is no multiple of the 16 x 8 quadrants: 37 = 2 * 16 + 5 and 23 = 2 * 8 + 7. The
    // last column and row of quadrants are therefore only partly covered and get tested too.
    const int32_t w = 37, h = 23;
    // The unsigned products may wrap, which is well defined, and the mask cuts the result to the
    // pixel's bits. Pixel (0, 1) gives 40503 = 0x9E37, so 0x37 at 8 bits, 7 at 4 bits and 1 at 1
    // bit.
    auto value = [](int y, int x, uint32_t mask) { return (uint32_t(y) * 2654435761u ^ uint32_t(x) * 40503u) & mask; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string name = "conv" + std::to_string(c.bits) + ".ral";
        int32_t r = create(name, c.type, c.bits);
        // The date is longer than its eight characters on purpose: the header read back below must
        // hold "01.02.99" and end there, without the "xyz".
        ASSERT_EQ(R_SetDateTime(r, "01.02.99xyz", "12:34:56"), 1);
        ASSERT_EQ(R_CreateFrame(r, w, h, 16, 8), 1);
        ASSERT_EQ(R_SetGeometry(r, 1000.5, 2000.25, 74, 46), 1);
        ASSERT_EQ(R_SetBackground(r, 0x030201 & c.mask), 1);
        // 5 goes in, but the header is expected to give back 1: the field is kept as a flag, not
        // as the number passed.
        ASSERT_EQ(R_SetTransparent(r, 5), 1);
        ASSERT_EQ(R_SetFasten(r, 1), 1);
        ASSERT_EQ(R_SetDPI(r, 400), 1);
        uint8_t triples[768];
        for (int i = 0; i < 768; ++i) triples[i] = static_cast<uint8_t>(i * 7);
        // A palette belongs to rasters of up to 8 bits; at 24 bits the call must fail with
        // kRasErrBits and the sequence goes on without one.
        ASSERT_EQ(R_SetPalette(r, triples), c.bits <= 8 ? 1 : 0);
        if (c.bits == 24) {
            EXPECT_EQ(R_GetLastRasError(), kRasErrBits);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(R_SetPixel(r, y, x, value(y, x, c.mask)), 1);
        ASSERT_EQ(R_CloseRaster(r), 1);
        EXPECT_EQ(R_IsOK(r), 0);

        r = open(name);
        ASSERT_GE(r, 0);
        EXPECT_EQ(R_IsWritable(r), 1);
        uint8_t hdr[kRasterHeaderSize];
        ASSERT_EQ(R_GetFileHeader(r, hdr), 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(hdr + kHdrDate)), "01.02.99");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(hdr + kHdrTime)), "12:34:56");
        EXPECT_EQ(velk::get_le16(hdr + kHdrTransparent), 1);
        EXPECT_EQ(velk::get_le16(hdr + kHdrFasten), 1);
        EXPECT_EQ(velk::get_le16(hdr + kHdrDpi), 400);
        EXPECT_EQ(hdr[kHdrType], static_cast<uint8_t>(c.type));
        EXPECT_EQ(hdr[kHdrBackground] | hdr[kHdrBackground + 1] << 8 | hdr[kHdrBackground + 2] << 16,
                  static_cast<int>(0x030201 & c.mask));
        double g[4];
        ASSERT_EQ(R_GetGeometry(r, &g[0], &g[1], &g[2], &g[3]), 1);
        EXPECT_EQ(g[0], 1000.5);
        EXPECT_EQ(g[1], 2000.25);
        EXPECT_EQ(g[2], 74);
        EXPECT_EQ(g[3], 46);
        if (c.bits <= 8) {
            uint8_t back[768] = {};
            ASSERT_EQ(R_GetPalette(r, back), 1);
            // Only the entries the raster can use are compared, three bytes each: 3 << 1 = 6 bytes
            // at 1 bit, 48 at 4 bits and 768 at 8 bits.
            EXPECT_EQ(std::memcmp(back, triples, 3u << c.bits), 0);
            // Colour 1 is bytes 3 to 5 of the palette, 21, 28 and 35, put together with the first
            // byte lowest: 0x231C15.
            EXPECT_EQ(R_ResolveRGB(r, 1), uint32_t(triples[3] | triples[4] << 8 | triples[5] << 16));
        } else {
            // Without a palette the pixel value is itself the colour, and just its top byte is
            // dropped.
            EXPECT_EQ(R_ResolveRGB(r, 0x12345678), 0x345678u);
        }
        // Mismatches are counted and checked once, so a broken kind of raster gives one failure
        // instead of up to 37 * 23 = 851.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) wrong += pixel_of(r, y, x) != value(y, x, c.mask);
        EXPECT_EQ(wrong, 0);
        // pixel_of answers a refused read with 0xFFFFFFFF, which no pixel can be mistaken for,
        // since three bytes reach 0xFFFFFF at most.
        EXPECT_EQ(pixel_of(r, h, 0), 0xFFFFFFFFu);
        EXPECT_EQ(R_GetLastRasError(), kRasErrOutside);
        EXPECT_EQ(pixel_of(r, 0, w), 0xFFFFFFFFu);
        EXPECT_EQ(R_GetLastRasError(), kRasErrOutside);
        ASSERT_EQ(R_CloseRaster(r), 1);
    }
}

TEST_F(RasterHandles, DateAndTimeReachTheFileOnlyThroughASave) {
    make_indexed("a.ral", 4, 4, 4, 4, [](int, int) { return 2; });
    // Reads the eight bytes from the file itself, so the result does not depend on what an open
    // raster holds in memory.
    auto stored_date = [&] {
        const ras_test::Bytes f = file("a.ral");
        return std::string(reinterpret_cast<const char*>(f.data() + kHdrDate), 8);
    };
    int32_t h = open("a.ral");
    // Setting date and time does not mark the raster as changed, so the close has nothing to write
    // and the new date is lost. The second pass calls R_SaveRaster, which writes it regardless.
    ASSERT_EQ(R_SetDateTime(h, "31.12.98", "23:59:00"), 1);
    ASSERT_EQ(R_CloseRaster(h), 1);
    EXPECT_NE(stored_date(), "31.12.98") << "an unchanged raster is not saved";
    h = open("a.ral");
    ASSERT_EQ(R_SetDateTime(h, "31.12.98", "23:59:00"), 1);
    ASSERT_EQ(R_SaveRaster(h), 1);
    EXPECT_EQ(stored_date(), "31.12.98");
    ASSERT_EQ(R_CloseRaster(h), 1);
}

TEST_F(RasterHandles, BitsComeAsACopyAndGoInWhole) {
    // Each pixel holds its own position, 0 to 63, so a value read back tells where it came from.
    make_indexed("a.ral", 8, 8, 4, 4, [](int y, int x) { return y * 8 + x; });
    const int32_t h = open("a.ral");
    // Quadrant (1, 0) covers raster rows 4 to 7 and columns 0 to 3.
    uint8_t* copy = R_GetBits(h, 1, 0);
    ASSERT_NE(copy, nullptr);
    // Rows run bottom up: block row 0 is raster row 7.
    EXPECT_EQ(copy[0], 7 * 8 + 0);
    copy[0] = 200;
    EXPECT_EQ(pixel_of(h, 7, 0), 56u) << "the copy is the caller's";
    ASSERT_EQ(R_SetBits(h, 1, 0, copy), 1);
    EXPECT_EQ(pixel_of(h, 7, 0), 200u);
    // The block stays the caller's even after R_SetBits has taken its contents, and must be
    // released with free_velk.
    free_velk(copy);
    EXPECT_EQ(R_GetBits(h, 2, 0), nullptr);
    EXPECT_EQ(R_GetLastRasError(), kRasErrOutside);
    // Uniform quadrants and the on/off bits.
    uint8_t c[3] = {};
    // Quadrant (0, 0) holds sixteen different values, so there is no single colour to report.
    EXPECT_EQ(R_GetMonoColor(h, 0, 0, c), 0);
    ASSERT_EQ(R_SetVisible(h, 1, 1, 0), 1);
    EXPECT_EQ(R_isVisible(h, 1, 1), 0);
    EXPECT_EQ(R_isVisible(h, 1, 0), 1);
    EXPECT_EQ(R_SetVisible(h, 2, 0, 0), 0);
    ASSERT_EQ(R_CloseRaster(h), 1);
    const int32_t again = open("a.ral");
    EXPECT_EQ(R_isVisible(again, 1, 1), 0);
    EXPECT_EQ(pixel_of(again, 7, 0), 200u);
}

TEST_F(RasterHandles, ReducedFramesAndCopies) {
    // Each 4 x 4 square has one value, from 0 to 69. Reduced by 4, the frame is 10 x 7 and its
    // pixel (6, 9) is 6 * 10 + 9 = 69, whichever pixel of the square is taken.
    make_indexed("a.ral", 40, 28, 16, 16, [](int y, int x) { return (y / 4) * 10 + x / 4; });
    const int32_t h = open("a.ral");
    ASSERT_EQ(R_BuildNewFrame(h, 4, 8, 8), 1);
    CFrame* f = R_GetFrame(h, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 10u);
    EXPECT_EQ(ras_test::pixel(raster::slot_raster(h), 1, 6, 9), 69u);
    // This is the first pixel of the square of rows 24 to 27 and columns 36 to 39. The other
    // fifteen stay 69, yet the refreshed frame must show 1: reduction takes that corner pixel and
    // does not average.
    ASSERT_EQ(R_SetPixel(h, 24, 36, 1), 1);
    ASSERT_EQ(R_RefreshAllSecondary(h), 1);
    EXPECT_EQ(ras_test::pixel(raster::slot_raster(h), 1, 6, 9), 1u);
    EXPECT_EQ(R_BuildNewFrame(h, 0, 8, 8), 0);

    ASSERT_EQ(R_CopyRaster(h, path("copy.ral").c_str()), 1);
    // The copy refuses an overlong name with kRasErrOpen in both codes, unlike opening and
    // creating, where the first code is kRasErrFailed.
    EXPECT_EQ(R_CopyRaster(h, std::string(kRasterNameSize, 'x').c_str()), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrOpen);
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrOpen);
    const int32_t c = open("copy.ral");
    // The source is still open and has not been saved by the test, so the copy must carry its
    // changed pixel as well; (27, 39), the opposite corner of the same square, keeps 69.
    EXPECT_EQ(pixel_of(c, 24, 36), 1u);
    EXPECT_EQ(pixel_of(c, 27, 39), 69u);
    EXPECT_NE(R_GetFrame(c, 1), nullptr);
}

TEST_F(RasterHandles, AFailedCloseLeavesTheRasterOpenAndUsable) {
    make_indexed("a.ral", 8, 8, 4, 4, [](int, int) { return 3; });
    const int32_t h = open("a.ral");
    // The change is needed for the test: it gives the close something to write, and so an
    // operation on a.ral that can be made to fail.
    ASSERT_EQ(R_SetPixel(h, 5, 5, 9), 1);
    plat::io_fail_arm(1, plat::IoFault::kFail, "a.ral");
    EXPECT_EQ(R_CloseRaster(h), 0);
    EXPECT_NE(getEXCEPTION_CODE(), 0);
    plat::io_fail_disarm();
    EXPECT_EQ(R_IsOK(h), 1);
    EXPECT_EQ(pixel_of(h, 5, 5), 9u);
    // With the fault gone the same handle is closed again, and this time the pixel must reach the
    // file. Its slot is then free, which is why reopening gives the same number.
    ASSERT_EQ(R_CloseRaster(h), 1);
    const int32_t again = open("a.ral");
    EXPECT_EQ(again, h);
    EXPECT_EQ(pixel_of(again, 5, 5), 9u);
    EXPECT_EQ(pixel_of(again, 5, 4), 3u);
}

TEST_F(RasterHandles, AReadOnlyRasterRefusesPixelsEvenInMemory) {
    make_indexed("a.ral", 8, 8, 4, 4, [](int y, int x) { return y + x; });
    ASSERT_EQ(plat::file_set_attributes(path("a.ral"), plat::kAttrReadOnly), 0);
    const ras_test::Bytes before = file("a.ral");
    const int32_t h = open("a.ral");
    EXPECT_EQ(R_IsWritable(h), 0);
    EXPECT_EQ(pixel_of(h, 1, 2), 3u) << "the block is in memory now";
    EXPECT_EQ(R_SetPixel(h, 1, 2, 9), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrReadOnly);
    EXPECT_EQ(pixel_of(h, 1, 2), 3u);
    // Nothing was changed, so closing a read-only raster succeeds, and the file must equal the
    // bytes taken before it was opened.
    EXPECT_EQ(R_CloseRaster(h), 1);
    EXPECT_EQ(file("a.ral"), before);
}

TEST_F(RasterHandles, LongNamesAreRefusedNotCut) {
    // A name of 300 characters cut to fit would quietly create or open a different file, so both
    // routines must refuse it as one that can't be opened.
    const std::string name = path(std::string(300, 'n'));
    EXPECT_EQ(R_CreateRaster(name.c_str(), 'I', 8), -1);
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrOpen);
    EXPECT_EQ(R_OpenRaster(name.c_str()), -1);
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrOpen);
}

}  // namespace
