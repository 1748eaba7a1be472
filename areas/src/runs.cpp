// Partial-area computation runs: all partial areas of an area recomputed
// into a working table with their computation records, the batch of
// partial areas with its result mask, the signed sums and the rounding of
// partial areas and areas; the transfer of partial areas into their
// computation records.
#include <cmath>
#include <cstring>
#include <vector>

#include "alnbase/geom.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "flaeche/runs.h"
#include "internal.h"
#include "records.h"
#include "ui.h"

using namespace flaeche;

namespace {

bool bad_kind(int16_t kind) { return kind != 1 && kind != 2; }
bool has_line(const uint8_t* part) { return part[kOffTfLineType] != 0; }
// A sign word of 1 adds the partial area to a sum; every other value, 0 included, subtracts it.
double sign_of(const uint8_t* part) { return i16(part, kOffIzufl) == 1 ? 1.0 : -1.0; }
// The area and reduced area that count: the target when it is used or the
// partial area has no line.
double valid(const uint8_t* part, bool reduced) {
    // Here the reduced flag plays no part: the same target goes into the plain and the reduced
    // sum. A partial area without a line has no computed value to fall back on, so its target
    // counts even when the target switch is off.
    if (i16(part, kOffIsoll) == 1 || !has_line(part)) return f64(part, kOffFsoll);
    return f64(part, reduced ? kOffFred : kOffFber);
}

// Rounds two values of a record in place. The two indexes pick from the six rounding words of the
// settings: partial areas use words 2 and 5, areas words 1 and 4. A decimals word of 9 means no
// rounding and leaves both values as they are. A method word of 0 becomes method 2 for RUNDENR8,
// any other becomes 0.
int16_t rounded(int16_t decimals_word, int16_t method_word, uint8_t* rec, int off1, int off2) {
    int16_t words[6];
    FLB_Z_RUND(int16_t{1}, words);
    const int16_t decimals = words[decimals_word];
    if (decimals == 9) return 0;
    const int16_t method = words[method_word] == 0 ? int16_t{2} : int16_t{0};
    set_f64(rec, off1, RUNDENR8(method, f64(rec, off1), decimals));
    set_f64(rec, off2, RUNDENR8(method, f64(rec, off2), decimals));
    return 0;
}

// Sets the difference between target and computed area against the permitted error limit. With a
// target of 100.0 and a computed area of -99.4 the difference is 0.6, and a limit of 0.8 lets the
// target count. The record's target and computed area must be filled in before the call. Without
// decide the use switch stays as the transfer copied it.
void compare(uint8_t* r, int16_t kind, bool decide) {
    const double target = f64(r, kTbTarget), computed = f64(r, kTbComputed);
    double permitted = 0.0;
    int16_t st = 0;
    // The status is not looked at: on failure the limit stays 0.0, and since no absolute
    // difference is below 0.0 the target is then not chosen.
    FLB_FEHLERGRENZE(int16_t{0}, kind, computed, permitted, st);
    set_f64(r, kTbPermitted, permitted);
    if (target > 0.0) {
        const double difference = target - std::fabs(computed);
        set_f64(r, kTbDiff, difference);
        // The comparison is strict, so a difference exactly as large as the limit does not choose
        // the target.
        if (decide) set_i16(r, kTbUse, std::fabs(difference) < permitted ? 1 : 0);
    } else {
        set_f64(r, kTbDiff, 0.0);
        if (decide) set_i16(r, kTbUse, 0);
    }
}

void common_to(uint8_t* r, const uint8_t* p) {
    std::memcpy(r + kTbName, p, kNameLen);
    set_i16(r, kTbSign, i16(p, kOffIzufl));
    set_i16(r, kTbUse, i16(p, kOffIsoll));
    set_f64(r, kTbTarget, f64(p, kOffFsoll));
    std::memcpy(r + kTbLines, p + kOffZeile, 240);
    set_i16(r, kTbCode, i16(p, kOffKode));
}
// The counterpart of common_to. With use false the partial area's target switch is left alone, for
// a caller that sets it itself.
void common_back(const uint8_t* r, uint8_t* p, bool use) {
    std::memcpy(p, r + kTbName, kNameLen);
    set_i16(p, kOffIzufl, i16(r, kTbSign));
    if (use) set_i16(p, kOffIsoll, i16(r, kTbUse));
    set_f64(p, kOffFsoll, f64(r, kTbTarget));
    std::memcpy(p + kOffZeile, r + kTbLines, 240);
    set_i16(p, kOffKode, i16(r, kTbCode));
}
void point_to(uint8_t* r, const uint8_t* p) {
    set_f64(r, kTbX, f64(p, kOffTfXko));
    set_f64(r, kTbY, f64(p, kOffTfYko));
}

// top is the highest mode the calling transfer knows: 2 where a transfer can also decide on the
// use of the target, 1 where it only copies in the two directions.
bool bad_transfer(int16_t mode, int16_t top, int16_t kind, const void* r, const void* p) {
    return mode < 0 || mode > top || bad_kind(kind) || r == nullptr || p == nullptr;
}

// The number of entries, or a negative status that callers pass on or that keeps their loops from
// running.
int16_t count_of(int16_t table) { return STB_INFO(table, int16_t{7}); }

}  // namespace

// ---- Transfer.

void FLB_TFBER_DAT(const int16_t& mode, const int16_t& kind, uint8_t* r, uint8_t* p, int16_t& status) {
    // Mode 1 carries the record back into the partial area; modes 0 and 2 fill the record from it.
    // Mode 2 also decides by the error limit whether the target counts, while mode 0 keeps the
    // partial area's own switch.
    status = -1;
    if (bad_transfer(mode, 2, kind, r, p)) return;
    // Only the editable values go back. The computed and reduced area, the perimeter and the point
    // of the partial area stay untouched, unlike in FLB_TFLIN_DAT, which returns the areas too.
    if (mode == 1) {
        common_back(r, p, true);
        set_i16(p, kOffTfIfabs, i16(r, kTbAbsolute));
    } else {
        common_to(r, p);
        set_f64(r, kTbComputed, f64(p, kOffFber));
        set_f64(r, kTbReduced, f64(p, kOffFred));
        set_i16(r, kTbAbsolute, i16(p, kOffTfIfabs));
        point_to(r, p);
        set_f64(r, kTbPerimeter, f64(p, kOffTfUber));
        set_f64(r, kTbSlope, f64(p, kOffTfUsch));
        uint8_t ref[4];
        // The status and closure calls get a copy of the four-byte line reference, so they cannot
        // change the one in the partial area.
        std::memcpy(ref, p + kOffTfLinref, 4);
        int16_t closure = 0;
        FLB_LIN_STAT(int16_t{101}, ref);
        FLB_LIN_POLY(int16_t{0}, ref, int16_t{1}, closure);
        set_i16(r, kTbOpen, closure == 1 ? 1 : 0);
        const int16_t code = FLB_LIN_KODE(int16_t{0}, p + kOffTfLinref);
        // A negative answer is an error, not a code, and is kept as 0.
        set_i16(r, kTbLineCode, code < 0 ? int16_t{0} : code);
        set_f64(r, kTbMinimum, 0.0);
        std::memset(r + kTbNote, ' ', 100);
        // This has to come last: it reads the target and computed area set above, and in mode 2 it
        // overwrites the use switch that common_to copied.
        compare(r, kind, mode == 2);
    }
    status = 0;
}

void FLB_TFLIN_DAT(const int16_t& mode, const int16_t& kind, uint8_t* r, uint8_t* p, int16_t& status) {
    status = -1;
    if (bad_transfer(mode, 2, kind, r, p)) return;
    // This direction returns the compute switch and both areas as well, so what was put into the
    // record replaces the partial area's stored results.
    if (mode == 1) {
        common_back(r, p, true);
        set_i16(p, kOffIber, i16(r, kTbCompute));
        set_f64(p, kOffFber, f64(r, kTbComputed));
        set_f64(p, kOffFred, f64(r, kTbReduced));
        set_i16(p, kOffTfIfabs, i16(r, kTbAbsolute));
    } else {
        common_to(r, p);
        set_i16(r, kTbCompute, i16(p, kOffIber));
        set_f64(r, kTbComputed, f64(p, kOffFber));
        set_f64(r, kTbReduced, f64(p, kOffFred));
        set_i16(r, kTbAbsolute, i16(p, kOffTfIfabs));
        set_i16(r, kTbNegative, i16(p, kOffTfIvz));
        set_f64(r, kTbMinimum, 0.0);
        std::memset(r + kTbNote, ' ', 100);
        compare(r, kind, mode == 2);
    }
    status = 0;
}

void FLB_TFBERS_DAT(const int16_t& mode, const int16_t& kind, uint8_t* r, uint8_t* p, int16_t& status) {
    // The transfer for partial areas without a line. There is nothing to compute or compare, so
    // the filling direction sets the results, difference and limit to zero instead of calling
    // compare.
    status = -1;
    if (bad_transfer(mode, 1, kind, r, p)) return;
    if (mode == 1) {
        common_back(r, p, true);
        set_f64(p, kOffTfXko, f64(r, kTbX));
        set_f64(p, kOffTfYko, f64(r, kTbY));
    } else {
        common_to(r, p);
        point_to(r, p);
        set_f64(r, kTbPerimeter, f64(p, kOffTfUber));
        set_f64(r, kTbSlope, f64(p, kOffTfUsch));
        for (int off : {kTbComputed, kTbReduced, kTbDiff, kTbPermitted, kTbMinimum}) set_f64(r, off, 0.0);
        velk::put_le32(r + kTbLink, 0);
        set_i16(r, kTbLineCode, 0);
        set_i16(r, kTbAbsolute, 1);
        set_i16(r, kTbOpen, 0);
        std::memset(r + kTbNote, ' ', 100);
    }
    status = 0;
}

void FLB_TFSOLL_DAT(const int16_t& mode, const int16_t& kind, uint8_t* r, uint8_t* p, int16_t& status) {
    status = -1;
    if (bad_transfer(mode, 1, kind, r, p)) return;
    if (mode == 1) {
        // The use switch is not taken from the record, because it is set to 1 further down
        // whatever the record holds.
        common_back(r, p, false);
        set_f64(p, kOffTfXko, f64(r, kTbX));
        set_f64(p, kOffTfYko, f64(r, kTbY));
        // A target-only partial area always counts with its target.
        set_i16(p, kOffIber, 0);
        set_f64(p, kOffFber, 0.0);
        set_f64(p, kOffFred, 0.0);
        set_i16(p, kOffIsoll, 1);
    } else {
        common_to(r, p);
        point_to(r, p);
        for (int off : {kTbDiff, kTbPermitted, kTbMinimum}) set_f64(r, off, 0.0);
        velk::put_le32(r + kTbLink, 0);
    }
    status = 0;
}

void FLB_TFDAT_DAT(const int16_t& mode, const int16_t& kind, uint8_t* r, uint8_t* p, int16_t& status) {
    // The record shows name, target, areas and lines, but mode 1 takes only the code back; changes
    // to the other values in the record are dropped.
    status = -1;
    if (bad_transfer(mode, 1, kind, r, p)) return;
    if (mode == 1) {
        set_i16(p, kOffKode, i16(r, kTbCode));
    } else {
        std::memcpy(r + kTbName, p, kNameLen);
        set_f64(r, kTbTarget, f64(p, kOffFsoll));
        set_f64(r, kTbComputed, f64(p, kOffFber));
        set_f64(r, kTbReduced, f64(p, kOffFred));
        std::memcpy(r + kTbLines, p + kOffZeile, 240);
        set_i16(r, kTbCode, i16(p, kOffKode));
    }
    status = 0;
}

// ---- Rounding and sums.

void FLB_TF_RUNDEN(const int16_t& mode, const int16_t& kind, uint8_t* part, int16_t& status) {
    status = -1;
    if (mode != 0 || bad_kind(kind) || part == nullptr) return;
    status = rounded(2, 5, part, kOffFber, kOffFred);
}

void FLB_FL_RUNDEN(const int16_t& mode, const int16_t& kind, uint8_t* area, int16_t& status) {
    status = -1;
    if (mode != 0 || bad_kind(kind) || area == nullptr) return;
    status = rounded(1, 4, area, kOffFber, kOffFred);
}

void FLB_TF_SUMME(const int16_t& mode, const int16_t& kind, const int16_t& parts, double& sum, double& reduced,
                  int16_t& status) {
    // Adds up the partial areas with their signs: a target in use of 100.0 with sign 1 and a
    // computed 15.0 with sign 0 give 85.0. An empty table answers -2, a table error its own
    // negative status. If a read fails midway, the sums hold what was added up to then.
    sum = reduced = 0.0;
    status = -1;
    if (mode != 0 || bad_kind(kind) || parts < 1) return;
    const int16_t n = count_of(parts);
    if (n < 0) {
        status = n;
        return;
    }
    if (n == 0) {
        status = -2;
        return;
    }
    status = 0;
    for (int32_t i = 1; i <= n; ++i) {
        uint8_t p[kRecLen];
        const int16_t st = STB_LES(parts, i, velk::to_addr(p));
        if (st < 0) {
            status = st;
            return;
        }
        sum += sign_of(p) * valid(p, false);
        reduced += sign_of(p) * valid(p, true);
    }
}

void FLB_TF_BERALL(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& parts, int16_t& work,
                   int16_t& computation, double& sum, double& reduced, int16_t& status) {
    // Mode 0 computes the partial areas marked for computation and leaves the others out; mode 1
    // takes all of them, the unmarked ones with their stored values. Both leave two tables open
    // for the caller, work and computation, which a call with mode 2 releases. That call is also
    // needed after an error, since the tables made before it stay open.
    sum = reduced = 0.0;
    if (mode == 2) {
        if (work > 0) (void)STB_ZU(int16_t{0}, work);  // a table in memory: its close stores nothing
        if (computation > 0) {
            const int16_t n = count_of(computation);
            // The point tables are closed before the computation table, because their handles are
            // kept in its records and would be lost with it.
            for (int32_t i = 1; i <= n; ++i) {
                uint8_t r[kTfBerLen];
                if (STB_LES(computation, i, velk::to_addr(r)) > 0 && i16(r, kTbPoints) > 0)
                    (void)STB_ZU(int16_t{0}, i16(r, kTbPoints));  // a table in memory: its close stores nothing
            }
            (void)STB_ZU(int16_t{0}, computation);  // a table in memory: its close stores nothing
        }
        // With both handles at 0 a second release closes nothing.
        work = computation = 0;
        status = 0;
        return;
    }
    status = -1;
    // A call rejected here returns before the handles are reset, so a caller that releases
    // afterwards must have started them at 0, as FLB_TF_STAPBER does.
    if ((mode != 0 && mode != 1) || bad_kind(kind) || file < 1 || parts < 1) return;
    work = computation = 0;
    const int16_t n = count_of(parts);
    if (n <= 0) {
        status = n < 0 ? n : int16_t{-2};
        return;
    }
    const int16_t zero = 0;
    // Key 0 gives a table without stored partial areas; the loop below appends to it.
    work = FLB_TFSTB_LES(zero, file, zero);
    if (work <= 0) {
        status = work < 0 ? work : int16_t{-1};
        work = 0;
        return;
    }
    computation = STB_NEU(zero, "FLB_MTN", 7, int16_t{kTfBerLen}, int16_t{3}, int16_t{kNameLen}, int16_t{4}, zero);
    if (computation <= 0) {
        status = computation < 0 ? computation : int16_t{-1};
        computation = 0;
        return;
    }
    int16_t words[6];
    FLB_Z_RUND(int16_t{1}, words);
    status = 0;
    // The counter is wider than the 16-bit count, so it can pass 32767 and end the loop instead of
    // overflowing.
    for (int32_t i = 1; i <= n && status == 0; ++i) {
        uint8_t p[kRecLen];
        const int16_t rd = STB_LES(parts, i, velk::to_addr(p));
        if (rd < 0) {
            status = rd;
            break;
        }
        // Zeroed because the transfers do not fill every field of the record.
        uint8_t r[kTfBerLen] = {};
        int16_t points = 0, st = 0;
        const bool compute = i16(p, kOffIber) == 1;
        if (!compute && mode == 0) continue;
        // The state word tells how the values came about: 0 no line, 1 computed now, 2 has a line
        // but is not marked, 3 the computation failed.
        if (!has_line(p)) {
            FLB_TFBERS_DAT(zero, kind, r, p, st);
            set_i16(r, kTbState, 0);
        } else if (!compute) {
            FLB_TFBER_DAT(zero, kind, r, p, st);
            set_i16(r, kTbState, 2);
        } else {
            int16_t sign = 0, cst = 0;
            double area = 0, red = 0, per = 0, slope = 0;
            FLB_TF_FLAECHE(zero, p + kOffTfLinref, words, points, i16(p, kOffTfIfabs), sign, area, red, per, slope,
                           cst);
            // A failed computation does not end the run. The partial area keeps its earlier
            // values, counts with them in the sums and is shown with state 3.
            if (cst == 0) {
                set_i16(p, kOffTfIvz, sign);
                set_f64(p, kOffFber, area);
                set_f64(p, kOffFred, red);
                set_f64(p, kOffTfUber, per);
                set_f64(p, kOffTfUsch, slope);
                // Rounding comes before the transfer, so that the record, the comparison with the
                // target and the sums all work with the same rounded areas.
                FLB_TF_RUNDEN(zero, kind, p, st);
                const int16_t two = 2;
                FLB_TFBER_DAT(two, kind, r, p, st);
                set_i16(r, kTbState, 1);
            } else {
                FLB_TFBER_DAT(zero, kind, r, p, st);
                set_i16(r, kTbState, 3);
            }
        }
        // Entry 0 appends. Until the computation record is stored, nothing else holds the handle
        // of the point table, so both error paths below close it themselves.
        const int16_t w = STB_SHR(work, zero, velk::to_addr(p));
        if (w < 0) {
            if (points > 0) (void)STB_ZU(zero, points);  // a table in memory: its close stores nothing
            status = w;
            break;
        }
        sum += sign_of(p) * valid(p, false);
        reduced += sign_of(p) * valid(p, true);
        set_i16(r, kTbTable, parts);
        set_i16(r, kTbEntry, 0);
        // Once this record is stored, the point table belongs to the computation table and is
        // closed with it in mode 2.
        set_i16(r, kTbPoints, points);
        const int16_t c = STB_SHR(computation, zero, velk::to_addr(r));
        if (c < 0) {
            if (points > 0) (void)STB_ZU(zero, points);  // a table in memory: its close stores nothing
            status = c;
        }
    }
}

void FLB_TF_STAPBER(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& parts,
                    int16_t& status) {
    status = -1;
    if (mode != 0 || bad_kind(kind) || file < 1 || parts < 1) return;
    int16_t work = 0, computation = 0;
    double sum = 0, reduced = 0;
    const int16_t one = 1, two = 2, zero = 0;
    // Everything is computed into the work table, so the caller's partial areas stay unchanged
    // until the result mask is answered with 1.
    FLB_TF_BERALL(one, kind, file, parts, work, computation, sum, reduced, status);
    if (status == 0 && work > 0 && computation > 0 && count_of(work) > 0) {
        const bool menu = CADINFO(int16_t{201}) == 1;
        if (menu) CAM_ANZEIG(int16_t{10});
        int16_t count = count_of(work);
        const int16_t mask = FLB_TFSTP_AUF(zero, kind, work, count, sum, reduced);
        status = mask;
        if (mask > 0) {
            int16_t changed = 0;
            const int16_t answer = FLB_TFSTP_BEARB(zero, kind, work, computation, mask, changed);
            const int16_t closed = FLB_TFSTP_ZU(zero, mask);
            status = answer;
            // Taken over: each work record goes back to the entry of parts found by its key, not
            // by its position in work. A record that is not found ends the loop with an error, and
            // those already written stay written.
            if (answer == 1) {
                for (int32_t i = 1; i <= count && status == 1; ++i) {
                    uint8_t p[kRecLen];
                    int16_t st = STB_LES(work, i, velk::to_addr(p));
                    if (st < 0) {
                        status = st;
                        break;
                    }
                    const int16_t at = STB_SUCH(parts, velk::to_addr(p));
                    if (at < 1) {
                        status = at < 0 ? at : int16_t{-1};
                        break;
                    }
                    st = STB_SHR(parts, at, velk::to_addr(p));
                    if (st < 0) status = st;
                }
            } else if (answer == 0 && closed < 0) {
                status = closed;
            }
        }
        if (menu) CAM_ANZEIG(int16_t{0});
    }
    // The release has a status of its own, so that the result of the run is not overwritten. It is
    // reached after a failed computation too.
    int16_t released = 0;
    FLB_TF_BERALL(two, kind, file, parts, work, computation, sum, reduced, released);
}

void FLB_FL_SPEICH(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& areas,
                   const int16_t& entry, const int16_t& stored, const int16_t& work, const uint8_t* area,
                   int16_t& status) {
    status = -1;
    // The entry must exist already: STB_SHR would append a second record for entry 0 instead of
    // replacing the area's own.
    if (mode != 0 || bad_kind(kind) || file < 1 || areas < 1 || entry < 1 || stored < 1 || work < 1 || area == nullptr)
        return;
    // An empty work table is refused with -1 before anything is written.
    if (count_of(work) < 1) return;
    int16_t target = stored;
    status = STB_DOPP(work, target);
    if (status < 0) return;
    const int16_t zero = 0;
    // The partial areas go to the file before the area record and the name table, so if this fails
    // the area's sums are not changed. The returned key is only checked for an error; the area
    // must already carry its key.
    const int16_t key = FLB_TFSTB_SHR(zero, file, i16(area, kOffFlTfkey), stored);
    if (key < 0) {
        status = key;
        return;
    }
    status = STB_SHR(areas, entry, velk::to_addr(area));
    if (status < 0) return;
    status = FLB_FLSTB_SHR(zero, file, areas);
    // A positive answer is also a success; callers get 0.
    if (status > 0) status = 0;
}
