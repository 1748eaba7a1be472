// bench-libs: CV_DTM mkproj70lib
// Terrain model conversion: a 7.0 model at its 16-bit limits (32767 points,
// pairs and triples) and an early 7.5 model of 200,000 points with
// 14-character numbers, each made by the project builder and converted
// (survey and convert), against a plain copy of the same file.
// Phases of the instruction counter: 1 the 7.0 model, 2 the early 7.5
// model; 11 and 12 their copies.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "block/heap.h"
#include "cv_dtm/cv_dtm.h"
#include "insn_phase.h"
#include "mkproj70/models.h"

namespace {

int16_t go_on(const int16_t&) { return 0; }
void quiet() {}
void quiet_text(const int16_t&) {}

void write_model(int format, int width, int32_t points, int32_t pairs, int32_t triples) {
    mkproj70::OldModel m = mkproj70::generated_model(points, pairs, triples, 50, 75);
    m.format = format;
    m.number_width = width;
    const mkproj70::Bytes b = mkproj70::model_file_bytes(m);
    std::ofstream("DGM00100.VLK", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void convert_model(benchmark::State& state, int format, int width, int32_t points, int32_t pairs, int32_t triples,
                   long phase) {
    const auto dir = std::filesystem::temp_directory_path() / "velk-cvdtm-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    block::heap_reset();
    _HEAP_INI();
    cvmod::ReportHooks hooks;
    hooks.progress = go_on;
    hooks.protocol = hooks.window = hooks.warning = hooks.error = quiet;
    hooks.protocol_text = hooks.window_text = quiet_text;
    cv_dtm::set_report_hooks(hooks);
    write_model(format, width, points, pairs, triples);
    for (auto _ : state) {
        int16_t status = 0;
        bench_phase::begin(phase);
        CV_DTM(0, status);
        CV_DTM(1, status);
        bench_phase::end(phase);
        if (status != 0) state.SkipWithError("conversion failed");
        CV_DTM(4, status);
        std::filesystem::remove("COPY.VLK");
        bench_phase::counted(phase + 10, [] { std::filesystem::copy_file("DGM00100.VLK", "COPY.VLK"); });
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("DGM00100.VLK"));
}

void BM_Convert700(benchmark::State& state) { convert_model(state, 700, 16, 32767, 32767, 32767, 1); }
void BM_Convert750Narrow(benchmark::State& state) { convert_model(state, 750, 14, 200000, 100000, 100000, 2); }

}  // namespace

BENCHMARK(BM_Convert700)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Convert750Narrow)->Unit(benchmark::kMillisecond)->Iterations(3);
