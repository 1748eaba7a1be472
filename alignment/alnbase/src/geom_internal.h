// Small helpers shared by the geometry sources of the alignment library.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace alnbase {

// The sign of a value, a zero counting as positive.
inline double sign_of(double v) { return v < 0 ? -1.0 : 1.0; }
// The magnitude of `magnitude` with the sign of `source` (zero positive).
inline double with_sign(double magnitude, double source) { return std::fabs(magnitude) * sign_of(source); }

struct ListObject;
// The handle of an open alignment given by number or as a handle, 0 or
// negative when there is none; its list is set along with it.
int16_t alignment_handle(bool by_number, int16_t value, ListObject*& list);

// Main-point record fields.
constexpr int kRecLen = 114;
constexpr int kRecType = 0, kRecStation = 8, kRecLength = 24, kRecEast = 32, kRecNorth = 40, kRecRadius1 = 48,
              kRecRadius2 = 56, kRecParameter = 64, kRecDir1 = 76, kRecDir2 = 84;

// Station, point, radius, coded parameter (transition kind * 10000 + length)
// and bearing of a main-point record, as the older interface gives them.
void legacy_values(const std::array<uint8_t, kRecLen>& r, double& station, double& east, double& north, double& radius,
                   double& parameter, double& bearing);

void reset_angles();
void reset_geometry();
void reset_intersections();
void reset_mask_fields();

}  // namespace alnbase
