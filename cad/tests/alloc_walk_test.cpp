// The CAD input with its k-th allocation refused, for every k a clean
// input makes: no exception leaves it, and no window, greyed menu or
// other active window is left behind.
#include <string>

#include "alloc_walk.h"
#include "platform/memory.h"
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
    size_t stack = 0;
    std::string items, rows, prompt, status;
    bool operator==(const Menu& o) const {
        return level == o.level && count == o.count && page == o.page && windows == o.windows && active == o.active &&
               shown == o.shown && stack == o.stack && items == o.items && rows == o.rows && prompt == o.prompt &&
               status == o.status;
    }
    static Menu now() {
        Menu m;
        m.level = cad::menu_level();
        m.count = CAM_INDX(int16_t{11}, int16_t{0});
        m.page = cad::menu_page();
        m.windows = screen::window_count();
        m.active = BF_INFO(int16_t{0});
        m.shown = CADINFO(int16_t{201});
        m.stack = cad::menu_stack_size();
        m.prompt = screen::window_row(cad::layout().prompt, int16_t{0});
        m.status = screen::window_row(cad::layout().status, int16_t{0});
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
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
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
            // Every routine answers for itself; the typed keys come from the
            // test's own code, which is never refused.
            EXPECT_EQ(step.guarded, 0) << "guard of " << velk::guard_last_routine();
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
            EXPECT_GT(CMENU(kSmall, 0, 0), 0);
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
                    // The level's creation pushes the state of the level below:
                    // the menu object answers a refusal there itself. The box
                    // of a missing text answers for itself.
                    if (step.guarded > 0) {
                        EXPECT_STREQ(velk::guard_last_routine(), "FILESYS_WINMLD");
                    }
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
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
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
            // The menu object answers for itself; the typed keys come from
            // the test's own code, which is never refused.
            EXPECT_EQ(step.guarded, 0) << "guard of " << velk::guard_last_routine();
            const Menu after = Menu::now();
            EXPECT_TRUE(after == before) << "level " << after.level << "/" << before.level << ", items "
                                         << (after.items == before.items ? "kept" : "changed") << ", result " << result;
        });
    EXPECT_GT(calls, 0);
    CMENUR();
}

// Prompts set over a level's prompt with the k-th allocation refused: the
// pairs of CATEXT and CATEXR stay paired, so the level's own prompt is shown
// again at the end and the stack holds what it held; the memory taken by the
// stack is given back before each step, so that every push has to grow it.
TEST_F(CadAllocWalk, RefusedPromptsLeaveTheLevelsPromptShown) {
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
    CSTATZ(int16_t{106});
    CATEXT(int16_t{102}, int16_t{0});
    Menu before;
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            cad::menu_stack_fit();
            before = Menu::now();
        },
        [&] {
            CATEXT(int16_t{103}, int16_t{0});
            CATEXT(int16_t{104}, int16_t{0});
            const bool stood = CMENU(int16_t{101}, 0, 0) > 0;
            CATEXT(int16_t{105}, int16_t{0});
            CATEXT(int16_t{110}, int16_t{0});
            CATEXR();
            CATEXR();
            if (stood) CMENUR();
            CATEXR();
            CATEXR();
            return int64_t{0};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            EXPECT_EQ(step.guarded, 0) << "guard of " << velk::guard_last_routine();
            const Menu after = Menu::now();
            EXPECT_EQ(after.prompt.substr(10, 14), "1. Ausschnitte");
            EXPECT_TRUE(after == before) << "level " << after.level << "/" << before.level << ", stack " << after.stack
                                         << "/" << before.stack << ", prompt '" << after.prompt << "'";
        });
    EXPECT_GT(calls, 0);
    CATEXR();
    CMENUR();
}

// With the object registry full a level is not made: CMENU answers so, a
// request answers 9999 (the way back) without taking input, and the
// caller's menu, prompt, status and level stack stand as they were.
TEST_F(CadAllocWalk, AFullRegistryMakesNoLevel) {
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
    CSTATZ(int16_t{106});
    CATEXT(int16_t{102}, int16_t{0});
    const Menu before = Menu::now();
    plat::limit_fail_arm(plat::Limit::kObjects, 1);
    EXPECT_LT(CMENU(kPaged, 0, 0), 0);
    EXPECT_TRUE(plat::limit_fail_fired());
    EXPECT_TRUE(Menu::now() == before) << "prompt '" << Menu::now().prompt << "'";
    type("12");
    plat::limit_fail_arm(plat::Limit::kObjects, 1);
    EXPECT_EQ(eing(kPaged, -1), 9999);
    plat::limit_fail_disarm();
    EXPECT_EQ(steps().size(), 3u) << "input taken without a level";
    EXPECT_TRUE(Menu::now() == before) << "prompt '" << Menu::now().prompt << "'";
    CATEXR();
    CMENUR();
}

}  // namespace
}  // namespace cad_test
