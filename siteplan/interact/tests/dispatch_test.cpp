// The dispatcher of the general site-plan functions: which codes it knows,
// the object handler's answers, and the guard that counts nested runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "../../store/tests/store_fixture.h"
#include "platform/memory.h"
#include "screen/registry.h"
#include "sitelib/dispatch.h"
#include "sitelib/session.h"

namespace {

class Dispatcher : public store_test::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        sitelib::dispatched().clear();
    }
    void TearDown() override {
        SET_PUNKTE(uint32_t{0});
        sitelib::dispatched().clear();
        StoreTest::TearDown();
    }
};

// Known codes run and answer 1; 10203 is the dispatcher's only, the object
// handler leaves it to its caller; unknown codes answer 0.
TEST_F(Dispatcher, KnownCodes) {
    struct Case {
        int16_t code;
        int32_t result;     // of ALLGPRO
        int32_t answer;     // of LP_ALLG message 21
        const char* noted;  // the later part's routine it runs, if any
    };
    for (const Case& c : {Case{10203, 1, 0, "PKTART"}, Case{10202, 1, 9, "PMARK"}, Case{10252, 1, 9, "POLMRK"},
                          Case{10200, 1, 9, nullptr}, Case{9999, 0, 0, nullptr}, Case{10300, 0, 0, nullptr},
                          Case{10253, 0, 0, nullptr}}) {
        int16_t code = c.code;
        sitelib::dispatched().clear();
        EXPECT_EQ(ALLGPRO(code), c.result) << c.code;
        EXPECT_EQ(code, c.code) << c.code;  // only the show menu clears it
        if (c.noted != nullptr)
            EXPECT_EQ(sitelib::dispatched(), std::vector<std::string>{c.noted}) << c.code;
        else
            EXPECT_TRUE(sitelib::dispatched().empty()) << c.code;
        int16_t message = 21, b = c.code;
        EXPECT_EQ(LP_ALLG(message, nullptr, nullptr, &b), c.answer) << c.code;
        EXPECT_EQ(b, c.answer == 9 ? 0 : c.code) << c.code;
    }
    int16_t five = 5, nine = 9;
    EXPECT_EQ(LP_ALLG(five, nullptr, nullptr, nullptr), 20);
    EXPECT_EQ(LP_ALLG(nine, nullptr, nullptr, nullptr), 0);
}

// The drawing menu and the tables menu wait on the CAD screen, so their
// codes are run there; the screen's script leaves them.
class DispatcherOnTheScreen : public cad_test::MenuTest {};

TEST_F(DispatcherOnTheScreen, TheDrawingAndTablesMenus) {
    for (const auto& [menu, routine] : {std::pair{int16_t{10010}, "ZEI_MEN"}, std::pair{int16_t{10011}, "LP_KTAB"}}) {
        int16_t code = menu;
        sitelib::dispatched().clear();
        EXPECT_EQ(ALLGPRO(code), 1);
        EXPECT_EQ(code, menu);
        EXPECT_EQ(sitelib::dispatched(), std::vector<std::string>{routine});
        int16_t message = 21, b = menu;
        EXPECT_EQ(LP_ALLG(message, nullptr, nullptr, &b), 9);
        EXPECT_EQ(b, 0);
    }
    sitelib::dispatched().clear();
}

int16_t g_guard = 0;
std::vector<int16_t> g_seen;
int16_t nesting() {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(g_guard, at) != 0 || at == 0) return -1;
    return velk::get_i16(velk::from_addr<uint8_t>(at) + 20);
}
void point_routine() {
    g_seen.push_back(nesting());
    int16_t inner = 10252;
    ALLGPRO(inner);
    g_seen.push_back(nesting());
}

// The guard counts nested runs, also of codes not in the table, and ends
// at 0.
TEST_F(Dispatcher, TheGuardCountsNestedRuns) {
    g_guard = LP_IFEN_NEU(int16_t{0}, int16_t{0}, int16_t{0});
    ASSERT_GT(g_guard, 0);
    g_seen.clear();
    SET_PUNKTE(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&point_routine)));
    int16_t code = 10200;
    EXPECT_EQ(ALLGPRO(code), 1);
    EXPECT_EQ(g_seen, (std::vector<int16_t>{1, 1}));
    EXPECT_EQ(nesting(), 0);
    code = 9999;
    EXPECT_EQ(ALLGPRO(code), 0);
    EXPECT_EQ(nesting(), 0);
    int16_t end = 1011, zero = 0;
    POZ_CALL(end, g_guard, &zero, &zero);  // an end without a start
    EXPECT_EQ(nesting(), 0);
    POZ_LOE(g_guard);
}

// Memory refused anywhere in a run is answered by the dispatcher itself: 1
// or 0 (the caller shows its menu again), never the guard's -1, and the
// guard object hears the end of the run.
TEST_F(Dispatcher, ARefusedAllocationEndsTheRunWithItsAnswer) {
    g_guard = LP_IFEN_NEU(int16_t{0}, int16_t{0}, int16_t{0});
    ASSERT_GT(g_guard, 0);
    int refused = 0;
    for (int64_t k = 1; k < 200; ++k) {
        int16_t code = 10202;                                    // PMARK, noted first
        std::vector<std::string>().swap(sitelib::dispatched());  // so noting it allocates
        plat::alloc_fail_arm(k, true);
        const int32_t answer = ALLGPRO(code);
        const bool fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        EXPECT_TRUE(answer == 0 || answer == 1) << k << ": " << answer;
        EXPECT_EQ(nesting(), 0) << k;
        if (!fired) break;
        ++refused;
    }
    EXPECT_GT(refused, 0);
    sitelib::dispatched().clear();
    POZ_LOE(g_guard);
}

}  // namespace
