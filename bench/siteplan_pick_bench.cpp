// bench-libs: _SITELIB _PTBASE _CAD _BLOCK _VELK _SCREEN
// One pick on a site plan of 30 x 30 km with 200,000 lines, 50,000 trees
// and 50,000 texts on eight layers (a record file holds at most 32,767
// records), seen in a 300 m view: the line and the text at a position over
// all drawn layers (POLSUKO_WC, TXT_SUKALL32) against walking the same
// records bare with the same filter (the pick square for lines, the view
// for texts). Counters: each pick over its walk (aim 1.5 or less). Phases
// for the instruction counter (../shared/tools/insncount): 1 the line
// pick, 2 its walk, 3 the text pick, 4 its walk.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "block/mdb.h"
#include "cad/cad.h"
#include "site_texts.h"
#include "site_view.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/search.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "velk/cnf.h"

namespace {

constexpr double kSize = 30000.0;
constexpr int16_t kLayers = 8;
constexpr int32_t kLines = 200000, kTrees = 50000, kTexts = 50000;
constexpr int16_t kPolygonType = 101, kTextType = 13, kTreeType = 4;
const int16_t k0 = 0;

using site_view::seconds;
using site_view::view;

int16_t file_of(int16_t type, int16_t layer) {
    int16_t l = layer;
    return MDVERW(int16_t{3}, type, l, uint8_t{0});
}

void write_objects(std::mt19937& rng) {
    std::uniform_real_distribution<double> at(0.0, kSize), step(-20.0, 20.0);
    for (int16_t layer = 1; layer <= kLayers; ++layer) {
        int16_t drawn = 1;
        LAG_KLS(int16_t{2}, layer, drawn);
        const int16_t lines = file_of(kPolygonType, layer);
        for (int32_t i = 0; i < kLines / kLayers; ++i) {
            double xy[10];
            xy[0] = at(rng);
            xy[1] = at(rng);
            for (int k = 1; k < 5; ++k)
                xy[2 * k] = xy[2 * k - 2] + step(rng), xy[2 * k + 1] = xy[2 * k - 1] + step(rng);
            sitelib::PolygonHeader h{};
            h.point_count = 5;
            int16_t record = 0;
            PPOL_SHR_WC(k0, lines, record, h, xy, k0);
        }
        const int16_t texts = file_of(kTextType, layer);
        site_texts::write(texts, kTexts / kLayers, rng, at);
        const int16_t trees = file_of(kTreeType, layer);
        for (int32_t i = 0; i < kTrees / kLayers; ++i) {
            sitelib::TreeRecord t{};
            BAUM_INI(t);
            t.crown = 6.0f;
            t.x = at(rng);
            t.y = at(rng);
            int16_t record = 0;
            BAUM_SHR32(k0, trees, record, int16_t{3}, t);
        }
    }
}

// Reads every record of the data type that passes the window filter.
int64_t walk(int16_t type) {
    static std::vector<uint8_t> buffer(sitelib::kLinePolygonBytes);
    int64_t records = 0;
    for (int16_t layer = 1; layer <= kLayers; ++layer) {
        int16_t l = layer;
        const int16_t file = MDVERW(int16_t{2}, type, l, uint8_t{0});
        int16_t mode = 1 | 32, length = 0, flags = 0;
        int32_t record = 0;
        while (MDB_LES(mode, file, record, velk::to_addr(buffer.data()), int16_t{sitelib::kLinePolygonBytes}, length,
                       flags) == 0)
            ++records;
    }
    return records;
}

void BM_SitePlanPick(benchmark::State& state) {
    const auto dir = site_view::start("sitepick");
    CNFNEU(int16_t{2});
    LVERWI();
    std::mt19937 rng(80);
    write_objects(rng);
    {
        // Something to find at the pick: a line through it and a text on it.
        double xy[4] = {14990.0, 15001.0, 15010.0, 15001.0};
        sitelib::PolygonHeader h{};
        h.point_count = 2;
        int16_t record = 0;
        PPOL_SHR_WC(k0, file_of(kPolygonType, 1), record, h, xy, k0);
        sitelib::TextRecord t{};
        TXT_DINI(t);
        t.x = 14999.0;
        t.y = 14999.5;
        t.style.size = 2.0f;
        t.style.width = 1.0f;
        t.style.cosine = 1.0f;
        t.characters = 6;
        std::memcpy(t.text, "Haus 8", 6);
        TXT_ABM32(t);
        record = 0;
        TXT_DSHR32(k0, file_of(kTextType, 1), record, int16_t{1}, t, 1.0f);
    }
    int16_t general = 16, mask = (1 << 1) | (1 << kTextType) | (1 << kTreeType), active = 1, type = 1;
    LAG_GFLAG(int16_t{2}, general);
    LAG_DFLAG(int16_t{2}, mask);
    LAG_ISCHI(int16_t{2}, active);
    LAG_IDART(int16_t{2}, type);
    const double cx = 15000.0, cy = 15000.0;
    view(cx - 150.0, cy - 150.0, cx + 150.0, cy + 150.0);
    static sitelib::LineSearchWork work;
    std::vector<double> xy(2 * 4093);
    int16_t header[5] = {};
    for (auto _ : state) {
        sitelib::ObjectRef found{};
        int16_t status = 1;
        const double pick =
            seconds(1, [&] { POLSUKO_WC(int16_t{0x02}, cx, cy, found, work, header, xy.data(), status); });
        int64_t line_records = 0;
        const double t = PIXFAK(int16_t{10});
        const double walked = seconds(2, [&] {
            MDB_MIMA(cx - t, cy - t, cx + t, cy + t);
            line_records = walk(kPolygonType);
        });
        int32_t text_found = -1;
        const double text_pick = seconds(3, [&] { text_found = TXT_SUKALL32(int16_t{100}, cx, cy, found); });
        int64_t text_records = 0;
        const double text_walked = seconds(4, [&] {
            double box[4];
            LGR_MIMA(box);
            MDB_MIMA(box[0], box[1], box[2], box[3]);
            text_records = walk(kTextType);
        });
        state.counters["line_found"] = status == 0 ? 1 : 0;
        state.counters["line_records"] = static_cast<double>(line_records);
        state.counters["ratio_lines"] = pick / walked;
        state.counters["text_found"] = text_found == 0 ? 1 : 0;
        state.counters["text_records"] = static_cast<double>(text_records);
        state.counters["ratio_texts"] = text_pick / text_walked;
    }
    CNF_RESET();
    block::mdb_reset();
    sitelib::store_reset();
    site_view::finish(dir);
}
BENCHMARK(BM_SitePlanPick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
