// Services of the site-plan presentation that the record layer asks for:
// the flags of the active plot representation (kept with the plot
// representation, plotrep.h; the store's text records read flag 256) and
// the equality of two points within the point tolerance (kept with the
// store's points).
#pragma once

#include <cstdint>

#include "sitelib/plotrep.h"
#include "sitelib/points.h"
#include "sitelib/textrecords.h"
#include "velk/abi.h"

#pragma GCC visibility push(default)
namespace sitelib {
// Sets the representation flags word (TDATFLG); the second value is not used.
void set_plot_representation_flags(int16_t flags, int16_t further);
}  // namespace sitelib
#pragma GCC visibility pop
