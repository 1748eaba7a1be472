// A running CAD session over a fresh alignment file in a temporary project
// folder, driven by scripted input: menu items clicked by their label,
// typed lines, keys and clicks at site-plan positions.
#pragma once

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "test_dir.h"
#include "velk/exec_info.h"
#include "velk/le.h"

namespace alndraw_session {

using namespace cad_test;
namespace stdfs = std::filesystem;

using Rec = std::array<uint8_t, 114>;

inline Rec main_point(int16_t type, double station, double e, double n, double radius, double direction,
                      double length = 0) {
    Rec r{};
    velk::put_le16(r.data(), static_cast<uint16_t>(type));
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[24], length);
    velk::put_f64(&r[32], e);
    velk::put_f64(&r[40], n);
    velk::put_f64(&r[48], radius);
    velk::put_f64(&r[76], direction);
    return r;
}

inline double f64(const Rec& r, int at) { return velk::get_f64(&r[static_cast<size_t>(at)]); }

class SessionTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(tmp_.path());
        filesys::reset_state();
        alnbase::reset();
        alnbase::kon_reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        alndraw::reset();
    }
    void TearDown() override {
        PRP_SET(int16_t{102}, int16_t{0});
        alndraw::reset();
        alnbase::kon_reset();
        AX_END(int16_t{0});
        alnbase::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        MenuTest::TearDown();
    }
    static void write(int16_t n, const std::vector<Rec>& points) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, n, c);
        ASSERT_GT(h, 0);
        for (const Rec& r : points) ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    // A straight from (x1, y) heading east to (x2, y).
    static void straight(int16_t n, double x1, double x2, double y) {
        write(n, {main_point(0, 0, x1, y, 0, 0, x2 - x1), main_point(13, x2 - x1, x2, y, 0, 0)});
    }
    // Clicks the menu item whose label holds `label`, found when the input
    // waits.
    static void click(const std::string& label) {
        Step find{-1, -1, 0};
        find.check = [label] {
            const int16_t w = menu_window();
            const std::vector<int16_t> p = place(w);
            for (int r = 0; r < 40; ++r) {
                if (row_text(w, r).find(label) == std::string::npos) continue;
                steps().push_front(at(p[0] + r, p[1] + 2, 901));
                steps().push_front(at(p[0] + r, p[1] + 2, 0));
                return;
            }
            ADD_FAILURE() << "no menu item " << label;
        };
        steps().push_back(find);
    }
    // A click at a site-plan position.
    static void click_at(double e, double n) {
        float gx = 0, gy = 0;
        LGR_LAG_GRA(e, n, gx, gy);
        int16_t px = 0, py = 0;
        PLOTRA(gx, gy, px, py);
        steps().push_back({px, py, 0});
        steps().push_back({px, py, 901});
    }
    static void enter() { steps().push_back(key(13)); }
    // Runs `f` while the input waits for the next step.
    template <class F>
    static void meanwhile(F f) {
        Step s{-1, -1, 0};
        s.check = f;
        steps().push_back(s);
    }
    // A key-letter record.
    static std::array<uint8_t, 10> letters(const char* accepted, char default_letter) {
        std::array<uint8_t, 10> r{};
        r.fill(' ');
        std::memcpy(r.data(), accepted, std::strlen(accepted));
        r[6] = static_cast<uint8_t>(default_letter);
        return r;
    }
    // The site-plan rectangle the graphics window shows.
    void view(double& lo_e, double& lo_n, double& hi_e, double& hi_n) const {
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        GRMIMA(xmin, ymin, xmax, ymax);
        LGR_GRA_LAG(xmin, ymin, lo_e, lo_n);
        LGR_GRA_LAG(xmax, ymax, hi_e, hi_n);
    }

    plat_test::TempDir tmp_;
    stdfs::path old_cwd_;
};

}  // namespace alndraw_session
