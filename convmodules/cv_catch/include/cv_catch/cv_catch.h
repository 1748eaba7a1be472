// The catchment area module of the converter: every catchment area file
// "FLU???00.FLI" not converted yet is rewritten line by line as ".NEU"
// beside it (headings and rulers of 7.5, material names, record columns,
// the parameter block completed, node coordinates joined into the records
// that name a node); the commit puts the new files in place of the old, the
// roll-back deletes them.
#pragma once

#include <cstdint>
#include <string>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_CATCH(const int16_t& mode, int16_t& status);
// Writes one line (records "16" and "41" with exactly 144 and 71 characters
// and a point in their last column, other lines without trailing blanks); a
// failed write is reported with the new file's name, counted and sets
// failed (never clears it).
VELK_EXPORT void CVA_PUTLINE(const int16_t& file, const char* line, int32_t line_len, const char* name,
                             int32_t name_len, int32_t& failed);
// The join pass over the open new file (read and write): node coordinates
// into the records "16" and "41". 0, or -1 when the user stopped; a node
// not found sets failed.
VELK_EXPORT [[nodiscard]] int16_t CVA_JOIN(const int16_t& file, int32_t& failed);
// Finds the node (11 characters, blanks counting as zeros) among the node
// records from position first to last and gives its easting (key "1") or
// northing field (12 characters). 0, or -1 when the user stopped; a node not
// found sets failed. The file position is kept.
VELK_EXPORT int16_t CVA_NODE(const int16_t& file, const char* key, int32_t key_len, const int32_t& first,
                             const int32_t& last, const char* node, int32_t node_len, char* coordinate,
                             int32_t coordinate_len, int32_t& failed);

#pragma GCC visibility push(default)
namespace cv_catch {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);

}  // namespace cv_catch
#pragma GCC visibility pop
