// Process stamps: what tells a live maker from one that has ended. (The
// clean-up on termination signals is tested with the launcher's unpack
// folder, its one user.)
#include "platform/termination.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessStamp, TextRoundTripAndLiveness) {
    const plat::ProcessStamp me = plat::own_process_stamp();
    ASSERT_GT(me.pid, 0);
    plat::ProcessStamp back;
    ASSERT_TRUE(plat::parse_stamp(plat::stamp_text(me), back));
    EXPECT_EQ(back.pid, me.pid);
    EXPECT_EQ(back.start, me.start);
    EXPECT_EQ(back.boot, me.boot);
    EXPECT_TRUE(plat::stamp_alive(me));

    plat::ProcessStamp reused = me, rebooted = me;
    ++reused.start;
    rebooted.boot = "another-boot";
    struct Case {
        const char* what;
        plat::ProcessStamp stamp;
        bool alive;
    };
    const Case cases[] = {
        {"the number taken by another process", reused, me.start == 0},
        {"an earlier boot", rebooted, me.boot.empty()},
        {"no number", plat::ProcessStamp{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::stamp_alive(c.stamp), c.alive) << c.what;

    for (const char* bad : {"", "12", "12 x y", "-3 1 b", "1 2 b extra", "99999999999 1 b"})
        EXPECT_FALSE(plat::parse_stamp(bad, back)) << bad;
}

}  // namespace
