// The raster choice tables driven by keys: display numbers, the active
// raster, and the marked rasters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "alnbase/kondis.h"
#include "alloc_walk.h"
#include "iofail_walk.h"
#include "gfxkit/gfxkit.h"
#include "imgsite_fixture.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "velk/guard.h"
#include "velk/help.h"
#include "velk/le.h"

namespace {

using namespace imgsite_test;

constexpr int16_t kOk = 30001, kThird = 30003, kCancel = 30004;

class ImgSiteDialogs : public ImgSiteTest {
  protected:
    static void press(std::initializer_list<int16_t> keys) {
        for (int16_t k : keys) cad_test::steps().push_back(key(k));
    }
    static void down(int n) {
        for (int i = 0; i < n; ++i) cad_test::steps().push_back(key(screen::kKeyDown));
    }
    static std::string active() {
        char name[kImgNameSize] = {};
        RAL_AKTI(int16_t{0}, name);
        return name;
    }
    // The rows of the window on top, read when the input waits for `k`.
    static void read_top(int16_t k, std::string& into) {
        cad_test::Step s = key(k);
        s.check = [&into] {
            const WindowRecord& w = *screen::window_at(screen::window_count());
            for (int16_t r = 0; r < w.bottom - w.top - 2; ++r) into += screen::window_row(w.number, r) + "\n";
        };
        cad_test::steps().push_back(s);
    }
    // A screen row as the user sees it.
    static std::string screen_row(int16_t r) {
        std::string row;
        for (int16_t c = 0; c < 100; ++c) {
            uint8_t ch = ' ';
            uint16_t attribute = 0;
            row += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
        }
        return row;
    }
    // A mouse click on the screen where `text` stands (a row, a button),
    // found when the input waits.
    static void click_on(const std::string& text) {
        cad_test::Step find{-1, -1, 0};
        find.check = [text] {
            for (int16_t r = 0; r < 40; ++r) {
                const std::string row = screen_row(r);
                const size_t at = row.find(text);
                if (at == std::string::npos) continue;
                cad_test::steps().push_front(ImgSiteDialogs::at(r, static_cast<int>(at), 901));
                cad_test::steps().push_front(ImgSiteDialogs::at(r, static_cast<int>(at), 0));
                return;
            }
            ADD_FAILURE() << "no row " << text;
        };
        cad_test::steps().push_back(find);
    }
    void three() {
        for (const char* n : {"a.ral", "b.ral", "c.ral"}) make(n, 'I', 8, 4, 4, 0, 4);
        set_list({"a.ral", "b.ral", "c.ral"});
    }
};

TEST_F(ImgSiteDialogs, EmptyProjectShowsNothingAndOkChangesNothing) {
    press({kOk});
    RAL_WAHL(int16_t{0});
    press({kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(active(), "");
    EXPECT_TRUE(list().empty());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ImgSiteDialogs, DisplayNumbersToggleAndRenumber) {
    three();
    // Removing number 2 of 3 moves 3 down to 2; adding it again puts it last.
    down(1);
    press({screen::kKeyEnter, kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(list(), (std::vector<std::string>{"a.ral", "c.ral"}));
    down(1);
    press({screen::kKeyEnter, kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(list(), (std::vector<std::string>{"a.ral", "c.ral", "b.ral"}));
    // Delete only removes, Insert only adds; the cursor moves on after each.
    press({screen::kKeyDelete, screen::kKeyDelete, screen::kKeyUp, screen::kKeyUp, screen::kKeyInsert, kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(list(), (std::vector<std::string>{"c.ral", "a.ral"}));
    // "alle aus" then cancel keeps the list; then OK empties it.
    press({kThird, kCancel});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(list().size(), 2u);  // unchanged
    press({kThird, kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_TRUE(list().empty());
}

// In the list for the display a click on a row takes it in or out; in the
// other list it only moves there.
TEST_F(ImgSiteDialogs, ClickOnARowTogglesItInTheDisplayList) {
    for (const char* n : {"a.ral", "b.ral", "c.ral"}) make(n, 'I', 8, 4, 4, 0, 4);
    click_on("B        RAL");
    click_on("C        RAL");
    click_on("B        RAL");
    press({kOk});
    RAL_WAHL(int16_t{1});
    EXPECT_EQ(list(), (std::vector<std::string>{"c.ral"}));
    click_on("B        RAL");
    press({kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(list(), (std::vector<std::string>{"c.ral"}));
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
}

// The list for the display has no column "Aktiv"; in both lists the button
// "Hilfe" and F1 show the list's own page.
TEST_F(ImgSiteDialogs, EachListShowsItsColumnsAndItsHelpPage) {
    three();
    struct Case {
        int16_t mode;
        bool active_column;
        const char* page;
    };
    for (const Case& c : {Case{1, false, "Anzeige der Rasterbilder"}, Case{0, true, "Aktives Rasterbild"}}) {
        std::string headings, button, f1;
        cad_test::Step look{-1, -1, 0};
        look.check = [&headings] {
            for (int16_t r = 0; r < 40; ++r)
                if (screen_row(r).find("Rasterbild ") != std::string::npos) headings = screen_row(r);
        };
        cad_test::steps().push_back(look);
        click_on("Hilfe");
        read_top(screen::kKeyEscape, button);
        press({screen::kKeyHelp});
        read_top(screen::kKeyEscape, f1);
        click_on("Abbruch");
        RAL_WAHL(c.mode);
        EXPECT_EQ(headings.find("Aktiv") != std::string::npos, c.active_column) << headings;
        EXPECT_NE(headings.find("eingel."), std::string::npos) << headings;
        EXPECT_NE(button.find(c.page), std::string::npos) << c.mode << "\n" << button;
        EXPECT_NE(f1.find(c.page), std::string::npos) << c.mode << "\n" << f1;
        EXPECT_TRUE(cad_test::steps().empty());
    }
    EXPECT_EQ(list(), (std::vector<std::string>{"a.ral", "b.ral", "c.ral"}));
    EXPECT_FALSE(cad_test::ran_out());
}

// Each table's columns up to the date stand whole in its window (heading
// and an 8-character date); the mark column is reached by scrolling right.
TEST_F(ImgSiteDialogs, EveryTableShowsItsColumnsWholeAndTheMarkColumnSideways) {
    three();
    struct Case {
        int mode;  // 0, 1: the choice; 2: the marking
        const char* last_heading;
    };
    const std::regex date_whole("A        RAL.{42}.*\\d\\d\\.\\d\\d\\.\\d\\d");
    for (const Case& c : {Case{0, "eingel.am"}, Case{1, "eingel.am"}, Case{2, "Datum"}}) {
        std::string headings, row, scrolled;
        cad_test::Step look{-1, -1, 0};
        look.check = [&headings, &row] {
            for (int16_t r = 0; r < 40; ++r) {
                const std::string s = screen_row(r);
                if (s.find("Rasterbild ") != std::string::npos) headings = s;
                if (s.find("A        RAL") != std::string::npos) row = s;
            }
        };
        cad_test::steps().push_back(look);
        for (int i = 0; i < 8; ++i) press({screen::kKeyRight});
        cad_test::Step after{-1, -1, 0};
        after.check = [&scrolled] {
            for (int16_t r = 0; r < 40; ++r)
                if (screen_row(r).find("Bezeichnung") != std::string::npos) scrolled = screen_row(r);
        };
        cad_test::steps().push_back(after);
        press({screen::kKeyEscape});
        if (c.mode < 2) {
            RAL_WAHL(static_cast<int16_t>(c.mode));
        } else {
            std::vector<char> names(size_t{kImgListMax} * kImgNameSize, 'x');
            int16_t count = -1;
            RAL_MARK(int16_t{0}, count, names.data());
            EXPECT_EQ(count, 0);
        }
        EXPECT_NE(headings.find(c.last_heading), std::string::npos) << c.mode << "\n" << headings;
        EXPECT_TRUE(std::regex_search(row, date_whole)) << c.mode << "\n" << row;
        EXPECT_NE(scrolled.find("Mark"), std::string::npos) << c.mode << "\n" << scrolled;
        EXPECT_TRUE(cad_test::steps().empty());
    }
    EXPECT_EQ(list(), (std::vector<std::string>{"a.ral", "b.ral", "c.ral"}));
    EXPECT_EQ(active(), "");
    EXPECT_FALSE(cad_test::ran_out());
}

TEST_F(ImgSiteDialogs, ListNeverGrowsPast100) {
    std::vector<std::string> names;
    for (int i = 0; i <= kImgListMax; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "r%03d.ral", i);
        std::ofstream(n) << "x";
        names.emplace_back(n);
    }
    set_list(std::vector<std::string>(names.begin(), names.begin() + kImgListMax));
    down(kImgListMax);
    press({screen::kKeyEnter, kOk});
    RAL_WAHL(int16_t{2});
    const std::vector<std::string> l = list();
    ASSERT_EQ(l.size(), size_t{kImgListMax});
    EXPECT_EQ(l.back(), names[kImgListMax - 1]);
}

TEST_F(ImgSiteDialogs, ActiveRasterChoiceRefusesReadOnlyFiles) {
    three();
    ASSERT_EQ(plat::file_set_attributes("b.ral", plat::kAttrReadOnly), 0);
    down(1);
    press({screen::kKeyEnter});
    RAL_WAHL(int16_t{0});
    EXPECT_EQ(active(), "");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], (std::pair<int16_t, std::string>{9228, "b.ral"}));
    down(2);
    press({kOk});
    RAL_WAHL(int16_t{0});
    EXPECT_EQ(active(), "c.ral");
    // The cursor starts on the active raster; "kein akt.Bild" clears it.
    press({kThird});
    RAL_WAHL(int16_t{0});
    EXPECT_EQ(active(), "");
    (void)plat::file_set_attributes("b.ral", plat::kAttrNormal);
}

// Mend: two files of one key show one row; every row below it still stands
// for its own file, and the second file keeps its place in the list.
TEST_F(ImgSiteDialogs, FilesSharingAKeyDoNotShiftTheRows) {
    for (const char* n : {"Lageplan_2023.RAL", "Lageplan_2024.RAL", "Z.RAL"}) make(n, 'I', 8, 4, 4, 0, 4);
    set_list({"Lageplan_2024.RAL"});
    down(1);
    press({screen::kKeyEnter});
    RAL_WAHL(int16_t{0});
    EXPECT_EQ(active(), "Z.RAL");
    down(1);
    press({screen::kKeyEnter, kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(list(), (std::vector<std::string>{"Lageplan_2024.RAL", "Z.RAL"}));
}

TEST_F(ImgSiteDialogs, MarkedRastersComeBackInTableOrder) {
    three();
    std::vector<char> names(size_t{kImgListMax} * kImgNameSize, 'x');
    int16_t count = -1;
    // A click on the current row marks it (and moves on); another row is
    // made current by the first click.
    click_on("A        RAL");
    click_on("C        RAL");
    click_on("C        RAL");
    click_on(" OK ");
    RAL_MARK(int16_t{0}, count, names.data());
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(&names[0], "a.ral");
    EXPECT_STREQ(&names[kImgNameSize], "c.ral");
    press({screen::kKeyInsert, screen::kKeyEscape});
    RAL_MARK(int16_t{0}, count, names.data());
    EXPECT_EQ(count, 0);
}

}  // namespace

namespace {

std::string screen_text() {
    std::string s;
    for (int16_t r = 0; r < 100; ++r) {
        for (int16_t c = 0; c < 200; ++c) {
            uint8_t ch = ' ';
            uint16_t attribute = 0;
            s += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
        }
        s += '\n';
    }
    return s;
}

class ImgSiteInfo : public ImgSiteTest {};

TEST_F(ImgSiteInfo, ShowsTheActiveRastersFacts) {
    RAL_INFO();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].first, 9218);
    make("two.ral", 'B', 1, 8, 4, 100, 50);
    activate("two.ral");
    std::string shown;
    cad_test::steps().push_back({-1, -1, screen::kKeyEscape, [&] { shown = screen_text(); }});
    RAL_INFO();
    for (const char* want : {"RASTER - Dateninfo", "two.ral", "zweifarbig", "8.000", "100.000", "1.00000", "Nein"})
        EXPECT_NE(shown.find(want), std::string::npos) << want << "\n" << shown;
    // The colours are colour fields at column 40 of the mask: the
    // foreground's components (palette entry 1), the background as the
    // palette colour nearest to entry 0.
    const auto row_of = [&shown](const std::string& label) {
        const size_t at = shown.find(" " + label);
        if (at == std::string::npos) return std::string();
        std::string row = shown.substr(at, shown.find('\n', at) - at);
        std::replace(row.begin(), row.end(), '_', ' ');  // a field's empty places
        return row;
    };
    const std::string fore = row_of("Vordergrundfarbe"), back = row_of("Hintergrund-/Transparentfarbe");
    ASSERT_GE(fore.size(), 53u) << shown;
    EXPECT_EQ(fore.substr(40, 3), "  1") << fore;
    EXPECT_EQ(fore.substr(45, 3), "254") << fore;
    EXPECT_EQ(fore.substr(50, 3), "  0") << fore;
    const int16_t nearest = GFXKIT_PALETTEINDEX(int16_t{0}, int16_t{255}, int16_t{0});
    ASSERT_GE(nearest, 0);
    char index[8];
    std::snprintf(index, sizeof index, "%3d", nearest);
    ASSERT_GE(back.size(), 43u) << shown;
    EXPECT_EQ(back.substr(40, 3), index) << back;
    EXPECT_EQ(shown.find("/254/"), std::string::npos) << "no colour as text";

    // Another type shows "keine" for the foreground.
    make("grey.ral", 'I', 8, 8, 4, 100, 50);
    activate("grey.ral");
    cad_test::steps().push_back({-1, -1, screen::kKeyEscape, [&] { shown = screen_text(); }});
    RAL_INFO();
    EXPECT_EQ(row_of("Vordergrundfarbe").substr(40, 5), "keine") << shown;
}

// OK and Abbruch stand on the mask's last row, inside its frame, and a
// click on either ends the mask.
TEST_F(ImgSiteInfo, ItsButtonsStandOnTheLastRowAndAClickEndsIt) {
    make("two.ral", 'B', 1, 8, 4, 100, 50);
    activate("two.ral");
    for (const std::string label : {"OK", "Abbruch"}) {
        bool on_last_row = false;
        cad_test::steps().clear();
        cad_test::ran_out() = false;
        cad_test::steps().push_back(press([label, &on_last_row] {
            const WindowRecord* w = screen::window_at(screen::window_count());
            std::istringstream shown(screen_text());
            std::string line, rows;
            for (int r = 0; std::getline(shown, line); ++r) {
                if (r < w->top || r >= w->bottom) continue;
                line = line.substr(static_cast<size_t>(w->left), static_cast<size_t>(w->right - w->left));
                rows += line + "|\n";
                const size_t at = line.find(" " + label);
                if (at == std::string::npos) continue;
                on_last_row = r == w->bottom - 2 && at >= 1 && at + label.size() + 1 < line.size();
                return std::pair<int, int>{r, w->left + static_cast<int>(at) + 1};
            }
            ADD_FAILURE() << label << " is not shown\n" << rows;
            return std::pair<int, int>{0, 0};
        }));
        const int16_t windows = screen::window_count();
        RAL_INFO();
        EXPECT_TRUE(on_last_row) << label;
        EXPECT_FALSE(cad_test::ran_out()) << label << ": the click did not end the mask";
        EXPECT_EQ(screen::window_count(), windows) << label;
    }
}

// Outside the raster programs the active raster may be shown as a list entry
// too, whose handle holds the file: the mask still comes.
TEST_F(ImgSiteInfo, ShowsTheActiveRasterAlsoShownInTheList) {
    make("two.ral", 'B', 1, 8, 4, 100, 50);
    set_list({"two.ral"});
    activate("two.ral");
    RASTALL(int16_t{0});
    ASSERT_GE(GET_HAND("two.ral"), 0);
    std::string shown;
    cad_test::steps().push_back({-1, -1, screen::kKeyEscape, [&] { shown = screen_text(); }});
    RAL_INFO();
    EXPECT_NE(shown.find("RASTER - Dateninfo"), std::string::npos) << shown;
    EXPECT_NE(shown.find("zweifarbig"), std::string::npos) << shown;
    EXPECT_GE(GET_HAND("two.ral"), 0) << "the entry stays open";
}

}  // namespace

namespace {

class ImgSiteColourField : public ImgSiteTest {};

TEST_F(ImgSiteColourField, NameChangeFillsTheForegroundColour) {
    make("two.ral", 'B', 1, 8, 8, 0, 8);
    make("grey.ral", 'I', 8, 8, 8, 0, 8);
    char name[14];
    char description[40];
    std::memset(description, ' ', sizeof description);
    int16_t rgb[3] = {-1, -1, -1};
    const int16_t first = 1, name_field = 1;
    const int16_t f = MAF_RAL_RGB(name_field, velk::to_addr(name), velk::to_addr(description), 0,
                                  velk::to_addr(&rgb[0]), velk::to_addr(&rgb[1]), velk::to_addr(&rgb[2]), first);
    ASSERT_GT(f, 0);
    auto changed = [&](const char* n, int16_t field) {
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, n, std::strlen(n));
        int16_t none = 0, at = field;
        POZ_CALL(int16_t{118}, f, &none, &at);
    };
    changed("two.ral", name_field);
    EXPECT_EQ(std::vector<int16_t>(rgb, rgb + 3), (std::vector<int16_t>{1, 254, 0}));
    EXPECT_TRUE(messages_.empty());
    // Another field's change says nothing; the name field's own change warns.
    changed("grey.ral", 3);
    EXPECT_TRUE(messages_.empty());
    changed("grey.ral", name_field);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].first, 9276);
    EXPECT_EQ(std::vector<int16_t>(rgb, rgb + 3), (std::vector<int16_t>{1, 254, 0}));
    // A name holding a blank is the whole name.
    make("my two.ral", 'B', 1, 8, 8, 0, 8);
    rgb[0] = rgb[1] = rgb[2] = -1;
    changed("my two.ral", name_field);
    EXPECT_EQ(std::vector<int16_t>(rgb, rgb + 3), (std::vector<int16_t>{1, 254, 0}));
    // An emptied field or a file not there yet is no raster of more colours.
    messages_.clear();
    changed("", name_field);
    changed("NEU.RAL", name_field);
    EXPECT_TRUE(messages_.empty());
    POZ_LOE(f);
    EXPECT_EQ(open_rasters(), 0);
}

// The active raster of a raster program is held open by the layer: its
// colours come from that handle.
TEST_F(ImgSiteColourField, ActiveRasterOfARasterProgramGivesItsColours) {
    make("two.ral", 'B', 1, 8, 8, 0, 8);
    program("PELTAR  ");
    activate("two.ral");
    RASTINI(int16_t{0});
    int32_t h = -1;
    char active[kImgNameSize];
    GET_ACT(h, active);
    ASSERT_GE(h, 0);
    char name[14];
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, "two.ral", 7);
    char description[40];
    std::memset(description, ' ', sizeof description);
    int16_t rgb[3] = {-1, -1, -1};
    const int16_t f = MAF_RAL_RGB(int16_t{1}, velk::to_addr(name), velk::to_addr(description), 0,
                                  velk::to_addr(&rgb[0]), velk::to_addr(&rgb[1]), velk::to_addr(&rgb[2]), int16_t{1});
    ASSERT_GT(f, 0);
    int16_t none = 0, at = 1;
    POZ_CALL(int16_t{118}, f, &none, &at);
    EXPECT_EQ(std::vector<int16_t>(rgb, rgb + 3), (std::vector<int16_t>{1, 254, 0}));
    EXPECT_TRUE(messages_.empty());
    POZ_LOE(f);
    int32_t still = -1;
    GET_ACT(still, active);
    EXPECT_EQ(still, h) << "the active raster stays open";
}

}  // namespace

namespace {

class ImgSiteMeasure : public ImgSiteTest {
  protected:
    void SetUp() override {
        ImgSiteTest::SetUp();
        CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
        EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    }
    // A click on the menu's way back ends; the screen as it was before it.
    static void end(std::string& shown) {
        cad_test::Step find{-1, -1, 0};
        find.check = [&shown] {
            shown = screen_text();
            const int16_t w = menu_window();
            const std::vector<int16_t> p = place(w);
            for (int r = 0; r < 40; ++r) {
                if (row_text(w, r).find("zur\x81") == std::string::npos) continue;
                cad_test::steps().push_front(at(p[0] + r, p[1] + 2, 901));
                cad_test::steps().push_front(at(p[0] + r, p[1] + 2, 0));
                return;
            }
            ADD_FAILURE() << "no way back";
        };
        cad_test::steps().push_back(find);
    }
    static void click(double fx, double fy) {
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        GRMIMA(xmin, ymin, xmax, ymax);
        int16_t px = 0, py = 0;
        PLOTRA(static_cast<float>(xmin + fx * (xmax - xmin)), static_cast<float>(ymin + fy * (ymax - ymin)), px, py);
        cad_test::steps().push_back({px, py, 901});
    }
    // The numbers behind `label` on the screen.
    static std::vector<double> numbers_after(const std::string& screen, const std::string& label) {
        std::vector<double> v;
        for (size_t at = screen.find(label); at != std::string::npos; at = screen.find(label, at + 1)) {
            const size_t end = screen.find('\n', at);
            std::string t = screen.substr(at + label.size(), end - at - label.size());
            for (char& c : t)
                if (c == '_') c = ' ';  // the fill of a display field
            v.push_back(std::atof(t.c_str()));
        }
        return v;
    }
};

TEST_F(ImgSiteMeasure, DistanceOfTwoPointsAcrossARedraw) {
    std::string shown;
    click(0.25, 0.25);
    cad_test::steps().push_back(key(10001));  // a redraw keeps the first point
    click(0.75, 0.5);
    end(shown);
    int16_t code = 0, state = 0;
    ZEIG_BA(code, state);
    EXPECT_EQ(code, 9999);
    EXPECT_FALSE(cad_test::ran_out());
    const std::vector<double> d = numbers_after(shown, "Abstand:"), y = numbers_after(shown, "Y:"),
                              x = numbers_after(shown, "X:");
    ASSERT_EQ(d.size(), 1u) << shown;
    ASSERT_EQ(x.size(), 1u);
    ASSERT_EQ(y.size(), 1u);
    EXPECT_GT(y[0], 0);
    EXPECT_GT(x[0], 0);
    EXPECT_GT(y[0], x[0]);  // wider than high
    EXPECT_NEAR(d[0], std::hypot(x[0], y[0]), 0.002);
    EXPECT_TRUE(cad_test::steps().empty());
}

// While the distance display waits for either point, the value field
// follows the crosshair with its site-plan coordinates (two fields of 12).
TEST_F(ImgSiteMeasure, DistanceShowsTheCrosshairReadOutForBothPoints) {
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    GRMIMA(xmin, ymin, xmax, ymax);
    double rx = 0, ry = 0;
    LAG_XYNULL(int16_t{1}, rx, ry);
    struct Wait {
        double e, n;
        std::string screen;
    } waits[2];
    const double at[2][2] = {{0.25, 0.25}, {0.75, 0.5}};
    for (int i = 0; i < 2; ++i) {
        const float x = static_cast<float>(xmin + at[i][0] * (xmax - xmin)),
                    y = static_cast<float>(ymin + at[i][1] * (ymax - ymin));
        int16_t px = 0, py = 0;
        PLOTRA(x, y, px, py);
        waits[i].e = x + rx;
        waits[i].n = y + ry;
        cad_test::steps().push_back({px, py, 0});
        cad_test::Step take{px, py, 901};
        take.check = [&w = waits[i]] { w.screen = screen_text(); };
        cad_test::steps().push_back(take);
    }
    std::string shown;
    end(shown);
    int16_t code = 0, state = 0;
    ZEIG_BA(code, state);
    const std::regex read_out(R"(([ \-\d]{8}\.\d{3})([ \-\d]{8}\.\d{3}))");
    for (const Wait& w : waits) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(w.screen, m, read_out)) << w.screen;
        EXPECT_NEAR(std::atof(m[1].str().c_str()), w.e, 1.0) << m[0];
        EXPECT_NEAR(std::atof(m[2].str().c_str()), w.n, 1.0) << m[0];
    }
}

TEST_F(ImgSiteMeasure, CoordinatesOfAPickedPoint) {
    std::string shown;
    click(0.5, 0.5);
    end(shown);
    int16_t code = 0, state = 0;
    int16_t c1 = 3, c2 = 4;
    KON_FARBEN(int16_t{1}, c1, c2);
    ZEIG_BK(code, state);
    EXPECT_EQ(code, 9999);
    KON_FARBEN(int16_t{0}, c1, c2);
    EXPECT_EQ(std::make_pair(c1, c2), std::make_pair(int16_t{3}, int16_t{4})) << "the caller's colours";
    EXPECT_FALSE(cad_test::ran_out());
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    GRMIMA(xmin, ymin, xmax, ymax);
    double rx = 0, ry = 0;
    LAG_XYNULL(int16_t{1}, rx, ry);
    const std::vector<double> e = numbers_after(shown, "Rechts:"), n = numbers_after(shown, "Hoch:");
    ASSERT_EQ(e.size(), 1u) << shown;
    ASSERT_EQ(n.size(), 1u);
    const double cell = (xmax - xmin) / 100.0;  // well above a pixel
    EXPECT_NEAR(e[0], rx + (xmin + xmax) / 2, cell);
    EXPECT_NEAR(n[0], ry + (ymin + ymax) / 2, cell);
}

}  // namespace

namespace {

// The construction elements on the list: (kind, symbol) of each.
std::vector<std::pair<int, int>> construction_marks() {
    std::vector<std::pair<int, int>> out;
    uint8_t h[14] = {};
    int16_t n = 0;
    for (int16_t mode = 1; KON_LES(mode, n, h) > 0; mode = 2) out.emplace_back(h[10], h[12] | h[13] << 8);
    return out;
}

class ImgSiteMarks : public ImgSiteMeasure {};

// A picked point is marked with construction symbol 11 while the display
// runs (both points of a distance), and the marks go with the display.
TEST_F(ImgSiteMarks, PickedPointsAreMarkedWithSymbolEleven) {
    const std::vector<std::pair<int, int>> before = construction_marks();
    for (const bool distance : {false, true}) {
        SCOPED_TRACE(distance ? "distance" : "coordinates");
        std::vector<std::pair<int, int>> during;
        click(0.25, 0.25);
        if (distance) click(0.75, 0.5);
        cad_test::Step look{-1, -1, 0};
        look.check = [&during] { during = construction_marks(); };
        cad_test::steps().push_back(look);
        std::string shown;
        end(shown);
        int16_t code = 0, state = 0;
        if (distance)
            ZEIG_BA(code, state);
        else
            ZEIG_BK(code, state);
        EXPECT_FALSE(cad_test::ran_out());
        const std::vector<std::pair<int, int>> marks(distance ? 2 : 1, std::make_pair(0x40, 11));
        std::vector<std::pair<int, int>> added(during.begin() + std::min(before.size(), during.size()), during.end());
        EXPECT_EQ(added, marks);
        EXPECT_EQ(construction_marks(), before) << "the marks go with the display";
    }
}

}  // namespace

namespace {

// The list and the active name as the project file holds them.
std::vector<std::string> stored_list() {
    std::vector<char> b(size_t{kImgListMax} * kImgNameSize, '\0');
    uint8_t c[2] = {};
    if (CNFLES(int16_t{2}, int16_t{kItemCount}, c, int16_t{2}) <= 0) return {"<no count>"};
    if (CNFLES(int16_t{2}, int16_t{kItemList}, b.data(), static_cast<int16_t>(b.size())) <= 0) return {"<no list>"};
    std::vector<std::string> out;
    for (int i = 0; i < velk::get_i16(c); ++i) out.emplace_back(&b[size_t(i) * kImgNameSize]);
    return out;
}
std::string stored_active() {
    char b[kActiveStored + 1] = {};
    if (CNFLES(int16_t{2}, int16_t{kItemActive}, b, int16_t{kActiveStored}) <= 0) return "<none>";
    return b;
}

constexpr int16_t kTxtNoMemoryShown = 24001;

class ImgSiteStores : public ImgSiteDialogs {};

// A change of the list or of the active raster that the project file does
// not take, at each of its writes: the user is told, and the layer and the
// project file keep the old choice; or the change is whole in both.
TEST_F(ImgSiteStores, AChoiceTheProjectFileRefusesChangesNothing) {
    struct Case {
        const char* name;
        int16_t mode;
        void (*keys)();
        const char* active_before;
        std::vector<std::string> list_after;
        const char* active_after;
        int16_t text;
    };
    const std::vector<std::string> all{"a.ral", "b.ral", "c.ral"};
    const Case cases[] = {
        {"list",
         1,
         [] {
             down(1), press({screen::kKeyEnter, kOk});
         },
         "",
         {"a.ral", "c.ral"},
         "",
         24002},
        {"active", 0, [] { down(2), press({kOk}); }, "", all, "c.ral", 24003},
        {"no active", 0, [] { press({kThird}); }, "a.ral", all, "", 24003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t told = 0;
        const int64_t writes = plat_test::failure_walk(
            {[&] {
                 cad_test::steps().clear();
                 imgsite::reset();
                 char none[kImgNameSize] = {};
                 ASSERT_EQ(RAL_AKTI(int16_t{2}, none), 0);
                 three();
                 if (c.active_before[0] != '\0') activate(c.active_before);
                 messages_.clear();
                 c.keys();
             },
             [&] { return int64_t{RAL_WAHL(c.mode)}; },
             [&](bool failed, int64_t) {
                 EXPECT_TRUE(cad_test::steps().empty());
                 const bool refused = !messages_.empty() && messages_.back().first == c.text;
                 told += refused ? 1 : 0;
                 if (!failed) {
                     EXPECT_FALSE(refused);
                 }
                 const std::vector<std::string> shown = list();
                 const std::string now = active();
                 EXPECT_EQ(stored_list(), shown) << "the project file holds what the layer shows";
                 EXPECT_EQ(stored_active(), now);
                 EXPECT_EQ(shown, refused ? all : c.list_after);
                 EXPECT_EQ(now, refused ? c.active_before : c.active_after);
             }},
            plat::IoFault::kFail, "VELK7.PRD");
        EXPECT_GT(writes, 0);
        EXPECT_GT(told, 0);
    }
}

// Every cell of the screen as the user sees it: character and attribute.
std::vector<uint32_t> whole_screen() {
    std::vector<uint32_t> cells;
    for (int16_t r = 0; r < 60; ++r)
        for (int16_t c = 0; c < 160; ++c) {
            uint8_t ch = 0;
            uint16_t attribute = 0;
            cells.push_back(screen::screen_cell(r, c, ch, attribute) ? (uint32_t{attribute} << 8 | ch) : 0xFFFFFFFFu);
        }
    return cells;
}

// The list in the project file could not be read at the session's start:
// the user chooses the rasters to show with real keys and OK, the box on
// the screen says the list was not stored, the project file keeps the
// user's list, and the screen is as it was once the box and the list are
// gone.
TEST_F(ImgSiteStores, AChoiceOverAListThatCannotBeReadIsRefusedOnTheScreen) {
    const std::vector<std::string> stored{"a.ral", "b.ral"};
    for (const char* n : {"a.ral", "b.ral", "c.ral"}) make(n, 'I', 8, 4, 4, 0, 4);
    // The read of the start that loses the list, as a user meets it.
    bool unread = false;
    for (int k = 1; k <= 16 && !unread; ++k) {
        imgsite::reset();
        CNF_RESET();
        RASTINI(int16_t{0});
        set_list(stored);
        RASTEND(int16_t{0});
        imgsite::reset();
        CNF_RESET();
        plat::io_fail_arm(k, plat::IoFault::kRead, "*VELK7.PRD");
        RASTINI(int16_t{0});
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        if (!fired) break;
        unread = list().empty();
    }
    ASSERT_TRUE(unread) << "no read of the start loses the list";
    // The user's box, not the test's hook.
    imgsite::set_message_hook(nullptr);
    const std::vector<uint32_t> before = whole_screen();
    std::string box;
    cad_test::Step answer = key(screen::kKeyEnter);
    answer.check = [&box] {
        for (int16_t r = 0; r < 60; ++r) box += screen_row(r) + "\n";
    };
    // c.ral into the list, then OK: the box waits for its answer.
    down(2);
    press({screen::kKeyEnter, kOk});
    cad_test::steps().push_back(answer);
    RAL_WAHL(int16_t{1});
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_NE(box.find("Die Liste der angezeigten Bilder konnte nicht gespeichert werden!"), std::string::npos) << box;
    EXPECT_TRUE(list().empty()) << "the list the layer shows is not the chosen one";
    EXPECT_EQ(stored_list(), stored) << "the project file keeps the user's list";
    EXPECT_TRUE(before == whole_screen()) << "the screen outside the dialog changed";
    // A new session reads the user's list again.
    imgsite::reset();
    CNF_RESET();
    RASTINI(int16_t{0});
    EXPECT_EQ(list(), stored);
}

// The list choice and the information mask with each of their allocations
// refused in turn: the routine answers the refusal itself (the export guard
// never sees it) and says so, and leaves no window, no table, no open
// raster and the help id as it was; the list is the old one or the new.
TEST_F(ImgSiteStores, ARefusalEndsTheChoiceAndTheMaskLeavingNothing) {
    three();
    activate("b.ral");
    const std::vector<std::string> all{"a.ral", "b.ral", "c.ral"};
    const int16_t windows = screen::window_count();
    const int16_t help = IHILFE(int16_t{0});
    IHILFE(help);
    const int rasters = open_rasters();
    struct Case {
        const char* name;
        const char* routine;
        std::function<void()> run;
        std::function<void()> keys;
    };
    const Case cases[] = {
        {"list", "RAL_WAHL", [] { RAL_WAHL(int16_t{1}); },
         [] {
             down(1), press({screen::kKeyEnter, kOk});
         }},
        {"information", "RAL_INFO", [] { RAL_INFO(); }, [] { press({screen::kKeyEscape}); }},
        {"marking", "RAL_MARK",
         [] {
             // The test's own buffer, taken before any refusal.
             static char names[size_t{kImgListMax} * kImgNameSize];
             int16_t count = -1;
             RAL_MARK(int16_t{0}, count, names);
             EXPECT_GE(count, 0);
         },
         [] {
             press({screen::kKeyInsert, kOk});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t told = 0;
        plat_test::allocation_walk(
            [&] {
                cad_test::steps().clear();
                messages_.clear();
                set_list(all);
                c.keys();
            },
            [&] {
                c.run();
                return int64_t{0};
            },
            [&](const plat_test::AllocStep& step, int64_t) {
                // Routines of other libraries may answer a refusal by their own
                // guards; this one's must not reach its guard.
                if (step.guarded != 0) {
                    EXPECT_STRNE(velk::guard_last_routine(), c.routine) << "the export guard caught it";
                }
                EXPECT_EQ(screen::window_count(), windows);
                const int16_t now = IHILFE(int16_t{0});
                IHILFE(now);
                EXPECT_EQ(now, help);
                EXPECT_LE(open_rasters(), rasters + 3) << "the list's entries at most";
                const bool refused = !messages_.empty() && messages_.back().first == kTxtNoMemoryShown;
                told += refused ? 1 : 0;
                if (!step.refused) {
                    EXPECT_FALSE(refused);
                }
                const std::vector<std::string> l = list();
                // A key another library's refusal dropped may toggle another row:
                // one row out at most, the others in their order.
                if (refused || std::string(c.name) != "list") {
                    EXPECT_EQ(l, all);
                } else {
                    EXPECT_TRUE(l == all ||
                                (l.size() == 2 && std::includes(all.begin(), all.end(), l.begin(), l.end())))
                        << l.size();
                }
                EXPECT_EQ(stored_list(), l);
            });
        EXPECT_GT(told, 0);
    }
    cad_test::steps().clear();
}

}  // namespace
