// A dialog run with the object registry (or the window stack) full at each
// object (window) a clean run makes, one after another: a field, group or
// button row that cannot be made, a mask or a box that cannot be shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/memory.h"
#include "screen/window.h"

namespace ptmgr_test {

// `setup` puts the store and the keys as a run finds them; `run` answers
// the routine's result; `check(fired, result)` reads the store back after
// the clean run (fired false) and after each run that met the full
// registry. No window is left behind. The number of objects walked.
inline int64_t limit_walk(plat::Limit limit, const std::function<void()>& setup, const std::function<int64_t()>& run,
                          const std::function<void(bool fired, int64_t result)>& check) {
    const char* what =
        limit == plat::Limit::kObjects ? "the registry full at object " : "the window stack full at window ";
    const int16_t windows = screen::window_count();
    setup();
    plat::limit_fail_arm(limit, INT64_MAX);
    const int64_t clean = run();
    const int64_t objects = plat::limit_fail_counted(limit);
    plat::limit_fail_disarm();
    {
        SCOPED_TRACE("the clean run");
        check(false, clean);
    }
    for (int64_t k = 1; k <= objects; ++k) {
        SCOPED_TRACE(what + std::to_string(k));
        setup();
        plat::limit_fail_arm(limit, k);
        const int64_t result = run();
        const bool fired = plat::limit_fail_fired();
        plat::limit_fail_disarm();
        EXPECT_EQ(screen::window_count(), windows) << "a window left behind";
        check(fired, result);
        if (::testing::Test::HasFatalFailure()) break;
    }
    return objects;
}

inline int64_t object_walk(const std::function<void()>& setup, const std::function<int64_t()>& run,
                           const std::function<void(bool fired, int64_t result)>& check) {
    return limit_walk(plat::Limit::kObjects, setup, run, check);
}

}  // namespace ptmgr_test
