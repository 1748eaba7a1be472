// The converter's runs: the stop key and the spinner during a conversion, a
// protocol that can no longer be written, read-only files, and the chain of
// per-project runs from the selection to the result table.
#include "conv_fixture.h"
#include <array>

#include "gfxkit/gfxkit.h"
#include "velk/exec.h"
#include "iofail_walk.h"
#include "velk/texts.h"
#include "x11_strokes.h"
#include "xvfb_server.h"

namespace {

using namespace conv_test;
namespace fs = std::filesystem;

std::vector<std::string> closing(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.back() == '3' || c.back() == '4') out.push_back(c);
    return out;
}

void post_key(int key) {
    plat::InputEvent ev;
    if (key == 27)
        ev.key = plat::Key::kEscape;
    else
        ev.ch = static_cast<uint8_t>(key);
    plat::display_post_event(ev);
}

TEST_F(Conv, StopKeyDuringConversion) {
    install_all();
    struct Case {
        int pending;  // key waiting when the first module starts
        int answer;   // answer to the stop question, 0: none asked
        bool stopped;
    };
    const Case cases[] = {
        {'x', 0, false},   // any other key is consumed, no question
        {27, 'N', false},  // declined: the work goes on
        {27, 'J', true},   // confirmed: the module stops, all roll back
    };
    for (const Case& c : cases) {
        conv::reset();
        fs::remove(dir_ / "PROJ1" / "calls.log");
        plan("CV_SETUP 2 0 0 0\nCV_POINT 2 0 0 0\n");
        post_key(c.pending);
        // Reading the pending key is a wait of its own; the box's wait takes the answer.
        if (c.answer != 0) answers() = {0, c.answer};
        const int16_t result = convert();
        EXPECT_EQ(result, c.stopped ? -1 : 0) << c.pending;
        EXPECT_EQ(IFKEY(), 0);
        const std::string p = protocol();
        EXPECT_EQ(p.find("Konvertierung durch Benutzer abgebrochen!") != std::string::npos, c.stopped);
        EXPECT_EQ(closing(calls()), c.stopped ? (std::vector<std::string>{"CV_POINT 4", "CV_SETUP 4"})
                                              : (std::vector<std::string>{"CV_POINT 3", "CV_SETUP 3"}));
        // A stop is the user's decision, not an error.
        EXPECT_EQ(conv::errors(), 0);
        answers().clear();
    }
}

// What the screen shows of the converter's windows while the stop
// question waits over them: each cell's attribute and, for a blank cell,
// the pixel in its middle (the background colour).
struct WindowColours {
    bool seen = false;
    uint16_t protocol = 0, progress = 0;
    uint8_t protocol_pixel = 0, progress_pixel = 0;
};
WindowColours& window_colours() {
    static WindowColours c;
    return c;
}
int32_t look_at_the_windows(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || window_colours().seen) return 0;
    const int16_t count = screen::window_count();
    bool asked = false;
    for (int16_t i = 1; i <= count; ++i) {
        const WindowRecord& w = *screen::window_at(i);
        for (int16_t r = 0; r < w.bottom - w.top; ++r)
            asked = asked || screen::window_row(w.number, r).find("Konvertierung abbrechen?") != std::string::npos;
    }
    if (!asked) return 0;
    WindowColours& c = window_colours();
    c.seen = true;
    uint8_t ch = 0;
    // The protocol window's inner area starts at row 6, column 4; its rows
    // end before column 74. The progress window's label starts with a blank
    // at row 20, column 2.
    screen::screen_cell(int16_t{7}, int16_t{74}, ch, c.protocol);
    screen::screen_cell(int16_t{20}, int16_t{2}, ch, c.progress);
    const plat::Bitmap& shown = plat::display_back_buffer();
    if (shown.width >= 80 * 8 && shown.height >= 25 * 16) {
        c.protocol_pixel = shown.at(74 * 8 + 4, 7 * 16 + 8);
        c.progress_pixel = shown.at(2 * 8 + 4, 20 * 16 + 8);
    }
    return 0;
}

// The protocol and the progress window take their frame styles 3 and 7 as
// their colours, as every framed window of the system does.
TEST_F(Conv, TheProtocolAndProgressWindowsShowInTheirFrameStyles) {
    gfxkit::reset();
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);  // the main window the cells are drawn into
    struct Closed {
        ~Closed() { gfxkit::reset(); }
    } closed;
    install_all();
    window_colours() = WindowColours{};
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(look_at_the_windows));
    plan("CV_SETUP 2 0 0 0\nCV_POINT 2 0 0 0\n");
    post_key(27);             // a stop key pending: the question waits over the windows
    answers() = {0, 'N', 0};  // declined: the work goes on
    EXPECT_EQ(convert(), 0);
    ASSERT_TRUE(window_colours().seen);
    const auto protocol = static_cast<uint16_t>(BFARBE(int16_t{3}));
    const auto progress = static_cast<uint16_t>(BFARBE(int16_t{7}));
    EXPECT_EQ(window_colours().protocol, protocol);
    EXPECT_EQ(window_colours().progress, progress);
    EXPECT_EQ(window_colours().protocol_pixel, protocol >> 8);
    EXPECT_EQ(window_colours().progress_pixel, progress >> 8);
}

TEST_F(Conv, SpinnerTurnsOncePerStep) {
    install_all();
    // The first step shows "(|)"; after four steps the pictures repeat.
    const std::pair<int, const char*> cases[] = {{1, "(|)"}, {2, "(/)"}, {3, "(-)"}, {4, "(\\)"}, {5, "(|)"}};
    for (const auto& [steps, picture] : cases) {
        conv::reset();
        plan("CV_POINT " + std::to_string(steps) + " 0 0 0\n");
        EXPECT_EQ(convert(), 0);
        EXPECT_STREQ(conv::spinner(conv::spinner_position()), picture) << steps;
    }
}

TEST_F(Conv, EveryProtocolLineThatCannotBeWrittenIsReportedAndTheWorkGoesOn) {
    install_all();
    // The print job stops at a failed write (a full disk): here the module
    // ends the job, then prints three lines and steps on.
    plan("CV_SETUP 1 0 0 0\nCV_POINT 3 0 0 0 -3\n");
    seen().clear();
    EXPECT_EQ(convert(), 0);
    EXPECT_EQ(closing(calls()), (std::vector<std::string>{"CV_POINT 3", "CV_SETUP 3"}));
    int boxes = 0;
    for (const std::string& rows : seen())
        boxes += rows.find("Druckausgabe fehlgeschlagen (PTX_PROT).") != std::string::npos;
    EXPECT_GE(boxes, 3);  // one for each line lost: the module's three and those after them
    EXPECT_TRUE(conv::protocol_lost());
    EXPECT_EQ(conv::errors(), 0);
}

// The failure box keeps the caller's text buffer: an empty one is empty
// again afterwards, and another owner's override text stays on the stack.
TEST_F(Conv, AProtocolFailureWithAnEmptyBufferLeavesOtherOverrides) {
    char foreign[] = "Fremder Text";
    ASSERT_EQ(PTS_TEXT(int16_t{1}, int16_t{7000}, foreign, static_cast<int32_t>(sizeof foreign - 1),
                       static_cast<int16_t>(sizeof foreign - 1)),
              7000);
    char none[1] = {'\0'};
    PTVKOP(int16_t{0}, none, 1, int16_t{0});
    seen().clear();
    EXPECT_EQ(PTX_PROT_X(int16_t{32000}), -1);  // no such text: the protocol line fails
    EXPECT_TRUE(conv::protocol_lost());
    EXPECT_EQ(PTV_LENG(int16_t{0}), 0);
    char back[16] = {};
    EXPECT_EQ(PTS_TEXT(int16_t{3}, int16_t{7000}, back, static_cast<int32_t>(sizeof back), int16_t{12}), 12);
    EXPECT_EQ(std::string(back, 12), "Fremder Text");
    PTS_TEXT(int16_t{9}, int16_t{7000}, none, 1, int16_t{0});
}

TEST_F(Conv, ReadOnlyFilesAreSetAgainAtTheEnd) {
    auto read_only = [](const fs::path& p) {
        return (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none;
    };
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) std::ofstream(dir_ / "PROJ1" / name) << "x";
    fs::permissions(dir_ / "PROJ1" / "A.DAT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::permissions(dir_ / "PROJ1" / "B.DAT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    conv::clear_read_only();
    EXPECT_FALSE(read_only(dir_ / "PROJ1" / "A.DAT"));
    EXPECT_FALSE(read_only(dir_ / "PROJ1" / "B.DAT"));
    fs::remove(dir_ / "PROJ1" / "B.DAT");  // replaced by nothing in the conversion
    plat::set_current_dir(dir_.string());  // the run ends in another folder
    conv::restore_read_only();
    EXPECT_TRUE(read_only(dir_ / "PROJ1" / "A.DAT"));
    EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / "B.DAT"));
    EXPECT_FALSE(read_only(dir_ / "PROJ1" / "C.DAT"));
}

class Chain : public Conv {
  protected:
    void SetUp() override {
        Conv::SetUp();
        _EXECPROC(&block_);
        install_all();
        project("ALPHA", "7.0");
        project("BETA", "7.5");
        project("GAMMA", "7.0");
        plat::set_current_dir(dir_.string());
    }
    int16_t row() {
        int16_t r = 0;
        EXECDI(int16_t{1}, int16_t{0}, &r, int16_t{2});
        return r;
    }
    std::string here() const { return fs::current_path().string(); }
    std::string requested() const {
        return std::string(block_.requested, strnlen(block_.requested, sizeof block_.requested));
    }
    std::string args() const { return std::string(block_.args, block_.args_len); }
    conv::ProjectRecord record(int16_t n) const {
        const std::string list = (dir_ / "CONV75.STB").string();
        const int16_t h = STB_AUF(int16_t{0}, list.c_str(), static_cast<int32_t>(list.size()));
        uint8_t raw[conv::kRecordLength] = {};
        STB_LES(h, n, velk::to_addr(raw));
        STB_ZU(int16_t{0}, h);
        return conv::unpack_record(raw);
    }
    // The result table as it was first shown: the lines naming a project.
    std::vector<std::string> table() const {
        std::vector<std::string> lines;
        for (const std::string& s : seen()) {
            if (lines.size() == 3) break;
            for (const char* name : {"ALPHA", "BETA", "GAMMA"})
                if (s.rfind(name, 0) == 0) lines.push_back(s);
        }
        return lines;
    }
    static bool shown(const std::string& text) {
        for (const std::string& s : seen())
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    velk::exec::ExecBlock block_{};
};

TEST_F(Chain, EveryMarkedProjectInTurnThenTheResultTable) {
    for (const char* p : {"ALPHA", "BETA", "GAMMA"}) plan("CV_POINT 1 0 0 1\n", p);
    answers() = {alt('M'), 'a', kEnter, 'J'};  // mark all, confirm, convert them
    conv::multi_project(false);
    // The mark column shows each project marked.
    int marked = 0;
    for (const std::string& s : seen()) marked += s.rfind("GAMMA", 0) == 0 && s.find("\xB3*\xB3") != std::string::npos;
    EXPECT_GE(marked, 1);
    EXPECT_EQ(here(), (dir_ / "ALPHA").string());
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(requested(), "CONV75.DLL");
    EXPECT_EQ(args(), "KOPAX");

    conv::reset();
    conv::multi_project(true);
    EXPECT_EQ(here(), (dir_ / "BETA").string());
    EXPECT_EQ(row(), 2);
    EXPECT_EQ(record(1).warnings, 1);
    EXPECT_EQ(record(1).status, "konvertiert");

    conv::reset();
    conv::multi_project(true);
    EXPECT_EQ(row(), 3);
    conv::reset();
    seen().clear();
    // The result table: Enter on BETA lists its protocol, Esc leaves the
    // lister, Esc the table.
    answers() = {special(plat::Key::kDown), kEnter, 27, 27};
    conv::multi_project(true);
    EXPECT_EQ(here(), dir_.string());
    const std::vector<std::string> lines = table();
    ASSERT_GE(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(lines[i].find("konvertiert"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("    1"), std::string::npos) << lines[i];  // its one warning
    }
    EXPECT_TRUE(shown("Projekt: BETA"));
    EXPECT_FALSE(shown("Projekt: ALPHA"));
    EXPECT_FALSE(fs::exists(dir_ / "CONV75.STB"));
    for (const char* p : {"ALPHA", "BETA", "GAMMA"}) {
        EXPECT_TRUE(fs::exists(dir_ / p / "CONV75.DRU")) << p;
        EXPECT_EQ(closing(calls(p)), std::vector<std::string>{"CV_POINT 3"}) << p;
    }
}

TEST_F(Chain, SelectionTable) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::vector<const char*> projects;  // the start folder's projects
        int16_t first;                      // the row the chain goes to, 0: none
    };
    const Case cases[] = {
        {"Insert marks the current row and steps down", {kDown, kInsert, kInsert, kEnter, 'J'}, {}, 2},
        {"Delete takes a mark back", {kInsert, kInsert, kUp, kDelete, kEnter, 'J'}, {}, 1},
        {"no mark: choose again, then mark", {kEnter, 'J', kInsert, kEnter, 'J'}, {}, 1},
        {"no mark, no new choice: the stop question", {kEnter, 'N', 'J'}, {}, 0},
        {"Esc, not stopped: the table again", {27, 'N', alt('M'), 'a', kEnter, 'J'}, {}, 1},
        {"declining the conversion: the table again", {alt('M'), 'a', kEnter, 'N', 27, 'J'}, {}, 0},
        {"no project of version 7: empty table", {kEnter, 'N', 'J'}, {"LEER"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.projects.empty()) {
            plat::set_current_dir((dir_ / "ALPHA").string());  // a start folder without projects
            for (const char* p : c.projects) fs::create_directories(dir_ / "ALPHA" / p);
        } else {
            plat::set_current_dir(dir_.string());
        }
        const std::string start = here();
        EXECDI(int16_t{0}, int16_t{0}, std::array<int16_t, 1>{0}.data(), int16_t{2});
        block_.requested[0] = '\0';
        answers().assign(c.keys.begin(), c.keys.end());
        conv::reset();
        conv::multi_project(false);
        EXPECT_TRUE(answers().empty());
        if (c.first == 0) {
            EXPECT_EQ(here(), start);
            EXPECT_EQ(requested(), "");
            EXPECT_FALSE(fs::exists(fs::path(start) / "CONV75.STB"));
            continue;
        }
        const char* names[] = {"ALPHA", "BETA", "GAMMA"};
        EXPECT_EQ(here(), (dir_ / names[c.first - 1]).string());
        EXPECT_EQ(row(), c.first);
        EXPECT_EQ(requested(), "CONV75.DLL");
        fs::remove(dir_ / "CONV75.STB");
    }
}

// The free space of the drive cannot be measured: that is no room enough.
// The user is asked; "nein" goes back to the selection with the marks,
// "ja" converts.
TEST_F(Chain, FreeSpaceThatCannotBeMeasuredIsAskedAbout) {
    struct Case {
        std::vector<int> keys;
        int16_t first;  // the row the chain goes to, 0: none
    } cases[] = {
        {{alt('M'), 'a', kEnter, 'J', 'N', 27, 'J'}, 0},  // declined, then the selection left
        {{alt('M'), 'a', kEnter, 'J', 'J'}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        plat::set_current_dir(dir_.string());
        EXECDI(int16_t{0}, int16_t{0}, std::array<int16_t, 1>{0}.data(), int16_t{2});
        block_.requested[0] = '\0';
        conv::reset();
        conv::set_free_space_reader([] { return int32_t{-21}; });  // the drive not ready
        answers().assign(c.keys.begin(), c.keys.end());
        seen().clear();
        conv::multi_project(false);
        EXPECT_TRUE(answers().empty());
        EXPECT_TRUE(shown("Der freie Platz auf dem Laufwerk konnte nicht ermittelt werden."));
        if (c.first == 0) {
            EXPECT_EQ(here(), dir_.string());
            EXPECT_EQ(requested(), "");
            EXPECT_FALSE(fs::exists(dir_ / "CONV75.STB"));
        } else {
            EXPECT_EQ(here(), (dir_ / "ALPHA").string());
            EXPECT_EQ(row(), c.first);
            EXPECT_EQ(requested(), "CONV75.DLL");
            fs::remove(dir_ / "CONV75.STB");
        }
    }
}

TEST_F(Chain, RollBackEndsTheChain) {
    plan("CV_POINT 1 0 0 0\n", "ALPHA");
    plan("CV_POINT 1 -2 0 0\n", "BETA");
    plan("CV_POINT 1 0 0 0\n", "GAMMA");
    answers() = {alt('M'), 'a', kEnter, 'J'};
    conv::multi_project(false);
    conv::reset();
    conv::multi_project(true);
    conv::reset();
    seen().clear();
    conv::multi_project(true);  // BETA rolls back: the table follows at once
    EXPECT_EQ(here(), dir_.string());
    EXPECT_FALSE(fs::exists(dir_ / "CONV75.STB"));
    EXPECT_TRUE(calls("GAMMA").empty());
    const std::vector<std::string> lines = table();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("konvertiert"), std::string::npos);
    EXPECT_NE(lines[1].find("zur"), std::string::npos);
    EXPECT_NE(lines[1].find("    1"), std::string::npos);  // its one error
    EXPECT_NE(lines[2].find("nicht erreicht"), std::string::npos);
}

// A project whose protocol lost lines is converted and says so in the
// result table; the chain goes on to the next project.
TEST_F(Chain, AProtocolThatLostLinesDoesNotStopTheChain) {
    plan("CV_POINT 1 0 0 0\n", "ALPHA");
    plan("CV_POINT 1 0 0 0 -2\n", "BETA");
    plan("CV_POINT 1 0 0 0\n", "GAMMA");
    answers() = {alt('M'), 'a', kEnter, 'J'};
    conv::multi_project(false);
    conv::reset();
    conv::multi_project(true);
    conv::reset();
    seen().clear();
    conv::multi_project(true);  // BETA: its box, then on to GAMMA
    EXPECT_TRUE(shown("Druckausgabe fehlgeschlagen (PTX_PROT)."));
    conv::reset();
    seen().clear();
    conv::multi_project(true);
    EXPECT_EQ(here(), dir_.string());
    for (const char* p : {"ALPHA", "BETA", "GAMMA"})
        EXPECT_EQ(closing(calls(p)), std::vector<std::string>{"CV_POINT 3"}) << std::string(p);
    const std::vector<std::string> lines = table();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("konvertiert"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Protokoll l"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("konvertiert"), std::string::npos) << lines[2];
}

// The chain in a real window: keys struck on the keyboard of a virtual X
// server, one group each time the converter waits for a key (Esc when the
// test has none left). Without Xvfb the test is skipped.
using plat_test::key_down;
using plat_test::key_up;
using plat_test::Stroke;

std::deque<std::vector<Stroke>>& strokes() {
    static std::deque<std::vector<Stroke>> s;
    return s;
}
int32_t strike_when_waiting(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    const TestCode test_code;
    if (strokes().empty()) {
        if (++idle_waits() > 50) {
            std::fprintf(stderr, "conv test: still waiting after every key was struck\n");
            std::abort();
        }
        plat_test::strike({{"Escape"}});
        return 0;
    }
    const std::vector<Stroke> group = strokes().front();
    strokes().pop_front();
    plat_test::strike(group);
    return 0;
}

class RealWindowChain : public Chain {
  protected:
    void SetUp() override {
        Chain::SetUp();
        strokes().clear();
        const std::string why = xvfb_.start(600);
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(xvfb_.open_window(640, 400), 0);
        keys_from_keyboard() = true;
        ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(strike_when_waiting));
    }
    void TearDown() override {
        strokes().clear();
        keys_from_keyboard() = false;
        plat::display_reset();
        xvfb_.stop();
        Chain::TearDown();
    }
    plat_test::XvfbServer xvfb_;
};

// Alt+M "alle" marks every project, Enter and "j" convert them in turn; in
// the result table Down and Enter list BETA's protocol, Esc leaves the
// lister and Esc the table.
TEST_F(RealWindowChain, ProjectsMarkedAndTheResultTableByKeys) {
    for (const char* p : {"ALPHA", "BETA", "GAMMA"}) plan("CV_POINT 1 0 0 1\n", p);
    strokes() = {{key_down("Alt_L"), {"m"}, key_up("Alt_L")}, {{"a"}}, {{"Return"}}, {{"j"}}};
    conv::multi_project(false);
    EXPECT_TRUE(strokes().empty());
    int marked = 0;  // the mark column shows GAMMA marked
    for (const std::string& s : seen()) marked += s.rfind("GAMMA", 0) == 0 && s.find("\xB3*\xB3") != std::string::npos;
    EXPECT_GE(marked, 1);
    EXPECT_EQ(here(), (dir_ / "ALPHA").string());
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(requested(), "CONV75.DLL");
    for (int16_t next : {2, 3}) {
        conv::reset();
        conv::multi_project(true);
        EXPECT_EQ(row(), next);
    }
    conv::reset();
    seen().clear();
    strokes() = {{{"Down"}}, {{"Return"}}, {{"Escape"}}, {{"Escape"}}};
    idle_waits() = 0;
    conv::multi_project(true);
    EXPECT_TRUE(strokes().empty());
    EXPECT_EQ(idle_waits(), 0) << "a wait the user did not expect";
    EXPECT_EQ(here(), dir_.string());
    const std::vector<std::string> lines = table();
    ASSERT_GE(lines.size(), 3u);
    for (const std::string& l : lines) EXPECT_NE(l.find("konvertiert"), std::string::npos) << l;
    EXPECT_TRUE(shown("Projekt: BETA"));
    EXPECT_FALSE(shown("Projekt: ALPHA"));
    EXPECT_FALSE(fs::exists(dir_ / "CONV75.STB"));
    for (const char* p : {"ALPHA", "BETA", "GAMMA"})
        EXPECT_EQ(closing(calls(p)), std::vector<std::string>{"CV_POINT 3"}) << p;
}

// A journal naming a module that is not there: the project is not
// converted over it, the result table says so with its error, and the
// chain goes on.
TEST_F(Chain, AJournalWithAModuleNotThereLeavesItsProjectIncomplete) {
    for (const char* p : {"ALPHA", "BETA", "GAMMA"}) plan("CV_POINT 1 0 0 0\n", p);
    std::ofstream(dir_ / "BETA" / conv::kJournal) << "commit\nmodule CV_NOPE\nmodule CV_POINT\n";
    answers() = {alt('M'), 'a', kEnter, 'J'};
    conv::multi_project(false);
    for (int i = 0; i < 2; ++i) {
        conv::reset();
        conv::multi_project(true);
    }
    conv::reset();
    seen().clear();
    answers() = {27};  // GAMMA, then the result table, left with Esc
    conv::multi_project(true);
    EXPECT_EQ(here(), dir_.string());
    const std::vector<std::string> lines = table();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("konvertiert"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("unvollst"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("    1"), std::string::npos) << lines[1];  // its one error
    EXPECT_NE(lines[2].find("konvertiert"), std::string::npos) << lines[2];
    EXPECT_TRUE(fs::exists(dir_ / "BETA" / conv::kJournal));
    EXPECT_EQ(closing(calls("BETA")), std::vector<std::string>{"CV_POINT 3"});
}

// The list of marked projects cannot be written: the user is told and no
// project run starts; a project run that cannot read it says so too.
TEST_F(Chain, AListThatCannotBeWrittenEndsTheRunWithAMessage) {
    plan("CV_POINT 1 0 0 0\n", "ALPHA");
    answers() = {alt('M'), 'a', kEnter, 'J'};
    // A folder stands where the list must go: it can be neither written
    // nor read.
    fs::create_directory(dir_ / "CONV75.STB");
    conv::multi_project(false);
    EXPECT_TRUE(shown("Projektliste CONV75.STB nicht lesbar oder nicht schreibbar"));
    EXPECT_EQ(here(), dir_.string());
    EXPECT_TRUE(requested().empty());
    EXPECT_TRUE(fs::is_directory(dir_ / "CONV75.STB"));

    conv::reset();
    seen().clear();
    plat::set_current_dir((dir_ / "ALPHA").string());
    conv::multi_project(true);
    EXPECT_TRUE(shown("Projektliste CONV75.STB nicht lesbar oder nicht schreibbar"));
    EXPECT_TRUE(calls("ALPHA").empty());
}

// A project run whose list cannot be stored after its outcome is written
// never hands on to the next project (it would read a list without this
// outcome): the user is told, the chain ends, and the result table shows
// the outcome and the projects not reached. Every write and close of the
// list fails or writes half in turn.
TEST_F(Chain, AListThatCannotBeStoredAfterAProjectEndsTheChain) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const int64_t steps = plat_test::failure_walk(
            {[&] {
                 conv::reset();
                 fs::remove(dir_ / "CONV75.STB");
                 for (const char* p : {"ALPHA", "BETA", "GAMMA"}) {
                     plan("CV_POINT 1 0 0 0\n", p);
                     fs::remove(dir_ / p / "calls.log");
                 }
                 plat::set_current_dir(dir_.string());
                 answers() = {alt('M'), 'a', kEnter, 'J'};
                 conv::multi_project(false);
                 ASSERT_EQ(here(), (dir_ / "ALPHA").string());
                 conv::reset();
                 block_ = velk::exec::ExecBlock{};
                 _EXECPROC(&block_);
                 int16_t first = 1;
                 EXECDI(int16_t{0}, int16_t{0}, &first, int16_t{2});
                 seen().clear();
                 answers() = {27};  // leaves the result table when it comes
             },
             [&] {
                 conv::multi_project(true);
                 return int64_t{0};
             },
             [&](bool failed, int64_t) {
                 EXPECT_EQ(closing(calls("ALPHA")), std::vector<std::string>{"CV_POINT 3"});
                 if (requested() == "CONV75.DLL") {
                     // Handed on: the list's file holds the outcome.
                     EXPECT_FALSE(shown("Projektliste CONV75.STB"));
                     EXPECT_EQ(here(), (dir_ / "BETA").string());
                     EXPECT_NE(slurp(dir_ / "CONV75.STB").find("konvertiert"), std::string::npos);
                     return;
                 }
                 EXPECT_TRUE(failed);
                 EXPECT_TRUE(shown("Projektliste CONV75.STB nicht lesbar oder nicht schreibbar"));
                 EXPECT_EQ(here(), dir_.string());
                 const std::vector<std::string> lines = table();
                 ASSERT_EQ(lines.size(), 3u);
                 EXPECT_NE(lines[0].find("konvertiert"), std::string::npos) << lines[0];
                 EXPECT_NE(lines[1].find("nicht erreicht"), std::string::npos) << lines[1];
                 EXPECT_NE(lines[2].find("nicht erreicht"), std::string::npos) << lines[2];
                 EXPECT_TRUE(calls("BETA").empty());
             }},
            fault, "*CONV75.STB*");
        EXPECT_GE(steps, 1);
    }
}

TEST_F(Chain, InterruptedCommitIsFinishedBeforeTheSelection) {
    std::ofstream(dir_ / "BETA" / conv::kJournal) << "rollback\nmodule CV_SITE\nmodule CV_POINT\n";
    answers() = {27, 'J'};  // leave the selection: the journal is done all the same
    conv::multi_project(false);
    EXPECT_EQ(closing(calls("BETA")), (std::vector<std::string>{"CV_SITE 4", "CV_POINT 4"}));
    EXPECT_FALSE(fs::exists(dir_ / "BETA" / conv::kJournal));
    EXPECT_FALSE(fs::exists(dir_ / "CONV75.STB"));
    EXPECT_EQ(here(), dir_.string());
}

}  // namespace
