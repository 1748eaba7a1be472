// Phase marks for the instruction counter (../shared/tools/insncount): the
// work between phase_begin(P) and phase_end(P) is counted as phase P. Outside
// the counter each call fails at once and costs one system call.
#pragma once
#include <sys/syscall.h>
#include <unistd.h>

namespace bench_phase {
inline void begin(long p) { ::syscall(9990, 1L, p); }
inline void end(long p) { ::syscall(9990, 2L, p); }

// Runs `body` as phase `p`.
template <typename Body>
void counted(long p, Body&& body) {
    begin(p);
    body();
    end(p);
}
}  // namespace bench_phase
