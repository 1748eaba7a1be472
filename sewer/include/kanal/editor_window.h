// The split of the screen between the network file editor and the
// graphics window of the sewer host programs: the stored editor window
// size per host and the editor opened beside the graphics.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 2)
// The editor window record of a host, a project configuration record.
struct FEN_SETTINGS {
    int16_t height;     // editor window height in text rows
    int16_t rows_left;  // rows left to the graphics window; 0 or less: no split
    float percent;      // editor height in percent of the usable rows
    int16_t screen_rows;
    char reserved[10];
};
#pragma pack(pop)
static_assert(sizeof(FEN_SETTINGS) == 20, "editor window record");

// The editor window record of the running host (SEWDRAW 11803, SEWEDIT
// 11804, SEWCALC 12002): its rows left to the graphics window, also in
// `rows`; 0 for another program or a missing record.
VELK_EXPORT int16_t FEN_GEDI(const int16_t& mode, int16_t& rows);
// Mode 1 recomputes the screen values. Result the usable rows.
VELK_EXPORT int16_t FENZEILEN(const int16_t& mode);
// Makes the record valid for the current screen; mode bit 0 uses the given
// percent. Result 0, or the status of a record write that failed (reported).
VELK_EXPORT int16_t FENINI(const int16_t& mode, const float& percent, const int16_t& record);
// Asks the editor window size in percent and stores it. Result 0, 9 when
// cancelled, the negative status when the record could not be written
// (reported).
VELK_EXPORT int16_t FENGRO(const int16_t& record);
// Mode 1 opens the network file editor beside the graphics window, mode 2
// closes the split. Result 0 or the editor's failure status.
VELK_EXPORT int16_t FEN_FKT(const int16_t& mode, const int16_t& record, const char* name, int32_t name_len);

#pragma GCC visibility push(default)
namespace kanal {
constexpr int16_t kMinEditorRows = 16;
// The screen values of the split for a screen of `rows` text rows.
struct ScreenRows {
    int16_t rows = 0, columns = 0;
    int16_t highest = 0;  // highest editor height
    int16_t usable = 0;
    float default_percent = 0;
};
ScreenRows screen_rows(int16_t rows, int16_t columns);
// The editor height for a percent of the usable rows (rounded, plus 4).
int16_t editor_height(const ScreenRows& s, float percent);
// The record made valid for the screen: `stored` null when absent; with
// mode bit 0 the given percent is used. True when it must be written.
bool fit_window(const ScreenRows& s, const FEN_SETTINGS* stored, int16_t mode, float percent, FEN_SETTINGS& out);
}  // namespace kanal
#pragma GCC visibility pop
