// The raster file: where a save puts each area, first fit and merging of
// free areas, areas the file still names kept until the header is written,
// failed writes, TAG blocks, moved frame tables, when closing saves,
// reduced frames and copies.
#include <filesystem>
#include <random>

#include "raster_fixture.h"

namespace {

using namespace ras_test;

// Checks what saving, closing and copying a raster leave on disk and in its quadrant entries. The
// tests mostly create a raster under a name, add a frame, change it, save or close, then compare
// offsets and sizes in memory with the raw file bytes or with a raster opened anew. The filling
// helpers steer how a quadrant is stored: noise stays raw at full size, bands pack to less, and
// that size decides where the next save can put it. Quadrant pointers are held across saves,
// because a save updates their offset and size in place.
class RasterFile : public RasterTest {
  protected:
    // Pseudo-random bytes: stored raw, packing only makes them longer.
    static Bytes noise(const CQuadrant* q, uint32_t seed) {
        // The standard fixes the sequence of std::mt19937 for a given seed, so a failing run can
        // be repeated byte for byte.
        std::mt19937 rng(seed);
        return block_of(q, [&](uint32_t, uint32_t) { return rng(); });
    }
    // Every row one value: packs into a few bytes per row.
    static Bytes bands(const CQuadrant* q, uint32_t first) {
        // Here y counts block rows, which run bottom-up: in a 16-row quadrant the lowest image row
        // holds first and image row 0 holds first + 15.
        return block_of(q, [&](uint32_t y, uint32_t) { return first + y; });
    }
    static CQuadrant* quad(CRaster* r, int frame, int row, int column) {
        return CFrame_GetQuadrant(CRaster_GetFrame(r, frame), row, column);
    }
    // No length is passed along, so b must be as long as the native size of the quadrant at this
    // row and column. Build it from that same quadrant, since those in the last row or column can
    // be smaller.
    static int set_bits(CRaster* r, int row, int column, const Bytes& b) {
        return CRaster_SetBits(r, row, column, b.data());
    }
};

// With a single quadrant the whole layout can be worked out by hand: the header ends at 85, the
// on/off byte is 86, the palette fills 87 to 854 and the quadrant takes s bytes from 855. Its
// table entry needs 8 bytes, its colour 1 and the frame entry 24, so the file ends at 864 + s + 24
// = 888 + s.
TEST_F(RasterFile, OneFrameIsSavedInOrderAfterTheHeader) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 16, 16, 16, 16, nullptr), 1);
    ASSERT_EQ(CRaster_SetPixel(r, 2, 3, 9), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    const CFrame* f = CRaster_GetFrame(r, 0);
    const uint32_t s = f->quads[0].size;
    // Size 0 would mean a uniform quadrant and 256 a raw one of 16 x 16 bytes; a size in between
    // shows that it was packed.
    ASSERT_GT(s, 0u);
    ASSERT_LT(s, 256u);
    EXPECT_EQ(hdr(r, kHdrOnOff), 86u);    // 1 byte
    EXPECT_EQ(hdr(r, kHdrPalette), 87u);  // 768 bytes
    EXPECT_EQ(f->quads[0].offset, 855u);
    EXPECT_EQ(f->quad_table, 855 + s);
    EXPECT_EQ(f->color_table, 863 + s);
    EXPECT_EQ(hdr(r, kHdrFrameTable), 864 + s);
    const Bytes bytes = file("A.RAL");
    EXPECT_EQ(bytes.size(), 888 + s);
    EXPECT_EQ(velk::get_le16(bytes.data()), 1998);
    EXPECT_EQ(bytes[2], 'I');
    EXPECT_EQ(bytes[86], 0xFF);
    uint8_t entry[24];
    ASSERT_EQ(CRaster_GetFrameHeader(r, 0, entry), 1);
    EXPECT_TRUE(std::equal(entry, entry + 24, bytes.begin() + 864 + s));
}

// Every bit count through save and open: raw, packed and uniform quadrants
// come back pixel for pixel.
TEST_F(RasterFile, EveryBitCountComesBackAsSaved) {
    // A frame of 40 x 30 pixels in 16 x 16 quadrants has 3 columns and 2 rows, so the index in
    // quads is row * 3 + column. The last column is 8 pixels wide and the last row 14 high, which
    // brings partial quadrants into the test.
    const struct {
        char type;
        int bits;
    } kinds[] = {{'B', 1}, {'I', 4}, {'I', 8}, {'R', 24}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.bits);
        const std::string name = "K" + std::to_string(k.bits) + ".RAL";
        CRaster* r = create(name, k.type, k.bits);
        ASSERT_EQ(CRaster_CreateFrame(r, 40, 30, 16, 16, nullptr), 1);
        raster::set_background(r, 0x010101);
        ASSERT_EQ(set_bits(r, 0, 0, noise(quad(r, 0, 0, 0), 7)), 1);
        ASSERT_EQ(set_bits(r, 0, 1, bands(quad(r, 0, 0, 1), 3)), 1);
        // All pixels must be equal for a uniform quadrant. 0x55 does that from 4 bits up (two
        // pixels of 5 in a byte), but as 1-bit pixels it would alternate 0 and 1, hence 0xFF
        // there.
        const Bytes same(CQuadrant_nativeSize(quad(r, 0, 1, 0)), k.bits == 1 ? 0xFF : 0x55);
        ASSERT_EQ(set_bits(r, 1, 0, same), 1);
        // Column 37 lies in quadrant column 2 and row 20 in quadrant row 1, so this touches
        // quads[5]. Quadrants 2 and 4 stay untouched and must come back in the background colour.
        ASSERT_EQ(CRaster_SetPixel(r, 20, 37, 0x0A0B0C), 1);
        // Indexed pixels are their first byte.
        const uint32_t mask = k.bits == 24 ? 0xFFFFFF : 0xFF;
        std::vector<uint32_t> want;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) want.push_back(pixel(r, 0, y, x) & mask);
        // Closing saves the changes but leaves the frame in memory, so the stored sizes can still
        // be read below until destroy.
        ASSERT_EQ(CRaster_Close(r), 1);
        const CFrame* f = CRaster_GetFrame(r, 0);
        EXPECT_EQ(f->quads[0].size, CQuadrant_nativeSize(&f->quads[0]));  // noise stays raw
        if (k.bits > 1) {
            EXPECT_LT(f->quads[1].size, CQuadrant_nativeSize(&f->quads[1]));  // bands pack
        }
        EXPECT_EQ(f->quads[3].size, 0u);  // uniform
        destroy(r);
        r = open(name);
        std::vector<uint32_t> got;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) got.push_back(pixel(r, 0, y, x) & mask);
        for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "row " << i / 40 << " column " << i % 40;
        destroy(r);
    }
}

// A new raster has one free area, open-ended from 86, right after the header. Each step depends on
// the ones before it, so a step cannot be moved or dropped without working out the later offsets
// again.
TEST_F(RasterFile, FreeAreasAreFirstFitAndMerge) {
    CRaster* r = make();
    struct Step {
        bool alloc;
        uint32_t offset;  // free: where; alloc: the offset expected
        uint32_t size;
    } steps[] = {
        {true, 86, 10},    {true, 96, 20},   {true, 116, 30},
        {true, 146, 40},   {false, 96, 20},  {true, 186, 25},  // too big for the hole
        {true, 96, 15},                                        // first fit, leaves 111..115
        {false, 116, 30},  {false, 146, 40},                   // merge into 111..185
        {true, 111, 75},                                       // exactly the merged area
        {true, 211, 1},    {false, 186, 25}, {false, 211, 1},  // 186.. merges with the open end
        {true, 186, 1000},
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        if (s.alloc)
            EXPECT_EQ(CRaster_AllocFileArea(r, s.size), s.offset);
        else
            EXPECT_EQ(CRaster_FreeFileArea(r, s.offset, s.size), 1);
    }
    // The last request took 186 to 1185, so only the open end from 1186 is left. A higher count
    // would mean that neighbours were not merged.
    EXPECT_EQ(r->areas.count, 1u);
}

// Mend: a moved quadrant is written before its old area is given up, and
// areas the file still names are reused only after the next header write.
TEST_F(RasterFile, MovedQuadrantsLeaveTheirOldAreasUntilTheHeaderIsWritten) {
    // The first save puts a at 855 with 256 raw bytes and b behind it. In the second save a
    // shrinks and b grows to 256, which would exactly fit a's old area; it must go to the end all
    // the same, because the header on disk still leads to the old a.
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 32, 16, 16, 16, nullptr), 1);
    CQuadrant* a = quad(r, 0, 0, 0);
    CQuadrant* b = quad(r, 0, 0, 1);
    ASSERT_EQ(set_bits(r, 0, 0, noise(a, 1)), 1);
    ASSERT_EQ(CRaster_SetPixel(r, 0, 20, 3), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    ASSERT_EQ(a->offset, 855u);
    ASSERT_EQ(a->size, 256u);
    const uint32_t b_old = b->offset;
    uint32_t end = 0;
    // The file size after the first save is where the open end begins, so it is the offset
    // expected for the first quadrant that moves.
    ASSERT_EQ(CRaster_GetFileSize(r, &end), 1);

    ASSERT_EQ(set_bits(r, 0, 0, bands(a, 10)), 1);  // smaller: moves
    ASSERT_EQ(set_bits(r, 0, 1, noise(b, 2)), 1);   // 256 bytes would fit where a was
    ASSERT_EQ(CRaster_Save(r), 1);
    EXPECT_EQ(a->offset, end);
    EXPECT_EQ(b->offset, end + a->size);
    EXPECT_NE(b->offset, 855u);

    // Now free: the next quadrant that fits lands where a was.
    ASSERT_EQ(set_bits(r, 0, 1, bands(b, 50)), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    EXPECT_EQ(b->offset, 855u);
    EXPECT_LT(b_old, end);
    ASSERT_EQ(CRaster_Close(r), 1);
    destroy(r);
    r = open("A.RAL");
    // Image row y is block row 15 - y: row 15 reads block row 0 of a, 10 + 0, and row 0 reads
    // block row 15 of b, 50 + 15 = 65.
    EXPECT_EQ(pixel(r, 0, 15, 0), 10u);  // top row: last block row of a's bands
    EXPECT_EQ(pixel(r, 0, 0, 20), 50u + 15);
}

// Mend: a short write fails the save, and the quadrant keeps its entry (the
// file on disk still reads as before).
TEST_F(RasterFile, AShortWriteFailsTheSaveAndKeepsTheEntry) {
    // The new bytes go to a fresh area, so a write that breaks off there harms nothing the old
    // entry names. The entry may change only after the write has succeeded, and the changed flag
    // has to stay set so that the next save tries again.
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 16, 16, 16, 16, nullptr), 1);
    CQuadrant* a = quad(r, 0, 0, 0);
    ASSERT_EQ(set_bits(r, 0, 0, noise(a, 1)), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    const uint32_t offset = a->offset, size = a->size;
    const uint32_t before = pixel(r, 0, 5, 5);

    ASSERT_EQ(set_bits(r, 0, 0, bands(a, 20)), 1);
    plat::io_fail_arm(3, plat::IoFault::kShortWrite, "A.RAL");  // on/off table, palette, then the quadrant
    EXPECT_EQ(CRaster_Save(r), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrShortWrite);
    EXPECT_TRUE(plat::io_fail_fired());
    EXPECT_EQ(a->offset, offset);
    EXPECT_EQ(a->size, size);
    EXPECT_EQ(a->changed, 1);
    // The file is read through a copy under another name, which leaves r open with its unsaved
    // quadrant for the second save.
    put_file("C.RAL", file("A.RAL"));
    CRaster* c = open("C.RAL");
    EXPECT_EQ(pixel(c, 0, 5, 5), before);

    ASSERT_EQ(CRaster_Save(r), 1);
    EXPECT_NE(a->size, size);
    put_file("D.RAL", file("A.RAL"));
    CRaster* d = open("D.RAL");
    // Image row 5 is block row 15 - 5 = 10, so the band value is 20 + 10.
    EXPECT_EQ(pixel(d, 0, 5, 5), 20u + 10);
}

// Two TAG blocks are appended by hand to a saved file and linked from the header. The saves that
// follow add raw quadrants, move one and add a frame, so they need new space several times and
// must place it around the chain.
TEST_F(RasterFile, ATagChainSurvivesEverySave) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 32, 32, 16, 16, nullptr), 1);
    ASSERT_EQ(CRaster_SetPixel(r, 1, 1, 4), 1);
    ASSERT_EQ(CRaster_Close(r), 1);
    destroy(r);
    Bytes bytes = file("A.RAL");
    const auto at = static_cast<uint32_t>(bytes.size());
    Bytes tags;
    // A block starts with the letters TAG, has its own size at byte 11 and the file offset of the
    // next block at byte 15, both 4 bytes little-endian. A next of 0 ends the chain; the fill byte
    // makes overwritten content show.
    const auto tag = [&](uint32_t size, uint32_t next, uint8_t fill) {
        const size_t start = tags.size();
        tags.resize(start + size, fill);
        std::memcpy(&tags[start], "TAG", 3);
        velk::put_le32(&tags[start + 11], size);
        velk::put_le32(&tags[start + 15], next);
    };
    tag(24, at + 24, 0x61);
    tag(22, 0, 0x62);
    bytes.insert(bytes.end(), tags.begin(), tags.end());
    // The link at header byte 84 has only 16 bits, so the chain must start below 65536; this small
    // file stays far under that.
    velk::put_le16(&bytes[84], static_cast<uint16_t>(at));
    put_file("A.RAL", bytes);

    r = open("A.RAL");
    for (int i = 1; i < 4; ++i) ASSERT_EQ(set_bits(r, i / 2, i % 2, noise(quad(r, 0, i / 2, i % 2), i)), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    ASSERT_EQ(set_bits(r, 0, 0, bands(quad(r, 0, 0, 0), 3)), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    ASSERT_EQ(CRaster_BuildNewFrame(r, 2, 16, 16), 1);
    ASSERT_EQ(CRaster_Close(r), 1);
    const Bytes after = file("A.RAL");
    ASSERT_GE(after.size(), at + tags.size());
    EXPECT_TRUE(std::equal(tags.begin(), tags.end(), after.begin() + at));
    EXPECT_EQ(velk::get_le16(after.data() + 84), at);
}

// The table grows from 24 to 48 bytes and no longer fits its place, so it is written elsewhere and
// the header is pointed at it.
TEST_F(RasterFile, ASecondFrameMovesTheFrameTable) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 16, 16, 16, 16, nullptr), 1);
    ASSERT_EQ(CRaster_SetPixel(r, 0, 0, 1), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    const uint32_t old = hdr(r, kHdrFrameTable);
    ASSERT_EQ(CRaster_BuildNewFrame(r, 2, 8, 8), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    const uint32_t moved = hdr(r, kHdrFrameTable);
    EXPECT_GT(moved, old);
    const Bytes bytes = file("A.RAL");
    ASSERT_GE(bytes.size(), moved + 48u);
    uint8_t entries[48];
    ASSERT_EQ(CRaster_GetFrameHeader(r, 0, entries), 1);
    ASSERT_EQ(CRaster_GetFrameHeader(r, 1, entries + 24), 1);
    EXPECT_TRUE(std::equal(entries, entries + 48, bytes.begin() + moved));
    // The 16-bit value at header byte 37 is the number of frames.
    EXPECT_EQ(velk::get_le16(bytes.data() + 37), 2);
    EXPECT_EQ(CRaster_AllocFileArea(r, 24), old);  // given up after the header write
}

// The comparison covers all bytes, not just the length, so an unchanged quadrant that moved would
// fail it too.
TEST_F(RasterFile, SavingTwiceUnchangedKeepsTheSize) {
    CRaster* r = create("A.RAL", 'R', 24);
    ASSERT_EQ(CRaster_CreateFrame(r, 40, 40, 16, 16, nullptr), 1);
    ASSERT_EQ(set_bits(r, 1, 1, noise(quad(r, 0, 1, 1), 9)), 1);
    ASSERT_EQ(CRaster_SetPixel(r, 39, 39, 0x123456), 1);
    ASSERT_EQ(CRaster_Save(r), 1);
    const Bytes first = file("A.RAL");
    ASSERT_EQ(CRaster_Save(r), 1);
    EXPECT_EQ(file("A.RAL"), first);
}

// No case calls save itself, so the file stays empty unless closing writes it. That makes an empty
// file the sign that the change did not count as one to save.
TEST_F(RasterFile, OnlyChangesMakeClosingSave) {
    struct Case {
        const char* what;
        void (*change)(CRaster*);
        bool saved;
    } cases[] = {
        {"nothing", [](CRaster*) {}, false},
        {"transparent", [](CRaster* r) { CRaster_SetTransparent(r, 5); }, false},
        {"fixed position", [](CRaster* r) { CRaster_SetFasten(r, 1); }, false},
        {"resolution", [](CRaster* r) { CRaster_SetDPI(r, 600); }, true},
        {"geometry", [](CRaster* r) { CRaster_SetGeometry(r, 1, 2, 3, 4); }, true},
        {"on/off bit", [](CRaster* r) { CRaster_SetVisible(r, 0, 0, 0); }, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "C" + std::to_string(i++) + ".RAL";
        CRaster* r = create(name, 'B', 1);
        ASSERT_EQ(CRaster_CreateFrame(r, 100, 100, 64, 64, nullptr), 1);
        c.change(r);
        ASSERT_EQ(CRaster_Close(r), 1);
        EXPECT_EQ(file(name).empty(), !c.saved);
    }
}

// Mend: a raster opened read-only closes without saving (the save could
// never succeed, and the raster would stay open for good).
TEST_F(RasterFile, AReadOnlyRasterClosesWithoutSaving) {
    CRaster* r = create("A.RAL", 'I', 4);
    ASSERT_EQ(CRaster_CreateFrame(r, 10, 10, 10, 10, nullptr), 1);
    ASSERT_EQ(CRaster_SetPixel(r, 1, 1, 3), 1);
    ASSERT_EQ(CRaster_Close(r), 1);
    destroy(r);
    const Bytes before = file("A.RAL");
    ASSERT_EQ(plat::file_set_attributes(path("A.RAL"), plat::kAttrReadOnly), 0);
    r = open("A.RAL");
    // Changing the resolution succeeds in memory and marks the raster changed; only writing it out
    // is refused. Without that mark the close below would have nothing to skip.
    ASSERT_EQ(CRaster_SetDPI(r, 600), 1);
    EXPECT_EQ(r->changed, 1);
    EXPECT_EQ(CRaster_Save(r), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrReadOnly);
    EXPECT_EQ(CRaster_Close(r), 1);
    EXPECT_EQ(r->file, 0);
    EXPECT_EQ(file("A.RAL"), before);
}

// Reducing by 4 turns 1000 x 700 into 250 x 175, and pixel (row, column) comes from (4 * row, 4 *
// column). Points with a column of 175 or more, such as (100, 200) from (400, 800), read from the
// second source quadrant.
TEST_F(RasterFile, AReducedFrameSamplesTheTopLeftOfEachBlock) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 1000, 700, 700, 700, nullptr), 1);
    for (int c = 0; c < 2; ++c) {
        const CQuadrant* q = quad(r, 0, 0, c);
        const Bytes b = block_of(q, [&](uint32_t by, uint32_t bx) {
            // Block rows run bottom-up, so the image row is counted back from the height; the
            // column adds the 700 pixels of the first quadrant.
            const uint32_t y = q->height - 1 - by, x = c * 700 + bx;
            return (y * 3 + x * 7) & 0xFF;
        });
        ASSERT_EQ(set_bits(r, 0, c, b), 1);
    }
    ASSERT_EQ(CRaster_BuildNewFrame(r, 4, 100, 100), 1);
    const CFrame* f = CRaster_GetFrame(r, 1);
    EXPECT_EQ(f->width, 250u);
    EXPECT_EQ(f->height, 175u);
    const int points[][2] = {{1, 1}, {0, 0}, {174, 249}, {100, 200}, {3, 180}};
    for (const auto& p : points)
        EXPECT_EQ(pixel(r, 1, p[0], p[1]), pixel(r, 0, 4 * p[0], 4 * p[1])) << p[0] << "," << p[1];
    // A fixed number guards against both frames being wrong in the same way: the source pixel (4,
    // 4) holds 12 + 28 = 40.
    EXPECT_EQ(pixel(r, 1, 1, 1), (4 * 3 + 4 * 7) & 0xFFu);
}

TEST_F(RasterFile, FramesAndTheirLimits) {
    CRaster* r = create("A.RAL", 'I', 8);
    EXPECT_EQ(CRaster_SetPixel(r, 0, 0, 1), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoFrame);
    EXPECT_EQ(CRaster_BuildNewFrame(r, 2, 8, 8), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoFrame);
    ASSERT_EQ(CRaster_CreateFrame(r, 64, 64, 32, 32, nullptr), 1);
    EXPECT_EQ(CRaster_BuildNewFrame(r, 0, 8, 8), 0);
    EXPECT_EQ(CRaster_BuildNewFrame(r, 65, 8, 8), 0);  // no pixel left
    // Together with the first frame this makes four, the most a raster takes.
    for (int i = 1; i < 4; ++i) ASSERT_EQ(CRaster_CreateFrame(r, 8, 8, 8, 8, nullptr), 1);
    EXPECT_EQ(CRaster_CreateFrame(r, 8, 8, 8, 8, nullptr), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrFourFrames);
    EXPECT_EQ(CRaster_GetFrame(r, 4), nullptr);
    EXPECT_EQ(r->changed, 0);  // adding frames changes nothing to save

    CRaster* bad = make();
    EXPECT_EQ(CRaster_Create(bad, path("B.RAL").c_str(), 'B', 8), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrOutside);
    EXPECT_EQ(CRaster_Create(bad, path("B.RAL").c_str(), 'X', 16), 0);
    EXPECT_EQ(CRaster_Create(bad, std::string(300, 'N').c_str(), 'B', 1), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrOpen);
}

// Four raw quadrants of 128 x 128 bytes give 65536 bytes, enough for more than one piece. Nothing
// was saved before the copy, yet A.RAL is complete after it, so copying writes out pending changes
// first.
TEST_F(RasterFile, CopiesGoInPiecesAndReplaceTheTargetOnlyWhole) {
    CRaster* r = create("A.RAL", 'I', 8);
    ASSERT_EQ(CRaster_CreateFrame(r, 256, 256, 128, 128, nullptr), 1);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(set_bits(r, i / 2, i % 2, noise(quad(r, 0, i / 2, i % 2), i)), 1);
    ASSERT_EQ(CRaster_Copy(r, path("B.RAL").c_str()), 1);
    const Bytes source = file("A.RAL");
    ASSERT_GT(source.size(), 64000u);
    EXPECT_EQ(file("B.RAL"), source);

    put_file("C.RAL", Bytes{'k', 'e', 'e', 'p'});
    // The second write to the temporary file is cut short, after one piece has already gone
    // through. The target must still hold its old content, since it is replaced only once the
    // temporary file is complete.
    plat::io_fail_arm(2, plat::IoFault::kShortWrite, "RAS*.TMP");
    EXPECT_EQ(CRaster_Copy(r, path("C.RAL").c_str()), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrShortWrite);
    EXPECT_EQ(file("C.RAL"), (Bytes{'k', 'e', 'e', 'p'}));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 3);  // A, B and C: no piece left behind
}

}  // namespace
