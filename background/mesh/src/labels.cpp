// Contour labels: the text box is measured with the plot text layout
// (PTXT_SIZ) and the text drawn as a site-plan text (TXT_PDIS32), both
// centred on the label position.
#include "mesh/labels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "attributes.h"
#include "cad/cad.h"
#include "mesh/codelist.h"
#include "mesh/var2text.h"
#include "plot/texts.h"
#include "sitelib/objdraw.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "tbx/tbx.h"
#include "velk/le.h"
#include "velk/numfmt.h"

namespace mesh {
namespace {

constexpr int32_t kTextMax = 80;
constexpr int32_t kPatternMax = 13;
constexpr float kFactorFallback = 10.0f;
// Passed both to the measuring in LGR_TRECT and to the drawing, so that box and text are laid out
// with the same word.
constexpr int32_t kAttributeWord = 15;

// The display kind that sets the text as the box is measured: a given
// width is the step of every character, none the font's own widths.
int16_t display_kind(const LabelText& s) { return s.width != 0.0 ? int16_t{11} : int16_t{1}; }

// The default drawing routine. It narrows the style to float just as LGR_TRECT does, so the drawn
// text matches the measured box.
void site_plan_text(double x, double y, const LabelText& style, int32_t attributes, int16_t colour,
                    const std::string& text) {
    const float width = static_cast<float>(style.width), height = static_cast<float>(style.height);
    const float slant = static_cast<float>(style.slant);
    const float cosine = static_cast<float>(style.cosine), sine = static_cast<float>(style.sine);
    const int16_t length = static_cast<int16_t>(text.size());
    TXT_PDIS32(x, y, x, y, style.font, width, height, slant, display_kind(style), cosine, sine, attributes, colour,
               text.data(), static_cast<int32_t>(text.size()), length, 1.0f);
}

// Holds the routine LDR_HOETDA draws with. It is not null: set_label_text_routine puts the default
// in place of a null pointer.
LabelTextRoutine& text_routine() {
    static LabelTextRoutine r = site_plan_text;
    return r;
}

// The pattern is a field of 13 characters that need not end in a zero; the copy adds one and drops
// trailing blanks. "0.0" followed by ten blanks leaves n = 3.
std::string height_text(double h, const char* pattern) {
    char p[kPatternMax + 1] = {};
    std::memcpy(p, pattern, kPatternMax);
    size_t n = std::strlen(p);
    while (n > 0 && p[n - 1] == ' ') p[--n] = 0;
    if (n > 0) {
        char out[kTextMax + 1] = {};
        int16_t status = 0;
        VAR2TEXT(&h, int16_t{5}, p, static_cast<int32_t>(n), out, int32_t{sizeof out}, int16_t{kTextMax}, status);
        // Another status or an empty result falls through to the plain number format, as a blank
        // pattern does.
        if ((status == 0 || status == 1 || status == 3) && out[0] != 0) return std::string(out);
    }
    char field[14];
    const int16_t length = FORMR8(int16_t{1}, h, field, int32_t{sizeof field}, int16_t{14}, int16_t{22});
    // The field carries no terminating zero, so the text is cut by the reported length, held to
    // the 14 characters there are.
    return std::string(field, static_cast<size_t>(std::clamp<int16_t>(length, 0, 14)));
}

}  // namespace

void set_label_text_routine(LabelTextRoutine routine) {
    text_routine() = routine != nullptr ? routine : site_plan_text;
}

}  // namespace mesh

using namespace mesh;

// number goes in as the record to read and comes out as the record's first word. The outputs are
// written after the length check, so a failed or short read leaves them unchanged.
int16_t LDR_HOETLES(const int16_t& mode, const int16_t& handle, int32_t& number, double& easting, double& northing,
                    double& direction1, double& direction2) {
    if (mode != 0) return -1;
    uint8_t r[kLabelRecordSize] = {};
    int16_t read_mode = 0;
    const int16_t no_filter = 0;
    int32_t n = number, length = 0;
    velk::addr32_t address = velk::to_addr(r);
    const velk::addr32_t no_entry = 0;
    const int16_t st =
        TBX_DS_LES(read_mode, handle, no_filter, n, address, int32_t{kLabelRecordSize}, length, no_entry);
    if (st < 0) return st;
    if (length < kLabelRecordSize) return -2;
    number = velk::get_i32(r);
    easting = velk::get_f64(r + 4);
    northing = velk::get_f64(r + 12);
    direction1 = velk::get_f64(r + 20);
    direction2 = velk::get_f64(r + 28);
    return 0;
}

// Measures in graphic coordinates and converts the four corners back, so the box comes out in the
// same system as the position.
void LGR_TRECT(const double& easting, const double& northing, const char* text, int32_t length, const LabelText& style,
               double eastings[4], double northings[4]) {
    float gx = 0.0f, gy = 0.0f;
    LGR_LAG_GRA(easting, northing, gx, gy);
    const int32_t n = text == nullptr ? 0 : std::clamp<int32_t>(length, 0, kTextMax);
    // A null or empty text is measured as one blank with a character count of 0, so PTXT_SIZ still
    // gets a readable character.
    const char* characters = n > 0 ? text : " ";
    const int16_t count = static_cast<int16_t>(n), flags = kAttributeWord;
    const float width = static_cast<float>(style.width), height = static_cast<float>(style.height);
    const float slant = static_cast<float>(style.slant);
    const float cosine = static_cast<float>(style.cosine), sine = static_cast<float>(style.sine);
    float start_x = 0, start_y = 0, bx[4], by[4], box_width = 0, box_height = 0;
    int16_t lines = 0, longest = 0;
    PTXT_SIZ(characters, std::max<int32_t>(n, 1), count, style.font, flags, gx, gy, width, height, cosine, sine, slant,
             start_x, start_y, bx, by, box_width, box_height, lines, longest);
    for (int i = 0; i < 4; ++i) LGR_GRA_LAG(bx[i], by[i], eastings[i], northings[i]);
}

// Bit 1 draws the text, 2 fills its box, 4 and 8 take the colour from the label style, and 16
// marks the position, the last only together with 1.
int16_t LDR_HOETDA(const int16_t& flags, const int16_t& colour, const double& h, const double& easting,
                   const double& northing, const double& direction1, const double& direction2, const int16_t& list,
                   const float& factor) {
    if (flags < 1 || flags > 31) return -1;
    float t = factor;
    // A negative factor asks for that of the active drawing; if there is none to be had, 10 is
    // used. Zero is taken as given.
    if (t < 0.0f) {
        int16_t active = 0;
        LAG_ISCHI(int16_t{1}, active);
        if (TXT_FAKT(active, t) < 0 || t < 0.0f) t = kFactorFallback;
    }
    // Every return from here on has to restore these attributes.
    const Attributes before = saved();
    uint8_t colours[14] = {}, label[56] = {};
    LabelText style;
    style.cosine = direction1;
    style.sine = direction2;
    int16_t c = colour;
    std::string text;
    // Without a style for this height the caller's colour stays, bits 4 and 8 have no effect, and
    // the blank pattern leads height_text to the plain number format. A factor of 10 gives a
    // height of 3.5.
    if (LDR_HOEATM(h, colours, label, list) != 0) {
        const char blank[kPatternMax + 1] = {};
        style.height = 0.35 * t;
        text = height_text(h, blank);
    } else {
        if ((flags & 4) != 0) c = velk::get_i16(label + 40);
        // Read second, so it wins when both bits are set.
        if ((flags & 8) != 0) c = velk::get_i16(label + 42);
        if ((flags & 12) != 0) {
            // A negative style colour suppresses the whole label, box and mark included.
            if (c < 0) {
                restore(before);
                return 0;
            }
            c = static_cast<int16_t>(c | 256);
        }
        style.font = velk::get_i16(label);
        style.height = velk::get_f64(label + 2) * t;
        style.width = velk::get_f64(label + 10) * t;
        const double slant = velk::get_f64(label + 18);
        // The style stores the slant as an angle in radians; the text calls get its tangent.
        style.slant = slant == 0.0 ? 0.0 : std::tan(slant);
        text = height_text(h, reinterpret_cast<const char*>(label + 26));
    }
    if (text.size() > static_cast<size_t>(kTextMax)) text.resize(kTextMax);
    if ((flags & 1) != 0) GRATTR(int16_t{0}, int16_t{0}, c);
    // The box is filled before the text is drawn, or it would cover it.
    if ((flags & 2) != 0) {
        double xs[4], ys[4];
        LGR_TRECT(easting, northing, text.data(), static_cast<int32_t>(text.size()), style, xs, ys);
        // Saved a second time so that what the fill changes does not reach the text, which relies
        // on the colour set above.
        const Attributes around = saved();
        LGR_SFILL(xs, ys, int16_t{4}, int16_t{0}, int16_t{0});
        restore(around);
    }
    if ((flags & 1) != 0) text_routine()(easting, northing, style, kAttributeWord, c, text);
    if ((flags & 1) != 0 && (flags & 16) != 0) {
        GRATTR(int16_t{0}, int16_t{0}, int16_t{5});
        LGR_PUNKT(easting, northing, int16_t{5});
    }
    restore(before);
    return 0;
}
