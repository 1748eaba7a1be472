// Measuring objects of the point input: a live value in the CAD display
// line and a rubber-band figure drawn in exclusive-or through the polygon
// buffer, so drawing the same buffer again removes it without a redraw of
// the site plan.
#include "survey/measuring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "alnbase/geom.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptmgr/graphpick.h"
#include "screen/window.h"
#include "survey/intersect.h"
#include "velk/angles.h"
#include "velk/exec_info.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

// Shows a coordinate, direction, distance or radius for the pointer while a point is being
// entered. A factory such as LGZ_RIWI creates an object whose handler, LGZ_MESSOBJ, stores a mode
// and reference values on set-up, picks a text template when a wait begins, measures and draws
// while the wait blocks, and removes the figure on the erase message. measure_point runs the input
// itself: it puts the menu settings and the meter's handle into a second object, calls the input
// with it and then deletes both.
constexpr int kLine = 30;
constexpr int16_t kBandColour = 4;
constexpr int16_t kPreselected = 30;  // "vorh. Punkt"
constexpr int16_t kMsgWaitBegins = 10, kMsgWaitBlocks = 11, kMsgErase = 12, kMsgSetUp = 100;
// A meter's set-up and a request's set share the value 100. They do not clash, because each number
// is read by the handler of the object it is sent to.
constexpr int16_t kMsgRequestSet = 100, kMsgRequestGet = 110;

#pragma pack(push, 2)
struct Meter {
    screen::PozHeader head;
    // 1 while a figure stands on the screen. The erase step relies on it, since an exclusive-or
    // draw of a figure that is not there would make it appear.
    int32_t drawn;
    int16_t mode;
    // Read by mode: 1 and 3 hold a point in the first two values, 2 holds a point on the line and
    // then the sine and cosine of its direction, 4 holds two points. Mode 0 uses none.
    double ref[4];
    char templ[kLine];
};
struct Request {
    screen::PozHeader head;
    int16_t words[6];
};
#pragma pack(pop)

survey::PointInput g_input = nullptr;

// Template texts per mode: normal, and with one more decimal.
int16_t template_text(int16_t mode, bool finer) {
    // The finer text directly follows the normal one, so mode 4 in the finer form gives 7644 + 1 =
    // 7645.
    int16_t base = 7640;
    switch (mode) {
        case 1: base = 7642; break;
        case 2: base = 7646; break;
        case 3:
        case 4: base = 7644; break;
        default: break;
    }
    return finer ? static_cast<int16_t>(base + 1) : base;
}

void choose_template(Meter& m) {
    std::memset(m.templ, ' ', kLine);
    char text[kLine];
    std::memset(text, ' ', kLine);
    int16_t length = 0;
    PTZEIL(template_text(m.mode, PRFLAG(int16_t{2}) == 1), text, kLine, int16_t{kLine}, length);
    if (length > 0) std::memcpy(m.templ, text, static_cast<size_t>(std::min<int16_t>(length, kLine)));
}

// Direction from the reference point: the two lines to the pointer and
// along the reference direction, and the arc between them.
bool direction(Meter& m, double pe, double pn) {
    const double e = m.ref[0], n = m.ref[1];
    const double t = LGZ_WI2P(e, n, pe, pn);
    PTVR8(WNK_AUSA(t));
    char unit[6];
    GONTEXT(unit, sizeof unit);
    PTVTXT(unit, sizeof unit, int16_t{6});
    const double reach = PIXFAK(int16_t{4000});
    // By default the reference direction is north and the arc goes from pi/2 to t; with setting 3
    // it is east and the arc goes from t to 0. For a pointer to the north-east, t = pi/4, that is
    // pi/2 to pi/4 in the first case and pi/4 to 0 in the second.
    double ce = e, cn = n + reach, start = WNK_PI() * 0.5, end = t;
    if (PRP_INFO(int16_t{1}) == 3) {
        ce = e + reach;
        cn = n;
        start = t;
        end = 0.0;
    }
    BOGTR8(start, end, 1.0);
    GRZBUF(int16_t{1}, kBandColour);
    LGR_POLYA(pe, pn);
    LGR_POLYP(e, n);
    LGR_POLYP(ce, cn);
    LGR_KREIS(e, n, PIXFAK(int16_t{70}), static_cast<float>(start), static_cast<float>(end));
    return true;
}

// Distance from the reference line: a line through the pointer parallel to
// it, as long as the drawing area's diagonal on either side.
bool distance(Meter& m, double pe, double pn) {
    const double s = m.ref[2], c = m.ref[3];
    PTVR8(LGZ_ABST(m.ref[0], m.ref[1], s, c, pe, pn));
    const double w = GRATYP(int16_t{1}), h = GRATYP(int16_t{2});
    // The cap must come before the cast, because PIXFAK is given a 16-bit number: an area of 1600
    // by 1200 gives 2000, but a value above 32767 would not fit.
    const double diagonal = std::min(std::floor(std::sqrt(w * w + h * h)), 32767.0);
    const double reach = PIXFAK(static_cast<int16_t>(diagonal));
    GRZBUF(int16_t{1}, kBandColour);
    // (c, s) is the line's direction as easting and northing, so with s = 0 and c = 1 the figure
    // runs east to west through the pointer.
    LGR_POLYA(pe - reach * c, pn - reach * s);
    LGR_POLYP(pe + reach * c, pn + reach * s);
    return true;
}

// A circle through two points: none while they coincide.
bool radius(Meter& m, double pe, double pn) {
    double ce = m.ref[0], cn = m.ref[1], r = 0.0;
    bool circle = true;
    if (m.mode == 3) {
        r = std::sqrt((ce - pe) * (ce - pe) + (cn - pn) * (cn - pn));
    } else {
        const double p1[2] = {m.ref[0], m.ref[1]}, p2[2] = {m.ref[2], m.ref[3]}, p3[2] = {pe, pn};
        double centre[2] = {0.0, 0.0};
        // Left as it is for coincident points.
        int16_t status = 1;
        V_RAD_KR_2P(p1, p2, p3, centre, r, status);
        circle = status == 0;
        ce = centre[0];
        cn = centre[1];
    }
    // The radius is put out before the test, so the display line gets its value even when there is
    // no circle to draw; r is then still 0 unless the call changed it.
    PTVR8(r);
    if (!circle) return false;
    GRZBUF(int16_t{1}, kBandColour);
    LGR_KREIS(ce, cn, static_cast<float>(r), 0.0f, 0.0f);
    return true;
}

void measure_at_pointer(Meter& m) {
    double pe = 0.0, pn = 0.0;
    if (LGR_MZKOOR(pe, pn) <= 0) return;
    // The template has to be handed over before the first value, and PTVKOP 11 fetches the
    // finished line only after the last one.
    PTVKOP(int16_t{0}, m.templ, kLine, int16_t{kLine});
    bool figure = false;
    switch (m.mode) {
        case 0:
            PTVR8(pe);
            PTVR8(pn);
            break;
        case 1: figure = direction(m, pe, pn); break;
        case 2: figure = distance(m, pe, pn); break;
        case 3:
        case 4: figure = radius(m, pe, pn); break;
        default: break;
    }
    if (figure) {
        GRZBUF(int16_t{3}, kBandColour);
        m.drawn = 1;
    }
    char line[kLine];
    std::memset(line, ' ', kLine);
    PTVKOP(int16_t{11}, line, kLine, int16_t{kLine});
    CZEIGT(line, kLine, int16_t{kLine});
}

}  // namespace

int32_t LGZ_MESSOBJ(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Meter);
    auto* m = static_cast<Meter*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            // Clears only what follows the header, which must keep its contents.
            std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(screen::PozHeader), 0,
                        sizeof(Meter) - sizeof(screen::PozHeader));
            return 0;
        case kMsgWaitBegins:
            m->drawn = 0;
            choose_template(*m);
            return 0;
        case kMsgWaitBlocks: measure_at_pointer(*m); return 0;
        case kMsgErase:
            // A second erase does nothing, because the flag is already 0; without the test it
            // would draw the figure again.
            if (m->drawn == 1) GRZBUF(int16_t{0}, kBandColour);
            m->drawn = 0;
            return 0;
        case kMsgSetUp: {
            const int16_t mode = b != nullptr ? *static_cast<const int16_t*>(b) : int16_t{0};
            m->mode = mode;
            // Two or four doubles, according to what the mode reads from ref; mode 0 takes none,
            // so its reference may be null.
            const size_t bytes = mode == 1 || mode == 3 ? 16 : mode == 2 || mode == 4 ? 32 : 0;
            if (bytes > 0 && a != nullptr) std::memcpy(m->ref, a, bytes);
            return 0;
        }
        default: return 0;
    }
}

int32_t LGZ_ANFOBJ(const int16_t& message, void* record, void* a, void*) {
    auto* r = static_cast<Request*>(record);
    switch (message) {
        case screen::kPozMsgSize: return sizeof(Request);
        case kMsgRequestSet:
            if (a != nullptr) std::memcpy(r->words, a, sizeof r->words);
            return 0;
        case kMsgRequestGet:
            if (a != nullptr) std::memcpy(a, r->words, sizeof r->words);
            return 0;
        default: return 0;
    }
}

namespace {

// Returns the new handle, or the failing result of POZ_NEU unchanged. The reference is copied into
// four zeroed doubles first, so a set-up that reads 32 bytes stays inside the array even if the
// caller gave only two values.
int16_t make_meter(int16_t mode, const double* reference) {
    const PozHandler h = LGZ_MESSOBJ;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, zero, zero, zero);
    if (handle <= 0) return handle;
    double copy[4] = {0.0, 0.0, 0.0, 0.0};
    if (reference != nullptr) std::memcpy(copy, reference, mode == 2 ? 32 : 16);
    int16_t m = mode;
    POZ_CALL(kMsgSetUp, handle, copy, &m);
    return handle;
}

// The position comes from point management's input, unless a test gives one.
int16_t point_input(const int16_t& mode, char* keys, int32_t keys_len, double& easting, double& northing,
                    double& height, int32_t& index, const int16_t& request, int16_t& code) {
    if (g_input != nullptr) return g_input(mode, keys, keys_len, easting, northing, height, index, request, code);
    return KOORDI(mode, keys, keys_len, easting, northing, height, index, request, code);
}
static_assert(std::is_same_v<survey::PointInput, decltype(&KOORDI)>, "the point input takes KOORDI's arguments");

}  // namespace

int16_t LGZ_KOORD(const int16_t&) { return make_meter(0, nullptr); }

int16_t LGZ_RIWI(const int16_t&, const double& easting, const double& northing) {
    const double r[2] = {easting, northing};
    return make_meter(1, r);
}

int16_t LGZ_ABSG(const int16_t&, const double& easting, const double& northing, const double& sine,
                 const double& cosine) {
    const double r[4] = {easting, northing, sine, cosine};
    return make_meter(2, r);
}

int16_t LGZ_KREIS(const int16_t&, const double& easting, const double& northing) {
    const double r[2] = {easting, northing};
    return make_meter(3, r);
}

// Angle from east, counter-clockwise in radians, with negative results lifted by a full turn: a
// second point due south gives -pi/2 + 2 pi = 3 pi/2. Coincident points give 0.
double LGZ_WI2P(const double& e1, const double& n1, const double& e2, const double& n2) {
    const double de = e2 - e1, dn = n2 - n1;
    if (de == 0.0 && dn == 0.0) return 0.0;
    double t = std::atan2(dn, de);
    if (t < 0.0) t += WNK_PI() * 2.0;
    return t;
}

// Signed distance, positive to the right of the line's direction. For a line due east (sine 0,
// cosine 1), a point 5 to the north gives -5. Sine and cosine must belong to one angle, otherwise
// the result is scaled.
double LGZ_ABST(const double& e1, const double& n1, const double& sine, const double& cosine, const double& e,
                const double& n) {
    const double de = e - e1, dn = n - n1;
    const double d = std::sqrt(de * de + dn * dn);
    // Guards the divisions by d below.
    if (d == 0.0) return 0.0;
    return d * (de / d * sine - dn / d * cosine);
}

namespace survey {

void set_point_input(PointInput input) { g_input = input; }

// Takes over the meter: its handle is deleted here and must not be used by the caller afterwards.
// The easting and northing go into the input as the caller left them, while height and index are
// set to 0 first.
void measure_point(int16_t meter, int16_t menu, int16_t prompt, int16_t letters, Measured& m) {
    Request r{};
    r.words[0] = menu;
    r.words[1] = kPreselected;
    r.words[2] = prompt;
    r.words[3] = letters;
    r.words[4] = meter > 0 ? meter : int16_t{0};
    const PozHandler h = LGZ_ANFOBJ;
    const int16_t zero = 0;
    const int16_t request = POZ_LOKAL(zero, h, zero, zero, velk::to_addr(&r));
    if (request > 0) {
        // The handler copies with memcpy into a record that was registered at the address of r, so
        // the source has to be a separate array; memcpy does not allow overlap.
        int16_t words[6];
        std::memcpy(words, r.words, sizeof words);
        int16_t none = 0;
        POZ_CALL(kMsgRequestSet, request, words, &none);
    }
    char keys[10];
    std::memset(keys, ' ', sizeof keys);
    int16_t code = kPreselected;
    m.height = 0.0;
    m.index = 0;
    BFENVST(int16_t{1});
    m.code = point_input(zero, keys, sizeof keys, m.easting, m.northing, m.height, m.index,
                         request > 0 ? request : zero, code);
    BFENVST(int16_t{2});
    if (meter > 0) POZ_LOE(meter);
    // The request was registered on the local r, so it has to be gone before this function
    // returns.
    if (request > 0) POZ_LOE(request);
    // The last of the ten key characters; it is a blank if the input wrote nothing there.
    m.letter = keys[9];
}

}  // namespace survey
