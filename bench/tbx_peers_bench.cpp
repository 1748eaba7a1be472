// bench-libs: _TBX
// bench-peers: sqlite3
// Indexed record tables side by side with their peers in one process, at
// 10,000, 100,000 and 1,000,000 records of 40 bytes with a 4-byte key:
// creates into a new table against SQLite inserts (journal and sync off,
// one statement per record) and against positioned writes of the same
// bytes; random reads by number against SQLite reads by key and against
// positioned reads. Counters: operations per second and our time over the
// peer's (ratio_*). Phases of the instruction counter: 1 our creates, 2 our
// reads, 11 and 12 the positioned writes and reads, 21 and 22 SQLite's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "block/heap.h"
#include "insn_phase.h"
#include "tbx/tbx.h"

#if VELK_PEER_SQLITE3
#include <sqlite3.h>
#endif

namespace {

const int16_t k0 = 0;
constexpr int kReads = 200000;
constexpr int32_t kRecord = 40;

template <typename Body>
double per_second(long phase, int count, Body&& body) {
    bench_phase::begin(phase);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) body(i);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench_phase::end(phase);
    return count / s;
}

void BM_TbxAgainstPeers(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    _HEAP_INI();
    const auto dir = std::filesystem::temp_directory_path() / ("velk-tbx-peers-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    char data[kRecord] = "a record of forty bytes in the table...";
    const velk::addr32_t a = velk::to_addr(data);
    std::vector<int32_t> picks(kReads);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> pick(1, records);
    for (int32_t& p : picks) p = pick(rng);
    for (auto _ : state) {
        // Ours.
        std::filesystem::remove("BENCH.TBX");
        const int16_t f = TBX_DAT_NEU(k0, "BENCH.TBX", 9, k0, "BENCH", 5, k0);
        int32_t number = 0;
        const int16_t t = TBX_TAB_NEU(k0, f, k0, 4, k0, k0, k0, number);
        const double creates = per_second(1, records, [&](int i) {
            int32_t n = 0;
            const velk::addr32_t k = velk::to_addr(&i);
            TBX_DS_SHR(k0, t, n, a, kRecord, k);
        });
        char buf[64];
        const double reads = per_second(2, kReads, [&](int i) {
            int16_t mode = 0;
            int32_t n = picks[static_cast<size_t>(i)], len = 0;
            velk::addr32_t b = velk::to_addr(buf);
            TBX_DS_LES(mode, t, k0, n, b, 64, len, 0);
        });
        TBX_DAT_ZU(k0, t);
        std::filesystem::remove("BENCH.TBX");
        state.counters["tbx_creates/s"] = creates;
        state.counters["tbx_reads/s"] = reads;

        // Positioned writes and reads of the same bytes (record header, data, padding).
        const int fd = open("BENCH.RAW", O_RDWR | O_CREAT | O_TRUNC, 0644);
        char rec[56] = {};
        std::copy(data, data + kRecord, rec + 16);
        const double pwrites = per_second(11, records, [&](int i) {
            if (pwrite(fd, rec, sizeof rec, off_t{i} * static_cast<off_t>(sizeof rec)) != sizeof rec) std::abort();
        });
        const double preads = per_second(12, kReads, [&](int i) {
            if (pread(fd, rec, sizeof rec, off_t{picks[static_cast<size_t>(i)] - 1} * static_cast<off_t>(sizeof rec)) !=
                sizeof rec)
                std::abort();
        });
        close(fd);
        std::filesystem::remove("BENCH.RAW");
        state.counters["pwrite/s"] = pwrites;
        state.counters["pread/s"] = preads;
        state.counters["ratio_create_pwrite"] = pwrites / creates;
        state.counters["ratio_read_pread"] = preads / reads;

#if VELK_PEER_SQLITE3
        sqlite3* db = nullptr;
        std::filesystem::remove("BENCH.DB");
        sqlite3_open("BENCH.DB", &db);
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE r (n INTEGER PRIMARY KEY, k BLOB, d BLOB)", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO r (k, d) VALUES (?, ?)", -1, &ins, nullptr);
        const double inserts = per_second(21, records, [&](int i) {
            sqlite3_bind_blob(ins, 1, &i, 4, SQLITE_STATIC);
            sqlite3_bind_blob(ins, 2, data, kRecord, SQLITE_STATIC);
            if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
            sqlite3_reset(ins);
        });
        sqlite3_finalize(ins);
        sqlite3_stmt* sel = nullptr;
        sqlite3_prepare_v2(db, "SELECT d FROM r WHERE n = ?", -1, &sel, nullptr);
        const double selects = per_second(22, kReads, [&](int i) {
            sqlite3_bind_int(sel, 1, picks[static_cast<size_t>(i)]);
            if (sqlite3_step(sel) != SQLITE_ROW) std::abort();
            std::copy_n(static_cast<const char*>(sqlite3_column_blob(sel, 0)), kRecord, buf);
            sqlite3_reset(sel);
        });
        sqlite3_finalize(sel);
        sqlite3_close(db);
        std::filesystem::remove("BENCH.DB");
        state.counters["sqlite_inserts/s"] = inserts;
        state.counters["sqlite_reads/s"] = selects;
        state.counters["ratio_create_sqlite"] = inserts / creates;
        state.counters["ratio_read_sqlite"] = selects / reads;
#endif
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TbxAgainstPeers)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
