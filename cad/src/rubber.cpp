// Rubber-band feedback: the one standard rubber band a function sets
// before it asks for a point, the object that draws it while the input
// waits, and the free multi-point rubber band. Figures are collected in the
// polygon collection and drawn in exclusive-or: the second drawing after
// the next event takes them off again, so the picture stays as it was. The
// display window shows the pointer's coordinates, distance or direction.
// Also the small routines for the display and mask windows, the edit-field
// forwarders and the two standard questions.
#include <cmath>
#include <cstring>
#include <string>

#include "internal.h"
#include "menu_internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/msgbox.h"
#include "velk/valueedit.h"

namespace cad::menu {
namespace {

// Callers number the points 1 to 10, the arrays hold them at 0 to 9. The count is part of the
// 108-byte record asserted below: one more point would add 9 bytes.
constexpr int kPoints = 10;
// The multi-line rubber band's own messages (a: a record of little-endian
// values).
constexpr int16_t kMultiSetUp = 100;  // colour, kind, display
constexpr int16_t kMultiPoint = 101;  // x, y (floats), n: set point n, clear -n, clear all 0

struct Rubber {
    // active says that a band is set for the coming input; kept lets it outlive that input.
    bool active = false, kept = false;
    int16_t kind = 0, display = 0, colour = 0;
    // The use depends on the kind: fixed points for kinds 1 to 3, offsets from the pointer for 4
    // to 6, and for kind 9 a base point in p[0] with a direction in p[3].
    float p[4][2] = {};
    // Reference point that CLZIEH subtracts to turn later points into offsets.
    float ox = 0, oy = 0;
    RubberRoutine routine = nullptr;
    // Handle supplied through CAZ_NOBJ; CAZ_AOBJ hands it out instead of making an object and does
    // not delete it.
    int16_t caller_object = 0;
    // Handle of the object CAZ_AOBJ made itself, remembered so that the release deletes that one
    // and not the caller's.
    int16_t created = 0;
};
Rubber g_rubber;

#pragma pack(push, 1)
// Holds just what is on the screen; the figure itself stays in g_rubber. drawn means a figure has
// to come off before the next one, written that the display window may hold values to clear.
struct RubberObject {
    screen::PozHeader header;
    uint8_t drawn, written;
};
// Unlike the standard band this record carries its own colour, kind and points, so several such
// bands can exist side by side.
struct MultiObject {
    screen::PozHeader header;
    int16_t drawn;
    int16_t colour, kind, display;
    float x[kPoints], y[kPoints];
    uint8_t used[kPoints];
};
#pragma pack(pop)
static_assert(sizeof(RubberObject) == 12, "rubber-band object record is 12 bytes");
static_assert(sizeof(MultiObject) == 108, "multi-point rubber-band object record is 108 bytes");

void line(float x1, float y1, float x2, float y2) {
    SPLOT(x1, y1, int16_t{0});
    SPLOT(x2, y2, int16_t{1});
}

void show(int format_text, std::initializer_list<rt::Arg> items) {
    char out[40];
    std::memset(out, ' ', sizeof out);
    // A failed format or a zero length leaves the display window with its former text.
    if (rt::write_internal(out, static_cast<int32_t>(sizeof out), text(format_text), items) < 0) return;
    const auto length = static_cast<int16_t>(velk::field_length(out, sizeof out));
    if (length > 0) CZEIGT(out, sizeof out, length);
}

void display_values(float x, float y) {
    const Rubber& r = g_rubber;
    // Differences refer to the first point. With P0 at (10, 20) and the pointer at (13, 24),
    // display 1 shows 13 and 24, display 2 shows 5, display 3 shows 3 and 4.
    const float dx = x - r.p[0][0], dy = y - r.p[0][1];
    switch (r.display) {
        case 1: show(kTxtFmtShowXY, {rt::arg(x), rt::arg(y)}); break;
        case 2: show(kTxtFmtShowDistance, {rt::arg(std::sqrt(dx * dx + dy * dy))}); break;
        case 3: show(kTxtFmtShowDiff, {rt::arg(dx), rt::arg(dy)}); break;
        case 4:
            // On P0 itself there is no direction, so nothing is written and the previous value
            // stays.
            if (dx != 0 || dy != 0) {
                // dx comes first, which measures the angle from the positive y axis towards
                // positive x: dx = 5, dy = 0 gives 100 gon.
                const double gon = std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * 200.0 / M_PI;
                show(kTxtFmtShowDirection, {rt::arg(gon)});
            }
            break;
        default: break;
    }
}

// The standard drawing routine, given the pointer.
void standard(float& x, float& y) {
    const Rubber& r = g_rubber;
    const auto& p = r.p;
    switch (r.kind) {
        case 1: line(x, y, p[0][0], p[0][1]); break;
        case 2:
            SPLOT(p[1][0], p[1][1], int16_t{0});
            SPLOT(x, y, int16_t{1});
            SPLOT(p[0][0], p[0][1], int16_t{1});
            break;
        case 3:
            // Two sides of a rectangle that meet in P0: with P0 (0, 0) and the pointer at (4, 3)
            // the path is (0, 3), (0, 0), (4, 0).
            SPLOT(p[0][0], y, int16_t{0});
            SPLOT(p[0][0], p[0][1], int16_t{1});
            SPLOT(x, p[0][1], int16_t{1});
            break;
        case 4:
        case 5:
        case 6: {
            const int last = r.kind - 2;  // P2, P3 or P4
            SPLOT(x + p[0][0], y + p[0][1], int16_t{0});
            for (int i = 1; i <= last; ++i) SPLOT(x + p[i][0], y + p[i][1], int16_t{1});
            break;
        }
        case 9: {
            // The dot product gives the foot of the perpendicular, provided p[3] has length 1.
            // With P0 (0, 0), direction (1, 0) and pointer (3, 4), t is 3 and the line runs from
            // (3, 0) to the pointer.
            const float t = (x - p[0][0]) * p[3][0] + (y - p[0][1]) * p[3][1];
            line(p[0][0] + t * p[3][0], p[0][1] + t * p[3][1], x, y);
            break;
        }
        default: break;
    }
    // Kinds without a figure get here too: code 100 gives kind 0 with display 1, a coordinate
    // read-out and no band.
    if (r.kind != 99) display_values(x, y);
}

// Expects the old figure to be off already. Without a pointer position it draws nothing and clears
// the values written earlier; otherwise the routine runs between GRZBUF modes 1 and 3, so that its
// strokes form one figure for rubber_remove.
void rubber_draw(RubberObject& o) {
    float x = 0, y = 0;
    if (GR_MZKOOR(x, y) <= 0) {
        if (o.written != 0) CZEIGL();
        o.written = 0;
        return;
    }
    const Rubber& r = g_rubber;
    GRZBUF(int16_t{1}, r.colour);
    if (r.routine != nullptr) r.routine(x, y);
    o.drawn = o.written = 1;
    GRZBUF(int16_t{3}, r.colour);
}

void rubber_remove(RubberObject& o) {
    if (o.drawn == 0) return;
    GRZBUF(int16_t{0}, g_rubber.colour);
    o.drawn = 0;
}

int32_t rubber_object(const int16_t& message, void* record, void*, void*) {
    if (message == 5) return sizeof(RubberObject);
    auto* o = static_cast<RubberObject*>(record);
    switch (message) {
        case 9:
            // A band set for one input ends here; a kept one stays active.
            if (g_rubber.active) g_rubber.active = g_rubber.kept;
            return 0;
        // The flags are cleared without drawing: the old figure counts as gone, and another
        // exclusive-or drawing would put it back.
        case 10: o->drawn = o->written = 0; return 0;
        case 11:
            // The old figure has to go before the new one is drawn, or the pointer would leave a
            // trail of figures.
            rubber_remove(*o);
            rubber_draw(*o);
            return 0;
        case 12: rubber_remove(*o); return 0;
        case 19: CZEIGL(); return 0;
        default: return 0;
    }
}

void multi_draw(MultiObject& o) {
    float x = 0, y = 0;
    if (GR_MZKOOR(x, y) <= 0) return;
    GRZBUF(int16_t{1}, o.colour);
    switch (o.kind) {
        case 1:
            for (int i = 0; i < kPoints; ++i)
                if (o.used[i] != 0) line(x, y, o.x[i], o.y[i]);
            break;
        case 2: {
            // The first used point starts the stroke, whatever its number: with points 2 and 5
            // set, one line runs from 2 to 5.
            bool first = true;
            for (int i = 0; i < kPoints; ++i) {
                if (o.used[i] == 0) continue;
                SPLOT(x + o.x[i], y + o.y[i], static_cast<int16_t>(first ? 0 : 1));
                first = false;
            }
            break;
        }
        case 3:
            if (o.used[0] != 0) {
                const float px = o.x[0], py = o.y[0];
                SPLOT(px, y, int16_t{0});
                SPLOT(px, py, int16_t{1});
                SPLOT(x, py, int16_t{1});
            }
            break;
        default: break;
    }
    o.drawn = 1;
    GRZBUF(int16_t{3}, o.colour);
    if (o.display == 2) {
        const float dx = x - o.x[0], dy = y - o.y[0];
        show(kTxtFmtShowMultiDiff, {rt::arg(dx), rt::arg(dy)});
    }
}

int32_t multi_object(const int16_t& message, void* record, void* pa, void*) {
    if (message == 5) {
        protocol(kTxtFmtMultiSize, {rt::arg(int16_t{sizeof(MultiObject)})});
        return sizeof(MultiObject);
    }
    auto* o = static_cast<MultiObject*>(record);
    const auto* a = static_cast<const uint8_t*>(pa);
    switch (message) {
        case 0:
            // Clearing the flags is enough: coordinates have no meaning until kMultiPoint sets the
            // flag beside them.
            std::memset(o->used, 0, sizeof o->used);
            o->kind = 0, o->display = 0, o->colour = 1, o->drawn = 0;
            return 0;
        case 10: o->drawn = 0; return 0;
        case 11:
            if (o->drawn != 0) GRZBUF(int16_t{0}, o->colour);
            o->drawn = 0;
            multi_draw(*o);
            return 0;
        case 12:
            if (o->drawn != 0) GRZBUF(int16_t{0}, o->colour);
            o->drawn = 0;
            return 0;
        case kMultiSetUp:
            if (a == nullptr) return 0;
            // The offsets must match the record CAZ_INI packs.
            o->colour = velk::get_i16(a), o->kind = velk::get_i16(a + 2), o->display = velk::get_i16(a + 4);
            return 0;
        case kMultiPoint: {
            if (a == nullptr) return 0;
            const int16_t n = velk::get_i16(a + 8);
            // n = 3 fills index 2 and n = -3 frees it again; numbers beyond 10 either way are
            // ignored.
            if (n >= 1 && n <= kPoints) {
                o->x[n - 1] = velk::get_f32(a);
                o->y[n - 1] = velk::get_f32(a + 4);
                o->used[n - 1] = 1;
            } else if (n <= -1 && n >= -kPoints) {
                o->used[-n - 1] = 0;
            } else if (n == 0) {
                std::memset(o->used, 0, sizeof o->used);
            }
            return 0;
        }
        default: return 0;
    }
}

}  // namespace
}  // namespace cad::menu

using namespace cad;
using namespace cad::menu;

// The code packs three settings: 10203 is kind 3, display 2, kept. Display and kept are taken over
// even when the call is then ignored because it comes out of order.
void CLZIEH(const int16_t& code, const float& x, const float& y, const int16_t& colour) {
    Rubber& r = g_rubber;
    const int k = code % 100;
    r.display = static_cast<int16_t>((code / 100) % 100);
    r.kept = code > 9999;
    // Kind 99 takes no points from the call and leaves the stored routine in place.
    if (k >= 99) {
        r.kind = static_cast<int16_t>(k);
        r.colour = colour;
        r.active = true;
        return;
    }
    r.routine = standard;
    const auto start = [&](int16_t kind, float ox, float oy) {
        r.kind = kind;
        r.p[0][0] = x, r.p[0][1] = y;
        r.colour = colour;
        r.active = true;
        r.ox = ox, r.oy = oy;
    };
    switch (k) {
        case 1:
        case 3: start(static_cast<int16_t>(k), x, y); break;
        // Starts as a line but with a zero reference, so the points of the following codes 4 to 7
        // are stored unchanged, as offsets.
        case 8: start(1, 0, 0); break;
        case 2:
            // Without an active band there is nothing to extend, so this point becomes the first
            // one.
            if (r.active) {
                r.p[1][0] = x, r.p[1][1] = y;
                r.kind = 2;
            } else {
                start(1, x, y);
            }
            break;
        case 4:
            if (!r.active) break;
            // From here the figure hangs on the pointer. After code 1 at (10, 10), code 4 at (15,
            // 10) makes P0 (0, 0) and the other three (5, 0), so corners not given yet coincide
            // with the newest one.
            r.p[1][0] = r.p[2][0] = r.p[3][0] = x - r.ox;
            r.p[1][1] = r.p[2][1] = r.p[3][1] = y - r.oy;
            r.p[0][0] -= r.ox, r.p[0][1] -= r.oy;
            r.kind = 4;
            break;
        case 5:
            // Codes 5, 6 and 7 build on each other; kind records how far the figure has got, and a
            // step out of turn leaves its points alone.
            if (!r.active || r.kind != 4) break;
            r.p[2][0] = x - r.ox, r.p[2][1] = y - r.oy;
            r.kind = 5;
            break;
        case 6:
            if (!r.active || r.kind != 5) break;
            r.p[3][0] = x - r.ox, r.p[3][1] = y - r.oy;
            r.kind = 6;
            break;
        case 7:
            if (!r.active || r.kind != 6) break;
            r.p[0][0] = x - r.ox, r.p[0][1] = y - r.oy;
            break;
        case 9:
            if (!r.active) break;
            r.p[3][0] = x, r.p[3][1] = y;
            r.kind = 9;
            break;
        default:
            if (r.display > 0) {
                r.kind = static_cast<int16_t>(k);
                r.active = true;
            }
            break;
    }
}

void CRZIEH(const int16_t& colour, const RubberRoutine& routine) {
    Rubber& r = g_rubber;
    r.active = true, r.kind = 99, r.kept = false, r.display = 0, r.colour = colour, r.routine = routine;
}

void CMZIEH(const int16_t& code, const int16_t& colour, const RubberRoutine& routine) {
    // CRZIEH clears kept, so the flag has to be set after it.
    CRZIEH(colour, routine);
    g_rubber.kept = code > 9999;
}

void CAZ_NOBJ(const int16_t& code, const int16_t& handle) {
    Rubber& r = g_rubber;
    r.caller_object = handle;
    r.active = true, r.kind = 99, r.kept = code > 9999, r.colour = 0, r.routine = nullptr;
}

void CEZIEH() {
    Rubber& r = g_rubber;
    r.active = r.kept = false;
    r.caller_object = 0;
}

// Called with 0 to obtain the object for an input, and with that handle to give it back. A result
// of 0 means that no band is set or no object could be made; a negative handle comes back
// unchanged.
int16_t CAZ_AOBJ(const int16_t& handle) {
    Rubber& r = g_rubber;
    if (handle == 0) {
        if (!r.active) return 0;
        if (r.caller_object > 0) return r.caller_object;
        const PozHandler h = rubber_object;
        const int16_t reserved = 0, flags = 0, window = 0, size = 0;
        const int16_t object = POZ_NEU(reserved, h, flags, window, size);
        r.created = object > 0 ? object : int16_t{0};
        return r.created;
    }
    if (handle < 0) return handle;
    if (handle == r.created) {
        r.created = 0;
        POZ_LOE(handle);
    } else if (handle == r.caller_object && !r.kept) {
        r.caller_object = 0;
    }
    // A band for one input ends with the release. A kept one stays active, and the next call with
    // 0 makes a new object or returns the caller's.
    r.active = r.kept;
    return handle;
}

int16_t CAZ_INI(const int16_t& kind, const int16_t& display, const int16_t& colour, const int16_t&) {
    const PozHandler h = multi_object;
    const int16_t reserved = 0, flags = 0, window = 0, size = 0;
    const int16_t object = POZ_NEU(reserved, h, flags, window, size);
    // The failure code goes back to the caller; CAZ_PKT ignores handles of 0 or less.
    if (object <= 0) return object;
    uint8_t a[6];
    // The record does not follow the parameter order: colour comes first, then kind and display.
    velk::put_le16(a, static_cast<uint16_t>(colour));
    velk::put_le16(a + 2, static_cast<uint16_t>(kind));
    velk::put_le16(a + 4, static_cast<uint16_t>(display));
    POZ_CALL(kMultiSetUp, object, a, nullptr);
    return object;
}

void CAZ_PKT(const int16_t& handle, const int16_t& n, const float& x, const float& y) {
    if (handle <= 0) return;
    uint8_t a[10];
    velk::put_f32(a, x);
    velk::put_f32(a + 4, y);
    velk::put_le16(a + 8, static_cast<uint16_t>(n));
    POZ_CALL(kMultiPoint, handle, a, nullptr);
}

void CZEIGT(const char* text, int32_t text_len, const int16_t& length) {
    const int16_t window = st().lay.display;
    if (window <= 0) return;
    MenuState& m = ms();
    // The first text after a clear empties the window; later ones overwrite from column 0 until
    // CZEIGL resets the flag.
    if (!m.display_written) BFLOEF(window);
    m.display_written = true;
    const int32_t n = std::min<int32_t>(length, text_len);
    if (n > 0) BFTEXT(window, int16_t{0}, int16_t{0}, kColDisplay, text, n);
}

void CZEIGL() {
    MenuState& m = ms();
    if (!m.display_written) return;
    if (st().lay.display > 0) BFLOEF(st().lay.display);
    m.display_written = false;
}

void CTEXT(const int16_t& row, const int16_t& column, const int16_t& colour, const char* text, int32_t text_len,
           const int16_t& length) {
    const int16_t window = st().lay.mask;
    const int32_t n = std::min<int32_t>(length, text_len);
    if (window > 0 && n > 0) BFTEXT(window, row, column, colour, text, n);
}

void CEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
           const int16_t& length, int16_t& exit_code) {
    EDIT(row, column, mode, text, text_len, length, exit_code);
}

void CREDIT(const int16_t& row, const int16_t& column, const int16_t& mode, float& value, const int16_t& width,
            const int16_t& decimals, int16_t& exit_code) {
    REDIT(row, column, mode, value, width, decimals, exit_code);
}

void CDEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, double& value, const int16_t& width,
            const int16_t& decimals, int16_t& exit_code) {
    DEDIT(row, column, mode, value, width, decimals, exit_code);
}

void CIEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, int16_t& value, const int16_t& width,
            int16_t& exit_code) {
    IEDIT(row, column, mode, value, width, exit_code);
}

void CLEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, uint8_t& flag, int16_t& exit_code) {
    LEDIT_WC(row, column, mode, flag, exit_code);
}

int16_t FRAGE_WC(const int16_t& position, const int16_t& text, const uint8_t& default_yes) {
    // The preset answer travels in the message kind: 2 when yes is the default, 514 otherwise.
    const int16_t kind = default_yes != 0 ? 2 : 514, help = 0, object = 0, length = 0;
    const char empty[1] = {'\0'};
    return velk::msgbox::said_yes(MLD_ALLG(kind, position, text, empty, 1, length, help, object)) ? 1 : 0;
}

void GAWEIT(int16_t& result) {
    const int16_t kind = 3, position = 0, number = kTxtContinue, help = 0, object = 0, length = 0;
    const char empty[1] = {'\0'};
    result = MLD_ALLG(kind, position, number, empty, 1, length, help, object);
}

namespace cad {
namespace menu {
// Forgets the handles as well, without deleting the objects behind them.
void rubber_reset() { g_rubber = Rubber{}; }
}  // namespace menu

void rubber_figure(int16_t& kind, float points[8]) {
    kind = menu::g_rubber.kind;
    // Point i goes to positions 2i and 2i + 1, so the caller provides room for eight floats.
    for (int i = 0; i < 4; ++i) points[2 * i] = menu::g_rubber.p[i][0], points[2 * i + 1] = menu::g_rubber.p[i][1];
}
}  // namespace cad
