// The network drawing: one pass over a network's records, drawing each
// manhole, the pipe to its end manhole and the flow arrow.
#include "kanal/netdraw.h"

#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "cad/cad.h"
#include "cad/menus.h"
#include "kanal/geometry.h"
#include "kanal/labeldraw.h"
#include "kanal/settings.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

constexpr int16_t kSingleColour = 49;
constexpr int16_t kOverloaded = 67;
constexpr int16_t kOtherMedium = 70;
constexpr int16_t kManholeSymbol = 2;
constexpr int16_t kArrowSymbol = 81;

bool is_end(const IS& r) { return std::memcmp(r.EKNOT, "$$END", 5) == 0; }

// A manhole taken from the point database whose point is missing.
bool point_missing(const VS& h, const IS& r) { return r.INP == 0 && (h.FLAG & kanal::kFromPoints) != 0; }

// Outer diameter in metres.
double outer_diameter(const IS& r) { return (static_cast<double>(r.SLANG) + 2.0 * r.SWD) / 1000.0; }

// The media colours of the stored settings record replace the session's.
// A record that cannot be read whole, or has a damaged list count, keeps
// them; so does a colour 0 (the erase colour), which only a cleared record
// holds.
void take_stored_colours(kanal::DrawOptions& o) {
    constexpr int16_t kSize = 4096;
    // On the stack: a colour look-up per pipe drawn never runs out of memory.
    std::array<uint8_t, kSize> b{};
    if (CNFLES(int16_t{2}, kanal::kSettingsRecord, b.data(), kSize) != kSize) return;
    const int16_t n = velk::get_i16(b.data());
    if (n < 0 || n > 999) return;
    int16_t* colours[] = {&o.storm, &o.foul, &o.combined};
    for (int i = 0; i < 3; ++i) {
        const int16_t c = velk::get_i16(b.data() + 24 + 2 * i);
        if (c != 0) *colours[i] = c;
    }
}

}  // namespace

namespace kanal {
DrawOptions& draw_options() {
    static DrawOptions o;
    return o;
}
}  // namespace kanal

int16_t KG_FAME(const int16_t& mode, const IS& record) {
    kanal::DrawOptions& o = kanal::draw_options();
    take_stored_colours(o);
    const char m[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(record.MEDIUM[0]))),
                       static_cast<char>(std::toupper(static_cast<unsigned char>(record.MEDIUM[1])))};
    int16_t colour = kOtherMedium, style = 0;
    if (m[0] == 'R' && m[1] == 'W') {
        colour = o.storm;
        style = 1;
    } else if (m[0] == 'S' && m[1] == 'W') {
        colour = o.foul;
    } else if (m[0] == 'M' && m[1] == 'W') {
        colour = o.combined;
        style = 3;
    }
    if (record.AF > 90.0f) colour = kOverloaded;
    if (mode == 1) return colour;
    if (mode == 2) return style;
    return 0;
}

int16_t KG_NETZ(const int16_t& /*mode*/, const VS& header, const IS& r) {
    if (point_missing(header, r)) return 0;
    // Copies: the packed record's reals are not aligned.
    const double r1 = r.R1, h1 = r.H1, r2 = r.R2, h2 = r.H2;
    double length = 0;
    HALTLEN(r1, h1, r2, h2, length);
    const bool end = is_end(r);
    if (length == 0 && !end) return 0;
    const int32_t c1 = LGR_KTEST(r1, h1);
    const int32_t c2 = LGR_KTEST(r2, h2);
    double sine = 0, cosine = 1, bearing = 0;
    DWINK(r1, h1, r2, h2, sine, cosine, bearing);
    const bool manholes = kanal::draw_options().manholes;
    if (c1 == 0 && manholes) {
        const float size = static_cast<float>(outer_diameter(r));
        LGR_SYMBOL(kManholeSymbol, r1, h1, size, size, static_cast<float>(cosine), static_cast<float>(sine));
    }
    if (end) return 0;
    // The end manhole; a number outside the network is a read error.
    const int32_t next = r.NF[0];
    if (next < 1 || next > header.NSATZ) return 0;
    IS e;
    if (!kanal::read_record(header.LUN, next, e) || point_missing(header, e)) return 0;
    if ((c1 & c2) != 0) return 0;
    double x1 = r1, y1 = h1, x2 = r2, y2 = h2;
    if (manholes) LINKOR(outer_diameter(r) / 2.0, outer_diameter(e) / 2.0, x1, y1, x2, y2);
    LGR_LINIE(x1, y1, x2, y2);
    // The arrow sits at three quarters; it needs room before the end
    // manhole's wall.
    const float pixels = PLOFAK(static_cast<float>(length));
    const double v = 0.75 * length;
    const double free_length = length - v - (static_cast<double>(e.SLANG) + e.SWD) / 2000.0;
    const float free_pixels = PLOFAK(static_cast<float>(free_length));
    if (pixels > 25.0f && free_pixels >= 7.0f) {
        const float size = PIXFAK(int16_t{14});
        LGR_SYMBOL(kArrowSymbol, (3.0 * r2 + r1) / 4.0, (3.0 * h2 + h1) / 4.0, size, size, static_cast<float>(cosine),
                   static_cast<float>(sine));
    }
    return 0;
}

int16_t KG_ZEICH(const int16_t& /*mode*/, const VS& header) {
    const kanal::DrawOptions& o = kanal::draw_options();
    // -1 keeps the colour in force when nothing was drawn.
    int16_t colour = -1;
    if (o.single_colour) {
        colour = kSingleColour;
        GRATTR(int16_t{-1}, int16_t{0}, colour);
    }
    GR_POLMOD(int16_t{1});
    IS r;
    std::memset(&r, 0, sizeof r);
    for (int32_t n = 1; n <= header.NSATZ; ++n) {
        if (CAT_STOP(int16_t{0}) != 0) break;
        if (!kanal::read_record(header.LUN, n, r)) break;
        if (!o.single_colour) {
            colour = KG_FAME(int16_t{1}, r);
            GRATTR(int16_t{-1}, KG_FAME(int16_t{2}, r), colour);
        }
        KG_NETZ(int16_t{0}, header, r);
        // Labels are solid, in the pipe's colour.
        if (o.labels) {
            GRATTR(int16_t{-1}, int16_t{0}, colour);
            KG_TEXT(int16_t{0}, header, r);
        }
    }
    GRATTR(int16_t{-1}, int16_t{0}, colour);
    GR_POLMOD(int16_t{-1});
    return 0;
}
