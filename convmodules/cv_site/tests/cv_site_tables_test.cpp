// Triangle and contour tables, the group table and the settings records.
#include <gtest/gtest.h>

#include "block/stb.h"
#include "cv_site_fixture.h"
#include "mesh/filters.h"
#include "platform/files.h"

namespace cv_site_test {
namespace {

using mkproj70::OldSiteFile;
using mkproj70::OldSiteRecord;

// A table record with its key taken apart. If found is false, the other members keep their empty
// defaults and say nothing about the table.
struct Entry {
    bool found = false;
    Bytes data;
    uint16_t flags = 0;
    int16_t tiles[4] = {};
};

// Serves triangle and contour tables alike, and number -1 fetches the version record. The key has
// 10 bytes: the flags in the first two, then four 16-bit tile numbers. The buffer takes records of
// up to 400 bytes and is cut to the length the call reports.
Entry table_record(int16_t table, int32_t number) {
    Entry e;
    Bytes buffer(400);
    uint8_t key[10] = {};
    int16_t mode = 0;
    int32_t n = number, length = 0;
    velk::addr32_t address = velk::to_addr(buffer.data());
    if (TBX_DS_LES(mode, table, int16_t{0}, n, address, int32_t{400}, length, velk::to_addr(key)) != 0) return e;
    e.found = true;
    e.data.assign(buffer.begin(), buffer.begin() + length);
    e.flags = velk::get_le16(key);
    for (int i = 0; i < 4; ++i) e.tiles[i] = velk::get_i16(key + 2 + 2 * i);
    return e;
}

// The numbers 1, 2 and 5 leave a gap on purpose. After the conversion the table must count three
// records and find nothing under 3 and 4, but 5 must not move up to 3.
TEST_F(CvSite, TrianglesKeepTheirNumbersAndPlaceholdersAreGone) {
    make_points(1);
    OldSiteFile f;
    f.type = 9;
    f.layer = 6;
    for (int32_t n : {1, 2, 5}) {
        OldSiteRecord r;
        r.number = n;
        // For n = 5 the old flags are 0x105 and the new key must hold 5.
        r.flags = static_cast<uint16_t>(0x100 + n);  // only the flag byte goes over
        // Length and fill value both depend on n: 41 bytes of 1, 42 bytes of 2, 45 bytes of 5.
        // Data that ended up under a wrong number would differ in both.
        r.data = Bytes(40 + static_cast<size_t>(n), static_cast<uint8_t>(n));
        r.box[0] = 610.0 * n;
        r.box[1] = 1000.0;
        r.box[2] = 610.0 * n + 400.0;
        r.box[3] = 1400.0;
        f.records.push_back(r);
    }
    make(f);
    EXPECT_EQ(convert_and_commit(), 0) << ::testing::PrintToString(rep.protocol);
    const std::string name = "LSD00906.MD7";
    const int16_t t = LDR_DRE_AUF(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()));
    ASSERT_GT(t, 0);
    EXPECT_EQ(LDR_D_VER(t), 7500);
    EXPECT_EQ(LDR_D_ANZ(t), 3);
    for (int32_t n : {1, 2, 5}) {
        SCOPED_TRACE(n);
        const Entry e = table_record(t, n);
        ASSERT_TRUE(e.found);
        EXPECT_EQ(e.data, Bytes(40 + static_cast<size_t>(n), static_cast<uint8_t>(n)));
        EXPECT_EQ(e.flags, n);
        // The old entry keeps the box in whole tiles.
        const double metres[4] = {610.0 * n, 1000.0, 610.0 * n + 400.0, 1400.0};
        double box[4];
        // The expected box is rounded down to whole tiles before it is turned into tile numbers,
        // because the old entry has lost the rest. For n = 1 the edges 610, 1000, 1010 and 1400
        // become 610, 915, 915 and 1220.
        for (int i = 0; i < 4; ++i) box[i] = std::floor(metres[i] / 305.0) * 305.0;
        int16_t tiles[4];
        FLT_I2MIMA_TR(box, tiles);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e.tiles[i], tiles[i]) << i;
    }
    EXPECT_FALSE(table_record(t, 3).found);
    EXPECT_FALSE(table_record(t, 4).found);
    LDR_DRE_ZU(int16_t{0}, t);
}

TEST_F(CvSite, ARecordWithoutBoxGetsTheEmptyTileBox) {
    make_points(1);
    OldSiteFile f;
    f.type = 9;
    f.layer = 7;
    f.boxes = false;  // 8-byte entries: no box can be read
    // The box named here cannot get into the file, since the entries have no place for it. The
    // flags 2 still have to come through, and the four tiles must be 0 instead of something
    // derived from 1000 and 2000.
    f.records.push_back({1, 2, Bytes(48, 9), {1000, 1000, 2000, 2000}});
    make(f);
    EXPECT_EQ(convert_and_commit(), 0);
    const int16_t t = LDR_DRE_AUF(int16_t{0}, "LSD00907.MD7", 12);
    ASSERT_GT(t, 0);
    const Entry e = table_record(t, 1);
    ASSERT_TRUE(e.found);
    EXPECT_EQ(e.flags, 2);
    for (int16_t v : e.tiles) EXPECT_EQ(v, 0);
    LDR_DRE_ZU(int16_t{0}, t);
}

// Record 1 of the old file is the source of the parameter text, but it is not used up: it also
// goes over unchanged as record 1 of the new table.
TEST_F(CvSite, TheContourVersionRecordCarriesTheParameterTextOfRecordOne) {
    make_points(1);
    OldSiteFile f;
    f.type = 109;
    f.layer = 8;
    const Bytes head = mkproj70::old_contour_head("H=0.25 A=1.00");
    f.records.push_back({1, 0, head, {}});
    f.records.push_back({2, 0, Bytes(60, 2), {}});
    make(f);
    EXPECT_EQ(convert_and_commit(), 0);
    const int16_t t = LDR_HOE_AUF(int16_t{0}, "LSD10908.MD7", 12);
    ASSERT_GT(t, 0);
    const Entry version = table_record(t, -1);
    // Two bytes of version and 14 of text: "H=0.25 A=1.00" has 13 characters and is filled up with
    // one blank.
    ASSERT_EQ(version.data.size(), 16u);
    EXPECT_EQ(velk::get_i16(version.data.data()), 7500);
    EXPECT_EQ(std::string(version.data.begin() + 2, version.data.end()), "H=0.25 A=1.00 ");
    EXPECT_EQ(table_record(t, 1).data, head);
    // The count takes in records 1 and 2 but not the version record -1.
    EXPECT_EQ(LDR_H_ANZ(t), 2);
    LDR_HOE_ZU(int16_t{0}, t);
}

// Builds a table in the new form through the table library itself: records of 290 bytes and a
// two-byte appendix with version 7500. The name has no folder, so the table is made in the current
// one, and the bytes are read after the close.
Bytes group_table_with_appendix() {
    const int16_t h =
        STB_NEU(int16_t{1}, "DSTGRP.STB", 10, int16_t{290}, int16_t{2}, int16_t{8}, int16_t{0}, int16_t{2});
    EXPECT_GT(h, 0);
    uint8_t version[2];
    velk::put_le16(version, 7500);
    EXPECT_GE(STB_AHSHR(h, velk::to_addr(version)), 0);
    Bytes r(290, ' ');
    std::memcpy(r.data(), "GRP1", 4);
    EXPECT_GE(STB_SHR(h, int16_t{0}, velk::to_addr(r.data())), 0);
    EXPECT_EQ(STB_ZU(int16_t{0}, h), 0);
    return slurp("DSTGRP.STB");
}

TEST_F(CvSite, TheGroupTableGetsItsAppendixAndTheNinthTableName) {
    const Bytes first = mkproj70::old_group_record("STRASSE", "Strassenplanung");
    const Bytes second = mkproj70::old_group_record("BESTAND", "Bestand");
    cvmod_fuzz::spit(file("DSTGRP.STB"), mkproj70::old_group_table_bytes({first, second}));
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(run(1), 0);
    EXPECT_TRUE(cvmod_test::said(rep.protocol, "Konvertiere Tabelle der Darstellungsgruppen"));
    EXPECT_EQ(run(3), 0);
    EXPECT_FALSE(fs::exists(file("DSTGRP.S75")));
    const Bytes b = slurp(file("DSTGRP.STB"));
    // 16 bytes of head, 2 of appendix and two records of 290 bytes make 598. Thus the first record
    // starts at byte 18 and the second at 308.
    ASSERT_EQ(b.size(), 16u + 2u + 2u * 290u);
    EXPECT_EQ(velk::get_i16(b.data() + 4), 290);
    EXPECT_EQ(velk::get_i16(b.data() + 14), 2);
    EXPECT_EQ(velk::get_i16(b.data() + 16), 7500);
    // In key order: BESTAND first.
    EXPECT_EQ(Bytes(b.begin() + 18, b.begin() + 18 + 260), second);
    // The old record has 260 bytes; the 30 added for the ninth table name are blanks, not zeros.
    EXPECT_EQ(Bytes(b.begin() + 18 + 260, b.begin() + 18 + 290), Bytes(30, ' '));
    EXPECT_EQ(Bytes(b.begin() + 18 + 290, b.begin() + 18 + 290 + 260), first);
}

// Two reasons to leave the table alone, with different reports: the new form is passed over
// without a message, the read-only attribute counts as an error. In both cases the survey finds no
// work and the bytes stay the same through convert and commit.
TEST_F(CvSite, AGroupTableInTheNewFormOrReadOnlyIsLeftAlone) {
    const Bytes converted = group_table_with_appendix();
    EXPECT_EQ(run(0), 0);
    run(1);
    run(3);
    EXPECT_EQ(slurp(file("DSTGRP.STB")), converted);
    EXPECT_FALSE(cvmod_test::said(rep.protocol, "Konvertiere Tabelle der Darstellungsgruppen"));
    EXPECT_EQ(rep.errors + rep.warnings, 0);

    fresh();
    rep = cvmod_test::Report{};
    cvmod_fuzz::spit(file("DSTGRP.STB"), mkproj70::old_group_table_bytes({mkproj70::old_group_record("A", "a")}));
    const Bytes old = slurp(file("DSTGRP.STB"));
    ASSERT_EQ(plat::file_set_attributes(file("DSTGRP.STB").string(), plat::kAttrReadOnly), 0);
    EXPECT_EQ(run(0), 0);
    run(1);
    run(3);
    // Survey, convert and commit have all run by now, yet the message must stand in the protocol
    // once.
    EXPECT_EQ(count(rep.protocol, "hat Dateiattribut \"nur lesen\" oder ähnlich"), 1);
    EXPECT_EQ(count(rep.protocol, "Konvertierung übersprungen."), 1);
    EXPECT_EQ(rep.errors, 1);
    EXPECT_EQ(slurp(file("DSTGRP.STB")), old);
    (void)plat::file_set_attributes(file("DSTGRP.STB").string(), plat::kAttrNormal);
}

// Record n of the project file as read into a buffer of the room named:
// a record of another length than expected is read whole, not past the buffer.
Bytes project_record(int16_t n) {
    Bytes b(500);
    const int16_t got = CNFLES(int16_t{2}, n, b.data(), static_cast<int16_t>(b.size()));
    // A failed read gives an empty result, so it fails the size checks of the callers instead of
    // passing 500 zero bytes off as a record.
    b.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return b;
}

TEST_F(CvSite, SettingsRecordsChangeOnlyFromTheOldFormAndComeBackAtTheRollBack) {
    const Bytes s10000 = mkproj70::old_settings_10000(3);
    const Bytes s10001 = mkproj70::old_settings_10001("LAGEPLAN.PLV");
    write_project(true, {{10000, s10000}, {10001, s10001}});
    make_points(1);
    run(0);
    run(1);
    const Bytes now = project_record(10000);
    ASSERT_EQ(now.size(), 459u);
    EXPECT_EQ(velk::get_i16(now.data()), 75);
    EXPECT_EQ(Bytes(now.begin() + 2, now.begin() + 6), Bytes(s10000.begin() + 2, s10000.begin() + 6));
    // Bytes 6 to 19 of the old record are dropped, so its bytes 20 to 401 move down by 14. Behind
    // them come a zero at 388 and 29 blanks, then the old bytes 402 to 425 at 418, and the file
    // name filled up to 16 characters at 442.
    EXPECT_EQ(Bytes(now.begin() + 6, now.begin() + 388), Bytes(s10000.begin() + 20, s10000.begin() + 402));
    EXPECT_EQ(now[388], 0);
    EXPECT_EQ(Bytes(now.begin() + 389, now.begin() + 418), Bytes(29, ' '));
    EXPECT_EQ(Bytes(now.begin() + 418, now.begin() + 442), Bytes(s10000.begin() + 402, s10000.begin() + 426));
    EXPECT_EQ(std::string(now.begin() + 442, now.begin() + 458), "EINSTELL.LAG    ");
    const Bytes paths = project_record(10001);
    ASSERT_EQ(paths.size(), 52u);
    EXPECT_EQ(std::string(paths.begin() + 26, paths.begin() + 40), "PARAMETER.TXT ");
    EXPECT_EQ(run(4), 0);
    // The roll-back has to bring back both records byte for byte, although the convert has already
    // written them into the project file.
    EXPECT_EQ(project_record(10000), s10000);
    EXPECT_EQ(project_record(10001), s10001);
    EXPECT_FALSE(fs::exists(file("LSDPRD.ALT")));

    // A record 10000 of the new form: neither record is touched.
    fresh();
    // The first word of record 10000 decides for both records. With 75 in it, 10001 stays as it is
    // too, even though it still has its old form.
    Bytes current = s10000;
    velk::put_le16(current.data(), 75);
    write_project(true, {{10000, current}, {10001, s10001}});
    run(0);
    run(1);
    EXPECT_EQ(project_record(10000), current);
    EXPECT_EQ(project_record(10001), s10001);
    EXPECT_EQ(run(3), 0);
}

// A 7.0 project keeps the path of its plot settings as an absolute path;
// the 24-character field of the new record holds its file name in the
// system folder. A path the notation cannot hold is reported and leaves
// both records in their old form; one that fills it exactly is taken.
TEST_F(CvSite, SettingsPathsAreShortenedOrReportedNeverLeftHalfConverted) {
    const Bytes s10000 = mkproj70::old_settings_10000(3);
    const Bytes absolute = mkproj70::old_settings_10001("C:\\VELKOR\\PROJEKTE\\STRASSE\\PLOT\\LAGEPLAN.PLV");
    write_project(true, {{10000, s10000}, {10001, absolute}});
    make_points(1);
    run(0);
    run(1);
    const Bytes paths = project_record(10001);
    ASSERT_EQ(paths.size(), 52u);
    // Length 19 takes in the end mark: "<VELK>" and "LAGEPLAN.PLV" have 18 characters, which
    // leaves room for it in the 24 of the field.
    EXPECT_EQ(std::string(paths.begin() + 2, paths.begin() + 21), std::string("<VELK>LAGEPLAN.PLV", 19));
    EXPECT_EQ(rep.errors, 0);
    EXPECT_EQ(run(3), 0);

    fresh();
    rep = cvmod_test::Report{};
    const Bytes nested = mkproj70::old_settings_10001("..\\A\\B\\LAGEPLAN.PLV");
    write_project(true, {{10000, s10000}, {10001, nested}});  // the points stay from the first run
    run(0);
    run(1);
    EXPECT_EQ(count(rep.protocol, "10001"), 1) << ::testing::PrintToString(rep.protocol);
    EXPECT_EQ(rep.errors, 1);
    // Record 10000 could be converted by itself but must wait: its new first word would mark the
    // pair as done and 10001 would never be looked at again.
    EXPECT_EQ(project_record(10000), s10000);
    EXPECT_EQ(project_record(10001), nested);
    run(4);

    // A sibling project's file whose notation fills the 24 characters
    // exactly, without room for an end mark: converted.
    fresh();
    rep = cvmod_test::Report{};
    const Bytes sibling = mkproj70::old_settings_10001("..\\SIEDLUNG01\\LAGEPLAN.SYB");
    write_project(true, {{10000, s10000}, {10001, sibling}});
    run(0);
    run(1);
    const Bytes full = project_record(10001);
    ASSERT_EQ(full.size(), 52u);
    // "<SIEDLUNG01>" and "LAGEPLAN.SYB" have 12 characters each and fill bytes 2 to 25. The next
    // field starts right behind at 26, so the check below shows that nothing has run over into it.
    EXPECT_EQ(std::string(full.begin() + 2, full.begin() + 26), "<SIEDLUNG01>LAGEPLAN.SYB");
    EXPECT_EQ(std::string(full.begin() + 26, full.begin() + 40), "PARAMETER.TXT ");
    EXPECT_EQ(velk::get_i16(project_record(10000).data()), 75);
    EXPECT_EQ(rep.errors, 0);
    EXPECT_EQ(run(3), 0);
}

}  // namespace
}  // namespace cv_site_test
