// Point marking: the menu that marks and unmarks points of the point
// database (bit 0 of their flag word in the coordinate index).
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT void PMARK();
