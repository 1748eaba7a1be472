// Allocation walks: an operation run again and again with its 1st, 2nd,
// 3rd... allocation refused (the C++ heap's and the private heap's, counted
// together on the test's thread), until it completes without meeting the
// refusal. After every step the caller checks what the operation promises:
// no exception has left it, a failure is answered as a failure, the store
// reads back whole and nothing it showed is left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/memory.h"
#include "velk/guard.h"

namespace plat_test {

// What one step saw besides the operation's result: whether the refusal
// happened, and whether an exception reached a routine's guard (or the walk
// itself) on the way.
struct AllocStep {
    bool refused = false;
    bool escaped = false;  // an exception left the operation: always a fault
    int32_t guarded = 0;   // exceptions the export guards caught
};

// Walks N from 1 until the operation no longer meets the refusal; returns
// the number of allocations the operation made. `check` gets the step and
// the operation's result. A walk that passes `limit` fails the test.
// `every` > 1 refuses every such allocation only (the first, then each
// every-th): for operations of thousands of allocations in `make test`.
inline int64_t allocation_walk(const std::function<void()>& setup, const std::function<int64_t()>& run,
                               const std::function<void(const AllocStep&, int64_t)>& check, int64_t limit = 20000,
                               int64_t every = 1) {
    for (int64_t n = 1; n <= limit; n += every < 1 ? 1 : every) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        plat::alloc_fail_disarm();
        setup();
        velk::guard_reset();
        AllocStep step;
        int64_t result = 0;
        plat::alloc_fail_arm(n);
        try {
            result = run();
        } catch (...) {
            step.escaped = true;
        }
        step.refused = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        step.guarded = velk::guard_reports();
        EXPECT_FALSE(step.escaped) << "an exception left the operation";
        check(step, result);
        if (!step.refused || ::testing::Test::HasFatalFailure()) return n - 1;  // with `every`, at least this many
    }
    ADD_FAILURE() << "the operation still met the refusal after " << limit << " allocations";
    return limit;
}

}  // namespace plat_test
