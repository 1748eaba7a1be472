// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _PTBASE _KANAL
// The network file reader on generated networks of 1,000 and 10,000
// manholes, each with a pipe to the next and two areas (items are
// records): read from the file, then taken again from the network store.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

#include "block/blocks.h"
#include "block/heap.h"
#include "kanal/network.h"
#include "kanal/reader.h"
#include "screen/registry.h"
#include "velk/texts.h"

// Phase marks for the instruction counter (a failing system call outside it).
namespace insncount {
inline void begin(long phase) { ::syscall(9990, 1L, phase); }
inline void end(long phase) { ::syscall(9990, 2L, phase); }
}  // namespace insncount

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
        _HEAP_INI();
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
    insncount::begin(network);
    for (auto _ : state) {
        state.PauseTiming();
        forget(network);
        state.ResumeTiming();
        if (read(network) != 0) state.SkipWithError("network not read");
    }
    insncount::end(network);
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_ReadNetworkFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_NetworkFromStore(benchmark::State& state) {
    folder();
    const auto network = static_cast<int16_t>(state.range(0));
    const int64_t records = network == 1 ? 1000 : 10000;
    forget(network);
    read(network);
    insncount::begin(10 + network);
    for (auto _ : state) {
        state.PauseTiming();
        KANVER1(int16_t{0});
        state.ResumeTiming();
        if (read(network) != 0) state.SkipWithError("network not read");
    }
    insncount::end(10 + network);
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_NetworkFromStore)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
