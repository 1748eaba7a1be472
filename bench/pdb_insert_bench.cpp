// bench-libs: _PTBASE
// Point database inserts: N points with random numbers (numbers of the
// forms a survey gives) and random positions over a 100 km square stored
// one by one with PDB_PNEU into a new database (store, number index and
// coordinate index), beside the peer: a std::map by number holding the
// same records and a grid of 100 m cells listing them by position.
// Phases of the instruction counter: 1 our inserts, 11 the peer's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "block/heap.h"
#include "insn_phase.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "screen/registry.h"

namespace {

struct Sample {
    std::string number;  // 16 characters, blank-padded
    double e, n;
};

std::vector<Sample> samples(int32_t count) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> coord(0.0, 100000.0);
    static const char* prefixes[] = {"", "A", "GP", "MB"};
    std::vector<Sample> out;
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 1; i <= count; ++i) {
        std::string s = std::string(prefixes[rng() % 4]) + std::to_string(i * 7 + static_cast<int32_t>(rng() % 7));
        s.resize(16, ' ');
        out.push_back({s, coord(rng), coord(rng)});
    }
    return out;
}

void BM_PointInserts(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const std::vector<Sample> pts = samples(count);
    const auto dir = std::filesystem::temp_directory_path() / ("velk-pdb-insert-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    _HEAP_INI();
    screen::registry_reset();
    const int16_t db = 0, mask = 0x0131;
    for (auto _ : state) {
        for (const char* f : {"velkx.pks", "velkx.pkn", "velkx.pkf"}) std::filesystem::remove(f);
        if (PDB_AUF(int16_t{0}) != 0) {
            state.SkipWithError("database not opened");
            return;
        }
        ptbase::PKT_SATZ p{};
        PDB_PINI(db, p);
        int32_t stored = 0;
        auto start = std::chrono::steady_clock::now();
        bench_phase::begin(1);
        for (const Sample& s : pts) {
            std::memcpy(p.number, s.number.data(), 16);
            p.easting = s.e;
            p.northing = s.n;
            stored += PDB_PNEU(db, mask, p) > 0;
        }
        bench_phase::end(1);
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PDB_ZU(db);
        if (stored != count) state.SkipWithError("a point was not stored");

        // The peer: records by number in a map, their indexes by 100 m cell.
        start = std::chrono::steady_clock::now();
        bench_phase::begin(11);
        std::map<std::string, ptbase::PKT_SATZ> by_number;
        std::unordered_map<uint64_t, std::vector<int32_t>> grid;
        int32_t index = 0;
        for (const Sample& s : pts) {
            std::memcpy(p.number, s.number.data(), 16);
            p.easting = s.e;
            p.northing = s.n;
            if (!by_number.emplace(s.number, p).second) continue;
            const uint64_t cell = (static_cast<uint64_t>(s.e / 100.0) << 32) | static_cast<uint32_t>(s.n / 100.0);
            grid[cell].push_back(++index);
        }
        bench_phase::end(11);
        const double peer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(grid.size());
        state.counters["inserts/s"] = count / ours;
        state.counters["peer inserts/s"] = count / peer;
        state.counters["ratio_peer"] = ours / peer;
    }
    for (const char* f : {"velkx.pks", "velkx.pkn", "velkx.pkf"}) std::filesystem::remove(f);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PointInserts)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
