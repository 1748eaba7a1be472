// Point relations and distance reductions. Points are arrays of easting,
// northing; logical results are 1 or 0; "equal" means closer than 1e-10.
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT int32_t V_PKT_GLEICH(const double* p1, const double* p2);
// The three points lie on one straight line (two coinciding ones do).
VELK_EXPORT int32_t V_3PT_AUF_GR(const double* p1, const double* p2, const double* p3);
// Q lies on the line through P with bearing r (ahead or behind).
VELK_EXPORT int32_t V_PT_AUF_GER(const double* p, const double* q, const double& r);
// The foot of Q on P1-P2 lies between them (mode 0 counts the ends).
VELK_EXPORT int32_t V_PT_ZW_PTN(const int16_t& mode, const double* q, const double* p1, const double* p2);
// Q lies in the sector from M->P1 clockwise to M->P2.
VELK_EXPORT int32_t V_PT_AUF_BOG(const double* q, const double* m, const double* p1, const double* p2);
// Q lies left (mode 1) or right (mode 2) of the line from P1 to P2.
VELK_EXPORT int32_t V_PKT_SEITL(const int16_t& mode, const double* q, const double* p1, const double* p2);
// Mode not 0: P1 <- P2 <- P3 <- P1 with their directions; 0: P2 and P3 swap.
VELK_EXPORT void V_PKT_TAUSCH(double* p1, double* p2, double* p3, double& r1, double& r2, double& r3,
                              const int32_t& mode);
VELK_EXPORT double VA_HYPOT(const double& a, const double& b);
// Horizontal distance h, slope distance s, height difference dh and
// gradient g from the two given by the mode (1 s,g; 2 s,dh; 3 h,dh; 4 h,g;
// 5 h,s). Status bits: 1 mode, 2 slope distance too small (or shorter than
// the other given side), 4 horizontal distance too small; nothing is
// written then.
VELK_EXPORT void V_HORIZ(const int16_t& mode, double& h, double& s, double& dh, double& g, int16_t& status);
