// bench-libs: _RUNTIME _BLOCK
// Block memory under load: 200 block sets grow interleaved (one block to
// each in turn) until the table holds the given number of entries, then
// random BLKADR lookups, then every block deleted at random with BLKLOE.
// Items are blocks; the growth from 8000 to 32000 entries shows whether the
// table's shifting stays linear.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"

namespace {

constexpr int kSets = 200;

struct Area {
    Area() {
        _HEAP_INI();
        const int16_t zero = 0;
        _BLKINI(zero);
    }
    ~Area() {
        block::blocks_reset();
        block::heap_reset();
    }
};

std::vector<int16_t> open_sets() {
    std::vector<int16_t> sets;
    for (int i = 0; i < kSets; ++i) {
        const int16_t mode = 0;
        sets.push_back(BLKDAUF(mode, "", 0));
    }
    return sets;
}

// Appends blocks to the sets in turn until `entries` table entries are in use.
int grow(const std::vector<int16_t>& sets, int entries) {
    int made = 0;
    for (int i = 0; kSets + made < entries; ++i) {
        const int16_t set = sets[static_cast<size_t>(i % kSets)], at = 32767, attributes = 0;
        if (BLKNEU(set, at, attributes) < 0) break;
        ++made;
    }
    return made;
}

void BM_GrowInterleaved(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    int64_t blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Area area;
            const auto sets = open_sets();
            state.ResumeTiming();
            blocks += grow(sets, entries);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(blocks);
}

void BM_RandomAddress(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    Area area;
    const auto sets = open_sets();
    grow(sets, entries);
    std::mt19937 rng(42);
    int64_t done = 0;
    for (auto _ : state) {
        const int16_t set = sets[rng() % kSets];
        const int16_t count = BLKINFO(int16_t{101}, set);
        const int16_t b = static_cast<int16_t>(rng() % static_cast<unsigned>(count) + 1), offset = 100;
        velk::addr32_t a = 0;
        benchmark::DoNotOptimize(BLKADR(set, b, offset, a));
        ++done;
    }
    state.SetItemsProcessed(done);
}

void BM_RandomDelete(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    int64_t blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Area area;
            auto sets = open_sets();
            const int made = grow(sets, entries);
            std::mt19937 rng(7);
            state.ResumeTiming();
            for (int left = made; left > 0; --left) {
                int16_t set = 0, count = 0;
                do {
                    set = sets[rng() % kSets];
                    count = BLKINFO(int16_t{101}, set);
                } while (count == 0);
                const int16_t b = static_cast<int16_t>(rng() % static_cast<unsigned>(count) + 1);
                BLKLOE(set, b);
            }
            blocks += made;
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(blocks);
}

}  // namespace

BENCHMARK(BM_GrowInterleaved)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomAddress)->Arg(8000)->Arg(32000);
BENCHMARK(BM_RandomDelete)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
