// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX _ALNBASE _ALNDRAW _WEICHE
// Redrawing 5,000 project turnouts on 100 alignments (EW_ZALL) on the
// headless screen, over the full view and zoomed in, against drawing the
// same outline segments with LGR_LINIE alone; and 10,000 picks (EWFIND) in
// the zoomed view against one walk over all records. Phases of the
// instruction counter: 1 and 3 the redraws (full, zoomed), 2 and 4 the
// segments alone, 100 to 199 the picks (100 each), 20 the walk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <filesystem>
#include <vector>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "gfxkit/gfxkit.h"
#include "headless_site.h"
#include "insn_phase.h"
#include "platform/display.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "weiche/drawing.h"
#include "weiche/files.h"

namespace {

constexpr int kAlignments = 100, kPerAlignment = 50, kPicks = 10000;
const double kPi = std::acos(-1.0);

// Turnout k on alignment i: a simple turnout 1:9 every 40 m, alternately
// branching right and left.
std::vector<uint8_t> turnout(int i, int k) {
    std::vector<uint8_t> r(168);
    EWDINIP(r.data());
    const std::string number = std::to_string(i * 100 + k);
    std::memcpy(r.data(), number.data(), number.size());
    velk::put_le16(&r[6], static_cast<uint16_t>(i));
    velk::put_le16(&r[8], static_cast<uint16_t>(i % kAlignments + 1));
    velk::put_le16(&r[10], 1);
    std::memcpy(&r[12], "54", 2);
    velk::put_f64(&r[14], 20.0 * i);
    velk::put_f64(&r[22], 20.0 + 40.0 * k);
    velk::put_f64(&r[38], 190);
    velk::put_f32(&r[70], k % 2 ? 9.0f : -9.0f);
    velk::put_f32(&r[90], 9.0f);
    velk::put_f32(&r[78], 27.138f);
    velk::put_f32(&r[82], 10.523f);
    return r;
}

class Project {
  public:
    Project() : screen_("weiche-draw") {
        alnbase::reset();
        AX_INI(int16_t{0});
        alndraw::reset();
        velk::texts::set_protocol_writer([](std::string_view) {});
        weiche::reset();
        build();
        LGR_INI(int16_t{0});
    }
    ~Project() {
        int16_t st = 0;
        EWZU(int16_t{1}, int16_t{0}, st);
        weiche::reset();
        LGR_END(int16_t{0});
        alndraw::reset();
        AX_END(int16_t{0});
        alnbase::reset();
    }
    static void view(float size) { GRFAUS(int16_t{0}, 0.f, 0.f, size, size); }

  private:
    // Alignment i runs north from (20 i, 0) for 2,000 m.
    static void build() {
        for (int i = 1; i <= kAlignments; ++i) {
            int16_t c = 0;
            const int16_t h = AX_NEU(int16_t{0}, static_cast<int16_t>(i), c);
            for (int k = 0; k < 2; ++k) {
                std::array<uint8_t, 114> r{};
                velk::put_le16(r.data(), static_cast<uint16_t>(k == 1 ? 13 : 0));
                velk::put_f64(&r[8], 2000.0 * k);
                velk::put_f64(&r[32], 20.0 * i);
                velk::put_f64(&r[40], 2000.0 * k);
                velk::put_f64(&r[76], kPi / 2);
                AX_HPWR(int16_t{0}, h, r.data());
            }
            AX_ZU(int16_t{0}, h);
            AX_BFLAG(int16_t{1}, static_cast<int16_t>(i), int16_t{1});
        }
        AXZ_FLAG(int16_t{1}, int16_t{0});
        int16_t st = 0;
        EWAUF(int16_t{1}, st);
        for (int i = 1; i <= kAlignments; ++i)
            for (int k = 0; k < kPerAlignment; ++k) {
                int32_t n = 0;
                EW_SHRP(n, turnout(i, k).data());
            }
        WZFLAG(int16_t{1}, int16_t{0});
    }

    headless_site::Screen screen_;
};

void redraw(benchmark::State& state, float size) {
    Project p;
    Project::view(size);
    const long phase = size > 1000 ? 1 : 3;
    for (auto _ : state) bench_phase::counted(phase, [] { EW_ZALL(int16_t{1}); });
    state.SetItemsProcessed(state.iterations());
}

void segments_only(benchmark::State& state, float size) {
    Project p;
    Project::view(size);
    headless_site::segments().clear();
    cad::set_draw_recorder(headless_site::keep_segments);
    EW_ZALL(int16_t{1});
    cad::set_draw_recorder(nullptr);
    const std::vector<double> c = headless_site::segments();
    state.counters["segments"] = static_cast<double>(c.size() / 4);
    const long phase = size > 1000 ? 2 : 4;
    for (auto _ : state)
        bench_phase::counted(phase, [&c] {
            for (size_t i = 0; i + 3 < c.size(); i += 4) LGR_LINIE(c[i], c[i + 1], c[i + 2], c[i + 3]);
        });
    state.SetItemsProcessed(state.iterations());
}

void BM_TurnoutsFullView(benchmark::State& state) { redraw(state, 2050.f); }
void BM_SegmentsFullView(benchmark::State& state) { segments_only(state, 2050.f); }
void BM_TurnoutsZoomed(benchmark::State& state) { redraw(state, 200.f); }
void BM_SegmentsZoomed(benchmark::State& state) { segments_only(state, 200.f); }
BENCHMARK(BM_TurnoutsFullView)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SegmentsFullView)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TurnoutsZoomed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SegmentsZoomed)->Unit(benchmark::kMillisecond)->Iterations(3);

// Picks at fixed pseudo-random places of the zoomed view; items are picks.
void BM_Picks(benchmark::State& state) {
    Project p;
    Project::view(200.f);
    std::vector<uint8_t> r(168);
    uint32_t seed = 12345;
    int found = 0;
    // A hundred phases of 100 picks each (100 to 199): larger phases
    // overflow the counter.
    for (auto _ : state)
        for (long block = 0; block < 100; ++block)
            bench_phase::counted(100 + block, [&] {
                for (int i = 0; i < kPicks / 100; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    const double x = (seed >> 8) % 20000 / 100.0;
                    seed = seed * 1103515245u + 12345u;
                    const double y = (seed >> 8) % 20000 / 100.0;
                    int16_t f = 0;
                    EWFIND(x, y, f, r.data());
                    found += f;
                }
            });
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() * kPicks);
}
BENCHMARK(BM_Picks)->Unit(benchmark::kMillisecond)->Iterations(1);

// One walk over all 5,000 records; items are walks.
void BM_OneWalk(benchmark::State& state) {
    Project p;
    std::vector<uint8_t> r(168);
    int walked = 0;
    for (auto _ : state)
        bench_phase::counted(20, [&] {
            int16_t mode = 1;
            int32_t n = 0;
            while (EW_LESP(int16_t{0}, mode, n, r.data()) == 0) ++walked;
        });
    benchmark::DoNotOptimize(walked);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
