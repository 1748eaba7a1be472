// The point field of masks: one point given by its easting and northing
// (typed coordinates) over two consecutive mask fields.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// options; the addresses of the easting and northing (float64), of the
// height (float64), the code (int16) and the point's record index (int32,
// set to 0: typed coordinates); construction group; the first of the two
// field numbers. Result: the handle of the field object (bind it to two
// fields), or a negative status. Deleting it deletes its parts.
VELK_EXPORT int16_t MAF_VPKT(const int16_t& options, const velk::addr32_t& easting, const velk::addr32_t& northing,
                             const velk::addr32_t& height, const velk::addr32_t& code, const velk::addr32_t& index,
                             const int16_t& group, const int16_t& first);
