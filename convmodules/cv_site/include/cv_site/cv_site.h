// The site-plan module of the converter: every layer's site-plan record
// files (lines, hatching, groups, trees, symbols, texts) and triangle and
// contour tables are written anew beside the old ones ("LSDtttll.M75") with
// absolute coordinates, from the project's reference point (record 20202)
// and the converted point database; the group table DSTGRP.STB goes to
// DSTGRP.S75; the settings records 10000 and 10001 change in place. The
// commit puts the new files in place of the old ones, the roll-back
// deletes them.
#pragma once

#include <cstdint>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_SITE(const int16_t& mode, int16_t& status);

#pragma GCC visibility push(default)
namespace cv_site {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);
// For tests: forgets what the run learnt.
void reset_state();
// Old files up to this size are read whole into block memory, larger ones
// record by record from the file. For tests; reset_state restores it.
void set_whole_file_limit(uint64_t bytes);

// "@" becomes "$Q" in the first `length` characters of a text of `width`
// characters (the text grows by one each time; what is pushed beyond the
// width is lost). The new length.
int32_t escape_at(char* text, int32_t length, int32_t width);

// What the survey found, for tests: the work units of `records` records
// and the step of the progress.
struct Work {
    int32_t work;
    int32_t step;
};
Work work_of(int64_t records);

}  // namespace cv_site
#pragma GCC visibility pop
