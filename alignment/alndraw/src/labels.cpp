// Main-point labels: parameter texts of the elements that begin and end at
// a main point, a leader across the alignment with a direction symbol, the
// station, and the element length beside the element's middle. Texts run
// along the leader and are turned to read upright unless the alignment's
// label options keep the station direction.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <string>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "internal.h"
#include "screen/textout.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/numfmt.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace alndraw {
namespace {

// Walks the main points of an alignment and writes at each one the values of the elements meeting
// there, a leader with symbol, the station and the length of the element that follows. AXZ_TXALL
// chooses the alignments, AXZ_AXTXT reads the points in order, and AXZ_HPTXT guards the drawing
// done by point_labels. A call of kind 0 must come first, as it sets the starting side; kinds 1, 2
// and 3 then stand for the first, a middle and the last point. The side and the last element text
// are carried from point to point in one static object, so the points of one alignment have to be
// passed in sequence.
constexpr int kRecLen = 114;
constexpr int kPatternLen = 12;
// Patterns 1 to 12 belong to element types, 13 to the element length.
constexpr int kPatterns = 13;
constexpr double kGapPixels = 4;
// Slightly greater than the double value of pi, so a direction of exactly pi does not yet count as
// turned.
constexpr double kPiSingle = 3.1415927410125732;
constexpr int16_t kPatternText = 8050;
constexpr int16_t kArrowSymbol = 16;

using Record = std::array<uint8_t, kRecLen>;

// The text of the element beginning at the point labelled last. It is the ending text of the next
// point, provided alignment and point number match.
struct Cache {
    int16_t number = 0, point = 0;
    std::string text;
};

struct Labels {
    std::array<char, kPatterns * kPatternLen> patterns{};
    bool loaded = false;
    // 1 puts the labels to the right of the station direction, -1 to the left; it persists where
    // an element gives no side of its own.
    double side = 1;
    Cache cache;
    LabelRecorder recorder = nullptr;
};

Labels& labels() {
    static Labels l;
    return l;
}

double f64(const uint8_t* r, int at) { return velk::get_f64(r + at); }

// k counts from 1. The table is read at first use and kept until reset_labels, even if that read
// failed.
std::string pattern(int k) {
    Labels& l = labels();
    if (!l.loaded) {
        // Blanks first, so places the read does not fill give empty patterns.
        l.patterns.fill(' ');
        PTX_LESB(kPatternText, int16_t{0}, l.patterns.data(), static_cast<int16_t>(l.patterns.size()));
        l.loaded = true;
    }
    std::string p(l.patterns.data() + (k - 1) * kPatternLen, kPatternLen);
    while (!p.empty() && p.back() == ' ') p.pop_back();
    return p;
}

// Pattern k with its "#.####" place filled; one character shorter without
// the railway format.
std::string filled(int k, double value, bool railway) {
    const std::string p = pattern(k);
    const size_t at = p.find('#');
    char number[32];
    std::snprintf(number, sizeof number, "%.4f", value);
    // The number replaces everything from the first # to the pattern's end; without a # it is
    // appended.
    std::string t = (at == std::string::npos ? p : p.substr(0, at)) + number;
    // The last decimal is cut, not rounded: 12.3456 becomes 12.345.
    if (!railway && !t.empty()) t.pop_back();
    return t;
}

// The text of the element that begins at record r.
std::string element_text(const uint8_t* r, bool railway) {
    const int16_t type = velk::get_i16(r);
    // Type 0 shares pattern 1, and types above 12 share the last element pattern.
    const int k = std::clamp<int>(std::abs(type), 1, 12);
    double value = std::abs(type) <= 1 ? f64(r, 48) : f64(r, 64);
    // On railway projects a type 2 element with a negative length shows its value as negative.
    if (railway && std::abs(type) == 2 && f64(r, 24) < 0) value = -std::abs(value);
    return filled(k, value, railway);
}

// The station in the project's notation: the configured one on railway
// projects, else the 12-character chainage; left-aligned, blanks cut.
std::string station_text(double station, bool railway) {
    constexpr int16_t kField = 16;
    char field[kField];
    // STFORM is given only 12 of the 16 places; the blanks keep the rest defined for the shift to
    // the left.
    std::memset(field, ' ', sizeof field);
    if (railway)
        STBFORM(int16_t{0}, station, field, kField);
    else
        STFORM(station, field, 12);
    const int16_t length = TXSHFT(field, kField, kField, int16_t{-kField - 1});
    return std::string(field, static_cast<size_t>(std::clamp<int16_t>(length, 0, kField)));
}

// An empty text is neither recorded nor drawn; a recorder sees the text in addition to the
// drawing, not in its place.
void text(const std::string& t, double e, double n, float w, float h, double cs, double sn) {
    if (t.empty()) return;
    if (labels().recorder != nullptr)
        labels().recorder(t.data(), static_cast<int>(t.size()), e, n, static_cast<float>(cs), static_cast<float>(sn));
    LGR_TEXT(e, n, 0.0f, t.data(), static_cast<int32_t>(t.size()), static_cast<int16_t>(t.size()), w, h,
             static_cast<float>(cs), static_cast<float>(sn));
}

}  // namespace

void set_label_recorder(LabelRecorder fn) { labels().recorder = fn; }

// Patterns, side and cache return to their start values, while an installed recorder stays in
// place.
void reset_labels() {
    const LabelRecorder keep = labels().recorder;
    labels() = Labels{};
    labels().recorder = keep;
}

}  // namespace alndraw

using namespace alndraw;

// Modes 0 and 1 handle the listed alignments whose label bit is set, and only with option 2 on.
// Modes 10 and 11 do the same for the active alignment alone, without asking option or bit. Other
// modes do nothing.
void AXZ_TXALL(const int16_t& mode) {
    if (mode == 0 || mode == 1) {
        if (!option(2)) return;
        std::array<int16_t, kListCapacity> list{};
        const int n = list_alignments(list.data());
        for (int i = 0; i < n; ++i)
            if (display_bit(list[static_cast<size_t>(i)], kLabelled)) AXZ_AXTXT(mode, list[static_cast<size_t>(i)]);
    } else if ((mode == 10 || mode == 11) && state().active > 0) {
        AXZ_AXTXT(static_cast<int16_t>(mode - 10), state().active);
    }
}

void AXZ_AXTXT(const int16_t& mode, const int16_t& number) {
    const int16_t h = AX_AUF(int16_t{0}, number);
    if (h <= 0) return;
    int16_t options = 0;
    if (AX_HDRI2(int16_t{3}, h, options) != 0) {
        (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
        return;
    }
    const int16_t last = AX_INFO(int16_t{1}, h);
    const State& st = state();
    // Mode 0 uses colour 0 and mode 2 the highlight; other modes distinguish the active alignment
    // from the rest.
    const int16_t colour = mode == 0   ? int16_t{0}
                           : mode == 2 ? st.colour_highlight
                                       : (number == st.active ? st.colour_active : st.colour_other);
    const float w = static_cast<float>(pixels(text_width())), hh = static_cast<float>(pixels(text_height()));
    Record cur{}, prev{};
    // Sets the side before the first point; otherwise it would be left over from the alignment
    // labelled before.
    AXZ_HPTXT(int16_t{0}, options, number, h, cur.data(), prev.data(), w, hh, colour);
    int16_t k = 0;
    // Direction 1 is used for the first read and 2 for the following ones; a status other than 0
    // ends the walk.
    for (int16_t dir = 1, i = 1; AX_HPRD(dir, h, k, cur.data()) == 0; dir = 2, ++i) {
        if (LGR_KTEST(f64(cur.data(), 32), f64(cur.data(), 40)) == 0) {
            // The running number must be in the record before the label call, which takes its
            // cache key from there.
            velk::put_le16(&cur[2], static_cast<uint16_t>(i));
            // A single point that is both first and last counts as first.
            const int16_t kind = i == 1 ? int16_t{1} : (i == last ? int16_t{3} : int16_t{2});
            AXZ_HPTXT(kind, options, number, h, cur.data(), prev.data(), w, hh, colour);
        }
        // Done for skipped points as well, so the next labelled point still finds its true
        // predecessor. The number is written again below because a skipped record has not received
        // it.
        prev = cur;
        velk::put_le16(&prev[2], static_cast<uint16_t>(i));
    }
    (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
}

namespace alndraw {
namespace {

void point_labels(int16_t kind, int16_t options, int16_t number, int16_t handle, void* point, const void* previous,
                  float width, float height, int16_t colour) {
    Labels& l = labels();
    if (kind == 0) {
        // Both low option bits set give the left side, other combinations the right. Bit 0 also
        // stops the elements from changing the side later on.
        l.side = (options & 3) == 3 ? -1 : 1;
        return;
    }
    if (point == nullptr || previous == nullptr) return;
    const auto* p = static_cast<const uint8_t*>(point);
    const auto* q = static_cast<const uint8_t*>(previous);
    const bool railway = PRFLAG(int16_t{2}) != 0;
    GRFARB(colour);
    const double w = width, h = height, g = pixels(kGapPixels);
    const double E = f64(p, 32), N = f64(p, 40), t = f64(p, 76);
    // Texts are turned when the direction lies outside 0 to pi, unless option 64 keeps them in
    // station direction.
    const double phi = (options & 64) == 0 && (t < 0 || t > kPiSingle) ? -1 : 1;
    double u = t;
    if (kind == 2) {
        const double end = f64(q, 84);
        // At a middle point the leader follows the mean of the previous element's end direction
        // and this one's start direction. Across the zero direction the plain mean points
        // backwards: 0.1 and 6.2 give 3.15, and taking off pi leaves about 0.01.
        u = (t + end) / 2;
        if (std::fabs(t - end) > std::numbers::pi) u -= std::numbers::pi;
    }
    std::string begin, ending;
    if (kind == 1 || kind == 2) begin = element_text(p, railway);
    if (kind == 2 || kind == 3) {
        // After a skipped point or a change of alignment the cache does not match, and the text is
        // built from the previous record.
        const int16_t prev_point = velk::get_i16(q + 2);
        ending = l.cache.number == number && l.cache.point == prev_point && !l.cache.text.empty()
                     ? l.cache.text
                     : element_text(q, railway);
    }
    if ((options & 1) == 0 && (kind == 1 || kind == 2)) {
        const int16_t type = velk::get_i16(p);
        // Type 0 has no side: it takes the right one at the first point and otherwise keeps that
        // of the element before.
        if (type == 0) {
            if (kind == 1) l.side = 1;
        } else if (std::abs(type) == 1) {
            l.side = f64(p, 48) < 0 ? -1 : 1;
        } else {
            l.side = type < 0 ? -1 : 1;
        }
    }
    const double s = l.side;
    const double ca = std::cos(u), sa = std::sin(u);
    const double across_e = sa, across_n = -ca;  // the positive side
    // Both texts and the leader use the longer length, so their ends line up.
    const double L = static_cast<double>(std::max(begin.size(), ending.size()));
    // The parameter texts, along the leader.
    double be = E + g * ca + (2 * g + w) * s * across_e, bn = N + g * sa + (2 * g + w) * s * across_n;
    double dir_e = across_e, dir_n = across_n;
    // On the left side the text still runs towards the right, so it has to start at the outer end
    // and read back to the alignment.
    if (s < 0) {
        be += L * w * s * across_e;
        bn += L * w * s * across_n;
    }
    // A turned text starts at the opposite corner of its box. On the left side this cancels the
    // shift above: with L = 10 and w = 2 it is -20, then +20.
    if (phi < 0) {
        be += L * w * across_e + h * ca;
        bn += L * w * across_n + h * sa;
        dir_e = -dir_e;
        dir_n = -dir_n;
    }
    if (kind != 3) text(begin, be, bn, width, height, dir_e, dir_n);
    // Moving back by 2g + h leaves the same gap g on both sides of the leader.
    if (kind != 1) text(ending, be - (2 * g + h) * ca, bn - (2 * g + h) * sa, width, height, dir_e, dir_n);
    // Leader and direction symbol.
    const double reach = ((L + 1) * w + 2 * g) * s;
    LGR_LINIE(E, N, E + reach * across_e, N + reach * across_n);
    LGR_SYMBOL(kArrowSymbol, E, N, width, width, static_cast<float>(s * sa), static_cast<float>(-s * ca));
    // Station.
    const std::string station = station_text(f64(p, 8), railway);
    const double Ls = static_cast<double>(station.size());
    // The station follows g beyond the leader's end, set back by half its height so that the
    // leader's line meets its middle.
    double se = E + (reach + g * s) * across_e - h / 2 * ca, sn = N + (reach + g * s) * across_n - h / 2 * sa;
    double sde = across_e, sdn = across_n;
    // The same two corrections as for the parameter texts, here with the station's own length.
    if (s < 0) {
        se += Ls * w * s * across_e;
        sn += Ls * w * s * across_n;
    }
    if (phi < 0) {
        se += Ls * w * across_e + h * ca;
        sn += Ls * w * across_n + h * sa;
        sde = -sde;
        sdn = -sdn;
    }
    text(station, se, sn, width, height, sde, sdn);
    // Element length beside the element's middle.
    const double length = f64(p, 24);
    if ((kind == 1 || kind == 2) && length > 0) {
        double middle = f64(p, 8) + length / 2;
        Record m{};
        // The middle point has its own test, so the length can be missing although the point is
        // labelled.
        if (AX_XY(int16_t{0}, handle, middle, m.data()) >= 0 && LGR_KTEST(f64(m.data(), 32), f64(m.data(), 40)) == 0) {
            const std::string lt = filled(13, length, railway);
            const double tm = f64(m.data(), 76);
            double tn = tm;
            NORMWI(tn, 0.0);
            // Directions between a quarter and three quarters of a turn would put the text upside
            // down, so it is reversed.
            const double fp = tn > std::numbers::pi / 2 && tn < 3 * std::numbers::pi / 2 ? -1 : 1;
            const double de = fp * std::cos(tm), dn = fp * std::sin(tm);
            double c = 1.5 * g * s * fp;
            // Below the alignment, as the text reads, its height is added: the top edge then keeps
            // the 1.5g distance that the baseline has above it.
            if (c > 0) c += h;
            const double ae = fp * std::sin(tm), an = -fp * std::cos(tm);
            const double along = -static_cast<double>(lt.size()) * w / 2;
            text(lt, f64(m.data(), 32) + c * ae + along * de, f64(m.data(), 40) + c * an + along * dn, width, height,
                 de, dn);
        }
    }
    // At a last point begin is empty, and the empty text keeps this entry from being reused.
    l.cache.number = number;
    l.cache.point = velk::get_i16(p + 2);
    l.cache.text = begin;
}

}  // namespace
}  // namespace alndraw

// Running out of memory does not leave this function, so the walk in AXZ_AXTXT goes on and still
// closes its handle.
void AXZ_HPTXT(const int16_t& kind, const int16_t& options, const int16_t& number, const int16_t& handle, void* point,
               const void* previous, const float& width, const float& height, const int16_t& colour) {
    try {
        point_labels(kind, options, number, handle, point, previous, width, height, colour);
    } catch (const std::bad_alloc&) {
        // Refused memory: this point's labels are left out (the drawing goes
        // on with the next), and no text of it is kept for the next point.
        labels().cache = Cache{};
    }
}
