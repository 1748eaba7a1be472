// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX
// The project file index over a folder of 20,000 data files: regeneration
// (a new database made from the folder, and the comparison of an existing
// one with an unchanged folder), and opening the database with its saved
// name index and with an index that has to be rebuilt from the records.
// Items are files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "block/heap.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "velk/texts.h"

namespace {

namespace stdfs = std::filesystem;
constexpr int kFiles = 20000;
int g_rebuilds = 0;  // "DIS_LISTNEU" protocol lines: the index rebuilt from the records

class Project {
  public:
    Project() {
        std::mt19937 rng(28);
        root_ = stdfs::temp_directory_path() / ("dindex_bench_" + std::to_string(rng()));
        stdfs::create_directories(root_ / "PROJ");
        stdfs::create_directories(root_ / "VELK");
        for (int i = 0; i < kFiles; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "D%07d.DAT", i);
            std::ofstream(root_ / "PROJ" / name) << std::string(static_cast<size_t>(i % 97), 'x');
        }
        old_ = stdfs::current_path();
        stdfs::current_path(root_ / "PROJ");
        velk::texts::set_protocol_writer([](std::string_view line) {
            if (line == "DIS_LISTNEU") ++g_rebuilds;
        });
        _HEAP_INI();
        screen::registry_reset();
        dindex::reset();
    }
    ~Project() {
        dindex::reset();
        velk::texts::set_protocol_writer(nullptr);
        plat::files_reset();
        block::heap_reset();
        stdfs::current_path(old_);
        std::error_code ec;
        stdfs::remove_all(root_, ec);
    }
    stdfs::path db() const { return root_ / "PROJ" / "DATINFO7.DIS"; }

    // Sets the saved index's counter to 0: the next opening cannot trust it.
    void distrust_index() const {
        std::fstream f(db(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(24);
        const char zero[4] = {0, 0, 0, 0};
        f.write(zero, 4);
    }

  private:
    stdfs::path root_, old_;
};

Project& project() {
    static Project p;
    return p;
}

void BM_RegenerateNewDatabase(benchmark::State& state) {
    Project& p = project();
    for (auto _ : state) {
        state.PauseTiming();
        dindex::reset();
        stdfs::remove(p.db());
        state.ResumeTiming();
        if (INFOAUF(int16_t{1}) != 1) state.SkipWithError("not opened");
        INFOZU(int16_t{1});
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_RegenerateNewDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompareUnchangedFolder(benchmark::State& state) {
    Project& p = project();
    if (!stdfs::exists(p.db())) {
        INFOAUF(int16_t{1});
        INFOZU(int16_t{1});
    }
    INFOAUF(int16_t{1});
    for (auto _ : state) {
        int16_t count = 0;
        DIS_UPDEXI(int16_t{0}, count);
        if (count != kFiles) state.SkipWithError("wrong count");
    }
    INFOZU(int16_t{1});
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CompareUnchangedFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenWithSavedIndex(benchmark::State& state) {
    Project& p = project();
    if (!stdfs::exists(p.db())) {
        INFOAUF(int16_t{1});
        INFOZU(int16_t{1});
    }
    g_rebuilds = 0;
    for (auto _ : state) {
        if (INFOAUF(int16_t{1}) != 1) state.SkipWithError("not opened");
        INFOZU(int16_t{1});
    }
    if (g_rebuilds != 0) state.SkipWithError("the saved index was not taken");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_OpenWithSavedIndex)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenRebuildingIndex(benchmark::State& state) {
    Project& p = project();
    if (!stdfs::exists(p.db())) {
        INFOAUF(int16_t{1});
        INFOZU(int16_t{1});
    }
    for (auto _ : state) {
        state.PauseTiming();
        p.distrust_index();
        state.ResumeTiming();
        if (INFOAUF(int16_t{1}) != 1) state.SkipWithError("not opened");
        INFOZU(int16_t{1});
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_OpenRebuildingIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
