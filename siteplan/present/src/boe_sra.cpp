// Embankment hatching entry: reads the embankment's two edge lines and
// hatching parameters from its definition list, runs the preparation and the
// stroke phase on working copies, and leaves the strokes in the caller's
// array. Memory comes from the private heap and is given back on every path.
#include "sitelib/boe_sra.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "block/heap.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "sitelib/messages.h"
#include "sra_internal.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"

namespace sitelib::sra {

// Computes the hatching strokes between a top and a bottom edge line and reduces the outcome to
// one status. BOE_SRA_WC hands the definition to hatch, which fetches two records from it, reads
// the edges through open_files and read_edge and calls SRA_COMPUTE. That checks the parameters and
// runs SRA_PREPARE before SRA_STROKE_PHASE, which takes over its eps, base and side. The steps
// share the stroke list and the markers in walk(). Vertex arrays count from 1, so index 0 is
// unused.
void SRA_COMPUTE(Vertex* top, Vertex* bottom, int16_t n_top, int16_t n_bottom, Params p, const Strokes& list,
                 Status& st) {
    st = Status{};
    list.count() = 0;
    // The markers start at 3 because strokes 1 to 3 are taken out again at the end.
    for (int i = 1; i <= 5; ++i) walk().marker[i] = 3;
    if (n_top < 2 || n_bottom < 2) {
        st.raise(4);
        return;
    }
    // The bottom edge is extended by two zero points, of which one is counted in the end: 5 points
    // give b = 7, zeros at 6 and 7, and an edge of 6. The top edge keeps its length.
    int32_t t = n_top, b = n_bottom + 2;
    if (t > kMaxWorking) {
        t = kMaxWorking;
        st.raise(11);
    }
    if (b > kMaxWorking) {
        // An edge that is too long is cut and the work goes on with 11 raised. The last two places
        // then still go to the zero points and replace what was read there.
        b = kMaxWorking;
        st.raise(11);
    }
    bottom[b - 1] = {0, 0, 0};
    bottom[b] = {0, 0, 0};
    for (int i = 1; i <= t; ++i) top[i].cls = 0;
    for (int i = 1; i <= b; ++i) bottom[i].cls = 0;
    b -= 1;
    if (p.spacing_kind < 0 || p.spacing_kind > 5) {
        st.raise(1);
        return;
    }
    if (p.options < 0 || p.options > 7) {
        st.raise(2);
        return;
    }
    if (p.kind < 1 || p.kind > 4) {
        st.raise(7);
        return;
    }
    Edges e{top, bottom, static_cast<int16_t>(t), static_cast<int16_t>(b)};
    double eps = 0, base = 0;
    int16_t side = 0;
    SRA_PREPARE(e, p.kind, eps, base, side, list, st);
    // The stroke phase needs a status of at least 10 from the steps before; a lower one, 0
    // included, ends the computation here, without the removal of strokes below.
    if (st.value < 10) return;
    double factor = p.factor;
    SRA_STROKE_PHASE(e, p, factor, eps, base, side, list, st);
    const Walk& w = walk();
    // The tail goes first, because its bounds come from markers that count strokes 1 to 3 as well.
    SRA_STROKE_DEL(w.marker[3] + 1, w.marker[5], list);
    SRA_STROKE_DEL(1, 3, list);
}

// A full list is reported as such even when a smaller warning came first.
int16_t hatch_result(const Status& st, int16_t count) {
    if (st.has(12)) return 12;
    // Strokes outweigh the other warnings: 11 with 40 strokes gives 0, 11 without a stroke gives
    // 11.
    return count >= 1 ? int16_t{0} : st.value;
}

}  // namespace sitelib::sra

namespace {

using sitelib::sra::Vertex;

constexpr int16_t kDefinitions = 1, kPolygons = 101;
constexpr int16_t kLinesEntry = 1, kHatchEntry = 10;
constexpr int16_t kLinesBytes = 80, kHatchBytes = 20;
constexpr int16_t kNoMemory = 999, kNotOnLine = -250, kNoRecord = -250;
constexpr int16_t kTxtComputing = 2100;

using block::HeapBlock;

// Copies the bytes because the record fields are not all aligned: the factor is a four-byte float
// at offset 6.
template <typename T>
T field(const uint8_t* data, int offset) {
    T v;
    std::memcpy(&v, data + offset, sizeof v);
    return v;
}

// The message and the spinner while the strokes are computed, cleared on
// every way out.
class Progress {
  public:
    Progress() {
        clear();
        PTV_EIN(kTxtComputing);
        CPTEXT(int16_t{1}, int16_t{0}, int16_t{0}, int16_t{0});
        spinner_ = KRSL_START(int16_t{0}, int16_t{1});
    }
    ~Progress() {
        if (spinner_ > 0) KRSL_ENDE(spinner_);
        clear();
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

  private:
    static void clear() {
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
    }
    int16_t spinner_ = 0;
};

// The handles of the layer opened last. hatch keeps one object for both edges, so two edges on the
// same layer look up the files once.
struct Files {
    int16_t layer = -1, definitions = 0, polygons = 0;
};

// The two record files of a layer's lines: 0, or the status to end with.
int16_t open_files(int16_t layer, Files& f) {
    if (f.layer == layer && f.definitions > 0) return 0;
    const uint8_t flags = 0;
    int16_t l = layer;
    f.definitions = MDVERW(int16_t{2}, kDefinitions, l, flags);
    if (f.definitions == 0) return kNoMemory;
    if (f.definitions < 0) return f.definitions;
    // Set again in case the first call changed the variable.
    l = layer;
    f.polygons = MDVERW(int16_t{2}, kPolygons, l, flags);
    if (f.polygons == 0) return kNoMemory;
    if (f.polygons < 0) return f.polygons;
    // Noted only when both files are open. hatch ends at the first failure, so a half-opened pair
    // is not used again.
    f.layer = layer;
    return 0;
}

// One edge: the section of the line's polygon between the two named points,
// in the line's running direction. 0, or the status to end with.
int16_t read_edge(const Files& f, int32_t record, int32_t first_ref, int32_t last_ref, sitelib::LineWork& work,
                  double* xy, Vertex* edge, int16_t& n) {
    n = 0;
    // The number is narrowed to 16 bits below, so a larger one has to be turned away first.
    if (record < 1 || record > 32767) return kNoRecord;
    int16_t mode = 0, rec = static_cast<int16_t>(record), code = 0;
    const int16_t read = PDEF_LES32(mode, f.definitions, rec, work, code);
    // Positive failure codes are negated, so 5 is returned as -5 and a failed read always ends
    // negative.
    if (read != 0) return read < 0 ? read : static_cast<int16_t>(-read);
    work.record = static_cast<int16_t>(record);
    sitelib::PolygonHeader header{};
    header.file = f.polygons;
    header.record = -1;  // computed only, never written
    int16_t geometry = 0;
    POLXYG_WC(int16_t{0}, geometry, work, header, xy);
    if (geometry == -2) return kNoMemory;
    const int32_t points = std::clamp<int32_t>(header.point_count, 0, sitelib::kPolygonBufferPoints);
    int32_t first = LPPIND32(first_ref, work), last = LPPIND32(last_ref, work);
    if (first == 0 || last == 0) return kNotOnLine;
    if (first > last) std::swap(first, last);
    // The same point named twice stands for the whole line.
    if (first == last) {
        first = 1;
        last = points;
    }
    first = std::max<int32_t>(first, 1);
    // At most kMaxRead points are taken, counted from `first`. If the range is empty, n stays 0
    // and SRA_COMPUTE raises 4 for it.
    last = std::min<int32_t>({last, points, first + sitelib::sra::kMaxRead - 1});
    for (int32_t i = first; i <= last; ++i) {
        ++n;
        // xy counts from 0 with x and y in turn, the edge from 1. For references found at points 7
        // and 4, points 4 to 7 go to edge[1] to edge[4], starting with xy[6] and xy[7].
        edge[n] = {xy[2 * (i - 1)], xy[2 * (i - 1) + 1], 0};
    }
    return 0;
}

int16_t hatch(LvsControl& definition, sitelib::HatchingHeader& head, sitelib::Stroke* strokes) {
    using namespace sitelib::sra;
    // One element more than the room, because index 0 stays unused.
    const HeapBlock top_block(static_cast<int64_t>(kVertexRoom + 1) * sizeof(Vertex));
    const HeapBlock bottom_block(static_cast<int64_t>(kVertexRoom + 1) * sizeof(Vertex));
    const HeapBlock xy_block(static_cast<int64_t>(kVertexRoom) * 2 * sizeof(double));
    Vertex* top = top_block.get<Vertex>();
    Vertex* bottom = bottom_block.get<Vertex>();
    auto* xy = xy_block.get<double>();
    if (top == nullptr || bottom == nullptr || xy == nullptr) return kNoMemory;
    std::fill(top, top + kVertexRoom + 1, Vertex{});
    std::fill(bottom, bottom + kVertexRoom + 1, Vertex{});

    uint8_t lines[kLinesBytes] = {}, params[kHatchBytes] = {};
    const int16_t section = 0, strict = 0x101;
    int16_t r = LVS_ALLG(strict, definition, section, kLinesEntry, velk::to_addr(lines), kLinesBytes);
    if (r < 0) return r;
    r = LVS_ALLG(strict, definition, section, kHatchEntry, velk::to_addr(params), kHatchBytes);
    if (r < 0) return r;

    std::unique_ptr<sitelib::LineWork> work;
    try {
        work = std::make_unique<sitelib::LineWork>();
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    Files files;
    int16_t n_top = 0, n_bottom = 0;
    r = open_files(field<int16_t>(lines, 2), files);
    if (r != 0) return r;
    // `work` and xy serve both edges in turn; the top vertices are kept in their own array before
    // the second read overwrites them.
    r = read_edge(files, field<int32_t>(lines, 4), field<int32_t>(lines, 64), field<int32_t>(lines, 68), *work, xy, top,
                  n_top);
    if (r != 0) return r;
    r = open_files(field<int16_t>(lines, 34), files);
    if (r != 0) return r;
    r = read_edge(files, field<int32_t>(lines, 36), field<int32_t>(lines, 72), field<int32_t>(lines, 76), *work, xy,
                  bottom, n_bottom);
    if (r != 0) return r;
    bottom[n_bottom + 1] = {0, 0, 0};
    bottom[n_bottom + 2] = {0, 0, 0};

    // A failure before this point leaves the caller's stroke count as it was.
    head.strokes = 0;
    Params p;
    p.options = field<int16_t>(params, 2);
    p.spacing_kind = field<int16_t>(params, 4);
    p.factor = field<float>(params, 6);
    p.min_spacing = field<float>(params, 10);
    p.max_spacing = field<float>(params, 14);
    p.kind = field<int16_t>(params, 18);
    // Spacing kind 3 works with half the factor: 4 becomes 2.
    if (p.spacing_kind == 3) p.factor *= 0.5;

    // Created only when all input has been read, and destroyed on return and on an exception
    // alike.
    const Progress progress;
    Status st;
    const Strokes list{strokes, &head};
    try {
        SRA_COMPUTE(top, bottom, n_top, n_bottom, p, list, st);
    } catch (const std::bad_alloc&) {
        // Strokes already written no longer count, so the caller does not see a partial hatching.
        head.strokes = 0;
        return kNoMemory;
    }
    return hatch_result(st, head.strokes);
}

}  // namespace

void BOE_SRA_WC(const int16_t&, const int16_t&, LvsControl& definition, sitelib::HatchingHeader& head,
                sitelib::Stroke* strokes, int16_t& status) {
    if (strokes == nullptr) {
        status = kNoMemory;
        return;
    }
    status = hatch(definition, head, strokes);
    // Also needed for failures that end hatch before its Progress object exists.
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
}
