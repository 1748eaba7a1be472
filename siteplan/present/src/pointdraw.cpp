// Point drawing: marks, label lines (number, code, height, remark), and
// the representation symbol of the point's code. The colour is looked up
// only when the code (representation colours) or the mark changes.
#include "sitelib/pointdraw.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cad/cad.h"
#include "cad/menus.h"
#include "present_internal.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "sitelib/colours.h"
#include "sitelib/plotrep.h"
#include "sitelib/settings.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace sitelib::present {
namespace {

// Draws points on the site plan, either all of those in the view or a single one. PKTALL reads
// points one after another from the point search, while PKT_ZEICHXY finds one by its reference and
// PKTEINZ works purely from its arguments. On each path the colour is set first, because the mark,
// the label lines and the symbol that follow take no colour of their own. PKT_ZEICH and PKTDIS are
// narrower entries into PKT_ZEICHXY. Settings are read from the data store when needed, and the
// only state kept here is the label observer.
constexpr int16_t kShownBit = 1, kAllBit = 2, kLabelsBit = 4;
constexpr int16_t kAllPoints = 33, kMarkedPoints = 49;
constexpr int16_t kTxtCode = 2084, kTxtHeight = 2085, kTxtHeight4 = 2086;
constexpr int16_t kFourDecimalsBit = 2;
constexpr int16_t kByReference = 4;
constexpr int32_t kNumber = 16, kRemark = 12, kValue = 12, kCodeShown = 4, kAttributes = 14;
constexpr int kPollEvery = 31;
constexpr uint16_t kNotDrawn = 65535;

sitelib::LabelObserver g_labels = nullptr;

int16_t general_flags() {
    int16_t v = 0;
    LAG_GFLAG(int16_t{1}, v);
    return v;
}

void set_colour(int16_t colour) { GRATTR(int16_t{-1}, int16_t{-1}, colour); }

// A value through a program text with one place ("#", "#.###").
std::string formatted(int16_t text, bool real, double value) {
    char field[kValue];
    // The blanks matter because the whole field is returned whatever the length of the value, and
    // callers pass a fixed length on to the text drawing.
    std::memset(field, ' ', sizeof field);
    PTVEIN(text);
    if (real)
        PTVR8(value);
    else
        PTVI2(static_cast<int16_t>(value));
    PTVKOP(int16_t{1}, field, kValue, int16_t{kValue});
    return std::string(field, kValue);
}

// The point display and label settings of the data store.
struct PointDisplay {
    int16_t label_size = 0, label_bits = 0;
    int16_t mark = 0, normal = 0, marked = 0;
};
PointDisplay display() {
    PointDisplay d;
    LAG_PBEZ(int16_t{1}, int16_t{1}, d.label_size);
    LAG_PBEZ(int16_t{1}, int16_t{2}, d.label_bits);
    LAG_PDISP(int16_t{1}, int16_t{1}, d.mark);
    LAG_PDISP(int16_t{1}, int16_t{2}, d.normal);
    LAG_PDISP(int16_t{1}, int16_t{3}, d.marked);
    return d;
}

// The label lines of a point at its position.
void labels(int32_t reference, double x, double y) {
    const PointDisplay d = display();
    char number[kNumber], remark[kRemark];
    double e = 0, n = 0, h = 0;
    int16_t attributes[kAttributes] = {}, status = -1;
    int32_t index = reference;
    PKTRDI(kByReference, index, number, kNumber, e, n, h, attributes, remark, kRemark, status);
    if (status != 0) return;
    const float w = PIXFAK(d.label_size), hy = PIXFAY(d.label_size);
    const double step = 1.5 * hy;
    double at = y;
    const auto line = [&](const char* text, int32_t length) {
        // The observer is told the text and its position just before the line is drawn, while `at`
        // still holds this line's height.
        if (g_labels != nullptr) g_labels(text, length, x + w, at);
        LGR_TEXT(x + w, at, 0.0f, text, length, static_cast<int16_t>(length), w, hy, 1.0f, 0.0f);
        at -= step;
    };
    if ((d.label_bits & 1) != 0) line(number, kNumber);
    // The temporary string lives until the end of the full expression, so its data stays valid
    // during the call. Storing the pointer for later use would leave it dangling. Of the 12
    // characters the first 4 are drawn.
    if ((d.label_bits & 2) != 0) line(formatted(kTxtCode, false, attributes[4]).data(), kCodeShown);
    if ((d.label_bits & 4) != 0) {
        const int16_t text = PRFLAG(kFourDecimalsBit) != 0 ? kTxtHeight4 : kTxtHeight;
        line(formatted(text, true, h).data(), kValue);
    }
    if ((d.label_bits & 8) != 0) line(remark, kRemark);
}

// Both the general switch and at least one label line are needed. A negative settings word counts
// as no labels, although it has bits set.
bool labels_on() { return (general_flags() & kLabelsBit) != 0 && display().label_bits > 0; }

// The representation colour of the code, or below 0 when none is usable.
int16_t code_colour(int16_t code) {
    uint8_t found = 0;
    return DST_FARBE(int16_t{0}, int16_t{0}, code, found);
}

int16_t mark_colour(int16_t point_flags) {
    const PointDisplay d = display();
    return (point_flags & 1) != 0 ? d.marked : d.normal;
}

}  // namespace
}  // namespace sitelib::present

void sitelib::set_label_observer(LabelObserver fn) { present::g_labels = fn; }

using namespace sitelib::present;

void HPKAUS() {
    double box[4];
    LGR_MIMA(box);
    PKFAUS(box[0], box[1], box[2], box[3]);
}

namespace sitelib::present {
namespace {

// The symbol of a code through the point lookup asked before.
uint16_t point_symbol(int16_t table, int16_t elements, int16_t code, double x, double y) {
    if (table <= 0 || (elements & 1) == 0 || code <= 0) return kNotDrawn;
    uint8_t r[sitelib::kPointRepresentationSize] = {};
    if ((PKT_DST_LES(int16_t{0}, table, code, r) & 1) == 0) return kNotDrawn;
    // One size is read from the record and used for both directions, so the symbol keeps its
    // proportions.
    const float f = velk::get_f32(r + 6), one = 1.0f, zero = 0.0f;
    LGR_SYMBOL(velk::get_i16(r + 4), x, y, f, f, one, zero);
    return 0;
}

}  // namespace
}  // namespace sitelib::present

// Asks for the table at each call, which suits single points. PKTALL calls point_symbol directly
// with the handle it already has.
void PKT_SYMB_ZEI(const int16_t&, const int16_t& code, const double& x, const double& y, uint16_t& status) {
    int16_t elements = 0;
    const int16_t table = TDATPU(int16_t{2}, elements);
    status = point_symbol(table, elements, code, x, y);
}

// State 0 erases, and any other state draws. A stop, or the end of the points, leaves the loop by
// break, so the closing GR_POLMOD(-1) is reached on every path.
void PKTALL(const int16_t& state) {
    GR_POLMOD(int16_t{1});
    // The point lookup is asked once for the whole redraw.
    int16_t elements = 0;
    const int16_t symbols = TDATPU(int16_t{2}, elements);
    const int16_t general = general_flags();
    if ((general & kShownBit) != 0) {
        const bool with_labels = labels_on();
        int16_t mode = kAllPoints;
        // Without the all-points switch, the mask and the other read mode have to be in place
        // before the first PKFLES.
        if ((general & kAllBit) == 0) {
            mode = kMarkedPoints;
            PKFMSK(int16_t{1}, int16_t{1});
        }
        int16_t status = 0;
        const bool table_colours = LPFRB(int16_t{0}, status) != 0;
        HPKAUS();
        // When erasing, this one colour serves the whole loop, since the colour choice inside is
        // skipped for state 0.
        if (state == 0) set_colour(sitelib::kColourErase);
        const int16_t kind = display().mark;
        // Forces a colour for the first point. Without it, a first point with code 0 or flags 0
        // would match the starting values below and be drawn in whatever colour was set before.
        bool first = true;
        int16_t last_code = 0, last_flags = 0;
        for (int n = 0;; ++n) {
            // The stop key is asked at n = 0, 31, 62 and so on, so a stop already pending ends the
            // redraw before the first point.
            if (n % kPollEvery == 0 && CAT_STOP(int16_t{0}) != 0) break;
            double x = 0, y = 0;
            int16_t flags = 0, code = 0;
            int32_t record = 0;
            if (PKFLES(mode, x, y, flags, code, record) != 0) break;
            if (state != 0) {
                bool by_flags = !table_colours && (first || flags != last_flags);
                if (table_colours && (first || code != last_code)) {
                    const int16_t c = code_colour(code);
                    if (c >= 0)
                        set_colour(c);
                    else
                        by_flags = true;
                }
                if (by_flags) set_colour(mark_colour(flags));
            }
            first = false;
            last_code = code;
            last_flags = flags;
            LGR_PUNKT(x, y, kind);
            // Labels go to marked points whose position passes the view test. The mark and the
            // symbol are drawn without that test.
            if (with_labels && (flags & 1) != 0 && LGR_KTEST(x, y) == 0) labels(record, x, y);
            point_symbol(symbols, elements, code, x, y);
        }
    }
    GR_POLMOD(int16_t{-1});
}

void PKT_ZEICHXY(const int16_t& flags, const int32_t& reference, const double& x, const double& y,
                 const int16_t& state) {
    double px = 0, py = 0;
    int16_t code = 0, point_flags = 0;
    int32_t record = 0;
    // The order counts: PKFSUK reads the point that PKFIND has just found, and is not called when
    // the search fails.
    if (PKFIND(reference) != 0 || PKFSUK(px, py, code, point_flags, record) != 0) return;
    // Bit 16 draws the stored point at the caller's position, for instance while it is being
    // moved.
    if ((flags & 16) != 0) {
        px = x;
        py = y;
    }
    const int16_t general = general_flags();
    const bool marked = (point_flags & 1) != 0;
    // An unmarked point is drawn in the erase colour when just the marked ones are shown, even if
    // the caller asks for drawing.
    if (state == 0 || (!marked && (general & kAllBit) == 0)) {
        set_colour(sitelib::kColourErase);
    } else {
        const int16_t c = code_colour(code);
        set_colour(c >= 0 ? c : mark_colour(point_flags));
    }
    LGR_PUNKT(px, py, display().mark);
    // The comparison is with exactly 1, so flags 17 (a given position) draws no labels. State 1
    // labels unmarked points too. With state 0 a marked point's labels are drawn again in the
    // erase colour, which removes them.
    if (flags == 1 && labels_on() && (marked || state == 1) && LGR_KTEST(px, py) == 0) labels(record, px, py);
    uint16_t drawn = 0;
    PKT_SYMB_ZEI(int16_t{0}, code, px, py, drawn);
}

void PKT_ZEICH(const int16_t& flags, const int32_t& reference, const int16_t& state) {
    const double none = 0.0;
    // Bit 16 must go, because the coordinates passed on are zeros. Flags 17 becomes 1, so the
    // point is drawn at its stored place with labels.
    const auto f = static_cast<int16_t>(flags & ~16);
    PKT_ZEICHXY(f, reference, none, none, state);
}

void PKTDIS(const int32_t& reference, const int16_t& state) {
    const int16_t flags = 0;
    const double none = 0.0;
    PKT_ZEICHXY(flags, reference, none, none, state);
}

// Here bit 16 of flags asks for the colour of lookup_code, not for a given position as in
// PKT_ZEICHXY, and bit 2 asks for the symbol of code. A negative state erases, as 0 does.
void PKTEINZ(const int16_t& state, const int16_t& code, const int16_t& flags, const double& x, const double& y,
             const int16_t& lookup_code, const int16_t& point_flags, int16_t& status) {
    status = 0;
    if (state > 0) {
        int16_t c = -1;
        if ((flags & 16) != 0) c = code_colour(lookup_code);
        if (c < 0) c = mark_colour(point_flags);
        // Comes last so that it overrides both colour choices for a point that is not to be seen.
        if ((point_flags & 1) == 0 && (general_flags() & kAllBit) == 0) c = sitelib::kColourErase;
        set_colour(c);
    } else {
        set_colour(sitelib::kColourErase);
    }
    LGR_PUNKT(x, y, display().mark);
    if ((flags & 2) != 0) {
        uint16_t drawn = 0;
        PKT_SYMB_ZEI(int16_t{0}, code, x, y, drawn);
        // The value 65535 for no symbol reaches the caller as -1. Status stays 0 when no symbol
        // was asked for.
        status = static_cast<int16_t>(drawn);
    }
}
