// What a walk step leaves behind, measured in the step's own process the way
// LeakSanitizer judges it where programs run natively, so the emulator (where
// LeakSanitizer cannot stop the program's threads) sees the same:
//
// - descriptors: the entries of /proc/self/fd at the test's end;
// - heap: every block the sanitizer allocator hands out is recorded through
//   its allocation hooks (with the test it was made in, and whether a call
//   into an exported routine was running). At the test's end the blocks the
//   libraries made in this test and still hold are looked for from the
//   roots: every writable mapping of the process (globals, the stacks of the
//   threads, the platform's own reservations) but the heap's blocks
//   themselves, the memory freed during the test and the dead part of the
//   current stack; every block reached is scanned in turn. A block reached
//   by no chain of pointers is lost, as LeakSanitizer would report it; one
//   kept in a cache or table stays reachable and is no finding.
//
// What it cannot see: a lost block whose address is still written somewhere
// it scans (a dead frame of another thread's stack, a spare word of the
// allocator's own), and memory not taken through the allocator (a mapping
// of the test's own). Without AddressSanitizer (the optimised build) only
// descriptors are compared.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/memory.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer run time's hooks (its header is not installed with every
// compiler): called for every block it hands out and takes back.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace velk_test::heap_watch {

// Open descriptors of the process.
inline int32_t open_descriptors() {
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    int32_t n = 0;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1;  // the folder's own
}

#if defined(__SANITIZE_ADDRESS__)

// Memory of the watch itself: straight from the kernel, never the heap it
// watches.
inline void* raw_alloc(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
inline void raw_free(void* p, size_t bytes) {
    if (p != nullptr) munmap(p, bytes);
}

struct Block {
    uintptr_t ptr = 0;  // 0: a free slot
    uint32_t size = 0;
    uint32_t test = 0;  // the test it was made in, and bit 31: in a library call
};

constexpr uint32_t kInLibrary = 0x80000000u;

struct State {
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    Block* table = nullptr;  // open addressing, linear probing
    size_t capacity = 0, used = 0;
    struct Range {
        uintptr_t begin, end;
    };
    Range* freed = nullptr;  // freed while the current test ran
    size_t freed_capacity = 0, freed_used = 0;
    uint32_t test = 0;    // the current test's number (0: none)
    bool paused = false;  // the watch's own work
    bool broken = false;  // its memory ran out: no judgement
};

inline State& state() {
    static State s;
    return s;
}

struct Lock {
    Lock() {
        while (state().lock.test_and_set(std::memory_order_acquire)) {}
    }
    ~Lock() { state().lock.clear(std::memory_order_release); }
};

inline size_t slot_of(uintptr_t p, size_t capacity) { return ((p >> 3) * 2654435761u) & (capacity - 1); }

inline bool grow(State& s) {
    const size_t capacity = s.capacity == 0 ? (1u << 16) : s.capacity * 2;
    auto* table = static_cast<Block*>(raw_alloc(capacity * sizeof(Block)));
    if (table == nullptr) return false;
    for (size_t i = 0; i < s.capacity; ++i) {
        if (s.table[i].ptr == 0) continue;
        size_t j = slot_of(s.table[i].ptr, capacity);
        while (table[j].ptr != 0) j = (j + 1) & (capacity - 1);
        table[j] = s.table[i];
    }
    raw_free(s.table, s.capacity * sizeof(Block));
    s.table = table;
    s.capacity = capacity;
    return true;
}

inline void on_malloc(const volatile void* ptr, size_t size) {
    State& s = state();
    if (s.paused || ptr == nullptr) return;
    Lock lock;
    if (s.broken) return;
    if ((s.used + 1) * 2 > s.capacity && !grow(s)) {
        s.broken = true;
        return;
    }
    const auto p = reinterpret_cast<uintptr_t>(ptr);
    size_t j = slot_of(p, s.capacity);
    while (s.table[j].ptr != 0 && s.table[j].ptr != p) j = (j + 1) & (s.capacity - 1);
    if (s.table[j].ptr == 0) ++s.used;
    s.table[j] = Block{p, static_cast<uint32_t>(size), s.test | (plat::g_library_calls > 0 ? kInLibrary : 0u)};
}

inline void on_free(const volatile void* ptr) {
    State& s = state();
    if (s.paused || ptr == nullptr) return;
    Lock lock;
    if (s.broken || s.capacity == 0) return;
    const auto p = reinterpret_cast<uintptr_t>(ptr);
    size_t j = slot_of(p, s.capacity);
    while (s.table[j].ptr != 0 && s.table[j].ptr != p) j = (j + 1) & (s.capacity - 1);
    if (s.table[j].ptr == 0) return;
    const uint32_t size = s.table[j].size;
    // Backward-shift deletion keeps every probe chain whole.
    size_t hole = j;
    for (size_t k = (j + 1) & (s.capacity - 1); s.table[k].ptr != 0; k = (k + 1) & (s.capacity - 1)) {
        const size_t home = slot_of(s.table[k].ptr, s.capacity);
        const bool movable = hole <= k ? (home <= hole || home > k) : (home <= hole && home > k);
        if (movable) {
            s.table[hole] = s.table[k];
            hole = k;
        }
    }
    s.table[hole] = Block{};
    --s.used;
    if (s.test == 0) return;
    // Freed memory keeps what it held: it is no root.
    if (s.freed_used == s.freed_capacity) {
        const size_t capacity = s.freed_capacity == 0 ? (1u << 14) : s.freed_capacity * 2;
        auto* freed = static_cast<State::Range*>(raw_alloc(capacity * sizeof(State::Range)));
        if (freed == nullptr) {
            s.broken = true;
            return;
        }
        if (s.freed_used > 0) std::memcpy(freed, s.freed, s.freed_used * sizeof(State::Range));
        raw_free(s.freed, s.freed_capacity * sizeof(State::Range));
        s.freed = freed;
        s.freed_capacity = capacity;
    }
    s.freed[s.freed_used++] = State::Range{p, p + size};
}

// Hooks the allocator; blocks are recorded from here on.
inline void install() {
    static bool done = false;
    if (done) return;
    done = true;
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}

inline void test_start(uint32_t test) {
    State& s = state();
    Lock lock;
    s.test = test & ~kInLibrary;
    s.freed_used = 0;
}

inline uint32_t current_test() {
    Lock lock;
    return state().test;
}

// What the scan found: the blocks made by the libraries in this test that
// are still held, and of them the ones no pointer reaches.
struct Lost {
    int32_t held = 0, lost = 0;
    int64_t lost_bytes = 0;
};

namespace detail {

struct Live {
    uintptr_t begin, end;
    uint32_t test;
    bool reached;
};

// The block that holds address v, or null.
inline Live* find(Live* live, size_t n, uintptr_t v) {
    size_t lo = 0, hi = n;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (live[mid].begin <= v)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return nullptr;
    Live* b = &live[lo - 1];
    return v < b->end || (v == b->begin) ? b : nullptr;
}

struct Scan {
    Live* live;
    size_t n;
    uintptr_t lo, hi;
    Live** stack;
    size_t depth;
};

__attribute__((no_sanitize("address"))) inline void scan_words(Scan& sc, uintptr_t begin, uintptr_t end) {
    begin = (begin + 3) & ~uintptr_t{3};
    for (uintptr_t a = begin; a + 4 <= end; a += 4) {
        const uintptr_t v = *reinterpret_cast<const uint32_t*>(a);
        if (v < sc.lo || v >= sc.hi) continue;
        Live* b = find(sc.live, sc.n, v);
        if (b == nullptr || b->reached) continue;
        b->reached = true;
        sc.stack[sc.depth++] = b;
    }
}

inline void drain(Scan& sc) {
    while (sc.depth > 0) {
        Live* b = sc.stack[--sc.depth];
        scan_words(sc, b->begin, b->end);
    }
}

// Hands each writable mapping of the process to `fn(begin, end, name)`.
template <class Fn>
void each_writable_mapping(char* buf, size_t cap, Fn&& fn) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    size_t have = 0;
    for (;;) {
        const ssize_t n = read(fd, buf + have, cap - 1 - have);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        if (have + 1 >= cap) break;
    }
    close(fd);
    buf[have] = '\0';
    for (char* line = buf; *line != '\0';) {
        char* nl = std::strchr(line, '\n');
        if (nl != nullptr) *nl = '\0';
        unsigned long b = 0, e = 0;
        char perms[8] = {};
        int name_at = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &b, &e, perms, &name_at) >= 3 && perms[0] == 'r' &&
            perms[1] == 'w')
            fn(static_cast<uintptr_t>(b), static_cast<uintptr_t>(e), name_at > 0 ? line + name_at : "");
        if (nl == nullptr) break;
        line = nl + 1;
    }
}

}  // namespace detail

// The judgement at a test's end (in the test's own process).
inline Lost lost_blocks() {
    State& s = state();
    Lost out;
    s.paused = true;
    // Copies under the lock: no other thread changes the tables meanwhile.
    while (s.lock.test_and_set(std::memory_order_acquire)) {}
    if (s.broken || s.test == 0) {
        s.lock.clear(std::memory_order_release);
        s.paused = false;
        return out;
    }
    const size_t n = s.used;
    const size_t live_bytes = (n + 1) * sizeof(detail::Live);
    auto* live = static_cast<detail::Live*>(raw_alloc(live_bytes));
    auto** stack = static_cast<detail::Live**>(raw_alloc((n + 1) * sizeof(detail::Live*)));
    const size_t skip_n = n + s.freed_used;
    auto* skip = static_cast<State::Range*>(raw_alloc((skip_n + 1) * sizeof(State::Range)));
    constexpr size_t kMapsBytes = 4u << 20;
    auto* maps = static_cast<char*>(raw_alloc(kMapsBytes));
    if (live == nullptr || stack == nullptr || skip == nullptr || maps == nullptr) {
        s.lock.clear(std::memory_order_release);
        raw_free(live, live_bytes);
        raw_free(stack, (n + 1) * sizeof(detail::Live*));
        raw_free(skip, (skip_n + 1) * sizeof(State::Range));
        raw_free(maps, kMapsBytes);
        s.paused = false;
        out.held = -1;
        return out;
    }
    size_t k = 0;
    for (size_t i = 0; i < s.capacity && k < n; ++i)
        if (s.table[i].ptr != 0)
            live[k++] = detail::Live{s.table[i].ptr, s.table[i].ptr + s.table[i].size, s.table[i].test, false};
    const uint32_t test = s.test;
    size_t m = 0;
    for (size_t i = 0; i < k; ++i) skip[m++] = State::Range{live[i].begin, live[i].end};
    for (size_t i = 0; i < s.freed_used; ++i) skip[m++] = s.freed[i];
    const uintptr_t own_table = reinterpret_cast<uintptr_t>(s.table);
    const uintptr_t own_table_end = own_table + s.capacity * sizeof(Block);
    const uintptr_t own_freed = reinterpret_cast<uintptr_t>(s.freed);
    const uintptr_t own_freed_end = own_freed + s.freed_capacity * sizeof(State::Range);
    s.lock.clear(std::memory_order_release);

    std::sort(live, live + k, [](const detail::Live& a, const detail::Live& b) { return a.begin < b.begin; });
    std::sort(skip, skip + m, [](const State::Range& a, const State::Range& b) { return a.begin < b.begin; });
    detail::Scan sc{live, k, k > 0 ? live[0].begin : 0, 0, stack, 0};
    for (size_t i = 0; i < k; ++i) sc.hi = std::max(sc.hi, live[i].end);

    // The dead part of this thread's stack is no root.
    const auto sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    auto own = [&](uintptr_t b, uintptr_t e) {
        const uintptr_t mine[][2] = {
            {reinterpret_cast<uintptr_t>(live), reinterpret_cast<uintptr_t>(live) + live_bytes},
            {reinterpret_cast<uintptr_t>(stack), reinterpret_cast<uintptr_t>(stack) + (n + 1) * sizeof(detail::Live*)},
            {reinterpret_cast<uintptr_t>(skip),
             reinterpret_cast<uintptr_t>(skip) + (skip_n + 1) * sizeof(State::Range)},
            {reinterpret_cast<uintptr_t>(maps), reinterpret_cast<uintptr_t>(maps) + kMapsBytes},
            {own_table, own_table_end},
            {own_freed, own_freed_end}};
        for (const auto& r : mine)
            if (b < r[1] && r[0] < e) return true;
        return false;
    };
    detail::each_writable_mapping(maps, kMapsBytes, [&](uintptr_t b, uintptr_t e, const char* name) {
        // The sanitizer's shadow of the i386 address space, and the kernel's pages.
        if (b < 0x40000000u && e > 0x20000000u) return;
        if (std::strncmp(name, "[v", 2) == 0) return;
        if (own(b, e)) return;
        if (std::strcmp(name, "[stack]") == 0 && sp > b && sp < e) b = sp;
        // The heap's blocks and the memory freed in the test are passed over.
        const State::Range* r =
            std::lower_bound(skip, skip + m, b, [](const State::Range& x, uintptr_t v) { return x.end <= v; });
        uintptr_t a = b;
        for (; r != skip + m && r->begin < e; ++r) {
            if (r->begin > a) detail::scan_words(sc, a, r->begin);
            a = std::max(a, r->end);
        }
        if (a < e) detail::scan_words(sc, a, e);
        detail::drain(sc);
    });
    detail::drain(sc);
    for (size_t i = 0; i < k; ++i) {
        if ((live[i].test & ~kInLibrary) != test || (live[i].test & kInLibrary) == 0) continue;
        ++out.held;
        if (!live[i].reached) {
            ++out.lost;
            out.lost_bytes += static_cast<int64_t>(live[i].end - live[i].begin);
        }
    }
    raw_free(live, live_bytes);
    raw_free(stack, (n + 1) * sizeof(detail::Live*));
    raw_free(skip, (skip_n + 1) * sizeof(State::Range));
    raw_free(maps, kMapsBytes);
    s.paused = false;
    return out;
}

#else

inline void install() {}
inline void test_start(uint32_t) {}
inline uint32_t current_test() { return 0; }
struct Lost {
    int32_t held = -1, lost = 0;
    int64_t lost_bytes = 0;
};
inline Lost lost_blocks() { return {}; }

#endif

}  // namespace velk_test::heap_watch
