// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD
// Fills, hatching and polygon clipping of the CAD core on one large ring
// of 1,000 and of 10,000 vertices: a spiky star whose spikes cross the view
// box about a hundred times. POLCLP cuts it to the box, SFILL cuts and
// fills it in the headless back buffer, SSHRAF hatches it with about a
// hundred lines. Items are vertices; the growth from 1,000 to 10,000 shows
// how each scales with the size of the ring.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "block/heap.h"
#include "cad/cad.h"
#include "gfxkit/gfxkit.h"

namespace {

constexpr float kHeader = 1.0E10f;

struct Scene {
    std::vector<float> x, y;
    Scene(int n) {
        _HEAP_INI();
        gfxkit::reset();
        c_GFXKIT_INITIALIZE(10, 0);
        int16_t px = 0, py = 0, w = 800, h = 600, device = 0;
        GRFPOS(int16_t{0}, px, py, w, h, device);
        GRFAUS(int16_t{0}, 0.f, 0.f, 100.f, 100.f);  // the star reaches past this box
        std::mt19937 rng(1234);
        std::uniform_real_distribution<double> jitter(0.0, 0.5);
        for (int k = 0; k < n; ++k) {
            const double a = (k + jitter(rng)) * 6.283185307179586 / n;
            // Fifty spikes in and out of the box's reach.
            const double r = 50.0 + 25.0 * std::sin(50.0 * 6.283185307179586 * k / n);
            x.push_back(static_cast<float>(50.0 + r * std::cos(a)));
            y.push_back(static_cast<float>(50.0 + r * std::sin(a)));
        }
    }
    ~Scene() {
        gfxkit::reset();
        block::heap_reset();
    }
};

void BM_Polclp(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Scene s(n);
    std::vector<float> sx = {kHeader}, sy = {static_cast<float>(n + 1)};
    sx.insert(sx.end(), s.x.begin(), s.x.end());
    sy.insert(sy.end(), s.y.begin(), s.y.end());
    const float cx[5] = {kHeader, 0, 100, 100, 0}, cy[5] = {5, 0, 0, 100, 100};
    const auto cap = static_cast<int16_t>(n + 2000);
    std::vector<float> ox(static_cast<size_t>(cap)), oy(static_cast<size_t>(cap));
    const auto sn = static_cast<int16_t>(n + 1);
    int16_t status = 0, nout = 0;
    for (auto _ : state) {
        status = POLCLP(sx.data(), sy.data(), sn, cx, cy, int16_t{5}, cap, ox.data(), oy.data(), nout);
        benchmark::DoNotOptimize(nout);
    }
    state.counters["status"] = status;
    state.counters["entries_out"] = nout;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Polclp)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Sfill(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Scene s(n);
    const auto count = static_cast<int16_t>(n);
    for (auto _ : state) SFILL(s.x.data(), s.y.data(), count, int16_t{3}, int16_t{0});
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Sfill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Sshraf(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Scene s(n);
    const auto count = static_cast<int16_t>(n);
    for (auto _ : state) SSHRAF(int16_t{1}, s.x.data(), s.y.data(), count, 1.5f, 0.8f, 0.6f, int16_t{1});
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Sshraf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
