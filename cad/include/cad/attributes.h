// Drawing attributes asked in masks: the colour chooser.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Colour chooser at row, column (1000: centred). Mode bit 1: no dialog
// (-1); bit 256: colours 128..255, else 0..127; bits 2, 4, 8: the buttons
// " farbneutral " (colour 0), " keine Farbe " and " nicht zeichnen "
// (colour -1). 0 when a colour or button was taken, -1 when cancelled.
VELK_EXPORT int16_t FARBWAHL(const int16_t& mode, const int16_t& row, const int16_t& column, int16_t& colour);

// Mask fields on a 16-bit value (value: a variable holding its address; n:
// the field's number in its mask). Colour (0..127, -1 too with mode bits 4
// or 8; F2 or its button opens the chooser), line style 0..3 with a pick
// list, text size in pixels (3 and more). Result: the field object's handle
// or a negative status.
VELK_EXPORT int16_t MAF_BCOL(const int16_t& mode, const velk::addr32_t& value, const int16_t& field);
VELK_EXPORT int16_t MAF_BSTR(const int16_t& mode, const velk::addr32_t& value, const int16_t& field);
VELK_EXPORT int16_t MAF_PIX(const int16_t& mode, const velk::addr32_t& value, const int16_t& field);
// Line type from the line-type name table (a table field); symbol number
// from the merged symbol list (F2 or its button: the symbol choice; mode
// bit 2 allows 0 when the value is 0, bits 4 and 8 go to the table field,
// bit 16 adds the symbol's name as field n + 1).
VELK_EXPORT int16_t MAF_PSTR(const int16_t& mode, const velk::addr32_t& value, const int16_t& field);
VELK_EXPORT int16_t MAF_SYMB(const int16_t& mode, const velk::addr32_t& value, const int16_t& field);
// The text-size dialog (mode 0): the mask result (0 unchanged, 1 changed,
// 9 cancelled), negative when it could not run; other modes -1.
VELK_EXPORT int16_t PIX_TEXT(const int16_t& mode, const velk::addr32_t& value);
