// The height field: an EDT_REAL field driven by an object of its own.
#include "ptmgr/heightfield.h"

#include <cstring>

#include "ptbase/pdb.h"
#include "ptmgr/pointtable.h"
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

// A list or pick key can carry the field number: for field 7, on_key takes 2007 as the list key
// and 3007 as the pick key, beside the plain 273 and 3000.
constexpr int16_t kKeyList = 273, kListBase = 2000, kPickBase = 3000, kKeepPlace = 277, kDropPlace = 278;
// Record 11517.
constexpr size_t kCursorSwitch = 2, kCursorPlace = 6, kModeBits = 10, kZeroing = 14, kLastSwitch = 18, kLastValue = 22;
// Every place above must lie inside this size; the furthest one used is the eight-byte value at
// 22, which ends before 30.
constexpr int kRecord = 132;

// The height limits of the database (the field keeps the addresses).
double g_lowest = 0.0, g_highest = 0.0;

#pragma pack(push, 2)
// Two handles work together here: head.handle is the outer object that receives the messages, and
// real is the EDT_REAL field that does the editing. handler decides which messages go on from the
// first to the second.
struct HeightField {
    screen::PozHeader head;
    int16_t options;
    // Address of the caller's eight-byte value. It is read and written long after MAF_HOE has
    // returned, so the value must live as long as the field.
    velk::addr32_t height;
    int16_t field;
    int16_t real;
    // Either 0 or 1, set by on_bind along with graphics. It governs both the button and the key,
    // so a list that is not offered cannot be opened by its key either.
    int32_t table;
    int32_t graphics;
    int16_t graphics_mode;
    // Bits added to the answers for kFldState and kFldLeave. take_height sets 0x300 and kFldEnter
    // takes away 0x100, so 0x200 stays set after a point has been taken.
    int16_t extra;
    int16_t opened;  // last value and zeroing applied
};
#pragma pack(pop)

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

// a and b are copies, so anything the receiver writes into them is lost. Where a value must come
// back, as with kFldBreakAt in on_key, POZ_CALL is used directly.
int32_t send(int16_t message, int16_t handle, int16_t a, int16_t b) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}

// Mode 1 reads and mode 2 writes the whole record. Writers therefore read first and change only
// their own places, which keeps the other settings.
bool read_settings(uint8_t* record) { return PVW_EINS_HOE(int16_t{1}, record) == 0; }

void buttons(HeightField& f, int16_t message) {
    if (f.table != 0) MSK_SCHALT(message, int16_t{2}, f.head.handle, f.field);
    if (f.graphics != 0) MSK_SCHALT(message, int16_t{3}, f.head.handle, f.field);
}

int32_t on_bind(HeightField& f, int16_t message, void* a, void* b) {
    {
        // The database is left as it was found: it is closed below only if this call opened it.
        const bool was_open = PDB_INFO(int16_t{1}) != 0;
        const bool open = was_open || PDB_AUF(int16_t{2}) == 0;
        const int32_t points = open ? PDB_INFO(int16_t{5}) : 0;
        // The list needs at least one point, the graphics does not. With options 3, graphics_mode
        // 1 and an open database of 0 points, table becomes 0 and graphics 1.
        f.table = open && points > 0 && (f.options & 1) != 0 ? 1 : 0;
        f.graphics = open && f.graphics_mode == 1 && (f.options & 2) != 0 ? 1 : 0;
        // Opened here for reading only: nothing was written.
        if (open && !was_open) (void)PDB_ZU(int16_t{0});
    }
    // All height fields share these two limits, so binding one field also renews them for fields
    // bound earlier.
    g_lowest = PDB_MIMA(int16_t{5});
    g_highest = PDB_MIMA(int16_t{6});
    const int16_t standard = 0;
    EDT_MIMA(int16_t{1}, velk::to_addr(&g_lowest), standard, f.real);
    EDT_MIMA(int16_t{2}, velk::to_addr(&g_highest), standard, f.real);
    // Only when the mask opens: a mask shown again keeps what was typed.
    const bool opening = f.opened == 0;
    // Set before the settings are read, so a failed read is not tried again at the next bind.
    f.opened = 1;
    uint8_t record[kRecord];
    if (opening && (f.options & 0xC0) != 0 && read_settings(record)) {
        auto* value = velk::from_addr<uint8_t>(f.height);
        // The last value goes in first, because the zeroing below works on whatever then stands at
        // the height address.
        if ((f.options & 0x80) != 0 && velk::get_i16(record + kLastSwitch) == 1)
            velk::put_f64(value, velk::get_f64(record + kLastValue));
        if ((f.options & 0x40) != 0 && velk::get_i16(record + kCursorSwitch) == 1 &&
            velk::get_i16(record + kZeroing) == 1) {
            const int16_t mode = 0, place = velk::get_i16(record + kCursorPlace);
            PVW_NULLEN(mode, place, f.height);
        }
    }
    // The real field is bound only now, after limits and value are in place. The buttons follow
    // only if bit 0 of its answer is set.
    const int32_t answer = POZ_CALL(message, f.real, a, b);
    if ((answer & 1) != 0) buttons(f, message);
    return answer;
}

// The height of a chosen point into the field (false when it has none).
bool take_height(HeightField& f, int32_t index) {
    const bool was_open = PDB_INFO(int16_t{1}) != 0;
    if (!was_open && PDB_AUF(int16_t{2}) != 0) return false;
    ptbase::PKT_SATZ p{};
    // Both conditions are settled before the database is closed, so the failure return below
    // leaves nothing open.
    const bool has = PDB_PLES(int16_t{0}, index, p) == 0 && (p.content & ptbase::kFieldHeight) != 0;
    if (!was_open) (void)PDB_ZU(int16_t{0});  // opened here for reading only
    if (!has) return false;
    velk::put_f64(velk::from_addr<uint8_t>(f.height), p.height);
    f.extra = static_cast<int16_t>(f.extra | 0x300);
    // The value was changed directly in memory, so the real field has to be told to take it up
    // again.
    send(msg::kFldReedit, f.real, 0, f.field);
    return true;
}

int32_t on_key(HeightField& f, void* a, void* b) {
    int16_t local = 0;
    // A reference into the caller's argument: assigning to key reports back what became of the
    // key. Without an argument the changes end in local.
    int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
    if (f.graphics != 0 && (key == kPickBase || key == kPickBase + f.field)) {
        // Set before the pick, so the caller sees 1000 whether or not a point was chosen. The list
        // below differs: it leaves 0 when nothing was chosen.
        key = 1000;
        const int32_t chosen = pick_point(nullptr, 0);
        if (chosen > 0 && take_height(f, chosen)) return send(msg::kFldState, f.real, 0, f.field) | f.extra;
        return send(msg::kFldState, f.real, 0, f.field);
    }
    if (f.table != 0 && (key == kKeyList || key == kListBase + f.field)) {
        const int16_t zero = 0;
        const int32_t chosen = PKT_LIST(zero, int32_t{0});
        key = chosen > 0 ? int16_t{1000} : int16_t{0};
        if (chosen < 0) return chosen;
        if (chosen > 0 && take_height(f, chosen)) return send(msg::kFldState, f.real, 0, f.field) | f.extra;
        return send(msg::kFldState, f.real, 0, f.field);
    }
    if ((f.options & 0x40) != 0 && (key == kKeepPlace || key == kDropPlace)) {
        uint8_t record[kRecord];
        if (!read_settings(record)) return 0;
        int32_t answer = 0;
        if (key == kKeepPlace) {
            int16_t place = 0, zero = 0;
            // The real field writes the cursor place through the second pointer; its mode bits are
            // asked for separately.
            answer = POZ_CALL(msg::kFldBreakAt, f.real, &zero, &place);
            const auto bits = static_cast<int16_t>(send(msg::kFldStateLow, f.real, 0, f.field));
            velk::put_le16(record + kCursorPlace, static_cast<uint16_t>(place));
            velk::put_le16(record + kModeBits, static_cast<uint16_t>(bits));
        }
        // Dropping clears only the switch. The old place and bits stay in the record but are not
        // used while the switch is 0.
        velk::put_le16(record + kCursorSwitch, key == kKeepPlace ? uint16_t{1} : uint16_t{0});
        PVW_EINS_HOE(int16_t{2}, record);
        key = 0;
        return answer;
    }
    return POZ_CALL(msg::kFldKey, f.real, a, b);
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    // The size is answered before record is touched, since it is needed to create the record.
    if (message == screen::kPozMsgSize) return sizeof(HeightField);
    auto* f = static_cast<HeightField*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            // The header is kept and the rest cleared. Until MAF_HOE sets real, the tests on real
            // turn away keys and field messages.
            std::memset(reinterpret_cast<uint8_t*>(f) + sizeof(screen::PozHeader), 0,
                        sizeof(HeightField) - sizeof(screen::PozHeader));
            return 0;
        case screen::kPozMsgDeleted:
            if (f->real > 0) POZ_LOE(f->real);
            f->real = 0;
            return 0;
        case msg::kFldDefine: return 0;
        // Here a carries the graphics mode, so this comes before the field number test. It must
        // arrive before kFldBind to have an effect there.
        case msg::kFldPick: f->graphics_mode = arg16(a); return 0;
        case msg::kFldKey: return f->real > 0 ? on_key(*f, a, b) : 0;  // b holds the key
        default: break;
    }
    // b normally names the field meant; messages in the focus range are accepted whatever b holds.
    const bool own = arg16(b) == f->field || (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast);
    if (!own || f->real <= 0) return 0;
    switch (message) {
        case msg::kFldBind: return on_bind(*f, message, a, b);
        case msg::kFldEnable:
        case msg::kFldDisable: {
            const int32_t answer = POZ_CALL(message, f->real, a, b);
            buttons(*f, message);
            return answer;
        }
        case msg::kFldButtons: {
            const int32_t answer = POZ_CALL(message, f->real, a, b);
            // Both buttons get this message whatever table and graphics say, unlike in buttons.
            MSK_SCHALT(message, int16_t{2}, f->head.handle, f->field);
            MSK_SCHALT(message, int16_t{3}, f->head.handle, f->field);
            return answer;
        }
        case msg::kFldEnter: {
            int32_t answer = POZ_CALL(message, f->real, a, b);
            f->extra = static_cast<int16_t>(f->extra & ~0x100);
            uint8_t r[kRecord];
            if ((f->options & 0x40) != 0 && read_settings(r) && velk::get_i16(r + kCursorSwitch) == 1) {
                // With a kept place, the answer of the alignment replaces that of the entry
                // itself.
                answer = send(msg::kFldAlign, f->real, 0, velk::get_i16(r + kCursorPlace));
                send(msg::kFldSetState, f->real, 0, velk::get_i16(r + kModeBits));
            }
            return answer;
        }
        case msg::kFldLeave: {
            const int32_t answer = POZ_CALL(message, f->real, a, b) | f->extra;
            uint8_t r[kRecord];
            if ((f->options & 0x80) != 0 && read_settings(r)) {
                // Taken after the real field has handled the leaving, so its final value is the
                // one stored.
                velk::put_f64(r + kLastValue, velk::get_f64(velk::from_addr<uint8_t>(f->height)));
                PVW_EINS_HOE(int16_t{2}, r);
            }
            return answer;
        }
        case msg::kFldState: return POZ_CALL(message, f->real, a, b) | f->extra;
        default: return POZ_CALL(message, f->real, a, b);
    }
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t MAF_HOE(const int16_t& options, const int16_t& state, const velk::addr32_t& height, const int16_t& field) {
    if (height == 0) return -1;
    int16_t kept = options;
    // State 0 turns off both the last value and the cursor options: 0xC3 becomes 0x03.
    if (state == 0) kept = static_cast<int16_t>(kept & ~0xC0);
    const PozHandler h = handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return handle;
    int16_t real_state = state;
    uint8_t record[kRecord];
    // Kept mode bits take the place of the caller's state when the real field is created.
    if ((kept & 0x40) != 0 && PVW_EINS_HOE(int16_t{1}, record) == 0 && velk::get_i16(record + kCursorSwitch) == 1)
        real_state = velk::get_i16(record + kModeBits);
    const int16_t decimals = PRFLAG(int16_t{1}) != 0 ? int16_t{4} : int16_t{3};
    const int16_t real = EDT_REAL(zero, int16_t{12}, decimals, real_state, height, int16_t{8}, field);
    if (real <= 0) {
        // The outer object's real is still 0 here, so its deletion does not try to delete a second
        // field.
        POZ_LOE(handle);
        return real;
    }
    velk::addr32_t at = 0;
    POZ_ZEIG(handle, at);
    auto* f = velk::from_addr<HeightField>(at);
    f->options = kept;
    f->height = height;
    f->field = field;
    f->real = real;
    return handle;
}
