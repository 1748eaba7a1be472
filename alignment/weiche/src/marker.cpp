// The clearance marker of a turnout: the two track-centre points where the
// main and the branch track are the marker distance apart, widened in tight
// curves, and the project's widening table (item 10605).
#include "weiche/marker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "alnbase/geom.h"
#include "block/stb.h"
#include "geom_internal.h"
#include "screen/textout.h"
#include "screen/registry.h"
#include "state.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "weiche/files.h"
#include "weiche/geometry.h"
#include "weiche/plane.h"

namespace weiche {
namespace {

constexpr int16_t kProjectConfig = 2;
constexpr int16_t kTableItem = 10605;
// Eight bytes of radius, then two bytes of widening in millimetres.
constexpr int kRow = 10;
constexpr int kStoredRows = 20;

int16_t g_table = 0;
bool g_unread = false;  // the table's item could not be read: not stored

struct Widening {
    double radius;
    int16_t mm;
};
// In rising order of radius, as the lookup in EW_GZERW expects. The closing zero ends the widening
// at 250.
const Widening kDefaults[7] = {{100.0, 1100}, {120.0, 700}, {150.0, 300}, {180.0, 180},
                               {200.0, 120},  {225.0, 50},  {250.0, 0}};

void insert(int16_t table, double radius, int16_t mm) {
    uint8_t row[kRow];
    velk::put_f64(row, radius);
    velk::put_le16(row + 8, static_cast<uint16_t>(mm));
    // In memory: a row the table did not take is neither shown nor stored.
    (void)STB_SHR(table, int16_t{0}, velk::to_addr(row));
}

int16_t rows() { return g_table > 0 ? STB_INFO(g_table, int16_t{7}) : int16_t{0}; }

// On a failed read radius and mm keep their old values, so callers must check the result.
bool row(int16_t i, double& radius, int16_t& mm) {
    uint8_t r[kRow] = {};
    if (STB_LES(g_table, i, velk::to_addr(r)) < 0) return false;
    radius = velk::get_f64(r);
    mm = velk::get_i16(r + 8);
    return true;
}

const double kPi = std::acos(-1.0);
// Stands for "no curve": larger than any real radius, so it loses each comparison for the smallest
// one.
constexpr double kNone = 1.0e15;
// A ring of turnouts branching off each other would be followed for ever:
// after this many changes of alignment the marker counts as not found.
constexpr int kMaxFollow = 32;
constexpr int16_t kGaveUp = 11;

// Holds an alignment open for as long as the object lives. Only a successful open is paired with a
// close, and copying is barred so that the close happens once.
struct Opened {
    int16_t number = 0;
    bool ok = false;
    explicit Opened(int16_t n) : number(n) {
        int16_t st = 0;
        AXAUF(int16_t{1}, n, st);
        ok = n != 0 && st == 0;
    }
    ~Opened() {
        if (ok) AXZU(number);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
};

bool foot(int16_t axis, const Point& p, double& station) {
    double start = 0, end = 0;
    int16_t st = 0;
    ACHSAE(axis, start, end, st);
    if (st != 0) return false;
    // The search for the foot point starts from the middle of the alignment; SENKAB then replaces
    // the station.
    station = (start + end) * 0.5;
    double a7 = 0, a8 = 0, a9 = 0, a10 = 0;
    double pe = p.e, pn = p.n;
    SENKAB(int16_t{2}, axis, pe, pn, axis, station, a7, a8, a9, a10, st);
    return st < 3;
}

bool station_of(int16_t axis, const Point& p, double& station, double& offset, int16_t& status) {
    double fe = 0, fn = 0, radius = 0, param = 0, dir = 0;
    ANRECH(int16_t{0}, int16_t{50}, 1.0e30, p.e, p.n, axis, 0.0, station, fe, fn, radius, param, dir, offset, status);
    return status < 3;
}

// Zero counts as positive, so a point exactly on the track still gets a side.
double sign_of(double v) { return v < 0 ? -1.0 : 1.0; }

// The alignment a track continues on when another turnout branches off it
// between the search station and the marker point.
bool next_alignment(int which, int16_t axis, const Point& marker, int32_t own, const Pwei& ours, double from,
                    int16_t& next) {
    double s = 0;
    if (!foot(axis, marker, s)) return false;
    // The walk below moves the file's current record. Its number is kept here and the record is
    // read again at the end, because callers take the current number as that of their own turnout.
    int32_t before = 0;
    EW_HDRD(kProject, int16_t{3}, before);
    uint8_t buffer[kPweiSize];
    bool found = false;
    int16_t mode = 1;
    int32_t number = 0;
    for (int32_t left = walk_steps(); left > 0 && !found; --left) {
        const int16_t st = EW_LESP(int16_t{0}, mode, number, buffer);
        if (st == -3) continue;
        if (st != 0) break;
        if (number == own) continue;
        const Pwei o = decode_pwei(buffer);
        double a = o.wetawi, b = ours.wetawi;
        // Only turnouts pointing less than a quarter turn away from ours count. Written as a
        // negation, the test also drops an angle that is not a number.
        if (!(DIFFWINK(a, b) < kPi / 2)) continue;
        const bool on_branch = bit(o.wetyp, 14);
        // Bit 14 tells which of the two alignments the other turnout sits on; that one must be the
        // track being followed.
        if ((on_branch ? std::abs(o.weanrz) : o.weanrs) != axis) continue;
        const bool same_side = which == 0 || bit(ours.wetyp, 14);
        // Only the sign matters: slopes 9 and -12 give a negative ratio, so they lie on opposite
        // sides. A zero slope of our own gives 0, which fails both tests, and no turnout is
        // accepted.
        const double ratio = ours.weneil != 0 ? o.weneil / ours.weneil : 0.0;
        if (same_side ? !(ratio > 0) : !(ratio < 0)) continue;
        double t = o.wetawi, station = 0, offset = 0;
        int16_t sense = 0;
        ACHSRI(axis, o.werw, o.wehw, t, kPi / 2, station, offset, sense);
        // The other turnout must lie between the search station and the marker, and point the way
        // the search runs. From 100 to a marker at 130, one at 115 with sense 1 qualifies; with
        // sense -1 it does not.
        const bool between =
            (sense == 1 && from < station && station < s) || (sense == -1 && s <= station && station < from);
        if (!between) continue;
        // The track goes on along the alignment the other turnout does not sit on. Number 0 or the
        // same alignment again is no change, and the walk goes on.
        next = on_branch ? o.weanrs : static_cast<int16_t>(std::abs(o.weanrz));
        found = next != 0 && next != axis;
    }
    if (before > 0) {
        int16_t m = 0;
        EW_LESP(int16_t{0}, m, before, buffer);
    }
    return found;
}

// One marker pair: pair 1 from the turnout's own end, with mode bit value 2
// the second end of crossings and slips.
void marker_pair(int mode, void* record, double& d, Point& p1, Point& p2, double& rmin, int16_t& status) {
    Pwei r = decode_pwei(record);
    const Point start{r.werw, r.wehw, r.wetawi};
    // The turnout's own point is the answer wherever no marker is found, so the outputs are set
    // before the first return.
    p1 = p2 = start;
    rmin = kNone;
    status = 0;
    double ra = kNone, rb = kNone;
    // A pair found earlier is used directly, without following further turnouts. One zero is
    // enough to start again from the turnout's own alignments.
    const bool stored = r.marker_main != 0 && r.marker_branch != 0;
    int16_t a = stored ? r.marker_main : r.weanrs;
    int16_t b = stored ? r.marker_branch : static_cast<int16_t>(std::abs(r.weanrz));
    // Held by pointer so that following a track can swap the alignment. The new one is opened
    // before the old one is closed.
    auto oa = std::make_unique<Opened>(a);
    auto ob = std::make_unique<Opened>(b);
    if (!oa->ok || !ob->ok) {
        status = -1;
        return;
    }
    int32_t own = 0;
    EW_HDRD(kProject, int16_t{3}, own);
    const bool second = (mode & 2) != 0;
    const int kind = kind_of(r.wetyp);
    int pst = 0;
    const Point ca = characteristic_point(second ? 1 : 0, r, pst);
    const Point cb = characteristic_point(second ? 3 : 2, r, pst);
    double from_a = 0, from_b = 0;
    foot(a, ca, from_a);
    foot(b, cb, from_b);
    // Distance 0 asks for the remembered alignments to be forgotten. This changes the caller's
    // record only; nothing is written to the file here.
    if (d == 0) {
        r.marker_main = r.marker_branch = 0;
        encode_pwei(r, record);
        return;
    }
    bool valid = false;
    // Each round computes the marker on the present pair of alignments, then checks whether a
    // track changes alignment before reaching it. If so, the marker is computed again on the new
    // pair.
    for (int follow = 0;; ++follow) {
        double dist = std::fabs(d);
        const double e = r.weabst;
        double o = 0;
        valid = false;
        // The first pass finds the radii at the marker, the second repeats the search with the
        // distance widened for them.
        for (int pass = 0; pass < 2; ++pass) {
            int16_t st = 0;
            double start_s = 0, end_s = 0;
            if (pass == 0) {
                ACHSAE(b, start_s, end_s, st);
                if (st != 0) {
                    status = -1;
                    return;
                }
                o = 0;
                if (b == std::abs(r.weanrz)) {
                    double s0 = 0;
                    station_of(b, start, s0, o, st);
                    if (st == 1 || st == 2) station_of(a, start, s0, o, st);
                }
            }
            double sb = 0, ob_ = 0, sa = 0, oa_ = 0;
            if (!station_of(b, ca, sb, ob_, st)) {
                status = st;
                break;
            }
            if (pass == 0) {
                ACHSAE(a, start_s, end_s, st);
                if (st != 0) {
                    status = -1;
                    return;
                }
            }
            if (!station_of(a, cb, sa, oa_, st)) {
                status = st;
                break;
            }
            // Each track gets a parallel half the distance away, on the side where the other
            // track's point lies. With distance 3.5, e = 0 and an offset of 2 the target is 1.75;
            // an offset of -1 gives -1.75.
            oa_ = e + 0.5 * dist * sign_of(oa_ - e);
            ob_ = o + 0.5 * dist * sign_of(ob_ - o);
            double a8 = 0, a9 = 0, a10 = 0;
            SENKAB(int16_t{3}, a, sa, oa_, b, sb, ob_, a8, a9, a10, st);
            // Kinds from 2 up accept statuses 1 and 2 as found; for the others any status but 0
            // means there is no marker.
            if (kind >= 2 && (st == 1 || st == 2)) st = 0;
            if (st != 0) {
                p1 = p2 = start;
                status = st;
                break;
            }
            status = 0;
            double pe = 0, pn = 0, radius = 0, param = 0, t = 0;
            ACHSXY(a, sa, pe, pn, radius, param, t, st);
            // Moves from the alignment to the track centre, at right angles to direction t; a
            // positive offset lies to the right.
            p1 = Point{pe + e * std::cos(t), pn - e * std::sin(t), t};
            ra = radius;
            ACHSXY(b, sb, pe, pn, radius, param, t, st);
            p2 = Point{pe + o * std::cos(t), pn - o * std::sin(t), t};
            rb = radius;
            valid = true;
            // Without mode bit 1, or with both tracks straight, the first result stands.
            if ((mode & 1) == 0 || pass > 0 || (ra == 0 && rb == 0)) break;
            double c = 0;
            // Millimetres of widening, taken from the tighter curve when both are curved. Radii
            // 500 and -300 give 72 first, then -120; its size turns a distance of 3.5 into 3.62.
            if (rb != 0 && std::fabs(rb) < 4000) c = 36000 / rb;
            if (ra != 0 && std::fabs(ra) < std::fabs(rb) && std::fabs(ra) < 4000) c = 36000 / ra;
            if (c == 0) break;
            dist += std::fabs(c) / 1000;
        }
        // The caller gets the widened distance back under its own sign.
        d = std::copysign(dist, d);
        if (stored || !valid) break;
        int16_t na = 0, nb = 0;
        // Both searches run before either alignment changes, so they judge the same marker pair.
        const bool move_a = next_alignment(0, a, p1, own, r, from_a, na);
        const bool move_b = next_alignment(1, b, p2, own, r, from_b, nb);
        if (!move_a && !move_b) break;
        if (follow >= kMaxFollow) {
            p1 = p2 = start;
            status = kGaveUp;
            valid = false;
            break;
        }
        if (move_a) {
            oa = std::make_unique<Opened>(na);
            a = na;
        }
        if (move_b) {
            ob = std::make_unique<Opened>(nb);
            b = nb;
        }
        if (!oa->ok || !ob->ok) {
            p1 = p2 = start;
            status = -1;
            return;
        }
    }
    // The alignments reached are remembered in the record, so the next call takes them as the
    // stored pair. The file is written only when the current record number is above 1.
    if (!stored && valid) {
        r.marker_main = a;
        r.marker_branch = b;
        encode_pwei(r, record);
        if (own > 1 && EW_SHRP(own, record) != 0) status = -1;  // the markers were not stored
    }
    // Radius 0 means straight and would win as the smallest value, so it becomes kNone: radii 0
    // and -300 give 300.
    const double fa = ra == 0 ? kNone : std::fabs(ra), fb = rb == 0 ? kNone : std::fabs(rb);
    rmin = std::min({kNone, fa, fb});
}

}  // namespace

// Only forgets the handle; closing the table is left to GZERW_END and GZERW_INI.
void reset_marker() {
    g_table = 0;
    g_unread = false;
}

}  // namespace weiche

using namespace weiche;

// Builds the widening table in memory from the project item, or from the defaults when the item is
// missing or unreadable. A table still open from an earlier call is closed first, without being
// stored.
void GZERW_INI() {
    if (g_table > 0 && STB_ZU(int16_t{0}, g_table) < 0) POZ_LOE(g_table);
    g_table = 0;
    uint8_t stored[kRow * kStoredRows];
    const int16_t got = CNFLES(kProjectConfig, kTableItem, stored, int16_t{sizeof stored});
    // An item that could not be read is not missing: the defaults serve
    // this use, but they are never stored over it.
    g_unread = got < 0;
    const int16_t table = STB_NEU(int16_t{0}, "", 0, int16_t{kRow}, int16_t{8}, int16_t{8}, int16_t{0}, int16_t{0});
    if (table <= 0) return;
    g_table = table;
    if (got > 0) {
        // Only whole rows are taken: 25 bytes give two rows and the last five are ignored.
        for (int i = 0; i + kRow <= got; i += kRow) {
            const double radius = velk::get_f64(stored + i);
            // A radius that is not a number would break the table's order.
            if (std::isfinite(radius)) insert(table, radius, velk::get_i16(stored + i + 8));
        }
    } else {
        for (const Widening& w : kDefaults) insert(table, w.radius, w.mm);
    }
}

// Stores the table in the project and closes it. An empty table is not stored, so the item keeps
// its earlier content.
void GZERW_END() {
    if (g_table <= 0) return;
    const int16_t n = rows();
    if (n > 0 && !g_unread) {
        uint8_t stored[kRow * kStoredRows];
        // The item has room for 20 rows; those after the twentieth in table order are not stored.
        const int16_t keep = std::min<int16_t>(n, kStoredRows);
        int16_t kept = 0;
        // A row that cannot be read leaves no gap: kept stays where it is and the next row takes
        // the slot.
        for (int32_t i = 1; i <= keep; ++i)
            if (STB_LES(g_table, i, velk::to_addr(stored + kRow * kept)) >= 0) ++kept;
        if (CNFSHR(kProjectConfig, kTableItem, stored, static_cast<int16_t>(kRow * kept)) < 0) BEEP();
    }
    g_table = STB_ZU(int16_t{0}, g_table);
    if (g_table < 0) g_table = 0;
    g_unread = false;
}

int16_t GZERW_HDL() { return g_table; }

// Finds the marker points and returns them in xs and ys, which need room for four entries when the
// kind is 2 or more, otherwise two. The valid ones run from first to last, counted from 1; 3 to 0
// is the empty range. Dist comes back widened, with its sign kept.
void EWGZEI(const int16_t& side, float& dist, void* record, double* xs, double* ys, int16_t& first, int16_t& last,
            double& rmin, int16_t& status) {
    const int kind = kind_of(decode_pwei(record).wetyp);
    double d = dist;
    first = 3;
    last = 0;
    rmin = kNone;
    // The first round supplies the smallest radius, the second places the markers again with the
    // widening the table gives for it.
    for (int round = 0; round < 2; ++round) {
        Point p1, p2;
        double r1 = kNone;
        marker_pair(side, record, d, p1, p2, r1, status);
        xs[0] = p1.e;
        ys[0] = p1.n;
        xs[1] = p2.e;
        ys[1] = p2.n;
        rmin = r1;
        first = 3;
        last = 0;
        if (status == 0) {
            first = 1;
            last = 2;
        }
        if (kind >= 2) {
            double r2 = kNone;
            int16_t st2 = 0;
            marker_pair(side | 2, record, d, p1, p2, r2, st2);
            xs[2] = p1.e;
            ys[2] = p1.n;
            xs[3] = p2.e;
            ys[3] = p2.n;
            // The second end stands on its own when the first is not found.
            if (st2 == 0) last = 4;
            if (r2 < rmin) rmin = r2;
            // The second end's call answers for the routine: a widening
            // round follows when it was found.
            status = st2;
        }
        if (status != 0 || round == 1) break;
        const int16_t n = rows();
        double largest = 0;
        int16_t mm = 0;
        // The last row holds the largest radius. At or above it no widening applies, so the second
        // round is saved.
        if (n <= 0 || !row(n, largest, mm) || !(largest > rmin)) break;
        int16_t w = 0;
        EW_GZERW(rmin, w);
        // Added to the distance as marker_pair returned it. With the default table a radius of 190
        // gives 150 mm, so 3.5 becomes 3.65.
        d = std::copysign(std::fabs(d) + w / 1000.0, static_cast<double>(dist));
    }
    dist = static_cast<float>(std::copysign(std::fabs(d), static_cast<double>(dist)));
}

// Looks for the first row with a larger radius and interpolates from the row before it. Radius 110
// lies halfway between 100 (1100) and 120 (700) and gives 900.
void EW_GZERW(const double& radius, int16_t& widening) {
    widening = 0;
    const int16_t n = rows();
    double r0 = 0;
    int16_t w0 = 0;
    for (int32_t i = 1; i <= n; ++i) {
        double ri = 0;
        int16_t wi = 0;
        if (!row(i, ri, wi)) continue;
        if (ri > radius) {
            // Below the first row its widening applies unchanged: radius 80 gives 1100. Equal
            // radii are caught here too, as the interpolation would divide by zero.
            if (i == 1 || wi == w0 || ri == r0) {
                widening = wi;
            } else {
                const double w = w0 + (radius - r0) / (ri - r0) * (wi - w0);
                widening = static_cast<int16_t>(std::trunc(w));
            }
            return;
        }
        r0 = ri;
        w0 = wi;
    }
    // Past the last row its widening is kept; without a table this is 0.
    widening = w0;
}
