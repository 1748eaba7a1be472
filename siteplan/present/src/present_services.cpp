// The plot representation's flags and the point comparison of the
// presentation, as far as the record layer needs them.
#include "sitelib/present_services.h"

#include <cmath>

namespace sitelib {
namespace {

struct PlotFlags {
    int16_t flags = 0;
    int16_t further = 0;
};
PlotFlags& plot_flags() {
    static PlotFlags f;
    return f;
}

}  // namespace

void set_plot_representation_flags(int16_t flags, int16_t further) { plot_flags() = PlotFlags{flags, further}; }

}  // namespace sitelib

void TDATFLG(const int16_t& mode, int16_t& flags, int16_t& further) {
    if (mode != 0) return;
    flags = sitelib::plot_flags().flags;
    further = sitelib::plot_flags().further;
}

int16_t PKTEQ32(const double& x1, const double& y1, const double& x2, const double& y2) {
    return std::fabs(x1 - x2) <= sitelib::kPointTolerance && std::fabs(y1 - y2) <= sitelib::kPointTolerance ? 1 : 0;
}
