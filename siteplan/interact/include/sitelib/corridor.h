// The alignment corridor of the point marking: marks or unmarks the points
// between two stations and two side offsets of an alignment.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The stations given as "Anfang-Ende": the whole alignment.
constexpr uint64_t kWholeAlignmentBits = 0x7FEFFFFFFFFFFFFCull;

// The whole corridor function: the input, then the marking. 0, or the
// error of the marking.
VELK_EXPORT int16_t PMRK_KORR(const uint8_t& mode);
// The input; 0 given, 9999 left.
VELK_EXPORT int16_t KORR_EING(int16_t& alignment, double& start, double& end, double& first, double& second);
// Marks (mode true) or unmarks the points of the corridor: 0; 100 the
// alignment cannot be read, 101 the point search failed, 102 no table.
VELK_EXPORT int16_t KORR_MARK(const uint8_t& mode, const int16_t& alignment, const double& start, const double& end,
                              const double& first, const double& second);
// The search piece of the element starting at main point `piece` of the
// table (the number advances past elements of length 0): 0 built, 1 not.
// Corners are R4 pairs, up to 9.
VELK_EXPORT int16_t KORR_STUECK(const int16_t& table, int16_t& piece, const double& first, const double& second,
                                int16_t& type, double& middle, double& west, double& south, double& east, double& north,
                                int16_t& corners, float* xy);
// The rectangle of a straight between two offsets: 0, or 1 when shorter
// than 0.001.
VELK_EXPORT int16_t KORR_GERADE(const double& e1, const double& n1, const double& e2, const double& n2, const double& a,
                                const double& b, double& west, double& south, double& east, double& north,
                                int16_t& corners, float* xy);
// The search area of a curved element: 0, or 1 when degenerate.
VELK_EXPORT int16_t KORR_BOGEN(const double& e1, const double& n1, const double& e2, const double& n2,
                               const double& phi1, const double& phi2, const double& radius, const double& length,
                               const double& a, const double& b, double& west, double& south, double& east,
                               double& north, int16_t& corners, float* xy);
VELK_EXPORT double KORR_ABST(const double& e1, const double& n1, const double& e2, const double& n2);
