// Distance measuring: between two points (distance and direction), and of
// points against an alignment or parallel (station and perpendicular
// distance). Both repeat until the user goes back.
#include <array>
#include <cmath>
#include <cstdio>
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
#include "velk/angles.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/ptv.h"
#include "velk/valueedit.h"

namespace alndraw {
namespace {

// The kinds of answer GET_KOR hands back in its status. point_input.cpp defines the same four
// values, so the two sets must stay equal.
constexpr int16_t kPoint = 0, kMenu = 1, kOptions = 2, kTyped = 3;
constexpr int16_t kBack = 9999, kSection = 10000;

// Four decimals when PRFLAG(2) is set, otherwise three. Field widths such as dec + 7 are derived
// from it, and MSK2R8 makes the same choice for its input fields.
int16_t decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

// Builds the ten-byte record GET_KOR works on: bytes 0 to 5 hold the accepted letters, byte 6 the
// default letter, bytes 7 and 8 receive the position of the colon and byte 9 the letter typed. A
// fresh one is made for each input, so byte 9 is blank unless a letter was reported.
std::array<uint8_t, 10> letters() {
    std::array<uint8_t, 10> r{};
    r.fill(' ');
    std::memcpy(r.data(), "#K:", 3);
    // With '#' as default, typed text that begins with none of the listed letters is taken as a
    // point number.
    r[6] = '#';
    return r;
}

using LpdSta = alnbase::bound::LpdSta;
using PkfMsk = alnbase::bound::Pkfmsk;
using PkfKsu = alnbase::bound::Pkfksu;
using PktRdi = alnbase::bound::Pktrdi;

// Looks a routine up by library and routine number. Callers test the result for null before using
// it.
template <class F>
F bind(int16_t library, int16_t routine) {
    return needsymb_routine<F>(NEEDSYMB(int16_t{0}, library, routine));
}

void message_number(int16_t text, int16_t number) {
    // Eight bytes are enough for any int16_t: "-32768" takes six characters and the terminator.
    char t[8];
    const int len = std::snprintf(t, sizeof t, "%d", number);
    GCFEHL(text, t, len, static_cast<int16_t>(len));
}

}  // namespace
}  // namespace alndraw

using namespace alndraw;

// Shows two points with the distance and direction between them. The distance is taken from the
// caller as it is; zero stands for "no second point yet" and leaves the direction at 0, which also
// avoids a division by zero. For 3 east and 4 north with distance 5 the angle is atan2(0.8, 0.6),
// about 0.927 radians from the east axis, before WNK_AUSA turns it into the displayed value.
void AB_ERGMSK(const double& e1, const double& n1, const double& e2, const double& n2, const double& distance) {
    double direction = 0;
    if (distance != 0) direction = WNK_AUSA(std::atan2((n2 - n1) / distance, (e2 - e1) / distance));
    SCLR();
    if (open_mask_here(int16_t{8090}) != 0) {
        BEEP();
        return;
    }
    int16_t mode = 0, a1 = 0, a2 = 0, exit_code = 0;
    EDSET(mode, a1, a2);
    const int16_t dec = decimals();
    // The order is that of the mask's fields 1 to 6, and widths must follow it index by index. The
    // copies also keep the field routine away from the caller's constants.
    double values[] = {e1, n1, e2, n2, distance, direction};
    const int16_t widths[] = {12, 12, 12, 12, static_cast<int16_t>(dec + 7), 10};
    // The direction, index 5, gets one decimal more than the lengths: 4 or 5 instead of 3 or 4.
    for (int16_t i = 0; i < 6; ++i)
        DEDIT(static_cast<int16_t>(i + 1), int16_t{-1}, int16_t{-2}, values[i], widths[i],
              static_cast<int16_t>(i == 5 ? dec + 1 : dec), exit_code);
    char unit[8];
    int16_t len = angle_unit(unit);
    if (len == 0) len = 1;
    EDIT(int16_t{7}, int16_t{-1}, int16_t{-2}, unit, len, len, exit_code);
    MASKER();
}

// Measures pairs of points until Back is chosen. The marks go into a construction group of their
// own, so one deletion removes them without touching what the caller had drawn.
void AB_PK_PK() {
    const int16_t help = IHILFE(int16_t{0});
    // Switches to a free group number and keeps the one that was active. Later KON_GRUPP(previous)
    // switches back and at the same time yields the measuring group, which KON_LOSCH then deletes.
    const int16_t previous = KON_GRUPP(KON_FRGRNR());
    // Without the menu level, the group and help number already changed have to be put back here;
    // CMENUR is not due, since new_level leaves no level open when it fails.
    if (!new_level(int16_t{8091})) {
        KON_LOSCH(int16_t{2}, KON_GRUPP(previous));
        IHILFE(help);
        return;
    }
    CMENUF();
    double e1 = 0, n1 = 0, e2 = 0, n2 = 0, distance = 0;
    // GET_KOR takes code and last by reference, so the input kind used for one point is also the
    // one offered for the next. The first is 30, picking an existing point.
    int16_t code = 30, last = 30, measurements = 0, m1 = 0, m2 = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        ++measurements;
        // The values outlive a round, so the mask still shows the previous result while the next
        // first point is asked for.
        AB_ERGMSK(e1, n1, e2, n2, distance);
        bool leave = false;
        // The counter moves on only after an accepted point; a continue asks for the same point
        // again.
        for (int which = 1; which <= 2 && !leave;) {
            CATEXT(which == 1 ? int16_t{8092} : int16_t{8093}, int16_t{0});
            // The second point's band is anchored at the first point, which is why e1 and n1 must
            // be set before this call.
            const int16_t band = which == 1 ? LGZ_KORD(int16_t{0}, int16_t{0}, int16_t{0}, 0.0, 0.0)
                                            : LGZ_KORD(int16_t{2}, int16_t{4}, int16_t{0}, e1, n1);
            if (band > 0) CAZ_NOBJ(kSection, band);
            auto r = letters();
            double e = 0, n = 0;
            int16_t status = 0;
            // Mode 0 leaves number mode off, so GET_KOR itself looks up a typed point number. Both
            // '#' and 'K' answers therefore arrive as finished coordinates, and the letter in r
            // needs no check here.
            GET_KOR(int16_t{0}, r.data(), int16_t{0}, e, n, code, last, status);
            // Has to run on each way out of a round, because the next round creates a new band.
            const auto drop_band = [&] {
                if (band > 0) (void)LGZ_LOE(band);  // the rubber band goes: nothing stored
                CEZIEH();
            };
            if (status == kMenu && code == kSection) {
                drop_band();
                CATEXR();
                CADAUS();
                AB_ERGMSK(e1, n1, e2, n2, distance);
                // Without this, GET_KOR would start with 10000 as its input kind. It stored the
                // kind in force in last before reading the menu, so 30 comes back as 30.
                code = last;  // the input kind chosen before goes on
                continue;
            }
            if (status == kMenu && code == kBack) {
                drop_band();
                CATEXR();
                leave = true;
                break;
            }
            if (which == 1) {
                // The old marks are removed only now that a new first point has been accepted, so
                // they stay visible during the prompt. Deleting the group ends it, hence a new one
                // must be started before the next cross is drawn.
                if (measurements > 1) {
                    KON_LOSCH(int16_t{2}, KON_GRUPP(previous));
                    KON_GRUPP(KON_FRGRNR());
                    // The crosses went with the group; their old numbers must not be handed to
                    // KON_KREUZ again. Zero makes it start a new mark.
                    m1 = m2 = 0;
                    // Clears the second point, so the mask shows the new first point with distance
                    // and direction 0.
                    e2 = n2 = distance = 0;
                }
                e1 = e;
                n1 = n;
                m1 = KON_KREUZ(m1, uint8_t{0}, e1, n1);
            } else {
                e2 = e;
                n2 = n;
                m2 = KON_KREUZ(m2, uint8_t{1}, e2, n2);
                // Plane distance: from (100, 200) to (103, 204) it is the root of 9 + 16, which is
                // 5.
                distance = std::sqrt((e2 - e1) * (e2 - e1) + (n2 - n1) * (n2 - n1));
            }
            AB_ERGMSK(e1, n1, e2, n2, distance);
            CATEXR();
            drop_band();
            ++which;
        }
        if (leave) break;
    }
    CMENUR();
    SCLR();
    // Returns to the caller's group and deletes the last measurement's marks with the measuring
    // group.
    KON_LOSCH(int16_t{2}, KON_GRUPP(previous));
    IHILFE(help);
}

namespace alndraw {
namespace {

// Asks for the alignment until one with main points opens or none is
// chosen (number 0); its handle, 0 or less when none is open.
int16_t choose_alignment(int16_t& number, float& parallel) {
    int16_t handle = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        int16_t status = 0;
        AWAHL(int16_t{111}, int16_t{30123}, number, parallel, status);
        if (number == 0) break;
        handle = AX_AUF(int16_t{0}, number);
        // An alignment without main points opens but has nothing to measure.
        if (handle > 0 && AX_INFO(int16_t{1}, handle) <= 0) {
            (void)AX_ZU(int16_t{0}, handle);  // opened for reading: nothing to lose
            // Gives this case the same code as the one tested below, so both lead to one message
            // and a new choice.
            handle = -105;
        }
        if (handle == -105) {
            message_number(int16_t{8008}, number);
            // Reset before asking again; otherwise choosing nothing next time would return the old
            // -105 instead of 0.
            handle = 0;
            continue;
        }
        if (handle <= 0) message_number(int16_t{8083}, number);
        break;
    }
    return handle;
}

// The result mask of one measured point: station and offset on the
// alignment, the point's number (when it has one) and coordinates.
void show_foot(int16_t number, double s, double off, double e, double n, char* point_number, int16_t dec) {
    const bool numbered = point_number != nullptr;
    if (open_mask_here(numbered ? int16_t{8088} : int16_t{8087}) != 0) return;
    int16_t mode = 0, a1 = 2, a2 = 3, exit_code = 0;
    EDSET(mode, a1, a2);
    // Local copies, so nothing the field routines do to their arguments can reach the values the
    // caller goes on with.
    int16_t shown_number = number;
    IEDIT(int16_t{1}, int16_t{-1}, int16_t{-1}, shown_number, int16_t{3}, exit_code);
    double station = s, offset = off, pe = e, pn = n;
    DEDIT(int16_t{2}, int16_t{-1}, int16_t{-1}, station, int16_t{12}, dec, exit_code);
    DEDIT(int16_t{3}, int16_t{-1}, int16_t{-1}, offset, static_cast<int16_t>(dec + 7), dec, exit_code);
    // The mask with a point number has one field more: the number is field 4 and the coordinates 5
    // and 6. Without it the coordinates move up to 4 and 5.
    int16_t field = 4;
    if (numbered) EDIT(field++, int16_t{-1}, int16_t{-1}, point_number, 16, int16_t{16}, exit_code);
    DEDIT(field++, int16_t{-1}, int16_t{-1}, pe, int16_t{12}, dec, exit_code);
    DEDIT(field, int16_t{-1}, int16_t{-1}, pn, int16_t{12}, dec, exit_code);
    MASKER();
}

}  // namespace
}  // namespace alndraw

// Measures points against one chosen alignment or parallel. Window, help number and alignment
// handle are released at the end on each path that got past opening the window; the menu level and
// prompt are released inside, where they were opened.
void AB_AX_PK() {
    const auto lpd_sta = bind<LpdSta>(int16_t{2}, int16_t{8});
    const auto pkfmsk = bind<PkfMsk>(int16_t{3}, int16_t{14});
    const auto pkfksu = bind<PkfKsu>(int16_t{3}, int16_t{6});
    const auto pktrdi = bind<PktRdi>(int16_t{3}, int16_t{10});
    const int16_t dec = decimals();
    // A window that did not open (a full stack) is not closed.
    if (CEDFEN(int16_t{0}) < 0) {
        BEEP();
        return;
    }
    const int16_t help = IHILFE(int16_t{8080});
    int16_t number = 0;
    float parallel = 0.0f;
    const int16_t handle = choose_alignment(number, parallel);
    double start = 0, end = 0;
    int16_t st = 0;
    // Only the status matters here. A nonzero one gives a message and skips the measuring, but the
    // clean-up at the end still runs.
    if (number != 0) ACHSAE(number, start, end, st);
    if (number != 0 && st != 0) GCFEHL(int16_t{8084}, " ", 1, int16_t{0});
    if (number != 0 && st == 0) {
        // The alignment is drawn as a construction element for the time of the measuring, so a
        // failed menu level must remove it again.
        const int16_t element = KON_ACHS(int16_t{0}, number, parallel);
        if (!new_level(int16_t{8082})) {
            if (element > 0) KON_LOSCH(int16_t{1}, element);
        } else {
            CMENUF();
            CATEXT(int16_t{8081}, int16_t{0});
            int16_t code = 30, last = 30, point_mark = 0, foot_mark = 0;
            // The alignment's mask is shown at the start and after the view
            // section; between points the window keeps the last result.
            bool alignment_mask = true;
            for (int guard = 0; guard < 100000; ++guard) {
                if (alignment_mask && parallel != 0.0f)
                    IAXABMSK(int16_t{3}, number, parallel);
                else if (alignment_mask)
                    IAXMSK(int16_t{3}, number);
                alignment_mask = false;
                const int16_t band = LGZ_AXAB(int16_t{0}, int16_t{0}, number, static_cast<double>(parallel), 0.0);
                if (band > 0) CAZ_NOBJ(kSection, band);
                auto r = letters();
                double e = 0, n = 0;
                int16_t status = 0;
                do {
                    // Mode 10 has the tens digit 1, which switches GET_KOR to number mode: a typed
                    // '#' comes back with the number still unread, and a picked existing point
                    // comes back as the click position. Both are resolved below.
                    GET_KOR(int16_t{10}, r.data(), int16_t{0}, e, n, code, last, status);
                } while (status == kOptions);
                char point_number[16];
                // Point numbers are 16 characters filled with blanks and have no terminator, so
                // the length always travels separately.
                std::memset(point_number, ' ', sizeof point_number);
                bool numbered = false;
                const auto drop_band = [&] {
                    if (band > 0) (void)LGZ_LOE(band);  // the rubber band goes: nothing stored
                    CEZIEH();
                };
                if (status == kMenu) {
                    drop_band();
                    if (code == kSection) {
                        CADAUS();
                        alignment_mask = true;
                        code = last;  // the input kind chosen before goes on
                        continue;
                    }
                    if (code == kBack) {
                        // Back takes away the drawn alignment and both crosses; another menu code
                        // leaves the loop without this step.
                        KON_LOSCH(int16_t{1}, element);
                        if (point_mark > 0) KON_LOSCH(int16_t{1}, point_mark);
                        if (foot_mark > 0) KON_LOSCH(int16_t{1}, foot_mark);
                    }
                    break;
                }
                if (status == kTyped) {
                    if (r[9] == '#') {
                        // The letter has been consumed by GET_KOR; the number itself is still in
                        // the input line and is read here.
                        const int16_t len = CEINC(point_number, 16, int16_t{16});
                        int32_t index = 0;
                        double h = 0;
                        // The status starts as a failure, so an empty number or an unbound pktrdi
                        // ends in the same message as an unknown point.
                        int16_t attributes[14] = {}, rs = 1;
                        char remark[12];
                        if (pktrdi != nullptr && len > 0)
                            pktrdi(int16_t{0}, index, point_number, 16, e, n, h, attributes, remark, 12, rs);
                        if (rs != 0) {
                            const std::string t(point_number, static_cast<size_t>(len > 0 ? len : 0));
                            GCFEHL(int16_t{8009}, t.empty() ? " " : t.data(),
                                   static_cast<int32_t>(t.empty() ? 1 : t.size()), static_cast<int16_t>(t.size()));
                            drop_band();
                            continue;
                        }
                        numbered = true;
                    } else if (r[9] != 'K') {
                        GCFEHL(int16_t{8010}, " ", 1, int16_t{0});
                        drop_band();
                        continue;
                    }
                }
                std::array<uint8_t, 78> block{};
                double s0 = 0;
                // The station is read from the band's record, so this must come before the band is
                // dropped. It becomes the starting value of s for ANRECH; without a band that
                // value is 0.
                if (band > 0 && LGZ_GETP(int16_t{0}, band, block.data()) >= 0) s0 = velk::get_f64(&block[20]);
                drop_band();
                // A picked existing point comes back as the cursor position: the
                // point is the one within the pick's reach, and station and
                // offset are those of the point, not of the click.
                if (status == kPoint && code == 30) {
                    int16_t state = 0, ls = 0;
                    uint8_t flags[2] = {0, 0};
                    if (lpd_sta != nullptr) lpd_sta(int16_t{0}, int16_t{0}, state, flags, ls);
                    if (lpd_sta == nullptr || (state & 7) == 0) {
                        BEEP();
                    } else if (pkfmsk != nullptr && pkfksu != nullptr) {
                        pkfmsk(int16_t{1}, int16_t{1});
                        // The same reach as in GET_KOR's own search, around the same click, so
                        // that the search finds the point the user confirmed there.
                        float radius = static_cast<float>(pixels(kPickPixels));
                        // GET_KOR reports a pick among all points by setting last to 1001; the
                        // filter must match the one used for that pick.
                        int32_t index = pkfksu(e, n, radius, last == 1001 ? int16_t{0} : int16_t{8});
                        if (index <= 0) {
                            GCFEHL(int16_t{8086}, " ", 1, int16_t{0});
                            continue;
                        }
                        double pe = 0, pn = 0, h = 0;
                        int16_t attributes[14] = {}, ps = 1;
                        char remark[12];
                        if (pktrdi != nullptr)
                            pktrdi(int16_t{4}, index, point_number, 16, pe, pn, h, attributes, remark, 12, ps);
                        // The point's coordinates replace the click only if the read succeeded.
                        // Otherwise the click is measured and shown without a number.
                        numbered = ps == 0;
                        if (numbered) e = pe, n = pn;
                    }
                }
                double s = s0, fe = 0, fn = 0, rr = 0, p = 0, d = 0, off = 0;
                int16_t rs = 0;
                ANRECH(int16_t{1}, int16_t{50}, 1.0e30, e, n, number, static_cast<double>(parallel), s, fe, fn, rr, p,
                       d, off, rs);
                // Results 0 to 2 are accepted. Above that there is no foot point to show, and the
                // earlier result and crosses stay.
                if (rs > 2) {
                    GCFEHL(int16_t{8085}, " ", 1, int16_t{0});
                    continue;
                }
                SCLR();
                show_foot(number, s, off, e, n, numbered ? point_number : nullptr, dec);
                // Passing the previous number back lets the cross move instead of adding one per
                // measurement. The point and its foot use different cross types.
                point_mark = KON_KREUZ(point_mark, uint8_t{0}, e, n);
                foot_mark = KON_KREUZ(foot_mark, uint8_t{1}, fe, fn);
                // GET_KOR acts on these kinds as soon as it is called: 20 would open the
                // coordinate mask again at once, and 50 to 70 would restart a construction.
                // Picking kinds such as 42 are kept for the next point.
                if (code == 20 || code >= 50) code = 30;
            }
            CATEXR();
            CMENUR();
        }
    }
    if (handle > 0) (void)AX_ZU(int16_t{0}, handle);  // opened for reading: nothing to lose
    RWIND();
    IHILFE(help);
}
