// Character menus: the choice in a vertical menu driven by posted keys.
#include "screen/charmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/memory.h"
#include "screen/keyfield.h"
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
        {{plat::Key::kUp, plat::Key::kEnter}, 1, 5},    // up from the first wraps to the last
        {{plat::Key::kDown, plat::Key::kEnter}, 5, 1},  // down from the last wraps to the first
        {{plat::Key::kEscape}, 2, 5},                   // leaving gives the last item
        {{plat::Key::kDown, plat::Key::kDown, plat::Key::kEnter}, 1, 3},
        {{plat::Key::kEnter}, 0, 3},  // no start: the last choice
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

TEST_F(CharMenus, ClickOnAnItemChoosesIt) {
    const int16_t w = open_menu();  // inner area from row 2, column 10
    plat::InputEvent click;
    click.kind = plat::InputEvent::Kind::kButtonDown;
    click.button = 1;
    click.x = 12 * 8 + 4;
    click.y = 4 * 16 + 8;  // the third item
    plat::display_post_event(click);
    EXPECT_EQ(choose(1), 3);
    EXPECT_TRUE(inverted(w, 3));
}

TEST_F(CharMenus, ColumnMenuMovesByRowsAndItems) {
    const int16_t w = swind(0, 0, 6, 40, 0);
    const std::string items = "Eins  Zwei  Drei  Vier  Fuenf ";
    struct Case {
        std::vector<plat::Key> keys;
        char letter;
        int16_t start, chosen;
    } cases[] = {
        {{plat::Key::kRight, plat::Key::kRight, plat::Key::kDown, plat::Key::kEnter}, 0, 1, 5},
        {{plat::Key::kLeft, plat::Key::kEnter}, 0, 1, 5},                  // wraps to the last
        {{plat::Key::kUp, plat::Key::kDown, plat::Key::kEnter}, 0, 2, 4},  // no row above: stays
        {{plat::Key::kHome, plat::Key::kEnter}, 0, 4, 1},
        {{plat::Key::kEnter}, 'v', 1, 4},  // hot letter
        {{plat::Key::kEscape}, 0, 2, 5},
    };
    for (const Case& c : cases) {
        if (c.letter != 0) character(c.letter);
        for (plat::Key k : c.keys) keys({k});
        int16_t choice = c.start;
        BMENUZ(int16_t{1}, int16_t{2}, items.data(), static_cast<int32_t>(items.size()), int16_t{5}, int16_t{2},
               int16_t{6}, choice);
        EXPECT_EQ(choice, c.chosen) << c.start;
        // Item i sits at row 1 + (i - 1) / 2, column 2 + 6 * ((i - 1) % 2).
        for (int16_t i = 1; i <= 5; ++i) {
            const auto r = static_cast<int16_t>(1 + (i - 1) / 2), col = static_cast<int16_t>(2 + 6 * ((i - 1) % 2));
            EXPECT_EQ(attr_at(w, r, col) == 0x0701, i == c.chosen) << c.start << " item " << i;
            // Inverted back before the next round.
            if (i == c.chosen) BATTZ(r, col, int16_t{6}, int16_t{-2});
        }
    }
    EXPECT_EQ(row_text(w, 3).substr(0, 8), "  Fuenf ");
}

TEST_F(CharMenus, TableMenuSearchPagingAndMarking) {
    const int16_t w = swind(0, 0, 6, 30, 0);  // 1 header row, 4 item rows, the search line
    std::string items = "ALPHA   BETA    GAMMA   DELTA   EPSILON ZETA    ETA     THETA   IOTA    KAPPA   ";
    const std::string headers = "Name    Name    ";
    auto run = [&](int16_t options, int16_t start) {
        int16_t selection = start;
        BMENUT(options, int16_t{0}, int16_t{2}, int16_t{8}, items.data(), static_cast<int32_t>(items.size()),
               int16_t{10}, headers.data(), static_cast<int32_t>(headers.size()), int16_t{2}, selection);
        return selection;
    };
    character('e');
    character('t');  // "ET": the first item beginning with it
    keys({plat::Key::kEnter});
    EXPECT_EQ(run(0, 1), 7);
    character('e');
    character('t');
    keys({plat::Key::kBackspace, plat::Key::kEnter});  // back to "E"
    EXPECT_EQ(run(0, 1), 5);
    keys({plat::Key::kDown, plat::Key::kRight, plat::Key::kEnter});  // a column holds 4 items
    EXPECT_EQ(run(0, 1), 6);
    keys({plat::Key::kPageDown});
    keys({plat::Key::kEnter});
    EXPECT_EQ(run(0, 2), 10);
    EXPECT_EQ(row_text(w, 1).substr(0, 8), "IOTA    ");  // the second page is shown
    keys({plat::Key::kEscape});
    EXPECT_EQ(run(0, 3), -3);
    EXPECT_EQ(row_text(w, 0).substr(0, 4), "Name");

    keys({plat::Key::kInsert, plat::Key::kDown, plat::Key::kInsert, plat::Key::kDelete});
    keys({plat::Key::kEnd, plat::Key::kEnd});  // a second End on the last item chooses it
    EXPECT_EQ(run(2, 1), 10);
    EXPECT_EQ(items.substr(0, 9), "*LPHA    ");  // the second item marked, then unmarked
    EXPECT_EQ(items[16], 'G');
}

// The registry full when the menu opens its key level: the menu is chosen
// with the keys alone, and the level the caller keeps in the menu's window
// is still there afterwards, its field still clickable.
TEST_F(CharMenus, AMenuWhoseLevelDidNotOpenClosesNoOtherLevel) {
    open_menu();
    ASSERT_EQ(TASTEB(int16_t{0}, int16_t{0}, int16_t{2}), 0);  // the caller's level
    const int16_t caller_field = 3000, one = 1, zero = 0;
    ASSERT_EQ(TASTDEF(zero, zero, zero, one, int16_t{80}, caller_field), 1);
    keys({plat::Key::kDown, plat::Key::kEnter});
    plat::limit_fail_arm(plat::Limit::kObjects, 1);
    EXPECT_EQ(choose(1), 2);
    const bool refused = plat::limit_fail_fired();
    plat::limit_fail_disarm();
    ASSERT_TRUE(refused) << "the menu's level was to be refused";
    EXPECT_EQ(TASTIX(zero, zero), 1) << "the caller's level is gone";
    EXPECT_EQ(TASTMARK(int16_t{0}, caller_field), 1);
    EXPECT_EQ(TASTER(), 0);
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
