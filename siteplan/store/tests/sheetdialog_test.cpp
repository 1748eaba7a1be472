// Placing sheets with the cursor on the CAD screen: a copy of the current
// sheet at a picked corner.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../../cad/tests/menu_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/vmb.h"
#include "sitelib/files.h"
#include "sitelib/sheets.h"
#include "test_dir.h"
#include "velk/cnf.h"

namespace {

// The CAD screen with a site-plan view of (0, 0) to (200, 200), in a
// project folder of its own.
class SheetPlacement : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        block::blocks_reset();
        block::mdb_reset();
        block::vmb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        CADINI(int16_t{1}, 0.f, 0.f, 200.f, 200.f);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        LGR_INI(int16_t{0});
        GRFAUS(int16_t{0}, 0.f, 0.f, 200.f, 200.f);
    }
    void TearDown() override {
        LGR_END(int16_t{0});
        sitelib::store_reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        block::vmb_reset();
        std::filesystem::current_path(old_);
        MenuTest::TearDown();
    }
    static int16_t count() {
        int16_t n = 0, status = 0;
        BLANZ(int16_t{0}, n, status);
        return n;
    }
    static std::string file() {
        std::ifstream in("BLATTDEF.LAG", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_;
};

// A copy given an empty name copies nothing; the sheets and their file stay
// (code 9: the corner was taken, no name given).
TEST_F(SheetPlacement, ACopyWithAnEmptyNameCopiesNothing) {
    std::ofstream("BLATTDEF.LAG", std::ios::binary)
        << "A1              1000.0  20.0  10.0       0.000       0.000 100.000\r\n";
    char name[12] = {'A', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    float w = 0, h = 0, s = 0;
    double a = 0, x = 0, y = 0;
    BLT_COM32(int16_t{1}, name, 12, w, h, a, s, x, y);
    const std::string before = file();
    CMENU(cad_test::kSmall, 0, 0);                 // the dialog's menu
    cad_test::steps().push_back(at(10, 20, 901));  // the corner of the copy
    cad_test::steps().push_back(key(13));          // no name
    int16_t code = 10;
    BLT_KOPIE(code);
    EXPECT_EQ(code, 9);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(file(), before);
}

}  // namespace
