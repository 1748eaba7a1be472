// Geodetic computations: ellipsoid constants, the inverse Gauss-Krueger
// series (UTM through its scale factor) and the plane main tasks. Pure
// functions of their arguments; degenerate input gives the documented
// neutral values, never a division by zero.
#include "survey/geodesy.h"

#include <cmath>

#include "geo_common.h"

namespace survey {

// Derives the ellipsoid constants from the semi-axes a and b: polar radius of curvature c,
// flattening f, first and second eccentricity squared e2 and ep2, third flattening n. For a = 2, b
// = 1 that is c = 4, f = 0.5, e2 = 0.75, ep2 = 3, n = 1/3. Outputs are written while a and b are
// still being read, so they must be separate variables.
void V_ELL_KONST(const double& a, const double& b, double& c, double& f, double& e2, double& ep2, double& n) {
    const double a2 = a * a;
    const double b2 = b * b;
    f = 0.0;
    e2 = 0.0;
    if (a != 0.0) {
        f = (a - b) / a;
        e2 = (a2 - b2) / a2;
    }
    c = 0.0;
    ep2 = 0.0;
    if (b != 0.0) {
        c = a2 / b;
        ep2 = (a2 - b2) / b2;
    }
    n = (a + b != 0.0) ? (a - b) / (a + b) : 0.0;
}

// Footpoint latitude in radians for the meridian arc length g. alpha is the mean arc length per
// radian, so sigma is a first latitude that the sine terms correct. The local e2 holds the second
// eccentricity squared, unlike the e2 of V_ELL_KONST. With ep2 = 0 (a sphere) the result is g / c.
double V_FUSSBREITE(const double& g, const double& ep2, const double& c) {
    const double e2 = ep2;
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double e8 = e6 * e2;
    const double alpha = c * (1.0 - 3.0 / 4.0 * e2 + 45.0 / 64.0 * e4 - 175.0 / 256.0 * e6 + 11025.0 / 16384.0 * e8);
    if (alpha == 0.0) return 0.0;
    const double sigma = g / alpha;
    const double b1 = 3.0 / 8.0 * e2 - 3.0 / 16.0 * e4 + 213.0 / 2048.0 * e6;
    const double b2 = 21.0 / 256.0 * e4 - 21.0 / 256.0 * e6;
    const double b3 = 151.0 / 6144.0 * e6;
    return sigma + b1 * std::sin(2.0 * sigma) + b2 * std::sin(4.0 * sigma) + b3 * std::sin(6.0 * sigma);
}

void V_HA_GEO_13B(const double& de, const double& dn, const double& dh, double& t, double& s, double& z,
                  int16_t& status) {
    if (std::fabs(de) < kTol && std::fabs(dn) < kTol && std::fabs(dh) < kTol) {
        t = 0.0;
        s = 0.0;
        z = 0.0;
        status = 1;
        return;
    }
    const double horizontal = std::sqrt(de * de + dn * dn);
    // de comes first so that the angle counts clockwise from north: de = 1, dn = 0 gives pi/2.
    t = transf(0, std::atan2(de, dn));
    s = std::sqrt(de * de + dn * dn + dh * dh);
    // Zenith angle: 0 straight up, pi/2 level, pi straight down.
    z = std::atan2(horizontal, dh);
    status = 0;
}

void V_HA_GEO_2B(const double& t, const double& s, double& de, double& dn, int16_t& status) {
    status = 0;
    // A refusal leaves de and dn unwritten, so the caller must preset them. Negative distances
    // smaller than kTol in size count as zero instead.
    if (s <= -kTol) {
        status = 1;
        return;
    }
    if (std::fabs(s) < kTol) {
        de = 0.0;
        dn = 0.0;
        return;
    }
    de = s * std::sin(t);
    dn = s * std::cos(t);
}

}  // namespace survey

// Splits a grid easting and northing into the reduced y and x that V_KOR_GAUGEO takes. zone is
// input and output: a negative value asks for the zone to be derived from the easting, any other
// is used as given. lambda0 has the unit of zone_width and meridian_offset, which must be radians
// if it goes on to V_KOR_GAUGEO.
void V_KOR_SPEZYX(const double& e, const double& n, int32_t& zone, const double& false_easting,
                  const double& false_northing, const double& zone_width, const double& meridian_offset,
                  const double& zone_factor, double& y, double& x, double& lambda0) {
    if (zone < 0) {
        lambda0 = 0.0;
        if (zone_factor != 0.0) {
            // Adding 0.5 before truncating rounds a positive quotient to the nearest zone. With e
            // = 3400000, false easting 500000 and factor 1000000, 2.9 + 0.5 gives zone 3.
            const double z = std::trunc((e - false_easting) / zone_factor + 0.5);
            // A zone number that no 32-bit word holds is no zone: left as given.
            if (std::fabs(z) < 2147483647.0) {
                zone = static_cast<int32_t>(z);
                lambda0 = zone * zone_width + meridian_offset;
            }
        }
    } else {
        lambda0 = zone * zone_width + meridian_offset;
    }
    // The remainder strips the zone prefix: 3400000 becomes 400000, then y = -100000, west of the
    // central meridian.
    y = (zone_factor != 0.0 ? std::fmod(e, zone_factor) : e) - false_easting;
    x = n - false_northing;
}

void V_KOR_GAUGEO(const double& y, const double& x, const double& lambda0, const double& c, const double& ep2,
                  const double& m0, double& lambda, double& phi, double& gamma, double& k) {
    lambda = 0.0;
    phi = 0.0;
    gamma = 0.0;
    k = 1.0;
    if (m0 == 0.0) return;
    // Dividing by m0 turns the grid northing back into a true meridian arc.
    const double pf = survey::V_FUSSBREITE(x / m0, ep2, c);
    const double t = std::tan(pf);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double cos_pf = std::cos(pf);
    const double eta2 = ep2 * cos_pf * cos_pf;
    const double nn = c / std::sqrt(1.0 + eta2);
    if (nn == 0.0 || cos_pf == 0.0) return;

    // m0 is folded into the radius, so the powers of the still scaled y below need no correction
    // of their own.
    const double mn = m0 * nn;
    const double mn2 = mn * mn;
    const double mn3 = mn2 * mn;
    const double mn4 = mn2 * mn2;
    const double mn5 = mn4 * mn;
    const double mn6 = mn3 * mn3;
    const double y2 = y * y;
    const double y3 = y2 * y;
    const double y4 = y2 * y2;
    const double y5 = y4 * y;
    const double y6 = y3 * y3;

    const double p2 = -t * (1.0 + eta2) / (2.0 * mn2);
    const double p4 = t * (5.0 + 3.0 * t2 + 6.0 * eta2 - 6.0 * eta2 * t2) / (24.0 * mn4);
    const double p6 = -t * (61.0 + 90.0 * t2 + 45.0 * t4) / (720.0 * mn6);
    // Latitude is even in y, longitude and convergence are odd. On the central meridian (y = 0)
    // this leaves phi = pf, lambda = lambda0, gamma = 0 and k = m0.
    phi = pf + p2 * y2 + p4 * y4 + p6 * y6;

    const double l1 = 1.0 / (mn * cos_pf);
    const double l3 = -(1.0 + 2.0 * t2 + eta2) / (6.0 * mn3 * cos_pf);
    const double l5 = (5.0 + 28.0 * t2 + 24.0 * t4) / (120.0 * mn5 * cos_pf);
    lambda = lambda0 + l1 * y + l3 * y3 + l5 * y5;

    const double c1 = t / mn;
    const double c3 = -t * (1.0 + t2 - eta2 - 2.0 * eta2 * eta2) / (3.0 * mn3);
    const double c5 = t * (2.0 + 5.0 * t2 + 3.0 * t4) / (15.0 * mn5);
    gamma = c1 * y + c3 * y3 + c5 * y5;

    k = m0 + y2 * (1.0 + eta2) / (2.0 * m0 * nn * nn) + y4 / (24.0 * m0 * m0 * m0 * nn * nn * nn * nn);
}

void V_HA_GEO_1B(const double& de, const double& dn, double& t, double& s, int16_t& status) {
    if (std::fabs(de) < survey::kTol && std::fabs(dn) < survey::kTol) {
        t = 0.0;
        s = 0.0;
        status = 1;
        return;
    }
    t = survey::transf(0, std::atan2(de, dn));
    s = std::sqrt(de * de + dn * dn);
    status = 0;
}

void V_HA_GEO_1(const double* p1, const double* p2, double& t, double& s, int16_t& status) {
    V_HA_GEO_1B(p2[0] - p1[0], p2[1] - p1[1], t, s, status);
}

void V_HA_GEO_13(const double* p1, const double* p2, double& t, double& s, double& z, int16_t& status) {
    survey::V_HA_GEO_13B(p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2], t, s, z, status);
}

void V_HA_GEO_2(const double* p, const double& t, const double& s, double* q, int16_t& status) {
    // V_HA_GEO_2B does not write these when it refuses the distance, so the zeros are needed.
    double de = 0.0;
    double dn = 0.0;
    survey::V_HA_GEO_2B(t, s, de, dn, status);
    // A refused distance leaves Q on P rather than holding whatever it held.
    q[0] = p[0] + de;
    q[1] = p[1] + dn;
}
