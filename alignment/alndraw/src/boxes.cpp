// The information boxes of picked points (main point, turnout point,
// element point of the host) and the search of the turnout point nearest to
// a position. A box keeps its place between openings.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "alnbase/bound.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "cad/cad.h"
#include "internal.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/angles.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "weiche/designation.h"
#include "weiche/drawing.h"
#include "weiche/files.h"
#include "weiche/geometry.h"
#include "weiche/list.h"

namespace alndraw {
namespace {

// Shows three information boxes and finds the turnout point nearest to a position. HP_INFO,
// WP_INFO and EP_INFO each pass run_box a function that loads a text with its values; run_box then
// opens, fills, waits and closes as the flag bits ask, so one call or several can carry a box
// through its life. Between calls the state sits in g_boxes. WP_SUCH works apart from the boxes,
// but the number it returns is one that WP_INFO takes as its point.
constexpr int16_t kOpen = 16, kFill = 1, kWait = 64, kClose = 32;
constexpr int16_t kBoxWidth = 17;
constexpr int16_t kTxtOkRow = 8212;
const double kHalfPi = std::acos(-1.0) / 2;

struct Box {
    // A window of 0 means the box is closed. lines and width keep the size last asked for, which
    // run_box compares with later texts; pick is the number under which the box's area is looked
    // up.
    int16_t window = 0, row, column, pick = 0, lines = 0, width = 0;
    // Remembers whether the button was drawn, so that a box reopened in a larger size gets it
    // again.
    bool ok = false;
};
// One slot each for HP_INFO, WP_INFO and EP_INFO, in this order. The start row and column hold
// until close_window replaces them with the real place.
Box g_boxes[3] = {{0, 3993, 3000, 0}, {0, 3993, 3000, 0}, {0, 3996, 3000, 0}};

using FschLpfen = alnbase::bound::FschLpfen;
using FschObj = alnbase::bound::FschObj;

// Looked up afresh at each use; the result can be null, so callers test it first.
template <class F>
F bind(int16_t routine) {
    return needsymb_routine<F>(NEEDSYMB(int16_t{0}, int16_t{2}, routine));
}

void unit_text() {
    char unit[8];
    const int16_t len = angle_unit(unit);
    PTVTXT(unit, 8, len);
}

// The box is as wide as its text with the values in it, and never
// narrower than 17: a kind label or a designation is not cut.
void open_window(Box& b, bool ok, int16_t lines, int16_t width) {
    b.lines = lines;
    b.width = std::max(kBoxWidth, width);
    b.ok = ok;
    // One row more than the text, because the button is placed at row `lines`.
    b.window = SWIND(b.row, b.column, static_cast<int16_t>(lines + 1), b.width, int16_t{0}, int16_t{1});
    // A failed opening is stored as 0, so that the rest of the code has one value for "no window"
    // to test.
    if (b.window < 0) b.window = 0;
    if (b.window != 0) {
        TASTEB(int16_t{0}, int16_t{3}, int16_t{20});
        // The button answers like the window's close field.
        if (ok) TASTVERT(lines, int16_t{0}, b.width, kTxtOkRow, int16_t{15});
    }
    if (const FschObj obj = bind<FschObj>(int16_t{13}); obj != nullptr) b.pick = obj(int16_t{3}, int16_t{0});
}

// Closes the box where the user left it; the box opens there next time.
void close_window(Box& b) {
    // TASTER and RWIND name no window, so the box has to be the active one before they run; the
    // window active until then is put back at the end.
    const int16_t previous = BFENAKT(int16_t{258}, b.window);
    int16_t height = 0, width = 0;
    BFGROS(int16_t{-1}, b.window, b.row, b.column, height, width);
    // BFGROS counts from one less than SWIND does. Without these two steps the box would open one
    // row and one column off each time.
    ++b.row;
    ++b.column;
    TASTER();
    RWIND();
    BFENAKT(int16_t{2}, previous);
    b.window = 0;
    b.pick = 0;
}

// Opening, filling (by `fill`, which loads the text and its values),
// waiting and closing as the flags say.
template <class Fill>
int16_t run_box(Box& b, int16_t flags, int16_t text, double east, double north, Fill fill) {
    // The result is -2 after opening without filling, 0 after filling, 1 if the position also lies
    // in the picked area, and negative if filling failed or the enlarged box did not open.
    int16_t result = 0;
    if ((flags & kOpen) != 0 && b.window == 0) {
        int16_t lines = 0, width = 0;
        // This first load only measures: PTV_BLOCK needs the text, with its values if there are
        // any, before the window can get its size. If loading fails, both sizes stay 0 and the
        // minimum width applies.
        if ((flags & kFill) != 0 ? fill() >= 0 : PTV_EIN(text) >= 0) PTV_BLOCK(lines, width);
        open_window(b, (flags & kWait) != 0, lines, width);
        result = -2;
    }
    if ((flags & kFill) != 0 && b.window != 0) {
        int16_t previous = BFENAKT(int16_t{258}, b.window);
        int16_t filled = fill();
        if (filled >= 0) {
            int16_t lines = 0, width = 0;
            PTV_BLOCK(lines, width);
            // With a box 17 wide, a text needing 21 reopens it at 21; a text needing less leaves
            // the size alone.
            if (width > b.width || lines > b.lines) {
                // A later point with a longer value: the box grows in place.
                const int16_t old = b.window;
                // The earlier window becomes active first, so that close_window and open_window do
                // not start from the box itself.
                BFENAKT(int16_t{2}, previous);
                close_window(b);
                open_window(b, b.ok, lines, width);
                // If the box itself was the active window, its old number is gone now, and the new
                // one must be restored at the end.
                if (previous == old) previous = b.window;
                if (b.window == 0) return -1;
                BFENAKT(int16_t{2}, b.window);
                filled = fill();
            }
        }
        if (filled < 0) {
            BFENAKT(int16_t{2}, previous);
            return filled;
        }
        result = 0;
        // The corners may come in either order, hence min and max. A position on the edge counts
        // as inside.
        if (const FschLpfen area = bind<FschLpfen>(int16_t{12}); area != nullptr && b.pick > 0) {
            double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
            if (area(int16_t{0}, b.pick, e1, n1, e2, n2) >= 0 && east >= std::min(e1, e2) && east <= std::max(e1, e2) &&
                north >= std::min(n1, n2) && north <= std::max(n1, n2))
                result = 1;
        }
        PTV_TEXT(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{-1});
        BFENAKT(int16_t{2}, previous);
    }
    if ((flags & kWait) != 0 && b.window != 0)
        for (int guard = 0; guard < 100000; ++guard) {
            // Leaves on Enter (13), Esc (27) or -10000; the guard bounds the loop if none of them
            // ever arrives.
            const int16_t k = INKEY(int16_t{36});
            if (k == 13 || k == 27 || k == -10000) break;
        }
    // Closing comes last, so that flags 16 + 1 + 64 + 32 = 113 show a box from opening to closing
    // in one call.
    if ((flags & kClose) != 0 && b.window != 0) close_window(b);
    return result;
}

}  // namespace

// Drops the remembered places. It closes no window; it only sets the slots to their start values.
void reset_boxes() {
    g_boxes[0] = {0, 3993, 3000, 0};
    g_boxes[1] = {0, 3993, 3000, 0};
    g_boxes[2] = {0, 3996, 3000, 0};
}

}  // namespace alndraw

using namespace alndraw;

// The record is read before the box is touched: if the alignment cannot be opened or read, the
// call ends with -1 and the box stays as it was. Without the fill flag the record stays zero and
// is not used.
int16_t HP_INFO(const int16_t& flags, const int16_t&, const int16_t& number, const int16_t& point) {
    std::array<uint8_t, 114> r{};
    bool read = false;
    if ((flags & kFill) != 0) {
        const int16_t h = AX_AUF(int16_t{0}, number);
        if (h > 0) {
            int16_t k = point;
            read = AX_HPRD(int16_t{0}, h, k, r.data()) == 0;
            (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
        }
        if (!read) return -1;
    }
    const int16_t text = PRFLAG(int16_t{2}) != 0 ? int16_t{8211} : int16_t{8210};
    return run_box(g_boxes[0], flags, text, velk::get_f64(&r[32]), velk::get_f64(&r[40]), [&] {
        PTVEIN(text);
        PTV_EIN(text);
        PTVI2(number);
        // The values are handed over without a name or position, so the order of these calls has
        // to match the order of the places in the text.
        for (int at : {8, 32, 40, 48}) PTVR8(velk::get_f64(&r[static_cast<size_t>(at)]));
        char code[3];
        int16_t len = 0;
        const int type = std::abs(static_cast<int>(velk::get_i16(r.data())));
        // Types are taken without their sign and raised to at least 2: -3 gives 3, while 0 and 1
        // give 2.
        ELTYP(int16_t{0}, static_cast<int16_t>(type > 2 ? type : 2), code, 3, len);
        PTVTXT(code, 3, static_cast<int16_t>(len > 0 ? len : 1));
        PTVR8(velk::get_f64(&r[64]));
        PTVR8(WNK_AUSA(velk::get_f64(&r[76])));
        unit_text();
        return int16_t{0};
    });
}

int16_t WP_INFO(const int16_t& flags, const int16_t&, const int16_t& point, const void* record) {
    // A null record is accepted only when nothing is to be filled, because the fill function reads
    // it.
    if (record == nullptr && (flags & kFill) != 0) return 0;
    const auto* rec = static_cast<const uint8_t*>(record);
    double e = 0, n = 0, t = 0;
    if ((flags & kFill) != 0) {
        if (point == 1) {
            e = velk::get_f64(rec + 14);
            n = velk::get_f64(rec + 22);
            t = velk::get_f64(rec + 58);
        } else {
            // Indexed by point number; the first two entries are never reached. Point 4 gives 3,
            // the same code WP_SUCH uses for its result 4. Numbers outside 1 to 5 are treated as
            // point 2.
            static const int16_t kCharacteristic[] = {0, 0, 0, 2, 3, 1};
            int16_t st = 0;
            EWEPKT(kCharacteristic[point >= 2 && point <= 5 ? point : 2], record, e, n, t, st);
        }
    }
    return run_box(g_boxes[1], flags, int16_t{8220}, e, n, [&] {
        PTV_EIN(int16_t{8220});
        char designation[40];
        int16_t len = 0;
        WE_BEZEI(int16_t{3}, velk::to_addr(record), designation, 40, len);
        PTVTXT(designation, 40, static_cast<int16_t>(len > 0 ? len : 1));
        PTVTXT(reinterpret_cast<const char*>(rec), 6, int16_t{6});
        PTVI2(velk::get_i16(rec + 6));
        PTVI2(velk::get_i16(rec + 8));
        PTVR8(e);
        PTVR8(n);
        // WNK_AUSA is given angles counted from the east axis, as AXZ_POLAR does with atan2(north,
        // east), so t is turned into its complement: t = 0 becomes a quarter circle.
        PTVR8(WNK_AUSA(kHalfPi - t));
        unit_text();
        return int16_t{0};
    });
}

int16_t EP_INFO(const int16_t& flags, const int16_t& variant, const int16_t& kind, const double& east,
                const double& north) {
    const int16_t text = (variant & 1) != 0 ? int16_t{8223} : int16_t{8221};
    return run_box(g_boxes[2], flags, text, east, north, [&] {
        PTV_EIN(text);
        if (text == 8221) {
            std::array<char, 88> labels{};
            labels.fill(' ');
            PTX_LESB(int16_t{8222}, int16_t{0}, labels.data(), static_cast<int16_t>(labels.size()));
            // The labels lie side by side, 22 characters each, so kind 3 starts at 44. A kind
            // outside 1 to 4 gets the fourth label.
            const int k = kind >= 1 && kind <= 4 ? kind : 4;
            PTVTXT(labels.data() + (k - 1) * 22, 22, int16_t{22});
        }
        PTVR8(east);
        PTVR8(north);
        return int16_t{0};
    });
}

// Returns 1 to 5 for the point found, or 0 with turnout 0. Bit 1 of the flags says that the record
// is already filled and needs no search.
int16_t WP_SUCH(const int16_t& flags, double& east, double& north, void* record, int32_t& turnout) {
    turnout = 0;
    const int16_t opened = OP_UNITS(int16_t{1});
    if (opened < 0) return 0;
    // With 0 the search is skipped, yet the units are still closed at the end; for other values
    // than 0 and 2 they stay open.
    const bool close = opened == 0 || opened == 2;
    int16_t result = 0;
    // Starts at 1 so that a given record, for which EWFIND is not called, passes the test below.
    int16_t found = 1;
    // Without a given record, the turnout under the position is searched.
    if (opened != 0 && record != nullptr && (flags & 1) == 0) EWFIND(east, north, found, record);
    if (opened != 0 && record != nullptr && found != 0) {
        const auto* rec = static_cast<const uint8_t*>(record);
        std::array<std::array<double, 2>, 5> candidates{};
        int count = 3;
        candidates[0] = {velk::get_f64(rec + 14), velk::get_f64(rec + 22)};
        static const int16_t kPoints[] = {0, 2, 3, 1};
        int16_t kind = 0;
        WEITYP(velk::get_i16(rec + 10), kind);
        if (kind >= 2) count = 5;
        for (int i = 1; i < count; ++i) {
            double e = 0, n = 0, t = 0;
            int16_t st = 0;
            EWEPKT(kPoints[i - 1], record, e, n, t, st);
            // A point that could not be computed is moved far out of reach instead of being left
            // out, which keeps index and point number in step.
            candidates[static_cast<size_t>(i)] = {st == 0 ? e : 1e30, st == 0 ? n : 1e30};
        }
        const double tolerance = pixels(kPickPixels);
        double best = tolerance;
        for (int i = 0; i < count; ++i) {
            const double e = candidates[static_cast<size_t>(i)][0], n = candidates[static_cast<size_t>(i)][1];
            if (std::fabs(e - east) > tolerance || std::fabs(n - north) > tolerance) continue;
            const double d = std::hypot(e - east, n - north);
            // The test above is a square, this one a circle: with tolerance 5, a point 4 off both
            // ways passes the square but lies 5.66 away and is not taken. At equal distance the
            // earlier point stays.
            if (d < best) {
                best = d;
                result = static_cast<int16_t>(i + 1);
            }
        }
        if (result > 0) {
            int32_t last = 0;
            // Read before CL_UNITS, while the units are still open.
            EW_HDRD(int16_t{1}, int16_t{3}, last);
            turnout = last;
            east = candidates[static_cast<size_t>(result - 1)][0];
            north = candidates[static_cast<size_t>(result - 1)][1];
        }
    }
    if (close) CL_UNITS(int16_t{1});
    return result;
}
