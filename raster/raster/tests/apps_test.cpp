// The small routines of the raster programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cad/cad.h"
#include "raster/services.h"
#include "velk/exec_info.h"

namespace {

// The name is process-wide state, so it is saved and put back. Names are 8 bytes, blank-padded and
// copied without a terminator; all 8 and their case count, so MORVANTX and morvant give 0.
TEST(RasterApps, ProgramNumbers) {
    auto& p = velk::runinfo::program();
    char saved[8];
    std::memcpy(saved, p.name, 8);
    const struct {
        const char* name;
        int16_t number, plot;
    } cases[] = {{"MORVANT ", 125, 0}, {"PELTAR  ", 107, 0}, {"KORBIN  ", 108, 0},
                 {"MORVANTX", 0, 0},   {"VELKPLOT", 0, 1},   {"morvant ", 0, 0}};
    for (const auto& c : cases) {
        std::memcpy(p.name, c.name, 8);
        EXPECT_EQ(PROG_NUM(), c.number) << c.name;
        EXPECT_EQ(PROG_PLO(), c.plot) << c.name;
        EXPECT_EQ(PROG_AKT(c.number), c.number != 0 ? 1 : 0);
    }
    std::memcpy(p.name, saved, 8);
}

TEST(RasterApps, AnglesCodesAndTrueColour) {
    const float pi = static_cast<float>(M_PI);
    const struct {
        float dx, dy, angle;
    } angles[] = {{0, 1, pi / 2}, {0, -1, -pi / 2}, {-1, 0, pi}, {0, 0, 0}, {1, 1, pi / 4}, {1e-6f, 0, 0}};
    // The vertical pairs have no finite dy / dx, and 0, 0 has no direction; the routine answers
    // plus or minus pi / 2 and 0 for them.
    for (const auto& a : angles) EXPECT_FLOAT_EQ(WINK_BER(a.dx, a.dy), a.angle) << a.dx << " " << a.dy;
    for (int16_t code : {10000, 10001, 10010, 2000}) EXPECT_EQ(STAF_GEW(code), 1);
    for (int16_t code : {10002, 0, 1999}) EXPECT_EQ(STAF_GEW(code), 0);
    EXPECT_EQ(RB_TRUCO(0, 8), 0);
    EXPECT_EQ(RB_TRUCO(0, 24), 1);
}

TEST(RasterApps, PaletteTableCells) {
    // PLOTRI turns the pixel position into the coordinates BER_INDE takes.
    auto at = [](int16_t px, int16_t py, int16_t& index) {
        float x = 0, y = 0;
        PLOTRI(px, py, x, y);
        return BER_INDE(x, y, index);
    };
    int16_t index = -1;
    EXPECT_EQ(at(100, 100, index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(at(419, 419, index), 0);
    EXPECT_EQ(index, 255);
    // Column (145 - 100) / 20 = 2, row (120 - 100) / 20 = 1.
    EXPECT_EQ(at(145, 120, index), 0);
    EXPECT_EQ(index, 2 + 16);
    index = 77;
    // 16 cells of 20 from 100 end at 419; a miss leaves index alone.
    EXPECT_EQ(at(420, 300, index), 1);
    EXPECT_EQ(index, 77);
}

}  // namespace
