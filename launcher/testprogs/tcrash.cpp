// Test program library: an access violation in a requested program.
#include <cstdint>
#include <cstdio>

#include "velk/exec.h"

namespace {
// The address is read through a volatile so the compiler cannot see it is bad.
volatile int* volatile bad_address = reinterpret_cast<volatile int*>(uintptr_t{16});
}  // namespace

VELK_EXPORT int32_t VELKPROC(int32_t*, int32_t*) {
    if (std::FILE* log = std::fopen("run.log", "a")) {
        std::fputs("TCRASH\n", log);
        std::fclose(log);
    }
    *bad_address = 1;
    return 0;
}
