// Test program library: asks for the default program and leaves at once
// through _JUMPOUT with code 55.
#include <cstdio>

#include "velk/exec.h"

VELK_EXPORT int32_t VELKPROC(int32_t*, int32_t*) {
    int16_t param = 0;
    const int16_t prev = EXECPI(param);
    if (std::FILE* log = std::fopen("run.log", "a")) {
        std::fprintf(log, "TJUMP prev=%d param=%d\n", prev, param);
        std::fclose(log);
    }
    const int16_t unused = 0, go = 1, none = 0, code = 55;
    EXECPG(unused, go, "CONV75.DLL", 10, none);
    _JUMPOUT(code);
}
