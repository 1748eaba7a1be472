// The area menu flag: whether the areas are shown in the site plan. The
// site-plan settings keep it in their project record.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// mode 1 copies the flag to `flag`, 2 sets it from `flag`; other modes do nothing.
VELK_EXPORT void FLB_MEN_FLG(const int16_t& mode, uint8_t& flag);

#pragma GCC visibility push(default)
namespace flaeche {
// For tests: the flag as at load (0).
void menuflag_reset();
}  // namespace flaeche
#pragma GCC visibility pop
