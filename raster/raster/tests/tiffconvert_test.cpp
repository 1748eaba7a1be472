// TIFF files made here turned into rasters: strips and tiles, pieces of a
// tall single strip, palettes, document and quadrant geometry, and
// failures that leave an older raster as it was.
#include <functional>
#include <string>

#include "raster/services.h"
#include "tiff_fixture.h"

namespace {

using namespace tiff_test;
using ras_test::pixel_of;

// Reports the largest value there is, so no conversion in these tests depends on how full the real
// disk is.
int32_t plenty() { return INT32_MAX; }
// Progress calls counted since the last reset. It moves only while g_stop_after is not negative,
// because the && in progress() stops short otherwise.
int g_reports = 0;
// Number of progress calls let through before a stop is asked for; -1 never stops.
int g_stop_after = -1;
// Non-zero asks the conversion to stop. With g_stop_after = 2 the first two calls return 0 and the
// third returns 1.
int32_t progress(double) { return g_stop_after >= 0 && ++g_reports > g_stop_after ? 1 : 0; }

class TiffConvert : public ras_test::HandleTest {
  protected:
    // The counters are globals and outlive a test, so they are put back here; a limit left over
    // from one test would stop conversions in the next.
    void SetUp() override {
        HandleTest::SetUp();
        raster::set_free_space(plenty);
        g_reports = 0;
        g_stop_after = -1;
    }
    // A little-endian TIFF of the tags with `data` after the directory;
    // `at` gives the tags once the data's offset is known.
    Bytes tiff(const std::function<std::vector<Tag>(uint32_t)>& at, const Bytes& data) const {
        // Two passes: the directory is first written with offset 0 just to learn its size, then
        // again with that size as the offset of the data. This holds only if `at` returns the same
        // tags with the same value counts for every offset, since a second directory of another
        // length would move the data.
        Bytes b = w_.file(at(0));
        b = w_.file(at(static_cast<uint32_t>(b.size())));
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
    // The tags every image here needs, photometric 1 (0 is black) included. Tests replace entries
    // by position, [2] for the bits and [4] for the photometric, so the order of this list must
    // stay.
    std::vector<Tag> basic(uint32_t width, uint32_t height, uint32_t bits, uint32_t compression) const {
        return {w_.longs(256, {width}), w_.longs(257, {height}), w_.shorts(258, {bits}), w_.shorts(259, {compression}),
                w_.shorts(262, {1})};
    }
    // Converts the bytes into OUT.RAL: 1, or 0 with the error in *code.
    int32_t convert(const Bytes& b, int32_t qw = 700, int32_t qh = 700, int32_t* code = nullptr) {
        put_file("IN.TIF", b);
        // Cleared first, so that a code read after a failure comes from this conversion and not
        // from an earlier one.
        R_SetLastRasError(0);
        const int32_t ok = TIFF2RAS(path("IN.TIF").c_str(), path("OUT.RAL").c_str(), qw, qh);
        // The error is read only when the conversion failed; on success *code is 0 whatever the
        // last error holds.
        if (code != nullptr) *code = ok ? 0 : R_GetLastRasError();
        return ok;
    }
    Writer w_{false};
};

// The first half calls the split by itself on a file that has a directory but no pixels; the
// second half converts a real image whose rows cross the same borders.
TEST_F(TiffConvert, TallStripInPiecesAndPixels) {
    // The split itself on the example of 1000 x 2000 at 8 bits.
    Bytes big = tiff(
        [&](uint32_t off) {
            // One strip of 2000 rows of 1000 bytes, so the byte count is 2000000. No data follows
            // the directory, as nothing is decoded from this file.
            auto t = basic(1000, 2000, 8, 1);
            t.push_back(w_.longs(273, {off}));
            t.push_back(w_.longs(278, {2000}));
            t.push_back(w_.longs(279, {2000000}));
            return t;
        },
        {});
    put_file("BIG.TIF", big);
    CTiffFile t{};
    // Construction and destruction are plain function calls here, so each object needs this call
    // before Open and the destructor call after its last use.
    CTiffFile_CTiffFile(&t);
    ASSERT_EQ(CTiffFile_Open(&t, path("BIG.TIF").c_str()), 1);
    // Taken before the split, because afterwards StripOffsets describes the pieces and the
    // expected offsets are counted from the original start.
    const uint32_t first = tiff_u32(&t, t.StripOffsets, 0);
    // Set by hand so that the split starts from a known strip height.
    t.RowsPerStrip = 2000;
    ASSERT_EQ(CTiffFile_SplitStrip(&t), 1);
    EXPECT_EQ(t.RowsPerStrip, 700);
    ASSERT_EQ(t.StripOffsetsCount, 3u);
    // Pieces of 700, 700 and 600 rows at 1000 bytes a row: the third starts 1400000 bytes after
    // the first and holds 600000 bytes.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tiff_u32(&t, t.StripOffsets, i), first + 700000 * i);
        EXPECT_EQ(tiff_u32(&t, t.StripByteCounts, i), i < 2 ? 700000u : 600000u);
    }
    CTiffFile_DESTRUCTOR(&t);

    // A narrow one converted across the pieces.
    Bytes pixels;
    // The values reach at most 5 * 40 + 36 = 236, so no byte wraps. 700 is no multiple of 37 (700
    // % 37 = 34), so row 700 differs from row 0 and a piece read from the wrong place shows up.
    for (uint32_t y = 0; y < 1500; ++y)
        for (uint32_t x = 0; x < 6; ++x) pixels.push_back(static_cast<uint8_t>(x * 40 + y % 37));
    ASSERT_EQ(convert(tiff(
                  [&](uint32_t off) {
                      // Without tag 278 the TIFF default applies: one strip holds all 1500 rows,
                      // 9000 bytes at 6 bytes a row.
                      auto tags = basic(6, 1500, 8, 1);
                      tags.push_back(w_.longs(273, {off}));
                      tags.push_back(w_.longs(279, {9000}));
                      return tags;
                  },
                  pixels)),
              1)
        << R_GetLastRasError();
    const int32_t h = open("OUT.RAL");
    // Rows 699 and 700 lie on the two sides of a border at the default quadrant height of 700, row
    // 1400 begins the third stretch and 1499 is the last row.
    for (int32_t y : {0, 699, 700, 1400, 1499})
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(pixel_of(h, y, x), pixels[6 * y + x]) << y << " " << x;
}

TEST_F(TiffConvert, BilevelRowsToTheLastPixel) {
    // Width 13: the last byte of a row holds five pixels.
    const Bytes data = {0xAA, 0xF8, 0x55, 0x08, 0x00, 0x10};
    ASSERT_EQ(convert(tiff(
                  [&](uint32_t off) {
                      auto t = basic(13, 3, 1, 1);
                      t.push_back(w_.longs(273, {off}));
                      t.push_back(w_.longs(279, {6}));
                      return t;
                  },
                  data)),
              1)
        << R_GetLastRasError();
    const int32_t h = open("OUT.RAL");
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
            // The leftmost pixel is the top bit: pixel 12 is in byte 12 / 8 = 1 at shift 7 - 4 =
            // 3.
            EXPECT_EQ(pixel_of(h, y, x), (data[2 * y + x / 8] >> (7 - x % 8)) & 1u) << y << " " << x;
        }
    }
}

// Sets the fields of a CTiffFile by hand, with no file behind it, and reads the palette back from
// the raster. A palette is three bytes an entry, so p[0] belongs to entry 0 and p[3] to entry 1.
TEST_F(TiffConvert, Palettes) {
    const int32_t h = create("P.RAL", 'I', 8);
    const int32_t b = create("B.RAL", 'B', 1);
    uint8_t p[3 * 256] = {};
    CTiffFile t{};
    CTiffFile_CTiffFile(&t);
    // Photometric 0 turns black and white round. So does compression 4 when the software is "GWS
    // scan", while the same software with uncompressed data does not.
    const struct {
        uint16_t photometric, compression;
        const char* software;
        uint8_t first;
    } bilevel[] = {{1, 1, nullptr, 0}, {0, 1, nullptr, 255}, {1, 4, "GWS scan", 255}, {1, 1, "GWS scan", 0}};
    char software[16] = {};
    for (const auto& c : bilevel) {
        t.BitsPerSample = 1;
        t.PhotometricInterpretation = c.photometric;
        t.Compression = c.compression;
        // t.Software only points into the local buffer, which therefore has to live as long as the
        // calls that may read it.
        t.Software = c.software != nullptr ? std::strcpy(software, c.software) : nullptr;
        ASSERT_EQ(CTiffFile_SetPalette(&t, b), 1);
        ASSERT_EQ(R_GetPalette(b, p), 1);
        EXPECT_EQ(p[0], c.first) << c.photometric << " " << c.compression;
        EXPECT_EQ(p[3], 255 - c.first);
    }
    // The buffer was borrowed, so the pointer is dropped before the next checks; this also keeps
    // the software rule out of them.
    t.Software = nullptr;
    // Photometric 3 asks for a colour map; at 1 bit, with none set yet, the call fails with 28.
    t.PhotometricInterpretation = 3;
    EXPECT_EQ(CTiffFile_SetPalette(&t, b), 0);
    EXPECT_EQ(R_GetLastRasError(), 28);

    // At 8 bits photometric 0 gives the falling grey ramp, from 255 at entry 0 to 0 at entry 255.
    t.BitsPerSample = 8;
    t.PhotometricInterpretation = 0;
    ASSERT_EQ(CTiffFile_SetPalette(&t, h), 1);
    ASSERT_EQ(R_GetPalette(h, p), 1);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[3 * 255], 0);

    // A map of 8-bit values gives the palette of the same map x 256.
    uint8_t small[3 * 256 * 2] = {}, wide[3 * 256 * 2] = {};
    // A TIFF colour map holds all reds, then all greens, then all blues, so value i belongs to
    // entry i % 256 of plane i / 256. The largest wide value, 255 * 256 = 65280, still fits 16
    // bits.
    for (uint32_t i = 0; i < 3 * 256; ++i) {
        const uint32_t v = (i * 7) % 256;
        velk::put_le16(small + 2 * i, static_cast<uint16_t>(v));
        velk::put_le16(wide + 2 * i, static_cast<uint16_t>(v * 256));
    }
    // Counts 16-bit values, not bytes: three planes of 256.
    t.ColorMapCount = 3 * 256;
    uint8_t q[3 * 256] = {};
    t.ColorMap = small;
    ASSERT_EQ(CTiffFile_SetPalette(&t, h), 1);
    ASSERT_EQ(R_GetPalette(h, p), 1);
    t.ColorMap = wide;
    ASSERT_EQ(CTiffFile_SetPalette(&t, h), 1);
    ASSERT_EQ(R_GetPalette(h, q), 1);
    EXPECT_EQ(0, std::memcmp(p, q, sizeof p));
    // Entry 1 of the red plane is i = 1, so 7. It arrives as 7 from the small map, which shows
    // that a map without large values is not divided by 256.
    EXPECT_EQ(p[3 * 1 + 0], 7);  // red of entry 1
    EXPECT_EQ(p[3 * 1 + 1], (257 * 7) % 256);
    t.ColorMap = nullptr;
}

// A damaged file whose colour map is not of 16-bit values: the palette is
// made of what the map's block holds, never read past it. A map too short
// for the depth gives the grey ramp; one of 16-bit values the map itself.
TEST_F(TiffConvert, AColourMapIsReadOnlyAsFarAsItsValuesReach) {
    const Bytes pixels = {0, 1, 2, 255};
    Bytes map16;
    for (uint32_t i = 0; i < 3 * 256; ++i) {
        // Full-range values, with the number that should reach the palette in the high byte: entry
        // 1 of red is 5 * 256 and must come out as 5.
        const Bytes v = w_.u16({((i * 5) % 256) * 256});
        map16.insert(map16.end(), v.begin(), v.end());
    }
    struct Case {
        uint16_t type;
        uint32_t count;
        Bytes values;
        uint8_t red_of_1;  // red of entry 1
    };
    // The two damaged maps are filled with 0x40 and 0x41, while entry 1 of the grey ramp is 1, so
    // a red of 1 proves that the filler was not taken as colours.
    const Case cases[] = {
        {kTiffByte, 3 * 256, Bytes(3 * 256, 0x40), 1},   // grey ramp: 384 values only
        {kTiffAscii, 3 * 256, Bytes(3 * 256, 0x41), 1},  // a text block of 256 bytes
        {kTiffShort, 3 * 256, map16, 5},
    };
    for (const Case& c : cases) {
        int32_t code = -1;
        const Bytes b = tiff(
            [&](uint32_t off) {
                auto t = basic(2, 2, 8, 1);
                // Position 4 in basic() is tag 262; 3 means that the pixels are indices into a
                // colour map.
                t[4] = w_.shorts(262, {3});
                t.push_back(w_.longs(273, {off}));
                t.push_back(w_.longs(279, {4}));
                // The tag is built from its parts, since type, count and value bytes have to
                // disagree in the damaged cases.
                t.push_back({320, c.type, c.count, c.values});
                return t;
            },
            pixels);
        ASSERT_EQ(convert(b, 700, 700, &code), 1) << c.type << " " << code;
        const int32_t h = open("OUT.RAL");
        uint8_t p[3 * 256] = {};
        ASSERT_EQ(R_GetPalette(h, p), 1);
        EXPECT_EQ(p[3], c.red_of_1) << c.type;
        // The pixels are indices and must pass unchanged whichever palette was chosen; 255 checks
        // the last entry.
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(pixel_of(h, i / 2, i % 2), pixels[static_cast<size_t>(i)]);
        // Closed before the next case converts into the same OUT.RAL.
        R_CloseRaster(h);
    }
}

TEST_F(TiffConvert, DocumentGeometryQuadrantsAndTiles) {
    // No resolution: one dot per inch; quadrant size 0 x 0: one quadrant.
    Bytes px(16 * 10, 0);
    ASSERT_EQ(convert(tiff(
                          [&](uint32_t off) {
                              auto tags = basic(16, 10, 8, 1);
                              tags.push_back(w_.longs(273, {off}));
                              tags.push_back(w_.longs(279, {160}));
                              // A resolution of 0/1 counts as none, so the document gets one dot
                              // per inch.
                              tags.push_back(w_.rational(282, 0, 1));
                              tags.push_back(w_.rational(283, 0, 1));
                              // Tiles too, broken: strips are read.
                              tags.push_back(w_.longs(322, {16}));
                              tags.push_back(w_.longs(323, {16}));
                              // This tile offset lies far beyond the file, so the conversion could
                              // not succeed by reading tiles.
                              tags.push_back(w_.longs(324, {999999}));
                              tags.push_back(w_.longs(325, {5}));
                              return tags;
                          },
                          px),
                      0, 0),
              1)
        << R_GetLastRasError();
    int32_t h = open("OUT.RAL");
    // Each variable starts with a value other than the one expected, so an output left unwritten
    // is noticed.
    double ox = 1, oy = 1, ex = 0, ey = 0;
    ASSERT_EQ(R_GetGeometry(h, &ox, &oy, &ex, &ey), 1);
    // 16 pixels at one per inch are 16 inches, or 0.4064 metres.
    EXPECT_DOUBLE_EQ(ex, 16 * 0.0254);
    EXPECT_DOUBLE_EQ(ey, 10 * 0.0254);
    EXPECT_EQ(ox, 0.0);
    uint8_t header[kRasterHeaderSize] = {};
    ASSERT_EQ(R_GetFileHeader(h, header), 1);
    EXPECT_EQ(velk::get_le16(header + kHdrDpi), 1);
    uint8_t entry[kFrameEntrySize] = {};
    // The first frame entry starts with width and height; 16 x 10 shows that the whole image went
    // into one quadrant.
    ASSERT_EQ(R_GetFrameHeader(h, 0, entry), 1);
    EXPECT_EQ(velk::get_le32(entry), 16u);
    EXPECT_EQ(velk::get_le32(entry + 4), 10u);
    ASSERT_EQ(R_CloseRaster(h), 1);

    // Tiles of 16 x 16 over a 20 x 20 image, PackBits, 24 bits.
    Bytes data;
    std::vector<uint32_t> offsets, counts;
    for (int tile = 0; tile < 4; ++tile) {
        offsets.push_back(static_cast<uint32_t>(data.size()));
        for (int row = 0; row < 16; ++row) {
            // A PackBits header of -47 repeats the next byte 1 + 47 = 48 times, which is 16 pixels
            // of three samples. Two bytes a row and 16 rows give the 32 bytes counted per tile.
            data.push_back(static_cast<uint8_t>(-47));  // 48 bytes: one colour per tile
            data.push_back(static_cast<uint8_t>(10 * tile + 1));
        }
        counts.push_back(32);
    }
    ASSERT_EQ(
        convert(tiff(
            [&](uint32_t off) {
                auto tags = basic(20, 20, 8, 32773);
                // Position 2 in basic() is tag 258, which needs one value for each of the three
                // samples.
                tags[2] = w_.shorts(258, {8, 8, 8});
                tags.push_back(w_.shorts(277, {3}));
                tags.push_back(w_.longs(322, {16}));
                tags.push_back(w_.longs(323, {16}));
                // The offsets were collected relative to the data and become file offsets only
                // here, where `off` is known.
                tags.push_back(w_.longs(324, {off + offsets[0], off + offsets[1], off + offsets[2], off + offsets[3]}));
                tags.push_back(w_.longs(325, {counts[0], counts[1], counts[2], counts[3]}));
                return tags;
            },
            data)),
        1)
        << R_GetLastRasError();
    h = open("OUT.RAL");
    // One pixel from each tile: the tiles hold 1, 11, 21 and 31 in every byte. Column 19 is column
    // 3 of a right-hand tile, of which only four columns lie inside the image.
    EXPECT_EQ(pixel_of(h, 0, 0), 0x010101u);
    EXPECT_EQ(pixel_of(h, 0, 19), 0x0B0B0Bu);
    EXPECT_EQ(pixel_of(h, 19, 0), 0x151515u);
    EXPECT_EQ(pixel_of(h, 19, 19), 0x1F1F1Fu);
}

TEST_F(TiffConvert, FailuresLeaveTheOlderRaster) {
    Bytes px(8 * 8, 5);
    ASSERT_EQ(convert(tiff(
                  [&](uint32_t off) {
                      auto t = basic(8, 8, 8, 1);
                      t.push_back(w_.longs(273, {off}));
                      t.push_back(w_.longs(279, {64}));
                      return t;
                  },
                  px)),
              1);
    // The bytes of a good raster; every failing case below must leave the file equal to them.
    const Bytes good = file("OUT.RAL");
    // The pixel data is always the same 64 bytes. The shift moves only the stated start of the
    // strip: with 60, four bytes are left where 64 are promised.
    auto strip = [&](uint32_t compression, uint32_t offset_shift, uint32_t count) {
        return tiff(
            [=, this](uint32_t off) {
                auto t = basic(8, 8, 8, compression);
                t.push_back(w_.longs(273, {off + offset_shift}));
                t.push_back(w_.longs(279, {count}));
                return t;
            },
            px);
    };
    const struct {
        Bytes file;
        int32_t code;
        bool stop;
    } cases[] = {
        {strip(6, 0, 64), 24, false},        // JPEG
        {strip(1, 60, 64), 28, false},       // the file ends inside the strip
        {strip(1, 1000000, 64), 28, false},  // offset past the end
        {strip(1, 0, 64), 26, true},         // stopped
        {Bytes{'I', 'I', 0}, 12, false},     // no TIFF
    };
    for (const auto& c : cases) {
        // The count has to start afresh for the case that stops, or its limit of 2 could be used
        // up already.
        g_reports = 0;
        g_stop_after = c.stop ? 2 : -1;
        R_SetProgressProc(progress);
        int32_t code = 0;
        EXPECT_EQ(convert(c.file, 700, 700, &code), 0);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(file("OUT.RAL"), good) << c.code;
        // Taken off again so that the conversion after the loop runs without a progress procedure.
        R_SetProgressProc(nullptr);
    }
    // A byte count near 4 GiB: read as far as the file goes, no overflow.
    EXPECT_EQ(convert(strip(1, 0, 0xFFFFFFFF)), 1);
}

TEST_F(TiffConvert, SitePlanRasterTakesTheGeoTiffPosition) {
    const Bytes px(200 * 100, 3);
    // The tie point puts pixel (i, j) at (300, 700) with 0.5 a pixel. For i = 2 and j = 4 the
    // origin is 300 - 2 * 0.5 = 299 and 700 + 4 * 0.5 = 702, as y falls with growing rows. The
    // extent is 200 * 0.5 by 100 * 0.5.
    const struct {
        double i, j;
        bool geo;
        double ox, oy, ex, ey;
        uint16_t fixed;
    } cases[] = {
        {0, 0, true, 300, 700, 100, 50, 1},
        {2, 4, true, 299, 702, 100, 50, 1},
        {0, 0, false, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        put_file("IN.TIF", tiff(
                               [&](uint32_t off) {
                                   auto t = basic(200, 100, 8, 1);
                                   t.push_back(w_.longs(273, {off}));
                                   t.push_back(w_.longs(279, {20000}));
                                   if (c.geo) {
                                       // GeoTIFF tags: 33550 is the size of a pixel in x, y and z,
                                       // and 33922 a tie point of three raster and three model
                                       // coordinates.
                                       t.push_back(w_.doubles(33550, {0.5, 0.5, 0}));
                                       t.push_back(w_.doubles(33922, {c.i, c.j, 0, 300, 700, 0}));
                                   }
                                   return t;
                               },
                               px));
        // The result convention differs from TIFF2RAS: 0 is success here and -1 a failure, as the
        // last check shows.
        ASSERT_EQ(TIFG_RAL(path("IN.TIF").c_str(), path("OUT.RAL").c_str(), "Lageplan"), 0) << R_GetLastRasError();
        const int32_t h = open("OUT.RAL");
        double ox = 0, oy = 0, ex = 0, ey = 0;
        ASSERT_EQ(R_GetGeometry(h, &ox, &oy, &ex, &ey), 1);
        uint8_t header[kRasterHeaderSize] = {};
        ASSERT_EQ(R_GetFileHeader(h, header), 1);
        // The header field is 1 only where the position came from the GeoTIFF tags.
        EXPECT_EQ(velk::get_le16(header + kHdrFasten), c.fixed);
        if (c.geo) {
            EXPECT_DOUBLE_EQ(ox, c.ox);
            EXPECT_DOUBLE_EQ(oy, c.oy);
            EXPECT_DOUBLE_EQ(ex, c.ex);
            EXPECT_DOUBLE_EQ(ey, c.ey);
        } else {
            // The scanned document at the default 300 dots per inch.
            EXPECT_DOUBLE_EQ(ex, 200.0 / 300 * 0.0254);
            // 100 rows at 300 to the inch are a third of an inch, about 0.00847 metres.
            EXPECT_DOUBLE_EQ(ey, 100.0 / 300 * 0.0254);
        }
        ASSERT_EQ(R_CloseRaster(h), 1);
    }
    EXPECT_EQ(TIFG_RAL(path("NONE.TIF").c_str(), path("OUT.RAL").c_str(), "x"), -1);
}

}  // namespace
