// The project file module of the converter: lifts VELK7.PRD from 7.0 to 7.5
// in place, after a backup copy VELK7.ALT made in the survey.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_SETUP(const int16_t& mode, int16_t& status);
// Checks and completes the project text, coordinate and attribute records:
// 1 when none of them failed to read, else 0.
VELK_EXPORT int16_t CVSET_RECORDS();

#pragma GCC visibility push(default)
namespace cv_setup {

// The converter's progress, protocol and counter services. Each hook
// defaults to the converter's own routine; nullptr restores it.
using ProgressHook = int16_t (*)(const int16_t& weight);
using PrintTextHook = void (*)(const int16_t& n);  // protocol or window, text n
using PrintHook = void (*)();                      // protocol or window, the buffer
using CountHook = void (*)();
void set_progress_hook(ProgressHook fn);
void set_protocol_text_hook(PrintTextHook fn);
void set_window_text_hook(PrintTextHook fn);
void set_protocol_hook(PrintHook fn);
void set_window_hook(PrintHook fn);
void set_warning_hook(CountHook fn);
void set_error_hook(CountHook fn);
void reset_hooks();
// For tests: forgets what the survey learnt.
void reset_state();

}  // namespace cv_setup
#pragma GCC visibility pop
