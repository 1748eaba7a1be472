// The builder's old site-plan data: its record files read back through the
// system's record-file reader, its description lines, and the converter run
// end to end over a project that holds them.
#include "converter_run.h"
#include "mkproj70/siteplan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/process.h"
#include "screen/registry.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

using mkproj70::Bytes;
using mkproj70_test::slurp;
namespace fs = std::filesystem;

class SitePlan : public ::testing::Test {
  protected:
    // The block, heap and registry state is shared by the whole process, so every test starts by
    // resetting it. The heap is set up before the block layer is initialised.
    void SetUp() override {
        plat::current_dir(old_cwd_);
        block::heap_reset();
        _HEAP_INI();
        screen::registry_reset();
        block::blocks_reset();
        block::mdb_reset();
        _BLKINI(int16_t{0});
    }
    // Resets in the opposite order to SetUp, with the heap last, and then restores the working
    // directory.
    void TearDown() override {
        block::mdb_reset();
        block::blocks_reset();
        block::heap_reset();
        plat::set_current_dir(old_cwd_);
    }
    fs::path dir() const { return tmp_.path(); }
    plat_test::TempDir tmp_;
    std::string old_cwd_;
};

// Writes records out of order, as -1, 900 and 2, and reads them back through the system's own
// reader, which has to deliver 2 before 900 and keep -1 out of the sequence.
TEST_F(SitePlan, RecordFilesReadBackWithTheirNumbersFlagsAndBoxes) {
    mkproj70::OldSiteFile f;
    f.type = 4;
    f.layer = 3;
    f.records.push_back({-1, 0, mkproj70::old_version(7000), {}});
    f.records.push_back({900, 5, mkproj70::old_tree(2, 3.0f, "x", 1.0, 2.0, 0), {610.0, 0.0, 915.0, 305.0}});
    f.records.push_back({2, 1, mkproj70::old_short_tree(2, 3.0f, "y", 17), {}});
    std::string error;
    ASSERT_TRUE(mkproj70::write_site_file(dir(), f, error)) << error;
    plat::set_current_dir(tmp_.path());
    // The bare name is found through the current directory set just above. Type 4 and layer 3 give
    // LSD, 004, 03; the 12 is the length of the name without its NUL.
    const int16_t h = MDB_AUF(int16_t{2}, "LSD00403.MD7", 12);
    ASSERT_GT(h, 0);
    // Three records were written but 2 is expected, as many as the sequential reads below deliver.
    EXPECT_EQ(MDB_INFO(int16_t{1}, h), 2);
    uint8_t buffer[100];
    int16_t mode = 1, length = 0, flags = 0;
    int32_t number = 0;
    // In mode 1 the number is both input and output: starting from 0 the call sets it to 2, and
    // the next call goes on from there to 900.
    ASSERT_EQ(MDB_LES(mode, h, number, velk::to_addr(buffer), int16_t{100}, length, flags), 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(length, 48);
    EXPECT_EQ(flags, 1);
    ASSERT_EQ(MDB_LES(mode, h, number, velk::to_addr(buffer), int16_t{100}, length, flags), 0);
    EXPECT_EQ(number, 900);
    EXPECT_EQ(flags, 5);
    double box[4];
    // Still uses the 900 left in number by the last read, so this has to come before the next
    // MDB_LES.
    ASSERT_EQ(MDB_MMLES(int16_t{0}, h, number, box), 0);
    EXPECT_EQ(box[0], 610.0);
    EXPECT_EQ(box[3], 305.0);
    // With 900 passed, nothing follows, and the reader answers -250.
    EXPECT_EQ(MDB_LES(mode, h, number, velk::to_addr(buffer), int16_t{100}, length, flags), -250);
    // Record -1 can be had only by asking for it by number, in mode 0. It holds the 7000 given to
    // old_version.
    int32_t minus_one = -1;
    mode = 0;
    ASSERT_EQ(MDB_LES(mode, h, minus_one, velk::to_addr(buffer), int16_t{100}, length, flags), 0);
    EXPECT_EQ(velk::get_i16(buffer), 7000);
    MDB_ZU(int16_t{2}, h);
}

TEST_F(SitePlan, DescriptionLines) {
    std::istringstream in(
        "project P\nprd standard P\nsitesettings\nsite 101 1 3\nsite 4 12 2 9 version none\nsite 13 2 1 4 version "
        "7500\ndstgrp 2\n");
    mkproj70::Description d;
    std::string error;
    ASSERT_TRUE(mkproj70::parse_description(in, d, error)) << error;
    ASSERT_TRUE(mkproj70::write_description(dir(), d, error)) << error;
    const fs::path p = dir() / "P";
    for (const char* name : {"LSD10101.MD7", "LSD00412.MD7", "LSD01302.MD7", "DSTGRP.STB", "VELK7.PRD"})
        EXPECT_TRUE(fs::exists(p / name)) << name;
    // Two groups from the dstgrp line: 16 + 2 * 260 = 536 bytes.
    EXPECT_EQ(fs::file_size(p / "DSTGRP.STB"), 16u + 2 * 260);
    // Among the refused lines are type 5, the layers 0 and 100 just outside the two-digit range, a
    // version without a number and a negative group count.
    for (const char* bad : {"site 5 1 1", "site 4 0 1", "site 4 100 1", "site 4 1", "site 4 1 1 2 version",
                            "site 4 1 1 version x", "dstgrp", "dstgrp -1", "sitesettings 1"}) {
        std::istringstream b(std::string("project P\n") + bad + "\n");
        mkproj70::Description db;
        EXPECT_FALSE(mkproj70::parse_description(b, db, error)) << bad;
    }
}

TEST_F(SitePlan, TheConverterConvertsTheSitePlanOfAProject) {
    std::istringstream in(
        "project LP\nprd standard LP\nsitesettings\npoints 70\npoints reference 3541000 5612000\n"
        "points generate 5 1\nsite 4 3 4 1\nsite 101 1 3 2\nsite 9 2 6 3\ndstgrp 2\n");
    mkproj70::Description d;
    std::string error;
    ASSERT_TRUE(mkproj70::parse_description(in, d, error)) << error;
    const fs::path demo = dir() / "demo", lp = demo / "LP";
    ASSERT_TRUE(mkproj70::write_description(demo, d, error)) << error;
    fs::create_directories(dir() / "tmp");
    // An EXPECT, so that after a failed run the protocol is still read and printed by the checks
    // below.
    EXPECT_EQ(mkproj70_test::run_prjconv(demo, dir() / "tmp"), 0);
    const Bytes b = slurp(lp / "CONV75.DRU");
    const std::string protocol =
        plat::cp850_to_utf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    // The description has one site line for each of the types 4, 101 and 9, hence the count of 1
    // in each message.
    for (const char* line :
         {"Konvertiere 1 Baumdateien ...", "Konvertiere 1 Hilfsliniendateien ...", "Konvertiere 1 Dreiecksdateien ...",
          "Konvertiere Tabelle der Darstellungsgruppen", "Lageplandaten vollständig konvertiert"})
        EXPECT_NE(protocol.find(line), std::string::npos) << line << "\n" << protocol;
    // None of these names may remain after a finished run; the three .M75 files share their stems
    // with the site files.
    for (const char* gone : {"LSD00403.M75", "LSD10101.M75", "LSD00902.M75", "DSTGRP.S75", "LSDPRD.ALT"})
        EXPECT_FALSE(fs::exists(lp / gone)) << gone;
    const Bytes trees = slurp(lp / "LSD00403.MD7");
    ASSERT_GT(trees.size(), 4096u);
    // The tree file still begins with 25709 after conversion, while the type 9 file below must
    // not.
    EXPECT_EQ(velk::get_le16(trees.data()), 25709);
    const Bytes table = slurp(lp / "LSD00902.MD7");
    ASSERT_GT(table.size(), 2u);
    EXPECT_NE(velk::get_le16(table.data()), 25709);  // a table file now
    EXPECT_EQ(velk::get_i16(slurp(lp / "DSTGRP.STB").data() + 4), 290);
    // The settings records in their 7.5 forms: the absolute 7.0 path of
    // record 10001 is the file's name in the system folder.
    plat::set_current_dir(lp.string());
    // CNFLES gets a record number but no path, so the change into the project folder has to come
    // first.
    CNF_RESET();
    char settings[500] = {}, paths[100] = {};
    EXPECT_EQ(CNFLES(int16_t{2}, int16_t{10000}, settings, int16_t{500}), 459);
    EXPECT_EQ(velk::get_i16(reinterpret_cast<const uint8_t*>(settings)), 75);
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10001}, paths, int16_t{100}), 52);
    // The text starts after two leading bytes; 19 is its 18 characters and the NUL.
    EXPECT_EQ(std::string(paths + 2, 19), std::string("<VELK>LAGEPLAN.PLV", 19));  // ends at its NUL
    CNF_RESET();
}

}  // namespace
