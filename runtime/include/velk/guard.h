// The guard of an exported routine (tools/guardgen writes one per routine):
// a C++ exception that reaches it, a refused allocation above all, ends the
// call with the library's failure result instead of leaving the library.
// The end of a program by _JUMPOUT passes through, as it is meant to.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/memory.h"
#include "platform/recovery.h"
#include "velk/abi.h"

#pragma GCC visibility push(default)
namespace velk {

// Writes the protocol line of a caught exception (unit 99) and counts it.
// Never throws: the line is dropped when even that fails.
void guard_report(const char* routine) noexcept;
// For tests: the number of reports since the start (or the last reset), and
// the routine of the last one.
int32_t guard_reports();
const char* guard_last_routine();
void guard_reset();

}  // namespace velk
#pragma GCC visibility pop

namespace velk {

// Held by a guard while its routine runs: the failure walks of the tests
// fail only what a library asks, never what the test's own code asks.
struct InLibrary {
    InLibrary() noexcept { ++plat::g_library_calls; }
    ~InLibrary() { --plat::g_library_calls; }
    InLibrary(const InLibrary&) = delete;
    InLibrary& operator=(const InLibrary&) = delete;
};

// The result a guarded routine gives after an exception: `failure` (the
// library's failure status) for a signed number, 0 for an unsigned one or a
// real, a null pointer, nothing for a routine without a result.
template <typename R>
R guard_caught(const char* routine, int32_t failure) noexcept {
    guard_report(routine);
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (std::is_pointer_v<R>) {
        return nullptr;
    } else if constexpr (std::is_integral_v<R> && std::is_signed_v<R>) {
        return static_cast<R>(failure);
    } else {
        return R{};
    }
}

}  // namespace velk
