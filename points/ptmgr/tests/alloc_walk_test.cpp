// The point management's entry points a command goes through, each with its
// k-th allocation refused for every k a clean call makes: no exception
// reaches the routine's own guard, a failure is answered as one, and no
// window, help page or other active window is left behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "alloc_walk.h"
#include "pointdb_fixture.h"
#include "ptmgr/pbo.h"
#include "ptmgr/settings.h"
#include "screen/window.h"
#include "velk/help.h"

namespace ptmgr_test {
namespace {

class PtmgrAlloc : public PointDbTest {};

// The allocation walk over steps 1 to `first`, then every `stride`th, until
// a step no longer meets the refusal; the number of the last step.
int64_t strided_walk(const std::function<void()>& setup, const std::function<int64_t()>& run,
                     const std::function<void(const plat_test::AllocStep&, int64_t)>& check, int64_t first,
                     int64_t stride) {
    for (int64_t n = 1; n <= 20000; n += n < first ? 1 : stride) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        plat::alloc_fail_disarm();
        setup();
        velk::guard_reset();
        plat_test::AllocStep step;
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
        if (!step.refused || ::testing::Test::HasFatalFailure()) return n;
    }
    ADD_FAILURE() << "the operation still met the refusal";
    return 0;
}

TEST_F(PtmgrAlloc, ARefusedAllocationIsAnsweredAndLeavesNothingShown) {
    add("100", 10.0, 20.0, 5.0);
    add("200", 30.0, 40.0, 6.0);
    uint8_t record[90] = {};
    std::memcpy(record, field("7", 16).data(), 16);
    {
        // The save protocol on, for its writer.
        uint8_t r[128];
        ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
        std::memcpy(r + 10, "W.PRT         ", 14);
        velk::put_le16(r + 26, 1);
        ASSERT_EQ(PVW_EINS_11509(int16_t{2}, r), 0);
    }
    struct Entry {
        const char* name;
        const char* keys;              // the user's keys, Esc after them for every wait a refusal adds
        std::function<int64_t()> run;  // below 0: a failure answered
        int64_t stride = 1;
    };
    const Entry entries[] = {
        {"PVW_CNF_LES", "",
         [] {
             uint8_t r[128] = {};
             CNFSHR(int16_t{2}, int16_t{11506}, r, int16_t{0});  // missing: the defaults are written
             return int64_t{
                 PVW_CNF_LES(int16_t{0}, int16_t{3}, int16_t{11506}, int16_t{7278}, int16_t{128}, velk::to_addr(r))};
         }},
        {"PBH_MSK_PSHR", "N\n<Alt+Enter>", [] { return int64_t{PBH_MSK_PSHR(int16_t{0}, int16_t{0})}; }, 8},
        {"PBO_PROT_UEB", "", [&] { return int64_t{PBO_PROT_UEB(int16_t{0}, record)}; }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        int16_t depth = 0, active = 0, help = 0;
        const auto setup = [&] {
            script(std::string(e.keys) + "\n<Esc>\n<Esc>\n<Esc>\n<Esc>\n<Esc>\n<Esc>");
            shown().clear();
            depth = BF_INFO(int16_t{100});
            active = BF_INFO(int16_t{0});
            help = HLF_INFO(int16_t{1});
        };
        const auto check = [&](const plat_test::AllocStep& step, int64_t result) {
            if (step.guarded > 0) {
                EXPECT_STRNE(velk::guard_last_routine(), e.name);
            }
            if (!step.refused) {
                EXPECT_GE(result, 0);
            }
            EXPECT_EQ(BF_INFO(int16_t{100}), depth) << "a window left behind";
            EXPECT_EQ(BF_INFO(int16_t{0}), active) << "another window active";
            EXPECT_EQ(HLF_INFO(int16_t{1}), help) << "a help page left";
        };
        // A mask's run takes hundreds of allocations, each step a message
        // loop: its opening step by step, then every 8th to the end.
        const int64_t calls = e.stride == 1 ? plat_test::allocation_walk(setup, e.run, check)
                                            : strided_walk(setup, e.run, check, 30, e.stride);
        EXPECT_GT(calls, 0);
    }
}

}  // namespace
}  // namespace ptmgr_test
