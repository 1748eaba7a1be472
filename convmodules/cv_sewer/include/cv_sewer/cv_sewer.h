// The sewer network module of the converter: every sewer network file
// "KAN???00.VLK" not converted yet is rewritten line by line as ".NEU"
// beside it, manhole parameters renamed and a marker line put in; the
// commit puts the new files in place of the old, the roll-back deletes them.
#pragma once

#include <cstdint>
#include <string>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_SEWER(const int16_t& mode, int16_t& status);
// Writes length characters of the line to the new file; a failed write is
// reported with the new file's name, counted and sets failed (never clears it).
VELK_EXPORT void CVW_PUTLINE(const int16_t& file, const char* line, int32_t line_len, const char* name,
                             int32_t name_len, const int16_t& length, int32_t& failed);
// Renames the first parameter whose name holds old_name: from there up to
// its "=" becomes new_name. 1 when renamed; 0 when no name holds it or the
// line would not fit its field.
VELK_EXPORT [[nodiscard]] int16_t CVW_RENAMEPAR(const char* old_name, int32_t old_len, const char* new_name, int32_t new_len,
                                  char* line, int32_t line_len, int16_t& length);
// An SL parameter whose value is 0, its name at position (1-based), becomes
// "SLAE=-1", the parameters after it following without blanks. 1 when
// replaced, else 0.
VELK_EXPORT int16_t CVW_SLPAR(const int16_t& position, char* line, int32_t line_len, int16_t& length);

#pragma GCC visibility push(default)
namespace cv_sewer {

// The manhole edits of one line (upper case, TYP, SSO, FUND and SL).
std::string edit_manhole_line(std::string line);

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);

}  // namespace cv_sewer
#pragma GCC visibility pop
