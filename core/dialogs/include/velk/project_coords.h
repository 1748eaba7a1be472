// The mask in which the user edits the project coordinates.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The low byte of the mode chooses the start values: 0 the defaults 0, 0,
// 100, 100; 1 the project coordinates; 2 the arguments. With bit 15 the
// confirmed values also become the project coordinates and are written to
// the project file. Result 0 confirmed, -2 left with Esc, or the negative
// status of the mask.
VELK_EXPORT int16_t PROJ_AUSD(const int16_t& mode, double& max_east, double& max_north, double& min_east,
                              double& min_north);
