// The reduced measuring object of the point inputs: while the input waits,
// the display line of the CAD window shows a value at the pointer (its
// coordinates, the direction from a reference point, or the distance from a
// reference line), and the direction and distance draw a rubber-band figure
// in exclusive-or through the polygon buffer, so drawing the same buffer
// again takes it away without a redraw of the site plan.
#include <cmath>
#include <cstring>

#include "alnbase/geom.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/angles.h"
#include "velk/exec_info.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace ptmgr {
namespace {

// Display templates per mode: normal, and with one more decimal.
constexpr int16_t kTemplates[3][2] = {{7160, 7161}, {7164, 7165}, {7168, 7169}};
constexpr int16_t kWaitBegins = 10, kWaitBlocks = 11, kWindowMessage = 12, kSetUp = 100;
constexpr int16_t kBandColour = 4;
constexpr int16_t kReferencePixels = 500, kArcPixels = 70;
constexpr int kLine = 30;

#pragma pack(push, 2)
struct Display {
    screen::PozHeader head;
    uint8_t drawn;
    int16_t mode;  // 0 coordinates, 1 direction, 2 distance from a line
    double reference[4];
    char line[kLine];
};
#pragma pack(pop)

// Internal direction angle from the first to the second point, in [0, 2π).
double direction_angle(double e1, double n1, double e2, double n2) {
    const double de = e2 - e1, dn = n2 - n1;
    if (de == 0.0 && dn == 0.0) return 0.0;
    double t = std::atan2(dn, de);
    if (t < 0.0) t += WNK_PI() * 2.0;
    return t;
}

// Signed distance of a point from the line through (e1, n1) whose direction
// has the given sine and cosine: positive on the right of the line.
double line_distance(double e1, double n1, double sine, double cosine, double e, double n) {
    const double de = e - e1, dn = n - n1;
    const double d = std::sqrt(de * de + dn * dn);
    if (d == 0.0) return 0.0;
    return d * (de / d * sine - dn / d * cosine);
}

void choose_template(Display& d) {
    std::memset(d.line, ' ', kLine);
    if (d.mode < 0 || d.mode > 2) return;
    int16_t length = 0;
    PTZEIL(kTemplates[d.mode][PRFLAG(int16_t{2}) != 0 ? 1 : 0], d.line, kLine, int16_t{kLine}, length);
}

// The direction from the reference point; the reference line runs north
// and the arc from there to the pointer's direction.
void direction(const Display& d, double pe, double pn) {
    const double e = d.reference[0], n = d.reference[1];
    const double t = direction_angle(e, n, pe, pn);
    PTVR8(WNK_AUSA(t));
    char unit[6];
    GONTEXT(unit, sizeof unit);
    PTVTXT(unit, sizeof unit, int16_t{6});
    double start = WNK_PI() * 0.5, end = t;
    BOGTR8(start, end, 1.0);
    GRZBUF(int16_t{1}, kBandColour);
    LGR_POLYA(pe, pn);
    LGR_POLYP(e, n);
    LGR_POLYP(e, n + PIXFAK(kReferencePixels));
    LGR_KREIS(e, n, PIXFAK(kArcPixels), static_cast<float>(start), static_cast<float>(end));
}

// The distance from the reference line; a line through the pointer parallel
// to it, as long as the drawing area's diagonal on either side.
void distance(const Display& d, double pe, double pn) {
    const double s = d.reference[2], c = d.reference[3];
    PTVR8(line_distance(d.reference[0], d.reference[1], s, c, pe, pn));
    const double w = GRATYP(int16_t{1}), h = GRATYP(int16_t{2});
    const double diagonal = std::fmin(std::floor(std::sqrt(w * w + h * h)), 32767.0);
    const double reach = PIXFAK(static_cast<int16_t>(diagonal));
    GRZBUF(int16_t{1}, kBandColour);
    LGR_POLYA(pe - reach * c, pn - reach * s);
    LGR_POLYP(pe + reach * c, pn + reach * s);
}

void measure_at_pointer(Display& d) {
    double e = 0, n = 0;
    if (LGR_MZKOOR(e, n) <= 0) return;
    char line[kLine];
    std::memcpy(line, d.line, kLine);
    PTVKOP(int16_t{0}, line, kLine, int16_t{kLine});
    switch (d.mode) {
        case 0:
            PTVR8(e);
            PTVR8(n);
            break;
        case 1:
            direction(d, e, n);
            GRZBUF(int16_t{3}, kBandColour);
            d.drawn = 1;
            break;
        case 2:
            distance(d, e, n);
            GRZBUF(int16_t{3}, kBandColour);
            d.drawn = 1;
            break;
        default: break;
    }
    std::memset(line, ' ', kLine);
    PTVKOP(int16_t{11}, line, kLine, int16_t{kLine});
    CZEIGT(line, kLine, int16_t{kLine});
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Display);
    auto& d = *static_cast<Display*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(&d) + sizeof(screen::PozHeader), 0,
                        sizeof(Display) - sizeof(screen::PozHeader));
            return 0;
        case kSetUp: {
            d.mode = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
            const size_t bytes = d.mode == 1 ? 16 : d.mode == 2 ? 32 : 0;
            if (bytes > 0 && a != nullptr) std::memcpy(d.reference, a, bytes);
            return 0;
        }
        case kWaitBegins:
            d.drawn = 0;
            choose_template(d);
            return 0;
        case kWaitBlocks: measure_at_pointer(d); return 0;
        case kWindowMessage:
            if (d.drawn == 1) GRZBUF(int16_t{0}, kBandColour);
            d.drawn = 0;
            return 0;
        default: return 0;
    }
}

}  // namespace

int16_t coordinate_display() {
    const PozHandler h = handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, zero, zero, zero);
    if (handle <= 0) return 0;
    double none[4] = {0.0, 0.0, 0.0, 0.0};
    int16_t mode = 0;
    POZ_CALL(kSetUp, handle, none, &mode);
    return handle;
}

}  // namespace ptmgr
