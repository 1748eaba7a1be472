// The area management's main menu on the CAD screen and the choice of a
// partial area's line by picks.
#include <cstring>
#include <filesystem>
#include <vector>

#include "../../cad/tests/menu_fixture.h"
#include "block/heap.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/functions.h"
#include "flaeche/masks.h"
#include "flaeche/menuflag.h"
#include "plan_lines.h"
#include "screen/registry.h"
#include "tbx/tbx.h"
#include "test_dir.h"

namespace {

using cad_test::ran_out;
using cad_test::Step;
using cad_test::steps;

class AreaMenu : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        // The project file, where leaving the menu stores the settings.
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        flaeche::state_reset();
        flaeche::menuflag_reset();
        flaeche::ui_reset();
        CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
    }
    void TearDown() override {
        plan_.close();
        tbx::tbx_reset();
        std::filesystem::current_path(old_);
        MenuTest::TearDown();
    }
    static uint8_t flag() {
        uint8_t f = 9;
        FLB_MEN_FLG(int16_t{1}, f);
        return f;
    }
    plat_test::TempDir tmp_;
    std::filesystem::path old_;
    areas_test::PlanLines plan_;
};

TEST_F(AreaMenu, LeavingRestoresTheAreaDisplay) {
    for (const uint8_t before : {uint8_t{0}, uint8_t{1}}) {
        uint8_t f = before;
        FLB_MEN_FLG(int16_t{2}, f);
        uint8_t during = 9;
        Step leave = key(27);
        leave.check = [&] { during = flag(); };
        steps().push_back(leave);
        const int redraws_before = cad_test::redraws();
        int16_t status = -9;
        FLB_HMEN(int16_t{0}, int16_t{2}, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(during, 1) << "areas are shown while the menu runs";
        EXPECT_EQ(flag(), before);
        if (before == 0)
            EXPECT_GT(cad_test::redraws(), redraws_before) << "the graphics is redrawn without the areas";
        else
            EXPECT_EQ(cad_test::redraws(), redraws_before);
        EXPECT_FALSE(std::filesystem::exists("FLB_DAT.TBX")) << "no area, no file";
    }
    int16_t status = 0;
    FLB_HMEN(int16_t{1}, int16_t{2}, status);
    EXPECT_EQ(status, -1);
    FLB_HMEN(int16_t{0}, int16_t{3}, status);
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(ran_out());
}

struct Choice {
    int16_t status = -9, code = 0, line_code = 0, element = 0, point = 0;
    uint8_t ref[4] = {};
    double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
};
Choice choose(int16_t closed) {
    Choice c;
    int16_t request[12] = {};
    request[2] = 23801;  // the area menu
    request[4] = 1202;
    FLB_LINWAHL(int16_t{2}, request, c.ref, c.code, closed, c.line_code, c.element, c.point, c.e1, c.n1, c.e2, c.n2,
                c.status);
    EXPECT_EQ(request[4], 1202) << "the prompt is restored";
    return c;
}

// Lines of the site plan under the picks: A a short one, B of four points
// whose last element holds the pick, and empty space.
TEST_F(AreaMenu, LineChoiceReplacesConfirmsAndDrops) {
    plan_.open();
    using areas_test::PlanLines;
    double ax = 0, ay = 0, bx = 0, by = 0;
    PlanLines::under(10, 20, ax, ay);
    PlanLines::under(10, 50, bx, by);
    const double d = PlanLines::px(40);
    plan_.line({ax - d, ay, ax + d, ay});
    const int16_t b = plan_.line({bx - 3 * d, by, bx - 2 * d, by, bx - d, by, bx + d / 4, by});
    const Step on_a = at(10, 20, 13), on_b = at(10, 50, 13), empty = at(14, 35, 13);
    // A, then B replaces it, B again confirms B; meanwhile the Info button
    // of the chosen line is there.
    bool info = false;
    Step confirm = on_b;
    confirm.check = [&] { info = POZ_HAND(int16_t{0}, "LP_POLINF", 9, int16_t{0}) > 0; };
    steps().assign({on_a, on_b, confirm});
    Choice c = choose(0);
    EXPECT_EQ(c.status, 0) << c.code;
    EXPECT_EQ(velk::get_i16(c.ref), b);
    EXPECT_EQ(c.ref[2], 1);
    EXPECT_EQ(c.ref[3], 101);
    EXPECT_TRUE(info);
    EXPECT_LE(POZ_HAND(int16_t{0}, "LP_POLINF", 9, int16_t{0}), 0) << "gone with the choice";
    EXPECT_EQ(c.element, 4);
    EXPECT_EQ(c.point, 5) << "the end of the element nearer to the pick";
    EXPECT_NEAR(c.e1, bx + d / 4, 1e-3) << "the line's end on the side of the pick";
    EXPECT_NEAR(c.n1, by, 1e-3);
    EXPECT_NEAR(c.e2, bx - 3 * d, 1e-3);
    // Empty space drops A; A must then be picked twice again.
    const int32_t beeps = screen::beep_count();
    steps().assign({on_a, empty, empty, on_a, on_a});
    c = choose(0);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(velk::get_i16(c.ref), 1);
    EXPECT_EQ(screen::beep_count(), beeps + 1) << "only the pick with nothing chosen beeps";
    // The open line fails the closure test.
    steps().assign({on_a, on_a});
    EXPECT_EQ(choose(1).status, 3);
    // A menu item ends the choice with its code.
    steps().assign({on_a, key(27)});
    c = choose(0);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.code, 9999);
    int16_t request[12] = {};
    uint8_t ref[4];
    int16_t x = 0;
    double v = 0;
    FLB_LINWAHL(int16_t{0x04}, request, ref, x, x, x, x, x, v, v, v, v, c.status);
    EXPECT_EQ(c.status, -1) << "bits outside 0x93";
    EXPECT_FALSE(ran_out());
}

}  // namespace

namespace {

TEST_F(AreaMenu, SelectionFindsTypedNameInAnyCase) {
    const int16_t areas = STB_NEU(int16_t{0}, "", 0, int16_t{400}, int16_t{3}, int16_t{14}, int16_t{0}, int16_t{0});
    for (const char* name : {"ACKER", "WIESE"}) {
        uint8_t r[400] = {};
        std::memset(r, ' ', 14);
        std::memcpy(r, name, std::strlen(name));
        velk::put_le16(r + 286, 1);  // drawn
        ASSERT_GT(STB_SHR(areas, int16_t{0}, velk::to_addr(r)), 0);
    }
    int16_t table = areas;
    FLB_Z_FLTAB(int16_t{2}, table);
    int16_t request[12] = {};
    request[2] = 23801;
    int16_t code = 2, area = 0, part = 0, status = -9;
    const int16_t file = 1;
    type("wiese");
    FLB_FL_WAHL(int16_t{1}, int16_t{2}, request, code, file, area, part, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(area, 2) << "the typed name in upper case";
    int16_t current = 0;
    FLB_Z_AKTFL(int16_t{1}, current);
    EXPECT_EQ(current, 2);
    // A name that is not there beeps; a menu item ends the selection.
    const int32_t beeps = screen::beep_count();
    area = 0;
    type("feld");
    steps().push_back(key(27));
    FLB_FL_WAHL(int16_t{1}, int16_t{2}, request, code, file, area, part, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 9999);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    // A pick the heap has no work buffer for is simply not taken: no beep;
    // with the buffer a pick on empty space beeps.
    for (const uint32_t largest : {uint32_t{65000}, uint32_t{0}}) {
        SCOPED_TRACE(largest);
        const int32_t before = screen::beep_count();
        block::set_heap_limit(largest);
        steps().assign({at(14, 35, 13), key(27)});
        FLB_FL_WAHL(int16_t{1}, int16_t{2}, request, code, file, area, part, status);
        block::set_heap_limit(0);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(screen::beep_count(), before + (largest != 0 ? 0 : 1));
    }
    int16_t state = 0;
    FLB_Z_TFTAB(int16_t{1}, state);
    if (state > 0) STB_ZU(int16_t{0}, state);
    STB_ZU(int16_t{0}, areas);
    EXPECT_FALSE(ran_out());
}

}  // namespace
