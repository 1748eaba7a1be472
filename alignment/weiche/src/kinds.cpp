// Turnout kinds, sides, radius keys, the branch radius of turnouts in
// curves, the lengths of the parts and the point numbers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "geom_internal.h"
#include "weiche/geometry.h"

namespace weiche {
namespace {

// Derives from a turnout record its kind, the side of its branch, the branch radius on a curved
// main track, the part lengths and the point numbers. kind_of sorts the type bits, and most of the
// other rules branch on its result. A caller obtains a key from radius_key and passes it to
// branch_radius, which bends the basic-form radius to suit the main track. The exported routines
// at the end decode the raw record, call these functions and narrow the results; none of them
// writes to the record.
constexpr double kNoRadius = 1.0e8;

// Radius of a turnout in a curve from the main and the basic-form radius.
double outer(double rs, double rg, double e) { return rs == rg ? 0.0 : (rs * rg + e * e) / (rs - rg); }

// Offset of a double slip's crossing.
double slip_offset(double radius, double k1, double k0) {
    // Slopes are given as 1:k, so the angle is atan(1/k). The result equals the difference of the
    // two tangent lengths: radius 200 with slopes 9 and 10 gives 1.102.
    const double a1 = acot(k1), a0 = acot(k0);
    const double t1 = radius * std::tan(a1 / 2);
    const double c = 2 * radius * std::sin(a1 / 2);
    const double t0 = radius * std::tan(a0 / 2);
    const double q = c * c - (std::sin(a1) * t1) * (std::sin(a1) * t1);
    // Rounding can push q just below 0, and the square root would then be NaN.
    const double result = std::sqrt(q > 0 ? q : 0) - std::cos(a1) * t1 - t0;
    return result < 1.0e-5 ? 0.0 : result;
}

// Digits of a value right-aligned in a field, or asterisks when too wide.
std::string digits(int value, int width, bool zeros) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, zeros ? "%0*d" : "%*d", width, value);
    std::string s(buffer);
    // 7 in three places gives 007, and 1234 gives ***, so the field keeps its width.
    return static_cast<int>(s.size()) > width ? std::string(static_cast<size_t>(width), '*') : s;
}

}  // namespace

// Bits 0 to 2 choose the kind, and bit 3 only separates 4 from 3. Combinations not named here,
// such as bits 0 and 2 without bit 1, are kind 0. Callers rely on the order: up to 1 is a plain
// turnout, from 2 on a crossing.
int kind_of(int16_t wetyp) {
    const bool b0 = bit(wetyp, 0), b1 = bit(wetyp, 1), b2 = bit(wetyp, 2), b3 = bit(wetyp, 3);
    if (b0 && b1 && !b2) return b3 ? 4 : 3;
    if (!b0 && !b1 && b2) return b3 ? 4 : 3;
    if (!b0 && b1 && !b2) return 2;
    if (!b0 && b1 && b2) return 1;
    if (b0 && b1 && b2) return 2;
    return 0;
}

void inside_outside(const Pwei& r, bool& inside, bool& outside) {
    inside = outside = false;
    // The start radius decides, and the end radius steps in when the start is straight. If both
    // are 0, neither flag is set.
    const double main = r.weras != 0 ? r.weras : r.werase;
    if (main == 0) return;
    if (r.weraz / main >= 0)
        inside = true;
    else
        outside = true;
}

bool side(int which, double& angle, const Pwei& r) {
    if (which != 1 && which != 2) return false;
    const double main = which == 1 ? r.weras : r.werase;
    if (main == 0) return false;
    // Opposite curvature turns the side around, and so do type bits 0 and 2 set together. When
    // false is returned, the angle is left as it was.
    const bool against = r.weraz / main < 0 || (bit(r.wetyp, 0) && bit(r.wetyp, 2));
    angle = with_sign(angle, against ? -r.weneil : r.weneil);
    return true;
}

// Keys 2 and 3 belong to the start, 4 and 5 to the end; the even one means that both curve the
// same way or the main track is straight. Another `which` gives -1, which branch_radius rejects
// with status 1.
int radius_key(int which, const Pwei& r) {
    if (which != 1 && which != 2) return -1;
    const double main = which == 1 ? r.weras : r.werase;
    const double x = main != 0 ? r.weraz / main : 0.0;
    if (which == 1) return x >= 0 ? 2 : 3;
    return x >= 0 ? 4 : 5;
}

bool straight_branch_end(const Pwei& r) { return std::fabs(r.wed) > 0.0001; }

// Keys up to 3 use the main track's start radius, higher ones its end radius. Status 1 means no
// radius can be given, 2 and 3 report limits. Results from curved main tracks do not carry the
// branch side, so WE_RADVZ adds the sign.
double branch_radius(int key, const Pwei& r, int& status) {
    status = 0;
    const double rg = std::fabs(r.weraz);
    const double rs = std::fabs(key <= 3 ? r.weras : r.werase);
    const double e = round4(r.wetla);
    const int kind = kind_of(r.wetyp);
    double radius = 0;
    if (key < 0 || key > 7) {
        status = 1;
        return 0;
    }
    if (r.weraz == 0 && kind != 2) {
        status = 1;
        return 0;
    }
    if (bit(r.wetyp, 0) && !bit(r.wetyp, 1) && bit(r.wetyp, 2)) {
        if (key == 1 || key == 3 || key == 5) return r.weraz;
        status = 1;
        return 0;
    }
    switch (key) {
        case 0:
        case 6:
            if (rs == rg) break;
            if (rs > rg || r.wegri > rs) {
                if (r.wegri > rs && r.weanrz >= 0 && !bit(r.wetyp, 14)) radius = r.wegrs;
                status = 2;
            } else {
                radius = outer(rs, rg, e);
            }
            break;
        case 1:
        case 7:
            if (rs == rg) break;
            radius = outer(rs, rg, e);
            if (rs < rg)
                status = 2;
            else if (rs > r.wegra)
                status = 3;
            break;
        default:
            // On a straight main track the basic form applies unchanged. Kind 1 has its own radius
            // for the end, or none at all.
            if (rs == 0) {
                radius = r.weraz;
                if (kind == 1 && key == 4) {
                    if (r.weulae == 0)
                        radius = r.weraz2;
                    else if (r.wenei2 != 0)
                        radius = 0;
                }
            } else if (key == 2 || key == 4) {
                if (r.wegrs > rs) {
                    radius = r.wegri;
                    status = 2;
                } else {
                    // Bending the same way tightens the branch: 500 and 300 with tangent 20 give
                    // 149600 / 800 = 187. Bending against it gives outer(), 150400 / 200 = 752.
                    radius = (rs * rg - e * e) / (rs + rg);
                }
            } else if (rs == rg) {
                if (r.wesua == 0) status = 1;
            } else {
                radius = outer(rs, rg, e);
                if (rs < rg)
                    status = 2;
                else if (r.wegra > rs)
                    status = 3;
            }
            break;
    }
    // Radii beyond 1.0e8 and failed divisions are reported as 0, that is, as straight.
    if (!std::isfinite(radius) || std::fabs(radius) > kNoRadius) radius = 0;
    return radius;
}

// Which record fields hold lengths depends on the kind: wenei2, for instance, is a length for
// kinds 2 and 4. Plain turnouts fill only b1 and c.
Parts part_lengths(const Pwei& r) {
    Parts p;
    p.c = r.wec;
    const int kind = kind_of(r.wetyp);
    if (kind <= 1) {
        p.b1 = r.webla - r.wetla;
        if (kind == 0 && bit(r.wetyp, 0) && bit(r.wetyp, 3) && !bit(r.wetyp, 2) &&
            std::fabs(r.wengrf) > std::fabs(r.weneil) && r.wed != 0)
            p.b1 = static_cast<float>(2 * std::fabs(r.weraz) * std::tan(acot(r.wengrf) / 2) - r.wetla);
        if (kind == 1 && bit(r.wetyp, 10)) p.b1 = r.webla - r.wetla - std::fabs(r.wed);
        return p;
    }
    const double ar = r.weneir != 0 ? acot(std::fabs(r.weneir)) : 0.0;
    if (kind == 4) {
        p.d4 = static_cast<float>(std::fabs((std::fabs(r.weulae) + r.weulaa) * 2 * std::sin(ar / 2)));
        p.d5 = static_cast<float>(slip_offset(std::fabs(r.weraz), std::fabs(r.weneil), r.wengrf));
        p.d6 = static_cast<float>(slip_offset(std::fabs(r.weraz), std::fabs(r.weneir), r.wengrf));
        const float m = r.webla - p.d5 - p.d6;
        p.b1 = m - r.weulaa - r.weulae;
        p.b2 = m - r.wenei2;
        // With m 30 and wenei2 10, transition lengths summing to 12 give b1 20 and b2 10; a sum of
        // 8 gives 22 and 20.
        if (r.weulaa + r.weulae > r.wenei2) {
            p.b1 = m - r.wenei2;
            p.b2 = r.wenei2;
        }
        if (std::fabs(r.weneil) == std::fabs(r.weneir) && p.b1 != p.b2) p.b1 = p.b2;
    } else {
        p.b1 = p.b2 = r.webla - (r.wetla + r.wed);
        p.d4 = r.wec;
        if (kind == 2 && r.weraz != 0) {
            p.b1 = r.wetla;
            p.b2 = r.weulaa;
            p.d4 = r.wenei2;
        }
    }
    // b1 belongs to the side with the larger slope number, so the parts trade places when that is
    // the right one.
    if (std::fabs(r.weneil) < std::fabs(r.weneir)) std::swap(p.b1, p.b2);
    return p;
}

}  // namespace weiche

using namespace weiche;

void WEITYP(const int16_t& typ, int16_t& kind) { kind = static_cast<int16_t>(kind_of(typ)); }

void IBABWE(const void* record, uint8_t& inside, uint8_t& outside) {
    bool in = false, out = false;
    inside_outside(decode_pwei(record), in, out);
    inside = in;
    outside = out;
}

void WE_SEITE(const int16_t& which, double& angle, const void* record, int16_t& status) {
    status = side(which, angle, decode_pwei(record)) ? int16_t{0} : int16_t{-1};
}

void RADKEY(const int16_t& which, const void* record, int16_t& key) {
    key = static_cast<int16_t>(radius_key(which, decode_pwei(record)));
}

int32_t ZGGRAD(const void* record) { return straight_branch_end(decode_pwei(record)) ? 1 : 0; }

void EWZRAD(const int16_t& key, const void* record, double& radius, int16_t& status) {
    int st = 0;
    radius = branch_radius(key, decode_pwei(record), st);
    status = static_cast<int16_t>(st);
}

void EWEPAR(const void* record, float& b1, float& b2, float& c, float& d4, float& d5, float& d6) {
    const Parts p = part_lengths(decode_pwei(record));
    b1 = p.b1;
    b2 = p.b2;
    c = p.c;
    d4 = p.d4;
    d5 = p.d5;
    d6 = p.d6;
}

// Without a number of its own, a turnout is named after its alignments: 12 and 34 give WE012, the
// first character of wenr, 034, then a dot and the two-digit point. Otherwise six characters of
// wenr are used, with an explicit length so that no terminator is needed.
void EWEPNR(const int16_t& point, const void* record, char* number, int32_t number_len) {
    const Pwei r = decode_pwei(record);
    std::string s = "WE";
    if (blank_number(r))
        s += digits(r.weanrs, 3, true) + std::string(1, r.wenr[0]) + digits(r.weanrz, 3, true);
    else
        s += std::string(r.wenr, 6);
    s += "." + digits(point, 2, true);
    velk::set_field(number, number_len, s);
}

// Gives the signed branch radius at the start for `which` 0, otherwise at the end. An end with
// positive wed is straight and keeps radius 0, except for kind 1. The status of branch_radius
// comes back negated, so 2 arrives as -2.
void WE_RADVZ(const int16_t& which, const void* record, double& radius, int16_t& status) {
    const Pwei r = decode_pwei(record);
    int st = 0;
    radius = 0;
    if (which == 0) {
        radius = with_sign(branch_radius(radius_key(1, r), r, st), r.weneil);
    } else if (kind_of(r.wetyp) == 1 || r.wed <= 0) {
        if (r.wed >= 0) {
            radius = with_sign(branch_radius(radius_key(2, r), r, st), r.weneil);
        } else {
            bool inside = false, outside = false;
            inside_outside(r, inside, outside);
            // A negative wed takes the stored end radius directly; it changes sign on the outside
            // of the curve unless the turnout is referenced to the branch.
            radius = with_sign(r.werase, r.weneil);
            if (outside && r.weanrz >= 0 && !bit(r.wetyp, 14)) radius = -radius;
        }
    }
    status = static_cast<int16_t>(-st);
}
