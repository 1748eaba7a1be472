// Element information: the user picks points on a chosen alignment and
// sees the element that holds each, with its type, parameter or length,
// shift, and station, radius, position and direction at its start, at the
// picked point and at its end.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "alnbase/bound.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/angles.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "weiche/plane.h"

namespace alndraw {
namespace {

// Runs the dialogue that describes the element under a picked point. AX_ELMT has an outer loop
// that chooses an alignment and an inner one that takes picks on it; each pick is projected onto
// the alignment, its station is matched to a pair of neighbouring main points, and the two records
// supply the values shown. The helper shift works out the curve shift from those records, while
// in_box and move_box keep the result box off the element. Highlights are made in a contour group
// of their own, removed at the end, and the handles opened for an alignment are given back before
// the next is chosen.
constexpr int16_t kOther = 9998, kDraw = 10010, kBack = 9999, kSection = 10000;
constexpr int kRecLen = 114;
const double kPi = std::acos(-1.0);

using Rec = std::array<uint8_t, kRecLen>;
double f64(const Rec& r, int at) { return velk::get_f64(&r[static_cast<size_t>(at)]); }
int16_t type_of(const Rec& r) { return velk::get_i16(r.data()); }

using ZeiMen = alnbase::bound::ZeiMen;
using FschLpfen = alnbase::bound::FschLpfen;
using FschObj = alnbase::bound::FschObj;

// Inside when the signed distances to the four sides, walked with the
// inside on the left, are all negative.
bool in_box(double e, double n, double e1, double n1, double e2, double n2) {
    const double lo_e = std::min(e1, e2), hi_e = std::max(e1, e2), lo_n = std::min(n1, n2), hi_n = std::max(n1, n2);
    return ABSTPG(e, n, hi_e, lo_n, 0.0) < 0 && ABSTPG(e, n, lo_e, lo_n, kPi / 2) < 0 &&
           ABSTPG(e, n, lo_e, hi_n, kPi) < 0 && ABSTPG(e, n, hi_e, hi_n, 3 * kPi / 2) < 0;
}

// The box goes to the other half of the screen, so that it no longer hides
// what it describes.
void move_box(int16_t box) {
    int16_t top = 0, left = 0, height = 0, width = 0;
    if (BFGROS(int16_t{-1}, box, top, left, height, width) != 0) return;
    const int16_t rows = BF_INFO(int16_t{101});
    // With 25 rows and a box 9 high at row 1, the new top is 25 - 9 - 2 = 14; from there the next
    // move goes back to row 1. A box too tall for this is held at row 0.
    int16_t to = top < rows / 2 ? static_cast<int16_t>(rows - height - 2) : int16_t{1};
    if (to < 0) to = 0;
    if (to == top) return;
    BFGROS(int16_t{2}, box, to, left, height, width);
}

// Runs a dialogue of the CAD frame with the framed windows put behind it.
template <class F>
void behind_windows(F f) {
    BFENVST(int16_t{3});
    f();
    BFENVST(int16_t{4});
}

// The shift of an element between main points a and b (previous: the main
// point before a, when there is one).
double shift(const Rec& a, const Rec& b, const Rec* previous) {
    const int t = std::abs(static_cast<int>(type_of(a)));
    // Straights and circular arcs have no shift.
    if (t <= 1) return 0.0;
    const double ra = f64(a, 48), rb = f64(b, 48);
    const double c = std::fabs(ra), d = std::fabs(rb);
    if (c != 0 && d != 0 && EILIN(ra, rb) == 1) {
        const double side = ra < 0 ? -1.0 : 1.0;
        const double da = f64(a, 76), db = f64(b, 76);
        // Finds the centre of the circle at each end, to the right of the direction for a positive
        // radius. The shift is the gap left between the circles, one inside the other: radii 500
        // and 300 with centres 199.2 apart give 0.8.
        const double ca_e = f64(a, 32) + side * c * std::sin(da), ca_n = f64(a, 40) - side * c * std::cos(da);
        const double cb_e = f64(b, 32) + side * d * std::sin(db), cb_n = f64(b, 40) - side * d * std::cos(db);
        return std::max(c, d) - std::min(c, d) - std::hypot(ca_e - cb_e, ca_n - cb_n);
    }
    const double sign = type_of(a) < 0 ? -1.0 : 1.0;
    if (t == 2) {
        // An end joining a straight has radius 0, so the larger value is the curved end's. With
        // radius 200 and length 40, tau is 0.1 and y about 1.332, which gives 199.001 + 1.332 -
        // 200 = 0.333.
        const double r = sign * std::max(c, d);
        double l = 0, tau = 0, y = 0, x = 0;
        KLOTXY(r, f64(a, 64), l, tau, y, x);
        return std::fabs(r * std::cos(tau)) + std::fabs(y) - std::fabs(r);
    }
    // The sign of the parameter tells which end the shift is measured at: negative takes the start
    // radius, otherwise the end radius.
    const double dd = f64(a, 64) < 0 ? c : d;
    double r1 = sign * std::min(c, d), r2 = sign * std::max(c, d), c1 = 0, c2 = 0;
    EBRKOR(int16_t{2}, r1, r2, c1, c2);
    if (t == 10 || t == 12) {
        // These two types take their first curvature value from a neighbour: the element before,
        // or the field at 56 of the following main point. Without an element before, it is 0.
        c1 = f64(a, 64) >= 0 ? (previous != nullptr ? f64(*previous, 48) : 0.0) : f64(b, 56);
        c2 = r2;
    }
    double length = f64(a, 24);
    if (dd > c) length = -length;
    double tau = 0, xe = 0, ye = 0, xm = 0, s = 0;
    EBOMIP(static_cast<int16_t>(t - 2), c1, c2, length, tau, xe, ye, xm, s);
    return std::fabs(std::fabs(s) - dd);
}

}  // namespace
}  // namespace alndraw

using namespace alndraw;

void AX_ELMT() {
    const int16_t help = IHILFE(int16_t{8250});
    // The three looked-up routines can be null; each is tested before use, and the dialogue goes
    // on without what it offers.
    const auto area = needsymb_routine<FschLpfen>(NEEDSYMB(int16_t{0}, int16_t{2}, int16_t{12}));
    const auto pick_object = needsymb_routine<FschObj>(NEEDSYMB(int16_t{0}, int16_t{2}, int16_t{13}));
    const auto zei_men = needsymb_routine<ZeiMen>(NEEDSYMB(int16_t{0}, int16_t{2}, int16_t{15}));
    // The input window; without it (a full window stack) the caller's
    // window would be closed at the end, so nothing is shown.
    if (CEDFEN(int16_t{0}) < 0) {
        BEEP();
        IHILFE(help);
        return;
    }
    // The highlights go into a free group, so that everything left can be removed together at the
    // end and the caller's group made current again.
    const int16_t group = KON_FRGRNR();
    const int16_t previous_group = KON_GRUPP(group);
    const bool railway = PRFLAG(int16_t{2}) != 0;
    bool done = false;
    while (!done) {
        int16_t number = 0, status = 0;
        float offset = 0.0f;
        AWAHL(int16_t{101}, int16_t{8014}, number, offset, status);
        if (status != 0 || number == 0) break;
        const int16_t h = AX_AUF(int16_t{0}, number);
        // A handle of 0 means not made yet, and the cleanup after the picks deletes or closes only
        // handles above 0.
        int16_t axis = KON_ACHS(int16_t{0}, number, offset), element = 0, marker = 0, box = 0, box_pick = 0;
        // This way out skips the cleanup below the pick loop, so the highlight and the alignment
        // are released here.
        if (!new_level(int16_t{8251})) {
            if (axis > 0) KON_LOSCH(int16_t{1}, axis);
            if (h > 0) (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
            break;
        }
        CMENUF();
        CATEXT(int16_t{8254}, int16_t{0});
        for (;;) {
            // The rubber band is made anew for each input, because it is deleted as soon as the
            // input has been read.
            const int16_t band = LGZ_AXAB(int16_t{0}, int16_t{0}, number, static_cast<double>(offset), 0.0);
            if (band > 0) CAZ_NOBJ(kSection, band);
            int16_t code = 0;
            const int16_t kind = KCADCU(int16_t{1}, code);
            std::array<uint8_t, 78> block{};
            // The projected point must be fetched before the band is deleted, as it is read
            // through the band's handle.
            const int16_t got = band > 0 ? LGZ_GETP(int16_t{0}, band, block.data()) : int16_t{-1};
            if (band > 0) {
                CEZIEH();
                (void)LGZ_LOE(band);  // the rubber band goes: nothing stored
            }
            // Both codes end the picks on this alignment, but only kBack also ends the outer loop;
            // kOther returns to the choice of alignment.
            if (kind == 1 && (code == kOther || code == kBack)) {
                done = code == kBack;
                break;
            }
            if (kind == 1 && code == kSection) {
                behind_windows([] { CADAUS(); });
                continue;
            }
            if (kind == 1 && code == kDraw) {
                if (zei_men != nullptr)
                    behind_windows([zei_men] {
                        int16_t status = 0;
                        zei_men(int16_t{0}, status);
                    });
                continue;
            }
            if (kind != 0 || got < 0 || h <= 0) continue;
            const double s = velk::get_f64(&block[20]), fe = velk::get_f64(&block[28]), fn = velk::get_f64(&block[36]);
            const double radius = velk::get_f64(&block[44]), bearing = velk::get_f64(&block[60]);
            Rec a{}, b{}, before{};
            int16_t count = 0;
            bool found = false, has_before = false;
            // Here count receives the number of main points. Fewer than two leave the loop without
            // an element, and the pick ends with a beep.
            if (AX_HPRD(int16_t{4}, h, count, b.data()) == 0) {
                for (int16_t i = 1; i < count; ++i) {
                    // The call takes its index by reference, so it gets a copy and the loop
                    // counter stays untouched.
                    int16_t k = i;
                    if (i > 1) {
                        before = a;
                        has_before = true;
                    }
                    if (AX_HPRD(int16_t{0}, h, k, a.data()) != 0) break;
                    k = static_cast<int16_t>(i + 1);
                    if (AX_HPRD(int16_t{0}, h, k, b.data()) != 0) break;
                    // A station exactly on a main point belongs to the element beginning there,
                    // except at the end, where the last element takes it. With main points at 0,
                    // 100 and 250, station 100 gives the second element and so does 250.
                    if (f64(b, 8) > s || i + 1 == count) {
                        found = true;
                        break;
                    }
                }
            }
            if (!found) {
                BEEP();
                continue;
            }
            // Applies from the second pick on, when the box is already open. It moves if it covers
            // the start, the picked point or the end of the element.
            if (box > 0 && area != nullptr && box_pick > 0) {
                double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
                if (area(int16_t{0}, box_pick, e1, n1, e2, n2) >= 0 &&
                    (in_box(f64(a, 32), f64(a, 40), e1, n1, e2, n2) || in_box(fe, fn, e1, n1, e2, n2) ||
                     in_box(f64(b, 32), f64(b, 40), e1, n1, e2, n2)))
                    move_box(box);
            }
            // The old handle is passed in and replaced only by a valid new one, so after a failure
            // the earlier highlight can still be deleted.
            if (const int16_t e = KON_ACHSB(element, number, offset, f64(a, 8), f64(b, 8)); e > 0) element = e;
            if (const int16_t m = KON_KREUZ(marker, uint8_t{0}, fe, fn); m > 0) marker = m;
            const int t = std::abs(static_cast<int>(type_of(a)));
            // Bearing to angle counterclockwise from east, brought between -pi and pi: bearing 6.0
            // gives -4.429 and then 1.854.
            double pick_dir = kPi / 2 - bearing;
            if (pick_dir > kPi) pick_dir -= 2 * kPi;
            if (pick_dir < -kPi) pick_dir += 2 * kPi;
            // The record at b describes the element that begins there, so a straight or an arc
            // must take its end radius from its own record.
            const double end_radius = t <= 1 ? f64(a, 48) : f64(b, 48);
            // A radius of ten million or more at the picked point is shown as 0, as for a
            // straight. The end direction comes from a and not b, since b holds the direction in
            // which the next element leaves.
            const double rows[5][3] = {
                {f64(a, 8), s, f64(b, 8)},
                {f64(a, 48), std::fabs(radius) >= 10000000.0 ? 0.0 : radius, end_radius},
                {f64(a, 32), fe, f64(b, 32)},
                {f64(a, 40), fn, f64(b, 40)},
                {WNK_AUSA(f64(a, 76)), WNK_AUSA(pick_dir), WNK_AUSA(f64(a, 84))},
            };
            // Opened at the first pick that finds an element, then kept and refilled for the later
            // ones.
            if (box == 0) {
                box = SWIND(int16_t{3993}, int16_t{3000}, int16_t{9}, int16_t{60}, int16_t{0}, int16_t{1});
                if (box > 0 && pick_object != nullptr) box_pick = pick_object(int16_t{3}, int16_t{0});
            }
            const int16_t text = railway ? int16_t{8253} : int16_t{8252};
            // The values must be supplied in the order in which the text uses them: number, type,
            // length or parameter, shift, then the table row by row.
            PTV_EIN(text);
            PTV_ATTR(int16_t{1}, int16_t{27}, int16_t{0});  // the values in the value colour
            PTVI2(number);
            char name[14];
            int16_t len = 0;
            ELTYP(int16_t{1}, type_of(a), name, 14, len);
            PTVTXT(name, 14, len > 0 ? len : int16_t{1});
            // The parameter carries the type as a multiple of 10000 above type 2, which is taken
            // off for display: type 3 with -10250 shows 250. Railway use and elements without a
            // parameter show the length instead.
            double p = velk::get_f64(&block[52]);
            // A negative type code is the same type turning left.
            const double shown = railway ? f64(a, 24) : p == 0 ? f64(a, 24) : std::fabs(p) - (t - 2) * 10000.0;
            PTVR8(shown);
            PTVR8(shift(a, b, has_before ? &before : nullptr));
            for (const auto& row : rows)
                for (double v : row) PTVR8(v);
            if (box > 0) PTV_TEXT(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{-1});
            PTV_ATTR(int16_t{1}, int16_t{0}, int16_t{0});
        }
        // The box was opened last and so is closed first, before the text and the menu are put
        // back.
        if (box > 0) RWIND();
        CATEXR();
        CMENUR();
        if (element > 0) KON_LOSCH(int16_t{1}, element);
        if (marker > 0) KON_LOSCH(int16_t{1}, marker);
        if (axis > 0) KON_LOSCH(int16_t{1}, axis);
        if (h > 0) (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
    }
    // Both kBack and the early breaks arrive here, so the input window, the contour group and the
    // help number are restored on each of these ways out.
    RWIND();
    KON_LOSCH(int16_t{2}, group);
    KON_GRUPP(previous_group);
    IHILFE(help);
}
