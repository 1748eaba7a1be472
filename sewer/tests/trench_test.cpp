// Trench widths by EN 1610 and DIN 4124 and open channel profiles.
#include "kanal/trench.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "kanal_fixture.h"
#include "screen/window.h"

namespace {

using kanal_test::KanalScreen;
using KanalTrench = KanalScreen;

// Every row of the current text window.
std::string screen_text() {
    // Needs at least one open window, since the pointer is used unchecked. The window with the
    // highest number is taken as the current one.
    const WindowRecord& w = *screen::window_at(screen::window_count());
    std::string s;
    // Rows count from 0 and bottom - top - 2 is the last of them, so a window from 2 to 10 yields
    // rows 0 to 6.
    for (int16_t r = 0; r <= w.bottom - w.top - 2; ++r) s += screen::window_row(w.number, r) + "\n";
    return s;
}

TEST_F(KanalTrench, MinimumWidths) {
    struct Case {
        bool din;
        int16_t outside;
        float slope, width;
    };
    // The outside diameter is in millimetres, the slope in degrees with 90 for a vertical wall,
    // the width in metres. The width is the diameter plus an allowance that depends on diameter,
    // slope and standard: by EN, 300 mm gives 0.30 + 0.50 at 90 degrees but 0.30 + 0.40 at 45.
    const Case cases[] = {
        {false, 300, 90, 0.80f}, {false, 300, 45, 0.70f}, {false, 200, 90, 0.60f}, {false, 1500, 70, 2.50f},
        {true, 600, 70, 1.30f},  {true, 600, 90, 1.30f},  {true, 600, 50, 1.00f},  {true, 1000, 90, 1.85f},
        {true, 1000, 70, 1.70f}, {true, 1500, 50, 2.50f},
    };
    for (const Case& c : cases) {
        MAS_SATZ r;
        MAS_INI(0, r);
        // The bit of value 2 selects DIN 4124; without it EN 1610 applies.
        r.flags = c.din ? 2 : 0;
        r.outside = c.outside;
        r.slope = c.slope;
        EXPECT_NEAR(MINBREI(0, r), c.width, 1e-5) << (c.din ? "DIN " : "EN ") << c.outside << " at " << c.slope;
    }
}

TEST_F(KanalTrench, GivenWidthBelowTheMinimumIsWarnedAbout) {
    MAS_SATZ r;
    MAS_INI(0, r);
    // The bit of value 1 makes left and right count as given working spaces: 0.2 + 0.3 + 0.2 =
    // 0.70 m. That width is returned although it is below the minimum; the minimum only appears in
    // the warning.
    r.flags = 1;
    r.outside = 300;
    r.left = 0.2f;
    r.right = 0.2f;
    EXPECT_NEAR(MINBREI(0, r), 0.70f, 1e-6);
    EXPECT_NE(screen_text().find("Mindestgrabenbreite: vorh. 0.70 m < 0.80 m lt. EN 1610"), std::string::npos)
        << screen_text();
    // The bit of value 4 silences the warning. The new width of 0.50 m differs from the first one,
    // so the earlier message still in the window cannot be mistaken for a second.
    r.flags = 1 + 4;
    r.left = 0.1f;
    r.right = 0.1f;
    EXPECT_NEAR(MINBREI(0, r), 0.50f, 1e-6);
    EXPECT_EQ(screen_text().find("0.50 m"), std::string::npos) << "no warning with bit 2";
}

TEST_F(KanalTrench, OpenChannelProfiles) {
    // For profile 42 at height 1000, selector 1 gives a width of 2.0 m and selector 2 a wall angle
    // of 45 degrees. The open channel case of the volume test rests on these two values.
    EXPECT_FLOAT_EQ(PKZ_BREI(int16_t{1}, int16_t{42}, int16_t{1000}), 2.0f);
    EXPECT_NEAR(PKZ_BREI(int16_t{2}, int16_t{42}, int16_t{1000}), 45.0f, 1e-4);
    EXPECT_FLOAT_EQ(PKZ_WERT(int16_t{0}, int16_t{42}, int16_t{1000}), 4.0f);
    // 33.69 degrees is the arctangent of 1 / 1.5, a wall that rises 1 on 1.5.
    EXPECT_NEAR(PKZ_BREI(int16_t{2}, int16_t{47}, int16_t{1000}), 33.69f, 1e-2);
    EXPECT_FLOAT_EQ(PKZ_BREI(int16_t{1}, int16_t{44}, int16_t{1000}), 0.0f);
    EXPECT_FLOAT_EQ(PKZ_BREI(int16_t{1}, int16_t{39}, int16_t{1000}), 0.0f);
    EXPECT_FLOAT_EQ(PKZ_BREI(int16_t{4}, int16_t{3}, int16_t{800}), 0.8f);
}

// KAN_MAS looks for the terrain file by a bare name, so the tests run inside dir_. That member
// comes from the base, whose SetUp() therefore goes first; TearDown() goes the other way round and
// leaves the directory before the base cleans up.
class KanalExcavation : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        KanalScreen::TearDown();
    }
    std::filesystem::path old_;
};

TEST_F(KanalExcavation, VolumeAlongTheTerrainLine) {
    // Terrain line 1 of axis 3; the pipe's outside diameter 300 mm (0.80 m
    // wide between vertical walls, 0.70 m between sloped ones).
    const char* flat = "0 103\r\n20 103\r\n";
    const char* hill = "* terrain\r\n0 103\r\n* top\r\n10 105\r\n20 103\r\n";
    // Volume is cross-section times length. Flat: 0.80 * 3 * 10 = 24. Falling bottom: mean depth
    // 3.5, so 28. Over a point: depths 4, 5, 4 average 4.5, so 36. Sloped walls: (0.70 * 3 + 3 *
    // 3) * 10 = 111. Open channel: (2 * 3 + 3 * 3) * 10 = 150. The lines with a star in the hill
    // terrain add no points.
    struct Case {
        const char* what;
        const char* terrain;
        double start, end;
        float invert_start, invert_end;
        int16_t pkz, height;
        float slope;
        float volume;
    } const cases[] = {
        {"flat, 3 m deep", flat, 5, 15, 100, 100, 0, 0, 90, 24.0f},
        {"falling bottom", flat, 5, 15, 100, 99, 0, 0, 90, 28.0f},
        {"over a point", hill, 5, 15, 100, 100, 0, 0, 90, 36.0f},
        {"from point to point", hill, 0, 20, 100, 100, 0, 0, 90, 64.0f},
        {"sloped walls", flat, 5, 15, 100, 100, 0, 0, 45, 111.0f},
        {"open channel", flat, 5, 15, 100, 100, 42, 1000, 90, 150.0f},
        {"terrain below the bottom", flat, 5, 15, 104, 104, 0, 0, 90, 0.0f},
    };
    for (const Case& c : cases) {
        std::ofstream("GEL00301.VLK", std::ios::binary) << c.terrain;
        MAS_SATZ r;
        MAS_INI(0, r);
        r.axis = 3;
        r.terrain = 1;
        r.outside = 300;
        r.pkz = c.pkz;
        r.height = c.height;
        r.slope = c.slope;
        r.start = c.start;
        r.end = c.end;
        r.invert_start = c.invert_start;
        r.invert_end = c.invert_end;
        // Neither -1 nor the starting status -5 is an expected result, so both outputs must really
        // be set. Terrain below the bottom also ends with status 1: a volume of 0 is a valid
        // result there.
        r.volume = -1;
        int16_t status = -5;
        KAN_MAS(0, r, status);
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NEAR(r.volume, c.volume, 1e-3) << c.what;
    }
}

TEST_F(KanalExcavation, TerrainMissingTheSectionGivesNoVolume) {
    std::ofstream("GEL00301.VLK", std::ios::binary) << "0 103\r\n20 103\r\n";
    MAS_SATZ r;
    MAS_INI(0, r);
    r.axis = 3;
    r.terrain = 1;
    r.outside = 300;
    r.start = 5;
    // The terrain line ends at 20, five metres short of the section. The part that is covered is
    // not reported as a volume; the result is 0 with status -11.
    r.end = 25;
    r.invert_start = r.invert_end = 100;
    r.volume = -1;
    int16_t status = 0;
    KAN_MAS(0, r, status);
    EXPECT_EQ(status, -11);
    EXPECT_EQ(float{r.volume}, 0.0f);

    script("<Enter>");
    r.terrain = 2;
    r.end = 15;
    KAN_MAS(0, r, status);
    EXPECT_LT(status, 0);
    EXPECT_NE(status, -11);
    EXPECT_EQ(float{r.volume}, 0.0f);
}

}  // namespace
