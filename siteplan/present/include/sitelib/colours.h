// Drawing states and object colours of the site plan. A drawing state of
// -1 sets nothing (answer 65535), 0 erases, 1 draws in the representation
// colour of the object's code or its object colour (4 normal, 2 on the
// active layer, 3 marked on the active layer and data type), 2 emphasises
// (5), 10 emphasises a second way (6). Only the colour is set; line width
// and style stay.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace sitelib {
constexpr int16_t kColourNone = -1;  // 65535 as a 16-bit word
constexpr int16_t kColourErase = 0, kColourActive = 2, kColourMarked = 3, kColourNormal = 4, kColourEmphasis = 5,
                  kColourSecond = 6;
constexpr int16_t kPaletteBit = 0x100;
}  // namespace sitelib

// Sets the colour of one object (record number of the layer's record file
// for the mark) and returns it.
VELK_EXPORT int16_t LPFARB(const int16_t& state, const int16_t& data_type, const int16_t& layer, const int32_t& record,
                           const int16_t& code, int16_t& colour);
// As LPFARB, the mark from bit 0 of the caller's flags byte.
VELK_EXPORT int16_t DSFARB(const int16_t& state, const int16_t& data_type, const int16_t& layer, const int16_t& code,
                           const uint8_t& marks, int16_t& colour);
// 1 when representation colours are on (code representation with colours
// from the table), else 0; status 0.
VELK_EXPORT int16_t LPFRB(const int16_t& unused, int16_t& status);
// The representation colour of a code with bit 8 set (active-layer colour
// for a data type other than 0 on the active layer, else the passive one);
// -1 with representation colours off, -2 for a code without entry; a
// negative entry colour is answered as it is. found 1 when an entry was used.
VELK_EXPORT int16_t DST_FARBE(const int16_t& data_type, const int16_t& layer, const int16_t& code, uint8_t& found);
// 4, 2 on the active layer, 3 when also of the active data type and marked.
VELK_EXPORT int16_t OBJ_ZEIMOD(const int16_t& data_type, const int16_t& layer, const int32_t& record);
// Sets entry n (1 to 5) of the site-plan colour settings.
VELK_EXPORT void FARBS(const int16_t& index);
