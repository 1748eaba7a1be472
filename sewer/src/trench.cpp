// Trench widths of pipes and the geometry of open channel profiles.
#include "kanal/trench.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "internal.h"
#include "kanal/cover.h"
#include "kanal/geometry.h"
#include "screen/textout.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

// Finds the trench width for a pipe, the measures of an open channel profile and the volume dug
// along a section. KAN_MAS joins them: it takes the bottom width from MINBREI for a pipe or from
// PKZ_BREI for profile codes 40 to 49, then walks the terrain points from start to end and adds up
// slices. Diameters and profile heights come in thousandths of the unit that widths and volumes
// use. Inputs and results travel in the MAS_SATZ record, which MAS_INI sets to its defaults.
constexpr int16_t kTxtWarning = 9865, kTxtWidth = 9866;
constexpr int16_t kReadError = -12;

// Twice the signed area of a triangle.
double cross(double x1, double y1, double x2, double y2, double x3, double y3) {
    return (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
}

std::string text_line(int16_t n) {
    char buf[80];
    std::memset(buf, ' ', sizeof buf);
    int16_t length = 0;
    PTZEIL(n, buf, sizeof buf, int16_t{sizeof buf}, length);
    std::string s(buf, static_cast<size_t>(length > 0 ? std::min<int16_t>(length, 80) : 0));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Adds a working space to the outside diameter. Flag 2 picks the DIN 4124 steps, otherwise the EN
// 1610 steps apply, with 0.9 of the outside diameter standing for the nominal one. For outside =
// 500 and a slope of 90, d is 0.5 and dn 0.45, so the answer is 0.5 + 0.70 = 1.20.
float minimum(const MAS_SATZ& r) {
    const float d = r.outside / 1000.0f;
    const float beta = r.slope;
    const bool vertical = beta == 90.0f, flat = beta <= 60.0f;
    if ((r.flags & 2) == 0) {
        const float dn = 0.9f * d;
        if (dn <= 0.225f) return d + 0.40f;
        if (flat) return d + 0.40f;
        if (dn <= 0.35f) return d + 0.50f;
        if (dn <= 0.70f) return d + 0.70f;
        if (dn <= 1.20f) return d + 0.85f;
        return d + 1.00f;
    }
    if (d <= 0.40f) return d + 0.40f;
    // Tested before the slope, so a pipe above 1.40 gets the full 1.00 even in a flat trench.
    if (d > 1.40f) return d + 1.00f;
    if (flat) return d + 0.40f;
    if (d <= 0.80f) return d + 0.70f;
    return vertical ? d + 0.85f : d + 0.70f;
}

}  // namespace

// A slope of 90 means vertical walls, and KAN_MAS compares with exactly this value.
int16_t MAS_INI(const int16_t& /*mode*/, MAS_SATZ& r) {
    std::memset(&r, 0, sizeof r);
    std::memset(r.name1, ' ', sizeof r.name1);
    std::memset(r.name2, ' ', sizeof r.name2);
    r.slope = 90.0f;
    r.slope2 = 90.0f;
    return 0;
}

// With flag 1 the record's own side spaces decide, and their width is returned even when it is
// below the minimum; that only prints a warning, which flag 4 turns off. For outside = 500 and
// 0.25 on each side, 1.00 is returned although 1.20 is the minimum.
float MINBREI(const int16_t& /*mode*/, const MAS_SATZ& r) {
    const float b = minimum(r);
    if ((r.flags & 1) == 0) return b;
    const float s = r.outside / 1000.0f + r.left + r.right;
    if (b > s && (r.flags & 4) == 0) {
        const std::string warning = text_line(kTxtWarning);
        TNOU(warning.data(), static_cast<int32_t>(warning.size()));
        const std::string standard = (r.flags & 2) != 0 ? "DIN 4124" : "EN 1610";
        PTVEIN(kTxtWidth);
        PTVR4(s);
        PTVR4(b);
        PTVTXT(standard.data(), static_cast<int32_t>(standard.size()), static_cast<int16_t>(standard.size()));
        char line[80];
        std::memset(line, ' ', sizeof line);
        const int16_t length = PTVKOP(int16_t{11}, line, sizeof line, int16_t{sizeof line});
        const std::string width = kanal::trimmed(line, std::clamp<int16_t>(length, 0, sizeof line), sizeof line);
        TNOU(width.data(), static_cast<int32_t>(width.size()));
    }
    return s;
}

// Mode 1 gives the bottom width, 2 the wall angle in degrees, 3 the horizontal run of one wall and
// 4 the height for whatever code. Code 46 with height 1000 gives a bottom of 1.5, a run of 1.5 and
// an angle of about 33.7.
float PKZ_BREI(const int16_t& mode, const int16_t& code, const int16_t& height) {
    const float h = height / 1000.0f;
    if (mode == 4) return h;
    if (code < 40 || code > 49) return 0;
    const float run = code <= 44 ? h : 1.5f * h;
    static const float kBottom[5] = {1.0f, 1.5f, 2.0f, 0.6667f, 0.0f};
    switch (mode) {
        case 1: return kBottom[(code - 40) % 5] * h;
        case 2: return run == 0 ? 0.0f : static_cast<float>(std::atan(h / run) * 180 / std::acos(-1.0));
        case 3: return run;
        default: return 0;
    }
}

// Top width: the bottom plus the run of both walls, 1.5 + 2 * 1.5 = 4.5 for code 46 and height
// 1000.
float PKZ_WERT(const int16_t& /*mode*/, const int16_t& code, const int16_t& height) {
    return PKZ_BREI(int16_t{1}, code, height) + 2 * PKZ_BREI(int16_t{3}, code, height);
}

void KAN_MAS(const int16_t& /*mode*/, MAS_SATZ& r, int16_t& status) {
    GEL_SATZ g;
    (void)GEL_INI(int16_t{0}, g);  // fills a record in memory: answers 0
    r.volume = 0;
    const float b1 = r.invert_start - r.below, b2 = r.invert_end - r.below;
    const int16_t pkz = r.pkz, height = r.height;
    float w0 = 0;
    if (pkz < 40 || pkz > 49) {
        w0 = MINBREI(int16_t{0}, r);
    } else {
        w0 = PKZ_BREI(int16_t{1}, pkz, height);
        r.slope = r.slope2 = PKZ_BREI(int16_t{2}, pkz, height);
        r.left = r.right = r.below = 0;
    }
    g.axis = r.axis;
    g.file = r.terrain;
    g.station = r.start;
    // Without terrain over the whole section there is no volume.
    status = OKD_GEL(int16_t{0}, g);
    if (status != 0) return;
    // Height, line and kind are saved here because the lookup of the end reuses the same record.
    const float t1 = g.height;
    const int16_t l1 = g.line;
    const bool exact = g.kind == 1;
    g.station = r.end;
    status = OKD_GEL(int16_t{0}, g);
    if (status != 0) return;
    const float t2 = g.height;
    const int16_t l2 = g.line;

    const float start = static_cast<float>(r.start), end = static_cast<float>(r.end);
    double volume = 0;
    float sa = start, ta = t1, ba = b1;
    int16_t read = 1, st = 1;
    // The start's own line when it lies on a point; the points after it up
    // to the end's line.
    bool skip = exact;
    g.line = l1;
    while (r.end > r.start) {
        GEL_STAT(read, g, st);
        read = 2;
        if (st != 0) {
            volume = 0;
            status = kReadError;
            break;
        }
        if (skip) {
            skip = false;
            continue;
        }
        // At the end's line the section's own end replaces the terrain point, so the last slice
        // does not run past it.
        const bool last = g.line >= l2;
        const float sb = last ? end : static_cast<float>(g.station);
        const float tb = last ? t2 : float{g.height};
        const float bb = last ? b2 : HPOL(start, b1, end, b2, sb);
        const float middle = (sa + sb) * 0.5f;
        const float depth = HPOL(sa, ta, sb, tb, middle) - HPOL(start, b1, end, b2, middle);
        // A trench bottom above the ground at a slice's middle drops the whole volume, but leaves
        // status at 0.
        if (depth < 0) {
            volume = 0;
            break;
        }
        // The slice is split into two triangles along a diagonal. With length 10, ground at 3 and
        // bottom at 1 each has area 10, together 20.
        const double area =
            std::abs(cross(sa, ta, sb, tb, sa, ba)) * 0.5 + std::abs(cross(sb, tb, sb, bb, sa, ba)) * 0.5;
        // Mean width of a trench with sloped walls: the top is wider by twice depth / tan(slope),
        // so half of that is added. A bottom of 1.2, depth 2 and 45 degrees give 3.2.
        const double width =
            r.slope == 90.0f ? double{w0} : w0 + depth / std::tan(double{r.slope} * std::acos(-1.0) / 180.0);
        volume += area * width;
        sa = sb;
        ta = tb;
        ba = bb;
        if (last) break;
    }
    // Called after each way out of the loop; its status counts only when no earlier one is set.
    GEL_STAT(int16_t{3}, g, st);
    if (status == 0) status = st;
    r.volume = static_cast<float>(volume);
}
