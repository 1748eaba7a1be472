// Progress bar: "0% ", a bar of block characters and " 100%" on one row of
// the window that was active when it was made, the percentage in the middle
// of the bar and the done part coloured. The bar is a registry object bound
// to that window, so it goes when the window closes. Adding redraws only
// when more than one percent has passed since the last drawing.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// total > 0: the bar's handle (or the registry's negative status); -1 when
// total <= 0. row and column are a mask position; length > 0 is the width
// of the display from the start column, else the bar ends at the column of
// field row + 1.
VELK_EXPORT [[nodiscard]] int16_t PROZ_INI(const int16_t& ignored, const int32_t& total, const int16_t& row,
                                           const int16_t& column, const int16_t& length);
// mode 0 adds the amount, -1 sets the progress to it, 1 shows completion
// (and starts again from 0). Result: the bar's answer.
VELK_EXPORT int16_t PROZ_ADD(const int16_t& mode, const int16_t& handle, const int32_t& amount);
// flag 0 deletes the bar; any other flag leaves it.
VELK_EXPORT void PROZ_END(const int16_t& flag, const int16_t& handle);
