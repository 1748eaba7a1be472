// Drawing alignments and parallels into the site plan: a polyline stepped
// along each alignment with a chord of 9 pixels on curves and one segment
// per straight, a direction symbol in the middle of each element long
// enough for it, main-point symbols and labels. Stretches far outside the
// view are skipped by their distance to the view; alignments whose extent
// misses the view are not stepped at all.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "screen/textout.h"
#include "velk/le.h"

namespace alndraw {
namespace {

// Draws alignments and parallels into the current view and redraws their main points. AXALL runs
// AXZ_ALL twice, first for the other alignments and the parallels, then for the active alignment,
// which so comes last. AXZ_LIN compares the alignment's extent with the view, reads its station
// range and closes it before AXZ_LINS opens it again for a Stepper, which walks the stations and
// feeds points to the LGR polyline calls. INAKT swaps ticks and plain points on one alignment, and
// AXZ_MARK only changes marks. The counter g_running keeps AXZ_ALL from running inside itself.
constexpr double kStepPixels = 9;
constexpr double kArrowPixels = 9;
constexpr double kTickPixels = 5;
// Added to the end of the range it gives an arrow station that the walk, clamped to to_, cannot
// reach, which switches the symbol off. Parallels also use it as the distance by which they stop
// short of a straight's end.
constexpr double kArrowPast = 0.00005;
constexpr int kRecLen = 114;
constexpr int16_t kArrowSymbol = 16;
constexpr int16_t kParallelStyle = 3;

using Record = std::array<uint8_t, kRecLen>;

// These accessors read fixed byte offsets of the 114-byte record, so they must agree with the
// layout that AX_HPRD and AX_XY fill in. Type 0 is handled as a straight throughout the walk.
int16_t type_of(const Record& r) { return velk::get_i16(r.data()); }
double f64(const Record& r, int at) { return velk::get_f64(&r[static_cast<size_t>(at)]); }
double station_of(const Record& r) { return f64(r, 8); }
double length_of(const Record& r) { return f64(r, 24); }
double east_of(const Record& r) { return f64(r, 32); }
double north_of(const Record& r) { return f64(r, 40); }
double radius_of(const Record& r) { return f64(r, 48); }
double dir_of(const Record& r) { return f64(r, 76); }
double end_dir_of(const Record& r) { return f64(r, 84); }
void set_point_number(Record& r, int16_t n) { velk::put_le16(&r[2], static_cast<uint16_t>(n)); }

// Mean of two directions, taken across the shorter arc.
double mean_direction(double a, double b) {
    // With a = 3.0 and b = -3.0 the plain mean is 0, which points the wrong way; the difference
    // 6.0 exceeds pi, so the result becomes -pi. The result can fall below -pi, which does no harm
    // where only its sine and cosine are used.
    double m = (a + b) / 2;
    if (std::fabs(a - b) > std::numbers::pi) m -= std::numbers::pi;
    return m;
}

// The memory for the alignment list, from the private heap as the
// system's other lists are.
class NumberList {
  public:
    NumberList() {
        // The size is in bytes, two for each int16_t entry. A failed allocation leaves at_ at 0,
        // so callers must ask ok() before they use data().
        if (HEAP_ALLO(int16_t{kListCapacity * 2}, at_) != 0) at_ = 0;
    }
    ~NumberList() {
        if (at_ != 0 && HEAP_FREE(at_) != 0) BEEP();
    }
    NumberList(const NumberList&) = delete;
    NumberList& operator=(const NumberList&) = delete;
    bool ok() const { return at_ != 0; }
    int16_t* data() const { return velk::from_addr<int16_t>(at_); }

  private:
    velk::addr32_t at_ = 0;
};

// Counts the depth up for the life of a scope, so that each early return in AXZ_ALL, such as a
// user stop, releases the pass again.
struct Guard {
    int16_t& depth;
    explicit Guard(int16_t& d) : depth(d) { ++depth; }
    ~Guard() { --depth; }
};

int16_t g_running = 0;

// Bit 0x100 is what Stepper::step tests for labels. It takes both the general option and the
// alignment's own display bit to set it.
int16_t with_labels(int16_t number) {
    return option(2) && display_bit(number, kLabelled) ? int16_t{0x100} : int16_t{0};
}

// One pass of AXZ_LINS over an open alignment.
class Stepper {
  public:
    Stepper(int16_t mode, int16_t number, float offset, double from, double to)
        : mode_(mode), number_(number), offset_(offset), from_(from), to_(to), parallel_(offset != 0.0f) {}

    void run() {
        h_ = AX_AUF(int16_t{0}, number_);
        if (h_ > 0) {
            step();
            // Only a buffering this pass began is ended: the buffering is
            // counted, and an end without its start would take the
            // caller's away.
            if (buffered_) GR_POLMOD(int16_t{-1});
            (void)AX_ZU(int16_t{0}, h_);  // opened for reading: nothing to lose
        }
        // The attributes are reset even when the alignment could not be opened, so callers find
        // the same state after each pass.
        GRATTR(int16_t{-1}, int16_t{0}, int16_t{-1});
    }

  private:
    void step() {
        int16_t label_options = 0;
        AX_HDRI2(int16_t{3}, h_, label_options);
        labels_ = (mode_ & 0x100) != 0 && !parallel_;
        const float w = static_cast<float>(pixels(text_width())), hgt = static_cast<float>(pixels(text_height()));
        if (labels_) AXZ_HPTXT(int16_t{0}, label_options, number_, h_, cur_.data(), prev_.data(), w, hgt, line_colour_);
        const double d = pixels(kStepPixels), q = pixels(kArrowPixels);
        double s = from_;
        // The start station may be moved onto a main point lying within the tolerance. A result of
        // 1 is taken to mean that s is on one, and the walk then begins with that point's own
        // record.
        const int16_t snapped = AX_NEXTHP(int16_t{3}, h_, 0.0005, s);
        if (snapped < 0) return;
        int label_kind = 0;
        bool met_main = false;
        if (snapped == 1) {
            int16_t zero = 0;
            if (AX_HPRD(int16_t{0}, h_, zero, cur_.data()) != 0) return;
            set_point_number(cur_, AX_INFO(int16_t{0}, h_));
            label_kind = 1;
            met_main = true;
            a_ = arrow_station(cur_, q);
            if (a_ < 0) a_ = std::max(to_, station_of(cur_) + length_of(cur_)) + kArrowPast;
        } else {
            if (AX_XY(int16_t{0}, h_, s, cur_.data()) < 0) return;
            // Starting inside an element, the symbol is switched off unless the middle of that
            // element still lies ahead of the start.
            a_ = to_ + kArrowPast;
            Record mp{};
            int16_t zero = 0;
            if (AX_HPRD(int16_t{0}, h_, zero, mp.data()) == 0) {
                const double middle = station_of(mp) + length_of(mp) / 2;
                if (middle > s) a_ = middle + q / 2;
            }
        }
        if (parallel_) {
            GR_POLMOD(int16_t{1});
            buffered_ = true;
        }
        LGR_POLYU();
        set_colours(label_options);
        bool first = true, jump = false;
        int32_t prev_clip = 0;
        // The bound only stops a walk whose station no longer advances; the normal way out is
        // reaching to_.
        for (int guard = 0; guard < 10000000; ++guard) {
            if (!first) {
                // Saved before AX_XY overwrites cur_, so that main_point can compare the element
                // just left with the one beginning.
                if (met_main) prev_ = cur_;
                // The step is shortened to land exactly on the arrow station, because the symbol
                // is drawn on an exact comparison of s and a_. From 99 with a chord of 9 and an
                // arrow at 104.5, the next point is 104.5 and not 108.
                if (!parallel_ && s > a_) s = a_;
                const int16_t st = AX_XY(int16_t{10}, h_, s, cur_.data());
                if (st < 0) return;
                met_main = st == 10;
                if (met_main) {
                    set_point_number(cur_, AX_INFO(int16_t{0}, h_));
                    // The first main point met gets 1 and later ones stay at 2. Only at 2 does
                    // prev_ hold a real main point, and main_point relies on that.
                    label_kind = std::min(label_kind + 1, 2);
                    a_ = arrow_station(cur_, q);
                    if (a_ < 0) a_ = to_ + kArrowPast;
                }
            }
            first = false;
            const double t = dir_of(cur_), radius = radius_of(cur_);
            double e = east_of(cur_), n = north_of(cur_);
            if (parallel_) {
                // The direction t runs counterclockwise from east, so a positive offset moves the
                // point to the right of the alignment.
                e += offset_ * std::sin(t);
                n -= offset_ * std::cos(t);
            }
            double f = 1;
            const bool straight = type_of(cur_) == 0;
            // On the outer side of a curve the parallel is longer than the axis, so the step along
            // the axis is reduced. With radius 100 and offset -50 the parallel has radius 150 and
            // f is 0.667: a chord of 9 advances the station by 6.
            if (!straight && std::fabs(radius) > 0.001 && std::fabs(radius - offset_) > std::fabs(radius))
                f = std::fabs(radius) / std::fabs(radius - offset_);
            double distance = 0;
            const int32_t clip = LGR_KATEST(e, n, distance);
            // A curve outside the view by this distance needs at least that much length to come
            // back, so the station jumps ahead by it, scaled by f for a parallel. An arrow station
            // that was jumped over is switched off, and the polyline starts afresh so that no line
            // joins the two sides of the gap.
            if (!jump && !straight && clip != 0 && distance > d) {
                if (s >= to_) return;
                s = std::min(s + distance * f, to_);
                if (s > a_) a_ = to_ + kArrowPast;
                LGR_POLYU();
                continue;
            }
            // When both ends of a straight share a clip bit they lie beyond the same side of the
            // view and the segment cannot cross it. Starting a new polyline here leaves that
            // segment out, and its symbol with it.
            if (jump && (clip & prev_clip) != 0) {
                LGR_POLYU();
                if (s >= a_) a_ = to_ + kArrowPast;
            }
            LGR_POLYP(e, n);
            prev_clip = clip;
            if (!parallel_) {
                if (met_main && clip == 0) {
                    main_point(label_kind, label_options, s, e, n);
                } else if (!met_main && s == a_) {
                    a_ = to_ + kArrowPast;
                    LGR_SYMBOL(kArrowSymbol, e, n, static_cast<float>(q), static_cast<float>(q),
                               static_cast<float>(-std::cos(t)), static_cast<float>(-std::sin(t)));
                    // Takes the polyline up again at the same point after the symbol; main_point
                    // ends in the same way.
                    LGR_POLYA(e, n);
                }
            }
            // Tested only after the point has been added, so the polyline reaches the end of the
            // range.
            if (s >= to_) return;
            jump = false;
            // From its main point a straight is crossed in one step, unless the arrow station cuts
            // that step short. A straight without length leads directly to the end of the range.
            if (straight && (met_main || length_of(cur_) <= 0)) {
                if (length_of(cur_) <= 0) {
                    s = to_;
                } else {
                    prev_ = cur_;
                    const double end = station_of(cur_) + length_of(cur_);
                    // The alignment aims slightly past the end so that AX_XY comes upon the next
                    // main point. A parallel stops just before it, where the point is still offset
                    // by the straight's own direction even if the next element begins with a kink.
                    if (!parallel_)
                        s = end + 0.005;
                    else if (length_of(cur_) > kArrowPast)
                        s = end - kArrowPast;
                }
                s = std::min(s, to_);
                // Tells the next round that the point was reached in one step along a straight:
                // the distance skip is then left out and the shared clip bits are tested instead.
                jump = true;
                met_main = false;
                continue;
            }
            s = std::min(s + d * f, to_);
        }
    }

    // The arrow station of the element beginning at a main point, or -1
    // when the element has none.
    double arrow_station(const Record& r, double q) const {
        // Elements no longer than two symbol sizes get none. With q = 9, an element of length 40
        // from station 100 gives 100 + 20 + 4.5 = 124.5, half a symbol size past the middle.
        if (parallel_ || length_of(r) <= 2 * q) return -1;
        return station_of(r) + length_of(r) / 2 + q / 2;
    }

    void set_colours(int16_t) {
        // Only the last decimal digit of the low byte selects the colours, so mode 0x101 gives 1.
        // Bit 0x4000 keeps the line colour already set, which must therefore be read before GRATTR
        // changes it.
        const int units = (mode_ & 0xff) % 10;
        const bool keep = (mode_ & 0x4000) != 0;
        const State& st = state();
        if (keep) {
            line_colour_ = GRATTS(int16_t{1});
        } else if (units == 0) {
            line_colour_ = 0;
        } else if (units == 2) {
            line_colour_ = st.colour_highlight;
        } else {
            line_colour_ = number_ == st.active ? st.colour_active : st.colour_other;
        }
        main_colour_ = units == 0 ? int16_t{0} : st.colour_main_point;
        style_ = GRATTS(int16_t{6});
        // Digit 2 forces the parallel style even when the colour is kept; with digit 1 the kept
        // state includes the style.
        if (parallel_ && (units == 2 || (units == 1 && !keep))) style_ = kParallelStyle;
        GRATTR(int16_t{-1}, style_, line_colour_);
    }

    void main_point(int label_kind, int16_t label_options, double s, double e, double n) {
        const int units = (mode_ & 0xff) % 10;
        if (labels_) {
            // The point at the end of the range is labelled as kind 3, whichever number the walk
            // had reached.
            const int16_t kind = static_cast<int16_t>(s >= to_ ? 3 : label_kind);
            const float w = static_cast<float>(pixels(text_width()));
            const float hgt = static_cast<float>(pixels(text_height()));
            GRATTR(int16_t{-1}, int16_t{0}, line_colour_);
            AXZ_HPTXT(kind, label_options, number_, h_, cur_.data(), prev_.data(), w, hgt, line_colour_);
        }
        if (units == 1 || units == 2) GRATTR(int16_t{-1}, int16_t{0}, main_colour_);
        if (number_ == state().active) {
            double angle = dir_of(cur_);
            const int t1 = type_of(prev_), t2 = type_of(cur_);
            // At a kink between elements of types -1 to 1 the tick stands across the mean of the
            // arriving and leaving directions. Elsewhere it follows the direction of the element
            // that begins here.
            if (label_kind == 2 && t1 >= -1 && t1 <= 1 && t2 >= -1 && t2 <= 1)
                angle = mean_direction(end_dir_of(prev_), dir_of(cur_));
            AXHPZCH(int16_t{1}, e, n, static_cast<float>(angle));
        } else {
            AXHPZCH(int16_t{0}, e, n, 0.0f);
        }
        // Labels and symbol have changed the attributes, so the line's own are set again before
        // the polyline goes on.
        GRATTR(int16_t{-1}, style_, line_colour_);
        LGR_POLYA(e, n);
    }

    int16_t mode_, number_;
    float offset_;
    double from_, to_;
    bool parallel_;
    bool labels_ = false;
    bool buffered_ = false;
    int16_t h_ = 0;
    double a_ = 0;
    Record cur_{}, prev_{};
    int16_t line_colour_ = 0, main_colour_ = 0, style_ = 0;
};

}  // namespace
}  // namespace alndraw

using namespace alndraw;

// The two calls must stay separate and in this order: mode 0 leaves out the active alignment, and
// mode 10 adds it on top of the others.
void AXALL() {
    AXZ_ALL(int16_t{0});
    AXZ_ALL(int16_t{10});
}

void AXZ_ALL(const int16_t& mode) {
    if (g_running > 0) {
        BEEP();
        return;
    }
    Guard guard(g_running);
    const State& st = state();
    if (mode >= 0 && mode <= 2) {
        int polls = 0;
        // Asks for a user stop only on every third alignment or parallel, counted across both
        // loops.
        auto stopped = [&polls] { return ++polls % 3 == 0 && CAT_STOP(int16_t{0}) != 0; };
        if (option(0) || mode == 1) {
            NumberList list;
            if (!list.ok()) {
                BEEP();
                return;
            }
            const int n = list_alignments(list.data());
            for (int i = 0; i < n; ++i) {
                if (stopped()) return;
                const int16_t number = list.data()[i];
                if (number == st.active) continue;
                if (display_bit(number, kDrawn)) AXZ_LIN(static_cast<int16_t>(1 | with_labels(number)), number, 0.0f);
            }
        }
        if (option(1) || mode == 2) {
            for (int i = 1; i <= count(); ++i) {
                if (stopped()) return;
                const Entry e = entry(i);
                uint8_t shown = 0;
                const bool drawn = AXZEIV(e.number, 0.0f, shown) == 1 && option(0);
                // Parallels of the active alignment are drawn whatever their display state; others
                // need their flag and the option for alignments.
                if (drawn || e.number == st.active) AXZ_LIN(int16_t{1}, e.number, e.offset);
            }
        }
    } else if (mode == 10 && st.active > 0) {
        AXZ_LIN(static_cast<int16_t>(1 | with_labels(st.active)), st.active, 0.0f);
        if (st.active_offset != 0.0f) AXZ_LIN(int16_t{1}, st.active, st.active_offset);
    }
}

void AXZ_LIN(const int16_t& mode, const int16_t& number, const float& offset) {
    const int16_t h = AX_AUF(int16_t{0}, number);
    if (h <= 0) return;
    double lo_e = 0, lo_n = 0, hi_e = 0, hi_n = 0;
    // If the extent cannot be read or is reversed, the test is left out and the alignment is
    // stepped anyway.
    if (AX_HDMIMA(int16_t{0}, h, lo_e, lo_n, hi_e, hi_n) == 0 && lo_e <= hi_e && lo_n <= hi_n) {
        const double o = std::fabs(static_cast<double>(offset));
        double view[4];
        LGR_MIMA(view);
        // The extent is widened by the offset, since a parallel may be in view when its axis is
        // not. An axis reaching east 200 with offset -20 counts up to 220 and is kept for a view
        // beginning at 215.
        if (!(hi_e + o > view[0] && lo_e - o < view[2] && hi_n + o > view[1] && lo_n - o < view[3])) {
            (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
            return;
        }
    }
    double from = 0, to = 0;
    const int16_t st = AX_STAE(int16_t{0}, h, from, to);
    (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
    if (st >= 0) AXZ_LINS(mode, number, offset, from, to);
}

void AXZ_LINS(const int16_t& mode, const int16_t& number, const float& offset, const double& from, const double& to) {
    Stepper(mode, number, offset, from, to).run();
}

void AXHPZCH(const int16_t& kind, const double& east, const double& north, const float& angle) {
    if (kind == 1) {
        const double k = pixels(kTickPixels), a = angle;
        // The tick lies across the direction and is 2k long, ten pixels in all. For angle 0,
        // heading east, it runs from south to north.
        LGR_LINIE(east + k * std::sin(a), north - k * std::cos(a), east - k * std::sin(a), north + k * std::cos(a));
        return;
    }
    LGR_PUNKT(east, north, int16_t{3});
}

// Modes 0 and 1 open the alignment and make two passes: mode 0 draws ticks in colour 0 and then
// points in the main-point colour, mode 1 the reverse. Modes 2 and 3 make a single pass of ticks
// or points, and rely on the caller for the open alignment and the colour.
void INAKT(const int16_t& mode, const int16_t& number) {
    if (mode < 0 || mode > 3) return;
    int16_t status = 0;
    if (mode <= 1) {
        GRFARB(int16_t{0});
        AXAUF(int16_t{1}, number, status);
    }
    const int passes = mode <= 1 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        if (pass == 1) GRFARB(state().colour_main_point);
        const bool ticks = pass == 0 ? (mode == 0 || mode == 2) : mode == 1;
        int16_t direction = 1;
        double prev_angle = 0, prev_station = 0, prev_radius = 0, prev_parameter = -1;
        for (int guard = 0; guard < 100000; ++guard) {
            double station = 0, e = 0, n = 0, radius = 0, parameter = 0, bearing = 0;
            AXHPRD(direction, number, station, e, n, radius, parameter, bearing, status);
            if (status != 0) break;
            direction = 2;
            // Turns a bearing clockwise from north into an angle counterclockwise from east, which
            // AXHPZCH expects: bearing 0 becomes pi/2.
            double angle = std::numbers::pi / 2 - bearing;
            NORMWI(angle, 0.0);
            const double own = angle;
            if (ticks) {
                if (guard > 0 && parameter == 0 && prev_parameter == 0) {
                    double carried = prev_angle;
                    // Carries the previous direction along the arc to this point, a positive
                    // radius turning right. From angle 1.0 over 50 of length at radius 100 it
                    // arrives at 0.5. Elements with a parameter are left out because their
                    // curvature is not constant.
                    if (prev_radius != 0) carried = prev_angle - (station - prev_station) / prev_radius;
                    NORMWI(carried, 0.0);
                    angle = mean_direction(carried, angle);
                }
                AXHPZCH(int16_t{1}, e, n, static_cast<float>(angle));
            } else {
                AXHPZCH(int16_t{0}, e, n, 0.0f);
            }
            // Keeps the point's own direction and not the mean, because the next element starts
            // from it.
            prev_angle = own;
            prev_station = station;
            prev_radius = radius;
            prev_parameter = parameter;
        }
    }
    if (mode <= 1) AXZU(number);
}

// Operation 0 clears the mark, 1 sets it and 2 toggles it. With bit 0x100 the number is ignored
// and the operation goes to each listed alignment; the result is then that of the last one, or 0
// for an empty list.
int16_t AXZ_MARK(const int16_t& mode, const int16_t& number) {
    const int op = mode & 0xff;
    if (op >= 3) return -1;
    auto apply = [op](int16_t n) -> int16_t {
        if (op == 2) return AX_BFLAG(AX_BFLAG(int16_t{0}, n, kMarked) == 1 ? int16_t{2} : int16_t{1}, n, kMarked);
        return AX_BFLAG(op == 1 ? int16_t{1} : int16_t{2}, n, kMarked);
    };
    if ((mode & 0x100) == 0) {
        if (number < 1 || number > 999) return -2;
        return apply(number);
    }
    NumberList list;
    if (!list.ok()) {
        BEEP();
        return -901;
    }
    int16_t result = 0;
    const int n = list_alignments(list.data());
    for (int i = 0; i < n; ++i) result = apply(list.data()[i]);
    return result;
}
