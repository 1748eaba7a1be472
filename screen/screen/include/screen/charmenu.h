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
VELK_EXPORT void BMENUW(const int16_t& row_code, const int16_t& column_code, const int16_t& colour,
                        const char* items, int32_t items_len, const int16_t& n, const int16_t& length);
VELK_EXPORT int16_t BMENUL(const int16_t& row_code, const int16_t& column_code, const int16_t& text);
VELK_EXPORT void BMENUK(int16_t& choice);
