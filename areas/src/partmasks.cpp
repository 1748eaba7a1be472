// The partial-area masks: the data of a selected partial area, the results
// of one partial area (with a line, target only), and the masks of a new or
// changed partial area (with a line, target only). All of them edit the
// partial-area computation record.
#include <cstring>

#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "internal.h"
#include "records.h"
#include "sitelib/lineinfo.h"
#include "ui.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/mask.h"

using namespace flaeche;
using namespace flaeche::ui;

namespace {

// One position for each of the five masks, handed to open_mask and close_mask, so that the masks
// do not share a place. reset_part_positions puts all five back to the default.
Position g_dat, g_ber, g_bers, g_lin, g_soll;
// Set through set_target_circles before the target-only mask opens. FLB_TFSOLL_AUF hands the pair
// to FLB_MAF_SOLLKOOR and zeroes it at once, so the values serve one opening and must be set again
// for the next.
int16_t g_circles[2] = {0, 0};

// The fields are given addresses inside the caller's record, not copies of its values. The record
// therefore has to stay in place until its mask is closed.
velk::addr32_t addr(uint8_t* r, int off) { return velk::to_addr(r + off); }

// Tells edit_loop which extra keys count: the print keys for the two results, the link key for
// kLine and kTarget, neither for kData.
enum class Kind { kData, kResult, kTargetResult, kLine, kTarget };

// The edit loop: Enter takes the record, Esc puts all 464 bytes back; the
// print buttons print the record's protocol and the link key asks first.
int16_t edit_loop(Kind k, int16_t kind, uint8_t* r, int16_t mask, int16_t& changed) {
    changed = 0;
    // Taken before the first round, so Esc returns to the record as it was when editing began,
    // whatever number of rounds and printouts came between.
    uint8_t copy[kTfBerLen];
    std::memcpy(copy, r, sizeof copy);
    for (;;) {
        int16_t key = 0;
        const int16_t res = MSK_BEARB(int16_t{0}, mask, key);
        // A failure leaves the record as edited and does not use the copy. The callers in
        // parts.cpp take values back into the partial area on 1 or 2, so a negative status
        // discards the edits there.
        if (res < 0) return res;
        // Stays set over the rounds: a change followed by a print key and then Enter still counts
        // as a change. Esc is what clears it.
        if (res == 1) changed = 1;
        // Enter gives 1 even when nothing was changed. The caller has to look at `changed` as
        // well, as edit_part does before it runs `edited`.
        if (key == 10) return 1;
        if (key == 27) {
            std::memcpy(r, copy, sizeof copy);
            changed = 0;
            return 0;
        }
        if ((key == 10010 || key == 10011) && (k == Kind::kResult || k == Kind::kTargetResult)) {
            // Key 10010 prints with mode 0 and 10011 with mode 1. Both print the record as it
            // stands, including edits not yet accepted, and the loop then goes on.
            const int16_t m = key == 10010 ? int16_t{0} : int16_t{1};
            if (k == Kind::kResult)
                FLB_DRU_TF(m, kind, r);
            else
                FLB_DRU_TFO(m, kind, r);
        } else if (key == 10001 && (k == Kind::kLine || k == Kind::kTarget)) {
            // An answer of 0 leaves with 2 and keeps the edits. edit_part takes the record back on
            // 2 as on 1, and FLB_TF_AEND1 then goes on to relink. Any other answer returns to the
            // open mask.
            if (message(2, k == Kind::kLine ? int16_t{1223} : int16_t{1226}) == 0) return 2;
        }
    }
}

// The Info button of the caller's point-input object on the next field (an
// empty field when there is none).
int16_t info_button(int16_t mask, int16_t& next) {
    // The object belongs to the caller: FLB_TF_BERLIN and FLB_TF_EDLIN create it before the mask
    // opens and delete it after the mask is closed. Positive results become 0, since the opening
    // chains test just the sign.
    const int16_t st = LP_POIN_MAS(int16_t{0}, next, mask);
    return st < 0 ? st : int16_t{0};
}
// The Info button goes before its mask.
int16_t close_with_info(Position& p, int16_t mode, int16_t mask) {
    // With another mode or no valid mask the button is left alone, and close_mask alone decides
    // the answer.
    if (mode == 0 && mask > 0) {
        int16_t field = 0;
        LP_POIN_MAS(int16_t{1}, field, mask);
    }
    return close_mask(p, mode, mask);
}

// Used for every failure in the two masks with an Info button, also one that comes before the
// button was placed. It takes the button off first and then hands the original status to
// mask_failed; `field` is a dummy.
int16_t info_failed(int16_t mask, int16_t kind, int16_t st) {
    int16_t field = 0;
    LP_POIN_MAS(int16_t{1}, field, mask);
    return mask_failed(mask, kind, st);
}

bool bad_args(int16_t kind, const void* r) { return bad_kind(kind) || r == nullptr; }
// The mode word of the new and change masks: m (0 to 2) and 0x100.
bool bad_word(int16_t mode) { return (mode & ~0x1FF) != 0 || (mode & 0xFF) > 2; }

int16_t buttons(int16_t mask, int16_t text, int16_t& next) {
    const int16_t t = MSK_TAST(int16_t{0}, text, next, mask);
    if (t < 0) return t;
    // MSK_TAST answers with the next field number, so `next` moves on here and keeps its old value
    // on failure.
    next = t;
    return 0;
}

// The result masks share their head: name, sign, target (and computed
// area with the reduced pair for a line).
int16_t result_head(int16_t mask, int16_t kind, uint8_t* r, bool line, int16_t& next) {
    // The first negative status skips all later steps and reaches the opening function unchanged,
    // while `next` carries the field number from step to step. The order of the steps is thus the
    // order of the fields.
    int16_t st = bind(mask, name_display(addr(r, kTbName), next), next);
    if (st >= 0) st = bind(mask, sign_choice(addr(r, kTbSign), false, next), next);
    if (st >= 0) st = bind(mask, real_field(addr(r, kTbTarget), false, next), next);
    if (!line) return st;
    if (st >= 0) st = bind(mask, real_field(addr(r, kTbComputed), false, next), next);
    if (st >= 0) st = reduced_pair(mask, kind, addr(r, kTbReduced), next);
    return st;
}

}  // namespace

namespace flaeche::ui {
void reset_part_positions() { g_dat = g_ber = g_bers = g_lin = g_soll = Position{}; }
void set_target_circles(int16_t first, int16_t second) {
    g_circles[0] = first;
    g_circles[1] = second;
}
}  // namespace flaeche::ui

// ---- Partial-area data (text 1287).

int16_t FLB_TFDAT_AUF(const int16_t& mode, const int16_t& kind, uint8_t* r) {
    if ((mode != 0 && mode != 1) || bad_args(kind, r)) return -1;
    const int16_t mask = open_mask(0x37, int16_t{1287}, g_dat);
    // A 0 is passed on like a failure. The callers in parts.cpp edit only when the mask is above
    // 0, and for 0 they report status 0 without having shown anything.
    if (mask <= 0) return mask;
    FLB_HILFE(int16_t{0}, int16_t{12}, kind);
    int16_t next = 1;
    int16_t st = bind(mask, name_display(addr(r, kTbName), next), next);
    if (st >= 0) st = bind(mask, real_field(addr(r, kTbTarget), false, next), next);
    if (st >= 0) st = bind(mask, real_field(addr(r, kTbComputed), false, next), next);
    if (st >= 0) st = reduced_pair(mask, kind, addr(r, kTbReduced), next);
    if (st >= 0) st = FLB_MSK_TEXT(int16_t{1}, kind, reinterpret_cast<char*>(r + kTbLines), 240, mask, next);
    if (st >= 0) st = bind_code(mask, mode, addr(r, kTbCode), next);
    if (st < 0) return mask_failed(mask, kind, st);
    return mask;
}

int16_t FLB_TFDAT_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* r, const int16_t& mask, int16_t& changed) {
    // Cleared before the arguments are checked, so the caller reads 0 even when the call is
    // refused.
    changed = 0;
    if ((mode != 0 && mode != 1) || bad_args(kind, r) || mask < 1) return -1;
    return edit_loop(Kind::kData, kind, r, mask, changed);
}

int16_t FLB_TFDAT_ZU(const int16_t& mode, const int16_t& mask) { return close_mask(g_dat, mode, mask); }

// ---- Result of a partial area with a line (text 1271).

int16_t FLB_TFBER_AUF(const int16_t& mode, const int16_t& kind, uint8_t* r) {
    if (mode != 0 || bad_args(kind, r)) return -1;
    const int16_t mask = open_mask(0x37, int16_t{1271}, g_ber);
    if (mask <= 0) return mask;
    FLB_HILFE(int16_t{0}, int16_t{13}, kind);
    const int16_t zero = 0, one = 1;
    int16_t next = 1;
    int16_t st = result_head(mask, kind, r, true, next);
    if (st >= 0) st = bind(mask, FLB_BUT_BESCHR(zero, kind, int16_t{1221}, one, addr(r, kTbLines), next), next);
    // Needs the caller's point-input object to exist already; FLB_TF_BERLIN hands it the line
    // after this function has returned the mask.
    if (st >= 0) st = info_button(mask, next);
    if (st >= 0) st = buttons(mask, int16_t{1274}, next);
    if (st < 0) return info_failed(mask, kind, st);
    return mask;
}

int16_t FLB_TFBER_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* r, const int16_t& mask, int16_t& changed) {
    changed = 0;
    if (mode != 0 || bad_args(kind, r) || mask < 1) return -1;
    return edit_loop(Kind::kResult, kind, r, mask, changed);
}

int16_t FLB_TFBER_ZU(const int16_t& mode, const int16_t& mask) { return close_with_info(g_ber, mode, mask); }

// ---- Result of a target-only partial area (text 1272).

int16_t FLB_TFBERS_AUF(const int16_t& mode, const int16_t& kind, uint8_t* r) {
    if (mode != 0 || bad_args(kind, r)) return -1;
    const int16_t mask = open_mask(0x37, int16_t{1272}, g_bers);
    if (mask <= 0) return mask;
    FLB_HILFE(int16_t{0}, int16_t{13}, kind);
    const int16_t zero = 0, one = 1;
    int16_t next = 1;
    // Without a line there is no computed area or reduced pair, and no Info button either. That is
    // why this mask fails through mask_failed and closes through close_mask directly.
    int16_t st = result_head(mask, kind, r, false, next);
    if (st >= 0) st = bind(mask, FLB_BUT_BESCHR(zero, kind, int16_t{1221}, one, addr(r, kTbLines), next), next);
    if (st >= 0) st = buttons(mask, int16_t{1274}, next);
    if (st < 0) return mask_failed(mask, kind, st);
    return mask;
}

int16_t FLB_TFBERS_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* r, const int16_t& mask, int16_t& changed) {
    changed = 0;
    if (mode != 0 || bad_args(kind, r) || mask < 1) return -1;
    return edit_loop(Kind::kTargetResult, kind, r, mask, changed);
}

int16_t FLB_TFBERS_ZU(const int16_t& mode, const int16_t& mask) { return close_mask(g_bers, mode, mask); }

// ---- Partial area with a line, new or changed (text 1216).

int16_t FLB_TFLIN_AUF(const int16_t& mode, const int16_t& kind, uint8_t* r) {
    // The low byte selects the variant and 0x100 marks a change. 0x102 passes as variant 2 of a
    // change; 3 fails because its low byte is above 2, and 0x200 fails because of the foreign bit.
    if (bad_word(mode) || bad_args(kind, r)) return -1;
    const int16_t m = static_cast<int16_t>(mode & 0xFF);
    const int16_t mask = open_mask(m == 0 ? 0x37 : 0x17, int16_t{1216}, g_lin);
    if (mask <= 0) return mask;
    // The numbers are the menu codes: 15 for change, 11 for new. edit_part adds 0x100 to its mode,
    // so its masks get the help of the change function.
    FLB_HILFE(int16_t{0}, (mode & 0x100) != 0 ? int16_t{15} : int16_t{11}, kind);
    // Variants 0 and 2 can be edited and 1 is for display, but the name can be entered in variant
    // 0 alone.
    const bool edit = m != 1;
    const int16_t zero = 0, two = 2;
    const int16_t negative = i16(r, kTbNegative);
    int16_t next = 1;
    // The name field works against the table in kTbTable, so the caller must fill that in before
    // opening. FLB_TF_AEND1 takes the partial area out of this table first, or its own name would
    // count as taken.
    int16_t st = bind(mask,
                      m == 0 ? FLB_MAF_TFNAME(two, kind, i16(r, kTbTable), addr(r, kTbName), next)
                             : name_display(addr(r, kTbName), next),
                      next);
    if (st >= 0) st = bind(mask, sign_choice(addr(r, kTbSign), edit, next), next);
    if (st >= 0) {
        const int16_t flags = edit ? int16_t{0} : int16_t{velk::choice::kDisabled};
        st = bind(mask, EDK_PTX(flags, int16_t{17}, addr(r, kTbAbsolute), int16_t{1219}, int16_t{19}, next), next);
    }
    if (st >= 0) {
        const int16_t h = real_field(addr(r, kTbTarget), edit, next);
        // The minimum needs an existing field, so it is skipped when none was made. bind gets the
        // handle in both cases, so that a failure ends up in `st`.
        if (h > 0) EDT_MIMA(int16_t{1}, addr(r, kTbMinimum), zero, h);
        st = bind(mask, h, next);
    }
    if (st >= 0)
        st = bind(mask, FLB_MAF_FLVZ(int16_t{1}, addr(r, kTbAbsolute), addr(r, kTbComputed), negative, next), next);
    if (st >= 0) st = reduced_pair(mask, kind, addr(r, kTbReduced), next, true, addr(r, kTbAbsolute), negative);
    // Target, use, computed area and difference go in as addresses, the permitted value as a
    // number read now. That is enough because its own field below is display only.
    if (st >= 0)
        st = bind(mask,
                  FLB_MAF_SOLLIST(int16_t{1}, kind, addr(r, kTbTarget), addr(r, kTbUse), addr(r, kTbComputed),
                                  addr(r, kTbDiff), f64(r, kTbPermitted), next),
                  next);
    if (st >= 0) st = bind(mask, real_field(addr(r, kTbPermitted), false, next), next);
    if (st >= 0) st = bind(mask, yes_no_field(addr(r, kTbUse), edit, next), next);
    if (st >= 0) st = bind(mask, yes_no_field(addr(r, kTbCompute), edit, next), next);
    if (st >= 0) st = bind_code(mask, m == 2 ? 1 : 0, addr(r, kTbCode), next);
    // Variant 0 passes 0 to the description button; variants 1 and 2 pass 1, as the result masks
    // do.
    if (st >= 0)
        st = bind(mask, FLB_BUT_BESCHR(zero, kind, int16_t{1221}, m == 0 ? zero : int16_t{1}, addr(r, kTbLines), next),
                  next);
    if (st >= 0) st = info_button(mask, next);
    if (st >= 0) st = buttons(mask, int16_t{1222}, next);
    if (st < 0) return info_failed(mask, kind, st);
    return mask;
}

int16_t FLB_TFLIN_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* r, const int16_t& mask, int16_t& changed) {
    changed = 0;
    // The mode here is plain 0, not the mode word of the opening: edit_part gives the word to the
    // opening and 0 to this call.
    if (mode != 0 || bad_args(kind, r) || mask < 1) return -1;
    return edit_loop(Kind::kLine, kind, r, mask, changed);
}

int16_t FLB_TFLIN_ZU(const int16_t& mode, const int16_t& mask) { return close_with_info(g_lin, mode, mask); }

// ---- Target-only partial area, new or changed (text 1224).

int16_t FLB_TFSOLL_AUF(const int16_t& mode, const int16_t& kind, uint8_t* r) {
    if (bad_word(mode) || bad_args(kind, r)) return -1;
    const int16_t m = static_cast<int16_t>(mode & 0xFF);
    const int16_t mask = open_mask(m == 0 ? 0x37 : 0x17, int16_t{1224}, g_soll);
    if (mask <= 0) return mask;
    FLB_HILFE(int16_t{0}, (mode & 0x100) != 0 ? int16_t{15} : int16_t{11}, kind);
    const int16_t zero = 0, two = 2;
    int16_t next = 1;
    int16_t st = bind(mask,
                      m == 0 ? FLB_MAF_TFNAME(two, kind, i16(r, kTbTable), addr(r, kTbName), next)
                             : name_display(addr(r, kTbName), next),
                      next);
    if (st >= 0) st = bind(mask, sign_choice(addr(r, kTbSign), m != 1, next), next);
    if (st >= 0) {
        // Variant 2 gets the same flags as variant 1 here, unlike the line mask, where the target
        // can be edited in variant 2.
        const int16_t flags = m == 0 ? zero : int16_t{0x101};
        const int16_t h = FLB_MAF_SOLLKOOR(flags, kind, addr(r, kTbTarget), addr(r, kTbMinimum), addr(r, kTbX),
                                           addr(r, kTbY), addr(r, kTbLink), g_circles, next);
        // Cleared whether or not the field was made, so that a later opening does not pick up
        // circles meant for this one.
        g_circles[0] = g_circles[1] = 0;
        if (h <= 0) {
            // A handle of 0 becomes -1. Left at 0, the status would pass as success and the chain
            // would go on without the target and coordinates.
            st = h < 0 ? h : int16_t{-1};
        } else {
            // The target and the two coordinates of the reference point.
            const int16_t r3 = MSK_FELD(int16_t{3}, h, next, mask);
            // When the mask did not take the fields, nobody else holds the handle, so it is
            // deleted here. After success it must not be deleted, and r3 is the number of the next
            // field.
            if (r3 < 0) POZ_LOE(h);
            st = r3 < 0 ? r3 : int16_t{0};
            if (r3 >= 0) next = r3;
        }
    }
    if (st >= 0) st = bind_code(mask, m == 2 ? 1 : 0, addr(r, kTbCode), next);
    if (st >= 0)
        st = bind(mask, FLB_BUT_BESCHR(zero, kind, int16_t{1221}, m == 0 ? zero : int16_t{1}, addr(r, kTbLines), next),
                  next);
    if (st >= 0) st = buttons(mask, int16_t{1225}, next);
    if (st < 0) return mask_failed(mask, kind, st);
    return mask;
}

int16_t FLB_TFSOLL_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* r, const int16_t& mask, int16_t& changed) {
    changed = 0;
    if (mode != 0 || bad_args(kind, r) || mask < 1) return -1;
    // The link key asks with text 1226 here instead of 1223, and its 2 makes relink start with
    // choosing a line rather than with removing one.
    return edit_loop(Kind::kTarget, kind, r, mask, changed);
}

int16_t FLB_TFSOLL_ZU(const int16_t& mode, const int16_t& mask) { return close_mask(g_soll, mode, mask); }
