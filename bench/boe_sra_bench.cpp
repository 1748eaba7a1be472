// bench-libs: _SITELIB
// Embankment hatching: the whole computation behind BOE_SRA_WC (preparation,
// classification and strokes) on a wavy band of about 1,500 strokes whose
// edges are sampled at 500 and at 2,000 vertices each, for the perpendicular
// kinds 3 and 4 and the kinds 1 and 2 that follow inner arcs and corners. The edge reading from the record files is left
// out: it is the same for every computation kind. Counters: strokes made.
// Phases for the instruction counter (../shared/tools/insncount): 100 + the
// vertex count / 100 + the kind (e.g. 123 for kind 3 at 2,000 vertices).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../siteplan/present/src/sra_internal.h"
#include "block/heap.h"
#include "insn_phase.h"

namespace {

using namespace sitelib::sra;

constexpr double kLength = 3000, kWidth = 10, kSpacing = 2;

void fill(std::vector<Vertex>& top, std::vector<Vertex>& bottom, int n) {
    for (int i = 1; i <= n; ++i) {
        const double x = kLength * (i - 1) / (n - 1), y = 30 * std::sin(2 * M_PI * x / 1000);
        top[static_cast<size_t>(i)] = {x, y, 0};
        bottom[static_cast<size_t>(i)] = {x, y - kWidth, 0};
    }
}

void BM_Hatch(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto kind = static_cast<int16_t>(state.range(1));
    block::heap_reset();
    _HEAP_INI();
    std::vector<Vertex> top(kVertexRoom + 1), bottom(kVertexRoom + 1);
    std::vector<sitelib::Stroke> strokes(kMaxStrokes);
    sitelib::HatchingHeader head{};
    Params p;
    p.kind = kind;
    p.spacing_kind = 3;
    p.factor = kSpacing;
    p.min_spacing = 0.1;
    p.max_spacing = 100;
    for (auto _ : state) {
        state.PauseTiming();
        fill(top, bottom, n);
        state.ResumeTiming();
        Status st;
        bench_phase::counted(100 + n / 100 + kind, [&] {
            SRA_COMPUTE(top.data(), bottom.data(), static_cast<int16_t>(n), static_cast<int16_t>(n), p,
                        {strokes.data(), &head}, st);
        });
        if (head.strokes < 1000) state.SkipWithError("too few strokes");
    }
    state.counters["strokes"] = head.strokes;
}

BENCHMARK(BM_Hatch)->ArgsProduct({{500, 2000}, {1, 2, 3, 4}})->Unit(benchmark::kMillisecond);

}  // namespace
