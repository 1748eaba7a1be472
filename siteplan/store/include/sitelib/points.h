// Small point routines of the site plan over the project's point database.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace sitelib {
constexpr double kPointTolerance = 0.001;
}  // namespace sitelib

// 1 when both coordinates differ by less than the point tolerance, else 0.
VELK_EXPORT int16_t PKTEQ32(const double& x1, const double& y1, const double& x2, const double& y2);

// Mode 0 reads the coordinates and code of the point with that reference;
// 11 writes coordinates and code back to it (the rest of the point stays);
// 1 starts and 2 continues the walk over the points of the view selection
// (PKFAUS), returning each point's reference too. Bit value 32 of the mode
// is ignored. Status 0 when done; otherwise not 0 and the outputs are left
// as they were.
VELK_EXPORT void HPKT32(const int16_t& mode, int32_t& reference, double& easting, double& northing, int16_t& code,
                        int16_t& status);
