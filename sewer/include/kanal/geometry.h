// Pipe and manhole geometry that the reader, the check and the drawing
// share: lengths, bearings, slopes and manhole diameters.
#pragma once

#include <cstdint>

#include "kanal/network.h"
#include "kanal/record.h"
#include "velk/abi.h"

// Horizontal distance of two points.
VELK_EXPORT void HALTLEN(const double& x1, const double& y1, const double& x2, const double& y2, double& length);
// Bearing from point 1 to point 2 (clockwise from north, -pi to pi) with its
// sine (dy / L) and cosine (dx / L); nothing is written for coinciding points.
VELK_EXPORT void DWINK(const double& x1, const double& y1, const double& x2, const double& y2, double& sine,
                       double& cosine, double& bearing);
// Slope in per mille, 0 for a zero length.
VELK_EXPORT void GEFA(const double& sa, const double& se, const double& length, float& slope);
// Pipe length between the inner walls of its two manholes.
VELK_EXPORT double ROHRLAEN(const int16_t& mode, const VS& header, const IS& record);
// Manhole diameter from one nominal width.
VELK_EXPORT int16_t KANSLA(const int16_t& dn);
// Manhole diameter over every pipe of the record's manhole, read from the
// network's block set; 0 when a record cannot be read.
VELK_EXPORT int16_t KANDURCH(const int16_t& mode, const VS& header, const IS& record);
// Foundation level of the manhole: UFS when given, else 0.30 m and the wall
// below the lowest invert of its pipes (99999.0 without pipes).
VELK_EXPORT float FUSOHLE(const int16_t& mode, const int16_t& set, const IS& record);

// Plane helpers in 32- and 64-bit forms. HWINK/HDWINK: sine and cosine of
// the direction (0 and 1 for coinciding points, tiny values 0). MWINK: the
// mathematical angle in radians, [0, 2 pi). PABST: signed distance of P
// from the line 1-2, positive to its right. ABSTXY: the point at distance d
// right of a direction. FM_SPK: intersection of lines 1-2 and 3-4 (flag 1
// when parallel). LIN_TEI*: the point at distance d from point 1 (mode bit
// 0: from point 2). LINKOR/LIN4KOR: the line shortened at both ends.
VELK_EXPORT void LAENG4(const float& x1, const float& y1, const float& x2, const float& y2, float& length);
VELK_EXPORT void HWINK(const float& x1, const float& y1, const float& x2, const float& y2, float& sine, float& cosine);
VELK_EXPORT void HDWINK(const double& x1, const double& y1, const double& x2, const double& y2, float& sine,
                        float& cosine);
VELK_EXPORT void MWINK(const int16_t& unused, const double& x1, const double& y1, const double& x2, const double& y2,
                       float& sine, float& cosine, float& angle);
VELK_EXPORT void PABST(const float& x1, const float& y1, const float& x2, const float& y2, const float& px,
                       const float& py, float& distance);
VELK_EXPORT void ABSTXY(const float& d, const float& s, const float& c, const float& x0, const float& y0, float& x,
                        float& y);
VELK_EXPORT void FM_SPK(const float& x1, const float& y1, const float& x2, const float& y2, const float& x3,
                        const float& y3, const float& x4, const float& y4, float& x, float& y, int16_t& flag);
VELK_EXPORT void LIN_TEI4(const int16_t& mode, const float& d, const float& x1, const float& y1, const float& x2,
                          const float& y2, float& x, float& y);
VELK_EXPORT void LIN_TEI8(const int16_t& mode, const float& d, const double& x1, const double& y1, const double& x2,
                          const double& y2, double& x, double& y);
VELK_EXPORT void LINKOR(const double& d1, const double& d2, double& x1, double& y1, double& x2, double& y2);
VELK_EXPORT void LIN4KOR(const float& d1, const float& d2, float& x1, float& y1, float& x2, float& y2);
// Sine and cosine of the difference and of the sum of two angles.
VELK_EXPORT void WDIF(const double& s1, const double& c1, const double& s2, const double& c2, double& s, double& c);
VELK_EXPORT void WSUM(const double& s1, const double& c1, const double& s2, const double& c2, double& s, double& c);
// Angle units: radians to degrees, degrees and gon to radians, radians
// (mathematical) to bearing in gon and back.
VELK_EXPORT float BOGGR(const float& a);
VELK_EXPORT float GRBOG(const float& a);
VELK_EXPORT float GBOG(const float& a);
VELK_EXPORT float KBOGO(const float& a);
VELK_EXPORT float KGOBO(const float& a);
// Inverts from slope, length and the other invert.
VELK_EXPORT void ASOHLE(const float& g, const float& l, const float& se, float& sa);
VELK_EXPORT void ESOHLE(const float& g, const float& l, const float& sa, float& se);
// The slope and length in force: as read from the file or as computed.
VELK_EXPORT float HGEF(const int16_t& mode, const VS& header, const IS& record);
VELK_EXPORT double HLAENGE(const int16_t& mode, const VS& header, const IS& record);
// Linear interpolation at s; the mean when s1 and s2 lie within 0.001.
VELK_EXPORT float HPOL(const float& s1, const float& h1, const float& s2, const float& h2, const float& s);
// The manhole bottom: the lowest invert of the pipes arriving at and
// leaving the record's start manhole (0.0 without any); a read error ends
// the search with the lowest found so far.
VELK_EXPORT float UK_SCH(const int16_t& set, const IS& record);

#pragma GCC visibility push(default)
namespace kanal {
// Record n (from 1) of a network's block set; false when it cannot be read.
[[nodiscard]] bool read_record(int16_t set, int32_t n, IS& record);
// Writes record n; false on failure.
[[nodiscard]] bool write_record(int16_t set, int32_t n, const IS& record);
// WI, SI and CO of the record from its two manhole points (left as they
// are when the points coincide).
void direction(IS& record);
// The horizontal distance of the record's two manhole points.
double plane_length(const IS& record);
}  // namespace kanal
#pragma GCC visibility pop
