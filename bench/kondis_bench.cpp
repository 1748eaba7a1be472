// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX _ALNBASE
// The construction display list with 10,000 elements on the headless
// screen: adding them one by one (each addition scans the elements before
// it for coincident figures; every tenth repeats an earlier point, so the
// scan finds partners), a full redraw, and deleting them all by group.
// Items are elements.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "gfxkit/gfxkit.h"
#include "platform/display.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "velk/texts.h"

namespace {

constexpr int kElements = 10000;

// A CAD graphics window of 200 x 100 pixels over 200 x 100 site-plan metres.
class Screen {
  public:
    Screen() {
        setenv("VELK_TEST", "1", 1);
        block::heap_reset();
        _HEAP_INI();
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
        int16_t x = 10, y = 10, w = 200, h = 100, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        GRFAUS(int16_t{0}, 0.f, 0.f, 200.f, 100.f);
        LGR_INI(int16_t{0});
        alnbase::reset();
    }
    ~Screen() {
        LGR_END(int16_t{0});
        alnbase::reset();
        gfxkit::reset();
        cad::reset();
        screen::window_reset();
        screen::set_test_geometry(nullptr);
        block::heap_reset();
    }

  private:
    screen::Geometry screen_geometry_{};
    cad::Geometry geometry_{};
};

void add_all() {
    for (int i = 0; i < kElements; ++i) {
        const double e = 5 + (i * 37) % 190, n = 5 + (i * 53) % 90;
        if (i % 3 == 0) {
            KON_LINIE(int16_t{0}, e, n, e + 10, n + 5);
        } else if (i % 10 == 1 && i > 20) {
            const int j = i - 20;  // the point of element i - 20 again
            KON_PUNKT(int16_t{0}, int16_t{3}, int8_t{6}, uint8_t{0}, 5 + (j * 37) % 190, 5 + (j * 53) % 90);
        } else {
            KON_PUNKT(int16_t{0}, int16_t{2}, int8_t{6}, static_cast<uint8_t>(i % 4 == 0 ? 1 : 0), e, n);
        }
    }
}

void BM_KonInsert10000(benchmark::State& state) {
    Screen s;
    for (auto _ : state) {
        add_all();
        state.PauseTiming();
        KON_LOSCH(int16_t{13}, int16_t{0});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_KonInsert10000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_KonRedraw10000(benchmark::State& state) {
    Screen s;
    add_all();
    // One redraw on its own: in exclusive-or mode it must change the screen.
    const auto before = plat::display_back_buffer().pixels;
    KON_ALL();
    state.counters["redraw_changed_screen"] = plat::display_back_buffer().pixels != before ? 1 : 0;
    for (auto _ : state) KON_ALL();
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_KonRedraw10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KonDeleteGroup10000(benchmark::State& state) {
    Screen s;
    for (auto _ : state) {
        state.PauseTiming();
        add_all();
        state.ResumeTiming();
        KON_LOSCH(int16_t{2}, int16_t{0});
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_KonDeleteGroup10000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
