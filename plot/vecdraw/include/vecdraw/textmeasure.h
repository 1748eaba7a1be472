// Measuring a text block for the site plan through the plot text layout:
// block width, block height and lines; the two further results are the
// width and the height of the last line.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// At graphic coordinates (32-bit).
VELK_EXPORT void TEXPABM(const char* text, const int16_t& characters, const float& x, const float& y,
                         const float& cosine, const float& sine, const int16_t& font, const float& height,
                         const float& slant, const int16_t& width_mode, const float& width_value, const int16_t& flags,
                         float& width, float& block_height, int16_t& lines, float& further1, float& further2,
                         int32_t text_len);
// The same at site-plan coordinates (64-bit), with all flag bits.
VELK_EXPORT void LGR_TEXABM(const char* text, const int16_t& characters, const double& x, const double& y,
                            const float& cosine, const float& sine, const int16_t& font, const float& height,
                            const float& slant, const int16_t& width_mode, const float& width_value,
                            const int32_t& flags, float& width, float& block_height, int16_t& lines, float& further1,
                            float& further2, int32_t text_len);
