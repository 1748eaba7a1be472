// The strip decoders against encoders written here: PackBits and LZW
// streams, and fax rows coded run by run in one- and two-dimensional
// modes; and results of fixed-seed files pinned by their checksums.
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
    // The whole state. Each draw advances it, so adding, dropping or reordering a draw changes all
    // later input and with it the pinned checksums.
    uint32_t s;
    uint32_t next(uint32_t n) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, which makes the sequence the same
        // on every platform. The shift drops the low bits, which repeat with short periods in such
        // a generator. The result is 0 to n - 1, and n must not be 0.
        s = s * 1103515245u + 12345u;
        return (s >> 8) % n;
    }
};

// Gives each test a constructed CTiffFile with no file behind it. Tests set the fields a decoder
// looks at and call it on a buffer in memory; a field keeps its value until it is set again, also
// between the cases of one test.
class TiffDecode : public ras_test::RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        CTiffFile_CTiffFile(&t);
        // Cleared so that a code checked later was set by this test.
        setEXCEPTION_CODE(0);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: first the object, then what the base class
        // prepared.
        CTiffFile_DESTRUCTOR(&t);
        RasterTest::TearDown();
    }
    CTiffFile t{};
};

// Bits appended most significant first.
struct BitWriter {
    Bytes out;
    // Bits written so far; n % 8 is the place of the next bit inside the last byte.
    uint64_t n = 0;
    // A new byte starts as 0, so bits never written in the last byte are 0. The third bit, at n =
    // 2, uses the mask 0x80 >> 2 = 0x20.
    void bit(int b) {
        if (n % 8 == 0) out.push_back(0);
        if (b != 0) out.back() |= static_cast<uint8_t>(0x80u >> (n % 8));
        ++n;
    }
    // Any character other than '1' counts as a 0 bit.
    void bits(const std::string& s) {
        for (char c : s) bit(c == '1');
    }
    // Writes the low `width` bits of v, highest first: code(257, 9) gives 100000001. Higher bits
    // of v are dropped.
    void code(uint32_t v, int width) {
        for (int i = width - 1; i >= 0; --i) bit((v >> i) & 1);
    }
    // Fills up to the next byte with zeros and adds nothing when n is a multiple of 8 already.
    void align() {
        while (n % 8 != 0) bit(0);
    }
};

// ---- PackBits -----------------------------------------------------------------------------------

TEST_F(TiffDecode, PackBitsRowsLiteralsRunsAndSkips) {
    // 1 bit, width 10: two bytes a row; -128 is passed over.
    t.BitsPerSample = 1;
    Bytes out(2 * 3, 0);
    // Step by step: 0x80 is skipped, 1 takes two literals AA BB, 0xFF is -1 and repeats CC twice,
    // 0x80 is skipped, and two headers of 0 take one literal each. The third row is thus put
    // together from two packets.
    Bytes in = {0x80, 1, 0xAA, 0xBB, 0xFF, 0xCC, 0x80, 0, 0x11, 0, 0x22};
    ASSERT_EQ(CTiffFile_DecodePackBits(&t, in.data(), static_cast<uint32_t>(in.size()), out.data(), 10, 3), 1);
    EXPECT_EQ(out, (Bytes{0xAA, 0xBB, 0xCC, 0xCC, 0x11, 0x22}));

    // 8 bits, width 100: a 128-byte literal fills the row, the next row
    // starts 129 bytes on.
    t.BitsPerSample = 8;
    // Header 127 announces 128 literals, but a row has room for 100. The other 28 are dropped, not
    // carried into the next row, and decoding goes on at the packet behind them.
    in.assign(1, 127);
    for (int i = 0; i < 128; ++i) in.push_back(static_cast<uint8_t>(i));
    // -99 repeats the next byte 100 times, exactly one row.
    in.push_back(static_cast<uint8_t>(-99));
    in.push_back(0x55);
    out.assign(200, 0);
    ASSERT_EQ(CTiffFile_DecodePackBits(&t, in.data(), static_cast<uint32_t>(in.size()), out.data(), 100, 2), 1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], i);
    for (int i = 100; i < 200; ++i) ASSERT_EQ(out[i], 0x55);
}

TEST_F(TiffDecode, ShortInputIsCorruptNeverReadPast) {
    t.BitsPerSample = 8;
    // Each input is decoded as 4 rows of 4 bytes. Header 5 promises six literals and two are
    // there; 0xFE is a run of three with no byte to repeat; {0, 1} yields one pixel of 16; the
    // uncompressed strip has 15 bytes of 16.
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
    // Compressions 6 and 7 fail with codes of their own, 24 and 9, not with the 28 of corrupt
    // data.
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
    // Maps a known string's code and the byte after it to the code of the longer string. Single
    // bytes are their own codes and never appear here as values.
    std::map<std::pair<int, uint8_t>, int> table;
    // 256 is Clear and 257 the end code, so the first free entry is 258.
    int next = 258;
    auto width = [&] { return next < 512 ? 9 : next < 1024 ? 10 : next < 2048 ? 11 : 12; };
    w.code(256, 9);
    // -1 means that no string is open, which is the case only before the first byte. Empty data
    // therefore gives just Clear and the end code.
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
        // The width is taken before `next` grows. Adding the entry first would widen this code one
        // step too early and the decoder would lose its place.
        w.code(static_cast<uint32_t>(prefix), width());
        table[{prefix, c}] = next++;
        prefix = c;
        if (next >= 4094) {
            // Clear still goes out at the old width of 12 bits, as the decoder is reading such
            // codes; only the reset of `next` brings the width back to 9. The open string in
            // `prefix` is a single byte and so survives the emptied table.
            w.code(256, width());
            table.clear();
            next = 258;
        }
    }
    if (prefix >= 0) {
        w.code(static_cast<uint32_t>(prefix), width());
        // The decoder makes an entry for this last string too, so `next` has to count it. With
        // next = 511 the string goes out in 9 bits and the end code after it in 10.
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
        // Distance in bytes to the same sample of the pixel before: 3 for 24 bits, 4 with an extra
        // byte, otherwise 1.
        const uint32_t step = c.bits == 24 ? 3 + c.extra : 1;
        // Bytes in a packed row: 77 pixels at 1 bit take 10 bytes, 50 pixels of three samples and
        // one extra byte take 200.
        const uint32_t row = c.bits == 1 ? (c.width + 7) / 8 : c.width * (c.bits / 8 + c.extra);
        // Smooth pixels, so the table grows past every code width.
        Bytes pixels(size_t{row} * c.rows);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / 7 + rng.next(3));
        Bytes coded = pixels;
        if (c.predictor == 2) {
            // Runs from right to left so that the neighbour subtracted is still the original
            // value; left to right it would be a difference already. The first pixel of a row has
            // no neighbour and stays as it is.
            for (uint32_t y = 0; y < c.rows; ++y)
                for (uint32_t i = row - 1; i >= step; --i)
                    coded[y * row + i] = static_cast<uint8_t>(coded[y * row + i] - coded[y * row + i - step]);
        }
        const Bytes in = lzw(coded);
        // One spare byte for each row, cut off again before the comparison.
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
    // An end code straight after Clear is a valid stream without pixels: decoding succeeds and the
    // 64 missing bytes come out as 0xFF.
    w.code(256, 9);
    w.code(257, 9);
    Bytes out(64, 0);
    ASSERT_EQ(CTiffFile_DecodeLZW(&t, w.out.data(), static_cast<uint32_t>(w.out.size()), out.data(), 64, 1), 1);
    EXPECT_EQ(out, Bytes(64, 0xFF));

    // Literals without a Clear until the table would need entry 4096.
    BitWriter big;
    big.code(256, 9);
    // Here `next` follows the decoder's table, which lags one entry behind that of lzw(). The
    // widths therefore change at 511, 1023 and 2047 instead of 512, 1024 and 2048.
    int next = 258;
    for (int i = 0; i < 3900; ++i) {
        const int width = next < 511 ? 9 : next < 1023 ? 10 : next < 2047 ? 11 : 12;
        big.code(static_cast<uint32_t>(i % 200), width);
        // The first code after Clear makes no entry, as there is no previous string to extend.
        // After code i the table stands at 258 + i, so it reaches 4096 at i = 3838, within the
        // 3900 codes written.
        if (i > 0) ++next;
    }
    // Room for more bytes than the 3900 literals, so the full table is what ends decoding and not
    // a full row.
    out.assign(5000, 0);
    EXPECT_EQ(CTiffFile_DecodeLZW(&t, big.out.data(), static_cast<uint32_t>(big.out.size()), out.data(), 5000, 1), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), 28);

    // A code naming an entry beyond the next one: the previous string and its
    // first byte, as for the next entry; the code after it builds on that.
    BitWriter beyond;
    beyond.code(256, 9);
    beyond.code(66, 9);
    beyond.code(300, 9);  // "BB" as entry 258
    beyond.code(258, 9);  // "BB" again, entry 259 "BBB"
    beyond.code(257, 9);
    out.assign(64, 0);
    ASSERT_EQ(CTiffFile_DecodeLZW(&t, beyond.out.data(), static_cast<uint32_t>(beyond.out.size()), out.data(), 64, 1),
              1);
    // The strings "B", "BB" and "BB" make five bytes of 66. After the end code the rest is filled
    // with 0xFF, as above.
    Bytes want(64, 0xFF);
    std::fill(want.begin(), want.begin() + 5, 66);
    EXPECT_EQ(out, want);
    // An empty entry right after a Clear has no previous string.
    BitWriter bad;
    bad.code(256, 9);
    // Code 300 names no entry, and after Clear nothing can stand in for it, so the input counts as
    // corrupt.
    bad.code(300, 9);
    EXPECT_EQ(CTiffFile_DecodeLZW(&t, bad.out.data(), static_cast<uint32_t>(bad.out.size()), out.data(), 64, 1), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), 28);
}

// ---- Fax codings --------------------------------------------------------------------------------

// Terminating codes of runs 0 to 63, then make-up codes of 64 to 1728.
const char* const kWhite[91] = {
    "00110101",  "000111",    "0111",      "1000",      "1011",      "1100",      "1110",      "1111",      "10011",
    "10100",     "00111",     "01000",     "001000",    "000011",    "110100",    "110101",    "101010",    "101011",
    "0100111",   "0001100",   "0001000",   "0010111",   "0000011",   "0000100",   "0101000",   "0101011",   "0010011",
    "0100100",   "0011000",   "00000010",  "00000011",  "00011010",  "00011011",  "00010010",  "00010011",  "00010100",
    "00010101",  "00010110",  "00010111",  "00101000",  "00101001",  "00101010",  "00101011",  "00101100",  "00101101",
    "00000100",  "00000101",  "00001010",  "00001011",  "01010010",  "01010011",  "01010100",  "01010101",  "00100100",
    "00100101",  "01011000",  "01011001",  "01011010",  "01011011",  "01001010",  "01001011",  "00110010",  "00110011",
    "00110100",  "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",  "01100101",
    "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110",
    "011010111", "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", "010011010", "011000",
    "010011011"};
// Indexed like kWhite: 0 to 63 are the runs themselves, and 63 + n is the make-up code of n * 64
// pixels, up to index 90 for 1728.
const char* const kBlack[91] = {"0000110111",
                                "010",
                                "11",
                                "10",
                                "011",
                                "0011",
                                "0010",
                                "00011",
                                "000101",
                                "000100",
                                "0000100",
                                "0000101",
                                "0000111",
                                "00000100",
                                "00000111",
                                "000011000",
                                "0000010111",
                                "0000011000",
                                "0000001000",
                                "00001100111",
                                "00001101000",
                                "00001101100",
                                "00000110111",
                                "00000101000",
                                "00000010111",
                                "00000011000",
                                "000011001010",
                                "000011001011",
                                "000011001100",
                                "000011001101",
                                "000001101000",
                                "000001101001",
                                "000001101010",
                                "000001101011",
                                "000011010010",
                                "000011010011",
                                "000011010100",
                                "000011010101",
                                "000011010110",
                                "000011010111",
                                "000001101100",
                                "000001101101",
                                "000011011010",
                                "000011011011",
                                "000001010100",
                                "000001010101",
                                "000001010110",
                                "000001010111",
                                "000001100100",
                                "000001100101",
                                "000001010010",
                                "000001010011",
                                "000000100100",
                                "000000110111",
                                "000000111000",
                                "000000100111",
                                "000000101000",
                                "000001011000",
                                "000001011001",
                                "000000101011",
                                "000000101100",
                                "000001011010",
                                "000001100110",
                                "000001100111",
                                "0000001111",
                                "000011001000",
                                "000011001001",
                                "000001011011",
                                "000000110011",
                                "000000110100",
                                "000000110101",
                                "0000001101100",
                                "0000001101101",
                                "0000001001010",
                                "0000001001011",
                                "0000001001100",
                                "0000001001101",
                                "0000001110010",
                                "0000001110011",
                                "0000001110100",
                                "0000001110101",
                                "0000001110110",
                                "0000001110111",
                                "0000001010010",
                                "0000001010011",
                                "0000001010100",
                                "0000001010101",
                                "0000001011010",
                                "0000001011011",
                                "0000001100100",
                                "0000001100101"};
// Make-up codes of 1792 to 2560, both colours.
const char* const kWide[13] = {"00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
                               "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
                               "000000011101", "000000011110", "000000011111"};
// Eleven zeros and a one.
const char* const kEol = "000000000001";

using Row = std::vector<int>;  // 0 white, 1 black per pixel

// Writes one run as make-up codes followed by a terminating code. The terminating code always
// comes, even for 0, because it is what ends a run. A run of 3000 becomes 2560, then 384 at index
// 63 + 6 = 69, then 56.
void run(BitWriter& w, int colour, int length) {
    const char* const* codes = colour != 0 ? kBlack : kWhite;
    // Longer runs repeat the largest make-up code; what remains is below 2560 and needs at most
    // one more.
    for (; length >= 2560; length -= 2560) w.bits(kWide[12]);
    if (length >= 1792) {
        // 1792 is 28 * 64, so the remainder by 64 is the same before and after subtracting it:
        // 1800 gives kWide[0] and a terminating code of 8.
        w.bits(kWide[(length - 1792) / 64]);
        length %= 64;
    } else if (length >= 64) {
        w.bits(codes[63 + length / 64]);
        length %= 64;
    }
    w.bits(codes[length]);
}

// Runs of 1 to 15 pixels (the first white run may be empty).
std::vector<Row> random_rows(Lcg& rng, int width, int count) {
    std::vector<Row> rows;
    for (int y = 0; y < count; ++y) {
        Row r;
        int colour = 0;
        // Only the first run may be 0 long, which lets a row begin with black; later runs have at
        // least one pixel, so the loop always gets on.
        int length = static_cast<int>(rng.next(16));
        while (static_cast<int>(r.size()) < width) {
            // The last run is cut at the width, so every row has exactly `width` pixels.
            for (int i = 0; i < length && static_cast<int>(r.size()) < width; ++i) r.push_back(colour);
            colour ^= 1;
            length = 1 + static_cast<int>(rng.next(15));
        }
        rows.push_back(r);
    }
    return rows;
}

// Fax rows start with white by rule. If the first pixel is black, the first pass writes a white
// run of length 0 and then switches colour. Later runs have at least one pixel, because the colour
// has just changed there.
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
    // For the row 0 0 1 1 the change from 0 on is at 2, and from 3 on there is none, so 4 is
    // returned. A black pixel at 0 counts as a change at 0.
    const int w = static_cast<int>(r.size());
    for (int x = std::max(from, 0); x < w; ++x)
        if (r[x] != (x == 0 ? 0 : r[x - 1])) return x;
    return w;
}

// Codes a row by its differences from the row above. a0 is the place reached, a1 and a2 the next
// two changes in this row, b1 and b2 those in the reference row. Each turn writes one mode code
// and moves a0 right until it reaches the width; both rows must be equally wide.
void code_2d(BitWriter& w, const Row& ref, const Row& r) {
    const int width = static_cast<int>(r.size());
    // Starts on an imagined white pixel before the row, so that a change at pixel 0 still lies to
    // the right of a0.
    int a0 = -1, colour = 0;
    while (a0 < width) {
        // In a horizontal code the first run is counted from pixel 0, not from the imagined one at
        // -1, which would make it one too long.
        const int start = std::max(a0, 0);
        auto colour_at = [](const Row& row, int x) { return x < 0 ? 0 : row[x]; };
        int a1 = change(r, a0 + 1);
        if (a0 < 0 && r[0] != colour) a1 = 0;
        // b1 has to be a change to the colour opposite to the current one. Changes in the other
        // direction are passed over by the loop that follows.
        int b1 = change(ref, a0 + 1);
        while (b1 < width && colour_at(ref, b1) == colour) b1 = change(ref, b1 + 1);
        const int b2 = b1 < width ? change(ref, b1 + 1) : width;
        const int a2 = a1 < width ? change(r, a1 + 1) : width;
        // Pass mode: a whole run of the reference row ends before this row changes. a0 moves under
        // b2, and the colour stays, as no change has been coded.
        if (b2 < a1) {
            w.bits("0001");
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            static const char* const kV[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
            // The distance -3 to 3 becomes the index 0 to 6: a1 = 10 under b1 = 12 gives kV[1]. In
            // the middle, "1" stands for no distance at all.
            w.bits(kV[a1 - b1 + 3]);
            a0 = a1;
            colour ^= 1;
        } else {
            w.bits("001");
            // Two runs, the second in the other colour, bring back the current colour, so it is
            // not switched here.
            run(w, colour, a1 - start);
            run(w, colour ^ 1, a2 - a1);
            a0 = a2;
        }
    }
}

// The reverse of the packing: the top bit of a byte is its leftmost pixel. Padding after `width`
// is not looked at.
Row unpack(const uint8_t* row, int width) {
    Row r;
    for (int x = 0; x < width; ++x) r.push_back((row[x / 8] >> (7 - x % 8)) & 1);
    return r;
}

// Decodes `in` and compares with `rows`.
void expect_rows(CTiffFile* t, const Bytes& in, const std::vector<Row>& rows, const std::string& what) {
    // The width comes from the first row, so `rows` must not be empty.
    const int width = static_cast<int>(rows[0].size());
    const size_t length = (static_cast<size_t>(width) + 7) / 8;
    // One spare byte a row behind the packed rows, which themselves follow each other at `length`
    // bytes.
    Bytes out(length * rows.size() + rows.size(), 0);
    // A failed ASSERT leaves only this helper: the rows are then not compared, but the calling
    // test goes on.
    ASSERT_EQ(CTiffFile_Decode(t, in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(width),
                               static_cast<uint32_t>(rows.size())),
              1)
        << what << " error " << getEXCEPTION_CODE();
    for (size_t y = 0; y < rows.size(); ++y) EXPECT_EQ(unpack(out.data() + y * length, width), rows[y]) << what << y;
}

// Turns each byte round, 0x01 into 0x80. Doing it twice restores the input. The argument is a
// copy, so the caller's stream stays usable for the other order.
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
    // The same rows in three layouts: `mh` starts each row on a byte, `plain` runs on from row to
    // row without a break, and `eol` puts an end-of-line code before each row.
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
        // For fill order 2 the stream is stored with its bits turned round, and the decoder has to
        // arrive at the same rows.
        auto as_stored = [&](const Bytes& b) { return order == 2 ? reversed_bits(b) : b; };
        t.Compression = 2;
        expect_rows(&t, as_stored(mh.out), rows, "MH");
        t.Compression = 3;
        t.T4Options = 0;
        expect_rows(&t, as_stored(plain.out), rows, "G3 without EOL");
        // T4Options is 0 for both streams, so the decoder has to find out for itself whether
        // end-of-line codes are there.
        expect_rows(&t, as_stored(eol.out), rows, "G3 with EOL");
    }
    // The fax codings hold one bit a pixel; with 8 bits set the decoder refuses the strip with 28.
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
        // The first row has no row above it and is coded against an all-white one.
        const Row& ref = y == 0 ? white : rows[y - 1];
        code_2d(g4, ref, rows[y]);
        g3.bits(kEol);
        // The first row coded two-dimensionally against white; then 1-D
        // and 2-D rows mixed.
        if (y % 3 == 1) {
            // The bit after the end-of-line code tells how the row is coded: 1 for
            // one-dimensional, 0 for two-dimensional.
            g3.bit(1);
            code_1d(g3, rows[y]);
        } else {
            g3.bit(0);
            // The reference is the row directly above, whichever way that row was coded.
            code_2d(g3, ref, rows[y]);
        }
    }
    t.BitsPerSample = 1;
    t.Compression = 4;
    expect_rows(&t, g4.out, rows, "G4");
    t.FillOrder = 2;
    expect_rows(&t, reversed_bits(g4.out), rows, "G4 LSB first");
    // Put back because the G3 stream below is not turned round.
    t.FillOrder = 1;
    t.Compression = 3;
    t.T4Options = 1;
    expect_rows(&t, g3.out, rows, "G3 2-D");
}

TEST_F(TiffDecode, VerticalModeAtTheLastPixelEndsTheRow) {
    // Row 1: 4 white, 4 black (horizontal); row 2 the same: V0 at 4, V0 at
    // the row's end; row 3 all white: pass, then V0 at the end.
    BitWriter w;
    // Horizontal mode from the start of the row: its two runs of 4 fill the 8 pixels.
    w.bits("001");
    w.bits(kWhite[4]);
    w.bits(kBlack[4]);
    w.bits("1");
    w.bits("1");
    // Written by hand because code_2d() would not choose it: the reference changes at 4 and 8, so
    // b2 equals a1 = 8, its test b2 < a1 fails and it would write a horizontal code.
    w.bits("0001");
    w.bits("1");
    t.BitsPerSample = 1;
    t.Compression = 4;
    expect_rows(&t, w.out, {{0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, Row(8, 0)}, "vertical end");

    // An invalid mode code, and input ending inside a row.
    Bytes out(8, 0);
    // Sixteen zero bits match no mode code.
    const Bytes invalid = {0x00, 0x00};
    EXPECT_EQ(CTiffFile_DecodeG4(&t, invalid.data(), 2, out.data(), 8, 1), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), 28);
    // One byte holds the horizontal code, the white run of 4 and the first bit of the black run,
    // so the input ends inside row 1.
    EXPECT_EQ(CTiffFile_DecodeG4(&t, w.out.data(), 1, out.data(), 8, 3), 0);
    EXPECT_EQ(getEXCEPTION_CODE(), 28);
}

// Random bytes through every decoder: a status, never a read past the
// input or the rows.
TEST_F(TiffDecode, RandomInputNeverOverruns) {
    Lcg rng{99};
    const uint16_t compressions[] = {1, 2, 3, 4, 5, 32773};
    for (int round = 0; round < 300; ++round) {
        // The vector has exactly the length passed on, so a memory checker can see a read past the
        // end.
        Bytes in(1 + rng.next(200));
        for (uint8_t& b : in) b = static_cast<uint8_t>(rng.next(256));
        if (round % 2 == 0) {
            for (uint8_t& b : in) b = b < 200 ? 0 : b;  // long zero runs for the fax codes
        }
        t.Compression = compressions[round % 6];
        t.T4Options = static_cast<int32_t>(rng.next(2));
        t.FillOrder = static_cast<uint16_t>(1 + rng.next(2));
        // The fax decoders take 1 bit only, so they get that; otherwise every one of their rounds
        // would end at the depth check.
        t.BitsPerSample = t.Compression >= 2 && t.Compression <= 4 ? 1 : (round % 3 == 0 ? 24 : 8);
        t.Predictor = static_cast<uint16_t>(1 + rng.next(2));
        const uint32_t width = 1 + rng.next(40), rows = 1 + rng.next(10);
        // Three bytes a pixel, the deepest case here, whatever the depth of this round.
        Bytes out(static_cast<size_t>(width) * 3 * rows + rows, 0);
        const int32_t ok = CTiffFile_Decode(&t, in.data(), static_cast<uint32_t>(in.size()), out.data(), width, rows);
        // Random input may happen to decode, so success is accepted; a failure has to say why.
        if (ok == 0) {
            EXPECT_NE(getEXCEPTION_CODE(), 0);
        }
    }
}

// Seeded damage over whole files of each coding: TIFF2RAS answers with a
// status, and a failure leaves the older raster as it was.
int32_t plenty() { return INT32_MAX; }

// Set-up for tests that go through whole files and TIFF2RAS rather than a single decoder.
class TiffDamage : public ras_test::HandleTest {
  protected:
    void SetUp() override {
        HandleTest::SetUp();
        // Keeps the room on the real disk from deciding the outcome of a conversion.
        raster::set_free_space(plenty);
    }
};

TEST_F(TiffDamage, DamagedFilesGiveAStatus) {
    using tiff_test::Tag;
    const tiff_test::Writer w(false);
    // Builds a one-strip TIFF around already coded data and returns it as a string, the form in
    // which the damage step takes and gives files.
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
        // Written once with offset 0 to learn the directory's size, then again with the true
        // offset; the number of tags and values is the same both times.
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
        // -15 repeats the next byte 16 times, one full row of the value y.
        packbits.push_back(static_cast<uint8_t>(-15));
        packbits.push_back(static_cast<uint8_t>(y));
    }
    const std::string sources[] = {
        make(24, 20, 8, 5, lzw(pixels), {w.shorts(317, {2})}),
        make(40, 12, 1, 4, g4.out, {}),
        make(16, 16, 8, 32773, packbits, {w.longs(278, {4})}),
    };
    put_file("GOOD.TIF", Bytes(sources[0].begin(), sources[0].end()));
    // Makes the raster that failures must leave alone. It has to exist before the first round,
    // since that round may fail already.
    ASSERT_EQ(TIFF2RAS(path("GOOD.TIF").c_str(), path("OUT.RAL").c_str(), 8, 8), 1);
    Bytes good = file("OUT.RAL");
    // The sequence of std::mt19937 is fixed by the standard, so a failing round number can be
    // repeated.
    std::mt19937 gen(2024);
    const int rounds = velk_test::rounds(40, 400);
    for (int round = 0; round < rounds; ++round) {
        const std::string& source = sources[round % 3];
        const std::string damaged = file_damage::damage(source, gen, 200);
        put_file("IN.TIF", Bytes(damaged.begin(), damaged.end()));
        // Cleared so that a code found after a failure belongs to this conversion.
        R_SetLastRasError(0);
        if (TIFF2RAS(path("IN.TIF").c_str(), path("OUT.RAL").c_str(), 8, 8) == 0) {
            EXPECT_NE(R_GetLastRasError(), 0) << round;
            EXPECT_TRUE(file("OUT.RAL") == good) << round;
        } else {
            // A damage the file survives: the new raster opens.
            const int32_t h = R_OpenRaster(path("OUT.RAL").c_str());
            EXPECT_GE(h, 0) << round;
            // Closed before the file is written anew below.
            if (h >= 0) R_CloseRaster(h);
            // A success has replaced the older raster, so it is made again from the good file. Its
            // bytes are read again too, because the file carries its creation date and time and
            // may differ from the earlier copy.
            ASSERT_EQ(TIFF2RAS(path("GOOD.TIF").c_str(), path("OUT.RAL").c_str(), 8, 8), 1);
            good = file("OUT.RAL");
        }
    }
}

// ---- Results pinned by checksums ----------------------------------------------------------------
// Fixed-seed inputs through the decoders and the whole conversion; the
// checksums were taken from the straightforward implementation, so a faster
// path that changes any result byte fails here.

uint64_t fnv(const uint8_t* p, size_t n, uint64_t h = 14695981039346656037ull) {
    // FNV-1a in 64 bits: xor first, then multiply, wrapping modulo 2^64. Passing an earlier result
    // as h continues that checksum, so several buffers can be chained; n = 0 returns h unchanged.
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
uint64_t fnv_value(uint64_t v, uint64_t h) {
    // Split by shifts, lowest byte first, so the checksum does not depend on the byte order of the
    // machine.
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return fnv(b, 8, h);
}

// A scanned plan: paper, lines, lettering and specks, from a seed.
Bytes plan_bytes(Lcg& rng, uint32_t width, uint32_t rows, uint32_t sample) {
    Bytes b(static_cast<size_t>(width) * rows * sample);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t s = 0; s < sample; ++s) {
                // Later rules win: paper is 255, a line replaces it, lettering replaces the line,
                // and a speck replaces all of them.
                uint8_t v = 255;
                if (y % 23 < 2 || x % 37 < 2) v = static_cast<uint8_t>(10 * s);
                if ((y / 5) % 7 == 3 && (x / 3) % 5 < 3) v = 60;
                // One draw for each sample, and a second only for a speck. The number of draws
                // thus depends on the values drawn, and a change here shifts everything generated
                // afterwards.
                if (rng.next(29) == 0) v = static_cast<uint8_t>(rng.next(256));
                b[(static_cast<size_t>(y) * width + x) * sample + s] = v;
            }
    return b;
}

// A drawing: long runs (make-up codes), lines, specks.
std::vector<Row> drawing(Lcg& rng, int width, int count) {
    std::vector<Row> rows;
    for (int y = 0; y < count; ++y) {
        Row r(static_cast<size_t>(width), 0);
        for (int x = 0; x < width; ++x) {
            // Lines three rows thick every 97 rows, two columns thick every 301 columns, and a
            // slanting one.
            const bool line = y % 97 < 3 || x % 301 < 2 || (x + 2 * y) % 811 < 3;
            // The draw is skipped where `line` is true, as || stops there, so changing the order
            // of the terms would change the random sequence. The last term blackens columns 700 to
            // 1399 in rows 18 to 26 and every 45 rows on, which makes runs long enough for make-up
            // codes.
            r[static_cast<size_t>(x)] = line || rng.next(211) == 0 || (y / 9 % 5 == 2 && x / 700 % 2 == 1);
        }
        rows.push_back(r);
    }
    return rows;
}

// Codes each row by itself, so no packet crosses the end of a row. The data must be a whole number
// of rows.
Bytes packbits_of(const Bytes& data, size_t row) {
    Bytes out;
    for (size_t at = 0; at < data.size(); at += row) {
        size_t x = 0;
        while (x < row) {
            size_t n = 1;
            while (x + n < row && n < 128 && data[at + x + n] == data[at + x]) ++n;
            if (n >= 2) {
                // A run of n is written as 1 - n: two bytes give -1 and 128 give -127. The skip
                // value -128 therefore never occurs.
                out.push_back(static_cast<uint8_t>(1 - static_cast<int>(n)));
                out.push_back(data[at + x]);
            } else {
                // Literals go on until two neighbours are equal, and the first of the pair still
                // belongs to them: 1 2 2 2 becomes the literal 1 2 and a run of two.
                n = 1;
                while (x + n < row && n < 128 && data[at + x + n] != data[at + x + n - 1]) ++n;
                // Literal headers are n - 1, so 0 to 127.
                out.push_back(static_cast<uint8_t>(n - 1));
                out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at + x),
                           data.begin() + static_cast<ptrdiff_t>(at + x + n));
            }
            x += n;
        }
    }
    return out;
}

// One continuous stream without end-of-line codes or alignment; each row refers to the one before
// it and the first to white. At least one row is needed.
Bytes g4_of(const std::vector<Row>& rows) {
    BitWriter w;
    Row white(rows[0].size(), 0);
    for (size_t y = 0; y < rows.size(); ++y) code_2d(w, y == 0 ? white : rows[y - 1], rows[y]);
    return w.out;
}

TEST_F(TiffDecode, FixedSeedResultsKeepTheirChecksums) {
    // Each decoding adds its result, its error and, when it succeeded, its
    // output to the checksum of its coding.
    std::map<std::string, uint64_t> sums;
    // Depth, predictor, fill order and the other fields must be set before the call; only the
    // compression is set here.
    auto decode = [&](const std::string& family, uint16_t compression, const Bytes& in, uint32_t width, uint32_t rows,
                      uint32_t row_bytes) {
        t.Compression = compression;
        // Starts as zeros and is summed in full, the spare bytes at the end included, so a stray
        // write behind the rows changes the checksum too.
        Bytes out(static_cast<size_t>(row_bytes) * rows + rows, 0);
        setEXCEPTION_CODE(0);
        const int32_t ok = CTiffFile_Decode(&t, in.data(), static_cast<uint32_t>(in.size()), out.data(), width, rows);
        // The first use of a coding starts its checksum at the FNV start value; later uses go on
        // from the stored one.
        uint64_t& h = sums.try_emplace(family, 14695981039346656037ull).first->second;
        // The result sits in bit 8 above the error code, so success and failure differ even when
        // the code is the same.
        h = fnv_value(static_cast<uint64_t>(ok) << 8 | getEXCEPTION_CODE(), h);
        if (ok) h = fnv(out.data(), out.size(), h);
    };
    // One generator feeds all the loops below, so changing a round count or a draw in one changes
    // the pinned sums of those after it.
    Lcg rng{2029};
    // LZW with and without the predictor, 8 and 24 bits, whole and damaged.
    for (int round = 0; round < 24; ++round) {
        // Every third round has 24 bits, and every second one of those a fourth byte a pixel.
        t.BitsPerSample = round % 3 == 2 ? 24 : 8;
        t.extra_bytes = round % 6 == 5 ? 1 : 0;
        t.Predictor = static_cast<uint16_t>(1 + round % 2);
        const uint32_t sample = t.BitsPerSample == 24 ? 3 + t.extra_bytes : 1;
        const uint32_t width = 1 + rng.next(400), rows = 1 + rng.next(40);
        // The bytes are coded without taking differences. In rounds with predictor 2 the decoder
        // adds them up, and the pinned checksum covers that sum, not the plan itself.
        Bytes in = lzw(plan_bytes(rng, width, rows, sample));
        // The value 1 to 255 is never 0, so the byte really changes. In C++17 the right side of ^=
        // is evaluated first: the value is drawn before the position.
        if (round % 4 == 3) in[rng.next(static_cast<uint32_t>(in.size()))] ^= static_cast<uint8_t>(1 + rng.next(255));
        // These rounds are among the damaged ones already, so they are both altered and cut.
        if (round % 8 == 7) in.resize(in.size() / 2);
        decode("lzw", 5, in, width, rows, width * sample);
    }
    // PackBits.
    t.BitsPerSample = 8;
    t.Predictor = 1;
    for (int round = 0; round < 12; ++round) {
        const uint32_t width = 1 + rng.next(300), rows = 1 + rng.next(30);
        Bytes in = packbits_of(plan_bytes(rng, width, rows, 1), width);
        // Leaves 0 to size - 1 bytes, so at least one is always missing.
        if (round % 4 == 3) in.resize(in.size() - 1 - rng.next(static_cast<uint32_t>(in.size())));
        decode("packbits", 32773, in, width, rows, width);
    }
    // Fax codings: drawings of long runs, short random runs, and noise.
    t.BitsPerSample = 1;
    for (int round = 0; round < 16; ++round) {
        // Odd rounds take widths up to 2600 for the drawings with long runs, even rounds up to 64
        // for the short random ones.
        const int width = round % 2 ? 1 + static_cast<int>(rng.next(2600)) : 1 + static_cast<int>(rng.next(64));
        const int count = 1 + static_cast<int>(rng.next(30));
        const std::vector<Row> rows = round % 2 ? drawing(rng, width, count) : random_rows(rng, width, count);
        const auto length = static_cast<uint32_t>((width + 7) / 8);
        // Rounds go 1, 1, 2, 2 through the fill orders, so both kinds of rows meet both orders.
        t.FillOrder = static_cast<uint16_t>(1 + round % 4 / 2);
        const auto order = [&](Bytes b) { return t.FillOrder == 2 ? reversed_bits(std::move(b)) : b; };
        Bytes g4 = order(g4_of(rows));
        // Only the G4 stream is damaged; the three streams made from the same rows below stay
        // whole.
        if (round % 4 == 3) g4[rng.next(static_cast<uint32_t>(g4.size()))] ^= static_cast<uint8_t>(1 + rng.next(255));
        decode("g4", 4, g4, static_cast<uint32_t>(width), static_cast<uint32_t>(count), length);
        BitWriter mh, g3, g3_2d;
        for (size_t y = 0; y < rows.size(); ++y) {
            code_1d(mh, rows[y]);
            mh.align();
            g3.bits(kEol);
            code_1d(g3, rows[y]);
            g3_2d.bits(kEol);
            // Row 0 must be one-dimensional, since rows[y - 1] does not exist for it; y % 3 == 0
            // sees to that.
            g3_2d.bit(y % 3 == 0);
            if (y % 3 == 0)
                code_1d(g3_2d, rows[y]);
            else
                code_2d(g3_2d, rows[y - 1], rows[y]);
        }
        decode("mh", 2, order(mh.out), static_cast<uint32_t>(width), static_cast<uint32_t>(count), length);
        t.T4Options = 0;
        decode("g3", 3, order(g3.out), static_cast<uint32_t>(width), static_cast<uint32_t>(count), length);
        t.T4Options = 1;
        decode("g3_2d", 3, order(g3_2d.out), static_cast<uint32_t>(width), static_cast<uint32_t>(count), length);
        t.T4Options = 0;
    }
    // The rounds above end with fill order 2, and the noise is to be read in the normal order.
    t.FillOrder = 1;
    // Noise through the fax decoders: mostly errors, now and then rows.
    for (int round = 0; round < 600; ++round) {
        Bytes in(1 + rng.next(40));
        for (uint8_t& b : in) b = static_cast<uint8_t>(rng.next(256));
        // Takes compressions 2, 3 and 4 in turn.
        const uint16_t compression = static_cast<uint16_t>(2 + round % 3);
        t.T4Options = static_cast<int32_t>(rng.next(2));
        const uint32_t width = 1 + rng.next(24), rows = 1 + rng.next(3);
        decode("noise", compression, in, width, rows, (width + 7) / 8);
    }
    // "mh", "g3" and "g3_2d" share one value, as they carry the same undamaged rows and have to
    // decode to the same bytes. If just one of them moves, its own decoder has changed.
    const std::map<std::string, uint64_t> pinned = {
        {"g3", 11911819799428242900ull},       {"g3_2d", 11911819799428242900ull}, {"g4", 12322822450574557397ull},
        {"lzw", 9181647443090458204ull},       {"mh", 11911819799428242900ull},    {"noise", 15260133816200846972ull},
        {"packbits", 11457225847478464915ull},
    };
    // A coding missing from the table makes at() throw, so a new one cannot go unpinned.
    for (const auto& [family, sum] : sums) EXPECT_EQ(sum, pinned.at(family)) << family;
}

// Streams of random mode codes (vertical, pass, horizontal with make-up
// and end-of-line codes inside, uncompressed mode), whole, cut and with bits
// flipped, through both two-dimensional codings. The rows are summed even
// when decoding fails, so what a broken stream leaves in them is pinned too.
TEST_F(TiffDecode, RandomModeStreamsKeepTheirChecksums) {
    Lcg rng{3517};
    uint64_t sum = 14695981039346656037ull;
    // Counts the rounds that decode successfully.
    int whole = 0;
    t.BitsPerSample = 1;
    for (int round = 0; round < 400; ++round) {
        // Every fifth round may be up to 3000 pixels wide, which gives the long runs below a
        // chance to fit.
        const uint32_t width = round % 5 == 0 ? 1 + rng.next(3000) : 1 + rng.next(90);
        const uint32_t rows = 1 + rng.next(8);
        const bool g3 = round % 3 == 2;
        BitWriter w;
        for (uint32_t y = 0; y < rows; ++y) {
            if (g3) {
                w.bits(kEol);
                w.bit(0);
            }
            // The number of codes has no tie to the width, so rows are left unfinished as well as
            // overrun.
            const uint32_t steps = 1 + rng.next(width < 40 ? 12 : 60);
            for (uint32_t s = 0; s < steps; ++s) {
                const uint32_t pick = rng.next(100);
                // Out of 100 draws 55 give a vertical code, 13 a pass, 24 a horizontal code and 8
                // uncompressed mode.
                if (pick < 55) {
                    static const char* const kV[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
                    w.bits(kV[rng.next(7)]);
                } else if (pick < 68) {
                    w.bits("0001");
                } else if (pick < 92) {
                    w.bits("001");
                    for (int colour = 0; colour < 2; ++colour) {
                        if (rng.next(8) == 0) w.bits(kEol);
                        // A quarter of the runs may reach 2999 pixels and so use make-up codes,
                        // the largest included.
                        const int length = static_cast<int>(rng.next(4) == 0 ? rng.next(3000) : rng.next(70));
                        // Half of the runs are written with the table of the wrong colour.
                        run(w, colour ^ static_cast<int>(rng.next(2)), length);
                    }
                } else {
                    w.bits("0000001111");
                    for (uint32_t k = rng.next(6); k > 0; --k) {
                        const uint32_t zeros = rng.next(12);
                        for (uint32_t z = 0; z < zeros; ++z) w.bit(0);
                        w.bit(1);
                        // Groups of six or more zeros get one more random bit after their closing
                        // one.
                        if (zeros >= 6) w.bit(static_cast<int>(rng.next(2)));
                    }
                }
            }
        }
        Bytes in = w.out;
        // Flips exactly one bit. The bit is drawn before the byte position, as the right side of
        // ^= comes first.
        if (round % 4 == 1 && !in.empty()) in[rng.next(static_cast<uint32_t>(in.size()))] ^= 1u << rng.next(8);
        // Keeps anything from no byte at all to the whole stream.
        if (round % 4 == 3) in.resize(rng.next(static_cast<uint32_t>(in.size()) + 1));
        t.FillOrder = static_cast<uint16_t>(1 + rng.next(2));
        if (t.FillOrder == 2) in = reversed_bits(in);
        t.Compression = g3 ? 3 : 4;
        t.T4Options = g3 ? 1 : 0;
        const uint32_t length = (width + 7) / 8;
        // Filled with a fixed pattern, so bytes the decoder never wrote are distinct from white
        // and black rows and count in the checksum. There is no spare room behind the rows here.
        Bytes out(static_cast<size_t>(length) * rows, 0x5A);
        setEXCEPTION_CODE(0);
        const int32_t ok = CTiffFile_Decode(&t, in.data(), static_cast<uint32_t>(in.size()), out.data(), width, rows);
        sum = fnv_value(static_cast<uint64_t>(ok) << 8 | getEXCEPTION_CODE(), sum);
        sum = fnv(out.data(), out.size(), sum);
        // The result is 1 or 0, so adding it counts the successes.
        whole += ok;
    }
    EXPECT_EQ(sum, 6645606962163085820ull);
    EXPECT_EQ(whole, 194);  // of 400: whole streams and broken ones both
}

// Rows wider than the change arrays are made for take the other walk.
TEST_F(TiffDecode, VeryWideTwoDimensionalRows) {
    // 1048589 pixels, 13 more than 2^20, so the last pixels lie beyond that limit and the row does
    // not end on a full byte.
    const int width = (1 << 20) + 13;
    std::vector<Row> rows(3, Row(static_cast<size_t>(width), 0));
    // Black at the very first pixel, on both sides of 2^20 and at wide distances between, which
    // calls for repeated 2560 codes.
    for (int x : {0, 1, 5000, 700000, (1 << 20) - 2, (1 << 20) + 3}) rows[0][static_cast<size_t>(x)] = 1;
    // Equal to the row above, so it is coded with vertical codes without distance.
    rows[1] = rows[0];
    // The last 53 pixels are black, a run that crosses 2^20 and goes up to the end of the row.
    for (int x = (1 << 20) - 40; x < width; ++x) rows[2][static_cast<size_t>(x)] = 1;
    t.BitsPerSample = 1;
    t.Compression = 4;
    expect_rows(&t, g4_of(rows), rows, "G4 wide");
}

// The whole conversion: files of each coding and depth, strips and tiles,
// into quadrants of several sizes; the raster file's bytes (the creation
// date and time left out) are pinned.
using TiffResults = TiffDamage;

TEST_F(TiffResults, ConvertedRastersKeepTheirBytes) {
    using tiff_test::Tag;
    const tiff_test::Writer w(false);
    Lcg rng{4711};
    struct Case {
        const char* what;
        uint32_t width, height, bits, compression, qw, qh;
        uint32_t tile_w, tile_h;  // 0: strips of `rows` rows
        uint32_t rows;
        uint64_t pinned;
    };
    // A depth of 25 is a mark used only in this table: 24 bits with a fourth sample, stored as
    // four samples of 8.
    const Case cases[] = {
        {"lzw 8", 517, 389, 8, 5, 128, 96, 0, 0, 64, 14042180963114332200ull},
        {"packbits 8", 517, 389, 8, 32773, 700, 700, 0, 0, 64, 17665274461259352064ull},
        {"g4 1", 1003, 411, 1, 4, 200, 100, 0, 0, 411, 14268667840882625052ull},
        {"none 1 tiles 12", 101, 37, 1, 1, 40, 16, 12, 8, 0, 654112981085988702ull},
        {"none 1 strips", 333, 101, 1, 1, 64, 32, 0, 0, 7, 8730277992434098802ull},
        {"none 4 tiles 7", 301, 77, 4, 1, 64, 64, 7, 10, 0, 12649400937023879602ull},
        {"none 24 extra", 123, 45, 25, 1, 50, 20, 0, 0, 9, 469785800965542289ull},
        {"none 8 tiles", 150, 100, 8, 1, 64, 48, 40, 24, 0, 18172114250524855207ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t sample = c.bits == 25 ? 4 : 1;
        const uint32_t bits = c.bits == 25 ? 24 : c.bits;
        // The pieces: strips of `rows` rows, or tiles.
        const uint32_t pw = c.tile_w != 0 ? c.tile_w : c.width;
        const uint32_t ph = c.tile_w != 0 ? c.tile_h : c.rows;
        // Rounded up so that the rest gets a piece too: 389 rows in strips of 64 make 7 strips,
        // 101 x 37 in tiles of 12 x 8 makes 9 by 5.
        const uint32_t across = (c.width + pw - 1) / pw, down = (c.height + ph - 1) / ph;
        // Pieces are packed to whole bytes a row: a tile 12 wide takes 2 bytes at 1 bit, one 7
        // wide takes 4 at 4 bits.
        const uint32_t row_bytes = bits == 1 ? (pw + 7) / 8 : bits == 4 ? (pw + 1) / 2 : pw * sample;
        std::vector<Bytes> pieces;
        for (uint32_t i = 0; i < across * down; ++i) {
            // The last strip holds only the rows that are left, 389 - 6 * 64 = 5, while tiles keep
            // their full height at the lower edge. Strips have one piece across, so i is also the
            // strip's place from the top.
            const uint32_t rows = c.tile_w != 0 ? ph : std::min(ph, c.height - i * ph);
            Bytes raw;
            if (bits == 1) {
                const std::vector<Row> r = drawing(rng, static_cast<int>(pw), static_cast<int>(rows));
                if (c.compression == 4) {
                    raw = g4_of(r);
                } else {
                    for (const Row& row : r) {
                        Bytes b(row_bytes, 0);
                        for (uint32_t x = 0; x < pw; ++x)
                            if (row[x]) b[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
                        // Random bits go into the padding behind the last pixel: for a width of 12
                        // the mask is 0xFF >> 4 = 0x0F. A width that is a multiple of 8 has no
                        // padding, and the shift by 8 gives 0.
                        b.back() |= static_cast<uint8_t>(rng.next(256) & (0xFFu >> (pw % 8 == 0 ? 8 : pw % 8)));
                        raw.insert(raw.end(), b.begin(), b.end());
                    }
                }
            } else if (bits == 4) {
                // Two pixels share a byte at 4 bits, so the rows are generated by their byte
                // length.
                raw = plan_bytes(rng, row_bytes, rows, 1);
            } else {
                raw = plan_bytes(rng, pw, rows, sample);
                if (c.compression == 5) {
                    // Differences for predictor 2, which tag 317 announces below. From right to
                    // left, so that each neighbour is still its original value.
                    for (uint32_t y = 0; y < rows; ++y)
                        for (uint32_t x = pw - 1; x > 0; --x)
                            raw[y * pw + x] = static_cast<uint8_t>(raw[y * pw + x] - raw[y * pw + x - 1]);
                    raw = lzw(raw);
                } else if (c.compression == 32773) {
                    raw = packbits_of(raw, pw);
                }
            }
            pieces.push_back(raw);
        }
        // `off` is a running position: each piece takes the current value and moves it on by its
        // size. The order must match the one in which the pieces are appended to the file.
        auto tags = [&](uint32_t off) {
            std::vector<Tag> t = {w.longs(256, {c.width}), w.longs(257, {c.height}), w.shorts(259, {c.compression}),
                                  w.shorts(262, {1})};
            if (sample == 4)
                t.push_back(w.shorts(258, {8, 8, 8, 8}));
            else
                t.push_back(w.shorts(258, {bits}));
            if (c.compression == 5) t.push_back(w.shorts(317, {2}));
            Bytes offsets, counts;
            for (const Bytes& p : pieces) {
                const Bytes o = w.u32({off}), n = w.u32({static_cast<uint32_t>(p.size())});
                offsets.insert(offsets.end(), o.begin(), o.end());
                counts.insert(counts.end(), n.begin(), n.end());
                off += static_cast<uint32_t>(p.size());
            }
            const auto n = static_cast<uint32_t>(pieces.size());
            if (c.tile_w != 0) {
                t.push_back(w.longs(322, {c.tile_w}));
                t.push_back(w.longs(323, {c.tile_h}));
                t.push_back(Tag{324, kTiffLong, n, offsets});
                t.push_back(Tag{325, kTiffLong, n, counts});
            } else {
                t.push_back(w.longs(278, {c.rows}));
                t.push_back(Tag{273, kTiffLong, n, offsets});
                t.push_back(Tag{279, kTiffLong, n, counts});
            }
            return t;
        };
        // The first pass with offset 0 gives the directory's size. The tables have one entry a
        // piece in both passes, so the size stays the same.
        Bytes b = w.file(tags(0));
        b = w.file(tags(static_cast<uint32_t>(b.size())));
        for (const Bytes& p : pieces) b.insert(b.end(), p.begin(), p.end());
        put_file("IN.TIF", b);
        ASSERT_EQ(TIFF2RAS(path("IN.TIF").c_str(), path("OUT.RAL").c_str(), static_cast<int32_t>(c.qw),
                           static_cast<int32_t>(c.qh)),
                  1)
            << R_GetLastRasError();
        const Bytes out = file("OUT.RAL");
        // Has to come before the sum: with a file that ends before the date field, the unsigned
        // length below would wrap to a huge number.
        ASSERT_GT(out.size(), size_t{kRasterHeaderSize});
        // The inner call sums everything up to the date, and its result starts the sum over what
        // follows the 18 bytes of date and time. Without the gap the checksum would differ on each
        // run.
        const uint64_t sum = fnv(out.data() + kHdrDate + 18, out.size() - kHdrDate - 18, fnv(out.data(), kHdrDate));
        EXPECT_EQ(sum, c.pinned);
    }
}

}  // namespace
