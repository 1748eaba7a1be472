// Round counts of the long randomised tests. `make test` (and CI) runs the
// quick count; the CTest label "full" runs every test program again with
// VELK_FULL_ROUNDS=1 and the full count (`make test-full`). Both counts are
// fixed, so every machine runs the same cases.
#pragma once

#include <cstdlib>

namespace velk_test {

inline bool full_rounds() {
    const char* v = std::getenv("VELK_FULL_ROUNDS");
    return v != nullptr && *v != '\0' && *v != '0';
}

inline int rounds(int quick, int full) { return full_rounds() ? full : quick; }

}  // namespace velk_test
