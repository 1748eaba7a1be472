// The text block on the stroke-font cell (see the header): the measuring
// the site-plan texts place their blocks with until the plot fonts come.
#include "vecdraw/textmeasure.h"

#include <algorithm>

namespace {

void measure(const char* text, int16_t characters, float size, float width, int32_t text_len, float& length,
             float& height, int16_t& lines, float& further1, float& further2) {
    int32_t n = std::clamp<int32_t>(characters, 0, std::max<int32_t>(text_len, 0));
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    length = static_cast<float>(n) * size * width;
    height = size;
    lines = 1;
    further1 = length;
    further2 = height;
}

}  // namespace

void TEXPABM(const char* text, const int16_t& characters, const float&, const float&, const float&, const float&,
             const int16_t&, const float& size, const float&, const int16_t&, const float& width, const int16_t&,
             float& length, float& height, int16_t& lines, float& further1, float& further2, int32_t text_len) {
    measure(text, characters, size, width, text_len, length, height, lines, further1, further2);
}

void LGR_TEXABM(const char* text, const int16_t& characters, const double&, const double&, const float&, const float&,
                const int16_t&, const float& size, const float&, const int16_t&, const float& width, const int32_t&,
                float& length, float& height, int16_t& lines, float& further1, float& further2, int32_t text_len) {
    measure(text, characters, size, width, text_len, length, height, lines, further1, further2);
}
