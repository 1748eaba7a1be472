// bench-libs: _RASTER
// BMP import of an 8-bit plan (white paper, dark lines and lettering, grey
// noise) at two sizes ten times apart in pixels (800 x 800 and
// 2530 x 2530), uncompressed and RLE8 coded, into a raster of 700 x 700
// quadrants under the 10 MiB cap, against a plain BMP decoder: it reads
// the file in pieces of 64 KiB, decodes the rows into a top-down image
// and writes that with write(2).
// Counters: MB/s of pixels and the peer's rate over ours (ratio_*).
// Each import is a phase for the instruction counter
// (../shared/tools/insncount), 100 for the larger size added: 1
// uncompressed, 2 RLE8; 11 and 12 the peer's. One operation is one import
// of the image.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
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

// The sides give 640,000 and 6,400,900 pixels. A row of 800 needs no padding, while 2530 is filled
// up to 2532 bytes, so both cases of the row length are covered.
constexpr uint32_t kSides[2] = {800, 2530};

// The call only marks a point in the instruction stream for the counter. Without the counter Linux
// rejects the unassigned number, and the ignored result makes that harmless.
void phase_begin(long p) { ::syscall(9990, 1L, p); }
void phase_end(long p) { ::syscall(9990, 2L, p); }

template <typename Body>
double megabytes_per_second(long phase, uint32_t side, Body&& body) {
    // The markers lie outside the two clock readings, so their system calls do not add to the
    // time. A pixel counts as one byte: 800 x 800 is 0.61 MB, whatever the size of the coded file.
    phase_begin(phase);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    phase_end(phase);
    return double(side) * side / (1024.0 * 1024.0) / s;
}

// Each pixel depends on its position alone, so the picture is the same in every run. Lines two
// pixels wide repeat every 64. The lettering appears in bands of 16 rows: at y = 48, x = 3 the
// band test holds and 165 % 11 = 0, which gives 40. The last line keeps the top five bits of a
// wrapping product, so roughly one pixel in 32 is grey.
uint8_t plan(uint32_t y, uint32_t x) {
    if (y % 64 < 2 || x % 64 < 2) return 0;
    if ((y / 16) % 9 == 3 && (x / 8) % 7 < 5 && ((x * 7 + y * 3) % 11) < 4) return 40;
    return ((x * 2654435761u + y * 40503u) >> 27) == 0 ? 230 : 255;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Headers and a grey colour table; `rows` the pixel data.
std::vector<uint8_t> bmp_file(uint32_t side, uint32_t compression, const std::vector<uint8_t>& rows) {
    // 14 bytes of file header, 40 of info header and 256 colours of four bytes make 1078.
    // PlainDecoder accepts exactly this offset.
    const uint32_t offset = 54 + 1024;
    std::vector<uint8_t> b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, offset + static_cast<uint32_t>(rows.size()));
    put32(b, 10, offset);
    put32(b, 14, 40);
    put32(b, 18, side);
    // A positive height means that the rows are stored from the bottom up.
    put32(b, 22, side);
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
    // The bound is tested first, so the last two positions of a row never count as the start of a
    // triple and nothing is read past the end.
    const auto triple = [&](uint32_t i) { return i + 2 < n && p[i] == p[i + 1] && p[i] == p[i + 2]; };
    uint32_t x = 0;
    while (x < n) {
        uint32_t run = 1;
        while (x + run < n && run < 255 && p[x + run] == p[x]) ++run;
        uint32_t lit = 0;
        if (run < 3)
            while (x + lit < n && lit < 255 && !triple(x + lit)) ++lit;
        // A literal stretch must hold at least three bytes, because after a zero byte the counts
        // 0, 1 and 2 are reserved for end of row, end of bitmap and delta. Shorter stretches are
        // written as runs: 7 9 9 9 becomes 1 7, 3 9. The limit of 255 above comes from the
        // one-byte count.
        if (lit < 3) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(p[x]);
            x += run;
            continue;
        }
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(lit));
        out.insert(out.end(), p + x, p + x + lit);
        // Literal data must fill whole 16-bit words, so an odd count gets a zero byte: 1 2 3 is
        // written as 0 3 1 2 3 0.
        if (lit % 2) out.push_back(0);
        x += lit;
    }
    out.push_back(0);
    out.push_back(0);
}

void write_file(const std::string& path, const std::vector<uint8_t>& b) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before an import opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A plain decoder of 8-bit bitmaps, uncompressed or RLE8: the file read
// in pieces, the rows decoded into a top-down image, the image written.
class PlainDecoder {
  public:
    bool run(const std::string& from, const std::string& to) {
        in_ = ::open(from.c_str(), O_RDONLY);
        if (in_ < 0) return false;
        uint8_t h[54 + 1024];
        bool ok = take(h, sizeof h);
        const uint32_t width = get32(h + 18), height = get32(h + 22), compression = get32(h + 30);
        const uint32_t offset = get32(h + 10), length = (width + 3) / 4 * 4;
        ok = ok && h[28] == 8 && offset == sizeof h;
        image_.assign(size_t{width} * height, 0);
        for (uint32_t y = 0; ok && y < height; ++y) {
            // The rows come bottom first, so file row 0 goes to the last image row; with a height
            // of 800 that is row 799.
            uint8_t* row = &image_[size_t{height - 1 - y} * width];
            if (compression == 0) {
                ok = take(row, width) && skip(length - width);
                continue;
            }
            for (uint32_t x = 0;;) {
                const int n = next(), v = next();
                if (n < 0 || v < 0) return finish(false, to);
                if (n > 0) {
                    // The count is cut to what is left of the row, so a run that is too long
                    // cannot write into the neighbouring row.
                    const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(n), width - x);
                    std::memset(row + x, v, k);
                    x += k;
                } else if (v == 0 || v == 1) {
                    break;
                } else if (v == 2) {
                    ok = false;  // the benchmark's files hold no deltas
                    break;
                } else {
                    const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(v), width - x);
                    // Literal bytes beyond the row's end are still read, and so is the fill byte
                    // of an odd count below. Otherwise the next pair would be read from the wrong
                    // position.
                    if (!take(row + x, k) || !skip(static_cast<uint32_t>(v) - k)) return finish(false, to);
                    x += k;
                    if (v % 2 && next() < 0) return finish(false, to);
                }
            }
        }
        return finish(ok, to);
    }

  private:
    // The top byte is widened to unsigned before the shift, since shifting a value of 128 or more
    // by 24 would not fit into an int.
    static uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
    // Overwrites the buffer, so it may be called only when everything in it has been used. End of
    // file and a read error both leave it empty and return false.
    bool fill() {
        const ssize_t n = ::read(in_, buffer_, sizeof buffer_);
        at_ = 0;
        count_ = n > 0 ? static_cast<size_t>(n) : 0;
        return count_ > 0;
    }
    // Returns an int so that -1 for the end of the data stays distinct from the byte values 0 to
    // 255.
    int next() {
        if (at_ == count_ && !fill()) return -1;
        return buffer_[at_++];
    }
    // Copies in pieces across buffer limits. After the header a full buffer holds 64,458 bytes,
    // enough for 80 rows of 800; row 81 takes the remaining 458 bytes and the other 342 after a
    // refill.
    bool take(uint8_t* out, size_t n) {
        while (n > 0) {
            if (at_ == count_ && !fill()) return false;
            const size_t k = std::min(n, count_ - at_);
            std::memcpy(out, buffer_ + at_, k);
            out += k;
            at_ += k;
            n -= k;
        }
        return true;
    }
    bool skip(size_t n) {
        for (; n > 0; --n)
            if (next() < 0) return false;
        return true;
    }
    // Closes the input for success and failure alike, and the output is created only when decoding
    // succeeded. A write that stores fewer bytes than the image holds counts as a failure.
    bool finish(bool ok, const std::string& to) {
        ::close(in_);
        if (!ok) return false;
        const int out = ::open(to.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ok = out >= 0 && ::write(out, image_.data(), image_.size()) == ssize_t(image_.size());
        if (out >= 0) ::close(out);
        return ok;
    }
    int in_ = -1;
    uint8_t buffer_[65536];
    size_t at_ = 0, count_ = 0;
    std::vector<uint8_t> image_;
};

void BM_BmpImport(benchmark::State& state) {
    const auto size_index = static_cast<size_t>(state.range(0));
    const uint32_t side = kSides[size_index];
    const long base = 100 * static_cast<long>(size_index);
    _HEAP_INI();
    raster::reset_state();
    R_SetMemMax(10 * 1024 * 1024);
    const auto dir = std::filesystem::temp_directory_path() / ("velk-bmp-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string plain = (dir / "PLAIN.BMP").string(), coded = (dir / "RLE8.BMP").string();
    const std::string target = (dir / "PLAN.RAL").string(), raw = (dir / "PLAN.RAW").string();
    const uint32_t length = (side + 3) / 4 * 4;
    std::vector<uint8_t> pixels(size_t{length} * side, 0), rle;
    // The rows are filled in file order, bottom row first, so plan is asked for row side - 1 - y
    // and its row 0 ends up at the top. Padding bytes stay 0.
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) pixels[size_t{y} * length + x] = plan(side - 1 - y, x);
    // Only side bytes of each row are coded, without the padding. The pair 0, 1 added after the
    // loop marks the end of the bitmap.
    for (uint32_t y = 0; y < side; ++y) rle8_row(&pixels[size_t{y} * length], side, rle);
    rle.push_back(0);
    rle.push_back(1);
    write_file(plain, bmp_file(side, 0, pixels));
    write_file(coded, bmp_file(side, 1, rle));
    PlainDecoder decoder;
    for (auto _ : state) {
        const double ours = megabytes_per_second(base + 1, side, [&] {
            if (!BMP2RAS(plain.c_str(), target.c_str())) state.SkipWithError("import");
        });
        const double ours_rle = megabytes_per_second(base + 2, side, [&] {
            if (!BMP2RAS(coded.c_str(), target.c_str())) state.SkipWithError("RLE8 import");
        });
        const double theirs = megabytes_per_second(base + 11, side, [&] {
            if (!decoder.run(plain, raw)) state.SkipWithError("peer");
        });
        const double theirs_rle = megabytes_per_second(base + 12, side, [&] {
            if (!decoder.run(coded, raw)) state.SkipWithError("peer RLE8");
        });
        state.counters["import_MB/s"] = ours;
        state.counters["rle8_MB/s"] = ours_rle;
        state.counters["plain_MB/s"] = theirs;
        state.counters["plain_rle8_MB/s"] = theirs_rle;
        // The peer's rate stands on top, so values above 1 mean that the library is slower: 100
        // MB/s against 50 gives 2.
        state.counters["ratio"] = theirs / ours;
        state.counters["ratio_rle8"] = theirs_rle / ours_rle;
        state.counters["rle8_file_MB"] = double(std::filesystem::file_size(coded)) / (1024.0 * 1024.0);
    }
    std::filesystem::remove_all(dir);
    raster::reset_state();
    block::heap_reset();
}
BENCHMARK(BM_BmpImport)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
