// Plane intersections. Points are arrays of easting, northing; bearings are
// radians clockwise from grid north; outputs are cleared first. Status bits
// of the two-circle intersection: 1 two points, 2 touching, 256 same
// circle, 512 same centre, 1024 one inside the other, 2048 apart, 32768 a
// cosine outside -1..1.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Two lines: status 1 parallel, 2 intersected; gamma the angle between them.
VELK_EXPORT void V_SNT_GG(const double* p1, const double* p2, const double& t1, const double& t2, double* s,
                          double& gamma, int16_t& status);
// Foot of the perpendicular from P onto the line through Q with bearing r.
VELK_EXPORT void LOTFUSSPKT(const double* p, const double* q, const double& r, double* f, int16_t& status);
// Circle through P1 and P2 with its centre nearest P3; status 1 (centre
// (0, 0), radius 0) for coincident P1 and P2.
VELK_EXPORT void V_RAD_KR_2P(const double* p1, const double* p2, const double* p3, double* c, double& r,
                             int16_t& status);
// Line and circle: status 1 miss, 2 tangent, 4 two points, 256 zero radius.
VELK_EXPORT void V_SNT_KG(const double* p, const double& t, const double* m, const double& r, double* s1, double* s2,
                          double& gamma, int16_t& status);
// Two circles (status bits above); S1 right, S2 left of M1->M2.
VELK_EXPORT void V_SNT_BOG(const double* m1, const double* m2, const double& r1, const double& r2, double* s1,
                           double* s2, double& gamma, int16_t& status);
// Three circles meeting within eps: status 0 with their point, else -1.
VELK_EXPORT void V_SNT_BOG2(const double* m1, const double* m2, const double* m3, const double& r1, const double& r2,
                            const double& r3, const double& eps, double* s, int16_t& status);
// Two circles resolved by the observed directions rho1 to M1 and rho2 to M2.
VELK_EXPORT void V_SNT_BOGR(const double* m1, const double* m2, const double& r1, const double& r2, const double& rho1,
                            const double& rho2, const double& eps, double* s, int16_t& status);
// The pair of circles whose intersection angle is nearest a right angle:
// 1 found within eps, 0 best found, -1 none intersects, -2 fewer than two.
VELK_EXPORT int32_t BOG_BEST(const double* centres, const double* radii, const int16_t* ids, const int16_t& count,
                             const double& eps, int16_t* pair, double& gamma);
