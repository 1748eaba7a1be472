// Damaged raster files: each damage gets a status (9 damaged, 12 short,
// 8 no quadrant table) and nothing reads or writes outside what it owns.
#include <algorithm>
#include <random>

#include "raster_fixture.h"
#include "rounds.h"

namespace {

using namespace ras_test;

// Offsets inside the file that sound() returns, so a case can patch a field directly. They hold
// for copies that are patched in place or appended to.
struct Layout {
    uint32_t frame_table;
    uint32_t quad_table;   // of frame 0
    uint32_t color_table;  // of frame 0
    uint32_t raw_quad;     // offset of quadrant 0's data (stored raw)
};

class Damage : public RasterTest {
  protected:
    // A sound raster: two frames, raw, packed, uniform and untouched
    // quadrants, a palette (not for 24 bits) and a TAG block.
    Bytes sound(const std::string& name, char type, int bits, Layout* layout = nullptr) {
        CRaster* r = create(name, type, bits);
        // Checked with EXPECT, since ASSERT returns without a value and does not compile in a
        // function that returns Bytes.
        EXPECT_EQ(CRaster_CreateFrame(r, 40, 30, 16, 16, nullptr), 1);
        CFrame* f = CRaster_GetFrame(r, 0);
        std::mt19937 rng(6803);
        // Noise has no runs to shorten, which keeps this quadrant raw. The fixed seed gives the
        // same bytes on each run.
        const Bytes raw = block_of(&f->quads[0], [&](uint32_t, uint32_t) { return rng(); });
        EXPECT_EQ(CRaster_SetBits(r, 0, 0, raw.data()), 1);
        // At 8 bits row y holds the one value y x 17, from 0 to 255 over 16 rows; such long runs
        // get packed.
        const Bytes bands = block_of(&f->quads[1], [](uint32_t y, uint32_t) { return y * 17; });
        EXPECT_EQ(CRaster_SetBits(r, 0, 1, bands.data()), 1);
        EXPECT_EQ(CRaster_SetPixel(r, 20, 3, 1), 1);
        EXPECT_EQ(CRaster_BuildNewFrame(r, 2, 8, 8), 1);
        EXPECT_EQ(CRaster_Close(r), 1);
        if (layout != nullptr) *layout = {hdr(r, kHdrFrameTable), f->quad_table, f->color_table, f->quads[0].offset};
        destroy(r);
        Bytes b = file(name);
        const auto at = static_cast<uint32_t>(b.size());
        // The block is appended by hand: 30 bytes, its length repeated at byte 11, its offset put
        // into the header at byte 84. That offset is written as 16 bits, so the raster before it
        // must stay below 65536 bytes.
        b.resize(at + 30, 0x54);
        std::memcpy(&b[at], "TAG", 3);
        velk::put_le32(&b[at + 11], 30);
        velk::put_le32(&b[at + 15], 0);
        velk::put_le16(&b[84], static_cast<uint16_t>(at));
        return b;
    }

    // Opens `bytes`; 0 with the code when refused, else reads the pixels of
    // every frame and returns 1, with the code of the first failing read.
    int32_t try_open(const Bytes& bytes, int32_t* code) {
        put_file("D.RAL", bytes);
        CRaster* r = make();
        *code = 0;
        int32_t ok = CRaster_Open(r, path("D.RAL").c_str());
        if (!ok) {
            *code = R_GetLastRasError();
        } else {
            for (int i = 0; i < kRasterMaxFrames && *code == 0; ++i) {
                CFrame* f = CRaster_GetFrame(r, i);
                if (f == nullptr) break;
                // Damage may claim huge frames: the first 64 rows and columns and the last ones.
                const auto at = [](uint32_t i, uint32_t n) { return i < 64 ? i : n - 1 - (i - 64); };
                // With n = 1000 the indices are 0 to 63, then 999 down to 936; with n = 100 they
                // are 0 to 63, then 99 down to 64, each once. The min() keeps i below n, so the
                // unsigned subtraction cannot wrap.
                const uint32_t rows = std::min<uint32_t>(f->height, 128), columns = std::min<uint32_t>(f->width, 128);
                for (uint32_t y = 0; y < rows && *code == 0; ++y)
                    for (uint32_t x = 0; x < columns && *code == 0; ++x) {
                        uint8_t px[3];
                        if (!CFrame_GetPixel(f, static_cast<int32_t>(at(y, f->height)),
                                             static_cast<int32_t>(at(x, f->width)), px))
                            *code = R_GetLastRasError();
                    }
            }
            // Writing into what opened must not crash either.
            CRaster_SetPixel(r, 1, 1, 1);
            // Neither result is checked, as both calls may fail on a damaged file. The code was
            // taken before them, so they cannot change it.
            CRaster_Save(r);
        }
        destroy(r);
        return ok;
    }
};

TEST_F(Damage, EachDamageHasItsStatus) {
    Layout l{};
    const Bytes good = sound("A.RAL", 'I', 8, &l);
    int32_t code = 0;
    ASSERT_EQ(try_open(good, &code), 1);
    ASSERT_EQ(code, 0);

    // The damage is a plain function pointer, so the lambdas capture nothing and get the layout as
    // an argument. With opens = 0 the code comes from the open; with opens = 1 it comes from the
    // first failing pixel read, or is 0.
    struct Case {
        const char* what;
        void (*damage)(Bytes&, const Layout&);
        int32_t opens;
        int32_t code;
    } cases[] = {
        {"shorter than the header", [](Bytes& b, const Layout&) { b.resize(50); }, 0, kRasErrShortRead},
        {"empty", [](Bytes& b, const Layout&) { b.clear(); }, 0, kRasErrShortRead},
        {"wrong magic", [](Bytes& b, const Layout&) { velk::put_le16(&b[0], 1997); }, 0, kRasErrFormat},
        {"bits 16", [](Bytes& b, const Layout&) { velk::put_le16(&b[35], 16); }, 0, kRasErrFormat},
        {"five frames", [](Bytes& b, const Layout&) { velk::put_le16(&b[37], 5); }, 0, kRasErrFormat},
        {"no frame table", [](Bytes& b, const Layout&) { velk::put_le32(&b[39], 0); }, 0, kRasErrFormat},
        {"frame table past the end", [](Bytes& b, const Layout&) { velk::put_le32(&b[39], 0xFFFFFF00u); }, 0,
         kRasErrShortRead},
        {"palette past the end", [](Bytes& b, const Layout&) { velk::put_le32(&b[47], 0x7FFFFFF0u); }, 0,
         kRasErrShortRead},
        {"on/off table past the end", [](Bytes& b, const Layout&) { velk::put_le32(&b[43], 0x10000000u); }, 0,
         kRasErrShortRead},
        {"zero width", [](Bytes& b, const Layout& l) { velk::put_le32(&b[l.frame_table + 8], 0); }, 0, kRasErrFormat},
        {"zero quadrant height", [](Bytes& b, const Layout& l) { velk::put_le32(&b[l.frame_table + 4], 0); }, 0,
         kRasErrFormat},
        {"huge grid",
         [](Bytes& b, const Layout& l) {
             // Quadrants of 1 x 1 on 0x7FFFFFFF x 0x7FFFFFFF pixels need about 2^62 table entries.
             // Multiplied in 32 bits, that count would come out as 1 and look harmless.
             velk::put_le32(&b[l.frame_table], 1);
             velk::put_le32(&b[l.frame_table + 4], 1);
             velk::put_le32(&b[l.frame_table + 8], 0x7FFFFFFF);
             velk::put_le32(&b[l.frame_table + 12], 0x7FFFFFFF);
         },
         0, kRasErrShortRead},
        {"huge quadrants",
         [](Bytes& b, const Layout& l) {
             // One quadrant covers the whole frame, so its table would fit. Its 2^30 x 2^30 pixels
             // make 2^60, which is 0 in 32 bits, so the size itself has to be refused.
             velk::put_le32(&b[l.frame_table], 0x40000000);
             velk::put_le32(&b[l.frame_table + 4], 0x40000000);
             velk::put_le32(&b[l.frame_table + 8], 0x40000000);
             velk::put_le32(&b[l.frame_table + 12], 0x40000000);
         },
         0, kRasErrFormat},
        {"no quadrant table", [](Bytes& b, const Layout& l) { velk::put_le32(&b[l.frame_table + 16], 0); }, 0,
         kRasErrNoQuadTable},
        {"cut in the quadrant table", [](Bytes& b, const Layout& l) { b.resize(l.quad_table + 4); }, 0,
         kRasErrShortRead},
        {"colour table past the end",
         [](Bytes& b, const Layout& l) { velk::put_le32(&b[l.frame_table + 20], 0xFFFFFFF0u); }, 0, kRasErrShortRead},
        {"two quadrants share their data",
         [](Bytes& b, const Layout& l) {
             // A table entry is 8 bytes, size then offset. Entry 1 becomes a copy of entry 0, so
             // both claim the same bytes.
             velk::put_le32(&b[l.quad_table + 8], velk::get_le32(&b[l.quad_table]));
             velk::put_le32(&b[l.quad_table + 12], l.raw_quad);
         },
         0, kRasErrFormat},
        {"data ending past 4 GiB",
         [](Bytes& b, const Layout& l) {
             // 100 + 0xFFFFFFF0 is 2^32 + 84; a sum kept in 32 bits would wrap to 84 and seem to
             // lie inside the file.
             velk::put_le32(&b[l.quad_table], 100);
             velk::put_le32(&b[l.quad_table + 4], 0xFFFFFFF0u);
         },
         0, kRasErrFormat},
        {"data past the end of the file",
         [](Bytes& b, const Layout& l) { velk::put_le32(&b[l.quad_table + 4], 0x7FFF0000u); }, 1, kRasErrShortRead},
        {"packed data longer than the block",
         [](Bytes& b, const Layout& l) {
             // Quadrant 0 has 16 x 16 = 256 bytes at 8 bits, so 300 stored bytes are too many.
             // They lie inside the file and overlap nothing, so the open succeeds and the damage
             // shows when the quadrant is read.
             const auto at = static_cast<uint32_t>(b.size());
             b.resize(at + 300, 9);
             velk::put_le32(&b[l.quad_table], 300);
             velk::put_le32(&b[l.quad_table + 4], at);
         },
         1, kRasErrFormat},
        {"runs past their data",
         [](Bytes& b, const Layout& l) {
             // The seven bytes are appended and entry 0 is pointed at them. The expected code 0
             // means that reading the quadrant still gives pixels.
             const auto at = static_cast<uint32_t>(b.size());
             b.insert(b.end(), {200, 1, 0, 250, 7, 7, 7});
             velk::put_le32(&b[l.quad_table], 7);
             velk::put_le32(&b[l.quad_table + 4], at);
         },
         1, 0},
        {"a TAG block past 4 GiB", [](Bytes& b, const Layout&) { velk::put_le32(&b[b.size() - 30 + 11], 0xFFFFFFFFu); },
         1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so damages do not add up and the offsets in l stay right.
        Bytes b = good;
        c.damage(b, l);
        EXPECT_EQ(try_open(b, &code), c.opens);
        EXPECT_EQ(code, c.code);
    }
}

// A block handed in for a quadrant whose stored data is damaged: the store
// reads the stored block first, so the damage is reported (9) and the file
// keeps its bytes.
TEST_F(Damage, ABlockForADamagedQuadrantReportsTheDamage) {
    Layout l{};
    Bytes b = sound("A.RAL", 'I', 8, &l);
    const auto at = static_cast<uint32_t>(b.size());
    b.resize(at + 300, 9);
    velk::put_le32(&b[l.quad_table], 300);
    velk::put_le32(&b[l.quad_table + 4], at);
    put_file("D.RAL", b);
    // The open succeeds, because the 300 bytes clash with the block size of 256 only when the
    // quadrant is read.
    const int32_t h = R_OpenRaster(path("D.RAL").c_str());
    ASSERT_GE(h, 0);
    const Bytes block(16 * 16, 5);
    EXPECT_EQ(R_SetBits(h, 0, 0, block.data()), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrFormat);
    R_CloseRaster(h);
    // Compared after the close, so bytes written while closing would be noticed too.
    EXPECT_EQ(file("D.RAL"), b);
}

// Seeded damage of sound files of every bit count: opened or refused with a
// status, never a crash, and every pixel of what opened can be read.
TEST_F(Damage, SeededDamageNeverCrashes) {
    const Bytes files[] = {sound("B.RAL", 'B', 1), sound("I4.RAL", 'I', 4), sound("I8.RAL", 'I', 8),
                           sound("R.RAL", 'R', 24)};
    std::mt19937 rng(6804);
    int opened = 0;
    for (int round = 0; round < velk_test::rounds(300, 2500); ++round) {
        // The four files are taken in turn. This local name hides the method sound() inside the
        // loop.
        const Bytes& sound = files[round % 4];
        const std::string s = file_damage::damage(std::string(sound.begin(), sound.end()), rng, 256);
        int32_t code = 0;
        opened += try_open(Bytes(s.begin(), s.end()), &code);
        const int32_t allowed[] = {
            0, kRasErrNoMemory, kRasErrNoQuadTable, kRasErrFormat, kRasErrShortRead, kRasErrNoBlock, kRasErrType};
        EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), code), std::end(allowed))
            << "round " << round << " code " << code;
    }
    // If each file were refused at the open, the pixel reads would go untested.
    EXPECT_GT(opened, 0);
}

}  // namespace
