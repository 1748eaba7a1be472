// The scan-line fill engine: a line is intersected with the rings of an
// area and the parts inside every outer ring and no hole are handed to an
// output routine. Arguments are passed by reference.
#pragma once

#include <cstdint>

#include "velk/abi.h"

constexpr int kMaxCrossings = 2000;

#pragma pack(push, 1)
struct VektorRecord {
    float origin[2];
    float direction[2];
    float length;
    float phase;
    float last[2];  // last point handed out (1e11: none)
    int16_t count;
    int16_t outer;  // counts the outer rings
    int16_t holes;  // counts the holes (downwards)
    int16_t mark;   // ring mark of the ring being intersected
    float t[kMaxCrossings];
    int16_t ring[kMaxCrossings];
    int16_t depth[kMaxCrossings];
    float dashes[10];
    int16_t pattern;
    float pattern_position;
};
#pragma pack(pop)

// Called with a point and 0 (move) or 1 (draw).
using VektorOutput = void (*)(const float& x, const float& y, const int16_t& pen);

VELK_EXPORT void VEKTOR_INI(const float& x, const float& y, const float& dx, const float& dy, VektorRecord& r);
VELK_EXPORT int16_t VEKTOR_LINIE(const float& x1, const float& y1, const float& x2, const float& y2,
                                 const int16_t& mode, VektorRecord& r);
// One ring: element 0 is its header (y = element count), then the points.
// Mode 0 or above: an outer ring, negative: a hole. 0 when an outer ring
// gave no crossing.
// A polyline through the engine's own record, point by point: mode 0
// starts it, 1 and 2 draw to the point (2 skips a segment whose ends lie
// beyond one side of the host's clip window). Segments shorter than 1e-5
// are skipped. The host's point routine receives the parts.
VELK_EXPORT void VEKTOR_ZUG(const float& x, const float& y, const int16_t& mode);
VELK_EXPORT int16_t VEKTOR_PUNKTE(const float* x, const float* y, const int16_t& mode, VektorRecord& r);
VELK_EXPORT void VEKTOR_PUNKT(const float& t, VektorRecord& r);
VELK_EXPORT void VEKTOR_PAAR(VektorRecord& r);
VELK_EXPORT void VEKTOR_AUSGABE(VektorRecord& r, const int16_t& mode, VektorOutput output);
VELK_EXPORT int16_t VEKTOR_PRUEF(VektorRecord& r);
VELK_EXPORT void VEKTOR_MUSTER_AUS(VektorRecord& r);
// Hatches an area given as a ring list of n elements: the first ring is
// the outline, the further rings are holes.
VELK_EXPORT void FLAECHE_SCHRAFF(const int16_t& kind, const int16_t& line_mode, const float& spacing,
                                 const float& cosine, const float& sine, const float* x, const float* y,
                                 const int16_t& n, VektorOutput output);
