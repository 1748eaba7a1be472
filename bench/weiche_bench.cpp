// bench-libs: _WEICHE
// Project turnouts: writing 2000 turnouts with their boxes (EW_SHRP),
// walking them (EW_LESP mode 1, then 2), their characteristic points 0 to 4
// (EWEPKT), their designations (WE_BEZEI) and building the sorted list of
// 300 turnouts (WESORT_AUF), against the record-file routines writing and
// walking the same 168-byte records (MDB_SHRM with a fixed box, MDB_LES).
// Each step is a phase of the instruction counter
// (../shared/tools/insncount): 1 to 5 ours, 11 and 12 the record layer's.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "screen/registry.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "weiche/designation.h"
#include "weiche/files.h"
#include "weiche/geometry.h"
#include "weiche/list.h"

namespace {

// Times the turnout routines and the plain record layer in one benchmark, on the same records held
// in memory. Folder makes a scratch directory the current one, so the relative file names land
// there. The steps depend on their order: the walk reads what the writing phase stored, and the
// project file is closed, removed and filled anew before the sorted list is built. The reported
// time covers the whole sequence; only the phase marks tell the steps apart.
constexpr int kTurnouts = 2000;
constexpr int kListed = 300;
const int16_t k0 = 0;

// The second argument tells begin (1) from end (2). The result of the call is dropped, so the
// marks have no effect on the benchmark's own course.
void phase_begin(long p) { ::syscall(9990, 1L, p); }
void phase_end(long p) { ::syscall(9990, 2L, p); }

// Turnout i: a simple turnout 1:9 on a grid, numbered or on alignments.
std::vector<uint8_t> turnout(int i) {
    std::vector<uint8_t> r(168);
    // Has to come first: the fields below are written over what it leaves in the record.
    EWDINIP(r.data());
    // Every third turnout has no number, and the copy below then writes nothing. The largest,
    // 1999, has four characters and ends before the field at offset 6.
    const std::string number = i % 3 ? std::to_string(i) : "";
    std::memcpy(r.data(), number.data(), number.size());
    velk::put_le16(&r[6], static_cast<uint16_t>(1 + i % 50));
    velk::put_le16(&r[8], static_cast<uint16_t>(2 + i % 7));
    velk::put_le16(&r[10], 1);
    std::memcpy(&r[12], "54", 2);
    // A grid of 100 columns and 20 rows, 40 apart: turnout 1999 stands at 4960, 2760.
    velk::put_f64(&r[14], 1000.0 + 40 * (i % 100));
    velk::put_f64(&r[22], 2000.0 + 40 * (i / 100));
    velk::put_f64(&r[38], 190);
    velk::put_f64(&r[58], 0.01 * i);
    velk::put_f32(&r[70], i % 2 ? 9.0f : -9.0f);
    velk::put_f32(&r[90], 9.0f);
    velk::put_f32(&r[78], 27.138f);
    velk::put_f32(&r[82], 10.523f);
    return r;
}

class Folder {
  public:
    Folder() {
        _HEAP_INI();
        screen::registry_reset();
        _BLKINI(k0);
        velk::texts::set_protocol_writer([](std::string_view) {});
        // The process id keeps two runs at the same time out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("velk-weiche-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~Folder() {
        // Order matters: the turnout state is reset while its directory is still the current one,
        // and the old directory is restored before this one is deleted.
        weiche::reset();
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

  private:
    std::filesystem::path dir_, old_;
};

void BM_ProjectTurnouts(benchmark::State& state) {
    Folder folder;
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < kTurnouts; ++i) records.push_back(turnout(i));
    for (auto _ : state) {
        // Each pass starts without the files of the pass before, so phase 1 writes into an empty
        // project.
        std::filesystem::remove("PWEICHEN.MD7");
        std::filesystem::remove("PWEICHEN.STB");
        int16_t st = 0;
        EWAUF(int16_t{1}, st);
        phase_begin(1);
        for (const auto& r : records) {
            // Starts at 0 for each record, so that no record number is carried over from the write
            // before.
            int32_t n = 0;
            EW_SHRP(n, r.data());
        }
        phase_end(1);
        std::vector<uint8_t> buffer(168);
        phase_begin(2);
        // Must be a variable that lives across the calls: the loop sets 1 only once, and the later
        // calls go on with mode 2.
        int16_t mode = 1;
        int32_t n = 0, walked = 0;
        while (EW_LESP(k0, mode, n, buffer.data()) == 0) ++walked;
        phase_end(2);
        benchmark::DoNotOptimize(walked);
        phase_begin(3);
        double sum = 0;
        for (const auto& r : records)
            for (int16_t p = 0; p <= 4; ++p) {
                double e = 0, no = 0, t = 0;
                int16_t pst = 0;
                EWEPKT(p, r.data(), e, no, t, pst);
                // Adding up the results and handing the sum to DoNotOptimize keeps them in use.
                sum += e;
            }
        phase_end(3);
        benchmark::DoNotOptimize(sum);
        phase_begin(4);
        for (const auto& r : records) {
            char text[36];
            int16_t length = 0;
            WE_BEZEI(int16_t{3}, velk::to_addr(r.data()), text, sizeof text, length);
        }
        phase_end(4);
        EWZU(int16_t{1}, int16_t{0}, st);
        // Without this the 300 turnouts would be added to the 2000 already stored, and the list
        // would sort them all.
        std::filesystem::remove("PWEICHEN.MD7");
        EWAUF(int16_t{1}, st);
        for (int i = 0; i < kListed; ++i) {
            int32_t k = 0;
            EW_SHRP(k, records[static_cast<size_t>(i)].data());
        }
        phase_begin(5);
        WESORT_AUF(int16_t{1});
        WESORT_ZU();
        phase_end(5);
        EWZU(int16_t{1}, int16_t{0}, st);

        // The record layer alone.
        std::filesystem::remove("PLAIN.MD7");
        const int16_t set = MDB_NEU(int16_t{1}, "PLAIN.MD7", 9, int16_t{1}, k0, k0);
        // One box of 30 by 30 for all records, so phase 11 holds no work for finding the extent of
        // a turnout.
        const double box[4] = {1000, 2000, 1030, 2030};
        phase_begin(11);
        for (const auto& r : records) {
            int32_t k = 0;
            MDB_SHRM(k0, set, k, velk::to_addr(r.data()), int16_t{168}, k0, box);
        }
        phase_end(11);
        phase_begin(12);
        int16_t m = 1, length = 0, flags = 0;
        int32_t k = 0;
        while (MDB_LES(m, set, k, velk::to_addr(buffer.data()), int16_t{168}, length, flags) == 0) ++walked;
        phase_end(12);
        MDB_ZU(k0, set);
    }
    state.SetItemsProcessed(state.iterations() * kTurnouts);
}
BENCHMARK(BM_ProjectTurnouts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
