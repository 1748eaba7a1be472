// Sorted arrays of 32-bit values with a separate 16-bit count, kept in
// ascending order by their users (object references, the record-file table).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Inserts the value before any equal values, raises the count and returns
// the 1-based position; the caller makes sure there is room.
VELK_EXPORT int16_t I4EINS(int32_t* array, int16_t& count, const int32_t& value);
// Removes the entry at the 1-based position (outside 1..count: nothing).
VELK_EXPORT void I4LOES(int32_t* array, int16_t& count, const int16_t& position);
