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
// registry. No window is left behind. With `opening` (the keys of a run
// that leaves the dialog at once), only the objects made until the dialog
// first waits are walked: what a field makes while the user types is the
// field's. The number of objects walked.
inline int64_t limit_walk(plat::Limit limit, const std::function<void()>& setup, const std::function<int64_t()>& run,
                          const std::function<void(bool fired, int64_t result)>& check,
                          const std::function<void()>& opening = nullptr) {
    const std::string what =
        limit == plat::Limit::kObjects ? "the registry full at object " : "the window stack full at window ";
    const int16_t windows = screen::window_count();
    const auto counted = [&](const std::function<void()>& before, int64_t& result) {
        before();
        plat::limit_fail_arm(limit, INT64_MAX);
        result = run();
        const int64_t n = plat::limit_fail_counted(limit);
        plat::limit_fail_disarm();
        return n;
    };
    int64_t clean = 0;
    int64_t objects = counted(setup, clean);
    {
        SCOPED_TRACE("the clean run");
        check(false, clean);
    }
    if (opening) {
        int64_t left = 0;
        objects = counted(opening, left);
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
                           const std::function<void(bool fired, int64_t result)>& check,
                           const std::function<void()>& opening = nullptr) {
    return limit_walk(plat::Limit::kObjects, setup, run, check, opening);
}

}  // namespace ptmgr_test
