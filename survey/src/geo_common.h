// Shared inside the surveying library: the survey tolerance, pi of the core
// services and the angle normalisation without the exported wrapper.
#pragma once

#include <cstdint>

namespace survey {

// Coincident points and equal directions.
inline constexpr double kTol = 1e-10;

double pi();
double transf(uint16_t mode, double angle);

}  // namespace survey
