// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX
// The file overview over a folder of 20,000 data files on a 25 x 80
// character screen: opened and closed while every file still needs its
// record of the file index (records new) and once they all have one
// (records present); opened, sorted once by each criterion and closed; and,
// as the measure, reading the folder with readdir and stat. Items are files.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/texts.h"

namespace {

namespace stdfs = std::filesystem;
constexpr int kFiles = 20000;
constexpr int16_t kZero = 0;

// The keys the overview gets, one per wait.
std::deque<int16_t>& keys() {
    static std::deque<int16_t> k;
    return k;
}

int32_t key_source(const int16_t& message, void*, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgProduce || keys().empty()) return 0;
    *static_cast<int16_t*>(b) = keys().front();
    keys().pop_front();
    return 1;
}

class Project {
  public:
    Project() {
        std::mt19937 rng(47);
        root_ = stdfs::temp_directory_path() / ("dindex_overview_bench_" + std::to_string(rng()));
        stdfs::create_directories(root_ / "PROJ");
        stdfs::create_directories(root_ / "VELK");
        stdfs::create_directories(root_ / "EMPTY");
        old_ = stdfs::current_path();
        setenv("VELK_TEST", "1", 1);
        velk::texts::set_protocol_writer([](std::string_view) {});
        _HEAP_INI();
        _BLKINI(kZero);
        screen::registry_reset();
        screen::set_test_geometry(&geometry_);
        screen::window_reset();
        const int16_t reserved = 0, options = 0;
        BFINI(reserved, options);
        SWIND(kZero, kZero, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave);
        const PozHandler h = key_source;
        const int16_t source = POZ_NEU(kZero, h, kZero, kZero, int16_t{sizeof(screen::PozHeader)});
        INP_OBJ(int16_t{2}, source);
        dindex::reset();
        // An empty database, made before the folder has files.
        stdfs::current_path(root_ / "EMPTY");
        INFOAUF(int16_t{1});
        INFOZU(int16_t{1});
        std::ifstream in(root_ / "EMPTY" / "DATINFO7.DIS", std::ios::binary);
        empty_db_.assign(std::istreambuf_iterator<char>(in), {});
        // Sizes and times spread, so that every order differs.
        for (int i = 0; i < kFiles; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%06d.%s", (i * 7919) % 1000000, i % 3 == 0 ? "DAT" : "TXT");
            const stdfs::path p = root_ / "PROJ" / name;
            std::ofstream(p) << std::string(static_cast<size_t>(rng() % 200), 'x');
            stdfs::last_write_time(p, stdfs::file_time_type::clock::now() - std::chrono::minutes(rng() % 100000));
        }
        stdfs::current_path(root_ / "PROJ");
    }
    ~Project() {
        dindex::reset();
        plat::files_reset();
        screen::window_reset();
        screen::set_test_geometry(nullptr);
        block::heap_reset();
        velk::texts::set_protocol_writer(nullptr);
        stdfs::current_path(old_);
        std::error_code ec;
        stdfs::remove_all(root_, ec);
    }
    // The database as it was made for an empty folder: no file has a record.
    void forget_records() const {
        dindex::reset();
        std::ofstream(root_ / "PROJ" / "DATINFO7.DIS", std::ios::binary | std::ios::trunc)
            .write(empty_db_.data(), static_cast<std::streamsize>(empty_db_.size()));
    }
    std::string folder() const { return (root_ / "PROJ").string(); }

  private:
    stdfs::path root_, old_;
    std::vector<char> empty_db_;
    screen::Geometry geometry_{25, 80, 16, 8, 640, 400, 0};
};

Project& project() {
    static Project p;
    return p;
}

// One overview: the keys given, then Escape. True when nothing was chosen.
bool run_overview(std::initializer_list<int16_t> commands) {
    keys().assign(commands);
    keys().push_back(27);
    char name[14], description[40];
    int16_t result = -9;
    DIS_DATUEB(kZero, "*.*", 3, name, sizeof name, description, sizeof description, result);
    return result == 1 && keys().empty();
}

void BM_ReaddirStat(benchmark::State& state) {
    const std::string folder = project().folder();
    for (auto _ : state) {
        DIR* d = opendir(folder.c_str());
        int n = 0;
        int64_t bytes = 0;
        while (const dirent* e = readdir(d)) {
            struct stat st {};
            if (stat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                ++n;
                bytes += st.st_size;
            }
        }
        closedir(d);
        benchmark::DoNotOptimize(bytes);
        if (n < kFiles) state.SkipWithError("files missing");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ReaddirStat)->Unit(benchmark::kMillisecond)->Iterations(10);

// The folder scan of the file layer that the overview reads the folder with.
void BM_FolderScan(benchmark::State& state) {
    project();
    for (auto _ : state) {
        char pattern[] = "*.*";
        int16_t ignored = 0;
        const uint32_t scan = ENTRY_AUF(ignored, pattern, 3);
        FilesysDirEntry e;
        int n = 0;
        while (ENTRY_SUCH(scan, e) == 0) ++n;
        ENTRY_ZU(scan);
        if (n < kFiles) state.SkipWithError("files missing");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FolderScan)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OverviewRecordsNew(benchmark::State& state) {
    Project& p = project();
    for (auto _ : state) {
        state.PauseTiming();
        p.forget_records();
        if (INFOAUF(int16_t{1}) != 1) state.SkipWithError("not opened");
        state.ResumeTiming();
        if (!run_overview({})) state.SkipWithError("overview did not run");
        state.PauseTiming();
        INFOZU(int16_t{1});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_OverviewRecordsNew)->Unit(benchmark::kMillisecond)->Iterations(2);

// Opened with every record present, then sorted once (0: not sorted).
void BM_OverviewRecordsPresent(benchmark::State& state) {
    Project& p = project();
    p.forget_records();
    INFOAUF(int16_t{1});
    run_overview({});
    const auto sort = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        if (!run_overview(sort == 0 ? std::initializer_list<int16_t>{} : std::initializer_list<int16_t>{sort}))
            state.SkipWithError("overview did not run");
    }
    INFOZU(int16_t{1});
    state.SetItemsProcessed(state.iterations() * kFiles);
}
// 0 open and close; 15501..15504 with one sort by name (turned round),
// extension, time or size.
BENCHMARK(BM_OverviewRecordsPresent)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Arg(0)
    ->Arg(15501)
    ->Arg(15502)
    ->Arg(15503)
    ->Arg(15504);

}  // namespace
