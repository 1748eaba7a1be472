// bench-libs: _SITELIB
// Site-plan point references. PVWNEU rebuilding every reference counter
// from 200,000 records (8 layers of 5,000 lines of three points, trees,
// symbols, texts and groups of two points) against a bare MDB_LES walk
// reading the same records; and POL_VZR32 mode 4 after a point moved over
// 20,000 lines of 50 elements, every line's polygon computed and both
// records written again, against computing the same polygons with
// POLXYG_WC without storing them. Counters: records or lines per second
// and the peer's rate over ours (ratio_*). Phases for the instruction
// counter (../shared/tools/insncount): 1 and 2 ours, 11 and 12 the peer's.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "sitelib/objrecords.h"
#include "sitelib/refs.h"
#include "sitelib/textrecords.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace {

// The pool of points is small against the 200,000 records, so each point is referenced many times
// over. Positions in the pool are taken modulo this number.
constexpr int32_t kPoints = 2000;
constexpr int16_t kLayers = 8;
// 8 layers x 5 types x 5,000 gives the 200,000 records the rebuild rate is counted over.
constexpr int32_t kPerType = 5000;  // records of each of five types per layer
constexpr int32_t kLines = 20000, kElements = 50;
// Must stay outside 1 to kLayers, so that these lines get files of their own and the peer's walk
// over the eight layers does not read them.
constexpr int16_t kLineLayer = 20;
const int16_t k0 = 0;

// The result of the call is dropped: where nothing handles this number the call just fails and the
// benchmark runs on.
void phase_begin(long p) { ::syscall(9990, 1L, p); }
void phase_end(long p) { ::syscall(9990, 2L, p); }

// Runs the body once and divides the count by the wall time. The phase marks lie outside the two
// clock readings, so their cost is not in the rate: 200,000 records in 0.5 s give 400,000.
template <typename Body>
double per_second(long phase, int64_t count, Body&& body) {
    phase_begin(phase);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    phase_end(phase);
    return static_cast<double>(count) / s;
}

// The build functions pass mode 1, the timed reading loops mode 2.
int16_t file(int16_t mode, int16_t type, int16_t layer) {
    int16_t l = layer;
    const uint8_t mask = 0;
    return MDVERW(mode, type, l, mask);
}

// Puts the points on a grid 100 wide, 7 apart in easting and 5 in northing, so no two coincide: i
// = 205 gives column 5 and row 2, thus 1035 and 2010. The integer division makes the rows. The
// returned value is what the records store as their reference.
int32_t new_point(int32_t i) {
    ptbase::PKT_SATZ p{};
    PDB_PINI(k0, p);
    std::string number = "B" + std::to_string(i);
    // The number field takes 16 characters filled up with blanks, without a terminating zero.
    number.resize(16, ' ');
    std::memcpy(p.number, number.data(), 16);
    p.easting = 1000.0 + (i % 100) * 7.0;
    p.northing = 2000.0 + (i / 100) * 5.0;
    return PDB_PNEU(k0, int16_t{0x0011}, p);
}

// A line definition of straights through the points, as its record.
std::vector<uint8_t> line_record(const std::vector<int32_t>& points) {
    const auto m = static_cast<int32_t>(points.size());
    // Three points give 5 + 9 + 1 = 15 words, fifty give 156. The last word is never set below and
    // keeps its zero from the fill.
    const int32_t n = 5 + 3 * m + 1;  // header, elements, terminator
    std::vector<int16_t> words(static_cast<size_t>(n), 0);
    words[1] = 6;
    words[2] = 1;
    for (int32_t i = 0; i < m; ++i) {
        words[static_cast<size_t>(5 + 3 * i)] = 0x0101;
        // A reference has 32 bits and takes two words, the low half first: 70,000 is stored as
        // 0x1170 and 1.
        words[static_cast<size_t>(6 + 3 * i)] = static_cast<int16_t>(points[static_cast<size_t>(i)] & 0xFFFF);
        words[static_cast<size_t>(7 + 3 * i)] = static_cast<int16_t>(points[static_cast<size_t>(i)] >> 16);
    }
    // Word count, words, element count, all starts, then all ends: 46 bytes for three points, 516
    // for fifty.
    std::vector<uint8_t> d(static_cast<size_t>(2 * n + 4 + 4 * m));
    velk::put_le16(d.data(), static_cast<uint16_t>(n));
    for (int32_t k = 0; k < n; ++k)
        velk::put_le16(d.data() + 2 + 2 * k, static_cast<uint16_t>(words[static_cast<size_t>(k)]));
    velk::put_le16(d.data() + 2 + 2 * n, static_cast<uint16_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        // Starts count words from 1, so the element at index 5 has start 6, the value also in
        // words[1]. Three points give starts 6, 9, 12 and ends 1, 2, 3.
        velk::put_le16(d.data() + 4 + 2 * n + 2 * i, static_cast<uint16_t>(6 + 3 * i));
        velk::put_le16(d.data() + 4 + 2 * n + 2 * m + 2 * i, static_cast<uint16_t>(i + 1));
    }
    return d;
}

void write_raw(int16_t handle, const std::vector<uint8_t>& d) {
    int32_t n = 0;
    const double box[4] = {0, 0, 0, 0};
    // The length goes in as 16 bits, so a record must stay below 32,768 bytes. The code 1 matches
    // words[2] of the definition.
    MDB_SHRM(k0, handle, n, velk::to_addr(d.data()), static_cast<int16_t>(d.size()), int16_t{1}, box);
}

void build_layers(const std::vector<int32_t>& p) {
    for (int16_t layer = 1; layer <= kLayers; ++layer) {
        const int16_t lines = file(int16_t{1}, int16_t{1}, layer), trees = file(int16_t{1}, int16_t{4}, layer);
        const int16_t symbols = file(int16_t{1}, int16_t{6}, layer), texts = file(int16_t{1}, int16_t{13}, layer);
        const int16_t groups = file(int16_t{1}, int16_t{2}, layer);
        sitelib::TextParameters tp{0, 1.0f, {}};
        TXT_PSHR(texts, tp);
        sitelib::TreeRecord t{};
        BAUM_INI(t);
        sitelib::SymbolRecord s{};
        SYMB_INI(s);
        s.number = 1;
        sitelib::TextRecord x{};
        TXT_DINI(x);
        x.characters = 8;
        sitelib::GroupRecord g{};
        OBJ_INI(g);
        g.count = 2;
        for (int32_t i = 0; i < kPerType; ++i) {
            // Three neighbouring points per step, wrapping at the end of the pool: i = 700 gives
            // 100, 101 and 102. As 3 and 2,000 share no factor, the first 2,000 steps already
            // reach every point.
            const auto at = [&](int32_t k) { return p[static_cast<size_t>((i * 3 + k) % kPoints)]; };
            write_raw(lines, line_record({at(0), at(1), at(2)}));
            // Set back to 0 before each write, so that a record number left by one file is not
            // carried into the next.
            int16_t r = 0;
            t.reference = at(0);
            BAUM_SHR32(k0, trees, r, int16_t{1}, t);
            r = 0;
            s.reference = at(1);
            SYMB_SHR32(int16_t{4}, symbols, r, int16_t{1}, s);
            r = 0;
            x.reference = at(2);
            TXT_DSHR32(k0, texts, r, int16_t{1}, x, 1.0f);
            r = 0;
            g.members[0] = at(0);
            g.members[1] = at(1);
            OBJ_SHR32(k0, groups, r, int16_t{1}, g);
        }
        int16_t result = 0;
        SCH_MD_ALLE(k0, layer, result);
    }
}

void build_lines(const std::vector<int32_t>& p) {
    const int16_t lines = file(int16_t{1}, int16_t{1}, kLineLayer);
    std::vector<int32_t> points(kElements);
    for (int32_t i = 0; i < kLines; ++i) {
        // The step of 37 keeps a line's points distinct, as 49 x 37 = 1,813 is below 2,000. Over
        // all lines each point occurs in 20,000 x 50 / 2,000 = 500 of them.
        for (int32_t k = 0; k < kElements; ++k)
            points[static_cast<size_t>(k)] = p[static_cast<size_t>((i + k * 37) % kPoints)];
        write_raw(lines, line_record(points));
    }
    // Only the call matters, not the handle: it sets up the layer's polygon file before the timed
    // walk writes polygons.
    file(int16_t{1}, int16_t{101}, kLineLayer);
    int16_t result = 0;
    SCH_MD_ALLE(k0, kLineLayer, result);
}

void BM_PointReferences(benchmark::State& state) {
    _HEAP_INI();
    _BLKINI(k0);
    velk::texts::set_protocol_writer([](std::string_view) {});
    // The process number keeps runs side by side apart. The directory must be current before the
    // first file is made.
    const auto dir = std::filesystem::temp_directory_path() / ("velk-siteplan-refs-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    CNF_RESET();
    CNFNEU(int16_t{2});
    PDB_AUF(k0);
    std::vector<int32_t> p;
    // The points come first, since the records built next store their references.
    for (int32_t i = 0; i < kPoints; ++i) p.push_back(new_point(i));
    LVERWI();
    build_layers(p);
    LVERWI();
    const int64_t records = int64_t{kLayers} * 5 * kPerType;
    auto work = std::make_unique<sitelib::LineWork>();
    std::vector<double> polygon(2 * sitelib::kPolygonBufferPoints);
    std::vector<uint8_t> buffer(32752);
    for (auto _ : state) {
        int16_t status = 0;
        const double ours = per_second(1, records, [&] { PVWNEU(int16_t{1}, status); });
        if (status != 0) state.SkipWithError("rebuild failed");
        const double peer = per_second(11, records, [&] {
            for (int16_t layer = 1; layer <= kLayers; ++layer)
                for (const int16_t type : {int16_t{1}, int16_t{6}, int16_t{4}, int16_t{2}, int16_t{13}}) {
                    const int16_t h = file(int16_t{2}, type, layer);
                    int16_t mode = 1, length = 0, code = 0;
                    int32_t n = 0;
                    // Mode and record number start afresh for each file, and the first nonzero
                    // return ends it. The buffer is as long as the length passed here.
                    while (MDB_LES(mode, h, n, velk::to_addr(buffer.data()), int16_t{32752}, length, code) == 0) {}
                }
        });
        state.counters["rebuild_records_per_s"] = ours;
        // Above 1 the rebuild is slower than the bare walk: 150,000 against 100,000 records a
        // second gives 1.5.
        state.counters["ratio_rebuild"] = peer / ours;

        // The lines come after the rebuild, which would walk them too.
        build_lines(p);
        LVERWI();
        // A point moves: the counter changes, every polygon is written again.
        double e = 1000.5, n = 2000.5;
        int16_t moved = 0;
        // Moves the first point by 0.5 in both directions from 1000, 2000, before the clock
        // starts.
        PKTKOA(int16_t{1}, p[0], e, n, moved);
        const double sync = per_second(2, kLines, [&] { POL_VZR32(int16_t{4}, 0, kLineLayer, k0, status); });
        if (status != 0) state.SkipWithError("line walk failed");
        const double compute = per_second(12, kLines, [&] {
            const int16_t h = file(int16_t{2}, int16_t{1}, kLineLayer);
            int16_t mode = 1, record = 0, code = 0;
            while (PDEF_LES32(mode, h, record, *work, code) == 0) {
                sitelib::PolygonHeader header{};
                header.record = -1;
                int16_t geometry = 0;
                // Each polygon overwrites the one before in the same buffer, so only reading and
                // computing are timed.
                POLXYG_WC(k0, geometry, *work, header, polygon.data());
            }
        });
        state.counters["sync_lines_per_s"] = sync;
        state.counters["ratio_sync"] = compute / sync;
    }
    // Leaves the directory before deleting it, so the process is not left in one that is gone.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

}  // namespace

// One iteration only: the loop body adds the 20,000 lines itself, and a second pass would bring
// their file to 40,000 records, more than a 16-bit record number can hold.
BENCHMARK(BM_PointReferences)->Iterations(1)->Unit(benchmark::kSecond);
