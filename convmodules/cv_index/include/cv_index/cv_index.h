// The file index module of the converter: turns the group entries of the
// file information database (alignment numbers 1001-1999) into the entries
// of their alignments, after a backup copy DATINFO7.CPY.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_INDEX(const int16_t& mode, int16_t& status);

#pragma GCC visibility push(default)
namespace cv_index {

// The converter's protocol and counter services. Each hook defaults to the
// converter's own routine; nullptr restores it.
using PrintHook = void (*)();  // protocol or window, the text buffer
using CountHook = void (*)();
void set_protocol_hook(PrintHook fn);
void set_window_hook(PrintHook fn);
void set_warning_hook(CountHook fn);
void set_error_hook(CountHook fn);
void reset_hooks();
// For tests: forgets what the survey learnt.
void reset_state();

}  // namespace cv_index
#pragma GCC visibility pop
