// Point constructions of the point input: a small point at a station and a
// perpendicular distance from an alignment, an orthogonal point from a base
// line, abscissa and ordinate, and a polar point from a station point,
// direction and distance. Each asks its points through the point input
// again (so they nest, within limits), draws into a construction group of
// its own and asks for confirmation of the result.
#include <array>
#include <cmath>
#include <cstring>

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
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "velk/valueedit.h"
#include "weiche/fitting.h"

namespace alndraw {
namespace {

// Leads the user step by step to a constructed point and hands back its coordinates or the menu
// code that ended the input. The steps run through ask, which returns a point, a typed value or a
// menu code; AXZ_KLPKT also passes a 114-byte record through STA_WAHL and AXZ_AXAB, which moves
// its east and north at 32 and 40. Windows, menu levels and prompt texts are stacked, so a way out
// has to take back what was opened so far. Nesting and Group do their part of this in their
// destructors.
constexpr int16_t kPoint = 0, kMenu = 1, kOptions = 2, kTyped = 3;
constexpr int16_t kBack = 9999, kSection = 10000, kCancelAnswer = 9;
constexpr int kRecLen = 114;
// Length of the helper rays that stand for an endless line; it does not limit an abscissa or a
// distance.
constexpr double kRay = 10000;

// A counter for each construction, so an orthogonal point inside a polar one does not use up the
// polar limit.
int16_t g_small = 0, g_axab = 0, g_ortho = 0, g_polar = 0;

double f64(const void* r, int at) { return velk::get_f64(static_cast<const uint8_t*>(r) + at); }
void put(void* r, int at, double v) { velk::put_f64(static_cast<uint8_t*>(r) + at, v); }
int16_t decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

// Raises a nesting counter for the life of a call.
struct Nesting {
    int16_t& counter;
    // A call that is then refused is counted too; the destructor takes the count back on every
    // return.
    explicit Nesting(int16_t& c) : counter(c) { ++counter; }
    ~Nesting() { --counter; }
    // The counter already includes the current call: with limit 2, the third nested call finds 3
    // and is refused with a message.
    bool too_deep(int limit, const char* shown) const {
        if (counter <= limit) return false;
        GCFEHL(int16_t{8130}, shown, 1, int16_t{1});
        return true;
    }
};

void unit_text() {
    char unit[8];
    const int16_t len = angle_unit(unit);
    PTVTXT(unit, 8, len > 0 ? len : int16_t{1});
}

// Shows the prepared text for confirmation: taken, asked again from the
// first step ("Abbruch"), or a box that could not be shown, which is no
// confirmation: the construction then ends as left.
enum class Confirm { kTaken, kAgain, kNotShown };
Confirm confirmed(int16_t position) {
    CATEXT(int16_t{8134}, int16_t{0});
    CAM_ANZEIG(int16_t{10});
    const char none[1] = {'\0'};
    const int16_t answer = MLD_ALLG(int16_t{261}, position, int16_t{-1}, none, 1, int16_t{0}, int16_t{-1}, int16_t{0});
    CAM_ANZEIG(int16_t{0});
    CATEXR();
    if (answer == kCancelAnswer) return Confirm::kAgain;
    // "No" takes the point as well as "yes"; only the cancel answer asks again.
    return velk::msgbox::said_yes(answer) || answer == velk::msgbox::kResultNo ? Confirm::kTaken : Confirm::kNotShown;
}

// One step of a construction: a point asked through the point input with a
// rubber band made by `band`, again while the options list is used.
struct Step {
    int16_t status = 0;
    // For a typed answer this tells how to read it. With 'A', 'F' or 'W' the number itself is in
    // east; other letters leave a position in east and north.
    char letter = ' ';
    double east = 0, north = 0;
};

// `section` runs after the view-section dialogue, with the code and the
// input code that was in force when the dialogue was chosen. `points_only`:
// the orthogonal and polar constructions, which take no menu item but
// "zurück".
template <class Band, class Section>
Step ask(int16_t& code, const char* letters, char default_letter, Band band, Section section,
         bool points_only = false) {
    Step s;
    for (int guard = 0; guard < 1000; ++guard) {
        // The letters stand at the front, the default letter at 6, and the letter of the answer
        // comes back at 9. The letters must therefore not reach beyond the first six places.
        std::array<uint8_t, 10> r{};
        r.fill(' ');
        std::memcpy(r.data(), letters, std::strlen(letters));
        r[6] = static_cast<uint8_t>(default_letter);
        // Made anew in each round, because the band is removed as soon as the input returns. A
        // handle of 0 or less means there is none.
        const int16_t handle = band();
        if (handle > 0) CAZ_NOBJ(kSection, handle);
        int16_t last = code;
        do {
            // While the options list is used, the same request and the same rubber band stay in
            // force.
            GET_KOR(int16_t{0}, r.data(), int16_t{0}, s.east, s.north, code, last, s.status);
        } while (s.status == kOptions);
        if (handle > 0) {
            CEZIEH();
            (void)LGZ_LOE(handle);  // the rubber band goes: nothing stored
        }
        s.letter = static_cast<char>(r[9]);
        if (s.status == kMenu && code == kSection) {
            CADAUS();
            code = last;  // the input kind chosen before goes on
            section(code, last);
            continue;
        }
        if (points_only && s.status == kMenu && code != kBack) {
            // A menu item a construction that asks only points does not take
            // is passed over, never taken as a point: the point is asked again.
            code = last;
            continue;
        }
        return s;
    }
    // Running out of rounds ends like "zurück", so callers need no extra case for it.
    s.status = kMenu;
    code = kBack;
    return s;
}

template <class Band>
Step ask(int16_t& code, const char* letters, char default_letter, Band band) {
    // The section function is empty, as `ask` has already put the input code back.
    return ask(
        code, letters, default_letter, band, [](int16_t&, int16_t) {}, true);
}

void mark(int16_t& element, double e, double n, bool final_point) {
    const int16_t m = KON_GPKT(element, int16_t{3}, int8_t{16}, final_point ? uint8_t{1} : uint8_t{0}, e, n);
    // The old number is kept if nothing was drawn.
    if (m > 0) element = m;
}

// A ray or line with the construction attributes -1 and 1.
int16_t ray(double e1, double n1, double e2, double n2) {
    int16_t w0 = 0, s0 = 0, w = -1, style = 1;
    // The attributes in force are read first and set again after the line, so that lines drawn
    // later look as before.
    KON_GRATTR(int16_t{0}, w0, s0);
    KON_GRATTR(int16_t{1}, w, style);
    const int16_t h = KON_GLINIE(int16_t{0}, e1, n1, e2, n2);
    KON_GRATTR(int16_t{1}, w0, s0);
    return h;
}

void drop(int16_t& element) {
    if (element > 0) KON_LOSCH(int16_t{1}, element);
    // Set to 0 so that a second call does not delete a number that may have been given out again.
    element = 0;
}

// A construction group of its own unless the caller keeps its group. The
// caller's group is put back only when this one was made current: a
// construction left before that never touched it (and 0 is a group too).
struct Group {
    bool own, current = false;
    int16_t group = 0, previous = 0;
    explicit Group(bool own_group) : own(own_group) {
        // The number is reserved at once, but the group becomes current only in make_current.
        if (own) group = KON_FRGRNR();
    }
    void make_current() {
        // A repeated call must do nothing: it would store this group as its own predecessor, and
        // the caller's group would be lost.
        if (!own || current) return;
        previous = KON_GRUPP(group);
        current = true;
    }
    void clear() const {
        // Empties the group between rounds and leaves it current, so the next round can draw into
        // it.
        if (own) KON_LOSCH(int16_t{2}, group);
    }
    ~Group() {
        if (!own) return;
        // The drawing of the construction goes on every way out; what is to last must be drawn
        // after this object has ended.
        KON_LOSCH(int16_t{2}, group);
        if (current) KON_GRUPP(previous);
    }
};

void fill_small_point(int16_t number, float distance, const uint8_t* rec, double foot_distance) {
    const bool railway = PRFLAG(int16_t{2}) != 0;
    PTVEIN(railway ? int16_t{8176} : int16_t{8175});
    PTV_EIN(railway ? int16_t{8176} : int16_t{8175});
    PTVI2(number);
    PTVR8(static_cast<double>(distance));
    char type[14];
    int16_t len = 0;
    ELTYP(int16_t{1}, velk::get_i16(rec), type, 14, len);
    PTVTXT(type, 14, len > 0 ? len : int16_t{1});
    PTVR8(f64(rec, 8));
    PTVR8(f64(rec, 48));
    char labels[18];
    std::memset(labels, ' ', sizeof labels);
    PTX_LESB(int16_t{8177}, int16_t{0}, labels, int16_t{18});
    const int t = std::abs(static_cast<int>(velk::get_i16(rec)));
    // The value shown is the parameter at 64 for type 2 outside the railway case. Otherwise it is
    // the element length, so limits 100 and 180 give 80; if VONAST reports more than 2, the
    // absolute value at 64 stays.
    double value = std::fabs(f64(rec, 64));
    bool parameter = !railway && t == 2;
    if (!parameter) {
        double s1 = 0, s2 = 0, ss = 0;
        int16_t st = 9;
        VONAST(int16_t{0}, number, f64(rec, 32), f64(rec, 40), ss, s1, s2, st);
        if (st <= 2) value = s2 - s1;
    }
    // The labels are two halves of 9 characters, the parameter's first and the length's second.
    PTVTXT(parameter ? labels : labels + 9, 9, int16_t{9});
    PTVR8(value);
    PTVR8(WNK_AUSA(f64(rec, 76)));
    unit_text();
    PTVR8(foot_distance);
    PTVR8(f64(rec, 32));
    PTVR8(f64(rec, 40));
}

}  // namespace

// Meant for a time when no construction is running: a Nesting object still alive would afterwards
// count below 0 and shift the limit.
void reset_constructions() { g_small = g_axab = g_ortho = g_polar = 0; }

}  // namespace alndraw

using namespace alndraw;

// Moves the point in the record sideways from the alignment. Returns 30000 for a point, 30001 for
// a typed distance, and otherwise the menu code with the coordinates left as they were.
int16_t AXZ_AXAB(const int16_t&, const int16_t& prompt_text, const int16_t& menu, const int16_t& number,
                 const float& distance, void* record) {
    Nesting nest(g_axab);
    if (nest.too_deep(3, "3") || record == nullptr) return kBack;
    // Base point and direction are taken out first, because the result is written over the same
    // places in the record.
    const double be = f64(record, 32), bn = f64(record, 40), d = f64(record, 76);
    const double sd = std::sin(d), cd = std::cos(d);
    // A window that did not open (a full stack) is not closed: "zurück".
    if (CEDFEN(int16_t{0}) < 0) {
        BEEP();
        return kBack;
    }
    if (!new_level(menu != 0 ? menu : int16_t{8126})) {
        // Only the window is open at this stage, so only the window is taken back.
        RWIND();
        return kBack;
    }
    CMENUF();
    AXZ_STMSK(int16_t{0}, number, record);
    // Without a prompt of the caller's, the text depends on whether the distance makes this a
    // parallel.
    PTVEIN(prompt_text != 0 ? prompt_text : distance != 0.0f ? int16_t{8173} : int16_t{8172});
    PTVI2(number);
    CATEXT(int16_t{-1}, int16_t{0});
    int16_t code = 10, result = kBack;
    // The section dialogue takes the input window: the station mask comes
    // back, and the input goes on as it was.
    const Step s = ask(
        code, "A#K:", 'A', [&] { return LGZ_ORTH(int16_t{1}, be, bn, sd, cd, be, bn); },
        [&](int16_t& c, int16_t before) {
            c = before;
            AXZ_STMSK(int16_t{0}, number, record);
        });
    double o = 0;
    bool have = false;
    if (s.status == kPoint || (s.status == kTyped && s.letter != 'A')) {
        // Only the part across the direction counts, positive to the right. With direction 0
        // (east), a point 5 north of the base gives o = -5, and the line below puts it back at bn
        // + 5.
        o = (s.east - be) * sd - (s.north - bn) * cd;
        have = true;
        result = 30000;
    } else if (s.status == kTyped) {
        // After 'A', east holds the typed distance and no coordinate.
        o = s.east;
        have = true;
        result = 30001;
    } else {
        result = code;
    }
    if (have) {
        SCLR();
        put(record, 32, be + sd * o);
        put(record, 40, bn - cd * o);
    }
    CATEXR();
    CMENUR();
    RWIND();
    return result;
}

// Bit 32768 keeps the caller's group, 512 delays the own group until a station is chosen, 1024
// takes number and distance as given, and 4096 leaves out the perpendicular step. Returns 0 for a
// confirmed point, otherwise the menu code or "zurück".
int16_t AXZ_KLPKT(const int16_t& mode, const int16_t& prompt_text, const int16_t&, const int16_t& station_prompt,
                  const int16_t& station_menu, const int16_t& spare_cell, const int16_t& difference_menu,
                  const int16_t& distance_prompt, const int16_t& distance_menu, int16_t& number, float& distance,
                  void* record) {
    Nesting nest(g_small);
    const int16_t help = IHILFE(int16_t{8174});
    Group group((mode & 32768) == 0);
    if ((mode & 512) == 0) group.make_current();
    int16_t result = kBack;
    if (!nest.too_deep(3, "3")) {
        std::array<uint8_t, kRecLen> rec{};
        for (int guard = 0; guard < 1000; ++guard) {
            CEZIEH();
            if ((mode & 1024) == 0) {
                int16_t status = 0;
                AWAHL(int16_t{10111}, prompt_text, number, distance, status);
                if (status != 0 || number == 0) break;
            }
            int16_t spare = spare_cell;
            // Two bits are passed on, one under another value: 2048 here becomes 1024 for
            // STA_WAHL.
            const int16_t station_mode =
                static_cast<int16_t>(((mode & 256) != 0 ? 256 : 0) | ((mode & 2048) != 0 ? 1024 : 0));
            const int16_t chosen = STA_WAHL(station_mode, station_prompt, station_menu, spare, difference_menu, number,
                                            distance, rec.data());
            if (chosen == kBack) break;
            // Anything but 30000 is a menu code; it goes to the caller with the record as far as
            // it is filled.
            if (chosen != 30000) {
                result = chosen;
                if (record != nullptr) std::memcpy(record, rec.data(), kRecLen);
                break;
            }
            group.make_current();
            int16_t station_mark = 0, final_mark = 0;
            mark(station_mark, f64(rec.data(), 32), f64(rec.data(), 40), false);
            if ((mode & 4096) == 0) {
                // On success the record no longer holds the station point but the point beside it,
                // so the station mark had to be drawn before.
                const int16_t d = AXZ_AXAB(int16_t{0}, distance_prompt, distance_menu, number, distance, rec.data());
                if (d == kBack) break;
                if (d < 30000) {
                    // The station point as far as it was filled.
                    result = d;
                    if (record != nullptr) std::memcpy(record, rec.data(), kRecLen);
                    break;
                }
                mark(final_mark, f64(rec.data(), 32), f64(rec.data(), 40), true);
            }
            // Stays 0 in the text if the alignment cannot be opened.
            double foot = 0;
            if (AX_AUF(int16_t{0}, number) > 0) {
                double s = 0, fe = 0, fn = 0, r = 0, p = 0, dd = 0;
                int16_t st = 0;
                ANRECH(int16_t{1}, int16_t{50}, 1.0e30, f64(rec.data(), 32), f64(rec.data(), 40), number,
                       static_cast<double>(distance), s, fe, fn, r, p, dd, foot, st);
                (void)AX_ZU(int16_t{1}, number);  // opened for reading: nothing to lose
            }
            // Must come directly before confirmed, which shows whatever text has been prepared.
            fill_small_point(number, distance, rec.data(), foot);
            const Confirm c = confirmed(int16_t{3993});
            if (c != Confirm::kTaken) {
                group.clear();
                // Starts over with the choice of the alignment, or with the station if bit 1024 is
                // set.
                if (c == Confirm::kAgain) continue;
                break;
            }
            group.clear();
            if (record != nullptr) std::memcpy(record, rec.data(), kRecLen);
            result = 0;
            break;
        }
    }
    // Reached on every way out, also when the nesting was refused, so the caller's help text comes
    // back.
    IHILFE(help);
    return result;
}

// The function value is 0 in each case; the answer is in code, which stays 0 if no point was
// confirmed.
int32_t AXKP_ZEIG(int16_t& code) {
    code = 0;
    // The input window; without it (a full window stack) the construction
    // is left, and the caller's window stays.
    if (CEDFEN(int16_t{0}) < 0) {
        BEEP();
        return 0;
    }
    std::array<uint8_t, kRecLen> rec{};
    int16_t number = 0;
    float distance = 0.0f;
    const int16_t zero = 0;
    const int16_t r =
        AXZ_KLPKT(int16_t{256}, zero, zero, zero, zero, zero, zero, zero, zero, number, distance, rec.data());
    int16_t point = 0, foot = 0;
    code = 0;
    if (r == 0) {
        const double e = f64(rec.data(), 32), n = f64(rec.data(), 40);
        // AXZ_KLPKT has already removed its own group, so these crosses lie outside it and are
        // deleted one by one below.
        point = KON_KREUZ(int16_t{0}, uint8_t{0}, e, n);
        double s = 0, fe = 0, fn = 0, rr = 0, p = 0, d = 0, off = 0;
        int16_t st = 9;
        ANRECH(int16_t{1}, int16_t{50}, 1.0e30, e, n, number, static_cast<double>(distance), s, fe, fn, rr, p, d, off,
               st);
        // The foot gets a cross only if it was found and does not coincide with the point.
        if (st <= 2 && off != 0) foot = KON_KREUZ(int16_t{0}, uint8_t{1}, fe, fn);
        coordinate_mask(int16_t{8096}, e, n);
        // Points and typed values leave the point on show; a menu code ends it.
        int16_t request[12] = {};
        CAE_INIS(int16_t{0}, request);
        request[7] = -1;
        for (int guard = 0; guard < 100000; ++guard) {
            const int16_t c = CAE_EING(int16_t{0}, request);
            // Codes from 30000 up are points and typed values, which are passed over here.
            if (c < 30000) {
                code = c;
                break;
            }
        }
    }
    if (point > 0) KON_LOSCH(int16_t{1}, point);
    if (foot > 0) KON_LOSCH(int16_t{1}, foot);
    RWIND();
    return 0;
}

void ORTHOMSK(const double& e1, const double& n1, const double& e2, const double& n2, const double& abscissa) {
    SCLR();
    if (open_mask_here(int16_t{8113}) != 0) {
        BEEP();
        return;
    }
    int16_t mode = 0, a1 = 0, a2 = 0, exit_code = 0;
    EDSET(mode, a1, a2);
    const int16_t dec = decimals();
    // The last field, the ordinate, is always shown as 0, since it is asked only after the mask is
    // drawn.
    double values[] = {e1, n1, e2, n2, abscissa, 0.0};
    for (int16_t i = 0; i < 6; ++i)
        DEDIT(static_cast<int16_t>(i + 1), int16_t{-1}, int16_t{-1}, values[i], static_cast<int16_t>(i < 4 ? 12 : 10),
              dec, exit_code);
    MASKER();
}

void POLARMSK(const double& east, const double& north, const double& direction) {
    SCLR();
    if (open_mask_here(int16_t{8163}) != 0) {
        BEEP();
        return;
    }
    int16_t mode = 0, a1 = 0, a2 = 0, exit_code = 0;
    EDSET(mode, a1, a2);
    const int16_t dec = decimals();
    double e = east, n = north, w = WNK_AUSA(direction), zero = 0;
    DEDIT(int16_t{1}, int16_t{-1}, int16_t{-1}, e, int16_t{12}, dec, exit_code);
    DEDIT(int16_t{2}, int16_t{-1}, int16_t{-1}, n, int16_t{12}, dec, exit_code);
    // The angle gets one decimal more than the lengths: four when they have three.
    DEDIT(int16_t{3}, int16_t{-1}, int16_t{-1}, w, static_cast<int16_t>(dec + 6), static_cast<int16_t>(dec + 1),
          exit_code);
    DEDIT(int16_t{4}, int16_t{-1}, int16_t{-1}, zero, int16_t{10}, dec, exit_code);
    MASKER();
}

// East and north are written only after confirmation. Every other way out sets status to the menu
// and code to "zurück".
void AXZ_ORTHO(const int16_t& mode, double& east, double& north, int16_t& code, int16_t& status) {
    Nesting nest(g_ortho);
    if (nest.too_deep(2, "2")) {
        status = kMenu;
        code = kBack;
        return;
    }
    // A window that did not open (a full stack) is not closed: "zurück".
    if (CEDFEN(int16_t{0}) < 0) {
        BEEP();
        status = kMenu;
        code = kBack;
        return;
    }
    const int16_t help = IHILFE(int16_t{8112});
    Group group((mode & 0x8000) == 0);
    bool done = false;
    // A round is one complete construction; a cancelled confirmation starts the next one from the
    // first base point.
    for (int round = 0; round < 1000 && !done; ++round) {
        group.make_current();
        if (!new_level(int16_t{8111})) break;
        CMENUF();
        double e1 = 0, n1 = 0, e2 = 0, n2 = 0, a = 0;
        code = 30;
        CATEXT(int16_t{8115}, int16_t{0});
        ORTHOMSK(e1, n1, e2, n2, a);
        Step s = ask(code, "#K:", '#', [&] { return LGZ_KORD(int16_t{0}, int16_t{0}, int16_t{0}, 0.0, 0.0); });
        CATEXR();
        if (s.status == kMenu && code == kBack) {
            CMENUR();
            break;
        }
        e1 = s.east;
        n1 = s.north;
        int16_t m1 = 0, m2 = 0, mb = 0, mq = 0, base = 0;
        mark(m1, e1, n1, false);
        double length = 0;
        for (int again = 0; again < 1000; ++again) {
            // AXZ_ORTHO leaves 60 in code and AXZ_POLAR 70. If the first point was itself
            // constructed, the next question would otherwise begin with that code.
            if (code >= 50 && code <= 70) code = 30;
            CATEXT(int16_t{8116}, int16_t{0});
            s = ask(code, "#K:", '#', [&] { return LGZ_KORD(int16_t{2}, int16_t{6}, int16_t{0}, e1, n1); });
            CATEXR();
            if (s.status == kMenu && code == kBack) break;
            length = std::hypot(s.east - e1, s.north - n1);
            // Equal points give no direction, and the division by length below would fail.
            if (length == 0) {
                GCFEHL(int16_t{8124}, " ", 1, int16_t{0});
                continue;
            }
            break;
        }
        // The break above left only the inner loop, so "zurück" has to be tested once more.
        if (s.status == kMenu && code == kBack) {
            CMENUR();
            break;
        }
        e2 = s.east;
        n2 = s.north;
        mark(m2, e2, n2, false);
        base = KON_GLINIE(int16_t{0}, e1, n1, e2, n2);
        // Unit vector of the base line; all abscissas and ordinates below are measured with it.
        const double ne = (e2 - e1) / length, nn = (n2 - n1) / length;
        // The rays lengthen the base line at both ends, because the abscissa may lie before its
        // start or beyond its end.
        int16_t forward = ray(e2, n2, e2 + kRay * ne, n2 + kRay * nn);
        int16_t backward = ray(e1, n1, e1 - kRay * ne, n1 - kRay * nn);
        CMENUR();
        // Abscissa.
        if (!new_level(int16_t{8126})) break;
        CMENUF();
        ORTHOMSK(e1, n1, e2, n2, 0.0);
        CATEXT(int16_t{8119}, int16_t{0});
        code = 10;
        double be = e1, bn = n1;
        s = ask(code, "A#KF:", 'A', [&] { return LGZ_ORTH(int16_t{0}, e1, n1, nn, ne, e1, n1); });
        CATEXR();
        if (s.status == kMenu && code == kBack) {
            CMENUR();
            break;
        }
        double t = 0;
        if (s.status == kTyped && s.letter == 'A') {
            t = s.east;
        } else if (s.status == kTyped && s.letter == 'F') {
            // 'F' is a factor of the base length: 0.25 on a base of 20 gives an abscissa of 5.
            t = std::fabs(length) * s.east;
        } else {
            // A position is projected onto the base line; its distance from the line is ignored.
            t = (s.north - n1) * nn + (s.east - e1) * ne;
        }
        be = e1 + t * ne;
        bn = n1 + t * nn;
        a = (be - e1) * ne + (bn - n1) * nn;
        drop(forward);
        drop(backward);
        // With a base of 20, an abscissa of 25 adds a line from the second point to the foot, and
        // -3 adds one from the first. In between, the base is replaced by a line up to the foot
        // and a construction line for the rest.
        if (a > length) {
            KON_GLINIE(int16_t{0}, e2, n2, be, bn);
        } else if (a < 0) {
            KON_GLINIE(int16_t{0}, e1, n1, be, bn);
        } else {
            drop(base);
            KON_GLINIE(int16_t{0}, be, bn, e1, n1);
            ray(be, bn, e2, n2);
        }
        mark(mb, be, bn, false);
        // Ordinate.
        CATEXT(int16_t{8120}, int16_t{0});
        code = 10;
        s = ask(code, "A#KF:", 'A', [&] { return LGZ_ORTH(int16_t{1}, e1, n1, nn, ne, be, bn); });
        CATEXR();
        // The menu level goes right after the last input, so the exits below have only the window
        // left to close.
        CMENUR();
        if (s.status == kMenu && code == kBack) break;
        double o = 0;
        if (s.status == kTyped && s.letter == 'A')
            o = s.east;
        else if (s.status == kTyped && s.letter == 'F')
            o = std::fabs(length) * s.east;
        else
            o = (s.east - be) * nn - (s.north - bn) * ne;
        // A positive ordinate lies to the right of the way from the first to the second point: on
        // a base heading east, o = 4 ends 4 south of the foot.
        const double qe = be + o * nn, qn = bn - o * ne;
        mark(mq, qe, qn, true);
        code = 60;
        const bool railway = PRFLAG(int16_t{2}) != 0;
        PTV_EIN(railway ? int16_t{8118} : int16_t{8117});
        for (double v : {e1, n1, length, e2, n2}) PTVR8(v);
        double second = 0;
        const double zero = 0;
        // WPPR's angle is turned into its complement before output, as WP_INFO does with its own.
        const double angle = std::acos(-1.0) / 2 - WPPR(e1, n1, e2, n2, zero, second);
        PTVR8(WNK_AUSA(angle));
        unit_text();
        PTVR8(a);
        PTVR8(length != 0 ? a / length : 0.0);
        for (double v : {be, bn, o, qe, qn}) PTVR8(v);
        if (const Confirm c = confirmed(int16_t{3989}); c != Confirm::kTaken) {
            group.clear();
            if (c == Confirm::kAgain) continue;
            break;
        }
        east = qe;
        north = qn;
        status = kPoint;
        done = true;
    }
    // The exits above are breaks and not returns, so that the window and the help text are put
    // back here once for all of them.
    if (!done) {
        status = kMenu;
        code = kBack;
    }
    RWIND();
    IHILFE(help);
}

void AXZ_POLAR(const int16_t& mode, double& east, double& north, int16_t& code, int16_t& status) {
    Nesting nest(g_polar);
    if (nest.too_deep(2, "2")) {
        status = kMenu;
        code = kBack;
        return;
    }
    // A window that did not open (a full stack) is not closed: "zurück".
    if (CEDFEN(int16_t{0}) < 0) {
        BEEP();
        status = kMenu;
        code = kBack;
        return;
    }
    const int16_t help = IHILFE(int16_t{8162});
    Group group((mode & 0x8000) == 0);
    bool done = false;
    for (int round = 0; round < 1000 && !done; ++round) {
        const double zero = 0;
        // Only the start value for the mask; the real direction is set after the second step.
        double direction = WNK_EINA(zero);
        double se = 0, sn = 0;
        if (!new_level(int16_t{8161})) break;
        CMENUF();
        CATEXT(int16_t{8165}, int16_t{0});
        code = 30;
        POLARMSK(se, sn, direction);
        Step s = ask(code, "#K:", '#', [&] { return LGZ_KORD(int16_t{0}, int16_t{0}, int16_t{0}, 0.0, 0.0); });
        CATEXR();
        if (s.status == kMenu && code == kBack) {
            CMENUR();
            break;
        }
        se = s.east;
        sn = s.north;
        // Not before the station point is known: leaving at the first question does not touch the
        // caller's group.
        group.make_current();
        int16_t ms = 0, mt = 0;
        mark(ms, se, sn, false);
        double ne = 1, nn = 0;
        bool back = false;
        for (int again = 0; again < 1000; ++again) {
            CATEXT(int16_t{8166}, int16_t{0});
            code = 10;
            s = ask(code, "W#K:", 'W', [&] { return LGZ_KORD(int16_t{1}, int16_t{4}, int16_t{0}, se, sn); });
            CATEXR();
            if (s.status == kMenu && code == kBack) {
                back = true;
                break;
            }
            if (s.status == kTyped && s.letter == 'W') {
                double w = WNK_EINA(s.east);
                // A negative angle is raised by a full circle, so -90 degrees becomes 270; cosine
                // and sine stay the same.
                if (w < 0) w += 2 * std::acos(-1.0);
                ne = std::cos(w);
                nn = std::sin(w);
                break;
            }
            const double d = std::hypot(s.east - se, s.north - sn);
            // A point on the station gives no direction and would divide by 0, so it is asked
            // again after a message.
            if (d == 0) {
                GCFEHL(int16_t{8124}, " ", 1, int16_t{0});
                continue;
            }
            ne = (s.east - se) / d;
            nn = (s.north - sn) / d;
            break;
        }
        if (back) {
            CMENUR();
            break;
        }
        int16_t r = ray(se, sn, se + kRay * ne, sn + kRay * nn);
        CMENUR();
        // Taken from the unit vector, so typed and picked directions end up in the same form.
        direction = std::atan2(nn, ne);
        if (!new_level(int16_t{8126})) break;
        CMENUF();
        CATEXT(int16_t{8167}, int16_t{0});
        code = 10;
        s = ask(code, "A#K:", 'A', [&] { return LGZ_ORTH(int16_t{0}, se, sn, nn, ne, se, sn); });
        CATEXR();
        CMENUR();
        if (s.status == kMenu && code == kBack) break;
        // A typed distance is used as it is, and a negative one goes backwards. A position counts
        // only by its projection: from station (0, 0) heading north, a pick at (3, 7) gives 7 and
        // ends at (0, 7).
        const double t = s.status == kTyped && s.letter == 'A' ? s.east : (s.north - sn) * nn + (s.east - se) * ne;
        const double te = se + t * ne, tn = sn + t * nn;
        // The long ray is no longer needed; a line from the station to the point takes its place.
        drop(r);
        mark(mt, te, tn, true);
        KON_GLINIE(int16_t{0}, se, sn, te, tn);
        // Tells the caller that the point came from this construction; AXZ_ORTHO sets 60 in the
        // same way.
        code = 70;
        const bool railway = PRFLAG(int16_t{2}) != 0;
        PTV_EIN(railway ? int16_t{8169} : int16_t{8168});
        PTVR8(se);
        PTVR8(sn);
        PTVR8(WNK_AUSA(direction));
        unit_text();
        PTVR8(std::hypot(te - se, tn - sn));
        PTVR8(te);
        PTVR8(tn);
        if (const Confirm c = confirmed(int16_t{3993}); c != Confirm::kTaken) {
            // The marks go before the next round, or they would stay beside those of the new
            // attempt.
            group.clear();
            if (c == Confirm::kAgain) continue;
            break;
        }
        east = te;
        north = tn;
        status = kPoint;
        done = true;
    }
    if (!done) {
        status = kMenu;
        code = kBack;
    }
    RWIND();
    IHILFE(help);
}
