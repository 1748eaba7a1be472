// Polygon geometry of the fills: intersection and difference of two simple
// rings and the ring-list helpers, sharing one geometry status per POLCLP
// call. Ring lists hold rings one after the other, each led by a header
// entry whose Y is the number of entries of the ring including the header.
#pragma once

#include <cstdint>
#include <vector>

namespace cad::geom {

struct Pt {
    float x, y;
};
using Ring = std::vector<Pt>;

// Geometry status codes: 50 none; 10 and above warnings; below 10 the
// operation stops.
constexpr int32_t kOk = 50;
constexpr int32_t kMerged = 19;       // near-duplicate points merged (result usable)
constexpr int32_t kNoFit = 18;        // a crossing without a fitting continuation
constexpr int32_t kNoWayOn = 17;      // a traced ring was dropped
constexpr int32_t kNoCrossing = 16;   // crossing rings without a crossing found
constexpr int32_t kSmallArea = 15;    // a ring's area is below the tolerance
constexpr int32_t kFewPoints = 14;    // a ring has fewer than 3 points
constexpr int32_t kSmallExtent = 13;  // both rings together are too small
constexpr int32_t kUnclassified = 10;
constexpr int32_t kStop = 10;
constexpr int32_t kFull = 5;  // output full

// Starts a POLCLP call: status 50, the output capacity.
void begin(int16_t capacity);
int32_t status();
// For tests of the point test alone: the diagonal the tolerance derives from.
void set_tolerance(float diag);
// 1 inside, -1 outside, 0 on the boundary or undecided.
int point_in_ring(Pt p, const Ring& r);

// A op B into the output arrays; out: entries allowed (in), written (out).
// Results: the number of rings written.
int16_t intersect(const float* ax, const float* ay, int32_t an, const float* bx, const float* by, int32_t bn, float* ox,
                  float* oy, int32_t& out);
int16_t subtract(const float* ax, const float* ay, int32_t an, const float* bx, const float* by, int32_t bn, float* ox,
                 float* oy, int32_t& out);

// The entry count a ring header's Y holds (nearest whole number); 0 for
// a value below 0.5 or not a number, and capped far above any array.
int32_t header_entries(float y);

// Ring lists (first is the 0-based index of the ring's first point).
int16_t ring_count(const float* y, int32_t entries);
bool ring_access(int16_t k, const float* y, int32_t entries, int32_t& points, int32_t& first);
void ring_remove(int16_t k, float* x, float* y, int32_t& entries);

}  // namespace cad::geom
