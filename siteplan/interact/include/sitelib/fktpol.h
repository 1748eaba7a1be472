// The function polygon: a closed polygon that selects objects inside it.
// Record: i16 count (the closing vertex included), 102 vertices (R8 east,
// north), the extent box (least east, north, greatest east, north).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// 1 when the position lies inside the polygon, else 0.
VELK_EXPORT int32_t XYFIND32_R8(const double& x, const double& y, const void* polygon);
// The polygon's extent box becomes the search window of the point database.
VELK_EXPORT void MRK_PKFAUS(const void* polygon);
// Takes a polygon with the crosshair. Mode 1 texts, 2 hand back (menu 999
// when closed), 3 symbols; the view code acts as "Ausschnitt"; question a
// text asked before deleting (0 none). Menu: in the caller's code, out the
// code that ended the input.
VELK_EXPORT void FKTPOL32(const int16_t& mode, void* polygon, int16_t& menu, const int16_t& view,
                          const int16_t& question);
// Takes an existing line of at most 100 points as the polygon (closed back
// to its first point). Menu: unchanged when a line was taken, 0 when the
// option was chosen again, else the code that ended the pick; colour out,
// the line's normal colour.
VELK_EXPORT void FKT_VLIN(int16_t& menu, int16_t& colour, void* polygon);
