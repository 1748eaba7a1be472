// Failure walks: an operation run again and again with the file layer's
// failure switch set to its 1st, 2nd, 3rd... I/O call, until it completes
// without reaching the switch. After every step the caller checks what a
// crash-safe operation promises: a failure is reported, the file on disk
// holds the old content or the new, never a mixture, and the library is
// usable; after the last step, that the operation did its work.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace plat_test {

struct Walk {
    std::function<void()> setup;                             // brings back the starting state (not counted)
    std::function<int64_t()> run;                            // the operation, with the switch armed
    std::function<void(bool failed, int64_t result)> check;  // `failed`: the switch fired
};

// Walks N from 1 until the operation no longer reaches the switch; returns
// the number of I/O calls the operation made. A walk that passes `limit`
// fails the test instead of running on.
inline int64_t failure_walk(const Walk& w, plat::IoFault fault = plat::IoFault::kFail, std::string_view pattern = {},
                            int64_t limit = 5000) {
    for (int64_t n = 1; n <= limit; ++n) {
        SCOPED_TRACE("I/O call " + std::to_string(n) + " fails");
        plat::io_fail_disarm();
        w.setup();
        plat::io_fail_arm(n, fault, pattern);
        const int64_t result = w.run();
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        w.check(fired, result);
        if (!fired || ::testing::Test::HasFatalFailure()) return n - 1;
    }
    ADD_FAILURE() << "the operation still reached the failure switch after " << limit << " calls";
    return limit;
}

}  // namespace plat_test
