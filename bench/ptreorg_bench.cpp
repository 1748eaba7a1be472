// bench-libs: _PTBASE
// Rebuild of the point database: a store of 1,000,000 records (every tenth
// deleted) left "IA" as after a crash is rebuilt by PDB_AUF (store, number
// index and coordinate index), against a plain copy of the same store file.
// Counters: seconds of each, and the rebuild's time over the copy's.
// Phases of the instruction counter: 1 the rebuild, 11 the copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "block/heap.h"
#include "insn_phase.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "ptbase/store.h"
#include "screen/registry.h"

namespace {

constexpr int32_t kRecords = 1000000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int16_t quiet(int16_t, int16_t, const int32_t*, int, int16_t) { return 0; }
bool go_on(int16_t) { return false; }

// Writes the store record by record, then marks it in use.
bool make_store() {
    int16_t state = 0;
    if (PKS_AUFI(0, "velkx.pks     ", 14, state) != 0) return false;
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> coord(0.0, 100000.0);
    ptbase::HD hd{};
    PKS_HD_LES(2, hd);
    int32_t head = 0, points = 0;
    for (int32_t i = 1; i <= kRecords; ++i) {
        ptbase::PKT_SATZ p{};
        std::memset(p.number, ' ', 16);
        std::memset(p.remark, ' ', 12);
        const std::string n = "P" + std::to_string(i);
        std::memcpy(p.number, n.data(), n.size());
        p.easting = 4500000.0 + coord(rng);
        p.northing = 5600000.0 + coord(rng);
        ptbase::PKS_SATZ r{};
        std::memset(r.remark, ' ', 12);
        if (PKS_WANDL(1, 0x0031, p, r) != 0) return false;
        r.content = 0x0031;
        r.flags2 = 0x0031;
        if (i % 10 == 0) {
            r.status = static_cast<int16_t>(ptbase::kStatusDeleted);
            r.link = head;
            head = i;
        } else {
            ++points;
        }
        if (PKS_CACHE(2, i, r) != 0) return false;
    }
    PKS_HD_LES(2, hd);
    hd.nstz4 = kRecords;
    hd.npkt4 = points;
    hd.ler4 = head;
    PKS_HD_SHR(2, hd);
    if (PKS_ZUI(0) != 0) return false;
    std::fstream f("velkx.pks", std::ios::in | std::ios::out | std::ios::binary);
    f.write("IA", 2);
    return static_cast<bool>(f);
}

void BM_Rebuild(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "velk-ptreorg-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    block::heap_reset();
    _HEAP_INI();
    screen::registry_reset();
    ptbase::set_pdb_message_hook(quiet);
    ptbase::set_pdb_stop_hook(go_on);
    for (auto _ : state) {
        if (!make_store()) {
            state.SkipWithError("store not written");
            break;
        }
        std::filesystem::copy_file("velkx.pks", "original.pks");
        auto start = std::chrono::steady_clock::now();
        bench_phase::counted(11, [] { std::filesystem::copy_file("original.pks", "copy.pks"); });
        const double copy_s = seconds_since(start);
        start = std::chrono::steady_clock::now();
        bench_phase::begin(1);
        const int16_t r = PDB_AUF(0);
        bench_phase::end(1);
        const double rebuild_s = seconds_since(start);
        if (r != 0 || PDB_INFO(5) != kRecords / 10 * 9) state.SkipWithError("rebuild failed");
        PDB_ZU(0);
        state.counters["rebuild s"] = rebuild_s;
        state.counters["copy s"] = copy_s;
        state.counters["rebuild over copy"] = rebuild_s / copy_s;
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_Rebuild)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
