// Pattern formatter: turns a value into text through a pattern of code page
// 850 bytes (numbers, texts, dates, times, angles).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Value types: 1 unsigned byte, 2 and 3 32-bit integer, 4 32-bit real,
// 5 64-bit real, 6 text, 7 date text (DD.MM.YYYY), 8 time text (HH:MM:SS),
// 9 angle in radians (64-bit real). The pattern is a text of pattern_len
// characters that may end earlier at a zero; the result is a field of
// result_size bytes that receives at most result_len characters, followed
// by a zero when the field has room for it.
// Status: 0 done; 1 decimals given up for integer digits (or an exponent
// form given 0); 2 the number does not fit (star picture); 3 the result is
// cut, or the gradient is not defined; 4 the pattern has no letters for the
// type (empty result); 5 type outside 1..9 (empty result).
VELK_EXPORT void VAR2TEXT(const void* value, const int16_t& type, const char* pattern, int32_t pattern_len,
                          char* result, int32_t result_size, const int16_t& result_len, int16_t& status);
