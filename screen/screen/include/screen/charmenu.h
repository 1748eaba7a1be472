// Character menus: a framed window with one item per row and the choice in
// it, driven by INKEY. The menu state is kept per window group (groups 0
// to 7).
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace screen {

constexpr int kMenuGroups = 8;

// For tests: forgets every menu.
__attribute__((visibility("default"))) void charmenu_reset();

}  // namespace screen

// items: n texts of L characters each, one after the other.
VELK_EXPORT void BMENUW(const int16_t& row_code, const int16_t& column_code, const int16_t& colour, const char* items,
                        int32_t items_len, const int16_t& n, const int16_t& length);
VELK_EXPORT int16_t BMENUL(const int16_t& row_code, const int16_t& column_code, const int16_t& text);
VELK_EXPORT void BMENUK(int16_t& choice);
// Items laid out in the current text window from (row, column) in rows of
// k items, each L columns wide.
VELK_EXPORT void BMENUZ(const int16_t& row, const int16_t& column, const char* items, int32_t items_len,
                        const int16_t& n, const int16_t& k, const int16_t& length, int16_t& choice);
// A paged table menu filling the current text window: `rows` item rows
// (0: as many as fit) in `columns` columns of L characters, the header
// texts (header_count texts of equal length) above the columns, a search
// line and the paging fields below. selection: the starting item in, the
// chosen item out; minus the starting item on cancel, minus k for a click
// on header k. Option 2: a marking list (Insert/Delete set or clear "*" in
// the item's first character; a second End on the last item chooses it).
VELK_EXPORT void BMENUT(const int16_t& options, const int16_t& rows, const int16_t& columns, const int16_t& length,
                        char* items, int32_t items_len, const int16_t& n, const char* headers, int32_t headers_len,
                        const int16_t& header_count, int16_t& selection);
