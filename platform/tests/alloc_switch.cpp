// The C++ heap of a test program under the allocation switch
// (plat::alloc_fail_arm): every form of operator new asks the switch first
// and, when its allocation is the refused one, throws std::bad_alloc (or
// gives nullptr for the nothrow forms); otherwise it hands the request to the
// operator it replaces (the sanitizer's or the standard library's), so every
// delete stays paired with the allocator that served it.
#include <dlfcn.h>
#include <execinfo.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/memory.h"

namespace {

template <typename Fn>
Fn next(const char* symbol) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

using Plain = void* (*)(std::size_t);
using Nothrow = void* (*)(std::size_t, const std::nothrow_t&);
using Aligned = void* (*)(std::size_t, std::align_val_t);
using AlignedNothrow = void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&);

// The mangled names of the i386 ABI (std::size_t is unsigned int).
Plain next_new() {
    static const Plain fn = next<Plain>("_Znwj");
    return fn;
}
Plain next_new_array() {
    static const Plain fn = next<Plain>("_Znaj");
    return fn;
}
Nothrow next_new_nothrow() {
    static const Nothrow fn = next<Nothrow>("_ZnwjRKSt9nothrow_t");
    return fn;
}
Nothrow next_new_array_nothrow() {
    static const Nothrow fn = next<Nothrow>("_ZnajRKSt9nothrow_t");
    return fn;
}
Aligned next_new_aligned() {
    static const Aligned fn = next<Aligned>("_ZnwjSt11align_val_t");
    return fn;
}
Aligned next_new_array_aligned() {
    static const Aligned fn = next<Aligned>("_ZnajSt11align_val_t");
    return fn;
}
AlignedNothrow next_new_aligned_nothrow() {
    static const AlignedNothrow fn = next<AlignedNothrow>("_ZnwjSt11align_val_tRKSt9nothrow_t");
    return fn;
}
AlignedNothrow next_new_array_aligned_nothrow() {
    static const AlignedNothrow fn = next<AlignedNothrow>("_ZnajSt11align_val_tRKSt9nothrow_t");
    return fn;
}

}  // namespace

namespace velk_test {
void alloc_switch_in_place() {}
}  // namespace velk_test

// VELK_TRACE_REFUSAL set: the refused allocation's call stack goes to the
// error output, to find which routine a walk step's refusal met.
static void trace_refusal() {
    if (std::getenv("VELK_TRACE_REFUSAL") == nullptr) return;
    void* frames[40];
    const int n = backtrace(frames, 40);
    backtrace_symbols_fd(frames, n, 2);
}
void* operator new(std::size_t n) {
    if (plat::alloc_refused()) {
        trace_refusal();
        throw std::bad_alloc();
    }
    return next_new()(n);
}
void* operator new[](std::size_t n) {
    if (plat::alloc_refused()) throw std::bad_alloc();
    return next_new_array()(n);
}
void* operator new(std::size_t n, const std::nothrow_t& t) noexcept {
    if (plat::alloc_refused()) return nullptr;
    return next_new_nothrow()(n, t);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    if (plat::alloc_refused()) return nullptr;
    return next_new_array_nothrow()(n, t);
}
void* operator new(std::size_t n, std::align_val_t a) {
    if (plat::alloc_refused()) throw std::bad_alloc();
    return next_new_aligned()(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (plat::alloc_refused()) throw std::bad_alloc();
    return next_new_array_aligned()(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
    if (plat::alloc_refused()) return nullptr;
    return next_new_aligned_nothrow()(n, a, t);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
    if (plat::alloc_refused()) return nullptr;
    return next_new_array_aligned_nothrow()(n, a, t);
}
