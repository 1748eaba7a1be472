// bench-libs: CV_POINT mkproj70lib
// Point database conversion: a 7.0 store of 1,000,000 points made by the
// project builder is converted (survey and convert: new store, number index
// and coordinate index), against a plain copy of the same store file.
// Counters: seconds of each, the conversion's time over the copy's, and the
// peak memory (resident high-water mark) each of them added. Phases of the
// instruction counter: 1 the conversion, 11 the copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "block/heap.h"
#include "cv_point/cv_point.h"
#include "insn_phase.h"
#include "mkproj70/mkproj70.h"
#include "ptbase/pdb.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace {

constexpr int32_t kPoints = 1000000;
constexpr int32_t kChunk = 50000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resets the resident high-water mark of the process; false when the
// kernel cannot.
bool reset_peak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    return static_cast<bool>(f);
}

// The resident high-water mark in MiB.
double peak_mib() {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

double resident_mib() {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

// The store written in chunks of generated points, so that making it does
// not weigh on the memory figures.
bool make_store() {
    std::string error;
    if (!mkproj70::write_project_file("VELK7.PRD", mkproj70::standard_project_file("Bench"), error)) return false;
    std::ofstream out("velkx.pks", std::ios::binary | std::ios::trunc);
    mkproj70::OldStore s;
    s.reference_x = 3500000.0;
    s.reference_y = 5600000.0;
    mkproj70::Bytes head = mkproj70::old_store_bytes(s);
    velk::put_le32(head.data() + 4, kPoints);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    for (int32_t first = 1; first <= kPoints; first += kChunk) {
        s.points = mkproj70::generated_points(kChunk, static_cast<uint32_t>(first), first);
        const mkproj70::Bytes b = mkproj70::old_store_bytes(s);
        out.write(reinterpret_cast<const char*>(b.data()) + 52, static_cast<std::streamsize>(b.size() - 52));
    }
    return static_cast<bool>(out);
}

int16_t go_on(const int16_t&) { return 0; }
void quiet() {}
int16_t no_box(int16_t, int16_t, const int32_t*, int, int16_t) { return 0; }

void BM_ConvertPoints(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "velk-cvpoint-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    block::heap_reset();
    _HEAP_INI();
    screen::registry_reset();
    ptbase::set_pdb_message_hook(no_box);
    cvmod::ReportHooks hooks;
    hooks.progress = go_on;
    hooks.protocol = hooks.window = hooks.warning = hooks.error = quiet;
    cv_point::set_report_hooks(hooks);
    for (auto _ : state) {
        if (!make_store()) {
            state.SkipWithError("store not written");
            break;
        }
        const bool peaks = reset_peak();
        double base = resident_mib();
        auto start = std::chrono::steady_clock::now();
        bench_phase::counted(11, [] { std::filesystem::copy_file("velkx.pks", "copy.pks"); });
        const double copy_s = seconds_since(start);
        const double copy_mib = peak_mib() - base;

        reset_peak();
        base = resident_mib();
        start = std::chrono::steady_clock::now();
        int16_t status = 0;
        bench_phase::begin(1);
        CV_POINT(0, status);
        const int16_t work = status;
        CV_POINT(1, status);
        bench_phase::end(1);
        const double convert_s = seconds_since(start);
        const double convert_mib = peak_mib() - base;
        if (work != kPoints / 500 + 1 || status != 0) state.SkipWithError("conversion failed");
        CV_POINT(4, status);
        state.counters["convert s"] = convert_s;
        state.counters["copy s"] = copy_s;
        state.counters["convert over copy"] = convert_s / copy_s;
        if (peaks) {
            state.counters["convert peak MiB"] = convert_mib;
            state.counters["copy peak MiB"] = copy_mib;
        }
    }
    cv_point::set_report_hooks({});
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_ConvertPoints)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
