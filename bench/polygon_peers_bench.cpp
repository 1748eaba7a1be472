// bench-libs: _RUNTIME _VECDRAW
// bench-peers: cairo
// Filled polygons of 20 points side by side with Cairo (no antialiasing,
// an opaque source on an 8-bit surface) in one process: the same 64 random
// polygons (fixed seed, each within 300 x 300 pixels somewhere on a
// 1000 x 800 surface) filled again and again, once without and once with a
// one-pixel outline. Counters: polygons per second and our time over Cairo's.
// Phases of the instruction counter: 1 and 2 ours without and with the
// outline, 11 and 12 Cairo's.
//
// The scan-line hatching of the plot drawing against the same Cairo fill:
// 8 polygons of 100 and of 1,000 corners (fixed seed, each within 300 x 300
// pixels, no corner on a pixel row), hatched with one line per pixel row
// whose parts are written into an 8-bit bitmap, and filled by Cairo with the
// even-odd rule on pixel centres. Two shapes: an outline (the corners in
// order around a centre at random distances, as the boundary of an area),
// and corners at random, a polygon that crosses itself on every row about
// a third as often as it has corners. Counter "differing" counts the pixels
// the two disagree on: row ends where rounding puts an edge on the other
// side of a pixel centre. Phases 21 and 22 ours for the outline of 100 and
// 1,000 corners, 23 and 24 for the random corners; Cairo's 10 higher.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "insn_phase.h"
#include "platform/display.h"
#include "plotfile/scanline.h"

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

constexpr int kHatched = 8;

// The corners of the polygons: an outline, or at random.
std::vector<std::vector<plat::Point>> hatched(int corners, bool outline) {
    std::mt19937 rng(2013);
    std::uniform_int_distribution<int32_t> x(0, kWidth - 300), y(0, kHeight - 300), d(0, 299);
    std::uniform_int_distribution<int32_t> turn(0, 999999), reach(60, 149);
    std::vector<std::vector<plat::Point>> all(kHatched);
    for (auto& p : all) {
        p.resize(static_cast<size_t>(corners));
        const int32_t left = x(rng), top = y(rng);
        if (!outline) {
            for (plat::Point& pt : p) pt = {left + d(rng), top + d(rng)};
            continue;
        }
        std::vector<int32_t> turns(static_cast<size_t>(corners));
        for (int32_t& t : turns) t = turn(rng);
        std::sort(turns.begin(), turns.end());
        for (size_t k = 0; k < p.size(); ++k) {
            const double a = turns[k] * 6.283185307179586e-6;
            const int32_t r = reach(rng);
            p[k] = {left + 150 + static_cast<int32_t>(r * std::cos(a)),
                    top + 150 + static_cast<int32_t>(r * std::sin(a))};
        }
    }
    return all;
}

// The hatch output: a part of a row from the move to the draw sets the
// pixels whose centres it covers.
struct Rows {
    uint8_t* pixels = nullptr;
    float x = 0;
    uint8_t value = 0;
};
Rows g_rows;
// The first pixel whose centre lies at or right of x (x >= 0).
int32_t first_centre(float x) {
    const float v = x - 0.5f;
    const auto i = static_cast<int32_t>(v);
    return i + (static_cast<float>(i) < v ? 1 : 0);
}
void set_row(const float& x, const float& y, const int16_t& pen) {
    const float from_x = g_rows.x;
    g_rows.x = x;
    if (pen != 1) return;
    const auto row = static_cast<int32_t>(y);
    const int32_t from = first_centre(from_x < x ? from_x : x), to = first_centre(from_x < x ? x : from_x);
    if (row >= 0 && row < kHeight && from < to && from >= 0 && to <= kWidth)
        std::memset(g_rows.pixels + static_cast<size_t>(row) * kWidth + from, g_rows.value,
                    static_cast<size_t>(to - from));
}

void BM_HatchAgainstCairo(benchmark::State& state) {
    const int corners = static_cast<int>(state.range(0));
    const bool outline = state.range(1) == 0;
    const int rounds = corners >= 1000 ? 1 : 10;
    const long phase = (outline ? 21 : 23) + (corners >= 1000 ? 1 : 0);
    std::vector<std::vector<float>> xs, ys;
    for (const auto& p : hatched(corners, outline)) {
        xs.emplace_back(1, 0.0f);
        ys.emplace_back(1, static_cast<float>(p.size() + 1));
        for (const plat::Point& pt : p) {
            xs.back().push_back(static_cast<float>(pt.x));
            ys.back().push_back(static_cast<float>(pt.y) + 0.25f);  // no corner on a row
        }
    }
    std::vector<uint8_t> ours(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        std::fill(ours.begin(), ours.end(), uint8_t{0});
        g_rows.pixels = ours.data();
        // Kind 12 puts the lines on whole rows.
        const double mine = seconds(phase, [&] {
            for (int r = 0; r < rounds; ++r)
                for (size_t k = 0; k < xs.size(); ++k) {
                    g_rows.value = static_cast<uint8_t>(1 + k);
                    FLAECHE_SCHRAFF(int16_t{12}, int16_t{1}, 1.0f, 1.0f, 0.0f, xs[k].data(), ys[k].data(),
                                    static_cast<int16_t>(xs[k].size()), set_row);
                }
        });
        benchmark::DoNotOptimize(ours.data());
        state.counters["ours/s"] = rounds * kHatched / mine;
#if VELK_PEER_CAIRO
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        const double theirs = seconds(phase + 10, [&] {
            for (int r = 0; r < rounds; ++r)
                for (size_t k = 0; k < xs.size(); ++k) {
                    cairo_set_source_rgba(cr, 0, 0, 0, (1 + k) / 255.0);
                    // Cairo samples row j at j + 0.5, the hatch line of row j is y = j.
                    for (size_t i = 1; i < xs[k].size(); ++i) cairo_line_to(cr, xs[k][i], ys[k][i] + 0.5);
                    cairo_close_path(cr);
                    cairo_fill(cr);
                }
            cairo_surface_flush(surface);
        });
        const uint8_t* theirs_px = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        int64_t differing = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                differing += (ours[static_cast<size_t>(y) * kWidth + x] != 0) != (theirs_px[y * stride + x] != 0);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        state.counters["cairo/s"] = rounds * kHatched / theirs;
        state.counters["ratio"] = mine / theirs;
        state.counters["differing"] = static_cast<double>(differing);
#endif
    }
}
BENCHMARK(BM_HatchAgainstCairo)
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
