// Alignment geometry: element types and their main-point geometry, the
// clothoid and transition curves, stations to coordinates and back,
// intersections, angle and rounding utilities, and the older interface
// that addresses alignments by number with bearings and coded parameters.
//
// Directions in main-point records are radians from east towards north; the
// older interface and the iterative routines use bearings from north
// towards east (bearing = pi/2 - direction). A positive radius turns right,
// 0 is a straight; offsets are positive to the right.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Angles, rounding, comparison.
VELK_EXPORT double NORMWI(double& angle, const double& sense);
VELK_EXPORT double WINK8(const double& x1, const double& y1, const double& x2, const double& y2, const double& sense);
VELK_EXPORT double UWR(const double& angle, const double& r);
VELK_EXPORT double WPPR(const double& x1, const double& y1, const double& x2, const double& y2, const double& r,
                        double& t2);
// 0 at most a half circle, 1 more, 10 the directions do not fit the side.
VELK_EXPORT int16_t BOGTR8(const double& t1, double& t2, const double& r);
VELK_EXPORT void GONTEXT(char* text, int32_t text_len);
// Modes 0/16 halves to even, 1/17 cut, 2/18 halves away from zero; 16 to
// 18 count significant digits.
VELK_EXPORT double RUNDENR8(const int16_t& mode, const double& value, const int16_t& n);
VELK_EXPORT float RUNDENR4(const int16_t& mode, const float& value, const int16_t& n);
VELK_EXPORT int16_t VERGLR8(const int16_t& mode, const double& a, const double& b, const int16_t& n);
VELK_EXPORT int16_t VERGLR4(const int16_t& mode, const float& a, const float& b, const int16_t& n);

// Clothoid: point where the radius is R, in the frame of its origin.
VELK_EXPORT void KLOTXY(const double& r, const double& a, double& l, double& tau, double& y, double& x);
VELK_EXPORT void AFORM(const double& r, const double& a, double& tau, double& l, double& x, double& y, double& xm,
                       double& ym);
VELK_EXPORT void KLTANF(const double& p1, const double& p2, const double& r, const double& a, const double& lp,
                        double& dir, double& q1, double& q2);
VELK_EXPORT double ABEREC(const int16_t& k, const int16_t& j);

// Transition curves of kind 1 to 10 (element type minus 2).
VELK_EXPORT void UEB_XY(const int16_t& k, const double& r1, const double& r2, const double& l, const double& s,
                        double& tau, double& rs, double& x, double& y);
VELK_EXPORT void UEB_KREIS(int16_t& mode, const double& r, const double& s, double& rs, double& x, double& y,
                           double& tau);
VELK_EXPORT void UEB_SICO(const int16_t& k, const double& r1, const double& r2, const double& l, const double& s,
                          double& rs, double& tau, double& x, double& y);
VELK_EXPORT void SICO_GS(const int16_t& k, const double& r1, const double& r2, const double& l, const double& s,
                         const double& lg, double& rs, double& tau, double& x, double& y);
VELK_EXPORT double LG_SICO_GS(int16_t& k, const double& ra, const double& rb, const double& l);

// Elements.
VELK_EXPORT void EBRKOR(const int16_t& w, const double& r1, const double& r2, double& r1c, double& r2c);
VELK_EXPORT void EBFORM(const double& r1, const double& r2, const double& p, double& tau, double& l, double& xe,
                        double& ye, double& xm, double& ym);
VELK_EXPORT void EBOMIP(const int16_t& k, const double& r1, const double& r2, const double& l, double& tau, double& xe,
                        double& ye, double& xm, double& ym);
VELK_EXPORT void EBXYK(const int16_t& k, const double& r1, const double& r2, const double& l, const double& s,
                       double& tau, double& rs, double& x, double& y, const double& unused1, const double& unused2,
                       const double& unused3);
VELK_EXPORT void EBOANF(const double& p1, const double& p2, const double& ra, const double& p, const double& rb,
                        double& dir, double& q1, double& q2);
VELK_EXPORT void LIB_EBOA(const double& p1, const double& p2, const double& ra, const double& p, const double& rb,
                          double& dir, double& q1, double& q2);
VELK_EXPORT void SETDIM(const void* rec, const void* next, double& min_e, double& min_n, double& max_e, double& max_n);
VELK_EXPORT void AXMIMA(const double& e, const double& n, double& min_e, double& min_n, double& max_e, double& max_n);

// Station to coordinates: 0 inside, 1 before the start, 2 beyond the end
// (on the tangents there), 10 the next main point itself (tens digit 1),
// -998 bad mode, -999 no handle.
VELK_EXPORT int16_t AX_XY(const int16_t& mode, const int16_t& alignment, double& station, void* record);
VELK_EXPORT void AXPANR(const int16_t& nr, const double& p1, const double& p2, double& station, double& offset,
                        int16_t& status);
VELK_EXPORT void AX2MIT(const int16_t& nr1, const double& sta1, const double& off1, double& offset, const int16_t& nr2,
                        double& sta2, double& off2, int16_t& status);
VELK_EXPORT int16_t EILIN(const double& a, const double& b);
VELK_EXPORT int16_t AXABSORT(const void* a, const void* b);

// Point to station and offset.
VELK_EXPORT void ANRECH(const int16_t& mode, const int16_t& nmax, const double& width, const double& p1,
                        const double& p2, const int16_t& nr, const double& off, double& station, double& e, double& n,
                        double& r, double& p, double& dir, double& offset, int16_t& status);
VELK_EXPORT void ANKLT(const int16_t& mode, const int16_t& nmax, double& best, const double& p1, const double& p2,
                       const double& sta, const double& pe, const double& pn, const double& par, const double& r,
                       double& l, const double& dir, const double& off, double& station, double& e, double& n,
                       double& rs, double& az, int16_t& status);

// Intersections and feet.
VELK_EXPORT void SENKAB(const int16_t& mode, const int16_t& nr1, double& a3, double& a4, const int16_t& nr2,
                        double& sta2, double& a7, double& a8, double& a9, double& a10, int16_t& status);
VELK_EXPORT void SNAXGR(const int16_t& a1, const int16_t& nr, double& sta, const double& off, const double& x0,
                        const double& y0, const double& dx, const double& dy, double& t, int16_t& status);
VELK_EXPORT void SNAXKR(const int16_t& side, const int16_t& nr, double& sta, const double& off, const double& xc,
                        const double& yc, const double& rad, double& e, double& n, int16_t& status);
VELK_EXPORT void SNIGG(const double& x1, const double& y1, const double& c1, const double& s1, const double& x2,
                       const double& y2, const double& c2, const double& s2, double& t1, double& t2, uint8_t& flag);
VELK_EXPORT void GGSNIT(const double& x1, const double& y1, const double& c1, const double& s1, const double& o1,
                        const double& x2, const double& y2, const double& c2, const double& s2, const double& o2,
                        double& xs, double& ys, int16_t& status);
VELK_EXPORT double KORVBR(const double& d, const double& dp);

// Older interface.
VELK_EXPORT int16_t AXINI(const int16_t& mode);
VELK_EXPORT void AXAUF(const int16_t& mode, const int16_t& number, int16_t& status);
VELK_EXPORT void AXZU(const int16_t& number);
VELK_EXPORT void AXHPRD(const int16_t& direction, const int16_t& number, double& station, double& east, double& north,
                        double& radius, double& parameter, double& bearing, int16_t& status);
VELK_EXPORT void ACHSAE(const int16_t& number, double& start, double& end, int16_t& status);
VELK_EXPORT void ACHSXY(const int16_t& number, double& station, double& east, double& north, double& radius,
                        double& parameter, double& bearing, int16_t& status);

#pragma GCC visibility push(default)
namespace alnbase {
// Series and integration engines of the transition curves.
void ueb_poly4(double s, double a1, double a2, double a3, double a4, double& tau, double& x, double& y);
void ueb_poly3(double s, double lq, double k1, double k2, double& tau, double& x, double& y);
void ueb_romberg(int kind, double k1, double k2, double l, double s, double& x, double& y);
double ueb_sico_wi(int kind, double t, double l, double k1, double k2);
}  // namespace alnbase
#pragma GCC visibility pop
