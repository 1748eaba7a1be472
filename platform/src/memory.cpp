// Memory: address-space reservation (mmap with MAP_FIXED_NOREPLACE, no
// access), commit (mprotect read/write, never execute), decommit (fresh
// pages with no access mapped over the old ones), and the memory status from
// /proc/meminfo and the mappings of this process.
#include "platform/memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/files.h"  // system error codes
#include "switch_pause.h"

namespace plat {
namespace {

std::optional<MemoryStatus> g_override;

// The allocation switch (tests only). `g_alloc_armed` keeps the normal path
// to one relaxed load; counting is the arming thread's alone, so a thread of
// the library's own (a folder monitor) never takes the refusal.
std::atomic<bool> g_alloc_armed{false};
std::atomic<bool> g_alloc_fired{false};
int64_t g_alloc_nth = 0;
int64_t g_alloc_count = 0;
bool g_alloc_libraries_only = false;
std::thread::id g_alloc_thread;

// The address space an i386 process can use (the whole 4 GiB on a 64-bit kernel).
constexpr uint64_t kAddressSpace = 0x100000000ull;

// A "Key:   value kB" line of /proc/meminfo, in bytes (0 when missing).
uint64_t meminfo_value(const std::string& text, const char* key) {
    std::istringstream in(text);
    const std::string prefix = std::string(key) + ":";
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        unsigned long long kb = 0;
        std::sscanf(line.c_str() + prefix.size(), "%llu", &kb);
        return static_cast<uint64_t>(kb) * 1024u;
    }
    return 0;
}

// Bytes of the 32-bit address space that are mapped.
uint64_t mapped_bytes() {
    std::ifstream maps("/proc/self/maps");
    uint64_t total = 0;
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long lo = 0, hi = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &lo, &hi) == 2 && hi > lo && hi <= kAddressSpace) total += hi - lo;
    }
    return total;
}

}  // namespace

void* mem_reserve(uintptr_t wanted, size_t size, int32_t& error) {
    error = 0;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void* p = mmap(reinterpret_cast<void*>(wanted), size, PROT_NONE, flags | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != MAP_FAILED) return p;  // an old kernel may take the flag as a hint only
    p = mmap(nullptr, size, PROT_NONE, flags, -1, 0);
    if (p != MAP_FAILED) return p;
    error = sys_error_from_errno(errno);
    return nullptr;
}

int32_t mem_release(void* start, size_t size) { return munmap(start, size) == 0 ? 0 : sys_error_from_errno(errno); }

int32_t mem_commit(void* start, size_t size) {
    return mprotect(start, size, PROT_READ | PROT_WRITE) == 0 ? 0 : sys_error_from_errno(errno);
}

// Fresh pages with no access mapped over the old ones: their contents go
// as with MADV_DONTNEED, in one system call instead of two.
int32_t mem_decommit(void* start, size_t size) {
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED;
    return mmap(start, size, PROT_NONE, flags, -1, 0) != MAP_FAILED ? 0 : sys_error_from_errno(errno);
}

void memory_status(MemoryStatus& status) {
    if (g_override) {
        status = *g_override;
        return;
    }
    status = MemoryStatus{};
    std::ifstream in("/proc/meminfo");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    status.total_physical = meminfo_value(text, "MemTotal");
    status.avail_physical = meminfo_value(text, "MemAvailable");
    if (status.avail_physical == 0) status.avail_physical = meminfo_value(text, "MemFree");
    status.total_page_file = meminfo_value(text, "SwapTotal");
    status.avail_page_file = meminfo_value(text, "SwapFree");
    status.total_virtual = kAddressSpace;
    const uint64_t used = mapped_bytes();
    status.avail_virtual = used < kAddressSpace ? kAddressSpace - used : 0;
}

void set_memory_status_override(const MemoryStatus* status) {
    if (status == nullptr)
        g_override.reset();
    else
        g_override = *status;
}

namespace {
struct LimitSwitch {
    bool armed = false;
    bool fired = false;
    Limit limit = Limit::kWindows;
    int64_t nth = 0;
    int64_t counted[2] = {0, 0};
};
LimitSwitch g_limit;
}  // namespace

void limit_fail_arm(Limit limit, int64_t nth) {
    g_limit = LimitSwitch{};
    g_limit.limit = limit;
    g_limit.nth = nth;
    g_limit.armed = nth > 0;
}

void limit_fail_disarm() { g_limit.armed = false; }

bool limit_fail_fired() { return g_limit.fired; }

int64_t limit_fail_counted(Limit limit) { return g_limit.counted[static_cast<int>(limit)]; }

bool limit_refused(Limit limit) {
    if (!g_limit.armed || g_library_calls == 0) return false;
    const int64_t n = ++g_limit.counted[static_cast<int>(limit)];
    if (limit != g_limit.limit || n != g_limit.nth) return false;
    g_limit.fired = true;
    return true;
}

void alloc_fail_arm(int64_t nth, bool libraries_only) {
    g_alloc_armed.store(false);
    g_alloc_nth = nth;
    g_alloc_libraries_only = libraries_only;
    g_alloc_count = 0;
    g_alloc_thread = std::this_thread::get_id();
    g_alloc_fired.store(false);
    g_alloc_armed.store(nth > 0);
}

void alloc_fail_disarm() { g_alloc_armed.store(false); }

bool alloc_fail_fired() { return g_alloc_fired.load(); }

int64_t alloc_fail_counted() { return g_alloc_count; }

bool alloc_refused() {
    if (!g_alloc_armed.load(std::memory_order_relaxed)) return false;
    if (g_alloc_switch_paused > 0) return false;
    if (std::this_thread::get_id() != g_alloc_thread) return false;
    if (g_alloc_libraries_only && g_library_calls == 0) return false;
    if (++g_alloc_count != g_alloc_nth) return false;
    g_alloc_fired.store(true);
    return true;
}

}  // namespace plat
