// Date, time, angle and colour fields. The date/time and angle objects own
// one edit field over an edit copy in their record; the program's variable
// is converted into the copy before the field is drawn or entered, and the
// copy is converted back only when the field is left with a changed text
// that reads: an invalid value shows a message and keeps the focus, and the
// variable keeps its value. The colour object routes the messages of its
// four fields to three number fields and a colour button.
#include "velk/datefields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "choice_internal.h"
#include "dialogs_internal.h"
#include "gfxkit/raster.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/angles.h"
#include "velk/buttons.h"
#include "velk/dates.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/msgbox.h"
#include "velk/texts.h"

namespace velk::datefields {
namespace {

using velk::edit::kChangedSinceFocus;
using velk::edit::kFocus;

// Builds compound dialog fields as objects that pass most of their messages on to child objects.
// The MAF functions create an object, then send it a packed definition that its handler copies
// straight behind the record's head, so definition and record must agree byte for byte. Date, time
// and angle share one handler, which converts the value around the forwarded message; the colour
// handler picks a child by field number or by the one entered last. Variables are held by address
// and must stay valid as long as the object is used.
constexpr int16_t kTxtBadEntry = 922;  // "Eingabe # unzulässig!"
constexpr int16_t kTxtBadAngle = 916;  // "Winkelwert unzulässig!"
constexpr int16_t kTxtButtonEnd = 21958;
constexpr int16_t kUnitColour = 0x1003;
constexpr int16_t kDateLength = 8, kAngleLength = 10;
constexpr int16_t kEditOptions = 7, kEditOptionsDisabled = 6;
// A bit in the caller's flags, next to 0x01, that gives the edit field options 6 instead of 7.
constexpr uint16_t kOwnDisabled = 0x0100;

// Decides how the eight bytes of the edit copy are read, as text or as a double, and what flag
// 0x01 means.
enum class Kind { kDate, kAngle };

#pragma pack(push, 2)
// Everything from flags on, 2 + 4 + 8 + 2 + 2 = 18 bytes, arrives as one block from make_value.
// The packing keeps variable directly behind flags; a changed member must be changed in
// make_value's struct as well.
struct ValueRecord {
    screen::PozHeader head;
    uint16_t flags;
    addr32_t variable;
    // Eight characters for a date or time, the bytes of a double for an angle. The edit field
    // holds the address of these bytes, so the record must stay in place while that field exists.
    uint8_t copy[8];
    int16_t field;
    // Handle of the edit field. While it is 0 or negative there is no child, and messages meant
    // for it are answered with 0.
    int16_t owned;
};
// Entry i of handles belongs to entry i of fields. The 20 bytes behind the head are sent as one
// block by MAF_RGBCOL.
struct ColourRecord {
    screen::PozHeader head;
    int16_t handles[4];  // red, green, blue, button
    int16_t fields[4];
    int16_t current_field;
    int16_t current;
};
struct ColourButton {
    screen::PozHeader head;
    velk::buttons::ButtonState state;
    addr32_t colours[3];
};
#pragma pack(pop)
static_assert(sizeof(ValueRecord) == 28, "date and angle object layout");
static_assert(sizeof(ColourRecord) == 30, "colour object layout");
static_assert(sizeof(ColourButton) == 32, "colour button layout");
constexpr int16_t kValueDefinition = 18;
constexpr int16_t kButtonDefinition = 22;

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
addr32_t address_in(const void* p) { return p == nullptr ? addr32_t{0} : *static_cast<const addr32_t*>(p); }

// Address 0 stands for a variable that was not given: it reads as 0, and write16 ignores it.
int16_t read16(addr32_t at) { return at == 0 ? int16_t{0} : static_cast<int16_t>(get_le16(from_addr<uint8_t>(at))); }
void write16(addr32_t at, int16_t v) {
    if (at != 0) put_le16(from_addr<uint8_t>(at), static_cast<uint16_t>(v));
}

// ---- date, time and angle ----

bool is_time(const ValueRecord* r) { return (r->flags & 0x01) != 0; }
// The same bit as in is_time, read for angles: when set, the value is converted without the sign
// change of plain_out and plain_in.
bool number_form(const ValueRecord* r) { return (r->flags & 0x01) != 0; }

// A plain angle (not a direction) in the current unit and back: the size
// of the angle scaled to the unit, counter-clockwise positive.
bool clockwise_unit() {
    const int16_t u = WNK_GETEINH();
    return u == 1 || u == 2 || u == 4;
}
// Turns the sign before converting, and plain_in turns it after, so the two undo each other: in a
// clockwise unit 0.5 goes to WNK_AUSR as -0.5, and -0.5 from WNK_EINR comes back as 0.5. The unit
// is asked for on each call, so it must not change between filling the copy and reading it back.
double plain_out(double a) {
    const double v = clockwise_unit() ? -a : a;
    return WNK_AUSR(v);
}
double plain_in(double v) {
    const double a = WNK_EINR(v);
    return clockwise_unit() ? -a : a;
}

void to_copy(ValueRecord* r, Kind kind) {
    if (r->variable == 0) return;
    if (kind == Kind::kDate) {
        char text[kDateLength];
        std::memset(text, ' ', sizeof text);
        const int16_t packed = read16(r->variable);
        // A stored 0 means no date or time and is shown as blanks.
        if (packed != 0) {
            if (is_time(r))
                ZEITI(text, kDateLength, packed);
            else
                DATUMI(text, kDateLength, packed);
        }
        std::memcpy(r->copy, text, sizeof text);
        return;
    }
    double a = 0;
    // Copied bytewise, because the address need not be aligned for a double.
    std::memcpy(&a, from_addr<void>(r->variable), sizeof a);
    const double v = number_form(r) ? WNK_AUSR(a) : plain_out(a);
    std::memcpy(r->copy, &v, sizeof v);
}

// Converts the edit copy back; false (after the message) when it is invalid.
bool from_copy(ValueRecord* r, Kind kind) {
    // With no variable there is nothing to store, so leaving the field is allowed.
    if (r->variable == 0) return true;
    if (kind == Kind::kDate) {
        const char* text = reinterpret_cast<const char*>(r->copy);
        const int16_t packed = is_time(r) ? IZEIT(text, kDateLength) : IDATUM(text, kDateLength);
        // 0 is taken as the sign of unreadable text. The copy is not touched, so the user can go
        // on correcting what was typed.
        if (packed == 0) {
            const int16_t kind_info = 0, position = 0, help = 0, object = 0, length = kDateLength;
            MLD_ALLG(kind_info, position, kTxtBadEntry, text, kDateLength, length, help, object);
            return false;
        }
        write16(r->variable, packed);
        return true;
    }
    double v = 0;
    std::memcpy(&v, r->copy, sizeof v);
    // The finite test comes first, so WNK_TEST does not get a NaN or an infinity.
    if (!std::isfinite(v) || WNK_TEST(v) != 0) {
        dialogs::message_box(0, 4000, kTxtBadAngle, 0);
        return false;
    }
    const double a = number_form(r) ? WNK_EINR(v) : plain_in(v);
    std::memcpy(from_addr<void>(r->variable), &a, sizeof a);
    return true;
}

// Asks the edit field for its place and length and writes the unit behind it with one blank
// between: a field of length 10 at column 20 covers 20 to 29, and the unit starts at 31.
void show_unit(ValueRecord* r) {
    int16_t position[2] = {0, 0};
    const int16_t length = dialogs::send_address(152, r->owned, position, r->field);
    char name[8];
    WNK_EINH(name, sizeof name);
    // Zero bytes become blanks because all eight characters are written, which also covers a
    // longer name shown before.
    std::replace(name, name + sizeof name, '\0', ' ');
    const int16_t colour = kUnitColour;
    BTEXTF(position[0], static_cast<int16_t>(position[1] + length + 1), colour, name, sizeof name);
}

// The field is given the address of the copy, not of the variable, so typing cannot reach the
// variable before from_copy accepts it.
int16_t create_owned(ValueRecord* r, Kind kind) {
    const int16_t options = (r->flags & kOwnDisabled) != 0 ? kEditOptionsDisabled : kEditOptions;
    const addr32_t copy = to_addr(r->copy);
    if (kind == Kind::kDate) {
        const int16_t zero = 0, length = kDateLength, format = 0;
        return EDT_TEXT(zero, length, format, options, copy, length, r->field);
    }
    const int16_t flags = 0, display = kAngleLength, size = 8;
    const int16_t decimals = PRFLAG(int16_t{2}) != 0 ? int16_t{5} : int16_t{4};
    return EDT_REAL(flags, display, decimals, options, copy, size, r->field);
}

// The first switch handles the object's own life and works without an edit field; the second one
// runs only when the field exists.
int32_t value_handler(Kind kind, const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<ValueRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: r->owned = 0; return 0;
        case screen::kPozMsgSize: return sizeof(ValueRecord);
        case screen::kPozMsgDeleted:
            if (r->owned > 0) POZ_LOE(r->owned);
            r->owned = 0;
            return 0;
        case velk::msg::kFldDefine: {
            const addr32_t at = address_in(a);
            // Overwrites the record from flags to owned, so the edit field has to be created
            // afterwards: create_owned needs the new flags and field, and its handle would be lost
            // under the copied 0.
            if (at != 0) std::memcpy(&r->flags, from_addr<void>(at), kValueDefinition);
            r->owned = create_owned(r, kind);
            return r->owned > 0 ? 0 : r->owned;
        }
        default: break;
    }
    if (r->owned <= 0) return 0;
    switch (message) {
        case velk::msg::kFldBind:
        case velk::msg::kFldButtons: {
            // Sends the object's own field number in place of b, from a local variable so that the
            // record cannot be changed through the pointer.
            int16_t field = r->field;
            return POZ_CALL(message, r->owned, a, &field);
        }
        case velk::msg::kFldReload:
        case velk::msg::kFldShowAt:
        case velk::msg::kFldEnter:
        case velk::msg::kFldReedit:
        case velk::msg::kFldCopy: {
            // Refilled before the edit field acts, so it works with the variable's present value.
            // Text in the copy that was not converted back is overwritten.
            to_copy(r, kind);
            const int32_t answer = POZ_CALL(message, r->owned, a, b);
            if (message == velk::msg::kFldReload && kind == Kind::kAngle) show_unit(r);
            return answer;
        }
        case velk::msg::kFldLeave: {
            int32_t answer = POZ_CALL(message, r->owned, a, b);
            // Converts only when the edit field has given up the focus and its text was changed.
            // An untouched value is not written back, so passing through the field cannot alter it
            // by rounding. A refused value puts the focus bit into the answer, which tells the
            // caller to stay.
            if ((answer & kFocus) == 0 && (answer & kChangedSinceFocus) != 0 && !from_copy(r, kind)) answer |= kFocus;
            return answer;
        }
        default: return POZ_CALL(message, r->owned, a, b);
    }
}

int32_t date_handler(const int16_t& m, void* r, void* a, void* b) { return value_handler(Kind::kDate, m, r, a, b); }
int32_t angle_handler(const int16_t& m, void* r, void* a, void* b) { return value_handler(Kind::kAngle, m, r, a, b); }

// Creates in two steps, object first and definition second. If the definition fails, the object is
// deleted again and the negative status takes the place of the handle.
int16_t make_value(PozHandler handler, int16_t flags, addr32_t variable, int16_t field) {
    const int16_t reserved = 0, obj_flags = 2, window = 0, size = 0;
    const int16_t handle = POZ_NEU(reserved, handler, obj_flags, window, size);
    if (handle < 0) return handle;
    struct {
        uint16_t flags;
        addr32_t variable;
        uint8_t copy[8];
        int16_t field;
        int16_t owned;
    } __attribute__((packed)) d{static_cast<uint16_t>(flags), variable, {}, field, 0};
    static_assert(sizeof d == kValueDefinition, "date and angle definition");
    const int16_t st = dialogs::send_address(200, handle, &d, kValueDefinition);
    if (st < 0) {
        POZ_LOE(handle);
        return st;
    }
    return handle;
}

// ---- colour ----

int32_t button_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<ColourButton*>(record);
    int32_t answer = 0;
    if (message == screen::kPozMsgSize) return sizeof(ColourButton);
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgDeleted) return 0;
    if (message == velk::msg::kFldDefine) {
        const addr32_t at = address_in(a);
        // 22 bytes: the button state of 10, then three addresses of 4.
        if (at != 0) std::memcpy(&r->state, from_addr<void>(at), kButtonDefinition);
    } else if (message == velk::msg::kFldKey && arg16(b) == static_cast<int16_t>(r->state.key)) {
        // The colour dialog works on local values, and the variables are written only when it
        // answers 1; any other answer leaves all three as they were.
        int16_t rgb[3] = {read16(r->colours[0]), read16(r->colours[1]), read16(r->colours[2])};
        if (GFXKIT_RGBCOL(int16_t{0}, rgb[0], rgb[1], rgb[2]) == 1)
            for (int i = 0; i < 3; ++i) write16(r->colours[i], rgb[i]);
        answer = 1;
    } else {
        answer = MSK_BUTTON(message, r->state, a);
    }
    dialogs::protocol_value(kTxtButtonEnd, answer);
    return answer;
}

int colour_index(const ColourRecord* r, int16_t field) {
    for (int i = 0; i < 4; ++i)
        if (r->fields[i] == field) return i;
    return -1;
}

int32_t colour_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<ColourRecord*>(record);
    switch (message) {
        case screen::kPozMsgSize: return sizeof(ColourRecord);
        case screen::kPozMsgCreated:
        case screen::kPozMsgDeleted: return 0;
        case velk::msg::kFldDefine: {
            const addr32_t at = address_in(a);
            // Also sets current to 0, so keys other than the button's are answered with 0 until a
            // field has been entered.
            if (at != 0) std::memcpy(r->handles, from_addr<void>(at), sizeof(ColourRecord) - sizeof(screen::PozHeader));
            return 0;
        }
        case velk::msg::kFldHotKey: return POZ_CALL(message, r->handles[3], a, b);
        case velk::msg::kFldKey: {
            // The button's hot key goes to the button even while a number field is current; other
            // keys go to the child entered last.
            const int16_t key = arg16(b);
            const bool button =
                key == dialogs::send(velk::msg::kFldHotKey, r->handles[3]) || r->current == r->handles[3];
            const int16_t target = button ? r->handles[3] : r->current;
            if (target <= 0) return 0;
            const int32_t answer = POZ_CALL(message, target, a, b);
            if (button)
                for (int i = 0; i < 3; ++i) dialogs::send(velk::msg::kFldReload, r->handles[i], 0, r->fields[i]);
            return answer;
        }
        default: break;
    }
    // The remaining messages carry a field number in b; a number that is not one of the four is
    // answered with 0.
    const int i = colour_index(r, arg16(b));
    if (i < 0) return 0;
    // Remembered because a key message carries the key in b and so cannot name its field.
    if (message == velk::msg::kFldEnter) r->current_field = r->fields[i], r->current = r->handles[i];
    return POZ_CALL(message, r->handles[i], a, b);
}

}  // namespace
}  // namespace velk::datefields

using namespace velk::datefields;
using velk::addr32_t;

int16_t MAF_DAZE(const int16_t& flags, const addr32_t& variable, const int16_t& field) {
    return make_value(date_handler, flags, variable, field);
}

int16_t MAF_WINK(const int16_t& flags, const addr32_t& variable, const int16_t& field) {
    return make_value(angle_handler, flags, variable, field);
}

int16_t MAF_RGBCOL(const int16_t& disabled, const addr32_t& red, const addr32_t& green, const addr32_t& blue,
                   const int16_t& button_text, const int16_t& first) {
    const int16_t options = disabled != 0 ? int16_t{0x0004} : int16_t{velk::edit::kEnabled | 0x0004};
    const addr32_t colours[3] = {red, green, blue};
    ColourRecord d{};
    for (int16_t i = 0; i < 3; ++i) {
        // Takes consecutive field numbers: first = 10 gives red 10, green 11, blue 12 and the
        // button 13.
        const int16_t field = static_cast<int16_t>(first + i), zero = 0, display = 3, size = 2;
        d.handles[i] = EDT_INT(zero, display, options, colours[i], size, field);
        d.fields[i] = field;
    }
    const int16_t reserved = 0, obj_flags = 2, window = 0, size = 0;
    const PozHandler bh = button_handler;
    d.handles[3] = POZ_NEU(reserved, bh, obj_flags, window, size);
    d.fields[3] = static_cast<int16_t>(first + 3);
    struct {
        velk::buttons::ButtonState state;
        addr32_t colours[3];
    } __attribute__((packed)) b{};
    // A button_text of 0 selects the default text. With button field 13 the second value is 9013.
    b.state = {static_cast<uint16_t>(button_text != 0 ? button_text : kColourButtonText),
               static_cast<uint16_t>(9000 + d.fields[3]), static_cast<uint16_t>(d.fields[3]), 0, 0};
    for (int i = 0; i < 3; ++i) b.colours[i] = colours[i];
    static_assert(sizeof b == kButtonDefinition, "colour button definition");
    velk::dialogs::send_address(200, d.handles[3], &b, kButtonDefinition);
    const PozHandler ch = colour_handler;
    const int16_t handle = POZ_NEU(reserved, ch, obj_flags, window, size);
    if (handle < 0) return handle;
    // Sent last, since the block contains the handles of the four children.
    velk::dialogs::send_address(200, handle, d.handles, static_cast<int16_t>(sizeof d - sizeof d.head));
    return handle;
}
