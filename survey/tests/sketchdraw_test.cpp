// Drawing sketch lines: what reaches the toolkit for a view of 400 x 400
// pixels showing (0, 0) to (200, 200), 2 pixels per metre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "../../cad/tests/cad_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "cad/menus.h"
#include "gfxkit/gfxkit.h"
#include "platform/display.h"
#include "survey/sketches.h"
#include "velk/le.h"

namespace {

struct Stroke {
    int32_t x1, y1, x2, y2;
    uint8_t colour;
};
std::vector<Stroke>& strokes() {
    static std::vector<Stroke> s;
    return s;
}
void record(char kind, const int32_t* p, int count, const uint8_t* attr) {
    if (kind == 'P' && count == 2) strokes().push_back({p[0], p[1], p[2], p[3], attr[0]});
}

class SketchDrawing : public cad_test::CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        survey::sketch::reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 400, h = 400, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        GRFAUS(int16_t{0}, 0.f, 0.f, 200.f, 200.f);
        LGR_INI(int16_t{0});
        strokes().clear();
        cad::set_draw_recorder(record);
        ASSERT_EQ(VZS_INI(int16_t{0}, int16_t{4}), 0);
        set_ = VZS_NEU(uint16_t{0}, int16_t{0});
        ASSERT_EQ(set_, 1);
    }
    void TearDown() override {
        cad::set_draw_recorder(nullptr);
        VZS_END(int16_t{0});
        survey::sketch::reset();
        LGR_END(int16_t{0});
        gfxkit::reset();
        block::mdb_reset();
        block::blocks_reset();
        CadTest::TearDown();
    }
    // A line from (e1, n) to (e2, n) with gaps, piece lengths and colours 7 and 9.
    int32_t add(double e1, double e2, double n, int16_t gap, int16_t length) {
        std::vector<uint8_t> l(survey::sketch::kLine, 0);
        velk::put_le16(l.data() + 2, 3);
        std::memcpy(l.data() + 4, &e1, 8);
        std::memcpy(l.data() + 12, &n, 8);
        std::memcpy(l.data() + 20, &e2, 8);
        std::memcpy(l.data() + 28, &n, 8);
        for (int at : {40, 42}) velk::put_le16(l.data() + at, static_cast<uint16_t>(gap));
        for (int at : {44, 46}) velk::put_le16(l.data() + at, static_cast<uint16_t>(length));
        velk::put_le16(l.data() + 48, 7);
        velk::put_le16(l.data() + 50, 9);
        return VZS_LI4_NEU(set_, l.data());
    }
    static bool stroke(int x1, int x2, int y) {
        for (const Stroke& s : strokes())
            if (std::abs(s.x1 - x1) <= 1 && std::abs(s.x2 - x2) <= 1 && std::abs(s.y1 - y) <= 1 &&
                std::abs(s.y2 - y) <= 1)
                return true;
        return false;
    }
    int16_t set_ = 0;
};

TEST_F(SketchDrawing, TwoPiecesMeetAtTheMidpointAndKeepTheirGaps) {
    // 10 m = 20 pixels from (50, 100); gaps of 3 pixels, no piece lengths.
    const int32_t e = add(50, 60, 100, 3, 0);
    ASSERT_EQ(e, 1);
    EXPECT_EQ(VZS_LI4_ZCH(int16_t{1}, set_, e), 1);
    ASSERT_EQ(strokes().size(), 2u);
    EXPECT_TRUE(stroke(103, 110, 200));
    EXPECT_TRUE(stroke(110, 117, 200));
    EXPECT_EQ(VZS_FLAG(int16_t{2}, set_, int16_t{8}), 1);  // the set is shown
    // A piece length beyond its gap ends the piece there.
    const int32_t e2 = add(50, 60, 50, 2, 5);
    strokes().clear();
    EXPECT_EQ(VZS_LI4_ZCH(int16_t{1}, set_, e2), 1);
    EXPECT_TRUE(stroke(102, 105, 300));
    EXPECT_TRUE(stroke(115, 118, 300));
    // Out of view: nothing, and the drawn bits are cleared.
    const int32_t far = add(500, 510, 100, 3, 0);
    strokes().clear();
    EXPECT_EQ(VZS_LI4_ZCH(int16_t{1}, set_, far), 0);
    EXPECT_TRUE(strokes().empty());
    EXPECT_EQ(VZS_LI4_ZCH(int16_t{1}, set_, int32_t{0}), -1);
}

TEST_F(SketchDrawing, EraseDrawsWhatTheDrawnBitsMarkInColourZero) {
    const int32_t e = add(50, 60, 100, 3, 0);
    ASSERT_EQ(VZS_LI4_ZCH(int16_t{1}, set_, e), 1);
    const uint8_t drawn_colour = strokes()[0].colour;
    strokes().clear();
    EXPECT_EQ(VZS_ZCH(int16_t{0}, set_), 1);
    ASSERT_EQ(strokes().size(), 2u);
    EXPECT_NE(strokes()[0].colour, drawn_colour);
    EXPECT_EQ(VZS_FLAG(int16_t{2}, set_, int16_t{8}), 0);  // erased: not shown
    // Nothing is marked any more: a second erase draws nothing; nor does a
    // drawing of the figures only, which clears the pieces' bits.
    strokes().clear();
    EXPECT_EQ(VZS_ZCH(int16_t{0}, set_), 1);
    EXPECT_TRUE(strokes().empty());
    EXPECT_EQ(VZS_ZCH(int16_t{2}, set_), 1);
    EXPECT_TRUE(strokes().empty());
    EXPECT_EQ(VZS_ZCH(int16_t{1}, int16_t{9}), -1);
}

TEST_F(SketchDrawing, OverrideColourAndItsReset) {
    const int32_t e = add(50, 60, 100, 3, 0);
    ASSERT_EQ(VZS_LI4_ZCH(int16_t{1}, set_, e), 1);
    ASSERT_EQ(strokes().size(), 2u);
    const uint8_t own1 = strokes()[0].colour, own2 = strokes()[1].colour;
    EXPECT_NE(own1, own2);  // colours 7 and 9
    strokes().clear();
    EXPECT_EQ(VZS_FRBS(int16_t{1}, int16_t{5}, set_), 1);
    ASSERT_EQ(strokes().size(), 2u);
    EXPECT_EQ(strokes()[0].colour, strokes()[1].colour);  // both in colour 5
    EXPECT_NE(strokes()[0].colour, own1);
    strokes().clear();
    EXPECT_EQ(VZS_FRBS(int16_t{1}, int16_t{0}, set_), 1);
    ASSERT_EQ(strokes().size(), 2u);
    EXPECT_EQ(strokes()[0].colour, own1);
    EXPECT_EQ(strokes()[1].colour, own2);
    const int16_t sets[] = {0, 1};
    strokes().clear();
    EXPECT_EQ(VZS_FRBX(int16_t{1}, int16_t{5}, int16_t{2}, sets), 0);
    EXPECT_EQ(strokes().size(), 2u);
}

TEST_F(SketchDrawing, DeletingWithEraseTakesTheLinesOffTheScreen) {
    const int32_t e1 = add(50, 60, 100, 3, 0), e2 = add(50, 60, 50, 3, 0);
    ASSERT_EQ(VZS_ZCH(int16_t{1}, set_), 1);
    const uint8_t drawn_colour = strokes()[0].colour;
    strokes().clear();
    EXPECT_EQ(VZS_LI4_DEL(set_, e1), 0);
    ASSERT_EQ(strokes().size(), 2u);  // the element's two pieces in colour 0
    EXPECT_NE(strokes()[0].colour, drawn_colour);
    EXPECT_TRUE(stroke(103, 110, 200));
    strokes().clear();
    EXPECT_EQ(VZS_DEL(int16_t{1}, set_), 0);
    EXPECT_EQ(strokes().size(), 2u);  // the other element
    EXPECT_TRUE(stroke(103, 110, 300));
    EXPECT_EQ(e2, 2);
}

std::vector<uint8_t> tick(int16_t offset, uint16_t kind = 1) {
    std::vector<uint8_t> s(survey::sketch::kSlot, 0);
    velk::put_le16(s.data() + 2, kind);
    velk::put_le16(s.data() + 12, 2);
    velk::put_le16(s.data() + 14, static_cast<uint16_t>(offset));
    velk::put_le16(s.data() + 16, 6);
    velk::put_le16(s.data() + 20, 50);
    return s;
}

TEST_F(SketchDrawing, AtMostThreeSymbolsASideTheLastOneMarked) {
    ASSERT_EQ(VZS_DEL(int16_t{0}, set_), 0);
    ASSERT_EQ(VZS_NEU(uint16_t{0}, int16_t{3}), set_);  // three a side
    const int32_t e = add(20, 80, 100, 0, 0);           // 120 pixels
    for (int16_t offset : {0, 10, 20, 30, 40}) {
        std::vector<uint8_t> s = tick(offset);
        ASSERT_GT(VZS_SY4_NEU(set_, e, s.data()), 0);
    }
    strokes().clear();
    EXPECT_EQ(VZS_LI4_ZCH(int16_t{3}, set_, e), 1);
    const uint16_t expected[] = {0x140, 0x140, 0x1C0, 0, 0};  // shown, last shown, figure drawn
    for (int16_t k = 1; k <= 5; ++k) {
        std::vector<uint8_t> s(survey::sketch::kSlot);
        ASSERT_EQ(VZS_SY4_GET(set_, e, k, s.data()), 0);
        EXPECT_EQ(velk::get_le16(s.data()), expected[k - 1]) << k;
    }
    EXPECT_EQ(strokes().size(), 3u + 2u);  // three ticks and the two pieces
    // The tick at the start point, 6 pixels across the line.
    bool across = false;
    for (const Stroke& st : strokes())
        across = across ||
                 (std::abs(st.x1 - 40) <= 1 && std::abs(st.x2 - 40) <= 1 && std::abs(std::abs(st.y2 - st.y1) - 6) <= 1);
    EXPECT_TRUE(across);
}

TEST_F(SketchDrawing, TextsAlongTheLineReadFromWestToEast) {
    // The same text anchored at the start of a west-to-east line and of an
    // east-to-west line: the same strokes, 20 pixels apart.
    auto strokes_of = [&](double e1, double e2) {
        const int32_t e = add(e1, e2, 100, 0, 0);
        std::vector<uint8_t> s = tick(0, 0x0102);  // a text along the line
        velk::put_le16(s.data() + 44, 10);
        std::memcpy(s.data() + 22, "AB", 3);
        EXPECT_GT(VZS_SY4_NEU(set_, e, s.data()), 0);
        strokes().clear();
        EXPECT_EQ(VZS_LI4_ZCH(int16_t{4}, set_, e), 1);
        std::vector<Stroke> out = strokes();
        EXPECT_FALSE(out.empty());
        return out;
    };
    const std::vector<Stroke> east = strokes_of(50, 60), west = strokes_of(60, 50);
    ASSERT_EQ(east.size(), west.size());
    for (size_t i = 0; i < east.size(); ++i) {
        EXPECT_NEAR(west[i].x1, east[i].x1 + 20, 1) << i;
        EXPECT_NEAR(west[i].y1, east[i].y1, 1) << i;
    }
}

}  // namespace

// Finding sketch line pieces near a point: 2 pixels per metre, so 0.5 m a pixel.
TEST_F(SketchDrawing, SearchFindsTheNearestDrawnPiece) {
    const int32_t e1 = add(20, 120, 100, 0, 0);
    const int32_t e2 = add(20, 120, 104, 0, 0);
    ASSERT_EQ(VZS_ZCH(int16_t{1}, set_), 1);
    struct Case {
        double e, n, distance;
        int16_t result;
        int32_t element;
        double after;
    } cases[] = {
        {40, 101, 5, 1, e1, 1},       // first piece of the nearer line
        {100, 103.5, 5, 2, e2, 0.5},  // second piece of the other one
        {40, 110, 5, 0, 0, 5},        // too far: the distance stays
        {123, 100, 5, 2, e1, 3},      // beyond the end: the end point within reach
    };
    for (const Case& c : cases) {
        double d = c.distance;
        int32_t element = -5;
        int16_t slot = -5;
        EXPECT_EQ(VZS_FD4(int16_t{7}, set_, c.e, c.n, d, element, slot), c.result) << c.e << "," << c.n;
        EXPECT_EQ(element, c.element);
        EXPECT_EQ(slot, 0);
        EXPECT_NEAR(d, c.after, 1e-9);
    }
    double d = 5;
    int32_t element = 0;
    int16_t slot = 0;
    EXPECT_EQ(VZS_FD4(int16_t{6}, set_, 40.0, 101.0, d, element, slot), 0);  // pieces not asked for
    d = 0.0;
    EXPECT_EQ(VZS_FD4(int16_t{7}, set_, 40.0, 101.0, d, element, slot), -1);
    d = 5;
    EXPECT_EQ(VZS_FD4(int16_t{7}, int16_t{0}, 40.0, 101.0, d, element, slot), -1);
    // An erased set is never found.
    ASSERT_EQ(VZS_ZCH(int16_t{0}, set_), 1);
    EXPECT_EQ(VZS_FD4(int16_t{7}, set_, 40.0, 101.0, d, element, slot), 0);
}

TEST_F(SketchDrawing, SearchOverSetsTakesTheNearestAndSkipsExcludedSets) {
    add(20, 120, 100, 0, 0);
    const int16_t second = VZS_NEU(uint16_t{0}, int16_t{0});
    const int16_t hidden = VZS_NEU(uint16_t{0x8000}, int16_t{0});
    ASSERT_EQ(second, 2);
    ASSERT_EQ(hidden, 3);
    set_ = second;
    const int32_t near = add(20, 120, 102, 0, 0);
    set_ = hidden;
    add(20, 120, 102.5, 0, 0);
    set_ = 1;
    for (int16_t s : {int16_t{1}, second, hidden}) ASSERT_EQ(VZS_ZCH(int16_t{1}, s), 1);
    double d = 5;
    int16_t set = 0, slot = 0;
    int32_t element = 0;
    EXPECT_EQ(VZS_FD4A(int16_t{7}, 40.0, 102.6, d, set, element, slot), 1);
    EXPECT_EQ(set, second);
    EXPECT_EQ(element, near);
    EXPECT_NEAR(d, 0.6, 1e-9);
    const int16_t only[2] = {int16_t{0}, int16_t{1}};
    d = 5;
    EXPECT_EQ(VZS_FD4X(int16_t{7}, 40.0, 102.6, d, int16_t{2}, only, set, element, slot), 1);
    EXPECT_EQ(set, 1);
    EXPECT_NEAR(d, 2.6, 1e-9);
    int16_t plain = 0;
    d = 5;
    EXPECT_EQ(VZS_FNDA(int16_t{7}, 40.0, 102.6, d, set, plain, slot), 1);
    EXPECT_EQ(plain, near);
    VZS_END(int16_t{0});
    d = 5;
    EXPECT_EQ(VZS_FD4A(int16_t{7}, 40.0, 102.6, d, set, element, slot), -1);
}

TEST_F(SketchDrawing, PlainSearchRefusesElementsAbove32000) {
    std::vector<uint8_t> l(survey::sketch::kLine, 0);
    for (int32_t i = 0; i < 32000; ++i) ASSERT_GT(VZS_LI4_NEU(set_, l.data()), 0);
    const int32_t e = add(20, 120, 100, 0, 0);
    ASSERT_EQ(e, 32001);
    ASSERT_EQ(VZS_LI4_ZCH(int16_t{1}, set_, e), 1);
    double d = 5;
    int32_t element = 0;
    int16_t slot = 0;
    EXPECT_EQ(VZS_FD4(int16_t{1}, set_, 40.0, 101.0, d, element, slot), 1);
    EXPECT_EQ(element, 32001);
    int16_t plain = -5, set = -5;
    slot = -5;
    d = 5;
    EXPECT_EQ(VZS_FND(int16_t{1}, set_, 40.0, 101.0, d, plain, slot), -1);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(slot, 0);
    d = 5;
    EXPECT_EQ(VZS_FNDA(int16_t{1}, 40.0, 101.0, d, set, plain, slot), -1);
    EXPECT_EQ(set, 0);
    EXPECT_EQ(plain, 0);
}

TEST_F(SketchDrawing, ZoomToAPickedSetChecksItsCategory) {
    std::vector<uint8_t> l(survey::sketch::kLine, 0);
    const int32_t e = add(20, 120, 100, 0, 0);
    ASSERT_EQ(VZS_LI4_GET(set_, e, l.data()), 0);
    velk::put_le16(l.data() + 56, 0x0004);
    ASSERT_EQ(VZS_LI4_PUT(set_, e, l.data()), 0);
    ASSERT_EQ(VZS_ZCH(int16_t{1}, set_), 1);
    const int16_t sets[1] = {set_};
    EXPECT_EQ(VZU_ZOOM(int16_t{0}, uint16_t{0x0002}, int16_t{1}, sets, 40.0, 101.0), 0);  // other category
    EXPECT_EQ(VZU_ZOOM(int16_t{0}, uint16_t{0x0006}, int16_t{1}, sets, 40.0, 150.0), 0);  // nothing near
    EXPECT_EQ(VZU_ZOOM(int16_t{4}, uint16_t{0x0006}, int16_t{1}, sets, 40.0, 101.0), -99);
    EXPECT_EQ(VZU_ZOOM(int16_t{0}, uint16_t{0x0006}, int16_t{0}, sets, 40.0, 101.0), -99);
    // Found and of the category, but a flat set has no box to zoom to.
    EXPECT_EQ(VZU_ZOOM(int16_t{0}, uint16_t{0x0006}, int16_t{1}, sets, 40.0, 101.0), -3);
}

TEST_F(SketchDrawing, SearchPrefersTextsThenFiguresThenPieces) {
    add(20, 120, 100, 0, 0);
    // A horizontal text "AB" ending before the start of a line at (60, 120):
    // its box runs from (50.8, 120) to (57.5, 125).
    const int32_t labelled = add(60, 100, 120, 0, 0);
    std::vector<uint8_t> t = tick(0, 0x0002);
    velk::put_le16(t.data() + 12, 0);
    velk::put_le16(t.data() + 44, 10);
    std::memcpy(t.data() + 22, "AB", 3);
    const int16_t text_slot = VZS_SY4_NEU(set_, labelled, t.data());
    ASSERT_GT(text_slot, 0);
    // A circle of radius 1 m at (54, 127), right above the text.
    const int32_t ringed = add(54, 90, 127, 0, 0);
    std::vector<uint8_t> c = tick(0, 0x0001);
    velk::put_le16(c.data() + 12, 30);
    velk::put_le16(c.data() + 16, 4);
    const int16_t circle_slot = VZS_SY4_NEU(set_, ringed, c.data());
    ASSERT_GT(circle_slot, 0);
    ASSERT_EQ(VZS_ZCH(int16_t{7}, set_), 1);
    struct Case {
        int16_t mode;
        double e, n;
        int16_t result;
        int32_t element;
        int16_t slot;
        double after;
    } cases[] = {
        {7, 54, 126.4, 5, labelled, text_slot, 1.4},       // the text outline beats the nearer circle
        {7, 54.15, 123.5, 5, labelled, text_slot, 0.001},  // inside the box: a thousandth of the distance
        {3, 54, 126.5, 3, ringed, circle_slot, 0.0005},    // figures only: inside the circle
        {3, 54, 129.5, 3, ringed, circle_slot, 2.5},       // outside, within radius + 1.3 times 2
        {3, 54, 131, 0, 0, 0, 2},                          // beyond that
        {7, 40, 100.5, 1, 1, 0, 0.5},                      // no symbol near: the line piece
    };
    for (const Case& k : cases) {
        double d = 2;
        int32_t element = 0;
        int16_t slot = 0;
        EXPECT_EQ(VZS_FD4(k.mode, set_, k.e, k.n, d, element, slot), k.result) << k.e << "," << k.n;
        EXPECT_EQ(element, k.element);
        EXPECT_EQ(slot, k.slot);
        EXPECT_NEAR(d, k.after, 1e-6);
    }
}

TEST_F(SketchDrawing, CirclesPassedOutsideTheViewStillDrawTheirVisibleArc) {
    // A circle of radius 500 m around (100, -450): only the arc around its
    // top point (100, 50) is in view, entered again after the long way round
    // outside.
    const int32_t e = add(100, 150, -450, 0, 0);
    std::vector<uint8_t> c = tick(0, 0x0005);  // drawn on a line out of view too
    velk::put_le16(c.data() + 12, 30);
    velk::put_le16(c.data() + 16, 2000);
    ASSERT_GT(VZS_SY4_NEU(set_, e, c.data()), 0);
    std::vector<uint8_t> l(survey::sketch::kLine, 0);
    ASSERT_EQ(VZS_LI4_GET(set_, e, l.data()), 0);
    const double n2 = 100.0;  // the line reaches into the view
    std::memcpy(l.data() + 28, &n2, 8);
    ASSERT_EQ(VZS_LI4_PUT(set_, e, l.data()), 0);
    // Turn the line so the circle stays centred at its start point.
    EXPECT_EQ(VZS_SY4_ZCH(int16_t{2}, set_, e, int16_t{0}), 1);
    bool west = false, east = false, closed = false;
    for (const Stroke& k : strokes()) {
        if (k.y1 > 250 && k.x1 < 180) west = true;
        if (k.y1 > 250 && k.x1 > 220) east = true;
        if (std::abs(k.x2 - 200) <= 1 && std::abs(k.y2 - 300) <= 1) closed = true;
    }
    EXPECT_TRUE(west);
    EXPECT_TRUE(east);
    EXPECT_TRUE(closed);  // the last chord ends at the top point
}

// Erasing with Esc polling (mode bit 9) still erases: the pieces are drawn
// in colour 0 and their drawn bits cleared, by a set's erase and by the
// erase of a set that is closed.
TEST_F(SketchDrawing, ErasingWhilePollingEscStillErases) {
    add(50, 60, 100, 3, 0);
    for (const bool closing : {false, true}) {
        strokes().clear();
        ASSERT_EQ(VZS_ZCH(int16_t{1}, set_), 1);
        ASSERT_EQ(strokes().size(), 2u);
        const uint8_t drawn_colour = strokes()[0].colour;
        strokes().clear();
        if (closing) {
            EXPECT_EQ(VZS_DEL(int16_t{513}, set_), 0);
        } else {
            EXPECT_EQ(VZS_ZCH(int16_t{512}, set_), 1);
            EXPECT_EQ(VZS_FLAG(int16_t{2}, set_, int16_t{8}), 0);  // no longer shown
        }
        ASSERT_EQ(strokes().size(), 2u) << closing;
        EXPECT_NE(strokes()[0].colour, drawn_colour) << closing;
        if (!closing) {
            strokes().clear();
            EXPECT_EQ(VZS_ZCH(int16_t{0}, set_), 1);  // nothing left marked
            EXPECT_TRUE(strokes().empty());
        }
    }
}

// Esc pressed while a walk over three sets draws or recolours them with the
// polling bit: the set being drawn stops, and no later set is touched.
TEST_F(SketchDrawing, EscStopsAWalkOverTheSets) {
    const int16_t second = VZS_NEU(uint16_t{0}, int16_t{0}), third = VZS_NEU(uint16_t{0}, int16_t{0});
    ASSERT_EQ(second, 2);
    ASSERT_EQ(third, 3);
    for (int16_t s : {set_, second, third}) {
        set_ = s;
        ASSERT_GT(add(50, 60, 20.0 * s, 3, 0), 0);
    }
    set_ = 1;
    const int16_t all[3] = {1, 2, 3};
    const struct {
        const char* what;
        std::function<void()> walk;
    } cases[] = {
        {"VZS_ALL", [] { EXPECT_EQ(VZS_ALL(int16_t{512 | 1}), 0); }},
        {"VZS_FRBA", [] { EXPECT_EQ(VZS_FRBA(int16_t{512 | 1}, int16_t{12}), 0); }},
        {"VZS_FRBX", [&all] { EXPECT_EQ(VZS_FRBX(int16_t{512 | 1}, int16_t{12}, int16_t{3}, all), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAT_INI(int16_t{0});
        plat::InputEvent esc;
        esc.key = plat::Key::kEscape;
        esc.ch = 27;
        plat::display_post_event(esc);
        strokes().clear();
        c.walk();
        // The first set's element, its two pieces, and nothing after it.
        EXPECT_EQ(strokes().size(), 2u);
        for (const Stroke& st : strokes()) EXPECT_EQ(st.y1, 400 - 2 * 20) << "only the first set";
    }
    CAT_INI(int16_t{0});
}

// A text along the line shifted by half its length (kind bit 10 forward,
// bit 11 back) moves with the signs of the line's direction, whichever way
// the line runs; in pixels, 6.7 for "AB" at a height of 10.
TEST_F(SketchDrawing, TextShiftFollowsTheLineDirection) {
    auto first_stroke = [&](double e1, double n1, double e2, double n2, uint16_t shift) {
        const int32_t e = add(e1, e2, n1, 0, 0);
        std::vector<uint8_t> l(survey::sketch::kLine, 0);
        EXPECT_EQ(VZS_LI4_GET(set_, e, l.data()), 0);
        std::memcpy(l.data() + 28, &n2, 8);
        EXPECT_EQ(VZS_LI4_PUT(set_, e, l.data()), 0);
        std::vector<uint8_t> s = tick(0, static_cast<uint16_t>(0x0102 | shift));
        velk::put_le16(s.data() + 44, 10);
        std::memcpy(s.data() + 22, "AB", 3);
        EXPECT_GT(VZS_SY4_NEU(set_, e, s.data()), 0);
        strokes().clear();
        EXPECT_EQ(VZS_LI4_ZCH(int16_t{4}, set_, e), 1);
        EXPECT_FALSE(strokes().empty());
        return strokes().empty() ? Stroke{} : strokes()[0];
    };
    struct Case {
        const char* what;
        double e1, n1, e2, n2;
        uint16_t shift;
        double dx, dy;  // pixels, y downwards
    };
    const Case cases[] = {
        {"west to east, forward", 50, 100, 60, 100, 0x0400, 6.7, 0},
        {"west to east, back", 50, 100, 60, 100, 0x0800, -6.7, 0},
        {"east to west, forward", 60, 100, 50, 100, 0x0400, -6.7, 0},
        {"east to west, back", 60, 100, 50, 100, 0x0800, 6.7, 0},
        {"south to north, forward", 100, 50, 100, 60, 0x0400, 0, -6.7},
        {"north to south, forward", 100, 60, 100, 50, 0x0400, 0, 6.7},
        {"north to south, back", 100, 60, 100, 50, 0x0800, 0, -6.7},
    };
    for (const Case& c : cases) {
        const Stroke plain = first_stroke(c.e1, c.n1, c.e2, c.n2, 0);
        const Stroke shifted = first_stroke(c.e1, c.n1, c.e2, c.n2, c.shift);
        EXPECT_NEAR(shifted.x1 - plain.x1, c.dx, 1.01) << c.what;
        EXPECT_NEAR(shifted.y1 - plain.y1, c.dy, 1.01) << c.what;
    }
}

// The centre of a right-angle triangle lies half its height along the line
// from the anchor: a point inside is found at a thousandth of its distance
// to that centre.
TEST_F(SketchDrawing, TriangleCentreIsHalfItsHeightAlongTheLine) {
    const int32_t e = add(20, 120, 100, 0, 0);
    std::vector<uint8_t> t = tick(0, 0x0001);
    velk::put_le16(t.data() + 12, 10);
    velk::put_le16(t.data() + 16, 20);  // 10 m: h = 5 m
    velk::put_le16(t.data() + 20, 50);  // 45 degrees: t = h
    const int16_t slot = VZS_SY4_NEU(set_, e, t.data());
    ASSERT_GT(slot, 0);
    ASSERT_EQ(VZS_ZCH(int16_t{7}, set_), 1);
    // The triangle (20, 105), (20, 95), (30, 95); its centre (22.5, 100).
    double d = 2;
    int32_t element = 0;
    int16_t found = 0;
    EXPECT_EQ(VZS_FD4(int16_t{3}, set_, 22.0, 97.0, d, element, found), 3);
    EXPECT_EQ(found, slot);
    EXPECT_NEAR(d, 0.001 * std::hypot(0.5, 3.0), 1e-9);
}
