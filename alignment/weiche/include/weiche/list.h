// The sorted project turnout list PWEICHEN.STB: one 128-byte record per
// project turnout in the order of its 14-character key; opening and closing
// the turnout files for other libraries; blank removal in number texts.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Opens (or builds) the list: flags bit 0 fill a new list at once, bit 1
// with a progress bar. The handle, negative when the list cannot be made.
VELK_EXPORT [[nodiscard]] int16_t WESORT_AUF(const int16_t& flags);
// Closes the list; an empty list's file is deleted.
VELK_EXPORT [[nodiscard]] int16_t WESORT_ZU();
VELK_EXPORT int16_t WSORT_HDL();
// Enters the project turnout just read or written into the open list.
VELK_EXPORT void WSATZ_STB(const void* record);
VELK_EXPORT void CREATE_NR(const void* record, char* key, int32_t key_len);
VELK_EXPORT void SET_LFD();
// file 1 project, 2 library: -1 missing or not opened, 1 open already, 2
// opened with turnouts, 0 opened empty.
VELK_EXPORT [[nodiscard]] int16_t OP_UNITS(const int16_t& file);
VELK_EXPORT void CL_UNITS(const int16_t& file);
// Removes blanks and trailing zeros of a number text, keeping `decimals`
// digits behind the point; length in: the field length, out: the result's.
VELK_EXPORT void DELBL(char* text, int32_t text_len, int16_t& length, const int16_t& decimals);
