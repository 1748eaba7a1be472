// Point marking: the menu that marks and unmarks points of the point
// database (bit 0 of their flag word in the coordinate index).
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT void PMARK();

#pragma GCC visibility push(default)
namespace sitelib {
// For tests and benchmarks: "alle" without its question, and the number
// mask's marking once the mask (16 characters) is given.
void pmark_all(bool mark);
void pmark_number_mask(bool mark, const char* mask);
}  // namespace sitelib
#pragma GCC visibility pop
