// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX _DRUCK _GDIPRN
// The drawing output of the printer layer end to end: a drawing of
// 1,000,000 points in polylines of 1000 points sent point by point as a
// 300-dpi A3 bitmap page (drawn, turned into an 8-bit image, optionally run
// length encoded, written) and as an enhanced metafile, each against
// write(2) of as many bytes as the file has.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gdiprn/device.h"
#include "velk/le.h"
#include "print_bench_support.h"

namespace {

namespace stdfs = std::filesystem;

std::string folder() { return print_bench::scratch_folder("velk-gdiprn-bench"); }

// A request for a page device (-3 bitmap page, -2 metafile) into `file`
// (at most 13 characters); every pen 0.25 mm wide.
std::vector<uint8_t> request(int16_t mode, const char* file) {
    std::vector<uint8_t> r(gdiprn::kRequestSize, 0);
    velk::put_le16(r.data(), static_cast<uint16_t>(mode));
    std::memcpy(r.data() + gdiprn::kRequestFile, file, std::min<size_t>(std::strlen(file), 13));
    for (int pen = 0; pen < 127; ++pen) {
        uint8_t* e = r.data() + gdiprn::kRequestPens + 12 * pen;
        velk::put_le16(e + 4, static_cast<uint16_t>(pen * 2));
        velk::put_f32(e + 6, 0.25f);
    }
    return r;
}

// 1000 polylines of 1000 points, random walks of steps up to 12 pixels,
// on an A3 page (41.9 x 29.6 cm at scale 1: 4960 x 3507 pixels).
void draw() {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int32_t> start_x(0, 4900), start_y(0, 3500), step(-12, 12);
    for (int line = 0; line < 1000; ++line) {
        DRU_PEN(static_cast<int16_t>(1 + line % 8));
        int32_t x = start_x(rng), y = start_y(rng);
        DRU_PKT(x, y, int16_t{0});
        for (int i = 1; i < 1000; ++i) {
            x = std::clamp(x + step(rng), 0, 4950);
            y = std::clamp(y + step(rng), 0, 3500);
            DRU_PKT(x, y, int16_t{1});
        }
    }
}

int64_t page_job(int16_t mode, const char* file) {
    const std::string path = folder() + "/" + file;
    const std::vector<uint8_t> req = request(mode, file);  // in the bench folder, the current one
    const char doc[] = "VELKOR-BENCH";
    DRU_INI(int16_t{0}, req.data(), doc, sizeof doc);
    DRU_BL_INI(int16_t{1}, 41.9f, 29.6f, 1.0f);
    draw();
    DRU_BL_END();
    DRU_END();
    return static_cast<int64_t>(stdfs::file_size(path));
}

void bitmap_params(int16_t rle) {
    uint8_t params[10] = {};
    velk::put_le16(params, 300);
    velk::put_le16(params + 2, 8);
    velk::put_le16(params + 4, 1);
    velk::put_le16(params + 6, static_cast<uint16_t>(rle));
    DRU_BMPPARA(int16_t{0}, params);
}

void write_bytes(int64_t n) { print_bench::write_bytes(folder(), n); }

struct InFolder {
    InFolder() { stdfs::current_path(folder()); }
};

void BM_Drawing1MPointsToA3BitmapPage(benchmark::State& state) {
    static InFolder in;
    bitmap_params(static_cast<int16_t>(state.range(0)));
    int64_t bytes = 0;
    for (auto _ : state) bytes = page_job(-3, "PLAN.BMP");
    state.counters["bmp_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Drawing1MPointsToA3BitmapPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_A3BitmapPageWriteSameBytes(benchmark::State& state) {
    static InFolder in;
    bitmap_params(static_cast<int16_t>(state.range(0)));
    const int64_t bytes = page_job(-3, "PLAN.BMP");
    for (auto _ : state) write_bytes(bytes);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_A3BitmapPageWriteSameBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Drawing1MPointsToMetafile(benchmark::State& state) {
    static InFolder in;
    int64_t bytes = 0;
    for (auto _ : state) bytes = page_job(-2, "PLAN.EMF");
    state.counters["emf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Drawing1MPointsToMetafile)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MetafileWriteSameBytes(benchmark::State& state) {
    static InFolder in;
    const int64_t bytes = page_job(-2, "PLAN.EMF");
    for (auto _ : state) write_bytes(bytes);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MetafileWriteSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
