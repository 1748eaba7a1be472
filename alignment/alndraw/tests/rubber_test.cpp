// Rubber bands in a running CAD session: the text line each kind shows for
// a cursor over the graphics window, and reading back the data block.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "test_dir.h"

namespace {

using namespace cad_test;
namespace stdfs = std::filesystem;

// Each test creates a band at a known offset from the cursor, sends it a cursor move through
// moved(), and compares the text line or the changed pixels with values worked out by hand. SetUp
// puts the pointer mid-window and keeps its site-plan position in e_ and n_, from which most bands
// are placed. Since zoom() changes what lies under the pointer, it reads that position again, so
// bands must be created after it. A band lives until LGZ_LOE, which each test calls itself.
class RubberBand : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(tmp_.path());
        filesys::reset_state();
        alnbase::reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        alndraw::reset();
        // The pointer in the middle of the graphics window.
        const cad::Layout l = cad::layout();
        // The layout counts text cells, 16 pixels high and 8 wide; the added half cell hits the
        // cell's centre, so row 20 gives y = 328.
        int16_t y = static_cast<int16_t>((l.graphics_top + l.graphics_height / 2) * 16 + 8);
        int16_t x = static_cast<int16_t>((l.graphics_left + l.graphics_width / 2) * 8 + 4);
        MZPOS(int16_t{3}, y, x);
        ASSERT_GT(LGR_MZKOOR(e_, n_), 0);
    }
    void TearDown() override {
        AX_END(int16_t{0});
        alnbase::reset();
        filesys::reset_state();
        plat::files_reset();
        // tmp_ is destroyed only after TearDown, so the process has left the temporary folder by
        // then.
        stdfs::current_path(old_cwd_);
        MenuTest::TearDown();
    }
    // Sends a cursor move and returns the text line the band shows.
    static std::string moved(int16_t band) {
        // The band must handle message 11 before its line is read. The text starts 25 bytes into
        // its record and is taken as exactly 30 characters, without relying on a terminator; an
        // empty result means that POZ_ZEIG failed.
        int16_t a = 0, b = 0;
        POZ_CALL(int16_t{11}, band, &a, &b);
        velk::addr32_t at = 0;
        if (POZ_ZEIG(band, at) != 0) return {};
        return std::string(velk::from_addr<char>(at) + 25, 30);
    }
    // Sets the zoom to about `ppm` pixels per metre around the cursor.
    void zoom(float ppm) {
        const float now = PLOFAK(1.0f);
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        GRMIMA(xmin, ymin, xmax, ymax);
        // Half the new width as a share of the old one: going from 2 to 4 pixels per metre gives
        // 0.25, so the window spans half as many metres about the same centre.
        const float f = now / ppm / 2;
        const float cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
        GRFAUS(int16_t{0}, cx - (xmax - xmin) * f, cy - (ymax - ymin) * f, cx + (xmax - xmin) * f,
               cy + (ymax - ymin) * f);
        ASSERT_GT(LGR_MZKOOR(e_, n_), 0);
    }

    plat_test::TempDir tmp_;
    stdfs::path old_cwd_;
    double e_ = 0, n_ = 0;
};

TEST_F(RubberBand, RadiusRoundedToTheZoom) {
    struct Case {
        float ppm;
        const char* shown;
    } cases[] = {{4.0f, "12.000"}, {10.0f, "12.400"}};
    // The centre lies 12.4 m west of the cursor, which must read 12.000 at 4 pixels per metre and
    // 12.400 at 10.
    for (const Case& c : cases) {
        zoom(c.ppm);
        const int16_t band = LGZ_RADI(int16_t{0}, e_ - 12.4, n_, int16_t{5});
        ASSERT_GT(band, 0);
        const std::string line = moved(band);
        EXPECT_NE(line.find(c.shown), std::string::npos) << PLOFAK(1.0f) << " [" << line << "]";
        uint8_t block[26] = {};
        EXPECT_EQ(LGZ_GETP(int16_t{2}, band, block), 26);
        // The data block must hold the rounded radius too, not the raw 12.4.
        EXPECT_NEAR(velk::get_f64(block + 16), std::atof(c.shown), 1e-9);
        EXPECT_EQ(LGZ_LOE(band), 0);
    }
}

// Lines from a fixed point and circles draw in the colour their creator
// gave: the same shape in two colours changes the same pixels to
// different values.
TEST_F(RubberBand, PointAndCircleBandsDrawInTheirColour) {
    const auto drawn = [](int16_t band) {
        const std::vector<uint8_t> before = pixels();
        moved(band);
        const std::vector<uint8_t> after = pixels();
        int16_t a = 0, b = 0;
        // Message 12 and the release follow the second snapshot, so the band is still on the
        // screen when its pixels are copied.
        POZ_CALL(int16_t{12}, band, &a, &b);
        LGZ_LOE(band);
        std::vector<std::pair<size_t, uint8_t>> changed;
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            if (before[i] != after[i]) changed.emplace_back(i, after[i]);
        return changed;
    };
    // The step of 4 gives just two rounds: 5 makes a line with LGZ_KORD, 9 a circle with LGZ_RADI.
    for (int16_t kind = 5; kind <= 9; kind += 4) {
        std::vector<std::pair<size_t, uint8_t>> shapes[2];
        const int16_t colours[2] = {5, 9};
        for (int c = 0; c < 2; ++c) {
            const int16_t band = kind == 5 ? LGZ_KORD(int16_t{2}, colours[c], int16_t{0}, e_ - 20, n_ - 5)
                                           : LGZ_RADI(int16_t{0}, e_ - 12.4, n_, colours[c]);
            ASSERT_GT(band, 0);
            shapes[c] = drawn(band);
        }
        ASSERT_FALSE(shapes[0].empty()) << kind;
        ASSERT_EQ(shapes[0].size(), shapes[1].size()) << kind;
        EXPECT_NE(shapes[0], shapes[1]) << "kind " << (kind == 5 ? 6 : 9) << " in a fixed colour";
    }
}

TEST_F(RubberBand, DirectionFromTheFixedPoint) {
    // The offsets place the fixed point relative to the cursor, so the direction runs the opposite
    // way: a point 10 m west sees the cursor due east, 100 gon.
    struct Case {
        double de, dn;
        const char* shown;
    } cases[] = {{0, -10, "  0.0000"}, {-10, 0, "100.0000"}};  // cursor north, east of the point
    for (const Case& c : cases) {
        const int16_t band = LGZ_KORD(int16_t{1}, int16_t{5}, int16_t{0}, e_ + c.de, n_ + c.dn);
        ASSERT_GT(band, 0);
        const std::string line = moved(band);
        EXPECT_NE(line.find(std::string("Richtung=") + c.shown), std::string::npos) << "[" << line << "]";
        LGZ_LOE(band);
    }
}

TEST_F(RubberBand, NoStationSolutionShowsBlanksAndGetpChecksTheMode) {
    const int16_t band = LGZ_AXAB(int16_t{0}, int16_t{0}, int16_t{99}, 0.0, 0.0);
    ASSERT_GT(band, 0);
    const std::string line = moved(band);
    EXPECT_EQ(line.find_first_of("0123456789"), std::string::npos) << "[" << line << "]";
    // An empty line would also pass the digit check above; the prefix proves that the band did
    // show its text.
    EXPECT_EQ(line.substr(0, 2), "S=");
    uint8_t block[80];
    std::memset(block, 0xee, sizeof block);
    EXPECT_EQ(LGZ_GETP(int16_t{1}, band, block), -1);
    EXPECT_EQ(block[0], 0xee);  // nothing copied
    EXPECT_EQ(LGZ_GETP(int16_t{0}, band, block), 78);
    EXPECT_EQ(velk::get_i16(block + 2), 99);
    EXPECT_GE(velk::get_i16(block + 76), 3);
    LGZ_LOE(band);
    EXPECT_EQ(LGZ_AXAB(int16_t{0}, int16_t{4}, int16_t{1}, 0.0, 0.0), -1);  // no such kind
}

}  // namespace
