// Choosing a project turnout: picked in the graphics, from a paged list in
// the CAD menu or by its typed key; browsing shows each chosen turnout
// highlighted with its data in a window.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Option bits: 0 pick, 1 list, 2 typed key, 3 zoom on at the start, 4 no
// data window, 5 confirm by a second choice, 6 "Zoom" offered, 7 browse,
// 8 keep the menu level, 9 (set) the level was kept. Result: the last input
// code (9999 back) or a negative read status; chosen 1 when one was chosen.
VELK_EXPORT int16_t EW_SELEK(const int16_t& ignored, int16_t& options, int16_t& prompt, int16_t& menu,
                             const int16_t& window, int16_t& pickobj, void* record, int16_t& chosen);
VELK_EXPORT int16_t EW_WAHL(int16_t& options, int16_t& prompt, int16_t& menu, void* record, int16_t& chosen);
VELK_EXPORT int16_t EW_ZEIG(const int16_t& ignored);
// Draws a turnout with EW_ZCH without damaging the window of a pick object.
VELK_EXPORT void EW_DIS(const int16_t& mode, const int16_t& pickobj, void* record);
// The data of a turnout in the current window. Result 0.
VELK_EXPORT int16_t FILL_MSK(const void* record);
// The turnout table over the sorted list: mode 0 choice, else table mode
// with the compute column. row in: the row to start on; out: 1 when left
// with Enter on a row, else 0. Result: the row.
VELK_EXPORT int16_t EW_WTAB(const int16_t& mode, int16_t& row);
// The turnout mask of a record in the current window, shown only.
VELK_EXPORT void EW_MASK(const void* record);
