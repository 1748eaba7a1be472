// The file index module on file information databases built here: group
// entries counted, moved to their alignments or dropped, and the database
// put back by the roll-back.
#include "cv_index/cv_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block/heap.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "cvmod_report_fixture.h"
#include "iofail_walk.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "test_dir.h"
#include "velk/ptv.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

using cvmod_test::buffer_line;
using cvmod_test::Report;
using cvmod_test::said;
Report& rep = cvmod_test::report();

Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_INDEX(mode, status);
    return status;
}

// The information record of an alignment number, or empty.
Bytes alignment(int16_t number) {
    Bytes r(dindex::kRecordSize);
    if (INFORD(int16_t{2}, "", 0, number, r.data()) != 0) return {};
    return r;
}
std::string description(const Bytes& r) { return r.size() < 54 ? "" : std::string(r.begin() + 14, r.begin() + 54); }
int16_t flag_word(const Bytes& r) {
    int16_t f = 0;
    std::memcpy(&f, r.data() + 12, 2);
    return f;
}

class CvIndex : public cvmod_test::ModuleTest<cv_index::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        filesys::reset_state();
        block::heap_reset();
        _HEAP_INI();
        screen::registry_reset();
        dindex::reset();
        velk::ptv::reset();
        cv_index::reset_state();
    }
    void TearDown() override {
        ModuleTest::TearDown();
        dindex::reset();
        rt::reset_io();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }

    // A database with the given alignment entries, each described by its
    // number, closed again.
    void make_index(std::initializer_list<int16_t> numbers) {
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        for (int16_t n : numbers) {
            const std::string d = "Achse " + std::to_string(n);
            ASSERT_EQ(IAXWR(int16_t{4}, n, d.c_str(), static_cast<int32_t>(d.size())), 0);
        }
        INFOZU(int16_t{1});
        dindex::reset();
    }

    // The survey left the database whole and neither its copy nor the
    // aside file beside it.
    void expect_index_without_backups() {
        EXPECT_FALSE(fs::exists(file("DATINFO7.CPY")));
        EXPECT_FALSE(fs::exists(file("DATINFO7.RBK")));
        dindex::reset();
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        EXPECT_EQ(description(alignment(3)).substr(0, 7), "Achse 3");
        INFOZU(int16_t{1});
    }
};

TEST_F(CvIndex, GroupEntriesBecomeAlignmentsUnlessTheAlignmentExists) {
    make_index({1003, 1007, 7});
    const Bytes untouched = slurp(file("DATINFO7.DIS"));
    ASSERT_EQ(run(0), 2);
    // The backup holds the file as it was before the database opened it.
    EXPECT_EQ(slurp(file("DATINFO7.CPY")), untouched);
    ASSERT_EQ(run(1), 0) << ::testing::PrintToString(rep.protocol);
    EXPECT_EQ(slurp(file("DATINFO7.CPY")), untouched);

    const Bytes three = alignment(3);
    ASSERT_FALSE(three.empty());
    EXPECT_EQ(flag_word(three), 8);
    EXPECT_EQ(description(three).substr(0, 10), "Achse 1003");
    EXPECT_EQ(description(alignment(7)).substr(0, 7), "Achse 7");
    EXPECT_TRUE(alignment(1003).empty());
    EXPECT_TRUE(alignment(1007).empty());

    const std::vector<std::string> want = {
        "Gruppeneintrag 1003 in Achseintrag 3 konvertiert",
        "Warnung: Gruppeneintrag 1007: Achseintrag 7 existiert bereits, keine Konvertierung"};
    EXPECT_EQ(rep.protocol, want);
    EXPECT_EQ(rep.window, want);
    EXPECT_EQ(rep.warnings, 1);
    EXPECT_EQ(rep.errors, 0);

    run(3);
    EXPECT_FALSE(fs::exists(file("DATINFO7.CPY")));
    // What was written reached the file.
    dindex::reset();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    EXPECT_FALSE(alignment(3).empty());
    EXPECT_TRUE(alignment(1003).empty());
    EXPECT_TRUE(alignment(1007).empty());
    INFOZU(int16_t{1});
}

// The converter hands every module one status cell; this module's commit,
// roll-back and modes it does not know leave it as they found it.
TEST_F(CvIndex, CommitRollBackAndUnknownModesLeaveTheStatus) {
    for (const int16_t closing : {int16_t{3}, int16_t{4}}) {
        make_index({1003, 7});
        ASSERT_EQ(run(0), 1);
        ASSERT_EQ(run(1), 0);
        EXPECT_EQ(run(closing), 77) << closing;
        EXPECT_FALSE(fs::exists(file("DATINFO7.CPY"))) << closing;
        dindex::reset();
        cv_index::reset_state();
        for (const char* n : {"DATINFO7.DIS", "DATINFO7.CPY"}) fs::remove(file(n));
    }
    for (const int16_t other : {int16_t{2}, int16_t{5}, int16_t{-1}}) EXPECT_EQ(run(other), 77) << other;
}

TEST_F(CvIndex, AnIndexWithoutGroupEntriesHasNoWork) {
    make_index({3, 999});
    const Bytes before = slurp(file("DATINFO7.DIS"));
    EXPECT_EQ(run(0), 0);
    EXPECT_TRUE(rep.protocol.empty());
    // The survey changed nothing and left nothing.
    EXPECT_EQ(slurp(file("DATINFO7.DIS")), before);
    EXPECT_FALSE(fs::exists(file("DATINFO7.CPY")));
}

// A survey with nothing to do that cannot put the untouched bytes back
// leaves the database as it opened it and no backup: the run would
// otherwise register the backup in the index as a file of the project.
TEST_F(CvIndex, ASurveyWithoutWorkLeavesNoBackupWhateverFails) {
    EXPECT_GE(plat_test::failure_walk({[&] {
                                           dindex::reset();
                                           for (const char* n : {"DATINFO7.DIS", "DATINFO7.CPY", "DATINFO7.RBK"})
                                               fs::remove(file(n));
                                           make_index({3});
                                           rep = Report{};
                                       },
                                       [&] { return int64_t{run(0)}; },
                                       [&](bool, int64_t status) {
                                           EXPECT_EQ(status, 0);
                                           expect_index_without_backups();
                                       }}),
              2);
}

// A run that ended between the two moves of putting the copy back left
// the database under the aside name: the survey finishes the move instead
// of opening a database made anew from the folder.
TEST_F(CvIndex, ASurveyFinishesACopyPutBackHalfWay) {
    make_index({3});
    fs::copy_file(file("DATINFO7.DIS"), file("DATINFO7.CPY"));
    fs::rename(file("DATINFO7.DIS"), file("DATINFO7.RBK"));
    EXPECT_EQ(run(0), 0);
    expect_index_without_backups();
}

TEST_F(CvIndex, RollBackPutsTheCopyBack) {
    make_index({1003, 1007, 7});
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    const Bytes copy = slurp(file("DATINFO7.CPY"));
    run(4);
    EXPECT_EQ(slurp(file("DATINFO7.DIS")), copy);
    EXPECT_FALSE(fs::exists(file("DATINFO7.CPY")));
    EXPECT_FALSE(fs::exists(file("DATINFO7.RBK")));
    dindex::reset();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    EXPECT_FALSE(alignment(1003).empty());
    EXPECT_FALSE(alignment(1007).empty());
    EXPECT_TRUE(alignment(3).empty());
    INFOZU(int16_t{1});
}

// A roll-back that cannot move the converted database aside names both
// files in the module's own text, counts an error and changes nothing.
TEST_F(CvIndex, ARollBackThatCannotReplaceTheDatabaseSaysSo) {
    make_index({1003, 7});
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    const Bytes copy = slurp(file("DATINFO7.CPY"));
    // An aside name taken by a folder that cannot be deleted.
    fs::create_directories(file("DATINFO7.RBK") / "x");
    rep = Report{};
    EXPECT_EQ(run(4), 77);  // left as it was: the converter does not read it
    EXPECT_TRUE(said(rep.protocol, "Kann Datei DATINFO7.DIS nicht aus DATINFO7.CPY wiederherstellen"));
    EXPECT_EQ(rep.errors, 1);
    EXPECT_EQ(rep.warnings, 0);
    EXPECT_TRUE(fs::exists(file("DATINFO7.DIS")));
    EXPECT_EQ(slurp(file("DATINFO7.CPY")), copy);
    // Once the name is free the repeated roll-back puts the copy back.
    fs::remove_all(file("DATINFO7.RBK"));
    run(4);
    EXPECT_EQ(slurp(file("DATINFO7.DIS")), copy);
    EXPECT_FALSE(fs::exists(file("DATINFO7.CPY")));
}

// Whichever file operation of the roll-back fails, the project keeps a
// complete database (the converted one with the copy kept, or the copy).
TEST_F(CvIndex, AFailingRollBackNeverLosesTheDatabase) {
    Bytes copy;
    EXPECT_GE(plat_test::failure_walk({[&] {
                                           dindex::reset();
                                           for (const char* n : {"DATINFO7.DIS", "DATINFO7.CPY", "DATINFO7.RBK"})
                                               fs::remove(file(n));
                                           make_index({1003, 7});
                                           ASSERT_EQ(run(0), 1);
                                           ASSERT_EQ(run(1), 0);
                                           copy = slurp(file("DATINFO7.CPY"));
                                           rep = Report{};
                                       },
                                       [&] {
                                           run(4);
                                           return int64_t{0};
                                       },
                                       [&](bool failed, int64_t) {
                                           ASSERT_TRUE(fs::exists(file("DATINFO7.DIS")));
                                           if (fs::exists(file("DATINFO7.CPY"))) {
                                               EXPECT_TRUE(failed);
                                               EXPECT_EQ(slurp(file("DATINFO7.CPY")), copy);
                                               EXPECT_GE(rep.errors, 1);
                                           } else {
                                               EXPECT_EQ(slurp(file("DATINFO7.DIS")), copy);
                                           }
                                       }}),
              2);
}

}  // namespace
