// Evaluation codes of observations: old three-digit codes and current
// four-digit codes (thousands, hundreds, last two digits).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The current code of an old code, or -1.
VELK_EXPORT int16_t AWS_WANDL(const int16_t& old_code);
// The special code of an old code: 1070, 1015, 1016, else 1000.
VELK_EXPORT int16_t AWS_SWANDL(const int16_t& old_code);
// Position 1 the thousands, 2 the hundreds, 3 the last two digits, 5 the
// tens, 6 the units; -1 for any other position.
VELK_EXPORT int16_t AWS_STELL(const int16_t& position, const int16_t& code);
// 1 for the codes 3055, 3155 and 3255, else 0.
VELK_EXPORT int16_t AWS_THE_PKT(const int16_t& code);
