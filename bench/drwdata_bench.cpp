// bench-libs: _DRWDATA
// Graphic data files with 500,000 lines (60-byte elements, 1000 to a row of
// 30 m spacing): writing them through GRF_GRA, reading them all in
// sequence, and reading through a window over 1 % of the drawing, against
// plat::file_write / plat::file_read of the same element bytes (one call
// per element; the window's peer seeks where a run of elements begins).
// Counters: elements per second and the peer's rate over ours (ratio_*).
// Each step is marked as a phase for the instruction counter
// (../shared/tools/insncount): 1 to 3 ours, 11 to 13 the peer's.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "drwdata/grd.h"
#include "drwdata/grf.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace {

constexpr int32_t kLines = 500000;
constexpr int32_t kPerRow = 1000;
constexpr double kSpacing = 30.0;
const int16_t k0 = 0;

// The phase marks of the instruction counter; elsewhere they fail at once.
void phase_begin(long p) { ::syscall(9990, 1L, p); }
void phase_end(long p) { ::syscall(9990, 2L, p); }

template <typename Body>
double per_second(long phase, int64_t count, Body&& body) {
    phase_begin(phase);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    phase_end(phase);
    return static_cast<double>(count) / s;
}

void line_at(int32_t i, uint8_t* r, double* box) {
    const double x = (i % kPerRow) * kSpacing, y = (i / kPerRow) * kSpacing;
    std::memset(r, 0, 60);
    velk::put_f64(r + 10, x);
    velk::put_f64(r + 18, y);
    velk::put_f64(r + 34, x + 10.0);
    velk::put_f64(r + 42, y + 10.0);
    box[0] = x, box[1] = y, box[2] = x + 10.0, box[3] = y + 10.0;
}

void BM_GraphicDataFile(benchmark::State& state) {
    _HEAP_INI();
    _BLKINI(k0);
    velk::texts::set_protocol_writer([](std::string_view) {});
    const auto dir = std::filesystem::temp_directory_path() / ("velk-drwdata-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    // The window: 100 of the 1000 columns and 50 of the 500 rows.
    const double wx1 = 15000.0, wy1 = 7500.0, wx2 = 17990.0, wy2 = 8990.0;
    for (auto _ : state) {
        // Ours.
        std::filesystem::remove("BENCH.GRF");
        int16_t h = GRF_AUF(int16_t{1}, "BENCH.GRF", 9);
        uint8_t rec[60];
        double box[4];
        const double writes = per_second(1, kLines, [&] {
            for (int32_t i = 0; i < kLines; ++i) {
                line_at(i, rec, box);
                int32_t n = 0;
                GRF_GRA(k0, h, n, rec, k0, box);
            }
            GRF_ZU(k0, h);
        });
        h = GRF_AUF(int16_t{2}, "BENCH.GRF", 9);
        uint8_t buf[304];
        const velk::addr32_t b = velk::to_addr(buf);
        int64_t read = 0;
        const double reads = per_second(2, kLines, [&] {
            int16_t mode = drwdata::kGrdFrom, type = 0, flags = 0;
            int32_t n = 1;
            while (GRD_LES(mode, h, n, type, flags, b, int16_t{304}) > 0) {
                ++read;
                mode = drwdata::kGrdNext;
            }
        });
        if (read != kLines) state.SkipWithError("not every line was read");
        std::vector<int32_t> inside;
        const double window = per_second(3, 1,
                                         [&] {
                                             GRF_AUS(k0, h, wx1, wy1, wx2, wy2);
                                             int16_t mode = drwdata::kGrdFrom | drwdata::kGrdWindowFilter, type = 0,
                                                     flags = 0;
                                             int32_t n = 1;
                                             while (GRD_LES(mode, h, n, type, flags, b, int16_t{304}) > 0) {
                                                 inside.push_back(n);
                                                 mode = drwdata::kGrdNext | drwdata::kGrdWindowFilter;
                                             }
                                         }) *
                              static_cast<double>(inside.size());
        GRF_ZU(k0, h);
        std::filesystem::remove("BENCH.GRF");
        state.counters["write/s"] = writes;
        state.counters["read/s"] = reads;
        state.counters["window/s"] = window;
        state.counters["window_elements"] = static_cast<double>(inside.size());

        // The same element bytes through the platform layer.
        plat::OpenSpec spec;
        spec.access = plat::Access::kReadWrite;
        spec.disposition = plat::Disposition::kCreateAlways;
        const int32_t f = plat::file_open("BENCH.RAW", spec);
        const double pwrites = per_second(11, kLines, [&] {
            for (int32_t i = 0; i < kLines; ++i) {
                line_at(i, rec, box);
                plat::file_write(f, rec, 60);
            }
        });
        plat::file_seek(f, 0, 0);
        const double preads = per_second(12, kLines, [&] {
            for (int32_t i = 0; i < kLines; ++i) plat::file_read(f, buf, 60);
        });
        const double pwindow = per_second(13, static_cast<int64_t>(inside.size()), [&] {
            int32_t next = -1;
            for (const int32_t n : inside) {
                if (n != next) plat::file_seek(f, int64_t{n - 1} * 60, 0);
                plat::file_read(f, buf, 60);
                next = n + 1;
            }
        });
        plat::file_close(f);
        std::filesystem::remove("BENCH.RAW");
        state.counters["file_write/s"] = pwrites;
        state.counters["file_read/s"] = preads;
        state.counters["file_window/s"] = pwindow;
        state.counters["ratio_write"] = pwrites / writes;
        state.counters["ratio_read"] = preads / reads;
        state.counters["ratio_window"] = pwindow / window;
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    block::blocks_reset();
    screen::registry_reset();
    block::heap_reset();
}
BENCHMARK(BM_GraphicDataFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
