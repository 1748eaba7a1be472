// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX _DRUCK
// The status-table editor over a 30,000-record table, in a table window on
// a 25 x 80 character screen: opening (building and drawing the window),
// scrolling to the end, showing a row found by its key and marking a range,
// each against STB_SUCH alone, the search that finding a key costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/lvs.h"
#include "block/stb.h"
#include "screen/registry.h"
#include "screen/keyfield.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"

namespace {

constexpr int16_t kZero = 0;
constexpr int16_t kRecordLength = 16;  // key (6), name (8), flag word
constexpr int kRecords = 30000;

struct Fixture {
    int16_t table = 0;
    int16_t source = 0;
    int16_t searching = 0;  // a source whose window has the search line
    LvsControl list{}, search_list{};
    std::string bytes, search_bytes;
    screen::Geometry geometry{25, 80, 16, 8, 640, 400, 0};
};

std::string words(std::initializer_list<int16_t> w) {
    std::string s;
    for (int16_t v : w) s += std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
    return s;
}

std::string record(uint8_t type, const std::string& data) {
    return std::string{static_cast<char>(data.size() + 2), static_cast<char>(type)} + data;
}

Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        setenv("VELK_TEST", "1", 1);
        _HEAP_INI();
        _BLKINI(kZero);  // block memory for the menu bar's entries
        screen::registry_reset();
        screen::set_test_geometry(&x.geometry);
        screen::window_reset();
        const int16_t reserved = 0, options = 0;
        BFINI(reserved, options);
        SWIND(kZero, kZero, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave);
        x.table = STB_NEU(kZero, "", 0, kRecordLength, int16_t{3}, int16_t{6}, kZero, kZero);
        for (int i = 0; i < kRecords; ++i) {
            char r[kRecordLength + 8];
            std::snprintf(r, sizeof r, "K%05dName%04d", i, i % 10000);
            r[14] = r[15] = 0;
            STB_SHR(x.table, kZero, velk::to_addr(r));
        }
        // Two columns (key and name); the flag word is the marking.
        x.bytes = std::string{3, static_cast<char>(255), 0} + record(25, "Tabelle") +
                  std::string{3, static_cast<char>(255), 1} + record(2, words({0, 6, 0})) + record(25, "Nummer") +
                  std::string{3, static_cast<char>(255), 2} + record(2, words({0, 8, 6})) + record(25, "Name") +
                  record(28, words({1, 1, 14})) + std::string(1, '\0');
        x.bytes.resize(x.bytes.size() + 256, '\0');
        x.list.buffer = velk::to_addr(x.bytes.data());
        x.list.capacity = static_cast<int16_t>(x.bytes.size());
        x.list.used = static_cast<int16_t>(LVS_ENDE(x.list));
        x.source = STB_TEDNEU(x.list, x.table, int16_t{2});
        x.search_bytes = std::string{3, static_cast<char>(255), 0} + record(70, words({1})) + x.bytes.substr(3);
        x.search_list.buffer = velk::to_addr(x.search_bytes.data());
        x.search_list.capacity = static_cast<int16_t>(x.search_bytes.size());
        x.search_list.used = static_cast<int16_t>(LVS_ENDE(x.search_list));
        x.searching = STB_TEDNEU(x.search_list, x.table, int16_t{2});
        return x;
    }();
    return f;
}

int16_t open_window(bool search_line = false) {
    Fixture& f = fixture();
    const int16_t w = TED_NEU(int16_t{2}, search_line ? f.searching : f.source, kZero, kZero, kZero, kZero);
    int16_t a = 0, b = 0;
    POZ_CALL(int16_t{200}, w, &a, &b);
    return w;
}

int16_t key(int16_t window, int16_t k) {
    int16_t b = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{210}, window, &k, &b));
}

// Deleting the window would delete the columns' field objects with it: the
// window is closed only, its record stays for the next round.
void close_window(int16_t w) {
    velk::addr32_t at = 0;
    POZ_ZEIG(w, at);
    auto* t = velk::from_addr<velk::table::TableWindow>(at);
    const int16_t reserved = 0;
    BFENZU(reserved, t->window);
    t->window = 0;
}

void BM_StbSuch(benchmark::State& state) {
    Fixture& f = fixture();
    int i = 0;
    for (auto _ : state) {
        char k[8];
        std::snprintf(k, sizeof k, "K%05d", (i++ * 7919) % kRecords);
        benchmark::DoNotOptimize(STB_SUCH(f.table, velk::to_addr(k)));
    }
}
BENCHMARK(BM_StbSuch);

void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        const int16_t w = open_window();
        state.PauseTiming();
        close_window(w);
        TASTER();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open)->Iterations(200);

void BM_ScrollToEnd(benchmark::State& state) {
    const int16_t w = open_window();
    for (auto _ : state) {
        key(w, int16_t{266});  // Home: the first row
        key(w, int16_t{266});
        key(w, int16_t{267});  // End: the last row of the page, then of the table
        key(w, int16_t{267});
    }
    close_window(w);
}
BENCHMARK(BM_ScrollToEnd)->Iterations(200);

// Finding a row by its key and showing it: the search, the new current row
// for the source and a redraw of the rows.
void BM_SearchKeyAndShow(benchmark::State& state) {
    Fixture& f = fixture();
    const int16_t w = open_window();
    int i = 0;
    for (auto _ : state) {
        char k[8];
        std::snprintf(k, sizeof k, "K%05d", (i++ * 7919) % kRecords);
        int32_t row = STB_SUCH(f.table, velk::to_addr(k));
        int16_t b = 0;
        POZ_CALL(int16_t{231}, f.source, &row, &b);
        key(w, velk::table::kCodeUnmark);  // clears no range and redraws every row
    }
    close_window(w);
}
BENCHMARK(BM_SearchKeyAndShow)->Iterations(500);

// Typing a whole key into the search line (six characters, each finding
// the first row that begins with what is typed and showing it), then a
// key that empties the line.
void BM_SearchLineTyping(benchmark::State& state) {
    const int16_t w = open_window(true);
    int i = 0;
    for (auto _ : state) {
        char k[8];
        std::snprintf(k, sizeof k, "K%05d", (i++ * 7919) % kRecords);
        for (int c = 0; c < 6; ++c) key(w, static_cast<int16_t>(k[c]));
        key(w, int16_t{259});
    }
    close_window(w);
}
BENCHMARK(BM_SearchLineTyping)->Iterations(500);

// Marking every row with the range command: from the first to the last.
void BM_MarkRange(benchmark::State& state) {
    const int16_t w = open_window();
    for (auto _ : state) {
        key(w, int16_t{266});
        key(w, velk::table::kCodeMark);
        key(w, int16_t{267});
        key(w, int16_t{267});
        key(w, velk::table::kCodeMark);
    }
    close_window(w);
}
BENCHMARK(BM_MarkRange)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
