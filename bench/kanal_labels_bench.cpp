// bench-libs: _KANAL _SITELIB _CAD _BLOCK _VELK _SCREEN
// The network drawing of 10,000 manholes (a 100 x 100 grid 20 m apart, each
// row one chain of pipes) with every label item switched on, against the
// same lines and symbols unlabelled: over the whole network and over a
// 200 m view. Counters: the labelled drawing over the unlabelled one
// (ratio_whole, ratio_view; aim 3 or less). Phases for the instruction
// counter (../shared/tools/insncount): 1 whole unlabelled, 2 whole
// labelled, 3 view unlabelled, 4 view labelled. The label characters are
// drawn in a stroke font of the benchmark's own (eight strokes a
// character), as no font records are configured here.
#include <benchmark/benchmark.h>

#include <cstring>

#include "block/blocks.h"
#include "cad/cad.h"
#include "kanal/drawstate.h"
#include "kanal/geometry.h"
#include "kanal/labels.h"
#include "kanal/netdraw.h"
#include "kanal/settings.h"
#include "site_view.h"
#include "vecdraw/texts.h"

namespace {

using site_view::seconds;
using site_view::view;

constexpr int kSide = 100;
constexpr double kStep = 20.0;

int16_t any_font(int16_t) { return 1; }
int16_t full_width(int16_t, int16_t) { return 100; }
// A character as eight strokes over its cell.
void eight_strokes(int16_t, float x, float y, float cosine, float sine, float height, float advance, int16_t fixed,
                   float, int16_t, int16_t, int16_t, float, PointOutput output) {
    const float w = fixed != 0 ? advance : advance * height;
    const float us[9] = {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f};
    const float vs[9] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1.0f, 0.0f};
    for (int i = 0; i < 9; ++i) {
        const float u = us[i] * w, v = vs[i] * height;
        output(x + u * cosine - v * sine, y + u * sine + v * cosine, static_cast<int16_t>(i == 0 ? 0 : 1));
    }
}
const vecdraw::FontService kFont{any_font, any_font, full_width, eight_strokes};

void put(char* field, size_t size, const char* value) {
    std::memset(field, ' ', size);
    std::memcpy(field, value, std::strlen(value));
}

VS network() {
    VS h;
    std::memset(&h, 0, sizeof h);
    VS_INI(int16_t{0}, h);
    h.NETZ = 1;
    h.FLAG = kanal::kFromFile;
    h.LUN = BLKDAUF(int16_t{0}, "", 0);
    for (int row = 0; row < kSide; ++row)
        for (int col = 0; col < kSide; ++col) {
            const int32_t n = row * kSide + col + 1;
            IS r;
            IS_INI(int16_t{0}, r);
            const std::string name = "S" + std::to_string(n);
            put(r.AKNOT, 18, name.c_str());
            r.R1 = col * kStep;
            r.H1 = row * kStep;
            r.SLANG = 1000;
            r.SWD = 120;
            r.OKD = 105.0f;
            r.INP = 1;
            r.HPROF = 300;
            r.SA = 101.0f;
            r.SE = 100.9f;
            r.GEF = 5.0f;
            r.HLEN = kStep;
            put(r.MEDIUM, 6, "SW");
            put(r.NRKA, 13, "K1");
            put(r.HNR, 13, name.c_str());
            r.NFS[0] = static_cast<int16_t>(n);
            r.NNS = 1;
            if (col > 0) {
                r.VG[0] = static_cast<int16_t>(n - 1);
                r.NVG = 1;
            }
            if (col + 1 < kSide) {
                const std::string next = "S" + std::to_string(n + 1);
                put(r.EKNOT, 18, next.c_str());
                r.R2 = r.R1 + kStep;
                r.H2 = r.H1;
                r.NF[0] = static_cast<int16_t>(n + 1);
                r.NNF = 1;
            } else {
                put(r.EKNOT, 18, "$$END");
                r.R2 = r.R1;
                r.H2 = r.H1;
            }
            kanal::write_record(h.LUN, n, r);
        }
    h.NSATZ = kSide * kSide;
    return h;
}

void BM_NetworkDrawingLabelled(benchmark::State& state) {
    const auto dir = site_view::start("kanal-labels");
    vecdraw::set_font_service(&kFont);
    LGR_INI(int16_t{0});
    double rx = 0, ry = 0;
    LAG_XYNULL(int16_t{0}, rx, ry);
    KB_PTB(int16_t{0}, int16_t{1}, int16_t{9506});
    const VS h = network();
    kanal::DrawOptions& o = kanal::draw_options();
    o.manholes = true;
    kanal::LabelSettings& s = kanal::label_settings();
    s.scale = 500.0f;
    s.text_mode = 16;
    s.manhole = 0x7FF;
    s.pipe = static_cast<int16_t>(0xFFFE);
    s.numbers = 0x7F80;
    s.start = 0xE;
    s.end = 0xE;
    const auto draw = [&h] { KG_ZEICH(int16_t{0}, h); };
    for (auto _ : state) {
        view(-10.0, -10.0, kSide * kStep, kSide * kStep);
        o.labels = false;
        const double whole = seconds(1, draw);
        o.labels = true;
        const double whole_labelled = seconds(2, draw);
        view(900.0, 900.0, 1100.0, 1100.0);
        o.labels = false;
        const double part = seconds(3, draw);
        o.labels = true;
        const double part_labelled = seconds(4, draw);
        state.counters["ratio_whole"] = whole_labelled / whole;
        state.counters["ratio_view"] = part_labelled / part;
        state.counters["whole_ms"] = whole * 1000.0;
        state.counters["whole_labelled_ms"] = whole_labelled * 1000.0;
    }
    KB_PTB(int16_t{1}, int16_t{1}, int16_t{0});
    LGR_END(int16_t{0});
    vecdraw::set_font_service(nullptr);
    site_view::finish(dir);
}
BENCHMARK(BM_NetworkDrawingLabelled)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
