// The "Info" button of the line a caller walks along ("LP_POLINF"), and
// the hand-over of a line or one element of it to the construction display.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Mode 0 creates the button object in the active window: its handle or the
// registry's status; other modes -1.
VELK_EXPORT [[nodiscard]] int16_t LP_POIN_NEU(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int16_t LP_POIN_LOE(const int16_t& handle);
// The current line (reference 0: none, the button goes).
VELK_EXPORT int16_t LP_POIN_DAT(const int16_t& handle, const int16_t& layer, const int32_t& reference);
// Mode 0 places the button on the mask field (the field number advances
// past it, or past an empty field without a button); mode 1 removes it.
VELK_EXPORT int16_t LP_POIN_MAS(const int16_t& mode, int16_t& field, const int16_t& mask);
VELK_EXPORT int32_t LP_POIN_HAND(const int16_t& message, void* record, void* a, void* b);
// A line (part 0) or its element `part` highlighted in the construction
// display; the construction colours are kept.
VELK_EXPORT int16_t KON_LLIN(const int16_t& element, const int16_t& layer, const int16_t& record, const int16_t& part);
VELK_EXPORT void KON_LLIN_ZEI(const int32_t& mode, void* data, const int16_t& length);
