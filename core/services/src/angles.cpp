// Conversions between radians and the project's angle unit. The formulas
// keep the order of operations given for each unit, so values typed and
// shown round-trip exactly as they always have.
#include "velk/angles.h"

#include <cmath>

#include "velk/exec_info.h"
#include "velk/texts.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
constexpr int16_t kUnitNamesText = 920;
constexpr int kNameWidth = 8;

// The angle unit is the project's first option word (PRP_INFO 1): one
// setting for the project settings and every angle routine.
int16_t unit() { return static_cast<int16_t>(velk::runinfo::project().option1); }

// A D.MMSS value is rarely exact in binary: 45.29 is held as 45.28999...,
// and cutting (v - D) * 100 bare would give 28 minutes and 100 seconds,
// 40 seconds of arc too many. The cut to whole minutes allows for that
// representation error (the slack is far below a thousandth of a second).
constexpr double kCutSlack = 1e-9;

double cut(double x) { return std::trunc(x + std::copysign(kCutSlack, x)); }

// Degrees to D.MMSSs.
double to_dms(double g) {
    const double d = std::trunc(g);
    const double m = cut((g - d) * 60.0);
    const double s = ((g - d) * 60.0 - m) * 60.0;
    return d + m / 100.0 + s / 10000.0;
}

struct Dms {
    double d, m, s;
};

Dms split_dms(double v) {
    const double d = std::trunc(v);
    const double m = cut((v - d) * 100.0);
    const double s = ((v - d) * 100.0 - m) * 100.0;
    return {d, m, s};
}

// D.MMSSs to degrees.
double from_dms(double v) {
    const Dms p = split_dms(v);
    return p.d + p.m / 60.0 + p.s / 3600.0;
}

}  // namespace

double WNK_AUSA(const double& a) {
    double v = a;
    const int16_t u = unit();
    switch (u) {
        case 1:
            v = 100.0 - 200.0 * a / kPi;
            if (v < 0.0) v += 400.0;
            break;
        case 2:
        case 4:
            v = 90.0 - 180.0 * a / kPi;
            if (v < 0.0) v += 360.0;
            if (u == 4) v = to_dms(v);
            break;
        case 3: v = 180.0 * a / kPi; break;
        default: break;
    }
    return v;
}

double WNK_AUSR(const double& a) {
    switch (unit()) {
        case 1: return -200.0 * a / kPi;
        case 2: return -180.0 * a / kPi;
        case 3: return 180.0 * a / kPi;
        case 4: return to_dms(-180.0 * a / kPi);
        default: return a;
    }
}

double WNK_EINA(const double& v) {
    double a = v;
    switch (unit()) {
        case 1: a = ((100.0 - v) / 200.0) * kPi; break;
        case 2: a = ((90.0 - v) / 180.0) * kPi; break;
        case 3: return (v / 180.0) * kPi;
        case 4: a = ((90.0 - from_dms(v)) / 180.0) * kPi; break;
        default: return v;
    }
    if (a < 0.0) a += kTwoPi;
    return a;
}

double WNK_EINR(const double& v) {
    switch (unit()) {
        case 1: return -(v / 200.0) * kPi;
        case 2: return -(v / 180.0) * kPi;
        case 3: return (v / 180.0) * kPi;
        case 4: return -(from_dms(v) / 180.0) * kPi;
        default: return v;
    }
}

int16_t WNK_TEST(const double& v) {
    const int16_t u = unit();
    if (u < 1 || u > 4) return 0;
    const double limit = u == 1 ? 400.00001 : 360.00001;
    if (std::fabs(v) > limit) return -1;
    if (u == 4) {
        const Dms p = split_dms(std::fabs(v));
        if (p.m >= 60.0 || p.s >= 61.0 - kCutSlack) return -2;
    }
    return 0;
}

void WNK_EINH(char* name, int32_t name_len) {
    if (name == nullptr || name_len <= 0) return;
    char buf[kNameWidth];
    int16_t got = -1;
    const int16_t u = unit();
    if (u >= 0 && u < 100) {
        const int16_t offset = static_cast<int16_t>(u * kNameWidth);
        got = PTX_LESB(kUnitNamesText, offset, buf, kNameWidth);
    }
    if (got < kNameWidth) {
        velk::set_field(name, name_len, "");
        return;
    }
    velk::set_field(name, name_len, std::string_view(buf, kNameWidth));
}

double WNK_PI() { return kPi; }

void WNK_SETEINH(const int16_t& u) { velk::runinfo::project().option1 = static_cast<uint16_t>(u); }

int16_t WNK_GETEINH() { return unit(); }
