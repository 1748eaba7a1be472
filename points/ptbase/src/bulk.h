// Bulk loading: while it is switched on, a file of the point database that is
// opened gets a write-back cache of its blocks, so that a load of many points
// (the conversion of a whole store) writes its files in large blocks at the
// close instead of record by record. Invariants:
// - A read sees every byte written before it, and fails where the file would
//   (past the end of what the file and the cache hold together).
// - Dirty blocks reach the file when the cache needs their room and all of
//   them at detach(), which every close calls before it flushes, truncates
//   or closes the file; detach() says whether every write-back worked.
// - Once a write-back has failed, every later transfer of that file fails
//   too: the caller learns of it at once and the file is never called good.
#pragma once

#include <cstdint>

namespace ptbase::bulk {

class Cache;

// Whether files opened from now on get a cache (ptbase::set_bulk_mode).
bool enabled();
// Gives a file just opened its cache when bulk mode is on.
void attach(int32_t handle);
// The files with a cache and their caches, in the order they were attached.
struct Attached {
    int32_t handle;
    Cache* cache;
};
extern Attached g_attached[];
extern int g_attached_count;

// The file's cache; nullptr when it has none.
inline Cache* find(int32_t handle) {
    for (int i = 0; i < g_attached_count; ++i)
        if (g_attached[i].handle == handle) return g_attached[i].cache;
    return nullptr;
}
// Writes back what the file's cache holds and drops the cache. True when
// every write-back worked (and when the file had no cache).
[[nodiscard]] bool detach(int32_t handle);
// The file's size as its reads see it.
int64_t size(int32_t handle);
// Writes back the cache and flushes the file to the disk: 0 or the negated
// error (as plat::file_flush).
[[nodiscard]] int32_t sync(int32_t handle);

[[nodiscard]] bool read(Cache& c, int64_t offset, void* buf, uint32_t count);
[[nodiscard]] bool write(Cache& c, int64_t offset, const void* buf, uint32_t count);
// The bytes [offset, offset + count) of the file in the cache when they lie
// in one block and the file holds them; nullptr otherwise (use read/write).
// With `change` the block is marked to be written back. Valid until the
// next transfer of the file.
uint8_t* bytes_at(Cache& c, int64_t offset, uint32_t count, bool change);

// For tests: the size of a cache block (rounded down to a power of two) and
// how many blocks a file may keep (0, 0 restores the defaults).
void set_limits(uint32_t block_bytes, uint32_t blocks);

}  // namespace ptbase::bulk
