// Services beside the handle interface: background estimate, pixel test,
// name comparison, the buffered reader, memory figures, polygon fill, the
// point-in-polygon test and block frames.
#include <set>
#include <utility>

#include "../../../cad/tests/draw_fixture.h"
#include "handle_fixture.h"
#include "platform/cp850.h"
#include "platform/display.h"
#include "raster/services.h"

namespace {

using ras_test::HandleTest;
using ras_test::pixel_of;

class RasterUtilities : public HandleTest {};

// AUTOFON returns 0 when it has set the background and -1 when it cannot, unlike the R_ calls
// here, where 1 is success.
TEST_F(RasterUtilities, BackgroundIsTheMostFrequentSampledColour) {
    // 70 % colour 3 (columns 0 to 6 of every 10), 30 % colour 5.
    make_indexed("a.ral", 100, 40, 32, 32, [](int, int x) { return x % 10 < 7 ? 3 : 5; });
    const int32_t h = open("a.ral");
    uint8_t header[kRasterHeaderSize] = {};
    // 9 does not occur in the picture, so the 3 found afterwards must come from AUTOFON.
    ASSERT_EQ(R_SetBackground(h, 9), 1);
    EXPECT_EQ(AUTOFON(h), 0);
    ASSERT_EQ(R_GetFileHeader(h, header), 1);
    EXPECT_EQ(header[kHdrBackground], 3);

    const int32_t none = -1;
    EXPECT_EQ(AUTOFON(none), -1);
    EXPECT_EQ(AUTOFON(int32_t{57}), -1) << "a closed handle";
    ASSERT_EQ(R_GetFileHeader(h, header), 1);
    EXPECT_EQ(header[kHdrBackground], 3) << "nothing changed";

    const int32_t empty = create("e.ral", 'I', 8);
    EXPECT_EQ(AUTOFON(empty), -1) << "no frame";
}

// isBlack returns 1 when a pixel differs from the background in the header passed to it. That
// header is a copy, so it has to be fetched after R_SetBackground.
TEST_F(RasterUtilities, PixelTestAgainstTheHeadersBackground) {
    const int32_t h = create("rgb.ral", 'R', 24);
    ASSERT_EQ(R_CreateFrame(h, 4, 4, 4, 4), 1);
    ASSERT_EQ(R_SetBackground(h, 0xFFFFFF), 1);
    ASSERT_EQ(R_SetPixel(h, 0, 0, 0xFFFFFF), 1);
    // One channel off by 1 is enough to differ. The two colours change the highest and the lowest
    // byte, so a comparison that skips either end fails.
    ASSERT_EQ(R_SetPixel(h, 0, 1, 0xFEFFFF), 1);  // blue 254
    ASSERT_EQ(R_SetPixel(h, 0, 2, 0xFFFFFE), 1);  // red 254
    uint8_t header[kRasterHeaderSize] = {};
    ASSERT_EQ(R_GetFileHeader(h, header), 1);
    EXPECT_EQ(isBlack(h, 0, 0, header), 0);
    EXPECT_EQ(isBlack(h, 0, 1, header), 1);
    EXPECT_EQ(isBlack(h, 0, 2, header), 1);
    EXPECT_EQ(isBlack(h, 9, 9, header), 0) << "outside: no pixel";

    const int32_t i = create("ind.ral", 'I', 8);
    ASSERT_EQ(R_CreateFrame(i, 4, 4, 4, 4), 1);
    ASSERT_EQ(R_SetBackground(i, 7), 1);
    ASSERT_EQ(R_SetPixel(i, 1, 1, 7), 1);
    ASSERT_EQ(R_SetPixel(i, 1, 2, 8), 1);
    ASSERT_EQ(R_GetFileHeader(i, header), 1);
    EXPECT_EQ(isBlack(i, 1, 1, header), 0);
    EXPECT_EQ(isBlack(i, 1, 2, header), 1);
}

TEST_F(RasterUtilities, NamesCompareWithoutCase) {
    EXPECT_EQ(str_eq("c:\\Plan\\Scan.RAL", "C:\\PLAN\\scan.ral"), 1);
    EXPECT_EQ(str_eq("A.RAL", "A.RAZ"), 0);
    EXPECT_EQ(str_eq("A.RAL", "A.RAL2"), 0);
    // Names are code page 850 and upper-cased as the file layer finds them.
    struct Case {
        const char *a, *b;
        int32_t equal;
    };
    for (const Case& c : {Case{"übersicht.ral", "ÜBERSICHT.RAL", 1}, Case{"Straße Ö.RAL", "STRAßE ö.ral", 1},
                          Case{"ä.RAL", "ö.RAL", 0}}) {
        // The literals are UTF-8, where an umlaut takes two bytes; in code page 850 it takes one.
        const std::string a = plat::utf8_to_cp850(c.a), b = plat::utf8_to_cp850(c.b);
        EXPECT_EQ(str_eq(a.c_str(), b.c_str()), c.equal) << c.a << " " << c.b;
    }
    // Only the first 259 characters take part.
    EXPECT_EQ(str_eq(std::string(259, 'a').append("x").c_str(), std::string(259, 'A').append("y").c_str()), 1);
}

TEST_F(RasterUtilities, StreamReadsAcrossBuffersAndStopsAtTheEnd) {
    ras_test::Bytes data(1000);
    // 7 is odd, so 256 bytes in a row all differ, and a read that lands one 64-byte buffer off
    // shows up.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    put_file("in.bin", data);
    plat::OpenSpec spec;
    const int32_t file = plat::file_open(path("in.bin"), spec);
    ASSERT_GT(file, 0);
    InStream s{};
    ASSERT_EQ(InStream_InStream(&s, 64), 1);
    // bind returns an error code, 0 for success. From offset 900, getChar takes data[900] and the
    // next 59 bytes are 901 to 959, which leaves 40.
    EXPECT_EQ(InStream_bind(&s, file, 900), 0);
    EXPECT_EQ(InStream_getChar(&s), data[900]);
    uint8_t out[200] = {};
    EXPECT_EQ(InStream_read(&s, out, 59), 59u);
    EXPECT_EQ(out[58], data[959]);
    // 40 bytes before the end, 100 asked.
    EXPECT_EQ(InStream_read(&s, out, 100), 40u);
    // A read cut short by the end of the file is no error here; the returned count tells how much
    // came.
    EXPECT_EQ(getEXCEPTION_CODE(), 0);
    EXPECT_EQ(out[39], data[999]);
    // 255 is also a valid byte, so the error code is what tells the end of the file from data.
    EXPECT_EQ(InStream_getChar(&s), 255);
    EXPECT_EQ(getEXCEPTION_CODE(), kRasErrShortRead);
    EXPECT_EQ(R_GetLastRasError(), kRasErrShortRead);
    // Bound past the end: nothing to read.
    EXPECT_EQ(InStream_bind(&s, file, 5000), kRasErrShortRead);
    EXPECT_EQ(InStream_bind(&s, file, 0), 0);
    EXPECT_EQ(InStream_read(&s, out, 200), 200u);
    EXPECT_EQ(out[199], data[199]);
    InStream_DESTRUCTOR(&s);
    EXPECT_EQ(s.buffer, nullptr);
    plat::file_close(file);
}

TEST_F(RasterUtilities, MemoryFiguresByReference) {
    make_indexed("m.ral", 50, 50, 16, 16, [](int y, int x) { return (y * x) % 251; });
    open("m.ral");
    uint32_t a[4] = {}, b[4] = {};
    ASSERT_EQ(R_MemInfo(&a[0], &a[1], &a[2], &a[3]), 1);
    EXPECT_EQ(RAS_MEMINFO(b[0], b[1], b[2], b[3]), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], b[i]) << i;
}

// ---- Polygon fill --------------------------------------------------------------

class RasterEditing : public HandleTest {
  protected:
    // A 20 x 10 raster of 1 m pixels, upper-left corner at (100, 200).
    int32_t plan() {
        const int32_t h = create("p.ral", 'I', 8);
        EXPECT_EQ(R_CreateFrame(h, 20, 10, 8, 8), 1);
        // 20 m over 20 columns and 10 m over 10 rows. Row r spans y from 200 - r down to 199 - r,
        // column c spans x from 100 + c to 101 + c.
        EXPECT_EQ(R_SetGeometry(h, 100, 200, 20, 10), 1);
        return h;
    }
    // Gives the (row, column) pairs whose pixel equals the colour. To examine a fill on its own,
    // use a colour not yet present in the raster.
    static std::set<std::pair<int, int>> filled(int32_t h, uint32_t colour) {
        std::set<std::pair<int, int>> out;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 20; ++c)
                if (pixel_of(h, r, c) == colour) out.insert({r, c});
        return out;
    }
};

TEST_F(RasterEditing, FillKeepsToTheFrameAndClosesOpenForms) {
    const int32_t h = plan();
    // A triangle with corners far outside: (90, 205), (130, 205), (110, 180).
    const double x[] = {90, 130, 110}, y[] = {205, 205, 180};
    ASSERT_EQ(FillPolygon(h, x, y, 3, 4), 1);
    const auto open_form = filled(h, 4);
    EXPECT_FALSE(open_form.empty());
    for (const auto& [r, c] : open_form) {
        EXPECT_TRUE(r >= 0 && r < 10 && c >= 0 && c < 20);
        // Row centre y = 199.5 - r; the triangle is wide there.
        const double yc = 199.5 - r, half = (yc - 180) * 20 / 25;
        // The triangle is 40 wide at y = 205 and ends in a point at y = 180, which gives the half
        // width. Row 0 gets 15.6, so x from 94.4 to 125.6, past both edges of the raster. Row 9
        // gets 8.4, so x from 101.6, which misses column 0. Pixels cut by a side pass.
        EXPECT_GE(100 + c + 1, 110 - half) << r << " " << c;
        EXPECT_LE(100 + c, 110 + half) << r << " " << c;
    }
    EXPECT_TRUE(open_form.count({0, 0}) && open_form.count({0, 19})) << "row 0 is cut at both edges";
    EXPECT_FALSE(open_form.count({9, 0})) << "the tip is narrow";

    const double xc[] = {90, 130, 110, 90}, yc[] = {205, 205, 180, 205};
    // With a new colour, a pixel this fill missed would keep 4 and an extra one would join the
    // set, so either shows.
    ASSERT_EQ(FillPolygon(h, xc, yc, 4, 6), 1);
    EXPECT_EQ(filled(h, 6), open_form) << "closed and open forms fill alike";
}

TEST_F(RasterEditing, FillRefusalsAndNothingToFill) {
    const int32_t h = plan();
    const double x[] = {101, 105, 103}, y[] = {199, 199, 195};
    struct Case {
        const char* what;
        int32_t handle, count;
        int32_t result, error;
    };
    const int32_t frameless = create("n.ral", 'I', 8);
    for (const Case& c :
         {Case{"two points", h, 2, 0, kRasErrOutside}, Case{"no frame", frameless, 3, 0, kRasErrNoFrame}}) {
        R_SetLastRasError(0);
        EXPECT_EQ(FillPolygon(c.handle, x, y, c.count, 1), c.result) << c.what;
        EXPECT_EQ(R_GetLastRasError(), c.error) << c.what;
        EXPECT_EQ(getEXCEPTION_CODE(), c.error) << c.what;
    }
    // Wholly right of the raster: 0 without error, nothing set.
    const double far_x[] = {150, 160, 155};
    R_SetLastRasError(0);
    setEXCEPTION_CODE(0);
    // The refusals above return 0 as well; the error code staying 0 is what marks a polygon with
    // nothing to fill.
    EXPECT_EQ(FillPolygon(h, far_x, y, 3, 1), 0);
    EXPECT_EQ(R_GetLastRasError(), 0);
    EXPECT_TRUE(filled(h, 1).empty());
}

// Globals, because the progress callback is a plain function that gets a percentage and nothing
// else. Clear g_reports before each fill, since its size is the call count.
std::vector<double> g_reports;
int32_t g_edit_stop_at = -1;
// Records the report, then returns 1 on call number g_edit_stop_at to stop the fill. The stopping
// call is counted too, and -1 matches no count.
int32_t edit_reporter(double p) {
    g_reports.push_back(p);
    return static_cast<int32_t>(g_reports.size()) == g_edit_stop_at ? 1 : 0;
}

TEST_F(RasterEditing, FillReportsProgressAndStops) {
    const int32_t h = plan();
    ASSERT_EQ(R_SetProgressProc(edit_reporter), 1);
    g_reports.clear();
    g_edit_stop_at = -1;
    // Within one pixel row (y 195.2 to 195.8): reported done, not divided by 0.
    const double x[] = {101, 110, 105}, y[] = {195.2, 195.2, 195.8};
    // Both y values lie in row 4, which spans 196 down to 195. The first row is also the last, so
    // a single report of 100 is due.
    ASSERT_EQ(FillPolygon(h, x, y, 3, 2), 1);
    EXPECT_EQ(g_reports, std::vector<double>{100.0});
    EXPECT_FALSE(filled(h, 2).empty());

    g_reports.clear();
    g_edit_stop_at = 3;
    // The corners are the centres of the raster's corner pixels, so a full fill would cover 10
    // rows of 20. Two rows are filled before the third report stops it, 2 x 20 = 40 pixels.
    const double bx[] = {100.5, 119.5, 119.5, 100.5}, by[] = {199.5, 199.5, 190.5, 190.5};
    EXPECT_EQ(FillPolygon(h, bx, by, 4, 3), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrStopped);
    EXPECT_EQ(g_reports.size(), 3u);
    EXPECT_EQ(g_reports[0], 0.0);
    EXPECT_EQ(filled(h, 3).size(), 40u) << "two rows done before the stop";
    // R_SetProgressProc takes no handle, so the reporter is not tied to this raster and has to be
    // removed.
    R_SetProgressProc(nullptr);
}

TEST_F(RasterEditing, PointInPolygon) {
    const float sx[] = {0, 10, 10, 0}, sy[] = {0, 0, 10, 10};
    struct Case {
        float x, y;
        int16_t n;
        int32_t inside;
    };
    const Case cases[] = {
        {5, 5, 4, 1}, {15, 5, 4, 0}, {-1, 5, 4, 0}, {5, 5, 2, 0}, {5, -0.5f, 4, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(isInside(c.x, c.y, sx, sy, c.n), c.inside) << c.x << " " << c.y;
    // A diamond: a test point level with the left vertex is counted once.
    const float dx[] = {0, 5, 10, 5}, dy[] = {5, 0, 5, 10};
    // The three points have y = 5, the height of the left and right corners. A corner belongs to
    // two edges; counting it for both would turn an odd number of crossings even.
    EXPECT_EQ(isInside(3, 5, dx, dy, 4), 1);
    EXPECT_EQ(isInside(-3, 5, dx, dy, 4), 0);
    EXPECT_EQ(isInside(12, 5, dx, dy, 4), 0);
}

// ---- Block frames ---------------------------------------------------------------

class RasterBlockFrame : public cad_test::DrawFixture {};

// At 10 pixels a unit, with y counted downwards from 600, (10, 10) becomes (100, 500). The far
// corner is drawn one pixel short of 20, at 19.9, and becomes (199, 401).
TEST_F(RasterBlockFrame, FrameShrunkByAPixelWithACentreMark) {
    DrawFrame(10.f, 10.f, 20.f, 20.f, 3);
    ASSERT_FALSE(cad_test::calls().empty());
    // Corners in pixels: (100, 500) and (199, 401) for 19.9.
    std::vector<int32_t> all;
    for (const auto& c : cad_test::calls())
        if (c.kind == 'P') all.insert(all.end(), c.points.begin(), c.points.end());
    int32_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
    for (size_t i = 0; i + 1 < all.size(); i += 2) {
        xmin = std::min(xmin, all[i]);
        xmax = std::max(xmax, all[i]);
        ymin = std::min(ymin, all[i + 1]);
        ymax = std::max(ymax, all[i + 1]);
    }
    EXPECT_EQ(xmin, 100);
    EXPECT_EQ(xmax, 199);
    EXPECT_EQ(ymin, 401);
    EXPECT_EQ(ymax, 500);
}

TEST_F(RasterBlockFrame, AViewWithoutPixelsDrawsNothing) {
    // A view of no width: the frame's pixel size is not known.
    GRFAUS(int16_t{0}, 30.f, 0.f, 30.f, 60.f);
    // Drops what was recorded so far, so that a call found below comes from DrawFrame.
    cad_test::calls().clear();
    DrawFrame(10.f, 10.f, 20.f, 20.f, 3);
    EXPECT_TRUE(cad_test::calls().empty());
}

// The palette table: 16 x 16 squares of 20 pixels from (100, 100), colour
// j x 16 + i in column i, row j.
TEST_F(RasterBlockFrame, PaletteTable) {
    uint8_t palette[768];
    for (int k = 0; k < 256; ++k) palette[3 * k] = palette[3 * k + 1] = palette[3 * k + 2] = 128;
    palette[3 * 17] = palette[3 * 17 + 1] = palette[3 * 17 + 2] = 255;
    const plat::Bitmap& back = plat::display_back_buffer();
    // A copy, since back refers to the buffer that DRAW_TAB draws into.
    const std::vector<uint8_t> before = back.pixels;
    DRAW_TAB(palette);
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;  // what changed
    for (int32_t y = 0; y < back.height; ++y)
        for (int32_t x = 0; x < back.width; ++x)
            if (back.at(x, y) != before[static_cast<size_t>(y) * back.width + x]) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // This has to stop the test: without a changed pixel, x0 and y0 are still INT32_MAX and the
    // reads below would leave the buffer. 16 squares of 20 pixels make 320.
    ASSERT_EQ(x1 - x0 + 1, 320);
    ASSERT_EQ(y1 - y0 + 1, 320);
    const uint8_t grey = back.at(x0, y0), white = back.at(x0 + 20, y0 + 20);
    EXPECT_NE(grey, white);
    // The probes are the last pixel of the first square, the first pixels right of and below the
    // white square, and the last pixel of the table.
    for (const auto& [dx, dy] : {std::pair{19, 19}, std::pair{40, 20}, std::pair{20, 40}, std::pair{319, 319}})
        EXPECT_EQ(back.at(x0 + dx, y0 + dy), grey) << dx << " " << dy;
    EXPECT_EQ(back.at(x0 + 39, y0 + 39), white) << "colour 17: column 1, row 1";
}

}  // namespace
