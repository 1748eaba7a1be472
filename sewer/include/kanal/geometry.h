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

#pragma GCC visibility push(default)
namespace kanal {
// Record n (from 1) of a network's block set; false when it cannot be read.
bool read_record(int16_t set, int32_t n, IS& record);
// Writes record n; false on failure.
bool write_record(int16_t set, int32_t n, const IS& record);
// WI, SI and CO of the record from its two manhole points (left as they
// are when the points coincide).
void direction(IS& record);
// The horizontal distance of the record's two manhole points.
double plane_length(const IS& record);
}  // namespace kanal
#pragma GCC visibility pop
