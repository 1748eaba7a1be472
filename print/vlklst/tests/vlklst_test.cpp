// The file lister: the block index and line access on files made here, the
// search, the text check, and the lister on a headless screen driven by
// posted keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/vmb.h"
#include "dindex/dindex.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "platform/memory.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/help.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "alloc_walk.h"
#include "velk/guard.h"
#include "velk/ptv.h"
#include "vlklst/vlklst.h"

namespace {

// What the lister shows each time it waits for input: the first list row
// and the position status line while the lister waits in its own loop
// (empty while a box, mask or pull-down is over it), and the whole screen as
// the user sees it, characters and attributes.
struct Seen {
    std::string first_row, position;
    std::vector<std::string> screen;
    std::vector<std::vector<uint16_t>> attributes;
    // Whether the screen shows `text` anywhere.
    bool shows(const std::string& text) const {
        for (const std::string& row : screen)
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
};
std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}
bool& answer_boxes() {
    static bool on = false;
    return on;
}

// Keys posted at the waits, one batch (script lines) per wait.
std::deque<std::vector<std::string>>& wait_keys() {
    static std::deque<std::vector<std::string>> k;
    return k;
}
// When set, the registry refuses its n-th object from the wait whose batch
// is the k-th (counted from 1): first batch number, then n.
std::pair<size_t, int64_t>& refuse_objects_at() {
    static std::pair<size_t, int64_t> at{0, 0};
    return at;
}
size_t& batches_posted() {
    static size_t n = 0;
    return n;
}

void post_batch() {
    if (wait_keys().empty()) return;
    if (++batches_posted() == refuse_objects_at().first)
        plat::limit_fail_arm(plat::Limit::kObjects, refuse_objects_at().second);
    for (const std::string& line : wait_keys().front()) {
        std::vector<plat::ScriptItem> items;
        int32_t bad = 0;
        if (!plat::keyscript_parse(line, items, bad)) continue;
        for (const plat::ScriptItem& i : items) plat::display_post_event(i.event);
    }
    wait_keys().pop_front();
}

int32_t watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    // The test's own eyes and hands: a failure walk neither counts nor
    // refuses what they allocate, as they are no part of the library.
    struct Outside {
        int32_t calls = plat::g_library_calls;
        Outside() { plat::g_library_calls = 0; }
        ~Outside() { plat::g_library_calls = calls; }
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;
    } outside;
    if (answer_boxes()) {
        plat::InputEvent ev;
        ev.key = plat::Key::kEscape;
        plat::display_post_event(ev);
        return 0;
    }
    const int16_t count = screen::window_count();
    if (count == 0) return 0;
    Seen now;
    // The lister's own loop: its framed list window on top, the status lines
    // below it.
    if (count >= 2) {
        const WindowRecord& list = *screen::window_at(count);
        const WindowRecord& status = *screen::window_at(static_cast<int16_t>(count - 1));
        if (status.bottom - status.top == 2 && (list.flags & screen::kWinFramed) != 0) {
            now.first_row = screen::window_row(list.number, 0);
            now.position = screen::window_row(status.number, 1);
        }
    }
    for (int16_t r = 0; r < 25; ++r) {
        std::string row(80, ' ');
        std::vector<uint16_t> attributes(80, 0);
        for (int16_t c = 0; c < 80; ++c) {
            uint8_t ch = 0;
            uint16_t attribute = 0;
            if (screen::screen_cell(r, c, ch, attribute) && ch != 0)
                row[static_cast<size_t>(c)] = static_cast<char>(ch);
            attributes[static_cast<size_t>(c)] = attribute;
        }
        now.screen.push_back(row);
        now.attributes.push_back(attributes);
    }
    seen().push_back(std::move(now));
    post_batch();
    return 0;
}

class Lister : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/velk-lst-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        setenv("VELK_TEST", "1", 1);
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        block::vmb_reset();
        screen::registry_reset();
        geometry_ = {25, 80, 16, 8, 640, 400, 0};
        screen::set_test_geometry(&geometry_);
        screen::window_reset();
        screen::colors_reset();
        screen::textout_reset();
        screen::inkey_reset();
        plat::display_reset();
        plat::msgbox_reset();
        plat::keyscript_reset();
        velk::ptv::reset();
        velk::help::reset();
        velk::msgbox::reset();
        velk::menus::reset();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
        BFINI(int16_t{0}, int16_t{0});
        seen().clear();
        wait_keys().clear();
        answer_boxes() = false;
        const PozHandler h = watcher;
        const int16_t zero = 0, size = sizeof(screen::PozHeader), append = 2;
        const int16_t handle = POZ_NEU(zero, h, zero, zero, size);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(INP_OBJ(append, handle), 0);
    }
    void TearDown() override {
        unsetenv("VELK_INPUT");
        plat::keyscript_reset();
        rt::close(rt::kProtocolUnit);
        screen::window_reset();
        screen::set_test_geometry(nullptr);
        screen::inkey_reset();
        block::vmb_reset();
        block::blocks_reset();
        block::heap_reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& content) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static void post(plat::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            plat::InputEvent ev;
            ev.key = key;
            plat::display_post_event(ev);
        }
    }
    void script(const std::string& items) {
        const std::string path = dir_ + "/keys.txt";
        std::ofstream(path, std::ios::binary) << items << "\n";
        setenv("VELK_INPUT", path.c_str(), 1);
        plat::keyscript_reset();
    }
    static int16_t list(int16_t mode, int16_t row, int16_t column, int16_t height, int16_t width,
                        const std::string& name, int16_t help = 0) {
        int16_t result = -999;
        VELK_LIST(mode, row, column, height, width, name.data(), static_cast<int32_t>(name.size()), help, result);
        return result;
    }
    // The first list rows the lister showed, in order.
    static std::vector<std::string> lister_rows() {
        std::vector<std::string> rows;
        for (const Seen& s : seen())
            if (s.position.find("1.Zeile") != std::string::npos) rows.push_back(s.first_row);
        return rows;
    }

    screen::Geometry geometry_;
    std::string dir_;
};

std::string numbered(int count, size_t width) {
    std::string all;
    for (int i = 1; i <= count; ++i) {
        std::string line = "Zeile " + std::to_string(i);
        line.resize(width, '.');
        all += line + "\n";
    }
    return all;
}

TEST_F(Lister, IndexCountsLinesAcrossBlocks) {
    struct Case {
        const char* what;
        std::string content;
        int32_t lines, longest;
        int32_t probe;
        std::string probe_line;
    } cases[] = {
        {"first block ends inside a line", numbered(50, 99), 50, 99, 42, numbered(42, 99).substr(41 * 100, 99)},
        {"a line of 5000 characters without line feed", std::string(5000, 'x'), 2, 4096, 2, std::string(300, 'x')},
        {"last line without line feed is shown", "eins\nzwei", 2, 4, 2, "zwei"},
        {"final line feed adds no empty line", "eins\nzwei\n", 2, 4, 2, "zwei"},
        {"carriage returns are not shown nor counted", "eins\r\nzweite\r\n", 2, 6, 2, "zweite"},
        {"a full last block without line feed", std::string(4096, 'y'), 1, 4096, 1, std::string(300, 'y')},
        {"empty file", "", 0, 0, 1, ""},
    };
    for (const Case& c : cases) {
        vlklst::ListFile file;
        ASSERT_EQ(file.open(write("LISTE.TXT", c.content)), 0) << c.what;
        EXPECT_EQ(file.index(), vlklst::ListFile::Indexed::kDone) << c.what;
        EXPECT_EQ(file.lines(), c.lines) << c.what;
        EXPECT_EQ(file.longest(), c.longest) << c.what;
        EXPECT_EQ(file.line(c.probe), c.probe_line) << c.what;
    }
}

TEST_F(Lister, LinesRunOnWithoutGapOrRepeatAtEveryBlockStart) {
    const std::string content = numbered(3000, 37);
    vlklst::ListFile file;
    ASSERT_EQ(file.open(write("LANG.TXT", content)), 0);
    ASSERT_EQ(file.index(), vlklst::ListFile::Indexed::kDone);
    EXPECT_GT(file.blocks(), 20);
    EXPECT_EQ(file.lines(), 3000);
    for (int n : {3000, 1, 1500, 111, 112, 2999}) {  // backwards and forwards
        std::string expected = "Zeile " + std::to_string(n);
        expected.resize(37, '.');
        EXPECT_EQ(file.line(n), expected) << n;
    }
}

TEST_F(Lister, FileOfMoreThan4000BlocksIsShownAsFarAsIndexed) {
    std::string line(4095, 'z');
    line += '\n';  // one block per line
    std::string content;
    content.reserve(line.size() * 4001);
    for (int i = 0; i < 4001; ++i) content += line;
    vlklst::ListFile file;
    ASSERT_EQ(file.open(write("GROSS.TXT", content)), 0);
    EXPECT_EQ(file.index(), vlklst::ListFile::Indexed::kTooLarge);
    EXPECT_EQ(file.blocks(), 4000);
    EXPECT_EQ(file.lines(), 4000);
    EXPECT_EQ(file.line(4000), std::string(300, 'z'));
}

TEST_F(Lister, SearchIgnoresCaseUntilSwitchedOn) {
    vlklst::ListFile file;
    ASSERT_EQ(file.open(write("SUCHE.TXT", numbered(500, 30) + "Die GR\x99SSE Achse\n" + numbered(10, 30))), 0);
    ASSERT_EQ(file.index(), vlklst::ListFile::Indexed::kDone);
    int32_t line = 1, column = 1;
    EXPECT_TRUE(file.find("gr\x94sse", true, line, column));
    EXPECT_EQ(line, 501);
    EXPECT_EQ(column, 5);
    line = 1, column = 1;
    EXPECT_FALSE(file.find("gr\x94sse", false, line, column));
    line = 501, column = 6;  // after the match: the next one
    EXPECT_TRUE(file.find("zeile 7", true, line, column));
    EXPECT_EQ(line, 508);
}

TEST_F(Lister, TextTableMustCarryTheExpectedDate) {
    EXPECT_EQ(vlklst::test::text_check(1700, "12.02.97"), 0);
    EXPECT_EQ(vlklst::test::text_check(1700, "01.01.99"), 1737);
    EXPECT_EQ(vlklst::test::text_check(1799, "12.02.97"), 1736);
}

TEST_F(Lister, PageUpFromLineThirtyGoesToLineOne) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    post(plat::Key::kDown, 29);
    post(plat::Key::kPageUp);
    post(plat::Key::kPageDown, 2);
    post(plat::Key::kEscape);
    EXPECT_EQ(list(2, 0, 0, 24, 80, name), 0);  // list height 20
    ASSERT_EQ(seen().size(), 33u);
    EXPECT_EQ(seen()[0].first_row.substr(0, 20), "Zeile 1.............");
    EXPECT_EQ(seen()[29].first_row.substr(0, 20), "Zeile 30............");
    EXPECT_NE(seen()[29].position.find("1.Zeile         30"), std::string::npos) << seen()[29].position;
    EXPECT_EQ(seen()[30].first_row.substr(0, 20), "Zeile 1.............");
    EXPECT_EQ(seen()[31].first_row.substr(0, 20), "Zeile 21............");
    EXPECT_EQ(seen()[32].first_row.substr(0, 20), "Zeile 41............");
}

TEST_F(Lister, SearchThroughItsMaskShowsTheMatchingLineFirst) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    // New search for "zeile 42", search on: no further match, so the
    // question whether to start again at the top is answered No; end.
    script("<Ctrl+S>\nzeile 42\n<Alt+Enter>\n<Ctrl+W>\n<Esc>\n<Esc>");
    EXPECT_EQ(list(2, 0, 0, 24, 80, name), 0);
    ASSERT_GE(seen().size(), 3u);
    EXPECT_EQ(seen().back().first_row.substr(0, 20), "Zeile 42............");
    EXPECT_NE(seen().back().position.find("1.Zeile         42"), std::string::npos) << seen().back().position;
}

// A search that has looked through the whole file from line 1 ends with its
// message; the question whether to start again at the top comes only when
// the lines above the start are still unsearched, and once.
TEST_F(Lister, SearchFromTheTopEndsWithItsMessage) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    const std::string question = "ab Dateianfang neu suchen?";
    struct Case {
        const char* what;
        const char* keys;
        const char* message;
        int questions;
        const char* top;  // the lister's top line at the end
    } cases[] = {
        // From line 41: the question, Yes, the search from line 1 finds nothing.
        {"new search, wrapped", "<PgDn>\n<PgDn>\n<Ctrl+S>\nXYZ\n<Alt+Enter>\nj\n<Enter>\n<Esc>",
         "Suchtext nicht gefunden!", 1, "1.Zeile         41"},
        // The match on line 1, then a repeated search from there.
        {"repeated after line 1", "<Ctrl+S>\nZeile 1.\n<Alt+Enter>\n<Ctrl+W>\n<Enter>\n<Esc>",
         "Suchtext nicht mehr gefunden!", 0, "1.Zeile          1"},
    };
    for (const Case& c : cases) {
        seen().clear();
        script(c.keys);
        EXPECT_EQ(list(2, 0, 0, 24, 80, name), 0) << c.what;
        int questions = 0;  // waits for an answer to the question
        bool message = false;
        for (const Seen& s : seen()) {
            questions += s.shows(question) ? 1 : 0;
            message = message || s.shows(c.message);
        }
        EXPECT_EQ(questions, c.questions) << c.what;
        EXPECT_TRUE(message) << c.what;
        ASSERT_FALSE(seen().empty()) << c.what;
        EXPECT_NE(seen().back().position.find(c.top), std::string::npos) << c.what << ": " << seen().back().position;
    }
}

// A search mask whose object the registry refuses (the mask, its field)
// does not run: OK pressed after it searches nothing. A search moves on to
// the next match only when its field was on the screen with the text.
TEST_F(Lister, ASearchMaskShortOfItsFieldSearchesNothing) {
    const std::string name = write("PROT.DRU", numbered(500, 20));
    // One key for each wait, so that the refusal starts at the second Ctrl+S.
    std::vector<std::vector<std::string>> keys = {{"<Ctrl+S>"}};
    for (const char c : std::string("zeile 42")) keys.push_back({c == ' ' ? "<Space>" : std::string(1, c)});
    keys.push_back({"<Alt+Enter>"});
    keys.push_back({"<Down>"});                    // past the match: a new search finds line 420
    const size_t second_search = keys.size() + 1;  // counted from 1
    for (const char* k : {"<Ctrl+S>", "<Alt+Enter>", "<Esc>", "<Esc>", "<Esc>"}) keys.push_back({k});
    for (int64_t n = 0; n <= 6; ++n) {
        SCOPED_TRACE(n);
        seen().clear();
        batches_posted() = 0;
        refuse_objects_at() = {n == 0 ? 0 : second_search, n};
        wait_keys().assign(keys.begin(), keys.end());
        const int16_t result = list(2, 0, 0, 24, 80, name);
        plat::limit_fail_disarm();
        refuse_objects_at() = {0, 0};
        EXPECT_EQ(result, 0);
        ASSERT_GE(seen().size(), second_search);
        bool field_shown = false;
        for (size_t i = second_search; i < seen().size(); ++i) field_shown |= seen()[i].shows("zeile 42");
        const Seen* last = nullptr;
        for (const Seen& s : seen())
            if (!s.position.empty()) last = &s;
        ASSERT_NE(last, nullptr);
        const bool moved = last->position.find("1.Zeile        420") != std::string::npos;
        if (n == 0) {
            EXPECT_TRUE(moved) << last->position;
        }
        if (moved) {
            EXPECT_TRUE(field_shown) << "searched without its field shown";
        } else {
            EXPECT_NE(last->position.find("1.Zeile         43"), std::string::npos) << last->position;
        }
    }
}

// A search the user stops is neither reported as not found nor offered
// again from the top.
TEST_F(Lister, AStoppedSearchEndsQuietly) {
    const std::string name = write("PROT.DRU", numbered(1000, 20));
    // A key typed ahead behind the search text is pending while the search
    // runs: the stop question comes at the next block and is answered yes.
    wait_keys() = {{"<PgDn>"}, {"<Ctrl+S>"}, {"X"}, {"Y"}, {"Z"}, {"<Alt+Enter>", "q"}, {"j"}, {"<Esc>"}};
    EXPECT_EQ(list(2, 0, 0, 24, 80, name), 0);
    EXPECT_TRUE(wait_keys().empty());
    for (const Seen& s : seen()) {
        EXPECT_FALSE(s.shows("Suchtext nicht gefunden!"));
        EXPECT_FALSE(s.shows("ab Dateianfang neu suchen?"));
    }
    ASSERT_FALSE(seen().empty());
    EXPECT_NE(seen().back().position.find("1.Zeile         21"), std::string::npos) << seen().back().position;
}

// The match stays highlighted until the next input, whatever it is.
TEST_F(Lister, AnyInputTakesTheMatchHighlightDown) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    script("<Ctrl+S>\nzeile 42\n<Alt+Enter>\nq\n<Esc>");
    EXPECT_EQ(list(2, 0, 0, 24, 80, name), 0);
    ASSERT_GE(seen().size(), 2u);
    const Seen& highlighted = seen()[seen().size() - 2];
    const Seen& after = seen().back();
    ASSERT_EQ(after.first_row.substr(0, 8), "Zeile 42");
    // The match, the line behind it (the list starts in column 1, inside the
    // frame).
    EXPECT_NE(highlighted.attributes[1][1], highlighted.attributes[1][12]);
    EXPECT_EQ(after.attributes[1][1], after.attributes[1][12]);
}

TEST_F(Lister, GoToLineAndLineNumbers) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    script("<Ctrl+Z>\n77\n<Alt+Enter>\n<Ctrl+A>\n<Ctrl+Z>\n5000\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(list(2, 0, 0, 24, 80, name), 0);
    std::vector<std::string> lister_rows;
    for (const Seen& s : seen())
        if (s.position.find("1.Zeile") != std::string::npos) lister_rows.push_back(s.first_row);
    ASSERT_EQ(lister_rows.size(), 4u);
    EXPECT_EQ(lister_rows[1].substr(0, 20), "Zeile 77............");
    EXPECT_EQ(lister_rows[2].substr(0, 26), "   77 Zeile 77............");  // 3 digits + 3 columns
    EXPECT_EQ(lister_rows[3].substr(0, 26), "  100 Zeile 100...........");  // limited to the last line
}

TEST_F(Lister, ScrollBarsAnswerClicks) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    // Down arrow, the last cell of the vertical bar, the up arrow, the right
    // arrow of the horizontal bar on the frame's bottom line; Esc.
    script("<Click 20 79>\n<Click 19 79>\n<Click 1 79>\n<Click 21 78>\n<Esc>");
    EXPECT_EQ(list(2, 0, 0, 24, 80, name), 0);
    ASSERT_EQ(seen().size(), 5u);
    EXPECT_EQ(seen()[4].first_row.substr(0, 8), "eile 99.");
    EXPECT_EQ(seen()[1].first_row.substr(0, 20), "Zeile 2.............");
    EXPECT_EQ(seen()[2].first_row.substr(0, 20), "Zeile 100...........");
    EXPECT_EQ(seen()[3].first_row.substr(0, 20), "Zeile 99............");
}

// On a screen taller than the bar's 100 cell codes, the cells below the
// 100th answer no click: the 101st and 102nd are not the arrows.
TEST_F(Lister, CellsOfATallBarBeyondItsCodesDoNotScroll) {
    geometry_.rows = 130;
    geometry_.client_height = 130 * 16;
    screen::window_reset();
    BFINI(int16_t{0}, int16_t{0});
    const std::string name = write("PROT.DRU", numbered(126, 10));
    // A page down (120 list rows); cell 101 (row 102), cell 102 (row 103).
    script("<PgDn>\n<Click 102 79>\n<Click 103 79>\n<Esc>");
    EXPECT_EQ(list(2, 0, 0, 124, 80, name), 0);
    const std::vector<std::string> rows = lister_rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].substr(0, 10), "Zeile 121.");
    EXPECT_EQ(rows[2], rows[1]);
    EXPECT_EQ(rows[3], rows[1]);
}

// The list area is framed in the lister's frame style: the menu bar stands
// on the frame's top line, its bottom line carries the horizontal scroll bar
// in the third row from the bottom and its right side the vertical one in
// the area's last column, so the list keeps its height; the lines stand
// inside the frame.
TEST_F(Lister, TheListAreaIsFramed) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    struct Case {
        int16_t mode, row, column, height, width;
    } cases[] = {{2, 2, 5, 20, 70}, {0, 0, 0, 25, 80}};
    const auto frame = static_cast<uint16_t>(BFARBE(int16_t{13}));
    for (const Case& c : cases) {
        seen().clear();
        post(plat::Key::kEscape);
        int16_t row = c.row, column = c.column, height = c.height, width = c.width, result = -1;
        VELK_LIST(c.mode, row, column, height, width, name.data(), static_cast<int32_t>(name.size()), int16_t{0},
                  result);
        ASSERT_EQ(result, 0) << c.mode;
        ASSERT_EQ(seen().size(), 1u) << c.mode;
        const Seen& s = seen().front();
        const auto cell = [&](int r, int col) { return static_cast<uint8_t>(s.screen[r][col]); };
        const auto attribute = [&](int r, int col) { return s.attributes[r][col]; };
        const int top = c.row, left = c.column, bottom = c.row + c.height - 3, right = c.column + c.width - 1;
        EXPECT_NE(s.screen[top].find(" Datei  Zeile  Suchen  Hilfe"), std::string::npos) << s.screen[top];
        for (int r = top + 1; r < bottom; ++r) {
            EXPECT_EQ(cell(r, left), 0xBA) << c.mode << " row " << r;
            EXPECT_EQ(attribute(r, left), frame) << c.mode << " row " << r;
        }
        EXPECT_EQ(cell(bottom, left), 0xC8) << c.mode;
        EXPECT_EQ(cell(bottom, right), 0xBC) << c.mode;
        EXPECT_EQ(attribute(bottom, right), frame) << c.mode;
        // The bars on the frame.
        EXPECT_EQ(cell(top + 1, right), 0x18) << c.mode;
        EXPECT_EQ(cell(bottom - 1, right), 0x19) << c.mode;
        EXPECT_EQ(cell(top + 2, right), 0xDB) << c.mode;  // the thumb at line 1
        EXPECT_EQ(cell(bottom, left + 1), 0x1B) << c.mode;
        EXPECT_EQ(cell(bottom, right - 1), 0x1A) << c.mode;
        EXPECT_EQ(cell(bottom, left + 5), 0xB0) << c.mode;
        // The list inside, as many rows as the area's height minus 4.
        EXPECT_EQ(s.screen[top + 1].substr(static_cast<size_t>(left + 1), 20), "Zeile 1.............") << c.mode;
        EXPECT_EQ(attribute(top + 1, left + 1), frame) << c.mode;
        EXPECT_EQ(s.screen[bottom - 1].substr(static_cast<size_t>(left + 1), 9),
                  "Zeile " + std::to_string(c.height - 4) + ".")
            << c.mode;
        // The status lines below the frame.
        EXPECT_NE(s.screen[bottom + 1].find("PROT.DRU"), std::string::npos) << s.screen[bottom + 1];
        EXPECT_NE(s.screen[bottom + 2].find("1.Zeile          1"), std::string::npos) << s.screen[bottom + 2];
        if (left > 0) {
            EXPECT_EQ(s.screen[top + 1][static_cast<size_t>(left - 1)], ' ') << c.mode;
        }
    }
}

TEST_F(Lister, ResultsAndWrittenBackArea) {
    answer_boxes() = true;
    const std::string empty = write("LEER.TXT", "");
    const std::string some = write("DA.TXT", "eins\n");
    EXPECT_LT(list(2, 0, 0, 24, 80, dir_ + "/FEHLT.TXT"), 0);
    EXPECT_EQ(list(2, 0, 0, 7, 80, some), 99);   // too low
    EXPECT_EQ(list(2, 20, 0, 8, 80, some), 99);  // off the screen
    EXPECT_EQ(list(2, 0, 0, 24, 80, empty), 99);
    int16_t row = 5, column = 5, height = 10, width = 70, result = -1;
    post(plat::Key::kEscape);
    answer_boxes() = false;
    VELK_LIST(int16_t{7}, row, column, height, width, some.data(), static_cast<int32_t>(some.size()), int16_t{0},
              result);  // unknown mode: the whole screen
    EXPECT_EQ(result, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(height, 25);
    EXPECT_EQ(width, 80);
}

// The label `label` in a pull-down on the screen, and whether it carries the
// check mark just before it; false when no box shows it.
bool box_entry(const Seen& s, const std::string& label, bool& checked) {
    for (const std::string& row : s.screen) {
        const size_t at = row.find(label);
        if (at == std::string::npos || at < 2) continue;
        checked = row[at - 1] == '*';
        return true;
    }
    return false;
}

TEST_F(Lister, FileMenuOpensOnAltDAndItsEntriesAct) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    // Alt+D: the file menu; Esc closes it. Alt alone and Enter open it too,
    // and so does a click on its title; "Info" finds no file index here (its
    // message is closed with Esc); "Ende" ends the lister.
    script("<Alt+D>\n<Esc>\n<Alt>\n<Enter>\nI\n<Esc>\n<Click 0 3>\nE");
    EXPECT_EQ(list(2, 0, 0, 24, 80, name), 0);
    ASSERT_GE(seen().size(), 5u);
    EXPECT_NE(seen()[0].screen[0].find(" Datei  Zeile  Suchen  Hilfe"), std::string::npos) << seen()[0].screen[0];
    EXPECT_FALSE(seen()[0].shows("Info"));
    std::vector<size_t> menus;  // the waits that show the file menu
    for (size_t i = 0; i < seen().size(); ++i) {
        bool checked = false;
        if (box_entry(seen()[i], "Info", checked) && box_entry(seen()[i], "Ende", checked)) menus.push_back(i);
    }
    ASSERT_EQ(menus.size(), 3u);
    const Seen& menu = seen()[menus[0]];
    size_t info_row = 0, end_row = 0;
    for (size_t r = 0; r < menu.screen.size(); ++r) {
        if (menu.screen[r].find("Info") != std::string::npos) info_row = r;
        if (menu.screen[r].find("Ende") != std::string::npos) end_row = r;
    }
    EXPECT_EQ(info_row, 2u);  // below the bar and the box's top frame
    EXPECT_EQ(end_row, 4u);   // after the separator
    EXPECT_NE(menu.screen[3].find("\xc4\xc4\xc4"), std::string::npos) << menu.screen[3];
    bool told = false;
    for (size_t i = menus[1]; i < seen().size(); ++i) told = told || seen()[i].shows("Die Dateiinformation");
    EXPECT_TRUE(told);
}

// "Info" shows the file's description as the file index holds it: its 40
// characters, not the byte of the creation date after them.
TEST_F(Lister, FileInformationShowsTheDescriptionAlone) {
    std::string before;
    ASSERT_EQ(plat::current_dir(before), 0);
    ASSERT_EQ(plat::set_current_dir(dir_), 0);
    write("PROT.TXT", "Zeile 1\r\n");
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    uint8_t record[96] = {};
    const std::string description = "Protokoll";
    std::memset(record + 14, ' ', 40);
    std::memcpy(record + 14, description.data(), description.size());
    record[54] = 'Q';  // the low byte of the creation date
    record[55] = 0x2A;
    ASSERT_EQ(INFOWR(int16_t{0}, "PROT.TXT", 8, int16_t{0}, record), 0);
    script("<Alt+D>\nI\n<Esc>\nE");
    EXPECT_EQ(list(2, 0, 0, 24, 80, "PROT.TXT"), 0);
    bool shown = false;
    for (const Seen& s : seen()) {
        for (const std::string& row : s.screen) {
            const size_t at = row.find(description);
            if (at == std::string::npos) continue;
            shown = true;
            EXPECT_EQ(row.find('Q', at), std::string::npos) << row;
        }
    }
    EXPECT_TRUE(shown);
    INFOZU(int16_t{1});
    ASSERT_EQ(plat::set_current_dir(before), 0);
}

TEST_F(Lister, CheckMarksFollowTheTogglesThroughMenuAndShortcut) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    // Each pull-down is looked at after every toggle, through its entry (A,
    // C) or its shortcut (Ctrl+A, Ctrl+T). With "Case-sensitiv" on, a
    // search for "zeile 42" from line 1 finds nothing; off, the repeated
    // search finds it.
    script(
        "<Alt+Z>\n<Esc>\n<Alt+Z>\nA\n<Alt+Z>\n<Esc>\n<Ctrl+A>\n<Alt+Z>\n<Esc>\n<Ctrl+A>\n<Alt+Z>\n<Esc>\n"
        "<Alt+S>\n<Esc>\n<Alt+S>\nC\n<Alt+S>\n<Esc>\n<Ctrl+S>\nzeile 42\n<Alt+Enter>\n<Esc>\n"
        "<Ctrl+T>\n<Alt+S>\n<Esc>\n<Ctrl+W>\n<Ctrl+T>\n<Alt+S>\n<Esc>\n<Esc>");
    EXPECT_EQ(list(2, 0, 0, 24, 80, name), 0);
    std::vector<bool> numbers, cases;
    for (const Seen& s : seen()) {
        bool checked = false;
        if (box_entry(s, "Zeilennummern an", checked)) numbers.push_back(checked);
        if (box_entry(s, "Case-sensitiv", checked)) cases.push_back(checked);
    }
    // One look per menu opened, plus the one in which the entry was chosen.
    EXPECT_EQ(numbers, (std::vector<bool>{false, false, true, false, true}));
    EXPECT_EQ(cases, (std::vector<bool>{false, false, true, false, true}));
    bool not_found = false;
    for (const Seen& s : seen()) not_found = not_found || s.shows("Suchtext nicht gefunden!");
    EXPECT_TRUE(not_found);
    const std::vector<std::string> rows = lister_rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(0, 8), "Zeile 1.");
    bool numbered_rows = false;
    for (const std::string& r : rows) numbered_rows = numbered_rows || r.substr(0, 13) == "    1 Zeile 1";
    EXPECT_TRUE(numbered_rows);
    EXPECT_EQ(rows.back().substr(0, 20), "   42 Zeile 42......");
}

TEST_F(Lister, SearchAndLineMenusDoWhatTheySay) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    script("<Alt+S>\nS\nzeile 4\n<Alt+Enter>\n<Alt+S>\nW\n<Alt+Z>\nZ\n77\n<Alt+Enter>\n<Alt+D>\nE");
    EXPECT_EQ(list(2, 0, 0, 24, 80, name), 0);
    std::vector<std::string> tops;
    for (const std::string& r : lister_rows())
        if (tops.empty() || tops.back() != r) tops.push_back(r.substr(0, 9));
    EXPECT_EQ(tops, (std::vector<std::string>{"Zeile 1..", "Zeile 4..", "Zeile 40.", "Zeile 77."}));
}

TEST_F(Lister, HelpPagesFromTheHelpMenuAndFromEachPullDown) {
    const std::string name = write("PROT.DRU", numbered(100, 20));
    struct Case {
        const char* keys;
        int16_t caller_help;
        const char* shown;  // a line of the page expected
    } cases[] = {
        {"<Alt+H>\nL\n<Esc>\n<Esc>", 0, "Zeigt eine Textdatei an"},                  // 1716
        {"<Alt+H>\nA\n<Esc>\n<Esc>", 0, "Zeigt eine Textdatei an"},                  // the lister's own
        {"<Alt+H>\nA\n<Esc>\n<Esc>", 1715, "Info: Dateiinformationen aus"},          // the caller's
        {"<Alt+H>\nT\n<Esc>\n<Esc>", 0, "Alt+D/Z/S/H"},                              // 1713
        {"<Alt+D>\n<F1>\n<Esc>\n<Esc>\n<Esc>", 0, "Info: Dateiinformationen aus"},   // 1715
        {"<Alt+Z>\n<F1>\n<Esc>\n<Esc>\n<Esc>", 0, "gehe zu Zeile: zeigt"},           // 1714
        {"<Alt+S>\n<F1>\n<Esc>\n<Esc>\n<Esc>", 0, "Suchtext eingeben: sucht"},       // 1717
        {"<Alt+S>\n<Up>\n<F1>\n<Esc>\n<Esc>\n<Esc>", 0, "unterscheidet die Suche"},  // 1719
        {"<Alt+H>\n<Down>\n<F1>\n<Esc>\n<Esc>\n<Esc>", 1714, "gehe zu Zeile: zeigt"},
    };
    for (const Case& c : cases) {
        seen().clear();
        script(c.keys);
        EXPECT_EQ(list(2, 0, 0, 24, 80, name, c.caller_help), 0) << c.keys;
        bool shown = false;
        for (const Seen& s : seen()) shown = shown || s.shows(c.shown);
        EXPECT_TRUE(shown) << c.keys << " " << c.caller_help;
        EXPECT_FALSE(seen().front().shows(c.shown)) << c.keys;
    }
}

// The lister with each allocation refused in turn: no exception leaves it
// and none needs its guard; it gives back every window and the help id it
// found, and answers a result.
TEST_F(Lister, RefusedMemoryGivesBackTheScreen) {
    const std::string some = write("DA.TXT", numbered(3, 20));
    const int16_t help_before = 0;
    plat_test::allocation_walk(
        [&] {
            answer_boxes() = true;
            IHILFE(help_before);
        },
        [&] { return int64_t{list(2, 0, 0, 24, 80, some)}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            if (step.guarded > 0) {
                EXPECT_STRNE(velk::guard_last_routine(), "VELK_LIST");
            }
            // A refusal the lister overcame (a row not drawn) may still let
            // the user end it; one it could not is answered 99.
            if (!step.refused) {
                EXPECT_EQ(result, 0);
            } else {
                EXPECT_TRUE(result == 0 || result == 99 || (result < 0 && result != -999)) << result;
            }
            // A window that SWIND or DWIND leaves when its memory is refused
            // (their guard answers -1) is the screen library's.
            if (step.guarded == 0) {
                EXPECT_EQ(screen::window_count(), 0);
            }
            while (screen::window_count() > 0) RWIND();
            EXPECT_EQ(IHILFE(help_before), help_before);
        });
}

}  // namespace
