// The screen's routines that take memory, each with its k-th allocation
// refused for every k a clean call makes: no exception leaves them, a
// failure is answered as one, and no window, object or open clipboard is
// left behind; the active window is the one it was.
#include <cstring>
#include <functional>
#include <vector>

#include "alloc_walk.h"
#include "platform/clipboard.h"
#include "screen/clipboard.h"
#include "screen/registry.h"
#include "window_fixture.h"

namespace screen_alloc_walk_test {

using screen_test::BackBufferTest;
using screen_test::ScreenTest;

int32_t plain_object(const int16_t& message, void*, void*, void*) { return message == screen::kPozMsgSize ? 16 : 0; }
const PozHandler kPlain = plain_object;

// Objects the registry knows among the first handles.
int live_objects() {
    int n = 0;
    for (int16_t h = 1; h <= 64; ++h) {
        velk::addr32_t record = 0;
        n += POZ_ZEIG(h, record) >= 0 && record != 0;
    }
    return n;
}

struct Entry {
    const char* name;
    std::function<int64_t()> run;       // a handle (> 0), 0 or a failure (< 0)
    std::function<void(int64_t)> undo;  // gives back what a success made
};

TEST_F(ScreenTest, RefusedMemoryLeavesNoWindowObjectOrClipboardBehind) {
    static const char text[] = "Ablage";
    const Entry entries[] = {
        {"SWIND", [] { return int64_t{swind(2, 2, 8, 30, 0)}; }, [](int64_t) { RWIND(); }},
        {"DWIND",
         [] { return int64_t{DWIND(int16_t{3}, int16_t{3}, int16_t{6}, int16_t{20}, int16_t{1}, int16_t{0})}; },
         // It joins the caller's group: only it is closed again.
         [](int64_t w) { BFENZU(int16_t{0}, static_cast<int16_t>(w)); }},
        {"BFENAUF",
         [] {
             return int64_t{BFENAUF(int16_t{0}, int16_t{2}, int16_t{2}, int16_t{10}, int16_t{30}, int16_t{0},
                                    int16_t{0}, WindowHandler{nullptr}, velk::addr32_t{0})};
         },
         [](int64_t w) { BFENZU(int16_t{0}, static_cast<int16_t>(w)); }},
        {"POZ_NEU", [] { return int64_t{POZ_NEU(int16_t{0}, kPlain, int16_t{0}, int16_t{0}, int16_t{16})}; },
         [](int64_t h) { POZ_LOE(static_cast<int16_t>(h)); }},
        {"CLP_INI/SETD/END",
         [] {
             int32_t rc = CLP_INI(int16_t{1});
             if (rc < 0) return int64_t{rc};
             rc = CLP_SETD(screen::kClpOemText, velk::to_addr(const_cast<char*>(text)), int32_t{sizeof text});
             const int32_t end = CLP_END();
             return int64_t{rc < 0 ? rc : end};
         },
         [](int64_t) {}},
        {"CLP_INI/GETD/END",
         [] {
             char got[16] = {};
             int32_t rc = CLP_INI(int16_t{0});
             if (rc < 0) return int64_t{rc};
             rc = CLP_GETD(screen::kClpOemText, velk::to_addr(got), int32_t{sizeof got});
             CLP_END();
             return int64_t{rc < 0 ? rc : std::strcmp(got, text) == 0 ? 0 : -9999};
         },
         [](int64_t) {}},
    };
    // A window of the caller's, active, under everything the entries open.
    ASSERT_GT(swind(0, 0, 20, 70, 0), 0);
    ASSERT_EQ(CLP_INI(int16_t{1}), 0);
    ASSERT_EQ(CLP_SETD(screen::kClpOemText, velk::to_addr(const_cast<char*>(text)), int32_t{sizeof text}), 0);
    ASSERT_EQ(CLP_END(), 0);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        int16_t depth = 0, active = 0;
        int objects = 0;
        const int64_t calls = plat_test::allocation_walk(
            [&] {
                depth = BF_INFO(int16_t{100});
                active = BF_INFO(int16_t{0});
                objects = live_objects();
            },
            [&] { return e.run(); },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_EQ(step.guarded, 0) << "the guard had to answer for " << velk::guard_last_routine();
                EXPECT_FALSE(plat::clipboard_is_open());
                if (step.refused && result < 0) {
                    EXPECT_EQ(BF_INFO(int16_t{100}), depth) << "a window left behind";
                    EXPECT_EQ(BF_INFO(int16_t{0}), active);
                    EXPECT_EQ(live_objects(), objects) << "an object left behind";
                    return;
                }
                EXPECT_GE(result, 0);
                e.undo(result);
                EXPECT_EQ(BF_INFO(int16_t{100}), depth);
                EXPECT_EQ(BF_INFO(int16_t{0}), active);
                EXPECT_EQ(live_objects(), objects);
            });
        (void)calls;  // a window without a handler takes no memory of its own
    }
}

// On the real back buffer a window saves what it covers, draws its frame
// and its cells: a refusal anywhere on that way takes the half-made window
// away again, and the caller's window stays the active one.
TEST_F(BackBufferTest, ARefusedWindowIsTakenAwayWhole) {
    struct Open {
        const char* name;
        int16_t (*open)(const int16_t&, const int16_t&, const int16_t&, const int16_t&, const int16_t&, const int16_t&);
        int16_t options;
    };
    const Open opens[] = {{"SWIND framed", &SWIND, screen::kOptFramed},
                          {"SWIND", &SWIND, 0},
                          {"DWIND framed", &DWIND, screen::kOptFramed},
                          {"SWIND without saving", &SWIND, screen::kOptNoSave}};
    for (const Open& o : opens) {
        SCOPED_TRACE(o.name);
        const bool joins = o.open == &DWIND;
        int16_t depth = 0, active = 0;
        const int64_t calls = plat_test::allocation_walk(
            [&] {
                depth = BF_INFO(int16_t{100});
                active = BF_INFO(int16_t{0});
            },
            [&] {
                return int64_t{o.open(int16_t{1000}, int16_t{1000}, int16_t{8}, int16_t{30}, int16_t{1}, o.options)};
            },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_EQ(step.guarded, 0) << "the guard had to answer for " << velk::guard_last_routine();
                if (result < 0) {
                    EXPECT_TRUE(step.refused);
                    EXPECT_EQ(BF_INFO(int16_t{100}), depth) << "a window left behind";
                    EXPECT_EQ(BF_INFO(int16_t{0}), active) << "another window active";
                    return;
                }
                EXPECT_EQ(BF_INFO(int16_t{100}), depth + 1);
                if (joins)
                    BFENZU(int16_t{0}, static_cast<int16_t>(result));
                else
                    RWIND();
                EXPECT_EQ(BF_INFO(int16_t{100}), depth);
                EXPECT_EQ(BF_INFO(int16_t{0}), active);
            });
        EXPECT_GT(calls, 0);
    }
}

}  // namespace screen_alloc_walk_test
