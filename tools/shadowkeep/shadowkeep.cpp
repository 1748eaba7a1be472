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

// The last page of the 3 GiB address space. The emulator maps there too,
// and a large block that ends at 0xc0000000 stops the sanitizer when it is
// freed: it looks up the shadow of the block's end, which lies outside the
// memory it covers. Kept reserved for the life of the program.
constexpr uint32_t kTopPage = 0xbffff000u;

bool g_reserved = false;
uint32_t g_above = 0;  // the filler between the shadow and the loader
uint32_t g_above_size = 0;

long old_mmap(uint32_t addr, uint32_t size, uint32_t flags) {
    // PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE and flags, no file
    const uint32_t args[6] = {addr, size, 0, 0x02 | 0x20 | 0x4000 | flags, 0xffffffffu, 0};
    return sys1(kSysOldMmap, static_cast<long>(reinterpret_cast<uintptr_t>(args)));
}

bool is_error(uint32_t r) { return r >= 0xfffff000u; }

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned int la_version(unsigned int version) {
    const auto top = static_cast<uint32_t>(old_mmap(kTopPage, 0x1000, 0));
    if (top != kTopPage && !is_error(top)) sys2(kSysMunmap, static_cast<long>(top), 0x1000);
    // The shadow, asked for as a hint: when anything sits there already the
    // mapping lands elsewhere and is given back, and the sanitizer reports
    // the clash itself.
    const auto got = static_cast<uint32_t>(old_mmap(kShadowBegin, kShadowSize, 0));
    if (got != kShadowBegin) {
        if (!is_error(got)) sys2(kSysMunmap, static_cast<long>(got), static_cast<long>(kShadowSize));
        return version;
    }
    g_reserved = true;
    // The emulator hands out addresses downward from its last one, which is
    // just below the loader, above the shadow. The room left there is taken
    // too, so the libraries and everything mapped after them (the
    // sanitizer's own early buffers among it) go below the shadow and stay
    // there once the shadow is given back.
    const auto probe = static_cast<uint32_t>(old_mmap(0, 0x1000, 0));
    if (is_error(probe)) return version;
    sys2(kSysMunmap, static_cast<long>(probe), 0x1000);
    if (probe <= kShadowEnd) return version;
    const uint32_t size = probe + 0x1000 - kShadowEnd;
    const auto above = static_cast<uint32_t>(old_mmap(kShadowEnd, size, 0));
    if (above == kShadowEnd) {
        g_above = above;
        g_above_size = size;
    } else if (!is_error(above)) {
        sys2(kSysMunmap, static_cast<long>(above), static_cast<long>(size));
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
    if (g_above_size != 0) sys2(kSysMunmap, static_cast<long>(g_above), static_cast<long>(g_above_size));
    g_above_size = 0;
}
