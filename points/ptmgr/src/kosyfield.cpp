// The coordinate-system group of masks: a number field (or, with option
// bit 4, the short name as the entry), and read-only fields for the names,
// the kind and the bounds of the system it names. The list key on the
// entry field opens the choice table; leaving it checks the system against
// the table, the kind mask and (option bit 12) the main systems.
#include <algorithm>
#include <cstring>
#include <string>

#include "block/heap.h"
#include "korsys_internal.h"
#include "ptmgr/korsys.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"

namespace ptmgr {
namespace {

namespace msg = velk::msg;
using korsys::Table;

constexpr int16_t kNotInTable = 7215;
constexpr int16_t kKeyList = 273, kListBase = 2000;
constexpr int kParts = 8;  // number, short, long, kind, easting min, easting max, northing min, northing max
constexpr int kNumber = 0, kShort = 1, kLong = 2, kKind = 3, kBounds = 4;
constexpr int16_t kSizes[kParts] = {2, 8, 40, 2, 8, 8, 8, 8};
// The number field's limits (the field keeps their addresses).
const int16_t g_lowest_number = 0, g_highest_number = 999;

#pragma pack(push, 2)
struct Group {
    screen::PozHeader head;
    int16_t options;
    int16_t open;
    int16_t kinds;
    velk::addr32_t cells[kParts];
    uint16_t own_cells;  // one bit per cell the group allocated
    int16_t first;
    int16_t count;
    int16_t parts[kParts];   // sub-field objects (0: none)
    int16_t fields[kParts];  // their mask field numbers
    int16_t current;
};
#pragma pack(pop)

Group* group_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<Group>(at);
}

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

int entry_part(const Group& g) { return (g.options & 16) != 0 ? kShort : kNumber; }

int part_of_field(const Group& g, int16_t field) {
    for (int i = 0; i < kParts; ++i)
        if (g.parts[i] > 0 && g.fields[i] == field) return i;
    return -1;
}

int32_t send(int16_t message, int16_t handle, int16_t a, int16_t b) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}

// The system's values into the caller's variables (blank and 0 when r is null).
void copy_out(Group& g, const KosySatz* r) {
    auto put = [&](int part, const void* value) {
        if (g.cells[part] != 0)
            std::memcpy(velk::from_addr<void>(g.cells[part]), value, static_cast<size_t>(kSizes[part]));
    };
    KosySatz blank{};
    std::memset(blank.short_name, ' ', 8);
    std::memset(blank.long_name, ' ', 40);
    const KosySatz& s = r != nullptr ? *r : blank;
    // The entry itself stays as typed when the system is unknown.
    if (r != nullptr) {
        put(kNumber, &s.number);
        put(kShort, s.short_name);
    } else if (entry_part(g) == kNumber) {
        put(kShort, s.short_name);
    }
    if ((g.options & 2) != 0) put(kLong, s.long_name);
    if ((g.options & 4) != 0) put(kKind, &s.kind);
    if ((g.options & 8) != 0) {
        put(kBounds, &s.easting_min);
        put(kBounds + 1, &s.easting_max);
        put(kBounds + 2, &s.northing_min);
        put(kBounds + 3, &s.northing_max);
    }
}

void show_all(Group& g) {
    for (int i = 0; i < kParts; ++i) send(msg::kFldReload, g.parts[i], 0, g.fields[i]);
}

// Reads the system the entry names: its position, 0 when not found.
int16_t read_system(const Group& g, KosySatz& r) {
    Table t;
    if (entry_part(g) == kShort) {
        const std::string_view name(velk::from_addr<char>(g.cells[kShort]), 8);
        return korsys::find(t, 2, 0, 0, name, {}, r);
    }
    const int16_t number = velk::get_i16(velk::from_addr<uint8_t>(g.cells[kNumber]));
    return korsys::find(t, 1, 0, number, {}, {}, r);
}

// The check of the entry: 0 accepted (values copied), 9 refused.
int16_t check(Group& g) {
    KosySatz r{};
    const bool found = read_system(g, r) > 0;
    const bool refused =
        !found || (g.kinds != 0 && (r.kind & g.kinds) == 0) || ((g.options & 0x1000) != 0 && r.number <= 2);
    if (refused) {
        std::string shown;
        if (entry_part(g) == kShort)
            shown = trimmed(velk::from_addr<char>(g.cells[kShort]), 8);
        else
            shown = std::to_string(velk::get_i16(velk::from_addr<uint8_t>(g.cells[kNumber])));
        message(0, kNotInTable, shown);
        return 9;
    }
    copy_out(g, &r);
    for (int i = 0; i < kParts; ++i)
        if (i != entry_part(g)) send(msg::kFldReload, g.parts[i], 0, g.fields[i]);
    return 0;
}

// True when a system was chosen (Enter in the choice table).
bool choose(Group& g) {
    int16_t number = velk::get_i16(velk::from_addr<uint8_t>(g.cells[kNumber]));
    const int16_t options = static_cast<int16_t>(g.options & 0x1000), one = 1;
    if (KOSY_WAHL(options, one, g.kinds, number) != 13) return false;
    velk::put_le16(velk::from_addr<uint8_t>(g.cells[kNumber]), static_cast<uint16_t>(number));
    KosySatz r{};
    if (read_system(g, r) > 0) copy_out(g, &r);
    show_all(g);
    return true;
}

int32_t on_key(Group& g, int16_t message, void* a, void* b) {
    int16_t local = 0;
    int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
    const int entry = entry_part(g);
    if (g.current == g.parts[entry] && g.parts[entry] > 0 && (key == kKeyList || key == kListBase + g.fields[entry])) {
        // Only a system chosen counts as entered: a list left with Esc
        // leaves the entry as it was and the key used up.
        if (entry != kNumber || !choose(g)) {
            key = 0;
            return 0;
        }
        send(msg::kFldReedit, g.parts[entry], 0, g.fields[entry]);
        key = 1000;
        return 0;
    }
    return g.current > 0 ? POZ_CALL(message, g.current, a, b) : 0;
}

void free_cells(Group& g) {
    for (int i = 0; i < kParts; ++i) {
        if ((g.own_cells & (1u << i)) != 0 && g.cells[i] != 0) HEAP_FREE(g.cells[i]);
        if ((g.own_cells & (1u << i)) != 0) g.cells[i] = 0;
    }
    g.own_cells = 0;
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Group);
    auto* g = static_cast<Group*>(record);
    if (message == screen::kPozMsgCreated) {
        std::memset(reinterpret_cast<uint8_t*>(g) + sizeof(screen::PozHeader), 0,
                    sizeof(Group) - sizeof(screen::PozHeader));
        return 0;
    }
    if (message == screen::kPozMsgDeleted) {
        for (int16_t& p : g->parts)
            if (p > 0) POZ_LOE(p), p = 0;
        free_cells(*g);
        return 0;
    }
    const int entry = entry_part(*g);
    const int16_t field = arg16(b);
    switch (message) {
        case msg::kFldDefine: return 0;
        case msg::kFldEnter: {
            const int part = part_of_field(*g, field);
            if (part < 0) return 0;
            g->current = g->parts[part];
            return POZ_CALL(message, g->current, a, b);
        }
        case msg::kFldKey: return on_key(*g, message, a, b);
        case msg::kFldReedit: {
            const int part = part_of_field(*g, field);
            if (part == entry) {
                KosySatz r{};
                if (read_system(*g, r) > 0)
                    copy_out(*g, &r);
                else
                    copy_out(*g, nullptr);
                for (int i = 0; i < kParts; ++i)
                    if (i != entry) send(msg::kFldReload, g->parts[i], 0, g->fields[i]);
            }
            return part >= 0 ? POZ_CALL(message, g->parts[part], a, b) : 0;
        }
        case msg::kFldLeave: {
            if (g->current <= 0) return 0;
            int32_t answer = POZ_CALL(message, g->current, a, b);
            // Only a system the user entered is checked: one left as it came
            // (none, while the caller wants none) does not hold the cursor.
            const bool shows_only = (g->options & 0x100) != 0;
            const bool entered = (answer & msg::kFldAnswerChanged) != 0;
            if (!shows_only && entered && g->current == g->parts[entry] && (answer & msg::kFldAnswerFocusKept) == 0 &&
                check(*g) != 0)
                answer |= msg::kFldAnswerFocusKept;
            return answer;
        }
        case msg::kFldCheck: {
            // The system is checked when its field is left, not when the
            // mask ends: a group the user did not enter (display only, or
            // no system wanted) does not hold the mask.
            const int part = part_of_field(*g, field);
            return part < 0 ? 0 : POZ_CALL(message, g->parts[part], a, b);
        }
        case msg::kFldEnable:
        case msg::kFldDisable:
        case msg::kFldBind:
        case msg::kFldButtons: {
            const int part = part_of_field(*g, field);
            if (part < 0) return 0;
            const int32_t answer = POZ_CALL(message, g->parts[part], a, b);
            if (part == entry && entry == kNumber) MSK_SCHALT(message, int16_t{2}, g->head.handle, field);
            return answer;
        }
        default: break;
    }
    if (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast)
        return g->current > 0 ? POZ_CALL(message, g->current, a, b) : 0;
    const int part = part_of_field(*g, field);
    return part >= 0 ? POZ_CALL(message, g->parts[part], a, b) : 0;
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t MAF_KOSY(const int16_t& options, const int16_t& open, const int16_t& kinds, const velk::addr32_t& number,
                 const velk::addr32_t& short_name, const velk::addr32_t& long_name, const velk::addr32_t& kind,
                 const velk::addr32_t& easting_min, const velk::addr32_t& easting_max,
                 const velk::addr32_t& northing_min, const velk::addr32_t& northing_max, const int16_t& first) {
    const PozHandler h = handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return handle;
    Group* g = group_of(handle);
    if (g == nullptr) return -1;
    g->options = options;
    g->open = open;
    g->kinds = kinds;
    const velk::addr32_t given[kParts] = {number,      short_name,  long_name,    kind,
                                          easting_min, easting_max, northing_min, northing_max};
    for (int i = 0; i < kParts; ++i) {
        g->cells[i] = given[i];
        if (given[i] != 0) continue;
        velk::addr32_t cell = 0;
        if (HEAP_ALLO(kSizes[i], cell) < 0 || cell == 0) {
            POZ_LOE(handle);
            return -1;
        }
        g = group_of(handle);
        std::memset(velk::from_addr<void>(cell), i == kShort || i == kLong ? ' ' : 0, static_cast<size_t>(kSizes[i]));
        g->cells[i] = cell;
        g->own_cells = static_cast<uint16_t>(g->own_cells | (1u << i));
    }
    // The system named now.
    KosySatz r{};
    if (read_system(*g, r) > 0)
        copy_out(*g, &r);
    else
        copy_out(*g, nullptr);
    // With option bit 8 the group only shows the system.
    const bool display_only = (options & 0x100) != 0;
    const int16_t on = velk::edit::kEnabled | velk::edit::kSelectAll | velk::edit::kInsert;
    const int16_t shown = 0;
    int16_t f = first, failed = 0;
    auto add = [&](int part, int16_t object) {
        if (object <= 0 && failed == 0) failed = object < 0 ? object : int16_t{-1};
        g = group_of(handle);
        g->parts[part] = object;
        g->fields[part] = f++;
        ++g->count;
    };
    if ((options & 16) == 0) {
        const int16_t number_part =
            EDT_INT(zero, int16_t{3}, display_only ? shown : on, g->cells[kNumber], int16_t{2}, zero);
        if (!display_only && number_part > 0) {
            EDT_MIMA(int16_t{1}, velk::to_addr(&g_lowest_number), zero, number_part);
            EDT_MIMA(int16_t{2}, velk::to_addr(&g_highest_number), zero, number_part);
        }
        add(kNumber, number_part);
    }
    const int16_t short_options = (options & 16) != 0 && !display_only ? on : shown;
    add(kShort, EDT_TEXT(zero, int16_t{8}, zero, short_options, g->cells[kShort], int16_t{8}, zero));
    if ((options & 2) != 0) add(kLong, EDT_TEXT(zero, int16_t{40}, zero, shown, g->cells[kLong], int16_t{40}, zero));
    if ((options & 4) != 0) add(kKind, MAF_KSY_ART(int16_t{0x100}, g->cells[kKind], zero));
    if ((options & 8) != 0)
        for (int i = 0; i < 4; ++i)
            add(kBounds + i, EDT_REAL(zero, int16_t{14}, int16_t{4}, shown, g->cells[kBounds + i], int16_t{8}, zero));
    // A group short of a sub-field is none: its mask would run without it.
    if (failed < 0) {
        POZ_LOE(handle);
        return failed;
    }
    return handle;
}
