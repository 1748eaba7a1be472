// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT
// Drawing into the back buffer through the graphics toolkit (headless
// window): short lines and filled 20-point polygons, with the copy of the
// touched rectangle to the window included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "gfxkit/draw.h"
#include "gfxkit/gfxkit.h"

namespace {

// Times three kinds of figure through the toolkit: short random lines, filled random polygons and
// figures reaching far off the screen. Each benchmark opens the toolkit anew and resets it
// afterwards. The random figures are built before the timed loop, from fixed seeds, so repeated
// runs with the same standard library draw the same ones.
struct Line {
    int32_t x1, y1, x2, y2;
};

void open_toolkit() {
    gfxkit::reset();
    c_GFXKIT_INITIALIZE(10, 0);
}

void BM_ShortLines(benchmark::State& state) {
    open_toolkit();
    std::mt19937 rng(7);
    // With steps of up to 12 either way the ends stay within 8 to 1012 across and 8 to 752 down.
    std::uniform_int_distribution<int32_t> px(20, 1000), py(20, 740), d(-12, 12);
    std::vector<Line> lines(4096);
    for (Line& l : lines) {
        l.x1 = px(rng);
        l.y1 = py(rng);
        l.x2 = l.x1 + d(rng);
        l.y2 = l.y1 + d(rng);
    }
    const GfxLineAttr attr{14, 0, 1, 0};
    const int16_t bg = 0;
    size_t i = 0;
    for (auto _ : state) {
        const Line& l = lines[i++ & 4095];
        benchmark::DoNotOptimize(c_GFXKIT_LINE(l.x1, l.y1, l.x2, l.y2, &attr, &bg));
    }
    state.SetItemsProcessed(state.iterations());
    gfxkit::reset();
}
BENCHMARK(BM_ShortLines)->Iterations(1000000)->Unit(benchmark::kMicrosecond);

void BM_FilledPolygons(benchmark::State& state) {
    open_toolkit();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> px(40, 980), py(40, 720);
    std::uniform_real_distribution<double> radius(5.0, 30.0);
    constexpr int kPoints = 20;
    std::vector<std::vector<int32_t>> polys(1024);
    for (auto& p : polys) {
        const int32_t cx = px(rng), cy = py(rng);
        for (int k = 0; k < kPoints; ++k) {
            // Corners lie 18 degrees apart, each with its own radius, which gives a jagged outline
            // around the centre. Corner 5, at 90 degrees, lies r straight along y from it.
            const double a = 2 * 3.14159265358979 * k / kPoints, r = radius(rng);
            p.push_back(cx + static_cast<int32_t>(std::lround(r * std::cos(a))));
            p.push_back(cy + static_cast<int32_t>(std::lround(r * std::sin(a))));
        }
    }
    const GfxLineAttr attr{40, 0, 1, 0};
    // The count is in points, while the array holds two numbers for each, 40 in all.
    const int16_t clip = 0, count = kPoints, bg = 0;
    const int32_t unused = 0;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GFXKIT_POLYFILL(clip, unused, unused, polys[i++ & 1023].data(), count, attr, bg));
    }
    state.SetItemsProcessed(state.iterations());
    gfxkit::reset();
}
BENCHMARK(BM_FilledPolygons)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// A deeply zoomed view: polylines, frames and clip polygons whose corners
// lie ten million pixels out, crossing the screen.
void BM_FarFigures(benchmark::State& state) {
    open_toolkit();
    constexpr int32_t kFar = 10000000;
    // The first edge rises only 10 pixels over 20 million and passes x = 0 at y = 305. Products of
    // two such spans reach 4 * 10^14, far beyond 32 bits.
    const int32_t poly[] = {-kFar, 300, kFar, 310, kFar, -kFar, 500, kFar};
    const int32_t clip_poly[] = {-kFar, -kFar, kFar, -kFar / 2, 600, 400, -kFar, kFar};
    const GfxLineAttr attr{14, 1, 1, 0};
    const int16_t bg = 0, no_clip = 0, count = 4;
    for (auto _ : state) {
        GFXKIT_POLY4(no_clip, poly, count, attr, bg);
        // Of the four sides only the one at y = 200 comes near the screen.
        const int32_t x1 = -kFar, y1 = -kFar, x2 = kFar, y2 = 200;
        c_GFXKIT_RECT(0, &x1, &y1, &x2, &y2, &attr, &bg);
        benchmark::DoNotOptimize(GFXKIT_CLIPPOL(int16_t{1}, clip_poly, int32_t{4}));
        GFXKIT_CLIPSET(int16_t{0});
    }
    // One item is a whole pass: polyline, rectangle, clip polygon and the CLIPSET call.
    state.SetItemsProcessed(state.iterations());
    gfxkit::reset();
}
BENCHMARK(BM_FarFigures)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
