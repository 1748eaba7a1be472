// The marked-point field of masks: one point given by its number or its
// coordinates.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The marked-point field: options (1 draws in the graphics, 16 graphics
// button and 256 display-only coordinates, 32 marker redrawn after a change,
// 512 a cleared number keeps the coordinates, 1024 no height, 2048 no code);
// the addresses of the easting and northing (float64), of the height
// (float64), the code (int16) and the point's record index (int32);
// construction group (0: none); the first field number. Its sub-fields in
// order: number, code, easting and northing, height; without a height or
// code address the field keeps that value itself. Result: the handle of the
// field object, or a negative status. Deleting it deletes its parts.
VELK_EXPORT int16_t MAF_VPKT(const int16_t& options, const velk::addr32_t& easting, const velk::addr32_t& northing,
                             const velk::addr32_t& height, const velk::addr32_t& code, const velk::addr32_t& index,
                             const int16_t& group, const int16_t& first);
