// Field objects of the area masks: name fields with their check and their
// list of names, the target comparison, the signed area, target area and
// reference point with the preview circle, and the two buttons; the
// description mask, the list of partial areas and the name pick.
#include <cmath>
#include <cstring>

#include "alnbase/kondis.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "internal.h"
#include "logic.h"
#include "ptmgr/coordfield.h"
#include "screen/window.h"
#include "textnumbers.h"
#include "ui.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/ptext_screen.h"
#include "velk/valueedit.h"

using namespace flaeche;
using namespace flaeche::ui;

namespace {

// name_handler opens the list of names on kKeyF2 or on kKeyList plus the field number, so field 7
// also answers to key 2007.
constexpr int16_t kKeyF2 = 273, kKeyList = 2000;
// Bit in the answer to kFldLeave that keeps the input in the field. name_handler passes on the one
// set by the inner field and adds its own when name_check finds a problem.
constexpr int32_t kRefuse = 0x80;

#pragma pack(push, 2)
struct NameDef {
    // Bit 1: the name is already in the table and its own entry is looked up at creation. Bit 2:
    // the list of names is offered. Valid values are 0 to 3.
    int16_t mode;
    velk::addr32_t name;
    // `own` is the table entry holding the name at creation, 0 without mode bit 1. `text` is the
    // handle of the inner text field, which belongs to this object and is deleted with it.
    int16_t kind, table, own, text, field;
};
struct NameRecord {
    screen::PozHeader head;
    NameDef def;
};
struct SollIstDef {
    int16_t mode;
    // Addresses of the caller's variables. The handler reads and writes through them as long as
    // the field exists, so the variables must outlive it.
    velk::addr32_t target, use, computed, difference;
    int16_t kind, real, field;
    // `last` is the target the current difference belongs to; a target that differs from it starts
    // a new comparison. `permitted` is a copy taken at creation, so later changes by the caller
    // have no effect.
    double last, permitted;
};
struct SollIstRecord {
    screen::PozHeader head;
    SollIstDef def;
};
struct VzDef {
    int16_t mode;
    velk::addr32_t value, absolute;
    // `last` is the flag value the sign of the content was last matched to. With `negative` other
    // than 1 a change of the flag leaves the content alone.
    int16_t real, field, last, negative;
};
struct VzRecord {
    screen::PozHeader head;
    VzDef def;
};
struct KoorDef {
    int16_t mode;
    velk::addr32_t target, easting, northing, link;
    // `circle1` and `circle2` are construction entries this object removes, 0 for none. `active`
    // is the inner object entered last; key messages go there because they carry a key instead of
    // a field number.
    int16_t kind, circle1, circle2, active, real, coord, field;
    double last_target, last_e, last_n;
};
struct KoorRecord {
    screen::PozHeader head;
    KoorDef def;
};
struct ButtonDef {
    velk::buttons::ButtonState state;  // text, 0, field, greyed, 0
    // `extra` holds the read-only switch of the description button and stays 0 for the
    // partial-area button.
    int16_t mode, extra, kind, key;    // partial areas: key of the table
    velk::addr32_t lines;              // description: the six lines
    // Set once the description mask reports a change and not cleared by the handler, so the button
    // goes on reporting it.
    int16_t changed;
};
struct ButtonRecord {
    screen::PozHeader head;
    ButtonDef def;
};
#pragma pack(pop)
// The two-byte packing gives these sizes: the name definition takes 2 + 4 + 5 * 2 = 16 bytes, and
// with a head of 10 bytes the record has 26. Reordering or widening a member changes what the
// assertions check.
static_assert(sizeof(NameRecord) == 26, "name field record");
static_assert(sizeof(SollIstRecord) == 50, "target comparison record");
static_assert(sizeof(VzRecord) == 28, "signed area record");
static_assert(sizeof(KoorRecord) == 66, "target and point record");

// ---- What every field object of this file answers alike: its size, its
// creation and the definition copied in.

template <typename R>
bool common(int16_t message, R* r, void* a, int32_t& answer) {
    answer = 0;
    if (message == screen::kPozMsgSize) {
        answer = sizeof(R);
        return true;
    }
    // Answered here with 0 and not passed on: the inner handles arrive later, with kFldDefine.
    if (message == screen::kPozMsgCreated) return true;
    if (message == msg::kFldDefine) {
        const velk::addr32_t at = address_in(a);
        // Copies the size of the handler's own definition, whatever size the sender named.
        // make_object must therefore be given the handler and the definition type that belong
        // together.
        if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
        return true;
    }
    return false;
}

// A field object with its definition; the inner objects it drives are
// deleted when it cannot be made.
template <typename Def>
int16_t make_object(PozHandler h, const Def& def, int16_t inner1 = 0, int16_t inner2 = 0) {
    // Returns the handle, or a negative status. From a successful call on, the inner objects
    // belong to the new object, whose handler deletes them on kPozMsgDeleted.
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle <= 0) {
        // No outer object exists to delete the inner ones, so without this they would be left
        // over.
        if (inner1 > 0) POZ_LOE(inner1);
        if (inner2 > 0) POZ_LOE(inner2);
        // Callers test for a negative status, so a handle of 0 is turned into -1, while a status
        // such as -5 is passed on as it is.
        return handle < 0 ? handle : int16_t{-1};
    }
    send_definition(handle, &def, sizeof def);
    return handle;
}

// ---- Name fields.

int16_t name_check(NameRecord* r, bool leaving) {
    // The inner text field knows whether the name was edited; its changed bit goes into
    // name_problem along with the name and the entry that may carry it.
    const int32_t state = send(msg::kFldState, r->def.text, 0, r->def.field);
    const bool changed = (state & velk::msg::kFldAnswerChanged) != 0;
    const char* name = velk::from_addr<char>(r->def.name);
    // An entry that already owns the name is passed along so the check can tell it from a
    // duplicate; 0 means there is no such entry.
    const int16_t own = (r->def.mode & 1) != 0 ? r->def.own : int16_t{0};
    const int16_t problem = name_problem(r->def.table, name, own, changed, leaving);
    if (problem == 0) return 0;
    // This message is the one that is given the name and its length; the others go out by number
    // alone.
    if (problem == 1234)
        message(0, problem, name, static_cast<int16_t>(velk::field_length(name, kNameLen)));
    else
        message(0, problem);
    // Any value but 0 means refused. name_handler returns it as it is for kFldCheck and turns it
    // into kRefuse for kFldLeave.
    return 9;
}

// Takes the template argument of name_handler, not the `kind` stored in the definition.
bool is_areas(int16_t handler_kind) { return handler_kind == 0; }

// Wraps an inner text field: messages not treated here go through to it. The template argument
// decides which pick list opens, so both sorts of name share the rest of the code.
template <int16_t Which>  // 0 areas, 1 partial areas
int32_t name_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<NameRecord*>(record);
    int32_t answer = 0;
    if (common(message, r, a, answer)) return answer;
    switch (message) {
        case screen::kPozMsgDeleted:
            if (r->def.text > 0) POZ_LOE(r->def.text);
            r->def.text = 0;
            return 0;
        case msg::kFldBind:
        case msg::kFldButtons:
            // The list key is offered under three conditions: there is a table, mode bit 2 is set
            // and the table has entries. The inner field gets the message in either case.
            if (r->def.table > 0 && (r->def.mode & 2) != 0 && STB_INFO(r->def.table, int16_t{7}) > 0)
                MSK_SCHALT(message, int16_t{2}, r->head.handle, r->def.field);
            return POZ_CALL(message, r->def.text, a, b);
        case msg::kFldKey: {
            const int16_t key = arg16(b);
            if (key != kKeyF2 && key != kKeyList + r->def.field) return POZ_CALL(message, r->def.text, a, b);
            // Without a list the key is still used up below, so it does not reach the text field
            // as input.
            if (r->def.table > 0 && (r->def.mode & 2) != 0) {
                char* name = velk::from_addr<char>(r->def.name);
                uint8_t probe[kRecLen];
                // STB_SUCH is given a whole record, so the name is put at the front of a blank
                // one. A name that is not found gives entry 0.
                std::memset(probe, ' ', sizeof probe);
                std::memcpy(probe, name, kNameLen);
                int16_t entry = STB_SUCH(r->def.table, velk::to_addr(probe));
                if (entry < 1) entry = 0;
                const int16_t m = 0;
                const int16_t picked = is_areas(Which) ? FLB_FLNAME_WAHL(m, r->def.kind, r->def.table, entry)
                                                       : FLB_TFNAME_WAHL(m, r->def.kind, r->def.table, entry);
                if (picked == 1) {
                    char chosen[kNameLen];
                    const int16_t mode1 = 0;
                    // Read into a buffer of its own first, so a failed read leaves the name in the
                    // field untouched.
                    if (FLB_FLNAME(mode1, r->def.table, entry, chosen, kNameLen) >= 0) {
                        std::memcpy(name, chosen, kNameLen);
                        // The name was changed behind the inner field's back; it has to load the
                        // variable again to show it.
                        send(msg::kFldReload, r->def.text, 0, r->def.field);
                    }
                }
            }
            // The key is answered with the field's state, fetched after the pick so that it covers
            // the new name.
            const int32_t state = send(msg::kFldState, r->def.text, 0, r->def.field);
            // Zeroes the key in the caller's variable, which marks it as used whether or not a
            // name was picked.
            if (b != nullptr) *static_cast<int16_t*>(b) = 0;
            return state;
        }
        case msg::kFldLeave: {
            int32_t answer = POZ_CALL(message, r->def.text, a, b);
            // The name is checked after the inner field has accepted the leave; when that field
            // refuses, the user does not get a second message.
            if ((answer & kRefuse) == 0 && name_check(r, true) != 0) answer |= kRefuse;
            return answer;
        }
        case msg::kFldCheck: return name_check(r, false);
        default: return POZ_CALL(message, r->def.text, a, b);
    }
}

// Creates the inner text field and the object around it. Returns a handle, or a negative status
// when an argument is wrong, an own entry is missing or an object cannot be made.
template <int16_t Which>
int16_t make_name(int16_t mode, int16_t kind, int16_t table, velk::addr32_t name, int16_t field) {
    if (bad_kind(kind) || mode < 0 || mode > 3 || name == 0) return -1;
    NameDef def{};
    def.mode = mode;
    def.name = name;
    def.kind = kind;
    def.table = table;
    def.field = field;
    if ((mode & 1) != 0) {
        if (table < 1) return -1;
        uint8_t probe[kRecLen];
        std::memset(probe, ' ', sizeof probe);
        std::memcpy(probe, velk::from_addr<void>(name), kNameLen);
        // With mode bit 1 the name must be in the table at this moment; otherwise no field is
        // made. The entry is not looked up again later, so the table must not be reordered while
        // the field exists.
        def.own = STB_SUCH(table, velk::to_addr(probe));
        if (def.own < 1) return -1;
    }
    const int16_t zero = 0, width = kNameLen, format = 6, input = 7, length = kNameLen;
    def.text = EDT_TEXT(zero, width, format, input, name, length, field);
    if (def.text <= 0) return def.text < 0 ? def.text : int16_t{-1};
    return make_object(name_handler<Which>, def, def.text);
}

// ---- Target comparison.

int32_t sollist_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<SollIstRecord*>(record);
    int32_t answer = 0;
    if (common(message, r, a, answer)) return answer;
    switch (message) {
        case screen::kPozMsgDeleted:
            if (r->def.real > 0) POZ_LOE(r->def.real);
            r->def.real = 0;
            return 0;
        case msg::kFldChanged: {
            const int32_t answer = POZ_CALL(message, r->def.real, a, b);
            const double target = read64(r->def.target);
            // An exact comparison is right here, since `last` is a copy of the same variable. A
            // new computed content alone does not start a comparison; the target has to change.
            if (target != r->def.last) {
                r->def.last = target;
                double difference = 0.0;
                int16_t use = 0;
                compare_target(target, read64(r->def.computed), r->def.permitted, difference, use);
                write64(r->def.difference, difference);
                write16(r->def.use, use);
                // The inner field edits the difference variable just written, so it has to be
                // shown anew.
                send(msg::kFldReedit, r->def.real, 0, r->def.field);
            }
            return answer;
        }
        default: return POZ_CALL(message, r->def.real, a, b);
    }
}

// ---- Signed area.

int32_t vz_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<VzRecord*>(record);
    int32_t answer = 0;
    if (common(message, r, a, answer)) return answer;
    switch (message) {
        case screen::kPozMsgDeleted:
            if (r->def.real > 0) POZ_LOE(r->def.real);
            r->def.real = 0;
            return 0;
        case msg::kFldChanged: {
            const int32_t answer = POZ_CALL(message, r->def.real, a, b);
            const int16_t flag = read16(r->def.absolute);
            if (flag != r->def.last) {
                // Noted even when `negative` is not 1, so each change of the flag is looked at
                // once.
                r->def.last = flag;
                if (r->def.negative == 1) {
                    // The content is read from and written back to the same variable, which is why
                    // this runs on a change of the flag and not on each message.
                    write64(r->def.value, signed_content(read64(r->def.value), flag, 1));
                    send(msg::kFldReedit, r->def.real, 0, r->def.field);
                }
            }
            return answer;
        }
        default: return POZ_CALL(message, r->def.real, a, b);
    }
}

// A field for a double, 14 wide with three decimals. In the callers here, `input` is 7 for the
// target area and for mode 0 of the comparison and signed fields, and 0 for their mode 1 and for
// the result mask.
int16_t make_real(int16_t input, velk::addr32_t value, int16_t field) {
    const int16_t zero = 0, width = 14, decimals = 3, size = 8;
    return EDT_REAL(zero, width, decimals, input, value, size, field);
}

// ---- Target area and reference point.

void remove_circles(KoorRecord* r) {
    if (r->def.circle1 > 0) KON_LOSCH(int16_t{1}, r->def.circle1);
    if (r->def.circle2 > 0) KON_LOSCH(int16_t{1}, r->def.circle2);
    // Zeroed so that a second call, such as a deletion after a preview, does not delete entries
    // that may since belong to something else.
    r->def.circle1 = r->def.circle2 = 0;
}

// Draws two circles around the reference point, a small mark and one whose radius preview_radius
// derives from the target area. Both replace the pair drawn before.
void preview(KoorRecord* r, double target, double e, double n) {
    const double mark = PIXFAK(int16_t{4});
    const double radius = preview_radius(target, mark);
    BFENVST(int16_t{1});
    // Must come before the new circles are drawn: their numbers overwrite the old ones, which
    // would then stay on screen with nothing to remove them by.
    remove_circles(r);
    const int16_t fresh = 0;
    const float zero = 0.0f;
    r->def.circle1 = KON_BOGEN(fresh, e, n, static_cast<float>(mark), zero, zero);
    r->def.circle2 = KON_BOGEN(fresh, e, n, static_cast<float>(radius), zero, zero);
    BFENVST(int16_t{2});
}

// One object serves two inner fields, the target area and the coordinates, and sends each message
// to one of them by the field number in `b`.
int32_t koor_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<KoorRecord*>(record);
    int32_t answer = 0;
    if (common(message, r, a, answer)) return answer;
    // With field 3, an argument of 3 means the target area and any other number the coordinates,
    // which start at 4. For kFldKey the argument is a key, so that case does not use this.
    const bool own = arg16(b) == r->def.field;
    switch (message) {
        case screen::kPozMsgDeleted:
            if (r->def.real > 0) POZ_LOE(r->def.real);
            if (r->def.coord > 0) POZ_LOE(r->def.coord);
            r->def.real = r->def.coord = 0;
            // Also takes away circles handed over by the caller at creation, if no preview has
            // replaced them yet.
            remove_circles(r);
            return 0;
        case msg::kFldEnter:
            r->def.active = own ? r->def.real : r->def.coord;
            // The values on entry are what kFldLeave compares with, so a visit that changes
            // nothing draws nothing.
            r->def.last_target = read64(r->def.target);
            r->def.last_e = read64(r->def.easting);
            r->def.last_n = read64(r->def.northing);
            return POZ_CALL(message, r->def.active, a, b);
        // Before the first kFldEnter no field is active, and the key goes to the target area.
        case msg::kFldKey: return POZ_CALL(message, r->def.active > 0 ? r->def.active : r->def.real, a, b);
        case msg::kFldLeave: {
            // The inner field handles the leave first; the three variables are read after it, so
            // the preview uses the accepted input.
            const int32_t answer = POZ_CALL(message, own ? r->def.real : r->def.coord, a, b);
            const double t = read64(r->def.target), e = read64(r->def.easting), n = read64(r->def.northing);
            // No preview without a change, without a target above 0 (a NaN fails this test too) or
            // in mode 1. Coordinates entered while the target is 0 draw nothing; entering 500
            // afterwards draws the circles at those coordinates.
            if ((t == r->def.last_target && e == r->def.last_e && n == r->def.last_n) || !(t > 0.0) || r->def.mode != 0)
                return answer;
            r->def.last_target = t;
            r->def.last_e = e;
            r->def.last_n = n;
            preview(r, t, e, n);
            return answer;
        }
        default: return POZ_CALL(message, own ? r->def.real : r->def.coord, a, b);
    }
}

// ---- Buttons.

int32_t tf_button_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<ButtonRecord*>(record);
    int32_t answer = 0;
    if (common(message, r, a, answer)) return answer;
    if (message == msg::kFldKey) {
        // The partial-area list opens for the button's own key alone. Its status is not used, so a
        // list that cannot be shown leaves the mask as it was.
        if (arg16(b) == static_cast<int16_t>(r->def.state.key)) {
            const int16_t zero = 0;
            FLB_TF_LISTE(zero, r->def.kind, r->def.key);
        }
        // Key messages end here, also those with a foreign key, and do not reach MSK_BUTTON.
        return 65;
    }
    return MSK_BUTTON(message, r->def.state, a);
}

int32_t beschr_button_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<ButtonRecord*>(record);
    int32_t answer = 0;
    if (common(message, r, a, answer)) return answer;
    if (message == msg::kFldKey) {
        if (arg16(b) == static_cast<int16_t>(r->def.state.key)) {
            int16_t changed = 0;
            // `changed` tells what the mask took; one that did not open took nothing.
            (void)FLB_BESCHR_MSK(r->def.extra, r->def.kind, r->def.lines, changed);
            if (changed != 0) r->def.changed = 1;
        }
        return 65;
    }
    if (message == msg::kFldState) {
        const int32_t s = MSK_BUTTON(message, r->def.state, a);
        // Adds the change made in the description mask to the button's own state, so the
        // surrounding mask can learn of an edit that did not happen in one of its fields.
        return r->def.changed != 0 ? (s | 0x200) : s;
    }
    return MSK_BUTTON(message, r->def.state, a);
}

// Positions of the description mask and the result mask, shared by all calls so that a mask can
// reopen where it was. reset_field_positions puts both back to their defaults.
Position g_beschr, g_tfstp;

// A name pick over a display table of the names.
int16_t pick_name(int16_t kind, int16_t table, int16_t& entry, bool areas) {
    if (table < 1 || STB_INFO(table, int16_t{7}) < 1) return 0;
    const int16_t one = 1;
    // The view is a table built for display and is closed again below; rows chosen in it are used
    // as entries of the table of names.
    const int16_t view = areas ? FLB_FLTAB(one, kind, table) : FLB_TFTAB(one, kind, table);
    if (view <= 0) return view;
    int16_t current = entry > 0 ? entry : int16_t{1};
    const int16_t start = current;
    const int16_t layout = areas ? int16_t{1205} : int16_t{1204};
    const int16_t end = STB_TED(int16_t{1}, view, layout, current);
    (void)STB_ZU(int16_t{0}, view);  // a table in memory: its close stores nothing
    // Counts as a pick when the list ends with 13 on another row: from entry 3, confirming row 5
    // gives 1 and entry 5, while confirming row 3 gives 0 and leaves the name as it is.
    if (end == 13 && current != start) {
        entry = current;
        return 1;
    }
    return 0;
}

}  // namespace

int16_t FLB_MAF_FLNAME(const int16_t& mode, const int16_t& kind, const int16_t& table, const velk::addr32_t& name,
                       const int16_t& field) {
    return make_name<0>(mode, kind, table, name, field);
}

int16_t FLB_MAF_TFNAME(const int16_t& mode, const int16_t& kind, const int16_t& table, const velk::addr32_t& name,
                       const int16_t& field) {
    return make_name<1>(mode, kind, table, name, field);
}

int16_t FLB_MAF_SOLLIST(const int16_t& mode, const int16_t& kind, const velk::addr32_t& target,
                        const velk::addr32_t& use, const velk::addr32_t& computed, const velk::addr32_t& difference,
                        const double& permitted, const int16_t& field) {
    if ((mode != 0 && mode != 1) || bad_kind(kind)) return -1;
    SollIstDef def{};
    def.mode = mode;
    def.target = target;
    def.use = use;
    def.computed = computed;
    def.difference = difference;
    def.kind = kind;
    def.field = field;
    // Starts as the present target, so nothing is compared until it changes. The caller must
    // supply a difference and a use value that already fit it.
    def.last = read64(target);
    def.permitted = permitted;
    def.real = make_real(mode == 0 ? int16_t{7} : int16_t{0}, difference, field);
    if (def.real <= 0) return def.real < 0 ? def.real : int16_t{-1};
    return make_object(sollist_handler, def, def.real);
}

// The flag's address comes before the value's here, the reverse of their order in VzDef; both are
// of the same type, so the compiler does not notice a swap.
int16_t FLB_MAF_FLVZ(const int16_t& mode, const velk::addr32_t& absolute, const velk::addr32_t& value,
                     const int16_t& negative, const int16_t& field) {
    if (mode != 0 && mode != 1) return -1;
    VzDef def{};
    def.mode = mode;
    def.value = value;
    def.absolute = absolute;
    def.field = field;
    // The content is taken to have the sign that fits the flag now; the first change of the flag
    // is what adjusts it.
    def.last = read16(absolute);
    def.negative = negative;
    def.real = make_real(mode == 0 ? int16_t{7} : int16_t{0}, value, field);
    if (def.real <= 0) return def.real < 0 ? def.real : int16_t{-1};
    return make_object(vz_handler, def, def.real);
}

int16_t FLB_MAF_SOLLKOOR(const int16_t& mode, const int16_t& kind, const velk::addr32_t& target,
                         const velk::addr32_t& lower, const velk::addr32_t& easting, const velk::addr32_t& northing,
                         const velk::addr32_t& link, const int16_t* circles, const int16_t& field) {
    // 0x100 is an option for the coordinate field and is taken out before the mode is checked:
    // 0x101 becomes mode 1 with the option set.
    const int16_t m = static_cast<int16_t>(mode & ~0x100);
    if ((m != 0 && m != 1) || bad_kind(kind)) return -1;
    KoorDef def{};
    def.mode = m;
    def.target = target;
    def.easting = easting;
    def.northing = northing;
    def.link = link;
    def.kind = kind;
    // Null means no circles yet; otherwise the array must hold two entries. Once the object exists
    // it removes them, at the next preview or at its own deletion.
    if (circles != nullptr) {
        def.circle1 = circles[0];
        def.circle2 = circles[1];
    }
    def.field = field;
    def.last_target = read64(target);
    def.last_e = read64(easting);
    def.last_n = read64(northing);
    def.real = make_real(int16_t{7}, target, field);
    if (def.real <= 0) return def.real < 0 ? def.real : int16_t{-1};
    if (lower != 0) EDT_MIMA(int16_t{1}, lower, int16_t{0}, def.real);
    const int16_t options = (mode & 0x100) != 0 ? int16_t{0x0110} : int16_t{0x0010};
    // The coordinates take the field numbers right after the target area, so the mask must have
    // them in that order.
    const int16_t next = static_cast<int16_t>(field + 1);
    def.coord = MAF_KOOR(options, easting, northing, link, next);
    if (def.coord <= 0) {
        // The target field is not owned by any object yet, so it has to be deleted here.
        POZ_LOE(def.real);
        return def.coord < 0 ? def.coord : int16_t{-1};
    }
    return make_object(koor_handler, def, def.real, def.coord);
}

int16_t FLB_BUT_TF(const int16_t& mode, const int16_t& kind, const int16_t& text, const int16_t& key,
                   const int16_t& field) {
    if ((mode != 0 && mode != 1) || bad_kind(kind)) return -1;
    ButtonDef def{};
    def.state.text = static_cast<uint16_t>(text);
    def.state.field = static_cast<uint16_t>(field);
    def.mode = mode;
    def.kind = kind;
    // The key is not checked here; FLB_TF_LISTE turns down one below 1 when the button is pressed.
    def.key = key;
    return make_object(tf_button_handler, def);
}

int16_t FLB_BUT_BESCHR(const int16_t& mode, const int16_t& kind, const int16_t& text, const int16_t& read_only,
                       const velk::addr32_t& lines, const int16_t& field) {
    if ((mode != 0 && mode != 1) || bad_kind(kind) || (read_only != 0 && read_only != 1)) return -1;
    ButtonDef def{};
    def.state.text = static_cast<uint16_t>(text);
    def.state.field = static_cast<uint16_t>(field);
    def.mode = mode;
    def.extra = read_only;
    def.kind = kind;
    def.lines = lines;
    return make_object(beschr_button_handler, def);
}

// Edits a copy of the text. Key 10 writes it back and gives 1, key 27 drops it and gives 0; a
// failure is negative and leaves the caller's lines as they were. `lines` must point to 240
// characters.
int16_t FLB_BESCHR_MSK(const int16_t& read_only, const int16_t& kind, const velk::addr32_t& lines, int16_t& changed) {
    changed = 0;
    if ((read_only != 0 && read_only != 1) || bad_kind(kind) || lines == 0) return -1;
    const uint16_t flags = read_only == 0 ? 0x17 : 0x07;
    const int16_t mask = open_mask(flags, read_only == 0 ? kTxtDescription : int16_t{1231}, g_beschr);
    if (mask <= 0) return mask;
    char copy[240];
    std::memcpy(copy, velk::from_addr<void>(lines), sizeof copy);
    int16_t next = 1;
    const int16_t input = read_only;
    int16_t st = FLB_MSK_TEXT(input, kind, copy, 240, mask, next);
    if (st == 0 && read_only == 1) {
        const int16_t zero = 0, text = 1232;
        st = MSK_TAST(zero, text, next, mask);
        // MSK_TAST answers with the next field number, which is above 0; the input loop below runs
        // on 0.
        if (st > 0) st = 0;
    }
    // If setting up the fields failed, the loop is skipped and this status is returned after the
    // mask has been closed.
    int16_t result = st;
    while (st == 0) {
        int16_t key = 0;
        const int16_t r = MSK_BEARB(int16_t{0}, mask, key);
        if (r < 0) {
            result = r;
            break;
        }
        // Collected over all rounds, since a change may come in an earlier round than the key that
        // ends the mask.
        if (r == 1) changed = 1;
        if (key == 10) {
            std::memcpy(velk::from_addr<void>(lines), copy, sizeof copy);
            result = 1;
            break;
        }
        if (key == 27) {
            changed = 0;
            result = 0;
            break;
        }
    }
    // Kept before MSK_LOE, while the mask still exists.
    keep_position(g_beschr);
    MSK_LOE(mask);
    return result;
}

int16_t FLB_TF_LISTE(const int16_t& mode, const int16_t& kind, const int16_t& key) {
    if (mode != 0 || bad_kind(kind) || key < 1) return -1;
    int16_t file = 0;
    FLB_Z_DATEI(int16_t{1}, file);
    const int16_t zero = 0;
    const int16_t parts = FLB_TFSTB_LES(zero, file, key);
    // An area without partial areas gives -1, the same as a wrong argument.
    if (parts <= 0) return parts < 0 ? parts : int16_t{-1};
    const int16_t one = 1;
    const int16_t view = FLB_TFTAB(one, kind, parts);
    if (view > 0) {
        int16_t row = 1;
        STB_TED(int16_t{1}, view, int16_t{1204}, row);
        (void)STB_ZU(int16_t{0}, view);  // a table in memory: its close stores nothing
    }
    (void)STB_ZU(int16_t{0}, parts);  // a table in memory: its close stores nothing
    // `parts` has been closed on both paths by now; a view that could not be made gives its own
    // status.
    return view > 0 ? int16_t{0} : view;
}

int16_t FLB_FLNAME_WAHL(const int16_t& mode, const int16_t& kind, const int16_t& table, int16_t& entry) {
    if (mode != 0 || bad_kind(kind)) return -1;
    return pick_name(kind, table, entry, true);
}

int16_t FLB_TFNAME_WAHL(const int16_t& mode, const int16_t& kind, const int16_t& table, int16_t& entry) {
    if (mode != 0 || bad_kind(kind)) return -1;
    return pick_name(kind, table, entry, false);
}

// ---- Result mask of a batch of partial areas.

int16_t FLB_TFSTP_AUF(const int16_t& mode, const int16_t& kind, const int16_t& table, int16_t& count, double& sum,
                      double& reduced) {
    if (mode != 0 || bad_kind(kind) || table < 1) return -1;
    const int16_t mask = open_mask(0x17, int16_t{1269}, g_tfstp);
    if (mask <= 0) return mask;
    FLB_HILFE(int16_t{0}, int16_t{14}, kind);
    const int16_t zero = 0;
    int16_t next = 1, st = 0;
    // Once the mask is open, each error exit goes through mask_failed with the mask's handle, so
    // none of them returns past an open mask.
    auto fail = [&](int16_t s) { return mask_failed(mask, kind, s); };
    // The fields are bound to the addresses of the caller's variables, which must stay in place
    // until the mask is closed.
    st = bind(mask, EDT_INT(zero, int16_t{5}, zero, velk::to_addr(&count), int16_t{2}, next), next);
    if (st < 0) return fail(st);
    st = bind(mask, make_real(zero, velk::to_addr(&sum), next), next);
    if (st < 0) return fail(st);
    if (kind == 2) {
        int16_t row = 0, column = 0;
        // The label belongs to kind 2 alone, so it is written at the position of the next field
        // and not taken from the mask.
        MASKEP(next, int16_t{-1}, row, column);
        PTEXTV(row, column, int16_t{1268});
        st = skip(mask, next);
        if (st >= 0) st = bind(mask, make_real(zero, velk::to_addr(&reduced), next), next);
    } else {
        // Passes over the two fields that kind 2 uses for the label and the reduced area, so the
        // buttons get the same field numbers for both kinds.
        st = skip(mask, next, 2);
    }
    if (st < 0) return fail(st);
    st = MSK_TAST(zero, int16_t{1273}, next, mask);
    if (st > 0) {
        // The positive answer is the next free field number, where the second group of buttons
        // goes on.
        next = st;
        st = MSK_TAST(zero, int16_t{1274}, next, mask);
    }
    if (st < 0) return fail(st);
    // The mask stays open for FLB_TFSTP_BEARB; the caller closes it with FLB_TFSTP_ZU.
    return mask;
}

// Waits for input until key 10 (answer 1), key 27 (answer 0) or a failure. Printing and the list
// return to waiting, and the mask is left open for the caller in each case.
int16_t FLB_TFSTP_BEARB(const int16_t& mode, const int16_t& kind, const int16_t& table, const int16_t& computation,
                        const int16_t& mask, int16_t& changed) {
    changed = 0;
    if (mode != 0 || bad_kind(kind) || table < 1 || computation < 1 || mask < 1) return -1;
    for (;;) {
        int16_t key = 0;
        const int16_t r = MSK_BEARB(int16_t{0}, mask, key);
        if (r < 0) return r;
        if (r == 1) changed = 1;
        if (key == 10) return 1;
        if (key == 27) {
            changed = 0;
            return 0;
        }
        if (key == 10010 || key == 10011) {
            // The two print keys differ in the mode alone: 10010 prints with 0, 10011 with 1.
            const int16_t m = key == 10010 ? int16_t{0} : int16_t{1};
            FLB_DRU_TFS(m, kind, computation);
        } else if (key == 10020) {
            const int16_t three = 3;
            // Built anew at each press from the table of partial areas. When it cannot be made,
            // the mask simply goes on waiting.
            const int16_t view = FLB_TFTAB(three, kind, table);
            if (view > 0) {
                int16_t row = 1;
                STB_TED(int16_t{1}, view, int16_t{1203}, row);
                (void)STB_ZU(int16_t{0}, view);  // a table in memory: its close stores nothing
            }
        }
    }
}

// Counterpart of FLB_TFSTP_AUF; it must use the same position variable for the mask to reopen in
// its place.
int16_t FLB_TFSTP_ZU(const int16_t& mode, const int16_t& mask) { return close_mask(g_tfstp, mode, mask); }

namespace flaeche::ui {
void reset_field_positions() {
    g_beschr = Position{};
    g_tfstp = Position{};
}
}  // namespace flaeche::ui
