// Station to coordinates: the element holding a station is found by walking
// from the element the last evaluation used (kept in the open block), and
// the point, direction and radius there are returned as a main-point
// record. The perpendicular foot of a point (by iteration along the
// tangent) and the point midway between two alignments build on it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "alnbase/geom.h"
#include "alnbase/mds.h"
#include "geom_internal.h"
#include "internal.h"
#include "velk/dates.h"
#include "velk/le.h"

using namespace alnbase;

namespace {

constexpr double kEps = 1e-12;
// Offsets into the open block. A record of kRecLen bytes copied to 104 has to end within the 218,
// as store() makes no further check.
constexpr int kBlockLen = 218, kBlockCurrent = 6, kBlockStation = 8, kBlockRecord = 104, kBlockTime = 4;
constexpr double kFootTolerance = static_cast<double>(0.0001f);
constexpr int kMaxSteps = 40;

using Record = std::array<uint8_t, kRecLen>;
using Block = std::array<uint8_t, kBlockLen>;

double get(const Record& r, int off) { return velk::get_f64(&r[static_cast<size_t>(off)]); }
void put(Record& r, int off, double v) { velk::put_f64(&r[static_cast<size_t>(off)], v); }

// The list is looked up once per evaluation: a run of feet makes many.
int16_t read_number(ListObject& l, int16_t n, Record& r) {
    int16_t m = n;
    return list_read(l, int16_t{0}, m, r.data());
}

// LST_INFO's count (3) and position (4) of a list looked up.
int16_t records_of(const ListObject& l) { return l.lh.records <= 0 ? int16_t{-11} : l.lh.records; }
int16_t position_of(const ListObject& l) { return l.lh.records <= 0 ? int16_t{-11} : l.cur_record; }

// The search state of one evaluation: the current main point and its record.
struct Search {
    ListObject* l = nullptr;
    int16_t cur = 0;
    Record rec{};

    // Next (2) or previous (3) main point; relative to the list's position
    // when the list stands on the current one, else by number.
    int16_t step(int16_t direction) {
        // Read into a temporary first: when the read fails, rec and cur still describe the element
        // reached before, which AX_XY then evaluates.
        Record tmp{};
        int16_t n = 0, st = 0;
        if (position_of(*l) == cur) {
            st = list_read(*l, direction, n, tmp.data());
        } else {
            if (direction == 3 && cur <= 1) return -105;
            n = static_cast<int16_t>(direction == 2 ? cur + 1 : cur - 1);
            st = read_number(*l, n, tmp);
        }
        if (st == 0) {
            rec = tmp;
            cur = n;
        }
        return st;
    }
    double station() const { return get(rec, kRecStation); }
    double end() const { return get(rec, kRecStation) + get(rec, kRecLength); }
};

// x runs along dir and y to its right, with dir counted from east towards north: dir 0, x 10 and y
// 1 give a point 10 east and 1 south of the origin. A right turn lowers the direction.
void local_to_world(double e0, double n0, double dir, double x, double y, double& e, double& n) {
    e = e0 + x * std::cos(dir) + y * std::sin(dir);
    n = n0 + x * std::sin(dir) - y * std::cos(dir);
}

// Point, direction and radius at S on the element of `s`.
void evaluate(Search& s, double S, Record& out) {
    const Record& r = s.rec;
    const int t = std::abs(velk::get_i16(r.data()));
    const double e0 = get(r, kRecEast), n0 = get(r, kRecNorth), dir = get(r, kRecDir1);
    const double r1 = get(r, kRecRadius1), par = get(r, kRecParameter);
    double delta = S - get(r, kRecStation);
    double e = e0, n = n0, d = dir, radius = r1;
    if (t == 0) {
        e = e0 + delta * std::cos(dir);
        n = n0 + delta * std::sin(dir);
        radius = 0;
    } else if (t == 1) {
        // The chord leaves the start tangent by half the turned angle, and the tangent at S by the
        // same again. With r1 100 and delta 50, h is 0.25, the chord 49.48, and the direction
        // drops by 0.5.
        const double h = delta / (2 * r1), chord = 2 * r1 * std::sin(h);
        d = dir - h;
        e = e0 + chord * std::cos(d);
        n = n0 + chord * std::sin(d);
        d -= h;
    } else if (t == 2) {
        double oe = e0, on = n0, od = dir, ost = get(r, kRecStation);
        // The element does not begin at zero curvature, or its curvature falls. KLOTXY places its
        // start on the spiral, and the inverse of local_to_world moves the origin back to the
        // spiral's own.
        if (par < 0 || r1 != 0) {
            double l0 = 0, tau0 = 0, y0 = 0, x0 = 0;
            KLOTXY(r1, par, l0, tau0, y0, x0);
            ost -= l0;
            od = dir + tau0;
            oe = e0 - x0 * std::cos(od) - y0 * std::sin(od);
            on = n0 - x0 * std::sin(od) + y0 * std::cos(od);
        }
        // dd is the arc length from zero curvature, and radius times length equals the parameter
        // squared: parameter 100 and dd 50 give radius 200. A radius of 0 stands for a straight.
        const double dd = S - ost;
        radius = dd == 0 ? 0.0 : with_sign(par * par / std::fabs(dd), velk::get_i16(r.data()));
        double l = 0, tau = 0, y = 0, x = 0;
        KLOTXY(radius, par, l, tau, y, x);
        local_to_world(oe, on, od, x, y, e, n);
        d = od - tau;
    } else {
        const int16_t k = static_cast<int16_t>(t - 2);
        const int16_t w = k == 8 || k == 10 ? k : int16_t{2};
        double ra = r1, rb = get(r, kRecRadius2), fe = e0, fn = n0, fd = dir, c1 = 0, c2 = 0;
        // A negative parameter sets the transition out from its end: delta is zero or negative
        // inside the element, the radii swap places in EBRKOR, and LIB_EBOA supplies the end point
        // that local_to_world starts from.
        if (par < 0) {
            delta = S - s.end();
            // Kinds 8 and 10 take one radius from a neighbouring record, the next here and the
            // previous below; if that read fails the element's own radius stays. AX_XY checks the
            // list's position afterwards because of such reads.
            if (k == 8 || k == 10) {
                Record next{};
                if (read_number(*s.l, static_cast<int16_t>(s.cur + 1), next) == 0) rb = get(next, kRecRadius2);
            }
            const double p = with_sign(k * 10000.0 + std::fabs(par), par);
            double ld = dir;
            LIB_EBOA(e0, n0, ra, p, rb, ld, fe, fn);
            fd = get(r, kRecDir2);
            EBRKOR(w, rb, ra, c1, c2);
        } else {
            if ((k == 8 || k == 10) && s.cur > 1) {
                Record prev{};
                if (read_number(*s.l, static_cast<int16_t>(s.cur - 1), prev) == 0) ra = get(prev, kRecRadius1);
            }
            EBRKOR(w, ra, rb, c1, c2);
        }
        double tau = 0, x = 0, y = 0;
        EBXYK(k, c1, c2, par, delta, tau, radius, x, y, 0.0, 0.0, 0.0);
        local_to_world(fe, fn, fd, x, y, e, n);
        d = fd - tau;
    }
    put(out, kRecEast, e);
    put(out, kRecNorth, n);
    put(out, kRecRadius1, radius);
    put(out, kRecDir1, d);
}

// The open block of a list looked up, used in place when it has the
// block's length; otherwise a copy read and written as LST_BKOP does.
class OpenBlock {
  public:
    explicit OpenBlock(ListObject& l) : l_(l) {
        // A block of another length is worked on as a zero-filled copy. An empty one thus yields
        // current point 0, and AX_XY starts from the first main point.
        if (l.block.size() == static_cast<size_t>(kBlockLen)) {
            p_ = l.block.data();
        } else {
            copy_.fill(0);
            if (!l.block.empty()) std::memcpy(copy_.data(), l.block.data(), std::min(l.block.size(), copy_.size()));
            p_ = copy_.data();
        }
    }
    uint8_t* at(int off) const { return p_ + off; }
    void store(const Search& s, double last_station) {
        velk::put_le16(at(kBlockTime), static_cast<uint16_t>(block_time(l_)));
        velk::put_le16(at(kBlockCurrent), static_cast<uint16_t>(s.cur));
        velk::put_f64(at(kBlockStation), last_station);
        std::memcpy(at(kBlockRecord), s.rec.data(), kRecLen);
        if (p_ == copy_.data() && !l_.block.empty())
            std::memcpy(l_.block.data(), copy_.data(), std::min(l_.block.size(), copy_.size()));
    }

  private:
    ListObject& l_;
    Block copy_;  // filled only when used
    uint8_t* p_ = nullptr;
};

}  // namespace

// The units digit of mode selects how the alignment is resolved to a list. A tens digit of 1 asks
// for stepping: main points passed on the way to station come back one per call, with 10.
// Otherwise 0 means on the alignment, 1 before its start and 2 beyond its end.
int16_t AX_XY(const int16_t& mode, const int16_t& alignment, double& station, void* record) {
    const int units = mode % 10, tens = (mode / 10) % 10;
    if (units != 0 && units != 1) return -998;
    ListObject* l = nullptr;
    const int16_t h = alignment_handle(units == 1, alignment, l);
    if (h <= 0) return -999;
    if (l == nullptr) return kRefused;
    OpenBlock b(*l);
    Search s;
    s.l = l;
    s.cur = velk::get_i16(b.at(kBlockCurrent));
    const double S = station, last_station = velk::get_f64(b.at(kBlockStation));
    int16_t rs = 0;
    if (s.cur <= 0) {
        int16_t n = 0;
        if (const int16_t st = list_read(*l, int16_t{1}, n, s.rec.data()); st != 0) return st < 0 ? st : int16_t{-105};
        s.cur = n;
    } else {
        std::memcpy(s.rec.data(), b.at(kBlockRecord), kRecLen);
    }
    const int16_t count = records_of(*l);
    // A walk longer than the list twice over meets stations out of order:
    // the element reached then is taken.
    const int limit = 2 * count + 16;
    int status = 0;
    for (int guard = 0;; ++guard) {
        if (guard > limit) break;
        if (tens == 1 && s.end() - S < kEps) {
            bool failed = false;
            // The last station tells whether the current main point was already handed out; if so,
            // the next one is due. With an element from 100 to 150, a last station of 120 and a
            // target of 200, the point at 150 is returned. That value replaces the caller's
            // target.
            if (!(last_station < s.station())) {
                Record tmp{};
                const int16_t n = static_cast<int16_t>(s.cur + 1);
                if (const int16_t st = read_number(*l, n, tmp); st == 0) {
                    s.rec = tmp;
                    s.cur = n;
                } else {
                    failed = true;
                    rs = st;
                }
            }
            if (!failed) {
                std::memcpy(record, s.rec.data(), kRecLen);
                station = s.station();
                // The main point returned counts as evaluated: the next
                // stepping call goes on from it to the one after.
                b.store(s, station);
                Record tmp{};
                read_number(*l, s.cur, tmp);
                return 10;
            }
        }
        if (std::fabs(s.end() - S) < kEps) {
            bool found = false;
            // A station on an element's end belongs to the element beginning there. The loop
            // passes elements of length zero at S as well, and stays on the last main point, which
            // has no successor.
            while (std::fabs(s.end() - S) < kEps) {
                Record tmp{};
                const int16_t n = static_cast<int16_t>(s.cur + 1);
                const int16_t st = records_of(*l) > s.cur ? read_number(*l, n, tmp) : int16_t{-1};
                rs = st;
                if (st == 0 && velk::get_f64(&tmp[kRecStation]) - S < kEps) {
                    s.rec = tmp;
                    s.cur = n;
                    continue;
                }
                if (st == 0) read_number(*l, s.cur, tmp);
                found = true;
                break;
            }
            if (found) {
                status = 0;
                break;
            }
        }
        if (s.end() < S) {
            // rs holds the outcome of the latest read. A failed step leaves the search where it
            // was, and on the next pass the nonzero rs settles the status instead of another step.
            if (rs == 0) {
                rs = s.step(2);
                continue;
            }
            status = 2;
            break;
        }
        if (s.station() - S > kEps) {
            if (rs == 0) {
                rs = s.step(3);
                continue;
            }
            status = 1;
            break;
        }
        status = 0;
        break;
    }
    Record out = s.rec;
    // Outside the alignment the tangent is extended: type, radius and parameter are cleared, while
    // point, station and first direction stay. This is done on a copy, since store() below must
    // keep the real element.
    if (status == 1 || status == 2) {
        std::memset(&out[0], 0, 6);
        put(out, kRecRadius1, 0);
        std::memset(&out[kRecParameter], 0, 12);
        Search straight = s;
        straight.rec = out;
        evaluate(straight, S, out);
    } else {
        evaluate(s, S, out);
    }
    put(out, kRecRadius2, get(out, kRecRadius1));
    put(out, kRecDir2, get(out, kRecDir1));
    put(out, kRecLength, 0);
    put(out, kRecStation, S);
    std::memcpy(record, out.data(), kRecLen);
    b.store(s, S);
    if (position_of(*l) != s.cur) {
        Record tmp{};
        read_number(*l, s.cur, tmp);
    }
    return static_cast<int16_t>(status);
}

// station goes in as the first guess and comes out as the foot. ACHSXY statuses up to 2 are
// accepted. On failure station may already have moved, while offset is untouched.
void AXPANR(const int16_t& nr, const double& p1, const double& p2, double& station, double& offset, int16_t& status) {
    double delta = 1e10, previous = 1e10, e = 0, n = 0, a = 0;
    for (int count = 0;;) {
        if (std::fabs(delta) <= kFootTolerance) {
            // Here a counts from north towards east, unlike the directions in evaluate. Offsets
            // are positive to the right: with a 0, a point 3 east of the foot gives 3.
            offset = (p1 - e) * std::cos(a) - (p2 - n) * std::sin(a);
            status = 0;
            return;
        }
        if (++count > kMaxSteps) {
            status = 11;
            return;
        }
        double r = 0, p = 0;
        int16_t st = 0;
        ACHSXY(nr, station, e, n, r, p, a, st);
        if (st > 2) {
            status = st;
            return;
        }
        delta = (p2 - n) * std::cos(a) + (p1 - e) * std::sin(a);
        // A step that turns back by more than half the previous one points to swinging about the
        // foot, so it is scaled by their ratio: 10 followed by -8 becomes -6.4.
        if (sign_of(delta) != sign_of(previous) && std::fabs(delta / previous) > 0.5)
            delta = std::fabs(delta / previous) * delta;
        previous = delta;
        station += delta;
    }
}

void AX2MIT(const int16_t& nr1, const double& sta1, const double& off1, double& offset, const int16_t& nr2,
            double& sta2, double& off2, int16_t& status) {
    double e = 0, n = 0, r = 0, p = 0, a = 0, o = 0;
    int16_t st = 0;
    double s = sta1 + 1;
    ACHSXY(nr1, s, e, n, r, p, a, st);
    if (st > 2) {
        status = st;
        return;
    }
    double ahead = sta2;
    AXPANR(nr2, e, n, ahead, o, st);
    if (st > 2) {
        status = st;
        return;
    }
    s = sta1;
    ACHSXY(nr1, s, e, n, r, p, a, st);
    if (st > 2) {
        status = st;
        return;
    }
    AXPANR(nr2, e, n, sta2, o, st);
    if (st > 2) {
        status = st;
        return;
    }
    // If alignment 2 runs the same way, the foot taken from sta1 + 1 lies further on and sigma is
    // -1. It turns offsets from alignment 2 into distances along the normal of alignment 1.
    const double sigma = sign_of(sta2 - ahead);
    const double se = e + std::cos(a) * off1, sn = n - std::sin(a) * off1;
    double t = 0, op = 0;
    for (int count = 1;; ++count) {
        if (count > kMaxSteps) {
            status = 11;
            return;
        }
        const double qe = se + std::cos(a) * t, qn = sn - std::sin(a) * t;
        AXPANR(nr2, qe, qn, sta2, o, st);
        if (st > 2) {
            status = st;
            return;
        }
        op = o * sigma;
        // Averaging closes in on equal distances. With off1 0 and a parallel alignment 20 to the
        // right, op is 20 and t 10; the next pass gives 10 for both, so offset is 10 and off2 is
        // -10.
        t = (op + t) * 0.5;
        if (std::fabs(t - op) <= kFootTolerance) break;
    }
    off2 = op * sigma;
    offset = off1 + t;
    status = 0;
}

int16_t EILIN(const double& a, const double& b) { return (a > 0 && b > 0) || (a < 0 && b < 0) ? 1 : 0; }

// Returns 1 when the leading 16-bit numbers agree and the first record's float at offset 2 is
// larger. Other cases give 0, equal values included.
int16_t AXABSORT(const void* a, const void* b) {
    const auto* pa = static_cast<const uint8_t*>(a);
    const auto* pb = static_cast<const uint8_t*>(b);
    if (velk::get_i16(pa) != velk::get_i16(pb)) return 0;
    return velk::get_f32(pa + 2) > velk::get_f32(pb + 2) ? 1 : 0;
}
