// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX _ALNBASE _DRUCK _VLKLST _RECEDIT
// The editor line store on a file of 100,000 lines (about 5 MB): loading
// (the release of the image not counted) and writing it back against
// read(2) and write(2) of the same bytes, random line reads, and a line
// inserted and deleted in the middle. The editor's global replacement of
// 100,000 matches in a file of about 20 MB against sed on the same file
// and against a plain replacement over the same lines in memory. Phases of
// the instruction counter: 1 the replacement in the store, 11 the plain one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "block/blocks.h"
#include "block/heap.h"
#include "insn_phase.h"
#include "recedit/editor.h"
#include "recedit/linestore.h"

namespace {

// Two generated text files, a small and a large one, are each built once on first use, kept in
// memory and written to a folder of this process. The benchmarks load a file into the line store,
// get a handle, work on lines through it and close it again. The peers handle the same text with
// system calls, a plain loop or sed, so the byte rates can be compared. The small fixture also
// sets the working directory and starts the heap and block system, so it has to exist before any
// store call; the large one sees to that itself.
constexpr int kLines = 100000;

struct Fixture {
    std::string dir, name = "BIG.TXT";
    std::string bytes;
    // The folder is entered before the file is written because all file names here are relative.
    // The fixed seed gives the same text in every run.
    Fixture() {
        dir = (std::filesystem::temp_directory_path() / ("recedit-bench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        std::mt19937 rng(7);
        for (int i = 0; i < kLines; ++i)
            bytes += "Zeile " + std::to_string(i) + " " + std::string(20 + rng() % 50, 'x') + "\r\n";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the first load.
        std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        _HEAP_INI();
        _BLKINI(int16_t{0});
        // An empty hook, so that no index work done through it enters the timings.
        recedit::set_index_hook([](const std::string&, bool) {});
    }
    // The name goes over in a field of 60 characters padded with blanks, BIG.TXT with 53 of them.
    // A copy is padded, since name itself is also used for plain open calls.
    int16_t open() {
        std::string field = name;
        field.resize(60, ' ');
        int16_t handle = 0, status = 0;
        int32_t count = 0;
        CDDLES(int16_t{0}, handle, field.data(), 60, count, status);
        return handle;
    }
    // Static because it needs only the handle; the benchmarks of the large file close theirs here
    // too.
    static void close(int16_t h) {
        int16_t status = 0;
        CDDZU(int16_t{0}, h, status);
    }
};

// The local static is built on the first call and shared by all later ones, so a filtered run
// still gets its setup whichever benchmark comes first.
Fixture& fx() {
    static Fixture f;
    return f;
}

void BM_Load(benchmark::State& state) {
    for (auto _ : state) {
        const int16_t h = fx().open();
        benchmark::DoNotOptimize(h);
        // Every pass opens a new handle, so it has to be closed within the loop; the pause keeps
        // that out of the load time.
        state.PauseTiming();
        Fixture::close(h);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fx().bytes.size()));
}

void BM_ReadSyscall(benchmark::State& state) {
    // Each read asks for 4096 bytes, even the last one that only finds the end. With 5,000 bytes
    // the reads return 4096, 904 and 0, the last at offset 5,000, so the extra 4096 keep every
    // request inside the buffer.
    std::string buf(fx().bytes.size() + 4096, '\0');
    for (auto _ : state) {
        const int fd = ::open(fx().name.c_str(), O_RDONLY);
        size_t total = 0;
        ssize_t n = 0;
        while ((n = ::read(fd, buf.data() + total, 4096)) > 0) total += static_cast<size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fx().bytes.size()));
}

void BM_Save(benchmark::State& state) {
    // Loaded once ahead of the loop, where the timer is not yet running, so only the writing back
    // is measured.
    const int16_t h = fx().open();
    for (auto _ : state) {
        CDEMOD(int16_t{1}, h);
        char none[1] = {' '};
        int16_t status = 0;
        CDDWRT(int16_t{0}, h, none, 1, status);
        benchmark::DoNotOptimize(status);
    }
    Fixture::close(h);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fx().bytes.size()));
}

void BM_WriteSyscall(benchmark::State& state) {
    const std::string& b = fx().bytes;
    for (auto _ : state) {
        const int fd = ::open("COPY.TXT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The last piece is shorter: 10,000 bytes go out as 4096, 4096 and 1808.
        for (size_t at = 0; at < b.size(); at += 4096) {
            const ssize_t w = ::write(fd, b.data() + at, std::min<size_t>(4096, b.size() - at));
            benchmark::DoNotOptimize(w);
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}

void BM_RandomRead(benchmark::State& state) {
    const int16_t h = fx().open();
    std::mt19937 rng(3);
    for (auto _ : state) {
        // Lines count from 1, so the remainder 0 to 99,999 is moved up by one.
        const int32_t line = static_cast<int32_t>(rng() % kLines) + 1;
        int16_t status = 0;
        CDERED(h, line, status);
        benchmark::DoNotOptimize(status);
    }
    Fixture::close(h);
}

void BM_InsertDeleteMiddle(benchmark::State& state) {
    const int16_t h = fx().open();
    const std::string text = "eine neue Zeile in der Mitte";
    const int16_t len = static_cast<int16_t>(text.size());
    for (auto _ : state) {
        int16_t status = 0;
        // Each pass inserts one line and deletes one, so the store keeps its line count however
        // many passes run. Nothing is saved, and BIG.TXT stays as the other benchmarks expect it.
        CDENEU(h, int32_t{kLines / 2}, text.c_str(), len, len, status);
        CDEDEL(h, int32_t{kLines / 2}, status);
        benchmark::DoNotOptimize(status);
    }
    Fixture::close(h);
}

// Global replacement of 100,000 matches in a file of about 20 MB: in the
// store alone, and loaded, replaced and saved, against sed on the same file.
constexpr int kBigLines = 320000;

struct BigFixture {
    std::string name = "GROSS.TXT", copy = "GROSS_SED.TXT";
    std::string bytes;
    BigFixture() {
        fx();  // the folder, heap and block system
        std::mt19937 rng(11);
        // Room for 22,020,096 bytes up front, to spare the text repeated regrowing.
        bytes.reserve(21u << 20);
        int matches = 0;
        for (int i = 0; i < kBigLines; ++i) {
            std::string line = "Station " + std::to_string(i) + " " + std::string(30 + rng() % 40, 'x');
            // Five lines of every 16 get a match: 320,000 / 16 * 5 is exactly 100,000. The limit
            // would take effect only with more lines.
            if (i % 16 < 5 && matches < 100000) {
                // Position 9 lies behind the first digit, so "Station 17 " turns into "Station 1
                // ALT 7 ". Nothing else in the text contains ALT, which leaves one match per
                // marked line.
                line.insert(9, " ALT ");
                ++matches;
            }
            bytes += line + "\r\n";
        }
        std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    int16_t open() const {
        std::string field = name;
        field.resize(60, ' ');
        int16_t handle = 0, status = 0;
        int32_t count = 0;
        // The load-and-save benchmark passes the same first argument, while the small file is
        // loaded with 0. Keep the two alike, so that both replacements start from a store loaded
        // the same way.
        CDDLES(int16_t{258}, handle, field.data(), 60, count, status);
        return handle;
    }
};

BigFixture& big() {
    static BigFixture f;
    return f;
}

void BM_GlobalReplaceInStore(benchmark::State& state) {
    int32_t replaced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Loaded anew for each pass, because a replacement uses up the matches: NEU_LANG does not
        // contain ALT. The result is dropped unsaved, so GROSS.TXT keeps its matches.
        const int16_t h = big().open();
        state.ResumeTiming();
        bench_phase::begin(1);
        replaced = recedit::replace_all(h, "ALT", "NEU_LANG", false, 1, kBigLines, false);
        bench_phase::end(1);
        state.PauseTiming();
        Fixture::close(h);
        state.ResumeTiming();
    }
    state.counters["matches"] = replaced;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(big().bytes.size()));
}

void BM_GlobalReplaceLoadSave(benchmark::State& state) {
    int32_t replaced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from a fresh copy with all its matches, and GROSS.TXT is left alone.
        // Unlike in the store benchmark, loading and closing are part of the time here.
        std::ofstream(big().copy, std::ios::binary)
            .write(big().bytes.data(), static_cast<std::streamsize>(big().bytes.size()));
        state.ResumeTiming();
        std::string field = big().copy;
        field.resize(60, ' ');
        int16_t h = 0, status = 0;
        int32_t count = 0;
        CDDLES(int16_t{258}, h, field.data(), 60, count, status);
        // The last line comes from the count the load returned, not from the constant.
        replaced = recedit::replace_all(h, "ALT", "NEU_LANG", false, 1, count, false);
        char none[1] = {' '};
        CDDWRT(int16_t{0}, h, none, 1, status);
        Fixture::close(h);
    }
    state.counters["matches"] = replaced;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(big().bytes.size()));
}

// The peer: the same lines replaced in memory by a plain program, each
// line searched with std::string_view::find and copied to a new text.
void BM_GlobalReplacePlain(benchmark::State& state) {
    const std::string& in = big().bytes;
    int64_t replaced = 0;
    for (auto _ : state) {
        bench_phase::begin(11);
        std::string out;
        // Each match grows the text by 5 bytes, 500,000 in all; an eighth of the input is well
        // above that, so out is never moved while it grows.
        out.reserve(in.size() + in.size() / 8);
        replaced = 0;
        size_t pos = 0;
        while (pos < in.size()) {
            size_t end = in.find("\r\n", pos);
            if (end == std::string::npos) end = in.size();
            // The view points into the input and leaves out the CR LF, which is appended again
            // after the line.
            const std::string_view line(in.data() + pos, end - pos);
            size_t at = 0;
            // In "Station 1 ALT 7 " the match is at 10: the ten characters before it are copied,
            // then NEU_LANG, and the search goes on at 13. What follows the last match, or the
            // whole line if there is none, is appended after the loop.
            for (size_t m; (m = line.find("ALT", at)) != std::string_view::npos; at = m + 3) {
                out.append(line.substr(at, m - at));
                out += "NEU_LANG";
                ++replaced;
            }
            out.append(line.substr(at));
            out.append("\r\n");
            // If no CR LF was found, end is the input size, and this step past it ends the loop.
            pos = end + 2;
        }
        bench_phase::end(11);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["matches"] = static_cast<double>(replaced);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_GlobalReplaceSed(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(big().copy, std::ios::binary)
            .write(big().bytes.data(), static_cast<std::streamsize>(big().bytes.size()));
        state.ResumeTiming();
        // The time includes starting a shell and sed. The bare file name works because the child
        // inherits the working directory set by the fixture.
        const int rc = std::system(("sed -i 's/ALT/NEU_LANG/g' " + big().copy).c_str());
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(big().bytes.size()));
}

}  // namespace

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSyscall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSyscall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertDeleteMiddle)->Unit(benchmark::kMicrosecond);
// The passes are fixed for the large file, since the library would otherwise pick their number
// from the measured time, which leaves out the paused preparation.
BENCHMARK(BM_GlobalReplaceInStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GlobalReplaceLoadSave)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GlobalReplacePlain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GlobalReplaceSed)->Unit(benchmark::kMillisecond)->Iterations(5);
