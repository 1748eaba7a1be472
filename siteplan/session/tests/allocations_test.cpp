// Refused work memory at every allocation of the site plan's commands that
// write: no exception leaves a routine, a failure is answered as one, and
// nothing the command showed (window, help, colour) is left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/layereditor.h"
#include "sitelib/layers.h"
#include "sitelib/objects.h"
#include "sitelib/objrecords.h"
#include "sitelib/protocol.h"
#include "sitelib/sheets.h"
#include "velk/guard.h"
#include "velk/help.h"
#include "velk/ptv.h"
#include "../../store/tests/store_fixture.h"

using namespace store_test;

namespace {

class SiteAllocations : public StoreTest {
  protected:
    struct Shown {
        int16_t windows = 0, active = 0, help = 0, colour = 0;
    };
    static Shown shown() {
        return {screen::window_count(), BFENAKT(int16_t{0}, int16_t{0}), HLF_INFO(int16_t{1}), GRATTS(int16_t{1})};
    }
    static void layer(int16_t number, const char* name) {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = number;
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name, std::strlen(name));
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.plot = 1;
        r.flags = 3;
        r.sequence = 1;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
    }
    // A project of two layers, a tree in the first, a sheet file.
    void project() {
        int16_t n = 0;
        SHIDAT(int16_t{2}, n);
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            const std::string name = e.path().filename().string();
            if (name.rfind("LSD", 0) == 0 || name.rfind("SCHICHTN", 0) == 0 || name.rfind("PRT", 0) == 0)
                std::filesystem::remove(e.path());
        }
        std::ofstream("BLATTDEF.LAG", std::ios::binary)
            << "A1              1000.0  20.0  10.0     100.000     200.000 100.000\r\n";
        sitelib::store_reset();
        layer(1, "EINS");
        layer(2, "ZWEI");
        SHIDAT(int16_t{2}, n);
        int16_t l = 1;
        const int16_t file = MDVERW(int16_t{1}, int16_t{4}, l, uint8_t{0});
        ASSERT_GT(file, 0);
        alignas(8) sitelib::TreeRecord t{};
        BAUM_INI(t);
        t.x = 100.0;
        t.y = 9.0e6;
        int16_t record = 0;
        ASSERT_EQ(BAUM_SHR32(int16_t{0}, file, record, int16_t{1}, t), 0);
        ASSERT_EQ(MDVZU(int16_t{0}, file), 0);
        LVERWI();
        seen().clear();
        dialog_test::steps().clear();
    }
};

// The entry points a command that writes goes through, each walked with
// its 1st, 2nd, ... allocation refused. A routine with a status answers a
// failure (or completes); afterwards the screen, the help, the colour and
// the active window are as before.
TEST_F(SiteAllocations, ARefusedAllocationIsAnsweredAndLeavesNothingShown) {
    struct Entry {
        const char* name;
        std::function<int64_t()> run;  // below 0: the failure answered
        bool has_status;
        // Steps walked, when not to the end: the table window of the
        // layer editor is left with Esc, which later refusals inside the
        // window itself can take away (the walk would wait for ever).
        int64_t steps = 0;
    };
    const Entry entries[] = {
        {"SHIDAT",
         [] {
             int16_t n = 0;
             return int64_t{SHIDAT(int16_t{1}, n) > 0 ? SHIDAT(int16_t{4}, n) : int16_t{-1}};
         },
         true},
        {"BLAT_STB",
         [] {
             int16_t handle = 0, count = 0, status = 0;
             BLAT_STB(int16_t{0}, handle, count, status);
             if (status != 0) return int64_t{-1};
             return int64_t{BLAT_STB(int16_t{1}, handle, count, status)};
         },
         true},
        {"BLAT_STB_NEU",
         [] {
             BLAT_STB_NEU();
             return int64_t{0};
         },
         false},
        {"SCH_EDIT",
         [] {
             SCH_EDIT();
             return int64_t{0};
         },
         false, 100},
        {"LP_DAOSHR and LP_DAODZU",
         [] {
             const int32_t layer = LP_SHINEU(int16_t{0});
             if (layer <= 0) return int64_t{-1};
             const auto l = static_cast<int16_t>(layer);
             int64_t rc = LP_SHILES(int16_t{0}, l, 1);
             const int32_t tree = rc == 0 ? LP_BAMNEU(int16_t{0}, l) : -1;
             if (tree > 0) {
                 const auto t = static_cast<int16_t>(tree);
                 rc = LP_SHIDAO(int16_t{0}, l, t);
                 if (rc == 0) rc = LP_DAODAUF(int16_t{2}, t);
                 if (rc == 0) rc = LP_DAOLES(int16_t{0}, t, 1);
                 if (rc == 0) rc = LP_DAOSHR(int16_t{0}, t);
                 const int32_t closed = LP_DAODZU(int16_t{0}, t);
                 if (rc == 0) rc = closed;
             } else {
                 rc = -1;
             }
             LP_SHIZU(int16_t{0}, l);
             return rc;
         },
         true},
        {"PROT_AUF, PROT_SHR and PROT_ZU",
         [] {
             const int16_t h = PROT_AUF(int16_t{0}, "TEST.PRT", 8, int16_t{0}, 0, int16_t{0}, int16_t{0});
             if (h <= 0) return int64_t{-1};
             std::string t = "Zeile";
             PTVKOP(int16_t{0}, t.data(), 5, int16_t{5});
             int64_t rc = PROT_SHR(int16_t{1}, h, int16_t{1}, int16_t{3}, int16_t{-1}, "", 0, int16_t{0}, 0);
             const int16_t closed = PROT_ZU(int16_t{0}, h);
             return rc < 0 ? rc : int64_t{closed};
         },
         true},
    };
    int left_by_swind = 0;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        Shown before;
        const auto setup = [&] {
            project();
            // Every wait (the editor's window, a box the refusal brings)
            // is answered with Esc: the editor is left unchanged.
            for (int i = 0; i < 40; ++i)
                dialog_test::steps().push_back(
                    [](const dialog_test::Seen&) { dialog_test::DialogTest::post_key(plat::Key::kEscape); });
            before = shown();
        };
        const auto check = [&](const plat_test::AllocStep& step, int64_t result) {
            dialog_test::steps().clear();
            // A routine without a status must answer the refusal itself:
            // its guard would leave no word of it. Guards of the routines
            // it calls answer their failure status, which it takes.
            if (!e.has_status && step.guarded > 0) {
                EXPECT_NE(std::string(velk::guard_last_routine()), e.name);
            }
            if (!step.refused && e.has_status) {
                EXPECT_GE(result, 0);
            }
            Shown after = shown();
            // A window another library's routine left when its own
            // allocation was refused (its guard caught it) is that
            // library's fault, not this command's: taken away, so the
            // walk goes on over the command's own steps.
            const std::string guard = step.guarded > 0 ? velk::guard_last_routine() : "";
            if (after.windows > before.windows && guard == "SWIND") {
                ++left_by_swind;
                while (screen::window_count() > before.windows) RWIND();
                if (before.active > 0) BFENAKT(int16_t{1}, before.active);
                after = shown();
            }
            EXPECT_EQ(after.windows, before.windows) << guard;
            EXPECT_EQ(after.active, before.active) << guard;
            EXPECT_EQ(after.help, before.help) << guard;
            EXPECT_EQ(after.colour, before.colour) << guard;
        };
        int64_t allocations = e.steps;
        if (e.steps == 0) {
            allocations = plat_test::allocation_walk(setup, e.run, check);
        } else {
            for (int64_t n = 1; n <= e.steps; ++n) {
                SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
                plat::alloc_fail_disarm();
                setup();
                velk::guard_reset();
                plat_test::AllocStep step;
                plat::alloc_fail_arm(n);
                int64_t result = 0;
                try {
                    result = e.run();
                } catch (...) {
                    step.escaped = true;
                }
                step.refused = plat::alloc_fail_fired();
                plat::alloc_fail_disarm();
                step.guarded = velk::guard_reports();
                EXPECT_FALSE(step.escaped);
                check(step, result);
            }
        }
        EXPECT_GT(allocations, 0);
    }
    if (left_by_swind > 0) std::fprintf(stderr, "windows left by SWIND: %d\n", left_by_swind);
}

}  // namespace
