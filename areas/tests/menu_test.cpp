// The area management's main menu on the CAD screen and the choice of a
// partial area's line by picks.
#include <cstring>
#include <filesystem>
#include <vector>

#include "../../cad/tests/menu_fixture.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/functions.h"
#include "flaeche/masks.h"
#include "flaeche/menuflag.h"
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
        flaeche::state_reset();
        flaeche::menuflag_reset();
        flaeche::ui_reset();
        CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
    }
    void TearDown() override {
        flaeche::set_line_search(nullptr);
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

// Lines under the picks in turn: 'A' record 5, 'B' record 6, '-' nothing.
std::vector<char>& picks() {
    static std::vector<char> p;
    return p;
}
const double kOpen[8] = {0, 0, 0, 10, 10, 10, 10, 0};
const int32_t kStarts[3] = {0, 1, 2};
bool search(double, double, flaeche::LineHit& hit) {
    if (picks().empty()) return false;
    const char c = picks().front();
    picks().erase(picks().begin());
    if (c == '-') return false;
    hit = {};
    hit.ref[0] = c == 'A' ? 5 : 6;
    hit.ref[2] = 1;
    hit.ref[3] = 101;
    hit.count = 4;
    hit.xy = kOpen;
    hit.elements = 3;
    hit.element_start = kStarts;
    hit.nearest_element = 2;
    hit.nearest_point = 3;
    return true;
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

TEST_F(AreaMenu, LineChoiceReplacesConfirmsAndDrops) {
    flaeche::set_line_search(search);
    const Step pick = at(10, 20, 13);
    // A, then B replaces it, B again confirms B.
    picks() = {'A', 'B', 'B'};
    steps().assign({pick, pick, pick});
    Choice c = choose(0);
    EXPECT_EQ(c.status, 0) << c.code;
    EXPECT_EQ(c.ref[0], 6);
    EXPECT_EQ(c.element, 2);
    EXPECT_EQ(c.point, 3) << "the end of the element nearer to the pick";
    EXPECT_EQ(c.e1, 10.0) << "the line's end on the side of the pick";
    EXPECT_EQ(c.n1, 0.0);
    EXPECT_EQ(c.e2, 0.0);
    // Empty space drops A; A must then be picked twice again.
    const int32_t beeps = screen::beep_count();
    picks() = {'A', '-', '-', 'A', 'A'};
    steps().assign({pick, pick, pick, pick, pick});
    c = choose(0);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.ref[0], 5);
    EXPECT_EQ(screen::beep_count(), beeps + 1) << "only the pick with nothing chosen beeps";
    // The open line fails the closure test.
    picks() = {'A', 'A'};
    steps().assign({pick, pick});
    EXPECT_EQ(choose(1).status, 3);
    // A menu item ends the choice with its code.
    picks() = {'A'};
    steps().assign({pick, key(27)});
    c = choose(0);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.code, 9999);
    int16_t request[12] = {};
    uint8_t ref[4];
    int16_t x = 0;
    double d = 0;
    FLB_LINWAHL(int16_t{0x04}, request, ref, x, x, x, x, x, d, d, d, d, c.status);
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
    int16_t state = 0;
    FLB_Z_TFTAB(int16_t{1}, state);
    if (state > 0) STB_ZU(int16_t{0}, state);
    STB_ZU(int16_t{0}, areas);
    EXPECT_FALSE(ran_out());
}

}  // namespace
