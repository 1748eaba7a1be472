// Point relations, distance reductions and plane intersections.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "survey/angles.h"
#include "survey/intersect.h"
#include "survey/relations.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Easting first, then northing. p() hands out the address of e, and n is reached as the next
// double, so the order of the two fields must stay.
struct Pt {
    double e, n;
    const double* p() const { return &e; }
    double* p() { return &e; }
};
// Padding would put p()[1] somewhere other than n; the build stops here instead.
static_assert(sizeof(Pt) == 2 * sizeof(double));

// One table serves five predicates; kind picks the call and the columns it reads. Directions count
// clockwise from north in radians, so pi/2 is east.
TEST(PointRelations, EdgeCases) {
    enum Kind { kLine3, kOnLine, kBetween, kInSector, kSide };
    struct Case {
        const char* what;
        Kind kind;
        int16_t mode;
        Pt q, a, b, c;  // the points the predicate takes; r (on line) in c.e
        int32_t expected;
    };
    // In the kBetween rows the foot of q on the line a-b decides: (5, 3) has its foot at (5, 0),
    // between (0, 0) and (10, 0), and gives 1. Mode 0 counts the ends in, mode 1 leaves them out.
    // In the kSide rows the sides are seen looking from a to b; mode 1 asks for left, mode 2 for
    // right, and a point on the extension is neither.
    const Case cases[] = {
        {"vertical line", kLine3, 0, {0, 0}, {0, 5}, {0, 9}, {}, 1},
        {"corner", kLine3, 0, {0, 0}, {1, 0}, {0, 1}, {}, 0},
        {"two coincide", kLine3, 0, {1, 1}, {1, 1}, {7, 3}, {}, 1},
        {"slope line", kLine3, 0, {0, 0}, {2, 1}, {6, 3}, {}, 1},
        {"east ahead", kOnLine, 0, {5, 0}, {0, 0}, {}, {kPi / 2, 0}, 1},
        {"east behind", kOnLine, 0, {-5, 0}, {0, 0}, {}, {kPi / 2, 0}, 1},
        {"west ahead", kOnLine, 0, {-5, 0}, {0, 0}, {}, {3 * kPi / 2, 0}, 1},
        {"west behind", kOnLine, 0, {5, 0}, {0, 0}, {}, {3 * kPi / 2, 0}, 1},
        {"off the line", kOnLine, 0, {5, 1}, {0, 0}, {}, {kPi / 2, 0}, 0},
        {"on the point", kOnLine, 0, {0, 0}, {0, 0}, {}, {1.0, 0}, 1},
        {"foot inside", kBetween, 1, {5, 3}, {0, 0}, {10, 0}, {}, 1},
        {"end, mode 0", kBetween, 0, {10, 0}, {0, 0}, {10, 0}, {}, 1},
        {"end, mode 1", kBetween, 1, {10, 0}, {0, 0}, {10, 0}, {}, 0},
        {"beyond", kBetween, 0, {12, 1}, {0, 0}, {10, 0}, {}, 0},
        {"before", kBetween, 0, {-2, 1}, {0, 0}, {10, 0}, {}, 0},
        {"foot on an end", kBetween, 1, {0, 4}, {0, 0}, {10, 0}, {}, 0},
        {"one point line", kBetween, 0, {3, 3}, {3, 3}, {3, 3}, {}, 1},
        {"one point line, mode 1", kBetween, 1, {3, 3}, {3, 3}, {3, 3}, {}, 0},
        {"inside the sector", kInSector, 0, {5, 5}, {0, 0}, {0, 10}, {10, 0}, 1},
        {"outside the sector", kInSector, 0, {-5, 5}, {0, 0}, {0, 10}, {10, 0}, 0},
        {"collinear behind M", kInSector, 0, {0, -3}, {0, 0}, {0, 10}, {10, 0}, 1},
        {"left", kSide, 1, {-1, 5}, {0, 0}, {0, 10}, {}, 1},
        {"not right", kSide, 2, {-1, 5}, {0, 0}, {0, 10}, {}, 0},
        {"right", kSide, 2, {1, 5}, {0, 0}, {0, 10}, {}, 1},
        {"on the extension", kSide, 1, {0, 20}, {0, 0}, {0, 10}, {}, 0},
        {"on the extension, right", kSide, 2, {0, 20}, {0, 0}, {0, 10}, {}, 0},
        {"other mode", kSide, 3, {1, 5}, {0, 0}, {0, 10}, {}, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a kind without a case in the switch fails.
        int32_t got = -1;
        switch (c.kind) {
            case kLine3: got = V_3PT_AUF_GR(c.q.p(), c.a.p(), c.b.p()); break;
            // This call takes the line's own point first and the tested point second; the others
            // start with q.
            case kOnLine: got = V_PT_AUF_GER(c.a.p(), c.q.p(), c.c.e); break;
            case kBetween: got = V_PT_ZW_PTN(c.mode, c.q.p(), c.a.p(), c.b.p()); break;
            case kInSector: got = V_PT_AUF_BOG(c.q.p(), c.a.p(), c.b.p(), c.c.p()); break;
            case kSide: got = V_PKT_SEITL(c.mode, c.q.p(), c.a.p(), c.b.p()); break;
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(PointRelations, CyclicExchange) {
    Pt a{1, 1}, b{2, 2}, c{3, 3};
    double r1 = 1, r2 = 2, r3 = 3;
    // With a last argument of 1, a takes b's values, b takes c's and c takes a's: 1, 2, 3 become
    // 2, 3, 1.
    V_PKT_TAUSCH(a.p(), b.p(), c.p(), r1, r2, r3, 1);
    // The weights put the three values in separate decimal digits, so one comparison checks the
    // whole order.
    EXPECT_EQ(a.e + 10 * b.e + 100 * c.e, 2 + 30 + 100);
    EXPECT_EQ(r1 + 10 * r2 + 100 * r3, 2 + 30 + 100);
    // With 0, a stays and b and c change places: 2, 3, 1 become 2, 1, 3.
    V_PKT_TAUSCH(a.p(), b.p(), c.p(), r1, r2, r3, 0);
    EXPECT_EQ(a.n + 10 * b.n + 100 * c.n, 2 + 10 + 300);
    EXPECT_EQ(r2, 1.0);
    EXPECT_EQ(VA_HYPOT(3, 4), 5.0);
}

TEST(DistanceReduction, ModesAndRefusals) {
    struct Case {
        int16_t mode;
        double h, s, dh, g;  // in
        int16_t status;
        double eh, es, edh, eg;  // out (the inputs again when nothing is written)
    };
    const double g43 = 4.0 / 3.0;
    // The accepted rows are the triangle h=3, s=5, dh=4, g=4/3. The mode picks the two given
    // values: 1 takes s and g, 2 s and dh, 3 h and dh, 4 h and g, 5 h and s. With g=-4/3 in mode
    // 1, dh still comes out as +4. Status 1 answers mode 9; 2 stands for s and 4 for h, adding up
    // to 6 when both are zero. Refused rows keep their inputs.
    const Case cases[] = {
        {3, 3, 0, 4, 0, 0, 3, 5, 4, g43},
        {1, 0, 5, 0, -g43, 0, 3, 5, 4, -g43},
        {2, 0, 5, 4, 0, 0, 3, 5, 4, g43},
        {4, 3, 0, 0, g43, 0, 3, 5, 4, g43},
        {5, 3, 5, 0, 0, 0, 3, 5, 4, g43},
        {9, 3, 5, 4, 1, 1, 3, 5, 4, 1},
        {5, 0, 5, 7, 7, 4, 0, 5, 7, 7},
        {1, 9, 0, 9, 9, 2, 9, 0, 9, 9},
        {5, 0, 0, 9, 9, 6, 0, 0, 9, 9},
        // A slope distance shorter than the other side has no root: refused.
        {2, 8, 3, 4, 8, 2, 8, 3, 4, 8},
        {5, 6, 5, 8, 8, 2, 6, 5, 8, 8},
    };
    for (const Case& c : cases) {
        double h = c.h, s = c.s, dh = c.dh, g = c.g;
        int16_t st = -1;
        V_HORIZ(c.mode, h, s, dh, g, st);
        EXPECT_EQ(st, c.status) << "mode " << c.mode;
        EXPECT_NEAR(h, c.eh, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(s, c.es, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(dh, c.edh, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(g, c.eg, 1e-12) << "mode " << c.mode;
    }
}

void expect_pt(const Pt& got, double e, double n, const char* what) {
    EXPECT_NEAR(got.e, e, 1e-9) << what;
    EXPECT_NEAR(got.n, n, 1e-9) << what;
}

TEST(Intersections, LinesAndPerpendiculars) {
    Pt s{9, 9};
    double gamma = -1;
    int16_t st = -1;
    const Pt o{0, 0}, p2{10, 5};
    // The first line runs north through the origin, the second west through (10, 5). Their
    // directions differ by 3 pi/2, yet gamma is expected as pi/2.
    V_SNT_GG(o.p(), p2.p(), 0.0, 3 * kPi / 2, s.p(), gamma, st);
    EXPECT_EQ(st, 2);
    expect_pt(s, 0, 5, "two lines");
    EXPECT_NEAR(gamma, kPi / 2, 1e-12);
    // Opposite directions count as parallel too, and the point is set to zero instead of keeping
    // the old (0, 5).
    V_SNT_GG(o.p(), p2.p(), 0.3, 0.3 + kPi, s.p(), gamma, st);
    EXPECT_EQ(st, 1);
    expect_pt(s, 0, 0, "parallel");

    Pt f{9, 9};
    const Pt p{3, 4};
    LOTFUSSPKT(p.p(), o.p(), kPi / 2, f.p(), st);
    EXPECT_EQ(st, 2);
    expect_pt(f, 3, 0, "foot");

    Pt c{9, 9};
    double r = -1;
    const Pt a{-5, 0}, b{5, 0}, guide{1, 7};
    // The guide point need not lie on the circle: its foot on the bisector of a and b, here (0,
    // 7), is the centre, and the radius is sqrt(25 + 49).
    V_RAD_KR_2P(a.p(), b.p(), guide.p(), c.p(), r, st);
    expect_pt(c, 0, 7, "circle through two points");
    EXPECT_NEAR(r, std::sqrt(74.0), 1e-12);
    EXPECT_EQ(st, 0);
    st = 7;
    V_RAD_KR_2P(a.p(), a.p(), guide.p(), c.p(), r, st);
    expect_pt(c, 0, 0, "coincident");
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(st, 7);  // not written
}

TEST(Intersections, LineAndCircle) {
    const Pt p{0, 0}, m{5, 3};
    struct Case {
        double t, r;
        int16_t status;
        Pt s1, s2;
    };
    // Heading east, the line passes the centre at distance 3. Radius 5 gives a half chord of 4
    // about the foot (5, 0), so e is 1 and 9; radius 3 touches; radius 2 misses and both points
    // become the foot. S1 is the point met first in the line's direction.
    const Case cases[] = {
        {kPi / 2, 5, 4, {1, 0}, {9, 0}},
        {kPi / 2, 3, 2, {5, 0}, {5, 0}},
        {kPi / 2, 2, 1, {5, 0}, {5, 0}},
        {kPi / 2, 0, 256, {0, 0}, {0, 0}},
        {3 * kPi / 2, 5, 4, {9, 0}, {1, 0}},  // west: the order turns
        {0.0, 13, 4, {0, -9}, {0, 15}},       // north-south line
        {kPi / 4, std::sqrt(2.0), 2, {4, 4}, {4, 4}},
    };
    for (const Case& c : cases) {
        Pt s1{9, 9}, s2{9, 9};
        double gamma = -1;
        int16_t st = -1;
        V_SNT_KG(p.p(), c.t, m.p(), c.r, s1.p(), s2.p(), gamma, st);
        EXPECT_EQ(st, c.status) << c.t << " " << c.r;
        expect_pt(s1, c.s1.e, c.s1.n, "S1");
        expect_pt(s2, c.s2.e, c.s2.n, "S2");
    }
    // Just outside the circle, within the tangency band: a point, not NaN.
    Pt s1{}, s2{};
    double gamma = 0;
    int16_t st = 0;
    V_SNT_KG(p.p(), kPi / 2, m.p(), 3.0 - 1e-11, s1.p(), s2.p(), gamma, st);
    EXPECT_EQ(st, 2);
    expect_pt(s1, 5, 0, "band S1");
    expect_pt(s2, 5, 0, "band S2");
}

TEST(Intersections, TwoCircles) {
    const Pt m1{0, 0}, m2{10, 0}, near{1, 0};
    const double r11 = std::sqrt(11.0);
    struct Case {
        const Pt* m2;
        double r1, r2;
        int16_t status;
        Pt s1, s2;
    };
    // Radii 6 at distance 10 cross at n = +-sqrt(36 - 25). Status 2048 means too far apart (4 + 4
    // < 10), 1024 one inside the other (1 < 6 - 2), 256 the same circle, 512 one centre with two
    // radii.
    const Case cases[] = {
        {&m2, 6, 6, 1, {5, -r11}, {5, r11}}, {&m2, 5, 5, 2, {5, 0}, {5, 0}},   {&m2, 4, 4, 2048, {0, 0}, {0, 0}},
        {&near, 6, 2, 1024, {0, 0}, {0, 0}}, {&m1, 3, 3, 256, {0, 0}, {0, 0}}, {&m1, 3, 4, 512, {0, 0}, {0, 0}},
        {&near, 6, 5, 1, {6, 0}, {6, 0}},  // touching from inside: two coinciding points
    };
    for (const Case& c : cases) {
        Pt s1{9, 9}, s2{9, 9};
        double gamma = -1;
        int16_t st = -1;
        V_SNT_BOG(m1.p(), c.m2->p(), c.r1, c.r2, s1.p(), s2.p(), gamma, st);
        EXPECT_EQ(st, c.status) << c.r1 << " " << c.r2;
        // Near a touch the root magnifies rounding: 1e-14 under it moves the point by 1e-7, hence
        // a wider tolerance than in expect_pt.
        EXPECT_NEAR(s1.e, c.s1.e, 1e-6);
        EXPECT_NEAR(s1.n, c.s1.n, 1e-6);
        EXPECT_NEAR(s2.e, c.s2.e, 1e-6);
        EXPECT_NEAR(s2.n, c.s2.n, 1e-6);
        if (c.status == 1 && c.r1 == 6 && c.r2 == 6) {
            EXPECT_NEAR(gamma, std::acos(-28.0 / 72.0), 1e-12);
        }
    }
    Pt s1{}, s2{};
    double gamma = 0;
    int16_t st = 0;
    V_SNT_BOG(m1.p(), m2.p(), 0.0, 10.0, s1.p(), s2.p(), gamma, st);  // zero radius: no cosine
    EXPECT_EQ(st, static_cast<int16_t>(0x8000));
}

TEST(Intersections, ThreeCirclesAndObservedAngle) {
    // Three circles through (3, 4).
    const Pt m1{0, 0}, m2{10, 0}, m3{3, 10};
    // The first two circles also meet at (3, -4), but that lies 14 from M3, not 6, so the third
    // circle decides.
    const double r1 = 5, r2 = std::hypot(7.0, 4.0), r3 = 6;
    Pt s{9, 9};
    int16_t st = 9;
    V_SNT_BOG2(m1.p(), m2.p(), m3.p(), r1, r2, r3, 1e-6, s.p(), st);
    EXPECT_EQ(st, 0);
    expect_pt(s, 3, 4, "common point");
    V_SNT_BOG2(m1.p(), m2.p(), m3.p(), r1, r2, r3 + 0.5, 0.01, s.p(), st);
    EXPECT_EQ(st, -1);
    expect_pt(s, 0, 0, "no common point");

    // From (3, 4) the directions to M1 and M2 tell it from its mirror (3, -4).
    const Pt at{3, 4};
    // Seen from (3, 4) both centres lie to the south, from the mirror point to the north, so these
    // directions fit one crossing alone.
    const double rho1 = RIWI(m1.e - at.e, m1.n - at.n), rho2 = RIWI(m2.e - at.e, m2.n - at.n);
    V_SNT_BOGR(m1.p(), m2.p(), r1, r2, rho1, rho2, 1e-6, s.p(), st);
    EXPECT_EQ(st, 0);
    expect_pt(s, 3, 4, "resolved");
    V_SNT_BOGR(m1.p(), m2.p(), r1, r2, rho1, rho2 + 0.3, 1e-6, s.p(), st);
    EXPECT_EQ(st, -1);
}

TEST(Intersections, BestPairOfCircles) {
    // Flat e, n pairs, one per radius and id. With a count of 3 the fourth circle takes no part.
    const double centres[] = {0, 0, 10, 0, 0, 10, 40, 40};
    const double radii[] = {6, 6, 8, 1};
    const int16_t ids[] = {11, 12, 13, 14};
    int16_t pair[2] = {0, 0};
    double gamma = -1;
    EXPECT_EQ(BOG_BEST(centres, radii, ids, int16_t{1}, 0.0, pair, gamma), -2);
    EXPECT_EQ(gamma, 0.0);
    // Circles 2 and 3 are 14.14 apart with radii adding up to 14, so they miss; 1 and 2 cross at
    // cos = -28/72. The pair comes back as ids, not indexes.
    EXPECT_EQ(BOG_BEST(centres, radii, ids, int16_t{3}, 0.0, pair, gamma), 0);
    // Circles 1 and 3 cross nearest a right angle (cos = (36+64-100)/96 = 0).
    EXPECT_EQ(pair[0], 11);
    EXPECT_EQ(pair[1], 13);
    EXPECT_NEAR(gamma, kPi / 2, 1e-12);
    EXPECT_EQ(BOG_BEST(centres, radii, ids, int16_t{3}, 0.1, pair, gamma), 1);
    const double apart[] = {0, 0, 100, 0, 0, 100};
    const double small[] = {1, 1, 1};
    EXPECT_EQ(BOG_BEST(apart, small, ids, int16_t{3}, 0.1, pair, gamma), -1);
}

}  // namespace
