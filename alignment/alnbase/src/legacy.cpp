// The older interface: alignments by number, a status argument instead of
// a result, main points as separate values, bearings from north and the
// kind of a transition coded into its parameter (kind * 10000 + length).
#include <array>
#include <cmath>
#include <new>
#include <cstdlib>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "geom_internal.h"
#include "velk/angles.h"
#include "velk/le.h"

using namespace alnbase;

namespace {

constexpr double kZeroRadiusMarker = 0.00011;
using Record = std::array<uint8_t, kRecLen>;

int16_t magnitude(int16_t v) { return static_cast<int16_t>(v < 0 ? -static_cast<int>(v) : v); }

}  // namespace

namespace alnbase {

void legacy_values(const std::array<uint8_t, kRecLen>& r, double& station, double& east, double& north, double& radius,
                   double& parameter, double& bearing) {
    const int type = std::abs(velk::get_i16(r.data()));
    station = velk::get_f64(&r[kRecStation]);
    east = velk::get_f64(&r[kRecEast]);
    north = velk::get_f64(&r[kRecNorth]);
    radius = velk::get_f64(&r[kRecRadius1]);
    parameter = velk::get_f64(&r[kRecParameter]);
    bearing = WNK_PI() / 2 - velk::get_f64(&r[kRecDir1]);
    // Clothoids and transitions only: end and turnout elements carry no
    // curve parameter.
    if (type >= 2 && type <= 12) {
        if (parameter != 0) parameter += sign_of(parameter) * (type - 2) * 10000.0;
        if (radius == 0) radius = with_sign(kZeroRadiusMarker, velk::get_i16(r.data()));
    }
}

}  // namespace alnbase

int16_t AXINI(const int16_t& mode) { return AX_INI(mode); }

void AXAUF(const int16_t& mode, const int16_t& number, int16_t& status) try {
    int16_t st = 0;
    if (mode == 0 || mode == 1) {
        if (number == 0) {
            status = 0;
            return;
        }
        st = AX_AUF(int16_t{0}, number);
    } else if ((mode & 0xff) == 3) {
        int16_t class_word = 0;
        st = AX_NEU(int16_t{0}, number, class_word);
    } else if (mode == 9) {
        st = AX_CLR(int16_t{0}, number);
    } else {
        status = -99;
        return;
    }
    if (st < 0)
        status = st == -101 && mode >= 3 ? int16_t{9} : int16_t{4};
    else
        status = 0;
} catch (const std::bad_alloc&) {
    status = 4;  // refused memory: the export guard would leave the status as it was
}

void AXZU(const int16_t& number) {
    // The older interface's close has no status. A re-created alignment
    // whose close fails puts the former one back itself, so nothing
    // half-written stays.
    if (number < 0) {
        (void)AX_END(int16_t{0});
        (void)AX_INI(int16_t{0});
        return;
    }
    (void)AX_ZU(int16_t{1}, number);
}

void AXHPRD(const int16_t& direction, const int16_t& number, double& station, double& east, double& north,
            double& radius, double& parameter, double& bearing, int16_t& status) try {
    if (direction < 1 || direction > 4) {
        status = 19;
        return;
    }
    Record r;  // filled whole by a read that succeeds
    int16_t n = 0;
    const int16_t st = AX_HPRD(static_cast<int16_t>(10 + direction), number, n, r.data());
    if (st == 0) {
        legacy_values(r, station, east, north, radius, parameter, bearing);
        status = 0;
        return;
    }
    if (direction == 2)
        status = 2;
    else if (direction == 3)
        status = 1;
    else
        status = magnitude(st);
} catch (const std::bad_alloc&) {
    status = 110;  // refused memory: the export guard would leave the status as it was
}

void ACHSAE(const int16_t& number, double& start, double& end, int16_t& status) try {
    if (number < 1 || number > 999) {
        status = -1;
        return;
    }
    const int16_t h = AX_AUF(int16_t{1}, number);
    if (h <= 0) {
        status = AX_STAE(int16_t{1}, number, start, end);  // on no handle: "not open"
        return;
    }
    status = AX_STAE(int16_t{1}, number, start, end);
    (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
} catch (const std::bad_alloc&) {
    status = -1;  // refused memory: the export guard would leave the status as it was
}

void ACHSXY(const int16_t& number, double& station, double& east, double& north, double& radius, double& parameter,
            double& bearing, int16_t& status) try {
    if (number == -32768) {
        status = 999;
        return;
    }
    const int16_t mode = number >= 0 ? int16_t{1} : int16_t{11};
    const int16_t n = static_cast<int16_t>(std::abs(number));
    Record r;  // filled whole by an evaluation that succeeds
    const int16_t st = AX_XY(mode, n, station, r.data());
    if (st < 0) {
        status = magnitude(st);
        return;
    }
    double s = 0;
    legacy_values(r, s, east, north, radius, parameter, bearing);
    station = s;
    status = st == 10 ? int16_t{-1} : st;
} catch (const std::bad_alloc&) {
    status = 110;  // refused memory: the export guard would leave the status as it was
}
