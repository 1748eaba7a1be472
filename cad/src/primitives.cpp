// Drawing primitives in graphic coordinates: segments clipped to the view
// and joined into polylines while a buffered section is open, point marks,
// arcs, rectangles, the stroke font and the small pixel font.
//
// The polyline buffer only ever holds pixels of visible pieces; it is drawn
// when a section closes, the attributes change, the path jumps, or 1000
// points are reached (the next piece then starts at the last segment's
// start, so the line stays unbroken). A segment that stays on one pixel
// adds no point, as the toolkit would draw nothing for it, but still counts
// toward the 1000, so the pieces (and their dash patterns) break where they
// always did.
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "gfxkit/draw.h"
#include "internal.h"

using cad::st;

namespace cad {
namespace {

// One run of joined segments waiting to be drawn, all with the same attributes. Each segment adds
// at most one point after the first, so count never exceeds segments + 1. write_segment adds to a
// run only while segments + 1 is below kPolylinePoints, which keeps every write inside points.
// Zero segments means the buffer is empty, and its points and attributes are then not read.
struct Buffer {
    uint8_t attr[4] = {};
    int16_t count = 0;     // points held
    int16_t segments = 0;  // segments written, those on one pixel too
    int32_t points[2 * kPolylinePoints] = {};
};

Buffer g_buf;
int16_t g_segments = 0;  // segments drawn since the last move
// Null while nobody observes the drawing; recorded then returns at once.
DrawRecorder g_recorder = nullptr;

// The recorder is the tests' observer: memory refused to it is not the
// drawing's failure, and it must not end the drawing routine.
void recorded(char kind, const int32_t* points, int count, const uint8_t* attr) noexcept {
    if (g_recorder == nullptr) return;
    // Only a refused allocation is swallowed here. Since the function is noexcept, any other
    // exception thrown by a recorder ends the program.
    try {
        g_recorder(kind, points, count, attr);
    } catch (const std::bad_alloc&) {}
}

// A value no visible pixel has: the next collected piece starts a new run.
constexpr int16_t kNoPoint = INT16_MIN;
// Upper bound on the segments SKREIS draws for one arc, so a huge angle span still ends and its
// count fits an int32_t.
constexpr int32_t kMaxArcSegments = 1000000;

GfxLineAttr line_attr(const uint8_t a[4]) { return GfxLineAttr{a[0], a[1], a[2], a[3]}; }

// Draws a single segment at once, past the polyline buffer. Lines still waiting in the buffer
// therefore reach the toolkit after it.
void draw_line(int32_t ax, int32_t ay, int32_t bx, int32_t by, const uint8_t attr[4]) {
    const int32_t p[4] = {ax, ay, bx, by};
    recorded('P', p, 2, attr);
    const GfxLineAttr a = line_attr(attr);
    const int16_t device = st().view.device;
    c_GFXKIT_LINE(ax, ay, bx, by, &a, &device);
}

// Segment writer: straight to the toolkit outside a buffered section, else
// into the polyline buffer.
void write_segment(int16_t polmod, int32_t ax, int32_t ay, int32_t bx, int32_t by, const uint8_t attr[4]) {
    if (polmod <= 0) {
        draw_line(ax, ay, bx, by, attr);
        return;
    }
    // The new segment joins the run only if it starts on the run's last pixel, leaves the run
    // below the limit and has the same four attribute bytes. The test for segments comes first
    // because count - 1 would be a negative index in an empty buffer.
    Buffer& b = g_buf;
    if (b.segments > 0 && b.points[2 * (b.count - 1)] == ax && b.points[2 * (b.count - 1) + 1] == ay &&
        b.segments + 1 < kPolylinePoints && std::memcmp(b.attr, attr, 4) == 0) {
        // Counted before the one-pixel test, so a segment without extent uses up a place in the
        // run although it adds no point.
        ++b.segments;
        if (bx == ax && by == ay) return;
        b.points[2 * b.count] = bx;
        b.points[2 * b.count + 1] = by;
        ++b.count;
        return;
    }
    flush_polyline();
    std::memcpy(b.attr, attr, 4);
    // The first segment after a move arrives with bit 0x80 set in attr[1]. The stored copy never
    // has that bit, so such a segment fails the comparison above and starts a new run, even where
    // it begins on the old run's last pixel. The segments that follow come without the bit and can
    // match.
    b.attr[1] &= 0x7F;
    b.points[0] = ax, b.points[1] = ay, b.points[2] = bx, b.points[3] = by;
    // A run that starts on one pixel holds one point, so the next segment's end goes to index 1.
    // If nothing follows, flush_polyline doubles the point.
    b.count = bx == ax && by == ay ? 1 : 2;
    b.segments = 1;
}

// Appends a drawn piece to the polygon collection of GRZBUF.
void collect(int16_t ax, int16_t ay, int16_t bx, int16_t by) {
    // Each run is a header entry followed by its points, and the header's X holds the number of
    // points without the header. A first piece (10,10) to (20,10) writes three entries and the
    // count 3 - 0 - 1 = 2; a piece going on from (20,10) adds one entry and makes it 3. The ring
    // lists of polyclip.h differ: there the header's Y counts, and it includes the header.
    Collection& c = st().coll;
    const auto put = [&c](int32_t x, int32_t y) {
        c.entries[static_cast<size_t>(2 * c.n)] = x;
        c.entries[static_cast<size_t>(2 * c.n + 1)] = y;
        ++c.n;
    };
    const bool continues = c.n > 0 && c.last_x == ax && c.last_y == ay;
    if (!continues) {
        // A new run needs room for its header and two points. A piece that does not fit is dropped
        // before anything is written, so the header count and the last point still describe what
        // is stored.
        if (c.n + 3 > kCollectionEntries) return;
        c.h = c.n;
        put(0, 0);
        put(ax, ay);
    } else if (c.n + 1 > kCollectionEntries) {
        return;
    }
    put(bx, by);
    // Rewritten after every piece, so the list is complete at any moment and needs no closing
    // step.
    c.entries[static_cast<size_t>(2 * c.h)] = c.n - c.h - 1;
    c.last_x = bx;
    c.last_y = by;
}

}  // namespace

// Draws the waiting run, if there is one, and leaves the buffer empty. Calling it with nothing
// buffered does no harm, so callers need not check first.
void flush_polyline() {
    Buffer& b = g_buf;
    if (b.segments > 0) {
        // A piece wholly on one pixel is still drawn, as its one pixel.
        if (b.count == 1) b.points[2] = b.points[0], b.points[3] = b.points[1], b.count = 2;
        draw_polyline(b.points, b.count, b.attr, 0);
    }
    b.count = 0;
    b.segments = 0;
}

// Lends the buffer's point array, with room for kPolylinePoints points, to the caller. The flush
// comes first because the caller's writes would overwrite waiting points. What the caller puts
// there lasts only until the next buffered segment, so it has to be used before more lines are
// plotted.
int32_t* polyline_scratch() {
    flush_polyline();
    return g_buf.points;
}

// Takes the count in points, two values each, and reports them to the recorder before the toolkit
// gets them. It does not look at the polyline buffer, so a caller that needs waiting lines drawn
// first must flush.
void draw_polyline(const int32_t* points, int16_t count, const uint8_t attr[4], int16_t clip) {
    recorded('P', points, count, attr);
    GFXKIT_POLY4(clip, points, count, line_attr(attr), st().view.device);
}

// Recorded with the kind 'F', which lets an observer tell fills from the 'P' of lines and
// polylines.
void draw_fill(const int32_t* points, int16_t count, const uint8_t attr[4]) {
    recorded('F', points, count, attr);
    const int16_t flag = 0;
    const int32_t unused = 0;
    GFXKIT_POLYFILL(flag, unused, unused, points, count, line_attr(attr), st().view.device);
}

// Discards waiting points without drawing them and also removes the recorder, so a recorder has to
// be set after the reset, not before.
void primitives_reset() {
    g_buf = Buffer{};
    g_segments = 0;
    g_recorder = nullptr;
}

void set_draw_recorder(DrawRecorder fn) { g_recorder = fn; }

}  // namespace cad

using namespace cad;

// Moves to the point for m = 0, otherwise draws from the current position to it. A drawn segment
// is clipped, turned into pixels and then either collected or written with the view's attributes,
// as changed by m. Before the view is ready nothing happens, and the position is not stored
// either.
void cad::plot_to(State& s, float px, float py, int16_t m) {
    View& v = s.view;
    if (!v.ready) return;
    const int16_t code = clip_code(v, px, py);
    // With cur_code at -1 there is no usable start point, so even a drawing call only sets the
    // position.
    if (m == 0 || v.cur_code == -1) {
        v.cur_x = px, v.cur_y = py;
        v.cur_code = code;
        v.cur_pixel = false;
        g_segments = 0;
        return;
    }
    const int16_t from = v.cur_code;
    const float fx = v.cur_x, fy = v.cur_y;
    // The previous segment's end pixel serves again as this one's start, which saves a conversion
    // and makes the joint match the buffer's last point exactly. That holds only if neither end is
    // clipped, since clipping may shift the start. Code that changes the view's mapping must clear
    // cur_pixel, or the next line starts at a pixel of the old mapping.
    const bool known = v.cur_pixel && (from | code) == 0;
    // The position advances before the exits below, so a segment that is not visible still moves
    // the pen and the next one starts at the right place.
    v.cur_x = px, v.cur_y = py;
    v.cur_code = code;
    v.cur_pixel = false;
    // Both ends beyond one edge: nothing to clip or draw.
    if ((from & code) != 0) return;
    float cx1 = fx, cy1 = fy, cx2 = px, cy2 = py;
    if ((from | code) != 0) {
        int16_t status = 0;
        AUSNIT(from, fx, fy, code, px, py, cx1, cy1, cx2, cy2, status);
        if (status != 0) return;
    }
    const int16_t ax = known ? v.cur_px : to_pixel(cx1, v.gx0, v.sx, v.px0);
    const int16_t ay = known ? v.cur_py : to_pixel(cy1, v.gy0, v.sy, v.py0);
    const int16_t bx = to_pixel(cx2, v.gx0, v.sx, v.px0), by = to_pixel(cy2, v.gy0, v.sy, v.py0);
    if ((from | code) == 0) {
        v.cur_pixel = true;
        v.cur_px = bx;
        v.cur_py = by;
    }
    // Collected pieces are not drawn: they take no attributes from m and do not count in
    // g_segments.
    if (s.coll.on != 0) {
        collect(ax, ay, bx, by);
        return;
    }
    // A copy, so that what m overrides holds for this segment only and the view keeps its
    // attributes.
    uint8_t attr[4] = {v.attr[0], v.attr[1], v.attr[2], v.attr[3]};
    ++g_segments;
    if (m != 1) {
        // Bits 4 to 7 of m replace attr[2] and bits 8 to 11 replace attr[1]; zero in either field
        // keeps the view's value. For m = 800, which is 0x320, attr[2] becomes 32 / 16 = 2 and
        // attr[1] becomes 768 / 256 = 3. Bit 1 comes last and therefore wins over the field for
        // attr[1].
        if ((m & 240) != 0) attr[2] = static_cast<uint8_t>((m & 240) / 16);
        if ((m & 3840) != 0) attr[1] = static_cast<uint8_t>((m & 3840) / 256);
        if ((m & 2) != 0) attr[1] = 1;
    }
    if (g_segments == 1) attr[1] |= 0x80;
    write_segment(s.polmod, ax, ay, bx, by, attr);
}

void SPLOT(const float& x, const float& y, const int16_t& mode) { plot_to(st(), x, y, mode); }

// Nests buffered sections by counting: a positive n opens, a negative n closes and 0 closes all.
// Segments are buffered while the count is above zero. Every close flushes, not just the
// outermost: from 2 to 1 the waiting run is drawn, and later segments are buffered again. Opens
// and closes must pair.
void GR_POLMOD(const int16_t& n) {
    int16_t& depth = st().polmod;
    if (n <= 0 && depth > 0) flush_polyline();
    if (n == 0)
        depth = 0;
    else
        depth = static_cast<int16_t>(depth + n);
}

// Marks a point with a square outline around its pixel, provided the point itself is visible. The
// current position moves to the point either way, so a following SPLOT draws from there.
void SPUNKT(const float& x, const float& y, const int16_t& size) {
    View& v = st().view;
    const float gx = x, gy = y;
    v.cur_code = static_cast<int16_t>(KSEKT(gx, gy));
    v.cur_pixel = false;
    if (v.cur_code == 0) {
        int16_t px = 0, py = 0;
        PLOTRA(gx, gy, px, py);
        // Half the side in pixels, at least 1: size 5 gives 2 and a square from px - 2 to px + 2,
        // while sizes 0 to 3 all give 1.
        const int32_t h = std::max(size / 2, 1);
        const int32_t sq[10] = {px - h, py - h, px + h, py - h, px + h, py + h, px - h, py + h, px - h, py - h};
        Collection& c = st().coll;
        if (c.on != 0) {
            // A mark needs six entries, the header and five points with the first corner repeated
            // to close the square. It is stored whole or not at all.
            if (c.n + 6 <= kCollectionEntries) {
                c.h = c.n;
                c.entries[static_cast<size_t>(2 * c.n)] = 5;
                c.entries[static_cast<size_t>(2 * c.n + 1)] = 0;
                ++c.n;
                for (int i = 0; i < 5; ++i, ++c.n) {
                    c.entries[static_cast<size_t>(2 * c.n)] = sq[2 * i];
                    c.entries[static_cast<size_t>(2 * c.n + 1)] = sq[2 * i + 1];
                }
                // The header h now belongs to the square, so a following line must not add its
                // points to it.
                c.last_x = c.last_y = kNoPoint;
            }
        } else {
            // The point is visible, but its square may stick out of the view's pixel rectangle.
            // With v.x = 0, px = 1 and h = 2 the left side lies at -1, and the toolkit is called
            // with the clip flag set.
            const bool outside = px - h < v.x || px + h > v.x + v.width || py - h < v.y || py + h > v.y + v.height;
            draw_polyline(sq, 5, v.attr, outside ? 1 : 0);
        }
    }
    v.cur_x = gx, v.cur_y = gy;
}

void SKREIS(const float& x, const float& y, const float& r, const float& a1, const float& a2, const int16_t& mode) {
    const View& v = st().view;
    // The arguments are references and might refer to the current position, which SPLOT changes.
    // The centre and radius are copied, and a1 and a2 are read only before the first SPLOT.
    const float cx = x, cy = y, rad = r;
    // Compares the box around the full circle with the view's clip rectangle. A circle wholly
    // outside, or just touching an edge, returns here and leaves the current position as it was.
    if (v.ready && !(cx + rad > v.clip[0] && cx - rad < v.clip[2] && cy - rad < v.clip[3] && cy + rad > v.clip[1]))
        return;
    const float p = PIXFAK(int16_t{1});
    // A radius below three pixels becomes a small mark. Past this test p / rad is at most 1/3, so
    // the argument of acos below is at least 2/3.
    if (3.0f * p > rad) {
        SPUNKT(cx, cy, int16_t{2});
        return;
    }
    // The sign of the span gives the direction: with a2 below a1 the arc runs backwards. Equal
    // angles stand for a full circle.
    float s = a2 - a1;
    if (std::fabs(s) < 0.0001f) s = 6.2831850f;
    // The angle at which the chord lies one pixel inside the arc at its middle. With a radius of
    // 100 pixels, d = 2 * acos(0.99) = 0.283, so a full circle gets 22 segments. The cap of 1
    // takes effect for radii below about 8 pixels and keeps small circles round.
    float d = 2.0f * std::acos((rad - p) / rad);
    if (d > 1.0f) d = 1.0f;
    // A span of many turns draws them all, up to a bound on the segments.
    const double segments = std::round(std::fabs(static_cast<double>(s)) / d);
    // Bounded while still a double, because converting a value too large for int32_t is undefined.
    // The lower bound of 1 keeps the division for step valid.
    const int32_t n = segments < 1.0               ? 1
                      : segments > kMaxArcSegments ? kMaxArcSegments
                                                   : static_cast<int32_t>(segments);
    // Divides the real span rather than using d, so the last point falls on a2 apart from
    // rounding.
    const float step = s / static_cast<float>(n);
    // Modes below 1 become 1; a 0 passed on would turn each step of the arc into a move.
    const int16_t pen = mode < 1 ? int16_t{1} : mode;
    const float cs = std::cos(step), sn = std::sin(step);
    float c = std::cos(a1), si = std::sin(a1);
    GR_POLMOD(int16_t{1});
    SPLOT(cx + rad * c, cy + rad * si, int16_t{0});
    for (int32_t k = 1; k <= n; ++k) {
        // Turns the point by one step with the angle addition formulas, so no sine or cosine is
        // computed in the loop. The new cosine waits in nc because the next line still needs the
        // old one.
        const float nc = c * cs - si * sn;
        si = si * cs + c * sn;
        c = nc;
        SPLOT(cx + rad * c, cy + rad * si, pen);
    }
    GR_POLMOD(int16_t{-1});
}

// The width runs along (cs, sn) and the height along (-sn, cs). From (0,0) with w = 4, h = 2, cs =
// 0 and sn = 1 the corners are (0,4), (-2,4) and (-2,0). It opens no buffered section, so the
// sides are joined into one polyline only if the caller has opened one. The pen ends at the first
// corner.
void SKASTEN(const float& x, const float& y, const float& cs, const float& sn, const float& w, const float& h) {
    const float x1 = x, y1 = y;
    const float x2 = x1 + w * cs, y2 = y1 + w * sn;
    const float x3 = x2 - h * sn, y3 = y2 + h * cs;
    const float x4 = x1 - h * sn, y4 = y1 + h * cs;
    SPLOT(x1, y1, int16_t{0});
    SPLOT(x2, y2, int16_t{1});
    SPLOT(x3, y3, int16_t{1});
    SPLOT(x4, y4, int16_t{1});
    SPLOT(x1, y1, int16_t{1});
}

// ---- Stroke font ----

namespace {

// Stroke codes per character: c > 99 draws to the point c - 100, others
// move; a point p is (column p / 10, row p % 10) through the scale table.
// 60 ends a character; 90 ends "a", "o" and "u", whose umlauts go on with
// the diaeresis strokes.
constexpr int16_t kStrokes[] = {
    60,                                                                                 // blank
    20, 121, 131, 130, 120, 22,  126, 136, 132, 60,                                     // !
    25, 126, 45,  146, 60,                                                              // "
    21, 125, 41,  145, 12,  152, 14,  154, 60,                                          // #
    11, 141, 152, 143, 123, 114, 125, 155, 30,  136, 60,                                // $
    10, 156, 15,  116, 126, 125, 115, 40,  141, 151, 150, 140, 60,                      // %
    50, 114, 115, 126, 136, 145, 144, 112, 111, 120, 130, 152, 60,                      // &
    35, 136, 60,                                                                        // '
    40, 121, 125, 146, 60,                                                              // (
    20, 141, 145, 126, 60,                                                              // )
    31, 135, 12,  154, 14,  152, 60,                                                    // *
    31, 135, 13,  153, 60,                                                              // +
    31, 130, 127, 60,                                                                   // ,
    13, 153, 60,                                                                        // -
    20, 121, 131, 130, 120, 60,                                                         // .
    10, 156, 60,                                                                        // /
    20, 111, 115, 126, 146, 155, 151, 140, 120, 60,                                     // 0
    24, 136, 130, 20,  140, 60,                                                         // 1
    15, 126, 146, 155, 154, 110, 150, 60,                                               // 2
    15, 126, 146, 155, 154, 143, 133, 143, 152, 151, 140, 120, 111, 60,                 // 3
    40, 146, 113, 153, 60,                                                              // 4
    56, 116, 114, 144, 153, 151, 140, 110, 60,                                          // 5
    55, 146, 126, 115, 111, 120, 140, 151, 152, 143, 113, 60,                           // 6
    16, 156, 120, 60,                                                                   // 7
    23, 114, 115, 126, 146, 155, 154, 143, 123, 112, 111, 120, 140, 151, 152, 143, 60,  // 8
    11, 120, 140, 151, 155, 146, 126, 115, 114, 123, 153, 60,                           // 9
    30, 131, 34,  135, 60,                                                              // :
    34, 135, 31,  130, 127, 60,                                                         // ;
    51, 113, 155, 60,                                                                   // <
    12, 152, 14,  154, 60,                                                              // =
    11, 153, 115, 60,                                                                   // >
    15, 126, 146, 155, 154, 133, 132, 30,  131, 60,                                     // ?
    42, 133, 124, 144, 141, 151, 155, 146, 126, 115, 111, 120, 150, 60,                 // @
    10, 136, 150, 23,  143, 60,                                                         // A
    10, 116, 146, 155, 154, 143, 113, 143, 152, 151, 140, 110, 60,                      // B
    55, 146, 126, 115, 111, 120, 140, 151, 60,                                          // C
    10, 116, 136, 154, 152, 130, 110, 60,                                               // D
    50, 110, 116, 156, 13,  143, 60,                                                    // E
    10, 116, 156, 13,  143, 60,                                                         // F
    55, 146, 126, 115, 111, 120, 140, 151, 153, 133, 60,                                // G
    10, 116, 50,  156, 13,  153, 60,                                                    // H
    20, 140, 30,  136, 26,  146, 60,                                                    // I
    11, 120, 140, 151, 156, 60,                                                         // J
    10, 116, 56,  113, 150, 60,                                                         // K
    16, 110, 150, 60,                                                                   // L
    10, 116, 133, 156, 150, 60,                                                         // M
    10, 116, 150, 156, 60,                                                              // N
    20, 111, 115, 126, 146, 155, 151, 140, 120, 60,                                     // O
    10, 116, 146, 155, 154, 143, 113, 60,                                               // P
    20, 111, 115, 126, 146, 155, 151, 140, 120, 32,  150, 60,                           // Q
    10, 116, 146, 155, 154, 143, 113, 33,  150, 60,                                     // R
    11, 120, 140, 151, 152, 143, 123, 114, 115, 126, 146, 155, 60,                      // S
    16, 156, 36,  130, 60,                                                              // T
    16, 111, 120, 140, 151, 156, 60,                                                    // U
    16, 130, 156, 60,                                                                   // V
    16, 120, 133, 140, 156, 60,                                                         // W
    10, 156, 16,  150, 60,                                                              // X
    16, 133, 156, 33,  130, 60,                                                         // Y
    16, 156, 110, 150, 60,                                                              // Z
    40, 120, 126, 146, 60,                                                              // [
    16, 150, 60,                                                                        // backslash
    20, 140, 146, 126, 60,                                                              // ]
    14, 136, 154, 60,                                                                   // ^
    17, 157, 60,                                                                        // _
    26, 135, 60,                                                                        // `
    41, 130, 120, 111, 112, 123, 133, 142, 43,  141, 150, 90,                           // a
    16, 110, 140, 151, 153, 144, 114, 60,                                               // b
    54, 144, 124, 113, 111, 120, 140, 151, 60,                                          // c
    56, 150, 120, 111, 113, 124, 154, 60,                                               // d
    12, 152, 153, 144, 124, 113, 111, 120, 150, 60,                                     // e
    30, 135, 146, 156, 14,  144, 60,                                                    // f
    51, 121, 112, 113, 124, 154, 157, 148, 118, 60,                                     // g
    16, 110, 13,  124, 144, 153, 150, 60,                                               // h
    34, 130, 35,  136, 60,                                                              // i
    34, 137, 128, 118, 35,  136, 60,                                                    // j
    16, 110, 54,  112, 23,  150, 60,                                                    // k
    26, 136, 131, 140, 60,                                                              // l
    10, 114, 13,  124, 133, 130, 33,  144, 153, 150, 60,                                // m
    10, 114, 13,  124, 144, 153, 150, 60,                                               // n
    20, 111, 113, 124, 144, 153, 151, 140, 120, 90,                                     // o
    18, 114, 144, 153, 152, 141, 111, 60,                                               // p
    58, 154, 124, 113, 112, 121, 151, 60,                                               // q
    10, 114, 13,  124, 154, 60,                                                         // r
    11, 120, 140, 151, 142, 122, 113, 124, 144, 153, 60,                                // s
    36, 131, 140, 150, 14,  144, 60,                                                    // t
    14, 111, 120, 140, 151, 54,  150, 90,                                               // u
    14, 130, 154, 60,                                                                   // v
    14, 120, 132, 140, 154, 60,                                                         // w
    10, 154, 14,  150, 60,                                                              // x
    14, 132, 54,  118, 60,                                                              // y
    14, 154, 110, 150, 60,                                                              // z
    46, 136, 125, 124, 113, 122, 121, 130, 140, 60,                                     // {
    30, 136, 60,                                                                        // |
    26, 136, 145, 144, 153, 142, 141, 130, 120, 60,                                     // }
    14, 125, 134, 145, 60,                                                              // ~
    10, 116, 156, 150, 110, 60,                                                         // 127
    10, 136, 150, 23,  143, 15,  116, 56,  155, 60,                                     // Ä
    20, 111, 115, 126, 146, 155, 151, 140, 120, 15,  116, 56,  155, 60,                 // Ö
    14, 111, 120, 140, 151, 154, 25,  126, 45,  146, 60,                                // Ü
    10, 115, 126, 136, 145, 144, 133, 123, 133, 142, 141, 130, 120, 60,                 // ß
    26, 146, 144, 124, 126, 60,                                                         // °
};
// Two short strokes from row 4 to row 5, in columns 1 and 4, then the usual end code.
constexpr int16_t kDiaeresis[] = {14, 115, 45, 144, 60};

// Turns a digit of a point code into a fraction of the character's width or height. Digits 7 and 8
// are negative and reach below the base line: the underscore 17, 157 lies at -1/6 of the height.
// Digit 9 equals digit 6, so the end codes 60 and 90 both name the point one full width along the
// base line.
constexpr float kScale[10] = {0.0f,        1.0f / 6.0f, 2.0f / 6.0f,  3.0f / 6.0f,  4.0f / 6.0f,
                              5.0f / 6.0f, 1.0f,        -1.0f / 6.0f, -2.0f / 6.0f, 1.0f};

constexpr int kFirstCode = 32, kCodes = 104;  // internal codes 32 to 135

// Finds where each character starts by walking once through the strokes and counting end codes.
// The table must therefore stay in code order with one end code per character; one missing would
// shift all the characters after it.
struct FontIndex {
    int16_t start[kCodes] = {};
    FontIndex() {
        // Codes 32..130 and 134, 135 have strokes of their own; the small
        // umlauts start at their plain letters.
        int pos = 0;
        for (int code = kFirstCode; code < kFirstCode + kCodes; ++code) {
            if (code >= 131 && code <= 133) continue;
            start[code - kFirstCode] = static_cast<int16_t>(pos);
            while (kStrokes[pos] != 60 && kStrokes[pos] != 90) ++pos;
            ++pos;
        }
        start[131 - kFirstCode] = start['a' - kFirstCode];
        start[132 - kFirstCode] = start['o' - kFirstCode];
        start[133 - kFirstCode] = start['u' - kFirstCode];
    }
};
// The start positions are kept as int16_t, so the stroke table has to stay below that range.
static_assert(sizeof kStrokes / sizeof kStrokes[0] < 32767);

// The code page 850 letters the font draws beyond ASCII (Ä Ö Ü ä ö ü ß
// and the degree sign), in the order of their font codes from 128.
constexpr uint8_t kExtraLetters[] = {142, 153, 154, 132, 148, 129, 225, 248};

// Maps a text byte to a font code between 32 and 135, so the result can index the font without a
// further check. Byte 132 is at place 3 of the extra letters and gives 131; a byte the font does
// not have becomes a blank.
int internal_code(uint8_t c) {
    for (int i = 0; i < static_cast<int>(std::size(kExtraLetters)); ++i)
        if (c == kExtraLetters[i]) return 128 + i;
    return c >= 32 && c <= 127 ? c : 32;
}

}  // namespace

// Draws text with the stroke font, starting at (x, y) and running along (cs, sn), with w and h as
// the size of a character. It uses at most n characters and never more than text_len. The pen ends
// where a further character would start.
void SCHAR(const float& x, const float& y, const float&, const char* text, int32_t text_len, const int16_t& n,
           const float& w, const float& h, const float& cs, const float& sn) {
    static const FontIndex index;
    const int16_t count = n;
    if (count < 1 || text == nullptr) return;
    const float W = w, H = h, C = cs, S = sn;
    GR_POLMOD(int16_t{1});
    float x0 = x, y0 = y;
    const int32_t chars = text_len < count ? text_len : count;
    for (int32_t i = 0; i < chars; ++i) {
        const int code = internal_code(static_cast<uint8_t>(text[i]));
        const int16_t* p = &kStrokes[index.start[code - kFirstCode]];
        float px = x0, py = y0;
        for (;; ++p) {
            int16_t c = *p;
            // Only the strokes of "a", "o" and "u" end in 90. For the plain letters that is simply
            // the end; for codes 131 to 133 the walk goes on in the diaeresis table, whose 60 then
            // ends the character.
            if (c == 90 && code >= 128 && code <= 133) {
                p = kDiaeresis - 1;
                continue;
            }
            const int16_t pen = c > 99 ? int16_t{1} : int16_t{0};
            if (c > 99) c = static_cast<int16_t>(c - 100);
            // Code 121 draws to point 21, column 2 and row 1, which is 2/6 of the width and 1/6 of
            // the height. The two lines below turn that offset into the text direction.
            const float u = W * kScale[c / 10], v = H * kScale[c % 10];
            px = x0 + u * C - v * S;
            py = y0 + u * S + v * C;
            SPLOT(px, py, pen);
            // Tested after the move, because the end code is also a point: it takes px and py one
            // width onward, and they become the origin of the next character.
            if (c == 60 || c == 90) break;
        }
        x0 = px, y0 = py;
    }
    GR_POLMOD(int16_t{-1});
}

// ---- Pixel font ----

namespace {

// "-", ".", "/", "0".."9": point v is (v % 4, v / 4); 99 ends early.
constexpr int8_t kDigits[13][7] = {
    {8, 11, 99},
    {1, 5, 6, 2, 1, 99},
    {0, 23, 99},
    {0, 3, 23, 20, 0, 99},
    {12, 22, 2, 99},
    {16, 20, 23, 15, 0, 3, 99},
    {20, 23, 15, 12, 15, 3, 0},
    {2, 22, 8, 11, 99},
    {0, 3, 15, 12, 20, 23, 99},
    {23, 20, 0, 3, 15, 12, 99},
    {0, 23, 20, 16, 99},
    {12, 20, 23, 3, 0, 12, 15},
    {0, 3, 23, 20, 12, 15, 99},
};

// "A".."Z": point v is (v / 10, v % 10); letter k runs from start(k) to
// start(k + 1) - 1.
constexpr int8_t kLetterCodes[] = {
    0,  25, 40, 32, 12,                              // A
    0,  5,  35, 44, 33, 13, 33, 42, 41, 30, 0,       // B
    41, 30, 10, 1,  4,  15, 35, 44,                  // C
    0,  5,  35, 44, 41, 30, 0,                       // D
    40, 0,  3,  33, 3,  5,  45,                      // E
    0,  3,  33, 3,  5,  45,                          // F
    22, 42, 40, 0,  5,  35, 44,                      // G
    0,  5,  3,  43, 45, 40,                          // H
    20, 25,                                          // I
    1,  10, 40, 45, 5,                               // J
    0,  5,  3,  35, 3,  40,                          // K
    40, 0,  5,                                       // L
    0,  5,  22, 45, 40,                              // M
    0,  5,  40, 45,                                  // N
    10, 1,  4,  15, 35, 44, 41, 30, 10,              // O
    0,  5,  35, 44, 43, 32, 2,                       // P
    40, 31, 21, 10, 1,  4,  15, 35, 44, 41, 30, 10,  // Q
    0,  5,  35, 44, 43, 32, 12, 40,                  // R
    1,  0,  40, 43, 3,  5,  45, 44,                  // S
    20, 25, 5,  45,                                  // T
    5,  1,  10, 30, 41, 45,                          // U
    5,  20, 45,                                      // V
    5,  0,  22, 40, 45,                              // W
    0,  45, 23, 5,  40,                              // X
    5,  22, 20, 22, 45,                              // Y
    40, 0,  45, 5,                                   // Z
};
// The 27th entry is the length of the code table, so the length of "Z" comes from the same
// subtraction as for the other letters. "B" runs from 5 to 15, which is 11 codes.
constexpr int16_t kLetterStart[27] = {0,  5,  16, 24,  31,  38,  44,  51,  57,  59,  64,  70,  73, 78,
                                      82, 91, 98, 110, 118, 126, 130, 136, 139, 144, 149, 154, 158};
static_assert(sizeof kLetterCodes == 158, "letter code table");

// Joins the points of one glyph with single lines. Digits pack a point as row * 4 + column and
// letters as column * 10 + row, so 23 in a digit and 35 in a letter both mean column 3, row 5.
// Higher rows have smaller pixel y.
void glyph_line(int32_t px, int32_t py, int32_t size, const int8_t* codes, int count, bool digit) {
    const View& v = st().view;
    int32_t lx = 0, ly = 0;
    for (int i = 0; i < count; ++i) {
        const int c = codes[i];
        const int col = digit ? c % 4 : c / 10, row = digit ? c / 4 : c % 10;
        const int32_t x = px + size * col, y = py - size * row;
        if (i > 0) draw_line(lx, ly, x, y, v.attr);
        lx = x, ly = y;
    }
}

}  // namespace

// Writes digits, capital letters and a few signs at a fixed pixel size, without rotation. The
// lines go straight to the toolkit without clipping, so the text is left out altogether unless
// both its start and the opposite corner of its box are visible.
void NUMPLO(const int16_t& mode, const float& x, const float& y, const char* text, int32_t text_len, const int16_t& n,
            const int16_t& size) {
    const float gx = x, gy = y;
    const int16_t m = mode, count = n, sz = size;
    if (KSEKT(gx, gy) != 0 || count < 1 || text == nullptr) return;
    const int32_t cell = 5 * sz;
    // Mode 2 leaves one empty cell before the text, and the box includes it: size 2 and four
    // characters give cells of 10 pixels and a width of 50 instead of 40.
    const int32_t wpx = (m == 2 ? count + 1 : count) * cell;
    const float gw = PIXFAK(static_cast<int16_t>(wpx)), gh = PIXFAK(static_cast<int16_t>(cell));
    if (KSEKT(gx + gw, gy + gh) != 0) return;
    int16_t px16 = 0, py16 = 0;
    PLOTRA(gx, gy, px16, py16);
    int32_t px = px16;
    const int32_t py = py16;
    if (m == 2) px += cell;
    const int32_t chars = text_len < count ? text_len : count;
    for (int32_t i = 0; i < chars; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        // A blank takes up a cell in mode 0 only. In other modes it falls to the next branch and
        // is skipped without moving on, like the other characters below "-".
        if (c == ' ' && m == 0) {
            px += cell;
        } else if (c < '-') {
            continue;
        } else if (c <= '9') {
            const int8_t* g = kDigits[c - '-'];
            // Counts the codes up to 99. The rows of "3" and "8" fill all seven places and have no
            // 99, so the bound of 7 is what ends them.
            int k = 0;
            while (k < 7 && g[k] != 99) ++k;
            glyph_line(px, py, sz, g, k, true);
            px += cell;
        } else {
            if (c >= 'A' && c <= 'Z') {
                const int l = c - 'A';
                glyph_line(px, py, sz, &kLetterCodes[kLetterStart[l]], kLetterStart[l + 1] - kLetterStart[l], false);
            }
            // Letters are one column wider than digits, so they advance by 6 units instead of 5.
            // Other characters above "9", small letters included, draw nothing but take the same
            // room.
            px += 6 * sz;
        }
    }
}
