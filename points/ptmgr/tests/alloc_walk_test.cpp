// The point management's entry points a command goes through, each with its
// k-th allocation refused for every k a clean call makes: no exception
// reaches the routine's own guard, a failure is answered as one, and no
// window, help page or other active window is left behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "alloc_walk.h"
#include "pointdb_fixture.h"
#include "ptmgr/korsys.h"
#include "ptmgr/pbo.h"
#include "ptmgr/pointtable.h"
#include "ptmgr/settings.h"
#include "rounds.h"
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
    const int32_t first = add("100", 10.0, 20.0, 5.0);
    const int32_t second = add("200", 30.0, 40.0, 6.0);
    ASSERT_GT(second, 0);
    // Two coordinate systems besides the main ones, for the choice.
    ASSERT_GE(PDB_KOSY_INI(int16_t{0}), 0);
    for (const char* name : {"LOK", "HOE"}) {
        const std::string s = field(name, 8), l = field(name, 40);
        ASSERT_GT(KOSY_AUTO(int16_t{0}, int16_t{2}, s.data(), 8, l.data(), 40), 2);
    }
    int16_t system = 0;
    // The two input records as they were: the easting's and the height's
    // cursor place.
    uint8_t coordinates[128], heights[132];
    ASSERT_EQ(PVW_EINS_KOOR(int16_t{1}, coordinates), 0);
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, heights), 0);
    const auto input_records = [] {
        uint8_t c[128], h[132];
        EXPECT_EQ(PVW_EINS_KOOR(int16_t{1}, c), 0);
        EXPECT_EQ(PVW_EINS_HOE(int16_t{1}, h), 0);
        return std::make_pair(velk::get_i16(c + 10), velk::get_i16(h + 6));
    };
    const auto input_before = input_records();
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
        // 1: every step; 0: every 13th in make test, every one in the full
        // runs; else the opening step by step, then every stride-th.
        int64_t stride = 1;
        // What the result and the store say, after a step that met the refusal
        // or not.
        std::function<void(bool, int64_t)> check = [](bool, int64_t) {};
        std::function<void()> reset = [] {};  // the store as before, for each step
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
        // The second point chosen: a point answered is the one the user
        // chose, or the first when the key that moved to the second was the
        // one refused on its way in.
        {"PKT_LIST", "<Down>\n<Enter>", [] { return int64_t{PKT_LIST(int16_t{0}, int32_t{0})}; }, 0,
         [&](bool refused, int64_t result) {
             EXPECT_TRUE(result == second || (refused && (result <= 0 || result == first))) << result;
         }},
        // The last of the systems after the main ones: Enter answers a
        // system of the table, the last, or the first when the End key was
        // lost on its way in (the key loop's or the table window's memory
        // refused, outside this library).
        {"KOSY_WAHL", "<End>\n<Enter>",
         [&] {
             system = 0;
             return int64_t{KOSY_WAHL(int16_t{0x1000}, int16_t{1}, int16_t{0}, system)};
         },
         0,
         [&](bool refused, int64_t result) {
             if (!refused) {
                 EXPECT_EQ(result, 13);
                 EXPECT_EQ(system, 4);
             } else if (result == 13) {
                 EXPECT_TRUE(system == 4 || system == 3) << system;
             } else {
                 EXPECT_EQ(system, 0) << "a system answered without Enter";
             }
         }},
        // The easting's cursor place changed: a mask that did not store
        // leaves both records as they were (that the two are stored
        // together is walked over the file calls with the mask's tests).
        {"PBH_MSK_KOOR", "<Tab>\n1\n<Alt+Enter>", [] { return int64_t{PBH_MSK_KOOR(int16_t{0}, int16_t{0})}; }, 0,
         [&](bool refused, int64_t result) {
             const auto now = input_records();
             if (result != 1) {
                 EXPECT_TRUE(now == input_before) << "not stored, yet " << now.first << ", " << now.second;
             }
             if (!refused) {
                 EXPECT_EQ(result, 1);
                 EXPECT_TRUE(now == std::make_pair(int16_t{1}, input_before.second));
             }
         },
         [&] {
             ASSERT_EQ(PVW_EINS_KOOR(int16_t{2}, coordinates), 0);
             ASSERT_EQ(PVW_EINS_HOE(int16_t{2}, heights), 0);
         }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        int16_t depth = 0, active = 0, help = 0;
        const auto setup = [&] {
            e.reset();
            script(std::string(e.keys) + "\n<Esc>\n<Esc>\n<Esc>\n<Esc>\n<Esc>\n<Esc>");
            shown().clear();
            depth = BF_INFO(int16_t{100});
            active = BF_INFO(int16_t{0});
            help = HLF_INFO(int16_t{1});
        };
        const auto check = [&](const plat_test::AllocStep& step, int64_t result) {
            e.check(step.refused, result);
            if (step.guarded > 0) {
                EXPECT_STRNE(velk::guard_last_routine(), e.name);
                // The tables' source answers each message itself.
                EXPECT_STRNE(velk::guard_last_routine(), "PKT_TAB_HAND");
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
                              : e.stride == 0
                                  ? plat_test::allocation_walk(setup, e.run, check, 20000, velk_test::rounds(13, 1))
                                  : strided_walk(setup, e.run, check, 30, e.stride);
        EXPECT_GT(calls, 0);
    }
}

}  // namespace
}  // namespace ptmgr_test
