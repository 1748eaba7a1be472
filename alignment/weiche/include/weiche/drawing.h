// Drawing the project turnouts into the site plan: the three drawing
// switches (bit 0 turnouts, 1 labels, 2 hatching), the menu items that
// toggle them, the selection bits of a turnout and its label.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Draws every project turnout inside the visible extent; `mode` goes to the
// drawing of one turnout (callers pass 1).
VELK_EXPORT void EW_ZALL(const int16_t& mode);
// Draws one turnout: mode bit 0 in its status colour (else erasing), bit 1
// even when none of its alignments is drawn.
VELK_EXPORT void EW_ZCH(const int16_t& mode, void* record);
// op 0 query, 1 set, 2 clear drawing switch `bit` (0..2). 1 set afterwards,
// 0 clear, -1 bad bit, -2 bad op.
VELK_EXPORT int16_t WZFLAG(const int16_t& op, const int16_t& bit);
// The turnout items of the site-plan drawing menu: 0 at set-up, else the
// chosen code (705 hatching, 706 labels, 707 turnouts).
VELK_EXPORT void WZEICH(const int16_t& code);
// op 0 query, 1 set, 2 clear selection bit `bit` (0, 1) of the record; with
// op 1 or 2 and write 1 the record is written back. 1 set, 0 clear, -1 bad
// bit, -2 bad op.
VELK_EXPORT int16_t WZEI_STAT(const int16_t& op, const int16_t& bit, void* record, int16_t& write);
// One alignment element drawn from (north, east) into the outline arrays
// (100 points each, count n); dir mathematical.
VELK_EXPORT void EB_ZCH(int16_t& mode, const double& north, const double& east, const float& dir, const double& rend,
                        const double& param, const double& rstart, double* xs, double* ys, int16_t& n);
// Label of a turnout: mode bit 0 the designation, bit 1 the number as well.
VELK_EXPORT void WE_TEXT(const int16_t& mode, const void* record);
// 1 when the turnout is to be drawn; check bit 0: one of its alignments
// must be drawn or active.
VELK_EXPORT int32_t WA_KATEST(const int16_t& check, const void* record);
// The project turnout at a site-plan position (found 1), within 20 pixels.
VELK_EXPORT void EWFIND(const double& x, const double& y, int16_t& found, void* record);

#pragma GCC visibility push(default)
namespace weiche {
// For tests: sees every turnout label as it is drawn: text, base point and
// the direction cosine and sine it is drawn with (nullptr stops).
using LabelSeen = void (*)(const char* text, int length, double east, double north, float cs, float sn);
void set_label_seen(LabelSeen fn);
}  // namespace weiche
#pragma GCC visibility pop
