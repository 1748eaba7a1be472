// The strip decoders against encoders written here: PackBits and LZW
// streams, and fax rows coded run by run (runs up to 15 pixels, so only
// the short codes are needed) in one- and two-dimensional modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "raster/raster.h"
#include "raster/tiff.h"
#include "raster_fixture.h"
#include "rounds.h"
#include "tiff_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A small deterministic generator (same sequence everywhere).
struct Lcg {
    uint32_t s;
    uint32_t next(uint32_t n) {
        s = s * 1103515245u + 12345u;
        return (s >> 8) % n;
    }
};

class TiffDecode : public ras_test::RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        CTiffFile_CTiffFile(&t);
        setEXCEPTION_CODE(0);
    }
    void TearDown() override {
        CTiffFile_DESTRUCTOR(&t);
        RasterTest::TearDown();
    }
    CTiffFile t{};
};

// Bits appended most significant first.
struct BitWriter {
    Bytes out;
    uint64_t n = 0;
    void bit(int b) {
        if (n % 8 == 0) out.push_back(0);
        if (b != 0) out.back() |= static_cast<uint8_t>(0x80u >> (n % 8));
        ++n;
    }
    void bits(const std::string& s) {
        for (char c : s) bit(c == '1');
    }
    void code(uint32_t v, int width) {
        for (int i = width - 1; i >= 0; --i) bit((v >> i) & 1);
    }
    void align() {
        while (n % 8 != 0) bit(0);
    }
};

// ---- PackBits -----------------------------------------------------------------------------------

TEST_F(TiffDecode, PackBitsRowsLiteralsRunsAndSkips) {
    // 1 bit, width 10: two bytes a row; -128 is passed over.
    t.BitsPerSample = 1;
    Bytes out(2 * 3, 0);
    Bytes in = {0x80, 1, 0xAA, 0xBB, 0xFF, 0xCC, 0x80, 0, 0x11, 0, 0x22};
    ASSERT_EQ(CTiffFile_DecodePackBits(&t, in.data(), static_cast<uint32_t>(in.size()), out.data(), 10, 3), 1);
    EXPECT_EQ(out, (Bytes{0xAA, 0xBB, 0xCC, 0xCC, 0x11, 0x22}));

    // 8 bits, width 100: a 128-byte literal fills the row, the next row
    // starts 129 bytes on.
    t.BitsPerSample = 8;
    in.assign(1, 127);
    for (int i = 0; i < 128; ++i) in.push_back(static_cast<uint8_t>(i));
    in.push_back(static_cast<uint8_t>(-99));
    in.push_back(0x55);
    out.assign(200, 0);
    ASSERT_EQ(CTiffFile_DecodePackBits(&t, in.data(), static_cast<uint32_t>(in.size()), out.data(), 100, 2), 1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], i);
    for (int i = 100; i < 200; ++i) ASSERT_EQ(out[i], 0x55);
}

TEST_F(TiffDecode, ShortInputIsCorruptNeverReadPast) {
    t.BitsPerSample = 8;
    const struct {
        uint16_t compression;
        Bytes in;
    } cases[] = {
        {32773, {5, 1, 2}},  // literal past the end
        {32773, {0xFE}},     // run without its byte
        {32773, {0, 1}},     // rows left when the input ends
        {1, Bytes(15, 7)},   // uncompressed strip short of rows x row length
    };
    for (const auto& c : cases) {
        t.Compression = c.compression;
        Bytes out(16, 0);
        // A copy of exactly the stated length, so a read past it is caught.
        std::vector<uint8_t> in(c.in);
        EXPECT_EQ(CTiffFile_Decode(&t, in.data(), static_cast<uint32_t>(in.size()), out.data(), 4, 4), 0);
        EXPECT_EQ(getEXCEPTION_CODE(), 28) << c.compression;
    }
    t.Compression = 6;
    Bytes out(16, 0);
    EXPECT_EQ(CTiffFile_Decode(&t, out.data(), 16, out.data(), 4, 4), 0);
    EXPECT_EQ(R_GetLastRasError(), 24);
    t.Compression = 7;
    EXPECT_EQ(CTiffFile_Decode(&t, out.data(), 16, out.data(), 4, 4), 0);
    EXPECT_EQ(R_GetLastRasError(), 9);
}

// ---- LZW ----------------------------------------------------------------------------------------

// A TIFF LZW encoder: Clear first, Clear again before the table is full,
// the code width growing one code late on this side (one early on the
// decoder's).
Bytes lzw(const Bytes& data) {
    BitWriter w;
    std::map<std::pair<int, uint8_t>, int> table;
    int next = 258;
    auto width = [&] { return next < 512 ? 9 : next < 1024 ? 10 : next < 2048 ? 11 : 12; };
    w.code(256, 9);
    int prefix = -1;
    for (uint8_t c : data) {
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        auto it = table.find({prefix, c});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        w.code(static_cast<uint32_t>(prefix), width());
        table[{prefix, c}] = next++;
        prefix = c;
        if (next >= 4094) {
            w.code(256, width());
            table.clear();
            next = 258;
        }
    }
    if (prefix >= 0) {
        w.code(static_cast<uint32_t>(prefix), width());
        ++next;
    }
    w.code(257, width());
    return w.out;
}

TEST_F(TiffDecode, LzwRoundTripWithPredictor) {
    const struct {
        uint16_t bits;
        uint32_t extra, width, rows;
        uint16_t predictor;
    } cases[] = {{8, 0, 300, 40, 1}, {8, 0, 300, 40, 2}, {24, 0, 50, 30, 2}, {24, 1, 50, 30, 2}, {1, 0, 77, 9, 1}};
    Lcg rng{7};
    for (const auto& c : cases) {
        t.BitsPerSample = c.bits;
        t.extra_bytes = c.extra;
        t.Predictor = c.predictor;
        const uint32_t step = c.bits == 24 ? 3 + c.extra : 1;
        const uint32_t row = c.bits == 1 ? (c.width + 7) / 8 : c.width * (c.bits / 8 + c.extra);
        // Smooth pixels, so the table grows past every code width.
        Bytes pixels(size_t{row} * c.rows);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / 7 + rng.next(3));
        Bytes coded = pixels;
        if (c.predictor == 2) {
            for (uint32_t y = 0; y < c.rows; ++y)
                for (uint32_t i = row - 1; i >= step; --i)
                    coded[y * row + i] = static_cast<uint8_t>(coded[y * row + i] - coded[y * row + i - step]);
        }
        const Bytes in = lzw(coded);
        Bytes out(pixels.size() + c.rows, 0);
        ASSERT_EQ(CTiffFile_DecodeLZW(&t, in.data(), static_cast<uint32_t>(in.size()), out.data(), c.width, c.rows), 1)
            << c.bits << " " << c.predictor;
        out.resize(pixels.size());
        EXPECT_EQ(out, pixels) << c.bits << " " << c.predictor;
    }
}

TEST_F(TiffDecode, LzwClearEndAndTableOverflow) {
    t.BitsPerSample = 8;
    BitWriter w;
    w.code(256, 9);
    w.code(257, 9);
    Bytes out(64, 0);
    ASSERT_EQ(CTiffFile_DecodeLZW(&t, w.out.data(), static_cast<uint32_t>(w.out.size()), out.data(), 64, 1), 1);
    EXPECT_EQ(out, Bytes(64, 0xFF));

    // Literals without a Clear until the table would need entry 4096.
    BitWriter big;
    big.code(256, 9);
    int next = 258;
    for (int i = 0; i < 3900; ++i) {
        const int width = next < 511 ? 9 : next < 1023 ? 10 : next < 2047 ? 11 : 12;
        big.code(static_cast<uint32_t>(i % 200), width);
        if (i > 0) ++next;
    }
    out.assign(5000, 0);
    EXPECT_EQ(CTiffFile_DecodeLZW(&t, big.out.data(), static_cast<uint32_t>(big.out.size()), out.data(), 5000, 1), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), 28);

    // A code naming an entry not made yet.
    BitWriter bad;
    bad.code(256, 9);
    bad.code(65, 9);
    bad.code(300, 9);
    EXPECT_EQ(CTiffFile_DecodeLZW(&t, bad.out.data(), static_cast<uint32_t>(bad.out.size()), out.data(), 64, 1), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), 28);
}

// ---- Fax codings --------------------------------------------------------------------------------

const char* const kWhite[16] = {"00110101", "000111", "0111",  "1000",  "1011",   "1100",   "1110",   "1111",
                                "10011",    "10100",  "00111", "01000", "001000", "000011", "110100", "110101"};
const char* const kBlack[16] = {"0000110111", "010",      "11",       "10",       "011",     "0011",
                                "0010",       "00011",    "000101",   "000100",   "0000100", "0000101",
                                "0000111",    "00000100", "00000111", "000011000"};
const char* const kEol = "000000000001";

using Row = std::vector<int>;  // 0 white, 1 black per pixel

void run(BitWriter& w, int colour, int length) { w.bits(colour != 0 ? kBlack[length] : kWhite[length]); }

// Runs of 1 to 15 pixels (the first white run may be empty).
std::vector<Row> random_rows(Lcg& rng, int width, int count) {
    std::vector<Row> rows;
    for (int y = 0; y < count; ++y) {
        Row r;
        int colour = 0;
        int length = static_cast<int>(rng.next(16));
        while (static_cast<int>(r.size()) < width) {
            for (int i = 0; i < length && static_cast<int>(r.size()) < width; ++i) r.push_back(colour);
            colour ^= 1;
            length = 1 + static_cast<int>(rng.next(15));
        }
        rows.push_back(r);
    }
    return rows;
}

void code_1d(BitWriter& w, const Row& r) {
    int colour = 0;
    size_t x = 0;
    while (x < r.size()) {
        size_t end = x;
        while (end < r.size() && r[end] == colour) ++end;
        run(w, colour, static_cast<int>(end - x));
        x = end;
        colour ^= 1;
    }
}

// Next change at or after `from` in row r (r[-1] white), or width.
int change(const Row& r, int from) {
    const int w = static_cast<int>(r.size());
    for (int x = std::max(from, 0); x < w; ++x)
        if (r[x] != (x == 0 ? 0 : r[x - 1])) return x;
    return w;
}

void code_2d(BitWriter& w, const Row& ref, const Row& r) {
    const int width = static_cast<int>(r.size());
    int a0 = -1, colour = 0;
    while (a0 < width) {
        const int start = std::max(a0, 0);
        auto colour_at = [](const Row& row, int x) { return x < 0 ? 0 : row[x]; };
        int a1 = change(r, a0 + 1);
        if (a0 < 0 && r[0] != colour) a1 = 0;
        int b1 = change(ref, a0 + 1);
        while (b1 < width && colour_at(ref, b1) == colour) b1 = change(ref, b1 + 1);
        const int b2 = b1 < width ? change(ref, b1 + 1) : width;
        const int a2 = a1 < width ? change(r, a1 + 1) : width;
        if (b2 < a1) {
            w.bits("0001");
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            static const char* const kV[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
            w.bits(kV[a1 - b1 + 3]);
            a0 = a1;
            colour ^= 1;
        } else {
            w.bits("001");
            run(w, colour, a1 - start);
            run(w, colour ^ 1, a2 - a1);
            a0 = a2;
        }
    }
}

Row unpack(const uint8_t* row, int width) {
    Row r;
    for (int x = 0; x < width; ++x) r.push_back((row[x / 8] >> (7 - x % 8)) & 1);
    return r;
}

// Decodes `in` and compares with `rows`.
void expect_rows(CTiffFile* t, const Bytes& in, const std::vector<Row>& rows, const std::string& what) {
    const int width = static_cast<int>(rows[0].size());
    const size_t length = (static_cast<size_t>(width) + 7) / 8;
    Bytes out(length * rows.size() + rows.size(), 0);
    ASSERT_EQ(CTiffFile_Decode(t, in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(width),
                               static_cast<uint32_t>(rows.size())),
              1)
        << what << " error " << getEXCEPTION_CODE();
    for (size_t y = 0; y < rows.size(); ++y) EXPECT_EQ(unpack(out.data() + y * length, width), rows[y]) << what << y;
}

Bytes reversed_bits(Bytes b) {
    for (uint8_t& c : b) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((c >> i) & 1) << (7 - i)));
        c = r;
    }
    return b;
}

TEST_F(TiffDecode, OneDimensionalCodingsBothFillOrders) {
    Lcg rng{11};
    const std::vector<Row> rows = random_rows(rng, 61, 12);
    BitWriter mh, plain, eol;
    for (const Row& r : rows) {
        code_1d(mh, r);
        mh.align();
        code_1d(plain, r);
        eol.bits("0000");  // fill before the end-of-line code
        eol.bits(kEol);
        code_1d(eol, r);
    }
    t.BitsPerSample = 1;
    for (uint16_t order : {1, 2}) {
        t.FillOrder = order;
        auto as_stored = [&](const Bytes& b) { return order == 2 ? reversed_bits(b) : b; };
        t.Compression = 2;
        expect_rows(&t, as_stored(mh.out), rows, "MH");
        t.Compression = 3;
        t.T4Options = 0;
        expect_rows(&t, as_stored(plain.out), rows, "G3 without EOL");
        expect_rows(&t, as_stored(eol.out), rows, "G3 with EOL");
    }
    t.BitsPerSample = 8;
    Bytes out(64, 0);
    EXPECT_EQ(CTiffFile_DecodeMH(&t, mh.out.data(), static_cast<uint32_t>(mh.out.size()), out.data(), 8, 1), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), 28);
}

TEST_F(TiffDecode, TwoDimensionalCodings) {
    Lcg rng{5};
    std::vector<Row> rows = random_rows(rng, 70, 20);
    rows[3] = rows[2];  // vertical codes only
    BitWriter g4, g3;
    Row white(70, 0);
    for (size_t y = 0; y < rows.size(); ++y) {
        const Row& ref = y == 0 ? white : rows[y - 1];
        code_2d(g4, ref, rows[y]);
        g3.bits(kEol);
        // The first row coded two-dimensionally against white; then 1-D
        // and 2-D rows mixed.
        if (y % 3 == 1) {
            g3.bit(1);
            code_1d(g3, rows[y]);
        } else {
            g3.bit(0);
            code_2d(g3, ref, rows[y]);
        }
    }
    t.BitsPerSample = 1;
    t.Compression = 4;
    expect_rows(&t, g4.out, rows, "G4");
    t.FillOrder = 2;
    expect_rows(&t, reversed_bits(g4.out), rows, "G4 LSB first");
    t.FillOrder = 1;
    t.Compression = 3;
    t.T4Options = 1;
    expect_rows(&t, g3.out, rows, "G3 2-D");
}

TEST_F(TiffDecode, VerticalModeAtTheLastPixelEndsTheRow) {
    // Row 1: 4 white, 4 black (horizontal); row 2 the same: V0 at 4, V0 at
    // the row's end; row 3 all white: pass, then V0 at the end.
    BitWriter w;
    w.bits("001");
    w.bits(kWhite[4]);
    w.bits(kBlack[4]);
    w.bits("1");
    w.bits("1");
    w.bits("0001");
    w.bits("1");
    t.BitsPerSample = 1;
    t.Compression = 4;
    expect_rows(&t, w.out, {{0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, Row(8, 0)}, "vertical end");

    // An invalid mode code, and input ending inside a row.
    Bytes out(8, 0);
    const Bytes invalid = {0x00, 0x00};
    EXPECT_EQ(CTiffFile_DecodeG4(&t, invalid.data(), 2, out.data(), 8, 1), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), 28);
    EXPECT_EQ(CTiffFile_DecodeG4(&t, w.out.data(), 1, out.data(), 8, 3), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), 28);
}

// Random bytes through every decoder: a status, never a read past the
// input or the rows.
TEST_F(TiffDecode, RandomInputNeverOverruns) {
    Lcg rng{99};
    const uint16_t compressions[] = {1, 2, 3, 4, 5, 32773};
    for (int round = 0; round < 300; ++round) {
        Bytes in(1 + rng.next(200));
        for (uint8_t& b : in) b = static_cast<uint8_t>(rng.next(256));
        if (round % 2 == 0) {
            for (uint8_t& b : in) b = b < 200 ? 0 : b;  // long zero runs for the fax codes
        }
        t.Compression = compressions[round % 6];
        t.T4Options = static_cast<int32_t>(rng.next(2));
        t.FillOrder = static_cast<uint16_t>(1 + rng.next(2));
        t.BitsPerSample = t.Compression >= 2 && t.Compression <= 4 ? 1 : (round % 3 == 0 ? 24 : 8);
        t.Predictor = static_cast<uint16_t>(1 + rng.next(2));
        const uint32_t width = 1 + rng.next(40), rows = 1 + rng.next(10);
        Bytes out(static_cast<size_t>(width) * 3 * rows + rows, 0);
        const int32_t ok = CTiffFile_Decode(&t, in.data(), static_cast<uint32_t>(in.size()), out.data(), width, rows);
        if (ok == 0) {
            EXPECT_NE(getEXCEPTION_CODE(), 0);
        }
    }
}

// Seeded damage over whole files of each coding: TIFF2RAS answers with a
// status, and a failure leaves the older raster as it was.
int32_t plenty() { return INT32_MAX; }

class TiffDamage : public ras_test::HandleTest {
  protected:
    void SetUp() override {
        HandleTest::SetUp();
        raster::set_free_space(plenty);
    }
};

TEST_F(TiffDamage, DamagedFilesGiveAStatus) {
    using tiff_test::Tag;
    const tiff_test::Writer w(false);
    auto make = [&](uint32_t width, uint32_t height, uint32_t bits, uint32_t compression, const Bytes& data,
                    std::vector<Tag> more) {
        auto tags = [&](uint32_t off) {
            std::vector<Tag> t = {w.longs(256, {width}),
                                  w.longs(257, {height}),
                                  w.shorts(258, {bits}),
                                  w.shorts(259, {compression}),
                                  w.shorts(262, {1}),
                                  w.longs(273, {off}),
                                  w.longs(279, {static_cast<uint32_t>(data.size())})};
            t.insert(t.end(), more.begin(), more.end());
            return t;
        };
        Bytes b = w.file(tags(0));
        b = w.file(tags(static_cast<uint32_t>(b.size())));
        b.insert(b.end(), data.begin(), data.end());
        return std::string(b.begin(), b.end());
    };
    Lcg rng{3};
    Bytes pixels(24 * 20);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / 5 + rng.next(2));
    BitWriter g4;
    const std::vector<Row> rows = random_rows(rng, 40, 12);
    Row white(40, 0);
    for (size_t y = 0; y < rows.size(); ++y) code_2d(g4, y == 0 ? white : rows[y - 1], rows[y]);
    Bytes packbits;
    for (int y = 0; y < 16; ++y) {
        packbits.push_back(static_cast<uint8_t>(-15));
        packbits.push_back(static_cast<uint8_t>(y));
    }
    const std::string sources[] = {
        make(24, 20, 8, 5, lzw(pixels), {w.shorts(317, {2})}),
        make(40, 12, 1, 4, g4.out, {}),
        make(16, 16, 8, 32773, packbits, {w.longs(278, {4})}),
    };
    put_file("GOOD.TIF", Bytes(sources[0].begin(), sources[0].end()));
    ASSERT_EQ(TIFF2RAS(path("GOOD.TIF").c_str(), path("OUT.RAL").c_str(), 8, 8), 1);
    Bytes good = file("OUT.RAL");
    std::mt19937 gen(2024);
    const int rounds = velk_test::rounds(40, 400);
    for (int round = 0; round < rounds; ++round) {
        const std::string& source = sources[round % 3];
        const std::string damaged = file_damage::damage(source, gen, 200);
        put_file("IN.TIF", Bytes(damaged.begin(), damaged.end()));
        R_SetLastRasError(0);
        if (TIFF2RAS(path("IN.TIF").c_str(), path("OUT.RAL").c_str(), 8, 8) == 0) {
            EXPECT_NE(R_GetLastRasError(), 0) << round;
            EXPECT_TRUE(file("OUT.RAL") == good) << round;
        } else {
            // A damage the file survives: the new raster opens.
            const int32_t h = R_OpenRaster(path("OUT.RAL").c_str());
            EXPECT_GE(h, 0) << round;
            if (h >= 0) R_CloseRaster(h);
            ASSERT_EQ(TIFF2RAS(path("GOOD.TIF").c_str(), path("OUT.RAL").c_str(), 8, 8), 1);
            good = file("OUT.RAL");
        }
    }
}

}  // namespace
