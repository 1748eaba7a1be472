// Drawing primitives: segment output and its polyline buffer, arcs, point
// marks, the stroke font and the pixel font, seen as the toolkit calls they
// make.
#include <cstring>

#include "cad/symbols.h"
#include "block/stb.h"
#include "draw_fixture.h"
#include "test_dir.h"

namespace cad_test {
namespace {

using PrimitivesTest = DrawFixture;

// Pen code 0 moves to the start and 1 draws to the end, so each call begins a new piece.
void line(float x1, float y1, float x2, float y2) {
    SPLOT(x1, y1, int16_t{0});
    SPLOT(x2, y2, int16_t{1});
}

TEST_F(PrimitivesTest, SegmentsAndThePolylineBuffer) {
    SPLOT(10.f, 10.f, int16_t{1});
    EXPECT_TRUE(calls().empty()) << "right after the view set-up a draw only moves";

    SPLOT(20.f, 10.f, int16_t{1});
    ASSERT_EQ(calls().size(), 1u) << "unbuffered: one line at once";
    EXPECT_EQ(calls()[0].points, pixels({{10, 10}, {20, 10}}));
    // Bit 0x80 of the style marks the first segment after a move; a segment that continues the
    // line comes without it.
    EXPECT_EQ(calls()[0].attr[1] & 0x80, 0x80) << "first segment after a move";
    SPLOT(20.f, 20.f, int16_t{1});
    EXPECT_EQ(calls()[1].attr[1] & 0x80, 0);

    calls().clear();
    // Opened twice on purpose: sections nest, and the two -1 calls below close them one by one.
    // The first already sends out everything, so the second must add no call.
    GR_POLMOD(int16_t{1});
    GR_POLMOD(int16_t{1});
    line(10, 30, 20, 30);
    SPLOT(30.f, 30.f, int16_t{1});     // continues: same polyline
    // The pen goes back to (20, 30) while the polyline ends at (30, 30), so the next draw cannot
    // be joined to it.
    SPLOT(20.f, 30.f, int16_t{0});     // move back to the buffered end point
    SPLOT(20.f, 40.f, int16_t{1});     // starts a new polyline
    SPLOT(20.f, 50.f, int16_t{0x21});  // width 2: other attributes
    GR_POLMOD(int16_t{-1});
    EXPECT_EQ(calls().size(), 3u) << "a -1 flushes even while a section stays open";
    GR_POLMOD(int16_t{-1});
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[0].points, pixels({{10, 30}, {20, 30}, {30, 30}}));
    EXPECT_EQ(calls()[1].points, pixels({{20, 30}, {20, 40}}));
    // A change of attributes also ends a polyline. The new one repeats (20, 40), the end of the
    // one before, so that no gap opens between them.
    EXPECT_EQ(calls()[2].points, pixels({{20, 40}, {20, 50}}));
    EXPECT_EQ(calls()[2].attr[2], 2);
    EXPECT_EQ(calls()[0].attr[1], 0) << "the buffer keeps the style without the first-segment bit";
}

TEST_F(PrimitivesTest, PolylinesLeaveOutSegmentsOnOnePixel) {
    GR_POLMOD(int16_t{1});
    SPLOT(10.f, 10.f, int16_t{0});
    // The view has 10 pixels to the unit, so 0.01 is a tenth of a pixel and the point falls on the
    // pixel already stored. Of the five points, the second and the fourth drop out this way.
    SPLOT(10.01f, 10.01f, int16_t{1});
    SPLOT(20.f, 10.f, int16_t{1});
    SPLOT(20.02f, 10.f, int16_t{1});
    SPLOT(30.f, 20.f, int16_t{1});
    GR_POLMOD(int16_t{-1});
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].points, pixels({{10, 10}, {20, 10}, {30, 20}}));

    calls().clear();
    GR_POLMOD(int16_t{1});
    SPLOT(50.f, 50.f, int16_t{0});
    SPLOT(50.01f, 50.f, int16_t{1});
    GR_POLMOD(int16_t{-1});
    ASSERT_EQ(calls().size(), 1u) << "a piece on one pixel still draws it";
    // The same pixel twice: without the second point there would be no line to draw and the piece
    // would vanish.
    EXPECT_EQ(calls()[0].points, pixels({{50, 50}, {50, 50}}));
}

TEST_F(PrimitivesTest, LongPolylinesAreDrawnInUnbrokenPieces) {
    GR_POLMOD(int16_t{1});
    SPLOT(1.f, 1.f, int16_t{0});
    // Each step is only 0.3 pixels wide, but y jumps by 10 pixels, so no point is dropped as a
    // repeat. The start and 1500 draws make 1501 points: 1000 in the first call, then the
    // remaining 501 and the shared point, 502.
    for (int i = 1; i <= 1500; ++i) SPLOT(1.f + 0.03f * static_cast<float>(i), i % 2 == 0 ? 1.f : 2.f, int16_t{1});
    GR_POLMOD(int16_t{-1});
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].count(), 1000);
    EXPECT_EQ(calls()[1].count(), 502);
    const auto& a = calls()[0].points;
    const auto& b = calls()[1].points;
    // Points are stored flat as x, y, x, y, so the last point of a piece is its last two values.
    EXPECT_EQ(b[0], a[a.size() - 2]) << "the next piece starts where the first ends";
    EXPECT_EQ(b[1], a.back());
}

TEST_F(PrimitivesTest, InvisibleSegmentsMoveTheCurrentPoint) {
    // Nothing is drawn, but the current point must still become (-20, 30). The next draw starts
    // there and is cut at x = 0; had the pen stayed behind, the clipped line would not run level
    // at y = 30.
    line(-10, -10, -20, 30);  // wholly left of the view
    EXPECT_TRUE(calls().empty());
    SPLOT(10.f, 30.f, int16_t{1});
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].points, pixels({{0, 30}, {10, 30}})) << "clipped at the left edge";
    // The invisible segment must not use up the first-segment bit, which is kept for the first one
    // that reaches the toolkit.
    EXPECT_EQ(calls()[0].attr[1] & 0x80, 0x80) << "first visible segment after the move";
    SPLOT(10.f, 40.f, int16_t{0x302});  // style 3 replaced, then bit 1 forces dotted
    EXPECT_EQ(calls()[1].attr[1] & 0x7F, 1);
    EXPECT_EQ(GRATTS(int16_t{6}), 0) << "the current attributes stay";
}

TEST_F(PrimitivesTest, CircleSegmentsDirectionAndPointMark) {
    SKREIS(30.f, 30.f, 10.f, 0.f, 0.f, int16_t{0});  // radius 100 pixels, full circle
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].count(), 23) << "22 segments";
    // Index 44 is the x of the 23rd and last point in the flat list.
    EXPECT_EQ(calls()[0].points.front(), calls()[0].points[44]) << "closed";

    calls().clear();
    SKREIS(30.f, 30.f, 10.f, 1.f, 0.f, int16_t{1});  // clockwise from 1 rad back to 0
    ASSERT_EQ(calls().size(), 1u);
    const auto& p = calls()[0].points;
    // The arc ends at angle 0, which is centre plus radius: (30 + 10, 30).
    EXPECT_EQ(std::make_pair(p[p.size() - 2], p.back()), px(40.f, 30.f));
    // Pixel rows count downwards, so a larger y is lower on the screen.
    EXPECT_GT(p[3], p[1]) << "the second point lies lower on the screen: clockwise";

    calls().clear();
    SKREIS(30.f, 30.f, 0.2f, 0.f, 0.f, int16_t{1});  // two pixels: a point mark
    ASSERT_EQ(calls().size(), 1u);
    // A closed square reaching one pixel to each side of (300, 300), five points with the first
    // repeated.
    EXPECT_EQ(calls()[0].points, std::vector<int32_t>({299, 299, 301, 299, 301, 301, 299, 301, 299, 299}));

    calls().clear();
    SKREIS(100.f, 30.f, 10.f, 0.f, 0.f, int16_t{1});
    EXPECT_TRUE(calls().empty()) << "a circle beside the view";
}

// The polylines that stroke codes give for one character at the origin
// (ox, oy) with cell width and height 6: draws after a move form one line.
std::vector<std::vector<int32_t>> strokes(const std::vector<int>& codes, float ox, float oy) {
    // Offsets in the cell for each decimal digit of a code: the tens give x, the units y, and 100
    // more means draw instead of move. The digits 7 and 8 reach to -1 and -2, outside the cell.
    // "A" = {10, 136, 150, 23, 143, 60} moves to (1, 0), draws to (3, 6) and (5, 0), moves to (2,
    // 3), draws the bar to (4, 3) and moves on to (6, 0): two polylines.
    static const float scale[10] = {0, 1, 2, 3, 4, 5, 6, -1, -2, 6};
    std::vector<std::vector<int32_t>> out;
    std::vector<int32_t> cur;
    float lx = ox, ly = oy;
    for (int c : codes) {
        const bool draw = c > 99;
        const int p = draw ? c - 100 : c;
        const float x = ox + scale[p / 10], y = oy + scale[p % 10];
        int16_t a = 0, b = 0, la = 0, lb = 0;
        // Both ends go through PLOTRA, so the expected pixels are rounded just as for any other
        // graphic point.
        PLOTRA(x, y, a, b);
        PLOTRA(lx, ly, la, lb);
        if (draw) {
            // A polyline begins where the pen stood before its first draw, so that point goes in
            // first.
            if (cur.empty()) cur = {la, lb};
            cur.push_back(a);
            cur.push_back(b);
        } else if (!cur.empty()) {
            out.push_back(cur);
            cur.clear();
        }
        lx = x, ly = y;
    }
    // Codes that end with a draw have no closing move to store their last polyline.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

TEST_F(PrimitivesTest, StrokeFontRows) {
    const std::vector<int> a = {41, 130, 120, 111, 112, 123, 133, 142, 43, 141, 150, 90};
    std::vector<int> a_umlaut = a;
    // The closing move of "a" gives way to 14, a move to (1, 4), and the codes added below draw
    // the two dots: (1, 4) to (1, 5) and (4, 5) to (4, 4).
    a_umlaut.back() = 14;
    for (int c : {115, 45, 144, 60}) a_umlaut.push_back(c);
    struct Row {
        const char* name;
        uint8_t byte;
        std::vector<int> codes;
    };
    const Row rows[] = {
        {"blank", ' ', {60}},
        {"!", '!', {20, 121, 131, 130, 120, 22, 126, 136, 132, 60}},
        {"A", 'A', {10, 136, 150, 23, 143, 60}},
        {"a", 'a', a},
        {"Ae", 142, {10, 136, 150, 23, 143, 15, 116, 56, 155, 60}},
        {"ae", 132, a_umlaut},
        {"sz", 225, {10, 115, 126, 136, 145, 144, 133, 123, 133, 142, 141, 130, 120, 60}},
        {"degree", 248, {26, 146, 144, 124, 126, 60}},
        {"e acute is a blank", 130, {60}},
    };
    const float w = 6, h = 6, cs = 1, sn = 0, unused = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        calls().clear();
        // Two characters: the second starts one cell width on.
        const char text[2] = {static_cast<char>(r.byte), static_cast<char>(r.byte)};
        SCHAR(10.f, 20.f, unused, text, 2, int16_t{2}, w, h, cs, sn);
        std::vector<std::vector<int32_t>> want = strokes(r.codes, 10, 20);
        // Starts at 16 = 10 + w. Blanks hold only a move, so both lists are empty for them and no
        // call is expected.
        const auto second = strokes(r.codes, 16, 20);
        want.insert(want.end(), second.begin(), second.end());
        ASSERT_EQ(calls().size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(calls()[i].points, want[i]) << i;
    }
    calls().clear();
    SCHAR(10.f, 20.f, unused, "A", 1, int16_t{0}, w, h, cs, sn);
    EXPECT_TRUE(calls().empty()) << "N below 1 draws nothing";
}

TEST_F(PrimitivesTest, StrokeFontTurnsWithTheTextDirection) {
    const float unused = 0;
    SCHAR(30.f, 30.f, unused, "-", 1, int16_t{1}, 6.f, 6.f, 0.f, 1.f);  // upwards
    ASSERT_FALSE(calls().empty());
    const auto& p = calls()[0].points;
    // Equal x at both ends: with cosine 0 and sine 1 the level dash stands upright.
    EXPECT_EQ(p[0], p[2]) << "the dash of the font runs along the text direction";
}

// Pixel font glyphs as the tables give them: digits as v mod 4, v div 4;
// letters as v div 10, v mod 10.
TEST_F(PrimitivesTest, PixelFontGlyphs) {
    struct Glyph {
        char c;
        std::vector<int> codes;
    };
    // Digits sit on a grid of 4 columns and 6 rows, numbered row by row from the bottom. "1" =
    // {12, 22, 2} runs from column 0, row 3 to column 2, row 5 and down to column 2, row 0.
    const Glyph digits[] = {
        {'-', {8, 11}},
        {'.', {1, 5, 6, 2, 1}},
        {'/', {0, 23}},
        {'0', {0, 3, 23, 20, 0}},
        {'1', {12, 22, 2}},
        {'2', {16, 20, 23, 15, 0, 3}},
        {'3', {20, 23, 15, 12, 15, 3, 0}},
        {'4', {2, 22, 8, 11}},
        {'5', {0, 3, 15, 12, 20, 23}},
        {'6', {23, 20, 0, 3, 15, 12}},
        {'7', {0, 23, 20, 16}},
        {'8', {12, 20, 23, 3, 0, 12, 15}},
        {'9', {0, 3, 23, 20, 12, 15}},
    };
    // Letters have a fifth column, hence the decimal form: 25 is column 2, row 5. Some strokes are
    // traced twice, such as 3, 33, 3 in "E", to reach the next one without lifting the pen.
    const Glyph letters[] = {
        {'A', {0, 25, 40, 32, 12}},
        {'B', {0, 5, 35, 44, 33, 13, 33, 42, 41, 30, 0}},
        {'C', {41, 30, 10, 1, 4, 15, 35, 44}},
        {'D', {0, 5, 35, 44, 41, 30, 0}},
        {'E', {40, 0, 3, 33, 3, 5, 45}},
        {'F', {0, 3, 33, 3, 5, 45}},
        {'G', {22, 42, 40, 0, 5, 35, 44}},
        {'H', {0, 5, 3, 43, 45, 40}},
        {'I', {20, 25}},
        {'J', {1, 10, 40, 45, 5}},
        {'K', {0, 5, 3, 35, 3, 40}},
        {'L', {40, 0, 5}},
        {'M', {0, 5, 22, 45, 40}},
        {'N', {0, 5, 40, 45}},
        {'O', {10, 1, 4, 15, 35, 44, 41, 30, 10}},
        {'P', {0, 5, 35, 44, 43, 32, 2}},
        {'Q', {40, 31, 21, 10, 1, 4, 15, 35, 44, 41, 30, 10}},
        {'R', {0, 5, 35, 44, 43, 32, 12, 40}},
        {'S', {1, 0, 40, 43, 3, 5, 45, 44}},
        {'T', {20, 25, 5, 45}},
        {'U', {5, 1, 10, 30, 41, 45}},
        {'V', {5, 20, 45}},
        {'W', {5, 0, 22, 40, 45}},
        {'X', {0, 45, 23, 5, 40}},
        {'Y', {5, 22, 20, 22, 45}},
        {'Z', {40, 0, 45, 5}},
    };
    const int16_t size = 2;
    const int32_t ox = px(10.f, 10.f).first, oy = px(10.f, 10.f).second;
    const auto check = [&](const Glyph& g, bool digit) {
        SCOPED_TRACE(g.c);
        calls().clear();
        NUMPLO(int16_t{1}, 10.f, 10.f, &g.c, 1, int16_t{1}, size);
        // The pixel font sends each stroke as a call of its own, so a glyph of n codes gives n - 1
        // calls.
        ASSERT_EQ(calls().size(), g.codes.size() - 1);
        for (size_t i = 0; i + 1 < g.codes.size(); ++i) {
            std::vector<int32_t> want;
            for (size_t k = i; k <= i + 1; ++k) {
                const int v = g.codes[k];
                const int col = digit ? v % 4 : v / 10, row = digit ? v / 4 : v % 10;
                want.push_back(ox + size * col);
                // Rows count upwards in the glyph but downwards on the screen. At size 2 the first
                // stroke of "1" runs from (ox, oy - 6) to (ox + 4, oy - 10).
                want.push_back(oy - size * row);
            }
            EXPECT_EQ(calls()[i].points, want) << i;
        }
    };
    for (const Glyph& g : digits) check(g, true);
    for (const Glyph& g : letters) check(g, false);
}

TEST_F(PrimitivesTest, PixelFontBlanksAndModes) {
    const int16_t size = 2;
    const auto [ox, oy] = px(10.f, 10.f);
    struct Row {
        int16_t mode;
        const char* text;
        int32_t first_x;  // where "1" begins
    };
    // A cell is five columns wide, 10 pixels at size 2. "1" begins in column 0 of its cell, so the
    // first x of the first call shows where that cell starts.
    const Row rows[] = {
        {0, " 12", ox + 10},  // the blank keeps its cell
        {1, " 12", ox},       // closed up
        {2, "12", ox + 10},   // one free cell in front
    };
    for (const Row& r : rows) {
        calls().clear();
        const auto n = static_cast<int16_t>(std::strlen(r.text));
        NUMPLO(r.mode, 10.f, 10.f, r.text, n, n, size);
        ASSERT_FALSE(calls().empty()) << r.mode;
        EXPECT_EQ(calls()[0].points[0], r.first_x) << r.mode;
    }
    calls().clear();
    // Two cells take 20 pixels, 2 units, and would reach x = 61. The text is left out as a whole,
    // not cut at the edge.
    NUMPLO(int16_t{0}, 59.f, 10.f, "12", 2, int16_t{2}, size);
    EXPECT_TRUE(calls().empty()) << "a text that does not fit the view";
}

TEST_F(PrimitivesTest, UnavailableSymbolIsTheMarkedSquare) {
    double rx = 0, ry = 0;
    LGR_XYNULL(int16_t{0}, rx, ry);
    LGR_SYMBOL(int16_t{77}, 30.0, 30.0, 10.f, 10.f, 1.f, 0.f);
    ASSERT_EQ(calls().size(), 1u);
    // One polyline: round the square of side 10 back to its start at (25, 35), then through the
    // centre to the corner (35, 35).
    EXPECT_EQ(calls()[0].points, pixels({{25, 35}, {25, 25}, {35, 25}, {35, 35}, {25, 35}, {30, 30}, {35, 35}}));
    calls().clear();
    GR_SYMBOL(int16_t{77}, 30.f, 30.f, 0.2f, 0.2f, 1.f, 0.f);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].count(), 5) << "smaller than three pixels: a point mark";
    calls().clear();
    GR_SYMBOL(int16_t{77}, 80.f, 30.f, 10.f, 10.f, 0.f, 1.f);
    EXPECT_TRUE(calls().empty()) << "beside the view";
}

// A library symbol is measured by the extent of its index record: a small
// figure in a large box is drawn, not replaced by a point mark.
TEST_F(PrimitivesTest, ALibrarySymbolIsMeasuredByItsIndexExtent) {
    plat_test::TempDir dir;
    const std::string library = dir / "one.syb";
    cad::set_symbol_files(library.c_str(), (dir / "two.syb").c_str());
    ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
    int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
    // Enlarged ten times, the stroke is 0.2 units or two pixels long, which is under the
    // three-pixel limit for a point mark. The box is 100 pixels wide, so the symbol is drawn only
    // if the box is what gets measured.
    const float tick[] = {1e10f, 0, 0, 0, 0.02f, 0};  // a stroke of 0.02 in a box of 1 by 1
    // The name is padded with blanks and has no terminator; its length is passed separately.
    char name[40];
    std::memset(name, ' ', sizeof name);
    ASSERT_EQ(SYMF_VECSCHR(int16_t{1}, int16_t{9}, int16_t{0}, -0.5f, -0.5f, 0.5f, 0.5f, tick, int16_t{3}, name,
                           int32_t{sizeof name}),
              1);
    ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
    ASSERT_EQ(SYMF_CLOSE(), 1);
    calls().clear();
    GR_SYMBOL(int16_t{9}, 30.f, 30.f, 10.f, 10.f, 1.f, 0.f);  // the box 10 by 10, the stroke 0.2 long
    ASSERT_EQ(calls().size(), 1u);
    // A line has two points, a point mark five.
    EXPECT_EQ(calls()[0].count(), 2) << "the stroke, not a point mark";
    EXPECT_EQ(GR_SYMINI(int16_t{-1}), 1);
    // Puts the file names back, so that later tests do not look into the temporary directory,
    // which goes away with dir.
    cad::set_symbol_files(nullptr, nullptr);
}

TEST_F(PrimitivesTest, RectangleAndPointMarkAtTheEdge) {
    SKASTEN(10.f, 10.f, 1.f, 0.f, 20.f, 10.f);
    // One call per side, going round from the corner (10, 10); the second and the fourth fix the
    // direction and the closing.
    ASSERT_EQ(calls().size(), 4u);
    EXPECT_EQ(calls()[1].points, pixels({{30, 10}, {30, 20}}));
    EXPECT_EQ(calls()[3].points, pixels({{10, 20}, {10, 10}}));
    calls().clear();
    SPUNKT(70.f, 10.f, int16_t{6});
    EXPECT_TRUE(calls().empty()) << "outside the view";
    SPUNKT(0.f, 10.f, int16_t{6});
    ASSERT_EQ(calls().size(), 1u);
    // Only the centre decides whether a mark is drawn. At x = 0 a mark of size 6 reaches three
    // pixels past the edge, and its points are handed on unclipped.
    EXPECT_EQ(calls()[0].points[0], -3);
}

}  // namespace
}  // namespace cad_test
