// The project file module on 7.0 project files built here: survey, convert,
// commit and roll-back, with the converter's services recorded.
#include "cv_setup/cv_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cvmod_report_fixture.h"
#include "iofail_walk.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/ptv.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

using cvmod_test::buffer_line;
using cvmod_test::Report;
using cvmod_test::said;
// A reference to the shared recorder, not a copy: tests read its counts and texts here, and
// setting rep.answer steers what the module's progress question gets back.
Report& rep = cvmod_test::report();

// A missing file reads as empty, because the stream simply fails to open. Comparing contents
// before and after a call therefore also works where there is no project file.
Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads through the CNF routines rather than from raw bytes. A missing record and a failed read
// both come back empty, so a size check is also a check that the record exists. The buffer exceeds
// the longest record used here, 76 bytes.
Bytes record(int16_t number) {
    uint8_t buf[200] = {};
    const int16_t n = CNFLES(int16_t{2}, number, buf, int16_t{sizeof buf});
    return n > 0 ? Bytes(buf, buf + n) : Bytes{};
}

// 77 is a status no routine of the module sets, so an unset status would show. For a 7.5 file the
// survey returns without touching it, so the 0 expected there has to come from cvmod::run.
int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_SETUP(mode, status);
    return status;
}

constexpr const char* kCoordWarning = "Warnung: Projektkoordinaten nicht gefunden, erzeuge neue!";

class CvSetup : public cvmod_test::ModuleTest<cv_setup::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // The module keeps its survey result in a global. Without these resets, a failed backup in
        // one test would make the roll-back of the next return at once.
        CNF_RESET();
        velk::ptv::reset();
        cv_setup::reset_state();
    }
    void TearDown() override {
        ModuleTest::TearDown();
        CNF_RESET();
    }

    // A 7.0 project file: version record 700 and the project text and
    // attributes, without project coordinates unless asked.
    void make_project(int16_t version = 700, bool with_coords = false, bool with_version = true) {
        // Creates the file through the CNF routines, so its layout is what the module reads. With
        // with_version false the survey finds a readable file but no record 1.
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        if (with_version) {
            uint8_t v[16] = {};
            // Copied in the machine's own byte order, just as the survey copies it out again.
            std::memcpy(v, &version, 2);
            std::memcpy(v + 8, "7.0", 3);
            ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{1}, v, int16_t{16}), 0);
        }
        uint8_t text[76];
        std::memset(text, 'T', sizeof text);
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20010}, text, int16_t{76}), 0);
        const uint8_t attrs[6] = {1, 2, 3, 4, 5, 0};
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20050}, attrs, int16_t{6}), 0);
        if (with_coords) {
            const double box[4] = {10, 20, 30, 40};
            uint8_t c[34] = {};
            std::memcpy(c, box, sizeof box);
            ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20020}, c, int16_t{34}), 0);
        }
        // Tests start from the file on disk; one that needs the file held open has to open it
        // itself.
        CNF_RESET();
    }
};

TEST_F(CvSetup, ConvertsA70ProjectFileAndCreatesMissingCoordinates) {
    make_project();
    const Bytes original = slurp(file("VELK7.PRD"));
    ASSERT_EQ(run(0), 1);
    EXPECT_EQ(slurp(file("VELK7.ALT")), original);
    EXPECT_EQ(slurp(file("VELK7.PRD")), original);  // the survey changes nothing

    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(rep.progress, 1);
    const Bytes v = record(1);
    // 0xEE, 0x02 is 750 with the low byte first (2 * 256 + 238), then 1 and two zeros as 16-bit
    // numbers, then the eight text bytes with a zero after "7.5".
    const uint8_t want[16] = {0xEE, 0x02, 1, 0, 0, 0, 0, 0, '7', '.', '5', 0, ' ', ' ', ' ', ' '};
    EXPECT_EQ(v, Bytes(want, want + 16));

    const Bytes c = record(20020);
    // Four doubles take 32 bytes; the last two bytes of the record stay zero.
    ASSERT_EQ(c.size(), 34u);
    double box[4];
    std::memcpy(box, c.data(), sizeof box);
    EXPECT_EQ(box[0], 0.0);
    EXPECT_EQ(box[1], 0.0);
    EXPECT_EQ(box[2], 100.0);
    EXPECT_EQ(box[3], 100.0);
    EXPECT_EQ(c[32], 0);
    EXPECT_EQ(c[33], 0);
    // Only the coordinates were missing, so exactly one of the three completed records warns.
    EXPECT_EQ(rep.warnings, 1);
    EXPECT_TRUE(said(rep.protocol, kCoordWarning));
    EXPECT_TRUE(said(rep.window, kCoordWarning));
    EXPECT_TRUE(said(rep.protocol, "Projektdatei vollständig konvertiert."));
    // Records that were there keep their contents.
    EXPECT_EQ(record(20010), Bytes(76, 'T'));
    EXPECT_EQ(record(20050), (Bytes{1, 2, 3, 4, 5, 0}));

    run(3);
    EXPECT_FALSE(fs::exists(file("VELK7.ALT")));
    EXPECT_EQ(rep.errors, 0);
}

TEST_F(CvSetup, SurveyJudgesTheVersionRecord) {
    struct Case {
        const char* what;
        bool with_file, with_version;
        int16_t version;
        int16_t work;
        bool backup;
    };
    // Work is 1 even without a project file: the read fails, the survey still asks for a convert,
    // and that convert reports the failure. No backup is made there because the survey returns
    // before the copy. A file without a version record counts as old and is backed up.
    const Case cases[] = {
        {"7.5 file", true, true, 750, 0, false},
        {"7.0 file", true, true, 700, 1, true},
        {"no version record", true, false, 0, 1, true},
        {"no project file", false, false, 0, 1, false},
    };
    // No state reset is needed between cases, since each survey starts by clearing what the last
    // one learnt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file("VELK7.PRD"));
        fs::remove(file("VELK7.ALT"));
        if (c.with_file) make_project(c.version, true, c.with_version);
        const Bytes before = slurp(file("VELK7.PRD"));
        EXPECT_EQ(run(0), c.work);
        EXPECT_EQ(fs::exists(file("VELK7.ALT")), c.backup);
        EXPECT_EQ(slurp(file("VELK7.PRD")), before);
    }
}

// The program holds the project file open for writing while it converts:
// the backup is made all the same and the file is left open as it was.
TEST_F(CvSetup, SurveyBacksUpAProjectFileTheProgramHoldsOpen) {
    make_project();
    const Bytes original = slurp(file("VELK7.PRD"));
    // Opens with the same code, 18, that the module uses to close and reopen the file around the
    // copy; 2 + 4 below is the code it uses to ask whether the file is held.
    ASSERT_GT(CNFAUF(int16_t{2 + 16}), 0);
    ASSERT_EQ(run(0), 1);
    EXPECT_EQ(slurp(file("VELK7.ALT")), original);
    EXPECT_GT(CNFAUF(int16_t{2 + 4}), 0);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(record(1).size(), 16u);
}

TEST_F(CvSetup, WithoutVersionRecordAllRecordsAreCompleted) {
    // An empty project file: reading record 1 finds nothing, which is not an error. The convert
    // writes the version record without a warning, so the three warnings come from text,
    // coordinates and attributes.
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    CNF_RESET();
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(record(1).size(), 16u);
    EXPECT_EQ(record(20010), Bytes(76, ' '));
    // The default attributes hold the 16-bit number 1 in bytes 4 and 5.
    EXPECT_EQ(record(20050), (Bytes{0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(rep.warnings, 3);
    EXPECT_TRUE(said(rep.protocol, "Warnung: Projekttext nicht gefunden, erzeuge neu!"));
    EXPECT_TRUE(said(rep.protocol, "Warnung: Projektattribute nicht gefunden, erzeuge neue!"));
}

TEST_F(CvSetup, AnUnreadableProjectFileFailsTheConvert) {
    ASSERT_EQ(run(0), 1);
    EXPECT_EQ(run(1), -2);
    EXPECT_TRUE(said(rep.protocol, "Fehler: Kann alte Datei VELK7.PRD nicht öffnen!"));
    EXPECT_TRUE(said(rep.window, "Fehler: Kann alte Datei VELK7.PRD nicht öffnen!"));
    // The convert gives up before it asks for progress, so no step is counted.
    EXPECT_EQ(rep.progress, 0);
    run(4);
    EXPECT_FALSE(fs::exists(file("VELK7.PRD")));
}

TEST_F(CvSetup, AUserAbortLeavesTheFileUnchanged) {
    make_project();
    const Bytes original = slurp(file("VELK7.PRD"));
    ASSERT_EQ(run(0), 1);
    // The progress question comes before the first write, which is why an abort there finds the
    // file still unchanged. The roll-back then still moves the backup over it, so VELK7.ALT is
    // gone afterwards.
    rep.answer = -1;
    EXPECT_EQ(run(1), -1);
    EXPECT_EQ(slurp(file("VELK7.PRD")), original);
    run(4);
    EXPECT_EQ(slurp(file("VELK7.PRD")), original);
    EXPECT_FALSE(fs::exists(file("VELK7.ALT")));
}

TEST_F(CvSetup, RollBackRestoresTheProjectFileFromTheBackup) {
    make_project();
    const Bytes original = slurp(file("VELK7.PRD"));
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    // The file is held open as the system does between calls.
    ASSERT_GT(CNFAUF(int16_t{2 + 16}), 0);
    // Makes sure the convert really changed the file; otherwise the comparison after the roll-back
    // would prove nothing.
    ASSERT_NE(slurp(file("VELK7.PRD")), original);
    run(4);
    EXPECT_EQ(slurp(file("VELK7.PRD")), original);
    EXPECT_FALSE(fs::exists(file("VELK7.ALT")));
    EXPECT_FALSE(fs::exists(file("VELK7.RBK")));
    EXPECT_EQ(rep.errors, 0);
}

// Whichever file operation of the roll-back fails, the project keeps a
// complete file (the converted one, with the backup kept, or the old one)
// and a failure is reported.
TEST_F(CvSetup, AFailingRollBackNeverLosesTheProjectFile) {
    Bytes original, converted;
    // Both renames are reached.
    EXPECT_GE(plat_test::failure_walk({
                  [&] {
                      CNF_RESET();
                      // VELK7.RBK goes too, as a round whose last delete failed leaves the
                      // converted file under that name.
                      for (const char* n : {"VELK7.PRD", "VELK7.ALT", "VELK7.RBK"}) fs::remove(file(n));
                      make_project();
                      original = slurp(file("VELK7.PRD"));
                      ASSERT_EQ(run(0), 1);
                      ASSERT_EQ(run(1), 0);
                      converted = slurp(file("VELK7.PRD"));
                      // The convert in this preparation already warned about the missing
                      // coordinates; uncleared, that warning would be added to the sum checked
                      // below.
                      rep.errors = rep.warnings = 0;
                  },
                  [&] { return static_cast<int64_t>(run(4)); },
                  [&](bool failed, int64_t) {
                      const Bytes now = slurp(file("VELK7.PRD"));
                      // The converted file still under the project's name means the backup did not
                      // get there, so it must still exist for another try.
                      if (now == converted) {
                          EXPECT_TRUE(failed);
                          EXPECT_EQ(slurp(file("VELK7.ALT")), original);
                          EXPECT_EQ(rep.errors, 1);
                      } else {
                          EXPECT_EQ(now, original);
                          EXPECT_FALSE(fs::exists(file("VELK7.ALT")));
                          // The old file is back although an operation failed, so a single report,
                          // warning or error, is enough.
                          if (failed) {
                              EXPECT_EQ(rep.warnings + rep.errors, 1);  // the converted file stays aside
                          }
                      }
                  },
              }),
              2);
}

// A backup that cannot be made ends the project's run with the file as it
// was: the convert fails and the roll-back puts no partial copy back.
TEST_F(CvSetup, AFailingBackupLeavesTheProjectFileAlone) {
    Bytes original;
    // Faults are aimed at the backup's name alone, so the project file itself stays readable
    // throughout.
    EXPECT_GE(plat_test::failure_walk({[&] {
                                           CNF_RESET();
                                           for (const char* n : {"VELK7.PRD", "VELK7.ALT"}) fs::remove(file(n));
                                           make_project();
                                           original = slurp(file("VELK7.PRD"));
                                       },
                                       [&] {
                                           const int16_t work = run(0);
                                           const int16_t status = run(1);
                                           run(4);
                                           // Packs both answers into one number: survey 1 and
                                           // convert 0 give 10, survey 1 and convert -2 give 8.
                                           return static_cast<int64_t>(work * 10 + status);
                                       },
                                       [&](bool failed, int64_t result) {
                                           EXPECT_EQ(slurp(file("VELK7.PRD")), original);
                                           if (failed) {
                                               // The survey sets its status before it copies, so it
                                               // still answers 1 when the backup fails; the convert
                                               // then refuses with -2 before writing anything.
                                               EXPECT_EQ(result, 10 - 2);
                                               EXPECT_FALSE(fs::exists(file("VELK7.ALT")));
                                           }
                                       }},
                                      plat::IoFault::kFail, "*.ALT"),
              1);
}

}  // namespace
