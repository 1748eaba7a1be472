// Raster display, BMP files written, shown and checked, transparent colour.
#include <fstream>
#include <iterator>
#include <vector>

#include "gfx_fixture.h"
#include "gfxkit/draw.h"
#include "gfxkit/raster.h"
#include "block/heap.h"
#include "runtime/fmtio.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace {

using gfx_test::GfxTest;

// Checks the way of pictures in both directions: BMP_BSHR writes a screen rectangle to a file,
// BMP_ZEIG shows such a file, and GFXKIT_RAST draws a bitmap from memory, stretched, cut or with a
// colour left out. The tests compare file bytes, back buffer and window, and look at statuses,
// message boxes and leftover files when something fails. Shown pictures are mostly compared by
// colour instead of index, because the palette holds some colours twice. The last tests cover the
// header listing and the life of the capture object.
std::vector<uint8_t> slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Opening for output empties an existing file, so a shorter content leaves no old tail behind.
void spit(const std::string& p, const std::vector<uint8_t>& d) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
}

// An 8-bit device-independent bitmap: header, 256 grey-free colours (entry i
// is palette entry i of the system), rows bottom up.
struct Dib8 {
    std::vector<uint8_t> info;  // header and colour table
    std::vector<uint8_t> rows;
    // The callback gets y counted from the top; the constructor turns the rows round. The 1024
    // bytes hold 256 colours of four bytes each.
    Dib8(int32_t w, int32_t h, const plat::Palette& pal, uint8_t (*pixel)(int32_t x, int32_t y)) : info(40 + 1024) {
        velk::put_le32(info.data(), 40);
        velk::put_le32(info.data() + 4, static_cast<uint32_t>(w));
        // A positive height says that the rows are stored bottom up.
        velk::put_le32(info.data() + 8, static_cast<uint32_t>(h));
        velk::put_le16(info.data() + 12, 1);
        velk::put_le16(info.data() + 14, 8);
        // The colour order in the table is blue, green, red; the fourth byte stays at the zero the
        // vector starts with.
        for (int i = 0; i < 256; ++i) {
            info[40 + 4 * i] = pal[static_cast<size_t>(i)].b;
            info[41 + 4 * i] = pal[static_cast<size_t>(i)].g;
            info[42 + 4 * i] = pal[static_cast<size_t>(i)].r;
        }
        // Rows are padded to four bytes: a width of 10 gives 12, a width of 4 stays 4.
        const int32_t stride = (w + 3) / 4 * 4;
        rows.assign(static_cast<size_t>(stride * h), 0);
        // With 10 rows of 12 bytes, the top row y = 0 starts at (10 - 1 - 0) * 12 = 108, the last
        // row in memory.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) rows[static_cast<size_t>((h - 1 - y) * stride + x)] = pixel(x, y);
    }
};

class RasterTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        open_window();
    }
    // Hands on the status of BMP_BSHR unchanged: 0 when the file was written, negative when it was
    // not. The name goes over with its length.
    int16_t write_bmp(const std::string& file, int16_t x, int16_t y, int16_t w, int16_t h) {
        std::string name = path(file);
        return BMP_BSHR(0, name.data(), static_cast<int32_t>(name.size()), x, y, w, h);
    }
    // Hands on the status of BMP_ZEIG: 0 when shown, -2 for a missing file and -3 for a damaged
    // one.
    int16_t show_bmp(const std::string& file, int16_t flags) {
        std::string name = path(file);
        return BMP_ZEIG(flags, name.data(), static_cast<int32_t>(name.size()), 0);
    }
};

TEST_F(RasterTest, ScreenCaptureFileLayout) {
    // Sixteen columns are set although only 13 are captured, because the padded file rows take in
    // three more screen pixels. Each pixel gets 100 + x + 20y, so its place can be told from its
    // value.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 16; ++x) back().row(30 + y)[20 + x] = static_cast<uint8_t>(100 + x + 20 * y);
    ASSERT_EQ(write_bmp("A.BMP", 20, 30, 13, 2), 0);
    const std::vector<uint8_t> f = slurp(path("A.BMP"));
    ASSERT_EQ(f.size(), 1110u);  // 54 + 1024 + 2 x 16
    const uint8_t* p = f.data();
    EXPECT_EQ(p[0], 'B');
    EXPECT_EQ(p[1], 'M');
    struct Field {
        int offset, size;
        uint32_t value;
    };
    // Offset, size and expected value of each header field. The pixel offset 1078 is 54 + 1024,
    // and the picture size 32 is two rows of 16.
    const Field kFields[] = {{2, 4, 1110}, {6, 2, 0},     {8, 2, 0},     {10, 4, 1078}, {14, 4, 40},
                             {18, 4, 13},  {22, 4, 2},    {26, 2, 1},    {28, 2, 8},    {30, 4, 0},
                             {34, 4, 32},  {38, 4, 4000}, {42, 4, 4000}, {46, 4, 256},  {50, 4, 0}};
    for (const Field& fl : kFields)
        EXPECT_EQ(fl.size == 2 ? velk::get_le16(p + fl.offset) : velk::get_le32(p + fl.offset), fl.value)
            << "offset " << fl.offset;
    // Colour table: blue, green, red, 0 of each palette entry.
    EXPECT_EQ(p[54 + 4 * 6 + 0], 0);
    // Palette entry 6 is red 168, green 88, blue 0, so the file has 0, 88, 168, 0.
    EXPECT_EQ(p[54 + 4 * 6 + 1], 88);
    EXPECT_EQ(p[54 + 4 * 6 + 2], 168);
    EXPECT_EQ(p[54 + 4 * 6 + 3], 0);
    // Bottom row first, rows 16 bytes wide (the screen right of the rectangle fills them).
    EXPECT_EQ(p[1078], 120);
    // The last byte of the lower row is 100 + 15 + 20 = 135, a pixel two columns beyond the
    // captured width of 13.
    EXPECT_EQ(p[1078 + 15], 135);
    EXPECT_EQ(p[1078 + 16], 100);
    EXPECT_EQ(p[1078 + 16 + 12], 112);
}

TEST_F(RasterTest, CaptureTakesTheHighlightOff) {
    back().row(0)[0] = 33;
    // The pair 29 holds the indices 0 and 29; the result is the colour the highlight is drawn with
    // in mode 1.
    const uint8_t c = static_cast<uint8_t>(CALCINVCOL(static_cast<int16_t>(29)));
    c_GFXKIT_RECK(0, 0, 4, 1, c, 1);
    gfxkit::set_capture_highlight(true);
    ASSERT_EQ(write_bmp("H.BMP", 0, 0, 4, 1), 0);
    gfxkit::set_capture_highlight(false);
    // The picture is one row high, so the first byte after the table is the pixel at (0, 0), back
    // at 33 as it was before the highlight.
    EXPECT_EQ(slurp(path("H.BMP"))[1078], 33);
}

TEST_F(RasterTest, WriteReplacesOnlyWhenComplete) {
    spit(path("OLD.BMP"), {1, 2, 3});
    ASSERT_EQ(write_bmp("OLD.BMP", 0, 0, 4, 4), 0);
    // Four rows of four bytes follow header and table; the three old bytes are gone.
    EXPECT_EQ(slurp(path("OLD.BMP")).size(), 54u + 1024u + 16u);
    EXPECT_LT(write_bmp("NOFOLDER/X.BMP", 0, 0, 4, 4), 0);
    // No temporary file is left behind.
    int files = 0;
    // The configuration file lives in the same folder and is left out of the count, so OLD.BMP is
    // the one file expected.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.path().extension() != ".CNF";
    EXPECT_EQ(files, 1);
}

// Work memory that cannot be had is a status; the file named stays as it was.
TEST_F(RasterTest, WriteWithoutMemoryGivesAStatus) {
    spit(path("OLD.BMP"), {1, 2, 3});
    // With 64 bytes allowed, the work memory for rows 200 pixels wide is refused, and the call
    // must give up before it touches the old file.
    gfxkit::set_work_memory_limit(64);
    EXPECT_EQ(write_bmp("OLD.BMP", 0, 0, 200, 2), -8);
    // Put back before the checks, so that the limit does not reach into later tests.
    gfxkit::set_work_memory_limit(0);
    EXPECT_EQ(slurp(path("OLD.BMP")), (std::vector<uint8_t>{1, 2, 3}));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.path().extension() != ".CNF";
    EXPECT_EQ(files, 1);
}

TEST_F(RasterTest, StretchTenByTenToFortyByForty) {
    // sx = sy = 4.0 inside the area: SW = 40 / 4.0 + 1 = 11, limited to 10; DW = 10 x 4.0 + 0.5 = 40.
    const Dib8 dib(10, 10, plat::display_palette(),
                   [](int32_t x, int32_t y) { return static_cast<uint8_t>(32 + x + 10 * y); });
    const plat::Bitmap before = back();
    ASSERT_EQ(GFXKIT_RAST(0, 3, 100, 50, 40, 40, velk::to_addr(dib.info.data()), velk::to_addr(dib.rows.data())), 0);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // Each source pixel covers a block of four by four: target (5, 9) shows source (1, 2),
            // which is 32 + 1 + 20 = 53.
            const uint8_t want = static_cast<uint8_t>(32 + x / 4 + 10 * (y / 4));
            // Palette duplicates may name a colour by another index.
            ASSERT_EQ(plat::display_palette()[back().at(100 + x, 50 + y)], plat::display_palette()[want])
                << x << "," << y;
        }
    // The target covers columns 100 to 139 and rows 50 to 89; these three points lie just left,
    // right and below.
    EXPECT_EQ(back().at(99, 50), before.at(99, 50));
    EXPECT_EQ(back().at(140, 50), before.at(140, 50));
    EXPECT_EQ(back().at(100, 90), before.at(100, 90));
    EXPECT_TRUE(window_matches_back());
}

TEST_F(RasterTest, TargetStartingLeftOfTheAreaIsCutAtItsEdges) {
    // The hook narrows the view to columns 10 to 49, both included. It stays set after this test
    // until SetUp of the next one resets the hooks.
    gfxkit::set_view_extent_hook([](int32_t& l, int32_t& t, int32_t& r, int32_t& b) {
        l = 10, t = 0, r = 49, b = 767;
        return true;
    });
    // x = 5, width 44 ends on R: the visible width is 39, 9 source columns
    // from column 1 land on 40 pixels from x = 10.
    const Dib8 dib(10, 10, plat::display_palette(), [](int32_t x, int32_t) { return static_cast<uint8_t>(32 + x); });
    // Colour 7 marks the ground around the picture, so a pixel drawn outside the area would show.
    c_GFXKIT_RECK(0, 0, 100, 200, 7, 0);
    GFXKIT_RAST(0, 3, 5, 100, 44, 44, velk::to_addr(dib.info.data()), velk::to_addr(dib.rows.data()));
    const plat::Palette& pal = plat::display_palette();
    EXPECT_EQ(back().at(9, 110), 7) << "left of the area";
    // Source columns carry 32 + x: column 1 gives 33 at the left edge, column 9 gives 41 at the
    // right edge.
    EXPECT_EQ(pal[back().at(10, 110)], pal[33]);
    EXPECT_EQ(pal[back().at(49, 110)], pal[41]);
    EXPECT_EQ(back().at(50, 110), 7) << "right of the area";
    EXPECT_TRUE(window_matches_back());
}

TEST_F(RasterTest, KindsAndTransparency) {
    // The pixels are 10, 4, 10, 10, so only the second one can be left out.
    const Dib8 dib(4, 1, plat::display_palette(),
                   [](int32_t x, int32_t) { return static_cast<uint8_t>(x == 1 ? 4 : 10); });
    const plat::Bitmap before = back();
    // Kind 3 draws nothing.
    GFXKIT_RAST(3, 3, 0, 0, 4, 1, velk::to_addr(dib.info.data()), velk::to_addr(dib.rows.data()));
    EXPECT_EQ(back().pixels, before.pixels);
    // Transparent kind, window-pixel mode: red (entry 4) is left out.
    int16_t r = 168, g = 0, b = 0;
    // Mode 1 sets the transparent colour and mode 0 reads it back into the arguments; mode 2 is
    // refused with -1.
    EXPECT_EQ(GFXKIT_TCOL(1, r, g, b), 0);
    // The ground of colour 14 tells a skipped pixel from a drawn one.
    c_GFXKIT_RECK(0, 0, 4, 1, 14, 0);
    GFXKIT_RAST(static_cast<int16_t>(0x8001), 3, 0, 0, 4, 1, velk::to_addr(dib.info.data()),
                velk::to_addr(dib.rows.data()));
    EXPECT_EQ(back().at(0, 0), 10);
    EXPECT_EQ(back().at(1, 0), 14);
    EXPECT_EQ(back().at(2, 0), 10);
    int16_t rr = 0, gg = 0, bb = 0;
    EXPECT_EQ(GFXKIT_TCOL(2, rr, gg, bb), -1);
    EXPECT_EQ(GFXKIT_TCOL(0, rr, gg, bb), 0);
    EXPECT_EQ(rr, 168);
    // The rectangle of 3 by 2 from (10, 10) has its last pixel at (12, 11). The colour 255, 68, 0
    // is palette entry 41.
    EXPECT_EQ(GFXKIT_COLR(10, 10, 3, 2, 255, 68, 0), 0);
    EXPECT_EQ(back().at(12, 11), 41);
}

TEST_F(RasterTest, ShowRoundTripCentred) {
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) back().row(y)[x] = static_cast<uint8_t>(40 + x + y);
    ASSERT_EQ(write_bmp("R.BMP", 0, 0, 8, 6), 0);
    // The source pixels are wiped first, so what is checked below can only come from the file.
    c_GFXKIT_RECK(0, 0, 1024, 768, 0, 0);
    ASSERT_EQ(show_bmp("R.BMP", 0), 0);
    // The centred picture starts at x = 508 and y = 381.
    const int32_t x0 = (1024 - 8) / 2, y0 = (768 - 6) / 2;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(plat::display_palette()[back().at(x0 + x, y0 + y)], plat::display_palette()[40 + x + y]);
    EXPECT_TRUE(window_matches_back());
    EXPECT_EQ(GFXKIT_CLIPSET(1), 0);
    // The corner lies outside the centred picture, so a clip region left over from showing it
    // would keep this rectangle away.
    c_GFXKIT_RECK(0, 0, 2, 2, 9, 0);
    EXPECT_EQ(back().at(0, 0), 9) << "the window's clip region is gone";
    EXPECT_EQ(show_bmp("MISSING.BMP", 0), -2);
}

// Each case damages one thing in a fresh copy of a good file of 1078 + 48 = 1126 bytes. The
// refusal has to come before drawing starts, so the back buffer must not change by a single pixel.
TEST_F(RasterTest, DamagedHeadersAreRefused) {
    ASSERT_EQ(write_bmp("G.BMP", 0, 0, 8, 6), 0);
    const std::vector<uint8_t> good = slurp(path("G.BMP"));
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
    };
    // The cases attack lengths as well as fields: one missing byte is already too short, offset
    // 100 falls into the table that runs from 54 to 1077, and 30000 rows of 8 bytes need far more
    // than the 48 bytes there are.
    const Case kCases[] = {
        {"rows cut off", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }},
        {"header only", [](std::vector<uint8_t>& f) { f.resize(54); }},
        {"too short", [](std::vector<uint8_t>& f) { f.resize(20); }},
        {"not BM", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
        {"offset beyond the file", [](std::vector<uint8_t>& f) { velk::put_le32(f.data() + 10, 0x7FFFFFF0); }},
        {"offset inside the table", [](std::vector<uint8_t>& f) { velk::put_le32(f.data() + 10, 100); }},
        {"huge width", [](std::vector<uint8_t>& f) { velk::put_le32(f.data() + 18, 0x40000000); }},
        {"huge height", [](std::vector<uint8_t>& f) { velk::put_le32(f.data() + 22, 30000); }},
        {"header size beyond the file", [](std::vector<uint8_t>& f) { velk::put_le32(f.data() + 14, 0x10000000); }},
        {"compressed", [](std::vector<uint8_t>& f) { velk::put_le32(f.data() + 30, 1); }},
        {"too many colours", [](std::vector<uint8_t>& f) { velk::put_le32(f.data() + 46, 100000); }},
    };
    c_GFXKIT_RECK(0, 0, 1024, 768, 3, 0);
    const plat::Bitmap before = back();
    for (const Case& c : kCases) {
        std::vector<uint8_t> f = good;
        c.damage(f);
        spit(path("BAD.BMP"), f);
        // Cleared for each case, so that exactly one box can be expected below.
        plat::clear_recorded_boxes();
        EXPECT_EQ(show_bmp("BAD.BMP", 1), -3) << c.name;
        EXPECT_EQ(back().pixels, before.pixels) << c.name;
        ASSERT_EQ(plat::recorded_boxes().size(), 1u) << c.name;
        EXPECT_EQ(plat::recorded_boxes()[0].caption, "BMP_ZEIG");
    }
}

TEST_F(RasterTest, HeaderListingOnTheProtocol) {
    ASSERT_EQ(write_bmp("L.BMP", 0, 0, 13, 2), 0);
    const std::string protocol = path("PROT.TXT");
    ASSERT_EQ(rt::open(rt::kProtocolUnit, protocol), 0);
    std::string name = path("L.BMP");
    EXPECT_GT(BMP_HLES(0, name.data(), static_cast<int32_t>(name.size())), 0);
    // The unit is closed before the file is read, so that the listing is completely written.
    rt::close(rt::kProtocolUnit);
    const std::vector<uint8_t> raw = slurp(protocol);
    // Carriage returns are dropped, so the texts below need only plain line ends.
    std::string text;
    for (uint8_t c : raw)
        if (c != '\r') text += static_cast<char>(c);
    // A find from the back limited to position 0 matches only at the start, so nothing may stand
    // before this heading.
    EXPECT_EQ(text.rfind("------------- BMP_HLES    54\n\nKENN    BM\nDATBYTE        1110\n", 0), 0u) << text;
    EXPECT_NE(text.find("MAPPOS         1078\n"), std::string::npos);
    EXPECT_NE(text.find("NX               13\nNY                2\n"), std::string::npos);
    EXPECT_NE(text.find("WFARB             0\n"), std::string::npos);
    rt::reset_io();
}

// The capture object watches the message loop's final key filter from the
// moment it is made; Alt+F10 itself is tried through the start-up.
TEST_F(RasterTest, CaptureObjectIsAnInputObject) {
    // Heap, registry and key list are set up afresh before the object is made, so that counts and
    // handles do not depend on earlier tests.
    _HEAP_INI();
    screen::registry_reset();
    screen::inkey_reset();
    const int16_t handle = BMP_NEU(0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(BMP_NEU(0), handle) << "one capture object per run";
    // Key 10 returns the number of input objects, and key 11 the handle at the given place,
    // counted from 1.
    ASSERT_EQ(INP_OBJ(int16_t{10}, int16_t{0}), 1);
    INP_OBJ(int16_t{0}, int16_t{0});  // a new start of the system clears the list
    // The object still exists although the list was cleared; asking for it again must enter it in
    // the list once more under the same handle.
    EXPECT_EQ(BMP_NEU(0), handle);
    ASSERT_EQ(INP_OBJ(int16_t{10}, int16_t{0}), 1);
    EXPECT_EQ(INP_OBJ(int16_t{11}, int16_t{1}), handle);
    // The key goes over by address, so the object could change it; 272 has to come back as it was.
    int16_t zero = 0, key = 272;
    EXPECT_EQ(POZ_CALL(16, handle, &zero, &key), 0);
    EXPECT_EQ(key, 272) << "other keys are left alone";
    // Deleting the object also takes it off the input list, as the count of 0 shows.
    EXPECT_EQ(POZ_LOE(handle), 0);
    EXPECT_EQ(INP_OBJ(int16_t{10}, int16_t{0}), 0);
    screen::registry_reset();
    // The handle remembered from before points at nothing after the reset, so BMP_NEU must not
    // simply return it.
    EXPECT_GT(BMP_NEU(0), 0) << "a capture object lost with the registry is made anew";
    screen::registry_reset();
    screen::inkey_reset();
    // The heap ends last, after registry and key list have been reset.
    _HEAP_END();
}

}  // namespace
