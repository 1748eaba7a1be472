// bench-libs: _RASTER
// BMP import of an 8-bit 8000 x 8000 plan (white paper, dark lines and
// lettering, grey noise), uncompressed and RLE8 coded, into a raster of
// 700 x 700 quadrants under the 10 MiB cap, against reading the same file
// with read(2) and writing the same pixel bytes with write(2).
// Counters: MB/s of pixels and the peer's rate over ours (ratio_*).
// Each import is a phase for the instruction counter
// (../shared/tools/insncount): 1 uncompressed, 2 RLE8; 11 and 12 the
// peer's. One operation is one import of the image.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/heap.h"
#include "raster/handles.h"
#include "raster/tiff.h"

namespace {

constexpr int32_t kSide = 8000;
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

uint8_t plan(uint32_t y, uint32_t x) {
    if (y % 64 < 2 || x % 64 < 2) return 0;
    if ((y / 16) % 9 == 3 && (x / 8) % 7 < 5 && ((x * 7 + y * 3) % 11) < 4) return 40;
    return ((x * 2654435761u + y * 40503u) >> 27) == 0 ? 230 : 255;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Headers and a grey colour table; `rows` the pixel data.
std::vector<uint8_t> bmp_file(uint32_t compression, const std::vector<uint8_t>& rows) {
    const uint32_t offset = 54 + 1024;
    std::vector<uint8_t> b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, offset + static_cast<uint32_t>(rows.size()));
    put32(b, 10, offset);
    put32(b, 14, 40);
    put32(b, 18, kSide);
    put32(b, 22, kSide);
    b[26] = 1;
    b[28] = 8;
    put32(b, 30, compression);
    put32(b, 34, static_cast<uint32_t>(rows.size()));
    for (int i = 0; i < 256; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<uint8_t>(i);
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// Runs of equal bytes, literal stretches where no three bytes repeat.
void rle8_row(const uint8_t* p, uint32_t n, std::vector<uint8_t>& out) {
    const auto triple = [&](uint32_t i) { return i + 2 < n && p[i] == p[i + 1] && p[i] == p[i + 2]; };
    uint32_t x = 0;
    while (x < n) {
        uint32_t run = 1;
        while (x + run < n && run < 255 && p[x + run] == p[x]) ++run;
        uint32_t lit = 0;
        if (run < 3)
            while (x + lit < n && lit < 255 && !triple(x + lit)) ++lit;
        if (lit < 3) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(p[x]);
            x += run;
            continue;
        }
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(lit));
        out.insert(out.end(), p + x, p + x + lit);
        if (lit % 2) out.push_back(0);
        x += lit;
    }
    out.push_back(0);
    out.push_back(0);
}

void write_file(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void BM_BmpImport(benchmark::State& state) {
    _HEAP_INI();
    raster::reset_state();
    R_SetMemMax(10 * 1024 * 1024);
    const auto dir = std::filesystem::temp_directory_path() / ("velk-bmp-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string plain = (dir / "PLAIN.BMP").string(), coded = (dir / "RLE8.BMP").string();
    const std::string target = (dir / "PLAN.RAL").string(), raw = (dir / "PLAN.RAW").string();
    std::vector<uint8_t> pixels(size_t{kSide} * kSide), rle;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) pixels[size_t{y} * kSide + x] = plan(kSide - 1 - y, x);
    for (uint32_t y = 0; y < kSide; ++y) rle8_row(&pixels[size_t{y} * kSide], kSide, rle);
    rle.push_back(0);
    rle.push_back(1);
    write_file(plain, bmp_file(0, pixels));
    write_file(coded, bmp_file(1, rle));
    const auto peer = [&](const std::string& from) {
        std::vector<uint8_t> file(std::filesystem::file_size(from));
        const int in = ::open(from.c_str(), O_RDONLY);
        if (::read(in, file.data(), file.size()) != ssize_t(file.size())) state.SkipWithError("read");
        ::close(in);
        const int out = ::open(raw.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        if (::write(out, pixels.data(), pixels.size()) != ssize_t(pixels.size())) state.SkipWithError("write");
        ::close(out);
    };
    for (auto _ : state) {
        const double ours = megabytes_per_second(1, [&] {
            if (!BMP2RAS(plain.c_str(), target.c_str())) state.SkipWithError("import");
        });
        const double ours_rle = megabytes_per_second(2, [&] {
            if (!BMP2RAS(coded.c_str(), target.c_str())) state.SkipWithError("RLE8 import");
        });
        const double theirs = megabytes_per_second(11, [&] { peer(plain); });
        const double theirs_rle = megabytes_per_second(12, [&] { peer(coded); });
        state.counters["import_MB/s"] = ours;
        state.counters["rle8_MB/s"] = ours_rle;
        state.counters["raw_MB/s"] = theirs;
        state.counters["raw_rle8_MB/s"] = theirs_rle;
        state.counters["ratio"] = theirs / ours;
        state.counters["ratio_rle8"] = theirs_rle / ours_rle;
        state.counters["rle8_file_MB"] = double(std::filesystem::file_size(coded)) / (1024.0 * 1024.0);
    }
    std::filesystem::remove_all(dir);
    raster::reset_state();
    block::heap_reset();
}
BENCHMARK(BM_BmpImport)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
