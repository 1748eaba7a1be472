// Single-point operations (enter, copy, change, delete) through a point
// edit object, and the deletion and protection of all marked points. The
// counting walks act on nothing until the user confirmed.
#include "ptmgr/ops.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptmgr/auxfields.h"
#include "ptmgr/checks.h"
#include "ptmgr/graphpick.h"
#include "ptmgr/pbo.h"
#include "ptmgr/pnfield.h"
#include "ptmgr/pointtable.h"
#include "ptmgr_internal.h"
#include "cad/menus.h"
#include "velk/msgbox.h"

namespace ptmgr {
namespace {

// Positions between two polls of stop_asked() in each_marked: the first poll comes at position
// 1000, so a walk over 999 points or fewer runs through without one.
constexpr int32_t kStopEvery = 1000;
constexpr int16_t kProtectPosition = 16, kProtectHeight = 32;

// Shared by PVW_OP_MARKZEI and PVW_OP_GRAF. It tells only that a highlight is on, not for which
// point, so the highlight has to be taken off with the old index before another point becomes
// current.
bool g_highlighted = false;

using PointDraw = void (*)(const int32_t&, const int16_t&);

// The point symbol of the site plan drawn (1) or erased (0), when that
// library is loaded.
void draw_symbol(int32_t index, int16_t state) {
    const uint32_t at = site_routine("PKTDIS");
    if (at != 0) reinterpret_cast<PointDraw>(static_cast<uintptr_t>(at))(index, state);
}

// Meant to be called in pairs around an operation: after = false erases, after = true draws. Bit
// 256 of the options covers the symbol and bit 512 the cross, so 768 handles both and 0 draws
// nothing.
void redraw(int16_t options, int32_t index, bool after) {
    if ((options & 256) != 0) draw_symbol(index, after ? int16_t{1} : int16_t{0});
    if ((options & 512) != 0) PVW_KREUZ_ZEI(int16_t{0}, int16_t{2}, after ? int16_t{6} : int16_t{0}, index);
}

// Both values share 288 (0x120); bit 0 of the caller's flags adds 0x7000, giving 28960.
int16_t mask_flags(int16_t caller) { return (caller & 1) != 0 ? int16_t{28960} : int16_t{288}; }

int32_t row_of(const char* number) { return PDB_PRAG(int16_t{3}, number, 16); }

// The objects of a single-point operation, deleted with it.
struct Edit {
    // 0 stands for "not created"; the destructor releases only handles above 0, so a half-built
    // object is cleaned up too.
    int16_t edit = 0, check = 0, origin = 0;
    Edit(int16_t kind, int16_t origin_kind, int16_t origin_code) {
        const int16_t zero = 0;
        edit = PBO_NEU(kind, zero);
        check = PBA_N_PNRP(int16_t{1}, int16_t{1538});
        // An origin kind of 0, as PVW_OP_AND passes, leaves the origin object out. ok() does not
        // ask for it either, so an operation also runs when it could not be created.
        if (origin_kind > 0) origin = PBA_N_PHER(origin_kind, origin_code);
        if (edit <= 0) return;
        if (check > 0) PBO_AOBJ(zero, edit, check);
        if (origin > 0) PBO_AOBJ(zero, edit, origin);
    }
    ~Edit() {
        if (check > 0) PBA_L_PNRP(check);
        if (origin > 0) PBA_L_PHER(origin);
        // The operation stored or answered its point before.
        if (edit > 0) (void)PBO_LOE(int16_t{0}, edit);
    }
    // A copy would hold the same handles, and both destructors would delete them.
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;
    bool ok() const { return edit > 0 && check > 0; }
    std::string number() const {
        char n[16];
        // Numbers are 16 characters padded with blanks, without a terminator in the buffer; the
        // string is therefore built with an explicit length.
        std::memset(n, ' ', sizeof n);
        PBO_PNR(int16_t{1}, edit, n, 16);
        return std::string(n, 16);
    }
};

// Visits the marked points (record index) in number order, or backwards
// from the last one for a visit that deletes: a deletion moves every later
// point up one position. False when the user stopped the walk.
template <typename Visit>
bool each_marked(Visit visit, bool backwards = false) {
    // The count is taken once, before any visit, so a deleting visit does not shorten the loop.
    const int32_t points = PDB_INFO(int16_t{5});
    char blank[16];
    std::memset(blank, ' ', sizeof blank);
    for (int32_t k = 1; k <= points; ++k) {
        if (k % kStopEvery == 0 && stop_asked()) return false;
        // Backwards with 5 points, k = 1 gives position 5 and k = 5 gives position 1. Forwards,
        // deleting position 3 would move the point at 4 down to 3, and the next step to 4 would
        // pass it by.
        const int32_t index = PDB_PIDX(int16_t{3}, backwards ? points + 1 - k : k, blank, 16);
        if (index > 0 && PKFLG(int16_t{1}, index, int16_t{1}) == 1) visit(index);
    }
    return true;
}

// A failed read counts as referenced, so a point whose references are unknown is kept.
bool referenced(int32_t index) {
    int16_t count = 0, mask = 0, status = 0;
    (void)PKT_VZLES(index, count, mask, status);  // its status out-argument tells the failure
    return status != 0 || count > 0;
}

// The protection word, or -1 when it cannot be read.
int16_t protection(int32_t index) {
    int16_t value = 0;
    // -1 has all bits set and would look fully protected in a bit test, so callers that test bits
    // must rule out negative values first.
    return PDB_PFLG(int16_t{1}, index, int16_t{1}, value) == 0 ? value : int16_t{-1};
}

}  // namespace

// Clears the flag without drawing; a highlight still on the screen would stay there.
void reset_highlight_state() { g_highlighted = false; }

}  // namespace ptmgr

using namespace ptmgr;

// Returns the mask's result, or -99 when the edit or check object could not be created. index is
// written only on result 1, and row only if bit 0 of the options is set as well.
int16_t PVW_OP_NEU(const int16_t& options, const int16_t& flags, int32_t& index, int32_t& row) {
    Edit e(5, 19, 9);
    if (!e.ok()) return -99;
    const int16_t zero = 0;
    PBO_PINI(zero, e.edit);
    char last[16], proposed[16];
    std::memset(last, ' ', sizeof last);
    std::memset(proposed, ' ', sizeof proposed);
    // The remembered number only proposes the next one.
    (void)PNR_PSAVE(int16_t{1}, last, 16);
    if (PNR_NFREI(zero, last, 16, proposed, 16) == 0) PBO_PNR(int16_t{2}, e.edit, proposed, 16);
    // Bit 0 is set for a new point and for a copy, but not for a change. Of the caller's flags
    // only 0x40 and 0x80 pass: flags 0x41 give mode 0x41, flags 0x40 give the same, and their bit
    // 0 acts through mask_flags instead.
    const int16_t mode = static_cast<int16_t>(1 | (flags & 0xC0));
    const int16_t result = PBO_PMSK(mode, mask_flags(flags), e.edit, int16_t{7525}, zero, zero);
    if (result == 1) {
        std::string n = e.number();
        (void)PNR_PSAVE(int16_t{2}, n.data(), 16);  // it only proposes the next number
        // The mask hands back no record index, so the point is looked up by the number it was
        // entered under.
        index = PDB_PIDX(int16_t{4}, int32_t{0}, n.data(), 16);
        if ((options & 1) != 0) row = row_of(n.data());
    }
    return result;
}

// Only mode 0 with flags 0 is accepted, anything else gives -9. When the source point cannot be
// copied into the edit object the answer is 0 and row stays untouched.
int16_t PVW_OP_KOP(const int16_t& mode, const int16_t& flags, const int32_t& index, int32_t& row) {
    if (mode != 0 || flags != 0) return -9;
    Edit e(4, 35, 12);
    if (!e.ok()) return -99;
    const int16_t zero = 0;
    if (PBO_PCOP(zero, e.edit, index) != 0) return 0;
    int16_t failed = 0;
    PBO_PAND(zero, e.edit, failed);
    const int16_t result = PBO_PMSK(int16_t{1}, int16_t{288}, e.edit, int16_t{7527}, zero, zero);
    if (result == 1) {
        // The next point entered is numbered on from the copy.
        std::string n = e.number();
        (void)PNR_PSAVE(int16_t{2}, n.data(), 16);  // it only proposes the next number
        row = row_of(n.data());
    }
    return result;
}

int16_t PVW_OP_AND(const int16_t& options, const int16_t& flags, const int32_t& index, int32_t& row) {
    Edit e(4, 0, 0);
    if (!e.ok()) return -99;
    const int16_t zero = 0;
    char own[16];
    int16_t status = 0;
    PKTNRA(zero, index, own, 16, status);
    // Passed on only if the read succeeded, because own is not filled beforehand.
    if (status == 0) PBA_PNRP(zero, e.check, own, 16);
    if (PBO_PLES(zero, e.edit, index) != 0) return 0;
    // Erased only after the point was loaded, so the early return above leaves the drawing alone.
    // The matching redraw below runs for every result, which brings a point back after a cancelled
    // change too.
    redraw(options, index, false);
    const int16_t result =
        PBO_PMSK(static_cast<int16_t>(flags & 0xC0), mask_flags(flags), e.edit, int16_t{7526}, zero, zero);
    // The temporary string lives until the end of the full expression, so its data() is still
    // valid inside row_of.
    if (result == 1 && (options & 1) != 0) row = row_of(e.number().data());
    redraw(options, index, true);
    return result;
}

// Option bits: 1 asks before deleting, 2 asks when the point is protected, 4 reports a refusal,
// 256 and 512 go to redraw. Returns 1 only when the point was deleted.
int16_t PVW_OP_LOE(const int16_t& options, const int32_t& index) {
    char number[16];
    std::memset(number, ' ', sizeof number);
    if (options != 0) {
        int16_t status = 0;
        PKTNRA(int16_t{0}, index, number, 16, status);
        if (status != 0) std::memset(number, ' ', sizeof number);
    }
    const int16_t protect = protection(index);
    const auto say = [&](int16_t kind, int16_t text) {
        return PVW_PNR_MELD(kind, int16_t{1}, kMessagePlace, text, number, 16);
    };
    // Unreadable protection or existing references refuse the deletion outright; no option
    // overrides this.
    if (protect < 0 || referenced(index)) {
        if ((options & 4) != 0) say(velk::msgbox::kKindError, 7530);
        return 0;
    }
    // A protection word of 48 leads to question 7531, 16 to 7532 and 32 to 7533. The protection
    // question replaces the plain one, so at most one box appears; with bit 2 alone an unprotected
    // point is deleted without a question.
    const bool position = (protect & kProtectPosition) != 0, height = (protect & kProtectHeight) != 0;
    int16_t question = 0;
    if ((options & 2) != 0 && (position || height))
        question = position && height ? 7531 : position ? 7532 : 7533;
    else if ((options & 1) != 0)
        question = 7534;
    // Any answer but yes, a box that failed included, keeps the point.
    if (question != 0 && say(velk::msgbox::kKindQuestion, question) != velk::msgbox::kResultYes) return 0;
    redraw(options, index, false);
    if (PDB_PLOE(int16_t{256}, index) == 0) return 1;
    // Not deleted: the point is drawn again as it stays.
    redraw(options, index, true);
    return 0;
}

int32_t PVW_OP_LOEMARK(const int16_t& mode, const int16_t& flags) {
    if (mode != 0) return -9;
    int32_t marked = 0, refs = 0, protect = 0, deletable = 0;
    // The points erased while asking are drawn again when they stay.
    const bool show = (flags & 1) != 0;
    // Record indices noted during the count and used again after the deletions, so an index must
    // keep its meaning while other points are deleted.
    std::vector<int32_t> erased;
    const auto draw_again = [&erased](const std::vector<int32_t>& gone) {
        // The binary search needs gone in ascending order; an empty list draws every erased point
        // again.
        for (const int32_t index : erased)
            if (!std::binary_search(gone.begin(), gone.end(), index)) draw_symbol(index, int16_t{1});
    };
    const bool complete = each_marked([&](int32_t index) {
        ++marked;
        const bool r = referenced(index);
        const int16_t p = protection(index);
        // A point can be both referenced and protected and then counts twice: of 10 marked, 3
        // referenced and 4 protected with 2 in both groups leave 5 deletable, not 3. An unreadable
        // protection (-1) counts as protected.
        if (r) ++refs;
        if (p != 0) ++protect;
        if (!r && p == 0) {
            ++deletable;
            if (show) {
                draw_symbol(index, int16_t{0});
                erased.push_back(index);
            }
        }
    });
    if (!complete) {
        draw_again({});
        return 0;
    }
    if (marked == 0) return 0;
    // No symbol was erased in this case, so nothing has to be drawn again.
    if (deletable == 0) {
        message_values(kKindNotice, int16_t{7524}, {marked, refs, protect, deletable});
        return 0;
    }
    const int16_t answer =
        message_values(velk::msgbox::kKindQuestion, int16_t{7521}, {marked, refs, protect, deletable, deletable});
    if (answer != velk::msgbox::kResultYes) {
        draw_again({});
        return 0;
    }
    // Filled from the last number to the first and only where the deletion returned 0, hence the
    // sort before draw_again.
    std::vector<int32_t> gone;
    each_marked(
        [&](int32_t index) {
            if (PDB_PLOE(int16_t{0}, index) == 0) gone.push_back(index);
        },
        true);
    // What the store refused to delete, or the user's stop left, stays and
    // is drawn again.
    std::sort(gone.begin(), gone.end());
    draw_again(gone);
    return static_cast<int32_t>(gone.size());
}

int32_t PVW_OP_SCHUTZ(const int16_t& mode, const int16_t& bits, const int16_t&) {
    if (mode != 1 && mode != 2) return -9;
    // Mode 1 sets the bits, mode 2 clears them. With bits 48, a word of 16 changes in both modes,
    // while a word of 0 changes only in mode 1. Unreadable words are left out.
    const auto changes = [&](int16_t p) {
        if (p < 0) return false;
        return mode == 1 ? (p & bits) != bits : (p & bits) != 0;
    };
    int32_t marked = 0, changing = 0;
    if (!each_marked([&](int32_t index) {
            ++marked;
            if (changes(protection(index))) ++changing;
        }))
        return 0;
    if (marked == 0) return 0;
    // Only "yes" changes the protection: a box that could not be shown
    // asked nothing.
    if (!velk::msgbox::said_yes(
            message_values(velk::msgbox::kKindQuestion, mode == 1 ? int16_t{7522} : int16_t{7523}, {marked, changing})))
        return 0;
    int32_t changed = 0;
    // The test is repeated because the first walk kept only counts. If the user stops here, the
    // changes already made remain and are counted in the result.
    each_marked([&](int32_t index) {
        if (!changes(protection(index))) return;
        // Setting passes the bits themselves, clearing passes the mask of bits to keep: for 16
        // that is 0xFFEF. It is a variable because PDB_PFLG also writes through this argument when
        // reading.
        int16_t value = mode == 1 ? bits : static_cast<int16_t>(~bits);
        if (PDB_PFLG(mode == 1 ? int16_t{4} : int16_t{3}, index, int16_t{1}, value) == 0) ++changed;
    });
    return changed;
}

// Works as a switch: a highlight that is on goes off whatever the mode, and one that is off goes
// on only with bit 0. Mode 2 therefore only ever takes it off. Returns the state before the call,
// or -1 for an index below 1.
int16_t PVW_OP_MARKZEI(const int16_t& mode, const int32_t& index) {
    if (index < 1) return -1;
    const int16_t previous = g_highlighted ? int16_t{1} : int16_t{0};
    char number[16];
    int16_t status = 0;
    PKTNRA(int16_t{0}, index, number, 16, status);
    const auto info = [&](int16_t info_mode) { site_point_info(info_mode, int32_t{0}, index, number); };
    if (g_highlighted) {
        info(int16_t{32});
        g_highlighted = false;
    } else if ((mode & 1) != 0) {
        info(int16_t{17});
        g_highlighted = true;
    }
    return previous;
}

int16_t PVW_OP_GRAF(const int16_t& options, const int16_t& mode, const int16_t& end, const int16_t& window,
                    int16_t* request, int32_t& index) {
    constexpr int16_t kListOption = 7540, kChoose = 7541, kConfirm = 7542, kOptionsKey = 30002;
    int16_t own[12] = {};
    // Without a request from the caller a local one is initialised, so the code below can use
    // request unconditionally.
    if (request == nullptr) {
        CAE_INIS(int16_t{0}, own);
        request = own;
    }
    const int16_t saved_prompt = request[4], saved_options = request[5];
    if ((options & 1) != 0) request[5] = kListOption;
    int32_t current = 0;
    // Takes the highlight off while current still names its point, then the cross, and leaves no
    // point selected. index keeps the last pick.
    const auto drop = [&current] {
        if (current <= 0) return;
        if (g_highlighted) PVW_OP_MARKZEI(int16_t{2}, current);
        PVW_KREUZ_ZEI(int16_t{0}, int16_t{2}, int16_t{0}, current);
        current = 0;
    };
    // The guard matters because PVW_OP_MARKZEI would switch an existing highlight off instead of
    // keeping it.
    const auto highlight = [](int32_t at) {
        if (!g_highlighted) PVW_OP_MARKZEI(int16_t{1}, at);
    };
    int16_t code = 0;
    for (;;) {
        request[4] = current == 0 || mode == 1 ? kChoose : kConfirm;
        double easting = 0, northing = 0;
        int32_t picked = PVW_OP_FANG(int16_t{0}, window, request, code, easting, northing);
        if (picked < 0) {
            if (code == end) {
                if (mode != 1) drop();
                continue;
            }
            // Any other code ends the loop, the options key too unless bit 0 offered the list. A
            // point chosen from the list then goes the same way as one picked in the drawing.
            if (code != kOptionsKey || (options & 1) == 0) break;
            CAM_ANZEIG(int16_t{10});
            picked = PKT_LIST(int16_t{0}, current);
            CAM_ANZEIG(int16_t{0});
        }
        if (picked <= 0) continue;
        index = picked;
        // The first pick of a point only selects it, with cross and highlight; the mode's action
        // needs a second pick of the same point. Picking points 7, 9, 9 in mode 3 selects 7, moves
        // to 9 and then tries to delete 9.
        if (picked != current) {
            drop();
            PVW_KREUZ_ZEI(int16_t{0}, int16_t{2}, int16_t{6}, picked);
            highlight(picked);
            current = picked;
            continue;
        }
        if (mode == 2) {
            // The highlight goes off before the change and on again afterwards, since the point
            // may have moved meanwhile. Options 768 make PVW_OP_AND redraw symbol and cross
            // itself; bit 0 is not among them, so row is not filled.
            PVW_OP_MARKZEI(int16_t{2}, current);
            int32_t row = 0;
            PVW_OP_AND(int16_t{768}, int16_t{1}, current, row);
            highlight(current);
        } else if (mode == 3) {
            // Options 774 are 512 + 256 + 4 + 2. After a deletion the highlight and the cross are
            // already gone, so current is simply set to 0; drop() would draw with the index of a
            // deleted point.
            PVW_OP_MARKZEI(int16_t{2}, current);
            // Picking the point twice is the confirmation; protection and
            // references are still asked about.
            if (PVW_OP_LOE(int16_t{774}, current) == 1)
                current = 0;
            else
                highlight(current);
        }
    }
    drop();
    // The caller's request is reused after the call, so the two fields changed for prompting get
    // their old values back.
    request[4] = saved_prompt;
    request[5] = saved_options;
    return code;
}
