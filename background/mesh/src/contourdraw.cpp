// Drawing the contour lines of a layer: first records read through the tile
// and mask filters, each drawn as a whole line with its pieces, colours
// from the contour code list and, in a second run, the labels.
#include <cmath>
#include <cstring>

#include "block/stb.h"
#include "attributes.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "mesh/codelist.h"
#include "mesh/contours.h"
#include "mesh/draw.h"
#include "mesh/filters.h"
#include "mesh/labels.h"
#include "mesh/tables.h"
#include "sitelib/textrecords.h"
#include "tbx/tbx.h"
#include "velk/le.h"

namespace mesh {
namespace {

// Turns a display code into a flag word and draws a layer's contour lines and labels from it.
// LDR_HOEALL sets the base colour and flags, LDR_HOELTAL1 prepares tables, code list and filters,
// and run passes each first record it reads to draw_line. When lines and labels are both wanted,
// two runs are made, so that no later line crosses a label already drawn. The point mark options
// outlive a call and apply to later LDR_HOEALL calls.
constexpr int16_t kBlock = 40;
constexpr float kFactorFallback = 10.0f;

struct Options {
    bool point_marks = false;
    bool label_marks = false;
};

Options& options() {
    static Options o;
    return o;
}

struct Layer {
    int16_t walk = 0;  // handle that reads the first records in order
    int16_t byno = 0;  // second handle for records by number
    int16_t list = 0;  // code list
    int32_t records = 0;
    float factor = kFactorFallback;
    int16_t count = 0;
    const double* heights = nullptr;
};

bool wanted(const Layer& l, double h) {
    if (l.heights == nullptr) return false;
    // Comparing thousandths absorbs the 32-bit storage of the record's height: 12.3 read back as
    // 12.3000002 still gives 12300.
    const double k = std::round(h * 1000.0);
    for (int16_t i = 0; i < l.count; ++i)
        if (std::round(l.heights[i] * 1000.0) == k) return true;
    return false;
}

void draw_line(const Layer& l, int16_t f, int32_t number, const uint8_t* first) {
    const double h = velk::get_f32(first);
    int32_t label = velk::get_i32(first + 4);
    if ((f & 1) != 0 && !wanted(l, h)) return;
    bool lines = true;
    if ((f & 24) != 0) {
        uint8_t colours[14], parameters[56];
        // With colours from the code list, a height without an entry gets neither line nor labels.
        if (LDR_HOEATM(h, colours, parameters, l.list) != 0) return;
        // Bit 3 takes the colour and style at offset 0, bit 4 those at offset 4; with both set,
        // bit 3 wins. A negative colour suppresses only the line, and its labels are still tried.
        const int at = (f & 8) != 0 ? 0 : 4;
        const int16_t colour = velk::get_i16(colours + at), style = velk::get_i16(colours + at + 2);
        if (colour >= 0)
            GRATTR(int16_t{0}, style, static_cast<int16_t>(colour | 256));
        else
            lines = false;
    }
    int16_t st = 0;
    if ((f & 2) != 0 && lines) {
        double xs[kBlock], ys[kBlock];
        const int16_t mode = (f & 32) != 0 ? int16_t{4} : int16_t{0};
        st = LDR_HOEZEI1(mode, l.byno, number, kBlock, xs, ys, int16_t{0}, int16_t{0});
    }
    if ((f & 4) == 0 || st != 0) return;
    // Text and cleared box are always asked for. With f = 4 + 8 + 64 this gives 3 + 4 + 16 = 23:
    // text, box, code list colour and point mark.
    const int16_t label_flags = static_cast<int16_t>(3 | ((f & 24) != 0 ? 4 : 0) | ((f & 64) != 0 ? 16 : 0));
    const int16_t colour = GRATTS(int16_t{1});
    // A chain is at most as long as the table: a damaged one cannot loop.
    for (int32_t steps = 0; label != 0 && steps <= l.records; ++steps) {
        double x = 0, y = 0, d1 = 0, d2 = 0;
        if (LDR_HOETLES(int16_t{0}, l.byno, label, x, y, d1, d2) != 0) break;
        if (LDR_HOETDA(label_flags, colour, h, x, y, d1, d2, l.list, l.factor) != 0) break;
    }
}

// One run over the first records that pass the filters; false when it
// was stopped or ended by read errors.
bool run(const Layer& l, int16_t f, int32_t& errors) {
    // Starts with "first" through the combined filter. The low bits are set to "next" after every
    // read, because the read may change them: 49 becomes 50.
    int16_t flags = 1 | 16 | 32;
    uint8_t buffer[kFirstRecordSize];
    for (int32_t reads = 0;; ++reads) {
        if (reads % 16 == 0 && CAT_STOP(int16_t{0}) != 0) return false;
        int32_t number = 0;
        int16_t length = 0, entry = 0;
        const int16_t st = LDR_HLES(flags, l.walk, number, velk::to_addr(buffer), kFirstRecordSize, length, entry);
        flags = static_cast<int16_t>((flags & ~3) | 2);
        if (st == kEndOfRecords) return true;
        if (st < 0 || length < 48) {
            // Failed or short reads are skipped, but more of them than the table has records end
            // the run, so a table that keeps failing cannot loop forever. The count carries over
            // into the second run.
            if (++errors > l.records) return false;
            continue;
        }
        draw_line(l, f, number, buffer);
    }
}

}  // namespace

void contour_options_reset() { options() = Options{}; }

}  // namespace mesh

using namespace mesh;

int16_t LDR_HOELTAL1(const int16_t& flags, const int16_t& layer, const int16_t& count, const double* heights) {
    const int16_t open = 1, close = -1;
    GR_POLMOD(open);
    const Attributes before = saved();
    Layer l;
    l.count = count < 0 ? int16_t{0} : count;
    l.heights = heights;
    l.walk = LDR_HOEAUF(int16_t{2}, layer);
    if (l.walk > 0) l.byno = TBX_TAB_AUF(int16_t{0}, l.walk, int32_t{0});
    if (l.walk > 0 && l.byno > 0) {
        l.records = LDR_H_ANZ(l.walk);
        // Order matters: mode 3 makes the table's own parameter text current, and LDR_MPV_TELI
        // then builds the code list from that text.
        if (LDR_HOEINFO(int16_t{3}, l.walk) >= 0) l.list = LDR_MPV_TELI(int16_t{0});
    }
    if (l.list > 0 && STB_INFO(l.list, int16_t{block::kStbCount - 200}) > 0) {
        if (TXT_FAKT(layer, l.factor) < 0) l.factor = kFactorFallback;
        const bool labels_only = (flags & 6) == 4;
        // An entry word of 1 passes mask 1 for lines but fails mask 3 for labels (1 AND 3 is 1,
        // not 3), so the label run sees only entries with both bits set.
        const int16_t mask = labels_only ? int16_t{3} : int16_t{1};
        int16_t st = 0;
        LDR_DRE_I2MA(int16_t{0}, mask, mask, st);
        // Only a filter installed here is removed at the end; one that already existed stays in
        // place.
        const bool masked = st == 0;
        double view[4];
        LGR_MIMA(view);
        LDR_DRE_I2MM(int16_t{0}, view, st);
        const bool tiled = st == 0;
        int32_t errors = 0;
        if ((flags & 6) == 6) {
            // A stopped or failed line run also drops the labels. Otherwise the same mask filter
            // is tightened for the second run while the tile filter stays as it is.
            if (run(l, static_cast<int16_t>(flags & ~4), errors)) {
                LDR_DRE_I2MA(int16_t{2}, int16_t{3}, int16_t{3}, st);
                run(l, static_cast<int16_t>(flags & ~2), errors);
            }
        } else {
            run(l, flags, errors);
        }
        if (masked) LDR_DRE_I2MA(int16_t{1}, int16_t{0}, int16_t{0}, st);
        if (tiled) LDR_DRE_I2MM(int16_t{1}, view, st);
    }
    // closing a table made or read for this call: nothing to write back.
    if (l.list > 0) (void)STB_ZU(int16_t{0}, l.list);
    // closing a table opened for reading: nothing to lose.
    if (l.byno > 0) (void)TBX_TAB_ZU(int16_t{0}, l.byno);
    restore(before);
    GR_POLMOD(close);
    return 0;
}

void LDR_HOEALL(const int16_t& mode, const int16_t& layer) {
    switch (mode) {
        case 20: options().point_marks = true; return;
        case 21: options().point_marks = false; return;
        case 22: options().label_marks = true; return;
        case 23: options().label_marks = false; return;
        default: break;
    }
    if (mode < 0 || mode > 19) return;
    if (LDR_HOEAUF(int16_t{2}, layer) <= 0) return;
    const Attributes before = saved();
    const int16_t s = static_cast<int16_t>(mode & 3);
    const int16_t colours[4] = {0, 4, 2, 3};
    // Set before LDR_HOELTAL1, which saves and restores it. Selector 0 adds no code list bits
    // below, so erasing draws everything in this colour 0.
    GRATTR(int16_t{-1}, int16_t{-1}, colours[s]);
    const bool lines = (mode & 4) != 0, labels = (mode & 8) != 0;
    // Code 5 gives selector 1 and lines only: 2 + 16 = 18. Code 14 gives selector 2 with both
    // bits: 6 + 8 = 14.
    int16_t f = lines && !labels ? int16_t{2} : labels && !lines ? int16_t{4} : int16_t{6};
    if (s >= 2) f |= 8;
    if (s == 1) f |= 16;
    if (options().point_marks) f |= 32;
    if (options().label_marks) f |= 64;
    // Only fills the argument: bit 0 is never set here, so the height list is not consulted.
    const double height = 0.0;
    LDR_HOELTAL1(f, layer, int16_t{1}, &height);
    restore(before);
}
