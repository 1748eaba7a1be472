// The section dialogue driven through its menu: zooming, sections by two
// corners (pointed or typed), the previous level, choosing from the list
// and graphically.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>

#include "alloc_walk.h"
#include "gfxkit/draw.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "menu_fixture.h"
#include "velk/exec_info.h"

namespace cad_test {
namespace {

class ViewDialogTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        CADINI(int16_t{0}, 0.f, 0.f, 100.f, 100.f);
    }
    // A menu row of the dialogue (menu 101 from the top row on).
    static Step item(int row) { return at(row, 90, 901); }
    static Step back() { return item(36); }
    static bool screen_has(const std::string& text) { return !screen_line_with(text).empty(); }
    static Step checked(Step s, std::function<void()> f) {
        s.check = std::move(f);
        return s;
    }
    // What the display shows in the cells of a row from `column` on, read
    // from the toolkit's back buffer: each cell whose ink (the pixels apart
    // from the cell's most common colour) is that of the character of
    // `text` drawn there by the toolkit itself gives that character, any
    // other cell "#". The picture is left as it was.
    static std::string displayed(int row, int column, const std::string& text) {
        plat::Bitmap& back = plat::display_back_buffer();
        const std::vector<uint8_t> before = back.pixels;
        const int ch = c_GFXKIT_CONF(5), cw = c_GFXKIT_CONF(6);
        auto ink = [&](int cell, bool drawn) {
            std::vector<bool> mask;
            std::map<uint8_t, int> count;
            const int x0 = (column + cell) * cw, y0 = row * ch;
            for (int y = y0; y < y0 + ch; ++y)
                for (int x = x0; x < x0 + cw; ++x) ++count[back.at(x, y)];
            const uint8_t ground =
                drawn ? uint8_t{0} : std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                                         return a.second < b.second;
                                     })->first;
            for (int y = y0; y < y0 + ch; ++y)
                for (int x = x0; x < x0 + cw; ++x) mask.push_back(back.at(x, y) != ground);
            return mask;
        };
        std::vector<std::vector<bool>> shown;
        for (size_t i = 0; i < text.size(); ++i) shown.push_back(ink(static_cast<int>(i), false));
        c_GFXKIT_TEXT(row, column, 0x000F, text.data(), static_cast<int32_t>(text.size()));
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) out += ink(static_cast<int>(i), true) == shown[i] ? text[i] : '#';
        back.pixels = before;
        return out;
    }
};

TEST_F(ViewDialogTest, ZoomInAndOutFromTheMenu) {
    const int16_t level = cad::menu_level();
    std::string newest, oldest;
    steps().push_back(item(6));               // vergrößern
    steps().push_back(checked(item(7), [&] {  // verkleinern
        newest = row_text(menu_window(), 11);
        oldest = row_text(menu_window(), 12);
    }));
    steps().push_back(back());
    CADAUS();
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    EXPECT_EQ(newest, "* 1.01        ") << "the current entry, newest first";
    EXPECT_EQ(oldest, "+ 0.01        ") << "its ancestor";
    const std::vector<uint8_t> t = table();
    EXPECT_EQ(word(t, 402), 2);
    EXPECT_EQ(word(t, 400), 2);
    EXPECT_EQ(box(t, 2), (std::vector<float>{12.5f, 12.5f, 87.5f, 87.5f}));
    EXPECT_EQ(cad::menu_level(), level) << "the dialogue's menu is gone";
}

// The dialogue chosen with the k-th allocation refused: without its menu
// level it does not run, and the caller's menu (its level, items and rows)
// stands as it was; with it, "zurück" leaves it again to the same menu.
TEST_F(ViewDialogTest, WithoutItsMenuLevelTheCallersMenuStays) {
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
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
            steps().clear();
            ran_out() = false;
            steps().push_back(back());
            before = menu();
            windows = screen::window_count();
        },
        [] {
            CADAUS();
            return int64_t{0};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            if (step.guarded > 0) return;
            EXPECT_EQ(menu(), before);
            EXPECT_EQ(screen::window_count(), windows) << "a window left behind";
        });
    EXPECT_GT(calls, 0);
    CMENUR();
}

TEST_F(ViewDialogTest, TypedCornersAndASectionTooSmall) {
    ASSERT_GT(CADAOBJ(int16_t{0}), 0);
    type("K10,10");
    type("D30,20");
    type("K10,10");
    type("D0.005,20");
    bool told = false;
    steps().push_back(checked(key(13), [&] { told = screen_has("Ausschnitt zu klein!"); }));
    steps().push_back(back());
    CADAUS();
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    EXPECT_TRUE(told);
    const std::vector<uint8_t> t = table();
    EXPECT_EQ(word(t, 402), 2) << "the small section was not stored";
    EXPECT_EQ(box(t, 2), (std::vector<float>{10.f, 10.f, 40.f, 30.f}));
    CADAOBJ(int16_t{-9});
}

// Zooming in on a section too small to halve: the box says so, and the
// dialogue asks for a new section rather than going back to the shift.
TEST_F(ViewDialogTest, ZoomRefusedForASmallSectionAsksForANewOne) {
    CADINI(int16_t{0}, 0.f, 0.f, 0.015f, 0.015f);
    bool told = false;
    std::string prompt;
    steps().push_back(item(8));  // verschieben: the shift's prompt
    steps().push_back(item(6));  // vergrößern: 0.0075 wide, too small
    steps().push_back(checked(key(13), [&] { told = screen_has("Ausschnitt zu klein!"); }));
    steps().push_back(checked(back(), [&] { prompt = row_text(cad::layout().prompt, 0); }));
    CADAUS();
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    EXPECT_TRUE(told);
    EXPECT_EQ(prompt.substr(10, 17), "1. Ausschnittecke") << prompt;
    const std::vector<uint8_t> t = table();
    EXPECT_EQ(word(t, 402), 1) << "nothing was stored";
    EXPECT_EQ(word(t, 400), 1);
}

// The plain section object shows the pointer while the corners are asked:
// its position at the first, "D " and the difference at the second.
TEST_F(ViewDialogTest, PlainSectionObjectShowsThePointer) {
    ASSERT_GT(CADAOBJ(int16_t{0}), 0);
    const int16_t display = cad::layout().display;
    std::string first, second;
    char want_first[40] = {}, want_second[40] = {};
    float x1 = 0, y1 = 0;
    steps().push_back(at(20, 30, 0));
    steps().push_back(checked(at(20, 30, 901), [&] {
        first = row_text(display, 0);
        GR_MZKOOR(x1, y1);
        std::snprintf(want_first, sizeof want_first, "%12.3f%12.3f      ", static_cast<double>(x1),
                      static_cast<double>(y1));
    }));
    steps().push_back(at(10, 50, 0));
    steps().push_back(checked(at(10, 50, 901), [&] {
        second = row_text(display, 0);
        float x2 = 0, y2 = 0;
        GR_MZKOOR(x2, y2);
        std::snprintf(want_second, sizeof want_second, "D %12.3f%12.3f    ", static_cast<double>(x2) - x1,
                      static_cast<double>(y2) - y1);
    }));
    steps().push_back(back());
    CADAUS();
    EXPECT_FALSE(ran_out());
    EXPECT_EQ(first, want_first);
    EXPECT_EQ(second, want_second);
    EXPECT_EQ(word(table(), 402), 2) << "the two corners made a section";
    CADAOBJ(int16_t{-9});
}

// The site-plan view object writes the pointer's site-plan coordinates
// while a point is asked; the end of the input takes them off again.
TEST_F(ViewDialogTest, SitePlanCoordinatesGoWhenTheInputEnds) {
    uint8_t b[34] = {};
    velk::put_f64(b, 1000.0);
    velk::put_f64(b + 8, 2000.0);
    velk::put_f64(b + 16, 1200.0);
    velk::put_f64(b + 24, 2100.0);
    PRJKORINFO(int16_t{2}, velk::to_addr(b));
    LGR_INI(int16_t{0});
    const int16_t object = CADAOBJ(int16_t{-1});
    ASSERT_GT(object, 0);
    POZ_CALL(int16_t{2013}, object, nullptr, nullptr);
    const int16_t display = cad::layout().display;
    std::string during;
    char want[40] = {};
    steps().push_back(at(20, 30, 0));
    steps().push_back(checked(at(20, 30, 901), [&] {
        during = row_text(display, 0);
        double x = 0, y = 0;
        LGR_MZKOOR(x, y);
        std::snprintf(want, sizeof want, "%12.3f%12.3f      ", x, y);
    }));
    EXPECT_GT(CMENU(int16_t{101}, 0, 0), 0);
    int16_t request[12] = {};
    request[11] = object;
    EXPECT_EQ(CAE_EING(int16_t{0}, request), 30000);
    EXPECT_EQ(during, want);
    EXPECT_EQ(row_text(display, 0), std::string(30, ' ')) << "no stale coordinates after the input";
    LGR_END(int16_t{0});
}

TEST_F(ViewDialogTest, PreviousLevelAtTheTopAsksForASection) {
    std::string prompt;
    steps().push_back(item(6));  // vergrößern
    steps().push_back(item(5));  // vorige Ebene: back to the whole view
    steps().push_back(item(5));  // at level 0: a new section is asked
    steps().push_back(checked(back(), [&] { prompt = row_text(cad::layout().prompt, 0); }));
    CADAUS();
    EXPECT_FALSE(ran_out());
    EXPECT_EQ(prompt.substr(10, 17), "1. Ausschnittecke");
    const std::vector<uint8_t> t = table();
    EXPECT_EQ(word(t, 400), 1);
    EXPECT_EQ(word(t, 402), 2) << "the section stays stored";
    EXPECT_EQ(word(t, 404), 0);
}

TEST_F(ViewDialogTest, ChoosingFromTheListAndGraphically) {
    int16_t px = 0, py = 0;
    PLOTRA(60.f, 60.f, px, py);   // inside entry 2 once it exists
    steps().push_back(item(6));   // vergrößern: entry 2 current
    steps().push_back(item(13));  // the list's second line: entry 1
    int16_t current_after_list = 0;
    steps().push_back(checked(item(10), [&] { current_after_list = word(table(), 400); }));  // wählen
    steps().push_back({px, py, 901});
    steps().push_back(back());
    CADAUS();
    EXPECT_FALSE(ran_out());
    EXPECT_EQ(current_after_list, 1);
    const std::vector<uint8_t> t = table();
    EXPECT_EQ(word(t, 400), 2) << "the point lies in entry 2";
    EXPECT_EQ(word(t, 404), 1);
}

// While the dialogue asks for a corner its prompt and the typed input are
// on the display, below its mask window: the user sees what is asked and
// what is typed.
TEST_F(ViewDialogTest, PromptAndTypedInputAreSeen) {
    // The toolkit's screen font in the cells of this screen (8 x 16).
    plat_test::TempDir folder;
    struct Home {
        const char* before = std::getenv("VELK");
        std::string kept = before != nullptr ? before : "";
        explicit Home(const std::string& path) { setenv("VELK", path.c_str(), 1); }
        ~Home() {
            GFXKIT_INIFONT(int16_t{0});
            CNF_RESET();
            if (before != nullptr)
                setenv("VELK", kept.c_str(), 1);
            else
                unsetenv("VELK");
        }
    } home(folder.path());
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    uint8_t font[60] = {};
    velk::put_le32(font, 16);
    velk::put_le32(font + 4, 8);
    velk::put_le32(font + 16, 400);
    font[23] = 255;
    font[27] = 1;
    std::memcpy(font + 28, "VELKOEM", 8);
    ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{1105}, font, int16_t{60}), 0);
    ASSERT_EQ(GFXKIT_INIFONT(int16_t{1}), 0);
    ASSERT_EQ(c_GFXKIT_CONF(6), 8);
    ASSERT_EQ(c_GFXKIT_CONF(5), 16);
    const cad::Layout& L = cad::layout();
    ASSERT_GT(CADAOBJ(int16_t{0}), 0);  // the first corner may be typed
    const std::string asked = "1. Ausschnittecke oder A-Definition w\x84hlen";
    const std::string typed = "     K:12";
    std::string prompt, input;
    for (char c : std::string("12")) {
        Step press{-1, -1, kWindowEvents};
        press.check = [c] {
            plat::InputEvent ev;
            ev.kind = plat::InputEvent::Kind::kKey;
            ev.ch = static_cast<uint8_t>(c);
            plat::display_post_event(ev);
        };
        steps().push_back(press);
    }
    steps().push_back(checked(key(27), [&] {
        prompt = displayed(L.prompt_row, L.prompt_column, asked);
        input = displayed(L.input_row, L.input_column, typed);
    }));
    CADAUS();
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    EXPECT_EQ(prompt, asked);
    EXPECT_EQ(input, typed);
    CADAOBJ(int16_t{-9});
}

}  // namespace
}  // namespace cad_test
