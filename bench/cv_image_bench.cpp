// bench-libs: CV_IMAGE mkproj70lib
// An old 8-bit raster of 4096 x 4096 pixels, half of its 1024 tiles stored
// run-length coded, half uniform: converted into a new raster file
// (CVI_CONVERT: every pixel set through the raster store, the file written
// at the close) against reading and decoding its tiles alone (pread(2) of
// the tile table entry and data, the byte decoding into a tile buffer).
// For scale, the raster store alone: the converted quadrant blocks set
// into a new raster (R_SetBits) and the file written (R_CloseRaster).
// Counters: megapixels per second and how many times slower the whole
// conversion is (ratio). Phases for the instruction counter
// (../shared/tools/insncount): 1 the conversion, 11 the decoding alone,
// 21 the store alone; one operation is one tile.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/heap.h"
#include "cv_image/cv_image.h"
#include "insn_phase.h"
#include "mkproj70/rasters.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "velk/le.h"

namespace {

constexpr int kSide = 4096;
constexpr double kMegapixels = double(kSide) * kSide / 1e6;

template <typename Body>
double megapixels_per_second(long phase, Body&& body) {
    bench_phase::begin(phase);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench_phase::end(phase);
    return kMegapixels / s;
}

// Every tile read and decoded as the conversion does, without a raster.
uint64_t decode_alone(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    uint8_t header[850];
    uint64_t sum = 0;
    if (::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
        const uint32_t columns = velk::get_le16(header + 2), rows = velk::get_le16(header + 4);
        const uint32_t table = velk::get_le32(header + 6);
        std::vector<uint8_t> map(size_t{columns} * rows), work(16384), tile(16384);
        (void)::pread(fd, map.data(), map.size(), velk::get_le32(header + 840));
        for (uint32_t i = 0; i < map.size(); ++i) {
            if (map[i] != 0) {
                std::memset(tile.data(), map[i], tile.size());
            } else {
                uint8_t entry[6];
                if (::pread(fd, entry, 6, table + 6 * i) != 6) break;
                const uint32_t length = velk::get_le16(entry + 4);
                const uint32_t stored = length < 16384 ? length : 16384;
                if (::pread(fd, work.data(), stored, velk::get_le32(entry)) != static_cast<ssize_t>(stored)) break;
                std::memset(tile.data(), 0, tile.size());
                (void)CVI_UNPACKBYTES(work.data(), tile.data(), static_cast<int32_t>(length));
            }
            sum += tile[i % 16384];
        }
    }
    ::close(fd);
    return sum;
}

// The quadrant blocks of a raster file.
std::vector<std::vector<uint8_t>> blocks_of(const std::string& name) {
    std::vector<std::vector<uint8_t>> out;
    const int32_t h = R_OpenRaster(name.c_str());
    const CFrame* f = h >= 0 ? R_GetFrame(h, 0) : nullptr;
    for (uint32_t i = 0; f != nullptr && i < f->rows * f->columns; ++i) {
        uint8_t* b = R_GetBits(h, static_cast<int32_t>(i / f->columns), static_cast<int32_t>(i % f->columns));
        if (b == nullptr) break;
        out.emplace_back(b, b + f->quads[i].stride * f->quads[i].height);
        free_velk(b);
    }
    if (h >= 0) (void)R_CloseRaster(h);
    return out;
}

// A new raster of the blocks, written.
bool store_alone(const std::string& name, const std::vector<std::vector<uint8_t>>& blocks) {
    const int32_t h = R_CreateRaster(name.c_str(), 'I', 8);
    if (h < 0 || R_CreateFrame(h, kSide, kSide, 700, 700) == 0) return false;
    const CFrame* f = R_GetFrame(h, 0);
    for (uint32_t i = 0; i < blocks.size(); ++i)
        (void)R_SetBits(h, static_cast<int32_t>(i / f->columns), static_cast<int32_t>(i % f->columns),
                        blocks[i].data());
    return R_CloseRaster(h) != 0;
}

void BM_ConvertOldRaster(benchmark::State& state) {
    _HEAP_INI();
    raster::reset_state();
    cvmod::ReportHooks quiet;
    quiet.progress = [](const int16_t&) -> int16_t { return 0; };
    quiet.protocol_text = quiet.window_text = [](const int16_t&) {};
    quiet.protocol = quiet.window = quiet.warning = quiet.error = [] {};
    cv_image::set_report_hooks(quiet);
    const auto dir = std::filesystem::temp_directory_path() / ("velk-cvimage-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    mkproj70::OldRaster old;
    old.bits = 8;
    old.width = old.height = kSide;
    old.seed = 7;
    const mkproj70::Bytes bytes = mkproj70::old_raster_bytes(old);
    const std::string name = (dir / "BENCH.RAL").string(), converted = (dir / "BENCH.@al").string();
    {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("cannot write the old raster");
            return;
        }
        ::close(fd);
    }
    double ours = 0, peer = 0, store = 0;
    uint64_t sink = 0;
    for (auto _ : state) {
        int16_t abort = 0, status = 0;
        ours = megapixels_per_second(1, [&] {
            status = CVI_CONVERT(name.data(), static_cast<int32_t>(name.size()), converted.data(),
                                 static_cast<int32_t>(converted.size()), abort);
        });
        if (status != 0) {
            state.SkipWithError("the conversion failed");
            break;
        }
        peer = megapixels_per_second(11, [&] { sink += decode_alone(name); });
        const auto blocks = blocks_of(converted);
        store = megapixels_per_second(21, [&] { sink += store_alone((dir / "STORE.RAL").string(), blocks); });
    }
    benchmark::DoNotOptimize(sink);
    state.counters["Mpx_per_s"] = ours;
    state.counters["peer_Mpx_per_s"] = peer;
    state.counters["store_Mpx_per_s"] = store;
    state.counters["ratio"] = ours > 0 ? peer / ours : 0;
    std::filesystem::remove_all(dir);
    cv_image::set_report_hooks(cvmod::ReportHooks{});
}
BENCHMARK(BM_ConvertOldRaster)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
