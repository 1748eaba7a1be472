// Loader audit module for programs built with AddressSanitizer that run under
// qemu's user-mode emulation (scripts/run32). There the program gets the
// layout of a 32-bit process on a 64-bit kernel: the stack in the top
// gigabyte, the loader just below 0xc0000000 and every library mapped
// downward from it, so that libraries, heap and stacks lie above 2 GiB as
// they do on a machine that runs i386 programs directly. The sanitizer's
// fixed i386 shadow for that 4 GiB space (0x20000000-0x3fffffff) must be free
// when its initialiser runs. The loader calls this module before it maps the
// program's libraries: the shadow range is reserved then, so no library can
// land in it however many there are, and released again once they are all
// mapped, before the sanitizer's initialiser maps its shadow there.
//
// No C library: the module is loaded into a namespace of its own, where a
// C library would be a second copy; two system calls are all it needs.

#include <cstdint>

namespace {

constexpr long kSysOldMmap = 90;  // i386 mmap: one pointer to six arguments
constexpr long kSysMunmap = 91;
// The shadow and the page the sanitizer keeps free below it.
constexpr uint32_t kShadowBegin = 0x1ffff000u;
constexpr uint32_t kShadowEnd = 0x40000000u;
constexpr uint32_t kShadowSize = kShadowEnd - kShadowBegin;

long sys1(long nr, long a) {
    long r;
    __asm__ volatile("int $0x80" : "=a"(r) : "0"(nr), "b"(a) : "memory");
    return r;
}

long sys2(long nr, long a, long b) {
    long r;
    __asm__ volatile("int $0x80" : "=a"(r) : "0"(nr), "b"(a), "c"(b) : "memory");
    return r;
}

bool g_reserved = false;

long old_mmap(uint32_t addr, uint32_t size) {
    // PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, no file
    const uint32_t args[6] = {addr, size, 0, 0x02 | 0x20 | 0x4000, 0xffffffffu, 0};
    return sys1(kSysOldMmap, static_cast<long>(reinterpret_cast<uintptr_t>(args)));
}

bool is_error(uint32_t r) { return r >= 0xfffff000u; }

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned int la_version(unsigned int version) {
    // Asked for as a hint: when anything sits there already the mapping
    // lands elsewhere and is given back, and the sanitizer reports the
    // clash itself.
    const auto got = static_cast<uint32_t>(old_mmap(kShadowBegin, kShadowSize));
    if (got == kShadowBegin) {
        g_reserved = true;
    } else if (!is_error(got)) {
        sys2(kSysMunmap, static_cast<long>(got), static_cast<long>(kShadowSize));
    }
    return version;
}

// The loader reports the program's first set of libraries complete before
// it relocates them and runs any initialiser (the sanitizer's is the first).
extern "C" __attribute__((visibility("default"))) void la_activity(uintptr_t* /*cookie*/, unsigned int flag) {
    constexpr unsigned int kConsistent = 0;
    if (flag != kConsistent || !g_reserved) return;
    sys2(kSysMunmap, static_cast<long>(kShadowBegin), static_cast<long>(kShadowSize));
    g_reserved = false;
}
