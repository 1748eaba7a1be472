// Station and offset of points on an alignment, points shown by their
// number, and the check of the current object when the show menu ends.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Picks points and shows station and offset on a chosen alignment until
// another input; `menu` the caller's menu-code cell, `status` 99 when no
// alignment was chosen. The mode is not read.
VELK_EXPORT void PKT_ACHS(const int16_t& mode, int16_t& menu, int16_t& status);
// Shows points typed by number in the point information window, proposing
// the next existing number; `menu` becomes 0, `status` the last answer of
// the mask. The mode is not read.
VELK_EXPORT void PKT_NRANZ(const int16_t& mode, int16_t& menu, int16_t& status);
// Reads the current object of the active data type again (mode 0): status
// 0 when it reads, -1 when not, 1 when there is none; other data types 0.
VELK_EXPORT void AKT_PRF(const int16_t& mode, int16_t& status);
// The same per data type, with the object's record number and layer.
VELK_EXPORT void AKT_PRF_LIN(const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status);
VELK_EXPORT void AKT_PRF_OBJ(const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status);
VELK_EXPORT void AKT_PRF_BAM(const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status);
VELK_EXPORT void AKT_PRF_SYM(const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status);
VELK_EXPORT void AKT_PRF_BOE(const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status);

#pragma GCC visibility push(default)
namespace sitelib {
// For tests: the remembered mask place as at load.
void pktachs_reset();
}  // namespace sitelib
#pragma GCC visibility pop
