// Angle units. Inside the system every angle is a 64-bit value in radians,
// measured mathematically (counter-clockwise, 0 along the easting axis).
// Users see directions as bearings (clockwise from north) in the project's
// unit: 0 radians, 1 gon, 2 degrees, 3 degrees measured mathematically,
// 4 degrees, minutes and seconds written as D.MMSSs.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// A direction in radians in the current unit, and back.
VELK_EXPORT double WNK_AUSA(const double& a);
VELK_EXPORT double WNK_EINA(const double& v);
// An angle difference in radians in the current unit, and back.
VELK_EXPORT double WNK_AUSR(const double& a);
VELK_EXPORT double WNK_EINR(const double& v);
// Checks a typed value: 0, -1 out of range, -2 minutes or seconds too large (unit 4).
VELK_EXPORT int16_t WNK_TEST(const double& v);
// The name of the current unit (8 characters, from text 920).
VELK_EXPORT void WNK_EINH(char* name, int32_t name_len);
VELK_EXPORT double WNK_PI();

// The current unit: the project's first option word (PRP_INFO 1), set by
// the start-up from the project file and by the project settings (default 1).
VELK_EXPORT void WNK_SETEINH(const int16_t& unit);
VELK_EXPORT int16_t WNK_GETEINH();
