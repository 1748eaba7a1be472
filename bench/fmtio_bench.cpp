// bench-libs: _RUNTIME
// Formatted output of protocol lines "(A16,2F14.4,F10.4)" against an
// snprintf loop producing the same bytes. Target: no more than 1.5 times
// the snprintf time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "runtime/fmtio.h"

namespace {

// Times the same million protocol lines made two ways, through rt and through snprintf, once into
// a file and once into memory only. The lines depend on nothing but the line number, by xv, yv, zv
// and the name index, so both sides get equal input. Opening and closing lie inside the timed loop
// of the file pair, so their cost counts there.
constexpr int kLines = 1000000;
// Four names, because the loops choose one with i & 3. The longest fills the 16 columns of A16
// exactly, the others need padding.
constexpr const char* kNames[] = {"P1", "PUNKT0001", "GRENZSTEIN 12", "KANAL-SCHACHT 7A"};

double xv(int i) { return 4500000.0 + i * 0.1234567; }
double yv(int i) { return 5400000.0 - i * 0.3210987; }
double zv(int i) { return 100.0 + i * 0.0001357; }

std::string temp_name(const char* stem) {
    std::random_device rd;
    // The random number makes it unlikely that two runs share a file; only the name is made here.
    return (std::filesystem::temp_directory_path() / (std::string(stem) + std::to_string(rd()) + ".txt")).string();
}

void BM_FmtioUnitFile(benchmark::State& state) {
    const std::string file = temp_name("velk-fmtio-bench-");
    for (auto _ : state) {
        rt::open(50, file, "UNKNOWN");
        for (int i = 0; i < kLines; ++i) {
            const double x = xv(i), y = yv(i), z = zv(i);
            rt::write(50, "(A16,2F14.4,F10.4)", {rt::arg(kNames[i & 3]), rt::arg(x), rt::arg(y), rt::arg(z)});
        }
        rt::close(50);
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_SnprintfFile(benchmark::State& state) {
    const std::string file = temp_name("velk-snprintf-bench-");
    for (auto _ : state) {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::string out;
        // A line has 16 + 14 + 14 + 10 characters and CR LF, 56 bytes, so the buffer is written
        // after 1171 lines at 65576 bytes and never outgrows these 70 KiB.
        out.reserve(70 * 1024);
        char line[128];
        for (int i = 0; i < kLines; ++i) {
            const int n =
                std::snprintf(line, sizeof line, "%16s%14.4f%14.4f%10.4f\r\n", kNames[i & 3], xv(i), yv(i), zv(i));
            out.append(line, static_cast<size_t>(n));
            if (out.size() >= 64 * 1024) {
                std::fwrite(out.data(), 1, out.size(), f);
                out.clear();
            }
        }
        // Writes the rest that stayed below 64 KiB: after 853 full blocks 1137 lines are left,
        // 63672 bytes.
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * kLines);
}

// Formatting alone: into an internal record, and snprintf into a buffer.
void BM_FmtioInternal(benchmark::State& state) {
    // Exactly 16 + 2 * 14 + 10 = 54 characters, with no place for a terminating zero; the length
    // is passed to write_internal instead.
    char rec[54];
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            const double x = xv(i), y = yv(i), z = zv(i);
            rt::write_internal(rec, 54, "(A16,2F14.4,F10.4)",
                               {rt::arg(kNames[i & 3]), rt::arg(x), rt::arg(y), rt::arg(z)});
            benchmark::DoNotOptimize(rec);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_SnprintfBuffer(benchmark::State& state) {
    char rec[128];
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            std::snprintf(rec, sizeof rec, "%16s%14.4f%14.4f%10.4f", kNames[i & 3], xv(i), yv(i), zv(i));
            benchmark::DoNotOptimize(rec);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_FmtioUnitFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SnprintfFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FmtioInternal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SnprintfBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
