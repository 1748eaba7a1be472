// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT
// The progress bar called once per record of a long loop: a million calls
// of one unit each on a bar of a million, which redraws a hundred times.
#include <benchmark/benchmark.h>

#include "block/heap.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/progress.h"

namespace {

void BM_ProgressOneUnitPerCall(benchmark::State& state) {
    block::heap_reset();
    _HEAP_INI();
    screen::registry_reset();
    screen::Geometry g;
    g.rows = 25, g.columns = 80, g.cell_height = 16, g.cell_width = 8, g.client_width = 640, g.client_height = 400;
    screen::set_test_geometry(&g);
    screen::window_reset();
    BFINI(int16_t{0}, int16_t{0});
    SWIND(int16_t{1000}, int16_t{1000}, int16_t{2}, int16_t{57}, int16_t{7}, int16_t{1});
    const int32_t total = 1'000'000, one = 1;
    const int16_t bar = PROZ_INI(int16_t{0}, total, int16_t{1}, int16_t{1}, int16_t{50});
    const int16_t add = 0;
    for (auto _ : state) benchmark::DoNotOptimize(PROZ_ADD(add, bar, one));
    state.SetItemsProcessed(state.iterations());
    PROZ_END(int16_t{0}, bar);
    screen::window_reset();
    screen::set_test_geometry(nullptr);
    block::heap_reset();
}
BENCHMARK(BM_ProgressOneUnitPerCall)->Iterations(1000000)->Unit(benchmark::kNanosecond);

}  // namespace
