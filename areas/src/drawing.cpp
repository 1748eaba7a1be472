// Area drawing: all areas at each redraw of the site plan, one area with its
// partial areas, a partial area from its line, as the substitute triangle
// or as the circle of its target area; hatch angles and arc polygons.
#include <cmath>
#include <cstring>
#include <vector>

#include "block/heap.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "flaeche/menuflag.h"
#include "internal.h"
#include "sitelib/colours.h"
#include "sitelib/linedraw.h"
#include "sitelib/linerecords.h"

namespace flaeche {
namespace {

// Draws areas by going from the site plan down to single partial areas: FLB_ZEI_ALL picks the
// areas, FLB_FLZEI loads the partial-area table of one, FLB_TFZEI_ALLE steps through it, and
// draw_record settles colour, hatch and style before the circle or line routine paints. The mode
// bits pass down this chain, with FLB_TFZEI_ALLE adding one bit per pass. File, table and entry
// numbers come from the shared state, which FLB_ZEI_ALL fills for the drawing and puts back at its
// end. While a paint hook is set, outlines and hatches go to it instead of to the CAD calls.
constexpr int32_t kMaxPoints = 4093;
// Bits of the mode argument, combined with OR. With kAll the caller's hatch values apply to each
// partial area; without it draw_record looks them up by the record's own code. kAdded and
// kSubtracted test the same field for 1 and 0, so setting both draws nothing.
constexpr int16_t kAll = 1, kAdded = 64, kSubtracted = 128, kErase = 256, kHighlight = 512, kMark = 1024;

PaintHook g_hook = nullptr;

// Styles 1 to 3 are what draw_record derives from kErase, kHighlight and kMark; only style 0 shows
// the colour of the entry itself.
int16_t style_colour(int16_t style, const FlbDst& e) {
    switch (style) {
        case 1: return 0;
        case 2: return 6;
        case 3: return 5;
        default: return e.colour;
    }
}

// Without heap for its two coordinate arrays the hatch is left out.
void hatch(const double* xy, int32_t n, int16_t colour, const FlbDst& e) {
    if (g_hook != nullptr) {
        g_hook('H', colour, xy, n, e.spacing, e.angle);
        return;
    }
    const block::HeapBlock buffer(int64_t{2} * n * int64_t{sizeof(double)});
    if (!buffer) return;
    double* const x = buffer.get<double>();
    // Both arrays share one block of 2 * n doubles: x takes the first n, y the rest.
    double* const y = x + n;
    for (int32_t i = 0; i < n; ++i) {
        x[i] = xy[2 * static_cast<size_t>(i)];
        y[i] = xy[2 * static_cast<size_t>(i) + 1];
    }
    const float cs = static_cast<float>(std::cos(e.angle)), sn = static_cast<float>(std::sin(e.angle));
    const int16_t n16 = static_cast<int16_t>(n);
    LGR_SCHRAF(int16_t{0}, x, y, n16, e.spacing, cs, sn, e.style);
}

// Draws n - 1 segments and does not close the figure, so the last point must repeat the first: the
// triangle comes with 4 points, the full circle with its end on its start.
void outline(const double* xy, int32_t n, int16_t colour) {
    if (g_hook != nullptr) {
        g_hook('L', colour, xy, n, 0.0f, 0.0);
        return;
    }
    for (int32_t i = 0; i + 1 < n; ++i) LGR_LINIE(xy[2 * i], xy[2 * i + 1], xy[2 * i + 2], xy[2 * i + 3]);
}

// The outline of a line that exists, in the line's own look: its code and
// the site plan's colour of that code (a paint hook sees colour -1).
void line_outline(const uint8_t* ref, const double* xy, int32_t n, sitelib::LineWork& work) {
    if (g_hook != nullptr) {
        g_hook('L', int16_t{-1}, xy, n, 0.0f, 0.0);
        return;
    }
    const int16_t layer = ref[2], record = ref_record(ref), any = 0, line = 1, own_look = 1;
    std::memset(&work, 0, sizeof work);
    const int16_t code = POL_KOD32(any, layer, record, work);
    int16_t colour = 0;
    LPFARB(own_look, line, layer, int32_t{record}, code, colour);
    const int16_t keep = -1, count = static_cast<int16_t>(n);
    POLZEI32(xy, count, keep);
}

void set_colour(int16_t colour) {
    if (g_hook == nullptr) GRATTR(int16_t{0}, int16_t{0}, colour);
}

bool stop_pressed() { return g_hook == nullptr && CAT_STOP(int16_t{0}) != 0; }

// Turns the result of STB_LES into 0 for a record read and a negative status otherwise; a plain 0,
// nothing read, becomes -2, so callers need to test only for below zero.
int16_t read_record(int16_t table, int16_t n, uint8_t* rec) {
    const int16_t st = STB_LES(table, n, velk::to_addr(rec));
    if (st > 0) return 0;
    return st < 0 ? st : int16_t{-2};
}

// Common end of all partial-area drawing. A record filtered out or without a colour returns 0, not
// an error, so a loop over the table goes on.
int16_t draw_record(int16_t mode, const uint8_t* rec, const FlbDst& given, int16_t entry) {
    if ((mode & kAdded) != 0 && i16(rec, kOffIzufl) != 1) return 0;
    if ((mode & kSubtracted) != 0 && i16(rec, kOffIzufl) != 0) return 0;
    FlbDst e = given;
    // The angle follows from the entry number, so that neighbouring entries are hatched
    // differently. Entry 0 means the caller knows no number, and then its own angle is kept.
    if ((mode & kAll) == 0) {
        FLB_DST_LES(int16_t{0}, i16(rec, kOffKode), e);
        if (entry > 0)
            FLB_SCHRAFWI(entry, e.angle);
        else
            e.angle = given.angle;
    }
    if (e.colour == -1) return 0;
    int16_t style = 0;
    // One style wins when several bits are set: mark before highlight before erase. The zero
    // spacing below depends on the erase bit alone, whatever style was chosen.
    if ((mode & kMark) != 0)
        style = 3;
    else if ((mode & kHighlight) != 0)
        style = 2;
    else if ((mode & kErase) != 0)
        style = 1;
    if ((mode & kErase) != 0) e.spacing = 0.0f;
    const double x = f64(rec, kOffTfXko), y = f64(rec, kOffTfYko);
    // A record without a line reference can only be shown as a circle of its target area. With
    // one, the computed area goes along as well, for the substitute triangle if the line cannot be
    // read.
    if (ref_record(rec + kOffTfLinref) < 1) return FLB_TFZEI_KREIS(style, x, y, f64(rec, kOffFsoll), e);
    return FLB_TFZEI_LIN(style, x, y, f64(rec, kOffFber), rec + kOffTfLinref, e);
}

bool display_on() {
    uint8_t on = 0;
    FLB_MEN_FLG(int16_t{1}, on);
    return on != 0;
}

// The partial areas of the current area, the current one highlighted last.
void draw_current_parts(const State& s) {
    if (s.parts <= 0) return;
    const int16_t n = STB_INFO(s.parts, int16_t{7});
    const FlbDst none{};
    for (int32_t i = 1; i <= n; ++i) {
        if (i == s.part) continue;
        if (stop_pressed()) break;
        FLB_TFZEI(int16_t{0}, s.parts, i, none);
    }
    // Comes after the loop so that the highlight lies on top of its neighbours, and is drawn even
    // when a stop has ended the loop.
    if (s.part > 0) FLB_TFZEI(kHighlight, s.parts, s.part, none);
}

}  // namespace

void set_paint_hook(PaintHook hook) { g_hook = hook; }

// Erases the current area and draws it again in its area-wide hatch. With the display switched off
// it stays erased.
void redraw_current_on_close() {
    const State& s = state();
    if (s.file <= 0 || s.areas <= 0 || s.area <= 0) return;
    // A stop of an earlier drawing must not leave the area half erased.
    if (g_hook == nullptr) CAT_INI(int16_t{0});
    FLB_FLZEI(kErase, s.file, s.areas, s.area);
    if (display_on()) FLB_FLZEI(kAll, s.file, s.areas, s.area);
}

}  // namespace flaeche

using namespace flaeche;

// Writes the type into byte 3 of the caller's reference, and only if byte 2 is set and byte 3
// already holds 1 or 101; on an error the reference is unchanged.
int16_t FLB_LIN_STAT(const int16_t& type, uint8_t* line_ref) {
    if (type != 1 && type != 101) return -1;
    if (line_ref == nullptr || line_ref[2] == 0 || (line_ref[3] != 1 && line_ref[3] != 101)) return -2;
    line_ref[3] = static_cast<uint8_t>(type);
    return 0;
}

int16_t FLB_TFZEI_KREIS(const int16_t& style, const double& x, const double& y, const double& target,
                        const FlbDst& entry) {
    // Written as a negated comparison so that a NaN target is turned away together with zero and
    // negative ones.
    if (!(target > 0.0)) return 0;
    // The point buffer from the heap: without it nothing is drawn.
    const block::HeapBlock buffer(int64_t{2 * kMaxPoints} * int64_t{sizeof(double)});
    if (!buffer) return -2;
    double* const xy = buffer.get<double>();
    int32_t n = 0;
    const double r = std::sqrt(target / M_PI), tol = 0.1, a0 = 0.0, a1 = 2.0 * M_PI;
    // FLB_BOGEN writes at most limit points and reports too many as limit + 1, here 4092, without
    // touching the buffer. The test after the call catches that value, and the buffer of 4093
    // points leaves room above the limit.
    const int32_t limit = 4091;
    FLB_BOGEN(tol, x, y, r, a0, a1, xy, n, limit);
    if (n <= 2 || n >= 4092) return 0;
    const int16_t colour = style_colour(style, entry);
    set_colour(colour);
    outline(xy, n, colour);
    hatch(xy, n, colour, entry);
    return 0;
}

int16_t FLB_TFZEI_LIN(const int16_t& style, const double& x, const double& y, const double& area,
                      const uint8_t* line_ref, const FlbDst& entry) {
    // The point buffer and the line's work area from the heap: without
    // them nothing is drawn.
    const block::HeapBlock buffer(int64_t{2 * kMaxPoints} * int64_t{sizeof(double)});
    if (!buffer) return -2;
    const block::HeapBlock work(int64_t{sizeof(sitelib::LineWork)});
    if (!work) return -2;
    double* const xy = buffer.get<double>();
    // Paired with the call with -1 at the end. Both early returns lie before it, so the mode is
    // not left switched on.
    if (g_hook == nullptr) GR_POLMOD(int16_t{1});
    const int16_t colour = style_colour(style, entry);
    set_colour(colour);
    // A local copy, because FLB_LIN_STAT changes the reference it is given. A null reference
    // leaves zeros, which FLB_LIN_STAT rejects, and the triangle is drawn.
    uint8_t ref[4] = {};
    if (line_ref != nullptr) std::memcpy(ref, line_ref, 4);
    int32_t n = 0;
    const bool line = FLB_LIN_STAT(int16_t{101}, ref) == 0 && FLB_LIN_LES(int16_t{0}, ref, n, xy) == 0;
    if (!line) {
        triangle(x, y, area, xy);
        n = 4;
    }
    if (n > 2) hatch(xy, n, colour, entry);
    if (line)
        line_outline(ref, xy, n, *work.get<sitelib::LineWork>());
    else
        outline(xy, n, colour);
    if (g_hook == nullptr) GR_POLMOD(int16_t{-1});
    return 0;
}

int16_t FLB_TFZEI(const int16_t& mode, const int16_t& parts, const int16_t& entry, const FlbDst& dst) {
    if (parts < 1 || entry < 1) return -1;
    uint8_t rec[kRecLen] = {};
    const int16_t st = read_record(parts, entry, rec);
    if (st < 0) return st;
    return draw_record(mode, rec, dst, entry);
}

// Draws from a record in memory instead of a table entry. No entry number is known here, so the
// caller must supply the hatch angle in dst.
int16_t FLB_TFZEI_AKT(const int16_t& mode, const uint8_t* rec, const FlbDst& dst) {
    if (rec == nullptr) return -1;
    return draw_record(mode, rec, dst, 0);
}

int16_t FLB_TFZEI_ALLE(const int16_t& mode, const int16_t& parts, const FlbDst& dst) {
    if (parts < 1) return -1;
    const int16_t n = STB_INFO(parts, int16_t{7});
    if (n < 0) return n;
    int16_t st = 0;
    // Added partial areas are drawn first and subtracted ones second, so that a subtracted one
    // lies over the area it is taken from. A stop ends both passes with the last good status.
    for (const int16_t pass : {kAdded, kSubtracted}) {
        const int16_t m = static_cast<int16_t>(mode | pass);
        for (int32_t i = 1; i <= n; ++i) {
            if (stop_pressed()) return st;
            st = FLB_TFZEI(m, parts, i, dst);
            if (st < 0) return st;
        }
    }
    return st;
}

int16_t FLB_FLZEI(const int16_t& mode, const int16_t& file, const int16_t& areas, const int16_t& area) {
    if (file < 1 || areas < 1 || area < 1) return -1;
    uint8_t rec[kRecLen] = {};
    int16_t st = read_record(areas, area, rec);
    if (st < 0) return st;
    const int16_t key = i16(rec, kOffFlTfkey);
    if (key <= 0 || i16(rec, kOffFlIzei) <= 0) return 0;
    FlbDst e{};
    // With kAll one look, found by the area's code and angled by the area's number, covers all its
    // partial areas. Without it e stays zero and each partial area finds its own look.
    if ((mode & kAll) != 0) {
        FLB_DST_LES(int16_t{1}, i16(rec, kOffKode), e);
        FLB_SCHRAFWI(area, e.angle);
        if (e.colour == -1) return 0;
    }
    const int16_t parts = FLB_TFSTB_LES(int16_t{0}, file, key);
    if (parts < 1) return parts < 0 ? parts : int16_t{-2};
    st = FLB_TFZEI_ALLE(mode, parts, e);
    const int16_t c = STB_ZU(int16_t{0}, parts);
    // The table is closed even after a failed drawing; the drawing error then takes precedence
    // over an error of the close.
    return st < 0 ? st : (c < 0 ? c : int16_t{0});
}

void FLB_ZEI_ALL(const int16_t& mode) {
    if (mode != 0) return;
    State& s = state();
    if (!display_on()) {
        if (s.file <= 0 || s.areas <= 0) return;
        if (s.parts <= 0 && s.area > 0) FLB_FLZEI(int16_t{0}, s.file, s.areas, s.area);
        draw_current_parts(s);
        return;
    }
    // Remembers what was open before, so that only what is opened here gets closed and the state
    // ends as it began.
    const int16_t old_file = s.file, old_areas = s.areas;
    if (s.file <= 0) {
        const int16_t f = FLB_TBX_AUF(int16_t{0}, kFileName, kFileNameLen);
        s.file = f > 0 ? f : int16_t{0};
    }
    if (s.file > 0 && s.areas <= 0) {
        const int16_t a = FLB_FLSTB_LES(int16_t{0}, s.file);
        s.areas = a > 0 ? a : int16_t{0};
    }
    if (s.file > 0 && s.areas > 0) {
        const int16_t n = STB_INFO(s.areas, int16_t{7});
        // The current area is left out, since it follows with the separate looks of its partial
        // areas: from the file if no table is open, otherwise from the open table, which may hold
        // changes not yet stored.
        for (int32_t i = 1; i <= n; ++i)
            if (i != s.area) FLB_FLZEI(kAll, s.file, s.areas, i);
        if (s.area > 0 && s.parts <= 0) FLB_FLZEI(int16_t{0}, s.file, s.areas, s.area);
    }
    if (old_areas <= 0 && s.areas > 0)
        (void)STB_ZU(int16_t{0}, s.areas);  // a table in memory: its close stores nothing
    s.areas = old_areas;
    if (g_hook == nullptr) CAT_INI(int16_t{1});
    draw_current_parts(s);
    if (s.edit_table > 0 && s.edit_entry > 0) FLB_TFZEI(kHighlight, s.edit_table, s.edit_entry, FlbDst{});
    // Opened here only to draw: its close loses nothing.
    if (old_file <= 0 && s.file > 0) (void)FLB_TBX_ZU(int16_t{0}, s.file, kFileName, kFileNameLen);
    s.file = old_file;
}

// Mode 0 reports whether the display is on; mode 125 toggles it and leaves answer at 0.
// FLB_ZEICH_TAB is called only when the toggle switches on.
void FLB_ZEICH(const int16_t& mode, int16_t& answer) {
    answer = 0;
    if (mode == 0) {
        answer = display_on() ? 1 : 0;
    } else if (mode == 125) {
        uint8_t on = display_on() ? 0 : 1;
        FLB_MEN_FLG(int16_t{2}, on);
        if (on != 0) FLB_ZEICH_TAB(int16_t{0}, int16_t{1});
    }
}

void FLB_SCHRAFWI(const int16_t& entry, double& angle) {
    if (entry <= 0) {
        angle = M_PI / 2.0;
        return;
    }
    // Each entry turns the hatch on by 71.1 gon, wrapped at 400. The next line changes from
    // clockwise gon to counter-clockwise radians: entry 1 gives 28.9 gon or about 0.454, entry 2
    // gives -42.2 gon, about -0.663, which is lifted to 5.620.
    const double gon = std::fmod(71.1 * entry, 400.0);
    angle = M_PI * (100.0 - gon) / 200.0;
    if (angle < 0.0) angle += 2.0 * M_PI;
}

// Appends to the points already in xy, so several arcs can be chained through count.
void FLB_BOGEN(const double& tolerance, const double& xc, const double& yc, const double& r, const double& a0,
               const double& a1, double* xy, int32_t& count, const int32_t& limit) {
    if (xy == nullptr || count < 0 || !(r > 0.0)) return;
    // The chord may leave the arc by d, at most a hundredth of the radius. For r = 10 and
    // tolerance 0.1 the step is 2 * acos(0.99), about 0.283, and a full circle gets 22 segments
    // and 23 points.
    const double d = std::fmin(tolerance, r / 100.0);
    double step = 0.08;
    if (3.0 * d < r) step = std::fmin(2.0 * std::acos((r - d) / r), 1.0);
    // A tolerance of zero, or one lost in rounding against a huge radius, makes acos return 0; the
    // fixed step avoids a division by zero.
    if (!(step > 0.0)) step = 0.08;
    const double sweep = std::fabs(a1 - a0);
    const double steps = std::round(sweep / step);
    // 64-bit check before the point count can overflow.
    const int64_t n = steps < 1.0 ? 1 : (steps > 1e9 ? int64_t{1000000000} : static_cast<int64_t>(steps));
    if (int64_t{count} + n >= int64_t{limit}) {
        count = limit + 1;
        return;
    }
    const double delta = (a1 - a0) / static_cast<double>(n);
    const double c = std::cos(delta), s = std::sin(delta);
    double ux = std::cos(a0), uy = std::sin(a0);
    // Runs to n inclusive, since n segments need n + 1 points. The unit vector is turned by delta
    // each time instead of calling sine and cosine per point; nx holds the new x because uy still
    // needs the old one.
    for (int64_t k = 0; k <= n; ++k) {
        xy[2 * count] = xc + r * ux;
        xy[2 * count + 1] = yc + r * uy;
        ++count;
        const double nx = ux * c - uy * s;
        uy = ux * s + uy * c;
        ux = nx;
    }
}
