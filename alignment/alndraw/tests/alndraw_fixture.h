// A project folder as the current folder with a fresh alignment file and
// project file, and a site-plan view of 400 x 400 pixels showing (0, 0) to
// (200, 200): 2 pixels per metre, pixel x = 2 east, pixel y = 400 - 2
// north. Every polyline the primitives hand to the toolkit is recorded.
#pragma once

#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "../../../cad/tests/cad_fixture.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "filesys/hooks.h"
#include "gfxkit/gfxkit.h"
#include "platform/files.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace alndraw_test {

namespace stdfs = std::filesystem;

inline const double kPi = std::acos(-1.0);

using Record = std::array<uint8_t, 114>;

// Packs one main point into the 114-byte record that AX_HPWR takes. Fields are placed by byte
// offset, and bytes not named here stay zero. The direction starts at byte 76, which is no
// multiple of 8, so a plain struct of doubles would not match this layout.
inline Record main_point(int16_t type, double station, double e, double n, double radius, double direction,
                         double parameter = 0) {
    Record r{};
    velk::put_le16(r.data(), static_cast<uint16_t>(type));
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[32], e);
    velk::put_f64(&r[40], n);
    velk::put_f64(&r[48], radius);
    velk::put_f64(&r[64], parameter);
    velk::put_f64(&r[76], direction);
    return r;
}

struct Call {
    std::vector<int32_t> points;  // x, y pairs in pixels
    uint8_t attr[4];
    int count() const { return static_cast<int>(points.size() / 2); }
};

// Shared by the recorder and the tests. The list outlives a single test, so SetUp has to empty it.
inline std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
}

inline void record(char kind, const int32_t* points, int count, const uint8_t* attr) {
    if (kind != 'P') return;
    // The count is in points, so twice as many coordinates are copied: 3 points give 6 values.
    calls().push_back(Call{std::vector<int32_t>(points, points + 2 * count), {attr[0], attr[1], attr[2], attr[3]}});
}

class AlnDrawTest : public cad_test::CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::create_directories(stdfs::path(tmp_.path()) / "PROJ");
        stdfs::current_path(stdfs::path(tmp_.path()) / "PROJ");
        filesys::reset_state();
        alnbase::reset();
        alnbase::kon_reset();
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        alndraw::reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 400, h = 400, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        GRFAUS(int16_t{0}, 0.f, 0.f, 200.f, 200.f);
        LGR_INI(int16_t{0});
        // Emptied and hooked up last, so that nothing drawn while the view is set up counts as a
        // test's output.
        calls().clear();
        cad::set_draw_recorder(record);
    }
    void TearDown() override {
        cad::set_draw_recorder(nullptr);
        LGR_END(int16_t{0});
        alndraw::reset();
        alnbase::kon_reset();
        AX_END(int16_t{0});
        alnbase::reset();
        CNF_RESET();
        gfxkit::reset();
        filesys::reset_state();
        plat::files_reset();
        // The old folder becomes current again here because tmp_ is destroyed only after TearDown,
        // and its folder should not be the current one by then.
        stdfs::current_path(old_cwd_);
        CadTest::TearDown();
    }
    // A failed ASSERT leaves only this function; the calling test runs on with the failure
    // recorded.
    static void write(int16_t n, const std::vector<Record>& points) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, n, c);
        ASSERT_GT(h, 0);
        for (const Record& r : points) ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    // A straight from (x1, y) to (x2, y) heading east.
    static void straight(int16_t n, double x1, double x2, double y) {
        // The end station is x2 - x1, so x1 must lie west of x2. From 10 to 60 at y = 50 the
        // records are type 0, station 0 at (10, 50) and type 13, station 50 at (60, 50).
        write(n, {main_point(0, 0, x1, y, 0, 0), main_point(13, x2 - x1, x2, y, 0, 0)});
    }
    // Sums over the recorded polylines, so a vertex shared by two of them counts twice: polylines
    // of 2 and 3 points give 5.
    static int points_drawn() {
        int n = 0;
        for (const Call& c : calls()) n += c.count();
        return n;
    }
    static bool drawn(int16_t number) { return AX_BFLAG(int16_t{0}, number, int16_t{1}) == 1; }

    plat_test::TempDir tmp_;
    stdfs::path old_cwd_;
};

}  // namespace alndraw_test
