// The record filters and the record readers of the tables.
//
// A filter reads the entry of the table library at an offset that the
// table opened last fixed; a filter made while that table's entries are too
// short for what it reads passes every record instead of reading past them.
#include "mesh/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "mesh_state.h"
#include "screen/registry.h"
#include "sitelib/files.h"
#include "tbx/tbx.h"
#include "velk/le.h"

namespace mesh {
namespace {

constexpr int16_t kTriangleType = 9;
// Both answers end a walk: read_table turns them into kEndOfRecords, apart from real errors.
constexpr int16_t kTbxNoRecord = -901;
constexpr int16_t kTbxAllFiltered = -903;

#pragma pack(push, 2)
// The header has to stay the first member in all three filter records: common() clears what lies
// behind it.
struct MaskFilter {
    screen::PozHeader head;
    int16_t mask;
    int16_t value;
    int16_t offset;
    int16_t usable;  // the entry holds the word at the offset
};
struct TileFilter {
    screen::PozHeader head;
    // Lowest x, lowest y, highest x, highest y, as FLT_I2MIMA_TR fills them.
    int16_t tiles[4];
    int16_t offset;
    int16_t usable;
};
struct CombinedFilter {
    screen::PozHeader head;
    int16_t count;
    int16_t members[2];
};
#pragma pack(pop)

template <class Rec>
Rec* record_of(void* r) {
    return static_cast<Rec*>(r);
}

// Measured against the entry length of the table opened or created last. With a length of 10, a
// word at offset 8 still fits and one at 9 does not. The sum is made in 32 bits, so a large offset
// cannot wrap.
bool fits(int16_t offset, int16_t size) { return offset >= 0 && int32_t{offset} + size <= state().entry_length; }

// Answers the two messages all filters treat alike; handled tells the caller whether to return the
// result or look at the message itself.
template <class Rec>
int32_t common(const int16_t& message, void* record, bool& handled) {
    handled = true;
    if (message == screen::kPozMsgCreated) {
        // Clearing also sets usable or count to 0, so a new filter passes every record until its
        // parameters arrive.
        std::memset(static_cast<uint8_t*>(record) + sizeof(screen::PozHeader), 0,
                    sizeof(Rec) - sizeof(screen::PozHeader));
        return 0;
    }
    if (message == screen::kPozMsgSize) return sizeof(Rec);
    handled = false;
    return 0;
}

// To set, a holds mask and value as two little-endian words and b the offset; to ask, a is the
// entry. The answer 0 passes a record and 1 filters it out.
int32_t mask_handler(const int16_t& message, void* record, void* a, void* b) {
    bool handled = false;
    const int32_t r = common<MaskFilter>(message, record, handled);
    if (handled) return r;
    MaskFilter* f = record_of<MaskFilter>(record);
    if (message == kMsgFilterSet) {
        const auto* p = static_cast<const uint8_t*>(a);
        f->mask = velk::get_i16(p);
        f->value = velk::get_i16(p + 2);
        f->offset = *static_cast<const int16_t*>(b);
        // Decided once, when the parameters are set. After a table with another entry length is
        // opened, the filter keeps this verdict until it is set again.
        f->usable = fits(f->offset, 2) ? 1 : 0;
        return 0;
    }
    if (message == kMsgFilterAsk) {
        if (f->usable == 0 || a == nullptr) return 0;
        const int16_t word = velk::get_i16(static_cast<const uint8_t*>(a) + f->offset);
        // With mask 6 and value 2, the word 11 passes (11 & 6 = 2) and 12 is filtered out (12 & 6
        // = 4). A value with bits outside the mask matches no record.
        return (word & f->mask) == f->value ? 0 : 1;
    }
    return 0;
}

int32_t tile_handler(const int16_t& message, void* record, void* a, void* b) {
    bool handled = false;
    const int32_t r = common<TileFilter>(message, record, handled);
    if (handled) return r;
    TileFilter* f = record_of<TileFilter>(record);
    if (message == kMsgFilterSet) {
        std::memcpy(f->tiles, a, sizeof f->tiles);
        f->offset = *static_cast<const int16_t*>(b);
        // Four words are read from the entry, so all 8 bytes have to fit.
        f->usable = fits(f->offset, 8) ? 1 : 0;
        return 0;
    }
    if (message == kMsgFilterAsk) {
        if (f->usable == 0 || a == nullptr) return 0;
        const auto* e = static_cast<const uint8_t*>(a) + f->offset;
        const int16_t x0 = velk::get_i16(e), y0 = velk::get_i16(e + 2);
        const int16_t x1 = velk::get_i16(e + 4), y1 = velk::get_i16(e + 6);
        // Zero in both x tiles stands for an entry without a usable extent; it passes rather than
        // being lost.
        if (x0 == 0 && x1 == 0) return 0;
        // Edges count as overlap: for filter tiles 2, 2, 4, 4 an entry from 4, 4 to 6, 6 passes,
        // one that begins at x = 5 does not.
        const bool apart = x1 < f->tiles[0] || y1 < f->tiles[1] || x0 > f->tiles[2] || y0 > f->tiles[3];
        return apart ? 1 : 0;
    }
    return 0;
}

int32_t combined_handler(const int16_t& message, void* record, void* a, void* b) {
    bool handled = false;
    const int32_t r = common<CombinedFilter>(message, record, handled);
    if (handled) return r;
    CombinedFilter* f = record_of<CombinedFilter>(record);
    if (message == kMsgFilterSet) {
        // Held to the two places of members, so the copy below cannot run past the record.
        const int16_t n = std::clamp<int16_t>(*static_cast<const int16_t*>(b), 0, 2);
        f->count = n;
        std::memcpy(f->members, a, sizeof(int16_t) * static_cast<size_t>(n));
        return 0;
    }
    if (message == kMsgFilterAsk) {
        int32_t answer = 0;
        for (int16_t i = 0; i < f->count; ++i) {
            answer = POZ_CALL(message, f->members[i], a, b);
            // One refusal is enough, and the filters behind it are not asked. Other answers let
            // the loop go on, so the last member's answer is returned; without members it is 0.
            if (static_cast<int16_t>(answer) == 1) break;
        }
        return answer;
    }
    return 0;
}

int16_t make(PozHandler handler, int16_t size) {
    const int16_t zero = 0;
    return POZ_NEU(zero, handler, zero, zero, size);
}

// Truncation alone would put -0.5 and 0.5 tile sizes both into tile 0, so negative values go one
// lower: -0.5 gives -1. An exact negative multiple moves too: -2.0 gives -3. The clamp comes
// before the cast because a double outside the range of int16_t has no defined result.
int16_t tile_of(double v) {
    double t = std::trunc(v / kTileSize);
    if (v < 0) t -= 1.0;
    return static_cast<int16_t>(std::clamp(t, -32768.0, 32767.0));
}

// The combined filter's members: the mask filter first, then the tiles.
int16_t update_combined() {
    State& s = state();
    int16_t members[2] = {};
    int16_t n = 0;
    if (s.mask_filter > 0) members[n++] = s.mask_filter;
    if (s.tile_filter > 0) members[n++] = s.tile_filter;
    // With no member left the combined filter is released, and handle 0 makes read_table read
    // unfiltered.
    if (n == 0) {
        if (s.combined_filter > 0) POZ_LOE(s.combined_filter);
        s.combined_filter = 0;
        s.combined_members = 0;
        return 0;
    }
    // Created with the first member and kept while one remains, so its handle stays the same when
    // the other comes or goes.
    if (s.combined_filter <= 0) {
        const int16_t h = make(combined_handler, sizeof(CombinedFilter));
        if (h <= 0) return h;
        s.combined_filter = h;
    }
    s.combined_members = n;
    return static_cast<int16_t>(POZ_CALL(kMsgFilterSet, s.combined_filter, members, &n));
}

// Installs, removes or moves one filter; `set` sends its parameters.
int16_t filter_mode(int16_t mode, int16_t& handle, PozHandler handler, int16_t size, void* parameters, int16_t offset) {
    if (mode == 0) {
        if (handle > 0) return kFilterExists;
        const int16_t h = make(handler, size);
        if (h <= 0) return h;
        const int16_t st = static_cast<int16_t>(POZ_CALL(kMsgFilterSet, h, parameters, &offset));
        // The handle is stored only after the parameters were taken; until then the new filter
        // belongs to this function and must be released here.
        if (st < 0) {
            POZ_LOE(h);
            return st;
        }
        handle = h;
        return update_combined();
    }
    if (mode == 1) {
        if (handle <= 0) return kFilterExists;
        POZ_LOE(handle);
        handle = 0;
        return update_combined();
    }
    if (mode == 2) {
        if (handle <= 0) return kFilterExists;
        // The handle does not change, so the combined filter needs no update. The offset is sent
        // again as well, which renews the check against the current entry length.
        return static_cast<int16_t>(POZ_CALL(kMsgFilterSet, handle, parameters, &offset));
    }
    return -1;
}

// The low two bits of flags are the library's read mode, 16 or 32 switches the combined filter on,
// 64 reads the entry without the record, and 8 is refused.
int16_t read_table(int16_t& flags, int16_t table, int32_t& number, uint8_t* buffer, int32_t capacity, int32_t& length,
                   int16_t& entry_word) {
    if ((flags & 8) != 0) return -2;
    int16_t mode = static_cast<int16_t>(flags & 3);
    const int16_t filter = (flags & 48) != 0 ? state().combined_filter : int16_t{0};
    // The library writes a whole entry of the table's length.
    const int16_t entry_length_key = 11;
    const int16_t entry_length = TBX_INFO2(entry_length_key, table);
    length = 0;
    std::vector<uint8_t> entry;
    try {
        // At least two bytes, because entry_word is taken from the start of the entry even if the
        // table reports a shorter or negative length.
        entry.assign(static_cast<size_t>(std::max<int16_t>(entry_length, 2)), 0);
    } catch (const std::bad_alloc&) {
        return -1;  // nothing read: an error, never the end of the records
    }
    const velk::addr32_t entry_address = velk::to_addr(entry.data());
    int16_t st = 0;
    if ((flags & 64) != 0) {
        st = TBX_TE_LES(mode, table, filter, number, entry_address);
    } else {
        velk::addr32_t address = velk::to_addr(buffer);
        const int16_t asked = mode;
        st = TBX_DS_LES(mode, table, filter, number, address, capacity, length, entry_address);
        // A record found but not read (too long, damaged) leaves the walk
        // before it; its entry names it, so that "next" passes it.
        if (st < 0 && st != kTbxNoRecord && st != kTbxAllFiltered && (asked == 1 || asked == 2)) {
            // The probe works on copies, so if it fails too, number and mode stay as the first
            // read left them.
            int16_t probe = asked;
            int32_t n = number;
            if (TBX_TE_LES(probe, table, filter, n, entry_address) >= 0) {
                number = n;
                mode = probe;
            }
        }
    }
    // The mode the library left goes back to the caller with the other bits untouched: flags 17
    // and a mode of 2 give 18.
    flags = static_cast<int16_t>((flags & ~3) | (mode & 3));
    if (st == kTbxNoRecord || st == kTbxAllFiltered) return kEndOfRecords;
    if (st < 0) return st;
    entry_word = velk::get_i16(entry.data());
    return st;
}

}  // namespace
}  // namespace mesh

using namespace mesh;

void FLT_I2MIMA_TR(const double box[4], int16_t tiles[4]) {
    for (int i = 0; i < 4; ++i) tiles[i] = tile_of(box[i]);
    // An inverted box gets 0 in both x tiles, the same pair that tile_handler takes in an entry as
    // no extent.
    if (tiles[0] > tiles[2] || tiles[1] > tiles[3]) tiles[0] = tiles[2] = 0;
}

void LDR_DRE_I2MM(const int16_t& mode, const double box[4], int16_t& status) try {
    int16_t tiles[4] = {};
    // Removing needs no tiles, so box is not read in mode 1.
    if (mode != 1) FLT_I2MIMA_TR(box, tiles);
    status = filter_mode(mode, state().tile_filter, tile_handler, sizeof(TileFilter), tiles, state().tile_offset);
} catch (const std::bad_alloc&) {
    status = -1;  // refused memory: the export guard would leave the status as it was
}

void LDR_DRE_I2MA(const int16_t& mode, const int16_t& mask, const int16_t& value, int16_t& status) try {
    // Packed byte by byte in the order and byte sequence mask_handler unpacks.
    uint8_t parameters[4];
    velk::put_le16(parameters, static_cast<uint16_t>(mask));
    velk::put_le16(parameters + 2, static_cast<uint16_t>(value));
    status = filter_mode(mode, state().mask_filter, mask_handler, sizeof(MaskFilter), parameters, state().mask_offset);
} catch (const std::bad_alloc&) {
    status = -1;  // refused memory: the export guard would leave the status as it was
}

// Mode 2 puts the caller's handle in place of the combined filter. From then on update_combined
// treats it as its own: it sends members to it, or releases it when none is left.
int16_t LDR_DRE_FLT(const int16_t& mode, const int16_t& handle) {
    if (mode == 2) state().combined_filter = handle;
    return state().combined_filter;
}

int32_t LDR_IDRAKT(const int16_t& mode, const int32_t& number) {
    if (mode == 2) state().active_triangle = number;
    return state().active_triangle;
}

int16_t LDR_HLES(int16_t& flags, const int16_t& handle, int32_t& number, const velk::addr32_t& buffer,
                 const int16_t& capacity, int16_t& length, int16_t& entry_word) {
    const bool entry_only = (flags & 64) != 0;
    if (handle <= 0) return -1;
    // Without room for a record nothing is read and length stays as it was. Reading entries alone
    // needs no buffer.
    if (!entry_only && (buffer == 0 || capacity <= 0)) return 0;
    int32_t got = 0;
    const int16_t st = read_table(flags, handle, number, velk::from_addr<uint8_t>(buffer),
                                  entry_only ? 32767 : capacity, got, entry_word);
    length = static_cast<int16_t>(std::min<int32_t>(got, 32767));
    return st;
}

// A reference of another type, or without a valid layer or record, answers 0 with nothing read.
int16_t LDR_LES(int16_t& flags, sitelib::ObjectRef& ref, LvsControl& list, int16_t& entry_word) {
    if (ref.type != kTriangleType || ref.layer <= 0 || ref.record < 0) return 0;
    const bool entry_only = (flags & 64) != 0;
    if (!entry_only && (list.buffer == 0 || list.capacity <= 0)) return 0;
    const int16_t two = 2, type = kTriangleType;
    int16_t layer = ref.layer;
    const uint8_t mask = 0;
    const int16_t table = MDVERW(two, type, layer, mask);
    // A layer without a table is reported like one whose records have run out, so a walk over
    // layers simply ends there.
    if (table <= 0) return table < 0 ? table : kEndOfRecords;
    int32_t number = ref.record;
    int32_t got = 0;
    const int16_t st = read_table(flags, table, number, velk::from_addr<uint8_t>(list.buffer),
                                  entry_only ? 32767 : list.capacity, got, entry_word);
    // After an error or at the end of the records, ref and list keep their values.
    if (st < 0) return st;
    ref.record = static_cast<int16_t>(number);
    if (!entry_only) list.used = static_cast<int16_t>(std::min<int32_t>(got, list.capacity));
    return st;
}

int16_t LDR_INFO(const int16_t& mode, const sitelib::ObjectRef& ref, int32_t& count) {
    count = 0;
    if (ref.type != kTriangleType || ref.layer <= 0 || ref.record < 0) return 0;
    const int16_t ten = 10, type = kTriangleType;
    int16_t layer = ref.layer;
    const uint8_t mask = 0;
    const int16_t table = MDVERW(ten, type, layer, mask);
    // The handle is the answer in every mode; the count is filled in for mode 1 alone and is
    // otherwise 0.
    if (table <= 0 || mode != 1) return table;
    const int16_t in_use = 10;
    const int32_t n = TBX_INFO4(in_use, table);
    if (n < 0) return static_cast<int16_t>(n);
    count = n;
    return table;
}
