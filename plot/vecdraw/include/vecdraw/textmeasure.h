// Measuring a text block for the site plan with the plot text layout: the
// block width and height, the number of lines, the characters of the
// longest line and the layout status (0 when the font cannot be loaded;
// the block is then empty and one size high). The site plan's second size
// is the slant, its font kind the width mode (1, 2, 11, 12) and its width
// factor the width value; its attribute bits are the layout's flags.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// At graphic coordinates (32-bit). The text is a field and its length
// followed by the characters used.
VELK_EXPORT void TEXPABM(const char* text, int32_t text_len, const int16_t& characters, const float& x, const float& y,
                         const float& cosine, const float& sine, const int16_t& font, const float& size,
                         const float& slant, const int16_t& width_mode, const float& width_value, const int16_t& flags,
                         float& width, float& block_height, int16_t& lines, int16_t& longest, int16_t& status);
// The same at site-plan coordinates (64-bit).
VELK_EXPORT void LGR_TEXABM(const char* text, int32_t text_len, const int16_t& characters, const double& x,
                            const double& y, const float& cosine, const float& sine, const int16_t& font,
                            const float& size, const float& slant, const int16_t& width_mode, const float& width_value,
                            const int16_t& flags, float& width, float& block_height, int16_t& lines, int16_t& longest,
                            int16_t& status);
