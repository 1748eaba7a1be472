// The colour chooser driven by keys and clicks.
#include "cad/attributes.h"
#include "cad/menus.h"
#include "menu_fixture.h"
#include "velk/mask.h"

namespace cad_test {
namespace {

class ColourTest : public MenuTest {};

TEST_F(ColourTest, KeysMoveTheSelectionWithinTheGrid) {
    struct Case {
        int16_t mode, colour;
        std::vector<int16_t> keys;
        int16_t result, chosen;
    } cases[] = {
        {256, 5, {13}, 0, 128},            // the upper range starts on its first colour
        {0, 5, {258, 257, 13}, 0, 22},     // right, down
        {0, 15, {258, 13}, 0, 15},         // nothing right of the row's last cell
        {0, 127, {257, 256, 13}, 0, 111},  // nothing below the last row; up
        {0, 5, {259, 27}, -1, 5},          // Esc keeps the colour
        {4, 5, {20002}, 0, -1},            // " keine Farbe "
        {2, 5, {20001}, 0, 0},             // " farbneutral "
    };
    for (const Case& c : cases) {
        steps().clear();
        for (int16_t k : c.keys) steps().push_back(key(k));
        int16_t colour = c.colour;
        const int16_t windows = screen::window_count();
        EXPECT_EQ(FARBWAHL(c.mode, int16_t{1000}, int16_t{1000}, colour), c.result) << c.mode << " " << c.colour;
        EXPECT_EQ(colour, c.chosen) << c.mode << " " << c.colour;
        EXPECT_EQ(screen::window_count(), windows) << "the window is closed again";
    }
    EXPECT_FALSE(ran_out());
}

TEST_F(ColourTest, NoDialogAndClickOnACell) {
    int16_t colour = 7;
    const int16_t windows = screen::window_count();
    EXPECT_EQ(FARBWAHL(int16_t{1}, int16_t{1000}, int16_t{1000}, colour), -1);
    EXPECT_EQ(screen::window_count(), windows) << "no window";
    EXPECT_EQ(colour, 7);
    // A click on the cell of colour 17 (cell row 1, column 1) takes it.
    Step click = key(20000);
    click.check = [] {
        const WindowRecord* w = screen::window_at(screen::window_count());
        int16_t y = static_cast<int16_t>((w->top + 1 + 3) * 16 + 8),
                x = static_cast<int16_t>((w->left + 1 + 4) * 8 + 4);
        MZPOS(int16_t{3}, y, x);
    };
    steps().push_back(click);
    EXPECT_EQ(FARBWAHL(int16_t{0}, int16_t{1000}, int16_t{1000}, colour), 0);
    EXPECT_EQ(colour, 17);
    EXPECT_FALSE(ran_out());
}

// The chooser's window as it reaches the display: framed, in frame style
// (window colour) 5, the look of a window opened so at the same place.
TEST_F(ColourTest, TheChooserWindowHasFrameStyleFive) {
    // Pixels of the window's frame corner and of a blank cell of its last
    // inner row.
    const auto sample = [] {
        const WindowRecord* w = screen::window_at(screen::window_count());
        const plat::Bitmap& b = plat::display_back_buffer();
        std::vector<uint8_t> out;
        for (const auto& [row, column] : {std::pair<int, int>{w->top, w->left}, {w->top + 1 + 25, w->left + 1 + 1}})
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x)
                    out.push_back(
                        b.pixels[static_cast<size_t>(row * 16 + y) * b.width + static_cast<size_t>(column * 8 + x)]);
        return out;
    };
    const int16_t reference = SWIND(int16_t{1000}, int16_t{1000}, int16_t{26}, int16_t{64}, int16_t{5}, int16_t{1});
    ASSERT_GT(reference, 0);
    const std::vector<uint8_t> expected = sample();
    RWIND();
    std::vector<uint8_t> shown;
    Step look = key(27);
    look.check = [&] { shown = sample(); };
    steps().push_back(look);
    int16_t colour = 5;
    EXPECT_EQ(FARBWAHL(int16_t{0}, int16_t{1000}, int16_t{1000}, colour), -1);
    EXPECT_FALSE(ran_out());
    EXPECT_TRUE(shown == expected) << "the chooser's frame or background is not that of frame style 5";
}

// The user's presses posted as window events: a clicked key field comes
// back from the wait as minus its code.
TEST_F(ColourTest, PressesOnCellsButtonsAndOutsideTheWindow) {
    // The cell of colour index k, and a button by its label, as absolute cells.
    const auto cell = [](int k) {
        return [k] {
            const WindowRecord* w = screen::window_at(screen::window_count());
            return std::pair<int, int>{w->top + 1 + k / 16 * 3, w->left + 1 + k % 16 * 4 + 1};
        };
    };
    const auto button = [](std::string label) {
        return [label] {
            const WindowRecord* w = screen::window_at(screen::window_count());
            for (int16_t r = -1; r <= w->bottom - w->top; ++r) {
                const size_t at = screen::window_row(w->number, r).find(label);
                if (at != std::string::npos) return std::pair<int, int>{w->top + 1 + r, w->left + 1 + int(at) + 1};
            }
            std::string rows;
            for (int16_t r = -1; r <= w->bottom - w->top; ++r) rows += screen::window_row(w->number, r) + "|\n";
            ADD_FAILURE() << "no button " << label << "\n" << rows;
            return std::pair<int, int>{0, 0};
        };
    };
    const auto outside = [] { return std::pair<int, int>{0, 0}; };
    struct Case {
        const char* what;
        int16_t mode;
        std::function<std::pair<int, int>()> where;
        int16_t result, chosen;
    } cases[] = {
        {"the first cell", 0, cell(0), 0, 0},
        {"the last cell", 0, cell(127), 0, 127},
        {"the last cell of the upper range", 256, cell(127), 0, 255},
        {"farbneutral", 14, button("farbneutral"), 0, 0},
        {"keine Farbe", 14, button("keine Farbe"), 0, -1},
        {"nicht zeichnen", 14, button("nicht zeichnen"), 0, -1},
        {"Abbruch", 14, button("Abbruch"), -1, 5},
        {"outside the window", 0, outside, -1, 5},
    };
    for (const Case& c : cases) {
        steps().clear();
        ran_out() = false;
        steps().push_back(press(c.where));
        int16_t colour = 5;
        const int16_t windows = screen::window_count();
        EXPECT_EQ(FARBWAHL(c.mode, int16_t{1000}, int16_t{1000}, colour), c.result) << c.what;
        EXPECT_EQ(colour, c.chosen) << c.what;
        EXPECT_FALSE(ran_out()) << c.what;
        EXPECT_EQ(screen::window_count(), windows) << c.what;
    }
}

// The screen as the user sees it: the topmost window's cell at each place.
std::vector<std::string> displayed() {
    int16_t rows = 0, columns = 0, h = 0, w = 0;
    ABSCUR(int16_t{4}, rows, columns, h, w);
    std::vector<std::string> out;
    for (int16_t r = 0; r < rows; ++r) {
        std::string line;
        for (int16_t c = 0; c < columns; ++c) {
            uint8_t ch = ' ';
            uint16_t a = 0;
            line += screen::screen_cell(r, c, ch, a) ? static_cast<char>(ch) : ' ';
        }
        out.push_back(line);
    }
    return out;
}

// On a 25-row screen the grid of 3-row cells and its button row cannot all
// be shown: the cells take 2 rows (the colour above the number), so every
// button and every colour is on the screen and takes its click or keys.
TEST_F(ColourTest, OnATwentyFiveRowScreenEveryButtonAndColourIsShown) {
    screen_geometry_.rows = 25;
    screen_geometry_.client_height = 400;
    BFINI(int16_t{0}, int16_t{0x10});  // the 25-row screen with its base window
    ASSERT_GE(BTEXT(int16_t{24}, int16_t{0}, "Zeile des Aufrufers", 19), 0);
    const std::vector<std::string> before = displayed();
    // The displayed cell of a text's first character (shifted by rows_up
    // rows), a failure and the top left corner when the screen lacks it.
    const auto on_screen = [](std::string text, int rows_up = 0) {
        return [text, rows_up] {
            const std::vector<std::string> rows = displayed();
            for (size_t r = 0; r < rows.size(); ++r)
                if (const size_t at = rows[r].find(text); at != std::string::npos)
                    return std::pair<int, int>{int(r) - rows_up, int(at) + 1};
            std::string all;
            for (const std::string& row : rows) all += row + "|\n";
            ADD_FAILURE() << "\"" << text << "\" is not on the screen\n" << all;
            return std::pair<int, int>{0, 0};
        };
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int16_t result, chosen;
    } cases[] = {
        {"keine Farbe", {press(on_screen(" keine Farbe"))}, 0, -1},
        {"farbneutral", {press(on_screen(" farbneutral"))}, 0, 0},
        {"nicht zeichnen", {press(on_screen(" nicht zeichnen"))}, 0, -1},
        {"Abbruch", {press(on_screen(" Abbruch"))}, -1, 5},
        {"the colour row of cell 117", {press(on_screen(" 117", 1))}, 0, 117},
        {"seven rows down", {key(257), key(257), key(257), key(257), key(257), key(257), key(257), key(13)}, 0, 117},
    };
    for (const Case& c : cases) {
        steps().assign(c.steps.begin(), c.steps.end());
        ran_out() = false;
        std::vector<std::string> shown;
        steps().front().check = [&shown, first = steps().front().check] {
            shown = displayed();
            if (first) first();
        };
        int16_t colour = 5;
        const int16_t windows = screen::window_count();
        EXPECT_EQ(FARBWAHL(int16_t{14}, int16_t{1000}, int16_t{1000}, colour), c.result) << c.what;
        EXPECT_EQ(colour, c.chosen) << c.what;
        EXPECT_FALSE(ran_out()) << c.what;
        EXPECT_EQ(screen::window_count(), windows) << c.what;
        std::string all;
        for (const std::string& row : shown) all += row + "|\n";
        for (const char* label : {" farbneutral", " keine Farbe", " nicht zeichnen", " Abbruch", " 127"})
            EXPECT_NE(all.find(label), std::string::npos) << c.what << ": " << label << " not shown\n" << all;
        EXPECT_EQ(displayed(), before) << c.what << ": the screen below is not as it was";
    }
}

}  // namespace
}  // namespace cad_test

namespace cad_test {
namespace {

TEST_F(ColourTest, TextSizeDialogTakesATypedSize) {
    static int16_t size = 5;
    const velk::addr32_t at = velk::to_addr(&size);
    std::string prompt;
    steps().push_back(key('1'));
    Step second = key('2');
    second.check = [&] { prompt = row_text(cad::layout().prompt, 0); };
    steps().push_back(second);
    steps().push_back(key(10));  // OK
    EXPECT_EQ(PIX_TEXT(int16_t{0}, at), 1);
    EXPECT_EQ(size, 12);
    EXPECT_NE(prompt.find("Textgr"), std::string::npos) << prompt;
    EXPECT_FALSE(ran_out());
    EXPECT_EQ(PIX_TEXT(int16_t{1}, at), -1);
}

TEST_F(ColourTest, ColourFieldOpensTheChooserOnF2) {
    static int16_t colour = 3;
    const velk::addr32_t at = velk::to_addr(&colour);
    const int16_t field = MAF_BCOL(int16_t{4}, at, int16_t{1});
    ASSERT_GT(field, 0);
    steps().push_back(key(20002));  // " keine Farbe " in the chooser
    int16_t a = 0, k = 273;
    POZ_CALL(int16_t{121}, field, &a, &k);
    EXPECT_EQ(colour, -1);
    EXPECT_EQ(k, 0) << "the key is used up";
    POZ_LOE(field);
    EXPECT_FALSE(ran_out());
}

TEST_F(ColourTest, LineStyleFieldChoosesFromItsPickList) {
    static int16_t style = 0;
    const velk::addr32_t at = velk::to_addr(&style);
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed;
    const int16_t mask = MSK_NEU(flags, int16_t{182}, int16_t{1000}, int16_t{1000}, int32_t{0});
    ASSERT_GT(mask, 0);
    const int16_t one = 1;
    const int16_t field = MAF_BSTR(int16_t{0}, at, one);
    ASSERT_GT(field, 0);
    MSK_FELD(one, field, one, mask);
    std::string list;
    steps().push_back(key(273));  // F2 opens the list of text 181
    Step down = key(257);
    down.check = [&] {
        for (int16_t row = 0; row < 30; ++row)
            for (int16_t column = 0; column < 80; ++column) {
                uint8_t ch = ' ';
                uint16_t a = 0;
                list += screen::screen_cell(row, column, ch, a) ? static_cast<char>(ch) : ' ';
            }
    };
    steps().push_back(down);
    steps().push_back(key(257));
    steps().push_back(key(13));  // "2 gestrichelt"
    steps().push_back(key(10));  // OK
    int16_t k = 0;
    MSK_BEARB(int16_t{0}, mask, k);
    EXPECT_EQ(style, 2);
    EXPECT_NE(list.find("strich-punktiert"), std::string::npos) << list;
    POZ_LOE(field);
    MSK_LOE(mask);
    EXPECT_FALSE(ran_out());
}

}  // namespace
}  // namespace cad_test
