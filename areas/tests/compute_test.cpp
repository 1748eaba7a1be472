// Area computation: closing of open lines, the point list, rounding of the
// coordinates, the sign of the running sense and circular-arc segments.
#include <cmath>
#include <map>
#include <vector>

#include "../src/compute.h"
#include "areas_fixture.h"
#include "sitelib/lines.h"
#include <memory>

using namespace areas_test;
using flaeche::Element;

namespace {

std::map<int32_t, double> g_heights;
int16_t heights(int32_t point, double& z) {
    const auto it = g_heights.find(point);
    if (it == g_heights.end()) return -1;
    z = it->second;
    return 0;
}

// Point elements on consecutive polygon vertices, numbered 101, 102, ...
std::vector<Element> points_line(int n) {
    std::vector<Element> e;
    for (int i = 0; i < n; ++i) {
        Element p;
        p.has_point = true;
        p.point = 101 + i;
        p.vertex = i;
        e.push_back(p);
        g_heights[101 + i] = 0.0;
    }
    return e;
}

struct PointRec {
    int16_t key, kind;
    int32_t point;
    double v1, v2, v3;
};
PointRec read(int16_t table, int16_t n) {
    uint8_t b[32] = {};
    EXPECT_GT(STB_LES(table, n, velk::to_addr(b)), 0);
    return {velk::get_i16(b),     velk::get_i16(b + 6),  velk::get_i32(b + 2),
            velk::get_f64(b + 8), velk::get_f64(b + 16), velk::get_f64(b + 24)};
}

const int16_t kNoRounding[6] = {9, 9, 9, 1, 1, 1};

class Compute : public Folder {};

TEST_F(Compute, OpenLineClosedForAreaListsOnlyItsConnections) {
    // A(0,0) B(0,4) C(3,0): clockwise (easting right, northing up).
    std::vector<double> xy = {0, 0, 0, 4, 3, 0};
    auto e = points_line(3);
    g_heights[102] = 3.0;  // B is 3 m higher: slope of A-B is 5
    int16_t points = 0;
    flaeche::Results r;
    ASSERT_EQ(flaeche::compute_line(kNoRounding, e, xy, false, heights, points, r), 0);
    EXPECT_DOUBLE_EQ(r.area, 6.0);
    EXPECT_EQ(r.sign, 0);
    EXPECT_DOUBLE_EQ(r.perimeter, 4.0 + 5.0 + 3.0);
    EXPECT_DOUBLE_EQ(r.slope_perimeter, 5.0 + std::sqrt(34.0) + 3.0);
    ASSERT_EQ(STB_INFO(points, int16_t{7}), 3);  // start record, A-B, B-C
    const PointRec start = read(points, 1), ab = read(points, 2), bc = read(points, 3);
    EXPECT_EQ(start.key, 0);
    EXPECT_EQ(start.point, 101);
    EXPECT_DOUBLE_EQ(start.v1, 6.0);
    EXPECT_DOUBLE_EQ(start.v2, 6.0);
    EXPECT_EQ(ab.point, 102);
    EXPECT_EQ(ab.kind, 1);
    EXPECT_DOUBLE_EQ(ab.v1, 4.0);
    EXPECT_DOUBLE_EQ(ab.v2, 5.0);
    EXPECT_EQ(bc.point, 103);
    EXPECT_DOUBLE_EQ(bc.v1, 5.0);
    STB_ZU(k0, points);
}

TEST_F(Compute, TooFewPointsAndMissingHeight) {
    std::vector<double> two = {0, 0, 1, 1};
    int16_t points = 0;
    flaeche::Results r;
    EXPECT_EQ(flaeche::compute_line(kNoRounding, points_line(2), two, false, heights, points, r), -2);
    STB_ZU(k0, points);
    std::vector<double> three = {0, 0, 0, 4, 3, 0};
    auto e = points_line(3);
    g_heights.erase(103);
    EXPECT_EQ(flaeche::compute_line(kNoRounding, e, three, false, heights, points, r), -4);
    STB_ZU(k0, points);
}

TEST_F(Compute, AnticlockwiseNegativeUnlessAbsolute) {
    const std::vector<double> ccw = {0, 0, 10, 0, 10, 5, 0, 5};
    for (bool absolute : {false, true}) {
        std::vector<double> xy = ccw;
        int16_t points = 0;
        flaeche::Results r;
        ASSERT_EQ(flaeche::compute_line(kNoRounding, points_line(4), xy, absolute, heights, points, r), 0);
        EXPECT_EQ(r.sign, 1);
        EXPECT_DOUBLE_EQ(r.area, absolute ? 50.0 : -50.0);
        EXPECT_DOUBLE_EQ(r.perimeter, 30.0);
        STB_ZU(k0, points);
    }
}

TEST_F(Compute, CoordinatesRoundedGeodeticOrCommercial) {
    // A triangle whose area is b*h/2 with the base along the easting axis:
    // the rounded easting of the tip does not matter, that of C does.
    struct Case {
        int16_t method;
        double x, want;
    } cases[] = {{1, 123.445, 123.44}, {1, 123.455, 123.46}, {0, 123.445, 123.45}};
    for (const Case& c : cases) {
        std::vector<double> xy = {0, 0, 0, 10, c.x, 0};
        const int16_t rounding[6] = {2, 9, 9, c.method, 1, 1};
        int16_t points = 0;
        flaeche::Results r;
        ASSERT_EQ(flaeche::compute_line(rounding, points_line(3), xy, false, heights, points, r), 0);
        EXPECT_DOUBLE_EQ(xy[4], c.want) << c.x;
        EXPECT_NEAR(r.area, c.want * 10.0 / 2.0, 1e-9) << c.x;
        STB_ZU(k0, points);
    }
}

TEST_F(Compute, ArcKindsOnOneChordGiveOppositeSegments) {
    int16_t st = 0;
    const double a = FLB_SEGMENT(k0, 0.0, 0.0, 10.0, 0.0, -5.0, st);  // kind 2: shorter, negative radius
    EXPECT_EQ(st, 0);
    const double b = FLB_SEGMENT(k0, 0.0, 0.0, 10.0, 0.0, 5.0, st);  // kind 4
    EXPECT_NEAR(a, -M_PI * 25.0 / 2.0, 1e-9);
    EXPECT_NEAR(b, M_PI * 25.0 / 2.0, 1e-9);
    EXPECT_NEAR(FLB_BOGENLAENGE(k0, 0.0, 0.0, 10.0, 0.0, 5.0, st), M_PI * 5.0, 1e-9);
    EXPECT_NEAR(FLB_SEGMENT(k1, 0.0, 0.0, 6.0, 0.0, 5.0, st) + FLB_SEGMENT(k0, 0.0, 0.0, 6.0, 0.0, 5.0, st),
                M_PI * 25.0, 1e-9);
    FLB_SEGMENT(k0, 0.0, 0.0, 1.0, 0.0, 1e-6, st);
    EXPECT_EQ(st, -2);
    FLB_SEGMENT(int16_t{2}, 0.0, 0.0, 1.0, 0.0, 1.0, st);
    EXPECT_EQ(st, -1);

    // A half disc: the straight chord back closes an arc of kind 4 from
    // (10,0) to (0,0) through the north: a clockwise run, area +pi*25/2.
    std::vector<double> xy = {0, 0, 10, 0, 0, 0};
    std::vector<Element> e = points_line(3);
    e[2].kind = 4;
    e[2].radius = 5.0;
    double area = 0.0;
    ASSERT_EQ(flaeche::polygon_area(e, xy, area), 0);
    EXPECT_NEAR(area, M_PI * 25.0 / 2.0, 1e-9);
    e[2].kind = 2;
    ASSERT_EQ(flaeche::polygon_area(e, xy, area), 0);
    EXPECT_NEAR(area, -M_PI * 25.0 / 2.0, 1e-9);
}

TEST_F(Compute, ClosureTest) {
    const double closed[] = {0, 0, 5, 0, 5, 5, 0.000001, 0};
    const double open[] = {0, 0, 5, 0, 5, 5, 0.0001, 0};
    const double two[] = {0, 0, 0, 0};
    struct Case {
        int16_t test;
        int32_t n;
        const double* xy;
        int16_t want;
    } cases[] = {{1, 4, closed, 0}, {1, 4, open, 1}, {1, 2, two, 1}, {0, 4, open, 0}, {2, 4, open, -1}};
    for (const Case& c : cases) {
        int16_t st = 9;
        FLB_POL_GESCHL(k0, c.test, c.n, c.xy, st);
        EXPECT_EQ(st, c.want);
    }
}

}  // namespace

namespace {

// Element lists as the site plan keeps them: code word, point reference
// (two words) and for arcs the radius as a 32-bit float in two words.
TEST_F(Compute, LineDefinitionDecodedToElements) {
    auto w = std::make_unique<sitelib::LineWork>();
    std::memset(w.get(), 0, sizeof(sitelib::LineWork));
    int16_t at = 6;
    auto add = [&](int16_t type, int32_t point, float radius, int16_t end) {
        w->element_start[w->element_count] = at;
        w->element_end[w->element_count] = end;
        ++w->element_count;
        int16_t code = 0;
        KPOLYE(code, type, int16_t{1}, int16_t{0}, int16_t{0}, int16_t{0});
        w->words[at++ - 1] = code;
        w->words[at++ - 1] = static_cast<int16_t>(point & 0xFFFF);
        w->words[at++ - 1] = static_cast<int16_t>(point >> 16);
        if (type >= 2 && type <= 5) {
            std::memcpy(&w->words[at - 1], &radius, 4);
            at += 2;
        }
    };
    add(1, 70000, 0.0f, 1);
    add(4, 70001, 5.0f, 9);
    add(1, 70002, 0.0f, 10);
    w->word_count = at;
    std::vector<Element> e;
    ASSERT_EQ(flaeche::elements_of(*w, 10, e), 0);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].point, 70000);
    EXPECT_EQ(e[1].kind, 4);
    EXPECT_EQ(e[1].vertex, 8);
    EXPECT_FLOAT_EQ(static_cast<float>(e[1].radius), 5.0f);
    EXPECT_EQ(e[2].vertex, 9);
    // Damaged lists: an element end beyond the polygon, a start beyond the words.
    EXPECT_EQ(flaeche::elements_of(*w, 9, e), -4);
    w->element_start[2] = static_cast<int16_t>(at + 5);
    EXPECT_EQ(flaeche::elements_of(*w, 10, e), -4);
}

TEST_F(Compute, ArcSmallPointsGiveWayToTheExactSegment) {
    // A half disc whose arc the polygon approximates by small points: the
    // area is that of the exact segment, not of the approximation.
    std::vector<double> xy = {0, 0, 10, 0};
    for (int k = 1; k < 8; ++k) {
        const double phi = -M_PI * k / 8.0;  // south of the chord
        xy.push_back(5.0 + 5.0 * std::cos(phi));
        xy.push_back(5.0 * std::sin(phi));
    }
    xy.push_back(0);
    xy.push_back(0);
    std::vector<Element> e = points_line(2);
    Element arc;
    arc.has_point = true;
    arc.kind = 4;
    arc.radius = 5.0;
    arc.vertex = static_cast<int32_t>(xy.size() / 2 - 1);
    e.push_back(arc);
    double area = 0.0;
    ASSERT_EQ(flaeche::polygon_area(e, xy, area), 0);
    EXPECT_NEAR(area, M_PI * 25.0 / 2.0, 1e-9);
}

}  // namespace
