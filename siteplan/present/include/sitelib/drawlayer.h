// Drawing all data of one type in one layer, and the choice of layers and
// data types to draw. Each drawer call is noted too, so that callers can be
// followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

#include "sitelib/objdraw.h"
#include "sitelib/redraw.h"

// The layer choice (mode 0 drawing, 1 plotting): a table of the layers
// with what they hold, whose draw or plot column is written back to the
// layer table and the layer state bytes; other modes do nothing.
VELK_EXPORT void ZEICH_WAHL(const int16_t& mode);

#pragma GCC visibility push(default)
namespace sitelib {
// The last drawer calls as "ROUTINE mode layer", in order.
std::vector<std::string>& drawn();
void note_drawn(const char* routine, int16_t mode, int16_t layer);
// A routine run in place of the layer choice, for callers' tests (none:
// the layer choice itself).
using DrawingChoice = void (*)();
void set_drawing_choice(DrawingChoice choice);
DrawingChoice drawing_choice();
}  // namespace sitelib
#pragma GCC visibility pop
