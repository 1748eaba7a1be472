// bench-libs: _SITELIB _PTBASE _CAD _BLOCK _VELK _SCREEN
// The site-plan line drawer (LIN_ZEI_SCH, the built-in drawer behind
// POLALL): 200,000 lines of 20 points on eight layers (a record file holds
// at most 32,767 records), spread at random over 30 x 30 km; every fourth
// line has a code whose plot representation is a dashed macro line. Drawn
// plainly and with macro lines, into a 3 km view and into the whole,
// against reading the same polygons only (PPOL_LES_WC through the box
// filter). Counters: lines a second and the plain view's drawing over its
// reading (ratio_view, aim 2 or less). Phases for the instruction counter
// (../shared/tools/insncount): 1 the view drawn plainly, 2 the view read,
// 3 the view drawn with macro lines, 5 the whole read; the whole drawn
// layer by layer (a phase above 2^31 instructions is not counted), plainly
// 41 to 48, with macro lines 61 to 68.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "block/mdb.h"
#include "cad/cad.h"
#include "site_view.h"
#include "sitelib/files.h"
#include "sitelib/linedraw.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "sitelib/objdraw.h"
#include "sitelib/plotrep.h"
#include "sitelib/session.h"
#include "sitelib/settings.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

constexpr double kSize = 30000.0;
constexpr int16_t kLayers = 8;
constexpr int32_t kLines = 200000, kPoints = 20;
constexpr int16_t kDefinitionType = 1, kPolygonType = 101;
constexpr int16_t kPlainCode = 5, kMacroCode = 10;
// Flags word of the representation: the plot source, with its macro lines.
constexpr int16_t kPlot = 256, kPlotMacros = 1024;
const int16_t k0 = 0;

using site_view::seconds;
using site_view::view;

int16_t file_of(int16_t type, int16_t layer) {
    int16_t l = layer;
    return MDVERW(int16_t{3}, type, l, uint8_t{0});
}

// The packed definition of a line of straight elements without points, one
// per polygon point, all of the line's code.
std::vector<uint8_t> definition(int16_t record, int16_t code) {
    sitelib::LineWork w{};
    w.words[1] = 6;  // the first element's word
    w.words[2] = code;
    w.words[4] = record;
    int16_t at = 6;
    for (int k = 0; k < kPoints; ++k) {
        int16_t word = 0;
        KPOLYE(word, int16_t{1}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0});
        w.words[at - 1] = word;
        w.element_start[k] = at;
        w.element_end[k] = static_cast<int16_t>(k + 1);
        ++at;
    }
    w.words[at - 1] = 0;
    const int32_t n = at, m = kPoints;
    std::vector<uint8_t> d(static_cast<size_t>(2 * n + 4 + 4 * m));
    velk::put_le16(d.data(), static_cast<uint16_t>(n));
    for (int32_t k = 0; k < n; ++k) velk::put_le16(d.data() + 2 + 2 * k, static_cast<uint16_t>(w.words[k]));
    velk::put_le16(d.data() + 2 + 2 * n, static_cast<uint16_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        velk::put_le16(d.data() + 4 + 2 * n + 2 * i, static_cast<uint16_t>(w.element_start[i]));
        velk::put_le16(d.data() + 4 + 2 * n + 2 * m + 2 * i, static_cast<uint16_t>(w.element_end[i]));
    }
    return d;
}

void write_lines(std::mt19937& rng) {
    std::uniform_real_distribution<double> at(100.0, kSize - 500.0), step(-20.0, 20.0);
    int32_t made = 0;
    for (int16_t layer = 1; layer <= kLayers; ++layer) {
        int16_t drawn = 1;
        LAG_KLS(int16_t{2}, layer, drawn);
        const int16_t polygons = file_of(kPolygonType, layer);
        const int16_t definitions = file_of(kDefinitionType, layer);
        for (int32_t i = 0; i < kLines / kLayers; ++i, ++made) {
            double xy[2 * kPoints];
            xy[0] = at(rng);
            xy[1] = at(rng);
            for (int k = 1; k < kPoints; ++k) {
                xy[2 * k] = xy[2 * k - 2] + step(rng);
                xy[2 * k + 1] = xy[2 * k - 1] + step(rng);
            }
            const int16_t code = made % 4 == 0 ? kMacroCode : kPlainCode;
            sitelib::PolygonHeader h{};
            h.point_count = kPoints;
            int16_t record = 0;
            PPOL_SHR_WC(k0, polygons, record, h, xy, code);
            const std::vector<uint8_t> d = definition(record, code);
            int32_t number = record;
            const double box[4] = {0, 0, 0, 0};
            MDB_SHRM(int16_t{4}, definitions, number, velk::to_addr(d.data()), static_cast<int16_t>(d.size()), code,
                     box);
        }
    }
}

// Code 10 a dashed macro line (dashes of 4 m, gaps of 2 m) through the plot
// representation.
void representation() {
    std::ofstream("VELK.LIN", std::ios::binary) << "LNAME ZAUN\r\nLQUER M, 0, 0, 0, 4, 2\r\n";
    std::ofstream("B.PLV", std::ios::binary) << "LSYMBOL 10,10,ZAUN,H:1\r\n";
    char name[24];
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, "B.PLV", 5);
    LAG_PLVDAT(int16_t{2}, name, 24);
    int16_t flags = kPlot | kPlotMacros, source = 0, status = 0;
    TDATFLG(int16_t{1}, flags, source);
    PLV_LES(k0, status);
    SET_TPLOTZ32(velk::to_addr(reinterpret_cast<void*>(&TPLOTZ_STD)));
}

void macros(bool on) {
    int16_t flags = on ? int16_t{kPlot | kPlotMacros} : kPlot, source = 0;
    TDATFLG(int16_t{1}, flags, source);
}

void draw_layer(int16_t layer) {
    int16_t flag = 0, l = layer;
    LIN_ZEI_SCH(int16_t{1}, flag, l);
}

void draw() {
    for (int16_t layer = 1; layer <= kLayers; ++layer) draw_layer(layer);
}

// Every layer as a phase of its own: base + layer.
double draw_counted(long base) {
    const auto start = std::chrono::steady_clock::now();
    for (int16_t layer = 1; layer <= kLayers; ++layer)
        bench_phase::counted(base + layer, [layer] { draw_layer(layer); });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The polygons of the view without drawing them.
int64_t read_view() {
    static std::vector<double> points(2 * static_cast<size_t>(sitelib::kPolygonBufferPoints));
    double box[4];
    LGR_MIMA(box);
    MDB_MIMA(box[0], box[1], box[2], box[3]);
    int64_t lines = 0;
    for (int16_t layer = 1; layer <= kLayers; ++layer) {
        int16_t l = layer;
        const int16_t file = MDVERW(int16_t{2}, kPolygonType, l, uint8_t{0});
        int16_t mode = 1 | 32, record = 0, code = 0;
        sitelib::PolygonHeader h{};
        while (PPOL_LES_WC(mode, file, record, h, points.data(), code) == 0) ++lines;
    }
    return lines;
}

void BM_SitePlanLines(benchmark::State& state) {
    const auto dir = site_view::start("sitelines");
    CNFNEU(int16_t{2});
    LVERWI();
    std::mt19937 rng(76);
    write_lines(rng);
    representation();
    const double v1 = 13500.0, v2 = 16500.0;
    for (auto _ : state) {
        view(v1, v1, v2, v2);
        macros(false);
        const double plain = seconds(1, [] { draw(); });
        int64_t in_view = 0;
        const double read = seconds(2, [&] { in_view = read_view(); });
        macros(true);
        const double dashed = seconds(3, [] { draw(); });
        view(0.0, 0.0, kSize, kSize);
        macros(false);
        const double whole = draw_counted(40);
        int64_t all = 0;
        const double whole_read = seconds(5, [&] { all = read_view(); });
        macros(true);
        const double whole_dashed = draw_counted(60);
        state.counters["view_lines"] = static_cast<double>(in_view);
        state.counters["view_plain/s"] = static_cast<double>(in_view) / plain;
        state.counters["view_macro/s"] = static_cast<double>(in_view) / dashed;
        state.counters["view_read/s"] = static_cast<double>(in_view) / read;
        state.counters["whole_plain/s"] = static_cast<double>(all) / whole;
        state.counters["whole_macro/s"] = static_cast<double>(all) / whole_dashed;
        state.counters["ratio_view"] = plain / read;
        state.counters["ratio_whole"] = whole / whole_read;
    }
    SET_TPLOTZ32(uint32_t{0});
    int16_t elements = 0;
    TDATEI(int16_t{4}, elements);
    sitelib::symbol_lines_reset();
    CNF_RESET();
    block::mdb_reset();
    sitelib::store_reset();
    site_view::finish(dir);
}
BENCHMARK(BM_SitePlanLines)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
