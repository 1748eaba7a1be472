// The format description module of the converter: every keyword text
// "*.FMT" gets a record file of three lists beside it (".F75"), which the
// commit puts in the old file's place and the roll-back deletes.
#pragma once

#include <cstdint>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_FORMS(const int16_t& mode, int16_t& status);
// Converts the open old file (a file handle) into the open new record file
// (its set); the name is the old file's, for messages. 0 converted; 1 the
// old file failed to read ten times; -2 a line holds a data error; -3 no
// memory, or a list or record could not be written; another negative value
// when the head list's section could not be made. Only 0 writes the lists.
VELK_EXPORT [[nodiscard]] int16_t CVF_CONVERT(const int16_t& old_file, const int16_t& new_file, const char* name,
                                              int32_t name_len);

#pragma GCC visibility push(default)
namespace cv_forms {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);

}  // namespace cv_forms
#pragma GCC visibility pop
