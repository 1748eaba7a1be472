// The turnout fixture on a headless CAD screen: a project folder with the
// record files, the alignment file and VELK7.PRD, and a site-plan view of
// 400 x 400 pixels showing (0, 0) to (200, 200) (2 pixels per metre, pixel
// x = 2 east, pixel y = 400 - 2 north). Every polyline is recorded.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "../../../cad/tests/cad_fixture.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "filesys/hooks.h"
#include "gfxkit/gfxkit.h"
#include "platform/files.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "weiche/drawing.h"
#include "weiche/files.h"
#include "weiche_fixture.h"

namespace weiche_draw {

namespace stdfs = std::filesystem;
using weiche_test::kPi;
using weiche_test::Record;

struct Line {
    std::vector<int32_t> points;  // x, y pairs in pixels
    uint8_t attr[4];
    int count() const { return static_cast<int>(points.size() / 2); }
};

inline std::vector<Line>& lines_seen() {
    static std::vector<Line> l;
    return l;
}

inline void keep(char kind, const int32_t* points, int count, const uint8_t* attr) {
    if (kind != 'P') return;
    lines_seen().push_back(
        Line{std::vector<int32_t>(points, points + 2 * count), {attr[0], attr[1], attr[2], attr[3]}});
}

class TurnoutView : public cad_test::CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::create_directories(stdfs::path(tmp_.path()) / "PROJ");
        stdfs::current_path(stdfs::path(tmp_.path()) / "PROJ");
        filesys::reset_state();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        alnbase::reset();
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        alndraw::reset();
        AXZ_FLAG(int16_t{1}, int16_t{0});
        weiche::reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 400, h = 400, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        view(200.f);
        LGR_INI(int16_t{0});
        lines_seen().clear();
        cad::set_draw_recorder(keep);
    }
    void TearDown() override {
        cad::set_draw_recorder(nullptr);
        LGR_END(int16_t{0});
        weiche::reset();
        alndraw::reset();
        AX_END(int16_t{0});
        alnbase::reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        gfxkit::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        CadTest::TearDown();
    }
    // The view shows (0, 0) to (size, size) on the 400 pixels.
    static void view(float size) { GRFAUS(int16_t{0}, 0.f, 0.f, size, size); }
    static void alignment(int16_t number, const std::vector<std::vector<uint8_t>>& points) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, number, c);
        ASSERT_GT(h, 0);
        for (const auto& r : points) ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    // A straight from (e, n) in the mathematical direction `dir`, `length` long.
    static void straight(int16_t number, double e, double n, double dir, double length) {
        alignment(number, {weiche_test::main_point(0, 0, e, n, 0, dir),
                           weiche_test::main_point(13, length, e + length * std::cos(dir), n + length * std::sin(dir),
                                                   0, dir)});
    }
    // Writes the turnouts into a new project file and keeps it open.
    static std::vector<int32_t> project(const std::vector<Record>& turnouts) {
        int16_t status = 0;
        EWAUF(int16_t{1}, status);
        EXPECT_EQ(status, 0);
        std::vector<int32_t> numbers;
        for (const Record& r : turnouts) {
            int32_t n = 0;
            EXPECT_EQ(EW_SHRP(n, r.data()), 0);
            numbers.push_back(n);
        }
        return numbers;
    }
    static int points_drawn() {
        int n = 0;
        for (const Line& l : lines_seen()) n += l.count();
        return n;
    }
    // The colour byte a line drawn in packed colour `c` carries.
    static uint8_t colour_byte(int16_t c) {
        const size_t before = lines_seen().size();
        PLOCOL(c);
        LGR_LINIE(1.0, 1.0, 2.0, 2.0);
        LGR_POLYU();
        const uint8_t b = lines_seen().size() > before ? lines_seen().back().attr[0] : 0xff;
        lines_seen().resize(before);
        return b;
    }

    plat_test::TempDir tmp_;
    stdfs::path old_cwd_;
};

}  // namespace weiche_draw
