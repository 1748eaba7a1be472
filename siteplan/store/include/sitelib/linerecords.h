// Line records of the site plan: the line definition (data type 1), the
// element list packed as words, and the line polygon (data type 101), the
// first point as an origin in 64-bit reals and every point as 32-bit
// offsets from it. Both records of a line carry the same record number in
// the two files of one layer.
//
// Reading modes (low four bits): 0 the given record, 1 the first (the mode
// becomes 2), 2 the next, 3 the previous; bit value 16 code mask, 32 search
// window, 64 length and code only (nothing is unpacked). Writing: bit value
// 4 no box, 8 a file opened for reading is switched to writing. Record
// numbers are 16-bit; 0 asks a writer for a new record. A record whose
// counts do not fit their limits or the bytes read gives kDamagedRecord and
// nothing of it is unpacked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sitelib/lines.h"
#include "velk/abi.h"

namespace sitelib {

constexpr int16_t kDamagedRecord = -261;
constexpr int32_t kLineDefinitionBytes = 10604;  // 2 x 3300 + 4 + 4 x 1000
constexpr int32_t kLinePolygonBytes = 32748;     // 20 + 8 x 4091

// What PDEF_HDAT32 hands out: header words 1 to 5, and with the long header
// (first element at word 9) word 6 and the 32-bit value of words 7 and 8.
struct LineHeaderData {
    int16_t words[5];
    int16_t long_word;
    int32_t long_value;
};
static_assert(sizeof(LineHeaderData) == 16 && offsetof(LineHeaderData, long_word) == 10 &&
                  offsetof(LineHeaderData, long_value) == 12,
              "line header data layout");

// One element as PDEF_EDAT32 hands it out, laid out byte for byte; the
// extra value lies off its natural alignment.
#pragma pack(push, 2)
struct ElementData {
    int32_t reference;  // point reference, 0 for an element without a point
    int16_t code;       // the element's own line code, else the line's
    int16_t type;
    int16_t kind;
    int32_t extra __attribute__((packed));  // 0 when the element carries none
    int16_t attribute;
    float radius;  // types 2 to 5, else 0
};
#pragma pack(pop)
static_assert(sizeof(ElementData) == 20 && offsetof(ElementData, code) == 4 && offsetof(ElementData, type) == 6 &&
                  offsetof(ElementData, kind) == 8 && offsetof(ElementData, extra) == 10 &&
                  offsetof(ElementData, attribute) == 14 && offsetof(ElementData, radius) == 16,
              "element data layout");

// The line code of a definition read into the work area: word 3. The code
// a reader hands out beside the record is the record's flag word (marks).
inline int16_t line_code(const LineWork& work) { return work.words[2]; }

// An object reference: record number, layer, data type (four bytes).
struct ObjectRef {
    int16_t record;
    int8_t layer;
    int8_t type;
};
static_assert(sizeof(ObjectRef) == 4 && offsetof(ObjectRef, layer) == 2 && offsetof(ObjectRef, type) == 3,
              "object reference layout");

}  // namespace sitelib

// Reads a definition (at most 10604 bytes) into the work area's arrays.
VELK_EXPORT int16_t PDEF_LES32(int16_t& mode, const int16_t& handle, int16_t& record, sitelib::LineWork& work,
                               int16_t& code);
// Computes and writes the line polygon into the file named by the header,
// then writes the definition. 0 (record out); -255 the file is full or the
// line has too many points; -1 no polygon of two points.
VELK_EXPORT [[nodiscard]] int16_t PDEF_SHR_WC(const int16_t& mode, const int16_t& handle, int16_t& record,
                                              sitelib::LineWork& work, sitelib::PolygonHeader& header, double* polygon,
                                              const int16_t& code);
// Reads a polygon: point count, definition number and points (4093 pairs
// of room); the code goes to the header and to `code`.
VELK_EXPORT [[nodiscard]] int16_t PPOL_LES_WC(int16_t& mode, const int16_t& handle, int16_t& record,
                                              sitelib::PolygonHeader& header, double* polygon, int16_t& code);
// Writes a polygon of at least two points with the box of its points: 0
// (record out), -1 fewer than two points, -255 the file is full.
VELK_EXPORT [[nodiscard]] int16_t PPOL_SHR_WC(const int16_t& mode, const int16_t& handle, int16_t& record,
                                              const sitelib::PolygonHeader& header, const double* polygon,
                                              const int16_t& code);
// The packed record as stored (the buffer holds 32748 bytes).
VELK_EXPORT [[nodiscard]] int16_t PPOL_MDB_LES(int16_t& mode, const int16_t& handle, int16_t& record, uint8_t* buffer,
                                               int16_t& code);
// Mode 1 unpacks a record (0; -1 for a count outside 0..4091), mode 2
// packs one (its length; -1 for a count outside 0..4091); others -1.
VELK_EXPORT int16_t PPOL_KOORD(const int16_t& mode, uint8_t* buffer, sitelib::PolygonHeader& header, double* polygon);
// Deletes the record number in both files; the second delete's status.
VELK_EXPORT [[nodiscard]] int16_t POL_LOE(const int16_t& mode, const int16_t& definitions, const int16_t& polygons,
                                          const int16_t& record);
// Clears a line in memory, keeping the caller's two words of the work area
// and the polygon file handle of the header.
VELK_EXPORT int16_t POL_CLOE_WC(const int16_t& mode, sitelib::LineWork& work, sitelib::PolygonHeader& header,
                                double* polygon, int16_t& result);
// The line code of a stored line, or -1.
VELK_EXPORT int16_t POL_KOD32(const int16_t& ignored, const int16_t& layer, const int16_t& record,
                              sitelib::LineWork& work);
// The current line: mode 0 gets its record number, other modes set it.
VELK_EXPORT void P_ACT(const int16_t& mode, int16_t& record);
// The text number the line marking shows.
VELK_EXPORT void POL_PTXNR(const int16_t& text);
// Empty (called when the points are opened).
VELK_EXPORT void LP_NOP2(const int16_t& ignored);
// The number of elements of a stored line, or a negative status.
VELK_EXPORT int16_t PDEF_EANZ(const int16_t& ignored, const sitelib::ObjectRef& object);
VELK_EXPORT void PDEF_HDAT32(const int16_t& ignored, sitelib::LineHeaderData& data, const sitelib::LineWork& work);
// Mode 1 the first element (the mode becomes 2), 2 the next, 3 the
// previous, others the given one: 0, or -250 outside the line.
VELK_EXPORT int16_t PDEF_EDAT32(int16_t& mode, const sitelib::LineWork& work, int16_t& element,
                                sitelib::ElementData& data);
// Reads a line, computes its polygon and hands out its header and the data
// of up to `maximum` elements.
VELK_EXPORT int16_t PDEF_LDAT_WC(int16_t& mode, const sitelib::ObjectRef& object, sitelib::LineWork& work,
                                 sitelib::PolygonHeader& header, double* polygon, const int16_t& maximum,
                                 sitelib::LineHeaderData& data, int16_t& elements, sitelib::ElementData* element_data);
// The number of points of a stored line polygon, or a negative status.
VELK_EXPORT int16_t PPOL_PANZ(const int16_t& ignored, const sitelib::ObjectRef& object);
// The polygon points of one element (stepping as PDEF_EDAT32): 0, or -250.
VELK_EXPORT int16_t PPOL_EDAT_WC(int16_t& mode, int16_t& element, const int16_t& maximum, const sitelib::LineWork& work,
                                 const int16_t& point_count, const double* polygon, int16_t& count, double* points);
// The polygon of a stored line into the caller's array (mode 0 only).
VELK_EXPORT int16_t PPOL_LDAT(const int16_t& mode, const sitelib::ObjectRef& object, const int16_t& maximum,
                              int16_t& count, double* points);
// Inserts a point after element e: 0; -1 mode not 0, -2 full, -3 bad element
// number, -4 point unreadable or on an end point, -5 bad element code, -6
// the polygon could not be computed.
VELK_EXPORT int16_t POL_EINF_WC(const int16_t& mode, const int16_t& element, const int32_t& reference,
                                sitelib::LineWork& work, sitelib::PolygonHeader& header, double* polygon);
