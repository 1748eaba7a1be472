// The point marking menu: the ranges, the number mask and single points
// mark exactly the points they name.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../present/tests/spinner_probe.h"
#include "interact_fixture.h"
#include "iofail_walk.h"
#include "platform/display.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "sitelib/fktpol.h"
#include "sitelib/marks.h"
#include "sitelib/objdraw.h"
#include "sitelib/pmark.h"
#include "sitelib/pointsearch.h"
#include "sitelib/settings.h"
#include "symbol_probe.h"
#include "velk/le.h"

namespace {

class PointMarking : public interact_test::SitePlanScreen {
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
    // An unmarked point at the site-plan position of a pixel.
    static int32_t point(const std::string& name, int16_t sx, int16_t sy, int16_t code = 0, double height = 0) {
        const int32_t r = point_under(name, sx, sy, code, height);
        int16_t status = 0;
        if (height != 0) PKTHOA(int16_t{1}, r, height, status);
        EXPECT_EQ(status, 0);
        return r;
    }
    // Runs the menu: one function, its keys, then "zurück".
    static void run(int16_t function, const std::vector<std::string>& typed) {
        EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
        cad_test::steps().push_back(choose(function));
        for (const std::string& t : typed) type(t);
        cad_test::steps().push_back(choose(9999));
        PMARK();
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
    }
    static std::string marks(const std::vector<int32_t>& points) {
        std::string s;
        for (int32_t p : points) s += LPSEL(p) == 1 ? '1' : '0';
        return s;
    }
};

// The number mask compares position by position after upper-casing: "?"
// stands for any character, a blank too, so the trailing blanks of the mask
// keep longer numbers out.
TEST_F(PointMarking, NumberMaskMatchesWholeNumbers) {
    const std::vector<int32_t> p = {point("A100", 300, 200), point("A1", 310, 200), point("A10000", 320, 200),
                                    point("B100", 330, 200), point("AX9Z", 340, 200)};
    for (const char* mask : {"A???", "a???"}) {
        PKFLGA(int16_t{11}, int16_t{0});
        run(3, {mask});
        EXPECT_EQ(marks(p), "11001") << mask;
    }
}

// Codes and heights: a range given falling is exchanged; the height bounds
// take the rounding tolerance of three decimals; Esc marks nothing.
TEST_F(PointMarking, CodeAndHeightRanges) {
    const std::vector<int32_t> codes = {point("1", 300, 200, 9), point("2", 310, 200, 10), point("3", 320, 200, 30),
                                        point("4", 330, 200, 31)};
    run(4, {"30", "10"});
    EXPECT_EQ(marks(codes), "0110");
    PKFLGA(int16_t{11}, int16_t{0});
    const std::vector<int32_t> heights = {point("5", 300, 100, 0, 9.9994), point("6", 310, 100, 0, 9.9996),
                                          point("7", 320, 100, 0, 10.0004), point("8", 330, 100, 0, 10.0006)};
    run(5, {"10.000", "10.000"});
    EXPECT_EQ(marks(heights), "0110");
    PKFLGA(int16_t{11}, int16_t{0});
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    cad_test::steps().push_back(choose(4));
    cad_test::steps().push_back(key(27));
    cad_test::steps().push_back(choose(9999));
    PMARK();
    EXPECT_EQ(marks(codes), "0000");
}

// "demarkieren", "Nr-Bereich": the mask shows its whole label inside the
// input window, and the range typed there loses its marks, no other point.
TEST_F(PointMarking, TheUnmarkRangeMaskFitsItsWindow) {
    const std::vector<int32_t> p = {point("1", 300, 200), point("2", 310, 200), point("3", 320, 200),
                                    point("4", 330, 200)};
    PKFLGA(int16_t{12}, int16_t{1});
    for (const bool unmark : {true, false}) {
        if (!unmark) PKFLGA(int16_t{11}, int16_t{0});
        std::vector<std::string> shown;
        EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
        cad_test::steps().push_back(choose(unmark ? 88 : 87));
        cad_test::steps().push_back(choose(8));
        cad_test::Step first = key('2');
        first.check = [&shown] { shown = input_window_shown(); };
        cad_test::steps().push_back(first);
        cad_test::steps().push_back(key(13));
        type("3");
        cad_test::steps().push_back(choose(9999));
        PMARK();
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
        const char* label = unmark ? " demarkieren" : " markieren";
        EXPECT_TRUE(has(shown, label)) << ::testing::PrintToString(shown);
        EXPECT_TRUE(has(shown, "Punktnummer von")) << ::testing::PrintToString(shown);
        EXPECT_EQ(marks(p), unmark ? "1001" : "0110");
    }
}

// From above to: the message, then the first field again.
TEST_F(PointMarking, HeightFromAboveToAsksAgain) {
    const int32_t a = point("1", 300, 200, 0, 5.0);
    run(5, {"6", "4", "", "4", "6"});
    EXPECT_EQ(LPSEL(a), 1);
}

// "einzeln" inverts in both modes; the same point twice restores it.
TEST_F(PointMarking, SinglePickedTwiceRestores) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200);
    PSELS32(b, uint8_t{1});
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    cad_test::steps().push_back(choose(88));
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(click(400, 200));
    cad_test::steps().push_back(choose(9999));
    PMARK();
    EXPECT_EQ(marks({a, b}), "10");
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(choose(9999));
    PMARK();
    EXPECT_EQ(marks({a, b}), "00");
}

// In the default function a typed point number inverts that point's mark;
// a number the database lacks gives 2760 and asks again.
TEST_F(PointMarking, ATypedNumberInvertsItsPoint) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200);
    std::vector<std::string> seen;
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    type("2");
    type("99");
    cad_test::Step look = key(13);
    look.check = [&seen] { seen = window_rows(6); };
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(choose(9999));
    PMARK();
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(marks({a, b}), "01");
    EXPECT_TRUE(has(seen, "Punkt 99 nicht gefunden!")) << (seen.empty() ? "" : seen[0]);
}

// Through the real menu with the window's own events: while "einzeln", the
// default function, waits with the pointer over the drawing, its menu row
// stands out and no other does; after "Nr-Maske" left with Esc it is the
// default again, and a click inverts the point under it.
TEST_F(PointMarking, TheDefaultFunctionsRowStandsOutWhileItWaits) {
    const int32_t a = point("1", 300, 200);
    // The screen row of a menu code, 0 when the menu shows none.
    auto row_of = [](int16_t code) {
        const int16_t slot = KENNSU(code);
        const cad::Layout L = cad::layout();
        for (int16_t r = 1; slot > 0 && r <= 150; ++r)
            if (cad::menu_row(r) == slot) return L.menu_rect[0] + r - 1;
        return 0;
    };
    // Whether a menu row is shown inverted: its first pixel against that of
    // a row that is not.
    auto stands_out = [](int row, int plain_row) {
        const plat::Bitmap& b = plat::display_back_buffer();
        const int x = cad::layout().menu_rect[1] * 8 + 1;
        return b.at(x, row * 16 + 1) != b.at(x, plain_row * 16 + 1);
    };
    auto post = [](plat::InputEvent::Kind kind, int x, int y) {
        plat::InputEvent ev;
        ev.kind = kind;
        ev.button = 1;
        ev.x = static_cast<int16_t>(x);
        ev.y = static_cast<int16_t>(y);
        plat::display_post_event(ev);
    };
    auto event = [](std::function<void()> then) {
        cad_test::Step s{-1, -1, cad_test::kWindowEvents};
        s.check = then;
        return s;
    };
    struct Look {
        bool single = false, number_mask = false, back = false;
    };
    std::vector<Look> seen;
    auto look = [&] {
        const int plain = row_of(6);  // "alle" of "Mark. umkehren"
        ASSERT_GT(plain, 0);
        seen.push_back({stands_out(row_of(2), plain), stands_out(row_of(3), plain), stands_out(row_of(9999), plain)});
    };
    auto click_code = [&](int16_t code) {
        const int row = row_of(code);
        ASSERT_GT(row, 0) << code;
        post(plat::InputEvent::Kind::kButtonDown, (cad::layout().menu_rect[1] + 2) * 8 + 4, row * 16 + 8);
    };
    // A move over the drawing is taken without a code: the step after it
    // comes at the same wait, once the menu has followed the pointer.
    auto over_drawing = [&] { post(plat::InputEvent::Kind::kMouseMove, 250, 250); };
    cad_test::steps().push_back(event(over_drawing));
    cad_test::steps().push_back(event([&] {
        look();
        click_code(3);  // "Nr-Maske"
    }));
    cad_test::steps().push_back(event([] {
        plat::InputEvent esc;
        esc.key = plat::Key::kEscape;
        esc.ch = 27;
        plat::display_post_event(esc);
    }));
    cad_test::steps().push_back(event(over_drawing));
    cad_test::steps().push_back(event([&] {
        look();
        post(plat::InputEvent::Kind::kButtonDown, 300, 200);
    }));
    cad_test::steps().push_back(event([&] { click_code(9999); }));
    PMARK();
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    ASSERT_EQ(seen.size(), 2u);
    for (const Look& l : seen) {
        EXPECT_TRUE(l.single);
        EXPECT_FALSE(l.number_mask);
        EXPECT_FALSE(l.back);
    }
    EXPECT_EQ(LPSEL(a), 1);
}

// "alle" marks with OR; unmarking clears the whole word, PSELS32 only bit 0.
TEST_F(PointMarking, AllAndSingleFlagWords) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200);
    PKFLG(int16_t{12}, a, int16_t{6});
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    cad_test::steps().push_back(choose(1));
    cad_test::steps().push_back(key('J'));
    cad_test::steps().push_back(choose(9999));
    PMARK();
    EXPECT_EQ(PKFLG(int16_t{1}, a, int16_t{-1}) & 0x7FFF, 7);
    PSELS32(a, uint8_t{0});
    EXPECT_EQ(PKFLG(int16_t{1}, a, int16_t{-1}) & 0x7FFF, 6);
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    cad_test::steps().push_back(choose(88));
    cad_test::steps().push_back(choose(1));
    cad_test::steps().push_back(key('J'));
    cad_test::steps().push_back(choose(9999));
    PMARK();
    EXPECT_EQ(PKFLG(int16_t{1}, a, int16_t{-1}) & 0x7FFF, 0);
    EXPECT_EQ(LPSEL(b), 0);
}

// "alle" (PMRK_ALLE) whose coordinate index fails at its k-th read: every
// point is marked, or the user reads that the marks could not be changed
// (23148); never part of them marked without a word.
TEST_F(PointMarking, MarksTheIndexCannotChangeAreTold) {
    std::vector<int32_t> p;
    for (int i = 0; i < 300; ++i) p.push_back(point("P" + std::to_string(i), static_cast<int16_t>(100 + i), 200));
    std::vector<std::string> seen;
    int told = 0;
    const int64_t calls = plat_test::failure_walk({[&] {
                                                       seen.clear();
                                                       cad_test::steps().clear();
                                                       ASSERT_EQ(PKFLGA(int16_t{11}, int16_t{0}), 0);
                                                       cad_test::Step answer = key(13);
                                                       answer.check = [&seen] { seen = screen_rows(); };
                                                       cad_test::steps().push_back(answer);
                                                   },
                                                   [] {
                                                       sitelib::pmark_all(true);
                                                       return int64_t{0};
                                                   },
                                                   [&](bool, int64_t) {
                                                       cad_test::steps().clear();
                                                       if (has(seen, "Punktmarkierungen konnten nicht")) {
                                                           ++told;
                                                           return;
                                                       }
                                                       EXPECT_EQ(marks(p), std::string(p.size(), '1'));
                                                   }},
                                                  plat::IoFault::kRead);
    EXPECT_GT(calls, 0);
    EXPECT_GT(told, 0);
}

// While "alle" redraws the view, message line 1 holds "Punktdatenbank
// wird gelesen .." with the spinner after it; a key pressed meanwhile asks
// whether to stop, and "no" goes on to the end.
TEST_F(PointMarking, TheReadingTextStandsBeforeTheSpinner) {
    std::vector<int32_t> points;
    for (int i = 0; i < 110; ++i)
        points.push_back(point(std::to_string(i + 1), static_cast<int16_t>(300 + 8 * (i % 11)),
                               static_cast<int16_t>(200 + 8 * (i / 11))));
    present_test::SpinnerSeen spinner;
    std::string line1 = "?";
    cad_test::Step yes = key('J');
    yes.check = [] {  // a key the redraw's abort poll finds
        plat::InputEvent ev;
        ev.ch = 'x';
        plat::display_post_event(ev);
    };
    cad_test::Step go_on = key('N');
    go_on.check = [&] {
        spinner = present_test::spinner_seen();
        line1 = present_test::row_below_top(1);
    };
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    for (const cad_test::Step& s : {choose(1), yes, go_on, choose(9999)}) cad_test::steps().push_back(s);
    PMARK();
    EXPECT_TRUE(cad_test::steps().empty());
    const std::string text = "Punktdatenbank wird gelesen ..";
    EXPECT_EQ(line1.substr(0, text.size()), text) << line1;
    ASSERT_TRUE(spinner.exists);
    EXPECT_EQ(spinner.line, 1);
    EXPECT_EQ(spinner.column, static_cast<int16_t>(text.size()));
    EXPECT_EQ(marks({points.front(), points.back()}), "11");
}

// A host that sets the base of the point texts gets its own menu, prompt
// and question; with the base back at 3700 the library's own are shown.
TEST_F(PointMarking, TheHostsTextsFromTheBaseItSets) {
    constexpr int16_t kBase = 20660;  // a number range of the tests
    constexpr uint32_t kHost = 4712;
    std::vector<velk::texttab::Text> texts{{kBase + 2, cad_test::item("Eigene", 0) + cad_test::item("alle", 1) +
                                                           cad_test::item("zur\x81"
                                                                          "ck",
                                                                          9999)},
                                           {kBase + 8, "Eigene Frage?"},
                                           {kBase + 10, "Eigener Punkt"}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error)) << error;
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    ASSERT_GE(velk::texts::register_table(kHost, table.data(), static_cast<uint32_t>(table.size())), 0);
    const int32_t a = point("1", 300, 200);
    struct Seen {
        std::string menu, prompt;
        std::vector<std::string> question;
    };
    const auto run_with = [&](int16_t base) {
        Seen seen;
        PKT_PTXNR(base);
        cad_test::Step look = key(0);
        look.check = [&seen] {
            for (int r = 0; r < 4; ++r) seen.menu += row_text(menu_window(), r) + "|";
            seen.prompt = screen::window_row(cad::layout().prompt, 0);
        };
        cad_test::steps().push_back(look);
        cad_test::steps().push_back(choose(1));
        cad_test::Step yes = key('J');
        yes.check = [&seen] { seen.question = window_rows(4); };
        cad_test::steps().push_back(yes);
        cad_test::steps().push_back(choose(9999));
        PMARK();
        PKT_PTXNR(int16_t{3700});
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
        return seen;
    };
    const Seen host = run_with(kBase);
    EXPECT_NE(host.menu.find("Eigene"), std::string::npos) << host.menu;
    EXPECT_NE(host.prompt.find("Eigener Punkt"), std::string::npos) << host.prompt;
    EXPECT_TRUE(has(host.question, "Eigene Frage?")) << (host.question.empty() ? "" : host.question[0]);
    EXPECT_EQ(LPSEL(a), 1);
    PKFLGA(int16_t{11}, int16_t{0});
    const Seen own = run_with(int16_t{3700});
    EXPECT_EQ(own.menu.find("Eigene"), std::string::npos) << own.menu;
    EXPECT_NE(own.prompt.find("Punkt w\x84hlen"), std::string::npos) << own.prompt;
    EXPECT_TRUE(has(own.question, "alle Punkte markieren?"));
    EXPECT_EQ(LPSEL(a), 1);
    velk::texts::unregister_table(kHost);
}

// The polygon input leaves the caller's prompt line as it found it, however
// often it asked for the first point.
TEST_F(PointMarking, PolygonRestoresTheCallersPrompt) {
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    CATEXT(int16_t{3710}, int16_t{0});
    const int16_t prompt = cad::layout().prompt;
    const std::string before = row_text(prompt, 0);
    std::string during;
    cad_test::Step look = key(-7);
    look.check = [&during, prompt] { during = row_text(prompt, 0); };
    for (auto s : {key(-10100), key(-10100), click(300, 200), look}) cad_test::steps().push_back(s);
    std::vector<uint8_t> poly(sitelib::kFunctionPolygonSize, 0);
    int16_t menu = 7;
    FKTPOL32(int16_t{2}, poly.data(), menu, int16_t{10000}, int16_t{0});
    EXPECT_EQ(menu, 7);
    EXPECT_NE(during, before);
    EXPECT_EQ(row_text(prompt, 0), before);
    CATEXR();
}

// A click within 5 pixels of the first vertex closes only from the third
// vertex on; mode 2 hands the polygon back with 999 and the closing click.
TEST_F(PointMarking, PolygonClosesFromThreeVertices) {
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    for (auto s : {click(300, 200), click(302, 202), click(400, 200), click(400, 300), click(302, 202)})
        cad_test::steps().push_back(s);
    std::vector<uint8_t> poly(sitelib::kFunctionPolygonSize, 0);
    int16_t menu = 7;
    FKTPOL32(int16_t{2}, poly.data(), menu, int16_t{10000}, int16_t{0});
    EXPECT_EQ(menu, 999);
    EXPECT_EQ(velk::get_le16(poly.data()), 4);
    double cx = 0, cy = 0;
    point_at(302, 202, cx, cy);
    EXPECT_DOUBLE_EQ(velk::get_f64(poly.data() + 2 + 16 * 3), cx);
    EXPECT_FALSE(cad_test::ran_out());
    CMENUR();
    // The menu's polygon marks what lies inside, then asks for the next.
    const int32_t in = point("1", 380, 220), out = point("2", 250, 250);
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    cad_test::steps().push_back(choose(7));
    for (auto s : {click(300, 200), click(400, 200), click(400, 300), click(301, 201)}) cad_test::steps().push_back(s);
    cad_test::steps().push_back(choose(9999));
    PMARK();
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(marks({in, out}), "10");
}

// "im Polygon" chosen again while a line is asked for (" vorh. Linie")
// ends the polygon input with 0, which runs the polygon, the last function,
// again.
TEST_F(PointMarking, PolygonRunsAgainAfterACodeZero) {
    const int32_t in = point("1", 380, 220), out = point("2", 250, 250);
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    cad_test::steps().push_back(choose(7));
    cad_test::Step option = key(0);
    option.check = [] {
        const cad::Layout L = cad::layout();
        cad_test::steps().push_front(at(L.menu_rect[2] - 1, L.menu_rect[1] + 1, int16_t{901}));
    };
    cad_test::steps().push_back(option);
    cad_test::steps().push_back(choose(7));
    for (auto s : {click(300, 200), click(400, 200), click(400, 300), click(301, 201)}) cad_test::steps().push_back(s);
    cad_test::steps().push_back(choose(9999));
    PMARK();
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(marks({in, out}), "10");
}

// A 101st entered point is refused with its message and the input goes
// on; the options entry still closes the polygon as its 101st vertex.
TEST_F(PointMarking, PolygonTakesAHundredPoints) {
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    for (int16_t i = 0; i < 10; ++i)
        for (int16_t j = 0; j < 10; ++j)
            cad_test::steps().push_back(click(static_cast<int16_t>(200 + 12 * i), static_cast<int16_t>(100 + 12 * j)));
    cad_test::steps().push_back(click(450, 300));
    cad_test::steps().push_back(key(13));  // the message
    cad_test::Step option = key(0);
    option.check = [] {
        const cad::Layout L = cad::layout();
        cad_test::steps().push_front(at(L.menu_rect[2] - 1, L.menu_rect[1] + 1, int16_t{901}));
    };
    cad_test::steps().push_back(option);
    std::vector<uint8_t> poly(sitelib::kFunctionPolygonSize, 0);
    int16_t menu = 7;
    FKTPOL32(int16_t{2}, poly.data(), menu, int16_t{10000}, int16_t{0});
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_EQ(menu, 999);
    ASSERT_EQ(velk::get_le16(poly.data()), 101);
    double x = 0, y = 0;
    point_at(200, 100, x, y);
    EXPECT_EQ(velk::get_f64(poly.data() + 2 + 16 * 100), x);
    point_at(308, 208, x, y);
    EXPECT_EQ(velk::get_f64(poly.data() + 2 + 16 * 99), x);
    CMENUR();
}

// Texts inside a closed polygon with a question: "no" leaves them and the
// polygon without its closing vertex, "yes" deletes them.
TEST_F(PointMarking, PolygonQuestionNoKeepsTexts) {
    const int16_t h = file(13, 2);
    double x = 0, y = 0;
    point_at(350, 250, x, y);
    text(2, x, y, 0, "T");
    uint8_t current[14] = {};
    const int32_t handle = h;
    std::memcpy(current, &handle, sizeof handle);
    T_ACT(int16_t{1}, current);
    const auto left = [h] {
        int16_t rmode = 1, r = 0, code = 0;
        sitelib::TextRecord t{};
        int n = 0;
        while (TXT_DLES32(rmode, h, r, code, t) == 0) ++n;
        return n;
    };
    for (const char answer : {'N', 'J'}) {
        EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
        for (auto s : {click(300, 200), click(400, 200), click(400, 300), click(301, 201)})
            cad_test::steps().push_back(s);
        cad_test::steps().push_back(key(answer));
        std::vector<uint8_t> poly(sitelib::kFunctionPolygonSize, 0);
        int16_t menu = 7;
        FKTPOL32(int16_t{1}, poly.data(), menu, int16_t{10000}, int16_t{2520});
        EXPECT_FALSE(cad_test::ran_out());
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_EQ(menu, 7);
        EXPECT_EQ(velk::get_le16(poly.data()), answer == 'N' ? 3 : 4) << answer;
        EXPECT_EQ(left(), answer == 'N' ? 1 : 0) << answer;
        CMENUR();
    }
}

// The point test of the function polygon: the box bounds count, an edge
// exactly through the position east of it counts once.
TEST(FunctionPolygonTest, PointInPolygon) {
    std::vector<uint8_t> poly(sitelib::kFunctionPolygonSize, 0);
    const double v[][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.1, 0.1}};  // last: the closing click
    velk::put_le16(poly.data(), 5);
    for (int i = 0; i < 5; ++i) {
        velk::put_f64(poly.data() + 2 + 16 * i, v[i][0]);
        velk::put_f64(poly.data() + 10 + 16 * i, v[i][1]);
    }
    const double box[] = {0, 0, 10, 10};
    for (int i = 0; i < 4; ++i) velk::put_f64(poly.data() + sitelib::kAtFunctionPolygonBox + 8 * i, box[i]);
    struct Case {
        double x, y;
        int32_t inside;
    };
    for (const Case& c : {Case{5, 5, 1}, Case{0, 5, 1}, Case{10, 5, 0}, Case{11, 5, 0}, Case{5, -1, 0}}) {
        EXPECT_EQ(XYFIND32_R8(c.x, c.y, poly.data()), c.inside) << c.x << " " << c.y;
    }
}

// "alle" with point symbols on: every point is drawn again with the symbol
// of its own code, not that of code 1, and is marked.
TEST_F(PointMarking, AllRedrawsEachPointWithItsOwnCodesSymbol) {
    const int32_t a = point("1", 300, 200, 5);
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    for (const int16_t extra : {int16_t{0}, int16_t{2}}) {  // with and without the code source's symbol bit
        interact_test::PlotSymbols probe({"PSYMBOL 1,1,3,B:1", "PSYMBOL 5,5,7,B:3"}, extra);
        ASSERT_EQ(probe.status(), 0);
        const auto own = probe.symbol_of(5, x, y), code_one = probe.symbol_of(1, x, y);
        ASSERT_FALSE(own.empty());
        ASSERT_NE(own, code_one);
        PSELS32(a, uint8_t{0});
        EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
        cad_test::steps().push_back(choose(1));
        cad_test::steps().push_back(key('J'));
        cad_test::steps().push_back(choose(9999));
        PMARK();
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
        EXPECT_EQ(LPSEL(a), 1) << extra;
        EXPECT_TRUE(probe.drawn(own)) << extra;
        EXPECT_FALSE(probe.drawn(code_one)) << extra;
        cad_test::steps().clear();
    }
}

}  // namespace
