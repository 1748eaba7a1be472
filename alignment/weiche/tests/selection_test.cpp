// Choosing and browsing project turnouts in a running CAD session: menu
// items clicked where the menu shows them, turnouts picked in the graphics,
// keys typed.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "cad/menus.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "platform/loader.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "weiche/drawing.h"
#include "weiche/files.h"
#include "weiche/geometry.h"
#include "weiche/selection.h"
#include "weiche_fixture.h"

namespace {

using namespace cad_test;
namespace stdfs = std::filesystem;
using weiche_test::Record;

class TurnoutChoice : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(tmp_.path());
        filesys::reset_state();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        alnbase::reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        alndraw::reset();
        AXZ_FLAG(int16_t{1}, int16_t{0});
        weiche::reset();
        WZFLAG(int16_t{1}, int16_t{0});
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        GRMIMA(xmin, ymin, xmax, ymax);
        LGR_GRA_LAG(xmin, ymin, lo_e_, lo_n_);
        LGR_GRA_LAG(xmax, ymax, hi_e_, hi_n_);
    }
    void TearDown() override {
        weiche::reset();
        alndraw::reset();
        AX_END(int16_t{0});
        alnbase::reset();
        block::mdb_reset();
        block::blocks_reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        MenuTest::TearDown();
    }
    // A turnout heading north at a share of the view's width and height,
    // on alignments `main` and `branch`; written into the project file.
    double e(double share) const { return lo_e_ + (hi_e_ - lo_e_) * share; }
    double n(double share) const { return lo_n_ + (hi_n_ - lo_n_) * share; }
    void turnouts(const std::vector<Record>& records) {
        int16_t st = 0;
        EWAUF(int16_t{1}, st);
        ASSERT_EQ(st, 0);
        for (const Record& r : records) {
            int32_t k = 0;
            ASSERT_EQ(EW_SHRP(k, r.data()), 0);
        }
        EWZU(int16_t{1}, int16_t{0}, st);
        ASSERT_EQ(st, 0);
    }
    // A turnout heading north whose triangle's centre lies at a share of
    // the view's width and height (the view is smaller than a turnout).
    Record at(const std::string& number, int16_t main, int16_t branch, double se, double sn) const {
        Record probe = weiche_test::simple_turnout(number, main, branch, 0, 0, 0);
        double e0 = 0, n0 = 0, t = 0, e2 = 0, n2 = 0;
        int16_t st = 0;
        EWEPKT(int16_t{0}, probe.data(), e0, n0, t, st);
        EWEPKT(int16_t{2}, probe.data(), e2, n2, t, st);
        return weiche_test::simple_turnout(number, main, branch, e(se) - (e0 + e2) / 3, n(sn) - (n0 + n2) / 3, 0);
    }
    // A click at a site-plan position.
    static void pick(double east, double north) {
        float gx = 0, gy = 0;
        LGR_LAG_GRA(east, north, gx, gy);
        int16_t px = 0, py = 0;
        PLOTRA(gx, gy, px, py);
        steps().push_back({px, py, 0});
        steps().push_back({px, py, 901});
    }
    void pick_turnout(double se, double sn) { pick(e(se), n(sn)); }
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
    static Step at(int row, int column, int16_t key) { return MenuTest::at(row, column, key); }
    // The prompt line's text while the input waits.
    static void prompt_says(const std::string& text) {
        Step s{-1, -1, 0};
        s.check = [text] {
            const int16_t w = cad::layout().prompt;
            bool found = false;
            for (int r = 0; r < 3 && !found; ++r) found = row_text(w, r).find(text) != std::string::npos;
            EXPECT_TRUE(found) << "prompt without " << text << ": " << row_text(w, 0) << "/" << row_text(w, 1);
        };
        steps().push_back(s);
    }
    // Alignment 1, active, so that the turnouts on it may be picked.
    void active_alignment() {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, int16_t{1}, c);
        ASSERT_GT(h, 0);
        const auto a = weiche_test::main_point(0, 0, e(0.1), n(0.1), 0, 0);
        const auto b = weiche_test::main_point(13, e(0.9) - e(0.1), e(0.9), n(0.1), 0, 0);
        ASSERT_EQ(AX_HPWR(int16_t{0}, h, a.data()), 0);
        ASSERT_EQ(AX_HPWR(int16_t{0}, h, b.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
        SETAKT(int16_t{1});
        int16_t active = 0;
        GETAKT(active);
        ASSERT_EQ(active, 1);
    }
    // `count` view sections nested below the whole view.
    static void nested_sections(int count) {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        GRMIMA(x1, y1, x2, y2);
        CADINI(int16_t{1}, x1, y1, x2, y2);
        for (int i = 1; i <= count; ++i) {
            const float shrink = 0.01f * static_cast<float>(i) * (x2 - x1);
            ASSERT_GT(CADADEF(int16_t{7}, x1 + shrink, y1 + shrink, x2 - shrink, y2 - shrink), 0);
        }
    }
    // The centre of the view (east, north) into `at` while the input waits.
    static void view_centre(double* at) {
        Step s{-1, -1, 0};
        s.check = [at] {
            float a = 0, b = 0, c = 0, d = 0;
            GRMIMA(a, b, c, d);
            LGR_GRA_LAG((a + c) / 2, (b + d) / 2, at[0], at[1]);
        };
        steps().push_back(s);
    }
    int16_t choose(int16_t options, Record& r, int16_t& chosen) {
        int16_t prompt = 0, menu = 0;
        return EW_WAHL(options, prompt, menu, r.data(), chosen);
    }

    plat_test::TempDir tmp_;
    stdfs::path old_cwd_;
    double lo_e_ = 0, lo_n_ = 0, hi_e_ = 0, hi_n_ = 0;
};

TEST_F(TurnoutChoice, AnEmptyProjectBeepsAtAPickAndGoesBack) {
    pick(e(0.5), n(0.5));
    click("zur");
    const int32_t beeps = screen::beep_count();
    int16_t options = 199, prompt = 0, menu = 0, pickobj = 0, chosen = 5;
    Record r = weiche_test::project_record();
    EXPECT_EQ(EW_SELEK(int16_t{0}, options, prompt, menu, int16_t{0}, pickobj, r.data(), chosen), 9999);
    EXPECT_EQ(chosen, 0);
    EXPECT_GT(screen::beep_count(), beeps);
    EXPECT_FALSE(ran_out());
}

TEST_F(TurnoutChoice, BrowsingLeavesTheRecordAsItWas) {
    active_alignment();
    turnouts({at("5", 1, 2, 0.5, 0.2)});
    pick_turnout(0.5, 0.2);
    Step shown{-1, -1, 0};
    shown.check = [] {
        Record now(168);
        int16_t mode = 0;
        int32_t k = 2;
        ASSERT_EQ(EW_LESP(int16_t{1}, mode, k, now.data()), 0);
        EXPECT_EQ(weiche_test::i16(now, 156), 3);  // highlighted while shown
    };
    steps().push_back(shown);
    click("zur");
    Record r = weiche_test::simple_turnout("99", 7, 8);
    const Record before = r;
    int16_t options = 199, prompt = 0, menu = 0, pickobj = 0, chosen = 0;
    EXPECT_EQ(EW_SELEK(int16_t{0}, options, prompt, menu, int16_t{0}, pickobj, r.data(), chosen), 9999);
    EXPECT_EQ(r, before);
    EXPECT_FALSE(ran_out());
    // The turnout's selection bits are back as they were in the file.
    int16_t st = 0, mode = 0;
    EWAUF(int16_t{1}, st);
    int32_t k = 2;
    Record back(168);
    ASSERT_EQ(EW_LESP(int16_t{1}, mode, k, back.data()), 0);
    EXPECT_EQ(weiche_test::i16(back, 156), 0);
}

TEST_F(TurnoutChoice, ASecondPickConfirms) {
    active_alignment();
    turnouts({at("5", 1, 2, 0.3, 0.2), at("6", 1, 2, 0.7, 0.2)});
    pick_turnout(0.3, 0.2);
    prompt_says("Weiche 5 zur Best");
    Step mask{-1, -1, 0};
    mask.check = [] {
        bool found = false;
        for (int w = 1; w < 4096 && !found; ++w)
            found = row_text(static_cast<int16_t>(w), 1).rfind(" Stat. ", 0) == 0 &&
                    row_text(static_cast<int16_t>(w), 0).substr(38, 1) == "5";
        EXPECT_TRUE(found) << "the turnout mask of the pending turnout";
    };
    steps().push_back(mask);
    pick_turnout(0.7, 0.2);  // another one: it becomes the pending one
    prompt_says("Weiche 6 zur Best");
    pick_turnout(0.7, 0.2);
    Record r(168);
    int16_t chosen = 0;
    choose(int16_t{33}, r, chosen);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 1), "6");
    EXPECT_EQ(weiche_test::i16(r, 156), 0);  // the highlight is taken back
    EXPECT_FALSE(ran_out());
}

TEST_F(TurnoutChoice, TypingTheKeyOfAnUnnumberedTurnout) {
    turnouts({at("", 12, 7, 0.5, 0.2), at("3", 12, 8, 0.5, 0.6)});
    type("12-7");
    Record r(168);
    int16_t chosen = 0;
    choose(int16_t{4}, r, chosen);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(weiche_test::i16(r, 8), 7);
    EXPECT_FALSE(ran_out());
}

TEST_F(TurnoutChoice, AChoiceFromTheList) {
    turnouts({at("5", 1, 2, 0.3, 0.2), at("6", 1, 2, 0.7, 0.2)});
    click("6");
    Record r(168);
    int16_t chosen = 0;
    EXPECT_EQ(choose(int16_t{2}, r, chosen), 2);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 1), "6");
}

// Browsing the list: the line chosen shows its mark at once, the one
// chosen before loses it, and a page drawn again keeps it.
TEST_F(TurnoutChoice, TheChosenLineOfTheListIsMarked) {
    active_alignment();
    turnouts({at("5", 1, 2, 0.3, 0.2), at("6", 1, 2, 0.7, 0.2)});
    std::vector<std::string> after_5, after_6;
    // The menu column as the user sees it: the screen cells of its rows.
    const auto seen = [](std::vector<std::string>* into) {
        Step s{-1, -1, 0};
        s.check = [into] {
            const std::vector<int16_t> p = place(menu_window());
            for (int r = 0; r < p[2]; ++r) {
                std::string line;
                for (int c = 0; c < p[3]; ++c) {
                    uint8_t ch = ' ';
                    uint16_t a = 0;
                    const auto row = static_cast<int16_t>(p[0] + r), column = static_cast<int16_t>(p[1] + c);
                    line += screen::screen_cell(row, column, ch, a) ? static_cast<char>(ch) : '?';
                }
                into->push_back(line);
            }
        };
        steps().push_back(s);
    };
    click("5");
    seen(&after_5);
    click("6");
    seen(&after_6);
    click("zur");
    Record r(168);
    int16_t options = 2 + 16 + 128, prompt = 0, menu = 0, pickobj = 0, chosen = 0;
    EXPECT_EQ(EW_SELEK(int16_t{0}, options, prompt, menu, int16_t{0}, pickobj, r.data(), chosen), 9999);
    EXPECT_FALSE(ran_out());
    const auto marked = [](const std::vector<std::string>& rows) {
        std::string m;
        for (const std::string& row : rows)
            if (!row.empty() && row.find('*') != std::string::npos) m += row + "|";
        return m;
    };
    ASSERT_GE(after_5.size(), 4u);
    EXPECT_EQ(marked(after_5), after_5[2] + "|") << "the first line of the list, and no other";
    EXPECT_EQ(marked(after_6), after_6[3] + "|") << "the second line, and no other";
}

// Browsing: the data window shows the eight lines of the turnout's data in
// its eight rows, inside the frame; "Zoom" switched on shows one mark.
TEST_F(TurnoutChoice, TheDataWindowAndTheZoomMarkAsShown) {
    active_alignment();
    turnouts({at("5", 1, 2, 0.3, 0.2)});
    std::vector<std::string> data, menu;
    const auto screen_row = [](int row, int column, int count) {
        std::string line;
        for (int c = column; c < column + count; ++c) {
            uint8_t ch = ' ';
            uint16_t a = 0;
            line += screen::screen_cell(static_cast<int16_t>(row), static_cast<int16_t>(c), ch, a)
                        ? static_cast<char>(ch)
                        : '?';
        }
        return line;
    };
    click("5");
    click("Zoom");
    Step look{-1, -1, 0};
    look.check = [&] {
        for (int16_t i = screen::window_count(); i >= 1 && data.empty(); --i) {
            const WindowRecord* w = screen::window_at(i);
            if (w->bottom - w->top != 10 || w->right - w->left != 66) continue;  // 8 x 64 inside a frame
            for (int r = w->top; r < w->bottom; ++r) data.push_back(screen_row(r, w->left, 66));
        }
        const std::vector<int16_t> p = place(menu_window());
        for (int r = 0; r < p[2]; ++r) menu.push_back(screen_row(p[0] + r, p[1], p[3]));
    };
    steps().push_back(look);
    click("zur");
    Record r(168);
    int16_t options = 2 + 64 + 128, prompt = 0, menu_text = 0, pickobj = 0, chosen = 0;
    EXPECT_EQ(EW_SELEK(int16_t{0}, options, prompt, menu_text, int16_t{0}, pickobj, r.data(), chosen), 9999);
    EXPECT_FALSE(ran_out());
    ASSERT_EQ(data.size(), 10u) << "the data window";
    EXPECT_NE(data[1].find("Weichennummer 5"), std::string::npos) << data[1];
    EXPECT_NE(data[2].find("Bedienung"), std::string::npos) << data[2];
    EXPECT_NE(data[8].find("Radius Ende"), std::string::npos) << data[8];
    EXPECT_EQ(data[9].find("Radius"), std::string::npos) << "the frame stays a frame: " << data[9];
    std::string zoom;
    for (const std::string& row : menu)
        if (row.find("oom") != std::string::npos) zoom = row;
    EXPECT_EQ(zoom.substr(0, 4), "*oom") << "one mark, as the list's lines: " << zoom;
}

// A list line whose turnout cannot be read beeps and answers the read
// status, with nothing chosen; it is not taken for a choice.
TEST_F(TurnoutChoice, AListLineThatCannotBeReadIsNoChoice) {
    turnouts({at("5", 1, 2, 0.3, 0.2), at("6", 1, 2, 0.7, 0.2)});
    Step gone{-1, -1, 0};
    gone.check = [] {
        int16_t st = 0;
        EW_LOE(int16_t{1}, int32_t{3}, st);  // "6" goes from the file behind the list's back
        ASSERT_EQ(st, 0);
    };
    steps().push_back(gone);
    click("6");
    Record r = weiche_test::simple_turnout("99", 7, 8);
    int16_t chosen = 0;
    EXPECT_LT(choose(int16_t{2}, r, chosen), 0);
    EXPECT_EQ(chosen, 0);
    EXPECT_FALSE(ran_out());
}

// "OK" without the confirmation bit ends the choice as any menu code above
// the list does; nothing is chosen.
TEST_F(TurnoutChoice, OkEndsTheChoiceWithoutConfirmation) {
    turnouts({at("5", 1, 2, 0.3, 0.2), at("6", 1, 2, 0.7, 0.2)});
    click("OK");
    Record r(168);
    int16_t chosen = 7;
    EXPECT_EQ(choose(int16_t{2}, r, chosen), 9996);
    EXPECT_EQ(chosen, 0);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// The turnout table offered beside the prompt: Esc leaves it and the
// choice goes on; Enter on a row chooses it and answers with the row.
TEST_F(TurnoutChoice, ChoosingFromTheTable) {
    turnouts({at("5", 1, 2, 0.3, 0.2), at("6", 1, 2, 0.7, 0.2)});
    click("Weichentabelle");
    steps().push_back(key(27));
    click("Weichentabelle");
    steps().push_back(key(257));
    steps().push_back(key(13));
    Record r(168);
    int16_t chosen = 0;
    EXPECT_EQ(choose(int16_t{2}, r, chosen), 2);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 1), "6");
    EXPECT_FALSE(ran_out());
}

// In table mode a row chosen ends the flow with 9997, leaving the table
// without a row ends it with 9998 and nothing chosen.
TEST_F(TurnoutChoice, TheTableInTableMode) {
    turnouts({at("5", 1, 2, 0.3, 0.2), at("6", 1, 2, 0.7, 0.2)});
    click("Weichentabelle");
    steps().push_back(key(13));
    Record r(168);
    int16_t chosen = 0;
    EXPECT_EQ(choose(int16_t{2 + 1024}, r, chosen), 9997);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 1), "5");
    click("Weichentabelle");
    steps().push_back(key(27));
    EXPECT_EQ(choose(int16_t{2 + 1024}, r, chosen), 9998);
    EXPECT_EQ(chosen, 0);
    EXPECT_FALSE(ran_out());
}

// The turnout mask shows the operation letter and the clearance distance
// with its kind; nothing in it is edited.
TEST_F(TurnoutChoice, TheTurnoutMaskShowsTheRecord) {
    struct Case {
        int16_t wetyp;
        float wegza;
        const char *operation, *clearance;
    } cases[] = {{1, 1.5f, "F", "1.50m"}, {1 + 64, -2.0f, "H", "2.00o"}, {1, 0.0f, "F", "0.00 "}};
    for (const Case& c : cases) {
        Record r = weiche_test::simple_turnout("17", 3, 4);
        weiche_test::i16(r, weiche_test::kWETYP, c.wetyp);
        weiche_test::f32(r, 138, c.wegza);
        const Record before = r;
        const int16_t w = CEDFEN(int16_t{0});
        ASSERT_GT(w, 0);
        EW_MASK(r.data());
        // Blank places of a field show as underscores.
        auto shown = [w](int row, size_t at, size_t n) {
            std::string t = row_text(w, row).substr(at, n);
            std::replace(t.begin(), t.end(), '_', ' ');
            return t;
        };
        EXPECT_EQ(shown(0, 38, 6), "17    ") << c.wetyp;
        EXPECT_EQ(shown(0, 45, 1), c.operation) << c.wetyp;
        EXPECT_EQ(shown(0, 47, 7), "  3/  4") << c.wetyp;
        EXPECT_EQ(shown(1, 51, 5), c.clearance) << c.wegza;
        EXPECT_EQ(r, before);
        RWIND();
    }
}

// Leaving the browsing with "zurück" or Esc puts the screen back: the turnout
// shown last is drawn again in its own colour once the data window is
// gone, and no window of the browsing stays open, also when nothing was
// chosen.
TEST_F(TurnoutChoice, LeavingTheBrowsingPutsTheScreenBack) {
    active_alignment();
    turnouts({at("5", 1, 2, 0.5, 0.2)});
    static std::vector<uint8_t> colours;
    cad::set_draw_recorder([](char kind, const int32_t*, int, const uint8_t* attr) {
        if (kind == 'P') colours.push_back(attr[0]);
    });
    PLOCOL(int16_t{7});
    LGR_LINIE(1.0, 1.0, 2.0, 2.0);
    LGR_POLYU();
    ASSERT_FALSE(colours.empty());
    const uint8_t own = colours.back();  // a turnout whose selection bits are clear
    struct Case {
        const char* what;
        bool pick;
        int16_t leave;  // 0: a click on "zurück", else the key
    } cases[] = {{"zurueck after a pick", true, 0}, {"Esc after a pick", true, 27}, {"zurueck at once", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int16_t windows = screen::window_count();
        if (c.pick) pick_turnout(0.5, 0.2);
        if (c.leave == 0)
            click("zur");
        else
            steps().push_back(key(c.leave));
        colours.clear();
        EXPECT_EQ(EW_ZEIG(int16_t{0}), 9999);
        EXPECT_EQ(screen::window_count(), windows);
        if (c.pick) {
            ASSERT_FALSE(colours.empty());
            EXPECT_EQ(colours.back(), own);
        }
    }
    cad::set_draw_recorder(nullptr);
    EXPECT_FALSE(ran_out());
}

// View sections the project file does not take when the choice starts
// could not be put back after a zoom: "Zoom" then beeps and stays off, so
// the sections an earlier choice stored are never put in place of the
// user's view.
TEST_F(TurnoutChoice, AZoomWhoseViewCouldNotBeSavedIsNotTaken) {
    active_alignment();
    turnouts({at("5", 1, 2, 0.3, 0.2)});
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GRMIMA(x1, y1, x2, y2);
    const double mid_e = (e(0) + e(1)) / 2, mid_n = (n(0) + n(1)) / 2;
    // The view sections go to the project file itself.
    cad::set_config_hooks(nullptr, nullptr);
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    // An earlier choice stored a small view at the lower left corner.
    CADINI(int16_t{1}, x1, y1, x2, y2);
    ASSERT_GT(CADADEF(int16_t{7}, x1, y1, x1 + 0.1f * (x2 - x1), y1 + 0.1f * (y2 - y1)), 0);
    ASSERT_GE(CADSTI(int16_t{2}, int16_t{10602}), 0);
    CADINI(int16_t{1}, x1, y1, x2, y2);  // the user's view: the whole
    double centre[2] = {};
    click("Zoom");
    click("5");
    click("Zoom");
    view_centre(centre);
    click("zur");
    Record r(168);
    int16_t options = 2 + 64 + 128, prompt = 0, menu = 0, pickobj = 0, chosen = 0;
    const int32_t beeps = screen::beep_count();
    plat::io_fail_arm(1, plat::IoFault::kFail, "*VELK7.PRD");
    EXPECT_EQ(EW_SELEK(int16_t{0}, options, prompt, menu, int16_t{0}, pickobj, r.data(), chosen), 9999);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    CNF_RESET();
    EXPECT_FALSE(ran_out());
    EXPECT_GE(screen::beep_count(), beeps + 1) << "the zoom refused";
    EXPECT_NEAR(centre[0], mid_e, 0.01 * (hi_e_ - lo_e_)) << "the user's view, not the stored one";
    EXPECT_NEAR(centre[1], mid_n, 0.01 * (hi_n_ - lo_n_));
}

// Zooming to the chosen turnout stops once the last zoom reported the
// twentieth view section: the view stays on the first turnout.
TEST_F(TurnoutChoice, TheTwentiethZoomStepIsNotTaken) {
    active_alignment();
    turnouts({at("5", 1, 2, 0.3, 0.2), at("6", 1, 2, 0.7, 0.2)});
    ASSERT_NO_FATAL_FAILURE(nested_sections(19));
    double centre[2][2] = {};
    click("5");
    view_centre(centre[0]);
    click("6");
    view_centre(centre[1]);
    click("zur");
    Record r(168);
    int16_t options = 2 + 8 + 16 + 64 + 128, prompt = 0, menu = 0, pickobj = 0, chosen = 0;
    EXPECT_EQ(EW_SELEK(int16_t{0}, options, prompt, menu, int16_t{0}, pickobj, r.data(), chosen), 9999);
    EXPECT_NEAR(centre[0][0], e(0.3), 0.1 * (hi_e_ - lo_e_)) << "the first choice is zoomed to";
    EXPECT_EQ(centre[1][0], centre[0][0]) << "the second is not";
    EXPECT_FALSE(ran_out());
}

// A turnout chosen again while the view is on it is not zoomed to again, so
// the zoom steps left serve the next turnout: with room for two more steps,
// "5" chosen three times and then "6" ends on "6".
TEST_F(TurnoutChoice, ATurnoutIsZoomedToOnce) {
    active_alignment();
    turnouts({at("5", 1, 2, 0.3, 0.2), at("6", 1, 2, 0.7, 0.2)});
    ASSERT_NO_FATAL_FAILURE(nested_sections(17));
    double centre[2] = {};
    for (int i = 0; i < 3; ++i) click("5");
    click("6");
    view_centre(centre);
    click("zur");
    Record r(168);
    int16_t options = 2 + 8 + 16 + 64 + 128, prompt = 0, menu = 0, pickobj = 0, chosen = 0;
    EXPECT_EQ(EW_SELEK(int16_t{0}, options, prompt, menu, int16_t{0}, pickobj, r.data(), chosen), 9999);
    EXPECT_NEAR(centre[0], e(0.7), 0.1 * (hi_e_ - lo_e_));
    EXPECT_FALSE(ran_out());
}

// The site plan's redraw after a zoom reads the turnouts in the new view;
// the chosen one's selection bits must still go to its own record, not to
// the turnout the redraw read last.
void redraw_with_turnouts() {
    host_routine();
    EW_ZALL(int16_t{0});
}

TEST_F(TurnoutChoice, AZoomedChoiceWritesItsBitsToItsOwnRecord) {
    active_alignment();
    const Record five = at("5", 1, 2, 0.3, 0.2), six = at("6", 1, 2, 0.32, 0.2);
    turnouts({five, six});
    velk::addr32_t routine = velk::to_addr(reinterpret_cast<const void*>(&redraw_with_turnouts));
    ASSERT_NO_FATAL_FAILURE(nested_sections(1));
    ASSERT_EQ(CADFUP(int16_t{1}, int16_t{0}, routine), 0);
    const int before = redraws();
    auto stored = [](int32_t k) {
        Record now(168);
        int16_t mode = 0;
        EXPECT_EQ(EW_LESP(int16_t{1}, mode, k, now.data()), 0);
        return now;
    };
    auto same_but_bits = [](Record a, Record b) {
        weiche_test::i16(a, 156, 0);
        weiche_test::i16(b, 156, 0);
        return a == b;
    };
    click("5");
    Step shown{-1, -1, 0};
    shown.check = [&] {
        EXPECT_GT(redraws(), before) << "the zoom redrew the site plan";
        const Record r5 = stored(2), r6 = stored(3);
        EXPECT_TRUE(same_but_bits(r5, five));
        EXPECT_EQ(weiche_test::i16(r5, 156), 3) << "the chosen turnout is highlighted";
        EXPECT_TRUE(same_but_bits(r6, six)) << "the other turnout keeps its data";
        EXPECT_EQ(weiche_test::i16(r6, 156), 0);
    };
    steps().push_back(shown);
    click("zur");
    Record r(168);
    int16_t options = 2 + 8 + 64 + 128, prompt = 0, menu = 0, pickobj = 0, chosen = 0;
    int16_t st = 0;
    EWAUF(int16_t{1}, st);  // the caller's session keeps the file open
    ASSERT_EQ(st, 0);
    EXPECT_EQ(EW_SELEK(int16_t{0}, options, prompt, menu, int16_t{0}, pickobj, r.data(), chosen), 9999);
    EXPECT_FALSE(ran_out());
    EXPECT_EQ(stored(2), five);
    EXPECT_EQ(stored(3), six);
    EWZU(int16_t{1}, int16_t{0}, st);
}

// Browsing makes a window-pick object for its data window when the
// site-plan library is there, and turnouts are then redrawn against the
// object's rectangle; without the library there is no object.
TEST_F(TurnoutChoice, BrowsingWithAndWithoutTheSitePlanLibrary) {
    active_alignment();
    turnouts({at("5", 1, 2, 0.5, 0.2)});
    for (const bool bound : {true, false}) {
        // Unbound: a folder without libraries, since the built site-plan
        // library has the window-pick object too.
        const filesys::StartDirProvider stand_ins = [] { return std::string(VELK_BIN_DIR "/testmodules/stand-ins/"); };
        const filesys::StartDirProvider none = [] { return std::string(VELK_BIN_DIR "/testmodules/none/"); };
        filesys::set_start_dir_provider(bound ? stand_ins : none);
        click("5");
        click("5");  // the turnout shown is redrawn first
        click("zur");
        Record r = weiche_test::project_record();
        int16_t options = 199, prompt = 0, menu = 0, pickobj = 0, chosen = 0;
        EXPECT_EQ(EW_SELEK(int16_t{0}, options, prompt, menu, int16_t{0}, pickobj, r.data(), chosen), 9999);
        EXPECT_EQ(pickobj, bound ? 77 : 0) << bound;
        if (bound) {
            const auto lib = plat::lib_find_loaded(std::string(VELK_BIN_DIR "/testmodules/stand-ins/_SITELIB.DLL"));
            ASSERT_NE(lib, nullptr);
            const auto calls = reinterpret_cast<int32_t (*)(int32_t)>(plat::lib_routine(lib, "STAND_IN_CALLS"));
            EXPECT_EQ(calls(0), 1) << "one pick object";
            EXPECT_GE(calls(1), 1) << "its rectangle asked when redrawing";
            NEEDSYMB(int16_t{1}, int16_t{2}, int16_t{0});
        }
        filesys::set_start_dir_provider(nullptr);
    }
    EXPECT_FALSE(ran_out());
}

// The turnout choice started from the caller's menu while no menu level can
// be made (the object registry full): the list gets no level, the caller's
// menu stays as it was (level, items), and the flow answers "zurück"
// without a choice; with the registry free again the list is chosen from.
TEST_F(TurnoutChoice, AListWhoseLevelCannotBeMadeLeavesTheCallersMenu) {
    turnouts({at("5", 1, 2, 0.3, 0.2), at("6", 1, 2, 0.7, 0.2)});
    const auto rows = [] {
        std::string all;
        for (int r = 0; r < 40; ++r) all += row_text(menu_window(), r) + "\n";
        return all;
    };
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    const int16_t before = cad::menu_level();
    const std::string shown = rows();
    std::vector<int16_t> held;
    const PozHandler probe = [](const int16_t& m, void*, void*, void*) -> int32_t { return m == 5 ? 12 : 0; };
    // Full when two in a row are refused: a walk step that refuses one
    // object or allocation leaves room that the next takes.
    for (int refused = 0; refused < 2;) {
        const int16_t h = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0});
        if (h <= 0) {
            ++refused;
            continue;
        }
        refused = 0;
        held.push_back(h);
    }
    Record r(168);
    const Record untouched = r;
    int16_t chosen = 5;
    const int16_t answer = choose(int16_t{2}, r, chosen);
    for (const int16_t h : held) POZ_LOE(h);
    EXPECT_EQ(answer, 9999);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(r, untouched);
    EXPECT_EQ(cad::menu_level(), before);
    EXPECT_EQ(rows(), shown);
    EXPECT_FALSE(ran_out()) << "the flow ran on the caller's menu";
    steps().clear();
    ran_out() = false;
    click("6");
    EXPECT_EQ(choose(int16_t{2}, r, chosen), 2);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(cad::menu_level(), before);
    EXPECT_FALSE(ran_out());
    CMENUR();
}

}  // namespace
