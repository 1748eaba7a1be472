// Angles into a range, directions between points, arcs between two
// directions, the name of the angle unit, rounding to decimals or
// significant digits and comparison to decimals. None of these reports an
// error: degenerate input gives a neutral result.
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "alnbase/geom.h"
#include "runtime/fmtio.h"
#include "velk/angles.h"
#include "velk/exec_info.h"
#include "velk/texts.h"

namespace {

// Brings angles into range, derives directions and arc angles from points, and rounds or compares
// numbers. Angles are in radians, and a sign argument picks the range or the turning sense.
// RUNDENR4 checks the limits of a float and hands on to RUNDENR8, which VERGLR8 also uses in two
// of its modes. The state kept between calls is g_unit, the unit text that GONTEXT refills and
// reset_angles empties.
constexpr int16_t kTxtUnitBase = 8105;
constexpr int16_t kTxtRoundParity = 22701;
constexpr int kUnitTextLen = 6;

struct UnitText {
    int16_t loaded = 0, unit = 0;
    std::array<char, kUnitTextLen> text{};
};
UnitText g_unit;

// Number of digits before the point (step 1 of the rounding).
int digit_count(double v) {
    // Scales by ten until the size reaches or passes 1: 123 gives 3, 0.5 gives 0 and 0.05 gives
    // -1. A power of ten stops at exactly 1, so 100 gives 2.
    double a = std::fabs(v);
    if (a == 0) return 0;
    if (a == 1) return 1;
    int g = 0;
    if (a > 1) {
        while (a > 1) {
            a /= 10;
            ++g;
        }
        return g;
    }
    while (a < 1) {
        a *= 10;
        ++g;
    }
    return 1 - g;
}

int digit_count4(float v) {
    float a = std::fabs(v);
    if (a == 0) return 0;
    if (a == 1) return 1;
    int g = 0;
    if (a > 1) {
        while (a > 1) {
            a /= 10;
            ++g;
        }
        return g;
    }
    while (a < 1) {
        a *= 10;
        ++g;
    }
    return 1 - g;
}

void parity_report(int16_t mode, double value, int16_t n, double rest) {
    char text[40];
    int16_t len = 0;
    std::memset(text, ' ', sizeof text);
    PTZEIL(kTxtRoundParity, text, sizeof text, int16_t{sizeof text}, len);
    const std::string head(text, static_cast<size_t>(len > 0 ? len : 0));
    char line[160];
    // Without memory for the line the protocol goes on without it.
    if (rt::write_internal(
            line, sizeof line, "*",
            {rt::arg(std::string_view(head)), rt::arg(mode), rt::arg(value), rt::arg(n), rt::arg(rest)}) != rt::kOk)
        return;
    std::string s(line, sizeof line);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    velk::texts::protocol_line(s);
}

}  // namespace

namespace alnbase {
void reset_angles() { g_unit = UnitText{}; }
}  // namespace alnbase

// Changes the angle in place and returns it too. With sense >= 0 a negative angle is lifted, -pi/2
// to 3pi/2; with sense < 0 it keeps its sign. Non-finite input stays unchanged.
double NORMWI(double& angle, const double& sense) {
    const double t = 2 * WNK_PI();
    if (!std::isfinite(angle)) return angle;
    // Far-off angles are brought near first so the loop stays short; the
    // loop then does exactly the steps the rule describes.
    if (std::fabs(angle) > 64 * t) angle = std::fmod(angle, t);
    while ((angle < 0 && sense >= 0) || std::fabs(angle) >= t) angle -= t * (angle < 0 ? -1 : 1);
    return angle;
}

// Counts from the first axis towards the second; the sense picks the sign, so a point straight
// along -y gives 3pi/2 or, for sense < 0, -pi/2.
double WINK8(const double& x1, const double& y1, const double& x2, const double& y2, const double& sense) {
    const double dx = x2 - x1, dy = y2 - y1;
    if (dx == 0 && dy == 0) return 0;
    double t = std::atan2(dy, dx);
    if (t < 0 && sense >= 0) t += 2 * WNK_PI();
    if (t > 0 && sense < 0) t -= 2 * WNK_PI();
    return t;
}

double UWR(const double& angle, const double& r) {
    const double p = WNK_PI(), h = p / 2;
    // The limits always span one full turn: -pi..pi for r = 0, -pi/2..3pi/2 for r > 0 and
    // -3pi/2..pi/2 for r < 0.
    double lower = p, upper = p;
    if (r > 0) {
        lower = h;
        upper = p + h;
    } else if (r < 0) {
        lower = p + h;
        upper = h;
    }
    double a = angle;
    if (!std::isfinite(a)) return a;
    for (int guard = 0; guard < 1000000; ++guard) {
        const double v = a + lower;
        if (v == 0) return a;
        if (v < 0) {
            a += 2 * p;
            continue;
        }
        while (a > upper) a -= 2 * p;
        return a;
    }
    return a;
}

double WPPR(const double& x1, const double& y1, const double& x2, const double& y2, const double& r, double& t2) {
    const double d = std::hypot(x2 - x1, y2 - y1);
    if (d < 0.0001) {
        t2 = 0;
        return 0;
    }
    const double c = std::atan2(x2 - x1, y2 - y1);
    double w = 0;
    if (r != 0) {
        // Half the chord over the radius is the sine of half the central angle: d = 10 and r = 10
        // give w = pi/6. A chord longer than the diameter leaves w at 0, so both results are the
        // chord's direction.
        double q = d / std::fabs(2 * r);
        if (std::fabs(q - 1) < 1e-10) q = 1;
        if (q <= 1) {
            w = std::asin(q);
            if (r < 0) w = -w;
            w = UWR(w, r);
        }
    }
    t2 = c - w;
    return c + w;
}

// Shifts t2 by one turn where needed so that the way from t1 falls for r > 0 and rises for r < 0.
// With r = 1, t1 = 1 and t2 = 2, t2 becomes about -4.28; that way is over half a turn and gives 1,
// a shorter one gives 0.
int16_t BOGTR8(const double& t1, double& t2, const double& r) {
    if (t1 == t2) return 10;
    const double full = 2 * WNK_PI();
    if (r > 0 && t2 > t1) t2 -= full;
    if (r < 0 && t2 < t1) t2 += full;
    const double d = t2 - t1;
    if ((r < 0 && d < 0) || (r > 0 && d > 0)) return 10;
    return std::fabs(d) - WNK_PI() <= 1e-16 ? 0 : 1;
}

void GONTEXT(char* text, int32_t text_len) {
    const int16_t u = PRP_INFO(int16_t{1});
    // Fetched again only after a reset or a change of unit; units outside 1..99 leave the text
    // blank.
    if (g_unit.loaded != 1 || u != g_unit.unit) {
        g_unit.loaded = 1;
        g_unit.unit = u;
        g_unit.text.fill(' ');
        int16_t len = 0;
        if (u > 0 && u < 100)
            PTZEIL(static_cast<int16_t>(kTxtUnitBase + u), g_unit.text.data(), kUnitTextLen, int16_t{kUnitTextLen},
                   len);
    }
    if (text == nullptr || text_len <= 0) return;
    for (int32_t i = 0; i < text_len; ++i) text[i] = i < kUnitTextLen ? g_unit.text[static_cast<size_t>(i)] : ' ';
}

// Modes 0 to 2 take n as decimals, 16 to 18 as significant digits. The remainder by 16 is the
// rule: 0 sends ties to the even digit, 1 cuts off, 2 sends ties away from zero.
double RUNDENR8(const int16_t& mode, const double& value, const int16_t& n) {
    const bool significant = mode >= 16 && mode <= 18;
    if (!significant && (mode < 0 || mode > 2)) return 0;
    const int g = digit_count(value);
    if (!significant && 14 - g < n) return value;
    if (significant && (n > 14 || n < 1)) return value;
    const int k = n - (significant ? g : 0);
    const double scale = std::pow(10.0, k);
    const int rule = mode % 16;
    double w = value * scale;
    if (rule == 1) {
        w += w > 0 ? 5e-15 : -5e-15;
        return std::trunc(w) / scale;
    }
    w += value > 0 ? 0.5 : -0.5;
    // With the half added, a tie shows as a whole number. At n = 0, 2.5 becomes 3, which is odd
    // and steps back to 2 under rule 0; 3.5 becomes 4 and stays.
    const double f = w - std::trunc(w);
    if (!(std::fabs(f) <= 1e-14) && !(std::fabs(f - 1) <= 1e-14)) return std::trunc(w) / scale;
    if (rule == 0) {
        const double rest = std::fmod(w, 2.0);
        const double m = std::fabs(rest);
        if (m < 0.4 || m > 1.6) {
            // even: kept
        } else if (m > 0.6 && m < 1.4) {
            w = value > 0 ? w - 1 : w + 1;
        } else {
            parity_report(mode, value, n, rest);
        }
    }
    return w / scale;
}

float RUNDENR4(const int16_t& mode, const float& value, const int16_t& n) {
    const bool significant = mode >= 16 && mode <= 18;
    // A float carries about seven digits, so 123.4567 with n = 5 comes back untouched.
    if (mode >= 0 && mode <= 2 && 7 - digit_count4(value) < n) return value;
    if (significant && (n > 7 || n < 1)) return value;
    return static_cast<float>(RUNDENR8(mode, static_cast<double>(value), n));
}

int16_t VERGLR8(const int16_t& mode, const double& a, const double& b, const int16_t& n) {
    const int m = mode < 0 || mode > 5 ? 0 : mode;
    const double unit = 0.5 * std::pow(10.0, -n);
    bool equal = false;
    double x = a, y = b;
    switch (m) {
        case 0: {
            uint64_t pa = 0, pb = 0;
            std::memcpy(&pa, &a, sizeof pa);
            std::memcpy(&pb, &b, sizeof pb);
            equal = (pa | 1u) == (pb | 1u);
            break;
        }
        case 1: equal = std::fabs(a - b) < unit; break;
        case 2:
        case 3:
            // The rounded values decide both equality and order: with n = 2, 1.234 and 1.226 are
            // equal in mode 2 but not in mode 1, whose limit is 0.005.
            x = RUNDENR8(static_cast<int16_t>(m == 2 ? 0 : 1), a, n);
            y = RUNDENR8(static_cast<int16_t>(m == 2 ? 0 : 1), b, n);
            equal = std::fabs(x - y) < unit;
            break;
        case 4: equal = true; break;
        default: equal = std::fabs(a - b) < unit * (std::fabs(a) + std::fabs(b)); break;
    }
    if (equal) return 0;
    return x >= y ? 1 : -1;
}

int16_t VERGLR4(const int16_t& mode, const float& a, const float& b, const int16_t& n) {
    const int m = mode < 0 || mode > 5 ? 0 : mode;
    // Bits are compared before widening: in a double the float's last bit is no longer the lowest,
    // so masking the lowest would have no effect.
    if (m == 0) {
        uint32_t pa = 0, pb = 0;
        std::memcpy(&pa, &a, sizeof pa);
        std::memcpy(&pb, &b, sizeof pb);
        if ((pa | 1u) == (pb | 1u)) return 0;
        return a >= b ? 1 : -1;
    }
    return VERGLR8(mode, static_cast<double>(a), static_cast<double>(b), n);
}
