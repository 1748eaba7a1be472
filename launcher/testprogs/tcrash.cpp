// Test program library: an access violation in a requested program.
#include <cstdint>
#include <cstdio>

#include "velk/exec.h"

VELK_EXPORT int32_t VELKPROC(int32_t*, int32_t*) {
    if (std::FILE* log = std::fopen("run.log", "a")) {
        std::fputs("TCRASH\n", log);
        std::fclose(log);
    }
    *reinterpret_cast<volatile int*>(uintptr_t{16}) = 1;
    return 0;
}
