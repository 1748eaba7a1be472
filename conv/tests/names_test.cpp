// Names from the host's file system and the converter's texts of several
// lines, on the user's path: a start folder and projects whose names hold
// umlauts, folder names the folder scan cannot name, the space question,
// a module's fatal status and the message of a list that cannot be kept.
#include "conv_fixture.h"

#include <climits>

#include "platform/paths.h"
#include "velk/exec.h"

namespace conv_names {

using namespace conv_test;
namespace fs = std::filesystem;

std::vector<std::string> closing(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.back() == '3' || c.back() == '4') out.push_back(c);
    return out;
}

bool writable(const fs::path& p) { return (fs::status(p).permissions() & fs::perms::owner_write) != fs::perms::none; }

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

class NamesAndTexts : public Conv {
  protected:
    void SetUp() override {
        Conv::SetUp();
        _EXECPROC(&block_);
        install_all();
    }
    void go(const fs::path& folder) { ASSERT_EQ(plat::set_current_dir(system_path(folder)), 0); }
    int16_t row() {
        int16_t r = 0;
        EXECDI(int16_t{1}, int16_t{0}, &r, int16_t{2});
        return r;
    }
    std::string here() const { return fs::current_path().string(); }
    std::string requested() const {
        return std::string(block_.requested, strnlen(block_.requested, sizeof block_.requested));
    }
    static bool shown(const std::string& text) {
        for (const std::string& s : seen())
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    // The rows shown that begin with one of the names (code page 850).
    static std::vector<std::string> rows_of(const std::vector<std::string>& names) {
        std::vector<std::string> rows;
        for (const std::string& s : seen())
            for (const std::string& n : names)
                if (s.rfind(n, 0) == 0) rows.push_back(s);
        return rows;
    }
    velk::exec::ExecBlock block_{};
};

// A start folder under "jürgen" and a project "Büro": the journal in the
// project is finished, the project is listed, converted with its name in
// the protocol's header, the read-only bit of "Maß.dat" is cleared for the
// run and set again at its end, and the result table shows the outcome.
TEST_F(NamesAndTexts, NamesWithUmlautsAreFoundAtEveryFolderScan) {
    const fs::path start = dir_ / "jürgen";
    make_project(start / "ALPHA", "7.5");
    make_project(start / "Büro", "7.0");
    plan("CV_POINT 1 0 0 0\n", "jürgen/ALPHA");
    plan("CV_POINT 1 0 0 0\n", "jürgen/Büro");
    // A roll-back a crash interrupted, finished before the selection.
    std::ofstream(start / "Büro" / conv::kJournal) << "rollback\nmodule CV_SITE\n";
    const fs::path kept = start / "Büro" / "Maß.dat";
    std::ofstream(kept) << "x";
    fs::permissions(kept, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string buero = cp850("BÜRO");

    go(start);
    answers() = {alt('M'), 'a', kEnter, 'J'};  // mark all, confirm, convert them
    conv::multi_project(false);
    EXPECT_FALSE(shown("Projektliste"));
    EXPECT_EQ(closing(calls("jürgen/Büro")), std::vector<std::string>{"CV_SITE 4"});
    EXPECT_FALSE(fs::exists(start / "Büro" / conv::kJournal));
    int marked = 0;
    for (const std::string& r : rows_of({buero})) marked += r.find("\xB3*\xB3") != std::string::npos;
    EXPECT_GE(marked, 1);
    EXPECT_EQ(here(), (start / "ALPHA").string());
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(requested(), "CONV75.DLL");

    conv::reset();
    conv::multi_project(true);  // ALPHA, then on to BÜRO
    EXPECT_EQ(here(), (start / "Büro").string());
    EXPECT_EQ(row(), 2);

    // The run in BÜRO, as the frame runs it: the read-only bits cleared
    // before the start, set again after the result table (left with Esc).
    conv::reset();
    seen().clear();
    conv::clear_read_only();
    EXPECT_TRUE(writable(kept));
    conv::multi_project(true);
    conv::restore_read_only();
    EXPECT_FALSE(writable(kept));
    EXPECT_EQ(here(), start.string());
    EXPECT_EQ(closing(calls("jürgen/Büro")), (std::vector<std::string>{"CV_SITE 4", "CV_POINT 3"}));
    EXPECT_NE(slurp(start / "Büro" / "CONV75.DRU").find(cp850("Projekt: BÜRO")), std::string::npos);
    const std::vector<std::string> lines = rows_of({"ALPHA", buero});
    ASSERT_GE(lines.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_NE(lines[i].find("konvertiert"), std::string::npos) << lines[i];
    EXPECT_FALSE(fs::exists(start / "CONV75.STB"));
}

// Folder names longer than 12 characters are passed over by the folder
// scan: never listed, never converted, never in the result table; and the
// result table shows an outcome as long as its field whole.
TEST_F(NamesAndTexts, FolderNamesLongerThanTwelveAreNotProjects) {
    for (const char* p : {"ALPHA", "PROJEKT-NORD-1", "PROJEKT-NORD-2"}) {
        make_project(dir_ / p, "7.0");
        // The print job stops in the conversion: "Protokoll lückenhaft".
        plan("CV_POINT 1 0 0 0 -2\n", p);
    }
    go(dir_);
    answers() = {alt('M'), 'a', kEnter, 'J'};
    conv::multi_project(false);
    EXPECT_FALSE(shown("PROJEKT-NORD"));
    EXPECT_EQ(here(), (dir_ / "ALPHA").string());
    EXPECT_EQ(row(), 1);

    conv::reset();
    seen().clear();
    conv::multi_project(true);  // ALPHA (its boxes left with Esc), then the table
    EXPECT_EQ(here(), dir_.string());
    EXPECT_FALSE(shown("PROJEKT-NORD"));
    for (const char* p : {"PROJEKT-NORD-1", "PROJEKT-NORD-2"}) EXPECT_TRUE(calls(p).empty()) << p;
    EXPECT_EQ(closing(calls("ALPHA")), std::vector<std::string>{"CV_POINT 3"});
    const std::vector<std::string> lines = rows_of({"ALPHA"});
    ASSERT_GE(lines.size(), 1u);
    EXPECT_NE(lines[0].find(cp850("Protokoll lückenhaft")), std::string::npos) << lines[0];
}

// Space short: the question shows its three lines, the kilobytes needed and
// free filled in and the question itself; declined, the selection comes
// back, and left, nothing is converted. The project's size (a file with a
// hole as large as the space free) is taken in a folder named with an umlaut.
TEST_F(NamesAndTexts, TheSpaceQuestionShowsTheKilobytesAndTheQuestion) {
    const fs::path start = dir_ / "jürgen";
    make_project(start / "Büro", "7.0");
    uint64_t free_bytes = 0, total = 0;
    ASSERT_EQ(plat::disk_space(system_path(start), free_bytes, total), 0);
    if (free_bytes / 1024 > INT32_MAX / 4) GTEST_SKIP() << "more space free than the question counts";
    const uint64_t size = free_bytes + 1024 * 1024;
    std::ofstream(start / "Büro" / "GROSS.DAT").close();
    fs::resize_file(start / "Büro" / "GROSS.DAT", size);

    go(start);
    // Mark all, confirm, convert them; not anyway; leave the table.
    answers() = {alt('M'), 'a', kEnter, 'J', 'N', 27, 'J'};
    conv::multi_project(false);
    EXPECT_TRUE(answers().empty());
    // The project's size: its files, the project file among them.
    const int32_t need = conv::needed_kb(static_cast<int64_t>(size + fs::file_size(start / "Büro" / "VELK7.PRD")));
    EXPECT_TRUE(shown(cp850("Für die Konvertierung dieser Projekte werden auf dem Laufwerk")));
    EXPECT_TRUE(shown(cp850("temporär ca. " + std::to_string(need) + " Kilobytes benötigt. Es sind aber nur noch")));
    const std::string question = cp850(" Kilobytes frei! Konvertierung dennoch durchführen?");
    int64_t free_shown = -1;
    for (const std::string& s : seen()) {
        const size_t at = s.find(question);
        if (at == std::string::npos) continue;
        const std::string number = trimmed(s.substr(0, at));
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            free_shown = std::stoll(number);
    }
    EXPECT_GT(free_shown, 0);
    EXPECT_LT(free_shown, need);
    EXPECT_EQ(here(), start.string());
    EXPECT_EQ(requested(), "");
    EXPECT_FALSE(fs::exists(start / "CONV75.STB"));
    EXPECT_TRUE(calls("jürgen/Büro").empty());
}

// A project list that cannot be made is told as the list's failure, never
// as "no projects" in a folder that holds two; nothing is converted and no
// half-made list is left. Both ways the list is lost: its file refused, and
// the object registry full when the list would be made.
TEST_F(NamesAndTexts, AProjectListThatCannotBeMadeIsNeverNoProjects) {
    for (const bool registry : {false, true}) {
        SCOPED_TRACE(registry ? "registry full" : "file refused");
        const fs::path start = dir_ / (registry ? "reg" : "file");
        make_project(start / "ALPHA", "7.0");
        make_project(start / "BETA", "7.5");
        go(start);
        seen().clear();
        answers() = {kEnter, kEnter};
        if (registry)
            plat::limit_fail_arm(plat::Limit::kObjects, 1);
        else
            plat::io_fail_arm(1, plat::IoFault::kFail, "CONV75.STB");
        conv::multi_project(false);
        const bool fired = registry ? plat::limit_fail_fired() : plat::io_fail_fired();
        plat::limit_fail_disarm();
        plat::io_fail_disarm();
        ASSERT_TRUE(fired);
        EXPECT_TRUE(shown("Projektliste CONV75.STB nicht lesbar oder nicht schreibbar."))
            << ::testing::PrintToString(seen());
        EXPECT_FALSE(shown("Keine Projekte gefunden."));
        EXPECT_FALSE(fs::exists(start / "CONV75.STB"));
        EXPECT_EQ(requested(), "");
        EXPECT_TRUE(calls("reg/ALPHA").empty());
        EXPECT_TRUE(calls("file/BETA").empty());
    }
}

// Needed kilobytes beyond what 32 bits count are the largest count, as the
// free space is: never a small or negative need that asks nothing.
TEST_F(NamesAndTexts, TheNeededSpaceOfAHugeProjectIsCapped) {
    const int64_t tera = int64_t{1} << 40;
    for (const int64_t size : {tera, 4 * tera, int64_t{1} << 52}) EXPECT_EQ(conv::needed_kb(size), INT32_MAX) << size;
    EXPECT_EQ(conv::needed_kb(tera - 1024), INT32_MAX - 1);
}

// A module's fatal status: the text's second line takes the insert, in the
// protocol window and in the protocol file as in the box.
TEST_F(NamesAndTexts, AFatalStatusShowsItsSecondLineInWindowAndFile) {
    const std::pair<int, const char*> cases[] = {{-2, "Fataler Datenfehler!"},
                                                 {-3, "Fataler Fehler, unzureichender Platz auf der Festplatte!"}};
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(text);
        conv::reset();
        fs::remove(dir_ / "PROJ1" / "calls.log");
        plan("CV_SETUP 1 0 0 0\nCV_POINT 1 " + std::to_string(status) + " 0 0\n");
        ASSERT_EQ(conv::report_open(), 0);
        conv::module_loop(1);
        EXPECT_EQ(conv::module_loop(2), -1);
        // The protocol window as it stands at the end of the conversion.
        seen_all().clear();
        keep_rows_now();
        conv::report_close();
        bool both = false;
        for (size_t i = 0; i + 1 < seen_all().size(); ++i)
            both = both || (seen_all()[i].rfind(text, 0) == 0 &&
                            seen_all()[i + 1].rfind("Konvertierung wird abgebrochen!", 0) == 0);
        EXPECT_TRUE(both);
        const std::string p = protocol();
        const size_t at = p.find(text);
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(p.find("Konvertierung wird abgebrochen!", at), std::string::npos);
        EXPECT_EQ(closing(calls()), (std::vector<std::string>{"CV_POINT 4", "CV_SETUP 4"}));
    }
}

// The list of marked projects cannot be kept: the box names the list and
// tells the run is stopped, with no place left unfilled.
TEST_F(NamesAndTexts, TheListMessageFillsItsPlaces) {
    make_project(dir_ / "ALPHA", "7.0");
    plan("CV_POINT 1 0 0 0\n", "ALPHA");
    // A folder stands where the list must go.
    fs::create_directory(dir_ / "CONV75.STB");
    go(dir_);
    answers() = {alt('M'), 'a', kEnter, 'J'};
    conv::multi_project(false);
    EXPECT_TRUE(shown("Projektliste CONV75.STB nicht lesbar oder nicht schreibbar."));
    EXPECT_TRUE(shown("Konvertierung wird abgebrochen!"));
    for (const std::string& s : seen()) EXPECT_NE(trimmed(s), "#");
    EXPECT_EQ(here(), dir_.string());
    EXPECT_TRUE(requested().empty());
    EXPECT_TRUE(calls("ALPHA").empty());
}

}  // namespace conv_names
