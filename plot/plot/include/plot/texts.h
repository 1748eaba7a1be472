// Plot texts: a head record and the characters, text variables and whole
// text files. Arguments are passed by reference; texts are followed by
// their length. Texts longer than 120 characters are cut to 120.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Applies the offset (dx along the direction, dy across it) to the anchor.
VELK_EXPORT void PTXT_POS(const float& x, const float& y, const float& dx, const float& dy, const float& cosine,
                          const float& sine, int16_t& flags, float& x_out, float& y_out, float& second_x,
                          float& second_y);
// Measures a text: its start point, the four corners of its enlarged box
// (lower left, lower right, upper right, upper left), the box's width and
// height, and the layout's line count and characters of the longest line.
VELK_EXPORT void PTXT_SIZ(const char* text, int32_t text_len, const int16_t& length, const int16_t& font,
                          const int16_t& flags, const float& x, const float& y, const float& width_factor,
                          const float& height, const float& cosine, const float& sine, const float& slant,
                          float& start_x, float& start_y, float* corner_x, float* corner_y, float& width,
                          float& box_height, int16_t& lines, int16_t& characters);
VELK_EXPORT int16_t PTEXT(const char* text, int32_t text_len, const int16_t& length, const int16_t& font,
                          const int16_t& flags, const float& x, const float& y, const float& dx, const float& dy,
                          const float& width_factor, const float& height, const float& cosine, const float& sine,
                          const float& slant);
VELK_EXPORT void PTEXTD(const char* file, int32_t file_len, const int16_t& length, const float& x, const float& y,
                        const float& cosine, const float& sine, const int16_t& font, const float& spacing,
                        const float& width_factor, const float& height, const float& slant);
VELK_EXPORT int16_t PTXVAR(const char* name, int32_t name_len, const int16_t& name_length, const char* value,
                           int32_t value_len, const int16_t& value_length);
