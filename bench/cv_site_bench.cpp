// bench-libs: CV_SITE mkproj70lib
// Site-plan conversion: 1,000,000 old tree records on 40 layers made by the
// project builder are converted (survey, convert, commit: new record files
// with absolute coordinates put in place of the old ones), against a plain
// copy of the same files. Counters: seconds of each and the conversion's
// time over the copy's. Phases of the instruction counter: 1 the
// conversion, 11 the copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "block/blocks.h"
#include "block/heap.h"
#include "cv_site/cv_site.h"
#include "insn_phase.h"
#include "mkproj70/mkproj70.h"
#include "mkproj70/siteplan.h"
#include "ptbase/pdb.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace {

constexpr int kLayers = 40;
constexpr int32_t kPerLayer = 25000;  // 1,000,000 records in all

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool make_project() {
    std::string error;
    mkproj70::ProjectFile prd = mkproj70::standard_project_file("Bench");
    mkproj70::Bytes origin(16);
    velk::put_f64(origin.data(), 3541000.0);
    velk::put_f64(origin.data() + 8, 5612000.0);
    prd.records[20202] = origin;
    if (!mkproj70::write_project_file("VELK7.PRD", prd, error)) return false;
    for (int layer = 1; layer <= kLayers; ++layer) {
        const mkproj70::OldSiteFile f =
            mkproj70::sample_site_file(4, static_cast<int16_t>(layer), kPerLayer, static_cast<uint32_t>(layer), 7000);
        if (!mkproj70::write_site_file(".", f, error)) return false;
    }
    return true;
}

int16_t go_on(const int16_t&) { return 0; }
void quiet() {}
void quiet_text(const int16_t&) {}
int16_t no_box(int16_t, int16_t, const int32_t*, int, int16_t) { return 0; }

void copy_all(const char* extension) {
    for (int layer = 1; layer <= kLayers; ++layer) {
        const std::string name = mkproj70::site_file_name(4, static_cast<int16_t>(layer));
        std::filesystem::copy_file(name, name.substr(0, 9) + extension);
    }
}

void BM_ConvertSitePlan(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "velk-cvsite-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    block::heap_reset();
    _HEAP_INI();
    screen::registry_reset();
    _BLKINI(int16_t{0});
    ptbase::set_pdb_message_hook(no_box);
    cvmod::ReportHooks hooks;
    hooks.progress = go_on;
    hooks.protocol = hooks.window = hooks.warning = hooks.error = quiet;
    hooks.protocol_text = hooks.window_text = quiet_text;
    cv_site::set_report_hooks(hooks);
    for (auto _ : state) {
        if (!make_project() || PDB_AUF(int16_t{512}) != 0) {
            state.SkipWithError("project not written");
            break;
        }
        PDB_ZU(int16_t{0});
        auto start = std::chrono::steady_clock::now();
        bench_phase::counted(11, [] { copy_all("CPY"); });
        const double copy_s = seconds_since(start);

        start = std::chrono::steady_clock::now();
        int16_t status = 0, work = 0;
        bench_phase::begin(1);
        CV_SITE(0, status);
        work = status;
        CV_SITE(1, status);
        const int16_t converted = status;
        CV_SITE(3, status);
        bench_phase::end(1);
        const double convert_s = seconds_since(start);
        if (work != 10000 || converted != 0 || status != 0) state.SkipWithError("conversion failed");
        state.counters["convert s"] = convert_s;
        state.counters["copy s"] = copy_s;
        state.counters["convert over copy"] = convert_s / copy_s;
        state.counters["records"] = static_cast<double>(kLayers) * kPerLayer;
    }
    cv_site::set_report_hooks({});
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_ConvertSitePlan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
