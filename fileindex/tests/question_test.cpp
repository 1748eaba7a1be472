// The description question of ISOPEN in its mask, on the headless screen.
#include "../../core/dialogs/tests/dialog_fixture.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "velk/texts.h"

namespace {

using dialog_test::seen;

// Tests here use bare file names such as "q.dat", so the fixture makes PROJ under dir_ the current
// folder and then opens the database with INFOAUF.
class DescriptionQuestion : public dialog_test::DialogTest {
  protected:
    // The old folder is saved before the change so that TearDown can return to it. A failed ASSERT
    // in SetUp keeps the test body from running, so the tests can count on an open database.
    void SetUp() override {
        DialogTest::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::create_directories(dir_ + "/PROJ");
        std::filesystem::current_path(dir_ + "/PROJ");
        filesys::reset_state();
        dindex::reset();
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    }
    // The saved folder is current again before the base class's TearDown runs, so the process no
    // longer stands inside PROJ by then.
    void TearDown() override {
        dindex::reset();
        velk::texts::reset();  // override texts of a test go with it
        std::filesystem::current_path(old_cwd_);
        DialogTest::TearDown();
    }
    static std::string description(const char* name) {
        char d[40];
        if (INFOTRD(int16_t{0}, name, static_cast<int32_t>(std::strlen(name)), d, 40) != 0) return "<none>";
        return std::string(d, 40);
    }
    std::filesystem::path old_cwd_;
};

TEST_F(DescriptionQuestion, EnterTakesTheTypedDescription) {
    script("Neue Datei\n<Alt+Enter>");
    const int16_t h = ISOPEN(int16_t{1 | 0x10}, "q.dat", 5, int16_t{2});
    ASSERT_GT(h, 0);
    ASSERT_FALSE(seen().empty());
    const dialog_test::Seen& s = seen().front();
    // \x81 is the one-byte DOS code page form of the u umlaut, which makes the title 22 characters
    // long.
    EXPECT_EQ(s.row(0).substr(0, 22), " Bezeichnung f\x81r Datei");
    EXPECT_NE(s.row(2).find("Q.DAT"), std::string::npos);
    // The mask opens at row 14, column 17.
    EXPECT_EQ(s.top, 14 - 1);
    EXPECT_EQ(s.left, 17 - 1);
    // Read while the file is still open: the record must exist right after ISOPEN. 10 typed
    // characters and 30 blanks fill the field.
    EXPECT_EQ(description("Q.DAT"), "Neue Datei" + std::string(30, ' '));
    EXPECT_EQ(ISCLOSE(h), 0);
}

TEST_F(DescriptionQuestion, EnterWithoutTypingMakesABlankRecordAndEscNone) {
    script("<Enter>\n<Enter>");  // to "OK", then confirmed
    const int16_t h = ISOPEN(int16_t{1 | 0x10}, "blank.dat", 9, int16_t{2});
    ASSERT_GT(h, 0);
    EXPECT_EQ(description("BLANK.DAT"), std::string(40, ' '));
    ISCLOSE(h);

    script("<Esc>");
    const int16_t h2 = ISOPEN(int16_t{1 | 0x10}, "esc.dat", 7, int16_t{2});
    ASSERT_GT(h2, 0);
    // Esc drops the description, not the opening: h2 is valid, yet there is no record until
    // ISCLOSE.
    EXPECT_EQ(description("ESC.DAT"), "<none>");
    ISCLOSE(h2);
    EXPECT_EQ(description("ESC.DAT"), std::string(40, ' '));  // made at close
}

// A record that cannot be read is neither shown blank for editing nor
// written over: the user is told and the file is not handed out.
TEST_F(DescriptionQuestion, ARecordThatCannotBeReadIsToldAndKept) {
    std::ofstream("OLD.DAT") << "daten";
    ASSERT_EQ(INFOTWR(int16_t{0}, "OLD.DAT", 7, "Alte Daten", 10), 0);
    // Compared again at the end, to show that the refused ISOPEN leaves no file open.
    const int32_t files = plat::open_file_count();
    script("<Enter>\n<Enter>");  // the notice; the question, were it asked, confirmed blank
    // Armed after INFOTWR has stored the description, so that the fault hits a read made by ISOPEN
    // and not the preparation.
    plat::io_fail_arm(1, plat::IoFault::kRead, "DATINFO7.DIS");
    const int16_t h = ISOPEN(int16_t{1 | 0x10}, "old.dat", 7, int16_t{2});
    plat::io_fail_disarm();
    EXPECT_EQ(h, -1);
    bool told = false, asked = false;
    // The notice may stand on any row of any recorded screen, so all are searched before the two
    // flags are judged.
    for (const dialog_test::Seen& s : seen())
        for (const std::string& row : s.rows) {
            told = told || row.find("Die Beschreibung von OLD.DAT kann nicht gelesen werden!") != std::string::npos;
            asked = asked || row.find("Bezeichnung f\x81r Datei") != std::string::npos;
        }
    EXPECT_TRUE(told);
    EXPECT_FALSE(asked);
    EXPECT_EQ(description("OLD.DAT"), "Alte Daten" + std::string(30, ' '));
    std::ifstream in("OLD.DAT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "daten");
    EXPECT_EQ(plat::open_file_count(), files);
}

TEST_F(DescriptionQuestion, NoQuestionWithBitTwo) {
    script("");
    const int16_t h = ISOPEN(int16_t{1 | 2 | 0x10}, "quiet.dat", 9, int16_t{2});
    ASSERT_GT(h, 0);
    EXPECT_TRUE(seen().empty());
    ISCLOSE(h);
}

}  // namespace

namespace {

// Shared by look_at_status, a plain function that can't capture anything, and the test. The rows
// outlive a test, hence the clear() at its start.
std::vector<std::string>& status_rows() {
    static std::vector<std::string> rows;
    return rows;
}

// The regeneration asks for the alignments while its status window is up.
void look_at_status(int16_t*, int16_t, int16_t& count) {
    count = 0;
    const int16_t n = screen::window_count();
    // The window count serves as the index of the newest window, which is the status window while
    // it is up.
    const WindowRecord& w = *screen::window_at(n);
    status_rows().push_back(screen::window_row(w.number, 0));
}

TEST_F(DescriptionQuestion, RegenerationShowsItsStatusWindow) {
    status_rows().clear();
    dindex::set_alignment_lister(look_at_status);
    const int16_t before = screen::window_count();
    std::ofstream("A.TXT") << "a";  // one file: the spinner turns once
    int16_t count = 0;
    ASSERT_EQ(DIS_UPDEXI(int16_t{4}, count), 0);
    ASSERT_EQ(status_rows().size(), 1u);
    EXPECT_EQ(status_rows()[0].substr(0, 47), " Das Datei-Info-System wird aktualisiert...(-) ");
    EXPECT_EQ(screen::window_count(), before);
    // Mode 0 shows nothing.
    ASSERT_EQ(DIS_UPDEXI(int16_t{0}, count), 0);
    // The second row proves that the regeneration ran and called the lister again, so the absent
    // text is not due to skipped work.
    ASSERT_EQ(status_rows().size(), 2u);
    EXPECT_EQ(status_rows()[1].find("Datei-Info"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(DescriptionQuestion, OutdatedTextsAreReportedOnceAtTheFirstOpening) {
    // SetUp has already opened the database once, so the reset is needed to make the next INFOAUF
    // count as a first opening.
    dindex::reset();
    char old_date[] = "01.01.90";
    ASSERT_GE(PTS_TEXT(int16_t{1}, int16_t{350}, old_date, 8, int16_t{8}), 0);
    script("<Enter>");
    seen().clear();
    EXPECT_EQ(INFOAUF(int16_t{1}), 1);
    ASSERT_EQ(seen().size(), 1u);
    bool found = false;
    for (const std::string& row : seen()[0].rows)
        found = found || row.find("Datei ist zu alt:DINDEX.PTX") != std::string::npos;
    EXPECT_TRUE(found);
    // Closing without dindex::reset keeps the mark that the check was done, so the second opening
    // stays silent.
    INFOZU(int16_t{1});
    seen().clear();
    EXPECT_EQ(INFOAUF(int16_t{1}), 1);  // checked once per process
    EXPECT_TRUE(seen().empty());
}

}  // namespace
