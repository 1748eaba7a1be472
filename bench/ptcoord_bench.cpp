// bench-libs: _PTBASE
// Coordinate index: 1,000,000 random points over a 100 km square inserted
// one by one with PKFNEU, then 100,000 window searches of about 100 hits
// each (PKFAUS, PKFLES) and 100,000 nearest-point searches (PKFKSU). Beside
// them, in the same run, the same points and queries on an in-memory R-tree
// (Boost.Geometry's rtree, bulk loaded), when its headers are installed,
// and the windows on a std::map of 100 m grid cells (one lower_bound per
// row of cells the window meets, each point of those cells tested).
// Counters: seconds per phase for both, and our time over the R-tree's.
// Phases of the instruction counter: 1 our inserts, 2 our windows, 3 our
// nearest searches; 11 the grid's building, 12 its windows. One operation
// is one window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "block/heap.h"
#include "insn_phase.h"
#include "ptbase/coordindex.h"
#include "ptbase/records.h"
#include "ptbase/store.h"
#include "screen/registry.h"

#if __has_include(<boost/geometry/index/rtree.hpp>)
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
// Set only when the Boost header is found. Without it the rtree counters and the three ratios
// built on them are left out, and the grid is then the only check on the index's window hits.
#define PTCOORD_WITH_RTREE 1
#endif

namespace {

constexpr int32_t kPoints = 1000000;
constexpr int kQueries = 100000;
constexpr double kSide = 100000.0;
constexpr double kWindow = 1000.0;  // 10^6 m^2 at 10^-4 points per m^2: about 100 hits

struct Pt {
    double x, y;
};

// The peer: points listed by 100 m cell in a map ordered by row, then column.
class GridMap {
  public:
    struct Entry {
        double x, y;
        int32_t record;
    };
    // The cell's vector is created on first use, and points at equal coordinates stay separate
    // entries, so each of them counts as a hit.
    void add(double x, double y, int32_t record) { cells_[key(row(y), col(x))].push_back({x, y, record}); }
    // Counts the points inside the closed rectangle. A window from x 250 to 1250 meets columns 2
    // to 12, so 11 cells per row, and the outer cells also hold points beyond the edges.
    int64_t window(double x0, double y0, double x1, double y1) const {
        int64_t hits = 0;
        const int64_t c0 = col(x0), c1 = col(x1);
        for (int64_t r = row(y0), last = row(y1); r <= last; ++r) {
            // Keys of one row are contiguous in the map, so the cells from c0 to c1 form a single
            // range. Empty cells have no entry and cost nothing, and an empty row gives equal
            // iterators.
            const auto end = cells_.upper_bound(key(r, c1));
            // Each point is still tested, edges included, because a cell can lie only partly
            // inside the window.
            for (auto it = cells_.lower_bound(key(r, c0)); it != end; ++it)
                for (const Entry& e : it->second) hits += e.x >= x0 && e.x <= x1 && e.y >= y0 && e.y <= y1 ? 1 : 0;
        }
        return hits;
    }

  private:
    static constexpr double kCell = 100.0;
    // floor rather than a bare cast, which would round toward zero and put -50 and 50 into the
    // same cell 0.
    static int64_t row(double y) { return static_cast<int64_t>(std::floor(y / kCell)); }
    static int64_t col(double x) { return static_cast<int64_t>(std::floor(x / kCell)); }
    // Row in the upper 32 bits, column in the lower, so the map sorts by row first. Adding 2^20
    // keeps indices from -2^20 upward non-negative, so that unsigned order matches numeric order;
    // x 1234, y 250 gives row 2, column 12.
    static uint64_t key(int64_t r, int64_t c) {
        return (static_cast<uint64_t>(r + (1 << 20)) << 32) | static_cast<uint64_t>(c + (1 << 20));
    }
    std::map<uint64_t, std::vector<Entry>> cells_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the index and its peers one after the other in a single iteration, on the same arrays. The
// phases are timed by hand and reported as counters, since the benchmark's own time also covers
// the set-up and the peers.
void BM_CoordIndex(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "velk-ptcoord-bench";
    std::filesystem::create_directories(dir);
    // The database files are named without a folder below, so the working directory must be set
    // before they are removed or opened.
    std::filesystem::current_path(dir);
    (void)_HEAP_INI();  // -1: a heap made before serves as well
    // A fixed seed repeats the same data on each run. The three arrays draw from one generator, so
    // changing the order or size of one changes those after it.
    std::mt19937 rng(26);
    // Window corners stop at 99,000 so that each window lies wholly inside the square; one near
    // the edge would otherwise find fewer points.
    std::uniform_real_distribution<double> pos(0.0, kSide), corner(0.0, kSide - kWindow);
    std::vector<Pt> pts(kPoints), windows(kQueries), probes(kQueries);
    for (Pt& p : pts) p = {pos(rng), pos(rng)};
    for (Pt& w : windows) w = {corner(rng), corner(rng)};
    for (Pt& p : probes) p = {pos(rng), pos(rng)};

    for (auto _ : state) {
        // Each iteration starts without the files of an earlier run; a missing file is no error
        // here.
        std::filesystem::remove("velkx.pks");
        std::filesystem::remove("velkx.pkf");
        int16_t sflg = 0;
        const int16_t zero = 0, create = 1;
        // The names are padded with blanks to the 14 characters passed as their length. Success is
        // 0 here, while the header calls below return 1.
        if (PKS_AUFI(zero, "velkx.pks     ", 14, sflg) != 0 || PKF_AUF_W(create, "velkx.pkf     ", 14) != 0) {
            state.SkipWithError("database not opened");
            return;
        }
        ptbase::HD hd{};
        if (PKS_HD_LES(2, hd) != 1) {
            state.SkipWithError("header not read");
            return;
        }
        // The header is read first and written back whole, so its other fields keep their values.
        // kPoints is also the highest record number passed to PKFNEU.
        hd.npkt4 = kPoints;
        if (PKS_HD_SHR(2, hd) != 1) {
            state.SkipWithError("header not written");
            return;
        }

        auto start = std::chrono::steady_clock::now();
        bench_phase::begin(1);
        for (int32_t i = 0; i < kPoints; ++i) {
            if (PKFNEU(zero, pts[i].x, pts[i].y, zero, zero, i + 1) != 0) {
                state.SkipWithError("insert failed");
                return;
            }
        }
        bench_phase::end(1);
        const double insert_s = seconds_since(start);

        start = std::chrono::steady_clock::now();
        int64_t hits = 0;
        bench_phase::begin(2);
        for (const Pt& w : windows) {
            PKFAUS(w.x, w.y, w.x + kWindow, w.y + kWindow);
            // Declared inside the loop, so each window starts with fresh values for PKFLES. The
            // first nonzero return ends the window, whatever its cause; hits lost that way show up
            // in the comparison with the grid.
            int16_t mode = 1 | 32, flags = 0, code = 0;
            double x = 0, y = 0;
            int32_t rec = 0;
            while (PKFLES(mode, x, y, flags, code, rec) == 0) ++hits;
        }
        bench_phase::end(2);
        const double window_s = seconds_since(start);

        start = std::chrono::steady_clock::now();
        int64_t found = 0;
        bench_phase::begin(3);
        for (const Pt& p : probes) {
            // Set anew for each probe, to a value above the square's diagonal of about 141,421,
            // the farthest a point can be from a probe.
            float r = 1.0e6f;
            found += PKFKSU(p.x, p.y, r, zero) > 0 ? 1 : 0;
        }
        bench_phase::end(3);
        const double nearest_s = seconds_since(start);
        // Closed before the peers run, which need only the arrays in memory.
        PKF_ZU_W(zero, nullptr, 0);
        PKS_ZUI(zero);

        state.counters["index insert s"] = insert_s;
        state.counters["index windows s"] = window_s;
        state.counters["index nearest s"] = nearest_s;
        state.counters["hits per window"] = static_cast<double>(hits) / kQueries;
        benchmark::DoNotOptimize(found);

        GridMap grid;
        // Building the grid is counted in instructions but not timed; only its windows have a
        // seconds counter.
        bench_phase::counted(11, [&] {
            for (int32_t i = 0; i < kPoints; ++i) grid.add(pts[i].x, pts[i].y, i + 1);
        });
        start = std::chrono::steady_clock::now();
        int64_t grid_hits = 0;
        bench_phase::counted(12, [&] {
            for (const Pt& w : windows) grid_hits += grid.window(w.x, w.y, w.x + kWindow, w.y + kWindow);
        });
        const double grid_window_s = seconds_since(start);
        // Both counts include points on the window's edges, so they must be equal. A mismatch
        // marks the run as failed, but the code below still runs.
        if (grid_hits != hits) state.SkipWithError("the grid and the index disagree on the windows");
        state.counters["grid windows s"] = grid_window_s;
        state.counters["windows over grid"] = window_s / grid_window_s;

#ifdef PTCOORD_WITH_RTREE
        namespace bg = boost::geometry;
        namespace bgi = boost::geometry::index;
        using Point = bg::model::point<double, 2, bg::cs::cartesian>;
        using Box = bg::model::box<Point>;
        using Value = std::pair<Point, int32_t>;
        // The clock starts before the points are copied into values, so the R-tree's insert time
        // includes that conversion.
        start = std::chrono::steady_clock::now();
        std::vector<Value> values;
        values.reserve(kPoints);
        for (int32_t i = 0; i < kPoints; ++i) values.emplace_back(Point(pts[i].x, pts[i].y), i + 1);
        // The range constructor packs the whole tree at once, whereas the index took its points
        // singly; the insert ratio compares these two ways of building.
        bgi::rtree<Value, bgi::rstar<16>> tree(values.begin(), values.end());
        const double rt_insert_s = seconds_since(start);

        start = std::chrono::steady_clock::now();
        int64_t rt_hits = 0;
        std::vector<Value> out;
        for (const Pt& w : windows) {
            // clear keeps the vector's capacity, so later queries seldom allocate.
            out.clear();
            tree.query(bgi::intersects(Box(Point(w.x, w.y), Point(w.x + kWindow, w.y + kWindow))),
                       std::back_inserter(out));
            rt_hits += static_cast<int64_t>(out.size());
        }
        const double rt_window_s = seconds_since(start);

        start = std::chrono::steady_clock::now();
        int64_t rt_found = 0;
        for (const Pt& p : probes) {
            out.clear();
            // Asks for one neighbour, so each probe yields exactly one result from the filled
            // tree.
            tree.query(bgi::nearest(Point(p.x, p.y), 1), std::back_inserter(out));
            rt_found += static_cast<int64_t>(out.size());
        }
        const double rt_nearest_s = seconds_since(start);
        benchmark::DoNotOptimize(rt_found);
        if (rt_hits != hits) state.SkipWithError("the two trees disagree on the windows");

        state.counters["rtree insert s"] = rt_insert_s;
        state.counters["rtree windows s"] = rt_window_s;
        state.counters["rtree nearest s"] = rt_nearest_s;
        // Above 1 the index is slower: 2.0 means it took twice the R-tree's time.
        state.counters["insert ratio"] = insert_s / rt_insert_s;
        state.counters["windows ratio"] = window_s / rt_window_s;
        state.counters["nearest ratio"] = nearest_s / rt_nearest_s;
#endif
    }
    std::filesystem::remove("velkx.pks");
    std::filesystem::remove("velkx.pkf");
}
BENCHMARK(BM_CoordIndex)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
