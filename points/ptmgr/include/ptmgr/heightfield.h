// The height field of masks: one real field within the height limits of
// the point database, with the project's input habits of record 11517 and
// a table button that takes the height of a point from the point table.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// options (bit 0 table button, 1 graphics button, 6 cursor settings, 7
// last value; with state 0 bits 6 and 7 are dropped), field state, the
// caller's height (R*8), field number. The handle, or a negative status.
VELK_EXPORT int16_t MAF_HOE(const int16_t& options, const int16_t& state, const velk::addr32_t& height,
                            const int16_t& field);
// A height field with switches on the next free fields: options bit 4 a
// protection switch, bit 5 a validity switch (I*2, 0 or 1). The height
// takes input only while not protected and valid.
VELK_EXPORT int16_t MAF_HOE_S(const int16_t& options, const velk::addr32_t& height, const velk::addr32_t& protection,
                              const velk::addr32_t& validity, const int16_t& field);
