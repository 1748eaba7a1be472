// bench-libs: _TBX
// Indexed record tables: creates, deletes, creates reusing numbers, reads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "block/heap.h"
#include "tbx/tbx.h"

namespace {

// Named zero for the many int16_t arguments of the TBX calls below that this benchmark leaves at
// zero.
const int16_t k0 = 0;

// Runs four phases on one table, in an order that matters: the deletes need the creates before
// them, the second creates follow the 50,000 deletes, and the reads come last, on the refilled
// table. Each phase reports its own rate, since the benchmark's own time lumps them all together.
void BM_TbxLifecycle(benchmark::State& state) {
    _HEAP_INI();
    const auto dir = std::filesystem::temp_directory_path() / "velk-tbx-bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    // The 39 characters and the terminating zero fill the 40 bytes exactly, the length passed to
    // each create.
    char data[40] = "a record of forty bytes in the table...";
    const velk::addr32_t a = velk::to_addr(data);
    for (auto _ : state) {
        std::filesystem::remove("BENCH.TBX");
        const int16_t f = TBX_DAT_NEU(k0, "BENCH.TBX", 9, k0, "BENCH", 5, k0);
        int32_t number = 0;
        const int16_t t = TBX_TAB_NEU(k0, f, k0, 4, k0, k0, k0, number);
        // Calls body with 0 to count - 1. The counter is stored as a finished rate, count / s, so
        // it carries no rate flag that would divide it by time again.
        auto phase = [&](const char* name, int count, auto&& body) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) body(i);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.counters[name] = benchmark::Counter(count / s);
        };
        phase("creates/s", 100000, [&](int i) {
            int32_t n = 0;
            const velk::addr32_t k = velk::to_addr(&i);
            TBX_DS_SHR(k0, t, n, a, 40, k);
        });
        phase("deletes/s", 50000, [&](int i) {
            // Takes the odd numbers 1, 3, ... 99999, so the gaps are spread over the whole table
            // and not gathered at one end.
            const int32_t n = 2 * i + 1;
            TBX_DS_LOE(k0, t, n);
        });
        phase("reuse-creates/s", 50000, [&](int i) {
            int32_t n = 0;
            const velk::addr32_t k = velk::to_addr(&i);
            TBX_DS_SHR(k0, t, n, a, 40, k);
        });
        std::mt19937 rng(7);
        std::uniform_int_distribution<int32_t> pick(1, 100000);
        char buf[64];
        phase("keyed-reads/s", 1000000, [&](int) {
            int16_t mode = 0;
            int32_t n = pick(rng), len = 0;
            velk::addr32_t b = velk::to_addr(buf);
            TBX_DS_LES(mode, t, k0, n, b, 64, len, 0);
        });
        TBX_DAT_ZU(k0, t);
    }
    std::filesystem::remove("BENCH.TBX");
}
BENCHMARK(BM_TbxLifecycle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
