// Lengths, bearings, slopes and manhole diameters of a network.
#include "kanal/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "block/blockfile.h"

namespace kanal {

bool read_record(int16_t set, int32_t n, IS& record) {
    const int64_t at = record_position(n);
    if (at < 0 || at > INT32_MAX - kRecordSize) return false;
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
    if (l == 0) return;
    const double c = (x2 - x1) / l;
    double s = (y2 - y1) / l;
    if (1 - std::abs(s) < 1e-15) s = s < 0 ? -1.0 : 1.0;
    const double half_pi = std::acos(-1.0) / 2;
    double b = std::asin(s);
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

void GEFA(const double& sa, const double& se, const double& length, float& slope) {
    slope = length == 0 ? 0.0f : static_cast<float>((sa - se) / length * 1000);
}

double ROHRLAEN(const int16_t& /*mode*/, const VS& header, const IS& record) {
    const double length = (header.FLAG & (kanal::kNoCoords | kanal::kValuesRead)) != 0 ? record.LENEIN : record.HLEN;
    IS end;
    IS_INI(0, end);
    if (record.NNF > 0) kanal::read_record(header.LUN, record.NF[0], end);
    return length - record.SLANG / 2000.0 - end.SLANG / 2000.0;
}

namespace {

int32_t candidate(int32_t dn) { return dn + (dn <= 600 ? 200 : 300) + 200; }

int32_t width_of(const IS& r) { return r.BPROF != 0 ? r.BPROF : r.HPROF; }

// The channel radius times the tangent of half the deflection between the
// inflow's and the outflow's bearing.
int32_t bend(double inflow_bearing, double outflow_bearing, int32_t dn, int32_t other_width) {
    const double pi = std::acos(-1.0);
    double w = 200 + (inflow_bearing - outflow_bearing) * 200 / pi;
    if (w < 0) w += 400;
    const double h = (200 - w) * 0.5 * pi / 200;
    double r = 2.0 * dn;
    if (dn >= 1200 && other_width >= 1200 && w != 0) r = 15000;
    // A hair above, so that a product meant to be whole keeps its last unit.
    return static_cast<int32_t>(std::trunc(std::abs(r * std::tan(h)) + 1e-6));
}

}  // namespace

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
    int32_t d = record.SLANG;
    d = std::max(d, candidate(width_of(record)));
    const int16_t nvg = std::clamp<int16_t>(record.NVG, 0, 8);
    for (int16_t i = 0; i < nvg; ++i) {
        IS in;
        if (!kanal::read_record(header.LUN, record.VG[i], in)) return 0;
        const int32_t dn = width_of(in);
        d = std::max(d, candidate(dn));
        if (record.SA - in.SE < 0.10f && record.NNF > 0) d = std::max(d, bend(in.WI, record.WI, dn, record.BPROF));
    }
    if (record.NNF != 0) {
        const int16_t nns = std::clamp<int16_t>(record.NNS, 0, 8);
        for (int16_t l = 1; l < nns; ++l) {
            IS out;
            if (!kanal::read_record(header.LUN, record.NFS[l], out)) return 0;
            const int32_t dn = width_of(out);
            d = std::max(d, candidate(dn));
            for (int16_t i = 0; i < nvg; ++i) {
                IS in;
                if (!kanal::read_record(header.LUN, record.VG[i], in)) return 0;
                d = std::max(d, bend(in.WI, out.WI, dn, in.BPROF));
            }
        }
    }
    if (d <= 1000)
        d = 1000;
    else if (d <= 1200)
        d = 1200;
    else if (d <= 1500)
        d = 1500;
    else
        d = (d / 100 + 1) * 100;
    return static_cast<int16_t>(std::min<int32_t>(d, INT16_MAX));
}

float FUSOHLE(const int16_t& /*mode*/, const int16_t& set, const IS& record) {
    if (record.UFS > -9999.0f && record.UFS != 0) return record.UFS;
    float level = 99999.0f;
    const auto lower = [&](int16_t n, bool outgoing) {
        IS r;
        if (!kanal::read_record(set, n, r)) return;
        level = std::min(level, (outgoing ? r.SA : r.SE) - 0.30f - static_cast<float>(r.HWD) / 1000.0f);
    };
    for (int16_t i = 0; i < std::clamp<int16_t>(record.NNS, 0, 8); ++i) lower(record.NFS[i], true);
    for (int16_t i = 0; i < std::clamp<int16_t>(record.NVG, 0, 8); ++i) lower(record.VG[i], false);
    return level;
}
