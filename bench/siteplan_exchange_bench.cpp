// bench-libs: _SITELIB
// Site-plan ASCII exchange files: 1,000,000 points written with header
// through ASC_PKTSHR and read back through ASC_PKTLES, against writing and
// reading the same data lines with the run time's formatted I/O alone
// (rt::write / rt::read with the columns of a point line). Target: within
// 1.5 times the run time's cost. Counters: points per second and our cost
// over the peer's (ratio_*). Phases for the instruction counter
// (../shared/tools/insncount): 1 write and 2 read ours, 11 and 12 the peer's.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "exchange_bench_support.h"
#include "runtime/fmtio.h"
#include "sitelib/ascii.h"
#include "sitelib/asciirecords.h"

namespace {

constexpr int32_t kPoints = 1000000;
constexpr int16_t kPeerUnit = 60;
// The columns a point line with header has for kind, number, easting,
// northing, height and code.
constexpr const char* kPeerFormat = "(A2,1X,A16,9X,F12.4,1X,F12.4,1X,F12.4,46X,I4)";
const int16_t k0 = 0;

double easting(int32_t i) { return 4500000.0 + i * 0.1234; }
double northing(int32_t i) { return 5400000.0 - i * 0.3211; }
double height(int32_t i) { return 100.0 + (i % 5000) * 0.0125; }

void number_of(int32_t i, char* out16) {
    char n[24];
    std::snprintf(n, sizeof n, "P%d", i);
    std::memset(out16, ' ', 16);
    std::memcpy(out16, n, std::strlen(n));
}

std::string contents(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void BM_AsciiPointsWithHeader(benchmark::State& state) {
    const exchange_bench::Folder folder("velk-asc-bench");

    sitelib::AscPoint p;
    ASC_PKTINI(k0, p);
    p.columns = (1 << 0) | (1 << 1) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 12);
    p.line_kind = 1;
    p.code = 7;

    for (auto _ : state) {
        int32_t read_ours = 0, read_peer = 0;
        const double write_ours = exchange_bench::seconds(1, [&] {
            const int16_t h = ASC_AUF(int16_t{2}, "BENCH.ASC", 9);
            for (int32_t i = 0; i < kPoints; ++i) {
                number_of(i, p.number);
                p.easting = easting(i);
                p.northing = northing(i);
                p.height = height(i);
                ASC_PKTSHR(k0, h, p);
            }
            ASC_ZU(k0, h);
        });
        const double read_ours_s = exchange_bench::seconds(2, [&] {
            const int16_t h = ASC_AUF(int16_t{0}, "BENCH.ASC", 9);
            sitelib::AscPoint r;
            while (ASC_PKTLES(k0, h, r) == 0) ++read_ours;
            ASC_ZU(k0, h);
        });
        const double write_peer = exchange_bench::seconds(11, [&] {
            rt::open(kPeerUnit, "PEER.TXT", "UNKNOWN");
            char number[16];
            int32_t code = 7;
            for (int32_t i = 0; i < kPoints; ++i) {
                number_of(i, number);
                double e = easting(i), n = northing(i), z = height(i);
                rt::write(kPeerUnit, kPeerFormat,
                          {rt::arg("HS", 2), rt::arg(number, 16), rt::arg(e), rt::arg(n), rt::arg(z), rt::arg(code)});
            }
            rt::close(kPeerUnit);
        });
        const double read_peer_s = exchange_bench::seconds(12, [&] {
            rt::open(kPeerUnit, "PEER.TXT", "OLD");
            char kind[2], number[16];
            double e = 0, n = 0, z = 0;
            int32_t code = 0;
            while (rt::read(kPeerUnit, kPeerFormat,
                            {rt::arg(kind, 2), rt::arg(number, 16), rt::arg(e), rt::arg(n), rt::arg(z),
                             rt::arg(code)}) == rt::kOk)
                ++read_peer;
            rt::close(kPeerUnit);
        });
        if (read_ours != kPoints || read_peer != kPoints) state.SkipWithError("points lost");
        // The peer's lines are our data lines: the work compared is the same.
        const std::string ours = contents("BENCH.ASC"), peer = contents("PEER.TXT");
        if (ours.size() < peer.size() || ours.compare(ours.size() - peer.size(), peer.size(), peer) != 0)
            state.SkipWithError("the peer's lines differ from ours");
        state.counters["write_points_per_s"] = kPoints / write_ours;
        state.counters["read_points_per_s"] = kPoints / read_ours_s;
        state.counters["ratio_write"] = write_ours / write_peer;
        state.counters["ratio_read"] = read_ours_s / read_peer_s;
    }
}

}  // namespace

BENCHMARK(BM_AsciiPointsWithHeader)->Iterations(1)->Unit(benchmark::kSecond);
