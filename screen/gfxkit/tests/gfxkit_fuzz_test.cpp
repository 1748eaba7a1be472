// Damaged bitmap files shown and listed: a status or the picture, never a
// read outside the file (the test build runs under the sanitizers). Fixed
// seed and round count.
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "gfx_fixture.h"
#include "gfxkit/raster.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds small bitmap files in memory, damages each one at random, writes it over the same file in
// the test folder and hands that file to BMP_ZEIG, and in some rounds also to BMP_HLES. A second
// test stores font records with extreme numbers and loads them through GFXKIT_INIFONT. Both
// generators start from fixed seeds, so a failing round, named by its trace, comes back on the
// next run. The fixture opens the window before either test draws or loads a font.
void spit(const std::string& p, const Bytes& d) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
}

// A bitmap of the given form written field by field.
Bytes bmp(int32_t w, int32_t h, int bits) {
    // A 1-bit picture has 2 table entries and an 8-bit one 256; with 24 bits there is no table and
    // the pixels start right at 54.
    const uint32_t colours = bits <= 8 ? 1u << bits : 0u;
    const uint32_t offset = 54 + 4 * colours;
    // Rows are padded to four bytes: 9 pixels of 8 bits give (72 + 31) / 32 * 4 = 12.
    const uint32_t stride = static_cast<uint32_t>((bits * w + 31) / 32 * 4);
    // A negative height marks rows stored top down, so only its size counts here while the header
    // field keeps the sign.
    Bytes b(offset + stride * static_cast<uint32_t>(h < 0 ? -h : h), 0);
    b[0] = 'B';
    b[1] = 'M';
    velk::put_le32(b.data() + 2, static_cast<uint32_t>(b.size()));
    velk::put_le32(b.data() + 10, offset);
    velk::put_le32(b.data() + 14, 40);
    velk::put_le32(b.data() + 18, static_cast<uint32_t>(w));
    velk::put_le32(b.data() + 22, static_cast<uint32_t>(h));
    velk::put_le16(b.data() + 26, 1);
    velk::put_le16(b.data() + 28, static_cast<uint16_t>(bits));
    for (size_t i = 54; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13);
    return b;
}

Bytes mutate(Bytes b, std::mt19937& rng) {
    static const uint32_t kWords[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFu, 1u, 24u, 256u};
    switch (rng() % 4) {
        // The + 1 lets the cut leave the whole file as well as nothing at all.
        case 0: b.resize(rng() % (b.size() + 1)); break;
        case 1:
            for (int k = 0, n = 1 + static_cast<int>(rng() % 8); k < n && !b.empty(); ++k)
                b[rng() % b.size()] = static_cast<uint8_t>(rng());
            break;
        case 2:
            // The highest offset is 53, and four bytes from there end at 56, so 58 bytes keep the
            // write inside the buffer.
            for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n && b.size() >= 58; ++k) {
                // Starting at 2 leaves the BM mark whole, so the damage reaches the checks behind
                // it.
                const size_t at = 2 + rng() % 52;
                const uint32_t v = rng() % 3 ? kWords[rng() % std::size(kWords)] : static_cast<uint32_t>(rng());
                if (rng() % 2)
                    velk::put_le32(b.data() + at, v);
                else
                    velk::put_le16(b.data() + at, static_cast<uint16_t>(v));
            }
            break;
        default:
            for (int k = 0, n = static_cast<int>(rng() % 300); k < n; ++k) b.push_back(static_cast<uint8_t>(rng()));
    }
    return b;
}

class RasterFuzz : public gfx_test::GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        open_window();
    }
};

TEST_F(RasterFuzz, DamagedBitmapFilesGiveAStatusNeverACrash) {
    const Bytes seeds[] = {bmp(7, 5, 1), bmp(6, -4, 4), bmp(9, 3, 8), bmp(5, 2, 24)};
    // BMP_HLES lists on this unit, so it has to be open before the first round.
    ASSERT_EQ(rt::open(rt::kProtocolUnit, path("protocol.txt")), 0);
    std::mt19937 rng(1312);
    std::string name = path("F.BMP");
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        spit(name, mutate(seeds[round % 4], rng));
        plat::clear_recorded_boxes();
        const int16_t rc = BMP_ZEIG(static_cast<int16_t>(round % 2), name.data(), static_cast<int32_t>(name.size()), 0);
        // The file exists in each round, so the status for a missing one, -2, would be wrong here.
        EXPECT_TRUE(rc == 0 || rc == -3) << rc;
        if (round % 10 == 0) BMP_HLES(0, name.data(), static_cast<int32_t>(name.size()));
    }
    rt::close(rt::kProtocolUnit);
}

// The font record of the configuration with any height, width and angle:
// a font or the default one, never an overflow (the height's sign tells cell
// or character height, and the smallest one has no positive counterpart).
TEST_F(RasterFuzz, FontRecordsOfAnySizeGiveAFont) {
    const uint32_t kWords[] = {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0u, 16u, 0xFFFFFFF0u, 100000u};
    std::mt19937 rng(1105);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        uint8_t rec[60] = {};
        // The first seven rounds take each word once as the height; the other numbers, and later
        // heights, are drawn at random.
        for (int i = 0; i < 5; ++i)
            velk::put_le32(rec + 4 * i, round < 7 && i == 0 ? kWords[round] : kWords[rng() % 7]);
        // The name is copied without its end; the zeroed record supplies it.
        std::memcpy(rec + 28, "DejaVu Sans Mono", 16);
        ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{1105}, rec, int16_t{60}), 0);
        const int16_t rc = GFXKIT_INIFONT(int16_t{1});
        EXPECT_TRUE(rc == 0 || rc == -1) << rc;
    }
}

}  // namespace
