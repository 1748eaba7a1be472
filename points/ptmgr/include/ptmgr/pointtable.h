// The point table: the points of the open database as a scrolling table
// in point-number order, from which the user picks one.
#pragma once

#include <cstdint>
#include <vector>

#include "velk/abi.h"

// Every point (options bit 0: marked points shown whatever the stored
// setting), opened on the start point's row. The record index of the point
// chosen with Enter; 0 left with Esc; -1 no database open, -2 no point,
// -3 the listing anchors could not be built.
VELK_EXPORT int32_t PKT_LIST(const int16_t& options, const int32_t& start);
// Only the points with a position or height in the given systems: list
// flags bit 0 clear, in every system; set, in at least one; bit 8 the stop
// key is polled while the list is built. Results as PKT_LIST.
VELK_EXPORT int32_t PKT_KLIST(const int16_t& options, const int16_t& flags, const int32_t& start,
                              const int16_t* systems, const int16_t& count);
// The table for editing (options bit 0 as for PKT_LIST; bit 2 redraws the
// CAD graphics after a change; bit 8 adds the change of marked points, the
// prints and the print layout to the menus), opened on the start point: 1
// when points or markings changed, 0 when not; -4 the table window failed,
// -5 the listing anchors could not be built, -7 no database open.
VELK_EXPORT int16_t PKT_EDIT(const int16_t& options, const int32_t& start);
// The data objects of the table windows: the selection tables' handler and
// the editing table's, with its own menu bar and command dispatcher.
VELK_EXPORT int32_t PKT_TAB_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t PKT_EDIT_HAND(const int16_t& message, void* record, void* a, void* b);

#pragma GCC visibility push(default)
namespace ptmgr {
// The rows of PKT_KLIST: record indexes in number order; start_row is the
// row of the start point (0 when it is not listed).
void build_row_list(int16_t flags, int32_t start, const int16_t* systems, int16_t count, std::vector<int32_t>& rows,
                    int32_t& start_row);
}  // namespace ptmgr
#pragma GCC visibility pop
