// The file overview, driven through its table window with scripted keys:
// sorting and its stored order, the type-ahead search, names from the
// system project, and the refresh when another program changes a folder.
#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "../../core/dialogs/tests/mask_fixture.h"
#include "block/blocks.h"
#include "block/vmb.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "filesys/project.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "velk/cnf.h"

namespace mask_test {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// What the test does while the overview waits: an action at the n-th wait
// (counted from 1) and command codes handed to the loop as if chosen.
struct Director {
    int waits = 0;
    std::map<int, std::function<void()>> at;
    std::deque<int16_t> codes;
};
Director& director() {
    static Director d;
    return d;
}

int32_t director_object(const int16_t& message, void*, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    Director& d = director();
    if (message == screen::kInpMsgStart) {
        ++d.waits;
        const auto it = d.at.find(d.waits);
        if (it != d.at.end()) it->second();
        return 0;
    }
    if (message == screen::kInpMsgProduce && !d.codes.empty()) {
        *static_cast<int16_t*>(b) = d.codes.front();
        d.codes.pop_front();
        return 1;
    }
    return 0;
}

// The monitor's messages, posted as usual, then counted: a test that waits
// for the count finds the post queued.
struct Posted {
    std::mutex lock;
    std::vector<int32_t> messages;
    std::atomic<int> count{0};
};
Posted& posted() {
    static Posted p;
    return p;
}
void count_and_post(int32_t message) {
    screen::post_window_message(message);
    {
        std::lock_guard<std::mutex> l(posted().lock);
        posted().messages.push_back(message);
    }
    posted().count.fetch_add(1);
}
// The monitor's messages counted and held back, as a post still on its way.
void count_only(int32_t message) {
    {
        std::lock_guard<std::mutex> l(posted().lock);
        posted().messages.push_back(message);
    }
    posted().count.fetch_add(1);
}
// Waits (bounded, generously) until the monitor has posted n messages.
bool wait_for_posts(int n) {
    for (int i = 0; i < 20000 && posted().count.load() < n; ++i) std::this_thread::sleep_for(1ms);
    return posted().count.load() >= n;
}

class Overview : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::create_directories(dir_ + "/PROJ");
        stdfs::create_directories(dir_ + "/VELK");
        stdfs::current_path(dir_ + "/PROJ");
        filesys::reset_state();
        dindex::reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        project_file(dir_ + "/PROJ/VELK7.PRD");
        director() = Director{};
        posted().messages.clear();
        posted().count = 0;
        dindex::set_change_poster(count_and_post);
        ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(director_object));
    }
    void TearDown() override {
        dindex::set_change_poster(nullptr);
        dindex::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        block::vmb_reset();
        block::blocks_reset();
        MaskTest::TearDown();
    }
    // An empty project configuration file: format 700, 500 free entries.
    static void project_file(const std::string& path) {
        std::vector<uint8_t> b(16 + 8 * 500, 0);
        velk::put_le16(b.data(), 700);
        velk::put_le16(b.data() + 2, 500);
        velk::put_le32(b.data() + 4, static_cast<uint32_t>(b.size()));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    }
    // A file of the project changed the given hours ago.
    void file(const std::string& name, int hours_ago = 1) const {
        const std::string p = dir_ + "/PROJ/" + name;
        std::ofstream(p) << name;
        stdfs::last_write_time(p, time_base_ - std::chrono::hours(hours_ago));
    }
    struct Chosen {
        int16_t result;
        std::string name;
    };
    static Chosen overview(int16_t flags, const std::string& pattern = "*.*", int32_t name_len = 14,
                           const std::string& start = "") {
        std::string name = start;
        name.resize(static_cast<size_t>(name_len), ' ');
        char description[40];
        int16_t result = -9;
        DIS_DATUEB(flags, pattern.data(), static_cast<int32_t>(pattern.size()), name.data(), name_len, description,
                   sizeof description, result);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        return {result, name};
    }
    // The keys in the order of the rows of the last list seen that shows them.
    static std::vector<std::string> order_of(const std::vector<std::string>& keys) {
        for (auto s = seen().rbegin(); s != seen().rend(); ++s) {
            std::vector<std::string> order;
            for (const std::string& row : s->rows)
                for (const std::string& k : keys)
                    if (row.rfind(k, 0) == 0) order.push_back(k);
            if (order.size() == keys.size()) return order;
        }
        return {};
    }
    static int times_shown(const std::string& text) {
        int n = 0;
        for (const Seen& s : seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) {
                    ++n;
                    break;
                }
        return n;
    }
    static std::vector<int16_t> stored_order() {
        std::vector<int16_t> words(10, 0);
        if (CNF_LES(int16_t{2}, int16_t{7000}, velk::to_addr(words.data()), int16_t{20}) != 20) return {};
        return words;
    }

    stdfs::path old_cwd_;
    // At the given step of the script a file appears (path from the test
    // folder); the script goes on once the monitor has posted the change.
    void file_appears_at(int step, const std::string& path) {
        director().at[step] = [this, path] {
            std::ofstream(dir_ + path) << "x";
            ASSERT_TRUE(wait_for_posts(1));
        };
    }
    // Closes the project's database, makes the system project's with the
    // given files beside it and opens the project's again.
    void make_system_project(std::initializer_list<const char*> files) {
        INFOZU(int16_t{1});
        stdfs::current_path(dir_ + "/VELK");
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        INFOZU(int16_t{1});
        for (const char* f : files) std::ofstream(dir_ + "/VELK/" + f) << "x";
        stdfs::current_path(dir_ + "/PROJ");
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    }

    // A fixed local 18:30: files a few hours older fall both sides of
    // 16 o'clock, where the time word's top bit comes on.
    static stdfs::file_time_type fixed_base() {
        std::tm t{};
        t.tm_year = 2026 - 1900;
        t.tm_mon = 5;
        t.tm_mday = 10;
        t.tm_hour = 18;
        t.tm_min = 30;
        t.tm_isdst = -1;
        return std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&t)));
    }
    stdfs::file_time_type time_base_ = fixed_base();
};

TEST_F(Overview, TimeTwiceSortsDescendingWithEqualTimesByName) {
    file("A.DAT", 3);
    file("C.DAT", 1);
    file("B.DAT", 1);  // as new as C
    file("D.DAT", 5);
    const std::vector<std::string> keys{"A        DAT", "B        DAT", "C        DAT", "D        DAT"};
    // "nach &Zeit" from the menu twice, then the first row.
    script("<Alt+W>\nZ\n<Alt+W>\nZ\n<Home>\n<Enter>");
    const Chosen c = overview(0, "*.DAT");
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.name, "B.DAT");
    EXPECT_EQ(order_of(keys),
              (std::vector<std::string>{"B        DAT", "C        DAT", "A        DAT", "D        DAT"}));
    // The order is kept for the next time: time, descending.
    const std::vector<int16_t> block = stored_order();
    ASSERT_EQ(block.size(), 10u);
    EXPECT_EQ(block[0], 3);
    EXPECT_EQ(block[4], -1);

    // Opened again it starts in that order; size ascending then keeps
    // equal sizes in name order.
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(overview(0, "*.DAT").name, "B.DAT");
    seen().clear();
    director().codes = {15504};
    script("<Home>\n<Enter>");
    EXPECT_EQ(overview(0, "*.DAT").name, "A.DAT");  // all five bytes long
    EXPECT_EQ(order_of(keys), keys);
}

TEST_F(Overview, InvalidSortBlockBecomesNameAscending) {
    file("B.DAT", 1);
    file("A.DAT", 2);
    file("C.DAT", 3);
    struct Case {
        const char* what;
        int16_t criterion, direction;
    };
    const Case cases[] = {{"criterion 0", 0, 1}, {"criterion 5", 5, 1}, {"direction 0", 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Time descending would put B first.
        int16_t block[10] = {c.criterion, 1, 1, 1, c.direction, 1, 1, 1, 1, 1};
        ASSERT_EQ(CNF_SHR(int16_t{2}, int16_t{7000}, velk::to_addr(block), int16_t{20}), 0);
        script("<Enter>");
        EXPECT_EQ(overview(0).name, "A.DAT");
        EXPECT_EQ(stored_order(), (std::vector<int16_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    }
}

TEST_F(Overview, TypedCharactersFindTheFirstMatchingFile) {
    for (const char* n : {"AA.DAT", "ABC.DAT", "AB.TXT", "AB.DAT", "B.DAT"}) file(n);
    // "A", "B", "." go to the first file named AB, "X" finds nothing and is
    // not taken, "T" then finds AB.TXT.
    seen().clear();
    script("ab.\n<Enter>");
    EXPECT_EQ(overview(0).name, "AB.DAT");
    script("ab.xt\n<Enter>");
    EXPECT_EQ(overview(0).name, "AB.TXT");
    script("abc\n<Enter>");
    EXPECT_EQ(overview(0).name, "ABC.DAT");
    // Backspace takes the last character back and searches again.
    script("abc\n<Backspace>\n<Enter>");
    EXPECT_EQ(overview(0).name, "AB.DAT");
    // Flag 1 starts on the given file.
    script("<Enter>");
    EXPECT_EQ(overview(1, "*.*", 14, "AB.TXT").name, "AB.TXT");
    // Escape chooses nothing.
    script("<Esc>");
    EXPECT_EQ(overview(0).result, 1);
}

TEST_F(Overview, TextOnlyAndPatternNarrowTheList) {
    file("ONE.DAT");
    file("TWO.TXT");
    seen().clear();
    script("<End>\n<Enter>");
    EXPECT_EQ(overview(0, "*.TXT").name, "TWO.TXT");
    EXPECT_TRUE(order_of({"ONE      DAT"}).empty());
    // Flag 8: nothing matches, nothing opens.
    EXPECT_EQ(overview(8, "*.XYZ").result, 1);
}

// Menu entries that end the overview for the caller.
TEST_F(Overview, EntriesThatEndTheOverview) {
    file("A.DAT");
    struct Case {
        const char* what;
        int16_t flags, code, result;
    };
    const Case cases[] = {
        {"new file made by the caller", 128, 15200, 3}, {"system project wanted", 256, 15400, 4}, {"escape", 0, 27, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        director() = Director{};
        director().codes = {c.code};
        const Chosen got = overview(c.flags);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.name, "");
    }
    // "neue Datei" asks for the name with the pattern's extension.
    director() = Director{};
    director().codes = {15200};
    script("DRAW.PLT\n<Tab>\nPlan\n<Alt+Enter>");
    const Chosen made = overview(32 | 16, "*.PLT");
    EXPECT_EQ(made.result, -2);
    EXPECT_EQ(made.name, "DRAW.PLT");
}

// A press and a release of the left button over `entry` in the top
// window's menu bar, posted to the window as the user's click.
void click_menu_entry(const std::string& entry) {
    const WindowRecord& w = *screen::window_at(screen::window_count());
    const std::string bar = screen::window_row(w.number, 0);
    const size_t at = bar.find(entry);
    ASSERT_NE(at, std::string::npos) << bar;
    for (auto kind : {plat::InputEvent::Kind::kButtonDown, plat::InputEvent::Kind::kButtonUp}) {
        plat::InputEvent ev;
        ev.kind = kind;
        ev.button = 1;
        ev.x = (w.left + 1 + static_cast<int>(at) + 1) * 8 + 4;
        ev.y = (w.top + 1) * 16 + 8;
        plat::display_post_event(ev);
    }
}

// "neue Datei" clicked in the overview's menu bar: the new-file mask over
// the list, whose name and description go to the caller; with flag 128 the
// caller makes the file. The overview's window goes, the screen below stays.
TEST_F(Overview, NewFileIsTakenWithAClickOnItsEntry) {
    file("A.DAT");
    file("B.DAT");
    struct Case {
        int16_t flags;
        const char* keys;
        int16_t result;
        const char* name;
        const char* description;
    } cases[] = {{32, "DRAW.DAT\n<Tab>\nPlan per Klick\n<Alt+Enter>", -2, "DRAW.DAT", "Plan per Klick"},
                 {128, "", 3, "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        director() = Director{};
        director().at[1] = [] { click_menu_entry("neue Datei"); };
        const int16_t windows = screen::window_count();
        const std::string base_before = row(10);
        seen().clear();
        script(c.keys);
        std::string name(14, ' ');
        char description[40];
        std::memset(description, ' ', sizeof description);
        int16_t result = -9;
        DIS_DATUEB(c.flags, "*.DAT", 5, name.data(), 14, description, sizeof description, result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(name.substr(0, name.find(' ')), c.name);
        EXPECT_EQ(std::string(description, std::strlen(c.description)), c.description);
        EXPECT_EQ(order_of({"A        DAT", "B        DAT"}),
                  (std::vector<std::string>{"A        DAT", "B        DAT"}))
            << "the list was shown";
        EXPECT_EQ(screen::window_count(), windows);
        EXPECT_EQ(row(10), base_before);
        EXPECT_FALSE(stdfs::exists(dir_ + "/PROJ/DRAW.DAT")) << "the caller makes the file";
    }
}

// "Info" counts the files of the list; without a system folder there is no
// monitor, and the overview works as before.
TEST_F(Overview, InfoAndNoMonitorWithoutTheSystemFolder) {
    file("A.DAT");
    file("B.DAT");
    stdfs::remove_all(dir_ + "/VELK");
    director().codes = {9001};
    director().at[3] = [&] {  // the list again, after the notice
        std::ofstream(dir_ + "/PROJ/C.DAT") << "x";
    };
    seen().clear();
    script("<Enter>\n<End>\n<Enter>");
    EXPECT_EQ(overview(0, "*.DAT").name, "B.DAT");
    EXPECT_EQ(times_shown("Es wurden 2 Eintr"), 1);
    EXPECT_TRUE(posted().messages.empty());
}

// With flag 64 binary files are not listed; the head says so.
TEST_F(Overview, TextOnlyLeavesBinaryFilesOut) {
    file("BIN.DAT");
    file("TEXT.DAT");
    std::vector<uint8_t> r(96);
    DIS_SATZINI(r.data());
    ASSERT_EQ(DIS_NAMEIN("BIN.DAT", 7, reinterpret_cast<char*>(r.data()), 12), 0);
    r[12] = 1;  // binary
    int16_t at = 0;
    ASSERT_EQ(DIS_WRSATZ(at, r.data()), 0);
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(overview(64, "*.DAT").name, "TEXT.DAT");
    EXPECT_GT(times_shown("nur Text"), 0);
    script("<Enter>");
    EXPECT_EQ(overview(0, "*.DAT").name, "BIN.DAT");
}

// The selection pattern: asked first with flag 2, changed from the menu
// with flag 4 (the list is read anew), not offered without it.
TEST_F(Overview, SelectionPatternNarrowsTheList) {
    file("ONE.DAT");
    file("TWO.TXT");
    file("ZZZ.TXT");
    script("<Ctrl+Y>\n*.TXT\n<Alt+Enter>\n<Enter>");
    EXPECT_EQ(overview(2).name, "TWO.TXT");
    script("<Esc>");
    EXPECT_EQ(overview(2).result, 1);  // no pattern: no overview

    director().codes = {15100};
    script("<Ctrl+Y>\nZ*.*\n<Alt+Enter>\n<Enter>");
    EXPECT_EQ(overview(4).name, "ZZZ.TXT");
    director().codes = {15100};
    script("<Enter>");
    EXPECT_EQ(overview(0).name, "ONE.DAT");
}

// A pattern with a folder part is refused in the selection mask (the mask
// stays), and the list never shows another folder's files nor writes their
// sizes into this project's records of the same names.
TEST_F(Overview, APatternOfAnotherFolderListsNothingThere) {
    file("ONE.DAT");
    stdfs::create_directories(dir_ + "/O");
    std::ofstream(dir_ + "/O/ONE.DAT") << "a much longer file of another folder";
    std::ofstream(dir_ + "/O/TWO.DAT") << "two";
    // Size of the record of a name, -1 without one.
    auto stored_size = [](const char* name) {
        char key[12];
        uint8_t r[96];
        if (DIS_NAMEIN(name, static_cast<int32_t>(std::strlen(name)), key, 12) != 0 || DIS_INFORD(key, 12, r) != 0)
            return -1;
        return static_cast<int>(velk::get_le32(r + 62));
    };
    for (const char* typed : {"../O/*.DAT", "..\\O\\*.DAT"}) {
        SCOPED_TRACE(typed);
        seen().clear();
        director().codes = {15100};
        script(std::string("<Ctrl+Y>\n") + typed + "\n<Alt+Enter>\n<Esc>\n<Enter>");
        const Chosen c = overview(4);
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.name, "ONE.DAT");  // the project's list is still shown
        EXPECT_EQ(times_shown("TWO.DAT"), 0);
        EXPECT_EQ(stored_size("ONE.DAT"), 7);  // the project's file's size
        EXPECT_EQ(stored_size("TWO.DAT"), -1);
    }
    // A caller's pattern with a folder part lists nothing there either.
    seen().clear();
    script("<Esc>");
    EXPECT_EQ(overview(0, "../O/*.DAT").result, 1);
    EXPECT_EQ(times_shown("TWO.DAT"), 0);
    EXPECT_EQ(stored_size("ONE.DAT"), 7);
    EXPECT_EQ(stored_size("TWO.DAT"), -1);
}

// Info-Edit: the working project's records are edited and written back;
// the system project's are only shown (without bit 6 of the project flags).
TEST_F(Overview, InformationOfTheCurrentFile) {
    file("A.DAT");
    file("B.DAT");
    director().codes = {15300};
    script("<Ctrl+Y>\nNeu beschrieben\n<Alt+Enter>\n<Enter>");
    std::string name(14, ' ');
    char description[40];
    int16_t result = -9;
    DIS_DATUEB(int16_t{0}, "*.DAT", 5, name.data(), 14, description, 40, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(description, 15), "Neu beschrieben");
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "A.DAT", 5, d, 40), 0);
    EXPECT_EQ(std::string(d, 15), "Neu beschrieben");

    ASSERT_NO_FATAL_FAILURE(make_system_project({"SYS.DAT"}));
    director().codes = {15300};
    script("<Ctrl+Y>\nAnders\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(overview(1024).result, 1);
    ASSERT_EQ(INFOAUF(int16_t{10}), 1);
    EXPECT_EQ(INFOTRD(int16_t{0}, "SYS.DAT", 7, d, 40), 0);
    EXPECT_NE(std::string(d, 6), "Anders");
    INFOZU(int16_t{10});
}

// An edit the index cannot store is said so, and the list keeps what the
// index holds.
TEST_F(Overview, AnEditTheIndexCannotStoreIsSaidSo) {
    file("A.DAT");
    file("B.DAT");
    ASSERT_EQ(INFOTWR(int16_t{0}, "A.DAT", 5, "Alt", 3), 0);
    director().codes = {15300};
    script("<Ctrl+Y>\nNeu beschrieben\n<Alt+Enter>\n<Enter>\n<Enter>");
    // The overview's opening writes the index twice (its saved name index);
    // the third write is the edited record's.
    plat::io_fail_arm(3, plat::IoFault::kFail, "*DATINFO7.DIS");
    std::string name(14, ' ');
    char description[40];
    int16_t result = -9;
    DIS_DATUEB(int16_t{0}, "*.DAT", 5, name.data(), 14, description, 40, result);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(times_shown("Die Beschreibung von A.DAT kann nicht gespeichert werden!"), 1);
    EXPECT_EQ(std::string(description, 4), "Alt ");
}

// Flags 8 and 1024: a pattern found only in the system project opens its
// list there; one found nowhere opens nothing.
TEST_F(Overview, APatternFoundInTheSystemProjectOpensItsList) {
    ASSERT_NO_FATAL_FAILURE(make_system_project({"SYS.DAT"}));
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(overview(8 | 1024 | 4096, "S*.DAT").name, "<VELK>SYS.DAT");
    EXPECT_EQ(overview(8 | 1024, "X*.DAT").result, 1);
    EXPECT_EQ(stdfs::current_path(), stdfs::path(dir_ + "/PROJ"));
}

// A name from the system project is its full path: refused (and the user
// stays in the list) when the caller's field is too short for it.
TEST_F(Overview, SystemProjectNamesMustFitTheNameField) {
    ASSERT_NO_FATAL_FAILURE(make_system_project({"SYS.DAT"}));

    seen().clear();
    script("<Enter>\n<Enter>\n<Esc>");
    EXPECT_EQ(overview(1024).result, 1);
    EXPECT_EQ(times_shown("ist zu lang"), 1);
    EXPECT_EQ(stdfs::current_path(), stdfs::path(dir_ + "/PROJ"));  // the system index is closed again

    script("<Enter>");
    const Chosen c = overview(1024, "*.*", 260);
    EXPECT_EQ(c.result, 0);
    char expected[261];
    std::memset(expected, ' ', sizeof expected);
    char sys[] = "SYS.DAT";
    const int16_t n = CPROJEKT(int16_t{0}, sys, 7, expected, 260);
    ASSERT_GT(n, 0);
    EXPECT_EQ(c.name, std::string(expected, static_cast<size_t>(n)).c_str());

    script("<Enter>");
    EXPECT_EQ(overview(1024 | 4096).name.rfind("<VELK>", 0), 0u);
}

// A new file made while the system project is listed is named as a choice
// there is: its description went into the system project's index.
TEST_F(Overview, ANewFileInTheSystemProjectIsNamedThere) {
    ASSERT_NO_FATAL_FAILURE(make_system_project({"SYS.DAT"}));
    char expected[261];
    std::memset(expected, ' ', sizeof expected);
    char made[] = "NEW.DAT";
    const int16_t n = CPROJEKT(int16_t{0}, made, 7, expected, 260);
    ASSERT_GT(n, 0);
    struct Case {
        int16_t flags;
        std::string want;
    } cases[] = {{1024 | 32, std::string(expected, static_cast<size_t>(n))}, {1024 | 32 | 4096, "<VELK>NEW.DAT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        director() = Director{};
        director().codes = {15200};
        script("NEW.DAT\n<Tab>\nNeu\n<Alt+Enter>");
        const Chosen got = overview(c.flags, "*.DAT", 260);
        EXPECT_EQ(got.result, -2);
        EXPECT_EQ(got.name, c.want);
        EXPECT_EQ(stdfs::current_path(), stdfs::path(dir_ + "/PROJ"));
    }
}

// Switching to the system project inside the overview and back; a change
// in the system folder re-reads its list, the current file kept.
TEST_F(Overview, SystemProjectInsideTheOverview) {
    file("A.DAT");
    ASSERT_NO_FATAL_FAILURE(make_system_project({"SYS.DAT", "TWO.DAT"}));

    // There and back: the working project's file by its plain name.
    director().codes = {15400, 15400};
    script("<Enter>");
    EXPECT_EQ(overview(512, "*.DAT").name, "A.DAT");
    EXPECT_EQ(stdfs::current_path(), stdfs::path(dir_ + "/PROJ"));

    // There, on the second file; a new file in the system folder.
    director() = Director{};
    director().codes = {15400};
    file_appears_at(3, "/VELK/NEW.DAT");
    seen().clear();
    script("<Down>\n<Enter>\n<Enter>");  // the first Enter closes the notice
    const Chosen c = overview(512, "*.DAT", 260);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.name.substr(c.name.size() - 8), "\\TWO.DAT");
    EXPECT_EQ(times_shown("durch einen Fremdproz"), 1);
    EXPECT_EQ(order_of({"NEW      DAT", "SYS      DAT", "TWO      DAT"}),
              (std::vector<std::string>{"NEW      DAT", "SYS      DAT", "TWO      DAT"}));
    EXPECT_EQ(stdfs::current_path(), stdfs::path(dir_ + "/PROJ"));
}

// A change the monitor has seen goes before the keys typed after it, also
// while its post has not arrived: <Up> moves on the list read again.
TEST_F(Overview, ChangeGoesBeforeTheNextKeyWhateverItsPost) {
    file("A.DAT");
    file("B.DAT");
    dindex::set_change_poster(count_only);
    file_appears_at(2, "/PROJ/AA.DAT");  // after <Down>: B is current
    seen().clear();
    script("<Down>\n<Up>\n<Enter>\n<Enter>");  // the first Enter closes the notice
    const Chosen c = overview(0);
    EXPECT_EQ(c.name, "AA.DAT");
    EXPECT_EQ(times_shown("durch einen Fremdproz"), 1);
    EXPECT_EQ(order_of({"A        DAT", "AA       DAT", "B        DAT"}),
              (std::vector<std::string>{"A        DAT", "AA       DAT", "B        DAT"}));
}

// A change whose post has not arrived is taken with the key that chooses:
// the file of the system project keeps its full path, and a new file its
// entered name (the redraw after the notice reports the current row).
TEST_F(Overview, ChoiceTakenWithAChangeKeepsTheNameReturned) {
    file("A.DAT");
    ASSERT_NO_FATAL_FAILURE(make_system_project({"SYS.DAT", "TWO.DAT"}));
    dindex::set_change_poster(count_only);

    director().codes = {15400};
    file_appears_at(3, "/VELK/NEW.DAT");  // after <Down>: TWO is current
    seen().clear();
    script("<Down>\n<Enter>\n<Enter>");  // the second Enter closes the notice
    const Chosen c = overview(512, "*.DAT", 260);
    EXPECT_EQ(c.result, 0);
    EXPECT_TRUE(c.name.ends_with("\\TWO.DAT")) << c.name;
    EXPECT_EQ(times_shown("durch einen Fremdproz"), 1);

    // "neue Datei" with a change in the working project: not A.DAT, which
    // the caller would make anew.
    posted().count = 0;
    director() = Director{};
    director().codes = {15200};
    file_appears_at(1, "/PROJ/B.DAT");
    seen().clear();
    script("<Enter>\nDRAW.DAT\n<Tab>\nPlan\n<Alt+Enter>");  // the Enter closes the notice
    const Chosen made = overview(32, "*.DAT");
    EXPECT_EQ(made.result, -2);
    EXPECT_EQ(made.name, "DRAW.DAT");
    EXPECT_EQ(times_shown("durch einen Fremdproz"), 1);
}

// A new table for the order cannot be made: the list stays as it was.
TEST_F(Overview, FailedResortKeepsTheList) {
    file("B.DAT", 1);
    file("A.DAT", 2);
    std::vector<int16_t> hogs;
    const PozHandler h = [](const int16_t& m, void*, void*, void*) -> int32_t {
        return m == screen::kPozMsgSize ? int32_t{sizeof(screen::PozHeader)} : 0;
    };
    director().at[1] = [&] {
        for (;;) {
            const int16_t o = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
            if (o <= 0) break;
            hogs.push_back(o);
        }
        director().codes = {15503};  // by time: would put B first
    };
    director().at[2] = [&] {
        for (int16_t o : hogs) POZ_LOE(o);
        hogs.clear();
    };
    seen().clear();
    script("<Home>\n<Enter>");
    EXPECT_EQ(overview(0).name, "A.DAT");
    EXPECT_EQ(order_of({"A        DAT", "B        DAT"}), (std::vector<std::string>{"A        DAT", "B        DAT"}));
    EXPECT_EQ(stored_order()[0], 1);  // the order did not change either
}

// Files made, renamed or deleted by another program: the monitor posts one
// message per change of a folder and none for a write; the overview says so
// once and shows the new list on the same file.
TEST_F(Overview, ChangesFromOutsideRefreshTheList) {
    file("A.DAT");
    file("B.DAT");
    file("C.DAT");
    std::vector<int32_t> first;
    director().at[2] = [&] {                                           // after <Down>: B is current
        std::ofstream(dir_ + "/PROJ/C.DAT", std::ios::app) << "more";  // a write: nothing
        std::ofstream(dir_ + "/VELK/NEW.DAT") << "x";                  // the system folder
        ASSERT_TRUE(wait_for_posts(1));
        std::ofstream(dir_ + "/PROJ/AA.DAT") << "x";  // the project folder
        ASSERT_TRUE(wait_for_posts(2));
    };
    seen().clear();
    script("<Down>\n<Enter>\n<Enter>");  // the second Enter closes the notice
    const Chosen c = overview(0);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.name, "B.DAT");
    EXPECT_EQ(posted().messages, (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(times_shown("durch einen Fremdproz"), 1);
    EXPECT_EQ(order_of({"A        DAT", "AA       DAT", "B        DAT"}),
              (std::vector<std::string>{"A        DAT", "AA       DAT", "B        DAT"}));

    // Rename and delete: one message each; after the overview nothing more.
    // (A notice waits without the monitor's codes: one arriving then
    // would answer it, so each change waits for the list.)
    posted().messages.clear();
    posted().count = 0;
    director() = Director{};
    director().at[1] = [&] {
        stdfs::rename(dir_ + "/PROJ/AA.DAT", dir_ + "/PROJ/Z.DAT");
        ASSERT_TRUE(wait_for_posts(1));
    };
    director().at[3] = [&] {
        stdfs::remove(dir_ + "/PROJ/Z.DAT");
        ASSERT_TRUE(wait_for_posts(2));
    };
    script("<Enter>\n<Enter>\n<Esc>");
    EXPECT_EQ(overview(0).result, 1);
    std::ofstream(dir_ + "/PROJ/LATE.DAT") << "x";
    EXPECT_EQ(posted().messages, (std::vector<int32_t>{2, 2}));
}

// A long list takes the records of its files in one read of the database:
// descriptions stay, changed files bring their times, files without a
// record get one (first in the slots freed before), and every record in the
// file then agrees with its file.
TEST_F(Overview, LongListLeavesEveryRecordTrue) {
    auto name = [](int i) {
        char b[16];
        std::snprintf(b, sizeof b, "F%02d.DAT", i);
        return std::string(b);
    };
    auto key = [](int i) {
        char b[16];
        std::snprintf(b, sizeof b, "F%02d      DAT", i);
        return std::string(b, 12);
    };
    auto description = [](int i) { return "D" + std::to_string(i); };
    // File i is i + 1 bytes long.
    auto make = [&](int i, int hours_ago) {
        const std::string p = dir_ + "/PROJ/" + name(i);
        std::ofstream(p) << std::string(static_cast<size_t>(i + 1), 'x');
        stdfs::last_write_time(p, time_base_ - std::chrono::hours(hours_ago));
    };
    for (int i = 0; i < 60; ++i) {
        make(i, 200 + i);
        const std::string d = description(i);
        ASSERT_EQ(INFOTWR(int16_t{0}, name(i).data(), 7, d.data(), static_cast<int32_t>(d.size())), 0);
    }
    for (int i = 50; i < 60; ++i) ASSERT_EQ(INFODEL(int16_t{0}, name(i).data(), 7), 0);
    for (int i = 0; i < 10; ++i) make(i, 10 + i);    // changed since
    for (int i = 60; i < 90; ++i) make(i, 500 + i);  // no record yet

    // Size descending (ascending, then turned round): the current file
    // stays current, at the end of the list, after the other small files.
    director().codes = {15504, 15504};
    script("<Enter>");
    EXPECT_EQ(overview(0, "*.DAT").name, "F00.DAT");
    std::vector<std::string> smallest, descending;
    for (int i = 0; i < 10; ++i) smallest.push_back(key(i));
    for (int i = 9; i >= 0; --i) descending.push_back(key(i));
    EXPECT_EQ(order_of(smallest), descending);
    // Opened again in that order, the largest file comes first.
    script("<Enter>");
    EXPECT_EQ(overview(0, "*.DAT").name, "F89.DAT");

    for (int i = 0; i < 90; ++i) {
        SCOPED_TRACE(name(i));
        std::vector<uint8_t> r(dindex::kRecordSize);
        ASSERT_EQ(DIS_INFORD(key(i).data(), 12, r.data()), 0);
        std::string want = i < 50 ? description(i) : "";
        want.resize(40, ' ');
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 14, 40), want);
        EXPECT_EQ(DIS_SATZZEIT(r.data()), 0);  // size and time are the file's
    }
    std::ifstream in(dir_ + "/PROJ/DATINFO7.DIS", std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(b.size(), 30u);
    const int16_t highest = velk::get_i16(b.data() + 6);
    EXPECT_EQ(highest, 90);
    std::set<std::string> keys;
    for (int n = 1; n <= highest && b.size() >= size_t(n + 1) * 96; ++n)
        keys.insert(std::string(reinterpret_cast<const char*>(b.data()) + n * 96, 12));
    EXPECT_EQ(keys.size(), 90u);
}

// Names equal but for case share one key: the file is listed once, as the
// one its name opens, and the overview still opens; no file is touched.
TEST_F(Overview, NamesEqualButForCaseAreListedOnce) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;  // name, content
        int hours_ago;
    };
    const Case cases[] = {
        {{{"a.dat", "lower case file"}, {"A.DAT", "upper"}, {"B.DAT", "b"}}, 3},
        {{{"A.DAT", "upper"}, {"a.dat", "lower case file"}, {"B.DAT", "b"}}, 5},
        {{{"a.dat", "lower case file"}, {"A.dat", "mixed"}, {"B.DAT", "b"}}, 7},
        {{{"a.dat", "lower case file"}, {"A.dat", "mixed"}, {"A.DAT", "upper"}, {"B.DAT", "b"}}, 9},
    };
    for (const Case& c : cases) {
        for (const auto& entry : stdfs::directory_iterator(dir_ + "/PROJ"))
            if (entry.path().extension() != ".PRD") stdfs::remove(entry.path());
        for (const auto& [name, content] : c.files) {
            const std::string p = dir_ + "/PROJ/" + name;
            std::ofstream(p) << content;
            stdfs::last_write_time(p, time_base_ - std::chrono::hours(c.hours_ago));
        }
        seen().clear();
        script("<Home>\n<Enter>");
        const Chosen chosen = overview(0, "*.DAT");
        EXPECT_EQ(chosen.result, 0);
        EXPECT_EQ(chosen.name, "A.DAT");
        ASSERT_FALSE(seen().empty());
        int rows = 0;
        for (const std::string& r : seen().back().rows) rows += r.rfind("A        DAT", 0) == 0 ? 1 : 0;
        EXPECT_EQ(rows, 1);
        // The record describes the file the name opens.
        const std::string opened = plat::to_host_path("A.DAT");
        std::vector<uint8_t> r(dindex::kRecordSize);
        ASSERT_EQ(DIS_INFORD("A        DAT", 12, r.data()), 0);
        EXPECT_EQ(static_cast<int64_t>(velk::get_le32(r.data() + 62)), static_cast<int64_t>(stdfs::file_size(opened)));
        if (stdfs::exists(dir_ + "/PROJ/A.DAT")) {
            EXPECT_EQ(stdfs::path(opened).filename(), "A.DAT");
        }
        for (const auto& [name, content] : c.files) {
            std::ifstream in(dir_ + "/PROJ/" + name);
            std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(back, content) << name;
        }
    }
}

// A host name with a blank or a second point forms no key: it is not listed
// as another name, and the record of "A" keeps describing "A".
TEST_F(Overview, HostNamesThatFormNoKeyAreSkipped) {
    std::ofstream(dir_ + "/PROJ/A") << "a";
    std::ofstream(dir_ + "/PROJ/A B.TXT") << "a blank and more";
    std::ofstream(dir_ + "/PROJ/X.Y.Z") << "two points";
    seen().clear();
    script("<Esc>");
    overview(0, "*.*");
    ASSERT_FALSE(seen().empty());
    int a = 0, xz = 0;
    for (const std::string& r : seen().back().rows) {
        a += r.rfind("A           ", 0) == 0 ? 1 : 0;
        xz += r.rfind("X        Z", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(a, 1);
    EXPECT_EQ(xz, 0);
    std::vector<uint8_t> r(dindex::kRecordSize);
    ASSERT_EQ(DIS_INFORD("A           ", 12, r.data()), 0);
    EXPECT_EQ(velk::get_le32(r.data() + 62), 1u);
    EXPECT_NE(DIS_INFORD("X        Z  ", 12, r.data()), 0);
}
}  // namespace
}  // namespace mask_test
