// bench-libs: _PTBASE
// Point-number index: builds the index for N points (numbers 1..N in
// sequence, or N random numbers of several forms), then random lookups,
// a full walk in number order and positions at random (what a point list
// asks for its k-th point). Each phase reports microseconds per operation;
// 1,000,000 against 16,000,000 numbers in sequence (1,000,000 against
// 4,000,000 random ones, whose trie is four times the size) shows how
// lookups and positions grow with the index.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ptbase/numbers.h"
#include "ptbase/numindex.h"

namespace {

double micros_since(std::chrono::steady_clock::time_point start, int64_t count) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
           static_cast<double>(count);
}

std::string key_of(const std::string& number) {
    std::string n = number, key(16, ' ');
    n.resize(16, ' ');
    PNR_EIN(1, n.data(), 16, key.data(), 16);
    return key;
}

std::string number_for(bool random, int32_t i, std::mt19937& rng) {
    if (!random) return std::to_string(i);
    static const char* prefixes[] = {"", "A", "GP", "MB", "X-"};
    std::uniform_int_distribution<int> form(0, 4);
    std::uniform_int_distribution<int32_t> value(1, 99999999);
    const int f = form(rng);
    return prefixes[f] + std::to_string(value(rng)) + (f == 4 ? ".5" : "");
}

void BM_NumberIndex(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const bool random = state.range(1) != 0;
    const auto dir = std::filesystem::temp_directory_path() / "velk-ptindex-bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    const int16_t zero = 0;
    for (auto _ : state) {
        std::filesystem::remove("velkx.pkn");
        if (PKN_AUFI(zero, "velkx.pkn     ", 14) != 0) {
            state.SkipWithError("index not opened");
            return;
        }
        std::mt19937 rng(5);
        std::vector<std::string> sample;  // keys to look up later
        auto start = std::chrono::steady_clock::now();
        int32_t stored = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const std::string key = key_of(number_for(random, i, rng));
            if (PKNNEU(key.data(), 16, i) == 0) ++stored;
            if (i % (n / 100000) == 0) sample.push_back(key);
        }
        state.counters["insert us"] = micros_since(start, n);
        state.counters["keys"] = stored;

        constexpr int kLookups = 1000000;
        std::uniform_int_distribution<size_t> pick(0, sample.size() - 1);
        start = std::chrono::steady_clock::now();
        int64_t found = 0;
        for (int i = 0; i < kLookups; ++i) found += PKN_SUCH(sample[pick(rng)].data(), 16) > 0;
        state.counters["lookup us"] = micros_since(start, kLookups);
        benchmark::DoNotOptimize(found);

        start = std::chrono::steady_clock::now();
        const int16_t first = 0, next = 1;
        PKN_NEXT(first, 1);
        for (int32_t p = 1; p < stored; ++p) PKN_NEXT(next, p);
        state.counters["walk us"] = micros_since(start, stored);

        constexpr int kPositions = 200000;
        std::uniform_int_distribution<int32_t> position(1, stored);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPositions; ++i) PKN_NEXT(first, position(rng));
        state.counters["k-th us"] = micros_since(start, kPositions);
        PKN_ZUI(zero);
    }
    std::filesystem::remove("velkx.pkn");
}
BENCHMARK(BM_NumberIndex)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({16000000, 0})
    ->Args({4000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
