// bench-libs: _SITELIB _PTBASE _CAD _BLOCK _VELK _SCREEN
// The site-plan redraw: 200,000 texts, 200,000 symbols and 100,000 trees
// on eight layers (a record file holds at most 32,767 records) and 500,000
// points, spread at random over 30 x 30 km; LAGALL into a 3 km view and
// into the whole, against reading only the view's records (the record files
// through their box filter, the points through the coordinate index).
// Counters: objects a second and the view's drawing over its reading
// (ratio_view, aim 2 or less). Phases for the instruction counter
// (../shared/tools/insncount): 1 the view drawn, 2 the view read, 3 the
// whole drawn.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "block/mdb.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "site_texts.h"
#include "site_view.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/objrecords.h"
#include "sitelib/redraw.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "velk/cnf.h"

namespace {

// Builds one random site plan in the temporary folder, then times work on it in three phases. The
// layers come first, then the objects and points, which draw their places in turn from one seeded
// generator. In the timed loop view() sets the box, LAGALL draws it and read_view() asks for that
// same box and counts its records. The box is therefore shared state: the reading has to come
// before the second view() call, which opens the box to the whole plan.
constexpr double kSize = 30000.0;
constexpr int16_t kLayers = 8;
constexpr int32_t kTexts = 200000, kSymbols = 200000, kTrees = 100000, kPoints = 500000;
constexpr int16_t kTextType = 13, kSymbolType = 6, kTreeType = 4;
const int16_t k0 = 0;

using site_view::seconds;
using site_view::view;

// Writing asks MDVERW with 3, read_view() with 2, for the same type and layer.
int16_t file_of(int16_t type, int16_t layer) {
    int16_t l = layer;
    return MDVERW(int16_t{3}, type, l, uint8_t{0});
}

// The name is "S" and one digit, S1 to S8, with blanks behind it and no closing zero. The digit is
// '0' + layer, so more than nine layers would need another way of naming.
void make_layers() {
    int16_t n = 0;
    const int16_t h = SHIDAT(int16_t{1}, n);
    for (int16_t layer = 1; layer <= kLayers; ++layer) {
        sitelib::LayerRecord r{};
        r.number = layer;
        std::memset(r.name, ' ', sizeof r.name);
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.name[0] = 'S';
        r.name[1] = static_cast<char>('0' + layer);
        r.flags = 1;
        r.sequence = layer;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        STB_SHR(h, k0, velk::to_addr(raw));
        int16_t visible = 1;
        LAG_KLS(int16_t{2}, layer, visible);
    }
    int16_t st = 0;
    SCH_TAB_AUF(k0, st);
}

// Each layer gets 25,000 texts, 25,000 symbols and 12,500 trees, each kind in its own file, so
// every file stays below the record limit. Raising a total means checking total / kLayers against
// 32,767 again.
void write_objects(std::mt19937& rng) {
    std::uniform_real_distribution<double> at(0.0, kSize);
    for (int16_t layer = 1; layer <= kLayers; ++layer) {
        const int16_t texts = file_of(kTextType, layer);
        site_texts::write(texts, kTexts / kLayers, rng, at);
        const int16_t symbols = file_of(kSymbolType, layer);
        for (int32_t i = 0; i < kSymbols / kLayers; ++i) {
            // The fields are set after SYMB_INI, so that nothing it fills in can replace them.
            sitelib::SymbolRecord s{};
            SYMB_INI(s);
            s.number = 1;
            s.width = s.height = 1.0f;
            s.cosine = 1.0f;
            s.x = at(rng);
            s.y = at(rng);
            // A fresh 0 for each call, so that nothing one call leaves here reaches the next.
            int16_t record = 0;
            SYMB_SHR32(k0, symbols, record, int16_t{2}, s);
        }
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

// Opens the point database and leaves it open for the phases; the benchmark closes it at its end.
// One record serves all points, with only number and coordinates changing. The number is padded to
// the 16 bytes copied: point 42 is "42" and 14 blanks.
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

// The records of the view without drawing them.
int64_t read_view() {
    // The box comes from the view now set, so view() must have run before.
    double box[4];
    LGR_MIMA(box);
    int64_t records = 0;
    MDB_MIMA(box[0], box[1], box[2], box[3]);
    uint8_t buffer[256];
    for (int16_t layer = 1; layer <= kLayers; ++layer)
        for (const int16_t type : {kTextType, kSymbolType, kTreeType}) {
            int16_t l = layer;
            const int16_t file = MDVERW(int16_t{2}, type, l, uint8_t{0});
            // These live across the calls for one file and start anew for the next, so no reading
            // position is carried from file to file. Each record overwrites the last in buffer, as
            // only the count matters.
            int16_t mode = 1 | 32, length = 0, flags = 0;
            int32_t record = 0;
            while (MDB_LES(mode, file, record, velk::to_addr(buffer), int16_t{sizeof buffer}, length, flags) == 0)
                ++records;
        }
    // The points take the same four limits, but through the coordinate index.
    PKFAUS(box[0], box[1], box[2], box[3]);
    int16_t mode = 33, flags = 0, code = 0;
    double x = 0, y = 0;
    int32_t record = 0;
    while (PKFLES(mode, x, y, flags, code, record) == 0) ++records;
    return records;
}

void BM_SitePlanRedraw(benchmark::State& state) {
    const auto dir = site_view::start("siteplan");
    CNFNEU(int16_t{2});
    LVERWI();
    // The fixed seed gives the same plan on each run of a build, so runs can be compared.
    std::mt19937 rng(75);
    make_layers();
    write_objects(rng);
    write_points(rng);
    // In mask the type numbers are bit positions: 13, 6 and 4 give 8192 + 64 + 16 = 8272. A type
    // has to stay below 15 to fit the positive range of int16_t.
    int16_t general = 16 | 1 | 2, mask = (1 << kTextType) | (1 << kSymbolType) | (1 << kTreeType);
    LAG_GFLAG(int16_t{2}, general);
    LAG_DFLAG(int16_t{2}, mask);
    // The middle 3,000 m of 30,000 each way is 1 % of the area, so roughly 10,000 of the million
    // objects are expected in the view.
    const double v1 = 13500.0, v2 = 16500.0;
    for (auto _ : state) {
        view(v1, v1, v2, v2);
        const double drawn = seconds(1, [] { LAGALL(k0); });
        int64_t records = 0;
        const double read = seconds(2, [&] { records = read_view(); });
        view(0.0, 0.0, kSize, kSize);
        const double whole = seconds(3, [] { LAGALL(k0); });
        state.counters["view_objects"] = static_cast<double>(records);
        // LAGALL gives no count here, so the number read by read_view() stands for the objects
        // drawn as well.
        state.counters["view_drawn/s"] = static_cast<double>(records) / drawn;
        state.counters["view_read/s"] = static_cast<double>(records) / read;
        state.counters["whole_drawn/s"] = static_cast<double>(kTexts + kSymbols + kTrees + kPoints) / whole;
        state.counters["ratio_view"] = drawn / read;
    }
    // The database is closed while its folder still exists; finish() removes the folder and resets
    // blocks and heap last.
    PDB_ZU(k0);
    CNF_RESET();
    block::mdb_reset();
    sitelib::store_reset();
    site_view::finish(dir);
}
BENCHMARK(BM_SitePlanRedraw)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
