// bench-libs: _PLOT
// A plot job of 1,000,000 draws with clipping on (half of them leave the
// window), closed into a plot file, then the file opened and its object
// read back; against write(2) and read(2) of the same file's bytes. Items
// are draws.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "insn_phase.h"
#include "plot/plot.h"
#include "plotfile/memarea.h"
#include "plotfile/objtable.h"
#include "plotfile/pltfile.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"

namespace {

constexpr int kDraws = 1000000;

// Wall time in milliseconds. It wraps the counted phases from outside, so the phase marks are part
// of the measured time.
template <typename Body>
double millis(Body&& body) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Library {
    Library() {
        screen::registry_reset();
        _HEAP_INI();
        _BLKINI(int16_t{0});
        rt::open(rt::kProtocolUnit, "NUL");
    }
    // Takes down in the reverse order of the constructor: the blocks first, then the heap.
    ~Library() {
        block::blocks_reset();
        block::heap_reset();
    }
};

// Runs a job through its whole life: draw, close into the file, open again and read the object
// back. The drawing has an instruction phase but no time counter of its own; closing and reading
// have both.
void BM_PlotJob(benchmark::State& state) {
    Library lib;
    int64_t bytes = 0;
    for (auto _ : state) {
        int16_t status = 0;
        PLFAUF(int16_t{0}, "BENCH", 5, "BENCH", 5, int16_t{0}, status);
        float x1 = 0, y1 = 0, x2 = 1000, y2 = 1000;
        PAUSNI(int16_t{0}, x1, y1, x2, y2);
        bench_phase::counted(1, [] {
            for (int i = 0; i < kDraws; ++i) {
                // x runs from 0 to 1999 on each row and the window ends at 1000, which puts 999 of
                // 2000 points outside. A million draws fill rows 0 to 499. Since 2000 is a
                // multiple of 50, every row starts with pen 0, so the jump back from x = 1999 is
                // not made with pen 1.
                const float x = static_cast<float>(i % 2000), y = static_cast<float>((i / 2000) % 1000);
                PPLOT(x, y, static_cast<int16_t>(i % 50 == 0 ? 0 : 1));
            }
        });
        state.counters["close_ms"] = millis([] { bench_phase::counted(2, [] { PLFZU(); }); });
        state.counters["read_ms"] = millis([&] {
            bench_phase::counted(3, [&] {
                PLT_VERW_AUFZU(int16_t{0});
                PLT_LESAUF("BENCH.PLT", 9);
                PLT_TAB(int16_t{-2});
                PLT_TAB(int16_t{0});
                int16_t number = 0;
                int32_t offset = 0, length = 0;
                // Looks the object up by name; the offset and length it gives are what PLT_OBJ_LES
                // reads with below, so the file and its table must be open by now.
                PLT_INHALT(int16_t{0}, int16_t{0}, number, "BENCH", 5, offset, length);
                PltObject o{};
                if (PLT_OBJ_LES(plotfile::open_file(), offset, length, o) != 0) state.SkipWithError("object not read");
                bytes = length;
                // Closing mirrors the opening: table, file, then the memory administration.
                PLT_TAB(int16_t{-1});
                PLT_DATEI_ZU();
                PLT_VERW_AUFZU(int16_t{-1});
            });
        });
    }
    // The length of the object inside the file, not the size of the file.
    state.counters["object_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_PlotJob)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same file's bytes written and read back with plain system calls.
void BM_PlainFile(benchmark::State& state) {
    // Takes the size from the file BM_PlotJob leaves in the working directory, so that benchmark
    // should run first. Without the file, 11 bytes for each of the million draws stand in.
    const auto size = std::filesystem::exists("BENCH.PLT") ? std::filesystem::file_size("BENCH.PLT") : 11000000u;
    std::vector<char> data(size, 'x');
    for (auto _ : state) {
        state.counters["write_ms"] = millis([&] {
            bench_phase::counted(11, [&] {
                // The fsync below lies inside the measured time, so write_ms includes flushing to
                // the disk and not just the copy into the page cache.
                const int fd = ::open("PLAIN.BIN", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                benchmark::DoNotOptimize(::write(fd, data.data(), data.size()));
                ::fsync(fd);
                ::close(fd);
            });
        });
        state.counters["read_ms"] = millis([&] {
            bench_phase::counted(12, [&] {
                // Into fresh memory, as the plot file's object gets a new table.
                std::unique_ptr<char[]> fresh(new char[data.size()]);
                // The new buffer is not initialised, so the cost of touching its pages for the
                // first time falls into the read.
                const int fd = ::open("PLAIN.BIN", O_RDONLY);
                benchmark::DoNotOptimize(::read(fd, fresh.get(), data.size()));
                ::close(fd);
            });
        });
    }
    std::filesystem::remove("PLAIN.BIN");
    // Counts draws rather than bytes, which keeps the item rate comparable with BM_PlotJob.
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_PlainFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
