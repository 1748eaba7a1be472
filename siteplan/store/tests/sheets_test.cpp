// The sheet file and the sheet table: loading with invalid lines dropped and
// names made unique, writing in fixed columns, lookups and frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/stb.h"
#include "sitelib/sheets.h"
#include "store_fixture.h"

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

}  // namespace
