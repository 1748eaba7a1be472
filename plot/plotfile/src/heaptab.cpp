// Heap tables: one growable block of the private heap and its descriptor.
#include <algorithm>
#include <cstring>

#include "block/heap.h"
#include "plotfile_internal.h"

using namespace plotfile;

namespace {

// Allocates, grows, shifts and fills single heap blocks, each described by a PltHeapTable the
// caller owns. Positions are 1-based and end is the place where the next byte is appended. Writing
// calls go through HTAB_PLATZ, which enlarges the block by way of HTAB_GROSS when the data would
// not fit; HTAB_UEBER stays within the existing data. A resize can move the block, so pointers
// into it and other copies of the descriptor are stale afterwards. Flag 1 marks a descriptor that
// MEM_TSHR still has to store, and flag 2 is added where contents change.
void heap_line(std::string_view text, const PltHeapTable& d) {
    if constexpr (kChecked) protocol({text, fmt(static_cast<uint32_t>(d.address), 12), fmt(d.length, 12)});
}

bool sane(const PltHeapTable& d) { return d.address != 0 && d.end >= 1 && d.length >= 0 && d.end <= d.length + 1; }

}  // namespace

int16_t HTAB_NEU(PltHeapTable& table, const int32_t& size) {
    velk::addr32_t address = 0;
    // A negative size never reaches the heap. A failure gives a negative result and leaves the
    // descriptor as it was; a positive heap code becomes -1.
    const int32_t rc = size < 0 ? -1 : HEAP_ALLO4(size, address);
    if (rc != 0) return static_cast<int16_t>(rc < 0 ? rc : -1);
    table = {static_cast<int32_t>(address), size, 1, 1};
    heap_line(" neuer Memoryblock      :", table);
    return 0;
}

int16_t HTAB_LOE(PltHeapTable& table) {
    if (table.address != 0) {
        heap_line(" Memoryblock gel\x94scht   :", table);
        HEAP_FREE(static_cast<velk::addr32_t>(table.address));
    }
    // The cleared descriptor makes a second call harmless. Flag 1 stays on so that MEM_TSHR writes
    // the emptied record instead of skipping it as unchanged.
    table = {0, 0, 0, 1};
    return 0;
}

int16_t HTAB_GROSS(PltHeapTable& table, const int32_t& size) {
    if (!sane(table) || size < 0) return -1;
    // Resized in place where the heap can, so growing by the fixed step
    // does not copy the whole table each time.
    auto address = static_cast<velk::addr32_t>(table.address);
    if (HEAP_REALLO4(size, address) != 0) return -1;
    // A smaller size cuts the data: end 101 resized to 60 gives end 61. When growing, end keeps
    // its value.
    const int32_t copied = std::min(size, table.end - 1);
    const PltHeapTable old = table;
    table.address = static_cast<int32_t>(address);
    table.length = size;
    table.end = copied + 1;
    table.flags = static_cast<int16_t>(table.flags | 1);
    if constexpr (kChecked) {
        protocol({" Memoryblock resized alt:", fmt(static_cast<uint32_t>(old.address), 12), fmt(old.length, 12),
                  " neu:", fmt(static_cast<uint32_t>(table.address), 12), fmt(table.length, 12)});
    }
    return 0;
}

int16_t HTAB_PLATZ(PltHeapTable& table, const int32_t& n) {
    if (!sane(table) || n < 0) return -1;
    // With length 10240, end 10001 and n 500 the need is 10500, so the block grows by the 10240
    // step to 20480. A larger n is added in full, which suffices because the data never exceed the
    // old length.
    const int64_t need = static_cast<int64_t>(table.end) - 1 + n;
    if (need <= table.length) return 0;
    // What is missing, and at least 10240 bytes.
    const int64_t size = static_cast<int64_t>(table.length) + std::max<int64_t>(n, kGrowth);
    if (size > INT32_MAX) return -1;
    return HTAB_GROSS(table, static_cast<int32_t>(size));
}

// Opens a gap of delta bytes before position, or removes -delta bytes from there on. A new gap
// still holds old bytes until the caller fills it. With position equal to end nothing moves and
// the table just gets longer.
int16_t HTAB_LUECKE(PltHeapTable& table, const int32_t& position, const int32_t& delta) {
    if (!sane(table) || position < 1 || position > table.end) return -1;
    if (delta > 0) {
        if (const int16_t rc = HTAB_PLATZ(table, delta); rc != 0) return rc;
        // The pointer is taken after HTAB_PLATZ, since growing may have moved the block.
        uint8_t* p = at(table, position);
        std::memmove(p + delta, p, static_cast<size_t>(table.end - position));
    } else if (delta < 0) {
        if (static_cast<int64_t>(position) - delta > table.end) return -1;
        uint8_t* p = at(table, position);
        // With end 101, position 11 and delta -10, the 80 bytes from 21 on move down to 11 and end
        // becomes 91.
        std::memmove(p, p - delta, static_cast<size_t>(table.end - position + delta));
    }
    table.end += delta;
    table.flags = static_cast<int16_t>(table.flags | 3);
    return 0;
}

int16_t HTAB_KOPIE(const int16_t& mode, const PltHeapTable& source, const int32_t& source_position,
                   const int32_t& length, PltHeapTable& target, const int32_t& target_position) {
    if (!inside(source, source_position, length) || !sane(target) || target_position < 1 ||
        target_position > target.end)
        return -1;
    // One block cannot be both: growing the target could move it away from under the source
    // descriptor, and memcpy allows no overlap.
    if (source.address == target.address) return -1;
    // Mode 1 inserts and pushes the following bytes up; other modes overwrite in place.
    if (mode == 1) {
        if (const int16_t rc = HTAB_LUECKE(target, target_position, length); rc != 0) return rc;
    } else {
        // With end 101, position 91 and length 30, 20 bytes lie beyond the data; room is made for
        // those and end becomes 121.
        const int64_t beyond = static_cast<int64_t>(target_position) + length - target.end;
        if (beyond > 0) {
            if (const int16_t rc = HTAB_PLATZ(target, static_cast<int32_t>(beyond)); rc != 0) return rc;
            target.end = target_position + length;
        }
    }
    std::memcpy(at(target, target_position), at(source, source_position), static_cast<size_t>(length));
    target.flags = static_cast<int16_t>(target.flags | 3);
    return 0;
}

// Overwrites from position on and lengthens the table where the data run past end. Since position
// may be at most end, no unfilled hole arises. The data must not lie in the table's own block,
// which may move before the copy.
int16_t HTAB_SHR(PltHeapTable& table, const int32_t& position, const uint8_t* data, const int32_t& length) {
    if (!sane(table) || position < 1 || position > table.end || length < 0) return -1;
    const int64_t beyond = static_cast<int64_t>(position) + length - table.end;
    if (beyond > 0) {
        if (const int16_t rc = HTAB_PLATZ(table, static_cast<int32_t>(beyond)); rc != 0) return rc;
        table.end = position + length;
    }
    std::memcpy(at(table, position), data, static_cast<size_t>(length));
    table.flags = static_cast<int16_t>(table.flags | 3);
    return 0;
}

// Replaces existing bytes and never grows the table: a range reaching past end is refused whole.
int16_t HTAB_UEBER(PltHeapTable& table, const int32_t& position, const uint8_t* data, const int32_t& length) {
    if (!inside(table, position, length)) return -1;
    std::memcpy(at(table, position), data, static_cast<size_t>(length));
    table.flags = static_cast<int16_t>(table.flags | 3);
    return 0;
}
