// The alignment choice in a running CAD session: menu items clicked where
// the menu shows them, alignments picked in the graphics, numbers typed.
#include <cstring>
#include <string>

#include "../../../cad/tests/menu_fixture.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "test_dir.h"
#include "velk/cnf.h"

namespace {

using namespace cad_test;
namespace stdfs = std::filesystem;

class Choice : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(tmp_.path());
        filesys::reset_state();
        alnbase::reset();
        alnbase::kon_reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        alndraw::reset();
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        GRMIMA(xmin, ymin, xmax, ymax);
        double x0 = 0, y0 = 0;
        LGR_GRA_LAG(xmin, ymin, x0, y0);
        double x1 = 0, y1 = 0;
        LGR_GRA_LAG(xmax, ymax, x1, y1);
        lo_e_ = x0, lo_n_ = y0, hi_e_ = x1, hi_n_ = y1;
    }
    void TearDown() override {
        alnbase::kon_reset();
        AX_END(int16_t{0});
        alnbase::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        MenuTest::TearDown();
    }
    // A straight across the middle of the view at a share of its height.
    void straight(int16_t number, double share) {
        const double n = lo_n_ + (hi_n_ - lo_n_) * share;
        uint8_t a[114] = {}, b[114] = {};
        velk::put_f64(a + 32, lo_e_ + (hi_e_ - lo_e_) * 0.2);
        velk::put_f64(a + 40, n);
        velk::put_le16(b, 13);
        velk::put_f64(b + 8, (hi_e_ - lo_e_) * 0.6);
        velk::put_f64(b + 32, lo_e_ + (hi_e_ - lo_e_) * 0.8);
        velk::put_f64(b + 40, n);
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, number, c);
        ASSERT_GT(h, 0);
        ASSERT_EQ(AX_HPWR(int16_t{0}, h, a), 0);
        ASSERT_EQ(AX_HPWR(int16_t{0}, h, b), 0);
        AX_ZU(int16_t{0}, h);
        AX_BFLAG(int16_t{1}, number, int16_t{1});
    }
    // A click on the alignment at a share of the view's height.
    void pick(double share) {
        const double e = (lo_e_ + hi_e_) / 2, n = lo_n_ + (hi_n_ - lo_n_) * share;
        float gx = 0, gy = 0;
        LGR_LAG_GRA(e, n, gx, gy);
        int16_t px = 0, py = 0;
        PLOTRA(gx, gy, px, py);
        steps().push_back({px, py, 0});
        steps().push_back({px, py, 901});
    }
    // A click on the menu item that reads `label`, found when the input waits.
    static void click(const std::string& label) {
        Step find{-1, -1, 0};
        find.check = [label] {
            const int16_t w = menu_window();
            const std::vector<int16_t> p = place(w);
            for (int r = 0; r < 40; ++r) {
                if (row_text(w, r).find(label) == std::string::npos) continue;
                steps().push_front(at(p[0] + r, p[1] + 2, 901));
                steps().push_front(at(p[0] + r, p[1] + 2, 0));
                return;
            }
            ADD_FAILURE() << "no menu item " << label;
        };
        steps().push_back(find);
    }
    static void choose(int16_t mode, int16_t& number, float& offset, int16_t& status) {
        AWAHL(mode, int16_t{0}, number, offset, status);
    }

    plat_test::TempDir tmp_;
    stdfs::path old_cwd_;
    double lo_e_ = 0, lo_n_ = 0, hi_e_ = 0, hi_n_ = 0;
};

TEST_F(Choice, CancelOnAnEmptyFile) {
    click("Abbruch");
    int16_t number = 5, status = -1;
    float offset = 1.0f;
    choose(int16_t{101}, number, offset, status);
    EXPECT_EQ(status, 10);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_FALSE(ran_out());
}

TEST_F(Choice, ASecondPickConfirmsAnotherMovesTheChoice) {
    straight(1, 0.3);
    straight(2, 0.7);
    AXZ_FLAG(int16_t{1}, int16_t{0});
    pick(0.3);
    pick(0.7);  // another alignment: it becomes the pending one
    pick(0.7);
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{101}, number, offset, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(number, 2);
    EXPECT_FALSE(ran_out());
    EXPECT_NE(GETAWD(int16_t{1}), 0.0);  // the station of the pick
    EXPECT_EQ(GETAWD(int16_t{7}), 0.0);
    // The highlight is gone after the choice.
    int16_t n = 0;
    uint8_t h[14];
    EXPECT_LT(KON_LES(int16_t{1}, n, h), 1);
}

TEST_F(Choice, ATypedNumberOutsideTheFilteredListIsAccepted) {
    straight(1, 0.3);
    straight(2, 0.7);  // neither is labelled: the list of mode 108 is empty
    type("2");
    click("OK");
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{108}, number, offset, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(GETAWD(int16_t{1}), 0.0);  // typed: the pick record is cleared
}

}  // namespace

namespace {

TEST_F(Choice, TheActiveAlignmentCannotBeUncheckedOthersCan) {
    straight(1, 0.3);
    straight(2, 0.7);
    AXZ_FLAG(int16_t{1}, int16_t{0});
    SETAKT(int16_t{1});
    pick(0.3);
    steps().push_back(key(13));  // answers the message
    pick(0.7);
    click("zur");
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{102}, number, offset, status);
    EXPECT_EQ(status, 10);
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{1}, int16_t{1}), 1) << "the active alignment stays drawn";
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{2}, int16_t{1}), 0);
}

// A new active alignment: the old one keeps being drawn, with point marks
// instead of ticks.
TEST_F(Choice, ChangingTheActiveAlignment) {
    straight(1, 0.3);
    straight(2, 0.7);
    AX_BFLAG(int16_t{2}, int16_t{2}, int16_t{1});
    AXZ_AKTAX(int16_t{0}, int16_t{1});
    EXPECT_EQ(AXZ_FLAG(int16_t{0}, int16_t{0}), 1) << "alignments switched on";
    AXZ_AKTAX(int16_t{0}, int16_t{2});
    int16_t active = 0;
    GETAKT(active);
    EXPECT_EQ(active, 2);
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{1}, int16_t{1}), 1);
}

}  // namespace
