// Plot texts measured and drawn with the stroke fonts of the general
// configuration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../../cad/tests/cad_fixture.h"
#include "../../penfont/tests/penfont_fixture.h"
#include "block/stb.h"
#include "cad/symbols.h"
#include "gfxkit/gfxkit.h"
#include "test_dir.h"
#include "vecdraw/overlay.h"
#include "vecdraw/textmeasure.h"
#include "vecdraw/texts.h"

namespace {

using penfont_test::Glyph;

struct Point {
    float x, y;
    int16_t pen;
};
std::vector<Point>& points() {
    static std::vector<Point> p;
    return p;
}
void keep(const float& x, const float& y, const int16_t& pen) { points().push_back({x, y, pen}); }

// "A" 0.8 heights wide (a caret), "B" 1.2 wide (a half-height bar), "O" a
// closed square; font 3 has "A" and "B" twice as wide, its caret half as high.
std::map<int, Glyph> glyphs(int16_t scale) {
    std::map<int, Glyph> g;
    const auto top = static_cast<int16_t>(25000 / scale);
    g['A'] = {static_cast<int16_t>(80 * scale), {{-10000, 0, 1}, {0, top, 0}, {10000, 0, 0}}};
    g['B'] = {static_cast<int16_t>(120 * scale), {{0, 0, 1}, {0, 12500, 0}}};
    g['O'] = {100, {{-10000, 0, 1}, {10000, 0, 0}, {10000, 20000, 0}, {-10000, 20000, 0}, {-10000, 0, 0}}};
    return g;
}

class VecPenFont : public penfont_test::PenFontTest {
  protected:
    void SetUp() override {
        penfont_test::PenFontTest::SetUp();
        // Font 2 may be filled as its variant 12.
        ASSERT_NO_FATAL_FAILURE(penfont_test::put_record(9002, penfont_test::font_record("Test", 1, glyphs(1))));
        ASSERT_NO_FATAL_FAILURE(penfont_test::put_record(9003, penfont_test::font_record("Wide", 0, glyphs(2))));
        VECDRAW();
        vecdraw::output_kind() = 3;
        points().clear();
        // The output is called from inside the library: room made here
        // keeps the walk's refusals to what the library itself asks.
        points().reserve(4096);
    }
    void TearDown() override {
        FNT_INI();
        penfont_test::PenFontTest::TearDown();
    }
    static TextLayout layout(const char* text, int16_t font) {
        TextLayout r{};
        r.text_length = static_cast<int16_t>(std::strlen(text));
        std::memcpy(r.text, text, static_cast<size_t>(r.text_length));
        r.cosine = 1;
        r.font = font;
        r.height = 2;
        r.width_mode = 1;
        r.width_value = 1;
        r.flags = 5;
        return r;
    }
    static void draw(const char* text, int16_t font, int16_t mode = 0, int16_t width_mode = 1) {
        const auto n = static_cast<int16_t>(std::strlen(text));
        TEXPZEI(mode, text, n, n, 10.0f, 20.0f, 0.0f, 0.0f, 1.0f, 0.0f, font, 2.0f, 0.0f, width_mode, 1.0f, int16_t{5},
                keep);
    }
};

TEST_F(VecPenFont, LayoutTakesTheFontsWidths) {
    struct Case {
        const char* text;
        int16_t font;
        float width;
        int16_t lines;
    };
    const Case cases[] = {
        {"AB", 2, 4.0f, 1},             // (80 + 120) % of 2
        {"AB", 3, 8.0f, 1},             // the wider font
        {"A$F3;B", 2, 1.6f + 4.8f, 1},  // switched font mid-line
        {"A$F9;B", 2, 4.0f, 1},         // a missing font is dropped
        {"AB$\\ABB", 2, 6.4f, 2},       // the widest line
    };
    for (const Case& c : cases) {
        TextLayout r = layout(c.text, c.font);
        ASSERT_NE(TEXABM(r), 0) << c.text;
        EXPECT_FLOAT_EQ(r.width, c.width) << c.text;
        EXPECT_EQ(r.lines, c.lines) << c.text;
    }
}

TEST_F(VecPenFont, TextIsDrawnWithTheGlyphStrokes) {
    draw("AB", 2);
    // "A" centred at 10.8 (half its 1.6 advance), "B" at 1.6 + 1.2.
    const std::vector<Point> expected = {
        {10.0f, 20.0f, 0}, {10.8f, 22.0f, 1}, {11.6f, 20.0f, 1}, {12.8f, 20.0f, 0}, {12.8f, 21.0f, 1}};
    ASSERT_EQ(points().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(points()[i].x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(points()[i].y, expected[i].y, 1e-5) << i;
        EXPECT_EQ(points()[i].pen, expected[i].pen) << i;
    }
}

TEST_F(VecPenFont, FixedPitchDrawsEachCharacterInItsOwnFont) {
    // The second line starts in font 3 and switches to 2; measuring it
    // leaves font 2 loaded, yet its first caret is font 3's (half as high).
    draw("$F3;A$\\A$F2;A", 2, 0, 11);
    ASSERT_EQ(points().size(), 9u);
    EXPECT_NEAR(points()[1].y, 20.0f + 3.2f + 1.0f, 1e-5);
    EXPECT_NEAR(points()[4].y, 21.0f, 1e-5);
    EXPECT_NEAR(points()[7].y, 22.0f, 1e-5);
    // One unit a character: the second line's carets at 10.5 and 11.5.
    EXPECT_NEAR(points()[4].x, 10.5f, 1e-5);
    EXPECT_NEAR(points()[7].x, 11.5f, 1e-5);
}

TEST_F(VecPenFont, OnlyTheFilledVariantIsHatchedInFillMode) {
    const auto count = [](int16_t font, int16_t mode) {
        points().clear();
        draw("O", font, mode);
        return points().size();
    };
    EXPECT_EQ(count(2, 1), 5u);
    EXPECT_EQ(count(12, 0), 5u);
    EXPECT_GT(count(12, 1), 5u + 100u);  // 0.01 spacing over a 1.6-high square
}

TEST_F(VecPenFont, SitePlanTextsAreMeasuredWithTheLayout) {
    struct Case {
        const char* what;
        const char* text;
        int16_t characters, font, kind;
        float value;
        float width, block_height;
        int16_t lines, longest;
    };
    // Size 2; font 2: "A" 80, "B" 120 hundredths, no blank glyph.
    const Case cases[] = {
        {"factor 1", "AB", 2, 2, 1, 1.0f, 4.0f, 2.0f, 1, 2},
        {"factor 0.5", "AB", 2, 2, 1, 0.5f, 2.0f, 2.0f, 1, 2},
        {"only the characters given", "ABB", 2, 2, 1, 1.0f, 4.0f, 2.0f, 1, 2},
        {"fixed pitch: the longest line", "AB$\\ABB", 7, 2, 11, 0.5f, 1.5f, 5.2f, 2, 3},
        {"fixed total length", "AB$\\ABB", 7, 2, 12, 7.0f, 7.0f, 5.2f, 2, 3},
        {"proportional total length", "AB", 2, 2, 2, 7.0f, 7.0f, 2.0f, 1, 2},
        {"a font switch is no character", "A$F3;B", 6, 2, 1, 1.0f, 1.6f + 4.8f, 2.0f, 1, 2},
        {"blanks are characters", "AB  ", 4, 2, 1, 1.0f, 4.0f, 2.0f, 1, 4},
        {"empty: one line of one size", "", 0, 2, 1, 1.0f, 0.0f, 2.0f, 1, 0},
        {"a missing font: empty, status 0", "AB", 2, 9, 1, 1.0f, 0.0f, 2.0f, 1, 0},
    };
    for (const Case& c : cases) {
        const auto text_len = static_cast<int32_t>(std::strlen(c.text));
        float width = -1, block_height = -1;
        int16_t lines = -1, longest = -1, status = -1;
        TEXPABM(c.text, text_len, c.characters, 10.0f, 20.0f, 1.0f, 0.0f, c.font, 2.0f, 0.25f, c.kind, c.value,
                int16_t{15}, width, block_height, lines, longest, status);
        EXPECT_FLOAT_EQ(width, c.width) << c.what;
        EXPECT_FLOAT_EQ(block_height, c.block_height) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(longest, c.longest) << c.what;
        EXPECT_EQ(status, c.font == 9 ? 0 : 1) << c.what;

        // At site-plan coordinates, turned by 90 degrees.
        float width32 = -1, block_height32 = -1;
        int16_t lines32 = -1, longest32 = -1, status32 = -1;
        LGR_TEXABM(c.text, text_len, c.characters, 1.0e6, 2.0e6, 0.0f, 1.0f, c.font, 2.0f, 0.25f, c.kind, c.value,
                   int16_t{(1 << 13) | 15}, width32, block_height32, lines32, longest32, status32);
        EXPECT_FLOAT_EQ(width32, width) << c.what;
        EXPECT_FLOAT_EQ(block_height32, block_height) << c.what;
        EXPECT_EQ(lines32, lines) << c.what;
        EXPECT_EQ(longest32, longest) << c.what;
        EXPECT_EQ(status32, status) << c.what;
    }
    // A count beyond the text handed over reads no further than it.
    float width = 0, block_height = 0;
    int16_t lines = 0, longest = 0, status = 0;
    TEXPABM("ABBB", 2, int16_t{200}, 0.0f, 0.0f, 1.0f, 0.0f, int16_t{2}, 2.0f, 0.0f, int16_t{1}, 1.0f, int16_t{5},
            width, block_height, lines, longest, status);
    EXPECT_EQ(longest, 2);
    EXPECT_FLOAT_EQ(width, 4.0f);
}

// A site-plan text drawn on the screen: the pen fonts of the configuration,
// symbol 5 of the symbol library (a square standing on its origin, box
// -0.5 to 0.5 wide and 0 to 1 high) and the CAD view's back buffer, one
// pixel a unit.
class VecTextOnScreen : public cad_test::CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(folder_.enter("velk-vectext"));
        ASSERT_EQ(CNFNEU(int16_t{1}), 0);
        FNT_INI();
        ASSERT_NO_FATAL_FAILURE(penfont_test::put_record(9002, penfont_test::font_record("Test", 1, glyphs(1))));
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 10, y = 10, w = 200, h = 100, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        GRFAUS(int16_t{0}, 0.f, 0.f, 200.f, 100.f);

        const std::string library = dir_ / "one.syb";
        cad::set_symbol_files(library.c_str(), (dir_ / "two.syb").c_str());
        ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
        int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(her, 0);
        ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
        const float square[] = {1e10f, 0, -0.5f, 0, 0.5f, 0, 0.5f, 1, -0.5f, 1, -0.5f, 0};
        char name[40];
        std::memset(name, ' ', sizeof name);
        ASSERT_EQ(SYMF_VECSCHR(int16_t{1}, int16_t{5}, int16_t{0}, -0.5f, 0.f, 0.5f, 1.f, square, int16_t{6}, name,
                               sizeof name),
                  1);
        ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
        ASSERT_EQ(SYMF_CLOSE(), 1);
        vecdraw::set_symbol_box(nullptr);  // no box of an earlier test's symbol 5
        VECDRAW();
        vecdraw::output_kind() = 1;
    }
    void TearDown() override {
        (void)GR_SYMINI(int16_t{-1});  // closing writes nothing; open or not
        cad::set_symbol_files(nullptr, nullptr);
        vecdraw::set_symbol_box(nullptr);
        PEN_HAND(int16_t{9});
        FNT_INI();
        CNF_RESET();
        gfxkit::reset();
        folder_.leave();
        CadTest::TearDown();
    }
    static std::vector<uint8_t> buffer() { return plat::display_back_buffer().pixels; }
    // Whether a pixel within one of the graphics point differs from `blank`.
    static bool ink(const std::vector<uint8_t>& blank, float gx, float gy) {
        const plat::Bitmap& b = plat::display_back_buffer();
        int16_t px = 0, py = 0;
        PLOTRA(gx, gy, px, py);
        for (int y = py - 1; y <= py + 1; ++y)
            for (int x = px - 1; x <= px + 1; ++x) {
                if (x < 0 || y < 0 || x >= b.width || y >= b.height) continue;
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(b.width) + static_cast<size_t>(x);
                if (b.pixels[i] != blank[i]) return true;
            }
        return false;
    }

    screen_test::SystemFolder folder_;
    plat_test::TempDir dir_;
};

// "A", symbol 5 and "A" underlined, height 40, width factor 1.5, from
// (10, 30): the symbol is a character of the line (left edge at 48, k = 40
// x 1.5 = 60 wide, standing on the baseline one height high, advancing 1.2 k
// = 72), and the underline 0.12 heights below the baseline runs on under it.
TEST_F(VecTextOnScreen, InlineSymbolStandsInTheLineAndIsUnderlined) {
    const std::vector<uint8_t> blank = buffer();
    const char text[] = "$S_A$[5]A";
    const auto n = static_cast<int16_t>(std::strlen(text));
    LGR_TEXZEI(int16_t{0}, text, n, n, 10.0, 30.0, 0.0, 0.0, 1.0f, 0.0f, int16_t{2}, 40.0f, 0.0f, int16_t{1}, 1.5f,
               int16_t{5});
    const float left = 10 + 48, right = left + 60, base = 30, top = base + 40;
    EXPECT_TRUE(ink(blank, left, base + 20)) << "left side";
    EXPECT_TRUE(ink(blank, right, base + 20)) << "right side at the width factor";
    EXPECT_TRUE(ink(blank, left + 30, top)) << "top at the text height";
    EXPECT_TRUE(ink(blank, left + 30, base)) << "standing on the baseline";
    EXPECT_FALSE(ink(blank, left + 30, top + 5)) << "nothing above it";
    EXPECT_FALSE(ink(blank, left + 30, base + 20)) << "nothing inside it";
    EXPECT_FALSE(ink(blank, right + 6, base + 20)) << "the next character after the advance";
    const float underline = base - 0.12f * 40;
    std::string gaps;
    for (int x = 12; x <= 10 + 48 + 72 + 48 - 2; x += 2)
        if (!ink(blank, static_cast<float>(x), underline)) gaps += " " + std::to_string(x);
    EXPECT_EQ(gaps, "") << "the underline has gaps";
    EXPECT_FALSE(ink(blank, left + 30, base - 10)) << "nothing below the underline";
}

}  // namespace
