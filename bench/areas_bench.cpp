// bench-libs: _FLAECHE _SITELIB _PTBASE _MESH
// Areas: the redraw of 1,000 areas of 5 hatched partial areas each
// (FLB_ZEI_ALL with the file opened and closed as at a site-plan redraw;
// the partial areas are target circles, the hatch and outline go to a
// counting hook, so the figure is the library's own work), and the area
// computation of a 100,000-point line against a plain shoelace loop over
// the same points (ratio_compute, aim 2 or less). Phases for the
// instruction counter (../shared/tools/insncount): 1 a redraw, 2 the
// computation, 3 the shoelace loop, 4 the area sum alone, 5 the batch
// computation of an area of 10 partial areas over a stored 1,000-point
// line, 6 the single computation of one of those partial areas (500 areas
// timed for ratio_batch, aim 1.5 or less; the first ten counted).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../areas/src/compute.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/menuflag.h"
#include "flaeche/parts.h"
#include "flaeche/runs.h"
#include "mesh/tables.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "velk/cnf.h"
#include "insn_phase.h"
#include "velk/le.h"

namespace {

const int16_t k0 = 0;
// The sum runs on through all iterations and is not set back in between; BM_RedrawAreas divides it
// by the iteration count to get the points of one redraw.
int64_t g_points = 0;
void count(char, int16_t, const double*, int32_t n, float, double) { g_points += n; }

// Sets up the heap and makes a temporary folder current, so that relative names such as
// FLB_DAT.TBX end up there. The process id keeps parallel runs apart. The destructor leaves the
// folder before deleting it.
struct Folder {
    Folder() {
        _HEAP_INI();
        old = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() / ("areas_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~Folder() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path old, dir;
};

// Works from the inside out: the partial areas of an area are collected in a table, and storing
// that table yields a key, which goes into the area's name record. The table of names can be
// written only after the loop, when the keys of all areas are known.
void make_areas(int areas, int parts_each) {
    const int16_t t = FLB_TBX_NEU(k0, "FLB_DAT.TBX", 11, k0);
    const int16_t names = STB_NEU(k0, "", 0, int16_t{400}, int16_t{3}, int16_t{14}, k0, k0);
    for (int a = 0; a < areas; ++a) {
        const int16_t parts = FLB_TFSTB_LES(k0, t, k0);
        for (int p = 0; p < parts_each; ++p) {
            uint8_t r[400] = {};
            velk::set_field(reinterpret_cast<char*>(r), 14, "T" + std::to_string(p));
            velk::put_le16(r + 14, 1);
            // The values depend on a and p, so the partial areas differ from one another: area 2,
            // part 3 gets 403, 200 and 150.
            velk::put_f64(r + 36, 400.0 + p);
            velk::put_f64(r + 290, 100.0 * a);
            velk::put_f64(r + 298, 50.0 * p);
            STB_SHR(parts, k0, velk::to_addr(r));
        }
        const int16_t key = FLB_TFSTB_SHR(k0, t, k0, parts);
        // The table is closed once its contents are stored; otherwise one would stay open for each
        // of the 1,000 areas.
        STB_ZU(k0, parts);
        uint8_t r[400] = {};
        char name[16];
        // Five digits with leading zeros give names of equal length, F00000 to F00999, so their
        // alphabetical order is also their numerical order.
        std::snprintf(name, sizeof name, "F%05d", a);
        velk::set_field(reinterpret_cast<char*>(r), 14, name);
        velk::put_le16(r + 286, 1);
        velk::put_le16(r + 288, static_cast<uint16_t>(key));
        STB_SHR(names, k0, velk::to_addr(r));
    }
    FLB_FLSTB_SHR(k0, t, names);
    STB_ZU(k0, names);
    FLB_TBX_ZU(k0, t, "FLB_DAT.TBX", 11);
}

void BM_RedrawAreas(benchmark::State& state) {
    Folder folder;
    make_areas(1000, 5);
    flaeche::set_paint_hook(count);
    uint8_t on = 1;
    FLB_MEN_FLG(int16_t{2}, on);
    for (auto _ : state) {
        bench_phase::begin(1);
        FLB_ZEI_ALL(k0);
        bench_phase::end(1);
    }
    // The hook is global to the library, so it is removed here to keep later benchmarks from being
    // counted.
    flaeche::set_paint_hook(nullptr);
    state.counters["points"] = static_cast<double>(g_points) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RedrawAreas)->Unit(benchmark::kMillisecond)->Iterations(3);

// Points run clockwise because the angle is negative, with the radius alternating between 105 and
// 100. With an even n the alternation also holds across the seam from the last point to the first.
// The result holds x and y in turn, two values per point.
std::vector<double> star(int n) {
    std::vector<double> xy;
    for (int i = 0; i < n; ++i) {
        const double phi = -2.0 * M_PI * i / n;
        const double r = 100.0 + (i % 2 == 0 ? 5.0 : 0.0);
        xy.push_back(r * std::cos(phi));
        xy.push_back(r * std::sin(phi));
    }
    return xy;
}

// Sums the trapezoids between each edge and the x axis, which makes a clockwise outline positive.
// For the unit square (0,0), (0,1), (1,1), (1,0) only the second edge counts, with 1 x 2 = 2, and
// half of that is the area 1. An empty list gives 0.
double shoelace(const std::vector<double>& xy) {
    const size_t n = xy.size() / 2;
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // The last point is joined to the first, so the outline must not repeat its starting point
        // to be closed.
        const size_t j = (i + 1) % n;
        s += (xy[2 * j] - xy[2 * i]) * (xy[2 * j + 1] + xy[2 * i + 1]);
    }
    return s / 2.0;
}

void BM_ComputeLine(benchmark::State& state) {
    _HEAP_INI();
    constexpr int kPoints = 100000;
    const std::vector<double> pts = star(kPoints);
    std::vector<flaeche::Element> elements(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        elements[static_cast<size_t>(i)].has_point = true;
        // Point numbers count from 1 while vertex is an index from 0, so point 1 goes with vertex
        // 0.
        elements[static_cast<size_t>(i)].point = i + 1;
        elements[static_cast<size_t>(i)].vertex = i;
    }
    const int16_t rounding[6] = {9, 9, 9, 1, 1, 1};
    double ours = 0.0, plain = 0.0, area = 0.0;
    for (auto _ : state) {
        // The computation gets a fresh copy in each iteration, made before the clock starts so
        // that copying 100,000 points does not count.
        std::vector<double> xy = pts;
        int16_t points = 0;
        flaeche::Results r;
        auto t0 = std::chrono::steady_clock::now();
        bench_phase::begin(2);
        flaeche::compute_line(rounding, elements, xy, false, nullptr, points, r);
        bench_phase::end(2);
        auto t1 = std::chrono::steady_clock::now();
        // The point list is closed between the two measurements, so its release is charged neither
        // to the computation nor to the shoelace loop.
        STB_ZU(k0, points);
        auto t2 = std::chrono::steady_clock::now();
        bench_phase::begin(3);
        area = shoelace(xy);
        bench_phase::end(3);
        auto t3 = std::chrono::steady_clock::now();
        // Without this use of the result the compiler could drop the shoelace loop, and the ratio
        // would compare against nothing.
        benchmark::DoNotOptimize(area);
        ours += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t3 - t2).count();
    }
    // Both times are summed over the iterations before dividing, so longer iterations weigh more
    // than they would in a mean of ratios. A peer time of zero gives 0 instead of a division by
    // zero.
    state.counters["ratio_compute"] = plain > 0.0 ? ours / plain : 0.0;
}
BENCHMARK(BM_ComputeLine)->Unit(benchmark::kMillisecond)->Iterations(3);

// The area sum alone (with the arc handling), without the point list.
void BM_AreaSum(benchmark::State& state) {
    constexpr int kPoints = 100000;
    const std::vector<double> xy = star(kPoints);
    std::vector<flaeche::Element> elements(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        elements[static_cast<size_t>(i)].has_point = true;
        elements[static_cast<size_t>(i)].vertex = i;
    }
    double ours = 0.0, plain = 0.0, area = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bench_phase::begin(4);
        flaeche::polygon_area(elements, xy, area);
        bench_phase::end(4);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(area);
        // The plain loop has phase 3 here as in BM_ComputeLine, so running both benchmarks under
        // the counter adds their loops together.
        bench_phase::begin(3);
        area = shoelace(xy);
        bench_phase::end(3);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(area);
        ours += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio_sum"] = plain > 0.0 ? ours / plain : 0.0;
}
BENCHMARK(BM_AreaSum)->Unit(benchmark::kMillisecond)->Iterations(20);

// A closed line of 1,000 points on a circle, stored in layer 1 with its
// points in the point database: its definition reference.
bool store_line(uint8_t ref[4]) {
    // The block area and the point database must be ready before points can be stored, and the
    // points before the line that refers to them. The first step that fails ends the function with
    // false, and the caller then skips the benchmark.
    if (_BLKINI(int16_t{0}) != 0 || CNFNEU(int16_t{2}) != 0) return false;
    sitelib::store_reset();
    mesh::tables_reset();
    if (PDB_AUF(int16_t{0}) != 0) return false;
    int16_t layer = 1;
    const uint8_t none = 0;
    const int16_t definitions = MDVERW(int16_t{1}, int16_t{1}, layer, none);
    // The variable is set again so that the second call also starts from layer 1, whatever the
    // first call leaves in it.
    layer = 1;
    const int16_t polygons = MDVERW(int16_t{1}, int16_t{101}, layer, none);
    if (definitions <= 0 || polygons <= 0) return false;
    auto work = std::make_unique<sitelib::LineWork>();
    std::memset(work.get(), 0, sizeof(sitelib::LineWork));
    work->words[1] = 6;
    work->words[2] = 7;
    // Positions count from 1, hence the - 1 at each access. Each point takes three words, so 1,000
    // points move the position from 6 to 3006. The closing zero then goes into words[3005] and the
    // word count is 3006.
    int32_t at = 6;
    for (int i = 0; i < sitelib::kLineElements; ++i) {
        ptbase::PKT_SATZ p{};
        PDB_PINI(k0, p);
        char number[17];
        // The letter and a left-aligned field of 15 make exactly 16 characters, filled with
        // blanks. The seventeenth byte is only for the terminator, which is not copied into the
        // record.
        std::snprintf(number, sizeof number, "B%-15d", i + 1);
        std::memcpy(p.number, number, 16);
        const double phi = -2.0 * M_PI * i / sitelib::kLineElements;
        p.easting = 100.0 * std::cos(phi);
        p.northing = 100.0 * std::sin(phi);
        const int32_t point = PDB_PNEU(k0, int16_t{0x0011}, p);
        if (point <= 0) return false;
        int16_t code = 0;
        KPOLYE(code, int16_t{1}, int16_t{1}, k0, k0, k0);
        work->words[at++ - 1] = code;
        // The 32-bit point number is split into two words, the lower half first: 70000 becomes
        // 4464 and 1, since 65536 + 4464 = 70000.
        work->words[at++ - 1] = static_cast<int16_t>(point & 0xFFFF);
        work->words[at++ - 1] = static_cast<int16_t>(static_cast<uint32_t>(point) >> 16);
    }
    work->words[at - 1] = 0;
    work->word_count = static_cast<int16_t>(at);
    sitelib::PolygonHeader header{};
    header.file = polygons;
    std::vector<double> pts(2 * sitelib::kPolygonBufferPoints, 0.0);
    int16_t record = 0;
    if (PDEF_SHR_WC(k0, definitions, record, *work, header, pts.data(), int16_t{5}) != 0) return false;
    // The reference is the record number in two bytes, low byte first, followed by two bytes of 1.
    // BM_BatchAreas copies these four bytes unchanged into its partial areas.
    velk::put_le16(ref, static_cast<uint16_t>(record));
    ref[2] = 1;
    ref[3] = 1;
    return true;
}

void BM_BatchAreas(benchmark::State& state) {
    constexpr int kAreas = 500, kParts = 10;
    // The instruction counter sums a phase in 31 bits: the first ten areas
    // are counted, each as one phase 5, their partial areas each as one
    // phase 6.
    constexpr size_t kCounted = 10;
    // This has to come before store_line, which needs the heap and creates its data in the current
    // folder.
    Folder folder;
    uint8_t ref[4] = {};
    if (!store_line(ref)) {
        state.SkipWithError("the line could not be stored");
        return;
    }
    int16_t none[6] = {9, 9, 9, 1, 1, 1};
    FLB_Z_RUND(int16_t{2}, none);
    const int16_t file = FLB_TBX_NEU(k0, "FLB_DAT.TBX", 11, k0);
    std::vector<std::vector<uint8_t>> areas;
    for (int a = 0; a < kAreas; ++a) {
        const int16_t parts = FLB_TFSTB_LES(k0, file, k0);
        for (int p = 0; p < kParts; ++p) {
            uint8_t r[400] = {};
            velk::set_field(reinterpret_cast<char*>(r), 14, "T" + std::to_string(p));
            velk::put_le16(r + 14, 1);
            velk::put_le16(r + 16, 1);
            velk::put_le16(r + 286, 1);
            // All partial areas refer to the same stored line, so each costs the same work and the
            // batch and the single calls can be compared directly.
            std::memcpy(r + 322, ref, 4);
            STB_SHR(parts, k0, velk::to_addr(r));
        }
        std::vector<uint8_t> area(400, 0);
        // The key sits at byte 288 as in make_areas, but these records stay in memory and are
        // passed directly to the computation instead of being written to a table of names.
        velk::put_le16(&area[288], static_cast<uint16_t>(FLB_TFSTB_SHR(k0, file, k0, parts)));
        STB_ZU(k0, parts);
        areas.push_back(area);
    }
    double batch = 0.0, single = 0.0, total = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (size_t a = 0; a < areas.size(); ++a) {
            if (a < kCounted) bench_phase::begin(5);
            int16_t work = 0, computation = 0, st = 0;
            double sum = 0, reduced = 0;
            // The two calls belong together: work and computation are filled in between them and
            // must keep their values until the second call. The sum is added to the total after
            // the first call only.
            FLB_FL_SUMME(int16_t{1}, int16_t{2}, file, areas[a].data(), work, computation, sum, reduced, st);
            total += sum;
            FLB_FL_SUMME(int16_t{2}, int16_t{2}, file, areas[a].data(), work, computation, sum, reduced, st);
            if (a < kCounted) bench_phase::end(5);
        }
        auto t1 = std::chrono::steady_clock::now();
        // 500 x 10 = 5,000 single calls match the number of partial areas in the batch. The first
        // 100 of them are counted, the same amount of work as the ten counted areas.
        for (int i = 0; i < kAreas * kParts; ++i) {
            const bool counted = i < static_cast<int>(kCounted) * kParts;
            if (counted) bench_phase::begin(6);
            int16_t points = 0, sign = 0, st = 0;
            double a = 0, red = 0, per = 0, slope = 0;
            FLB_TF_FLAECHE(k0, ref, none, points, int16_t{1}, sign, a, red, per, slope, st);
            // Each call can return a point list of its own, which is closed at once so that 5,000
            // of them do not pile up. A value of 0 means there is nothing to close. The closing is
            // part of the measured time.
            if (points > 0) STB_ZU(k0, points);
            total += a;
            if (counted) bench_phase::end(6);
        }
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(total);
        batch += std::chrono::duration<double>(t1 - t0).count();
        single += std::chrono::duration<double>(t2 - t1).count();
    }
    FLB_TBX_ZU(k0, file, "FLB_DAT.TBX", 11);
    PDB_ZU(k0);
    state.counters["ratio_batch"] = single > 0.0 ? batch / single : 0.0;
}
BENCHMARK(BM_BatchAreas)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
