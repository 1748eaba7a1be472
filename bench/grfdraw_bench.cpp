// bench-libs: _DRWDATA
// Drawing a graphic data file of 200,000 lines and 20,000 polygons (five
// points each) spread over 30 x 30 km: GRF_ALL into a 3 km view and into
// the whole, against reading only the view's elements (GRF_AUS, GRF_LES with
// the window, follow-ups included) without drawing them.
// Counters: elements a second and the view's drawing over its reading
// (ratio_view, aim 2 or less). Phases for the instruction counter
// (../shared/tools/insncount): 1 the view drawn, 2 the view read, 3 the
// whole drawn.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "block/blocks.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "drwdata/draw.h"
#include "drwdata/grd.h"
#include "drwdata/grf.h"
#include "gfxkit/gfxkit.h"
#include "screen/registry.h"
#include "site_view.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace {

constexpr int32_t kLinesPerRow = 447;  // 447 x 447 lines, about 200,000
constexpr int32_t kPolygonsPerRow = 141;
constexpr double kSize = 30000.0;
const int16_t k0 = 0;

using site_view::seconds;
using site_view::view;

void write_drawing(int16_t h) {
    GRD_ANEU(k0, h, "S", 1);
    uint8_t rec[60] = {};
    double box[4];
    const double step = kSize / kLinesPerRow;
    for (int32_t r = 0; r < kLinesPerRow; ++r)
        for (int32_t c = 0; c < kLinesPerRow; ++c) {
            const double x = c * step, y = r * step;
            velk::put_f64(rec + 10, x);
            velk::put_f64(rec + 18, y);
            velk::put_f64(rec + 34, x + 20.0);
            velk::put_f64(rec + 42, y + 10.0);
            box[0] = x, box[1] = y, box[2] = x + 20.0, box[3] = y + 10.0;
            int32_t n = 0;
            GRF_GRA(k0, h, n, rec, k0, box);
        }
    uint8_t head[14] = {};
    velk::put_le16(head + 10, 5);
    uint8_t pts[5 * 24] = {};
    const double pstep = kSize / kPolygonsPerRow;
    for (int32_t r = 0; r < kPolygonsPerRow; ++r)
        for (int32_t c = 0; c < kPolygonsPerRow; ++c) {
            const double x = c * pstep + 5.0, y = r * pstep + 5.0;
            const double px[5] = {x, x + 30, x + 30, x, x}, py[5] = {y, y, y + 30, y + 30, y};
            for (int k = 0; k < 5; ++k) {
                velk::put_f64(pts + 24 * k, px[k]);
                velk::put_f64(pts + 24 * k + 8, py[k]);
            }
            box[0] = x, box[1] = y, box[2] = x + 30, box[3] = y + 30;
            int32_t n = 0;
            GRF_POL(k0, h, n, head, pts, k0, box);
        }
}

void BM_DrawGraphicDataFile(benchmark::State& state) {
    const auto dir = site_view::start("grfdraw");
    int16_t h = GRF_AUF(int16_t{1}, "DRAW.GRF", 8);
    write_drawing(h);
    GRF_ZU(k0, h);
    h = GRF_AUF(int16_t{2}, "DRAW.GRF", 8);
    GRD_AAUF(k0, h, "S", 1);
    const double v1 = 13500.0, v2 = 16500.0;
    for (auto _ : state) {
        view(v1, v1, v2, v2);
        const double drawn = seconds(1, [&] { GRF_ALL(int16_t{0x100}, h); });
        int64_t elements = 0;
        uint8_t buf[304];
        static uint8_t follow[4096];
        const double read = seconds(2, [&] {
            GRF_AUS(k0, h, v1, v1, v2, v2);
            int16_t mode = drwdata::kGrdWindowFilter | drwdata::kGrdFirst, type = 0, flags = 0;
            int32_t n = 0;
            while (GRF_LES(mode, h, n, type, flags, velk::to_addr(buf), int16_t{304}, velk::to_addr(follow),
                           int16_t{4096}) >= 0)
                ++elements;
        });
        view(0.0, 0.0, kSize, kSize);
        const double whole = seconds(3, [&] { GRF_ALL(int16_t{0x100}, h); });
        state.counters["view_elements"] = static_cast<double>(elements);
        state.counters["view_drawn/s"] = static_cast<double>(elements) / drawn;
        state.counters["view_read/s"] = static_cast<double>(elements) / read;
        state.counters["whole_drawn/s"] = (kLinesPerRow * kLinesPerRow + kPolygonsPerRow * kPolygonsPerRow) / whole;
        state.counters["ratio_view"] = drawn / read;
    }
    GRF_ZU(k0, h);
    site_view::finish(dir);
}
BENCHMARK(BM_DrawGraphicDataFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
