// Measuring between two points of the site plan, and the orthogonal
// offsets of points from a base line.
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

// Mode 1 point to point, mode 2 offsets from a base line; `menu` is the
// caller's menu-code cell (the code that ended the dialog comes back),
// `status` the last answer of the mask input.
VELK_EXPORT void PKT_MESS(const int16_t& mode, int16_t& menu, int16_t& status);

#pragma GCC visibility push(default)
namespace sitelib {

struct Measurement {
    double dx = 0, dy = 0, dz = 0;
    double horizontal = 0, slope = 0, direction = 0;
    double ratio = 0, percent = 0;  // slope ratio 1:n, and in percent
    bool no_height = false;         // no height difference
    bool undefined_direction = false;
};
// From station to target (same_number: the same point picked twice).
Measurement measure(double xs, double ys, double zs, double xt, double yt, double zt, bool same_number);
// The slope ratio and percent as the mask shows them (dashes when there is
// none).
std::string ratio_text(const Measurement& m);
std::string percent_text(const Measurement& m);

struct Offsets {
    double abscissa = 0, ordinate = 0;  // ordinate positive to the right
    double foot_x = 0, foot_y = 0;
    int extension = 0;  // 1 behind the station, 2 beyond the target
};
Offsets offsets(double xs, double ys, double xt, double yt, double x, double y);

}  // namespace sitelib
#pragma GCC visibility pop
