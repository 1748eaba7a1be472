// Address-space reservation with page commit and decommit (pages are
// readable and writable, never executable), and the memory status of the
// machine and of this 32-bit process.
#pragma once

#include <cstddef>
#include <cstdint>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

constexpr uint32_t kPageSize = 4096;

// Reserves `size` bytes of address space (no access, nothing committed),
// at `wanted` when that range is free, else wherever the system places it.
// Result: the start address, or nullptr with `error` set (system error code).
void* mem_reserve(uintptr_t wanted, size_t size, int32_t& error);
// Gives a reservation back. 0 or a system error code.
[[nodiscard]] int32_t mem_release(void* start, size_t size);
// Makes pages of a reservation usable (read and write). 0 or a system error code.
[[nodiscard]] int32_t mem_commit(void* start, size_t size);
// Drops the pages' contents and makes them inaccessible again. 0 or a system error code.
[[nodiscard]] int32_t mem_decommit(void* start, size_t size);

// What the memory status of the system reports, in bytes.
struct MemoryStatus {
    uint64_t total_physical = 0;
    uint64_t avail_physical = 0;  // free plus reclaimable
    uint64_t total_page_file = 0;
    uint64_t avail_page_file = 0;  // free swap
    uint64_t total_virtual = 0;    // address space of this process
    uint64_t avail_virtual = 0;    // of it not mapped
};
void memory_status(MemoryStatus& status);

// For tests: a fixed status that memory_status reports (nullptr: the real one).
void set_memory_status_override(const MemoryStatus* status);

// For tests: refused allocations. Once armed, every allocation of the arming
// thread that asks alloc_refused() is counted (the private heap's, and the
// C++ heap's in a test program, whose operator new asks), and the nth is
// refused; every later one is granted.
// `libraries_only`: only what the libraries ask while a call from outside
// into an exported routine runs (the failure walks), not a test's own.
void alloc_fail_arm(int64_t nth, bool libraries_only = false);
void alloc_fail_disarm();
// True once the armed refusal has happened.
bool alloc_fail_fired();
// The allocations counted since the switch was armed (armed at a number
// never reached, the switch only counts).
int64_t alloc_fail_counted();
// Asked by an allocator before it allocates: true when this one is refused.
bool alloc_refused();

// For the failure walks: a full window stack or object registry. Once armed,
// every window opened or object registered inside an exported routine is
// counted, and the nth finds the stack or the registry full; armed at a
// number never reached, the switch only counts.
enum class Limit { kWindows, kObjects };
void limit_fail_arm(Limit limit, int64_t nth);
void limit_fail_disarm();
bool limit_fail_fired();
int64_t limit_fail_counted(Limit limit);
// Asked by the window stack and the object registry before they take one more.
bool limit_refused(Limit limit);

// Calls from outside a library into an exported routine that have not yet
// returned: the routines' guards count them (velk::InLibrary).
extern int32_t g_library_calls;

// Held while a library calls a test's own hook (an observer, a test's
// file writer): what the hook asks is the test's, so the failure walks
// neither count nor fail it.
class OutsideLibraries {
  public:
    OutsideLibraries() : calls_(g_library_calls) { g_library_calls = 0; }
    ~OutsideLibraries() { g_library_calls = calls_; }
    OutsideLibraries(const OutsideLibraries&) = delete;
    OutsideLibraries& operator=(const OutsideLibraries&) = delete;

  private:
    int32_t calls_;
};

}  // namespace plat
#pragma GCC visibility pop
