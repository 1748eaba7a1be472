// Colours of the character screen: logical colour numbers below 137 are
// looked up in the colour table (loadable from the general configuration);
// an attribute word is the background palette index x 256 + the foreground
// palette index.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace screen {

constexpr int16_t kColourEntries = 137;
// Colour bit of the text routines: the cursor stays where it is.
constexpr int16_t kColourKeepCursor = 0x1000;

// For tests: the built-in table again.
__attribute__((visibility("default"))) void colors_reset();

}  // namespace screen

VELK_EXPORT int16_t BFARBE(const int16_t& colour);
VELK_EXPORT int16_t GFARBE(const int16_t& colour);
// Copies n bytes (1 to 273) over the start of the table.
VELK_EXPORT void BFLADE(const uint8_t* table, const int16_t& n);
// Entries first to last from the caller's table (indexed like ours).
VELK_EXPORT void BFARBT(const int16_t* table, const int16_t& first, const int16_t& last);
VELK_EXPORT int16_t SATTRI(const int16_t& colour);
