// Drawing sketch lines: what reaches the toolkit for a view of 400 x 400
// pixels showing (0, 0) to (200, 200), 2 pixels per metre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../cad/tests/cad_fixture.h"
#include "alloc_walk.h"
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
// Called inside the drawing routines: it takes no memory there (the walks
// refuse what a library call asks), the room is reserved beforehand.
constexpr size_t kStrokeRoom = 1 << 16;
void record(char kind, const int32_t* p, int count, const uint8_t* attr) {
    if (kind == 'P' && count == 2 && strokes().size() < strokes().capacity())
        strokes().push_back({p[0], p[1], p[2], p[3], attr[0]});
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
        strokes().reserve(kStrokeRoom);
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

// Drawing with the arrangement of the symbols, each allocation refused in
// turn: no exception reaches a guard of the sketch routines (the drawing
// primitives below guard themselves), and a refusal is a status, never a
// symbol count corrupted.
TEST_F(SketchDrawing, RefusedWorkMemoryIsAStatus) {
    ASSERT_EQ(VZS_DEL(int16_t{0}, set_), 0);
    ASSERT_EQ(VZS_NEU(uint16_t{0}, int16_t{3}), set_);
    const int32_t e = add(20, 80, 100, 0, 0);
    for (int16_t offset : {0, 10, 20, 30, 40}) {
        std::vector<uint8_t> s = tick(offset);
        ASSERT_GT(VZS_SY4_NEU(set_, e, s.data()), 0);
    }
    plat_test::allocation_walk([] { strokes().clear(); }, [&] { return int64_t{VZS_LI4_ZCH(int16_t{3}, set_, e)}; },
                               [&](const plat_test::AllocStep& step, int64_t result) {
                                   if (step.guarded > 0) {
                                       EXPECT_NE(std::string(velk::guard_last_routine()).rfind("VZS_", 0), 0u);
                                   }
                                   EXPECT_TRUE(result == 1 || result == -1) << result;
                                   if (!step.refused) {
                                       EXPECT_EQ(result, 1);
                                   }
                                   EXPECT_EQ(VZS_SY4_INFO(int16_t{1}, set_, e), 5) << "symbols in use";
                               });
}

}  // namespace
