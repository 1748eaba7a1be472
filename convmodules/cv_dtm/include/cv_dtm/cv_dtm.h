// The terrain model module of the converter: every terrain model file
// "DGM???00.VLK" of 7.0 or early 7.5 gets the current model format written
// beside it as ".NEU"; the commit puts the new files in place of the old,
// the roll-back deletes them.
#pragma once

#include <cstdint>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_DTM(const int16_t& mode, int16_t& status);

#pragma GCC visibility push(default)
namespace cv_dtm {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);

}  // namespace cv_dtm
#pragma GCC visibility pop
