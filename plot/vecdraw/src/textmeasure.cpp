// The site plan's text block, laid out as the plot texts draw it.
#include "vecdraw/textmeasure.h"

#include <algorithm>
#include <cstring>

#include "vecdraw/texts.h"

namespace {

// Lays the text out with TEXABM and copies the block's measures to the caller. All outputs are set
// on both ways out; a status of 0 tells that the font could not be loaded.
void measure(const char* text, int16_t characters, float x, float y, float cosine, float sine, int16_t font, float size,
             float slant, int16_t width_mode, float width_value, int16_t flags, int32_t text_len, float& width,
             float& block_height, int16_t& lines, int16_t& longest, int16_t& status) {
    TextLayout r;
    // Clears the leader fields and the results, which are not filled from the parameters.
    std::memset(&r, 0, sizeof r);
    // The smaller of the two lengths counts, up to 120. A null text or a negative length measures
    // as an empty text, which is still one line high.
    const int32_t n = text == nullptr ? 0 : std::clamp<int32_t>(std::min<int32_t>(characters, text_len), 0, 120);
    if (n > 0) std::memcpy(r.text, text, static_cast<size_t>(n));
    r.text_length = static_cast<int16_t>(n);
    r.x = x, r.y = y, r.cosine = cosine, r.sine = sine;
    r.font = font, r.height = size, r.slant = slant;
    // TEXABM may add default alignment bits to the flags. It does so in this record, so the
    // caller's flags stay unchanged.
    r.width_mode = width_mode, r.width_value = width_value, r.flags = flags;
    status = TEXABM(r);
    if (status == 0) {
        // No font to measure with: an empty block, as the text box has it.
        width = 0;
        block_height = size;
        lines = 1;
        longest = 0;
        return;
    }
    width = r.width;
    block_height = r.block_height;
    lines = r.lines;
    // The characters of the longest line, inline symbols included, and not those of the whole
    // text.
    longest = r.characters;
}

}  // namespace

// Takes the position in graphic coordinates; it has no influence on the measures returned.
void TEXPABM(const char* text, int32_t text_len, const int16_t& characters, const float& x, const float& y,
             const float& cosine, const float& sine, const int16_t& font, const float& size, const float& slant,
             const int16_t& width_mode, const float& width_value, const int16_t& flags, float& width,
             float& block_height, int16_t& lines, int16_t& longest, int16_t& status) {
    measure(text, characters, x, y, cosine, sine, font, size, slant, width_mode, width_value, flags, text_len, width,
            block_height, lines, longest, status);
}

void LGR_TEXABM(const char* text, int32_t text_len, const int16_t& characters, const double&, const double&,
                const float& cosine, const float& sine, const int16_t& font, const float& size, const float& slant,
                const int16_t& width_mode, const float& width_value, const int16_t& flags, float& width,
                float& block_height, int16_t& lines, int16_t& longest, int16_t& status) {
    // Only the block is returned, which the position does not move: it is
    // not turned into graphic coordinates.
    measure(text, characters, 0.0f, 0.0f, cosine, sine, font, size, slant, width_mode, width_value, flags, text_len,
            width, block_height, lines, longest, status);
}
