// Text utilities of the sewer library that the converter modules for sewer
// networks and catchment areas call too: the version test of a text file's
// last line and the extension change of a file name.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Sets found to 1 when the last line of the text file (lines of at most 150
// characters, blank-padded) holds the search text, trailing blanks
// included, else 0. Result 0; -1 the file cannot be opened; -3 a read
// failed; -4 the file cannot be closed.
VELK_EXPORT int16_t U_TEST(const char* name, int32_t name_len, const char* search, int32_t search_len, int32_t& found);
// The name up to and including its first point, then the first three
// characters of the extension and a zero byte; the rest of the result is
// blank. A name without a point gives the extension alone.
VELK_EXPORT void ZKERW(const char* name, int32_t name_len, char* result, int32_t result_len, const char* extension,
                       int32_t extension_len);
