// Single texts placed by a caller (texts of graphic data files among
// them): the position in graphic coordinates, the sizes, direction and
// attribute bits of the text and the characters.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// x, y: the insertion point; x2, y2: the second reference point (used with
// attribute bit 11); display kind below 0: derived from the slant and the
// attribute bits; colour below 0: the colour in force; factor scales the
// sizes.
VELK_EXPORT void TXT_PDIS(const float& x, const float& y, const float& x2, const float& y2, const int16_t& font,
                          const float& width, const float& height, const float& slant, const int16_t& display,
                          const float& cosine, const float& sine, const int32_t& attributes, const int16_t& colour,
                          const char* text, int32_t text_capacity, const int16_t& length, const float& factor);

#pragma GCC visibility push(default)
namespace sitelib {

// A placed text as it is drawn: site-plan coordinates, the display kind
// after its replacement, at most 120 characters.
struct PlacedText {
    double x, y, x2, y2;
    int16_t font, display, colour;
    float width, height, slant, cosine, sine, factor;
    int32_t attributes;
    char text[121];
    int16_t length;
};
// For tests: sees every placed text (nullptr: nobody).
using PlacedTextObserver = void (*)(const PlacedText& t);
void set_placed_text_observer(PlacedTextObserver fn);

}  // namespace sitelib
#pragma GCC visibility pop
