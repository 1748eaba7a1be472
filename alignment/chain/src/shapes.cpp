// Ramp shapes of cross-fall and superelevation files, and the object name
// field of the reader objects.
#include <cmath>
#include <cstring>

#include "chain/chain.h"
#include "internal.h"

namespace chain::detail {

namespace {
const double kPi = std::acos(-1.0);
}

// Value at distance x into a ramp of length l that changes from q0 by dq; t is the share covered,
// u the share left. Nothing clamps x, so callers must keep it within 0 to l.
double ramp_value(int kind, bool second, double x, double q0, double l, double dq) {
    if (l == 0) return q0;
    const double t = x / l, u = (l - x) / l;
    switch (kind) {
        case 1: return q0 + dq * t;
        // The first form starts flat, the second ends flat: halfway they have gained dq / 4 and 3
        // dq / 4.
        case 2: return second ? q0 + dq * (1 - u * u) : q0 + dq * t * t;
        case 3: return q0 + dq * (3 * t * t - 2 * t * t * t);
        case 4: return second ? q0 + dq * (1.5 * t - 0.5 * t * t * t) : q0 + dq * (1 - (1.5 * u - 0.5 * u * u * u));
        // Two parabolas meet at q0 + dq / 2. With l = 40, dq = 4 and x = 10 the gain is 0.5.
        case 5: return x <= 0.5 * l ? q0 + 2 * dq * t * t : q0 + dq - 2 * dq * u * u;
        case 6:
        case 8: return SINRP(x, q0, l, dq);
        case 9:
        case 10: return COSRP(x, q0, l, dq);
        default: return q0;
    }
}

// For the curved kinds this is the derivative of ramp_value by x, so a shape changed there, or in
// SINRP or COSRP, must change here too.
double ramp_rate(int kind, bool second, double x, double l, double dq) {
    if (l == 0 || dq == 0) return 0;
    switch (kind) {
        case 2: return second ? 2 * dq * (l - x) / (l * l) : 2 * dq * x / (l * l);
        case 3: return 6 * dq * x / (l * l) * (1 - x / l);
        case 4: {
            const double a = second ? x / l : (l - x) / l;
            return 1.5 * dq / l * (1 - a * a);
        }
        case 5: return x <= 0.5 * l ? 4 * dq * x / (l * l) : 4 * dq * (l - x) / (l * l);
        case 6:
        case 8: return dq / l * (1 - std::cos(2 * kPi * x / l));
        case 9:
        case 10: return 0.5 * kPi * dq / l * std::sin(kPi * x / l);
        default: return dq / l;
    }
}

int ramp_kind(const char code[2]) {
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(code[1])));
    struct Entry {
        char a, b;
        int kind;
    };
    static const Entry kCodes[] = {{' ', ' ', 0}, {'L', ' ', 1}, {'S', 'S', 2}, {'B', ' ', 3}, {'B', 'S', 4},
                                   {'S', ' ', 5}, {'S', 'I', 6}, {'S', 'G', 8}, {'C', 'O', 9}, {'C', 'G', 10}};
    for (const Entry& e : kCodes)
        if (e.a == a && e.b == b) return e.kind;
    // Keeps an unknown code apart from the blank one, which is 0.
    return -1;
}

void set_object_name(void* record, const char* name, size_t length) {
    auto* h = static_cast<ObjectHead*>(record);
    // Clearing first leaves zeros behind a shorter name, where object_name stops.
    std::memset(h->name, 0, sizeof h->name);
    std::memcpy(h->name, name, length < 13 ? length : 13);
}

std::string object_name(const void* record) {
    const auto* h = static_cast<const ObjectHead*>(record);
    return std::string(h->name, strnlen(h->name, sizeof h->name));
}

}  // namespace chain::detail

double SINRP(const double& x, const double& q0, const double& l, const double& dq) {
    if (l == 0) return q0;
    const double pi = std::acos(-1.0), t = x / l;
    // The sine term brings the rate to zero at both ends and 2 * dq / l in the middle.
    return q0 + dq * (t - std::sin(2 * pi * t) / (2 * pi));
}

double COSRP(const double& x, const double& q0, const double& l, const double& dq) {
    if (l == 0) return q0;
    const double pi = std::acos(-1.0), t = x / l;
    // A quarter of the way in, the gain is about 0.146 * dq.
    return q0 + dq * 0.5 * (1 - std::cos(pi * t));
}
