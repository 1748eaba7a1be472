// Angle units: directions and differences in radians against the units.
#include <gtest/gtest.h>

#include <string>

#include "velk/angles.h"
#include "velk/exec_info.h"

namespace {

// Checks the conversion between radians and the angle units 0 to 4 against fixed tables, in both
// directions. One unit setting is shared by the routines: a test sets it first, then converts
// directions with WNK_AUSA and WNK_EINA and differences with WNK_AUSR and WNK_EINR. WNK_TEST
// judges typed values under the same setting. Expected values are compared within small
// tolerances, because the conversions run in floating point.
constexpr double kPi = 3.141592653589793;

class Angles : public ::testing::Test {
  protected:
    // The unit outlives a test, so without this reset the next one would start with the unit set
    // last.
    void TearDown() override { velk::runinfo::runinfo_reset(); }
};

struct Dir {
    int16_t unit;
    double radians;
    double shown;
};

TEST_F(Angles, DirectionsBothWays) {
    // Unit 1 counts clockwise from pi/2 with 400 to the circle: 3 pi/4 gives 100 - 150 = -50,
    // shown as 350. Unit 3 counts counterclockwise from 0 and has no offset.
    const Dir cases[] = {
        {1, 0.0, 100.0},         {1, kPi / 2, 0.0}, {1, -kPi / 2, 200.0}, {1, kPi, 300.0},
        {1, 3 * kPi / 4, 350.0}, {2, 0.0, 90.0},    {2, kPi, 270.0},      {3, kPi / 2, 90.0},
        {0, 1.25, 1.25},         {4, 0.0, 90.0},    {4, kPi, 270.0},
    };
    for (const Dir& c : cases) {
        WNK_SETEINH(c.unit);
        EXPECT_NEAR(WNK_AUSA(c.radians), c.shown, 1e-9) << c.unit << " " << c.radians;
        double back = WNK_EINA(c.shown);
        double want = c.radians;
        // Units 1, 2 and 4 give back directions from 0 up to 2 pi, so -pi/2, shown as 200 in unit
        // 1, returns as 3 pi/2.
        if (c.unit != 0 && c.unit != 3 && want < 0) want += 2 * kPi;
        if (c.unit != 0 && c.unit != 3 && want >= 2 * kPi - 1e-12) want -= 2 * kPi;
        EXPECT_NEAR(back, want, 1e-12) << c.unit << " " << c.shown;
    }
    WNK_SETEINH(1);
    EXPECT_NEAR(WNK_EINA(350.0), 3 * kPi / 4, 1e-15);  // -1.25 pi plus 2 pi
    EXPECT_EQ(WNK_EINA(100.0), 0.0);
}

TEST_F(Angles, DegreesMinutesSeconds) {
    WNK_SETEINH(4);
    // Bearing 12 degrees 34 minutes 56 seconds.
    const double bearing = 12.0 + 34.0 / 60.0 + 56.0 / 3600.0;
    // Bearings run clockwise from pi/2, hence 90 minus the bearing.
    const double a = (90.0 - bearing) / 180.0 * kPi;
    EXPECT_NEAR(WNK_AUSA(a), 12.3456, 1e-9);
    EXPECT_NEAR(WNK_EINA(12.3456), a, 1e-12);
    // Differences: clockwise positive.
    EXPECT_NEAR(WNK_AUSR(-kPi / 2), 90.0, 1e-9);
    EXPECT_NEAR(WNK_EINR(90.0), -kPi / 2, 1e-12);
}

// Typed D.MMSS values that binary cannot hold exactly (45.29 is stored a
// little below) still mean their whole minutes, both ways and for both
// directions and differences.
TEST_F(Angles, TypedMinutesAreNotCutByRepresentationError) {
    WNK_SETEINH(4);
    struct Case {
        double typed;
        double degrees;
    };
    // Digits after the point are minutes and seconds, not a fraction: 45.3 is 45 degrees 30
    // minutes, or 45.5 degrees.
    const Case cases[] = {
        {0.29, 29.0 / 60.0},
        {0.57, 57.0 / 60.0},
        {7.01, 7.0 + 1.0 / 60.0},
        {45.29, 45.0 + 29.0 / 60.0},
        {45.3, 45.5},
        {12.3456, 12.0 + 34.0 / 60.0 + 56.0 / 3600.0},
        {-45.29, -(45.0 + 29.0 / 60.0)},
    };
    constexpr double kArcSecond = kPi / 180.0 / 3600.0;
    for (const Case& c : cases) {
        EXPECT_NEAR(WNK_EINR(c.typed), -c.degrees / 180.0 * kPi, kArcSecond / 1000) << c.typed;
        // A negative value is checked as a difference only; as a direction it would be shown
        // wrapped into the positive circle.
        if (c.typed > 0) {
            const double a = (90.0 - c.degrees) / 180.0 * kPi;
            EXPECT_NEAR(WNK_EINA(c.typed), a, kArcSecond / 1000) << c.typed;
            EXPECT_NEAR(WNK_AUSA(a), c.typed, 1e-9) << c.typed;
        }
    }
    EXPECT_EQ(WNK_TEST(0.29), 0);
    EXPECT_EQ(WNK_TEST(12.3061), -2);  // 61 seconds
    // Slightly more than 60 seconds still passes, while 61 is refused.
    EXPECT_EQ(WNK_TEST(12.30605), 0);  // 60.5 seconds
}

TEST_F(Angles, Differences) {
    // Differences carry no offset and are not wrapped: pi in unit 1 is -200, not 200.
    const Dir cases[] = {{1, kPi, -200.0}, {2, -kPi, 180.0}, {3, kPi, 180.0}, {0, 0.5, 0.5}};
    for (const Dir& c : cases) {
        WNK_SETEINH(c.unit);
        EXPECT_NEAR(WNK_AUSR(c.radians), c.shown, 1e-9) << c.unit;
        EXPECT_NEAR(WNK_EINR(c.shown), c.radians, 1e-12) << c.unit;
    }
}

TEST_F(Angles, TypedValueChecks) {
    struct Case {
        int16_t unit;
        double v;
        int16_t result;
    };
    // Result -1 means beyond a full circle in either sign, with 400 itself allowed; -2 means too
    // many minutes or seconds, in unit 4. Radians have no limit here.
    const Case cases[] = {
        {1, 400.0, 0},  {1, 400.00002, -1}, {1, -401.0, -1},  {2, 360.0, 0},  {2, 361.0, -1}, {4, 12.6000, -2},
        {4, 361.0, -1}, {4, 12.5960, 0},    {4, 12.3065, -2}, {4, -12.6, -2}, {0, 1e9, 0},
    };
    for (const Case& c : cases) {
        WNK_SETEINH(c.unit);
        EXPECT_EQ(WNK_TEST(c.v), c.result) << c.unit << " " << c.v;
    }
}

TEST_F(Angles, UnitNamesAndPi) {
    const char* names[] = {"Rad", "Gon", "Grad", "Grad", "GMS"};
    for (int16_t u = 0; u <= 4; ++u) {
        WNK_SETEINH(u);
        char name[8];
        WNK_EINH(name, 8);
        EXPECT_EQ(std::string(name), names[u]);  // the field holds the name and a zero byte
    }
    WNK_SETEINH(5);
    char name[8];
    WNK_EINH(name, 8);
    // An unknown unit fills all 8 characters with blanks and leaves no zero byte, so the length
    // must be given.
    EXPECT_EQ(std::string(name, 8), "        ");
    EXPECT_EQ(WNK_PI(), kPi);
}

// The project's angle unit is the one setting every routine reads.
TEST_F(Angles, ProjectSettingIsTheUnit) {
    velk::runinfo::runinfo_reset();
    EXPECT_EQ(PRP_INFO(1), 1);
    EXPECT_NEAR(WNK_AUSA(0.0), 100.0, 1e-9);
    struct Case {
        int16_t unit;
        double east;  // direction 0 rad shown
        const char* name;
    };
    for (const Case& c : {Case{2, 90.0, "Grad"}, Case{3, 0.0, "Grad"}, Case{0, 0.0, "Rad"}, Case{1, 100.0, "Gon"}}) {
        SCOPED_TRACE(c.unit);
        ASSERT_EQ(PRP_SET(1, c.unit), c.unit);
        EXPECT_EQ(WNK_GETEINH(), c.unit);
        EXPECT_NEAR(WNK_AUSA(0.0), c.east, 1e-9);
        EXPECT_NEAR(WNK_EINA(c.east), 0.0, 1e-12);
        char name[8];
        WNK_EINH(name, 8);
        EXPECT_EQ(std::string(name), c.name);
    }
    // The link also works in reverse: setting the unit here changes what PRP_INFO reports.
    WNK_SETEINH(4);  // the start-up's unit from the project file
    EXPECT_EQ(PRP_INFO(1), 4);
    EXPECT_EQ(WNK_TEST(12.6), -2);
}

}  // namespace
