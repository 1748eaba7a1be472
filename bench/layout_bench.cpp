// bench-libs: _RUNTIME _BLOCK _SCREEN _VELK _DRUCK _RECEDIT _SYMCALC _LAYOUT
// A point list through a layout: 100,000 points, each with ten symbol
// updates and one phase that prints one line into an ASCII file, against
// writing the same lines with the run time's formatted write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/stb.h"
#include "layout_support.h"
#include "layout/layout.h"
#include "platform/files.h"
#include "platform/process.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "symcalc/source.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

constexpr int kPoints = 100000;
// The order matches the argument list of DR_TEST in the layout, so index k of the point loop
// supplies field k + 1 of the printed line.
const char* const kNames[10] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};

// Makes a scratch directory the working directory for as long as the object lives, because
// PUNKTE.DLY and LISTE.TXT are opened by relative names. It has to exist before configure() runs.
struct Folder {
    std::string path;
    std::string old;
    Folder() {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/velk-layout-bench-XXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
        plat::current_dir(old);
        plat::set_current_dir(path);
        plat::env_set("VELK", path);
    }
    ~Folder() {
        // Leaves the scratch directory before deleting it; the error_code overload keeps a failed
        // removal from throwing out of the destructor.
        plat::set_current_dir(old);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// INIT runs once ahead of the points and names the output file, PUNKT runs for each point. Its
// mask has one field of 6 characters and nine of 8, each of these after a blank: 6 + 9 * 9 = 87
// characters.
void configure() {
    layout_bench::configure(
        "ABSCHNITT VORGANG LISTE\r\n"
        "FUNKTION INIT\r\n"
        "DR_ZIEL 3, LISTE.TXT, Punkte\r\n"
        "ENDE FUNKTION\r\n"
        "FUNKTION PUNKT\r\n"
        "DR_TEST \"###### ####.### ####.### ####.### ####.### ####.### ####.### ####.### ####.### ####.###\", "
        "A, B, C, D, E, F, G, H, I, J\r\n"
        "ENDE FUNKTION\r\n"
        "ENDE ABSCHNITT VORGANG\r\n");
}

void BM_LayoutPointList100000(benchmark::State& state) {
    Folder folder;
    _HEAP_INI();
    _BLKINI(int16_t{0});
    screen::registry_reset();
    symcalc::set_protocol_sink([](const std::string&) {});
    configure();
    for (auto _ : state) {
        const int16_t h = DLY_AUF(int16_t{0}, "PUNKTE", 6, "LISTE", 5);
        if (h <= 0) {
            state.SkipWithError("layout not opened");
            break;
        }
        DLY_PHASE(int16_t{0}, h, "INIT", 4);
        DLY_START(int16_t{0}, h);
        for (int p = 0; p < kPoints; ++p) {
            for (int k = 0; k < 10; ++k) {
                // Point 1234 gives C the value 1.234 + 2 = 3.234; the largest value, J at the last
                // point, is 108.999 and still fits ####.###.
                double v = p * 0.001 + k;
                DLY_SYMBOL(int16_t{1}, h, kNames[k], 2, "R*8", 4, int16_t{0}, int16_t{0}, velk::to_addr(&v));
            }
            // A failing phase ends only the point loop, so DLY_ENDE and DLY_ZU still run for the
            // open handle.
            if (DLY_PHASE(int16_t{0}, h, "PUNKT", 5) != 0) {
                state.SkipWithError("phase failed");
                break;
            }
        }
        DLY_ENDE(int16_t{0}, h);
        DLY_ZU(h);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    _HEAP_END();
}
BENCHMARK(BM_LayoutPointList100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FormattedWrite100000(benchmark::State& state) {
    Folder folder;
    for (auto _ : state) {
        // Opening and closing lie inside the timed loop, as DLY_AUF and DLY_ZU do in the layout
        // run.
        rt::open(50, "LISTE.TXT", "UNKNOWN");
        for (int p = 0; p < kPoints; ++p) {
            double v[10];
            for (int k = 0; k < 10; ++k) v[k] = p * 0.001 + k;
            // I6 and nine times a blank with F8.3 make 87 characters, the width of the layout's
            // line.
            rt::write(50, "(I6,9(1X,F8.3))",
                      {rt::arg(p), rt::arg(v[0]), rt::arg(v[1]), rt::arg(v[2]), rt::arg(v[3]), rt::arg(v[4]),
                       rt::arg(v[5]), rt::arg(v[6]), rt::arg(v[7]), rt::arg(v[8])});
        }
        rt::close(50);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FormattedWrite100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
