// Marking points by number mask, number range, height range, code range or
// protection, and the change of all marked points with a protocol file of
// the points that could not be changed.
#pragma once

#include <cstdint>
#include <functional>

#include "ptbase/records.h"
#include "velk/abi.h"

// The test of a filter: control 0, record index; 1 for the points to take.
using MarkTest = int16_t (*)(const int16_t& control, const int32_t& index);

// Marking routines (mode 1 mark, 2 unmark, else -9; control 0): 1 when a
// point was marked or unmarked, else 0 (also after Esc); -9 when the mask
// could not be made whole or run, nothing marked. The position out is the
// smallest affected number's position in number order.
VELK_EXPORT int16_t PVW_MARK_MUSTER(const int16_t& mode, const int16_t& control, int32_t& position);
VELK_EXPORT int16_t PVW_MARK_BEREICH(const int16_t& mode, const int16_t& control, const int32_t& current,
                                     int32_t& position);
VELK_EXPORT int16_t PVW_MARK_HOEHE(const int16_t& mode, const int16_t& control, const int32_t& current,
                                   int32_t& position);
VELK_EXPORT int16_t PVW_MARK_KODE(const int16_t& mode, const int16_t& control, const int32_t& current,
                                  int32_t& position);
VELK_EXPORT int16_t PVW_MARK_SCHUTZ(const int16_t& mode, const int16_t& control, int32_t& position);
// Marks (mode bit 1 clear) or unmarks (bit 1 set) every point the test
// takes; bit 16 reports the position.
VELK_EXPORT int16_t PVW_MARK_FILTER(const int16_t& mode, const int16_t& control, const MarkTest& test,
                                    int32_t& position);
// Mode 0 tests the point of record index value against the protection
// switches; modes 1 and 2 set the position and the height switch. -99 else.
VELK_EXPORT int16_t PVW_SCHUTZ_FILTER(const int16_t& mode, const int32_t& value);
// Changes all marked points with the point change settings: 1, 0 when no
// point is marked, -9 a wrong control word or no memory for the list.
VELK_EXPORT int16_t PVW_AND_MARK(const int16_t& control, const int16_t& control2);

#pragma GCC visibility push(default)
namespace ptmgr {

// The number (16 characters) matches the mask: "?" takes any character,
// a blank in the number where both agree ends the number.
bool number_matches(const char* mask, const char* number);
// Marks (mode 1) or unmarks (2) the points the test takes, in number order:
// 1 when any was, 0 none, -9 another mode; the first one's position out.
int16_t mark_where(int16_t mode, const std::function<bool(int32_t index, const ptbase::PKT_SATZ&)>& test,
                   int32_t& position);

// Marks or unmarks the points from position low to high in number order.
int16_t mark_range(int16_t mode, int32_t low, int32_t high, int32_t& position);
// The point has a height within low and high.
bool height_within(const ptbase::PKT_SATZ& p, double low, double high);

}  // namespace ptmgr
#pragma GCC visibility pop
