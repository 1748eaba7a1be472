// Drawing attributes asked in masks: the colour chooser.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Colour chooser at row, column (1000: centred). Mode bit 1: no dialog
// (-1); bit 256: colours 128..255, else 0..127; bits 2, 4, 8: the buttons
// " farbneutral " (colour 0), " keine Farbe " and " nicht zeichnen "
// (colour -1). 0 when a colour or button was taken, -1 when cancelled.
VELK_EXPORT int16_t FARBWAHL(const int16_t& mode, const int16_t& row, const int16_t& column, int16_t& colour);
