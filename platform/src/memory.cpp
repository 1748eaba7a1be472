// Memory: address-space reservation (mmap with MAP_FIXED_NOREPLACE, no
// access), commit (mprotect read/write, never execute), decommit (fresh
// pages with no access mapped over the old ones), and the memory status from
// /proc/meminfo and the mappings of this process.
#include "platform/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"  // system error codes
#include "owned.h"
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

// Hands each line of a /proc file to `line`, read through a fixed buffer:
// the memory status takes no heap memory, so a caller short of memory still
// gets its answer. A line longer than the buffer is handed on cut.
template <class Line>
void proc_lines(const char* path, Line&& line) {
    const UniqueFd owned(::open(path, O_RDONLY | O_CLOEXEC));
    if (!owned) return;
    const int fd = owned.get();
    char buf[4096];
    size_t have = 0;
    bool skipping = false;  // the rest of a line already handed on cut
    for (;;) {
        const ssize_t n = ::read(fd, buf + have, sizeof buf - 1 - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (have > 0 && !skipping) {
                buf[have] = '\0';
                line(buf);
            }
            break;
        }
        have += static_cast<size_t>(n);
        size_t start = 0;
        for (size_t i = 0; i < have; ++i) {
            if (buf[i] != '\n') continue;
            buf[i] = '\0';
            if (!skipping) line(buf + start);
            skipping = false;
            start = i + 1;
        }
        if (start == 0 && have == sizeof buf - 1) {
            buf[have] = '\0';
            if (!skipping) line(buf);
            skipping = true;
            have = 0;
            continue;
        }
        std::memmove(buf, buf + start, have - start);
        have -= start;
    }
}

struct MeminfoValues {
    uint64_t total = 0, available = 0, free = 0, swap_total = 0, swap_free = 0;
};

// A "Key:   123 kB" line of /proc/meminfo in bytes, when the line is the key's.
void meminfo_line(const char* text, const char* key, uint64_t& value) {
    const size_t n = std::strlen(key);
    if (std::strncmp(text, key, n) != 0 || text[n] != ':') return;
    unsigned long long kb = 0;
    std::sscanf(text + n + 1, "%llu", &kb);
    value = static_cast<uint64_t>(kb) * 1024u;
}

MeminfoValues meminfo() {
    MeminfoValues v;
    proc_lines("/proc/meminfo", [&](const char* text) {
        meminfo_line(text, "MemTotal", v.total);
        meminfo_line(text, "MemAvailable", v.available);
        meminfo_line(text, "MemFree", v.free);
        meminfo_line(text, "SwapTotal", v.swap_total);
        meminfo_line(text, "SwapFree", v.swap_free);
    });
    return v;
}

// Bytes of the 32-bit address space that are mapped.
uint64_t mapped_bytes() {
    uint64_t total = 0;
    proc_lines("/proc/self/maps", [&](const char* text) {
        unsigned long long lo = 0, hi = 0;
        if (std::sscanf(text, "%llx-%llx", &lo, &hi) == 2 && hi > lo && hi <= kAddressSpace) total += hi - lo;
    });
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
    const MeminfoValues v = meminfo();
    status.total_physical = v.total;
    status.avail_physical = v.available != 0 ? v.available : v.free;
    status.total_page_file = v.swap_total;
    status.avail_page_file = v.swap_free;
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
