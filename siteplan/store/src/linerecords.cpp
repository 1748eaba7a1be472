// Line definitions and line polygons in their record files, and the
// element and point views of a line that drawing, search and areas use.
//
// Records are read into a buffer of their own and unpacked field by field.
// The counts a record holds (n words, m elements, k points) are taken only
// within their limits and within the bytes read: a record that claims more
// gives kDamagedRecord and leaves the work area's counts at 0, so no later
// walk reads past the arrays.
#include "sitelib/linerecords.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "block/heap.h"
#include "ptbase/pdb.h"
#include "records_internal.h"
#include "sitelib/files.h"
#include "sitelib/objrecords.h"
#include "store_internal.h"
#include "sitelib/points.h"
#include "velk/le.h"

namespace sitelib::records {

// Gives the handle of a record file, with the 0 of MDVERW turned into -1. Callers test for handle
// <= 0, and some hand the value straight on as their own result, where a 0 would read as a count
// of nothing or as success.
int16_t file_of(int16_t open_mode, int16_t type, int16_t layer) {
    int16_t l = layer;
    const uint8_t mask = 0;
    const int16_t handle = MDVERW(open_mode, type, l, mask);
    return handle == 0 ? int16_t{-1} : handle;
}

}  // namespace sitelib::records

namespace {

// Shared by the calls below through line_state(): P_ACT fetches and stores the current record,
// POL_PTXNR stores the text number. Both are 0 until set and again after reset_records.
struct LineState {
    int16_t current = 0;
    int16_t marking_text = 0;
};
// The static inside the function is built at the first call, so the state does not depend on the
// order in which the sources initialise their globals.
LineState& line_state() {
    static LineState s;
    return s;
}

}  // namespace

// Puts back three separate states: the line state here, the current records of the other object
// kinds, and the current text. State added elsewhere for a current object needs its own reset
// called from here.
void sitelib::store::reset_records() {
    line_state() = LineState{};
    current_records_reset();
    reset_current_text();
}

namespace {

using namespace sitelib::records;
using sitelib::kDamagedRecord;
using sitelib::kLineElements;
using sitelib::kLineWords;
using sitelib::kPolygonBufferPoints;

// The two record types of a line as file_of takes them. A line has one record in each file under
// the same number, which POL_LOE relies on when it deletes both.
constexpr int16_t kDefinitions = 1, kPolygons = 101;
// The head is the count (2 bytes), the definition number (2) and the origin as two doubles (16),
// together 20. A point is two floats, so 3 points take 20 + 3 * 8 = 44 bytes.
constexpr int32_t kPolygonHead = 20, kPolygonPoint = 8;
constexpr int16_t kMaxPoints = sitelib::kLinePolygonPoints;
// The first two are values POLXYG_WC leaves in its geometry argument and write_definition turns
// into kFileFull. kTooFewPoints is a status returned to the caller.
constexpr int16_t kGeometryOverflow = 2, kGeometryFull = 8, kTooFewPoints = -1;
// Word numbers count from 1, as sitelib::lines::word takes them. Word 3 is the code for elements
// that carry none of their own; a 9 in word 2 marks the long header.
constexpr int32_t kLineCodeWord = 3, kFirstElementWord = 2, kLongHeader = 9;
// Words 1 to 5 belong to the header in either form, so an element start below 6 would decode
// header words as an element.
constexpr int32_t kLeastElementStart = 6;
constexpr float kInsertTolerance = 0.01f;

// Unpacks a checked definition of n words and m elements.
void unpack_definition(const uint8_t* d, int32_t n, int32_t m, sitelib::LineWork& w) {
    // The layout is n, n words, m, m starts, m ends, each value 2 bytes. With n = 10 and m = 2 the
    // words begin at byte 2, m is at byte 22, the starts at 24 and the ends at 28, and the record
    // is 32 bytes long. Nothing is checked here, so n and m must have passed definition_counts.
    w.word_count = static_cast<int16_t>(n);
    for (int32_t k = 0; k < n; ++k) w.words[k] = velk::get_i16(d + 2 + 2 * k);
    w.element_count = static_cast<int16_t>(m);
    const uint8_t* starts = d + 4 + 2 * n;
    const uint8_t* ends = starts + 2 * m;
    for (int32_t i = 0; i < m; ++i) {
        w.element_start[i] = velk::get_i16(starts + 2 * i);
        w.element_end[i] = velk::get_i16(ends + 2 * i);
    }
}

// Packs the arrays; the length, or 0 when a count is outside its limits.
int32_t pack_definition(const sitelib::LineWork& w, uint8_t* d) {
    // Even an empty definition packs to 4 bytes, so 0 is free to mean failure. The limits are
    // tested before the first byte is written, which keeps the loops inside the arrays of the work
    // area.
    const int32_t n = w.word_count, m = w.element_count;
    if (n < 0 || n > kLineWords || m < 0 || m > kLineElements) return 0;
    velk::put_le16(d, static_cast<uint16_t>(n));
    for (int32_t k = 0; k < n; ++k) velk::put_le16(d + 2 + 2 * k, static_cast<uint16_t>(w.words[k]));
    velk::put_le16(d + 2 + 2 * n, static_cast<uint16_t>(m));
    uint8_t* starts = d + 4 + 2 * n;
    uint8_t* ends = starts + 2 * m;
    for (int32_t i = 0; i < m; ++i) {
        velk::put_le16(starts + 2 * i, static_cast<uint16_t>(w.element_start[i]));
        velk::put_le16(ends + 2 * i, static_cast<uint16_t>(w.element_end[i]));
    }
    return 2 * n + 4 + 4 * m;
}

// The element number after a step: mode 1 the first (the mode becomes 2),
// 2 the next, 3 the previous, others the given one.
int32_t step(int16_t& mode, int16_t& element) {
    // Changing mode 1 to 2 lets a loop pass the same two variables again and again: the first call
    // gives element 1, the following ones 2, 3 and so on. The number is not held within a range
    // here; each caller tests it against element_count and stops there.
    switch (mode) {
        case 1:
            mode = 2;
            element = 1;
            break;
        case 2: element = static_cast<int16_t>(element + 1); break;
        case 3: element = static_cast<int16_t>(element - 1); break;
        default: break;
    }
    return element;
}

// The clamp makes the result usable as a bound for element_start and element_end even when the
// stored count is negative or too large.
int32_t element_count(const sitelib::LineWork& w) { return std::clamp<int32_t>(w.element_count, 0, kLineElements); }

// A record buffer taken from the private heap.
template <typename T>
class Buffer {
  public:
    // Both factors are widened before the product, so a large count cannot overflow 32 bits on its
    // way to the heap.
    explicit Buffer(int32_t count) : block_(static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T))) {}
    // Gives nullptr when no memory was had. Users test this once, before the first access, and
    // return -2.
    T* get() const { return block_.get<T>(); }

  private:
    sitelib::lines::HeapBlock block_;
};

}  // namespace

// With kLengthAndCode in the mode, the caller gets the status and the code and the work area stays
// as it was. Otherwise the words, starts and ends are replaced up to their counts; entries behind
// the counts keep their old values.
int16_t PDEF_LES32(int16_t& mode, const int16_t& handle, int16_t& record, sitelib::LineWork& work, int16_t& code) {
    const bool unpack = (mode & kLengthAndCode) == 0;
    // Zeroed before the read, so that every failing path below, damaged counts included, leaves an
    // empty line instead of the previous one.
    if (unpack) work.word_count = work.element_count = 0;
    uint8_t data[sitelib::kLineDefinitionBytes];
    int16_t length = 0;
    const int16_t status = read(mode, handle, record, data, sitelib::kLineDefinitionBytes, length, code);
    if (status != 0 || !unpack) return status;
    int32_t n = 0, m = 0;
    if (!definition_counts(data, length, n, m)) return kDamagedRecord;
    unpack_definition(data, n, m, work);
    return 0;
}

// Stores a line definition after recalculating its polygon, so a line without a usable shape is
// not written. The order matters: room, record number, geometry, packing, writing. The polygon
// itself is not stored here; PPOL_SHR_WC does that.
int16_t sitelib::records::write_definition(int16_t mode, int16_t handle, int16_t& record, LineWork& work,
                                           PolygonHeader& header, double* polygon, int16_t code, int16_t& geometry) {
    geometry = 0;
    header.record = record;
    if (!room_for(handle, record)) return kFileFull;
    // Record 0 asks for a new record. Its number is taken from the file's next free one
    // beforehand, so that work.record is already set when the geometry is calculated. The limit is
    // tested before the cast to 16 bits.
    if (record == 0) {
        const int32_t next = MDB_INFO(kInfoNextFree, handle);
        if (next > kLastRecord) return kFileFull;
        work.record = static_cast<int16_t>(next);
    } else {
        work.record = record;
    }
    // Must come before the packing and before the test of header.point_count, which is to judge
    // the recalculated polygon.
    POLXYG_WC(int16_t{0}, geometry, work, header, polygon);
    // Too many points give the same status as a full file. The geometry argument tells them apart:
    // it is 2 or 8 here and still 0 when there was no room in the file.
    if (geometry == kGeometryFull || geometry == kGeometryOverflow) return kFileFull;
    if (geometry != 0 || header.point_count < 2) return kTooFewPoints;
    uint8_t data[sitelib::kLineDefinitionBytes];
    const int32_t length = pack_definition(work, data);
    // A count outside its limits shares the status of a line with too few points, with geometry at
    // 0.
    if (length == 0) return kTooFewPoints;
    // A definition goes in with a box of zeros, since it holds words and no coordinates; the
    // extent goes with the polygon record.
    const double box[4] = {0, 0, 0, 0};
    const int16_t status = write(mode, handle, record, data, length, code, box);
    if (status != 0) return status;
    // Nothing of an older, longer line stays behind the counts.
    std::fill(work.words + work.word_count, work.words + kLineWords, int16_t{0});
    std::fill(work.element_start + work.element_count, work.element_start + kLineElements, int16_t{0});
    std::fill(work.element_end + work.element_count, work.element_end + kLineElements, int16_t{0});
    return 0;
}

// The same as write_definition without the geometry result, so a caller here cannot tell a full
// file from a line with too many points.
int16_t PDEF_SHR_WC(const int16_t& mode, const int16_t& handle, int16_t& record, sitelib::LineWork& work,
                    sitelib::PolygonHeader& header, double* polygon, const int16_t& code) {
    int16_t geometry = 0;
    return sitelib::records::write_definition(mode, handle, record, work, header, polygon, code, geometry);
}

// Mode 1 unpacks a polygon record and gives 0, mode 2 packs one and gives its length, anything
// else gives -1. Points are stored as floats relative to the first point: near 5400000 a float
// moves in steps of 0.5 and would lose a 0.25, while a small offset keeps it.
int16_t PPOL_KOORD(const int16_t& mode, uint8_t* buffer, sitelib::PolygonHeader& header, double* polygon) {
    if (mode == 1) {
        // The length of the record is not known here, so only the limit of the arrays is tested.
        // That the bytes for k points were read is up to the caller, as PPOL_LES_WC does.
        const int32_t k = velk::get_i16(buffer);
        if (k < 0 || k > kMaxPoints) {
            header.point_count = 0;
            return -1;
        }
        header.point_count = static_cast<int16_t>(k);
        header.definition = velk::get_i16(buffer + 2);
        const double e0 = velk::get_f64(buffer + 4), n0 = velk::get_f64(buffer + 12);
        for (int32_t i = 0; i < k; ++i) {
            const uint8_t* at = buffer + kPolygonHead + kPolygonPoint * i;
            polygon[2 * i] = e0 + static_cast<double>(velk::get_f32(at));
            polygon[2 * i + 1] = n0 + static_cast<double>(velk::get_f32(at + 4));
        }
        return 0;
    }
    if (mode != 2) return -1;
    const int32_t k = header.point_count;
    if (k < 0 || k > kMaxPoints) return -1;
    velk::put_le16(buffer, static_cast<uint16_t>(k));
    velk::put_le16(buffer + 2, static_cast<uint16_t>(header.definition));
    // An empty polygon gets the origin 0, 0, because its first point holds no valid coordinates.
    const double e0 = k > 0 ? polygon[0] : 0.0, n0 = k > 0 ? polygon[1] : 0.0;
    velk::put_f64(buffer + 4, e0);
    velk::put_f64(buffer + 12, n0);
    for (int32_t i = 0; i < k; ++i) {
        uint8_t* at = buffer + kPolygonHead + kPolygonPoint * i;
        // For the first point the offsets are 0, so it comes back exactly; the others are rounded
        // to float precision of their distance from it.
        velk::put_f32(at, static_cast<float>(polygon[2 * i] - e0));
        velk::put_f32(at + 4, static_cast<float>(polygon[2 * i + 1] - n0));
    }
    return static_cast<int16_t>(kPolygonHead + kPolygonPoint * k);
}

// Reads the packed bytes without unpacking them, so the buffer must hold kLinePolygonBytes. The
// length is not passed on, and the point count has not been tested against it.
int16_t PPOL_MDB_LES(int16_t& mode, const int16_t& handle, int16_t& record, uint8_t* buffer, int16_t& code) {
    int16_t length = 0;
    return read(mode, handle, record, buffer, sitelib::kLinePolygonBytes, length, code);
}

int16_t PPOL_LES_WC(int16_t& mode, const int16_t& handle, int16_t& record, sitelib::PolygonHeader& header,
                    double* polygon, int16_t& code) {
    const bool unpack = (mode & kLengthAndCode) == 0;
    Buffer<uint8_t> buffer(sitelib::kLinePolygonBytes);
    uint8_t* data = buffer.get();
    if (data == nullptr) return -2;
    int16_t length = 0;
    const int16_t status = read(mode, handle, record, data, sitelib::kLinePolygonBytes, length, code);
    if (status != 0) return status;
    // The code is not among the packed bytes; it comes from the read call, so it is set before the
    // early return and also when the polygon turns out damaged.
    header.code = code;
    if (!unpack) return 0;
    // A record under 2 bytes has no count to read; the -1 sends it into the refusal below. The
    // 64-bit type keeps the size calculation from overflowing.
    const int64_t k = length >= 2 ? velk::get_i16(data) : -1;
    // For k = 3 the record must have at least 44 bytes; with 43 the last point would be partly
    // read from bytes the record does not have. Once this has passed, PPOL_KOORD cannot refuse the
    // count, so its result is not looked at.
    if (length < kPolygonHead || k < 0 || k > kMaxPoints || kPolygonHead + kPolygonPoint * k > length) {
        header.point_count = 0;
        return kDamagedRecord;
    }
    PPOL_KOORD(int16_t{1}, data, header, polygon);
    return 0;
}

int16_t PPOL_SHR_WC(const int16_t& mode, const int16_t& handle, int16_t& record, const sitelib::PolygonHeader& header,
                    const double* polygon, const int16_t& code) {
    if (header.point_count < 2) return kTooFewPoints;
    // The header belongs to the caller and is const, so the code is entered in a copy and the
    // caller's own header.code stays as it was.
    sitelib::PolygonHeader h = header;
    h.code = code;
    return sitelib::lines::write_polygon(mode, handle, record, h, polygon);
}

// Both deletions are tried even when the first fails, so one missing record does not keep the
// other. A negative result of the definition takes precedence over that of the polygon.
int16_t POL_LOE(const int16_t& mode, const int16_t& definitions, const int16_t& polygons, const int16_t& record) {
    const int32_t number = record;
    const int16_t definition = MDB_LOE(mode, definitions, number);
    const int16_t polygon = MDB_LOE(mode, polygons, number);
    return definition < 0 ? definition : polygon;
}

int16_t POL_CLOE_WC(const int16_t&, sitelib::LineWork& work, sitelib::PolygonHeader& header, double* polygon,
                    int16_t& result) {
    // These three values belong to the caller and outlive the clearing; they are saved first
    // because the whole structures are overwritten next. The polygon must be a full buffer of
    // kPolygonBufferPoints points.
    const int16_t keep1 = work.caller_value, keep2 = work.caller_value2, file = header.file;
    std::memset(&work, 0, sizeof work);
    work.caller_value = keep1;
    work.caller_value2 = keep2;
    header = sitelib::PolygonHeader{};
    header.file = file;
    std::fill(polygon, polygon + 2 * kPolygonBufferPoints, 0.0);
    result = 0;
    return 0;
}

// Reads the whole definition, so the line in the caller's work area is replaced. The code comes
// from word 3 of the list and not from the code that the read call returns beside it.
int16_t POL_KOD32(const int16_t&, const int16_t& layer, const int16_t& record, sitelib::LineWork& work) {
    const int16_t handle = file_of(kOpenKnown, kDefinitions, layer);
    if (handle <= 0) return -1;
    int16_t mode = kReadGiven, number = record, code = 0;
    if (PDEF_LES32(mode, handle, number, work, code) != 0) return -1;
    return sitelib::lines::word(work, kLineCodeWord);
}

// Mode 0 fetches and every other mode stores, unlike the access functions of the other object
// kinds, where 1 fetches and 2 stores.
void P_ACT(const int16_t& mode, int16_t& record) {
    if (mode == 0)
        record = line_state().current;
    else
        line_state().current = record;
}

void POL_PTXNR(const int16_t& text) { line_state().marking_text = text; }

void LP_NOP2(const int16_t&) {}

// Counts by walking the words of the packed record, not by the m it holds, and needs no work area
// from the caller.
int16_t PDEF_EANZ(const int16_t&, const sitelib::ObjectRef& object) {
    const int16_t handle = file_of(kOpenNoCreate, kDefinitions, object.layer);
    if (handle <= 0) return handle;
    uint8_t data[sitelib::kLineDefinitionBytes];
    int16_t mode = kReadGiven, record = object.record, length = 0, code = 0;
    const int16_t status = read(mode, handle, record, data, sitelib::kLineDefinitionBytes, length, code);
    if (status != 0) return status;
    int32_t n = 0, m = 0;
    if (!definition_counts(data, length, n, m)) return kDamagedRecord;
    int16_t count = 0;
    each_element(data, n, [&](int32_t, const sitelib::lines::Element&) { ++count; });
    return count;
}

void PDEF_HDAT32(const int16_t&, sitelib::LineHeaderData& data, const sitelib::LineWork& work) {
    for (int32_t k = 0; k < 5; ++k) data.words[k] = sitelib::lines::word(work, k + 1);
    // Only the long header owns words 6 to 8: one word and a 32-bit value with its low half in
    // word 7. In the short form an element can already start at word 6, so the fields are set to 0
    // instead.
    if (sitelib::lines::word(work, kFirstElementWord) == kLongHeader) {
        data.long_word = sitelib::lines::word(work, 6);
        data.long_value = sitelib::lines::word32(work, 7);
    } else {
        data.long_word = 0;
        data.long_value = 0;
    }
}

int16_t PDEF_EDAT32(int16_t& mode, const sitelib::LineWork& work, int16_t& element, sitelib::ElementData& data) {
    // The element number moves before it is tested, so after kNoRecord it can stand one beyond the
    // last element. Loops must keep their own count of successes, as PDEF_LDAT_WC does.
    const int32_t e = step(mode, element);
    if (e < 1 || e > element_count(work)) return kNoRecord;
    const int32_t at = work.element_start[e - 1];
    const int32_t n = std::min<int32_t>(work.word_count, kLineWords);
    if (at < kLeastElementStart) return kNoRecord;
    const sitelib::lines::Element el = sitelib::lines::decode(sitelib::lines::word(work, at));
    // The whole element must lie within the used words: one of size 4 at word 8 takes 8 to 11 and
    // needs a word count of at least 11. Nothing has been written to data up to this point.
    if (el.size == 0 || at + el.size - 1 > n) return kNoRecord;
    const bool point = el.kind == 1;
    data.reference = point ? sitelib::lines::word32(work, at + 1) : 0;
    data.type = el.type;
    data.kind = el.kind;
    data.attribute = el.attribute;
    // The optional parts are found from the end: own code last, the two extra words before it. An
    // element at word 10 with reference, extra and own code has size 6: reference in 11 and 12,
    // extra in 13 and 14, code in 15. Without its own code the size is 5, last is 14, and extra
    // still starts at 13.
    const int32_t last = at + el.size - 1;
    data.code = el.own_code != 0 ? sitelib::lines::word(work, last) : sitelib::lines::word(work, kLineCodeWord);
    const int32_t extra_at = el.own_code != 0 ? last - 2 : last - 1;
    data.extra = el.extra != 0 ? sitelib::lines::word32(work, extra_at) : 0;
    // Types 2 to 5 carry a radius directly behind the code word, or two words later when a point
    // reference comes first: word 11 or 13 for an element at word 10.
    data.radius = el.type >= 2 && el.type <= 5 ? sitelib::lines::word_real(work, at + 1 + (point ? 2 : 0)) : 0.0f;
    return 0;
}

int16_t PDEF_LDAT_WC(int16_t& mode, const sitelib::ObjectRef& object, sitelib::LineWork& work,
                     sitelib::PolygonHeader& header, double* polygon, const int16_t& maximum,
                     sitelib::LineHeaderData& data, int16_t& elements, sitelib::ElementData* element_data) {
    const int32_t most = std::max<int32_t>(maximum, 0);
    // Clears the caller's whole array before the first possible failure, so it must have room for
    // maximum entries, and those behind the returned count are zeroed.
    std::fill(element_data, element_data + most, sitelib::ElementData{});
    elements = 0;
    const int16_t handle = file_of(kOpenNoCreate, kDefinitions, object.layer);
    if (handle <= 0) return handle;
    int16_t record = object.record, code = 0;
    int16_t status = PDEF_LES32(mode, handle, record, work, code);
    if (status != 0) return status;
    int16_t geometry = 0;
    POLXYG_WC(int16_t{0}, geometry, work, header, polygon);
    PDEF_HDAT32(int16_t{0}, data, work);
    // Step mode 1 delivers element 1 and turns into 2, so the loop needs no counter of its own. It
    // ends at a full array or at the first element that cannot be decoded; elements then holds the
    // number of the last good one.
    int16_t step_mode = 1, element = 0;
    while (element < most) {
        alignas(8) sitelib::ElementData d{};
        if (PDEF_EDAT32(step_mode, work, element, d) != 0) break;
        element_data[element - 1] = d;
        elements = element;
    }
    return 0;
}

// Makes the same length test as PPOL_LES_WC, so a count is given only for a polygon that could
// also be unpacked, but it leaves the points packed.
int16_t PPOL_PANZ(const int16_t&, const sitelib::ObjectRef& object) {
    const int16_t handle = file_of(kOpenNoCreate, kPolygons, object.layer);
    if (handle <= 0) return handle;
    Buffer<uint8_t> buffer(sitelib::kLinePolygonBytes);
    if (buffer.get() == nullptr) return -2;
    int16_t mode = kReadGiven, record = object.record, length = 0, code = 0;
    const int16_t status = read(mode, handle, record, buffer.get(), sitelib::kLinePolygonBytes, length, code);
    if (status != 0) return status;
    const int64_t k = length >= 2 ? velk::get_i16(buffer.get()) : -1;
    if (length < kPolygonHead || k < 0 || k > kMaxPoints || kPolygonHead + kPolygonPoint * k > length)
        return kDamagedRecord;
    return static_cast<int16_t>(k);
}

// Gives the points of one element, from the end of the previous element to its own end, both
// included. With element ends 1, 5 and 9, element 1 gives point 1 alone, element 2 points 1 to 5
// and element 3 points 5 to 9. Neighbours thus share a point.
int16_t PPOL_EDAT_WC(int16_t& mode, int16_t& element, const int16_t& maximum, const sitelib::LineWork& work,
                     const int16_t& point_count, const double* polygon, int16_t& count, double* points) {
    count = 0;
    const int32_t e = step(mode, element);
    if (e < 1 || e > element_count(work)) return kNoRecord;
    const int32_t points_in = std::clamp<int32_t>(point_count, 0, kPolygonBufferPoints);
    const int32_t from = e == 1 ? 0 : work.element_end[e - 2];
    if (from == 0) {
        if (points_in < 1) return kNoRecord;
        points[0] = polygon[0];
        points[1] = polygon[1];
        count = 1;
        return 0;
    }
    // The previous element already ended at the last point, so nothing is left to draw for this
    // one.
    if (from == points_in) return kNoRecord;
    int32_t to = work.element_end[e - 1];
    if (from < 1 || from > points_in || to < from || to > points_in) return kNoRecord;
    // The maximum limits the points after the first, so the caller's array needs room for maximum
    // + 1 points.
    to = std::min<int32_t>(to, from + std::max<int32_t>(maximum, 0));
    for (int32_t i = from; i <= to; ++i) {
        points[2 * (i - from)] = polygon[2 * (i - 1)];
        points[2 * (i - from) + 1] = polygon[2 * (i - 1) + 1];
    }
    count = static_cast<int16_t>(to - from + 1);
    return 0;
}

int16_t PPOL_LDAT(const int16_t& mode, const sitelib::ObjectRef& object, const int16_t& maximum, int16_t& count,
                  double* points) {
    if (mode != 0) return -1;
    const int32_t most = std::max<int32_t>(maximum, 0);
    std::fill(points, points + 2 * most, 0.0);
    count = 0;
    const int16_t handle = file_of(kOpenNoCreate, kPolygons, object.layer);
    if (handle <= 0) return handle;
    // Read into a buffer of full size, since the caller's array may be shorter than the stored
    // polygon. A longer polygon is then cut to maximum points and still gives 0.
    Buffer<double> buffer(2 * kPolygonBufferPoints);
    if (buffer.get() == nullptr) return -2;
    sitelib::PolygonHeader header{};
    int16_t read_mode = kReadGiven, record = object.record, code = 0;
    const int16_t status = PPOL_LES_WC(read_mode, handle, record, header, buffer.get(), code);
    if (status != 0) return status;
    const int32_t n = std::min<int32_t>(header.point_count, most);
    std::copy(buffer.get(), buffer.get() + 2 * n, points);
    count = static_cast<int16_t>(n);
    return 0;
}

// Inserts an element that refers to a known point between the given element and the next. The
// results -1 to -5 are refusals with the line unchanged; -6 comes after the change.
int16_t POL_EINF_WC(const int16_t& mode, const int16_t& element, const int32_t& reference, sitelib::LineWork& work,
                    sitelib::PolygonHeader& header, double* polygon) {
    if (mode != 0) return -1;
    const int32_t n = work.word_count, m = work.element_count;
    // The new element takes three words and one place in the element arrays; both are checked
    // before anything moves.
    if (n < 0 || n + 3 > kLineWords || m < 0 || m + 1 > kLineElements) return -2;
    const int32_t e = element;
    // An element must follow the given one, because the new one is put in front of it and takes
    // its type from it.
    if (e < 1 || e >= m) return -3;
    int32_t r = reference;
    double pe = 0, pn = 0;
    int16_t code = 0, status = -1;
    HPKT32(int16_t{0}, r, pe, pn, code, status);
    if (status != 0) return -4;
    const int32_t points = std::clamp<int32_t>(header.point_count, 0, kPolygonBufferPoints);
    // The ends of the given element and of the next are the neighbours of the new point. If it
    // coincides with either, one of the two new pieces would have no length. Ends outside the
    // polygon are passed over.
    for (const int32_t p : {static_cast<int32_t>(work.element_end[e - 1]), static_cast<int32_t>(work.element_end[e])}) {
        if (p < 1 || p > points) continue;
        if (PKTEQ32(pe, pn, polygon[2 * (p - 1)], polygon[2 * (p - 1) + 1]) != 0) return -4;
    }
    const int32_t at = work.element_start[e];
    const sitelib::lines::Element next = sitelib::lines::decode(sitelib::lines::word(work, at));
    if (next.size == 0 || at < 3 || at > n) return -5;
    // Copied from the back because source and target overlap. With the next element at word 12 and
    // n = 20, words 12 to 20 move to 15 to 23 and leave 12 to 14 free.
    std::copy_backward(work.words + at - 1, work.words + n, work.words + n + 3);
    work.word_count = static_cast<int16_t>(n + 3);
    // The new element follows the type of its neighbour, but types 2 to 7 become 1 and 9 becomes
    // 8. Its three words have no room for the radius that types 2 to 5 carry.
    int16_t type = next.type;
    if (type >= 2 && type <= 7)
        type = 1;
    else if (type == 9)
        type = 8;
    // The type sits in the low byte, so type 1 gives 0x0101. The reference follows low half first,
    // as word32 reads it: 70000 is stored as 4464 and 1.
    work.words[at - 1] = static_cast<int16_t>((type & 0xFF) | 0x0100);
    work.words[at] = static_cast<int16_t>(reference & 0xFFFF);
    work.words[at + 1] = static_cast<int16_t>(static_cast<uint32_t>(reference) >> 16);
    int16_t counted = 0;
    PKT_VZINC(reference, int16_t{1}, int16_t{0}, counted);
    work.changed = 1;
    POLTOL(kInsertTolerance);
    int16_t geometry = 0;
    // Nothing above adapts element_start, element_end or element_count to the three new words, so
    // they must not be used between the shift and this call.
    POLXYG_WC(int16_t{1}, geometry, work, header, polygon);
    // Only a negative geometry counts as failure, and it is not rolled back: the new words stay in
    // the work area and changed stays 1.
    return geometry < 0 ? int16_t{-6} : int16_t{0};
}
