// The format description module of the converter: every keyword text
// "*.FMT" gets a record file of three lists beside it (".F75"), which the
// commit puts in the old file's place and the roll-back deletes.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_FORMS(const int16_t& mode, int16_t& status);
// Converts the open old file (a file handle) into the open new record file
// (its set); the name is the old file's, for messages. 0 converted; 1 the
// old file failed to read ten times; -2 a line holds a data error; -3 no
// memory, or a list or record could not be written; another negative value
// when the head list's section could not be made. Only 0 writes the lists.
VELK_EXPORT int16_t CVF_CONVERT(const int16_t& old_file, const int16_t& new_file, const char* name, int32_t name_len);

#pragma GCC visibility push(default)
namespace cv_forms {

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

}  // namespace cv_forms
#pragma GCC visibility pop
