// The point database module of the converter: reads the 7.0 store
// velkx.pks, repairs or rejects its records and writes a complete new point
// database under the conversion names velkxumf.*, which the commit puts in
// place of the old files.
#pragma once

#include <cstdint>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_POINT(const int16_t& mode, int16_t& status);

#pragma GCC visibility push(default)
namespace cv_point {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);
// For tests: forgets what the run learnt.
void reset_state();

}  // namespace cv_point
#pragma GCC visibility pop
