// bench-libs: _PTMGR
// The row list of the point table for coordinate systems: PKT_KLIST's list
// of the points with a position or height in systems 1 and 2 (every
// point of N, three in four with a height) beside the peer, a walk that
// reads every point in number order (PDB_PIDX mode 3, PDB_PLES) and keeps
// those with both. Phases of the instruction counter: 1 our list, 11 the
// peer's walk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/heap.h"
#include "insn_phase.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "ptmgr/pointtable.h"
#include "screen/registry.h"

namespace {

void build(int32_t count) {
    ptbase::PKT_SATZ p{};
    const int16_t db = 0;
    PDB_PINI(db, p);
    for (int32_t i = 1; i <= count; ++i) {
        std::string number = std::to_string(i * 3);
        number.resize(16, ' ');
        std::memcpy(p.number, number.data(), 16);
        p.easting = 1000.0 + i % 50000;
        p.northing = 2000.0 + i / 50000;
        p.height = 100.0;
        const int16_t mask = i % 4 == 0 ? int16_t{0x0011} : int16_t{0x0031};
        PDB_PNEU(db, mask, p);
    }
}

void BM_SystemRows(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const auto dir = std::filesystem::temp_directory_path() / ("velk-ptmgr-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    _HEAP_INI();
    screen::registry_reset();
    for (const char* f : {"velkx.pks", "velkx.pkn", "velkx.pkf"}) std::filesystem::remove(f);
    if (PDB_AUF(int16_t{0}) != 0) {
        state.SkipWithError("database not opened");
        return;
    }
    build(count);
    const int16_t systems[2] = {1, 2};
    for (auto _ : state) {
        std::vector<int32_t> rows;
        int32_t start_row = 0;
        auto start = std::chrono::steady_clock::now();
        bench_phase::begin(1);
        ptmgr::build_row_list(int16_t{0}, int32_t{0}, systems, int16_t{2}, rows, start_row);
        bench_phase::end(1);
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        bench_phase::begin(11);
        std::vector<int32_t> peer;
        const int32_t points = PDB_INFO(int16_t{5});
        char number[16];
        std::memset(number, ' ', sizeof number);
        ptbase::PKT_SATZ p{};
        const int16_t db = 0, by_position = 3;
        for (int32_t k = 1; k <= points; ++k) {
            const int32_t index = PDB_PIDX(by_position, k, number, sizeof number);
            if (index <= 0 || PDB_PLES(db, index, p) != 0) continue;
            if ((p.content & 0x0030) == 0x0030) peer.push_back(index);
        }
        bench_phase::end(11);
        const double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (rows != peer) state.SkipWithError("the lists differ");
        state.counters["rows"] = static_cast<double>(rows.size());
        state.counters["ours us/point"] = ours * 1e6 / count;
        state.counters["peer us/point"] = theirs * 1e6 / count;
    }
    PDB_ZU(int16_t{0});
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SystemRows)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
