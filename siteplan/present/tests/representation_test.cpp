// Representation tables, the active tables and groups, the group table
// object and the lookup of a code's entry.
#include <gtest/gtest.h>

#include <cstring>

#include "present_fixture.h"
#include "screen/registry.h"
#include "sitelib/codetables.h"
#include "sitelib/representation.h"

using namespace present_test;

namespace {

// Runs the DST_ and DGR_ calls against table files that the helpers write into the project and
// central directories. A test makes a table active by name, by choice in a dialog or through a
// group, then reads the result back with active_name, group_name and symbol_of. The active tables,
// the group object and the looked-up entries outlive a single call, so they are reset before and
// after each test. A group only becomes active after DGR_OBJ_AUF has opened the group object, and
// the tests start that object with origin -1, meaning no group.
class Representation : public PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        sitelib::codetables_reset();
        sitelib::invalidate_lookups();
    }
    void TearDown() override {
        int16_t handle = 0, status = 0;
        // Mode 1 closes the active tables, and this comes before the resets because a table
        // created in memory reaches its file only when it is closed.
        DST_ALLE(int16_t{1}, int16_t{0}, handle, status);
        DGR_OBJ_ZU(int16_t{0});
        sitelib::codetables_reset();
        sitelib::invalidate_lookups();
        PresentTest::TearDown();
    }
    // A representation table file of points with (code, symbol) entries.
    static void point_table(const std::string& path, const std::vector<std::pair<int16_t, int16_t>>& entries) {
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{12}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        // A failing ASSERT returns from this helper only; the calling test carries on, without the
        // file it counts on.
        ASSERT_GT(h, 0);
        for (const auto& [code, symbol] : entries) {
            uint8_t e[12] = {};
            // The code stands at offset 0 and the symbol at offset 6 of the 12 bytes, both
            // little-endian; symbol_of reads the symbol from the same offset 6.
            velk::put_le16(e, static_cast<uint16_t>(code));
            velk::put_le16(e + 6, static_cast<uint16_t>(symbol));
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(e)), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    // A group record: name, origin, points and lines tables.
    static std::vector<uint8_t> group(const std::string& name, int16_t origin, const std::string& points,
                                      const std::string& lines = "") {
        // Blanks first, so that a table not named here has an empty name. Eight names of 30 bytes
        // start at offset 50 and end the record exactly: 50 + 8 * 30 = 290.
        std::vector<uint8_t> r(290, ' ');
        velk::set_field(reinterpret_cast<char*>(r.data()), 8, name);
        // Origin 0 is the project's group table and 1 the central one; -1 is stored as 0xFFFF and
        // reads back as -1, no group.
        velk::put_le16(r.data() + 48, static_cast<uint16_t>(origin));
        velk::set_field(reinterpret_cast<char*>(r.data() + 50), 30, points);
        velk::set_field(reinterpret_cast<char*>(r.data() + 80), 30, lines);
        return r;
    }
    // A group table file; appendix 0 leaves the version out.
    static void group_file(const std::string& path, const std::vector<std::vector<uint8_t>>& groups,
                           int16_t appendix = 2) {
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{290}, int16_t{2},
                                  int16_t{8}, int16_t{0}, appendix);
        ASSERT_GT(h, 0);
        // The two appendix bytes carry the format version 7500. Without them the file is taken for
        // format 7000, as the test of the older format expects.
        if (appendix == 2) {
            uint8_t v[2];
            velk::put_le16(v, 7500);
            ASSERT_EQ(STB_AHSHR(h, velk::to_addr(v)), 2);
        }
        for (auto g : groups) ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(g.data())), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    static std::string active_name(int16_t data_type) {
        int16_t handle = 0;
        char name[30];
        // The field is read whatever the call answers, so DGR_NAM has to fill it even for a data
        // type without a table; the tests then expect an empty name.
        DGR_NAM(int16_t{0}, data_type, handle, name, 30);
        return velk::field_string(name, 30);
    }
    static std::string group_name() {
        uint8_t r[290];
        DGR_AKT(int16_t{0}, r);
        // Origin -1 decides that no group is active, not the name, so "-" stays distinct from a
        // group whose name is blank.
        return velk::get_i16(r + 48) == -1 ? "-" : velk::field_string(reinterpret_cast<char*>(r), 8);
    }
    static int16_t symbol_of(int16_t code) {
        uint8_t e[30] = {};
        const int16_t n = DST_SUCH(int16_t{0}, code, e);
        // A miss is moved out of the range of the symbols used here: answer 0, no entry, gives
        // -100, while an error of -1 would give -101.
        return n > 0 ? velk::get_i16(e + 6) : static_cast<int16_t>(-100 + n);
    }
};

TEST_F(Representation, ExtensionsAndDefaultEntries) {
    char ext[3], name[12], title[40];
    EXPECT_EQ(DST_EXT(int16_t{0}, int16_t{10}, ext, 3, name, 12, title, 40), 0);
    EXPECT_EQ(text(ext, 3), "HOE");
    // The byte 0x94 is the o umlaut of the DOS code page. A hex escape takes in every hex digit
    // that follows, so this literal works only because h is not one.
    EXPECT_EQ(velk::field_string(title, 40), "Darstellungstabelle H\x94henlinien");
    // Data type 9 has no representation table. The field still holds "HOE" from the call before,
    // so the blanks below prove that a refused call clears it.
    EXPECT_EQ(DST_EXT(int16_t{0}, int16_t{9}, ext, 3, name, 12, title, 40), -1);
    EXPECT_EQ(text(ext, 3), "   ");

    int16_t parameters[4] = {}, status = 0;
    uint8_t view[72];
    DST_STANDARD(int16_t{0}, int16_t{10}, parameters, view, status);
    // Data type 10 has an extension but no default entry, which the call reports as 999; data type
    // 13 has one and gives 0.
    EXPECT_EQ(status, 999);
    DST_STANDARD(int16_t{0}, int16_t{13}, parameters, view, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(parameters[0], 1);
    EXPECT_EQ(parameters[1], 2);
    EXPECT_EQ(parameters[2], 0);
    EXPECT_EQ(parameters[3], 28);
    EXPECT_EQ(text(reinterpret_cast<char*>(view), 40), std::string(40, ' '));
    EXPECT_EQ(velk::get_i16(view + 40), 0);
    EXPECT_EQ(velk::get_i16(view + 42), -1);
    EXPECT_EQ(velk::get_i16(view + 44), -1);
    // Offset 50 is not a multiple of four, so the float is taken from the bytes by get_f32 and not
    // through a float pointer.
    EXPECT_FLOAT_EQ(velk::get_f32(view + 50), 0.35f);
    EXPECT_EQ(velk::get_i16(view + 54), 1);
    EXPECT_EQ(velk::get_i32(view + 64), 15);
    EXPECT_EQ(velk::get_i16(view + 70), 3130);
}

TEST_F(Representation, NewActiveTableServesTheNextLookupOfTheSameCode) {
    point_table(project("ALT.PUT"), {{5, 77}});
    int16_t handle = 0;
    char name[30];
    velk::set_field(name, 30, "ALT.PUT");
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30), 0);
    // This lookup has to come before the switch: an entry kept from ALT.PUT would then answer 77
    // again below, where -100 is expected.
    EXPECT_EQ(symbol_of(5), 77);

    velk::set_field(name, 30, "NEU.PUT");
    // No file of this name exists yet; the call still gives a handle, to an empty table that is
    // active at once.
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30), 0);
    int16_t status = -1;
    EXPECT_EQ(DST_STB(int16_t{0}, int16_t{0}, status), handle);
    EXPECT_EQ(STB_INFO(handle, int16_t{7}), 0);
    EXPECT_EQ(active_name(0), "NEU.PUT");
    EXPECT_EQ(symbol_of(5), -100);  // no entry in the new table
    // Written when closed.
    DST_ALLE(int16_t{1}, int16_t{0}, handle, status);
    EXPECT_TRUE(fs::exists(project("NEU.PUT")));
    EXPECT_EQ(active_name(0), "");

    // A blank name leaves the data type without a table.
    velk::set_field(name, 30, "");
    EXPECT_EQ(DGR_NAM(int16_t{1}, int16_t{1}, handle, name, 30), 0);
    EXPECT_EQ(DST_STB(int16_t{0}, int16_t{1}, status), 0);
}

// Another table for one data type: the active one is closed and the one
// chosen in the file overview opened; leaving the overview leaves the data
// type without a table.
TEST_F(Representation, AnotherTableChosenForOneDataType) {
    point_table(project("A.PUT"), {{5, 77}});
    point_table(project("B.PUT"), {{5, 88}});
    int16_t handle = 0, status = -1;
    char name[30];
    velk::set_field(name, 30, "A.PUT");
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30), 0);
    EXPECT_EQ(symbol_of(5), 77);
    // The keys are queued before the call because the overview runs inside DST_ALLE.
    script("<Down>\n<Enter>");  // the second file of the overview
    EXPECT_GT(DST_ALLE(int16_t{3}, int16_t{0}, handle, status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(DST_STB(int16_t{0}, int16_t{0}, status), handle);
    EXPECT_EQ(active_name(0), "B.PUT");
    EXPECT_EQ(symbol_of(5), 88);
    script("<Esc>");
    EXPECT_EQ(DST_ALLE(int16_t{3}, int16_t{0}, handle, status), 0);
    // Leaving the overview gives 0 with a status other than 0, which differs from the -1 for an
    // unknown data type. A.PUT or B.PUT must not stay active after it.
    EXPECT_NE(status, 0);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(active_name(0), "");
    EXPECT_EQ(DST_ALLE(int16_t{3}, int16_t{42}, handle, status), -1);  // no such data type
}

TEST_F(Representation, GroupWithADeletedTableIsWrittenBackWithoutIt) {
    point_table(project("P.PUT"), {{1, 11}});
    point_table(project("L.LIT"), {});
    group_file(project("DSTGRP.STB"), {group("STRASSE", 0, "P.PUT", "L.LIT")});
    // Removed only after the group was stored, so the group names a file that is gone.
    fs::remove(project("P.PUT"));
    auto start = group("", -1, "");
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, start.data()), 0);
    // Only name and origin matter here: the table names are blank, yet L.LIT becomes active below,
    // so they come from the stored group.
    auto wanted = group("STRASSE", 0, "");
    DGR_AKT(int16_t{1}, wanted.data());
    EXPECT_EQ(group_name(), "STRASSE");
    EXPECT_EQ(active_name(0), "");
    EXPECT_EQ(active_name(1), "L.LIT");
    int16_t status = 0;
    EXPECT_GT(DST_STB(int16_t{0}, int16_t{1}, status), 0);

    const int16_t table = DGR_STB(int16_t{0}, wanted.data(), status);
    ASSERT_GT(table, 0);
    uint8_t stored[290];
    ASSERT_GT(STB_LES(table, int16_t{1}, velk::to_addr(stored)), 0);
    // Compared byte by byte because the dropped name is written as 30 zero bytes, not as the
    // blanks that the record was built with.
    EXPECT_EQ(text(reinterpret_cast<char*>(stored + 50), 30), std::string(30, '\0'));
    EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(stored + 80), 30), "L.LIT");
}

TEST_F(Representation, CentralGroupOnlyWhileTheCentralTableHoldsIt) {
    point_table(central("Z.PUT"), {{1, 21}});
    auto start = group("", -1, "");
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, start.data()), 0);
    auto wanted = group("ZENTRAL", 1, "");
    DGR_AKT(int16_t{1}, wanted.data());
    EXPECT_EQ(group_name(), "-");  // no central group table: the group stays as it was
    // The object is closed and opened again around the creation of the central file, so the second
    // opening starts with the file in place.
    DGR_OBJ_ZU(int16_t{0});

    group_file(central("DSTGRP.STB"), {group("ZENTRAL", 1, "<VELK>Z.PUT")});
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, start.data()), 0);
    DGR_AKT(int16_t{1}, wanted.data());
    EXPECT_EQ(group_name(), "ZENTRAL");
    EXPECT_EQ(active_name(0), "<VELK>Z.PUT");
    EXPECT_EQ(symbol_of(1), 21);
    // A name the central table does not hold changes nothing: the group chosen before stays
    // active.
    auto other = group("FEHLT", 1, "");
    DGR_AKT(int16_t{1}, other.data());
    EXPECT_EQ(group_name(), "ZENTRAL");
}

TEST_F(Representation, EmptyLocalGroupTableIsDeletedOnClose) {
    auto start = group("", -1, "");
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, start.data()), 0);
    EXPECT_EQ(DGR_OBJ_ZU(int16_t{0}), 0);
    EXPECT_FALSE(fs::exists(project("DSTGRP.STB")));
    // The second close finds no open object and answers -1, so TearDown can call it again and
    // ignore the answer.
    EXPECT_EQ(DGR_OBJ_ZU(int16_t{0}), -1);
}

TEST_F(Representation, GroupTableOfTheOlderFormatIsNotUsed) {
    group_file(project("DSTGRP.STB"), {group("ALT", 0, "")}, 0);
    const auto before = fs::file_size(project("DSTGRP.STB"));
    std::vector<std::string> box;
    // Queued before the opening, since the message appears inside DGR_OBJ_AUF and waits for a key.
    // The step copies the rows because they are checked after the box is gone.
    dialog_test::steps().push_back([&](const dialog_test::Seen& s) {
        box = s.rows;
        post_key(plat::Key::kEnter);
    });
    auto start = group("", -1, "");
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, start.data()), 0);
    std::string all;
    // The rows are joined with line breaks, so a text is found only if it stands whole within one
    // row.
    for (const std::string& row : box) all += row + "\n";
    EXPECT_NE(all.find("DSTGRP.STB der Darstellungsgruppen"), std::string::npos) << all;
    EXPECT_NE(all.find("Datenformat 7000!"), std::string::npos) << all;
    auto wanted = group("ALT", 0, "");
    int16_t status = 0;
    EXPECT_EQ(DGR_STB(int16_t{0}, wanted.data(), status), 0);
    DGR_OBJ_ZU(int16_t{0});
    // An unchanged size shows that closing neither emptied nor extended the file that was turned
    // down.
    EXPECT_EQ(fs::file_size(project("DSTGRP.STB")), before);
}

TEST_F(Representation, TableNameEnteredIntoTheActiveGroup) {
    group_file(project("DSTGRP.STB"), {group("G1", 0, "")});
    auto start = group("", -1, "");
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, start.data()), 0);
    int16_t status = 0;
    DGR_EINTR(int16_t{0}, int16_t{0}, "A.PUT", 5, status);
    EXPECT_EQ(status, -1);  // no active group

    auto g1 = group("G1", 0, "");
    DGR_AKT(int16_t{1}, g1.data());
    // Data type 1 is the second name of the record, at 50 + 1 * 30 = 80, where the stored copy is
    // read below.
    DGR_EINTR(int16_t{0}, int16_t{1}, "B.LIT", 5, status);
    EXPECT_EQ(status, 0);
    const int16_t table = DGR_STB(int16_t{0}, g1.data(), status);
    uint8_t stored[290];
    ASSERT_GT(STB_LES(table, int16_t{1}, velk::to_addr(stored)), 0);
    EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(stored + 80), 30), "B.LIT");

    // The group disappears from the table: nothing is written, status 0.
    ASSERT_EQ(STB_LOE(table, int16_t{1}), 0);
    // Set to 9 so that the 0 expected below has to come from the call and cannot be left over from
    // the one before.
    status = 9;
    DGR_EINTR(int16_t{0}, int16_t{1}, "C.LIT", 5, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 0);
}

TEST_F(Representation, NamesInMaskOrderAndTheirCentralForm) {
    auto r = group("G", 1, "P.PUT", "<VELK>L.LIT");
    velk::set_field(reinterpret_cast<char*>(r.data() + 200), 30, "B.BOT");  // embankments
    char names[8 * 30];
    // Mode 0 copies from the record to the mask. The orders differ: the third mask name comes from
    // offset 200, the sixth name of the record.
    DGR_NAMEN(int16_t{0}, names, 30, r.data());
    EXPECT_EQ(velk::field_string(names, 30), "P.PUT");
    EXPECT_EQ(velk::field_string(names + 30, 30), "<VELK>L.LIT");
    EXPECT_EQ(velk::field_string(names + 60, 30), "B.BOT");

    velk::set_field(names + 3 * 30, 30, "S.SYT");
    // Mode 1 goes the other way. For this record of origin 1 it puts <VELK> before a name that
    // lacks it and does not double it on L.LIT; the fourth mask name lands at offset 170.
    DGR_NAMEN(int16_t{1}, names, 30, r.data());
    EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(r.data() + 50), 30), "<VELK>P.PUT");
    EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(r.data() + 80), 30), "<VELK>L.LIT");
    EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(r.data() + 170), 30), "<VELK>S.SYT");
}

TEST_F(Representation, CountsOfTableFiles) {
    point_table(project("A.PUT"), {});
    point_table(project("B.PUT"), {});
    point_table(central("C.PUT"), {});
    // A directory with a matching name must not count: 2 local files and 1 central one make 3.
    fs::create_directory(project("D.PUT"));
    int16_t local = 0, central_count = 0;
    EXPECT_EQ(DST_ANZAHL(int16_t{0}, int16_t{0}, local, central_count), 3);
    EXPECT_EQ(local, 2);
    EXPECT_EQ(central_count, 1);
    EXPECT_EQ(DST_ANZAHL(int16_t{0}, int16_t{9}, local, central_count), -1);
}

TEST_F(Representation, ResetLeavesNoGroupAndNoTables) {
    point_table(project("P.PUT"), {{1, 2}});
    group_file(project("DSTGRP.STB"), {group("G", 0, "P.PUT")});
    auto start = group("", -1, "");
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, start.data()), 0);
    auto g = group("G", 0, "");
    DGR_AKT(int16_t{1}, g.data());
    // Looked up before the reset, so that -100 at the end shows that neither the table nor a kept
    // entry still answers.
    ASSERT_EQ(symbol_of(1), 2);
    int16_t status = -1;
    DGR_RESET(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(group_name(), "-");
    EXPECT_EQ(active_name(0), "");
    EXPECT_EQ(symbol_of(1), -100);
}

}  // namespace
