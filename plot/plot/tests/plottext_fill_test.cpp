// Plot texts, fill polygons and the scan-line hatching engine.
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "plot/fill.h"
#include "plot/texts.h"
#include "plotfile/scanline.h"
#include "vecdraw/texts.h"
#include "plotjob_fixture.h"

namespace {

using namespace plot_test;

// Fonts 1 to 9; "A" is half a height wide, every other character one.
int16_t has_font(int16_t f) { return f >= 1 && f <= 9 ? 1 : 0; }
int16_t width_of(int16_t, int16_t code) { return code == 'A' ? 50 : 100; }
void no_strokes(int16_t, float, float, float, float, float, float, int16_t, float, int16_t, int16_t, int16_t, float,
                PointOutput) {}
// Both font checks share has_font, so fonts 1 to 9 pass either one. The table is handed to the
// library by pointer, which is why it has static storage.
const vecdraw::FontService kFonts{has_font, has_font, width_of, no_strokes};

class PlotTextTest : public PlotJobFixture {
  protected:
    void SetUp() override {
        PlotJobFixture::SetUp();
        vecdraw::set_font_service(&kFonts);
        start("T");
    }
    // The font service is global to the library, so it is reset here; otherwise this fake would
    // still be installed for the next test.
    void TearDown() override {
        vecdraw::set_font_service(nullptr);
        PlotJobFixture::TearDown();
    }
    // Shorthand for an unrotated text in font 3 with height 2. The string length is passed both as
    // buffer size and as text length, so nothing is padded or cut.
    static int16_t text(const char* t, int16_t flags, float dx, float x = 10, float y = 10) {
        const int16_t n = static_cast<int16_t>(std::strlen(t));
        return PTEXT(t, n, n, int16_t{3}, flags, x, y, dx, 0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 0.0f);
    }
};

TEST_F(PlotTextTest, OffsetsAndHeadRecords) {
    text("AB", int16_t{1}, 2.0f);
    text("AB", int16_t{0}, 2.0f);
    const auto recs = records();
    // Each text gives a head record and a character record, hence four for two texts.
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0][0], 0x30);  // the offset is dropped
    EXPECT_EQ(real_at(recs[0], 5), 10.0f);
    // The height of 2.0 is stored in hundredths.
    EXPECT_EQ(word_at(recs[0], 13), 200);
    EXPECT_EQ(recs[1], (Bytes{0x3e, 2, 'A', 'B'}));
    EXPECT_EQ(recs[2][0], 0x33);
    EXPECT_EQ(word_at(recs[2], 3), 0x800);
    // With flag 1 clear the offset counts: 10 + 2 = 12 is the text's position, and the untouched
    // anchor (10, 10) follows in the longer 0x33 record.
    EXPECT_EQ(real_at(recs[2], 5), 12.0f);
    EXPECT_EQ(real_at(recs[2], 23), 10.0f);
    EXPECT_EQ(real_at(recs[2], 27), 10.0f);
}

TEST_F(PlotTextTest, MeasuredBoxIsEnlargedOnEverySide) {
    // 2 high at (10, 10), left and bottom aligned; the box is half a height
    // larger on every side, the slant adds to one end.
    struct Case {
        const char* text;
        int16_t flags;
        float factor, slant, left, width, height;
        int16_t lines, characters;
    };
    // "AB" measures 3 wide and 2 high. The margin is 1, so the box starts at 9 and is 3 + 2 = 5 by
    // 2 + 2 = 4. A positive slant pushes the right edge from 14 to 14.5, a negative one the left
    // edge from 9 to 8.5. In the two-line text the wider line "BB" decides: 4 + 2 = 6, and the
    // character count is that of the longest line, not the total of 3.
    const Case cases[] = {
        {"AB", 0x2001, 1.0f, 0.0f, 9.0f, 5.0f, 4.0f, 1, 2},  // (50 + 100) % of 2
        {"AB", 0x2001, 1.0f, 0.5f, 9.0f, 5.5f, 4.0f, 1, 2},
        {"AB", 0x2001, 1.0f, -0.5f, 8.5f, 5.5f, 4.0f, 1, 2},
        {"AB", 0x2001, 2.0f, 0.0f, 9.0f, 8.0f, 4.0f, 1, 2},   // width factor
        {"AB", 0x0001, 1.5f, 0.0f, 9.0f, 5.0f, 4.0f, 1, 2},   // fixed pitch: 1.5 a character
        {"AB", 0x2001, -7.0f, 0.0f, 9.0f, 9.0f, 4.0f, 1, 2},  // total width
        {"AB", 0x2001, 0.0f, 0.0f, 9.0f, 5.0f, 4.0f, 1, 2},   // the font's own width
        {"A$\\BB", 0x2001, 1.0f, 0.0f, 9.0f, 6.0f, 7.2f, 2, 2},
        {"", 0x2001, 1.0f, 0.0f, 9.0f, 4.0f, 4.0f, 1, 1},  // measured as one blank
    };
    for (const Case& c : cases) {
        float sx, sy, cx[4], cy[4], w, h;
        int16_t lines, characters;
        const auto n = static_cast<int16_t>(std::strlen(c.text));
        PTXT_SIZ(c.text, n, n, int16_t{1}, c.flags, 10.0f, 10.0f, c.factor, 2.0f, 1.0f, 0.0f, c.slant, sx, sy, cx, cy,
                 w, h, lines, characters);
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.factor) + " " + std::to_string(c.slant));
        // The start point stays on the anchor; only the box corners include the margin.
        EXPECT_EQ(sx, 10.0f);
        EXPECT_EQ(sy, 10.0f);
        EXPECT_FLOAT_EQ(cx[0], c.left);
        EXPECT_FLOAT_EQ(cy[0], 9.0f);
        EXPECT_FLOAT_EQ(w, c.width);
        EXPECT_FLOAT_EQ(h, c.height);
        EXPECT_FLOAT_EQ(cx[2], c.left + c.width);
        EXPECT_FLOAT_EQ(cy[2], 9.0f + c.height);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(characters, c.characters);
    }
}

TEST_F(PlotTextTest, CentredTextsAreMeasuredAroundTheAnchor) {
    float sx, sy, cx[4], cy[4], w, h;
    int16_t lines, characters;
    // "AB" 3 wide, 2 high, centred both ways at (10, 10).
    PTXT_SIZ("AB", 2, int16_t{2}, int16_t{1}, int16_t{0x200f}, 10.0f, 10.0f, 1.0f, 2.0f, 1.0f, 0.0f, 0.0f, sx, sy, cx,
             cy, w, h, lines, characters);
    // Centring moves the start by half the bare text size: 10 - 3/2 = 8.5 and 10 - 2/2 = 9. The
    // margin of 1 is added afterwards, giving corners at 7.5 and 8.5 + 3 + 1 = 12.5.
    EXPECT_FLOAT_EQ(sx, 8.5f);
    EXPECT_FLOAT_EQ(sy, 9.0f);
    EXPECT_FLOAT_EQ(cx[0], 7.5f);
    EXPECT_FLOAT_EQ(cx[2], 12.5f);
    // A missing font leaves an empty block at the anchor.
    PTXT_SIZ("AB", 2, int16_t{2}, int16_t{20}, int16_t{0x2001}, 10.0f, 10.0f, 1.0f, 2.0f, 1.0f, 0.0f, 0.0f, sx, sy, cx,
             cy, w, h, lines, characters);
    EXPECT_EQ(sx, 10.0f);
    // The text itself has no width here, so only the two margins of 1 remain. Zero characters
    // tells this case from an empty text, which counts as one.
    EXPECT_FLOAT_EQ(w, 2.0f);
    EXPECT_EQ(characters, 0);
}

TEST_F(PlotTextTest, ClippedTextsAndLongTexts) {
    float x1 = 0, y1 = 0, x2 = 100, y2 = 100;
    PAUSNI(int16_t{0}, x1, y1, x2, y2);
    float before[4], after[4];
    PGOMIA(before[0], before[1], before[2], before[3]);
    text("LEFT", int16_t{1}, 0.0f, -50.0f, 50.0f);
    PGOMIA(after[0], after[1], after[2], after[3]);
    EXPECT_TRUE(records().empty());
    // A text outside the window must leave no trace: no record is written and the four values from
    // PGOMIA stay identical byte for byte.
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    // Longer than the record's characters field: cut to 120.
    const std::string long_text(150, 'x');
    // Cutting is not reported as an error; the call still returns 0.
    EXPECT_EQ(PTEXT(long_text.data(), 150, int16_t{150}, int16_t{1}, int16_t{1}, 50.0f, 50.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                    1.0f, 0.0f, 0.0f),
              0);
    const auto recs = records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1][1], 120);
    // Two leading bytes, the record code and the count, precede the 120 characters.
    EXPECT_EQ(recs[1].size(), 122u);
}

TEST_F(PlotTextTest, TextVariables) {
    struct Case {
        int name_length, value_length;
        size_t records;
    };
    // Name, one blank and value share a character record, so the longest accepted pair is 19 + 1 +
    // 100 = 120. One character more in either part writes nothing at all, while a negative value
    // length is taken as an empty value.
    const Case cases[] = {{19, 100, 2}, {20, 1, 0}, {1, 101, 0}, {5, -3, 2}};
    const std::string names(30, 'N'), values(120, 'v');
    size_t expected = 0;
    for (const Case& c : cases) {
        PTXVAR(names.data(), 30, static_cast<int16_t>(c.name_length), values.data(), 120,
               static_cast<int16_t>(c.value_length));
        // The records of earlier cases stay in the plot, so the expectation is a running total.
        expected += c.records;
        EXPECT_EQ(records().size(), expected) << c.name_length << " " << c.value_length;
    }
    const auto recs = records();
    EXPECT_EQ(recs[0][0], 0x3a);
    EXPECT_EQ(recs[1][1], 19 + 1 + 100);
    // The two refused cases wrote nothing, so index 3 is the character record of the last case:
    // five name characters and the separating blank.
    EXPECT_EQ(recs[3], (Bytes{0x3e, 6, 'N', 'N', 'N', 'N', 'N', ' '}));
}

TEST_F(PlotTextTest, TextFilesLineByLine) {
    // Binary mode keeps the line ends exactly as written. The temporary stream closes at the end
    // of this statement, so the file is complete before PTEXTD reads it.
    std::ofstream("LINES.TXT", std::ios::binary) << "first  \r\n\r\nthird\r\n";
    PTEXTD("LINES.TXT", 9, int16_t{9}, 1.0f, 20.0f, 1.0f, 0.0f, int16_t{1}, 3.0f, 0.0f, 2.0f, 0.0f);
    const auto recs = records();
    // An opening and a closing record enclose two records for each line with text. The blank line
    // writes none but still takes up its spacing, so the third line lies at 20 - 2 * 3 = 14.
    ASSERT_EQ(recs.size(), 6u);
    EXPECT_EQ(recs[0][0], 0xa0);
    EXPECT_EQ(word_at(recs[1], 3), 9);
    EXPECT_EQ(real_at(recs[1], 9), 20.0f);
    EXPECT_EQ(recs[2], (Bytes{0x3e, 5, 'f', 'i', 'r', 's', 't'}));
    EXPECT_EQ(real_at(recs[3], 9), 14.0f);  // two line spacings below
    EXPECT_EQ(recs[5][0], 0xaf);
    // A missing file writes nothing.
    PTEXTD("NONE.TXT", 8, int16_t{8}, 1.0f, 20.0f, 1.0f, 0.0f, int16_t{1}, 3.0f, 0.0f, 2.0f, 0.0f);
    EXPECT_EQ(records().size(), 6u);
}

TEST_F(PlotTextTest, FillPolygonsStoreTheirParameters) {
    float x1 = 0, y1 = 0, x2 = 10, y2 = 10;
    PAUSNI(int16_t{0}, x1, y1, x2, y2);
    const float xs[] = {20, 30, 30}, ys[] = {0, 0, 5};
    int16_t n = 3;
    PSPOLY(int16_t{0}, xs, ys, n);
    int16_t answer = 0;
    // Mode 1000 only asks for a count and adds no record. The first polygon, outside the window,
    // leaves the answer at 0 although its records are stored.
    EXPECT_EQ(PSPOLY(int16_t{1000}, xs, ys, answer), 0);
    PSRAFF(int16_t{0}, 0.5f, 1.0f, 0.0f, int16_t{13});
    const float inside_x[] = {1, 5, 5}, inside_y[] = {1, 1, 5};
    PSPOLY(int16_t{1}, inside_x, inside_y, n);  // one separator, not one per point
    EXPECT_EQ(PSPOLY(int16_t{1000}, xs, ys, answer), 3);
    PMUST(int16_t{0}, int16_t{2}, 3.0f, 1.0f, 2.0f, 0.0f, 1.0f, int16_t{7});
    const auto recs = records();
    // Each polygon takes four records, a separator and three points, and PSRAFF and PMUST add one
    // each: 4 + 1 + 4 + 1 = 10.
    ASSERT_EQ(recs.size(), 10u);
    EXPECT_EQ(real_at(recs[0], 1), 1e10f);  // the separator
    EXPECT_EQ(recs[4][0], 0x40);
    EXPECT_EQ(word_at(recs[4], 3), 13);
    // The direction component 1.0 is stored scaled by 16384, whereas lengths are in hundredths, so
    // the spacing 0.5 becomes 50.
    EXPECT_EQ(word_at(recs[4], 5), 16384);
    EXPECT_EQ(word_at(recs[4], 9), 50);
    EXPECT_EQ(recs[9][0], 0x42);
    EXPECT_EQ(word_at(recs[9], 3), 7);
    EXPECT_EQ(word_at(recs[9], 9), 100);
    EXPECT_EQ(word_at(recs[9], 13), 300);
    EXPECT_EQ(word_at(recs[9], 15), 2);
}

// --- the scan-line engine --------------------------------------------------

struct Segment {
    float x1, y1, x2, y2;
};
// The output callback has no argument for caller data, so the segments have to be kept in shared
// state.
std::vector<Segment>& drawn() {
    static std::vector<Segment> s;
    return s;
}
float g_x = 0, g_y = 0;
// Only pen 1 records a segment, running from the previous position to this one; any other value
// just moves. Moving to (0, 5) and then drawing to (10, 5) stores {0, 5, 10, 5}.
void collect(const float& x, const float& y, const int16_t& pen) {
    if (pen == 1) drawn().push_back({g_x, g_y, x, y});
    g_x = x;
    g_y = y;
}

// Rings as the engine takes them: a header element holding the count.
struct Rings {
    std::vector<float> x, y;
    // The count includes the header itself, so four corners give 5. The first corner is not
    // repeated at the end.
    Rings& ring(std::initializer_list<std::pair<float, float>> points) {
        x.push_back(0);
        y.push_back(static_cast<float>(points.size() + 1));
        for (const auto& p : points) {
            x.push_back(p.first);
            y.push_back(p.second);
        }
        return *this;
    }
    // Counts all elements, headers included: two rings of four corners give 10.
    int16_t n() const { return static_cast<int16_t>(x.size()); }
};

class ScanLineTest : public PlotJobFixture {
  protected:
    void SetUp() override {
        PlotJobFixture::SetUp();
        drawn().clear();
        // The output is called from inside the library: room made here
        // keeps the walk's refusals to what the library itself asks.
        drawn().reserve(4096);
    }
    // Clears earlier segments first, so a test may hatch several times and check each result
    // alone. The default direction (1, 0) gives horizontal lines.
    static void hatch(const Rings& r, int16_t kind, float spacing, float c = 1, float s = 0) {
        drawn().clear();
        FLAECHE_SCHRAFF(kind, int16_t{1}, spacing, c, s, r.x.data(), r.y.data(), r.n(), collect);
    }
};

TEST_F(ScanLineTest, HolesSplitTheLines) {
    Rings r;
    r.ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}}).ring({{4, 4}, {6, 4}, {6, 6}, {4, 6}});
    hatch(r, int16_t{0}, 1.0f);
    ASSERT_FALSE(drawn().empty());
    std::map<float, int> parts;
    for (const Segment& s : drawn()) {
        EXPECT_EQ(s.y1, s.y2);
        ++parts[s.y1];
    }
    // A line running along the hole's edge at y = 4 or y = 6 is expected in one piece; only lines
    // strictly between are split.
    for (const auto& [y, count] : parts) EXPECT_EQ(count, y > 4 && y < 6 ? 2 : 1) << y;
    // Without a line at 5 the loop above could pass without ever meeting the hole.
    EXPECT_EQ(parts.count(5.0f), 1u);
}

TEST_F(ScanLineTest, LinesThroughAVertexCountOnce) {
    // A diamond: the line y = 5 runs through two vertices.
    Rings r;
    r.ring({{5, 0}, {10, 5}, {5, 10}, {0, 5}});
    auto rec = std::make_unique<VektorRecord>();
    VEKTOR_INI(-1.0f, 5.0f, 1.0f, 0.0f, *rec);
    // Two edges meet at each of the vertices (0, 5) and (10, 5). Counting every edge would give
    // four crossings; the single segment expected below needs exactly two.
    EXPECT_EQ(VEKTOR_PUNKTE(r.x.data(), r.y.data(), int16_t{1}, *rec), 1);
    VEKTOR_AUSGABE(*rec, int16_t{0}, collect);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_NEAR(drawn()[0].x1, 0.0f, 1e-3);
    EXPECT_NEAR(drawn()[0].x2, 10.0f, 1e-3);
}

TEST_F(ScanLineTest, TwoOuterRingsFillTheirOverlap) {
    Rings a, b;
    a.ring({{0, 0}, {6, 0}, {6, 2}, {0, 2}});
    b.ring({{4, -1}, {10, -1}, {10, 3}, {4, 3}});
    auto rec = std::make_unique<VektorRecord>();
    VEKTOR_INI(-5.0f, 1.0f, 1.0f, 0.0f, *rec);
    VEKTOR_PUNKTE(a.x.data(), a.y.data(), int16_t{0}, *rec);
    // Both rings go into the same record before the output. On y = 1 the crossings are 0, 4, 6 and
    // 10; plain even-odd pairing would draw 0 to 4 and 6 to 10 instead of the shared part 4 to 6.
    VEKTOR_PUNKTE(b.x.data(), b.y.data(), int16_t{0}, *rec);
    VEKTOR_AUSGABE(*rec, int16_t{0}, collect);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_NEAR(drawn()[0].x1, 4.0f, 1e-4);
    EXPECT_NEAR(drawn()[0].x2, 6.0f, 1e-4);
}

TEST_F(ScanLineTest, CrossedHatchingAndRefusedInput) {
    Rings r;
    r.ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    hatch(r, int16_t{3}, 2.0f);
    int horizontal = 0, vertical = 0;
    for (const Segment& s : drawn()) {
        horizontal += s.y1 == s.y2;
        // The vertical lines come from a turned direction, so their x values are compared with a
        // tolerance.
        vertical += std::fabs(s.x1 - s.x2) < 1e-4;
    }
    EXPECT_GT(horizontal, 0);
    EXPECT_EQ(horizontal, vertical);
    EXPECT_EQ(horizontal + vertical, static_cast<int>(drawn().size()));
    hatch(r, int16_t{0}, 0.5e-4f);
    EXPECT_TRUE(drawn().empty());
    Rings two;
    // The header announces 3 elements but only 2 exist.
    two.x = {0, 1};
    two.y = {3, 1};
    hatch(two, int16_t{0}, 1.0f);
    EXPECT_TRUE(drawn().empty());
    Rings endless = r;
    // Index 0 is the header, so this is the second corner.
    endless.x[2] = std::numeric_limits<float>::infinity();
    hatch(endless, int16_t{3}, 2.0f);
    EXPECT_TRUE(drawn().empty());
    // Header counts below 2 or beyond the elements end the ring list.
    for (float bad : {1.0f, 0.0f, -7.0f, 400.0f, 1e30f}) {
        Rings holed = r;
        holed.x.push_back(0);
        holed.y.push_back(bad);
        hatch(holed, int16_t{0}, 2.0f);
        EXPECT_FALSE(drawn().empty()) << bad;
        holed.y[0] = bad;
        hatch(holed, int16_t{0}, 2.0f);
        EXPECT_TRUE(drawn().empty()) << bad;
    }
}

TEST_F(ScanLineTest, CrossingOverflowKeepsTheStoredOnes) {
    // A comb with 1001 teeth: 2002 crossings on the line y = 1.
    std::vector<std::pair<float, float>> pts;
    // Each tooth crosses y = 1 going up at x = 2i and coming down at x = 2i + 1. The links between
    // teeth and the closing edge stay at or below 0.5, so they add no crossings.
    for (int i = 0; i <= 1000; ++i) {
        pts.push_back({static_cast<float>(2 * i), 0.0f});
        pts.push_back({static_cast<float>(2 * i), 2.0f});
        pts.push_back({static_cast<float>(2 * i + 1), 2.0f});
        pts.push_back({static_cast<float>(2 * i + 1), 0.5f});
    }
    std::vector<float> xs{0}, ys{static_cast<float>(pts.size() + 1)};
    for (const auto& p : pts) {
        xs.push_back(p.first);
        ys.push_back(p.second);
    }
    auto rec = std::make_unique<VektorRecord>();
    VEKTOR_INI(-1.0f, 1.0f, 1.0f, 0.0f, *rec);
    VEKTOR_PUNKTE(xs.data(), ys.data(), int16_t{1}, *rec);
    // The record holds at most 2000 crossings; the last two are dropped, and the rest still pair
    // up into 1000 segments.
    EXPECT_EQ(rec->count, 2000);
    VEKTOR_AUSGABE(*rec, int16_t{0}, collect);
    EXPECT_EQ(drawn().size(), 1000u);
    // An octal escape ends after three digits. A hexadecimal one would also swallow the letters
    // "be" that follow.
    EXPECT_NE(protocol().find("*** VEKTOR (DRWCORE): Polygon\201berlauf!"), std::string::npos);
}

}  // namespace
