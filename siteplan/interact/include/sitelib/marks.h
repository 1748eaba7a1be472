// Marked points: reading, setting and counting the mark of a point.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The number of marked points (0 when they cannot be counted); status 0.
VELK_EXPORT int32_t ANZMRKP(int16_t& status);
// 1 when the point is marked, else 0.
VELK_EXPORT int32_t LPSEL(const int32_t& record);
// Marks (flag not 0) or unmarks the point; unmarking keeps bits 1 to 14.
VELK_EXPORT void PSELS32(const int32_t& record, const uint8_t& flag);
