// The sewer network module on network files written here: the manhole
// edits, the marker line, which files it takes, failures of single files,
// and commit and roll-back, also when a step fails.
#include "cv_sewer/cv_sewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "block/heap.h"
#include "filesys/hooks.h"
#include "cvmod_report_fixture.h"
#include "iofail_walk.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "test_dir.h"
#include "velk/guard.h"
#include "velk/ptv.h"

namespace fs = std::filesystem;

namespace {

using cvmod_test::buffer_line;
using cvmod_test::Report;
using cvmod_test::said;
// A reference cannot be bound anew, so "rep = Report{}" in the tests overwrites the fixture's own
// report: protocol, counters and the scripted answer all start afresh.
Report& rep = cvmod_test::report();

// Binary, so that line ends compare byte for byte. A file that is not there reads as an empty
// string, which lets a check ask for either of two names without testing first which one exists.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// The stream is a temporary: it is flushed and closed at the end of the statement, so the module
// finds a complete, unlocked file. An existing file is cut to the new text.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
// Splits at LF and drops one CR before it. The line end of the last line adds no empty entry, so
// "NETZ 1\r\n" gives one line and the size counts a marker line exactly.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

// Status starts at 77, a value no test expects, so a mode that forgot to set it could not pass for
// 0. The modes used here are 0 survey, 1 convert, 3 commit and 4 roll back.
int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_SEWER(mode, status);
    return status;
}

class CvSewer : public cvmod_test::ModuleTest<cv_sewer::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // State an earlier test left goes first, then the heap is emptied and only then
        // initialised; the module needs it ready before the first mode is run.
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        velk::ptv::reset();
    }
    void TearDown() override {
        ModuleTest::TearDown();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }
};

TEST(CvSewerEdits, ManholeLines) {
    const std::pair<const char*, const char*> cases[] = {
        {"SCHACHT S1, TYP=2, SSO=1.20, SL=0", "SCHACHT S1, STYP=2, SFUN=1.20, SLAE=-1"},
        {"  SL = 0.00 , SWAND=120", "  SLAE=-1,SWAND=120"},
        {"  SL=1.5, SWAND=120", "  SL=1.5, SWAND=120"},
        {"  fund=3.5, bem='klein'", "  SFUN=3.5, BEM='KLEIN'"},            // upper case, quotes included
        {"  XTYPE=4", "  XSTYP=4"},                                        // the name from the characters found on
        {"  STYP=2, TYP=3", "  STYP=2, TYP=3"},                            // STYP there already
        {"  STYP=SLX, SWAND=0", "  STYP=SLX, SWAND=0"},                    // names only: a value is no parameter
        {"  BEM='TYP=1', SL=0", "  BEM='TYP=1', SLAE=-1"},                 // nor a quoted text
        {"  STYP=2, SFUN=1.20, SLAE=-1", "  STYP=2, SFUN=1.20, SLAE=-1"},  // converted before
        {"  SSO=1, FUND=2", "  SFUN=1, SFUN=2"},
    };
    // The input line is the failure message, as all cases share this one check. A zero SL becomes
    // SLAE=-1 together with the blanks up to its comma, while SL=1.5 stays.
    for (const auto& [in, want] : cases) EXPECT_EQ(cv_sewer::edit_manhole_line(in), want) << in;
}

TEST(CvSewerEdits, ExportedEditsKeepToTheirField) {
    char line[40] = "  TYP=2, SL = 0 , A=1";
    int16_t len = static_cast<int16_t>(std::strlen(line));
    EXPECT_EQ(CVW_RENAMEPAR("TYP", 3, "STYP", 4, line, sizeof line, len), 1);
    EXPECT_EQ(std::string(line, static_cast<size_t>(len)), "  STYP=2, SL = 0 , A=1");
    // Position 11 counts from one and is the S of SL only after the rename above made the line one
    // character longer; before it, SL began at 10. The blank in front of the field stays.
    EXPECT_EQ(CVW_SLPAR(int16_t{11}, line, sizeof line, len), 1);
    EXPECT_EQ(std::string(line, static_cast<size_t>(len)), "  STYP=2, SLAE=-1,A=1");
    char small[8] = {'T', 'Y', 'P', '=', '1'};
    int16_t slen = 5;
    // Five characters less TYP plus LONGNAME make 5 - 3 + 8 = 10, more than the 8 the buffer
    // holds, so the edit is refused whole instead of being cut off.
    EXPECT_EQ(CVW_RENAMEPAR("TYP", 3, "LONGNAME", 8, small, sizeof small, slen), 0);  // would not fit
    EXPECT_EQ(std::string(small, 5), "TYP=1");
}

// Memory refused at each step of the exported line edits: the edit is not
// done and the line stays as it was; no failure leaves the routine.
TEST(CvSewerEdits, RefusedMemoryLeavesTheLineAsItWas) {
    // Round k refuses the k-th allocation. The first round in which nothing was refused ends the
    // loop, so the undisturbed run is checked too; the bound of 100 stops a walk that would not
    // end.
    bool refused = true;
    for (int64_t k = 1; refused && k < 100; ++k) {
        SCOPED_TRACE(k);
        char line[40] = "  STYP=2, SL = 0 , A=1";
        int16_t len = static_cast<int16_t>(std::strlen(line));
        const int32_t caught = velk::guard_reports();
        plat::alloc_fail_arm(k, true);
        const int16_t sl = CVW_SLPAR(int16_t{11}, line, sizeof line, len);
        const int16_t renamed = CVW_RENAMEPAR("STYP", 4, "XTYP", 4, line, sizeof line, len);
        refused = plat::alloc_fail_fired();
        // Disarmed before the checks, so that their own work runs without the armed failure.
        plat::alloc_fail_disarm();
        EXPECT_EQ(velk::guard_reports(), caught);
        EXPECT_TRUE(sl == 0 || sl == 1);
        EXPECT_TRUE(renamed == 0 || renamed == 1);
        const std::string got(line, static_cast<size_t>(len));
        // The expected line is built from the two results, as either edit may fail alone. With sl
        // 1 and renamed 0 it is "  STYP=2, SLAE=-1,A=1"; with renamed 1 the four characters at
        // index 2 become XTYP. Both names have four characters, so nothing behind them moves.
        EXPECT_EQ(got, std::string(sl == 1 ? "  STYP=2, SLAE=-1,A=1" : "  STYP=2, SL = 0 , A=1")
                           .replace(2, renamed == 1 ? 4 : 0, renamed == 1 ? "XTYP" : ""));
    }
}

// Of the two BAUWERK lines only the one with TYP=5 is edited, the one with TYP=4 is not. HALTUNG
// keeps its TYP and SL, and the line after the first SCHACHT belongs to that manhole.
constexpr const char* kNetwork =
    "PROJEKT P1\r\n"
    "NETZ 12\r\n"
    "SCHACHT S1, TYP=2, SSO=1.20, SL=0\r\n"
    "  SL = 0.00 , SWAND=120\r\n"
    "* kommentar mit typ=1\r\n"
    "HALTUNG H1, TYP=3, SL=0\r\n"
    "BAUWERK B1, TYP=4\r\n"
    "SCHACHT S2, SL=1.5\r\n"
    "BAUWERK B2, TYP=5\r\n";

TEST_F(CvSewer, ConvertsManholeLinesAndAppendsTheMarker) {
    put(file("KAN01200.VLK"), kNetwork);
    put(file("KAN01300.VLK"), "SCHACHT A\r\n* Umgeformt nach VELKOR-Version  7.515   am 01.01.99 um 10:00\r\n");
    put(file("KANXYZ00.VLK"), kNetwork);  // no number: never taken
    put(file("KAN01400.VLK"), "NETZ 14\r\n");
    put(file("KAN-0100.VLK"), "NETZ -1\r\n");  // "-01" reads as a number too
    put(file("KAN-A100.VLK"), "NETZ A\r\n");
    // Two units for each file taken: KAN01200, KAN01400 and KAN-0100 make 6. KAN01300 already ends
    // with the marker, and the other two names hold no number.
    EXPECT_EQ(run(0), 6);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(rep.progress, 3);
    EXPECT_TRUE(said(rep.protocol, "Forme KAN-Dateien um ..."));
    EXPECT_TRUE(said(rep.protocol, "3 KAN-Datei(en) umgeformt"));
    const std::vector<std::string> got = lines_of(slurp(file("KAN01200.NEU")));
    // The nine lines of the network and the marker appended behind them.
    ASSERT_EQ(got.size(), 10u);
    const std::vector<std::string> want = {
        "PROJEKT P1",
        "NETZ 12",
        "SCHACHT S1, STYP=2, SFUN=1.20, SLAE=-1",
        "  SLAE=-1,SWAND=120",
        "* KOMMENTAR MIT STYP=1",  // a comment inside a manhole record is a manhole line
        "HALTUNG H1, TYP=3, SL=0",
        "BAUWERK B1, TYP=4",
        "SCHACHT S2, SL=1.5",
        "BAUWERK B2, STYP=5"};
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 9), want);
    // The date and time differ from run to run, so only the length and the fixed head are
    // compared: 44 characters, 8 for the date, 4 for " um " and 5 for the time make 61.
    EXPECT_EQ(got[9].size(), 61u);
    EXPECT_EQ(got[9].substr(0, 44), "* Umgeformt nach VELKOR-Version  7.515   am ");
    EXPECT_FALSE(fs::exists(file("KAN01300.NEU")));
    EXPECT_FALSE(fs::exists(file("KANXYZ00.NEU")));

    run(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"KAN-0100.VLK", "KAN-A100.VLK", "KAN01200.VLK", "KAN01300.VLK",
                                                 "KAN01400.VLK", "KANXYZ00.VLK"}));
    EXPECT_EQ(lines_of(slurp(file("KAN-0100.VLK"))).size(), 2u);  // with its marker
    EXPECT_EQ(lines_of(slurp(file("KAN01200.VLK")))[2], "SCHACHT S1, STYP=2, SFUN=1.20, SLAE=-1");
    // Converted now: the marker is its last line.
    rep = Report{};
    EXPECT_EQ(run(0), 0);
}

TEST_F(CvSewer, AMarkerInTheMiddleIsReplacedInPlace) {
    put(file("KAN00100.VLK"),
        "SCHACHT S1, TYP=2\r\n* Umgeformt nach VELKOR-Version  7.510   am 01.01.98 um 09:00\r\n  SL=0\r\nNETZ 1\r\n");
    // A marker counts as done only when it is the last line; here NETZ 1 follows it, so the file
    // is taken.
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    run(3);
    const std::string once = slurp(file("KAN00100.VLK"));
    const std::vector<std::string> l = lines_of(once);
    // Still four lines: the new marker took the place of the old one and none was appended.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], "SCHACHT S1, STYP=2");
    EXPECT_EQ(l[1].substr(0, 41), "* Umgeformt nach VELKOR-Version  7.515   ");
    EXPECT_EQ(l[2], "  SL=0");  // the marker ended the manhole record
    EXPECT_EQ(l[3], "NETZ 1");
    // Not marked at its end: converted again, without a change but the time.
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    run(3);
    const std::vector<std::string> twice = lines_of(slurp(file("KAN00100.VLK")));
    EXPECT_EQ(twice[0], l[0]);
    EXPECT_EQ(twice[2], l[2]);
    EXPECT_EQ(twice[3], l[3]);
}

TEST_F(CvSewer, AFileThatCannotBeOpenedEndsTheModule) {
    put(file("KAN00100.VLK"), "NETZ 1\r\n");
    put(file("KAN00200.VLK"), "NETZ 2\r\n");
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    spec.share = plat::Share::kNone;
    // Held open without sharing, the file cannot be opened by the module, which reports -32 for
    // it.
    const int32_t h = plat::file_open(file("KAN00200.VLK").string(), spec);
    ASSERT_GT(h, 0);
    ASSERT_EQ(run(0), 4);
    // Unlike a file that fails while it is converted, which gives 1, one that cannot be opened
    // stops the run with -4. The commit may still follow.
    EXPECT_EQ(run(1), -4);
    // Released before the commit and before the file is read back below.
    plat::file_close(h);
    EXPECT_TRUE(said(rep.protocol, "Fehler: Kann alte Datei KAN00200.VLK nicht öffnen(-32) - Abbruch!"));
    EXPECT_EQ(rep.errors, 1);
    EXPECT_TRUE(fs::exists(file("KAN00100.NEU")));
    run(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"KAN00100.VLK", "KAN00200.VLK"}));
    EXPECT_EQ(slurp(file("KAN00200.VLK")), "NETZ 2\r\n");
}

TEST_F(CvSewer, FailedFilesAndStaleNewFiles) {
    put(file("KAN00100.VLK"), "NETZ 1\r\n" + std::string(1025, 'X') + "\r\n");  // beyond the read limit
    put(file("KAN00200.VLK"), "NETZ 2\r\n");
    put(file("KAN00200.NEU"), "stale");  // left by an interrupted run
    put(file("KAN00300.VLK"), "NETZ 3\r\n* Umgeformt  7.515  \r\n");
    put(file("KAN00300.NEU"), "stale");  // beside a file this run does not reach
    // Two files at two units each; KAN00300 counts as converted, as its last line is a marker even
    // in this short form.
    ASSERT_EQ(run(0), 4);
    EXPECT_EQ(run(1), 1);
    EXPECT_TRUE(said(rep.protocol, "KAN-Datei KAN00100.VLK kann nicht umgeformt werden!"));
    EXPECT_TRUE(said(rep.protocol, "1 von 2 KAN-Dateien umgeformt"));
    EXPECT_EQ(rep.warnings, 1);
    EXPECT_EQ(rep.errors, 1);
    // After the convert only the good file has a new one: the failed file's is deleted, and so is
    // the stale one beside KAN00300, which the commit must not mistake for a result.
    EXPECT_EQ(names(), (std::vector<std::string>{"KAN00100.VLK", "KAN00200.NEU", "KAN00200.VLK", "KAN00300.VLK"}));
    run(3);
    EXPECT_EQ(lines_of(slurp(file("KAN00200.VLK")))[0], "NETZ 2");
    EXPECT_EQ(slurp(file("KAN00300.VLK")), "NETZ 3\r\n* Umgeformt  7.515  \r\n");

    // Every write failing: the file fails, its new file goes at once.
    put(file("KAN00500.VLK"), "NETZ 5\r\n");
    rep = Report{};
    ASSERT_EQ(run(0), 4);
    // The survey counted this file too. Its absence does not end the convert with -4, so the
    // status below speaks for KAN00500 alone.
    fs::remove(file("KAN00100.VLK"));
    // The pattern confines the faults to new files; the old ones can still be read.
    plat::io_fail_arm(1, plat::IoFault::kFail, "*.NEU");
    EXPECT_EQ(run(1), 1);
    plat::io_fail_disarm();
    EXPECT_TRUE(said(rep.protocol, "Fehler: Kann neue Datei KAN00500.NEU nicht schreiben"));
    EXPECT_FALSE(fs::exists(file("KAN00500.NEU")));
}

TEST_F(CvSewer, UserStopAndRollBack) {
    put(file("KAN00100.VLK"), "NETZ 1\r\nSCHACHT A, TYP=1\r\n");
    put(file("KAN00200.VLK"), "NETZ 2\r\n");
    ASSERT_EQ(run(0), 4);
    rep.answer = -1;
    rep.answer_after = 2;  // the first file, its first line
    EXPECT_EQ(run(1), -1);
    EXPECT_TRUE(fs::exists(file("KAN00100.NEU")));  // half written, until the roll-back
    // Also takes back the scripted stop, and leaves the protocol empty so that the last check sees
    // what the roll-back alone reports: nothing.
    rep = Report{};
    run(4);
    EXPECT_EQ(names(), (std::vector<std::string>{"KAN00100.VLK", "KAN00200.VLK"}));
    EXPECT_EQ(slurp(file("KAN00100.VLK")), "NETZ 1\r\nSCHACHT A, TYP=1\r\n");
    EXPECT_TRUE(rep.protocol.empty());
}

// Whichever file operation of the commit fails, the network is never lost:
// its name holds the old file or the new one, a failure is counted, and a
// second commit finishes the work.
TEST_F(CvSewer, AFailingCommitNeverLosesTheNetwork) {
    const std::string old_text = "NETZ 1\r\nSCHACHT A, TYP=1\r\n";
    // Three steps for each round of the walk: lay out a converted but uncommitted project, commit
    // it, then judge what is on disk.
    EXPECT_GE(plat_test::failure_walk({[&] {
                                           // The round before left a converted file, which the
                                           // survey would not take again.
                                           for (const std::string& n : names()) fs::remove(file(n));
                                           put(file("KAN00100.VLK"), old_text);
                                           ASSERT_EQ(run(0), 2);
                                           ASSERT_EQ(run(1), 0);
                                           // From here on the error count belongs to the commit
                                           // alone.
                                           rep = Report{};
                                       },
                                       [&] {
                                           run(3);
                                           return int64_t{0};
                                       },
                                       [&](bool failed, int64_t) {
                                           // A new file still there means the commit did not
                                           // finish. The old text must then be under its own name
                                           // or under VL$, where it is set aside during the
                                           // exchange, and at least one error must have been
                                           // counted.
                                           if (fs::exists(file("KAN00100.NEU"))) {
                                               EXPECT_TRUE(failed);
                                               EXPECT_TRUE(slurp(file("KAN00100.VLK")) == old_text ||
                                                           slurp(file("KAN00100.VL$")) == old_text);
                                               EXPECT_GE(rep.errors, 1);
                                           }
                                           // Run in every round: after a failure it completes the
                                           // exchange, after a success it must change nothing.
                                           // Either way one converted file remains, without a new
                                           // or set-aside one.
                                           run(3);
                                           EXPECT_EQ(names(), (std::vector<std::string>{"KAN00100.VLK"}));
                                           EXPECT_EQ(lines_of(slurp(file("KAN00100.VLK")))[1], "SCHACHT A, STYP=1");
                                       }}),
              2);
}

}  // namespace
