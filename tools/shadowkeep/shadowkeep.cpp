// Loader audit module for programs built with AddressSanitizer that run under
// qemu's user-mode emulation. qemu places the stack, the loader and every
// library the program needs downward from 0x40000000, so a program that needs
// more than about 128 MiB of libraries gets them mapped where the sanitizer's
// fixed i386 shadow must go (0x20000000-0x37ffffff, for a 3 GiB address space)
// and stops at start. The loader calls this module before it maps the
// program's libraries: the shadow range is reserved then, so the libraries go
// above and below it, and released again once they are all mapped, before
// the sanitizer's initialiser maps its shadow there.
//
// No C library: the module is loaded into a namespace of its own, where a
// C library would be a second copy; two system calls are all it needs.

#include <cstdint>

namespace {

constexpr long kSysOldMmap = 90;  // i386 mmap: one pointer to six arguments
constexpr long kSysMunmap = 91;
// The shadow and the page the sanitizer keeps free below it.
constexpr uint32_t kShadowBegin = 0x1ffff000u;
constexpr uint32_t kShadowEnd = 0x38000000u;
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

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned int la_version(unsigned int version) {
    // mmap(kShadowBegin, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
    // as a hint: when anything sits there already the mapping lands elsewhere
    // and is given back, and the sanitizer reports the clash itself.
    const uint32_t args[6] = {kShadowBegin, kShadowSize, 0, 0x02 | 0x20 | 0x4000, 0xffffffffu, 0};
    const auto got = static_cast<uint32_t>(sys1(kSysOldMmap, static_cast<long>(reinterpret_cast<uintptr_t>(args))));
    if (got == kShadowBegin)
        g_reserved = true;
    else if (got < 0xfffff000u)  // not an error code
        sys2(kSysMunmap, static_cast<long>(got), static_cast<long>(kShadowSize));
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
