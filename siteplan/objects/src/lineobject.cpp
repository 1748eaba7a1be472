// Line objects: one site-plan line of a layer held in memory with its
// element table, appendix and polygon; its two record files (definitions
// and polygons) reached through the layer object; element editing, check,
// reversal, searches and the point counters of the point database.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "block/heap.h"
#include "block/mdb.h"
#include "cad/cad.h"
#include "lineobject_internal.h"
#include "objects_internal.h"
#include "ptbase/pdb.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "sitelib/refs.h"
#include "sitelib/search.h"
#include "sitelib/settings.h"
#include "velk/le.h"

using namespace sitelib;
using namespace sitelib::objects;

namespace sitelib::objects::line {

// Edits, stores, measures and searches site-plan lines held in objects. The LP_LIN functions pack
// their arguments and send a message; LP_LIN_HAND answers it or passes it on to element_message.
// An object owns separate heap blocks for elements, coordinates, end indexes, appendix and file
// pairs. Reading decodes a definition record and takes the polygon record as coordinates; writing
// does the reverse. Edits set bit 0 of state, which marks the coordinates as out of date, and
// users of the coordinates call fresh first, which recomputes them when needed.
LineElement* elements(const LineObject& o) { return velk::from_addr<LineElement>(o.elements); }
Coordinate* coordinates(const LineObject& o) { return velk::from_addr<Coordinate>(o.coordinates); }
// Holds for each element the 1-based number of the coordinate at which it ends. An arc or curve
// can take several coordinates, so the ends 1, 5, 6 mean that element 2 covers the coordinates
// from 1 to 5.
int32_t* polygon_index(const LineObject& o) { return velk::from_addr<int32_t>(o.index); }

namespace {

// The block at `at`, or a new zeroed one; 0 when the heap is exhausted.
uint32_t allocate(uint32_t at, int32_t bytes) {
    // A block already held is handed back with its old contents. That lets one object read line
    // after line without new memory, but whoever fills a table must not count on zeros.
    if (at != 0) return at;
    velk::addr32_t a = 0;
    if (HEAP_ALLO4(bytes, a) != 0 || a == 0) return 0;
    std::memset(velk::from_addr<void>(a), 0, static_cast<size_t>(bytes));
    return a;
}

// Answers 0 so that the caller assigns the result to the field it just freed, which leaves no
// address of a released block.
uint32_t release(uint32_t at) {
    if (at != 0) HEAP_FREE(velk::addr32_t{at});
    return 0;
}

}  // namespace

// The tables get their greatest size at once, so inserting an element never moves them. If one
// allocation fails, the blocks obtained so far stay with the object and free_all releases them.
bool tables(LineObject& o) {
    o.elements = allocate(o.elements, kLineMaxElements * static_cast<int32_t>(sizeof(LineElement)));
    o.coordinates = allocate(o.coordinates, kLineMaxPoints * static_cast<int32_t>(sizeof(Coordinate)));
    o.index = allocate(o.index, kLineMaxElements * 4);
    return o.elements != 0 && o.coordinates != 0 && o.index != 0;
}

// Holds x, y pairs as doubles, the form in which the polygon file functions take and give
// coordinates.
bool polygon_buffer(LineObject& o) {
    o.buffer = allocate(o.buffer, kPolygonBufferBytes);
    return o.buffer != 0;
}

void free_appendix(LineObject& o) {
    o.appendix = release(o.appendix);
    o.appendix_length = 0;
}

// The addresses are 0 afterwards, so a second call does nothing, and tables can allocate anew.
void free_all(LineObject& o) {
    free_appendix(o);
    o.elements = release(o.elements);
    o.coordinates = release(o.coordinates);
    o.index = release(o.index);
    o.buffer = release(o.buffer);
}

// Without bit 0x10 in its content a point has no usable position and is refused. Without 0x20 it
// is accepted with height 0.0.
bool read_point(int32_t reference, double& x, double& y, double& z) {
    ptbase::PKT_SATZ p{};
    if (PDB_PLES(int16_t{0}, reference, p) != 0) return false;
    if ((p.content & 0x10) == 0) return false;
    x = p.easting;
    y = p.northing;
    z = (p.content & 0x20) != 0 ? p.height : 0.0;
    return true;
}

// A positive answer of compute_once asks for another attempt, for which the tolerance is doubled;
// a negative one gives up at once. After 11 attempts the last tolerance is 1024 times the first,
// so 0.01 ends at 10.24. On success used holds the tolerance that worked, and the coordinates
// count as current.
int32_t compute(LineObject& o, double tolerance, double& used) {
    used = tolerance;
    for (int attempt = 0; attempt < 11; ++attempt) {
        const int32_t rc = compute_once(o, used);
        if (rc == 0) {
            o.state = static_cast<uint16_t>(o.state & ~1u);
            return 0;
        }
        if (rc < 0) return -1;
        used *= 2.0;
    }
    return -1;
}

// To be called before coordinates or end indexes are used. It costs nothing while bit 0 of state
// is clear and a coordinate table exists.
bool fresh(LineObject& o) {
    if ((o.state & 1) == 0 && o.coordinates != 0) return true;
    double used = 0.0;
    return compute(o, kTolerance, used) == 0;
}

}  // namespace sitelib::objects::line

using namespace sitelib::objects::line;
using namespace sitelib::objects::dao;

namespace {

// LP_LIN_HAND answers kNearest and kInside itself, the others end in element_message. A number
// handled nowhere answers 0, not an error.
enum : int16_t {
    kNearest = 11010,
    kInside = 11020,
    kElementIndex = 11030,
    kElementRead = 11040,
    kElementWrite = 11050,
    kElementDelete = 11060,
    kAppendixRead = 11070,
    kAppendixWrite = 11080,
    kWordsRead = 11090,
    kWordsWrite = 11100,
    kCoordinates = 11110,
    kCoordinates2D = 11120,
    kCompute = 11130,
    kDrawElement = 11140,
    kElementDrawMode = 11150,
    kCurrentElement = 11160,
    kDrawElementSelf = 11170,
    kCheck = 11180,
    kDeleteRange = 11190,
    kReverse = 11200,
};

constexpr int16_t kDefinitionType = 1, kPolygonType = 101;
// Marks an element without a code of its own. In the stored definition the code word is then left
// out, and decode puts this value back.
constexpr int16_t kNoCode = -32768;
// Lies above the low byte of the mode, which holds the operation: mode 257 inserts an element
// without touching the point counters.
constexpr int16_t kNoCounting = 256;
// Record numbers are stored in 16-bit words, in the definition as well as in the polygon header.
constexpr int32_t kLastRecord = 32767;
constexpr int32_t kImage = kImageBytes<LineObject>;

void count_point(int32_t reference, int16_t delta) {
    int16_t status = 0;
    PKT_VZINC(reference, delta, int16_t{0}, status);
}

void count_element(const LineElement& e, int16_t delta) {
    // Elements of another kind carry their own coordinates and have no point whose uses could be
    // counted.
    if (e.kind == 1 && e.reference > 0) count_point(e.reference, delta);
}

void count_all(const LineObject& o, int16_t delta) {
    const LineElement* e = elements(o);
    if (e == nullptr) return;
    for (int32_t i = 0; i < o.count; ++i)
        if (e[i].kind == 1) count_point(e[i].reference, delta);
}

// ---- files ----

// The handles of files the layer holds open; false without a definition file.
bool take_files(LineObject& o) {
    // Handles already held are kept, and mode 10 looks up open files without opening one. A
    // missing polygon file is no failure here, so callers that need it test o.polygons themselves.
    if (o.definitions <= 0) o.definitions = layer_file(o.dao, kDefinitionType, 10);
    if (o.polygons <= 0) o.polygons = layer_file(o.dao, kPolygonType, 10);
    return o.definitions > 0;
}

// ---- reading and writing ----

void reset_line(LineObject& o) {
    // The tables stay allocated for the next line. The record number is left alone, as the callers
    // decide about it.
    free_appendix(o);
    o.count = 0;
    o.coordinate_count = 0;
    o.state = 0;
}

// Decodes a definition into the element table; false for a damaged one.
bool decode(LineObject& o, const LineWork& w) {
    LineElement* e = elements(o);
    int32_t* index = polygon_index(o);
    const int32_t n = std::clamp<int32_t>(w.word_count, 0, kLineWords);
    // Positions in the definition count from 1, and a position outside it reads as 0, so a short
    // record cannot lead past the array.
    auto word = [&](int32_t k) { return k >= 1 && k <= n ? w.words[k - 1] : int16_t{0}; };
    auto word32 = [&](int32_t k) {
        return static_cast<int32_t>(static_cast<uint16_t>(word(k)) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(word(k + 1))) << 16));
    };
    o.word_a = word(1);
    o.word_b = word(4);
    o.code = word(3);
    const int32_t header = word(2);
    // Word 2 gives the position of the first element word. The five words before position 6 are
    // the header, and what lies between is the appendix: 9 means words 6 to 8, which is 6 bytes.
    // The old appendix must be freed before, as its address is overwritten here; read_line does so
    // through reset_line.
    if (header > 6 && header <= n + 1) {
        const int32_t bytes = 2 * (header - 6);
        velk::addr32_t a = 0;
        if (HEAP_ALLO4(bytes, a) != 0 || a == 0) return false;
        auto* out = velk::from_addr<uint8_t>(a);
        for (int32_t k = 6; k < header; ++k) velk::put_le16(out + 2 * (k - 6), static_cast<uint16_t>(word(k)));
        o.appendix = a;
        o.appendix_length = bytes;
    }
    const int32_t m = std::clamp<int32_t>(w.element_count, 0, kLineMaxElements);
    int32_t decoded = 0;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t at = w.element_start[i];
        // An element that starts inside the header or reaches past the words ends the loop. The
        // elements decoded before it are kept.
        if (at <= 5 || at > n) break;
        int16_t type = 0, kind = 0, own = 0, extra = 0, attribute = 0;
        // Unpacks the leading word and answers how many words the element takes. The optional
        // parts follow in a fixed order: reference, radius, extra, code. A type 3 element of kind
        // 1 with its own code takes 1 + 2 + 2 + 1 = 6 words. encode must write the same order.
        const int32_t size = KPOLYA(word(at), type, kind, own, extra, attribute);
        if (size == 0 || at + size - 1 > n) break;
        LineElement& x = e[decoded];
        x.type = type;
        x.kind = kind;
        x.attribute = attribute;
        int32_t k = at + 1;
        // No coordinates of a line read before stay in the reused table.
        x.x = x.y = x.z = 0.0;
        x.reference = 0;
        if (kind == 1) {
            x.reference = word32(k);
            k += 2;
        }
        x.radius = 0.0;
        if (type >= 2 && type <= 5) {
            float r = 0.0f;
            // The radius is stored as a 4-byte float spread over two words. Its bits are copied,
            // not converted.
            const int16_t halves[2] = {word(k), word(k + 1)};
            std::memcpy(&r, halves, sizeof r);
            x.radius = r;
            k += 2;
        }
        x.extra = 0;
        if (extra != 0) {
            x.extra = word32(k);
            k += 2;
        }
        x.code = own != 0 ? word(k) : kNoCode;
        index[decoded] = w.element_end[i];
        ++decoded;
    }
    o.count = decoded;
    return true;
}

// Polygon points of elements without a point of the point database are
// their coordinates.
void points_from_polygon(LineObject& o) {
    LineElement* e = elements(o);
    const Coordinate* c = coordinates(o);
    const int32_t* index = polygon_index(o);
    for (int32_t i = 0; i < o.count; ++i) {
        // Elements of kind 1 take their position from the point database through their reference.
        // The others have just the polygon's point at their end index; the height stays 0.
        if (e[i].kind == 1) continue;
        const int32_t p = index[i];
        if (p >= 1 && p <= o.coordinate_count) {
            e[i].x = c[p - 1].x;
            e[i].y = c[p - 1].y;
        }
    }
}

int32_t read_line(LineObject& o, int32_t n) {
    // Obtained before the held line is given up, so when this allocation fails the object still
    // has its old line.
    if (!polygon_buffer(o)) return -1;
    reset_line(o);
    if (!tables(o)) return -1;
    if (!take_files(o)) return -1;
    velk::addr32_t wa = 0;
    // The decoded record goes into a temporary heap block, which is freed below on success and on
    // failure alike.
    if (HEAP_ALLO4(static_cast<int32_t>(sizeof(LineWork)), wa) != 0 || wa == 0) return -1;
    auto* w = velk::from_addr<LineWork>(wa);
    std::memset(w, 0, sizeof(LineWork));
    int16_t mode = 0, record = static_cast<int16_t>(n), flags = 0;
    int32_t rc = PDEF_LES32(mode, o.definitions, record, *w, flags);
    if (rc == 0) {
        o.dao.record = record;
        o.dao.flags = static_cast<uint16_t>(flags);
        PolygonHeader header{};
        int16_t pmode = 0, precord = record, code = 0;
        auto* pairs = velk::from_addr<double>(o.buffer);
        if (o.polygons <= 0 || PPOL_LES_WC(pmode, o.polygons, precord, header, pairs, code) != 0) {
            // A polygon that is missing or cannot be read does not fail the reading. The line is
            // marked out of date, and the next use of its coordinates computes them from the
            // elements.
            o.state = static_cast<uint16_t>(o.state | 1);
        } else {
            Coordinate* c = coordinates(o);
            o.coordinate_count = std::clamp<int32_t>(header.point_count, 0, kLineMaxPoints);
            for (int32_t i = 0; i < o.coordinate_count; ++i) c[i] = Coordinate{pairs[2 * i], pairs[2 * i + 1], 0.0};
        }
        rc = decode(o, *w) ? 0 : -1;
        if (rc == 0) points_from_polygon(o);
    }
    const velk::addr32_t free_at = wa;
    HEAP_FREE(free_at);
    // Bit 0 of status says that the object holds a line. search_own refuses an object without it.
    if (rc == 0) o.dao.status = static_cast<uint16_t>(o.dao.status | 1);
    return rc;
}

// Builds the stored definition words of the held line; false when it does
// not fit the definition's words.
bool encode(const LineObject& o, LineWork& w, int16_t record) {
    std::memset(&w, 0, sizeof w);
    const int32_t appendix_words = (o.appendix_length + 1) / 2;
    int32_t at = 1;
    // Writes at the 1-based position and moves on, or answers false when the words are used up.
    auto put = [&](int16_t v) {
        if (at > kLineWords) return false;
        w.words[at - 1] = v;
        ++at;
        return true;
    };
    auto put32 = [&](int32_t v) {
        // Low half first, as word32 in decode puts it together.
        return put(static_cast<int16_t>(v & 0xFFFF)) && put(static_cast<int16_t>(static_cast<uint32_t>(v) >> 16));
    };
    // Tested before the first word is put, so the header and the appendix are sure to fit and
    // their results need no test.
    if (6 + appendix_words > kLineWords) return false;
    put(o.word_a);
    // The position of the first element word, from which decode derives the appendix length: 5
    // appendix bytes take 3 words, so 9 is stored.
    put(static_cast<int16_t>(6 + appendix_words));
    put(o.code);
    put(o.word_b);
    put(record);
    const auto* appendix = velk::from_addr<uint8_t>(o.appendix);
    for (int32_t k = 0; k < appendix_words; ++k) {
        const int32_t lo = 2 * k, hi = 2 * k + 1;
        // The last byte of an odd length shares its word with a zero, so the appendix reads back
        // one byte longer, 5 bytes as 6.
        const uint16_t v = static_cast<uint16_t>(appendix[lo] | (hi < o.appendix_length ? appendix[hi] << 8 : 0));
        put(static_cast<int16_t>(v));
    }
    const LineElement* e = elements(o);
    const int32_t* index = polygon_index(o);
    w.element_count = static_cast<int16_t>(o.count);
    for (int32_t i = 0; i < o.count; ++i) {
        const LineElement& x = e[i];
        const bool arc = x.type >= 2 && x.type <= 5;
        int16_t word = 0;
        // The leading word records which optional parts follow, the own code and the extra value.
        // These two flags must match the conditions under which the parts are put below, or decode
        // would read the wrong words.
        KPOLYE(word, x.type, x.kind, static_cast<int16_t>(x.code != kNoCode ? 1 : 0),
               static_cast<int16_t>(x.extra > 0 ? 1 : 0), x.attribute);
        w.element_start[i] = static_cast<int16_t>(at);
        w.element_end[i] = static_cast<int16_t>(index[i]);
        bool ok = put(word);
        if (x.kind == 1) ok = ok && put32(x.reference);
        if (arc) {
            const auto r = static_cast<float>(x.radius);
            int32_t bits = 0;
            std::memcpy(&bits, &r, sizeof bits);
            ok = ok && put32(bits);
        }
        if (x.extra > 0) ok = ok && put32(x.extra);
        if (x.code != kNoCode) ok = ok && put(x.code);
        if (!ok) return false;
    }
    // A closing zero word ends the definition and is included in the word count.
    if (!put(0)) return false;
    w.word_count = static_cast<int16_t>(at - 1);
    return true;
}

int32_t check(LineObject& o);

int32_t write_line(LineObject& o, int16_t mode) {
    if (!take_files(o)) return -1;
    const bool fresh_line = o.dao.record < 1;
    // A line not stored yet gets its element types put in order first; a stored one is written
    // with the types it has.
    if (fresh_line) check(o);
    if (o.count < 2) return -1;
    // encode stores the end indexes along with the elements, so the polygon must be up to date
    // before the definition is built.
    if (!fresh(o) || !polygon_buffer(o)) return -1;
    // Without a polygon record to go with it the definition is not written.
    if (o.coordinate_count < 2 || o.polygons <= 0) return -1;
    int32_t number = o.dao.record;
    if (fresh_line) {
        // The record number is itself a word of the definition, so a new line needs it before
        // anything is written. A number that no longer fits 16 bits answers -255.
        number = MDB_INFO(int16_t{6}, o.definitions);
        if (number > kLastRecord) return -255;
        if (number < 1) return -1;
    }
    velk::addr32_t wa = 0;
    // One block serves twice: the LineWork in front and the bytes of the record behind it.
    if (HEAP_ALLO4(static_cast<int32_t>(sizeof(LineWork)) + sitelib::kLineDefinitionBytes, wa) != 0 || wa == 0)
        return -1;
    auto* w = velk::from_addr<LineWork>(wa);
    auto* data = velk::from_addr<uint8_t>(wa + static_cast<velk::addr32_t>(sizeof(LineWork)));
    int32_t rc = encode(o, *w, static_cast<int16_t>(number)) ? 0 : -1;
    if (rc == 0) {
        const int32_t n = w->word_count, m = w->element_count;
        // The record is the word count n, the n words, the element count m, the m starts and the m
        // ends, each 2 bytes long. With n = 12 and m = 2 the starts begin at byte 28, the ends at
        // byte 32, and the length is 2 * 12 + 4 + 4 * 2 = 36.
        velk::put_le16(data, static_cast<uint16_t>(n));
        for (int32_t k = 0; k < n; ++k) velk::put_le16(data + 2 + 2 * k, static_cast<uint16_t>(w->words[k]));
        velk::put_le16(data + 2 + 2 * n, static_cast<uint16_t>(m));
        for (int32_t i = 0; i < m; ++i) {
            velk::put_le16(data + 4 + 2 * n + 2 * i, static_cast<uint16_t>(w->element_start[i]));
            velk::put_le16(data + 4 + 2 * n + 2 * m + 2 * i, static_cast<uint16_t>(w->element_end[i]));
        }
        const double box[4] = {0, 0, 0, 0};
        int32_t r = number;
        rc = MDB_SHRM(int16_t{8}, o.definitions, r, velk::to_addr(data), static_cast<int16_t>(2 * n + 4 + 4 * m),
                      static_cast<int16_t>(o.dao.flags), box);
        if (rc == 0) o.dao.record = r;
    }
    HEAP_FREE(velk::addr32_t{wa});
    if (rc != 0) return rc;
    // The counters rise after the definition is stored, so a failed write leaves them as they
    // were. A rewritten line is not counted again, since element_write and element_delete adjust
    // the counters as they edit. Mode 1 leaves them to the caller.
    if (fresh_line && mode != 1) count_all(o, 1);
    auto* pairs = velk::from_addr<double>(o.buffer);
    const Coordinate* c = coordinates(o);
    for (int32_t i = 0; i < o.coordinate_count; ++i) {
        pairs[2 * i] = c[i].x;
        pairs[2 * i + 1] = c[i].y;
    }
    PolygonHeader header{};
    header.point_count = static_cast<int16_t>(o.coordinate_count);
    header.definition = static_cast<int16_t>(o.dao.record);
    header.file = o.polygons;
    // The polygon goes under the same record number as its definition. read_line and erase_line
    // find it by that number.
    int16_t precord = static_cast<int16_t>(o.dao.record);
    return PPOL_SHR_WC(int16_t{8}, o.polygons, precord, header, pairs, static_cast<int16_t>(o.dao.flags));
}

// Lowers the counters only once the definition is gone: a failed delete
// must not leave referenced points looking free.
int32_t erase_line(LineObject& o, int32_t n, int16_t mode) {
    int32_t rc = -1;
    if (take_files(o)) {
        bool held = true;
        if (n >= 1) {
            // The elements are needed to lower the counters of their points, so a line named by
            // its number is read first and replaces the one held. With n below 1 the held line is
            // deleted, provided that it has a record.
            held = read_line(o, n) == 0;
        } else if (o.dao.record < 1) {
            held = false;
        }
        if (held) {
            const auto record = static_cast<int32_t>(o.dao.record);
            // Both records go, or neither: without its polygon file the
            // line is left whole and the delete answered -1.
            if (o.polygons > 0) {
                const int16_t polygons = MDB_LOE(int16_t{0}, o.polygons, record);
                rc = MDB_LOE(int16_t{0}, o.definitions, record);
                if (rc == 0 && mode != 1) count_all(o, -1);
                // The line is gone; polygons left behind are told as a failure.
                if (rc == 0 && polygons < 0) rc = polygons;
            }
        }
    }
    // The object is emptied on every path, also when the delete failed.
    reset_line(o);
    o.dao.record = 0;
    return rc;
}

// ---- elements ----

int32_t element_write(LineObject& o, int32_t k, const LineElement& entry, int16_t mode) {
    // The low byte of mode selects the operation for element k: 1 inserts before it, other values
    // replace it. k = 0 appends and allows operation 0 alone. Full tables answer -3, a k outside
    // the line -2.
    const bool counting = (mode & kNoCounting) == 0;
    const int16_t op = static_cast<int16_t>(mode & 0xFF);
    if (k == 0) {
        if (op != 0) return -1;
        if (o.count > kLineMaxElements - 1) return -3;
        if (!tables(o)) return -1;
        elements(o)[o.count] = entry;
        // No coordinate belongs to the new element yet; the end index comes with the next
        // computation.
        polygon_index(o)[o.count] = 0;
        ++o.count;
        if (counting) count_element(entry, 1);
    } else {
        if (k < 1 || k > o.count) return -2;
        LineElement* e = elements(o);
        int32_t* index = polygon_index(o);
        if (op == 1) {
            if (o.count > kLineMaxElements - 1) return -3;
            // Moves the elements from k to the last up by one place, with their end indexes. With
            // 5 elements and k = 2 four entries move. The place k is then overwritten below.
            std::memmove(e + k, e + k - 1, static_cast<size_t>(o.count - k + 1) * sizeof(LineElement));
            std::memmove(index + k, index + k - 1, static_cast<size_t>(o.count - k + 1) * 4);
            ++o.count;
        } else if (counting) {
            // A replaced element gives back its point's use before it is overwritten; the new one
            // is counted below.
            count_element(e[k - 1], -1);
        }
        e[k - 1] = entry;
        if (counting) count_element(entry, 1);
    }
    o.state = static_cast<uint16_t>(o.state | 1);
    o.dao.status = static_cast<uint16_t>(o.dao.status | 1);
    return 0;
}

int32_t element_delete(LineObject& o, int32_t from, int32_t to, int16_t mode) {
    // The ends may come in either order here, while the message kDeleteRange refuses a reversed
    // range before it gets this far.
    if (from > to) std::swap(from, to);
    if (from < 1 || to > o.count || o.elements == 0) return -99;
    LineElement* e = elements(o);
    int32_t* index = polygon_index(o);
    // The counters are lowered first, because the move below overwrites the references.
    if ((mode & kNoCounting) == 0)
        for (int32_t i = from; i <= to; ++i) count_element(e[i - 1], -1);
    const int32_t gone = to - from + 1;
    // Closes the gap in both tables. Deleting 2 to 4 of 6 elements moves the last two to places 2
    // and 3, and gone is 3.
    std::memmove(e + from - 1, e + to, static_cast<size_t>(o.count - to) * sizeof(LineElement));
    std::memmove(index + from - 1, index + to, static_cast<size_t>(o.count - to) * 4);
    o.count -= gone;
    o.state = static_cast<uint16_t>(o.state | 1);
    if (o.count == 0) {
        // No element, no polygon: the coordinates of the line held before
        // are not handed out (11110 recomputes only lines with elements).
        o.coordinate_count = 0;
        o.dao.status = static_cast<uint16_t>(o.dao.status & ~1u);
    }
    return 0;
}

int32_t element_read(LineObject& o, int32_t k, LineElement& out, int16_t mode) {
    if (k < 1 || k > o.count) return -1;
    if (o.elements == 0) return -99;
    out = elements(o)[k - 1];
    // Mode 1 fetches the current position of a kind 1 element from the point database; the table
    // itself is not changed. An unreadable point answers -2 with the entry as stored, a point
    // without a position -3.
    if (mode != 1 || out.kind != 1) return 0;
    ptbase::PKT_SATZ p{};
    const int32_t reference = out.reference;
    if (PDB_PLES(int16_t{0}, reference, p) != 0) return -2;
    out.x = p.easting;
    out.y = p.northing;
    out.z = p.height;
    return (p.content & 0x10) == 0 ? -3 : 0;
}

// Neighbouring elements of types 6 to 9 form one curve. check repairs the types at its ends, and
// reversed_type exchanges them.
bool curve(int16_t t) { return t >= 6 && t <= 9; }

void straighten(LineObject& o, LineElement& e) {
    e.type = 1;
    e.radius = 0.0;
    o.state = static_cast<uint16_t>(o.state | 1);
}

int32_t check(LineObject& o) {
    if (o.count < 1 || o.elements == 0) return 0;
    LineElement* e = elements(o);
    // An element describes the way from the previous point to its own. The first one has no
    // previous point and can be nothing but type 1.
    if (e[0].type != 1) straighten(o, e[0]);
    int32_t run = 0;
    // Runs one step past the last element, so a curve that reaches the end of the line is closed
    // as well; the type is not read on that step. The types 1, 7, 6, 8, 1 become 1, 8, 8, 9, 1: 7
    // may not open a curve, 6 may not follow within it, and the last one must be 7 or 9.
    for (int32_t i = 1; i <= o.count; ++i) {
        const bool past = i == o.count;
        if (past || !curve(e[i].type)) {
            // A curve of a single element has nothing to bend with and becomes a straight one.
            if (run == 1) {
                straighten(o, e[i - 1]);
            } else if (run >= 2 && e[i - 1].type != 7 && e[i - 1].type != 9) {
                e[i - 1].type = 9;
                e[i - 1].radius = 0.0;
                o.state = static_cast<uint16_t>(o.state | 1);
            }
            run = 0;
            continue;
        }
        if (run == 0) {
            if (e[i].type == 7 || e[i].type == 9) {
                e[i].type = 8;
                o.state = static_cast<uint16_t>(o.state | 1);
            }
        } else {
            if (e[i].type == 6) {
                e[i].type = 8;
                o.state = static_cast<uint16_t>(o.state | 1);
            }
            // Type 7 ends a curve, so it cannot stay when another curve element follows.
            if (e[i - 1].type == 7) {
                e[i - 1].type = 8;
                o.state = static_cast<uint16_t>(o.state | 1);
            }
        }
        ++run;
    }
    return 0;
}

// Gives the type for the opposite direction. 2 and 4 change places, as do 3 and 5. An ending 7 or
// 9 becomes an opening 6 or 8; a 6 or 8 with no such type before it was the opening and becomes an
// ending 7 or 9. The types 1, 6, 8, 9 turn into 1, 8, 8, 7.
int16_t reversed_type(int16_t t, int16_t before, bool last) {
    switch (t) {
        case 2: return 4;
        case 3: return 5;
        case 4: return 2;
        case 5: return 3;
        case 7: return 6;
        case 9: return 8;
        case 6:
        case 8:
            if ((before == 6 || before == 8) && !last) return t;
            return t == 6 ? int16_t{7} : int16_t{9};
        default: return t;
    }
}

int32_t reverse(LineObject& o) {
    if (o.count < 2) return 0;
    o.state = static_cast<uint16_t>(o.state | 1);
    velk::addr32_t at = 0;
    const int32_t bytes = o.count * static_cast<int32_t>(sizeof(LineElement));
    if (HEAP_ALLO4(bytes, at) != 0 || at == 0) return -1;
    auto* old = velk::from_addr<LineElement>(at);
    LineElement* e = elements(o);
    // The elements are rewritten from the front while their values are taken from the back, so the
    // loop needs an untouched copy.
    std::memcpy(old, e, static_cast<size_t>(bytes));
    const int32_t n = o.count;
    for (int32_t j = 1; j <= n; ++j) {
        const int32_t i = n - j + 1;
        LineElement& x = e[j - 1];
        const LineElement& p = old[i - 1];
        // The point of an element and the way leading to it part here. The point comes from the
        // mirrored element, the type, radius, code and attribute from its old successor, whose way
        // now arrives from the other side. With 4 elements the new second one has the point of the
        // old third and the way of the old fourth.
        x.reference = p.reference;
        x.kind = p.kind;
        x.extra = p.extra;
        x.x = p.x;
        x.y = p.y;
        x.z = p.z;
        if (j == 1) {
            x.code = kNoCode;
            x.type = 1;
            x.attribute = 0;
            x.radius = 0.0;
            continue;
        }
        const LineElement& c = old[i];
        x.code = c.code;
        x.attribute = c.attribute;
        x.radius = c.radius;
        x.type = reversed_type(c.type, p.type, i + 1 == n);
    }
    HEAP_FREE(velk::addr32_t{at});
    return 0;
}

// ---- geometry of the coordinate list ----

// The segment nearest to the point within d (in, out): the start index of
// the segment (1-based), 0 for none.
int32_t nearest_segment(const Coordinate* c, int32_t n, double px, double py, double& d) {
    if (n < 1) return 0;
    int32_t found = 0;
    double best = d;
    // The first point is tested by itself, so a list of one point can be found too, and the range
    // before the first segment is covered.
    const double first = std::hypot(px - c[0].x, py - c[0].y);
    if (first <= best) {
        best = first;
        found = 1;
    }
    for (int32_t i = 2; i <= n; ++i) {
        const Coordinate& a = c[i - 2];
        const Coordinate& b = c[i - 1];
        // A break mark separates parts of the polygon, and no segment runs across it.
        if (a.x == kBreakMark || b.x == kBreakMark) continue;
        // Skips a segment whose box, widened by the best distance so far, does not contain the
        // point. It spares the square roots for segments that cannot win.
        if (px < std::min(a.x, b.x) - best || px > std::max(a.x, b.x) + best || py < std::min(a.y, b.y) - best ||
            py > std::max(a.y, b.y) + best)
            continue;
        const double lx = a.x - b.x, ly = a.y - b.y;
        const double length = std::hypot(lx, ly);
        if (length < 0.001) continue;
        const double ux = lx / length, uy = ly / length;
        const double vx = px - b.x, vy = py - b.y;
        // The position along the segment, measured from b towards a. Below 0 the nearest place is
        // b itself. Beyond a the segment is passed over, since in a list without breaks a was
        // tested already, as the first point or as the end of the segment before. For a = (0, 0),
        // b = (10, 0) and the point (3, 4), t is 7 and the distance 4.
        const double t = ux * vx + uy * vy;
        if (t > length) continue;
        const double distance = t < 0 ? std::hypot(vx, vy) : std::fabs(ux * vy - uy * vx);
        if (distance <= best) {
            best = distance;
            found = i - 1;
        }
    }
    // The caller's distance changes with a hit and keeps its value without one.
    if (found > 0) d = best;
    return found;
}

// The crossing test over the closed list: left and bottom edges inside,
// right and top edges outside.
bool inside(const Coordinate* c, int32_t n, double px, double py) {
    if (n < 1) return false;
    int32_t crossings = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Coordinate& a = c[i];
        const Coordinate& b = c[(i + 1) % n];
        // Counts the edges that cross the ray to the right of the point. Comparing with > on both
        // ends counts a corner lying on the ray for one of two edges that continue upwards through
        // it, so it is not counted twice. In the square from (0, 0) to (10, 10), (0, 5) has one
        // crossing and is inside, while (10, 5) has none and is outside.
        const bool above_a = a.y > py, above_b = b.y > py;
        if (above_a == above_b) continue;
        const bool right_a = a.x > px, right_b = b.x > px;
        if (right_a && right_b) {
            ++crossings;
        } else if (right_a != right_b) {
            const double x = a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x >= px) ++crossings;
        }
    }
    return (crossings & 1) != 0;
}

int32_t nearest_element(LineObject& o, double px, double py, int32_t& e1, int32_t& e2) {
    e1 = e2 = 0;
    if (o.count < 2 || !fresh(o)) return -1;
    const Coordinate* c = coordinates(o);
    double d = 1e20;
    const int32_t segment = nearest_segment(c, o.coordinate_count, px, py, d);
    const int32_t* index = polygon_index(o);
    int32_t e = 0;
    // Segment s runs from coordinate s to s + 1, so it belongs to the first element that ends
    // after s. With the ends 1, 5, 6 segment 4 gives element 2 and segment 5 gives element 3.
    for (int32_t k = 2; k <= o.count; ++k)
        if (index[k - 1] > segment) {
            e = k;
            break;
        }
    if (e == 0) e = o.count;
    e1 = e;
    e2 = e;
    const auto distance_to = [&](int32_t element) {
        const int32_t p = index[element - 1];
        if (p < 1 || p > o.coordinate_count) return 1e300;
        return std::hypot(px - c[p - 1].x, py - c[p - 1].y);
    };
    // e1 stays the element hit, e2 becomes the one whose end point lies nearer. An end index
    // outside the coordinates counts as infinitely far.
    if (e > 1 && distance_to(e - 1) < distance_to(e)) e2 = e - 1;
    return 0;
}

// ---- search ----

struct SearchState {
    // The radius around the point within which candidates compete by distance and not just by
    // containing it.
    double pixels = 0.0;
    // Whether the best candidate so far contains the point; it decides between candidates at about
    // the same distance.
    bool best_inside = false;
};
SearchState& search_state() {
    // One state serves searches in files and searches in objects, so a search can continue from
    // one line object to another. It also means that two searches must not be interleaved.
    static SearchState s;
    return s;
}

float point_tolerance() {
    float p = 0.0f;
    LAG_PTOLR(int16_t{1}, p);
    return p;
}

// One candidate of a state-2 search: its distance within a limit, and
// whether it contains the point. True when it is taken (d updated).
template <typename Measure>
bool weigh(int16_t state, double& d, bool contains, Measure measure) {
    SearchState& s = search_state();
    // State 0 is a plain search for the nearest: whatever lies within the best distance replaces
    // it.
    if (state == 0) {
        double limit = d;
        if (!measure(limit)) return false;
        d = limit;
        return true;
    }
    const double t = s.pixels, p = point_tolerance();
    // The best one is already within the radius. A candidate nearer by more than the tolerance p
    // wins outright; at about the same distance one that contains the point beats one that does
    // not. With d = 2.0 and p = 0.1 a distance of 1.85 wins, 1.95 wins between equals, and 2.05
    // wins just by containing the point where the best does not.
    if (d <= t) {
        double limit = d + p;
        if (!measure(limit)) return false;
        if (limit < d - p) {
            d = limit;
            s.best_inside = contains;
            return true;
        }
        if (contains == s.best_inside) {
            if (limit > d) return false;
            d = limit;
            return true;
        }
        if (!contains || s.best_inside) return false;
        d = limit;
        s.best_inside = true;
        return true;
    }
    // Nothing within the radius yet: a line around the point may lie as far as the best distance,
    // another one must come within the radius.
    double limit = contains ? d : t;
    if (!measure(limit)) return false;
    d = limit;
    s.best_inside = contains;
    return true;
}

void begin_pixels(SearchRecord& r) {
    search_state().pixels = PIXFAK(int16_t{10});
    search_state().best_inside = false;
    // From now on the search counts as running, so the next call compares with the best found so
    // far and does not start again.
    r.state = 2;
}

int32_t search_file(LineObject& o, SearchRecord* r, int16_t filter) {
    if (r == nullptr) return -1;
    if (r->state < 0 || r->state > 2) {
        r->found = 0;
        return -1;
    }
    const int16_t file = o.polygons > 0 ? o.polygons : layer_file(o.dao, kPolygonType, 10);
    if (file <= 0) {
        r->found = 0;
        return -1;
    }
    if (r->state == 1) {
        begin_pixels(*r);
        const double t = search_state().pixels;
        // A square of twice the radius around the point, kept in the object as the window for the
        // reading of records.
        const double w[4] = {r->x - t, r->y - t, r->x + t, r->y + t};
        std::memcpy(o.dao.window, w, sizeof w);
    }
    set_filters(o.dao, filter);
    velk::addr32_t at = 0;
    if (HEAP_ALLO4(kLinePolygonBytes + 8 * kLineMaxPoints, at) != 0 || at == 0) return -1;
    auto* raw = velk::from_addr<uint8_t>(at);
    auto* offsets = velk::from_addr<float>(at + static_cast<velk::addr32_t>(kLinePolygonBytes));
    int32_t found = 0;
    const double start = r->best;
    double d = r->best;
    const auto each = [&](int16_t record, int16_t length) {
        // A polygon record starts with its point count, has an origin of two doubles at bytes 4
        // and 12, and float offset pairs from byte 20 on. Three points need 20 + 8 * 3 = 44 bytes;
        // a record shorter than its count requires is skipped.
        const int32_t k = length >= 20 ? velk::get_i16(raw) : 0;
        if (k < 1 || k > kLineMaxPoints || 20 + int64_t{8} * k > length) return;
        const double e0 = velk::get_f64(raw + 4), n0 = velk::get_f64(raw + 12);
        for (int32_t i = 0; i < 2 * k; ++i) offsets[i] = velk::get_f32(raw + 20 + 4 * i);
        // The point is moved to the record's origin before it becomes a float. Full coordinates
        // would lose their last digits in that type.
        const auto fx = static_cast<float>(r->x - e0), fy = static_cast<float>(r->y - n0);
        const int16_t points = static_cast<int16_t>(k);
        const bool contains = PKT_IN_POL(offsets, points, fx, fy) != 0;
        const auto measure = [&](double& limit) {
            // Capped, because a larger double would not fit into a float.
            auto tol = static_cast<float>(std::min(limit, 1e30));
            if (POLSUL(offsets, points, fx, fy, tol) <= 0) return false;
            limit = tol;
            return true;
        };
        if (weigh(r->state, d, contains, measure)) found = record;
    };
    const int32_t rc =
        read_records(o.dao, kDefinitionType, file, filter, raw, static_cast<int16_t>(kLinePolygonBytes), each);
    HEAP_FREE(velk::addr32_t{at});
    // found is 0 when no line of this file beat the best of an earlier call, and best then keeps
    // its value, so the caller can go on with the next file.
    if (d != start) r->best = d;
    r->found = found;
    return rc;
}

int32_t search_own(LineObject& o, SearchRecord* r, int16_t b) {
    if (r == nullptr) return -1;
    // An object that holds no line, or a b other than 0, is refused with found set to 0. Otherwise
    // 0 answers a hit and 1 that the line was not taken.
    if (r->state < 0 || r->state > 2 || b != 0 || (o.dao.status & 1) == 0) {
        r->found = 0;
        return -1;
    }
    if (!fresh(o)) {
        r->found = 0;
        return -1;
    }
    if (r->state == 1) begin_pixels(*r);
    const Coordinate* c = coordinates(o);
    const int32_t n = o.coordinate_count;
    r->found = 0;
    if (n < 1) return 1;
    const bool contains = inside(c, n, r->x, r->y);
    const auto measure = [&](double& limit) { return nearest_segment(c, n, r->x, r->y, limit) > 0; };
    double d = r->best;
    if (!weigh(r->state, d, contains, measure)) return 1;
    r->best = d;
    // A line that has not been stored yet is hit with record number 0, so the answer and not this
    // field tells a hit.
    r->found = o.dao.record;
    return 0;
}

// ---- copying ----

bool copy_into(const LineObject& o, LineObject& t) {
    // The target keeps its own blocks. Copying the image replaces the addresses with those of the
    // source, and without putting them back both objects would free the same memory and the
    // target's blocks would be lost.
    const uint32_t keep_elements = t.elements, keep_coordinates = t.coordinates, keep_index = t.index,
                   keep_buffer = t.buffer;
    t.appendix = release(t.appendix);
    std::memcpy(reinterpret_cast<uint8_t*>(&t) + sizeof(screen::PozHeader),
                reinterpret_cast<const uint8_t*>(&o) + sizeof(screen::PozHeader), static_cast<size_t>(kImage));
    t.elements = keep_elements;
    t.coordinates = keep_coordinates;
    t.index = keep_index;
    t.buffer = keep_buffer;
    // The copied address belongs to the source. It is dropped before the allocation, so a failure
    // leaves the target without an appendix and not with a foreign one.
    t.appendix = 0;
    t.appendix_length = 0;
    if (o.appendix != 0 && o.appendix_length > 0) {
        velk::addr32_t a = 0;
        if (HEAP_ALLO4(o.appendix_length, a) != 0 || a == 0) return false;
        std::memcpy(velk::from_addr<void>(a), velk::from_addr<void>(o.appendix),
                    static_cast<size_t>(o.appendix_length));
        t.appendix = a;
        t.appendix_length = o.appendix_length;
    }
    if (o.elements == 0) {
        t.count = t.coordinate_count = 0;
        return true;
    }
    if (!tables(t)) return false;
    // The used entries are copied, not the whole tables. What lies behind the counts keeps older
    // values and must not be read.
    std::memcpy(elements(t), elements(o), static_cast<size_t>(o.count) * sizeof(LineElement));
    std::memcpy(polygon_index(t), polygon_index(o), static_cast<size_t>(o.count) * 4);
    std::memcpy(coordinates(t), coordinates(o), static_cast<size_t>(o.coordinate_count) * sizeof(Coordinate));
    return true;
}

bool same(const LineObject& a, const LineObject& b) {
    if (a.dao.record != b.dao.record || a.dao.flags != b.dao.flags || a.dao.layer != b.dao.layer) return false;
    if (a.code != b.code || a.count != b.count || a.word_a != b.word_a || a.word_b != b.word_b) return false;
    if (a.appendix_length != b.appendix_length) return false;
    if (a.appendix_length > 0 && std::memcmp(velk::from_addr<void>(a.appendix), velk::from_addr<void>(b.appendix),
                                             static_cast<size_t>(a.appendix_length)) != 0)
        return false;
    if (a.count == 0) return true;
    const LineElement* x = elements(a);
    const LineElement* y = elements(b);
    for (int32_t i = 0; i < a.count; ++i) {
        if (x[i].reference != y[i].reference || x[i].code != y[i].code || x[i].type != y[i].type ||
            x[i].kind != y[i].kind || x[i].extra != y[i].extra || x[i].attribute != y[i].attribute ||
            x[i].radius != y[i].radius)
            return false;
        // Positions count for elements with coordinates of their own. Those of kind 1 are decided
        // by their reference, and the computed polygon is not compared at all.
        if (x[i].kind != 1 && (x[i].x != y[i].x || x[i].y != y[i].y || x[i].z != y[i].z)) return false;
    }
    return true;
}

int32_t info(LineObject& o, int16_t key, int32_t& value) {
    switch (key) {
        case 0: value = kDefinitionType; return 0;
        case 1: value = o.dao.record; return 0;
        case 2: value = o.dao.layer_object; return 0;
        case 3: value = o.dao.layer; return 0;
        case 20:
            if (!take_files(o)) return -1;
            value = MDB_INFO(int16_t{1}, o.definitions);
            return value < 0 ? value : 0;
        case info_key::kLineElements: value = o.count; return 0;
        case info_key::kLineCoordinates: value = o.coordinate_count; return 0;
        case info_key::kLinePolygonRecords:
            // The answer is ignored on purpose of the test below: this key needs the polygon file
            // and works without the definition file.
            take_files(o);
            if (o.polygons <= 0) return -1;
            value = MDB_INFO(int16_t{1}, o.polygons);
            return value < 0 ? value : 0;
        default: return -1;
    }
}

int32_t record_flag_write(LineObject& o, int32_t record, int16_t value, int16_t b) {
    const int32_t op = flag_op(b);
    if (op < 0 || (b & ~0x0F) != 0) return -1;
    if (!take_files(o)) return -1;
    // The operation goes into the high byte of the mode, the form MDB_FLAG expects here and in
    // flag_all.
    int16_t mode = static_cast<int16_t>(op << 8);
    int32_t r = record;
    const int16_t rc = MDB_FLAG(mode, o.definitions, r, value);
    if (rc < 0) return rc;
    if (o.polygons > 0) {
        mode = static_cast<int16_t>(op << 8);
        r = record;
        // The mark is kept in both records: one not flagged is not answered as done.
        if (const int16_t st = MDB_FLAG(mode, o.polygons, r, value); st < 0) return st;
    }
    return 0;
}

int32_t flag_all(LineObject& o, int16_t value, int16_t b) {
    const int32_t op = flag_op(b);
    if (op < 0 || (b & ~0x1F) != 0) return -1;
    if (!take_files(o)) return -1;
    const bool masked = (b & 16) != 0;
    // The mask is set before the loop and applies to both files, whose records are flagged by the
    // same rule.
    if (masked) MDB_MASK(o.dao.mask_word, o.dao.mask_value);
    for (const int16_t file : {o.definitions, o.polygons}) {
        if (file <= 0) continue;
        // Operation 1 with the mask gives 0x100 | 7 | 0x10 = 0x117. A missing file is passed over,
        // and the first failure ends the loop.
        int16_t mode = static_cast<int16_t>((op << 8) | 7 | (masked ? 0x10 : 0));
        int32_t r = 0;
        const int16_t rc = MDB_FLAG(mode, file, r, value);
        if (rc < 0) return rc;
    }
    return 0;
}

// The appendix into the block's buffer (address, capacity; the length
// copied goes to its third word).
int32_t appendix_read(LineObject& o, uint8_t* blk) {
    if (blk == nullptr) return -1;
    auto* out = velk::from_addr<uint8_t>(velk::get_le32(blk));
    const int32_t capacity = velk::get_i32(blk + 4);
    if (o.appendix == 0 || o.appendix_length <= 0) {
        velk::put_le32(blk + 8, 0);
        return -1;
    }
    // A buffer too small gets the front part, and the answer is still 0: capacity 4 for an
    // appendix of 10 bytes copies 4. The length in the third word tells what was copied.
    const int32_t n = std::min(o.appendix_length, std::max(capacity, 0));
    if (n > 0 && out != nullptr) std::memcpy(out, velk::from_addr<void>(o.appendix), static_cast<size_t>(n));
    velk::put_le32(blk + 8, static_cast<uint32_t>(out != nullptr ? n : 0));
    return 0;
}

// The appendix from the block's buffer (address, length).
int32_t appendix_write(LineObject& o, const uint8_t* blk) {
    if (blk == nullptr) return -1;
    const auto* in = velk::from_addr<uint8_t>(velk::get_le32(blk));
    const int32_t length = velk::get_i32(blk + 4);
    // The appendix shares the definition's words with the elements.
    if (length < 0 || length > 2 * (kLineWords - 7) || (length > 0 && in == nullptr)) return -1;
    // The old appendix is given up after the arguments have been checked, so a refused call leaves
    // it in place. Length 0 removes it and succeeds.
    free_appendix(o);
    if (length == 0) return 0;
    velk::addr32_t at = 0;
    if (HEAP_ALLO4(length, at) != 0 || at == 0) return -1;
    std::memcpy(velk::from_addr<void>(at), in, static_cast<size_t>(length));
    o.appendix = at;
    o.appendix_length = length;
    return 0;
}

// The polygon's coordinates into the block's buffer (address, count
// variable), three or two to a point.
int32_t coordinates_out(LineObject& o, const uint8_t* blk, bool three) {
    if (blk == nullptr) return -1;
    auto* out = velk::from_addr<double>(velk::get_le32(blk));
    auto* count = velk::from_addr<int32_t>(velk::get_le32(blk + 4));
    if (count == nullptr) return -1;
    *count = 0;
    // A line without elements has no polygon to compute and answers 0 with a count of 0.
    if (o.count > 0 && !fresh(o)) return -1;
    const Coordinate* c = coordinates(o);
    const int32_t n = c == nullptr ? 0 : o.coordinate_count;
    // Without an output buffer just the count is delivered, which lets a caller size the buffer
    // first. There is no capacity in the block, so the buffer must hold the full count.
    for (int32_t i = 0; out != nullptr && i < n; ++i) {
        if (three) {
            out[3 * i] = c[i].x;
            out[3 * i + 1] = c[i].y;
            out[3 * i + 2] = c[i].z;
        } else {
            out[2 * i] = c[i].x;
            out[2 * i + 1] = c[i].y;
        }
    }
    *count = n;
    return 0;
}

// The messages on the line's elements, appendix, words and polygon.
int32_t element_message(LineObject& o, int16_t message, void* a, void* b) {
    switch (message) {
        case kElementIndex: {
            if (o.count < 1) return -1;
            const int32_t k = arg32(a);
            // Steps to the neighbouring element, with -250 for none. With 3 elements forward steps
            // from 0 give 1, 2, 3, -250, and backward steps from 4 give 3, 2, 1, -250.
            if (arg16(b) == 0) return k < o.count ? k + 1 : -250;
            if (k > o.count) return o.count;
            return k < 2 ? -250 : k - 1;
        }
        case kElementRead: {
            const uint8_t* blk = block_at(a);
            if (blk == nullptr) return -1;
            auto* out = velk::from_addr<LineElement>(velk::get_le32(blk + 4));
            if (out == nullptr) return -1;
            return element_read(o, velk::get_i32(blk), *out, arg16(b));
        }
        case kElementWrite: {
            const uint8_t* blk = block_at(a);
            if (blk == nullptr) return -1;
            const auto* in = velk::from_addr<LineElement>(velk::get_le32(blk + 4));
            if (in == nullptr) return -1;
            // Copied first, because inserting shifts the element table, and an entry pointing into
            // it would change before it is stored.
            const LineElement entry = *in;
            return element_write(o, velk::get_i32(blk), entry, arg16(b));
        }
        case kElementDelete: {
            const int32_t k = arg32(a);
            return element_delete(o, k, k, arg16(b));
        }
        case kDeleteRange: {
            const uint8_t* blk = block_at(a);
            if (blk == nullptr) return -99;
            const int32_t from = velk::get_i32(blk), to = velk::get_i32(blk + 4);
            if (from > to) return -99;
            return element_delete(o, from, to, arg16(b));
        }
        case kAppendixRead: return appendix_read(o, block_at(a));
        case kAppendixWrite: return appendix_write(o, block_at(a));
        case kWordsRead:
            if (uint8_t* out = block_at(a)) {
                velk::put_le16(out, static_cast<uint16_t>(o.word_a));
                velk::put_le16(out + 2, static_cast<uint16_t>(o.word_b));
            }
            return 0;
        case kWordsWrite:
            if (const uint8_t* in = block_at(a)) {
                o.word_a = velk::get_i16(in);
                o.word_b = velk::get_i16(in + 2);
            }
            return 0;
        case kCoordinates:
        case kCoordinates2D: return coordinates_out(o, block_at(a), message == kCoordinates);
        case kCompute: {
            uint8_t* blk = block_at(a);
            if (blk == nullptr) return -1;
            double used = 0.0;
            const int32_t rc = compute(o, velk::get_f64(blk), used);
            // The block holds the wanted tolerance in front and takes the one actually used at
            // byte 8, which stays untouched on failure.
            if (rc == 0) velk::put_f64(blk + 8, used);
            return rc;
        }
        case kDrawElement: {
            int32_t k = arg32(a);
            // An element number below 1 stands for the current element of the object.
            if (k < 1) k = o.current;
            return draw_element(o, k, arg16(b));
        }
        case kElementDrawMode:
            if (a == nullptr) return -1;
            if (arg16(b) == 1) {
                *static_cast<int16_t*>(a) = o.element_draw_mode;
                return 0;
            }
            if (arg16(b) == 2) {
                o.element_draw_mode = arg16(a);
                return 0;
            }
            return -1;
        case kCurrentElement: {
            if (a == nullptr) return -1;
            if (arg16(b) == 1) {
                *static_cast<int32_t*>(a) = o.current;
                return 0;
            }
            const int32_t k = arg32(a);
            // 0 is allowed and leaves the object without a current element.
            if (k < 0 || k > o.count) return -1;
            o.current = k;
            return 0;
        }
        case kDrawElementSelf: {
            int32_t k = arg32(a);
            if (k < 1) k = o.current;
            return draw_element(o, k, o.element_draw_mode);
        }
        case kCheck: return check(o);
        case kReverse: return reverse(o);
        default: return 0;
    }
}

}  // namespace

int32_t LP_LIN_HAND(const int16_t& message, void* record, void* a, void* b) {
    auto& o = *static_cast<LineObject*>(record);
    // Messages common to the data objects are tried first, then copying and comparing. An empty
    // result means that the message is not one of theirs and goes on to the switch.
    if (const auto rc = head_message(o.dao, message, a, b)) return *rc;
    if (const auto rc = copy_message(o, message, a, &LP_LIN_HAND, &LP_LINNEU, same, copy_into)) return *rc;
    switch (message) {
        case kMsgCreated: std::memset(image_of(o), 0, static_cast<size_t>(kImage)); return 0;
        case kMsgSize: return static_cast<int32_t>(sizeof(LineObject));
        case kMsgDeleted:
            // The layer object's list must lose this handle, or it would delete a handle that is
            // no longer this line's.
            leave_layer(o.dao, o.head.handle);
            free_all(o);
            return 0;
        case kMsgDefine: return define(record, a, b, kImage);
        case kMsgClear: {
            // The blocks are released while the object still has their addresses.
            free_all(o);
            clear_object(o, "LP_LIN_OBJ", arg16(b) == 1, &LineObject::definitions, &LineObject::polygons);
            return 0;
        }
        case kBindLayer: return bind_layer(o.dao, arg16(a));
        case kOpen: return open_pair(o.dao, o.definitions, kDefinitionType, o.polygons, kPolygonType, arg16(b));
        case kClose: return close_pair(o.dao, o.definitions, kDefinitionType, o.polygons, kPolygonType, arg16(b));
        case kWalk: {
            if (a == nullptr) return -1;
            // The file found for the walk is used for this step and not kept in the object.
            const int16_t file = o.definitions > 0 ? o.definitions : layer_file(o.dao, kDefinitionType, 10);
            if (file <= 0) return -1;
            const int16_t mode = arg16(b);
            set_filters(o.dao, mode);
            return walk_file(file, *static_cast<int32_t*>(a), mode);
        }
        case kRead: return read_line(o, arg32(a));
        case kTemplate: {
            const int32_t rc = read_line(o, arg32(a));
            // With the number at 0 the next write stores the line as a new one, and write_line
            // checks it and counts its points.
            o.dao.record = 0;
            return rc;
        }
        case kWrite: return write_line(o, arg16(b));
        case kDelete: return erase_line(o, arg32(a), arg16(b));
        case kRecordFlagRead: {
            const uint8_t* blk = block_at(a);
            if (blk == nullptr) return -1;
            take_files(o);
            return record_flag_read(blk, o.definitions, o.polygons);
        }
        case kRecordFlagWrite: {
            const uint8_t* blk = block_at(a);
            if (blk == nullptr) return -1;
            return record_flag_write(o, velk::get_i32(blk), velk::get_i16(blk + 4), arg16(b));
        }
        case kFlagAll: return flag_all(o, arg16(a), arg16(b));
        case kCodeRead:
            if (a != nullptr) *static_cast<int32_t*>(a) = o.code;
            return 0;
        case kCodeWrite: o.code = arg16(a); return 0;
        case kReferences: {
            const LineElement* e = elements(o);
            // Adds the given amount to the counter of each referenced point, so 1 enters the
            // line's uses and -1 takes them back.
            const int16_t delta = arg16(a);
            for (int32_t i = 0; e != nullptr && i < o.count; ++i)
                if (e[i].kind == 1) count_point(e[i].reference, delta);
            return 0;
        }
        case kDraw: return draw_line(o, arg16(b));
        case kDrawSelf: return draw_line(o, o.dao.draw_mode);
        case kDrawAll: return draw_all_lines(o, arg16(b));
        case kShow: return show_line(o);
        case kInfo: {
            int32_t v = 0;
            const int32_t rc = info(o, arg16(b), v);
            if (rc != 0) return rc;
            if (a != nullptr) *static_cast<int32_t*>(a) = v;
            return 0;
        }
        case kSearchPrepare: {
            auto* r = reinterpret_cast<SearchRecord*>(block_at(a));
            if (r == nullptr) return -1;
            r->state = 1;
            // Far beyond real distances, so the first suitable candidate replaces it.
            r->best = 1e20;
            return 0;
        }
        case kSearchFile: return search_file(o, reinterpret_cast<SearchRecord*>(block_at(a)), arg16(b));
        case kSearchOwn: return search_own(o, reinterpret_cast<SearchRecord*>(block_at(a)), arg16(b));
        case kReference: return write_reference(o.dao, kDefinitionType, a);
        case kActiveEnter: return active_enter(kDefinitionType, o.head.handle) ? 0 : -1;
        case kActiveRemove: return active_remove(kDefinitionType, o.head.handle) ? 0 : -1;
        case kNearest: {
            uint8_t* blk = block_at(a);
            if (blk == nullptr) return -1;
            int32_t e1 = 0, e2 = 0;
            const int32_t rc =
                arg16(b) == 0 ? nearest_element(o, velk::get_f64(blk), velk::get_f64(blk + 8), e1, e2) : -1;
            // The numbers are written on failure too, as 0 and 0.
            velk::put_le32(blk + 16, static_cast<uint32_t>(e1));
            velk::put_le32(blk + 20, static_cast<uint32_t>(e2));
            return rc;
        }
        case kInside: {
            const uint8_t* blk = block_at(a);
            if (blk == nullptr || o.count < 1 || !fresh(o)) return -1;
            // 0 means inside, while -1 stands for outside as well as for a line without a polygon.
            return inside(coordinates(o), o.coordinate_count, velk::get_f64(blk), velk::get_f64(blk + 8)) ? 0 : -1;
        }
        default: return element_message(o, message, a, b);
    }
}

int32_t LP_LINNEU(const int16_t& mode, const int16_t& layer_object) {
    return create_object<LineObject>(&LP_LIN_HAND, "LP_LIN_OBJ", mode, layer_object);
}

// ---- senders ----

namespace {

int32_t block_message(int16_t message, int16_t handle, void* block, int16_t b) {
    return send_block(message, handle, block, b);
}

}  // namespace

int32_t LP_LINESUKO(const int16_t& mode, const int16_t& handle, const double& x, const double& y, int32_t& element1,
                    int32_t& element2) {
    uint8_t blk[24];
    velk::put_f64(blk, x);
    velk::put_f64(blk + 8, y);
    velk::put_le32(blk + 16, 0);
    velk::put_le32(blk + 20, 0);
    const int32_t rc = block_message(kNearest, handle, blk, mode);
    if (rc == 0) {
        // The caller's variables keep their values when the search fails.
        element1 = velk::get_i32(blk + 16);
        element2 = velk::get_i32(blk + 20);
    }
    return rc;
}

int32_t LP_LINPKIPOL(const int16_t&, const int16_t& handle, const double& x, const double& y) {
    uint8_t blk[16];
    velk::put_f64(blk, x);
    velk::put_f64(blk + 8, y);
    // Turns the answer into 1 for inside and 0 for anything else, so a failure reads as outside.
    return block_message(kInside, handle, blk, 0) == 0 ? 1 : 0;
}

int32_t LP_LINEIDX(const int16_t& mode, const int16_t& handle, const int32_t& element) {
    int32_t k = element;
    int16_t m = mode;
    return send(kElementIndex, handle, &k, &m);
}

int32_t LP_LINELES(const int16_t& mode, const int16_t& handle, const int32_t& element, LineElement& entry) {
    uint8_t blk[8];
    velk::put_le32(blk, static_cast<uint32_t>(element));
    // The handler fills the caller's entry directly through this address, which is used during the
    // call alone.
    velk::put_le32(blk + 4, velk::to_addr(&entry));
    return block_message(kElementRead, handle, blk, mode);
}

int32_t LP_LINESHR(const int16_t& mode, const int16_t& handle, const int32_t& element, const LineElement& entry) {
    uint8_t blk[8];
    velk::put_le32(blk, static_cast<uint32_t>(element));
    // The block takes plain addresses, so the const is cast away; the handler copies the entry and
    // does not write to it.
    velk::put_le32(blk + 4, velk::to_addr(const_cast<LineElement*>(&entry)));
    return block_message(kElementWrite, handle, blk, mode);
}

int32_t LP_LINELOE(const int16_t& mode, const int16_t& handle, const int32_t& element) {
    int32_t k = element;
    int16_t m = mode;
    return send(kElementDelete, handle, &k, &m);
}

int32_t LP_LINELLO(const int16_t& mode, const int16_t& handle, const int32_t& from, const int32_t& to) {
    uint8_t blk[8];
    // Put in order here, as the handler answers -99 to a range that runs backwards.
    velk::put_le32(blk, static_cast<uint32_t>(std::min(from, to)));
    velk::put_le32(blk + 4, static_cast<uint32_t>(std::max(from, to)));
    return block_message(kDeleteRange, handle, blk, mode);
}

int32_t LP_LINEDREH(const int16_t&, const int16_t& handle) { return send(kReverse, handle, nullptr, nullptr); }

int32_t LP_LINAHLES(const int16_t&, const int16_t& handle, const velk::addr32_t& address, const int32_t& capacity,
                    int32_t& length) {
    uint8_t blk[12];
    velk::put_le32(blk, address);
    velk::put_le32(blk + 4, static_cast<uint32_t>(capacity));
    velk::put_le32(blk + 8, 0);
    const int32_t rc = block_message(kAppendixRead, handle, blk, 0);
    // Taken over on failure too: a line without an appendix answers -1 with length 0.
    length = velk::get_i32(blk + 8);
    return rc;
}

int32_t LP_LINAHSHR(const int16_t&, const int16_t& handle, const velk::addr32_t& address, const int32_t& length) {
    uint8_t blk[8];
    velk::put_le32(blk, address);
    velk::put_le32(blk + 4, static_cast<uint32_t>(length));
    return block_message(kAppendixWrite, handle, blk, 0);
}

int32_t LP_LINLQHLES(const int16_t&, const int16_t& handle, uint8_t* block) {
    return block_message(kWordsRead, handle, block, 0);
}

int32_t LP_LINLQHSHR(const int16_t&, const int16_t& handle, const uint8_t* block) {
    return block_message(kWordsWrite, handle, const_cast<uint8_t*>(block), 0);
}

int32_t LP_LINKLPLES(const int16_t&, const int16_t& handle, double* buffer, int32_t& count) {
    uint8_t blk[8];
    // The caller's buffer needs three doubles for each point, as the heights are delivered too.
    velk::put_le32(blk, velk::to_addr(buffer));
    velk::put_le32(blk + 4, velk::to_addr(&count));
    return block_message(kCoordinates, handle, blk, 0);
}

int32_t LP_LINKLPL2D(const int16_t&, const int16_t& handle, double* buffer, int32_t& count) {
    uint8_t blk[8];
    // The same coordinates without heights, two doubles for each point.
    velk::put_le32(blk, velk::to_addr(buffer));
    velk::put_le32(blk + 4, velk::to_addr(&count));
    return block_message(kCoordinates2D, handle, blk, 0);
}

int32_t LP_LINRECH(const int16_t&, const int16_t& handle, const double& tolerance, double& used) {
    // 0.0 is what the caller sees unless the computation succeeds.
    used = 0.0;
    uint8_t blk[16];
    velk::put_f64(blk, tolerance);
    velk::put_f64(blk + 8, 0.0);
    const int32_t rc = block_message(kCompute, handle, blk, 0);
    if (rc == 0) used = velk::get_f64(blk + 8);
    return rc;
}

int32_t LP_LINEZCH(const int16_t& mode, const int16_t& handle, const int32_t& element) {
    int32_t k = element;
    int16_t m = mode;
    return send(kDrawElement, handle, &k, &m);
}

int32_t LP_LINEZCHK(const int16_t& mode, const int16_t& handle, int16_t& value) {
    int16_t m = mode;
    // The caller's variable goes both ways: mode 1 fills it from the object, mode 2 takes the new
    // value from it.
    return send(kElementDrawMode, handle, &value, &m);
}

int32_t LP_LINEZCHE(const int16_t& mode, const int16_t& handle, int32_t& element) {
    int16_t m = mode;
    return send(kCurrentElement, handle, &element, &m);
}

// Draws with the element draw mode kept in the object, which LP_LINEZCHK sets; the mode argument
// has no effect.
int32_t LP_LINEZEICH(const int16_t&, const int16_t& handle, const int32_t& element) {
    int32_t k = element;
    int16_t m = 0;
    return send(kDrawElementSelf, handle, &k, &m);
}

// Corrects the element types in the held line and does not merely test them. The answer of check
// is 0 whether or not something was changed.
int32_t LP_LINPRF(const int16_t&, const int16_t& handle) { return send(kCheck, handle, nullptr, nullptr); }

// The fixed 1 is kDefinitionType, under which kActiveEnter registers line objects, so these calls
// see the lines in the shared list.
int32_t LP_LINAKTANZ(const int16_t& mode, const int16_t& layer) { return LP_DAOAKTANZ(mode, int16_t{1}, layer); }
int32_t LP_LINAKTLES(const int16_t& mode, const int16_t& position) { return LP_DAOAKTLES(mode, int16_t{1}, position); }
int32_t LP_LINAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position) {
    return LP_DAOAKTIDX(mode, int16_t{1}, layer, position);
}
int32_t LP_LINAKTLZG(const int16_t& mode, const int16_t& layer, const int32_t& record) {
    return LP_DAOAKTLZG(mode, int16_t{1}, layer, record);
}
