// The choice grid: a mask field offering n texts of width w in rows of c,
// chosen with the cursor keys and left with a code saying in which
// direction (1 back, 2 forward, 3 Ctrl+Enter, 4 Esc).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// mask and field of the active mask (the field gives the grid's place), the
// texts one after the other in one field, their count, the columns per row,
// the width of each text, the current choice (in and out) and the exit code.
VELK_EXPORT void EDMENU(const int16_t& mask, const int16_t& field, const char* texts, int32_t texts_len,
                        const int16_t& n, const int16_t& columns, const int16_t& width, int16_t& choice,
                        int16_t& exit_code);
