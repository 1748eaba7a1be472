// Computing a partial area from its line in the site plan: the definition
// is read, its polygon computed and its elements handed to the computation.
#include <cstring>
#include <new>
#include <vector>

#include "block/heap.h"
#include "block/stb.h"
#include "compute.h"
#include "flaeche/areas.h"
#include "internal.h"
#include "ptbase/pdb.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "block/mdb.h"
#include "velk/le.h"

namespace flaeche {
namespace {

// Adapter with the signature compute_line expects for its height callback. FLB_TF_BERECHNE passes
// it on, so the computation needs no knowledge of PKTHOA. The height comes back through z and the
// return value is the status of the lookup.
int16_t point_height(int32_t point, double& z) {
    int16_t st = 0;
    PKTHOA(int16_t{0}, point, z, st);
    return st;
}

}  // namespace

// Unpacks the definition's word list into one Element per line element. Each index taken from the
// record is checked before it is used, and a bad one ends the call with -4. By then out may hold
// the elements decoded so far, so the list counts only when the result is 0.
int16_t elements_of(const sitelib::LineWork& w, int32_t polygon_points, std::vector<Element>& out) {
    out.clear();
    const int64_t count = w.element_count;
    if (count < 0 || count > sitelib::kLineElements) return -4;
    // The stored word count is capped at the capacity of the word array. The range checks below
    // compare against this capped value, so a record with too large a count cannot lead to reads
    // past the array.
    const int64_t words = w.word_count < sitelib::kLineWords ? w.word_count : sitelib::kLineWords;
    for (int64_t i = 0; i < count; ++i) {
        // Starts and the running index count words from 1 while the array counts from 0, hence the
        // -1 at each access. With s = 5 the header is words[4], at becomes 6 and the first data
        // word is words[5].
        const int64_t s = w.element_start[i];  // word index from 1
        if (s < 1 || s > words) return -4;
        int16_t type = 0, kind = 0, own = 0, extra = 0, attribute = 0;
        if (KPOLYA(w.words[s - 1], type, kind, own, extra, attribute) == 0) return -4;
        Element e;
        e.kind = type;
        e.has_point = kind == 1;
        int64_t at = s + 1;
        if (e.has_point) {
            if (at + 1 > words) return -4;
            // The point number is spread over two words, the low half first: 5 followed by 1 gives
            // 0x00010005 = 65541. Going through uint16_t keeps a low half of 0x8000 or more from
            // being sign extended into the high half.
            e.point = static_cast<int32_t>(static_cast<uint16_t>(w.words[at - 1]) |
                                           (static_cast<uint32_t>(static_cast<uint16_t>(w.words[at])) << 16));
            at += 2;
            // The stored end is a polygon point counted from 1 and must lie inside the polygon.
            // Element::vertex counts from 0, so an end of 12 becomes vertex 11.
            const int64_t end = w.element_end[i];
            if (end < 1 || end > polygon_points) return -4;
            e.vertex = static_cast<int32_t>(end - 1);
        }
        // Types 2 to 5 carry a radius in two further words. These follow the point number if there
        // is one, which is why at was moved on by 2 above.
        if (type >= 2 && type <= 5) {
            if (at + 1 > words) return -4;
            float r = 0.0f;
            RTOR(&w.words[at - 1], r);
            e.radius = r;
        }
        out.push_back(e);
    }
    return 0;
}

}  // namespace flaeche

using namespace flaeche;

namespace {

// Capacity of a polygon buffer in points. A buffer holds x and y for each, so it needs twice as
// many doubles.
constexpr int32_t kMaxPolygon = sitelib::kPolygonBufferPoints;

// The definition of a line (data type 1): 0, -1 not a line definition
// reference, -2 the record file or record cannot be read.
int16_t read_definition(const uint8_t* ref, sitelib::LineWork& work) {
    // The reference holds the record number in bytes 0 and 1, the layer in byte 2 and the data
    // type in byte 3. Layer 0 is refused along with the wrong type.
    if (ref[3] != 1 || ref[2] == 0) return -1;
    int16_t layer = ref[2];
    const uint8_t mask = 0;
    const int16_t file = MDVERW(int16_t{2}, int16_t{1}, layer, mask);
    // A negative file result is handed on unchanged, and only 0 is turned into -2. Callers must
    // therefore expect other negative values besides -1 and -2.
    if (file <= 0) return file < 0 ? file : int16_t{-2};
    std::memset(&work, 0, sizeof(sitelib::LineWork));
    int16_t m = 0, record = ref_record(ref), code = 0;
    return PDEF_LES32(m, file, record, work, code) == 0 ? int16_t{0} : int16_t{-2};
}

}  // namespace

// The caller owns work. It is left untouched when the mode, the reference or the file is refused,
// and is zeroed before the record is read.
int16_t FLB_LIN_DEF(const int16_t& mode, const uint8_t* line_ref, sitelib::LineWork& work) {
    if (mode != 0 || line_ref == nullptr) return -1;
    return read_definition(line_ref, work);
}

// Counterpart of FLB_LIN_DEF for data type 101 that delivers a status and no content: the bytes
// read into head are dropped. A missing file and a failed read both give -2, and a status of 0 or
// more from the read is returned as it is.
int16_t FLB_LIN_INFO(const int16_t& mode, const uint8_t* line_ref) {
    if (mode != 0 || line_ref == nullptr) return -1;
    if (line_ref[3] != 101 || line_ref[2] == 0) return -1;
    int16_t layer = line_ref[2];
    const uint8_t mask = 0;
    const int16_t file = MDVERW(int16_t{2}, int16_t{101}, layer, mask);
    if (file <= 0) return -2;
    int16_t m = 64, record = ref_record(line_ref), length = 0, code = 0;
    int32_t number = record;
    uint8_t head[64] = {};
    const int16_t st = MDB_LES(m, file, number, velk::to_addr(head), int16_t{sizeof head}, length, code);
    return st < 0 ? int16_t{-2} : st;
}

// Area of a whole line (mode 0) or of its elements first to last, counted from 1 (mode 1). The
// status is -1 for bad arguments, -2 for a definition that cannot be unpacked and -3 when the area
// cannot be computed. In each of these cases area is 0.
void FLB_FLAECHE_BOGEN(const int16_t& mode, const int16_t& first, const int16_t& last, const sitelib::LineWork& work,
                       const double* xy, double& area, int16_t& status) {
    area = 0.0;
    status = -1;
    if ((mode != 0 && mode != 1) || xy == nullptr) return;
    // Without memory for the element lists: -3, as for an arc that cannot
    // be computed.
    try {
        std::vector<Element> all;
        status = -2;
        if (elements_of(work, kMaxPolygon, all) != 0) return;
        int64_t from = 1, to = static_cast<int64_t>(all.size());
        // The range is cut to the elements that exist: with 5 elements, first = 0 and last = 9
        // become 1 to 5. If first lies behind last, the loop below does not run and the part stays
        // empty.
        if (mode == 1) {
            from = first < 1 ? 1 : first;
            to = last < to ? last : to;
        }
        std::vector<Element> part;
        // Vertices keep their numbering in the whole polygon, so xy is passed from its beginning
        // even for a part. If the highest vertex is 6, the point count is 7.
        int32_t top = -1;
        for (int64_t i = from; i <= to; ++i) {
            part.push_back(all[static_cast<size_t>(i - 1)]);
            if (part.back().has_point && part.back().vertex > top) top = part.back().vertex;
        }
        // The polygon up to the last point the elements stand for.
        status = polygon_area(part, xy, int64_t{top} + 1, area) == 0 ? int16_t{0} : int16_t{-3};
    } catch (const std::bad_alloc&) {
        status = -3;
    }
    if (status != 0) area = 0.0;
}

// Computes from a polygon the caller already has, with xy holding count points. The results are
// set to 0 before the reference is examined, so a later early return leaves no old values in them.
void FLB_TF_BERECHNE(const int16_t& mode, const uint8_t* line_ref, const int16_t* rounding, int16_t& points,
                     const int16_t& absolute, int16_t& sign, double& area, double& reduced, double& perimeter,
                     double& slope_perimeter, const int32_t& count, double* xy, int16_t& status) {
    points = 0;
    status = -1;
    if (mode != 0 || line_ref == nullptr || rounding == nullptr || xy == nullptr) return;
    sign = 0;
    area = reduced = perimeter = slope_perimeter = 0.0;
    if (count < 3 || count > kMaxPolygon) {
        status = -2;
        return;
    }
    uint8_t ref[4];
    // The line check gets a copy, which keeps the caller's reference unchanged. The definition is
    // then read through the same copy.
    std::memcpy(ref, line_ref, 4);
    if (FLB_LIN_STAT(int16_t{1}, ref) != 0) {
        status = -2;
        return;
    }
    const block::HeapBlock definition(int64_t{sizeof(sitelib::LineWork)});
    if (!definition) {
        status = -3;
        return;
    }
    // The object is built inside the heap block's memory, so it must not be deleted separately.
    auto* work = new (definition.get<void>()) sitelib::LineWork{};
    if (read_definition(ref, *work) != 0) {
        status = -5;
        return;
    }
    // The element list is C++ heap: without memory for it, -3 and no
    // point list, as for a refused block.
    Results r;
    try {
        std::vector<Element> elements;
        // Set beforehand for the early return on the next line; compute_line then replaces it with
        // its own status.
        status = -4;
        if (elements_of(*work, count, elements) != 0) return;
        status = compute_line(rounding, elements, xy, count, absolute == 1, point_height, points, r);
    } catch (const std::bad_alloc&) {
        if (points > 0) (void)STB_ZU(int16_t{0}, points);  // a table in memory: its close stores nothing
        points = 0;
        status = -3;
        return;
    }
    sign = r.sign;
    area = r.area;
    reduced = r.reduced;
    perimeter = r.perimeter;
    slope_perimeter = r.slope_perimeter;
}

// Full path from a line reference to the results: definition, polygon, then FLB_TF_BERECHNE, which
// reads the definition again for the elements. If this stops before that call, only status and
// points have been written.
void FLB_TF_FLAECHE(const int16_t& mode, const uint8_t* line_ref, const int16_t* rounding, int16_t& points,
                    const int16_t& absolute, int16_t& sign, double& area, double& reduced, double& perimeter,
                    double& slope_perimeter, int16_t& status) {
    status = -1;
    points = 0;
    if (mode != 0 || line_ref == nullptr) return;
    uint8_t ref[4];
    std::memcpy(ref, line_ref, 4);
    if (FLB_LIN_STAT(int16_t{1}, ref) != 0) return;
    // The polygon buffer and the definition's work area from the heap: a
    // refused block is -3, never the end of the process.
    const block::HeapBlock buffer(int64_t{2 * kMaxPolygon} * int64_t{sizeof(double)});
    const block::HeapBlock definition(int64_t{sizeof(sitelib::LineWork)});
    if (!buffer || !definition) {
        status = -3;
        return;
    }
    auto* work = new (definition.get<void>()) sitelib::LineWork{};
    const int16_t st = read_definition(ref, *work);
    if (st != 0) {
        // An unreadable definition is reported as -4 here because -2 stands for a polygon with
        // fewer than 3 points. Other codes pass unchanged.
        status = st == -2 ? int16_t{-4} : st;
        return;
    }
    double* xy = buffer.get<double>();
    sitelib::PolygonHeader header{};
    header.record = -1;  // compute only
    int16_t pst = 0;
    POLXYG_WC(int16_t{0}, pst, *work, header, xy);
    // The point count is tested ahead of the general status, so a polygon larger than the buffer
    // yields -3 and not -4.
    if (pst == -2 || pst == 2 || header.point_count > kMaxPolygon) {
        status = -3;
        return;
    }
    if (pst != 0) {
        status = -4;
        return;
    }
    if (header.point_count < 3) {
        status = -2;
        return;
    }
    const int32_t n = header.point_count;
    FLB_TF_BERECHNE(mode, ref, rounding, points, absolute, sign, area, reduced, perimeter, slope_perimeter, n, xy,
                    status);
}
