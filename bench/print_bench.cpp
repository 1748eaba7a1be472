// bench-libs: _RUNTIME
// The print device: a 500-page list (66 lines of 96 characters a page) and
// a drawing of 1,000,000 points in polylines of 1000 points, each recorded
// and written as one PDF, against write(2) of as many bytes as the PDF has;
// the drawing also rasterised as a 300-dpi A3 bitmap page. Phases of the
// instruction counter: 1 and 2 the closing of the list's and the drawing's
// job, which writes the PDF.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "insn_phase.h"
#include "platform/printdev.h"
#include "print_bench_support.h"

namespace {

namespace stdfs = std::filesystem;

std::string folder() { return print_bench::scratch_folder("velk-print-bench"); }

plat::print::Printer printer() {
    plat::print::Printer p;
    p.name = "Bench";
    p.folder = folder();
    p.dpi = 300;
    return p;
}

int64_t list_job() {
    const int32_t job = plat::print::job_open(printer(), folder() + "/LIST.PDF", "Liste");
    std::string line(96, ' ');
    for (int page = 0; page < 500; ++page) {
        plat::print::page_begin(job, 0, 0);
        for (int row = 0; row < 66; ++row) {
            for (int c = 0; c < 96; ++c) line[static_cast<size_t>(c)] = static_cast<char>('0' + (page + row + c) % 43);
            plat::print::text(job, 100, 100 + row * 50, line, 50, 25, {});
        }
        plat::print::page_end(job);
    }
    bench_phase::counted(1, [&] { plat::print::job_close(job); });
    return static_cast<int64_t>(stdfs::file_size(folder() + "/LIST.PDF"));
}

// 1000 polylines of 1000 points each, random walks of steps up to 12
// pixels (lines of a plan rather than strokes across the sheet).
void draw(int32_t job) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int32_t> start_x(0, 4900), start_y(0, 3500), step(-12, 12);
    std::vector<int32_t> xy(2000);
    for (int line = 0; line < 1000; ++line) {
        int32_t px = start_x(rng), py = start_y(rng);
        for (size_t i = 0; i < xy.size(); i += 2) {
            px = std::clamp(px + step(rng), 0, 4960);
            py = std::clamp(py + step(rng), 0, 3507);
            xy[i] = px;
            xy[i + 1] = py;
        }
        plat::print::polyline(job, xy, 2, {0, 0, 171}, 0, 0);
    }
}

int64_t drawing_job() {
    const int32_t job = plat::print::job_open(printer(), folder() + "/DRAWING.PDF", "Plan");
    plat::print::page_begin(job, 420, 297);
    draw(job);
    plat::print::page_end(job);
    bench_phase::counted(2, [&] { plat::print::job_close(job); });
    return static_cast<int64_t>(stdfs::file_size(folder() + "/DRAWING.PDF"));
}

void write_bytes(int64_t n) { print_bench::write_bytes(folder(), n); }

void BM_List500PagesToPdf(benchmark::State& state) {
    int64_t bytes = 0;
    for (auto _ : state) bytes = list_job();
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_List500PagesToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_List500PagesWriteSameBytes(benchmark::State& state) {
    const int64_t bytes = list_job();
    for (auto _ : state) write_bytes(bytes);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_List500PagesWriteSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Drawing1MPointsToPdf(benchmark::State& state) {
    int64_t bytes = 0;
    for (auto _ : state) bytes = drawing_job();
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Drawing1MPointsToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Drawing1MPointsWriteSameBytes(benchmark::State& state) {
    const int64_t bytes = drawing_job();
    for (auto _ : state) write_bytes(bytes);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Drawing1MPointsWriteSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same drawing rasterised as a 300-dpi A3 page (the bitmap page's
// pixels), against write(2) of the 8-bit page's bytes.
void BM_Drawing1MPointsToA3Pixels(benchmark::State& state) {
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        const int32_t job = plat::print::job_open(printer(), "", "Plan");
        plat::print::page_begin(job, 420, 297);
        draw(job);
        plat::print::page_pixels(job, 4961, 3508, {255, 255, 255}, pixels);
        plat::print::job_abort(job);
    }
    state.counters["pixels"] = static_cast<double>(pixels.size());
}
BENCHMARK(BM_Drawing1MPointsToA3Pixels)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_A3PageWriteSameBytes(benchmark::State& state) {
    for (auto _ : state) write_bytes(int64_t{4964} * 3508 + 1078);
}
BENCHMARK(BM_A3PageWriteSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
