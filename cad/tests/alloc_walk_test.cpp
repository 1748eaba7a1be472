// The CAD input with its k-th allocation refused, for every k a clean
// input makes: no exception leaves it, and no window, greyed menu or
// other active window is left behind.
#include "alloc_walk.h"
#include "menu_fixture.h"
#include "screen/textwin.h"
#include "screen/window.h"

namespace cad_test {
namespace {

class CadAllocWalk : public MenuTest {};

TEST_F(CadAllocWalk, RefusedMemoryInTheInputLeavesTheScreenAsItWas) {
    CMENU(kSmall, 0, 0);
    int16_t windows = 0, active = 0, menu = 0;
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            steps().clear();
            ran_out() = false;
            type("12,,3");
            windows = screen::window_count();
            active = BF_INFO(int16_t{0});
            menu = CADINFO(int16_t{201});
        },
        [] { return int64_t{eing(0, -1)}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            // INKEY's guard answers -1, no key, for a refusal in the message
            // loop; every other routine answers for itself.
            if (step.guarded > 0) {
                EXPECT_STREQ(velk::guard_last_routine(), "INKEY");
            }
            EXPECT_EQ(screen::window_count(), windows) << "a window left behind";
            EXPECT_EQ(BF_INFO(int16_t{0}), active) << "another window active";
            EXPECT_EQ(CADINFO(int16_t{201}), menu) << "the menu left greyed or gone";
            if (!step.refused) {
                EXPECT_EQ(result, 30003);
                double v = -1;
                EXPECT_EQ(CEINR8(v), 0);
                EXPECT_EQ(v, 12.0);
            }
        });
    EXPECT_GE(calls, 0);
}

}  // namespace
}  // namespace cad_test
