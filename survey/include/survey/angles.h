// Angles and directions of the surveying computations. Every angle is a
// 64-bit value in radians; directions and bearings are counted clockwise,
// a bearing from grid north. "Equal" directions differ by less than 1e-10.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Unit conversions.
VELK_EXPORT double VGOBO(const double& gon);
VELK_EXPORT double VBOGO(const double& radians);
VELK_EXPORT double VGRADBO(const double& degrees);
VELK_EXPORT double VBOGRAD(const double& radians);
// Mode 1: decimal degrees into degrees, minutes, seconds (truncated towards
// zero, a negative angle gives three negative parts); mode 2 back. Other
// modes write nothing.
VELK_EXPORT void GRAD_EINH(const int16_t& mode, double& decimal, int16_t& degrees, int16_t& minutes, double& seconds);

// The angle in the range of the mode: 0 [0, 2pi), 1 [-pi, pi], 2 [0, pi)
// (undirected), 3 [0, pi] reflected, 4 [-pi/2, pi/2] reflected, 5 (0, 2pi]
// with 0 only for 0. Any other mode (read unsigned) acts as 0.
VELK_EXPORT double V_WKL_TRANSF(const int16_t& mode, const double& angle);
// The clockwise angles from r1 to r2 and from r2 to r3.
VELK_EXPORT void V_WKL_BERECH(const double& r1, const double& r2, const double& r3, double& w1, double& w2);
// 1 when r lies in the clockwise sweep from r1 to r2, both ends included.
VELK_EXPORT int32_t V_RW_IN_INTV(const double& r, const double& r1, const double& r2);
// The angle between two directions (0 to pi); flags 1 same, 2 opposite,
// 256 r2 lies counter-clockwise of r1.
VELK_EXPORT double WKL_ZW_2_RI(const double& r1, const double& r2, int16_t& flags);
// Face of a zenith reading: 1 up to pi, else 2.
VELK_EXPORT int32_t V_LAGENR(const double& z);
// Mean of two directions on the shorter arc.
VELK_EXPORT double WKL_RICHMITT(const double& r1, const double& r2);
// Mean of the two faces of a reading; status -1 (result 0) when they differ
// by a quarter turn or more after the reduction by pi.
VELK_EXPORT double WKL_LAGEMITT(const double& face1, const double& face2, int16_t& status);
// The angle between two directions, 0 to pi.
VELK_EXPORT double WINKEL(const double& r1, const double& r2);
// Bearing of the coordinate differences; 0 when both are exactly 0.
VELK_EXPORT double RIWI(const double& de, const double& dn);
