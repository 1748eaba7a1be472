// The file index module of the converter: turns the group entries of the
// file information database (alignment numbers 1001-1999) into the entries
// of their alignments, after a backup copy DATINFO7.CPY.
#pragma once

#include <cstdint>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_INDEX(const int16_t& mode, int16_t& status);

#pragma GCC visibility push(default)
namespace cv_index {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);
// For tests: forgets what the survey learnt.
void reset_state();

}  // namespace cv_index
#pragma GCC visibility pop
