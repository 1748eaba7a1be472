// The point test and search window of the function polygon.
#include "sitelib/fktpol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "alnbase/kondis.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "screen/textout.h"
#include "sitelib/dispatch.h"
#include "sitelib/linedraw.h"
#include "sitelib/messages.h"
#include "sitelib/colours.h"
#include "sitelib/linerecords.h"
#include "sitelib/objdraw.h"
#include "sitelib/refs.h"
#include "sitelib/search.h"
#include "velk/le.h"
#include "velk/msgbox.h"

// Lets the user enter a closed polygon point by point, or take over an existing line as one, and
// answers whether a point lies in such a polygon. The record holds a 16-bit count, then the
// vertices as pairs of doubles, and a bounding box at a fixed offset. FKTPOL32 runs the input loop
// and keeps its own count in step with the record; FKT_VLIN fills the same record from a picked
// line. The box is written when the input closes the ring, so MRK_PKFAUS relies on a polygon that
// has been closed.
int32_t XYFIND32_R8(const double& x, const double& y, const void* polygon) {
    if (polygon == nullptr) return 0;
    return sitelib::point_in_function_polygon(x, y, static_cast<const uint8_t*>(polygon)) ? 1 : 0;
}

// Hands the stored box to PKFAUS in the order the closing test writes it: smallest x, smallest y,
// largest x, largest y. A null polygon is ignored.
void MRK_PKFAUS(const void* polygon) {
    if (polygon == nullptr) return;
    const uint8_t* box = static_cast<const uint8_t*>(polygon) + sitelib::kAtFunctionPolygonBox;
    PKFAUS(velk::get_f64(box), velk::get_f64(box + 8), velk::get_f64(box + 16), velk::get_f64(box + 24));
}

namespace {

constexpr int16_t kStartPrompt = 2510, kNextPrompt = 2512, kTooMany = 2516, kExistingLine = 2522, kClose = 2514,
                  kLinePrompt = 2518, kLineOk = 2520, kLineChosen = 2524;
constexpr int16_t kAnotherPick = 1000;
constexpr int kLineBufferPoints = 4093;
// The first three are values of the mode argument; the other three are menu codes, of which 999 is
// what hand-back mode returns for a closed ring.
constexpr int16_t kTexts = 1, kHandBack = 2, kSymbols = 3, kClosed = 999, kView = 10000, kBack = 9999;
// A ring may hold 100 entered vertices plus the closing one, so buffers and loops must allow for
// 101.
constexpr int kMaxEntered = 100, kOutline = 6;

// Vertices count from 1 and start after the 2-byte count: vertex 1 is at byte 2, vertex 2 at byte
// 18, with y 8 bytes after x.
double vertex(const uint8_t* p, int k, int axis) { return velk::get_f64(p + 2 + 16 * (k - 1) + 8 * axis); }
void set_vertex(uint8_t* p, int k, double x, double y) {
    velk::put_f64(p + 2 + 16 * (k - 1), x);
    velk::put_f64(p + 2 + 16 * (k - 1) + 8, y);
}

// Draws vertices 1 to n as a polyline in the colour.
void outline(const uint8_t* p, int n, int16_t colour) {
    if (n < 2) return;
    // Keeps a larger count from running past the local array, which has room for 101 pairs.
    n = std::min(n, kMaxEntered + 1);
    double xy[2 * (kMaxEntered + 1)];
    for (int k = 1; k <= n; ++k) {
        xy[2 * (k - 1)] = vertex(p, k, 0);
        xy[2 * (k - 1) + 1] = vertex(p, k, 1);
    }
    GRATTR(int16_t{-1}, int16_t{-1}, colour);
    POLZEI32(xy, static_cast<int16_t>(n), colour);
}

// The vertices as construction points while the view section is chosen.
void view_section(const uint8_t* p, int n) {
    int16_t c1 = 0, c2 = 0;
    // The colour pair and the active group are noted first and put back at the end, after the
    // temporary points have been deleted from their own group.
    KON_FARBEN(int16_t{0}, c1, c2);
    const int16_t group = KON_FRGRNR(), previous = KON_GRUPP(group);
    int16_t a = 6, b = 0;
    KON_FARBEN(int16_t{1}, a, b);
    for (int k = 1; k <= n; ++k)
        KON_PUNKT(int16_t{0}, int16_t{0}, int8_t{1}, static_cast<uint8_t>(k > 1 ? 1 : 0), vertex(p, k, 0),
                  vertex(p, k, 1));
    CADAUS();
    KON_LOSCH(int16_t{12}, group);
    KON_GRUPP(previous);
    KON_FARBEN(int16_t{1}, c1, c2);
}

bool same(double ax, double ay, double bx, double by, double tolerance) {
    return std::fabs(ax - bx) < tolerance && std::fabs(ay - by) < tolerance;
}

}  // namespace

void FKTPOL32(const int16_t& mode, void* polygon, int16_t& menu, const int16_t& view, const int16_t& question) {
    if (polygon == nullptr) return;
    auto* p = static_cast<uint8_t*>(polygon);
    const int16_t entry = menu;
    double tolerance = PIXFAK(int16_t{5});
    int count = 0;
    velk::put_le16(p, 0);
    bool first_with_points = true;
    bool line_taken = false;
    int16_t erase_colour = 0;
    // One prompt of this input on the prompt stack at a time, taken off
    // again when the input ends.
    bool prompted = false;
    const auto prompt = [&](int16_t text) {
        if (prompted) CATEXR();
        CATEXT(text, int16_t{0});
        prompted = true;
    };
    const auto finish = [&](int drawn) {
        // A taken line was highlighted without its closing segment, so the last vertex is left out
        // and the line gets back its own colour. Entered outlines are drawn over in colour 0.
        if (drawn > 0) outline(p, line_taken ? drawn - 1 : drawn, erase_colour);
        if (prompted) CATEXR();
        prompted = false;
    };
    // The closing test after a vertex at (x, y) was appended; true when
    // the input ends.
    const auto closed = [&](double x, double y) {
        // Needs more than two vertices, the new one included. A picked triangle is therefore
        // stored as four vertices, the fourth lying on the first.
        if (count <= 2 || !same(x, y, vertex(p, 1, 0), vertex(p, 1, 1), tolerance)) return false;
        // The start values lie far outside, so the first vertex replaces them all; this holds for
        // coordinates between -1.0E10 and 1.0E10.
        double box[4] = {1.0E10, 1.0E10, -1.0E10, -1.0E10};
        for (int k = 1; k <= count; ++k) {
            box[0] = std::min(box[0], vertex(p, k, 0));
            box[1] = std::min(box[1], vertex(p, k, 1));
            box[2] = std::max(box[2], vertex(p, k, 0));
            box[3] = std::max(box[3], vertex(p, k, 1));
        }
        for (int i = 0; i < 4; ++i) velk::put_f64(p + sitelib::kAtFunctionPolygonBox + 8 * i, box[i]);
        // Snaps the last vertex exactly onto the first before the text or symbol function sees the
        // ring; the point as picked may be off by up to the tolerance.
        set_vertex(p, count, vertex(p, 1, 0), vertex(p, 1, 1));
        if (mode == kTexts) TXT_POL_FKT(int16_t{1}, int16_t{0}, p);
        if (mode == kSymbols) SYM_POL_FKT(int16_t{1}, int16_t{0}, p);
        if (mode == kHandBack) {
            menu = kClosed;
            // Puts the picked point back so that finish draws over the same segment that was put
            // on the screen.
            set_vertex(p, count, x, y);
            finish(count);
            return true;
        }
        // False here keeps the input loop running, with the closing vertex still counted.
        if (question <= 0 || (mode != kTexts && mode != kSymbols)) return false;
        if (FRAGE_WC(int16_t{0}, question, uint8_t{0}) == 1) {
            if (mode == kTexts) TXT_POL_FKT(int16_t{2}, int16_t{0}, p);
            if (mode == kSymbols) SYM_POL_FKT(int16_t{2}, int16_t{0}, p);
            set_vertex(p, count, x, y);
        } else {
            // Any answer but 1 withdraws the closing: the function is called again with 1 in its
            // second argument, the last segment is drawn over in colour 0, and the vertex leaves
            // both the count and the record.
            if (mode == kTexts) TXT_POL_FKT(int16_t{1}, int16_t{1}, p);
            if (mode == kSymbols) SYM_POL_FKT(int16_t{1}, int16_t{1}, p);
            GRATTR(int16_t{-1}, int16_t{-1}, int16_t{0});
            LGR_LINIE(vertex(p, count - 1, 0), vertex(p, count - 1, 1), x, y);
            --count;
            velk::put_le16(p, static_cast<uint16_t>(count));
        }
        menu = entry;
        finish(count);
        return true;
    };
    for (;;) {
        menu = entry;
        if (count == 0) {
            prompt(kStartPrompt);
            CMENUO(kExistingLine);
        } else {
            // The prompt for further points is put up once, while the start prompt is replaced on
            // each turn that still has no vertex.
            if (first_with_points) prompt(kNextPrompt);
            first_with_points = false;
            float gx = 0, gy = 0;
            LGR_LAG_GRA(vertex(p, count, 0), vertex(p, count, 1), gx, gy);
            CLZIEH(int16_t{1}, gx, gy, int16_t{4});
            if (count > 2) CMENUO(kClose);
        }
        int16_t code = entry;  // the entry code is the default row
        int16_t kind = KCADCU(int16_t{0}, code);
        double x = 0, y = 0;
        LGR_MZKOOR(x, y);
        if (kind == 2 && count == 0) {
            int16_t taken = entry, colour = 0;
            FKT_VLIN(taken, colour, p);
            if (taken == kAnotherPick) continue;
            // An unchanged code means either a line was taken or memory was short. The count in
            // the record tells them apart: it is still 0 in the second case and the loop asks
            // again.
            if (taken == entry) {
                count = velk::get_le16(p);
                if (count < 1) continue;
                line_taken = true;
                erase_colour = colour;
                if (closed(vertex(p, 1, 0), vertex(p, 1, 1))) return;
                continue;
            }
            // Any other code chosen during the line pick is treated below as if it had been chosen
            // in this menu.
            kind = 1;
            code = taken;
        }
        if (kind == 1 && ((code >= 10000 && code <= 10299) || code == view)) {
            if (code == kView || code == view) {
                view_section(p, count);
            } else {
                // ALLGPRO may write into its argument, so it gets a copy and the loop's own code
                // stays as chosen.
                int16_t c = code;
                ALLGPRO(c);
            }
            // The function just run may have changed the view, so the tolerance is fetched anew
            // and the outline drawn again.
            tolerance = PIXFAK(int16_t{5});
            if (count > 1) outline(p, count, kOutline);
            continue;
        }
        bool crosshair = kind == 0, closing = false;
        if (kind == 2) {
            if (count > 2) {
                // The close row stands for a pick exactly on vertex 1, so the closing test below
                // is sure to match.
                x = vertex(p, 1, 0), y = vertex(p, 1, 1);
                crosshair = closing = true;
            }
        } else if (kind != 0) {
            menu = code;
            // The outline is removed while the count still tells how many vertices were drawn;
            // only then does the back code empty the record. Other codes leave the open polygon
            // with its vertices.
            finish(count);
            if (code == kBack) count = 0;
            velk::put_le16(p, static_cast<uint16_t>(count));
            return;
        }
        // The closing vertex may be the 101st.
        if (!closing && count + 1 > kMaxEntered) {
            FEHLANZ(int16_t{0}, kTooMany, int16_t{1});
            continue;
        }
        bool repeated = false;
        for (int k = 1; k <= count && !repeated; ++k)
            repeated = same(x, y, vertex(p, k, 0), vertex(p, k, 1), tolerance);
        // With one or two vertices a pick on an existing one is dropped, so a double click adds
        // nothing. From three on it is accepted, as it may be the closing pick.
        if (repeated && !(count > 2 && crosshair)) continue;
        ++count;
        set_vertex(p, count, x, y);
        velk::put_le16(p, static_cast<uint16_t>(count));
        if (count > 1) {
            GRATTR(int16_t{-1}, int16_t{-1}, int16_t{kOutline});
            LGR_LINIE(vertex(p, count - 1, 0), vertex(p, count - 1, 1), x, y);
        }
        if (closed(x, y)) return;
    }
}

// Lets the user pick a line and confirm it, then copies it as a closed ring. On success menu keeps
// its value and colour holds the line's own colour; a cancelled pick sets menu to 0, and another
// menu choice is passed back in it.
void FKT_VLIN(int16_t& menu, int16_t& colour, void* polygon) {
    if (polygon == nullptr) return;
    auto* p = static_cast<uint8_t*>(polygon);
    // The line's coordinates and its definition from the private heap; short
    // memory takes no line and leaves the code word as it was.
    const block::HeapBlock coordinates(int64_t{2} * kLineBufferPoints * static_cast<int64_t>(sizeof(double)));
    const block::HeapBlock work(sizeof(sitelib::LineSearchWork));
    if (!coordinates || !work) return;
    double* const xy = coordinates.get<double>();
    std::fill(xy, xy + 2 * kLineBufferPoints, 0.0);
    auto* const definition = work.get<sitelib::LineSearchWork>();
    std::memset(definition, 0, sizeof *definition);
    const int16_t entry = menu;
    for (;;) {
        CMENUO(kLineChosen);
        int16_t code = entry;
        int16_t header[5] = {};
        sitelib::ObjectRef found{};
        POLSUX_WC(int16_t{100}, kLinePrompt, found, *definition, header, xy, code);
        if (code == -1) {
            menu = 0;
            return;
        }
        if (code != entry) {
            menu = code;
            return;
        }
        int16_t type = 0, layer = 0;
        int32_t record = 0;
        LP_STZG(int16_t{1}, found, type, layer, record);
        const int n = header[0];
        // Checked before the highlight, so a refused line needs no redrawing. Exactly 100 points
        // still fit, as the closing copy becomes vertex 101.
        if (n > kMaxEntered) {
            FEHLANZ(int16_t{0}, kTooMany, int16_t{1});
            continue;
        }
        if (n < 1) continue;
        const int16_t line_code = POL_KOD32(int16_t{0}, layer, static_cast<int16_t>(record), definition->work);
        int16_t highlight = 0;
        LPFARB(int16_t{10}, int16_t{1}, layer, record, line_code, highlight);
        POLZEI32(xy, static_cast<int16_t>(n), highlight);
        // The line's own colour goes to the caller as well, because an accepted line stays
        // highlighted until the caller's input ends.
        LPFARB(int16_t{1}, int16_t{1}, layer, record, line_code, colour);
        const int16_t answer = MLD_ALLG(int16_t{2}, int16_t{0}, kLineOk, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
        if (!velk::msgbox::said_yes(answer)) {
            POLZEI32(xy, static_cast<int16_t>(n), colour);
            continue;
        }
        for (int k = 1; k <= n; ++k) set_vertex(p, k, xy[2 * (k - 1)], xy[2 * (k - 1) + 1]);
        // The first point is repeated at the end, so a line of 4 points gives a count of 5 and
        // meets the caller's closing test at once.
        set_vertex(p, n + 1, xy[0], xy[1]);
        velk::put_le16(p, static_cast<uint16_t>(n + 1));
        return;
    }
}
