// Writing gradient point lines with their exact values, and the project's
// gradient alignment setting.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "chain/chain.h"
#include "runtime/fmtio.h"
#include "velk/cnf.h"

using chain::GraPoint;

namespace {

// A text wider than the field becomes asterisks, so columns keep their place: 123456789.0 at width
// 12 with 5 decimals needs 15 characters and gives 12 asterisks.
std::string fixed(double v, int width, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    std::string s(buf);
    if (static_cast<int>(s.size()) > width) s.assign(static_cast<size_t>(width), '*');
    return s;
}

// The double's bit pattern as 16 digits, so the value survives exactly where the decimal text is
// cut; 1.0 gives 3FF0000000000000.
std::string hex(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIX64, bits);
    return buf;
}

// Refused memory: the line could not be formed (nothing written).
constexpr int16_t kRefused = 9;

// The first parameter is cut to six decimals, not rounded up.
double truncated(double v) { return std::trunc(v * 1000000.0 + 1e-6) / 1000000.0; }

// Writes one line whole; the I/O status of the write.
int32_t put_line(int16_t unit, const std::string& line) { return rt::write(unit, "(A)", {rt::arg(line)}); }

// Takes exactly two characters of code, which therefore needs no terminating zero; GRA_TSSHR
// passes a bare two-character array.
std::string head(const char* code, double station, double height) {
    return std::string(code, 2) + "," + fixed(station, 14, 5) + "," + fixed(height, 12, 5);
}

}  // namespace

// Answers 0 when written, 10 when the kind has no full two-character code, 9 when the line could
// not be formed, and a negative value for an I/O error.
int16_t GRA_TSSHR(const int16_t& unit, const void* record) {
    GraPoint p;
    std::memcpy(&p, record, sizeof p);
    int16_t kind = p.kind;
    double q[5];
    // Signs are dropped except for the second parameter of kind 4.
    for (int i = 0; i < 5; ++i) q[i] = (kind == 4 && i == 1) ? p.par[i] : std::fabs(p.par[i]);
    int n = 0;
    if (kind == 0 || kind == 100) {
        n = 0;
    } else if (p.par[0] == 0) {
        // A zero first parameter leaves n at 0, so only station and height are written.
        kind = 0;
    } else if (kind == 1 || kind == 2) {
        n = 1;
    } else if (kind == 4) {
        n = 2;
    } else if (kind == 3 || kind == 11 || kind == 12) {
        if (p.par[1] == 0 && p.par[2] == 0) {
            kind = 2;
            n = 1;
        } else {
            // Equal second and third parameters are written once: 50, 30, 30 gives two values, 50,
            // 30, 40 gives three.
            n = p.par[2] == p.par[1] ? 2 : 3;
        }
    } else if (kind == 5) {
        // One zero in each pair is enough: 0, 20 and 30, 0 also reduce the point to kind 2.
        if (p.par[1] * p.par[2] == 0 && p.par[3] * p.par[4] == 0) {
            kind = 2;
            n = 1;
        } else if (p.par[3] == p.par[1] && p.par[4] == p.par[2]) {
            n = 3;
        } else if (p.par[4] == p.par[2]) {
            n = 4;
        } else {
            n = 5;
        }
    } else {
        n = 1;
    }
    char code[2];
    GRA_CODE(code, 2, kind);
    if (code[0] == ' ' || code[1] == ' ') return 10;
    try {
        std::string dec, hx;
        for (int i = 0; i < n; ++i) {
            // Only the decimal text is truncated; the hex part keeps the full value.
            dec += "," + fixed(i == 0 ? truncated(q[i]) : q[i], 15, 6);
            hx += hex(q[i]);
        }
        // Five parameters just fit: 5 * (1 + 15) and 5 * 16 are both 80.
        if (dec.size() > 80 || hx.size() > 80) return 9;
        const std::string line = head(code, p.station, p.height) + dec + "  ,#H" + hex(p.station) + hex(p.height) + hx;
        const int32_t st = put_line(unit, line);
        // Made negative to stay apart from the positive answers 9 and 10.
        return st == 0 ? int16_t{0} : static_cast<int16_t>(-std::abs(st));
    } catch (const std::bad_alloc&) {
        return kRefused;  // the line is made whole before it is written: nothing written
    }
}

int16_t GRA_TSWR(const int16_t& unit, const double& station, const double& height, const double& parameter) {
    double v = parameter;
    // Negative values become 0 too, as does 0.005; exactly 0.001 is kept. Decimal and hex parts
    // both use the adjusted value.
    if (v < 0.01 && v != 0.001) v = 0;
    try {
        const std::string line = head("TS", station, height) + "," + fixed(truncated(v), 15, 6) + "  ,#H" +
                                 hex(station) + hex(height) + hex(v);
        return static_cast<int16_t>(put_line(unit, line));
    } catch (const std::bad_alloc&) {
        return kRefused;  // the line is made whole before it is written: nothing written
    }
}

// Mode 1 reads the setting, mode 2 stores it; another mode or a number outside 0 to 999 answers
// -1.
int16_t GRA_PRDAX(const int16_t& mode, int16_t& number) {
    const int16_t kind = 2, record = 10902;
    if (mode == 1) {
        // Cleared first, so a failed read leaves 0 in number.
        number = 0;
        int16_t buf[2] = {0, 0};
        const int16_t len = sizeof buf;
        const int16_t got = CNF_LES(kind, record, velk::to_addr(buf), len);
        if (got < 0) return got;
        if (got < 4 || buf[0] < 3 || buf[0] > 10 || buf[1] < 0 || buf[1] > 999) return -1;
        number = buf[1];
        return 0;
    }
    if (mode == 2 && number >= 0 && number <= 999) {
        int16_t buf[2] = {10, number};
        const int16_t len = sizeof buf;
        return CNF_SHR(kind, record, velk::to_addr(buf), len);
    }
    return -1;
}
