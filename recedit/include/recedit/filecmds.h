// File commands of the editor that other programs call: leaving the active
// file, the comment lines of a new data file, the dialog for a new data
// file and the print preview. All arguments by reference; names are
// zero-terminated in their fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

// Leaves the active file. Mode -1 or above asks about unsaved changes
// first (status 1: cancelled; mode 4: status 2 when left unsaved); modes 1
// and -3 close it, 0, 4 and -2 keep it open from line 1 again.
VELK_EXPORT void CEENDD(const int16_t& mode, int16_t& status);
// Comment lines "* " of a new data file ("VLK", "PLV"): its name with the
// date and its description.
VELK_EXPORT void CEDDINF(const char* name, int32_t name_len, const int16_t& handle, int16_t& status);
// Asks for a new data file of a kind (alignment and file number in/out):
// 0 chosen, 1 the file exists (asked again), 2 cancelled.
VELK_EXPORT [[nodiscard]] int16_t VLK_NEU(const int16_t& mode, const char* alignment_label, int32_t alignment_label_len,
                            const char* kind_label, int32_t kind_label_len, const char* letters, int32_t letters_len,
                            int16_t& alignment, int16_t& file);
// Print preview: the lines of the active file as the line object shows
// them, in a lister window (the lister's arguments passed through).
VELK_EXPORT int16_t CEE_VSCHAU(const int16_t& mode, const int16_t& list_mode, int16_t& row, int16_t& column,
                               int16_t& height, int16_t& width, const int16_t& help);

#pragma GCC visibility push(default)
namespace recedit::files {

// The print control words that a list printed from the editor ignores: true
// when one of the first 100 lines starts with one of them.
bool has_print_controls(const std::vector<std::string>& lines);

// The help page and anchor for a file name from the help records
// (pattern, page, anchor); page 10000 and anchor 0 when none matches.
struct HelpRecord {
    std::string pattern;
    int16_t page = 0, anchor = 0;
};
void help_page_of(const std::string& name, const std::vector<HelpRecord>& records, int16_t& page, int16_t& anchor);

// The lister the preview shows its file with; for tests. Null restores VELK_LIST.
using ListerHook = void (*)(const std::string& name);
void set_lister_hook(ListerHook fn);

}  // namespace recedit::files
#pragma GCC visibility pop
