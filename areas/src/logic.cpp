// Decisions of the area menus and masks.
#include "logic.h"

#include <cmath>
#include <cstring>

#include "block/stb.h"
#include "cad/menus.h"
#include "flaeche/areas.h"
#include "internal.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/msgbox.h"

namespace flaeche {

// Codes 2 to 6 and 21 need an open file with at least one area, and 12 to 16 an open file with at
// least one part. Code 11 is content with a loaded part table, even an empty one. Unknown codes
// are disabled.
bool menu_item_enabled(int16_t code, bool file_open, int32_t areas, bool parts_loaded, int32_t parts) {
    switch (code) {
        case 1: return true;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 21: return file_open && areas > 0;
        case 11: return file_open && parts_loaded;
        case 12:
        case 13:
        case 14:
        case 15:
        case 16: return file_open && parts > 0;
        default: return false;
    }
}

int16_t display_table_height(int32_t areas) {
    // Five rows more than there are areas, kept within 10 to 20: 3 areas give 10, 12 give 17 and
    // 40 give 20. The 64-bit sum cannot overflow for a very large count.
    const int64_t h = int64_t{areas} + 5;
    return static_cast<int16_t>(h < 10 ? 10 : (h > 20 ? 20 : h));
}

void compare_target(double target, double computed, double permitted, double& difference, int16_t& use_target) {
    // Written as a negation so that a NaN target is also treated as no target.
    if (!(target > 0.0)) {
        difference = 0.0;
        use_target = 0;
        return;
    }
    // The sign of the computed area does not matter: target 100 and computed -99.5 differ by 0.5.
    // With 0.6 permitted the target counts; with exactly 0.5 it does not.
    difference = target - std::fabs(computed);
    use_target = std::fabs(difference) < permitted ? 1 : 0;
}

double signed_content(double value, int16_t absolute, int16_t negative) {
    // The sign is set from the flags and not flipped, so repeated switching cannot drift. With
    // negative = 1, a value of 25 or -25 becomes 25 when absolute is 1 and -25 otherwise.
    if (negative != 1) return value;
    return absolute == 1 ? std::fabs(value) : -std::fabs(value);
}

// The order of the tests matters: a blank name is reported even without a table, while a duplicate
// can be found only in an open one.
int16_t name_problem(int16_t table, const char* name14, int16_t own, bool changed, bool leaving) {
    if (leaving && !changed) return 0;
    if (name14 == nullptr || velk::field_length(name14, kNameLen) == 0) return 1233;
    if (table < 1) return 0;
    // The search is given a whole record: the name in front, the rest filled with blanks.
    uint8_t probe[kRecLen];
    std::memset(probe, ' ', sizeof probe);
    std::memcpy(probe, name14, kNameLen);
    const int16_t found = STB_SUCH(table, velk::to_addr(probe));
    // Finding the entry being edited is no conflict. With own = 4 a hit at 4 passes and a hit at 7
    // gives 1234; with own = 0 every hit is a conflict.
    if (found >= 1 && found != own) return 1234;
    return 0;
}

double preview_radius(double target, double mark) {
    // Radius of the circle whose content is the target: 314.16 gives about 10. A mark of 12 would
    // raise that to 12, and without a positive target the mark itself is the radius.
    const double r = target > 0.0 ? std::sqrt(target / M_PI) : 0.0;
    return r < mark ? mark : r;
}

// Keeps a copy of the data so that Esc can undo the edits, which run writes to data directly.
// Sizes beyond the copy are refused before anything is copied.
int16_t mask_loop(MaskRunner run, void* context, void* data, int32_t size, int16_t& changed) {
    changed = 0;
    if (run == nullptr || data == nullptr || size < 0 || size > kMaskDataMax) return -1;
    // The settings masks edit a few words or a formula: their copy fits here.
    uint8_t copy[kMaskDataMax];
    std::memcpy(copy, data, static_cast<size_t>(size));
    for (;;) {
        const MaskStep s = run(context);
        // A change in one step stays noted through the later steps; only Esc clears it.
        if (s.result == 1) changed = 1;
        // A failing mask ends the loop without putting the data back, so data may hold partial
        // edits.
        if (s.result < 0) return s.result;
        if (s.key == 10) return 1;
        if (s.key == 27) {
            std::memcpy(data, copy, static_cast<size_t>(size));
            changed = 0;
            return 0;
        }
    }
}

// Picking line (2, 17) gives 0 and picking it again gives 1. A different line replaces the choice
// and gives 0. Picking nothing then drops the choice with 3, and nothing once more gives 2.
int16_t LineChoice::pick(bool found, int16_t l, int16_t r) {
    if (!found) {
        if (!chosen) return 2;
        chosen = false;
        return 3;
    }
    if (chosen && l == layer && r == record) return 1;
    layer = l;
    record = r;
    chosen = true;
    return 0;
}

}  // namespace flaeche

// Sets the enabled state of the menu items from the module state. Mode 2 with a current part
// counts as one area, and mode 1 as one part, whatever the tables contain. The open file is still
// required through menu_item_enabled.
void FLB_MEN_MARK(const int16_t& mode, const int16_t& kind) {
    (void)kind;
    using namespace flaeche;
    const State& s = state();
    int32_t areas = 0, parts = 0;
    if (mode == 2 && s.part > 0)
        areas = 1;
    else if (s.areas > 0)
        areas = STB_INFO(s.areas, int16_t{7});
    if (mode == 1)
        parts = 1;
    else if (s.parts > 0)
        parts = STB_INFO(s.parts, int16_t{7});
    // Has to list the codes menu_item_enabled knows. One that is added only there would not be
    // marked here.
    static const int16_t kCodes[] = {1, 2, 3, 4, 5, 6, 21, 11, 12, 13, 14, 15, 16};
    for (const int16_t code : kCodes) {
        const int16_t index = CAM_INDX(int16_t{0}, code);
        // Codes for which the menu gives no index are passed over, so one list serves menus with
        // different items.
        if (index < 1) continue;
        const uint8_t on = menu_item_enabled(code, s.file > 0, areas, s.parts > 0, parts) ? 1 : 0;
        CAM_MARK(int16_t{0x0100}, index, on);
    }
}

void FLB_NICHT_REAL() {
    const int16_t kind = 0, position = 4000, text = 1349, none = 0;
    MLD_ALLG(kind, position, text, "", 0, none, none, none);
}

namespace {

// Connects mask_loop to the real mask. The context is the address of a mask number on the caller's
// stack, which is valid because mask_loop finishes before the caller returns.
flaeche::MaskStep run_mask(void* context) {
    const int16_t mask = *static_cast<const int16_t*>(context);
    int16_t key = 0;
    const int16_t result = MSK_BEARB(int16_t{0}, mask, key);
    return {result, key};
}

bool bad_call(int16_t mode, int16_t kind) { return mode != 0 || (kind != 1 && kind != 2); }

}  // namespace

// The 12 bytes are the six 16-bit words that FLB_RUND_INI fills. For Esc to undo the input, the
// mask's fields must work on this same array.
int16_t FLB_RUND_BEARB(const int16_t& mode, const int16_t& kind, int16_t* words, const int16_t& mask,
                       int16_t& changed) {
    changed = 0;
    if (bad_call(mode, kind) || words == nullptr || mask < 1) return -1;
    int16_t m = mask;
    return flaeche::mask_loop(run_mask, &m, words, 12, changed);
}

// At most 100 bytes are kept for Esc: of a 120-byte formula only the first 100 would be put back.
int16_t FLB_FML_BEARB(const int16_t& mode, const int16_t& kind, char* formula, int32_t formula_len, const int16_t& mask,
                      int16_t& changed) {
    changed = 0;
    if (bad_call(mode, kind) || formula == nullptr || formula_len < 1 || mask < 1) return -1;
    int16_t m = mask;
    return flaeche::mask_loop(run_mask, &m, formula, formula_len < 100 ? formula_len : 100, changed);
}

// Writes six words, so the caller's array must hold at least that many. On a bad mode or kind the
// words stay as they are.
void FLB_RUND_INI(const int16_t& mode, const int16_t& kind, int16_t* words, int16_t& status) {
    status = -1;
    if (bad_call(mode, kind) || words == nullptr) return;
    const int16_t defaults[6] = {9, 9, 9, 1, 1, 1};
    std::memcpy(words, defaults, sizeof defaults);
    status = 0;
}

// On a bad call the value is left alone, and only the status tells.
void FLB_EINST1_INI(const int16_t& mode, const int16_t& kind, int16_t& value, int16_t& status) {
    status = bad_call(mode, kind) ? int16_t{-1} : int16_t{0};
    if (status == 0) value = 0;
}

void FLB_EINST2_INI(const int16_t& mode, const int16_t& kind, int16_t& value, int16_t& status) {
    status = bad_call(mode, kind) ? int16_t{-1} : int16_t{0};
    if (status == 0) value = 0;
}

// The anchors follow the menu codes: 1 to 6 give 110 to 160, 11 to 16 give 210 to 260, and 21
// gives 310.
int16_t flaeche::help_anchor(int16_t function) {
    switch (function) {
        case 1: return 110;
        case 2: return 120;
        case 3: return 130;
        case 4: return 140;
        case 5: return 150;
        case 6: return 160;
        case 11: return 210;
        case 12: return 220;
        case 13: return 230;
        case 14: return 240;
        case 15: return 250;
        case 16: return 260;
        case 21: return 310;
        default: return 0;
    }
}

// The help pages: the start page of host kind 2 (with the reduced areas)
// and of host kind 1, the functions (anchored by help_anchor), the settings.
constexpr int16_t kHelpStartReduced = 1350, kHelpStart = 1351, kHelpFunctions = 1353, kHelpSettings = 1354;

// Mode 0 shows the start page (function 0) or a function's page, mode 1 the settings. Mode 2 goes
// back to the previous help and is handled before kind is checked, so closing code may pass any
// kind.
void FLB_HILFE(const int16_t& mode, const int16_t& function, const int16_t& kind) {
    if (mode == 2) {
        HLF_ALT();
        return;
    }
    if ((mode != 0 && mode != 1) || (kind != 1 && kind != 2)) return;
    int16_t text = kHelpSettings, page = 0;
    if (mode == 0 && function == 0)
        text = kind == 2 ? kHelpStartReduced : kHelpStart;
    else if (mode == 0) {
        text = kHelpFunctions;
        page = flaeche::help_anchor(function);
    }
    (void)HLF_NEU(text, page);  // a help page not set leaves the previous one: nothing lost
}
