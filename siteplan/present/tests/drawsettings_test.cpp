// The site plan's part of the drawing menu: the drawing flags and the
// display mask, point labels and the code representation switched off
// without a menu, the items of project flag 7, and the layer choice.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "menu_click.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "cad/menus.h"
#include "sitelib/colours.h"
#include "sitelib/drawsettings.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/objrecords.h"
#include "sitelib/plotrep.h"
#include "sitelib/redraw.h"
#include "sitelib/repdialogs.h"
#include "sitelib/session.h"
#include "sitelib/settings.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "tbx/tbx.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/exec.h"
#include "velk/exec_info.h"
#include "velk/le.h"

namespace {

namespace fs = std::filesystem;

int& choices() {
    static int n = 0;
    return n;
}

class DrawSettings : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_ = fs::current_path();
        fs::current_path(tmp_.path());
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        sitelib::plotrep_reset();
        LVERWI();
        velk::runinfo::project().flags = 0;
        choices() = 0;
    }
    void TearDown() override {
        velk::exec::exec_reset();
        sitelib::set_drawing_choice(nullptr);
        sitelib::set_layer_choice_editor(nullptr);
        velk::runinfo::project().flags = 0;
        sitelib::plotrep_reset();
        sitelib::store_reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        fs::current_path(old_);
        MenuTest::TearDown();
    }
    static int16_t general() {
        int16_t v = 0;
        LAG_GFLAG(int16_t{1}, v);
        return v;
    }
    static void set_general(int16_t v) { LAG_GFLAG(int16_t{2}, v); }
    static int16_t mask() {
        int16_t v = 0;
        LAG_DFLAG(int16_t{1}, v);
        return v;
    }
    // Layers 1 "S1" (drawn) and 2 "S2" (drawn and active) in the layer table.
    static void two_layers() {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        for (int16_t layer = 1; layer <= 2; ++layer) {
            sitelib::LayerRecord r{};
            r.number = layer;
            std::memset(r.name, ' ', sizeof r.name);
            std::memset(r.long_name, ' ', sizeof r.long_name);
            r.name[0] = 'S';
            r.name[1] = static_cast<char>('0' + layer);
            r.flags = static_cast<int16_t>(layer == 2 ? 128 | 3 : 3);
            r.sequence = layer;
            uint8_t raw[sitelib::kLayerRecordSize];
            sitelib::pack_layer(r, raw);
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
            int16_t state = static_cast<int16_t>(r.flags);
            LAG_KLS(int16_t{2}, layer, state);
        }
        SHIDAT(int16_t{2}, n);
    }
    static int16_t layer_flags(int16_t layer) {
        sitelib::LayerRecord r{};
        EXPECT_GT(SCH_SATZ(layer, r), 0);
        return r.flags;
    }

    // Record 10000 of a project whose active group record names the lines
    // table L.LIT, with the representation flags word at 418.
    static void settings_record(int16_t representation) {
        std::vector<uint8_t> r(459, 0);
        velk::put_le16(r.data(), 75);
        velk::put_f32(r.data() + 124, 0.01f);
        uint8_t* g = r.data() + 128;
        std::memset(g, ' ', 290);
        velk::put_le16(g + 48, static_cast<uint16_t>(-1));
        std::memset(g + 50, 0, 240);
        std::memcpy(g + 80, "L.LIT", 5);
        velk::put_le16(r.data() + 418, static_cast<uint16_t>(representation));
        velk::put_f32(r.data() + 420, 1000.0f);
        ASSERT_EQ(CNF_SHR(int16_t{2}, int16_t{10000}, velk::to_addr(r.data()), int16_t{459}), 0);
    }
    static int16_t stored_representation() {
        std::vector<uint8_t> r(459, 0);
        if (CNF_LES(int16_t{2}, int16_t{10000}, velk::to_addr(r.data()), int16_t{459}) != 459) return -1;
        return velk::get_i16(r.data() + 418);
    }
    // The mark column of a menu item while the input waits.
    static char mark(int16_t code) {
        char label[14];
        int16_t c = 0;
        cad::menu_slot(KENNSU(code), label, c);
        return label[0];
    }
    // Starts the site plan as its programs do (no redraw).
    void start_session() {
        _EXECPROC(&exec_);
        ASSERT_EQ(LAGINI(int16_t{2}, int16_t{0}), 0);
    }

    plat_test::TempDir tmp_;
    fs::path old_;
    velk::exec::ExecBlock exec_{};
};

TEST_F(DrawSettings, MenuCodesSwitchFlagsAndDisplayBits) {
    sitelib::set_drawing_choice([] { ++choices(); });
    struct Case {
        int16_t before, code, after, choices;
    };
    const Case cases[] = {
        {0, 102, 3, 0},   // all points: both bits
        {3, 101, 0, 0},   // marked points off: both cleared
        {0, 101, 1, 0},   //
        {3, 102, 1, 0},   //
        {4, 103, 0, 0},   // labels on: off, without the menu
        {0, 105, 16, 1},  // layers chosen: the layer choice runs
        {16, 105, 0, 0},  // switched off: no choice
        {0, 106, 32, 0},  //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        set_general(c.before);
        choices() = 0;
        LZEICH(c.code);
        EXPECT_EQ(general(), c.after);
        EXPECT_EQ(choices(), c.choices);
    }
    EXPECT_FALSE(cad_test::ran_out());  // no menu waited for input
    int16_t m = 0;
    LAG_DFLAG(int16_t{2}, m);
    LZEICH(int16_t{111});
    LZEICH(int16_t{123});
    EXPECT_EQ(mask(), (1 << 1) | (1 << 13));
    LZEICH(int16_t{111});
    EXPECT_EQ(mask(), 1 << 13);
}

TEST_F(DrawSettings, CodeRepresentationReplacesThePlotRepresentation) {
    int16_t flags = 256, source = 0;
    TDATFLG(int16_t{1}, flags, source);
    cad_test::steps().push_back(key(27));  // leave the elements menu
    LZEICH(int16_t{108});
    TDATFLG(int16_t{0}, flags, source);
    EXPECT_EQ(flags & (1 | 256), 1);
    EXPECT_EQ(source, 2);
    // Switched off again without a menu.
    LZEICH(int16_t{108});
    TDATFLG(int16_t{0}, flags, source);
    EXPECT_EQ(flags & 1, 0);
    EXPECT_TRUE(cad_test::steps().empty());
}

// The code representation is a setting of the project: on when the site
// plan opens, it draws lines in their table colours; switched off in the
// drawing menu, it stays off when the site plan is opened again.
TEST_F(DrawSettings, RepresentationSourceOfTheProjectOutlivesTheSession) {
    const int16_t lines = STB_NEU(int16_t{1}, "L.LIT", 5, int16_t{14}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(lines, 0);
    uint8_t entry[14];
    std::memset(entry, ' ', sizeof entry);
    velk::put_le16(entry, 5);
    velk::put_le16(entry + 2, 12);  // passive and active colour
    velk::put_le16(entry + 4, 12);
    ASSERT_GT(STB_SHR(lines, int16_t{0}, velk::to_addr(entry)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, lines), 0);
    settings_record(1 | 16);  // code representation, colours from the table

    ASSERT_NO_FATAL_FAILURE(start_session());
    int16_t status = 0;
    EXPECT_EQ(LPFRB(int16_t{0}, status), 1);
    uint8_t found = 0;
    EXPECT_EQ(DST_FARBE(int16_t{1}, int16_t{1}, int16_t{5}, found), 12 | 256);
    char on = '?', off = '?';
    cad_test::steps().push_back({-1, -1, 0, [&on] { on = mark(108); }});
    cad_test::steps().push_back(present_test::click_menu_line(108));  // " Kodedarst."
    cad_test::steps().push_back({-1, -1, 27, [&off] { off = mark(108); }});
    ZEI_MEN(int16_t{0}, status);
    LAGEND(int16_t{0});
    EXPECT_EQ(on, '*');
    EXPECT_EQ(off, ' ');
    EXPECT_EQ(stored_representation(), 16);

    ASSERT_NO_FATAL_FAILURE(start_session());
    EXPECT_EQ(LPFRB(int16_t{0}, status), 0);
    char again = '?';
    cad_test::steps().push_back({-1, -1, 27, [&again] { again = mark(108); }});
    ZEI_MEN(int16_t{0}, status);
    LAGEND(int16_t{0});
    EXPECT_EQ(again, ' ');
    EXPECT_TRUE(cad_test::steps().empty());
}

// A plot representation that was on when the site plan was left is read
// again from its file when the site plan opens.
TEST_F(DrawSettings, PlotRepresentationIsReadAgainAtTheStart) {
    std::ofstream("A.PLV", std::ios::binary) << "LSYMBOL 10,12,ZAUN\r\n";
    settings_record(256 | 1024);  // plot representation with its macro lines
    uint8_t plot[52];
    std::memset(plot, ' ', sizeof plot);
    velk::put_le16(plot, 70);
    std::memcpy(plot + 2, "A.PLV", 5);
    ASSERT_EQ(CNF_SHR(int16_t{2}, int16_t{10001}, velk::to_addr(plot), int16_t{52}), 0);

    ASSERT_NO_FATAL_FAILURE(start_session());
    EXPECT_TRUE(fs::exists("LINTAB.TAB"));
    int16_t elements = 0;
    const int16_t h = TDATEI(int16_t{2}, elements);
    EXPECT_EQ(elements, 1);  // macro lines
    uint8_t r[48] = {};
    EXPECT_EQ(LIN_DST_LES(int16_t{0}, h, int16_t{11}, r), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 4), 8), "ZAUN    ");
    LAGEND(int16_t{0});
    EXPECT_EQ(stored_representation(), 256 | 1024);
}

TEST_F(DrawSettings, TrianglesAndContoursOnlyWithProjectFlag7) {
    for (const bool contours : {false, true}) {
        velk::runinfo::project().flags = contours ? int16_t{1 << 7} : int16_t{0};
        EXPECT_GT(CMENU(int16_t{2080}, int16_t{0}, int16_t{0}), 0);
        LZEICH(int16_t{0});
        EXPECT_EQ(KENNSU(119) > 0, contours);
        EXPECT_EQ(KENNSU(120) > 0, contours);
        if (contours) {
            EXPECT_EQ(KENNSU(119), KENNSU(112) + 1);
            EXPECT_EQ(KENNSU(120), KENNSU(112) + 2);
        }
        CMENUR();
    }
}

struct Seen {
    std::vector<std::vector<uint8_t>> rows;
    bool contour_column = false;
};
Seen& seen() {
    static Seen s;
    return s;
}

// Notes the rows, switches layer 2 off; Esc when the layout has a contour
// column.
int16_t editor(int16_t table, LvsControl& layout) {
    Seen& s = seen();
    s.rows.clear();
    for (int16_t k = 1; k <= STB_INFO(table, int16_t{7}); ++k) {
        std::vector<uint8_t> row(70);
        EXPECT_GT(STB_LES(table, k, velk::to_addr(row.data())), 0);
        s.rows.push_back(row);
        if (row[1] == '2') {
            velk::put_le16(row.data() + 54, 0);
            EXPECT_GT(STB_SHR(table, k, velk::to_addr(row.data())), 0);
        }
    }
    char heading[8];
    s.contour_column = LVS_TEXT(int16_t{1}, layout, int16_t{10}, int16_t{25}, heading, 8) > 0;
    return s.contour_column ? int16_t{27} : int16_t{0};
}

TEST_F(DrawSettings, LayerChoiceShowsContentsAndKeepsTheActiveBit) {
    two_layers();
    int16_t l = 1;
    const int16_t symbols = MDVERW(int16_t{1}, int16_t{6}, l, uint8_t{0});
    ASSERT_GT(symbols, 0);
    sitelib::SymbolRecord sym{};
    SYMB_INI(sym);
    int16_t record = 0;
    ASSERT_GE(SYMB_SHR32(int16_t{0}, symbols, record, int16_t{3}, sym), 0);
    sitelib::set_layer_choice_editor(editor);

    // With project flag 7 the layout has "Hö."; Esc changes nothing.
    velk::runinfo::project().flags = int16_t{1 << 7};
    ZEICH_WAHL(int16_t{0});
    EXPECT_TRUE(seen().contour_column);
    EXPECT_EQ(layer_flags(2), 128 | 3);

    velk::runinfo::project().flags = 0;
    ZEICH_WAHL(int16_t{0});
    EXPECT_FALSE(seen().contour_column);
    ASSERT_EQ(seen().rows.size(), 2u);
    for (const auto& row : seen().rows) {
        const bool first = row[1] == '1';
        EXPECT_EQ(velk::get_i16(row.data() + 54), 1);
        EXPECT_EQ(velk::get_i16(row.data() + 60), first ? 1 : 0);  // symbols
        for (const int at : {56, 58, 62, 64, 66, 68}) EXPECT_EQ(velk::get_i16(row.data() + at), 0) << at;
    }
    EXPECT_EQ(layer_flags(2), 128);
    EXPECT_EQ(layer_flags(1), 3);
    int16_t state = 0;
    LAG_KLS(int16_t{1}, int16_t{2}, state);
    EXPECT_EQ(state & 0xFF, 128);

    ZEICH_WAHL(int16_t{2});  // no such mode
    EXPECT_EQ(seen().rows.size(), 2u);

    // The table editor itself takes the layout; Esc leaves the layers.
    sitelib::set_layer_choice_editor(nullptr);
    cad_test::steps().push_back(key(27));
    ZEICH_WAHL(int16_t{1});
    EXPECT_EQ(layer_flags(1), 3);
}

int32_t probe_object(const int16_t& message, void*, void*, void*) {
    return message == screen::kPozMsgSize ? int32_t{sizeof(screen::PozHeader)} : int32_t{0};
}

// The handles the registry hands out next: an object left behind takes one.
std::vector<int16_t> next_handles() {
    const PozHandler h = probe_object;
    std::vector<int16_t> out;
    for (int k = 0; k < 8; ++k) out.push_back(POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0}));
    for (const int16_t probe : out)
        if (probe > 0) POZ_LOE(probe);
    return out;
}

// The layer choice leaves no table behind, however it is left; a layer
// table that cannot be stored is told, and the choice stays in the open
// table until it can be.
TEST_F(DrawSettings, LayerChoiceLeavesNoTableAndTellsALayerTableNotStored) {
    two_layers();
    const std::vector<int16_t> free_before = next_handles();
    for (const int16_t k : {int16_t{27}, int16_t{13}, int16_t{27}}) {
        cad_test::steps().push_back(key(k));
        ZEICH_WAHL(int16_t{0});
        EXPECT_TRUE(cad_test::steps().empty());
    }
    EXPECT_EQ(next_handles(), free_before);

    // The table's work file cannot be made.
    ASSERT_TRUE(fs::create_directory("SCHICHTN.STB.$ST"));
    sitelib::set_layer_choice_editor(editor);
    std::string told;
    cad_test::steps().push_back({-1, -1, 13, [&told] {
                                     const WindowRecord* w = screen::window_at(screen::window_count());
                                     for (int16_t r = 0; w != nullptr && r < w->bottom - w->top - 2; ++r)
                                         told += screen::window_row(w->number, r);
                                 }});
    ZEICH_WAHL(int16_t{0});
    EXPECT_TRUE(cad_test::steps().empty());
    cad_test::steps().clear();
    EXPECT_NE(told.find("Die Datei SCHICHTN.STB kann nicht geschrieben werden!"), std::string::npos) << told;
    EXPECT_EQ(layer_flags(2), 128);
    fs::remove("SCHICHTN.STB.$ST");
    int16_t n = 0;
    EXPECT_GT(SHIDAT(int16_t{2}, n), 0);
    sitelib::store_reset();
    EXPECT_EQ(layer_flags(2), 128);  // read back from the file
}

// A contour table that is not open counts by its records, as the "Hö."
// column shows it; a closed table without records counts as empty.
TEST_F(DrawSettings, LayerChoiceCountsAClosedContourTable) {
    two_layers();
    for (const int16_t layer : {int16_t{1}, int16_t{2}}) {
        int16_t l = layer;
        const int16_t table = MDVERW(int16_t{3}, int16_t{109}, l, uint8_t{0});
        ASSERT_GT(table, 0);
        if (layer == 2) {
            uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8}, entry[10] = {};
            int32_t number = 0;
            ASSERT_EQ(TBX_DS_SHR(int16_t{0}, table, number, velk::to_addr(data), int32_t{8}, velk::to_addr(entry)), 0);
        }
        EXPECT_EQ(MDVERW(int16_t{9}, int16_t{109}, l, uint8_t{0}), 0);
        l = layer;
        ASSERT_EQ(MDVERW(int16_t{10}, int16_t{109}, l, uint8_t{0}), 0);  // closed
    }
    ASSERT_TRUE(fs::exists("LSD10902.MD7"));
    sitelib::set_layer_choice_editor(editor);
    velk::runinfo::project().flags = int16_t{1 << 7};
    ZEICH_WAHL(int16_t{0});
    ASSERT_EQ(seen().rows.size(), 2u);
    for (const auto& row : seen().rows) {
        const bool second = row[1] == '2';
        EXPECT_EQ(velk::get_i16(row.data() + 68), second ? 1 : 0) << row[1];
    }
}

// ---- the CAD menu while a dialog is open ----

std::vector<int32_t>& menu_seen() {
    static std::vector<int32_t> s;
    return s;
}

// A layer choice that notes whether the CAD menu is shown and ends with the
// key.
template <int16_t Key>
int16_t note_menu(int16_t, LvsControl&) {
    menu_seen().push_back(CADINFO(int16_t{201}));
    return Key;
}

// The layer choice and the information mask of a representation group grey
// a shown CAD menu while they are open and show it again on every way out;
// a menu that an outer dialog greyed stays greyed.
TEST_F(DrawSettings, DialogsGreyTheCadMenuWhileOpen) {
    two_layers();
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    ASSERT_EQ(CADINFO(int16_t{201}), 1);
    const auto group_information = [](int16_t k) {
        cad_test::Step s = key(k);
        s.check = [] { menu_seen().push_back(CADINFO(int16_t{201})); };
        cad_test::steps().push_back(s);
        uint8_t no_group[290];
        std::memset(no_group, ' ', sizeof no_group);
        velk::put_le16(no_group + 48, 0xFFFF);
        int16_t status = 9;
        DGR_MASK(int16_t{0}, no_group, status);
        EXPECT_EQ(status, 0);
    };
    const auto layer_choice = [](sitelib::LayerChoiceEditor editor, int16_t mode) {
        sitelib::set_layer_choice_editor(editor);
        ZEICH_WAHL(mode);
        sitelib::set_layer_choice_editor(nullptr);
    };
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"layer choice left with Esc", [&] { layer_choice(note_menu<27>, 0); }},
        {"layer choice taken", [&] { layer_choice(note_menu<13>, 0); }},
        {"plot layer choice taken", [&] { layer_choice(note_menu<13>, 1); }},
        {"group information left with Esc", [&] { group_information(27); }},
        {"group information left with Alt+Enter", [&] { group_information(10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool greyed_before : {false, true}) {
            SCOPED_TRACE(greyed_before ? "menu greyed by an outer dialog" : "menu shown");
            menu_seen().clear();
            if (greyed_before) CAM_ANZEIG(int16_t{10});
            c.run();
            EXPECT_EQ(menu_seen(), std::vector<int32_t>{0}) << "greyed while open";
            EXPECT_EQ(CADINFO(int16_t{201}), greyed_before ? 0 : 1) << "as it was before";
            if (greyed_before) CAM_ANZEIG(int16_t{0});
            EXPECT_TRUE(cad_test::steps().empty());
            EXPECT_FALSE(cad_test::ran_out());
            cad_test::steps().clear();
        }
    }
    CMENUR();
}

// The plot representation switched on and off through the drawing menu's
// item: its menu closes the input window it opened, so however often it is
// switched the window stack is as it was.
TEST_F(DrawSettings, PlotRepresentationMenuClosesItsWindow) {
    const int16_t before = screen::window_count();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        int16_t inside = -1;
        cad_test::Step back = key(-9999);  // "zurück"
        back.check = [&inside] { inside = screen::window_count(); };
        cad_test::steps().push_back(back);
        LZEICH(int16_t{107});  // on: its menu
        EXPECT_GT(inside, before);
        EXPECT_EQ(screen::window_count(), before);
        LZEICH(int16_t{107});  // off: no menu
        EXPECT_TRUE(cad_test::steps().empty());
    }
    EXPECT_FALSE(cad_test::ran_out());
}

// The same through the drawing menu as the user works it: a press on
// "Plotdarst." opens the plot representation's menu in a window of its own,
// a press on its "zurück" closes it with the representation on; a second
// press switches it off without a menu. The window stack is as it was, the
// code representation stays off, and the project's settings keep the plot
// representation off after the session.
TEST_F(DrawSettings, PlotRepresentationPressedInTheDrawingMenu) {
    settings_record(0);
    ASSERT_NO_FATAL_FAILURE(start_session());
    const int16_t before = screen::window_count();
    struct Seen {
        int16_t windows = -1, plot_items = -1;
        char mark = '?';
        int16_t flags = -1;
    };
    Seen in_plot_menu, after_on, after_off;
    const auto note = [](Seen& s) {
        s.windows = screen::window_count();
        s.plot_items = KENNSU(int16_t{9});  // "Punktsymbol", an item of the plot menu only
        s.mark = KENNSU(int16_t{107}) > 0 ? mark(107) : '?';
        int16_t source = 0;
        TDATFLG(int16_t{0}, s.flags, source);
    };
    const auto noted = [](cad_test::Step step, std::function<void()> then) {
        const std::function<void()> press = step.check;
        step.check = [then, press] {
            then();
            if (press) press();
        };
        return step;
    };
    // Leaves the plot menu should the press on its "zurück" have missed.
    const auto back_in_drawing_menu = [](cad_test::Step step) {
        const std::function<void()> press = step.check;
        step.check = [press] {
            if (KENNSU(int16_t{9}) > 0) {
                ADD_FAILURE() << "still in the plot representation menu";
                cad_test::steps().push_front(key(-9999));
            }
            if (press) press();
        };
        return step;
    };
    cad_test::steps().push_back(present_test::press_menu_line(107));
    cad_test::steps().push_back(noted(present_test::press_menu_line(9999), [&] { note(in_plot_menu); }));
    cad_test::steps().push_back(
        back_in_drawing_menu(noted(present_test::press_menu_line(107), [&] { note(after_on); })));
    cad_test::steps().push_back(noted(present_test::press_menu_line(9999), [&] { note(after_off); }));
    int16_t status = 0;
    ZEI_MEN(int16_t{0}, status);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_GT(in_plot_menu.windows, before);
    EXPECT_GT(in_plot_menu.plot_items, 0);
    EXPECT_EQ(in_plot_menu.flags & (1 | 256), 256);
    EXPECT_EQ(after_on.windows, in_plot_menu.windows - 1);  // the drawing menu's own is open
    EXPECT_EQ(after_on.mark, '*');
    EXPECT_EQ(after_on.flags & (1 | 256), 256);
    EXPECT_EQ(after_off.windows, after_on.windows);
    EXPECT_EQ(after_off.mark, ' ');
    EXPECT_EQ(after_off.flags & (1 | 256), 0);
    EXPECT_EQ(screen::window_count(), before);
    LAGEND(int16_t{0});
    EXPECT_EQ(stored_representation() & (1 | 256), 0);
}

}  // namespace
