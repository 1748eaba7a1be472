// The mask "Drucken" before a protocol is printed: the user edits the print
// note of the caller's print object, may open its layout or a preview, and
// confirms or cancels. The print object (of the object registry) answers
// 1004 (a: the address of its 100-character note), 1003 (b 2: the layout),
// 1002 (b 2: the preview; b 1: the output).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The object's answer to the output message; -1 cancelled; 1 the mask
// could not be opened.
VELK_EXPORT int16_t DRU_MASK(const int16_t& mode, const int16_t& print_object);
