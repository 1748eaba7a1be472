// bench-libs: _RUNTIME
// bench-peers: cairo
// Filled polygons of 20 points side by side with Cairo (no antialiasing,
// an opaque source on an 8-bit surface) in one process: the same 64 random
// polygons (fixed seed, each within 300 x 300 pixels somewhere on a
// 1000 x 800 surface) filled again and again, once without and once with a
// one-pixel outline. Counters: polygons per second and our time over Cairo's.
// Phases of the instruction counter: 1 and 2 ours without and with the
// outline, 11 and 12 Cairo's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "insn_phase.h"
#include "platform/display.h"

#if VELK_PEER_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int32_t kWidth = 1000, kHeight = 800;
constexpr int kPolygons = 64, kRounds = 40;

std::vector<std::vector<plat::Point>> polygons() {
    std::mt19937 rng(2012);
    std::uniform_int_distribution<int32_t> x(0, kWidth - 300), y(0, kHeight - 300), d(0, 299);
    std::vector<std::vector<plat::Point>> all(kPolygons);
    for (auto& p : all) {
        p.resize(20);
        const int32_t left = x(rng), top = y(rng);
        for (plat::Point& pt : p) pt = {left + d(rng), top + d(rng)};
    }
    return all;
}

template <typename Body>
double seconds(long phase, Body&& body) {
    bench_phase::begin(phase);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench_phase::end(phase);
    return s;
}

void BM_PolygonAgainstCairo(benchmark::State& state) {
    const bool outlined = state.range(0) != 0;
    const auto all = polygons();
    plat::Bitmap bitmap(kWidth, kHeight);
    const plat::Pen pen{plat::PenStyle::kSolid, 1, 7};
    for (auto _ : state) {
        const double ours = seconds(outlined ? 2 : 1, [&] {
            plat::Canvas c(bitmap);
            for (int r = 0; r < kRounds; ++r)
                for (const auto& p : all)
                    c.polygon(p, plat::FillRule::kAlternate, true, static_cast<uint8_t>(r), outlined ? &pen : nullptr);
        });
        benchmark::DoNotOptimize(bitmap.pixels.data());
        state.counters["ours/s"] = kRounds * kPolygons / ours;
#if VELK_PEER_CAIRO
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_line_width(cr, 1.0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        const double theirs = seconds(outlined ? 12 : 11, [&] {
            for (int r = 0; r < kRounds; ++r)
                for (const auto& p : all) {
                    for (const plat::Point& pt : p) cairo_line_to(cr, pt.x + 0.5, pt.y + 0.5);
                    cairo_close_path(cr);
                    if (outlined) {
                        cairo_fill_preserve(cr);
                        cairo_stroke(cr);
                    } else {
                        cairo_fill(cr);
                    }
                }
            cairo_surface_flush(surface);
        });
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        state.counters["cairo/s"] = kRounds * kPolygons / theirs;
        state.counters["ratio"] = ours / theirs;
#endif
    }
}
BENCHMARK(BM_PolygonAgainstCairo)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
