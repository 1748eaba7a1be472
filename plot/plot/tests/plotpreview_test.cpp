// The margin preview on the screen: a graphics sub-window with the margin
// fitted to a 60 x 50 drawing, drawn as polylines.
#include "../../../cad/tests/cad_fixture.h"
#include "block/blocks.h"
#include "block/stb.h"
#include "penfont/penfont.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "plot/margins.h"
#include "runtime/fmtio.h"
#include "screen/colors.h"
#include "iofail_walk.h"
#include "alloc_walk.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "screen_fixture.h"
#include "test_dir.h"

#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <set>

namespace {

struct Line {
    int32_t x1, y1, x2, y2;
    uint8_t style;
    uint8_t colour;
};
std::vector<Line>& lines_drawn() {
    static std::vector<Line> l;
    return l;
}
void record(char kind, const int32_t* p, int count, const uint8_t* attr) {
    if (kind == 'P' && count == 2) lines_drawn().push_back({p[0], p[1], p[2], p[3], attr[1], attr[0]});
}

// Keys given one at a time as the input starts waiting, and a look at the
// screen each time, as the user sees it (only while a test drives them).
struct Driven {
    bool on = false;
    int waits = 0;
    std::deque<plat::InputEvent> keys;
    std::function<void()> on_wait;
};
Driven& driven() {
    static Driven d;
    return d;
}
plat::InputEvent key(plat::Key k, uint8_t modifiers = 0) {
    plat::InputEvent ev;
    ev.key = k;
    ev.modifiers = modifiers;
    return ev;
}
plat::InputEvent letter(char c, uint8_t modifiers = 0) {
    plat::InputEvent ev;
    ev.ch = static_cast<uint8_t>(c);
    ev.modifiers = modifiers;
    return ev;
}
int32_t drive_keys(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || !driven().on) return 0;
    // The test's own work, run inside the key wait: a failure walk must not
    // refuse its memory (INKEY could not answer it).
    struct TestCode {
        int32_t saved = plat::g_library_calls;
        TestCode() { plat::g_library_calls = 0; }
        ~TestCode() { plat::g_library_calls = saved; }
    } outside;
    // A run that goes astray ends: the window is left, its edits given up.
    if (++driven().waits > 60 && driven().keys.empty())
        driven().keys = {letter('T', plat::kModAlt), letter('a'), letter('J')};
    else if (driven().on_wait)
        driven().on_wait();
    plat::InputEvent ev;
    ev.key = plat::Key::kEscape;
    if (!driven().keys.empty()) {
        ev = driven().keys.front();
        driven().keys.pop_front();
    }
    plat::display_post_event(ev);
    return 0;
}
// The rows of the window on top, frame lines included: what the user reads
// in a box.
std::string screen_text() {
    const int16_t count = screen::window_count();
    if (count == 0) return {};
    const WindowRecord& w = *screen::window_at(count);
    std::string rows;
    for (int16_t r = -1; r <= w.bottom - w.top - 2; ++r) rows += screen::window_row(w.number, r) + "\n";
    return rows;
}

class PlotPreviewTest : public cad_test::CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        old_cwd_ = std::filesystem::current_path();
        // A project folder of its own: its sibling VELK is the system folder.
        std::filesystem::current_path(tmp_.path());
        std::filesystem::create_directory("PROJ");
        std::filesystem::current_path("PROJ");
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        rt::reset_io();
        start(int16_t{0});
        lines_drawn().clear();
        // The recorder is called from inside the library: room made here
        // keeps the walk's refusals to what the library itself asks.
        lines_drawn().reserve(4096);
        cad::set_draw_recorder(record);
    }
    void TearDown() override {
        cad::set_draw_recorder(nullptr);
        PEN_HAND(int16_t{9});
        unsetenv("VELK_INPUT");
        plat::keyscript_reset();
        CAD_END(int16_t{0});
        rt::reset_io();
        block::blocks_reset();
        std::filesystem::current_path(old_cwd_);
        CadTest::TearDown();
    }
    static void keys(const char* script) {
        std::ofstream("KEYS.TXT") << script;
        setenv("VELK_INPUT", "KEYS.TXT", 1);
        plat::keyscript_reset();
        int32_t bad = 0;
        ASSERT_GT(plat::keyscript_load(bad), 0);
    }
    static void margins(std::initializer_list<const char*> names) {
        const int16_t t =
            STB_NEU(int16_t{1}, "RAENDER.STB", 11, int16_t{126}, int16_t{2}, int16_t{10}, int16_t{0}, int16_t{32});
        ASSERT_GT(t, 0);
        int16_t appendix[16] = {701};
        ASSERT_GE(STB_AHSHR(t, velk::to_addr(appendix)), 0);
        for (const char* name : names) {
            uint8_t rec[126] = {};
            velk::set_field(reinterpret_cast<char*>(rec), 10, name);
            velk::set_field(reinterpret_cast<char*>(rec) + 10, 40, "Rand");
            const float lengths[13] = {2, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 0, 59.4f, 42.0f, 0, 0};
            std::memcpy(rec + 50, lengths, sizeof lengths);
            const int16_t fold = 1, inner = 2, outer = 1;
            std::memcpy(rec + 104, &fold, 2);
            std::memcpy(rec + 106, &inner, 2);
            std::memcpy(rec + 108, &outer, 2);
            ASSERT_GE(STB_SHR(t, int16_t{0}, velk::to_addr(rec)), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
    }
    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
};

TEST_F(PlotPreviewTest, MarginDrawnInASubWindowAndClosedAgain) {
    margins({"A2"});
    const int16_t active = CADGFA(int16_t{-1});
    keys("<Enter>\n");  // the message at the end
    PLR_VORSCHAU("A2", 2);
    // Two frames of four sides, the drawing area's four sides dashed, two
    // ticks per vertical fold and the horizontal ticks.
    int dashed = 0;
    for (const Line& l : lines_drawn()) dashed += (l.style & 0x7f) == 1;
    EXPECT_EQ(dashed, 4);
    EXPECT_EQ(lines_drawn().size(), 8u + 4u + 2u * 2u + 2u);
    EXPECT_EQ(CADGFA(int16_t{-1}), active);  // the sub-window is closed again
    const char instance[] = "-R\x8eNDER-";   // the instance is gone
    EXPECT_EQ(POZ_HAND(int16_t{0}, instance, sizeof instance, int16_t{0}), 0);
}

// The preview with each allocation refused in turn: the refusal is answered
// in the routine (its export guard never catches it), and nothing it opened
// is left behind: the windows and the active one as before, no margin
// instance.
TEST_F(PlotPreviewTest, ThePreviewAnswersRefusedMemoryAndLeavesNothingOpen) {
    margins({"A2"});
    const int16_t active = CADGFA(int16_t{-1});
    const int16_t windows = screen::window_count();
    const char instance[] = "-R\x8eNDER-";
    const int64_t steps =
        plat_test::allocation_walk([] { keys("<Enter>\n"); },
                                   [] {
                                       PLR_VORSCHAU("A2", 2);
                                       return int64_t{0};
                                   },
                                   [&](const plat_test::AllocStep& step, int64_t) {
                                       // Guards of other libraries on the way are
                                       // theirs; the preview's own never catches.
                                       if (step.guarded > 0) {
                                           EXPECT_STRNE(velk::guard_last_routine(), "PLR_VORSCHAU");
                                       }
                                       EXPECT_EQ(CADGFA(int16_t{-1}), active);
                                       EXPECT_EQ(screen::window_count(), windows);
                                       EXPECT_EQ(POZ_HAND(int16_t{0}, instance, sizeof instance, int16_t{0}), 0);
                                   });
    EXPECT_GT(steps, 0);
}

// The preview on a screen of 100 columns, on one of 80 columns and 25 rows
// (its window moved and sized to fit), and with the window stack refusing
// its window: the box says "drawn" only for a margin that is on the screen.
TEST_F(PlotPreviewTest, ThePreviewFitsTheScreenAndSaysWhetherItWasDrawn) {
    margins({"A2"});
    struct Case {
        const char* what;
        bool narrow, refused;
        const char* told;
    } cases[] = {
        {"100 columns", false, false, "Rand A2 gezeichnet"},
        {"no window", false, true, "Die Vorschau des Randes A2 kann nicht angezeigt werden!"},
        {"80 columns", true, false, "Rand A2 gezeichnet"},
        {"80 columns, no window", true, true, "Die Vorschau des Randes A2 kann nicht angezeigt werden!"},
    };
    bool input = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.narrow && screen_geometry_.columns != 80) {
            // The same session on a screen of 80 columns and 25 rows.
            CAD_END(int16_t{0});
            cad::reset();
            screen::window_reset();
            screen_geometry_ = {25, 80, 16, 8, 640, 400, 0};
            screen::set_test_geometry(&screen_geometry_);
            geometry_ = {640, 400, 80, 25, 16, 8};
            cad::set_test_geometry(&geometry_);
            start(int16_t{0});
            cad::set_draw_recorder(record);
            input = false;
        }
        if (!input) {
            ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(drive_keys));
        }
        input = true;
        const int16_t windows = screen::window_count();
        std::string box;
        std::vector<int16_t> preview;
        Driven& d = driven();
        d.keys.clear();
        d.waits = 0;
        d.on_wait = [&] {
            box = screen_text();
            const int16_t count = screen::window_count();
            if (count > windows + 1) preview = place(screen::window_at(count - 1)->number);
        };
        d.on = true;
        lines_drawn().clear();
        if (c.refused) plat::limit_fail_arm(plat::Limit::kWindows, 1);
        PLR_VORSCHAU("A2", 2);
        plat::limit_fail_disarm();
        d.on = false;
        EXPECT_NE(box.find(c.told), std::string::npos) << box;
        EXPECT_EQ(lines_drawn().empty(), c.refused);
        EXPECT_EQ(screen::window_count(), windows);
        if (c.refused) continue;
        ASSERT_EQ(preview.size(), 4u);
        EXPECT_LE(preview[0] + preview[2], screen_geometry_.rows) << "top " << preview[0];
        EXPECT_LE(preview[1] + preview[3], screen_geometry_.columns) << "left " << preview[1];
        EXPECT_LE(preview[3], 80);
        EXPECT_LE(preview[2], 30);
    }
}

TEST_F(PlotPreviewTest, MarginChosenFromTheList) {
    char name[10];
    velk::set_field(name, 10, "B");
    keys("<Enter>\n");  // the message that no margins exist
    EXPECT_EQ(PLR_LIST(int16_t{0}, name, 10), -602);
    EXPECT_EQ(velk::field_string(name, 10), "B");
    margins({"A", "B", "C"});
    keys("<Down>\n<Enter>\n");
    EXPECT_EQ(PLR_LIST(int16_t{0}, name, 10), 0);
    EXPECT_EQ(velk::field_string(name, 10), "C");
    keys("<Esc>\n");
    EXPECT_EQ(PLR_LIST(int16_t{0}, name, 10), -1);
    EXPECT_EQ(velk::field_string(name, 10), "C");
}

TEST_F(PlotPreviewTest, ScreenColoursComeFromTheCurrentPenTable) {
    margins({"A2"});
    keys("<Enter>\n");
    PLR_VORSCHAU("A2", 2);
    const auto colours = [] {
        std::set<int> c;
        for (const Line& l : lines_drawn()) c.insert(l.colour);
        return c;
    };
    // No pen table yet: the pen numbers stand for the colours.
    EXPECT_EQ(colours(), (std::set<int>{GFARBE(int16_t{1}) & 0xff, GFARBE(int16_t{2}) & 0xff}));

    char name[24];
    ASSERT_EQ(PEN_STB_NEU(int16_t{0}, name, 24), 0);
    const std::string file = velk::field_string(name, 24);
    const int16_t t = STB_AUF(int16_t{0}, file.data(), static_cast<int32_t>(file.size()));
    ASSERT_GT(t, 0) << file;
    const int16_t screen_colours[3] = {0, 12, 9};
    for (int16_t pen = 1; pen <= 2; ++pen) {
        penfont::PenRecord r{};
        ASSERT_GE(STB_LES(t, pen, velk::to_addr(&r)), 0);
        ASSERT_EQ(r.pen, pen);
        r.screen_colour = screen_colours[pen];
        ASSERT_GE(STB_SHR(t, pen, velk::to_addr(&r)), 0);
    }
    ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
    ASSERT_GT(PEN_STB_AUF(name, 24, int16_t{1}), 0);
    lines_drawn().clear();
    keys("<Enter>\n");
    PLR_VORSCHAU("A2", 2);
    // The outer frame in pen 1's colour, the rest in the inner pen 2's.
    ASSERT_FALSE(lines_drawn().empty());
    EXPECT_EQ(lines_drawn().front().colour, GFARBE(int16_t{256 + 12}) & 0xff);
    EXPECT_EQ(colours(), (std::set<int>{GFARBE(int16_t{256 + 12}) & 0xff, GFARBE(int16_t{256 + 9}) & 0xff}));
}

TEST_F(PlotPreviewTest, EditorCreatesTheTableAndShowsThePreviewOfTheCurrentRow) {
    keys("<Esc>\n");
    EXPECT_GE(PLR_EDIT(int16_t{0}), 0);
    EXPECT_EQ(PLR_SUCH("A2", 2), -601) << "an empty table of the right version";
    EXPECT_TRUE(lines_drawn().empty());
    std::filesystem::remove("RAENDER.STB");

    margins({"A", "B"});
    // B's record draws nothing; the preview of the current row must.
    const int16_t t = STB_AUF(int16_t{0}, "RAENDER.STB", 11);
    ASSERT_GT(t, 0);
    uint8_t rec[126];
    ASSERT_GE(STB_LES(t, int16_t{2}, velk::to_addr(rec)), 0);
    std::memset(rec + 66, 0, 16);  // no free spaces
    std::memset(rec + 104, 0, 6);  // no folds, no frames
    ASSERT_GE(STB_SHR(t, int16_t{2}, velk::to_addr(rec)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
    keys("<Down>\n<F2>\n<Enter>\n<Esc>\n");
    EXPECT_GE(PLR_EDIT(int16_t{0}), 0);
    EXPECT_TRUE(lines_drawn().empty()) << "the preview of B, not of A";
    keys("<F2>\n<Enter>\n<Esc>\n");
    EXPECT_GE(PLR_EDIT(int16_t{0}), 0);
    EXPECT_FALSE(lines_drawn().empty()) << "the preview of A";
    const char instance[] = "-R\x8eNDER-";
    EXPECT_EQ(POZ_HAND(int16_t{0}, instance, sizeof instance, int16_t{0}), 0);
}

// The row dialog offers the value lists of the minimum sizes and steps: a
// choice puts its value into the field, and the table keeps it when the
// editor is closed.
TEST_F(PlotPreviewTest, EditorOffersValueListsForTheSheetSizes) {
    margins({"A"});
    std::string script = "<Enter>\n";  // the row dialog, on the name
    for (int i = 0; i < 11; ++i) script += "<Tab>\n";
    script += "<F2>\n<Down>\n<Down>\n<Enter>\n";         // minimum width: DIN A3 across
    script += "<Tab>\n<Tab>\n<F2>\n<Down>\n<Enter>\n";   // width step: free width
    script += "<Tab>\n<F2>\n<Down>\n<Down>\n<Enter>\n";  // height step: a quarter of A4
    script += "<Alt+Enter>\n<Alt+T>\ns\n";
    keys(script.c_str());
    EXPECT_GE(PLR_EDIT(int16_t{0}), 0);
    const int16_t t = STB_AUF(int16_t{0}, "RAENDER.STB", 11);
    ASSERT_GT(t, 0);
    uint8_t rec[126];
    ASSERT_GE(STB_LES(t, int16_t{1}, velk::to_addr(rec)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
    float sizes[4];
    std::memcpy(sizes, rec + 86, sizeof sizes);
    EXPECT_FLOAT_EQ(sizes[0], 42.0f);
    EXPECT_FLOAT_EQ(sizes[1], 42.0f) << "the minimum height as it was";
    EXPECT_FLOAT_EQ(sizes[2], 0.1f);
    EXPECT_FLOAT_EQ(sizes[3], 7.425f);
}

// A frame pen of 0 (the frame left out) is a value of the row: a row that
// holds it is changed and stored with it.
TEST_F(PlotPreviewTest, EditorKeepsAFramePenOfNone) {
    margins({"A"});
    int16_t t = STB_AUF(int16_t{0}, "RAENDER.STB", 11);
    ASSERT_GT(t, 0);
    uint8_t rec[126];
    ASSERT_GE(STB_LES(t, int16_t{1}, velk::to_addr(rec)), 0);
    std::memset(rec + 106, 0, 2);  // no inner frame
    ASSERT_GE(STB_SHR(t, int16_t{1}, velk::to_addr(rec)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
    // The description begins with "N". By the test's own input object, whose
    // run gone astray (a store that failed keeps the window) ends.
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(drive_keys));
    Driven& d = driven();
    d.on_wait = nullptr;
    d.keys = {key(plat::Key::kEnter),     key(plat::Key::kTab), letter('N'), key(plat::Key::kEnter, plat::kModAlt),
              letter('T', plat::kModAlt), letter('s')};
    d.waits = 0;
    d.on = true;
    const int16_t result = PLR_EDIT(int16_t{0});
    d.on = false;
    EXPECT_GE(result, 0);
    t = STB_AUF(int16_t{0}, "RAENDER.STB", 11);
    ASSERT_GT(t, 0);
    ASSERT_GE(STB_LES(t, int16_t{1}, velk::to_addr(rec)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
    EXPECT_EQ(rec[10], 'N') << std::string(reinterpret_cast<char*>(rec) + 10, 40);
    EXPECT_EQ(velk::get_i16(rec + 106), 0);
    EXPECT_EQ(velk::get_i16(rec + 108), 1);
}

// Mend: the preview looks the margin up in the table the editor runs on;
// an edit after a preview still reaches the file.
TEST_F(PlotPreviewTest, EditorStoresAnEditMadeAfterAPreview) {
    margins({"A", "B"});
    keys("<F2>\n<Enter>\n<Enter>\n<Tab>\nN\n<Alt+Enter>\n<Alt+T>\ns\n");
    EXPECT_GE(PLR_EDIT(int16_t{0}), 0);
    EXPECT_FALSE(lines_drawn().empty()) << "the preview of A";
    const int16_t t = STB_AUF(int16_t{0}, "RAENDER.STB", 11);
    ASSERT_GT(t, 0);
    uint8_t rec[126];
    ASSERT_GE(STB_LES(t, int16_t{1}, velk::to_addr(rec)), 0);
    EXPECT_EQ(rec[10], 'N') << std::string(reinterpret_cast<char*>(rec) + 10, 40);
    ASSERT_GE(STB_LES(t, int16_t{2}, velk::to_addr(rec)), 0);
    EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(rec), 10), "B");
    ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
}

TEST_F(PlotPreviewTest, EditorKeepsATableOfAnotherVersion) {
    margins({"A"});
    const int16_t t = STB_AUF(int16_t{0}, "RAENDER.STB", 11);
    ASSERT_GT(t, 0);
    int16_t appendix[16] = {700};
    ASSERT_GE(STB_AHSHR(t, velk::to_addr(appendix)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
    EXPECT_EQ(PLR_EDIT(int16_t{0}), -603);
    EXPECT_EQ(std::filesystem::file_size("RAENDER.STB") > 0, true);
    EXPECT_EQ(PLR_SUCH("A", 1), -603) << "left as it was";
}

// "sichern" and "schließen" of the margin editor while each write of the
// table's store fails in turn (or is cut short): a store that failed is
// told, the window stays with the edit, and the next "schließen" stores
// it. The edit is never dropped, the file never half written.
TEST_F(PlotPreviewTest, EditorTellsAStoreThatFailedAndKeepsTheEdit) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(drive_keys));
    const std::string kNotStored = "Die Randtabelle konnte nicht gespeichert werden.";
    const plat::InputEvent alt_t = letter('T', plat::kModAlt);
    struct Case {
        const char* what;
        std::vector<plat::InputEvent> command;
    } cases[] = {
        {"schliessen", {alt_t, letter('s')}},
        {"sichern, then schliessen", {alt_t, letter('i'), alt_t, letter('s')}},
    };
    const auto description = [](int16_t row) {
        const int16_t t = STB_AUF(int16_t{0}, "RAENDER.STB", 11);
        if (t <= 0) return std::string("?");
        uint8_t rec[126] = {};
        const bool read = STB_LES(t, row, velk::to_addr(rec)) >= 0;
        STB_ZU(int16_t{0}, t);
        return read ? velk::field_string(reinterpret_cast<char*>(rec) + 10, 40) : std::string("?");
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            int told = 0, retries = 0;
            bool box_up = false;
            plat_test::Walk walk;
            walk.setup = [&] {
                std::filesystem::remove("RAENDER.STB");
                margins({"A", "B"});
                told = retries = 0;
                box_up = false;
                Driven& d = driven();
                d.keys = {key(plat::Key::kEnter), key(plat::Key::kTab), letter('N'),
                          key(plat::Key::kEnter, plat::kModAlt)};
                d.keys.insert(d.keys.end(), c.command.begin(), c.command.end());
                d.on_wait = [&] {
                    const bool shown = screen_text().find(kNotStored) != std::string::npos;
                    if (shown && !box_up) ++told;
                    box_up = shown;
                    if (shown) {
                        driven().keys.push_front(key(plat::Key::kEnter));  // closes the box
                        return;
                    }
                    // The window stayed open: the user closes it again.
                    if (driven().keys.empty() && retries++ < 2)
                        driven().keys.insert(driven().keys.end(), {alt_t, letter('s')});
                };
                d.waits = 0;
                d.on = true;
            };
            walk.run = [] { return int64_t{PLR_EDIT(int16_t{0})}; };
            walk.check = [&](bool fired, int64_t result) {
                driven().on = false;
                driven().on_wait = nullptr;
                EXPECT_GE(result, 0);
                EXPECT_LE(told, 1);
                if (!fired) {
                    EXPECT_EQ(told, 0);
                }
                EXPECT_EQ(description(1).substr(0, 1), "N") << "the edit reached the table";
                EXPECT_EQ(description(2), "Rand") << "the other margin as it was";
                EXPECT_FALSE(std::filesystem::exists("RAENDER.$ST")) << "no store left half made";
            };
            int told_somewhere = 0;
            const auto check = walk.check;
            walk.check = [&](bool fired, int64_t result) {
                check(fired, result);
                told_somewhere += told;
            };
            EXPECT_GT(plat_test::failure_walk(walk, fault, "RAENDER.*"), 0);
            EXPECT_GT(told_somewhere, 0) << "a failed store was told to the user";
        }
    }
}

// The row dialog shows OK and Abbruch on its last row, inside its frame: a
// click on OK takes the description typed over into the table, one on Abbruch
// leaves the row as it was.
TEST_F(PlotPreviewTest, TheRowDialogsButtonsStandOnItsLastRowAndTakeTheirClicks) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(drive_keys));
    struct Case {
        const char* label;
        const char* description;
    } cases[] = {{" Abbruch", "Rand"}, {"OK", "Nand"}};
    for (const Case& c : cases) {
        std::filesystem::remove("RAENDER.STB");
        margins({"A"});
        bool clicked = false, closing = false, on_last_row = false;
        const std::string label = c.label;
        Driven& d = driven();
        d.keys = {key(plat::Key::kEnter), key(plat::Key::kTab), letter('N')};
        d.on_wait = [&] {
            const bool dialog = screen_text().find(" Stifte") != std::string::npos;
            if (clicked) {
                // Back in the table: it is closed.
                if (!closing && !dialog) driven().keys = {letter('T', plat::kModAlt), letter('s')};
                closing = closing || !dialog;
                return;
            }
            if (!driven().keys.empty() || !dialog) return;
            clicked = true;
            // The row dialog as the screen shows it.
            const WindowRecord& w = *screen::window_at(screen::window_count());
            std::string rows;
            for (int r = w.top; r < w.bottom && !on_last_row; ++r) {
                std::string line;
                for (int col = w.left; col < w.right; ++col) {
                    uint8_t ch = ' ';
                    uint16_t a = 0;
                    line += screen::screen_cell(int16_t(r), int16_t(col), ch, a) ? static_cast<char>(ch) : ' ';
                }
                rows += line + "|\n";
                const size_t at = line.find(label);
                if (at == std::string::npos) continue;
                on_last_row = r == w.bottom - 2 && at >= 1 && at + label.size() < line.size();
                plat::InputEvent click;
                click.kind = plat::InputEvent::Kind::kButtonDown;
                click.button = 1;
                click.x = (w.left + static_cast<int>(at) + 1) * 8 + 4;
                click.y = r * 16 + 8;
                plat::display_post_event(click);
            }
            EXPECT_TRUE(on_last_row) << label << " not on the dialog's last row\n" << rows;
            plat::InputEvent move;  // no key after the click
            move.kind = plat::InputEvent::Kind::kMouseMove;
            driven().keys = {move};
        };
        d.waits = 0;
        d.on = true;
        const int16_t result = PLR_EDIT(int16_t{0});
        d.on = false;
        d.on_wait = nullptr;
        EXPECT_GE(result, 0) << label;
        EXPECT_TRUE(clicked) << label;
        const int16_t t = STB_AUF(int16_t{0}, "RAENDER.STB", 11);
        ASSERT_GT(t, 0);
        uint8_t rec[126] = {};
        ASSERT_GE(STB_LES(t, int16_t{1}, velk::to_addr(rec)), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
        EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(rec) + 10, 40), c.description) << label;
    }
}

// A read-only margin table: "schließen" tells that it cannot be stored and
// keeps the window; "abbrechen" with yes then gives the edit up knowingly,
// and the file is as it was.
TEST_F(PlotPreviewTest, EditorOnAReadOnlyTableTellsItAndKeepsTheFile) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(drive_keys));
    const std::string kNotStored = "Die Randtabelle konnte nicht gespeichert werden.";
    margins({"A", "B"});
    const std::string table = (std::filesystem::current_path() / "RAENDER.STB").string();
    ASSERT_EQ(plat::file_set_attributes(table, plat::kAttrReadOnly), 0);
    const auto bytes = [] {
        std::ifstream in("RAENDER.STB", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    int told = 0;
    bool box_up = false;
    Driven& d = driven();
    d.keys = {key(plat::Key::kEnter),     key(plat::Key::kTab), letter('N'), key(plat::Key::kEnter, plat::kModAlt),
              letter('T', plat::kModAlt), letter('s')};
    d.on_wait = [&] {
        const bool shown = screen_text().find(kNotStored) != std::string::npos;
        if (shown && !box_up) {
            ++told;
            // Closes the box; the window is still there: abbrechen, yes.
            driven().keys = {key(plat::Key::kEnter), letter('T', plat::kModAlt), letter('a'), letter('J')};
        }
        box_up = shown;
    };
    d.waits = 0;
    d.on = true;
    const int16_t result = PLR_EDIT(int16_t{0});
    d.on = false;
    d.on_wait = nullptr;
    EXPECT_GE(result, 0);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(bytes(), before);
    plat::file_set_attributes(table, plat::kAttrNormal);
}

// Mend: a table that is there but does not open is not missing: the editor
// must not start on an empty table and store it over the margins.
TEST_F(PlotPreviewTest, EditorKeepsATableThatDoesNotOpen) {
    const auto bytes = [] {
        std::ifstream in("RAENDER.STB", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const bool damaged : {true, false}) {
        margins({"A", "B"});
        int32_t held = 0;
        if (damaged) {
            std::fstream f("RAENDER.STB", std::ios::binary | std::ios::in | std::ios::out);
            f.write("XXXXXXXX", 8);  // no status table header any more
        } else {
            plat::OpenSpec exclusive;
            exclusive.access = plat::Access::kReadWrite;
            exclusive.share = plat::Share::kNone;
            held = plat::file_open("RAENDER.STB", exclusive);
            ASSERT_GT(held, 0);
        }
        const std::string before = bytes();
        keys("<Insert>\nNEU\n<Alt+Enter>\n<Alt+T>\ns\n");
        EXPECT_EQ(PLR_EDIT(int16_t{0}), -603) << damaged;
        if (held > 0) plat::file_close(held);
        EXPECT_EQ(bytes(), before) << damaged;
        if (!damaged) {
            EXPECT_EQ(PLR_SUCH("B", 1), 2) << "both margins are still there";
        }
        std::filesystem::remove("RAENDER.STB");
    }
}

}  // namespace
