// The point comparison of the presentation, as far as the record layer
// needs it.
#include "sitelib/present_services.h"

#include <cmath>

int16_t PKTEQ32(const double& x1, const double& y1, const double& x2, const double& y2) {
    return std::fabs(x1 - x2) < sitelib::kPointTolerance && std::fabs(y1 - y2) < sitelib::kPointTolerance ? 1 : 0;
}
