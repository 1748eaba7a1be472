// The one-line information window of an import and the viewer that shows a
// protocol file from the "Info F2" button of a box.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Handler of the information window "SC_INFO": 2001 opens it, 1010 closes
// it, 2002/2003 put it back and forward around a dialog, 1002 to 1009 and
// 1011 show a line with values of the working record sent.
VELK_EXPORT int32_t SC_INFO(const int16_t& message, void* record, void* a, void* b);
// Handler of the file viewer: 100 takes the file name (14) and list mode,
// 101 a value, 91 shows the file read-only.
VELK_EXPORT int32_t INFO_FLUT(const int16_t& message, void* record, void* a, void* b);
