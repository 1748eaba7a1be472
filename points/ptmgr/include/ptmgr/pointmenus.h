// The CAD menus of point management: the point menu and its settings menu.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The point menu until "zurück" (options bit 8: the print entries, and the
// extended point table and settings menu; a positive preset is the
// request's preset menu code).
VELK_EXPORT void PKT_MEN(const int16_t& options, const int16_t& preset);
// The settings menu until "zurück" (mode 0; options bit 8: the print layout
// and the code conversion entries).
VELK_EXPORT void PKT_MEN_EIN(const int16_t& options, const int16_t& mode);
// The print layout settings of the point lists' group (mode 0): 0, -99
// for another mode.
VELK_EXPORT int16_t PKT_DLY_MSK(const int16_t& mode);
