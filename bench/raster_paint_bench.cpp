// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _RASTER
// The handle interface at work: an 8-bit raster of 10,000 x 10,000 pixels
// (quadrants of 700 x 700, frames of 1/4 and 1/16 filled through R_GetFrame
// and CFrame_SetBits) painted into 1024 x 768 screen pixels, the whole
// raster and 1:1, cold (just opened) and warm (painted before), against one
// GFXKIT_RAST of a 1024 x 768 bitmap; and R_SetPixel over 4096 x 4096
// pixels in the converter's order against writing them into a plain block.
// Counters: milliseconds per paint and nanoseconds per pixel, and the
// ratios to the peer. Phases for the instruction counter
// (../shared/tools/insncount): 1 cold whole, 2 warm whole, 3 cold 1:1,
// 4 warm 1:1, 11 the peer's bitmap; 5 and 6 R_SetPixel, 15 the plain block.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/heap.h"
#include "gfxkit/gfxkit.h"
#include "gfxkit/raster.h"
#include "insn_phase.h"
#include "raster/handles.h"
#include "velk/le.h"

namespace {

constexpr int32_t kSide = 10000;
constexpr int32_t kQuad = 700;
constexpr int32_t kScreenW = 1024, kScreenH = 768;

uint8_t plan(uint32_t y, uint32_t x) {
    if (y % 64 < 2 || x % 64 < 2) return 0;
    return ((x * 2654435761u + y * 40503u) >> 27) == 0 ? 230 : 255;
}

template <typename Body>
double milliseconds(long phase, Body&& body) {
    bench_phase::begin(phase);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    bench_phase::end(phase);
    return ms;
}

// Fills every quadrant of a frame whose pixel is `step` pixels of the plan.
void fill_frame(CFrame* f, uint32_t step) {
    std::vector<uint8_t> b;
    for (uint32_t r = 0; r < f->rows; ++r)
        for (uint32_t c = 0; c < f->columns; ++c) {
            const CQuadrant* q = CFrame_GetQuadrant(f, static_cast<int32_t>(r), static_cast<int32_t>(c));
            b.assign(size_t{q->stride} * q->height, 0);
            for (uint32_t by = 0; by < q->height; ++by) {
                const uint32_t y = r * f->qh + q->height - 1 - by;
                for (uint32_t bx = 0; bx < q->width; ++bx)
                    b[size_t{by} * q->stride + bx] = plan(y * step, (c * f->qw + bx) * step);
            }
            CFrame_SetBits(f, static_cast<int32_t>(r), static_cast<int32_t>(c), b.data());
        }
}

struct Scratch {
    std::filesystem::path dir;
    Scratch() : dir(std::filesystem::temp_directory_path() / ("velk-rpaint-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    std::string operator/(const std::string& n) const { return (dir / n).string(); }
};

void BM_PaintRaster(benchmark::State& state) {
    _HEAP_INI();
    raster::reset_state();
    gfxkit::reset();
    c_GFXKIT_INITIALIZE(10, 0);
    Scratch s;
    const std::string name = s / "PAINT.RAL";
    {
        const int32_t h = R_CreateRaster(name.c_str(), 'I', 8);
        R_CreateFrame(h, kSide, kSide, kQuad, kQuad);
        uint8_t grey[768];
        for (int i = 0; i < 256; ++i) grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
        R_SetPalette(h, grey);
        R_SetGeometry(h, 0, kSide, kSide, kSide);
        fill_frame(R_GetFrame(h, 0), 1);
        R_CreateFrame(h, kSide / 4, kSide / 4, kQuad, kQuad);
        fill_frame(R_GetFrame(h, 1), 4);
        R_CreateFrame(h, kSide / 16, kSide / 16, kQuad, kQuad);
        fill_frame(R_GetFrame(h, 2), 16);
        if (!R_CloseRaster(h)) state.SkipWithError("raster not written");
    }
    // Whole: 10,000 pixels over 1024 screen pixels; 1:1 in the middle.
    const double whole = double(kSide) / kScreenW;
    auto paint = [&](int32_t h, double scale) {
        R_SetClipRegion(h, 0, 0, kScreenW - 1, kScreenH - 1);
        R_PaintRaster75(h, kSide / 2.0, kSide / 2.0, scale, scale);
    };
    // The peer: one bitmap of the screen's size.
    std::vector<uint8_t> info(40 + 1024, 0), bits(size_t{kScreenW} * kScreenH);
    velk::put_le32(info.data(), 40);
    velk::put_le32(info.data() + 4, kScreenW);
    velk::put_le32(info.data() + 8, kScreenH);
    velk::put_le16(info.data() + 12, 1);
    velk::put_le16(info.data() + 14, 8);
    for (int i = 0; i < 256; ++i) info[40 + 4 * i] = info[41 + 4 * i] = info[42 + 4 * i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = plan(static_cast<uint32_t>(i / kScreenW), i % kScreenW);
    for (auto _ : state) {
        int32_t h = R_OpenRaster(name.c_str());
        const double cold_whole = milliseconds(1, [&] { paint(h, whole); });
        const double warm_whole = milliseconds(2, [&] { paint(h, whole); });
        R_CloseRaster(h);
        h = R_OpenRaster(name.c_str());
        const double cold_one = milliseconds(3, [&] { paint(h, 1.0); });
        const double warm_one = milliseconds(4, [&] { paint(h, 1.0); });
        R_CloseRaster(h);
        const double peer = milliseconds(11, [&] {
            GFXKIT_RAST(0, 3, 0, 0, kScreenW, kScreenH, velk::to_addr(info.data()), velk::to_addr(bits.data()));
        });
        state.counters["cold_whole_ms"] = cold_whole;
        state.counters["warm_whole_ms"] = warm_whole;
        state.counters["cold_1to1_ms"] = cold_one;
        state.counters["warm_1to1_ms"] = warm_one;
        state.counters["peer_ms"] = peer;
        state.counters["ratio_warm_whole"] = warm_whole / peer;
        state.counters["ratio_warm_1to1"] = warm_one / peer;
    }
    gfxkit::reset();
    raster::reset_state();
    block::heap_reset();
}
BENCHMARK(BM_PaintRaster)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SetPixel(benchmark::State& state) {
    constexpr int32_t kPixels = 4096;
    _HEAP_INI();
    raster::reset_state();
    Scratch s;
    const std::string name = s / "PIXELS.RAL";
    std::vector<uint8_t> plain(size_t{kPixels} * kPixels);
    for (auto _ : state) {
        const int32_t h = R_CreateRaster(name.c_str(), 'I', 8);
        R_CreateFrame(h, kPixels, kPixels, kQuad, kQuad);
        // Counted as two phases (a quarter and the rest): the counter's
        // figure for one phase ends at 2^31.
        auto rows = [&](int32_t from, int32_t to) {
            for (int32_t y = from; y < to; ++y)
                for (int32_t x = 0; x < kPixels; ++x) R_SetPixel(h, y, x, plan(y, x));
        };
        const double ours =
            milliseconds(5, [&] { rows(0, kPixels / 4); }) + milliseconds(6, [&] { rows(kPixels / 4, kPixels); });
        R_CloseRaster(h);
        const double peer = milliseconds(15, [&] {
            for (int32_t y = 0; y < kPixels; ++y)
                for (int32_t x = 0; x < kPixels; ++x) plain[size_t(y) * kPixels + x] = plan(y, x);
            benchmark::DoNotOptimize(plain.data());
        });
        const double n = double(kPixels) * kPixels;
        state.counters["ns_per_pixel"] = ours * 1e6 / n;
        state.counters["peer_ns_per_pixel"] = peer * 1e6 / n;
        state.counters["ratio"] = ours / peer;
    }
    raster::reset_state();
    block::heap_reset();
}
BENCHMARK(BM_SetPixel)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
