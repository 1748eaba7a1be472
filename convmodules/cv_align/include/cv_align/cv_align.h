// The alignment module of the converter: every alignment of ACHSHPKT.MDS
// is read with all its main points and written anew through the alignment
// database, after a backup copy ACHSKOPI.MDS that the commit deletes and the
// roll-back puts back.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_ALIGN(const int16_t& mode, int16_t& status);

#pragma GCC visibility push(default)
namespace cv_align {

// The converter's progress, protocol and counter services. Each hook
// defaults to the converter's own routine; nullptr restores it.
using ProgressHook = int16_t (*)(const int16_t& weight);
using PrintHook = void (*)();  // protocol or window, the text buffer
using CountHook = void (*)();
void set_progress_hook(ProgressHook fn);
void set_protocol_hook(PrintHook fn);
void set_window_hook(PrintHook fn);
void set_warning_hook(CountHook fn);
void set_error_hook(CountHook fn);
void reset_hooks();
// For tests: forgets what the survey learnt.
void reset_state();

}  // namespace cv_align
#pragma GCC visibility pop
