// bench-libs: _RUNTIME _BLOCK _SCREEN
// Status tables: 30,000 inserts of random keys into a sorted table (each
// insert moves the records behind its position, as the image format
// demands), then 1,000,000 searches of random present keys; and the cost of
// one insert at the front of tables of 10,000 to 30,000 records, which is
// the tail move alone. Beside the searches, std::lower_bound over the same
// 32-byte records in a plain sorted array, the peer. Phases of the
// instruction counter: 1 the searches, 11 the peer's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "block/heap.h"
#include "block/stb.h"
#include "insn_phase.h"
#include "screen/registry.h"

namespace {

constexpr int16_t kZero = 0;
constexpr int16_t kRecordLength = 32;
constexpr int kRecords = 30000;

struct Record {
    uint8_t bytes[kRecordLength];
};

std::vector<uint32_t> shuffled_keys(int n) {
    std::vector<uint32_t> keys(static_cast<size_t>(n));
    std::iota(keys.begin(), keys.end(), 1u);
    for (auto& k : keys) k *= 7;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(12345));
    return keys;
}

int16_t new_table() {
    _HEAP_INI();
    static const bool registry_ready = (screen::registry_reset(), true);
    (void)registry_ready;
    const int16_t type = 1, keylen = 4;
    return STB_NEU(kZero, "BENCH", 6, kRecordLength, type, keylen, kZero, kZero);
}

bool insert(int16_t h, uint32_t key) {
    Record r{};
    std::memcpy(r.bytes, &key, 4);
    const velk::addr32_t a = velk::to_addr(&r);
    return STB_SHR(h, kZero, a) > 0;
}

void BM_Insert30000(benchmark::State& state) {
    const std::vector<uint32_t> keys = shuffled_keys(kRecords);
    for (auto _ : state) {
        const int16_t h = new_table();
        for (uint32_t k : keys)
            if (!insert(h, k)) state.SkipWithError("insert failed");
        state.PauseTiming();
        STB_ZU(kZero, h);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Insert30000)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
    const std::vector<uint32_t> keys = shuffled_keys(kRecords);
    const int16_t h = new_table();
    for (uint32_t k : keys) insert(h, k);
    std::vector<uint32_t> probes(1000000);
    std::mt19937 rng(777);
    for (auto& p : probes) p = keys[rng() % keys.size()];
    for (auto _ : state) {
        int64_t found = 0;
        bench_phase::begin(1);
        for (uint32_t& p : probes) found += STB_SUCH(h, velk::to_addr(&p)) > 0;
        bench_phase::end(1);
        if (found != static_cast<int64_t>(probes.size())) state.SkipWithError("key not found");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
    STB_ZU(kZero, h);
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

// The peer: the same records sorted by their 4-byte key, found with
// std::lower_bound.
void BM_SearchLowerBound(benchmark::State& state) {
    std::vector<uint32_t> keys = shuffled_keys(kRecords);
    std::vector<Record> records(keys.size());
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i) std::memcpy(records[i].bytes, &keys[i], 4);
    std::vector<uint32_t> probes(1000000);
    std::mt19937 rng(777);
    const std::vector<uint32_t> drawn = shuffled_keys(kRecords);
    for (auto& p : probes) p = drawn[rng() % drawn.size()];
    const auto key_of = [](const Record& r) {
        uint32_t k;
        std::memcpy(&k, r.bytes, 4);
        return k;
    };
    for (auto _ : state) {
        int64_t found = 0;
        bench_phase::begin(11);
        for (uint32_t p : probes) {
            const auto it = std::lower_bound(records.begin(), records.end(), p,
                                             [&](const Record& r, uint32_t k) { return key_of(r) < k; });
            found += it != records.end() && key_of(*it) == p;
        }
        bench_phase::end(11);
        if (found != static_cast<int64_t>(probes.size())) state.SkipWithError("key not found");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}
BENCHMARK(BM_SearchLowerBound)->Unit(benchmark::kMillisecond);

// One insert at position 1 (the whole table moves up), undone by a delete
// at position 1 (it moves back).
void BM_FrontInsert(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint32_t> keys = shuffled_keys(n);
    const int16_t h = new_table();
    for (uint32_t k : keys) insert(h, k + 7);
    for (auto _ : state) {
        insert(h, 1);
        STB_LOE(h, int16_t{1});
    }
    state.SetItemsProcessed(state.iterations());
    STB_ZU(kZero, h);
}
BENCHMARK(BM_FrontInsert)->Arg(10000)->Arg(20000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace
