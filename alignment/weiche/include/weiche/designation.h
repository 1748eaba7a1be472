// Designations and boxes of turnouts.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// mode bit 0 kind word for turnouts with one branch, bit 1 for crossings and
// slips, bit 2 the record is a library record, bit 3 no inside/outside-curve
// word, bit 4 the two-ratio form ends in "|-". The record is given by its
// address; text 36 characters, length 1 to 36.
VELK_EXPORT void WE_BEZEI(const int16_t& mode, const velk::addr32_t& record, char* text, int32_t text_len,
                          int16_t& length);
// Box of a project turnout enlarged by factor about its centre (below 0.001:
// 1.0). status 0, or that of the characteristic point that failed (the box
// is then left as it was).
VELK_EXPORT void WE_KAST(const void* record, const float& factor, double& xmin, double& ymin, double& xmax,
                         double& ymax, int16_t& status);
