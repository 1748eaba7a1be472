// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX _ALNBASE
// Alignment geometry on alignments of about 1000 elements mixing
// straights, arcs, clothoids and the transition kinds with given curvature
// laws: AX_XY at stations walked in order and at random stations (items are
// evaluations), and ANRECH projecting 10,000 points lying up to 5 m beside
// the alignment (items are points).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../alignment/alnbase/tests/aln_gen.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "velk/texts.h"

namespace {

namespace stdfs = std::filesystem;

// A project folder with alignment 1 written from `groups` curve groups
// (about 4.6 elements each), opened for reading.
class Project {
  public:
    // The seed comes from the group count, so a given count yields the same alignment each time.
    // The folder name takes the first number from the same generator before the elements are
    // drawn; dropping that draw would change the geometry and with it the timings.
    explicit Project(int groups) {
        std::mt19937 rng(1000 + static_cast<unsigned>(groups));
        root_ = stdfs::temp_directory_path() / ("alignment_bench_" + std::to_string(rng()));
        stdfs::create_directories(root_ / "PROJ");
        old_ = stdfs::current_path();
        // The project folder has to be current before the alignment is written, since the calls
        // below name no folder.
        stdfs::current_path(root_ / "PROJ");
        velk::texts::set_protocol_writer([](std::string_view) {});
        filesys::reset_state();
        alnbase::reset();
        AX_INI(int16_t{0});
        alignment = aln_gen::build(aln_gen::random_elements(rng, groups), {0, 10000, 20000, 0.7});
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, int16_t{1}, c);
        for (const auto& r : alignment.records) AX_HPWR(int16_t{0}, h, r.data());
        AX_ZU(int16_t{0}, h);
        // The records go in through the handle from AX_NEU, which is closed before the alignment
        // is opened again. The measurements use this second handle.
        handle = AX_AUF(int16_t{0}, int16_t{1});
    }
    ~Project() {
        AX_END(int16_t{0});
        alnbase::reset();
        filesys::reset_state();
        plat::files_reset();
        velk::texts::set_protocol_writer(nullptr);
        // The old folder becomes current again before the project folder is deleted. The
        // error_code overload keeps a failed deletion from throwing out of the destructor.
        stdfs::current_path(old_);
        std::error_code ec;
        stdfs::remove_all(root_, ec);
    }
    double length() const { return alignment.starts.back().station; }

    aln_gen::Alignment alignment;
    int16_t handle = 0;

  private:
    stdfs::path root_, old_;
};

void BM_AxXySequential(benchmark::State& state) {
    Project p(static_cast<int>(state.range(0)));
    const double step = p.length() / 20000;
    aln_gen::Record r{};
    double s = 0;
    for (auto _ : state) {
        s += step;
        // One pass takes about 20,000 steps. The step is added before this check, so the walk
        // begins one step in and station 0 comes up only after a wrap.
        if (s > p.length()) s = 0;
        double at = s;
        benchmark::DoNotOptimize(AX_XY(int16_t{0}, p.handle, at, r.data()));
    }
    state.counters["elements"] = static_cast<double>(p.alignment.elements.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AxXySequential)->Arg(217);

void BM_AxXyRandom(benchmark::State& state) {
    Project p(static_cast<int>(state.range(0)));
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, p.length());
    std::vector<double> stations(4096);
    for (double& s : stations) s = u(rng);
    aln_gen::Record r{};
    size_t i = 0;
    for (auto _ : state) {
        // Masking wraps the index because 4096 is a power of two: after 4095 comes 4096 & 4095 =
        // 0. The stations are drawn beforehand, which keeps the random generator out of the
        // timing.
        double at = stations[i++ & 4095];
        benchmark::DoNotOptimize(AX_XY(int16_t{0}, p.handle, at, r.data()));
    }
    state.counters["elements"] = static_cast<double>(p.alignment.elements.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AxXyRandom)->Arg(217);

void BM_Anrech10000Points(benchmark::State& state) {
    Project p(static_cast<int>(state.range(0)));
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0.5, p.length() - 0.5), side(-5, 5);
    struct Point {
        double e, n;
    };
    std::vector<Point> points;
    for (int i = 0; i < 10000; ++i) {
        aln_gen::Record r{};
        double s = u(rng);
        AX_XY(int16_t{0}, p.handle, s, r.data());
        const double o = side(rng), e = velk::get_f64(&r[32]), n = velk::get_f64(&r[40]), d = velk::get_f64(&r[76]);
        // The point is moved at right angles to the direction d, counted anticlockwise from east.
        // With d = 0 and o = 5 it becomes (e, n - 5), so positive offsets lie to the right.
        points.push_back({e + o * std::sin(d), n - o * std::cos(d)});
    }
    int failed = 0;
    for (auto _ : state) {
        for (const Point& q : points) {
            double st = 0, e = 0, n = 0, r = 0, par = 0, dir = 0, off = 0;
            int16_t status = 0;
            ANRECH(int16_t{0}, int16_t{30}, 10.0, q.e, q.n, int16_t{1}, 0.0, st, e, n, r, par, dir, off, status);
            failed += status != 0;
        }
    }
    state.counters["elements"] = static_cast<double>(p.alignment.elements.size());
    state.counters["not_found"] = failed;
    state.SetItemsProcessed(state.iterations() * 10000);
}
// At about 4.6 elements per group, 11 groups give some 50 elements and 217 about 1000. A single
// iteration already projects 10,000 points, so not_found is a count out of 10,000.
BENCHMARK(BM_Anrech10000Points)->Arg(11)->Arg(217)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
