// Drawing single objects of the site plan, recorded in the pixels of a
// 600 x 600 view of (0, 0)-(60, 60): trees, group markers, hatchings,
// texts as box or characters (in a test stroke font), the text plot
// transformation, point marks and the point comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../../../cad/tests/draw_fixture.h"
#include "alloc_walk.h"
#include "cad/cad.h"
#include "present_fixture.h"
#include "sitelib/colours.h"
#include "sitelib/files.h"
#include "sitelib/objdraw.h"
#include "sitelib/objrecords.h"
#include "sitelib/plotrep.h"
#include "sitelib/pointdraw.h"
#include "sitelib/present_services.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "vecdraw/texts.h"
#include "velk/le.h"

using namespace present_test;

namespace {

// One entry for each text drawing reported to the observer that SetUp installs. `how` is 'B' for a
// text drawn as its box and 'T' for one drawn in characters; `slant` is taken from the record's
// `second_size`.
struct SeenText {
    char how;
    int16_t colour;
    int16_t kind;
    float slant;
};
// Kept behind a function so that the observer, a lambda without captures, and the tests reach the
// same list. SetUp empties it; a test that draws more than once clears it in between.
std::vector<SeenText>& texts() {
    static std::vector<SeenText> t;
    return t;
}

// The stroke font of the texts: every character one height wide (in fixed
// pitch its step), drawn as the diagonal of its cell.
int16_t any_font(int16_t) { return 1; }
int16_t full_width(int16_t, int16_t) { return 100; }
void cell_diagonal(int16_t, float x, float y, float cosine, float sine, float height, float advance, int16_t fixed,
                   float, int16_t, int16_t, int16_t, float, PointOutput output) {
    // In fixed pitch the advance is already the step in drawing units; otherwise it is a share of
    // the height and has to be multiplied by it.
    const float w = fixed != 0 ? advance : advance * height;
    output(x, y, int16_t{0});
    // The far corner (w, height) of the cell, turned by the text's direction. With height 2,
    // advance 1 and cosine 1, a character at (20, 20) runs to (22, 22), so the extent of the drawn
    // lines is the extent of the text's cells.
    output(x + w * cosine - height * sine, y + w * sine + height * cosine, int16_t{1});
}
const vecdraw::FontService kCellFont{any_font, any_font, full_width, cell_diagonal};

// Sets up a view of known scale and records what is drawn into it at two levels: the pixel calls
// with their attributes in cad_test::calls(), and the text drawings in texts(). The tests draw
// through the library's routines and then compare one or both lists.
class PlanDrawing : public PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        sitelib::store_reset();
        sitelib::plotrep_reset();
        sitelib::objdraw_reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        // 60 units on 600 pixels make ten pixels a unit. points() and the pixel values written out
        // in the tests, such as 100 for x = 10, depend on this scale and must change with it.
        GRFAUS(int16_t{0}, 0.f, 0.f, 60.f, 60.f);
        // The list is emptied and the recorder set after the view stands, so that a test starts
        // with no calls from the setting up.
        cad_test::calls().clear();
        cad::set_draw_recorder(cad_test::record);
        texts().clear();
        vecdraw::set_font_service(&kCellFont);
        sitelib::set_text_draw_observer([](char how, const sitelib::TextRecord& t, int16_t colour) {
            texts().push_back({how, colour, t.font_kind, t.style.second_size});
        });
    }
    // Observer, font service and recorder are taken out before the stores are reset, so nothing
    // reports into the test lists during the clean-up. The base class comes last, the reverse of
    // SetUp.
    void TearDown() override {
        sitelib::set_text_draw_observer(nullptr);
        vecdraw::set_font_service(nullptr);
        cad::set_draw_recorder(nullptr);
        gfxkit::reset();
        sitelib::store_reset();
        sitelib::objdraw_reset();
        PresentTest::TearDown();
    }
    // Every recorded point, in graphic units.
    static std::vector<std::pair<double, double>> points() {
        // The recorded calls are read after GR_POLMOD(0), here and in the other places where tests
        // count or compare them; keep that order when adding a check.
        GR_POLMOD(int16_t{0});
        std::vector<std::pair<double, double>> out;
        // Pixel rows count downwards from the top while plan heights count upwards, hence 600
        // minus the row: pixel (300, 400) is read as (30.0, 20.0).
        for (const cad_test::Call& c : cad_test::calls())
            for (int i = 0; i < c.count(); ++i)
                out.emplace_back(c.points[static_cast<size_t>(2 * i)] / 10.0,
                                 (600 - c.points[static_cast<size_t>(2 * i + 1)]) / 10.0);
        return out;
    }
    // The colour byte a line of a logical colour is drawn with.
    static uint8_t colour_byte(int16_t colour) {
        GR_POLMOD(int16_t{0});
        // The colour is found by drawing a probe line, which is itself recorded. The calls so far
        // and the current colour are put back afterwards, so a test may ask for a colour byte
        // between drawing and checking.
        const std::vector<cad_test::Call> keep = cad_test::calls();
        const int16_t before = GRATTS(int16_t{1});
        GRATTR(int16_t{-1}, int16_t{-1}, colour);
        LGR_LINIE(1.0, 1.0, 2.0, 2.0);
        GR_POLMOD(int16_t{0});
        const uint8_t b = cad_test::calls().back().attr[0];
        GRATTR(int16_t{-1}, int16_t{-1}, before);
        cad_test::calls() = keep;
        return b;
    }
    static int lines() {
        GR_POLMOD(int16_t{0});
        int n = 0;
        // A polyline of n points has n - 1 lines, so a closed outline of five points counts as
        // four. The lower bound of 0 keeps a call without points from reducing the sum.
        for (const cad_test::Call& c : cad_test::calls()) n += std::max(c.count() - 1, 0);
        return n;
    }
};

TEST_F(PlanDrawing, TreeIsACircleOfHalfItsCrown) {
    sitelib::TreeRecord t{};
    BAUM_INI(t);
    t.crown = 4.0f;
    t.x = 30.0;
    t.y = 20.0;
    BAMDIS32(int16_t{1}, t);
    const auto pts = points();
    // More than eight points rule out a coarse polygon. The crown is a diameter, so 4.0 gives
    // radius 2.0; the tolerance 0.15 is one and a half pixels and takes up the rounding to whole
    // pixels.
    ASSERT_GT(pts.size(), 8u);
    for (const auto& [x, y] : pts) EXPECT_NEAR(std::hypot(x - 30.0, y - 20.0), 2.0, 0.15);
}

TEST_F(PlanDrawing, HatchingStrokesAndGroupMarker) {
    const sitelib::Stroke strokes[2] = {{10, 10, 20, 10}, {10, 12, 20, 12}};
    const int16_t work = 0;
    BOESZEI_WC(int16_t{2}, int16_t{1}, int16_t{1}, int16_t{0}, work, strokes, int16_t{2});
    // Two separate strokes give 2; if they were joined into one polyline, the link between them
    // would count as a third line.
    EXPECT_EQ(lines(), 2);
    // The drawing leaves its colour set, so the colour can be asked for after the call.
    EXPECT_EQ(GRATTS(int16_t{1}), 5);
    cad_test::calls().clear();
    BOESZEI_WC(int16_t{1}, int16_t{1}, int16_t{1}, int16_t{0}, work, strokes, int16_t{0});
    EXPECT_EQ(lines(), 0);  // a record without strokes

    OBJZEI32_R8(work, int16_t{1}, 30.0, 30.0, int16_t{0});
    EXPECT_EQ(lines(), 4);
    const auto pts = points();
    ASSERT_FALSE(pts.empty());
    EXPECT_NEAR(pts.front().first, 30.0, 0.1);  // from the top corner
    EXPECT_GT(pts.front().second, 30.0);
}

TEST_F(PlanDrawing, CurrentEmbankmentOnceLastAndEmphasised) {
    int16_t layer = 2;
    const uint8_t any = 0;
    const int16_t file = MDVERW(int16_t{1}, int16_t{111}, layer, any);
    ASSERT_GT(file, 0);
    std::vector<int16_t> records;
    for (int i = 0; i < 3; ++i) {
        sitelib::HatchingHeader h{};
        // The count in the header has to match the strokes handed over with it, here the single
        // `s`.
        h.strokes = 1;
        const sitelib::Stroke s{10.0 + 5 * i, 10, 10.0 + 5 * i, 20};
        int16_t record = 0;
        ASSERT_GE(BPOL_SHR_WC(int16_t{0}, file, record, h, &s, int16_t{7}), 0);
        records.push_back(record);
    }
    // The first record is made the current one on purpose: drawn in the order of writing it would
    // come first, so finding it last shows that it was held back.
    int16_t current = records[0], second = 0, third = 0;
    BOE_ACT(int16_t{1}, current, second, third);
    int16_t active = 2;
    LAG_ISCHI(int16_t{2}, active);
    const uint8_t emphasis = colour_byte(5);
    cad_test::calls().clear();
    BOEALL(int16_t{2}, layer);
    GR_POLMOD(int16_t{0});
    const std::vector<cad_test::Call> drawn = cad_test::calls();
    // Three calls for three hatchings: the current one is moved to the end, not repeated, unlike
    // trees and texts, whose current object is drawn a second time.
    ASSERT_EQ(drawn.size(), 3u);
    // The strokes are vertical, so the first x tells them apart whichever end is drawn first: 100,
    // 150 and 200 pixels.
    EXPECT_EQ(drawn.back().points[0], 100);  // the current one, x = 10
    EXPECT_EQ(drawn.back().attr[0], emphasis);
    for (size_t i = 0; i + 1 < drawn.size(); ++i) {
        EXPECT_NE(drawn[i].points[0], 100);
        EXPECT_NE(drawn[i].attr[0], emphasis);
    }
    EXPECT_EQ(layer, 2);
}

// Trees of a layer each once; in state 2 the current one again, last,
// emphasised.
TEST_F(PlanDrawing, CurrentTreeAgainLastAndEmphasised) {
    int16_t layer = 2;
    const uint8_t any = 0;
    const int16_t file = MDVERW(int16_t{1}, int16_t{4}, layer, any);
    ASSERT_GT(file, 0);
    std::vector<int16_t> records;
    for (int i = 0; i < 3; ++i) {
        sitelib::TreeRecord t{};
        BAUM_INI(t);
        t.crown = 2.0f;
        // The trees stand at x = 10, 25 and 40. The middle one becomes current, so neither the
        // first nor the last in writing order can pass for it.
        t.x = 10.0 + 15 * i;
        t.y = 30.0;
        int16_t record = 0;
        ASSERT_GE(BAUM_SHR32(int16_t{0}, file, record, int16_t{7}, t), 0);
        records.push_back(record);
    }
    int16_t current = records[1];
    BAUM_IAKT(int16_t{2}, current);
    const uint8_t emphasis = colour_byte(5);
    cad_test::calls().clear();
    BAMALL(int16_t{1}, layer);
    GR_POLMOD(int16_t{0});
    const size_t plain = cad_test::calls().size();
    ASSERT_GT(plain, 0u);
    // The trees are alike and take the same number of calls each, so a third of the total is one
    // tree. State 2 must then add exactly that third.
    ASSERT_EQ(plain % 3, 0u);
    for (const cad_test::Call& c : cad_test::calls()) EXPECT_NE(c.attr[0], emphasis);

    cad_test::calls().clear();
    BAMALL(int16_t{2}, layer);
    GR_POLMOD(int16_t{0});
    const std::vector<cad_test::Call> drawn = cad_test::calls();
    ASSERT_EQ(drawn.size(), plain + plain / 3);
    const cad_test::Call& last = drawn.back();
    EXPECT_EQ(last.attr[0], emphasis);
    // The last call must lie on the circle of the current tree: centre (25, 30), radius 1.0 from
    // the crown of 2.0.
    for (int i = 0; i < last.count(); ++i)
        EXPECT_NEAR(std::hypot(last.points[static_cast<size_t>(2 * i)] / 10.0 - 25.0,
                               (600 - last.points[static_cast<size_t>(2 * i + 1)]) / 10.0 - 30.0),
                    1.0, 0.15);
    EXPECT_EQ(layer, 2);
}

// T_ACT names the current text by its file's handle and record number; in
// state 2 it is drawn once more, last, emphasised.
TEST_F(PlanDrawing, CurrentTextLastAndEmphasised) {
    int16_t layer = 2;
    const uint8_t any = 0;
    const int16_t file = MDVERW(int16_t{1}, int16_t{13}, layer, any);
    ASSERT_GT(file, 0);
    sitelib::TextParameters p{};
    p.version = sitelib::kTextVersionWritten;
    p.factor = 1.0f;
    ASSERT_EQ(TXT_PSHR(file, p), 0);
    std::vector<int16_t> records;
    for (int i = 0; i < 2; ++i) {
        sitelib::TextRecord t{};
        TXT_DINI(t);
        t.x = 10.0 + 20 * i;
        t.y = 20.0;
        t.style.size = 2.0f;
        t.style.width = 1.0f;
        t.style.cosine = 1.0f;
        // The text field is filled without a terminating zero; `characters` carries the length.
        t.characters = 4;
        std::memcpy(t.text, "Haus", 4);
        TXT_ABM32(t);
        int16_t record = 0;
        ASSERT_EQ(TXT_DSHR32(int16_t{0}, file, record, int16_t{1}, t, p.factor), 0);
        records.push_back(record);
    }
    int16_t active = 2;
    LAG_ISCHI(int16_t{2}, active);
    uint8_t current[14] = {};
    // The handle stands in bytes 0 to 3 and the record number in bytes 4 to 7, both little-endian;
    // the remaining bytes stay zero.
    velk::put_le32(current, static_cast<uint32_t>(file));
    velk::put_le32(current + 4, static_cast<uint32_t>(records[1]));
    T_ACT(int16_t{1}, current);
    const uint8_t emphasis = colour_byte(sitelib::kColourEmphasis);
    texts().clear();
    TXT_ZEI_SCH(int16_t{2}, layer);
    // Two texts and the repeated current one. The entries come in drawing order, so index 2 is the
    // repeat.
    ASSERT_EQ(texts().size(), 3u);
    EXPECT_NE(colour_byte(texts()[0].colour), emphasis);
    EXPECT_EQ(colour_byte(texts()[2].colour), emphasis);
    // The record number still fits a text of the layer, but the handle does not, so no text is
    // repeated and two drawings remain. Both parts of the name have to match.
    velk::put_le32(current, static_cast<uint32_t>(file + 1));  // another file's text
    T_ACT(int16_t{1}, current);
    texts().clear();
    TXT_ZEI_SCH(int16_t{2}, layer);
    EXPECT_EQ(texts().size(), 2u);
    // Handle and record number go back to 0, so that the text named here does not stay the current
    // one.
    std::memset(current, 0, sizeof current);
    T_ACT(int16_t{1}, current);
}

TEST_F(PlanDrawing, SmallTextsAreTheirBoxAndViewOutsideIsSkipped) {
    const float pixel = PIXFAY(int16_t{1});
    struct Case {
        float pixels;
        char how;
    } cases[] = {{5.0f, 'B'}, {6.0f, 'T'}};
    for (const Case& c : cases) {
        texts().clear();
        // The heights come to 5.005 and 6.006 pixels; the small surplus keeps float rounding from
        // pushing a case below its whole pixel number. The change from box to characters lies
        // between the two.
        const float height = c.pixels * pixel * 1.001f;
        TXT_PDIS32(20.0, 20.0, 20.0, 20.0, int16_t{0}, 1.0f, height, 0.0f, int16_t{-1}, 1.0f, 0.0f, int32_t{0},
                   int16_t{4}, "TEXT", 4, int16_t{4}, 1.0f);
        ASSERT_EQ(texts().size(), 1u) << c.pixels;
        EXPECT_EQ(texts()[0].how, c.how) << c.pixels;
        EXPECT_EQ(texts()[0].kind, 1);  // slant 0: display kind 1, slant 1.0
        EXPECT_FLOAT_EQ(texts()[0].slant, 1.0f);
    }
    // Left of the view; the second point lies inside but bit 11 is clear.
    texts().clear();
    TXT_PDIS32(-20.0, 20.0, 30.0, 30.0, int16_t{0}, 1.0f, 1.0f, 0.0f, int16_t{-1}, 1.0f, 0.0f, int32_t{0}, int16_t{4},
               "TEXT", 4, int16_t{4}, 1.0f);
    EXPECT_TRUE(texts().empty());
    // A slanted text of a negative kind: 1, plus 10 without bit 13.
    TXT_PDIS32(20.0, 20.0, 20.0, 20.0, int16_t{0}, 1.0f, 1.0f, 0.5f, int16_t{-1}, 1.0f, 0.0f, int32_t{1 << 16},
               int16_t{4}, "TEXT", 4, int16_t{4}, 1.0f);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0].kind, 12);
}

TEST_F(PlanDrawing, ReferenceMarksOfANormalTextAreErased) {
    sitelib::TextRecord t{};
    TXT_DINI(t);
    // Text and reference point coincide here; the marks are still expected.
    t.x = t.reference_x = 20.0;
    t.y = t.reference_y = 20.0;
    t.style.size = 2.0f;
    t.style.width = 1.0f;
    t.style.cosine = 1.0f;
    t.characters = 2;
    std::memcpy(t.text, "AB", 2);
    TXT_ABM32(t);
    int16_t colour = 4;
    GRATTR(int16_t{-1}, int16_t{-1}, colour);
    cad_test::calls().clear();
    TXT_DIS32(int16_t{1}, t, 1.0f);
    GR_POLMOD(int16_t{0});
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0].how, 'T');
    // The marks come first, in colour 0; the characters in the text's colour.
    const std::vector<cad_test::Call> drawn = cad_test::calls();
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(texts()[0].colour, 4);
    EXPECT_EQ(drawn.front().attr[0], colour_byte(0));
    EXPECT_EQ(drawn.back().attr[0], colour_byte(4));
}

// A text drawn with the k-th allocation refused: the drawing answers for
// itself (memory refused to the tests' text observer is no failure of the
// drawing), and a step that met no refusal drew the text.
TEST_F(PlanDrawing, RefusedMemoryInATextsDrawingIsAnsweredByIt) {
    sitelib::TextRecord t{};
    TXT_DINI(t);
    t.x = t.reference_x = 20.0;
    t.y = t.reference_y = 20.0;
    t.style.size = 2.0f;
    t.style.width = 1.0f;
    t.style.cosine = 1.0f;
    t.characters = 2;
    std::memcpy(t.text, "AB", 2);
    TXT_ABM32(t);
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            // Swapping with an empty vector also gives up the capacity, which clear() would keep.
            // Each step thus starts from the same state, and the observers' lists have to allocate
            // anew.
            std::vector<SeenText>().swap(texts());
            std::vector<cad_test::Call>().swap(cad_test::calls());
        },
        [&] {
            TXT_DIS(int16_t{1}, t, 1.0f);
            return int64_t{0};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            // A guard that had to step in would mean the refusal got past the drawing's own
            // handling; the message names the routine concerned.
            EXPECT_EQ(step.guarded, 0) << "guard of " << velk::guard_last_routine();
            if (!step.refused) {
                ASSERT_EQ(texts().size(), 1u);
                EXPECT_EQ(texts()[0].how, 'T');
            }
        });
    // With no allocation counted the walk would have tested nothing.
    EXPECT_GT(calls, 0);
}

// A text is drawn with the plot text layout it was measured with: its
// characters fill the measured block at the layer's text factor.
TEST_F(PlanDrawing, TextsAreDrawnAsTheyAreMeasured) {
    // The expected extents follow from size 2 and two characters. Proportional at factor 2: each
    // is 4 wide, together 8, centred on 20 gives 16 to 24. Fixed: step 1.5 * 2 = 3, together 6,
    // gives 17 to 23. At factor 1 the block is 4 by 2 and starts at the point itself.
    struct Case {
        const char* what;
        int32_t attributes;
        float width, factor;
        double x0, x1, y0, y1;
    } cases[] = {
        {"proportional, centred, factor 2", 8207, 1.0f, 2.0f, 16, 24, 18, 22},
        {"fixed steps, centred, factor 2", 15, 1.5f, 2.0f, 17, 23, 18, 22},
        {"proportional, right of and above", 8192 | 1 | 4, 1.0f, 1.0f, 20, 24, 20, 22},
    };
    for (const Case& c : cases) {
        sitelib::TextRecord t{};
        TXT_DINI(t);
        t.x = 20.0;
        t.y = 20.0;
        t.style.size = 2.0f;
        t.style.width = c.width;
        t.style.attributes = c.attributes;
        t.characters = 2;
        std::memcpy(t.text, "AB", 2);
        // The block is measured from size, width, attributes and characters, so these must be set
        // before the call.
        TXT_ABM32(t);
        // The measured block does not yet contain the layer's factor: in the first case a length
        // of 4 times 2 gives the 8 between 16 and 24.
        EXPECT_FLOAT_EQ(t.block_length * c.factor, static_cast<float>(c.x1 - c.x0)) << c.what;
        EXPECT_FLOAT_EQ(t.block_height * c.factor, static_cast<float>(c.y1 - c.y0)) << c.what;
        cad_test::calls().clear();
        texts().clear();
        TXT_DIS32(int16_t{-1}, t, c.factor);
        ASSERT_EQ(texts().size(), 1u) << c.what;
        EXPECT_EQ(texts()[0].how, 'T') << c.what;
        const auto drawn = points();
        ASSERT_FALSE(drawn.empty()) << c.what;
        // The bounds start the wrong way round, so the first point sets all four.
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const auto& [x, y] : drawn) {
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        EXPECT_NEAR(x0, c.x0, 0.15) << c.what;
        EXPECT_NEAR(x1, c.x1, 0.15) << c.what;
        EXPECT_NEAR(y0, c.y0, 0.15) << c.what;
        EXPECT_NEAR(y1, c.y1, 0.15) << c.what;
    }
}

TEST_F(PlanDrawing, TextPlotTransformation) {
    double x0 = 100, y0 = 200;
    float f = 2, c = 0, s = 1;
    // Origin (100, 200), factor 2 and a quarter turn (cosine 0, sine 1). The point (101, 200) is
    // (1, 0) from the origin, turned (0, 1), scaled (0, 2).
    TIN_TRAZ32(int16_t{1}, x0, y0, f, c, s);
    float u = -1, v = -1;
    TKO_TRAZ32(101.0, 200.0, u, v);
    EXPECT_FLOAT_EQ(u, 0.0f);
    EXPECT_FLOAT_EQ(v, 2.0f);
    float ru = 0, rv = 0;
    // A direction is turned but not moved or scaled, so its length stays 1; TRA_SKAL applies the
    // factor alone, 3 to 6.
    TWI_TRAZ(1.0f, 0.0f, ru, rv);
    EXPECT_FLOAT_EQ(ru, 0.0f);
    EXPECT_FLOAT_EQ(rv, 1.0f);
    EXPECT_FLOAT_EQ(TRA_SKAL(3.0f), 6.0f);
    double a = 0, b = 0;
    float g = 0, h = 0, k = 0;
    // Mode 3 hands back the stored transformation in the same arguments that mode 1 reads.
    TIN_TRAZ32(int16_t{3}, a, b, g, h, k);
    EXPECT_EQ(a, 100.0);
    EXPECT_EQ(g, 2.0f);
}

TEST_F(PlanDrawing, PointsEqualBelowOneMillimetre) {
    struct Case {
        // Each axis is compared by itself: the last pair is about 0.0013 away in a straight line,
        // yet equal, because neither difference reaches 0.001.
        double dx, dy;
        int16_t equal;
    } cases[] = {{0.0005, 0.0009, 1}, {0.0, 0.002, 0}, {0.002, 0.0, 0}, {-0.0009, -0.0009, 1}};
    for (const Case& c : cases) EXPECT_EQ(PKTEQ32(10.0, 20.0, 10.0 + c.dx, 20.0 + c.dy), c.equal) << c.dx << c.dy;
}

}  // namespace
