// The site-plan module's run: survey, convert, commit and roll-back of the
// layers' old files, with the converter's services recorded.
#include <gtest/gtest.h>

#include "../../common/tests/no_handles.h"
#include "cv_site_fixture.h"
#include "platform/files.h"
#include "sitelib/objrecords.h"

namespace cv_site_test {
namespace {

using mkproj70::OldSiteFile;
using mkproj70::OldSiteRecord;

// Tree i stands at origin + (i, 2 * i), already absolute, and its remark holds two "@" for the
// text fix. Version 0 leaves the version record out, so the file then has just the trees.
OldSiteFile trees(int16_t layer, int16_t version, int count = 2) {
    OldSiteFile f;
    f.type = 4;
    f.layer = layer;
    if (version != 0) f.records.push_back({-1, 0, mkproj70::old_version(version), {}});
    for (int i = 1; i <= count; ++i)
        f.records.push_back({i, 0, mkproj70::old_tree(3, 4.0f, "a@b@c", kOriginX + i, kOriginY + 2 * i, 0), {}});
    return f;
}

// Follows the files through the whole run: the convert writes each new file as .M75 beside the old
// .MD7, which stays valid until the commit gives the new one its name.
TEST_F(CvSite, TreesOnTwoLayersAreWrittenBesideAndPutInPlaceAtTheCommit) {
    make_points(1);
    make(trees(3, 7000));
    make(trees(12, 7000));
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(run(1), 0);
    EXPECT_EQ(count(rep.protocol, "Konvertiere 2 Baumdateien ..."), 1);
    EXPECT_EQ(count(rep.window, "Konvertiere 2 Baumdateien ..."), 1);
    EXPECT_TRUE(cvmod_test::said(rep.protocol, "Lageplandaten vollständig konvertiert"));
    EXPECT_TRUE(fs::exists(file("LSD00403.M75")));
    EXPECT_TRUE(fs::exists(file("LSD00412.M75")));
    const Bytes old3 = slurp(file("LSD00403.MD7"));
    const Bytes new3 = slurp(file("LSD00403.M75"));
    EXPECT_EQ(run(3), 0);
    EXPECT_FALSE(fs::exists(file("LSD00403.M75")));
    EXPECT_FALSE(fs::exists(file("LSD00412.M75")));
    // The commit must not change the content: what stands under the old name is byte for byte what
    // the convert wrote.
    EXPECT_EQ(slurp(file("LSD00403.MD7")), new3);
    EXPECT_NE(new3, old3);
    const auto r = records_of("LSD00403.MD7");
    // Two trees and the version record.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(velk::get_i16(r.at(-1).data()), 7501);
    // Position and remark of the 7.5 tree record.
    ASSERT_GE(r.at(2).size(), 61u);
    EXPECT_DOUBLE_EQ(velk::get_f64(r.at(2).data() + 34), kOriginX + 2);
    EXPECT_DOUBLE_EQ(velk::get_f64(r.at(2).data() + 42), kOriginY + 4);
    // The remark starts at byte 54 and has grown from five to seven characters, hence the 61 bytes
    // asked for above.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.at(2).data()) + 54, 7), "a$Qb$Qc");
    EXPECT_EQ(rep.errors, 0);
    EXPECT_EQ(rep.warnings, 0);
}

// A tree file of an early 7.5 (version 7500) holds the new layout already:
// a remark longer than the 7.0 record's place is read and kept whole.
TEST_F(CvSite, AnEarlyNewTreeFileKeepsItsLongRemarks) {
    make_points(1);
    const std::string remark = "Eiche am Bach, 1912 gepflanzt";
    // Put together by hand, because the record has the new layout: 54 fixed bytes with the
    // position at 34 and 42, then the remark in its full length. The 29 characters here make a
    // record of 83 bytes. Bytes 50 to 53, the point number, stay 0.
    Bytes tree(54, 0);
    velk::put_le16(tree.data(), 3);
    velk::put_f32(tree.data() + 4, 4.0f);
    velk::put_f64(tree.data() + 34, kOriginX + 5.0);
    velk::put_f64(tree.data() + 42, kOriginY + 6.0);
    tree.insert(tree.end(), remark.begin(), remark.end());
    OldSiteFile f;
    f.type = 4;
    f.layer = 6;
    f.records.push_back({-1, 0, mkproj70::old_version(7500), {}});
    f.records.push_back({1, 0, tree, {}});
    make(f);
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(run(1), 0);
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(rep.errors, 0);
    const auto r = records_of("LSD00406.MD7");
    ASSERT_EQ(r.count(1), 1u);
    EXPECT_DOUBLE_EQ(velk::get_f64(r.at(1).data() + 34), kOriginX + 5.0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.at(1).data()) + 54, remark.size()), remark);
}

// A file with 7000, 7500 or no version at all is converted. 7501 is the finished form and is
// passed over without a warning; another number such as 7400 is passed over with one.
TEST_F(CvSite, TheVersionOfAnOldFileDecidesWhetherItIsConverted) {
    struct Case {
        int16_t version;  // 0: no version record
        bool converted;
        int warnings;
    };
    const Case cases[] = {{7000, true, 0}, {7500, true, 0}, {0, true, 0}, {7501, false, 0}, {7400, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        fresh();
        rep = cvmod_test::Report{};
        for (const auto& e : fs::directory_iterator(tmp_.path())) fs::remove(e.path());
        // The loop above has deleted the project file and the points along with the last case's
        // trees, so both are set up again for this version.
        write_project(true);
        make_points(1);
        make(trees(5, c.version, 1));
        const Bytes old = slurp(file("LSD00405.MD7"));
        run(0);
        run(1);
        // The commit returns 0 even if the convert has left nothing to put in place.
        EXPECT_EQ(run(3), 0);
        // A conversion shows in the bytes: at the least the version record has changed or been
        // added. Equal bytes mean that the file was passed over.
        EXPECT_EQ(slurp(file("LSD00405.MD7")) != old, c.converted);
        EXPECT_EQ(rep.warnings, c.warnings);
        EXPECT_EQ(count(rep.protocol, "hat die Versionsnummer 7400"), c.warnings);
        EXPECT_EQ(count(rep.protocol, "Konvertierung übersprungen."), c.warnings);
        if (c.version == 7501) {
            EXPECT_TRUE(rep.protocol.size() <= 2) << rep.protocol.size();
        }
    }
}

// The survey drops the read-only file from the list and reports it, so the convert speaks of one
// tree file. It returns 0, since nothing failed in its own work, but still calls the data
// incomplete.
TEST_F(CvSite, AReadOnlyOldFileIsReportedAndLeftAlone) {
    make_points(1);
    make(trees(3, 7000));
    make(trees(4, 7000));
    ASSERT_EQ(plat::file_set_attributes(file("LSD00403.MD7").string(), plat::kAttrReadOnly), 0);
    const Bytes old = slurp(file("LSD00403.MD7"));
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(count(rep.protocol, "Alte Datei LSD00403.MD7 hat Dateiattribut \"nur lesen\" oder ähnlich,"), 1);
    EXPECT_EQ(count(rep.protocol, "Konvertierung übersprungen."), 1);
    EXPECT_EQ(run(1), 0);
    EXPECT_TRUE(cvmod_test::said(rep.protocol, "Konvertiere 1 Baumdateien ..."));
    EXPECT_TRUE(cvmod_test::said(rep.protocol, "Lageplandaten unvollständig konvertiert"));
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(slurp(file("LSD00403.MD7")), old);
    EXPECT_EQ(rep.errors, 1);
    (void)plat::file_set_attributes(file("LSD00403.MD7").string(), plat::kAttrNormal);
}

// The table is made by the library itself and so has the new form from the start. No work, no
// message, no error: the protocol is checked right after the survey, before the convert can add
// lines of its own.
TEST_F(CvSite, ATriangleTableInTheNewFormIsSkippedSilently) {
    const std::string name = "LSD00905.MD7";
    const int16_t h = LDR_DRE_NEU(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()), int16_t{1});
    ASSERT_GT(h, 0);
    LDR_DRE_ZU(int16_t{0}, h);
    tbx::tbx_reset();
    const Bytes old = slurp(file(name));
    EXPECT_EQ(run(0), 0);
    EXPECT_TRUE(rep.protocol.empty());
    run(1);
    run(3);
    EXPECT_EQ(slurp(file(name)), old);
    EXPECT_EQ(rep.errors, 0);
}

// Without the reference point relative coordinates cannot be made absolute, so the convert refuses
// as a whole, with one error, and leaves the folder as it was.
TEST_F(CvSite, WithoutAReferencePointNothingIsTouched) {
    write_project(false);
    make_points(1);
    make(trees(3, 7000));
    const auto before = cvmod_fuzz_files();
    EXPECT_EQ(run(0), 1);
    // The same number has two meanings: 1 from the survey is the amount of work, 1 from the
    // convert says that not all data were converted.
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(count(rep.protocol, "Projektnullpunkt nicht vorhanden"), 1);
    EXPECT_EQ(count(rep.protocol, "Konvertierung übersprungen."), 1);
    EXPECT_EQ(rep.errors, 1);
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(cvmod_fuzz_files(), before);
}

TEST_F(CvSite, OnlyADamagedConvertedPointDatabaseStopsTheConvert) {
    // Nothing at all: a line, no error.
    EXPECT_EQ(run(0), 0);
    EXPECT_EQ(run(1), 0);
    EXPECT_TRUE(cvmod_test::said(rep.protocol, "keine Lageplandaten zur Konvertierung vorhanden"));
    EXPECT_EQ(rep.errors, 0);

    // A tree file left in 7.0, with a short tree on point 1. Without a
    // converted point database (the points were converted in an earlier
    // run, or there are none) it is converted all the same, the short tree
    // keeping its stored position.
    enum class Points { kConvertedBefore, kNone, kDamaged };
    // One row per state of the points and the reference point, with the convert's status and the
    // errors it must report. A negative status stops the run, 1 means that nothing was converted,
    // 0 is success.
    struct Case {
        const char* what;
        Points points;
        bool origin;
        int16_t status;  // of the convert
        int errors;
    };
    const Case cases[] = {
        {"points converted before", Points::kConvertedBefore, true, 0, 0},
        {"no point database", Points::kNone, true, 0, 0},
        {"no point database, no reference point", Points::kNone, false, 1, 1},
        {"converted point database damaged", Points::kDamaged, true, -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        rep = cvmod_test::Report{};
        for (const auto& e : fs::directory_iterator(tmp_.path())) fs::remove(e.path());
        write_project(c.origin);
        if (c.points == Points::kConvertedBefore) make_points(1, 0);
        if (c.points == Points::kDamaged) {
            make_points(1);
            // The points are made first and one file is then overwritten with 40 bytes of 0x5A, so
            // the database is there but cannot be opened. That is the difference from the rows
            // without one.
            cvmod_fuzz::spit(file("velkxumf.pks"), Bytes(40, 0x5A));
        }
        OldSiteFile f = trees(3, 7000);
        // Besides the two ordinary trees, this record refers to point 1 and is the one that would
        // need the point database.
        f.records.push_back({3, 0, mkproj70::old_short_tree(3, 4.0f, "kurz", 1), {}});
        make(f);
        const auto before = cvmod_fuzz_files();
        EXPECT_EQ(run(0), 1);
        EXPECT_EQ(run(1), c.status);
        EXPECT_EQ(rep.errors, c.errors);
        EXPECT_EQ(cvmod_test::said(rep.protocol, "Fehler: Punktdatenbank kann nicht geöffnet werden,"), c.status < 0);
        EXPECT_EQ(cvmod_test::said(rep.window, "Konvertierung der Lageplandaten abgebrochen!"), c.status < 0);
        EXPECT_EQ(count(rep.protocol, "Projektnullpunkt nicht vorhanden"), c.status == 1 ? 1 : 0);
        // After a stop with a negative status the roll-back follows, otherwise the commit; the
        // commit after status 1 finds nothing to put in place.
        EXPECT_EQ(run(c.status < 0 ? 4 : 3), 0);
        if (c.status != 0) {
            EXPECT_EQ(cvmod_fuzz_files(), before);
            continue;
        }
        EXPECT_TRUE(cvmod_test::said(rep.protocol, "Lageplandaten vollständig konvertiert"));
        const auto r = records_of("LSD00403.MD7");
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(velk::get_i16(r.at(-1).data()), 7501);
        EXPECT_DOUBLE_EQ(velk::get_f64(r.at(2).data() + 34), kOriginX + 2);
        // The number 1 must survive also where no database could confirm it.
        EXPECT_EQ(velk::get_i32(r.at(3).data() + 50), 1);
    }
}

// Work is counted in units of 100 records and rounded down: 250 records give 2. For 1700000
// records the step is doubled to 200, which gives 8500 units instead of 17000.
TEST_F(CvSite, WorkAndProgressFollowTheRecordCount) {
    EXPECT_EQ(cv_site::work_of(0).work, 0);
    EXPECT_EQ(cv_site::work_of(100).work, 1);
    EXPECT_EQ(cv_site::work_of(250).work, 2);
    EXPECT_EQ(cv_site::work_of(250).step, 100);
    EXPECT_EQ(cv_site::work_of(1700000).work, 8500);
    EXPECT_EQ(cv_site::work_of(1700000).step, 200);
    make_points(1);
    make(trees(7, 7000, 250));
    EXPECT_EQ(run(0), 2);
    EXPECT_EQ(run(1), 0);
    // One entry per record: 250 trees and the version record.
    ASSERT_EQ(rep.steps.size(), 251u);
    EXPECT_EQ(rep.steps[100], 1);  // after the 101st record
    EXPECT_EQ(rep.steps[200], 1);  // after the 201st
    EXPECT_EQ(rep.steps.back(), 1);
    // The units after records 101 and 201 and the one at the end add up to 3, one more than the 2
    // the survey announced.
    EXPECT_EQ(rep.progress, 3);
}

// Takes all eight file types and the group table through the convert, so that each has a new file
// beside it, and then expects the folder to be the same as before. The check for the new files
// matters: without them the roll-back would have nothing to undo.
TEST_F(CvSite, TheRollBackLeavesEveryOldFileAsItWas) {
    make_points(1);
    for (int16_t type : {101, 111, 2, 4, 6, 13, 9, 109}) make(mkproj70::sample_site_file(type, 2, 12, 7, 7000));
    cvmod_fuzz::spit(file("DSTGRP.STB"), mkproj70::old_group_table_bytes({mkproj70::old_group_record("A", "Erste"),
                                                                          mkproj70::old_group_record("B", "Zweite")}));
    const auto before = cvmod_fuzz_files();
    EXPECT_GT(run(0), 0);
    EXPECT_EQ(run(1), 0) << ::testing::PrintToString(rep.protocol);
    for (const char* n : {"LSD10102.M75", "LSD11102.M75", "LSD00202.M75", "LSD00402.M75", "LSD00602.M75",
                          "LSD01302.M75", "LSD00902.M75", "LSD10902.M75", "DSTGRP.S75"})
        EXPECT_TRUE(fs::exists(file(n))) << n;
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(cvmod_fuzz_files(), before);
    EXPECT_EQ(rep.errors, 0);
}

// Each file has six records with its version record, so a stop at 3 falls into the first file. The
// second must not have been begun, and whatever the first has left behind is the roll-back's task.
TEST_F(CvSite, AStopByTheUserEndsTheConvertAndTheRollBackCleansUp) {
    make_points(1);
    make(trees(3, 7000, 5));
    make(trees(4, 7000, 5));
    const auto before = cvmod_fuzz_files();
    run(0);
    rep.stop_at = 3;
    EXPECT_EQ(run(1), -1);
    EXPECT_FALSE(fs::exists(file("LSD00404.M75")));  // not begun
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(cvmod_fuzz_files(), before);
}

TEST_F(CvSite, ACommitAfterARestartWorksFromTheNewFilesOnDisk) {
    make_points(1);
    make(trees(3, 7000));
    run(0);
    ASSERT_EQ(run(1), 0);
    const Bytes converted = slurp(file("LSD00403.M75"));
    cv_site::reset_state();  // the library loaded again
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(slurp(file("LSD00403.MD7")), converted);
    EXPECT_FALSE(fs::exists(file("LSD00403.M75")));
    EXPECT_FALSE(fs::exists(file("LSD00403.ALT")));
}

// A folder that cannot be listed (no file handle left) holds files the
// module has not seen: the survey and a commit that works from the new
// files on disk end with -3, the old and the new files as they were, and
// the commit once the folder lists puts them in place.
TEST_F(CvSite, AFolderThatCannotBeListedEndsTheStepAndLeavesTheFiles) {
    make_points(1);
    make(trees(3, 7000));
    const Bytes old = slurp(file("LSD00403.MD7"));
    // Nothing is checked while no handle is left: a failure could not be told.
    bool none_left = false;
    int16_t survey = 0;
    {
        // The handles are held until the end of this block. The result is kept in a variable and
        // checked behind it, when files can be opened again.
        const cvmod_test::NoFileHandles none;
        none_left = none.none_left();
        survey = run(0);
    }
    // If a handle had still been free, the survey might have listed the folder and the -3 below
    // would prove nothing.
    ASSERT_TRUE(none_left);
    EXPECT_EQ(survey, -3);
    EXPECT_EQ(slurp(file("LSD00403.MD7")), old);
    EXPECT_EQ(run(4), 0);

    // Starts afresh after the failed survey, this time with handles, to get a converted file for
    // the commit.
    cv_site::reset_state();
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    const Bytes converted = slurp(file("LSD00403.M75"));
    cv_site::reset_state();  // the library loaded again: the commit lists the new files
    int16_t commit = 0;
    {
        const cvmod_test::NoFileHandles none;
        commit = run(3);
    }
    // An unreadable folder must not pass for one without new files: a 0 here would tell the driver
    // that the commit was done while the .M75 file still lay beside the old one.
    EXPECT_EQ(commit, -3);
    EXPECT_EQ(slurp(file("LSD00403.MD7")), old);
    EXPECT_EQ(slurp(file("LSD00403.M75")), converted);
    // The failed commit has changed nothing, so the same call can simply be made again.
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(slurp(file("LSD00403.MD7")), converted);
    EXPECT_FALSE(fs::exists(file("LSD00403.M75")));
}

TEST_F(CvSite, AFileThatCannotBePutInPlaceIsAnErrorTheDriverSees) {
    make_points(1);
    make(trees(3, 7000));
    run(0);
    ASSERT_EQ(run(1), 0);
    // A folder under the aside name: the old file cannot be moved away.
    fs::create_directory(file("LSD00403.ALT"));
    // The entry inside keeps a plain delete from removing the folder, so the aside name stays
    // taken.
    fs::create_directory(file("LSD00403.ALT") / "x");
    const Bytes old = slurp(file("LSD00403.MD7"));
    // The old file is moved aside before the new one takes its name. If the first step fails, the
    // second must not happen, so the old content is still in place and the negative result tells
    // the driver.
    EXPECT_LT(run(3), 0);
    EXPECT_EQ(slurp(file("LSD00403.MD7")), old);
    EXPECT_TRUE(cvmod_test::said(rep.protocol, "kann nicht umbenannt werden"));
    EXPECT_GE(rep.errors, 1);
}

// Codes other than survey 0, convert 1, commit 3 and roll-back 4 return 0 and do nothing. They are
// sent between convert and commit, where a lost list or a file moved too early would do the most
// damage.
TEST_F(CvSite, AnActionTheConverterDoesNotKnowKeepsTheRunAsItWas) {
    make_points(1);
    make(trees(3, 7000));
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(run(1), 0);
    const Bytes old3 = slurp(file("LSD00403.MD7"));
    const Bytes new3 = slurp(file("LSD00403.M75"));
    for (const int16_t action : {int16_t{2}, int16_t{5}, int16_t{-1}}) {
        EXPECT_EQ(run(action), 0) << action;
        EXPECT_EQ(slurp(file("LSD00403.MD7")), old3) << action;
        EXPECT_EQ(slurp(file("LSD00403.M75")), new3) << action;
    }
    // The run's list is still there for the commit.
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(slurp(file("LSD00403.MD7")), new3);
    EXPECT_FALSE(fs::exists(file("LSD00403.M75")));
    EXPECT_EQ(rep.errors + rep.warnings, 0);
}

}  // namespace
}  // namespace cv_site_test
