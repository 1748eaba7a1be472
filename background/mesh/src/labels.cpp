// Contour labels. The text box and the text itself are set here on the CAD
// core's stroke-font cell until the plot text measuring and the site-plan
// text drawing come: a character is as wide as the label's width (its
// height when no width is given) and a line as high as its height.
#include "mesh/labels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "attributes.h"
#include "cad/cad.h"
#include "mesh/codelist.h"
#include "mesh/var2text.h"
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
constexpr int32_t kAttributeWord = 15;

void stroke_text(double x, double y, const LabelText& style, int32_t, int16_t colour, const std::string& text) {
    GRATTR(int16_t{-1}, int16_t{-1}, colour);
    const float w = static_cast<float>(style.width > 0.0 ? style.width : style.height);
    const float h = static_cast<float>(style.height);
    const int16_t n = static_cast<int16_t>(text.size());
    LGR_TEXT(x, y, 0.0f, text.data(), static_cast<int32_t>(text.size()), n, w, h, static_cast<float>(style.cosine),
             static_cast<float>(style.sine));
}

LabelTextRoutine& text_routine() {
    static LabelTextRoutine r = stroke_text;
    return r;
}

// The box of a text at graphic coordinates (gx, gy): the measured block
// enlarged by half the height on every side and by the slant's overhang.
void measure_box(double gx, double gy, int32_t characters, const LabelText& s, double bx[4], double by[4]) {
    const double cell = s.width > 0.0 ? s.width : s.height;
    const double W = static_cast<double>(std::max<int32_t>(characters, 1)) * cell, H = s.height;
    const double u = 0.5 * std::fabs(s.height * s.slant);
    double v = 0.5 * s.height;
    const double w = 0.5 * s.height;
    if (s.slant < 0.0) v += u;
    const double c = s.cosine, n = s.sine;
    const double lx = gx - v * c + w * n, ly = gy - v * n - w * c;
    if (s.slant > 0.0) v += u;
    const double bw = W + v + 0.5 * s.height, bh = H + 2.0 * w;
    bx[0] = lx;
    by[0] = ly;
    bx[1] = lx + bw * c;
    by[1] = ly + bw * n;
    bx[2] = bx[1] - bh * n;
    by[2] = by[1] + bh * c;
    bx[3] = lx - bh * n;
    by[3] = ly + bh * c;
}

std::string height_text(double h, const char* pattern) {
    char p[kPatternMax + 1] = {};
    std::memcpy(p, pattern, kPatternMax);
    size_t n = std::strlen(p);
    while (n > 0 && p[n - 1] == ' ') p[--n] = 0;
    if (n > 0) {
        char out[kTextMax + 1] = {};
        int16_t status = 0;
        VAR2TEXT(&h, int16_t{5}, p, static_cast<int32_t>(n), out, int32_t{sizeof out}, int16_t{kTextMax}, status);
        if ((status == 0 || status == 1 || status == 3) && out[0] != 0) return std::string(out);
    }
    char field[14];
    const int16_t length = FORMR8(int16_t{1}, h, field, int32_t{sizeof field}, int16_t{14}, int16_t{22});
    return std::string(field, static_cast<size_t>(std::clamp<int16_t>(length, 0, 14)));
}

}  // namespace

void set_label_text_routine(LabelTextRoutine routine) { text_routine() = routine != nullptr ? routine : stroke_text; }

}  // namespace mesh

using namespace mesh;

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

void LGR_TRECT(const double& easting, const double& northing, const char* text, int32_t length, const LabelText& style,
               double eastings[4], double northings[4]) {
    float gx = 0.0f, gy = 0.0f;
    LGR_LAG_GRA(easting, northing, gx, gy);
    const int32_t n = text == nullptr ? 0 : std::clamp<int32_t>(length, 0, kTextMax);
    double bx[4], by[4];
    measure_box(gx, gy, n, style, bx, by);
    for (int i = 0; i < 4; ++i)
        LGR_GRA_LAG(static_cast<float>(bx[i]), static_cast<float>(by[i]), eastings[i], northings[i]);
}

int16_t LDR_HOETDA(const int16_t& flags, const int16_t& colour, const double& h, const double& easting,
                   const double& northing, const double& direction1, const double& direction2, const int16_t& list,
                   const float& factor) {
    if (flags < 1 || flags > 31) return -1;
    float t = factor;
    if (t < 0.0f) {
        int16_t active = 0;
        LAG_ISCHI(int16_t{1}, active);
        if (TXT_FAKT(active, t) < 0 || t < 0.0f) t = kFactorFallback;
    }
    const Attributes before = saved();
    uint8_t colours[14] = {}, label[56] = {};
    LabelText style;
    style.cosine = direction1;
    style.sine = direction2;
    int16_t c = colour;
    std::string text;
    if (LDR_HOEATM(h, colours, label, list) != 0) {
        const char blank[kPatternMax + 1] = {};
        style.height = 0.35 * t;
        text = height_text(h, blank);
    } else {
        if ((flags & 4) != 0) c = velk::get_i16(label + 40);
        if ((flags & 8) != 0) c = velk::get_i16(label + 42);
        if ((flags & 12) != 0) {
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
        style.slant = slant == 0.0 ? 0.0 : std::tan(slant);
        text = height_text(h, reinterpret_cast<const char*>(label + 26));
    }
    if (text.size() > static_cast<size_t>(kTextMax)) text.resize(kTextMax);
    if ((flags & 1) != 0) GRATTR(int16_t{0}, int16_t{0}, c);
    if ((flags & 2) != 0) {
        double xs[4], ys[4];
        LGR_TRECT(easting, northing, text.data(), static_cast<int32_t>(text.size()), style, xs, ys);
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
