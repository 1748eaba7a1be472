// Character menus: the choice in a vertical menu driven by posted keys.
#include "screen/charmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "window_fixture.h"

namespace {

using screen_test::ScreenTest;

class CharMenus : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        plat::display_reset();
    }
    void TearDown() override {
        plat::display_reset();
        ScreenTest::TearDown();
    }
    int16_t open_menu() {
        const std::string items = "Laden   Sichern Drucken Export  Ende    ";
        const int16_t row = 2, column = 10, colour = 1, n = 5, length = 8;
        BMENUW(row, column, colour, items.data(), static_cast<int32_t>(items.size()), n, length);
        return info(0);
    }
    static void keys(std::initializer_list<plat::Key> ks) {
        for (plat::Key k : ks) {
            plat::InputEvent ev;
            ev.kind = plat::InputEvent::Kind::kKey;
            ev.key = k;
            plat::display_post_event(ev);
        }
    }
    static void character(char c) {
        plat::InputEvent ev;
        ev.kind = plat::InputEvent::Kind::kKey;
        ev.ch = static_cast<uint8_t>(c);
        plat::display_post_event(ev);
    }
    static int16_t choose(int16_t start) {
        int16_t choice = start;
        BMENUK(choice);
        return choice;
    }
    // Whether item i (1-based) is shown inverted (colour 1 is 0x0107).
    bool inverted(int16_t window, int16_t item) { return attr_at(window, item - 1, 1) == 0x0701; }
};

TEST_F(CharMenus, OpensAFramedWindowWithOneItemPerRow) {
    const int16_t w = open_menu();
    ASSERT_GT(w, 0);
    EXPECT_EQ(info(3), 7);   // 5 rows and the frame
    EXPECT_EQ(info(4), 12);  // 8 + 2 columns and the frame
    EXPECT_EQ(row_text(w, 0), " Laden    ");
    EXPECT_EQ(row_text(w, 4), " Ende     ");
}

TEST_F(CharMenus, KeysMoveAndChoose) {
    const int16_t w = open_menu();
    struct Case {
        std::vector<plat::Key> keys;
        int16_t start, chosen;
    } cases[] = {
        {{plat::Key::kUp, plat::Key::kEnter}, 1, 5},      // up from the first wraps to the last
        {{plat::Key::kDown, plat::Key::kEnter}, 5, 1},    // down from the last wraps to the first
        {{plat::Key::kEscape}, 2, 5},                     // leaving gives the last item
        {{plat::Key::kDown, plat::Key::kDown, plat::Key::kEnter}, 1, 3},
        {{plat::Key::kEnter}, 0, 3},                      // no start: the last choice
    };
    for (const Case& c : cases) {
        for (plat::Key k : c.keys) keys({k});
        EXPECT_EQ(choose(c.start), c.chosen) << c.start;
        for (int16_t i = 1; i <= 5; ++i) EXPECT_EQ(inverted(w, i), i == c.chosen) << c.start << " item " << i;
    }
}

TEST_F(CharMenus, HotLettersAndUnknownKeys) {
    open_menu();
    const int32_t beeps = screen::beep_count();
    character('q');  // no item begins with it
    character('d');
    keys({plat::Key::kEnter});
    EXPECT_EQ(choose(1), 3);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
}

TEST_F(CharMenus, NoMenuNoChoiceAndEmptyList) {
    int16_t choice = 2;
    BMENUK(choice);  // no window at all: returns at once
    EXPECT_EQ(choice, 2);
    const int16_t row = 1, column = 1, missing = 30999;
    EXPECT_EQ(BMENUL(row, column, missing), 0);
    EXPECT_EQ(info(100), 0);
}

}  // namespace
