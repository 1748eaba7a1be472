// The colour chooser: 128 colours in cells of 4 columns and 3 rows (two
// rows of the colour, one with its number), 16 cells to a row, the
// selection moved by the arrow keys or taken by a click, and a button row
// for the neutral colour, no colour and no drawing. On a screen too short
// for that grid the cells have one row of the colour above the number.
#include <cstdio>
#include <cstring>

#include "cad/attributes.h"
#include "block/heap.h"
#include "block/stb.h"
#include "cad/menus.h"
#include "cad/symbols.h"
#include "internal.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen/keyfield.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/mask.h"

namespace cad {
namespace {

constexpr int kColours = 128, kPerRow = 16, kCellWidth = 4, kCellHeight = 3;
// 128 colours at 16 to a row make 8 rows of cells: 24 screen rows with 3-row cells, 16 with 2-row
// cells. The width is 64 columns in both cases.
constexpr int kRows = kColours / kPerRow;
constexpr int16_t kWidth = kPerRow * kCellWidth;
constexpr int16_t kTxtButtons = 191;
constexpr int16_t kClick = 20000, kNeutral = 20001, kNoColour = 20002, kNoDrawing = 20003;

// Rows of a cell: 3, or 2 where the screen cannot hold the framed window of
// 3-row cells (a 25-row screen would cut off the button row).
int cell_height() {
    int16_t rows = 0, columns = 0, cell_rows = 0, cell_columns = 0;
    ABSCUR(int16_t{4}, rows, columns, cell_rows, cell_columns);
    // Besides the cells, the sum counts the two window rows below them and two rows of frame.
    // 3-row cells therefore need 24 + 4 = 28 screen rows; a 25-row screen gets 2-row cells, which
    // need 20.
    return rows >= kCellHeight * kRows + 2 + 2 ? kCellHeight : kCellHeight - 1;
}

// Writes the last row of a cell. `cell` counts from 0 within the window and `first` turns it into
// the colour number, so cell 5 of the upper half shows 133. Calling it again with inverted false
// is how the selection mark is taken off.
void number_row(int cell, int first, int height, bool inverted) {
    char text[5];
    const int value = first + cell;
    // Both formats give exactly four characters, the width of a cell, for the values 0 to 255 that
    // occur here: 7 becomes two blanks, the digit and a blank, while 128 becomes a blank and three
    // digits. The buffer has room for these and the terminator only.
    std::snprintf(text, sizeof text, value < 100 ? " %2d " : " %3d", value);
    // Cell 17 with 3-row cells: 17 / 16 = 1, so row 1 * 3 + 2 = 5, and column 17 % 16 * 4 = 4.
    const auto row = static_cast<int16_t>(cell / kPerRow * height + height - 1);
    const auto column = static_cast<int16_t>(cell % kPerRow * kCellWidth);
    BTEXT(row, column, text, kCellWidth);
    if (inverted) BATTZ(row, column, int16_t{kCellWidth}, int16_t{-2});
}

void draw_cells(int first, int height) {
    for (int k = 0; k < kColours; ++k) {
        const auto row = static_cast<int16_t>(k / kPerRow * height);
        const auto column = static_cast<int16_t>(k % kPerRow * kCellWidth);
        // The colour is at most 255, so setting bit 256 never alters the number itself.
        const auto colour = static_cast<int16_t>((first + k) | 256);
        // The block covers one row less than the cell, which leaves the last row for the number
        // written next.
        BFBLOCK(row, column, static_cast<int16_t>(height - 1), int16_t{kCellWidth}, colour, " ", 1);
        number_row(k, first, height, false);
    }
}

// The cell under the pointer, -1 when the pointer is on no cell.
int cell_at_pointer(int16_t window, int height) {
    // The window's position is looked up at each click, because the pointer is compared in screen
    // coordinates; the + 1 below steps over the frame.
    const int16_t p = screen::position_of(window);
    const WindowRecord* w = p > 0 ? screen::window_at(p) : nullptr;
    if (w == nullptr) return -1;
    int16_t row = 0, column = 0;
    MZPOS(int16_t{0}, row, column);
    const int r = row - (w->top + 1), c = column - (w->left + 1);
    if (r < 0 || c < 0 || r >= kRows * height || c >= kPerRow * kCellWidth) return -1;
    // With 3-row cells, r = 4 and c = 9 give 4 / 3 * 16 + 9 / 4 = 16 + 2 = cell 18. Positions on
    // the button row were turned away above, since there r is at least 8 * height.
    return r / height * kPerRow + c / kCellWidth;
}

}  // namespace
}  // namespace cad

// Runs until a colour is taken or the chooser is left. It returns 0 with `colour` set, or -1 with
// `colour` as it came, which is also the answer when the window cannot be made. Mode bit 1 is
// refused, and bit 256 offers the colours 128 to 255 instead of 0 to 127.
int16_t FARBWAHL(const int16_t& mode, const int16_t& row, const int16_t& column, int16_t& colour) {
    using namespace cad;
    if ((mode & 1) != 0) return -1;
    const int first = (mode & 256) != 0 ? 128 : 0;
    const int16_t style = 5, framed = 1;
    const int height = cell_height();
    const auto window_height = static_cast<int16_t>(height * kRows + 2);
    const int16_t window = SWIND(row, column, window_height, kWidth, style, framed);
    if (window <= 0) return -1;
    const int16_t level = 0, options = 1, capacity = 10;
    TASTEB(level, options, capacity);
    // Button n of the row takes part with the selection bit 1 << n (n from
    // 1): the mode's bits 2, 4, 8 are the first three, " Abbruch " is 16.
    const auto buttons = static_cast<int16_t>((mode & 14) | 16);
    const auto button_row = static_cast<int16_t>(height * kRows);
    const int16_t left = 0;
    TASTVERT(button_row, left, kWidth, kTxtButtons, buttons);
    TASTDWI(int16_t{0}, kClick);
    // A click outside the window gets the code of Esc, so it leaves through the same branch.
    TASTDWI(int16_t{1}, int16_t{27});
    draw_cells(first, height);
    // A colour outside the half on show, such as -1, or 200 while 0 to 127 are shown, starts the
    // selection on cell 0. The caller's value is not changed by that.
    int selected = colour >= first && colour < first + kColours ? colour - first : 0;
    number_row(selected, first, height, true);
    // The old number has to be redrawn plain before `selected` changes, as nothing else remembers
    // which cell carries the mark. A cell out of range or already selected does nothing.
    const auto select = [&](int cell) {
        if (cell < 0 || cell >= kColours || cell == selected) return;
        number_row(selected, first, height, false);
        selected = cell;
        number_row(selected, first, height, true);
    };
    int16_t result = -1;
    for (bool done = false; !done;) {
        int16_t key = INKEY(int16_t{36});
        // A clicked key field (a cell, a button, outside the window) comes
        // back as minus its code.
        if (key == -kClick || key == -kNeutral || key == -kNoColour || key == -kNoDrawing || key == -27)
            key = static_cast<int16_t>(-key);
        switch (key) {
            case screen::kKeyEnter:
                colour = static_cast<int16_t>(first + selected);
                result = 0, done = true;
                break;
            case screen::kKeyEscape: done = true; break;
            case screen::kKeyHelp: HILFEW(int16_t{0}); break;
            case screen::kKeyUp:
                if (selected >= kPerRow) select(selected - kPerRow);
                break;
            case screen::kKeyDown:
                if (selected + kPerRow < kColours) select(selected + kPerRow);
                break;
            // Left and right stop at the ends of a row: from cell 16 the left arrow does not go
            // back to 15. Up and down likewise stop at the first and last row instead of wrapping.
            case screen::kKeyLeft:
                if (selected % kPerRow > 0) select(selected - 1);
                break;
            case screen::kKeyRight:
                if (selected % kPerRow < kPerRow - 1 && selected + 1 < kColours) select(selected + 1);
                break;
            // A click takes the colour at once, without Enter and without moving the mark. A click
            // that hits no cell gives -1 and the loop goes on.
            case kClick: {
                const int cell = cell_at_pointer(window, height);
                if (cell < 0 || cell >= kColours) break;
                colour = static_cast<int16_t>(first + cell);
                result = 0, done = true;
                break;
            }
            case kNeutral:
                colour = 0;
                result = 0, done = true;
                break;
            case kNoColour:
            case kNoDrawing:
                colour = -1;
                result = 0, done = true;
                break;
            default: break;
        }
    }
    // RWIND is given no window, so this one is made the active one first; if that fails, no window
    // is removed.
    if (BFENAKT(int16_t{1}, window) > 0) RWIND();
    return result;
}

// ---- Attribute mask fields ----
//
// The colour, line-style and text-size fields wrap an integer field of the
// dialog toolkit and pass it every message they do not handle themselves.

namespace cad {
namespace {

// Only kColour changes how messages are treated; the other two kinds pass through to the inner
// field.
enum class Kind { kColour, kStyle, kPixel };

#pragma pack(push, 2)
// The record owns both handles and deletes them on message 9. Messages go to `inner` only;
// `behind` is kept just so that it can be deleted.
struct Wrapper {
    screen::PozHeader header;
    int16_t mode;
    velk::addr32_t value;  // address of the 16-bit value
    int16_t field;
    int16_t inner;
    int16_t behind;  // the integer field behind a pick list, else 0
};
#pragma pack(pop)
// Ten bytes of header and twelve of fields. Without the packing to 2, the 4-byte address would
// round the size up to 24.
static_assert(sizeof(Wrapper) == 22, "attribute field record is 22 bytes");

constexpr int16_t kF2 = 273;
constexpr int16_t kTxtStyles = 181, kTxtPixelMask = 182, kTxtPixelPrompt = 183;
// The limits are handed over by address, so they have static storage: the addresses stay good
// however long a field lives.
const int16_t kZero = 0, kMinusOne = -1, kThree = 3, kMaxColour = 127;

int32_t forward(const Wrapper& w, int16_t message, void* a, void* b) {
    return w.inner > 0 ? POZ_CALL(message, w.inner, a, b) : 0;
}

int32_t wrapper(Kind kind, const int16_t& message, void* record, void* a, void* b) {
    // The size is answered before the record is touched, so this message works without one.
    if (message == 5) return sizeof(Wrapper);
    auto* w = static_cast<Wrapper*>(record);
    switch (message) {
        case 0: return 0;
        case 9: {
            // The handles are copied and cleared before anything is deleted, so a message that
            // arrives meanwhile finds no inner field and forward() answers 0. The pick list goes
            // before the integer field it wraps.
            const int16_t inner = w->inner, behind = w->behind;
            w->inner = w->behind = 0;
            if (inner > 0) POZ_LOE(inner);
            if (behind > 0) POZ_LOE(behind);
            return 0;
        }
        default: break;
    }
    if (kind == Kind::kColour && message == 121 && b != nullptr) {
        int16_t& key = *static_cast<int16_t*>(b);
        const int16_t field = w->field, button = static_cast<int16_t>(2000 + field);
        // The field's button reports 2000 plus the field number, so field 3 listens for 2003 as
        // well as for F2.
        if (key == kF2 || key == button) {
            auto* value = velk::from_addr<int16_t>(w->value);
            int16_t colour = value != nullptr ? *value : int16_t{0};
            // Bit 256 would offer the colours 128 to 255, which lie above the field's maximum of
            // 127.
            const auto mode = static_cast<int16_t>(w->mode & ~256);
            // The chooser works on a copy, so leaving it with Esc keeps the old value. Only a new
            // value is announced to the inner field, by message 125.
            if (FARBWAHL(mode, int16_t{1000}, int16_t{1000}, colour) == 0 && value != nullptr) {
                *value = colour;
                forward(*w, 125, nullptr, nullptr);
            }
            // Key 0 tells the caller that the key has been used up. This holds after a cancelled
            // choice too.
            key = 0;
            return forward(*w, 150, nullptr, nullptr);
        }
    }
    // The inner field comes first because its answer decides whether message 108 is passed on:
    // only with bit 1 set. Messages 106, 107 and 109 are passed on regardless of the answer. The
    // handle given is that of the wrapper, not of the inner field.
    const int32_t answer = forward(*w, message, a, b);
    if (kind == Kind::kColour &&
        (message == 106 || message == 107 || message == 109 || (message == 108 && (answer & 1) != 0))) {
        const int16_t handle = w->header.handle, field = w->field, chooser = 2;
        MSK_SCHALT(message, chooser, handle, field);
    }
    return answer;
}

int32_t colour_field(const int16_t& m, void* r, void* a, void* b) { return wrapper(Kind::kColour, m, r, a, b); }
int32_t style_field(const int16_t& m, void* r, void* a, void* b) { return wrapper(Kind::kStyle, m, r, a, b); }
int32_t pixel_field(const int16_t& m, void* r, void* a, void* b) { return wrapper(Kind::kPixel, m, r, a, b); }

// Creates the wrapper and its integer field of the given width and limits.
int16_t make_field(PozHandler handler, int16_t mode, const velk::addr32_t& value, int16_t field, int16_t width,
                   const int16_t* minimum, const int16_t* maximum, bool negative) {
    const int16_t reserved = 0, flags = 0, window = 0, size = 0;
    const int16_t object = POZ_NEU(reserved, handler, flags, window, size);
    if (object <= 0) return object;
    velk::addr32_t record = 0;
    POZ_ZEIG(object, record);
    auto* w = velk::from_addr<Wrapper>(record);
    if (w == nullptr) return -1;
    // Only the low byte is kept in the record; bit 256 of the argument is used further down, where
    // it changes the integer field's options from 7 to 0.
    w->mode = static_cast<int16_t>(mode & 0xFF);
    w->value = value;
    w->field = field;
    w->inner = 0;
    w->behind = 0;
    const int16_t int_flags = negative ? 256 : 0, options = (mode & 256) != 0 ? 0 : 7, bytes = 2;
    // The integer field edits the caller's value directly through its address; the wrapper holds
    // no copy of it.
    const int16_t inner = EDT_INT(int_flags, width, options, value, bytes, field);
    if (inner < 0) return inner;
    w->inner = inner;
    const int16_t standard = 0;
    if (minimum != nullptr) EDT_MIMA(int16_t{1}, velk::to_addr(minimum), standard, inner);
    if (maximum != nullptr) EDT_MIMA(int16_t{2}, velk::to_addr(maximum), standard, inner);
    return object;
}

}  // namespace
}  // namespace cad

int16_t MAF_BCOL(const int16_t& mode, const velk::addr32_t& value, const int16_t& field) {
    using namespace cad;
    // Bit 1 is taken out because FARBWAHL refuses a mode that has it, and the field would then
    // never open its chooser.
    const auto m = static_cast<int16_t>(mode & ~1);
    // Bits 4 and 8 offer the choices that store -1. With either set, the minimum drops from 0 to
    // -1 and the field accepts a sign, so such a value can also be typed.
    const bool none = (m & 12) != 0;
    return make_field(colour_field, m, value, field, int16_t{3}, none ? &kMinusOne : &kZero, &kMaxColour, none);
}

int16_t MAF_BSTR(const int16_t& mode, const velk::addr32_t& value, const int16_t& field) {
    using namespace cad;
    static const int16_t kMaxStyle = 3;
    const int16_t object = make_field(style_field, mode, value, field, int16_t{1}, &kZero, &kMaxStyle, false);
    if (object <= 0) return object;
    velk::addr32_t record = 0;
    POZ_ZEIG(object, record);
    auto* w = velk::from_addr<Wrapper>(record);
    if (w == nullptr) return object;
    // The pick list wraps the integer field; the list does not delete what it
    // wraps, so the field is kept to be deleted with ours.
    const int16_t unused = 0, entry = 18, transfer = 1, wrapped = w->inner;
    const uint16_t options = 0;
    const int16_t list = EDL_PTX(unused, kTxtStyles, entry, transfer, options, wrapped, field);
    if (list > 0) {
        // From here on messages reach the integer field through the list. If the list could not be
        // made, the integer field stays as `inner` and the style can still be typed as a number
        // from 0 to 3.
        w->behind = w->inner;
        w->inner = list;
    }
    return object;
}

int16_t MAF_PIX(const int16_t& mode, const velk::addr32_t& value, const int16_t& field) {
    using namespace cad;
    // The null maximum makes make_field skip the upper limit, so the width of two places is the
    // only upper bound set here.
    return make_field(pixel_field, mode, value, field, int16_t{2}, &kThree, nullptr, false);
}

int16_t PIX_TEXT(const int16_t& mode, const velk::addr32_t& value) {
    using namespace cad;
    if (mode != 0) return -1;
    // The help setting and the prompt text are changed for the time of the dialog; both are put
    // back at the end, also when the mask or the field could not be made.
    const int16_t previous = IHILFE(int16_t{0});
    CATEXT(kTxtPixelPrompt, int16_t{0});
    // The one-row mask has no room for a button row: Enter and Esc end it.
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed;
    const int16_t centre = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kTxtPixelMask, centre, centre, fifth);
    // A mask or field that could not be made: -1, nothing asked.
    int16_t result = -1;
    if (mask > 0) {
        const int16_t one = 1;
        const int16_t field = MAF_PIX(int16_t{0}, value, one);
        if (field > 0) {
            MSK_FELD(one, field, one, mask);
            int16_t key = 0;
            result = MSK_BEARB(int16_t{0}, mask, key);
            // The field was made here and is deleted here, before the mask it was entered in.
            POZ_LOE(field);
        }
        MSK_LOE(mask);
    }
    CATEXR();
    IHILFE(previous);
    return result;
}

// ---- Line-type and symbol fields ----

namespace cad {
namespace {

#pragma pack(push, 2)
// Owns its inner field, but only one use of the shared name table.
struct LineTypeField {
    screen::PozHeader header;
    int16_t mode;
    int16_t names;  // the line-type name table
    int16_t inner;
};
struct SymbolField {
    screen::PozHeader header;
    velk::addr32_t value;
    int16_t field;
    int16_t inner;
    velk::addr32_t name;  // 40-character name buffer, 0 for none
    int16_t name_field;
    int16_t standby;  // empty table when the symbol list could not be built
    int16_t mode;
};
#pragma pack(pop)
static_assert(sizeof(LineTypeField) == 16, "line-type field record is 16 bytes");
static_assert(sizeof(SymbolField) == 28, "symbol field record is 28 bytes");

constexpr int16_t kLineTypeLayout = 171, kSymbolLayout = 150;
// The number field's messages for a value the symbol field sets itself.
constexpr int16_t kMsgOwnValue = 213, kMsgOwnerSets = 215, kMsgKeepValue = 217;
// The symbol field takes the address of a name (a) and the name field (b).
constexpr int16_t kMsgNameField = 220;
const int16_t kLineTypeLayoutText = kLineTypeLayout, kSymbolLayoutText = kSymbolLayout;

int32_t line_type_field(const int16_t& message, void* record, void* a, void* b) {
    if (message == 5) return sizeof(LineTypeField);
    auto* r = static_cast<LineTypeField*>(record);
    if (message == 0) return 0;
    if (message == 9) {
        const int16_t inner = r->inner, names = r->names;
        r->inner = r->names = 0;
        // The inner field searches the name table, so it is deleted before the table's use is
        // given back.
        if (inner > 0) POZ_LOE(inner);
        if (names > 0) STR_TAB(int16_t{9});  // one use of the shared table given back
        return 0;
    }
    return r->inner > 0 ? POZ_CALL(message, r->inner, a, b) : 0;
}

// Brings the name in line with the value. The buffer is 40 characters padded with blanks, without
// a terminator; value 0 leaves it blank. Message 110 then makes the name field show the new text.
void refresh_name(SymbolField& r) {
    if (r.name == 0) return;
    char* name = velk::from_addr<char>(r.name);
    const auto* value = velk::from_addr<int16_t>(r.value);
    std::memset(name, ' ', 40);
    if (value != nullptr && *value != 0) SYM_OBJNAM(*value, name, 40);
    if (r.name_field > 0) POZ_CALL(int16_t{110}, r.name_field, nullptr, nullptr);
}

int32_t symbol_field(const int16_t& message, void* record, void* a, void* b) {
    if (message == 5) return sizeof(SymbolField);
    auto* r = static_cast<SymbolField*>(record);
    switch (message) {
        case 0: return 0;
        case 9: {
            const int16_t inner = r->inner, name_field = r->name_field, standby = r->standby;
            const velk::addr32_t name = r->name;
            r->inner = r->name_field = r->standby = 0;
            r->name = 0;
            // The order follows who uses what: the number field may be working on the standby
            // table and the name field on the name buffer, so both fields go before the table and
            // the buffer.
            if (inner > 0) POZ_LOE(inner);
            if (name_field > 0) POZ_LOE(name_field);
            if (standby > 0) POZ_LOE(standby);
            if (name != 0) HEAP_FREE(name);
            return 0;
        }
        case kMsgNameField:
            // What is handed over here becomes this field's own: message 9 deletes the name field
            // and frees the buffer with HEAP_FREE, so the buffer has to come from that heap.
            r->name = a != nullptr ? *static_cast<velk::addr32_t*>(a) : 0;
            r->name_field = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
            return 0;
        default: break;
    }
    auto* value = velk::from_addr<int16_t>(r->value);
    if (message == 121 && b != nullptr) {
        int16_t& key = *static_cast<int16_t*>(b);
        // A "0" typed first, where the number field may hold no symbol,
        // is the value 0.
        if (key == '0' && value != nullptr) {
            // The number field is asked whether 0 is allowed. Unless it answers 1, the "0" goes on
            // to it as an ordinary key.
            int16_t none = 0, allowed = 0;
            POZ_CALL(kMsgOwnValue, r->inner, &none, &allowed);
            if (allowed == 1) {
                // The number field is told before the value changes under it. The key message that
                // follows carries key 0, so it learns of the change without any real key being
                // typed.
                POZ_CALL(kMsgOwnerSets, r->inner, nullptr, nullptr);
                *value = 0;
                int16_t zero = 0;
                POZ_CALL(int16_t{121}, r->inner, &none, &zero);
                const int32_t answer = POZ_CALL(kMsgKeepValue, r->inner, nullptr, nullptr);
                key = 0;
                refresh_name(*r);
                return answer;
            }
        }
        const int16_t field = r->field, button = static_cast<int16_t>(2000 + field);
        // While the standby table is in use there is no symbol list to choose from, so F2 and the
        // button go on to the number field as ordinary keys.
        if ((key == kF2 || key == button) && r->standby == 0 && value != nullptr) {
            int16_t num = *value;
            const int16_t at = 1000;
            if (SYMBOLWAHL(at, at, num) == 0) {
                POZ_CALL(kMsgOwnerSets, r->inner, nullptr, nullptr);
                *value = num;
                int16_t zero = 0, none = 0;
                POZ_CALL(int16_t{121}, r->inner, &none, &zero);
            }
            key = 0;
            refresh_name(*r);
            return 0;
        }
    }
    const int16_t field = r->field;
    // For messages other than 110 and 121, `b` holds the number of the field meant. If this is
    // field 4, its name field is 5, so a message with 5 goes to the name field and one with 4 to
    // the number field. The null test has to stay in front, since `b` is read further along.
    const bool to_number =
        b == nullptr || message == 121 || message == 110 || *static_cast<int16_t*>(b) == field || r->name_field <= 0;
    const int32_t answer = POZ_CALL(message, to_number ? r->inner : r->name_field, a, b);
    if (message == 110 || message == 121) refresh_name(*r);
    return answer;
}

}  // namespace
}  // namespace cad

int16_t MAF_PSTR(const int16_t& mode, const velk::addr32_t& value, const int16_t& field) {
    using namespace cad;
    const int16_t reserved = 0, flags = 0, window = 0, size = 0;
    const PozHandler h = line_type_field;
    const int16_t object = POZ_NEU(reserved, h, flags, window, size);
    if (object <= 0) return object;
    velk::addr32_t record = 0;
    POZ_ZEIG(object, record);
    auto* r = velk::from_addr<LineTypeField>(record);
    r->mode = mode;
    const int32_t names = STR_TAB(int16_t{1});
    if (names <= 0) {
        POZ_LOE(object);
        return -1;
    }
    // Stored before the inner field is tried, so that deleting the object after a failure also
    // gives back the use of the table.
    r->names = static_cast<int16_t>(names);
    // The number is shown (types 0 to 50): two places, as the symbol field shows five.
    const int16_t display = 2, kind_flags = static_cast<int16_t>(mode & 12);
    const int16_t inner = EDS_TAB(kind_flags, display, value, r->names, velk::to_addr(&kLineTypeLayoutText), field);
    if (inner < 0) {
        POZ_LOE(object);
        return inner;
    }
    r->inner = inner;
    return object;
}

int16_t MAF_SYMB(const int16_t& mode, const velk::addr32_t& value, const int16_t& field) {
    using namespace cad;
    const int16_t reserved = 0, flags = 0, window = 0, size = 0;
    const PozHandler h = symbol_field;
    const int16_t object = POZ_NEU(reserved, h, flags, window, size);
    if (object <= 0) return object;
    velk::addr32_t record = 0;
    POZ_ZEIG(object, record);
    auto* r = velk::from_addr<SymbolField>(record);
    r->value = value, r->field = field, r->mode = mode;
    // Cleared before the first step that can fail, because deleting the object acts on every
    // handle that is not 0.
    r->inner = r->name_field = r->standby = 0;
    r->name = 0;
    int16_t list = 0;
    if (SYM_NUM_MERGE(int16_t{0}, list) < 0 || list <= 0) {
        const int16_t m = 0, length = 42, type = 1, key_length = 2, offset = 0, appendix = 0;
        // With an empty table the number field can still be made. Only this table is noted for
        // deletion; a merged list from SYM_NUM_MERGE is used but not deleted by the field.
        list = STB_NEU(m, "SMERGE", 6, length, type, key_length, offset, appendix);
        r->standby = list > 0 ? list : int16_t{0};
    }
    const auto* v = velk::from_addr<int16_t>(value);
    // Bit 2 is passed on only while the value is 0: mode 14 gives 14 for value 0, but 12 for value
    // 7 or when there is no value.
    const auto kind_flags = static_cast<int16_t>((mode & 12) | ((mode & 2) != 0 && v != nullptr && *v == 0 ? 2 : 0));
    const int16_t display = 5;
    const int16_t inner = EDS_TAB(kind_flags, display, value, list, velk::to_addr(&kSymbolLayoutText), field);
    // A field that cannot be made whole leaves no object behind.
    if (inner < 0) {
        POZ_LOE(object);
        return inner;
    }
    // Must be set before the name part: if the buffer cannot be had, POZ_LOE then deletes the
    // number field as well.
    r->inner = inner;
    if ((mode & 16) != 0) {
        velk::addr32_t name = 0;
        if (HEAP_ALLO(int16_t{40}, name) != 0 || name == 0) {
            POZ_LOE(object);
            return -1;
        }
        std::memset(velk::from_addr<void>(name), ' ', 40);
        // Once in the record, the buffer is freed together with the object.
        r->name = name;
        static velk::addr32_t name_at = 0;
        name_at = name;
        const int16_t unused = 0, plain = 0, options = 0, length = 40, next = static_cast<int16_t>(field + 1);
        // The name field takes the next field number, so a mask using mode bit 16 must leave field
        // + 1 free.
        r->name_field = EDT_TEXT(unused, length, plain, options, name_at, length, next);
        refresh_name(*r);
    }
    return object;
}
