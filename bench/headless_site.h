// The surroundings of the site-plan drawing benchmarks: a fresh temporary
// folder as the current folder, fresh heap, block memory and registry, the
// headless screen of 100 x 40 cells on 800 x 640 pixels and the CAD core
// with a graphics window of 600 x 600 pixels and its reference point; and a
// recorder that turns the drawn polylines back into site-plan segments.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "cad/cad.h"
#include "gfxkit/gfxkit.h"
#include "platform/display.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "velk/texts.h"

namespace headless_site {

// Held as a member of a benchmark's fixture: set up before the fixture's
// constructor body runs and taken down after its destructor body.
class Screen {
  public:
    explicit Screen(const std::string& stem) {
        setenv("VELK_TEST", "1", 1);
        dir_ = std::filesystem::temp_directory_path() / ("velk-" + stem + "-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        block::heap_reset();
        _HEAP_INI();
        block::blocks_reset();
        block::mdb_reset();
        _BLKINI(int16_t{0});
        screen::registry_reset();
        screen_geometry_ = {40, 100, 16, 8, 800, 640, 0};
        screen::set_test_geometry(&screen_geometry_);
        screen::window_reset();
        screen::colors_reset();
        screen::textout_reset();
        screen::inkey_reset();
        plat::display_reset();
        velk::texts::reset();
        cad::reset();
        geometry_ = {800, 640, 100, 40, 16, 8};
        cad::set_test_geometry(&geometry_);
        gfxkit::reset();
        c_GFXKIT_INITIALIZE(10, 0);
        int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
    }
    ~Screen() {
        gfxkit::reset();
        cad::reset();
        screen::window_reset();
        screen::set_test_geometry(nullptr);
        block::mdb_reset();
        block::blocks_reset();
        block::heap_reset();
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

  private:
    std::filesystem::path dir_, old_;
    screen::Geometry screen_geometry_{};
    cad::Geometry geometry_{};
};

// The segments drawn since the last clear, four numbers (east, north of
// both ends) each.
inline std::vector<double>& segments() {
    static std::vector<double> s;
    return s;
}

// A draw recorder (cad::set_draw_recorder) keeping polylines as segments.
inline void keep_segments(char kind, const int32_t* p, int count, const uint8_t*) {
    if (kind != 'P') return;
    for (int i = 1; i < count; ++i) {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        PLOTRI(static_cast<int16_t>(p[2 * i - 2]), static_cast<int16_t>(p[2 * i - 1]), x0, y0);
        PLOTRI(static_cast<int16_t>(p[2 * i]), static_cast<int16_t>(p[2 * i + 1]), x1, y1);
        double a = 0, b = 0, c = 0, d = 0;
        LGR_GRA_LAG(x0, y0, a, b);
        LGR_GRA_LAG(x1, y1, c, d);
        segments().insert(segments().end(), {a, b, c, d});
    }
}

}  // namespace headless_site
