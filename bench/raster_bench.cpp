// bench-libs: _RASTER
// An 8-bit raster of 8192 x 8192 pixels as a scanned plan looks (white
// paper, dark lines and lettering, some grey noise) in quadrants of
// 700 x 700: written by blocks (CRaster_SetBits) and saved, then reopened
// and read back block by block (CRaster_GetBits) under the 10 MiB cap,
// against write(2) / read(2) of the same raw blocks.
// Counters: MB/s of pixels and the peer's rate over ours (ratio_*).
// Each step is marked as a phase for the instruction counter
// (../shared/tools/insncount): 1 and 2 ours, 11 and 12 the peer's; one
// operation is one quadrant block (144 of them).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/heap.h"
#include "raster/raster.h"

namespace {

constexpr int32_t kSide = 8192;
constexpr int32_t kQuad = 700;
constexpr double kMegabytes = double(kSide) * kSide / (1024.0 * 1024.0);

void phase_begin(long p) { ::syscall(9990, 1L, p); }
void phase_end(long p) { ::syscall(9990, 2L, p); }

template <typename Body>
double megabytes_per_second(long phase, Body&& body) {
    phase_begin(phase);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    phase_end(phase);
    return kMegabytes / s;
}

// Pixel (y, x) of the plan: lines every 64 pixels, lettering blocks, grey noise.
uint8_t plan(uint32_t y, uint32_t x) {
    if (y % 64 < 2 || x % 64 < 2) return 0;
    if ((y / 16) % 9 == 3 && (x / 8) % 7 < 5 && ((x * 7 + y * 3) % 11) < 4) return 40;
    return ((x * 2654435761u + y * 40503u) >> 27) == 0 ? 230 : 255;
}

// The block of quadrant (row, column) as the store holds it (bottom-up, rows of `stride`).
void quadrant_block(uint32_t row, uint32_t column, uint32_t width, uint32_t height, uint32_t stride,
                    std::vector<uint8_t>& b) {
    b.assign(size_t{stride} * height, 0);
    for (uint32_t by = 0; by < height; ++by) {
        const uint32_t y = row * kQuad + height - 1 - by;
        for (uint32_t bx = 0; bx < width; ++bx) b[size_t{by} * stride + bx] = plan(y, column * kQuad + bx);
    }
}

void BM_RasterBlocks(benchmark::State& state) {
    _HEAP_INI();
    raster::reset_state();
    const auto dir = std::filesystem::temp_directory_path() / ("velk-raster-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "BENCH.RAL").string();
    const std::string raw = (dir / "BENCH.RAW").string();
    // The blocks are made once; both sides write the same bytes.
    const int32_t grid = (kSide + kQuad - 1) / kQuad;
    std::vector<std::vector<uint8_t>> blocks;
    for (int32_t r = 0; r < grid; ++r)
        for (int32_t c = 0; c < grid; ++c) {
            const uint32_t w = c + 1 < grid ? kQuad : kSide - c * kQuad;
            const uint32_t h = r + 1 < grid ? kQuad : kSide - r * kQuad;
            const uint32_t stride = (w + 3) & ~3u;
            blocks.emplace_back();
            quadrant_block(r, c, w, h, stride, blocks.back());
        }
    for (auto _ : state) {
        auto* ras = static_cast<CRaster*>(calloc_velk(sizeof(CRaster)));
        CRaster_CRaster(ras);
        int32_t slot = raster::slot_attach(ras);
        const double writes = megabytes_per_second(1, [&] {
            CRaster_Create(ras, name.c_str(), 'I', 8);
            CRaster_CreateFrame(ras, kSide, kSide, kQuad, kQuad, nullptr);
            for (int32_t i = 0; i < grid * grid; ++i) CRaster_SetBits(ras, i / grid, i % grid, blocks[i].data());
            CRaster_Close(ras);
        });
        CRaster_DESTRUCTOR(ras);
        CRaster_CRaster(ras);
        uint64_t checked = 0;
        const double reads = megabytes_per_second(2, [&] {
            CRaster_Open(ras, name.c_str());
            for (int32_t i = 0; i < grid * grid; ++i) {
                uint8_t* b = nullptr;
                if (CRaster_GetBits(ras, i / grid, i % grid, &b)) {
                    // A sample of each block (its first and last row) shows it came back.
                    const size_t n = blocks[i].size(), row = std::min<size_t>(n, kQuad);
                    checked += std::memcmp(b, blocks[i].data(), row) == 0 &&
                               std::memcmp(b + n - row, blocks[i].data() + n - row, row) == 0;
                    free_velk(b);
                }
            }
            CRaster_Close(ras);
        });
        if (checked != uint64_t(grid) * grid) state.SkipWithError("blocks did not come back");
        state.counters["file_MB"] = double(std::filesystem::file_size(name)) / (1024.0 * 1024.0);
        CRaster_DESTRUCTOR(ras);
        raster::slot_detach(slot);
        free_velk(ras);

        // The same blocks through write(2) and read(2).
        const double pwrites = megabytes_per_second(11, [&] {
            const int fd = ::open(raw.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            for (const auto& b : blocks)
                if (::write(fd, b.data(), b.size()) != ssize_t(b.size())) state.SkipWithError("write");
            ::close(fd);
        });
        std::vector<uint8_t> buf(size_t{kQuad} * kQuad);
        const double preads = megabytes_per_second(12, [&] {
            const int fd = ::open(raw.c_str(), O_RDONLY);
            for (const auto& b : blocks)
                if (::read(fd, buf.data(), b.size()) != ssize_t(b.size())) state.SkipWithError("read");
            ::close(fd);
        });
        state.counters["write_MB/s"] = writes;
        state.counters["read_MB/s"] = reads;
        state.counters["raw_write_MB/s"] = pwrites;
        state.counters["raw_read_MB/s"] = preads;
        state.counters["ratio_write"] = pwrites / writes;
        state.counters["ratio_read"] = preads / reads;
    }
    std::filesystem::remove_all(dir);
    raster::reset_state();
    block::heap_reset();
}
BENCHMARK(BM_RasterBlocks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
