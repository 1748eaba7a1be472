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
// Converts one model: the old file open for reading, the new file created
// empty, the 48-byte header read from the old file (updated and written).
// 0 converted; -2 the model is damaged (a count, offset or length that
// does not fit the file), no memory, or a read or write failed.
VELK_EXPORT int16_t CVD_FROM700(const int16_t& old_file, const int16_t& new_file, uint8_t* header);
VELK_EXPORT int16_t CVD_FROM750(const int16_t& old_file, const int16_t& new_file, uint8_t* header);

#pragma GCC visibility push(default)
namespace cv_dtm {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);

}  // namespace cv_dtm
#pragma GCC visibility pop
