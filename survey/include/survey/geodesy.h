// Geodetic computations: ellipsoid constants, grid coordinates relative to
// the central meridian, inverse Gauss-Krueger/UTM series, and the two main
// tasks in the plane. Points are arrays of easting, northing (and height);
// statuses are 16-bit.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Zone (written back when given negative and the easting carries it),
// grid coordinates y, x relative to the central meridian lambda0 (radians).
VELK_EXPORT void V_KOR_SPEZYX(const double& e, const double& n, int32_t& zone, const double& false_easting,
                              const double& false_northing, const double& zone_width, const double& meridian_offset,
                              const double& zone_factor, double& y, double& x, double& lambda0);
// Longitude, latitude, meridian convergence and scale of y, x.
VELK_EXPORT void V_KOR_GAUGEO(const double& y, const double& x, const double& lambda0, const double& c,
                              const double& ep2, const double& m0, double& lambda, double& phi, double& gamma,
                              double& k);
// Main task 1: bearing and distance; status 1 for coincident points.
VELK_EXPORT void V_HA_GEO_1B(const double& de, const double& dn, double& t, double& s, int16_t& status);
VELK_EXPORT void V_HA_GEO_1(const double* p1, const double* p2, double& t, double& s, int16_t& status);
// In space: bearing, slope distance and zenith angle.
VELK_EXPORT void V_HA_GEO_13(const double* p1, const double* p2, double& t, double& s, double& z, int16_t& status);
// Main task 2: the point at bearing t and distance s; status 1 for a
// negative distance (Q is then P).
VELK_EXPORT void V_HA_GEO_2(const double* p, const double& t, const double& s, double* q, int16_t& status);

#pragma GCC visibility push(default)
namespace survey {

// Flattening, eccentricities, polar radius of curvature c and n of the
// semi-axes; 0 for those that would divide by a zero axis.
void V_ELL_KONST(const double& a, const double& b, double& c, double& f, double& e2, double& ep2, double& n);
// The latitude whose meridian arc is g.
double V_FUSSBREITE(const double& g, const double& ep2, const double& c);
void V_HA_GEO_13B(const double& de, const double& dn, const double& dh, double& t, double& s, double& z,
                  int16_t& status);
void V_HA_GEO_2B(const double& t, const double& s, double& de, double& dn, int16_t& status);

}  // namespace survey
#pragma GCC visibility pop
