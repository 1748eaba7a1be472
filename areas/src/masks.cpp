// The area masks: a new area, the area data (view, change, the edit masks
// of the two area tables), the result of one area and the result of a batch
// or block computation; their transfer from and to the stored area record.
#include <cmath>
#include <cstring>

#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "internal.h"
#include "logic.h"
#include "records.h"
#include "screen/window.h"
#include "ui.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/stbedit.h"
#include "velk/valueedit.h"
#include "sitelib/pickers.h"
#include "velk/ptext_screen.h"

using namespace flaeche;
using namespace flaeche::ui;

namespace flaeche::ui {

// Stores the place of the mask on the screen so that open_mask can use it next time. The queried
// row and column are each raised by 1: 4 and 9 are kept as 5 and 10.
void keep_position(Position& p) {
    p.row = static_cast<int16_t>(BF_INFO(int16_t{1}) + 1);
    p.column = static_cast<int16_t>(BF_INFO(int16_t{2}) + 1);
}

// A result of 0 or less means there is no mask, and the callers return it at once without touching
// the help or creating fields.
int16_t open_mask(uint16_t flags, int16_t text, const Position& p) {
    const int32_t fifth = 0;
    return MSK_NEU(flags, text, p.row, p.column, fifth);
}

// Attaches a newly made input object to field next and moves next to the following field. The
// object argument is evaluated before the body runs, so callers can create it with the current
// next in the same expression. A creation that failed is passed through as an error, with 0
// becoming -1, so callers need no test of their own.
int16_t bind(int16_t mask, int16_t object, int16_t& next) {
    if (object <= 0) return object < 0 ? object : int16_t{-1};
    const int16_t r = MSK_FELD(int16_t{1}, object, next, mask);
    if (r < 0) {
        // The mask did not take the object, so it is removed here; the caller has no other hold on
        // it.
        POZ_LOE(object);
        return r;
    }
    next = r;
    return 0;
}

// Passes over count fields that get no object in this variant of the mask, so that later objects
// still land on their own fields.
int16_t skip(int16_t mask, int16_t& next, int16_t count) {
    const int16_t r = MSK_FELD(count, int16_t{0}, next, mask);
    if (r < 0) return r;
    next = r;
    return 0;
}

int16_t message(int16_t kind, int16_t text, const char* insert, int16_t length) {
    const int16_t position = 4000, none = 0;
    return MLD_ALLG(kind, position, text, insert, length, length, none, none);
}

int16_t bind_code(int16_t mask, int16_t display_only, velk::addr32_t code, int16_t& next) {
    // The site plan's code picker over the area codes: the code and its
    // long designation on two fields; codes the table lacks are accepted.
    const int16_t flags = display_only != 0 ? int16_t{0x103} : int16_t{3}, type = 15;
    const velk::addr32_t own_designation = 0;
    // One picker serves two fields, the code and its designation. That is why it is attached with
    // a count of 2 and does not go through bind, which attaches a single field.
    const int16_t h = MAF_DKOD(flags, type, code, own_designation, next);
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    const int16_t r = MSK_FELD(int16_t{2}, h, next, mask);
    if (r < 0) {
        POZ_LOE(h);
        return r;
    }
    next = r;
    return 0;
}

int16_t name_display(velk::addr32_t name, int16_t n) {
    const int16_t zero = 0, width = kNameLen;
    return EDT_TEXT(zero, width, zero, zero, name, width, n);
}
// Display and input differ only in the input flag, so a value looks the same in both: 14 wide with
// 3 decimals, from an 8-byte double. The field receives the address of the value, which must stay
// valid while the mask is open.
int16_t real_field(velk::addr32_t at, bool edit, int16_t n) {
    const int16_t zero = 0, width = 14, decimals = 3, size = 8;
    const int16_t input = edit ? int16_t{7} : int16_t{0};
    return EDT_REAL(zero, width, decimals, input, at, size, n);
}
// A locked choice is still created, with the disabled flag, so it shows its value and keeps its
// place in the field order.
int16_t sign_choice(velk::addr32_t at, bool edit, int16_t n) {
    const int16_t flags = edit ? int16_t{0} : int16_t{velk::choice::kDisabled};
    const int16_t width = 15, text = 1218, entry = 17;
    return EDK_PTX(flags, width, at, text, entry, n);
}
int16_t yes_no_field(velk::addr32_t at, bool edit, int16_t n) {
    const int16_t flags = edit ? int16_t{0} : int16_t{velk::choice::kDisabled};
    return MAF_JANE(flags, at, int16_t{0}, n);
}
// Caption and value of the reduced area, which only kind 2 has. For the other kind both fields are
// skipped, so next advances equally and the fields after the pair are the same in both.
int16_t reduced_pair(int16_t mask, int16_t kind, velk::addr32_t value, int16_t& next, bool signed_value,
                     velk::addr32_t absolute, int16_t negative) {
    if (kind != 2) return skip(mask, next, 2);
    int16_t row = 0, column = 0;
    // The caption is no object: its text is written at the screen place of the field, and the
    // field itself is then skipped.
    MASKEP(next, int16_t{-1}, row, column);
    PTEXTV(row, column, int16_t{1268});
    int16_t st = skip(mask, next);
    if (st < 0) return st;
    if (signed_value) return bind(mask, FLB_MAF_FLVZ(int16_t{1}, absolute, value, negative, next), next);
    const int16_t zero = 0, width = 14, decimals = 3, size = 8;
    return bind(mask, EDT_REAL(zero, width, decimals, zero, value, size, next), next);
}
// The position is read first, while the mask is still on the screen, and the mask is removed last.
// The kind given to FLB_HILFE has no effect in mode 2.
int16_t close_mask(Position& p, int16_t mode, int16_t mask) {
    if (mode != 0 || mask < 1) return -1;
    keep_position(p);
    FLB_HILFE(int16_t{2}, int16_t{0}, int16_t{1});
    return MSK_LOE(mask);
}
// Common way out when building a mask fails. It takes back the help page as well, so it may be
// used only after the opening function has set one. The result is certain to be negative, even if
// st is not.
int16_t mask_failed(int16_t mask, int16_t kind, int16_t st) {
    MSK_LOE(mask);
    FLB_HILFE(int16_t{2}, int16_t{0}, kind);
    return st < 0 ? st : int16_t{-1};
}
}  // namespace flaeche::ui

namespace {

// Last place of each mask, kept from one opening to the next until ui_reset clears them.
Position g_neu, g_dat_view, g_dat_edit, g_ber, g_stp;
// Tells which of the two area data masks was opened last. FLB_FLDAT_ZU receives only a mask number
// and needs this to store the position in the right place.
bool g_dat_view_open = false;

// The fields work on these addresses, so the caller's record must stay where it is until the mask
// is closed.
velk::addr32_t addr(uint8_t* r, int off) { return velk::to_addr(r + off); }

// The fields' kinds.
int16_t name_display(uint8_t* r, int16_t n) { return ui::name_display(addr(r, kBerName), n); }
// This and the following helpers turn an offset in the mask record into an address and leave the
// look of the field to the shared functions in ui.
int16_t real(uint8_t* r, int off, bool edit, int16_t n) { return ui::real_field(addr(r, off), edit, n); }
int16_t sign_field(uint8_t* r, bool edit, int16_t n) { return ui::sign_choice(addr(r, kBerSign), edit, n); }
int16_t yes_no(uint8_t* r, int off, bool edit, int16_t n) { return ui::yes_no_field(addr(r, off), edit, n); }
int16_t failed(int16_t mask, int16_t kind, int16_t st) { return ui::mask_failed(mask, kind, st); }

bool bad_mode(int16_t mode, int16_t kind) { return mode != 0 || bad_kind(kind); }

// The edit loop of the area masks.
enum class Loop { kArea, kResult, kBatch };
// What must be set depends on the loop: kArea needs the record, kResult also the computation.
// kBatch has no record but needs result, list, batch_kind and both pointers, which are followed
// when printing.
struct LoopArgs {
    Loop loop;
    int16_t kind;
    uint8_t* record = nullptr;
    int16_t computation = 0, result = 0, list = 0, batch_kind = 0;
    double *sum = nullptr, *reduced = nullptr;
};

// Runs the mask until Enter (1), Esc (0) or a negative mask result. The print and table keys are
// served in between and lead back into the mask, so one call may print several times.
int16_t edit_loop(const LoopArgs& a, int16_t mask, int16_t& changed) {
    changed = 0;
    uint8_t copy[kBerLen];
    // The fields write straight into the record, so its state at the start is saved for Esc. The
    // batch result has no record and nothing to restore.
    if (a.record != nullptr) std::memcpy(copy, a.record, sizeof copy);
    for (;;) {
        int16_t key = 0;
        const int16_t r = MSK_BEARB(int16_t{0}, mask, key);
        // On a mask error the record keeps what was entered so far; only Esc restores it.
        if (r < 0) return r;
        if (r == 1) changed = 1;
        if (key == 10) return 1;
        if (key == 27) {
            if (a.record != nullptr) std::memcpy(a.record, copy, sizeof copy);
            changed = 0;
            return 0;
        }
        // Both keys print and differ in the mode passed, 0 for 10010 and 1 for 10011. In the plain
        // area masks they are ignored, as those have no result to print.
        if ((key == 10010 || key == 10011) && a.loop != Loop::kArea) {
            const int16_t m = key == 10010 ? int16_t{0} : int16_t{1};
            if (a.loop == Loop::kResult)
                FLB_DRU_FL(m, a.kind, a.record, a.computation);
            else
                FLB_DRU_FLS(m, a.kind, a.list, a.batch_kind, *a.sum, *a.reduced);
        } else if (key == 10020 && a.loop == Loop::kBatch) {
            // Shows the areas of the batch in a table built for this one display and closed right
            // after it. If no table could be built, the key has no effect.
            const int16_t three = 3;
            const int16_t view = FLB_FLTAB(three, a.kind, a.result);
            if (view > 0) {
                int16_t row = 1;
                STB_TED(int16_t{1}, view, int16_t{1206}, row);
                (void)STB_ZU(int16_t{0}, view);  // a table in memory: its close stores nothing
            }
        }
    }
}

// Transfer of the fields every mask shares.
void to_record(uint8_t* r, const uint8_t* area, bool all) {
    // The area record and the mask record have different layouts, so the values are moved one by
    // one. The description occupies 240 bytes from offset 44 and so ends just before the code at
    // 284.
    std::memcpy(r + kBerName, area, kNameLen);
    set_i16(r, kBerSign, i16(area, kOffIzufl));
    set_i16(r, kBerUse, i16(area, kOffIsoll));
    set_f64(r, kBerTarget, f64(area, kOffFsoll));
    std::memcpy(r + kBerLines, area + kOffZeile, 240);
    set_i16(r, kBerCode, i16(area, kOffKode));
    // Values a newly entered area does not have yet; transfer sets the two computed ones to 0 in
    // that case.
    if (all) {
        set_i16(r, kBerDraw, i16(area, kOffFlIzei));
        set_i16(r, kBerCompute, i16(area, kOffIber));
        set_f64(r, kBerComputed, f64(area, kOffFber));
        set_f64(r, kBerReduced, f64(area, kOffFred));
        set_i16(r, kBerTfkey, i16(area, kOffFlTfkey));
    }
}
// Not a full mirror of to_record: the computed area, the reduced area and the part key are not
// written back, even with all set. Those, and any other bytes of the area record, keep their
// former contents.
void from_record(const uint8_t* r, uint8_t* area, bool all) {
    std::memcpy(area, r + kBerName, kNameLen);
    set_i16(area, kOffIzufl, i16(r, kBerSign));
    set_i16(area, kOffIsoll, i16(r, kBerUse));
    set_f64(area, kOffFsoll, f64(r, kBerTarget));
    std::memcpy(area + kOffZeile, r + kBerLines, 240);
    set_i16(area, kOffKode, i16(r, kBerCode));
    if (all) {
        set_i16(area, kOffFlIzei, i16(r, kBerDraw));
        set_i16(area, kOffIber, i16(r, kBerCompute));
    }
}
// Difference and permitted difference of the record's target.
void compare(uint8_t* r, int16_t kind, bool decide) {
    // Without a positive target the difference is 0, the same rule as in compare_target. Otherwise
    // a target of 500 and a computed area of 499.8 give 0.2.
    const double target = f64(r, kBerTarget), computed = f64(r, kBerComputed);
    const double difference = target > 0.0 ? target - std::fabs(computed) : 0.0;
    set_f64(r, kBerDiff, difference);
    // Starts at 0. Because compare_target demands a difference strictly below the limit, a limit
    // of 0 does not let any target count.
    double permitted = 0.0;
    int16_t st = 0;
    FLB_FEHLERGRENZE(int16_t{0}, kind, computed, permitted, st);
    set_f64(r, kBerPermitted, permitted);
    // Only on request is the stored choice between target and computed area replaced. In the other
    // case the mask shows the choice as it came from the area record.
    if (decide) {
        double d = 0.0;
        int16_t use = 0;
        compare_target(target, computed, permitted, d, use);
        set_i16(r, kBerUse, use);
    }
}

// Mode 0 fills the mask record from the area, mode 1 goes the other way, and mode 2 is mode 0 with
// a new decision on whether the target counts. The parameter top is the highest mode the calling
// mask allows. With bad arguments the status is -1 and both records stay unchanged.
void transfer(int16_t mode, int16_t kind, uint8_t* record, uint8_t* area, int16_t& status, bool all, int16_t top) {
    status = -1;
    if (mode < 0 || mode > top || bad_kind(kind) || record == nullptr || area == nullptr) return;
    if (mode == 1) {
        from_record(record, area, all);
    } else {
        to_record(record, area, all);
        // Has to come before compare, which reads the computed area. For a new area the difference
        // then equals the target.
        if (!all) {
            set_f64(record, kBerComputed, 0.0);
            set_f64(record, kBerReduced, 0.0);
        }
        compare(record, kind, mode == 2);
    }
    status = 0;
}

}  // namespace

// ---- New area (text 1236).

int16_t FLB_FLNEU_AUF(const int16_t& mode, const int16_t& kind, uint8_t* r) {
    if ((mode != 0 && mode != 1) || bad_kind(kind) || r == nullptr) return -1;
    const int16_t mask = open_mask(mode == 0 ? 0x17 : 0x37, int16_t{1236}, g_neu);
    if (mask <= 0) return mask;
    // Set only once the mask is open, so that each help page set here is taken back by close_mask
    // or mask_failed.
    FLB_HILFE(int16_t{0}, int16_t{1}, kind);
    int16_t next = 1, st = 0;
    const int16_t two = 2, zero = 0;
    // Fields are attached in the order of the mask text, with next carrying the field number. From
    // here on each step runs only while st is not negative, so the first error skips the rest and
    // reaches failed unchanged.
    st = bind(mask, FLB_MAF_FLNAME(two, kind, i16(r, kBerTable), addr(r, kBerName), next), next);
    if (st >= 0) st = bind(mask, sign_field(r, true, next), next);
    if (st >= 0) st = bind(mask, yes_no(r, kBerUse, true, next), next);
    if (st >= 0) {
        // The field is made separately because its minimum has to be attached to it before it goes
        // into the mask. If it could not be made, bind turns h into the error.
        const int16_t h = real(r, kBerTarget, true, next);
        if (h > 0) EDT_MIMA(int16_t{1}, addr(r, kBerMinimum), zero, h);
        st = bind(mask, h, next);
    }
    if (st >= 0) st = FLB_MSK_TEXT(zero, kind, reinterpret_cast<char*>(r + kBerLines), 240, mask, next);
    if (st >= 0) st = bind_code(mask, 0, addr(r, kBerCode), next);
    if (st < 0) return failed(mask, kind, st);
    return mask;
}

int16_t FLB_FLNEU_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& mask,
                        int16_t& changed) {
    changed = 0;
    if (bad_mode(mode, kind) || record == nullptr || mask < 1) return -1;
    return edit_loop({Loop::kArea, kind, record}, mask, changed);
}

int16_t FLB_FLNEU_ZU(const int16_t& mode, const int16_t& mask) { return close_mask(g_neu, mode, mask); }

// Uses the short transfer without computed values and allows modes 0 and 1 only. After filling the
// record it also clears the minimum, whose address FLB_FLNEU_AUF gives to the target field.
void FLB_FLNEU_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* area, int16_t& status) {
    transfer(mode, kind, record, area, status, false, 1);
    if (status == 0 && mode == 0) set_f64(record, kBerMinimum, 0.0);
}

// ---- Area data (texts 1266 and 1267).

int16_t FLB_FLDAT_AUF(const int16_t& mode, const int16_t& kind, uint8_t* r) {
    // The low byte selects the variant and bit 0x100 the window flags: 0x102 is variant 2 with
    // flags 0x17. Any other bit set, as in a negative mode, is refused.
    const int16_t m = static_cast<int16_t>(mode & 0xFF);
    if ((mode & ~0x1FF) != 0 || m > 3 || bad_kind(kind) || r == nullptr) return -1;
    const uint16_t flags = (mode & 0x100) != 0 ? 0x17 : 0x37;
    const bool view = m == 0;
    const int16_t mask = open_mask(flags, view ? int16_t{1266} : int16_t{1267}, view ? g_dat_view : g_dat_edit);
    if (mask <= 0) return mask;
    // Recorded only after the mask has opened, so a failed attempt does not change which position
    // the next close stores.
    g_dat_view_open = view;
    FLB_HILFE(int16_t{0}, mode == 0 ? int16_t{2} : int16_t{5}, kind);
    int16_t next = 1, st = 0;
    const int16_t zero = 0, one = 1, none = 0;
    auto lines = reinterpret_cast<char*>(r + kBerLines);
    // The view shows fewer fields than the edit variants, in the order of its own text. Both
    // branches leave next at the field for the button that follows them.
    if (view) {
        st = bind(mask, name_display(r, next), next);
        if (st >= 0) st = bind(mask, real(r, kBerTarget, false, next), next);
        if (st >= 0) st = bind(mask, real(r, kBerComputed, false, next), next);
        if (st >= 0) st = reduced_pair(mask, kind, addr(r, kBerReduced), next);
        if (st >= 0) st = FLB_MSK_TEXT(one, kind, lines, 240, mask, next);
        if (st >= 0) st = bind_code(mask, 1, addr(r, kBerCode), next);
    } else {
        // Variant 2 opens every input, including the name. Variant 1 locks the sign, the use of
        // the target and the compute switch; variant 3 locks the draw switch and the code. The
        // target can be edited in all three, and the computed values in none.
        const bool m1 = m == 1, m2 = m == 2, m3 = m == 3;
        // The change takes the area out of the table while the mask runs.
        const int16_t two = 2;
        st = bind(mask,
                  m2 ? FLB_MAF_FLNAME(two, kind, i16(r, kBerTable), addr(r, kBerName), next) : name_display(r, next),
                  next);
        if (st >= 0) st = bind(mask, sign_field(r, !m1, next), next);
        if (st >= 0) st = bind(mask, real(r, kBerTarget, true, next), next);
        if (st >= 0) st = bind(mask, real(r, kBerComputed, false, next), next);
        if (st >= 0) st = reduced_pair(mask, kind, addr(r, kBerReduced), next);
        // Target, use, computed area and difference are passed by address, so the field works on
        // the record itself. The permitted difference is passed by value and stays as it was when
        // the mask was opened.
        if (st >= 0)
            st = bind(mask,
                      FLB_MAF_SOLLIST(one, kind, addr(r, kBerTarget), addr(r, kBerUse), addr(r, kBerComputed),
                                      addr(r, kBerDiff), f64(r, kBerPermitted), next),
                      next);
        if (st >= 0) st = bind(mask, real(r, kBerPermitted, false, next), next);
        if (st >= 0) st = bind(mask, yes_no(r, kBerUse, !m1, next), next);
        if (st >= 0) st = bind(mask, yes_no(r, kBerDraw, !m3, next), next);
        if (st >= 0) st = bind(mask, yes_no(r, kBerCompute, !m1, next), next);
        if (st >= 0) st = FLB_MSK_TEXT(m2 ? zero : one, kind, lines, 240, mask, next);
        if (st >= 0) st = bind_code(mask, m3 ? 1 : 0, addr(r, kBerCode), next);
    }
    // Last field of the view and of the edit variants. The part key is passed by value, so the
    // record must hold it before the mask is opened.
    if (st >= 0) st = bind(mask, FLB_BUT_TF(none, kind, int16_t{1264}, i16(r, kBerTfkey), next), next);
    if (st < 0) return failed(mask, kind, st);
    return mask;
}

// Accepts the same modes as FLB_FLDAT_AUF, so a caller can use one mode value for both calls. The
// loop itself does not depend on the variant.
int16_t FLB_FLDAT_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& mask,
                        int16_t& changed) {
    changed = 0;
    if (((mode & ~0x1FF) != 0 || (mode & 0xFF) > 3) || bad_kind(kind) || record == nullptr || mask < 1) return -1;
    return edit_loop({Loop::kArea, kind, record}, mask, changed);
}

// Must be given the mask opened last, since the flag decides whether the position is stored for
// the view or for the edit variants.
int16_t FLB_FLDAT_ZU(const int16_t& mode, const int16_t& mask) {
    return close_mask(g_dat_view_open ? g_dat_view : g_dat_edit, mode, mask);
}

// Full transfer including the computed values. Mode 2 is refused, so reading an area through this
// function leaves its stored use of the target as it is.
void FLB_FLDAT_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* area, int16_t& status) {
    transfer(mode, kind, record, area, status, true, 1);
}

// ---- Result of one area (text 1256).

int16_t FLB_FLBER_AUF(const int16_t& mode, const int16_t& kind, uint8_t* r) {
    // Nothing of the area can be typed in here: the fields only display, and the description is
    // reached through a button instead of text lines.
    if (bad_mode(mode, kind) || r == nullptr) return -1;
    const int16_t mask = open_mask(0x37, int16_t{1256}, g_ber);
    if (mask <= 0) return mask;
    FLB_HILFE(int16_t{0}, int16_t{3}, kind);
    int16_t next = 1, st = 0;
    const int16_t zero = 0, one = 1;
    st = bind(mask, name_display(r, next), next);
    if (st >= 0) st = bind(mask, sign_field(r, false, next), next);
    if (st >= 0) st = bind(mask, real(r, kBerTarget, false, next), next);
    if (st >= 0) st = bind(mask, real(r, kBerComputed, false, next), next);
    if (st >= 0) st = reduced_pair(mask, kind, addr(r, kBerReduced), next);
    if (st >= 0) st = bind(mask, FLB_BUT_BESCHR(zero, kind, int16_t{1221}, one, addr(r, kBerLines), next), next);
    if (st >= 0) st = bind(mask, FLB_BUT_TF(zero, kind, int16_t{1264}, i16(r, kBerTfkey), next), next);
    if (st >= 0) {
        // Unlike in bind, a result of 0 is no error here; only a negative one makes the mask fail.
        const int16_t t = MSK_TAST(zero, int16_t{1274}, next, mask);
        st = t < 0 ? t : int16_t{0};
    }
    if (st < 0) return failed(mask, kind, st);
    return mask;
}

// The computation number is required because the print keys in edit_loop hand it to FLB_DRU_FL.
int16_t FLB_FLBER_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& computation,
                        const int16_t& mask, int16_t& changed) {
    changed = 0;
    if (bad_mode(mode, kind) || record == nullptr || computation < 1 || mask < 1) return -1;
    LoopArgs a{Loop::kResult, kind, record};
    a.computation = computation;
    return edit_loop(a, mask, changed);
}

int16_t FLB_FLBER_ZU(const int16_t& mode, const int16_t& mask) { return close_mask(g_ber, mode, mask); }

// The one transfer that allows mode 2, in which the comparison with the permitted difference sets
// the use of the target.
void FLB_FLBER_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* area, int16_t& status) {
    transfer(mode, kind, record, area, status, true, 2);
    // The area record has no counterpart for the note, so it is blanked each time the mask record
    // is filled. Writing back with mode 1 leaves it alone.
    if (status == 0 && mode != 1) std::memset(record + kBerNote, ' ', 100);
}

// ---- Result of a batch or block computation (text 1258).

int16_t FLB_FLSTP_AUF(const int16_t& batch_kind, const int16_t& kind, const int16_t& result, int16_t& count,
                      double& sum, double& reduced) {
    // Takes a batch kind in place of a mode: 0 is shown with the help for function 4, 1 with that
    // for function 21.
    if ((batch_kind != 0 && batch_kind != 1) || bad_kind(kind) || result < 1) return -1;
    const int16_t mask = open_mask(0x17, int16_t{1258}, g_stp);
    if (mask <= 0) return mask;
    FLB_HILFE(int16_t{0}, batch_kind == 0 ? int16_t{4} : int16_t{21}, kind);
    int16_t next = 1, st = 0;
    const int16_t zero = 0, width = 5, size = 2, w14 = 14, dec = 3, s8 = 8;
    // The fields refer to the caller's own count, sum and reduced area, so these variables must
    // exist until the mask is closed.
    st = bind(mask, EDT_INT(zero, width, zero, velk::to_addr(&count), size, next), next);
    if (st >= 0) st = bind(mask, EDT_REAL(zero, w14, dec, zero, velk::to_addr(&sum), s8, next), next);
    if (st >= 0) st = reduced_pair(mask, kind, velk::to_addr(&reduced), next);
    if (st >= 0) {
        // Two sets of keys follow one another. The second is placed at the position the first
        // returned and is added only if that was positive; a negative result from either makes the
        // mask fail.
        int16_t t = MSK_TAST(zero, int16_t{1259}, next, mask);
        if (t > 0) {
            next = t;
            t = MSK_TAST(zero, int16_t{1274}, next, mask);
        }
        st = t < 0 ? t : int16_t{0};
    }
    if (st < 0) return failed(mask, kind, st);
    return mask;
}

// The sums go in as pointers, so a printout takes their values at the moment the key is pressed.
// The list is needed for printing and the result for the table display.
int16_t FLB_FLSTP_BEARB(const int16_t& batch_kind, const int16_t& kind, const int16_t& result, const int16_t& list,
                        double& sum, double& reduced, const int16_t& mask, int16_t& changed) {
    changed = 0;
    if ((batch_kind != 0 && batch_kind != 1) || bad_kind(kind) || result < 1 || list < 1 || mask < 1) return -1;
    LoopArgs a{Loop::kBatch, kind};
    a.result = result;
    a.list = list;
    a.batch_kind = batch_kind;
    a.sum = &sum;
    a.reduced = &reduced;
    return edit_loop(a, mask, changed);
}

int16_t FLB_FLSTP_ZU(const int16_t& mode, const int16_t& mask) { return close_mask(g_stp, mode, mask); }

// Returns the masks to their state at program start: the positions kept here, the view flag, and
// the state held by the other sources of the user interface. A new static Position in this file
// has to be added here as well.
void flaeche::ui_reset() {
    g_neu = g_dat_view = g_dat_edit = g_ber = g_stp = Position{};
    g_dat_view_open = false;
    ui::reset_field_positions();
    ui::reset_menu_state();
    ui::reset_display_place();
    ui::reset_part_positions();
}
