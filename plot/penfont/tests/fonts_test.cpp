// Stroke fonts: which fonts count as present, the fall-back to font 0, the
// variants, the font list, the old records, the text byte mapping and the
// drawing of one character with its advance, decoration and fill lists.
#include <cmath>
#include <string>
#include <vector>

#include "block/stb.h"
#include "penfont_fixture.h"

namespace {

using penfont_test::font_record;
using penfont_test::Glyph;
using penfont_test::old_font_record;
using penfont_test::OldGlyph;
using penfont_test::PenFontTest;
using penfont_test::put_record;

struct Call {
    float x, y;
    int16_t pen;
};
// The drawing routine takes plain function pointers, which cannot capture, so the callbacks leave
// their results in function-local statics that draw() empties before each character.
std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
}
std::vector<int>& fills() {
    static std::vector<int> f;
    return f;
}
// Only ever turned false by record_fill, so one bad list among several calls still shows after the
// character is done; draw() sets it back to true.
bool& fill_lists_ok() {
    static bool ok = true;
    return ok;
}

void identity(const float& x, const float& y, float& ox, float& oy) {
    ox = x;
    oy = y;
}
void record_pen(const float& x, const float& y, const int16_t& pen) { calls().push_back({x, y, pen}); }
// Keeps the entry count of each call and checks the fixed arguments: kind 0, mode 1, direction (0,
// 1) and a count within kFillRoom. The spacing and the output pen are not looked at.
void record_fill(const int16_t& kind, const int16_t& mode, const float&, const float& dx, const float& dy,
                 const float* xs, const float* ys, const int16_t& count, ChrPen) {
    fills().push_back(count);
    if (kind != 0 || mode != 1 || dx != 0.0f || dy != 1.0f || count > penfont::kFillRoom) fill_lists_ok() = false;
    // Every contour is led by a separator whose y counts the contour's entries.
    for (int i = 0; i < count;) {
        // The count must be at least 1, or the walk would never move on; a wrong separator ends it
        // at once, since the next one can no longer be found.
        if (xs[i] != 1.0e10f || ys[i] < 1.0f) {
            fill_lists_ok() = false;
            return;
        }
        // The count includes the separator itself: a contour of 4 points has y = 5, so a list of
        // two such contours is walked 0, 5, 10.
        i += static_cast<int>(ys[i]);
    }
}

// The defaults describe a plain character of height 10 at the origin, running to the right in
// proportional mode, so each case sets only what it is about. x and y are both input and result.
struct Draw {
    float x = 0, y = 0, advance = 1, height = 10, cosine = 1, sine = 0, tangent = 0;
    uint8_t slant = 0, fixed = 0, fill = 0;
    int16_t position = 0, decoration = 0;
};

// Draws one character of the font loaded last, so FNT_LES has to come first. CHR_ZEI moves d.x and
// d.y on to where the next character starts.
void draw(int16_t code, Draw& d) {
    calls().clear();
    fills().clear();
    fill_lists_ok() = true;
    const ChrTransform t = identity;
    const ChrPen p = record_pen;
    const ChrFill f = record_fill;
    const float parameter = 0.5f;
    CHR_ZEI(code, d.x, d.y, d.advance, d.height, d.cosine, d.sine, d.slant, d.tangent, d.fixed, d.position,
            d.decoration, t, p, d.fill, parameter, f);
}

// An open outline of four points, 10000 units or 0.4 of the height on each side, with x counted
// from the middle of the cell. The flags of the first point decide whether it opens a figure (1)
// or adds a contour to the one before (2).
Glyph square(int16_t width, uint8_t first_flags) {
    return Glyph{width, {{-5000, 0, first_flags}, {5000, 0, 0}, {5000, 10000, 0}, {-5000, 10000, 0}}};
}

// Font 0 "Standard", font 5 "Gefuellt" with contour starts (flag bit 0),
// font 7 "Offen" without.
class Fonts : public PenFontTest {
  protected:
    void SetUp() override {
        // The base creates the configuration that the records below are written into. A failed
        // assertion only leaves the function it stands in, hence the wrapper that stops this one
        // too.
        ASSERT_NO_FATAL_FAILURE(PenFontTest::SetUp());
        std::map<int, Glyph> plain;
        plain[' '] = Glyph{50, {}};
        plain['A'] = Glyph{100, {{0, 0, 1}, {10000, 25000, 0}}};
        ASSERT_NO_FATAL_FAILURE(put_record(9000, font_record("Standard", 0, plain)));

        std::map<int, Glyph> filled;
        Glyph ring = square(100, 1);
        // Flag 2 on the second square's first point keeps both squares in one figure, so they are
        // expected in a single fill call.
        for (const auto& s : square(100, 2).strokes) ring.strokes.push_back(s);
        filled['O'] = ring;
        Glyph big{100, {{0, 0, 1}}};  // one figure of 1201 points
        for (int i = 0; i < 1200; ++i) big.strokes.push_back({static_cast<int16_t>(i), 100, 0});
        filled['B'] = big;
        Glyph two{100, {}};  // two figures of 600 points each
        // Each figure has 1 + 599 = 600 points, which with its separator makes a list of 601
        // entries.
        for (int f = 0; f < 2; ++f) {
            two.strokes.push_back({0, 0, 1});
            for (int i = 0; i < 599; ++i) two.strokes.push_back({static_cast<int16_t>(i), 50, 0});
        }
        filled['C'] = two;
        ASSERT_NO_FATAL_FAILURE(put_record(9005, font_record("Gefuellt", 1, filled)));
        // The glyph is the same ring as in font 5; only the record's flag word differs. Any
        // difference in filling therefore comes from that word and not from the strokes.
        std::map<int, Glyph> open;
        open['O'] = ring;
        ASSERT_NO_FATAL_FAILURE(put_record(9007, font_record("Offen", 0, open)));
    }
};

TEST_F(Fonts, CheckAnswersPerFontNumber) {
    struct Case {
        int16_t font;
        int16_t answer;
    };
    const Case cases[] = {
        {-1, 0}, {100, 0},                   // outside the numbers
        {0, 1},  {5, 1},   {7, 1}, {15, 1},  // variant of a font with contour starts
        {17, 0},                             // variant of a font without
        {3, 0},  {13, 0},                    // missing
    };
    for (int round = 0; round < 2; ++round)  // the second round answers from the table
        for (const Case& c : cases) EXPECT_EQ(FNT_CHK(c.font), c.answer) << c.font << " round " << round;
}

// Writing a record with length 0 deletes it. The check is asked twice because the first answer is
// remembered, and a remembered "missing" must not turn into "present".
TEST_F(Fonts, MissingFontZeroStaysMissingOnSecondCheck) {
    ASSERT_GE(CNFSHR(int16_t{1}, int16_t{9000}, "x", int16_t{0}), 0);  // deleted
    FNT_INI();
    EXPECT_EQ(FNT_CHK(int16_t{0}), 0);
    EXPECT_EQ(FNT_CHK(int16_t{0}), 0);
    EXPECT_EQ(FNT_LES(int16_t{3}), 0) << "neither the font nor font 0 can be loaded";
}

// FNT_LES answers 1 for the fall-back as well, so only FNT_GELADEN tells which font is really
// there: 4 gives 0, while 15 gives base font 5 with variant 1. The name comes blank-padded to 20
// bytes without a terminator.
TEST_F(Fonts, LoadFallsBackToFontZeroAndMarksVariants) {
    uint8_t variant = 9;
    char name[20];
    EXPECT_EQ(FNT_LES(int16_t{4}), 1);
    EXPECT_EQ(FNT_GELADEN(variant, name, 20), 0);
    EXPECT_EQ(variant, 0);
    EXPECT_EQ(std::string(name, 20), "Standard            ");

    EXPECT_EQ(FNT_LES(int16_t{15}), 1);
    EXPECT_EQ(FNT_GELADEN(variant, name, 20), 5);
    EXPECT_EQ(variant, 1);
    EXPECT_EQ(std::string(name, 8), "Gefuellt");

    EXPECT_EQ(FNT_LES(int16_t{17}), 1) << "a variant loads its base font, fillable or not";
    EXPECT_EQ(FNT_GELADEN(variant, name, 20), 7);
}

// A list row holds the font number in two bytes and then the name in 20. Variant 15 carries the
// name of its base font 5; 17 is left out because font 7 has no contour starts.
TEST_F(Fonts, ListHoldsFontsAndFillableVariantsOnly) {
    const int16_t h = FNT_STB(int16_t{1});
    ASSERT_GT(h, 0);
    EXPECT_EQ(FNT_STB(int16_t{1}), h) << "a second use shares the table";
    std::vector<std::pair<int, std::string>> rows;
    for (int16_t r = 1; r <= STB_INFO(h, int16_t{7}); ++r) {
        uint8_t rec[penfont::kFontListRecordSize];
        ASSERT_GE(STB_LES(h, r, velk::to_addr(rec)), 0);
        rows.emplace_back(velk::get_i16(rec), velk::field_string(reinterpret_cast<char*>(rec + 2), 20));
    }
    const std::vector<std::pair<int, std::string>> want = {
        {0, "Standard"}, {5, "Gefuellt"}, {7, "Offen"}, {15, "Gefuellt"}};
    EXPECT_EQ(rows, want);
    // The table was asked for twice above, so it is released twice.
    EXPECT_EQ(FNT_STB(int16_t{-1}), 0);
    EXPECT_EQ(FNT_STB(int16_t{-1}), 0);
    for (int16_t bad : {-2, 0, 2}) EXPECT_EQ(FNT_STB(bad), -1);
}

// A '$' yields 1000, and passing that as the previous code puts the next byte on a different
// mapping: '7', byte 55, becomes 1055, whereas 'A' after 0 stays 65.
TEST_F(Fonts, TextBytesBecomeCharacterCodes) {
    struct Case {
        uint8_t byte;
        int16_t previous, code;
    };
    const Case cases[] = {
        {'$', 0, 1000},     {'7', 1000, 1055}, {'x', 1000, 32}, {0x8E, 0, 1},     {0x7F, 0, 127},
        {'A', 0, 65},       {'\\', 1000, 500}, {'(', 1000, 9},  {':', 1000, 127}, {'[', 1000, 10000},
        {'S', 1000, 11003}, {0xF8, 0, 19},     {0xEC, 0, 124},  {0x10, 0, 32},    {0xFF, 0, 32},
    };
    for (const Case& c : cases) EXPECT_EQ(CHR_ZK(c.byte, c.previous), c.code) << int(c.byte) << " " << c.previous;
}

TEST_F(Fonts, EmptyCharacterAdvancesAndDrawsItsDecoration) {
    ASSERT_EQ(FNT_LES(int16_t{0}), 1);
    struct Case {
        int16_t decoration;
        std::vector<float> line_heights;
    };
    const Case cases[] = {{0, {}}, {1, {-1.2f}}, {2, {-1.2f, -3.2f}}, {-1, {5.0f}}};
    for (const Case& c : cases) {
        Draw d;
        d.decoration = c.decoration;
        draw(' ', d);
        EXPECT_FLOAT_EQ(d.x, 5.0f);  // width 50 % of height 10
        EXPECT_FLOAT_EQ(d.y, 0.0f);
        ASSERT_EQ(calls().size(), 2 * c.line_heights.size()) << c.decoration;
        for (size_t i = 0; i < c.line_heights.size(); ++i) {
            const Call& from = calls()[2 * i];
            const Call& to = calls()[2 * i + 1];
            EXPECT_EQ(from.pen, 0);
            EXPECT_EQ(to.pen, 1);
            EXPECT_FLOAT_EQ(from.x, 0.0f);
            EXPECT_FLOAT_EQ(to.x, 5.0f);
            EXPECT_NEAR(from.y, c.line_heights[i], 1e-5);
            EXPECT_NEAR(to.y, c.line_heights[i], 1e-5);
        }
    }
}

TEST_F(Fonts, RaisedAndLoweredCharactersAdvanceHalfOnlyInProportionalMode) {
    ASSERT_EQ(FNT_LES(int16_t{0}), 1);
    struct Case {
        uint8_t fixed;
        int16_t position;
        float advance, end_x, top_x, top_y;
    };
    // 'A': width 100, strokes (0, 0) and (0.4 h, h), h = 10.
    const Case cases[] = {
        {0, 0, 1.0f, 10.0f, 9.0f, 10.0f}, {0, 1, 1.0f, 5.0f, 4.5f, 12.5f},  // half size, 0.75 h up
        {0, -1, 1.0f, 5.0f, 4.5f, 3.5f},                                    // half size, 0.15 h down
        {1, 0, 7.0f, 7.0f, 6.3f, 10.0f},  // fixed pitch: the cell is the advance value
        {1, 1, 7.0f, 7.0f, 4.9f, 12.5f},
    };
    for (const Case& c : cases) {
        Draw d;
        d.fixed = c.fixed;
        d.position = c.position;
        d.advance = c.advance;
        draw('A', d);
        EXPECT_FLOAT_EQ(d.x, c.end_x) << int(c.fixed) << " " << c.position;
        ASSERT_EQ(calls().size(), 2u);
        EXPECT_EQ(calls()[0].pen, 0);
        EXPECT_EQ(calls()[1].pen, 1);
        EXPECT_NEAR(calls()[1].x, c.top_x, 1e-4) << int(c.fixed) << " " << c.position;
        EXPECT_NEAR(calls()[1].y, c.top_y, 1e-4) << int(c.fixed) << " " << c.position;
    }
}

TEST_F(Fonts, DirectionAndSlantTurnTheGlyph) {
    ASSERT_EQ(FNT_LES(int16_t{0}), 1);
    Draw d;
    d.cosine = 0.0f;
    d.sine = 1.0f;
    d.slant = 1;
    d.tangent = 0.5f;
    draw('A', d);
    // EXPECT_FLOAT_EQ allows only a few units in the last place, which near zero leaves no room
    // for rounding; hence a fixed tolerance.
    EXPECT_NEAR(d.x, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(d.y, 10.0f);
    ASSERT_EQ(calls().size(), 2u);
    // Glyph point (4 + 10 x 0.5, 10) turned by 90 degrees about the cell middle (0, 5).
    EXPECT_NEAR(calls()[1].x, -10.0f, 1e-4);
    EXPECT_NEAR(calls()[1].y, 14.0f, 1e-4);
}

TEST_F(Fonts, VariantsFillFiguresThatFitTheLists) {
    struct Case {
        int16_t font;
        int16_t code;
        uint8_t wanted;
        // The entry count of each expected fill call, separators included: two contours of 4
        // points give 2 x (1 + 4) = 10. The strokes below count the pen calls, which are the same
        // whether or not the figure is filled.
        std::vector<int> fills;
        size_t strokes;
    };
    const Case cases[] = {
        {15, 'O', 1, {10}, 8},           // one figure of two contours
        {15, 'O', 0, {}, 8},             // not wanted
        {5, 'O', 1, {}, 8},              // the base font itself is not filled
        {17, 'O', 1, {}, 8},             // font 7 has no contour starts: outline only
        {15, 'C', 1, {601, 601}, 1200},  // two figures, each handed on alone
        {15, 'B', 1, {}, 1201},          // too large for the lists: outline only
    };
    for (const Case& c : cases) {
        ASSERT_EQ(FNT_LES(c.font), 1);
        Draw d;
        d.fill = c.wanted;
        draw(c.code, d);
        EXPECT_EQ(fills(), c.fills) << c.font << " " << c.code;
        EXPECT_TRUE(fill_lists_ok()) << c.font << " " << c.code;
        EXPECT_EQ(calls().size(), c.strokes) << c.font << " " << c.code;
    }
}

TEST_F(Fonts, DamagedStrokeIndicesDrawNothing) {
    std::map<int, Glyph> glyphs;
    glyphs['A'] = Glyph{100, {{0, 0, 1}, {10000, 25000, 0}}};
    std::vector<uint8_t> r = font_record("Kaputt", 0, glyphs);
    // A character's strokes run from its own start index to that of the next code, so 'C' covers
    // 7000 to 7004.
    velk::put_le16(&r[28 + 4 * 'C'], 7000);  // beyond the strokes
    velk::put_le16(&r[28 + 4 * 'D'], 7005);
    velk::put_le16(&r[28 + 4 * 'E'], 2);  // descending: ends before it starts
    // 'E' has no glyph in the map and so width 0; it needs one for the advance checked at the end.
    velk::put_le16(&r[26 + 4 * 'E'], 100);
    velk::put_le16(&r[28 + 4 * 'F'], 1);
    // A negative start index, while the end taken from 'B' is still valid.
    velk::put_le16(&r[28 + 4 * 'A'], static_cast<uint16_t>(-5));
    ASSERT_NO_FATAL_FAILURE(put_record(9002, r));
    ASSERT_EQ(FNT_LES(int16_t{2}), 1);
    for (int16_t code : {int16_t{'A'}, int16_t{'C'}, int16_t{'E'}}) {
        Draw d;
        draw(code, d);
        EXPECT_TRUE(calls().empty()) << code;
    }
    Draw d;
    draw('E', d);
    EXPECT_FLOAT_EQ(d.x, 10.0f) << "a damaged character still advances";
}

TEST_F(Fonts, OldRecordsAreConvertedOnReading) {
    ASSERT_GE(CNFSHR(int16_t{1}, int16_t{9000}, "x", int16_t{0}), 0);
    std::map<int, OldGlyph> glyphs;
    // The low 7 bits count from 60, in hundredths of the height for x and in fiftieths for y: 70
    // gives 0.1 and 85 gives 0.5. The last y would be 67 x 2 x 250 = 33500, too much for an
    // int16_t, hence the cap at 32000.
    glyphs['A'] = OldGlyph{80, {{0x80 | 60, 60}, {70, 85}, {0x80 | 65, 0x80 | 60}, {200 & 0x7F, 127}}};
    glyphs['B'] = OldGlyph{90, {}};
    std::vector<uint8_t> old = old_font_record(glyphs);
    // Font 0 is in the old layout too, which makes FNT_LES answer 0 below even though font 3 is
    // loaded and usable.
    ASSERT_NO_FATAL_FAILURE(put_record(9000, old_font_record({})));
    velk::put_le16(&old[270 + 2 * 'C'], 6000);  // 'B' runs past the old buffer
    ASSERT_NO_FATAL_FAILURE(put_record(9003, old));

    EXPECT_EQ(FNT_LES(int16_t{23}), 0) << "font 0 itself is no new record";
    uint8_t variant = 0;
    char name[20];
    EXPECT_EQ(FNT_GELADEN(variant, name, 20), 3);
    EXPECT_EQ(std::string(name, 20), "Font_23             ");
    EXPECT_EQ(CHR_BR(int16_t{'A'}), 80);
    EXPECT_EQ(CHR_BR(int16_t{'B'}), 90);
    EXPECT_EQ(CHR_BR(int16_t{127}), 0);

    struct Expect {
        float x, y;
        int16_t pen;
        uint8_t contour;
    };
    const Expect strokes[] = {
        {0.0f, 0.0f, 0, 0},    // x bit 7: a new figure
        {0.1f, 0.5f, 1, 0},    // (10 x 250, 50 x 250) / 25000
        {0.05f, 0.0f, 0, 1},   // y bit 7 wins: a further contour
        {0.12f, 1.28f, 1, 1},  // y capped at 128 x 250
    };
    for (int16_t k = 1; k <= 4; ++k) {
        float x = 0, y = 0;
        int16_t pen = 0;
        uint8_t contour = 9;
        // For the drawn points the mark is preset to that of the point before, so the check holds
        // whether CHR_KOR writes it or leaves it alone. The starting points get 9 and must have it
        // set.
        if (k == 2 || k == 4) contour = strokes[k - 2].contour;
        CHR_KOR(k, x, y, pen, contour);
        const Expect& e = strokes[k - 1];
        EXPECT_NEAR(x, e.x, 1e-6) << k;
        EXPECT_NEAR(y, e.y, 1e-6) << k;
        EXPECT_EQ(pen, e.pen) << k;
        EXPECT_EQ(contour, e.contour) << k;
    }
    Draw d;
    draw('B', d);
    EXPECT_TRUE(calls().empty());
    EXPECT_GT(d.x, 0.0f);
}

}  // namespace
