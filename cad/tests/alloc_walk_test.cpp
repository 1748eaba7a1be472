// The CAD input with its k-th allocation refused, for every k a clean
// input makes: no exception leaves it, and no window, greyed menu or
// other active window is left behind.
#include <string>

#include "alloc_walk.h"
#include "menu_fixture.h"
#include "screen/textwin.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/guard.h"

namespace cad_test {
namespace {

// The caller's menu as the user sees it and as the menu keeps it.
struct Menu {
    int16_t level = 0, count = 0, page = 0, windows = 0, active = 0;
    int32_t shown = 0;
    std::string items, rows;
    bool operator==(const Menu& o) const {
        return level == o.level && count == o.count && page == o.page && windows == o.windows && active == o.active &&
               shown == o.shown && items == o.items && rows == o.rows;
    }
    static Menu now() {
        Menu m;
        m.level = cad::menu_level();
        m.count = CAM_INDX(int16_t{11}, int16_t{0});
        m.page = cad::menu_page();
        m.windows = screen::window_count();
        m.active = BF_INFO(int16_t{0});
        m.shown = CADINFO(int16_t{201});
        for (int16_t k = 1; k <= m.count; ++k) {
            char l[14];
            int16_t code = 0;
            cad::menu_slot(k, l, code);
            m.items += std::string(l, 14) + std::to_string(code) + "|";
        }
        for (int16_t r = 1; r <= 150; ++r) m.rows += std::to_string(cad::menu_row(r)) + ",";
        return m;
    }
};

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

// A menu level made with the k-th allocation refused: CMENU answers whether
// it stood; one that did not leaves the caller's menu, its items, its
// greying and the object registry as they were, and one that stood goes
// again with CMENUR to the same state.
TEST_F(CadAllocWalk, RefusedMenuLevelLeavesTheCallersMenuAsItWas) {
    const PozHandler probe = [](const int16_t& message, void*, void*, void*) -> int32_t {
        return message == 5 ? 12 : 0;
    };
    constexpr int16_t kMissing = 20699;
    for (const int16_t text : {kPaged, kMissing}) {
        for (const bool greyed : {false, true}) {
            SCOPED_TRACE(std::string(text == kMissing ? "missing text, " : "menu, ") +
                         (greyed ? "caller's menu greyed" : "caller's menu shown"));
            CMENU(kSmall, 0, 0);
            if (greyed) CAM_ANZEIG(int16_t{10});
            Menu before;
            int16_t next = 0;
            const int64_t calls = plat_test::allocation_walk(
                [&] {
                    // The handle a new object takes: the one a probe got.
                    next = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0});
                    POZ_LOE(next);
                    before = Menu::now();
                },
                [text] { return int64_t{CMENU(text, 0, 0)}; },
                [&](const plat_test::AllocStep& step, int64_t result) {
                    const Menu after = Menu::now();
                    if (result > 0) {
                        EXPECT_EQ(after.level, before.level + 1) << "a level answered that does not stand";
                        EXPECT_EQ(after.shown, 1) << "the new level greyed";
                        char label[14];
                        int16_t code = 0;
                        cad::menu_slot(int16_t{2}, label, code);
                        EXPECT_EQ(after.count == 0 ? int16_t{1} : code, 1) << "the new level shows another menu";
                        CMENUR();
                    } else {
                        EXPECT_TRUE(step.refused) << "a clean run made no level";
                        velk::addr32_t record = 0;
                        EXPECT_NE(POZ_ZEIG(next, record), 0) << "a half-made level left in the registry";
                    }
                    // The level's creation pushes the state of the level below
                    // through the registry, whose guard answers a refusal there:
                    // that state is the menu object's to keep whole. The box of
                    // a missing text answers for itself.
                    if (step.guarded > 0 && std::string(velk::guard_last_routine()) == "POZ_CALL") return;
                    const Menu back = Menu::now();
                    EXPECT_TRUE(back == before)
                        << "level " << back.level << "/" << before.level << ", greying " << back.shown << "/"
                        << before.shown << ", items " << (back.items == before.items ? "kept" : "changed");
                });
            EXPECT_GT(calls, 0);
            CMENUR();
        }
    }
}

// A request whose own menu level is refused: it returns 9999 (the way back)
// at once, and the caller's menu, its level and items stand as they were;
// one whose level stood takes the typed input and leaves its level again.
TEST_F(CadAllocWalk, ARequestWhoseMenuLevelIsRefusedLeavesTheCallersMenu) {
    CMENU(kSmall, 0, 0);
    Menu before;
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            steps().clear();
            ran_out() = false;
            type("12");
            before = Menu::now();
        },
        [] { return int64_t{eing(kPaged, -1)}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            if (!step.refused) {
                EXPECT_EQ(result, 30003);
            }
            if (step.guarded > 0) {
                const std::string routine = velk::guard_last_routine();
                EXPECT_TRUE(routine == "POZ_CALL" || routine == "INKEY") << "guard of " << routine;
                return;
            }
            const Menu after = Menu::now();
            EXPECT_TRUE(after == before) << "level " << after.level << "/" << before.level << ", items "
                                         << (after.items == before.items ? "kept" : "changed") << ", result " << result;
        });
    EXPECT_GT(calls, 0);
    CMENUR();
}

}  // namespace
}  // namespace cad_test
