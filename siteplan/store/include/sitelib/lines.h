// Line geometry of the site plan: the element list of a line definition
// (one element per point: a code word, the point reference, an arc radius,
// an extra value and an own line code), splines through runs of points,
// arcs through two points, the line polygon computed from the elements,
// heights along it, and point-in-polygon tests.
//
// Word k of the element list is `words[k - 1]` of the work area; word 2
// holds the index of the first element and the word count is the index of
// the terminator. Polygon points are numbered from 1 and passed as pairs
// (easting, northing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

namespace sitelib {

constexpr int16_t kLineWords = 3300;
constexpr int16_t kLineElements = 1000;
constexpr int16_t kLinePolygonPoints = 4091;  // what the generation produces at most
constexpr int16_t kPolygonBufferPoints = 4093;
constexpr int16_t kSplineKnots = 1000;

// The line definition work area as callers keep it in memory.
struct LineWork {
    int16_t word_count;
    int16_t words[kLineWords];
    int16_t element_count;
    int16_t element_start[kLineElements];  // word index of each element
    int16_t element_end[kLineElements];    // polygon point at which it ends
    int16_t caller_value;
    int16_t record;  // record number of the line definition
    uint8_t changed;
    uint8_t geometry[125];  // further values of the line geometry and drawing
    int16_t caller_value2;
};
static_assert(sizeof(LineWork) == 10736 && offsetof(LineWork, words) == 2 &&
                  offsetof(LineWork, element_count) == 6602 && offsetof(LineWork, element_start) == 6604 &&
                  offsetof(LineWork, element_end) == 8604 && offsetof(LineWork, caller_value) == 10604 &&
                  offsetof(LineWork, record) == 10606 && offsetof(LineWork, changed) == 10608,
              "line work area layout");

// The polygon header: five 16-bit words.
struct PolygonHeader {
    int16_t point_count;
    int16_t definition;  // record number of the line definition
    int16_t file;        // handle of the line polygon file
    int16_t record;      // record number of the line polygon
    int16_t code;
};
static_assert(sizeof(PolygonHeader) == 10, "polygon header layout");

}  // namespace sitelib

// Element code words. KPOLYA splits one into type (bits 0-7), point kind
// (8-9), own line code (10), extra value (11) and attribute (12-15) and
// returns the element's words (0: terminator, or a type above 9); KPOLYE
// builds it from the low bits of each field.
VELK_EXPORT int32_t KPOLYA(const int16_t& code, int16_t& type, int16_t& kind, int16_t& own_code, int16_t& extra,
                           int16_t& attribute);
VELK_EXPORT void KPOLYE(int16_t& code, const int16_t& type, const int16_t& kind, const int16_t& own_code,
                        const int16_t& extra, const int16_t& attribute);
// Copies a 32-bit real out of two words of a list.
VELK_EXPORT void RTOR(const void* source, float& destination);
// Tidies an element list given from its word 1: a first spline point becomes
// a straight, an element on the same point as the one kept before it goes,
// and the list ends with a terminator at the new word count. The mode is not
// read. 0, or -1 without a work buffer (the list is then unchanged).
VELK_EXPORT int16_t KPPRF(const int16_t& mode, int16_t* words, int16_t& word_count, int16_t& elements);

// Appends a cubic spline through the knots to the polygon, whose last point
// is the first knot: 0; -1 fewer than 2 knots; 2 fewer than 3 distinct knots,
// 100 no spline possible, 200 no work space (each: the knots as straights);
// 9 the capacity was reached (the count tells the points written). The
// tangent block: start easting, end easting, start northing, end northing.
VELK_EXPORT [[nodiscard]] int16_t LPO_SPL32(const double& tolerance, const double* eastings, const double* northings,
                                            int16_t* index, const int16_t& knots, const double* tangents,
                                            double* polygon, int16_t& count, const int16_t& capacity);

// 1 when the point lies inside the polygon of n points, else 0.
VELK_EXPORT int32_t PKIPOL32_R8(const double* polygon, const int16_t& n, const double& easting, const double& northing);
// The point reference held in the two words after the word position.
VELK_EXPORT int32_t POLPKT32(const int16_t& position, const sitelib::LineWork& work);
// The polygon index of the first element referring to the point, or 0.
VELK_EXPORT int16_t LPPIND32(const int32_t& reference, const sitelib::LineWork& work);

// The arc of kind 0 to 3 (element type minus 2) from the first to the second
// point: centre and start and end angle; a radius too small for the chord
// becomes half the chord. 1, or 0 when the points coincide.
VELK_EXPORT int32_t BOG2PR32(const int16_t& kind, const double& e1, const double& n1, const double& e2,
                             const double& n2, double& radius, double& centre_e, double& centre_n, double& start,
                             double& end);
VELK_EXPORT int32_t BOG2PR(const int16_t& kind, const float& e1, const float& n1, const float& e2, const float& n2,
                           float& radius, float& centre_e, float& centre_n, float& start, float& end);
// Appends the arc's points after its start within the tolerance; when they
// do not fit, nothing is appended and the count ends above the capacity.
VELK_EXPORT void POLKRE32(const double& tolerance, const double& centre_e, const double& centre_n, const double& radius,
                          const double& start, const double& end, double* polygon, int16_t& count,
                          const int16_t& capacity);
VELK_EXPORT void POLKRE(const float& tolerance, const float& centre_e, const float& centre_n, const float& radius,
                        const float& start, const float& end, float* polygon, int16_t& count, const int16_t& capacity);
// A direction in the current angle unit as an angle from the easting axis.
VELK_EXPORT float GOBO(const float& direction);
VELK_EXPORT double GOBO32(const double& direction);
// Sets the line tolerance of polygons that are not stored.
VELK_EXPORT void POLTOL(const float& tolerance);

// Computes the polygon of the line (mode: low byte 0 the arc tolerance and
// storing, else the line tolerance; 1 no upper limit on the tolerance; 256
// stop on overflow; 512 report unreadable points). Status: 0; 1 a point was
// not readable; 2 too many points; 8 the polygon file is full; 9 it could
// not be written; -2 no memory.
VELK_EXPORT void POLXYG_WC(const int16_t& mode, int16_t& status, sitelib::LineWork& work,
                           sitelib::PolygonHeader& header, double* polygon);
// Heights (mode 1) and point references (mode 2) of the polygon points,
// heights interpolated along the polygon between points that have one.
VELK_EXPORT void POLYHI_WC(const int16_t& mode, float* heights, int32_t* references, sitelib::LineWork& work,
                           sitelib::PolygonHeader& header, double* polygon, int16_t& status);

#pragma GCC visibility push(default)
namespace sitelib {
// The point-in-polygon test on 32-bit coordinates, for the line search of
// this library (not exported).
int32_t PKT_IN_POL(const float* polygon, const int16_t& n, const float& easting, const float& northing);
}  // namespace sitelib
#pragma GCC visibility pop
