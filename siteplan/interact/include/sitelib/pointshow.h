// Points of the site plan shown one after the other in the point
// information window, and the data line of picked points.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Mode 0 all points, 1 marked ones; above 10 one point, waiting for Enter
// or Esc (11 marked). `menu` the caller's menu-code cell: the code that
// ended the show comes back.
VELK_EXPORT void PUNKTZL(const int16_t& mode, int16_t& menu);
// The data line of the point in one line (reference 0 clears it).
VELK_EXPORT void PKTDAZ(const int16_t& ignored, const int32_t& point);
// Picks points and shows their data lines until a menu input.
VELK_EXPORT void PUNKTZ(int16_t& menu);
// The same with the header line and a marker; 10001 opens the view section
// and the picks go on.
VELK_EXPORT void PKT_ANZ(int16_t& menu);
// Counts all, marked and unmarked points; mode 0 shows them in a mask.
// Mode is 0 afterwards.
VELK_EXPORT void PTMSAZ(const int16_t& ignored, int16_t& mode);
