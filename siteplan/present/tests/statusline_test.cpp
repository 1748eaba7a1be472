// The site-plan status line as the CAD screen shows it: the active layer's
// name beside the status text, in both forms of the status block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../../../cad/tests/menu_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "sitelib/layers.h"
#include "sitelib/redraw.h"
#include "sitelib/session.h"
#include "sitelib/settings.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

class StatusLine : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        sitelib::redraw_reset();
    }
    void TearDown() override {
        sitelib::redraw_reset();
        int16_t st = 0;
        SCH_TAB_AUF(int16_t{-1}, st);
        sitelib::store_reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        std::filesystem::current_path(old_);
        MenuTest::TearDown();
    }
    // The layer table with layer 4 "S4", made the active layer.
    static void active_layer_four() {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = 4;
        velk::set_field(r.name, sizeof r.name, "S4");
        velk::set_field(r.long_name, sizeof r.long_name, "");
        r.flags = 1;
        r.sequence = 1;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
        int16_t st = 0;
        SCH_TAB_AUF(int16_t{0}, st);
        ASSERT_EQ(st, 0);
        ASSERT_GE(SETASH(int16_t{4}), -1);
    }
    plat_test::TempDir tmp_;
    std::filesystem::path old_;
};

// With no text of its own the status line shows "Lageplan" and the active
// layer's name; with one, the layer's name and that text.
TEST_F(StatusLine, ShowsTheActiveLayerInBothForms) {
    ASSERT_NO_FATAL_FAILURE(active_layer_four());
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    GSTATZ();
    const std::string first = cad_test::screen_line_with("S4");
    ASSERT_NE(first.find("S4"), std::string::npos) << "no status line with the layer";
    EXPECT_NE(first.find("Lageplan"), std::string::npos) << first;
    EXPECT_LT(first.find("Lageplan"), first.find("S4")) << first;

    uint8_t block[sitelib::kStatusBlockSize] = {};
    std::memset(block, ' ', 50);
    std::memcpy(block, "Eigener Text", 12);
    velk::put_le16(block + 108, 1);
    GSTAT_ACT(int16_t{1}, block);
    GSTATZ();
    const std::string second = cad_test::screen_line_with("S4");
    ASSERT_NE(second.find("Eigener Text"), std::string::npos) << second;
    EXPECT_LT(second.find("S4"), second.find("Eigener Text")) << second;
    CMENUR();
}

}  // namespace
