// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX _ALNBASE _ALNDRAW _WEICHE
// Redrawing 300 alignments of 50 elements (straights and arcs) with 100
// parallels and main-point labels on the headless screen, over the full
// view and zoomed in, against drawing the same chords with LGR_LINIE alone.
// Items are redraws.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "gfxkit/gfxkit.h"
#include "headless_site.h"
#include "insn_phase.h"
#include "platform/display.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace {

constexpr int kAlignments = 300, kElements = 50, kParallels = 100;

class Project {
  public:
    // The screen member is constructed before this body runs and destroyed after the destructor's
    // body, so it exists for the whole life of the alignments and the drawing state. The
    // destructor undoes the steps in reverse order.
    Project() : screen_("alndraw") {
        alnbase::reset();
        AX_INI(int16_t{0});
        alndraw::reset();
        build();
        LGR_INI(int16_t{0});
    }
    ~Project() {
        LGR_END(int16_t{0});
        alndraw::reset();
        AX_END(int16_t{0});
        alnbase::reset();
    }
    static void view(float size) { GRFAUS(int16_t{0}, 0.f, 0.f, size, size); }

  private:
    // Alignment i runs east from (0, 10 i) in 20 m elements, every other an
    // arc of radius 400 turning alternately right and left.
    static void build() {
        for (int i = 1; i <= kAlignments; ++i) {
            double e = 0, n = 10.0 * i, dir = 0, s = 0;
            int16_t c = 0;
            const int16_t h = AX_NEU(int16_t{0}, static_cast<int16_t>(i), c);
            // The loop runs to kElements inclusive and writes 51 records: 50 elements and a
            // closing one with code 13 at station 50 x 20 = 1000.
            for (int k = 0; k <= kElements; ++k) {
                std::array<uint8_t, 114> r{};
                const bool arc = k % 2 == 1 && k < kElements;
                // Arcs sit at odd k, and k / 2 alternates their sign: k = 1 gives 400, k = 3 gives
                // -400, k = 5 gives 400 again. The code -1 is stored as its 16-bit pattern.
                const double radius = arc ? ((k / 2) % 2 == 0 ? 400.0 : -400.0) : 0.0;
                velk::put_le16(r.data(),
                               static_cast<uint16_t>(k == kElements ? 13 : (arc ? (radius > 0 ? 1 : -1) : 0)));
                velk::put_f64(&r[8], s);
                velk::put_f64(&r[32], e);
                velk::put_f64(&r[40], n);
                velk::put_f64(&r[48], radius);
                velk::put_f64(&r[76], dir);
                AX_HPWR(int16_t{0}, h, r.data());
                const double len = 20;
                if (arc) {
                    // A positive radius turns clockwise: 20 m at 400 gives -0.05 rad. The end
                    // point lies along the chord, which points half the turn away from the start
                    // direction and is 800 x sin(0.025) = 19.998 m long. A negative radius makes
                    // the chord negative too, hence the fabs below.
                    const double turn = -len / radius;
                    const double chord = 2 * radius * std::sin(std::fabs(turn) / 2);
                    e += std::fabs(chord) * std::cos(dir + turn / 2);
                    n += std::fabs(chord) * std::sin(dir + turn / 2);
                    // Two successive arcs cancel, so the heading only alternates between 0 and
                    // -0.05 and the alignment keeps running roughly east.
                    dir += turn;
                } else {
                    e += len * std::cos(dir);
                    n += len * std::sin(dir);
                }
                s += len;
            }
            AX_ZU(int16_t{0}, h);
            AX_BFLAG(int16_t{1}, static_cast<int16_t>(i), int16_t{1});
            AX_BFLAG(int16_t{1}, static_cast<int16_t>(i), int16_t{2});
        }
        for (int p = 0; p < kParallels; ++p) {
            // The numbers run 1, 4, 7 and so on up to 298, with the offset switching between 3 and
            // -3.
            int16_t number = static_cast<int16_t>(1 + p * 3);
            float offset = p % 2 == 0 ? 3.0f : -3.0f;
            ZEITAB(int16_t{0}, number, offset);
        }
        for (int16_t bit : {0, 1, 2}) AXZ_FLAG(int16_t{1}, bit);
    }

    headless_site::Screen screen_;
};

// Phases for the instruction counter: 1 + 2 x (0 full, 1 zoomed) one
// redraw, 2 + 2 x ... the chords alone.
void redraw(benchmark::State& state, float size) {
    Project p;
    Project::view(size);
    // The view size alone selects the phase, with 1000 as the dividing line between full and
    // zoomed. chords_only uses the same limit, so a new size falls into one of the two pairs.
    const long phase = size > 1000 ? 1 : 3;
    for (auto _ : state) bench_phase::counted(phase, [] { AXALL(); });
    state.SetItemsProcessed(state.iterations());
}

void chords_only(benchmark::State& state, float size) {
    Project p;
    Project::view(size);
    // The segment store is shared between benchmarks and has to be emptied first, or chords
    // recorded for another view would be drawn as well.
    headless_site::segments().clear();
    cad::set_draw_recorder(headless_site::keep_segments);
    AXALL();
    // The recorder is taken off before the timed loop so that replaying the chords does not record
    // them again. The copy below keeps the list independent of the shared store.
    cad::set_draw_recorder(nullptr);
    const std::vector<double> c = headless_site::segments();
    state.counters["segments"] = static_cast<double>(c.size() / 4);
    const long phase = size > 1000 ? 2 : 4;
    for (auto _ : state)
        bench_phase::counted(phase, [&c] {
            // Each chord takes four values, two for either end. The test on i + 3 stops before an
            // incomplete group and also handles an empty list.
            for (size_t i = 0; i + 3 < c.size(); i += 4) LGR_LINIE(c[i], c[i + 1], c[i + 2], c[i + 3]);
        });
    state.SetItemsProcessed(state.iterations());
}

// A size of 3100 exceeds both the highest starting northing, 300 x 10 = 3000, and the alignment
// length of 1000. A size of 200 reaches only the starts of the first 20 alignments and about ten
// elements of each.
void BM_AxallFullView(benchmark::State& state) { redraw(state, 3100.f); }
void BM_ChordsFullView(benchmark::State& state) { chords_only(state, 3100.f); }
void BM_AxallZoomed(benchmark::State& state) { redraw(state, 200.f); }
void BM_ChordsZoomed(benchmark::State& state) { chords_only(state, 200.f); }
BENCHMARK(BM_AxallFullView)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ChordsFullView)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AxallZoomed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChordsZoomed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
