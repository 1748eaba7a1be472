// Lengths, bearings, slopes and manhole diameters of a network.
#include "kanal/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "block/blockfile.h"
#include "internal.h"
#include "kanal/frame.h"

namespace kanal {

// Derives lengths, bearings, slopes, inverts and manhole sizes for the records of a sewer network,
// next to plain plane geometry. Records are fetched by number through read_record, either directly
// or through BlockRecords, which turns a block set into the record source that wall_length,
// manhole_size and foundation_base work on. ROHRLAEN, KANDURCH and FUSOHLE only build such a
// source and pass it on. Angles come in two conventions, bearings turning clockwise from the y
// axis and angles turning counterclockwise from the x axis, and the two must not be mixed.
bool read_record(int16_t set, int32_t n, IS& record) {
    const int64_t at = record_position(n);
    // The position is checked in 64 bits, with room for a whole record behind it, before it is
    // narrowed to the 32 bits that BLK_DLES is given.
    if (at < 0 || at > INT32_MAX - kRecordSize) return false;
    // Reading into a local record leaves the caller's one unchanged when the read falls short.
    IS r;
    const int32_t position = static_cast<int32_t>(at);
    if (BLK_DLES(set, position, velk::to_addr(&r), int16_t{kRecordSize}) != kRecordSize) return false;
    record = r;
    return true;
}

bool write_record(int16_t set, int32_t n, const IS& record) {
    const int64_t at = record_position(n);
    if (at < 0 || at > INT32_MAX - kRecordSize) return false;
    const int32_t position = static_cast<int32_t>(at);
    return BLK_DSHR(set, position, velk::to_addr(&record), int16_t{kRecordSize}) == kRecordSize;
}

// The stored values go in as starting values because DWINK leaves its results untouched when both
// ends coincide; such a record keeps its previous direction.
void direction(IS& r) {
    double s = r.SI, c = r.CO, b = r.WI;
    const double x1 = r.R1, y1 = r.H1, x2 = r.R2, y2 = r.H2;
    DWINK(x1, y1, x2, y2, s, c, b);
    r.SI = s;
    r.CO = c;
    r.WI = b;
}

double plane_length(const IS& r) {
    double l = 0;
    const double x1 = r.R1, y1 = r.H1, x2 = r.R2, y2 = r.H2;
    HALTLEN(x1, y1, x2, y2, l);
    return l;
}

}  // namespace kanal

void HALTLEN(const double& x1, const double& y1, const double& x2, const double& y2, double& length) {
    length = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
}

void DWINK(const double& x1, const double& y1, const double& x2, const double& y2, double& sine, double& cosine,
           double& bearing) {
    double l = 0;
    HALTLEN(x1, y1, x2, y2, l);
    // Coinciding points have no direction, so the three results keep what the caller put in.
    if (l == 0) return;
    const double c = (x2 - x1) / l;
    double s = (y2 - y1) / l;
    // Rounding can leave the sine a hair beside 1 or even above it; the snap keeps asin inside its
    // domain and makes vertical lines come out exact.
    if (1 - std::abs(s) < 1e-15) s = s < 0 ? -1.0 : 1.0;
    const double half_pi = std::acos(-1.0) / 2;
    double b = std::asin(s);
    // Turns the arcsine into a bearing from the y axis, positive towards x, between -pi and pi.
    // The offsets (1, 1), (-1, 1), (-1, -1) and (1, -1) give pi/4, -pi/4, -3pi/4 and 3pi/4.
    if (s > 0 && c > 0)
        b = half_pi - b;
    else if (s > 0)
        b = b - half_pi;
    else if (c < 0)
        b = b - half_pi;
    else
        b = half_pi - b;
    sine = s;
    cosine = c;
    bearing = b;
}

// The slope is in parts per thousand and positive when the line falls from sa to se: 100.5 to
// 100.0 over a length of 50 gives 10. A zero length gives slope 0 instead of a division by zero.
void GEFA(const double& sa, const double& se, const double& length, float& slope) {
    slope = length == 0 ? 0.0f : static_cast<float>((sa - se) / length * 1000);
}

namespace {

// The records of a network's block set, one at a time.
class BlockRecords final : public kanal::RecordSource {
  public:
    explicit BlockRecords(int16_t set) : set_(set) {}
    // The pointer refers to the one buffer of this object, so the next successful get overwrites
    // what it shows.
    const IS* get(int32_t n) override { return kanal::read_record(set_, n, record_) ? &record_ : nullptr; }

  private:
    int16_t set_;
    IS record_;
};

}  // namespace

double ROHRLAEN(const int16_t& /*mode*/, const VS& header, const IS& record) {
    BlockRecords records(header.LUN);
    return kanal::wall_length(header, records, record);
}

namespace {

// Smallest manhole size for a pipe of width dn, before rounding to a standard size: 600 gives
// 1000, 700 gives 1200.
int32_t candidate(int32_t dn) { return dn + (dn <= 600 ? 200 : 300) + 200; }

// Half a millimetre, wide enough to absorb single precision noise in the 0.10 m comparison of
// manhole_size.
constexpr double kHeightTolerance = 5e-4;

// A record without a profile width is taken to be as wide as it is high.
int32_t width_of(const IS& r) { return r.BPROF != 0 ? r.BPROF : r.HPROF; }

// The channel radius times the tangent of half the deflection between the
// inflow's and the outflow's bearing.
int32_t bend(double inflow_bearing, double outflow_bearing, int32_t dn, int32_t other_width) {
    const double pi = std::acos(-1.0);
    // In gon, 200 means straight on. An inflow bearing pi/2 above the outflow's gives 300, so h is
    // -pi/4, and with dn 500 the radius of 1000 yields a bend size of 1000.
    double w = 200 + (inflow_bearing - outflow_bearing) * 200 / pi;
    if (w < 0) w += 400;
    const double h = (200 - w) * 0.5 * pi / 200;
    // A reversal (200 gon apart) has no tangent and so no bend to size for.
    if (std::abs(std::cos(h)) < 1e-9) return 0;
    double r = 2.0 * dn;
    // When both channels are at least 1200 wide, a fixed radius replaces twice the width.
    if (dn >= 1200 && other_width >= 1200 && w != 0) r = 15000;
    // A hair above, so that a product meant to be whole keeps its last unit;
    // held well inside the 16-bit result's range.
    return static_cast<int32_t>(std::trunc(std::min(std::abs(r * std::tan(h)) + 1e-6, 1.0e6)));
}

}  // namespace

// Rounds up to 1000, 1200 or 1500 and leaves larger values as they are: 800 gives 1300 and so
// 1500, while 1200 gives 1700. manhole_size steps larger values to a hundred instead.
int16_t KANSLA(const int16_t& dn) {
    int32_t d = candidate(dn);
    if (d <= 1000)
        d = 1000;
    else if (d <= 1200)
        d = 1200;
    else if (d <= 1500)
        d = 1500;
    return static_cast<int16_t>(std::min<int32_t>(d, INT16_MAX));
}

int16_t KANDURCH(const int16_t& /*mode*/, const VS& header, const IS& record) {
    BlockRecords records(header.LUN);
    return kanal::manhole_size(records, record);
}

float FUSOHLE(const int16_t& /*mode*/, const int16_t& set, const IS& record) {
    BlockRecords records(set);
    return kanal::foundation_base(records, record);
}

namespace kanal {

// Takes half the manhole size off at each end, sizes being in millimetres and lengths in metres:
// 50 m between manholes of 1000 and 1200 leaves 48.9 m.
double wall_length(const VS& header, RecordSource& records, const IS& record) {
    const double length = (header.FLAG & (kanal::kNoCoords | kanal::kValuesRead)) != 0 ? record.LENEIN : record.HLEN;
    // An end record that cannot be read counts as a fresh one.
    const IS* const end = record.NNF > 0 ? records.get(record.NF[0]) : nullptr;
    const int16_t end_size = end != nullptr ? end->SLANG : int16_t{0};
    return length - record.SLANG / 2000.0 - end_size / 2000.0;
}

// A record read is used up before the next is read: a source may hold one.
int16_t manhole_size(RecordSource& records, const IS& record) {
    int32_t d = record.SLANG;
    // Starting from the stored size means the search can only enlarge it.
    d = std::max(d, candidate(width_of(record)));
    const int16_t nvg = std::clamp<int16_t>(record.NVG, 0, 8);
    for (int16_t i = 0; i < nvg; ++i) {
        const IS* const in = records.get(record.VG[i]);
        // One unreadable neighbour makes the whole size unknown, reported as 0, rather than a size
        // that ignores a pipe.
        if (in == nullptr) return 0;
        const int32_t dn = width_of(*in);
        d = std::max(d, candidate(dn));
        // Heights are single precision: 100.10 - 100.00 comes out a hair
        // below 0.10, and such an outlet is meant to be 0.10 m above.
        if (static_cast<double>(record.SA) - in->SE < 0.10 - kHeightTolerance && record.NNF > 0)
            d = std::max(d, bend(in->WI, record.WI, dn, record.BPROF));
    }
    if (record.NNF != 0) {
        const int16_t nns = std::clamp<int16_t>(record.NNS, 0, 8);
        // Starts at 1, so NFS[0] is not read here; the record itself has already served as the
        // outflow in the loop above.
        for (int16_t l = 1; l < nns; ++l) {
            const IS* const out = records.get(record.NFS[l]);
            if (out == nullptr) return 0;
            // Width and bearing are copied now because the inflow reads below may overwrite the
            // buffer that out points to.
            const int32_t dn = width_of(*out);
            const double out_bearing = out->WI;
            d = std::max(d, candidate(dn));
            for (int16_t i = 0; i < nvg; ++i) {
                const IS* const in = records.get(record.VG[i]);
                if (in == nullptr) return 0;
                // Unlike the first loop, this one sizes the bend whatever the height difference.
                d = std::max(d, bend(in->WI, out_bearing, dn, in->BPROF));
            }
        }
    }
    // Beyond 1500 the size goes to the next higher hundred, also from a whole one: 1650 and 1600
    // become 1700.
    if (d <= 1000)
        d = 1000;
    else if (d <= 1200)
        d = 1200;
    else if (d <= 1500)
        d = 1500;
    else
        d = (d / 100 + 1) * 100;
    // A sharp bend can ask for up to a million, so the size is capped before it is narrowed.
    return static_cast<int16_t>(std::min<int32_t>(d, INT16_MAX));
}

float foundation_base(RecordSource& records, const IS& record) {
    // A level entered in the record wins; 0 and values down from -9999 count as not entered.
    if (record.UFS > -9999.0f && record.UFS != 0) return record.UFS;
    // Stays at 99999 when no connected record can be read, which callers must expect.
    float level = 99999.0f;
    const auto lower = [&](int16_t n, bool outgoing) {
        const IS* const r = records.get(n);
        if (r == nullptr) return;
        // The base lies 0.30 m plus the wall thickness below the invert at this manhole: 98.50
        // with a wall of 100 mm gives 98.10.
        level = std::min(level, (outgoing ? r->SA : r->SE) - 0.30f - static_cast<float>(r->HWD) / 1000.0f);
    };
    for (int16_t i = 0; i < std::clamp<int16_t>(record.NNS, 0, 8); ++i) lower(record.NFS[i], true);
    for (int16_t i = 0; i < std::clamp<int16_t>(record.NVG, 0, 8); ++i) lower(record.VG[i], false);
    return level;
}

}  // namespace kanal

namespace {

const double kPi = std::acos(-1.0);

}  // namespace

void LAENG4(const float& x1, const float& y1, const float& x2, const float& y2, float& length) {
    length = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
}

void HDWINK(const double& x1, const double& y1, const double& x2, const double& y2, float& sine, float& cosine) {
    const double l = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
    // Coinciding points count as a line along the x axis, where DWINK and MWINK leave their
    // results alone.
    if (l == 0) {
        sine = 0;
        cosine = 1;
        return;
    }
    float s = static_cast<float>((y2 - y1) / l), c = static_cast<float>((x2 - x1) / l);
    if (std::abs(s) < 1e-7f) s = 0;
    if (std::abs(c) < 1e-7f) c = 0;
    sine = s;
    cosine = c;
}

void HWINK(const float& x1, const float& y1, const float& x2, const float& y2, float& sine, float& cosine) {
    // Widening first lets the coordinate differences be taken in double precision.
    HDWINK(double{x1}, double{y1}, double{x2}, double{y2}, sine, cosine);
}

void MWINK(const int16_t& /*unused*/, const double& x1, const double& y1, const double& x2, const double& y2,
           float& sine, float& cosine, float& angle) {
    const double l = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
    if (l == 0) return;
    double c = (x2 - x1) / l, s = (y2 - y1) / l;
    if (std::abs(c) < 1e-7) c = 0;
    if (std::abs(s) < 1e-7) s = 0;
    double a = std::asin(std::clamp(s, -1.0, 1.0));
    // The arcsine covers only the right half plane, so lines pointing left are mirrored: (-1, 1)
    // gives 3pi/4 and (-1, -1) gives 5pi/4.
    if (s > 0 && c < 0)
        a = kPi - a;
    else if (s < 0 && c < 0)
        a = kPi - a;
    else if (c == -1)
        a = a + kPi;
    else if (s < 0 && c > 0)
        a = a + 2 * kPi;
    sine = static_cast<float>(s);
    cosine = static_cast<float>(c);
    angle = static_cast<float>(a);
}

void PABST(const float& x1, const float& y1, const float& x2, const float& y2, const float& px, const float& py,
           float& distance) {
    const float l = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
    // The distance is signed, positive to the right of the line's direction: for a line from (0,
    // 0) to (10, 0), the point (3, 2) gives -2. A line without length is treated as running along
    // x.
    distance = l == 0 ? -(py - y1) : (px - x1) * (y2 - y1) / l - (py - y1) * (x2 - x1) / l;
}

// Offsets a point at right angles to the direction with sine s and cosine c, with the sign of
// PABST: d = -2 at (3, 0) along x gives (3, 2).
void ABSTXY(const float& d, const float& s, const float& c, const float& x0, const float& y0, float& x, float& y) {
    x = x0 + d * s;
    y = y0 - d * c;
}

void FM_SPK(const float& x1, const float& y1, const float& x2, const float& y2, const float& x3, const float& y3,
            const float& x4, const float& y4, float& x, float& y, int16_t& flag) {
    // The cross product of both directions is zero for parallel lines, which set flag to 1 and
    // have no crossing.
    const float d = (x2 - x1) * (y4 - y3) - (x4 - x3) * (y2 - y1);
    if (d == 0) {
        x = 0;
        y = 0;
        flag = 1;
        return;
    }
    // Position of the crossing along the second line, 0 at point 3 and 1 at point 4. It is not
    // limited to that range, so the crossing may lie outside both stretches.
    const float t = ((x3 - x1) * (y2 - y1) - (y3 - y1) * (x2 - x1)) / d;
    x = x3 + t * (x4 - x3);
    y = y3 + t * (y4 - y3);
    flag = 0;
}

namespace {

// The point at distance d from `near` towards `far` on a line of length l.
template <typename T>
void towards(double d, double l, T nx, T ny, T fx, T fy, T& x, T& y) {
    // Ratio in which the point divides the line: d = 4 on a length of 10 gives 4/6, and the
    // weighted mean below lands at 4. A negative d lands beyond the near end.
    const double k = l == d ? 0.0 : d / (l - d);
    x = static_cast<T>((k * fx + nx) / (k + 1));
    y = static_cast<T>((k * fy + ny) / (k + 1));
}

}  // namespace

void LIN_TEI4(const int16_t& mode, const float& d, const float& x1, const float& y1, const float& x2, const float& y2,
              float& x, float& y) {
    const double l = std::sqrt(double{y2 - y1} * (y2 - y1) + double{x2 - x1} * (x2 - x1));
    // The lowest bit of mode makes the distance count from the second point instead of the first.
    if ((mode & 1) != 0)
        towards<float>(d, l, x2, y2, x1, y1, x, y);
    else
        towards<float>(d, l, x1, y1, x2, y2, x, y);
}

void LIN_TEI8(const int16_t& mode, const float& d, const double& x1, const double& y1, const double& x2,
              const double& y2, double& x, double& y) {
    const double l = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
    if ((mode & 1) != 0)
        towards<double>(d, l, x2, y2, x1, y1, x, y);
    else
        towards<double>(d, l, x1, y1, x2, y2, x, y);
}

// Moves both ends inwards along the line, or outwards for negative distances. Both new points are
// worked out from the old ends before either is stored: 0 to 10 with distances 1 and 2 becomes 1
// to 8.
void LINKOR(const double& d1, const double& d2, double& x1, double& y1, double& x2, double& y2) {
    const double l = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
    if (l == 0) return;
    double ax = 0, ay = 0, bx = 0, by = 0;
    towards<double>(d1, l, x1, y1, x2, y2, ax, ay);
    towards<double>(d2, l, x2, y2, x1, y1, bx, by);
    x1 = ax;
    y1 = ay;
    x2 = bx;
    y2 = by;
}

void LIN4KOR(const float& d1, const float& d2, float& x1, float& y1, float& x2, float& y2) {
    double a[4] = {x1, y1, x2, y2};
    LINKOR(double{d1}, double{d2}, a[0], a[1], a[2], a[3]);
    x1 = static_cast<float>(a[0]);
    y1 = static_cast<float>(a[1]);
    x2 = static_cast<float>(a[2]);
    y2 = static_cast<float>(a[3]);
}

// Sine and cosine of the first angle minus the second, without any arc function. The temporaries
// let a caller pass the same variables as input and result; WSUM does likewise.
void WDIF(const double& s1, const double& c1, const double& s2, const double& c2, double& s, double& c) {
    const double rs = s1 * c2 - c1 * s2, rc = c1 * c2 + s1 * s2;
    s = rs;
    c = rc;
}

void WSUM(const double& s1, const double& c1, const double& s2, const double& c2, double& s, double& c) {
    const double rs = s1 * c2 + c1 * s2, rc = c1 * c2 - s1 * s2;
    s = rs;
    c = rc;
}

float BOGGR(const float& a) { return static_cast<float>(a * 180 / kPi); }
float GRBOG(const float& a) { return static_cast<float>(kPi * a / 180); }
float GBOG(const float& a) { return static_cast<float>(kPi * a / 200); }
// Converts an angle from the x axis in radians to a clockwise bearing from the y axis in gon,
// 63.66198 being 200/pi: 0 gives 100 and pi gives -100, not wrapped to a positive value. KGOBO is
// the inverse.
float KBOGO(const float& a) { return 100.0f - a * 63.66198f; }
float KGOBO(const float& a) { return (100.0f - a) / 63.66198f; }

// Inverse of GEFA: a slope of 10 per thousand over 50 raises the start 0.5 above the end.
void ASOHLE(const float& g, const float& l, const float& se, float& sa) { sa = se + l * g / 1000; }
void ESOHLE(const float& g, const float& l, const float& sa, float& se) { se = sa - l * g / 1000; }

float HGEF(const int16_t& /*mode*/, const VS& header, const IS& record) {
    return (header.FLAG & kanal::kValuesRead) != 0 ? record.GEFEIN : record.GEF;
}

double HLAENGE(const int16_t& /*mode*/, const VS& header, const IS& record) {
    // Must make the same choice as wall_length, or the two lengths of a record would not match.
    return (header.FLAG & (kanal::kNoCoords | kanal::kValuesRead)) != 0 ? record.LENEIN : record.HLEN;
}

float HPOL(const float& s1, const float& h1, const float& s2, const float& h2, const float& s) {
    // Stations closer than a thousandth would blow up the quotient, so the mean height is used.
    // Elsewhere the line also extends beyond both stations.
    if (std::abs(s2 - s1) < 0.001f) return (h1 + h2) * 0.5f;
    return h1 + (h2 - h1) / (s2 - s1) * (s - s1);
}

float UK_SCH(const int16_t& set, const IS& record) {
    float bottom = 0.0f;
    // Needed because the starting 0 would otherwise win against positive levels.
    bool any = false;
    const auto take = [&](int16_t n, bool arriving) {
        IS r;
        // An unreadable record is reported and ends the search with the lowest level found so far,
        // or 0 if there was none; foundation_base skips such records instead.
        if (!kanal::read_record(set, n, r)) {
            DOS_ERROR("BLK_DLES", 8, "UK_S10", 6, n);
            return false;
        }
        const float v = arriving ? r.SE : r.SA;
        if (!any || v < bottom) bottom = v;
        any = true;
        return true;
    };
    for (int16_t i = 0; i < std::clamp<int16_t>(record.NVG, 0, 8); ++i)
        if (!take(record.VG[i], true)) return bottom;
    for (int16_t i = 0; i < std::clamp<int16_t>(record.NNS, 0, 8); ++i)
        if (!take(record.NFS[i], false)) return bottom;
    return bottom;
}
