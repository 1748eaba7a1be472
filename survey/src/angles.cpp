// Angles and directions. All normalisation goes through V_WKL_TRANSF, so
// every bearing the library returns lies in [0, 2pi). pi is the core
// services' value.
#include "survey/angles.h"

#include <cmath>

#include "geo_common.h"
#include "velk/angles.h"

namespace survey {

// The kinds of angle between two directions that WKL_ZW_2_RI reports.
constexpr int16_t kAngleNone = 1, kAngleStraight = 2, kAngleReflex = 256;

double pi() { return WNK_PI(); }

// The angle is first reduced to one turn and then folded by mode. A mode without a case, 0
// included, lifts a negative remainder by a turn: -30 degrees becomes 330.
double transf(uint16_t mode, double angle) {
    const double two_pi = 2.0 * pi();
    const double half_pi = pi() / 2.0;
    double a = std::fmod(angle, two_pi);  // exact, with the sign of the angle
    switch (mode) {
        case 1:
            // After fmod one added or subtracted turn is enough: 270 degrees becomes -90. Both -pi
            // and pi stay as they are.
            if (a < -pi())
                a += two_pi;
            else if (a > pi())
                a -= two_pi;
            return a;
        case 2:
            if (a < 0) a += two_pi;
            // Opposite directions fall together: 200 and 20 degrees both give 20.
            if (a >= pi()) a -= pi();
            return a;
        case 3:
            if (a < 0) a += two_pi;
            if (a >= pi()) a = two_pi - a;
            return a;
        case 4:
            if (a < -pi())
                a += two_pi;
            else if (a > pi())
                a -= two_pi;
            // Mirroring at the quarter turn keeps the sine: 135 degrees becomes 45, and -135
            // becomes -45.
            if (a < -half_pi)
                a = -pi() - a;
            else if (a > half_pi)
                a = pi() - a;
            return a;
        case 5:
            // A whole number of turns is a full turn, only 0 itself stays 0.
            if (a == 0.0 && angle != 0.0) return two_pi;
            if (a < 0) a += two_pi;
            return a;
        default:
            if (a < 0) a += two_pi;
            return a;
    }
}

}  // namespace survey

using survey::pi;
using survey::transf;

double VGOBO(const double& gon) { return gon / 200.0 * pi(); }
double VBOGO(const double& radians) { return radians / pi() * 200.0; }
double VGRADBO(const double& degrees) { return degrees / 180.0 * pi(); }
double VBOGRAD(const double& radians) { return radians / pi() * 180.0; }

void GRAD_EINH(const int16_t& mode, double& decimal, int16_t& degrees, int16_t& minutes, double& seconds) {
    if (mode == 1) {
        // Truncation into a 16-bit word is only defined inside its range.
        if (!(std::fabs(decimal) < 32768.0)) return;
        const double d = std::trunc(decimal);
        // Truncation towards 0 gives each part the sign of the value, so mode 2 can simply add
        // them: 12.5125 splits into 12, 30 and 45, and -1.5 into -1, -30 and 0.
        const double rest = decimal - d;
        const double m = std::trunc(rest * 60.0);
        degrees = static_cast<int16_t>(d);
        minutes = static_cast<int16_t>(m);
        seconds = (rest - m / 60.0) * 3600.0;
    } else if (mode == 2) {
        decimal = degrees + minutes / 60.0 + seconds / 3600.0;
    }
}

double V_WKL_TRANSF(const int16_t& mode, const double& angle) { return transf(static_cast<uint16_t>(mode), angle); }

void V_WKL_BERECH(const double& r1, const double& r2, const double& r3, double& w1, double& w2) {
    w1 = transf(0, r2 - r1);
    w2 = transf(0, r3 - r2);
}

int32_t V_RW_IN_INTV(const double& r, const double& r1, const double& r2) {
    // Both turns are measured from r1, so an interval across 0 works: from 350 to 10 degrees, 5
    // lies 15 into a turn of 20 and is inside, while 20 lies 30 in and is outside.
    const double d = transf(0, r - r1);
    const double e = transf(0, r2 - r1);
    return d - e < survey::kTol ? 1 : 0;
}

double WKL_ZW_2_RI(const double& r1, const double& r2, int16_t& flags) {
    flags = 0;
    const double a = transf(0, r2 - r1);
    if (std::fabs(a) < survey::kTol) {
        flags = survey::kAngleNone;
        return 0.0;
    }
    // Opposite directions return 0 just as equal ones do; only flags tells the two apart.
    if (std::fabs(a - pi()) < survey::kTol) {
        flags = survey::kAngleStraight;
        return 0.0;
    }
    if (a - pi() >= survey::kTol) {
        flags = survey::kAngleReflex;
        return 2.0 * pi() - a;
    }
    return a;
}

int32_t V_LAGENR(const double& z) { return transf(0, z) <= pi() ? 1 : 2; }

double WKL_RICHMITT(const double& r1, const double& r2) {
    int16_t flags = 0;
    const double a = WKL_ZW_2_RI(r1, r2, flags);
    switch (flags) {
        case survey::kAngleNone: return transf(0, r1);
        case survey::kAngleStraight: return transf(0, r1 + pi() / 2.0);
        // The smaller angle runs from r2 to r1 here, so its half is added to r2: for 10 and 350
        // degrees, 350 + 10 gives 0.
        case survey::kAngleReflex: return transf(0, r2 + a / 2.0);
        default: return transf(0, r1 + a / 2.0);
    }
}

double WKL_LAGEMITT(const double& face1, const double& face2, int16_t& status) {
    const double reduced = face2 - pi();
    // Mode 1 keeps the difference small across 0. Faces of 10 and 192 degrees reduce to 10 and 12
    // and give 11; a difference of a quarter turn or more is refused with status -1.
    const double d = std::fabs(transf(1, face1 - reduced));
    if (d < pi() / 2.0) {
        status = 0;
        return transf(0, WKL_RICHMITT(face1, reduced));
    }
    status = -1;
    return 0.0;
}

double WINKEL(const double& r1, const double& r2) {
    const double a = transf(0, r1 - r2);
    return a > pi() ? 2.0 * pi() - a : a;
}

double RIWI(const double& de, const double& dn) {
    if (de == 0.0 && dn == 0.0) return 0.0;
    // With de as the first argument the angle counts from the dn axis towards de: de 1 and dn 0
    // give pi / 2.
    return transf(0, std::atan2(de, dn));
}
