// Placing sheets with the cursor on the CAD screen: a copy of the current
// sheet at a picked corner, and a new sheet from two picked corners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "../../interact/tests/interact_fixture.h"
#include "alloc_walk.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/vmb.h"
#include "platform/display.h"
#include "ptbase/pdb.h"
#include "screen/keycodes.h"
#include "sitelib/files.h"
#include "sitelib/settings.h"
#include "sitelib/sheets.h"
#include "test_dir.h"
#include "velk/angles.h"
#include "velk/cnf.h"
#include "velk/texts_table.h"

namespace {

constexpr int16_t kBoxMenu = 20690;
constexpr uint32_t kBoxOwner = 4713;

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

    // Chooses the menu line of a code as it is shown when the input waits.
    static cad_test::Step choose(int16_t code) {
        cad_test::Step s = key(0);
        s.check = [code] {
            const int16_t slot = KENNSU(code);
            const cad::Layout L = cad::layout();
            for (int16_t r = 1; slot > 0 && r <= 150; ++r) {
                if (cad::menu_row(r) != slot) continue;
                cad_test::steps().push_front(at(L.menu_rect[0] + r - 1, L.menu_rect[1] + 1, screen::kCodeLeftButton));
                return;
            }
            ADD_FAILURE() << "no menu line with code " << code;
        };
        return s;
    }
    static std::string current() {
        char name[12];
        int16_t position = 0;
        BLNAM(int16_t{0}, position, name, 12);
        return std::to_string(position) + " " + std::string(name, 12);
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
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);   // the dialog's menu
    cad_test::steps().push_back(at(10, 20, 901));  // the corner of the copy
    cad_test::steps().push_back(key(13));          // no name
    int16_t code = 10;
    BLT_KOPIE(code);
    EXPECT_EQ(code, 9);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(file(), before);
}

// Up or Shift-Tab on the first field cancels both sheet masks: the name
// mask answers 1 without a name, the parameter mask changes nothing, even
// after a field was typed over.
TEST_F(SheetPlacement, UpOrShiftTabOnTheFirstFieldCancels) {
    for (const int16_t back : {screen::kKeyUp, screen::kKeyShiftTab}) {
        SCOPED_TRACE(back);
        std::ofstream("BLATTDEF.LAG", std::ios::binary)
            << "A1              1000.0  20.0  10.0       0.000       0.000 100.000\r\n";
        char name[12] = {'A', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        float w = 0, h = 0, s = 0;
        double a = 0, x = 0, y = 0;
        BLT_COM32(int16_t{1}, name, 12, w, h, a, s, x, y);
        const std::string before = file();

        cad_test::steps().push_back(key('Q'));
        cad_test::steps().push_back(key(back));
        char typed[12];
        int16_t status = -5;
        BLT_NAMEIN(typed, 12, status);
        EXPECT_EQ(status, 1);

        // The name typed over, then back from the scale field to the name
        // and up again.
        cad_test::steps().push_back(key(screen::kKeyEnd));
        cad_test::steps().push_back(key('X'));
        cad_test::steps().push_back(key(13));
        cad_test::steps().push_back(key(back));
        cad_test::steps().push_back(key(back));
        status = -5;
        BLT_MASKE(int16_t{1}, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(file(), before);
        EXPECT_EQ(current().substr(0, 4), "1 A1");
        EXPECT_TRUE(cad_test::steps().empty());
        cad_test::steps().clear();
    }
}

// The sheet file keeps only what its columns hold: a scale or a width the
// file cannot write back is refused in the mask, and an angle beyond a turn
// is written within one (-300 degrees is more than 400 gon), so the sheet
// and those after it in the file come back as they were set.
TEST_F(SheetPlacement, TheMaskKeepsWhatTheSheetFileCanHold) {
    struct Case {
        const char* name;
        std::vector<std::string> typed;  // per field from the name on; "" keeps it
        float scale, width;
        double typed_angle;  // in angle unit 3 (degrees, counter-clockwise); 0 keeps the stored one
    };
    const int16_t unit = WNK_GETEINH();
    WNK_SETEINH(int16_t{3});
    const Case cases[] = {
        {"scale", {"", "2500000", "2500"}, 2500.0f, 20.0f, 0.0},
        {"width", {"", "", "12000", "30"}, 1000.0f, 30.0f, 0.0},
        {"angle", {"", "", "", "", "", "", "-300"}, 1000.0f, 20.0f, -300.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sitelib::store_reset();
        std::ofstream("BLATTDEF.LAG", std::ios::binary)
            << "A1              1000.0  20.0  10.0       0.000       0.000 100.000\r\n"
            << "B1              1000.0  20.0  10.0      50.000      50.000 100.000\r\n"
            << "C1              1000.0  20.0  10.0     100.000     100.000 100.000\r\n";
        char name[12] = {'B', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        float w = 0, h = 0, s = 0;
        double a = 0, x = 0, y = 0;
        BLT_COM32(int16_t{1}, name, 12, w, h, a, s, x, y);
        int16_t refused = 0;
        for (const std::string& t : c.typed) {
            for (const char ch : t) cad_test::steps().push_back(key(ch));
            cad_test::steps().push_back(key(13));
            if (t == "2500000" || t == "12000") {
                ++refused;
                cad_test::steps().push_back(key(13));  // the message box
            }
        }
        for (size_t n = c.typed.size() - static_cast<size_t>(refused); n < 7; ++n) cad_test::steps().push_back(key(13));
        int16_t status = -5;
        BLT_MASKE(int16_t{1}, status);
        EXPECT_TRUE(cad_test::steps().empty());
        cad_test::steps().clear();

        sitelib::store_reset();  // the file read afresh
        EXPECT_EQ(count(), 3) << file();
        float scale = 0, width = 0, height = 0;
        double angle = 0, cx = 0, cy = 0;
        if (BLTDNAM(int16_t{0}, "B1          ", 12, scale, angle, width, height, cx, cy) != 0) {
            ADD_FAILURE() << "B1 is gone";
            continue;
        }
        EXPECT_FLOAT_EQ(scale, c.scale);
        EXPECT_FLOAT_EQ(width, c.width);
        const double expected = c.typed_angle == 0.0 ? 0.0 : WNK_EINA(c.typed_angle);
        EXPECT_NEAR(std::remainder(angle - expected, 2.0 * 3.141592653589793), 0.0, 1e-4) << file();
    }
    WNK_SETEINH(unit);
}

// Two corners picked in either order give the same sheet at 1:1000: the
// lower left corner, the sides in cm, angle 0; each is written at once.
TEST_F(SheetPlacement, ANewSheetFromTwoCornersInEitherOrder) {
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    // The site-plan points under the two cells.
    auto point_at = [](int row, int column, double& x, double& y) {
        int16_t py = static_cast<int16_t>(row * 16 + 8), px = static_cast<int16_t>(column * 8 + 4);
        MZPOS(int16_t{3}, py, px);
        LGR_MZKOOR(x, y);
    };
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    point_at(25, 15, x1, y1);
    point_at(8, 45, x2, y2);
    ASSERT_GT(x2 - x1, 10.0);
    ASSERT_GT(y2 - y1, 10.0);
    struct Case {
        int r1, c1, r2, c2;
        std::string name;
    };
    for (const Case& c : {Case{25, 15, 8, 45, "N1"}, Case{8, 45, 25, 15, "N2"}}) {
        cad_test::steps().push_back(at(c.r1, c.c1, 901));
        cad_test::steps().push_back(at(c.r2, c.c2, 901));
        type(c.name);
        int16_t code = 8;
        BLT_NEU(code);
        EXPECT_NE(code, 8);
        float scale = 0, w = 0, h = 0;
        double a = -1, x = 0, y = 0;
        ASSERT_EQ(BLTDNAM(int16_t{0}, c.name.c_str(), 2, scale, a, w, h, x, y), 0) << c.name;
        EXPECT_DOUBLE_EQ(x, x1) << c.name;
        EXPECT_DOUBLE_EQ(y, y1) << c.name;
        EXPECT_FLOAT_EQ(w, static_cast<float>((x2 - x1) * 0.1)) << c.name;
        EXPECT_FLOAT_EQ(h, static_cast<float>((y2 - y1) * 0.1)) << c.name;
        EXPECT_EQ(scale, 1000.0f);
        EXPECT_EQ(a, 0.0);
        EXPECT_NE(file().find(c.name + std::string(14, ' ') + "1000.0"), std::string::npos) << file();
    }
    EXPECT_EQ(count(), 2);
}

// No more sheets are made than the choice lists show: with 249 sheets a
// call of "neu anlegen" makes one, the next is refused with 2425.
TEST_F(SheetPlacement, NoMoreThan250SheetsAreMade) {
    {
        std::ofstream out("BLATTDEF.LAG", std::ios::binary);
        char line[80];
        for (int i = 1; i <= 249; ++i) {
            std::snprintf(line, sizeof line, "S%-11d    1000.0  20.0  10.0       0.000       0.000 100.000\r\n", i);
            out << line;
        }
    }
    ASSERT_EQ(count(), 249);
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    for (const char* name : {"N1", "N2"}) {
        cad_test::steps().push_back(at(25, 15, 901));
        cad_test::steps().push_back(at(8, 45, 901));
        type(name);
    }
    int16_t code = 8;
    BLT_NEU(code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(count(), 250);
    float scale = 0, w = 0, h = 0;
    double a = -1, x = 0, y = 0;
    EXPECT_EQ(BLTDNAM(int16_t{0}, "N1", 2, scale, a, w, h, x, y), 0);
    EXPECT_NE(BLTDNAM(int16_t{0}, "N2", 2, scale, a, w, h, x, y), 0);
    cad_test::steps().clear();
}

// A new sheet or a copy that the sheet table cannot take (memory refused
// at each allocation after its name is given, in turn; with 200 sheets the
// table must grow for it) is not made: the user is told so, and its frame
// is gone from the screen. Otherwise it is made and drawn. Nothing reaches
// a guard.
TEST_F(SheetPlacement, ASheetTheTableRefusesIsToldAndItsFrameGoes) {
    std::string sheets;
    for (int i = 1; i <= 200; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "S%-11d    1000.0  20.0  10.0    9000.000    9000.000 100.000\r\n", i);
        sheets += line;
    }
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    // Pixels on the frame's left and lower sides, its lower left corner at
    // the cell (25, 15), in a colour other than the background's.
    const auto frame_drawn = [] {
        const auto& b = plat::display_back_buffer();
        const auto background = static_cast<uint8_t>(GFARBE(int16_t{0}) & 0xFF);
        const auto drawn = [&b, background](int left, int right, int top, int bottom) {
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x)
                    if (x < b.width && y < b.height && b.row(y)[x] != 0 && b.row(y)[x] != background) return true;
            return false;
        };
        return drawn(121, 127, 330, 380) || drawn(230, 258, 405, 411);
    };
    struct Case {
        const char* what;
        bool copy;
    };
    for (const Case& c : {Case{"new", false}, Case{"copy", true}}) {
        SCOPED_TRACE(c.what);
        int refused_steps = 0;
        for (int64_t n = 1; n <= 3000; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " after the name refused");
            sitelib::store_reset();
            std::ofstream("BLATTDEF.LAG", std::ios::binary) << sheets;
            ASSERT_EQ(count(), 200);
            auto& pixels = plat::display_back_buffer().pixels;
            std::fill(pixels.begin(), pixels.end(), uint8_t{0});
            if (c.copy) {
                char name[12] = {'S', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
                float w = 0, h = 0, scale = 0;
                double a = 0, x = 0, y = 0;
                BLT_COM32(int16_t{1}, name, 12, w, h, a, scale, x, y);
            }
            cad_test::steps().push_back(at(25, 15, 901));
            if (!c.copy) cad_test::steps().push_back(at(8, 45, 901));
            cad_test::steps().push_back(key('N'));
            cad_test::steps().push_back(key('1'));
            cad_test::steps().push_back({-1, -1, 13, [n] { plat::alloc_fail_arm(n, true); }});
            std::string told;
            cad_test::steps().push_back({-1, -1, 13, [&told] {
                                             const WindowRecord& w = *screen::window_at(screen::window_count());
                                             for (int16_t r = 0; r < w.bottom - w.top; ++r)
                                                 told += screen::window_row(w.number, r);
                                         }});
            velk::guard_reset();
            int16_t code = c.copy ? int16_t{10} : int16_t{8};
            if (c.copy)
                BLT_KOPIE(code);
            else
                BLT_NEU(code);
            const bool refused = plat::alloc_fail_fired();
            plat::alloc_fail_disarm();
            cad_test::steps().clear();
            EXPECT_EQ(velk::guard_reports(), 0);
            float scale = 0, w = 0, h = 0;
            double a = -1, x = 0, y = 0;
            if (BLTDNAM(int16_t{0}, "N1", 2, scale, a, w, h, x, y) == 0) {
                EXPECT_TRUE(frame_drawn()) << "the new sheet is drawn";
                if (!refused) break;
                continue;
            }
            ++refused_steps;
            EXPECT_TRUE(refused);
            EXPECT_NE(told.find("N1 konnte nicht angelegt"), std::string::npos) << told;
            EXPECT_FALSE(frame_drawn());
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(refused_steps, 0);
    }
}

// In the sheet dialog, "neu anlegen" chosen again while the first corner
// is asked starts the new sheet again, and "kopieren" chosen again while
// the copy's corner is asked copies on: no second click is needed.
TEST_F(SheetPlacement, TheRunningItemChosenAgainGoesOn) {
    cad_test::steps().push_back(choose(8));
    cad_test::steps().push_back(choose(8));  // again, at the first corner
    cad_test::steps().push_back(at(25, 15, 901));
    cad_test::steps().push_back(at(8, 45, 901));
    type("N1");
    cad_test::steps().push_back(choose(10));  // at the next sheet's first corner
    cad_test::steps().push_back(choose(10));  // again, at the copy's corner
    cad_test::steps().push_back(at(20, 60, 901));
    type("N2");
    cad_test::steps().push_back(choose(9999));
    int16_t status = 5;
    BLATT(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(count(), 2);
    EXPECT_NE(file().find("N1" + std::string(14, ' ') + "1000.0"), std::string::npos) << file();
    EXPECT_NE(file().find("N2" + std::string(14, ' ') + "1000.0"), std::string::npos) << file();
}

// A sheet is chosen only when it is picked a second time: the first pick
// preselects it, "nichts" goes back to the sheet that was current before.
TEST_F(SheetPlacement, ASheetIsChosenByConfirmingIt) {
    std::ofstream("BLATTDEF.LAG", std::ios::binary)
        << "A1              1000.0  20.0  10.0       0.000       0.000 100.000\r\n"
        << "BLATT1           500.0  40.0  30.0    1000.000    2000.500 100.000\r\n";
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    for (int16_t code : {2, 1, 1}) cad_test::steps().push_back(choose(code));
    char name[12];
    BLT_WAHL(name, 12);
    EXPECT_EQ(current(), "1 A1          ");
    EXPECT_EQ(std::string(name, 12), "A1          ");

    cad_test::steps().push_back(choose(2));
    cad_test::steps().push_back(choose(9999));
    BLT_WAHL(name, 12);
    EXPECT_EQ(current(), "1 A1          ");
    EXPECT_TRUE(cad_test::steps().empty());
}

// The sheet dialog and its list with the k-th allocation refused: a menu
// level that cannot be made ends the dialog (or the list) with the caller's
// menu, its level, items and rows, and the windows as they were; the sheet
// file is not touched.
TEST_F(SheetPlacement, WithoutTheirMenuLevelsTheCallersMenuStays) {
    const std::string sheets =
        "A1              1000.0  20.0  10.0       0.000       0.000 100.000\r\n"
        "BLATT1           500.0  40.0  30.0    1000.000    2000.500 100.000\r\n";
    std::ofstream("BLATTDEF.LAG", std::ios::binary) << sheets;
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    const auto menu = [] {
        std::string m = std::to_string(cad::menu_level()) + ":";
        for (int16_t k = 1; k <= CAM_INDX(int16_t{11}, int16_t{0}); ++k) {
            char l[14];
            int16_t code = 0;
            cad::menu_slot(k, l, code);
            m += std::string(l, 14) + std::to_string(code) + "|";
        }
        for (int16_t r = 1; r <= 150; ++r) m += std::to_string(cad::menu_row(r)) + ",";
        return m;
    };
    std::string before;
    int16_t windows = 0;
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            cad_test::steps().clear();
            cad_test::ran_out() = false;
            // "wählen", "nichts" in the list, "zurück".
            for (int16_t code : {1, 9999, 9999}) cad_test::steps().push_back(choose(code));
            before = menu();
            windows = screen::window_count();
        },
        [] {
            int16_t status = 0;
            BLATT(int16_t{0}, status);
            return int64_t{status};
        },
        [&](const plat_test::AllocStep& step, int64_t status) {
            if (!step.refused) {
                EXPECT_EQ(status, 0);
            }
            if (step.guarded > 0) return;
            EXPECT_EQ(menu(), before);
            EXPECT_EQ(screen::window_count(), windows) << "a window left behind";
            EXPECT_EQ(file(), sheets);
        });
    EXPECT_GT(calls, 0);
    CMENUR();
}

// With no sheet current before, "nichts" leaves none current and none
// remembered, whatever was preselected meanwhile.
TEST_F(SheetPlacement, NothingLeavesNoSheetCurrentWhenNoneWas) {
    std::ofstream("BLATTDEF.LAG", std::ios::binary)
        << "A1              1000.0  20.0  10.0       0.000       0.000 100.000\r\n"
        << "BLATT1           500.0  40.0  30.0    1000.000    2000.500 100.000\r\n";
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    cad_test::steps().push_back(choose(1));
    cad_test::steps().push_back(choose(2));
    cad_test::steps().push_back(choose(9999));
    char name[12];
    BLT_WAHL(name, 12);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_EQ(current(), "0 " + std::string(12, ' '));
    char remembered[12];
    std::memset(remembered, 'x', sizeof remembered);
    LAG_BLTNAM(int16_t{1}, remembered, 12);
    EXPECT_EQ(std::string(remembered, 12), std::string(12, ' '));
}

// While the first corner is picked, the display window follows the cursor
// with its site-plan coordinates.
TEST_F(SheetPlacement, TheFirstCornerShowsTheCursorCoordinates) {
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    int16_t py = 25 * 16 + 8, pxl = 15 * 8 + 4;
    MZPOS(int16_t{3}, py, pxl);
    double x = 0, y = 0;
    LGR_MZKOOR(x, y);
    char expected[40];
    std::snprintf(expected, sizeof expected, "Y %12.3f X %12.3f", x, y);
    std::string shown;
    cad_test::steps().push_back(at(25, 15, 0));
    cad_test::Step look = key(0);
    look.check = [&shown] { shown = row_text(cad::layout().display, 0); };
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(choose(6));
    int16_t code = 8;
    BLT_NEU(code);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(shown.substr(0, 29), std::string(expected));
}

// While a sheet box follows the pointer, the drawing menu can be opened:
// it runs until it is left, then the box is asked again.
TEST_F(SheetPlacement, TheDrawingMenuOpensDuringTheBox) {
    std::vector<velk::texttab::Text> texts{{kBoxMenu, cad_test::item("Blatt", 0) + cad_test::item("Zeichnen", 10010) +
                                                          cad_test::item("sechs", 6) +
                                                          cad_test::item("zur\x81"
                                                                         "ck",
                                                                         9999)}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    ASSERT_GE(velk::texts::register_table(kBoxOwner, table.data(), static_cast<uint32_t>(table.size())), 0);
    EXPECT_GT(CMENU(kBoxMenu, 0, 0), 0);
    bool drawing_menu = false;
    cad_test::steps().push_back(choose(10010));
    cad_test::steps().push_back({-1, -1, 27, [&] {
                                     for (int16_t slot = 1; slot <= 40; ++slot) {
                                         char label[14];
                                         int16_t code = 0;
                                         cad::menu_slot(slot, label, code);
                                         if (code == 111) drawing_menu = true;
                                     }
                                 }});
    cad_test::steps().push_back(choose(6));
    double x = 10, y = 10, offset[2] = {0, 0}, cs = 1, sn = 0, width = 20, height = 10;
    int16_t code = 5;
    BLT_ZIEH(int16_t{101}, x, y, offset, cs, sn, width, height, 10.0, code);
    velk::texts::unregister_table(kBoxOwner);
    EXPECT_TRUE(drawing_menu) << "the drawing menu was shown";
    EXPECT_EQ(code, 6) << "the box was asked again and ended by the next menu code";
    EXPECT_TRUE(cad_test::steps().empty());
}

// While a box follows the pointer, the display window shows the display
// text of its kind with the values: position, size in centimetres, or the
// direction (an angle difference, or with the options a direction) in the
// current angle unit.
TEST_F(SheetPlacement, TheBoxShowsItsValuesInTheDisplayTexts) {
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    int16_t py = 8 * 16 + 8, pxl = 45 * 8 + 4;
    MZPOS(int16_t{3}, py, pxl);
    double cx = 0, cy = 0;
    LGR_MZKOOR(cx, cy);
    const double a = std::atan2(cy - 10.0, cx - 10.0);
    char position[40], angle[40], angle_options[40], size[40];
    std::snprintf(position, sizeof position, "R %12.3f H %12.3f", cx, cy);
    std::snprintf(angle, sizeof angle, "Winkel = %8.3f", WNK_AUSR(a));
    std::snprintf(angle_options, sizeof angle_options, "Winkel = %8.3f", WNK_AUSA(a));
    // Width from the corner (10, 10) along x, at factor 10: centimetres.
    std::snprintf(size, sizeof size, "B= %6.1f cm H= %6.1f cm", (cx - 10.0) / 10.0, 10.0);
    struct Case {
        int16_t kind;
        const char* shown;
    };
    for (const Case& c : {Case{101, position}, Case{3, angle}, Case{97, angle_options}, Case{5, size}}) {
        SCOPED_TRACE(c.shown);
        std::string shown;
        cad_test::steps().push_back(at(8, 45, 0));
        cad_test::Step look = key(0);
        look.check = [&shown] { shown = row_text(cad::layout().display, 0); };
        cad_test::steps().push_back(look);
        cad_test::steps().push_back(choose(6));
        double x = 10, y = 10, offset[2] = {0, 0}, cs = 1, sn = 0, width = 20, height = 10;
        int16_t code = 5;
        BLT_ZIEH(c.kind, x, y, offset, cs, sn, width, height, 10.0, code);
        EXPECT_EQ(code, 6);
        EXPECT_EQ(shown.substr(0, std::strlen(c.shown)), std::string(c.shown));
    }
}

// The points of the point database on the site-plan screen.
class SheetOnPoints : public interact_test::SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
        int16_t all_points = 3;
        LAG_GFLAG(int16_t{2}, all_points);
    }
    void TearDown() override {
        forget_points();
        SitePlanScreen::TearDown();
    }
    // True when a pixel of the rectangle of the screen is drawn.
    static bool drawn_in(int left, int right, int top, int bottom) {
        const auto& b = plat::display_back_buffer();
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (x >= 0 && y >= 0 && x < b.width && y < b.height && b.row(y)[x] != 0) return true;
        return false;
    }
};

// With the point option on, a pick near a marked point takes the point's
// place and marks it on the screen.
TEST_F(SheetOnPoints, APointTheOptionTakesIsMarked) {
    double px = 0, py = 0;
    point_at(300, 200, px, py);
    const int32_t p = mark_point(new_point("P1", px + 0.05, py - 0.05));
    ASSERT_GT(p, 0);
    bool drawn_before = true;
    cad_test::Step option = key(-30002);
    option.check = [&drawn_before] { drawn_before = drawn_in(294, 299, 201, 206); };
    cad_test::steps().push_back(option);
    cad_test::steps().push_back(click(302, 201));
    double x = 0, y = 0, offset[2] = {0, 0}, cs = 1, sn = 0, width = 20, height = 10;
    int16_t code = 5;
    BLT_ZIEH(int16_t{101}, x, y, offset, cs, sn, width, height, 10.0, code);
    EXPECT_EQ(code, 5);
    EXPECT_DOUBLE_EQ(x, px + 0.05);
    EXPECT_DOUBLE_EQ(y, py - 0.05);
    EXPECT_FALSE(drawn_before);
    // The box taken runs right and up from the point: left of it and below
    // only the point's mark is drawn.
    EXPECT_TRUE(drawn_in(294, 299, 201, 206)) << "the point is marked";
}

// The point option takes marked points only, whatever filter the last
// search of the coordinate index left: an unmarked point nearer the pick is
// passed over, after a caller that searched for unmarked points as well.
TEST_F(SheetOnPoints, ThePointOptionTakesMarkedPointsWhateverSearchedBefore) {
    double px = 0, py = 0, qx = 0, qy = 0;
    point_at(306, 200, px, py);
    point_at(301, 200, qx, qy);
    ASSERT_GT(mark_point(new_point("P1", px, py)), 0);
    ASSERT_GT(new_point("P2", qx, qy), 0);
    for (const int16_t before : {int16_t{0}, int16_t{1}}) {
        SCOPED_TRACE(before);
        PKFMSK(int16_t{1}, before);
        cad_test::steps().push_back(key(-30002));
        cad_test::steps().push_back(click(300, 200));
        double x = 0, y = 0, offset[2] = {0, 0}, cs = 1, sn = 0, width = 20, height = 10;
        int16_t code = 5;
        BLT_ZIEH(int16_t{101}, x, y, offset, cs, sn, width, height, 10.0, code);
        EXPECT_EQ(code, 5);
        EXPECT_DOUBLE_EQ(x, px);
        EXPECT_DOUBLE_EQ(y, py);
        cad_test::steps().clear();
    }
}

// Every new sheet's first corner starts with the point option off: the
// option switched on for one sheet does not snap the next one's corners.
TEST_F(SheetOnPoints, EachNewSheetStartsWithThePointOptionOff) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    point_at(100, 300, ax, ay);
    point_at(500, 100, bx, by);
    ASSERT_GT(mark_point(new_point("P1", ax, ay)), 0);
    ASSERT_GT(mark_point(new_point("P2", bx, by)), 0);
    cad_test::steps().push_back(key(-30002));  // the option on
    cad_test::steps().push_back(click(100, 300));
    cad_test::steps().push_back(click(500, 100));
    type("N1");
    // No point near these: taken where clicked only with the option off.
    cad_test::steps().push_back(click(150, 350));
    cad_test::steps().push_back(click(450, 150));
    type("N2");
    int16_t code = 8;
    BLT_NEU(code);
    int16_t n = 0, status = 0;
    BLANZ(int16_t{0}, n, status);
    EXPECT_EQ(n, 2);
    double x = 0, y = 0, cx = 0, cy = 0, a = 0;
    float scale = 0, w = 0, h = 0;
    point_at(150, 350, cx, cy);
    ASSERT_EQ(BLTDNAM(int16_t{0}, "N2", 2, scale, a, w, h, x, y), 0);
    EXPECT_DOUBLE_EQ(x, cx);
    EXPECT_DOUBLE_EQ(y, cy);
    cad_test::steps().clear();
}

}  // namespace
