// bench-libs: _RUNTIME
// The print device: a 500-page list (66 lines of 96 characters a page) and
// a drawing of 1,000,000 points in polylines of 1000 points, each recorded
// and written as one PDF, against write(2) of as many bytes as the PDF has.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/printdev.h"

namespace {

namespace stdfs = std::filesystem;

std::string folder() {
    static const std::string dir = [] {
        std::string tmpl = stdfs::temp_directory_path().string() + "/velk-print-bench-XXXXXX";
        return std::string(mkdtemp(tmpl.data()));
    }();
    return dir;
}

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
    plat::print::job_close(job);
    return static_cast<int64_t>(stdfs::file_size(folder() + "/LIST.PDF"));
}

int64_t drawing_job() {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int32_t> x(0, 4900), y(0, 3500);
    const int32_t job = plat::print::job_open(printer(), folder() + "/DRAWING.PDF", "Plan");
    plat::print::page_begin(job, 420, 297);
    std::vector<int32_t> xy(2000);
    for (int line = 0; line < 1000; ++line) {
        for (size_t i = 0; i < xy.size(); i += 2) {
            xy[i] = x(rng);
            xy[i + 1] = y(rng);
        }
        plat::print::polyline(job, xy, 2, {0, 0, 171}, 0, 0);
    }
    plat::print::page_end(job);
    plat::print::job_close(job);
    return static_cast<int64_t>(stdfs::file_size(folder() + "/DRAWING.PDF"));
}

void write_bytes(int64_t n) {
    const std::string path = folder() + "/RAW.BIN";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> buf(65536, 'x');
    for (int64_t left = n; left > 0;) {
        const auto k = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
        if (write(fd, buf.data(), k) < 0) break;
        left -= static_cast<int64_t>(k);
    }
    close(fd);
}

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

}  // namespace
