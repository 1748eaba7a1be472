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
// 1 when the layer's open line polygon file holds a marked line, else 0;
// status -1 when the file is not open. Mode 1 says when there is none.
VELK_EXPORT int32_t LMARKL(const int16_t& mode, const int16_t& layer, int16_t& status);
