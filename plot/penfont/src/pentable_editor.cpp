// Editing a pen table: the table editor with a companion that runs the pen
// record mask for "ändern" and the two imports, and the mask itself.
// A record is written back only after OK, always to the row it came from.
#include <cstring>
#include <string>

#include "block/lvs.h"
#include "block/stb.h"
#include "cad/attributes.h"
#include "penfont/penfont.h"
#include "screen/registry.h"
#include "velk/choice.h"
#include "velk/datefields.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"

namespace penfont {
namespace {

// PEN_TED prepares a layout and a companion object, hands both to the table editor and releases
// them once it returns. While the editor runs, messages reach companion(), which keeps the
// editor's handle, answers the change and import commands itself and forwards what it does not
// handle. A change goes through a local copy of the row and the mask, while an import works on the
// table directly; both then tell the editor that the table has changed. The Companion record
// carries the table, editor handle and flags between these calls.
constexpr int16_t kTxtLayout = 1451, kTxtMask = 1454, kTxtEnds = 1455, kTxtJoins = 1456, kTxtHelp = 1457;
constexpr int16_t kTxtPenNotStored = 24067;
constexpr int16_t kChoiceEntry = 24;
constexpr int16_t kMsgEditor = velk::stbedit::kMsgForward, kMsgMenu = 240, kMsgRow = 221;
constexpr int16_t kCmdChange = 3001, kCmdImportAscii = 4000, kCmdImportPli = 4001;
// A pen table keeps its rows: no new row, no insertion.
constexpr int16_t kCmdNew = 3000, kCmdInsert = 3002;

#pragma pack(push, 2)
// Lives inside the POZ object. The handler's answer to message 5 and the size given to POZ_NEU
// both come from sizeof, so a new field needs no other size adjusted.
struct Companion {
    screen::PozHeader header;
    int16_t table;
    int16_t editor;
    int16_t flags;
};
#pragma pack(pop)

bool view_only(const Companion& c) { return (c.flags & 1) != 0; }

// Runs the mask on the record: 0 after OK, -1 after a cancel or when a field
// cannot be made (the record is then as it was).
int16_t pen_mask(int16_t mode, PenRecord& record) {
    // The fields edit this copy by address, so a cancel leaves the caller's record untouched.
    PenRecord r = record;
    // Mode 0 starts from defaults around the given pen number: pen 7 also gets screen colour,
    // plotter pen and second pen 7. The description is filled with blanks and has no terminating
    // zero.
    if (mode == 0) {
        const int16_t pen = r.pen;
        std::memset(r.description, ' ', sizeof r.description);
        r.red = r.green = r.blue = 0;
        r.width = 0.25f;
        r.line_end = r.line_join = 1;
        r.screen_colour = r.plotter_pen = r.second_pen = pen;
    }
    // The choice fields work on 16-bit values but the record keeps these two as bytes, hence the
    // wider copies, which are narrowed back only after OK.
    int16_t end = r.line_end, join = r.line_join;
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t centre = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kTxtMask, centre, centre, fifth);
    if (mask <= 0) return -1;
    const int16_t previous = IHILFE(kTxtHelp);
    const int16_t zero = 0, shown = 0, enabled = velk::edit::kEnabled, two = 2, four = 4;
    static const float kWidthLimits[2] = {0.0f, 100.0f};
    static const int16_t kLowest = 0;
    int16_t handles[9] = {};
    int16_t counts[9] = {1, 1, 4, 1, 1, 1, 1, 1, 1};
    // Control i takes counts[i] mask fields starting at firsts[i], which must match the last
    // argument of the call that makes it. The colour control takes four, 3 to 6, so the width
    // starts at 7.
    int16_t firsts[9] = {1, 2, 3, 7, 8, 9, 10, 11, 0};
    handles[0] = EDT_INT(zero, int16_t{3}, shown, velk::to_addr(&r.pen), two, int16_t{1});
    handles[1] = EDT_TEXT(zero, int16_t{40}, zero, enabled, velk::to_addr(r.description), int16_t{40}, int16_t{2});
    handles[2] =
        MAF_RGBCOL(zero, velk::to_addr(&r.red), velk::to_addr(&r.green), velk::to_addr(&r.blue), zero, int16_t{3});
    handles[3] = EDT_REAL(zero, int16_t{6}, int16_t{2}, enabled, velk::to_addr(&r.width), four, int16_t{7});
    if (handles[3] > 0) {
        // Selector 1 sets the lower limit and 2 the upper, so the width stays within 0 to 100. The
        // plotter pen below gets only a lower limit, 0.
        EDT_MIMA(int16_t{1}, velk::to_addr(&kWidthLimits[0]), zero, handles[3]);
        EDT_MIMA(int16_t{2}, velk::to_addr(&kWidthLimits[1]), zero, handles[3]);
    }
    handles[4] = EDK_PTX(zero, int16_t{22}, velk::to_addr(&end), kTxtEnds, kChoiceEntry, int16_t{8});
    handles[5] = EDK_PTX(zero, int16_t{22}, velk::to_addr(&join), kTxtJoins, kChoiceEntry, int16_t{9});
    handles[6] = MAF_BCOL(zero, velk::to_addr(&r.screen_colour), int16_t{10});
    handles[7] = EDT_INT(zero, int16_t{5}, enabled, velk::to_addr(&r.plotter_pen), two, int16_t{11});
    if (handles[7] > 0) EDT_MIMA(int16_t{1}, velk::to_addr(&kLowest), zero, handles[7]);
    bool made = true;
    for (int i = 0; i < 8; ++i) {
        if (handles[i] <= 0) {
            made = false;
            break;
        }
        MSK_FELD(counts[i], handles[i], firsts[i], mask);
    }
    int16_t answer = -1;
    if (made) {
        int16_t key = 0;
        if (velk::mask::accepted(MSK_BEARB(int16_t{0}, mask, key))) {
            r.line_end = static_cast<uint8_t>(end);
            r.line_join = static_cast<uint8_t>(join);
            record = r;
            answer = 0;
        }
    }
    // All eight are checked, not just those before a failure: every control is requested before
    // the first result is tested, so later ones may exist too.
    for (int i = 0; i < 8; ++i)
        if (handles[i] > 0) POZ_LOE(handles[i]);
    MSK_LOE(mask);
    IHILFE(previous);
    return answer;
}

// Gives 0 as long as no editor handle has arrived through kMsgEditor.
int32_t to_editor(const Companion& c, int16_t message, void* a, void* b) {
    return c.editor > 0 ? POZ_CALL(message, c.editor, a, b) : 0;
}

// Returns 1 only when the row was stored; a cancel, an unreadable row or a failed write gives 0.
int32_t change_row(Companion& c) {
    int32_t row = 0;
    // The editor gets a pointer to this address and puts the row number in through it. Without an
    // answer row stays 0 and is rejected below.
    velk::addr32_t at = velk::to_addr(&row);
    int16_t zero = 0;
    to_editor(c, kMsgRow, &at, &zero);
    PenRecord r{};
    const auto n = static_cast<int16_t>(row);
    if (n < 1 || STB_LES(c.table, n, velk::to_addr(&r)) < 0) return 0;
    if (pen_mask(int16_t{1}, r) != 0) return 0;
    if (STB_SHR(c.table, n, velk::to_addr(&r)) < 0) {
        // What the user confirmed did not reach the table: told, the row as it was.
        const std::string pen = std::to_string(r.pen);
        const int16_t kind = velk::msgbox::kKindError, pos = velk::msgbox::kPosDefault, help = -1, object = 0;
        MLD_ALLG(kind, pos, kTxtPenNotStored, pen.c_str(), static_cast<int32_t>(pen.size()),
                 static_cast<int16_t>(pen.size()), help, object);
        return 0;
    }
    // The table counts as changed (the value goes in the second argument),
    // so cancelling or discarding in the editor undoes the row.
    int16_t one = 1;
    to_editor(c, velk::stbedit::kMsgChanged, &zero, &one);
    return 1;
}

// Only result 0 counts as a successful import; with anything else the editor is not notified.
int32_t after_import(Companion& c, int16_t result) {
    if (result != 0) return 0;
    int16_t one = 1, zero = 0;
    to_editor(c, velk::stbedit::kMsgChanged, &zero, &one);
    // Set afresh because the previous call received both by address and may have altered them.
    // Here the 1 goes in the first argument.
    one = 1;
    zero = 0;
    to_editor(c, velk::stbedit::kMsgCurrent, &one, &zero);
    return 31;
}

int32_t companion(const int16_t& message, void* record, void* a, void* b) {
    // Answered before the record is touched, since the size does not depend on it.
    if (message == 5) return sizeof(Companion);
    auto* c = static_cast<Companion*>(record);
    switch (message) {
        case 0:
        case 9: return 0;
        case kMsgEditor:
            if (a != nullptr) c->editor = *static_cast<int16_t*>(a);
            return 0;
        case kMsgMenu: {
            // Without a second argument the code is 0, which falls through to the editor.
            const int16_t code = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
            switch (code) {
                case kCmdChange: return view_only(*c) ? 0 : change_row(*c);
                case kCmdNew:
                case kCmdInsert: return 0;
                case kCmdImportAscii: return after_import(*c, PEN_STB_ASC(int16_t{0}, c->table));
                case kCmdImportPli: return after_import(*c, PEN_STB_PLI(int16_t{0}, c->table));
                default: return to_editor(*c, message, a, b);
            }
        }
        default: return to_editor(*c, message, a, b);
    }
}

}  // namespace
}  // namespace penfont

using namespace penfont;

// Returns 0 after the editor has run, or -1 if the layout or the companion object could not be
// made.
int16_t PEN_TED(const int16_t& flags, const int16_t& table) {
    LvsControl layout{};
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, table, kTxtLayout, layout, size) != 0) return -1;
    const bool view = (flags & 1) != 0;
    if (view) {
        int16_t none = 0;
        LVS_ALLG(int16_t{2}, layout, int16_t{0}, int16_t{77}, velk::to_addr(&none), int16_t{2});
    }
    const PozHandler handler = companion;
    const int16_t object = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{sizeof(Companion)});
    if (object <= 0) {
        // Once STB_TEDVOR has succeeded, every way out has to end the layout.
        STB_TEDEND(layout);
        return -1;
    }
    velk::addr32_t at = 0;
    POZ_ZEIG(object, at);
    auto* c = velk::from_addr<Companion>(at);
    // Filled before the editor starts, because its messages already rely on table and flags. The
    // pointer must not be used after POZ_LOE.
    c->table = table;
    c->editor = 0;
    c->flags = flags;
    int16_t row = 1;
    STB_TEDZWO(flags, table, object, layout, row);
    POZ_LOE(object);
    STB_TEDEND(layout);
    // Runs after every session that is not view-only, whether or not a row was changed.
    if (!view) PEN_STB_FRB(int16_t{1});
    return 0;
}
