// The alignment module of the converter: every alignment of ACHSHPKT.MDS
// is read with all its main points and written anew through the alignment
// database, after a backup copy ACHSKOPI.MDS that the commit deletes and the
// roll-back puts back.
#pragma once

#include <cstdint>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_ALIGN(const int16_t& mode, int16_t& status);

#pragma GCC visibility push(default)
namespace cv_align {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);
// For tests: forgets what the survey learnt.
void reset_state();

}  // namespace cv_align
#pragma GCC visibility pop
