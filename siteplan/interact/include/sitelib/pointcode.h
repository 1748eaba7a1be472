// The point code menu: a new code for single points picked twice or for
// all marked points, and the search of the points of a code.
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT void PKTART();
// Asks for a code and shows its points one after the other; `code` the
// code searched.
VELK_EXPORT void PKTART_SUCH(const int16_t& mode, int16_t& code);
