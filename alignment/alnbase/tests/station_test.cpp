// Stations to coordinates and back, the older interface and the iterative
// searches, on alignments written through the alignment file. Reference
// geometry comes from aln_gen.h (our own integration of curvature laws).
#include <cmath>
#include <random>
#include <set>

#include "aln_fixture.h"
#include "aln_gen.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"

using namespace aln_test;
using aln_gen::Record;

namespace {

const double kPi = std::acos(-1.0);

double f64(const Record& r, int at) { return velk::get_f64(&r[static_cast<size_t>(at)]); }
int16_t i16(const Record& r, int at) { return velk::get_i16(&r[static_cast<size_t>(at)]); }

Record main_point(int16_t type, double station, double east, double north, double radius, double direction,
                  double parameter = 0) {
    Record r{};
    velk::put_le16(r.data(), static_cast<uint16_t>(type));
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[32], east);
    velk::put_f64(&r[40], north);
    velk::put_f64(&r[48], radius);
    velk::put_f64(&r[64], parameter);
    velk::put_f64(&r[76], direction);
    return r;
}

class StationTest : public AlnTest {
  protected:
    void SetUp() override {
        AlnTest::SetUp();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
    }
    void TearDown() override {
        AX_END(int16_t{0});
        AlnTest::TearDown();
    }
    static void write(int16_t n, const std::vector<Record>& points) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, n, c);
        ASSERT_GT(h, 0);
        for (const Record& r : points) ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    // A straight of 50 m from (100, 200) in direction 0.3, a right arc of
    // radius 100 and 40 m, the end.
    static void straight_and_arc(int16_t n) {
        const double d = 0.3, e1 = 100 + 50 * std::cos(d), n1 = 200 + 50 * std::sin(d);
        const double h = 40.0 / 200, chord = 200 * std::sin(h);
        const double e2 = e1 + chord * std::cos(d - h), n2 = n1 + chord * std::sin(d - h);
        write(n, {main_point(0, 0, 100, 200, 0, d), main_point(1, 50, e1, n1, 100, d),
                  main_point(13, 90, e2, n2, 0, d - 2 * h)});
    }
    static int16_t xy(int16_t mode, int16_t n, double& s, Record& r) { return AX_XY(mode, n, s, r.data()); }
};

TEST_F(StationTest, StationsOnTheTangentsBeforeAndBeyond) {
    straight_and_arc(1);
    ASSERT_GT(AX_AUF(int16_t{0}, int16_t{1}), 0);
    Record r{};
    double s = -10;
    ASSERT_EQ(xy(1, 1, s, r), 1);
    EXPECT_NEAR(f64(r, 32), 100 - 10 * std::cos(0.3), 1e-12);
    EXPECT_NEAR(f64(r, 40), 200 - 10 * std::sin(0.3), 1e-12);
    EXPECT_EQ(i16(r, 0), 0);
    EXPECT_EQ(f64(r, 48), 0);
    EXPECT_EQ(f64(r, 64), 0);
    EXPECT_EQ(f64(r, 8), -10);
    s = 100;
    ASSERT_EQ(xy(1, 1, s, r), 2);
    const double d_end = 0.3 - 0.4;
    EXPECT_EQ(i16(r, 0), 0);
    EXPECT_NEAR(std::remainder(f64(r, 76) - d_end, 2 * kPi), 0, 1e-12);
    Record end{};
    double se = 90;
    ASSERT_EQ(xy(1, 1, se, end), 0);  // the end main point itself
    EXPECT_NEAR(f64(r, 32), f64(end, 32) + 10 * std::cos(d_end), 1e-9);
    EXPECT_NEAR(f64(r, 40), f64(end, 40) + 10 * std::sin(d_end), 1e-9);
}

TEST_F(StationTest, MainPointsZeroLengthElementsAndModes) {
    // A zero-length arc at station 50 is passed over.
    const double d = 0.3, e1 = 100 + 50 * std::cos(d), n1 = 200 + 50 * std::sin(d);
    write(2, {main_point(0, 0, 100, 200, 0, d), main_point(-1, 50, e1, n1, -300, d), main_point(1, 50, e1, n1, 100, d),
              main_point(13, 60, e1 + 200 * std::sin(0.05) * std::cos(d - 0.05),
                         n1 + 200 * std::sin(0.05) * std::sin(d - 0.05), 0, d - 0.1)});
    ASSERT_GT(AX_AUF(int16_t{0}, int16_t{2}), 0);
    Record r{};
    double s = 50;
    ASSERT_EQ(xy(1, 2, s, r), 0);
    EXPECT_EQ(i16(r, 0), 1);  // the element that starts there
    EXPECT_EQ(f64(r, 48), 100);
    EXPECT_NEAR(f64(r, 32), e1, 1e-12);
    s = 55;
    ASSERT_EQ(xy(1, 2, s, r), 0);
    EXPECT_NEAR(f64(r, 76), d - 0.05, 1e-12);
    EXPECT_EQ(f64(r, 84), f64(r, 76));
    EXPECT_EQ(f64(r, 24), 0);

    // Tens digit 1 just before an element end: the next main point itself.
    Record first{};
    double s0 = 10;
    ASSERT_EQ(xy(1, 2, s0, first), 0);
    s = 50 - 1e-13;
    ASSERT_EQ(xy(11, 2, s, r), 10);
    EXPECT_EQ(s, 50);
    EXPECT_EQ(i16(r, 0), -1);
    s = 50 - 1e-13;
    ASSERT_EQ(xy(1, 2, s, r), 0);
    EXPECT_NEAR(f64(r, 32), e1, 1e-9);
    EXPECT_EQ(s, 50 - 1e-13);

    s = 10;
    EXPECT_EQ(xy(2, 2, s, r), -998);
    EXPECT_EQ(xy(1, 3, s, r), -999);
    EXPECT_EQ(xy(0, 0, s, r), -999);
}

// Stepping with tens digit 1 stops at every main point once, in order.
TEST_F(StationTest, SteppingMeetsEachMainPointOnce) {
    straight_and_arc(4);
    ASSERT_GT(AX_AUF(int16_t{0}, int16_t{4}), 0);
    Record r{};
    double s = 20;
    ASSERT_EQ(xy(11, 4, s, r), 0);
    s = 60;  // past the end of the straight
    ASSERT_EQ(xy(11, 4, s, r), 10);
    EXPECT_EQ(s, 50);
    EXPECT_EQ(i16(r, 0), 1);
    s = 95;  // past the end of the arc
    ASSERT_EQ(xy(11, 4, s, r), 10);
    EXPECT_EQ(s, 90);
    EXPECT_EQ(i16(r, 0), 13);
    s = 95;
    EXPECT_NE(xy(11, 4, s, r), 10) << "no main point after the last";
}

TEST_F(StationTest, EvaluationOrderDoesNotMatter) {
    std::mt19937 rng(7);
    const auto a = aln_gen::build(aln_gen::random_elements(rng, 4), {0, 1000, 2000, 0.4});
    write(3, a.records);
    const double end = a.starts.back().station;
    std::uniform_real_distribution<double> u(-20, end + 20);
    std::vector<double> stations;
    for (int i = 0; i < 200; ++i) stations.push_back(u(rng));
    const int16_t h = AX_AUF(int16_t{0}, int16_t{3});
    ASSERT_GT(h, 0);
    std::vector<Record> walked(stations.size());
    for (size_t i = 0; i < stations.size(); ++i) {
        double s = stations[i];
        xy(1, 3, s, walked[i]);
    }
    ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    for (size_t i = 0; i < stations.size(); ++i) {
        ASSERT_GT(AX_AUF(int16_t{0}, int16_t{3}), 0);
        Record fresh{};
        double s = stations[i];
        xy(1, 3, s, fresh);
        EXPECT_EQ(fresh, walked[i]) << stations[i];
        AX_ZU(int16_t{1}, int16_t{3});
    }
}

// Every point of random alignments against the integrated curvature laws:
// straights and arcs exactly; clothoids (series) and transitions (power
// series stopped at 1e-5, Romberg to 1e-8) within 2e-5 m and 2e-6 rad.
TEST_F(StationTest, PointsAgreeWithIntegratedCurvature) {
    std::set<int> kinds_seen, set_out_from_end;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        std::mt19937 rng(seed);
        const auto a = aln_gen::build(aln_gen::random_elements(rng, 5), {100, 5000, 7000, seed * 1.0});
        write(4, a.records);
        ASSERT_GT(AX_AUF(int16_t{0}, int16_t{4}), 0);
        std::uniform_real_distribution<double> u(0, 1);
        for (size_t i = 0; i < a.elements.size(); ++i) {
            const auto& el = a.elements[i];
            kinds_seen.insert(std::abs(el.type));
            if (el.parameter < 0) set_out_from_end.insert(std::abs(el.type));
            for (int k = 0; k < 6; ++k) {
                const double off = k == 0 ? 0 : k == 5 ? el.length * (1 - 1e-9) : el.length * u(rng);
                const auto ref = aln_gen::advance(el, a.starts[i], off);
                Record r{};
                double s = a.starts[i].station + off;
                ASSERT_EQ(xy(1, 4, s, r), 0);
                const double tol = std::abs(el.type) <= 1 ? 1e-8 : 2e-5;
                EXPECT_NEAR(f64(r, 32), ref.e, tol) << seed << " element " << i << " type " << el.type << " at " << off;
                EXPECT_NEAR(f64(r, 40), ref.n, tol) << seed << " element " << i << " type " << el.type << " at " << off;
                double dd = f64(r, 76) - ref.dir;
                dd -= 2 * kPi * std::round(dd / (2 * kPi));
                EXPECT_NEAR(dd, 0, std::abs(el.type) <= 1 ? 1e-10 : 2e-6) << seed << " element " << i;
                const double k_ref = el.curvature(off);
                const double k_got = f64(r, 48) != 0 ? 1 / f64(r, 48) : 0;
                EXPECT_NEAR(k_got, k_ref, 1e-7) << seed << " element " << i << " type " << el.type << " at " << off;
            }
        }
        AX_ZU(int16_t{1}, int16_t{4});
    }
    // The seeds cover every element type whose curvature law is given,
    // rising and (but the ramp from a straight) falling.
    EXPECT_EQ(kinds_seen, (std::set<int>{0, 1, 2, 4, 5, 6, 7, 8, 11}));
    EXPECT_EQ(set_out_from_end, (std::set<int>{2, 5, 6, 7, 8, 11}));
}

// Station -> coordinates -> station: the point (and points 2 m to either
// side) projected back with ANRECH gives the station within the iteration's
// tolerance along the tangent (5e-5) and the offset to 1e-4.
TEST_F(StationTest, RoundTripThroughThePerpendicularFoot) {
    for (unsigned seed : {11u, 12u, 13u}) {
        std::mt19937 rng(seed);
        const auto a = aln_gen::build(aln_gen::random_elements(rng, 4), {0, 3000, 4000, 2.0});
        write(5, a.records);
        const int16_t h = AX_AUF(int16_t{0}, int16_t{5});
        ASSERT_GT(h, 0);
        std::uniform_real_distribution<double> u(0.01, a.starts.back().station - 0.01);
        for (int i = 0; i < 60; ++i) {
            const double s0 = u(rng);
            Record r{};
            double s = s0;
            ASSERT_EQ(xy(1, 5, s, r), 0);
            const double e = f64(r, 32), n = f64(r, 40), dir = f64(r, 76);
            for (double side : {0.0, 2.0, -2.0}) {
                const double pe = e + side * std::sin(dir), pn = n - side * std::cos(dir);
                double st = 0, fe = 0, fn = 0, fr = 0, fp = 0, fd = 0, off = 0;
                int16_t status = -1;
                ANRECH(int16_t{0}, int16_t{60}, 10.0, pe, pn, int16_t{5}, 0.0, st, fe, fn, fr, fp, fd, off, status);
                ASSERT_EQ(status, 0) << seed << " " << s0 << " " << side;
                EXPECT_NEAR(st, s0, 1e-4) << seed << " " << s0 << " " << side;
                EXPECT_NEAR(off, side, 1e-4) << seed << " " << s0;
                EXPECT_NEAR(fe, e, 1e-4);
                EXPECT_NEAR(fn, n, 1e-4);
                double dd = (kPi / 2 - fd) - dir;
                dd -= 2 * kPi * std::round(dd / (2 * kPi));
                EXPECT_NEAR(dd, 0, 1e-5);
            }
            // The perpendicular iteration of AXPANR from a station 3 m off.
            double st = s0 + 3, off = 1;
            int16_t status = -1;
            AXPANR(int16_t{5}, e, n, st, off, status);
            ASSERT_EQ(status, 0);
            EXPECT_NEAR(st, s0, 2e-4);
            EXPECT_NEAR(off, 0, 1e-4);
        }
        AX_ZU(int16_t{0}, h);
    }
}

// Feet found while the file is held are the feet found from the file; an
// alignment written meanwhile is read from the changed file, and the held
// one still gives the same feet.
TEST_F(StationTest, HeldFileGivesTheSameFeet) {
    std::mt19937 rng(31);
    const auto a = aln_gen::build(aln_gen::random_elements(rng, 5), {0, 3000, 4000, 2.0});
    write(5, a.records);
    const int16_t h = AX_AUF(int16_t{0}, int16_t{5});
    ASSERT_GT(h, 0);
    std::uniform_real_distribution<double> u(0.01, a.starts.back().station - 0.01), side(-15.0, 15.0);
    std::vector<std::array<double, 3>> at;
    for (int i = 0; i < 40; ++i) {
        double s = u(rng);
        Record r{};
        ASSERT_EQ(xy(1, 5, s, r), 0);
        const double o = side(rng), dir = f64(r, 76);
        at.push_back({f64(r, 32) + o * std::sin(dir), f64(r, 40) - o * std::cos(dir), s + side(rng)});
    }
    const auto feet = [&] {
        std::vector<double> out;
        for (const auto& p : at) {
            double e = p[0], n = p[1], st = p[2], off = 0, fe = 0, fn = 0, az = 0;
            int16_t status = -1;
            SENKAB(int16_t{2}, int16_t{0}, e, n, int16_t{5}, st, off, fe, fn, az, status);
            out.insert(out.end(), {st, off, fe, fn, az, static_cast<double>(status)});
        }
        return out;
    };
    const std::vector<double> from_file = feet();
    alnbase::hold_alignment(h, true);
    EXPECT_EQ(feet(), from_file);
    straight_and_arc(6);
    const int16_t h6 = AX_AUF(int16_t{0}, int16_t{6});
    ASSERT_GT(h6, 0);
    double s = 70;
    Record r{};
    EXPECT_EQ(xy(1, 6, s, r), 0);
    EXPECT_GT(f64(r, 32), 140.0);
    AX_ZU(int16_t{0}, h6);
    EXPECT_EQ(feet(), from_file);
    alnbase::hold_alignment(h, false);
    alnbase::hold_alignment(int16_t{9999}, true);
    EXPECT_EQ(feet(), from_file);
    AX_ZU(int16_t{0}, h);
}

TEST_F(StationTest, PerpendicularFeetOnStraightsAndArcs) {
    straight_and_arc(1);
    const double d = 0.3;
    const double e1 = 100 + 50 * std::cos(d), n1 = 200 + 50 * std::sin(d);
    const double ce = e1 + 100 * std::sin(d), cn = n1 - 100 * std::cos(d);  // the arc's centre (right)
    struct Case {
        const char* what;
        int16_t mode;
        double pe, pn, off, width;
        int16_t status;
        double station, offset;
    } cases[] = {
        {"on the straight", 0, 100 + 20 * std::cos(d), 200 + 20 * std::sin(d), 0, 50, 0, 20, 0},
        {"3 m right", 0, 100 + 20 * std::cos(d) + 3 * std::sin(d), 200 + 20 * std::sin(d) - 3 * std::cos(d), 0, 50, 0,
         20, 3},
        {"3 m left", 0, 100 + 20 * std::cos(d) - 3 * std::sin(d), 200 + 20 * std::sin(d) + 3 * std::cos(d), 0, 50, 0,
         20, -3},
        {"105 from the centre", 0, ce + 105 * std::cos(kPi / 2 + d - 0.1), cn + 105 * std::sin(kPi / 2 + d - 0.1), 0,
         50, 0, 60, -5},
        {"before the start, mode 1", 1, 100 - 10 * std::cos(d), 200 - 10 * std::sin(d), 0, 50, 1, -10, 0},
        {"before the start, mode 0", 0, 100 - 10 * std::cos(d), 200 - 10 * std::sin(d), 0, 50, 10, 0, 0},
        {"on the parallel 2 m right", 0, 100 + 20 * std::cos(d) + 3 * std::sin(d),
         200 + 20 * std::sin(d) - 3 * std::cos(d), 2, 50, 0, 20, 1},
        {"beyond the width", 0, 100 + 20 * std::cos(d) + 30 * std::sin(d), 200 + 20 * std::sin(d) - 30 * std::cos(d), 0,
         20, 10, 0, 0},
    };
    for (const Case& c : cases) {
        double st = -7, e = -7, n = -7, r = -7, p = -7, dir = -7, off = -7;
        int16_t status = -1;
        ANRECH(c.mode, int16_t{20}, c.width, c.pe, c.pn, int16_t{1}, c.off, st, e, n, r, p, dir, off, status);
        ASSERT_EQ(status, c.status) << c.what;
        if (status >= 10) {
            EXPECT_EQ(st, -7) << c.what;  // nothing written
            EXPECT_EQ(off, -7) << c.what;
            continue;
        }
        EXPECT_NEAR(st, c.station, 1e-9) << c.what;
        EXPECT_NEAR(off, c.offset, 1e-9) << c.what;
        EXPECT_NEAR(std::hypot(c.pe - e, c.pn - n), std::fabs(c.offset), 1e-9) << c.what;
    }
    // A left arc: a point 105 from its centre lies on its right.
    const double cl = e1 - 100 * std::sin(d), cnl = n1 + 100 * std::cos(d);
    write(2, {main_point(0, 0, 100, 200, 0, d), main_point(-1, 50, e1, n1, -100, d),
              main_point(13, 90, cl + 100 * std::cos(-kPi / 2 + d + 0.4), cnl + 100 * std::sin(-kPi / 2 + d + 0.4), 0,
                         d + 0.4)});
    double st = 0, e = 0, n = 0, r = 0, p = 0, dir = 0, off = 0;
    int16_t status = -1;
    ANRECH(int16_t{0}, int16_t{20}, 50.0, cl + 105 * std::cos(-kPi / 2 + d + 0.1),
           cnl + 105 * std::sin(-kPi / 2 + d + 0.1), int16_t{2}, 0.0, st, e, n, r, p, dir, off, status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(off, 5, 1e-9);
    EXPECT_NEAR(st, 60, 1e-9);
    EXPECT_EQ(r, -100);

    // An arc alone (right, radius 100, 1 rad from (0, 0) heading north): a
    // point just behind its centre is taken through the centre.
    write(3, {main_point(1, 0, 0, 0, 100, kPi / 2),
              main_point(13, 100, 100 - 100 * std::cos(1.0), 100 * std::sin(1.0), 0, kPi / 2 - 1)});
    ANRECH(int16_t{0}, int16_t{20}, 150.0, 100 + 2 * std::cos(-0.5), 2 * std::sin(-0.5), int16_t{3}, 0.0, st, e, n, r,
           p, dir, off, status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(st, 50, 1e-9);
    EXPECT_NEAR(off, 102, 1e-9);
    EXPECT_NEAR(e, 100 + 100 * std::cos(kPi - 0.5), 1e-9);
}

TEST_F(StationTest, ClosedAlignmentsUseNoTangents) {
    // A full circle of radius 50 (right), closed: first and last main point
    // coincide.
    write(6, {main_point(1, 0, 0, 0, 50, 0), main_point(13, 2 * kPi * 50, 0, 0, 0, 0)});
    ASSERT_GT(AX_AUF(int16_t{0}, int16_t{6}), 0);
    int16_t flags = 0;
    ASSERT_EQ(AX_HDRI2(int16_t{2}, AX_GETHND(int16_t{0}, int16_t{6}), flags), 0);
    ASSERT_EQ(flags & 1, 1);
    double st = 0, e = 0, n = 0, r = 0, p = 0, dir = 0, off = 0;
    int16_t status = -1;
    // West of the start, on the start's tangent line behind it: with the
    // tangent it would be offset 0 at station -10; on the circle it is not.
    ANRECH(int16_t{1}, int16_t{20}, 100.0, -10.0, 0.0, int16_t{6}, 0.0, st, e, n, r, p, dir, off, status);
    ASSERT_EQ(status, 0);
    EXPECT_GT(std::fabs(off), 0.9);
    EXPECT_GE(st, 0);
}

// A non-converging clothoid last in the scan does not hide the foot found
// on the straight before it.
TEST_F(StationTest, NonConvergenceOnTheLastElementKeepsAFootFoundBefore) {
    const double a = 100, r = 200, len = a * a / r;
    double l = 0, tau = 0, y = 0, x = 0;
    KLOTXY(r, a, l, tau, y, x);
    const double h = 10.0 / r, chord = 2 * r * std::sin(h);
    write(7, {main_point(0, 0, 0, 0, 0, 0), main_point(2, 100, 100, 0, 0, 0, a),
              main_point(1, 100 + len, 100 + x, -y, r, -tau),
              main_point(13, 120 + len, 100 + x + chord * std::cos(-tau - h), -y + chord * std::sin(-tau - h), 0,
                         -tau - 2 * h)});
    // Beside the middle of the clothoid, 5 m to its left.
    double l25 = 0, t25 = 0, y25 = 0, x25 = 0;
    KLOTXY(a * a / 25, a, l25, t25, y25, x25);
    const double qe = 100 + x25 + 5 * std::sin(t25), qn = -y25 + 5 * std::cos(t25);
    double st = 0, e = 0, n = 0, rr = 0, p = 0, dir = 0, off = 0;
    int16_t status = -1;
    ANRECH(int16_t{0}, int16_t{1}, 20.0, 50.0, 3.0, int16_t{7}, 0.0, st, e, n, rr, p, dir, off, status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(st, 50, 1e-12);
    EXPECT_NEAR(off, -3, 1e-12);
    // With nothing found anywhere, the non-convergence is reported.
    ANRECH(int16_t{0}, int16_t{1}, 20.0, qe, qn, int16_t{7}, 0.0, st, e, n, rr, p, dir, off, status);
    EXPECT_EQ(status, 5);
    ANRECH(int16_t{0}, int16_t{50}, 20.0, qe, qn, int16_t{7}, 0.0, st, e, n, rr, p, dir, off, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p, a);
    EXPECT_NEAR(st, 125, 1e-4);
    EXPECT_NEAR(off, -5, 1e-4);
}

TEST_F(StationTest, MidpointBetweenParallelStraights) {
    write(8, {main_point(0, 0, 0, 0, 0, kPi / 2), main_point(13, 100, 0, 100, 0, kPi / 2)});
    write(9, {main_point(0, 0, 20, 0, 0, kPi / 2), main_point(13, 100, 20, 100, 0, kPi / 2)});
    write(10, {main_point(0, 0, 20, 100, 0, -kPi / 2), main_point(13, 100, 20, 0, 0, -kPi / 2)});
    for (int16_t n : {8, 9, 10}) ASSERT_GT(AX_AUF(int16_t{0}, n), 0);
    struct Case {
        int16_t second;
        double off2;
    } cases[] = {{9, -10}, {10, 10}};
    for (const Case& c : cases) {
        double offset = 0, sta2 = 50, off2 = 0;
        int16_t status = -1;
        AX2MIT(int16_t{8}, 40.0, 0.0, offset, c.second, sta2, off2, status);
        ASSERT_EQ(status, 0) << c.second;
        EXPECT_NEAR(offset, 10, 1e-4) << c.second;
        EXPECT_NEAR(off2, c.off2, 1e-4) << c.second;
    }
    EXPECT_EQ(EILIN(0.0, 5.0), 0);
    EXPECT_EQ(EILIN(-1.0, -2.0), 1);
    uint8_t ia[6] = {}, ib[6] = {};
    velk::put_le16(ia, 1);
    velk::put_le16(ib, 2);
    velk::put_f32(ia + 2, 5.0f);
    velk::put_f32(ib + 2, 1.0f);
    EXPECT_EQ(AXABSORT(ia, ib), 0);
    velk::put_le16(ib, 1);
    EXPECT_EQ(AXABSORT(ia, ib), 1);
    EXPECT_EQ(AXABSORT(ib, ia), 0);
}

TEST_F(StationTest, OlderInterface) {
    int16_t status = -1;
    AXAUF(int16_t{1}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    AXAUF(int16_t{7}, int16_t{1}, status);
    EXPECT_EQ(status, -99);
    // Writing: an open alignment cannot be created again.
    AXAUF(int16_t{3}, int16_t{11}, status);
    ASSERT_EQ(status, 0);
    AXHPWR(int16_t{0}, int16_t{11}, 0.0, 0.0, 0.0, 0.0, 0.0, kPi / 2, status);
    AXHPWR(int16_t{0}, int16_t{11}, 10.0, 10.0, 0.0, 0.0, 150.0 + 0 * 10000, kPi / 2, status);
    AXHPWR(int16_t{0}, int16_t{11}, 20.0, 20.0, 0.0, -0.0001, -30080.0, kPi / 2, status);
    AXHPWR(int16_t{0}, int16_t{11}, 30.0, 30.0, 0.0, 0.0, 0.0, kPi / 2, status);
    int16_t again = -1;
    AXAUF(int16_t{3}, int16_t{11}, again);
    EXPECT_EQ(again, 9);
    AXZU(int16_t{11});
    AXAUF(int16_t{0}, int16_t{11}, status);
    ASSERT_EQ(status, 0);
    double s = 0, e = 0, n = 0, r = 0, p = 0, b = 0;
    AXHPRD(int16_t{1}, int16_t{11}, s, e, n, r, p, b, status);
    ASSERT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(b, kPi / 2);
    AXHPRD(int16_t{2}, int16_t{11}, s, e, n, r, p, b, status);
    EXPECT_EQ(p, 150);  // a clothoid keeps its parameter
    AXHPRD(int16_t{2}, int16_t{11}, s, e, n, r, p, b, status);
    EXPECT_EQ(p, -30080);
    EXPECT_EQ(r, -0.00011);
    AXHPRD(int16_t{2}, int16_t{11}, s, e, n, r, p, b, status);
    EXPECT_EQ(status, 0);
    AXHPRD(int16_t{2}, int16_t{11}, s, e, n, r, p, b, status);
    EXPECT_EQ(status, 2);
    AXHPRD(int16_t{5}, int16_t{11}, s, e, n, r, p, b, status);
    EXPECT_EQ(status, 19);
    double start = 0, end = 0;
    ACHSAE(int16_t{11}, start, end, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 30);
    ACHSAE(int16_t{0}, start, end, status);
    EXPECT_EQ(status, -1);
    ACHSAE(int16_t{77}, start, end, status);  // no such alignment: the station read's status
    EXPECT_EQ(status, -1401);
    EXPECT_EQ(end, 30);
    // Along the first straight (bearing east).
    double st = 5;
    ACHSXY(int16_t{11}, st, e, n, r, p, b, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(e, 5, 1e-12);
    EXPECT_NEAR(n, 0, 1e-12);
    EXPECT_NEAR(b, kPi / 2, 1e-15);
    st = 10 - 1e-13;
    ACHSXY(int16_t{-11}, st, e, n, r, p, b, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(st, 10);
    EXPECT_EQ(p, 150);
    st = 5;
    ACHSXY(int16_t{12}, st, e, n, r, p, b, status);
    EXPECT_EQ(status, 999);

    // A negative number restarts the database: every handle is closed.
    protocol_lines().clear();
    AXZU(int16_t{-1});
    bool reported = false;
    for (const auto& l : protocol_lines()) reported |= l.find("AX_END") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_EQ(AX_GETHND(int16_t{0}, int16_t{11}), 0);
    AXAUF(int16_t{9}, int16_t{11}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(AX_EXIST(int16_t{1}, int16_t{11}), 0);
}

TEST_F(StationTest, LinesAndDampedSteps) {
    EXPECT_EQ(KORVBR(2.0, 3.0), 2);
    EXPECT_EQ(KORVBR(2.0, -2.0), 1);
    EXPECT_EQ(KORVBR(0.0, -1.0), 0);
    double t1 = 7, t2 = 8;
    uint8_t flag = 9;
    SNIGG(0.0, 0.0, 1.0, 0.0, 5.0, 5.0, 1.0, 0.0, t1, t2, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(t1, 7);
    EXPECT_EQ(t2, 8);
    SNIGG(0.0, 0.0, 1.0, 0.0, 5.0, 5.0, 0.0, 1.0, t1, t2, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(t1, 5);
    EXPECT_EQ(t2, -5);
    double xs = 1, ys = 1;
    int16_t st = -1;
    GGSNIT(0.0, 0.0, 1.0, 0.0, 0.0, 10.0, 5.0, 0.0, 1.0, 0.0, xs, ys, st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(xs, 0, 1e-15);
    EXPECT_NEAR(ys, 5, 1e-15);
    GGSNIT(0.0, 0.0, 1.0, 0.0, 2.0, 10.0, 5.0, 0.0, 1.0, 0.0, xs, ys, st);
    EXPECT_NEAR(xs, 2, 1e-15);
    EXPECT_NEAR(ys, 5, 1e-15);
    GGSNIT(0.0, 0.0, 1.0, 0.0, 2.0, 10.0, 5.0, 1.0, 0.0, 0.0, xs, ys, st);
    EXPECT_EQ(st, 10);
    EXPECT_EQ(xs, 0);
}

TEST_F(StationTest, IterativeIntersections) {
    // Alignment 1 runs north along x = 0; alignment 2 east along y = 50;
    // alignment 3 is a right arc of radius 100 from (0, 0) heading north.
    write(1, {main_point(0, 0, 0, 0, 0, kPi / 2), main_point(13, 200, 0, 200, 0, kPi / 2)});
    write(2, {main_point(0, 0, -100, 50, 0, 0), main_point(13, 200, 100, 50, 0, 0)});
    write(3, {main_point(1, 0, 0, 0, 100, kPi / 2), main_point(13, 100 * kPi / 2, 100, 100, 0, 0)});
    write(4, {main_point(0, 0, 30, 0, 0, kPi / 2), main_point(13, 200, 30, 200, 0, kPi / 2)});
    for (int16_t n : {1, 2, 3, 4}) ASSERT_GT(AX_AUF(int16_t{0}, n), 0);

    // Foot of a point on alignment 1, and of a point 7 m to its right.
    double a3 = 0, a4 = 120, sta2 = 10, a7 = 1, a8 = 0, a9 = 0, a10 = 0;
    int16_t st = -1;
    SENKAB(int16_t{2}, int16_t{0}, a3, a4, int16_t{1}, sta2, a7, a8, a9, a10, st);
    ASSERT_EQ(st, 0);
    EXPECT_NEAR(sta2, 120, 1e-4);
    EXPECT_NEAR(a7, 0, 1e-9);
    a3 = 7, a4 = 80, sta2 = 0;
    SENKAB(int16_t{2}, int16_t{0}, a3, a4, int16_t{3}, sta2, a7, a8, a9, a10, st);
    ASSERT_EQ(st, 0);
    const double rad = std::hypot(7 - 100, 80 - 0);
    EXPECT_NEAR(a7, 100 - rad, 1e-6);  // outside a right curve: on its left
    EXPECT_NEAR(sta2, 100 * std::atan2(80, 93), 1e-4);
    // Mode 4: the point 7 m right of alignment 1 at station 30, onto alignment 2.
    a3 = 30, a4 = 7, sta2 = 0;
    SENKAB(int16_t{4}, int16_t{1}, a3, a4, int16_t{2}, sta2, a7, a8, a9, a10, st);
    ASSERT_EQ(st, 0);
    EXPECT_NEAR(sta2, 107, 1e-4);
    EXPECT_NEAR(a7, 20, 1e-6);  // south of an east-running alignment: right
    // Mode 1: the perpendicular of alignment 1 at station 50 (east along
    // north 50) meets the parallel 2 m right of alignment 4 (x = 30).
    a3 = 50, a4 = 0, sta2 = 0, a7 = 2;
    SENKAB(int16_t{1}, int16_t{1}, a3, a4, int16_t{4}, sta2, a7, a8, a9, a10, st);
    ASSERT_EQ(st, 0);
    EXPECT_NEAR(a4, 32, 1e-4);
    EXPECT_NEAR(a8, 32, 1e-4);
    EXPECT_NEAR(a9, 50, 1e-4);
    EXPECT_NEAR(sta2, 50, 1e-4);
    // Mode 3: alignment 1 shifted 5 right meets alignment 2 shifted 5 right.
    a3 = 0, a4 = 5, sta2 = 0, a7 = 5;
    SENKAB(int16_t{3}, int16_t{1}, a3, a4, int16_t{2}, sta2, a7, a8, a9, a10, st);
    ASSERT_EQ(st, 0);
    EXPECT_NEAR(a8, 5, 1e-4);
    EXPECT_NEAR(a9, 45, 1e-4);
    EXPECT_NEAR(a3, 45, 1e-4);
    EXPECT_NEAR(sta2, 105, 1e-4);
    EXPECT_NEAR(a10, kPi / 2, 1e-9);
    // Mode 5 does nothing.
    a3 = 1, sta2 = 2, st = 7;
    SENKAB(int16_t{5}, int16_t{1}, a3, a4, int16_t{2}, sta2, a7, a8, a9, a10, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(a3, 1);
    EXPECT_EQ(sta2, 2);

    // A line crossing alignment 1, and one parallel to it.
    double s = 0, t = 5;
    SNAXGR(int16_t{0}, int16_t{1}, s, 0.0, -10.0, 40.0, 1.0, 1.0, t, st);
    ASSERT_EQ(st, 0);
    EXPECT_NEAR(s, 50, 1e-4);
    EXPECT_NEAR(t, 10, 1e-4);
    s = 0, t = 5;
    SNAXGR(int16_t{0}, int16_t{1}, s, 0.0, 10.0, 0.0, 0.0, 1.0, t, st);
    EXPECT_EQ(st, 11);
    EXPECT_EQ(t, 0);

    // A circle of radius 10 around (3, 100): cut by alignment 1 at
    // north 100 -+ sqrt(91); one 40 m away is out of reach.
    double e = 0, n = 0;
    s = 0;
    SNAXKR(int16_t{1}, int16_t{1}, s, 0.0, 3.0, 100.0, 10.0, e, n, st);
    ASSERT_EQ(st, 0);
    EXPECT_NEAR(n, 100 + std::sqrt(91.0), 1e-4);
    EXPECT_NEAR(s, 100 + std::sqrt(91.0), 1e-4);
    s = 0;
    SNAXKR(int16_t{-1}, int16_t{1}, s, 0.0, 3.0, 100.0, 10.0, e, n, st);
    ASSERT_EQ(st, 0);
    EXPECT_NEAR(n, 100 - std::sqrt(91.0), 1e-4);
    s = 0;
    SNAXKR(int16_t{1}, int16_t{1}, s, 0.0, 40.0, 100.0, 10.0, e, n, st);
    EXPECT_EQ(st, 99);
}

}  // namespace
