// The label of a turnout beside its alignment: designation and number, kept
// upright, 1.5 by 2.0 per character at every zoom.
#include <cmath>
#include <cstring>
#include <string>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "cad/cad.h"
#include "geom_internal.h"
#include "weiche/designation.h"
#include "weiche/drawing.h"
#include "weiche/fitting.h"
#include "weiche/geometry.h"
#include "weiche/list.h"
#include "weiche/plane.h"

namespace {

const double kPi = std::acos(-1.0);
constexpr float kWidth = 1.5f, kHeight = 2.0f;
constexpr double kSide = 1.32;

// Handed each label just before it is drawn; null means nobody listens.
weiche::LabelSeen g_seen = nullptr;

struct Opened {
    int16_t handle;
    // Number 0 stands for no alignment: nothing is opened, and the handle -1 keeps the destructor
    // from closing anything.
    explicit Opened(int16_t number) : handle(number != 0 ? AX_AUF(int16_t{0}, number) : int16_t{-1}) {}
    ~Opened() {
        if (handle > 0) (void)AX_ZU(int16_t{0}, handle);  // opened for reading: nothing to lose
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
};

bool at_station(int16_t axis, double s, weiche::Point& p) {
    double e = 0, n = 0, radius = 0, element = 0, t = 0;
    int16_t st = 0;
    ACHSXY(axis, s, e, n, radius, element, t, st);
    if (st > 2) return false;
    p = weiche::Point{e, n, RIWINK(t, 0.0)};
    return true;
}

// Moves the point onto the drawn parallel of the alignment at |offset|.
void onto_parallel(int16_t axis, float offset, weiche::Point& p) {
    if (offset == 0) return;
    int16_t number = 0;
    float off = 0;
    for (int16_t m = 11, guard = 0; guard < 1000; m = 12, ++guard) {
        ZEITAB(m, number, off);
        if (number < 0) return;
        // Only the size has to match; the side comes from the table. An offset of -4 that meets an
        // entry of +4 moves the point to the positive side.
        if (number == axis && std::fabs(off) == std::fabs(offset)) break;
    }
    double station = 0, fe = 0, fn = 0, radius = 0, param = 0, dir = 0, o = 0;
    int16_t st = 0;
    ANRECH(int16_t{0}, int16_t{50}, 1.0e30, p.e, p.n, axis, 0.0, station, fe, fn, radius, param, dir, o, st);
    if (st >= 3) return;
    p = weiche::along(p, std::fabs(off), dir + std::copysign(kPi / 2, off));
}

}  // namespace

// Pass 0 draws the designation (mode bit 1), pass 1 the number (mode bit 2). Each pass picks a
// station, then a reading direction, then the shift off the track. The first station that cannot
// be found ends the call, so the second text is not drawn either.
void WE_TEXT(const int16_t& mode, const void* record) {
    using weiche::Point;
    const weiche::Pwei r = weiche::decode_pwei(record);
    const int kind = weiche::kind_of(r.wetyp);
    const int16_t branch = static_cast<int16_t>(std::abs(r.weanrz));
    Opened main(r.weanrs), other(branch);
    int16_t axis = main.handle > 0 ? r.weanrs : branch;
    int16_t p = 0;
    WE_ZGPOS(record, p);
    std::string designation;
    if (mode & 1) {
        char text[36];
        int16_t length = 0;
        WE_BEZEI(int16_t{2}, velk::to_addr(record), text, sizeof text, length);
        designation.assign(text, static_cast<size_t>(length > 0 && length <= 36 ? length : 0));
    }
    std::string number;
    if ((mode & 2) && !weiche::blank_number(r)) {
        for (char c : r.wenr)
            if (c != ' ' && c != '\0') number += c;
    }
    if (kind >= 2 && p == 2) axis = branch;
    double s1 = 0, s2 = 0, s3 = 0;
    int16_t st = 0;
    // Status 2 or 99 on the branch causes one more try on the main alignment. The lambda changes
    // axis itself, so the point lookups below use the alignment the stations belong to.
    auto stations = [&]() {
        WE_STAT(int16_t{0}, record, axis, s1, s2, s3, st);
        if ((st == 2 || st == 99) && axis != r.weanrs) {
            axis = r.weanrs;
            WE_STAT(int16_t{0}, record, axis, s1, s2, s3, st);
        }
        return st != 2 && st != 99;
    };
    double first_s1 = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const std::string& text = pass == 0 ? designation : number;
        if (text.empty()) {
            // Without a designation the stations are still needed: for kinds from 2 up the number
            // is placed from first_s1.
            if (pass == 0 && !stations()) return;
            first_s1 = s1;
            continue;
        }
        const double w = static_cast<double>(text.size()) * kWidth;
        double s = 0;
        if (kind <= 1) {
            if (!stations()) return;
            // The designation is centred between s1 and s2: with 100 and 130 and 8 characters (w =
            // 12) it starts at 109 and ends at 121.
            s = pass == 0 ? (s1 + s2 - w) / 2 : s1;
        } else {
            if (pass == 0) {
                if (!stations()) return;
                first_s1 = s1;
                s = s1 - w / 2;
            } else {
                s = first_s1 + w / 2;
            }
        }
        if (pass == 0) first_s1 = s1;
        Point at;
        if (!at_station(axis, s, at)) return;
        // Kept apart because the lookups below overwrite the point, while the choice of side still
        // needs the direction at the first station.
        const double t0 = at.t;
        double t = t0;
        if (kind <= 1) {
            if (pass == 0) {
                if (p != 2 && p != 3) {
                    t = t0 + kPi;
                    // Text turned by half a circle runs back along the track, so it starts at the
                    // far end to cover the same stretch.
                    if (!at_station(axis, s + w, at)) return;
                }
            } else if (p == 2) {
                t = t0 + kPi;
                if (!at_station(axis, s + w, at)) return;
            } else if (p == 3) {
                t = t0 + kPi;
            } else if (p == 4) {
                if (!at_station(axis, s - w, at)) return;
            }
        } else {
            const double h = 0.5 * weiche::acot(r.weneil);
            if (pass == 1) t += kPi;
            t += p == 2 ? weiche::with_sign(h, -r.weneil) : weiche::with_sign(h, r.weneil);
        }
        t = RIWINK(t, 0.0);
        onto_parallel(axis, r.weabst, at);
        Point base{at.e, at.n, 0};
        // Beyond half a circle the text would stand on its head. The base moves to the opposite
        // corner of the text box and the direction turns round: reading west with w = 12, it goes
        // 12 west and 2 south, then reads east over the same box.
        if (t > kPi) {
            base.e += w * std::sin(t) - 2.0 * std::cos(t);
            base.n += w * std::cos(t) + 2.0 * std::sin(t);
            t = RIWINK(t, kPi);
        }
        bool minus = false;
        if (pass == 0)
            minus = ((p == 2 || p == 3) && t0 < kPi) || ((p == 1 || p == 4) && t0 > kPi);
        else
            minus = ((p == 1 || p == 4) && t0 < kPi) || ((p == 2 || p == 3) && t0 > kPi);
        double side = minus ? t - kPi / 2 : t + kPi / 2;
        if (kind >= 2 && p == 1) side += kPi;
        base = weiche::along(base, kSide, side);
        // Directions count clockwise from north, the text angle from east: t = kPi / 2 gives
        // cosine 1 and sine 0.
        const float cs = static_cast<float>(std::cos(kPi / 2 - t)), sn = static_cast<float>(std::sin(kPi / 2 - t));
        if (g_seen != nullptr) g_seen(text.data(), static_cast<int>(text.size()), base.e, base.n, cs, sn);
        LGR_TEXT(base.e, base.n, 0.0f, text.data(), static_cast<int32_t>(text.size()),
                 static_cast<int16_t>(text.size()), kWidth, kHeight, cs, sn);
    }
}

void weiche::set_label_seen(LabelSeen fn) { g_seen = fn; }
