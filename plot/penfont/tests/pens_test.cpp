// Pen tables: the current table with its fall-back to the system default,
// the fast colour and width queries, the printer and plotter views, the
// ASCII import and export and the plotter line-type import.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "../../../cad/tests/menu_fixture.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "gfxkit/gfxkit.h"
#include "alloc_walk.h"
#include "rounds.h"
#include "iofail_walk.h"
#include "velk/guard.h"
#include "penfont_fixture.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "test_dir.h"
#include "velk/mask.h"
#include "velk/msgbox.h"

namespace {

using penfont::PenRecord;
using penfont_test::PenFontTest;

std::vector<std::string>& boxes() {
    static std::vector<std::string> b;
    return b;
}

// The inner lines of every window the message loop waits on.
std::vector<std::vector<std::string>>& shots() {
    static std::vector<std::vector<std::string>> s;
    return s;
}

// Held while the test's own code runs inside the message loop (an input
// object): what it asks is kept out of the walk's count, so that the walk
// refuses only what the library asks.
struct TestCode {
    int32_t saved = plat::g_library_calls;
    TestCode() { plat::g_library_calls = 0; }
    ~TestCode() { plat::g_library_calls = saved; }
    TestCode(const TestCode&) = delete;
    TestCode& operator=(const TestCode&) = delete;
};

// Records the first line of every box the message loop waits on.
int32_t watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    const TestCode test_code;
    const int16_t count = screen::window_count();
    if (count > 1) boxes().push_back(screen::window_row(screen::window_at(count)->number, 0));
    if (count > 1) {
        const WindowRecord& w = *screen::window_at(count);
        std::vector<std::string> rows;
        for (int16_t r = 0; r <= w.bottom - w.top - 3; ++r) rows.push_back(screen::window_row(w.number, r));
        shots().push_back(rows);
    }
    return 0;
}

int16_t open(const std::string& name) { return STB_AUF(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size())); }

PenRecord pen_of(int16_t table, int16_t pen) {
    PenRecord r{};
    const int16_t row = STB_SUCH(table, velk::to_addr(&pen));
    EXPECT_GT(row, 0) << pen;
    if (row > 0) {
        EXPECT_GE(STB_LES(table, row, velk::to_addr(&r)), 0);
    }
    return r;
}

void put_pen(int16_t table, const PenRecord& r) {
    int16_t key = r.pen;
    const int16_t row = STB_SUCH(table, velk::to_addr(&key));
    ASSERT_GT(row, 0);
    ASSERT_GE(STB_SHR(table, row, velk::to_addr(&r)), 0);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PenTables : public PenFontTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PenFontTest::SetUp());
        velk::msgbox::reset();
        plat::msgbox_reset();
        const int16_t reserved = 0, options = 0;
        BFINI(reserved, options);
        ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave), 0);
        ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(watcher));
        boxes().clear();
        // Every box is answered with Enter.
        const std::string keys = folder_.path() + "/keys.txt";
        std::ofstream(keys) << "<Enter>\n<Enter>\n<Enter>\n<Enter>\n";
        setenv("VELK_INPUT", keys.c_str(), 1);
        plat::keyscript_reset();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        // The test's folder is the system folder and the current project.
        std::string system = folder_.path();
        system.resize(260, ' ');
        ASSERT_GE(CNFSHR(int16_t{1}, int16_t{5000}, system.data(), int16_t{260}), 0);
    }
    void TearDown() override {
        unsetenv("VELK_INPUT");
        plat::keyscript_reset();
        PenFontTest::TearDown();
    }
    // A new table of the 127 default pens.
    static void make_table(const std::string& name) {
        const int16_t h = STB_NEU(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()), int16_t{68}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0) << name;
        for (int16_t p = 1; p <= 127; ++p) {
            PenRecord r{};
            r.pen = p;
            std::memset(r.description, ' ', sizeof r.description);
            r.width = 0.25f;
            r.line_end = r.line_join = 1;
            r.screen_colour = r.plotter_pen = r.second_pen = p;
            ASSERT_GE(STB_SHR(h, int16_t{0}, velk::to_addr(&r)), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    static void configure(const std::string& name) {
        char field[24];
        velk::set_field(field, 24, name);
        ASSERT_GE(CNFSHR(int16_t{2}, int16_t{12105}, field, int16_t{24}), 0);
    }
};

TEST_F(PenTables, MissingConfiguredTableFallsBackToDefaultOnce) {
    ASSERT_NO_FATAL_FAILURE(make_table("<VELK>VELK.STF"));
    {
        const int16_t h = open("<VELK>VELK.STF");
        ASSERT_GT(h, 0);
        PenRecord r = pen_of(h, 5);
        r.screen_colour = 12;
        r.width = 0.7f;
        ASSERT_NO_FATAL_FAILURE(put_pen(h, r));
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    ASSERT_NO_FATAL_FAILURE(configure("WEG.STF"));
    EXPECT_GT(PEN_HAND(int16_t{0}), 0);
    EXPECT_GT(PEN_HAND(int16_t{0}), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("aktuelle Projekt konfigurierte"), std::string::npos) << boxes()[0];

    char name[24];
    EXPECT_EQ(PEN_STB_NAM(int16_t{0}, name, 24), 1);
    EXPECT_EQ(velk::field_string(name, 24), "<VELK>VELK.STF");
    struct Case {
        int16_t pen, colour;
        float width;
    };
    const Case cases[] = {{5, 268, 0.7f}, {6, 262, 0.25f}, {200, 0, 0.0f}, {-1, 0, 0.0f}, {127, 383, 0.25f}};
    for (const Case& c : cases) {
        EXPECT_EQ(GET_STF_FARB(c.pen), c.colour) << c.pen;
        EXPECT_FLOAT_EQ(GET_STF_DICK(c.pen), c.width) << c.pen;
    }
    EXPECT_EQ(PEN_STB_FRB(int16_t{0}), 0);
    EXPECT_EQ(GET_STF_FARB(int16_t{5}), 261) << "reset: screen colour n";
}

// A status table of another layout (longer records, a character key) is
// refused wherever it would become current: configured, chosen or exported.
TEST_F(PenTables, ATableOfAnotherLayoutIsRefused) {
    ASSERT_NO_FATAL_FAILURE(make_table("<VELK>VELK.STF"));
    for (const char* name : {"FREMD.STF", "KURZ.STF"}) {
        const bool longer = std::string(name) == "FREMD.STF";
        const int16_t h =
            STB_NEU(int16_t{1}, name, static_cast<int32_t>(std::strlen(name)), longer ? int16_t{300} : int16_t{68},
                    longer ? int16_t{2} : int16_t{1}, longer ? int16_t{8} : int16_t{4}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        std::vector<uint8_t> record(300, 'x');
        ASSERT_GE(STB_SHR(h, int16_t{0}, velk::to_addr(record.data())), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    ASSERT_NO_FATAL_FAILURE(configure("FREMD.STF"));
    EXPECT_GT(PEN_HAND(int16_t{0}), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Die Datei FREMD.STF ist keine Stiftattribut-Tabelle."), std::string::npos) << boxes()[0];
    char name[24];
    EXPECT_EQ(PEN_STB_NAM(int16_t{0}, name, 24), 1);
    EXPECT_EQ(velk::field_string(name, 24), "<VELK>VELK.STF");

    boxes().clear();
    EXPECT_LT(PEN_STB_AUF("KURZ.STF", 8, int16_t{2}), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("KURZ.STF ist keine"), std::string::npos) << boxes()[0];
    EXPECT_EQ(PEN_STB_NAM(int16_t{0}, name, 24), 1);
    EXPECT_EQ(velk::field_string(name, 24), "<VELK>VELK.STF");
}

// What the user does at the first wait of a mask: the keys, then a click on
// its " OK " button, found where the window shows it.
std::vector<plat::InputEvent>& mask_keys() {
    static std::vector<plat::InputEvent> k;
    return k;
}
bool& ok_clicked() {
    static bool c = false;
    return c;
}
int32_t click_ok(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || ok_clicked() || screen::window_count() == 0) return 0;
    const TestCode test_code;
    // One key a wait, as typed; then the click.
    if (!mask_keys().empty()) {
        plat::display_post_event(mask_keys().front());
        mask_keys().erase(mask_keys().begin());
        return 0;
    }
    const WindowRecord& w = *screen::window_at(screen::window_count());
    for (int16_t r = 0; r < w.bottom - w.top - 2; ++r) {
        const size_t at = screen::window_row(w.number, r).find(" OK ");
        if (at == std::string::npos) continue;
        plat::InputEvent click;
        click.kind = plat::InputEvent::Kind::kButtonDown;
        click.button = 1;
        click.x = static_cast<int32_t>((w.left + 1 + static_cast<int>(at) + 1) * 8 + 4);
        click.y = (w.top + 1 + r) * 16 + 8;
        plat::display_post_event(click);
        ok_clicked() = true;
        return 0;
    }
    return 0;
}

// An action answers false when the window is not yet the one it is for;
// it is then tried at the next wait.
std::deque<std::function<bool(const WindowRecord&)>>& at_waits() {
    static std::deque<std::function<bool(const WindowRecord&)>> a;
    return a;
}
int32_t run_waits(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || at_waits().empty() || screen::window_count() == 0) return 0;
    const TestCode test_code;
    if (at_waits().front()(*screen::window_at(screen::window_count()))) at_waits().pop_front();
    return 0;
}
bool shows(const WindowRecord& w, const std::string& text) {
    for (int16_t r = -1; r < w.bottom - w.top - 1; ++r)
        if (screen::window_row(w.number, r).find(text) != std::string::npos) return true;
    return false;
}
// A click on the first cell of `text` in the window; false when not shown.
bool click_on(const WindowRecord& w, const std::string& text, int offset = 0) {
    for (int16_t r = 0; r < w.bottom - w.top - 2; ++r) {
        const size_t at = screen::window_row(w.number, r).find(text);
        if (at == std::string::npos) continue;
        plat::InputEvent click;
        click.kind = plat::InputEvent::Kind::kButtonDown;
        click.button = 1;
        click.x = static_cast<int32_t>((w.left + 1 + static_cast<int>(at) + offset) * 8 + 4);
        click.y = (w.top + 1 + r) * 16 + 8;
        plat::display_post_event(click);
        return true;
    }
    return false;
}

// A pen field in a mask shows its choice mark behind the field; a click on
// it opens the pen choice, and the pen chosen there is the field's value.
TEST_F(PenTables, AClickOnThePenFieldsMarkOpensThePenChoice) {
    ASSERT_NO_FATAL_FAILURE(make_table("<VELK>VELK.STF"));
    int16_t cell_h = 16, cell_w = 8;
    MZPOS(int16_t{102}, cell_h, cell_w);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(run_waits));
    std::ofstream(folder_.path() + "/keys.txt") << "<Esc>\n<Esc>\n<Esc>\n";
    plat::keyscript_reset();
    static int16_t value = 3;
    value = 3;
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t mask = MSK_NEU(flags, int16_t{1470}, int16_t{1000}, int16_t{1000}, int32_t{0});
    ASSERT_GT(mask, 0);
    const int16_t field = MAF_STIFT(int16_t{0}, velk::to_addr(&value), int16_t{1});
    ASSERT_GT(field, 0);
    MSK_FELD(int16_t{1}, field, int16_t{1}, mask);
    bool marked = false, chose = false;
    at_waits().push_back([&](const WindowRecord& w) { return marked = click_on(w, "\x1F"); });
    at_waits().push_back([&](const WindowRecord& w) {
        // The pen choice: one cell to the right, then Enter.
        if (shows(w, "Name der Tabelle")) return false;
        plat::InputEvent right;
        right.key = plat::Key::kRight;
        plat::display_post_event(right);
        return true;
    });
    at_waits().push_back([&](const WindowRecord& w) {
        if (shows(w, "Name der Tabelle")) return false;
        plat::InputEvent enter;
        enter.key = plat::Key::kEnter;
        plat::display_post_event(enter);
        return chose = true;
    });
    at_waits().push_back([](const WindowRecord& w) { return shows(w, "Name der Tabelle") && click_on(w, " OK ", 1); });
    int16_t key = 0;
    const int16_t answer = MSK_BEARB(int16_t{0}, mask, key);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(chose);
    EXPECT_NE(answer, velk::mask::kCancelled);
    EXPECT_EQ(value, 4);
    POZ_LOE(field);
    MSK_LOE(mask);
    at_waits().clear();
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

std::string joined(const std::vector<std::string>& rows) {
    std::string all;
    for (const std::string& row : rows) all += row + "|\n";
    return all;
}

// A click on the displayed cell of a text's first character, rows_up rows
// above it; false when the screen does not show the text.
bool click_on_screen(const std::string& text, int rows_up = 0) {
    const std::vector<std::string> rows = displayed();
    for (size_t r = 0; r < rows.size(); ++r) {
        const size_t at = rows[r].find(text);
        if (at == std::string::npos) continue;
        plat::InputEvent click;
        click.kind = plat::InputEvent::Kind::kButtonDown;
        click.button = 1;
        click.x = static_cast<int32_t>((at + 1) * 8 + 4);
        click.y = static_cast<int32_t>((r - static_cast<size_t>(rows_up)) * 16 + 8);
        plat::display_post_event(click);
        return true;
    }
    return false;
}

void post_key(plat::Key key) {
    plat::InputEvent ev;
    ev.key = key;
    plat::display_post_event(ev);
}

// The pen grid on the 25-row screen: 3-line cells and the button row would
// need 28 rows, so the cells take 2 lines and every button and pen is shown
// and takes its click or keys.
TEST_F(PenTables, OnATwentyFiveRowScreenThePenGridShowsEveryButtonAndPen) {
    ASSERT_NO_FATAL_FAILURE(make_table("<VELK>VELK.STF"));
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(run_waits));
    ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave), 0);
    ASSERT_GE(BTEXT(int16_t{24}, int16_t{0}, "Zeile des Aufrufers", 19), 0);
    const std::vector<std::string> before = displayed();
    struct Case {
        const char* what;
        std::function<bool()> act;
        int16_t answer, chosen;
    } cases[] = {
        {"keine Farbe", [] { return click_on_screen(" keine Farbe"); }, 0, -1},
        {"farbneutral", [] { return click_on_screen(" farbneutral"); }, 0, 0},
        {"nicht zeichnen", [] { return click_on_screen(" nicht zeichnen"); }, 0, -1},
        {"Abbruch", [] { return click_on_screen(" Abbruch"); }, -1, 5},
        {"the colour line of pen 120", [] { return click_on_screen(" 120", 1); }, 0, 120},
        {"seven rows down",
         [] {
             for (int i = 0; i < 7; ++i) post_key(plat::Key::kDown);
             post_key(plat::Key::kEnter);
             return true;
         },
         0, 117},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown;
        at_waits().push_back([&](const WindowRecord& w) {
            // The choice opens with the view shown last: the table view goes back to the grid.
            if (shows(w, "Stiftauswahl")) {
                post_key(plat::Key::kEscape);
                return false;
            }
            shown = displayed();
            if (!c.act()) {
                ADD_FAILURE() << c.what << " is not on the screen\n" << joined(shown);
                post_key(plat::Key::kEscape);
            }
            return true;
        });
        int16_t pen = 5;
        const int16_t windows = screen::window_count();
        EXPECT_EQ(PEN_WAHL(int16_t{14}, int16_t{1000}, int16_t{1000}, pen), c.answer) << c.what;
        EXPECT_EQ(pen, c.chosen) << c.what;
        EXPECT_TRUE(at_waits().empty()) << c.what;
        at_waits().clear();
        EXPECT_EQ(screen::window_count(), windows) << c.what;
        const std::string all = joined(shown);
        for (const char* label :
             {" farbneutral", " keine Farbe", " nicht zeichnen", " Stifttabelle", " Abbruch", " 127"})
            EXPECT_NE(all.find(label), std::string::npos) << c.what << ": " << label << " not shown\n" << all;
        EXPECT_EQ(displayed(), before) << c.what << ": the screen below is not as it was";
    }
}

// The masks of a new table and of the export end with their buttons: a click
// on " OK " confirms what the mask holds.
TEST_F(PenTables, NewTableAndExportMasksConfirmWithTheirOkButton) {
    ASSERT_NO_FATAL_FAILURE(make_table("<VELK>VELK.STF"));
    int16_t cell_h = 16, cell_w = 8;
    MZPOS(int16_t{102}, cell_h, cell_w);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(click_ok));
    const std::string keys = folder_.path() + "/keys.txt";
    std::ofstream(keys) << "<Esc>\n<Esc>\n";  // a mask the click did not end is cancelled
    plat::keyscript_reset();

    ok_clicked() = false;
    mask_keys().clear();
    char name[24];
    velk::set_field(name, 24, "NEU.STF");
    EXPECT_EQ(PEN_STB_NEU(int16_t{1}, name, 24), 0);
    EXPECT_TRUE(ok_clicked());
    const int16_t h = open("NEU.STF");
    ASSERT_GT(h, 0);
    EXPECT_EQ(STB_INFO(h, int16_t{7}), 127);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);

    ok_clicked() = false;
    mask_keys().clear();
    const auto type = [](const std::string& text) {
        for (char c : text) {
            plat::InputEvent k;
            k.ch = static_cast<uint8_t>(c);
            mask_keys().push_back(k);
        }
    };
    type("VELK.STF");
    plat::InputEvent tab;
    tab.key = plat::Key::kTab;
    mask_keys().push_back(tab);
    type("A.PEN");
    EXPECT_EQ(PEN_STB_EXP(int16_t{0}), 0);
    EXPECT_TRUE(ok_clicked());
    EXPECT_TRUE(std::filesystem::exists(folder_.path() + "/A.PEN"));
}

TEST_F(PenTables, NoTableAtAllIsReportedAndLeftEmpty) {
    EXPECT_EQ(PEN_HAND(int16_t{0}), -1);
    EXPECT_EQ(PEN_HAND(int16_t{0}), -1);
    ASSERT_EQ(boxes().size(), 1u) << "reported once";
    EXPECT_NE(boxes()[0].find("Die Stiftattribut-Tabelle"), std::string::npos) << boxes()[0];
    char name[24];
    EXPECT_EQ(PEN_STB_NAM(int16_t{0}, name, 24), 0);
    EXPECT_EQ(velk::field_string(name, 24), "");
}

TEST_F(PenTables, ChosenProjectTableIsStoredAndServesThePrinter) {
    ASSERT_NO_FATAL_FAILURE(make_table("PROJ.STF"));
    const int16_t h = open("PROJ.STF");
    PenRecord r = pen_of(h, 9);
    r.red = 10;
    r.green = 20;
    r.blue = 30;
    r.width = 1.5f;
    r.line_end = 3;
    r.line_join = 2;
    r.plotter_pen = 42;
    ASSERT_NO_FATAL_FAILURE(put_pen(h, r));
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);

    const std::string n = "PROJ.STF";
    EXPECT_GT(PEN_STB_AUF(n.c_str(), static_cast<int32_t>(n.size()), int16_t{2}), 0);
    char stored[24];
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{12105}, stored, int16_t{24}), 24);
    EXPECT_EQ(velk::field_string(stored, 24), "<VELK>PROJ.STF") << "the system project names its own folder";
    EXPECT_FLOAT_EQ(GET_STF_DICK(int16_t{9}), 1.5f);

    penfont::PenGdi gdi[127];
    ASSERT_EQ(PEN_STB_GDI(int16_t{0}, n.c_str(), static_cast<int32_t>(n.size()), gdi), 0);
    EXPECT_EQ(gdi[8].red, 10);
    EXPECT_EQ(gdi[8].blue, 30);
    EXPECT_FLOAT_EQ(gdi[8].width, 1.5f);
    EXPECT_EQ(gdi[8].line_end, 3);
    EXPECT_EQ(gdi[8].line_join, 2);
    EXPECT_FLOAT_EQ(gdi[126].width, 0.25f);
    int16_t plotter[127];
    ASSERT_EQ(PEN_STB_PLO(int16_t{0}, n.c_str(), static_cast<int32_t>(n.size()), plotter), 0);
    EXPECT_EQ(plotter[8], 42);
    EXPECT_EQ(plotter[126], 127);
    const std::string missing = "NICHTDA.STF";
    EXPECT_EQ(PEN_STB_GDI(int16_t{0}, missing.c_str(), static_cast<int32_t>(missing.size()), gdi), -1);

    int16_t out = 0;
    EXPECT_EQ(PEN_STB_CLO(out), 0);
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{12105}, stored, int16_t{24}), 24);
    EXPECT_EQ(velk::field_string(stored, 24), "");
}

// Removing the project's table from a project file that cannot be written:
// the record still names the table, so the table stays current and the
// failure is answered; the default is opened only once the record is blank.
TEST_F(PenTables, RemovingTheProjectTableThatCannotBeStoredKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(make_table("<VELK>VELK.STF"));
    ASSERT_NO_FATAL_FAILURE(make_table("PROJ.STF"));
    ASSERT_NO_FATAL_FAILURE(configure("PROJ.STF"));
    const int16_t project = PEN_HAND(int16_t{0});
    ASSERT_GT(project, 0);
    int16_t out = 0;
    plat::io_fail_arm(1, plat::IoFault::kFail, "VELK7.PRD");
    const int16_t result = PEN_STB_CLO(out);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_LT(result, 0);
    EXPECT_LT(out, 0);
    char name[24];
    EXPECT_EQ(PEN_STB_NAM(int16_t{0}, name, 24), 2);
    EXPECT_EQ(velk::field_string(name, 24), "PROJ.STF");
    EXPECT_EQ(PEN_HAND(int16_t{0}), project);
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{12105}, name, int16_t{24}), 24);
    EXPECT_EQ(velk::field_string(name, 24), "PROJ.STF");

    EXPECT_EQ(PEN_STB_CLO(out), 0);
    EXPECT_GT(out, 0);
    EXPECT_EQ(PEN_STB_NAM(int16_t{0}, name, 24), 1);
    EXPECT_EQ(velk::field_string(name, 24), "<VELK>VELK.STF");

    // With no manager to be had (the registry full) the record is written
    // directly: a write that fails is answered all the same.
    ASSERT_NO_FATAL_FAILURE(configure("PROJ.STF"));
    PEN_HAND(int16_t{9});
    out = 0;
    plat::limit_fail_arm(plat::Limit::kObjects, 1);
    plat::io_fail_arm(1, plat::IoFault::kFail, "VELK7.PRD");
    const int16_t unmanaged = PEN_STB_CLO(out);
    const bool write_failed = plat::io_fail_fired();
    plat::io_fail_disarm();
    plat::limit_fail_disarm();
    ASSERT_TRUE(write_failed);
    EXPECT_LT(unmanaged, 0);
    EXPECT_LT(out, 0);
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{12105}, name, int16_t{24}), 24);
    EXPECT_EQ(velk::field_string(name, 24), "PROJ.STF");
}

// Choosing the project's table while the project file does not take its
// name, over every call of that file, failing and writing short: the table
// that was current stays so with its colours, the record keeps its old
// name, the user is told and the caller gets the failure.
TEST_F(PenTables, AProjectTableTheProjectFileDoesNotTakeIsNotMadeCurrent) {
    ASSERT_NO_FATAL_FAILURE(make_table("<VELK>VELK.STF"));
    ASSERT_NO_FATAL_FAILURE(make_table("PROJ.STF"));
    const int16_t h = open("PROJ.STF");
    PenRecord r = pen_of(h, 9);
    r.width = 1.5f;
    ASSERT_NO_FATAL_FAILURE(put_pen(h, r));
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    const std::string n = "PROJ.STF";
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "failing call" : "short write");
        plat_test::Walk walk;
        walk.setup = [&] {
            ASSERT_NO_FATAL_FAILURE(configure(""));
            PEN_STB_ZU(int16_t{1});
            boxes().clear();
            shots().clear();
        };
        walk.run = [&] { return int64_t{PEN_STB_AUF(n.c_str(), static_cast<int32_t>(n.size()), int16_t{2})}; };
        walk.check = [&](bool failed, int64_t result) {
            char name[24];
            const int16_t kind = PEN_STB_NAM(int16_t{0}, name, 24);
            char stored[24];
            ASSERT_EQ(CNFLES(int16_t{2}, int16_t{12105}, stored, int16_t{24}), 24);
            if (result > 0) {
                EXPECT_EQ(result, PEN_HAND(int16_t{0}));
                EXPECT_EQ(kind, 2);
                EXPECT_EQ(velk::field_string(name, 24), "PROJ.STF");
                EXPECT_EQ(velk::field_string(stored, 24), "<VELK>PROJ.STF");
                EXPECT_FLOAT_EQ(GET_STF_DICK(int16_t{9}), 1.5f);
                EXPECT_TRUE(boxes().empty());
                return;
            }
            EXPECT_TRUE(failed) << "only a failure is answered as one";
            EXPECT_LT(result, 0);
            EXPECT_EQ(kind, 1);
            EXPECT_EQ(velk::field_string(name, 24), "<VELK>VELK.STF");
            // A close that fails after the write leaves the new name whole.
            // The configuration file rewrites a record of the same length in
            // place: a short write there is its own to answer.
            const std::string record = velk::field_string(stored, 24);
            if (fault == plat::IoFault::kFail) {
                EXPECT_TRUE(record.empty() || record == "<VELK>PROJ.STF") << record;
            }
            EXPECT_FLOAT_EQ(GET_STF_DICK(int16_t{9}), 0.25f);
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_NE(boxes()[0].find("Die Stiftattribut-Tabelle PROJ.STF"), std::string::npos) << boxes()[0];
            ASSERT_EQ(shots().size(), 1u);
            ASSERT_GE(shots()[0].size(), 2u);
            EXPECT_NE(shots()[0][1].find("kann nicht im Projekt eingetragen werden"), std::string::npos)
                << shots()[0][1];
        };
        EXPECT_GT(plat_test::failure_walk(walk, fault, "*VELK7.PRD*"), 0);
    }
}

// A pen table whose records are out of pen order, or that lacks a pen, as
// damage leaves it: the printer and plotter views answer from it (or -1 for
// the missing pen) and the file keeps every byte, also when the table was
// the current one and is closed.
TEST_F(PenTables, ReadingADamagedTableLeavesItsFileAlone) {
    const std::string n = "T.STF", file = folder_.path() + "/T.STF";
    constexpr size_t kPen = sizeof(PenRecord);
    const auto at = [](int pen) { return 16 + static_cast<size_t>(pen - 1) * kPen; };
    struct Case {
        const char* what;
        int first, second;  // records swapped in the file; 0: none
        int renamed, to;    // a record whose pen number is overwritten; 0: none
        int16_t status;
    };
    const Case cases[] = {{"pens 3 and 100 swapped", 3, 100, 0, 0, 0},
                          {"pen 50 numbered 200", 0, 0, 50, 200, -1},
                          {"pen 50 numbered 7 twice", 0, 0, 50, 7, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(make_table(n));
        std::string bytes = read_file(file);
        ASSERT_EQ(bytes.size(), at(128));
        if (c.first != 0)
            for (size_t i = 0; i < kPen; ++i) std::swap(bytes[at(c.first) + i], bytes[at(c.second) + i]);
        if (c.renamed != 0) {
            bytes[at(c.renamed)] = static_cast<char>(c.to & 0xff);
            bytes[at(c.renamed) + 1] = static_cast<char>(c.to >> 8);
        }
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

        penfont::PenGdi gdi[127];
        int16_t plotter[127];
        EXPECT_EQ(PEN_STB_GDI(int16_t{0}, n.c_str(), static_cast<int32_t>(n.size()), gdi), c.status);
        EXPECT_TRUE(read_file(file) == bytes) << "printer view";
        EXPECT_EQ(PEN_STB_PLO(int16_t{0}, n.c_str(), static_cast<int32_t>(n.size()), plotter), c.status);
        EXPECT_TRUE(read_file(file) == bytes) << "plotter view";
        if (c.status == 0) {
            EXPECT_EQ(plotter[2], 3);
            EXPECT_EQ(plotter[99], 100);
            EXPECT_FLOAT_EQ(gdi[99].width, 0.25f);
        }

        EXPECT_GT(PEN_STB_AUF(n.c_str(), static_cast<int32_t>(n.size()), int16_t{1}), 0);
        EXPECT_EQ(PEN_STB_GDI(int16_t{0}, n.c_str(), static_cast<int32_t>(n.size()), gdi), c.status);
        EXPECT_EQ(PEN_STB_ZU(int16_t{0}), 0);
        EXPECT_TRUE(read_file(file) == bytes) << "the current table";
    }
}

TEST_F(PenTables, AsciiImportSkipsBadPensAndClampsValues) {
    ASSERT_NO_FATAL_FAILURE(make_table("ZIEL.STF"));
    const std::string file = folder_.path() + "/EIN.PEN";
    std::ofstream(file) << "* Kommentar\n"
                           "  0 ,\"Null\",1,2,3,0.5,1,1,1,1,1\n"
                           "128 ,\"Zu gross\",1,2,3,0.5,1,1,1,1,1\n"
                           "3,\"Rot, kraeftig\",300,-4,17,120,7,2,200,900,-3\n"
                           "4,\"Kurz\"\n";
    const int16_t h = open("ZIEL.STF");
    ASSERT_GT(h, 0);
    ASSERT_EQ(PEN_ASC_LES(h, file.c_str(), static_cast<int32_t>(file.size())), 0);
    const PenRecord r = pen_of(h, 3);
    EXPECT_EQ(velk::field_string(r.description, 40), "Rot, kraeftig");
    EXPECT_EQ(r.red, 255);
    EXPECT_EQ(r.green, 0);
    EXPECT_EQ(r.blue, 17);
    EXPECT_FLOAT_EQ(r.width, 99.99f);
    EXPECT_EQ(r.line_end, 3);
    EXPECT_EQ(r.line_join, 2);
    EXPECT_EQ(r.screen_colour, 127);
    EXPECT_EQ(r.plotter_pen, 900);
    EXPECT_EQ(r.second_pen, -3);
    const PenRecord four = pen_of(h, 4);
    EXPECT_EQ(velk::field_string(four.description, 40), "Kurz");
    EXPECT_EQ(four.red, 0);
    EXPECT_EQ(STB_INFO(h, int16_t{7}), 127) << "pens 0 and 128 were skipped";
    const std::string missing = folder_.path() + "/FEHLT.PEN";
    EXPECT_EQ(PEN_ASC_LES(h, missing.c_str(), static_cast<int32_t>(missing.size())), -1);
    STB_ZU(int16_t{0}, h);
}

TEST_F(PenTables, ExportAndReimportKeepEveryField) {
    ASSERT_NO_FATAL_FAILURE(make_table("QUELLE.STF"));
    ASSERT_NO_FATAL_FAILURE(make_table("KOPIE.STF"));
    int16_t h = open("QUELLE.STF");
    for (int16_t p = 1; p <= 127; ++p) {
        PenRecord r = pen_of(h, p);
        velk::set_field(r.description, 40, "Stift " + std::to_string(p));
        r.red = static_cast<int16_t>(p * 2);
        r.green = static_cast<int16_t>(255 - p);
        r.blue = static_cast<int16_t>(p % 7);
        r.width = static_cast<float>(p) / 20.0f;
        r.line_end = static_cast<uint8_t>(1 + p % 3);
        r.line_join = static_cast<uint8_t>(1 + (p + 1) % 3);
        r.screen_colour = static_cast<int16_t>(127 - p);
        r.plotter_pen = static_cast<int16_t>(p + 300);
        r.second_pen = static_cast<int16_t>(p + 500);
        ASSERT_NO_FATAL_FAILURE(put_pen(h, r));
    }
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);

    const std::string file = folder_.path() + "/AUS.PEN";
    std::ofstream(file) << "alter Inhalt, der ganz ersetzt wird\n";
    const std::string table = "QUELLE.STF";
    ASSERT_EQ(
        PEN_ASC_SHR(table.c_str(), static_cast<int32_t>(table.size()), file.c_str(), static_cast<int32_t>(file.size())),
        0);
    const std::string text = read_file(file);
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.find('\r')));
    ASSERT_EQ(lines.size(), 128u);
    EXPECT_EQ(lines[0], "* Exportierte STF-Datei QUELLE.STF");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 82u) << i;
    EXPECT_EQ(lines[1], "  1 ,\"Stift 1                                 \",  2,254,  1,  0.05,2,3,126,301,501");
    EXPECT_FALSE(std::filesystem::exists(file + ".$$$"));

    h = open("KOPIE.STF");
    ASSERT_EQ(PEN_ASC_LES(h, file.c_str(), static_cast<int32_t>(file.size())), 0);
    const int16_t source = open("QUELLE.STF");
    for (int16_t p = 1; p <= 127; ++p) {
        const PenRecord a = pen_of(source, p), b = pen_of(h, p);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << p;
    }
    STB_ZU(int16_t{0}, source);
    STB_ZU(int16_t{0}, h);
}

// Tables of random pens, descriptions with quotes of both kinds, commas,
// bars, backslashes, tabs and umlauts, plotter numbers of any width: the
// export reads back field for field.
TEST_F(PenTables, RandomTablesSurviveExportAndImport) {
    std::mt19937 random(20260321);
    auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
    const std::string alphabet = std::string("abcXYZ 019,.;:\"\"''|!+&@()\\$*-_=") + "\t\x84\x94\x81\xe1\x8e\xf8";
    for (int round = 0; round < 3; ++round) {
        ASSERT_NO_FATAL_FAILURE(make_table("QUELLE.STF"));
        ASSERT_NO_FATAL_FAILURE(make_table("KOPIE.STF"));
        int16_t h = open("QUELLE.STF");
        for (int16_t p = 1; p <= 127; ++p) {
            PenRecord r = pen_of(h, p);
            std::string d;
            if (p == 1) d = "Stift \"10\", breit";
            for (int n = below(41); p > 1 && n > 0; --n) d += alphabet[static_cast<size_t>(below(alphabet.size()))];
            velk::set_field(r.description, 40, d);
            r.red = static_cast<int16_t>(below(256));
            r.green = static_cast<int16_t>(below(256));
            r.blue = static_cast<int16_t>(below(256));
            r.width = static_cast<float>(below(10000) / 100.0);
            r.line_end = static_cast<uint8_t>(below(4));
            r.line_join = static_cast<uint8_t>(below(4));
            r.screen_colour = static_cast<int16_t>(below(128));
            r.plotter_pen = static_cast<int16_t>(below(65536) - 32768);
            r.second_pen = static_cast<int16_t>(below(3) == 0 ? below(65536) - 32768 : below(1000));
            ASSERT_NO_FATAL_FAILURE(put_pen(h, r));
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
        const std::string file = folder_.path() + "/RUND.PEN", table = "QUELLE.STF";
        ASSERT_EQ(PEN_ASC_SHR(table.c_str(), static_cast<int32_t>(table.size()), file.c_str(),
                              static_cast<int32_t>(file.size())),
                  0);
        h = open("KOPIE.STF");
        ASSERT_EQ(PEN_ASC_LES(h, file.c_str(), static_cast<int32_t>(file.size())), 0);
        const int16_t source = open("QUELLE.STF");
        for (int16_t p = 1; p <= 127; ++p) {
            const PenRecord a = pen_of(source, p), b = pen_of(h, p);
            EXPECT_EQ(std::string(a.description, 40), std::string(b.description, 40)) << round << " pen " << p;
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << round << " pen " << p;
        }
        STB_ZU(int16_t{0}, source);
        STB_ZU(int16_t{0}, h);
        std::filesystem::remove(folder_.path() + "/QUELLE.STF");
        std::filesystem::remove(folder_.path() + "/KOPIE.STF");
    }
}

// A plotter colour nearest to a palette entry above 127 (6/6/6 is entry 254)
// still gives a screen colour of the pen table's range, and it survives the
// export.
TEST_F(PenTables, PlotterColoursStayInTheScreenColourRange) {
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    ASSERT_NO_FATAL_FAILURE(make_table("PLI.STF"));
    ASSERT_NO_FATAL_FAILURE(make_table("KOPIE.STF"));
    const std::string pli = folder_.path() + "/DUNKEL.PLI";
    std::ofstream(pli) << "PC5,6,6,6;PC6,255,0,0;PC7,59,59,115\n";
    int16_t h = open("PLI.STF");
    ASSERT_EQ(PEN_PLI_LES(h, pli.c_str(), static_cast<int32_t>(pli.size())), 0);
    for (int16_t p : {int16_t{5}, int16_t{6}, int16_t{7}}) {
        const PenRecord r = pen_of(h, p);
        EXPECT_GE(r.screen_colour, 0) << p;
        EXPECT_LE(r.screen_colour, 127) << p;
    }
    EXPECT_EQ(pen_of(h, 5).screen_colour, 0) << "black is the nearest of 0 to 127";
    EXPECT_EQ(pen_of(h, 6).screen_colour, 40) << "pure red";
    STB_ZU(int16_t{0}, h);
    const std::string file = folder_.path() + "/PLI.PEN", table = "PLI.STF";
    ASSERT_EQ(
        PEN_ASC_SHR(table.c_str(), static_cast<int32_t>(table.size()), file.c_str(), static_cast<int32_t>(file.size())),
        0);
    h = open("KOPIE.STF");
    ASSERT_EQ(PEN_ASC_LES(h, file.c_str(), static_cast<int32_t>(file.size())), 0);
    const int16_t source = open("PLI.STF");
    for (int16_t p = 1; p <= 127; ++p) {
        const PenRecord a = pen_of(source, p), b = pen_of(h, p);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << p;
    }
    STB_ZU(int16_t{0}, source);
    STB_ZU(int16_t{0}, h);
}

TEST_F(PenTables, FailedExportKeepsTheOldFile) {
    const std::string file = folder_.path() + "/AUS.PEN";
    std::ofstream(file) << "bleibt\n";
    const std::string table = "FEHLT.STF";
    EXPECT_EQ(
        PEN_ASC_SHR(table.c_str(), static_cast<int32_t>(table.size()), file.c_str(), static_cast<int32_t>(file.size())),
        -1);
    EXPECT_EQ(read_file(file), "bleibt\n");
}

TEST_F(PenTables, ExportFailingAtAnyStepKeepsTheOldFile) {
    ASSERT_NO_FATAL_FAILURE(make_table("QUELLE.STF"));
    const std::string file = folder_.path() + "/AUS.PEN";
    const std::string table = "QUELLE.STF";
    for (int64_t nth = 1; nth < 50; ++nth) {
        std::ofstream(file, std::ios::trunc) << "bleibt\n";
        plat::io_fail_arm(nth, plat::IoFault::kFail, "AUS.PEN*");
        const int16_t rc = PEN_ASC_SHR(table.c_str(), static_cast<int32_t>(table.size()), file.c_str(),
                                       static_cast<int32_t>(file.size()));
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        EXPECT_FALSE(std::filesystem::exists(file + ".$$$")) << nth;
        if (!fired) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(read_file(file).size(), 36u + 127u * 84u);
            break;
        }
        EXPECT_EQ(rc, -1) << nth;
        EXPECT_EQ(read_file(file), "bleibt\n") << nth;
    }
}

// The fonts and the default pen table that are delivered, in the test's
// system folder: every font loads, draws inside its cell and is listed;
// the pen table opens without a message.
TEST_F(PenTables, DeliveredFontsAndPenTableWork) {
    const std::string dir = std::string(VELK_SOURCE_DIR) + "/plot/penfont/fonts";
    std::filesystem::copy_file(dir + "/VELK.STF", folder_.path() + "/VELK.STF");
    const std::vector<std::string> names = {"Standard", "Standard fett", "Serifen", "Schreibschrift"};
    for (int16_t n = 0; n < 4; ++n) {
        const std::string rec = read_file(dir + "/FONT0" + std::to_string(n) + ".REC");
        ASSERT_EQ(rec.size(), size_t{penfont::kFontRecordSize});
        ASSERT_GE(CNFSHR(int16_t{1}, static_cast<int16_t>(9000 + n), rec.data(), static_cast<int16_t>(rec.size())), 0);
    }
    static std::vector<std::pair<float, float>> points;
    const ChrTransform t = [](const float& x, const float& y, float& ox, float& oy) { ox = x, oy = y; };
    const ChrPen p = [](const float& x, const float& y, const int16_t&) { points.emplace_back(x, y); };
    const ChrFill f = nullptr;
    for (int16_t n = 0; n < 4; ++n) {
        ASSERT_EQ(FNT_LES(n), 1) << n;
        for (int16_t code : {int16_t{'A'}, int16_t{'g'}, int16_t{1}, int16_t{'~'}, int16_t{19}, int16_t{96}}) {
            points.clear();
            float x = 0, y = 0;
            const float advance = 1, height = 10, cosine = 1, sine = 0, tangent = 0, parameter = 0;
            const uint8_t no = 0;
            const int16_t zero = 0;
            CHR_ZEI(code, x, y, advance, height, cosine, sine, no, tangent, no, zero, zero, t, p, no, parameter, f);
            EXPECT_GT(points.size(), 2u) << n << " " << code;
            EXPECT_GT(x, 2.0f) << n << " " << code;
            for (auto [px, py] : points) {
                EXPECT_GE(px, -2.0f) << n << " " << code;
                EXPECT_LE(px, x + 2.0f) << n << " " << code;
                EXPECT_GE(py, -7.0f) << n << " " << code;
                EXPECT_LE(py, 12.0f) << n << " " << code;
            }
        }
    }
    const int16_t list = FNT_STB(int16_t{1});
    ASSERT_GT(list, 0);
    ASSERT_EQ(STB_INFO(list, int16_t{7}), 4);
    for (int16_t r = 1; r <= 4; ++r) {
        uint8_t row[penfont::kFontListRecordSize];
        ASSERT_GE(STB_LES(list, r, velk::to_addr(row)), 0);
        EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(row + 2), 20), names[static_cast<size_t>(r - 1)]);
    }
    FNT_STB(int16_t{-1});
    EXPECT_GT(PEN_HAND(int16_t{0}), 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(GET_STF_FARB(int16_t{5}), 261);
    EXPECT_FLOAT_EQ(GET_STF_DICK(int16_t{5}), 0.25f);
}

TEST_F(PenTables, PlotterLineTypesSetColoursWidthsAndLineShapes) {
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    ASSERT_NO_FATAL_FAILURE(make_table("PLI.STF"));
    const std::string file = folder_.path() + "/STIFTE.PLI";
    std::ofstream(file) << "IN;PC3,255,0,0;PW0.7,4;SP1;PC200,1,2,3\n"
                           "LA1,1,2,5\n";
    const int16_t h = open("PLI.STF");
    ASSERT_EQ(PEN_PLI_LES(h, file.c_str(), static_cast<int32_t>(file.size())), 0);
    for (int16_t p = 1; p <= 127; ++p) {
        const PenRecord r = pen_of(h, p);
        EXPECT_EQ(r.line_end, 2) << p;
        EXPECT_EQ(r.line_join, 3) << p;
    }
    const PenRecord red = pen_of(h, 3);
    EXPECT_EQ(red.red, 255);
    EXPECT_EQ(red.green, 0);
    EXPECT_EQ(red.screen_colour, GFXKIT_PALETTEINDEX(int16_t{255}, int16_t{0}, int16_t{0}));
    int16_t rgbf[4] = {};
    c_GFXKIT_PAL_RW(2, red.screen_colour, rgbf);
    EXPECT_GE(rgbf[0], 128);
    EXPECT_LT(rgbf[1], 128);
    EXPECT_FLOAT_EQ(pen_of(h, 4).width, 0.7f);
    EXPECT_FLOAT_EQ(pen_of(h, 5).width, 0.25f);
    STB_ZU(int16_t{0}, h);
}

// Memory refused anywhere in the line-type import is answered by the import
// itself (-1, the file it read closed), never by the library's guard.
TEST_F(PenTables, LineTypeImportAnswersRefusedMemoryItself) {
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    ASSERT_NO_FATAL_FAILURE(make_table("IMP.STF"));
    const std::string pli = folder_.path() + "/STIFTE.PLI";
    std::ofstream(pli) << "IN;PC3,255,0,0;PW0.7,4;SP1\nLA1,1,2,5\n";
    const int16_t h = open("IMP.STF");
    ASSERT_GT(h, 0);
    const int32_t files = plat::open_file_count();
    plat_test::allocation_walk([] {}, [&] { return PEN_PLI_LES(h, pli.c_str(), static_cast<int32_t>(pli.size())); },
                               [&](const plat_test::AllocStep& step, int64_t result) {
                                   EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
                                   EXPECT_EQ(result, step.refused ? -1 : 0);
                                   EXPECT_EQ(plat::open_file_count(), files);
                               });
    STB_ZU(int16_t{0}, h);
}

// Memory refused while a line is scanned (a quoted description longer than
// a short string's own room is a text expression that takes work memory)
// must fail the import: read as "no pen here", it left the pen out and
// answered 0.
TEST_F(PenTables, AsciiImportFailsWhenALineCannotBeScanned) {
    const std::string file = folder_.path() + "/WALK.PEN";
    std::ofstream(file) << "* drei Stifte\n"
                           "1,\"Erster Stift, breite Linien\",10,20,30,0.35,1,1,5,1,1\n"
                           "2,'Zweiter Stift '+\"aus zwei Teilen\",40,50,60,0.5,2,2,6,2,2\n"
                           "3,\"Dritter Stift, schmale Linien\",70,80,90,0.7,3,3,7,3,3\n";
    const std::array<std::pair<int16_t, std::string>, 3> pens{{{1, "Erster Stift, breite Linien"},
                                                               {2, "Zweiter Stift aus zwei Teilen"},
                                                               {3, "Dritter Stift, schmale Linien"}}};
    int16_t h = 0;
    int64_t refused_in_import = 0;
    plat_test::allocation_walk(
        [&] {
            if (h > 0) STB_ZU(int16_t{0}, h);
            make_table("WALK.STF");
            h = open("WALK.STF");
            ASSERT_GT(h, 0);
        },
        [&] { return PEN_ASC_LES(h, file.c_str(), static_cast<int32_t>(file.size())); },
        [&](const plat_test::AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
            if (step.refused) ++refused_in_import;
            if (result != 0) {
                EXPECT_TRUE(step.refused);
                EXPECT_EQ(result, -1);
                return;
            }
            for (const auto& [pen, description] : pens) {
                const PenRecord r = pen_of(h, pen);
                EXPECT_EQ(velk::field_string(r.description, 40), description) << "pen " << pen;
                EXPECT_EQ(r.red, pen * 30 - 20) << "pen " << pen;
            }
        });
    EXPECT_GT(refused_in_import, 0);
    STB_ZU(int16_t{0}, h);
}

// ---- The pen choice, driven by event codes ----

std::deque<int16_t>& codes() {
    static std::deque<int16_t> c;
    return c;
}
bool& ran_out() {
    static bool r = false;
    return r;
}
std::vector<std::string>& titles() {
    static std::vector<std::string> t;
    return t;
}

// Feeds the next code to the input wait (Esc when none is left) and notes
// the title line of the window that waits.
int32_t script(const int16_t& message, void*, void*, void* b) {
    if (message == 5) return 12;
    if (message != 13) return 0;
    const int16_t count = screen::window_count();
    titles().push_back(count > 0 ? screen::window_row(screen::window_at(count)->number, -1) : "");
    auto& code = *static_cast<int16_t*>(b);
    if (codes().empty()) {
        ran_out() = true;
        code = 27;
        return 1;
    }
    code = codes().front();
    codes().pop_front();
    return 1;
}

class PenChoice : public PenTables {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PenTables::SetUp());
        ASSERT_NO_FATAL_FAILURE(make_table("<VELK>VELK.STF"));
        codes().clear();
        titles().clear();
        ran_out() = false;
        // INKEY calls it, but it is the test's own code: a walk refuses none
        // of what it records (titles), which would leave it as an exception.
        const PozHandler h = screen_test::detail::as_test_code(script);
        ASSERT_NE(h, nullptr);
        const int16_t object = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
        ASSERT_GT(object, 0);
        INP_OBJ(int16_t{1}, object);
        // The choice keeps its last view for the process: end once in the grid.
        int16_t pen = 1;
        choose(int16_t{0}, pen, {27, 27});
        codes().clear();
        ran_out() = false;
    }
    static int16_t choose(int16_t flags, int16_t& pen, std::initializer_list<int16_t> keys) {
        codes().assign(keys.begin(), keys.end());
        titles().clear();
        const int16_t windows = screen::window_count();
        const int16_t answer = PEN_WAHL(flags, int16_t{1000}, int16_t{1000}, pen);
        EXPECT_EQ(screen::window_count(), windows) << "every window is closed again";
        return answer;
    }
};

TEST_F(PenChoice, GridKeysAndButtons) {
    struct Case {
        int16_t pen;
        std::initializer_list<int16_t> keys;
        int16_t answer, chosen;
    };
    const Case cases[] = {
        {200, {13}, 0, 1},            // outside the pens: the grid starts on pen 1
        {127, {258, 13}, 0, 127},     // nothing right of the last pen
        {20, {256, 13}, 0, 4},        // up one row
        {17, {259, 257, 13}, 0, 33},  // nothing left of the row's first cell; down
        {120, {257, 13}, 0, 120},     // no cell below
        {5, {99, 27}, -1, 5},         // other keys ignored; Esc keeps the pen
        {5, {-20001}, 0, 0},          // " farbneutral " (a button comes negative)
        {5, {20002}, 0, -1},          // " keine Farbe "
        {5, {20003}, 0, -1},          // " nicht zeichnen "
    };
    for (const Case& c : cases) {
        int16_t pen = c.pen;
        EXPECT_EQ(choose(int16_t{14}, pen, c.keys), c.answer) << c.pen;
        EXPECT_EQ(pen, c.chosen) << c.pen;
        EXPECT_FALSE(ran_out()) << c.pen;
    }
}

// The grid's eight rows of cells fill its lines 0 to 23; the button row
// stands on the bottom line of the window, below a free line.
TEST_F(PenChoice, GridButtonsStandOnTheBottomLine) {
    geometry_.rows = 40;  // room for the whole grid
    geometry_.client_height = 640;
    BFINI(int16_t{0}, int16_t{0});
    ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{40}, int16_t{80}, int16_t{1}, screen::kOptNoSave), 0);
    int16_t pen = 5;
    shots().clear();
    EXPECT_EQ(choose(int16_t{14}, pen, {27}), -1);
    ASSERT_FALSE(shots().empty());
    const std::vector<std::string>& rows = shots().back();
    ASSERT_EQ(rows.size(), 26u);
    EXPECT_NE(rows[25].find(" farbneutral "), std::string::npos) << rows[25];
    EXPECT_NE(rows[25].find(" Abbruch"), std::string::npos) << rows[25];
    EXPECT_EQ(rows[24].find_first_not_of(' '), std::string::npos) << rows[24];
}

TEST_F(PenChoice, TableViewReturnsToGridAndIsRemembered) {
    int16_t pen = 7;
    // Pen table, Esc there, then Esc in the grid.
    EXPECT_EQ(choose(int16_t{0}, pen, {20004, 27, 27}), -1);
    EXPECT_EQ(pen, 7);
    ASSERT_EQ(titles().size(), 3u);
    EXPECT_NE(titles()[1].find("Stiftauswahl"), std::string::npos) << titles()[1];
    EXPECT_EQ(titles()[2].find("Stiftauswahl"), std::string::npos) << titles()[2];

    // "Stiftfarben" of the view's menu goes back to the grid too.
    EXPECT_EQ(choose(int16_t{0}, pen, {20004, -5000, 27}), -1);
    EXPECT_FALSE(ran_out());
    ASSERT_EQ(titles().size(), 3u);
    EXPECT_EQ(titles()[2].find("Stiftauswahl"), std::string::npos) << titles()[2];

    EXPECT_EQ(choose(int16_t{0}, pen, {20004, 258, 13}), 0) << "the row of pen 7";
    EXPECT_EQ(pen, 7);
    EXPECT_EQ(choose(int16_t{0}, pen, {13}), 0);
    ASSERT_FALSE(titles().empty());
    EXPECT_NE(titles()[0].find("Stiftauswahl"), std::string::npos) << "the view of the last choice opens first";
    EXPECT_FALSE(ran_out());
}

TEST_F(PenChoice, PenFieldOpensTheChoiceAndLimitsTheValue) {
    static int16_t value = 3;
    const velk::addr32_t at = velk::to_addr(&value);
    const int16_t field = MAF_STIFT(int16_t{0}, at, int16_t{1});
    ASSERT_GT(field, 0);
    codes().assign({258, 13});
    int16_t a = 0, k = 273;
    POZ_CALL(int16_t{121}, field, &a, &k);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(k, 0) << "the key is used up";
    POZ_LOE(field);

    struct Case {
        int16_t flags, value;
        bool refused;
    };
    const Case cases[] = {
        {0, 0, true},   // pens only
        {4, 0, true},   // -1 allowed, 0 still not
        {2, 0, false},  // "farbneutral" allowed
        {8, -1, false}, {0, 127, false}, {0, 128, true}, {0, -1, true},
    };
    for (const Case& c : cases) {
        const int16_t f = MAF_STIFT(c.flags, at, int16_t{1});
        ASSERT_GT(f, 0);
        POZ_CALL(int16_t{108}, f, &a, &a);  // bound to its place in the mask
        value = c.value;
        boxes().clear();
        codes().assign({13, 13});
        int16_t field_number = 1;
        const int32_t answer = POZ_CALL(int16_t{130}, f, &a, &field_number);
        EXPECT_EQ(answer != 0, c.refused) << c.flags << " " << c.value;
        if (c.refused && c.value == 0) {
            ASSERT_EQ(boxes().size(), 1u) << c.flags;
            EXPECT_NE(boxes()[0].find("Unzul"), std::string::npos) << boxes()[0];
        }
        POZ_LOE(f);
    }
}

TEST_F(PenChoice, ImportAsksFirstAndTakesTheChosenFile) {
    std::ofstream(folder_.path() + "/EIN.PEN") << "5,\"Fuenf\",1,2,3,0.5,1,1,9,5,5\n";
    const int16_t h = open("<VELK>VELK.STF");
    ASSERT_GT(h, 0);
    codes().assign({'n'});
    EXPECT_EQ(PEN_STB_ASC(int16_t{0}, h), -1);
    EXPECT_EQ(pen_of(h, 5).screen_colour, 5) << "nothing imported";
    codes().assign({'j', 13, 13});
    EXPECT_EQ(PEN_STB_ASC(int16_t{0}, h), 0);
    EXPECT_EQ(pen_of(h, 5).screen_colour, 9);
    EXPECT_FALSE(ran_out());
    STB_ZU(int16_t{0}, h);
}

TEST_F(PenChoice, EditorChangesARowAndReloadsTheColoursUnlessViewOnly) {
    const int16_t h = PEN_HAND(int16_t{0});
    ASSERT_GT(h, 0);
    PenRecord r = pen_of(h, 1);
    r.screen_colour = 12;
    ASSERT_NO_FATAL_FAILURE(put_pen(h, r));
    ASSERT_EQ(PEN_STB_FRB(int16_t{0}), 0);

    codes().assign({27});
    EXPECT_EQ(PEN_TED(int16_t{1}, h), 0);
    EXPECT_EQ(GET_STF_FARB(int16_t{1}), 257) << "view only reloads nothing";
    codes().assign({13, 27, 27});
    EXPECT_EQ(PEN_TED(int16_t{1}, h), 0);
    EXPECT_EQ(pen_of(h, 1).screen_colour, 12);
    EXPECT_EQ(GET_STF_FARB(int16_t{1}), 257);

    // Enter changes the row: the mask opens on the description; cancel, then
    // OK and "schließen".
    codes().assign({13, 'Z', 27, 27});
    EXPECT_EQ(PEN_TED(int16_t{0}, h), 0);
    EXPECT_EQ(velk::field_string(pen_of(h, 1).description, 40), "");
    EXPECT_EQ(GET_STF_FARB(int16_t{1}), 268) << "reloaded after editing";
    codes().assign({13, 'Q', 10, 600});
    EXPECT_EQ(PEN_TED(int16_t{0}, h), 0);
    EXPECT_EQ(velk::field_string(pen_of(h, 1).description, 40), "Q");
    EXPECT_EQ(pen_of(h, 1).screen_colour, 12) << "the other fields stay";
    EXPECT_FALSE(ran_out());
}

// A row changed through "ändern" or an import is a change of the table:
// "abbrechen" and "verwerfen" ask and undo it.
TEST_F(PenChoice, CancelAndDiscardUndoChangedRows) {
    std::ofstream(folder_.path() + "/EIN.PEN") << "1,\"Eins\",1,2,3,0.5,1,1,9,1,1\n";
    const int16_t h = PEN_HAND(int16_t{0});
    ASSERT_GT(h, 0);
    struct Case {
        std::initializer_list<int16_t> keys;
        const char* box;
    };
    const Case cases[] = {
        {{3001, 'Q', 10, 3090, 'j'}, "Die Tabelle ist ge"},                  // "ändern", "abbrechen"
        {{3001, 'Q', 10, 3112, 'j', 3090}, "nderungen wirklich verwerfen"},  // "ändern", "verwerfen"
        {{4000, 'j', 13, 13, 3090, 'j'}, "Die Tabelle ist ge"},              // "Import ASCII", "abbrechen"
    };
    for (const Case& c : cases) {
        codes().assign(c.keys.begin(), c.keys.end());
        boxes().clear();
        EXPECT_EQ(PEN_TED(int16_t{0}, h), 0);
        const PenRecord r = pen_of(h, 1);
        EXPECT_EQ(velk::field_string(r.description, 40), "") << c.box;
        EXPECT_EQ(r.screen_colour, 1) << c.box;
        const bool asked =
            std::any_of(boxes().begin(), boxes().end(), [&](const std::string& b) { return b.find(c.box) != b.npos; });
        EXPECT_TRUE(asked) << c.box;
        EXPECT_TRUE(codes().empty()) << c.box;
    }
    EXPECT_FALSE(ran_out());
}

// The pen record mask, the new table's and the export's mask name
// themselves in their first row.
TEST_F(PenChoice, PenMasksShowTheirTitles) {
    const int16_t h = PEN_HAND(int16_t{0});
    ASSERT_GT(h, 0);
    char name[24];
    velk::set_field(name, 24, "NEU.STF");
    struct Case {
        std::function<void()> run;
        std::initializer_list<int16_t> keys;
        const char* title;
    };
    const Case cases[] = {
        {[h] { PEN_TED(int16_t{0}, h); }, {3001, 27, 27}, " Stiftattribute"},
        {[&name] { PEN_STB_NEU(int16_t{1}, name, 24); }, {27}, " Neue Stiftattributtabelle"},
        {[] { PEN_STB_EXP(int16_t{0}); }, {27}, " STF-ASCII-Export"},
    };
    for (const Case& c : cases) {
        codes().assign(c.keys.begin(), c.keys.end());
        boxes().clear();
        c.run();
        const bool shown =
            std::any_of(boxes().begin(), boxes().end(), [&](const std::string& b) { return b.rfind(c.title, 0) == 0; });
        EXPECT_TRUE(shown) << c.title << "\n" << (boxes().empty() ? "" : boxes()[0]);
    }
    EXPECT_FALSE(ran_out());
}

TEST_F(PenChoice, ExportMaskProposesTheCurrentTable) {
    ASSERT_GT(PEN_HAND(int16_t{0}), 0);
    codes().assign({27});
    EXPECT_EQ(PEN_STB_EXP(int16_t{0}), -1) << "cancelled";
    // The table is proposed; the file is typed in the second field, then OK.
    codes().assign({9, 'A', '.', 'P', 'E', 'N', 10, 13});
    EXPECT_EQ(PEN_STB_EXP(int16_t{0}), 0);
    const std::string text = read_file(folder_.path() + "/A.PEN");
    EXPECT_EQ(text.rfind("* Exportierte STF-Datei <VELK>VELK.STF\r\n", 0), 0u) << text.substr(0, 60);
    EXPECT_FALSE(ran_out());
}

// Before anything has asked for the current table, the export proposes it
// all the same: the project's configured table, else the system default.
TEST_F(PenChoice, ExportMaskProposesTheCurrentTableBeforeItsFirstUse) {
    ASSERT_NO_FATAL_FAILURE(make_table("PROJEKT.STF"));
    for (const std::string configured : {"PROJEKT.STF", ""}) {
        const std::string proposed = configured.empty() ? "<VELK>VELK.STF" : configured;
        SCOPED_TRACE(proposed);
        PEN_HAND(int16_t{9});
        ASSERT_NO_FATAL_FAILURE(configure(configured));
        std::filesystem::remove(folder_.path() + "/A.PEN");
        shots().clear();
        codes().assign({9, 'A', '.', 'P', 'E', 'N', 10, 13});
        EXPECT_EQ(PEN_STB_EXP(int16_t{0}), 0);
        ASSERT_FALSE(shots().empty());
        const std::vector<std::string>& mask = shots().front();
        EXPECT_TRUE(std::any_of(mask.begin(), mask.end(), [&](const std::string& row) {
            return row.find(proposed) != std::string::npos;
        })) << (mask.empty() ? "" : mask[0]);
        const std::string text = read_file(folder_.path() + "/A.PEN");
        EXPECT_EQ(text.rfind("* Exportierte STF-Datei " + proposed + "\r\n", 0), 0u) << text.substr(0, 60);
        EXPECT_FALSE(ran_out());
    }
}

TEST_F(PenChoice, NewTableIsNamedInItsMask) {
    char name[24];
    velk::set_field(name, 24, "NEU.STF");
    codes().assign({27});
    EXPECT_EQ(PEN_STB_NEU(int16_t{1}, name, 24), -1) << "cancelled";
    EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/NEU.STF"));
    codes().assign({10});
    EXPECT_EQ(PEN_STB_NEU(int16_t{1}, name, 24), 0);
    const int16_t h = open("NEU.STF");
    ASSERT_GT(h, 0);
    EXPECT_EQ(STB_INFO(h, int16_t{7}), 127);
    const PenRecord r = pen_of(h, 99);
    EXPECT_FLOAT_EQ(r.width, 0.25f);
    EXPECT_EQ(r.screen_colour, 99);
    EXPECT_EQ(r.second_pen, 99);
    STB_ZU(int16_t{0}, h);
    codes().clear();
    EXPECT_EQ(PEN_STB_NEU(int16_t{0}, name, 24), 0) << "the temporary table needs no name";
    EXPECT_EQ(velk::field_string(name, 24), "$TMP.STF");
    EXPECT_FALSE(ran_out());
}

// A new table over an existing one that cannot be stored (a folder stands
// where its file is written first) is dropped: nothing of it stays open to
// shadow the file and be stored over it later; the existing table keeps
// its pens.
TEST_F(PenChoice, ANewTableThatCannotBeStoredLeavesTheExistingOne) {
    ASSERT_NO_FATAL_FAILURE(make_table("P1.STF"));
    {
        const int16_t h = open("P1.STF");
        ASSERT_GT(h, 0);
        PenRecord r = pen_of(h, 5);
        r.width = 0.7f;
        ASSERT_NO_FATAL_FAILURE(put_pen(h, r));
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    const std::string blocker = folder_.path() + "/P1.STF.$ST";
    ASSERT_TRUE(std::filesystem::create_directory(blocker));
    char name[24];
    velk::set_field(name, 24, "P1.STF");
    // The name, and yes to "Überschreiben?", asked once.
    codes().assign({10, 'j', 'j'});
    EXPECT_EQ(PEN_STB_NEU(int16_t{1}, name, 24), -1);
    EXPECT_FALSE(ran_out());
    EXPECT_EQ(codes().size(), 1u) << "asked once";
    std::filesystem::remove(blocker);
    const int16_t h = open("P1.STF");
    ASSERT_GT(h, 0);
    EXPECT_FLOAT_EQ(pen_of(h, 5).width, 0.7f);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    const int16_t again = open("P1.STF");
    ASSERT_GT(again, 0);
    EXPECT_FLOAT_EQ(pen_of(again, 5).width, 0.7f) << "the file on disk";
    STB_ZU(int16_t{0}, again);
}

// The new table's mask: a name without extension takes the pattern's, the
// description goes into the project's file index, and a name of another
// kind is refused by the file field.
TEST_F(PenChoice, NewTableMaskTakesANameOfItsKindAndADescription) {
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);  // the project's file index
    char name[24];
    velk::set_field(name, 24, "");
    codes().assign({'R', 'O', 'T', 9, 'R', 'o', 't', 'e', ' ', 'S', 't', 'i', 'f', 't', 'e', 10});
    EXPECT_EQ(PEN_STB_NEU(int16_t{1}, name, 24), 0);
    EXPECT_EQ(velk::field_string(name, 24), "ROT.STF");
    const int16_t h = open("ROT.STF");
    ASSERT_GT(h, 0);
    EXPECT_EQ(STB_INFO(h, int16_t{7}), 127);
    STB_ZU(int16_t{0}, h);
    char description[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "ROT.STF", 7, description, 40), 0);
    EXPECT_EQ(velk::field_string(description, 40), "Rote Stifte");
    INFOZU(int16_t{1});
    EXPECT_FALSE(ran_out());

    boxes().clear();
    codes().assign({'X', '.', 'P', 'E', 'N', 10, 13, 27});
    EXPECT_EQ(PEN_STB_NEU(int16_t{1}, name, 24), -1);
    EXPECT_TRUE(std::any_of(boxes().begin(), boxes().end(),
                            [](const std::string& b) { return b.find("Muster *.STF") != std::string::npos; }));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/X.PEN"));
    EXPECT_FALSE(ran_out());
}

// The new table's description stored while each call on the project's
// file index fails in turn: a description the index did not take is told
// with the table's name (the table itself is made); one it took is not.
TEST_F(PenChoice, ANewTablesDescriptionTheIndexDidNotStoreIsTold) {
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    char name[24];
    int told = 0;
    plat_test::Walk walk;
    walk.setup = [&] {
        std::filesystem::remove(folder_.path() + "/ROT.STF");
        velk::set_field(name, 24, "");
        boxes().clear();
        codes().assign({'R', 'O', 'T', 9, 'R', 'o', 't', 'e', ' ', 'S', 't', 'i', 'f', 't', 'e', 10, 13});
    };
    walk.run = [&] { return int64_t{PEN_STB_NEU(int16_t{1}, name, 24)}; };
    walk.check = [&](bool, int64_t result) {
        if (result != 0) return;  // the name's check met the failure: nothing made
        char description[40];
        std::memset(description, ' ', sizeof description);
        const bool stored = INFOTRD(int16_t{0}, "ROT.STF", 7, description, 40) == 0 &&
                            velk::field_string(description, 40) == "Rote Stifte";
        const auto n = std::count_if(boxes().begin(), boxes().end(), [](const std::string& b) {
            return b.find("Die Bezeichnung der Datei ROT.STF konnte nicht gespeichert werden!") != std::string::npos;
        });
        EXPECT_EQ(n, stored ? 0 : 1);
        if (!stored) ++told;
        const int16_t h = open("ROT.STF");
        EXPECT_GT(h, 0);
        if (h > 0) STB_ZU(int16_t{0}, h);
    };
    EXPECT_GT(plat_test::failure_walk(walk, plat::IoFault::kFail, "*DATINFO7.DIS"), 0);
    EXPECT_GT(told, 0) << "no step kept the description from the index";
    INFOZU(int16_t{1});
    codes().clear();
}

// The output file of the export is a file of the pattern "*.PEN".
TEST_F(PenChoice, ExportFileTakesThePatternsExtension) {
    ASSERT_GT(PEN_HAND(int16_t{0}), 0);
    codes().assign({9, 'B', 10, 13});
    EXPECT_EQ(PEN_STB_EXP(int16_t{0}), 0);
    EXPECT_EQ(read_file(folder_.path() + "/B.PEN").rfind("* Exportierte STF-Datei <VELK>VELK.STF\r\n", 0), 0u);
    EXPECT_FALSE(ran_out());
}

// The manager opening its table with each allocation refused in turn: a
// refusal is the routine's own answer (no table), never an exception left
// for the registry's guard (a box it shows is closed by Esc).
TEST_F(PenChoice, TheManagerOpeningItsTableAnswersEveryRefusal) {
    const int64_t allocations =
        plat_test::allocation_walk([] { PEN_HAND(int16_t{9}); }, [] { return int64_t{PEN_HAND(int16_t{0})}; },
                                   [](const plat_test::AllocStep& step, int64_t table) {
                                       EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
                                       if (!step.refused) {
                                           EXPECT_GT(table, 0);
                                       }
                                   });
    EXPECT_GT(allocations, 0);
    PEN_HAND(int16_t{9});
}

// The manager is the registry object "$PEN_VERW": its record holds the
// current table, and deleting it closes the table.
TEST_F(PenChoice, TheManagerIsARegistryObject) {
    const int16_t manager = PEN_HAND(int16_t{1});
    ASSERT_GT(manager, 0);
    EXPECT_EQ(PEN_HAND(int16_t{1}), manager) << "one manager";
    EXPECT_EQ(POZ_HAND(int16_t{0}, "$PEN_VERW", 9, int16_t{0}), manager);
    const int16_t table = PEN_HAND(int16_t{0});
    ASSERT_GT(table, 0);
    velk::addr32_t at = 0;
    ASSERT_EQ(POZ_ZEIG(manager, at), 0);
    const auto* record = velk::from_addr<uint8_t>(at);
    EXPECT_EQ(velk::get_i16(record + 20), table);
    EXPECT_EQ(velk::get_i16(record + 22), 1) << "the system default";
    EXPECT_EQ(velk::field_string(reinterpret_cast<const char*>(record + 24), 24), "<VELK>VELK.STF");
    char name[24];
    EXPECT_EQ(POZ_CALL(int16_t{1003}, manager, name, nullptr), 1);
    EXPECT_EQ(velk::field_string(name, 24), "<VELK>VELK.STF");
    EXPECT_EQ(PEN_HAND(int16_t{9}), 0);
    EXPECT_EQ(POZ_HAND(int16_t{0}, "$PEN_VERW", 9, int16_t{0}), 0);
    EXPECT_EQ(PEN_HAND(int16_t{2}), -1) << "no manager";
    EXPECT_LT(STB_INFO(table, int16_t{7}), 0) << "its table is closed";
}

TEST_F(PenChoice, FontChoiceFromTheFontList) {
    std::map<int, penfont_test::Glyph> none;
    ASSERT_NO_FATAL_FAILURE(penfont_test::put_record(9000, penfont_test::font_record("Standard", 0, none)));
    ASSERT_NO_FATAL_FAILURE(penfont_test::put_record(9004, penfont_test::font_record("Schmal", 1, none)));
    struct Case {
        int16_t font;
        std::initializer_list<int16_t> keys;
        int16_t answer, chosen;
    };
    const Case cases[] = {
        {4, {13}, 0, 4},        // starts on the row of the font passed in
        {4, {257, 13}, 0, 14},  // the next row: its filled variant
        {0, {27}, -1, 0},
    };
    for (const Case& c : cases) {
        codes().assign(c.keys.begin(), c.keys.end());
        int16_t font = c.font;
        EXPECT_EQ(FNT_WHL(font), c.answer) << c.font;
        EXPECT_EQ(font, c.chosen) << c.font;
        EXPECT_FALSE(ran_out());
    }
    const int16_t h = FNT_STB(int16_t{1});
    EXPECT_GT(h, 0) << "the list was released after each choice and builds again";
    FNT_STB(int16_t{-1});
}

}  // namespace

// ---- The import's file choice under the CAD screen ----

namespace {

class PenImportPrompt : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    }
    void TearDown() override {
        PEN_HAND(int16_t{9});
        CNF_RESET();
        std::filesystem::current_path(old_cwd_);
        MenuTest::TearDown();
    }
    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
};

// While the file overview is open the prompt line asks for the file; the
// prompt shown before comes back after it.
TEST_F(PenImportPrompt, FileChoiceAsksInThePromptLine) {
    std::ofstream("EIN.PEN") << "5,\"Fuenf\",1,2,3,0.5,1,1,9,5,5\n";
    const int16_t h = STB_NEU(int16_t{1}, "T.STF", 5, int16_t{68}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    PenRecord r{};
    r.pen = 5;
    ASSERT_GE(STB_SHR(h, int16_t{0}, velk::to_addr(&r)), 0);
    CATEXT(int16_t{102}, int16_t{0});
    const int16_t prompt = cad::layout().prompt;
    std::string during;
    cad_test::steps().push_back(key('j'));
    cad_test::Step choose = key(13);
    choose.check = [&during, prompt] { during = row_text(prompt, 0); };
    cad_test::steps().push_back(choose);
    cad_test::steps().push_back(key(13));  // "Datei ... importiert"
    EXPECT_EQ(PEN_STB_ASC(int16_t{0}, h), 0);
    EXPECT_NE(during.find("Datei w\x84hlen"), std::string::npos) << during;
    EXPECT_NE(row_text(prompt, 0).find("1. Ausschnittecke"), std::string::npos) << row_text(prompt, 0);
    EXPECT_EQ(pen_of(h, 5).screen_colour, 9);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    STB_ZU(int16_t{0}, h);
}

}  // namespace

namespace {

// The commands that write pen tables, each with every file call of its
// file failing in turn and cut short: the export of a table into an ASCII
// pen file over an older one, and a new table (the default pens) over a
// table of that name. A failure is answered -1 and leaves the older file
// whole; a run that meets no failure writes the new one.
TEST_F(PenTables, WritingCommandsWalkedOverEveryFileCall) {
    ASSERT_NO_FATAL_FAILURE(make_table("QUELLE.STF"));
    const std::string folder = folder_.path();
    const std::string pen_file = folder + "/AUS.PEN";
    std::string table_bytes;
    struct Case {
        const char* what;
        const char* pattern;
        std::function<void()> setup;
        std::function<int16_t()> run;
        std::function<std::string()> read;
        std::string older;
    };
    std::vector<Case> cases;
    cases.push_back({"export into an ASCII pen file", "*AUS.PEN*",
                     [&] { std::ofstream(pen_file, std::ios::trunc) << "bleibt\n"; },
                     [&] {
                         const std::string table = "QUELLE.STF";
                         return PEN_ASC_SHR(table.c_str(), static_cast<int32_t>(table.size()), pen_file.c_str(),
                                            static_cast<int32_t>(pen_file.size()));
                     },
                     [&] { return read_file(pen_file); }, "bleibt\n"});
    // An older table of that name whose first pen has a description.
    std::string older_table = read_file(folder + "/QUELLE.STF");
    const size_t description = older_table.find(std::string(40, ' '));
    ASSERT_NE(description, std::string::npos);
    older_table.replace(description, 5, "Alter");
    cases.push_back({"new table over an older one", "*$TMP.STF*",
                     [&] { std::ofstream(folder + "/$TMP.STF", std::ios::binary | std::ios::trunc) << older_table; },
                     [] {
                         char name[24];
                         velk::set_field(name, 24, "");
                         return PEN_STB_NEU(int16_t{0}, name, 24);
                     },
                     [&] { return read_file(folder + "/$TMP.STF"); }, older_table});
    for (const Case& c : cases) {
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            SCOPED_TRACE(std::string(c.what) + (fault == plat::IoFault::kFail ? ", failing call" : ", short write"));
            std::string newer;
            plat_test::Walk walk;
            walk.setup = c.setup;
            walk.run = [&] { return int64_t{c.run()}; };
            walk.check = [&](bool failed, int64_t result) {
                const std::string now = c.read();
                if (!failed) {
                    EXPECT_EQ(result, 0);
                    EXPECT_TRUE(now != c.older) << "the new file written";
                    return;
                }
                if (result == 0) {
                    // A failure after the new file was in place (a close of
                    // another file) may leave it done: then whole.
                    if (newer.empty()) newer = now;
                    EXPECT_TRUE(now == newer) << "whole";
                    return;
                }
                EXPECT_EQ(result, -1);
                EXPECT_TRUE(now == c.older) << "the older file kept whole";
            };
            EXPECT_GT(plat_test::failure_walk(walk, fault, c.pattern), 0);
        }
    }
}

}  // namespace

namespace {

// The pen table's export with each allocation refused in turn: no exception
// leaves it and none needs its guard; a refusal answers -1 and leaves the
// older file whole (or the new one whole, when memory is refused after it
// took the old one's place).
TEST_F(PenTables, ExportAnswersRefusedMemory) {
    ASSERT_NO_FATAL_FAILURE(make_table("QUELLE.STF"));
    const std::string pen_file = folder_.path() + "/AUS.PEN";
    static const std::string table = "QUELLE.STF";
    ASSERT_EQ(PEN_ASC_SHR(table.c_str(), static_cast<int32_t>(table.size()), pen_file.c_str(),
                          static_cast<int32_t>(pen_file.size())),
              0);
    const std::string newer = read_file(pen_file);
    plat_test::allocation_walk([&] { std::ofstream(pen_file, std::ios::trunc) << "bleibt\n"; },
                               [&] {
                                   return int64_t{PEN_ASC_SHR(table.c_str(), static_cast<int32_t>(table.size()),
                                                              pen_file.c_str(), static_cast<int32_t>(pen_file.size()))};
                               },
                               [&](const plat_test::AllocStep& step, int64_t result) {
                                   if (step.guarded > 0) {
                                       EXPECT_NE(std::string(velk::guard_last_routine()).rfind("PEN_", 0), 0u)
                                           << velk::guard_last_routine();
                                   }
                                   if (!step.refused) {
                                       EXPECT_EQ(result, 0);
                                   }
                                   if (result != 0) {
                                       EXPECT_EQ(result, -1);
                                       const std::string now = read_file(pen_file);
                                       EXPECT_TRUE(now == "bleibt\n" || now == newer) << "whole";
                                   }
                                   EXPECT_FALSE(std::filesystem::exists(pen_file + ".$$$"));
                               });
}

}  // namespace

namespace {

// Choosing the project's table, reading a table for the printer and the
// font list, each with every allocation refused in turn: no exception
// leaves a pen or font routine; a choice that fails leaves the table that
// was current, one that succeeds made the table current and named it.
TEST_F(PenTables, ChoiceAndReadsAnswerRefusedMemory) {
    ASSERT_NO_FATAL_FAILURE(make_table("<VELK>VELK.STF"));
    ASSERT_NO_FATAL_FAILURE(make_table("PROJ.STF"));
    static const std::string n = "PROJ.STF";
    struct Case {
        const char* what;
        std::function<int64_t()> run;
        std::function<void(int64_t)> check;
    };
    const std::vector<Case> cases = {
        {"project table chosen",
         [] { return int64_t{PEN_STB_AUF(n.c_str(), static_cast<int32_t>(n.size()), int16_t{2})}; },
         [](int64_t result) {
             char name[24];
             const int16_t kind = PEN_STB_NAM(int16_t{0}, name, 24);
             if (result > 0) {
                 EXPECT_EQ(kind, 2);
                 EXPECT_EQ(velk::field_string(name, 24), "PROJ.STF");
             } else {
                 EXPECT_EQ(kind, 1);
                 EXPECT_EQ(velk::field_string(name, 24), "<VELK>VELK.STF");
             }
         }},
        {"table read for the printer",
         [] {
             penfont::PenGdi gdi[127];
             return int64_t{PEN_STB_GDI(int16_t{0}, n.c_str(), static_cast<int32_t>(n.size()), gdi)};
         },
         [](int64_t result) { EXPECT_TRUE(result == 0 || result == -1) << result; }},
        {"font list",
         [] {
             const int16_t list = FNT_STB(int16_t{1});
             FNT_STB(int16_t{-1});
             return int64_t{list};
         },
         [](int64_t) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat_test::allocation_walk(
            [&] {
                ASSERT_NO_FATAL_FAILURE(configure(""));
                PEN_STB_ZU(int16_t{1});
                boxes().clear();
                plat::keyscript_reset();  // each box shown is answered with Enter
            },
            c.run,
            [&](const plat_test::AllocStep& step, int64_t result) {
                if (step.guarded > 0) {
                    const std::string routine = velk::guard_last_routine();
                    EXPECT_TRUE(routine.rfind("PEN_", 0) != 0 && routine.rfind("FNT_", 0) != 0) << routine;
                }
                c.check(result);
            },
            20000, velk_test::rounds(13, 1));
    }
}

}  // namespace
