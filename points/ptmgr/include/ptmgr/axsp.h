// Main points of an alignment into the point database, and the marked-point
// field of masks.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The mask of the main-point transfer (mode and sub-mode 0): 1 when points
// were stored, 0 otherwise, -9 when the mask could not be made whole or
// run before a point was stored, -99 for other modes.
VELK_EXPORT int16_t PVW_AXSP_MSK(const int16_t& mode, const int16_t& sub_mode);
// Stores the main points of an alignment (numbering 1 by station, 2 by the
// presets; behaviour 1 each confirmed in the point-data mask, 2 without
// asking) with the code and remark: 2 all stored, 1 some, 0 none, -99 the
// alignment cannot be opened.
VELK_EXPORT [[nodiscard]] int16_t PVW_AXSP_SPEICH(const int16_t& alignment, const int16_t& numbering,
                                                  const int16_t& behaviour, const int16_t& code, const char* remark,
                                                  int32_t remark_len);
// The choice fields of the numbering and the storing behaviour.
VELK_EXPORT int16_t PVW_AXSP_NUMMER(const int16_t& options, const velk::addr32_t& value, const int16_t& field);
VELK_EXPORT int16_t PVW_AXSP_VERHALTEN(const int16_t& options, const velk::addr32_t& value, const int16_t& field);

// The field's marker (its record): mode 1 drawn at the position, 2 its
// group cleared.
VELK_EXPORT int16_t MAF_VPKT_ZEI(const int16_t& mode, void* data, const double& easting, const double& northing);
