// The point table in editing mode: the table window stays open on Enter
// and its menu bar enters, copies, changes, deletes, marks, protects,
// checks and prints points. Every operation writes the database at once;
// the table only follows the row count and the current row.
#include <algorithm>
#include <cstring>

#include "cad/cad.h"
#include "cad/menus.h"
#include "layout/layout.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptmgr/checks.h"
#include "ptmgr/marks.h"
#include "ptmgr/ops.h"
#include "ptmgr/pointtable.h"
#include "ptmgr/printjobs.h"
#include "ptmgr/settings.h"
#include "ptmgr_internal.h"
#include "screen/textwin.h"
#include "table_internal.h"
#include "velk/choice.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/menus.h"
#include "velk/tablewin.h"

namespace ptmgr {
namespace {

constexpr int16_t kChanged = 16, kHalfMarked = 1;
constexpr int16_t kPrompt = 7122, kSearchTitle = 7124, kHelp = 7130;
constexpr int16_t kProtectMask = 7105, kProtectPrompt = 7106, kUnprotectMask = 7110, kUnprotectPrompt = 7111,
                  kProtectHelp = 7286, kProtectPage = 2;
constexpr int16_t kRedrawCurrent = velk::table::kRedrawCurrent, kCurrentChanged = velk::table::kCurrentChanged,
                  kCountChanged = velk::table::kCountChanged, kRedrawAll = velk::table::kRedrawAll,
                  kKeyAgain = velk::table::kKeyReplaced;

void clamp_current(Table& t) { t.current_row = std::clamp(t.current_row, int32_t{1}, std::max(t.rows, int32_t{1})); }

// Switches the marking display on: 1 when it was off.
int16_t PVW_TAB_MZEIG(Table& t) {
    if (t.show_marking == 1) return 0;
    t.show_marking = 1;
    table_mark_check(t);
    return 1;
}

int16_t PVW_TAB_NEU(int16_t, Table& t) {
    int32_t index = 0, row = 0;
    if (PVW_OP_NEU(int16_t{1}, int16_t{192}, index, row) != 1) return 0;
    ++t.rows;
    t.current_row = row;
    t.state |= kChanged;
    return kKeyAgain | kRedrawAll | kCountChanged | kCurrentChanged | kRedrawCurrent;
}

int16_t PVW_TAB_KOP(int16_t, Table& t) {
    int32_t row = 0;
    if (t.current_index <= 0 || PVW_OP_KOP(int16_t{0}, int16_t{0}, t.current_index, row) != 1) return 0;
    ++t.rows;
    t.current_row = row;
    t.state |= kChanged;
    return kKeyAgain | kRedrawAll | kCountChanged | kCurrentChanged | kRedrawCurrent;
}

int16_t PVW_TAB_AND(int16_t, Table& t) {
    int32_t row = 0;
    if (t.current_index <= 0) return 0;
    if (PVW_OP_AND(int16_t{1}, int16_t{0}, t.current_index, row) != 1) return kRedrawCurrent;
    t.state |= kChanged;
    if (row < 1 || row == t.current_row) return kRedrawCurrent;
    t.current_row = row;
    return kRedrawAll | kCurrentChanged | kRedrawCurrent;
}

int16_t PVW_TAB_LOE(int16_t, Table& t) {
    if (t.current_index <= 0 || PVW_OP_LOE(int16_t{7}, t.current_index) != 1) return 0;
    --t.rows;
    clamp_current(t);
    t.state |= kChanged;
    return kRedrawAll | kCountChanged | kCurrentChanged | kRedrawCurrent;
}

int16_t PVW_TAB_MLOE(int16_t, Table& t) {
    const int32_t deleted = PVW_OP_LOEMARK(int16_t{0}, int16_t{0});
    if (deleted > 0) {
        t.rows = std::max(t.rows - deleted, int32_t{0});
        clamp_current(t);
        t.state |= kChanged;
    }
    return kRedrawAll | kCountChanged;
}

int16_t PVW_TAB_MAND(int16_t, Table& t) {
    if (PBH_MSK_PAND(int16_t{0}, int16_t{0}) != 1) return 0;
    if (PVW_AND_MARK(int16_t{0}, int16_t{0}) == 1) t.state |= kChanged;
    return kRedrawAll | kCountChanged;
}

// The mask of the protection bits (position, height; both preset yes):
// true on OK with the bits out. A mask short of a switch never runs: OK
// would protect what the user was not asked about.
bool protection_mask(int16_t mode, int16_t& bits) {
    MaskPlace& place = mask_place(kPlaceProtect);
    const int16_t mask = MSK_NEU(uint16_t{23}, mode == 1 ? kProtectMask : kUnprotectMask, place.x, place.y, 0);
    if (mask < 0) return false;
    // Its page of the point-data help, pushed over the table's, which F1
    // would take first.
    const bool helped = HLF_NEU(kProtectHelp, kProtectPage) >= 0;  // only one pushed is taken back
    CATEXT(mode == 1 ? kProtectPrompt : kUnprotectPrompt, int16_t{0});
    int16_t position = 1, height = 1;
    const int16_t zero = 0;
    MaskFields fields(mask);
    fields.bind(MAF_JANE(zero, velk::to_addr(&position), zero, zero), 1);
    fields.bind(MAF_JANE(zero, velk::to_addr(&height), zero, zero), 2);
    bool ok = false;
    while (fields.whole()) {
        int16_t key = 0;
        const velk::mask::Outcome outcome = velk::mask::outcome(MSK_BEARB(zero, mask, key));
        if (outcome != velk::mask::Outcome::kAccepted || key == 27) break;
        if (key == 10) {
            ok = true;
            break;
        }
    }
    keep_place(place);
    MSK_LOE(mask);
    CATEXR();
    if (helped) HLF_ALT();
    bits = static_cast<int16_t>((position == 1 ? 16 : 0) | (height == 1 ? 32 : 0));
    return ok;
}

int16_t PVW_TAB_SCHUTZ(int16_t mode, Table& t) {
    int16_t bits = 0;
    if (!protection_mask(mode, bits)) return 0;
    if (bits != 0 && PVW_OP_SCHUTZ(mode, bits, int16_t{0}) > 0) t.state |= kChanged;
    return kRedrawAll;
}

// One key marks (or unmarks) the current point, then, presented again,
// moves to the next row.
int16_t PVW_TAB_MARK(int16_t mode, Table& t) {
    const int16_t flags = t.current_index > 0 ? PKFLG(int16_t{0}, t.current_index, int16_t{0}) : int16_t{-1};
    if (flags < 0) {
        t.state &= static_cast<int16_t>(~kHalfMarked);
        return 0;
    }
    const int16_t shown = PVW_TAB_MZEIG(t) == 1 ? kRedrawAll : int16_t{0};
    if ((t.state & kHalfMarked) != 0) {
        t.state &= static_cast<int16_t>(~kHalfMarked);
        if (t.current_row < t.rows) ++t.current_row;
        return static_cast<int16_t>(kRedrawCurrent | kCurrentChanged | shown);
    }
    const bool change = mode == 1 ? (flags & 1) == 0 : mode == 2 && (flags & 1) != 0;
    if (change) {
        // A flag the index refused: as a flag that could not be read, the
        // key does nothing and the row stays.
        if ((mode == 1 ? PKFLG(int16_t{12}, t.current_index, int16_t{1})
                       : PKFLG(int16_t{11}, t.current_index, int16_t{-2})) < 0)
            return shown;
        t.state |= kChanged;
    }
    t.state |= kHalfMarked;
    return static_cast<int16_t>(kKeyAgain | kRedrawCurrent | kCurrentChanged | shown);
}

// Marking by a filter of the marking routines: the current row becomes
// the first point they changed.
template <typename Filter>
int16_t mark_by(Table& t, Filter filter) {
    int32_t position = 0;
    const int16_t result = filter(position);
    if (result == 1) {
        t.state |= kChanged;
        if (position >= 1) t.current_row = position;
    }
    const int16_t shown = PVW_TAB_MZEIG(t) == 1 ? kRedrawAll : int16_t{0};
    return static_cast<int16_t>(kRedrawAll | kCurrentChanged | kRedrawCurrent | shown);
}

int16_t PVW_TAB_MNR(int16_t mode, Table& t) {
    return mark_by(t, [mode](int32_t& p) { return PVW_MARK_MUSTER(mode, int16_t{0}, p); });
}
int16_t PVW_TAB_MBER(int16_t mode, Table& t) {
    return mark_by(t, [mode, &t](int32_t& p) { return PVW_MARK_BEREICH(mode, int16_t{0}, t.current_index, p); });
}
int16_t PVW_TAB_MHOE(int16_t mode, Table& t) {
    return mark_by(t, [mode, &t](int32_t& p) { return PVW_MARK_HOEHE(mode, int16_t{0}, t.current_index, p); });
}
int16_t PVW_TAB_MKOD(int16_t mode, Table& t) {
    return mark_by(t, [mode, &t](int32_t& p) { return PVW_MARK_KODE(mode, int16_t{0}, t.current_index, p); });
}
int16_t PVW_TAB_MSCH(int16_t mode, Table& t) {
    return mark_by(t, [mode](int32_t& p) { return PVW_MARK_SCHUTZ(mode, int16_t{0}, p); });
}

// Every point's marking changed at once (11 and, 12 or, 13 xor). An index
// that failed on the way may have changed part of them: only one that
// could not be opened (-1) changed none. The rows show the marks as they are.
int16_t mark_all(Table& t, int16_t op, int16_t mask) {
    if (PKFLGA(op, mask) != -1) t.state |= kChanged;
    PVW_TAB_MZEIG(t);
    return kRedrawAll;
}

}  // namespace

int16_t edit_command(Table& t, int16_t& k) {
    const int16_t code = k;
    int16_t answer = 0;
    k = 0;
    switch (code) {
        case 27: k = velk::table::kCodeClose; return 0;
        case velk::table::kCodeClose: return 0;
        case kCmdSearch: return table_search(t, kSearchTitle);
        case kCmdInfo: MSK_PINFO(int16_t{0}, int16_t{0}); return 0;
        case kCmdCheck: PDB_PRUE(int16_t{0}); return kRedrawAll;
        case kCmdPrintMarked: PVW_DRU_MARK(int16_t{0}, int16_t{0}); return 0;
        case kCmdPrintSystem: PVW_DRU_KSYS(int16_t{0}, int16_t{0}); return 0;
        case kCmdReserved1:
        case kCmdReserved2: return 0;
        case kCmdNew:
            answer = PVW_TAB_NEU(0, t);
            if ((answer & kKeyAgain) != 0) k = code;
            return answer;
        case kCmdCopy: return PVW_TAB_KOP(0, t);
        case kCmdDelete: return PVW_TAB_LOE(0, t);
        case velk::table::kCodeChoose:
        case kCmdChange: return PVW_TAB_AND(0, t);
        case kCmdDeleteMarked: return PVW_TAB_MLOE(0, t);
        case kCmdChangeMarked: return PVW_TAB_MAND(0, t);
        case kCmdProtect:
        case kCmdUnprotect: return PVW_TAB_SCHUTZ(static_cast<int16_t>(code - kCmdProtect + 1), t);
        case kCmdMarkOne:
        case kCmdUnmarkOne:
            answer = PVW_TAB_MARK(static_cast<int16_t>(code - kCmdMarkOne + 1), t);
            if ((t.state & kHalfMarked) != 0) k = code;
            return answer;
        case kCmdMarkAll: return mark_all(t, int16_t{12}, int16_t{1});
        case kCmdUnmarkAll: return mark_all(t, int16_t{11}, int16_t{-2});
        case kCmdInvertMarking: return mark_all(t, int16_t{13}, int16_t{1});
        case kCmdMarkNumbers:
        case kCmdUnmarkNumbers: return PVW_TAB_MNR(static_cast<int16_t>(code - kCmdMarkNumbers + 1), t);
        case kCmdMarkNumberRange:
        case kCmdUnmarkNumberRange: return PVW_TAB_MBER(static_cast<int16_t>(code - kCmdMarkNumberRange + 1), t);
        case kCmdMarkHeights:
        case kCmdUnmarkHeights: return PVW_TAB_MHOE(static_cast<int16_t>(code - kCmdMarkHeights + 1), t);
        case kCmdMarkCode:
        case kCmdUnmarkCode: return PVW_TAB_MKOD(static_cast<int16_t>(code - kCmdMarkCode + 1), t);
        case kCmdMarkProtected:
        case kCmdUnmarkProtected: return PVW_TAB_MSCH(static_cast<int16_t>(code - kCmdMarkProtected + 1), t);
        case kCmdMarking:
            t.show_marking = t.show_marking == 1 ? int16_t{0} : int16_t{1};
            table_mark_check(t);
            return kRedrawAll;
        case kCmdPresets: PBH_MSK_PINI(int16_t{0}, int16_t{0}); return 0;
        // The settings masks tell a record they could not store themselves.
        case kCmdMergeSettings: (void)PBH_MSK_PSHR(int16_t{0}, int16_t{0}); return 0;
        case kCmdStoreSettings: (void)PBH_MSK_PSPEI(int16_t{0}, int16_t{0}); return 0;
        case kCmdInputSettings: PBH_MSK_KOOR(int16_t{0}, int16_t{0}); return 0;
        case kCmdPrintLayout: DLY_GRUMSK("PUNKTE", 6); return 0;
        default: k = code; return table_quick_key(t, k);
    }
}

}  // namespace ptmgr

using namespace ptmgr;

int16_t PKT_EDIT(const int16_t& options, const int32_t& start) {
    if (PDB_INFO(int16_t{1}) <= 0) return -7;
    if (MVW_SET(int16_t{1}) < 0) return -5;
    Table t;
    t.edit = true;
    t.options = options;
    t.quick = 16;
    t.rows = PDB_INFO(int16_t{5});
    const int16_t old_help = IHILFE(kHelp);
    CATEXT(kPrompt, int16_t{0});
    int16_t end = 0;
    const int32_t made = run_table(t, start, end);
    CATEXR();
    IHILFE(old_help);
    if (made < 0 || end < 0) return -4;
    if ((t.state & kChanged) == 0) return 0;
    if ((options & 4) != 0 && CADINFO(int16_t{0}) > 0) CAD_ALL();
    return 1;
}
