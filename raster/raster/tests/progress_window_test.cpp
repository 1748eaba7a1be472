// The ready progress display: window, bar, estimate of the remaining
// minutes, the stop question and its protocol line; and the temporary file
// names with their messages. Keys come from scripts, time from a set clock.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../../core/dialogs/tests/dialog_fixture.h"
#include "filesys/dirs.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "raster/handles.h"
#include "raster/services.h"
#include "velk/cnf.h"

namespace {

using dialog_test::seen;
using dialog_test::steps;

// Takes the progress display from START_PR through R_DonePercents to STOP_PR and reads the outcome
// from the topmost text window, the recorded boxes and the protocol file. Time moves only when a
// test changes g_now, so each estimate can be worked out by hand. The second fixture builds on the
// first and adds a free-space figure and a reader of configured folders, both fed from globals, to
// check which name GetTmpName hands out and which messages it shows. Keys are scripted before the
// call that opens a box, as that call does not return until the box is answered.
float g_now = 0.0f;
float fake_clock() { return g_now; }

class RasterProgressWindow : public dialog_test::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        raster::reset_state();
        raster::set_seconds_clock(fake_clock);
        g_now = 1000.0f;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        raster::reset_state();
        plat::files_reset();
        std::filesystem::current_path(old_);
        DialogTest::TearDown();
    }
    // Positions count from 1, so the count itself is the position of the topmost window. The
    // record is copied, and row() then goes by its number, not its position.
    static WindowRecord top() { return *screen::window_at(screen::window_count()); }
    static std::string row(int r) { return screen::window_row(top().number, static_cast<int16_t>(r)); }
    std::string protocol() {
        // Lines still buffered in the protocol unit would be missing from the file, so it is
        // flushed before each read.
        rt::flush(rt::kProtocolUnit);
        std::ifstream in(dir_ + "/protocol.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    std::filesystem::path old_;
};

// The text as drawn from column 4 on. The number is right-aligned, so 9 and 11 leave "min" in the
// same place.
const std::string kEstimate9 = "verbleibende Arbeitszeit ca.    9 min";

TEST_F(RasterProgressWindow, BarAndEstimateInAWindowInTheMiddle) {
    const int16_t before = screen::window_count();
    START_PR();
    ASSERT_EQ(screen::window_count(), before + 1);
    const WindowRecord w = top();
    EXPECT_EQ(w.bottom - w.top - 2, 5);
    EXPECT_EQ(w.right - w.left - 2, 50);
    EXPECT_EQ(w.left + w.right, 80) << "centred across";
    // With right - left = 52 this puts the window at 14 and 66. Down, bottom - top = 7 and a sum
    // of 25 give 9 and 16.
    EXPECT_EQ(w.top + w.bottom, 25 - (25 - (w.bottom - w.top)) % 2) << "centred down";

    g_now += 60;
    EXPECT_EQ(R_DonePercents(1, 5.0), 0);
    EXPECT_EQ(row(1), std::string(50, ' ')) << "no estimate up to 5 %";
    EXPECT_TRUE(row(2).starts_with(" 0% ") && row(2).find("05") != std::string::npos) << "the bar on row 2";

    // 60 seconds for 10 % leave 60 * 90 / 10 = 540 seconds, which is 9 minutes.
    EXPECT_EQ(R_DonePercents(1, 10.0), 0);
    EXPECT_EQ(row(1).substr(0, 4), "    ");
    EXPECT_EQ(row(1).substr(4, kEstimate9.size()), kEstimate9) << row(1);
    EXPECT_NE(row(2).find("10"), std::string::npos) << row(2);

    // 10 minutes after 9: not drawn; 11: drawn.
    g_now += 6.7f;
    // 66.7 seconds at 10 % leave about 600 seconds. A change of one minute is not redrawn, which
    // keeps the figure from flickering between neighbours.
    EXPECT_EQ(R_DonePercents(1, 10.0), 0);
    EXPECT_EQ(row(1).substr(4, kEstimate9.size()), kEstimate9);
    // Now 73.4 seconds leave about 661 seconds, 11 minutes, two away from the 9 on screen.
    g_now += 6.7f;
    EXPECT_EQ(R_DonePercents(1, 10.0), 0);
    EXPECT_EQ(row(1).substr(4, kEstimate9.size()), "verbleibende Arbeitszeit ca.   11 min") << row(1);

    // Falling below a minute clears the line.
    EXPECT_EQ(R_DonePercents(1, 99.9), 0);
    EXPECT_EQ(row(1), std::string(50, ' '));

    // The timer restarts: 6 seconds for 10 % is one minute to go.
    RESET_PR_TIMER();
    // 54 seconds remain, 0.9 minutes, shown as 1: the figure is rounded, not cut off.
    g_now += 6;
    EXPECT_EQ(R_DonePercents(1, 10.0), 0);
    EXPECT_EQ(row(1).substr(4, 37), "verbleibende Arbeitszeit ca.    1 min");

    STOP_PR();
    EXPECT_EQ(screen::window_count(), before);
    EXPECT_TRUE(seen().empty()) << "no question without a waiting key";
}

TEST_F(RasterProgressWindow, TheStopQuestionAnswersAndIsNotCountedAsWork) {
    START_PR();
    g_now += 60;
    // The user takes ten minutes over "abbrechen?" and goes on.
    post_key(plat::Key::kEscape);
    script("n");
    // This step runs while the box is open, so the 600 seconds pass between question and answer.
    // Counted as work, 660 seconds at 10 % would give 99 minutes instead of 9.
    steps().push_back([](const dialog_test::Seen&) { g_now += 600; });
    EXPECT_EQ(R_DonePercents(1, 10.0), 0);
    ASSERT_EQ(seen().size(), 1u);
    bool asked = false;
    for (const std::string& r : seen()[0].rows) asked = asked || r.find("abbrechen?") != std::string::npos;
    EXPECT_TRUE(asked);
    EXPECT_EQ(row(1).substr(4, kEstimate9.size()), kEstimate9) << "the ten minutes are not work";

    // Yes: the procedure answers 1 and R_DonePercents hands it on.
    post_key(plat::Key::kEscape);
    script("j");
    EXPECT_EQ(R_DonePercents(1, 20.0), 1);
    EXPECT_EQ(R_GetLastRasError(), kRasErrStopped);

    // After STOP_PR the procedure stays set and still asks.
    STOP_PR();
    // The window of START_PR is closed, so row() now reads whatever window lay beneath it.
    const std::string below = row(1);
    g_now += 60;
    EXPECT_EQ(R_DonePercents(1, 30.0), 0);
    EXPECT_EQ(row(1), below) << "no estimate into the window below";
    const std::string p = protocol();
    EXPECT_EQ(count(p, "KSTOP=FALSE"), 2u) << p;
    EXPECT_EQ(count(p, "KSTOP=TRUE"), 1u) << p;
    EXPECT_LT(p.find("KSTOP=FALSE"), p.find("KSTOP=TRUE"));
}

// The adapters edit in the field editors; the text is edited in place, a
// number in the adapter's own copy.
TEST_F(RasterProgressWindow, FieldEditorAdapters) {
    _EDSET(1);
    char text[] = "123 ";
    script("7\n<Enter>");
    _EDIT(2, 5, text, 4);
    // The field stays 4 characters wide: the typed 7 replaces the old number and blanks fill the
    // rest, so no old digit is left behind.
    EXPECT_STREQ(text, "7   ");
    script("42\n<Enter>");
    _IEDIT(3, 5, 9);
    script("<Enter>");
    _DEDIT(3, 5, 1.5);
    // Six underscores and "1.5" make up the 9 columns of the field; the tenth character is the
    // blank after it.
    EXPECT_EQ(screen::window_row(top().number, 3).substr(5, 10), "______1.5 ") << "width 9, 1 decimal";
}

// ---- Temporary file names -----------------------------------------------------

std::string g_tmp1, g_tmp2;
int32_t g_free = 1000;
int32_t free_space() { return g_free; }

// Answers as the configuration reader with a single 72-byte record: 8 blanks, then two folder
// names of 32 characters at offsets 8 and 40, padded with blanks. Each replace puts in as many
// characters as it takes out, so the length stays 72. A longer name is cut at 32, and any other
// record or a shorter buffer gets 0.
int32_t temp_folders(int16_t kind, int16_t number, char* buf, int16_t len) {
    if (kind != 1 || number != 4000 || len < 72) return 0;
    std::string rec(72, ' ');
    rec.replace(8, std::min<size_t>(g_tmp1.size(), 32), g_tmp1.substr(0, 32));
    rec.replace(40, std::min<size_t>(g_tmp2.size(), 32), g_tmp2.substr(0, 32));
    std::memcpy(buf, rec.data(), 72);
    return 72;
}

class RasterTempName : public RasterProgressWindow {
  protected:
    void SetUp() override {
        RasterProgressWindow::SetUp();
        g_tmp1.clear();
        g_tmp2.clear();
        g_free = 1000;
        raster::set_free_space(free_space);
        filesys::set_config_reader(temp_folders);
        std::filesystem::create_directory(dir_ + "/T1");
    }
    void TearDown() override {
        // The reader is a global hook and would go on handing out this fixture's folders, so
        // CNFLES is put back behind a lambda with the hook's signature.
        filesys::set_config_reader([](int16_t kind, int16_t record, char* buf, int16_t len) -> int32_t {
            return CNFLES(kind, record, buf, len);
        });
        RasterProgressWindow::TearDown();
    }
    bool box_says(size_t n, const std::string& text) const {
        // A box that never appeared counts as not saying the text, so the check fails instead of
        // reading past the end.
        if (n >= seen().size()) return false;
        for (const std::string& r : seen()[n].rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string sys(const std::string& host) { return plat::to_system_path(host); }
};

TEST_F(RasterTempName, AConfiguredFolderWithRoomGivesItsName) {
    g_tmp1 = sys(dir_ + "/T1");
    char name[260] = {};
    int32_t need = 500;
    const auto here = std::filesystem::current_path();
    EXPECT_EQ(GetTmpName("BMP", name, &need), 1);
    EXPECT_EQ(need, 1000) << "the free KiB come back";
    EXPECT_TRUE(std::string(name).starts_with(g_tmp1 + "\\BMP1")) << name;
    EXPECT_EQ(std::filesystem::current_path(), here) << "the current folder is restored";
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/T1")) << "the probe is gone";
    EXPECT_TRUE(seen().empty());
    // No need given: 0 is needed, nothing handed out.
    EXPECT_EQ(GetTmpName("BER", name, nullptr), 1);
}

TEST_F(RasterTempName, UnusableFoldersFallBackToTheCurrentFolder) {
    struct Case {
        std::string tmp1, tmp2;
        int32_t free;
        int32_t result;
        std::vector<std::string> boxes;
    };
    // Each case asks for 100 KiB. 1000 free is enough; 10 is too little in T1 and again in the
    // current folder, so the last case gets no name.
    const Case cases[] = {
        // Nothing configured: no backslash in either name, no message.
        {"", "", 1000, 1, {}},
        // A folder that does not exist is an invalid path.
        {"\\NO\\SUCH", "", 1000, 1, {"Pfad f"}},
        // Room nowhere: both messages, the second naming the current folder.
        {"T1", "", 10, 0, {"Pfad f", "nicht genug Platz auf Pfad "}},
    };
    for (const Case& c : cases) {
        // "T1" is only a mark in the table: the real path depends on the fixture's folder and is
        // filled in here.
        g_tmp1 = c.tmp1 == "T1" ? sys(dir_ + "/T1") : c.tmp1;
        g_tmp2 = c.tmp2;
        g_free = c.free;
        seen().clear();
        script("<Enter>\n<Enter>");
        char name[260] = {};
        int32_t need = 100;
        EXPECT_EQ(GetTmpName("REO", name, &need), c.result) << c.tmp1;
        if (c.result == 1) {
            // The fallback name has no folder part, so it is relative to the current folder.
            EXPECT_STREQ(name, "REO.tmp");
            EXPECT_EQ(need, c.free);
        }
        ASSERT_EQ(seen().size(), c.boxes.size()) << c.tmp1;
        for (size_t i = 0; i < c.boxes.size(); ++i) EXPECT_TRUE(box_says(i, c.boxes[i])) << c.boxes[i];
        if (c.boxes.size() == 2) {
            char here[260] = {};
            GETPATH(here, 259);
            EXPECT_TRUE(box_says(1, "nicht genug Platz auf Pfad " + std::string(here) + "!")) << here;
        }
    }
}

// The true-colour notice is a plain message as the temporary-name notices
// are: the same box, in the same colours, with "OK" alone; an 8-bit raster
// shows nothing.
TEST_F(RasterTempName, TrueColourNoticeIsAPlainMessage) {
    std::vector<uint16_t> colours;
    // Reads the colour of one fixed cell while the box is still open, since its window cannot be
    // read that way once it has closed.
    const auto colour_of = [&colours](const dialog_test::Seen& s) {
        uint8_t ch = 0;
        uint16_t a = 0;
        screen::window_cell(s.number, int16_t{0}, int16_t{1}, ch, a);
        colours.push_back(a);
    };
    // One step for each box: the first for GetTmpName's message, the second for the 24-bit notice.
    // The 8-bit call in between opens no box and so uses up neither step nor key.
    steps() = {colour_of, colour_of};
    script("<Enter>\n<Enter>");
    g_tmp1 = "\\NO\\SUCH";
    char name[260] = {};
    ASSERT_EQ(GetTmpName("REO", name, nullptr), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(RB_TRUCO(int16_t{1}, int16_t{8}), 0);
    ASSERT_EQ(seen().size(), 1u) << "8 bits: nothing shown";
    EXPECT_EQ(RB_TRUCO(int16_t{1}, int16_t{24}), 1);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_TRUE(box_says(1, "True Color")) << seen()[1].row(0);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[1], colours[0]) << "the plain message's colours";
}

TEST_F(RasterTempName, AnExistingFileOfTheProbesNameIsKept) {
    g_tmp1 = sys(dir_ + "/T1");
    char kind[4] = "KIP", built[260] = {};
    // Builds the name the probe for this kind would use, so that a file can be put there
    // beforehand. The length 259 leaves one byte of the buffer for the closing zero.
    ASSERT_GT(TMPDNAM(int16_t{1}, kind, 3, built, 259), 0);
    const std::string host = plat::to_host_path(built);
    std::ofstream(host, std::ios::binary) << "keep me";
    char name[260] = {};
    script("<Enter>");
    EXPECT_EQ(GetTmpName("KIP", name, nullptr), 1);
    EXPECT_STRNE(name, built) << "a name that is taken is not handed out";
    // The content is read back because a probe that opened the file for writing, or deleted it
    // afterwards, would have lost it.
    std::ifstream in(host, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep me");
}

}  // namespace
