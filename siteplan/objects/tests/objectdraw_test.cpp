// Data objects drawing their held records in a 600 x 600 view of
// (0, 0)-(60, 60).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../../cad/tests/draw_fixture.h"
#include "../../present/tests/present_fixture.h"
#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "sitelib/objects.h"
#include "sitelib/objrecords.h"
#include "sitelib/plotrep.h"
#include "sitelib/settings.h"
#include "velk/le.h"

namespace {

const int16_t k0 = 0;

// Shared fixture: it gives the tests a 600 x 600 pixel view with a scale of 10 pixels a unit and
// keeps each recorded drawing call. Tests read the drawing back through points() and so compare in
// the same units as the records they store.
class SiteObjectDrawing : public present_test::PresentTest {
  protected:
    // The base fixture comes up first, then the object store and graphics kit are reset and the
    // kit is initialised before any view is set. The recorder goes in last, on an emptied call
    // list, so nothing from the setup counts as drawing.
    void SetUp() override {
        PresentTest::SetUp();
        sitelib::objects_reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        GRFAUS(int16_t{0}, 0.f, 0.f, 60.f, 60.f);
        cad_test::calls().clear();
        cad::set_draw_recorder(cad_test::record);
    }
    // Undoes SetUp in reverse: the recorder is detached before the resets, and the base fixture
    // goes down last.
    void TearDown() override {
        cad::set_draw_recorder(nullptr);
        gfxkit::reset();
        sitelib::objects_reset();
        PresentTest::TearDown();
    }
    // Joins the points of all recorded calls in drawing order and turns pixels back into units.
    // Pixel rows count downwards, so y is mirrored: pixel (300, 400) becomes (30, 20). The call
    // list is not emptied here, so a test that draws twice must clear it in between.
    static std::vector<std::pair<double, double>> points() {
        GR_POLMOD(int16_t{0});
        std::vector<std::pair<double, double>> out;
        for (const cad_test::Call& c : cad_test::calls())
            for (int i = 0; i < c.count(); ++i)
                out.emplace_back(c.points[static_cast<size_t>(2 * i)] / 10.0,
                                 (600 - c.points[static_cast<size_t>(2 * i + 1)]) / 10.0);
        return out;
    }
};

TEST_F(SiteObjectDrawing, TreeDrawsACircleOfHalfItsCrown) {
    const int32_t h = LP_BAMNEU(k0, k0);
    ASSERT_GT(h, 0);
    const auto tree = static_cast<int16_t>(h);
    // The record is filled by the read call, changed in place and written back, so the fields the
    // test does not touch keep their initial values.
    uint8_t t[sitelib::kTreeData];
    ASSERT_EQ(LP_BAMDINI(k0, tree, t), 0);
    velk::put_f32(t + 4, 4.0f);
    velk::put_f64(t + 34, 30.0);
    velk::put_f64(t + 42, 20.0);
    ASSERT_EQ(LP_BAMDSHR(k0, tree, t), 0);
    ASSERT_EQ(LP_DAOZCH(int16_t{-1}, tree), 0);
    const auto pts = points();
    ASSERT_GT(pts.size(), 8u);
    // A crown of 4.0 gives a radius of 2.0 about (30, 20). The tolerance of 0.15 leaves room for
    // rounding to whole pixels, which are 0.1 units wide.
    for (const auto& [x, y] : pts) EXPECT_NEAR(std::hypot(x - 30.0, y - 20.0), 2.0, 0.15);
    LP_DAOZU(k0, tree);
}

TEST_F(SiteObjectDrawing, GroupDrawsADiamondFromItsTop) {
    const int32_t h = LP_OBJNEU(k0, k0);
    ASSERT_GT(h, 0);
    const auto group = static_cast<int16_t>(h);
    uint8_t g[sitelib::kGroupData];
    ASSERT_EQ(LP_OBJDINI(k0, group, g), 0);
    velk::put_f64(g + 4, 30.0);
    velk::put_f64(g + 12, 30.0);
    ASSERT_EQ(LP_OBJDSHR(k0, group, g), 0);
    ASSERT_EQ(LP_DAOZCH(int16_t{-1}, group), 0);
    const auto pts = points();
    // Four corners plus the first one repeated to close the outline.
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_NEAR(pts.front().first, 30.0, 0.1);
    EXPECT_GT(pts.front().second, 30.0);
    EXPECT_EQ(pts.front(), pts.back());
    LP_DAOZU(k0, group);
}

}  // namespace

namespace {

// Builds an element of type 1 with code -32768; the fields not set here stay zero.
sitelib::LineElement corner(double x, double y) {
    sitelib::LineElement e{};
    e.code = -32768;
    e.type = 1;
    e.x = x;
    e.y = y;
    return e;
}

// A line of three points in memory: (10, 10), (20, 10), (20, 20).
int16_t three_points(int16_t layer_object) {
    const int32_t h = LP_LINNEU(k0, layer_object);
    EXPECT_GT(h, 0);
    const auto line = static_cast<int16_t>(h);
    // Element number 0 adds at the end, so the points are numbered 1 to 3 in this order.
    for (const auto& [x, y] : {std::pair{10.0, 10.0}, {20.0, 10.0}, {20.0, 20.0}})
        EXPECT_EQ(LP_LINESHR(k0, line, 0, corner(x, y)), 0);
    return line;
}

// Reads the 16-bit state word at byte 74 of the line's record in memory. The tests look at bit
// 0x10, which is set while the start mark is shown.
uint16_t line_state(int16_t line) {
    velk::addr32_t at = 0;
    EXPECT_GE(POZ_ZEIG(line, at), 0);
    return velk::get_le16(velk::from_addr<uint8_t>(at) + 74);
}

class SiteLineDrawing : public SiteObjectDrawing {};

TEST_F(SiteLineDrawing, WholeLineElementAndStartMark) {
    const int16_t line = three_points(k0);
    ASSERT_EQ(LP_DAOZCH(int16_t{-1}, line), 0);
    auto pts = points();
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_NEAR(pts[0].first, 10.0, 0.1);
    EXPECT_NEAR(pts[2].second, 20.0, 0.1);
    // Element 3 is the connection that ends at the third point.
    cad_test::calls().clear();
    ASSERT_EQ(LP_LINEZCH(int16_t{-1}, line, 3), 0);
    pts = points();
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_NEAR(pts[0].first, 20.0, 0.1);
    EXPECT_NEAR(pts[0].second, 10.0, 0.1);
    EXPECT_NEAR(pts[1].second, 20.0, 0.1);
    // No connection ends at the first point, so there is nothing to draw for element 1.
    EXPECT_EQ(LP_LINEZCH(int16_t{-1}, line, 1), -1);
    // State 2 shows the start mark, state 0 takes it away again.
    ASSERT_EQ(LP_DAOZCH(int16_t{2}, line), 0);
    EXPECT_NE(line_state(line) & 0x10, 0);
    ASSERT_EQ(LP_DAOZCH(k0, line), 0);
    EXPECT_EQ(line_state(line) & 0x10, 0);
    // A negative state takes it away too.
    ASSERT_EQ(LP_DAOZCH(int16_t{2}, line), 0);
    ASSERT_NE(line_state(line) & 0x10, 0);
    ASSERT_EQ(LP_DAOZCH(int16_t{-1}, line), 0);
    EXPECT_EQ(line_state(line) & 0x10, 0);
    LP_DAOZU(k0, line);
}

TEST_F(SiteLineDrawing, HandedOverElementLivesInTheConstructionDisplay) {
    alnbase::reset();
    LGR_INI(k0);
    // The line needs a layer object here, because a hand-over without one is refused with -1.
    const int16_t layer = static_cast<int16_t>(LP_SHINEU(k0));
    const int16_t line = three_points(layer);
    int16_t c1 = 3, c2 = 4;
    // With 1 the call sets the two colours, with 0 it reads them. Reading 3 and 4 back after the
    // hand-over shows that it leaves the current colours as they were.
    KON_FARBEN(int16_t{1}, c1, c2);
    cad_test::calls().clear();
    const int32_t number = KON_LP_LINDA(k0, k0, line, 3);
    ASSERT_GT(number, 0);
    EXPECT_EQ(points().size(), 2u);  // the element is drawn as it is added
    int16_t a = 0, b = 0;
    KON_FARBEN(k0, a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    // Erasing it from the display redraws the line and deletes both objects.
    cad_test::calls().clear();
    KON_LOSCH(int16_t{1}, static_cast<int16_t>(number));
    EXPECT_EQ(LP_DAOINFO(k0, line), screen::kPozUnknown);
    EXPECT_EQ(LP_SHIINFO(int16_t{1}, layer), screen::kPozUnknown);
    LGR_END(k0);
    alnbase::reset();
}

TEST_F(SiteLineDrawing, HandOverDrawsTheElementAndDeletesItsObjectsOnErase) {
    const int16_t layer = static_cast<int16_t>(LP_SHINEU(k0));
    ASSERT_GT(layer, 0);
    const int16_t line = three_points(layer);
    // A first argument of 2 is refused even though this line has a layer object.
    EXPECT_EQ(KON_LP_LINDA(int16_t{2}, k0, line, 0), -1);
    const int16_t loose = three_points(k0);
    EXPECT_EQ(KON_LP_LINDA(k0, k0, loose, 0), -1);  // no layer object
    LP_DAOZU(k0, loose);

    // Block layout: a 16-bit zero, the line at byte 2, the layer at byte 4 and the 32-bit element
    // number at byte 6. That makes 10 bytes, and a stated length of 9 draws nothing.
    uint8_t block[10];
    velk::put_le16(block, 0);
    velk::put_le16(block + 2, static_cast<uint16_t>(line));
    velk::put_le16(block + 4, static_cast<uint16_t>(layer));
    velk::put_le32(block + 6, 3);
    cad_test::calls().clear();
    KON_LP_HAND(int32_t{1}, block, int16_t{9});  // not a block of ours
    EXPECT_TRUE(points().empty());
    KON_LP_HAND(int32_t{1}, block, int16_t{10});
    EXPECT_EQ(points().size(), 2u);
    // Erasing draws the element and then the whole line again, and deletes
    // the objects it was handed.
    cad_test::calls().clear();
    KON_LP_HAND(int32_t{0}, block, int16_t{10});
    // Two points for the element plus three for the whole line.
    EXPECT_EQ(points().size(), 5u);
    EXPECT_EQ(LP_DAOINFO(k0, line), screen::kPozUnknown);
    EXPECT_EQ(LP_SHIINFO(int16_t{1}, layer), screen::kPozUnknown);
}

sitelib::LineElement at(int16_t type, double x, double y) {
    sitelib::LineElement e = corner(x, y);
    e.type = type;
    return e;
}

// Adds the elements in the order given. The caller deletes the line.
int16_t line_of(const std::vector<sitelib::LineElement>& es) {
    const auto line = static_cast<int16_t>(LP_LINNEU(k0, k0));
    EXPECT_GT(line, 0);
    for (const auto& e : es) EXPECT_EQ(LP_LINESHR(k0, line, 0, e), 0);
    return line;
}

// The buffer must hold the largest polygon, two doubles a point, before the call. It is then cut
// to the n points returned, so the vector's size is twice the point count.
std::vector<double> polygon_of(int16_t line) {
    std::vector<double> xy(2 * sitelib::kLineMaxPoints);
    int32_t n = 0;
    EXPECT_EQ(LP_LINKLPL2D(k0, line, xy.data(), n), 0);
    xy.resize(static_cast<size_t>(2 * n));
    return xy;
}

TEST_F(SiteLineDrawing, CurveRunsFollowTheirNeighbours) {
    const std::vector<sitelib::LineElement> run = {at(1, 0, 0),  at(1, 10, 0), at(6, 15, 2), at(8, 20, 5),
                                                   at(8, 25, 5), at(7, 30, 3), at(1, 40, 3)};
    const int16_t line = line_of(run);
    const std::vector<double> xy = polygon_of(line);
    // More than ten points from seven elements shows that the curve was divided into short pieces.
    ASSERT_GT(xy.size(), 20u);
    // The curve leaves (10, 0) along the straight before it and reaches
    // (30, 3) heading for (40, 3).
    ASSERT_DOUBLE_EQ(xy[2], 10.0);
    // The slope of the first curve piece, which must be nearly flat like the straight from (0, 0)
    // to (10, 0).
    EXPECT_LT(std::fabs(xy[5] - xy[3]) / (xy[4] - xy[2]), 0.1);
    // The polygon ends at (40, 3), so the curve's end is the last point but one.
    const size_t last = xy.size() / 2 - 2;  // the curve's last point
    ASSERT_DOUBLE_EQ(xy[2 * last], 30.0);
    EXPECT_LT(std::fabs(xy[2 * last + 1] - xy[2 * last - 1]) / (xy[2 * last] - xy[2 * last - 2]), 0.1);
    // A support point within 0.001 of the one before counts as none.
    std::vector<sitelib::LineElement> doubled = run;
    // Goes in right after (25, 5), about 0.0006 away. The polygon must then match the first one
    // exactly.
    doubled.insert(doubled.begin() + 5, at(8, 25.0005, 5.0003));
    const int16_t other = line_of(doubled);
    EXPECT_EQ(polygon_of(other), xy);
    LP_DAOZU(k0, line);
    LP_DAOZU(k0, other);
}

#pragma pack(push, 2)
// Passed by raw address, so the layout matters: packing to 2 puts x at byte 2, y at 10, best at 18
// and found at 26. Default alignment would move x to byte 8.
struct Search {
    int16_t state;
    double x, y, best;
    int32_t found;
};
#pragma pack(pop)

// Runs the search of one line on s, which is handed over as the address of its address. The result
// is 0 when the line becomes the best find and 1 when the earlier find stays.
int16_t own_search(int16_t line, Search& s) {
    velk::addr32_t a = velk::to_addr(&s);
    int16_t b = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{10270}, line, &a, &b));
}

// The area's edge is 0.4 - 0.2 = 0.2 farther away than the straight. That is within a point
// tolerance of 0.3, so the area wins, but beyond 0.1, so the straight does. Both orders are tried
// because the outcome must not depend on which line is searched first.
TEST_F(SiteLineDrawing, SearchPrefersTheLineAroundThePointWithinThePointTolerance) {
    // At 10 pixels a unit the pixel tolerance is 1.0. From (5, 5) the
    // straight lies 0.2 away; the area around the point has its edge 0.4
    // away.
    const int16_t straight = line_of({at(1, 0, 5.2), at(1, 10, 5.2)});
    const int16_t area = line_of({at(1, 4.6, 0), at(1, 20, 0), at(1, 20, 20), at(1, 4.6, 20), at(1, 4.6, 0)});
    struct Case {
        float point_tolerance;
        bool area_first;
        int16_t first, second;
    } const cases[] = {
        {0.3f, false, 0, 0},  // the area is not nearer by more than 0.3: it wins
        {0.1f, false, 0, 1},  // by more than 0.1: the straight stays
        {0.3f, true, 0, 1},
        {0.1f, true, 0, 0},
    };
    for (const Case& c : cases) {
        float p = c.point_tolerance;
        LAG_PTOLR(int16_t{2}, p);
        // A best distance of 1e20 lets the first line win in every case. The second search uses
        // the same s and so competes with what the first one left there.
        Search s{1, 5.0, 5.0, 1e20, 0};
        EXPECT_EQ(own_search(c.area_first ? area : straight, s), c.first) << p << c.area_first;
        EXPECT_EQ(s.state, 2);
        EXPECT_EQ(own_search(c.area_first ? straight : area, s), c.second) << p << c.area_first;
    }
    LP_DAOZU(k0, straight);
    LP_DAOZU(k0, area);
}

TEST_F(SiteLineDrawing, ElementCodesDrawOnePiecePerCodeChange) {
    std::vector<sitelib::LineElement> es = {at(1, 10, 10), at(1, 20, 10), at(1, 30, 10), at(1, 40, 10)};
    // Each code belongs to the connection ending at its point, so the three connections carry 5, 7
    // and 5. Drawn by code that makes three pieces; otherwise the line is one.
    const int16_t codes[] = {-32768, 5, 7, 5};
    for (size_t k = 0; k < es.size(); ++k) es[k].code = codes[k];
    const int16_t line = line_of(es);
    ASSERT_EQ(LP_DAOKODSHR(k0, line, int16_t{5}), 0);
    struct Case {
        int16_t flags;
        size_t pieces;
    } const cases[] = {{0, 1}, {1 | 16, 3}};  // no representation; code colours
    for (const Case& c : cases) {
        int16_t f = c.flags, source = 0;
        TDATFLG(int16_t{1}, f, source);
        cad_test::calls().clear();
        ASSERT_EQ(LP_DAOZCH(int16_t{1}, line), 0);
        GR_POLMOD(k0);
        size_t pieces = 0;
        // Calls with a single point are no line pieces and are left out.
        for (const cad_test::Call& call : cad_test::calls())
            if (call.count() >= 2) ++pieces;
        EXPECT_EQ(pieces, c.pieces) << c.flags;
    }
    // Drops the flags set in the loop, which this class's own SetUp and TearDown do not touch.
    sitelib::plotrep_reset();
    LP_DAOZU(k0, line);
}

}  // namespace
