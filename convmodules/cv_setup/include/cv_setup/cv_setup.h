// The project file module of the converter: lifts VELK7.PRD from 7.0 to 7.5
// in place, after a backup copy VELK7.ALT made in the survey.
#pragma once

#include <cstdint>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_SETUP(const int16_t& mode, int16_t& status);
// Checks and completes the project text, coordinate and attribute records:
// 1 when none of them failed to read, else 0.
VELK_EXPORT int16_t CVSET_RECORDS();

#pragma GCC visibility push(default)
namespace cv_setup {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);
// For tests: forgets what the survey learnt.
void reset_state();

}  // namespace cv_setup
#pragma GCC visibility pop
