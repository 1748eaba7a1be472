// The raster items of the drawing menu, the block commands and the polygon
// input, driven as a user would.
#include "alloc_walk.h"
#include "alnbase/kondis.h"
#include "imgsite_fixture.h"
#include "screen/textwin.h"
#include "velk/guard.h"
#include "velk/help.h"

namespace {

using namespace imgsite_test;
using cad_test::steps;

class ImgSiteBlocks : public ImgSiteTest {
  protected:
    // A menu of two items, the second with code 401.
    static void menu() {
        CAM_EBENE();
        char a[14] = {'L', 'i', 'n', 'i', 'e', 'n'}, b[14] = {'F', 'l', 'a', 'e', 'c', 'h', 'e', 'n'};
        int16_t c1 = 400, c2 = 401;
        CAM_ZEILE(int16_t{0}, int16_t{1}, c1, a, 14);
        CAM_ZEILE(int16_t{0}, int16_t{2}, c2, b, 14);
    }
    static std::string label(int16_t code) {
        const int16_t n = KENNSU(code);
        if (n <= 0) return "";
        char text[14];
        int16_t c = 0;
        CAM_ZEILE(int16_t{-1}, n, c, text, 14);
        return std::string(text, 14);
    }
    // Clicks the menu item whose label holds `label`, found when the input waits.
    static void choose(const std::string& label) {
        cad_test::Step find{-1, -1, 0};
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
    // A click at a fraction of the graphics view.
    static void click(double fx, double fy) {
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        GRMIMA(xmin, ymin, xmax, ymax);
        int16_t px = 0, py = 0;
        PLOTRA(static_cast<float>(xmin + fx * (xmax - xmin)), static_cast<float>(ymin + fy * (ymax - ymin)), px, py);
        steps().push_back({px, py, 901});
    }
    // A click on a graphic point.
    static void click_at(float x, float y) {
        int16_t px = 0, py = 0;
        PLOTRA(x, y, px, py);
        steps().push_back({px, py, 901});
    }
    // The raster of blocks_raster() listed and open, every block visible;
    // the submenu runs on a switch from off to on.
    static int32_t submenu_ready() {
        CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
        blocks_raster();
        set_list({"T.RAL"});
        const int32_t h = GET_HAND("T.RAL");
        RAL_ZFLA(int16_t{1}, int16_t{0});
        return h;
    }
    static std::string hidden_blocks(int32_t h) {
        std::string s;
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                if (R_isVisible(h, r, c) == 0) s += std::to_string(r) + std::to_string(c) + " ";
        return s;
    }
    // A true-colour raster of 4 x 4 blocks of 8 pixels: block (r, c) all
    // black (the background), all (0, 0, 5), or mixed.
    static void blocks_raster() {
        const int32_t h = R_CreateRaster("T.RAL", 'R', 24);
        ASSERT_GE(h, 0);
        ASSERT_EQ(R_CreateFrame(h, 32, 32, 8, 8), 1);
        ASSERT_EQ(R_SetGeometry(h, 0, 32, 32, 32), 1);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const int kind = (y / 8 + x / 8) % 3;
                const uint32_t v = kind == 0 ? 0u : kind == 1 ? 0x050000u : (x % 2 == 0 ? 0x050000u : 0u);
                ASSERT_EQ(R_SetPixel(h, y, x, v), 1);
            }
        ASSERT_EQ(R_CloseRaster(h), 1);
    }
};

TEST_F(ImgSiteBlocks, MenuItemsByProgram) {
    menu();
    RZEICH(int16_t{0});
    EXPECT_EQ(KENNSU(int16_t{601}), 3);
    EXPECT_EQ(label(601), "*Rasterbilder ");  // shown by default: marked
    EXPECT_EQ(KENNSU(int16_t{602}), 0);
    RZEICH(int16_t{0});  // never twice
    EXPECT_EQ(KENNSU(int16_t{602}), 0);

    program("PELTAR  ");
    int16_t word = 1;
    ASSERT_EQ(RAL_PFLA(int16_t{1}, word), 0);
    menu();
    RZEICH(int16_t{0});
    EXPECT_EQ(KENNSU(int16_t{602}), 4);
    EXPECT_EQ(label(602)[0], '*');
    RZEICH(int16_t{602});
    EXPECT_EQ(label(602)[0], ' ');
    ASSERT_EQ(RAL_PFLA(int16_t{0}, word), 0);
    EXPECT_EQ(word, 0);

    // Switching rasters off opens no submenu (it would wait for input).
    RZEICH(int16_t{601});
    EXPECT_EQ(RAL_ZFLA(int16_t{0}, int16_t{0}), 0);
    EXPECT_EQ(label(601)[0], ' ');
    EXPECT_FALSE(cad_test::ran_out());
    // Switching them on runs the submenu until "zurück".
    choose(
        "zur\x81"
        "ck");
    RZEICH(int16_t{601});
    EXPECT_EQ(RAL_ZFLA(int16_t{0}, int16_t{0}), 1);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
}

// The submenu's level refused (the object registry is full): the drawing
// menu stays as it was, its level, items and help id, and is not taken
// back; rasters are switched on, only their submenu is not shown.
TEST_F(ImgSiteBlocks, RefusedSubmenuLevelLeavesTheDrawingMenu) {
    ASSERT_GE(submenu_ready(), 0);
    menu();
    char back[14] = {'z', 'u', 'r', '\x81', 'c', 'k'};
    int16_t code = 9999;
    CAM_ZEILE(int16_t{0}, int16_t{3}, code, back, 14);
    RZEICH(int16_t{0});
    CMENUF();
    const PozHandler probe = [](const int16_t& message, void*, void*, void*) -> int32_t {
        return message == 5 ? 12 : 0;
    };
    std::vector<int16_t> filling;
    for (int16_t h = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0}); h > 0;
         h = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0}))
        filling.push_back(h);
    ASSERT_FALSE(filling.empty());
    const int16_t level = cad::menu_level(), count = CAM_INDX(int16_t{11}, int16_t{0});
    const int16_t help = IHILFE(int16_t{0});
    IHILFE(help);
    // Should the submenu wait on the drawing menu's level, this leaves it there.
    choose(
        "zur\x81"
        "ck");
    RZEICH(int16_t{601});
    EXPECT_EQ(steps().size(), 1u) << "no menu waited for input";
    EXPECT_EQ(cad::menu_level(), level) << "the drawing menu's level stays";
    EXPECT_EQ(CAM_INDX(int16_t{11}, int16_t{0}), count);
    EXPECT_EQ(label(401).substr(0, 8), "Flaechen");
    EXPECT_EQ(label(601), "*Rasterbilder ");
    std::string rows;
    for (int r = 0; r < 6; ++r) rows += row_text(menu_window(), r) + "|";
    EXPECT_NE(rows.find("*Rasterbilder"), std::string::npos) << rows;
    EXPECT_EQ(RAL_ZFLA(int16_t{0}, int16_t{0}), 1);
    const int16_t now = IHILFE(int16_t{0});
    IHILFE(now);
    EXPECT_EQ(now, help);
    steps().clear();
    for (const int16_t h : filling) POZ_LOE(h);
}

// The CAD screen without a menu window (a start that could not make it, or
// a mode that has none): no item of the submenu can be shown or chosen and
// Esc finds no "zurück" on a last row, so the submenu ends at once, as a
// refused level does, and waits for no input it could never leave.
TEST_F(ImgSiteBlocks, WithoutTheMenuWindowTheSubmenuEndsAtOnce) {
    CAD_END(int16_t{0});
    start(5);
    ASSERT_EQ(CADINFO(int16_t{2}), 0);
    ASSERT_NE(CADINFO(int16_t{0}), 0);
    ASSERT_GE(submenu_ready(), 0);
    menu();
    RZEICH(int16_t{0});
    const int16_t level = cad::menu_level(), count = CAM_INDX(int16_t{11}, int16_t{0});
    const int16_t help = IHILFE(int16_t{0});
    IHILFE(help);
    steps().push_back(key(27));
    RZEICH(int16_t{601});
    EXPECT_EQ(steps().size(), 1u) << "the submenu waited for input";
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(cad::menu_level(), level);
    EXPECT_EQ(CAM_INDX(int16_t{11}, int16_t{0}), count);
    EXPECT_EQ(RAL_ZFLA(int16_t{0}, int16_t{0}), 1);
    const int16_t now = IHILFE(int16_t{0});
    IHILFE(now);
    EXPECT_EQ(now, help);
    steps().clear();
}

// A menu item chosen while blocks are picked ends the picking and runs at
// once; "zurück" then leaves with one click.
TEST_F(ImgSiteBlocks, PickingEndsOnTheChosenItemWhichRuns) {
    const int32_t h = submenu_ready();
    ASSERT_GE(h, 0);
    choose(" ein/aus");
    click_at(4.f, 28.f);  // block (0, 0)
    click_at(12.f, 4.f);  // block (3, 1)
    choose(" umkehren");
    choose(
        "zur\x81"
        "ck");
    RZEICH(int16_t{601});
    EXPECT_EQ(hidden_blocks(h), "01 02 03 10 11 12 13 20 21 22 23 30 32 33 ");
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
}

// A view section during polygon input keeps the points: the polygon goes on
// with the same item and closes by "schließen".
TEST_F(ImgSiteBlocks, PolygonGoesOnAfterAViewSection) {
    const int32_t h = submenu_ready();
    ASSERT_GE(h, 0);
    choose(" im Polyg. aus");
    click_at(1.f, 31.f);
    click_at(30.f, 31.f);
    choose("Ausschnitt");
    choose(
        "zur\x81"
        "ck");  // of the view section
    choose(" im Polyg. aus");
    click_at(1.f, 20.f);
    choose(
        "schlie\xe1"
        "en");
    choose(
        "zur\x81"
        "ck");
    RZEICH(int16_t{601});
    EXPECT_EQ(hidden_blocks(h), "00 01 02 ");
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
}

// "alle ein" asks with the raster submenu greyed in its place; "Nein"
// changes nothing.
TEST_F(ImgSiteBlocks, AllOnAsksWithTheSubmenuGreyed) {
    const int32_t h = submenu_ready();
    ASSERT_GE(h, 0);
    ASSERT_EQ(R_SetVisible(h, 1, 1, 0), 1);
    choose(" alle ein");
    std::string shown;
    uint16_t colour = 0;
    cad_test::Step no = key(27);
    no.check = [&] {
        const int16_t w = menu_window();
        for (int r = 0; r < 40; ++r) {
            const std::string row = row_text(w, r);
            shown += row + "\n";
            if (row.find(" alle ein") != std::string::npos) colour = attribute(w, r, 2);
        }
    };
    steps().push_back(no);
    choose(
        "zur\x81"
        "ck");
    RZEICH(int16_t{601});
    EXPECT_EQ(colour, static_cast<uint16_t>(BFARBE(int16_t{22}))) << shown;
    EXPECT_EQ(hidden_blocks(h), "11 ");
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
}

TEST_F(ImgSiteBlocks, BlockCommandsOnTrueColour) {
    blocks_raster();
    EXPECT_EQ(RAL_BLAL(int16_t{3}), -1);  // no raster under edit
    set_list({"T.RAL"});
    ASSERT_GE(GET_HAND("T.RAL"), 0);
    const int32_t h = GET_HAND("T.RAL");
    ASSERT_EQ(RAL_BLAL(int16_t{3}), 0);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(R_isVisible(h, r, c), (r + c) % 3 == 0 ? 0 : 1) << r << " " << c;
    ASSERT_EQ(RAL_BLAL(int16_t{2}), 0);
    EXPECT_EQ(R_isVisible(h, 0, 0), 1);
    EXPECT_EQ(R_isVisible(h, 0, 1), 0);
    ASSERT_EQ(RAL_BLAL(int16_t{1}), 0);
    // A polygon about the centres of blocks (1, 1) and (1, 2) hides them.
    const float xs[4] = {10, 22, 22, 10}, ys[4] = {18, 18, 22, 22};
    ASSERT_EQ(RAL_BPOL(int16_t{0}, int16_t{4}, xs, ys), 0);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(R_isVisible(h, r, c), r == 1 && (c == 1 || c == 2) ? 0 : 1);
    // A point toggles its block; off the raster is -1.
    ASSERT_EQ(RAL_BLUM(29.0f, 1.0f), 0);
    EXPECT_EQ(R_isVisible(h, 3, 3), 0);
    EXPECT_EQ(RAL_BLUM(40.0f, 1.0f), -1);
    EXPECT_EQ(RAL_GRID(), 0);
}

TEST_F(ImgSiteBlocks, ReadOnlyRasterRefusesBlockCommands) {
    blocks_raster();
    std::filesystem::permissions("T.RAL", std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    set_list({"T.RAL"});
    ASSERT_GE(GET_HAND("T.RAL"), 0);
    EXPECT_EQ(RAL_BLAL(int16_t{0}), -1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], (std::pair<int16_t, std::string>{9228, "T.RAL"}));
    std::filesystem::permissions("T.RAL", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// The box the user sees names the file: its rows read while it waits for
// the answer.
TEST_F(ImgSiteBlocks, ReadOnlyMessageBoxNamesTheFile) {
    blocks_raster();
    std::filesystem::permissions("T.RAL", std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    set_list({"T.RAL"});
    ASSERT_GE(GET_HAND("T.RAL"), 0);
    imgsite::set_message_hook(nullptr);
    std::string shown;
    cad_test::Step enter = key(13);
    enter.check = [&] {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        for (int16_t r = 0; r < w.bottom - w.top - 2; ++r) shown += screen::window_row(w.number, r) + "\n";
    };
    steps().push_back(enter);
    EXPECT_EQ(RAL_BLAL(int16_t{0}), -1);
    EXPECT_NE(shown.find("Datei T.RAL ist schreibgesch"), std::string::npos) << shown;
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    std::filesystem::permissions("T.RAL", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// A polygon of 100 points takes no further point, not even one on its
// first point (9239 again); "schließen" still closes it.
TEST_F(ImgSiteBlocks, AFullPolygonRefusesEveryPointAndClosesByItsItem) {
    CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    const int16_t group = POLY_NEU();
    int16_t code = 0, state = -1;
    for (int i = 0; i < 101; ++i) {
        click(0.1 + (i % 10) * 0.08, 0.1 + (i / 10) * 0.07);
        POLY_KON(code, state);
        ASSERT_EQ(state, 0) << i << " code " << code;
    }
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].first, 9239);
    click(0.1005, 0.1005);
    POLY_KON(code, state);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1].first, 9239);
    choose(
        "schlie\xe1"
        "en");
    POLY_KON(code, state);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(messages_.size(), 2u);
    // A point back on the first one closes a new polygon too.
    POLY_LOS(group);
    POLY_NEU();
    for (const auto& p : std::vector<std::pair<double, double>>{{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}, {0.201, 0.201}}) {
        click(p.first, p.second);
        POLY_KON(code, state);
    }
    EXPECT_EQ(state, 2);
    EXPECT_FALSE(cad_test::ran_out());
}

// The polygon's group draws in its own colours; leaving it gives the caller
// back its construction colours and group.
TEST_F(ImgSiteBlocks, APolygonGivesBackTheCallersConstructionColours) {
    CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    int16_t c1 = 3, c2 = -5;  // an exclusive-or colour too
    KON_FARBEN(int16_t{1}, c1, c2);
    const int16_t own = KON_GRUPP(int16_t{7});
    const int16_t group = POLY_NEU();
    int16_t now1 = 0, now2 = 0;
    KON_FARBEN(int16_t{0}, now1, now2);
    EXPECT_EQ(std::make_pair(now1, now2), std::make_pair(int16_t{6}, int16_t{49}));
    POLY_LOS(group);
    KON_FARBEN(int16_t{0}, now1, now2);
    EXPECT_EQ(std::make_pair(now1, now2), std::make_pair(int16_t{3}, int16_t{-5}));
    EXPECT_EQ(KON_GRUPP(own), 7);
}

// The submenu's polygon input with each of its allocations refused in
// turn: the routine answers the refusal itself (the export guard never
// sees it), says so, and leaves the drawing menu's level, the help id, the
// construction list and the screen's windows as they were.
TEST_F(ImgSiteBlocks, ARefusalInTheSubmenuEndsItAndLeavesNothing) {
    // The menu item whose label holds `label`, clicked when the input waits;
    // a refusal in another library may have left another menu up: then nothing.
    const auto choose_if_there = [](const std::string& label) {
        cad_test::Step find{-1, -1, 0};
        find.check = [label] {
            const int16_t w = menu_window();
            const std::vector<int16_t> p = place(w);
            for (int r = 0; r < 40; ++r) {
                if (row_text(w, r).find(label) == std::string::npos) continue;
                steps().push_front(at(p[0] + r, p[1] + 2, 901));
                steps().push_front(at(p[0] + r, p[1] + 2, 0));
                return;
            }
        };
        steps().push_back(find);
    };
    const int32_t h = submenu_ready();
    ASSERT_GE(h, 0);
    menu();
    char back[14] = {'z', 'u', 'r', '\x81', 'c', 'k'};
    int16_t code = 9999;
    CAM_ZEILE(int16_t{0}, int16_t{3}, code, back, 14);
    RZEICH(int16_t{0});
    CMENUF();
    const int16_t level = cad::menu_level(), windows = screen::window_count();
    const int16_t help = IHILFE(int16_t{0});
    IHILFE(help);
    uint8_t head[14] = {};
    int16_t n = 0;
    const int16_t elements = KON_LES(int16_t{4}, n, head);
    bool said = false;
    plat_test::allocation_walk(
        [&] {
            steps().clear();
            messages_.clear();
            RAL_ZFLA(int16_t{1}, int16_t{0});
            choose_if_there(" im Polyg. aus");
            click_at(1.f, 31.f);
            click_at(30.f, 31.f);
            click_at(1.f, 20.f);
            choose_if_there(
                "schlie\xe1"
                "en");
            choose_if_there(
                "zur\x81"
                "ck");
        },
        [&] {
            RZEICH(int16_t{601});
            return int64_t{0};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            // Routines of other libraries may answer a refusal by their own
            // guards; this one's must not reach its guard.
            if (step.guarded != 0) {
                EXPECT_STRNE(velk::guard_last_routine(), "RZEICH") << "the export guard caught it";
            }
            EXPECT_EQ(cad::menu_level(), level);
            EXPECT_EQ(screen::window_count(), windows);
            const int16_t now = IHILFE(int16_t{0});
            IHILFE(now);
            EXPECT_EQ(now, help);
            int16_t m = 0;
            EXPECT_EQ(KON_LES(int16_t{4}, m, head), elements) << "the polygon's points are gone";
            const bool told = !messages_.empty() && messages_.back().first == 24001;
            said = said || told;
            if (!step.refused) {
                EXPECT_FALSE(told);
            }
            if (told) {
                EXPECT_EQ(messages_.size(), 1u);
            }
        },
        2000, 1);
    EXPECT_TRUE(said) << "some refusal reached the submenu's own allocations";
    steps().clear();
}

}  // namespace
