// Plane geometry of the turnouts. Coordinates in metres, easting first;
// directions are bearings in radians (unit vector (sin t, cos t)); a
// positive radius turns right.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// a + b, brought into 0..2 pi by one correction.
VELK_EXPORT double RIWINK(const double& a, const double& b);
// Signed distance of (e, n) from the line through (e0, n0) in direction t,
// positive to the right.
VELK_EXPORT double ABSTPG(const double& e, const double& n, const double& e0, const double& n0, const double& t);
VELK_EXPORT double STRECKE(const double& e1, const double& n1, const double& e2, const double& n2);
// Direction from point 1 to point 2; 0 for one point.
VELK_EXPORT double K_RIWI(const double& e1, const double& n1, const double& e2, const double& n2);
// The angle between two directions (both brought into 0..2 pi in place).
VELK_EXPORT double DIFFWINK(double& a, double& b);
// 1 when the boxes (e1, n1, e2, n2 each) overlap.
VELK_EXPORT int32_t KASTTEST(const double& a1, const double& a2, const double& a3, const double& a4, const double& b1,
                             const double& b2, const double& b3, const double& b4);
// Station and offset of a point on an alignment and whether t runs with it
// (status 1), against it (-1) or neither (0); -2 no alignment or no foot.
VELK_EXPORT void ACHSRI(const int16_t& axis, const double& e, const double& n, double& t, const double& tolerance,
                        double& station, double& offset, int16_t& status);
// End point and direction of an arc of signed radius and central angle.
VELK_EXPORT void BOENDP(const double& e0, const double& n0, const double& t0, const double& r, const double& alpha,
                        double& e1, double& n1, double& t1);
