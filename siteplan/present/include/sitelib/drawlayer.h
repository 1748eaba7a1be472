// Drawing all data of one type in one layer, and the choice of layers and
// data types to draw. The presentation draws them; until it does, each call
// is only noted, so that callers can be followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

// Draw mode 0 erases, 1 normal, 2 highlight, 10 mark.
VELK_EXPORT void POLALL(const int16_t& mode, const int16_t& one, const int16_t& layer);
VELK_EXPORT void OBJALL(const int16_t& mode, const int16_t& layer);
VELK_EXPORT void BAMALL(const int16_t& mode, const int16_t& layer);
VELK_EXPORT void SYMALL(const int16_t& mode, const int16_t& layer);
VELK_EXPORT void BOEALL(const int16_t& mode, const int16_t& layer);
VELK_EXPORT void TXTALL(const int16_t& mode, const int16_t& layer);
// The choice of what to draw; may change the layer state bytes.
VELK_EXPORT void ZEICH_WAHL(const int16_t& mode);

#pragma GCC visibility push(default)
namespace sitelib {
// Every drawing call as "ROUTINE mode layer", in order.
std::vector<std::string>& drawn();
void note_drawn(const char* routine, int16_t mode, int16_t layer);
// What the drawing choice does (none: nothing).
using DrawingChoice = void (*)();
void set_drawing_choice(DrawingChoice choice);
}  // namespace sitelib
#pragma GCC visibility pop
