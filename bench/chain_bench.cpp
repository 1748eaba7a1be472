// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _DINDEX _ALNBASE _PTBASE _CHAIN
// Station data read in increasing station order: GRA_KLPKT, QUE_KLPKT and
// BRT_KLPKT at 1,000,000 stations over files of 10,000 statements, each
// against one plain sequential read of the same file through its unit or
// handle (items are evaluations, or lines for the plain reads).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

#include "block/heap.h"
#include "chain/chain.h"
#include "filesys/fileio.h"
#include "filesys/hooks.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "velk/texts.h"
#include "velk/tokens.h"

// Phase marks for the instruction counter (a failing system call outside it).
namespace insncount {
inline void begin(long phase) { ::syscall(9990, 1L, phase); }
inline void end(long phase) { ::syscall(9990, 2L, phase); }
}  // namespace insncount

namespace {

namespace stdfs = std::filesystem;

constexpr int kStatements = 10000;
constexpr int kEvaluations = 1000000;
constexpr double kSpacing = 20.0;

class Folder {
  public:
    Folder() {
        root_ = stdfs::temp_directory_path() / "chain_bench";
        stdfs::create_directories(root_);
        old_ = stdfs::current_path();
        stdfs::current_path(root_);
        velk::texts::set_protocol_writer([](std::string_view) {});
        filesys::reset_state();
        _HEAP_INI();
        screen::registry_reset();
        chain::reset();
        chain::set_message_sink([](int16_t, const std::string&) {});
        std::ofstream g("GRA00101.VLK", std::ios::binary), q("QUE00101.VLK", std::ios::binary),
            b("BRT00101.VLK", std::ios::binary);
        char line[128];
        for (int i = 0; i < kStatements; ++i) {
            const double s = i * kSpacing;
            const double h = 100 + ((i % 2) ? 1.0 : -1.0) * 0.1;
            std::snprintf(line, sizeof line, "%s %.5f %.5f%s\r\n", (i % 3 == 1) ? "PA" : "KP", s, h,
                          (i % 3 == 1) ? " 500" : "");
            g << line;
            std::snprintf(line, sizeof line, "Q %.3f %.2f%s\r\n", s, (i % 2) ? 2.5 : -2.5, (i % 4 == 0) ? " B" : "");
            q << line;
            std::snprintf(line, sizeof line, "%s %.3f %.2f\r\n", (i % 2) ? "V" : "B", s, 3.0 + (i % 5) * 0.25);
            b << line;
        }
    }
    ~Folder() {
        chain::reset();
        stdfs::current_path(old_);
        std::error_code ec;
        stdfs::remove_all(root_, ec);
    }

  private:
    stdfs::path root_, old_;
};

Folder& folder() {
    static Folder f;
    return f;
}

double station(int i) { return (kStatements - 1) * kSpacing * i / kEvaluations; }

void BM_GradientAlongStations(benchmark::State& state) {
    folder();
    const int16_t slot = GRA_AUF(int16_t{1}, int16_t{1}, int16_t{1});
    insncount::begin(1);
    for (auto _ : state) {
        double h = 0, s = 0, c = 0, sum = 0;
        for (int i = 0; i < kEvaluations; ++i) {
            GRA_KLPKT(int16_t{0}, slot, station(i), h, s, c);
            sum += h;
        }
        benchmark::DoNotOptimize(sum);
    }
    insncount::end(1);
    GRA_ZU(int16_t{0}, slot);
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}
BENCHMARK(BM_GradientAlongStations)->Unit(benchmark::kMillisecond);

void BM_GradientPlainRead(benchmark::State& state) {
    folder();
    rt::open(60, "GRA00101.VLK", "OLD");
    insncount::begin(2);
    for (auto _ : state) {
        rt::rewind(60);
        int16_t st = 0;
        double sum = 0;
        for (;;) {
            REDLIN(int16_t{60}, st);
            if (st != 0) break;
            double v = 0;
            int16_t end = 0;
            char tok[8];
            int16_t len = 0;
            TTOK(int16_t{1}, tok, sizeof tok, int16_t{8}, len, end);
            DTOK(v, end);
            DTOK(v, end);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    insncount::end(2);
    rt::close(60);
    state.SetItemsProcessed(state.iterations() * kStatements);
}
BENCHMARK(BM_GradientPlainRead)->Unit(benchmark::kMillisecond);

void BM_CrossFallAlongStations(benchmark::State& state) {
    folder();
    const int16_t h = QUE_AUF(int16_t{0}, int16_t{1}, int16_t{1});
    insncount::begin(3);
    for (auto _ : state) {
        chain::QueElement e{};
        double sum = 0;
        for (int i = 0; i < kEvaluations; ++i) {
            e.station = station(i);
            QUE_KLPKT(int16_t{0}, int16_t{0}, h, &e);
            sum += e.value;
        }
        benchmark::DoNotOptimize(sum);
    }
    insncount::end(3);
    QUE_ZU(int16_t{0}, h);
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}
BENCHMARK(BM_CrossFallAlongStations)->Unit(benchmark::kMillisecond);

void BM_WidthAlongStations(benchmark::State& state) {
    folder();
    const int16_t h = BRT_AUF(int16_t{0}, int16_t{1}, int16_t{1});
    insncount::begin(4);
    for (auto _ : state) {
        double sum = 0, w = 0;
        int16_t code = 0;
        for (int i = 0; i < kEvaluations; ++i) {
            double x = station(i);
            BRT_KLPKT(int16_t{0}, h, x, w, code);
            sum += w;
        }
        benchmark::DoNotOptimize(sum);
    }
    insncount::end(4);
    BRT_ZU(int16_t{0}, h);
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}
BENCHMARK(BM_WidthAlongStations)->Unit(benchmark::kMillisecond);

// The handle readers' baseline: every line of the file once, its tokens read.
void plain_handle_read(benchmark::State& state, const char* file, long phase) {
    folder();
    char name[16];
    std::snprintf(name, sizeof name, "%s", file);
    const int16_t f = C_OPEN(name, static_cast<int32_t>(sizeof name), int16_t{0});
    insncount::begin(phase);
    for (auto _ : state) {
        C_LSEEK(f, int32_t{0}, int16_t{0});
        double sum = 0;
        while (LREADL(f) == 0) {
            double v = 0;
            int16_t end = 0, len = 0;
            char tok[8];
            TTOK(int16_t{1}, tok, sizeof tok, int16_t{8}, len, end);
            DTOK(v, end);
            DTOK(v, end);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    insncount::end(phase);
    C_CLOSE(f);
    state.SetItemsProcessed(state.iterations() * kStatements);
}
void BM_CrossFallPlainRead(benchmark::State& state) { plain_handle_read(state, "QUE00101.VLK", 5); }
void BM_WidthPlainRead(benchmark::State& state) { plain_handle_read(state, "BRT00101.VLK", 6); }
BENCHMARK(BM_CrossFallPlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidthPlainRead)->Unit(benchmark::kMillisecond);

}  // namespace
