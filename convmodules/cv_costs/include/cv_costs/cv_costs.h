// The cost file module of the converter: every cost file "P??A1A2B.CTL" of
// 1054 bytes gets a 7.5 file of 1038 bytes under its final name (extension
// "C75") beside it; the commit deletes the old file, the roll-back the new.
#pragma once

#include <cstdint>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_COSTS(const int16_t& mode, int16_t& status);
// The new file's name: the old name's stem, upper case, and ".C75".
// 0, or -1 when it does not fit the field.
VELK_EXPORT int16_t CVC_NEWNAME(const char* old_name, int32_t old_len, char* new_name, int32_t new_len);
// Converts one cost file: 0; -1 the old file cannot be opened; -2 the new
// file cannot be created; -3 a read or write failed or came back short, or
// the new file does not have its size.
VELK_EXPORT [[nodiscard]] int16_t CVC_CONVERT(const char* old_name, int32_t old_len, const char* new_name,
                                              int32_t new_len);

#pragma GCC visibility push(default)
namespace cv_costs {

constexpr int kMaxFiles = 100;
constexpr int32_t kOldSize = 1054;
constexpr int32_t kNewSize = 1038;

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);
// For tests: forgets what the survey learnt.
void reset_state();

}  // namespace cv_costs
#pragma GCC visibility pop
