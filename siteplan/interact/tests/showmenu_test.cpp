// The show menu: what can be shown, the menu's end, the show loop of trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "block/heap.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "interact_fixture.h"
#include "platform/display.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/codes.h"
#include "sitelib/colours.h"
#include "sitelib/showmenu.h"
#include "velk/le.h"

namespace {

using interact_test::folder_bytes;

// An extension of the menu that takes the tree show for itself: it answers
// 9 with code 0, so the menu waits for the next choice.
std::vector<int16_t>& taken() {
    static std::vector<int16_t> t;
    return t;
}
#pragma pack(push, 1)
struct Extension {
    screen::PozHeader header;
    char name[8];
};
#pragma pack(pop)
int32_t extension(const int16_t& message, void* record, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Extension);
    if (message == 0 && record != nullptr) std::memcpy(static_cast<Extension*>(record)->name, "MEN_ERW", 8);
    if (message != 1001 || b == nullptr) return 0;
    int16_t& code = *static_cast<int16_t*>(b);
    if (code != 104) return 0;
    taken().push_back(code);
    code = 0;
    return 9;
}

// An extension that turns "Baum" into the show of data type 3, which has
// no designation, and lets the menu run it.
int32_t type_three(const int16_t& message, void* record, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Extension);
    if (message == 0 && record != nullptr) std::memcpy(static_cast<Extension*>(record)->name, "MEN_ERW", 8);
    if (message != 1001 || b == nullptr) return 0;
    int16_t& code = *static_cast<int16_t*>(b);
    if (code == 104) code = 103;
    return 0;
}

class ShowMenu : public interact_test::SitePlanScreen {
  protected:
    static std::vector<std::string> rows(int16_t window) {
        std::vector<std::string> out;
        for (int16_t r = 0; r < 4; ++r) out.push_back(screen::window_row(window, r));
        return out;
    }
};

// Points need a point drawing flag; other types their display bit, or the
// active type on the active layer with a record in its open file.
TEST_F(ShowMenu, WhatCanBeShown) {
    struct Case {
        int16_t flags, shown, active_type, active_layer;
        bool tree_in_file;
        int16_t type, expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, 0, -1}, {1, 0, 0, 0, false, 0, 0},      {2, 0, 0, 0, false, 0, 0},
        {0, 0, 0, 0, false, 1, -1}, {0, 1 << 4, 0, 0, false, 4, 0}, {0, 1 << 6, 0, 0, false, 4, -1},
        {0, 0, 4, 2, true, 4, 0},   {0, 0, 4, 5, false, 4, -1},     {0, 0, 4, 0, true, 4, -1},
        {0, 0, 6, 2, true, 4, -1},  {0, 0, 4, 7, false, 4, -1},     {0, 0, 0, 0, false, 20, 0},
        {0, 0, 0, 0, false, -1, 0},
    };
    tree(2, 10.0, 10.0);
    ASSERT_GT(file(4, 5), 0);  // open and empty; layer 7 has no file
    for (const Case& c : cases) {
        int16_t f = c.flags, s = c.shown, t = c.active_type, l = c.active_layer;
        LAG_GFLAG(int16_t{2}, f);
        LAG_DFLAG(int16_t{2}, s);
        LAG_IDART(int16_t{2}, t);
        LAG_ISCHI(int16_t{2}, l);
        EXPECT_EQ(LP_DPRF(int16_t{0}, c.type), c.expected)
            << c.flags << " " << c.shown << " " << c.active_type << " " << c.type;
    }
}

// The measuring items pick points: without points drawn each tells so
// (2789) and the menu waits for the next choice.
TEST_F(ShowMenu, MeasuringWithoutPointsDrawnSaysSo) {
    int16_t none = 0;
    LAG_GFLAG(int16_t{2}, none);
    for (const int16_t item : {int16_t{10}, int16_t{11}, int16_t{12}}) {
        std::vector<std::string> box;
        cad_test::steps().push_back(choose(item));
        cad_test::Step enter = key(13);
        enter.check = [&box] { box = window_rows(6); };
        cad_test::steps().push_back(enter);
        cad_test::steps().push_back(choose(9999));
        int16_t status = 5;
        ZEIGEN_MEN(int16_t{0}, status);
        EXPECT_TRUE(cad_test::steps().empty()) << item;
        EXPECT_FALSE(cad_test::ran_out()) << item;
        EXPECT_TRUE(has(box, "Es sind keine Punkte gezeichnet!")) << item;
        cad_test::steps().clear();
    }
}

// Without points drawn the menu waits for a choice; "zurück" ends it.
TEST_F(ShowMenu, BackEndsTheMenu) {
    int16_t none = 0;
    LAG_GFLAG(int16_t{2}, none);
    cad_test::steps().push_back(choose(9999));
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
}

// "Baum": each pick shows the tree's layer in the message lines; a type
// not drawn gives its message and the menu waits; no file changes.
TEST_F(ShowMenu, TreesOneAfterTheOther) {
    double x = 0, y = 0, x2 = 0, y2 = 0;
    point_at(300, 200, x, y);
    point_at(400, 200, x2, y2);
    tree(3, x, y);
    const int16_t second = tree(3, x2, y2);
    show(0x0010, 3, 4, {3});
    std::vector<std::string> seen;
    cad_test::steps().push_back(choose(104));
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(click(400, 200));
    cad_test::Step look = key(0);
    look.check = [&seen] { seen = rows(BFENAKT(int16_t{0}, int16_t{0})); };
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(choose(113));  // no texts drawn
    cad_test::steps().push_back(key(13));      // the message
    cad_test::steps().push_back(choose(9999));
    const auto files = folder_bytes();
    EXPECT_FALSE(files.empty());
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_EQ(folder_bytes(), files);  // nothing written
    EXPECT_TRUE(has(seen, "Schicht")) << (seen.empty() ? "" : seen[0]);
    EXPECT_TRUE(has(seen, "Kode"));
    int16_t code = 0, s = 0;
    char designation[40];
    LP_DATKOD(int16_t{0}, int16_t{4}, int16_t{3}, second, code, designation, 40, s);
    EXPECT_EQ(s, 0);
    LP_DATKOD(int16_t{0}, int16_t{4}, int16_t{3}, int32_t{99}, code, designation, 40, s);
    EXPECT_EQ(s, -1);
}

// The Info key while a tree is shown opens the tree's mask; after the mask
// the loop waits for the next pick. No file changes.
TEST_F(ShowMenu, InfoKeyShowsTheMaskOfTheShownTree) {
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    tree(3, x, y);
    show(0x0010, 3, 4, {3});
    std::string mask;
    cad_test::steps().push_back(choose(104));
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(key(-10300));
    cad_test::Step look = key(27);
    look.check = [&mask] {
        const int16_t number = BFENAKT(int16_t{0}, int16_t{0});
        for (int16_t r = 0; r < 20; ++r) mask += screen::window_row(number, r) + "\n";
    };
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(choose(9999));
    const auto files = folder_bytes();
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_NE(mask.find("Bezugspunkt"), std::string::npos) << mask;
    EXPECT_EQ(folder_bytes(), files);
}

// The message lines show the code of each picked tree with the designation
// of the code table: a tree as written (flag word 1) and one marked (flag
// word 0) both show their code 12.
TEST_F(ShowMenu, TheMessageLinesShowTheTreesCode) {
    const std::string table = (std::filesystem::current_path() / "BAKODE.STB").string();
    const int16_t h = STB_NEU(int16_t{1}, table.c_str(), static_cast<int32_t>(table.size()), int16_t{42}, int16_t{1},
                              int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    for (const auto& [code, name] : {std::pair<int16_t, const char*>{1, "Ahorn"}, {12, "Linde"}}) {
        uint8_t entry[42];
        velk::put_le16(entry, static_cast<uint16_t>(code));
        velk::set_field(reinterpret_cast<char*>(entry + 2), 40, name);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(entry)), 0);
    }
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{4}), 0);
    double x = 0, y = 0, x2 = 0, y2 = 0;
    point_at(300, 200, x, y);
    point_at(400, 200, x2, y2);
    const auto linde = [](double at_x, double at_y) {
        sitelib::TreeRecord t{};
        BAUM_INI(t);
        t.code = 12;
        t.x = at_x, t.y = at_y;
        t.crown = 2.0f;
        int16_t record = 0;
        EXPECT_EQ(BAUM_SHR32(int16_t{0}, file(4, 3), record, int16_t{1}, t), 0);  // a new object's flags
        return record;
    };
    linde(x, y);
    int16_t toggle = 0x300;  // marked: bit 0 of the flag word toggled
    int32_t marked = linde(x2, y2);
    ASSERT_EQ(MDB_FLAG(toggle, file(4, 3), marked, int16_t{1}), 0);
    show(0x0010, 3, 4, {3});
    std::vector<std::string> first, second;
    cad_test::steps().push_back(choose(104));
    cad_test::steps().push_back(click(300, 200));
    cad_test::Step look = key(0);
    look.check = [&first] { first = rows(BFENAKT(int16_t{0}, int16_t{0})); };
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(click(400, 200));
    cad_test::Step look2 = key(0);
    look2.check = [&second] { second = rows(BFENAKT(int16_t{0}, int16_t{0})); };
    cad_test::steps().push_back(look2);
    cad_test::steps().push_back(choose(9999));
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    KTB_ZU(int16_t{1}, int16_t{4});
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    for (std::vector<std::string> seen : {first, second}) {
        for (std::string& r : seen) std::replace(r.begin(), r.end(), '_', ' ');  // the blanks of the places
        const auto code = std::find_if(seen.begin(), seen.end(), [](const std::string& r) { return has(r, "Kode"); });
        ASSERT_NE(code, seen.end());
        EXPECT_TRUE(has(*code, "Kode      12  Linde")) << *code;
    }
}

// A group shown, then "Gruppe" chosen again: the group stays shown, and the
// Info key opens its mask.
TEST_F(ShowMenu, TheGroupStaysShownWhenItsItemIsChosenAgain) {
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    sitelib::GroupRecord g{};
    OBJ_INI(g);
    g.code = 4;
    g.x = x, g.y = y;
    std::memcpy(g.text, "Gartenhaus", 10);
    int16_t record = 0;
    ASSERT_EQ(OBJ_SHR32(int16_t{0}, file(2, 3), record, int16_t{1}, g), 0);
    show(0x0004, 3, 2, {3});
    std::vector<std::string> lines, mask;
    cad_test::steps().push_back(choose(102));
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(choose(102));
    cad_test::Step look = key(-10300);
    look.check = [&lines] { lines = rows(BFENAKT(int16_t{0}, int16_t{0})); };
    cad_test::steps().push_back(look);
    cad_test::Step in_mask = key(27);
    in_mask.check = [&mask] { mask = window_rows(20); };
    cad_test::steps().push_back(in_mask);
    cad_test::steps().push_back(choose(9999));
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_TRUE(has(lines, "Schicht")) << (lines.empty() ? "" : lines[0]);
    EXPECT_TRUE(has(mask, "Gartenhaus")) << (mask.empty() ? "" : mask[0]);
}

// The pick of a line or an embankment needs its work areas from the heap:
// while the heap refuses them the pick answers -2 without taking input and
// the object stays as it was; with the heap back it takes the next input.
TEST_F(ShowMenu, APickWithoutItsWorkAreas) {
    show(0x0802, 3, 1, {3});
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    struct Limit {
        ~Limit() { block::set_heap_limit(0); }
    } limit;
    for (const int16_t type : {int16_t{1}, int16_t{11}}) {
        for (const bool refused : {true, false}) {
            block::set_heap_limit(refused ? 60000u : 0u);  // each work area is 64 KB
            cad_test::steps().clear();
            cad_test::steps().push_back(key(-6));  // a menu item instead of a pick
            int16_t t = type, layer = 3, code = 77, status = 5;
            int32_t record = 12;
            LP_DATSU(int16_t{0}, t, layer, record, code, status);
            EXPECT_EQ(status, refused ? -2 : 1) << type;
            EXPECT_EQ(code, refused ? 77 : 6) << type;
            EXPECT_EQ(cad_test::steps().size(), refused ? 1u : 0u) << type;
            EXPECT_EQ(t, type);
            EXPECT_EQ(layer, 3);
            EXPECT_EQ(record, 12);
        }
    }
}

// "Böschungen" while embankments are the active data type of the active
// layer but not drawn: the pick finds the nearer of two hatchings and shows
// its code. No file changes.
TEST_F(ShowMenu, EmbankmentsActiveButNotDrawn) {
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    // Each hatching with the definition it is made from.
    const auto hatching = [](double x1, double y1, double x2, double y2, int16_t code) {
        uint8_t list[8] = {};
        const sitelib::BufferDescriptor d{velk::to_addr(list), int16_t{8}, int16_t{8}};
        int16_t definition = 0;
        EXPECT_EQ(BDEF_SHR(int16_t{0}, file(11, 3), definition, d, code), 0);
        const sitelib::Stroke stroke{x1, y1, x2, y2};
        sitelib::HatchingHeader h{definition, code, 0, 0, 1};
        int16_t record = 0;
        EXPECT_EQ(BPOL_SHR_WC(int16_t{0}, file(111, 3), record, h, &stroke, code), 0);
    };
    hatching(x - 5, y + px(30), x + 5, y + px(30), 61);
    hatching(x - 5, y - px(10), x + 5, y - px(10), 62);
    show(0, 3, 11, {3});
    std::vector<std::string> seen;
    cad_test::steps().push_back(choose(111));
    cad_test::steps().push_back(click(300, 200));
    cad_test::Step look = key(0);
    look.check = [&seen] { seen = rows(BFENAKT(int16_t{0}, int16_t{0})); };
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(choose(9999));
    const auto files = folder_bytes();
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(folder_bytes(), files);
    EXPECT_TRUE(has(seen, "62")) << (seen.empty() ? "" : seen[0] + "|" + seen[1]);
    EXPECT_FALSE(has(seen, "61"));
}

// An extension answering 9 with code 0 makes the menu wait: the tree show
// (nothing drawn, which would give its message) never starts.
TEST_F(ShowMenu, ExtensionAnsweringNineMakesTheMenuWait) {
    taken().clear();
    int16_t none = 0;
    LAG_GFLAG(int16_t{2}, none);
    const PozHandler h = extension;
    const int16_t object = POZ_NEU(int16_t{0}, h, screen::kPozNamed, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    cad_test::steps().push_back(choose(104));
    cad_test::steps().push_back(choose(9999));
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(taken(), std::vector<int16_t>{104});
    POZ_LOE(object);
}

// A show code whose data type has no designation makes the menu wait for
// the next choice, instead of running that show again and again.
TEST_F(ShowMenu, AShowWithoutDesignationWaits) {
    int16_t none = 0, type3 = 1 << 3;
    LAG_GFLAG(int16_t{2}, none);
    LAG_DFLAG(int16_t{2}, type3);
    const PozHandler h = type_three;
    const int16_t object = POZ_NEU(int16_t{0}, h, screen::kPozNamed, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    int waits = 0;
    cad_test::steps().push_back(choose(104));
    cad_test::Step back = choose(9999);
    const auto choose_back = back.check;
    back.check = [&waits, choose_back] {
        ++waits;
        choose_back();
    };
    cad_test::steps().push_back(back);
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    POZ_LOE(object);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
}

// A type with nothing drawn gives its own message and the menu waits again.
TEST_F(ShowMenu, NothingDrawnGivesTheMessageOfTheType) {
    struct Case {
        int16_t code;
        const char* message;
    };
    const Case cases[] = {{101, "keine Linien"},  {102, "keine Gruppen"},       {104, "ume gezeichnet"},
                          {106, "keine Symbole"}, {111, "schungen gezeichnet"}, {113, "keine Texte"}};
    int16_t none = 0;
    LAG_GFLAG(int16_t{2}, none);
    LAG_DFLAG(int16_t{2}, none);
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        cad_test::steps().push_back(choose(c.code));
        cad_test::Step look = key(13);
        look.check = [&seen] {
            const int16_t w = BFENAKT(int16_t{0}, int16_t{0});
            for (int16_t r = 0; r < 6; ++r) seen.push_back(screen::window_row(w, r));
        };
        cad_test::steps().push_back(look);
        cad_test::steps().push_back(choose(9999));
        int16_t status = 5;
        ZEIGEN_MEN(int16_t{0}, status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(cad_test::steps().empty()) << c.code;
        EXPECT_FALSE(cad_test::ran_out()) << c.code;
        EXPECT_TRUE(has(seen, c.message)) << c.code << ": " << (seen.empty() ? "" : seen[0]);
        cad_test::steps().clear();
    }
}

// The colours drawn near a pixel of the screen (background left out).
std::set<uint8_t> colours_near(int sx, int sy) {
    const auto& b = plat::display_back_buffer();
    std::set<uint8_t> out;
    for (int y = sy - 2; y <= sy + 2; ++y)
        for (int x = sx - 2; x <= sx + 2; ++x)
            if (x >= 0 && y >= 0 && x < b.width && y < b.height && b.row(y)[x] != 0) out.insert(b.row(y)[x]);
    return out;
}

// "Linie" twice: the second line is highlighted, the first drawn again as
// it was; after a general code the picked line is highlighted once more.
TEST_F(ShowMenu, OnlyTheLastPickedLineIsHighlighted) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, x4 = 0, y4 = 0;
    point_at(280, 200, x1, y1);
    point_at(320, 200, x2, y2);
    point_at(280, 300, x3, y3);
    point_at(320, 300, x4, y4);
    line(3, {x1, y1, x2, y2});
    line(3, {x3, y3, x4, y4});
    show(0x0002, 3, 1, {3});
    std::set<uint8_t> first_lit, first_after, second_lit, relit;
    cad_test::steps().push_back(choose(101));
    cad_test::steps().push_back(click(300, 200));
    cad_test::Step look = key(0);
    look.check = [&] { first_lit = colours_near(300, 200); };
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(click(300, 300));
    cad_test::Step again = key(-10299);
    again.check = [&] {
        first_after = colours_near(300, 200);
        second_lit = colours_near(300, 300);
        // As a general function would: the screen there is drawn over.
        plat::Bitmap& b = plat::display_back_buffer();
        for (int y = 290; y <= 310; ++y)
            for (int x = 270; x <= 330; ++x) b.row(y)[x] = 0;
    };
    cad_test::steps().push_back(again);
    cad_test::Step after = choose(9999);
    const auto choose_back = after.check;
    after.check = [&, choose_back] {
        relit = colours_near(300, 300);
        choose_back();
    };
    cad_test::steps().push_back(after);
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    // The highlight: what the first line showed lit and not when drawn again.
    std::set<uint8_t> lit;
    std::set_difference(first_lit.begin(), first_lit.end(), first_after.begin(), first_after.end(),
                        std::inserter(lit, lit.end()));
    ASSERT_FALSE(lit.empty());
    EXPECT_FALSE(first_after.empty());
    auto has_all = [&lit](const std::set<uint8_t>& c) {
        return std::includes(c.begin(), c.end(), lit.begin(), lit.end());
    };
    EXPECT_TRUE(has_all(second_lit));
    EXPECT_TRUE(has_all(relit));
}

// Trees active on the active layer but not displayed, with that layer's
// tree file known but closed: nothing is drawn, so "Baum" gives its
// message and the menu waits; the file is not opened by the look.
TEST_F(ShowMenu, AnActiveTypeWhoseFileIsClosedIsNotShown) {
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    tree(2, x, y);
    ASSERT_EQ(MDVZU(int16_t{0}, file(4, 2)), 0);
    int16_t l = 2;
    ASSERT_EQ(MDVERW(int16_t{10}, int16_t{4}, l, uint8_t{0}), 0);
    show(0, 2, 4, {2});
    std::vector<std::string> seen;
    cad_test::steps().push_back(choose(104));
    cad_test::Step look = key(13);
    look.check = [&seen] { seen = window_rows(6); };
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(choose(9999));
    const auto files = folder_bytes();
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_TRUE(has(seen, "ume gezeichnet")) << ::testing::PrintToString(seen);
    l = 2;
    EXPECT_EQ(MDVERW(int16_t{10}, int16_t{4}, l, uint8_t{0}), 0);  // still closed
    EXPECT_EQ(folder_bytes(), files);
}

// The pixels of a box around a place, without the background.
std::set<uint8_t> colours_around(int sx, int sy, int half) {
    const auto& b = plat::display_back_buffer();
    std::set<uint8_t> out;
    for (int y = sy - half; y <= sy + half; ++y)
        for (int x = sx - half; x <= sx + half; ++x)
            if (x >= 0 && y >= 0 && x < b.width && y < b.height && b.row(y)[x] != 0) out.insert(b.row(y)[x]);
    return out;
}

// A tree or text of a drawn layer that is not the active one, shown and
// then left for the next pick, is drawn back in the colour of other
// layers' objects, not in that of the active layer; the active layer's
// own object goes back to the active colour. No file changes.
TEST_F(ShowMenu, AnObjectOfAnotherLayerGoesBackToItsOwnColour) {
    struct Case {
        int16_t type, item, bit;
    };
    for (const Case& c : {Case{4, 104, 0x0010}, Case{13, 113, 0x2000}}) {
        double x = 0, y = 0, x2 = 0, y2 = 0;
        point_at(200, 200, x, y);
        point_at(450, 200, x2, y2);
        if (c.type == 4) {
            tree(2, x, y);
            tree(3, x2, y2);
        } else {  // the pick lies inside the text's box
            text(2, x - 5.0, y - 0.5, 0, "Passiv");
            text(3, x2 - 5.0, y2 - 0.5, 0, "Aktiv");
        }
        show(c.bit, 3, c.type, {2, 3});
        // How the two colours reach the screen.
        double ax = 0, ay = 0, bx = 0, by = 0;
        point_at(290, 400, ax, ay);
        point_at(310, 400, bx, by);
        GRATTR(int16_t{-1}, int16_t{-1}, sitelib::kColourNormal);
        LGR_LINIE(ax, ay, bx, by);
        const std::set<uint8_t> normal = colours_around(300, 400, 1);
        point_at(290, 450, ax, ay);
        point_at(310, 450, bx, by);
        GRATTR(int16_t{-1}, int16_t{-1}, sitelib::kColourActive);
        LGR_LINIE(ax, ay, bx, by);
        const std::set<uint8_t> active = colours_around(300, 450, 1);
        ASSERT_EQ(normal.size(), 1u);
        ASSERT_EQ(active.size(), 1u);
        ASSERT_NE(normal, active);

        std::set<uint8_t> lit, passive_back, active_back;
        cad_test::steps().push_back(choose(c.item));
        cad_test::steps().push_back(click(200, 200));
        cad_test::Step look = key(0);
        look.check = [&] { lit = colours_around(200, 200, 40); };
        cad_test::steps().push_back(look);
        cad_test::steps().push_back(click(450, 200));
        cad_test::steps().push_back(click(200, 200));
        cad_test::Step after = key(0);
        after.check = [&] { active_back = colours_around(450, 200, 40); };
        cad_test::steps().push_back(after);
        cad_test::steps().push_back(click(450, 200));
        cad_test::Step last = choose(9999);
        const auto choose_back = last.check;
        last.check = [&, choose_back] {
            passive_back = colours_around(200, 200, 40);
            choose_back();
        };
        cad_test::steps().push_back(last);
        const auto files = folder_bytes();
        int16_t status = 5;
        ZEIGEN_MEN(int16_t{0}, status);
        EXPECT_EQ(status, 0) << c.type;
        EXPECT_TRUE(cad_test::steps().empty()) << c.type;
        EXPECT_FALSE(cad_test::ran_out()) << c.type;
        EXPECT_EQ(folder_bytes(), files) << c.type;
        EXPECT_FALSE(lit.empty()) << c.type;
        EXPECT_NE(lit, normal) << c.type;  // highlighted while shown
        // The other's colour is gone from each (a pointer or marker may
        // stand there too).
        EXPECT_TRUE(passive_back.count(*normal.begin()) == 1 && passive_back.count(*active.begin()) == 0)
            << c.type << " " << ::testing::PrintToString(passive_back);
        EXPECT_TRUE(active_back.count(*active.begin()) == 1 && active_back.count(*normal.begin()) == 0)
            << c.type << " " << ::testing::PrintToString(active_back);
        EXPECT_EQ(lit.count(*normal.begin()) + lit.count(*active.begin()), 0u) << ::testing::PrintToString(lit);
        cad_test::steps().clear();
        sitelib::store_reset();
        plat::Bitmap& b = plat::display_back_buffer();
        for (int row = 0; row < b.height; ++row)
            for (int col = 0; col < b.width; ++col) b.row(row)[col] = 0;
    }
}

// The point show when its information window cannot be opened (the window
// stack is full at the first pick): no guard is left on another window,
// and the next pick, with room again, opens the window and shows its point.
TEST_F(ShowMenu, APointShownWhenItsWindowCouldNotOpenFirst) {
    forget_points();
    ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    mark_point(point_under("P1", 300, 200, 7));
    mark_point(point_under("P2", 400, 240, 7));
    int16_t drawn = 3;  // points drawn: the marked show starts at once
    LAG_GFLAG(int16_t{2}, drawn);
    const auto guard = [] { return POZ_HAND(int16_t{0}, "LP_IFEN", 7, int16_t{0}); };
    std::vector<int16_t> filler;
    const auto fill_stack = [&filler] {
        const WindowHandler h = nullptr;
        for (int i = 0; i < screen::kMaxWindows; ++i) {
            const int16_t w = BFENAUF(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{2}, int16_t{2}, int16_t{0},
                                      int16_t{0}, h, velk::addr32_t{0});
            if (w <= 0) break;
            filler.push_back(w);
        }
    };
    const auto free_stack = [&filler] {
        for (auto it = filler.rbegin(); it != filler.rend(); ++it) BFENZU(int16_t{0}, *it);
        filler.clear();
    };
    int32_t guard_after_refusal = 0, guard_when_shown = 0;
    std::vector<std::string> shown;
    cad_test::steps().push_back(cad_test::Step{300, 200, int16_t{901}, fill_stack});
    cad_test::steps().push_back(cad_test::Step{400, 240, int16_t{901}, [&] {
                                                   guard_after_refusal = guard();
                                                   free_stack();
                                               }});
    cad_test::Step look = choose(9999);
    const std::function<void()> then = look.check;
    look.check = [&, then] {
        guard_when_shown = guard();
        for (int16_t r = 0; r < BF_INFO(int16_t{101}); ++r) {
            std::string row;
            for (int16_t c = 0; c < BF_INFO(int16_t{102}); ++c) {
                uint8_t ch = ' ';
                uint16_t attribute = 0;
                row += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
            }
            shown.push_back(row);
        }
        then();
    };
    cad_test::steps().push_back(look);  // "zurück" ends the show and the menu
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    free_stack();
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_LE(guard_after_refusal, 0) << "no window, no guard";
    EXPECT_GT(guard_when_shown, 0);
    EXPECT_TRUE(has(shown, "Punktnummer      P2")) << ::testing::PrintToString(shown);
    EXPECT_LE(guard(), 0);  // gone with its window
    forget_points();
}

}  // namespace
