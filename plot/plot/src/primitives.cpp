// Writer primitives: pens, the clip window, the running extent, coordinate
// checks and the records of lines, circles, ellipses, symbols, groups,
// dimensions and the object's border polygon.
#include <algorithm>
#include <cmath>

#include "platform/memory.h"
#include "plot/plot.h"
#include "plot_state.h"
#include "plotfile/memarea.h"
#include "plotfile/objtable.h"
#include "plotfile_internal.h"
#include "velk/strutil.h"

namespace plot {
namespace {

// Turns drawing calls into byte records of the current plot object. The shape routines check the
// coordinates, drop what lies outside the clip window, widen the running extent and hand a Record
// to append. They share g_state: pen, line type, window, extent and the last plotted point. Order
// matters, because a draw in PPLOT starts where the previous PPLOT call ended, and pen, line type
// and window apply from the moment they are set.
State g_state;
PrimitiveObserver g_observer = nullptr;

// The observer is the tests' own code: what it asks is not the routine's,
// and a failure walk neither counts nor refuses it.
void tell(const Primitive& p) {
    if (g_observer == nullptr) return;
    const plat::OutsideLibraries outside;
    g_observer(p);
}

std::string routine_name(const char* routine, int32_t routine_len) { return velk::field_string(routine, routine_len); }

// NaN, infinity and subnormal numbers fail here. Zero has a class of its own and has to be let
// through explicitly.
bool usable(float v) {
    const int c = std::fpclassify(v);
    return c == FP_NORMAL || c == FP_ZERO;
}

// Moves the end point p of a segment onto the window edge it crosses;
// false when the crossing lies beside the window.
bool onto_window(float& px, float& py, int16_t code, float dx, float dy) {
    const float* w = g_state.window;
    const auto in_y = [&](float y) { return y >= w[1] && y <= w[3]; };
    const auto in_x = [&](float x) { return x >= w[0] && x <= w[2]; };
    // The code bits are those of clip_code: 1 left, 2 right, 4 below, 8 above. With the window 0,0
    // to 10,10, a start at (-5,-2) has code 5; at slope 1 it meets the left edge at y = -2 + 5 = 3
    // and becomes (0,3). The dx test keeps a vertical segment from dividing by zero.
    if ((code & 1) && dx != 0) {
        const float y = py + (w[0] - px) * (dy / dx);
        if (in_y(y)) {
            px = w[0];
            py = y;
            return true;
        }
    }
    if ((code & 2) && dx != 0) {
        const float y = py + (w[2] - px) * (dy / dx);
        if (in_y(y)) {
            px = w[2];
            py = y;
            return true;
        }
    }
    // A point beyond a corner has two bits set, so a miss on the side edge still leaves this edge
    // to try. With the same window and slope, (-2,-5) would meet the left edge at y = -3, outside,
    // and then meets the lower edge at x = 3.
    if ((code & 4) && dy != 0) {
        const float x = px + (w[1] - py) * (dx / dy);
        if (in_x(x)) {
            px = x;
            py = w[1];
            return true;
        }
    }
    if ((code & 8) && dy != 0) {
        const float x = px + (w[3] - py) * (dx / dy);
        if (in_x(x)) {
            px = x;
            py = w[3];
            return true;
        }
    }
    return false;
}

// Clips the segment S-E to the window; false when nothing of it is visible.
bool clip_segment(float& sx, float& sy, int16_t cs, float& ex, float& ey, int16_t ce) {
    // The window is a rectangle, so a segment with both ends inside cannot leave it in between.
    if (cs == 0 && ce == 0) return true;
    // A shared bit puts both ends beyond the same edge, and with them the whole segment. Codes
    // without a shared bit prove nothing yet: the segment may cross the window or pass a corner.
    if ((cs & ce) != 0) return false;
    // Taken before either end moves, so that both cuts use the slope of the uncut segment.
    const float dx = ex - sx, dy = ey - sy;
    if (cs != 0 && !onto_window(sx, sy, cs, dx, dy)) return false;
    if (ce != 0 && !onto_window(ex, ey, ce, dx, dy)) return false;
    return true;
}

// Moves widen the extent as well as draws, so the start of a line counts even though nothing is
// drawn up to it.
int16_t line_record(bool draw, float x, float y) {
    Record r(draw ? 0x11 : 0x10);
    r.byte(g_state.pen).byte(g_state.line_type).real(x).real(y);
    const int16_t rc = append(r);
    widen(x, y);
    return rc;
}

}  // namespace

State& state() { return g_state; }

void reset_state() {
    g_state = State{};
    // State{} leaves the character arrays zeroed, while names are kept padded with blanks, so the
    // three fields are filled by hand.
    std::memset(g_state.file, ' ', 8);
    std::memset(g_state.plot_name, ' ', 8);
    std::memset(g_state.first, ' ', 8);
}

void set_primitive_observer(PrimitiveObserver fn) { g_observer = fn; }

// The call gets the bytes alone, without r.n, so the fields a caller adds must match the layout
// that belongs to the type byte. The position is a local whose value is dropped.
int16_t append(const Record& r) {
    int32_t position = 0;
    return MEM_SATZ_SHR(int16_t{3}, position, r.b);
}

// Clamped before narrowing, since a plain cast would wrap: 2.5 is stored as 250, while 400 gives
// 40000 and is held at 32767.
int16_t size_word(double v) { return static_cast<int16_t>(std::clamp(std::lround(v * 100.0), -32768L, 32767L)); }
// 1.0 becomes 16384, so the word covers -2 to just under 2 and a unit direction fits with room to
// spare.
int16_t direction_word(double v) { return static_cast<int16_t>(std::clamp(std::lround(v * 16384.0), -32768L, 32767L)); }

void widen(float x, float y) {
    // While recording is off the box was given from outside, and drawing must not change it.
    if (!g_state.recording) return;
    float* e = g_state.extent;
    e[0] = std::min(e[0], x);
    e[1] = std::min(e[1], y);
    e[2] = std::max(e[2], x);
    e[3] = std::max(e[3], y);
}

void widen_square(float x, float y, float r) {
    widen(x - r, y - r);
    widen(x + r, y + r);
}

// The box is inverted, with its minimum above its maximum, so the first point that widen takes
// sets all four sides.
void set_extent_empty() {
    g_state.extent[0] = g_state.extent[1] = 1e10f;
    g_state.extent[2] = g_state.extent[3] = -1e10f;
}

// The comparisons are strict, so a point on the edge counts as inside. With the window 0,0 to
// 10,10, the point (-1,12) gives 1 | 8 = 9. The window corners are taken as minimum and maximum
// without sorting.
int16_t clip_code(float x, float y) {
    if (!g_state.clipping) return 0;
    const float* w = g_state.window;
    int16_t c = 0;
    if (x < w[0]) c |= 1;
    if (x > w[2]) c |= 2;
    if (y < w[1]) c |= 4;
    if (y > w[3]) c |= 8;
    return c;
}

// Blanks are skipped and do not count towards the eight, so "A B" becomes "AB" and six blanks.
// Reading ends at name_len, at a NUL or after eight kept characters.
std::string object_name(const char* name, int32_t name_len) {
    std::string out;
    for (int32_t i = 0; i < name_len && name[i] != '\0' && out.size() < 8; ++i)
        if (name[i] != ' ') out += name[i];
    // Upper case of the system's code page, umlauts included.
    GROSS(out.data(), static_cast<int32_t>(out.size()), static_cast<int16_t>(out.size()));
    // Callers pass data() on with a fixed length of 8, so even an empty name must come out eight
    // long.
    out.resize(8, ' ');
    return out;
}

// Reads the entry, changes the box and the graphic flag and writes it back, so its other fields
// survive. An object number of 0 or less, or an entry that cannot be read, leaves the table as it
// is.
void store_extent(int16_t object) {
    PltObject o{};
    if (object <= 0 || PLT_OBJ_SATZ(int16_t{0}, object, o) != 0) return;
    std::memcpy(o.box, g_state.extent, sizeof o.box);
    o.graphic = g_state.recording ? 1 : 0;
    PLT_OBJ_SATZ(int16_t{1}, object, o);
}

}  // namespace plot

using namespace plot;

// The return value is the argument, not the pen in force: 300 comes back as 300 while the old pen
// stays. Pen 0 is accepted here, whereas PLG_STF starts at 1.
int16_t PSTIFT(const int16_t& pen) {
    if (pen >= 0 && pen <= 255) g_state.pen = pen;
    return pen;
}

// Mode 0 asks for the pen and ignores the argument; a positive mode sets it. A negative mode or a
// pen outside 1 to 255 gives -1 and changes nothing.
int16_t PLG_STF(const int16_t& mode, const int16_t& pen) {
    if (mode == 0) return g_state.pen;
    if (mode < 0 || pen < 1 || pen > 255) return -1;
    g_state.pen = pen;
    return 0;
}

int16_t PSTRI(const int16_t& line_type) {
    g_state.line_type = line_type;
    return line_type;
}

int16_t PLG_STR(const int16_t& mode, const int16_t& line_type) {
    if (mode == 0) return g_state.line_type;
    if (mode < 0) return -1;
    g_state.line_type = line_type;
    return 0;
}

// Modes 0 and 10 set the window and switch clipping on, 2 switches it on again with the stored
// window, 1 switches it off, and 3 hands the window back through the references. The lower left
// corner must come first, because clip_code does not sort the corners.
void PAUSNI(const int16_t& mode, float& x1, float& y1, float& x2, float& y2) {
    float* w = g_state.window;
    switch (mode) {
        case 0:
        case 10:
            w[0] = x1;
            w[1] = y1;
            w[2] = x2;
            w[3] = y2;
            g_state.clipping = true;
            if (mode == 10) {
                // The window itself becomes the object's box, and with recording off the points
                // drawn afterwards leave it alone.
                std::copy(w, w + 4, g_state.extent);
                g_state.recording = false;
            }
            break;
        case 2: g_state.clipping = true; break;
        case 1:
            g_state.clipping = false;
            // Modes 0 and 2 do not touch recording, so a box fixed by mode 10 stays fixed through
            // them until mode 1.
            g_state.recording = true;
            break;
        case 3:
            x1 = w[0];
            y1 = w[1];
            x2 = w[2];
            y2 = w[3];
            break;
        default: break;
    }
}

void PXYMIA(const float& x, const float& y) { widen(x, y); }

// If no point has widened the extent since it was emptied, the corners come back inverted, 1e10
// and -1e10.
void PGOMIA(float& x1, float& y1, float& x2, float& y2) {
    x1 = g_state.extent[0];
    y1 = g_state.extent[1];
    x2 = g_state.extent[2];
    y2 = g_state.extent[3];
}

int16_t KPSEKT(const float& x, const float& y) { return clip_code(x, y); }

int16_t KPASEK(const float& x, const float& y, float& distance) {
    const int16_t c = clip_code(x, y);
    // For a point inside, distance keeps whatever the caller had in it.
    if (c == 0) return 0;
    const float* w = g_state.window;
    const float dx = (c & 1) ? w[0] - x : (c & 2) ? x - w[2] : 0.0f;
    const float dy = (c & 4) ? w[1] - y : (c & 8) ? y - w[3] : 0.0f;
    // Beside an edge the distance is the straight gap, beyond a corner the diagonal: with the
    // window 0,0 to 10,10, the point (-3,14) has gaps 3 and 4 and so the distance 5.
    distance = dx != 0 && dy != 0 ? std::hypot(dx, dy) : dx != 0 ? dx : dy;
    return c;
}

// Tests the square around the circle, so 0 means surely outside but 1 only possibly visible. With
// the window 0,0 to 10,10, radius 1 around (-0.9,-0.9) gives 1, although the circle misses the
// corner.
int16_t LPKAUS(const float& x, const float& y, const float& radius) {
    if (!g_state.clipping) return 1;
    const float* w = g_state.window;
    if (x + radius < w[0] || y + radius < w[1] || x - radius > w[2] || y - radius > w[3]) return 0;
    return 1;
}

// Bad values are logged and replaced by 0 in place, and drawing goes on with them. The callers
// here pass local copies, since their own arguments are const. The result 1 means something was
// replaced.
int16_t PCHK_KOORD(float& x, float& y, const char* routine, int32_t routine_len) {
    int16_t replaced = 0;
    const std::string name = routine_name(routine, routine_len);
    const auto check = [&](float& v, char axis) {
        if (!usable(v)) {
            plotfile::protocol({" *** ", name, ": REAL-Fehler:", std::string_view(&axis, 1), " unzul\x84ssig"});
            v = 0;
            replaced = 1;
        } else if (v > 0 && v < 1e-10f) {
            plotfile::protocol({" *** ", name, ": REAL-Fehler:", std::string_view(&axis, 1), " <1E-10"});
            v = 0;
            replaced = 1;
        }
    };
    check(x, 'X');
    check(y, 'Y');
    return replaced;
}

// Returns 1 for a usable direction, the reverse of PCHK_KOORD, where 1 reports a replacement. The
// length is not tested, so (0.5,0.5) passes; both components near zero, one beyond 1.0001 or a NaN
// are refused.
int16_t PCHK_RICHT(const float& cosine, const float& sine, const char* routine, int32_t routine_len) {
    const float c = std::fabs(cosine), s = std::fabs(sine);
    if (c <= 1.0001f && s <= 1.0001f && (c >= 1e-4f || s >= 1e-4f)) return 1;
    plotfile::protocol({" *** ", routine_name(routine, routine_len), ": Richtungsangabe unzul\x84ssig"});
    return 0;
}

// Bit 0 of flags lets a negative factor count by its size: -2 passes with the bit and is refused
// without it.
int16_t PCHK_FAKT(const int16_t& flags, const float& factor, const char* routine, int32_t routine_len) {
    const float f = (flags & 1) ? std::fabs(factor) : factor;
    if (f > 1e-4f) return 1;
    plotfile::protocol({" *** ", routine_name(routine, routine_len), ": Faktor unzul\x84ssig"});
    return 0;
}

// Returns 0 for a point inside the window, its clip code (1 to 15) for one outside, and a negative
// status when a record could not be stored. A positive result is no failure, since the visible
// part of the line may have been written.
int16_t PPLOT(const float& x_in, const float& y_in, const int16_t& mode) {
    tell({'P', {x_in, y_in, 0, 0, 0, 0, 0, 0}, mode});
    float x = x_in, y = y_in;
    PCHK_KOORD(x, y, "PPLOT", 5);
    const bool draw = mode > 0;
    const int16_t code = clip_code(x, y);
    // Keeps the requested point and its own code, not the clipped end, so the next segment starts
    // from the true position and has the right slope.
    const auto remember = [&] {
        g_state.last_x = x;
        g_state.last_y = y;
        g_state.last_code = code;
    };
    float ex = x, ey = y;
    if (g_state.clipping) {
        if (!draw) {
            // A move to a point outside writes nothing. The next draw that enters the window
            // writes its own move.
            if (code != 0) {
                remember();
                return code;
            }
        } else {
            float sx = g_state.last_x, sy = g_state.last_y;
            const int16_t cs = g_state.last_code;
            if (!clip_segment(sx, sy, cs, ex, ey, code)) {
                remember();
                return code;
            }
            // The line enters from outside, so the plot's position must first be brought to the
            // entry point. With the window 0,0 to 10,10, a draw from (-5,5) to (5,5) is stored as
            // a move to (0,5) and a draw to (5,5).
            if (cs != 0) {
                if (const int16_t rc = line_record(false, sx, sy); rc < 0) {
                    remember();
                    return rc;
                }
            }
        }
    }
    // A record that cannot be stored is its status, never the clip code of
    // a point that is not in the plot.
    const int16_t rc = line_record(draw, ex, ey);
    remember();
    return rc < 0 ? rc : code;
}

// The circle is not cut at the window: once its square touches the window it is written whole. One
// that is out of sight returns 0, the same as success.
int16_t PVKREI(const float& x_in, const float& y_in, const float& radius) {
    float x = x_in, y = y_in;
    PCHK_KOORD(x, y, "PVKREI", 6);
    if (LPKAUS(x, y, radius) == 0) return 0;
    widen_square(x, y, radius);
    Record r(0x20);
    r.byte(g_state.pen).byte(g_state.line_type).real(x).real(y).real(radius);
    return append(r);
}

int16_t PKREIS(const float& x_in, const float& y_in, const float& radius, const float& angle1, const float& angle2) {
    tell({'K', {x_in, y_in, radius, angle1, angle2, 0, 0, 0}, 0});
    float x = x_in, y = y_in;
    PCHK_KOORD(x, y, "PKREIS", 6);
    if (LPKAUS(x, y, radius) == 0) return 0;
    // Equal angles stand for the full circle, whose extent is simply its square.
    if (angle1 == angle2) {
        widen_square(x, y, radius);
    } else {
        double start = std::min(angle1, angle2), end = std::max(angle1, angle2);
        // The loop below runs from 0 to two full turns, so a negative start is shifted up by one.
        // An arc from -1 to 1 becomes about 5.28 to 7.28 and takes in k = 4, the rightmost point.
        if (start < 0) {
            start += 2 * M_PI;
            end += 2 * M_PI;
        }
        // The quadrant points inside the arc and its two ends.
        int16_t all = 0xf;
        const auto test = [&](double a) {
            const float px = static_cast<float>(x + radius * std::cos(a));
            const float py = static_cast<float>(y + radius * std::sin(a));
            widen(px, py);
            // A bit survives only if every tested point lies beyond that edge. These points span
            // the arc's bounding box, so a surviving bit means that the whole arc is out of sight.
            all &= clip_code(px, py);
        };
        for (int k = 0; k <= 8; ++k) {
            const double a = k * M_PI / 2;
            if (a >= start && a <= end) test(a);
        }
        test(angle1);
        test(angle2);
        if (all != 0) return 0;
    }
    Record r(0x21);
    r.byte(g_state.pen).byte(g_state.line_type).real(x).real(y).real(radius).real(angle1).real(angle2);
    return append(r);
}

int16_t PELIPS(const float& x_in, const float& y_in, const float& a, const float& b, const float& cosine,
               const float& sine, const float& angle1, const float& angle2) {
    tell({'E', {x_in, y_in, a, b, cosine, sine, angle1, angle2}, 0});
    float x = x_in, y = y_in;
    PCHK_KOORD(x, y, "PELIPS", 6);
    // A square with the larger half-axis covers the ellipse at any rotation. The angles are not
    // considered, so a partial ellipse widens the extent as much as a full one.
    const float r = std::max(std::fabs(a), std::fabs(b));
    if (LPKAUS(x, y, r) == 0) return 0;
    widen_square(x, y, r);
    Record rec(0x22);
    // The first five reals follow the order of the 0x21 arc record, with a in the place of the
    // radius; b and the direction come after them.
    rec.byte(g_state.pen).byte(g_state.line_type).real(x).real(y).real(a).real(angle1).real(angle2).real(b);
    rec.real(cosine).real(sine);
    return append(rec);
}

int16_t PSYMB(const int16_t& symbol, const float& x_in, const float& y_in, const float& size, const float& cosine,
              const float& sine) {
    float x = x_in, y = y_in;
    PCHK_KOORD(x, y, "PSYMB", 5);
    // The symbol's real size is not known here, so ten times its size serves as a generous radius
    // for the visibility test. The extent takes in the anchor alone.
    if (LPKAUS(x, y, 10 * std::fabs(size)) == 0) return 0;
    widen(x, y);
    // The comparison is exact: the short record 0x50 has no direction, so the slightest rotation
    // needs 0x51.
    const bool plain = cosine == 1.0f && sine == 0.0f;
    Record r(plain ? 0x50 : 0x51);
    r.byte(g_state.pen).byte(g_state.line_type).word(symbol).word(size_word(size)).real(x).real(y);
    if (!plain) r.word(direction_word(cosine)).word(direction_word(sine));
    return append(r);
}

int16_t PSYMB2(const int16_t& symbol, const float& x_in, const float& y_in, const float& x_size, const float& y_size,
               const float& cosine, const float& sine) {
    float x = x_in, y = y_in;
    PCHK_KOORD(x, y, "PSYMB2", 6);
    if (LPKAUS(x, y, 10 * std::fabs(std::max(x_size, y_size))) == 0) return 0;
    widen(x, y);
    Record r(0x52);
    r.byte(g_state.pen).byte(g_state.line_type).word(symbol).word(size_word(x_size)).real(x).real(y);
    r.word(direction_word(cosine)).word(direction_word(sine)).word(size_word(y_size));
    return append(r);
}

// Mode 0 opens a group and mode 9 closes it, as PTEXTD does around its lines. Other modes write
// nothing and return 0.
int16_t PGRUPP(const int16_t& mode) {
    if (mode == 0) return append(Record(0xa0));
    if (mode == 9) return append(Record(0xaf));
    return 0;
}

int16_t PBEMAS(const int16_t& /*unused*/, const float& r2, const float& r3, const float& r4, const float& r5,
               const int16_t& b6, const float& r7, const int16_t& w8, const float& r9, const int16_t& b10,
               const float& r11, const float& r12, const int16_t& b13, const char* text14, int32_t text14_len,
               const char* text15, int32_t text15_len, const float& r16, const float& r17) {
    Record r(0x70);
    // The field order is not the parameter order: r17 goes before r16, and r2 to r5 come last. The
    // parameter names give the position in the call. The record comes to 63 bytes of the 132
    // available.
    r.byte(g_state.pen).byte(b6).real(r7).real(r17).real(r16).word(w8).real(r9).byte(b10).real(r11).real(r12);
    r.byte(b13).text(std::string_view(text14, static_cast<size_t>(std::max(text14_len, 0))), 8);
    r.text(std::string_view(text15, static_cast<size_t>(std::max(text15_len, 0))), 8);
    r.real(r2).real(r3).real(r4).real(r5);
    return append(r);
}

int16_t PBMPKT(const int16_t& mode, const float* x, const float* y, const float* value, const int16_t* flag,
               const float* offset_x, const float* offset_y, int16_t& n) {
    // A counting pass: it writes no records, widens the extent by the visible points and replaces
    // n by their number. The other modes neither clip nor widen.
    if (mode == 1000) {
        int16_t visible = 0;
        for (int16_t i = 0; i < n; ++i) {
            if (clip_code(x[i], y[i]) != 0) continue;
            ++visible;
            widen(x[i], y[i]);
        }
        n = visible;
        return visible;
    }
    // Mode 0 writes the first point at most, and none when n is 0.
    const int16_t count = mode == 0 ? std::min<int16_t>(n, 1) : n;
    for (int16_t i = 0; i < count; ++i) {
        const bool offset = offset_x[i] != 0 || offset_y[i] != 0;
        Record r(offset ? 0x72 : 0x71);
        r.real(x[i]).real(y[i]).real(value[i]).byte(flag[i]);
        if (offset) r.real(offset_x[i]).real(offset_y[i]);
        const int16_t rc = append(r);
        // Stops at the first record that fails; nothing here takes back those already written.
        if (rc < 0) return rc;
    }
    return 1;
}

// Puts the border polygon at the head of the object, replacing one that is already there.
// Positions count bytes from 1, and a begin record 0xb0 is one byte long, so the points start at
// 2.
int16_t POBRPG(const float* x, const float* y, const int16_t& n) {
    uint8_t rec[plotfile::kMaxRecord + 1] = {};
    int32_t position = 1;
    const int16_t first = MEM_SATZ_LES(int16_t{1}, position, rec);
    if (first < 0) return first;
    int32_t at = 1;
    if (rec[0] == 0xb0) {
        // The old polygon's points and end go; its begin record stays.
        at = 2;
        for (;;) {
            // A copy, because the call takes the position by name and at must still point to the
            // record to delete. Since at does not move, each round reads what has come up into the
            // gap.
            int32_t p = at;
            if (MEM_SATZ_LES(int16_t{0}, p, rec) < 0 || (rec[0] != 0xb8 && rec[0] != 0xbf)) break;
            const bool end = rec[0] == 0xbf;
            if (MEM_SATZ_LOE(at) != 0) return -9;
            // Stopping at the end record 0xbf keeps the loop away from whatever follows the old
            // polygon.
            if (end) break;
        }
    } else {
        Record begin(0xb0);
        if (int16_t rc = MEM_SATZ_SHR(int16_t{1}, at, begin.b); rc != 0) return rc;
        at += 1;
    }
    const auto insert = [&](const Record& r) {
        const int16_t rc = MEM_SATZ_SHR(int16_t{1}, at, r.b);
        // Moving on by the record's length keeps the points in order; with a fixed position they
        // would end up reversed.
        if (rc == 0) at += r.n;
        return rc;
    };
    Record head(0xb8);
    // The first 0xb8 record is no point: x holds the mark 1e10 and y the number of 0xb8 records
    // including this one, 5 for n = 4.
    head.real(1e10f).real(static_cast<float>(n + 1));
    if (int16_t rc = insert(head); rc != 0) return rc;
    for (int16_t i = 0; i < n; ++i) {
        Record p(0xb8);
        p.real(x[i]).real(y[i]);
        if (int16_t rc = insert(p); rc != 0) return rc;
    }
    return insert(Record(0xbf));
}

namespace plotfile {

// The polyline of the scan-line engine is written as moves and draws of
// the current object, clipped by the clip window.
void hook_polyline_point(const float& x, const float& y, const int16_t& pen) { PPLOT(x, y, pen); }
int16_t hook_clip_code(float x, float y) { return KPSEKT(x, y); }

}  // namespace plotfile
