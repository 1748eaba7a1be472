// The alignment corridor of the point marking: per element of the
// alignment a search area covering the corridor there, the points of the
// coordinate index inside it, and the perpendicular foot deciding.
#include "sitelib/corridor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "alndraw/alndraw.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "marks_internal.h"
#include "ptbase/coordindex.h"
#include "sitelib/lines.h"
#include "sitelib/messages.h"
#include "sitelib/plotrep.h"
#include "sitelib/pointdraw.h"
#include "sitelib/redraw.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"

namespace sitelib::interact {
namespace {

// Marks or unmarks the points lying between two offsets along a stretch of an alignment. PMRK_KORR
// sets up colours, drawing group and help, KORR_EING collects alignment, stations and offsets, and
// KORR_MARK copies the main points it needs into a table. KORR_STUECK then turns a table row and
// its successor into a box and a polygon, through KORR_GERADE for straights and KORR_BOGEN for
// curves, and Marking::piece searches the coordinate index with them. Positive offsets lie to the
// right of the running direction. Offsets and stations must be ascending before a piece is tested.
constexpr double kPi = std::numbers::pi, kTwoPi = 2.0 * std::numbers::pi;
constexpr double kShort = 0.001;
constexpr int16_t kReading = 3730, kOptions = 3740, kStartPrompt = 3742, kEndPrompt = 3744, kFirstPrompt = 3746,
                  kSecondPrompt = 3748, kHelp = 3750;
constexpr int16_t kWhole = 80, kBack = 9999, kView = 10000, kRedraw = 10001, kDrawMenu = 10010;
constexpr int16_t kUnreadable = 100, kSearchFailed = 101, kNoTable = 102;
constexpr int kPollPieces = 51;

// The table record: a 16-bit sequence number, then the main-point record.
constexpr int kRecord = 116, kMain = 2;
// Offsets here are main-point offsets plus kMain: the station sits at 8 in the bare record and at
// 10 here. The doubles are therefore unaligned and are fetched through the velk accessors.
constexpr int kType = kMain + 0, kFlags = kMain + 4, kStation = kMain + 8, kLength = kMain + 24, kEast = kMain + 32,
              kNorth = kMain + 40, kRadius1 = kMain + 48, kRadius2 = kMain + 56, kDir1 = kMain + 76, kDir2 = kMain + 84;

// phi1 and phi2 are the directions at the element's start and end, in radians from the e axis
// towards the n axis. The end coordinates are those of the following row.
struct Main {
    int16_t type = 0, flags = 0;
    double station = 0, length = 0, e = 0, n = 0, r1 = 0, r2 = 0, phi1 = 0, phi2 = 0;
};

bool read_main(int16_t table, int16_t number, Main& m) {
    std::array<uint8_t, kRecord> r{};
    if (number < 1 || STB_LES(table, number, velk::to_addr(r.data())) < 0) return false;
    m.type = velk::get_i16(&r[kType]);
    m.flags = velk::get_i16(&r[kFlags]);
    m.station = velk::get_f64(&r[kStation]);
    m.length = velk::get_f64(&r[kLength]);
    m.e = velk::get_f64(&r[kEast]);
    m.n = velk::get_f64(&r[kNorth]);
    m.r1 = velk::get_f64(&r[kRadius1]);
    m.r2 = velk::get_f64(&r[kRadius2]);
    m.phi1 = velk::get_f64(&r[kDir1]);
    m.phi2 = velk::get_f64(&r[kDir2]);
    return true;
}

double wrap(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

void put(float* xy, int k, double e, double n) {
    xy[2 * k] = static_cast<float>(e);
    xy[2 * k + 1] = static_cast<float>(n);
}

void box_of(const float* xy, int count, double& west, double& south, double& east, double& north) {
    west = south = 1.0E30;
    east = north = -1.0E30;
    for (int k = 0; k < count; ++k) {
        west = std::min(west, static_cast<double>(xy[2 * k]));
        east = std::max(east, static_cast<double>(xy[2 * k]));
        south = std::min(south, static_cast<double>(xy[2 * k + 1]));
        north = std::max(north, static_cast<double>(xy[2 * k + 1]));
    }
}

// The wedge that fills the gap on the outer side of a kink between two
// straights. The three fan points lie on the circle of radius |r| about
// P2, at a quarter, half and three quarters of the turn from the first
// straight's corner to the next straight's, the short way round, so they
// stay between the two corners whatever the directions; they are put in
// the order the outline walks from one corner to the other.
void wedge(const Main& m1, const Main& m2, const Main& m3, double o1, double o2, int16_t& corners, float* xy) {
    // The divisions need both straights to have length, which KORR_STUECK checks before calling.
    // The unit normals point to the right of the two straights.
    const double d1 = KORR_ABST(m1.e, m1.n, m2.e, m2.n), d2 = KORR_ABST(m2.e, m2.n, m3.e, m3.n);
    const double n1e = (m2.n - m1.n) / d1, n1n = -(m2.e - m1.e) / d1;
    const double n2e = (m3.n - m2.n) / d2, n2n = -(m3.e - m2.e) / d2;
    // a is the first straight's end direction reversed, so c is the angle between the legs at P2,
    // and pi means no kink. A left turn from direction 0 to pi/2 gives a = pi, b = pi/2, c = pi/2;
    // a right turn to 3pi/2 gives c = 3pi/2. The outer side is thus the right one up to pi and the
    // left one above it.
    const double a = wrap(kPi + m1.phi2), b = m2.phi1;
    const double c = wrap(kTwoPi - (b - a));
    int fan_side = 0;  // 1: r = o2 after V3; -1: r = o1 before V4
    bool across = o1 * o2 < 0;
    if (c > kPi && (across || o1 < 0)) fan_side = -1;
    if (c <= kPi && (across || o1 > 0)) fan_side = 1;
    if (fan_side == 0) return;
    const double r = fan_side > 0 ? o2 : o1;
    const double turn = std::atan2(n1e * n2n - n1n * n2e, n1e * n2e + n1n * n2n);
    double fan[3][2];
    for (int k = 1; k <= 3; ++k) {
        const double t = turn * 0.25 * k, cs = std::cos(t), sn = std::sin(t);
        fan[k - 1][0] = m2.e + r * (n1e * cs - n1n * sn);
        fan[k - 1][1] = m2.n + r * (n1e * sn + n1n * cs);
    }
    const double w1e = m2.e + o1 * n2e, w1n = m2.n + o1 * n2n, w2e = m2.e + o2 * n2e, w2n = m2.n + o2 * n2n;
    float v[4][2];
    // The rectangle is saved because writing from index 3 on overwrites V4, which has to come last
    // again. Five points go in between and V4 ends at index 8, so xy needs room for 18 floats.
    std::memcpy(v, xy, sizeof v);
    int k = 3;
    if (fan_side < 0) {
        // With a corridor on both sides of the axis the outline returns to P2 itself, not to the
        // next rectangle's corner on the inner side.
        put(xy, k++, across ? m2.e : w2e, across ? m2.n : w2n);
        put(xy, k++, w1e, w1n);
        // From the next rectangle's corner back to the first's.
        for (int f = 2; f >= 0; --f) put(xy, k++, fan[f][0], fan[f][1]);
    } else {
        for (auto& f : fan) put(xy, k++, f[0], f[1]);
        put(xy, k++, w2e, w2n);
        put(xy, k++, across ? m2.e : w1e, across ? m2.n : w1n);
    }
    put(xy, k++, v[3][0], v[3][1]);
    corners = 9;
}

// The points of the table's corridor piece, marked or unmarked.
class Marking {
  public:
    // The limits serve as inclusive lower and upper bounds, so start <= end and first <= second
    // must hold already; KORR_MARK swaps them beforehand.
    Marking(bool mark, int16_t alignment, double start, double end, double first, double second, bool whole)
        : mark_(mark), alignment_(alignment), start_(start), end_(end), first_(first), second_(second), whole_(whole) {}
    ~Marking() {
        if (spinner_ > 0) KRSL_ENDE(spinner_);
    }
    Marking(const Marking&) = delete;
    Marking& operator=(const Marking&) = delete;

    // 0, or 101 when the point search fails or the index refuses a mark.
    int16_t piece(int16_t type, double middle, const double box[4], int16_t corners, const float* xy) {
        PKFAUS(box[0], box[1], box[2], box[3]);
        TDATPU(int16_t{2}, elements_);
        int16_t source = 0;
        TDATFLG(int16_t{0}, settings_, source);
        if ((elements_ & 1) != 0) settings_ = static_cast<int16_t>(settings_ | 2);  // the drawer's symbol bit
        if (spinner_ <= 0) {
            PTV_EIN(kReading);
            spinner_ = KRSL_START(kReading, int16_t{1});
            CPTEXT(int16_t{1}, int16_t{0}, int16_t{0}, int16_t{-1});
        }
        // Mode 49 is passed for the first point of the box and 50 for those after it. A result of
        // 9 ends the search, a negative one is a failure, and other nonzero values skip the point.
        int16_t mode = 49;
        for (;;) {
            double x = 0, y = 0;
            int16_t flags = 0, code = 0;
            int32_t record = 0;
            const int16_t r = PKFLES(mode, x, y, flags, code, record);
            mode = 50;
            if (spinner_ > 0) KRSL();
            if (r == 9) return 0;
            if (r < 0) return kSearchFailed;
            if (r != 0) continue;
            if (corners > 0 && PKT_IN_POL(xy, corners, static_cast<float>(x), static_cast<float>(y)) == 0) continue;
            // A whole alignment has no station limits to check, and a point in the wedge at a kink
            // has no perpendicular foot on either straight, so for straights the polygon decides.
            // Curves keep the foot test because their polygon is a rough cover.
            if (!(type == 0 && whole_) && !inside(x, y, middle)) continue;
            // A fixed value is written, not a toggle, so a point found again in an overlapping
            // neighbour piece keeps its state.
            const int16_t word = mark_ ? 1 : 0;
            // A mark the index refused is not drawn as set: the marking
            // ends there, as after a failed search, and the user is told.
            if (PKFLAG(int16_t{10}, word) < 0) {
                tell_marks_not_changed();
                return kSearchFailed;
            }
            int16_t status = 0;
            PKTEINZ(int16_t{1}, code, settings_, x, y, code, word, status);  // the symbol of the point's own code
        }
    }

  private:
    // SENKAB is handed the middle station of the piece as its initial value. The foot may fall on
    // a neighbouring element and still count, because it is checked against the limits of the
    // corridor, not of the piece.
    bool inside(double x, double y, double middle) const {
        double e = x, n = y, station = middle, offset = 0, w1 = 0, w2 = 0, w3 = 0;
        int16_t status = 0;
        SENKAB(int16_t{2}, int16_t{0}, e, n, alignment_, station, offset, w1, w2, w3, status);
        return status == 0 && offset >= first_ && offset <= second_ && station >= start_ && station <= end_;
    }

    bool mark_;
    int16_t alignment_;
    double start_, end_, first_, second_;
    bool whole_;
    int16_t spinner_ = 0, elements_ = 0, settings_ = 0;
};

// The alignment file held in memory for the run of feet of one marking.
class Held {
  public:
    explicit Held(int16_t handle) : handle_(handle) {
        if (handle_ >= 1) alnbase::hold_alignment(handle_, true);
    }
    ~Held() {
        if (handle_ >= 1) alnbase::hold_alignment(handle_, false);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

  private:
    int16_t handle_;
};

// The marker is a bit pattern, so bits are compared, not values; comparing doubles would fail for
// a NaN.
bool is_whole(double station) {
    uint64_t bits = 0;
    std::memcpy(&bits, &station, sizeof bits);
    return bits == kWholeAlignmentBits;
}

double whole_marker() {
    double d = 0;
    std::memcpy(&d, &kWholeAlignmentBits, sizeof d);
    return d;
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

double KORR_ABST(const double& e1, const double& n1, const double& e2, const double& n2) {
    const double de = e2 - e1, dn = n2 - n1;
    return std::sqrt(de * de + dn * dn);
}

// Returns 1 when the ends are closer than kShort and no normal can be formed. From (0, 0) to (0,
// 100) with a = -5 and b = 5 the normal is (1, 0) and the corners are (-5, 0), (5, 0), (5, 100),
// (-5, 100). wedge relies on this order.
int16_t KORR_GERADE(const double& e1, const double& n1, const double& e2, const double& n2, const double& a,
                    const double& b, double& west, double& south, double& east, double& north, int16_t& corners,
                    float* xy) {
    const double d = KORR_ABST(e1, n1, e2, n2);
    if (d < kShort) return 1;
    const double ne = (n2 - n1) / d, nn = -(e2 - e1) / d, de = e2 - e1, dn = n2 - n1;
    put(xy, 0, e1 + a * ne, n1 + a * nn);
    put(xy, 1, e1 + b * ne, n1 + b * nn);
    put(xy, 2, e1 + b * ne + de, n1 + b * nn + dn);
    put(xy, 3, e1 + a * ne + de, n1 + a * nn + dn);
    corners = 4;
    box_of(xy, 4, west, south, east, north);
    return 0;
}

// Covers a curved element by a rectangle on its chord, pushed out where the arc bulges, with the
// offset points on the end normals added where the rectangle could miss them. Returns 1 for an
// element without extent, and corners = 0 when there is a box alone.
int16_t KORR_BOGEN(const double& e1, const double& n1, const double& e2, const double& n2, const double& phi1,
                   const double& phi2, const double& radius, const double& length, const double& a, const double& b,
                   double& west, double& south, double& east, double& north, int16_t& corners, float* xy) {
    const double c = KORR_ABST(e1, n1, e2, n2);
    if (c < kShort && length < kShort) return 1;
    const double R = radius;
    // A zero radius or a chord too short for a normal also ends up here. The arc stays within one
    // diameter of its ends and the offset adds the larger of |a| and |b|: R = 50, a = -10, b = 5
    // gives m = 110. Without a radius the length replaces the diameter.
    if (R == 0.0 || std::fabs(length / R) > kPi || c < kShort) {
        // More than a half circle: the box alone, the foot decides.
        const double m = 2.0 * std::fabs(R) + std::max(std::fabs(a), std::fabs(b)) + (R == 0.0 ? length : 0.0);
        west = std::min(e1, e2) - m;
        east = std::max(e1, e2) + m;
        south = std::min(n1, n2) - m;
        north = std::max(n1, n2) + m;
        corners = 0;
        return 0;
    }
    // Rise of the arc over its chord: R = 50 and c = 60 give 50 - sqrt(2500 - 900) = 10. The max
    // with 0 protects the root when rounding makes the chord longer than the diameter.
    const double h = std::fabs(R) - std::sqrt(std::max(0.0, R * R - c * c / 4.0));
    const double ne = (n2 - n1) / c, nn = -(e2 - e1) / c, de = e2 - e1, dn = n2 - n1;
    double ea = 0, eb = 0;
    bool ends = true;
    // For R > 0 the arc bulges to the negative side of the chord, for R < 0 to the positive one,
    // and the limit on that side moves out. With a = -5, b = 5, R = 50 and h = 10 the rectangle
    // runs from -15 to 5.
    if (a * b < 0) {
        if (R > 0)
            ea = a < 0 ? -h : h;
        else
            eb = b < 0 ? -h : h;
    } else if (R * a < 0) {
        // Both offsets are on the outer side, so the farther one moves out by h: R = 50, a = -10,
        // b = -5, h = 10 gives -20 to -5.
        if (std::fabs(a) <= std::fabs(b))
            eb = h;
        else
            ea = -h;
    } else {
        // On the inner side the nearer offset moves back by h: R = 50, a = 5, b = 10, h = 10 gives
        // -5 to 10. The end normals lean inwards there, so the end points add nothing.
        ends = false;
        if (std::fabs(a) <= std::fabs(b))
            ea = -h;
        else
            eb = h;
    }
    const double q[4][2] = {{e1 + (a + ea) * ne, n1 + (a + ea) * nn},
                            {e1 + (b + eb) * ne, n1 + (b + eb) * nn},
                            {e1 + (b + eb) * ne + de, n1 + (b + eb) * nn + dn},
                            {e1 + (a + ea) * ne + de, n1 + (a + ea) * nn + dn}};
    // Normals at the two ends, from the directions there. A1 and A3 are offset b at start and end,
    // A2 and A4 offset a.
    const double s1 = std::sin(phi1), c1 = -std::cos(phi1), s2 = std::sin(phi2), c2 = -std::cos(phi2);
    const double e[4][2] = {
        {e1 + b * s1, n1 + b * c1}, {e1 + a * s1, n1 + a * c1}, {e2 + b * s2, n2 + b * c2}, {e2 + a * s2, n2 + a * c2}};
    // Corner orders by case: Q1..Q4 are 0..3, A1..A4 are 4..7.
    static const int kNoEnds[4] = {0, 3, 2, 1};
    static const int kRightAcross[8] = {5, 0, 3, 7, 2, 6, 4, 1};
    static const int kLeftAcross[8] = {5, 7, 3, 6, 2, 1, 4, 0};
    static const int kOneSide[8] = {5, 0, 3, 7, 6, 2, 1, 4};
    const int* order = kNoEnds;
    int count = 4;
    if (ends) {
        count = 8;
        order = a * b < 0 ? (R > 0 ? kRightAcross : kLeftAcross) : kOneSide;
    }
    for (int k = 0; k < count; ++k) {
        const int i = order[k];
        put(xy, k, i < 4 ? q[i][0] : e[i - 4][0], i < 4 ? q[i][1] : e[i - 4][1]);
    }
    corners = static_cast<int16_t>(count);
    box_of(xy, count, west, south, east, north);
    return 0;
}

// Builds the cover of the element at row piece, which ends at the next row's point. piece is moved
// past zero-length elements, so a caller must continue from the returned value or it would visit
// the same element twice. Returns 1 when a row is missing or a straight or curve has no extent.
int16_t KORR_STUECK(const int16_t& table, int16_t& piece, const double& first, const double& second, int16_t& type,
                    double& middle, double& west, double& south, double& east, double& north, int16_t& corners,
                    float* xy) {
    Main m1, m2;
    if (!read_main(table, piece, m1)) return 1;
    while (m1.length == 0.0) {
        ++piece;
        if (!read_main(table, piece, m1)) return 1;
    }
    if (!read_main(table, static_cast<int16_t>(piece + 1), m2)) return 1;
    type = m1.type;
    middle = (m1.station + m2.station) * 0.5;
    corners = 0;
    if (m1.type == 0) {
        const int16_t r = KORR_GERADE(m1.e, m1.n, m2.e, m2.n, first, second, west, south, east, north, corners, xy);
        Main m3;
        // The following straight must be at least kShort long because wedge divides by its length.
        // The box is formed again afterwards, as the wedge reaches beyond the rectangle.
        if (r == 0 && (m2.flags & 1) != 0 && m2.type == 0 && read_main(table, static_cast<int16_t>(piece + 2), m3) &&
            KORR_ABST(m2.e, m2.n, m3.e, m3.n) >= kShort) {
            wedge(m1, m2, m3, first, second, corners, xy);
            box_of(xy, corners, west, south, east, north);
        }
        return r;
    }
    double R = m1.r1;
    // Of two nonzero radii the smaller is taken with the sign of r1, since a tighter radius gives
    // the larger rise: r1 = 500 and r2 = -200 yield 200. If both are 0, KORR_BOGEN falls back to
    // its box.
    if (m1.type != 1) {
        if (m1.r1 == 0)
            R = m1.r2;
        else if (m1.r2 != 0)
            R = std::fabs(m1.r1) <= std::fabs(m1.r2) ? m1.r1 : (m1.r1 < 0 ? -std::fabs(m1.r2) : std::fabs(m1.r2));
    }
    return KORR_BOGEN(m1.e, m1.n, m2.e, m2.n, m1.phi1, m1.phi2, R, m1.length, first, second, west, south, east, north,
                      corners, xy);
}

// Returns 0, kUnreadable, kSearchFailed or kNoTable; marks set before a failed search stay.
// Offsets and stations may come in either order, but the whole-alignment marker is looked for in
// start, and end is then ignored.
int16_t KORR_MARK(const uint8_t& mode, const int16_t& alignment, const double& start, const double& end,
                  const double& first, const double& second) {
    const bool mark = mode != 0;
    PKFMSK(int16_t{1}, static_cast<int16_t>(mark ? 0 : 1));
    int16_t table = STB_NEU(int16_t{0}, "", 0, int16_t{kRecord}, static_cast<int16_t>(block::kStbUnsorted | 1),
                            int16_t{2}, int16_t{0}, int16_t{0});
    if (table < 0) {
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
        return kNoTable;
    }
    int16_t result = 0;
    double s1 = start, s2 = end, o1 = first, o2 = second;
    if (o2 < o1) std::swap(o1, o2);
    bool whole = false;
    const int16_t handle = AX_AUF(int16_t{0}, alignment);
    {
        // The block ends the hold before AX_ZU closes the alignment below, so the release still
        // has an open handle.
        const Held held(handle);
        double first_station = 0, last_station = 0;
        if (handle < 1 || AX_STAE(int16_t{0}, handle, first_station, last_station) < 0) {
            result = kUnreadable;
        } else {
            if (is_whole(s1)) {
                s1 = first_station;
                s2 = last_station;
                whole = true;
            }
            if (s2 < s1) std::swap(s1, s2);
            int16_t n = 0, record = 0;
            std::array<uint8_t, kRecord> r{};
            // read is 1 for the first main point and 2 for the following ones. The cap of 32000
            // keeps row numbers, and piece + 2 in KORR_STUECK, within 16 bits.
            for (int16_t read = 1; n < 32000; read = 2) {
                if (AX_HPRD(read, handle, record, &r[kMain]) != 0) break;
                const double station = velk::get_f64(&r[kStation]), length = velk::get_f64(&r[kLength]);
                // Leading elements that end before the start are left out; after the first stored
                // one nothing is skipped, so neighbouring rows stay neighbouring main points. With
                // start 250 and elements 0 to 100, 100 to 220 and 220 to 300, storing begins with
                // the third.
                if (n == 0 && station < s1 && station + length < s1) continue;
                ++n;
                velk::put_le16(&r[0], static_cast<uint16_t>(n));
                if (STB_SHR(table, int16_t{0}, velk::to_addr(r.data())) < 0) {
                    // A table short of main points would mark part of the
                    // corridor as if it were all: nothing is marked.
                    n = 0;
                    result = kNoTable;
                    break;
                }
                // The first main point beyond the end is stored before the loop stops, because the
                // last element takes its end point from that row.
                if (station > s2) break;
            }
            Marking marking(mark, alignment, s1, s2, o1, o2, whole);
            double margin = kShort;
            if (n > 0) {
                std::array<uint8_t, kRecord> f{};
                // A row not read leaves the margin at its least.
                (void)STB_LES(table, int16_t{1}, velk::to_addr(f.data()));
                // At a coordinate of 4500000 neighbouring 32-bit reals are 0.5 apart, and the
                // margin becomes 0.001 + 2.25 = 2.251.
                const double size = std::max(std::fabs(velk::get_f64(&f[kEast])), std::fabs(velk::get_f64(&f[kNorth])));
                margin += size * 5.0E-7;  // a few steps of a 32-bit real there
            }
            int counted = 0;
            for (int32_t i = 1; i <= n - 1; ++i) {
                int16_t type = 0, corners = 0;
                double middle = 0, box[4] = {};
                float xy[18] = {};
                // Where the foot decides, the single-precision polygon is
                // only a pre-filter: widened, it keeps points exactly on an
                // offset for the foot test.
                const auto at = static_cast<int16_t>(i);
                int16_t piece = at;
                bool built = KORR_STUECK(table, piece, o1 - margin, o2 + margin, type, middle, box[0], box[1], box[2],
                                         box[3], corners, xy) == 0;
                i = piece;
                // Widened below 0, a corridor from the axis would count as
                // one across it and gain a kink wedge it does not have:
                // the rectangle V1, V2, V3, V4 stays.
                if (built && corners == 9 && o1 == 0.0 && o2 > 0.0) {
                    xy[6] = xy[16];
                    xy[7] = xy[17];
                    corners = 4;
                }
                // Here the polygon has the last word, so it is rebuilt with the exact offsets; the
                // widened one would take in points just outside the corridor.
                if (built && type == 0 && whole) {
                    int16_t again = at;
                    built = KORR_STUECK(table, again, o1, o2, type, middle, box[0], box[1], box[2], box[3], corners,
                                        xy) == 0;
                }
                if (built) {
                    result = marking.piece(type, middle, box, corners, xy);
                    if (result != 0) break;
                }
                // A user stop is polled once per kPollPieces pieces. It leaves the marks made so
                // far and a result of 0.
                if (++counted % kPollPieces == 0 && ISTOP(int16_t{0}) != 0) break;
            }
        }
    }
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    if (handle >= 1 && AX_ZU(int16_t{0}, handle) < 0 && result == 0) result = kUnreadable;
    // An in-memory table: nothing to lose.
    (void)STB_ZU(int16_t{0}, table);
    return result;
}

namespace sitelib::interact {
namespace {

// A station of the alignment; the general codes run and ask again.
int16_t ask_station(int16_t prompt, int16_t alignment, double& station, double& east, double& north) {
    for (int guard = 0; guard < 1000; ++guard) {
        std::array<uint8_t, 114> record{};
        int16_t number = alignment;
        float distance = 0;
        const int16_t code = AXZ_STWAHL(int16_t{0}, prompt, kOptions, number, distance, record.data());
        if (code == kView) {
            CADAUS();
            continue;
        }
        if (code == kRedraw) {
            CAD_ALL();
            continue;
        }
        if (code == kDrawMenu) {
            int16_t status = 0;
            ZEI_MEN(int16_t{0}, status);
            continue;
        }
        // An alignment that cannot be evaluated (negative) or a pick without
        // a result (0) fills no record: no station, the input ends.
        if (code <= 0) return kBack;
        // For kWhole and kBack the outputs keep their values. The offsets 8, 32 and 40 are
        // kStation, kEast and kNorth less the 2-byte sequence number.
        if (code != kWhole && code != kBack) {
            station = velk::get_f64(&record[8]);
            east = velk::get_f64(&record[32]);
            north = velk::get_f64(&record[40]);
        }
        return code;
    }
    return kBack;
}

// Returns 0 with the offset set, or kBack. The parallel is drawn at once, so the first side is
// visible while the second is asked for.
int16_t ask_offset(int16_t prompt, int16_t alignment, double start, double end, bool whole, double& offset) {
    offset = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        const int16_t code = AXZ_STABST(int16_t{0}, prompt, int16_t{0}, alignment, float{0}, start, end, offset);
        if (code == kView) {
            CADAUS();
            continue;
        }
        if (code == kRedraw) {
            CAD_ALL();
            continue;
        }
        if (code == kDrawMenu) {
            int16_t status = 0;
            ZEI_MEN(int16_t{0}, status);
            continue;
        }
        // 0: the alignment or its stations cannot be read, no offset given.
        if (code == kBack || code <= 0) return kBack;
        const float at = static_cast<float>(offset);
        if (whole)
            KON_ACHS(int16_t{0}, alignment, at);
        else
            KON_ACHSB(int16_t{0}, alignment, at, start, end);
        return 0;
    }
    return kBack;
}

}  // namespace
}  // namespace sitelib::interact

// Returns 0 when the input is complete, otherwise kBack with the outputs partly filled. Choosing
// the whole alignment at either station prompt puts the marker into both start and end.
int16_t KORR_EING(int16_t& alignment, double& start, double& end, double& first, double& second) {
    alignment = 0;
    float parallel = 0;
    int16_t status = 0;
    AWAHL(int16_t{111}, int16_t{0}, alignment, parallel, status);
    if (alignment == 0 || status != 0) return kBack;
    const int16_t element = KON_ACHS(int16_t{0}, alignment, parallel);
    bool whole = false;
    double east = 0, north = 0;
    int16_t code = ask_station(kStartPrompt, alignment, start, east, north);
    if (code == kBack) return kBack;
    if (code == kWhole) {
        start = end = whole_marker();
        whole = true;
    } else {
        KON_PUNKT(int16_t{0}, int16_t{3}, int8_t{25}, uint8_t{0}, east, north);
        code = ask_station(kEndPrompt, alignment, end, east, north);
        if (code == kBack) return kBack;
        if (code == kWhole) {
            start = end = whole_marker();
            whole = true;
        } else {
            KON_LOSCH(int16_t{1}, element);
            if (end < start) std::swap(start, end);
            KON_ACHSB(int16_t{0}, alignment, parallel, start, end);
        }
    }
    if (ask_offset(kFirstPrompt, alignment, start, end, whole, first) == kBack) return kBack;
    if (ask_offset(kSecondPrompt, alignment, start, end, whole, second) == kBack) return kBack;
    if (second < first) std::swap(first, second);
    if (!whole && end < start) std::swap(start, end);
    return 0;
}

// A cancelled input returns 0, like a completed marking. Colours, group and help id are saved
// first and put back on the single way out, after the drawings of the group are deleted.
int16_t PMRK_KORR(const uint8_t& mode) {
    int16_t c1 = 0, c2 = 0;
    KON_FARBEN(int16_t{0}, c1, c2);
    const int16_t group = KON_FRGRNR(), previous = KON_GRUPP(group);
    int16_t a = 6, b = -1;
    KON_FARBEN(int16_t{1}, a, b);
    const int16_t help = IHILFE(kHelp);
    int16_t alignment = 0;
    double start = 0, end = 0, first = 0, second = 0;
    int16_t result = 0;
    if (KORR_EING(alignment, start, end, first, second) == 0) {
        const int16_t r = KORR_MARK(mode, alignment, start, end, first, second);
        if (r != 0) result = r;
    }
    IHILFE(help);
    KON_LOSCH(int16_t{2}, group);
    KON_GRUPP(previous);
    KON_FARBEN(int16_t{1}, c1, c2);
    return result;
}
