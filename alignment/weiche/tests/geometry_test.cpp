// Plane geometry, turnout kinds, branch radii, characteristic points,
// point numbers, designations and boxes.
#include "weiche/designation.h"
#include "weiche/geometry.h"
#include "weiche/plane.h"
#include "weiche_fixture.h"

using namespace weiche_test;

namespace {

struct Pt {
    double e, n, t;
    int16_t status;
};

// Returns the status along with the position, since the coordinates count only when it is 0. Tests
// that expect a failure look at the status alone.
Pt point_of(int16_t p, const Record& r) {
    Pt q{0, 0, 0, 0};
    EWEPKT(p, r.data(), q.e, q.n, q.t, q.status);
    return q;
}

// The text is cut at the length WE_BEZEI reports, so the helper needs no terminating zero in the
// buffer.
std::string designation(int16_t mode, const Record& r) {
    char text[36];
    int16_t length = 0;
    WE_BEZEI(mode, velk::to_addr(r.data()), text, sizeof text, length);
    return std::string(text, static_cast<size_t>(length));
}

}  // namespace

TEST(PlaneTest, DirectionsAndDistances) {
    const double two_pi = 2 * kPi;
    EXPECT_DOUBLE_EQ(RIWINK(5.0, 2.0), 7 - two_pi);
    EXPECT_DOUBLE_EQ(RIWINK(-1.0, 0.0), two_pi - 1);
    EXPECT_DOUBLE_EQ(RIWINK(13.0, 0.0), 13 - two_pi);  // one correction only
    double a = 0.1, b = 6.2;
    // The difference is taken the short way across north: 0.1 and 6.2 lie 6.1 apart one way and
    // about 0.183 the other.
    EXPECT_NEAR(DIFFWINK(a, b), two_pi - 6.1, 1e-12);
    EXPECT_EQ(K_RIWI(3.0, 4.0, 3.0, 4.0), 0.0);
    EXPECT_DOUBLE_EQ(K_RIWI(0.0, 0.0, 1.0, 0.0), kPi / 2);
    EXPECT_DOUBLE_EQ(K_RIWI(0.0, 0.0, 0.0, -1.0), kPi);
    EXPECT_DOUBLE_EQ(K_RIWI(0.0, 0.0, -1.0, 0.0), 1.5 * kPi);
    EXPECT_NEAR(ABSTPG(1.0, 5.0, 0.0, 0.0, 0.0), 1.0, 1e-12);  // right of a line heading north
    EXPECT_NEAR(ABSTPG(0.0, 1.0, 0.0, 0.0, kPi / 2), -1.0, 1e-12);
    EXPECT_DOUBLE_EQ(STRECKE(0.0, 0.0, 3.0, 4.0), 5.0);
}

TEST(PlaneTest, BoxOverlap) {
    struct Case {
        double b[4];
        int32_t overlap;
    };
    // The fixed box runs from (0, 0) to (2, 2). Touching counts at its upper bound but not at its
    // lower one, so for two boxes that only share an edge the answer depends on which is passed
    // first.
    const Case cases[] = {
        {{1, 1, 3, 3}, 1},    // inside
        {{5, 5, 6, 6}, 0},    // apart
        {{2, 0, 4, 2}, 1},    // b's lower bound on a's upper bound
        {{-2, 0, 0, 2}, 0},   // b's upper bound on a's lower bound
        {{-1, -1, 3, 3}, 1},  // around
        {{0.5, 3, 1, 4}, 0},  // apart in northing only
    };
    for (const Case& c : cases)
        EXPECT_EQ(KASTTEST(0.0, 0.0, 2.0, 2.0, c.b[0], c.b[1], c.b[2], c.b[3]), c.overlap)
            << c.b[0] << " " << c.b[1] << " " << c.b[2] << " " << c.b[3];
}

TEST(PlaneTest, ArcEnds) {
    double e = 0, n = 0, t = 0;
    // The sign of the radius picks the side and the sign of the angle the way along the arc. Here
    // the centre is (10, 0), so a quarter turn from the origin ends at (10, 10) heading east. With
    // radius -5 below, the centre lies to the left at (0, 5) and the direction falls from pi / 2
    // to 0.
    BOENDP(0.0, 0.0, 0.0, 10.0, kPi / 2, e, n, t);
    EXPECT_NEAR(e, 10, 1e-12);
    EXPECT_NEAR(n, 10, 1e-12);
    EXPECT_NEAR(t, kPi / 2, 1e-12);
    // The same arc followed backwards comes back to its start.
    BOENDP(10.0, 10.0, kPi / 2, 10.0, -kPi / 2, e, n, t);
    EXPECT_NEAR(e, 0, 1e-12);
    EXPECT_NEAR(n, 0, 1e-12);
    EXPECT_NEAR(t, 0, 1e-12);
    // A left turn from east to north.
    BOENDP(0.0, 0.0, kPi / 2, -5.0, kPi / 2, e, n, t);
    EXPECT_NEAR(e, 5, 1e-12);
    EXPECT_NEAR(n, 5, 1e-12);
    EXPECT_NEAR(t, 0, 1e-12);
}

TEST_F(WeicheTest, DirectionOfAnAlignmentAtAPoint) {
    straight_north();
    struct Case {
        double t;
        int16_t status;
    };
    // Status 1 means along the alignment, -1 against it and 0 neither, within the tolerance of
    // 0.1: pi + 0.05 is still against. Station and offset are filled in even when the direction
    // fits neither way.
    const Case cases[] = {{0.0, 1}, {kPi, -1}, {kPi / 2, 0}, {kPi + 0.05, -1}};
    for (const Case& c : cases) {
        double t = c.t, station = 0, offset = 0;
        int16_t st = 9;
        ACHSRI(int16_t{1}, 5.0, 50.0, t, 0.1, station, offset, st);
        EXPECT_EQ(st, c.status) << c.t;
        EXPECT_NEAR(station, 50, 1e-6);
        EXPECT_NEAR(offset, 5, 1e-6);
    }
    double t = 0, station = 0, offset = 0;
    int16_t st = 0;
    ACHSRI(int16_t{2}, 5.0, 50.0, t, 0.1, station, offset, st);
    EXPECT_EQ(st, -2);
}

TEST(KindTest, KindsFromTheTypeBits) {
    // Types 3 and 4 share kind 3, so code that must tell a slip from a double slip has to look at
    // the type itself. Type 11 is type 3 with bit 3 set and gets a kind of its own.
    const int16_t typs[] = {1, 6, 2, 3, 11, 4, 5, 7, 0};
    const int16_t kinds[] = {0, 1, 2, 3, 4, 3, 0, 2, 0};
    for (size_t i = 0; i < std::size(typs); ++i) {
        int16_t kind = -1;
        WEITYP(typs[i], kind);
        EXPECT_EQ(kind, kinds[i]) << typs[i];
    }
}

TEST(KindTest, BranchRadiusOfATurnoutInACurve) {
    struct Case {
        int16_t key;
        double weras, weraz;
        double radius;
        int16_t status;
    };
    // Key 2 divides the product of the radii by their sum, 500000 / 1500 = 333.33, and key 3 by
    // their difference, 500000 / 500 = 1000. Nearly equal radii push the quotient to about 1.0e11,
    // which is returned as 0, meaning straight. Status 2 still delivers the computed radius, here
    // -1000.
    const Case cases[] = {
        {2, 1000, 500, 1000.0 * 500 / 1500, 0},  // inside curve
        {3, 1000, 500, 1000, 0},                 // outside curve
        {3, 1000, 999.99999, 0, 0},              // beyond 1.0e8: none
        {2, 0, 500, 500, 0},                     // straight main track: the basic radius
        {1, 500, 1000, 1000.0 * 500 / -500, 2},  // radii in the wrong order
        {4, 1000, 500, 500, 0},                  // key 4 reads the end radius, 0 here
    };
    for (const Case& c : cases) {
        Record r = project_record();
        i16(r, kWETYP, 1);
        f64(r, kWERAS, c.weras);
        f64(r, kWERAZ, c.weraz);
        double radius = -1;
        int16_t st = -1;
        EWZRAD(c.key, r.data(), radius, st);
        EXPECT_NEAR(radius, c.radius, 1e-9) << c.key << " " << c.weras << " " << c.weraz;
        EXPECT_EQ(st, c.status) << c.key << " " << c.weras << " " << c.weraz;
    }
    Record none = project_record();
    double radius = 1;
    int16_t st = 0;
    EWZRAD(int16_t{2}, none.data(), radius, st);
    EXPECT_EQ(st, 1);
}

TEST(KindTest, PointNumbers) {
    // The number keeps its six places, blanks included, followed by a dot and the two-digit point,
    // then blanks up to 16. With a blank number the two alignment numbers take its place, three
    // digits each. The result fills the whole buffer, so it is read by length.
    Record r = simple_turnout("  12  ", 12, 7);
    char number[16];
    EWEPNR(int16_t{3}, r.data(), number, sizeof number);
    EXPECT_EQ(std::string(number, 16), "WE  12  .03     ");
    r = simple_turnout("      ", 12, 7);
    EWEPNR(int16_t{3}, r.data(), number, sizeof number);
    EXPECT_EQ(std::string(number, 16), "WE012 007.03    ");
}

TEST(PointTest, SimpleTurnoutOnAStraight) {
    // Start (1000, 2000) heading east; branch to the right with ratio 1:9.
    Record r = simple_turnout("1", 1, 2, 1000, 2000, kPi / 2);
    const Pt end = point_of(0, r);
    EXPECT_EQ(end.status, 0);
    EXPECT_NEAR(end.e, 1000 + 27.138, 1e-4);
    EXPECT_NEAR(end.n, 2000, 1e-9);
    EXPECT_NEAR(end.t, kPi / 2, 1e-12);
    const Pt p1 = point_of(1, r);
    EXPECT_NEAR(p1.e, 1000 + 10.523, 1e-4);
    const Pt p2 = point_of(2, r);
    // Directions run clockwise from north, so a branch to the right adds its angle. Heading east,
    // that takes the branch end south of the main track by 10.523 * sin(atan(1 / 9)), about 1.162
    // m.
    const double branch = kPi / 2 + std::atan(1.0 / 9);
    EXPECT_NEAR(p2.e, p1.e + 10.523 * std::sin(branch), 1e-4);
    EXPECT_NEAR(p2.n, p1.n + 10.523 * std::cos(branch), 1e-4);
    EXPECT_NEAR(p2.t, branch, 1e-6);
    EXPECT_EQ(point_of(7, r).status, 1);  // no such point for kind 0
}

TEST(PointTest, KindOneBranchEndAtItsChord) {
    Record r = simple_turnout("1", 1, 2, 0, 0, 0);
    i16(r, kWETYP, 6);
    const double b1 = 27.138 - 10.523;
    const double alpha = std::atan(1.0 / 9);
    // The chord joins the ends of the main track and of the branch, both 16.615 m from point 1. At
    // 1:9 that makes 2 * sin(alpha / 2) * 16.615, about 1.838 m; the 0.5 further down cannot span
    // this angle.
    f32(r, kWEC, static_cast<float>(2 * std::sin(alpha / 2) * static_cast<float>(b1)));
    const Pt p1 = point_of(1, r), p2 = point_of(2, r);
    ASSERT_EQ(p2.status, 0);
    EXPECT_NEAR(STRECKE(p1.e, p1.n, p2.e, p2.n), b1, 1e-4);
    EXPECT_NEAR(p2.t, alpha, 1e-6);
    f32(r, kWEC, 0.5f);  // a chord too short for the branch
    EXPECT_EQ(point_of(2, r).status, 1);
}

TEST(PointTest, CrossingPointsLieOnBothTracks) {
    Record r = project_record();
    i16(r, kWETYP, 2);  // crossing
    f32(r, kWENGRF, 9);
    f32(r, kWENEIL, 9);
    f32(r, kWENEIR, 9);
    f32(r, kWETLA, 20);
    f32(r, kWEBLA, 40);
    // The position of a crossing is its middle, not its start: points 0 and 1 look in opposite
    // directions and each point lies 20 m out, half of the 40 m in WEBLA.
    for (int16_t p = 0; p <= 3; ++p) {
        const Pt q = point_of(p, r);
        EXPECT_EQ(q.status, 0);
        EXPECT_NEAR(STRECKE(0.0, 0.0, q.e, q.n), 20, 1e-9) << p;  // the arms of the crossing
    }
    EXPECT_NEAR(point_of(0, r).t, 0, 1e-12);
    EXPECT_NEAR(point_of(1, r).t, kPi, 1e-12);
    EXPECT_NEAR(point_of(2, r).t, std::atan(1.0 / 9), 1e-12);
}

// Points 6 to 9 of a slip, for every sign of the branch ratio and of the
// basic-form ratio: the direction is t0 plus the delta of the point's row,
// the point lies WETLA along it from the start.
TEST(PointTest, SlipPointsSixToNineForEverySign) {
    struct Case {
        float neil, ngrf;
        int16_t typ, point;
        double base, k;  // delta = base + k * atan(1 / ngrf)
    };
    // The sign of WENGRF counts twice, in the choice of k and in the atan. First row: atan(-1 / 7)
    // = -0.1419, times -0.5 is 0.0709, so t = 1.1 + pi + 0.0709 = 4.3125. For type 3, points 6 and
    // 7 depend on whether the two signs agree, points 8 and 9 on WENEIL alone.
    const Case cases[] = {
        {-9, -7, 3, 6, kPi, -0.5},
        {-9, 7, 3, 6, kPi, -1.5},
        {9, -7, 3, 6, kPi, -1.5},
        {9, 7, 3, 6, kPi, -0.5},
        {-9, -7, 3, 7, 0, 1.5},
        {-9, 7, 3, 7, 0, 0.5},
        {9, -7, 3, 7, 0, 0.5},
        {9, 7, 3, 7, 0, 1.5},
        {-9, -7, 3, 8, kPi, 0.5},
        {-9, 7, 3, 8, kPi, 0.5},
        {9, -7, 3, 8, kPi, 1.5},
        {9, 7, 3, 8, kPi, 1.5},
        {-9, -7, 3, 9, 0, -1.5},
        {-9, 7, 3, 9, 0, -1.5},
        {9, -7, 3, 9, 0, -0.5},
        {9, 7, 3, 9, 0, -0.5},
        // A double slip (bit 2) goes by the sign of the branch ratio alone.
        {-9, 7, 4, 6, kPi, -1.5},
        {9, -7, 4, 6, kPi, -0.5},
        {-9, 7, 4, 7, 0, 0.5},
        {9, -7, 4, 7, 0, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "WENEIL " << c.neil << " WENGRF " << c.ngrf << " WETYP " << c.typ
                                        << " point " << c.point);
        Record r = project_record();
        i16(r, kWETYP, c.typ);
        f32(r, kWENEIL, c.neil);
        f32(r, kWENGRF, c.ngrf);
        f32(r, kWETLA, 10);
        f64(r, kWERW, 300);
        f64(r, kWEHW, 400);
        f64(r, kWETAWI, 1.1);
        const double t = 1.1 + c.base + c.k * std::atan(1.0 / c.ngrf);
        const Pt q = point_of(c.point, r);
        EXPECT_EQ(q.status, 0);
        EXPECT_NEAR(q.t, std::fmod(t + 2 * kPi, 2 * kPi), 1e-12);
        EXPECT_NEAR(q.e, 300 + 10 * std::sin(t), 1e-9);
        EXPECT_NEAR(q.n, 400 + 10 * std::cos(t), 1e-9);
    }
}

TEST(DesignationTest, Designations) {
    Record r = simple_turnout("1", 1, 2);
    EXPECT_EQ(designation(3, r), "EW 54-190-1:9");
    EXPECT_EQ(designation(0, r), "54-190-1:9");
    f32(r, kWENGRF, 7.5f);
    f32(r, kWENEIL, 7.5f);
    EXPECT_EQ(designation(0, r), "54-190-1:7.5");
    // A branch ratio that differs from the basic one is added after a slash, without its sign.
    f32(r, kWENEIL, -9);
    EXPECT_EQ(designation(0, r), "54-190-1:7.5/1:9");
    // In a curve on the branch side: inside-curve in every mode without bit 3.
    Record in = simple_turnout("1", 1, 2);
    f64(in, kWERAS, 800);
    for (int16_t mode : {0, 1, 2, 3, 16, 17, 18, 19}) EXPECT_EQ(designation(mode, in).substr(0, 4), "IBW ") << mode;
    EXPECT_EQ(designation(8 | 1, in).substr(0, 3), "EW ");
    f64(in, kWERAS, -800);
    EXPECT_EQ(designation(0, in).substr(0, 4), "ABW ");
    Record slip = simple_turnout("1", 1, 2);
    i16(slip, kWETYP, 4);
    EXPECT_EQ(designation(3, slip).substr(0, 4), "DKW ");
    i16(slip, kWETYP, 3);
    EXPECT_EQ(designation(3, slip).substr(0, 3), "KW ");
    // Without bit 1 in the mode a slip loses its kind word, unlike the curved turnouts above,
    // which keep theirs even in mode 0.
    EXPECT_EQ(designation(1, slip).substr(0, 2), "54");
    Record with_transition = simple_turnout("1", 1, 2);
    // Value 0 is what brings the "i.U." ending; it does not mean that there is no transition.
    i16(with_transition, kWEUTYP, 0);
    EXPECT_EQ(designation(0, with_transition), "54-190-1:9 i.U.");
    // A library record: no kind word.
    Record lib(100, 0);
    EWDINIB(lib.data());
    velk::put_le16(lib.data(), 1);
    std::memcpy(&lib[2], "60", 2);
    velk::put_f64(&lib[4], 500);
    velk::put_f32(&lib[12], 12);
    velk::put_f32(&lib[16], 12);
    // Bit 2 of the mode selects the library layout, whose fields sit at other offsets than in a
    // project record. The kind word stays away although bits 0 and 1 ask for it.
    EXPECT_EQ(designation(4 | 3, lib), "60-500-1:12");
}

TEST(DesignationTest, Boxes) {
    // With every coordinate below zero, a box that started from 0 instead of from the first point
    // would get upper bounds of 0. The checks for negative upper bounds catch that.
    Record r = simple_turnout("1", 1, 2, -500, -800, kPi / 2);
    double box[4] = {};
    int16_t st = -1;
    WE_KAST(r.data(), 0.0f, box[0], box[1], box[2], box[3], st);
    ASSERT_EQ(st, 0);
    const Pt end = point_of(0, r), branch = point_of(2, r);
    EXPECT_DOUBLE_EQ(box[0], -500);
    EXPECT_NEAR(box[2], end.e, 1e-9);
    EXPECT_NEAR(box[1], branch.n, 1e-9);
    EXPECT_NEAR(box[3], -800, 1e-9);
    EXPECT_LT(box[2], 0);
    EXPECT_LT(box[3], 0);
    double big[4] = {};
    // Factor 0 gave the plain box; factor 2 doubles its width about the same centre.
    WE_KAST(r.data(), 2.0f, big[0], big[1], big[2], big[3], st);
    EXPECT_NEAR(big[2] - big[0], 2 * (box[2] - box[0]), 1e-9);
    EXPECT_NEAR((big[2] + big[0]) / 2, (box[2] + box[0]) / 2, 1e-9);
}

TEST(KindTest, SidesKeysAndPartLengths) {
    struct Case {
        double weras, weraz;
        float weneil;
        uint8_t inside, outside;
        int16_t key1;
        double side;  // sign WE_SEITE gives an angle of 1
    };
    // Equal signs of WERAS and WERAZ make an inside curve with key 2, opposite signs an outside
    // curve with key 3. A straight track also gets key 2 though neither flag is set, and EWZRAD
    // then answers with the basic radius.
    const Case cases[] = {
        {800, 190, 9, 1, 0, 2, 1},      // right curve, branch to the right: inside
        {800, -190, 9, 0, 1, 3, -1},    // branch against the curve: outside, side turned
        {-800, -190, -9, 1, 0, 2, -1},  // left curve, branch left
        {0, 190, 9, 0, 0, 2, 0},        // straight: no side (status -1)
    };
    for (const Case& c : cases) {
        Record r = simple_turnout("1", 1, 2);
        f64(r, kWERAS, c.weras);
        f64(r, kWERAZ, c.weraz);
        f32(r, kWENEIL, c.weneil);
        uint8_t inside = 9, outside = 9;
        IBABWE(r.data(), inside, outside);
        EXPECT_EQ(inside, c.inside) << c.weras << " " << c.weraz;
        EXPECT_EQ(outside, c.outside) << c.weras << " " << c.weraz;
        int16_t key = 0;
        RADKEY(int16_t{1}, r.data(), key);
        EXPECT_EQ(key, c.key1) << c.weras << " " << c.weraz;
        double angle = 1;
        int16_t st = 0;
        WE_SEITE(int16_t{1}, angle, r.data(), st);
        if (c.side == 0) {
            // Without a curve there is no side to apply, so the angle must come back untouched.
            EXPECT_EQ(st, -1);
            EXPECT_EQ(angle, 1);
        } else {
            EXPECT_EQ(st, 0);
            EXPECT_EQ(angle, c.side) << c.weras << " " << c.weraz;
        }
    }
    Record r = simple_turnout("1", 1, 2);
    EXPECT_EQ(ZGGRAD(r.data()), 0);
    f32(r, kWED, 6.5f);
    EXPECT_EQ(ZGGRAD(r.data()), 1);
    float b1 = 0, b2 = 0, c = 0, d4 = 0, d5 = 0, d6 = 0;
    EWEPAR(r.data(), b1, b2, c, d4, d5, d6);
    // What is left of the main track behind the tangent point: 27.138 - 10.523 = 16.615.
    EXPECT_FLOAT_EQ(b1, 27.138f - 10.523f);
    EXPECT_EQ(b2, 0);
    double radius = 0;
    int16_t st = 0;
    WE_RADVZ(int16_t{0}, r.data(), radius, st);  // straight main track: the basic radius
    EXPECT_EQ(radius, 190);
    // The radius takes its sign from the branch ratio, so a branch to the left gives -190.
    f32(r, kWENEIL, -9);
    WE_RADVZ(int16_t{0}, r.data(), radius, st);
    EXPECT_EQ(radius, -190);
    EXPECT_EQ(st, 0);
}
