// BMP import: depths, row layout, the RLE8 and RLE4 codes with their deltas,
// the colour table, refusals that leave an existing raster as it was, and
// the file description.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "rounds.h"
#include "tiff_fixture.h"

namespace {

using namespace tiff_test;
using ras_test::pixel_of;

std::vector<double> g_percents;
int32_t g_stop_at = -1;
// The progress callback: keeps each percentage and asks for a stop with 1 on call number
// g_stop_at. The count is at least 1 by then, so the resting value -1 never stops an import.
int32_t reporter(double p) {
    g_percents.push_back(p);
    return static_cast<int32_t>(g_percents.size()) == g_stop_at ? 1 : 0;
}
// Given to set_free_space() so that the outcome does not hang on the disk the tests run on.
int32_t plenty() { return INT32_MAX; }

class BmpImport : public ras_test::HandleTest {
  protected:
    void SetUp() override {
        HandleTest::SetUp();
        raster::set_free_space(plenty);
        g_percents.clear();
        g_stop_at = -1;
    }
    // Imports the bytes into OUT.RAL and opens it: the handle, or -1 with
    // the import's error in *code.
    int32_t import(const Bytes& b, int32_t* code = nullptr) {
        put_file("IN.BMP", b);
        // Cleared first, so that the code handed back comes from this import.
        R_SetLastRasError(0);
        const int32_t ok = BMP2RAS(path("IN.BMP").c_str(), path("OUT.RAL").c_str());
        if (code != nullptr) *code = ok ? 0 : R_GetLastRasError();
        return ok ? open("OUT.RAL") : -1;
    }
    // Files of the folder other than the input and the raster.
    std::vector<std::string> strays() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            const std::string n = e.path().filename().string();
            if (n != "IN.BMP" && n != "OUT.RAL") out.push_back(n);
        }
        return out;
    }
};

TEST_F(BmpImport, DepthsAndRowLayout) {
    // 1 bit, width 9: rows of 4 bytes, pixel 8 in bit 7 of byte 1.
    {
        // 9 bits round up to 32, hence 4 bytes a row. The first stored row is 0x80, 0x80, which
        // sets pixels 0 and 8; the second is empty.
        const int32_t h = import(bmp(9, 2, 1, 0, {0x80, 0x80, 0, 0, 0x00, 0x00, 0, 0}));
        ASSERT_GE(h, 0);
        EXPECT_EQ(pixel_of(h, 1, 0), 1u) << "the file's first row is the raster's last";
        EXPECT_EQ(pixel_of(h, 1, 8), 1u);
        EXPECT_EQ(pixel_of(h, 1, 7), 0u);
        EXPECT_EQ(pixel_of(h, 0, 8), 0u);
        uint8_t header[kRasterHeaderSize] = {};
        ASSERT_EQ(R_GetFileHeader(h, header), 1);
        EXPECT_EQ(header[kHdrType], 'B');
        double ox = -1, oy = -1, ex = 0, ey = 0;
        ASSERT_EQ(R_GetGeometry(h, &ox, &oy, &ex, &ey), 1);
        EXPECT_EQ(ox, 0);
        EXPECT_EQ(oy, 0);
        EXPECT_EQ(ex, 9);
        EXPECT_EQ(ey, 2);
        R_CloseRaster(h);
    }
    // 24 bits: blue, green, red in the file, red in the low byte of the value.
    {
        const int32_t h = import(bmp(1, 1, 24, 0, {0x10, 0x20, 0x30, 0}));
        ASSERT_GE(h, 0);
        EXPECT_EQ(pixel_of(h, 0, 0), 0x30u + 0x20u * 256 + 0x10u * 65536);
        R_CloseRaster(h);
    }
    // 4 bits: high nibble first.
    {
        // 12 bits of pixels; the low nibble of 0xC0 and the last two bytes are filling.
        const int32_t h = import(bmp(3, 1, 4, 0, {0xAB, 0xC0, 0, 0}));
        ASSERT_GE(h, 0);
        EXPECT_EQ(pixel_of(h, 0, 0), 0xAu);
        EXPECT_EQ(pixel_of(h, 0, 1), 0xBu);
        EXPECT_EQ(pixel_of(h, 0, 2), 0xCu);
        R_CloseRaster(h);
    }
    // 8 bits with "2 colours used": all 256 entries are taken.
    {
        // Index 200 lies far past the two declared colours. Its red and green, 600 and 400, wrap
        // in a byte to 88 and 144.
        const int32_t h = import(bmp(1, 1, 8, 0, {200, 0, 0, 0}));
        ASSERT_GE(h, 0);
        EXPECT_EQ(pixel_of(h, 0, 0), 200u);
        uint8_t triples[768] = {};
        ASSERT_EQ(R_GetPalette(h, triples), 1);
        EXPECT_EQ(triples[3 * 200], static_cast<uint8_t>(600)) << "red";
        EXPECT_EQ(triples[3 * 200 + 1], static_cast<uint8_t>(400)) << "green";
        EXPECT_EQ(triples[3 * 200 + 2], 200) << "blue";
        R_CloseRaster(h);
    }
}

// Images wider and higher than one quadrant: rows are handed over in
// quadrant blocks, and a 1-bit quadrant column starts inside a byte.
TEST_F(BmpImport, QuadrantBoundaries) {
    // 1403 is 2 * 700 + 3 and 702 is 700 + 2, so a narrow rest remains on both axes; pixel 700 of
    // a 1-bit row sits in the middle of byte 87.
    const int32_t width = 1403, height = 702;
    // The pixel follows from its coordinates alone, so the writing and the checking side need no
    // shared picture. The product wraps at 2^32 and its upper bits are used: the top 24, or the
    // lowest 1, 4 or 8 of the top byte.
    const auto value = [](int64_t y, int64_t x, int bits) {
        const uint32_t v = static_cast<uint32_t>(y * 7919 + x * 104729) * 2654435761u;
        return bits == 24 ? v >> 8 : v >> 24 & ((1u << bits) - 1);
    };
    for (const uint16_t bits : {uint16_t{1}, uint16_t{4}, uint16_t{8}, uint16_t{24}}) {
        // Row length in bytes, rounded up to whole 32-bit words: 1403 pixels of 1 bit give 1434 /
        // 32 = 44 words, 176 bytes; of 24 bits 1053 words, 4212 bytes.
        const size_t row = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
        Bytes data(row * height, 0);
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* line = &data[row * static_cast<size_t>(y)];
            for (int32_t x = 0; x < width; ++x) {
                // Stored bottom up: file row 0 holds raster row 701.
                const uint32_t v = value(height - 1 - y, x, bits);
                switch (bits) {
                    // The leftmost pixel takes the highest bit: x = 9 goes to bit 6 of byte 1. The
                    // OR relies on data starting as zeros.
                    case 1: line[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8)); break;
                    case 4: line[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v); break;
                    case 8: line[x] = static_cast<uint8_t>(v); break;
                    default:
                        line[3 * x] = static_cast<uint8_t>(v >> 16);
                        line[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                        line[3 * x + 2] = static_cast<uint8_t>(v);
                }
            }
        }
        const int32_t h = import(bmp(width, height, bits, 0, data));
        ASSERT_GE(h, 0) << bits;
        for (const int32_t r : {0, 1, 699, 700, 701})
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(pixel_of(h, r, x), value(r, x, bits)) << bits << " bits, row " << r << " column " << x;
        R_CloseRaster(h);
        // The same rows stored top first (a negative height).
        Bytes top_first(data.size());
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(&data[row * static_cast<size_t>(height - 1 - y)], row,
                        &top_first[row * static_cast<size_t>(y)]);
        const int32_t t = import(bmp(width, -height, bits, 0, top_first));
        ASSERT_GE(t, 0) << bits;
        for (const int32_t r : {0, 1, 699, 700, 701})
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(pixel_of(t, r, x), value(r, x, bits)) << bits << " bits top first, row " << r;
        R_CloseRaster(t);
    }
}

// Coded rows: (width, height, bits, compression, data) and the expected
// raster rows from the top, as pixel values.
TEST_F(BmpImport, CodedRows) {
    struct Case {
        const char* what;
        int32_t width, height;
        uint16_t bits;
        uint32_t compression;
        Bytes data;
        std::vector<std::vector<uint32_t>> rows;
        std::vector<double> reports;
    };
    // Data rows run from the bottom, expected rows from the top. In the delta leaving the row, 00
    // 02 05 02 moves 5 right and 2 up, so the run 02 07 lands in columns 5 and 6 of the top row
    // and the skipped rows stay 0. In the cut run, FF 05 asks for 255 pixels; 4 fit and the rest
    // is dropped, not carried into the next row.
    const Case cases[] = {
        {"RLE8 run", 4, 1, 8, 1, {0x03, 0x41, 0x00, 0x00, 0x00, 0x01}, {{0x41, 0x41, 0x41, 0}}, {100}},
        {"RLE8 absolute with pad", 4, 1, 8, 1, {0x00, 0x03, 1, 2, 3, 0, 0x00, 0x01}, {{1, 2, 3, 0}}, {100}},
        {"RLE8 delta leaving the row",
         8,
         3,
         8,
         1,
         {0x00, 0x02, 0x05, 0x02, 0x02, 0x07, 0x00, 0x00, 0x00, 0x01},
         {{0, 0, 0, 0, 0, 7, 7, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
         {0, 100}},
        {"RLE8 delta within the row",
         8,
         1,
         8,
         1,
         {0x02, 0x09, 0x00, 0x02, 0x03, 0x00, 0x01, 0x08, 0x00, 0x01},
         {{9, 9, 0, 0, 0, 8, 0, 0}},
         {100}},
        {"RLE8 run cut at the row's end",
         4,
         2,
         8,
         1,
         {0xFF, 0x05, 0x00, 0x00, 0x01, 0x06, 0x00, 0x01},
         {{6, 0, 0, 0}, {5, 5, 5, 5}},
         {0, 100}},
        {"RLE4 run", 5, 1, 4, 2, {0x05, 0xAB, 0x00, 0x01}, {{0xA, 0xB, 0xA, 0xB, 0xA}}, {100}},
        {"RLE4 absolute",
         5,
         1,
         4,
         2,
         {0x00, 0x03, 0xAB, 0xC0, 0x02, 0xDE, 0x00, 0x01},
         {{0xA, 0xB, 0xC, 0xD, 0xE}},
         {100}},
        {"RLE4 absolute of 5 with pad",
         6,
         1,
         4,
         2,
         {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x01, 0x60, 0x00, 0x01},
         {{1, 2, 3, 4, 5, 6}},
         {100}},
        {"end of bitmap leaves the rest empty", 2, 3, 8, 1, {0x02, 0x04, 0x00, 0x01}, {{0, 0}, {0, 0}, {4, 4}}, {0}},
    };
    ASSERT_EQ(R_SetProgressProc(reporter), 1);
    // Alone, the codes are read one at a time from the stream; followed by
    // bytes never reached, straight from its buffer.
    for (const size_t tail : {size_t{0}, size_t{300}})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (tail != 0 ? ", buffered" : ""));
            g_percents.clear();
            int32_t code = -1;
            Bytes data = c.data;
            // The end-of-bitmap code stands before these bytes, so they must change neither pixels
            // nor reports.
            data.resize(data.size() + tail, 0x07);
            const int32_t h = import(bmp(c.width, c.height, c.bits, c.compression, data), &code);
            ASSERT_GE(h, 0) << code;
            for (int32_t r = 0; r < c.height; ++r)
                for (int32_t x = 0; x < c.width; ++x)
                    EXPECT_EQ(pixel_of(h, r, x), c.rows[static_cast<size_t>(r)][static_cast<size_t>(x)])
                        << "row " << r << " column " << x;
            EXPECT_EQ(g_percents, c.reports);
            R_CloseRaster(h);
        }
    // Taken away so that later imports do not go on adding to g_percents.
    R_SetProgressProc(nullptr);
}

TEST_F(BmpImport, RowDecodersAlone) {
    // A delta of 5 right and 2 up, then a run of three 0x41 and no end-of-row code.
    put_file("rle.bin", {0x00, 0x02, 0x05, 0x02, 0x03, 0x41});
    plat::OpenSpec spec;
    const int32_t file = plat::file_open(path("rle.bin"), spec);
    ASSERT_GT(file, 0);
    InStream s{};
    ASSERT_EQ(InStream_InStream(&s, 8192), 1);
    ASSERT_EQ(InStream_bind(&s, file, 0), 0);
    uint8_t row[8];
    int32_t skip = -1, column = 0;
    // The upward delta ends the row: skip carries its 2 rows, column the place where the next call
    // starts.
    EXPECT_EQ(GetRLE8Line(&s, row, 8, &skip, &column), 1);
    EXPECT_EQ(skip, 2);
    EXPECT_EQ(column, 5);
    // column goes in as 5, so the run fills 5 to 7. Running out answers 0, yet the pixels already
    // decoded stand and the row before them is cleared.
    EXPECT_EQ(GetRLE8Line(&s, row, 8, &skip, &column), 0) << "the stream ends inside the row";
    EXPECT_EQ(row[5], 0x41) << "decoded from column 5";
    EXPECT_EQ(row[4], 0);
    EXPECT_EQ(skip, 0);
    InStream_DESTRUCTOR(&s);
    plat::file_close(file);
}

// RLE8 rows as the Windows format defines them, decoded one code at a time.
struct Rle8Row {
    Bytes pixels;
    // skip is how many rows a delta climbs, INT32_MAX at the end of the bitmap and 0 after a plain
    // end of row; column is where the next decoded row begins.
    int32_t skip = 0, column = 0;
};
// Decodes one row from codes[i] on, starting at column x, and leaves i behind the code that ended
// it, ready for the next call. Nothing checks i against the size, so the codes have to contain the
// row's end.
Rle8Row reference_rle8(const Bytes& codes, size_t& i, uint32_t length, int64_t x) {
    Rle8Row r{Bytes(length, 0)};
    // Pixels past the row's end are dropped, but x still moves on: after a run of 10 in a row of
    // 4, a following code begins at 10, not at 4.
    const auto put = [&](int64_t at, uint8_t v) {
        if (at < length) r.pixels[static_cast<size_t>(at)] = v;
    };
    for (;;) {
        const uint8_t n = codes[i++];
        if (n > 0) {
            const uint8_t v = codes[i++];
            for (int k = 0; k < n; ++k) put(x + k, v);
            x += n;
            continue;
        }
        const uint8_t e = codes[i++];
        if (e == 0) return r;
        if (e == 1) {
            r.skip = INT32_MAX;
            return r;
        }
        if (e == 2) {
            const uint8_t dx = codes[i], dy = codes[i + 1];
            i += 2;
            x += dx;
            // A purely sideways delta stays in this row, so decoding goes on.
            if (dy == 0) continue;
            r.skip = dy;
            r.column = static_cast<int32_t>(x);
            return r;
        }
        for (int k = 0; k < e; ++k) put(x + k, codes[i + static_cast<size_t>(k)]);
        // Absolute runs are padded to an even length: 3 pixels take 4 bytes.
        i += e + e % 2u;
        x += e;
    }
}

// Seeded rows of runs, absolute runs and deltas of every length, running
// past the row's end or not, decoded from a stream that holds them with
// bytes to spare (read straight from its buffer) and across its refills:
// the same pixels as the code-at-a-time decoding, and nothing written
// outside the row (each row has its own exact buffer).
TEST_F(BmpImport, Rle8RowsAsTheFormatDefinesThem) {
    std::mt19937 rng(8812);
    for (int round = 0; round < velk_test::rounds(40, 400); ++round) {
        const uint32_t length = 1 + rng() % 600;
        Bytes codes;
        const int rows = 30;
        for (int y = 0; y < rows; ++y) {
            for (int k = 0, codes_in_row = static_cast<int>(rng() % 40); k < codes_in_row; ++k) {
                // Of 8 kinds, 5 are runs, 2 absolute runs and 1 a sideways delta. About one length
                // in four comes from the full range, up to 255; the others stay short.
                const uint32_t kind = rng() % 8;
                if (kind < 5) {
                    codes.push_back(static_cast<uint8_t>(1 + (rng() % 4 == 0 ? rng() % 255 : rng() % 20)));
                    codes.push_back(static_cast<uint8_t>(rng()));
                } else if (kind < 7) {
                    // At least 3, because the second bytes 0, 1 and 2 mean end of row, end of
                    // bitmap and delta.
                    const auto n = static_cast<uint8_t>(3 + (rng() % 4 == 0 ? rng() % 253 : rng() % 30));
                    codes.insert(codes.end(), {0, n});
                    for (int b = 0; b < n + n % 2; ++b) codes.push_back(static_cast<uint8_t>(rng()));
                } else {
                    codes.insert(codes.end(), {0, 2, static_cast<uint8_t>(rng() % 40), 0});
                }
            }
            // About one row in ten ends with a delta of one row up instead of the end code, so the
            // next can begin past column 0.
            if (rng() % 10 == 0)
                codes.insert(codes.end(), {0, 2, static_cast<uint8_t>(rng() % 40), 1});
            else
                codes.insert(codes.end(), {0, 0});
        }
        codes.resize(codes.size() + 300, 0x07);
        put_file("rows.bin", codes);
        plat::OpenSpec spec;
        const int32_t file = plat::file_open(path("rows.bin"), spec);
        ASSERT_GT(file, 0);
        InStream s{};
        ASSERT_EQ(InStream_InStream(&s, 8192), 1);
        ASSERT_EQ(InStream_bind(&s, file, 0), 0);
        size_t i = 0;
        int32_t column = 0;
        for (int y = 0; y < rows; ++y) {
            // The reference has to run first: GetRLE8Line takes its start from column and
            // overwrites it with the next row's.
            const Rle8Row want = reference_rle8(codes, i, length, column);
            // The filling 0xCD shows up a pixel the decoder forgets to clear.
            Bytes row(length, 0xCD);
            int32_t skip = -1;
            ASSERT_EQ(GetRLE8Line(&s, row.data(), length, &skip, &column), 1);
            ASSERT_EQ(row, want.pixels) << "round " << round << " row " << y;
            ASSERT_EQ(skip, want.skip) << "round " << round << " row " << y;
            ASSERT_EQ(column, want.column) << "round " << round << " row " << y;
        }
        InStream_DESTRUCTOR(&s);
        plat::file_close(file);
    }
}

TEST_F(BmpImport, AFailedImportLeavesTheRasterAsItWas) {
    // An existing raster of the target's name.
    make_indexed("OUT.RAL", 5, 5, 4, 4, [](int y, int x) { return y + x; });
    const Bytes before = file("OUT.RAL");
    // The two headers take 54 bytes and the colour table follows, so the first 100 bytes end
    // inside the table and the first 40 inside the headers.
    const Bytes header_only = bmp(4, 1, 8, 0, {});
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t code;
        int32_t stop_at;
    };
    // The plain cut rows hold 12 of the 16 bytes a 4 x 4 picture needs. The stopped case is a
    // whole bitmap, ended only by the callback's answer to its second report.
    const Case cases[] = {
        {"16 bits", bmp(2, 2, 16, 0, Bytes(8, 1)), kRasErrFormat, -1},
        {"bit fields", bmp(2, 2, 8, 3, Bytes(8, 1)), kRasErrFormat, -1},
        {"rows cut short", bmp(4, 4, 8, 0, Bytes(12, 1)), kRasErrShortRead, -1},
        {"coded rows cut short", bmp(4, 4, 8, 1, {0x04, 0x01, 0x00, 0x00, 0x04}), kRasErrShortRead, -1},
        // 700 rows of this width would pass 4 GiB.
        {"very wide coded rows cut short", bmp(6235486, 12, 8, 1, {0x04, 0x01, 0x00, 0x00, 0x04}), kRasErrShortRead,
         -1},
        {"colour table cut short", Bytes(header_only.begin(), header_only.begin() + 100), kRasErrShortRead, -1},
        {"headers cut short", Bytes(header_only.begin(), header_only.begin() + 40), kRasErrShortRead, -1},
        {"stopped", bmp(4, 4, 8, 0, Bytes(16, 1)), kRasErrStopped, 2},
        {"zero width", bmp(0, 4, 8, 0, Bytes(16, 1)), kRasErrFormat, -1},
    };
    ASSERT_EQ(R_SetProgressProc(reporter), 1);
    for (const Case& c : cases) {
        g_percents.clear();
        g_stop_at = c.stop_at;
        int32_t code = 0;
        EXPECT_EQ(import(c.bytes, &code), -1) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(file("OUT.RAL"), before) << c.what;
        EXPECT_EQ(strays(), std::vector<std::string>{}) << c.what;
    }
    R_SetProgressProc(nullptr);
    EXPECT_EQ(BMP2RAS(path("NONE.BMP").c_str(), path("OUT.RAL").c_str()), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrOpen);

    // A good import replaces it.
    const int32_t h = import(bmp(2, 1, 8, 0, {9, 9, 0, 0}));
    ASSERT_GE(h, 0);
    EXPECT_EQ(pixel_of(h, 0, 1), 9u);
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// Without an earlier raster a refusal has nothing to preserve, so neither OUT.RAL nor a working
// file may remain.
TEST_F(BmpImport, NewRasterWithoutAnExistingOne) {
    int32_t code = 0;
    EXPECT_EQ(import(bmp(2, 2, 16, 0, Bytes(8, 1)), &code), -1);
    EXPECT_EQ(code, kRasErrFormat);
    EXPECT_FALSE(std::filesystem::exists(path("OUT.RAL"))) << "no raster file is left";
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

TEST_F(BmpImport, Description) {
    put_file("D.BMP", bmp(3, 2, 24, 0, Bytes(24, 7)));
    int32_t w = 0, h = 0, bits = 0, compression = -1, v = 0, hz = 0;
    uint32_t bitmap = 0, data = 0;
    ASSERT_EQ(GetBMPInfo(path("D.BMP").c_str(), &w, &h, &bits, &compression, &v, &hz, &bitmap, &data), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(compression, 0);
    EXPECT_EQ(v, 2835) << "vertical first";
    EXPECT_EQ(hz, 3780);
    EXPECT_EQ(bitmap, 24u) << "2 rows of 12 bytes";
    EXPECT_EQ(data, 24u);
    EXPECT_EQ(BMP_INFO(path("D.BMP").c_str(), &w, &h, &bits, &compression, &v, &hz, &bitmap, &data), 0);

    put_file("S.BMP", bmp(3, 2, 16, 0, {}));
    EXPECT_EQ(BMP_INFO(path("S.BMP").c_str(), &w, &h, &bits, &compression, &v, &hz, &bitmap, &data), -1);
    EXPECT_EQ(R_GetLastRasError(), kRasErrFormat);
    // 30 bytes, fewer than the 54 of the headers: the answer is a short read, not a wrong format,
    // though no valid signature is there either.
    put_file("C.BMP", Bytes(30, 'B'));
    EXPECT_EQ(GetBMPInfo(path("C.BMP").c_str(), &w, &h, &bits, &compression, &v, &hz, &bitmap, &data), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrShortRead);
    EXPECT_EQ(GetBMPInfo(path("X.BMP").c_str(), &w, &h, &bits, &compression, &v, &hz, &bitmap, &data), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrOpen);
}

// Fixed-seed bitmaps of each depth and coding, large enough for several
// quadrants: the raster file's bytes (creation date and time left out) are
// pinned by checksums taken from the straightforward implementation.
TEST_F(BmpImport, FixedSeedImportsKeepTheirBytes) {
    // FNV-1a over the bytes from up to but not including to. h goes in as the start value, so two
    // stretches chain into one sum.
    const auto fnv = [](const Bytes& b, size_t from, size_t to, uint64_t h) {
        for (size_t i = from; i < to; ++i) h = (h ^ b[i]) * 1099511628211ull;
        return h;
    };
    // One sequence runs through all cases, in the pictures and in the literal lengths alike.
    // Another order of cases, or one draw more, changes the data of everything after it and with
    // it the pinned sums.
    uint32_t seed = 77;
    const auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // Stored rows of a plan: paper, lines, specks.
    const auto rows_of = [&](uint32_t width, uint32_t height, uint16_t bits) {
        const uint32_t length = (width * bits + 31) / 32 * 4;
        Bytes b(static_cast<size_t>(length) * height, 0);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t i = 0; i < length; ++i) {
                // Paper is 0xFF, lines are zero bytes on 2 of 41 rows and 2 of 53 bytes, and about
                // one byte in 31 is replaced by a random speck.
                uint8_t v = 0xFF;
                if (y % 41 < 2 || i % 53 < 2) v = 0x00;
                if (next(31) == 0) v = static_cast<uint8_t>(next(256));
                b[static_cast<size_t>(y) * length + i] = v;
            }
        return b;
    };
    // RLE8 of 8-bit rows: runs, literals, and now and then a delta.
    const auto rle8 = [&](const Bytes& rows, uint32_t width, uint32_t height) {
        const uint32_t length = (width + 3) / 4 * 4;
        Bytes out;
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* p = &rows[static_cast<size_t>(y) * length];
            for (uint32_t x = 0; x < width;) {
                uint32_t n = 1;
                while (x + n < width && n < 255 && p[x + n] == p[x]) ++n;
                // An absolute run needs at least 3 pixels, so a rest of 1 or 2 at the row's end is
                // written as runs: last pixels 4 and 5 become 01 04 01 05.
                if (n >= 3 || width - x < 3) {
                    out.insert(out.end(), {static_cast<uint8_t>(n), p[x]});
                } else {
                    n = std::min<uint32_t>({width - x, 3 + next(40), 255});
                    out.insert(out.end(), {0, static_cast<uint8_t>(n)});
                    out.insert(out.end(), p + x, p + x + n);
                    if (n % 2) out.push_back(0);
                }
                x += n;
            }
            // At rows 50, 147 and so on a delta of 5 right and 1 up takes the place of the end
            // code. The row it climbs to is passed over here and closed at once by the end code
            // below, so it stays empty in the raster.
            if (y % 97 == 50) {
                out.insert(out.end(), {0, 2, 5, 1});
                ++y;
            }
            out.insert(out.end(), {0, 0});
        }
        out.insert(out.end(), {0, 1});
        return out;
    };
    const struct {
        uint32_t width, height;
        uint16_t bits;
        uint32_t compression;
        uint64_t pinned;
    } cases[] = {
        {1501, 733, 8, 0, 13038387394604908694ull}, {1501, 733, 8, 1, 8751079743060426970ull},
        {1403, 710, 1, 0, 17895953290475832262ull}, {1003, 705, 4, 0, 8529299875530110955ull},
        {711, 702, 24, 0, 17949907660684471952ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, coding " + std::to_string(c.compression));
        const Bytes rows = rows_of(c.width, c.height, c.bits);
        const Bytes data = c.compression == 1 ? rle8(rows, c.width, c.height) : rows;
        const int32_t h =
            import(bmp(static_cast<int32_t>(c.width), static_cast<int32_t>(c.height), c.bits, c.compression, data));
        ASSERT_GE(h, 0);
        // Closed before the bytes are read, so that the file on disk is complete.
        ASSERT_EQ(R_CloseRaster(h), 1);
        const Bytes out = file("OUT.RAL");
        ASSERT_GT(out.size(), size_t{kRasterHeaderSize});
        // The inner sum covers the bytes before the date, the outer one goes on after the 18 bytes
        // of date and time, which would differ from run to run.
        const uint64_t sum = fnv(out, kHdrDate + 18, out.size(), fnv(out, 0, kHdrDate, 14695981039346656037ull));
        EXPECT_EQ(sum, c.pinned);
    }
}

}  // namespace
