// The free areas of a raster file: (offset, size) pairs in ascending order,
// the last one unbounded (it runs to the end of the file and beyond).
// Allocation is first fit; freed neighbours merge; the file never shrinks.
//
// An area freed while the file's tables may still point at it (a moved or
// evicted quadrant, a moved frame table) is first kept apart in the raster's
// released list and joins the free areas only after the next header write,
// so no save overwrites data that the file on disk still names.
//
// The pairs live on the private heap, as the record that holds them does:
// a record given up with its heap takes them along.
#include <cstring>

#include "block/heap.h"
#include "internal.h"
#include "platform/files.h"

namespace raster {
namespace {

constexpr uint32_t kGrowStep = 32;

uint32_t& off_at(CAreaList& l, uint32_t i) { return l.pairs[2 * i]; }
uint32_t& size_at(CAreaList& l, uint32_t i) { return l.pairs[2 * i + 1]; }

bool unbounded(CAreaList& l, uint32_t i) { return size_at(l, i) == kAreaUnbounded; }
uint64_t end_of(CAreaList& l, uint32_t i) { return uint64_t{off_at(l, i)} + size_at(l, i); }

// Room for `extra` more pairs, growing by whole steps and keeping every pair.
bool reserve(CAreaList& l, uint32_t extra) {
    if (uint64_t{l.count} + extra <= l.capacity) return true;
    const uint64_t want = (uint64_t{l.count} + extra + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (want > 0x0FFFFFFFu) return false;
    // At most 0x7FFFFFF8 bytes: a 32-bit size.
    const auto bytes = static_cast<int32_t>(want * 2 * sizeof(uint32_t));
    velk::addr32_t at = velk::to_addr(l.pairs);
    // A refused growth keeps the old block and every pair in it.
    if ((l.pairs == nullptr ? HEAP_ALLO4(bytes, at) : HEAP_REALLO4(bytes, at)) != 0 || at == 0) return false;
    l.pairs = velk::from_addr<uint32_t>(at);
    l.capacity = static_cast<uint32_t>(want);
    return true;
}

void insert_at(CAreaList& l, uint32_t i, uint32_t offset, uint32_t size) {
    std::memmove(l.pairs + 2 * (i + 1), l.pairs + 2 * i, (l.count - i) * 2 * sizeof(uint32_t));
    off_at(l, i) = offset;
    size_at(l, i) = size;
    ++l.count;
}

void erase_at(CAreaList& l, uint32_t i) {
    std::memmove(l.pairs + 2 * i, l.pairs + 2 * (i + 1), (l.count - i - 1) * 2 * sizeof(uint32_t));
    --l.count;
}

}  // namespace

void areas_clear(CAreaList& l) { l.count = 0; }

void areas_release(CAreaList& l) {
    free_velk(l.pairs);
    l = CAreaList{nullptr, 0, 0};
}

bool areas_reset(CAreaList& l) {
    l.count = 0;
    if (!reserve(l, 1)) return false;
    insert_at(l, 0, 0, kAreaUnbounded);
    return true;
}

bool areas_occupy(CAreaList& l, uint32_t offset, uint32_t size, bool* found) {
    if (found != nullptr) *found = true;
    if (size == 0) return true;
    const uint64_t end = uint64_t{offset} + size;
    for (uint32_t i = 0; i < l.count; ++i) {
        if (off_at(l, i) > offset) break;
        if (!unbounded(l, i) && end_of(l, i) < end) continue;
        // Room first: what is left before and after may need one more pair.
        if (!reserve(l, 1)) return false;
        const uint32_t a = off_at(l, i);
        const bool open_end = unbounded(l, i);
        const uint64_t area_end = open_end ? 0 : end_of(l, i);
        erase_at(l, i);
        uint32_t at = i;
        if (a < offset) insert_at(l, at++, a, offset - a);
        if (open_end) {
            if (end < kAreaUnbounded) insert_at(l, at, static_cast<uint32_t>(end), kAreaUnbounded);
        } else if (area_end > end) {
            insert_at(l, at, static_cast<uint32_t>(end), static_cast<uint32_t>(area_end - end));
        }
        return true;
    }
    if (found != nullptr) *found = false;
    return true;
}

bool areas_allocate(CAreaList& l, uint32_t size, uint32_t& offset) {
    offset = 0;
    for (uint32_t i = 0; i < l.count; ++i) {
        if (!unbounded(l, i) && size_at(l, i) < size) continue;
        const uint64_t end = uint64_t{off_at(l, i)} + size;
        // Offsets are 32-bit: an area must end below 4 GiB.
        if (end >= kAreaUnbounded) return false;
        offset = off_at(l, i);
        if (unbounded(l, i)) {
            off_at(l, i) = static_cast<uint32_t>(end);
        } else if (size_at(l, i) == size) {
            erase_at(l, i);
        } else {
            off_at(l, i) += size;
            size_at(l, i) -= size;
        }
        return true;
    }
    return false;
}

bool areas_free(CAreaList& l, uint32_t offset, uint32_t size) {
    if (size == 0) return true;
    if (!reserve(l, 1)) return false;
    uint32_t i = 0;
    while (i < l.count && off_at(l, i) < offset) ++i;
    insert_at(l, i, offset, size);
    // Merge neighbours that touch; an unbounded second half makes the whole unbounded.
    for (uint32_t k = 0; k + 1 < l.count;) {
        if (!unbounded(l, k) && end_of(l, k) == off_at(l, k + 1)) {
            size_at(l, k) = unbounded(l, k + 1) ? kAreaUnbounded : size_at(l, k) + size_at(l, k + 1);
            erase_at(l, k + 1);
        } else {
            ++k;
        }
    }
    return true;
}

int32_t occupy_range(CRaster* r, uint64_t offset, uint64_t size) {
    if (offset + size > kAreaUnbounded) return fail(kRasErrFormat);
    bool found = true;
    if (!areas_occupy(r->areas, static_cast<uint32_t>(offset), static_cast<uint32_t>(size), &found))
        return fail(kRasErrNoMemory);
    // Two tables or quadrants sharing bytes: saving one would overwrite the other.
    return found ? 1 : fail(kRasErrFormat);
}

bool release_area(CRaster* r, uint32_t offset, uint32_t size) {
    return areas_free(r->released, offset, size) || fail(kRasErrNoMemory);
}

bool commit_released(CRaster* r) {
    for (uint32_t i = 0; i < r->released.count; ++i) {
        if (!areas_free(r->areas, off_at(r->released, i), size_at(r->released, i))) return fail(kRasErrNoMemory);
    }
    areas_clear(r->released);
    return true;
}

int32_t write_at(CRaster* r, uint32_t offset, const void* data, uint32_t size) {
    if (r->file <= 0) return fail(kRasErrShortWrite);
    const int64_t n = plat::file_write_at(r->file, offset, data, size);
    return n == int64_t{size} ? 1 : fail(kRasErrShortWrite);
}

}  // namespace raster

uint32_t CRaster_AllocFileArea(CRaster* r, uint32_t size) {
    uint32_t offset = 0;
    if (r == nullptr || !raster::areas_allocate(r->areas, size, offset)) {
        raster::fail(kRasErrShortWrite);
        return 0;
    }
    return offset;
}

int32_t CRaster_OccupyFileArea(CRaster* r, uint32_t offset, uint32_t size) {
    if (r == nullptr) return 0;
    return raster::areas_occupy(r->areas, offset, size) ? 1 : raster::fail(kRasErrNoMemory);
}

int32_t CRaster_FreeFileArea(CRaster* r, uint32_t offset, uint32_t size) {
    if (r == nullptr) return 0;
    return raster::areas_free(r->areas, offset, size) ? 1 : raster::fail(kRasErrNoMemory);
}
