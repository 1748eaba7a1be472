// The printer device as the list printing sees it: the copy count, the job
// state, the profile record and text output. Only what the print job needs
// before printers exist: no printer job can be started yet, so every text
// routine reports that no device is open.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Printer profile record: 552 bytes as stored; the list printing reads the
// column and line counts of its two fonts.
namespace gdiprn {
constexpr int kProfileSize = 552;
constexpr int kProfileNormalColumns = 428;
constexpr int kProfileNormalLines = 430;
constexpr int kProfileNarrowColumns = 494;
constexpr int kProfileNarrowLines = 496;
constexpr int kProfileSettingsAddress = 528;
}  // namespace gdiprn

// Copy count: 1 sets it, 0 returns it, -1 resets it to 1; other operations -2701.
VELK_EXPORT int16_t DRU_SETCOPIES(const int16_t& operation, const int16_t& count);
// 1 while a printer job is open, else 0.
VELK_EXPORT int16_t DRU_JOBRUNNING();
// Reads profile n into the 552-byte record: 0, -2712 for a number below 1,
// -2708 when no profiles are stored.
VELK_EXPORT int16_t DRU_GETTYP(const int16_t& profile, void* record);
// Text at the cursor (line mode 1: then a new line); -1 without a job.
VELK_EXPORT int16_t DRU_TEXT(const int16_t& line_mode, const int16_t& whole, const char* text, int32_t text_len,
                             const int16_t& unused1, const int16_t& unused2, const int16_t& length);
// Back to the left margin; -1 without a job.
VELK_EXPORT int16_t DRU_RAND();
// Font handling of the job; -1 without a job.
VELK_EXPORT int16_t DRU_FONT(const int16_t& operation, const int16_t& selector, const int16_t& profile);
// Ends the graphic block and the job; -1 without a job.
VELK_EXPORT int16_t DRU_BL_END();
VELK_EXPORT int16_t DRU_END();

#pragma GCC visibility push(default)
namespace gdiprn {
// For tests: the copy count back to 1.
void reset_device();
}  // namespace gdiprn
#pragma GCC visibility pop
