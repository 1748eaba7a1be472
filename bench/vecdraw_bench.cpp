// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _GFXKIT _CAD _DINDEX _VECDRAW
// Laying a plot file of 1,000,000 records (lines, arcs, texts) over the
// headless site plan with LPL_ALL, against handing the same points to SPLOT
// directly. Items are redraws.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cad/cad.h"
#include "headless_site.h"
#include "insn_phase.h"
#include "plotfile/memarea.h"
#include "plotfile/pltfile.h"
#include "vecdraw/overlay.h"

namespace {

// Builds a plot file in memory, writes it as BIG.PLT to the current directory and times two ways
// of drawing it. Each benchmark makes its own Overlay, which sets up screen and view, writes the
// file and then fills the overlay setting, all before the first redraw. The SPLOT run lets one
// untimed redraw pass its points through keep into a static vector and replays a copy of them in
// the timed loop.
constexpr int kGroups = 100000;  // ten records each

using Bytes = std::vector<uint8_t>;

void put_real(Bytes& b, float v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + 4);
}
void put_word(Bytes& b, int16_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + 2);
}

// Group g: a polyline of seven points, an arc and a two-character text.
Bytes records() {
    Bytes r;
    // A group takes 119 bytes: seven points of 11, an arc of 23, and 15 + 4 for the two text
    // records. At 130 a group the 11,900,000 bytes fit without the vector growing.
    r.reserve(static_cast<size_t>(kGroups) * 130);
    for (int g = 0; g < kGroups; ++g) {
        // 300 groups to a row, 2 apart both ways. The last group, 99,999, starts at x = 198, y =
        // 666, so the whole grid stays inside the 700 by 700 view.
        const float x = static_cast<float>(g % 300) * 2, y = static_cast<float>(g / 300) * 2;
        for (int k = 0; k < 7; ++k) {
            // Only the first point of a group gets 0x10, which keeps the polylines of neighbouring
            // groups apart.
            r.insert(r.end(), {static_cast<uint8_t>(k == 0 ? 0x10 : 0x11), 1, 1});
            put_real(r, x + 0.25f * static_cast<float>(k));
            put_real(r, y + (k % 2 == 0 ? 0.f : 0.5f));
        }
        r.insert(r.end(), {0x21, 1, 1});
        put_real(r, x + 1);
        put_real(r, y + 1);
        put_real(r, 0.4f);
        put_real(r, 0.f);
        put_real(r, 3.f);
        r.insert(r.end(), {0x30, 1, 1});
        put_word(r, 5);
        put_real(r, x);
        put_real(r, y + 1.5f);
        put_word(r, 30);
        r.insert(r.end(), {0x3e, 2, 'A', 'B'});
    }
    return r;
}

void write_plot(const char* path, const Bytes& data) {
    PltHeader h{};
    h.version = 7002;
    std::memset(h.name, ' ', sizeof h.name);
    std::memset(h.ident, ' ', sizeof h.ident);
    h.entry_length = 20;
    h.entries = h.objects = 1;
    h.flags = 1;
    h.scale = 100;
    PltContent e{};
    e.number = 1;
    std::memcpy(e.name, "LAGE    ", 8);
    e.offset = 120;
    // Counts 72 bytes on top of the records, here 11,900,072 in all; it has to follow the size of
    // data.
    e.length = static_cast<int32_t>(72 + data.size());
    PltObject o{};
    o.type = 1;
    std::memcpy(o.name, "LAGE    ", 8);
    std::memset(o.text, ' ', sizeof o.text);
    o.state = 1;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return;
    std::fwrite(&h, 1, sizeof h, f);
    std::fwrite(&e, 1, sizeof e, f);
    std::fwrite(&o, 1, sizeof o, f);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

class Overlay {
  public:
    Overlay() : screen_("vecdraw") {
        GRFAUS(int16_t{0}, 0.f, 0.f, 700.f, 700.f);
        PLT_VERW_AUFZU(int16_t{0});
        write_plot("BIG.PLT", records());
        VECDRAW();
        vecdraw::OverlaySetting& s = vecdraw::overlay();
        s.check = vecdraw::kOverlayCheck;
        s.flags = 3;
        // The name field is padded with blanks and gets no terminating zero, so the blanks must go
        // in before the seven letters.
        std::memset(s.name, ' ', sizeof s.name);
        std::memcpy(s.name, "BIG.PLT", 7);
    }
    ~Overlay() { PLT_VERW_AUFZU(int16_t{-1}); }

  private:
    headless_site::Screen screen_;
};

struct Point {
    float x, y;
    int16_t pen;
};
std::vector<Point>& kept() {
    static std::vector<Point> p;
    return p;
}
void keep(const float& x, const float& y, const int16_t& pen) { kept().push_back({x, y, pen}); }

// Phases for the instruction counter: 1 the overlay, 2 SPLOT alone.
void BM_LplAll(benchmark::State& state) {
    Overlay o;
    for (auto _ : state) bench_phase::counted(1, [] { LPL_ALL(int16_t{0}); });
    state.counters["on"] = vecdraw::overlay().flags & 1;
    state.SetItemsProcessed(state.iterations());
}

void BM_SplotAlone(benchmark::State& state) {
    Overlay o;
    // The vector is static and outlives a run; without this, points of an earlier run would be
    // replayed as well.
    kept().clear();
    vecdraw::set_line_output(keep);
    LPL_ALL(int16_t{0});
    // keep may see this one redraw only, so it is taken out before the timed loop.
    vecdraw::set_line_output(nullptr);
    const std::vector<Point> p = kept();
    state.counters["points"] = static_cast<double>(p.size());
    for (auto _ : state)
        bench_phase::counted(2, [&p] {
            for (const Point& q : p) SPLOT(q.x, q.y, q.pen);
        });
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LplAll)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SplotAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
