// The sheet file and the sheet table: loading with invalid lines dropped and
// names made unique, writing in fixed columns, lookups and frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "block/stb.h"
#include "sitelib/sheets.h"
#include "store_fixture.h"
#include "velk/angles.h"

using namespace store_test;

namespace {

using Sheets = StoreTest;

const std::string kA1 = "A1              1000.0  20.0  10.0       0.000       0.000 100.000";
const std::string kBlatt = "BLATT1           500.0  40.0  30.0    1000.000    2000.500 100.000";
const std::string kLong = "ABCDEFGHIJKL     250.0  30.0  20.0      -5.250       7.125  50.000";

void write_lines(const std::vector<std::string>& lines) {
    std::ofstream out("BLATTDEF.LAG", std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
}

std::string with(std::string line, const std::string& name) {
    line.replace(0, 12, (name + std::string(12, ' ')).substr(0, 12));
    return line;
}

TEST_F(Sheets, TheFileIsRewrittenWithValidLinesAndUniqueNames) {
    write_lines({"a1" + kA1.substr(2), kA1, with(kA1, "BAD").replace(12, 10, "       0.5"),
                 with(kA1, "BADANGLE").replace(58, 8, " 400.001"), kLong, kLong, kLong, kBlatt});
    BLAT_STB_NEU();
    const std::string expected = with(kA1, "A1") + "\r\n" + with(kA1, "A1_1") + "\r\n" + with(kLong, "ABCDEFGHIJK1") +
                                 "\r\n" + with(kLong, "ABCDEFGHIJK2") + "\r\n" + kLong + "\r\n" + kBlatt + "\r\n";
    EXPECT_EQ(bytes("BLATTDEF.LAG"), expected);
    int16_t count = 0, status = -1;
    BLANZ(int16_t{0}, count, status);
    EXPECT_EQ(count, 6);
}

TEST_F(Sheets, LookupsAndTheFrame) {
    write_lines({kBlatt});
    float scale = 0, width = 0, height = 0;
    double angle = 9, x = 9, y = 9;
    ASSERT_EQ(BLTDNAM(int16_t{0}, "BLATT1      ", 12, scale, angle, width, height, x, y), 0);
    EXPECT_EQ(scale, 500.0f);
    EXPECT_NEAR(angle, 0.0, 1e-12);
    sitelib::SheetRecord s{};
    s.scale = scale, s.width = width, s.height = height, s.x = x, s.y = y, s.angle = angle;
    double p[8];
    sitelib::sheet_frame(s, p);
    EXPECT_NEAR(p[2] - p[0], 200.0, 1e-9);  // 40 cm at 1:500 along x
    EXPECT_NEAR(p[3] - p[1], 0.0, 1e-9);
    EXPECT_NEAR(p[5] - p[3], 150.0, 1e-9);

    // A short field is read only as far as it goes; case does not count.
    const std::string short_name = "blatt1";
    EXPECT_EQ(BLTDNAM(int16_t{0}, short_name.data(), 6, scale, angle, width, height, x, y), 0);
    EXPECT_EQ(BLTDNAM(int16_t{0}, "NIRGENDS    ", 12, scale, angle, width, height, x, y), -1);
    EXPECT_EQ(scale, 1000.0f);
    EXPECT_EQ(width, 1.0f);
    EXPECT_EQ(height, 1.0f);
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);

    // The current sheet by name, and its data with the angle in gon.
    char name[12];
    BLT_COM32(int16_t{1}, const_cast<char*>("BLATT1      "), 12, width, height, angle, scale, x, y);
    int16_t position = 0;
    BLNAM(int16_t{0}, position, name, 12);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(std::string(name, 12), "BLATT1      ");
    float w = 0, h = 0, sc = 0;
    double gon = 0;
    BLDAT32(x, y, w, h, sc, gon);
    EXPECT_NEAR(gon, 100.0, 1e-9);
    EXPECT_EQ(x, 1000.0);
}

// An empty table removes the file; a write that cannot be made keeps the
// file as it was.
TEST_F(Sheets, WritingNeverLosesTheSheets) {
    write_lines({kBlatt});
    int16_t handle = 0, count = 0, status = -1;
    BLAT_STB(int16_t{0}, handle, count, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(count, 1);
    const std::string before = bytes("BLATTDEF.LAG");
    std::filesystem::create_directory("BLATTDEF.NEU");
    std::ofstream("BLATTDEF.NEU/keep") << "x";
    sitelib::SheetRecord s{};
    std::memcpy(s.name, "NEU         ", 12);
    int16_t position = 0;
    ASSERT_GT(BLT_EINF(handle, position, s), 0);
    BLAT_STB(int16_t{1}, handle, count, status);
    EXPECT_EQ(bytes("BLATTDEF.LAG"), before);
    std::filesystem::remove_all("BLATTDEF.NEU");

    STB_LOE(handle, int16_t{1});
    STB_LOE(handle, int16_t{1});
    BLAT_STB(int16_t{1}, handle, count, status);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(std::filesystem::exists("BLATTDEF.LAG"));
}

// Two corners in either order give the same sheet; too small a box is refused.
TEST_F(Sheets, ASheetFromTwoCorners) {
    // Each row: two opposite corners, given in either order.
    const double corners[][4] = {{100, 100, 250, 180}, {250, 180, 100, 100}, {100, 180, 250, 100}};
    for (const auto& c : corners) {
        sitelib::SheetRecord s{};
        ASSERT_EQ(sitelib::sheet_from_corners(c[0], c[1], c[2], c[3], s), 0);
        EXPECT_EQ(s.x, 100.0);
        EXPECT_EQ(s.y, 100.0);
        EXPECT_FLOAT_EQ(s.width, 15.0f);
        EXPECT_FLOAT_EQ(s.height, 8.0f);
        EXPECT_EQ(s.scale, 1000.0f);
        EXPECT_EQ(s.angle, 0.0);
    }
    sitelib::SheetRecord s{};
    EXPECT_EQ(sitelib::sheet_from_corners(100, 100, 109.9, 180, s), 2402);

    // Written with the width edge along x: 100 gon.
    int16_t handle = 0, count = 0, status = 0;
    BLAT_STB(int16_t{0}, handle, count, status);
    ASSERT_EQ(sitelib::sheet_from_corners(100, 100, 250, 180, s), 0);
    std::memcpy(s.name, "NEU         ", 12);
    int16_t position = 0;
    ASSERT_GT(BLT_EINF(handle, position, s), 0);
    BLAT_STB(int16_t{1}, handle, count, status);
    EXPECT_EQ(bytes("BLATTDEF.LAG"), "NEU             1000.0  15.0   8.0     100.000     100.000 100.000\r\n");
}

// A width dragged behind the corner moves it back and grows the sheet; a
// width of 0.5 cm is ignored. Heights alike, across the width.
TEST_F(Sheets, DraggedSizes) {
    sitelib::SheetRecord s{};
    s.scale = 500.0f, s.width = 20.0f, s.height = 10.0f, s.x = 1000.0, s.y = 2000.0, s.angle = 0.0;
    sitelib::drag_width(s, 0.5);
    EXPECT_EQ(s.width, 20.0f);
    sitelib::drag_width(s, 12.0);
    EXPECT_EQ(s.width, 12.0f);
    sitelib::drag_width(s, -4.0);  // 4 cm = 20 m behind the corner
    EXPECT_EQ(s.width, 16.0f);
    EXPECT_NEAR(s.x, 980.0, 1e-9);
    EXPECT_NEAR(s.y, 2000.0, 1e-9);
    sitelib::drag_height(s, -2.0);
    EXPECT_EQ(s.height, 12.0f);
    EXPECT_NEAR(s.x, 980.0, 1e-9);
    EXPECT_NEAR(s.y, 1990.0, 1e-9);
}

// Without sheets there is nothing to choose: message 2420 and no current
// sheet (the choice itself is picked on the CAD screen).
TEST_F(Sheets, ChoosingASheet) {
    char name[12];
    script("<Enter>");
    BLT_WAHL(name, 12);
    EXPECT_EQ(boxes(), 1);
    EXPECT_TRUE(box_says(0, "Noch keine Bl"));
    int16_t position = -1;
    BLNAM(int16_t{0}, position, name, 12);
    EXPECT_EQ(std::string(name, 12), std::string(12, ' '));
}

}  // namespace

namespace {

class SheetMask : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        WNK_SETEINH(int16_t{0});  // radians
    }
    void TearDown() override {
        WNK_SETEINH(int16_t{1});
        StoreTest::TearDown();
    }
    static void make_current(const std::string& name) {
        char n[12];
        std::memset(n, ' ', sizeof n);
        std::memcpy(n, name.data(), name.size());
        float w = 0, h = 0, s = 0;
        double a = 0, x = 0, y = 0;
        BLT_COM32(int16_t{1}, n, 12, w, h, a, s, x, y);
    }
    static bool said(const std::string& text) {
        for (size_t n = 0; n < seen().size(); ++n)
            if (box_says(n, text)) return true;
        return false;
    }
    static double angle_of(const std::string& name) {
        float scale = 0, w = 0, h = 0;
        double a = -9, x = 0, y = 0;
        EXPECT_EQ(BLTDNAM(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()), scale, a, w, h, x, y), 0);
        return a;
    }
};

// An angle above a full turn typed in the mask: message 4002, the field
// starts again at 0, and the sheet is stored with angle 0.
TEST_F(SheetMask, AnAngleAboveAFullTurnIsRefused) {
    write_lines({kLong});
    make_current("ABCDEFGHIJKL");
    ASSERT_NEAR(angle_of("ABCDEFGHIJKL"), 50.0 / 63.66198, 1e-9);
    script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n7\n<Enter>\n<Enter>\n<Down>");
    int16_t status = -5;
    BLT_MASKE(int16_t{1}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(said("Wert unzul"));
    EXPECT_EQ(angle_of("ABCDEFGHIJKL"), 0.0);
    std::ifstream in("BLATTDEF.LAG");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.substr(58, 8), " 100.000");  // written at once
}

// Esc in the mask changes nothing.
TEST_F(SheetMask, EscChangesNothing) {
    write_lines({kLong});
    make_current("ABCDEFGHIJKL");
    script("<Enter>\n<Esc>");
    int16_t status = -5;
    BLT_MASKE(int16_t{1}, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(angle_of("ABCDEFGHIJKL"), 50.0 / 63.66198, 1e-9);
}

// The name of a new sheet: a name the table has (in any case) is refused
// with 2418; a new one comes back normalised.
TEST_F(SheetMask, TheNameOfANewSheet) {
    write_lines({kA1});
    char name[12];
    int16_t status = -5;
    script("a1\n<Enter>\n<Enter>\n<Esc>");
    BLT_NAMEIN(name, 12, status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(said("Diesen Blattnamen gibt es schon!"));
    seen().clear();
    script("neu 1\n<Enter>");
    BLT_NAMEIN(name, 12, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(name, 12), "NEU1        ");
    EXPECT_FALSE(said("Diesen Blattnamen gibt es schon!"));
}

}  // namespace
