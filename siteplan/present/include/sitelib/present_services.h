// Services of the site-plan presentation that the record layer asks for:
// the flags of the active plot representation (kept with the plot
// representation, plotrep.h) and the equality of two points within the
// point tolerance.
#pragma once

#include <cstdint>

#include "sitelib/plotrep.h"
#include "velk/abi.h"

namespace sitelib {
// Flag 256: text factors follow the drawing scale.
constexpr int16_t kPlotFlagTextScale = 256;
constexpr double kPointTolerance = 0.001;
}  // namespace sitelib

// 1 when both coordinates differ by less than the point tolerance, else 0.
VELK_EXPORT int16_t PKTEQ32(const double& x1, const double& y1, const double& x2, const double& y2);

#pragma GCC visibility push(default)
namespace sitelib {
// Sets the representation flags word (TDATFLG); the second value is not used.
void set_plot_representation_flags(int16_t flags, int16_t further);
}  // namespace sitelib
#pragma GCC visibility pop
