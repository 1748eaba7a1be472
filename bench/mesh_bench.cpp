// bench-libs: _MESH
// Drawing the triangle mesh of a site-plan layer: 500,000 triangles (a
// 500 x 500 grid of squares of 40 m, each cut in two) over 20 x 20 km,
// LDR_DREIALL into a 2 km view and into the whole, against reading only the
// view's records through the table library with the same tile filter.
// Counters: triangles a second and the view's drawing over its reading
// (ratio_view, aim 2 or less). Phases for the instruction counter
// (../shared/tools/insncount): 1 the view drawn, 2 the view read, 3 the
// whole drawn.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "block/lvs.h"
#include "block/mdb.h"
#include "cad/cad.h"
#include "mesh/filters.h"
#include "mesh/tables.h"
#include "mesh/triangles.h"
#include "site_view.h"
#include "sitelib/files.h"
#include "tbx/tbx.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

constexpr int32_t kSquares = 500;
constexpr double kCell = 40.0;
constexpr double kSize = kSquares * kCell;
constexpr int16_t kLayer = 1;
const int16_t k0 = 0;

using site_view::seconds;
using site_view::view;

// Triangle number of the lower (0) or upper (1) half of square (r, c); 0
// outside the grid.
int32_t number(int32_t r, int32_t c, int half) {
    if (r < 0 || c < 0 || r >= kSquares || c >= kSquares) return 0;
    return 2 * (r * kSquares + c) + 1 + half;
}

void put_triangle(int16_t table, const double x[3], const double y[3], const int32_t neighbour[3]) {
    uint8_t buf[320] = {};
    LvsControl list{};
    LVS_INI(list, velk::to_addr(buf), int16_t{320});
    for (int16_t s = 1; s <= 3; ++s) {
        int16_t section = s;
        LVS_ANEU(list, int16_t{9}, k0, section);
        uint8_t corner[24], flag[2] = {0, 1}, n[4];
        velk::put_f64(corner, x[s - 1]);
        velk::put_f64(corner + 8, y[s - 1]);
        velk::put_f64(corner + 16, 100.0);
        velk::put_le32(n, static_cast<uint32_t>(neighbour[s - 1]));
        LVS_ALLG(int16_t{258}, list, section, int16_t{1}, velk::to_addr(corner), int16_t{24});
        LVS_ALLG(int16_t{258}, list, section, int16_t{7}, velk::to_addr(flag), int16_t{2});
        LVS_ALLG(int16_t{258}, list, section, int16_t{2}, velk::to_addr(n), int16_t{4});
    }
    const double box[4] = {std::min({x[0], x[1], x[2]}), std::min({y[0], y[1], y[2]}), std::max({x[0], x[1], x[2]}),
                           std::max({y[0], y[1], y[2]})};
    int16_t tiles[4];
    FLT_I2MIMA_TR(box, tiles);
    uint8_t entry[10] = {};
    for (int i = 0; i < 4; ++i) velk::put_le16(entry + 2 + 2 * i, static_cast<uint16_t>(tiles[i]));
    int32_t got = 0;
    TBX_DS_SHR(k0, table, got, velk::to_addr(buf), int32_t{list.used}, velk::to_addr(entry));
}

void write_mesh(int16_t table) {
    for (int32_t r = 0; r < kSquares; ++r)
        for (int32_t c = 0; c < kSquares; ++c) {
            const double x = c * kCell, y = r * kCell;
            const double lx[3] = {x, x + kCell, x}, ly[3] = {y, y, y + kCell};
            const int32_t ln[3] = {number(r - 1, c, 1), number(r, c, 1), number(r, c - 1, 1)};
            put_triangle(table, lx, ly, ln);
            const double ux[3] = {x + kCell, x + kCell, x}, uy[3] = {y, y + kCell, y + kCell};
            const int32_t un[3] = {number(r, c + 1, 0), number(r + 1, c, 0), number(r, c, 0)};
            put_triangle(table, ux, uy, un);
        }
}

void BM_DrawTriangleMesh(benchmark::State& state) {
    const auto dir = site_view::start("mesh");
    CNFNEU(int16_t{2});
    LVERWI();
    int16_t layer = kLayer;
    const int16_t table = MDVERW(int16_t{3}, int16_t{9}, layer, uint8_t{0});
    write_mesh(table);
    const double v1 = 9000.0, v2 = 11000.0;
    for (auto _ : state) {
        view(v1, v1, v2, v2);
        int16_t drawing = 1;
        const double drawn = seconds(1, [&] { LDR_DREIALL(drawing, layer); });
        int64_t records = 0;
        const double read = seconds(2, [&] {
            double box[4];
            LGR_MIMA(box);
            int16_t st = 0;
            LDR_DRE_I2MM(k0, box, st);
            const int16_t filter = LDR_DRE_FLT(int16_t{1}, k0);
            uint8_t buf[320];
            velk::addr32_t address = velk::to_addr(buf);
            int16_t mode = 1;
            int32_t n = 0, length = 0;
            uint8_t entry[10];
            while (TBX_DS_LES(mode, table, filter, n, address, int32_t{320}, length, velk::to_addr(entry)) == 0) {
                ++records;
                mode = 2;
            }
            LDR_DRE_I2MM(int16_t{1}, box, st);
        });
        view(0.0, 0.0, kSize, kSize);
        const double whole = seconds(3, [&] { LDR_DREIALL(drawing, layer); });
        state.counters["view_triangles"] = static_cast<double>(records);
        state.counters["view_drawn/s"] = static_cast<double>(records) / drawn;
        state.counters["view_read/s"] = static_cast<double>(records) / read;
        state.counters["whole_drawn/s"] = 2.0 * kSquares * kSquares / whole;
        state.counters["ratio_view"] = drawn / read;
    }
    tbx::tbx_reset();
    CNF_RESET();
    block::mdb_reset();
    sitelib::store_reset();
    site_view::finish(dir);
}
BENCHMARK(BM_DrawTriangleMesh)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
