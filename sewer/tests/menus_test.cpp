// The sewer drawing menus on the CAD screen: switches, network list, label
// items, colours, the host menu extension, the redraw object and the
// editor window sizes.
#include "kanal/menus.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../../cad/tests/menu_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/vmb.h"
#include "kanal/check.h"
#include "kanal/drawstate.h"
#include "kanal/editor_window.h"
#include "kanal/settings.h"
#include "platform/files.h"
#include "screen/colors.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/redraw.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/menus.h"

namespace {

namespace stdfs = std::filesystem;
using cad_test::Step;
using cad_test::steps;

std::vector<std::string>& redraw_steps() {
    static std::vector<std::string> s;
    return s;
}
void step_lagall(int16_t) { redraw_steps().push_back("LAGALL"); }
void step_other(int16_t) {}

int32_t kanal_flags(int16_t n) { return KZ_VER(int16_t{10}, n, int16_t{0}); }
uint8_t kflag() { return static_cast<uint8_t>(KZ_INT(int16_t{40}, int16_t{0}) & 0xFF); }

void program(const char* name) { std::memcpy(velk::runinfo::program().name, name, 8); }

class KanalMenus : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_ = stdfs::current_path();
        stdfs::current_path(tmp_.path());
        block::blocks_reset();
        block::mdb_reset();
        block::vmb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        kanal::drawstate_reset();
        int16_t none = 0;
        KZ_VER(int16_t{24}, none, int16_t{0});
        kanal::menus_reset();
        program("SEWDRAW ");
        redraw_steps().clear();
        for (const char* s : {"CAT_INI", "RASTALL", "GRF_LALL", "LPL_ALL", "AXALL", "EW_ZALL"})
            sitelib::set_redraw_step(s, step_other);
        sitelib::set_redraw_step("LAGALL", step_lagall);
    }
    void TearDown() override {
        for (const char* s : {"CAT_INI", "RASTALL", "GRF_LALL", "LPL_ALL", "LAGALL", "AXALL", "EW_ZALL"})
            sitelib::set_redraw_step(s, nullptr);
        program("        ");
        kanal::drawstate_reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        block::vmb_reset();
        stdfs::current_path(old_);
        MenuTest::TearDown();
    }
    static void file(const char* name) { std::ofstream(name) << "*\r\n"; }
    // Clicks the menu line of a code, paging the menu forward until it shows.
    static Step choose(int16_t code, int pages = 0) {
        Step s = key(0);
        s.check = [code, pages] {
            const int16_t slot = KENNSU(code);
            const cad::Layout L = cad::layout();
            for (int16_t r = 1; slot > 0 && r <= 150; ++r) {
                if (cad::menu_row(r) != slot) continue;
                steps().push_front(at(L.menu_rect[0] + r - 1, L.menu_rect[1] + 1, int16_t{901}));
                return;
            }
            for (int16_t r = 1; slot > 0 && pages < 5 && r <= 150; ++r) {
                if (cad::menu_row(r) != 124) continue;  // the page-down line
                steps().push_front(choose(code, pages + 1));
                steps().push_front(at(L.menu_rect[0] + r - 1, L.menu_rect[1] + 1, int16_t{901}));
                return;
            }
            ADD_FAILURE() << "no menu line with code " << code;
        };
        return s;
    }
    static Step check(std::function<void()> f) {
        Step s = key(0);
        s.check = std::move(f);
        return s;
    }
    static std::string label_of(int16_t code) {
        const int16_t slot = KENNSU(code);
        if (slot <= 0) return {};
        char l[14];
        int16_t c = 0;
        cad::menu_slot(slot, l, c);
        return std::string(l, 14);
    }
    static int16_t code_at(int16_t code) {
        char l[14];
        int16_t c = 0;
        cad::menu_slot(KENNSU(code), l, c);
        return c;
    }

    plat_test::TempDir tmp_;
    stdfs::path old_;
};

TEST_F(KanalMenus, LabelsSwitchNetworksOnAndToggleWholeRanges) {
    ASSERT_EQ(kflag() & 0x0E, 0) << "networks off";
    steps() = {check([] {
                   EXPECT_EQ(label_of(401)[0], ' ');
                   EXPECT_NE(label_of(604)[0], ' ') << "scale mode marked";
               }),
               choose(603), check([] {
                   EXPECT_EQ(label_of(401)[0], '*');
                   EXPECT_EQ(label_of(101)[0], '*');
               }),
               choose(9999)};
    KZEICH(int16_t{503});
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(kflag() & 0x0A, 0x0A) << "labels and networks on";
    // Also the items without a menu line: pipe 0, 5, 10, 12-15, manhole 0, 9.
    EXPECT_EQ(static_cast<uint16_t>(KZ_INT(int16_t{32}, int16_t{0})), 0xFFFF);
    EXPECT_EQ(KZ_INT(int16_t{31}, int16_t{0}), 0x03FF);
    EXPECT_EQ(KZ_INT(int16_t{34}, int16_t{0}), 0x0E);
    EXPECT_EQ(KZ_INT(int16_t{35}, int16_t{0}), 0x0E);
    EXPECT_EQ(KZ_INT(int16_t{33}, int16_t{0}), 0x7F80);
    EXPECT_EQ(redraw_steps().size(), 1u) << "one redraw after the toggle";
    // Written back as the project's record.
    std::vector<uint8_t> b(4096);
    ASSERT_EQ(CNFLES(int16_t{2}, kanal::kSettingsRecord, b.data(), int16_t{4096}), 4096);
    EXPECT_EQ(b[2] & 0x0A, 0x0A);
    EXPECT_EQ(b[4], 0xFF);

    // Switching labels off opens no menu and leaves the networks on; one
    // item toggles one bit.
    steps().clear();
    KZEICH(int16_t{503});
    EXPECT_EQ(kflag() & 0x0A, 0x02);
    steps() = {choose(102), choose(9999)};
    KZEICH(int16_t{503});
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(static_cast<uint16_t>(KZ_INT(int16_t{32}, int16_t{0})), 0xFFFB);
}

// Switch bits this library does not use survive the menu's write of the
// settings; the bits it owns change as asked.
TEST_F(KanalMenus, SwitchingLabelsOffKeepsTheOtherStoredSwitchBits) {
    std::vector<uint8_t> b(4096, 0);
    b[2] = 0xC1 | 0x02 | 0x08 | 0x10;  // unknown bits 0, 6, 7; networks, labels, scale mode
    b[3] = 0xA3 | 0x04;                // unknown bits 0, 1, 5, 7; single colour
    const float scale = 500.0f;
    std::memcpy(&b[16], &scale, 4);
    ASSERT_EQ(CNFSHR(int16_t{2}, kanal::kSettingsRecord, b.data(), int16_t{4096}), 0);
    KZ_INI(int16_t{1}, kanal::kSettingsRecord);
    EXPECT_EQ(static_cast<uint16_t>(KZ_INT(int16_t{40}, int16_t{0})), 0xA7DB) << "both switch bytes";
    steps().clear();
    KZEICH(int16_t{503});
    std::vector<uint8_t> after(4096);
    ASSERT_EQ(CNFLES(int16_t{2}, kanal::kSettingsRecord, after.data(), int16_t{4096}), 4096);
    b[2] = static_cast<uint8_t>(b[2] & ~0x08);
    EXPECT_TRUE(after == b) << std::hex << int(after[2]) << " " << int(after[3]);
    // Clearing the state clears them too.
    int16_t none = 0;
    KZ_VER(int16_t{7}, none, int16_t{0});
    EXPECT_EQ(KZ_INT(int16_t{40}, int16_t{0}), 0);
}

TEST_F(KanalMenus, NetworkListTogglesDrawnAndDisablesFaultyEntries) {
    file("KAN00100.VLK");
    file("KAN00300.VLK");
    file("KAN01200.VLK");
    int16_t twelve = 12;
    for (int16_t mode : {22, 20, 8}) KZ_VER(mode, twelve, int16_t{0});
    steps() = {check([] {
                   EXPECT_EQ(label_of(1).substr(0, 5), "    1");
                   EXPECT_EQ(label_of(2).substr(0, 5), "    3");
                   EXPECT_LT(code_at(3), 0) << "faulty network 12 cannot be chosen";
               }),
               choose(2), check([] { EXPECT_EQ(label_of(2).substr(0, 5), "*   3"); }), choose(9900), choose(9999)};
    KZEICH(int16_t{501});
    EXPECT_TRUE(steps().empty());
    EXPECT_NE(kflag() & 0x02, 0);
    EXPECT_EQ(kanal_flags(1) & 1, 1);
    EXPECT_EQ(kanal_flags(3) & 1, 0) << "toggled twice";
    EXPECT_EQ(kanal_flags(12), 4) << "faulty: never drawn";
    // Switching off opens no list.
    steps().clear();
    KZEICH(int16_t{501});
    EXPECT_EQ(kflag() & 0x02, 0);
}

TEST_F(KanalMenus, CurrentNetworkMarkedInTheEditor) {
    file("KAN00100.VLK");
    file("KAN00200.VLK");
    int16_t two = 2;
    for (int16_t mode : {22, 20, 4}) KZ_VER(mode, two, int16_t{0});
    program("SEWEDIT ");
    int16_t current = -1;
    steps() = {check([&] {
                   current = KZ_MARK(int16_t{0}, int16_t{2});
                   EXPECT_EQ(label_of(2).substr(0, 5), "**  2");
                   EXPECT_EQ(KZ_MARK(int16_t{0}, int16_t{1}), 0);
               }),
               choose(9999)};
    KZEICH(int16_t{501});
    EXPECT_EQ(current, 1);
}

TEST_F(KanalMenus, ColourMenuOffersNodeColoursOnlyWhenAskedFor) {
    // A general configuration for the colours chosen.
    const char* velk = std::getenv("VELK");
    const std::string old_velk = velk != nullptr ? velk : "";
    struct Restore {
        std::string v;
        ~Restore() { v.empty() ? unsetenv("VELK") : setenv("VELK", v.c_str(), 1); }
    } restore{old_velk};
    setenv("VELK", stdfs::current_path().c_str(), 1);
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    struct Case {
        int16_t mode;
        bool nodes;
    };
    for (const Case c : {Case{6, false}, Case{1, true}}) {
        steps() = {
            check([&] {
                for (int16_t item : {1, 2, 3, 10}) EXPECT_GT(KENNSU(item), 0) << item;
                for (int16_t item : {4, 5, 6, 7}) EXPECT_EQ(KENNSU(item) > 0, c.nodes) << item;
                // Storm water's block (default 267) under its item.
                const int16_t menu = cad::layout().menu, slot = KENNSU(int16_t{1});
                EXPECT_EQ(row_text(menu, slot - 1).substr(0, 12), " Regenwasser");
                EXPECT_NE(attribute(menu, slot - 1, 0), attribute(menu, slot, 0));
                // Each block's pixels are the colour its pipes are drawn in.
                const std::vector<int16_t> p = place(menu);
                for (const int16_t item : {1, 2, 3}) {
                    const int16_t colour = item == 1 ? 267 : item == 2 ? 369 : 261;
                    const int16_t row = static_cast<int16_t>(p[0] + KENNSU(item));
                    for (const int16_t column : {0, 13})
                        EXPECT_EQ(plat::display_back_buffer().at((p[1] + column) * 8 + 4, row * 16 + 8), GFARBE(colour))
                            << "item " << item << " column " << column;
                }
            }),
            choose(10), choose(9999)};
        NETZFARB(c.mode);
        EXPECT_TRUE(steps().empty());
    }
    // "Standard" stored the default media colours in the settings.
    std::vector<uint8_t> b(4096);
    ASSERT_EQ(CNFLES(int16_t{2}, kanal::kSettingsRecord, b.data(), int16_t{4096}), 4096);
    int16_t media[3];
    std::memcpy(media, &b[24], 6);
    EXPECT_EQ(media[0], 267);
    EXPECT_EQ(media[1], 369);
    EXPECT_EQ(media[2], 261);
}

// Each colour item edits its own word of the colour record: a chosen
// manhole colour lands in word 6 and leaves the storm-water colour alone.
TEST_F(KanalMenus, EachColourItemEditsItsOwnColour) {
    // The user's colours in a general configuration of its own.
    const char* velk = std::getenv("VELK");
    const std::string old_velk = velk != nullptr ? velk : "";
    struct Restore {
        std::string v;
        ~Restore() { v.empty() ? unsetenv("VELK") : setenv("VELK", v.c_str(), 1); }
    } restore{old_velk};
    setenv("VELK", stdfs::current_path().c_str(), 1);
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    const int16_t stored[7] = {301, 302, 303, 304, 305, 306, 307};
    ASSERT_EQ(CNFSHR(int16_t{1}, kanal::kColoursRecord, stored, int16_t{14}), 0);
    // A listed faulty network: settings the menu must keep.
    int16_t four = 4;
    for (int16_t mode : {1, 8}) KZ_VER(mode, four, int16_t{0});
    KG_FALES(int16_t{0});
    KZ_INI(int16_t{3}, kanal::kSettingsRecord);
    std::vector<uint8_t> before(4096);
    ASSERT_EQ(CNFLES(int16_t{2}, kanal::kSettingsRecord, before.data(), int16_t{4096}), 4096);
    // The cell of palette colour k in the open colour dialog.
    const auto cell = [](int k) {
        return [k] {
            const WindowRecord* w = screen::window_at(screen::window_count());
            return std::pair<int, int>{w->top + 1 + k / 16 * 3, w->left + 1 + k % 16 * 4 + 1};
        };
    };
    for (int16_t item = 1; item <= 7; ++item) {
        // Menu order: the three media, start node, branch, end node, manhole.
        const int word = item <= 3 ? item + 2 : item <= 6 ? item - 4 : 6;
        int16_t want[7];
        ASSERT_GT(CNFLES(int16_t{1}, kanal::kColoursRecord, want, int16_t{14}), 0);
        const int16_t chosen = static_cast<int16_t>(32 + item);
        want[word] = static_cast<int16_t>(256 + chosen);
        steps() = {choose(item), press(cell(chosen)), check([item, chosen] {
                       // The block under the item shows the chosen colour (its
                       // last column: clear of the pointer left by the dialog).
                       const std::vector<int16_t> p = place(cad::layout().menu);
                       const int16_t row = static_cast<int16_t>(p[0] + KENNSU(item));
                       EXPECT_EQ(plat::display_back_buffer().at((p[1] + 13) * 8 + 4, row * 16 + 8),
                                 GFARBE(static_cast<int16_t>(256 + chosen)))
                           << "item " << item;
                   }),
                   choose(9999)};
        NETZFARB(int16_t{1});
        EXPECT_TRUE(steps().empty()) << "item " << item;
        int16_t got[7];
        ASSERT_EQ(CNFLES(int16_t{1}, kanal::kColoursRecord, got, int16_t{14}), 14);
        for (int w = 0; w < 7; ++w) EXPECT_EQ(got[w], want[w]) << "item " << item << " word " << w;
        // The settings take the media colours; nothing else of them changes.
        std::vector<uint8_t> b(4096);
        ASSERT_EQ(CNFLES(int16_t{2}, kanal::kSettingsRecord, b.data(), int16_t{4096}), 4096);
        for (int i = 0; i < 3; ++i) std::memcpy(&before[24 + 2 * i], &got[3 + i], 2);
        EXPECT_TRUE(b == before) << "item " << item;
    }
}

TEST_F(KanalMenus, SettingsMenuOpensTheMediaColoursOnly) {
    steps() = {choose(6), check([] { EXPECT_EQ(KENNSU(int16_t{4}), 0); }), choose(9999), choose(9999)};
    MENEINS(int16_t{0}, int16_t{11803});
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(redraw_steps().size(), 1u) << "redrawn after the colours";
}

TEST_F(KanalMenus, RedrawModesOfTheRedrawObject) {
    const PozHandler h = CADALL_F;
    const int16_t object = POZ_NEU(int16_t{0}, h, screen::kPozNamed, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    struct Case {
        int16_t mode;
        size_t site_plan;
    };
    for (const Case c : {Case{1, 1}, Case{2, 0}, Case{3, 0}, Case{7, 0}}) {
        redraw_steps().clear();
        int16_t m = c.mode;
        POZ_NCALL(int16_t{1000}, "CADALL", 6, &m, nullptr);
        CADALL();
        EXPECT_EQ(redraw_steps().size(), c.site_plan) << c.mode;
        m = 0;
        POZ_NCALL(int16_t{1001}, "CADALL", 6, &m, nullptr);
        EXPECT_EQ(m, 1) << "back to everything after mode " << c.mode;
    }
    POZ_LOE(object);
    redraw_steps().clear();
    CADALL();
    EXPECT_EQ(redraw_steps().size(), 1u) << "without the object: everything";
}

TEST_F(KanalMenus, HostMenuExtension) {
    // A host menu of 12 items whose item 4 code is 601.
    CAM_EBENE();
    for (int16_t i = 1; i <= 12; ++i) {
        std::string l = " Item " + std::to_string(i);
        l.resize(14, ' ');
        int16_t code = i == 4 ? int16_t{601} : static_cast<int16_t>(700 + i);
        CAM_ZEILE(int16_t{0}, i, code, l.data(), 14);
    }
    int16_t none = 0;
    EXPECT_EQ(MEN_ERW_FK(int16_t{5}, nullptr, nullptr, &none), 22);
    EXPECT_EQ(MEN_ERW_FK(int16_t{1000}, nullptr, nullptr, &none), 0);
    EXPECT_EQ(KENNSU(int16_t{5}), 5);
    EXPECT_EQ(KENNSU(int16_t{120}), 13) << "behind item 11 of the extended menu";
    EXPECT_EQ(MEN_ERW_FK(int16_t{1100}, nullptr, nullptr, &none), 0);
    EXPECT_EQ(KENNSU(int16_t{501}), 5) << "behind the item with code 601";
    EXPECT_EQ(KENNSU(int16_t{503}), 7);
    int16_t code = 502;
    EXPECT_EQ(MEN_ERW_FK(int16_t{1101}, nullptr, nullptr, &code), 9);
    EXPECT_EQ(kflag() & 0x06, 0x06) << "manholes switch the networks on";
    EXPECT_EQ(label_of(501)[0], '*');
    code = 777;
    EXPECT_EQ(MEN_ERW_FK(int16_t{1101}, nullptr, nullptr, &code), 0);
    EXPECT_EQ(MEN_ERW_FK(int16_t{1001}, nullptr, nullptr, &code), 0);
    EXPECT_EQ(code, 777);
    EXPECT_EQ(MEN_ERW_FK(int16_t{1090}, nullptr, nullptr, &code), 0);
    EXPECT_EQ(MEN_ERW_FK(int16_t{4711}, nullptr, nullptr, &code), -1);
}

TEST_F(KanalMenus, TextSizeInPixelsSwitchesTheMode) {
    ASSERT_EQ(kflag() & 0x30, 0x10) << "scale mode";
    type("12");
    KG_GRO(int16_t{1}, int16_t{605}, kanal::kSettingsRecord);
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(kflag() & 0x30, 0x20);
    EXPECT_EQ(kanal::label_settings().pixel_height, 12);
    EXPECT_EQ(kanal::label_settings().pixel_width, 8) << "trunc(12 * 0.7)";
    EXPECT_EQ(redraw_steps().size(), 1u);
    // Cancelled: nothing changes, nothing is redrawn.
    steps() = {key(27)};
    KG_GRO(int16_t{1}, int16_t{605}, kanal::kSettingsRecord);
    EXPECT_EQ(kanal::label_settings().pixel_height, 12);
    EXPECT_EQ(redraw_steps().size(), 1u);
}

TEST_F(KanalMenus, TextScaleMaskKeepsOnlyTheScale) {
    kanal::label_settings().text_mode = 32;
    type("1000.0");  // over the shown 500.0
    steps().push_back(key(13));
    steps().push_back(key(13));
    KG_GRO(int16_t{1}, int16_t{604}, kanal::kSettingsRecord);
    EXPECT_FLOAT_EQ(kanal::label_settings().scale, 1000.0f);
    EXPECT_EQ(kflag() & 0x30, 0x10);
    EXPECT_EQ(redraw_steps().size(), 1u);
    EXPECT_FLOAT_EQ(KZ_REAL(int16_t{2}, int16_t{0}), 0.3f);
}

// The scale mask as the user sees it: each value on its label's row, the
// empty row under the title kept.
TEST_F(KanalMenus, TextScaleMaskShowsEachValueBesideItsLabel) {
    kanal::label_settings().text_mode = 32;
    const float scale = kanal::label_settings().scale;
    char scale_text[32];
    std::snprintf(scale_text, sizeof scale_text, "%.1f", static_cast<double>(scale));
    std::vector<std::string> screen_rows;
    steps() = {check([&screen_rows] {
                   // Cells outside the screen read as blanks.
                   for (int16_t r = 0; r < 100; ++r) {
                       std::string row;
                       for (int16_t c = 0; c < 200; ++c) {
                           uint8_t ch = ' ';
                           uint16_t attribute = 0;
                           row += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
                       }
                       screen_rows.push_back(row);
                   }
               }),
               key(27)};
    KG_GRO(int16_t{1}, int16_t{604}, kanal::kSettingsRecord);
    ASSERT_FALSE(screen_rows.empty()) << "the mask waited for a key";
    const auto row_of = [&screen_rows](const std::string& label) {
        for (size_t r = 0; r < screen_rows.size(); ++r)
            if (screen_rows[r].find(label) != std::string::npos) return static_cast<int>(r);
        return -1;
    };
    const int title = row_of(
        "Textgr\x94\xE1"
        "e");
    ASSERT_GE(title, 0);
    struct Row {
        const char* label;
        const char* value;
    };
    const Row rows[] = {{" Ma\xE1stab    1:", scale_text}, {" H\x94he [cm]", "0.30"}, {" Breite [cm]", "0.21"}};
    for (int i = 0; i < 3; ++i) {
        const int r = row_of(rows[i].label);
        ASSERT_GE(r, 0) << rows[i].label;
        EXPECT_EQ(r, title + 2 + i) << rows[i].label << ": one empty row under the title";
        const std::string& shown = screen_rows[static_cast<size_t>(r)];
        EXPECT_NE(shown.find(rows[i].value, shown.find(rows[i].label)), std::string::npos)
            << rows[i].label << " shows: " << shown;
    }
    EXPECT_FLOAT_EQ(kanal::label_settings().scale, scale) << "Esc keeps the scale";
}

TEST_F(KanalMenus, EditorBesideTheGraphicsWindow) {
    // The toolkit's font gives the screen its rows, for which the editor is laid out.
    ASSERT_EQ(GFXKIT_INIFONT(int16_t{1}), 0);
    const PozHandler h = CADALL_F;
    const int16_t object = POZ_NEU(int16_t{0}, h, screen::kPozNamed, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    const int16_t g = CADGFA(int16_t{-1});
    int16_t top = 0, left = 0, height = 0, width = 0;
    BFGROS(int16_t{-1}, g, top, left, height, width);
    ASSERT_GT(height, 12);
    FEN_SETTINGS r{};
    r.height = 16;
    r.rows_left = 10;
    r.percent = 30.0f;
    r.screen_rows = GRATYP(int16_t{4});
    CNFSHR(int16_t{2}, int16_t{11803}, &r, int16_t{sizeof r});
    FEN_FKT(int16_t{1}, int16_t{11803}, "", 0);
    int16_t t = 0, l = 0, hh = 0, w = 0;
    BFGROS(int16_t{-1}, g, t, l, hh, w);
    EXPECT_EQ(hh, 10);
    int16_t mode = -1;
    POZ_NCALL(int16_t{1001}, "CADALL", 6, &mode, nullptr);
    EXPECT_EQ(mode, 0) << "nothing drawn while split";
    FEN_FKT(int16_t{2}, int16_t{11803}, "", 0);
    BFGROS(int16_t{-1}, g, t, l, hh, w);
    EXPECT_EQ(hh, height);
    EXPECT_EQ(w, width);
    POZ_LOE(object);
}

// The window record FENINI cannot store (the project file's write fails)
// while the file holds one of a taller screen: the user is told, the
// answer is the failure, and the editor is laid out for this screen all
// the same, not past its bottom: too tall for it, over the whole screen.
TEST_F(KanalMenus, EditorWindowRecordThatCannotBeStoredIsToldAndLaidOutForThisScreen) {
    // The toolkit's font gives the screen its rows, for which the editor is laid out.
    ASSERT_EQ(GFXKIT_INIFONT(int16_t{1}), 0);
    const PozHandler h = CADALL_F;
    const int16_t object = POZ_NEU(int16_t{0}, h, screen::kPozNamed, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    const int16_t g = CADGFA(int16_t{-1});
    int16_t top = 0, left = 0, height = 0, width = 0;
    BFGROS(int16_t{-1}, g, top, left, height, width);
    const kanal::ScreenRows here = kanal::screen_rows(GRATYP(int16_t{4}), GRATYP(int16_t{3}));
    FEN_SETTINGS tall{};
    ASSERT_TRUE(kanal::fit_window(kanal::screen_rows(static_cast<int16_t>(2 * here.rows), here.columns), nullptr,
                                  int16_t{1}, 90.0f, tall));
    ASSERT_GT(tall.height, here.highest) << "the record does not fit this screen";
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{11803}, &tall, int16_t{sizeof tall}), 0);
    FEN_SETTINGS fitted{};
    ASSERT_TRUE(kanal::fit_window(here, &tall, int16_t{0}, 0.0f, fitted));
    ASSERT_EQ(fitted.rows_left, 0) << "too tall here: the editor takes the whole screen";

    // The library's date check, once a run, answered before.
    steps() = {key(13)};
    LIBDAT(int16_t{1});
    steps().clear();
    // Each file call of FENINI fails in turn; where its record write is the
    // one, the file keeps the tall record.
    int failed_writes = 0;
    for (int64_t k = 1; k <= 40; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{11803}, &tall, int16_t{sizeof tall}), 0);
        bool told = false;
        steps() = {check([&told] {
                       const WindowRecord& w = *screen::window_at(screen::window_count());
                       told = told || screen::window_row(w.number, 0).find("CNFSHR") != std::string::npos;
                   }),
                   key(13)};
        plat::io_fail_arm(k, plat::IoFault::kFail, "VELK7.PRD");
        const int16_t result = FENINI(int16_t{0}, 0.0f, int16_t{11803});
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        FEN_SETTINGS on_file{};
        ASSERT_EQ(CNFLES(int16_t{2}, int16_t{11803}, &on_file, int16_t{sizeof on_file}), 20);
        if (on_file.screen_rows == tall.screen_rows) {
            ++failed_writes;
            EXPECT_LT(result, 0) << "not answered as stored";
            EXPECT_TRUE(told) << "the user hears of it";
            EXPECT_TRUE(steps().empty());
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(on_file.height, fitted.height);
        }
        steps().clear();  // none may outlive `told`
        if (!fired) break;
    }
    EXPECT_GT(failed_writes, 0);

    // The file holds the tall record, as FENINI could not replace it.
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{11803}, &tall, int16_t{sizeof tall}), 0);
    ASSERT_EQ(FEN_FKT(int16_t{1}, int16_t{11803}, "", 0), 0);
    int16_t t = 0, l = 0, hh = 0, w = 0;
    BFGROS(int16_t{-1}, g, t, l, hh, w);
    EXPECT_EQ(hh, height) << "rows split off for the graphics that this screen does not have";
    int16_t mode = -1;
    POZ_NCALL(int16_t{1001}, "CADALL", 6, &mode, nullptr);
    EXPECT_EQ(mode, 1) << "the graphics are drawn: no split";
    FEN_FKT(int16_t{2}, int16_t{11803}, "", 0);
    BFGROS(int16_t{-1}, g, t, l, hh, w);
    EXPECT_EQ(hh, height);
    POZ_LOE(object);
}

// A network file the editor cannot read (a read error on it): the user is
// told, the editor run ends, the graphics window is whole and drawn again,
// and the file is left as it was.
TEST_F(KanalMenus, EditorOnAFileThatCannotBeReadIsToldAndGivesTheGraphicsBack) {
    // The toolkit's font gives the screen its rows, for which the editor is laid out.
    ASSERT_EQ(GFXKIT_INIFONT(int16_t{1}), 0);
    const PozHandler h = CADALL_F;
    const int16_t object = POZ_NEU(int16_t{0}, h, screen::kPozNamed, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    const int16_t g = CADGFA(int16_t{-1});
    int16_t top = 0, left = 0, height = 0, width = 0;
    BFGROS(int16_t{-1}, g, top, left, height, width);
    ASSERT_GT(height, 12);
    FEN_SETTINGS r{};
    r.height = 16;
    r.rows_left = 10;
    r.percent = 30.0f;
    r.screen_rows = GRATYP(int16_t{4});
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{11803}, &r, int16_t{sizeof r}), 0);
    const std::string content = "NETZ 1\r\nHALTUNG 1 S1 S2\r\nHALTUNG 2 S2 S3\r\n";
    std::ofstream("KAN00100.VLK", std::ios::binary) << content;
    const int16_t windows = screen::window_count();
    bool told = false;
    steps() = {check([&told] {
                   const WindowRecord& w = *screen::window_at(screen::window_count());
                   for (int16_t row = 0; row < 4; ++row)
                       told = told || screen::window_row(w.number, row).find("CEDAUF") != std::string::npos;
               }),
               key(13)};
    plat::io_fail_arm(1, plat::IoFault::kRead, "KAN00100.VLK");
    const int16_t result = FEN_FKT(int16_t{1}, int16_t{11803}, "KAN00100.VLK", 12);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_NE(result, 0) << "not answered as an editor on the file";
    EXPECT_TRUE(told) << "the user hears of it";
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(screen::window_count(), windows);
    int16_t t = 0, l = 0, hh = 0, w = 0;
    BFGROS(int16_t{-1}, g, t, l, hh, w);
    EXPECT_EQ(hh, height) << "the graphics window is whole again";
    EXPECT_EQ(w, width);
    EXPECT_EQ(redraw_steps().size(), 1u) << "and drawn again";
    int16_t mode = -1;
    POZ_NCALL(int16_t{1001}, "CADALL", 6, &mode, nullptr);
    EXPECT_EQ(mode, 1) << "later redraws draw";
    // The split is given back once: closing it again changes nothing.
    EXPECT_EQ(FEN_FKT(int16_t{2}, int16_t{11803}, "", 0), 0);
    BFGROS(int16_t{-1}, g, t, l, hh, w);
    EXPECT_EQ(hh, height);
    std::ifstream in("KAN00100.VLK", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
    POZ_LOE(object);
}

TEST_F(KanalMenus, MenuBarGraphicsFunctionsCloseTheirWindows) {
    const int16_t windows = screen::window_count();
    EXPECT_EQ(KANFKT(int16_t{0}, int16_t{4011}, "", 0), 0);
    EXPECT_EQ(redraw_steps().size(), 1u);
    EXPECT_EQ(screen::window_count(), windows);
    // A file name without a network number checks nothing.
    EXPECT_EQ(KANFKT(int16_t{0}, int16_t{4005}, "KANx0100.VLK", 12), 0);
    EXPECT_EQ(KANFKT(int16_t{0}, int16_t{4005}, "KAN", 3), 0);
    EXPECT_EQ(screen::window_count(), windows);
}

// The check redraws the drawing when it stands beside the editor, also
// after a faulty file, whose network it then no longer shows.
TEST_F(KanalMenus, CheckRedrawsTheDrawingBesideTheEditor) {
    struct Case {
        int16_t rows_left;
        bool faulty;
        size_t redraws;
    };
    for (const Case c : {Case{5, false, 1}, Case{5, true, 1}, Case{0, false, 0}}) {
        FEN_SETTINGS r{};
        r.height = 20;
        r.rows_left = c.rows_left;
        CNFSHR(int16_t{2}, int16_t{11803}, &r, int16_t{sizeof r});
        std::ofstream("KAN00100.VLK", std::ios::binary)
            << "NETZ\r\n SHERKUNFT=KAN-DATEI\r\nSCHACHT A, 105\r\n RECHTS=0, HOCH=0\r\n"
            << "HALTUNG A, B, 101, 100.5\r\n HLAENGE=50, GEFAELLE=10\r\n"
            << (c.faulty ? "SCHACHT B, x\r\n" : "SCHACHT B, 104\r\n") << " RECHTS=50, HOCH=0\r\n";
        redraw_steps().clear();
        steps() = {key(13)};  // the syntax error's box
        EXPECT_EQ(KAN_PRF(int16_t{1}, int16_t{1}), c.faulty ? 1 : 0);
        EXPECT_EQ(steps().empty(), c.faulty);
        EXPECT_EQ(redraw_steps().size(), c.redraws) << c.rows_left << " " << c.faulty;
    }
}

TEST_F(KanalMenus, MenuBarEntriesOfTheHost) {
    // A host bar of one command with code 510, from a text of the test's.
    std::string entry(64, '\0');
    std::memcpy(entry.data(), "&Datei", 6);
    std::memset(entry.data() + 6, ' ', 46);
    entry[52] = 1;
    entry[62] = static_cast<char>(510 & 0xFF);
    entry[63] = static_cast<char>(510 >> 8);
    constexpr int16_t kBarText = 20690;
    std::vector<velk::texttab::Text> texts{{kBarText, entry}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    ASSERT_GE(velk::texts::register_table(4790, table.data(), static_cast<uint32_t>(table.size())), 0);
    const int16_t zero = 0;
    // Deleting finds an entry in the bar or in a pull-down.
    auto exists = [](int16_t bar, int16_t code) { return PME_DEL(int16_t{0}, bar, code) == 1; };
    struct Case {
        int16_t rows_left, flags;
        bool graphics, check;
    };
    for (const Case c : {Case{0, 0, false, true}, Case{5, 0, true, true}, Case{5, 1, true, false}}) {
        FEN_SETTINGS r{};
        r.height = 20;
        r.rows_left = c.rows_left;
        CNFSHR(int16_t{2}, int16_t{11803}, &r, int16_t{sizeof r});
        const int16_t bar = PME_NEU(zero, kBarText, zero, zero, zero, int16_t{60}, zero, int16_t{30000});
        ASSERT_GT(bar, 0);
        KANMEN(c.flags, bar);
        ASSERT_EQ(PME_ZEIG(zero, bar), 0);
        EXPECT_EQ(exists(bar, 4009), c.graphics) << c.rows_left;
        EXPECT_FALSE(exists(bar, 4010)) << "no sheets beside the editor";
        EXPECT_EQ(exists(bar, 4005), c.check) << c.flags;
        PME_ZU(zero, bar);
    }
    velk::texts::unregister_table(4790);
}

TEST_F(KanalMenus, WindowSizeThatDoesNotFitIsAskedAgain) {
    FEN_SETTINGS r{};
    r.height = 17;
    r.rows_left = 3;
    r.percent = 500.0f;  // fits no screen
    r.screen_rows = GRATYP(int16_t{4});
    CNFSHR(int16_t{2}, int16_t{11804}, &r, int16_t{sizeof r});
    auto top_shows = [](const char* part) {
        return check([part] {
            const WindowRecord& w = *screen::window_at(screen::window_count());
            EXPECT_NE(screen::window_row(w.number, 0).find(part), std::string::npos) << part;
        });
    };
    // OK is refused with a message, the mask comes again; Esc leaves it.
    steps() = {top_shows("Fenstergr"), key(13), top_shows("ltige Fenstergr"), key(27), top_shows("Fenstergr"), key(27)};
    EXPECT_EQ(FENGRO(int16_t{11804}), velk::mask::kCancelled);
    EXPECT_TRUE(steps().empty());
    FEN_SETTINGS after{};
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{11804}, &after, int16_t{sizeof after}), 20);
    EXPECT_EQ(std::memcmp(&after, &r, sizeof r), 0) << "left unchanged";
}

// A settings, colour or window-size record the project file refuses is told
// in the error box and answered as a failure; the stored records stay as
// they were.
TEST_F(KanalMenus, RefusedSettingsWriteIsToldNotAnsweredAsStored) {
    // A general configuration for the colours chosen.
    const char* velk = std::getenv("VELK");
    const std::string old_velk = velk != nullptr ? velk : "";
    struct Restore {
        std::string v;
        ~Restore() { v.empty() ? unsetenv("VELK") : setenv("VELK", v.c_str(), 1); }
    } restore{old_velk};
    setenv("VELK", stdfs::current_path().c_str(), 1);
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    FEN_SETTINGS r{};
    r.height = 17;
    r.rows_left = 3;
    r.percent = 100.0f;  // fits any screen: the window size is taken as it stands
    r.screen_rows = GRATYP(int16_t{4});
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{11804}, &r, int16_t{sizeof r}), 0);
    ASSERT_EQ(KZ_INI(int16_t{3}, kanal::kSettingsRecord), 0);
    std::vector<uint8_t> before(4096);
    ASSERT_EQ(CNFLES(int16_t{2}, kanal::kSettingsRecord, before.data(), int16_t{4096}), 4096);
    const auto arm = [] { return check([] { plat::io_fail_arm(1, plat::IoFault::kFail, "VELK7.PRD"); }); };
    bool told = false;
    const auto box = [&told] {
        return check([&told] {
            const WindowRecord& w = *screen::window_at(screen::window_count());
            told = told || screen::window_row(w.number, 0).find("CNFSHR") != std::string::npos;
        });
    };
    struct Case {
        const char* what;
        std::function<int16_t()> run;
        std::function<std::deque<Step>()> keys;
    };
    const Case cases[] = {
        {"manholes switch", [] { return KZEICH(int16_t{502}); },
         [&] {
             return std::deque<Step>{box(), key(13)};
         }},
        {"colour defaults", [] { return NETZFARB(int16_t{6}); },
         [&] {
             return std::deque<Step>{arm(), choose(10), box(), key(13), choose(9999)};
         }},
        {"window size",
         [] {
             // The toolkit's font gives the screen its rows.
             EXPECT_EQ(GFXKIT_INIFONT(int16_t{1}), 0);
             EXPECT_GE(GRATYP(int16_t{4}), 18);
             return FENGRO(int16_t{11804});
         },
         [&] {
             return std::deque<Step>{arm(), key(13), box(), key(13)};
         }},
    };
    for (const Case& c : cases) {
        told = false;
        steps() = c.keys();
        if (std::string(c.what) == "manholes switch") plat::io_fail_arm(1, plat::IoFault::kFail, "VELK7.PRD");
        const int16_t result = c.run();
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        EXPECT_TRUE(fired) << c.what;
        EXPECT_LT(result, 0) << c.what << ": not answered as stored";
        EXPECT_TRUE(told) << c.what << ": the user hears of it";
        EXPECT_TRUE(steps().empty()) << c.what;
        FEN_SETTINGS after{};
        ASSERT_EQ(CNFLES(int16_t{2}, int16_t{11804}, &after, int16_t{sizeof after}), 20);
        EXPECT_EQ(std::memcmp(&after, &r, sizeof r), 0) << c.what;
        std::vector<uint8_t> now(4096);
        ASSERT_EQ(CNFLES(int16_t{2}, kanal::kSettingsRecord, now.data(), int16_t{4096}), 4096);
        EXPECT_EQ(now, before) << c.what << ": the stored record is the old one";
    }
}

// A menu level the registry cannot make (it is full): the network list and
// the label, colour and settings menus leave the host's menu as it was, on
// the screen and in its items, its help id and windows, never take its
// level back, and answer -1; the networks and labels chosen stay switched
// on and stored.
TEST_F(KanalMenus, RefusedMenuLevelLeavesTheHostsMenu) {
    EXPECT_GT(CMENU(cad_test::kSmall, int16_t{0}, int16_t{0}), 0);
    CMENUF();
    const PozHandler probe = [](const int16_t& message, void*, void*, void*) -> int32_t {
        return message == 5 ? 12 : 0;
    };
    std::vector<int16_t> filling;
    for (int16_t h = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0}); h > 0;
         h = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0}))
        filling.push_back(h);
    ASSERT_FALSE(filling.empty());
    struct Shown {
        int16_t level = 0, count = 0, help = 0, windows = 0;
        std::string items, rows;
        bool operator==(const Shown& o) const {
            return level == o.level && count == o.count && help == o.help && windows == o.windows && items == o.items &&
                   rows == o.rows;
        }
        static Shown now() {
            Shown s;
            s.level = cad::menu_level();
            s.windows = screen::window_count();
            s.count = CAM_INDX(int16_t{11}, int16_t{0});
            s.help = IHILFE(int16_t{0});
            IHILFE(s.help);
            for (int16_t k = 1; k <= s.count; ++k) {
                char l[14];
                int16_t code = 0;
                cad::menu_slot(k, l, code);
                s.items += std::string(l, 14) + std::to_string(code) + "|";
            }
            for (int r = 0; r < 12; ++r) s.rows += row_text(menu_window(), r) + "|";
            return s;
        }
    };
    const Shown before = Shown::now();
    struct Case {
        const char* what;
        std::function<int16_t()> run;
    };
    const Case cases[] = {
        {"networks", [] { return KZEICH(int16_t{501}); }},  // first: the labels switch the networks on
        {"labels", [] { return KZEICH(int16_t{503}); }},
        {"colours", [] { return NETZFARB(int16_t{6}); }},
        {"settings", [] { return MENEINS(int16_t{0}, int16_t{11803}); }},
    };
    for (const Case& c : cases) {
        // Should a menu wait on the host's level, this leaves it there.
        steps() = {choose(9999)};
        EXPECT_EQ(c.run(), -1) << c.what;
        EXPECT_EQ(steps().size(), 1u) << c.what << ": no menu waited for input";
        const Shown after = Shown::now();
        EXPECT_EQ(after.level, before.level) << c.what;
        EXPECT_NE(kflag() & 0x02, 0) << c.what << ": the networks stay switched on";
        EXPECT_TRUE(after == before) << c.what << ": items " << after.items << " / " << before.items;
        steps().clear();
    }
    // The labels were switched on with the networks, and stored so.
    EXPECT_EQ(kflag() & 0x0A, 0x0A);
    std::vector<uint8_t> b(4096);
    ASSERT_EQ(CNFLES(int16_t{2}, kanal::kSettingsRecord, b.data(), int16_t{4096}), 4096);
    EXPECT_EQ(b[2] & 0x0A, 0x0A);
    for (const int16_t h : filling) POZ_LOE(h);
    CMENUR();
}

// ---- Editor window sizes ----

TEST(KanalEditorWindow, RowsFromPercent) {
    const kanal::ScreenRows s = kanal::screen_rows(50, 100);
    EXPECT_EQ(s.usable, 44);
    EXPECT_EQ(s.highest, 48);
    EXPECT_NEAR(s.default_percent, 27.27f, 0.01f);
    struct Case {
        float percent;
        int16_t height;
    };
    for (const Case c : {Case{50.0f, 26}, Case{s.default_percent, 16}, Case{100.0f, 48}, Case{1.0f / 0.0f, 0},
                         Case{1.1f, 4}, Case{1.2f, 5}})
        EXPECT_EQ(kanal::editor_height(s, c.percent), c.height) << c.percent;
}

TEST(KanalEditorWindow, RecordsMadeValidForTheScreen) {
    const kanal::ScreenRows s50 = kanal::screen_rows(50, 100), s40 = kanal::screen_rows(40, 100);
    FEN_SETTINGS out{};
    // Absent: the default, or a given percent that fits.
    EXPECT_TRUE(kanal::fit_window(s50, nullptr, 0, 0.0f, out));
    EXPECT_EQ(out.height, 16);
    EXPECT_EQ(out.rows_left, 32);
    EXPECT_EQ(out.screen_rows, 50);
    EXPECT_TRUE(kanal::fit_window(s50, nullptr, 1, 50.0f, out));
    EXPECT_EQ(out.height, 26);
    EXPECT_EQ(out.rows_left, 22);
    EXPECT_FLOAT_EQ(out.percent, 50.0f);
    EXPECT_TRUE(kanal::fit_window(s50, nullptr, 1, 10.0f, out));
    EXPECT_EQ(out.height, 16) << "too small: the default";
    // A record of a 40-row screen is recomputed from its percent.
    FEN_SETTINGS stored{};
    ASSERT_TRUE(kanal::fit_window(s40, nullptr, 1, 50.0f, stored));
    EXPECT_EQ(stored.height, 21);
    EXPECT_TRUE(kanal::fit_window(s50, &stored, 0, 0.0f, out));
    EXPECT_EQ(out.height, 26);
    EXPECT_EQ(out.screen_rows, 50);
    // Valid for this screen: kept.
    EXPECT_FALSE(kanal::fit_window(s50, &out, 0, 0.0f, stored));
    EXPECT_EQ(stored.height, 26);
    // Too small a height: the default; too large: the whole screen.
    FEN_SETTINGS bad = out;
    bad.height = 3;
    EXPECT_TRUE(kanal::fit_window(s50, &bad, 0, 0.0f, stored));
    EXPECT_EQ(stored.height, 16);
    bad.height = 60;
    EXPECT_TRUE(kanal::fit_window(s50, &bad, 0, 0.0f, stored));
    EXPECT_EQ(stored.height, 48);
    EXPECT_EQ(stored.rows_left, 0);
    // A damaged percent on another screen falls back to the default.
    bad = out;
    bad.screen_rows = 40;
    bad.percent = std::nanf("");
    EXPECT_TRUE(kanal::fit_window(s50, &bad, 0, 0.0f, stored));
    EXPECT_EQ(stored.height, 16);
}

TEST_F(KanalMenus, EditorWindowRecordOfTheRunningHost) {
    int16_t rows = -1;
    EXPECT_EQ(FEN_GEDI(int16_t{0}, rows), 0) << "no record yet";
    // A record of another length counts as absent and is replaced.
    const char junk[7] = "abcdef";
    CNFSHR(int16_t{2}, int16_t{11803}, junk, int16_t{6});
    FENINI(int16_t{1}, 100.0f, int16_t{11803});
    FEN_SETTINGS r{};
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{11803}, &r, int16_t{sizeof r}), 20);
    EXPECT_EQ(r.screen_rows, GRATYP(int16_t{4}));
    r.rows_left = 7;
    CNFSHR(int16_t{2}, int16_t{11803}, &r, int16_t{sizeof r});
    EXPECT_EQ(FEN_GEDI(int16_t{0}, rows), 7);
    EXPECT_EQ(rows, 7);
    program("SEWCALC ");
    EXPECT_EQ(FEN_GEDI(int16_t{0}, rows), 0) << "another host's record";
    program("OTHER   ");
    EXPECT_EQ(FEN_GEDI(int16_t{0}, rows), 0);
}

}  // namespace
