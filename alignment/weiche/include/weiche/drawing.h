// Drawing the project turnouts into the site plan.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Draws every project turnout inside the visible extent; `mode` goes to the
// drawing of one turnout (callers pass 1). Turnouts are not drawn yet.
VELK_EXPORT void EW_ZALL(const int16_t& mode);
