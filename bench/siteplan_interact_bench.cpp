// bench-libs: _SITELIB _PTBASE _ALNBASE _CAD _BLOCK _VELK _SCREEN
// Point marking on 1,000,000 points spread over 10 x 10 km, seen in a
// 300 m view: "alle" (every flag word, then the view redrawn), "Nr-Maske"
// with "1?????" (the 111,111 numbers of one to six digits starting with 1:
// "?" takes a blank too) and a corridor
// of 20 m along a 2 km alignment (straight, arc, straight), each against a
// bare walk of the coordinate index setting the same flags (for the
// corridor the offset test done by plain geometry). Counters: each
// function over its walk (aim 2 or less) and the points it changed.
// Phases for the instruction counter (../shared/tools/insncount): 1
// "alle", 2 its walk, 3 "Nr-Maske", 4 its walk, 5 the corridor, 6 its walk.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "alnbase/ax.h"
#include "cad/cad.h"
#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "site_view.h"
#include "sitelib/corridor.h"
#include "sitelib/files.h"
#include "sitelib/marks.h"
#include "sitelib/pmark.h"
#include "sitelib/settings.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

constexpr double kSize = 10000.0;
constexpr int32_t kPoints = 1000000;
const int16_t k0 = 0;

using site_view::seconds;

void write_points(std::mt19937& rng) {
    std::uniform_real_distribution<double> at(0.0, kSize);
    PDB_AUF(k0);
    ptbase::PKT_SATZ p{};
    PDB_PINI(k0, p);
    for (int32_t i = 1; i <= kPoints; ++i) {
        std::string number = std::to_string(i);
        number.resize(16, ' ');
        std::memcpy(p.number, number.data(), 16);
        p.easting = at(rng);
        p.northing = at(rng);
        PDB_PNEU(k0, int16_t{0x0131}, p);
    }
}

using Record = std::array<uint8_t, 114>;

Record main_point(int16_t type, double station, double e, double n, double dir, double radius, double length,
                  double end_dir) {
    Record r{};
    velk::put_le16(r.data(), static_cast<uint16_t>(type));
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[24], length);
    velk::put_f64(&r[32], e);
    velk::put_f64(&r[40], n);
    velk::put_f64(&r[48], radius);
    velk::put_f64(&r[76], dir);
    velk::put_f64(&r[84], end_dir);
    return r;
}

// 800 m east from (4000, 5000), a left arc of radius 1000 over 400 m, 800 m
// on: alignment 1.
struct Alignment {
    double e0 = 4000, n0 = 5000, e1 = 4800, n1 = 5000, ce = 4800, cn = 6000, radius = 1000, turn = 0.4;
    double e2 = 0, n2 = 0, e3 = 0, n3 = 0;
    Alignment() {
        e2 = ce + radius * std::sin(turn);
        n2 = cn - radius * std::cos(turn);
        e3 = e2 + 800 * std::cos(turn);
        n3 = n2 + 800 * std::sin(turn);
    }
    void write() const {
        AX_INI(k0);
        int16_t c = 0;
        const int16_t h = AX_NEU(k0, int16_t{1}, c);
        const Record points[] = {
            main_point(0, 0, e0, n0, 0, 0, 800, 0), main_point(1, 800, e1, n1, 0, -radius, 400, turn),
            main_point(0, 1200, e2, n2, turn, 0, 800, turn), main_point(13, 2000, e3, n3, turn, 0, 0, turn)};
        for (const Record& r : points) AX_HPWR(k0, h, r.data());
        AX_ZU(k0, h);
    }
    // The point within `half` of the axis, between its ends.
    bool near(double x, double y, double half) const {
        const auto straight = [&](double ax, double ay, double bx, double by) {
            const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
            const double t = ((x - ax) * dx + (y - ay) * dy) / len, o = ((x - ax) * dy - (y - ay) * dx) / len;
            return t >= 0 && t <= len && std::fabs(o) <= half;
        };
        if (straight(e0, n0, e1, n1) || straight(e2, n2, e3, n3)) return true;
        const double a = std::atan2(x - ce, -(y - cn));
        return a >= 0 && a <= turn && std::fabs(std::hypot(x - ce, y - cn) - radius) <= half;
    }
};

// Walks the points of a window whose mark differs from `mark` and sets the
// flag word where `take` says so; the number set.
template <typename Take>
int64_t walk_window(double x1, double y1, double x2, double y2, Take&& take) {
    PKFMSK(int16_t{1}, k0);
    PKFAUS(x1, y1, x2, y2);
    int16_t mode = 49, flags = 0, code = 0;
    double x = 0, y = 0;
    int32_t record = 0;
    int64_t set = 0;
    while (PKFLES(mode, x, y, flags, code, record) == 0) {
        mode = 50;
        if (!take(x, y, record)) continue;
        if (PKFLAG(int16_t{10}, int16_t{1}) < 0) break;  // as the corridor: a refused mark ends it
        ++set;
    }
    return set;
}

void BM_PointMarking(benchmark::State& state) {
    const auto dir = site_view::start("siteinteract");
    CNFNEU(int16_t{2});
    LVERWI();
    std::mt19937 rng(82);
    write_points(rng);
    const Alignment alignment;
    alignment.write();
    int16_t general = 3;
    LAG_GFLAG(int16_t{2}, general);
    const double cx = 5000.0, cy = 5000.0;
    site_view::view(cx - 150.0, cy - 150.0, cx + 150.0, cy + 150.0);
    char mask[16];
    std::memset(mask, ' ', sizeof mask);
    std::memcpy(mask, "1?????", 6);
    for (auto _ : state) {
        PKFLGA(int16_t{11}, k0);
        const double all = seconds(1, [] { sitelib::pmark_all(true); });
        PKFLGA(int16_t{11}, k0);
        const double all_walk = seconds(2, [&] {
            PKFLGA(int16_t{12}, int16_t{1});
            walk_window(cx - 150.0, cy - 150.0, cx + 150.0, cy + 150.0, [](double, double, int32_t) { return false; });
        });

        PKFLGA(int16_t{11}, k0);
        const double masked = seconds(3, [&] { sitelib::pmark_number_mask(true, mask); });
        int16_t status = 0;
        const int32_t marked_by_mask = ANZMRKP(status);
        PKFLGA(int16_t{11}, k0);
        const double mask_walk = seconds(4, [&] {
            PKFMSK(int16_t{1}, k0);
            int16_t mode = 17, flags = 0, code = 0;
            double x = 0, y = 0;
            int32_t record = 0;
            while (PKFLES(mode, x, y, flags, code, record) == 0) {
                mode = 18;
                char number[16];
                int16_t status = 0;
                PKTNRA(k0, record, number, 16, status);
                bool match = status == 0;
                for (int i = 0; i < 16 && match; ++i) match = mask[i] == '?' || mask[i] == number[i];
                if (match && PKFLAG(int16_t{13}, int16_t{1}) < 0) break;  // as the menu: a refused mark ends it
            }
        });

        PKFLGA(int16_t{11}, k0);
        int16_t corridor_result = -1;
        const double corridor =
            seconds(5, [&] { corridor_result = KORR_MARK(uint8_t{1}, int16_t{1}, 0.0, 2000.0, -10.0, 10.0); });
        const int32_t marked_in_corridor = ANZMRKP(status);
        PKFLGA(int16_t{11}, k0);
        int64_t walked_in_corridor = 0;
        const double corridor_walk = seconds(6, [&] {
            const auto take = [&](double x, double y, int32_t) { return alignment.near(x, y, 10.0); };
            walked_in_corridor += walk_window(3990, 4990, 4810, 5010, take);
            walked_in_corridor += walk_window(4790, 4990, alignment.e2 + 10, alignment.n2 + 10, take);
            walked_in_corridor +=
                walk_window(alignment.e2 - 10, alignment.n2 - 10, alignment.e3 + 10, alignment.n3 + 10, take);
        });
        state.counters["ratio_all"] = all / all_walk;
        state.counters["ratio_mask"] = masked / mask_walk;
        state.counters["mask_marked"] = marked_by_mask;
        state.counters["ratio_corridor"] = corridor / corridor_walk;
        state.counters["corridor_result"] = corridor_result;
        state.counters["corridor_marked"] = marked_in_corridor;
        state.counters["corridor_walked"] = static_cast<double>(walked_in_corridor);
    }
    AX_END(k0);
    CNF_RESET();
    sitelib::store_reset();
    site_view::finish(dir);
}
BENCHMARK(BM_PointMarking)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
