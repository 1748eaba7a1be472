// Entering partial areas one after the other: over a picked site-plan line
// or as a target area at a reference point, with the proposal of the next
// partial area and the temporary graphics of the construction display list.
#include <cmath>
#include <cstring>
#include <vector>

#include "alnbase/kondis.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "flaeche/areas.h"
#include "flaeche/entry.h"
#include "flaeche/masks.h"
#include "flaeche/runs.h"
#include "funcs.h"
#include "internal.h"
#include "records.h"
#include "sitelib/lineinfo.h"
#include "ui.h"
#include "velk/le.h"

using namespace flaeche;
using namespace flaeche::fn;

namespace {

// The circumference of the circle whose area is the target.
double circle_perimeter(double target) { return target > 0.0 ? std::sqrt(4.0 * target * M_PI) : 0.0; }

// Fills rec for the next partial area, modelled on entry part of the table. With part 0 there is
// no model, and the texts that FLB_TF_VORB has set are replaced by those of the area.
void proposal(int16_t kind, int16_t parts, int16_t part, const uint8_t* area, uint8_t* rec) {
    int16_t st = 0;
    FLB_TF_VORB(int16_t{0}, kind, parts, part, rec, st);
    if (part < 1) {
        // The first partial area takes the area's name and description.
        std::memcpy(rec, area, kNameLen);
        std::memcpy(rec + kOffZeile, area + kOffZeile, 240);
    }
}

// Only the angle is filled in. That is enough for drawing without kAll, where the other hatch
// values are looked up by the record's code.
FlbDst hatch_of(int16_t entry) {
    FlbDst d{};
    FLB_SCHRAFWI(entry, d.angle);
    return d;
}

}  // namespace

void FLB_LINREF_LEER(const int16_t& mode, uint8_t* ref) {
    if (mode != 0 || ref == nullptr) return;
    std::memset(ref, 0, 4);
}

// Builds a proposal from an existing entry, or from defaults if there is none or it cannot be
// read. An unreadable model is no error: status is still 0.
void FLB_TF_VORB(const int16_t& mode, const int16_t& kind, const int16_t& parts, const int16_t& part, uint8_t* rec,
                 int16_t& status) {
    status = -1;
    if (mode != 0 || ui::bad_kind(kind) || rec == nullptr) return;
    status = 0;
    const bool copy =
        parts > 0 && part > 0 && STB_INFO(parts, int16_t{7}) > 0 && STB_LES(parts, part, velk::to_addr(rec)) > 0;
    if (!copy) {
        // A failed read may have left something in rec, so the whole record is cleared before the
        // defaults go in. The value 1 in kOffIzufl makes it an added partial area.
        std::memset(rec, 0, kRecLen);
        std::memset(rec, ' ', kNameLen);
        set_i16(rec, kOffIzufl, 1);
        set_i16(rec, kOffIber, 1);
        FLB_BESCHR_INI(int16_t{1}, kind, reinterpret_cast<char*>(rec + kOffZeile), 240);
        set_i16(rec, kOffTfIfabs, 1);
    }
    // Measured values, reference point and line belong to the copied entry alone and must not pass
    // to the new one. The last memset clears everything behind the 4-byte reference, so a field
    // placed there is not carried over either.
    for (const int off : {kOffFber, kOffFred, kOffTfXko, kOffTfYko, kOffTfUber, kOffTfUsch}) set_f64(rec, off, 0.0);
    set_i16(rec, kOffTfIvz, 0);
    const int16_t zero = 0;
    FLB_LINREF_LEER(zero, rec + kOffTfLinref);
    std::memset(rec + kOffTfLinref + 4, 0, kRecLen - kOffTfLinref - 4);
}

// Measures the picked line, lets the user edit the values in the mask and appends the record on
// answer 1. Status is the mask's answer or a negative error; 2 means not stored, with the edits
// taken into rec so that the caller can go on with a target area.
void FLB_TF_NEULIN(const int16_t& mode, const int16_t& kind, const int16_t& parts, int16_t& part, const uint8_t* ref,
                   uint8_t* rec, int16_t& status) {
    status = -1;
    if (mode != 0 || ui::bad_kind(kind) || parts < 1 || part < 0 || ref == nullptr || rec == nullptr) return;
    ConstructionGroup group;
    bool hidden = false;
    hide_menu(hidden);
    std::vector<int16_t> drawn = highlight_line(ref);
    const int16_t zero = 0, one = 1, two = 2;
    // The point-input object behind the mask's Info button.
    const int16_t info = LP_POIN_NEU(zero);
    int16_t words[6];
    FLB_Z_RUND(one, words);
    int16_t points = 0, sign = 0, st = 0;
    double area = 0, reduced = 0, perimeter = 0, slope = 0;
    FLB_TF_FLAECHE(zero, ref, words, points, i16(rec, kOffTfIfabs), sign, area, reduced, perimeter, slope, st);
    if (points > 0) (void)STB_ZU(zero, points);  // a table in memory: its close stores nothing
    // If the measuring fails, the mask still opens, with the values rec already had; after a
    // proposal these are zeros.
    if (st == 0) {
        set_f64(rec, kOffFber, area);
        set_f64(rec, kOffFred, reduced);
        set_i16(rec, kOffTfIvz, sign);
        set_f64(rec, kOffTfUber, perimeter);
        set_f64(rec, kOffTfUsch, slope);
        FLB_TF_RUNDEN(zero, kind, rec, st);
    }
    uint8_t ber[kTfBerLen] = {};
    FLB_TFLIN_DAT(two, kind, ber, rec, st);
    // Set after FLB_TFLIN_DAT has filled the mask data from rec. At this point part is still the
    // entry the proposal came from, not the one to be stored.
    set_i16(ber, kTbTable, parts);
    set_i16(ber, kTbEntry, part);
    const int16_t mask = FLB_TFLIN_AUF(zero, kind, ber);
    status = mask < 0 ? mask : int16_t{0};
    if (mask > 0) {
        if (info > 0) LP_POIN_DAT(info, int16_t{ref[2]}, int32_t{velk::get_i16(ref)});
        int16_t changed = 0;
        const int16_t answer = FLB_TFLIN_BEARB(zero, kind, ber, mask, changed);
        const int16_t closed = FLB_TFLIN_ZU(zero, mask);
        status = answer;
        // Answer 2 copies the input back as well, otherwise the change to a target area would lose
        // what was typed.
        if (answer == 1 || answer == 2) FLB_TFLIN_DAT(one, kind, ber, rec, st);
        if (answer == 1) {
            // The line goes into the record only on acceptance, so after answer 2 the record still
            // has no line and can become a target area.
            std::memcpy(rec + kOffTfLinref, ref, 4);
            // A positive result is the number of the new entry, which becomes the current one.
            // Zero is turned into -1, as a status of 0 would look like a mask left without
            // storing.
            const int16_t at = STB_SHR(parts, zero, velk::to_addr(rec));
            if (at > 0) {
                set_part(at, part);
            } else {
                status = at < 0 ? at : int16_t{-1};
            }
        } else if (answer == 0 && closed < 0) {
            status = closed;
        }
    }
    // Reached on each path after the checks at the top, so button object, highlighting and menu
    // are put back after errors too.
    if (info > 0) (void)LP_POIN_LOE(info);  // our own button object: nothing of the user
    unhighlight(drawn);
    show_menu(hidden);
}

// Counterpart of FLB_TF_NEULIN for a partial area without a line, with the same meaning of status.
// With circle set to 1, two circles at the reference point accompany the mask.
void FLB_TF_NEUSOLL(const int16_t& circle, const int16_t& kind, const int16_t& parts, int16_t& part, uint8_t* rec,
                    int16_t& status) {
    status = -1;
    if ((circle != 0 && circle != 1) || ui::bad_kind(kind) || parts < 1 || part < 0 || rec == nullptr) return;
    ConstructionGroup group;
    bool hidden = false;
    hide_menu(hidden);
    const int16_t zero = 0, one = 1;
    int16_t st = 0;
    uint8_t ber[kTfBerLen] = {};
    FLB_TFSOLL_DAT(zero, kind, ber, rec, st);
    set_i16(ber, kTbTable, parts);
    set_i16(ber, kTbEntry, part);
    int16_t circles[2] = {0, 0};
    if (circle == 1) {
        const double mark = PIXFAK(int16_t{4});
        const double target = f64(rec, kOffFsoll);
        // The target circle does not get smaller than the marker at its centre, so it can be seen
        // while the target is still zero. A target of 314.16 gives a radius of about 10.
        const double radius = std::max(target > 0.0 ? std::sqrt(target / M_PI) : 0.0, mark);
        const float none = 0.0f;
        const double e = f64(rec, kOffTfXko), n = f64(rec, kOffTfYko);
        circles[0] = KON_BOGEN(zero, e, n, static_cast<float>(mark), none, none);
        circles[1] = KON_BOGEN(zero, e, n, static_cast<float>(radius), none, none);
        ui::set_target_circles(circles[0], circles[1]);
    }
    const int16_t mask = FLB_TFSOLL_AUF(zero, kind, ber);
    // The circle numbers are handed over only for the opening of the mask; resetting them at once
    // keeps a later mask from picking up old ones.
    ui::set_target_circles(0, 0);
    status = mask < 0 ? mask : int16_t{0};
    if (mask > 0) {
        int16_t changed = 0;
        const int16_t answer = FLB_TFSOLL_BEARB(zero, kind, ber, mask, changed);
        const int16_t closed = FLB_TFSOLL_ZU(zero, mask);
        status = answer;
        if (answer == 1 || answer == 2) FLB_TFSOLL_DAT(one, kind, ber, rec, st);
        if (answer == 1) {
            // Nothing has been measured here, so both areas are zero and both perimeters take that
            // of the circle: a target of 314.16 gives about 62.83.
            set_f64(rec, kOffFber, 0.0);
            set_f64(rec, kOffFred, 0.0);
            const double p = circle_perimeter(f64(rec, kOffFsoll));
            set_f64(rec, kOffTfUber, p);
            set_f64(rec, kOffTfUsch, p);
            // The empty reference is what makes draw_record choose the circle instead of a line.
            FLB_LINREF_LEER(zero, rec + kOffTfLinref);
            const int16_t at = STB_SHR(parts, zero, velk::to_addr(rec));
            if (at > 0)
                set_part(at, part);
            else
                status = at < 0 ? at : int16_t{-1};
        } else if (answer == 0 && closed < 0) {
            status = closed;
        }
    }
    show_menu(hidden);
}

// Runs the entry loop and then writes the table back. Status 0 keeps the loop going, 1 ends it
// normally with the reason in code, 2 ends it with nothing stored, and a negative value is an
// error. The caller's area record gets its new key and sums in memory only; storing it is left to
// the caller.
void FLB_TF_ERFASS(const int16_t& mode, const int16_t& kind, int16_t* request_in, int16_t& code, const int16_t& file,
                   uint8_t* area, int16_t& part, int16_t& status) {
    status = -1;
    if ((mode != 0 && mode != 1) || ui::bad_kind(kind) || request_in == nullptr || file < 1 || area == nullptr ||
        part < 0)
        return;
    State& s = state();
    const int16_t zero = 0, one = 1, two = 2;
    if (s.parts < 1) {
        int16_t parts = FLB_TFSTB_LES(zero, file, i16(area, kOffFlTfkey));
        if (parts <= 0) {
            status = parts < 0 ? parts : int16_t{-2};
            return;
        }
        FLB_Z_TFTAB(two, parts);
        set_part(0, part);
    }
    // Read back from the state, so the table opened just above and one that was already open are
    // treated alike from here on.
    const int16_t parts = s.parts;
    int16_t request[12];
    // A private copy, so that the slots set below do not change the caller's request.
    std::memcpy(request, request_in, sizeof request);
    request[3] = 11;
    request[4] = 1242;
    request[5] = 1248;
    request[6] = 0;
    uint8_t previous[kRecLen] = {}, rec[kRecLen] = {};
    // Holds the entry now shown highlighted, so that it can be given its normal look once a new
    // one is stored.
    bool have_previous = part > 0 && STB_LES(parts, part, velk::to_addr(previous)) > 0;
    ConstructionGroup group;
    // keep carries rec into the next pass instead of making a new proposal; line_mode chooses
    // between picking a line and entering a target; circle asks for the circles around the picked
    // point.
    bool keep = false, line_mode = true, circle = false;
    if (part < 1) {
        proposal(kind, parts, part, area, rec);
        keep = true;
    }
    int16_t stored = 0;
    status = 0;
    while (status == 0) {
        FLB_MEN_MARK(two, kind);
        if (!keep) proposal(kind, parts, part, area, rec);
        keep = false;
        int16_t result = 0;
        if (line_mode) {
            uint8_t ref[4] = {};
            int16_t c = 0, line_code = 0, element = 0, point = 0, st = 0;
            double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
            FLB_LINWAHL(two, request, ref, c, zero, line_code, element, point, e1, n1, e2, n2, st);
            if (st == 0) {
                std::vector<int16_t> drawn = highlight_line(ref);
                int16_t used = 0, in_use = 0;
                FLB_TF_LINVERW(zero, parts, ref, used, in_use);
                // A line already used in this table is refused. The proposal is kept, and the user
                // can pick again.
                if (in_use == 1) {
                    ui::message(1, int16_t{1244});
                    unhighlight(drawn);
                    keep = true;
                    continue;
                }
                // The reference point is set before the mask opens, so that it is still there if
                // the user changes to a target area.
                set_f64(rec, kOffTfXko, e1);
                set_f64(rec, kOffTfYko, n1);
                int16_t linecode_switch = 0;
                FLB_Z_EINST2(one, linecode_switch);
                if (linecode_switch == 1) set_i16(rec, kOffKode, line_code);
                FLB_TF_NEULIN(zero, kind, parts, part, ref, rec, result);
                unhighlight(drawn);
                // The next pass skips the line selection and opens the target mask with the same
                // record, its circles drawn around the point just picked.
                if (result == 2) {
                    line_mode = false;
                    circle = true;
                    keep = true;
                    continue;
                }
                if (result < 0) status = result;
            } else if (st == 1 && c == kOptions) {
                line_mode = false;
            } else if (st == 1) {
                status = 1;
                code = c;
            } else if (st < 0) {
                status = st;
            }
        }
        // One target entry at a time: afterwards the loop returns to picking lines. Answer 2 takes
        // the typed values along.
        if (!line_mode && status == 0) {
            FLB_TF_NEUSOLL(circle ? one : zero, kind, parts, part, rec, result);
            circle = false;
            line_mode = true;
            if (result == 2) keep = true;
            if (result < 0) status = result;
        }
        if (result == 1) {
            if (have_previous) {
                // Drawn normally with the angle of its own entry, as every
                // redraw draws it (the new entry may have moved it on).
                const FlbDst own = hatch_of(STB_SUCH(parts, velk::to_addr(previous)));
                // Erasing first removes the highlight; the second call then draws the entry in its
                // own colour.
                FLB_TFZEI_AKT(kErase, previous, own);
                FLB_TFZEI_AKT(zero, previous, own);
            }
            FLB_TFZEI(kHighlight, parts, part, hatch_of(part));
            std::memcpy(previous, rec, kRecLen);
            have_previous = true;
            ++stored;
            int16_t st = 0;
            FLB_INFO_TF(zero, kind, rec, st);
            int16_t single = 0;
            // With this setting on, mode 1 ends after a single stored partial area.
            FLB_Z_EINST1(one, single);
            if (mode == 1 && single == 1) {
                status = 1;
                code = 1;
            }
        }
        if (status == 1) {
            // Codes 11 and 31 do not end the entry: the first simply resumes, the second opens the
            // settings before resuming.
            if (code == 11) {
                status = 0;
                continue;
            }
            if (code == 31) {
                int16_t st = 0;
                FLB_EINST_MEN(zero, kind, st);
                status = 0;
                continue;
            }
            if (stored == 0) {
                // Leaving without a new entry is accepted at once if the table already has some.
                // For an empty table the user is asked, and any answer but 0 returns to the loop.
                if (STB_INFO(parts, int16_t{7}) > 0 || ui::message(2, int16_t{1228}) == 0) {
                    status = 2;
                } else {
                    status = 0;
                    code = 0;
                }
            }
        }
    }
    // Partial areas stored before an error stay: the table is written back
    // and the sums formed as on a normal end.
    if (stored > 0 && (status == 1 || status < 0)) {
        const int16_t key = FLB_TFSTB_SHR(zero, file, i16(area, kOffFlTfkey), parts);
        if (key < 0) {
            // The partial areas entered are not on the file: the user is told.
            store_failed(area, key);
            status = key;
            return;
        }
        // The key is taken over only after the table was stored, so a failed store leaves the area
        // with its old key and sums.
        set_i16(area, kOffFlTfkey, key);
        double sum = 0, reduced = 0;
        int16_t st = 0;
        // Formed over the whole table, not just the new entries, because the area's totals are
        // replaced and not added to.
        FLB_TF_SUMME(zero, kind, parts, sum, reduced, st);
        set_f64(area, kOffFber, sum);
        set_f64(area, kOffFred, reduced);
        FLB_FL_RUNDEN(zero, kind, area, st);
    }
}
