// The point code menu: single points picked twice take the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "interact_fixture.h"
#include "platform/files.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/keycodes.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/marks.h"
#include "sitelib/pointcode.h"
#include "sitelib/points.h"
#include "sitelib/redraw.h"
#include "symbol_probe.h"

namespace {

class PointCodeChange : public interact_test::SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        int16_t points_drawn = 3;
        LAG_GFLAG(int16_t{2}, points_drawn);
    }
    void TearDown() override {
        forget_points();
        SitePlanScreen::TearDown();
    }
    static std::vector<std::string> rows() { return window_rows(20); }
    // A marked point of code 7 at the site-plan position of a pixel.
    static int32_t point(const std::string& name, int16_t sx, int16_t sy) {
        return mark_point(point_under(name, sx, sy, 7));
    }
    static int16_t code_of(int32_t reference) {
        double e = 0, n = 0;
        int16_t code = -99, status = 0;
        HPKT32(int16_t{0}, reference, e, n, code, status);
        EXPECT_EQ(status, 0);
        return code;
    }
};

// A, then B, then B again: only B takes the code word (0 at the start,
// left as it is by Enter in the code mask).
TEST_F(PointCodeChange, OnlyThePointPickedTwiceChanges) {
    const int32_t a = point("A", 300, 200), b = point("B", 400, 200);
    EXPECT_GT(CMENU(int16_t{2450}, 0, 0), 0);  // the menu's own, so that its items can be chosen
    cad_test::steps().push_back(choose(2));
    cad_test::steps().push_back(key(13));  // the code mask
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(click(400, 200));
    cad_test::steps().push_back(click(400, 200));
    cad_test::steps().push_back(choose(9999));
    PKTART();
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(code_of(a), 7);
    EXPECT_EQ(code_of(b), 0);
}

// "zurück" takes the menu's part off the status-line text (characters 16
// to 50) and leaves the rest of the drawing status block as it was.
TEST_F(PointCodeChange, BackBlanksTheStatusLineFromCharacter16) {
    uint8_t before[sitelib::kStatusBlockSize];
    GSTAT_ACT(int16_t{0}, before);
    uint8_t block[sitelib::kStatusBlockSize];
    std::memcpy(block, before, sizeof block);
    for (int i = 0; i < 50; ++i) block[i] = static_cast<uint8_t>('A' + i % 26);
    GSTAT_ACT(int16_t{1}, block);
    EXPECT_GT(CMENU(int16_t{2450}, 0, 0), 0);
    cad_test::steps().push_back(choose(9999));
    PKTART();
    EXPECT_TRUE(cad_test::steps().empty());
    uint8_t after[sitelib::kStatusBlockSize];
    GSTAT_ACT(int16_t{0}, after);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(after), 50),
              std::string(reinterpret_cast<char*>(block), 15) + std::string(35, ' '));
    EXPECT_EQ(std::memcmp(after + 50, block + 50, sizeof after - 50), 0);
    GSTAT_ACT(int16_t{1}, before);
}

// The search takes no negative code (its message, then the field again;
// Esc leaves it unsearched) and searches a code no point has to the end.
// Leaving the one field upwards is no Esc: a negative code gets the
// message, any other is searched.
TEST_F(PointCodeChange, SearchCodes) {
    point("A", 300, 200);  // code 7
    struct Case {
        const char* typed;
        int16_t leave;  // the key that ends the field
        std::vector<int16_t> keys;
        const char* message;
        int16_t searched;
    };
    const Case cases[] = {
        {"-1", 13, {13, 27}, "Wert unzul", 0},
        {"5", 13, {13}, "Keine Punkte mit dem Punktkode    5 gefunden.", 5},
        {"-1", screen::kKeyUp, {13, 27}, "Wert unzul", 0},
        {"7", screen::kKeyUp, {27}, "weitere Punkte suchen?", 7},  // found; no more
    };
    for (const Case& c : cases) {
        for (const char* t = c.typed; *t != '\0'; ++t) cad_test::steps().push_back(key(static_cast<int16_t>(*t)));
        cad_test::steps().push_back(key(c.leave));
        std::vector<std::string> box;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            cad_test::Step s = key(c.keys[i]);
            if (i == 0) s.check = [&box] { box = rows(); };
            cad_test::steps().push_back(s);
        }
        int16_t code = 0;
        PKTART_SUCH(int16_t{0}, code);
        EXPECT_EQ(code, c.searched) << c.typed << " " << c.leave;
        EXPECT_TRUE(std::any_of(box.begin(), box.end(),
                                [&c](const std::string& r) { return r.find(c.message) != std::string::npos; }))
            << c.typed << " " << c.leave;
        EXPECT_TRUE(cad_test::steps().empty()) << c.typed << " " << c.leave;
        EXPECT_FALSE(cad_test::ran_out()) << c.typed << " " << c.leave;
        cad_test::steps().clear();
    }
}

// The change of all marked points keeps the CAD menu greyed through the
// code mask and the question after it, and shows it again for the menu.
TEST_F(PointCodeChange, AllMarkedKeepsTheMenuGreyedUntilTheQuestionIsAnswered) {
    point("A", 300, 200);
    EXPECT_GT(CMENU(int16_t{2450}, 0, 0), 0);
    std::vector<int32_t> seen;
    // The step, noting first whether the menu is shown.
    const auto noted = [&seen](cad_test::Step s) {
        const std::function<void()> then = s.check;
        s.check = [&seen, then] {
            seen.push_back(CADINFO(int16_t{201}));
            if (then) then();
        };
        return s;
    };
    cad_test::steps().push_back(choose(3));
    cad_test::steps().push_back(noted(key(13)));   // the code mask
    cad_test::steps().push_back(noted(key('n')));  // the question: no
    cad_test::steps().push_back(noted(choose(9999)));
    PKTART();
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 1}));
}

// The same run as the user gives it, by presses and keys from the window:
// the code mask stands in the input window; once it is left, the question
// stands there alone, without the mask's " Kode" or the typed code. Yes
// gives the marked point the code; the unmarked one keeps its own.
TEST_F(PointCodeChange, TheQuestionAfterTheCodeMaskStandsAlone) {
    const int32_t a = point("A", 300, 200), b = point_under("B", 400, 200, 7);
    EXPECT_GT(CMENU(int16_t{2450}, 0, 0), 0);
    const auto events = [](std::function<void()> then) {
        cad_test::Step s{-1, -1, cad_test::kWindowEvents};
        s.check = then;
        return s;
    };
    const auto post = [](plat::Key key, uint8_t ch) {
        plat::InputEvent ev;
        ev.key = key;
        ev.ch = ch;
        plat::display_post_event(ev);
    };
    // The menu line of "mark. Punkte", pressed.
    cad_test::steps().push_back(events([] {
        const int16_t slot = KENNSU(int16_t{3});
        const cad::Layout L = cad::layout();
        for (int16_t r = 1; slot > 0 && r <= 150; ++r)
            if (cad::menu_row(r) == slot) return post_press(L.menu_rect[0] + r - 1, L.menu_rect[1] + 1);
        ADD_FAILURE() << "no menu line with code 3";
    }));
    int16_t window = 0;
    std::vector<std::string> mask, question;
    cad_test::steps().push_back(events([&] {
        window = BFENAKT(int16_t{0}, int16_t{0});
        mask = rows();
        post(plat::Key::kNone, '1');
    }));
    cad_test::steps().push_back(events([&] { post(plat::Key::kNone, '2'); }));
    cad_test::steps().push_back(events([&] { post(plat::Key::kEnter, 0); }));
    cad_test::steps().push_back(events([&] {
        for (int16_t r = 0; r < 4; ++r) question.push_back(screen::window_row(window, r));
        for (const std::string& r : rows()) question.push_back(r);
        post(plat::Key::kNone, 'j');
    }));
    cad_test::steps().push_back(choose(9999));
    PKTART();
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_TRUE(has(mask, " Kode")) << ::testing::PrintToString(mask);
    EXPECT_TRUE(has(question, "Punktkode 12 vergeben?")) << ::testing::PrintToString(question);
    EXPECT_FALSE(has(question, " Kode ")) << ::testing::PrintToString(question);
    EXPECT_EQ(code_of(a), 12);
    EXPECT_EQ(code_of(b), 7);
}

// The screen rows as the user sees them: the topmost window's cell at
// each place.
std::vector<std::string> screen_rows() {
    std::vector<std::string> out;
    for (int16_t r = 0; r < BF_INFO(int16_t{101}); ++r) {
        std::string row;
        for (int16_t c = 0; c < BF_INFO(int16_t{102}); ++c) {
            uint8_t ch = ' ';
            uint16_t attribute = 0;
            row += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
        }
        out.push_back(row);
    }
    return out;
}

// A step that posts one window event (a real key) and lets the wait take it.
cad_test::Step typed(plat::Key key, uint8_t ch, std::function<void()> first = nullptr) {
    cad_test::Step s{-1, -1, cad_test::kWindowEvents};
    s.check = [key, ch, first] {
        if (first) first();
        plat::InputEvent ev;
        ev.key = key;
        ev.ch = ch;
        plat::display_post_event(ev);
    };
    return s;
}

void refuse_next_point_write() { plat::io_fail_arm(1, plat::IoFault::kFail, "*.pks"); }

// Code 12 typed into the code mask; then the steps of the function, the
// box read off the screen and left with Enter, and `back` ("zurück").
std::vector<std::string> give_code(std::initializer_list<cad_test::Step> function, const cad_test::Step& back) {
    std::vector<std::string> box;
    cad_test::steps().push_back(typed(plat::Key::kNone, '1'));
    cad_test::steps().push_back(typed(plat::Key::kNone, '2'));
    cad_test::steps().push_back(typed(plat::Key::kEnter, 0));
    for (const cad_test::Step& s : function) cad_test::steps().push_back(s);
    cad_test::steps().push_back(typed(plat::Key::kEnter, 0, [&box] { box = screen_rows(); }));
    cad_test::steps().push_back(back);
    PKTART();
    plat::io_fail_disarm();
    return box;
}

const char kRefused[] = "Der Punktkode konnte f\x81r 1 Punkt(e) nicht gespeichert werden!";

// All marked points, the point file refusing the first write: the refused
// point keeps its place in the point database, so the walk goes on past it
// (a write that kept failing would otherwise be met for ever); it keeps its
// code and is told, the other point has the new code.
TEST_F(PointCodeChange, AllMarkedTellsAPointThePointFileRefused) {
    const int32_t a = point("A", 300, 200), b = point("B", 400, 200);
    EXPECT_GT(CMENU(int16_t{2450}, 0, 0), 0);
    cad_test::steps().push_back(choose(3));
    const std::vector<std::string> box =
        give_code({typed(plat::Key::kNone, 'j', refuse_next_point_write)}, choose(9999));
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_TRUE(has(box, kRefused)) << ::testing::PrintToString(box);
    const int16_t first = code_of(a), second = code_of(b);
    EXPECT_TRUE((first == 7 && second == 12) || (first == 12 && second == 7)) << first << ", " << second;
}

// A single point picked twice whose write the point file refuses: told,
// and the point keeps its code.
TEST_F(PointCodeChange, SingleTellsAPointThePointFileRefused) {
    const int32_t a = point("A", 300, 200);
    EXPECT_GT(CMENU(int16_t{2450}, 0, 0), 0);
    cad_test::steps().push_back(choose(2));
    const std::vector<std::string> box =
        give_code({click(300, 200), cad_test::Step{300, 200, int16_t{901}, refuse_next_point_write}}, choose(9999));
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_TRUE(has(box, kRefused)) << ::testing::PrintToString(box);
    EXPECT_EQ(code_of(a), 7);
}

// "mark. Punkte" with point symbols on: each changed point is drawn again
// with the symbol of its new code, not that of code 1; the point keeps
// its place and takes the code.
TEST_F(PointCodeChange, AllMarkedRedrawsEachPointWithItsNewCodesSymbol) {
    for (const int16_t extra : {int16_t{0}, int16_t{2}}) {  // with and without the code source's symbol bit
        interact_test::PlotSymbols probe({"PSYMBOL 1,1,4,B:1", "PSYMBOL 7,7,5,B:2", "PSYMBOL 12,12,6,B:3"}, extra);
        ASSERT_EQ(probe.status(), 0);
        const int32_t a = point(extra == 0 ? "A" : "B", 300, 200);
        double x = 0, y = 0;
        point_at(300, 200, x, y);
        const auto new_code = probe.symbol_of(12, x, y), code_one = probe.symbol_of(1, x, y);
        ASSERT_FALSE(new_code.empty());
        ASSERT_NE(new_code, code_one);
        EXPECT_GT(CMENU(int16_t{2450}, 0, 0), 0);
        cad_test::steps().push_back(choose(3));
        cad_test::steps().push_back(typed(plat::Key::kNone, '1'));
        cad_test::steps().push_back(typed(plat::Key::kNone, '2'));
        cad_test::steps().push_back(typed(plat::Key::kEnter, 0));
        cad_test::steps().push_back(typed(plat::Key::kNone, 'j'));
        cad_test::steps().push_back(choose(9999));
        PKTART();
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
        EXPECT_EQ(code_of(a), 12) << extra;
        EXPECT_TRUE(probe.drawn(new_code)) << extra;
        EXPECT_FALSE(probe.drawn(code_one)) << extra;
        PSELS32(a, uint8_t{0});  // the next round's point is the only marked one
        cad_test::steps().clear();
    }
}

}  // namespace
