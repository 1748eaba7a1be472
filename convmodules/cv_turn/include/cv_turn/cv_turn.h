// The turnout module of the converter: the sorted turnout index
// PWEICHEN.STB is built anew from PWEICHEN.MD7 after a backup STBKOPIE.STB,
// and the turnout point codes (record 10600 of the project file) change
// from 42 to 30 bytes, the old record kept in a file beside the backup.
// The commit deletes the backups, the roll-back puts them back.
#pragma once

#include <cstdint>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_TURN(const int16_t& mode, int16_t& status);

#pragma GCC visibility push(default)
namespace cv_turn {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);
// Opens the new sorted index (WESORT_AUF when empty). For tests.
using IndexOpener = int16_t (*)(const int16_t& flags);
void set_index_opener(IndexOpener opener);
// For tests: forgets what the survey learnt.
void reset_state();

}  // namespace cv_turn
#pragma GCC visibility pop
