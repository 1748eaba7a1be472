// The presentation at the start and end of a site-plan session: the
// settings records, the objects, the active tables and the files they use.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "flaeche/menuflag.h"
#include "iofail_walk.h"
#include "present_fixture.h"
#include "sitelib/codetables.h"
#include "sitelib/files.h"
#include "sitelib/plotrep.h"
#include "sitelib/representation.h"
#include "sitelib/sessionsettings.h"
#include "sitelib/settings.h"
#include "velk/cnf.h"

using namespace present_test;

namespace {

// Checks what a session start, KTBINI, takes from settings record 10000 of the project file and
// what the session end, KTBEND, writes back to it. The helpers store a raw record and table files;
// a test runs the start, may change the tolerance or flags as a session would, runs the end and
// compares the stored bytes. The active tables, the group and the named objects are shared state
// that the start sets up and the end takes down. SetUp therefore creates an empty project file and
// clears that state first.
class SessionSettings : public PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        sitelib::plotrep_reset();
        sitelib::codetables_reset();
        flaeche::menuflag_reset();
    }
    void TearDown() override {
        KTB_SICHERN(int16_t{0});
        CNF_RESET();
        sitelib::store_reset();
        sitelib::plotrep_reset();
        sitelib::codetables_reset();
        PresentTest::TearDown();
    }
    // Record 10000 as the converter writes it: the group record with the
    // points and lines tables, the area table a zero byte and blanks.
    static std::vector<uint8_t> settings(float tolerance, const std::string& points, const std::string& lines,
                                         int16_t origin = -1, const std::string& group = "") {
        // The record has 459 bytes: the tolerance at 124, the group record at 128 to 417 and,
        // right after it at 128 + 290 = 418, the representation flags.
        std::vector<uint8_t> r(459, 0);
        velk::put_le16(r.data(), 75);
        velk::put_f32(r.data() + 124, tolerance);
        uint8_t* g = r.data() + 128;
        std::memset(g, ' ', 290);
        velk::set_field(reinterpret_cast<char*>(g), 8, group);
        velk::put_le16(g + 48, static_cast<uint16_t>(origin));
        velk::set_field(reinterpret_cast<char*>(g + 50), 30, points);
        velk::set_field(reinterpret_cast<char*>(g + 80), 30, lines);
        // The eighth table name begins at 50 + 7 * 30 = 260; its zero byte, followed by blanks,
        // must count as no table.
        g[260] = 0;
        r[458] = 1;
        return r;
    }
    static void store(int16_t number, const std::vector<uint8_t>& r) {
        ASSERT_GE(CNF_SHR(int16_t{2}, number, velk::to_addr(r.data()), static_cast<int16_t>(r.size())), 0);
    }
    static std::vector<uint8_t> stored(int16_t number) {
        // Larger than any record the tests store, the longest being 500 bytes, so that a longer
        // record comes back whole and can be compared in full.
        std::vector<uint8_t> r(600, 0);
        const int16_t n = CNF_LES(int16_t{2}, number, velk::to_addr(r.data()), int16_t{600});
        // A negative answer becomes length 0, so a record that does not exist is seen as an empty
        // vector.
        r.resize(static_cast<size_t>(std::max<int16_t>(n, 0)));
        return r;
    }
    static void table(const std::string& path, int16_t length) {
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), length, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        // One entry with code 1 and zeros behind it is enough for a table that can be opened. The
        // length depends on the kind: 12 bytes for points, 14 for lines.
        std::vector<uint8_t> e(static_cast<size_t>(length), 0);
        velk::put_le16(e.data(), 1);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(e.data())), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    static int objects() {
        int n = 0;
        // Counts how many of the 11 objects of a session have a handle: 11 after a start, 0 after
        // an end. The length passed includes the terminating zero.
        for (const char* name : {"PUKOBJ", "LIKOBJ", "BOKOBJ", "SYKOBJ", "HOKOBJ", "TXKOBJ", "BAKOBJ", "GRKOBJ",
                                 "FLKOBJ", "DARGRP", "LISTIL"})
            if (POZ_HAND(int16_t{0}, name, static_cast<int32_t>(std::strlen(name) + 1), int16_t{0}) > 0) ++n;
        return n;
    }
    static std::string active_name(int16_t data_type, int16_t& handle) {
        char name[30];
        DGR_NAM(int16_t{0}, data_type, handle, name, 30);
        return velk::field_string(name, 30);
    }
};

TEST_F(SessionSettings, WithoutTheRecordNothingIsActiveAndTheObjectsExist) {
    int16_t status = -1;
    KTBINI(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    uint8_t group[290];
    DGR_AKT(int16_t{0}, group);
    EXPECT_EQ(velk::get_i16(group + 48), -1);
    // All eight table names, 8 * 30 = 240 bytes, are zero bytes when nothing is active.
    EXPECT_EQ(std::vector<uint8_t>(group + 50, group + 290), std::vector<uint8_t>(240, 0));
    uint8_t area = 9;
    FLB_MEN_FLG(int16_t{1}, area);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(objects(), 11);
    KTBEND(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(objects(), 0);
    // The end step does not create the record where the start found none.
    EXPECT_TRUE(stored(10000).empty());
}

TEST_F(SessionSettings, ToleranceLimitsAtLoadAndSave) {
    store(10000, settings(0.0005f, "", ""));
    int16_t status = -1;
    KTBINI(int16_t{0}, status);
    float tolerance = 0;
    LAG_PTOLR(int16_t{1}, tolerance);
    // Loading raises 0.0005 to the limit 0.001. Saving has a higher limit: the 0.005 set next is
    // stored as 0.01.
    EXPECT_FLOAT_EQ(tolerance, 0.001f);
    tolerance = 0.005f;
    LAG_PTOLR(int16_t{2}, tolerance);
    int16_t flags = 1 | 256, source = 0;
    TDATFLG(int16_t{1}, flags, source);
    // The second call replaces the flags of the first: 5 is stored, where joining both would give
    // 257 | 5 = 261.
    flags = 1 | 4;
    TDATFLG(int16_t{1}, flags, source);
    KTBEND(int16_t{0}, status);
    const auto r = stored(10000);
    ASSERT_EQ(r.size(), 459u);
    EXPECT_FLOAT_EQ(velk::get_f32(r.data() + 124), 0.01f);
    EXPECT_EQ(velk::get_i16(r.data() + 418), 1 | 4);
    EXPECT_EQ(objects(), 0);
}

// The end step writes the settings over record 10000 as it was read: the
// byte at 107, which no setting holds, stays; record 10001 is left alone.
TEST_F(SessionSettings, EndStepKeepsTheBytesNoSettingHolds) {
    std::vector<uint8_t> r = settings(0.5f, "", "");
    r[107] = 0x5A;
    store(10000, r);
    int16_t status = -1;
    KTBINI(int16_t{0}, status);
    KTBEND(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    const auto back = stored(10000);
    // ASSERT and not EXPECT, because the lines below index into the vector and a missing record
    // would make it empty.
    ASSERT_EQ(back.size(), 459u);
    EXPECT_EQ(back[107], 0x5A);
    EXPECT_EQ(velk::get_i16(back.data()), 75);
    EXPECT_FLOAT_EQ(velk::get_f32(back.data() + 124), 0.5f);
    EXPECT_TRUE(stored(10001).empty());
    EXPECT_EQ(objects(), 0);
}

// A record of another length is neither taken nor written: a longer one
// (a later version's) keeps every byte, where the read gives the first 459
// of it, which looked whole, and the end step wrote them back cut.
TEST_F(SessionSettings, RecordOfAnotherLengthIsNotWrittenAndTheObjectsStillGo) {
    for (const size_t length : {size_t{438}, size_t{500}}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> r = settings(0.5f, "", "", 0, "G1");
        // 438 cuts the record short, while 500 adds 41 bytes of 0x5A behind the 459, which a cut
        // record would lose.
        r.resize(length, 0x5A);
        store(10000, r);
        int16_t status = -1;
        KTBINI(int16_t{0}, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(objects(), 11);
        uint8_t group[290];
        DGR_AKT(int16_t{0}, group);
        EXPECT_EQ(velk::get_i16(group + 48), -1);  // not taken: no group
        // Changes a setting during the session, so that an end step that did write would show in
        // the comparison below.
        float tolerance = 0.02f;
        LAG_PTOLR(int16_t{2}, tolerance);
        KTBEND(int16_t{0}, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(stored(10000), r);
        EXPECT_EQ(objects(), 0);
    }
}

TEST_F(SessionSettings, ConvertedRecordWithADeletedTable) {
    table(project("P.PUT"), 12);
    table(project("L.LIT"), 14);
    store(10000, settings(0.01f, "P.PUT", "L.LIT"));
    // Removed after the settings were stored, so the start meets a name without a file. It must
    // drop that table alone and still open L.LIT.
    fs::remove(project("P.PUT"));
    int16_t status = -1;
    KTBINI(int16_t{0}, status);
    // Starts at -1 so that the 0 below proves that the call sets the handle when there is no
    // table.
    int16_t handle = -1;
    EXPECT_EQ(active_name(0, handle), "");
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(active_name(1, handle), "L.LIT");
    EXPECT_GT(handle, 0);
    EXPECT_EQ(active_name(15, handle), "");  // the area table: a zero byte and blanks
    EXPECT_EQ(handle, 0);
    uint8_t group[290];
    DGR_AKT(int16_t{0}, group);
    EXPECT_EQ(std::vector<uint8_t>(group + 50, group + 80), std::vector<uint8_t>(30, 0));
}

TEST_F(SessionSettings, GroupOfTheRecordIsRestoredFromItsTable) {
    table(project("G.PUT"), 12);
    {
        const std::string path = project("DSTGRP.STB");
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{290}, int16_t{2},
                                  int16_t{8}, int16_t{0}, int16_t{2});
        uint8_t v[2];
        // The version has to be in the appendix, since a group table without it is not used.
        velk::put_le16(v, 7500);
        STB_AHSHR(h, velk::to_addr(v));
        std::vector<uint8_t> g(290, ' ');
        velk::set_field(reinterpret_cast<char*>(g.data()), 8, "STRASSE");
        velk::put_le16(g.data() + 48, 0);
        velk::set_field(reinterpret_cast<char*>(g.data() + 50), 30, "G.PUT");
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(g.data())), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    // The record gives only the group's name and origin 0; its table names are blank, so G.PUT can
    // come only from the group table.
    store(10000, settings(0.01f, "", "", 0, "STRASSE"));
    int16_t status = -1;
    KTBINI(int16_t{0}, status);
    uint8_t group[290];
    DGR_AKT(int16_t{0}, group);
    EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(group), 8), "STRASSE");
    EXPECT_EQ(velk::get_i16(group + 48), 0);
    int16_t handle = 0;
    EXPECT_EQ(active_name(0, handle), "G.PUT");
    EXPECT_GT(handle, 0);
}

TEST_F(SessionSettings, ClosingTheProjectTablesLeavesEmptyFilesAlone) {
    // Opening and closing the stream leaves a file of 0 bytes, which is not a valid table but must
    // survive the closing of all tables.
    std::ofstream(project("LEER.PUT"), std::ios::binary).close();
    table(project("VOLL.PUT"), 12);
    const auto before = fs::last_write_time(project("LEER.PUT"));
    EXPECT_EQ(DST_DATEIEN_ZU(int16_t{0}), 0);
    EXPECT_TRUE(fs::exists(project("LEER.PUT")));
    EXPECT_EQ(fs::file_size(project("LEER.PUT")), 0u);
    // The time is compared as well as the size, since a file rewritten empty would still have 0
    // bytes.
    EXPECT_EQ(fs::last_write_time(project("LEER.PUT")), before);
    EXPECT_GT(fs::file_size(project("VOLL.PUT")), 0u);
}

TEST_F(SessionSettings, EndStepLeavesNoHandleOfAClosedTable) {
    table(project("L.LIT"), 14);
    store(10000, settings(0.01f, "", "L.LIT"));
    int16_t status = -1;
    KTBINI(int16_t{0}, status);
    int16_t flags = 1 | 4, source = 0, elements = 0;
    TDATFLG(int16_t{1}, flags, source);
    // Mode 2 has to give a handle first; otherwise the 0 after the end step would prove nothing.
    EXPECT_GT(TDATEI(int16_t{2}, elements), 0);
    KTBEND(int16_t{0}, status);
    EXPECT_EQ(TDATEI(int16_t{0}, elements), 0);
    int16_t handle = -1;
    // The active table of the lines is gone too, so neither way of asking returns a handle to the
    // closed file.
    EXPECT_EQ(DST_ALLE(int16_t{2}, int16_t{1}, handle, status), 0);
}

// A start that could not read record 10000 (each read of the project file
// failing in turn) runs on the reset representation; the end step then
// writes none of it over the record, tells the user so and answers -1,
// though its own read succeeds. A start that read it writes it back as it
// was. The representation flags word makes a reset record differ.
TEST_F(SessionSettings, ARecordTheStartCouldNotReadIsNotWrittenOver) {
    std::vector<uint8_t> r = settings(0.5f, "", "");
    velk::put_le16(r.data() + 418, 1 | 4);
    store(10000, r);
    int16_t status = 9;
    KTBINI(int16_t{0}, status);
    KTBEND(int16_t{0}, status);
    ASSERT_EQ(status, 0);
    // Run once without a fault, so that a difference found in the walk comes from the failed read.
    ASSERT_EQ(stored(10000), r) << "a clean start and end leave the record as it was";
    int told = 0;
    plat_test::Walk w;
    w.setup = [&] {
        // Cleared for each round, or a message from an earlier round would be counted for this
        // one.
        dialog_test::seen().clear();
        // Keys for up to three message boxes, so that a round does not wait for input.
        script("<Enter>\n<Enter>\n<Enter>");
    };
    w.run = [&] {
        // 9 is neither 0 nor -1, so the returned status has to be set by the start itself.
        status = 9;
        KTBINI(int16_t{0}, status);
        return int64_t{status};
    };
    w.check = [&](bool, int64_t) {
        // The project file opened again: the end step's own read succeeds.
        CNF_RESET();
        int16_t end = 9;
        KTBEND(int16_t{0}, end);
        EXPECT_EQ(stored(10000), r);
        bool message = false;
        for (const dialog_test::Seen& s : dialog_test::seen())
            for (const std::string& row : s.rows)
                if (row.find("Die Datei VELK7.PRD kann nicht geschrieben werden!") != std::string::npos) message = true;
        // Not every failed read has to cost the start its record, so both ends are allowed. The
        // message and a status other than 0 must come together, and the record is unchanged either
        // way.
        EXPECT_EQ(message, end != 0) << "the end step's status " << end;
        if (end != 0) ++told;
        EXPECT_EQ(objects(), 0);
    };
    EXPECT_GT(plat_test::failure_walk(w, plat::IoFault::kRead, "*VELK7.PRD"), 0);
    // Without this count the walk would also pass if the end step had reported success in every
    // round.
    EXPECT_GT(told, 0) << "no read of the start failed";
}

TEST_F(SessionSettings, WithoutTheProjectFileNothingHappens) {
    // The reset drops what SetUp's CNFNEU left in memory, so that the start has to look for the
    // file that is removed next.
    CNF_RESET();
    fs::remove(project("VELK7.PRD"));
    int16_t status = 0;
    KTBINI(int16_t{0}, status);
    // The start answers -1 and creates none of the objects, so there is nothing for an end step to
    // take down.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(objects(), 0);
}

}  // namespace
