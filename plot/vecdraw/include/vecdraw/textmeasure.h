// Measuring a text block for the site plan: its length, height and number
// of lines as the plot texts draw it. Until the plot texts and their fonts
// exist, the block is measured on the stroke-font cell: every character
// takes size x width factor, a line is as high as the size, and a text is
// one line (trailing blanks do not count).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// At graphic coordinates (32-bit). The two further results are the length
// and the height of the last line.
VELK_EXPORT void TEXPABM(const char* text, const int16_t& characters, const float& x, const float& y,
                         const float& cosine, const float& sine, const int16_t& font, const float& size,
                         const float& second_size, const int16_t& font_kind, const float& width,
                         const int16_t& attributes, float& length, float& height, int16_t& lines, float& further1,
                         float& further2, int32_t text_len);
// The same at site-plan coordinates (64-bit), with all attribute bits.
VELK_EXPORT void LGR_TEXABM(const char* text, const int16_t& characters, const double& x, const double& y,
                            const float& cosine, const float& sine, const int16_t& font, const float& size,
                            const float& second_size, const int16_t& font_kind, const float& width,
                            const int32_t& attributes, float& length, float& height, int16_t& lines, float& further1,
                            float& further2, int32_t text_len);
