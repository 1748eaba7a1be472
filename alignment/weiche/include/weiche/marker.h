// The clearance marker of a turnout and the project's widening table
// (project item 10605: radius in metres, widening in millimetres).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Marker points of a project turnout: pair 1 in elements 0 and 1, pair 2
// (crossings and slips) in 2 and 3, main track first. side bit 0 widens the
// distance in curves; dist (in/out) the distance used. first/last 1-based
// range of valid points (3, 0: none); rmin the smallest radius at the
// points (1.0e15 none); status 0, -1 alignment not opened, else that of the
// alignment routines.
VELK_EXPORT void EWGZEI(const int16_t& side, float& dist, void* record, double* xs, double* ys, int16_t& first,
                        int16_t& last, double& rmin, int16_t& status);
// Widening in millimetres at a radius, interpolated in the table.
VELK_EXPORT void EW_GZERW(const double& radius, int16_t& widening);
VELK_EXPORT void GZERW_INI();
VELK_EXPORT void GZERW_END();
// The table's handle, 0 when none.
VELK_EXPORT int16_t GZERW_HDL();
