// Turnouts on alignments: stations, radii taken over from the alignment,
// the change length and the transition inside a turnout.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Stations of the turnout start (s1), end (s2) and end with overlap (s3).
// mode bit 0: the alignment must be one of the turnout's; bit 1: crossings
// and slips from point 1 (3 on the branch). status 0, 1 not its alignment,
// 2 a point failed, 99 alignment not opened or point not projected.
VELK_EXPORT void WE_STAT(const int16_t& mode, const void* record, const int16_t& axis, double& s1, double& s2,
                         double& s3, int16_t& status);
// mode 1: station -= length, -1: += length; then clamped (status 1).
VELK_EXPORT void STATWA(const int16_t& unused, const int16_t& mode, double& station, const double& length,
                        const double& minimum, const double& maximum, int16_t& status);
// Station of a point and the main-point stations of its element (1.0e300
// where none).
VELK_EXPORT void VONAST(const int16_t& flags, const int16_t& axis, const double& e, const double& n, double& station,
                        double& from, double& to, int16_t& status);
// Alignment values 1.0e-5 before the station.
VELK_EXPORT void VOHPPA(const int16_t& axis, double& station, double& e, double& n, double& radius, double& element,
                        double& direction, int16_t& status);
VELK_EXPORT void WAHPKT(const double& station, const double& a, const double& b, uint8_t& flag);
VELK_EXPORT float RUNDE5(const float& value);
// Radius and element value of the main alignment at the far end of a
// turnout starting at the station (direction 1 forward, -1 backward).
VELK_EXPORT void RADWE(const void* record, const double& station, const int16_t& direction, double& radius,
                       double& element, int16_t& status);
// Station difference of a length measured along the tangents.
VELK_EXPORT double DS_KORR(const int16_t& axis, const double& station, const int16_t& direction, const double& length);
VELK_EXPORT void RADEIN(void* record, const int16_t& which, const double& radius, const double& offset);
VELK_EXPORT void UEBTYP(const double& value, const uint8_t& flag, int16_t& type, int16_t& status);
VELK_EXPORT void TAUSSZ(void* record);
VELK_EXPORT void SUAEIN(const int16_t& situation, void* record, const int16_t& axis, const double& station,
                        const double& from, const double& to, const uint8_t& flag);
VELK_EXPORT void SUATAU(void* record);
// Takes the transition inside a turnout over from its main alignment: the
// main and branch lengths of the transition and the end radius.
VELK_EXPORT void WLREDU(void* record, const double& station, const double& offset, const int16_t& direction,
                        int16_t& status);
// Main and branch length of a transition whose tangent length from the
// station is `length`.
VELK_EXPORT void WLREDU_ABSCHN(void* record, const int16_t& direction, const double& station, const double& length,
                               double& main, double& branch, int16_t& status);
// Corrects the branch length of the transition until the branch closes (at
// most 20 rounds).
VELK_EXPORT void KOR_WEULAE(void* record, int16_t& status);
