// The plot overlay's item in the drawing menu, chosen as a user chooses it:
// the drawing menu with every contributor of its own, a click on the item,
// a plot file written by the plot writer, and the menu shown again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../../../cad/tests/menu_fixture.h"
#include "block/blocks.h"
#include "plot/plot.h"
#include "sitelib/redraw.h"
#include "test_dir.h"
#include "vecdraw/overlay.h"
#include "velk/cnf.h"

namespace {

using cad_test::steps;

std::string& offered() {
    static std::string name;
    return name;
}
// The project's file overview answering once with the offered name; its
// own window has its own tests.
int16_t offer_once(int16_t, char* name) {
    if (offered().empty()) return 1;
    std::memset(name, ' ', 14);
    std::memcpy(name, offered().data(), std::min<size_t>(offered().size(), 14));
    offered().clear();
    return 0;
}

class DrawingMenuOverlay : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        // What the start of a site-plan session does for the overlay.
        VECDRAW();
        LPL_INI(int16_t{0});
        vecdraw::set_file_chooser(offer_once);
    }
    void TearDown() override {
        LPL_END();
        vecdraw::set_file_chooser(nullptr);
        block::blocks_reset();
        CNF_RESET();
        std::filesystem::current_path(old_cwd_);
        MenuTest::TearDown();
    }
    // A plot file of one site-plan layer object with a line, as the plot
    // program writes it.
    static void plot_file(const char* name) {
        int16_t status = 9;
        PLFAUF(int16_t{1}, name, static_cast<int32_t>(std::strlen(name)), "LAGEPLAN", 8, int16_t{0}, status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(POBDEF(int16_t{0}, "LAGE", 4, int16_t{0}, int16_t{1}), 1);
        PPLOT(1.0f, 2.0f, int16_t{0});
        PPLOT(30.0f, 40.0f, int16_t{1});
        ASSERT_EQ(PLFZU(), 0);
    }
    // The overlay's item of the menu as shown: its label and its code
    // (negative: greyed); empty when the menu lacks it.
    static std::pair<std::string, int16_t> item_401() {
        for (int16_t slot = 1; slot <= 60; ++slot) {
            char label[14];
            int16_t code = 0;
            cad::menu_slot(slot, label, code);
            if (code == 401 || code == -401) return {std::string(label, 14), code};
        }
        return {};
    }
    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
};

// Off, the item can be chosen; chosen with a file of a site-plan layer, the
// overlay is on, stored, and its item marked; chosen again it is off.
TEST_F(DrawingMenuOverlay, ItemIsChosenAndMarkedWhileTheOverlayIsOn) {
    plot_file("A");
    std::pair<std::string, int16_t> first, after_on, after_off;
    int16_t flags_on = -1;
    cad_test::Step look{-1, -1, 0};
    look.check = [&] { first = item_401(); };
    steps().push_back(look);
    offered() = "A.PLT";
    click_menu("PLT-Zeichnung");
    look.check = [&] {
        after_on = item_401();
        flags_on = vecdraw::overlay().flags;
    };
    steps().push_back(look);
    click_menu("PLT-Zeichnung");
    look.check = [&] { after_off = item_401(); };
    steps().push_back(look);
    steps().push_back(cad_test::MenuTest::key(27));
    int16_t status = -1;
    ZEI_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(first.second, 401) << "selectable while off";
    EXPECT_EQ(first.first, " PLT-Zeichnung");
    EXPECT_EQ(flags_on, 3) << "on, and the chosen file was drawn";
    EXPECT_EQ(after_on.second, 401);
    EXPECT_EQ(after_on.first, "*PLT-Zeichnung");
    EXPECT_EQ(after_off.second, 401);
    EXPECT_EQ(after_off.first, " PLT-Zeichnung");
    EXPECT_TRUE(offered().empty());
    EXPECT_FALSE(cad_test::ran_out());
    // The setting as stored in the project file: off again, the file kept.
    vecdraw::OverlaySetting stored{};
    ASSERT_EQ(CNF_LES(int16_t{2}, vecdraw::kOverlayRecord, velk::to_addr(&stored), int16_t{sizeof stored}),
              static_cast<int16_t>(sizeof stored));
    EXPECT_EQ(stored.flags & 1, 0);
    EXPECT_EQ(velk::field_string(stored.name, 14), "A.PLT");
}

}  // namespace
