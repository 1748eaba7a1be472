// Flag fields (one bit of a variable shown as "*" or a blank), switch groups
// (a switch field that enables or greys its dependents by the value of its
// variable) and enable conditions (a field enabled only while watched
// variables meet their comparisons). A flag field writes its variable only
// when it is left; every list of a group stays within its maximum.
#include "velk/flags.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs_internal.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/messages.h"
#include "velk/texts.h"

namespace velk::flags {
namespace {

using velk::edit::kChanged;
using velk::edit::kChangedSinceFocus;
using velk::edit::kEnabled;
using velk::edit::kFocus;
using velk::edit::kSelectAll;

constexpr uint16_t kNoTextCursor = 0x0040;
// When default_address holds this value, kFldDefault writes zero into the variable instead of
// copying from an address. A plain 0 there means no default at all.
constexpr addr32_t kClearDefault = 0xFFFFFFFFu;
constexpr int16_t kTxtTooManyConditions = 21957;  // "*** Zu viele Beobachtungswerte angelegt:"
// Negative, so that it cannot be mistaken for the positive count which a successful kMsgAdd of the
// group returns.
constexpr int16_t kListFull = -10001;
// Messages of the switch group and the enable condition: the definition
// (the group's block, the condition's wrapped field), one more dependent
// field or condition, one dependent evaluated, and one that does nothing.
constexpr int16_t kMsgDefine = 10000, kMsgAdd = 10001, kMsgEvaluate = 10002, kMsgNothing = 10099;

#pragma pack(push, 2)
// kFldDefine copies everything from field onwards as one block, so the member order is also the
// format that EDF_FLAG sends. The 2-byte packing matters: default_address lies at offset 22, where
// default alignment would insert padding.
struct FlagRecord {
    screen::PozHeader head;
    int16_t field;
    int16_t row, column;
    addr32_t variable;
    int16_t size;
    addr32_t default_address;
    int16_t unused;
    uint16_t state;
    int16_t bit;
    // The value being edited. Keys change this copy and not the variable, so it can differ from
    // the variable until the field is left, reloaded or entered again.
    uint32_t working;
    // Filled by kFldSave and written back by kFldRestore; it is independent of working.
    uint32_t saved;
    int16_t help[2];
};
struct GroupDefinition {
    int16_t trigger;
    int16_t switch_field;
    addr32_t variable;
    int16_t on_value;
    int16_t length;
};
// Both numbers are needed to reach a dependent: messages go to the handle, and the field number
// travels with them as the second argument.
struct Dependent {
    int16_t handle;
    int16_t field;
};
// The list lies directly behind the record in the same block. kPozMsgSize therefore has to include
// it, and dependents() finds the first entry at r + 1.
struct GroupRecord {
    screen::PozHeader head;
    GroupDefinition d;
    int16_t maximum;
    int16_t count;
    // Dependent[maximum]
};
struct ConditionRecord {
    screen::PozHeader head;
    int16_t field;
    int16_t wrapped;
    int16_t maximum;
    int16_t count;
    // Condition[maximum]
};
#pragma pack(pop)
static_assert(sizeof(FlagRecord) == 44, "flag field record layout");
static_assert(sizeof(GroupDefinition) == 12, "switch group definition layout");
static_assert(sizeof(GroupRecord) == 26, "switch group record layout");
static_assert(sizeof(ConditionRecord) == 18, "enable condition record layout");
// 44 bytes less the 10 of the header leave 34, the span from field to the end of help. It is both
// the length EDF_FLAG sends and the upper limit for the copy in kFldDefine.
constexpr int32_t kFlagDefinition = sizeof(FlagRecord) - static_cast<int32_t>(sizeof(screen::PozHeader));

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
// The message argument points to a variable holding the address, not to the data itself. Callers
// test the result for 0 before they use it.
addr32_t address_in(const void* p) { return p == nullptr ? addr32_t{0} : *static_cast<const addr32_t*>(p); }

// A variable of 1 to 4 bytes read into a zeroed 32-bit value.
uint32_t read_value(addr32_t at, int length) {
    // The bytes are copied to the start of v, its low end on a little-endian machine, and the rest
    // stays zero. A 1-byte variable holding 0xFF thus reads as 255, not as -1.
    uint32_t v = 0;
    if (at != 0) std::memcpy(&v, from_addr<void>(at), static_cast<size_t>(std::clamp(length, 0, 4)));
    return v;
}
void write_value(addr32_t at, int length, uint32_t v) {
    if (at != 0) std::memcpy(from_addr<void>(at), &v, static_cast<size_t>(std::clamp(length, 0, 4)));
}
uint32_t low_bytes(int32_t v, int length) {
    const int n = std::clamp(length, 0, 4);
    // Cuts a signed value to the form read_value() delivers: -1 with length 2 becomes 0xFFFF.
    // Length 4 takes its own branch because shifting a 32-bit value by 32 is undefined.
    return n >= 4 ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v) & ((uint32_t{1} << (8 * n)) - 1);
}

// ---- flag field ----

uint32_t mask_of(const FlagRecord* r) { return r->bit >= 0 && r->bit < 32 ? uint32_t{1} << r->bit : 0; }
// A bit number outside 0 to 31 gives an empty mask; the mark is then a blank and switch_to()
// leaves the value as it is.
char mark(const FlagRecord* r) { return (r->working & mask_of(r)) != 0 ? '*' : ' '; }

// The mark is a single character without a terminator, so its length 1 is passed along. The cursor
// is placed only with the focus; otherwise redrawing some other field would pull it away from the
// one being edited.
void show(FlagRecord* r) {
    const char m = mark(r);
    MSK_TEXT(r->row, r->column, static_cast<int16_t>(r->state), int16_t{1}, int16_t{1}, int16_t{0}, int16_t{0}, &m, 1);
    if ((r->state & kFocus) != 0) CURSOR(r->row, r->column);
}

void switch_to(FlagRecord* r, bool set) {
    r->working = set ? r->working | mask_of(r) : r->working & ~mask_of(r);
    // kFldEnter and F9 take back kChangedSinceFocus, whereas kChanged stays set until a new
    // definition replaces the state.
    r->state |= kChangedSinceFocus | kChanged;
}

// Works on the caller's key: a consumed key is set to 0, any other is left for the caller to
// handle. The field is redrawn in both cases.
int32_t flag_keys(FlagRecord* r, int16_t& k) {
    bool consumed = true;
    // Besides blank and asterisk, the code 1000 plus the field number toggles the bit, for example
    // 1012 for field 12.
    if (k == ' ' || k == '*' || k == 1000 + r->field) {
        switch_to(r, (r->working & mask_of(r)) == 0);
    } else if (k == screen::kKeyInsert || k == screen::kKeyDelete) {
        switch_to(r, k == screen::kKeyInsert);
    } else if (k == screen::kKeyF9) {
        // Drops the edit by fetching the variable again, which still has its old contents because
        // keys never write to it.
        r->working = read_value(r->variable, r->size);
        r->state &= static_cast<uint16_t>(~kChangedSinceFocus);
    } else if (k == screen::kKeyHelp) {
        if (r->help[0] > 0)
            dialogs::show_help(r->help[0], r->help[1]);
        else
            consumed = false;
    } else if (!(k == 0 || k == 21 || (k >= 32 && k <= 255))) {
        // Other printable characters were swallowed without effect by the test above; only keys
        // outside that range, and help without a help number, pass through.
        consumed = false;
    }
    if (consumed) k = 0;
    show(r);
    return r->state;
}

int32_t flag_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<FlagRecord*>(record);
    const int16_t kind = 0;
    switch (message) {
        case screen::kPozMsgCreated:
        case screen::kPozMsgDeleted: return 0;
        case screen::kPozMsgSize: return sizeof(FlagRecord);
        case velk::msg::kFldPosition: {
            const addr32_t at = address_in(a);
            if (at != 0) r->row = from_addr<int16_t>(at)[0], r->column = from_addr<int16_t>(at)[1];
            return 0;
        }
        case velk::msg::kFldHelp: {
            const addr32_t at = address_in(a);
            if (at != 0) std::memcpy(r->help, from_addr<void>(at), sizeof r->help);
            return 0;
        }
        case velk::msg::kFldEnable:
        case velk::msg::kFldDisable: {
            if (message == velk::msg::kFldEnable)
                r->state |= kEnabled;
            else
                r->state &= static_cast<uint16_t>(~kEnabled);
            const int16_t own = r->head.handle, field = r->field;
            MSK_SCHALT(message, kind, own, field);
            show(r);
            return 0;
        }
        case velk::msg::kFldBind: {
            // The number given at binding replaces the one from the definition, and later messages
            // report this one.
            r->field = arg16(b);
            const int16_t own = r->head.handle, field = r->field;
            MSK_SCHALT(message, kind, own, field);
            if ((r->state & kEnabled) == 0) MSK_SCHALT(int16_t{107}, kind, own, field);
            return r->state;
        }
        case velk::msg::kFldButtons: {
            const int16_t own = r->head.handle, field = r->field;
            MSK_SCHALT(message, kind, own, field);
            return 0;
        }
        case velk::msg::kFldReload:
            // An edit not yet written is lost here, since the working copy is overwritten.
            r->working = read_value(r->variable, r->size);
            show(r);
            return 0;
        case velk::msg::kFldShowAt: {
            const addr32_t at = address_in(a);
            // Draws the working copy at a position given by the caller and leaves the field's own
            // row and column alone; kFldCopy, by contrast, reads the variable.
            const char m = mark(r);
            if (at != 0) BTEXT(from_addr<int16_t>(at)[0], from_addr<int16_t>(at)[1], &m, 1);
            return 0;
        }
        case velk::msg::kFldEnter:
            // The copy must start from the current contents, because leaving writes back the whole
            // variable and not just one bit. Fields for different bits of one variable would
            // otherwise undo each other's changes.
            r->working = read_value(r->variable, r->size);
            r->state = static_cast<uint16_t>((r->state & ~kChangedSinceFocus) | kNoTextCursor | kFocus | kSelectAll);
            show(r);
            return r->state;
        case velk::msg::kFldKey: {
            // Without a key argument a local 0 stands in, and flag_keys() then merely redraws.
            int16_t local = 0;
            int16_t& k = b != nullptr ? *static_cast<int16_t*>(b) : local;
            return flag_keys(r, k);
        }
        case velk::msg::kFldLeave:
            write_value(r->variable, r->size, r->working);
            r->state &= static_cast<uint16_t>(~kFocus);
            show(r);
            return r->state;
        // Gives up the focus without writing. The working copy keeps the edit until the next
        // reload or entry.
        case velk::msg::kFldCancel: r->state &= static_cast<uint16_t>(~kFocus); return r->state;
        // Default and restore write straight to the variable and do not touch the working copy, so
        // the screen follows only after kFldReload or kFldEnter.
        case velk::msg::kFldDefault:
            if (r->default_address == kClearDefault)
                write_value(r->variable, r->size, 0);
            else if (r->default_address != 0)
                write_value(r->variable, r->size, read_value(r->default_address, r->size));
            return 0;
        case velk::msg::kFldSave: r->saved = read_value(r->variable, r->size); return 0;
        case velk::msg::kFldRestore: write_value(r->variable, r->size, r->saved); return 0;
        case velk::msg::kFldState: return r->state;
        case velk::msg::kFldWhere: {
            const addr32_t at = address_in(a);
            if (at != 0) from_addr<int16_t>(at)[0] = r->row, from_addr<int16_t>(at)[1] = r->column;
            return 1;
        }
        case velk::msg::kFldWidth: return 1;
        case velk::msg::kFldCopy: {
            // The cell of a table shows the variable as it stands.
            const addr32_t at = address_in(a);
            if (at != 0) *from_addr<char>(at) = (read_value(r->variable, r->size) & mask_of(r)) != 0 ? '*' : ' ';
            return 1;
        }
        case velk::msg::kFldDefine: {
            const addr32_t at = address_in(a);
            const int32_t n = std::clamp<int32_t>(arg16(b), 0, kFlagDefinition);
            if (at != 0) std::memcpy(&r->field, from_addr<void>(at), static_cast<size_t>(n));
            // The copied block covers these members too, so they have to be cleared after the
            // copy. A default address comes later through kFldDefaultAt.
            r->default_address = 0;
            r->working = r->saved = 0;
            return 0;
        }
        case velk::msg::kFldDefaultAt: r->default_address = address_in(a); return 0;
        default: return 0;
    }
}

// ---- switch group ----

Dependent* dependents(GroupRecord* r) { return reinterpret_cast<Dependent*>(r + 1); }

void evaluate(GroupRecord* r, int i) {
    // Positions count from 1, matching the count kMsgAdd returns for a new entry; anything outside
    // the list is ignored.
    if (i < 1 || i > r->count) return;
    const Dependent dep = dependents(r)[i - 1];
    // Both sides are cut to the same length, so an on_value of -1 matches a 1-byte variable
    // holding 255.
    const bool on = read_value(r->d.variable, r->d.length) == low_bytes(r->d.on_value, r->d.length);
    dialogs::send(on ? int16_t{106} : int16_t{107}, dep.handle, 0, dep.field);
    dialogs::send(velk::msg::kFldReload, dep.handle, 0, dep.field);
}

int32_t group_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<GroupRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: {
            const auto maximum = static_cast<int16_t>(std::abs(arg16(b)));
            // Clears the definition, maximum and count, hence maximum is set afterwards. The list
            // itself is not cleared; count 0 keeps it from being read.
            std::memset(&r->d, 0, sizeof(GroupRecord) - sizeof(screen::PozHeader));
            r->maximum = maximum;
            return 0;
        }
        // MSK_TOGV hands over the maximum negated and the sign is dropped here: -5 gives 26 + 20 =
        // 46 bytes.
        case screen::kPozMsgSize: return 26 + 4 * std::abs(static_cast<int32_t>(arg16(b)));
        case screen::kPozMsgDeleted:
            // The group takes its switch field with it when deleted, but not its dependents.
            if (r->d.switch_field > 0) POZ_LOE(r->d.switch_field);
            r->d.switch_field = 0;
            return 0;
        case kMsgDefine: {
            const addr32_t at = address_in(a);
            if (at != 0) std::memcpy(&r->d, from_addr<void>(at), sizeof r->d);
            return 0;
        }
        case kMsgAdd:
            if (r->count >= r->maximum) return kListFull;
            dependents(r)[r->count] = Dependent{arg16(a), arg16(b)};
            ++r->count;
            return r->count;
        case kMsgEvaluate: evaluate(r, arg16(b)); return 0;
        case kMsgNothing: return 0;
        default: {
            // The switch field has to handle the message first, as it may write the very variable
            // that evaluate() reads next.
            const int32_t answer = r->d.switch_field > 0 ? POZ_CALL(message, r->d.switch_field, a, b) : 0;
            if ((message == velk::msg::kFldBind || message >= 128) && arg16(b) == r->d.trigger)
                for (int i = 1; i <= r->count; ++i) evaluate(r, i);
            return answer;
        }
    }
}

// ---- enable condition ----

Condition* conditions(ConditionRecord* r) { return reinterpret_cast<Condition*>(r + 1); }

bool holds(const Condition& c) {
    // With 64 bits on both sides, a 4-byte value such as 0x80000000 compares as 2147483648 and not
    // as a negative number.
    const auto watched = static_cast<int64_t>(read_value(c.variable, c.length));
    const int64_t value = c.value;
    switch (c.comparison) {
        case 0: return watched < value;
        case 1: return watched <= value;
        case 2: return watched == value;
        case 3: return watched >= value;
        case 4: return watched > value;
        case 5: return watched != value;
        // An unknown comparison counts as met and so never disables the field.
        default: return true;
    }
}

int32_t condition_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<ConditionRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: {
            const auto maximum = static_cast<int16_t>(std::abs(arg16(b)));
            r->field = r->wrapped = r->count = 0;
            r->maximum = maximum;
            return 0;
        }
        // The 12 bytes for each condition must agree with sizeof(Condition), which kMsgAdd uses
        // for copying.
        case screen::kPozMsgSize: return 18 + 12 * std::abs(static_cast<int32_t>(arg16(b)));
        case screen::kPozMsgDeleted:
            if (r->wrapped > 0) POZ_LOE(r->wrapped);
            r->wrapped = 0;
            return 0;
        case kMsgDefine:
            r->wrapped = arg16(a);
            r->field = arg16(b);
            return 0;
        case kMsgAdd: {
            const addr32_t at = address_in(a);
            if (r->count >= r->maximum) {
                // Unlike the group, a full list is reported to the user and the log call, and the
                // answer is 0.
                BEEP();
                dialogs::protocol_value(kTxtTooManyConditions, r->maximum);
                return 0;
            }
            if (at != 0) std::memcpy(&conditions(r)[r->count], from_addr<void>(at), sizeof(Condition));
            ++r->count;
            return r->count;
        }
        default:
            if ((message == velk::msg::kFldBind || message == velk::msg::kFldChanged) && arg16(b) == r->field &&
                r->wrapped > 0) {
                // All conditions must hold, and the first that fails ends the loop. An empty list
                // leaves the field enabled.
                bool all = true;
                for (int i = 0; i < r->count && all; ++i) all = holds(conditions(r)[i]);
                dialogs::send(all ? int16_t{106} : int16_t{107}, r->wrapped, 0, r->field);
                dialogs::send(velk::msg::kFldReload, r->wrapped, 0, r->field);
            }
            // The wrapped field gets the message itself only after it has been enabled or
            // disabled, the reverse of the order in a group.
            return r->wrapped > 0 ? POZ_CALL(message, r->wrapped, a, b) : 0;
    }
}

int16_t create(PozHandler handler, int16_t size) {
    const int16_t reserved = 0, flags = 2, window = 0;
    return POZ_NEU(reserved, handler, flags, window, size);
}

}  // namespace
}  // namespace velk::flags

using namespace velk::flags;
using velk::addr32_t;

int16_t EDF_FLAG(const int16_t&, const int16_t& options, const addr32_t& variable, const int16_t& size,
                 const int16_t& bit, const int16_t& field) {
    if (size != 1 && size != 2 && size != 4) return -1;
    const int16_t handle = create(flag_handler, 0);
    if (handle < 0) return handle;
    FlagRecord d{};
    d.field = field;
    d.variable = variable;
    d.size = size;
    // Only the enable bit is taken from the options, so a new field cannot start with focus or
    // change marks.
    d.state = static_cast<uint16_t>(options & velk::edit::kEnabled);
    d.bit = bit;
    velk::dialogs::send_address(200, handle, &d.field, static_cast<int16_t>(kFlagDefinition));
    // The definition clears the copies; the state comes with it.
    return handle;
}

int16_t MSK_TOGV(const int16_t& mode, const int16_t& switch_field, const addr32_t& variable, const int16_t& length,
                 const int16_t& on_value, const int16_t& maximum, const int16_t& trigger) {
    if (mode != 0) return static_cast<int16_t>(-mode);
    const int16_t m = std::max<int16_t>(maximum, 0);
    // A maximum below zero was raised to 0, which makes a group without room: each MSK_TOGVFLD on
    // it then returns kListFull.
    const int16_t handle = create(group_handler, static_cast<int16_t>(-m));
    if (handle < 0) return handle;
    GroupDefinition d{trigger, switch_field, variable, on_value, length};
    // The definition is a local variable, which suffices because the handler copies it while the
    // message is being processed.
    velk::dialogs::send_address(kMsgDefine, handle, &d, m);
    return handle;
}

int16_t MSK_TOGVFLD(const int16_t& mode, const int16_t& group, const int16_t& field, const int16_t& handle) {
    if (mode != 0) return static_cast<int16_t>(-mode);
    return velk::dialogs::send(kMsgAdd, group, handle, field);
}

int16_t MSK_TOGE(const int16_t& mode, const int16_t& wrapped, const int16_t& field, const int16_t& maximum) {
    if (mode != 0) return -2;
    const int16_t m = std::max<int16_t>(maximum, 0);
    const int16_t handle = create(condition_handler, static_cast<int16_t>(-m));
    if (handle < 0) return handle;
    velk::dialogs::send(kMsgDefine, handle, wrapped, field);
    return handle;
}

int16_t MSK_TOGEFLD(const int16_t& comparison, const int16_t& handle, const addr32_t& variable, const int16_t& length,
                    const int16_t&, const int16_t& value) {
    Condition c{variable, 0, value, static_cast<uint16_t>(comparison), static_cast<uint16_t>(length)};
    return velk::dialogs::send_address(kMsgAdd, handle, &c);
}
