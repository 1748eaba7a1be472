// Inside view of the formula evaluator for the parameter readers of this
// library.
#pragma once

#include <cstdint>

namespace velk::formula {

// The value of a decimal number of n digits and at most one point (no
// sign), correctly rounded: 0, or kErrBadChar when it cannot be read.
int16_t decimal_number(const char* text, int n, double& value);

}  // namespace velk::formula
