// Lines of the site plan drawn in a 600 x 600 view of (0, 0)-(60, 60):
// polylines broken at pen-up marks, one segment of the current line with
// its width, runs of sections by their codes, the built-in drawer's current
// line, and area hatching.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "../../../cad/tests/draw_fixture.h"
#include "cad/cad.h"
#include "present_fixture.h"
#include "sitelib/colours.h"
#include "sitelib/files.h"
#include "sitelib/linedraw.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "block/mdb.h"
#include "velk/le.h"
#include "sitelib/objdraw.h"
#include "sitelib/plotrep.h"
#include "sitelib/present_services.h"
#include "sitelib/settings.h"

using namespace present_test;

namespace {

// The fixture gives the tests a view of 10 pixels per unit with pixel rows counted from the top:
// (10, 10) becomes (100, 500), and a line at height y lies on row 600 - 10 * y. Drawing goes to a
// recorder instead of a screen, and the tests compare the recorded points and attribute bytes.
class LineDrawing : public PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        sitelib::store_reset();
        sitelib::plotrep_reset();
        sitelib::objdraw_reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        // The pixel rectangle and the section of the plan it shows are both set here; the pixel
        // numbers expected in the tests depend on this pair.
        int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        GRFAUS(int16_t{0}, 0.f, 0.f, 60.f, 60.f);
        cad_test::calls().clear();
        cad::set_draw_recorder(cad_test::record);
    }
    void TearDown() override {
        cad::set_draw_recorder(nullptr);
        gfxkit::reset();
        sitelib::store_reset();
        sitelib::objdraw_reset();
        PresentTest::TearDown();
    }
    // Hands over what was recorded since the last call and empties the list, so a second call sees
    // new drawing alone. GR_POLMOD(0) comes before the copy so that a polyline still being
    // gathered is in it.
    static std::vector<cad_test::Call> drawn() {
        GR_POLMOD(int16_t{0});
        std::vector<cad_test::Call> out = cad_test::calls();
        cad_test::calls().clear();
        return out;
    }
    // The attribute bytes a line gets after the attribute call.
    static std::array<uint8_t, 4> attr_after(int16_t width, int16_t style, int16_t colour) {
        // Finds the bytes by drawing a short probe line and reading the last recorded call; the
        // list is put back afterwards, so the probe does not count as drawing. The attributes
        // given to GRATTR stay set, though, and a test that draws next must set its own. Below,
        // byte 0 is compared for the colour and byte 2 for the width.
        GR_POLMOD(int16_t{0});
        const std::vector<cad_test::Call> keep = cad_test::calls();
        cad_test::calls().clear();
        GRATTR(width, style, colour);
        LGR_LINIE(1.0, 1.0, 2.0, 2.0);
        GR_POLMOD(int16_t{0});
        const cad_test::Call c = cad_test::calls().back();
        cad_test::calls() = keep;
        return {c.attr[0], c.attr[1], c.attr[2], c.attr[3]};
    }
};

// A line work area of straight elements without points, each with a code
// of its own; element k ends at polygon point k.
sitelib::LineWork sections(int16_t line_code, const std::vector<int16_t>& codes) {
    // The position "at" counts words from 1, hence the index at - 1. An element takes two words,
    // its packed word and its code, starting at word 6: with four codes the elements start at 6,
    // 8, 10 and 12, the closing zero is word 14, and word_count is 14.
    sitelib::LineWork w{};
    w.words[2] = line_code;
    int16_t at = 6;
    for (size_t k = 0; k < codes.size(); ++k) {
        int16_t word = 0;
        KPOLYE(word, int16_t{1}, int16_t{0}, int16_t{1}, int16_t{0}, int16_t{0});
        w.words[at - 1] = word;
        w.words[at] = codes[k];
        w.element_start[k] = at;
        w.element_end[k] = static_cast<int16_t>(k + 1);
        at = static_cast<int16_t>(at + 2);
    }
    w.words[at - 1] = 0;
    w.word_count = at;
    w.element_count = static_cast<int16_t>(codes.size());
    return w;
}

TEST_F(LineDrawing, PenUpMarkSplitsThePolyline) {
    // The mark takes a point's place in the array and is counted, so five points are passed for
    // two lines of two points.
    const double pts[] = {10, 10, 20, 10, sitelib::kPenUp, 0, 30, 30, 40, 30};
    GR_POLMOD(int16_t{1});
    POLZEI32(pts, int16_t{5}, int16_t{-1});
    GR_POLMOD(int16_t{-1});
    const auto calls = drawn();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].points, (std::vector<int32_t>{100, 500, 200, 500}));
    EXPECT_EQ(calls[1].points, (std::vector<int32_t>{300, 300, 400, 300}));
    // With a count of 0 the array is not drawn from, although it holds points.
    POLZEI32(pts, int16_t{0}, int16_t{-1});
    EXPECT_TRUE(drawn().empty());
}

TEST_F(LineDrawing, WideSegmentOfTheCurrentLineThenWidthZero) {
    const auto two = attr_after(int16_t{2}, int16_t{-1}, int16_t{-1});
    const auto zero = attr_after(int16_t{0}, int16_t{-1}, int16_t{-1});
    // If both widths gave the same byte, the comparisons below would prove nothing.
    ASSERT_NE(two[2], zero[2]);
    GRATTR(int16_t{0}, int16_t{-1}, int16_t{-1});
    PLOTLIN32(int16_t{3}, 10.0, 10.0, 20.0, 20.0, int16_t{2});
    // Drawn without a new GRATTR: it must have width 0 again, which shows that the wide segment
    // before it does not leave its width behind.
    LGR_LINIE(30.0, 30.0, 40.0, 40.0);
    const auto calls = drawn();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].attr[2], two[2]);
    EXPECT_EQ(calls[0].attr[0], attr_after(int16_t{-1}, int16_t{-1}, sitelib::kColourEmphasis)[0]);
    EXPECT_EQ(calls[1].attr[2], zero[2]);
}

// Codes 5, 5, 7 after the start: two runs. In state 2 the current line's
// run of another code than its own is drawn in colour 7.
TEST_F(LineDrawing, SectionsOfOneCodeMakeOneRun) {
    // The first element ends at the first point and so covers no stretch; its code 5 adds no run.
    // Elements two and three join points 1 to 3, the fourth joins points 3 and 4. The runs share
    // the point (30, 10), so pixel (300, 500) ends one and begins the next.
    sitelib::LineWork w = sections(5, {5, 5, 5, 7});
    const double pts[] = {10, 10, 20, 10, 30, 10, 40, 10};
    sitelib::PolygonHeader h{4, 3, 0, 3, 5};
    int16_t current = 3;
    P_ACT(int16_t{1}, current);
    const int16_t layer = 1, unused = 0;
    EXPECT_EQ(POLML_WC(int16_t{2}, unused, w, h, pts, layer), 1);
    const auto calls = drawn();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].points, (std::vector<int32_t>{100, 500, 200, 500, 300, 500}));
    EXPECT_EQ(calls[1].points, (std::vector<int32_t>{300, 500, 400, 500}));
    EXPECT_EQ(calls[0].attr[0], attr_after(-1, -1, sitelib::kColourEmphasis)[0]);
    EXPECT_EQ(calls[1].attr[0], attr_after(-1, -1, 7)[0]);
}

TEST_F(LineDrawing, CurrentLineOnceLastAndEmphasised) {
    int16_t layer = 2;
    const uint8_t any = 0;
    const int16_t file = MDVERW(int16_t{1}, int16_t{101}, layer, any);
    ASSERT_GT(file, 0);
    std::vector<int16_t> records;
    for (int i = 0; i < 3; ++i) {
        // Three upright lines at x = 10, 15 and 20, that is at pixel columns 100, 150 and 200; the
        // column tells below which line a call belongs to.
        const double pts[] = {10.0 + 5 * i, 10, 10.0 + 5 * i, 20};
        sitelib::PolygonHeader h{};
        h.point_count = 2;
        int16_t record = 0;
        ASSERT_GE(PPOL_SHR_WC(int16_t{0}, file, record, h, pts, int16_t{7}), 0);
        records.push_back(record);
    }
    // The line stored first is made the current one, so drawing in the order of storing would not
    // put it last.
    P_ACT(int16_t{1}, records[0]);
    int16_t active = 2;
    LAG_ISCHI(int16_t{2}, active);
    // Taken before the drawing under test, because the probe changes the attributes; the list is
    // then cleared for the count of calls.
    const uint8_t emphasis = attr_after(-1, -1, sitelib::kColourEmphasis)[0];
    cad_test::calls().clear();
    int16_t flag = 0;
    LIN_ZEI_SCH(int16_t{2}, flag, layer);
    const auto calls = drawn();
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back().points[0], 100);
    EXPECT_EQ(calls.back().attr[0], emphasis);
    // The order of the two other lines is left open; what counts is that neither is the current
    // line nor has its colour.
    for (size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_NE(calls[i].points[0], 100);
        EXPECT_NE(calls[i].attr[0], emphasis);
    }
    // A layer number unchanged on return means the redraw goes on; the next test shows the negated
    // one.
    EXPECT_EQ(layer, 2);
}

// With every block of the block memory taken, the layer's polygon file
// cannot be opened (-226): the drawer negates its layer, which ends the
// redraw, and draws nothing.
TEST_F(LineDrawing, FullBlockMemoryEndsTheRedraw) {
    int16_t layer = 3;
    const uint8_t any = 0;
    const int16_t file = MDVERW(int16_t{1}, int16_t{101}, layer, any);
    ASSERT_GT(file, 0);
    const double pts[] = {10, 10, 20, 20};
    sitelib::PolygonHeader h{};
    h.point_count = 2;
    int16_t record = 0;
    ASSERT_GE(PPOL_SHR_WC(int16_t{0}, file, record, h, pts, int16_t{7}), 0);
    // The file is closed again so that the drawer has to open it itself, which needs room in the
    // block memory.
    ASSERT_EQ(MDVERW(int16_t{9}, int16_t{101}, layer, any), 0);

    const int16_t set = BLKDAUF(int16_t{0}, "", 0);
    ASSERT_GT(set, 0);
    int16_t added = 0;
    // Takes blocks of the largest 16-bit size until a request fails. The bound on i keeps the loop
    // finite, and the check after it makes sure that it ended with the full-memory code and not
    // with another failure.
    for (int i = 1; i <= 32767 && (added = BLKNEU(set, int16_t{32767}, int16_t{0})) > 0; ++i) {}
    ASSERT_EQ(added, -226);
    script("<Enter>");  // the message that the data do not fit
    int16_t flag = 0;
    LIN_ZEI_SCH(int16_t{1}, flag, layer);
    EXPECT_EQ(layer, -3);
    EXPECT_TRUE(drawn().empty());
}

// ---- area hatching ----

// The hatch lines by their pixel row: the pieces drawn on each.
std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> rows(const std::vector<cad_test::Call>& calls) {
    // Takes the row from a call's first point and the piece from its first and last x, so it suits
    // level lines alone. The smaller x comes first whichever way the line was drawn, and pieces
    // stay in the order of drawing.
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> out;
    for (const cad_test::Call& c : calls) {
        if (c.count() < 2) continue;
        const int32_t a = c.points[0], b = c.points[static_cast<size_t>(2 * c.count() - 2)];
        out[c.points[1]].emplace_back(std::min(a, b), std::max(a, b));
    }
    return out;
}

// The points are x, y pairs, so the count is half the vector's size. (dx, dy) is the direction of
// the hatch lines, along x unless a test gives another.
void hatch(int16_t options, const std::vector<double>& pts, double spacing, double dx = 1.0, double dy = 0.0) {
    const auto n = static_cast<int32_t>(pts.size() / 2);
    const int16_t style = 1;
    LIN_SSHRAF32(options, pts.data(), n, spacing, dx, dy, style);
}

TEST_F(LineDrawing, HatchLinesAreCentredInTheArea) {
    hatch(0, {10, 10, 20, 10, 20, 20, 10, 20}, 3.0);
    const auto r = rows(drawn());
    // y = 10.5, 13.5, 16.5, 19.5
    ASSERT_EQ(r.size(), 4u);
    for (const int32_t row : {495, 465, 435, 405}) {
        ASSERT_EQ(r.count(row), 1u) << row;
        EXPECT_EQ(r.at(row), (std::vector<std::pair<int32_t, int32_t>>{{100, 200}})) << row;
    }
}

TEST_F(LineDrawing, VertexOnAHatchLineNeitherSplitsNorDoubles) {
    std::vector<double> diamond{15, 10, 20, 15, 15, 20, 10, 15};
    const std::vector<double> given = diamond;
    hatch(0, diamond, 5.0);
    const auto r = rows(drawn());
    // Two edges meet at either vertex, so the line could count a crossing twice there or miss it.
    // One piece from 100 to 200 is expected, with a pixel of tolerance because the nudge may shift
    // the ends.
    ASSERT_EQ(r.count(450), 1u);  // y = 15 through the left and right vertices
    ASSERT_EQ(r.at(450).size(), 1u);
    EXPECT_NEAR(r.at(450)[0].first, 100, 1);
    EXPECT_NEAR(r.at(450)[0].second, 200, 1);
    EXPECT_EQ(diamond, given);  // only copies are nudged
}

TEST_F(LineDrawing, HoleInterruptsTheHatchLines) {
    // With option 256 the array holds several rings, and a pair (0, 5) stands before the four
    // corners of each: the outer square 1 to 29, then the hole 10 to 20.
    const std::vector<double> rings{0, 5, 1, 1, 29, 1, 29, 29, 1, 29, 0, 5, 10, 10, 20, 10, 20, 20, 10, 20};
    hatch(256, rings, 3.0);
    const auto r = rows(drawn());
    // This line passes below the hole and stays whole; the one at y = 13.5 crosses it and loses
    // the stretch from 100 to 200.
    EXPECT_EQ(r.at(600 - 45), (std::vector<std::pair<int32_t, int32_t>>{{10, 290}}));  // y = 4.5
    auto through = r.at(600 - 135);                                                    // y = 13.5
    // Sorted because the test does not fix the order in which the two pieces are drawn.
    std::sort(through.begin(), through.end());
    EXPECT_EQ(through, (std::vector<std::pair<int32_t, int32_t>>{{10, 100}, {200, 290}}));
}

TEST_F(LineDrawing, BelowAPixelTheAreaIsFilledDensely) {
    const std::vector<double> square{10, 10, 12, 10, 12, 12, 10, 12};
    for (const int16_t options : {int16_t{0}, int16_t{512}}) {
        // A spacing of 0.01 is a tenth of a pixel here. The slanting direction (0.6, 0.8) is
        // passed on purpose: the dense fill does not follow it but runs along x, or along y with
        // option 512.
        hatch(options, square, 0.01, 0.6, 0.8);
        const auto calls = drawn();
        ASSERT_GT(calls.size(), 10u);
        for (const cad_test::Call& c : calls) {
            const size_t last = static_cast<size_t>(2 * c.count() - 2);
            if (options == 0)
                EXPECT_EQ(c.points[1], c.points[last + 1]);  // along x
            else
                EXPECT_EQ(c.points[0], c.points[last]);  // along y
        }
    }
}

TEST_F(LineDrawing, HatchOutsideTheViewDrawsNothing) {
    hatch(0, {100, 100, 110, 100, 110, 110, 100, 110}, 1.0);
    EXPECT_TRUE(drawn().empty());
    hatch(0, {10, 10, 20, 10}, 1.0);  // fewer than three points
    EXPECT_TRUE(drawn().empty());
}

// A comb of 30 teeth: the line at y = 5.5 crosses it 60 times; the first 50
// crossings found (the left 25 teeth) are drawn, in order.
TEST_F(LineDrawing, HatchKeepsTheFirstFiftyCrossings) {
    std::vector<double> comb{0, -1};
    for (int k = 0; k < 30; ++k) {
        comb.insert(comb.end(), {0.5 + k, 10.0, 1.0 + k, 0.0});
    }
    comb.insert(comb.end(), {30, -1});
    hatch(0, comb, 2.0);
    const auto r = rows(drawn());
    ASSERT_EQ(r.count(600 - 55), 1u);
    auto pieces = r.at(600 - 55);
    EXPECT_EQ(pieces.size(), 25u);
    // The 25th tooth is left at x = 24.725, about pixel 247, so a piece from the far teeth would
    // break the bound.
    for (const auto& [a, b] : pieces) EXPECT_LT(b, 260);
}

// ---- the symbol step of the function polygon ----

std::vector<uint8_t> function_polygon(const std::vector<std::pair<double, double>>& corners) {
    // Builds the packed record: a 16-bit point count, x and y as doubles from byte 2 on, and the
    // bounding box as smallest x, smallest y, largest x, largest y at its own offset. The first
    // corner is repeated to close the ring, so four corners give a count of 5; the corner list
    // must not be empty.
    std::vector<uint8_t> p(sitelib::kFunctionPolygonSize, 0);
    std::vector<std::pair<double, double>> v = corners;
    v.push_back(corners.front());
    velk::put_le16(p.data(), static_cast<uint16_t>(v.size()));
    // The box starts inside out, so the first corner replaces all four values.
    double box[4] = {1e10, 1e10, -1e10, -1e10};
    for (size_t k = 0; k < v.size(); ++k) {
        velk::put_f64(p.data() + 2 + 16 * k, v[k].first);
        velk::put_f64(p.data() + 2 + 16 * k + 8, v[k].second);
        box[0] = std::min(box[0], v[k].first), box[1] = std::min(box[1], v[k].second);
        box[2] = std::max(box[2], v[k].first), box[3] = std::max(box[3], v[k].second);
    }
    for (int i = 0; i < 4; ++i) velk::put_f64(p.data() + sitelib::kAtFunctionPolygonBox + 8 * i, box[i]);
    return p;
}

TEST_F(LineDrawing, PointsInAFunctionPolygon) {
    // An L: the square 0..10 without its north-east quarter.
    const auto l = function_polygon({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}});
    struct Case {
        double x, y;
        bool inside;
    };
    // (7, 7) lies within the bounding box but in the missing quarter, so a test of the box alone
    // would fail it. (0, 2) is on the left edge and counts as inside.
    for (const Case& c : {Case{2, 2, true}, Case{7, 2, true}, Case{2, 7, true}, Case{7, 7, false}, Case{0, 2, true},
                          Case{11, 2, false}, Case{2, -1, false}})
        EXPECT_EQ(sitelib::point_in_function_polygon(c.x, c.y, l.data()), c.inside) << c.x << " " << c.y;
}

TEST_F(LineDrawing, SymbolsInsideThePolygonAreDeleted) {
    int16_t layer = 2;
    const uint8_t any = 0;
    const int16_t file = MDVERW(int16_t{1}, int16_t{6}, layer, any);
    ASSERT_GT(file, 0);
    std::vector<int16_t> records;
    // The first and third symbols lie in the square used below, the second outside it.
    for (const auto& [x, y] : {std::pair{12.0, 12.0}, std::pair{30.0, 30.0}, std::pair{14.0, 15.0}}) {
        sitelib::SymbolRecord s{};
        SYMB_INI(s);
        s.number = 1;
        s.x = x, s.y = y;
        int16_t record = 0;
        ASSERT_GE(SYMB_SHR32(int16_t{0}, file, record, int16_t{3}, s), 0);
        records.push_back(record);
    }
    LAG_ISCHI(int16_t{2}, layer);
    // The current symbol is one of those to be deleted, so its number must be given up too.
    SYMB_IAKT(int16_t{2}, records[2]);
    const auto square = function_polygon({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    SYM_POL_FKT(int16_t{1}, int16_t{1}, square.data());  // drawn only
    EXPECT_EQ(MDB_INFO(int16_t{1}, file), 3);
    SYM_POL_FKT(int16_t{2}, int16_t{1}, square.data());
    EXPECT_EQ(MDB_INFO(int16_t{1}, file), 1);
    // Starts at -1 so that the 0 expected below has to come from the call.
    int16_t current = -1;
    SYMB_IAKT(int16_t{1}, current);
    EXPECT_EQ(current, 0);
    // The symbol outside can still be read under its old record number, so the one record left is
    // the right one.
    int16_t mode = 0, record = records[1], code = 0;
    sitelib::SymbolRecord left{};
    EXPECT_EQ(SYMB_LES32(mode, file, record, code, left), 0);
}

}  // namespace
