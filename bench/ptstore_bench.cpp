// bench-libs: _PTBASE
// Point store: 1,000,000 points with random numbers and positions appended
// through PKS_WANDL and PKS_CACHE, then 1,000,000 reads at random record
// indexes; beside them the same 134-byte records written with plain
// write(2), the floor any store can reach. Items are points.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "ptbase/records.h"
#include "ptbase/store.h"

namespace {

// One pass builds a store from nothing, files records under the indexes 1 to kPoints, enters their
// count in the header and then reads at random indexes. One seeded generator supplies first the
// points and then the read indexes, so both repeat from run to run. The record buffer is shared
// too: what the last read leaves in it becomes the bytes of the plain write loop. Each step is
// timed by itself, and the counters compare the times.
constexpr int32_t kPoints = 1000000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The format yields exactly 16 characters, P and 15 left-aligned places, so 4711 becomes P4711 and
// 11 blanks; the terminating zero is not copied. The order of the draws from rng decides the data
// for a given seed. Numbers may repeat.
ptbase::PKT_SATZ random_point(std::mt19937& rng) {
    std::uniform_int_distribution<int> number(1, 99999999);
    std::uniform_real_distribution<double> pos(-4000000.0, 12000000.0), height(-9000.0, 9000.0);
    ptbase::PKT_SATZ p{};
    char text[24];
    std::snprintf(text, sizeof text, "P%-15d", number(rng));
    std::memcpy(p.number, text, 16);
    std::memset(p.remark, ' ', sizeof p.remark);
    p.easting = pos(rng);
    p.northing = pos(rng);
    p.height = height(rng);
    p.code = 1;
    return p;
}

void BM_PointStore(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "velk-ptstore-bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    const int16_t zero = 0;
    for (auto _ : state) {
        std::filesystem::remove("velkx.pks");
        std::filesystem::remove("raw.pks");
        int16_t sflg = 0;
        if (PKS_AUFI(zero, "velkx.pks     ", 14, sflg) != 0) {
            state.SkipWithError("store not opened");
            return;
        }
        PKS_HD_MARK();
        std::mt19937 rng(11);
        ptbase::PKS_SATZ record{};
        auto start = std::chrono::steady_clock::now();
        for (int32_t i = 1; i <= kPoints; ++i) {
            ptbase::PKT_SATZ p = random_point(rng);
            // The buffer is reused, so the previous point is cleared first; the remark then needs
            // blanks, not zeros.
            std::memset(&record, 0, sizeof record);
            std::memset(record.remark, ' ', sizeof record.remark);
            const int16_t one = 1, mask = 0x0031;
            if (PKS_WANDL(one, mask, p, record) != 0 || PKS_CACHE(2, i, record) != 0) {
                state.SkipWithError("append failed");
                return;
            }
        }
        const double append_s = seconds_since(start);
        ptbase::HD hd{};
        PKS_HD_LES(2, hd);
        // The header was read just before and only the two counts change, so its other fields go
        // back as they were.
        hd.nstz4 = hd.npkt4 = kPoints;
        PKS_HD_SHR(2, hd);

        std::uniform_int_distribution<int32_t> pick(1, kPoints);
        start = std::chrono::steady_clock::now();
        int64_t sum = 0;
        for (int32_t i = 0; i < kPoints; ++i) {
            // Draws may repeat: a million draws from a million indexes touch about 632,000
            // different records.
            const int32_t index = pick(rng);
            if (PKS_CACHE(1, index, record) != 0) {
                state.SkipWithError("read failed");
                return;
            }
            sum += record.code;
        }
        const double read_s = seconds_since(start);
        benchmark::DoNotOptimize(sum);
        PKS_ZUI(zero);

        // The same record bytes through write(2), one record per call.
        uint8_t bytes[ptbase::kRecordSize];
        // record still holds the last point read; these same bytes go out on every write call.
        std::memcpy(bytes, &record, sizeof bytes);
        const int fd = open("raw.pks", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < kPoints; ++i)
            if (write(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) break;
        const double raw_s = seconds_since(start);
        close(fd);

        state.counters["append points/s"] = benchmark::Counter(kPoints / append_s);
        state.counters["read points/s"] = benchmark::Counter(kPoints / read_s);
        state.counters["raw write records/s"] = benchmark::Counter(kPoints / raw_s);
        // A value of 2.0 means that appending took twice as long as the plain writes.
        state.counters["append/raw time"] = benchmark::Counter(append_s / raw_s);
    }
    std::filesystem::remove("velkx.pks");
    std::filesystem::remove("raw.pks");
}
BENCHMARK(BM_PointStore)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
