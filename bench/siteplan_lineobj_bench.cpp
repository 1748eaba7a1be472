// bench-libs: _SITELIB
// Site-plan line objects: LP_LINRECH computing the polygons of 20,000 lines
// of 50 elements (straights, arcs and curve runs through points of the
// point database) against the store's POLXYG_WC computing the same lines
// from their definitions. Counters: lines per second and the peer's rate
// over ours (ratio). Phases for the instruction counter
// (../shared/tools/insncount), whose totals stop at 2^31: 1 ours and 11 the
// peer's for the first 100 lines, 2 and 12 for the others.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "sitelib/lines.h"
#include "sitelib/objects.h"
#include "velk/cnf.h"
#include "velk/texts.h"

namespace {

// Computes each line twice from one list of elements, so that both sides do the same work.
// line_of() picks the points and radii; the elements then go one by one into a line object for
// LP_LINRECH, and through definition() into a block of words for POLXYG_WC. Filling either form
// lies outside the timing. The points must be in the database first, since both forms name them by
// the reference it returned.
constexpr int32_t kPoints = 2000, kLines = 20000, kElements = 50, kCounted = 100;
const int16_t k0 = 0;
// One cycle of element types; the first element of a line is a straight.
constexpr int16_t kCycle[10] = {1, 2, 1, 6, 8, 8, 7, 1, 4, 1};

// The result is ignored, so the benchmark runs on where the system refuses the call. Begin and end
// need the same p.
void phase_begin(long p) { ::syscall(9990, 1L, p); }
void phase_end(long p) { ::syscall(9990, 2L, p); }

// The coordinates are kept beside the reference so that line_of() can work out radii without
// reading the database.
struct Point {
    int32_t reference;
    double e, n;
};

// Lays the points on a grid of 100 by 20, 7 m apart east and 5 m north: point 237 is at 1259,
// 2010. The database must be open.
Point new_point(int32_t i) {
    ptbase::PKT_SATZ p{};
    PDB_PINI(k0, p);
    std::string number = "O" + std::to_string(i);
    number.resize(16, ' ');
    std::memcpy(p.number, number.data(), 16);
    p.easting = 1000.0 + (i % 100) * 7.0;
    p.northing = 2000.0 + (i / 100) * 5.0;
    return {PDB_PNEU(k0, int16_t{0x0011}, p), p.easting, p.northing};
}

struct Element {
    int16_t type;
    Point point;
    float radius;
};

std::vector<Element> line_of(const std::vector<Point>& p, int32_t i) {
    std::vector<Element> out;
    for (int32_t k = 0; k < kElements; ++k) {
        const Point& q = p[static_cast<size_t>((i + k * 37) % kPoints)];
        const int16_t type = k == 0 ? int16_t{1} : kCycle[k % 10];
        float radius = 0.0f;
        // A circle through both points needs a radius of at least half their distance; 0.75 of it
        // leaves room. From point 0 to 37 the distance is 259 m and the radius 194.25 m. The other
        // types keep 0.
        if ((type == 2 || type == 4) && !out.empty()) {
            const Point& a = out.back().point;
            radius = static_cast<float>(0.75 * std::hypot(q.e - a.e, q.n - a.n));
        }
        out.push_back({type, q, radius});
    }
    return out;
}

// The same line as the store's definition words.
void definition(const std::vector<Element>& line, sitelib::LineWork& w) {
    std::memset(&w, 0, sizeof w);
    // at counts from 1, hence the "- 1" at each access. The first element starts at word 6, which
    // words[1] also states.
    int32_t at = 6;
    w.words[1] = 6;
    w.words[2] = 1;
    for (size_t i = 0; i < line.size(); ++i) {
        const Element& e = line[i];
        int16_t code = 0;
        KPOLYE(code, e.type, int16_t{1}, k0, k0, k0);
        w.element_start[i] = static_cast<int16_t>(at);
        w.words[at++ - 1] = code;
        // The reference is split into low and high half: 70000 gives 4464 and 1.
        w.words[at++ - 1] = static_cast<int16_t>(e.point.reference & 0xFFFF);
        w.words[at++ - 1] = static_cast<int16_t>(e.point.reference >> 16);
        // The radius takes the four bytes of two words, so an element has five words instead of
        // three. With a straight and then an arc in front, the third element starts at 6 + 3 + 5 =
        // 14.
        if (e.type >= 2 && e.type <= 5) {
            std::memcpy(&w.words[at - 1], &e.radius, sizeof e.radius);
            at += 2;
        }
    }
    // The closing zero is part of the word count: 50 elements with ten radii give 5 + 150 + 20 + 1
    // = 176.
    w.words[at - 1] = 0;
    w.word_count = static_cast<int16_t>(at);
    w.element_count = static_cast<int16_t>(line.size());
}

void BM_LineObjectPolygons(benchmark::State& state) {
    _HEAP_INI();
    _BLKINI(k0);
    velk::texts::set_protocol_writer([](std::string_view) {});
    const auto dir = std::filesystem::temp_directory_path() / ("velk-siteplan-lineobj-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    CNF_RESET();
    CNFNEU(int16_t{2});
    PDB_AUF(k0);
    std::vector<Point> p;
    for (int32_t i = 0; i < kPoints; ++i) p.push_back(new_point(i));
    const int32_t h = LP_LINNEU(k0, k0);
    // Tested at full width, before the number is narrowed to int16_t.
    if (h <= 0) {
        state.SkipWithError("no line object");
        return;
    }
    const auto line = static_cast<int16_t>(h);
    auto work = std::make_unique<sitelib::LineWork>();
    // Two doubles, east and north, for each point the buffer can hold.
    std::vector<double> polygon(2 * sitelib::kPolygonBufferPoints);
    const int16_t no_counting = 256;
    for (auto _ : state) {
        double ours = 0.0, peer = 0.0;
        int64_t failed = 0;
        for (int32_t i = 0; i < kLines; ++i) {
            const std::vector<Element> elements = line_of(p, i);
            // One line object serves all rounds, so the elements of the last line have to go
            // before new ones are written.
            LP_DAOCLR(k0, line);
            for (const Element& e : elements) {
                sitelib::LineElement x{};
                x.reference = e.point.reference;
                x.kind = 1;
                x.code = -32768;
                x.type = e.type;
                x.radius = e.radius;
                LP_LINESHR(no_counting, line, 0, x);
            }
            definition(elements, *work);

            double used = 0.0;
            const long ours_phase = i < kCounted ? 1 : 2, peer_phase = ours_phase + 10;
            phase_begin(ours_phase);
            // The clock starts after the phase mark and is read before the end mark, so the system
            // calls don't count as computing time.
            auto start = std::chrono::steady_clock::now();
            // A failure doesn't stop the loop; one among the 20,000 lines is enough to mark the
            // run as failed below.
            if (LP_LINRECH(k0, line, 0.001, used) != 0) ++failed;
            ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            phase_end(ours_phase);

            sitelib::PolygonHeader header{};
            header.record = -1;
            int16_t geometry = 0;
            phase_begin(peer_phase);
            start = std::chrono::steady_clock::now();
            POLXYG_WC(k0, geometry, *work, header, polygon.data());
            peer += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            phase_end(peer_phase);
        }
        if (failed != 0) state.SkipWithError("a polygon failed");
        state.counters["lines_per_s"] = kLines / ours;
        // Comes down to our time over the peer's: 2 s against 1 s gives 20000 / 10000 = 2.
        state.counters["ratio"] = (kLines / peer) / (kLines / ours);
    }
    LP_DAOZU(k0, line);
    // Steps out of the folder before removing it, so that the current folder stays valid.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_LineObjectPolygons)->Iterations(1)->Unit(benchmark::kSecond);
