// Point-number checks, the last point number of the project (record 11515:
// version 1, the number; defaults text 7180), next free numbers, point
// messages, range tests and the statistics mask of the point database.
#include "ptmgr/checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptmgr/korsys.h"
#include "ptmgr/pnfield.h"
#include "ptmgr/settings.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/mask.h"
#include "velk/msgbox.h"

namespace ptmgr {
namespace {

// Checks point numbers and finds free ones, remembers the last number of the project, shows point
// messages, tests coordinates against limits, and gathers point statistics. Number arguments may
// be short or end in a zero byte, so they are first brought to a blank-padded field of 16.
// PNR_CHECK opens the point database itself if it is closed and closes it again afterwards,
// leaving one that was already open alone. Results are status codes: negative values mean failure
// or refusal, and callers tell the reasons apart by the number.
constexpr int16_t kLastNumber = 11515, kLastNumberDefaults = 7180, kLastNumberLength = 128;
constexpr int16_t kBadNumber = 7190, kExists = 7191, kExistsAsk = 7192, kMissing = 7193, kMissingAsk = 7194,
                  kNotCountable = 7195;
constexpr int16_t kStatisticsMask = 7475, kStatisticsButtons = 7476, kStatisticsOk = 10101;
// A bar appears only above 5000 points and advances one unit per 500 points read: 6000 points give
// 12 units.
constexpr int32_t kProgressEvery = 500, kProgressFrom = 5000;

// The caller's number as a blank-padded field of 16, up to its first zero
// byte; on the stack, so that a number is never refused for want of memory.
using NumberField16 = std::array<char, 16>;

// Stops at a zero byte, at n or at 16 characters, whichever comes first; null or a length of 0 or
// less gives an all-blank field. The result has no terminating zero.
NumberField16 number_arg(const char* p, int32_t n) {
    NumberField16 s;
    s.fill(' ');
    if (p != nullptr && n > 0) std::memcpy(s.data(), p, strnlen(p, std::min<size_t>(static_cast<size_t>(n), 16)));
    return s;
}

// True only if the database was closed and this call opened it, so the caller must close it. False
// covers both already open and failed to open, so the caller has to ask PDB_INFO again.
bool opened_by_us() {
    if (PDB_INFO(int16_t{1}) != 0) return false;
    return PDB_AUF(int16_t{2}) == 0;
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

// Bit 1 of options demands a number that can be counted up, 2 one that exists, 4 one that does
// not; 0x100 reports errors and 0x200 asks instead. With options 0 only the syntax is tested.
// Options 0x202 on an unknown number asks the user and returns -110 after yes, otherwise -10.
int16_t PNR_CHECK(const int16_t& options, const char* number, int32_t number_len) {
    const bool must_exist = (options & 2) != 0, must_not = (options & 4) != 0;
    // Reporting wins over asking when both bits are set.
    const bool report = (options & 0x100) != 0, ask = !report && (options & 0x200) != 0;
    if (must_exist && must_not) return -2;
    const NumberField16 given = number_arg(number, number_len);
    char normal[16];
    std::memset(normal, ' ', sizeof normal);
    // Besides the status this delivers the number in normal form, which the later tests and
    // messages use.
    const int16_t syntax = PNR_SYNTX(int16_t{0}, given.data(), 16, normal, 16);
    // Number errors go out with the help page of point numbers.
    const auto number_error = [&](int16_t text) {
        const int16_t kind = 0, with_help = 3, place = 4000;
        PVW_PNR_MELD(kind, with_help, place, text, given.data(), 16);
    };
    if (syntax != 0) {
        if (report) number_error(kBadNumber);
        return syntax;
    }
    if ((options & 1) != 0) {
        char next[16];
        // NRADD changes its argument, so it works on a copy; the lookup below needs the number as
        // entered, not its successor.
        std::memcpy(next, normal, 16);
        if (NRADD(next, 16) != 0) {
            if (report) number_error(kNotCountable);
            return -4;
        }
    }
    // Without an existence demand the database is never opened.
    if (!must_exist && !must_not) return 0;
    const bool ours = opened_by_us();
    const int16_t db = 0;
    // A database that could not be opened counts as number not found.
    const bool found = PDB_INFO(int16_t{1}) != 0 && PDB_PEXI(db, normal, 16) > 0;
    // Opened here for a lookup only: nothing was written.
    if (ours) (void)PDB_ZU(db);
    const std::string name = trimmed(normal, 16);
    if (must_exist && !found) {
        if (report) message(0, kMissing, name);
        // After yes the result is still negative, but differs from the plain refusal, so the
        // caller can tell that the user agreed.
        if (ask && message(kKindAsk, kMissingAsk, name) == velk::msgbox::kResultYes) return -110;
        return -10;
    }
    if (must_not && found) {
        if (report) message(0, kExists, name);
        if (ask && message(kKindAsk, kExistsAsk, name) == velk::msgbox::kResultYes) return -120;
        return -20;
    }
    return 0;
}

// Mode 1 reads the last number into the caller's field, mode 2 stores it; any other mode gives
// -99.
int16_t PNR_PSAVE(const int16_t& mode, char* number, int32_t number_len) {
    if (number == nullptr || number_len < 0) return -99;
    uint8_t record[kLastNumberLength];
    const int16_t zero = 0, version = 1;
    if (mode == 1) {
        // Blanked first, so a failed read leaves a blank field instead of old contents.
        put_field(number, static_cast<size_t>(number_len), {});
        if (PVW_CNF_LES(zero, version, kLastNumber, kLastNumberDefaults, kLastNumberLength, velk::to_addr(record)) != 0)
            return -99;
        // The number starts after the two-byte version. At most 16 characters are copied: a field
        // of 20 keeps four trailing blanks, one of 8 gets the first 8.
        std::memcpy(number, record + 2, static_cast<size_t>(std::min(number_len, 16)));
        return 0;
    }
    if (mode != 2) return -99;
    // All 128 bytes are written, so the 110 behind the number are cleared to keep stack contents
    // out of the record.
    std::memset(record, 0, sizeof record);
    put_field(reinterpret_cast<char*>(record + 2), 16,
              std::string_view(number, strnlen(number, static_cast<size_t>(number_len))).substr(0, 16));
    return PVW_CNF_SHR(zero, version, kLastNumber, kLastNumberLength, velk::to_addr(record)) == 0 ? int16_t{0}
                                                                                                  : int16_t{-99};
}

// Kind 1 searches with "*", kind 2 within the range given in base, and kind 3 succeeds with a
// blank result. Any other kind returns -99, also with a blank result.
int16_t PVW_PNR_STERN(const int16_t& mode, const int16_t& kind, const char* base, int32_t base_len, char* result,
                      int32_t result_len) {
    put_field(result, static_cast<size_t>(std::max(result_len, 0)), {});
    if (mode != 0 || result_len < 16) return -99;
    char found[16];
    std::memset(found, ' ', sizeof found);
    const int16_t zero = 0;
    int16_t status = -99;
    if (kind == 1) {
        const NumberField16 star = number_arg("*", 1);
        status = PNR_NFREI(zero, star.data(), 16, found, 16) == 0 ? int16_t{0} : int16_t{-99};
    } else if (kind == 2) {
        const NumberField16 range = number_arg(base, base_len);
        status = PNR_BFREI(zero, range.data(), 16, found, 16) == 0 ? int16_t{0} : int16_t{-99};
    } else if (kind == 3) {
        return 0;
    }
    if (status == 0) std::memcpy(result, found, 16);
    return status;
}

int16_t PVW_PNR_MSK(const int16_t& kind, const int16_t& options, const int16_t& title, const int16_t& question,
                    const velk::addr32_t& number) {
    // Without a number buffer nothing is asked, and the caller sees the same 0 as for a dialog
    // that was not confirmed.
    if (number == 0) return 0;
    return ask_point_number(title, velk::from_addr<char>(number), kind, options, question) ? int16_t{1} : int16_t{0};
}

// Mode 0 shows the text as it is, mode 1 inserts the number. The box's answer is passed through,
// which number_check relies on for its yes/no question; an invalid mode gives -9.
int16_t PVW_MELD(const int16_t& kind, const int16_t& mode, const int16_t& text, const char* number,
                 int32_t number_len) {
    if (mode != 0 && mode != 1) return -9;
    if (mode == 0) return message(kind, text);
    // The number trimmed goes into its "#", also when nothing is left of
    // it: the box skips an empty insert and would show the "#".
    const std::string insert =
        number != nullptr && number_len > 0 ? trimmed(number, static_cast<size_t>(number_len)) : std::string();
    return insert.empty() ? message_filled(kind, text, insert) : message(kind, text, insert);
}

// The limits come from the point database and are inclusive, so a point lying exactly on an edge
// counts as inside.
int16_t PVW_PUNKT_IM_PRJ(const double& easting, const double& northing) {
    const bool e = PDB_MIMA(int16_t{1}) <= easting && easting <= PDB_MIMA(int16_t{2});
    const bool n = PDB_MIMA(int16_t{3}) <= northing && northing <= PDB_MIMA(int16_t{4});
    return e && n ? int16_t{1} : int16_t{0};
}

int16_t PVW_HOE_IM_PRJ(const double& height) {
    return PDB_MIMA(int16_t{5}) <= height && height <= PDB_MIMA(int16_t{6}) ? int16_t{1} : int16_t{0};
}

// Unlike PVW_PUNKT_IM_PRJ this compares with the coordinate box of the project settings, not with
// the extent held by the point database.
int16_t PRJ_INOUT(const double& easting, const double& northing) {
    velk::runinfo::ProjectCoords box{};
    PRJKORINFO(int16_t{1}, velk::to_addr(&box));
    const bool e = box.min_east <= easting && easting <= box.max_east;
    const bool n = box.min_north <= northing && northing <= box.max_north;
    return e && n ? int16_t{1} : int16_t{0};
}

// Counts all points first, then shows the figures in a mask. Returns 0 once the mask has been
// shown, however it was left, and -99 if the count was stopped or the mask could not be created.
int16_t MSK_PINFO(const int16_t& mode, const int16_t& sub_mode) {
    if (mode != 0 || sub_mode != 0) return -99;
    const cad::MenuHidden menu;
    const int32_t points = std::max<int32_t>(PDB_INFO(int16_t{5}), 0);
    int16_t progress = 0;
    // The local variable hides the function of the same name, hence the ptmgr:: prefix on the
    // calls.
    if (points > kProgressFrom) progress = ptmgr::progress(0, 0, points / kProgressEvery);
    // Counts: all, then pairs marked/not, position, height, references,
    // position protected, height protected.
    int32_t counts[13] = {};
    counts[0] = points;
    int32_t index = 0, seen = 0;
    const int16_t next = 1, db = 0, read_masked = 1, marked_bit = 1;
    char number[16];
    std::memset(number, ' ', sizeof number);
    bool stopped = false;
    while ((index = PDB_PIDX(next, index, number, sizeof number)) > 0) {
        ptbase::PKT_SATZ p{};
        // An unreadable point is skipped but remains in the total, so a pair can add up to less
        // than counts[0].
        if (PDB_PLES(db, index, p) != 0) continue;
        const bool facts[6] = {PKFLG(read_masked, index, marked_bit) == 1,
                               (p.content & ptbase::kFieldPosition) != 0,
                               (p.content & ptbase::kFieldHeight) != 0,
                               p.reference_count > 0,
                               (p.protection & 16) != 0,
                               (p.protection & 32) != 0};
        // Fact i goes to slot 1 + 2i when true and to the next slot when false: for the height, i
        // = 2, that is slot 5 or 6. The last pair fills 11 and 12.
        for (int i = 0; i < 6; ++i) ++counts[1 + 2 * i + (facts[i] ? 0 : 1)];
        if (++seen % kProgressEvery != 0) continue;
        if (progress > 0) ptmgr::progress(1, progress, 1);
        // Asked once per 500 points read, even when no bar is shown.
        if (stop_asked()) {
            stopped = true;
            break;
        }
    }
    // The bar is closed before the stop is acted on, so both ways out remove it.
    if (progress > 0) ptmgr::progress(2, progress, 0);
    if (stopped) return -99;
    MaskPlace& place = mask_place(kPlaceStatistics);
    const int16_t mask = MSK_NEU(uint16_t{7}, kStatisticsMask, place.x, place.y, int32_t{0});
    if (mask < 0) return -99;
    const int16_t zero = 0, one = 1, two = 2, options = 258;
    // The mask holds the addresses of systems and counts, so both must stay in place until
    // MSK_LOE.
    int16_t systems[2] = {1, 2};
    for (int s = 0; s < 2; ++s) {
        // Each coordinate system group starts three fields after the last: system 1 at field 1,
        // system 2 at field 4.
        const int16_t group = MAF_KOSY(options, one, zero, velk::to_addr(&systems[s]), 0, 0, 0, 0, 0, 0, 0,
                                       static_cast<int16_t>(1 + 3 * s));
        if (group > 0) MSK_FELD(int16_t{3}, group, static_cast<int16_t>(1 + 3 * s), mask);
    }
    for (int16_t i = 0; i < 13; ++i) {
        // The 13 counts take fields 7 to 19, directly before the button at 20.
        const int16_t h = EDT_INT(zero, int16_t{8}, zero, velk::to_addr(&counts[i]), int16_t{4}, zero);
        if (h > 0) MSK_FELD(one, h, static_cast<int16_t>(7 + i), mask);
    }
    (void)two;
    MSK_TAST(zero, kStatisticsButtons, int16_t{20}, mask);
    for (;;) {
        int16_t key = 0;
        const int16_t result = MSK_BEARB(zero, mask, key);
        if (result < 0 || key == 10 || key == 27 || key == kStatisticsOk || result == velk::mask::kCancelled) break;
    }
    keep_place(place);
    MSK_LOE(mask);
    return 0;
}

// Kind 1 draws a diagonal cross and kind 2 an upright one at the point's position; bad arguments
// or a point whose coordinates cannot be read give -9 before anything is drawn.
int16_t PVW_KREUZ_ZEI(const int16_t& mode, const int16_t& kind, const int16_t& colour, const int32_t& index) {
    if (mode != 0 || (kind != 1 && kind != 2) || index <= 0) return -9;
    int16_t system = 0;
    double e = 0.0, n = 0.0;
    const int16_t db = 0, main = 0;
    if (PDB_PKO_RD(db, index, main, system, e, n) != 0) return -9;
    const double d = PIXFAK(int16_t{10});
    GRATTR(int16_t{1}, int16_t{0}, colour);
    if (kind == 1) {
        // 0.71 is about 1/√2, which makes the diagonal arms as long as the upright ones: for d =
        // 10 the offset is 7.1 each way and the arm about 10.04.
        const double s = 0.71 * d;
        LGR_LINIE(e - s, n + s, e + s, n - s);
        LGR_LINIE(e + s, n + s, e - s, n - s);
    } else {
        LGR_LINIE(e - d, n, e + d, n);
        LGR_LINIE(e, n + d, e, n - d);
    }
    return 0;
}
