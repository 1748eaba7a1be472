// Turnouts on alignments: stations, elements at a point, radii taken over,
// length along the tangents, and the small routines.
#include "weiche/fitting.h"
#include "weiche_fixture.h"

using namespace weiche_test;

// STATWA takes the shift off for direction 1 and adds it for -1, then holds the station inside the
// range and answers 1 when it had to. So 10 - 15 = -5 becomes 0 and 10 + 15 = 25 passes. The last
// call starts from that 25: 25 + 95 = 120 becomes 100.
TEST(FittingTest, StationShiftAndRounding) {
    double s = 10;
    int16_t st = 0;
    STATWA(int16_t{0}, int16_t{1}, s, 15.0, 0.0, 100.0, st);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(st, 1);
    s = 10;
    STATWA(int16_t{0}, int16_t{-1}, s, 15.0, 0.0, 100.0, st);
    EXPECT_EQ(s, 25);
    EXPECT_EQ(st, 0);
    STATWA(int16_t{0}, int16_t{-1}, s, 95.0, 0.0, 100.0, st);
    EXPECT_EQ(s, 100);
    EXPECT_EQ(st, 1);
    // RUNDE5 goes away from zero to the next multiple of 5: 12.3 gives 15 and -7 gives -10. A
    // value just past a multiple stays as it is, so 10.005 becomes neither 15 nor 10.
    const float in[] = {12.3f, 10.005f, -7.0f, 15.0f, 0.0f, -15.0f};
    const float out[] = {15.0f, 10.005f, -10.0f, 15.0f, 0.0f, -15.0f};
    for (size_t i = 0; i < std::size(in); ++i) EXPECT_FLOAT_EQ(RUNDE5(in[i]), out[i]) << in[i];
    uint8_t flag = 0;
    WAHPKT(10.000005, 10.0, 20.0, flag);
    EXPECT_TRUE(flag);
    WAHPKT(10.1, 10.0, 20.0, flag);
    EXPECT_FALSE(flag);
}

TEST(FittingTest, RecordChanges) {
    Record r = project_record();
    // A radius this close to zero is stored as exactly 0, without the offset of 2.5. The real
    // radius below has the offset taken off: 500 - 2.5 = 497.5.
    RADEIN(r.data(), int16_t{0}, 0.00011, 2.5);
    EXPECT_EQ(f64(r, kWERAS), 0);
    RADEIN(r.data(), int16_t{1}, 500.0, 2.5);
    EXPECT_EQ(f64(r, kWERASE), 497.5);
    int16_t type = 0, st = 0;
    const uint8_t strict = 0, loose = 1;
    // UEBTYP rounds the size of the value to a whole type and drops its sign; 0 gives -1. The
    // loose flag accepts 20003.2 as 20003 with status 0, while under the strict one 2.6 still
    // gives 3, but with status 1.
    UEBTYP(0.0, strict, type, st);
    EXPECT_EQ(type, -1);
    UEBTYP(-20003.2, loose, type, st);
    EXPECT_EQ(type, 20003);
    EXPECT_EQ(st, 0);
    UEBTYP(2.6, strict, type, st);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(st, 1);
    i16(r, kWEANRS, 4);
    i16(r, kWEANRZ, -9);
    f32(r, kWEABST, 3.5f);
    // The two numbers change places and the -9 loses its sign on the way. The distance is cleared.
    TAUSSZ(r.data());
    EXPECT_EQ(i16(r, kWEANRS), 9);
    EXPECT_EQ(i16(r, kWEANRZ), 4);
    EXPECT_EQ(f32(r, kWEABST), 0);
}

TEST_F(WeicheTest, ElementOfAPoint) {
    straight_north();
    struct Case {
        double n;
        int16_t flags;
        double from, to;
    };
    const Case cases[] = {
        {40, 0, 40, 100},  // at an inner main point: the element behind it
        {40, 1, 0, 40},    // with bit 0: the element before it
        {20, 0, 0, 40},    // inside the first element
        {0, 1, 0, 40},     // the first main point always begins its element
    };
    for (const Case& c : cases) {
        double station = 0, from = 0, to = 0;
        int16_t st = -1;
        VONAST(c.flags, int16_t{1}, 3.0, c.n, station, from, to, st);
        EXPECT_EQ(st, 0);
        EXPECT_NEAR(station, c.n, 1e-6);
        EXPECT_NEAR(from, c.from, 1e-6) << c.n << " " << c.flags;
        EXPECT_NEAR(to, c.to, 1e-6) << c.n << " " << c.flags;
    }
    double station = 0, from = 0, to = 0;
    int16_t st = 0;
    // For this alignment number the status is 99 and the lower bound comes back as 1.0e300, which
    // must not be used as a station.
    VONAST(int16_t{0}, int16_t{5}, 3.0, 20.0, station, from, to, st);
    EXPECT_EQ(st, 99);
    EXPECT_EQ(from, 1.0e300);
}

TEST_F(WeicheTest, LengthAlongTheTangentsOnAStraight) {
    straight_north();
    // Forward and backward, with and without the main point at 40 inside.
    EXPECT_NEAR(DS_KORR(int16_t{1}, 5.0, int16_t{1}, 27.0), 27.0, 1e-9);
    // From 30 the length ends at 57 and from 60 backwards at 33, both across the main point at 40;
    // from 5 it ends at 32, short of it.
    EXPECT_NEAR(DS_KORR(int16_t{1}, 30.0, int16_t{1}, 27.0), 27.0, 1e-9);
    EXPECT_NEAR(DS_KORR(int16_t{1}, 60.0, int16_t{-1}, 27.0), 27.0, 1e-9);
    EXPECT_NEAR(DS_KORR(int16_t{1}, 40.0, int16_t{1}, 27.0), 27.0, 1e-9);
    EXPECT_EQ(DS_KORR(int16_t{3}, 40.0, int16_t{1}, 27.0), 27.0);  // no alignment
}

TEST_F(WeicheTest, LengthAlongTheTangentsOnAnArc) {
    // A right arc of radius 200 from (0, 0) heading north.
    write_alignment(1, {main_point(1, 0, 0, 0, 200, kPi / 2), main_point(13, 300, 0, 0, 0, 0)});
    // The 27 m are two tangents of 13.5 m, each spanning an angle of atan(13.5 / 200) at the
    // centre. The arc between them is about 26.959 m long.
    const double expected = 2 * 200 * std::atan(27.0 / 400);
    EXPECT_NEAR(DS_KORR(int16_t{1}, 50.0, int16_t{1}, 27.0), expected, 1e-9);
}

TEST_F(WeicheTest, RadiusAtTheTurnoutEnd) {
    straight_north();
    Record r = simple_turnout("1", 1, 2, 0, 10, 0);
    double radius = 0, element = 0;
    int16_t st = -1;
    RADWE(r.data(), 10.0, int16_t{1}, radius, element, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(radius, 0);
    i16(r, kWEANRS, 8);  // an alignment that is not there
    // The marker value 123 shows that a failing call leaves both results as they were.
    radius = element = 123;
    RADWE(r.data(), 10.0, int16_t{1}, radius, element, st);
    EXPECT_LT(st, 0);
    EXPECT_EQ(radius, 123);
    EXPECT_EQ(element, 123);
}

TEST_F(WeicheTest, StationsOfATurnout) {
    straight_north();
    const Record r = simple_turnout("1", 1, 2, 0, 10, 0);
    double s1 = 0, s2 = 0, s3 = 0;
    int16_t st = -1;
    WE_STAT(int16_t{1}, r.data(), int16_t{1}, s1, s2, s3, st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(s1, 10, 1e-6);
    EXPECT_NEAR(s2, 10 + 27.138, 1e-4);
    EXPECT_NEAR(s3, s2, 1e-9);
    WE_STAT(int16_t{1}, r.data(), int16_t{3}, s1, s2, s3, st);
    EXPECT_EQ(st, 1);  // not one of its alignments
    WE_STAT(int16_t{0}, r.data(), int16_t{3}, s1, s2, s3, st);
    EXPECT_EQ(st, 99);
}
