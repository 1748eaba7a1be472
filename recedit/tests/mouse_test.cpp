// The editor's window with the mouse and the menu marks: clicks on the
// scroll arrows, tracks, text rows and status fields; a click in the other
// half; dragging the window by its frame; the marks of the two toggles;
// the locked screen of the keyboard lock.
#include <algorithm>

#include "editor_fixture.h"
#include "screen/inkey.h"

using editor_test::EditorTest;

namespace {

// RECEDIT flags 9 on the 25 x 80 screen: a framed window whose inner area
// starts at screen row 3, column 2 and has 19 rows and 76 columns (text
// rows 1 to 16, the horizontal bar on row 17, the status line on row 18,
// the vertical bar in column 75).
constexpr int kTop = 3, kLeft = 2;

std::string click(int row, int column) {
    return "<Click " + std::to_string(kTop + row) + " " + std::to_string(kLeft + column) + ">";
}

struct Cursor {
    int32_t line = -1, column = -1;
};

// The cursor at every key wait.
std::vector<Cursor>& cursors() {
    static std::vector<Cursor> c;
    return c;
}
void keep_cursors(int n) {
    cursors().assign(static_cast<size_t>(n), Cursor{});
    editor_test::steps().clear();
    for (int i = 0; i < n; ++i)
        editor_test::steps().push_back([i] {
            cursors()[static_cast<size_t>(i)] = {CEEIZ(int16_t{1}), CEEIZ(int16_t{12})};
        });
}

TEST_F(EditorTest, ClicksOnTheBarsTextAndStatusLineMoveTheCursor) {
    struct Case {
        const char* name;
        std::string keys;
        int32_t line, column;  // the cursor after the keys
    } cases[] = {
        {"down arrow", click(16, 75), 2, 1},
        {"up arrow", "<Down>\n<Down>\n" + click(1, 75), 2, 1},
        {"right arrow", click(17, 74), 1, 2},
        {"left arrow", "<Right>\n<Right>\n" + click(17, 0), 1, 2},
        {"vertical track, last cell", click(15, 75), 40, 1},
        {"vertical track, seventh cell", click(8, 75), 19, 1},
        {"horizontal track, last cell", click(17, 73), 1, 1024},
        {"horizontal track, middle", click(17, 37), 1, 512},
        {"text row 5, column 4", click(5, 3), 5, 4},
        {"status line: no effect", click(18, 3), 1, 1},
    };
    for (const Case& c : cases) {
        write_file("M.TXT", editor_test::numbered_lines(40));
        const int waits = 1 + static_cast<int>(std::count(c.keys.begin(), c.keys.end(), '\n')) + 1;
        keep_cursors(waits + 1);
        script(c.keys + "\n<Alt+X>");
        edit(9, "M.TXT");
        const Cursor got = cursors()[static_cast<size_t>(waits - 1)];
        EXPECT_EQ(got.line, c.line) << c.name;
        EXPECT_EQ(got.column, c.column) << c.name;
        EXPECT_EQ(read_file("M.TXT"), editor_test::numbered_lines(40)) << c.name;
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, BarsStandWhereTheLayoutPlacesThem) {
    write_file("B.TXT", editor_test::numbered_lines(40));
    script("<Alt+R>\n<Alt+X>");
    edit(9, "B.TXT");
    ASSERT_GE(editor_test::seen().size(), 2u);
    const auto cell = [](const editor_test::Rows& rows, int r, int c) {
        return static_cast<unsigned char>(rows.at(static_cast<size_t>(r)).at(static_cast<size_t>(c)));
    };
    // One file: the arrows at the ends of the two bars.
    const editor_test::Rows& one = editor_test::seen()[0];
    EXPECT_EQ(cell(one, 1, 75), 24);
    EXPECT_EQ(cell(one, 16, 75), 25);
    EXPECT_EQ(cell(one, 17, 0), 27);
    EXPECT_EQ(cell(one, 17, 74), 26);
    EXPECT_EQ(cell(one, 2, 75), 219);  // the thumb on line 1
    // Two views, the lower half active (rows 9 to 16): its own vertical bar.
    const editor_test::Rows& two = editor_test::seen()[1];
    EXPECT_EQ(cell(two, 9, 75), 24);
    EXPECT_EQ(cell(two, 16, 75), 25);
    EXPECT_EQ(cell(two, 1, 75), ' ');
}

TEST_F(EditorTest, AClickInTheOtherHalfSwitchesToItAndPutsTheCursorThere) {
    write_file("H.TXT", editor_test::numbered_lines(40));
    // Two views of the file; the lower one (rows 9 to 16) active, its
    // cursor on line 4. Then a click on row 2 (the upper half, line 2) and
    // one on row 14 (the lower half, line 6).
    const std::string keys = "<Alt+R>\n<Down>\n<Down>\n<Down>\n" + click(2, 5) + "\n" + click(14, 5);
    keep_cursors(8);
    script(keys + "\n<Alt+X>");
    edit(9, "H.TXT");
    EXPECT_EQ(cursors()[4].line, 4);  // before the clicks
    EXPECT_EQ(cursors()[5].line, 2);
    EXPECT_EQ(cursors()[5].column, 6);
    EXPECT_EQ(cursors()[6].line, 6);
    // The cursor is drawn in the half clicked last.
    ASSERT_GE(editor_test::seen().size(), 7u);
    EXPECT_EQ(editor_test::seen()[6].at(9).substr(0, 7), "Zeile 1");
}

// Posts a mouse event at a screen cell (the fixture's cells are 8 x 16).
void mouse(plat::InputEvent::Kind kind, int row, int column) {
    plat::InputEvent ev;
    ev.kind = kind;
    ev.button = 1;
    ev.x = column * 8 + 4;
    ev.y = row * 16 + 8;
    plat::display_post_event(ev);
}

TEST_F(EditorTest, TheWindowIsDraggedByItsTopFrame) {
    write_file("D.TXT", editor_test::numbered_lines(40));
    struct Seen {
        int16_t top, left;
        Cursor cursor;
    };
    std::vector<Seen> seen;
    const auto look = [&] {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        seen.push_back({w.top, w.left, {CEEIZ(int16_t{1}), CEEIZ(int16_t{12})}});
    };
    editor_test::steps().assign(10, look);
    editor_test::steps()[0] = [&] {
        look();
        // Pressed on the top frame, moved a row down and a column right
        // (as far as the window fits on the screen), let go with Enter.
        using Kind = plat::InputEvent::Kind;
        mouse(Kind::kMouseMove, kTop - 1, 20);
        mouse(Kind::kButtonDown, kTop - 1, 20);
        mouse(Kind::kMouseMove, kTop, 21);
        plat::InputEvent enter;
        enter.key = plat::Key::kEnter;
        enter.ch = 13;
        plat::display_post_event(enter);
    };
    // Then a click on text row 5, column 4 of the moved window.
    script("<Click " + std::to_string(kTop + 1 + 5) + " " + std::to_string(kLeft + 1 + 3) + ">\n<Alt+X>");
    editor_test::box_keys() = {"n"};  // should the Enter have reached the text
    edit(9, "D.TXT");
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.back().top, seen.front().top + 1);
    EXPECT_EQ(seen.back().left, seen.front().left + 1);
    EXPECT_EQ(seen.back().cursor.line, 5);
    EXPECT_EQ(seen.back().cursor.column, 4);
    // The editor's objects went with its window: a second run starts afresh.
    recedit::editor_reset();
    keep_cursors(3);
    script(click(5, 3) + "\n<Alt+X>");
    edit(9, "D.TXT");
    EXPECT_EQ(cursors()[1].line, 5);
}

TEST_F(EditorTest, ToggleMarksShowTheStateTheEditorWorksWith) {
    struct Case {
        const char* name;
        const char* keys;   // before the pull-down is opened again
        const char* menu;   // the pull-down then opened
        const char* label;  // its item
        bool marked;
        bool numbers;  // line numbers shown
    } cases[] = {
        {"case toggle through the menu", "<Alt+S>\nI", "<Alt+S>", "Ignoriere", false, false},
        {"case toggle twice", "<Alt+S>\nI\n<Alt+S>\nI", "<Alt+S>", "Ignoriere", true, false},
        {"line numbers through the menu", "<Alt+A>\nZ", "<Alt+A>", "Zeilennummern", true, true},
        {"line numbers through Alt+Z", "<Alt+Z>", "<Alt+A>", "Zeilennummern", true, true},
        {"line numbers twice", "<Alt+Z>\n<Alt+A>\nZ", "<Alt+A>", "Zeilennummern", false, false},
    };
    for (const Case& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});  // the defaults: case ignored, no numbers
        write_file("T.TXT", "abc\r\n");
        editor_test::steps().clear();
        script(std::string(c.keys) + "\n" + c.menu + "\n<Esc>\n<Esc>\n<Alt+X>");
        edit(1, "T.TXT");
        // The pull-down as last shown, and the editor's rows before it.
        std::string item;
        bool numbers = false;
        for (const editor_test::Rows& rows : editor_test::seen()) {
            for (const std::string& r : rows)
                if (r.find(c.label) != std::string::npos) item = r;
            if (rows.size() > 2 && rows[0].find("Block") != std::string::npos)
                numbers = rows[1].substr(0, 5) == "   1:";
        }
        ASSERT_FALSE(item.empty()) << c.name;
        EXPECT_EQ(item.size() > 1 && item[1] == '*', c.marked) << c.name << ": " << item;
        EXPECT_EQ(numbers, c.numbers) << c.name;
        // What the editor keeps for the next run.
        uint8_t rec[166] = {};
        ASSERT_EQ(CNFLES(int16_t{2}, int16_t{12110}, rec, int16_t{166}), 166);
        const int flags = rec[2] | (rec[3] << 8);
        if (std::string(c.label) == "Ignoriere")
            EXPECT_EQ((flags & 1) != 0, c.marked) << c.name;
        else
            EXPECT_EQ((flags & 2) != 0, c.marked) << c.name;
        recedit::editor_reset();
    }
}

// Makes the locked screen's timer ticks: while the locked screen waits, it
// keeps what it shows and produces a tick, three times; then the script's
// key ends it.
struct LockScreen {
    std::vector<std::vector<std::string>> shown;
    int ticks = 0;
    int32_t editor_beeps = 0;  // the beeps counted at the editor's last wait
};
LockScreen g_lock;

// The locked screen: a window over the whole screen with the text.
bool lock_screen_on_top() {
    const int16_t count = screen::window_count();
    if (count == 0) return false;
    const WindowRecord& w = *screen::window_at(count);
    if (w.top != 0 || w.left != 0 || w.bottom != 25 || w.right != 80) return false;
    for (int16_t r = 0; r < w.bottom - w.top; ++r)
        if (screen::window_row(w.number, r).find("VELKOR Editor") != std::string::npos) return true;
    return false;
}

int32_t ticker(const int16_t& message, void*, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == screen::kInpMsgStart) {
        const editor_test::Rows rows = editor_test::top_rows();
        if (!rows.empty() && rows[0].find("Block") != std::string::npos) g_lock.editor_beeps = screen::beep_count();
    }
    if (!lock_screen_on_top()) return 0;
    if (message == screen::kInpMsgStart) {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        std::vector<std::string> rows;
        for (int16_t r = 0; r < w.bottom - w.top; ++r) rows.push_back(screen::window_row(w.number, r));
        g_lock.shown.push_back(rows);
        return 0;
    }
    if (message == screen::kInpMsgProduce && g_lock.ticks < 3) {
        ++g_lock.ticks;
        *static_cast<int16_t*>(b) = 20001;
        return 1;
    }
    return 0;
}

TEST_F(EditorTest, TheLockedKeyboardIsToldInTheStatusLineInWholeWords) {
    write_file("L.TXT", "abc\r\n");
    editor_test::Rows locked;
    editor_test::steps().resize(2);
    editor_test::steps()[1] = [&] { locked = editor_test::top_rows(); };
    script("<Ctrl+Tab>\n<Ctrl+Tab>\n<Alt+X>");
    edit(9, "L.TXT");
    ASSERT_FALSE(locked.empty());
    const std::string& status = locked.back();
    EXPECT_NE(status.find("Zeile 1/1   Die Tastatur ist gesperrt!"), std::string::npos) << status;
    EXPECT_EQ(status.find('\0'), std::string::npos) << status;
    EXPECT_EQ(status.find("Weiter"), std::string::npos) << status;
}

// Locked, the menu bar's hot keys only beep like every other key: Alt+D
// opens no pull-down, Alt+Z does not switch the line numbers on, Alt+X
// does not leave. Unlocked, the keys work again.
TEST_F(EditorTest, TheLockedKeyboardGivesTheMenuBarNoKey) {
    write_file("L.TXT", "abc\r\n");
    const int32_t beeps = screen::beep_count();
    int32_t locked_beeps = -1;
    std::vector<editor_test::Rows> locked;
    editor_test::steps().assign(6, nullptr);
    for (int wait : {3, 4, 5})
        editor_test::steps()[static_cast<size_t>(wait - 1)] = [&] { locked.push_back(editor_test::top_rows()); };
    editor_test::steps()[5] = [&] { locked_beeps = screen::beep_count(); };
    // Wait 1 takes Ctrl+Tab; the lock waits for Alt+D, Alt+Z, Alt+X and
    // Ctrl+Tab; then the editor takes z and Alt+X.
    script("<Ctrl+Tab>\n<Alt+D>\n<Alt+Z>\n<Alt+X>\n<Ctrl+Tab>\nz\n<Alt+X>\nj");
    edit(9, "L.TXT");
    EXPECT_EQ(locked_beeps, beeps + 3);
    ASSERT_EQ(locked.size(), 3u);
    for (const editor_test::Rows& rows : locked) {
        EXPECT_TRUE(editor_test::editor_shown(rows)) << "a pull-down over the locked editor";
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[1].rfind("abc", 0), 0u) << "the line numbers switched: " << rows[1];
    }
    EXPECT_EQ(read_file("L.TXT"), "zabc\r\n");
    uint8_t rec[166];
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{12110}, rec, int16_t{166}), 166);
    EXPECT_EQ(rec[2] & 2, 0) << "the line numbers' mark stored";
}

TEST_F(EditorTest, TheLockedScreenShowsItsTextAtARandomColumnAtEveryTick) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(ticker));
    g_lock = LockScreen{};
    recedit::set_lock_seed(12345);
    write_file("L.TXT", "abc\r\n");
    const int32_t beeps = screen::beep_count();
    // Locked; S shows the locked screen until x; y only beeps; Ctrl+Tab
    // unlocks, z is typed, and the file is saved.
    script("<Ctrl+Tab>\nS\nx\ny\n<Ctrl+Tab>\nz\n<Alt+X>\nj");
    edit(9, "L.TXT");
    recedit::set_lock_seed(0);
    EXPECT_EQ(g_lock.ticks, 3);
    ASSERT_GE(g_lock.shown.size(), 4u);
    std::vector<size_t> columns;
    for (const std::vector<std::string>& rows : g_lock.shown) {
        ASSERT_EQ(rows.size(), 25u);
        int found = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            const size_t at = rows[r].find("VELKOR Editor. Weiter mit einer Taste...");
            if (at == std::string::npos) continue;
            ++found;
            EXPECT_EQ(r, 12u);
            columns.push_back(at);
        }
        EXPECT_EQ(found, 1);  // the screen is cleared before each drawing
    }
    EXPECT_TRUE(std::adjacent_find(columns.begin(), columns.end(), std::not_equal_to<>()) != columns.end());
    EXPECT_EQ(g_lock.editor_beeps, beeps + 1);  // only y
    EXPECT_EQ(read_file("L.TXT"), "zabc\r\n");
}

}  // namespace
