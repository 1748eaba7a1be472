// The coordinate field: two EDT_REAL fields driven as one object. The
// graphics button is offered only while the main position system is the
// one the field was made for.
#include "ptmgr/coordfield.h"

#include <cmath>
#include <cstring>

#include "ptbase/pdb.h"
#include "ptmgr/settings.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/messages.h"

namespace ptmgr {
namespace {

namespace msg = velk::msg;

// The coordinate field takes its coordinate system from a.
constexpr int16_t kMsgSystem = 1000;

// Edits an easting and a northing in the caller's memory through a single handle. MAF_KOOR creates
// both number fields and fills the record; after that, messages arrive at handler, which mostly
// finds the axis from the field number and passes the message on to that number field. on_enter
// notes the current axis, on which on_key and on_leave depend. A graphic pick replaces both
// coordinates and the point index together, and on_leave drops the index once the values have
// moved away from the pick. Remembered cursor places and last values come from a settings record,
// used under option bits 0x40 and 0x80.
constexpr int16_t kOutside = 7246;
constexpr int16_t kPickBase = 3000, kKeepPlace = 277, kDropPlace = 278;
constexpr double kSamePick = 0.001;
// Record 11516, per axis (easting, northing).
constexpr size_t kCursorSwitch[2] = {2, 6}, kCursorPlace[2] = {10, 14}, kModeBits[2] = {18, 22}, kZeroing[2] = {26, 30},
                 kLastSwitch[2] = {34, 38}, kLastValue[2] = {42, 58};

// The coordinate extent of the database (the fields keep the addresses).
double g_lowest = 0.0, g_highest = 0.0;

#pragma pack(push, 2)
// The header must stay first: creation zeroes what lies behind it, and a handle of 0 in reals then
// means that no number field exists.
struct CoordField {
    screen::PozHeader head;
    int16_t options;
    velk::addr32_t values[2];
    velk::addr32_t index;
    int16_t fields[2];
    int16_t reals[2];
    int16_t current;  // 0 easting, 1 northing, -1 none
    int32_t graphics;
    double picked[2];
    // Bits added to the answers on state and on leaving: a pick sets 0x300, and entering a field
    // clears 0x100.
    int16_t extra;
    int16_t system;
    int16_t opened;  // bit per axis: last value and zeroing applied
};
#pragma pack(pop)

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

int32_t send(int16_t message, int16_t handle, int16_t a, int16_t b) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}

// With fields 7 and 8, these numbers give 0 and 1 and another number gives -1. The handle test
// keeps zeroed entries from matching.
int axis_of(const CoordField& c, int16_t field) {
    for (int i = 0; i < 2; ++i)
        if (c.fields[i] == field && c.reals[i] > 0) return i;
    return -1;
}

double value(const CoordField& c, int axis) { return velk::get_f64(velk::from_addr<uint8_t>(c.values[axis])); }
void set_value(const CoordField& c, int axis, double v) { velk::put_f64(velk::from_addr<uint8_t>(c.values[axis]), v); }

bool read_settings(uint8_t* record) { return PVW_EINS_KOOR(int16_t{1}, record) == 0; }
void write_settings(uint8_t* record) { PVW_EINS_KOOR(int16_t{2}, record); }

// Showing a field: bounds, last value and zeroing first, then the field.
int32_t on_bind(CoordField& c, int16_t message, void* a, void* b) {
    const int axis = axis_of(c, arg16(b));
    if (axis < 0) return 0;
    // The button sits at the northing field, so the check is made on that axis only. Graphics then
    // stays off until a kFldPick message turns it on again.
    if (axis == 1 && PDB_INFO(int16_t{20}) != c.system) c.graphics = 0;
    if ((c.options & 0x100) == 0) {
        g_lowest = PDB_MIMA(int16_t{1});
        g_highest = PDB_MIMA(int16_t{2});
        EDT_MIMA(int16_t{1}, velk::to_addr(&g_lowest), kOutside, c.reals[axis]);
        EDT_MIMA(int16_t{2}, velk::to_addr(&g_highest), kOutside, c.reals[axis]);
    }
    // The mask is shown again after its sub-masks and a refused Enter: what
    // the user typed by then stays.
    const auto bit = static_cast<int16_t>(1 << axis);
    const bool opening = (c.opened & bit) == 0;
    c.opened = static_cast<int16_t>(c.opened | bit);
    uint8_t record[128];
    if (opening && (c.options & 0xC0) != 0 && read_settings(record)) {
        // The last value is restored before the zeroing, which works on the value then in place;
        // both must be done before the message reaches the number field.
        if ((c.options & 0x80) != 0 && velk::get_i16(record + kLastSwitch[axis]) == 1)
            set_value(c, axis, velk::get_f64(record + kLastValue[axis]));
        if ((c.options & 0x40) != 0 && velk::get_i16(record + kCursorSwitch[axis]) == 1 &&
            velk::get_i16(record + kZeroing[axis]) == 1) {
            const int16_t mode = 0, place = velk::get_i16(record + kCursorPlace[axis]);
            PVW_NULLEN(mode, place, c.values[axis]);
        }
    }
    const int32_t answer = POZ_CALL(message, c.reals[axis], a, b);
    if (c.graphics != 0 && (answer & 1) != 0 && axis == 1) MSK_SCHALT(message, int16_t{3}, c.head.handle, c.fields[1]);
    return answer;
}

int32_t on_enter(CoordField& c, int16_t message, void* a, void* b) {
    const int axis = axis_of(c, arg16(b));
    if (axis < 0) return 0;
    c.current = static_cast<int16_t>(axis);
    // Forwarded first, so that the remembered place and mode below are applied to a field already
    // entered.
    int32_t answer = POZ_CALL(message, c.reals[axis], a, b);
    // 0x300 from a pick becomes 0x200, so on_leave no longer sees 0x100 because of an earlier
    // pick.
    c.extra = static_cast<int16_t>(c.extra & ~0x100);
    uint8_t record[128];
    if ((c.options & 0x40) != 0 && read_settings(record) && velk::get_i16(record + kCursorSwitch[axis]) == 1) {
        answer = send(msg::kFldAlign, c.reals[axis], 0, velk::get_i16(record + kCursorPlace[axis]));
        send(msg::kFldSetState, c.reals[axis], 0, velk::get_i16(record + kModeBits[axis]));
    }
    return answer;
}

int32_t on_key(CoordField& c, void* a, void* b) {
    if (c.current < 0) return 0;
    int16_t local = 0;
    // Writes to key go back to the sender through b; without b they end in a local.
    int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
    const int16_t real = c.reals[c.current];
    // Either the bare base or the base plus the field number asks for a pick: for field 5 that is
    // 3000 or 3005.
    if (c.graphics != 0 && (key == kPickBase || key == kPickBase + c.fields[c.current])) {
        key = 1000;
        double e = c.picked[0], n = c.picked[1];
        int32_t index = 0;
        // A cancelled pick leaves coordinates, index and extra as they were.
        if (pick_position(e, n, index) == 9999) return 0;
        c.picked[0] = e;
        c.picked[1] = n;
        if (c.index != 0) velk::put_le32(velk::from_addr<uint8_t>(c.index), static_cast<uint32_t>(index));
        // The values are written first, then both number fields are told to reload, because a pick
        // on one axis changes the other too.
        set_value(c, 0, e);
        set_value(c, 1, n);
        for (int i = 0; i < 2; ++i) {
            send(msg::kFldState, c.reals[i], 0, c.fields[i]);
            send(msg::kFldReload, c.reals[i], 0, c.fields[i]);
        }
        c.extra = static_cast<int16_t>(c.extra | 0x300);
        return send(msg::kFldState, real, 0, c.fields[c.current]) | 0x100 | c.extra;
    }
    if ((c.options & 0x40) != 0 && (key == kKeepPlace || key == kDropPlace)) {
        uint8_t record[128];
        if (!read_settings(record)) return 0;
        int32_t answer = 0;
        if (key == kKeepPlace) {
            int16_t place = 0, zero = 0;
            // POZ_CALL is used instead of send because the place comes back through the last
            // argument, and send would lose it in its own copy.
            answer = POZ_CALL(msg::kFldBreakAt, real, &zero, &place);
            const int16_t bits = static_cast<int16_t>(send(msg::kFldStateLow, real, 0, c.fields[c.current]));
            velk::put_le16(record + kCursorPlace[c.current], static_cast<uint16_t>(place));
            velk::put_le16(record + kModeBits[c.current], static_cast<uint16_t>(bits));
        }
        // Dropping only clears the switch; the stored place and mode stay in the record.
        velk::put_le16(record + kCursorSwitch[c.current], key == kKeepPlace ? uint16_t{1} : uint16_t{0});
        write_settings(record);
        key = 0;
        return answer;
    }
    return POZ_CALL(msg::kFldKey, real, a, b);
}

int32_t on_leave(CoordField& c, int16_t message, void* a, void* b) {
    if (c.current < 0) return 0;
    const int32_t answer = POZ_CALL(message, c.reals[c.current], a, b) | c.extra;
    // The index belongs to the picked position. With 100.000 picked, 100.0005 keeps it and 100.002
    // sets it to 0.
    if ((answer & 0x100) != 0 && c.index != 0 &&
        (std::fabs(value(c, 0) - c.picked[0]) > kSamePick || std::fabs(value(c, 1) - c.picked[1]) > kSamePick))
        velk::put_le32(velk::from_addr<uint8_t>(c.index), 0);
    uint8_t record[128];
    // The whole record is read, changed for one axis and written back, so the other settings
    // survive.
    if ((c.options & 0x80) != 0 && read_settings(record)) {
        velk::put_f64(record + kLastValue[c.current], value(c, c.current));
        write_settings(record);
    }
    return answer;
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(CoordField);
    auto* c = static_cast<CoordField*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(screen::PozHeader), 0,
                        sizeof(CoordField) - sizeof(screen::PozHeader));
            c->current = -1;
            return 0;
        case screen::kPozMsgDeleted:
            // The number fields belong to this object and go with it; the zeroed handles stop
            // axis_of from finding them.
            for (int16_t& r : c->reals)
                if (r > 0) POZ_LOE(r), r = 0;
            return 0;
        case msg::kFldBind: return on_bind(*c, message, a, b);
        case msg::kFldEnter: return on_enter(*c, message, a, b);
        case msg::kFldKey: return on_key(*c, a, b);
        case msg::kFldLeave: return on_leave(*c, message, a, b);
        case msg::kFldPick:
            if (arg16(a) == 1 && (c->options & 16) != 0) c->graphics = 1;
            return 0;
        case msg::kFldDefine: return 0;
        case kMsgSystem: c->system = arg16(a); return 0;
        case msg::kFldEnable:
        case msg::kFldDisable:
        case msg::kFldButtons: {
            const int axis = axis_of(*c, arg16(b));
            if (axis < 0) return 0;
            const int32_t answer = POZ_CALL(message, c->reals[axis], a, b);
            if (c->graphics != 0 && axis == 1) MSK_SCHALT(message, int16_t{3}, c->head.handle, c->fields[1]);
            return answer;
        }
        default: break;
    }
    // These messages go to the field last entered; the ones further down are sorted by the field
    // number in b.
    if (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast)
        return c->current >= 0 ? POZ_CALL(message, c->reals[c->current], a, b) : 0;
    const int axis = axis_of(*c, arg16(b));
    if (axis < 0) return 0;
    const int32_t answer = POZ_CALL(message, c->reals[axis], a, b);
    return message == msg::kFldState ? answer | c->extra : answer;
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t MAF_KOOR(const int16_t& options, const velk::addr32_t& easting, const velk::addr32_t& northing,
                 const velk::addr32_t& index, const int16_t& field) {
    if (easting == 0 || northing == 0) return -1;
    const PozHandler h = handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return handle;
    // The options are split: 0x0350 keeps 0x0150 in the record and passes 0x0200 to the number
    // fields.
    const int16_t kept = static_cast<int16_t>(options & 0x01FF);
    uint8_t record[128];
    const bool settings = (kept & 0x40) != 0 && PVW_EINS_KOOR(int16_t{1}, record) == 0;
    const int16_t flags = static_cast<int16_t>(options & 0x0600);
    const int16_t decimals = PRFLAG(int16_t{1}) != 0 ? int16_t{4} : int16_t{3};
    const velk::addr32_t values[2] = {easting, northing};
    int16_t reals[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // Option 0x100 gives state 0. Otherwise it is 7, or the remembered mode bits when the
        // settings are in use and switched on for this axis.
        int16_t state = (kept & 0x100) != 0 ? int16_t{0} : int16_t{7};
        if (settings && (kept & 0x100) == 0 && velk::get_i16(record + kCursorSwitch[i]) == 1)
            state = velk::get_i16(record + kModeBits[i]);
        reals[i] =
            EDT_REAL(flags, int16_t{12}, decimals, state, values[i], int16_t{8}, static_cast<int16_t>(field + i));
        if (reals[i] <= 0) {
            // The record does not know the number fields yet, so deleting the handle would not
            // take the first one with it; it has to be deleted here.
            if (i == 1) POZ_LOE(reals[0]);
            POZ_LOE(handle);
            return reals[i];
        }
    }
    velk::addr32_t at = 0;
    POZ_ZEIG(handle, at);
    auto* c = velk::from_addr<CoordField>(at);
    c->options = kept;
    c->values[0] = easting;
    c->values[1] = northing;
    c->index = index;
    for (int i = 0; i < 2; ++i) {
        c->fields[i] = static_cast<int16_t>(field + i);
        c->reals[i] = reals[i];
        // Until a pick is made, the caller's values serve as the picked position, so the first
        // pick starts from them.
        c->picked[i] = velk::get_f64(velk::from_addr<uint8_t>(values[i]));
    }
    c->system = static_cast<int16_t>(PDB_INFO(int16_t{20}));
    return handle;
}

// Makes the present main system the field's own, so the comparison in on_bind matches again;
// graphics that is already off is not restored by this.
int16_t MAF_KOOR_SETZ(const int16_t&, const int16_t& handle) {
    int16_t system = static_cast<int16_t>(PDB_INFO(int16_t{20})), none = 0;
    return static_cast<int16_t>(POZ_CALL(kMsgSystem, handle, &system, &none));
}
