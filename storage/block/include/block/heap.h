// The private heap of the process. Every library allocates its dynamic
// memory here; the 32-bit address an allocation returns is at the same time
// its handle. The launcher calls _HEAP_INI before anything allocates and
// _HEAP_END at the very end; without a heap every allocation fails with -1.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Creates the heap. 0 done, -1 a heap exists already, -2 it could not be made.
VELK_EXPORT [[nodiscard]] int32_t _HEAP_INI();
// Destroys the heap and every allocation in it. 0 done, -1 no heap to destroy.
VELK_EXPORT [[nodiscard]] int32_t _HEAP_END();

// Allocations (memory is not cleared). 0 with the address stored, or -1 with
// the address 0. A request for 0 bytes shows a box and still succeeds.
VELK_EXPORT int32_t HEAP_ALLO(const int16_t& size, velk::addr32_t& address);
VELK_EXPORT int32_t HEAP_ALLO4(const int32_t& size, velk::addr32_t& address);
// Allocates exactly `size` bytes (1 to 32767); result the size granted or -1.
VELK_EXPORT int32_t HEAP_ALMAX(const int16_t& size, velk::addr32_t& address);
// Resizes the block keeping its contents; it may move. 0 with the variable
// set to the new address, -1 with the variable and the old block untouched.
VELK_EXPORT int32_t HEAP_REALLO4(const int32_t& size, velk::addr32_t& address);
// Frees the block. 0 done, -1 for 0 or an address the heap did not hand out
// (a second free included). The caller's variable is left as it is.
VELK_EXPORT int32_t HEAP_FREE(const velk::addr32_t& address);
// Validates every allocation; a damaged heap shows "Heap inkonsistent".
VELK_EXPORT void HEAP_CHECK();
// Kept as an entry point; does nothing.
VELK_EXPORT void HEAP_DUMP(const int32_t& ignored);
// The memory budget of the raster layer in bytes (below 2^31).
VELK_EXPORT int32_t RASTERMEM();

#pragma GCC visibility push(default)
namespace block {
// For tests: destroys the heap, so the next _HEAP_INI starts afresh.
void heap_reset();
// For tests: requests above `bytes` are refused as memory that cannot be
// had (0: no limit; heap_reset lifts it).
void set_heap_limit(uint32_t bytes);
// Number of live allocations (for tests and the heap's own consistency).
int32_t heap_allocation_count();
// Whether `length` bytes from `address` lie inside one live allocation.
bool heap_readable(velk::addr32_t address, uint32_t length);
}  // namespace block
#pragma GCC visibility pop

namespace block {
// A block of the private heap, freed when it goes out of scope. A size
// outside 1..2^31-1 or a failed allocation leaves it empty (address 0).
class HeapBlock {
  public:
    explicit HeapBlock(int64_t bytes) {
        if (bytes <= 0 || bytes > INT32_MAX || HEAP_ALLO4(static_cast<int32_t>(bytes), address_) != 0) address_ = 0;
    }
    ~HeapBlock() {
        if (address_ != 0) HEAP_FREE(address_);
    }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    template <typename T>
    T* get() const {
        return velk::from_addr<T>(address_);
    }
    explicit operator bool() const { return address_ != 0; }

  private:
    velk::addr32_t address_ = 0;
};
}  // namespace block
