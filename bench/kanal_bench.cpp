// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _PTBASE _KANAL
// The network file reader on generated networks of 1,000 and 10,000
// manholes, each with a pipe to the next and two areas (items are
// records): read from the file, then taken again from the network store.
// Its peer reads the same file with stdio and converts every number in it
// with strtod. Phases of the instruction counter, one per read: 1 and 2 the
// reader, 11 and 12 the store, 21 and 22 the peer (1,000 and 10,000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "kanal/network.h"
#include "kanal/reader.h"
#include "screen/registry.h"
#include "insn_phase.h"
#include "velk/texts.h"

namespace {

namespace stdfs = std::filesystem;

class Folder {
  public:
    Folder() {
        root_ = stdfs::temp_directory_path() / "kanal_bench";
        stdfs::create_directories(root_);
        old_ = stdfs::current_path();
        stdfs::current_path(root_);
        velk::texts::set_protocol_writer([](std::string_view) {});
        (void)_HEAP_INI();  // -1: a heap made before serves as well
        _BLKINI(int16_t{0});
        screen::registry_reset();
        write(1, 1000);
        write(2, 10000);
    }
    ~Folder() {
        KANVER1(int16_t{0});
        stdfs::current_path(old_);
        std::error_code ec;
        stdfs::remove_all(root_, ec);
    }

  private:
    // Manholes on a grid, each draining to the next, the last an outfall.
    static void write(int16_t network, int manholes) {
        std::ofstream f(kanal::kan_name(network), std::ios::binary);
        f << "NETZ\r\n SHERKUNFT=KAN-DATEI\r\n";
        for (int i = 1; i <= manholes; ++i) {
            f << "SCHACHT S" << i << ", 105.0\r\n RECHTS=" << (i % 100) * 40 << ", HOCH=" << (i / 100) * 40 << "\r\n";
            if (i == manholes) break;
            f << "HALTUNG S" << i << ", S" << i + 1 << ", 101.0, 100.9\r\n NENNWEITE=300, MATERIAL=B\r\n"
              << " 1NRFL=F" << i << "A, 1FL=0.5, 1BEF=40, 2NRFL=F" << i << "B, 2FL=0.25, 2EIN=20\r\n";
        }
    }
    stdfs::path root_, old_;
};

Folder& folder() {
    static Folder f;
    return f;
}

int16_t read(int16_t network) {
    VS h;
    std::memset(&h, 0, sizeof h);
    h.NETZ = network;
    int16_t status = 0;
    KANEIN(kanal::kReadQuiet, h, status);
    return status;
}

// Drops the stored form, so the next read takes the file.
void forget(int16_t network) {
    KANVER1(int16_t{0});
    std::string blk = kanal::kan_name(network);
    blk.replace(blk.size() - 3, 3, "BLK");
    std::error_code ec;
    stdfs::remove(blk, ec);
}

void BM_ReadNetworkFile(benchmark::State& state) {
    folder();
    const auto network = static_cast<int16_t>(state.range(0));
    const int64_t records = network == 1 ? 1000 : 10000;
    for (auto _ : state) {
        state.PauseTiming();
        forget(network);
        state.ResumeTiming();
        int16_t status = 0;
        bench_phase::counted(network, [&] { status = read(network); });
        if (status != 0) state.SkipWithError("network not read");
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_ReadNetworkFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_NetworkFromStore(benchmark::State& state) {
    folder();
    const auto network = static_cast<int16_t>(state.range(0));
    const int64_t records = network == 1 ? 1000 : 10000;
    forget(network);
    read(network);
    for (auto _ : state) {
        state.PauseTiming();
        KANVER1(int16_t{0});
        state.ResumeTiming();
        int16_t status = 0;
        bench_phase::counted(10 + network, [&] { status = read(network); });
        if (status != 0) state.SkipWithError("network not read");
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_NetworkFromStore)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The peer: the whole file read with stdio, split into lines at CR LF, and
// every value that starts like a number converted with strtod.
double plain_read(const std::string& name, int& numbers) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return 0;
    std::vector<char> text;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.insert(text.end(), buf, buf + n);
    std::fclose(f);
    text.push_back('\0');
    double sum = 0;
    numbers = 0;
    for (char* p = text.data(); *p != '\0';) {
        char* end = std::strchr(p, '\r');
        if (end == nullptr) end = p + std::strlen(p);
        *end = '\0';
        // Values follow "=", "," or the blank behind a keyword.
        for (char* q = p; q < end; ++q) {
            if (*q != '=' && *q != ',' && *q != ' ') continue;
            char* v = q + 1;
            while (*v == ' ') ++v;
            if ((*v >= '0' && *v <= '9') || *v == '-' || *v == '.') {
                char* stop = nullptr;
                sum += std::strtod(v, &stop);
                ++numbers;
                q = stop - 1;
            }
        }
        p = end + 1;
        if (*p == '\n') ++p;
    }
    return sum;
}

void BM_PlainStrtod(benchmark::State& state) {
    folder();
    const auto network = static_cast<int16_t>(state.range(0));
    const int64_t records = network == 1 ? 1000 : 10000;
    const std::string name = kanal::kan_name(network);
    for (auto _ : state) {
        int numbers = 0;
        double sum = 0;
        bench_phase::counted(20 + network, [&] { sum = plain_read(name, numbers); });
        benchmark::DoNotOptimize(sum);
        if (numbers == 0) state.SkipWithError("no numbers read");
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_PlainStrtod)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
