// Placing a single text at graphic coordinates: the positions taken to
// site-plan coordinates and the text drawn as a site-plan text (TXT_PDIS32).
#include "sitelib/textdraw.h"

#include <algorithm>
#include <cstring>

#include "cad/cad.h"
#include "sitelib/objdraw.h"

namespace {

// Places one text: both positions are converted to site-plan coordinates, a PlacedText record of
// the call is built for the observer, and the drawing is left to TXT_PDIS32. The observer runs
// first and gets the resolved display and slant, while TXT_PDIS32 receives both as the caller
// passed them.
constexpr int32_t kMaxText = 120;
constexpr int32_t kSecondPoint = 0x800;
constexpr int32_t kHeightKind = 0x10000;
constexpr int32_t kFixedHeight = 0x2000;

sitelib::PlacedTextObserver g_observer = nullptr;

}  // namespace

namespace sitelib {
void set_placed_text_observer(PlacedTextObserver fn) { g_observer = fn; }
}  // namespace sitelib

void TXT_PDIS(const float& x, const float& y, const float& x2, const float& y2, const int16_t& font, const float& width,
              const float& height, const float& slant, const int16_t& display, const float& cosine, const float& sine,
              const int32_t& attributes, const int16_t& colour, const char* text, int32_t text_capacity,
              const int16_t& length, const float& factor) {
    sitelib::PlacedText t{};
    LGR_GRA_LAG(x, y, t.x, t.y);
    if ((attributes & kSecondPoint) != 0)
        LGR_GRA_LAG(x2, y2, t.x2, t.y2);
    else
        t.x2 = t.x, t.y2 = t.y;
    t.font = font;
    t.width = width;
    t.height = height;
    t.slant = slant;
    t.display = display;
    if (t.display < 0) {
        if (slant == 0.0f) {
            t.display = 1;
            t.slant = 1.0f;
        } else {
            // With a slant, a negative display is worked out from the attribute bits: 0x10000
            // alone gives 2 + 10 = 12, and together with 0x2000 it gives 2.
            t.display = static_cast<int16_t>(((attributes & kHeightKind) != 0 ? 2 : 1) +
                                             ((attributes & kFixedHeight) == 0 ? 10 : 0));
        }
    }
    t.cosine = cosine;
    t.sine = sine;
    t.attributes = attributes;
    t.colour = colour;
    t.factor = factor;
    // The limit of 120 holds for the observer's record only: length 200 with capacity 150 is
    // recorded as 120, while TXT_PDIS32 still gets 200. A negative length counts as 0.
    const int32_t n = std::clamp<int32_t>(std::min<int32_t>(length, text_capacity), 0, kMaxText);
    if (n > 0 && text != nullptr) std::memcpy(t.text, text, static_cast<size_t>(n));
    t.length = static_cast<int16_t>(n);
    if (g_observer != nullptr) g_observer(t);
    // Drawn as a site-plan text: record, measured box and the plot text layout.
    TXT_PDIS32(t.x, t.y, t.x2, t.y2, font, width, height, slant, display, cosine, sine, attributes, colour, text,
               text_capacity, length, factor);
}
