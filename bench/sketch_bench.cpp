// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX _SURVEY
// Drawing 10,000 sketch elements, each a line of two pieces with a tick and
// a triangle, against drawing their end pieces with LGR_LINIE alone. Items
// are drawings of the whole set.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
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
#include "survey/sketches.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace {

constexpr int kElements = 10000;

class Sketch {
  public:
    Sketch() : screen_("sketch") {
        GRFAUS(int16_t{0}, 0.f, 0.f, 1000.f, 1000.f);
        LGR_INI(int16_t{0});
        survey::sketch::reset();
        VZS_INI(int16_t{0}, int16_t{4});
        set_ = VZS_NEU(uint16_t{0}, int16_t{0});
        build();
    }
    ~Sketch() {
        VZS_END(int16_t{0});
        survey::sketch::reset();
        LGR_END(int16_t{0});
    }
    int16_t set() const { return set_; }
    // The end points of the drawn pieces, four numbers a piece.
    const std::vector<double>& pieces() const { return pieces_; }

  private:
    // 100 rows of 100 lines of 8 m, 10 m apart, with gaps of 2 pixels.
    void build() {
        for (int i = 0; i < kElements; ++i) {
            const double e1 = 10.0 * (i % 100) + 1.0, e2 = e1 + 8.0, n = 10.0 * (i / 100) + 5.0;
            std::vector<uint8_t> l(survey::sketch::kLine, 0);
            velk::put_le16(l.data() + 2, 3);
            std::memcpy(l.data() + 4, &e1, 8);
            std::memcpy(l.data() + 12, &n, 8);
            std::memcpy(l.data() + 20, &e2, 8);
            std::memcpy(l.data() + 28, &n, 8);
            velk::put_le16(l.data() + 40, 2);
            velk::put_le16(l.data() + 42, 2);
            velk::put_le16(l.data() + 48, 7);
            velk::put_le16(l.data() + 50, 9);
            const int32_t e = VZS_LI4_NEU(set_, l.data());
            for (int16_t code : {int16_t{2}, int16_t{10}}) {
                std::vector<uint8_t> s(survey::sketch::kSlot, 0);
                velk::put_le16(s.data() + 2, code == 2 ? 0x0001 : 0x0011);
                velk::put_le16(s.data() + 12, static_cast<uint16_t>(code));
                velk::put_le16(s.data() + 16, 6);
                velk::put_le16(s.data() + 18, 3);
                velk::put_le16(s.data() + 20, 50);
                VZS_SY4_NEU(set_, e, s.data());
            }
            const double s = PIXFAK(int16_t{1}) * 2.0;
            pieces_.insert(pieces_.end(), {e1 + s, n, (e1 + e2) / 2, n, (e1 + e2) / 2, n, e2 - s, n});
        }
    }

    int16_t set_ = 0;
    std::vector<double> pieces_;
    headless_site::Screen screen_;
};

// Phases for the instruction counter: 1 the set drawn, 2 the pieces alone.
void BM_SketchSetDrawn(benchmark::State& state) {
    Sketch k;
    const int16_t set = k.set();
    for (auto _ : state) bench_phase::counted(1, [set] { VZS_ZCH(int16_t{7}, set); });
    state.SetItemsProcessed(state.iterations());
}

void BM_SketchPiecesAlone(benchmark::State& state) {
    Sketch k;
    const std::vector<double>& c = k.pieces();
    for (auto _ : state)
        bench_phase::counted(2, [&c] {
            for (size_t i = 0; i + 3 < c.size(); i += 4) LGR_LINIE(c[i], c[i + 1], c[i + 2], c[i + 3]);
        });
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SketchSetDrawn)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SketchPiecesAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
