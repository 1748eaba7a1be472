// The line polygon: the points of a line computed from its elements
// (straights, arcs within the tolerance, spline runs), the element tables
// that tie each element to the polygon point where it ends, storing the
// polygon, and heights along it.
//
// A polygon that does not fit its 4091 points is computed again with the
// tolerance doubled. Every attempt also counts the points the whole line
// would need at its tolerance; when a doubling no longer lowers that count
// (arcs stop coarsening once the tolerance passes a hundredth of their
// radius) the generation gives up with status 2 instead of doubling for
// ever. Overflows no tolerance can cure (the element tables, a spline run
// of more than 1000 points) give status 2 at once.
#include <algorithm>
#include <cmath>

#include "lines_internal.h"
#include "ptbase/pdb.h"
#include "sitelib/lines.h"
#include "sitelib/messages.h"
#include "sitelib/points.h"
#include "store_internal.h"
#include "velk/ptv.h"

namespace sitelib::lines {
namespace {

constexpr int16_t kModeNoLimit = 1, kModeStopOnOverflow = 256, kModeReportUnread = 512;
constexpr int16_t kHeightsModeBase = 513;
constexpr int16_t kAskHeights = 1, kAskReferences = 2;
constexpr float kLeastTolerance = 0.001f, kUpperTolerance = 0.005f;
constexpr double kSamePoint = 0.001, kLeastRadius = 0.001, kLeastLength = 0.001, kLeastRun = 0.01;
constexpr int16_t kStatusUnread = 1, kStatusOverflow = 2, kStatusFull = 8, kStatusWriteFailed = 9;
constexpr int16_t kStatusNoMemory = -2, kStatusNothingAsked = -999;
constexpr int16_t kWriteMode = 8, kFileFull = -255, kDefaultCode = 1, kPolygonType = 101;
constexpr int16_t kTxtWriteError = 2526;
constexpr int32_t kPolygonRecordWord = 5;
constexpr int32_t kSplineBufferBytes = kSplineKnots * static_cast<int32_t>(sizeof(double));

struct Point {
    double e = 0, n = 0;
};

bool differs(const Point& a, const Point& b) {
    return std::fabs(a.e - b.e) > kSamePoint || std::fabs(a.n - b.n) > kSamePoint;
}

bool read_point(int32_t reference, Point& p) {
    int32_t r = reference;
    int16_t code = 0, status = -1;
    HPKT32(int16_t{0}, r, p.e, p.n, code, status);
    return status == 0;
}

class Generator {
  public:
    Generator(int16_t mode, LineWork& work, double* polygon, double* knot_e, double* knot_n)
        : mode_(mode), w_(work), polygon_(polygon), knot_e_(knot_e), knot_n_(knot_n) {}

    struct Result {
        bool overflow;
        bool hard;  // no tolerance can cure it
        double demand;
    };

    Result run(double tolerance);
    int32_t count() const { return sink_.count; }
    bool unread() const { return unread_; }
    int32_t terminator() const { return terminator_; }

  private:
    bool stopping() const { return hard_ || (sink_.full && (mode_ & kModeStopOnOverflow) != 0); }
    bool table_room();
    int32_t enter(int32_t at, int32_t index);
    void append_point(int32_t at);
    void arc(int32_t at, int32_t radius_at);
    void spline_point(int32_t at, int32_t next);
    void look_ahead(int32_t next);
    void flush();

    const int16_t mode_;
    LineWork& w_;
    double* polygon_;
    double* knot_e_;
    double* knot_n_;

    double tolerance_ = 0;
    Sink sink_{nullptr, 0, 0};
    int32_t limit_ = 0;  // the word count the walk keeps within
    int32_t elements_ = 0;
    int32_t entered_ = 0;  // elements entered, also those past an overflow
    bool hard_ = false;
    bool unread_ = false;
    int32_t terminator_ = 0;
    Point cur_, prev_, prev2_;
    int16_t type_ = 0, prev_type_ = 0;
    double arc_start_ = 0, arc_end_ = 0;  // angles of the last arc
    bool run_ = false;
    int32_t knots_ = 0;
    int32_t noted_ = 0;
    double tangents_[4] = {};
    int16_t knot_entry_[kSplineKnots] = {};
    int16_t knot_index_[kSplineKnots] = {};
};

Generator::Result Generator::run(double tolerance) {
    tolerance_ = tolerance;
    sink_ = Sink{polygon_, 0, kLinePolygonPoints};
    sink_.counting = true;
    elements_ = entered_ = 0;
    hard_ = unread_ = run_ = false;
    knots_ = 0;
    cur_ = prev_ = prev2_ = Point{};
    type_ = prev_type_ = 0;
    limit_ = std::min<int32_t>(w_.word_count, kLineWords);
    terminator_ = limit_;

    int32_t at = word(w_, 2), size = 0;
    if (at >= 3) {
        for (;;) {
            at += size;
            if (stopping()) break;
            prev2_ = prev_;
            prev_ = cur_;
            prev_type_ = type_;
            if (at >= limit_) {
                w_.words[limit_ - 1] = 0;
                flush();
                terminator_ = limit_;
                break;
            }
            const Element e = decode(word(w_, at));
            size = e.size;
            type_ = e.type;
            if (size == 0) {
                flush();
                terminator_ = at;
                break;
            }
            int32_t radius_at = at + 1;
            if (e.kind == 1) {
                radius_at = at + 3;
                Point p;
                if (!read_point(word32(w_, at + 1), p)) {
                    // Skipped: the points move on as for any element, but the
                    // type stays the last one drawn (no arc of it was formed
                    // whose end tangent a spline run could take).
                    unread_ = true;
                    type_ = prev_type_;
                    continue;
                }
                cur_ = p;
            }
            if (type_ >= 1 && type_ <= 5) flush();
            if (type_ == 1)
                append_point(at);
            else if (type_ <= 5)
                arc(at, radius_at);
            else
                spline_point(at, at + size);
        }
    }
    w_.element_count = static_cast<int16_t>(elements_);
    return {sink_.full || hard_, hard_, sink_.demand};
}

// Whether the tables can take one more element; when they cannot, the
// generation ends before the element adds points.
bool Generator::table_room() {
    if (!sink_.full && elements_ >= kLineElements) hard_ = true;
    return !hard_;
}

// Enters an element in the tables; its entry, or -1 past an overflow.
int32_t Generator::enter(int32_t at, int32_t index) {
    ++entered_;
    if (sink_.full || hard_) return -1;
    w_.element_start[elements_] = static_cast<int16_t>(at);
    w_.element_end[elements_] = static_cast<int16_t>(index);
    return elements_++;
}

void Generator::append_point(int32_t at) {
    if (!table_room()) return;
    type_ = sink_.count == 0 ? int16_t{0} : int16_t{1};
    sink_.room(1);
    sink_.add(cur_.e, cur_.n);
    enter(at, sink_.count);
}

void Generator::arc(int32_t at, int32_t radius_at) {
    if (!table_room()) return;
    if (sink_.count == 0) {
        append_point(at);
        return;
    }
    double radius = word_real(w_, radius_at);
    double ce = 0, cn = 0, start = 0, end = 0;
    const auto kind = static_cast<int16_t>(type_ - 2);
    if (!std::isfinite(radius) || !arc_through(kind, prev_.e, prev_.n, cur_.e, cur_.n, radius, ce, cn, start, end) ||
        !(radius >= kLeastRadius)) {
        append_point(at);
        return;
    }
    arc_start_ = start;
    arc_end_ = end;
    const double n = arc_steps(tolerance_, radius, start, end);
    if (sink_.room(n)) {
        const auto points = static_cast<int32_t>(n);
        arc_append(radius, ce, cn, start, end, points, polygon_, sink_.count);
        sink_.count += points;
    }
    sink_.demand += n;
    enter(at, sink_.count);
}

void Generator::spline_point(int32_t at, int32_t next) {
    if (!run_) {
        if (entered_ == 0 || (type_ != 6 && type_ != 8)) {
            append_point(at);
            return;
        }
        run_ = true;
        knots_ = 1;
        knot_e_[0] = prev_.e;
        knot_n_[0] = prev_.n;
        knot_entry_[0] = -1;
        noted_ = elements_;
        std::fill(std::begin(tangents_), std::end(tangents_), 0.0);
        if (type_ == 6 && prev_type_ >= 2 && prev_type_ <= 5) {
            const double sign = arc_end_ > arc_start_ ? 1.0 : -1.0;
            tangents_[0] = -std::sin(arc_end_) * sign;
            tangents_[2] = std::cos(arc_end_) * sign;
        } else if (type_ == 6 && prev_type_ == 1) {
            const double de = prev_.e - prev2_.e, dn = prev_.n - prev2_.n;
            const double length = std::sqrt(de * de + dn * dn);
            if (length >= kLeastLength) {
                tangents_[0] = de / length;
                tangents_[2] = dn / length;
            }
        }
    }
    if (differs(cur_, prev_)) {
        if (!table_room()) return;
        if (knots_ >= kSplineKnots) {
            hard_ = true;
            return;
        }
        knot_e_[knots_] = cur_.e;
        knot_n_[knots_] = cur_.n;
        knot_entry_[knots_] = static_cast<int16_t>(enter(at, 0));
        ++knots_;
    }
    if (type_ == 9) flush();
    if (type_ == 7) look_ahead(next);
}

// A spline end (type 7) takes its end slope from the element after it.
void Generator::look_ahead(int32_t next) {
    if (next < limit_) {
        const Element f = decode(word(w_, next));
        Point q;
        if (f.size != 0 && f.kind == 1 && read_point(word32(w_, next + 1), q)) {
            if (f.type == 6 || f.type == 8) {
                type_ = f.type;
                return;
            }
            bool along_arc = false;
            if (f.type >= 2 && f.type <= 5) {
                double radius = word_real(w_, next + 3);
                double ce = 0, cn = 0, start = 0, end = 0;
                const auto kind = static_cast<int16_t>(f.type - 2);
                if (std::isfinite(radius) && arc_through(kind, cur_.e, cur_.n, q.e, q.n, radius, ce, cn, start, end) &&
                    radius >= kLeastRadius) {
                    const double sign = end > start ? 1.0 : -1.0;
                    tangents_[1] = -std::sin(start) * sign;
                    tangents_[3] = std::cos(start) * sign;
                    along_arc = true;
                }
            }
            if (!along_arc) {
                const double de = q.e - cur_.e, dn = q.n - cur_.n;
                const double length = std::sqrt(de * de + dn * dn);
                if (length >= kLeastLength) {
                    tangents_[1] = de / length;
                    tangents_[3] = dn / length;
                }
            }
        }
    }
    flush();
}

void Generator::flush() {
    if (!run_) return;
    run_ = false;
    spline(tolerance_, knot_e_, knot_n_, knot_index_, knots_, tangents_, sink_);
    for (int32_t k = 1; k < knots_; ++k)
        if (knot_entry_[k] >= 0) w_.element_end[knot_entry_[k]] = knot_index_[k];
    knots_ = 0;
}

// The polygon into its record file, keeping the code of the record it
// replaces. The status to report (0, 8 or 9).
int16_t store(LineWork& work, PolygonHeader& header, const double* polygon) {
    int16_t code = kDefaultCode;
    if (stored_polygon_code(header.file, header.record, code) != 0) code = kDefaultCode;
    header.code = code;
    int16_t record = header.record;
    const int16_t written = write_polygon(kWriteMode, header.file, record, header, polygon);
    int16_t status = 0;
    if (written == 0) {
        header.record = record;
    } else if (written == kFileFull) {
        status = kStatusFull;
    } else {
        status = kStatusWriteFailed;
        PTV_EIN(kTxtWriteError);
        PTVI2(kPolygonType);
        PTVI2(store::settings().active_layer);
        FEHLANZ(int16_t{0}, int16_t{-1}, int16_t{2});
    }
    work.words[kPolygonRecordWord - 1] = header.record;
    return status;
}

}  // namespace
}  // namespace sitelib::lines

void POLXYG_WC(const int16_t& mode, int16_t& status, sitelib::LineWork& work, sitelib::PolygonHeader& header,
               double* polygon) {
    using namespace sitelib::lines;
    status = 0;
    if (work.word_count <= 0) return;
    // The knots of one spline run, given back on every exit.
    const HeapBlock knot_e(kSplineBufferBytes), knot_n(kSplineBufferBytes);
    if (knot_e.get<double>() == nullptr || knot_n.get<double>() == nullptr) {
        status = kStatusNoMemory;
        return;
    }
    sitelib::store::Settings& s = sitelib::store::settings();
    const bool stored = (mode & 0xFF) == 0;
    float& setting = stored ? s.arc_tolerance : s.line_tolerance;
    if (!(setting > 0)) setting = kLeastTolerance;
    float tolerance = std::max(setting, kLeastTolerance);
    if ((mode & kModeNoLimit) == 0 && tolerance > kUpperTolerance) tolerance = kLeastTolerance;

    Generator g(mode, work, polygon, knot_e.get<double>(), knot_n.get<double>());
    double last_demand = HUGE_VAL;
    for (;;) {
        s.tolerance = tolerance;
        const Generator::Result r = g.run(tolerance);
        if (!r.overflow) break;
        if ((mode & kModeStopOnOverflow) != 0 || r.hard || !(r.demand < last_demand)) {
            status = kStatusOverflow;
            header.point_count = static_cast<int16_t>(g.count());
            return;
        }
        last_demand = r.demand;
        tolerance *= 2;
    }
    if (g.unread() && (mode & kModeReportUnread) != 0) status = kStatusUnread;
    work.word_count = static_cast<int16_t>(g.terminator());
    header.point_count = static_cast<int16_t>(g.count());
    header.definition = work.record;
    if (stored && header.record >= 0 && header.file > 0 && g.count() >= 2) {
        const int16_t written = store(work, header, polygon);
        if (written != 0) status = written;
    }
}

void POLYHI_WC(const int16_t& mode, float* heights, int32_t* references, sitelib::LineWork& work,
               sitelib::PolygonHeader& header, double* polygon, int16_t& status) {
    using namespace sitelib::lines;
    const auto generate = static_cast<int16_t>(kHeightsModeBase | (mode & kModeStopOnOverflow));
    POLXYG_WC(generate, status, work, header, polygon);
    sitelib::store::Settings& s = sitelib::store::settings();
    if (status != 0) {
        s.line_tolerance = kLeastTolerance;
        return;
    }
    status = kStatusNothingAsked;
    const bool want_heights = (mode & kAskHeights) != 0, want_references = (mode & kAskReferences) != 0;
    if (!want_heights && !want_references) {
        s.line_tolerance = kLeastTolerance;
        return;
    }
    const int32_t points = std::clamp<int32_t>(header.point_count, 0, sitelib::kLinePolygonPoints);
    if (want_references) std::fill(references, references + points, 0);
    const int32_t elements = std::clamp<int32_t>(work.element_count, 0, sitelib::kLineElements);
    int32_t last = 0;  // polygon index of the last point with a height, 0 none
    double last_height = 0;
    for (int32_t i = 0; i < elements; ++i) {
        const int32_t at = work.element_start[i];
        const Element e = decode(word(work, at));
        if (e.size == 0) break;
        if (e.kind != 1) continue;
        const int32_t reference = word32(work, at + 1);
        double height = 0;
        PKTHOA(int16_t{0}, reference, height, status);
        if (status != 0) continue;
        const int32_t p = work.element_end[i];
        if (p < 1 || p > points) continue;
        if (want_references) references[p - 1] = reference;
        if (want_heights) heights[p - 1] = static_cast<float>(height);
        if (want_heights && last > 0 && last < p - 1) {
            // Heights by running length along the polygon; points on a run
            // shorter than 0.01 take the earlier height. Summed twice, the
            // whole run first: no list that memory could refuse.
            const auto step = [polygon](int32_t q) {
                const double de = polygon[2 * (q - 1)] - polygon[2 * (q - 2)];
                const double dn = polygon[2 * (q - 1) + 1] - polygon[2 * (q - 2) + 1];
                return std::sqrt(de * de + dn * dn);
            };
            double run = 0;
            for (int32_t q = last + 1; q <= p; ++q) run += step(q);
            double along = 0;
            for (int32_t q = last + 1; q < p; ++q) {
                along += step(q);
                const double h = run >= kLeastRun ? last_height + along * (height - last_height) / run : last_height;
                heights[q - 1] = static_cast<float>(h);
            }
        }
        last = p;
        last_height = height;
    }
    s.line_tolerance = kLeastTolerance;
    status = 0;
}
