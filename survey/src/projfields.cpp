// The ellipsoid and projection-system fields of masks. The ellipsoid field
// is a list with up to two display fields for the semi-axes of the chosen
// ellipsoid, refreshed whenever the mask begins and whenever an input ends;
// the projection field is a list that a companion object may switch on and
// off through an enable flag.
#include "survey/projfields.h"

#include <cstring>

#include "field_common.h"
#include "block/heap.h"
#include "screen/registry.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/texts.h"

namespace {

using survey::field::arg16;
using survey::field::record_of;
using survey::field::send;

namespace msg = velk::msg;

// Builds two compound mask fields, each an object that owns inner fields and passes the mask's
// messages on to them. MAF_ELLOI creates the ellipsoid object and sends it a definition, from
// which set_up makes the list and the axis fields; look_up then writes the axes of the chosen
// number into the memory those fields show. MAF_GAUSYS makes its list first and sends the list's
// handle along with the definition. Both keep the address of the caller's number, so that variable
// must live as long as the field.
constexpr int16_t kEllipsoidNames = 7660, kEllipsoidAxes = 7661, kProjectionNames = 7650;
// An axis entry is a 2-byte ellipsoid number followed by two 8-byte reals, 18 bytes in all.
constexpr int16_t kEntry = 42, kShown = 40, kAxisEntry = 18;
constexpr int16_t kDefineEllipsoid = 10200, kAskCompanion = 10001;
constexpr int16_t kListFlags = 4, kDisplayOnly = 0x100;
constexpr int kList = 0, kAxisA = 1, kAxisB = 2, kParts = 3;

#pragma pack(push, 2)
struct Ellipsoid {
    screen::PozHeader head;
    int16_t options;
    velk::addr32_t number;
    // Where the axes are written: the caller's memory if an address was given, otherwise a cell
    // from the heap.
    velk::addr32_t axes[2];
    int16_t first;
    uint16_t own;  // bit i: axis cell i is the field's own
    int16_t count;
    int16_t fields[kParts];
    int16_t handles[kParts];
    // Creation sets this to 0, which is kList, so input messages that arrive before any field is
    // entered go to the list.
    int16_t input;  // the part with the input
};
// Everything after the header is copied as one block from the define message, so the order and
// packing of these members are also the layout of that message.
struct Projection {
    screen::PozHeader head;
    int16_t options;
    int16_t kept[2];
    velk::addr32_t number;
    int16_t watch;
    int16_t companion_field;
    int16_t companion;
    velk::addr32_t enable;
    int16_t field;
    int16_t list;
};
#pragma pack(pop)
static_assert(sizeof(Projection) - sizeof(screen::PozHeader) == 24, "projection field definition");

// Copied bytewise because the reals start at offsets 2 and 10 of an entry and need not be aligned
// for a double.
double get_r8(const uint8_t* p) {
    double v = 0.0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The semi-axes of the ellipsoid the list holds (0 and 0 when unknown).
void look_up(Ellipsoid& e) {
    if (e.number == 0) return;
    const int16_t number = velk::get_i16(velk::from_addr<uint8_t>(e.number));
    double a = 0.0, b = 0.0;
    uint8_t entry[kAxisEntry];
    // The offset is passed as 16 bits, so the search stops while a whole entry still fits: the
    // last offset tried is 32742, since the next one, 32760, exceeds 32767 - 18.
    for (int32_t off = 0; off <= INT16_MAX - kAxisEntry; off += kAxisEntry) {
        // A short read marks the end of the table.
        if (PTX_LESB(kEllipsoidAxes, static_cast<int16_t>(off), entry, kAxisEntry) != kAxisEntry) break;
        if (velk::get_i16(entry) != number) continue;
        a = get_r8(entry + 2);
        b = get_r8(entry + 10);
        break;
    }
    // Written even when no entry matched, so the axes of an earlier choice do not stay on display.
    if (e.axes[0] != 0) std::memcpy(velk::from_addr<void>(e.axes[0]), &a, sizeof a);
    if (e.axes[1] != 0) std::memcpy(velk::from_addr<void>(e.axes[1]), &b, sizeof b);
}

// Tests the handle as well as the number, because a part that was not made has field number 0 and
// would otherwise match a message for field 0. The answer -1 makes forward return 0.
int part_of(const Ellipsoid& e, int16_t field) {
    for (int i = 0; i < kParts; ++i)
        if (e.handles[i] > 0 && e.fields[i] == field) return i;
    return -1;
}

int32_t forward(const Ellipsoid& e, int part, int16_t message, void* a, void* b) {
    if (part < 0 || e.handles[part] <= 0) return 0;
    return POZ_CALL(message, e.handles[part], a, b);
}

// Frees only the cells marked as the field's own; an address supplied by the caller is left alone.
// Clearing the marks makes a second call do nothing.
void free_cells(Ellipsoid& e) {
    for (int i = 0; i < 2; ++i) {
        if ((e.own & (1u << i)) != 0 && e.axes[i] != 0) HEAP_FREE(e.axes[i]);
        if ((e.own & (1u << i)) != 0) e.axes[i] = 0;
    }
    e.own = 0;
}

// Takes the definition and makes the inner fields; a field that cannot be
// made ends the set-up with the fields made so far.
int32_t set_up(int16_t handle, const void* definition) {
    // The record is fetched again by its handle after each allocation and each new inner field, so
    // a pointer from before such a call is not relied on. Keep that pattern when adding calls
    // here.
    Ellipsoid* e = record_of<Ellipsoid>(handle);
    if (e == nullptr || definition == nullptr) return -1;
    const auto* d = static_cast<const uint8_t*>(definition);
    // The definition holds the options at byte 0, the number's address at 2, the two axis
    // addresses at 6 and 10, and the first field number at 14. MAF_ELLOI writes the same offsets,
    // so both have to change together.
    e->options = velk::get_i16(d);
    e->number = velk::get_le32(d + 2);
    e->axes[0] = velk::get_le32(d + 6);
    e->axes[1] = velk::get_le32(d + 10);
    e->first = velk::get_i16(d + 14);
    for (int i = 0; i < 2; ++i) {
        // An axis without an address gets a zeroed cell even if no field shows it. Its mark is set
        // at once, so deleting the object frees it even when a later step fails.
        if (e->axes[i] != 0) continue;
        velk::addr32_t cell = 0;
        if (HEAP_ALLO(int16_t{8}, cell) < 0 || cell == 0) return -1;
        e = record_of<Ellipsoid>(handle);
        std::memset(velk::from_addr<void>(cell), 0, 8);
        e->axes[i] = cell;
        e->own = static_cast<uint16_t>(e->own | (1u << i));
    }
    const int16_t zero = 0;
    const int16_t list_flags = (e->options & 0x100) != 0 ? int16_t{kListFlags | kDisplayOnly} : kListFlags;
    int16_t field = e->first;
    const int16_t list = EDK_PTX(list_flags, kShown, e->number, kEllipsoidNames, kEntry, field);
    e = record_of<Ellipsoid>(handle);
    if (list <= 0) return list < 0 ? list : int16_t{-1};
    e->handles[kList] = list;
    e->fields[kList] = field++;
    e->count = 1;
    for (int part = kAxisA; part <= kAxisB; ++part) {
        // Bit 0 of the options asks for the first axis and bit 1 for the second. Numbers are given
        // out only to fields that are made: with options 2 and first number 20, the list is 20 and
        // the second axis 21.
        if ((e->options & (1 << (part - 1))) == 0) continue;
        const int16_t h = EDT_REAL(zero, int16_t{14}, int16_t{5}, zero, e->axes[part - 1], int16_t{8}, field);
        e = record_of<Ellipsoid>(handle);
        // A result of 0 also counts as failure and is turned into -1, because 0 from set_up means
        // success.
        if (h <= 0) return h < 0 ? h : int16_t{-1};
        e->handles[part] = h;
        e->fields[part] = field++;
        ++e->count;
    }
    look_up(*e);
    return 0;
}

int32_t ellipsoid_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Ellipsoid);
    auto* e = static_cast<Ellipsoid*>(record);
    if (message == screen::kPozMsgCreated) {
        std::memset(reinterpret_cast<uint8_t*>(e) + sizeof(screen::PozHeader), 0,
                    sizeof(Ellipsoid) - sizeof(screen::PozHeader));
        return 0;
    }
    if (message == screen::kPozMsgDeleted) {
        // The inner fields go before the cells, since the axis fields were made with the addresses
        // of those cells.
        for (int16_t& h : e->handles)
            if (h > 0) POZ_LOE(h), h = 0;
        free_cells(*e);
        return 0;
    }
    // Kept apart from the record so that the record can be looked up again after a forwarded
    // message.
    const int16_t handle = e->head.handle;
    const int16_t field = arg16(b);
    switch (message) {
        case kDefineEllipsoid: return set_up(handle, a);
        case msg::kFldBind: {
            const int32_t answer = forward(*e, part_of(*e, field), message, a, b);
            e = record_of<Ellipsoid>(handle);
            if (e != nullptr) look_up(*e);
            return answer;
        }
        case msg::kFldChanged: {
            // Here a names the field that changed and b the field being told. Only a change of the
            // list matters, and an axis field is then told to reload from its cell.
            if (e->handles[kList] <= 0 || arg16(a) != e->fields[kList]) return 0;
            const int part = part_of(*e, field);
            if (part == kAxisA || part == kAxisB) send(msg::kFldReload, e->handles[part], 0, field);
            return forward(*e, e->input, message, a, b);
        }
        case msg::kFldEnter: {
            const int part = part_of(*e, field);
            // A number that belongs to no part leaves the remembered part as it was.
            if (part >= 0) e->input = static_cast<int16_t>(part);
            return forward(*e, part, message, a, b);
        }
        default: break;
    }
    // These messages follow the remembered input part; the field number in b is not consulted.
    if (message >= 121 && message <= 129) {
        const int32_t answer = forward(*e, e->input, message, a, b);
        if (message == msg::kFldLeave) {
            // Forwarding can run other handlers, so the record is fetched again and may be gone.
            // The axes are looked up only now, after the inner field has dealt with the end of
            // input.
            e = record_of<Ellipsoid>(handle);
            if (e != nullptr) look_up(*e);
        }
        return answer;
    }
    return forward(*e, part_of(*e, field), message, a, b);
}

// The list takes input only while the flag is 1 and the companion agrees.
void enable_rule(const Projection& p) {
    // Without a flag address the list is neither switched on nor off.
    if (p.enable == 0) return;
    const int16_t flag = velk::get_i16(velk::from_addr<uint8_t>(p.enable));
    const int32_t answer = send(kAskCompanion, p.companion, 0, p.companion_field);
    // Both conditions have to hold: flag 1 with a companion answer of 0 disables the list, as does
    // flag 0 with an answer of 1.
    send(flag == 1 && static_cast<int16_t>(answer) == 1 ? msg::kFldEnable : msg::kFldDisable, p.list, 0, p.field);
}

int32_t projection_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Projection);
    auto* p = static_cast<Projection*>(record);
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        case screen::kPozMsgDeleted:
            if (p->list > 0) POZ_LOE(p->list);
            p->list = 0;
            return 0;
        case msg::kFldDefine:
            if (a != nullptr)
                std::memcpy(reinterpret_cast<uint8_t*>(p) + sizeof(screen::PozHeader), a,
                            sizeof(Projection) - sizeof(screen::PozHeader));
            return 0;
        default: break;
    }
    if (p->list <= 0) return 0;
    const int16_t handle = p->head.handle;
    // Input messages go to the list before the number check below, so they pass whatever b holds.
    if (message >= 121 && message <= 129) return POZ_CALL(message, p->list, a, b);
    if (arg16(b) != p->field) return 0;
    if (message == msg::kFldBind || (message == msg::kFldChanged && p->companion_field != 0 &&
                                     (arg16(a) == p->watch || arg16(a) == p->companion_field))) {
        // The rule is applied before the message reaches the list. It sends messages to other
        // objects, so the record has to be fetched again before p is used.
        enable_rule(*p);
        p = record_of<Projection>(handle);
        if (p == nullptr || p->list <= 0) return 0;
    }
    return POZ_CALL(message, p->list, a, b);
}

}  // namespace

int16_t MAF_ELLOI(const int16_t& options, int16_t& number, const velk::addr32_t& semi_major,
                  const velk::addr32_t& semi_minor, const int16_t& first) {
    const PozHandler h = ellipsoid_handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{screen::kPozWindowBound}, zero, zero);
    if (handle < 0) return handle;
    uint8_t definition[38] = {};
    velk::put_le16(definition, static_cast<uint16_t>(options));
    velk::put_le32(definition + 2, velk::to_addr(&number));
    velk::put_le32(definition + 6, semi_major);
    velk::put_le32(definition + 10, semi_minor);
    velk::put_le16(definition + 14, static_cast<uint16_t>(first));
    int16_t length = sizeof definition;
    POZ_CALL(kDefineEllipsoid, handle, definition, &length);
    return handle;
}

int16_t MAF_GAUSYS(const int16_t& options, const int16_t& kept1, const int16_t& kept2, int16_t& number,
                   const int16_t& watch_key, const int16_t& companion_field, const int16_t& companion,
                   const velk::addr32_t& enable, const int16_t& field) {
    const PozHandler h = projection_handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{screen::kPozWindowBound}, zero, zero);
    if (handle < 0) return handle;
    const int16_t flags = (options & 0x100) != 0 ? int16_t{kListFlags | kDisplayOnly} : kListFlags;
    const int16_t list = EDK_PTX(flags, kShown, velk::to_addr(&number), kProjectionNames, kEntry, field);
    if (list <= 0) {
        POZ_LOE(handle);
        return list < 0 ? list : int16_t{-1};
    }
    // Serves as a typed image of the definition: its header part is not sent, and the message
    // starts at the first byte after it. The handler stores the list's handle from here and later
    // deletes that list along with the object.
    Projection def{};
    def.options = options;
    def.kept[0] = kept1;
    def.kept[1] = kept2;
    def.number = velk::to_addr(&number);
    def.watch = watch_key;
    def.companion_field = companion_field;
    def.companion = companion;
    def.enable = enable;
    def.field = field;
    def.list = list;
    int16_t length = sizeof(Projection) - sizeof(screen::PozHeader);
    POZ_CALL(msg::kFldDefine, handle, reinterpret_cast<uint8_t*>(&def) + sizeof(screen::PozHeader), &length);
    return handle;
}
