// The coordinate field of masks: easting and northing in two consecutive
// mask fields, within the coordinate range of the point database, with the
// project's input habits of record 11516 (cursor place, zeroing, last
// value) and a graphics button.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// options (bit 4 graphics button, 6 cursor settings, 7 last values, 8
// display only, 9 and 10 flags of the real fields), the caller's easting,
// northing (R*8) and point index (I*4, 0 = typed), first field number.
VELK_EXPORT int16_t MAF_KOOR(const int16_t& options, const velk::addr32_t& easting, const velk::addr32_t& northing,
                             const velk::addr32_t& index, const int16_t& field);
// Tells a coordinate field the current main position system, so that its
// graphics button is offered again after the system changed.
VELK_EXPORT int16_t MAF_KOOR_SETZ(const int16_t& unused, const int16_t& handle);
// A coordinate field with switches on the next free fields: options bit 12
// a protection switch, bit 13 a validity switch (I*2, 0 or 1). The values
// take input only while not protected and valid.
VELK_EXPORT int16_t MAF_KOOR_S(const int16_t& options, const velk::addr32_t& easting, const velk::addr32_t& northing,
                               const velk::addr32_t& index, const velk::addr32_t& protection,
                               const velk::addr32_t& validity, const int16_t& field);
