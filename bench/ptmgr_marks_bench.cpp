// bench-libs: _PTMGR _LAYOUT
// Work on the marked points of a large point table: N points numbered
// P00000000, P10000000, ..., P90000000, P00000001, ...; the number mask
// "P1?..." marks a tenth of them
// (100,000 of 1,000,000), the change of marked points puts the prefix "B"
// before their numbers, and the print of the marked points runs the layout
// PUNKTLISTE_MARK over them into a list file. Peers: a walk that reads
// every point in number order (PDB_PIDX mode 3, PDB_PLES) and tests the
// mask, and writing a prefix "C" to the same marked points with PDB_PSHR.
// Phases of the instruction counter: 1 marking, 2 change, 3 print; 11 the
// reading walk, 12 the writes with PDB_PSHR.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/stb.h"
#include "layout_support.h"
#include "insn_phase.h"
#include "layout/layout.h"
#include "platform/process.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "ptmgr/hooks.h"
#include "ptmgr/marks.h"
#include "ptmgr/printjobs.h"
#include "ptmgr/settings.h"
#include "screen/registry.h"
#include "symcalc/source.h"
#include "velk/abi.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace {

std::string number_of(int32_t i) {
    char n[17];
    // The digit after "P" runs fastest: a tenth of the points share it.
    std::snprintf(n, sizeof n, "P%d%07d", static_cast<int>(i % 10), static_cast<int>(i / 10));
    std::string s = n;
    s.resize(16, ' ');
    return s;
}

void build(int32_t count) {
    ptbase::PKT_SATZ p{};
    const int16_t db = 0;
    PDB_PINI(db, p);
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(p.number, number_of(i).data(), 16);
        p.easting = 1000.0 + i % 50000;
        p.northing = 2000.0 + i / 50000;
        p.height = 100.0 + (i % 7);
        PDB_PNEU(db, int16_t{0x0031}, p);
    }
}

// The settings store, the layout group PUNKTE and its layout, which prints
// one line per point of each group into LISTE.TXT.
void configure() {
    layout_bench::configure(
        "ABSCHNITT VORGANG PUNKTLISTE_MARK\r\n"
        "FUNKTION INIT\r\n"
        "DR_ZIEL 3, LISTE.TXT, Punkte\r\n"
        "ENDE FUNKTION\r\n"
        "FUNKTION KOPF\r\n"
        "DR_TEST \"Punkte\"\r\n"
        "ENDE FUNKTION\r\n"
        "FUNKTION PUNKT\r\n"
        "SCHLEIFE K = 1, N_FILL\r\n"
        "DR_TEST \"####### #######.### #######.### ####.###\", I_P(K), RW_P(K), HW_P(K), HOE_P(K)\r\n"
        "ENDE SCHLEIFE\r\n"
        "ENDE FUNKTION\r\n"
        "FUNKTION FUSS\r\n"
        "ENDE FUNKTION\r\n"
        "FUNKTION KOORSYS_TAB\r\n"
        "ENDE FUNKTION\r\n"
        "FUNKTION ENDE\r\n"
        "ENDE FUNKTION\r\n"
        "ENDE ABSCHNITT VORGANG\r\n");
}

// The change of marked points adds `prefix` before the number and changes
// nothing else.
void prefix_setting(const char* prefix) {
    uint8_t r[256];
    PVW_EINS_11507(int16_t{1}, r);
    for (size_t at : {2, 20, 38, 68, 72, 112, 114, 116, 118, 120, 122}) velk::put_le16(r + at, 0);
    velk::put_le16(r + 2, 1);
    std::string f = prefix;
    f.resize(16, ' ');
    std::memcpy(r + 4, f.data(), 16);
    PVW_EINS_11507(int16_t{2}, r);
}

// The last message shown, for the report of a failed step.
int16_t g_last_message = 0;
int16_t no_message(int16_t, int16_t, int16_t text, const char*, int32_t) {
    g_last_message = text;
    return 0;
}
int16_t no_progress(int16_t, int16_t, int32_t) { return 1; }
// The change protocol is taken and dropped: a protocol that cannot be made
// would stop the change before it starts.
int16_t no_ascii(int16_t what, int16_t, int32_t, const char*, int32_t) { return what == 0 ? int16_t{1} : int16_t{0}; }

// The peer: every point read in number order; the points whose number
// matches the mask are counted.
int32_t reading_walk(const char* mask) {
    const int32_t points = PDB_INFO(int16_t{5});
    char number[16];
    std::memset(number, ' ', sizeof number);
    ptbase::PKT_SATZ p{};
    const int16_t db = 0, by_position = 3;
    int32_t found = 0;
    for (int32_t k = 1; k <= points; ++k) {
        const int32_t index = PDB_PIDX(by_position, k, number, sizeof number);
        if (index <= 0 || PDB_PLES(db, index, p) != 0) continue;
        if (ptmgr::number_matches(mask, p.number)) ++found;
    }
    return found;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MarkedPoints(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const auto dir = std::filesystem::temp_directory_path() / ("velk-ptmgr-marks-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    plat::env_set("VELK", dir.string());
    _HEAP_INI();
    _BLKINI(int16_t{0});
    screen::registry_reset();
    symcalc::set_protocol_sink([](const std::string&) {});
    ptmgr::set_message_hook(no_message);
    ptmgr::set_progress_hook(no_progress);
    ptmgr::set_stop_hook([] { return false; });
    ptmgr::set_ascii_hook(no_ascii);
    configure();
    for (const char* f : {"velkx.pks", "velkx.pkn", "velkx.pkf"}) std::filesystem::remove(f);
    if (PDB_AUF(int16_t{0}) != 0) {
        state.SkipWithError("database not opened");
        return;
    }
    build(count);
    std::string mask = "P1";
    mask.resize(16, '?');
    for (auto _ : state) {
        // Marking by number mask.
        auto start = std::chrono::steady_clock::now();
        bench_phase::begin(1);
        int32_t position = 0;
        ptmgr::mark_where(
            1, [&](int32_t, const ptbase::PKT_SATZ& p) { return ptmgr::number_matches(mask.data(), p.number); },
            position);
        bench_phase::end(1);
        const double mark_s = seconds_since(start);

        start = std::chrono::steady_clock::now();
        bench_phase::begin(11);
        const int32_t found = reading_walk(mask.data());
        bench_phase::end(11);
        const double walk_s = seconds_since(start);

        std::vector<int32_t> marked;
        for (int32_t k = 1, points = PDB_INFO(int16_t{5}); k <= points; ++k) {
            char blank[16];
            std::memset(blank, ' ', sizeof blank);
            const int32_t index = PDB_PIDX(int16_t{3}, k, blank, 16);
            if (index > 0 && PKFLG(int16_t{1}, index, int16_t{1}) == 1) marked.push_back(index);
        }
        if (static_cast<int32_t>(marked.size()) != found || found != count / 10) {
            state.SkipWithError("marking and the walk differ");
            break;
        }

        // The change of the marked points.
        prefix_setting("B");
        start = std::chrono::steady_clock::now();
        bench_phase::begin(2);
        const int16_t changed = PVW_AND_MARK(int16_t{0}, int16_t{0});
        bench_phase::end(2);
        const double change_s = seconds_since(start);

        // The same changes written by hand, a prefix "C" on the same points.
        start = std::chrono::steady_clock::now();
        bench_phase::begin(12);
        int32_t written = 0;
        for (const int32_t index : marked) {
            ptbase::PKT_SATZ p{};
            if (PDB_PLES(int16_t{0}, index, p) != 0) continue;
            char number[16];
            number[0] = 'C';
            std::memcpy(number + 1, p.number, 15);
            std::memcpy(p.number, number, 16);
            if (PDB_PSHR(int16_t{0}, int16_t{1}, index, p) >= 0) ++written;
        }
        bench_phase::end(12);
        const double shr_s = seconds_since(start);
        ptbase::PKT_SATZ first{};
        PDB_PLES(int16_t{0}, marked.front(), first);
        if (changed != 1 || written != found || std::string(first.number, 4) != "CBP1") {
            state.SkipWithError("the change failed");
            break;
        }

        // The print of the marked points.
        PrintContext context{};
        PVW_DRU_INI(int16_t{2}, context);
        std::string layout_name = "PUNKTLISTE_MARK";
        layout_name.resize(20, ' ');
        start = std::chrono::steady_clock::now();
        bench_phase::begin(3);
        const int16_t layout = DLY_AUF(int16_t{0}, "PUNKTE", 6, layout_name.data(), 20);
        if (layout > 0) {
            PVW_DRU_SYMB(int16_t{0}, layout, context);
            PVW_DRU_MARK_LAUF(int16_t{1}, layout, context);
            DLY_ZU(layout);
        }
        bench_phase::end(3);
        const double print_s = seconds_since(start);
        PVW_DRU_END(context);
        const auto list_size = std::filesystem::exists("LISTE.TXT") ? std::filesystem::file_size("LISTE.TXT") : 0;
        if (layout <= 0 || list_size == 0) {
            const std::string why = "the print failed: layout " + std::to_string(layout) + ", message " +
                                    std::to_string(g_last_message) + ", " + std::to_string(list_size) + " bytes";
            state.SkipWithError(why.c_str());
            break;
        }

        state.counters["marked"] = static_cast<double>(found);
        state.counters["list bytes"] = static_cast<double>(list_size);
        state.counters["mark s"] = mark_s;
        state.counters["change s"] = change_s;
        state.counters["print s"] = print_s;
        state.counters["walk s"] = walk_s;
        state.counters["pshr s"] = shr_s;
    }
    PDB_ZU(int16_t{0});
    ptmgr::reset_hooks();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MarkedPoints)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
