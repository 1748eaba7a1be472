// Damaged TIFF and BMP files: offsets past the end, counts that overflow
// times the type size, sizes no file holds. Each gets a status; a failed
// import leaves the existing raster as it was and no file behind.
#include <filesystem>
#include <random>
#include <set>

#include "rounds.h"
#include "tiff_fixture.h"

namespace {

using namespace tiff_test;

// Stands in for the query of free space, so that the outcome does not hang on the disk of the
// machine running the tests.
int32_t plenty() { return INT32_MAX; }

class ImportDamage : public ras_test::HandleTest {
  protected:
    void SetUp() override {
        HandleTest::SetUp();
        raster::set_free_space(plenty);
    }
};

TEST_F(ImportDamage, TiffFilesGetAStatus) {
    // The same tags are written in both byte orders, and the rounds below take the two files in
    // turn.
    const Writer le(false), be(true);
    std::vector<Bytes> sounds;
    for (const Writer* w : {&le, &be}) {
        // Before damage the strip tags agree: 30 rows at 10 a strip make three strips, hence three
        // offsets and three lengths.
        sounds.push_back(w->file({
            w->shorts(254, {0}),
            w->longs(256, {40}),
            w->longs(257, {30}),
            w->shorts(258, {8, 8, 8}),
            w->shorts(259, {5}),
            w->shorts(262, {2}),
            Writer::text(270, "a plan of the site"),
            w->longs(273, {300, 700, 1100}),
            w->shorts(277, {3}),
            w->shorts(278, {10}),
            w->longs(279, {400, 400, 400}),
            w->rational(282, 300, 1),
            w->rational(283, 300, 1),
            w->shorts(296, {2}),
            Writer::text(305, "abc"),
            w->shorts(320, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
            w->shorts(321, {1, 2}),
            w->longs(324, {1, 2}),
            w->doubles(33550, {0.5, 0.5, 0}),
            w->doubles(33922, {0, 0, 0, 300, 700, 0}),
            w->shorts(34735, {1, 1, 0, 1, 1024, 0, 1, 2}),
            w->doubles(34736, {6378137.0}),
            Writer::text(34737, "WGS 84|"),
        }));
    }
    // A refused file must leave one of these codes; 0 or a code from elsewhere counts as a failure
    // of the reader.
    const std::set<int32_t> statuses = {kRasErrOpen,      kRasErrNoMemory,  kRasErrFormat,
                                        kRasErrShortRead, kTifErrByteOrder, kTifErrTooLarge};
    // The fixed seed repeats the same sequence of numbers on each run, so a round number in a
    // message can be followed up.
    std::mt19937 rng(24120);
    const int rounds = velk_test::rounds(400, 4000);
    int opened = 0;
    for (int i = 0; i < rounds; ++i) {
        const Bytes& sound = sounds[static_cast<size_t>(i) % sounds.size()];
        const std::string d = file_damage::damage(std::string(sound.begin(), sound.end()), rng);
        put_file("D.TIF", Bytes(d.begin(), d.end()));
        const std::string name = path("D.TIF");
        CTiffFile t;
        CTiffFile_CTiffFile(&t);
        const int32_t ok = CTiffFile_Open(&t, name.c_str());
        if (ok) {
            ++opened;
            // What users index stays inside the blocks.
            for (uint32_t k = 0; t.StripOffsets != nullptr && k < t.StripOffsetsCount; ++k)
                tiff_value(&t, t.StripOffsets, t.StripOffsetsSize, k);
            for (uint32_t k = 0; t.GeoKeyDirectory != nullptr && k < 4 * t.GeoKeyCount; ++k) (void)t.GeoKeyDirectory[k];
        } else {
            EXPECT_TRUE(statuses.count(R_GetLastRasError())) << "round " << i << ": " << R_GetLastRasError();
            // A failed open must have given up its file already, before the destructor runs.
            EXPECT_EQ(t.file, 0);
        }
        ASSERT_NE(CTiffFile_InfoText(&t), nullptr);
        CTiffFile_DESTRUCTOR(&t);
        // These two take the name and read the damaged file on their own. Their answers are not
        // checked, only that they return.
        free_velk(TIFFInfoText(name.c_str()));
        int16_t flag = 0, rotation = 0;
        double g[6];
        TIFG_INFO(name.c_str(), &flag, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &rotation);
    }
    // If no damaged file opened, the loops over strips and geo keys would never have run and the
    // test would prove little.
    EXPECT_GT(opened, 0) << "some damage leaves a readable file";
}

TEST_F(ImportDamage, BmpFilesGetAStatusAndLeaveTheRasterAsItWas) {
    std::vector<Bytes> sounds;
    // BMP rows are padded to four bytes: 13 pixels of 1 bit need two bytes and fill four, hence 4
    // * 4, while 20 pixels of 8 bits need no padding.
    Bytes rows8(20 * 10), rows24(8 * 5 * 3 + 5 * 3 + 5), rows1(4 * 4), rle8, rle4;
    for (size_t i = 0; i < rows8.size(); ++i) rows8[i] = static_cast<uint8_t>(i * 13);
    for (size_t i = 0; i < rows24.size(); ++i) rows24[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < rows1.size(); ++i) rows1[i] = static_cast<uint8_t>(0xA5 ^ i);
    for (int y = 0; y < 10; ++y) {
        // One RLE8 line: a run of five pixels of value y, three literal pixels 1, 2, 3 with a zero
        // byte to make their count even, a run of four 9s, then the end of the line.
        for (const uint8_t b : {uint8_t{5}, static_cast<uint8_t>(y), uint8_t{0}, uint8_t{3}, uint8_t{1}, uint8_t{2},
                                uint8_t{3}, uint8_t{0}, uint8_t{4}, uint8_t{9}, uint8_t{0}, uint8_t{0}})
            rle8.push_back(b);
        // One RLE4 line: seven pixels alternating between y and 3, then the five literal pixels 1
        // to 5 packed in three bytes with one byte of padding, then the end of the line.
        for (const uint8_t b : {uint8_t{7}, static_cast<uint8_t>(0x10 * y + 3), uint8_t{0}, uint8_t{5}, uint8_t{0x12},
                                uint8_t{0x34}, uint8_t{0x50}, uint8_t{0}, uint8_t{0}, uint8_t{0}})
            rle4.push_back(b);
    }
    // After ten lines the delta 0, 2, 3, 1 moves three pixels right and one line on, to the last
    // of the picture's twelve lines, and 0, 1 ends the bitmap.
    rle8.insert(rle8.end(), {0, 2, 3, 1, 0, 1});
    rle4.insert(rle4.end(), {0, 1});
    sounds.push_back(bmp(20, 10, 8, 0, rows8));
    sounds.push_back(bmp(8, 5, 24, 0, rows24));
    sounds.push_back(bmp(13, 4, 1, 0, rows1));
    sounds.push_back(bmp(20, 12, 8, 1, rle8));
    sounds.push_back(bmp(20, 10, 4, 2, rle4));
    // A negative height means that the rows are stored from the top down.
    sounds.push_back(bmp(20, -10, 8, 0, rows8));

    make_indexed("OUT.RAL", 5, 5, 4, 4, [](int y, int x) { return y * 5 + x; });
    const Bytes before = file("OUT.RAL");
    // Each sample must import undamaged first, so that a refusal below is owed to the damage.
    // GOOD.RAL is removed afterwards because the rounds count the files in the folder.
    for (const Bytes& s : sounds) {
        put_file("IN.BMP", s);
        ASSERT_EQ(BMP2RAS(path("IN.BMP").c_str(), path("GOOD.RAL").c_str()), 1) << R_GetLastRasError();
    }
    std::filesystem::remove(path("GOOD.RAL"));

    std::mt19937 rng(24121);
    const int rounds = velk_test::rounds(300, 1000);
    int imported = 0;
    for (int i = 0; i < rounds; ++i) {
        const Bytes& sound = sounds[static_cast<size_t>(i) % sounds.size()];
        const std::string d = file_damage::damage(std::string(sound.begin(), sound.end()), rng, 64);
        put_file("IN.BMP", Bytes(d.begin(), d.end()));
        // Without this a failure that set no code would pass on one left from an earlier round.
        R_SetLastRasError(0);
        const int32_t ok = BMP2RAS(path("IN.BMP").c_str(), path("OUT.RAL").c_str());
        int32_t w = 0, h = 0, bits = 0, c = 0, v = 0, hz = 0;
        uint32_t bitmap = 0, data = 0;
        GetBMPInfo(path("IN.BMP").c_str(), &w, &h, &bits, &c, &v, &hz, &bitmap, &data);
        if (ok) {
            ++imported;
            // The import has replaced the raster, so the old bytes go back for the next round to
            // compare with.
            put_file("OUT.RAL", before);
        } else {
            EXPECT_NE(R_GetLastRasError(), 0) << "round " << i;
            EXPECT_EQ(file("OUT.RAL"), before) << "round " << i;
        }
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            (void)e;
            ++files;
        }
        // The two are IN.BMP and OUT.RAL; a temporary file left by an import would make a third.
        EXPECT_EQ(files, 2u) << "round " << i << ": nothing left behind";
    }
    EXPECT_GT(imported, 0);
}

}  // namespace
