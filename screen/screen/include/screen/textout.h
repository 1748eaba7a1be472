// Text output on the character screen: texts at a row and column of the
// current text window, terminal output at its cursor with wrap and scroll,
// attributes, blocks and the text cursor. Rows and columns count from 0 in
// the inner area of the current text window unless a routine says absolute.
// A text length of 0 means: up to the text's first zero byte.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace screen {

// For tests: beeps so far, and masked input mode off.
__attribute__((visibility("default"))) int32_t beep_count();
__attribute__((visibility("default"))) void textout_reset();

}  // namespace screen

VELK_EXPORT int16_t BTEXTF(const int16_t& row, const int16_t& column, const int16_t& colour, const char* text,
                           int32_t text_len);
VELK_EXPORT int16_t GTEXTF(const int16_t& row, const int16_t& column, const int16_t& colour, const velk::addr32_t& text,
                           const int32_t& length);
VELK_EXPORT int16_t BTEXT(const int16_t& row, const int16_t& column, const char* text, int32_t text_len);
VELK_EXPORT int16_t BTEXTFD(const int16_t& row, const int16_t& column, const int16_t& attribute, const char* text,
                            int32_t text_len);
VELK_EXPORT int16_t BTEXTE(const int16_t& row, const int16_t& column, const int16_t& colour, const char* text,
                           int32_t text_len);
VELK_EXPORT int16_t BFTEXT(const int16_t& window, const int16_t& row, const int16_t& column, const int16_t& colour,
                           const char* text, int32_t text_len);
VELK_EXPORT void BFLOEF(const int16_t& window);
VELK_EXPORT void BFATTZ(const int16_t& window, const int16_t& row, const int16_t& column, const int16_t& count,
                        const int16_t& colour);
VELK_EXPORT void GRTEXT(const int16_t& row, const int16_t& column, const int16_t& colour, const char* text,
                        int32_t text_len);
VELK_EXPORT void OUTBYTE(const int16_t& row, const int16_t& column, const char* text, int32_t text_len,
                         const int16_t& attribute, const int16_t& count);
VELK_EXPORT void OUTCHR(const char& character);
VELK_EXPORT void TNOUA(const char* text, int32_t text_len);
VELK_EXPORT void TNOU(const char* text, int32_t text_len);
VELK_EXPORT void TONL();
VELK_EXPORT void PRIC(const char* text, int32_t text_len);
VELK_EXPORT void ITEXT(const int16_t& value, const int16_t& width);
VELK_EXPORT void BATTZ(const int16_t& row, const int16_t& column, const int16_t& count, const int16_t& colour);
VELK_EXPORT void BFBLOCK(const int16_t& row, const int16_t& column, const int16_t& rows, const int16_t& columns,
                         const int16_t& colour, const char* character, int32_t character_len);
VELK_EXPORT void SCLR();
VELK_EXPORT void CURSOR(const int16_t& row, const int16_t& column);
VELK_EXPORT void BCURMD(const int16_t& shape);
VELK_EXPORT void FBCURS(const int16_t& row, const int16_t& column);
VELK_EXPORT void BFINVA(const int16_t& row, const int16_t& column, const int16_t& count, const int16_t& colour);
VELK_EXPORT void BEEP();
VELK_EXPORT void GRWCLR();
VELK_EXPORT void CH_MLD(const int16_t& kind);
