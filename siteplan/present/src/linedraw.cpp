// Lines of the site plan: the built-in drawer behind POLALL reads the line
// polygons in the view and draws them plainly, section by section with the
// colours and macro lines of their codes, or hatched, as the line
// representation asks; in state 2 the current line comes last, emphasised.
#include "sitelib/linedraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "sitelib/colours.h"
#include "sitelib/drawlayer.h"
#include "sitelib/files.h"
#include "sitelib/objdraw.h"
#include "sitelib/plotrep.h"
#include "sitelib/settings.h"
#include "velk/le.h"

namespace {

constexpr int16_t kLines = 1, kPolygons = 101;
// MDVERW answers the first when asked for the polygon file, PPOL_LES_WC the second when the
// reading loop has run out of lines; other negative reads count as errors.
constexpr int16_t kEndOfRedraw = -226, kEndOfRecords = -250;
// Start mode of the reading loop, 33; it relies on the window that MDB_MIMA has been given
// beforehand.
constexpr int16_t kFirstInView = 1 | 32;
constexpr int16_t kEmphasised = 2, kOtherCode = 7;
// Bits of the word from TDATEI in mode 0, which hold for the whole redraw. The flags of a single
// code from representation() also use 1 and 2 for macro line and hatching, but are a separate
// word: a line gets either one when both words ask for it.
constexpr int16_t kMacroBit = 1, kHatchBit = 2, kTableColourBit = 4;
// The stop request is polled on passes 1, 22, 43 and so on of the reading loop, skipped and faulty
// records included.
constexpr int kStopEvery = 21;

int16_t element_bits() {
    int16_t bits = 0;
    TDATEI(int16_t{0}, bits);
    return bits;
}

// Whether a line is drawn element by element through POLML_WC. Macro lines need that in any state,
// table colours just in states 1 and 2; with the table colour bit alone, state 0 draws the whole
// polygon in one go.
bool sections(int16_t bits, int16_t state) {
    return (bits & kMacroBit) != 0 || ((bits & kTableColourBit) != 0 && (state == 1 || state == kEmphasised));
}

// Low byte of the record's marks, which goes into the colour choice. File and record must be set
// in the header beforehand; without them, or when MDMARK fails, the line counts as unmarked.
uint8_t marks_of(const sitelib::PolygonHeader& header) {
    int16_t flags = 0;
    if (header.file <= 0 || header.record <= 0) return 0;
    if (MDMARK(int16_t{1}, header.file, header.record, flags) < 0) return 0;
    return static_cast<uint8_t>(flags & 0xFF);
}

int16_t current_line() {
    int16_t record = 0;
    P_ACT(int16_t{0}, record);
    return record;
}

int16_t active_layer() {
    int16_t layer = 0;
    LAG_ISCHI(int16_t{1}, layer);
    return layer;
}

// The stored count is held to 0..kPolygonBufferPoints, so a faulty header cannot lead the drawing
// past the point buffer, which has two doubles for each of these points.
int16_t point_count(const sitelib::PolygonHeader& h) {
    return std::clamp<int16_t>(h.point_count, 0, sitelib::kPolygonBufferPoints);
}

// The representation of a code from the active line lookup; its flags. The
// lookup is opened here: reading a .PLV file or making a group active leaves
// it closed, and a single line is drawn before any redraw.
int16_t representation(int16_t code, uint8_t* record) {
    int16_t bits = 0;
    const int16_t handle = TDATEI(int16_t{2}, bits);
    // Cleared before the handle is tested, so that a caller finds zeros rather than stack contents
    // when no lookup is open.
    std::memset(record, 0, sitelib::kLineRepresentationSize);
    if (handle <= 0) return 0;
    return LIN_DST_LES(int16_t{0}, handle, code, record);
}

// Points a..b (1-based polygon indexes) as one polyline.
void polyline(const double* points, int a, int b) {
    // Point i lies at points[2(i-1)] and the double after it: a = 3, b = 5 starts at points[4],
    // points[5] and ends at points[8], points[9]. Fewer than two points draw nothing.
    if (a < 1 || b <= a) return;
    GR_POLMOD(int16_t{1});
    LGR_POLYA(points[2 * (a - 1)], points[2 * (a - 1) + 1]);
    for (int i = a + 1; i <= b; ++i) LGR_POLYP(points[2 * (i - 1)], points[2 * (i - 1) + 1]);
    GR_POLMOD(int16_t{-1});
}

// What stays the same for all runs of one line, set up once by POLML_WC. line_code is the code of
// the line itself, against which draw_run compares the code of a run.
struct Run {
    int16_t state, layer, line_code;
    bool current, macros;
    uint8_t marks;
};

// One run of elements from..to (the run starts at the point of `from`).
void draw_run(const Run& r, sitelib::LineWork& work, const double* points, int16_t points_in, int from, int to,
              int16_t code, bool interruption = false) {
    // element_end holds 1-based point indexes, the last point of each element. With ends 1, 4, 6 a
    // run from 1 to 3 covers points 1 to 6, and a following run from 3 begins at point 6, so
    // neighbouring runs join. Ends outside the polygon read are refused here, before any point is
    // touched.
    const int a = work.element_end[from - 1], b = work.element_end[to - 1];
    if (a < 1 || b > points_in || b <= a) return;
    // Within the emphasised current line, sections with a code other than the line's own get a
    // fixed colour, which sets them apart from the rest of it.
    if (r.state == kEmphasised && r.current && code != r.line_code) {
        GRATTR(int16_t{-1}, int16_t{-1}, kOtherCode);
    } else {
        int16_t colour = 0;
        DSFARB(r.state, kLines, r.layer, code, r.marks, colour);
    }
    uint8_t rep[sitelib::kLineRepresentationSize];
    const int16_t flags = representation(code, rep);
    // An interruption is drawn dashed by its line style, never as a macro line.
    if ((flags & 1) != 0 && r.macros && !interruption) {
        double x0 = 0, y0 = 0;
        LGR_XYNULL(int16_t{1}, x0, y0);
        float f = 1.0f, c = 1.0f, s = 0.0f;
        TIN_TRAZ32(int16_t{0}, x0, y0, f, c, s);
        const float width = velk::get_f32(rep + 18), length = velk::get_f32(rep + 22);
        int16_t status = -1;  // left so when symbol lines are off
        const auto first = static_cast<int16_t>(from), last = static_cast<int16_t>(to);
        SYM_LINZ_WC(reinterpret_cast<const char*>(rep + 4), 8, first, last, length, width, work, points, status);
        // A macro line that could not be drawn (not defined, no or a faulty
        // VELK.LIN) must not make the line vanish: it is drawn plain.
        if (rep[30] != 0 || status != 0) polyline(points, a, b);
        return;
    }
    polyline(points, a, b);
}

}  // namespace

// A pen-up takes the place of a whole point and is recognised by its first coordinate. With five
// entries and a pen-up as the third, LGR_POLYN gets entries 1 and 2, then 4 and 5. A negative
// colour keeps the one already set, which the callers here use after DSFARB.
void POLZEI32(const double* points, const int16_t& count, const int16_t& colour) {
    if (count < 1 || points == nullptr) return;
    if (colour >= 0) GRATTR(int16_t{-1}, int16_t{-1}, colour);
    // Each stretch between pen-ups goes to the CAD core in one call.
    for (int32_t i = 0; i < count;) {
        if (points[2 * i] == sitelib::kPenUp) {
            LGR_POLYU();
            ++i;
            continue;
        }
        int32_t end = i + 1;
        while (end < count && points[2 * end] != sitelib::kPenUp) ++end;
        LGR_POLYN(points + 2 * i, end - i);
        i = end;
    }
    LGR_POLYU();
}

// Splits the line into runs of equal code and hands them to draw_run. The header must already
// carry file, record and code: marks, the test for the current line and the starting code come
// from it. The result is 1 even when nothing was drawn.
int16_t POLML_WC(const int16_t& state, const int16_t&, sitelib::LineWork& work, const sitelib::PolygonHeader& header,
                 const double* points, const int16_t& layer) {
    const int16_t count = std::clamp<int16_t>(work.element_count, 0, sitelib::kLineElements);
    const int16_t points_in = point_count(header);
    Run r{state, layer, header.code, false, (element_bits() & kMacroBit) != 0, marks_of(header)};
    r.current = state == kEmphasised && current_line() > 0 && current_line() == header.record;
    if (count < 2 || points == nullptr) return 1;
    // Element 1 merely gives the starting point, so the loop begins at 2. With five elements, line
    // code 10 and elements 4 and 5 of code 20, k = 4 draws 1 to 3 in code 10, and the call after
    // the loop draws 3 to 5 in code 20.
    int from = 1;
    int16_t run_code = header.code;
    for (int32_t k = 2; k <= count; ++k) {
        int16_t mode = 0, element = k;
        alignas(8) sitelib::ElementData d{};
        // An element whose data cannot be read stays in the run that is open, so the line gets no
        // gap there.
        if (PDEF_EDAT32(mode, work, element, d) != 0) continue;
        // An interruption closes the open run, is drawn as a run of its own from k-1 to k, and the
        // line goes on from k with its own code. The line style is set back to 0 straight after,
        // or the following runs would be dashed too.
        if (d.attribute == 1) {
            if (k - 1 > from) draw_run(r, work, points, points_in, from, k - 1, run_code);
            GRATTR(int16_t{-1}, int16_t{1}, int16_t{-1});
            draw_run(r, work, points, points_in, k - 1, k, d.code, true);
            GRATTR(int16_t{-1}, int16_t{0}, int16_t{-1});
            from = k;
            run_code = header.code;
            continue;
        }
        if (d.code != run_code) {
            if (k - 1 > from) draw_run(r, work, points, points_in, from, k - 1, run_code);
            // The new run starts at the end of the last element of the old one, not at k, as
            // otherwise element k would be missing.
            if (k - 1 > from) from = k - 1;
            run_code = d.code;
        }
    }
    if (count > from) draw_run(r, work, points, points_in, from, count, run_code);
    return 1;
}

// Hatches the area of a line if its code asks for it. Fewer than three points enclose no area.
void POLSC_WC(const int16_t& state, const int16_t&, const sitelib::LineWork&, const sitelib::PolygonHeader& header,
              const double* points, const int16_t& layer) {
    uint8_t rep[sitelib::kLineRepresentationSize];
    if ((representation(header.code, rep) & 2) == 0 || points == nullptr) return;
    const int16_t n = point_count(header);
    if (n < 3) return;
    int16_t colour = 0;
    DSFARB(state, kLines, layer, header.code, marks_of(header), colour);
    float scale = 0;
    int16_t status = 0;
    TXT_MASSTAB(int16_t{1}, scale, status);
    // The table value is scaled by a hundredth of the text scale: 5 at a scale of 200 gives a
    // spacing of 10.
    const float spacing = velk::get_f32(rep + 40) * scale / 100.0f;
    double angle = velk::get_f32(rep + 44);
    // With the value 2 the table angle, in radians, counts from the direction of the first polygon
    // side. atan2(de, dn) measures from the second axis towards the first, so de = 1, dn = 0 adds
    // a quarter turn. If the first two points coincide there is no direction, and no hatching is
    // drawn.
    if (velk::get_i16(rep + 36) == 2) {
        const double de = points[2] - points[0], dn = points[3] - points[1];
        if (de == 0.0 && dn == 0.0) return;
        angle += std::atan2(de, dn);
    }
    const int16_t kind = velk::get_i16(rep + 38) == 3 ? int16_t{3} : int16_t{0}, pen = 0;
    const auto c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    LGR_PSCHRA(kind, points, n, spacing, c, s, pen);
}

// Draws one line completely from data the caller has already read. Both record numbers are lent to
// this line while it is drawn and put back at the end, so an early return added in between would
// leave them changed.
void POLLI_WC(const int16_t& state, const int16_t& layer, const int16_t& line, sitelib::LineWork& work,
              sitelib::PolygonHeader& header, double* points, const int16_t& code) {
    const int16_t keep_work = work.record, keep_header = header.record;
    work.record = line;
    header.record = line;
    const int16_t bits = element_bits();
    bool drawn = false;
    if (sections(bits, state)) {
        const int16_t unused = 0;
        POLML_WC(state, unused, work, header, points, layer);
        // In state 0 the sections do not count as drawn, so the plain polygon follows as well.
        // LIN_ZEI_SCH keeps the same rule.
        drawn = state != 0;
    }
    if ((bits & kHatchBit) != 0) {
        const int16_t unused = 0;
        POLSC_WC(state, unused, work, header, points, layer);
    }
    if (!drawn) {
        int16_t colour = 0;
        // Chosen after the hatching, which sets a colour of its own.
        DSFARB(state, kLines, layer, code, marks_of(header), colour);
        const int16_t none = -1;
        POLZEI32(points, point_count(header), none);
    }
    work.record = keep_work;
    header.record = keep_header;
}

// Draws a single piece of the current line. State 1 takes the colour from the line's code, or from
// code -1 when no line is current; state 2 takes the emphasis colour, and others colour 0. The
// colour stays set afterwards.
void PLOTLIN32(const int16_t& width, const double& x1, const double& y1, const double& x2, const double& y2,
               const int16_t& state) {
    const int16_t line = current_line(), layer = active_layer();
    int16_t colour = 0;
    if (state == 1) {
        sitelib::LineWork work{};
        const int16_t code = line > 0 ? POL_KOD32(int16_t{0}, layer, line, work) : int16_t{-1};
        LPFARB(int16_t{1}, kLines, layer, int32_t{line}, code, colour);
    } else {
        GRATTR(int16_t{-1}, int16_t{-1}, state == kEmphasised ? sitelib::kColourEmphasis : int16_t{0});
    }
    // Widths above 1 are passed less one, so 3 becomes 2, and are set back to 0 after the line; 0
    // and 1 leave the attribute alone.
    if (width > 1) GRATTR(static_cast<int16_t>(width - 1), int16_t{-1}, int16_t{-1});
    LGR_LINIE(x1, y1, x2, y2);
    if (width > 1) GRATTR(int16_t{0}, int16_t{-1}, int16_t{-1});
}

// The same as PLOTLIN32 for single precision coordinates, with the two ends given to SPLOT one
// after the other. A change to the colour or width rules belongs in both.
void PLOTLIN(const int16_t& width, const float& x1, const float& y1, const float& x2, const float& y2,
             const int16_t& state) {
    const int16_t line = current_line(), layer = active_layer();
    int16_t colour = 0;
    if (state == 1) {
        sitelib::LineWork work{};
        const int16_t code = line > 0 ? POL_KOD32(int16_t{0}, layer, line, work) : int16_t{-1};
        LPFARB(int16_t{1}, kLines, layer, int32_t{line}, code, colour);
    } else {
        GRATTR(int16_t{-1}, int16_t{-1}, state == kEmphasised ? sitelib::kColourEmphasis : int16_t{0});
    }
    if (width > 1) GRATTR(static_cast<int16_t>(width - 1), int16_t{-1}, int16_t{-1});
    SPLOT(x1, y1, int16_t{0});
    SPLOT(x2, y2, int16_t{1});
    if (width > 1) GRATTR(int16_t{0}, int16_t{-1}, int16_t{-1});
}

void LIN_ZEI_SCH(const int16_t& state, int16_t& flag, int16_t& layer) {
    sitelib::note_drawn("POLALL", state, layer);
    GR_POLMOD(int16_t{1});
    flag = 1;
    // Ends the polyline mode begun above; every way out of the function has to pass through it.
    const auto done = [] { GR_POLMOD(int16_t{-1}); };
    int16_t l = layer;
    const uint8_t any = 0;
    const int16_t polygons = MDVERW(int16_t{2}, kPolygons, l, any);
    // A negative layer tells the caller that the redraw is at its end. Taking the absolute value
    // first keeps a layer that is already negative from turning positive again.
    if (polygons == kEndOfRedraw) layer = static_cast<int16_t>(-std::abs(layer));
    if (polygons <= 0) return done();
    const int32_t records = MDB_INFO(int16_t{1}, polygons);
    const int16_t bits = element_bits();
    // Sections and hatching need the line definitions besides the polygons. The second half
    // repeats the condition in sections(), so the two must be changed together, or POLML_WC would
    // run on a work area that was not filled.
    const bool definitions_needed = (bits & (kMacroBit | kHatchBit)) != 0 ||
                                    ((bits & kTableColourBit) != 0 && (state == 1 || state == kEmphasised));
    int16_t definitions = 0;
    if (definitions_needed) {
        int16_t dl = layer;
        definitions = MDVERW(int16_t{2}, kLines, dl, any);
        if (definitions <= 0) return done();
    }
    int16_t ignored = 0;
    TDATEI(int16_t{2}, ignored);
    int16_t status = 0;
    const bool table_colours = LPFRB(int16_t{0}, status) != 0;
    std::vector<double> points;
    std::vector<sitelib::LineWork> work_area;
    try {
        points.assign(2 * static_cast<size_t>(sitelib::kPolygonBufferPoints), 0.0);
        work_area.resize(1);
    } catch (const std::bad_alloc&) {
        return done();
    }
    sitelib::LineWork& work = work_area.front();
    double box[4];
    LGR_MIMA(box);
    MDB_MIMA(box[0], box[1], box[2], box[3]);
    // In state 2 the other lines, when drawn plainly, take the colours of state 1; the current
    // line is left out of the loop and drawn after it, so that it lies on top.
    const int16_t colours = state == kEmphasised ? int16_t{1} : state;
    const int16_t current = state == kEmphasised ? current_line() : int16_t{0};
    int16_t mode = kFirstInView;
    int32_t errors = 0, polled = 0;
    bool first = true;
    int16_t last_code = 0, last_flags = 0;
    for (;;) {
        // Stopping ends just this loop; the current line is still drawn below.
        if ((polled++ % kStopEvery) == 0 && CAT_STOP(int16_t{0}) != 0) break;
        int16_t record = 0, code = 0;
        sitelib::PolygonHeader header{};
        const int16_t st = PPOL_LES_WC(mode, polygons, record, header, points.data(), code);
        if (st == kEndOfRecords) break;
        if (st < 0) {
            // Bounds the loop if reading keeps failing: with 3 records the fourth error ends it.
            if (++errors > records) break;
            continue;
        }
        if (current > 0 && record == current) continue;
        // Needed before any drawing, since marks_of and POLML_WC look the line up through these
        // fields.
        header.file = polygons;
        header.record = record;
        header.code = code;
        if (definitions_needed) {
            int16_t m = 0, r = record, c = 0;
            if (PDEF_LES32(m, definitions, r, work, c) != 0) continue;
        }
        bool drawn = false;
        if (sections(bits, state)) {
            const int16_t unused = 0;
            POLML_WC(state, unused, work, header, points.data(), layer);
            drawn = state != 0;
        }
        if ((bits & kHatchBit) != 0) {
            const int16_t unused = 0;
            POLSC_WC(state, unused, work, header, points.data(), layer);
            first = true;  // the hatching set a colour of its own
        }
        if (drawn) continue;
        const int16_t flags = static_cast<int16_t>(marks_of(header));
        // The colour is looked up again just when what decides it changes: the code with table
        // colours, otherwise the marks. Codes 5, 5, 7 take two lookups if nothing is hatched.
        if (first || (table_colours ? code != last_code : flags != last_flags)) {
            int16_t colour = 0;
            DSFARB(colours, kLines, layer, code, static_cast<uint8_t>(flags), colour);
        }
        first = false;
        last_code = code;
        last_flags = flags;
        const int16_t none = -1;
        POLZEI32(points.data(), point_count(header), none);
    }
    if (current > 0) {
        int16_t m = 0, r = current, code = 0;
        sitelib::PolygonHeader header{};
        // Read again by its record number, since the buffers hold whichever line the loop read
        // last. If this or the definition fails, the current line is left out.
        if (PPOL_LES_WC(m, polygons, r, header, points.data(), code) == 0) {
            header.file = polygons;
            header.record = current;
            header.code = code;
            bool ok = true;
            if (definitions_needed) {
                int16_t dm = 0, dr = current, c = 0;
                ok = PDEF_LES32(dm, definitions, dr, work, c) == 0;
            }
            if (ok) POLLI_WC(kEmphasised, layer, current, work, header, points.data(), code);
        }
    }
    done();
}
