// Pen and font choice: the pen grid in the pens' screen colours with its
// switch to the pen table view, the pen number field of masks, and the
// font choice from the font list with its mask field.
// The view last shown by the pen choice is kept for the next call.
#include <cstdio>
#include <cstring>

#include "block/lvs.h"
#include "block/stb.h"
#include "penfont/penfont.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/messages.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"

namespace penfont {
namespace {

constexpr int kPerRow = 16, kCellWidth = 4, kCellHeight = 3;
// The integer division rounds up: (127 - 1) / 16 + 1 = 8 rows. Their 128 cells are one more than
// there are pens, so cell index 127 stays empty and every cell index is checked against kPens
// before it becomes a pen.
constexpr int kRows = (kPens - 1) / kPerRow + 1;
constexpr int16_t kWidth = kPerRow * kCellWidth;
constexpr int16_t kTxtPenButtons = 24062;
constexpr int16_t kTxtPenView = 1465;
constexpr int16_t kTxtFontList = 24061;
constexpr int16_t kMsgNotAllowed = 184;
constexpr int16_t kClick = 20000, kNeutral = 20001, kNoColour = 20002, kNoDrawing = 20003, kPenTable = 20004;
constexpr int16_t kKeyUp = 256, kKeyDown = 257, kKeyRight = 258, kKeyLeft = 259, kKeyHelp = 272, kKeyChoice = 273;
constexpr int16_t kViewChoose = 5;
constexpr int16_t kMsgEditor = 1200, kMsgMenu = 240, kPenColours = 5000;

// Only PEN_WAHL changes this, and it outlives the call, so the next choice opens in the view where
// the last one ended.
int16_t g_view = 0;  // 0 the grid, 1 the pen table view

// Screen colours of pens 1 to 127; pens whose colour cannot be read show their own number.
void screen_colours(int16_t (&colours)[kPens]) {
    // Own numbers go in first because the loop below may return early: without a table all of them
    // stay, and if pen 40 has no readable row, pens 40 to 127 keep theirs.
    for (int n = 1; n <= kPens; ++n) colours[n - 1] = static_cast<int16_t>(n);
    const int16_t table = PEN_HAND(int16_t{0});
    if (table <= 0) return;
    for (int16_t n = 1; n <= kPens; ++n) {
        int16_t key = n;
        const int16_t row = STB_SUCH(table, velk::to_addr(&key));
        PenRecord r{};
        if (row <= 0 || STB_LES(table, row, velk::to_addr(&r)) < 0) return;
        colours[n - 1] = r.screen_colour;
    }
}

// Lines of a cell: 3, or 2 (one line of the colour above the number) where
// the screen cannot hold the framed window of 3-line cells (a 25-row screen
// would cut off the button row).
int cell_height() {
    int16_t rows = 0, columns = 0, cell_rows = 0, cell_columns = 0;
    ABSCUR(int16_t{4}, rows, columns, cell_rows, cell_columns);
    // With 3-line cells the limit is 8 * 3 + 2 + 2 = 28 rows: the cells, the two further rows of
    // the window that grid() adds, and two for the frame. With 2-line cells the window needs 8 * 2
    // + 2 = 18 rows inside the frame.
    return rows >= kRows * kCellHeight + 2 + 2 ? kCellHeight : kCellHeight - 1;
}

// Writes the number into the last line of a cell counted from 0. Cell 17 at height 3 is pen 18, in
// row 17 / 16 * 3 + 2 = 5 and column 1 * 4 = 4. The text is four characters wide for every pen, so
// it fills the cell's width, and a call without the mark replaces a marked number.
void number_row(int cell, int height, bool marked) {
    char text[8];
    const int pen = cell + 1;
    std::snprintf(text, sizeof text, pen < 100 ? " %2d " : " %3d", pen);
    const auto row = static_cast<int16_t>(cell / kPerRow * height + height - 1);
    const auto column = static_cast<int16_t>(cell % kPerRow * kCellWidth);
    BTEXT(row, column, text, kCellWidth);
    if (marked) BATTZ(row, column, int16_t{kCellWidth}, int16_t{-2});
}

// Gives the cell under the pointer, or -1 outside the cells. At height 3, a pointer 4 rows down
// and 9 columns in gives 4 / 3 * 16 + 9 / 4 = 18, which is pen 19. The empty last cell comes back
// as 127, so the caller still has to compare with kPens.
int cell_at_pointer(int16_t window, int height) {
    const int16_t p = screen::position_of(window);
    const WindowRecord* w = p > 0 ? screen::window_at(p) : nullptr;
    if (w == nullptr) return -1;
    int16_t row = 0, column = 0;
    MZPOS(int16_t{0}, row, column);
    const int r = row - (w->top + 1), c = column - (w->left + 1);
    // Negative offsets must go before the division, which rounds towards zero: -1 / 3 is 0 and
    // would pass for the first row.
    if (r < 0 || c < 0 || r >= kRows * height || c >= kWidth) return -1;
    return r / height * kPerRow + c / kCellWidth;
}

// The colour grid: 0 chosen, -1 cancelled, 1 to the pen table view.
int16_t grid(int16_t flags, int16_t row, int16_t column, int16_t& pen) {
    int16_t colours[kPens];
    screen_colours(colours);
    const int16_t style = 5, window_colour = 1;
    const int height = cell_height();
    // Of the two rows below the cells the first stays blank and the last, window_height - 1, takes
    // the buttons.
    const auto window_height = static_cast<int16_t>(kRows * height + 2);
    const int16_t window = SWIND(row, column, window_height, kWidth, window_colour, style);
    if (window <= 0) return -1;
    TASTEB(int16_t{0}, int16_t{1}, int16_t{10});
    // Only bits 1 to 3 of the caller's flags reach the button row; bits 4 and 5 are set for every
    // caller. Flags 2 thus give 0x32.
    const auto buttons = static_cast<int16_t>((flags & 0x0E) | 0x10 | 0x20);
    TASTVERT(static_cast<int16_t>(window_height - 1), int16_t{0}, kWidth, kTxtPenButtons, buttons);
    TASTDWI(int16_t{0}, kClick);
    TASTDWI(int16_t{1}, int16_t{27});
    for (int k = 0; k < kPens; ++k) {
        const auto r = static_cast<int16_t>(k / kPerRow * height);
        const auto c = static_cast<int16_t>(k % kPerRow * kCellWidth);
        // The colour fills all lines of the cell but the last, which number_row writes.
        BFBLOCK(r, c, static_cast<int16_t>(height - 1), int16_t{kCellWidth}, static_cast<int16_t>(colours[k] + 256),
                " ", 1);
        number_row(k, height, false);
    }
    // Pens without a cell, such as 0 and -1, start with the mark on pen 1.
    int selected = pen >= 1 && pen <= kPens ? pen - 1 : 0;
    number_row(selected, height, true);
    // Moves the mark, or leaves it when the target has no cell. Up from the first row and down
    // from the last are therefore ignored, as is the step from cell 111 down to the empty cell
    // 127.
    const auto select = [&](int cell) {
        if (cell < 0 || cell >= kPens || cell == selected) return;
        number_row(selected, height, false);
        selected = cell;
        number_row(selected, height, true);
    };
    int16_t answer = -2;
    while (answer == -2) {
        int16_t key = INKEY(int16_t{36});
        // The cases below know positive codes only, so a code and its negative act alike.
        if (key < 0) key = static_cast<int16_t>(-key);
        switch (key) {
            case kKeyUp: select(selected - kPerRow); break;
            case kKeyDown: select(selected + kPerRow); break;
            case kKeyLeft:
                // Left and right stop at the ends of a row; select() alone would let the mark run
                // on into the neighbouring row.
                if (selected % kPerRow > 0) select(selected - 1);
                break;
            case kKeyRight:
                if (selected % kPerRow < kPerRow - 1) select(selected + 1);
                break;
            case 13:
                pen = static_cast<int16_t>(selected + 1);
                answer = 0;
                break;
            case kClick: {
                const int cell = cell_at_pointer(window, height);
                // A click beside the cells leaves the answer at -2, and the loop waits for the
                // next key.
                if (cell >= 0 && cell < kPens) {
                    pen = static_cast<int16_t>(cell + 1);
                    answer = 0;
                }
                break;
            }
            case kNeutral:
                pen = 0;
                answer = 0;
                break;
            case kNoColour:
            // Both codes count as a choice and give pen -1. A cancelled grid differs by its
            // answer, not by the pen, which it leaves as it was.
            case kNoDrawing:
                pen = -1;
                answer = 0;
                break;
            // The pen is not written here, so the table view starts from the pen the grid was
            // opened with and not from the marked cell.
            case kPenTable: answer = 1; break;
            case 27: answer = -1; break;
            case kKeyHelp: HILFEW(int16_t{0}); break;
            default: break;
        }
    }
    // RWIND takes no window number, so it runs only after BFENAKT has succeeded for the grid's own
    // window.
    if (BFENAKT(int16_t{1}, window) > 0) RWIND();
    return answer;
}

#pragma pack(push, 2)
struct ViewCompanion {
    screen::PozHeader header;
    int16_t editor;
    int16_t last_code;
};
#pragma pack(pop)

// Keeps the editor and the last menu code; "Stiftfarben" ends the editor as Esc does.
int32_t view_companion(const int16_t& message, void* record, void* a, void* b) {
    if (message == 5) return sizeof(ViewCompanion);
    auto* c = static_cast<ViewCompanion*>(record);
    // Messages below 10 are not passed on. The editor is only referred to here, and this handler
    // never deletes it.
    if (message < 10) return 0;
    if (message == kMsgEditor) {
        if (a != nullptr) c->editor = *static_cast<int16_t*>(a);
        return 0;
    }
    if (message == kMsgMenu && b != nullptr) {
        // The code is kept before it is overwritten with 27. Afterwards the editor sees only an
        // Esc, and last_code alone tells table_view that the user wanted the colours.
        c->last_code = *static_cast<int16_t*>(b);
        if (c->last_code == kPenColours) *static_cast<int16_t*>(b) = 27;
    }
    return c->editor > 0 ? POZ_CALL(message, c->editor, a, b) : 0;
}

// The pen table view: 0 with the pen of the chosen row, 1 after "Stiftfarben", else -1.
int16_t table_view(int16_t& pen) {
    const int16_t table = PEN_HAND(int16_t{0});
    if (table <= 0) return -1;
    int16_t key = pen >= 1 && pen <= kPens ? pen : int16_t{1};
    int16_t row = STB_SUCH(table, velk::to_addr(&key));
    // A pen missing from the table starts the view at the first row.
    if (row <= 0) row = 1;
    LvsControl layout{};
    int16_t size = 0;
    // Once this has succeeded, STB_TEDEND has to follow, even when no companion object could be
    // made and the editor was never run.
    if (STB_TEDVOR(int16_t{0}, table, kTxtPenView, layout, size) != 0) return -1;
    const PozHandler handler = view_companion;
    const int16_t object = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{sizeof(ViewCompanion)});
    int16_t exit = 0, last = 0;
    if (object > 0) {
        velk::addr32_t at = 0;
        POZ_ZEIG(object, at);
        auto* c = velk::from_addr<ViewCompanion>(at);
        c->editor = 0;
        c->last_code = 0;
        exit = STB_TEDZWO(kViewChoose, table, object, layout, row);
        // The code lies in the object's record, so it is copied out before POZ_LOE deletes the
        // object.
        last = c->last_code;
        POZ_LOE(object);
    }
    STB_TEDEND(layout);
    if (exit == 13) {
        PenRecord r{};
        // The pen number is taken from the chosen row's record, since a row number need not equal
        // its pen number.
        if (STB_LES(table, row, velk::to_addr(&r)) < 0) return -1;
        pen = r.pen;
        return 0;
    }
    return last == kPenColours ? 1 : -1;
}

// ---- Pen field ----

#pragma pack(push, 2)
struct PenField {
    screen::PozHeader header;
    int16_t flags;
    velk::addr32_t value;
    int16_t column;
    // The EDT_INT object that does the editing. While it is 0, forward() answers 0 to everything.
    int16_t inner;
    int16_t lower;
    int16_t upper;
};
#pragma pack(pop)

int32_t forward(const PenField& f, int16_t message, void* a, void* b) {
    return f.inner > 0 ? POZ_CALL(message, f.inner, a, b) : 0;
}

// Bit 1 of the flags is what permits pen 0.
bool refuses_zero(const PenField& f) { return (f.flags & 2) == 0; }

int32_t pen_field(const int16_t& message, void* record, void* a, void* b) {
    if (message == 5) return sizeof(PenField);
    auto* f = static_cast<PenField*>(record);
    switch (message) {
        case 0: return 0;
        case 9: {
            const int16_t inner = f->inner;
            // Cleared before the deletion, so that a message arriving meanwhile is not forwarded
            // to an object on its way out, and a second message 9 deletes nothing.
            f->inner = 0;
            if (inner > 0) POZ_LOE(inner);
            return 0;
        }
        default: break;
    }
    auto* value = velk::from_addr<int16_t>(f->value);
    if (message == velk::msg::kFldKey && b != nullptr) {
        // A reference into the sender's variable: setting it to 0 below uses the key up. For field
        // 7 the click codes are 2007 and -2007.
        int16_t& key = *static_cast<int16_t*>(b);
        // The choice key, or a click on the field's choice mark.
        if (key == kKeyChoice || key == 2000 + f->column || key == -(2000 + f->column)) {
            int16_t pen = value != nullptr ? *value : int16_t{1};
            const auto flags = static_cast<int16_t>(f->flags & ~256);
            if (PEN_WAHL(flags, int16_t{1000}, int16_t{1000}, pen) == 0 && value != nullptr) {
                *value = pen;
                // The pen was written to the value's address without the inner field taking part,
                // so that field is told to take it up again.
                forward(*f, velk::msg::kFldReedit, nullptr, nullptr);
            }
            // The key is used up after a cancelled choice too, and the inner field never gets it.
            key = 0;
            return forward(*f, velk::msg::kFldState, nullptr, nullptr);
        }
    }
    if (message == 106 || message == 107 || message == 108 || message == 109) {
        // The colour-index field's choice mark: drawn and bound to 2000 + the
        // field while the field is shown.
        const int32_t answer = forward(*f, message, a, b);
        // The inner field answers first. For message 108 the mark follows only if bit 0 of that
        // answer is set; the other three messages always reach MSK_SCHALT.
        if (message != 108 || (answer & 1) != 0) {
            const int16_t handle = f->header.handle, field = f->column, chooser = 2;
            MSK_SCHALT(message, chooser, handle, field);
        }
        return answer;
    }
    // Applies to flags such as 4: the limits are then -1 to 127 and would let 0 through, although
    // bit 1 does not permit it. With flags 6 the 0 is accepted.
    if (message == velk::msg::kFldCheck && value != nullptr && *value == 0 && refuses_zero(*f) && f->lower < 0) {
        // Below the lower limit the field refuses 0 itself; between -1 and 1 it is refused here.
        const int16_t kind = 0, pos = 0, help = -1, object = 0, length = 0;
        MLD_ALLG(kind, pos, kMsgNotAllowed, "", 0, length, help, object);
        return 1;
    }
    return forward(*f, message, a, b);
}

// ---- Font field ----

#pragma pack(push, 2)
struct FontField {
    screen::PozHeader header;
    int16_t flags;
    int16_t inner;
    // The font list opened by MAF_FONT. It stays open as long as the field lives, and message 9
    // gives it back.
    int16_t table;
};
#pragma pack(pop)

int32_t font_field(const int16_t& message, void* record, void* a, void* b) {
    if (message == 5) return 16;
    auto* f = static_cast<FontField*>(record);
    switch (message) {
        case 0: return 0;
        case 9: {
            // The inner field works on the font list, so it is deleted before the list is given
            // back. Zeroing both handles makes a repeated message harmless.
            if (f->inner > 0) POZ_LOE(f->inner);
            if (f->table > 0) FNT_STB(int16_t{-1});
            f->inner = 0;
            f->table = 0;
            return 0;
        }
        case velk::msg::kFldDefine: {
            const auto* words = static_cast<const int16_t*>(a);
            if (words != nullptr) {
                // The order is that of the words array in MAF_FONT. From here on message 9 answers
                // for both handles.
                f->flags = words[0];
                f->inner = words[1];
                f->table = words[2];
            }
            return 0;
        }
        default: return f->inner > 0 ? POZ_CALL(message, f->inner, a, b) : 0;
    }
}

}  // namespace
}  // namespace penfont

using namespace penfont;

int16_t PEN_WAHL(const int16_t& flags, const int16_t& row, const int16_t& column, int16_t& pen) {
    int16_t chosen = pen;
    // The loop flips the view at its head, so this flip cancels the first one. A kept 0 becomes 1
    // here and 0 in the loop, which opens the grid; each further round changes to the other view.
    g_view = static_cast<int16_t>(1 - g_view);
    int16_t answer = 1;
    while (answer > 0) {
        g_view = static_cast<int16_t>(1 - g_view);
        // Every ending of the table view but a choice goes back to the grid.
        answer = g_view == 0 ? grid(flags, row, column, chosen) : (table_view(chosen) == 0 ? int16_t{0} : int16_t{1});
    }
    // The caller's pen changes only on a choice. Until then chosen carries the pen from view to
    // view, and only the grid can end the loop with -1.
    if (answer == 0) pen = chosen;
    return answer;
}

int16_t MAF_STIFT(const int16_t& flags, const velk::addr32_t& value, const int16_t& column) {
    const int16_t reserved = 0, object_flags = 0, window = 0, size = 0;
    const PozHandler handler = pen_field;
    const int16_t object = POZ_NEU(reserved, handler, object_flags, window, size);
    if (object <= 0) return object;
    velk::addr32_t record = 0;
    POZ_ZEIG(object, record);
    auto* f = velk::from_addr<PenField>(record);
    if (f == nullptr) {
        POZ_LOE(object);
        return -1;
    }
    const auto m = static_cast<int16_t>(flags | 1);
    f->flags = static_cast<int16_t>(m & 0xFF);
    f->value = value;
    f->column = column;
    f->upper = kPens;
    // The later test wins: flags 0 give the lower limit 1, flags 2 give 0, and flags 4, 6 or 8
    // give -1.
    f->lower = 1;
    if ((m & 2) != 0) f->lower = 0;
    if ((m & 12) != 0) f->lower = -1;
    // Three characters hold both 127 and -1, and two bytes match the int16_t behind the address.
    const int16_t int_flags = f->lower < 0 ? 256 : 0, options = 7, width = 3, bytes = 2;
    const int16_t inner = EDT_INT(int_flags, width, options, value, bytes, column);
    if (inner < 0) {
        // f->inner is not set yet, so this removes the outer object alone; f must not be used
        // afterwards.
        POZ_LOE(object);
        return inner;
    }
    // The outer object now owns the inner one, and the caller has a single handle to delete.
    f->inner = inner;
    // The limits live in the field's own record, which lasts as long as the field.
    EDT_MIMA(int16_t{1}, velk::to_addr(&f->lower), kMsgNotAllowed, inner);
    EDT_MIMA(int16_t{2}, velk::to_addr(&f->upper), int16_t{0}, inner);
    return object;
}

int16_t FNT_WHL(int16_t& font) {
    const int16_t table = FNT_STB(int16_t{1});
    if (table <= 0) return -1;
    int16_t key = font;
    int16_t row = STB_SUCH(table, velk::to_addr(&key));
    // Row 0 stands for a font that is not in the list; the test after the editor accepts only a
    // row above 0.
    if (row < 0) row = 0;
    int16_t answer = -1;
    if (STB_TED(kViewChoose, table, kTxtFontList, row) == 13 && row > 0) {
        uint8_t rec[kFontListRecordSize];
        if (STB_LES(table, row, velk::to_addr(rec)) >= 0) {
            // The record begins with the font number. It is copied bytewise because a byte array
            // need not be aligned for an int16_t.
            std::memcpy(&font, rec, 2);
            answer = 0;
        }
    }
    // Reached on every path once the list is open, whether or not a font was chosen.
    FNT_STB(int16_t{-1});
    return answer;
}

int16_t MAF_FONT(const int16_t& flags, const velk::addr32_t& value, const int16_t& column) {
    const int16_t reserved = 0, object_flags = 0, window = 0, size = 0;
    const PozHandler handler = font_field;
    const int16_t object = POZ_NEU(reserved, handler, object_flags, window, size);
    if (object <= 0) return object;
    const int16_t table = FNT_STB(int16_t{1});
    if (table <= 0) {
        POZ_LOE(object);
        return -1;
    }
    const int16_t choice_flags = 0, display = 2;
    // Static, because its address is handed to the inner field and has to stay valid after this
    // function returns.
    static const int16_t kLayout = kTxtFontList;
    const int16_t inner = EDS_TAB(choice_flags, display, value, table, velk::to_addr(&kLayout), column);
    if (inner <= 0) {
        // The object has not been told of the table yet, so its message 9 would not give the list
        // back; that has to be done here.
        FNT_STB(int16_t{-1});
        POZ_LOE(object);
        // A 0 from EDS_TAB becomes -1, so a failed inner field is always reported as a negative
        // number.
        return inner < 0 ? inner : int16_t{-1};
    }
    int16_t words[3] = {static_cast<int16_t>(flags & 0xFF), inner, table};
    // The byte length of the three 16-bit words.
    int16_t length = 6;
    // Hands the inner field and the font list over to the object, which releases both when it is
    // deleted.
    POZ_CALL(int16_t{200}, object, words, &length);
    return object;
}
