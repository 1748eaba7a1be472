// Exchange headers filled from the project: the systems of a point file from
// the coordinate-system table and the project's coordinates, the layer of a
// layer's file, and the system mask run with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../store/tests/store_fixture.h"
#include "block/stb.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "ptmgr/korsys.h"
#include "runtime/fmtio.h"
#include "sitelib/ascii.h"
#include "sitelib/layers.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"

namespace {

class AsciiProjectHeaders : public store_test::StoreTest {
  protected:
    // The point database state is dropped and the project's coordinates are zeroed on both sides
    // of a test, since both are global and would carry over into the next one.
    void SetUp() override {
        StoreTest::SetUp();
        forget_points();
        velk::runinfo::coords() = velk::runinfo::ProjectCoords{};
    }
    void TearDown() override {
        forget_points();
        rt::reset_io();
        velk::runinfo::coords() = velk::runinfo::ProjectCoords{};
        StoreTest::TearDown();
    }
    static void forget_points() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }
    // The name goes over with its length, without counting the terminator. The tests here use mode
    // 2 for a file to be written and mode 0 for one to be read.
    static int16_t open(int16_t mode, const char* name) {
        return ASC_AUF(mode, name, static_cast<int32_t>(std::strlen(name)));
    }
    // Fills with blanks up to n and cuts off anything longer, so the result always has exactly n
    // characters, as the fixed-width fields need.
    static std::string padded(const std::string& s, size_t n) {
        std::string out = s;
        out.resize(n, ' ');
        return out;
    }
    // Opens the layer file, writes one packed record and closes it again, so the layer is stored
    // before a header asks for it. The assertions leave only this helper; the calling test runs
    // on.
    static void add_layer(int16_t number, const std::string& name, const std::string& long_name) {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = number;
        // The source is exactly as long as the field, so the copy fills it with name and blanks
        // and leaves no terminator.
        std::memcpy(r.name, padded(name, sizeof r.name).data(), sizeof r.name);
        std::memcpy(r.long_name, padded(long_name, sizeof r.long_name).data(), sizeof r.long_name);
        r.flags = 3;
        r.sequence = 1;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
        SHIDAT(int16_t{2}, n);
    }
};

TEST_F(AsciiProjectHeaders, PointFileSystemsFromTheTableAndTheProject) {
    velk::runinfo::coords() = {1000.0, 2000.0, 3000.0, 4000.0, 0};
    ASSERT_EQ(PDB_KOSY_INI(int16_t{0}), 1);
    const std::string local = padded("LOK", 8), local_long = padded("Baustelle", 40);
    // The answer 3 is the new system's number, which the cases below use both as position and as
    // height system.
    ASSERT_EQ(KOSY_AUTO(int16_t{0}, int16_t{2}, local.data(), 8, local_long.data(), 40), 3);
    // The project's coordinates moved after the table was made: the main
    // position system of the point database takes them, not the table's.
    velk::runinfo::coords() = {1500.0, 3500.0, 2500.0, 4500.0, 0};
    // Opening comes after the coordinates have moved, so that the first case can tell the two sets
    // apart: its line must show 1500 to 2500, not the 1000 to 3000 of the table's making.
    ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    ASSERT_EQ(PDB_INFO(int16_t{20}), 1);

    struct Case {
        int16_t position, height;
        const char* line;  // the position system's statement, "" none
        // 0 stands for no height system, and reading one back must then answer -3.
        int32_t height_flags;
        double east_max;
    };
    // The project's coordinates 1500, 3500, 2500, 4500 appear in the first line as 1500, 2500,
    // 3500, 4500: the structure holds both lower bounds first, the statement holds lower and upper
    // in pairs. System 3 has an empty remark in the second line, and as height system in the last
    // case it lacks just bit 0x04, giving 0xFB.
    const Case cases[] = {
        {1, 2, "  KOORDINATENSYSTEM 1, \"\", \"Hauptlagesystem\", 1, 1500.0000, 2500.0000, 3500.0000, 4500.0000\r\n",
         0xFD, 0.0},  // a blank short name and remark come back unflagged
        {3, 0, "  KOORDINATENSYSTEM 3, \"LOK\", \"\", 2, -10000.0000, 10000.0000, -10000.0000, 10000.0000\r\n", 0, 0.0},
        {77, 0, "  KOORDINATENSYSTEM 77\r\n", 0, 0.0},  // not in the table: the number alone
        {0, 3, "", 0xFB, 10000.0},                      // height system with the table's bounds
    };
    for (const Case& c : cases) {
        const int16_t w = open(2, "P.ASC");
        ASSERT_GT(w, 0);
        EXPECT_EQ(ASC_HEAPKT(int16_t{0}, w, c.position, c.height), 0) << c.position;
        EXPECT_EQ(ASC_ZLSHR(int16_t{0}, w, "x", 1), 0);
        ASSERT_EQ(ASC_ZU(int16_t{0}, w), 0);
        const std::string text = bytes("P.ASC");
        // rfind with position 0 can match only at the start, so the general part must be the first
        // thing in the file.
        EXPECT_EQ(text.rfind("DATEIHEADER-ANFANG\r\n  VERSION \"3\"\r\n", 0), 0u) << text;
        if (*c.line != '\0') {
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("KOORDINATENSYSTEM"), std::string::npos) << text;
        }

        const int16_t r = open(0, "P.ASC");
        ASSERT_GT(r, 0);
        sitelib::AscHeaderSystem s;
        // The height system is asked for straight after opening, without reading the general part
        // or the position system first.
        const int16_t height_rc = ASC_HEAHSLES(int16_t{0}, r, s);
        if (c.height_flags == 0) {
            EXPECT_EQ(height_rc, -3) << c.position;
        } else {
            ASSERT_EQ(height_rc, 0) << c.position;
            // The unary plus passes a copy of the value, so EXPECT_EQ binds no reference to the
            // record's member.
            EXPECT_EQ(+s.flags, c.height_flags);
            EXPECT_EQ(+s.number, c.height);
            EXPECT_EQ(+s.east_max, c.east_max);
        }
        ASC_ZU(int16_t{0}, r);
    }

    // A general part of the caller's own comes first: the default one is refused.
    const int16_t w = open(2, "Q.ASC");
    sitelib::AscHeaderGeneral g;
    ASC_HEAINI(int16_t{0}, g);
    g.flags = 1;
    g.version[0] = '3';
    ASSERT_EQ(ASC_HEASHR(int16_t{0}, w, g), 0);
    EXPECT_EQ(ASC_HEAPKT(int16_t{0}, w, int16_t{1}, int16_t{0}), -3);
    ASC_ZU(int16_t{0}, w);
    ASSERT_EQ(PDB_ZU(int16_t{0}), 0);
}

// A file written without a general part of the caller's own names the
// project and, when the project file holds it whole, the project's title
// (record 20010, 76 characters).
TEST_F(AsciiProjectHeaders, DefaultGeneralPartNamesTheProjectTitle) {
    velk::runinfo::ProgramBlock& program = velk::runinfo::program();
    // The program block is global; the copy puts the project name back after the last case.
    const velk::runinfo::ProgramBlock saved = program;
    std::memcpy(program.project, "BAU1    ", 8);
    struct Case {
        const char* title;
        int16_t length;  // of record 20010, 0: none
        const char* line;
    };
    // Only the full 76 characters bring the title into the line. With length 4 the record holds
    // all of "Kurz" and is still passed over. The long record comes first, so the later cases also
    // show that its title does not linger.
    const Case cases[] = {
        {"Ortsumgehung Nord", 76, "  PROJEKT \"BAU1\",\"Ortsumgehung Nord\"\r\n"},
        {"Kurz", 4, "  PROJEKT \"BAU1\"\r\n"},
        {"", 0, "  PROJEKT \"BAU1\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string title = padded(c.title, static_cast<size_t>(c.length));
        CNF_SHR(int16_t{2}, int16_t{20010}, velk::to_addr(title.data()), c.length);
        const int16_t w = open(2, "T.ASC");
        ASSERT_GT(w, 0);
        sitelib::AscHeaderGeneral g;
        ASSERT_EQ(ASC_HEADEF(int16_t{0}, w, g), 0);
        // Bit 128 of the returned record must be set exactly when the title was taken.
        EXPECT_EQ((g.flags & 128) != 0, c.length == 76);
        EXPECT_EQ(ASC_ZLSHR(int16_t{0}, w, "x", 1), 0);
        ASSERT_EQ(ASC_ZU(int16_t{0}, w), 0);
        const std::string text = bytes("T.ASC");
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
    program = saved;
}

TEST_F(AsciiProjectHeaders, LayerFileHeaderNamesTheLayer) {
    add_layer(4, "STRASSE", "Strassenachsen");
    const int16_t w = open(2, "L.SYA");
    ASSERT_GT(w, 0);
    EXPECT_EQ(ASC_HEALOB(int16_t{0}, w, int16_t{4}), 0);
    ASC_ZU(int16_t{0}, w);
    // The stored names are padded with blanks, but the statement carries them trimmed.
    EXPECT_NE(bytes("L.SYA").find("  SCHICHT \"STRASSE\", \"Strassenachsen\"\r\n"), std::string::npos)
        << bytes("L.SYA");

    // An unknown layer: -99, and the general part stays written.
    const int16_t u = open(2, "U.SYA");
    EXPECT_EQ(ASC_HEALOB(int16_t{0}, u, int16_t{9}), -99);
    ASC_ZU(int16_t{0}, u);
    const std::string text = bytes("U.SYA");
    EXPECT_NE(text.find("  VERSION \"3\"\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("SCHICHT"), std::string::npos) << text;
}

TEST_F(AsciiProjectHeaders, SystemMaskEditsTheRecordAndKeepsItsFlags) {
    // The record is shared by all cases and never refilled, so their order matters: the third
    // expects the 12 and NEU that the second left.
    sitelib::AscHeaderSystem s;
    ASC_HEAKSINI(int16_t{0}, s);
    // 0x0B leaves bit 0x04 clear. The mask must neither set it nor drop another, even when number
    // and short name change.
    s.flags = 0x0B;
    s.number = 3;
    std::memcpy(s.short_name, "LOK", 3);
    s.system_kind = 2;
    s.east_max = 50.0;

    struct Case {
        const char* keys;
        int16_t result;
        int16_t number;
        const char* short_name;
    };
    // In the second case End and Backspace delete the 3, 12 is typed, Tab moves on to the short
    // name and NEU replaces LOK; accepting answers 1 for a changed record, against 0 in the first
    // case. The third would turn 12 into 15, but Esc answers 9 and 12 stays.
    const Case cases[] = {
        {"<Alt+Enter>", 0, 3, "LOK"},
        {"<End>\n<Backspace>\n12\n<Tab>\nNEU\n<Alt+Enter>", 1, 12, "NEU"},
        {"<End>\n<Backspace>\n5\n<Esc>", 9, 12, "NEU"},  // cancelled: the record as it was
    };
    for (const Case& c : cases) {
        script(c.keys);
        // Emptied for each case, so that the first screen examined below belongs to this run of
        // the mask.
        store_test::seen().clear();
        EXPECT_EQ(ASC_KSYMSK(int16_t{0}, s), c.result) << c.keys;
        EXPECT_EQ(+s.number, c.number) << c.keys;
        // Compared over all 8 characters, so blanks left by a shorter name count as well.
        EXPECT_EQ(std::string(s.short_name, 8), padded(c.short_name, 8)) << c.keys;
        EXPECT_EQ(+s.flags, 0x0B);
        EXPECT_EQ(+s.east_max, 50.0);
        EXPECT_EQ(+s.system_kind, 2);
        // This has to be fatal, as front() on an empty container is undefined.
        ASSERT_FALSE(store_test::seen().empty());
        const auto& rows = store_test::seen().front().rows;
        std::string all;
        // The line break after each row keeps a search from matching across two rows.
        for (const std::string& r : rows) all += r + "\n";
        EXPECT_NE(all.find("Koordinatensystem"), std::string::npos) << all;
        EXPECT_NE(all.find("OK"), std::string::npos) << all;
    }
}

}  // namespace
