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
// Puts the text between double quotes for a parameter value of a network
// file: the result is blanked, a quote, the text up to its last non-blank
// character, a quote. A text empty up to its first zero byte is first made a
// blank in the caller's field, so a blank text gives a quote, a blank and a
// quote. A text too long for the result is cut so that the closing quote
// still takes the result's last character. Result 0.
VELK_EXPORT int16_t ZKHOCH(const int16_t& mode, char* text, int32_t text_len, char* result, int32_t result_len);
// Moves the text left to its first non-blank character (blank-padded on the
// right); length is the count from the first to the last non-blank
// character. A blank text gives 0 and stays as it is.
VELK_EXPORT void ZKLENG(char* text, int32_t text_len, int16_t& length);
// Position 1 to n of the last occurrence of the character (the first of its
// field) among the first n characters of the text, 0 when absent.
VELK_EXPORT int32_t CINDEX(const int16_t& mode, const char* text, int32_t text_len, const int32_t& n,
                           const char* character, int32_t character_len);
// Position of the last occurrence of the first m characters of the search
// text among the first n characters (at most 1024) of the text; overlapping
// hits count. 0 when absent or m is not positive.
VELK_EXPORT int32_t BINDEX(const char* text, int32_t text_len, const int32_t& n, const char* search, int32_t search_len,
                           const int32_t& m);
// Rewrites the text (a 40-character field) so that every run of blanks is
// one blank, the rest of the field blank; length is the new length, which
// counts one trailing blank when the text ended with blanks.
VELK_EXPORT void BEZPACK(const int16_t& mode, char* text, int32_t text_len, int16_t& length);
// The 40-character description of the entry with the code in a text of
// 42-byte entries (16-bit code, 40 characters); length is its length
// without trailing blanks. A missing entry is reported and length is the
// last read result.
VELK_EXPORT void BEZEICH(const int16_t& mode, const int16_t& n, const int16_t& code, char* description,
                         int32_t description_len, int16_t& length);
